#include "brinx/xml/XMLOutStream.h"

#include <sstream>
#include <string>

#include "brinx/base/base_func.h"
#include "brinx/util/util_base64.h"

namespace brinx {
namespace xml {

namespace {
const char kTypeAttr[] = "__type__";
}  // namespace

XMLOutStream::XMLOutStream() { setOutputNode(new XMLNode(istr("root")), true); }

XMLOutStream::XMLOutStream(const istr& name) { setOutputNode(new XMLNode(name), true); }

XMLOutStream::XMLOutStream(const istr& name, XMLOutStream& parent) {
    setOutputNode(&parent.node().child(name), false);
}

XMLOutStream::XMLOutStream(XMLNode& node) { setOutputNode(&node, false); }

void XMLOutStream::type(const istr& text) { node().attr(istr(kTypeAttr)).value(text); }

XMLOutStream& XMLOutStream::operator+=(const XMLOutStream& other) {
    node().append(other.XMLStreamBase::node());
    return *this;
}

void XMLOutStream::text(const istr& t) { cdata(t); }

void XMLOutStream::operator<<(bool v) { text(istr(v ? "1" : "0")); }
void XMLOutStream::operator<<(char v) { text(istr(&v, 1)); }
void XMLOutStream::operator<<(unsigned char v) { text(istr(&v, 1)); }
void XMLOutStream::operator<<(short v) { text(istr(std::to_string(v))); }
void XMLOutStream::operator<<(unsigned short v) { text(istr(std::to_string(v))); }
void XMLOutStream::operator<<(int v) { text(istr(std::to_string(v))); }
void XMLOutStream::operator<<(unsigned int v) { text(istr(std::to_string(v))); }
void XMLOutStream::operator<<(long v) { text(istr(std::to_string(v))); }
void XMLOutStream::operator<<(unsigned long v) { text(istr(std::to_string(v))); }
void XMLOutStream::operator<<(long long v) { text(istr(std::to_string(v))); }
void XMLOutStream::operator<<(unsigned long long v) { text(istr(std::to_string(v))); }

void XMLOutStream::operator<<(float v) { *this << static_cast<double>(v); }

void XMLOutStream::operator<<(double v) {
    std::ostringstream os;
    os << v;
    text(istr(os.str()));
}

void XMLOutStream::operator<<(const istr& v) { text(v); }

void XMLOutStream::operator<<(const iwstr& v) {
    if (isInputting()) return;
    Bytes utf8;
    wstringToUtf8(v, utf8);
    String b64;
    Base64::encode(istr(utf8), b64);
    text(b64);
    type(istr("utf8"));
}

void XMLOutStream::operator<<(const Bytes& v) {
    if (isInputting()) return;
    String b64;
    Base64::encode(istr(v), b64);
    text(b64);
    type(istr("base64"));
}

void XMLOutStream::operator<<(const Wchar& v) {
    const unsigned code = static_cast<unsigned>(v.value()) & 0xFFFFu;
    char t[6] = {'\\', 'u', HexToChar(static_cast<unsigned char>(code >> 12)),
                 HexToChar(static_cast<unsigned char>(code >> 8)), HexToChar(static_cast<unsigned char>(code >> 4)),
                 HexToChar(static_cast<unsigned char>(code))};
    text(istr(t, sizeof t));
}

void XMLOutStream::operator<<(const Time& v) { text(v.toFullDateTime()); }

}  // namespace xml
}  // namespace brinx
