// The exported audio engine controls: device mute states, the decoders of a session, audio loops, the TC link,
// engine switches and settings.
#include <string.h>

#include <string>

#include "MediaAudio.h"
#include "MediaFrame.h"
#include "MediaSessionImpl.h"
#include "MediaVideo.h"
#include "kelto_call_mediaservice.h"

using namespace mediaframe;

namespace {

// A mute reader: the state in the caller's variable on success. quietNull: a null pointer gives 3 without a line.
int32_t ReadMute(const Site& site, int32_t* value, bool quietNull, const char* name,
                 int32_t (CAudio::*read)(int32_t*)) {
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    if (value == nullptr) {
        if (!quietNull) MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "piMute is NULL");
        return MEDIA_BAD_ARG;
    }
    CAudio* audio = Service().GetAudioPtr();
    if (audio == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio is NULL");
        return MEDIA_FAIL;
    }
    if ((audio->*read)(value) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s fail", name);
        return MEDIA_FAIL;
    }
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "%s(%d) success", name, *value);
    return MEDIA_OK;
}

// A loop of the session's audio channel.
template <class Call>
int32_t SessionAudioCall(const Site& site, uint32_t id, const char* failText, Call&& call) {
    Trace trace(site);
    int32_t refused = 0;
    CMediaSession* session = SessionOf(site, id, refused);
    if (session == nullptr) return refused;
    CAudio* audio = Service().GetAudioPtr();
    if (audio == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio is NULL");
        return MEDIA_FAIL;
    }
    if (call(*audio, session->GetAudioHandle()) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s", failText);
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

// An engine-result row: quiet flag test (2), a refused argument (3, no line), the audio adapter ("pAudio is NULL",
// 1), then the engine's result: its failure line and 1, or the success line and 0.
template <class Call, class Fail>
int32_t EngineRow(const Site& site, bool refused, Call&& call, Fail&& fail, const char* successFormat) {
    {
        MediaLocker hold(Lock());
        if (!Usable()) return MEDIA_NOT_INIT;
    }
    if (refused) return MEDIA_BAD_ARG;
    CAudio* audio = Service().GetAudioPtr();
    if (audio == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio is NULL");
        return MEDIA_FAIL;
    }
    const int32_t rc = call(*audio);
    if (rc != 0) {
        fail(rc);
        return MEDIA_FAIL;
    }
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, successFormat, rc);
    return MEDIA_OK;
}

} // namespace

extern "C" int32_t MEDIA_GetMicDevMute(int32_t* piMute) {
    return ReadMute(MEDIA_SITE, piMute, false, "GetMicDevMute", &CAudio::GetMicDevMute);
}

extern "C" int32_t MEDIA_GetSpkDevMute(int32_t* piMute) {
    return ReadMute(MEDIA_SITE, piMute, true, "GetSpkDevMute", &CAudio::GetSpkDevMute);
}

extern "C" int32_t MEDIA_GetWaveoutMute(int32_t* piMute) {
    return ReadMute(MEDIA_SITE, piMute, true, "GetWaveoutMute", &CAudio::GetWaveoutMute);
}

extern "C" int32_t MEDIA_SetAllDecParams(uint32_t ulSsd, uint32_t uiCount, tagMEDIA_CHAN_PARAMS* pstChanParams) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    int32_t refused = 0;
    CMediaSession* session = SessionOf(site, ulSsd, refused);
    if (session == nullptr) return refused;
    // A missing array is refused rather than read through.
    if (pstChanParams == nullptr) return MEDIA_BAD_ARG;
    if (pstChanParams[0].enMediaType != MEDIA_TYPE_AUDIO) return MEDIA_OK;
    for (uint32_t i = 0; i < uiCount; ++i) {
        tagMEDIA_AUDIO_CHAN_PARAMS& part = pstChanParams[i].unMediaParam.stAudioParam;
        uint32_t payloadType = part.ulPayloadType;
        uint32_t sampleKHz = 0;
        std::string name;
        GetAudioCodecName_Pt_SampleRate(part.enProtocolType, payloadType, sampleKHz, name);
        part.ulPayloadType = payloadType;
        // The engine's decoders take the rate in Hz; the codec table keeps kHz.
        if (sampleKHz != 0) part.ulSampleRate = sampleKHz * 1000;
        memset(part.acCodecName, 0, sizeof(part.acCodecName));
        memcpy(part.acCodecName, name.data(), std::min(name.size(), sizeof(part.acCodecName) - 1));
    }
    CAudio* audio = Service().GetAudioPtr();
    if (audio == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio is NULL");
        return MEDIA_FAIL;
    }
    if (audio->SetAllDecParams(session->GetAudioHandle(), uiCount, pstChanParams) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetAllDecParams fail");
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_SetLocalAudioLoop(uint32_t ulSsd, uint32_t bEnable) {
    const Site site = MEDIA_SITE;
    return SessionAudioCall(site, ulSsd, "SetAudioLoop fail", [&](CAudio& a, void* handle) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SetLocalAudioLoop bEnable:%u", bEnable);
        return a.SetLocalAudioLoop(handle, bEnable);
    });
}

extern "C" int32_t MEDIA_SetRmtAudioLoop(uint32_t ulSsd, uint32_t uiLoopType) {
    const Site site = MEDIA_SITE;
    return SessionAudioCall(site, ulSsd, "SetRmtAudioLoop fail", [&](CAudio& a, void* handle) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SetRmtAudioLoop uiLoopType:%u", uiLoopType);
        return a.SetRemoteAudioLoop(handle, uiLoopType);
    });
}

extern "C" int32_t MEDIA_ConnectTC(const char* pcText, int32_t* piReason) {
    const Site site = MEDIA_SITE;
    return EngineRow(
        site, pcText == nullptr || piReason == nullptr, [&](CAudio& a) { return a.ConnectTC(pcText, *piReason); },
        [&](int32_t rc) { MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "ConnectTC fail! iRet:%d, iReason %d", rc, *piReason); },
        "ConnectTC success! iRet:%d");
}

extern "C" int32_t MEDIA_DisconnectTC(void) {
    const Site site = MEDIA_SITE;
    return EngineRow(
        site, false, [](CAudio& a) { return a.DisConnectTC(); },
        [&](int32_t rc) { MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "DisConnectTC fail! iRet:%d", rc); },
        "DisConnectTC success! iRet:%d");
}

extern "C" int32_t MEDIA_SetNetAte(int32_t iMode) {
    const Site site = MEDIA_SITE;
    return EngineRow(
        site, false, [&](CAudio& a) { return a.SetNetAte(iMode); },
        [&](int32_t rc) { MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetNetAte fail! iRet:%d, atemode %d", rc, iMode); },
        "SetNetAte success! iRet:%d");
}

extern "C" int32_t MEDIA_SetJitBuf_Params(tagMEDIA_S_JITBUF_PARAMS* pstParams) {
    const Site site = MEDIA_SITE;
    return EngineRow(
        site, pstParams == nullptr, [&](CAudio& a) { return a.SetJitBuf_Params(pstParams); },
        [&](int32_t rc) { MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetJitBuf_Params fail! iRet:%d", rc); },
        "SetJitBuf_Params success! iRet:%d");
}

extern "C" int32_t MEDIA_SetAudioCloseWait(int32_t iCloseWait) {
    const Site site = MEDIA_SITE;
    return EngineRow(
        site, false, [&](CAudio& a) { return a.SetAudioCloseWait(iCloseWait); },
        [&](int32_t rc) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "MEDIA_SetAudioCloseWait fail! iRet:%d, iCloseWait %d", rc, iCloseWait);
        },
        "MEDIA_SetAudioCloseWait success! iRet:%d");
}

extern "C" int32_t MEDIA_SetOpenSLESMode(int32_t iMode) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    return EngineRow(
        site, false, [&](CAudio& a) { return a.SetOpenSLESMode(iMode); },
        [&](int32_t rc) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetOpenSLESMode fail! iRet:%d, iOpenSLESMode %d", rc, iMode);
        },
        "SetOpenSLESMode success! iRet:%d");
}

extern "C" int32_t MEDIA_SetAudioPktRedNumInGrell(tagMedia_S_AUDIO_PKT_RED_NUM_GRELL* pstRedNum) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    return EngineRow(
        site, pstRedNum == nullptr, [&](CAudio& a) { return a.SetAudioPktRedNumInGrell(pstRedNum); },
        [&](int32_t rc) { MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetAudioPktRedNumInGrell fail! iRet:%d", rc); },
        "SetAudioPktRedNumInGrell success! iRet:%d");
}

extern "C" int32_t MEDIA_SetLinkType(uint32_t uiLinkType) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    return EngineRow(
        site, false, [&](CAudio& a) { return a.SetLinkType(uiLinkType); },
        [&](int32_t rc) { MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetLinkType fail! iRet:%d", rc); },
        "SetLinkType! iRet:%d");
}

extern "C" int32_t MEDIA_MediaEnableAudioEngine(uint32_t uiSwitch) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, true)) return MEDIA_NOT_INIT;
    CAudio* audio = Service().GetAudioPtr();
    if (audio == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio is null");
        return MEDIA_BAD_ARG;
    }
    if (audio->SetEnableAudioEngine(uiSwitch) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetEnableAudioEngine fail");
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_EnableTestCallback(int32_t iSwitch) {
    const Site site = MEDIA_SITE;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "EnableTestCallback %d", iSwitch);
    CAudio* audio = Service().GetAudioPtr();
    if (audio == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio is NULL");
        return MEDIA_FAIL;
    }
    audio->SetEnableAutoTest(static_cast<uint32_t>(iSwitch));
    CVideo* video = Service().GetVideoPtr();
    if (video == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pVideo is NULL");
        return MEDIA_FAIL;
    }
    video->SetEnableAutoTest(static_cast<uint32_t>(iSwitch));
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_SetSendEmptyAudioPktEnable(uint32_t uiSwitch) {
    return Forward([&](CMediaService& s) { return s.SetSendEmptyAudioPktEnable(uiSwitch); });
}

extern "C" int32_t MEDIA_SetAudioEnableChipEncrypt(uint32_t uiSwitch) {
    return Forward([&](CMediaService& s) { return s.SetAudioEnableChipEncrypt(uiSwitch); });
}
