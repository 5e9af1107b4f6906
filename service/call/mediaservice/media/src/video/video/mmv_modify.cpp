// Changes to an open channel: a new capture source (the capture rebuilt), new render windows (the render rebuilt)
// or display settings (applied in place), and a new remote address. A rebuilt part comes back in the state it
// had: opened again only when the open switch had its bit, started again only when the start switch had it.
#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

#include "kelto_mask_keyword.h"
#include "mmv_inspect.h"
#include "mmv_internal.h"

namespace {

constexpr uint32_t kCaptureBit = 1, kLocalRenderBit = 2, kRemoteRenderBit = 16;
constexpr uint32_t kDeviceCamera = 1, kDevicePicture = 4, kDeviceData = 16;


// Step 2 of a device change: whether the new source differs from the one in use. 0 go on; otherwise the result to
// give (MMV_RESULT_OK for nothing to change).
int32_t DeviceDiffers(tagMMV* mmv, const tagMMVDEVICE* device, bool* change) {
    *change = false;
    const uint32_t flag = device->uiFlag;
    if ((flag & kDeviceCamera) != 0) {
        uint32_t count = 0;
        const int32_t ret = VIMO_V_Engine_GetCameraCount(&count);
        if (ret != 0 || count == 0) {
            MMV_LOG_ERR("VIMO_V_Engine_GetCameraCount fail! ret(%d)", ret);
            return MMV_RESULT_FAIL;
        }
        if (device->uiCaptureId >= count) {
            MMV_LOG_ERR("err>exceed max capture count: %d", static_cast<int>(count));
            return MMV_RESULT_BAD_ARGUMENT;
        }
        if (mmv->enCaptureType == MMV_CAPTURE_CAMERA && mmv->uiCaptureId == device->uiCaptureId &&
            mmv->uniDeviceId == device->uniDeviceId)
            return MMV_RESULT_OK;
        if (mmv->enCaptureType != MMV_CAPTURE_CAMERA)
            MMV_LOG_INFO("current type(%d) change to camera", static_cast<int>(mmv->enCaptureType));
    } else if ((flag & kDeviceData) != 0) {
        if (mmv->enCaptureType == MMV_CAPTURE_DATA) return MMV_RESULT_OK;
        MMV_LOG_INFO("current type(%d) change to data", static_cast<int>(mmv->enCaptureType));
    } else if ((flag & kDevicePicture) != 0) {
        char name[sizeof device->acFileInName + 1];
        memcpy(name, device->acFileInName, sizeof device->acFileInName);
        name[sizeof device->acFileInName] = '\0';
        MMV_LOG_INFO("pstDevice->acFileInName: %s", name);
    } else {
        return MMV_RESULT_OK;
    }
    *change = true;
    return MMV_RESULT_OK;
}

void CopyStartImage(char (&to)[256], const char (&from)[256]) {
    const size_t n = strnlen(from, sizeof from);
    const size_t m = n < sizeof to ? n : sizeof to - 1;
    memcpy(to, from, m);
    to[m] = '\0';
}

// One render's part of MMVModifyRender: a new window rebuilds it, new display settings are applied to it. false:
// the display settings were refused (the caller gives 1).
bool ModifyOneRender(tagMMV* mmv, const tagMMVRENDER* render, bool local) {
    const uint32_t bit = local ? kLocalRenderBit : kRemoteRenderBit;
    void*& window = local ? mmv->hLclWindow : mmv->hRmtWindow;
    if ((render->uiFlag & 1u) != 0) {
        if (render->hRender == window) {
            MMV_LOG_INFO("modifying %s render, but window is same: do not modify", local ? "local" : "remote");
        } else {
            MMV_LOG_INFO("modifying %s render", local ? "local" : "remote");
            DelWindowInUse(render->hRender);
            const bool wasOpen = (mmv->uiOpenSwitch & bit) != 0;
            // The close clears the start bit so that its stop acts; a render that was wanted running is started
            // again on the new window.
            const bool wasStarted = (mmv->uiStartSwitch & bit) != 0;
            mmv->uiOpenSwitch &= ~bit;
            const uint32_t closed = local ? CloseLocalRender(mmv) : CloseRemoteRender(mmv);
            if (closed != 1)
                MMV_LOG_ERR("err>%s:ret(%d)", local ? "CloseLocalRender" : "CloseRemoteRender", static_cast<int>(closed));
            window = render->hRender;
            if (!local && mmv->enCaptureType == MMV_CAPTURE_DATA && mmv->bRmtLyncGate != 0) {
                const int32_t ret = VIMO_V_Decoder_RequestIDR(mmv->hDecChannel);
                if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Decoder_RequestIDR:ret(%d)", ret);
                MMV_LOG_INFO("Request I frame if remote is lync terminal when updating data window.");
            }
            // A multi-stream channel shows its streams in their own renders: its remote render stays closed.
            if (wasOpen && (local || mmv->bSvc == 0)) {
                mmv->uiOpenSwitch |= bit;
                CopyStartImage(local ? mmv->acLclStartImage : mmv->acRmtStartImage, render->acName);
                const uint32_t opened = local ? OpenLocalRender(mmv) : OpenRemoteRender(mmv);
                if (opened != 1)
                    MMV_LOG_ERR("err>%s:ret(%d)", local ? "OpenLocalRender" : "OpenRemoteRender",
                                static_cast<int>(opened));
            }
            if (wasStarted) {
                mmv->uiStartSwitch |= bit;
                const uint32_t started = local ? StartLocalRender(mmv) : StartRemoteRender(mmv);
                if (started != 1)
                    MMV_LOG_ERR("err>%s:ret(%d)", local ? "StartLocalRender" : "StartRemoteRender",
                                static_cast<int>(started));
            }
        }
    }
    if ((render->uiFlag & 0xEu) != 0) {
        const uint32_t display = render->uiDisplayType <= 3 ? render->uiDisplayType : 1;
        MMV_LOG_INFO("[%s]DisplayType:%u [0:NONE, 1:PAD, 2:CROP, 3:ORIG]", local ? "local" : "remote", display);
        if (local) {
            mmv->uiLclDisplayMode = display;
            mmv->uiLclMirror = render->uiMirror;
            mmv->uiLclRotate = render->uiRotate;
        } else {
            mmv->uiRmtDisplayMode = display;
            mmv->uiRmtMirror = render->uiMirror;
            mmv->uiRmtRotate = render->uiRotate;
        }
        MMV_LOG_INFO("%s:display(%d), mirror(%u), rotate(%u)", local ? "LocalRenderSetParams" : "RemoteRenderSetParams",
                     static_cast<int>(display), render->uiMirror, render->uiRotate);
        const uint32_t ret = local ? LocalRenderSetParams(mmv) : RemoteRenderSetParams(mmv, mmv->hRmtRender);
        if (ret != 0) {
            MMV_LOG_ERR("err>%s:ret(%d)", local ? "LocalRenderSetParams" : "RemoteRenderSetParams", static_cast<int>(ret));
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t MmvCheckChange(MMV_HANDLE hMmv, const void* record, const char* nullText, bool noRender) {
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    if (hMmv == nullptr) {
        MMV_LOG_ERR("hMmv is null!");
        return MMV_RESULT_NULL_CHANNEL;
    }
    if (record == nullptr) {
        MMV_LOG_ERR("%s", nullText);
        return MMV_RESULT_BAD_ARGUMENT;
    }
    if (noRender) {
        MMV_LOG_ERR("ulFlag is invalid!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    if (!CheckInstance(hMmv)) {
        MMV_LOG_ERR("can not find the instance!");
        return MMV_RESULT_FAIL;
    }
    return MMV_RESULT_OK;
}

extern "C" {

int32_t MMVModifyDevice(MMV_HANDLE hMmv, tagMMVDEVICE* pstDevice) {
    const int32_t check = MmvCheckChange(hMmv, pstDevice, "pstDevice is null!", false);
    if (check != MMV_RESULT_OK) return check;
    auto* mmv = static_cast<tagMMV*>(hMmv);
    MmvInspectRefresh refresh{mmv};
    MMV_LOG_INFO("%s", CaptureTypeText(mmv->enCaptureType));
    MMV_LOG_INFO("ulChannelStarted: 0x%x pstDevice->uiFlag:%d", mmv->uiStartedStatus,
                 static_cast<int>(pstDevice->uiFlag));
    if (mmv->uiRotation != pstDevice->uiVideoOrient) MMV_LOG_INFO("uiOldRotation: %u", mmv->uiRotation);
    bool change = false;
    const int32_t differs = DeviceDiffers(mmv, pstDevice, &change);
    if (!change) MMV_RETURN(differs);

    const uint32_t open = mmv->uiOpenSwitch, start = mmv->uiStartSwitch;
    mmv->uiStartSwitch &= ~kLocalRenderBit;
    uint32_t ret = StopLocalRender(mmv);
    if (ret != 1) MMV_LOG_ERR("err>StopLocalRender:ret(%d)", static_cast<int>(ret));
    if (mmv->hLclRender != 0) {
        const int32_t r = VIMO_V_Render_RemoveStream(mmv->hLclRender);
        if (r != 0) MMV_LOG_ERR("err>VIMO_V_Render_RemoveStream(localrender,capture):ret(%d)", r);
    } else {
        MMV_LOG_ERR("err>VIMO_V_Render_RemoveStream, but render is null");
    }
    mmv->uiStartSwitch &= ~kCaptureBit;
    ret = StopCapture(mmv);
    if (ret != 1) MMV_LOG_ERR("err>StopCapture:ret(%d)", static_cast<int>(ret));
    mmv->uiOpenSwitch &= ~kCaptureBit;
    ret = CloseCapture(mmv);
    if (ret != 1) MMV_LOG_ERR("err>CloseCapture:ret(%d)", static_cast<int>(ret));

    MmvTakeCaptureSource(mmv, pstDevice);
    MMV_LOG_INFO("new capture type:%d OpenCapture Rotation:%d", static_cast<int>(mmv->enCaptureType),
                 static_cast<int>(mmv->uiRotation));
    if ((open & kCaptureBit) != 0) {
        mmv->uiOpenSwitch |= kCaptureBit;
        ret = OpenCapture(mmv);
        if (ret != 1) MMV_LOG_ERR("err>OpenCapture:ret(%d)", static_cast<int>(ret));
    }
    if ((start & kCaptureBit) != 0) {
        mmv->uiStartSwitch |= kCaptureBit;
        ret = StartCapture(mmv);
        if (ret != 1) MMV_LOG_ERR("err>StartCapture:%d", static_cast<int>(ret));
        else if (mmv->hCapture != 0) CaptureRefreshView(mmv, 1);
    }
    if (mmv->hLclRender != 0) {
        const int32_t r = VIMO_V_Render_AddStream(mmv->hLclRender, mmv->hCapture);
        if (r != 0) MMV_LOG_ERR("err>VIMO_V_Render_AddStream(render,capture)ret:%d", r);
    } else {
        MMV_LOG_INFO("VIMO_V_Render_AddStream, but render is null");
    }
    if ((start & kLocalRenderBit) != 0) {
        mmv->uiStartSwitch |= kLocalRenderBit;
        ret = StartLocalRender(mmv);
        if (ret != 1) MMV_LOG_ERR("err>StartLocalRender:ret(%d)", static_cast<int>(ret));
    }
    MMV_RETURN(MMV_RESULT_OK);
}

int32_t MMVModifyRender(MMV_HANDLE hMmv, tagMMVRENDER* pstRender, uint32_t uiWhich) {
    const int32_t check = MmvCheckChange(hMmv, pstRender, "pstRender is null!", (uiWhich & 3u) == 0);
    if (check != MMV_RESULT_OK) return check;
    auto* mmv = static_cast<tagMMV*>(hMmv);
    MmvInspectRefresh refresh{mmv};
    if ((uiWhich & 1u) != 0 && !ModifyOneRender(mmv, pstRender, true)) return MMV_RESULT_FAIL;
    if ((uiWhich & 2u) != 0 && !ModifyOneRender(mmv, pstRender, false)) return MMV_RESULT_FAIL;
    MMV_RETURN(MMV_RESULT_OK);
}

int32_t MMVSetRemoteAddr(MMV_HANDLE hMmv, tagMMVTRANS* pstTrans) {
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    if (hMmv == nullptr || pstTrans == nullptr) {
        MMV_LOG_ERR("hMmv or pstTrans is null!");
        return MMV_RESULT_NULL_CHANNEL;
    }
    if (!CheckInstance(hMmv)) {
        MMV_LOG_ERR("can not find the instance!");
        return MMV_RESULT_FAIL;
    }
    auto* mmv = static_cast<tagMMV*>(hMmv);
    char text[sizeof pstTrans->acRemoteAddr + 1];
    memcpy(text, pstTrans->acRemoteAddr, sizeof pstTrans->acRemoteAddr);
    text[sizeof pstTrans->acRemoteAddr] = '\0';
    char masked[64];
    if (kelto_filter_ipaddr_str(text, masked, sizeof masked) != 0) snprintf(masked, sizeof masked, "*");
    const uint16_t port = pstTrans->usRemotePort;
    // The pair holds IPv4 addresses: an IPv6 or unreadable text would become 255.255.255.255, and port 65535 would
    // put RTCP on port 0. The old address stays.
    in_addr address{};
    if (pstTrans->uiIpType == 23 || inet_pton(AF_INET, text, &address) != 1) {
        MMV_LOG_ERR("err>SetRemoteAddr(%s,%d): not an IPv4 address", masked, static_cast<int>(port));
        return MMV_RESULT_BAD_ARGUMENT;
    }
    if (port == 65535) {
        MMV_LOG_ERR("err>SetRemoteAddr(%s,%d): no RTCP port above it", masked, static_cast<int>(port));
        return MMV_RESULT_BAD_ARGUMENT;
    }
    tagMMVMEDIASOCKET* socks = mmv->pstMediaSocket;
    if (socks == nullptr) {
        MMV_LOG_ERR("err>SetRemoteAddr(%s,%d): the channel has no sockets", masked, static_cast<int>(port));
        return MMV_RESULT_FAIL;
    }
    sockaddr_in rtp{}, rtcp{};
    MmvRemoteAddrs(socks, &rtp, &rtcp);
    rtp.sin_family = AF_INET;
    rtp.sin_port = htons(port);
    rtp.sin_addr = address;
    rtcp.sin_family = AF_INET;
    rtcp.sin_port = htons(static_cast<uint16_t>(port + 1));
    rtcp.sin_addr = address;
    MmvSetRemoteAddrs(socks, rtp, rtcp);
    MMV_LOG_INFO("SetRemoteAddr(%s,%d) success", masked, static_cast<int>(port));
    return MMV_RESULT_OK;
}

int32_t MMVModifyTrans(MMV_HANDLE hMmv, tagMMVTRANS* pstTrans) {
    MMV_LOG_INFO("MMVModifyTrans(%p, %p)", hMmv, static_cast<void*>(pstTrans));
    MMV_RETURN(MMV_RESULT_OK);
}

}  // extern "C"

void MmvTakeCaptureSource(tagMMV* mmv, const tagMMVDEVICE* device) {
    const uint32_t flag = device->uiFlag;
    const size_t nameLength = strnlen(device->acFileInName, sizeof device->acFileInName);
    if ((flag & kDeviceCamera) != 0) {
        mmv->enCaptureType = MMV_CAPTURE_CAMERA;
        mmv->uiCaptureId = device->uiCaptureId;
        mmv->uniDeviceId = device->uniDeviceId;
        mmv->stCapability.uiWidth = 0;
        mmv->stCapability.uiHeight = 0;
        mmv->stCapability.uiFrameRate = 0;
        mmv->uiRotation = device->uiVideoOrient;
        MMV_LOG_INFO("pstDevice->uiVideoOrient:%u", device->uiVideoOrient);
    } else if (flag == kDeviceData) {
        // The frame function comes whole from the pointer field (a 32-bit word cannot hold it); the record carries
        // no size function, so the capture asks the frame function for the size.
        mmv->enCaptureType = MMV_CAPTURE_DATA;
        mmv->pfnCaptureData = device->pCaptureFunc;
        mmv->pfnCaptureDataSize = nullptr;
    } else if (flag == kDevicePicture && nameLength != 0) {
        if (nameLength == 5 && memcmp(device->acFileInName, "empty", 5) == 0) {
            mmv->enCaptureType = MMV_CAPTURE_EMPTY;
        } else {
            mmv->enCaptureType = MMV_CAPTURE_PICTURE;
            const size_t n = nameLength < sizeof mmv->acCaptureFile ? nameLength : sizeof mmv->acCaptureFile - 1;
            memcpy(mmv->acCaptureFile, device->acFileInName, n);
            mmv->acCaptureFile[n] = '\0';
            MMV_LOG_INFO("pstMmv->acCaptureFile: %s", mmv->acCaptureFile);
        }
    } else {
        mmv->enCaptureType = MMV_CAPTURE_DEFAULT;
    }
}
