#include "brinx/xml/XMLAttr.h"

#include <ostream>

namespace brinx {
namespace xml {

XMLAttr::XMLAttr(const istr& name, const istr& value, XMLNode* node) : name_(name), value_(value), node_(node) {}

XMLAttr::~XMLAttr() = default;

const XMLAttr& XMLAttr::null() {
    static const XMLAttr nullAttr(istr(), istr(), nullptr);
    return nullAttr;
}

String XMLAttr::str() const {
    if (isEmpty()) return String();
    // The parser decodes entities in values, so a quote or ampersand must be written as one.
    std::string out = " ";
    out += name_.str();
    out += "=\"";
    for (char c : value_.str()) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    out += "\"";
    return String(std::move(out));
}

std::ostream& operator<<(std::ostream& os, const XMLAttr& a) { return os << a.str(); }

}  // namespace xml
}  // namespace brinx
