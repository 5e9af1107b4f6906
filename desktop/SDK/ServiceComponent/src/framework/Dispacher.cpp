#include "framework/Dispacher.h"

#include "brinx/util/util_singleton.h"
#include "framework/DispatcherService.h"
#include "internal.h"

namespace davo::framework {

// ---- Session ----

Dispacher::Session::Session(const brinx::Longlong& sno) : expected_(sno), cancelled_(false) {}

Dispacher::Session::~Session() = default;

bool Dispacher::Session::wait(MsgItem& response, const brinx::Time& timeout) {
    brinx::Guard_T<brinx::Monitor<brinx::Mutex>> g(monitor_);
    // Waits until the reply is stored or the wait is cancelled; a wake-up with neither (a spurious one)
    // waits on for the rest of the time-out.
    const brinx::Time deadline = brinx::Time::now(brinx::Time::Monotonic) + timeout;
    while (expected_ != 0 && !cancelled_) {
        const brinx::Time left = deadline - brinx::Time::now(brinx::Time::Monotonic);
        if (left <= brinx::Time(0)) return false;
        monitor_.timedWait(left);
    }
    response = response_;
    return true;
}

bool Dispacher::Session::wakeup(const MsgItem& item) {
    brinx::Guard_T<brinx::Monitor<brinx::Mutex>> g(monitor_);
    if (expected_ == 0 || item.sno != expected_) return false;
    response_ = item;
    // Only the first reply is taken; another with the same number goes to the callbacks.
    expected_ = 0;
    monitor_.notify();
    return true;
}

void Dispacher::Session::cancel() {
    brinx::Guard_T<brinx::Monitor<brinx::Mutex>> g(monitor_);
    cancelled_ = true;
    monitor_.notify();
}

// ---- Dispacher ----

Dispacher::Dispacher() : brinx::ThreadOwner(nullptr), calling_(nullptr), workerId_(0) {}

Dispacher::~Dispacher() {
    brinx::Handle<brinx::OwnedThread<Dispacher>> thread = thread_;
    if (thread) {
        // Ends the loop (the stop hook runs here), then wakes a pass waiting on the empty queue so that the
        // join need not sit out that wait; items still queued go with this object anyway.
        thread->livingEnd();
        queue_.clear();
        thread->join();
        thread->detach();
    }
    thread_ = nullptr;
}

Dispacher& Dispacher::instance() { return *brinx::Singleton_T<Dispacher>::instance(__FILE__, __LINE__, "instance"); }

void Dispacher::destroy() { brinx::Singleton_T<Dispacher>::destroy(); }

bool Dispacher::start() {
    brinx::Guard_T<brinx::Mutex> g(startMutex_);
    if (thread_) return true;
    brinx::Handle<brinx::OwnedThread<Dispacher>> thread(new brinx::OwnedThread<Dispacher>(this, "dispather"));
    thread->onWork_ = &Dispacher::onThreadWork;
    thread->onStop_ = &Dispacher::onThreadStop;
    thread_ = thread;
    thread->startAndWait(0);
    return true;
}

bool Dispacher::close() const { return false; }

bool Dispacher::regcallback(msgtype type, BusinessMsgCallback* callback) {
    callbacks_.put(type, brinx::Pointer<BusinessMsgCallback>(callback));
    return true;
}

bool Dispacher::unregcallback(msgtype type) {
    brinx::Guard_T<brinx::Monitor<brinx::Mutex>> g(callMonitor_);
    brinx::Pointer<BusinessMsgCallback> removed;
    if (!callbacks_.get(type, removed)) return false;
    callbacks_.erase(type);
    // A callback that unregisters itself must not wait for itself.
    if (workerId_.load() != brinx::ThreadId::self().value()) {
        while (removed.get() != nullptr && calling_ == removed.get()) callMonitor_.wait();
    }
    return true;
}

bool Dispacher::send(const MsgItem& item) const {
    DispatcherService::instance().queue_.put(item);
    return true;
}

bool Dispacher::sendandwait(const MsgItem& request, MsgItem& response, const brinx::Time& timeout) {
    brinx::SharedPtr<Session> session(new Session(request.sno));
    sessions_.put(request.sno, session);
    send(request);
    // The session was in the table before the request left, so a reply that comes before the wait
    // starts is already stored in it.
    const bool replied = session->wait(response, timeout);
    brinx::SharedPtr<Session> current;
    if (sessions_.get(request.sno, current) && current.get() == session.get()) sessions_.erase(request.sno);
    return replied;
}

bool Dispacher::wakeupSession(const MsgItem& item) const {
    brinx::SharedPtr<Session> session;
    if (!sessions_.get(item.sno, session) || !session) return false;
    return session->wakeup(item);
}

void Dispacher::post(const MsgItem& item) { queue_.put(item); }

void Dispacher::onThreadWork() {
    // A reply goes to the request waiting for it; everything else to the callback of its type (unregcallback
    // waits for a running one).
    detail::workOne(queue_, callbacks_, callMonitor_, calling_, workerId_,
                    [this](const MsgItem& item) { return wakeupSession(item); });
}

void Dispacher::onThreadStop() { sessions_.clear(); }

void Dispacher::onThreadExit(brinx::Thread*) { queue_.clear(); }

}  // namespace davo::framework
