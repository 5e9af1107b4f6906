#include "brinx/xml/XMLBase.h"

#include <ostream>

namespace brinx {
namespace xml {

XMLRuntimeException::XMLRuntimeException(const String& message) : message_(message), line_(0) {}

XMLRuntimeException::XMLRuntimeException(const String& message, const String& file, unsigned long line)
    : message_(message), file_(file), line_(line) {}

XMLRuntimeException::~XMLRuntimeException() = default;

const char* XMLRuntimeException::what() const noexcept { return "XMLRuntimeException"; }

std::ostream& operator<<(std::ostream& os, const XMLRuntimeException& e) {
    return os << e.msg() << " @ " << e.file() << ":" << e.line();
}

}  // namespace xml
}  // namespace brinx
