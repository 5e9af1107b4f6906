// Counting semaphores: unnamed (POSIX sem_t), named, and System V sets.
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "kelto_os_thread.h"

#if defined(__SANITIZE_THREAD__)
// The race checker knows sem_post and sem_wait but not sem_clockwait: tell it a timed wait that succeeded acquired
// what the post released.
extern "C" void __tsan_acquire(void* addr);
#define ZORP_SEM_ACQUIRED(sem) __tsan_acquire(sem)
#else
#define ZORP_SEM_ACQUIRED(sem) ((void)(sem))
#endif

namespace {

// Waits on sem for at most the given time (seconds and nanoseconds below one second), measured on the
// monotonic clock. A time beyond the clock's range waits without limit.
int waitFor(sem_t* sem, int64_t seconds, long nanoseconds) {
    if (seconds == 0 && nanoseconds == 0) {
        while (sem_trywait(sem) != 0) {
            if (errno == EAGAIN) {
                return ETIMEDOUT;
            }
            if (errno != EINTR) {
                return errno;
            }
        }
        return 0;
    }
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    if (seconds > std::numeric_limits<time_t>::max() / 2 - deadline.tv_sec) {
        while (sem_wait(sem) != 0) {
            if (errno != EINTR) {
                return errno;
            }
        }
        return 0;
    }
    deadline.tv_sec += static_cast<time_t>(seconds);
    deadline.tv_nsec += nanoseconds;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (sem_clockwait(sem, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    ZORP_SEM_ACQUIRED(sem);
    return 0;
}

ZORP_NAMED_SEM_S* openNamed(const char* name, int flags, uint32_t mode, uint32_t initialCount) {
    if (name == nullptr) {
        return nullptr;
    }
    auto* record = static_cast<ZORP_NAMED_SEM_S*>(std::malloc(sizeof(ZORP_NAMED_SEM_S)));
    if (record == nullptr) {
        return nullptr;
    }
    sem_t* sem = sem_open(name, flags, static_cast<mode_t>(mode), initialCount);
    if (sem == SEM_FAILED) {
        int err = errno;
        std::free(record);
        errno = err;
        return nullptr;
    }
    record->kind = ZORP_SEM_NAMED_KIND;
    record->sem = sem;
    return record;
}

}  // namespace

extern "C" {

int ZORP_SemInit(ZORP_SEM_S* sem, uint32_t, uint32_t initialCount) {
    if (sem == nullptr) {
        return -1;
    }
    int r = sem_init(&sem->sem, 0, initialCount) == 0 ? 0 : errno;
    sem->valid = ZORP_SEM_VALID;
    return r;
}

int ZORP_SemInitWin(ZORP_SEM_S* sem, uint32_t ignored, uint32_t initialCount) {
    return ZORP_SemInit(sem, ignored, initialCount);
}

int ZORP_SemDestroy(ZORP_SEM_S* sem) {
    // A record already destroyed is refused: its semaphore must not be destroyed twice.
    if (sem == nullptr || sem->valid != ZORP_SEM_VALID || sem_destroy(&sem->sem) != 0) {
        return -1;
    }
    sem->valid = ZORP_SEM_INVALID;
    return 0;
}

int ZORP_SemWait(ZORP_SEM_S* sem) {
    if (sem == nullptr) {
        return -1;
    }
    while (sem_wait(&sem->sem) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int ZORP_SemWaitTimeOut(ZORP_SEM_S* sem, uint32_t milliseconds) {
    if (sem == nullptr) {
        return -1;
    }
    return waitFor(&sem->sem, milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L);
}

int ZORP_SemTimedWait(ZORP_SEM_S* sem, const struct timespec* deadline) {
    if (sem == nullptr || deadline == nullptr) {
        return -1;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (deadline->tv_sec < now.tv_sec || (deadline->tv_sec == now.tv_sec && deadline->tv_nsec < now.tv_nsec)) {
        return -1;
    }
    // The system refuses such a deadline too; the difference below would be meaningless.
    if (deadline->tv_nsec < 0 || deadline->tv_nsec >= 1000000000L) {
        return EINVAL;
    }
    // Seconds and nanoseconds apart (with a borrow), so a far deadline cannot overflow a nanosecond count.
    int64_t seconds = static_cast<int64_t>(deadline->tv_sec) - now.tv_sec;
    long nanoseconds = deadline->tv_nsec - now.tv_nsec;
    if (nanoseconds < 0) {
        seconds -= 1;
        nanoseconds += 1000000000L;
    }
    return waitFor(&sem->sem, seconds, nanoseconds);
}

int ZORP_SemPost(ZORP_SEM_S* sem) {
    if (sem == nullptr) {
        return -1;
    }
    return sem_post(&sem->sem) == 0 ? 0 : errno;
}

int ZORP_SemPostWin(ZORP_SEM_S* sem) { return ZORP_SemPost(sem); }

ZORP_NAMED_SEM_S* ZORP_SemOpen(const char* name, int flags, uint32_t mode, uint32_t initialCount) {
    return openNamed(name, flags, mode, initialCount);
}

ZORP_NAMED_SEM_S* ZORP_SemOpenWin(const char* name, int flags, uint32_t mode, uint32_t initialCount) {
    return openNamed(name, flags, mode, initialCount);
}

int ZORP_SemClose(ZORP_NAMED_SEM_S* sem) {
    if (sem == nullptr || sem_close(sem->sem) != 0) {
        return -1;
    }
    std::free(sem);
    return 0;
}

int ZORP_SemUnLink(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return -1;
    }
    return sem_unlink(name);
}

int ZORP_SemTryWait(void* sem) {
    if (sem == nullptr) {
        return -1;
    }
    uint32_t kind = 0;
    std::memcpy(&kind, sem, sizeof kind);
    sem_t* target =
        kind == ZORP_SEM_NAMED_KIND ? static_cast<ZORP_NAMED_SEM_S*>(sem)->sem : &static_cast<ZORP_SEM_S*>(sem)->sem;
    while (sem_trywait(target) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int ZORP_SemGet(key_t key, int count, int flags) { return semget(key, count, flags); }

int ZORP_SemOp(int id, struct sembuf* operations, size_t count) {
    if (operations == nullptr) {
        return -1;
    }
    return semop(id, operations, count);
}

int ZORP_SemCtl(int id, int number, int command, ZORP_SEMUN_U argument) {
    return semctl(id, number, command, argument);
}

}  // extern "C"
