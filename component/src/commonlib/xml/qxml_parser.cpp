// The small XML parser: text or a file into a tree whose names and text stay exactly as written.
#include <cstdio>
#include <cstring>

#include "qxml_internal.h"

namespace {

// Open elements are tracked up to this depth; deeper documents are refused as malformed.
constexpr int kMaxDepth = 64;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool startsWith(const char* p, const char* s) { return std::strncmp(p, s, std::strlen(s)) == 0; }

// Tokens inside a tag end at a blank, a quote, "<", "=", ">", "/>", "-->" or "]]>"; tabs and line breaks belong to
// the token they touch.
bool endsToken(const char* p) {
    return *p == '\0' || *p == ' ' || *p == '"' || *p == '\'' || *p == '<' || *p == '=' || *p == '>' ||
           startsWith(p, "/>") || startsWith(p, "-->") || startsWith(p, "]]>");
}

// All parsing state lives here, so separate trees may be parsed at the same time.
class Parser {
public:
    explicit Parser(const char* text) : p_(text) {}

    int run(qxmlNode** document);

private:
    void skipSpace() {
        while (isSpace(*p_)) {
            ++p_;
        }
    }
    void skipBlanks() {
        while (*p_ == ' ') {
            ++p_;
        }
    }
    // Skips a comment, a processing instruction or a DOCTYPE where a tag is expected.
    // 1 when something was skipped, 0 when nothing stands there, or a negative error code.
    int skipMisc(bool atStart);
    int token(const char** start, size_t* length);
    int startTag(qxmlNode* node, bool* closed);
    int attribute(qxmlNode* node);

    const char* p_;
};

int Parser::skipMisc(bool atStart) {
    if (startsWith(p_, "<!--")) {
        const char* body = p_ + 4;
        const char* end = std::strstr(body, "-->");
        if (end == nullptr || (end > body && end[-1] == '-')) {
            return -QXML_ERR_MALFORMED;
        }
        p_ = end + 3;
        return 1;
    }
    if (startsWith(p_, "<?")) {
        // Only the very start may hold the XML declaration.
        if (!atStart && (startsWith(p_, "<?xml ") || startsWith(p_, "<?xml?"))) {
            return -QXML_ERR_MALFORMED;
        }
        const char* end = std::strstr(p_ + 2, "?>");
        if (end == nullptr) {
            return -QXML_ERR_MALFORMED;
        }
        p_ = end + 2;
        return 1;
    }
    if (startsWith(p_, "<!DOCTYPE")) {
        int depth = 0;
        for (; *p_ != '\0'; ++p_) {
            if (*p_ == '"') {
                const char* q = std::strchr(p_ + 1, '"');
                if (q == nullptr) {
                    return -QXML_ERR_MALFORMED;
                }
                p_ = q;
            } else if (*p_ == '<') {
                ++depth;
            } else if (*p_ == '>' && --depth == 0) {
                ++p_;
                return 1;
            }
        }
        return -QXML_ERR_MALFORMED;
    }
    return 0;
}

int Parser::token(const char** start, size_t* length) {
    *start = p_;
    while (!endsToken(p_)) {
        ++p_;
    }
    *length = static_cast<size_t>(p_ - *start);
    return *length != 0 ? QXML_OK : QXML_ERR_STRUCTURE;
}

// name = "value" or name = 'value', appended to the node.
int Parser::attribute(qxmlNode* node) {
    const char* name;
    size_t nameLength;
    if (token(&name, &nameLength) != QXML_OK) {
        return QXML_ERR_MALFORMED;
    }
    skipBlanks();
    if (*p_ != '=') {
        return QXML_ERR_MALFORMED;
    }
    ++p_;
    skipBlanks();
    if (*p_ != '"' && *p_ != '\'') {
        return QXML_ERR_MALFORMED;
    }
    const char quote = *p_++;
    const char* end = std::strchr(p_, quote);
    if (end == nullptr) {
        return QXML_ERR_MALFORMED;
    }
    qxmlAttribute* a = nullptr;
    if (qxmlAttribute_CreateAttr(&a) != QXML_OK) {
        return QXML_ERR_NO_MEMORY;
    }
    a->name = qxml::copy(name, nameLength);
    a->value = qxml::copy(p_, static_cast<size_t>(end - p_));
    qxmlNode_AppendAttr(a, node);
    p_ = end + 1;
    return a->name != nullptr && a->value != nullptr ? QXML_OK : QXML_ERR_NO_MEMORY;
}

// After "<": the name token, the attributes and ">" or "/>".
int Parser::startTag(qxmlNode* node, bool* closed) {
    ++p_;
    const char* name;
    size_t length;
    if (token(&name, &length) != QXML_OK) {
        return QXML_ERR_STRUCTURE;
    }
    if ((node->name = qxml::copy(name, length)) == nullptr) {
        return QXML_ERR_NO_MEMORY;
    }
    for (;;) {
        skipBlanks();
        if (*p_ == '>') {
            ++p_;
            *closed = false;
            return QXML_OK;
        }
        if (startsWith(p_, "/>")) {
            p_ += 2;
            *closed = true;
            return QXML_OK;
        }
        if (*p_ == '\0' || *p_ == '<') {
            return QXML_ERR_STRUCTURE;
        }
        int rc = attribute(node);
        if (rc != QXML_OK) {
            return rc;
        }
    }
}

int Parser::run(qxmlNode** document) {
    qxmlNode* first = nullptr;   // the document
    qxmlNode* lastTop = nullptr;
    qxmlNode* stack[kMaxDepth];
    qxmlNode* lastChild[kMaxDepth];  // the last child linked so far below each open element
    int depth = 0;
    bool atStart = true;
    int rc = QXML_OK;

    for (;;) {
        skipSpace();
        if (*p_ == '\0') {
            rc = depth == 0 && first != nullptr ? QXML_END_OF_TEXT : QXML_ERR_STRUCTURE;
            break;
        }
        if (*p_ != '<') {
            rc = QXML_ERR_STRUCTURE;  // text where a tag is expected
            break;
        }
        const int skipped = skipMisc(atStart && first == nullptr);
        atStart = false;
        if (skipped < 0) {
            rc = -skipped;
            break;
        }
        if (skipped > 0) {
            continue;
        }
        if (startsWith(p_, "</")) {
            if (depth == 0) {
                rc = QXML_ERR_STRUCTURE;
                break;
            }
            p_ += 2;
            const char* name;
            size_t length;
            if (token(&name, &length) != QXML_OK) {
                rc = QXML_ERR_STRUCTURE;
                break;
            }
            qxmlNode* open = stack[depth - 1];
            skipBlanks();
            if (std::strlen(open->name) != length || std::strncmp(open->name, name, length) != 0 || *p_ != '>') {
                rc = QXML_ERR_STRUCTURE;
                break;
            }
            ++p_;
            --depth;
            continue;
        }
        if (startsWith(p_, "<!")) {
            rc = QXML_ERR_STRUCTURE;
            break;
        }
        qxmlNode* node = nullptr;
        if (qxmlNode_createNode(&node) != QXML_OK) {
            rc = QXML_ERR_NO_MEMORY;
            break;
        }
        // Link first, so that everything made is released with the tree on failure.
        if (depth > 0) {
            qxmlNode* parent = stack[depth - 1];
            if (lastChild[depth - 1] == nullptr) {
                qxmlNode_AppendFirstChild(node, parent);
            } else {
                qxmlNode_AppendNextSibling(node, lastChild[depth - 1]);
            }
            lastChild[depth - 1] = node;
        } else if (first == nullptr) {
            first = node;
        } else {
            qxmlNode_AppendNextSibling(node, lastTop);
        }
        if (depth == 0) {
            lastTop = node;
        }
        bool closed = false;
        if ((rc = startTag(node, &closed)) != QXML_OK) {
            break;
        }
        if (closed) {
            continue;
        }
        if (depth == kMaxDepth) {
            rc = QXML_ERR_STRUCTURE;  // deeper than the parser tracks
            break;
        }
        lastChild[depth] = nullptr;
        stack[depth++] = node;
        // Text right after a start tag is the element's value, and its end tag must follow at once.
        const char* q = p_;
        while (isSpace(*q)) {
            ++q;
        }
        if (*q != '<' && *q != '\0') {
            const char* end = std::strchr(q, '<');
            if (end == nullptr) {
                rc = QXML_ERR_STRUCTURE;
                break;
            }
            if ((node->value = qxml::copy(q, static_cast<size_t>(end - q))) == nullptr) {
                rc = QXML_ERR_NO_MEMORY;
                break;
            }
            p_ = end;
            if (!startsWith(p_, "</")) {
                rc = QXML_ERR_STRUCTURE;
                break;
            }
        }
    }
    if (rc != QXML_END_OF_TEXT) {
        qxmlNode_free(first);
        return rc;
    }
    *document = first;
    return rc;
}

int loadText(qxmlNode** document, const char* text) {
    Parser parser(text);
    return parser.run(document);
}

// Reads a whole file into a new terminated buffer.
int readFile(const char* path, char** text) {
    FILE* f = ZORP_Fopen(path, "rb");
    if (f == nullptr) {
        return QXML_ERR_OPEN;
    }
    int rc = QXML_OK;
    long length = -1;
    // A length this parser cannot hold (a folder reports one) counts as a file that cannot be sized.
    if (ZORP_Fseek(f, 0, SEEK_END) != 0 || (length = ZORP_Ftell(f)) <= 0 || length >= 0x7FFFFFFF) {
        rc = QXML_ERR_MALFORMED;
    } else if ((*text = static_cast<char*>(qxml::alloc(static_cast<size_t>(length) + 1))) == nullptr) {
        rc = QXML_ERR_NO_MEMORY;
    } else if (ZORP_Fseek(f, 0, SEEK_SET) != 0) {
        rc = QXML_ERR_MALFORMED;
    } else {
        const size_t n = ZORP_Fread(*text, 1, static_cast<size_t>(length), f);
        (*text)[n] = '\0';
    }
    if (rc != QXML_OK) {
        qxml::release(*text);
        *text = nullptr;
    }
    ZORP_Fclose(f);
    return rc;
}

}  // namespace

extern "C" int Parser_LoadDocument(qxmlNode** document, const char* source, int isPath) {
    if (document == nullptr || source == nullptr || source[0] == '\0') {
        return QXML_ERR_PARA;
    }
    *document = nullptr;
    char* text = nullptr;
    int rc = isPath ? readFile(source, &text) : ((text = qxml::copy(source, std::strlen(source))) != nullptr
                                                      ? QXML_OK
                                                      : QXML_ERR_NO_MEMORY);
    if (rc != QXML_OK) {
        return rc;
    }
    rc = loadText(document, text);
    qxml::release(text);
    return rc;
}

extern "C" int Parser_LoadBuffer(qxmlNode** document, const char* text) {
    if (document == nullptr || text == nullptr) {
        return QXML_ERR_PARA;
    }
    *document = nullptr;
    return loadText(document, text);
}

namespace {

int normalised(int rc) { return rc == QXML_END_OF_TEXT ? QXML_OK : rc; }

}  // namespace

extern "C" int qxmlLoadDocumentEx(const char* path, qxmlNode** document) {
    return normalised(Parser_LoadDocument(document, path, 1));
}

extern "C" qxmlNode* qxmlLoadDocument(const char* path) {
    qxmlNode* doc = nullptr;
    return qxmlLoadDocumentEx(path, &doc) == QXML_OK ? doc : nullptr;
}

extern "C" int qxmlParseBufferEx(const char* text, qxmlNode** document) {
    return normalised(Parser_LoadDocument(document, text, 0));
}

extern "C" qxmlNode* qxmlParseBuffer(const char* text) {
    qxmlNode* doc = nullptr;
    return qxmlParseBufferEx(text, &doc) == QXML_OK ? doc : nullptr;
}

extern "C" qxmlNode* qxmlParseBufferWithNoCopy(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const char* p = text;
    while (isSpace(*p)) {
        ++p;
    }
    if (*p != '<' || std::strchr(p, '>') == nullptr) {
        return nullptr;
    }
    qxmlNode* doc = nullptr;
    return Parser_LoadBuffer(&doc, text) == QXML_END_OF_TEXT ? doc : nullptr;
}
