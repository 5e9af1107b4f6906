// POSIX threads behind Thread and ThreadControl.
#include "brinx/mt/mt_thread.h"

#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <iomanip>
#include <mutex>
#include <ostream>
#include <sstream>

#include "brinx/log/log_writer.h"
#include "brinx/log/logger.h"
#include "log/framework_log.h"

namespace brinx {

ThreadId ThreadId::self() { return ThreadId(static_cast<uint32_t>(::syscall(SYS_gettid))); }
ProcessId ProcessId::self() { return ProcessId(static_cast<int32_t>(::getpid())); }

std::ostream& operator<<(std::ostream& os, const ThreadId& id) {
    return os << std::setw(4) << std::right << id.value() << std::setw(0);
}
std::ostream& operator<<(std::ostream& os, const ProcessId& id) {
    return os << std::setw(4) << std::right << id.value() << std::setw(0);
}
String& operator+=(String& s, const ThreadId& id) {
    std::ostringstream os;
    os << id;
    return s += os.str();
}
String& operator+=(String& s, const ProcessId& id) {
    std::ostringstream os;
    os << id;
    return s += os.str();
}

namespace detail {
ThreadRecord::~ThreadRecord() {
    // Nobody can join the thread any more: let the system reclaim it when it ends.
    if (!joined && !detached) pthread_detach(thread);
}
}  // namespace detail

ThreadControl::ThreadControl() : thread_(pthread_self()), id_(ThreadId::self()) {}

ThreadControl::ThreadControl(std::shared_ptr<detail::ThreadRecord> rec, ThreadId id)
    : thread_(rec->thread), id_(id), rec_(std::move(rec)) {}

ThreadControl::ThreadControl(const ThreadControl& o) {
    Guard_T<Mutex> g(o.mtx_);
    thread_ = o.thread_;
    id_ = o.id_;
    rec_ = o.rec_;
}

ThreadControl& ThreadControl::operator=(const ThreadControl& o) {
    if (this == &o) return *this;
    pthread_t t;
    ThreadId id;
    std::shared_ptr<detail::ThreadRecord> rec;
    {
        Guard_T<Mutex> g(o.mtx_);
        t = o.thread_;
        id = o.id_;
        rec = o.rec_;
    }
    Guard_T<Mutex> g(mtx_);
    thread_ = t;
    id_ = id;
    rec_ = std::move(rec);
    return *this;
}

ThreadControl::~ThreadControl() = default;

ThreadId ThreadControl::id() const {
    Guard_T<Mutex> g(mtx_);
    return id_;
}

bool ThreadControl::operator==(const ThreadControl& o) const {
    pthread_t a, b;
    {
        Guard_T<Mutex> g(mtx_);
        a = thread_;
    }
    {
        Guard_T<Mutex> g(o.mtx_);
        b = o.thread_;
    }
    return pthread_equal(a, b) != 0;
}

void ThreadControl::join() {
    std::shared_ptr<detail::ThreadRecord> rec;
    pthread_t t;
    {
        Guard_T<Mutex> g(mtx_);
        rec = rec_;
        t = thread_;
    }
    if (!rec) {
        int rc = pthread_join(t, nullptr);
        if (rc != 0) throw ThreadSyscallException(__FILE__, __LINE__, "join", rc);
        return;
    }
    if (pthread_equal(t, pthread_self())) throw ThreadSyscallException(__FILE__, __LINE__, "join", EDEADLK);
    Guard_T<Mutex> g(rec->mtx);
    if (rec->joined) return;
    if (rec->detached) throw ThreadSyscallException(__FILE__, __LINE__, "join", EINVAL);
    int rc = pthread_join(t, nullptr);
    if (rc != 0) throw ThreadSyscallException(__FILE__, __LINE__, "join", rc);
    rec->joined = true;
}

void ThreadControl::detach() {
    std::shared_ptr<detail::ThreadRecord> rec;
    pthread_t t;
    {
        Guard_T<Mutex> g(mtx_);
        rec = rec_;
        t = thread_;
    }
    if (rec) {
        Guard_T<Mutex> g(rec->mtx);
        if (rec->joined || rec->detached) throw ThreadSyscallException(__FILE__, __LINE__, "detach", EINVAL);
        int rc = pthread_detach(t);
        if (rc != 0) throw ThreadSyscallException(__FILE__, __LINE__, "detach", rc);
        rec->detached = true;
        return;
    }
    int rc = pthread_detach(t);
    if (rc != 0) throw ThreadSyscallException(__FILE__, __LINE__, "detach", rc);
}

bool ThreadControl::isAlive() const {
    std::shared_ptr<detail::ThreadRecord> rec;
    {
        Guard_T<Mutex> g(mtx_);
        rec = rec_;
    }
    // Reading and writing back the scheduling parameters, as other systems do, succeeds on Linux for a
    // thread that has ended but was not joined; the start hook's own flag tells the truth.
    return rec ? rec->alive.load() : true;
}

void ThreadControl::sleep(const Time& span) {
    long long us = span.toMicroSeconds();
    if (us <= 0) return;
    timespec req{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

void ThreadControl::yield() { sched_yield(); }

void sleep(unsigned long milliseconds) { ThreadControl::sleep(Time::milliSeconds(static_cast<long long>(milliseconds))); }

// The hand-over from start() to the new thread: start waits until the thread has taken its handle
// and published its id, so that id() is known when start returns.
struct ThreadStart {
    Thread* self;
    std::shared_ptr<detail::ThreadRecord> rec;
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    ThreadId id;

    static void* hook(void* arg);
};

void* ThreadStart::hook(void* arg) {
    auto* start = static_cast<ThreadStart*>(arg);
    Handle<Thread> self(start->self);
    start->self->__SubRef();
    std::shared_ptr<detail::ThreadRecord> rec;
    {
        std::lock_guard<std::mutex> lock(start->m);
        rec = start->rec;
        start->id = ThreadId::self();
        start->ready = true;
        start->cv.notify_one();
    }
    // start() may return from here on: the hand-over record is gone.
    try {
        self->run_i();
    } catch (const std::exception& e) {
        std::string msg = "startHook(): uncaught ";
        const char* what = e.what();
        msg += what ? what : "<null>";
        writeErrorLog(frameworkLogger(), __FILE__, __LINE__, "startHook", msg.c_str(), "<ERROR>");
    } catch (...) {
        writeErrorLog(frameworkLogger(), __FILE__, __LINE__, "startHook",
                      "startHook(): uncaught unknown exception", "<ERROR>");
    }
    rec->alive = false;
    self = nullptr;
    return nullptr;
}

Thread::Thread() : started_(false) {}

Thread::~Thread() = default;

ThreadControl Thread::start(unsigned stackSize) {
    Handle<Thread> keep(this);
    Guard_T<Mutex> g(mtx_);
    if (started_) throw ThreadStartedException(__FILE__, __LINE__, "start");
    // The new thread's reference; its start hook releases it.
    __AddRef();

    ThreadStart hand;
    hand.self = this;
    pthread_attr_t attr;
    pthread_attr_t* pattr = nullptr;
    int rc = 0;
    if (stackSize != 0) {
        rc = pthread_attr_init(&attr);
        if (rc == 0) {
            pattr = &attr;
            rc = pthread_attr_setstacksize(&attr, stackSize);
        }
    }
    pthread_t t{};
    if (rc == 0) {
        // The record exists before the thread, so that the hook can take it.
        std::lock_guard<std::mutex> lock(hand.m);
        rc = pthread_create(&t, pattr, &ThreadStart::hook, &hand);
        if (rc == 0) hand.rec = std::make_shared<detail::ThreadRecord>(t);
    }
    if (pattr) pthread_attr_destroy(pattr);
    if (rc != 0) {
        __SubRef();
        throw ThreadSyscallException(__FILE__, __LINE__, "start", rc);
    }
    {
        std::unique_lock<std::mutex> lock(hand.m);
        hand.cv.wait(lock, [&] { return hand.ready; });
    }
    started_ = true;
    id_ = hand.id;
    rec_ = hand.rec;
    return ThreadControl(rec_, id_);
}

bool Thread::started() const {
    Guard_T<Mutex> g(mtx_);
    return started_;
}

ThreadId Thread::id() const {
    Guard_T<Mutex> g(mtx_);
    if (!started_) throw ThreadNotStartedException(__FILE__, __LINE__, "id");
    return id_;
}

ThreadControl Thread::getThreadControl() const {
    Guard_T<Mutex> g(mtx_);
    if (!started_) throw ThreadNotStartedException(__FILE__, __LINE__, "getThreadControl");
    return ThreadControl(rec_, id_);
}

bool Thread::operator==(const Thread& o) const {
    ThreadId mine;
    {
        Guard_T<Mutex> g(mtx_);
        if (!started_) throw ThreadNotStartedException(__FILE__, __LINE__, "operator==");
        mine = id_;
    }
    return mine == o.id();
}

bool Thread::operator<(const Thread& o) const {
    ThreadId mine;
    {
        Guard_T<Mutex> g(mtx_);
        if (!started_) throw ThreadNotStartedException(__FILE__, __LINE__, "operator<");
        mine = id_;
    }
    return mine < o.id();
}

}  // namespace brinx
