// Engine frame hooks that pass each frame, by address, to the application's external render callbacks.
#include "mmv_internal.h"

MmvFrameCounters g_stCBFrameCount;

namespace {

// Traces the first frame and then every period-th one.
bool CountFrame(std::atomic<uint32_t>& counter, uint32_t period) {
    const uint32_t n = counter.load(std::memory_order_relaxed);
    if (n % period == 0) {
        counter.store(1, std::memory_order_relaxed);
        return true;
    }
    counter.store(n + 1, std::memory_order_relaxed);
    return false;
}

void Forward(int kind, const VIMO_V_FRAME* frame) {
    auto callback = reinterpret_cast<PFN_MMV_FRAME_CALLBACK>(g_ExRenderCallBack[kind].load());
    if (frame != nullptr && callback != nullptr) callback(frame->uiWidth, frame->uiHeight, frame->pData, frame->uiLength);
}

}  // namespace

void CallbackLocalFrame(uint64_t, uint32_t, VIMO_V_FRAME* pstFrame) {
    if (CountFrame(g_stCBFrameCount.uiLocal, 300) && pstFrame != nullptr)
        MMV_TRACE_INFO("CallbackLocalFrame %d*%d ", static_cast<int>(pstFrame->uiWidth),
                       static_cast<int>(pstFrame->uiHeight));
    Forward(MMV_FRAME_LOCAL, pstFrame);
}

void CallbackRemoteFrame(uint64_t, uint32_t, VIMO_V_FRAME* pstFrame) { Forward(MMV_FRAME_REMOTE, pstFrame); }

void CallbackDataFrame(uint64_t, uint32_t, VIMO_V_FRAME* pstFrame) {
    if (CountFrame(g_stCBFrameCount.uiData, 20) && pstFrame != nullptr)
        MMV_TRACE_INFO("CallbackDataFrame %d*%d ", static_cast<int>(pstFrame->uiWidth),
                       static_cast<int>(pstFrame->uiHeight));
    Forward(MMV_FRAME_DATA, pstFrame);
}

void CallbackSVCFrame(uint64_t ullUser, uint32_t, VIMO_V_FRAME* pstFrame) {
    if (CountFrame(g_stCBFrameCount.uiSvc, 300) && pstFrame != nullptr)
        MMV_TRACE_INFO("CallbackSVCFrame ssrc(%d) %d*%d ", static_cast<int>(ullUser),
                       static_cast<int>(pstFrame->uiWidth), static_cast<int>(pstFrame->uiHeight));
    auto callback = reinterpret_cast<PFN_MMV_SVC_FRAME_CALLBACK>(g_ExRenderCallBack[MMV_FRAME_SVC].load());
    if (pstFrame != nullptr && callback != nullptr)
        callback(static_cast<uint32_t>(ullUser), pstFrame->uiWidth, pstFrame->uiHeight, pstFrame->pData,
                 pstFrame->uiLength);
}
