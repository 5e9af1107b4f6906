// Encoder settings changed on an open channel: the send FEC scheme, the deduction from the adaptive rate's
// maximum, the CABAC choice, and the HARQ capability (accepted, no effect). The new value stays in the channel
// whatever the engine answers, so a later open or parameter mapping uses it.
#include <algorithm>

#include "mmv_internal.h"

namespace {

constexpr uint32_t kEncoderOpenBit = 4;
constexpr int32_t kCodecH264 = 0;

// The checks of the FEC and deduction calls: initialised (2), then a null channel or one not listed (1).
int32_t CheckFecChannel(MMV_HANDLE hMmv) {
    if (hMmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null ");
        return MMV_RESULT_FAIL;
    }
    if (!CheckInstance(hMmv)) {
        MMV_LOG_ERR("can not find the instance!");
        return MMV_RESULT_FAIL;
    }
    return MMV_RESULT_OK;
}

bool Uninit() {
    if (g_bMMVInited.load() != 0) return false;
    MMV_LOG_ERR("mmv is uninit!");
    return true;
}

// The bit-rate range of an ordinary channel less the deduction: the widest range of the encoder and the adaptive
// table, the maximum lowered by the deduction (32 when it takes all) and held within 32..8000, the minimum at
// least 32 and never above the maximum.
void DeductedRange(const tagMMV* mmv, uint32_t deduct, uint32_t* low, uint32_t* high) {
    uint32_t l = mmv->uiEncMinBitrate, h = mmv->uiEncMaxBitrate;
    const uint32_t entries = std::min<uint32_t>(mmv->uiResolutionAdjNum, 4);
    for (uint32_t i = 0; i < entries; ++i) {
        l = std::min(l, mmv->astResolutionAdj[i].uiMinBitRate);
        h = std::max(h, mmv->astResolutionAdj[i].uiMaxBitRate);
    }
    uint32_t max = deduct < h ? h - deduct : 32;
    max = std::clamp<uint32_t>(max, 32, 8000);
    *high = max;
    *low = std::min(std::max<uint32_t>(l, 32), max);
}

}  // namespace

extern "C" {

int32_t MMVSetFecSend(MMV_HANDLE hMmv, const uint32_t* pstFecParams) {
    if (Uninit()) return MMV_RESULT_UNINIT;
    if (pstFecParams == nullptr) {
        MMV_LOG_ERR("err>pstFecParams is null ");
        return MMV_RESULT_FAIL;
    }
    const int32_t check = CheckFecChannel(hMmv);
    if (check != MMV_RESULT_OK) return check;
    auto* mmv = static_cast<tagMMV*>(hMmv);
    const uint32_t pt1 = pstFecParams[0], pt2 = pstFecParams[1], type = pstFecParams[2];
    MMV_LOG_INFO("Enter mediatype:%d fecparams(%08x)", static_cast<int>(mmv->enMediaType),
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(pstFecParams)));
    MMV_LOG_INFO("%s", CaptureTypeText(mmv->enCaptureType));
    if (mmv->hEncChannel != 0 && type != mmv->uiSendFecType) {
        mmv->uiSendFecType = type;
        mmv->uiFecPt1 = pt1;
        mmv->uiFecPt2 = pt2;
        uint32_t ret = EncoderSetParams(mmv);
        if (ret != 0) MMV_LOG_ERR("err>EncoderSetParams:ret(%d)", static_cast<int>(ret));
        ret = EncoderSetArsParams(mmv, 0);
        if (ret != 0) MMV_LOG_ERR("err>EncoderSetArsParams fec:ret(%d)", static_cast<int>(ret));
    }
    MMV_RETURN(MMV_RESULT_OK);
}

int32_t MMVSetModifyARSMaxBR(MMV_HANDLE hMmv, uint32_t uiDeduct) {
    if (Uninit()) return MMV_RESULT_UNINIT;
    const int32_t check = CheckFecChannel(hMmv);
    if (check != MMV_RESULT_OK) return check;
    auto* mmv = static_cast<tagMMV*>(hMmv);
    MMV_LOG_INFO("EncoderSetArsBitrate: deduct(%u) old(%u) svc(%u) mode(%u)", uiDeduct, mmv->uiAuxRateDeduct,
                 mmv->bSvc, mmv->uiSvcMode);
    if (mmv->bSvc == 1) {
        // The receive thread takes the deduction off the TMMBR values it passes on, under the same lock.
        if (mmv->uiSvcMode == 2) {
            ZORP_MutexLock(g_hSvcModifyMmv);
            mmv->uiAuxRateDeduct = uiDeduct;
            ZORP_MutexUnLock(g_hSvcModifyMmv);
        }
        MMV_RETURN(MMV_RESULT_OK);
    }
    if (mmv->hEncChannel == 0 || uiDeduct == mmv->uiAuxRateDeduct) MMV_RETURN(MMV_RESULT_OK);
    mmv->uiAuxRateDeduct = uiDeduct;
    uint32_t low = 0, high = 0;
    DeductedRange(mmv, uiDeduct, &low, &high);
    MMV_LOG_INFO("VIMO_V_Encoder_SetSendBitrateRange max(%u) min(%u)", high, low);
    // The engine takes the minimum first.
    const int32_t ret = VIMO_V_Encoder_SetSendBitrateRange(mmv->hEncChannel, low, high);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Encoder_SetSendBitrateRange:ret(%d)", ret);
        return MMV_RESULT_FAIL;
    }
    MMV_RETURN(MMV_RESULT_OK);
}

int32_t MMVEnableCabacEncode(MMV_HANDLE hMmv, uint32_t uiCabac) {
    const int32_t check = MmvCheckChannel("MMVEnableCabacEncode", hMmv);
    if (check != MMV_RESULT_OK) return check;
    auto* mmv = static_cast<tagMMV*>(hMmv);
    if (uiCabac == mmv->uiCabac) return MMV_RESULT_OK;
    const uint32_t opened = (mmv->uiOpenedStatus & kEncoderOpenBit) != 0 ? 1 : 0;
    MMV_LOG_INFO("enMediaType:%d bOpened:%u cabac from [%u] to [%u]", static_cast<int>(mmv->enMediaType), opened,
                 mmv->uiCabac, uiCabac);
    mmv->uiCabac = uiCabac;
    if (opened != 0 && mmv->iEncCodNo == kCodecH264) {
        const uint32_t ret = EncoderSetH264Params(mmv);
        if (ret != 0) MMV_LOG_ERR("err>EncoderSetH264Params:ret(%d)", static_cast<int>(ret));
    } else {
        MMV_LOG_INFO("now the codec[%d] is not H264!", static_cast<int>(mmv->iEncCodNo));
    }
    MMV_RETURN(MMV_RESULT_OK);
}

int32_t MMVSetHarqCap(MMV_HANDLE hMmv, uint32_t uiCap) {
    (void)hMmv;
    (void)uiCap;
    MMV_RETURN(MMV_RESULT_OK);
}

}  // extern "C"
