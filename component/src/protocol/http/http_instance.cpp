// The process-wide handle table: 512 slots mapping handles (slot << 16 | reuse count) to their owner records.
#include "http_internal.h"

namespace {

struct HTTPINST_CTRL_S {
    void* pvArg;
    uint32_t ulSeq;
    ZORP_THREAD_ID ulThreadId;
    bool bHasThread; // thread ids have no reserved "none" value, so the recorded state is kept beside it
    uint32_t ulType;
};

HTTPINST_CTRL_S g_astINSTHandleCtrl[HTTPINST_MAX_HANDLES];
ZORP_MUTEX_S stMutex = ZORP_MUTEX_INITIALIZER;

uint32_t SlotOf(uint32_t handle)
{
    return handle >> 16;
}

// The slot of a handle inside the table, or HTTPINST_MAX_HANDLES.
uint32_t TableSlot(uint32_t handle)
{
    if (handle > HTTPINST_MAX_VALID_HANDLE) {
        return HTTPINST_MAX_HANDLES;
    }
    return SlotOf(handle);
}

bool CheckLocked(uint32_t handle)
{
    uint32_t slot = TableSlot(handle);
    if (slot >= HTTPINST_MAX_HANDLES) {
        return false;
    }
    const HTTPINST_CTRL_S& ctrl = g_astINSTHandleCtrl[slot];
    return ctrl.pvArg != nullptr && (ctrl.ulSeq & 0xFFFFu) == (handle & 0xFFFFu);
}

} // namespace

extern "C" {

uint32_t HTTPINST_CreateHandle(void* record, uint32_t type)
{
    if (record == nullptr || type > HTTPINST_TYPE_DOWNLOAD) {
        return QEN_HTTP_INVALID_HANDLE;
    }
    uint32_t handle = QEN_HTTP_INVALID_HANDLE;
    ZORP_MutexLock(&stMutex);
    for (uint32_t slot = 0; slot < HTTPINST_MAX_HANDLES; ++slot) {
        HTTPINST_CTRL_S& ctrl = g_astINSTHandleCtrl[slot];
        if (ctrl.pvArg == nullptr) {
            ctrl.pvArg = record;
            ctrl.ulSeq++;
            ctrl.bHasThread = false;
            ctrl.ulType = type;
            handle = (slot << 16) | (ctrl.ulSeq & 0xFFFFu);
            break;
        }
    }
    ZORP_MutexUnLock(&stMutex);
    return handle;
}

void HTTPINST_DestroyHandle(uint32_t handle)
{
    uint32_t slot = TableSlot(handle);
    if (slot >= HTTPINST_MAX_HANDLES) {
        return;
    }
    ZORP_MutexLock(&stMutex);
    HTTPINST_CTRL_S& ctrl = g_astINSTHandleCtrl[slot];
    if (ctrl.bHasThread) {
        // Nobody waited for it: let it end on its own rather than leave it unjoined for ever.
        (void)ZORP_PthreadDetach(ctrl.ulThreadId);
    }
    ctrl.pvArg = nullptr;
    ctrl.bHasThread = false;
    ctrl.ulType = HTTPINST_TYPE_RELEASED;
    ZORP_MutexUnLock(&stMutex);
}

uint32_t HTTPINST_CheckHandle(uint32_t handle)
{
    ZORP_MutexLock(&stMutex);
    bool valid = CheckLocked(handle);
    ZORP_MutexUnLock(&stMutex);
    return valid ? 1u : 0u;
}

void* HTTPINST_GetArg(uint32_t handle)
{
    uint32_t slot = TableSlot(handle);
    if (slot >= HTTPINST_MAX_HANDLES) {
        return nullptr;
    }
    ZORP_MutexLock(&stMutex);
    void* record = g_astINSTHandleCtrl[slot].pvArg;
    ZORP_MutexUnLock(&stMutex);
    return record;
}

uint32_t HTTPINST_GetValidHandle(uint32_t handle, void** record, uint32_t magic)
{
    if (record == nullptr || HTTPINST_CheckHandle(handle) == 0) {
        return QEN_HTTP_ERR_HANDLE;
    }
    void* owner = HTTPINST_GetArg(handle);
    if (owner == nullptr) {
        return QEN_HTTP_ERR_NO_RECORD;
    }
    // Every owner record begins with its 32-bit marker.
    if (*static_cast<const uint32_t*>(owner) != magic) {
        return QEN_HTTP_ERR_MAGIC;
    }
    *record = owner;
    return QEN_HTTP_OK;
}

uint32_t HTTPINST_ThreadStart(uint32_t handle, HTTPINST_THREAD_FUNC entry)
{
    if (entry == nullptr) {
        return QEN_HTTP_ERR_THREAD;
    }
    uint32_t result = QEN_HTTP_ERR_THREAD;
    ZORP_MutexLock(&stMutex);
    if (CheckLocked(handle)) {
        HTTPINST_CTRL_S& ctrl = g_astINSTHandleCtrl[SlotOf(handle)];
        // A second thread on one slot would lose the first one's id and leave it unjoined.
        if (!ctrl.bHasThread && ZORP_PthreadCreate(&ctrl.ulThreadId, nullptr, entry, ctrl.pvArg) == 0) {
            ctrl.bHasThread = true;
            result = QEN_HTTP_OK;
        }
    }
    ZORP_MutexUnLock(&stMutex);
    return result;
}

void HTTPINST_WaitThreadStop(uint32_t handle)
{
    uint32_t slot = TableSlot(handle);
    if (slot >= HTTPINST_MAX_HANDLES) {
        return;
    }
    ZORP_MutexLock(&stMutex);
    HTTPINST_CTRL_S& ctrl = g_astINSTHandleCtrl[slot];
    bool hasThread = ctrl.bHasThread && (ctrl.ulSeq & 0xFFFFu) == (handle & 0xFFFFu);
    ZORP_THREAD_ID thread = ctrl.ulThreadId;
    if (hasThread) {
        // Taken out under the lock so that two waiters never join one thread twice.
        ctrl.bHasThread = false;
    }
    ZORP_MutexUnLock(&stMutex);
    if (hasThread) {
        (void)ZORP_PthreadJoin(thread, nullptr);
    }
}

} // extern "C"
