#pragma once
// XMLStream: one stream that writes or reads, chosen by in_t or out_t when it is made.
// Look-ups follow constness: non-const ones create (writer), const ones give the null objects (reader).
#include "brinx/xml/XMLInStream.h"
#include "brinx/xml/XMLOutStream.h"

namespace brinx {
namespace xml {

// Reads or writes, as its constructor chose; the ownership rules of XMLStreamBase apply.
class BRINX_API XMLStream : public XMLInStream, public XMLOutStream {
public:
    XMLStream();
    explicit XMLStream(const istr& name);
    XMLStream(out_t, const istr& name);
    XMLStream(out_t, const istr& name, XMLOutStream& parent);
    XMLStream(out_t, XMLNode& node);
    explicit XMLStream(std::istream& in);
    XMLStream(in_t, const istr& text);
    XMLStream(in_t, const istr& name, const XMLInStream& parent);
    XMLStream(in_t, const XMLNode& node);
    XMLStream(const XMLStream& other);
    XMLStream& operator=(const XMLStream& other);

    XMLNode& operator[](const istr& name) { return XMLOutStream::child(name); }
    const XMLNode& operator[](const istr& name) const { return XMLInStream::child(name); }
    XMLNode& child(const istr& name) { return XMLOutStream::child(name); }
    const XMLNode& child(const istr& name) const { return XMLInStream::child(name); }
    XMLAttr& operator()(const istr& name) { return XMLOutStream::attr(name); }
    const XMLAttr& operator()(const istr& name) const { return XMLInStream::attr(name); }
    XMLAttr& attr(const istr& name) { return XMLOutStream::attr(name); }
    const XMLAttr& attr(const istr& name) const { return XMLInStream::attr(name); }
    void type(const istr& text) { XMLOutStream::type(text); }
    String type() const { return XMLInStream::type(); }
    using XMLOutStream::operator<<;
    using XMLInStream::operator>>;
};

}  // namespace xml
}  // namespace brinx
