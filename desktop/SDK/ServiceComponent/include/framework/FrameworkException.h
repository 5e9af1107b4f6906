#pragma once
// The framework's exception family, for plug-in models, callbacks and applications: a name, a message and
// the place where it was raised. The dispatcher and service threads catch the base class and log it.
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>

#include "framework/framework_export.h"

namespace davo::framework {

// Copies are independent; what() gives the dump text, or a bracketed placeholder when that cannot be made.
class DAVOFRAMEWORK_API FrameworkRuntimeException : public std::exception {
public:
    // An empty name becomes "uc.RuntimeException". Null file or function count as empty.
    FrameworkRuntimeException(const char* file, unsigned line, const char* function, const std::string& name,
                              const std::string& message);
    FrameworkRuntimeException(const FrameworkRuntimeException&);
    FrameworkRuntimeException& operator=(const FrameworkRuntimeException&);
    ~FrameworkRuntimeException() override;

    // "{\n EXCEPTION: <name> <message><function>\n(<file>: <line>)\n}".
    void dump(std::ostream& os) const;
    // The text of dump; valid until the next what or the exception's end.
    const char* what() const noexcept override;

    const std::string& name() const { return name_; }
    const std::string& message() const { return message_; }

private:
    std::string name_;
    std::string message_;
    std::string file_;
    std::string function_;
    mutable std::string text_;
    uint32_t line_;
};

// Writes the text of what (or sets the stream's bad state when there is none).
DAVOFRAMEWORK_API std::ostream& operator<<(std::ostream& os, const FrameworkRuntimeException& e);

// The framework's exception kinds: each adds only its name (below) to FrameworkRuntimeException and is made from the
// throw site and a message.
#define DAVO_FRAMEWORK_EXCEPTION_KIND(Kind)                                                          \
    class DAVOFRAMEWORK_API Kind : public FrameworkRuntimeException {                                \
    public:                                                                                          \
        Kind(const char* file, unsigned line, const char* function, const std::string& message);    \
        Kind(const Kind&);                                                                           \
        Kind& operator=(const Kind&);                                                                \
        ~Kind() override;                                                                            \
    };

// "uc.TimeOutException".
DAVO_FRAMEWORK_EXCEPTION_KIND(TimeOutException)
// "uc.NullPointerException".
DAVO_FRAMEWORK_EXCEPTION_KIND(NullPointerException)
// "uc.InValidDataException".
DAVO_FRAMEWORK_EXCEPTION_KIND(InValidDataException)
// "uc.FwMemoryException".
DAVO_FRAMEWORK_EXCEPTION_KIND(FwMemoryException)

#undef DAVO_FRAMEWORK_EXCEPTION_KIND

}  // namespace davo::framework
