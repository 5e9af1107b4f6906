#pragma once
// The typed XML writer: values become element text in fixed text forms.
#include <string>

#include "brinx/base/base_type_bytes.h"
#include "brinx/base/base_type_time.h"
#include "brinx/base/base_type_value.h"
#include "brinx/xml/XMLStreamBase.h"

namespace brinx {
namespace xml {

// Writes into the element it was made over; owns it only when it made the root itself.
class BRINX_API XMLOutStream : public virtual XMLStreamBase {
public:
    // A new owned root named "root".
    XMLOutStream();
    // A new owned root named name.
    explicit XMLOutStream(const istr& name);
    // The other writer's child of that name, created when missing; not owned.
    XMLOutStream(const istr& name, XMLOutStream& parent);
    // Over node; not owned.
    explicit XMLOutStream(XMLNode& node);
    XMLOutStream(const XMLOutStream&) = default;
    XMLOutStream& operator=(const XMLOutStream&) = default;

    XMLNode& operator[](const istr& name) { return child(name); }
    XMLNode& child(const istr& name) { return node().child(name); }
    XMLAttr& operator()(const istr& name) { return attr(name); }
    XMLAttr& attr(const istr& name) { return node().attr(name); }
    // Sets the attribute "__type__".
    void type(const istr& text);
    // Appends a deep copy of the other writer's element.
    XMLOutStream& operator+=(const XMLOutStream& other);

    // Each replaces the element's text with the value's text form; ignored when reading.
    void operator<<(bool v);
    void operator<<(const Bit& v) { *this << v.value(); }
    void operator<<(char v);
    void operator<<(unsigned char v);
    void operator<<(short v);
    void operator<<(unsigned short v);
    void operator<<(int v);
    void operator<<(unsigned int v);
    void operator<<(long v);
    void operator<<(unsigned long v);
    void operator<<(long long v);
    void operator<<(unsigned long long v);
    void operator<<(const Short& v) { *this << static_cast<short>(v.value()); }
    void operator<<(const Ushort& v) { *this << static_cast<unsigned short>(v.value()); }
    void operator<<(const Long& v) { *this << static_cast<long>(v.value()); }
    void operator<<(const Ulong& v) { *this << static_cast<unsigned long>(v.value()); }
    void operator<<(const Longlong& v) { *this << static_cast<long long>(v.value()); }
    void operator<<(const Byte& v) { *this << static_cast<unsigned int>(v.value()); }
    // At most six significant digits.
    void operator<<(float v);
    void operator<<(double v);
    void operator<<(const istr& v);
    void operator<<(const char* v) { *this << istr(v); }
    void operator<<(const unsigned char* v) { *this << istr(v); }
    void operator<<(const String& v) { *this << istr(v); }
    void operator<<(const std::string& v) { *this << istr(v); }
    // Wide text: Base64 of its UTF-8 form, "__type__" "utf8".
    void operator<<(const iwstr& v);
    void operator<<(const wchar_t* v) { *this << iwstr(v); }
    void operator<<(const std::wstring& v) { *this << iwstr(v); }
    // Base64, "__type__" "base64".
    void operator<<(const Bytes& v);
    // "\u" and four upper-case hexadecimal digits of the low 16 bits.
    void operator<<(const Wchar& v);
    // The full date-time text.
    void operator<<(const Time& v);

protected:
    struct bare_t {};
    // Leaves the shared base as it is: for the combined stream, which sets it itself.
    explicit XMLOutStream(bare_t) {}

private:
    void text(const istr& t);
};

}  // namespace xml
}  // namespace brinx
