#include "brinx/xml/XMLInStream.h"

#include <sstream>
#include <string>

#include "brinx/base/base_func.h"
#include "brinx/log/log_writer.h"
#include "brinx/util/util_base64.h"
#include "brinx/xml/XMLParser.h"
#include "log/framework_log.h"

namespace brinx {
namespace xml {

namespace {
}  // namespace

XMLInStream::XMLInStream() = default;

XMLInStream::XMLInStream(const istr& text) { parse(text); }

XMLInStream::XMLInStream(std::istream& in) { parse(in); }

XMLInStream::XMLInStream(const istr& name, const XMLInStream& parent) {
    setInputNode(&parent.child(name), false);
}

XMLInStream::XMLInStream(const XMLNode& node) { setInputNode(&node, false); }

namespace {
template <class Source>
void parseInto(XMLInStream& stream, Source& source) {
    XMLParser parser;
    try {
        parser.parse(source);
    } catch (const XMLRuntimeException& e) {
        std::ostringstream os;
        os << e;
        writeErrorLog(frameworkLogger(), __FILE__, __LINE__, "parse", os.str().c_str(), "<ERROR>");
        return;
    }
    stream.setInputNode(parser.release(), true);
}
}  // namespace

void XMLInStream::parse(const istr& text) { parseInto(*this, text); }

void XMLInStream::parse(std::istream& in) { parseInto(*this, in); }

String XMLInStream::type() const { return attr(istr("__type__")).value(); }

template <class T>
bool XMLInStream::read(T& out) const {
    std::istringstream is(node().cdata().str());
    T v{};
    is >> v;
    if (is.fail()) return false;
    out = v;
    return true;
}

void XMLInStream::operator>>(bool& v) const { read(v); }
void XMLInStream::operator>>(char& v) const { read(v); }
void XMLInStream::operator>>(unsigned char& v) const { read(v); }
void XMLInStream::operator>>(short& v) const { read(v); }
void XMLInStream::operator>>(unsigned short& v) const { read(v); }
void XMLInStream::operator>>(int& v) const { read(v); }
void XMLInStream::operator>>(unsigned int& v) const { read(v); }
void XMLInStream::operator>>(long& v) const { read(v); }
void XMLInStream::operator>>(unsigned long& v) const { read(v); }
void XMLInStream::operator>>(long long& v) const { read(v); }
void XMLInStream::operator>>(unsigned long long& v) const { read(v); }
void XMLInStream::operator>>(float& v) const { read(v); }
void XMLInStream::operator>>(double& v) const { read(v); }

template <class T>
T XMLInStream::readZero() const {
    T v{};
    read(v);
    return v;
}

void XMLInStream::operator>>(volatile bool& v) const { v = readZero<bool>(); }
void XMLInStream::operator>>(volatile char& v) const { v = readZero<char>(); }
void XMLInStream::operator>>(volatile unsigned char& v) const { v = readZero<unsigned char>(); }
void XMLInStream::operator>>(volatile short& v) const { v = readZero<short>(); }
void XMLInStream::operator>>(volatile unsigned short& v) const { v = readZero<unsigned short>(); }
void XMLInStream::operator>>(volatile int& v) const { v = readZero<int>(); }
void XMLInStream::operator>>(volatile unsigned int& v) const { v = readZero<unsigned int>(); }
void XMLInStream::operator>>(volatile long& v) const { v = readZero<long>(); }
void XMLInStream::operator>>(volatile unsigned long& v) const { v = readZero<unsigned long>(); }
void XMLInStream::operator>>(volatile long long& v) const { v = readZero<long long>(); }
void XMLInStream::operator>>(volatile unsigned long long& v) const { v = readZero<unsigned long long>(); }
void XMLInStream::operator>>(volatile float& v) const { v = readZero<float>(); }
void XMLInStream::operator>>(volatile double& v) const { v = readZero<double>(); }
void XMLInStream::operator>>(Bit& v) const { v = readZero<bool>(); }
void XMLInStream::operator>>(Short& v) const { v = readZero<int16_t>(); }
void XMLInStream::operator>>(Ushort& v) const { v = readZero<uint16_t>(); }
void XMLInStream::operator>>(Long& v) const { v = readZero<int32_t>(); }
void XMLInStream::operator>>(Ulong& v) const { v = readZero<uint32_t>(); }
void XMLInStream::operator>>(Longlong& v) const { v = readZero<int64_t>(); }
void XMLInStream::operator>>(Byte& v) const { v = static_cast<unsigned char>(readZero<unsigned short>()); }

void XMLInStream::operator>>(String& v) const { v = node().cdata(); }

void XMLInStream::operator>>(std::string& v) const { v = node().cdata().str(); }

void XMLInStream::operator>>(std::wstring& v) const {
    v.clear();
    Bytes utf8;
    Base64::decode(istr(node().cdata()), utf8);
    utf8ToWstring(istr(utf8), v);
}

void XMLInStream::operator>>(Bytes& v) const {
    v.size(0);
    Base64::decode(istr(node().cdata()), v);
}

void XMLInStream::operator>>(Wchar& v) const {
    v = 0;
    const String& t = node().cdata();
    if (t.size() != 6 || t.data()[0] != '\\' || t.data()[1] != 'u') return;
    unsigned code = 0;
    for (size_t i = 2; i < 6; ++i) code = (code << 4) | HexFromChar(t.data()[i]);
    v = static_cast<wchar_t>(code);
}

void XMLInStream::operator>>(Time& v) const { v.fromString(istr(node().cdata())); }

}  // namespace xml
}  // namespace brinx
