// The exported set-up, log and callback operations of the media service.
#include <string.h>

#include <string>

#include "MediaFrame.h"
#include "kelto_call_mediaservice.h"

using namespace mediaframe;

namespace mediaframe {

bool InitTest(const Site& site, bool quiet) {
    MediaLocker hold(Lock());
    if (Usable()) return true;
    if (!quiet) MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "media has not init!");
    return false;
}

bool ArgTest(const Site& site, std::initializer_list<PointerArg> args) {
    for (const PointerArg& arg : args) {
        if (arg.value == nullptr) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s", arg.nullText);
            return false;
        }
    }
    return true;
}

CAudio* AudioOf(const Site& site) {
    CAudio* audio = Service().GetAudioPtr();
    if (audio == nullptr) MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio is NULL");
    return audio;
}

CVideo* VideoOf(const Site& site) {
    CVideo* video = Service().GetVideoPtr();
    if (video == nullptr) MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pVideo is NULL");
    return video;
}

int32_t RecordRefused(const Site& site, bool testInit, const void* record, const char* nullText) {
    if (testInit && !InitTest(site, false)) return MEDIA_NOT_INIT;
    if (!ArgTest(site, {{record, nullText}})) return MEDIA_BAD_ARG;
    return -1;
}

CMediaSession* SessionOf(const Site& site, uint32_t id, int32_t& refused) {
    refused = MEDIA_NOT_INIT;
    if (!InitTest(site, false)) return nullptr;
    CMediaSession* session = Service().GetSessionById(id);
    if (session == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pSession is NULL");
        refused = MEDIA_FAIL;
    }
    return session;
}

} // namespace mediaframe

namespace {

constexpr size_t kPathSize = 256;
constexpr const char* kServiceLogName = "kelto_mediaservice.log";

// The caller's folder with a trailing slash; empty for an empty path.
std::string Folder(const char (&path)[kPathSize]) {
    std::string folder(path, strnlen(path, kPathSize));
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

extern "C" int32_t MEDIA_Init(_MediaInit* pstMediaInit) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    {
        MediaLocker hold(Lock());
        if (g_bInitial) return MEDIA_OK;
    }
    if (pstMediaInit == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pstMediaInit is null!");
        return MEDIA_BAD_ARG;
    }
    MediaLocker hold(Lock());
    if (g_bInitial) return MEDIA_OK;
    // Only a real start-up forgets the played files; a repeated call must not lose the running ones.
    GetMediaPlayFileList().Clear();
    if (Service().MediaServiceInit(pstMediaInit) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "MediaServiceInit fail");
        // Undo what the start-up began, so that the flag stays honest and a retry starts again.
        Service().StopStartUp();
        return MEDIA_FAIL;
    }
    g_bInitial = true;
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_Uninit(void) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    {
        MediaLocker hold(Lock());
        if (!Usable()) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "media has not init!");
            return MEDIA_OK;
        }
        g_bUninitialising = true;
    }
    // The media thread's handlers may take the lock, so the thread is joined without it; entry points refuse
    // meanwhile.
    GetMediaServiceGlobal()->m_pMediaMsg->Finish();
    MediaLocker hold(Lock());
    Service().MediaServiceUnInit();
    g_bInitial = false;
    g_bUninitialising = false;
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_Config(_MediaConfig* pstMediaConfig) {
    const Site site = MEDIA_SITE;
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    if (!ArgTest(site, {{pstMediaConfig, "pstMediaConfig is null!"}})) return MEDIA_BAD_ARG;
    auto* config = new (std::nothrow) CMediaServiceConfig();
    if (config == nullptr) return MEDIA_FAIL;
    if (const CMediaServiceConfig* current = Service().GetConfigPtr(); current != nullptr) *config = *current;
    config->SetConfig(pstMediaConfig);
    uint32_t audioMode = 1;
    Service().ReadAudioMode(audioMode);
    if (audioMode == 4) {
        config->audioPorts.usStartPort = 10500;
        config->audioPorts.usEndPort = 10700;
    }
    int32_t result = MEDIA_OK;
    {
        MediaLocker hold(Lock());
        if (Service().MediaServiceConfig(config) != 0) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "MediaServiceConfig fail");
            result = MEDIA_FAIL;
        }
    }
    delete config;
    return result;
}

extern "C" int32_t MEDIA_SetLog(_MediaSetLog* pstSetLog) {
    const Site site = MEDIA_SITE;
    return HeldLockCall(site, [&]() -> int32_t {
        if (pstSetLog == nullptr) return MEDIA_BAD_ARG;
        if (pstSetLog->ulSwitch != 0) {
            if (pstSetLog->cMode == 0 && strnlen(pstSetLog->acPath, kPathSize) >= kPathSize) return MEDIA_BAD_ARG;
            if (pstSetLog->cMode == MEDIA_LOG_MODE_CALLBACK && pstSetLog->pfnLog == nullptr) return MEDIA_BAD_ARG;
        }
        CMediaLogSwitch logSwitch;
        logSwitch.uiSwitch = pstSetLog->ulSwitch;
        logSwitch.iLogMode = pstSetLog->cMode;
        logSwitch.pfnLog = reinterpret_cast<LogPrintFunc>(pstSetLog->pfnLog);
        std::string folder = Folder(pstSetLog->acPath);
        if (!folder.empty()) {
            logSwitch.strLogFolder = folder;
            logSwitch.strLogFile = folder + kServiceLogName;
        }
        if (pstSetLog->ulSizeMB != 0) logSwitch.uiMaxSizeKB = pstSetLog->ulSizeMB << 10;
        if (pstSetLog->ulFileCount != 0) logSwitch.uiFileCount = pstSetLog->ulFileCount;
        if (pstSetLog->cLevel >= 0 && pstSetLog->cLevel <= 3) logSwitch.iLevel = pstSetLog->cLevel;
        int32_t result = MEDIA_OK;
        if (Service().OnLogSwitch(&logSwitch) != 0) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "OnLogSwitch fail");
            result = MEDIA_FAIL;
        }
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "switch:%u, mode:%d, func:%p, size:%u, file num:%u, level:%d, path:%s",
                        logSwitch.uiSwitch, logSwitch.iLogMode, reinterpret_cast<void*>(logSwitch.pfnLog),
                        logSwitch.uiMaxSizeKB, logSwitch.uiFileCount, logSwitch.iLevel,
                        logSwitch.strLogFolder.c_str());
        return result;
    });
}

extern "C" int32_t MEDIA_SetSupportLog(_MediaSupportLog* pstSetLog) {
    const Site site = MEDIA_SITE;
    return HeldLockCall(site, [&]() -> int32_t {
        if (!ArgTest(site, {{pstSetLog, "pstSetLog is null!"}})) return MEDIA_BAD_ARG;
        CMediaLogSwitch logSwitch;
        logSwitch.strLogFolder = Folder(pstSetLog->acPath);
        logSwitch.iAudioLogLevel = pstSetLog->iAudioLogLevel;
        if (pstSetLog->iAudioLogLevel > 0 && pstSetLog->iAudioLogSizeMB > 0) {
            logSwitch.iAudioMaxSize = pstSetLog->iAudioLogSizeMB;
        }
        logSwitch.iAudioTrace = pstSetLog->cAudioTrace < 0 ? 0 : pstSetLog->cAudioTrace;
        logSwitch.iVideoLogLevel = pstSetLog->iVideoLogLevel;
        if (pstSetLog->iVideoLogLevel > 0 && pstSetLog->iVideoLogSizeMB > 0) {
            logSwitch.iVideoMaxSize = pstSetLog->iVideoLogSizeMB;
        }
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "audio(level:%d, size:%d, trace:%d), video(level:%d, size:%d), path:%s",
                        logSwitch.iAudioLogLevel, logSwitch.iAudioMaxSize, logSwitch.iAudioTrace,
                        logSwitch.iVideoLogLevel, logSwitch.iVideoMaxSize, logSwitch.strLogFolder.c_str());
        if (Service().OnSupportLogSwitch(&logSwitch) != 0) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "OnSupportLogSwitch fail");
            return MEDIA_FAIL;
        }
        return MEDIA_OK;
    });
}

extern "C" void MEDIA_SetCoderHandlerActionCallback(MEDIA_CODER_ACTION_CALLBACK pfnCallback) {
    Service().SetCoderHandleActionCallback(pfnCallback);
}

extern "C" void MEDIA_SetDecSuccCallback(MEDIA_DEC_SUCC_CALLBACK pfnCallback) {
    Service().SetDecoderSuccCallback(pfnCallback);
}

extern "C" void MEDIA_SetSarvoIFrameCallBack(MEDIA_SARVO_IFRAME_CALLBACK pfnCallback) {
    Service().SetSarvoIFrameCallBack(pfnCallback);
}

extern "C" void MEDIA_SetSarvoSecCapsCallBack(MEDIA_SARVO_SECCAPS_CALLBACK pfnCallback) {
    Service().SetSarvoSecCapsCallBack(pfnCallback);
}

extern "C" void MEDIA_SetSarvoMTUCallBack(MEDIA_SARVO_MTU_CALLBACK pfnCallback) {
    Service().SetSarvoMtuCallBack(pfnCallback);
}

extern "C" void MEDIA_SetExRenderFrameCallBack(MEDIA_RENDER_FRAME_CALLBACK pfnLocal,
                                               MEDIA_RENDER_FRAME_CALLBACK pfnRemote,
                                               MEDIA_RENDER_FRAME_CALLBACK pfnData) {
    Service().SetExRenderFrameCallBack(pfnLocal, pfnRemote, pfnData);
}

extern "C" void MEDIA_SetTakePictureCallBack(MEDIA_TAKE_PICTURE_CALLBACK pfnCallback) {
    Service().SetTakePictureCallBack(pfnCallback);
}

extern "C" void* GetMediaService(void) { return GetMediaServiceGlobal()->m_pMediaService; }
