// The IDR request thread: the engine decoder's need for a key frame (message 401, kept as a pending flag) becomes
// channel event 10, at once the first time and then at most once every 250 ticks of 20 ms.
#include <stdlib.h>

#include "mmv_internal.h"

namespace {

constexpr uint32_t kTickMs = 20;
constexpr uint32_t kTicksBetweenEvents = 250;

// The worker threads of a channel end by posting their semaphore; the close waits for it, then joins them.
bool StartWorker(pthread_t* thread, void** sem, std::atomic<uint32_t>& exitFlag, void* (*entry)(void*), tagMMV* mmv,
                 const char* name) {
    auto* s = static_cast<ZORP_SEM_S*>(calloc(1, sizeof(ZORP_SEM_S)));
    if (s == nullptr || ZORP_SemInit(s, 0, 0) != 0) {
        free(s);
        MMV_LOG_ERR("err>%s: no semaphore", name);
        return false;
    }
    exitFlag.store(0);
    *sem = s;
    if (pthread_create(thread, nullptr, entry, mmv) != 0) {
        MMV_LOG_ERR("err>%s: thread not created", name);
        ZORP_SemDestroy(s);
        free(s);
        *sem = nullptr;
        return false;
    }
    return true;
}

}  // namespace

bool MmvStartWorkerThread(pthread_t* thread, void** sem, std::atomic<uint32_t>& exitFlag, void* (*entry)(void*),
                          tagMMV* mmv, const char* name) {
    return StartWorker(thread, sem, exitFlag, entry, mmv, name);
}

void MmvStopWorkerThread(pthread_t* thread, void** sem, std::atomic<uint32_t>& exitFlag, const char* name) {
    exitFlag.store(1);
    if (*thread == 0) return;
    auto* s = static_cast<ZORP_SEM_S*>(*sem);
    const int32_t ret = s != nullptr ? ZORP_SemWaitTimeOut(s, 2000) : 0;
    MMV_LOG_INFO("%s closed! Ret:%d", name, ret);
    // A thread late past the wait is still joined: the record and the semaphore it uses go only after it ended.
    if (ret != 0) MMV_LOG_ERR("err>%s did not end within 2000 ms, waiting for it", name);
    pthread_join(*thread, nullptr);
    *thread = 0;
    if (s != nullptr) {
        ZORP_SemDestroy(s);
        free(s);
    }
    *sem = nullptr;
}

bool MmvIdrTick(MmvIdrState& state, tagMMV* pstMmv) {
    bool raised = false;
    if (state.ticks > kTicksBetweenEvents - 1 || !state.raised) {
        state.ticks = 0;
        if (pstMmv->pfnEventCallback.load() != nullptr && pstMmv->bIdrRequestPending.load() != 0) {
            MMV_LOG_INFO("%s", CaptureTypeText(pstMmv->enCaptureType));
            MMV_LOG_INFO("MMV_NEED_I_FRAME! enMediaType:%d", pstMmv->enMediaType);
            // Cleared before the event: a request arriving while the application handles it is not lost.
            pstMmv->bIdrRequestPending.store(0);
            MmvRaiseEvent(pstMmv, MMV_NEED_I_FRAME, nullptr, 0);
            state.raised = true;
            raised = true;
        }
    }
    return raised;
}

void* VideoIdrRequest(void* pArg) {
    auto* mmv = static_cast<tagMMV*>(pArg);
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>input is null");
        return nullptr;
    }
    MMV_LOG_INFO("VideoIdrRequest enter!pstMmv(%x) hIFrameThread(%x)",
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mmv)), static_cast<uint32_t>(mmv->hIFrameThread));
    MmvIdrState state;
    while (mmv->bIFrameThreadExit.load() == 0) {
        MmvIdrTick(state, mmv);
        MmvSleepMs(kTickMs);
        ++state.ticks;
    }
    MMV_LOG_INFO("VideoIdrRequest leave");
    // The last touch of the record: after the post the close may free it.
    auto* sem = static_cast<ZORP_SEM_S*>(mmv->hIFrameThreadSem);
    if (sem != nullptr) ZORP_SemPost(sem);
    return nullptr;
}

bool MmvStartIdrThread(tagMMV* pstMmv) {
    return MmvStartWorkerThread(&pstMmv->hIFrameThread, &pstMmv->hIFrameThreadSem, pstMmv->bIFrameThreadExit,
                                VideoIdrRequest, pstMmv, "VideoIdrRequest");
}

void MmvStopIdrThread(tagMMV* pstMmv) {
    MmvStopWorkerThread(&pstMmv->hIFrameThread, &pstMmv->hIFrameThreadSem, pstMmv->bIFrameThreadExit, "hIFrameThread");
}
