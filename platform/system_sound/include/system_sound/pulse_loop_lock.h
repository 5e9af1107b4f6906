#pragma once
// libpulse's threaded loop takes a mutex inside the library, which the race check leaves out (its suppressions
// drop what libpulse does itself): code that works under that lock, the callers and the loop thread's callbacks,
// tells the check when it has the lock, so that it sees the order the lock gives. Nothing in other builds. One
// mark stands for every loop of a library, as a callback cannot read which loop it runs on before it is ordered.
#include <pulse/thread-mainloop.h>

namespace system_sound {

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
inline char g_loopLockMark;
inline void LoopLockTaken() { __tsan_acquire(&g_loopLockMark); }
inline void LoopLockGiven() { __tsan_release(&g_loopLockMark); }
#else
inline void LoopLockTaken() {}
inline void LoopLockGiven() {}
#endif

inline void LoopLock(pa_threaded_mainloop* loop) {
    pa_threaded_mainloop_lock(loop);
    LoopLockTaken();
}

inline void LoopUnlock(pa_threaded_mainloop* loop) {
    LoopLockGiven();
    pa_threaded_mainloop_unlock(loop);
}

// Waits for a signal of the loop thread, the lock released meanwhile.
inline void LoopWait(pa_threaded_mainloop* loop) {
    LoopLockGiven();
    pa_threaded_mainloop_wait(loop);
    LoopLockTaken();
}

// Held by a callback, which the loop thread runs with the lock held.
class InLoop {
public:
    InLoop() { LoopLockTaken(); }
    ~InLoop() { LoopLockGiven(); }
    InLoop(const InLoop&) = delete;
    InLoop& operator=(const InLoop&) = delete;
};

}  // namespace system_sound
