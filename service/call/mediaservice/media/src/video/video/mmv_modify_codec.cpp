// New encoder and decoder settings for an open channel: a changed codec description or updated channel rates and
// sizes go to the open encoder and decoder as new parameters; a camera may get a larger capability when the
// encoder now asks for more than it delivers. Both stay open and running.
#include <string.h>

#include "mmv_inspect.h"
#include "mmv_internal.h"

uint32_t DecoderSetParams(tagMMV* pstMmv);

namespace {

constexpr uint32_t kFlagMinFrameRate = 2, kFlagCodec = 16, kFlagHd = 32;
constexpr int32_t kCodecH264 = 0, kCodecH263 = 1, kCodecH265 = 2;

// Compares and stores the hardware-codec flag (non-zero: 1).
void TakeHdFlag(uint32_t* stored, uint16_t given) {
    const uint32_t hd = given != 0 ? 1 : 0;
    if (hd == *stored) {
        MMV_LOG_INFO("hd accelerate doesn't change");
    } else {
        MMV_LOG_INFO("hd accelerate change from %d to %d", static_cast<int>(*stored), static_cast<int>(hd));
        *stored = hd;
    }
}

// Step 7: a camera asked for more than its capability in use delivers gets a capability chosen again.
void FitCamera(tagMMV* mmv) {
    VIMO_V_CAMERA_CAPABILITY& cap = mmv->stCapability;
    const uint32_t w = mmv->uiEncWidth, h = mmv->uiEncHeight, fps = mmv->uiEncFrameRate;
    if (w <= cap.uiWidth && h <= cap.uiHeight && fps <= cap.uiFrameRate) return;
    MMV_LOG_INFO("maybe need restart camera:encoder(%dx%d@%dfps), camera(%dx%d@%dfps)", static_cast<int>(w),
                 static_cast<int>(h), static_cast<int>(fps), static_cast<int>(cap.uiWidth),
                 static_cast<int>(cap.uiHeight), static_cast<int>(cap.uiFrameRate));
    VIMO_V_CAMERA_CAPABILITY found{};
    if (GetCaptureCapability(mmv->uiCaptureId, w, h, fps, mmv->bClarity, &found) == 0) {
        MMV_LOG_ERR("err>can not find video capability");
        return;
    }
    MMV_LOG_INFO("ok to find video capability");
    if (found.uiType == 999) found.uiType = 100;
    if (found.uiWidth <= cap.uiWidth && found.uiHeight <= cap.uiHeight) {
        if (found.uiFrameRate <= cap.uiFrameRate) {
            MMV_LOG_INFO("needn't restart camera:encoder(%dx%d@%dfps), camera(%dx%d@%dfps)", static_cast<int>(w),
                         static_cast<int>(h), static_cast<int>(fps), static_cast<int>(cap.uiWidth),
                         static_cast<int>(cap.uiHeight), static_cast<int>(cap.uiFrameRate));
        } else {
            cap.uiFrameRate = found.uiFrameRate;
        }
        return;
    }
    MMV_LOG_INFO("need restart camera:encoder(%dx%d@%dfps), camera(%dx%d@%dfps to %dx%d@%dfps)", static_cast<int>(w),
                 static_cast<int>(h), static_cast<int>(fps), static_cast<int>(cap.uiWidth),
                 static_cast<int>(cap.uiHeight), static_cast<int>(cap.uiFrameRate), static_cast<int>(found.uiWidth),
                 static_cast<int>(found.uiHeight), static_cast<int>(found.uiFrameRate));
    MMV_LOG_INFO("changed capture param:");
    cap = found;
    // A running capture keeps its capability until its next start.
    StartCapture(mmv);
}

// The encoder step of MMVModifyCodec: false when the channel has no encoder.
bool ModifyEncoder(tagMMV* mmv, const tagMMVCODEC* codec) {
    if (mmv->hEncChannel == 0) {
        MMV_LOG_ERR("pstMmv or hEncChannel is null!");
        MMV_LOG_ERR("err>OnModifyEncoder:ret(%d)", MMV_RESULT_FAIL);
        return false;
    }
    const uint32_t fps = codec->usFrameRate, rate = codec->uiBitRate, minRate = codec->uiEncMinBitrate;
    const uint32_t maxRate = codec->uiEncMaxBitrate, w = codec->uiWidth, h = codec->uiHeight;
    const uint32_t minW = codec->uiMinWidth, minH = codec->uiMinHeight;
    uint32_t minFps = mmv->uiMinFramerate;
    if ((codec->uiFlag & kFlagMinFrameRate) != 0 && codec->uiMinFramerate > 1) minFps = codec->uiMinFramerate;
    if ((codec->uiFlag & kFlagHd) != 0) TakeHdFlag(&mmv->bHDEncoder, codec->usHdCodec);
    if ((codec->uiFlag & kFlagCodec) != 0) {
        const uint32_t pt = codec->uiPayloadType;
        if (pt > 95) {
            char name[sizeof codec->acCodecName + 1];
            memcpy(name, codec->acCodecName, sizeof codec->acCodecName);
            name[sizeof codec->acCodecName] = '\0';
            if (strcmp(name, "H264") == 0) mmv->iEncCodNo = kCodecH264;
            else if (strcmp(name, "H265") == 0) mmv->iEncCodNo = kCodecH265;
        } else if (pt == 34) {
            mmv->iEncCodNo = kCodecH263;
        }
        mmv->uiEncPayloadType = pt;
    }
    if (w == mmv->uiEncWidth && h == mmv->uiEncHeight && fps == mmv->uiEncFrameRate && rate == mmv->uiEncBitRate &&
        minRate == mmv->uiEncMinBitrate && maxRate == mmv->uiEncMaxBitrate && minW == mmv->uiEncMinWidth &&
        minH == mmv->uiEncMinHeight && minFps == mmv->uiMinFramerate) {
        MMV_LOG_ERR("err>nothing different");
        return true;
    }
    mmv->uiEncWidth = w;
    mmv->uiEncHeight = h;
    mmv->uiEncFrameRate = fps;
    mmv->uiEncBitRate = rate;
    mmv->uiEncMinBitrate = minRate;
    mmv->uiEncMaxBitrate = maxRate;
    mmv->uiEncMinWidth = minW;
    mmv->uiEncMinHeight = minH;
    mmv->uiMinFramerate = minFps;
    if (mmv->enCaptureType == MMV_CAPTURE_CAMERA) FitCamera(mmv);
    uint32_t ret = EncoderSetParams(mmv);
    if (ret != 0) MMV_LOG_ERR("err>EncoderSetParams:ret(%d)", static_cast<int>(ret));
    ret = EncoderSetArsParams(mmv, 0);
    if (ret != 0) MMV_LOG_ERR("err>EncoderSetArsParams:ret(%d)", static_cast<int>(ret));
    return true;
}

void ModifyDecoder(tagMMV* mmv, const tagMMVCODEC* codec) {
    MMV_LOG_INFO("OnModifyDecoder(%08x,%08x)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(mmv)),
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(codec)));
    if ((codec->uiFlag & kFlagHd) != 0) TakeHdFlag(&mmv->bHDDecoder, codec->usHdCodec);
    const uint32_t ret = DecoderSetParams(mmv);
    if (ret != 0) MMV_LOG_ERR("err>DecoderSetParams:ret(%d)", static_cast<int>(ret));
}

// The encoder part of MMVUpdateChanParams: false without an encoder.
bool UpdateEncoder(tagMMV* mmv, const tagMMVCHANPARAMS* p) {
    if (mmv->hEncChannel == 0) {
        MMV_LOG_ERR("pstMmv or hEncChannel is null!");
        MMV_LOG_ERR("err>UpdateChnEncoderParams:ret(%d)", MMV_RESULT_FAIL);
        return false;
    }
    mmv->uiEncWidth = p->uiWidth;
    mmv->uiEncHeight = p->uiHeight;
    mmv->uiEncFrameRate = p->uiFrameRate;
    mmv->uiEncBitRate = p->uiBitRate;
    mmv->uiEncMinBitrate = p->uiMinBitRate;
    mmv->uiEncMaxBitrate = p->uiMaxBitRate;
    mmv->uiMinFramerate = p->uiMinFrameRate;
    mmv->uiProfileLevel = p->uiLevel;
    mmv->ullAuxFormatCap = static_cast<uint64_t>(p->auiAuxFormatCap[1]) << 32 | p->auiAuxFormatCap[0];
    mmv->bVideoRateSubAux = p->bVideoRateSubAux;
    mmv->bEnableTmmbr = p->bTmmbrEnabled;
    mmv->uiLineBandwidth = p->uiLineBandWidth;
    MmvTakeArsTable(mmv, p->uiResolutionNum, p->astResolution);
    MMV_LOG_INFO("pstMmv->bVideoRateSubAux (%d)", static_cast<int>(mmv->bVideoRateSubAux));
    // With the rate taken off for the auxiliary stream, the basic record goes first so that the adaptive rate
    // starts from the new range.
    const bool basicFirst = mmv->bVideoRateSubAux == 1;
    for (int step = 0; step < 2; ++step) {
        if ((step == 0) == basicFirst) {
            const uint32_t ret = EncoderSetBasicParams(mmv);
            if (ret != 0) MMV_LOG_ERR("err>EncoderSetParams:ret(%d)", static_cast<int>(ret));
        } else {
            const uint32_t ret = EncoderSetArsParams(mmv, 0);
            if (ret != 0) MMV_LOG_ERR("err>EncoderSetArsParams:ret(%d)", static_cast<int>(ret));
        }
    }
    return true;
}

// The decoder part: the TMMBR rates are taken whether or not a decoder exists; false without one.
bool UpdateDecoder(tagMMV* mmv, const tagMMVCHANPARAMS* p) {
    mmv->uiTmmbrBitRate = p->uiBitRate > p->uiLineBandWidth ? p->uiBitRate : p->uiLineBandWidth;
    mmv->uiTmmbrMaxBitRate = p->uiMaxBitRate > p->uiLineBandWidth ? p->uiMaxBitRate : p->uiLineBandWidth;
    mmv->uiTmmbrMinBitRate = p->uiMinBitRate;
    if (mmv->hDecChannel == 0) {
        MMV_LOG_ERR("pstMmv or hDecChannel is null!");
        MMV_LOG_ERR("err>UpdateChnDecoderParams:ret(%d)", MMV_RESULT_FAIL);
        return false;
    }
    mmv->uiDecWidth = p->uiWidth;
    mmv->uiDecHeight = p->uiHeight;
    mmv->uiDecBitRate = p->uiBitRate;
    mmv->uiLineBandwidth = p->uiLineBandWidth;
    const uint32_t ret = DecoderSetParams(mmv);
    if (ret != 0) MMV_LOG_ERR("err>DecoderSetParams:ret(%d)", static_cast<int>(ret));
    return true;
}

}  // namespace

extern "C" {

int32_t MMVModifyCodec(MMV_HANDLE hMmv, tagMMVCODEC* pstCodec, uint32_t uiWhich) {
    const int32_t check = MmvCheckChange(hMmv, pstCodec, "pstCodec is null!", false);
    if (check != MMV_RESULT_OK) return check;
    auto* mmv = static_cast<tagMMV*>(hMmv);
    MmvInspectRefresh refresh{mmv};
    if ((uiWhich & 1u) != 0 && !ModifyEncoder(mmv, pstCodec)) return MMV_RESULT_FAIL;
    if ((uiWhich & 2u) != 0) ModifyDecoder(mmv, pstCodec);
    MMV_RETURN(MMV_RESULT_OK);
}

int32_t MMVUpdateChanParams(MMV_HANDLE hMmv, tagMMVCHANPARAMS* pstChanParams, uint32_t uiDirection) {
    const int32_t check = MmvCheckChange(hMmv, pstChanParams, "pstChanParams is null!", false);
    if (check != MMV_RESULT_OK) return check;
    auto* mmv = static_cast<tagMMV*>(hMmv);
    MmvInspectRefresh refresh{mmv};
    if ((uiDirection & 4u) != 0 && !UpdateEncoder(mmv, pstChanParams)) return MMV_RESULT_FAIL;
    if ((uiDirection & 8u) != 0 && !UpdateDecoder(mmv, pstChanParams)) return MMV_RESULT_FAIL;
    MMV_RETURN(MMV_RESULT_OK);
}

}  // extern "C"
