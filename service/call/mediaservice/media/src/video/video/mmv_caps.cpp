// Capability queries: the fixed codec table, cameras with their capabilities and device ids, the hardware
// encoder count and the H.264 profile names.
#include <string.h>

#include "mmv_internal.h"

namespace {

constexpr uint32_t kCodecCount = 2;
constexpr uint32_t kMaxCapsPerCamera = 60;

struct CrcTable {
    uint32_t entry[256];
    CrcTable() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[n] = c;
        }
    }
};

// Copies a text field bounded by both sizes and always terminates it.
void CopyField(char* dest, size_t dest_size, const char* src, size_t src_size) {
    const size_t n = strnlen(src, src_size < dest_size ? src_size : dest_size - 1);
    memcpy(dest, src, n);
    dest[n] = '\0';
}

}  // namespace

uint32_t MMVCRC32(const uint8_t* data, uint32_t length) {
    static const CrcTable table;
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; ++i) crc = table.entry[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t MMVGetDeviceIDFromName(const char* unique) {
    if (unique == nullptr || *unique == '\0') {
        MMV_LOG_INFO("GetDeviceIDFromName, DeviceName=NULL");
        return 0;
    }
    const uint32_t id = MMVCRC32(reinterpret_cast<const uint8_t*>(unique), static_cast<uint32_t>(strlen(unique))) &
                        0x7FFFFFFFu;
    if (id == 0) MMV_LOG_INFO("GetDeviceIDFromName, iDeviceID = 0");
    return id;
}

extern "C" {

int32_t MMVGetCodecsCount(uint32_t* puiCodecsCount) {
    if (puiCodecsCount == nullptr) {
        MMV_LOG_ERR("puiCodecsCount is null!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    *puiCodecsCount = kCodecCount;
    return MMV_RESULT_OK;
}

int32_t MMVGetCodecCaps(uint32_t uiCodecID, tagMMVCODECCAPS* pstCodecCaps) {
    if (uiCodecID >= kCodecCount) {
        MMV_LOG_ERR("uiCodecID is invalid!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    if (pstCodecCaps == nullptr) {
        MMV_LOG_ERR("pstCodecCaps is null!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    memset(pstCodecCaps->acName, 0, sizeof pstCodecCaps->acName);
    if (uiCodecID == 0) {
        kelto_strcpy_s(pstCodecCaps->acName, sizeof pstCodecCaps->acName, "H264");
        pstCodecCaps->uiPt = 106;
        pstCodecCaps->usHdEncoder = g_bSupportH264HdEncoder;
        pstCodecCaps->usHdDecoder = g_bSupportH264HdDecoder;
    } else {
        kelto_strcpy_s(pstCodecCaps->acName, sizeof pstCodecCaps->acName, "H263");
        pstCodecCaps->uiPt = 34;
        pstCodecCaps->usHdEncoder = 0;
        pstCodecCaps->usHdDecoder = 0;
        MMV_LOG_INFO("h263 has no hd-codec");
    }
    MMV_LOG_INFO("pt:%d, name:%s, hd-encoder:%u, hd-decoder:%u", pstCodecCaps->uiPt, pstCodecCaps->acName,
                 pstCodecCaps->usHdEncoder, pstCodecCaps->usHdDecoder);
    return MMV_RESULT_OK;
}

int32_t MMVGetCaptureCount(uint32_t* puiCount) {
    if (puiCount == nullptr) {
        MMV_LOG_ERR("err>input error");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    *puiCount = 0;
    uint32_t count = 0;
    if (VIMO_V_Engine_GetCameraCount(&count) != 0) {
        MMV_LOG_ERR("err>VIMO_V_Engine_GetCameraCount err");
        return MMV_RESULT_FAIL;
    }
    *puiCount = count;
    return MMV_RESULT_OK;
}

int32_t MMVGetCaptureCapsCount(tagMMVCAPTUREINFO* pstCaptureInfo) {
    if (pstCaptureInfo == nullptr) {
        MMV_LOG_ERR("pstCaptureInfo is null!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    tagMMVENGINECAMERA camera;
    memset(&camera, 0, sizeof camera);
    int32_t ret = VIMO_V_Engine_EnumCamera(pstCaptureInfo->uiIndex, &camera);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Engine_EnumCamera:ret(%d)", ret);
        return MMV_RESULT_FAIL;
    }
    CopyField(pstCaptureInfo->acName, sizeof pstCaptureInfo->acName, camera.acName, sizeof camera.acName);
    CopyField(pstCaptureInfo->acUniqueName, sizeof pstCaptureInfo->acUniqueName, camera.acUniqueName,
              sizeof camera.acUniqueName);
    uint32_t count = 0;
    ret = VIMO_V_Engine_GetCapabilityCount(&camera, &count);
    if (ret == 0 && count > 0) {
        if (count > kMaxCapsPerCamera) {
            MMV_LOG_ERR("err>camera caps num change:%d to %d", count, kMaxCapsPerCamera);
            count = kMaxCapsPerCamera;
        }
        pstCaptureInfo->uiCapsCount = count;
        MMV_LOG_INFO("MMVGetCaptureCapsCount(%d, %s, %d)", pstCaptureInfo->uiIndex, pstCaptureInfo->acName, count);
    } else {
        MMV_LOG_ERR("err>VIMO_V_Engine_GetCapabilityCount:ret(%d), count:%d", ret, count);
    }
    return MMV_RESULT_OK;
}

int32_t MMVEnumCaptureCaps(uint32_t uiCamera, uint32_t uiCapability, _tagMMVCAPS* pstCaps) {
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    if (pstCaps == nullptr) {
        MMV_LOG_ERR("pstCaps is null!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    MMV_LOG_INFO("MMVEnumCaptureCaps(camera:%u, capability:%u)", uiCamera, uiCapability);
    tagMMVENGINECAMERA camera;
    memset(&camera, 0, sizeof camera);
    int32_t ret = VIMO_V_Engine_EnumCamera(uiCamera, &camera);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Engine_EnumCamera:ret(%d)", ret);
        return MMV_RESULT_FAIL;
    }
    VIMO_V_CAMERA_CAPABILITY cap;
    memset(&cap, 0, sizeof cap);
    ret = VIMO_V_Engine_EnumCapability(&camera, uiCapability, &cap);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Engine_EnumCapability:ret(%d)", ret);
        return MMV_RESULT_FAIL;
    }
    pstCaps->uiWidth = cap.uiWidth;
    pstCaps->uiHeight = cap.uiHeight;
    pstCaps->uiMaxFps = cap.uiFrameRate;
    MMV_LOG_INFO("capability %ux%u@%u type:%u", cap.uiWidth, cap.uiHeight, cap.uiFrameRate, cap.uiType);
    return MMV_RESULT_OK;
}

int32_t MMVGetCaptureCaps(uint32_t uiDeviceID, tagMMVCAPTURECAPS* pstDeviceCaps) {
    if (pstDeviceCaps == nullptr) {
        MMV_LOG_ERR("pstDeviceCaps is null!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    pstDeviceCaps->acName[0] = '\0';
    uint32_t count = 0;
    int32_t ret = VIMO_V_Engine_GetCameraCount(&count);
    if (ret != 0) {
        MMV_LOG_ERR("VIMO_V_Engine_GetCameraCount fail! ret(%d)", ret);
        return MMV_RESULT_FAIL;
    }
    if (uiDeviceID >= count) {
        MMV_LOG_ERR("uiDeviceID is invalid!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    tagMMVENGINECAMERA camera;
    memset(&camera, 0, sizeof camera);
    ret = VIMO_V_Engine_EnumCamera(uiDeviceID, &camera);
    if (ret != 0) {
        MMV_LOG_ERR("VIMO_V_Engine_EnumCamera fail! ret(%d)", ret);
        return MMV_RESULT_FAIL;
    }
    CopyField(pstDeviceCaps->acName, sizeof pstDeviceCaps->acName, camera.acName, sizeof camera.acName);
    camera.acUniqueName[sizeof camera.acUniqueName - 1] = '\0';
    pstDeviceCaps->uiDeviceID = MMVGetDeviceIDFromName(camera.acUniqueName);
    pstDeviceCaps->uiOrientation = 0;
    MMV_LOG_INFO("index(%u)name(%s)ID(%u)", uiDeviceID, pstDeviceCaps->acName, pstDeviceCaps->uiDeviceID);
    return MMV_RESULT_OK;
}

int32_t MMVGetHdEncoderMaxCount(uint32_t* puiCount) {
    if (puiCount == nullptr) {
        MMV_LOG_ERR("puiCount is null!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    *puiCount = (g_bSupportH264HdEncoder == 1 && g_uiMaxScalePNum > 1) ? g_uiH264HdEncoderMaxCount : 0;
    MMV_TRACE_INFO("bSupportH264HdEncoder:%u, uiMaxScalePNum:%u, uiH264HdEncoderMaxCount:%u, count:%u",
                   g_bSupportH264HdEncoder, g_uiMaxScalePNum, g_uiH264HdEncoderMaxCount, *puiCount);
    return MMV_RESULT_OK;
}

int32_t MMVGetProfileStr(uint32_t uiProfile, char* pcText) {
    if (pcText == nullptr) {
        MMV_LOG_ERR("err>input error!");
        return MMV_RESULT_FAIL;
    }
    const char* name = uiProfile == 66 ? "BP" : uiProfile == 77 ? "MP" : uiProfile == 100 ? "HP" : nullptr;
    if (name != nullptr) kelto_strcpy_s(pcText, 4, name);
    return MMV_RESULT_OK;
}

}  // extern "C"
