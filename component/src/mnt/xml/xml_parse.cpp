// The parser: XML text or a file into a tree of element and attribute nodes.
#include <algorithm>
#include <cstdio>
#include <new>
#include <cstring>
#include <string>
#include <vector>

#include "hexdigit/hex_digit.h"
#include "xml_internal.h"

using namespace qenxml;

namespace {

// Open elements are tracked up to this depth; deeper documents are refused as malformed.
constexpr size_t kMaxDepth = 32;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameChar(char c) {
    return c != '\0' && !isSpace(c) && c != '<' && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' &&
           c != '&';
}

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool allowedChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

struct Frame {
    QEN_XML_NODE_S* node;
    std::string text;
    size_t firstContent = std::string::npos;  // where the first character that is not white space stands
    bool hasChildren = false;
};

class Parser {
public:
    Parser(const char* text, size_t length, QEN_XML_SESSION session)
        : p_(text), end_(text + length), session_(session) {}

    uint32_t run(QEN_XML_NODE_S** document);

private:
    bool at(const char* s) const {
        const size_t n = std::strlen(s);
        return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }
    void skipSpace() {
        while (p_ < end_ && isSpace(*p_)) {
            ++p_;
        }
    }
    // Moves past the next occurrence of s; false when there is none.
    bool skipPast(const char* s) {
        const size_t n = std::strlen(s);
        for (const char* q = p_; q + n <= end_; ++q) {
            if (std::memcmp(q, s, n) == 0) {
                p_ = q + n;
                return true;
            }
        }
        return false;
    }
    // Skips a comment, a processing instruction (or declaration) or, where allowed, a DOCTYPE.
    // Returns 1 when something was skipped, 0 when nothing stands there, -1 when it is malformed.
    int skipMisc(bool doctypeAllowed);
    bool decode(const char* from, const char* to, std::string& out);
    bool readName(std::string& name);
    uint32_t startTag(QEN_XML_NODE_S* node, bool* closed);
    uint32_t finish(Frame& frame);
    uint32_t setName(QEN_XML_NODE_S* node, const std::string& name);
    uint32_t body(QEN_XML_NODE_S* document);

    const char* p_;
    const char* end_;
    QEN_XML_SESSION session_;
};

int Parser::skipMisc(bool doctypeAllowed) {
    if (at("<!--")) {
        const char* body = p_ + 4;
        p_ = body;
        if (!skipPast("-->")) {
            return -1;
        }
        const char* close = p_ - 3;
        // "--->" ends a comment badly, unless the comment is empty ("<!---->").
        if (close > body && close[-1] == '-') {
            return -1;
        }
        return 1;
    }
    if (at("<?")) {
        p_ += 2;
        return skipPast("?>") ? 1 : -1;
    }
    if (doctypeAllowed && at("<!DOCTYPE")) {
        int depth = 0;
        for (; p_ < end_; ++p_) {
            if (*p_ == '"') {
                const void* q = std::memchr(p_ + 1, '"', static_cast<size_t>(end_ - p_ - 1));
                if (q == nullptr) {
                    return -1;
                }
                p_ = static_cast<const char*>(q);
            } else if (*p_ == '<') {
                ++depth;
            } else if (*p_ == '>' && --depth == 0) {
                ++p_;
                return 1;
            }
        }
        return -1;
    }
    return 0;
}

bool Parser::decode(const char* from, const char* to, std::string& out) {
    static const struct {
        const char* name;
        char c;
    } kNamed[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"apos;", '\''}, {"quot;", '"'}};
    for (const char* q = from; q < to; ++q) {
        if (*q != '&') {
            out += *q;
            continue;
        }
        const char* r = q + 1;
        bool done = false;
        for (const auto& named : kNamed) {
            const size_t n = std::strlen(named.name);
            if (static_cast<size_t>(to - r) >= n && std::memcmp(r, named.name, n) == 0) {
                out += named.c;
                q = r + n - 1;
                done = true;
                break;
            }
        }
        if (done) {
            continue;
        }
        if (r >= to || *r != '#') {
            return false;
        }
        ++r;
        const bool hex = r < to && *r == 'x';
        if (hex) {
            ++r;
        }
        uint32_t code = 0;
        int digits = 0;
        for (; r < to && *r != ';'; ++r, ++digits) {
            const int v = hexdigit::Value(*r);
            if (v < 0 || v >= (hex ? 16 : 10)) {
                return false;
            }
            code = code * (hex ? 16 : 10) + static_cast<uint32_t>(v);
            if (code > 0x10FFFF) {
                return false;
            }
        }
        if (r >= to || digits == 0 || !allowedChar(code)) {
            return false;
        }
        appendUtf8(out, code);
        q = r;
    }
    return true;
}

bool Parser::readName(std::string& name) {
    const char* start = p_;
    while (p_ < end_ && isNameChar(*p_)) {
        ++p_;
    }
    name.assign(start, p_);
    return !name.empty() && name.front() != ':' && name.back() != ':';
}

uint32_t Parser::setName(QEN_XML_NODE_S* node, const std::string& name) {
    const size_t colon = name.find(':');
    bool ok = colon == std::string::npos
                  ? setLocalName(node, name.data(), name.size())
                  : setPrefix(node, name.data(), colon) &&
                        setLocalName(node, name.data() + colon + 1, name.size() - colon - 1);
    return ok ? QEN_XML_OK : QEN_XML_ERR_NO_MEMORY;
}

// After "<": the name, the attributes and ">" or "/>", filled into node (already linked into the tree).
uint32_t Parser::startTag(QEN_XML_NODE_S* node, bool* closed) {
    ++p_;
    std::string name;
    if (!readName(name)) {
        return QEN_XML_ERR_MALFORMED;
    }
    uint32_t rc = setName(node, name);
    if (rc != QEN_XML_OK) {
        return rc;
    }
    shareName(node);
    for (;;) {
        const char* before = p_;
        skipSpace();
        if (p_ >= end_) {
            return QEN_XML_ERR_MALFORMED;
        }
        if (*p_ == '>') {
            ++p_;
            *closed = false;
            return QEN_XML_OK;
        }
        if (at("/>")) {
            p_ += 2;
            *closed = true;
            return QEN_XML_OK;
        }
        if (p_ == before) {
            return QEN_XML_ERR_MALFORMED;  // an attribute needs white space before its name
        }
        std::string attrName;
        if (!readName(attrName)) {
            return QEN_XML_ERR_MALFORMED;
        }
        skipSpace();
        if (p_ >= end_ || *p_ != '=') {
            return QEN_XML_ERR_MALFORMED;
        }
        ++p_;
        skipSpace();
        if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) {
            return QEN_XML_ERR_MALFORMED;
        }
        const char quote = *p_++;
        const void* q = std::memchr(p_, quote, static_cast<size_t>(end_ - p_));
        if (q == nullptr) {
            return QEN_XML_ERR_MALFORMED;
        }
        const char* valueEnd = static_cast<const char*>(q);
        std::string value;
        if (!decode(p_, valueEnd, value)) {
            return QEN_XML_ERR_MALFORMED;
        }
        p_ = valueEnd + 1;

        QEN_XML_NODE_S* attr = newNode(session_, QEN_XML_NODE_ATTRIBUTE);
        if (attr == nullptr) {
            return QEN_XML_ERR_NO_MEMORY;
        }
        if (setName(attr, attrName) != QEN_XML_OK || (!value.empty() && !setValue(attr, value.data(), value.size()))) {
            releaseTree(attr);
            return QEN_XML_ERR_NO_MEMORY;
        }
        if (findAttr(node, attr->prefix, attr->localName) != nullptr) {
            releaseTree(attr);
            return QEN_XML_ERR_MALFORMED;  // a duplicate attribute
        }
        appendAttrRaw(node, attr);
        shareName(attr);
    }
}

// At the end tag of an element without children: its text becomes its value.
uint32_t Parser::finish(Frame& frame) {
    if (frame.hasChildren || frame.text.empty()) {
        return QEN_XML_OK;
    }
    size_t from = 0;
    if (frame.firstContent != std::string::npos) {
        // Leading line breaks and tabs go; the blanks right before the first other character stay.
        from = frame.firstContent;
        while (from > 0 && frame.text[from - 1] == ' ') {
            --from;
        }
    }
    const std::string value = frame.text.substr(from);
    if (value.empty()) {
        return QEN_XML_OK;
    }
    return setValue(frame.node, value.data(), value.size()) ? QEN_XML_OK : QEN_XML_ERR_NO_MEMORY;
}

uint32_t Parser::body(QEN_XML_NODE_S* document) {
    // Prolog: declaration, comments, processing instructions and a DOCTYPE before the first start tag.
    for (;;) {
        skipSpace();
        const int skipped = skipMisc(true);
        if (skipped < 0) {
            return QEN_XML_ERR_MALFORMED;
        }
        if (skipped == 0) {
            break;
        }
    }
    if (p_ >= end_ || *p_ != '<') {
        return QEN_XML_ERR_MALFORMED;
    }
    bool closed = false;
    uint32_t rc = startTag(document, &closed);
    if (rc != QEN_XML_OK) {
        return rc;
    }
    std::vector<Frame> stack;
    if (!closed) {
        stack.push_back(Frame{document, {}});
    }
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (p_ >= end_) {
            return QEN_XML_ERR_MALFORMED;  // an element left open
        }
        if (*p_ != '<') {
            // Text up to the next tag.
            const char* start = p_;
            const void* q = std::memchr(p_, '<', static_cast<size_t>(end_ - p_));
            p_ = q != nullptr ? static_cast<const char*>(q) : end_;
            const size_t before = top.text.size();
            if (!decode(start, p_, top.text)) {
                return QEN_XML_ERR_MALFORMED;
            }
            for (size_t i = before; i < top.text.size(); ++i) {
                if (!isSpace(top.text[i])) {
                    if (top.hasChildren) {
                        return QEN_XML_ERR_MALFORMED;  // text mixed with child elements
                    }
                    if (top.firstContent == std::string::npos) {
                        top.firstContent = i;
                    }
                    break;
                }
            }
            continue;
        }
        if (at("<![CDATA[")) {
            if (top.hasChildren) {
                return QEN_XML_ERR_MALFORMED;
            }
            const char* start = p_ + 9;
            p_ = start;
            if (!skipPast("]]>")) {
                return QEN_XML_ERR_MALFORMED;
            }
            if (top.firstContent == std::string::npos) {
                top.firstContent = top.text.size();
            }
            top.text.append(start, static_cast<size_t>(p_ - 3 - start));
            continue;
        }
        const int skipped = skipMisc(false);
        if (skipped < 0) {
            return QEN_XML_ERR_MALFORMED;
        }
        if (skipped > 0) {
            continue;
        }
        if (at("</")) {
            p_ += 2;
            std::string name;
            if (!readName(name)) {
                return QEN_XML_ERR_MALFORMED;
            }
            std::string open = top.node->prefix != nullptr ? std::string(top.node->prefix) + ":" : std::string();
            open += top.node->localName;
            skipSpace();
            if (name != open || p_ >= end_ || *p_ != '>') {
                return QEN_XML_ERR_MALFORMED;
            }
            ++p_;
            rc = finish(top);
            if (rc != QEN_XML_OK) {
                return rc;
            }
            stack.pop_back();
            continue;
        }
        if (at("<!")) {
            return QEN_XML_ERR_MALFORMED;
        }
        // A child element.
        if (top.firstContent != std::string::npos) {
            return QEN_XML_ERR_MALFORMED;  // text mixed with child elements
        }
        top.hasChildren = true;
        QEN_XML_NODE_S* child = newNode(session_, QEN_XML_NODE_ELEMENT);
        if (child == nullptr) {
            return QEN_XML_ERR_NO_MEMORY;
        }
        appendChildRaw(top.node, child);
        rc = startTag(child, &closed);
        if (rc != QEN_XML_OK) {
            return rc;
        }
        if (!closed) {
            if (stack.size() >= kMaxDepth) {
                return QEN_XML_ERR_MALFORMED;  // deeper than the parser tracks
            }
            stack.push_back(Frame{child, {}});
        }
    }
    // After the root only white space, comments and processing instructions may follow.
    for (;;) {
        skipSpace();
        if (p_ >= end_) {
            return QEN_XML_OK;
        }
        if (skipMisc(false) <= 0) {
            return QEN_XML_ERR_MALFORMED;
        }
    }
}

uint32_t Parser::run(QEN_XML_NODE_S** document) {
    QEN_XML_NODE_S* doc = newNode(session_, QEN_XML_NODE_DOCUMENT);
    if (doc == nullptr) {
        sessionEnd(session_);
        return QEN_XML_ERR_NO_MEMORY;
    }
    doc->ownsSession = session_ != 0 ? 1 : 0;
    uint32_t rc;
    try {
        rc = body(doc);
    } catch (const std::bad_alloc&) {
        rc = QEN_XML_ERR_NO_MEMORY;
    }
    if (rc != QEN_XML_OK) {
        releaseTree(doc);
        return rc;
    }
    *document = doc;
    return QEN_XML_OK;
}

}  // namespace

namespace qenxml {

uint32_t parse(const char* text, size_t length, bool ownSession, QEN_XML_NODE_S** document) {
    QEN_XML_SESSION session = 0;
    if (ownSession) {
        session = sessionCreate(8192);
        if (session == 0) {
            return QEN_XML_ERR_NO_MEMORY;
        }
    }
    // The document owns the session: releasing it on failure ends the session too.
    Parser parser(text, length, session);
    return parser.run(document);
}

}  // namespace qenxml

namespace {

uint32_t parseText(const char* text, bool ownSession, QEN_XML_NODE_S** document) {
    if (document == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    *document = nullptr;
    if (text == nullptr || text[0] == '\0') {
        return QEN_XML_ERR_PARA;
    }
    return parse(text, std::strlen(text), ownSession, document);
}

// Reads a whole file through the registered file functions.
uint32_t readFile(const char* path, std::string& out) {
    FILE* f = g_funcs.fopen(path, "rb");
    if (f == nullptr) {
        return QEN_XML_ERR_FILE_OPEN;
    }
    uint32_t rc = QEN_XML_OK;
    if (g_funcs.ftell != nullptr) {
        long length = -1;
        if (g_funcs.fseek(f, 0, SEEK_END) != 0 || (length = g_funcs.ftell(f)) < 0 || g_funcs.fseek(f, 0, SEEK_SET) != 0) {
            rc = QEN_XML_ERR_FILE_READ;
        } else if (length == 0) {
            rc = QEN_XML_ERR_MALFORMED;
        } else {
            // Read in pieces, so that a length that is no real size (a folder) allocates nothing.
            char piece[65536];
            size_t n;
            while (out.size() < static_cast<size_t>(length) &&
                   (n = g_funcs.fread(piece, 1, std::min(sizeof piece, static_cast<size_t>(length) - out.size()), f)) > 0) {
                out.append(piece, n);
            }
            if (out.size() != static_cast<size_t>(length)) {
                rc = QEN_XML_ERR_FILE_READ;
            }
        }
    } else {
        // Without ftell the file is read in pieces up to its end.
        char piece[4096];
        size_t n;
        while ((n = g_funcs.fread(piece, 1, sizeof piece, f)) > 0) {
            out.append(piece, n);
        }
        if (out.empty()) {
            rc = QEN_XML_ERR_MALFORMED;
        }
    }
    g_funcs.fclose(f);
    return rc;
}

uint32_t parseFile(const char* path, bool ownSession, QEN_XML_NODE_S** document) {
    if (document == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    *document = nullptr;
    if (path == nullptr || path[0] == '\0') {
        return QEN_XML_ERR_PARA;
    }
    std::string text;
    uint32_t rc = readFile(path, text);
    if (rc != QEN_XML_OK) {
        return rc;
    }
    return parse(text.data(), text.size(), ownSession, document);
}

}  // namespace

// The parser builds its texts in standard strings: running out of memory there is reported, never thrown.
template <typename F>
uint32_t guarded(F f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return QEN_XML_ERR_NO_MEMORY;
    } catch (...) {
        return QEN_XML_ERR_MALFORMED;
    }
}

extern "C" uint32_t QEN_XML_Parse(const char* text, QEN_XML_NODE_S** document) {
    return guarded([&] { return parseText(text, false, document); });
}

extern "C" uint32_t QEN_XML_ParseEx(const char* text, QEN_XML_NODE_S** document) {
    return guarded([&] { return parseText(text, true, document); });
}

extern "C" uint32_t QEN_XML_ParseFile(const char* path, QEN_XML_NODE_S** document) {
    return guarded([&] { return parseFile(path, false, document); });
}

extern "C" uint32_t QEN_XML_ParseFileEx(const char* path, QEN_XML_NODE_S** document) {
    return guarded([&] { return parseFile(path, true, document); });
}
