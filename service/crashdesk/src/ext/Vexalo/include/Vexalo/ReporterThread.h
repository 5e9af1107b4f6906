#pragma once
// The reporter's synchronisation kit: a recursive mutex and its scoped lock, bound thread events, a reusable worker
// thread and four timing functions, over the Win32 layer.
#include <atomic>
#include <cstdint>
#include <utility>

#include "win32/win32.h"

namespace Vexalo {

// A recursive mutex over a critical section. A copy holds no critical section, and every operation on an object
// without one does nothing.
class ReporterMutex {
public:
    // Throws std::runtime_error("Mutex construction fail") when the critical section cannot be had.
    ReporterMutex();
    ReporterMutex(const ReporterMutex&) {}
    ReporterMutex& operator=(const ReporterMutex&) { return *this; }
    ~ReporterMutex();

    void Lock();
    void Unlock();

private:
    win32::CRITICAL_SECTION* section_ = nullptr;
};

// Holds a ReporterMutex for a scope. A default-made, copied or assigned lock holds no mutex and does nothing.
class ReporterMutexLock {
public:
    ReporterMutexLock() = default;
    // Enters mutex at once (null: holds nothing).
    explicit ReporterMutexLock(ReporterMutex* mutex);
    ReporterMutexLock(const ReporterMutexLock&) {}
    ReporterMutexLock& operator=(const ReporterMutexLock&);
    // Leaves the mutex once when still locked.
    ~ReporterMutexLock();

    // Leaves when locked; enters when not locked. Both keep the mutex.
    void Unlock();
    void Lock();

private:
    ReporterMutex* mutex_ = nullptr;
    bool locked_ = false;
};

class Thread;

// Holds one bound callable taking a Thread&, or nothing. Copies clone the callable.
class member_fun_ptr {
public:
    // The heap callable behind a holder.
    class Callable {
    public:
        virtual ~Callable() = default;
        virtual void invoke(Thread& thread) = 0;
        virtual Callable* clone() const = 0;
    };

    member_fun_ptr() = default;
    member_fun_ptr(const member_fun_ptr& other) : callable_(other.callable_ ? other.callable_->clone() : nullptr) {}
    member_fun_ptr& operator=(const member_fun_ptr& other);
    virtual ~member_fun_ptr();

    // Binds any callable taking a Thread&, replacing what was bound.
    template <class F>
    void bind(F function) {
        set(new Bound<F>(std::move(function)));
    }
    // Binds object->method.
    template <class C>
    void bind(C* object, void (C::*method)(Thread&)) {
        bind([object, method](Thread& thread) { (object->*method)(thread); });
    }
    // Deletes the callable; the holder is unbound.
    void release();
    bool bound() const { return callable_ != nullptr; }
    // Calls the callable; nothing when unbound.
    void operator()(Thread& thread) const {
        if (callable_) callable_->invoke(thread);
    }

private:
    template <class F>
    class Bound final : public Callable {
    public:
        explicit Bound(F f) : f_(std::move(f)) {}
        void invoke(Thread& thread) override { f_(thread); }
        Callable* clone() const override { return new Bound(f_); }

    private:
        F f_;
    };

    void set(Callable* callable);

    Callable* callable_ = nullptr;
};

// An event of a Thread (the name is kept as the reporter spells it).
class TheadNodifyEvent : public member_fun_ptr {
public:
    using member_fun_ptr::member_fun_ptr;
    ~TheadNodifyEvent() override = default;
};

// A reusable worker thread. Its body runs the global start hook, OnBegin, OnBeforeRun, Run, OnAfterRun, AfterRun,
// OnEnd and the global end hook; unbound events are skipped, and an exception from any stage ends the run.
// Start, RequestStop, Wait and destruction belong to the owning thread.
class Thread {
public:
    // Makes the wake-up semaphore (count 0, maximum 65535).
    Thread();
    // Copies the events (callables cloned) and no thread state; the copy has no wake-up semaphore.
    Thread(const Thread& other);
    // Copies the events; the thread state of this object stays as it is.
    Thread& operator=(const Thread& other);
    // Requests a stop and waits until the thread has ended (the run uses the object to its last stage).
    virtual ~Thread();

    // Starts a run: true when a thread runs afterwards. While a run is still going it starts nothing and returns
    // true; after a run it requests a stop, waits for the old thread to end and starts anew. False when the thread
    // cannot be created.
    bool Start();
    // Sets the stop request and releases the wake-up semaphore once.
    void RequestStop();
    // True when there is a thread and it ends within milliseconds (win32::INFINITE: no limit).
    bool Wait(win32::DWORD milliseconds);

    win32::DWORD ThreadId() const { return id_; }
    bool IsRunning() const { return running_.load(); }
    bool IsFinished() const { return finished_.load(); }
    bool IsStopRequested() const { return stopRequested_.load(); }
    bool HasWakeUps() const { return wakeUps_.load() > 0; }
    // The wake-up semaphore, for a run step that waits for a stop request (null in a copy).
    win32::HANDLE WakeUpHandle() const { return wakeUp_; }

    TheadNodifyEvent OnAfterRun;
    TheadNodifyEvent OnBegin;
    TheadNodifyEvent OnEnd;
    TheadNodifyEvent OnBeforeRun;

    // Shared by every Thread: run first and last in each body.
    static TheadNodifyEvent GlobalStartHook;
    static TheadNodifyEvent GlobalEndHook;

protected:
    // The run step; the base version only reports whether OnBeforeRun is unbound.
    virtual bool Run();
    // The step after OnAfterRun; the base version does nothing.
    virtual void AfterRun();

private:
    static unsigned body(void* argument);
    void endThread();

    win32::HANDLE thread_ = nullptr;
    win32::HANDLE wakeUp_ = nullptr;
    win32::DWORD id_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<long> wakeUps_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> stopRequested_{false};
};

// ---- Timing ----

void ThreadSleep(win32::DWORD milliseconds);
win32::DWORD ThreadCurrentId();
// Milliseconds since the system started (wraps after 49.7 days).
win32::DWORD ThreadTickCount();
// Microseconds of the performance counter.
int64_t ThreadMicroseconds();

}  // namespace Vexalo
