// Any text given to the parser and the typed reader either yields a tree or an XMLRuntimeException.
#include <cstddef>
#include <cstdint>

#include "brinx/xml/XML.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const brinx::istr text(reinterpret_cast<const char*>(data), size);
    brinx::xml::XMLParser parser;
    try {
        parser.parse(text);
    } catch (const brinx::xml::XMLRuntimeException&) {
    }
    if (parser.rootNode() != nullptr) (void)parser.rootNode()->str(true, 0);
    const brinx::xml::XMLInStream in(text);
    int v = 0;
    in[brinx::istr("a")] >> v;
    return 0;
}
