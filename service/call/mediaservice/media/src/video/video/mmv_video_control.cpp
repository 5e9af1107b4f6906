// Single parts of an open channel opened, closed, started and stopped by a control word, without the full open and
// close; the renders of a multi-stream channel's received streams started and stopped with them, and the render of
// one received stream added or renewed.
#include "mmv_svc.h"

namespace {

constexpr uint32_t kCapture = 1, kLocalRender = 2, kEncoder = 4, kDecoder = 8, kRemoteRender = 16;
constexpr uint32_t kOpen = 256, kClose = 512, kStart = 1024, kStop = 2048;

using PartStep = uint32_t (*)(tagMMV*);

struct PartCall {
    uint32_t bit;
    PartStep step;
};

uint32_t RemoteRenderStopped(tagMMV* mmv) {
    const uint32_t ret = StopRemoteRender(mmv);
    // The received streams' renders stop with it, whatever the remote render's own stop gave.
    if (mmv->bSvc != 0) StopRemoteSvcRender(mmv);
    return ret;
}

uint32_t RemoteRenderOpened(tagMMV* mmv) {
    // A multi-stream channel draws each received stream with its own render (added per stream).
    return mmv->bSvc != 0 ? 1 : OpenRemoteRender(mmv);
}

uint32_t RemoteRenderStarted(tagMMV* mmv) {
    if (mmv->bSvc == 0) return StartRemoteRender(mmv);
    StartRemoteSvcRender(mmv);
    return 1;
}

uint32_t CaptureStarted(tagMMV* mmv) {
    const uint32_t ret = StartCapture(mmv);
    if (mmv->hCapture != 0) CaptureRefreshView(mmv, 1);
    return ret;
}

// The parts of each operation in the order they are handled.
const PartCall kStopParts[] = {{kCapture, StopCapture},
                               {kEncoder, StopEncoder},
                               {kLocalRender, StopLocalRender},
                               {kDecoder, StopDecoder},
                               {kRemoteRender, RemoteRenderStopped}};
const PartCall kCloseParts[] = {{kLocalRender, CloseLocalRender},
                                {kRemoteRender, CloseRemoteRender},
                                {kDecoder, CloseDecoder},
                                {kEncoder, CloseEncoder},
                                {kCapture, CloseCapture}};
const PartCall kOpenParts[] = {{kCapture, OpenCapture},
                               {kEncoder, OpenEncoder},
                               {kDecoder, OpenDecoder},
                               {kLocalRender, OpenLocalRender},
                               {kRemoteRender, RemoteRenderOpened}};
const PartCall kStartParts[] = {{kRemoteRender, RemoteRenderStarted},
                                {kDecoder, StartDecoder},
                                {kLocalRender, StartLocalRender},
                                {kEncoder, StartEncoder},
                                {kCapture, CaptureStarted}};

// One operation over the selected parts: each part's bit is set in or cleared from the switch first, then its
// step runs. False at the first step that fails (the bits changed so far stay changed).
template <size_t N>
bool RunParts(tagMMV* mmv, uint32_t control, const PartCall (&parts)[N], uint32_t& word, bool set) {
    for (const PartCall& part : parts) {
        if ((control & part.bit) == 0) continue;
        word = set ? (word | part.bit) : (word & ~part.bit);
        if (part.step(mmv) == 0) return false;
    }
    return true;
}

}  // namespace

void StopRemoteSvcRender(tagMMV* pstMmv) {
    std::lock_guard<std::recursive_mutex> hold(pstMmv->svcLock);
    for (uint32_t i = 0; i < kSvcDownStreams; ++i) {
        MmvSvcDownStream& down = pstMmv->astSvcDownStream[i];
        if (down.bRenderStarted == 0 || down.hRender == 0) continue;
        const int32_t ret = VIMO_V_Render_Stop(down.hRender);
        if (ret != 0)
            MMV_LOG_ERR("err>VIMO_V_Render_Stop(remote render):ret(%d)", ret);
        else
            MMV_LOG_INFO("VIMO_V_Render_Stop ok");
        down.bRenderStarted = 0;
    }
}

void StartRemoteSvcRender(tagMMV* pstMmv) {
    std::lock_guard<std::recursive_mutex> hold(pstMmv->svcLock);
    for (uint32_t i = 0; i < kSvcDownStreams; ++i) {
        MmvSvcDownStream& down = pstMmv->astSvcDownStream[i];
        if (down.bRenderStarted != 0 || down.hRender == 0) continue;
        const int32_t ret = VIMO_V_Render_Start(down.hRender);
        if (ret != 0)
            MMV_LOG_ERR("err>VIMO_V_Render_Start(remote render):ret(%d)", ret);
        else
            MMV_LOG_INFO("VIMO_V_Render_Start ok");
        down.bRenderStarted = 1;
    }
}

extern "C" {

int32_t MMVVideoControl(MMV_HANDLE hMmv, uint32_t uiControl) {
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    if (hMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    if (!CheckInstance(hMmv)) {
        MMV_LOG_ERR("can not find the instance!");
        return MMV_RESULT_FAIL;
    }
    auto* mmv = static_cast<tagMMV*>(hMmv);
    // A channel opened for the local preview alone has none of the worker threads.
    if (mmv->hRecvThread == 0 && mmv->hNetThread == 0 && mmv->hIFrameThread == 0) {
        MMV_LOG_ERR("never opened yet");
        return MMV_RESULT_FAIL;
    }
    MMV_LOG_INFO("pstMmv is %x, channelSwitch is %x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mmv)),
                 uiControl);
    const bool done = ((uiControl & kStop) == 0 || RunParts(mmv, uiControl, kStopParts, mmv->uiStartSwitch, false)) &&
                      ((uiControl & kClose) == 0 || RunParts(mmv, uiControl, kCloseParts, mmv->uiOpenSwitch, false)) &&
                      ((uiControl & kOpen) == 0 || RunParts(mmv, uiControl, kOpenParts, mmv->uiOpenSwitch, true)) &&
                      ((uiControl & kStart) == 0 || RunParts(mmv, uiControl, kStartParts, mmv->uiStartSwitch, true));
    MMV_RETURN(done ? MMV_RESULT_OK : MMV_RESULT_FAIL);
}

int32_t MMVAddSvcRemoteRender(MMV_HANDLE hMmv, tagMMVSVCRENDER* pstRender) {
    if (hMmv == nullptr) {
        MMV_LOG_ERR("hMmv is null!");
        return MMV_RESULT_FAIL;
    }
    if (pstRender == nullptr) {
        MMV_LOG_ERR("pstRender is null!");
        return MMV_RESULT_FAIL;
    }
    // A closed channel's handle is never read.
    if (!CheckInstance(hMmv)) {
        MMV_LOG_ERR("can not find the instance!");
        return MMV_RESULT_FAIL;
    }
    auto* mmv = static_cast<tagMMV*>(hMmv);
    MMV_LOG_INFO("Add Remote Render(window: %u,ssrc: %u, %u*%u %u) start", pstRender->uiRender, pstRender->uiSsrc,
                 pstRender->uiWidth, pstRender->uiHeight, pstRender->uiFrameRate);
    std::lock_guard<std::recursive_mutex> hold(mmv->svcLock);
    const uint32_t index = SVCCreateDownStream(mmv, pstRender);
    if (index >= kSvcDownStreams) {
        MMV_LOG_ERR("SVCCreateDownStream fail, ssrc(%u) !", pstRender->uiSsrc);
        SVCReleaseDownStream(mmv, pstRender->uiSsrc);
        return MMV_RESULT_FAIL;
    }
    MmvSvcDownStream& down = mmv->astSvcDownStream[index];
    void* window = reinterpret_cast<void*>(static_cast<uintptr_t>(pstRender->uiRender));
    if (down.hWindow == window && down.bRenderStarted == 1 && down.bDecStarted == 1) {
        MMV_LOG_INFO("render is not changed, do nothing for downstream(%u)", index);
        return MMV_RESULT_OK;
    }
    if (window != nullptr) {
        // No other render keeps drawing into the window, and the stream's render in another window is closed
        // rather than left behind (or left showing there).
        DelWindowInUse(window);
        if (down.hRender != 0 && down.hWindow != window && MMVDisableSvcRemoteRender(mmv, index) == 0)
            MMV_LOG_ERR("err>MMVDisableSvcRemoteRender(index:%u)", index);
        if (MMVEnableSvcRemoteRender(mmv, window, index) == 0) {
            MMV_LOG_ERR("MMVEnableSvcRemoteRender fail, ssrc(%u) !", pstRender->uiSsrc);
            return MMV_RESULT_FAIL;
        }
    }
    if (down.bDecStarted != 1) {
        const int32_t ret = VIMO_V_Decoder_Start(down.hDecChannel);
        if (ret == 0) {
            down.bDecStarted = 1;
            MMV_LOG_INFO("VIMO_V_Decoder_Start ok");
        } else {
            MMV_LOG_ERR("err>VIMO_V_Decoder_Start(index:%u,ssrc:%u), :%d", index, pstRender->uiSsrc, ret);
        }
    }
    MMV_LOG_INFO("Add Remote Render ok");
    return MMV_RESULT_OK;
}

}  // extern "C"
