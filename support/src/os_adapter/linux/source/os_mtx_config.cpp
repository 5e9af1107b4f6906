// Mutexes (with the static marks completed on first lock), read-write locks and condition variables.
#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>

#include "kelto_os_thread.h"

namespace {

// Serialises the completion of statically marked mutexes; held only for that one step.
std::mutex g_completeLock;

uint32_t loadMark(uint32_t& word) { return std::atomic_ref<uint32_t>(word).load(std::memory_order_acquire); }
void storeMark(uint32_t& word, uint32_t value) {
    std::atomic_ref<uint32_t>(word).store(value, std::memory_order_release);
}

bool isStaticallyMarked(ZORP_MUTEX_S* m) {
    return loadMark(m->mark2) == ZORP_MUTEX_STATIC_MARK2 && loadMark(m->mark1) == ZORP_MUTEX_STATIC_MARK1;
}

// Completes a statically marked mutex once; false when the platform refused.
bool completeStatic(ZORP_MUTEX_S* m) {
    if (!isStaticallyMarked(m)) {
        return true;  // the usual case: already complete or set up by ZORP_MutexInit
    }
    std::lock_guard<std::mutex> guard(g_completeLock);
    if (!isStaticallyMarked(m)) {
        return true;  // another thread completed it meanwhile
    }
    if (pthread_mutex_init(&m->mutex, nullptr) != 0) {
        return false;
    }
    storeMark(m->mark1, ZORP_MUTEX_READY_MARK);
    storeMark(m->mark2, ZORP_MUTEX_READY_MARK);
    return true;
}

}  // namespace

extern "C" {

int ZORP_MutexInit(ZORP_MUTEX_S* mutex, const pthread_mutexattr_t* attributes) {
    if (mutex == nullptr) {
        return -1;
    }
    int r = pthread_mutex_init(&mutex->mutex, attributes);
    mutex->mark1 = ZORP_MUTEX_READY_MARK;
    mutex->mark2 = ZORP_MUTEX_READY_MARK;
    return r;
}

int ZORP_MutexInitRecursive(ZORP_MUTEX_S* mutex) {
    if (mutex == nullptr) {
        return -1;
    }
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
        return -1;
    }
    if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) != 0) {
        pthread_mutexattr_destroy(&attr);
        return -1;
    }
    int r = ZORP_MutexInit(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return r;
}

int ZORP_MutexDestroy(ZORP_MUTEX_S* mutex) {
    if (mutex == nullptr) {
        return -1;
    }
    return pthread_mutex_destroy(&mutex->mutex) == 0 ? 0 : -1;
}

int ZORP_MutexLock(ZORP_MUTEX_S* mutex) {
    if (mutex == nullptr || !completeStatic(mutex)) {
        return -1;
    }
    return pthread_mutex_lock(&mutex->mutex);
}

int ZORP_MutexTryLock(ZORP_MUTEX_S* mutex) {
    if (mutex == nullptr || !completeStatic(mutex)) {
        return -1;
    }
    return pthread_mutex_trylock(&mutex->mutex);
}

int ZORP_MutexUnLock(ZORP_MUTEX_S* mutex) {
    if (mutex == nullptr) {
        return -1;
    }
    return pthread_mutex_unlock(&mutex->mutex);
}

int KELTO_Pthread_RWLock_Init(pthread_rwlock_t* lock, const pthread_rwlockattr_t* attributes) {
    return pthread_rwlock_init(lock, attributes);
}
int KELTO_Pthread_RWLock_Destroy(pthread_rwlock_t* lock) { return pthread_rwlock_destroy(lock); }
int KELTO_Pthread_RWLock_RDLock(pthread_rwlock_t* lock) { return pthread_rwlock_rdlock(lock); }
int KELTO_Pthread_RWLock_TryRDLock(pthread_rwlock_t* lock) { return pthread_rwlock_tryrdlock(lock); }
int KELTO_Pthread_RWLock_WRLock(pthread_rwlock_t* lock) { return pthread_rwlock_wrlock(lock); }
int KELTO_Pthread_RWLock_TryWRLock(pthread_rwlock_t* lock) { return pthread_rwlock_trywrlock(lock); }
int KELTO_Pthread_RWLock_UnLock(pthread_rwlock_t* lock) { return pthread_rwlock_unlock(lock); }

int ZORP_PthreadCondInit(pthread_cond_t* cond, const pthread_condattr_t* attributes) {
    if (cond == nullptr) {
        return -1;
    }
    return pthread_cond_init(cond, attributes) == 0 ? 0 : -1;
}

int ZORP_PthreadCondSignal(pthread_cond_t* cond) { return cond == nullptr ? -1 : pthread_cond_signal(cond); }

int ZORP_PthreadCondBroadcast(pthread_cond_t* cond) { return cond == nullptr ? -1 : pthread_cond_broadcast(cond); }

int ZORP_PthreadCondWait(pthread_cond_t* cond, ZORP_MUTEX_S* mutex) {
    if (cond == nullptr || mutex == nullptr) {
        return -1;
    }
    return pthread_cond_wait(cond, &mutex->mutex);
}

int ZORP_PthreadCondTimedWait(pthread_cond_t* cond, ZORP_MUTEX_S* mutex, uint32_t microseconds) {
    if (cond == nullptr || mutex == nullptr || microseconds == 0) {
        return -1;
    }
    // Deadline on the monotonic clock, so a wall-clock step neither shortens nor stretches the wait.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += microseconds / 1000000;
    deadline.tv_nsec += static_cast<long>(microseconds % 1000000) * 1000;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int r = pthread_cond_clockwait(cond, &mutex->mutex, CLOCK_MONOTONIC, &deadline);
    if (r == 0 || r == ETIMEDOUT) {
        return r;
    }
    return -1;
}

int ZORP_PthreadCondDestroy(pthread_cond_t* cond) {
    if (cond == nullptr) {
        return -1;
    }
    return pthread_cond_destroy(cond) == 0 ? 0 : 1;
}

}  // extern "C"
