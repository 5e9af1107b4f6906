// The exported session and channel operations: sessions are made and deleted under the global lock; the channel
// calls are forwarders, serialised per session by the host.
#include "MediaAudio.h"
#include "MediaFrame.h"
#include "MediaVideo.h"
#include "kelto_call_mediaservice.h"

using namespace mediaframe;

extern "C" int32_t MEDIA_CreateSession(uint32_t uiCallId, uint32_t enCallProtocol, uint32_t bRtpRedirection,
                                       uint32_t* puiSessionId) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    MediaLocker hold(Lock());
    if (!Usable()) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "media has not init!");
        return MEDIA_NOT_INIT;
    }
    if (puiSessionId == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "puiSessionId is null!");
        return MEDIA_BAD_ARG;
    }
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "Create session, CallId:%u, CallPro:%d, bRtpRedirection:%u", uiCallId,
                    static_cast<int>(enCallProtocol), bRtpRedirection);
    CAudio* audio = Service().GetAudioPtr();
    if (audio == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio is NULL");
        return MEDIA_FAIL;
    }
    // Only protocols 0 and 1 take an RTP index; the session is made even when the reservation fails.
    if (enCallProtocol < 2) {
        const CMediaServiceConfig* config = Service().GetConfigPtr();
        const uint32_t interval = config != nullptr ? config->RtpRedirectInterval : 0;
        if (audio->CreateRTPIndex(uiCallId, enCallProtocol, bRtpRedirection, interval) != 0) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "CreateRTPIndex fail! CallId[%u]", uiCallId);
        }
    }
    uint32_t id = 0;
    if (Service().CreateSession(uiCallId, enCallProtocol, bRtpRedirection, &id) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "CreateSession fail");
        return MEDIA_FAIL;
    }
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SsD:%u", id);
    *puiSessionId = id;
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_DeleteSession(uint32_t ulSsd) {
    const Site site = MEDIA_SITE;
    return HeldLockCall(site, [&] {
        if (!Usable()) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "media has not init!");
            return static_cast<int32_t>(MEDIA_NOT_INIT);
        }
        if (Service().ReleaseRTPIndex(ulSsd) != 0) MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "ReleaseRTPIndex fail");
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "deleteSession ssd %u", ulSsd);
        Service().DeleteSession(ulSsd);
        return static_cast<int32_t>(MEDIA_OK);
    });
}

extern "C" int32_t MEDIA_StartAntiLossCaps(uint32_t ulSsd, uint32_t uiAntiLossMethod, uint32_t uiSteamType,
                                           uint32_t enMediaDir) {
    const Site site = MEDIA_SITE;
    return HeldLockCall(site, [&] {
        if (!Usable()) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "media has not init!");
            return static_cast<int32_t>(MEDIA_NOT_INIT);
        }
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "StartFecCaps ssD %u uiAntiLossMethod %u uiSteamType %u enMediaDir %d",
                        ulSsd, uiAntiLossMethod, uiSteamType, static_cast<int>(enMediaDir));
        Service().StartAntiLossCaps(ulSsd, uiAntiLossMethod, uiSteamType, enMediaDir);
        return static_cast<int32_t>(MEDIA_OK);
    });
}

extern "C" int32_t MEDIA_SetExtendRtpHeadId(uint32_t ulSsd, uint32_t uiStreamType, uint32_t bEnableExtRtpHead,
                                            uint32_t uiExtendRtpHeadId) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    int32_t refused = 0;
    CMediaSession* session = SessionOf(site, ulSsd, refused);
    if (session == nullptr) return refused;
    CVideo* video = nullptr;
    void* handle = nullptr;
    if (uiStreamType == 2) {
        video = Service().GetDataPtr();
        handle = session->GetDataHandle();
    } else if (uiStreamType == 1) {
        video = Service().GetVideoPtr();
        handle = session->GetVideoHandle();
    }
    if (video == nullptr || handle == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pVideo or handle is null!");
        return MEDIA_FAIL;
    }
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SetExtendRtpHeadId uiStreamType:%u bEnableExtRtpHead %u uiExtendRtpHeadId %u",
                    uiStreamType, bEnableExtRtpHead, uiExtendRtpHeadId);
    if (video->SetExtendRtpHeadId(handle, bEnableExtRtpHead, uiExtendRtpHeadId) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetExtendRtpHeadId fail");
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

// ---- Forwarders: the service's result unchanged ----

extern "C" int32_t MEDIA_GetLocalAddr(uint32_t ulSsd, uint32_t enMediaType, _MEDIA_NET_ADDR_S* pstAddr) {
    return Forward([&](CMediaService& s) { return s.GetLocalAddr(ulSsd, enMediaType, pstAddr); });
}

extern "C" int32_t MEDIA_SetRemoteAddr(uint32_t ulSsd, uint32_t enMediaType, _MEDIA_NET_ADDR_S* pstAddr) {
    return Forward([&](CMediaService& s) { return s.SetRemoteAddr(ulSsd, enMediaType, pstAddr); });
}

extern "C" int32_t MEDIA_SetCryptoInfo(uint32_t ulSsd, uint32_t enMediaType, uint32_t enMediaDir, uint8_t ucValue,
                                       _MEDIA_CRYPTO_PARAMS* pstCrypto) {
    return Forward([&](CMediaService& s) { return s.SetCryptoInfo(ulSsd, enMediaType, enMediaDir, ucValue, pstCrypto); });
}

extern "C" int32_t MEDIA_OpenChannel(uint32_t ulSsd, tagMEDIA_CHAN_PARAMS* pstChanParams) {
    return Forward([&](CMediaService& s) { return s.OpenChannel(ulSsd, pstChanParams); });
}

extern "C" int32_t MEDIA_UpdateSrtp(uint32_t ulSsd, uint32_t enMediaDir) {
    return Forward([&](CMediaService& s) { return s.UpdateSrtp(ulSsd, enMediaDir); });
}

extern "C" int32_t MEDIA_CloseChannel(uint32_t ulSsd, uint32_t enMediaType, uint32_t enMediaDir) {
    return Forward([&](CMediaService& s) { return s.CloseChannel(ulSsd, enMediaType, enMediaDir); });
}

extern "C" int32_t MEDIA_StartChannel(uint32_t ulSsd, uint32_t enMediaType, uint32_t enMediaDir) {
    return Forward([&](CMediaService& s) { return s.StartChannel(ulSsd, enMediaType, enMediaDir); });
}

extern "C" int32_t MEDIA_StopChannel(uint32_t ulSsd, uint32_t enMediaType, uint32_t enMediaDir) {
    return Forward([&](CMediaService& s) { return s.StopChannel(ulSsd, enMediaType, enMediaDir, 1); });
}

extern "C" int32_t MEDIA_StopChannelEx(uint32_t ulSsd, uint32_t enMediaType, uint32_t enMediaDir, uint32_t ulValue) {
    return Forward([&](CMediaService& s) { return s.StopChannel(ulSsd, enMediaType, enMediaDir, ulValue); });
}

extern "C" uint32_t MEDIA_IsChanSrtpInfoChanged(uint32_t ulSsd, uint32_t enMediaType, uint32_t enMediaDir) {
    return Forward([&](CMediaService& s) { return s.IsMediaChanSrtpInfoChanged(ulSsd, enMediaType, enMediaDir); });
}

extern "C" uint32_t MEDIA_IsNeedRestartChannel(uint32_t ulSsd, tagMEDIA_CHAN_PARAMS* pstChanParams) {
    return Forward([&](CMediaService& s) { return s.IsNeedRestartChannel(ulSsd, pstChanParams); });
}

extern "C" int32_t MEDIA_UpdateChannel(uint32_t ulSsd, tagMEDIA_CHAN_PARAMS* pstChanParams) {
    return Forward([&](CMediaService& s) { return s.UpdateChannel(ulSsd, pstChanParams); });
}

extern "C" int32_t MEDIA_GetChannelInfo(uint32_t ulSsd, tagMEDIA_CHAN_INFO* pstChanInfo) {
    return Forward([&](CMediaService& s) { return s.GetChannelInfo(ulSsd, pstChanInfo); });
}

extern "C" int32_t MEDIA_GetRealTimeInfo(uint32_t ulSsd, tagMEDIA_REALTIME_INFO* pstRealTimeInfo) {
    return Forward([&](CMediaService& s) { return s.GetRealTimeInfo(ulSsd, pstRealTimeInfo); });
}

extern "C" int32_t MEDIA_SaveChanParam(uint32_t ulSsd, tagMEDIA_CHAN_PARAMS* pstChanParams) {
    return Forward([&](CMediaService& s) { return s.SaveChanParam(ulSsd, pstChanParams); });
}
