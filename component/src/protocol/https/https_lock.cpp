// The read-write locks the TLS library is given through its locking callbacks.
#include <pthread.h>

#include <cstdio>

#include <kelto_os_adapter.h>

#include "../http/http_internal.h"
#include "https_internal.h"

namespace {

constexpr int kLockCount = 18;
pthread_rwlock_t locks[kLockCount];

}  // namespace

extern "C" {

uint32_t init_pthread_locking(void) {
    for (int i = 0; i < kLockCount; ++i) {
        if (KELTO_Pthread_RWLock_Init(&locks[i], nullptr) != 0) {
            // A library must not end its host process: the start fails instead.
            HTTP_LOG(HTTP_LOG_ERR_SYS, "[%s-%d]: pthread_rwlock_init failed for lock %d\n", HTTP_FILE, __LINE__, i);
            while (i-- > 0) {
                KELTO_Pthread_RWLock_Destroy(&locks[i]);
            }
            return QEN_HTTPS_ERR_MUTEX;
        }
    }
    SSL_setLockingCallback(pthread_lock_handler);
    SSL_setIdCallback(id_handler);
    return 0;
}

void pthread_lock_handler(int mode, int n, const char* file, int line) {
    if (n < 0 || n >= kLockCount) {
        std::fprintf(stderr, "Bad lock number %d called from %s %d\n", n, file != nullptr ? file : "?", line);
        return;
    }
    if ((mode & 1) != 0) {
        if ((mode & 8) != 0) {
            KELTO_Pthread_RWLock_WRLock(&locks[n]);
        } else {
            KELTO_Pthread_RWLock_RDLock(&locks[n]);
        }
    } else if ((mode & 2) != 0) {
        KELTO_Pthread_RWLock_UnLock(&locks[n]);
    } else {
        std::fprintf(stderr, "Bad lock op called from %s %d\n", file != nullptr ? file : "?", line);
    }
}

unsigned long id_handler(void) { return static_cast<unsigned long>(ZORP_PthreadSelf()); }

}  // extern "C"
