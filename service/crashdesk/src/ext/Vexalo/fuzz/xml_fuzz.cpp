// XML from outside: parse any bytes, walk the records checking their links and offsets, then edit a well-formed
// document and check its records against a fresh parse.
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

    // A few edits on a well-formed document; afterwards its records equal those of a fresh parse.
    if (doc.IsWellFormed()) {
        doc.FindElem();
        doc.AddChildElem("added", text.substr(0, 16).c_str());
        doc.SetChildAttrib("k", text.substr(0, 8).c_str());
        doc.FindChildElem();
        doc.SetAttrib(doc.GetCurrent(), "z", "1");
        if (doc.IntoElem() && doc.FindElem()) doc.RemoveElem();
        doc.ResetPos();
        doc.FindElem();
        doc.IntoElem();
        if (doc.NextNode() != 0 && doc.GetNodeType() != Vexalo::CXmlDoc::kLoneEndTag &&
            doc.GetNodeType() != Vexalo::CXmlDoc::kUnreadableTag) {
            doc.InsertNode(Vexalo::CXmlDoc::kComment, "c");
            doc.AddMarkup("<m><n/></m>");
        }
        Vexalo::CXmlDoc fresh(doc.GetDoc());
        check(fresh.IsWellFormed());
        check(fresh.NextRecord() <= doc.NextRecord());
        uint32_t a = 0;
        uint32_t b = 0;
        // Side by side in document order.
        for (;;) {
            const auto& ra = doc.Record(a);
            const auto& rb = fresh.Record(b);
            check(ra.start == rb.start && ra.length == rb.length && ra.tagLengths == rb.tagLengths &&
                  ra.flags == rb.flags);
            if (ra.firstChild != 0 || rb.firstChild != 0) {
                check(ra.firstChild != 0 && rb.firstChild != 0);
                a = ra.firstChild;
                b = rb.firstChild;
                continue;
            }
            while (a != 0 && doc.Record(a).nextSibling == 0) {
                check(fresh.Record(b).nextSibling == 0);
                a = doc.Record(a).parent;
                b = fresh.Record(b).parent;
            }
            if (a == 0) break;
            check(fresh.Record(b).nextSibling != 0);
            a = doc.Record(a).nextSibling;
            b = fresh.Record(b).nextSibling;
        }
    }
    Vexalo::CXmlDoc::DecodeEntities(text.c_str(), static_cast<int>(size));
    Vexalo::CXmlDoc::EncodeEntities(text, 8);
    return 0;
}
