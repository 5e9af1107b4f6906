// Typed reads and writes of a pml unit, and its text forms.
#include <sstream>
#include <string>

#include "brinx/base/base_func.h"
#include "brinx/pml/ntv_unit.h"
#include "brinx/pml/pml_util.h"
#include "brinx/util/util_base64.h"

namespace brinx {
namespace pml {
namespace ntv {

namespace {

template <class T>
String numberText(T v) {
    std::ostringstream os;
    os << v;
    return String(os.str());
}

// The unit's text, or null when the value is no text.
const String* textOf(const Unit& u) {
    const StringValue* text = u.stringValue();
    return text != nullptr ? &text->data() : nullptr;
}

// Extracted by a text stream with its default settings; an empty text fails.
template <class T>
bool readNumber(const Unit& u, T& v) {
    const String* text = textOf(u);
    if (text == nullptr || text->empty()) return false;
    std::istringstream is(text->str());
    T x{};
    is >> x;
    if (is.fail()) return false;
    v = x;
    return true;
}

bool readBool(const Unit& u, bool& v) {
    const String* text = textOf(u);
    if (text == nullptr) return false;
    if (*text == "true") {
        v = true;
        return true;
    }
    if (*text == "false") {
        v = false;
        return true;
    }
    return readNumber(u, v);
}

template <class T>
bool readVolatile(const Unit& u, volatile T& v, bool (*read)(const Unit&, T&)) {
    T x{};
    if (!read(u, x)) return false;
    v = x;
    return true;
}

template <class W>
bool readWrapped(const Unit& u, W& v) {
    typename W::value_type x{};
    if (!readNumber(u, x)) return false;
    v = x;
    return true;
}

String wideText(iwstr v) {
    Bytes utf;
    wstringToUtf8(v, utf);
    String out;
    Base64::encode(istr(utf), out);
    return out;
}

}  // namespace

Unit& Unit::operator<<(bool v) { return setValue(istr(v ? "1" : "0")); }
Unit& Unit::operator<<(Bit v) { return *this << static_cast<bool>(v); }
Unit& Unit::operator<<(char v) { return setValue(istr(&v, 1)); }
Unit& Unit::operator<<(unsigned char v) { return *this << static_cast<char>(v); }
Unit& Unit::operator<<(short v) { return setValue(numberText(v)); }
Unit& Unit::operator<<(unsigned short v) { return setValue(numberText(v)); }
Unit& Unit::operator<<(int v) { return setValue(numberText(v)); }
Unit& Unit::operator<<(unsigned int v) { return setValue(numberText(v)); }
Unit& Unit::operator<<(long v) { return setValue(numberText(v)); }
Unit& Unit::operator<<(unsigned long v) { return setValue(numberText(v)); }
Unit& Unit::operator<<(long long v) { return setValue(numberText(v)); }
Unit& Unit::operator<<(unsigned long long v) { return setValue(numberText(v)); }
Unit& Unit::operator<<(float v) { return setValue(numberText(v)); }
Unit& Unit::operator<<(double v) { return setValue(numberText(v)); }
Unit& Unit::operator<<(Byte v) { return setValue(numberText(static_cast<unsigned>(v.value()))); }
Unit& Unit::operator<<(Short v) { return setValue(numberText(v.value())); }
Unit& Unit::operator<<(Ushort v) { return setValue(numberText(v.value())); }
Unit& Unit::operator<<(Long v) { return setValue(numberText(v.value())); }
Unit& Unit::operator<<(Ulong v) { return setValue(numberText(v.value())); }
Unit& Unit::operator<<(Longlong v) { return setValue(numberText(v.value())); }

Unit& Unit::operator<<(Wchar v) {
    const unsigned code = static_cast<unsigned>(v.value()) & 0xFFFFu;
    char text[6] = {'\\', 'u', HexToChar(static_cast<unsigned char>(code >> 12)),
                    HexToChar(static_cast<unsigned char>(code >> 8)), HexToChar(static_cast<unsigned char>(code >> 4)),
                    HexToChar(static_cast<unsigned char>(code))};
    return setValue(istr(text, sizeof text));
}

Unit& Unit::operator<<(istr v) { return setValue(v); }
Unit& Unit::operator<<(const char* v) { return setValue(istr(v)); }
Unit& Unit::operator<<(const unsigned char* v) { return setValue(istr(v)); }
Unit& Unit::operator<<(const std::string& v) { return setValue(istr(v)); }
Unit& Unit::operator<<(const String& v) { return setValue(istr(v)); }

Unit& Unit::operator<<(iwstr v) {
    setValue(wideText(v));
    return type(istr("utf8"));
}
Unit& Unit::operator<<(const wchar_t* v) { return *this << iwstr(v); }
Unit& Unit::operator<<(const std::wstring& v) { return *this << iwstr(v); }

Unit& Unit::operator<<(const Bytes& v) {
    String out;
    Base64::encode(istr(v), out);
    setValue(out);
    return type(istr("base64"));
}

Unit& Unit::operator<<(const Time& v) { return setValue(v.toFullDateTime()); }

bool Unit::operator>>(short& v) const { return readNumber(*this, v); }
bool Unit::operator>>(unsigned short& v) const { return readNumber(*this, v); }
bool Unit::operator>>(int& v) const { return readNumber(*this, v); }
bool Unit::operator>>(unsigned int& v) const { return readNumber(*this, v); }
bool Unit::operator>>(long& v) const { return readNumber(*this, v); }
bool Unit::operator>>(unsigned long& v) const { return readNumber(*this, v); }
bool Unit::operator>>(long long& v) const { return readNumber(*this, v); }
bool Unit::operator>>(unsigned long long& v) const { return readNumber(*this, v); }
bool Unit::operator>>(float& v) const { return readNumber(*this, v); }
bool Unit::operator>>(double& v) const { return readNumber(*this, v); }
bool Unit::operator>>(char& v) const { return readNumber(*this, v); }
bool Unit::operator>>(unsigned char& v) const { return readNumber(*this, v); }
bool Unit::operator>>(bool& v) const { return readBool(*this, v); }
bool Unit::operator>>(volatile short& v) const { return readVolatile<short>(*this, v, readNumber<short>); }
bool Unit::operator>>(volatile unsigned short& v) const {
    return readVolatile<unsigned short>(*this, v, readNumber<unsigned short>);
}
bool Unit::operator>>(volatile int& v) const { return readVolatile<int>(*this, v, readNumber<int>); }
bool Unit::operator>>(volatile unsigned int& v) const {
    return readVolatile<unsigned int>(*this, v, readNumber<unsigned int>);
}
bool Unit::operator>>(volatile long& v) const { return readVolatile<long>(*this, v, readNumber<long>); }
bool Unit::operator>>(volatile unsigned long& v) const {
    return readVolatile<unsigned long>(*this, v, readNumber<unsigned long>);
}
bool Unit::operator>>(volatile long long& v) const {
    return readVolatile<long long>(*this, v, readNumber<long long>);
}
bool Unit::operator>>(volatile unsigned long long& v) const {
    return readVolatile<unsigned long long>(*this, v, readNumber<unsigned long long>);
}
bool Unit::operator>>(volatile float& v) const { return readVolatile<float>(*this, v, readNumber<float>); }
bool Unit::operator>>(volatile double& v) const { return readVolatile<double>(*this, v, readNumber<double>); }
bool Unit::operator>>(volatile char& v) const { return readVolatile<char>(*this, v, readNumber<char>); }
bool Unit::operator>>(volatile unsigned char& v) const {
    return readVolatile<unsigned char>(*this, v, readNumber<unsigned char>);
}
bool Unit::operator>>(volatile bool& v) const { return readVolatile<bool>(*this, v, readBool); }

bool Unit::operator>>(Bit& v) const {
    bool x = false;
    if (!readBool(*this, x)) return false;
    v = x;
    return true;
}
bool Unit::operator>>(Short& v) const { return readWrapped(*this, v); }
bool Unit::operator>>(Ushort& v) const { return readWrapped(*this, v); }
bool Unit::operator>>(Long& v) const { return readWrapped(*this, v); }
bool Unit::operator>>(Ulong& v) const { return readWrapped(*this, v); }
bool Unit::operator>>(Longlong& v) const { return readWrapped(*this, v); }

bool Unit::operator>>(Byte& v) const {
    unsigned short x = 0;
    if (!readNumber(*this, x)) return false;
    v = static_cast<unsigned char>(x & 0xFF);
    return true;
}

bool Unit::operator>>(Wchar& v) const {
    v = 0;
    const String* text = textOf(*this);
    if (text == nullptr || text->size() != 6 || !istr(*text).beginWith(istr("\\u"))) return false;
    unsigned code = 0;
    for (size_t i = 2; i < 6; ++i) {
        const unsigned char digit = HexFromChar(text->data()[i]);
        // A character that is no hexadecimal digit makes the text unreadable.
        if (digit > 15) return false;
        code = code * 16 + digit;
    }
    v = static_cast<wchar_t>(code);
    return true;
}

bool Unit::operator>>(String& v) const {
    const String* text = textOf(*this);
    if (text == nullptr) return false;
    v = *text;
    return true;
}

bool Unit::operator>>(std::wstring& v) const {
    v.clear();
    const String* text = textOf(*this);
    if (text == nullptr) return false;
    if (type_ == "utf8") {
        Bytes utf;
        Base64::decode(istr(*text), utf);
        utf8ToWstring(istr(utf), v);
    } else {
        ansiToWstring(istr(*text), v);
    }
    return true;
}

bool Unit::operator>>(Bytes& v) const {
    const String* text = textOf(*this);
    if (text == nullptr) return false;
    Base64::decode(istr(*text), v);
    return true;
}

bool Unit::operator>>(Time& v) const {
    String text;
    if (!(*this >> text)) return false;
    v.fromString(istr(text));
    return true;
}

String Unit::str(ShowMode mode, ShowPattern pattern) const {
    String out;
    ntvToPml(*this, out, mode, pattern);
    return out;
}

void Unit::toString(String& out, ShowMode mode, ShowPattern pattern) const { ntvToPml(*this, out, mode, pattern); }

std::ostream& operator<<(std::ostream& os, const Unit& unit) {
    ntvToFormattedPml(unit, os, ShowPattern());
    return os;
}

String& operator<<(String& out, const Unit& unit) {
    ntvToFormattedPml(unit, out, ShowPattern());
    return out;
}

Unit& operator<<(Unit& unit, const ShowMode& mode) {
    std::ostringstream os;
    os << mode;
    return unit.setValue(istr(os.str()));
}

Unit& operator<<(Unit& unit, const ShowPattern& pattern) {
    std::ostringstream os;
    os << pattern;
    return unit.setValue(istr(os.str()));
}

}  // namespace ntv
}  // namespace pml
}  // namespace brinx
