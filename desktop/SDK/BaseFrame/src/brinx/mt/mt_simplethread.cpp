// The worker thread's life cycle and the thread registry.
#include "brinx/mt/mt_simplethread.h"

#include <unistd.h>

#include <sstream>

#include "brinx/log/log_writer.h"
#include "brinx/log/logger.h"
#include "brinx/log/tracer.h"
#include "log/framework_log.h"

namespace brinx {
namespace {

logger& frameworkLog() { return frameworkLogger(); }

void logInfo(const char* function, const String& text) {
    logger& log = frameworkLog();
    if (log.infoOn()) writeInfoLog(log, __FILE__, __LINE__, function, text.c_str(), "INFO");
}

// Keeps the calling thread's call stack in step with the functions it is inside. With a text (the
// life-cycle operations), trace lines are written while the framework logger traces.
class Frame {
public:
    Frame(const char* file, unsigned line, const char* function)
        : entry_(frameworkLog(), file, line, function, TraceEntry::NONE, nullptr) {}
    Frame(const char* file, unsigned line, const char* function, const String& text)
        : entry_(frameworkLog(), file, line, function,
                 frameworkLog().traceOn() ? TraceEntry::BOTH : TraceEntry::NONE, text.c_str()) {}

private:
    TraceEntry entry_;
};

String spanText(const Time& span) {
    std::ostringstream os;
    os << span;
    return String(os.str());
}

// The name followed by the span in parentheses.
String withSpan(const String& name, const Time& span) {
    String text(name);
    text += "(";
    text += spanText(span);
    text += ")";
    return text;
}

}  // namespace

// ---- ThreadOwner

ThreadOwner::ThreadOwner(const char* name) : name_(name ? name : "") {}

ThreadOwner::~ThreadOwner() {
    if (name_.empty()) return;
    try {
        String text("thread owner ");
        text += name_;
        text += " finalized";
        logInfo("~ThreadOwner", text);
    } catch (...) {
        // A destructor never throws: the report is lost, nothing else.
    }
}

// ---- ThreadInfo and ThreadFactory

void ThreadInfo::updateDateTime() {
    Time now = Time::now();
    if (now != currDateTime_) {
        currDateTime_ = now;
        sCurrDateTime_ = now.toDateTime();
    }
}

void ThreadInfo::dump(dumper& d) const {
    dumper::_Entry e(d, "brinx::ThreadInfo", "@");
    d.field("sThreadId_", sThreadId_);
    d.field("currDateTime_", currDateTime_);
    d.field("sCurrDateTime_", sCurrDateTime_);
    d.indent();
    d.name("thread_");
    if (thread_) {
        thread_->dump(d);
    } else {
        d.raw("null");
    }
    d.endline();
}

ThreadFactory::ThreadFactory() : lastPid_(ProcessId::self().value()) {}

ThreadFactory::~ThreadFactory() = default;

ThreadFactory& ThreadFactory::instance() { return *Singleton_T<ThreadFactory>::instance(__FILE__, __LINE__, "instance"); }

void ThreadFactory::destroy() { Singleton_T<ThreadFactory>::destroy(); }

void ThreadFactory::add(SimpleThread* thread) {
    if (thread == nullptr) return;
    const ThreadId id = thread->id();
    Guard_T<Mutex> g(textMtx_);
    ThreadInfo& entry = threads_.unsafe_at(id);
    entry.thread_ = thread;
    // An entry left by an earlier thread with the same id is rebuilt with this thread's marks.
    entry.sThreadId_.clear();
}

void ThreadFactory::erase(SimpleThread* thread) {
    if (thread == nullptr) return;
    threads_.erase(thread->id());
}

ThreadInfo& ThreadFactory::getThreadInfo(ThreadId id) {
    ThreadInfo& entry = threads_.unsafe_at(id);
    // Another thread's texts are that thread's to rewrite: it reads them without a lock.
    if (id != ThreadId::self()) return entry;
    Guard_T<Mutex> g(textMtx_);
    int32_t pid = ProcessId::self().value();
    if (!entry.sThreadId_.empty() && pid == lastPid_.load()) {
        entry.updateDateTime();
        return entry;
    }
    lastPid_ = pid;
    std::ostringstream os;
    bool framework = entry.thread_ != nullptr;
    os << (framework ? "{" : "<") << ProcessId(pid) << "." << id << (framework ? "}" : ">");
    entry.sThreadId_ = String(os.str());
    entry.updateDateTime();
    return entry;
}

ThreadInfo ThreadFactory::copyThreadInfo(ThreadId id) const {
    Guard_T<Mutex> g(textMtx_);
    ThreadInfo out;
    threads_.get(id, out);
    return out;
}

void ThreadFactory::dump(dumper& d) const {
    Guard_T<Mutex> g(textMtx_);
    dumper::_Entry e(d, "brinx::ThreadFactory", "@");
    d.indent();
    d.name("threads_");
    threads_.dump(d);
    d.endline();
}

dumper& operator<<(dumper& d, const THREAD_FACTORY&) {
    ThreadFactory::instance().dump(d);
    return d;
}

// ---- SimpleThread

SimpleThread::SimpleThread(ThreadOwner* owner, const char* name)
    : owner_(owner), name_(name ? name : ""), fullname_(name ? name : ""), living_(true), activeStopping_(false) {}

SimpleThread::~SimpleThread() {
    try {
        String text = fullname();
        text += " thread finalized.";
        logInfo("~SimpleThread", text);
    } catch (...) {
        // A destructor never throws: the report is lost, nothing else.
    }
}

void SimpleThread::startAndWait(unsigned stackSize) {
    Guard_T<Monitor<Mutex>> g(monitor_);
    start(stackSize);
    monitor_.wait();
}

bool SimpleThread::startAndWait(Time span, unsigned stackSize) {
    Guard_T<Monitor<Mutex>> g(monitor_);
    start(stackSize);
    return monitor_.timedWait(span);
}

void SimpleThread::run_i() {
    Handle<SimpleThread> self(this);
    ThreadFactory::instance().add(this);
    bool exitReported = false;
    try {
        {
            String idText = info().sThreadId_;
            Guard_T<Mutex> g(nameMutex_);
            fullname_ += idText;
        }
        frameworkLog().flush();
        Frame frame(__FILE__, __LINE__, "run_i");
        logInfo("run_i", "thread begin.");
        ThreadControl::yield();
        brinx::sleep(1);
        try {
            run();
        } catch (const std::exception& e) {
            String text("unhandled ");
            text += e.what() ? e.what() : "<null>";
            writeExcptLog(frameworkLog(), __FILE__, __LINE__, "run_i", text.c_str());
        } catch (...) {
            writeExcptLog(frameworkLog(), __FILE__, __LINE__, "run_i", "unhandled unknown exception");
        }
        {
            Guard_T<Monitor<Mutex>> g(monitor_);
            living_ = false;
            monitor_.notifyAll();
        }
        exitReported = true;
        on_thread_exit();
        logInfo("run_i", "thread end.");
    } catch (...) {
        // Whatever escapes the steps above must not keep waiters asleep nor leave this thread registered.
    }
    if (!exitReported) {
        {
            Guard_T<Monitor<Mutex>> g(monitor_);
            living_ = false;
            monitor_.notifyAll();
        }
        try {
            on_thread_exit();
        } catch (...) {
        }
    }
    ThreadFactory::instance().erase(this);
}

void SimpleThread::run() {
    Frame frame(__FILE__, __LINE__, "run", name());
    onBirth_i();
    if (!living_) {
        logInfo("run", "thread begin failure, won't enter run loop.");
        return;
    }
    while (living_) {
        if (onWait_i() && living_) {
            // Refreshes this thread's date-time text.
            ThreadFactory::instance().getThreadInfo(id());
            onWork_i();
        }
    }
    onDeath_i();
}

void SimpleThread::onBirth_i() {
    if (living_) living_ = onBirth();
    Guard_T<Monitor<Mutex>> g(monitor_);
    monitor_.notifyAll();
}

bool SimpleThread::onWait_i() {
    bool ok = onWait();
    if (!ok) logInfo("onWait_i", "wait failure, won't exec onWork().");
    return ok;
}

void SimpleThread::onWork_i() {
    bool failed = false;
    try {
        Frame frame(__FILE__, __LINE__, "onWork_i");
        onWork();
    } catch (const std::exception& e) {
        String text("unhandled ");
        text += e.what() ? e.what() : "<null>";
        writeExcptLog(frameworkLog(), __FILE__, __LINE__, "onWork_i", text.c_str());
        failed = true;
    } catch (...) {
        writeExcptLog(frameworkLog(), __FILE__, __LINE__, "onWork_i", "unhandled unknown exception");
        failed = true;
    }
    // A failing onWork must not turn the loop into a busy one.
    if (failed) brinx::sleep(1000);
}

void SimpleThread::onDeath_i() {
    Frame frame(__FILE__, __LINE__, "onDeath_i");
    onDeath();
}

void SimpleThread::onWork() {
    if (!onLoop()) {
        Guard_T<Monitor<Mutex>> g(monitor_);
        living_ = false;
        monitor_.notifyAll();
    }
}

void SimpleThread::on_thread_exit() {
    if (activeStopping_) return;
    ThreadOwner* o;
    {
        Guard_T<Mutex> g(ownerMutex_);
        o = owner_;
    }
    if (o == nullptr) return;
    String text("notify owner(");
    text += o->ownername();
    text += ") thread exit";
    logInfo("on_thread_exit", text);
    o->onThreadExit(this);
}

void SimpleThread::livingEnd() {
    Frame frame(__FILE__, __LINE__, "livingEnd");
    Handle<SimpleThread> self(this);
    {
        Guard_T<Monitor<Mutex>> g(monitor_);
        living_ = false;
        monitor_.notifyAll();
    }
    onStop();
}

void SimpleThread::onStop_i() {
    String text = fullname();
    text += " thread stopping...";
    logInfo("onStop_i", text);
    activeStopping_ = true;
    livingEnd();
}

void SimpleThread::stopOnly() {
    String text = fullname();
    text += " thread stopping only...";
    logInfo("stopOnly", text);
    livingEnd();
}

void SimpleThread::stop() {
    if (!living_) return;
    Frame frame(__FILE__, __LINE__, "stop", fullname());
    Handle<SimpleThread> self(this);
    onStop_i();
    if (started()) {
        join();
        String text = fullname();
        text += " thread stopped.";
        logInfo("stop", text);
    } else {
        String text = fullname();
        text += " thread not started.";
        logInfo("stop", text);
    }
}

bool SimpleThread::stop(Time span) {
    if (!living_) return true;
    Frame frame(__FILE__, __LINE__, "stop", withSpan(fullname(), span));
    Handle<SimpleThread> self(this);
    onStop_i();
    if (started()) return join(span);
    String text = fullname();
    text += " thread not started.";
    logInfo("stop", text);
    return true;
}

bool SimpleThread::isSelf() const { return getThreadControl() == ThreadControl::current(); }

void SimpleThread::join() {
    // Traced like run and stop, without a text of its own.
    Frame frame(__FILE__, __LINE__, "join", String());
    if (isSelf()) return;
    ThreadControl::yield();
    getThreadControl().join();
}

bool SimpleThread::join(Time span) {
    Frame frame(__FILE__, __LINE__, "join", withSpan(fullname(), span));
    const Time step = Time::milliSeconds(20);
    if (span < step) span = step;
    Time deadline = Time::now(Time::Monotonic) + span;
    ThreadControl control = getThreadControl();
    for (;;) {
        if (Time::now(Time::Monotonic) > deadline) {
            {
                Guard_T<Mutex> g(ownerMutex_);
                owner_ = nullptr;
            }
            String text = fullname();
            text += " thread not stopped in ";
            text += spanText(span);
            writeErrorLog(frameworkLog(), __FILE__, __LINE__, "join", text.c_str(), "<WARNING>");
            return false;
        }
        if (!control.isAlive()) {
            join();
            String text = fullname();
            text += " thread stopped.";
            logInfo("join", text);
            return true;
        }
        ThreadControl::sleep(step);
        ThreadControl::yield();
    }
}

void SimpleThread::detach() { owner(nullptr); }

void SimpleThread::owner(ThreadOwner* o) {
    Guard_T<Mutex> g(ownerMutex_);
    owner_ = o;
}

ThreadOwner* SimpleThread::owner() const {
    Guard_T<Mutex> g(ownerMutex_);
    return owner_;
}

void SimpleThread::living(bool) { living_ = false; }

void SimpleThread::wait() const {
    Guard_T<Monitor<Mutex>> g(monitor_);
    if (living_) monitor_.wait();
}

bool SimpleThread::wait(const Time& span) const {
    Guard_T<Monitor<Mutex>> g(monitor_);
    if (!living_) return true;
    return monitor_.timedWait(span);
}

void SimpleThread::notify() {
    Guard_T<Monitor<Mutex>> g(monitor_);
    monitor_.notifyAll();
}

String SimpleThread::name() const { return name_; }

String SimpleThread::fullname() const {
    Guard_T<Mutex> g(nameMutex_);
    return fullname_;
}

ThreadInfo SimpleThread::info() const {
    const ThreadId mine = id();
    ThreadFactory& factory = ThreadFactory::instance();
    if (mine == ThreadId::self()) return factory.getThreadInfo(mine);
    return factory.copyThreadInfo(mine);
}

const ThreadInfo& SimpleThread::current() { return ThreadFactory::instance().getThreadInfo(ThreadId::self()); }

void SimpleThread::destroyThreadFactory() { ThreadFactory::destroy(); }

void SimpleThread::dump(dumper& d) const {
    dumper::_Entry e(d, "brinx::SimpleThread", "@");
    d.field("name()", name());
    d.field("fullname()", fullname());
    d.field("started()", started());
    d.field("living()", living());
    d.field("activeStopping()", activeStopping());
    d.field("refcount", __GetRef());
}

}  // namespace brinx
