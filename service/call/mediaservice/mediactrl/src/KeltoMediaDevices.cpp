// The exported device operations: volumes and levels, volume scale, played files, DTMF redial, tunnels, the
// audio route and device status, and the module controls of the video and second-video streams.
#include <string.h>

#include "MediaAudio.h"
#include "MediaFrame.h"
#include "MediaVideo.h"
#include "kelto_call_mediaservice.h"

using namespace mediaframe;

namespace {

// A volume read: the value is copied back and logged also after a failure (the request's initial value then).
int32_t ReadVolume(const Site& site, tagMEDIA_VOLUME_INFO* pstVolume, uint32_t kind, const char* failText,
                   const char* line, int32_t (CMediaService::*read)(CMediaParserVolume*)) {
    return StandardCall<CMediaParserVolume>(
        CallRows{site, {{pstVolume, "pstVolume is null!"}}, failText, false, true},
        [&](CMediaParserVolume& req) {
            req.uiDeviceIndex = pstVolume->ucIndex;
            req.uiKind = kind;
            return true;
        },
        [&](CMediaService& s, CMediaParserVolume& req) { return (s.*read)(&req); },
        [&](CMediaParserVolume& req) {
            pstVolume->usVolume = static_cast<uint16_t>(req.uiValue);
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, line, pstVolume->ucIndex, pstVolume->usVolume);
        });
}

int32_t WriteVolume(const Site& site, tagMEDIA_VOLUME_INFO* pstVolume, const char* failText, const char* line,
                    int32_t (CMediaService::*write)(CMediaParserVolume*)) {
    return StandardCall<CMediaParserVolume>(
        CallRows{site, {{pstVolume, "pstVolume is null!"}}, failText},
        [&](CMediaParserVolume& req) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, line, pstVolume->ucIndex, pstVolume->usVolume);
            req.uiDeviceIndex = pstVolume->ucIndex;
            req.uiKind = 1;
            req.uiValue = pstVolume->usVolume;
            return true;
        },
        [&](CMediaService& s, CMediaParserVolume& req) { return (s.*write)(&req); }, [](CMediaParserVolume&) {});
}

// A level read on the audio adapter: the low 8 bits of the level are stored on success.
int32_t ReadLevel(const Site& site, tagMEDIA_VOLUME_INFO* pstLevel, const char* failText, const char* line,
                  int32_t (CAudio::*read)(uint32_t, uint32_t*)) {
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    if (!ArgTest(site, {{pstLevel, "pstLevel is null!"}})) return MEDIA_BAD_ARG;
    CAudio* audio = Service().GetAudioPtr();
    if (audio == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio is null");
        return MEDIA_BAD_ARG;
    }
    uint32_t level = 0;
    if ((audio->*read)(pstLevel->ucIndex, &level) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s", failText);
        return MEDIA_FAIL;
    }
    pstLevel->usVolume = static_cast<uint16_t>(level & 0xFF);
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, line, pstLevel->ucIndex, pstLevel->usVolume);
    return MEDIA_OK;
}

// The kavun tunnel switches (grell false) or the firewall modes of the Grell tunnel.
int32_t TunnelRow(const Site& site, tagMEDIA_TUNNEL_FLAG* flags, bool grell) {
    return StandardCall<CSetGrellTunnel>(
        CallRows{site,
                 {{flags, grell ? "pstGrellFlag is null!" : "pstKavunFlag is null!"}},
                 grell ? "SetGRELLTunnel fail" : "SetKAVUNTunnel fail"},
        [&](CSetGrellTunnel& req) {
            req.uiAudio = flags->ulAudio;
            req.uiVideo = flags->ulVideo;
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "%s audio: %u, video: %u",
                            grell ? "SetGRELLTunnel" : "SetKAVUNTunnel", req.uiAudio, req.uiVideo);
            return true;
        },
        [grell](CMediaService& s, CSetGrellTunnel& req) {
            return grell ? s.SetGrellTunnel(&req) : s.SetKAVUNTunnel(&req);
        },
        [](CSetGrellTunnel&) {});
}

// A module control of the main video (data false) or the second video.
int32_t ControlRow(const Site& site, tagMEDIA_STREAM_CONTROL* control, bool data) {
    return StandardCall<CVideoControl>(
        CallRows{site,
                 {{control, data ? "pstSecondVideoControl is null!" : "pstVideoControl is null!"}},
                 data ? "DataControl fail" : "VideoControl fail"},
        [&](CVideoControl& req) {
            req.uiSessionId = control->ulSsd;
            req.uiOption = control->ucOption;
            req.uiModule = control->ucModule;
            req.uiSync = control->ulSync;
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "%s ssd: %u, option: %u, module: %u, Sync: %u",
                            data ? "DataControl" : "VideoControl", req.uiSessionId, req.uiOption, req.uiModule,
                            req.uiSync);
            return true;
        },
        [data](CMediaService& s, CVideoControl& req) { return data ? s.DataControl(&req) : s.VideoControl(&req); },
        [](CVideoControl&) {});
}

} // namespace

extern "C" int32_t MEDIA_GetSpeakVolume(tagMEDIA_VOLUME_INFO* pstVolume) {
    return ReadVolume(MEDIA_SITE, pstVolume, 1, "GetSpeakerVolume fail", "GetSpeakVolume index: %d, volume: %d",
                      &CMediaService::GetSpeakerVolume);
}

extern "C" int32_t MEDIA_SetSpeakerVolume(tagMEDIA_VOLUME_INFO* pstVolume) {
    return WriteVolume(MEDIA_SITE, pstVolume, "SetSpeakerVolume fail", "SetSpeakerVolume index: %d, volume: %d",
                       &CMediaService::SetSpeakerVolume);
}

extern "C" int32_t MEDIA_GetMicVolume(tagMEDIA_VOLUME_INFO* pstVolume) {
    return ReadVolume(MEDIA_SITE, pstVolume, 1, "GetMicroPhoneVolume fail", "GetMicroPhoneVolume index: %d, volume: %d",
                      &CMediaService::GetMicroPhoneVolume);
}

extern "C" int32_t MEDIA_SetMicVolume(tagMEDIA_VOLUME_INFO* pstVolume) {
    return WriteVolume(MEDIA_SITE, pstVolume, "SetMicroPhoneVolume fail", "SetMicroPhoneVolume index: %d, volume: %d",
                       &CMediaService::SetMicroPhoneVolume);
}

extern "C" int32_t MEDIA_GetMicInputLevel(tagMEDIA_VOLUME_INFO* pstLevel) {
    return ReadLevel(MEDIA_SITE, pstLevel, "GetMicroInputLevel fail", "GetMicroInputLevel index: %d, level: %d",
                     &CAudio::GetMicroInputLevel);
}

extern "C" int32_t MEDIA_GetSpeakOutputLevel(tagMEDIA_VOLUME_INFO* pstLevel) {
    return ReadLevel(MEDIA_SITE, pstLevel, "GetSpeakOutputLevel fail", "GetSpeakOutputLevel index: %d, level: %d",
                     &CAudio::GetSpeakOutputLevel);
}

extern "C" int32_t MEDIA_SetAudioVolumeScale(uint32_t uiDeviceType, float fScale) {
    return QuietAudioCall(MEDIA_SITE, [&](CAudio& a) { return a.SetDeviceVolumeScale(uiDeviceType, fScale); });
}

extern "C" int32_t MEDIA_GetAudioVolumeScale(uint32_t uiDeviceType, float* pfScale) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, true)) return MEDIA_NOT_INIT;
    if (pfScale == nullptr) return MEDIA_BAD_ARG;
    CAudio* audio = Service().GetAudioPtr();
    if (audio == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio is null");
        return MEDIA_BAD_ARG;
    }
    return audio->GetDeviceVolumeScale(uiDeviceType, pfScale);
}

extern "C" int32_t MEDIA_SetAudioIsToUseRedPt(uint32_t uiSwitch) {
    return QuietAudioCall(MEDIA_SITE, [&](CAudio& a) { return a.SetTouseRedPtSwitch(uiSwitch); });
}

extern "C" int32_t MEDIA_EnableUpDownSpeed(uint32_t uiSwitch) {
    return QuietAudioCall(MEDIA_SITE, [&](CAudio& a) { return a.EnableUpDownSpeed(uiSwitch); });
}

extern "C" int32_t MEDIA_PlayFile(tagMEDIA_PLAY_FILE* pstPlayFile) {
    const Site site = MEDIA_SITE;
    return StandardCall<CStartPlayFile>(
        CallRows{site, {{pstPlayFile, "pstPlayFile is null!"}}, "StartPlayFile fail"},
        [&](CStartPlayFile& req) {
            const tagMEDIA_PLAY_FILE& f = *pstPlayFile;
            CMediaPlayFileParams& p = req.params;
            const size_t codecLen = strnlen(f.codecName, sizeof(f.codecName));
            if (f.playmode == 1) {
                if (codecLen > 31) return false;
                p.uiPlayMode = 1;
            }
            p.tcFileValue = static_cast<uint32_t>(f.tcFileValue);
            p.fileName.assign(f.fileName, strnlen(f.fileName, sizeof(f.fileName)));
            p.loops = f.loops;
            p.iFileFormat = static_cast<uint32_t>(f.iFileFormat);
            p.fVolumeScale = f.fVolumeScale;
            p.iForceLocalPlay = static_cast<uint32_t>(f.iForceLocalPlay);
            p.codecName.assign(f.codecName, codecLen);
            p.clockRate = f.clockRate;
            p.iMediaType = static_cast<uint32_t>(f.iMediaType);
            return true;
        },
        [](CMediaService& s, CStartPlayFile& req) { return s.StartPlayFile(&req); },
        [&](CStartPlayFile& req) {
            tagMEDIA_PLAY_FILE& f = *pstPlayFile;
            f.handle = req.params.uiPlayHandle;
            GetMediaPlayFileList().Add(static_cast<int32_t>(f.handle), f.bOpenMedia == 1);
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO,
                            "StartPlayFile playmode %x, handle: %x, tcFileValue %d, fileName: %s, loops: %u, "
                            "iFileFormat: %d, fVolumeScale: %f, codecName %s, clockRate %d, iForceLocalPlay:%d, "
                            "iMediaType:%d, bOpenMedia:%u",
                            f.playmode, f.handle, f.tcFileValue, req.params.fileName.c_str(), f.loops,
                            f.iFileFormat, static_cast<double>(f.fVolumeScale), req.params.codecName.c_str(),
                            static_cast<int>(f.clockRate), f.iForceLocalPlay, f.iMediaType, f.bOpenMedia);
        });
}

extern "C" int32_t MEDIA_EndPlayFile(uint32_t uiHandle, uint32_t uiPlayMode) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    const int32_t handle = static_cast<int32_t>(uiHandle);
    // Handle 5 is stopped even when it was never listed.
    const bool listed = GetMediaPlayFileList().Contains(handle);
    if (!listed && uiHandle != 5) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "StopPlayFile handle error: %d", handle);
        return MEDIA_BAD_ARG;
    }
    CStopPlayFile req;
    if (uiPlayMode == 1) req.params.uiPlayMode = 1;
    req.params.uiPlayHandle = uiHandle;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "StopPlayFile playmode %x, handle: %x", uiPlayMode, uiHandle);
    int32_t result = MEDIA_OK;
    if (Service().StopPlayFile(&req) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "StopPlayFile fail");
        result = MEDIA_FAIL;
    }
    // Gone from the list whatever the engine said, so a handle is never stopped twice through it.
    if (listed) GetMediaPlayFileList().Remove(handle);
    return result;
}

extern "C" int32_t MEDIA_Redial(tagMEDIA_REDIAL* pstReDial) {
    const Site site = MEDIA_SITE;
    return StandardCall<CReDial>(
        CallRows{site, {{pstReDial, "pstReDial is null!"}}, "ReDial fail"},
        [&](CReDial& req) {
            req.uiSessionId = pstReDial->ulSsd;
            req.uiDtmfKey = pstReDial->ulKey;
            req.uiDtmfMode = pstReDial->ulMode;
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "Redial ssd: %u, mode: %d", req.uiSessionId,
                            static_cast<int>(req.uiDtmfMode));
            return true;
        },
        [](CMediaService& s, CReDial& req) { return s.ReDial(&req); }, [](CReDial&) {});
}

extern "C" int32_t MEDIA_SetKavun(tagMEDIA_TUNNEL_FLAG* pstKavunFlag) {
    return TunnelRow(MEDIA_SITE, pstKavunFlag, false);
}

extern "C" int32_t MEDIA_SetFireWallMode(tagMEDIA_TUNNEL_FLAG* pstGrellFlag) {
    return TunnelRow(MEDIA_SITE, pstGrellFlag, true);
}

extern "C" int32_t MEDIA_SetAudioRoute(uint8_t ucRoute) {
    const Site site = MEDIA_SITE;
    return StandardCall<CSetAudioRoute>(
        CallRows{site, {}, "CSetAudioRoute fail"},
        [&](CSetAudioRoute& req) {
            req.uiRoute = ucRoute;
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "Set AudioRoute: %d", ucRoute);
            return true;
        },
        [](CMediaService& s, CSetAudioRoute& req) { return s.SetAudioRoute(&req); }, [](CSetAudioRoute&) {});
}

extern "C" int32_t MEDIA_GetAudioRoute(uint8_t* puiAudioRoute) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    if (!ArgTest(site, {{puiAudioRoute, "puiAudioRoute is null!"}})) return MEDIA_BAD_ARG;
    CAudio* audio = Service().GetAudioPtr();
    int32_t route = 0;
    if (audio == nullptr || audio->GetRoute(&route) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "GetAudioRoute fail");
        return MEDIA_FAIL;
    }
    *puiAudioRoute = static_cast<uint8_t>(route);
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "Get AudioRoute: %d", *puiAudioRoute);
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_GetDeviceStatus(uint8_t* puiStatus) {
    const Site site = MEDIA_SITE;
    return StandardCall<CGetDeviceStatus>(
        CallRows{site, {{puiStatus, "puiStatus is null!"}}, "GetDeviceStatus fail"}, [](CGetDeviceStatus&) { return true; },
        [](CMediaService& s, CGetDeviceStatus& req) { return s.GetDeviceStatus(&req); },
        [&](CGetDeviceStatus& req) {
            *puiStatus = static_cast<uint8_t>(req.uiStatus);
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "GetDeviceStatus status: %d", *puiStatus);
        });
}

extern "C" int32_t MEDIA_VideoControl(tagMEDIA_STREAM_CONTROL* pstVideoControl) {
    return ControlRow(MEDIA_SITE, pstVideoControl, false);
}

extern "C" int32_t MEDIA_SecondVideoControl(tagMEDIA_STREAM_CONTROL* pstSecondVideoControl) {
    return ControlRow(MEDIA_SITE, pstSecondVideoControl, true);
}

extern "C" int32_t MEDIA_SecondVideoOperate(tagMEDIA_STREAM_OPERATE* pstSecondVideoOperate) {
    const Site site = MEDIA_SITE;
    return StandardCall<CGetDataOperation>(
        CallRows{site, {{pstSecondVideoOperate, "pstSecondVideoOperate is null!"}}, "DataOperate fail"},
        [&](CGetDataOperation& req) {
            req.uiSessionId = pstSecondVideoOperate->ulSsd;
            req.uiDirection = pstSecondVideoOperate->ucDirection;
            req.uiSwitch = pstSecondVideoOperate->ucSwitch;
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "DataOperate ssD: %u, direction: %d, switch: %d", req.uiSessionId,
                            static_cast<int>(req.uiDirection), static_cast<int>(req.uiSwitch));
            return true;
        },
        [](CMediaService& s, CGetDataOperation& req) { return s.DataOperate(&req); }, [](CGetDataOperation&) {});
}

extern "C" int32_t MEDIA_SetIpcHandle(uint32_t uiHandle) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SetIpcHandle handle: %d", static_cast<int>(uiHandle));
    CVideo* video = Service().GetVideoPtr();
    if (video == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pVideo is NULL");
        return MEDIA_FAIL;
    }
    if (video->SetIpcHandle(uiHandle) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetIpcHandle fail");
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}
