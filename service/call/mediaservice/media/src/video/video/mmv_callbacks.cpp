// Callback registration, the module-wide options, the inert entry points that keep the interface complete, and
// the audio feed of the channel recording.
#include "mmv_internal.h"

std::atomic<void*> g_ExRenderCallBack[4] = {};
std::atomic<PFN_MMV_TAKE_PICTURE_CALLBACK> g_OtherCallback{nullptr};
std::atomic<uint32_t> g_bSendEcPktInStream{0};

namespace {

// A registration the library logs and does not keep: its callback is never called.
int32_t LogOnly(const char* text, void* callback) {
    MMV_LOG_INFO(text, callback);
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    return MMV_RESULT_OK;
}

}  // namespace

extern "C" {

int32_t MMVSetCallback(PFN_MMV_EVENT_CALLBACK pfnCallback, void* pUser) {
    MMV_LOG_INFO("MMVSetCallback(%p,%p)", reinterpret_cast<void*>(pfnCallback), pUser);
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    // The user data first: an engine thread that sees the new callback must see its data.
    g_MMV.pEventUser.store(pUser);
    g_MMV.pfnEventCallback.store(pfnCallback);
    return MMV_RESULT_OK;
}

void MMVSetExRenderCallBack(PFN_MMV_FRAME_CALLBACK pfnLocal, PFN_MMV_FRAME_CALLBACK pfnRemote,
                            PFN_MMV_FRAME_CALLBACK pfnData) {
    g_ExRenderCallBack[MMV_FRAME_LOCAL].store(reinterpret_cast<void*>(pfnLocal));
    g_ExRenderCallBack[MMV_FRAME_REMOTE].store(reinterpret_cast<void*>(pfnRemote));
    g_ExRenderCallBack[MMV_FRAME_DATA].store(reinterpret_cast<void*>(pfnData));
}

void MMVSetSVCFrameCallBack(PFN_MMV_SVC_FRAME_CALLBACK pfnCallback) {
    g_ExRenderCallBack[MMV_FRAME_SVC].store(reinterpret_cast<void*>(pfnCallback));
}

void MMVSetTakePictureCallBack(PFN_MMV_TAKE_PICTURE_CALLBACK pfnCallback) { g_OtherCallback.store(pfnCallback); }

int32_t MMVSetCodecActionResCallback(void* pfnCallback) {
    return LogOnly("MMVSetCodecActionResCallback(%p)", pfnCallback);
}

int32_t MMVSetDecDuccCallback(void* pfnCallback) { return LogOnly("MMVSetDecDuccCallback(%p)", pfnCallback); }

int32_t MMVSetSarvoIFrameCallBack(void* pfnCallback) {
    return LogOnly("MMVSetSarvoIFrameCallBack(%p)", pfnCallback);
}

int32_t MMVSetSarvoSecCapsCallBack(void* pfnCallback) {
    return LogOnly("MMVSetSarvoSecCapsCallBack(%p)", pfnCallback);
}

int32_t MMVSetMTUCallBack(void* pfnCallback) { return LogOnly("MMVSetMTUCallBack(%p)", pfnCallback); }

int32_t MMVSetCHRCollectDuration(uint32_t uiDuration) {
    if (g_bMMVInited.load() == 0) return MMV_RESULT_UNINIT;
    g_MMV.uiChrCollectDuration.store(uiDuration);
    MMV_LOG_INFO("uiDuration: %u", uiDuration);
    return MMV_RESULT_OK;
}

int32_t MMVSetCabacEnable(uint32_t uiEnable) {
    if (g_bMMVInited.load() == 0) return MMV_RESULT_UNINIT;
    g_MMV.bShutDownCabac.store(uiEnable == 0 ? 1 : 0);
    MMV_LOG_INFO("bShutDownCabac: %u", g_MMV.bShutDownCabac.load());
    return MMV_RESULT_OK;
}

int32_t MMVSetEnableECPkt(uint32_t uiEnable) {
    MMV_LOG_INFO("MMVSetEnableECPkt(%u)", uiEnable);
    g_bSendEcPktInStream.store(uiEnable);
    return MMV_RESULT_OK;
}

// Inert entry points that log "RETURN".
int32_t MMVStartQXConf(uint32_t) { MMV_RETURN(MMV_RESULT_OK); }
int32_t MMVEndQXConf(void) { MMV_RETURN(MMV_RESULT_OK); }
int32_t MMVSetLocalLoopInConf(MMV_HANDLE, uint32_t) { MMV_RETURN(MMV_RESULT_OK); }
int32_t MMVSetRemoteLoop(MMV_HANDLE, uint32_t) { MMV_RETURN(MMV_RESULT_OK); }
int32_t MMVFreezeDecoder(MMV_HANDLE, uint32_t) { MMV_RETURN(MMV_RESULT_OK); }
int32_t MMVSetIpcHandle(void) { MMV_RETURN(MMV_RESULT_OK); }
int32_t MMVSetExtendRtpHeadId(MMV_HANDLE, uint32_t, uint32_t) { MMV_RETURN(MMV_RESULT_OK); }

// Inert entry points that answer 0.
int32_t MMVSetReqIdrUpdateDataWin(uint32_t) { return MMV_RESULT_OK; }
int32_t MMVSetLinkedInfo(void*, uint32_t, void*) { return MMV_RESULT_OK; }
int32_t MMVSetAppState(uint32_t) { return MMV_RESULT_OK; }
int32_t MMVSetNeedRemainFrame(MMV_HANDLE, uint32_t, uint32_t) { return MMV_RESULT_OK; }
int32_t MMVSetEncoderMaxCap(MMV_HANDLE, uint32_t, uint32_t, uint32_t, uint32_t) { return MMV_RESULT_OK; }
int32_t MMVSvcSetSsrcRange(uint32_t, uint32_t) { return MMV_RESULT_OK; }
int32_t MMVSetLineBandWidth(MMV_HANDLE, uint32_t) { return MMV_RESULT_OK; }
int32_t MMVSetRmtAuxDetectAddr(uint32_t, const char*, uint16_t, uint16_t) { return MMV_RESULT_OK; }
int32_t MMVSetRecvMultiplexMode(uint32_t, uint32_t, uint32_t, uint32_t) { return MMV_RESULT_OK; }
int32_t MMVSetClientKeepAlive(uint32_t, uint32_t, uint32_t, uint8_t, const void*) { return MMV_RESULT_OK; }

// Inert entry points without a result.
void MMVSetSporadicAntiPkt(uint32_t) {}
void MMVSetH264CIFEncFmt(uint32_t) {}
void MMVSetSecCloseTime(uint32_t) {}
void MMVSetMultiSliceMode(uint32_t) {}
void MMVSetRtpFlowCtrlMode(uint32_t) {}
void MMVSetDelayedPktMode(uint32_t) {}
void MMVSetReDecMode(uint32_t) {}
void MMVSetSuperDecMode(uint32_t) {}
void MMVSetDecArtifactFreezeCtrlMode(uint32_t) {}
void MMVSetH263PlusAuxEncFmt(uint32_t) {}
void MMVSetAuxRemotePort(uint32_t, uint32_t) {}
void MMVSetSendQos(uint32_t) {}
void MMVSetH265FrAdaptMode(uint32_t) {}

void MMVRecordStreamProc(void* pData, void* pData2, uint32_t* puiLength) {
    // A null length pointer carries nothing to record (the caller's fault, not a crash).
    const uint32_t length = puiLength != nullptr ? *puiLength : 0;
    const VIMO_V_HANDLE recorder = g_MMV.hRecorderEx.load();
    const void* data = pData != nullptr ? pData : pData2;
    const int32_t ret = VIMO_V_Recorder_InputAudioData(recorder, data, length);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Recorder_InputAudioData(%lx, %d)", static_cast<unsigned long>(recorder), length);
}

}  // extern "C"
