// The main video and data streams of a session: open (completed from the configuration, SRTP/SECS applied),
// close, start and stop through the two video adapter instances. The two streams share one shape; their
// differences (texts, configuration column, sub-tunnel bindings, the data stream's global lock) are data here.
#include <string.h>

#include <string>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "MediaSessionInternal.h"
#include "MediaVideo.h"

using namespace media_session;

namespace {

// Bits of videoSwitch, the mask that selects the directions to open, close, start or stop: 0x04
// for the encoder, 0x08 for the decoder, 0x0C for both.
constexpr uint32_t kEncoderBit = 0x04;
constexpr uint32_t kDecoderBit = 0x08;
// These two share uiOption with the ARS bits set in ApplyVideoConfig (0x20, 0x100 to 0x800 and
// 0x40000), so a new option needs a bit that none of them uses.
constexpr uint32_t kLoosePortNegoFlag = 0x00010000;
constexpr uint32_t kSecondSessionFlag = 0x00020000;
// A codec usage with this value, in the encoder or the decoder, lets the data stream open even
// without usable addresses.
constexpr uint32_t kDataCodecMode = 3;

// The texts of one stream kind.
struct StreamTexts {
    const char* nullParams;   // adapter or record missing
    const char* nullStart;    // adapter, record or handle missing at start
    const char* nullStop;     // adapter or handle missing at stop
    const char* kind;         // "Video" / "Data" in the SRTP and mark lines
    const char* lower;        // "video" / "data" in the other lines
    const char* handleFailed;
    const char* handleOpened;
};

// Initializers follow the field order of StreamTexts. Most are format strings and must match their
// log calls: nullParams and nullStop take two pointers, nullStart three and handleOpened one. Both
// tables have to keep the same shape.
constexpr StreamTexts kVideoTexts = {
    "pVideo:%p, m_pVideoParams:%p",
    "params is null, pVideo(%p), m_pVideoParams(%p), m_pVideoHandle(%p).",
    "params is null, pVideo(%p), m_pVideoHandle(%p).",
    "Video",
    "video",
    "Open video handle failed",
    "Open video handle:%p",
};

constexpr StreamTexts kDataTexts = {
    "pData:%p, m_pDataParams:%p",
    "params is null, pData(%p), m_pDataParams(%p), m_pDataHandle(%p).",
    "params is null, pData(%p), m_pDataHandle(%p).",
    "Data",
    "data",
    "Open data Handle failed",
    "Open data handle:%p",
};


// Sets or clears one bit and leaves the others alone: clearing 0x100 in 0x120 gives 0x20. Clearing
// matters because the record outlives an open and may still carry bits from an earlier
// configuration.
void SetFlag(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// The configuration column of one stream.
void ApplyVideoConfig(CMediaVideoParams& params, const CMediaServiceConfig& config, bool data) {
    const CMediaServiceConfig::VideoPart& part = data ? config.aux : config.video;
    CMediaVideoTrans& trans = params.stTrans;
    trans.uiForceIdrInfo = config.ForceIdrInfo;
    MEDIA_LOG(MEDIA_LOG_INFO, data ? "m_pDataParams m_uiForceIdrInfo: %u" : "m_pVideoParams m_uiForceIdrInfo: %u",
              trans.uiForceIdrInfo);
    // These two flags are only added here. With the configuration value at 0 the bit stays as the
    // record had it, unlike the ARS bits further down, which are cleared as well.
    if (config.bLoosePortNego != 0) trans.uiOption |= kLoosePortNegoFlag;
    if (config.uiSecondSession != 0) trans.uiOption |= kSecondSessionFlag;
    // Keeps the low 16 bits of the configured value: 0x1002E ends up as 0x002E.
    trans.sQos = static_cast<int16_t>((data ? config.auxQos : config.videoQos) & 0xFFFFu);
    params.uiSessionValue = config.uiSessionValue;
    params.stEncoder.usHdCodec = static_cast<uint16_t>(part.bHdEncoder);
    params.stDecoder.usHdCodec = static_cast<uint16_t>(part.bHdDecoder);
    params.stEncoder.usKeyInterval = static_cast<uint16_t>(part.keyFrameInterval);
    params.stEncoder.fLossRate = part.fValue;
    if (!data) {
        // Joins two configuration bytes with the low byte first: {0x34, 0x12} gives 0x1234.
        params.stEncoder.usFecRedRate =
            static_cast<uint16_t>(config.aucVideoBytePair[0] | (config.aucVideoBytePair[1] << 8));
        params.stEncoder.bEnableCrop = config.uiVideoValue100000;
        MEDIA_LOG(MEDIA_LOG_INFO, "m_uiKeyInterval:%u, m_bEnableCrop:%u", params.stEncoder.usKeyInterval,
                  params.stEncoder.bEnableCrop);
        // The main video carries its keep-alive interval in the record; for the data stream
        // OpenVideoStream passes it to the adapter directly.
        params.uiKeepAliveInterval = config.uiKeepAliveInterval;
    } else {
        trans.bInsertSkipFrame = config.uiAuxInsertSkipFrame;
        trans.bEnableEmptyFrame = config.uiAuxEmptyFrame;
    }
    const _MediaArsConfig& ars = part.ars;
    // A switch counts as on only when it is exactly 1; any other value clears the bit. Each open
    // rewrites these bits, so the record follows the current configuration.
    SetFlag(trans.uiOption, 0x20, ars.bArs == 1);
    SetFlag(trans.uiOption, 0x100, ars.bArsCtrlFec == 1);
    SetFlag(trans.uiOption, 0x200, ars.bArsCtrlFrameSize == 1);
    SetFlag(trans.uiOption, 0x400, ars.bArsCtrlFrameRate == 1);
    SetFlag(trans.uiOption, 0x800, ars.bArsCtrlBitRate == 1);
    SetFlag(trans.uiOption, 0x40000, ars.bArsCtrlDataShaping == 1);
    // With FEC control off or a factor of 0, the factor already in the record is kept.
    if (ars.bArsCtrlFec == 1 && ars.uiMaxFecProFac != 0) trans.uiFecFactor = ars.uiMaxFecProFac;
    if (!data) {
        MEDIA_LOG(MEDIA_LOG_INFO, "bArs:%u,bArsCtrlFec:%u,bArsCtrlFrameSize:%u,bArsCtrlFrameRate:%u,bArsCtrlBitRate:%u",
                  ars.bArs, ars.bArsCtrlFec, ars.bArsCtrlFrameSize, ars.bArsCtrlFrameRate, ars.bArsCtrlBitRate);
    }
}

// Null when no service is running or it has no configuration. OpenVideoStream then skips the
// configuration step and opens with the record as it stands.
const CMediaServiceConfig* Config() {
    return RunningService() != nullptr ? RunningService()->GetConfigPtr() : nullptr;
}

} // namespace

// Opens one stream in stages: decide whether it may open, complete the record, create the handle
// if there is none, open the requested directions, then apply SRTP and SECS. Returns -1 if the
// adapter or record is missing or the stream may not open, otherwise the result of the engine
// calls.
int32_t CMediaSession::OpenVideoStream(bool data, uint32_t videoSwitch) {
    const StreamTexts& texts = data ? kDataTexts : kVideoTexts;
    CVideo* video = data ? ServiceData() : ServiceVideo();
    CMediaVideoParams* params = data ? m_pDataParams : m_pVideoParams;
    if (video == nullptr || params == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, texts.nullParams, static_cast<void*>(video), static_cast<void*>(params));
        return -1;
    }
    // A reference to the session's own member, not a copy, so a handle created or closed through
    // it is seen by the start, stop and update methods.
    void*& handle = data ? m_pDataHandle : m_pVideoHandle;
    uint32_t& previewState = data ? m_uiDataPreviewState : m_uiVideoPreviewState;
    {
        // Held just for this reset; the inner scope releases it before the engine calls below.
        MediaLocker lock(m_runStateLock);
        (data ? m_uiDataRunState : m_uiVideoRunState) = 0;
    }
    CMediaTransAddr& remote = params->stTrans.stRemote;
    const CMediaTransAddr& local = params->stTrans.stLocal;
    // The caller's remote address is the same after the call on every path, also when no handle could be made.
    RemoteAddrKeeper keeper(remote, local, previewState);
    // Both streams read the video transfer option; the data stream's own option is not consulted here.
    const uint32_t bOpen = (m_uiVideoTransOption != 0 && UsableAddr(remote) && UsableAddr(local)) ? 1 : 0;
    // Addresses are not the only way in. The data stream also opens for the data codec usage and
    // the main video for preview type 2, both without a usable remote or local address.
    bool open = bOpen != 0;
    if (data) {
        open = open || params->stEncoder.uiCodecUsage == kDataCodecMode ||
               params->stDecoder.uiCodecUsage == kDataCodecMode;
    } else {
        MEDIA_LOG(MEDIA_LOG_INFO, "bOpenVideo:%u, m_uiPreviewType:%u", bOpen, m_uiPreviewType);
        open = open || m_uiPreviewType == 2;
    }
    // Stays -1 if the stream may not open; in that case no handle is created and the record is not
    // completed.
    int32_t result = -1;
    if (open) {
        result = 0;
        // Callback and user data must be in the record before the Open call, which receives the
        // record. The user data is this session, giving the callback a way back to it.
        params->pfnEventCallback = data ? reinterpret_cast<void*>(&CMediaService::OnDataCallBack)
                                        : reinterpret_cast<void*>(&CMediaService::OnVideoCallBack);
        params->pUserData = this;
        // Applied on each permitted open, so a changed configuration takes effect at the next open
        // or restart and overrides what the record held in those fields.
        if (const CMediaServiceConfig* config = Config()) {
            ApplyVideoConfig(*params, *config, data);
            if (data) video->SetKeepAliveInterval(config->uiKeepAliveInterval);
        }
        if (data) params->stDevice.uiFlag = MEDIA_VIDEO_DEVICE_SCREEN;
        params->uiCallId = callId;
        params->bAux = data ? 1 : 0;
        // Call protocol 1 forces this switch off; with other protocols the record keeps its value.
        if (callProtocol == 1) params->stTrans.bEnableRtcpIFrame = 0;
        // An existing handle is reused, for instance when the second direction is opened while the
        // first is already running.
        if (handle == nullptr) {
            // Done only when neither stream has a handle yet, so opening the main video does not
            // rebind the tunnels while a data stream exists. StopVideoStream makes the same two
            // bindings for the data stream.
            if (!data && m_pDataHandle == nullptr) {
                video->GrellBindSubTunnel(1, 0);
                video->GrellBindSubTunnel(0, 11);
            }
            result = WithHandle(handle, [&](void** h) { return video->OpenVideoHandle(h); });
            if (result != 0) {
                MEDIA_LOG(MEDIA_LOG_ERR, "%s", texts.handleFailed);
                return result;
            }
            MEDIA_LOG(MEDIA_LOG_INFO, texts.handleOpened, handle);
        }
        // From here on videoSwitch matters: it limits the open to the selected directions, and the
        // marks below follow the same bits.
        result = WithHandle(handle, [&](void** h) { return video->Open(h, params, videoSwitch); });
        if (result != 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "Open %s failed", texts.lower);
        } else {
            (data ? m_uiDataMediaState : m_uiVideoMediaState) = MEDIA_STATE_OPENED;
            const uint32_t second = data ? 1 : 0;
            CMediaVideoTrans& trans = params->stTrans;
            // Runs after a successful open only. With SRTP off, the other branch clears the SRTP
            // parameters instead, so a reopened stream does not go on with those of an earlier
            // call.
            if (trans.bSrtp != 0) {
                MEDIA_LOG(MEDIA_LOG_INFO, " %s m_bSrtp is %u", texts.kind, trans.bSrtp);
                SetVideoSrtpParams(second);
                params->bSrtpCryptoEnabled = 1;
                MEDIA_LOG(MEDIA_LOG_INFO, " %s m_bSrtp is %u m_bVideoSrtpCryptoEnabled is %u", texts.kind, trans.bSrtp,
                          params->bSrtpCryptoEnabled);
            } else {
                ClearVideoSrtpParams(second);
            }
            if (trans.bSecs != 0) {
                MEDIA_LOG(MEDIA_LOG_INFO, " %s m_bSecs is %u", texts.kind, trans.bSecs);
                SetVideoSecsParams(second);
            }
            // Only the directions in the mask are marked open: with 0x04 the decoder mark stays as
            // it was. CloseVideoStream relies on these marks to know when the handle is no longer
            // needed. Resetting ulChanged ends the restart request that IsNeedRestartVideoStream
            // derives from it.
            if ((videoSwitch & kEncoderBit) != 0) {
                MEDIA_LOG(MEDIA_LOG_INFO, "%s Encoder open !", texts.kind);
                params->bEncoderOpen = 1;
                trans.stSrtp.stLocal.ulChanged = 0;
            }
            if ((videoSwitch & kDecoderBit) != 0) {
                MEDIA_LOG(MEDIA_LOG_INFO, "%s Decoder open !", texts.kind);
                params->bDecoderOpen = 1;
                trans.stSrtp.stRemote.ulChanged = 0;
            }
            MEDIA_LOG(MEDIA_LOG_INFO, "Open %s success", texts.lower);
        }
    }
    return result;
}

// Closes in two levels: first the selected directions, then the handle once neither direction is
// open. The record itself stays, which lets a restart open the stream again with the same
// parameters.
int32_t CMediaSession::CloseVideoStream(bool data, uint32_t videoSwitch) {
    const StreamTexts& texts = data ? kDataTexts : kVideoTexts;
    CVideo* video = data ? ServiceData() : ServiceVideo();
    CMediaVideoParams* params = data ? m_pDataParams : m_pVideoParams;
    if (video == nullptr || params == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, texts.nullParams, static_cast<void*>(video), static_cast<void*>(params));
        return -1;
    }
    void*& handle = data ? m_pDataHandle : m_pVideoHandle;
    uint32_t& previewState = data ? m_uiDataPreviewState : m_uiVideoPreviewState;
    {
        MediaLocker lock(m_runStateLock);
        (data ? m_uiDataRunState : m_uiVideoRunState) = 0;
    }
    // Sending and receiving are switched back while the handle still exists, before the Close
    // call. The flag keeps this from being repeated for a direction where it was not on.
    if ((videoSwitch & kEncoderBit) != 0 && params->bSrtpSendOn == 1) {
        MEDIA_LOG(MEDIA_LOG_INFO, "%s strp send disable !", texts.kind);
        video->SetRtpSend(handle);
        params->bSrtpSendOn = 0;
    }
    if ((videoSwitch & kDecoderBit) != 0 && params->bSrtpRecvOn == 1) {
        MEDIA_LOG(MEDIA_LOG_INFO, "%s strp recv disable !", texts.kind);
        video->SetRtpRecv(handle);
        params->bSrtpRecvOn = 0;
    }
    if (previewState == MEDIA_PREVIEW_DONE) {
        MEDIA_LOG(MEDIA_LOG_INFO, "[preview]now close preview,change from done to none");
        previewState = MEDIA_PREVIEW_NONE;
    }
    const int32_t result = WithHandle(handle, [&](void** h) { return video->Close(h, videoSwitch); });
    (data ? m_uiDataMediaState : m_uiVideoMediaState) = MEDIA_STATE_CLOSED;
    // After a failed close the open marks stay set, so the check below keeps the handle instead of
    // closing it under a direction that may still be in use.
    if (result != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Close %s failed", texts.lower);
    } else {
        if ((videoSwitch & kEncoderBit) != 0) {
            params->bEncoderOpen = 0;
            MEDIA_LOG(MEDIA_LOG_INFO, "%s Encoder close !", texts.kind);
        }
        if ((videoSwitch & kDecoderBit) != 0) {
            params->bDecoderOpen = 0;
            MEDIA_LOG(MEDIA_LOG_INFO, "%s Decoder close !", texts.kind);
        }
        MEDIA_LOG(MEDIA_LOG_INFO, "Close %s success", texts.lower);
    }
    // With both directions open, a close with 0x04 leaves the decoder mark set and returns here
    // with the handle alive; a later close with 0x08 clears the last mark and goes on to the
    // handle. If no direction was marked open, the handle is closed even when the Close call above
    // failed, and its result decides the return value.
    if (params->bEncoderOpen != 0 || params->bDecoderOpen != 0) return result;
    MEDIA_LOG(MEDIA_LOG_INFO, "Try to close %s handle:%p", texts.lower, handle);
    const int32_t ret = WithHandle(handle, [&](void** h) { return video->CloseVideoHandle(h); });
    if (ret != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Close %s handle failed", texts.lower);
        return ret;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "Close %s handle success !", texts.lower);
    // The main video's bindings go back only after its handle is gone; the data stream changes its
    // own in StopVideoStream.
    if (!data) {
        video->GrellBindSubTunnel(0, 0);
        video->GrellBindSubTunnel(1, 0);
    }
    return 0;
}

// Requires an earlier successful open, because a missing handle ends in -1. The media state
// becomes started only if the engine accepts the start; on failure it keeps its old value.
int32_t CMediaSession::StartVideoStream(bool data, uint32_t videoSwitch) {
    const StreamTexts& texts = data ? kDataTexts : kVideoTexts;
    CVideo* video = data ? ServiceData() : ServiceVideo();
    CMediaVideoParams* params = data ? m_pDataParams : m_pVideoParams;
    void* handle = data ? m_pDataHandle : m_pVideoHandle;
    if (video == nullptr || params == nullptr || handle == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, texts.nullStart, static_cast<void*>(video), static_cast<void*>(params), handle);
        return -1;
    }
    // The bindings are chosen before the engine starts and depend on the encoder bit. A mask of
    // 0x04 or 0x0C gives (0,4) and (1,7); 0x08 alone gives (0,4), (1,1) and (0,10).
    if (data) {
        video->GrellBindSubTunnel(0, 4);
        if ((videoSwitch & kEncoderBit) != 0) {
            video->GrellBindSubTunnel(1, 7);
        } else {
            video->GrellBindSubTunnel(1, 1);
            video->GrellBindSubTunnel(0, 10);
        }
    }
    const int32_t ret = video->Start(handle, videoSwitch);
    if (ret != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Start %s fail", texts.lower);
        return ret;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "Start %s success", texts.lower);
    (data ? m_uiDataMediaState : m_uiVideoMediaState) = MEDIA_STATE_STARTED;
    return 0;
}

// Needs the adapter and the handle but not the record. It does not touch the media state, which
// changes to closed only in CloseVideoStream.
int32_t CMediaSession::StopVideoStream(bool data, uint32_t videoSwitch) {
    const StreamTexts& texts = data ? kDataTexts : kVideoTexts;
    CVideo* video = data ? ServiceData() : ServiceVideo();
    void* handle = data ? m_pDataHandle : m_pVideoHandle;
    if (video == nullptr || handle == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, texts.nullStop, static_cast<void*>(video), handle);
        return -1;
    }
    // Takes the data stream off the bindings made at start before the engine is stopped, so they
    // are changed even if the stop then fails.
    if (data) {
        video->GrellBindSubTunnel(1, 0);
        video->GrellBindSubTunnel(0, 11);
    }
    const int32_t ret = video->Stop(handle, videoSwitch);
    if (ret != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Stop %s fail", texts.lower);
        return ret;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "Stop %s success", texts.lower);
    return 0;
}

int32_t CMediaSession::OpenVideo(uint32_t videoSwitch) {
    MEDIA_TRACE();
    return OpenVideoStream(false, videoSwitch);
}

// The lock covers the whole open, since the record is rewritten from the configuration here while
// the report thread may write its figures into it.
int32_t CMediaSession::OpenData(uint32_t videoSwitch) {
    MEDIA_TRACE();
    MediaLocker global(GetMediaServiceGlobal()->m_mutex);
    return OpenVideoStream(true, videoSwitch);
}

int32_t CMediaSession::CloseVideo(uint32_t videoSwitch) {
    MEDIA_TRACE();
    return CloseVideoStream(false, videoSwitch);
}

int32_t CMediaSession::CloseData(uint32_t videoSwitch) {
    MEDIA_TRACE();
    return CloseVideoStream(true, videoSwitch);
}

int32_t CMediaSession::StartVideo(uint32_t videoSwitch) {
    MEDIA_TRACE();
    return StartVideoStream(false, videoSwitch);
}

// Taken anew for the start and released on return; the main video's counterpart runs without it.
int32_t CMediaSession::StartData(uint32_t videoSwitch) {
    MEDIA_TRACE();
    MediaLocker global(GetMediaServiceGlobal()->m_mutex);
    return StartVideoStream(true, videoSwitch);
}

int32_t CMediaSession::StopVideo(uint32_t videoSwitch) {
    MEDIA_TRACE();
    return StopVideoStream(false, videoSwitch);
}

// The handle survives a stop, so the handle check in StartVideoStream still passes afterwards; it
// takes CloseData to release it.
int32_t CMediaSession::StopData(uint32_t videoSwitch) {
    MEDIA_TRACE();
    return StopVideoStream(true, videoSwitch);
}
