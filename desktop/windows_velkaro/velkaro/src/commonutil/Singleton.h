#pragma once
// The program's lazily made singletons: made once, on first use, under a base-framework mutex; later
// callers read the stored pointer without the lock. Never deleted.
#include <atomic>

#include "brinx/mt/mt_mutex.h"

template <class T, class Make>
T* LazySingleton(Make make) {
    static brinx::Mutex mutex;
    static std::atomic<T*> instance{nullptr};
    T* p = instance.load(std::memory_order_acquire);
    if (!p) {
        mutex.lock();
        p = instance.load(std::memory_order_relaxed);
        if (!p) {
            p = make();
            instance.store(p, std::memory_order_release);
        }
        mutex.unlock();
    }
    return p;
}
