// Engine frame hooks that pass each frame, by address, to the application's external render callbacks, and the
// start picture of a render, read whole from its file and handed to the engine.
#include <stdint.h>
#include <stdio.h>

#include "mmv_internal.h"

// Three hooks pass an engine frame to the callback stored for their kind in g_ExRenderCallBack
// through one shared helper; the SVC hook calls its own, because its callback also takes the user
// number. A callback slot that is empty, or a null frame, makes the hook do nothing further. The
// counters here are shared by the hooks only to thin out their trace lines. RenderSetStartImg
// stands apart: it picks a path and a render from the channel, loads the file into a temporary
// buffer and hands that to the engine.
MmvFrameCounters g_stCBFrameCount;

namespace {

// Traces the first frame and then every period-th one.
bool CountFrame(std::atomic<uint32_t>& counter, uint32_t period) {
    // The counter runs from 1 to period and then returns to 1, so it never overflows. With period
    // 300, frame 1 finds 0 and is traced, and frame 301 finds 300 and is traced again.
    const uint32_t n = counter.load(std::memory_order_relaxed);
    if (n % period == 0) {
        counter.store(1, std::memory_order_relaxed);
        return true;
    }
    counter.store(n + 1, std::memory_order_relaxed);
    return false;
}

// The pointer is loaded once into a local, so the null test and the call see the same callback
// even if the application replaces it in between. The pixel data is passed by address, not copied.
void Forward(int kind, const VIMO_V_FRAME* frame) {
    auto callback = reinterpret_cast<PFN_MMV_FRAME_CALLBACK>(g_ExRenderCallBack[kind].load());
    if (frame != nullptr && callback != nullptr)
        callback(frame->uiWidth, frame->uiHeight, frame->pData, frame->uiLength);
}

}  // namespace

void CallbackLocalFrame(uint64_t, uint32_t, VIMO_V_FRAME* pstFrame) {
    // CountFrame stands first so that null frames are counted as well; a null frame that falls on
    // a due count simply goes untraced.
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
    // This slot holds a callback with a different signature, one more leading argument, so it must
    // be cast to its own type and cannot go through Forward.
    auto callback = reinterpret_cast<PFN_MMV_SVC_FRAME_CALLBACK>(g_ExRenderCallBack[MMV_FRAME_SVC].load());
    if (pstFrame != nullptr && callback != nullptr)
        callback(static_cast<uint32_t>(ullUser), pstFrame->uiWidth, pstFrame->uiHeight, pstFrame->pData,
                 pstFrame->uiLength);
}

// Returns 0 on success, 4 when the channel or its path is missing, and 1 for any failure with the
// file, the memory or the engine.
uint32_t RenderSetStartImg(tagMMV* pstMmv, bool bLocal) {
    if (pstMmv == nullptr) {
        MMV_LOG_ERR("pstMmv is null!");
        return 4;
    }
    const char* path = bLocal ? pstMmv->acLclStartImage : pstMmv->acRmtStartImage;
    VIMO_V_HANDLE render = pstMmv->hLclRender;
    // A remote picture in SVC mode goes to the render of the first downstream entry, otherwise to
    // the channel's single remote render.
    if (!bLocal) render = pstMmv->bSvc == 1 ? pstMmv->astSvcDownStream[0].hRender : pstMmv->hRmtRender;
    if (path[0] == '\0') {
        MMV_LOG_ERR("pcStartImg is null!");
        return 4;
    }
    MMV_LOG_INFO("image file:%s", path);
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        MMV_LOG_ERR("err>open file err");
        return 1;
    }
    if (fseek(file, 0, SEEK_END) != 0) {
        MMV_LOG_ERR("err>fseek error");
        fclose(file);
        return 1;
    }
    const long end = ftell(file);
    // This covers both the -1 of a failed ftell and an empty file, before the value is cast to
    // unsigned.
    if (end <= 0) {
        fclose(file);
        return 1;
    }
    // The picture record holds a 32-bit length.
    if (static_cast<unsigned long>(end) > UINT32_MAX) {
        MMV_LOG_ERR("err>file too large:%ld", end);
        fclose(file);
        return 1;
    }
    const uint32_t length = static_cast<uint32_t>(end);
    MMV_LOG_INFO("file length:%d", static_cast<int>(length));
    if (fseek(file, 0, SEEK_SET) != 0) {
        MMV_LOG_ERR("err>fseek error");
        fclose(file);
        return 1;
    }
    auto* buffer = static_cast<uint8_t*>(ZORP_MemMallocS(length, 0, __LINE__, __FILE__));
    if (buffer == nullptr) {
        MMV_LOG_ERR("err>malloc error");
        fclose(file);
        return 1;
    }
    // A short read is refused as a whole, so the engine is never given a partly filled buffer.
    const size_t got = fread(buffer, 1, length, file);
    if (got != length) {
        MMV_LOG_ERR("err>fread num(%d) != want num(%d)", static_cast<int>(got), static_cast<int>(length));
        if (ferror(file) != 0) clearerr(file);
        fclose(file);
        ZORP_MemFreeD(buffer, __LINE__, __FILE__);
        return 1;
    }
    fclose(file);
    // The engine keeps its own copy of what it needs.
    VIMO_V_FRAME picture{VIMO_V_FORMAT_PICTURE, 0, 0, buffer, length};
    MMV_LOG_INFO("VIMO_V_Render_SetStartImage hRender:%x", static_cast<unsigned>(render));
    const int32_t ret = VIMO_V_Render_SetStartImage(render, &picture);
    ZORP_MemFreeD(buffer, __LINE__, __FILE__);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Render_SetStartImage:%d", ret);
        return 1;
    }
    MMV_LOG_INFO("VIMO_V_Render_SetStartImage ok");
    return 0;
}
