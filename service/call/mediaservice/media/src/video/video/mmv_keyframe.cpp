// Requests of the far end handed over by the media service: a key frame, a received or an assigned TMMBR, and
// flow-control messages (accepted, no effect on the video).
#include "mmv_internal.h"

namespace {

constexpr uint32_t kDecoderTmmbrAttribute = 102;

// The checks of the flow-control operations, with their own texts: 0 when they pass.
int32_t FlowCheck(MMV_HANDLE hMmv) {
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("err>MMV not inited");
        return MMV_RESULT_UNINIT;
    }
    if (hMmv == nullptr) {
        MMV_LOG_ERR("err>NULL == hMmv");
        return MMV_RESULT_NULL_CHANNEL;
    }
    if (!CheckInstance(hMmv)) {
        MMV_LOG_ERR("err>FALSE == CheckInstance(pstMmv)");
        return MMV_RESULT_FAIL;
    }
    return MMV_RESULT_OK;
}

}  // namespace

extern "C" {

int32_t MMVSendKeyFrame(MMV_HANDLE hMmv) {
    const int32_t check = MmvCheckChannel(__func__, hMmv);
    if (check != MMV_RESULT_OK) return check;
    tagMMV* mmv = static_cast<tagMMV*>(hMmv);
    MMV_LOG_INFO("MMVSendKeyFrame(%08x) mediatype is %d", static_cast<unsigned>(reinterpret_cast<uintptr_t>(mmv)),
                 static_cast<int>(mmv->enMediaType));
    // The peer's request already came in the media stream and the media service was told (event 16).
    if (mmv->bKeyFrameAllowed.load() == 0) {
        MMV_LOG_INFO("do not send IDR requested by sip info");
        return MMV_RESULT_OK;
    }
    // EngineEncoderForceKeyFrame
    const int32_t ret = VIMO_V_Encoder_ForceKeyFrame(mmv->hEncChannel);
    if (ret != 0)
        MMV_LOG_ERR("err>VIMO_V_Encoder_ForceKeyFrame err ret:%d", ret);
    else
        MMV_LOG_INFO("VIMO_V_Encoder_ForceKeyFrame ok");
    return MMV_RESULT_OK;
}

int32_t MMVRecvTmmbr(MMV_HANDLE hMmv, uint32_t uiBitRate) {
    const int32_t check = MmvCheckChannel(__func__, hMmv);
    if (check != MMV_RESULT_OK) return check;
    const tagMMV* mmv = static_cast<tagMMV*>(hMmv);
    if (mmv->uiGrellMode1 != 1 && mmv->uiGrellMode2 != 1) return MMV_RESULT_OK;
    uint32_t rate = uiBitRate;
    const int32_t ret = VIMO_V_Decoder_SetHighExtAttribute(mmv->hDecChannel, kDecoderTmmbrAttribute, &rate);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Decoder_SetHighExtAttribute:ret(%d)", ret);
    return MMV_RESULT_OK;
}

int32_t MMVSetTmmbrBandwidth(MMV_HANDLE hMmv, uint32_t uiBitRate) {
    const int32_t check = MmvCheckChannel(__func__, hMmv);
    if (check != MMV_RESULT_OK) return check;
    const tagMMV* mmv = static_cast<tagMMV*>(hMmv);
    uint32_t rate = uiBitRate;
    if (mmv->uiTmmbrMaxBitRate != 0 && mmv->uiTmmbrMaxBitRate < rate) {
        MMV_LOG_INFO("TmmbrBandwidth:%u, TmmbrMaxBitRate:%u nCaptureType:%d", rate, mmv->uiTmmbrMaxBitRate,
                     static_cast<int>(mmv->enCaptureType));
        rate = mmv->uiTmmbrMaxBitRate;
    }
    MMV_LOG_INFO("uiTmmbrBandwidth:%u,  captureType:%d", rate, static_cast<int>(mmv->enCaptureType));
    const int32_t ret = VIMO_V_Encoder_SetAssignedTMMBR(mmv->hEncChannel, rate);
    if (ret != 0) {
        // The engine's own code would collide with the result codes: a refusal is a failure.
        MMV_LOG_ERR("VIMO_V_Encoder_SetAssignedTMMBR failed, ret:%d captureType:%d", ret,
                    static_cast<int>(mmv->enCaptureType));
        return MMV_RESULT_FAIL;
    }
    return MMV_RESULT_OK;
}

int32_t MMVEncoderSendFlowCtrlInd(MMV_HANDLE hMmv, uint32_t) {
    const int32_t check = FlowCheck(hMmv);
    if (check != MMV_RESULT_OK) return check;
    MMV_RETURN(MMV_RESULT_OK);
}

int32_t MMVEncoderSendFlowCtrlReq(MMV_HANDLE hMmv, uint32_t) {
    const int32_t check = FlowCheck(hMmv);
    if (check != MMV_RESULT_OK) return check;
    MMV_RETURN(MMV_RESULT_OK);
}

}  // extern "C"
