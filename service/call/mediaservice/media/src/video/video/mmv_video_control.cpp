// Single parts of an open channel opened, closed, started and stopped by a control word, without the full open and
// close; and the renders of a multi-stream channel's received streams started and stopped with them.
#include "mmv_internal.h"

namespace {

constexpr uint32_t kCapture = 1, kLocalRender = 2, kEncoder = 4, kDecoder = 8, kRemoteRender = 16;
constexpr uint32_t kOpen = 256, kClose = 512, kStart = 1024, kStop = 2048;
constexpr uint32_t kSvcDownStreams = 24;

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

}  // extern "C"
