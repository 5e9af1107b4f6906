// The SCEP client's process-wide state and locks: the initialised flag, multithread mode with its three global
// read-write locks, the global debug record and the transaction counter.
#include "scep_internal.h"
#include "sec_sys.h"

namespace movra_scep {

// Keeps the process-wide lock table and offers one entry point to take or release a read-write
// lock by its index. enableMultithread sets the mode flag, has lockCreate fill the three global
// slots and then calls TAMSEC_enable_multithread, undoing its own steps when a later one fails.
// lockHandler works on whatever table the caller passes, so it also serves lock arrays other than
// the global one.
void* g_pvSCEPLocks[3] = {nullptr, nullptr, nullptr};
int32_t g_iSCEPMultiThread = 0;
uint32_t g_uiVar = 0;

int32_t lockHandler(void** locks, uint32_t count, uint32_t operation, uint32_t index) {
    // An empty slot is an error, not a lock that need not be taken, so callers must not touch the
    // shared data after -1.
    if (locks == nullptr || index >= count || locks[index] == nullptr) {
        SCEP_TRACE(2, "lock handler: no such lock in SCEP");
        return -1;
    }
    auto* lock = static_cast<TAMSEC_RWLOCK_HANDLE>(locks[index]);
    switch (operation) {
        case kRead:
            if (tamsec_rwlock_rdlock(lock) != 0) {
                SCEP_TRACE(2, "read lock acquire failed in SCEP");
                return -1;
            }
            return 0;
        case kWrite:
            if (tamsec_rwlock_wrlock(lock) != 0) {
                SCEP_TRACE(2, "write lock acquire failed in SCEP");
                return -1;
            }
            return 0;
        case kRelease:
            if (tamsec_rwlock_unlock(lock) != 0) {
                SCEP_TRACE(2, "lock release failed in SCEP");
                return -1;
            }
            return 0;
        default:
            return -1;
    }
}

int32_t lockCreate(void** locks, uint32_t count) {
    if (g_iSCEPMultiThread != TAMSEC_SCEP_ENABLE_MULTITHREAD) {
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        TAMSEC_RWLOCK_HANDLE lock = nullptr;
        if (tamsec_rwlock_create(&lock) != 0) {
            // Slots 0 to i-1 are filled at this point: if the third create fails, i is 2 and locks
            // 0 and 1 are destroyed.
            lockFree(locks, i);
            return -1;
        }
        locks[i] = lock;
    }
    return 0;
}

void lockFree(void** locks, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (locks[i] != nullptr) {
            tamsec_rwlock_destroy(static_cast<TAMSEC_RWLOCK_HANDLE>(locks[i]));
            locks[i] = nullptr;
        }
    }
}

int32_t enableMultithread() {
    if (g_iSCEPMultiThread == TAMSEC_SCEP_ENABLE_MULTITHREAD) {
        return 0;
    }
    // Set before the locks exist because lockCreate refuses to run while the flag is off; both
    // failure paths set it back to 0.
    g_iSCEPMultiThread = TAMSEC_SCEP_ENABLE_MULTITHREAD;
    if (lockCreate(g_pvSCEPLocks, 3) != 0) {
        g_iSCEPMultiThread = 0;
        return -1;
    }
    if (TAMSEC_enable_multithread() != 0) {
        lockFree(g_pvSCEPLocks, 3);
        g_iSCEPMultiThread = 0;
        return -1;
    }
    return 0;
}

}  // namespace movra_scep
