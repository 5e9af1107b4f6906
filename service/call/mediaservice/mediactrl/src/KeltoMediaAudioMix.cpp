// The exported audio mixing, mute, route and conference file play operations.
#include <string.h>

#include "MediaAudio.h"
#include "MediaFrame.h"
#include "kelto_call_mediaservice.h"

using namespace mediaframe;

namespace {

// The audio adapter ("pAudio is NULL", 1), then the call: its non-zero result writes failText and gives 1.
template <class Call>
int32_t AdapterCall(const Site& site, const char* failText, Call&& call) {
    CAudio* audio = Service().GetAudioPtr();
    if (audio == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio is NULL");
        return MEDIA_FAIL;
    }
    if (call(*audio) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s", failText);
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

// The standard frame on the audio adapter: entry trace and flag test (2) first.
template <class Call>
int32_t AudioRow(const Site& site, const char* failText, Call&& call) {
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    return AdapterCall(site, failText, call);
}

// A route read: the caller's word is written only after a successful read.
int32_t ReadRoute(const Site& site, uint32_t* route, const char* nullText, const char* failText, const char* line,
                  int32_t (CAudio::*read)(uint32_t*)) {
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    if (!ArgTest(site, {{route, nullText}})) return MEDIA_BAD_ARG;
    uint32_t value = 0;
    const int32_t result = AdapterCall(site, failText, [&](CAudio& a) { return (a.*read)(&value); });
    if (result == MEDIA_OK) {
        *route = value;
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, line, value);
    }
    return result;
}

// Up-mix or down-mix of the session's audio channel: the session first, then the adapter.
int32_t SessionMix(const Site& site, uint32_t id, uint32_t mix, const char* line, const char* failText,
                   int32_t (CAudio::*set)(void*, uint32_t)) {
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, line, static_cast<int>(id), static_cast<int>(mix));
    CMediaSession* session = Service().GetSessionById(id);
    if (session == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pSession is NULL");
        return MEDIA_FAIL;
    }
    return AdapterCall(site, failText, [&](CAudio& a) { return (a.*set)(session->GetAudioHandle(), mix); });
}

} // namespace

extern "C" int32_t MEDIA_SetMixAudio(uint32_t ulSsd, uint32_t uiMix) {
    const Site site = MEDIA_SITE;
    return HeldLockCall(site, [&] {
        if (!Usable()) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "media has not init!");
            return static_cast<int32_t>(MEDIA_NOT_INIT);
        }
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SetMixAudio ssD: %u,  mix %u", ulSsd, uiMix);
        if (Service().SetMixingAudio(ulSsd, uiMix) != 0) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetMixingAudio fail");
            return static_cast<int32_t>(MEDIA_FAIL);
        }
        return static_cast<int32_t>(MEDIA_OK);
    });
}

extern "C" int32_t MEDIA_GetMixAudio(uint32_t ulSsd, uint32_t* pbMix) {
    const Site site = MEDIA_SITE;
    return HeldLockCall(site, [&] {
        if (!Usable()) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "media has not init!");
            return static_cast<int32_t>(MEDIA_NOT_INIT);
        }
        if (pbMix == nullptr) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pbMix is null!");
            return static_cast<int32_t>(MEDIA_BAD_ARG);
        }
        *pbMix = Service().GetMixingAudio(ulSsd);
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "GetMixAudio ssD: %u,  mix %u", ulSsd, *pbMix);
        return static_cast<int32_t>(MEDIA_OK);
    });
}

extern "C" int32_t MEDIA_SetConfMute(uint32_t ulSsd, uint32_t uiMute) {
    const Site site = MEDIA_SITE;
    return HeldLockCall(site, [&] {
        if (!Usable()) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "media has not init!");
            return static_cast<int32_t>(MEDIA_NOT_INIT);
        }
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SetConfMute ssD: %d,  mute %d", static_cast<int>(ulSsd),
                        static_cast<int>(uiMute));
        if (Service().SetConfMute(ulSsd, uiMute) != 0) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetConfMute fail");
            return static_cast<int32_t>(MEDIA_FAIL);
        }
        return static_cast<int32_t>(MEDIA_OK);
    });
}

extern "C" int32_t MEDIA_SetInputRoute(uint32_t uiRoute) {
    const Site site = MEDIA_SITE;
    return AudioRow(site, "SetInputRoute fail", [&](CAudio& a) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SetInputRoute route:%x", uiRoute);
        return a.SetInputRoute(uiRoute);
    });
}

extern "C" int32_t MEDIA_GetInputRoute(uint32_t* puiInputRoute) {
    return ReadRoute(MEDIA_SITE, puiInputRoute, "puiInputRoute is NULL", "GetInputRoute fail",
                     "GetInputRoute route:%x", &CAudio::GetInputRoute);
}

extern "C" int32_t MEDIA_SetOutputRoute(uint32_t uiRoute) {
    const Site site = MEDIA_SITE;
    return AudioRow(site, "SetOutputRoute fail", [&](CAudio& a) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SetOutputRoute route:%x", uiRoute);
        return a.SetOutputRoute(uiRoute);
    });
}

extern "C" int32_t MEDIA_GetOutputRoute(uint32_t* puiOutputRoute) {
    return ReadRoute(MEDIA_SITE, puiOutputRoute, "puiOutputRoute is NULL", "GetOutputRoute fail",
                     "GetOutputRoute route:%x", &CAudio::GetOutputRoute);
}

extern "C" int32_t MEDIA_SetOutSoundChannel(uint32_t uiChannel) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SetOutSoundChannel channel: %d", static_cast<int>(uiChannel));
    return AdapterCall(site, "SetOutSoundChannel fail", [&](CAudio& a) { return a.SetOutSoundChannel(uiChannel); });
}

extern "C" int32_t MEDIA_SetAudioPlayDelay(int32_t iDelay) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SetAudioPlayDelay delay: %d", iDelay);
    return AdapterCall(site, "SetAudioPlayDelay fail", [&](CAudio& a) { return a.SetAudioPlayDelay(iDelay); });
}

extern "C" int32_t MEDIA_PlayFileConf(tagMEDIA_PLAY_FILE* pstPlayFile) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    if (!ArgTest(site, {{pstPlayFile, "pstPlayFile is NULL"}})) return MEDIA_BAD_ARG;
    return AdapterCall(site, "PlayFileConf fail", [&](CAudio& a) {
        CMediaPlayFileParams params;
        params.fileName.assign(pstPlayFile->fileName, strnlen(pstPlayFile->fileName, sizeof(pstPlayFile->fileName)));
        params.loops = pstPlayFile->loops + 1;
        params.iFileFormat = static_cast<uint32_t>(pstPlayFile->iFileFormat);
        params.fVolumeScale = pstPlayFile->fVolumeScale;
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "PlayFileConf fileName: %s, iLoops: %d, format: %d, volume: %f",
                        params.fileName.c_str(), static_cast<int>(params.loops), static_cast<int>(params.iFileFormat),
                        static_cast<double>(params.fVolumeScale));
        return a.PlayFileConf(params);
    });
}

extern "C" int32_t MEDIA_PausePlayFileConf(uint32_t uiPause) {
    const Site site = MEDIA_SITE;
    return AudioRow(site, "PauseFileConf fail", [&](CAudio& a) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "PauseFileConf %d", static_cast<int>(uiPause));
        return a.PauseFileConf(uiPause);
    });
}

extern "C" int32_t MEDIA_StopPlayFileConf(void) {
    return AudioRow(MEDIA_SITE, "StopPlayFileConf fail", [](CAudio& a) { return a.StopPlayFileConf(); });
}

extern "C" int32_t MEDIA_SetSessionUpMix(uint32_t ulSsd, uint32_t uiMix) {
    return SessionMix(MEDIA_SITE, ulSsd, uiMix, "SetSessionUpMix ssD: %d, mix: %d", "SetChannelUpMix fail",
                      &CAudio::SetChannelUpMix);
}

extern "C" int32_t MEDIA_SetSessionDownMix(uint32_t ulSsd, uint32_t uiMix) {
    return SessionMix(MEDIA_SITE, ulSsd, uiMix, "SetSessionDownMix ssD: %d, mix: %d", "SetChannelDownMix fail",
                      &CAudio::SetChannelDownMix);
}
