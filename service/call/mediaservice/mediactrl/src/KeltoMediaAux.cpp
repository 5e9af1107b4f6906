// The exported controls of the projection aux stream and the main video while they run: key frames, TMMBR, MTU,
// slice mode, the aux codec's size and rate, network adaptation and the aux stream's remote port.
#include "MediaFrame.h"
#include "MediaVideo.h"
#include "kelto_call_mediaservice.h"

using namespace mediaframe;

extern "C" int32_t MEDIA_SendIdr(uint32_t ulSsd, int32_t iStream) {
    return Answer(MEDIA_SITE, Service().SendKeyFrame(ulSsd, iStream), "SendKeyFrame fail");
}

extern "C" int32_t MEDIA_RecvTmmbr(uint32_t ulSsd, int32_t iStream, tagMEDIA_TMMBR_REQ* pstTmmbrReq) {
    const Site site = MEDIA_SITE;
    if (pstTmmbrReq == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pstTmmbrReq is NULL");
        return MEDIA_BAD_ARG;
    }
    return Answer(site, Service().RecvTmmbr(ulSsd, iStream, pstTmmbrReq->aulWord[2]), "RecvTmmbr fail");
}

extern "C" int32_t MEDIA_SetSarvoAuxMTU(uint32_t ulSsd, uint32_t uiMtu) {
    const Site site = MEDIA_SITE;
    if (!SwitchReady(site)) return MEDIA_NOT_INIT;
    return Answer(site, Service().SetSarvoAuxMTU(ulSsd, uiMtu), "SetSarvoAuxMTU fail");
}

extern "C" int32_t MEDIA_SetMultiSliceMode(uint32_t ulSsd, uint32_t uiMode) {
    const Site site = MEDIA_SITE;
    if (!SwitchReady(site)) return MEDIA_NOT_INIT;
    return Answer(site, Service().SetMultiSliceMode(ulSsd, uiMode), "SetMultiSliceMode fail");
}

extern "C" int32_t MEDIA_UpdateSarvoAuxCodec(uint32_t ulSsd, uint32_t uiWidth, uint32_t uiHeight,
                                             uint32_t uiFrameRate) {
    MEDIA_FRAME_LOG(MEDIA_SITE, MEDIA_LOG_INFO, "MEDIA_UpdateSarvoAuxCodec ssd:%u, %ux%u@%ufps", ulSsd, uiWidth,
                    uiHeight, uiFrameRate);
    return Service().UpdateSarvoAuxCodec(ulSsd, uiWidth, uiHeight, uiFrameRate);
}

extern "C" int32_t MEDIA_SetTmmbr(uint32_t ulSsd, uint32_t enMediaType, uint32_t uiValue) {
    MediaLocker hold(Lock());
    if (!Usable()) return MEDIA_NOT_INIT;
    return Service().SetTmmbr(ulSsd, enMediaType, uiValue);
}

extern "C" int32_t MEDIA_GetVideoTmmbrBuffer(uint32_t ulSsd, uint32_t* puiValue) {
    return Forward([&](CMediaService& s) { return s.GetVideoTmmbrBuffer(ulSsd, puiValue); });
}

extern "C" int32_t MEDIA_SetReqIdrUpdateDataWin(uint32_t uiWindow) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    return Answer(site, Service().SetReqIdrUpdateDataWin(uiWindow), "SetReqIdrUpdateDataWin fail");
}

extern "C" int32_t MEDIA_SetAuxRemotePort(uint32_t uiCallIndex, uint32_t uiRmtPort) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    CVideo* video = VideoOf(site);
    if (video == nullptr) return MEDIA_FAIL;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "MEDIA_SetAuxRemotePort uiCallIndex:%u uiRmtPort:%u", uiCallIndex, uiRmtPort);
    // Posted to the media thread: whether the engine takes the port is not seen here.
    video->SetAuxRemotePort(uiCallIndex, uiRmtPort);
    return MEDIA_OK;
}

extern "C" void MEDIA_EnableVideoNetAte(uint32_t uiSwitch) {
    const Site site = MEDIA_SITE;
    HeldLockCall(site, [&] {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "MEDIA_EnableVideoNetAte:%u", uiSwitch);
        CVideo* video = Service().GetVideoPtr();
        if (video == nullptr) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pVideo is NULL");
        } else {
            video->EnableNetAte(uiSwitch);
        }
        return 0;
    });
}

extern "C" int32_t MEDIA_SetRemoteAuxRtpAddr(void) { return MEDIA_FAIL; }
