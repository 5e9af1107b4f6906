// Writing a node and its descendants back as XML text, whole or as a head and a tail.
#include <cstdio>
#include <cstring>

#include "xml_internal.h"

using namespace qenxml;

namespace {

// A text buffer from the registered allocator. It at least doubles when it grows (1,024 bytes first), so writing
// a document stays linear in its size.
class Out {
public:
    // This frees the text on each failing path of a print. After release() the pointer is null and
    // the text belongs to the caller, so nothing is freed twice.
    ~Out() {
        if (buf_ != nullptr) {
            g_funcs.free(buf_);
        }
    }
    bool add(const char* s, size_t n) {
        // The extra 1 keeps room for the terminator, so the buffer is a valid C string after each
        // successful add. On failure the text collected so far stays as it was.
        if (len_ + n + 1 > cap_ && !grow(n)) {
            return false;
        }
        std::memcpy(buf_ + len_, s, n);
        len_ += n;
        buf_[len_] = '\0';
        return true;
    }
    bool add(const char* s) { return add(s, std::strlen(s)); }
    char* release() {
        // With nothing added, grow(0) makes a buffer holding just the terminator. A null result
        // therefore means that memory ran out, never that the text is empty.
        if (buf_ == nullptr && !grow(0)) {
            return nullptr;
        }
        char* b = buf_;
        buf_ = nullptr;
        return b;
    }
    size_t size() const { return len_; }

private:
    // The new capacity is the doubled one or the exact need, whichever is larger. With cap_ 1024,
    // len_ 1000 and n 3000 the need is 4001, more than 2048, so 4001 bytes are requested.
    bool grow(size_t n) {
        const size_t need = len_ + n + 1;
        size_t cap = cap_ < 1024 ? 1024 : cap_ * 2;
        if (cap < need) {
            cap = need;
        }
        auto* b = static_cast<char*>(g_funcs.malloc(cap));
        // When the generous size cannot be had, the exact need is tried before giving up. The old
        // buffer is released after the copy, so a failure here loses no text.
        if (b == nullptr) {
            cap = need;
            b = static_cast<char*>(g_funcs.malloc(cap));
            if (b == nullptr) {
                return false;
            }
        }
        if (buf_ != nullptr) {
            std::memcpy(b, buf_, len_ + 1);
            g_funcs.free(buf_);
        } else {
            b[0] = '\0';
        }
        buf_ = b;
        cap_ = cap;
        return true;
    }
    char* buf_ = nullptr;
    size_t len_ = 0;
    size_t cap_ = 0;
};

// Works byte by byte: a<b becomes a&lt;b. The bytes of a multi-byte UTF-8 character are all above
// 0x7F, match none of the cases and pass through unchanged.
bool escaped(Out& out, const char* s) {
    for (const char* p = s; *p != '\0'; ++p) {
        bool ok;
        switch (*p) {
            case '"': ok = out.add("&quot;"); break;
            case '\'': ok = out.add("&apos;"); break;
            case '<': ok = out.add("&lt;"); break;
            case '>': ok = out.add("&gt;"); break;
            // Every ampersand, also one that looks like a reference: the value is text, and printing then parsing
            // must give it back unchanged.
            case '&': ok = out.add("&amp;"); break;
            default: ok = out.add(p, 1); break;
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The caller must have checked that localName is neither null nor empty, as print and printTail do
// before they get here. A false result thus means a failed allocation.
bool name(Out& out, const QEN_XML_NODE_S* n) {
    if (n->prefix != nullptr && n->prefix[0] != '\0' && !(out.add(n->prefix) && out.add(":"))) {
        return false;
    }
    return out.add(n->localName);
}

bool hasValue(const QEN_XML_NODE_S* n) { return n->value != nullptr && n->value[0] != '\0'; }

bool endTag(Out& out, const QEN_XML_NODE_S* n) { return out.add("</") && name(out, n) && out.add(">\n"); }

enum class Mode { Whole, Head };

// Recursion visits the tree in document order. onChain is true for the starting node and is handed
// down to a last child alone. For a with children b and c, where c holds an empty d, the head is
// <a>, <b/>, <c>, <d> on separate lines, and printTail later adds </d>, </c>, </a>.
uint32_t print(Out& out, const QEN_XML_NODE_S* n, Mode mode, bool onChain) {
    if (n->localName == nullptr || n->localName[0] == '\0') {
        return QEN_XML_ERR_PARA;
    }
    if (!(out.add("<") && name(out, n))) {
        return QEN_XML_ERR_NO_MEMORY;
    }
    for (const QEN_XML_NODE_S* a = n->firstAttr; a != nullptr; a = a->next) {
        if (a->localName == nullptr || a->localName[0] == '\0') {
            return QEN_XML_ERR_PARA;
        }
        // An attribute without a value is still written, as name="".
        if (!(out.add(" ") && name(out, a) && out.add("=\"") && (a->value == nullptr || escaped(out, a->value)) &&
              out.add("\""))) {
            return QEN_XML_ERR_NO_MEMORY;
        }
    }
    // In the head the end tags of the last-descendant chain are left for the tail.
    const bool open = mode == Mode::Head && onChain;
    if (n->firstChild != nullptr) {
        if (!out.add(">\n")) {
            return QEN_XML_ERR_NO_MEMORY;
        }
        for (const QEN_XML_NODE_S* c = n->firstChild; c != nullptr; c = c->next) {
            // The last sibling is found here by its null next, while printTail follows lastChild.
            // Both must lead to the same node, or head and tail would not fit together.
            uint32_t rc = print(out, c, mode, onChain && c->next == nullptr);
            if (rc != QEN_XML_OK) {
                return rc;
            }
        }
        return open || endTag(out, n) ? QEN_XML_OK : QEN_XML_ERR_NO_MEMORY;
    }
    if (hasValue(n)) {
        if (!(out.add(">") && escaped(out, n->value))) {
            return QEN_XML_ERR_NO_MEMORY;
        }
        return open || endTag(out, n) ? QEN_XML_OK : QEN_XML_ERR_NO_MEMORY;
    }
    // An open leaf gets a plain start tag because printTail writes its end tag; a self-closing tag
    // here would leave that end tag without a partner.
    return out.add(open ? ">\n" : "/>\n") ? QEN_XML_OK : QEN_XML_ERR_NO_MEMORY;
}

// Descends first and writes afterwards, so the innermost end tag comes out first, in the reverse
// order of the tags the head left open.
uint32_t printTail(Out& out, const QEN_XML_NODE_S* n) {
    if (n->localName == nullptr || n->localName[0] == '\0') {
        return QEN_XML_ERR_PARA;
    }
    if (n->lastChild != nullptr) {
        uint32_t rc = printTail(out, n->lastChild);
        if (rc != QEN_XML_OK) {
            return rc;
        }
    }
    return endTag(out, n) ? QEN_XML_OK : QEN_XML_ERR_NO_MEMORY;
}

enum class What { Whole, Head, Tail };

// Once text is known to be non-null, *text is null on each error return, so a caller never sees a
// partial document. On success the caller owns the text and releases it with QEN_XML_FreeMem, as
// QEN_XML_TransformFile does.
uint32_t transform(const QEN_XML_NODE_S* node, char** text, What what) {
    if (text == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    *text = nullptr;
    if (node == nullptr || node->kind == QEN_XML_NODE_ATTRIBUTE) {
        return QEN_XML_ERR_PARA;
    }
    Out out;
    uint32_t rc = what == What::Tail ? printTail(out, node)
                                     : print(out, node, what == What::Head ? Mode::Head : Mode::Whole, true);
    if (rc != QEN_XML_OK) {
        return rc;
    }
    *text = out.release();
    return *text != nullptr ? QEN_XML_OK : QEN_XML_ERR_NO_MEMORY;
}

}  // namespace

extern "C" uint32_t QEN_XML_Transform(const QEN_XML_NODE_S* node, char** text) {
    return transform(node, text, What::Whole);
}

extern "C" uint32_t QEN_XML_TransformHead(const QEN_XML_NODE_S* node, char** text) {
    return transform(node, text, What::Head);
}

extern "C" uint32_t QEN_XML_TransformTail(const QEN_XML_NODE_S* node, char** text) {
    return transform(node, text, What::Tail);
}

extern "C" uint32_t QEN_XML_TransformFile(const QEN_XML_NODE_S* node, const char* path) {
    if (path == nullptr || path[0] == '\0') {
        return QEN_XML_ERR_PARA;
    }
    char* text = nullptr;
    // The text is complete before the file is opened: "w+" truncates, so a tree that cannot be
    // printed must fail while the existing file is still untouched.
    uint32_t rc = QEN_XML_Transform(node, &text);
    if (rc != QEN_XML_OK) {
        return rc;
    }
    FILE* f = g_funcs.fopen(path, "w+");
    if (f == nullptr) {
        QEN_XML_FreeMem(text);
        return QEN_XML_ERR_FILE_OPEN;
    }
    const size_t n = std::strlen(text);
    const bool written = std::fwrite(text, 1, n, f) == n && std::fflush(f) == 0;
    QEN_XML_FreeMem(text);
    // The file is closed even after a failed write, and a failing close counts as a write error
    // too.
    const bool closed = g_funcs.fclose(f) == 0;
    return written && closed ? QEN_XML_OK : QEN_XML_ERR_FILE_WRITE;
}
