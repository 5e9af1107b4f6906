// What a session reports of its channels (channel information, real-time figures) and the per-session controls
// that go straight to an engine channel.
#include <string.h>

#include <algorithm>

#include "MediaAudio.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "MediaSessionInternal.h"
#include "MediaVideo.h"

using namespace media_session;

namespace {

// Index into both astChanParams and astPart. Each receive slot directly follows its send slot (2
// and 3 for video, 4 and 5 for data); FillVideoRtPair reaches the receive part as sendSlot + 1, so
// the pairs must stay adjacent.
enum ChanSlot : uint32_t { kAudioSend, kAudioRecv, kVideoSend, kVideoRecv, kDataSend, kDataRecv };

// Copies text into a field of size bytes, cut and terminated.
void PutText(char* field, size_t size, const std::string& text) {
    // One byte is kept back for the terminator: a 40-character text in a 32-byte field is cut to
    // 31 characters. The size must be at least 1, because size - 1 is unsigned and would wrap at
    // 0.
    const size_t len = std::min(text.size(), size - 1);
    memcpy(field, text.data(), len);
    field[len] = '\0';
}

// The codec comes from one direction and the transport is shared by both, so the send and receive
// records of a session differ in codec figures and direction but carry the same addresses and
// security flags.
void FillAudioRecord(tagMEDIA_CHAN_PARAMS& rec, uint32_t direction, const CMediaAudioCodec& codec,
                     const CMediaAudioTrans& trans) {
    rec.enMediaType = MEDIA_TYPE_AUDIO;
    rec.enMediaDir = direction;
    rec.bSecs = trans.ulSecs;
    rec.bSrtp = trans.ulSrtp;
    rec.uiBandwidth = codec.ulBitRate;
    rec.bIsVirtualChan = codec.ulWordC;
    tagMEDIA_AUDIO_CHAN_PARAMS& a = rec.unMediaParam.stAudioParam;
    a.enProtocolType = codec.ulProtocol;
    a.ulPayloadType = codec.ulPayloadType;
    a.ulSampleRate = codec.ulSampleRate;
    a.ulCodecParamA = codec.ulWordB;
    PutText(a.acCodecName, sizeof(a.acCodecName), codec.strName);
    a.enBrMode = codec.ulWordA;
    a.bFormatType = codec.ucAacFormatType;
    a.bMuxConfigPresent = codec.ucAacSecond;
    // This field receives the length of the config bytes, not the config itself; the bytes follow
    // in aucStreamMuxConfig.
    a.ulStreamMuxConfig = codec.ulStreamMuxConfigLen;
    // Copies the whole destination array whatever the length says, so the codec's array must be at
    // least as large, and a reader needs the length to know how many bytes count.
    memcpy(a.aucStreamMuxConfig, codec.aucStreamMuxConfig, sizeof(a.aucStreamMuxConfig));
    CMediaSession::ConverCMediaTransAddrToNetAddr(trans.stRemote, &a.stRemoteAddr);
    CMediaSession::ConverCMediaTransAddrToNetAddr(trans.stLocal, &a.stLocalAddr);
}

// One video record; second: the data stream's variant (no rate-sub-aux, extension words or SVC; the resolution
// table only in the receive record, entry by entry).
void FillVideoRecord(tagMEDIA_CHAN_PARAMS& rec, uint32_t mediaType, uint32_t direction,
                     const CMediaVideoParams& params, bool second) {
    // Anything other than MEDIA_DIR_TX is treated as receive and read from the decoder side. The
    // transport and the params-level flags are the same for both directions.
    const bool send = direction == MEDIA_DIR_TX;
    const CMediaVideoCodec& codec = send ? params.stEncoder : params.stDecoder;
    const CMediaVideoTrans& trans = params.stTrans;
    rec.enMediaType = mediaType;
    rec.enMediaDir = direction;
    rec.bSecs = trans.bSecs;
    rec.bSrtp = trans.bSrtp;
    rec.uiBandwidth = codec.uiBitRate;
    rec.bIsVirtualChan = codec.bIsVirtual;
    tagMEDIA_VIDEO_CHAN_PARAMS& v = rec.unMediaParam.stVideoParam;
    v.enProtocolType = codec.uiCodecType;
    v.ulPayloadType = codec.uiPayloadType;
    v.ucProfile = static_cast<unsigned char>(codec.usProfile);
    v.usLevel = codec.usProfileLevel;
    v.uiFrameWidth = codec.uiWidth;
    v.uiFrameHeight = codec.uiHeight;
    v.uiFrameRate = codec.usFrameRate;
    v.uiMinDataRate = codec.uiEncMinBitrate;
    v.uiMaxDataRate = codec.uiEncMaxBitrate;
    v.enPacketMode = codec.ucPacketMode;
    v.bUseRtcpFir = trans.bUseRtcpFir;
    v.bUseRtcpPli = trans.bUseRtcpPli;
    v.bUseRtcpNack = trans.bUseRtcpNack;
    v.uiTransExtra = trans.uiTransExtParam;
    v.bTmmbrEnabled = params.bTmmbrEnabled;
    // Bounds the entry-by-entry copy in the second stream's receive record, so that a larger
    // stored count cannot run past the table.
    const uint32_t resolutions = std::min<uint32_t>(codec.uiResolutionAdjNum, MMV_RESOLUTION_ADJ_MAX);
    if (!second) {
        v.bVideoRateSubAux = params.bVideoRateSubAux;
        v.uiVideoExtA = params.auiChanParam[0];
        v.uiVideoExtB = params.auiChanParam[1];
        v.resolutionNum = codec.uiResolutionAdjNum;
        // With entries present the table is copied whole, not just the used part; with none it is
        // zeroed, so the caller's structure does not keep rows from an earlier query.
        if (codec.uiResolutionAdjNum != 0) {
            memcpy(v.astResolution, codec.astResolutionAdj, sizeof(v.astResolution));
        } else {
            memset(v.astResolution, 0, sizeof(v.astResolution));
        }
        v.bSvc = codec.bSvc;
        // Without SVC the layer count and layer table are left as the caller had them, so bSvc has
        // to be read before either of them.
        if (codec.bSvc != 0) {
            // The clamped count also sets the number of bytes copied: 3 layers copy three entries,
            // and a count above MMV_SVC_STREAM_MAX copies exactly that maximum.
            v.uiSvcLayerNum = std::min<uint32_t>(codec.uiSvcStreamNum, MMV_SVC_STREAM_MAX);
            memcpy(v.astSvcLayer, codec.astSvcStream, v.uiSvcLayerNum * sizeof(v.astSvcLayer[0]));
        }
    } else if (!send) {
        v.resolutionNum = resolutions;
        // Each entry is moved as 32 raw bytes, so both entry layouts have to agree over that
        // length. Rows past the count are not cleared.
        for (uint32_t i = 0; i < resolutions; ++i) memcpy(v.astResolution[i], &codec.astResolutionAdj[i], 32);
    }
    // Codec type 1 with payload type 96 reports 2429; with payload type 34, or with another codec
    // type, nRfcNum is not written and keeps the caller's value.
    if (codec.uiCodecType == 1 && codec.uiPayloadType != 34) v.nRfcNum = 2429;
    CMediaSession::ConverCMediaTransAddrToNetAddr(trans.stLocal, &v.stLocalAddr);
    CMediaSession::ConverCMediaTransAddrToNetAddr(trans.stRemote, &v.stRemoteAddr);
    if (send) {
        rec.uiEncryptBandwidth = codec.uiEncryptBandwidth;
        v.uiMinFrameRate = codec.uiMinFramerate;
        if (second) v.ulAuxEncFormatCap = codec.ullAuxFormatCap;
    } else {
        // The clamp comes before the count is used as the loop bound, which keeps the loop inside
        // the list and lets the value fit 16 bits as long as MMV_DEC_LIST_MAX does.
        const uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(codec.usDecPtNum, MMV_DEC_LIST_MAX));
        v.usDecParamNum = count;
        for (uint16_t i = 0; i < count; ++i) {
            tagMEDIA_VIDEO_DEC_PARAM& entry = v.astDecParam[i];
            // The protocol goes out as a 32-bit word over the entry's first four bytes.
            const uint32_t protocol = codec.ausDecProtocol[i];
            // Has to stay ahead of the assignments below: it writes four bytes starting at
            // usProtocol, so a field lying within those bytes keeps its own value only if it is
            // set afterwards.
            memcpy(&entry.usProtocol, &protocol, sizeof(protocol));
            entry.usPayloadType = codec.ausDecPt[i];
            entry.usProfile = codec.ausDecProfile[i];
            entry.uiWidth = codec.auiDecWidth[i];
            entry.uiHeight = codec.auiDecHeight[i];
            entry.uiFrameRate = codec.auiDecFrameRate[i];
        }
    }
}

// The figures of one video stream without SVC, one row per direction; lost packets and the extra word are the
// receive side's only.
template <class Figures>
void FillVideoRt(tagMEDIA_VIDEO_RT_INFO& part, const Figures& figures) {
    // A template because the send and receive figures are separate types that share these field
    // names; a field that only one of them has cannot be read here.
    PutText(part.acFramesize, sizeof(part.acFramesize), figures.acFramesize);
    PutText(part.acProfile, sizeof(part.acProfile), figures.acProfile);
    part.uiWidth = figures.uiWidth;
    part.uiHeight = figures.uiHeight;
    part.uiFramerate = figures.uiFramerate;
    part.uiBitrate = figures.uiBitrate;
    part.uiLost = figures.uiLost;
    part.uiDelay = figures.uiDelay;
    part.uiJitter = figures.uiJitter;
    // Zero is the final value for the send side. FillVideoRtPair overwrites it for the receive
    // side after this call, so that order matters.
    part.uiPktLossNum = 0;
}

// Expects a send slot, kVideoSend or kDataSend, and fills it and the slot after it. The send
// part's uiExtra is not written.
void FillVideoRtPair(tagMEDIA_REALTIME_INFO& info, uint32_t sendSlot, const CMediaVideoParams& params) {
    FillVideoRt(info.astPart[sendSlot].unInfo.stVideo, params.stRtInfo.stSend);
    tagMEDIA_VIDEO_RT_INFO& recv = info.astPart[sendSlot + 1].unInfo.stVideo;
    FillVideoRt(recv, params.stRtInfo.stRecv);
    recv.uiPktLossNum = params.stRtInfo.stRecv.uiPktLossNum;
    recv.uiExtra = params.stRtInfo.stRecv.uiLast;
}

// The audio block of a direction: bit rate, loss, second figure, lost packets, delay, jitter, MOS.
void FillAudioRt(tagMEDIA_AUDIO_RT_INFO& part, const uint32_t* block, bool recv) {
    // Reads seven consecutive words, block[0] to block[6], so the caller must point at the start
    // of a full group.
    part.uiBitRate = block[0];
    part.uiLost = block[1];
    // The send part's uiSecond is left untouched; the word is present in the send group but is not
    // passed on.
    if (recv) part.uiSecond = block[2];
    part.uiLostPkts = block[3];
    part.uiDelay = block[4];
    part.uiJitter = block[5];
    // The word holds the bit pattern of a float, so it is copied rather than assigned: 0x40800000
    // arrives as 4.0, where an assignment would convert the integer and give 1082130432.0.
    memcpy(&part.fMos, &block[6], sizeof(part.fMos));
}

} // namespace

// Each of the three calls checks the pointer and its own parameters, so a session without video
// still reports audio and data. The result is 0 in every case; slots of a missing stream are
// simply not written, and a caller that wants to recognise them has to clear the structure first.
int32_t CMediaSession::GetChannelInfo(tagMEDIA_CHAN_INFO* info) {
    GetAudioChannelInfo(info);
    GetVideoChannelInfo(info);
    GetSecondVideoChannelInfo(info);
    return 0;
}

int32_t CMediaSession::GetAudioChannelInfo(tagMEDIA_CHAN_INFO* info) {
    if (info == nullptr || m_pAudioParams == nullptr) return 0;
    FillAudioRecord(info->astChanParams[kAudioSend], MEDIA_DIR_TX, m_pAudioParams->stEncoder, m_pAudioParams->stTrans);
    FillAudioRecord(info->astChanParams[kAudioRecv], MEDIA_DIR_RX, m_pAudioParams->stDecoder, m_pAudioParams->stTrans);
    return 0;
}

int32_t CMediaSession::GetVideoChannelInfo(tagMEDIA_CHAN_INFO* info) {
    if (info == nullptr || m_pVideoParams == nullptr) return 0;
    FillVideoRecord(info->astChanParams[kVideoSend], MEDIA_TYPE_VIDEO, MEDIA_DIR_TX, *m_pVideoParams, false);
    FillVideoRecord(info->astChanParams[kVideoRecv], MEDIA_TYPE_VIDEO, MEDIA_DIR_RX, *m_pVideoParams, false);
    return 0;
}

// The data stream uses the same parameter type as the main video; the media type and the last
// argument are what select its variant of the record.
int32_t CMediaSession::GetSecondVideoChannelInfo(tagMEDIA_CHAN_INFO* info) {
    if (info == nullptr || m_pDataParams == nullptr) return 0;
    FillVideoRecord(info->astChanParams[kDataSend], MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX, *m_pDataParams, true);
    FillVideoRecord(info->astChanParams[kDataRecv], MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_RX, *m_pDataParams, true);
    return 0;
}

// Works like GetChannelInfo: missing streams are skipped, their parts stay as they were, and the
// result is 0 regardless.
int32_t CMediaSession::GetRealTimeInfo(tagMEDIA_REALTIME_INFO* info) {
    GetAudioRealTimeInfo(info);
    GetVideoRealTimeInfo(info);
    GetSecondVideoRealTimeInfo(info);
    return 0;
}

int32_t CMediaSession::GetAudioRealTimeInfo(tagMEDIA_REALTIME_INFO* info) {
    if (info == nullptr || m_pAudioParams == nullptr) return 0;
    const uint32_t* figures = m_pAudioParams->stRTInfo.aulFigures;
    FillAudioRt(info->astPart[kAudioSend].unInfo.stAudio, figures, false);
    // The stored array holds two groups of seven words, 0 to 6 for send and 7 to 13 for receive,
    // so the receive MOS is word 13.
    FillAudioRt(info->astPart[kAudioRecv].unInfo.stAudio, figures + 7, true);
    return 0;
}

int32_t CMediaSession::GetVideoRealTimeInfo(tagMEDIA_REALTIME_INFO* info) {
    if (info == nullptr || m_pVideoParams == nullptr) return 0;
    const CMediaVideoParams& params = *m_pVideoParams;
    // SVC in either direction switches both directions to the row table. A reader of the result
    // has to apply the same test to know whether stVideo or astSvc was filled.
    if (params.stEncoder.bSvc == 0 && params.stDecoder.bSvc == 0) {
        FillVideoRtPair(*info, kVideoSend, params);
        return 0;
    }
    // All 24 rows are copied, used or not, with no count reported; the row's own figures are the
    // only sign of whether it is in use.
    for (uint32_t row = 0; row < 24; ++row) {
        const CMediaVideoSvcRTInfo& stored = params.astSvcRtInfo[row];
        const CMediaVideoRTInfo::Send& s = stored.stSend;
        const CMediaVideoRTInfo::Recv& r = stored.stRecv;
        // The word order is the layout the receiver of auiWord relies on. The ninth word is the
        // packet loss count on the receive side and a fixed 0 on the send side; only receive has a
        // tenth.
        const uint32_t sendWords[9] = {s.uiLayer, s.uiWidth, s.uiHeight, s.uiFramerate, s.uiBitrate,
                                       s.uiLost,  s.uiDelay, s.uiJitter, 0};
        const uint32_t recvWords[10] = {r.uiLayer, r.uiWidth, r.uiHeight, r.uiFramerate,  r.uiBitrate,
                                        r.uiLost,  r.uiDelay, r.uiJitter, r.uiPktLossNum, r.uiLast};
        memcpy(info->astPart[kVideoSend].unInfo.astSvc[row].auiWord, sendWords, sizeof(sendWords));
        memcpy(info->astPart[kVideoRecv].unInfo.astSvc[row].auiWord, recvWords, sizeof(recvWords));
    }
    return 0;
}

int32_t CMediaSession::GetSecondVideoRealTimeInfo(tagMEDIA_REALTIME_INFO* info) {
    if (info == nullptr || m_pDataParams == nullptr) return 0;
    // There is no SVC branch for the data stream, so its figures are always in stVideo.
    FillVideoRtPair(*info, kDataSend, *m_pDataParams);
    return 0;
}

int32_t CMediaSession::SetTmmbr(uint32_t mediaType, uint32_t bandwidth) {
    if (mediaType == MEDIA_TYPE_VIDEO) {
        CVideo* video = ServiceVideo();
        if (video == nullptr || m_pVideoHandle == nullptr) {
            MEDIA_LOG(MEDIA_LOG_ERR, "pVideo is null or pVideoHandle is null");
            return 1;
        }
        // Checked after the handles, so a missing channel still returns 1 even for a bandwidth of
        // 0. For the main video 0 never reaches the engine; the data branch below does pass it on.
        if (bandwidth == 0) return 0;
        const int32_t ret = video->SetTmmbr(m_pVideoHandle, bandwidth);
        if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "pVideo SetTmmbr failed! iRet:%d", static_cast<int>(ret));
        return ret;
    }
    if (mediaType == MEDIA_TYPE_SECOND_VIDEO) {
        CVideo* data = ServiceData();
        if (data == nullptr || m_pDataHandle == nullptr) {
            MEDIA_LOG(MEDIA_LOG_ERR, "pData is null or m_pDataHandle is null");
            return 1;
        }
        // A closed data channel counts as success without an engine call, although its handle may
        // still be set.
        if (m_uiDataMediaState == MEDIA_STATE_CLOSED) return 0;
        const int32_t ret = data->SetTmmbr(m_pDataHandle, bandwidth);
        if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "pData SetTmmbr failed! iRet:%d", static_cast<int>(ret));
        return ret;
    }
    MEDIA_LOG(MEDIA_LOG_ERR, "enMediaType not support, enMediaType : %d", static_cast<int>(mediaType));
    return 0;
}

void CMediaSession::SessionSaveVideoTmmbrBandWidth(const void* report) {
    if (report == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pvParam is null!");
        return;
    }
    // The report is read as three 32-bit words, so it must hold at least 12 bytes; memcpy makes no
    // demand on its alignment. Word 0 picks the stream, word 2 is the bandwidth, and word 1 is not
    // used.
    uint32_t words[3];
    memcpy(words, report, sizeof(words));
    // A report of {3, x, 512} stores 512 for the main video, from where GetVideoTmmbrBuffer
    // returns it; a first word other than 3 or 4 goes to the data stream. If that stream has no
    // parameters, the report is dropped without a log.
    CMediaVideoParams* params = (words[0] == 3 || words[0] == 4) ? m_pVideoParams : m_pDataParams;
    if (params != nullptr) params->uiTmmbrBandwidth = words[2];
}

// Returns the value last stored for the main video without asking the engine. On failure the
// result is 1 and the output is not written.
int32_t CMediaSession::GetVideoTmmbrBuffer(uint32_t* out) {
    if (out == nullptr || m_pVideoParams == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "puiVideoTmmbrBWBuffer or m_pVideoParams is null!");
        return 1;
    }
    *out = m_pVideoParams->uiTmmbrBandwidth;
    return 0;
}

namespace {

// A control on an engine channel: the handle checked before the adapter, a failure logged with its result.
template <class Adapter, class Call>
int32_t ChannelControl(Adapter* adapter, void* handle, const char* noHandle, const char* noAdapter,
                       const char* failure, Call call) {
    // Both arguments are already evaluated by the caller, so this order only decides which message
    // appears: with handle and adapter both missing, just the handle is logged.
    if (handle == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", noHandle);
        return -1;
    }
    if (adapter == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", noAdapter);
        return -1;
    }
    const int32_t ret = call(*adapter, handle);
    // Here the text itself is the format string, so it must contain exactly one %d, for the
    // result. The two null messages go through %s and have no such rule.
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, failure, static_cast<int>(ret));
    return ret;
}

} // namespace

int32_t CMediaSession::ResetOutputDevice() {
    return ChannelControl(ServiceAudio(), m_pAudioHandle, "m_pAudioHandle is null!", "pAudio is null!",
                          "pAudio ResetOutputDevice failed! iRet:%d",
                          [](CAudio& a, void* h) { return a.ResetOutputDevice(h); });
}

// Asks the adapter directly and needs no channel handle, which is why it does not go through
// ChannelControl.
int32_t CMediaSession::GetHdEncoderMaxCount(uint32_t* count) {
    CVideo* video = ServiceVideo();
    if (video == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pVideo is null!");
        return -1;
    }
    const int32_t ret = video->GetHdEncoderMaxCount(count);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "GetHdEncoderMaxCount failed! iRet:%d", static_cast<int>(ret));
    return ret;
}

// The lambda captures only the table's pointer, but it runs inside ChannelControl before this
// method returns, so the capture cannot outlive the caller's table.
int32_t CMediaSession::UpdateSvcUpStream(const tagMEDIA_S_SVC_RESOLUTION_TABLE* table) {
    return ChannelControl(ServiceVideo(), m_pVideoHandle, "m_pVideoHandle is null!", "pVideo is null!",
                          "UpdateSvcUpStream failed! iRet:%d",
                          [table](CVideo& v, void* h) { return v.UpdateSvcUpStream(h, table); });
}

int32_t CMediaSession::UpdateSvcBitRate(const tagMEDIA_S_SVC_TMMBR_TABLE* table, uint32_t value) {
    return ChannelControl(ServiceVideo(), m_pVideoHandle, "m_pVideoHandle is null!", "pVideo is null!",
                          "UpdateSvcBitRate failed! iRet:%d",
                          [table, value](CVideo& v, void* h) { return v.UpdateSvcBitRate(h, table, value); });
}

int32_t CMediaSession::SvcDownStreamTmmbrSendReq(const tagMEDIA_S_SVC_TMMBR_TABLE* table) {
    return ChannelControl(ServiceVideo(), m_pVideoHandle, "m_pVideoHandle is null!", "pVideo is null!",
                          "SvcDownStreamTmmbrSendReq failed! iRet:%d",
                          [table](CVideo& v, void* h) { return v.SvcDownStreamTmmbrSendReq(h, table); });
}

int32_t CMediaSession::SetEncoderMaxCap(const tagMEDIA_S_ENCODER_MAX_CAP* cap) {
    return ChannelControl(ServiceVideo(), m_pVideoHandle, "m_pVideoHandle is null!", "pVideo is null!",
                          "SetEncoderMaxCap failed! iRet:%d",
                          [cap](CVideo& v, void* h) { return v.SetEncoderMaxCap(h, cap); });
}

int32_t CMediaSession::SetCabacEncoderEx(uint32_t second, uint32_t enable) {
    // Adapter and handle are chosen by the same flag and must stay matched: a data handle belongs
    // with the data adapter, a video handle with the video adapter.
    CVideo* video = second != 0 ? ServiceData() : ServiceVideo();
    void* handle = second != 0 ? m_pDataHandle : m_pVideoHandle;
    if (video == nullptr || handle == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pVideo(%p) or pVideoHandle(%p)  is NULL", static_cast<void*>(video), handle);
        return -1;
    }
    const int32_t ret = video->SetCabacEnableEx(handle, enable);
    if (ret != 0) MEDIA_LOG(MEDIA_LOG_ERR, "SetCabacEnableEx failed! iRet:%d", static_cast<int>(ret));
    return ret;
}

// Works on the main video adapter alone, without a channel handle. The outcome of the bind calls
// is not looked at, so 0 means that the action was recognised and -1 that it was unknown or there
// was no adapter.
int32_t CMediaSession::SetGrellTunnelForDataconf(uint32_t action) {
    MEDIA_TRACE();
    CVideo* video = ServiceVideo();
    if (video == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pVideo is null");
        return -1;
    }
    switch (action) {
    // Actions 0 and 2 share one binding; each known action rebinds both 0 and 1, so no binding
    // from an earlier action is left standing beside a new one.
    case 0:
    case 2:
        video->GrellBindSubTunnel(0, 10);
        video->GrellBindSubTunnel(1, 1);
        return 0;
    case 1:
        video->GrellBindSubTunnel(0, 4);
        video->GrellBindSubTunnel(1, 7);
        return 0;
    case 3:
        // This action binds 1 before 0, the reverse of the other cases; keep that order when the
        // cases are merged or rearranged.
        video->GrellBindSubTunnel(1, 0);
        video->GrellBindSubTunnel(0, 11);
        return 0;
    default:
        MEDIA_LOG(MEDIA_LOG_ERR, "unmatched action:%d", static_cast<int>(action));
        return -1;
    }
}
