// XML from outside: parse any bytes, then walk the records checking their links and offsets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Vexalo/XmlDoc.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Vexalo::CXmlDoc doc(text);
    const int32_t length = static_cast<int32_t>(doc.GetDoc().size());
    uint32_t seen = 0;
    // Every live record is reached once from the document record, inside the text.
    for (uint32_t n = 0, budget = doc.NextRecord(); budget-- > 0;) {
        const auto& r = doc.Record(n);
        check(r.start >= 0 && r.End() <= length && r.ContentLength() >= 0);
        ++seen;
        if (r.firstChild != 0) {
            check(doc.Record(r.firstChild).parent == n);
            n = r.firstChild;
            continue;
        }
        while (n != 0 && doc.Record(n).nextSibling == 0) n = doc.Record(n).parent;
        if (n == 0) break;
        const uint32_t next = doc.Record(n).nextSibling;
        check(doc.Record(next).parent == doc.Record(n).parent);
        n = next;
    }
    check(seen == doc.NextRecord());
    Vexalo::CXmlDoc copy;
    copy = doc;
    check(copy.IsWellFormed() == doc.IsWellFormed());
    Vexalo::CXmlDoc::DecodeEntities(text.c_str(), static_cast<int>(size));
    Vexalo::CXmlDoc::EncodeEntities(text, 8);
    return 0;
}
