// Parses arbitrary bytes on the heap and in a session; a tree that parses is written, parsed again, and must come
// back as the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qen_xml.h"

namespace {

bool sameText(const char* a, const char* b) {
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

bool sameTree(const QEN_XML_NODE_S* a, const QEN_XML_NODE_S* b) {
    if (!sameText(a->prefix, b->prefix) || !sameText(a->localName, b->localName) || !sameText(a->value, b->value)) {
        return false;
    }
    const QEN_XML_NODE_S* x = a->firstAttr;
    const QEN_XML_NODE_S* y = b->firstAttr;
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
        if (!sameText(x->prefix, y->prefix) || !sameText(x->localName, y->localName) || !sameText(x->value, y->value)) {
            return false;
        }
    }
    if (x != nullptr || y != nullptr) {
        return false;
    }
    for (x = a->firstChild, y = b->firstChild; x != nullptr && y != nullptr; x = x->next, y = y->next) {
        if (!sameTree(x, y)) {
            return false;
        }
    }
    return x == nullptr && y == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int session = 0; session < 2; ++session) {
        QEN_XML_NODE_S* doc = nullptr;
        const uint32_t rc = session ? QEN_XML_ParseEx(text.c_str(), &doc) : QEN_XML_Parse(text.c_str(), &doc);
        if (rc != QEN_XML_OK) {
            continue;
        }
        char* out = nullptr;
        if (QEN_XML_Transform(doc, &out) == QEN_XML_OK) {
            QEN_XML_NODE_S* again = nullptr;
            // What the library wrote, the library must read back as the tree it wrote.
            if (QEN_XML_Parse(out, &again) != QEN_XML_OK || !sameTree(doc, again)) {
                std::abort();
            }
            QEN_XML_FreeNode(again);
            QEN_XML_FreeMem(out);
        }
        QEN_XML_FreeNode(doc);
    }
    return 0;
}
