// The channel's two renders: the local one shows the capture, the remote one the decoder. Both follow the state
// table of the pipeline steps (wanted word against status word); the remote twin differs in a few steps, marked
// where they fall. DelWindowInUse frees a window from whichever render holds it before another takes it.
#include "mmv_internal.h"

namespace {

// These are masks, not indexes: 2 is bit 1 and 16 is bit 4. The same bit stands for the render in
// uiOpenSwitch, uiStartSwitch, uiOpenedStatus and uiStartedStatus, so a channel with both renders
// running has 18 set in uiStartedStatus. The steps below change a word only with the mask of their
// own render, which leaves the other bits alone.
constexpr uint32_t kLocalBit = 2, kRemoteBit = 16;

const char* Name(bool local) { return local ? "local render" : "remote render"; }

// Hands out a reference to the channel's own handle field, so a create or a delete through it
// updates the channel directly.
VIMO_V_HANDLE& RenderOf(tagMMV* mmv, bool local) { return local ? mmv->hLclRender : mmv->hRmtRender; }

void LogCaptureType(const tagMMV* mmv) { MMV_LOG_INFO("%s", CaptureTypeText(mmv->enCaptureType)); }

// Removes the stream of a render, logged with the render's texts.
void RemoveStream(VIMO_V_HANDLE render, bool local) {
    MMV_LOG_INFO("VIMO_V_Render_RemoveStream:render(%x)", static_cast<unsigned>(render));
    const int32_t ret = VIMO_V_Render_RemoveStream(render);
    if (ret != 0)
        MMV_LOG_ERR("err>VIMO_V_Render_RemoveStream(%s):ret(%d)", local ? "localrender,capture" : "render,decoder",
                    ret);
    else
        MMV_LOG_INFO("VIMO_V_Render_RemoveStream ok");
}

// Deletes the render and forgets its handle whatever the engine answers.
void DeleteRender(VIMO_V_HANDLE& render, bool local) {
    const int32_t ret = VIMO_V_Render_Delete(render);
    if (ret != 0)
        MMV_LOG_ERR("err>VIMO_V_Render_Delete(%s):ret(%d)", Name(local), ret);
    else
        MMV_LOG_INFO("VIMO_V_Render_Delete ok");
    // The reference leads back to the channel's field, so the next OpenRender finds 0 and creates
    // a render instead of reusing a deleted handle.
    render = 0;
}

// Code 3 gives 270; a code outside 1 to 3 gives 0, so an unexpected value leaves the picture
// unrotated.
uint32_t RotationDegrees(uint32_t code) {
    switch (code) {
        case 1: return 90;
        case 2: return 180;
        case 3: return 270;
        default: return 0;
    }
}

// Returns 0 for success and non-zero for failure, the opposite of the open, start, stop and close
// steps, which return 1 when all is well. OpenRender tears the render down on a non-zero result.
uint32_t SetParams(tagMMV* mmv, VIMO_V_HANDLE render, bool local) {
    VIMO_V_RENDER_PARAMS params{};
    // With bRmtLyncGate at 1 both renders get mode 0, the local one too, whatever display mode the
    // channel has stored.
    params.eDisplayMode = mmv->bRmtLyncGate == 1 ? 0 : (local ? mmv->uiLclDisplayMode : mmv->uiRmtDisplayMode);
    params.eRotateAngle = RotationDegrees(local ? mmv->uiLclRotate : mmv->uiRmtRotate);
    params.uiMirror = 0;
    params.uiReserved = 0;
    params.uiFrameRate = 30;
    MMV_LOG_INFO("%s default no mirror", local ? "local" : "remote");
    if (local && mmv->bSvc == 1 && mmv->uiSvcMode == 2)
        MMV_LOG_INFO("PC VIMO_V_Render_SetParams uiFrameRate(%ufps)", params.uiFrameRate);
    else
        MMV_LOG_INFO("VIMO_V_Render_SetParams uiFrameRate(%ufps)", params.uiFrameRate);
    if (local) {
        MMV_LOG_INFO("VIMO_V_Render_SetParams hLclRender:%x", static_cast<unsigned>(render));
    } else {
        MMV_LOG_INFO("VIMO_V_Render_SetParams hRender:%x, stRenderParam.eDisplayMode:%d, stRenderParam.eRotateAngle:%d",
                     static_cast<unsigned>(render), static_cast<int>(params.eDisplayMode),
                     static_cast<int>(params.eRotateAngle));
    }
    // A missing render counts as success: the mode and rotation stay in the channel, and
    // OpenRender applies them once a render exists.
    if (render == 0) {
        if (local) MMV_LOG_INFO("VIMO_V_Render_SetParams, but render is null");
        else MMV_LOG_ERR("err>VIMO_V_Render_SetParams, but render is null");
        return 0;
    }
    const int32_t ret = VIMO_V_Render_SetParams(render, &params);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Render_SetParams:ret(%d)", ret);
        return 1;
    }
    MMV_LOG_INFO("VIMO_V_Render_SetParams ok");
    return 0;
}

// Creates or reuses the render, sets its start image, attaches the source and applies the
// parameters; the opened bit is set only when all of that is through. A result of 1 can also mean
// that nothing was wanted or that the window or source is not there yet, so callers must look at
// uiOpenedStatus to know whether the render is open. 0 stands for a null channel or an engine
// failure.
uint32_t OpenRender(tagMMV* mmv, bool local, const char* step) {
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null");
        return 0;
    }
    LogCaptureType(mmv);
    const uint32_t bit = local ? kLocalBit : kRemoteBit;
    // The status is passed as 0 instead of uiOpenedStatus, so only the wanted bit decides. A
    // render that is already open runs through the step again and picks up a new source or new
    // parameters.
    if (MmvSwitchState(step, kOpenTexts, bit, 0, mmv->uiOpenSwitch) == kNeither) MMV_RETURN(1u);
    void* window = local ? mmv->hLclWindow : mmv->hRmtWindow;
    if (window == nullptr) {
        if (local) MMV_LOG_ERR("err>but the window is null");
        else MMV_LOG_INFO("but the window is null");
        return 1;
    }
    VIMO_V_HANDLE& render = RenderOf(mmv, local);
    if (render != 0) {
        // A local render is taken off its stream and stopped before it is set up again; a remote one keeps
        // running and gets a stream only when the decoder is new.
        if (local) {
            MMV_LOG_INFO("VIMO_V_Render_RemoveStream:render=%x, local render", static_cast<unsigned>(render));
            VIMO_V_Render_Stop(render);
            VIMO_V_Render_RemoveStream(render);
            // With the started bit cleared, the next StartLocalRender sees a render that is wanted
            // but not running and starts it again; left set, the restart would be skipped.
            mmv->uiStartedStatus &= ~kLocalBit;
        }
    } else {
        MMV_LOG_INFO("VIMO_V_Render_Create:%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)));
        const int32_t ret = VIMO_V_Render_Create(&render, window, 0);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Render_Create(%s):ret(%d)", Name(local), ret);
            // The field goes back to 0 whatever the failed create left in it, so the next open
            // tries to create again.
            render = 0;
            return 0;
        }
        MMV_LOG_INFO("VIMO_V_Render_Create(%s) ok, %s:%x", Name(local), local ? "hLclRender" : "hRmtRender",
                     static_cast<unsigned>(render));
        // A fresh remote render has no stream yet. Raising the flag forces the AddStream below
        // even when the decoder itself is an old one.
        if (!local) mmv->bIsNewDec = 1;
    }
    const VIMO_V_HANDLE source = local ? mmv->hCapture : mmv->hDecChannel;
    // The render is kept without a stream and the opened bit is not set here. For a new remote
    // render bIsNewDec stays 1, so a later open with a decoder attaches the stream then.
    if (source == 0) {
        MMV_LOG_ERR(local ? "err>capture handle is null!" : "err>decoder handle is null!");
        return 1;
    }
    const uint32_t img = RenderSetStartImg(mmv, local);
    // A missing start image does not stop the opening; the failure is only logged.
    if (img != 0) MMV_LOG_ERR("err>RenderSetStartImg:ret(%d)", static_cast<int>(img));
    // The local render lost its stream above, or is new, and needs one each time. The remote one
    // is attached once per new decoder or new render: the first open finds bIsNewDec at 1,
    // attaches and sets it to 0, and a second open with the same decoder goes straight to the
    // parameters.
    if (local || mmv->bIsNewDec == 1) {
        int32_t ret;
        if (local) {
            MMV_LOG_INFO("VIMO_V_Render_AddStream:local render(%x), capture(%x)", static_cast<unsigned>(render),
                         static_cast<unsigned>(source));
        } else {
            // Cleared before the result is known. If AddStream fails, the render is deleted, and
            // the create in the next open raises the flag again.
            mmv->bIsNewDec = 0;
            MMV_LOG_INFO("VIMO_V_Render_AddStream:remote render(%x), decoder(%x), pstMmv->bIsNewDec:%u",
                         static_cast<unsigned>(render), static_cast<unsigned>(source), mmv->bIsNewDec);
        }
        ret = VIMO_V_Render_AddStream(render, source);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Render_AddStream(%s):ret(%d)", local ? "render,capture" : "render,decoder", ret);
            MMV_LOG_INFO("VIMO_V_Render_Delete %s:%x", local ? "hLclRender" : "hRmtRender",
                         static_cast<unsigned>(render));
            DeleteRender(render, local);
            return 0;
        }
        MMV_LOG_INFO("VIMO_V_Render_AddStream ok");
    }
    const uint32_t ret = local ? LocalRenderSetParams(mmv) : RemoteRenderSetParams(mmv, render);
    if (ret != 0) {
        MMV_LOG_ERR("err>%s:ret(%d)", local ? "LocalRenderSetParams" : "RemoteRenderSetParams", static_cast<int>(ret));
        // By now a stream is attached, so it is taken off before the render is deleted.
        RemoveStream(render, local);
        DeleteRender(render, local);
        return 0;
    }
    mmv->uiOpenedStatus |= bit;
    return 1;
}

// Stops only a render whose started bit is set while its start switch is cleared. The caller must
// therefore clear the bit in uiStartSwitch first; otherwise this returns 1 and the render keeps
// running.
uint32_t StopRender(tagMMV* mmv, bool local, const char* step) {
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null");
        return 0;
    }
    LogCaptureType(mmv);
    const uint32_t bit = local ? kLocalBit : kRemoteBit;
    if (MmvSwitchState(step, kStopTexts, bit, mmv->uiStartedStatus, mmv->uiStartSwitch) != kOnlyActual)
        MMV_RETURN(1u);
    const VIMO_V_HANDLE render = RenderOf(mmv, local);
    if (local) MMV_LOG_INFO("pstMmv->hLclRender is %x", static_cast<unsigned>(render));
    if (render != 0) {
        if (local)
            MMV_LOG_INFO("vimo_V_StopRender Local :render(%x), hCapture: (%x)", static_cast<unsigned>(render),
                         static_cast<unsigned>(mmv->hCapture));
        else
            MMV_LOG_INFO("vimo_V_StopRender Remote :render(%x), hDecChannel: (%x)", static_cast<unsigned>(render),
                         static_cast<unsigned>(mmv->hDecChannel));
        EngineStopRender(render, local ? mmv->hCapture : mmv->hDecChannel);
    }
    // EngineStopRender gives no result, so the render counts as stopped even if the engine
    // refused; the bit is cleared as well when there was no handle.
    mmv->uiStartedStatus &= ~bit;
    return 1;
}

// Starts only a render that is wanted and not yet running. With uiStartSwitch 18 and
// uiStartedStatus 2, the local call does nothing, while the remote call starts its render and
// brings the status to 18.
uint32_t StartRender(tagMMV* mmv, bool local, const char* step) {
    if (mmv == nullptr) {
        if (local) MMV_LOG_ERR("err>pstMmv is null");
        else MMV_LOG_ERR("pstMmv is null");
        return 0;
    }
    LogCaptureType(mmv);
    const uint32_t bit = local ? kLocalBit : kRemoteBit;
    if (MmvSwitchState(step, kStartTexts, bit, mmv->uiStartedStatus, mmv->uiStartSwitch) != kOnlyWanted)
        MMV_RETURN(1u);
    // Returns 1 with the started bit still clear, so a later call tries again once the channel has
    // a capture type. The same holds for a missing render below.
    if (local && mmv->enCaptureType == MMV_CAPTURE_EMPTY) {
        MMV_LOG_ERR("err>capture is empty, do not start");
        return 1;
    }
    const VIMO_V_HANDLE render = RenderOf(mmv, local);
    if (render == 0) return 1;
    if (local)
        MMV_LOG_INFO("vimo_V_StartRender local:render(%x), hCapture: (%x)", static_cast<unsigned>(render),
                     static_cast<unsigned>(mmv->hCapture));
    else
        MMV_LOG_INFO("vimo_V_StartRender remote:render(%x), hDecChannel: (%x)", static_cast<unsigned>(render),
                     static_cast<unsigned>(mmv->hDecChannel));
    // Leaving before the bit is set keeps the render in the wanted but not running state, which
    // lets the next call retry.
    if (EngineStartRender(render, local ? mmv->hCapture : mmv->hDecChannel) != 0) return 0;
    mmv->uiStartedStatus |= bit;
    return 1;
}

// Takes the render down in reverse order of its setup: stop, remove the stream, delete, then clear
// the opened bit. It acts only if the opened bit is set and the caller has already cleared the bit
// in uiOpenSwitch.
uint32_t CloseRender(tagMMV* mmv, bool local, const char* step) {
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv is null");
        return 0;
    }
    LogCaptureType(mmv);
    const uint32_t bit = local ? kLocalBit : kRemoteBit;
    if (MmvSwitchState(step, kCloseTexts, bit, mmv->uiOpenedStatus, mmv->uiOpenSwitch) != kOnlyActual)
        MMV_RETURN(1u);
    // StopRender acts only on a render that is no longer wanted, so without this line the stop
    // below would return with the render still running.
    mmv->uiStartSwitch &= ~bit;
    const uint32_t stopped = local ? StopLocalRender(mmv) : StopRemoteRender(mmv);
    // A failed stop does not end the close; the stream and the render are still removed.
    if (stopped != 1) {
        if (local) MMV_LOG_ERR("err>StopLocalRender:%d", static_cast<int>(stopped));
        else MMV_LOG_ERR("err>StopRemoteRender:ret(%d)", static_cast<int>(stopped));
    }
    VIMO_V_HANDLE& render = RenderOf(mmv, local);
    if (render != 0) {
        if (local) {
            RemoveStream(render, local);
            MMV_LOG_INFO("EngineCloseLocalRender: VIMO_V_Render_Delete &pstMmv->hLclRender:(%x), "
                         "pstMmv->hLclRender:(%x)",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(&render)), static_cast<unsigned>(render));
        } else {
            MMV_LOG_INFO("EngineCloseRemoteRender: VIMO_V_Render_RemoveStream:render(%x) channel(%x)",
                         static_cast<unsigned>(render), static_cast<unsigned>(mmv->hDecChannel));
            RemoveStream(render, local);
            MMV_LOG_INFO("VIMO_V_Render_Delete &pstMmv->hRmtRender:(%x), pstMmv->hRmtRender:(%x)",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(&render)), static_cast<unsigned>(render));
        }
        DeleteRender(render, local);
        if (local)
            MMV_LOG_INFO("pstMmv->hLclWindow:%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(mmv->hLclWindow)));
    }
    mmv->uiOpenedStatus &= ~bit;
    return 1;
}

// Closes one render of a channel that is still wanted: the switches are put back afterwards and the window is
// forgotten, so the render stays down until the channel gets a window again.
void CloseForWindow(tagMMV* mmv, bool local) {
    const uint32_t bit = local ? kLocalBit : kRemoteBit;
    // Both words are saved because CloseRender clears the start bit itself. With both at 18 and
    // the local render to close, they drop to 16 during the close and return to 18, while the
    // opened and started status lose bit 2.
    const uint32_t open = mmv->uiOpenSwitch, start = mmv->uiStartSwitch;
    mmv->uiOpenSwitch &= ~bit;
    const uint32_t ret = local ? CloseLocalRender(mmv) : CloseRemoteRender(mmv);
    if (ret != 1) MMV_LOG_ERR("err>%s:%d", local ? "CloseLocalRender" : "CloseRemoteRender", static_cast<int>(ret));
    mmv->uiOpenSwitch = open;
    mmv->uiStartSwitch = start;
    // Cleared last, since CloseRender still logs the local window. The switches ask for the render
    // again by now, and this null is what makes OpenRender return early.
    if (local) mmv->hLclWindow = nullptr;
    else mmv->hRmtWindow = nullptr;
}

}  // namespace

// Returns the engine's own code, where 0 is success; StartRender turns it into its 1 or 0.
int32_t EngineStartRender(VIMO_V_HANDLE hRender, VIMO_V_HANDLE hSource) {
    (void)hSource;
    const int32_t ret = VIMO_V_Render_Start(hRender);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Render_Start(render,capture):%d", ret);
    else MMV_LOG_INFO("VIMO_V_Render_Start ok");
    return ret;
}

void EngineStopRender(VIMO_V_HANDLE hRender, VIMO_V_HANDLE hSource) {
    (void)hSource;
    const int32_t ret = VIMO_V_Render_Stop(hRender);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Render_Stop:%d", ret);
    else MMV_LOG_INFO("VIMO_V_Render_Stop ok");
}

uint32_t OpenLocalRender(tagMMV* pstMmv) { return OpenRender(pstMmv, true, "OpenLocalRender"); }
uint32_t OpenRemoteRender(tagMMV* pstMmv) { return OpenRender(pstMmv, false, "OpenRemoteRender"); }
uint32_t CloseLocalRender(tagMMV* pstMmv) { return CloseRender(pstMmv, true, "CloseLocalRender"); }
uint32_t CloseRemoteRender(tagMMV* pstMmv) { return CloseRender(pstMmv, false, "CloseRemoteRender"); }
uint32_t StartLocalRender(tagMMV* pstMmv) { return StartRender(pstMmv, true, "StartLocalRender"); }
uint32_t StartRemoteRender(tagMMV* pstMmv) { return StartRender(pstMmv, false, "StartRemoteRender"); }
uint32_t StopLocalRender(tagMMV* pstMmv) { return StopRender(pstMmv, true, "StopLocalRender"); }
uint32_t StopRemoteRender(tagMMV* pstMmv) { return StopRender(pstMmv, false, "StopRemoteRender"); }

// 4 marks a null channel, apart from the 1 that SetParams returns when the engine refuses. The
// handle comes from the channel here, while the remote twin takes it from its caller.
uint32_t LocalRenderSetParams(tagMMV* pstMmv) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return 4;
    }
    return SetParams(pstMmv, pstMmv->hLclRender, true);
}

uint32_t RemoteRenderSetParams(tagMMV* pstMmv, VIMO_V_HANDLE hRender) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return 4;
    }
    return SetParams(pstMmv, hRender, false);
}

// Stops at the first channel that holds the window and frees one use of it per call. Within a
// channel the multi-stream entries are checked first, then the local window, then the remote one.
void DelWindowInUse(void* hWindow) {
    if (hWindow == nullptr) {
        MMV_LOG_ERR("err>window is null");
        return;
    }
    // The walk only finds the holder; the render is closed after it, without the list held.
    tagMMV* holder = nullptr;
    enum { kNone, kSvc, kLocal, kRemote } match = kNone;
    uint32_t entry = 0;
    for (tagMMV* mmv : MmvChannels()) {
        // The downstream table is searched only for multi-stream channels, and the loop ends at
        // its first hit, so entry belongs to that hit. Without a hit, the channel's plain local
        // and remote windows are still compared.
        if (mmv->bSvc == 1) {
            for (uint32_t i = 0; i < 24 && match == kNone; ++i) {
                if (mmv->astSvcDownStream[i].hWindow == hWindow) {
                    MMV_LOG_INFO("%x is using %x as svc [%u] remote window, closing",
                                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(mmv)),
                                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(hWindow)), i);
                    match = kSvc;
                    entry = i;
                }
            }
        }
        if (match == kNone && mmv->hLclWindow == hWindow) {
            MMV_LOG_INFO("%x is using %x as local window, closing",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(mmv)),
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(hWindow)));
            match = kLocal;
        }
        if (match == kNone && mmv->hRmtWindow == hWindow) {
            MMV_LOG_INFO("%x is using %x as remote window, closing",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(mmv)),
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(hWindow)));
            match = kRemote;
        }
        if (match != kNone) {
            holder = mmv;
            break;
        }
    }
    // A multi-stream window is closed by its table index; the other two go through CloseForWindow,
    // which keeps the channel's switches.
    if (match == kSvc) {
        MMV_LOG_INFO("close svc [%u] remote window, closing", entry);
        if (MMVDisableSvcRemoteRender(holder, entry) == 0) MMV_LOG_ERR("err>MMVDisableSvcRemoteRender(index:%u)", entry);
    } else if (match == kLocal || match == kRemote) {
        CloseForWindow(holder, match == kLocal);
    }
    MMV_LOG_DEBUG("RETURN");
}
