// The per-thread call stacks and the trace entries.
#include "brinx/log/tracer.h"

#include <atomic>
#include <ostream>

#include "brinx/log/log_writer.h"
#include "brinx/log/logger.h"
#include "brinx/mt/mt_simplethread.h"
#include "brinx/util/util_dumper.h"
#include "brinx/util/util_singleton.h"

namespace brinx {

namespace {

using Register = mt::map<ThreadId, CallStack>;

// Each thread remembers where its stack lives, so that a push or pop needs no look-up under the
// register's lock. The remembered place is valid for one generation of the register.
std::atomic<unsigned> gGeneration{1};
struct CachedStack {
    CallStack* stack = nullptr;
    unsigned generation = 0;
    // A thread's end takes its stack out of the register: threads come and go (some with each connection), and
    // an ended thread's stack is never read again.
    ~CachedStack() {
        if (stack != nullptr && generation == gGeneration.load(std::memory_order_acquire)) {
            g__tssCallStack().erase(ThreadId::self());
        }
        stack = nullptr;
    }
};
thread_local CachedStack tlsStack;

CallStack& currentStack() {
    const unsigned generation = gGeneration.load(std::memory_order_acquire);
    if (tlsStack.stack == nullptr || tlsStack.generation != generation) {
        tlsStack.stack = &g__tssCallStack().unsafe_at(ThreadId::self());
        tlsStack.generation = generation;
    }
    return *tlsStack.stack;
}

}  // namespace

Register& g__tssCallStack() { return *Singleton_T<Register>::instance(__FILE__, __LINE__, "g__tssCallStack"); }

tracer::tracer() { g__tssCallStack(); }

tracer& tracer::instance() { return *Singleton_T<tracer>::instance(__FILE__, __LINE__, "instance"); }

void tracer::destroy() {
    gGeneration.fetch_add(1, std::memory_order_acq_rel);
    Singleton_T<tracer>::destroy();
    Singleton_T<Register>::destroy();
}

CallStack& tracer::callStack() { return currentStack(); }
const CallStack& tracer::callStack() const { return currentStack(); }

void tracer::push(const char* file, unsigned line, const char* function) {
    callStack().container().push(Current(file, line, function));
}

void tracer::pop() { callStack().container().pop(); }

const tracer& tracer::separator(const char* text) const {
    callStack().separator(text);
    return *this;
}

istr tracer::separator() const { return callStack().separator(); }

void tracer::destroy_current_stack() {
    tlsStack.stack = nullptr;
    g__tssCallStack().erase(ThreadId::self());
}

void tracer::dump(std::ostream& os) const { os << callStack(); }

void tracer::dump(dumper& d) const {
    dumper::_Entry e(d, "brinx::tracer", "@");
    d.indent();
    d.name("callStack()");
    d << callStack();
    d.endline();
}

void printTraceStack(std::ostream& os) { tracer::instance().dump(os); }

dumper& operator<<(dumper& d, const CallStack& s) {
    dumper::_Entry e(d, "brinx::CallStack", "@");
    d.indent();
    d.name("_v.container()");
    d << s.container();
    d.endline();
    d.field("_v.separator()", s.separator());
    return d;
}

TraceEntry::TraceEntry(logger& log, const char* file, unsigned line, const char* function, LogType type,
                       const char* info)
    : log_(log), type_(type), info_(info ? info : "") {
    tracer& t = tracer::instance();
    writeLog(true, function, '.', t.container().size());
    t.push(file, line, function);
}

TraceEntry::~TraceEntry() {
    tracer& t = tracer::instance();
    CallStack::Frames& frames = t.container();
    if (frames.empty()) return;
    const char* function = frames.top().func();
    try {
        writeLog(false, function, '_', frames.size() - 1);
    } catch (...) {
        // A trace line is not worth ending the process for.
    }
    t.pop();
}

void TraceEntry::indentString(std::string& text, unsigned long depth, char fill) { text.append(4 * depth, fill); }

void TraceEntry::writeLog(bool enter, const char* function, char fill, unsigned long depth) {
    if ((type_ & (enter ? ENTER : EXIT)) == 0) return;
    if (!log_.traceOn()) return;
    const ThreadInfo& info = SimpleThread::current();
    std::string head = info.sCurrDateTime_.str();
    head += info.sThreadId_.str();
    head += "[";
    head += log_.id();
    head += "]";
    std::string body;
    indentString(body, depth, fill);
    if (!body.empty()) body += ' ';
    body += function ? function : "";
    body += "(";
    if (!info_.empty()) {
        body += ' ';
        body += info_;
        body += ' ';
    }
    body += ")";
    std::string text = enter ? "TRACE " : "TRACE~";
    text += ' ';
    text += body;
    writeEntryLog(log_, head.c_str(), text.c_str(), "", fill);
}

}  // namespace brinx
