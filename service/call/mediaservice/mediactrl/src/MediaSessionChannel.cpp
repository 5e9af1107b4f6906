// The session's conversions of a caller's channel record into the stream records the engine adapters take:
// codecs, transports and the encrypt data rate. Counts from the record are bounded by the tables they index.
#include <string.h>

#include <algorithm>

#include "MediaServiceGlobal.h"
#include "MediaSessionImpl.h"
#include "MediaSessionInternal.h"

using namespace media_session;

namespace {

// Translates one channel record of a caller into the codec and transport records used for audio
// and video streams. The codec copies run from shared fields to those of one direction, and end
// with overrides that must win over what was copied before. The transport copies take a remote
// address only if one was given and passes the check, and they mark a change before the stored
// address is overwritten. Targets may hold values of an earlier copy, so a field that is skipped
// keeps its old content unless it is cleared on purpose.
constexpr uint32_t kH263 = 1;
// The static RTP payload type assigned to H.263. The RFC 2429 payload format has no static number,
// so streams using it keep the one from the record.
constexpr uint32_t kH263StaticPt = 34;
constexpr uint32_t kRfc2429 = 2429;
constexpr uint32_t kLimitedTunnelRate = 768;

// A record left all zero names no address (a share sent over HTTPS has none): nothing to check or take.
bool NoAddressGiven(const _MEDIA_NET_ADDR_S& address) {
    // Both tests must hold. A record with a nonzero address type goes on to CheckIpAddrParam even
    // if its text is blank.
    return address.enAddrType == 0 && address.unAddrIP.addrIpV4[0] == '\0';
}

const char* VideoCodecName(uint32_t protocol) {
    switch (protocol) {
    case 0: return "H264";
    case 1: return "H263";
    case 2: return "H265";
    default: return "";
    }
}

static_assert(sizeof(CMediaVideoResolutionAdj) == 32, "resolution entry as the record carries it");
// The tables are copied whole by memcpy, with the size taken from the target. Equal sizes keep
// those copies from reading past the source or leaving part of the target unfilled.
static_assert(sizeof(tagMEDIA_VIDEO_CHAN_PARAMS::astResolution) == sizeof(CMediaVideoCodec::astResolutionAdj));
static_assert(sizeof(tagMEDIA_VIDEO_CHAN_PARAMS::astSvcLayer) == sizeof(CMediaVideoCodec::astSvcStream));

// What the encoder and the decoder both take.
void CopyVideoCodecCommon(const tagMEDIA_VIDEO_CHAN_PARAMS& part, uint32_t dataRate, uint32_t virtualChan,
                          CMediaVideoCodec& codec) {
    codec.strCodecName = VideoCodecName(part.enProtocolType);
    codec.uiPayloadType = part.ulPayloadType;
    // H.263 with payload type 96 and an nRfcNum other than 2429 goes out as 34; with 2429 it keeps
    // 96.
    if (part.enProtocolType == kH263 && part.nRfcNum != kRfc2429) codec.uiPayloadType = kH263StaticPt;
    codec.uiCodecUsage = part.enStreamSrcType;
    codec.uiCodecType = part.enProtocolType;
    codec.usProfile = part.ucProfile;
    codec.usProfileLevel = part.usLevel;
    codec.ucPacketMode = static_cast<uint8_t>(part.enPacketMode);
    // The channel's rate is only the starting value; FinishVideoCodec replaces it for a limited
    // tunnel.
    codec.uiBitRate = dataRate;
    codec.bIsVirtual = virtualChan;
    codec.uiLineBandWidth = part.uiLineBandwidth;
    codec.bSvc = part.bSvc;
    codec.uiEncMinBitrate = part.uiMinDataRate;
    codec.uiEncMaxBitrate = part.uiMaxDataRate;
    // The resolution table has four entries; a larger count would read past it later.
    codec.uiResolutionAdjNum = std::min<uint32_t>(part.resolutionNum, MMV_RESOLUTION_ADJ_MAX);
}

// The layer count is cut to the size of the table, while the table itself is copied in full.
// Entries beyond the count may hold data, so readers have to go by uiSvcStreamNum.
void CopySvcLayers(const tagMEDIA_VIDEO_CHAN_PARAMS& part, CMediaVideoCodec& codec) {
    codec.uiSvcParam = part.uiSvcExtra;
    codec.uiSvcStreamNum = std::min<uint32_t>(part.uiSvcLayerNum, MMV_SVC_STREAM_MAX);
    memcpy(codec.astSvcStream, part.astSvcLayer, sizeof(codec.astSvcStream));
}

// The limited-tunnel override and the resolution table, the last steps of both codec copies.
void FinishVideoCodec(const tagMEDIA_VIDEO_CHAN_PARAMS& part, CMediaVideoCodec& codec) {
    // The override counts only when both height and width are given. It replaces rate, size and
    // frame rates together, which is why it has to run after the normal fields were copied: a 1920
    // x 1080 record with a limited size of 640 x 360 ends as 640 x 360 at rate 768.
    if (part.uiFrmHeightForLimitedGrell != 0 && part.uiFrmWidthForLimitedGrell != 0) {
        codec.uiBitRate = kLimitedTunnelRate;
        codec.uiWidth = part.uiFrmWidthForLimitedGrell;
        codec.uiHeight = part.uiFrmHeightForLimitedGrell;
        codec.usFrameRate = static_cast<uint16_t>(part.uiFrameRateForLimitedGrell);
        codec.uiMinFramerate = part.uiMinFrameRateForLimitedGrell;
    }
    if (part.resolutionNum != 0) {
        memcpy(codec.astResolutionAdj, part.astResolution, sizeof(codec.astResolutionAdj));
    } else {
        // The codec record may be reused, so without this the entries of an earlier channel would
        // stay in the table.
        memset(codec.astResolutionAdj, 0, sizeof(codec.astResolutionAdj));
    }
}

} // namespace

// Fills the audio codec record from the channel's audio part. Fields that belong to one protocol
// are written only for that protocol and otherwise keep what the target already held.
void CMediaSession::CopyAudioCodecParams(const tagMEDIA_AUDIO_CHAN_PARAMS& part, uint32_t bitRate,
                                         uint32_t virtualChan, CMediaAudioCodec& codec) const {
    uint32_t payloadType = part.ulPayloadType;
    uint32_t sampleRate = part.ulSampleRate;
    std::string name;
    // The record is const, so the lookup works on local copies of payload type and sample rate;
    // what it leaves in them is what the codec gets.
    GetAudioCodecName_Pt_SampleRate(part.enProtocolType, payloadType, sampleRate, name);
    codec.strName = name;
    codec.ulPayloadType = payloadType;
    codec.ulSampleRate = sampleRate;
    codec.ulBitRate = bitRate;
    codec.ulWordC = virtualChan;
    codec.ulProtocol = part.enProtocolType;
    codec.ulWordA = part.enBrMode;
    codec.ulWordB = part.ulCodecParamA;
    // Just protocols 8 and 9 decide about VAD, on for the first and off for the second.
    switch (part.enProtocolType) {
    case 8: codec.ulVad = 1; break;
    case 9: codec.ulVad = 0; break;
    case 12:
        // Protocol 12 brings two configuration blocks. Each is copied at full size with its length
        // beside it, so the length tells how much of the block counts.
        codec.ucAacFormatType = part.bFormatType;
        codec.ucAacSecond = part.bMuxConfigPresent;
        memcpy(codec.aucStreamMuxConfig, part.aucStreamMuxConfig, sizeof(codec.aucStreamMuxConfig));
        codec.ulStreamMuxConfigLen = part.ulStreamMuxConfig;
        memcpy(codec.aucSecondConfig, part.aucAacSecondConfig, sizeof(codec.aucSecondConfig));
        codec.ulSecondConfigLen = part.ulAacSecondConfigLen;
        break;
    case 4: codec.ulPositiveSequence = part.bIsPositiveSeq; break;
    default: break;
    }
    // A record without a packet time gets 20; a given value such as 30 is taken as it is.
    codec.ulPacketTime = part.ulPacketTime != 0 ? part.ulPacketTime : 20;
    // Payload type and sample rate are logged as the caller sent them, so they can differ from the
    // values the lookup put into the codec.
    MEDIA_LOG(MEDIA_LOG_INFO, "CodecName: %s pt:%u bitrate:%u uiSampleRate:%u bUse2833: %u bIsPositiveSeq: %u",
              name.c_str(), part.ulPayloadType, bitRate, part.ulSampleRate, part.bUse2833, codec.ulPositiveSequence);
    codec.ulRfc2833 = part.bUse2833;
    // The payload type for RFC 2833 telephone events is taken only for a flag of exactly 1.
    // Otherwise the target keeps its earlier number, and ulRfc2833 tells whether it is in use.
    if (part.bUse2833 == 1) {
        codec.ulRfc2833PayloadType = part.ui2833PTValue;
        MEDIA_LOG(MEDIA_LOG_INFO, "ui2833PTValue: %u", part.ui2833PTValue);
    }
}

void CMediaSession::CopyAudioTransParams(const tagMEDIA_CHAN_PARAMS& chan, CMediaAudioTrans& trans) {
    const tagMEDIA_AUDIO_CHAN_PARAMS& part = chan.unMediaParam.stAudioParam;
    trans.ulSrtp = chan.bSrtp;
    trans.ulSecs = chan.bSecs;
    // The blank test comes first, so a record without an address is passed over without a check.
    // In that case, as for one that fails the check, the stored remote address stays.
    if (!NoAddressGiven(part.stRemoteAddr) && CheckIpAddrParam(&part.stRemoteAddr) != 0) {
        // Compared before the conversion below, which overwrites stRemote; in the other order a
        // change could never be seen. The mark is ORed in and leaves other change bits alone.
        if (IsIpAddrChange(&trans.stRemote, &part.stRemoteAddr) != 0 && m_pAudioParams != nullptr) {
            m_pAudioParams->ulChangeFlags |= 0x01u;
        }
        ConverNetAddrToCMediaTransAddr(&part.stRemoteAddr, trans.stRemote);
    }
    ConverNetAddrToCMediaTransAddr(&part.stICPClientAddr, trans.stIcpClient);
    // The text need not end in a null byte, so the length is bounded by the size of the address
    // union before the string is built for the log.
    const std::string icp(part.stICPClientAddr.unAddrIP.addrIpV4,
                          strnlen(part.stICPClientAddr.unAddrIP.addrIpV4, sizeof(part.stICPClientAddr.unAddrIP)));
    MEDIA_LOG(MEDIA_LOG_INFO, "stICPClientAddr:%s, rtp:%u, rtcp:%u", Masked(icp).c_str(),
              part.stICPClientAddr.usRtpPort, part.stICPClientAddr.usRtcpPort);
}

// Adds the encoder's channel parameter, or 0 if the session has no video parameters. The leading
// :: is needed to reach the free function, because this member of the same name hides it.
void CMediaSession::ConvertVideoDirectionToSwitch(uint32_t sourceKind, uint32_t direction,
                                                  uint32_t& switchWord) const {
    ::ConvertVideoDirectionToSwitch(sourceKind, direction,
                                    m_pVideoParams != nullptr ? m_pVideoParams->stEncoder.uiChanParam : 0, switchWord);
}

// A protocol above 2 leaves both name and payload type as the caller set them, so they should hold
// usable values beforehand. Known protocols get their name, and the payload type changes only for
// H.263 outside RFC 2429.
void CMediaSession::GetVideoCodecNameAndPt(uint32_t protocol, uint32_t& payloadType, uint32_t rfc,
                                           std::string& name) {
    if (protocol > 2) return;
    name = VideoCodecName(protocol);
    if (protocol == kH263 && rfc != kRfc2429) payloadType = kH263StaticPt;
}

// The common part goes first, then the encoder's own size, rates and limits. FinishVideoCodec has
// to stay last, or the plain width and height would overwrite the limited-tunnel ones.
void CMediaSession::CopyVideoEncoderParams(const tagMEDIA_VIDEO_CHAN_PARAMS& part, uint32_t dataRate,
                                           uint32_t virtualChan, CMediaVideoCodec& codec) const {
    CopyVideoCodecCommon(part, dataRate, virtualChan, codec);
    codec.uiChanParam = part.uiEncoderMode;
    codec.uiWidth = part.uiFrameWidth;
    codec.uiHeight = part.uiFrameHeight;
    codec.usFrameRate = static_cast<uint16_t>(part.uiFrameRate);
    codec.uiMinFramerate = part.uiMinFrameRate;
    codec.ullAuxFormatCap = part.ulAuxEncFormatCap;
    codec.bPeerIsMCU = part.bPeerIsMCU;
    codec.bPeerIsQXBox = part.bPeerIsQxX0;
    // The control words are known by position alone: slots 0 to 3 go to these four fields in this
    // order, so the side that fills the array must keep to it.
    codec.uiComplexityCtrl = part.aulEncoderCtrl[0];
    codec.uiFirResponeInterval = part.aulEncoderCtrl[1];
    codec.uiExtParam1 = part.aulEncoderCtrl[2];
    codec.uiExtParam2 = part.aulEncoderCtrl[3];
    codec.uiDataEncQuality = part.uiDataEncQuality;
    if (part.bSvc == 1) CopySvcLayers(part, codec);
    FinishVideoCodec(part, codec);
}

// A decoder is described either by its SVC layers or by one size plus a list of payload types it
// accepts. With SVC the size and the list are not written here, and the target keeps what it had
// unless the limited-tunnel override sets a size.
void CMediaSession::CopyVideoDecoderParams(const tagMEDIA_VIDEO_CHAN_PARAMS& part, uint32_t dataRate,
                                           uint32_t virtualChan, CMediaVideoCodec& codec) const {
    CopyVideoCodecCommon(part, dataRate, virtualChan, codec);
    if (part.bSvc != 0) {
        CopySvcLayers(part, codec);
    } else {
        codec.uiWidth = part.uiFrameWidth;
        codec.uiHeight = part.uiFrameHeight;
        codec.usFrameRate = static_cast<uint16_t>(part.uiFrameRate);
        // Bounded before it is narrowed and stored, so the loop and later readers of usDecPtNum
        // stay within the list.
        const uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(part.usDecParamNum, MMV_DEC_LIST_MAX));
        codec.usDecPtNum = count;
        for (uint16_t i = 0; i < count; ++i) {
            // One entry of the record is spread over parallel arrays, so the same index must be
            // used in all of them to get one decoder's values back.
            const tagMEDIA_VIDEO_DEC_PARAM& entry = part.astDecParam[i];
            codec.ausDecProtocol[i] = entry.usProtocol;
            codec.ausDecPt[i] = entry.usPayloadType;
            codec.ausDecProfile[i] = entry.usProfile;
            codec.auiDecWidth[i] = entry.uiWidth;
            codec.auiDecHeight[i] = entry.uiHeight;
            codec.auiDecFrameRate[i] = entry.uiFrameRate;
            MEDIA_LOG(MEDIA_LOG_DEBUG,
                      "Video dec param: index[%d] decpt:%u protocol:%d profile:%d width:%u height:%u decfr:%u",
                      static_cast<int>(i), entry.usPayloadType, static_cast<int>(entry.usProtocol),
                      static_cast<int>(entry.usProfile), entry.uiWidth, entry.uiHeight, entry.uiFrameRate);
        }
    }
    FinishVideoCodec(part, codec);
}

// Sets a separate rate for encrypted sending. It needs the sending direction, SECS or SRTP, and a
// nonzero value below the channel's bandwidth: 1800 of 1920 is taken, while 1920 of 1920 gives 0.
// MEDIA_DIR_TXRX does not count as sending here.
void CMediaSession::SetVideoEncryptBandwidth(const tagMEDIA_CHAN_PARAMS& chan, CMediaVideoCodec& codec) {
    if (chan.enMediaDir == MEDIA_DIR_TX && (chan.bSecs != 0 || chan.bSrtp != 0) && chan.uiEncryptBandwidth != 0 &&
        chan.uiEncryptBandwidth < chan.uiBandwidth) {
        codec.uiEncryptBandwidth = chan.uiEncryptBandwidth;
        MEDIA_LOG(MEDIA_LOG_DEBUG, "Video encrypt bandwidth: %u", chan.uiEncryptBandwidth);
        return;
    }
    // Written on every other path, so a rate from an earlier encrypted channel does not remain in
    // the record.
    codec.uiEncryptBandwidth = 0;
}

// Returns 1 if the remote address was taken over and 0 if it was missing or failed the check. The
// encryption and RTCP fields are written in both cases, so 0 does not mean that nothing changed.
uint32_t CMediaSession::CopyVideoTransParams(const tagMEDIA_CHAN_PARAMS& chan, CMediaVideoParams& params) {
    const tagMEDIA_VIDEO_CHAN_PARAMS& part = chan.unMediaParam.stVideoParam;
    CMediaVideoTrans& trans = params.stTrans;
    trans.bSrtp = chan.bSrtp;
    trans.bSecs = chan.bSecs;
    // FIR and PLI are taken from a sending channel only; for other directions the earlier values
    // stay, and the log below shows those. NACK is taken for every direction.
    if (chan.enMediaDir == MEDIA_DIR_TX) {
        trans.bUseRtcpFir = part.bUseRtcpFir;
        trans.bUseRtcpPli = part.bUseRtcpPli;
    }
    trans.bUseRtcpNack = part.bUseRtcpNack;
    MEDIA_LOG(MEDIA_LOG_INFO, "m_bUseRtcpFir : %u m_bUseRtcpPli : %u, m_bUseRtcpNack : %u", trans.bUseRtcpFir,
              trans.bUseRtcpPli, trans.bUseRtcpNack);
    if (NoAddressGiven(part.stRemoteAddr) || CheckIpAddrParam(&part.stRemoteAddr) == 0) return 0;
    // The old address is still in stRemote at this point; after the conversion there would be
    // nothing left to compare with.
    if (IsIpAddrChange(&trans.stRemote, &part.stRemoteAddr) != 0) params.uiAddrChange |= 0x01u;
    ConverNetAddrToCMediaTransAddr(&part.stRemoteAddr, trans.stRemote);
    return 1;
}

// Reads the usage that the codec copy stored from the record's stream source type. The data
// parameters must exist, since they are dereferenced directly. A channel for both directions is
// answered from the encoder.
uint32_t CMediaSession::GetSecondVideoStreamType(uint32_t direction) const {
    switch (direction) {
    case MEDIA_DIR_RX: return m_pDataParams->stDecoder.uiCodecUsage;
    case MEDIA_DIR_TX:
    case MEDIA_DIR_TXRX: return m_pDataParams->stEncoder.uiCodecUsage;
    default:
        MEDIA_LOG(MEDIA_LOG_ERR, "the enMediaDir[%d] is invalid!", static_cast<int>(direction));
        // Returned for a direction outside the three handled above, without touching the data
        // parameters.
        return 4;
    }
}
