#pragma once
// The tracer keeps, for every thread, the stack of call sites that the thread is inside; exceptions copy
// it when they are made and the reports print it. TraceEntry scope objects push and pop the frames and,
// while the logger's traceOn() is on, write an indented "TRACE" line on entry and on exit.
#include <iosfwd>
#include <string>

#include "brinx/base/base_exception.h"
#include "brinx/mt/mt_map.h"
#include "brinx/mt/mt_thread.h"

namespace brinx {

class dumper;
class logger;

// The register of all call stacks, one per thread id, made on first use.
BRINX_API mt::map<ThreadId, CallStack>& g__tssCallStack();

// The process-wide register of per-thread call stacks; each thread reads and changes only its own stack.
class BRINX_API tracer {
public:
    // Makes the register. Use instance(): the tracer has no state of its own.
    tracer();
    static tracer& instance();
    // Destroys the register and every stack in it. WARNING: only while no other thread uses the tracer.
    static void destroy();

    // The calling thread's stack, made empty on first use.
    CallStack& callStack();
    const CallStack& callStack() const;
    CallStack::Frames& container() { return callStack().container(); }
    const CallStack::Frames& container() const { return callStack().container(); }
    void push(const char* file, unsigned line, const char* function);
    // WARNING: the stack must not be empty.
    void pop();
    // The text written between frames when the calling thread's stack is printed.
    const tracer& separator(const char* text) const;
    istr separator() const;
    // Removes the calling thread's entry from the register.
    void destroy_current_stack();
    void dump(std::ostream& os) const;
    void dump(dumper& d) const;
};

// Writes the calling thread's call stack.
BRINX_API void printTraceStack(std::ostream& os);

// The dumper form of a call stack: entry "brinx::CallStack" with its frames and separator.
BRINX_API dumper& operator<<(dumper& d, const CallStack& s);

// Pushes a frame for its scope; writes "TRACE" lines on entry (type bit 1) and exit (bit 2) while the
// logger's traceOn() is on.
class BRINX_API TraceEntry {
public:
    enum LogType { NONE = 0, ENTER = 1, EXIT = 2, BOTH = 3 };

    // info may be null.
    TraceEntry(logger& log, const char* file, unsigned line, const char* function, LogType type,
               const char* info);
    // Pops the top frame; does nothing on an empty stack.
    ~TraceEntry();
    TraceEntry(const TraceEntry&) = delete;
    TraceEntry& operator=(const TraceEntry&) = delete;

    LogType& logType() { return type_; }
    LogType logType() const { return type_; }
    TraceEntry& addType(LogType type) {
        type_ = static_cast<LogType>(type_ | type);
        return *this;
    }
    std::string& info() { return info_; }
    const std::string& info() const { return info_; }

    // Appends 4 x depth copies of fill.
    static void indentString(std::string& text, unsigned long depth, char fill);

private:
    void writeLog(bool enter, const char* function, char fill, unsigned long depth);

    logger& log_;
    LogType type_;
    std::string info_;
};

}  // namespace brinx
