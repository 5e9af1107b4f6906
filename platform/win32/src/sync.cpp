// Critical sections over recursive POSIX mutexes, and the monotonic clocks.
#include <pthread.h>
#include <time.h>

#include "win32/win32.h"

namespace win32 {

BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD) {
    if (!section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    int rc = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    if (rc == 0) rc = pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (rc != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return 1;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    if (section) pthread_mutex_destroy(&section->mutex);
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    if (section) pthread_mutex_lock(&section->mutex);
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    if (section) pthread_mutex_unlock(&section->mutex);
}

namespace {

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

DWORD GetTickCount() { return static_cast<DWORD>(monotonicNs() / 1000000); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) return 0;
    counter->QuadPart = monotonicNs();
    return 1;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return 0;
    frequency->QuadPart = 1000000000;
    return 1;
}

}  // namespace win32
