// The exported video tuning switches and encoder settings: decoder and encoder switches handed to the main video
// engine, the clarity policy, bandwidth limiting and send QoS, and the session's encoder settings.
#include "MediaAudio.h"
#include "MediaFrame.h"
#include "MediaVideo.h"
#include "kelto_call_mediaservice.h"

using namespace mediaframe;

namespace {

// The main video adapter of a switch call; null with "pVideo NULL ".
CVideo* SwitchVideo(const Site& site) {
    CVideo* video = Service().GetVideoPtr();
    if (video == nullptr) MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pVideo NULL ");
    return video;
}

} // namespace

#define MEDIA_SWITCH_ROW(name, text, method)                                                                           \
    extern "C" int32_t name(uint32_t value) {                                                                          \
        return SwitchCall(MEDIA_SITE, text, value, [](CVideo& v, uint32_t x) { return v.method(x); });                 \
    }

MEDIA_SWITCH_ROW(MEDIA_SetSporadicAntiPkt, "MEDIA_SetSporadicAntiPkt bSporadicAntiPkt: %u", SetSporadicAntiPkt)
MEDIA_SWITCH_ROW(MEDIA_SetH264CifEncFmt, "MEDIA_SetH264CifEncFmt bH264CifEnc: %u", SetH264CifEncFmt)
MEDIA_SWITCH_ROW(MEDIA_SetDecArtifactFreezeCtrlMode, "MEDIA_SetDecArtifactFreezeCtrlMode mode: %u",
                 SetDecArtifactFreezeCtrlMode)
MEDIA_SWITCH_ROW(MEDIA_SetSecCloseTime, "MEDIA_SetSecCloseTime uiCloseTime: %u", SetSecCloseTime)
MEDIA_SWITCH_ROW(MEDIA_SetDelayedPktMode, "MEDIA_SetDelayedPktMode bDelayedMode: %u", SetDelayedPktMode)
MEDIA_SWITCH_ROW(MEDIA_SetReDecMode, "MEDIA_SetReDecMode bReDecMode: %u", SetReDecMode)
MEDIA_SWITCH_ROW(MEDIA_SetSuperDecMode, "MEDIA_SetSuperDecMode bSuperDecMode: %u", SetSuperDecMode)
MEDIA_SWITCH_ROW(MEDIA_SetH263PlusAuxEncFmt, "MEDIA_SetEncH263PlusAuxEncFmt bPCSAuxEncFmt: %u", SetH263PlusAuxEncFmt)
MEDIA_SWITCH_ROW(MEDIA_SetH265FrAdaptMode, "MEDIA_SetH265FrAdaptMode eH265FrAdaptMode: %u", SetH265FrAdaptMode)

#undef MEDIA_SWITCH_ROW

extern "C" int32_t MEDIA_SetVideoClarityFluencyPolicy(uint32_t enMediaType, uint32_t bClarity) {
    const Site site = MEDIA_SITE;
    if (!SwitchReady(site)) return MEDIA_NOT_INIT;
    CVideo* video = SwitchVideo(site);
    if (video == nullptr) return MEDIA_FAIL;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SetVideoClarityFluencyPolicy mediaType: %d, bClarity: %u", enMediaType,
                    bClarity);
    const int32_t rc = Service().SetVideoClarityFluencyPolicy(enMediaType, bClarity);
    if (rc != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetVideoClarityFluencyPolicy fail");
        return rc;
    }
    // Without a session the service alone keeps the policy; new sessions take it from there.
    if (Service().IsMediaSessionEmpty() != 0) return MEDIA_OK;
    video->SetClarityFluencyPolicy(enMediaType, bClarity);
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_SetRtpBandWidthLimitMode(_MEDIA_BWLIMITMODE_E enRtpBwLimitMode) {
    const Site site = MEDIA_SITE;
    if (!SwitchReady(site)) return MEDIA_NOT_INIT;
    CAudio* audio = Service().GetAudioPtr();
    if (audio == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio NULL ");
        return MEDIA_FAIL;
    }
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "MEDIA_SetRtpBandWidthLimitMode enRtpBwLimitMode: %u", enRtpBwLimitMode);
    if (audio->SetRtpBandWidthLimitMode(enRtpBwLimitMode) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetRtpBandWidthLimitMode fail! enRtpBwLimitMode[%u]", enRtpBwLimitMode);
    }
    CVideo* video = SwitchVideo(site);
    if (video == nullptr) return MEDIA_FAIL;
    video->SetRtpFlowCtrlMode(enRtpBwLimitMode);
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_SetSendQos(uint32_t uiQos, uint32_t enMediaType) {
    const Site site = MEDIA_SITE;
    if (!SwitchReady(site)) return MEDIA_NOT_INIT;
    if (enMediaType == MEDIA_TYPE_VIDEO) {
        CVideo* video = SwitchVideo(site);
        if (video == nullptr) return MEDIA_FAIL;
        video->SetSendQos(uiQos);
        return MEDIA_OK;
    }
    if (enMediaType == MEDIA_TYPE_AUDIO) {
        CAudio* audio = Service().GetAudioPtr();
        if (audio == nullptr) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pAudio NULL ");
            return MEDIA_FAIL;
        }
        audio->SetSendQos(uiQos);
        return MEDIA_OK;
    }
    MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "mediatype[%d] error!", enMediaType);
    return MEDIA_FAIL;
}

extern "C" int32_t MEDIA_SetLineBandWidth(uint32_t ulSsd, uint32_t uiBandWidth) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    return Answer(site, Service().SetLineBandWidth(ulSsd, uiBandWidth), "SetLineBandWidth fail");
}

extern "C" int32_t MEDIA_SetEncoderMaxCap(uint32_t ulSsd, uint32_t uiCap1, uint32_t uiCap2, uint32_t uiCap3,
                                         uint32_t uiCap4) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, true)) return MEDIA_NOT_INIT;
    const tagMEDIA_S_ENCODER_MAX_CAP cap = {{uiCap1, uiCap2, uiCap3, uiCap4}};
    const int32_t rc = Service().SetEncoderMaxCap(ulSsd, &cap);
    if (rc != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetEncoderMaxCap fail! iRet:%d", rc);
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_GetHdEncoderMaxCount(uint32_t ulSsd, uint32_t* puiCount) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    return Answer(site, Service().GetHdEncoderMaxCount(ulSsd, puiCount), "MEDIA_GetHdEncoderMaxCount fail");
}

extern "C" int32_t MEDIA_GetVideoIndex(uint32_t ulSsd, uint32_t* puiIndex) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, true)) return MEDIA_NOT_INIT;
    if (!ArgTest(site, {{puiIndex, "puiIndex is null"}})) return MEDIA_BAD_ARG;
    const int32_t rc = Service().GetVideoIndex(ulSsd, puiIndex);
    if (rc != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "GetVideoIndex fail! iRet:%d", rc);
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_SetCabacEnableEx(uint32_t ulSsd, uint32_t bEnable, uint32_t enMediaType) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    const uint32_t second = enMediaType == MEDIA_TYPE_SECOND_VIDEO ? 1 : 0;
    return Answer(site, Service().SetCabacEnableEx(ulSsd, bEnable, second), "SetCabacEnableEx fail");
}

extern "C" int32_t MEDIA_SetVideoCabacEnable(uint32_t bEnable) {
    return Forward([&](CMediaService& s) { return s.SetVideoCabacEnable(bEnable); });
}

extern "C" int32_t MEDIA_SetVideoResizeMode(uint32_t ulSsd, uint32_t uiMode) {
    return Forward([&](CMediaService& s) { return s.SetMainVideoEncResizeMode(ulSsd, uiMode); });
}

extern "C" int32_t MEDIA_SetVideoAppState(uint32_t uiState) {
    return Forward([&](CMediaService& s) { return s.SetVideoAppState(uiState); });
}

extern "C" int32_t MEDIA_SetNeedRemainFrame(uint32_t ulSsd, uint32_t uiValue1, uint32_t uiValue2) {
    return Forward([&](CMediaService& s) { return s.SetNeedRemainFrame(ulSsd, uiValue1, uiValue2); });
}

extern "C" int32_t MEDIA_SetVideoLinkedInfo(uint32_t ulSsd, const void* pInfo, uint32_t uiLength) {
    return Forward([&](CMediaService& s) { return s.SetMainVideoLinkedInfo(ulSsd, pInfo, uiLength); });
}

extern "C" int32_t MEDIA_SetSendECPktEnable(uint32_t bEnable) {
    return Forward([&](CMediaService& s) { return s.SetEnableSendECPkt(bEnable); });
}
