// Parses arbitrary bytes with the small XML parser, walks the tree and releases it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commonlib/qxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qxmlNode* doc = nullptr;
    if (qxmlParseBufferEx(text.c_str(), &doc) == QXML_OK) {
        for (qxmlNode* n = doc; n != nullptr; n = node_iterator(n)) {
            qxmlNode* child = nullptr;
            qxmlNode_GetChildNodeByName(n, "a", &child);
            qxmlNode_matchByName(&n->name, "a");
        }
        qxmlNode_free(doc);
    }
    if (qxmlNode* nocopy = qxmlParseBufferWithNoCopy(text.c_str())) {
        qxmlNode_free(nocopy);
    }
    return 0;
}
