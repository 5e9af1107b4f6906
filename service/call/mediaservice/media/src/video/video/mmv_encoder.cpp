// The channel's encoder: created on the engine with its parameters, hooks and packet callbacks, connected to the
// capture, started, stopped and deleted. Each step compares the encoder bit of a wanted word with that of an
// actual word first.
#include <stdio.h>
#include <string.h>

#include "mmv_svc.h"

namespace {

// A mask for one bit in uiOpenSwitch, uiOpenedStatus, uiStartSwitch and uiStartedStatus. The other
// bits of these words must survive, hence the |= and &= ~ updates: 7 becomes 3 when the encoder
// bit is cleared.
constexpr uint32_t kEncoderBit = 4;
constexpr int32_t kCodecH264 = 0, kCodecH263 = 1;

// The engine carries a plain 64-bit user word, so the channel's address travels as that number.
// The same value is used to set and to remove the hook.
uint64_t UserOf(tagMMV* mmv) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mmv)); }

// The camera's capability lowers the encoder's size and rate to what the camera delivers. False: no standard
// H.263 size fits the camera.
bool FitCamera(tagMMV* mmv) {
    const VIMO_V_CAMERA_CAPABILITY& cap = mmv->stCapability;
    // Width and height are lowered independently for H.264, so the shape may change: 1280x720 on a
    // 1920x480 camera becomes 1280x480. A larger camera never raises the channel's values.
    if (mmv->iEncCodNo == kCodecH264) {
        if (cap.uiWidth < mmv->uiEncWidth) {
            MMV_LOG_INFO("(H264)change encoder width from %d to %d", static_cast<int>(mmv->uiEncWidth),
                         static_cast<int>(cap.uiWidth));
            mmv->uiEncWidth = cap.uiWidth;
        }
        if (cap.uiHeight < mmv->uiEncHeight) {
            MMV_LOG_INFO("(H264)change encoder height from %d to %d", static_cast<int>(mmv->uiEncHeight),
                         static_cast<int>(cap.uiHeight));
            mmv->uiEncHeight = cap.uiHeight;
        }
    } else if (mmv->iEncCodNo == kCodecH263 && (cap.uiWidth < mmv->uiEncWidth || cap.uiHeight < mmv->uiEncHeight)) {
        // H.263 allows only fixed picture sizes, so one dimension cannot be cut alone. The
        // camera's size goes in, and the helper replaces it in place with a standard one. On
        // failure the channel's size and rate stay untouched.
        uint32_t width = cap.uiWidth, height = cap.uiHeight;
        if (GetH263StantardSize(&width, &height) == 0) {
            MMV_LOG_ERR("err>GetH263StantardSize err");
            return false;
        }
        MMV_LOG_INFO("(H263)change encoder width from %d to %d | change encoder height from %d to %d",
                     static_cast<int>(mmv->uiEncWidth), static_cast<int>(width), static_cast<int>(mmv->uiEncHeight),
                     static_cast<int>(height));
        mmv->uiEncWidth = width;
        mmv->uiEncHeight = height;
    }
    // Applies to every codec, including those whose size was not looked at above.
    if (cap.uiFrameRate < mmv->uiEncFrameRate) {
        MMV_LOG_INFO("change encoder framerate from %d to %d", static_cast<int>(mmv->uiEncFrameRate),
                     static_cast<int>(cap.uiFrameRate));
        mmv->uiEncFrameRate = cap.uiFrameRate;
    }
    return true;
}

// Settings of a new engine encoder: the output hook of the projection stream, the tunnel modes and the crop.
void SetUpNewEncoder(tagMMV* mmv) {
    // Runs once per created encoder, not on a reopen. Failures in here are logged and do not stop
    // the open.
    const VIMO_V_HANDLE enc = mmv->hEncChannel;
    if (mmv->enCaptureType == MMV_CAPTURE_SARVO_AUX) {
        // RegisterEncoderChannelHooks
        if (VIMO_V_DFX_SetHookCallback(enc, UserOf(mmv), VIMO_V_HOOK_ENCODER_OUTPUT, HookEncoderOutput) == 0) {
            // The hook's time stamp and frame count restart with the new encoder, so nothing from
            // a deleted one carries over.
            mmv->uiHookTimeStamp.store(0);
            mmv->uiHookFrameCount.store(0);
            MMV_LOG_INFO("Register HookEncoderOutput ok!");
        } else {
            MMV_LOG_ERR("Register HookEncoderOutput err!");
        }
    }
    // An encoder whose coder the engine cannot set up for its frames tells the channel: its send side failed.
    int32_t ret = VIMO_V_Engine_SetMsgCallback(UserOf(mmv), VIMO_V_MSG_ENCODER_ERROR, enc, NotifyFromVIMO);
    if (ret != 0)
        MMV_LOG_ERR("err>VIMO_V_Engine_SetMsgCallback(VIMO_V_MSG_ENCODER_ERROR) err ret(%d)!userId:%p", ret,
                    static_cast<void*>(mmv));
    // Only the value 1 switches a mode on; 2, for example, is passed as 0. The local word comes
    // first and the remote one second, as the log below shows.
    const uint32_t grell[2] = {mmv->uiGrellMode1 == 1 ? 1u : 0u, mmv->uiGrellMode2 == 1 ? 1u : 0u};
    ret = VIMO_V_Encoder_SetHighExtAttribute(enc, VIMO_V_ENCODER_GRELL_MODE, grell);
    if (ret != 0)
        MMV_LOG_ERR("err>VIMO_V_Encoder_SetHighExtAttribute(VIMO_V_ENCODER_GRELL_MODE) local:%u remote:%u ret(%d)",
                    grell[0], grell[1], ret);
    const uint32_t crop = mmv->bEnableCrop;
    ret = VIMO_V_Encoder_SetHighExtAttribute(enc, VIMO_V_ENCODER_16BIT_CROP, &crop);
    MMV_LOG_INFO("VIMO_V_Encoder_SetHighExtAttribute(VIMO_V_ENCODER_16BIT_CROP) bEnableCrop:%u ret(%d)", crop, ret);
}

// The packet callbacks: the projection stream drops the engine's packets (its frames leave through the hook).
int32_t EncoderSetSendParams(tagMMV* mmv) {
    // The choice goes by enMediaType, while the output hook is registered by enCaptureType.
    const VIMO_V_PKT_CALLBACK send = mmv->enMediaType == MMV_SARVO_AUX ? VideoEncoderVirtualProc : VideoEncoderSendProc;
    int32_t ret = VIMO_V_Encoder_SetPktCallBack(mmv->hEncChannel, UserOf(mmv), send);
    // A failure here leaves the second callback unset, and the engine's code goes back to
    // OpenEncoder, which logs it.
    if (ret != 0) return ret;
    ret = VIMO_V_Encoder_SetUnsentPktCallBack(mmv->hEncChannel, UserOf(mmv), VideoGrellGetSockLen);
    return ret;
}

// The adaptive-rate stop: the ranges stay with the engine, the adapting ends.
void EngineStopArs(tagMMV* mmv) {
    MMV_LOG_INFO("stop Ars");
    uint32_t enable = 0;
    VIMO_V_ENCODER_ARS_PARAMS ars;
    memset(&ars, 0, sizeof ars);
    // The current ranges are read first because the engine takes the switch and the ranges in one
    // call; sending the zeroed record instead would overwrite them. If they cannot be read,
    // nothing is changed.
    int32_t ret = VIMO_V_Encoder_GetArsParams(mmv->hEncChannel, &enable, &ars);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Encoder_GetArsParams failed:ret(%d)", ret);
        return;
    }
    // Already off, so there is nothing to write back.
    if (enable == 0) return;
    ret = VIMO_V_Encoder_SetArsParams(mmv->hEncChannel, 0, &ars);
    if (ret != 0)
        MMV_LOG_ERR("err>stop ars failed:ret(%d)", ret);
    else
        MMV_LOG_INFO("stop ars ok");
}

}  // namespace

// Serves both the first open and a later change of parameters. Returns 0 for a null channel, a
// camera without a fitting H.263 size or a failed creation, and 1 otherwise, including when no
// open is wanted. Refused settings are logged and the open continues.
uint32_t OpenEncoder(tagMMV* pstMmv) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null");
        return 0;
    }
    tagMMV* mmv = pstMmv;
    MMV_LOG_INFO("OpenEncoder: %s", CaptureTypeText(mmv->enCaptureType));
    // An encoder already open is reconfigured: that is how new parameters reach it.
    if ((mmv->uiOpenSwitch & kEncoderBit) == 0) {
        MMV_LOG_INFO("OpenEncoder: not Opened, not Opening");
        return 1;
    }
    MMV_LOG_INFO("OpenEncoder: not Opened, Opening");
    // Done before the creation, so a camera that does not fit leaves no new encoder behind.
    if (mmv->enCaptureType == MMV_CAPTURE_CAMERA && mmv->hCapture != 0 && !FitCamera(mmv)) return 0;
    // A reopen finds the handle set and keeps the encoder with its hooks.
    if (mmv->hEncChannel == 0) {
        const int32_t ret = VIMO_V_Encoder_Create(&mmv->hEncChannel, 1, 0);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Encoder_Create:ret(%d)", ret);
            // Zero is what the rest of the code takes for "no encoder", so the handle must not
            // keep anything a failed creation may have written.
            mmv->hEncChannel = 0;
            return 0;
        }
        SetUpNewEncoder(mmv);
    }
    const VIMO_V_HANDLE enc = mmv->hEncChannel;
    // Outside the new-encoder block on purpose of effect: it runs on each open that gets this far,
    // so a mode switched to 1 after the creation is still picked up by a reopen.
    if (mmv->uiGrellMode1 == 1 || mmv->uiGrellMode2 == 1) {
        const int32_t ret = VIMO_V_Engine_SetMsgCallback(UserOf(mmv), VIMO_V_MSG_SENDER_TMMBR, enc, NotifyFromVIMO);
        if (ret != 0)
            MMV_LOG_ERR("err>VIMO_V_Engine_SetMsgCallback(VIMO_V_MSG_SENDER_TMMBR) err ret(%d)!userId:%p", ret,
                        static_cast<void*>(mmv));
    }
    uint32_t result = EncoderSetParams(mmv);
    if (result != 0) MMV_LOG_ERR("err>EncoderSetParams:ret(%d)", static_cast<int>(result));
    if (mmv->iEncCodNo == kCodecH264) {
        result = EncoderSetH264Params(mmv);
        if (result != 0) MMV_LOG_ERR("err>EncoderSetH264Params:ret(%d)", static_cast<int>(result));
        // Complexity control and the FIR response interval are set for H.264 channels that are not
        // cameras. They are sent only when nonzero, so a reopen with 0 leaves the engine's earlier
        // setting in place.
        if (mmv->enCaptureType != MMV_CAPTURE_CAMERA) {
            if (mmv->bComplexityCtrl != 0) {
                // EncoderEnableComplexityControl
                const int32_t ret = VIMO_V_Encoder_Enable_ComplexityControlQP(enc, 1);
                if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_Enable_ComplexityControlQP:ret(%d)", ret);
            }
            if (mmv->uiFirResponseInterval != 0) {
                // EncoderSetFirResponseInterval
                const int32_t ret = VIMO_V_Encoder_SetFirResponseInterval(enc, mmv->uiFirResponseInterval);
                if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetFirResponseInterval:ret(%d)", ret);
            }
        }
    }
    // The opened bit is still clear on a first open and after CloseEncoder, the cases in which the
    // encoder needs its packet callbacks. A reopen keeps those already registered.
    if ((mmv->uiOpenedStatus & kEncoderBit) == 0) {
        const int32_t ret = EncoderSetSendParams(mmv);
        if (ret != 0) MMV_LOG_ERR("err>EncoderSetSendParams:ret(%d)", ret);
    } else {
        MMV_LOG_INFO("update channparam no need setpktcallback!");
    }
    // Data channels are fixed at resize mode 1 and the projection stream at 0. The others use
    // their own eResizeMode, where 0 counts as not set and becomes 2.
    VIMO_V_ENCODER_PREPROCESS_PARAMS pre{0, 0, 0};
    if (mmv->enCaptureType == MMV_CAPTURE_SARVO_AUX)
        pre.uiResizeMode = 0;
    else if (mmv->enCaptureType == MMV_CAPTURE_DATA)
        pre.uiResizeMode = 1;
    else
        pre.uiResizeMode = mmv->eResizeMode != 0 ? mmv->eResizeMode : 2;
    int32_t ret = VIMO_V_Encoder_SetPreProcessParams(enc, &pre);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetPreProcessParams:ret(%d)", ret);
    // One connect attempt per encoder: a failed one is not retried by a later reopen.
    if (mmv->hCapture != 0 && mmv->bCaptureConnected == 0) {
        ret = VIMO_V_Capture_Connect(mmv->hCapture, enc);
        if (ret != 0)
            MMV_LOG_ERR("err>VIMO_V_Capture_Connect(capture,encoder):ret(%d)", ret);
        else
            MMV_LOG_INFO("VIMO_V_Capture_Connect ok");
        // Set after a failure too, which is what prevents the retry. CloseEncoder clears it, so a
        // newly created encoder gets its own attempt.
        mmv->bCaptureConnected = 1;
    }
    // Set last: the callback step above needs to see the bit as it was before this open.
    mmv->uiOpenedStatus |= kEncoderBit;
    return 1;
}

// Undoes the open in reverse: stop, disconnect the capture, remove the hook, delete. Engine errors
// on the way are logged and the teardown goes on, so a close that was started ends with the handle
// at 0 and the opened bit clear.
uint32_t CloseEncoder(tagMMV* pstMmv) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null");
        return 0;
    }
    tagMMV* mmv = pstMmv;
    MMV_LOG_INFO("CloseEncoder: %s", CaptureTypeText(mmv->enCaptureType));
    // The caller must have cleared the encoder bit in uiOpenSwitch beforehand; while it is still
    // wanted, or if it was never opened, this returns 1 and changes nothing.
    if (MmvSwitchState("CloseEncoder", kCloseTexts, kEncoderBit, mmv->uiOpenedStatus, mmv->uiOpenSwitch) != kOnlyActual)
        return 1;
    // StopEncoder compares the start words itself. With this bit left set it would see a start
    // still wanted and return without stopping, and a running encoder would then be deleted.
    mmv->uiStartSwitch &= ~kEncoderBit;
    const uint32_t stopped = StopEncoder(mmv);
    if (stopped != 1) MMV_LOG_ERR("err>StopEncoder:ret(%d)", static_cast<int>(stopped));
    // The disconnect needs both handles, so it has to come before the encoder is deleted and its
    // handle zeroed.
    if (mmv->hCapture != 0 && mmv->hEncChannel != 0) {
        const int32_t ret = VIMO_V_Capture_Disconnect(mmv->hCapture, mmv->hEncChannel);
        if (ret != 0)
            MMV_LOG_ERR("err>VIMO_V_Capture_Disconnect(capture,encoder):ret(%d)", ret);
        else
            MMV_LOG_INFO("VIMO_V_Capture_Disconnect ok");
        mmv->bCaptureConnected = 0;
    }
    if (mmv->hEncChannel != 0) {
        // The hook goes before the encoder, so no frame reaches a channel that is going.
        if (mmv->enCaptureType == MMV_CAPTURE_SARVO_AUX) {
            // DeregisterEncoderChannelHooks
            if (VIMO_V_DFX_SetHookCallback(mmv->hEncChannel, UserOf(mmv), VIMO_V_HOOK_ENCODER_OUTPUT, nullptr) != 0)
                MMV_LOG_ERR("Deregister HookEncoderOutput err");
            else
                MMV_LOG_INFO("DeRegister HookEncoderOutput ok!");
        }
        const int32_t ret = VIMO_V_Encoder_Delete(mmv->hEncChannel);
        if (ret != 0)
            MMV_LOG_ERR("err>VIMO_V_Encoder_Delete:ret(%d)", ret);
        else
            MMV_LOG_INFO("VIMO_V_Encoder_Delete ok");
        // Makes the next OpenEncoder create a new encoder and set it up again instead of using the
        // deleted handle.
        mmv->hEncChannel = 0;
    }
    if (mmv->bSvc == 1) {
        tagMMV_SVC_RESOLUTION_TABLE none{};
        SVCUpdateUpStream(mmv, &none);
        // The empty table starts the keep-alive, which a closing encoder must not leave running.
        mmvStopRTPKeepAliveThread(mmv);
    }
    mmv->uiOpenedStatus &= ~kEncoderBit;
    return 1;
}

// Starts the engine encoder, reports the codec and marks the channel started. A call with nothing
// to start returns 1. OpenEncoder should have run first: without a handle the engine start is
// skipped, yet the started bit is set.
uint32_t StartEncoder(tagMMV* pstMmv) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null");
        return 0;
    }
    tagMMV* mmv = pstMmv;
    MMV_LOG_INFO("StartEncoder: %s", CaptureTypeText(mmv->enCaptureType));
    if (MmvSwitchState("StartEncoder", kStartTexts, kEncoderBit, mmv->uiStartedStatus, mmv->uiStartSwitch) !=
        kOnlyWanted)
        return 1;
    // Multi-stream up-streams start themselves.
    if (mmv->bSvc != 1 && mmv->hEncChannel != 0) {
        // EngineEncoderStart
        const int32_t ret = VIMO_V_Encoder_Start(mmv->hEncChannel);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Encoder_Start:%d", ret);
            // Leaves before the started bit is set, so a later call with the start still wanted
            // tries again.
            MmvRaiseEvent(mmv, MMV_ERROR_START_SEND_ERROR, nullptr, 0);
            return 0;
        }
        MMV_LOG_INFO("VIMO_V_Encoder_Start ok");
        MMV_CODEC_INFO_DATA info;
        memset(&info, 0, sizeof info);
        info.uiDirection = 1;
        // A codec other than the two known here is logged as wrong, but the event still goes out
        // with this name.
        const char* name = "Unknown";
        if (mmv->iEncCodNo == kCodecH264)
            name = "H264";
        else if (mmv->iEncCodNo == kCodecH263)
            name = "H263";
        else
            MMV_LOG_ERR("err>wrong codec type:%d", static_cast<int>(mmv->iEncCodNo));
        // The size limit cuts a name that is too long and keeps the terminating zero.
        snprintf(info.acCodecName, sizeof info.acCodecName, "%s", name);
        MmvRaiseEvent(mmv, MMV_CODEC_INFO, &info, sizeof info);
    }
    // The send counters begin at zero for every start, including multi-stream channels, which skip
    // the engine call above.
    mmv->uiRtpSendCount.store(0);
    mmv->uiRtcpSendCount.store(0);
    mmv->uiRtpSendErrCount.store(0);
    mmv->uiStartedStatus |= kEncoderBit;
    return 1;
}

// Needs the encoder bit cleared in uiStartSwitch first, as CloseEncoder does; otherwise it returns
// 1 without touching the engine.
uint32_t StopEncoder(tagMMV* pstMmv) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null");
        return 0;
    }
    tagMMV* mmv = pstMmv;
    MMV_LOG_INFO("StopEncoder: %s", CaptureTypeText(mmv->enCaptureType));
    if (MmvSwitchState("StopEncoder", kStopTexts, kEncoderBit, mmv->uiStartedStatus, mmv->uiStartSwitch) != kOnlyActual)
        return 1;
    // Mirrors the condition in StartEncoder, so a multi-stream channel just loses its started bit
    // here. The encoder is stopped before its rate adaptation is switched off.
    if (mmv->bSvc != 1 && mmv->hEncChannel != 0) {
        EngineStopEncoder(mmv->hEncChannel);
        EngineStopArs(mmv);
    }
    // Cleared even if the engine refused the stop, since EngineStopEncoder logs the error and
    // returns nothing.
    mmv->uiStartedStatus &= ~kEncoderBit;
    return 1;
}

// Works on a bare handle and touches no channel state, so the started bit remains the caller's
// task.
void EngineStopEncoder(VIMO_V_HANDLE hEncChannel) {
    MMV_LOG_INFO("VIMO_V_Encoder_Stop: hEncChannel:(%x)", static_cast<unsigned>(hEncChannel));
    const int32_t ret = VIMO_V_Encoder_Stop(hEncChannel);
    if (ret != 0)
        MMV_LOG_ERR("err>VIMO_V_Encoder_Stop:%d", ret);
    else
        MMV_LOG_INFO("VIMO_V_Encoder_Stop ok");
}

// Connects an encoder directly to a decoder. In contrast to the stop above, the engine's code is
// returned, with 0 as success, so the caller can react.
int32_t EngineEncoderConnect(VIMO_V_HANDLE hEncChannel, VIMO_V_HANDLE hDecChannel) {
    MMV_LOG_INFO("vimo_V_Encoder_Connect hEncChannel:%x hDecChannel:%x", static_cast<unsigned>(hEncChannel),
                 static_cast<unsigned>(hDecChannel));
    const int32_t ret = VIMO_V_Encoder_Connect(hEncChannel, hDecChannel);
    if (ret != 0)
        MMV_LOG_ERR("err>VIMO_V_Encoder_Connect:ret(%d)", ret);
    else
        MMV_LOG_INFO("VIMO_V_Encoder_Connect ok");
    return ret;
}
