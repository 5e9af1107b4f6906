// A still picture of a camera written to a file: from the channel's own capture of that camera (set to the
// picture's capability for the moment and set back), or from a capture opened for the picture alone. The outcome
// goes to the take-picture callback and is the result.
#include <string.h>

#include <string>

#include "mmv_internal.h"

namespace {

constexpr uint32_t kMaxCaps = 60;
constexpr uint32_t kMaxCapWidth = 1920, kMaxCapHeight = 1200;
constexpr uint32_t kPictureBufferBytes = 1920 * 1280 * 3;
constexpr size_t kPathBytes = 260;

// True when text is well-formed UTF-8: decoding skips what is not, so a round trip changes such text.
bool IsUtf8(const char* text) {
    wchar_t* wide = KELTO_Utf8ToUnicodeW(text);
    if (wide == nullptr) return false;
    char* back = KELTO_UnicodeToUtf8(wide);
    const bool same = back != nullptr && strcmp(back, text) == 0;
    KELTO_StrMemFree(wide);
    KELTO_StrMemFree(back);
    return same;
}

// The canonical absolute form of a file that may not exist yet: its folder resolved, its name appended.
bool CanonicalFilePath(const char* path, char* out, size_t size) {
    const char* slash = strrchr(path, '/');
    const std::string folder = slash == nullptr ? "." : slash == path ? "/" : std::string(path, slash - path);
    const char* name = slash == nullptr ? path : slash + 1;
    if (*name == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    if (ZORP_RelPath(folder.c_str(), out, size) != 0) return false;
    const size_t used = strlen(out);
    const bool root = used == 1 && out[0] == '/';
    const size_t need = used + (root ? 0 : 1) + strlen(name) + 1;
    if (need > size) return false;
    if (!root) out[used] = '/';
    memcpy(out + used + (root ? 0 : 1), name, strlen(name) + 1);
    return true;
}

// The channel named by the request when it is still open; a stale or foreign handle is not read.
tagMMV* ListedChannel(void* hMmv) {
    if (hMmv == nullptr) return nullptr;
    if (!CheckInstance(hMmv)) {
        MMV_LOG_ERR("err>the picture's channel is not open, taking the picture without it");
        return nullptr;
    }
    return static_cast<tagMMV*>(hMmv);
}

}  // namespace

void mmvTakePicSetErrInfo(tagMMVTAKEPICCTX* pstCtx, const char* pcText) {
    if (pstCtx == nullptr || pcText == nullptr) return;
    kelto_strncpy_s(pstCtx->acErrInfo, sizeof(pstCtx->acErrInfo), pcText,
                    strnlen(pcText, sizeof(pstCtx->acErrInfo) - 1));
}

uint32_t mmvTakePicInit(tagMMVTAKEPICCTX* pstCtx, const tagMMVTAKEPICTURE* pstParams) {
    if (pstCtx == nullptr || pstParams == nullptr) return 0;
    const size_t length = strnlen(pstParams->acPath, sizeof(pstParams->acPath));
    // The path must end inside its field: an unterminated one is no usable path.
    if (pstParams->uiWidth == 0 || pstParams->uiHeight == 0 || length == 0 || length == sizeof(pstParams->acPath)) {
        mmvTakePicSetErrInfo(pstCtx, "param error!");
        MMV_LOG_ERR("param error");
        return 0;
    }
    memset(pstCtx, 0, sizeof(*pstCtx));
    pstCtx->hMmv = ListedChannel(pstParams->hChannel);
    pstCtx->uiCaptureId = pstParams->uiDevice;
    pstCtx->uiWidth = pstParams->uiWidth;
    pstCtx->uiHeight = pstParams->uiHeight;
    memcpy(pstCtx->acFilePath, pstParams->acPath, length + 1);
    return 1;
}

uint32_t mmvTakePicCapReopen(tagMMVTAKEPICCTX* pstCtx) {
    uint32_t cameras = 0;
    int32_t ret = VIMO_V_Engine_GetCameraCount(&cameras);
    if (ret != 0 || cameras == 0) {
        MMV_LOG_ERR("VIMO_V_Engine_GetCameraCount fail! ret(%d)", ret);
        return 0;
    }
    if (pstCtx->uiCaptureId >= cameras) {
        MMV_LOG_ERR("err>input param error, capture ID:%d", pstCtx->uiCaptureId);
        return 0;
    }
    tagMMVENGINECAMERA camera;
    memset(&camera, 0, sizeof(camera));
    ret = VIMO_V_Engine_EnumCamera(pstCtx->uiCaptureId, &camera);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Engine_EnumCamera:ret(%d)", ret);
        return 0;
    }
    uint32_t count = 0;
    ret = VIMO_V_Engine_GetCapabilityCount(&camera, &count);
    if (ret != 0 || count == 0) {
        MMV_LOG_ERR("err>VIMO_V_Engine_GetCapabilityCount:ret(%d), count:%d", ret, count);
        return 0;
    }
    if (count > kMaxCaps) {
        MMV_LOG_ERR("err>camera caps num change:%d to %d", count, kMaxCaps);
        count = kMaxCaps;
    }
    bool haveBest = false, haveLargest = false;
    VIMO_V_CAMERA_CAPABILITY best{}, largest{};
    for (uint32_t i = 0; i < count; ++i) {
        VIMO_V_CAMERA_CAPABILITY cap{};
        ret = VIMO_V_Engine_EnumCapability(&camera, i, &cap);
        if (ret != 0 || cap.uiFrameRate <= 4) {
            MMV_LOG_ERR("err>VIMO_V_Engine_EnumCapability:ret(%d)", ret);
            continue;
        }
        if (cap.uiWidth > kMaxCapWidth || cap.uiHeight > kMaxCapHeight) {
            MMV_LOG_ERR("err>wrong params");
            continue;
        }
        if (cap.uiFrameRate > 30) cap.uiFrameRate = 30;
        if (cap.uiWidth >= pstCtx->uiWidth && cap.uiHeight >= pstCtx->uiHeight) {
            if (!haveBest || cap.uiWidth < best.uiWidth || cap.uiHeight < best.uiHeight) {
                best = cap;
                haveBest = true;
            } else if (cap.uiWidth == best.uiWidth && cap.uiHeight == best.uiHeight &&
                       cap.uiFrameRate < best.uiFrameRate) {
                best.uiFrameRate = cap.uiFrameRate;
            }
        }
        if (!haveLargest || (cap.uiWidth >= largest.uiWidth && cap.uiHeight >= largest.uiHeight)) {
            largest = cap;
            haveLargest = true;
        }
    }
    if (!haveBest) {
        if (!haveLargest) {
            MMV_LOG_ERR("No capability found!");
            return 0;
        }
        MMV_LOG_INFO("use max capability!");
        best = largest;
    }
    pstCtx->uiCapWidth = best.uiWidth;
    pstCtx->uiCapHeight = best.uiHeight;
    pstCtx->uiCapFrameRate = best.uiFrameRate;
    MMV_LOG_INFO("Find capture capability: resolution(%u*%u), fps(%u)", best.uiWidth, best.uiHeight,
                 best.uiFrameRate);

    tagMMV* mmv = static_cast<tagMMV*>(pstCtx->hMmv);
    VIMO_V_CAPTURE_PARAMS params;
    memset(&params, 0, sizeof(params));
    // Only a capture the channel has is borrowed; otherwise one is opened for the picture.
    pstCtx->bBorrowed = mmv != nullptr && mmv->uiCaptureId == pstCtx->uiCaptureId && mmv->hCapture != 0;
    if (pstCtx->bBorrowed) {
        pstCtx->hCapture = mmv->hCapture;
        ret = VIMO_V_Capture_GetParams(pstCtx->hCapture, &params);
        if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Capture_GetParams:%d", ret);
        pstCtx->uiOldWidth = params.uiWidth;
        pstCtx->uiOldHeight = params.uiHeight;
        pstCtx->uiOldFrameRate = params.uiFrameRate;
        MMV_LOG_INFO("use current capture, capture's old params: (%u*%u), fps(%u)", params.uiWidth, params.uiHeight,
                     params.uiFrameRate);
        if (params.uiWidth == best.uiWidth && params.uiHeight == best.uiHeight &&
            params.uiFrameRate == best.uiFrameRate) {
            MMV_LOG_INFO("resolution not change,not restart capture.");
            return 1;
        }
        ret = VIMO_V_Capture_Stop(pstCtx->hCapture);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Capture_Stop:%d", ret);
            return 0;
        }
    } else {
        ret = VIMO_V_Capture_Create(&pstCtx->hCapture, &camera, 0);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Capture_Create:ret(%d)", ret);
            pstCtx->hCapture = 0;
            return 0;
        }
    }
    params.uiWidth = best.uiWidth;
    params.uiHeight = best.uiHeight;
    params.uiFrameRate = best.uiFrameRate;
    ret = VIMO_V_Capture_SetParams(pstCtx->hCapture, &params);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Capture_SetParams:%d", ret);
        return 0;
    }
    if (mmv != nullptr) {
        mmv->stCapability.uiWidth = best.uiWidth;
        mmv->stCapability.uiHeight = best.uiHeight;
        mmv->stCapability.uiFrameRate = best.uiFrameRate;
    }
    ret = VIMO_V_Capture_Start(pstCtx->hCapture);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Capture_Start:ret(%d)", ret);
        return 0;
    }
    return 1;
}

uint32_t mmvSavePicture(tagMMVTAKEPICCTX* pstCtx, const uint8_t* pucData, uint32_t uiLength) {
    if (pstCtx == nullptr || pucData == nullptr || uiLength == 0) return 0;
    // File names are UTF-8 here: text that is not is refused rather than written under a changed name.
    if (!IsUtf8(pstCtx->acFilePath)) {
        MEDIA_LOG(MEDIA_LOG_AUDIO, MediaLogLevel::Error, "err KELTO_Utf8ToLocale");
        return 0;
    }
    char path[kPathBytes];
    if (!CanonicalFilePath(pstCtx->acFilePath, path, sizeof(path))) {
        MMV_LOG_ERR("fail to PathCchCanonicalize: \"%s\".", pstCtx->acFilePath);
        return 0;
    }
    FILE* file = ZORP_Fopen(path, "wb");
    if (file == nullptr) {
        MMV_LOG_ERR("fail to create file: \"%s\".", path);
        return 0;
    }
    const size_t written = ZORP_Fwrite(pucData, uiLength, 1, file);
    // A file that was not written whole (a full disk) is no picture.
    const bool ok = ZORP_Fclose(file) == 0 && written == 1;
    if (!ok) MMV_LOG_ERR("fail to write file: \"%s\".", path);
    return ok ? 1 : 0;
}

uint32_t mmvTakePic(tagMMVTAKEPICCTX* pstCtx) {
    if (mmvTakePicCapReopen(pstCtx) == 0) {
        mmvTakePicSetErrInfo(pstCtx, "Fail to create or reopen capture, invalid device index or params!");
        return 0;
    }
    auto* buffer = static_cast<uint8_t*>(ZORP_MemMallocD(kPictureBufferBytes, __LINE__, __FILE__));
    if (buffer == nullptr) {
        MMV_LOG_ERR("alloc mem error!");
        mmvTakePicSetErrInfo(pstCtx, "MemAlloc Error!");
        return 0;
    }
    VIMO_V_FRAME snapshot{VIMO_V_FORMAT_PICTURE, 0, 0, buffer, kPictureBufferBytes};
    if (VIMO_V_Capture_GetSnapshot(pstCtx->hCapture, &snapshot) != 0) {
        MMV_LOG_ERR("err>VIMO_V_Capture_GetSnapshot");
        mmvTakePicSetErrInfo(pstCtx, "Fail to snapshot!");
        ZORP_MemFreeD(buffer, __LINE__, __FILE__);
        return 0;
    }
    pstCtx->uiPicWidth = snapshot.uiWidth;
    pstCtx->uiPicHeight = snapshot.uiHeight;
    // Never more than the buffer holds, whatever length comes back.
    const uint32_t length = snapshot.uiLength <= kPictureBufferBytes ? snapshot.uiLength : kPictureBufferBytes;
    const uint32_t saved = mmvSavePicture(pstCtx, buffer, length);
    ZORP_MemFreeD(buffer, __LINE__, __FILE__);
    if (saved == 0) {
        mmvTakePicSetErrInfo(pstCtx, "Fail to save picture! Please check your path carefully.");
        return 0;
    }
    return 1;
}

uint32_t mmvTakePicRestore(tagMMVTAKEPICCTX* pstCtx) {
    if (pstCtx == nullptr) return 0;
    tagMMV* mmv = static_cast<tagMMV*>(pstCtx->hMmv);
    if (pstCtx->bBorrowed) {
        if (pstCtx->uiCapWidth == pstCtx->uiOldWidth && pstCtx->uiCapHeight == pstCtx->uiOldHeight &&
            pstCtx->uiCapFrameRate == pstCtx->uiOldFrameRate) {
            MMV_LOG_INFO("resolution does not change, don't restart capture.");
            return 1;
        }
        if (pstCtx->uiOldWidth == 0 || pstCtx->uiOldHeight == 0 || pstCtx->uiOldFrameRate == 0) return 1;
    }
    if (pstCtx->hCapture == 0) return 1;  // nothing was opened
    int32_t ret = VIMO_V_Capture_Stop(pstCtx->hCapture);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Capture_Stop:%d", ret);
    if (!pstCtx->bBorrowed) {
        VIMO_V_Capture_Delete(pstCtx->hCapture);
        pstCtx->hCapture = 0;
        MMV_LOG_INFO("not current capture, delete the capture!");
        return 1;
    }
    if (ret != 0) return 0;
    VIMO_V_CAPTURE_PARAMS params;
    memset(&params, 0, sizeof(params));
    VIMO_V_Capture_GetParams(pstCtx->hCapture, &params);
    params.uiWidth = pstCtx->uiOldWidth;
    params.uiHeight = pstCtx->uiOldHeight;
    params.uiFrameRate = pstCtx->uiOldFrameRate;
    ret = VIMO_V_Capture_SetParams(pstCtx->hCapture, &params);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Capture_SetParams:%d", ret);
        return 0;
    }
    mmv->stCapability.uiWidth = pstCtx->uiOldWidth;
    mmv->stCapability.uiHeight = pstCtx->uiOldHeight;
    mmv->stCapability.uiFrameRate = pstCtx->uiOldFrameRate;
    ret = VIMO_V_Capture_Start(pstCtx->hCapture);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Capture_Start:ret(%d)", ret);
        return 0;
    }
    MMV_LOG_INFO("restore capture ok");
    return 1;
}

void mmvTakePicReportResult(tagMMVTAKEPICCTX* pstCtx, uint32_t uiResult) {
    if (pstCtx == nullptr) return;
    char text[256];
    memset(text, 0, sizeof(text));
    const char* source = uiResult == 0 ? pstCtx->acFilePath : pstCtx->acErrInfo;
    kelto_strncpy_s(text, sizeof(text), source, strnlen(source, sizeof(text) - 1));
    const PFN_MMV_TAKE_PICTURE_CALLBACK callback = g_OtherCallback.load();
    if (callback != nullptr) callback(uiResult, pstCtx->uiPicWidth, pstCtx->uiPicHeight, text);
    MMV_LOG_INFO("Take picture result: result(%u), width(%u), height(%u), path(%s)", uiResult, pstCtx->uiPicWidth,
                 pstCtx->uiPicHeight, text);
}

extern "C" {

int32_t MMVTakePicture(tagMMVTAKEPICTURE* pstParams) {
    tagMMVTAKEPICCTX ctx;
    memset(&ctx, 0, sizeof(ctx));
    uint32_t result = 1;
    if (mmvTakePicInit(&ctx, pstParams) == 1) {
        const uint32_t taken = mmvTakePic(&ctx);
        mmvTakePicRestore(&ctx);
        result = taken == 1 ? 0 : 1;
    }
    mmvTakePicReportResult(&ctx, result);
    return static_cast<int32_t>(result);
}

}  // extern "C"
