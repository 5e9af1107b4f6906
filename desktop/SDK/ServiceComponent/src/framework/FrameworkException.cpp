/*
 * Turns an exception's kind, message and place into one report text. Printing an exception goes
 * through what(), which has dump() write the report and keeps the result in text_, so the returned
 * pointer holds until the next what() on the same object or its end. The concrete kinds at the end
 * add nothing but the name they pass to the base.
 */
#include "framework/FrameworkException.h"

#include "logtext/log_text.h"

#include <ios>
#include <ostream>
#include <sstream>
#include <typeinfo>

namespace davo::framework {

// Null file or function pointers become empty strings, since building a std::string from null is
// undefined; an empty name gets the general one.
FrameworkRuntimeException::FrameworkRuntimeException(const char* file, unsigned line, const char* function,
                                                     const std::string& name, const std::string& message)
    : name_(name.empty() ? "uc.RuntimeException" : name),
      message_(message),
      file_(file ? file : ""),
      function_(function ? function : ""),
      line_(line) {}

FrameworkRuntimeException::FrameworkRuntimeException(const FrameworkRuntimeException&) = default;
FrameworkRuntimeException& FrameworkRuntimeException::operator=(const FrameworkRuntimeException&) = default;
FrameworkRuntimeException::~FrameworkRuntimeException() = default;

// The function follows the message without a space, so "late" thrown in "handle" reads
// "latehandle"; the tests match this layout.
void FrameworkRuntimeException::dump(std::ostream& os) const {
    // The report keeps its own lines: a message that carries a peer's text cannot add one.
    os << "{\n"
       << " EXCEPTION: " << logtext::escaped(name_) << " " << logtext::escaped(message_) << logtext::escaped(function_)
       << "\n"
       << "(" << logtext::escaped(file_) << ": " << line_ << ")"
       << "\n}";
}

const char* FrameworkRuntimeException::what() const noexcept {
    const char* fallback = nullptr;
    try {
        std::ostringstream os;
        dump(os);
        text_ = os.str();
        return text_.c_str();
    } catch (const std::bad_cast&) {
        fallback = "[std::bad_cast]";
    } catch (const std::ios_base::failure&) {
        fallback = "[std::ios_base::failure]";
    } catch (...) {
        fallback = "[unknown]";
    }
    // Storing the fallback may itself throw, for instance when memory is short; what() is
    // noexcept, so that would end the process, and the literal is returned instead.
    try {
        text_ = fallback;
        return text_.c_str();
    } catch (...) {
        return fallback;
    }
}

std::ostream& operator<<(std::ostream& os, const FrameworkRuntimeException& e) {
    const char* text = e.what();
    if (text != nullptr) {
        os << text;
    } else {
        os.setstate(std::ios_base::badbit);
    }
    return os;
}

#define DAVO_FRAMEWORK_EXCEPTION_KIND(Kind, Name)                                                   \
    Kind::Kind(const char* file, unsigned line, const char* function, const std::string& message) \
        : FrameworkRuntimeException(file, line, function, Name, message) {}                        \
    Kind::Kind(const Kind&) = default;                                                             \
    Kind& Kind::operator=(const Kind&) = default;                                                  \
    Kind::~Kind() = default;

DAVO_FRAMEWORK_EXCEPTION_KIND(TimeOutException, "uc.TimeOutException")
DAVO_FRAMEWORK_EXCEPTION_KIND(NullPointerException, "uc.NullPointerException")
DAVO_FRAMEWORK_EXCEPTION_KIND(InValidDataException, "uc.InValidDataException")
DAVO_FRAMEWORK_EXCEPTION_KIND(FwMemoryException, "uc.FwMemoryException")

}  // namespace davo::framework
