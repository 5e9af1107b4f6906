// The exported video device operations: video mute, the cameras with their capture modes, the camera's brightness,
// contrast and zoom, a session's local image size, its local and remote loops and the decoder freeze.
#include <string.h>

#include "MediaFrame.h"
#include "MediaSessionImpl.h"
#include "MediaVideo.h"
#include "kelto_call_mediaservice.h"
#include "kelto_os_mem.h"

using namespace mediaframe;

namespace {

// Flag test, then the main video adapter ("pVideo is null!" or missingText, 1). Null with the result in refused.
CVideo* ReadyVideo(const Site& site, bool testInit, const char* missingText, int32_t& refused) {
    refused = MEDIA_NOT_INIT;
    if (testInit && !InitTest(site, false)) return nullptr;
    CVideo* video = Service().GetVideoPtr();
    if (video == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s", missingText);
        refused = MEDIA_FAIL;
    }
    return video;
}

// The checks of the camera rows (no lock, no initialised test): the record ("pstParams is NULL", 3), then the main
// video adapter ("pVideo is NULL", 1).
CVideo* CameraVideo(const Site& site, const _MEDIA_HARDWARE_PARAMS* params, int32_t& refused) {
    refused = RecordRefused(site, false, params, "pstParams is NULL");
    if (refused >= 0) return nullptr;
    return ReadyVideo(site, false, "pVideo is NULL", refused);
}

// A row on the session's main video handle: the information line, the session, the adapter, the call.
template <class Call>
int32_t SessionVideoRow(const Site& site, uint32_t id, const char* failText, Call&& call) {
    int32_t refused = 0;
    CMediaSession* session = SessionOf(site, id, refused);
    if (session == nullptr) return refused;
    return VideoStep(site, Service().GetVideoPtr(), "pVideo is NULL", failText,
                     [&](CVideo& v) { return call(v, session->GetVideoHandle()); });
}

// A posted setting of the session's main video: the information line with the value, then the row.
int32_t LoopRow(const Site& site, uint32_t id, uint32_t value, const char* lineFormat, const char* failText,
                int32_t (CVideo::*set)(void*, uint32_t)) {
    Trace trace(site);
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, lineFormat, value);
    return SessionVideoRow(site, id, failText, [&](CVideo& v, void* handle) { return (v.*set)(handle, value); });
}

// Fills the caller's device array from the capture list; a mode array that cannot be made leaves that device
// without modes.
void FillDevices(const Site& site, _MEDIA_CAPTURE_DEVICE* devices, const CMediaVideoCaptureInfo& list) {
    int position = 0;
    for (const auto& [index, set] : list.mapCapsSet) {
        (void)index;
        _MEDIA_CAPTURE_DEVICE& device = devices[position];
        // A name longer than the field is cut rather than dropped.
        const size_t n = strnlen(set->strName.c_str(), sizeof(device.acName) - 1);
        memcpy(device.acName, set->strName.c_str(), n);
        device.acName[n] = '\0';
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "Capture: %d, captureName %s", position, device.acName);
        device.uiCapsNum = static_cast<uint8_t>(set->items.size());
        if (device.uiCapsNum != 0) {
            void* block = ZORP_MemMalloc(device.uiCapsNum * sizeof(_MEDIA_CAPTURE_CAPS));
            if (block == nullptr) {
                device.uiCapsNum = 0;
            } else {
                memset(block, 0, device.uiCapsNum * sizeof(_MEDIA_CAPTURE_CAPS));
                device.pstCaps = static_cast<_MEDIA_CAPTURE_CAPS*>(block);
                for (uint32_t m = 0; m < device.uiCapsNum; ++m) {
                    const CMediaVideoCaps& mode = *set->items[m];
                    device.pstCaps[m] = {mode.uiWidth, mode.uiHeight, mode.uiMaxFps};
                    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "capsIndex: %d, width: %d, hight: %d, maxFps: %d",
                                    static_cast<int>(m), mode.uiWidth, mode.uiHeight, mode.uiMaxFps);
                }
            }
        }
        ++position;
    }
}

} // namespace

extern "C" int32_t MEDIA_SetVideoMute(uint32_t uiMute) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    int32_t refused = 0;
    CVideo* video = ReadyVideo(site, true, "pVideo is null!", refused);
    if (video == nullptr) return refused;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SetVideoMute mute %d", uiMute);
    return VideoStep(site, video, "pVideo is null!", "SetVideoMute fail", [&](CVideo& v) { return v.SetVideoMute(uiMute); });
}

extern "C" int32_t MEDIA_GetCaptureCaps(_MEDIA_CAPTURE_INFO* pstCaptureInfo) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (const int32_t r = RecordRefused(site, true, pstCaptureInfo, "pstCaptureInfo is null!"); r >= 0) return r;
    int32_t refused = 0;
    CVideo* video = ReadyVideo(site, false, "pVideo is null!", refused);
    if (video == nullptr) return refused;
    CMediaVideoCaptureInfo list;
    if (video->GetCaptureCaps(&list) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "GetCaptureCaps fail");
        return MEDIA_FAIL;
    }
    pstCaptureInfo->ucDeviceNum = static_cast<uint8_t>(list.mapCapsSet.size());
    pstCaptureInfo->pstDevice = nullptr;
    if (pstCaptureInfo->ucDeviceNum == 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "GetCaptureCaps capture count: %d", 0);
        return MEDIA_FAIL;
    }
    const size_t bytes = pstCaptureInfo->ucDeviceNum * sizeof(_MEDIA_CAPTURE_DEVICE);
    void* block = ZORP_MemMalloc(bytes);
    if (block == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pstCapsSet malloc fail!");
        return MEDIA_NO_MEMORY;
    }
    memset(block, 0, bytes);
    pstCaptureInfo->pstDevice = static_cast<_MEDIA_CAPTURE_DEVICE*>(block);
    FillDevices(site, pstCaptureInfo->pstDevice, list);
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_SetHardwareParams(_MEDIA_HARDWARE_PARAMS* pstParams) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    int32_t refused = 0;
    CVideo* video = CameraVideo(site, pstParams, refused);
    if (video == nullptr) return refused;
    const _MEDIA_HARDWARE_PARAMS& p = *pstParams;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO,
                    "SetHardwareParams ParamsMask: %x, bright %d, contrast %d, left %d, top %d, width %d, height %d",
                    p.uiParamMask, p.uiBrightness, p.uiContrast, p.uiZoomLeft, p.uiZoomTop, p.uiZoomWidth,
                    p.uiZoomHeight);
    // Every requested setting is tried; any failure makes the result 1.
    int32_t result = MEDIA_OK;
    if ((p.uiParamMask & 0x1) != 0 && video->SetBrightness(static_cast<int32_t>(p.uiBrightness)) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetBrightness fail");
        result = MEDIA_FAIL;
    }
    if ((p.uiParamMask & 0x2) != 0 && video->SetContrast(static_cast<int32_t>(p.uiContrast)) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetContrast fail");
        result = MEDIA_FAIL;
    }
    if ((p.uiParamMask & 0x4) != 0) {
        CDigitalZoom zoom;
        zoom.uiTop = p.uiZoomTop;
        zoom.uiLeft = p.uiZoomLeft;
        zoom.uiWidth = p.uiZoomWidth;
        zoom.uiHeight = p.uiZoomHeight;
        if (video->SetDigitalZoom(zoom) != 0) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetDigitalZoom fail");
            result = MEDIA_FAIL;
        }
    }
    return result;
}

extern "C" int32_t MEDIA_GetHardwareParams(_MEDIA_HARDWARE_PARAMS* pstParams) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    int32_t refused = 0;
    CVideo* video = CameraVideo(site, pstParams, refused);
    if (video == nullptr) return refused;
    _MEDIA_HARDWARE_PARAMS& p = *pstParams;
    const auto line = [&] {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO,
                        "GetHardwareParams bright %d, contrast %d, left %d, top %d, width %d, height %d",
                        p.uiBrightness, p.uiContrast, p.uiZoomLeft, p.uiZoomTop, p.uiZoomWidth, p.uiZoomHeight);
    };
    line();
    bool ok = true;
    if (video->GetBrightness(reinterpret_cast<int32_t*>(&p.uiBrightness)) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "GetBrightness fail");
        ok = false;
    }
    if (video->GetContrast(reinterpret_cast<int32_t*>(&p.uiContrast)) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "GetContrast fail");
        ok = false;
    }
    CDigitalZoom zoom;
    if (video->GetDigitalZoom(zoom) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "GetDigitalZoom fail");
        return MEDIA_FAIL;
    }
    p.uiZoomLeft = zoom.uiLeft;
    p.uiZoomTop = zoom.uiTop;
    p.uiZoomWidth = zoom.uiWidth;
    p.uiZoomHeight = zoom.uiHeight;
    if (!ok) return MEDIA_FAIL;
    line();
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_GetLocalResolution(_MEDIA_FRAME_SIZE* pstFrameSize) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (const int32_t r = RecordRefused(site, true, pstFrameSize, "pstFrameSize is NULL"); r >= 0) return r;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "GetLocalResolution ssD: %d", pstFrameSize->uiSsd);
    CImageResolution image;
    const int32_t rc = SessionVideoRow(site, pstFrameSize->uiSsd, "GetLocalResolution fail",
                                       [&](CVideo& v, void* handle) { return v.GetLocalImage(handle, &image); });
    if (rc != MEDIA_OK) return rc;
    // The engine reports each side as a 16-bit quantity.
    pstFrameSize->uiWidth = static_cast<uint16_t>(image.uiWidth);
    pstFrameSize->uiHeight = static_cast<uint16_t>(image.uiHeight);
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "GetLocalResolution uiWidth: %d, uiHeight: %d", pstFrameSize->uiWidth,
                    pstFrameSize->uiHeight);
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_SetLocalVideoLoop(uint32_t ulSsd, uint32_t bEnable) {
    return LoopRow(MEDIA_SITE, ulSsd, bEnable, "SetLocalLoopInConf bEnable: %d", "SetLocalLoopInConf fail",
                   &CVideo::SetLocalLoopInConf);
}

extern "C" int32_t MEDIA_SetRmtVideoLoop(uint32_t ulSsd, uint32_t bEnable) {
    return LoopRow(MEDIA_SITE, ulSsd, bEnable, "SetRemoteLoop bEnable: %d", "SetRemoteLoop fail", &CVideo::SetRemoteLoop);
}

extern "C" int32_t MEDIA_FreezeDecoder(uint32_t ulSsd, uint32_t uiValue) {
    return LoopRow(MEDIA_SITE, ulSsd, uiValue, "FreezeDecoder bIsRmtLoop: %d", "FreezeDecoder fail",
                   &CVideo::FreezeDecoder);
}
