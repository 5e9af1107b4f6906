#pragma once
// The platform thread layer: thread and process identities, a handle on one running thread
// (ThreadControl) and the reference-counted thread object that starts a POSIX thread and runs run_i
// on it (Thread).
#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "brinx/base/base_type_string.h"
#include "brinx/base/base_type_time.h"
#include "brinx/mt/mt_mutex.h"
#include "brinx/util/util_shared.h"

namespace brinx {

// A thread's identity: the kernel's thread id, which is unique among running threads and short to
// print. Written right-aligned in a field four characters wide.
class BRINX_API ThreadId {
public:
    ThreadId() : v_(0) {}
    explicit ThreadId(uint32_t v) : v_(v) {}
    uint32_t value() const { return v_; }
    bool operator==(const ThreadId& o) const { return v_ == o.v_; }
    bool operator!=(const ThreadId& o) const { return v_ != o.v_; }
    bool operator<(const ThreadId& o) const { return v_ < o.v_; }
    // The calling thread's id.
    static ThreadId self();

private:
    uint32_t v_;
};

// The signed process id, written like a ThreadId.
class BRINX_API ProcessId {
public:
    ProcessId() : v_(0) {}
    explicit ProcessId(int32_t v) : v_(v) {}
    int32_t value() const { return v_; }
    bool operator==(const ProcessId& o) const { return v_ == o.v_; }
    bool operator!=(const ProcessId& o) const { return v_ != o.v_; }
    bool operator<(const ProcessId& o) const { return v_ < o.v_; }
    static ProcessId self();

private:
    int32_t v_;
};

// Write or append the id right-aligned in a field four characters wide.
BRINX_API std::ostream& operator<<(std::ostream& os, const ThreadId& id);
BRINX_API std::ostream& operator<<(std::ostream& os, const ProcessId& id);
BRINX_API String& operator+=(String& s, const ThreadId& id);
BRINX_API String& operator+=(String& s, const ProcessId& id);

namespace detail {
// What every handle on one started thread shares: the POSIX thread, whether its start hook still
// runs, and whether it was joined or detached (so that neither happens twice, and a thread nobody can
// join any more is detached when the last holder goes).
struct BRINX_API ThreadRecord {
    explicit ThreadRecord(pthread_t t) : thread(t) {}
    ~ThreadRecord();
    pthread_t thread;
    std::atomic<bool> alive{true};
    Mutex mtx;
    bool joined = false;
    bool detached = false;
};
}  // namespace detail

// A handle on one thread (by default the calling one). Copies refer to the same thread and share whether it was
// joined or detached; a thread nobody can join any more is detached when the last handle goes.
class BRINX_API ThreadControl {
public:
    // The calling thread.
    ThreadControl();
    static ThreadControl current() { return ThreadControl(); }
    ThreadControl(const ThreadControl& o);
    ThreadControl& operator=(const ThreadControl& o);
    ~ThreadControl();

    ThreadId id() const;
    bool operator==(const ThreadControl& o) const;
    bool operator!=(const ThreadControl& o) const { return !(*this == o); }
    bool operator<(const ThreadControl& o) const { return id() < o.id(); }

    // Waits for the thread to end. Throws ThreadSyscallException ("join") when the platform join fails
    // (EDEADLK for the calling thread itself, EINVAL for a detached one). A second join returns at once.
    void join();
    // Throws ThreadSyscallException ("detach") on failure.
    void detach();
    // True while the thread runs its start hook; always true for a thread the framework did not start.
    bool isAlive() const;

    static void sleep(const Time& span);
    static void yield();

private:
    friend class Thread;
    ThreadControl(std::shared_ptr<detail::ThreadRecord> rec, ThreadId id);

    mutable Mutex mtx_;
    pthread_t thread_;
    ThreadId id_;
    // Null for a thread that the framework did not start.
    std::shared_ptr<detail::ThreadRecord> rec_;
};

// Sleeps the calling thread for that many milliseconds.
BRINX_API void sleep(unsigned long milliseconds);

// A reference-counted object that starts one POSIX thread and runs run_i on it. The new thread holds a
// reference until run_i returns, so the object outlives its run.
class BRINX_API Thread : public Shared {
public:
    Thread();
    ~Thread() override;

    // Throws ThreadStartedException for a second start and ThreadSyscallException when the platform
    // refuses (the object is then left as it was).
    ThreadControl start(unsigned stackSize = 0);
    bool started() const;
    // Throw ThreadNotStartedException before start.
    ThreadId id() const;
    ThreadControl getThreadControl() const;
    bool operator==(const Thread& o) const;
    bool operator!=(const Thread& o) const { return !(*this == o); }
    bool operator<(const Thread& o) const;

protected:
    virtual void run_i() = 0;

private:
    friend struct ThreadStart;

    mutable Mutex mtx_;
    bool started_;
    ThreadId id_;
    std::shared_ptr<detail::ThreadRecord> rec_;
};

}  // namespace brinx
