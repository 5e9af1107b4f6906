#pragma once
// Worker threads with a fixed life cycle of overridable hooks (SimpleThread), their variant bound to
// member functions of the owner (OwnedThread), the owner told when a worker ends by itself
// (ThreadOwner), and the process-wide registry of threads with their identity texts (ThreadFactory).
#include <atomic>

#include "brinx/base/base_type_string.h"
#include "brinx/base/base_type_time.h"
#include "brinx/mt/mt_map.h"
#include "brinx/mt/mt_mutex.h"
#include "brinx/mt/mt_thread.h"
#include "brinx/util/util_dumper.h"
#include "brinx/util/util_singleton.h"

namespace brinx {

class SimpleThread;

// Base of an object that runs SimpleThreads; it must outlive them, and is told on the worker's thread when one ends
// by itself.
class BRINX_API ThreadOwner {
public:
    explicit ThreadOwner(const char* name);
    virtual ~ThreadOwner();
    const String& ownername() const { return name_; }

protected:
    friend class SimpleThread;
    // Called on the worker's own thread when one of its SimpleThreads ends by itself (not through stop).
    virtual void onThreadExit(Thread* thread) = 0;

private:
    String name_;
};

// A thread's registry entry: its SimpleThread (null for other threads), identity text and the
// date-time text of the last time read.
struct BRINX_API ThreadInfo {
    SimpleThread* thread_ = nullptr;
    String sThreadId_;
    Time currDateTime_;
    String sCurrDateTime_;

    // Reads the wall clock and rebuilds the date-time text when the time changed.
    void updateDateTime();
    void dump(dumper& d) const;
};

// The process-wide registry: one entry per running SimpleThread and per other thread that asked for its
// ThreadInfo. Only the thread an entry belongs to rewrites it; other threads read it as a copy.
class BRINX_API ThreadFactory : noncopyable {
public:
    ThreadFactory();
    ~ThreadFactory();
    static ThreadFactory& instance();
    static void destroy();

    // A null thread is ignored by both.
    void add(SimpleThread* thread);
    void erase(SimpleThread* thread);
    // The entry for id (made when missing). Asked for by the thread it belongs to, its identity text is
    // built and its date-time refreshed; asked for by another thread it is returned as it stands.
    // WARNING: the reference is for the entry's own thread; other threads use copyThreadInfo, since the
    // owner may rewrite its texts at any time.
    ThreadInfo& getThreadInfo(ThreadId id);
    // A copy of the entry for id (an empty one when there is none), taken while no owner rewrites.
    ThreadInfo copyThreadInfo(ThreadId id) const;
    void dump(dumper& d) const;

private:
    mt::map<ThreadId, ThreadInfo> threads_;
    // Held while an owner rewrites its entry's texts and while other threads copy or dump entries.
    mutable Mutex textMtx_;
    std::atomic<int32_t> lastPid_;
};

// Writing this tag to a dumper dumps the thread factory.
struct THREAD_FACTORY {};
BRINX_API dumper& operator<<(dumper& d, const THREAD_FACTORY&);

// A named worker. Its run: onBirth once; then, while living, onWait and (when that gave true) onWork;
// onDeath at the end. An exception from onWork is reported, followed by a 1,000 ms pause, and the loop
// goes on; one from onBirth, onWait, onDeath or a replaced run ends the run. The owner's onThreadExit
// is called only when the thread ends by itself (not through stop or stop(Time)).
// WARNING: stop, stopOnly and livingEnd hold a reference while they work, so a SimpleThread that no
// Handle holds is deleted by them; keep threads in a Handle.
class BRINX_API SimpleThread : public Thread {
public:
    SimpleThread(ThreadOwner* owner, const char* name);
    ~SimpleThread() override;

    // Returns once the thread has finished onBirth (successfully or not) or ended.
    void startAndWait(unsigned stackSize = 0);
    // The same with a limit: false when the span passed first (the thread keeps starting).
    bool startAndWait(Time span, unsigned stackSize = 0);

    // Ends the loop (onStop runs on the calling thread) and joins; the owner is not told. Returns at once
    // for a thread no longer living; from the worker itself it does not join.
    void stop();
    // The same with a limit on the join: true when the thread ended in time or was never started.
    bool stop(Time span);
    // Ends the loop without joining; the owner is still told of the exit.
    void stopOnly();
    // Clears the living flag, wakes waiters, then calls onStop on the calling thread.
    void livingEnd();
    // Returns at once when called from the thread itself.
    void join();
    // Polls every 20 ms (a span below 20 ms counts as 20 ms). On time-out the owner is cleared, a warning
    // is reported and false returned; the thread is left running.
    bool join(Time span);

    // Clears the owner, so that no exit is reported.
    void detach();
    void owner(ThreadOwner* owner);
    ThreadOwner* owner() const;

    bool living() const { return living_; }
    // Clears the living flag; the value passed is not used.
    void living(bool);
    bool activeStopping() const { return activeStopping_; }

    // For the worker itself: wait for a notification while living (with a limit: the wait's result, or
    // true at once when no longer living).
    void wait() const;
    bool wait(const Time& span) const;
    // Wakes a worker that sits in wait.
    void notify();

    String name() const;
    String fullname() const;
    // The thread's registry entry, as a copy. Called by the worker itself it refreshes the date-time text
    // first; another thread gets the entry as the worker last left it.
    ThreadInfo info() const;
    String threadIdString() const { return info().sThreadId_; }
    Time currDateTime() const { return info().currDateTime_; }
    String currDateTimeString() const { return info().sCurrDateTime_; }

    // The calling thread's entry, whatever started it.
    static const ThreadInfo& current();
    static void destroyThreadFactory();

    virtual void dump(dumper& d) const;

protected:
    virtual void run();
    virtual bool onBirth() { return true; }
    virtual bool onWait() { return true; }
    // Default: when onLoop gives false, ends the loop and wakes waiters.
    virtual void onWork();
    virtual bool onLoop() { return true; }
    virtual void onDeath() {}
    virtual void onStop() {}

private:
    void run_i() override;
    void onBirth_i();
    bool onWait_i();
    void onWork_i();
    void onDeath_i();
    void onStop_i();
    void on_thread_exit();
    bool isSelf() const;

    mutable Mutex ownerMutex_;
    ThreadOwner* owner_;
    mutable Monitor<Mutex> monitor_;
    String name_;
    mutable Mutex nameMutex_;
    String fullname_;
    std::atomic<bool> living_;
    std::atomic<bool> activeStopping_;
};

// A SimpleThread whose hooks call member functions of its owner, a T. Unbound hooks behave as in
// SimpleThread; bound ones, with no owner or an owner that is not a T, do nothing (those that give a
// value give true).
template <class T>
class OwnedThread : public SimpleThread {
public:
    using BoolHook = bool (T::*)();
    using VoidHook = void (T::*)();

    OwnedThread(ThreadOwner* owner, const char* name) : SimpleThread(owner, name) {}

    BoolHook onBirth_ = nullptr;
    BoolHook onWait_ = nullptr;
    VoidHook onWork_ = nullptr;
    BoolHook onLoop_ = nullptr;
    VoidHook onDeath_ = nullptr;
    VoidHook onStop_ = nullptr;
    VoidHook run_ = nullptr;

protected:
    void run() override {
        if (run_ == nullptr) return SimpleThread::run();
        if (T* t = target()) (t->*run_)();
    }
    bool onBirth() override { return onBirth_ ? callBool(onBirth_) : SimpleThread::onBirth(); }
    bool onWait() override { return onWait_ ? callBool(onWait_) : SimpleThread::onWait(); }
    void onWork() override { onWork_ ? callVoid(onWork_) : SimpleThread::onWork(); }
    bool onLoop() override { return onLoop_ ? callBool(onLoop_) : SimpleThread::onLoop(); }
    void onDeath() override { onDeath_ ? callVoid(onDeath_) : SimpleThread::onDeath(); }
    void onStop() override { onStop_ ? callVoid(onStop_) : SimpleThread::onStop(); }

private:
    T* target() const { return dynamic_cast<T*>(owner()); }
    bool callBool(BoolHook h) {
        T* t = target();
        return t ? (t->*h)() : true;
    }
    void callVoid(VoidHook h) {
        if (T* t = target()) (t->*h)();
    }
};

// Stops the thread a handle holds (when it holds one) and empties the handle. Always true.
template <class T>
bool stopThread(Handle<T>& thread) {
    if (thread) {
        thread->stop();
        thread = nullptr;
    }
    return true;
}

}  // namespace brinx
