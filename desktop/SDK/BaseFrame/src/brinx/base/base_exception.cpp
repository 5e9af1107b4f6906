/*
 * Builds exceptions that carry a name, throw site, message and a copy of the tracer's call stack,
 * and turns them into framed text. The constructor only gathers these parts; what() has dump write
 * them on its first call and keeps the result. dump streams the throw site and the frames through
 * the operators for Current and CallStack, which share the wrapping of long sites. reportThrow
 * stands apart: it passes a throw to the framework log and builds no exception.
 */
#include "brinx/base/base_exception.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>

#include "brinx/base/base_type_string.h"
#include "brinx/base/base_type_stringref.h"
#include "brinx/log/log_writer.h"
#include "brinx/log/tracer.h"
#include "log/framework_log.h"

namespace brinx {

namespace {
// Width of a framed line: long call sites are wrapped onto one right-aligned line of this many columns.
constexpr size_t kLineWidth = 118;
}  // namespace

// While true, constructing a NullHandleException ends the process instead of letting the throw go
// on.
bool nullHandleAbort = false;

// A null file or function compares as the empty string. The function text decides only when file
// and line agree.
bool Current::operator<(const Current& o) const {
    const int f = std::strcmp(file_ ? file_ : "", o.file_ ? o.file_ : "");
    if (f != 0) return f < 0;
    if (line_ != o.line_) return line_ < o.line_;
    return std::strcmp(func_ ? func_ : "", o.func_ ? o.func_ : "") < 0;
}

std::ostream& operator<<(std::ostream& os, const Current& c) {
    std::string site;
    if (c.func()) site += c.func();
    if (c.file()) {
        // The local code page is UTF-8 here: the name is used as it is.
        site += "(";
        site += c.file();
        site += ":";
        site += std::to_string(c.line());
        site += ")";
    }
    const istr prefix = c.prefix();
    if (prefix.empty()) return os << site;
    const size_t p = prefix.size();
    // The prefix is taken to start with a line break, which fills no column, hence the extra 1.
    // The 13-character prefix that dump sets for the throw site leaves 119 - 13 = 106 characters,
    // ending at column 118. A prefix of 119 or more gives 0, since the unsigned subtraction would
    // wrap.
    const size_t first = p < kLineWidth + 1 ? kLineWidth + 1 - p : 0;
    if (site.size() <= first) return os << prefix << site;
    os << prefix << site.substr(0, first) << "\n";
    char line[kLineWidth];
    StringRef ref(line, kLineWidth, 0);
    ref.fill(' ', kLineWidth);
    ref.right(istr(site).removeLeft(first));
    os.write(line, kLineWidth);
    return os;
}

std::ostream& operator<<(std::ostream& os, const CallStack& s) {
    const auto& frames = s.container().frames();
    bool newest = true;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        // The walk runs from the back, where the newest frame is. That one keeps its own prefix,
        // and each older one takes the separator.
        if (!newest) it->prefix(std::string(s.separator()).c_str());
        os << *it;
        newest = false;
    }
    return os;
}

Exception::Exception(const char* file, unsigned line, const char* func, const char* name, const char* msg)
    : name_(name && *name ? name : "brinx::Exception"), info_(file, line, func), msg_(msg ? msg : "") {
    // Copied here because the live stack can change while the exception unwinds, before a handler
    // asks for the text.
    const CallStack& current = tracer::instance().callStack();
    stack_.container() = current.container();
    stack_.separator(std::string(current.separator()).c_str());
}

Exception::~Exception() = default;

// The returned pointer refers to what_ and lives no longer than the exception. Since the method is
// noexcept, a failure while writing or storing is swallowed; if storing fails, what_ stays empty
// and the next call tries again.
const char* Exception::what() const noexcept {
    if (!what_.empty()) return what_.c_str();
    std::ostringstream os;
    try {
        dump(os);
    } catch (...) {
        // The text written so far stays.
    }
    try {
        what_ = os.str();
    } catch (...) {
    }
    return what_.c_str();
}

void Exception::dump(std::ostream& os) const {
    os << "{\n" << " EXCEPTION: " << name_ << " " << msg_;
    // Each label fills 12 columns, so the 12 spaces in the stack separator line older frames up
    // under the newest.
    os << info_.prefix("\n        AT: ");
    os << "\nCALL STACK: " << stack_.separator("\n            ");
    os << "\n}";
}

#define BRINX_DEFINE_EXCEPTION(Class)                                                  \
    Class::Class(const char* file, unsigned line, const char* func, const char* msg)   \
        : Exception(file, line, func, "brinx::" #Class, msg) {}                        \
    Class::~Class() = default;

BRINX_DEFINE_EXCEPTION(OutOfRangeException)
BRINX_DEFINE_EXCEPTION(EmptyDataException)
BRINX_DEFINE_EXCEPTION(InvalidDataException)
BRINX_DEFINE_EXCEPTION(UnsupportedFunctionException)
BRINX_DEFINE_EXCEPTION(ToBeDoneException)
BRINX_DEFINE_EXCEPTION(NullPointerException)
BRINX_DEFINE_EXCEPTION(DuplicatedUnitException)
#undef BRINX_DEFINE_EXCEPTION

NullHandleException::NullHandleException(const char* file, unsigned line, const char* func)
    : Exception(file, line, func, "brinx::NullHandleException", "") {
    if (nullHandleAbort) std::abort();
}
NullHandleException::~NullHandleException() = default;

ThreadSyscallException::ThreadSyscallException(const char* file, unsigned line, const char* func, int error)
    : Exception(file, line, func, "brinx::ThreadSyscallException", ""), error_(error) {}
ThreadSyscallException::~ThreadSyscallException() = default;

void ThreadSyscallException::dump(std::ostream& os) const {
    Exception::dump(os);
    if (error_ != 0) {
        char text[512];
        // This strerror_r is the GNU form: it returns the message, which need not lie in text, so
        // the result is streamed and not the buffer.
        os << ":\nthread syscall exception: " << strerror_r(error_, text, sizeof text);
    }
}

ThreadLockedException::ThreadLockedException(const char* file, unsigned line, const char* func)
    : Exception(file, line, func, "brinx::ThreadLockedException", "") {}
ThreadLockedException::~ThreadLockedException() = default;

ThreadStartedException::ThreadStartedException(const char* file, unsigned line, const char* func)
    : Exception(file, line, func, "brinx::ThreadStartedException", "") {}
ThreadStartedException::~ThreadStartedException() = default;

ThreadNotStartedException::ThreadNotStartedException(const char* file, unsigned line, const char* func)
    : Exception(file, line, func, "brinx::ThreadNotStartedException", "") {}
ThreadNotStartedException::~ThreadNotStartedException() = default;

SE_Exception::SE_Exception(unsigned int seNumber, unsigned long ebp, unsigned long eip)
    : seNumber_(seNumber), ebp_(ebp), eip_(eip) {
    // Number 0 formats nothing and leaves the text empty.
    if (seNumber_ != 0) {
        char text[128];
        std::snprintf(text, sizeof text, "SE_Exception  0x%08x, ebp = 0x%08lx, eip = 0x%08lx", seNumber_, ebp_,
                      eip_);
        text_ = text;
    }
}
SE_Exception::~SE_Exception() = default;

void SE_Exception::set_se_translator() {}

namespace detail {
void reportThrow(const char* file, unsigned line, const char* func, const char* message) {
    exceptionThrown(frameworkLogger(), file, line, func, message);
}
}  // namespace detail

}  // namespace brinx

namespace std {
// Declared in std so that argument-dependent lookup finds it from any namespace.
std::ostream& operator<<(std::ostream& os, const std::exception& e) {
    const char* w = e.what();
    return os << (w ? w : "<null>");
}
}  // namespace std
