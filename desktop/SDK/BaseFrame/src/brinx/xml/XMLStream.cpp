#include "brinx/xml/XMLStream.h"

namespace brinx {
namespace xml {

// Every constructor sets the shared base itself: the bases are built bare.
XMLStream::XMLStream()
    : XMLStreamBase(), XMLInStream(XMLInStream::bare_t{}), XMLOutStream(XMLOutStream::bare_t{}) {
    setOutputNode(new XMLNode(istr("root")), true);
}

XMLStream::XMLStream(const istr& name) : XMLStream(out_t{}, name) {}

XMLStream::XMLStream(out_t, const istr& name)
    : XMLStreamBase(), XMLInStream(XMLInStream::bare_t{}), XMLOutStream(XMLOutStream::bare_t{}) {
    setOutputNode(new XMLNode(name), true);
}

XMLStream::XMLStream(out_t, const istr& name, XMLOutStream& parent)
    : XMLStreamBase(), XMLInStream(XMLInStream::bare_t{}), XMLOutStream(XMLOutStream::bare_t{}) {
    setOutputNode(&parent.child(name), false);
}

XMLStream::XMLStream(out_t, XMLNode& node)
    : XMLStreamBase(), XMLInStream(XMLInStream::bare_t{}), XMLOutStream(XMLOutStream::bare_t{}) {
    setOutputNode(&node, false);
}

XMLStream::XMLStream(std::istream& in) : XMLStream() { parse(in); }

XMLStream::XMLStream(in_t, const istr& text) : XMLStream() { parse(text); }

XMLStream::XMLStream(in_t, const istr& name, const XMLInStream& parent)
    : XMLStreamBase(), XMLInStream(XMLInStream::bare_t{}), XMLOutStream(XMLOutStream::bare_t{}) {
    setInputNode(&parent.child(name), false);
}

XMLStream::XMLStream(in_t, const XMLNode& node)
    : XMLStreamBase(), XMLInStream(XMLInStream::bare_t{}), XMLOutStream(XMLOutStream::bare_t{}) {
    setInputNode(&node, false);
}

XMLStream::XMLStream(const XMLStream& other)
    : XMLStreamBase(other), XMLInStream(XMLInStream::bare_t{}), XMLOutStream(XMLOutStream::bare_t{}) {}

XMLStream& XMLStream::operator=(const XMLStream& other) {
    // The shared base is assigned once.
    XMLStreamBase::operator=(other);
    return *this;
}

}  // namespace xml
}  // namespace brinx
