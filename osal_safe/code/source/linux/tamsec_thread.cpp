// Threads, read-write locks, the initialisation lock, condition stand-ins and named semaphores.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "tamsec_internal.h"
#include "tamsec_osal.h"

struct TamsecRwLock {
    pthread_rwlock_t lock;
};

namespace {

pthread_mutex_t g_initLock = PTHREAD_MUTEX_INITIALIZER;

int startThread(pthread_t* thread, TAMSEC_THREAD_ENTRY entry, void* argument) {
    return pthread_create(thread, nullptr, entry, argument) == 0 ? 0 : -1;
}

}  // namespace

extern "C" {

int tamsec_thread_create(pthread_t* thread, TAMSEC_THREAD_ENTRY entry, void* argument, void* reserved) {
    if (thread == nullptr || reserved == nullptr || entry == nullptr) {
        return -1;
    }
    return startThread(thread, entry, argument);
}

int tamsec_thread_create_ex(TAMSEC_THREAD_ENTRY entry, void* argument, pthread_t* thread) {
    if (thread == nullptr || entry == nullptr) {
        return -1;
    }
    return startThread(thread, entry, argument);
}

int tamsec_thread_close_ex(pthread_t thread) {
    return pthread_join(thread, nullptr) == 0 ? 0 : -1;
}

int tamsec_thread_close(pthread_t thread) {
    return pthread_cancel(thread) == 0 ? 0 : -1;
}

uintptr_t tamsec_get_thread_id(void) {
    return static_cast<uintptr_t>(pthread_self());
}

int tamsec_rwlock_create(TAMSEC_RWLOCK_HANDLE* lock) {
    if (lock == nullptr) {
        return -1;
    }
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(TamsecRwLock)) != 0) {
        *lock = nullptr;
        return -1;
    }
    TamsecRwLock* created = new (block) TamsecRwLock;
    if (pthread_rwlock_init(&created->lock, nullptr) != 0) {
        tamsec_free(block);
        *lock = nullptr;
        return -1;
    }
    *lock = created;
    return 0;
}

int tamsec_rwlock_destroy(TAMSEC_RWLOCK_HANDLE lock) {
    if (lock == nullptr) {
        return -1;
    }
    if (pthread_rwlock_destroy(&lock->lock) != 0) {
        return -1;
    }
    tamsec_free(lock);
    return 0;
}

int tamsec_rwlock_rdlock(TAMSEC_RWLOCK_HANDLE lock) {
    return lock != nullptr && pthread_rwlock_rdlock(&lock->lock) == 0 ? 0 : -1;
}

int tamsec_rwlock_tryrdlock(TAMSEC_RWLOCK_HANDLE lock) {
    return lock != nullptr && pthread_rwlock_tryrdlock(&lock->lock) == 0 ? 0 : -1;
}

int tamsec_rwlock_wrlock(TAMSEC_RWLOCK_HANDLE lock) {
    return lock != nullptr && pthread_rwlock_wrlock(&lock->lock) == 0 ? 0 : -1;
}

int tamsec_rwlock_trywrlock(TAMSEC_RWLOCK_HANDLE lock) {
    return lock != nullptr && pthread_rwlock_trywrlock(&lock->lock) == 0 ? 0 : -1;
}

int tamsec_rwlock_unlock(TAMSEC_RWLOCK_HANDLE lock) {
    return lock != nullptr && pthread_rwlock_unlock(&lock->lock) == 0 ? 0 : -1;
}

int tamsec_create_atomic_glbInitLock(void) {
    return 0;
}

int tamsec_acquire_glbInitLock(void) {
    return pthread_mutex_lock(&g_initLock) == 0 ? 0 : -1;
}

int tamsec_release_glbInitLock(void) {
    return pthread_mutex_unlock(&g_initLock) == 0 ? 0 : -1;
}

int tamsec_createCondVar(pthread_cond_t** /*condition*/) {
    return 0;
}

int tamsec_condSignal(pthread_cond_t* /*condition*/) {
    return 0;
}

int tamsec_condTimedwait(pthread_cond_t* /*condition*/, pthread_mutex_t* /*mutex*/, TAMSEC_RWLOCK_HANDLE lock) {
    tamsec_rwlock_unlock(lock);
    tamsec_sleep(1);
    tamsec_rwlock_wrlock(lock);
    return 0;
}

int tamsec_deleteCondVar(pthread_cond_t* condition) {
    if (condition == nullptr) {
        return -1;
    }
    if (pthread_cond_destroy(condition) != 0) {
        return -1;
    }
    tamsec_free(condition);
    return 0;
}

int tamsec_opensemaphore(const char* name, sem_t** semaphore, int* error, int* error2) {
    if (name == nullptr || semaphore == nullptr || error == nullptr || error2 == nullptr) {
        return -1;
    }
    // Owner-only: the name lives in a namespace every local user can reach.
    sem_t* created = sem_open(name, O_CREAT | O_EXCL, 0600, 1U);
    if (created == SEM_FAILED) {
        *error = tamsec_osal::mapSystemError(errno);
        *error2 = 0;
        *semaphore = nullptr;
        return -1;
    }
    *semaphore = created;
    return 0;
}

int tamsec_closesemaphore(const char* name, sem_t* semaphore) {
    if (name == nullptr || semaphore == nullptr) {
        return -1;
    }
    if (sem_close(semaphore) != 0) {
        return -1;
    }
    return sem_unlink(name) == 0 ? 0 : -1;
}

}  // extern "C"
