// Parses arbitrary bytes on the heap and in a session; a tree that parses is written and parsed again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qen_xml.h"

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
            if (QEN_XML_Parse(out, &again) == QEN_XML_OK) {
                QEN_XML_FreeNode(again);
            }
            QEN_XML_FreeMem(out);
        }
        QEN_XML_FreeNode(doc);
    }
    return 0;
}
