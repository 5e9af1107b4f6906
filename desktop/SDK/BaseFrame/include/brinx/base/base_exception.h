#pragma once
// The framework's exception family, call sites (Current) and per-thread call stacks (CallStack).
#include <exception>
#include <iosfwd>
#include <string>

#include "brinx/base/base_type_str.h"
#include "brinx/util/util_stack.h"

namespace brinx {

// A call site: file, line and function (texts not owned), and a prefix written before its text form.
class BRINX_API Current {
public:
    Current() : file_(nullptr), line_(0), func_(nullptr) {}
    Current(const char* file, unsigned line, const char* func) : file_(file), line_(line), func_(func) {}

    const char* file() const { return file_; }
    unsigned line() const { return line_; }
    const char* func() const { return func_; }
    // Sets the prefix and returns this object, so that it can be written at once.
    const Current& prefix(const char* text) const {
        prefix_ = text ? text : "";
        return *this;
    }
    istr prefix() const { return istr(prefix_); }

    // By file name, line, then function name.
    bool operator<(const Current& o) const;

private:
    const char* file_;
    unsigned line_;
    const char* func_;
    mutable std::string prefix_;
};

// "func(file:line)", after the prefix; a long site is wrapped onto a right-aligned 118-column line.
BRINX_API std::ostream& operator<<(std::ostream& os, const Current& c);

// A thread's stack of call sites, newest on top.
class BRINX_API CallStack {
public:
    using Frames = brinx::stack<Current>;

    CallStack() : separator_("\n") {}
    const CallStack& separator(const char* text) const {
        separator_ = text ? text : "";
        return *this;
    }
    istr separator() const { return istr(separator_); }
    Frames& container() { return frames_; }
    const Frames& container() const { return frames_; }

private:
    Frames frames_;
    mutable std::string separator_;
};

// The frames newest first, each further frame after the separator.
BRINX_API std::ostream& operator<<(std::ostream& os, const CallStack& s);

// The root of the family: where it was thrown, a name for its kind, a message and the thrower's call stack. Copies
// are independent; what() is the dump text.
class BRINX_API Exception : public std::exception {
public:
    // A null or empty name gives "brinx::Exception". Copies the calling thread's call stack.
    Exception(const char* file, unsigned line, const char* func, const char* name, const char* msg);
    ~Exception() override;

    const char* file() const { return info_.file(); }
    unsigned line() const { return info_.line(); }
    const char* func() const { return info_.func(); }
    const char* name() const { return name_.c_str(); }
    const char* msg() const { return msg_.c_str(); }
    const Current& info() const { return info_; }
    const CallStack& stack() const { return stack_; }

    // The dump text, fixed by the first call.
    const char* what() const noexcept override;
    // "{\n EXCEPTION: <name> <msg>\n        AT: <site>\nCALL STACK: <frames>\n}".
    virtual void dump(std::ostream& os) const;

private:
    std::string name_;
    Current info_;
    CallStack stack_;
    std::string msg_;
    mutable std::string what_;
};

// Kinds of Exception that add nothing but their name; each is built from its throw site's file, line, function and an
// optional message, and is copyable.
#define BRINX_DECLARE_EXCEPTION(Class)                                                    \
    class BRINX_API Class : public Exception {                                            \
    public:                                                                               \
        Class(const char* file, unsigned line, const char* func, const char* msg = "");   \
        ~Class() override;                                                                \
    }

BRINX_DECLARE_EXCEPTION(OutOfRangeException);
BRINX_DECLARE_EXCEPTION(EmptyDataException);
BRINX_DECLARE_EXCEPTION(InvalidDataException);
BRINX_DECLARE_EXCEPTION(UnsupportedFunctionException);
BRINX_DECLARE_EXCEPTION(ToBeDoneException);
BRINX_DECLARE_EXCEPTION(NullPointerException);
BRINX_DECLARE_EXCEPTION(DuplicatedUnitException);
#undef BRINX_DECLARE_EXCEPTION

// When set, constructing a NullHandleException ends the process with abort.
BRINX_API extern bool nullHandleAbort;

// Thrown on use of an empty handle (see nullHandleAbort).
class BRINX_API NullHandleException : public Exception {
public:
    NullHandleException(const char* file, unsigned line, const char* func);
    ~NullHandleException() override;
};

// Thrown when a thread join, detach or start, or the monotonic clock, fails; error is the errno value (0 for none).
class BRINX_API ThreadSyscallException : public Exception {
public:
    ThreadSyscallException(const char* file, unsigned line, const char* func, int error);
    ~ThreadSyscallException() override;
    int error() const { return error_; }
    // The base text, then ":\nthread syscall exception: " and the system's text when error is not 0.
    void dump(std::ostream& os) const override;

private:
    int error_;
};

// Offered to callers; nothing inside the framework throws it.
class BRINX_API ThreadLockedException : public Exception {
public:
    ThreadLockedException(const char* file, unsigned line, const char* func);
    ~ThreadLockedException() override;
};

// Thrown by Thread::start on a thread that was started already.
class BRINX_API ThreadStartedException : public Exception {
public:
    ThreadStartedException(const char* file, unsigned line, const char* func);
    ~ThreadStartedException() override;
};

// Thrown by the Thread queries (id, getThreadControl, comparisons) before start.
class BRINX_API ThreadNotStartedException : public Exception {
public:
    ThreadNotStartedException(const char* file, unsigned line, const char* func);
    ~ThreadNotStartedException() override;
};

// A Windows structured exception. This platform has none: set_se_translator does nothing.
class BRINX_API SE_Exception : public std::exception {
public:
    SE_Exception(unsigned int seNumber, unsigned long ebp, unsigned long eip);
    ~SE_Exception() override;
    unsigned int getSeNumber() const { return seNumber_; }
    unsigned long getEbp() const { return ebp_; }
    unsigned long getEip() const { return eip_; }
    const char* what() const noexcept override { return text_.c_str(); }
    static void set_se_translator();

private:
    unsigned int seNumber_;
    unsigned long ebp_;
    unsigned long eip_;
    std::string text_;
};

// The framework's checked throw: the message is the class name as written at the throw site, ": " and the
// same name again; it is reported as a THROWING report to the logger "BRINX" at the call site, then thrown.
#define BRINX_REPORT_AND_THROW(Class, written, file, line, func)                 \
    do {                                                                          \
        ::brinx::detail::reportThrow(file, line, func, written ": " written);     \
        throw ::brinx::Class(file, line, func, written ": " written);             \
    } while (0)

namespace detail {
// The THROWING report to the logger "BRINX".
BRINX_API void reportThrow(const char* file, unsigned line, const char* func, const char* message);
}  // namespace detail

}  // namespace brinx

namespace std {
// Writes what(), or "<null>" when it gives a null pointer.
BRINX_API std::ostream& operator<<(std::ostream& os, const std::exception& e);
}  // namespace std
