#include "mediamutex.h"

#include "kelto_os_mem.h"

MediaMutex::MediaMutex() {
    auto* mutex = static_cast<ZORP_MUTEX_S*>(ZORP_MemMallocD(sizeof(ZORP_MUTEX_S), __LINE__, __FILE__));
    if (mutex == nullptr) return;
    if (ZORP_MutexInitRecursive(mutex) != 0) {
        ZORP_MemFreeD(mutex, __LINE__, __FILE__);
        return;
    }
    m_pMutex = mutex;
}

MediaMutex::~MediaMutex() {
    if (m_pMutex == nullptr) return;
    // A current holder finishes first.
    ZORP_MutexLock(m_pMutex);
    ZORP_MutexUnLock(m_pMutex);
    ZORP_MutexDestroy(m_pMutex);
    ZORP_MemFreeD(m_pMutex, __LINE__, __FILE__);
    m_pMutex = nullptr;
}

void MediaMutex::Lock() {
    if (m_pMutex != nullptr) ZORP_MutexLock(m_pMutex);
}

void MediaMutex::Unlock() {
    if (m_pMutex != nullptr) ZORP_MutexUnLock(m_pMutex);
}
