// The session's decisions on a changed channel record: whether a channel must restart, what an update needs
// (nothing, a new remote address, a codec update of the running channel or a restart), storing a record without
// the engine, and the restart sequences and codec updates themselves.
#include <string.h>

#include <memory>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "MediaSessionInternal.h"
#include "MediaVideo.h"

using namespace media_session;

namespace {

// Bits of the change word that picks the update. Several can be set at once: 0x05 means a new
// address plus a frame change, and each path below decides which bit wins.
constexpr uint32_t kAddrChanged = 0x01;
// Tested on the audio path only, where it leads to a full restart just as kAddrChanged does.
constexpr uint32_t kRestartNeeded = 0x02;
constexpr uint32_t kFrameChanged = 0x04;
constexpr uint32_t kCodecChanged = 0x08;
constexpr uint32_t kIcpPortChanged = 0x10;

void LogUnknownType(uint32_t mediaType) {
    MEDIA_LOG(MEDIA_LOG_ERR, "enMediaType not support, enMediaType : %d", static_cast<int>(mediaType));
}

// Both values share the one type T, so callers cast narrow or enum fields first; T must also fit
// the format specifier in text (int for %d, uint32_t for %u), because the values go into a
// printf-style call.
template <class T>
bool Differs(const char* text, T oldValue, T newValue) {
    if (oldValue == newValue) return false;
    MEDIA_LOG(MEDIA_LOG_DEBUG, text, oldValue, newValue);
    return true;
}

} // namespace

// Reads the change mark of one direction: TX looks at the local keys, RX at the remote ones. A
// combined direction or an unknown media type matches neither test and yields 0, so a caller
// interested in both directions has to ask twice.
uint32_t CMediaSession::IsMediaChanSrtpInfoChanged(uint32_t mediaType, uint32_t direction) {
    const CMediaSrtpInfo* srtp = nullptr;
    switch (mediaType) {
    case MEDIA_TYPE_AUDIO: srtp = &m_pAudioParams->stTrans.stSrtp; break;
    case MEDIA_TYPE_VIDEO: srtp = &m_pVideoParams->stTrans.stSrtp; break;
    case MEDIA_TYPE_SECOND_VIDEO: srtp = &m_pDataParams->stTrans.stSrtp; break;
    default: break;
    }
    uint32_t changed = 0;
    if (srtp != nullptr && direction == MEDIA_DIR_TX) changed = srtp->stLocal.ulChanged;
    if (srtp != nullptr && direction == MEDIA_DIR_RX) changed = srtp->stRemote.ulChanged;
    MEDIA_LOG(MEDIA_LOG_DEBUG, "enMediaType:%d, enMediaDir:%d, bChange:%u", static_cast<int>(mediaType),
              static_cast<int>(direction), changed);
    return changed;
}

// Audio answers 1 without comparing anything, while the two video kinds compare the new record
// with the stored one. An unknown type is logged and answers 0, the same value as "no restart
// needed".
uint32_t CMediaSession::IsNeedRestartChannel(const tagMEDIA_CHAN_PARAMS& chan) {
    switch (chan.enMediaType) {
    case MEDIA_TYPE_AUDIO:
        MEDIA_LOG(MEDIA_LOG_DEBUG, "Audio restart channel always !");
        return 1;
    case MEDIA_TYPE_VIDEO: return IsNeedRestartVideoChannel(chan);
    case MEDIA_TYPE_SECOND_VIDEO: return IsNeedRestartSecondVideoChannel(chan);
    default:
        MEDIA_LOG(MEDIA_LOG_ERR, "MediaType not support, enMediaType : %d", static_cast<int>(chan.enMediaType));
        return 0;
    }
}

// Compares a new channel record with the stored one without changing either. The checks on the
// SRTP switch and the remote address come first and return at once, in whatever direction; the
// codec and key checks need a single direction, TX or RX.
uint32_t CMediaSession::IsNeedRestartVideoStream(const tagMEDIA_CHAN_PARAMS& chan, const CMediaVideoParams& stored,
                                                 bool second) const {
    const tagMEDIA_VIDEO_CHAN_PARAMS& v = chan.unMediaParam.stVideoParam;
    if (chan.bSrtp != stored.stTrans.bSrtp) {
        MEDIA_LOG(MEDIA_LOG_DEBUG, "Srtp encypt state change: old[%u], new[%u]", stored.stTrans.bSrtp, chan.bSrtp);
        return 1;
    }
    // An address that CheckIpAddrParam answers with 0 is not taken as a change, so a record
    // without a usable remote address does not force a restart by itself.
    if (CheckIpAddrParam(&v.stRemoteAddr) != 0 && IsIpAddrChange(&stored.stTrans.stRemote, &v.stRemoteAddr) != 0) {
        MEDIA_LOG(MEDIA_LOG_DEBUG, "Remote ip change !");
        return 1;
    }
    const bool send = chan.enMediaDir == MEDIA_DIR_TX;
    // With a combined direction the answer is 0 from here on: codec and key differences are looked
    // at only for a pure TX or RX record.
    if (!send && chan.enMediaDir != MEDIA_DIR_RX) return 0;
    // The new values are written over a copy of the stored record, so fields the copy helper
    // leaves alone compare as equal and the live record stays untouched. The copy lives on the
    // heap and frees itself on return.
    auto scratch = std::make_unique<CMediaVideoParams>(stored);
    CMediaVideoCodec& newCodec = send ? scratch->stEncoder : scratch->stDecoder;
    const CMediaVideoCodec& oldCodec = send ? stored.stEncoder : stored.stDecoder;
    if (send) {
        CopyVideoEncoderParams(v, chan.uiBandwidth, chan.bIsVirtualChan, newCodec);
    } else {
        CopyVideoDecoderParams(v, chan.uiBandwidth, chan.bIsVirtualChan, newCodec);
    }
    uint32_t restart = 0;
    // From here on the causes are collected instead of returned at once, so the log names each
    // group that changed (key parameters, frame, SRTP).
    if (IsVideoCodecKeyParamsChange(oldCodec, newCodec) != 0) {
        MEDIA_LOG(MEDIA_LOG_DEBUG, send ? "Video encoder key param change !" : "Video decoder key param change !");
        restart = 1;
    }
    // Frame size, rate and bit rate count as a restart reason only for the second video. For the
    // main video UpdateVideoStream handles such a change with a codec update on the running
    // channel.
    if (second && IsVideoCodecFrameChange(oldCodec, newCodec) != 0) {
        MEDIA_LOG(MEDIA_LOG_DEBUG, send ? "Video encoder codec frame change !" : "Video decoder codec frame change !");
        restart = 1;
    }
    const CMediaSrtpInfo& srtp = stored.stTrans.stSrtp;
    // The mark has to be exactly 1. OpenVideoStream resets it to 0 for each direction it opens, so
    // a restart that succeeds stops this check from asking for another one.
    if ((send ? srtp.stLocal.ulChanged : srtp.stRemote.ulChanged) == 1) {
        MEDIA_LOG(MEDIA_LOG_DEBUG, send ? "Local srtp info change !" : "Remote srtp info change !");
        restart = 1;
    }
    return restart;
}

uint32_t CMediaSession::IsNeedRestartVideoChannel(const tagMEDIA_CHAN_PARAMS& chan) {
    return IsNeedRestartVideoStream(chan, *m_pVideoParams, false);
}

uint32_t CMediaSession::IsNeedRestartSecondVideoChannel(const tagMEDIA_CHAN_PARAMS& chan) {
    return IsNeedRestartVideoStream(chan, *m_pDataParams, true);
}

// Codec type, payload type, profile and packet mode: a difference here makes UpdateVideoStream
// restart the stream. The || chain stops at the first difference, so only that one is logged even
// if several fields changed.
uint32_t CMediaSession::IsVideoCodecKeyParamsChange(const CMediaVideoCodec& o, const CMediaVideoCodec& n) {
    if (Differs("protocol type change: old[%d], new[%d]", static_cast<int>(o.uiCodecType),
                static_cast<int>(n.uiCodecType)) ||
        Differs("payload type change: old[%u], new[%u]", o.uiPayloadType, n.uiPayloadType) ||
        Differs("profile change: old[%u], new[%u]", static_cast<uint32_t>(o.usProfile),
                static_cast<uint32_t>(n.usProfile)) ||
        Differs("packet mode change: old[%u], new[%u]", static_cast<uint32_t>(o.ucPacketMode),
                static_cast<uint32_t>(n.ucPacketMode))) {
        return 1;
    }
    return 0;
}

// The milder differences, which a running channel can take through UpdateVideoCodec. usReserved
// and uiReserved1 are live values in spite of their names: they are compared here and logged as
// the minimum frame size and the maximum bandwidth. As above, only the first difference reaches
// the log.
uint32_t CMediaSession::IsVideoCodecFrameChange(const CMediaVideoCodec& o, const CMediaVideoCodec& n) {
    if (Differs("FrmaeSize change: old[%d], new[%d]", static_cast<int>(o.usCodecOption),
                static_cast<int>(n.usCodecOption)) ||
        Differs("FrameWidth change: old[%u], new[%u]", o.uiWidth, n.uiWidth) ||
        Differs("FrameHeight change: old[%u], new[%u]", o.uiHeight, n.uiHeight) ||
        Differs("MinLimitFrameSize change: old[%u], new[%u]", static_cast<uint32_t>(o.usReserved),
                static_cast<uint32_t>(n.usReserved)) ||
        Differs("MinLimitWidth change: old[%u], new[%u]", o.uiMinWidth, n.uiMinWidth) ||
        Differs("MinLimitHeight change: old[%u], new[%u]", o.uiMinHeight, n.uiMinHeight) ||
        Differs("DataRate change: old[%u], new[%u]", o.uiBitRate, n.uiBitRate) ||
        Differs("MinDataRate change: old[%u], new[%u]", o.uiEncMinBitrate, n.uiEncMinBitrate) ||
        Differs("MaxDataRate change: old[%u], new[%u]", o.uiEncMaxBitrate, n.uiEncMaxBitrate) ||
        Differs("MaxbwBandwidth change: old[%u], new[%u]", o.uiReserved1, n.uiReserved1) ||
        Differs("FrameRate change: old[%u], new[%u]", static_cast<uint32_t>(o.usFrameRate),
                static_cast<uint32_t>(n.usFrameRate)) ||
        Differs("MinFrameRate change: old[%u], new[%u]", o.uiMinFramerate, n.uiMinFramerate) ||
        Differs("ProfileLevel change: old[%u], new[%u]", static_cast<uint32_t>(o.usProfileLevel),
                static_cast<uint32_t>(n.usProfileLevel))) {
        return 1;
    }
    return 0;
}

// Compares field by field, and only the fields listed count. A difference in another member of
// CMediaAudioCodec, for example one derived from the bandwidth, is not reported, so a new field
// that matters must be added here.
uint32_t CMediaSession::IsAudioCodecChange(const CMediaAudioCodec& a, const CMediaAudioCodec& b) {
    return (a.ulProtocol != b.ulProtocol || a.ulPayloadType != b.ulPayloadType || a.ulSampleRate != b.ulSampleRate ||
            a.ulPacketTime != b.ulPacketTime || a.ulVad != b.ulVad || a.ulRfc2833 != b.ulRfc2833 ||
            a.ulRfc2833PayloadType != b.ulRfc2833PayloadType)
               ? 1
               : 0;
}

// The encoder is checked first and ends the search, so the log does not tell whether the decoder
// changed as well.
uint32_t CMediaSession::IsSessionAudioCodecParamChange(const CMediaAudioParams& a, const CMediaAudioParams& b) {
    if (IsAudioCodecChange(a.stEncoder, b.stEncoder) != 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "Auido encoder change !");
        return 1;
    }
    if (IsAudioCodecChange(a.stDecoder, b.stDecoder) != 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "Auido decoder change !");
        return 1;
    }
    return 0;
}

// Dispatches by media type. An unknown type is logged but still returns 0, so the return value
// does not tell the caller that nothing was done.
int32_t CMediaSession::UpdateChannel(const tagMEDIA_CHAN_PARAMS& chan) {
    switch (chan.enMediaType) {
    case MEDIA_TYPE_AUDIO: return UpdateAudioChannel(chan);
    case MEDIA_TYPE_VIDEO: return UpdateVideoChannel(chan);
    case MEDIA_TYPE_SECOND_VIDEO: return UpdateSecondVideoChannel(chan);
    default: LogUnknownType(chan.enMediaType); return 0;
    }
}

// Writes the new values into the live record first, compares it with a snapshot taken before, and
// then chooses between a restart, a push of the remote address, or nothing. Failures inside the
// restart are only logged, so 0 means the update was processed, not that each engine step
// succeeded.
int32_t CMediaSession::UpdateAudioChannel(const tagMEDIA_CHAN_PARAMS& chan) {
    MEDIA_TRACE();
    SetAudioTransOption(chan.enMediaDir);
    CMediaAudioParams& params = *m_pAudioParams;
    // Must be taken before the copies below, which overwrite the record in place; taken later, old
    // and new would always compare as equal.
    const auto snapshot = std::make_unique<CMediaAudioParams>(params);
    const tagMEDIA_AUDIO_CHAN_PARAMS& a = chan.unMediaParam.stAudioParam;
    // A combined direction passes both this test and the next, so the same codec values go to
    // decoder and encoder. A one-way record leaves the other side as it was.
    if (chan.enMediaDir == MEDIA_DIR_RX || chan.enMediaDir == MEDIA_DIR_TXRX) {
        CopyAudioCodecParams(a, chan.uiBandwidth, chan.bIsVirtualChan, params.stDecoder);
    }
    if (chan.enMediaDir == MEDIA_DIR_TX || chan.enMediaDir == MEDIA_DIR_TXRX) {
        CopyAudioCodecParams(a, chan.uiBandwidth, chan.bIsVirtualChan, params.stEncoder);
    }
    CopyAudioTransParams(chan, params.stTrans);
    // Starts from what the record's own change word already holds; the comparisons below only add
    // bits.
    uint32_t flags = params.ulChangeFlags;
    if (IsSessionAudioCodecParamChange(params, *snapshot) != 0) flags |= kCodecChanged;
    const uint16_t newIcpPort = params.stTrans.stIcpClient.usRtpPort;
    const uint16_t oldIcpPort = snapshot->stTrans.stIcpClient.usRtpPort;
    MEDIA_LOG(MEDIA_LOG_INFO, "ICPRemoteAddr, new:%u, old:%u", newIcpPort, oldIcpPort);
    // Only the RTP port of the ICP client address is compared, not its IP. A changed port needs an
    // open audio channel; without one the update ends with -1, before ulChangeFlags is cleared.
    if (newIcpPort != oldIcpPort) {
        if (params.ulAudioOpened == 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "main audio channel had closed!");
            return -1;
        }
        MEDIA_LOG(MEDIA_LOG_INFO, "icp audio need restart");
        flags |= kIcpPortChanged;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "Audio param change type : %u", flags);
    const uint32_t audioSwitch = ConvertAudioDirectionToSwitch(chan.enMediaDir);
    // A restart wins over an address push, since it closes and reopens the channel with the record
    // as it now stands. For example, 0x11 (address and ICP port) restarts only, while 0x10 alone
    // calls SetAudioRemoteAddr and leaves the channel running.
    if ((flags & (kAddrChanged | kRestartNeeded)) != 0) {
        RestartAudio(audioSwitch);
    } else if ((flags & kIcpPortChanged) != 0) {
        SetAudioRemoteAddr();
    }
    params.ulChangeFlags = 0;
    return 0;
}

// Shared by the main and the second video. The live record is overwritten with the new values,
// compared with a snapshot, and the differences lead to a restart, a codec update, an address push
// or nothing.
int32_t CMediaSession::UpdateVideoStream(const tagMEDIA_CHAN_PARAMS& chan, bool second) {
    const tagMEDIA_VIDEO_CHAN_PARAMS& v = chan.unMediaParam.stVideoParam;
    CMediaVideoParams& params = second ? *m_pDataParams : *m_pVideoParams;
    if (second) {
        SetDataTransOption(chan.enMediaDir);
    } else {
        SetVideoTransOption(chan.enMediaDir);
    }
    // The engine's report thread writes the real-time figures under the service-wide lock.
    const auto snapshot = [&] {
        // The lock ends with the lambda. It must not stretch over the rest of the method, because
        // RestartData reaches OpenData and StartData, which lock the same mutex themselves.
        MediaLocker global(GetMediaServiceGlobal()->m_mutex);
        return std::make_unique<CMediaVideoParams>(params);
    }();
    // Only the codecs of the record's direction are written, so in a receive-only update the
    // encoder normally stays equal to the snapshot and the comparison below finds nothing.
    CopyVideoCodecsOfDirection(*this, chan, params);
    CopyVideoTransParams(chan, params);
    params.bTmmbrEnabled = v.bTmmbrEnabled;
    if (second) {
        params.auiChanParam[0] = v.uiVideoExtA;
        params.auiChanParam[1] = v.uiVideoExtB;
    } else {
        params.bVideoRateSubAux = v.bVideoRateSubAux;
    }
    // Filled through the reference by the conversion. The stream source type matters only for the
    // second video; the main video passes 0 in its place.
    uint32_t videoSwitch = 0;
    ConvertVideoDirectionToSwitch(second ? v.enStreamSrcType : 0, chan.enMediaDir, videoSwitch);
    // Read after the copies above, so whatever the address-change word holds by now takes part in
    // the decision.
    uint32_t flags = params.uiAddrChange;
    // Only the encoders are compared, in every direction.
    if (IsVideoCodecKeyParamsChange(snapshot->stEncoder, params.stEncoder) != 0) {
        // The frame check sits in the else branch because a restart reopens the stream with the
        // whole record, new frame values included. A codec change therefore never sets
        // kFrameChanged as well.
        flags |= kCodecChanged;
    } else if (IsVideoCodecFrameChange(snapshot->stEncoder, params.stEncoder) != 0 ||
               (!second && params.bVideoRateSubAux != snapshot->bVideoRateSubAux)) {
        flags |= kFrameChanged;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, second ? "Secondvideo param change type : %u" : "Video param change type : %u", flags);
    int32_t result = 0;
    // Worked cases: 0x09 (address and codec) restarts only, and the reopened stream takes its
    // address from the record. 0x05 (address and frame) updates the codec first and then pushes
    // the address. 0x01 pushes the address alone, and 0 leaves the engine untouched.
    if ((flags & kCodecChanged) != 0) {
        result = second ? RestartData(videoSwitch) : RestartVideo(videoSwitch);
    } else {
        if ((flags & kFrameChanged) != 0 && UpdateVideoCodec(second ? 1 : 0, videoSwitch) != 0) {
            // Kept as it is: the address-change word stays set, so a later update still pushes the address.
            MEDIA_LOG(MEDIA_LOG_ERR, "UpdateVideoCodec error !");
            return -1;
        }
        if ((flags & kAddrChanged) != 0) result = second ? SetDataRemoteAddr() : SetVideoRemoteAddr();
    }
    // Reached on each path except the failed codec update, whatever the restart or the address
    // push returned. The caller learns of their failure from result alone.
    params.uiAddrChange = 0;
    return result;
}

// Only logs the request; the work and the return value come from UpdateVideoStream.
int32_t CMediaSession::UpdateVideoChannel(const tagMEDIA_CHAN_PARAMS& chan) {
    MEDIA_TRACE();
    const tagMEDIA_VIDEO_CHAN_PARAMS& v = chan.unMediaParam.stVideoParam;
    MEDIA_LOG(MEDIA_LOG_INFO,
              "UpdateVideo, bandwidth:%u, protocolType:%d, pt:%u, profile:%u, level:%u, bVideoRateSubAux:%u, "
              "bTmmbrEnabled:%u, resolutionNum:%u, uiFrameHeight:%u, uiFrameWidth:%u, uiFrmHeightForLimitedGrell:%u, "
              "uiFrmWidthForLimitedGrell:%u",
              chan.uiBandwidth, static_cast<int>(v.enProtocolType), v.ulPayloadType, static_cast<uint32_t>(v.ucProfile),
              static_cast<uint32_t>(v.usLevel), v.bVideoRateSubAux, v.bTmmbrEnabled, v.resolutionNum, v.uiFrameHeight,
              v.uiFrameWidth, v.uiFrmHeightForLimitedGrell, v.uiFrmWidthForLimitedGrell);
    LogChannelFrame("UpdateVideo", chan);
    return UpdateVideoStream(chan, false);
}

int32_t CMediaSession::UpdateSecondVideoChannel(const tagMEDIA_CHAN_PARAMS& chan) {
    MEDIA_TRACE();
    const tagMEDIA_VIDEO_CHAN_PARAMS& v = chan.unMediaParam.stVideoParam;
    MEDIA_LOG(MEDIA_LOG_INFO, "UpdateSecondVideo, bandwidth:%u, protocolType:%d, pt:%u, profile:%u, level:%u, "
              "bTmmbrEnabled:%u",
              chan.uiBandwidth, static_cast<int>(v.enProtocolType), v.ulPayloadType, static_cast<uint32_t>(v.ucProfile),
              static_cast<uint32_t>(v.usLevel), v.bTmmbrEnabled);
    LogChannelFrame("UpdateSecondVideo", chan);
    return UpdateVideoStream(chan, true);
}

// Only the second video can be stored this way. Other types are logged as unsupported, and the
// result is 0 in either case.
int32_t CMediaSession::SaveChanParam(const tagMEDIA_CHAN_PARAMS& chan) {
    if (chan.enMediaType == MEDIA_TYPE_SECOND_VIDEO) {
        SaveVideoChannelParam(chan);
    } else {
        LogUnknownType(chan.enMediaType);
    }
    return 0;
}

// Writes into the second video's record whatever type the caller had, so the type check in
// SaveChanParam is what keeps main video values out. Nothing is compared and no restart or codec
// update follows; the values wait in the record for the next open.
int32_t CMediaSession::SaveVideoChannelParam(const tagMEDIA_CHAN_PARAMS& chan) {
    MEDIA_TRACE();
    const tagMEDIA_VIDEO_CHAN_PARAMS& v = chan.unMediaParam.stVideoParam;
    MEDIA_LOG(MEDIA_LOG_INFO,
              "SaveVideoChannelParam, bandwidth:%u, protocolType:%d, pt:%u, profile:%u, level:%u, bVideoRateSubAux:%u, "
              "bTmmbrEnabled:%u, resolutionNum:%u, uiFrameHeight:%u, uiFrameWidth:%u, uiFrmHeightForLimitedGrell:%u, "
              "uiFrmWidthForLimitedGrell:%u",
              chan.uiBandwidth, static_cast<int>(v.enProtocolType), v.ulPayloadType, static_cast<uint32_t>(v.ucProfile),
              static_cast<uint32_t>(v.usLevel), v.bVideoRateSubAux, v.bTmmbrEnabled, v.resolutionNum, v.uiFrameHeight,
              v.uiFrameWidth, v.uiFrmHeightForLimitedGrell, v.uiFrmWidthForLimitedGrell);
    LogChannelFrame("save", chan);
    // Kept as it is: the main video's transfer option is set while the second video's parameters are stored.
    SetVideoTransOption(chan.enMediaDir);
    CopyVideoCodecsOfDirection(*this, chan, *m_pDataParams);
    CopyVideoTransParams(chan, *m_pDataParams);
    return 0;
}

// Runs all four steps even if one fails, since a channel that was not running may fail to stop and
// can still be opened. Failures show up in the log only and the return value is always 0.
int32_t CMediaSession::RestartAudio(uint32_t audioSwitch) {
    if (StopAudio(audioSwitch) != 0) MEDIA_LOG(MEDIA_LOG_ERR, "StopAudio fail !");
    // The close switches SRTP off and wipes the keys of those directions; the reopen of a restart needs them again
    // (the copy wipes itself when it goes).
    const CMediaSrtpInfo keys = m_pAudioParams != nullptr ? m_pAudioParams->stTrans.stSrtp : CMediaSrtpInfo();
    if (CloseAudio(audioSwitch) != 0) MEDIA_LOG(MEDIA_LOG_ERR, "CloseAudio fail !");
    // Has to stand between close and open. The whole structure goes back, so the change marks of
    // both directions return along with the keys.
    if (m_pAudioParams != nullptr) m_pAudioParams->stTrans.stSrtp = keys;
    if (OpenAudio(audioSwitch) != 0) MEDIA_LOG(MEDIA_LOG_ERR, "OpenAudio fail !");
    if (StartAudio(audioSwitch) != 0) MEDIA_LOG(MEDIA_LOG_ERR, "StartAudio fail !");
    return 0;
}

// The order stop, close, open, start is fixed: start needs the handle that open provides. Results
// of the first three steps are dropped, but if no handle exists after a failed open, StartVideo
// returns -1. When only one direction is restarted and the other is open, the handle itself
// survives the close.
int32_t CMediaSession::RestartVideo(uint32_t videoSwitch) {
    MEDIA_TRACE();
    StopVideo(videoSwitch);
    CloseVideo(videoSwitch);
    OpenVideo(videoSwitch);
    return StartVideo(videoSwitch);
}

// Same sequence for the data stream. The service-wide lock is taken inside OpenData and StartData
// separately, so other threads can get it between the steps.
int32_t CMediaSession::RestartData(uint32_t videoSwitch) {
    MEDIA_TRACE();
    StopData(videoSwitch);
    CloseData(videoSwitch);
    OpenData(videoSwitch);
    return StartData(videoSwitch);
}

// Hands the stored record to the running engine channel, so the record must already hold the new
// values. Without an adapter, handle or record it returns -1, which UpdateVideoStream passes on as
// a failed update.
int32_t CMediaSession::UpdateVideoCodec(uint32_t second, uint32_t videoSwitch) {
    MEDIA_TRACE();
    CVideo* video = second != 0 ? ServiceData() : ServiceVideo();
    void* handle = second != 0 ? m_pDataHandle : m_pVideoHandle;
    CMediaVideoParams* params = second != 0 ? m_pDataParams : m_pVideoParams;
    if (video == nullptr || handle == nullptr || params == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "params is null, pVideo:%p, pVideoHandle:%p, pVideoParams:%p",
                  static_cast<void*>(video), handle, static_cast<void*>(params));
        return -1;
    }
    const int32_t ret = video->UpdateCodec(handle, params, videoSwitch);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "UpdateCodec fail");
    return ret;
}

// Changes size and frame rate of the running data encoder without touching the stored record, so
// the next UpdateVideoStream still compares against the values negotiated before.
int32_t CMediaSession::UpdateSarvoAuxCodecs(uint32_t width, uint32_t height, uint32_t frameRate) {
    MEDIA_TRACE();
    CVideo* data = ServiceData();
    if (data == nullptr || m_pDataHandle == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "params is null, pData:%p, pSarvoAuxHandle:%p", static_cast<void*>(data),
                  m_pDataHandle);
        return -1;
    }
    const auto scratch = std::make_unique<CMediaVideoParams>(*m_pDataParams);
    scratch->stEncoder.uiWidth = width;
    scratch->stEncoder.uiHeight = height;
    // The field has 16 bits, so only rates up to 65535 arrive unchanged; 65536 would become 0.
    scratch->stEncoder.usFrameRate = static_cast<uint16_t>(frameRate);
    // The switch value 4 is the encoder bit, so the decoder direction is not selected. The scratch
    // record is released when this method returns.
    const int32_t ret = data->UpdateCodec(m_pDataHandle, scratch.get(), 4);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "UpdateCodec fail");
    return ret;
}
