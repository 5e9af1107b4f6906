#pragma once
// Locks of the framework: a non-recursive mutex, its scope guard, a condition variable and a monitor
// whose notifications are delivered when the holder unlocks or starts to wait.
#include <ace/Condition_Attributes.h>
#include <ace/Condition_Thread_Mutex.h>
#include <ace/Monotonic_Time_Policy.h>
#include <ace/Thread_Mutex.h>
#include <ace/Time_Value_T.h>

#include "brinx/base/base_type_time.h"
#include "brinx/util/util_noncopyable.h"

namespace brinx {

// One non-recursive thread mutex. WARNING: a thread must not lock it twice.
class Mutex : noncopyable {
public:
    Mutex() = default;
    void lock() { mtx_.acquire(); }
    void unlock() { mtx_.release(); }
    // True when it took the lock.
    bool tryLock() { return mtx_.tryacquire() == 0; }
    // Not recursive: one unlock always releases it.
    bool willUnlock() const { return true; }
    ACE_Thread_Mutex& impl() { return mtx_; }

private:
    ACE_Thread_Mutex mtx_;
};

// Scope lock over any type with lock() and unlock().
template <class L>
class Guard_T : noncopyable {
public:
    explicit Guard_T(L& lock) : lock_(lock), held_(false) {
        lock_.lock();
        held_ = true;
    }
    ~Guard_T() {
        if (held_) lock_.unlock();
    }
    bool held() const { return held_; }
    // Unlocks early; the destructor then does nothing.
    void release() {
        if (held_) {
            held_ = false;
            lock_.unlock();
        }
    }

private:
    L& lock_;
    bool held_;
};

// A condition variable bound to one mutex. Deadlines run on the monotonic clock, so that a change of
// the wall clock neither stretches nor cuts a wait.
template <class M>
class ConditionVariable : noncopyable {
public:
    explicit ConditionVariable(M& mutex) : attr_(), cond_(mutex.impl(), attr_) {}

    // 0, or -1 when the platform wait failed. The caller holds the mutex.
    int wait() { return cond_.wait() == 0 ? 0 : -1; }

    // True exactly when the wait ended without error before now + span. The caller holds the mutex.
    bool timedWait(const Time& span) {
        long long us = span.toMicroSeconds();
        if (us < 0) us = 0;
        ACE_Time_Value_T<ACE_Monotonic_Time_Policy> deadline = ACE_Monotonic_Time_Policy()();
        deadline += ACE_Time_Value(static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000));
        return cond_.wait(&deadline) == 0;
    }

    void signal() { cond_.signal(); }
    void broadcast() { cond_.broadcast(); }

private:
    ACE_Condition_Attributes_T<ACE_Monotonic_Time_Policy> attr_;
    ACE_Condition<ACE_Thread_Mutex> cond_;
};

// A mutex with a condition and a pending-notification count: 0 nothing, n > 0 wake n waiters,
// -1 wake all. notify() and notifyAll() only count; the holder's unlock() or wait() delivers.
// Callers take a Guard_T<Monitor<M>>, change state, notify or wait, and let the guard go.
template <class M>
class Monitor : noncopyable {
public:
    Monitor() : cond_(mtx_), pending_(0) {}

    void lock() {
        mtx_.lock();
        pending_ = 0;
    }
    void unlock() {
        notifyImpl(pending_);
        pending_ = 0;
        mtx_.unlock();
    }
    bool tryLock() {
        if (!mtx_.tryLock()) return false;
        pending_ = 0;
        return true;
    }

    void notify() {
        if (pending_ != -1) ++pending_;
    }
    void notifyAll() { pending_ = -1; }

    // Delivers what is pending, then waits. 0, or -1 when the platform wait failed.
    int wait() {
        notifyImpl(pending_);
        Reset reset(pending_);
        return cond_.wait();
    }

    // As wait(), with a limit: true when woken before the span passed.
    bool timedWait(const Time& span) {
        notifyImpl(pending_);
        Reset reset(pending_);
        return cond_.timedWait(span);
    }

    void notifyImpl(int n) {
        if (n == -1) {
            cond_.broadcast();
        } else {
            for (int i = 0; i < n; ++i) cond_.signal();
        }
    }

private:
    // Clears the count when a wait returns, also by an exception.
    struct Reset {
        explicit Reset(int& n) : n_(n) {}
        ~Reset() { n_ = 0; }
        int& n_;
    };

    M mtx_;
    ConditionVariable<M> cond_;
    int pending_;
};

}  // namespace brinx
