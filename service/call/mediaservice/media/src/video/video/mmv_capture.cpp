// The channel's capture: creating the engine capture (on a camera or without one), sizing it, connecting it to the
// encoder, starting and stopping it with its input thread, and deleting it. Each step compares the capture bit of
// a wanted word with that of an actual word first.
#include <string.h>

#include "mmv_internal.h"

namespace {

constexpr uint32_t kCaptureBit = 1;
constexpr uint32_t kEncoderBit = 4;
constexpr uint32_t kHookLocalFrame = VIMO_V_HOOK_CAPTURE_FRAME;

StateCase CaptureState(const char* step, const char* const texts[4], uint32_t actual, uint32_t wanted) {
    return MmvSwitchState(step, texts, kCaptureBit, actual, wanted);
}

void RaiseStartSendError(tagMMV* mmv) { MmvRaiseEvent(mmv, MMV_ERROR_START_SEND_ERROR, nullptr, 0); }

uint32_t Clamp(uint32_t value, uint32_t low, uint32_t high) { return value < low ? low : (value > high ? high : value); }

// Creates the engine capture when wanted and not yet opened. False: created nothing without a camera (result 0).
bool CreateCapture(tagMMV* mmv) {
    tagMMVENGINECAMERA camera{};
    int32_t ret;
    if (mmv->enCaptureType == MMV_CAPTURE_CAMERA) {
        MMV_LOG_INFO("VIMO_V_Engine_EnumCamera:uiCaptureId(%d)", static_cast<int>(mmv->uiCaptureId));
        ret = VIMO_V_Engine_EnumCamera(mmv->uiCaptureId, &camera);
        MMV_LOG_INFO("VIMO_V_Engine_EnumCamera:ret(%d)", ret);
        if (ret != 0) {
            MMV_LOG_ERR("err>capture change:from %d to %d", MMV_CAPTURE_CAMERA, MMV_CAPTURE_DEFAULT);
            mmv->enCaptureType = MMV_CAPTURE_DEFAULT;
        } else {
            memcpy(g_acCurrCaptureName, camera.acName, sizeof(g_acCurrCaptureName));
            g_acCurrCaptureName[sizeof(g_acCurrCaptureName) - 1] = '\0';
            memcpy(g_acCurrCaptureID, camera.acUniqueName, sizeof(g_acCurrCaptureID));
            g_acCurrCaptureID[sizeof(g_acCurrCaptureID) - 1] = '\0';
            g_hMMVCurr.store(mmv);
            MMV_LOG_INFO("stCaptureName:%s, ID:%s", g_acCurrCaptureName, g_acCurrCaptureID);
            ret = VIMO_V_Capture_Create(&mmv->hCapture, &camera, 0);
            if (ret != 0) {
                RaiseStartSendError(mmv);
                MMV_LOG_ERR("err>VIMO_V_Capture_Create:ret(%d)", ret);
                MMV_LOG_ERR("err>capture change:from %d to %d", MMV_CAPTURE_CAMERA, MMV_CAPTURE_DEFAULT);
                mmv->enCaptureType = MMV_CAPTURE_DEFAULT;
                mmv->hCapture = 0;
            }
        }
    }
    if (mmv->enCaptureType != MMV_CAPTURE_CAMERA) {
        ret = VIMO_V_Capture_Create(&mmv->hCapture, nullptr, 0);
        if (ret != 0) {
            RaiseStartSendError(mmv);
            MMV_LOG_ERR("err>VIMO_V_Capture_Create:ret(%d)", ret);
            mmv->hCapture = 0;
            return false;
        }
    }
    MMV_LOG_INFO("VIMO_V_Capture_Create ok! pstMmv->hCapture:%x", static_cast<unsigned>(mmv->hCapture));
    mmv->uiOpenedStatus |= kCaptureBit;
    return true;
}

// The working size of the capture (and, for a camera, the wanted size and rate written to *want).
void SizeCapture(tagMMV* mmv, VIMO_V_CAMERA_CAPABILITY* want) {
    const bool forEncoder = (mmv->uiOpenSwitch & kEncoderBit) != 0 || mmv->bSvc != 0;
    switch (mmv->enCaptureType) {
    case MMV_CAPTURE_DATA:
    case MMV_CAPTURE_SARVO_AUX: {
        int32_t width = 0, height = 0;
        if (mmv->pfnCaptureDataSize != nullptr) {
            mmv->pfnCaptureDataSize(&width, &height);
        } else if (mmv->pfnCaptureData != nullptr) {
            uint32_t w = 0, h = 0;
            mmv->pfnCaptureData(nullptr, &w, &h);
            width = static_cast<int32_t>(w);
            height = static_cast<int32_t>(h);
        }
        mmv->stCapability.uiWidth = static_cast<uint32_t>(width);
        mmv->stCapability.uiHeight = static_cast<uint32_t>(height);
        mmv->stCapability.uiFrameRate = 0;
        MMV_LOG_INFO("data size:%d x %d", width, height);
        break;
    }
    case MMV_CAPTURE_EMPTY: break;
    case MMV_CAPTURE_CAMERA:
        if (forEncoder) {
            MMV_LOG_INFO("NEGO param size:%dx%d-%dfps", static_cast<int>(mmv->uiCamWidth),
                         static_cast<int>(mmv->uiCamHeight), static_cast<int>(mmv->uiCamFrameRate));
            if (mmv->uiCamWidth != 0 && mmv->uiCamHeight != 0 && mmv->uiCamFrameRate != 0) {
                *want = {mmv->uiCamWidth, mmv->uiCamHeight, mmv->uiCamFrameRate, 0};
            } else {
                *want = {mmv->uiEncWidth, mmv->uiEncHeight, mmv->uiEncFrameRate, 0};
            }
            if (mmv->uiResolutionAdjNum >= 2) {
                // The table holds four steps; a larger count reads no further.
                const uint32_t n = mmv->uiResolutionAdjNum < 4 ? mmv->uiResolutionAdjNum : 4;
                for (uint32_t i = 0; i < n; ++i)
                    if (mmv->astResolutionAdj[i].uiMaxFrameRate > want->uiFrameRate)
                        want->uiFrameRate = mmv->astResolutionAdj[i].uiMaxFrameRate;
            }
            MMV_LOG_INFO("capture size:%dx%d, framerate:%u, bSvc:%d", static_cast<int>(want->uiWidth),
                         static_cast<int>(want->uiHeight), want->uiFrameRate, static_cast<int>(mmv->bSvc));
        } else {
            *want = {mmv->stLclRect.uiWidth, mmv->stLclRect.uiHeight, 15, 0};
            MMV_LOG_INFO("capture is using LCLRENDER size:%dx%d", static_cast<int>(want->uiWidth),
                         static_cast<int>(want->uiHeight));
        }
        break;
    default:  // default and picture
        if (forEncoder) {
            mmv->stCapability.uiWidth = mmv->uiEncWidth;
            mmv->stCapability.uiHeight = mmv->uiEncHeight;
            mmv->stCapability.uiFrameRate = mmv->uiEncFrameRate;
            MMV_LOG_INFO("capture is using ENCODER size:%dx%d %dfps", static_cast<int>(mmv->uiEncWidth),
                         static_cast<int>(mmv->uiEncHeight), static_cast<int>(mmv->uiEncFrameRate));
        } else {
            mmv->stCapability.uiWidth = mmv->stLclRect.uiWidth;
            mmv->stCapability.uiHeight = mmv->stLclRect.uiHeight;
            mmv->stCapability.uiFrameRate = 15;
            MMV_LOG_INFO("capture is using LCLRENDER size:%dx%d", static_cast<int>(mmv->stLclRect.uiWidth),
                         static_cast<int>(mmv->stLclRect.uiHeight));
        }
        break;
    }
}

void ConnectToEncoder(tagMMV* mmv) {
    if (mmv->bSvc != 0) {
        for (int i = 0; i < 4; ++i) {
            MmvSvcUpStream& up = mmv->astSvcUpStream[i];
            if (mmv->hCapture == 0 || up.hEncChannel == 0 || up.bConnectedToCapture != 0) continue;
            const int32_t ret = VIMO_V_Capture_Connect(mmv->hCapture, up.hEncChannel);
            if (ret == 0) {
                up.bConnectedToCapture = 1;
                MMV_LOG_INFO("VIMO_V_Capture_Connect ok cap(%p) index(%d) ssrc(%d)",
                             reinterpret_cast<void*>(mmv->hCapture), i, static_cast<int>(up.uiSsrc));
            } else {
                MMV_LOG_ERR("err>VIMO_V_Capture_Connect(capture,encoder):ret(%d) index(%d) ssrc(%d)", ret, i,
                            static_cast<int>(up.uiSsrc));
            }
        }
        return;
    }
    if (mmv->hEncChannel == 0 || mmv->bCaptureConnected != 0) return;
    MMV_LOG_INFO("VIMO_V_Capture_Connect hCapture:%x hEncChannel:%x", static_cast<unsigned>(mmv->hCapture),
                 static_cast<unsigned>(mmv->hEncChannel));
    const int32_t ret = VIMO_V_Capture_Connect(mmv->hCapture, mmv->hEncChannel);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Capture_Connect(capture,encoder):ret(%d)", ret);
    } else {
        MMV_LOG_INFO("VIMO_V_Capture_Connect ok");
    }
    mmv->bCaptureConnected = 1;
}

void SetLocalFrameHook(tagMMV* mmv, bool add) {
    const char* step = add ? "RegisterLocalFrameCallback" : "DeRegisterLocalFrameCallback";
    const int32_t ret = VIMO_V_DFX_SetHookCallback(mmv->hCapture, reinterpret_cast<uintptr_t>(mmv), kHookLocalFrame,
                                                   add ? CallbackLocalFrame : nullptr);
    if (ret != 0) {
        MMV_LOG_ERR("%s Return : %d", step, ret);
    } else {
        MMV_LOG_INFO("%s %p OK", step, static_cast<void*>(mmv));
    }
}

void Disconnect(tagMMV* mmv) {
    if (mmv->bSvc != 0) {
        for (int i = 0; i < 4; ++i) {
            MmvSvcUpStream& up = mmv->astSvcUpStream[i];
            if (up.hEncChannel == 0 || up.bConnectedToCapture != 1 || mmv->hCapture == 0) continue;
            const int32_t ret = VIMO_V_Capture_Disconnect(mmv->hCapture, up.hEncChannel);
            if (ret == 0) {
                up.bConnectedToCapture = 0;
                MMV_LOG_INFO("EngineCaptureClose: VIMO_V_Capture_Disconnect ok svc(%d) cap(%p) ssrc(%d)", i,
                             reinterpret_cast<void*>(mmv->hCapture), static_cast<int>(up.uiSsrc));
            } else {
                MMV_LOG_ERR("EngineCaptureClose: err>VIMO_V_Capture_Disconnect(capture,encoder):ret(%d) svc(%d) ssrc(%d)",
                            ret, i, static_cast<int>(up.uiSsrc));
            }
        }
        return;
    }
    if (mmv->hCapture == 0 || mmv->hEncChannel == 0) return;
    MMV_LOG_INFO("EngineCaptureClose: VIMO_V_Capture_Disconnect pstMmv->hCapture:(%x), pstMmv->hEncChannel:(%x)",
                 static_cast<unsigned>(mmv->hCapture), static_cast<unsigned>(mmv->hEncChannel));
    const int32_t ret = VIMO_V_Capture_Disconnect(mmv->hCapture, mmv->hEncChannel);
    if (ret != 0) {
        MMV_LOG_ERR("EngineCaptureClose: err>VIMO_V_Capture_Disconnect(capture,encoder):ret(%d)", ret);
    } else {
        MMV_LOG_INFO("EngineCaptureClose: VIMO_V_Capture_Disconnect succ!");
    }
    mmv->bCaptureConnected = 0;
}

}  // namespace

const char* CaptureTypeText(uint32_t type) {
    switch (type) {
    case MMV_CAPTURE_DEFAULT: return "capture type:default";
    case MMV_CAPTURE_EMPTY: return "capture type:empty";
    case MMV_CAPTURE_CAMERA: return "capture type:camera";
    case MMV_CAPTURE_PICTURE: return "capture type:picture";
    case MMV_CAPTURE_DATA: return "capture type:data";
    case MMV_CAPTURE_SARVO_AUX: return "capture type:sarvoaux";
    default: return "capture type:unknown";
    }
}

uint32_t CaptureSetParams(tagMMV* mmv) {
    VIMO_V_CAPTURE_PARAMS params{};
    params.uiWidth = Clamp(mmv->stCapability.uiWidth, 96, 1920);
    params.uiHeight = Clamp(mmv->stCapability.uiHeight, 96, 1200);
    params.uiFrameRate = mmv->stCapability.uiFrameRate;
    params.uiRotation = mmv->uiRotation <= 3 ? mmv->uiRotation * 90 : mmv->uiRotation;
    params.uiSource = 0;

    VIMO_V_CAPTURE_PARAMS old{};
    VIMO_V_Capture_GetParams(mmv->hCapture, &old);
    MMV_LOG_INFO("old resolution is %ux%u@%ufps", old.uiWidth, old.uiHeight, old.uiFrameRate);
    bool restart = false;
    if ((old.uiHeight < params.uiHeight || old.uiWidth < params.uiWidth || old.uiFrameRate < params.uiFrameRate) &&
        (mmv->uiStartedStatus & kCaptureBit) != 0) {
        MMV_LOG_INFO("resolution change bigger! need restart");
        const int32_t ret = VIMO_V_Capture_Stop(mmv->hCapture);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Capture_Stop:%d", ret);
            return 1;
        }
        restart = true;
    }
    MMV_LOG_INFO("Capture Rotation choose %d, Rotation:%d, iRet:%d", static_cast<int>(mmv->uiRotation),
                 static_cast<int>(params.uiRotation), 0);
    MMV_LOG_INFO("Capture Param is %ux%u @%ufps, CaptureSource %d", params.uiWidth, params.uiHeight,
                 params.uiFrameRate, static_cast<int>(params.uiSource));
    int32_t ret = VIMO_V_Capture_SetParams(mmv->hCapture, &params);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Capture_SetParams:%d", ret);
        return 1;
    }
    VIMO_V_CAPTURE_CHR_PARAMS chr{};
    chr.auiWord[0] = 33;
    ret = VIMO_V_Capture_SetChrParams(mmv->hCapture, &chr);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Capture_SetChrParams:%d", ret);
    if (restart) {
        MMV_LOG_INFO("VIMO_V_Capture_Start:");
        ret = VIMO_V_Capture_Start(mmv->hCapture);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Capture_Start:%d", ret);
            return 1;
        }
    }
    return 0;
}

void CaptureRefreshView(tagMMV* mmv, uint32_t bAddView) {
    MMV_LOG_INFO("pstMmv:%u, bAddView:%u", static_cast<unsigned>(reinterpret_cast<uintptr_t>(mmv)), bAddView);
}

uint32_t OpenCapture(tagMMV* mmv) {
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null");
        return 0;
    }
    MMV_LOG_INFO("OpenCapture: %s", CaptureTypeText(mmv->enCaptureType));
    const StateCase state = CaptureState("OpenCapture", kOpenTexts, mmv->uiOpenedStatus, mmv->uiOpenSwitch);
    if (state == kNeither) MMV_RETURN(1u);
    if (state == kOnlyWanted && !CreateCapture(mmv)) return 0;

    VIMO_V_CAMERA_CAPABILITY want{};
    SizeCapture(mmv, &want);
    if (mmv->enCaptureType == MMV_CAPTURE_CAMERA) {
        if (GetCaptureCapability(mmv->uiCaptureId, want.uiWidth, want.uiHeight, want.uiFrameRate, mmv->bClarity,
                                 &mmv->stCapability) == 0) {
            MMV_LOG_ERR("err>OpenCapture, err to find video capability");
            MMV_LOG_INFO("VIMO_V_Capture_Delete hCapture:%x", static_cast<unsigned>(mmv->hCapture));
            const int32_t ret = VIMO_V_Capture_Delete(mmv->hCapture);
            if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Capture_Delete:ret(%d)", ret);
            mmv->hCapture = 0;
            mmv->uiOpenedStatus &= ~kCaptureBit;
            return 0;
        }
        MMV_LOG_INFO("OpenCapture, ok to find video capability");
        if (mmv->stCapability.uiType == 999) mmv->stCapability.uiType = 100;
        const uint32_t ret = CaptureSetParams(mmv);
        if (ret != 0) MMV_LOG_ERR("err>CaptureSetParams:ret(%d)", static_cast<int>(ret));
    }
    ConnectToEncoder(mmv);
    if (mmv->hLclWindow == nullptr && g_ExRenderCallBack[MMV_FRAME_LOCAL].load() != nullptr &&
        (mmv->enCaptureType == MMV_CAPTURE_CAMERA || mmv->enCaptureType == MMV_CAPTURE_PICTURE))
        SetLocalFrameHook(mmv, true);
    MMV_RETURN(1u);
}

uint32_t StartCapture(tagMMV* mmv) {
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null");
        return 0;
    }
    MMV_LOG_INFO("StartCapture: %s", CaptureTypeText(mmv->enCaptureType));
    if (CaptureState("StartCapture", kStartTexts, mmv->uiStartedStatus, mmv->uiStartSwitch) != kOnlyWanted)
        MMV_RETURN(1u);
    if (mmv->hCapture == 0) MMV_RETURN(1u);
    if (mmv->enCaptureType != MMV_CAPTURE_EMPTY) {
        MMV_LOG_INFO("VIMO_V_Capture_Start hCapture:%x", static_cast<unsigned>(mmv->hCapture));
        const int32_t ret = VIMO_V_Capture_Start(mmv->hCapture);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Capture_Start:ret(%d)", ret);
            RaiseStartSendError(mmv);
            return 0;
        }
        MMV_LOG_INFO("VIMO_V_Capture_Start ok");
    }
    if (mmv->enCaptureType != MMV_CAPTURE_CAMERA) {
        mmv->bCaptureThreadExit.store(0);
        pthread_t thread{};
        if (pthread_create(&thread, nullptr, MMVActiveCapture, mmv) != 0) {
            // Without its input thread the capture gets no frames: say so and leave it not started.
            MMV_LOG_ERR("err>pthread_create capture thread failed");
            if (mmv->enCaptureType != MMV_CAPTURE_EMPTY) VIMO_V_Capture_Stop(mmv->hCapture);
            return 0;
        }
        mmv->hCaptureThread = thread;
        MMV_LOG_INFO("pstMmv->hCaptureThread:0x%x", static_cast<unsigned>(thread));
    }
    mmv->uiStartedStatus |= kCaptureBit;
    return 1;
}

uint32_t StopCapture(tagMMV* mmv) {
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null");
        return 0;
    }
    MMV_LOG_INFO("StopCapture: %s", CaptureTypeText(mmv->enCaptureType));
    if (CaptureState("StopCapture", kStopTexts, mmv->uiStartedStatus, mmv->uiStartSwitch) != kOnlyActual)
        MMV_RETURN(1u);
    if (mmv->hCapture != 0) {
        if (mmv->enCaptureType != MMV_CAPTURE_EMPTY) {
            MMV_LOG_INFO("VIMO_V_Capture_Stop:");
            const int32_t ret = VIMO_V_Capture_Stop(mmv->hCapture);
            if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Capture_Stop:%d", ret);
        }
        MMV_LOG_INFO("hCaptureThread is %x, enCaptureType is %d", static_cast<unsigned>(mmv->hCaptureThread),
                     static_cast<int>(mmv->enCaptureType));
        if (mmv->enCaptureType != MMV_CAPTURE_CAMERA && mmv->hCaptureThread != 0) {
            mmv->bCaptureThreadExit.store(1);
            pthread_join(mmv->hCaptureThread, nullptr);
            mmv->hCaptureThread = 0;
        }
        CaptureRefreshView(mmv, 0);
    }
    mmv->uiStartedStatus &= ~kCaptureBit;
    return 1;
}

uint32_t CloseCapture(tagMMV* mmv) {
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null");
        return 0;
    }
    MMV_LOG_INFO("CloseCapture: %s", CaptureTypeText(mmv->enCaptureType));
    if (CaptureState("CloseCapture", kCloseTexts, mmv->uiOpenedStatus, mmv->uiOpenSwitch) != kOnlyActual)
        MMV_RETURN(1u);
    SetLocalFrameHook(mmv, false);
    mmv->uiStartSwitch &= ~kCaptureBit;
    const uint32_t stopped = StopCapture(mmv);
    if (stopped != 1) MMV_LOG_ERR("err>StopCapture:ret(%d)", static_cast<int>(stopped));
    Disconnect(mmv);
    if (mmv->hCapture != 0) {
        MMV_LOG_INFO("VIMO_V_Capture_Delete &pstMmv->hCapture:(%x), pstMmv->hCapture:(%x)",
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(&mmv->hCapture)),
                     static_cast<unsigned>(mmv->hCapture));
        const int32_t ret = VIMO_V_Capture_Delete(mmv->hCapture);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Capture_Delete:ret(%d)", ret);
        } else {
            MMV_LOG_INFO("VIMO_V_Capture_Delete (%p) ok", reinterpret_cast<void*>(mmv->hCapture));
            mmv->hCapture = 0;
            g_acCurrCaptureName[0] = '\0';
            g_acCurrCaptureID[0] = '\0';
            g_hMMVCurr.store(nullptr);
        }
    }
    mmv->uiOpenedStatus &= ~kCaptureBit;
    MMV_RETURN(1u);
}
