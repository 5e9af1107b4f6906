#pragma once
// The typed XML reader. Reading never throws: a missing element or text that does not parse leaves
// the target as the text forms say (unchanged, zero or empty).
#include <istream>
#include <string>

#include "brinx/base/base_type_bytes.h"
#include "brinx/base/base_type_time.h"
#include "brinx/base/base_type_value.h"
#include "brinx/xml/XMLStreamBase.h"

namespace brinx {
namespace xml {

// Reads the element it was made over; owns it only when it parsed the text itself.
class BRINX_API XMLInStream : public virtual XMLStreamBase {
public:
    // No element: every look-up gives the null node.
    XMLInStream();
    // Parses text; a text the parser rejects leaves no element and one error entry in the log.
    explicit XMLInStream(const istr& text);
    explicit XMLInStream(std::istream& in);
    // The other reader's child of that name, or the null node; not owned.
    XMLInStream(const istr& name, const XMLInStream& parent);
    // Reads node itself; not owned.
    explicit XMLInStream(const XMLNode& node);
    XMLInStream(const XMLInStream&) = default;
    XMLInStream& operator=(const XMLInStream&) = default;

    void parse(const istr& text);
    void parse(std::istream& in);

    const XMLNode& operator[](const istr& name) const { return child(name); }
    const XMLNode& child(const istr& name) const { return node().child(name); }
    const XMLAttr& operator()(const istr& name) const { return attr(name); }
    const XMLAttr& attr(const istr& name) const { return node().attr(name); }
    // The attribute "__type__", empty when missing.
    String type() const;

    void operator>>(bool& v) const;
    void operator>>(char& v) const;
    void operator>>(unsigned char& v) const;
    void operator>>(short& v) const;
    void operator>>(unsigned short& v) const;
    void operator>>(int& v) const;
    void operator>>(unsigned int& v) const;
    void operator>>(long& v) const;
    void operator>>(unsigned long& v) const;
    void operator>>(long long& v) const;
    void operator>>(unsigned long long& v) const;
    void operator>>(float& v) const;
    void operator>>(double& v) const;
    // Volatile targets become zero when the text does not parse.
    void operator>>(volatile bool& v) const;
    void operator>>(volatile char& v) const;
    void operator>>(volatile unsigned char& v) const;
    void operator>>(volatile short& v) const;
    void operator>>(volatile unsigned short& v) const;
    void operator>>(volatile int& v) const;
    void operator>>(volatile unsigned int& v) const;
    void operator>>(volatile long& v) const;
    void operator>>(volatile unsigned long& v) const;
    void operator>>(volatile long long& v) const;
    void operator>>(volatile unsigned long long& v) const;
    void operator>>(volatile float& v) const;
    void operator>>(volatile double& v) const;
    // Wrappers become zero when the text does not parse.
    void operator>>(Bit& v) const;
    void operator>>(Short& v) const;
    void operator>>(Ushort& v) const;
    void operator>>(Long& v) const;
    void operator>>(Ulong& v) const;
    void operator>>(Longlong& v) const;
    void operator>>(Byte& v) const;
    // The whole text.
    void operator>>(String& v) const;
    void operator>>(std::string& v) const;
    // Base64, then UTF-8 to wide text.
    void operator>>(std::wstring& v) const;
    // Base64.
    void operator>>(Bytes& v) const;
    // "\uXXXX", else 0.
    void operator>>(Wchar& v) const;
    // The full date-time text; fields the text lacks count as 0.
    void operator>>(Time& v) const;

    // Calls decoder(reader, element) for each child in document order, appending each element to c.
    template <class Container, class Decoder>
    void iterate(Container& c, Decoder decoder) const {
        const XMLNode& n = node();
        if (n.numofChildren() == 0) return;
        for (size_t i = 0; i < n.numofChildren(); ++i) {
            const XMLInStream reader(n.child(i));
            typename Container::value_type element{};
            decoder(reader, element);
            c.push_back(element);
        }
    }

protected:
    struct bare_t {};
    explicit XMLInStream(bare_t) {}

private:
    // Formatted extraction of the text; false when it does not parse.
    template <class T>
    bool read(T& out) const;
    // The same into a value that starts at zero.
    template <class T>
    T readZero() const;
};

}  // namespace xml
}  // namespace brinx
