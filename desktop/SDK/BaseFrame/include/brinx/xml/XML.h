#pragma once
// The framework's XML: element tree, parser, typed streams and the free operators used at every field
// of an event body.
#include "brinx/xml/XMLBase.h"
#include "brinx/xml/XMLParser.h"
#include "brinx/xml/XMLStream.h"

namespace brinx {
namespace xml {

// Writes value into node's text through a writer over node.
template <class T>
void operator<<(XMLNode& node, const T& value) {
    XMLOutStream out(node);
    out << value;
}

// False, target untouched, for the null node (a missing element); otherwise reads through a reader
// over node and returns true, also when the text was empty or did not parse.
template <class T>
bool operator>>(const XMLNode& node, T& target) {
    if (node.isNull()) return false;
    const XMLInStream in(node);
    in >> target;
    return true;
}

}  // namespace xml
}  // namespace brinx
