// The media service's recursive lock and its scope guard.
#pragma once

#include "kelto_os_thread.h"

// A recursive mutex over the OS adapter. When its block cannot be allocated the lock is inert (Lock and Unlock do
// nothing) rather than failing every caller.
class MediaMutex {
public:
    MediaMutex();
    ~MediaMutex();
    MediaMutex(const MediaMutex&) = delete;
    MediaMutex& operator=(const MediaMutex&) = delete;

    void Lock();
    void Unlock();

private:
    ZORP_MUTEX_S* m_pMutex = nullptr;
};

// Holds a MediaMutex for its scope.
class MediaLocker {
public:
    explicit MediaLocker(MediaMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~MediaLocker() { m_mutex.Unlock(); }
    MediaLocker(const MediaLocker&) = delete;
    MediaLocker& operator=(const MediaLocker&) = delete;

private:
    MediaMutex& m_mutex;
};
