// The reporter's XML document: record store, tokenizer, parser, files, copies and entities.
#include "Vexalo/XmlDoc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hexdigit/hex_digit.h"
#include "privatefiles/private_files.h"

namespace Vexalo {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A byte of the text, zero past its end.
char at(const std::string& text, int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < text.size() ? text[static_cast<size_t>(i)] : '\0';
}

// The first character of an element name: A-Z, "_", ":" or anything from "a" upward (bytes of 0x80 and above too).
bool isNameStart(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x61;
}

template <class... Args>
std::string format(const char* pattern, Args... args) {
    const int n = std::snprintf(nullptr, 0, pattern, args...);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    std::snprintf(out.data(), out.size() + 1, pattern, args...);
    return out;
}

// What a markup token is, while it is scanned.
enum class Markup { StartTag, EndTag, Pi, Comment, CData, DocType, Declaration, Error };

const char* unterminatedSubject(Markup kind) {
    switch (kind) {
        case Markup::StartTag: return "Element tag";
        case Markup::EndTag: return "Element end tag";
        case Markup::CData: return "CDATA Section";
        case Markup::Pi: return "Processing instruction";
        case Markup::Comment: return "Comment";
        case Markup::DocType:
        case Markup::Declaration: return "Doctype";
        default: return "tag";
    }
}

}  // namespace

std::string CXmlDoc::TextScanner::Word() const {
    if (wordEnd < wordStart) return std::string();
    return text->substr(static_cast<size_t>(wordStart), static_cast<size_t>(wordEnd - wordStart + 1));
}

// ---- Record store ----

void CXmlDoc::ElemPosTree::Reserve(uint32_t wanted) {
    if (capacity_ >= wanted) return;
    const uint32_t b = capacity_ == 0 ? 0 : (capacity_ - 1) >> kSegmentBits;
    const uint32_t e = b << kSegmentBits;
    uint32_t capacity = wanted;
    if (capacity > e + 2 * kSegmentSize) capacity = e + 2 * kSegmentSize;
    const uint32_t d = (capacity - 1) >> kSegmentBits;
    if (segments_.capacity() < d + 1) segments_.reserve(2 * d + 4);
    // The old last segment becomes full, or takes the records up to the new capacity when it stays last.
    const uint32_t bSize = d > b ? kSegmentSize : capacity - e;
    std::unique_ptr<ElemRecord[]> grown(new ElemRecord[bSize]());
    if (!segments_.empty()) std::memcpy(grown.get(), segments_[b].get(), (capacity_ - e) * sizeof(ElemRecord));
    if (segments_.empty()) {
        segments_.push_back(std::move(grown));
    } else {
        segments_[b] = std::move(grown);
    }
    if (d > b) segments_.emplace_back(new ElemRecord[capacity - (d << kSegmentBits)]());
    capacity_ = capacity;
}

void CXmlDoc::ElemPosTree::CopyFrom(const ElemPosTree& other, uint32_t count) {
    Clear();
    const uint32_t wanted = count < 8 ? 8 : count;
    while (capacity_ < wanted) Reserve(wanted);
    for (uint32_t n = 0; n < count && n < other.capacity_; ++n) (*this)[n] = other[n];
}

void CXmlDoc::ElemPosTree::Clear() {
    segments_.clear();
    capacity_ = 0;
}

void CXmlDoc::ReserveRecords(uint32_t wanted) {
    if (wanted == 0) wanted = m_iPosFree + m_iPosFree / 2;
    m_tree.Reserve(wanted);
}

uint32_t CXmlDoc::NewRecord() {
    if (m_iPosFree >= m_tree.Capacity()) ReserveRecords(0);
    const uint32_t n = m_iPosFree++;
    m_tree[n] = ElemRecord{};
    return n;
}

// ---- Construction, copies, files ----

CXmlDoc::CXmlDoc() { SetDoc(nullptr); }

CXmlDoc::CXmlDoc(const char* text) { SetDoc(text); }

CXmlDoc::CXmlDoc(const std::string& text) { SetDoc(text); }

CXmlDoc::CXmlDoc(const CXmlDoc& other) { *this = other; }

CXmlDoc& CXmlDoc::operator=(const CXmlDoc& other) {
    if (this == &other) return *this;
    m_iPos = other.m_iPos;
    m_iPosParent = other.m_iPosParent;
    m_iPosChild = other.m_iPosChild;
    m_iPosFree = other.m_iPosFree;
    m_iPosDeleted = other.m_iPosDeleted;
    m_nNodeType = other.m_nNodeType;
    m_nNodeOffset = other.m_nNodeOffset;
    m_nNodeLength = other.m_nNodeLength;
    m_nDocFlags = other.m_nDocFlags;
    m_strDoc = other.m_strDoc;
    m_strResult = other.m_strResult;
    m_tree.CopyFrom(other.m_tree, other.m_iPosFree);
    m_pSavedPosMaps.reset();
    if (other.m_pSavedPosMaps) {
        m_pSavedPosMaps.reset(new std::vector<SavedPos>[7]);
        for (size_t b = 0; b < 7; ++b) m_pSavedPosMaps[b] = other.m_pSavedPosMaps[b];
    }
    return *this;
}

CXmlDoc::~CXmlDoc() = default;

bool CXmlDoc::SetDoc(const char* text) {
    m_strDoc = text ? text : "";
    m_strResult.clear();
    return ParseDoc();
}

bool CXmlDoc::SetDoc(const std::string& text) {
    m_strDoc = text;
    m_strResult.clear();
    return ParseDoc();
}

bool CXmlDoc::Load(const std::string& path) {
    if (!ReadFileBytes(path, m_strDoc, &m_strResult, &m_nDocFlags)) return false;
    return ParseDoc();
}

bool CXmlDoc::Save(const std::string& path) { return WriteFileBytes(path, m_strDoc, &m_strResult, &m_nDocFlags); }

bool CXmlDoc::ReadFileBytes(const std::string& path, std::string& text, std::string* result, uint32_t*) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (result) *result = std::strerror(errno);
        return false;
    }
    text.clear();
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (size > 0) {
        text.resize(static_cast<size_t>(size));
        text.resize(std::fread(text.data(), 1, text.size(), file));
    }
    if (result) *result = format("%s%d bytes", "", static_cast<int>(text.size()));
    std::fclose(file);
    return true;
}

bool CXmlDoc::WriteFileBytes(const std::string& path, const std::string& text, std::string* result, uint32_t*) {
    std::FILE* file = privatefiles::OpenStream(path.c_str(), "wb");
    if (!file) {
        if (result) *result = std::strerror(errno);
        return false;
    }
    bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int error = errno;
    ok = std::fclose(file) == 0 && ok;
    if (result) *result = ok ? format("%s%d bytes", "", static_cast<int>(text.size())) : std::strerror(error);
    return ok;
}

// ---- Tokenizer ----

int32_t CXmlDoc::ScanToken(TextScanner& scanner, NodeRecord& token) {
    const std::string& text = *scanner.text;
    int32_t i = scanner.next;
    token.start = i;
    token.flags = 0;
    token.name.clear();
    const char first = at(text, i);
    if (first == '\0') {
        token.type = 0;
        token.length = 0;
        return kEndOfText;
    }
    if (first != '<') {
        int32_t type = isBlank(first) ? kWhitespace : kText;
        while (at(text, i) != '\0' && at(text, i) != '<') {
            if (!isBlank(at(text, i))) type = kText;
            ++i;
        }
        token.type = type;
        token.length = i - token.start;
        scanner.next = i;
        return type;
    }

    ++i;
    const char c = at(text, i);
    Markup kind;
    const char* errorSubject = nullptr;
    if (c == '/') {
        kind = Markup::EndTag;
        ++i;
    } else if (c == '?') {
        kind = Markup::Pi;
        ++i;
    } else if (c == '!') {
        const char c1 = at(text, i + 1);
        if (c1 == '-') {
            kind = at(text, i + 2) == '-' ? Markup::Comment : Markup::Error;
            if (kind == Markup::Error) errorSubject = "comment tag";
            i += kind == Markup::Comment ? 3 : 2;
        } else if (c1 == '[') {
            kind = at(text, i + 2) == 'C' ? Markup::CData : Markup::Error;
            if (kind == Markup::Error) errorSubject = "tag";
            i += 2;
        } else if (c1 == 'D') {
            kind = Markup::DocType;
            i += 2;
        } else if (c1 == 'E' || c1 == 'A' || c1 == 'N') {
            kind = Markup::Declaration;
            i += 2;
        } else {
            kind = Markup::Error;
            errorSubject = "! tag";
            i += 1;
        }
    } else if (isNameStart(c)) {
        kind = Markup::StartTag;
    } else {
        kind = Markup::Error;
        errorSubject = "tag name character";
    }

    // The name of a start tag, end tag or processing instruction.
    if (kind == Markup::StartTag || kind == Markup::EndTag || kind == Markup::Pi) {
        const int32_t nameStart = i;
        while (at(text, i) != '\0' && !isBlank(at(text, i)) && at(text, i) != '/' && at(text, i) != '>') ++i;
        if (kind == Markup::EndTag) {
            scanner.wordStart = nameStart;
            scanner.wordEnd = i - 1;
        } else {
            token.name = text.substr(static_cast<size_t>(nameStart), static_cast<size_t>(i - nameStart));
        }
    }
    const int32_t nameEnd = i;

    // Up to the end of the markup.
    bool ended = false;
    char quote = '\0';
    int depth = 0;
    for (; at(text, i) != '\0'; ++i) {
        const char ch = at(text, i);
        if (kind == Markup::Error) {
            if (ch == '<') break;  // the unreadable token ends before the next markup
            if (ch == '>') {
                ++i;
                ended = true;
                break;
            }
            continue;
        }
        if (kind == Markup::StartTag || kind == Markup::Declaration) {
            if (quote != '\0') {
                if (ch == quote) quote = '\0';
                continue;
            }
            if (ch == '"' || ch == '\'') {
                quote = ch;
                continue;
            }
        }
        if (kind == Markup::DocType) {
            if (ch == '<') ++depth;
            if (ch == '>' && depth > 0) {
                --depth;
                continue;
            }
        }
        if (ch != '>') continue;
        if (kind == Markup::Pi && at(text, i - 1) != '?') continue;
        if (kind == Markup::Comment && !(at(text, i - 1) == '-' && at(text, i - 2) == '-')) continue;
        if (kind == Markup::CData && !(at(text, i - 1) == ']' && at(text, i - 2) == ']')) continue;
        if (kind == Markup::StartTag && at(text, i - 1) == '/') {
            // An empty element when the slash follows the name, a blank or a quote straight away; after anything
            // else it ends an unquoted attribute value.
            const int32_t slash = i - 1;
            const char before = at(text, slash - 1);
            if (slash == nameEnd || isBlank(before) || before == '"' || before == '\'') token.flags |= 0x10000;
        }
        ++i;
        ended = true;
        break;
    }

    token.length = i - token.start;
    scanner.next = i;
    if (kind == Markup::Error) {
        token.type = kUnreadable;
        token.name = format("Incorrect %s at offset %d", errorSubject, token.start);
        return kUnreadable;
    }
    if (!ended) {
        token.type = kUnreadable;
        token.name = format("%s at offset %d unterminated", unterminatedSubject(kind), token.start);
        return kUnreadable;
    }
    switch (kind) {
        case Markup::StartTag: token.type = kElement; break;
        case Markup::EndTag: token.type = kEndTag; break;
        case Markup::Pi: token.type = kProcessingInstruction; break;
        case Markup::Comment: token.type = kComment; break;
        case Markup::CData: token.type = kCData; break;
        default: token.type = kDocumentType; break;
    }
    return token.type;
}

bool CXmlDoc::MatchName(const TextScanner& scanner, const std::string& name) {
    const int32_t length = scanner.wordEnd - scanner.wordStart + 1;
    if (length < 0 || static_cast<size_t>(length) > name.size()) return false;
    const char* word = scanner.text->data() + scanner.wordStart;
    for (int32_t k = 0; k < length; ++k) {
        char a = word[k];
        char b = name[static_cast<size_t>(k)];
        if (scanner.flags & kIgnoreCase) {
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        }
        if (a != b) return false;
    }
    if (static_cast<size_t>(length) == name.size()) return true;
    const char after = name[static_cast<size_t>(length)];
    return after == ' ' || after == '=' || after == '/' || after == '[' || after == ']';
}

// ---- Parser ----

void CXmlDoc::record(const std::string& message) {
    if (m_strResult.empty()) m_strResult = message;
}

void CXmlDoc::appendChild(uint32_t parent, uint32_t child) {
    ElemRecord& p = m_tree[parent];
    ElemRecord& c = m_tree[child];
    c.parent = parent;
    c.nextSibling = 0;
    if (p.firstChild == 0) {
        p.firstChild = child;
        c.prevSibling = child;
        c.flags |= kFirstChild;
        return;
    }
    ElemRecord& first = m_tree[p.firstChild];
    const uint32_t last = first.prevSibling;
    m_tree[last].nextSibling = child;
    c.prevSibling = last;
    first.prevSibling = child;
}

void CXmlDoc::closeNotEnded(uint32_t parse, uint32_t element, const std::string& message, bool reparent) {
    ElemRecord& e = m_tree[element];
    e.length = static_cast<int32_t>(e.StartTagLength());
    e.SetTagLengths(e.StartTagLength(), 0);
    e.flags |= kNotEnded;
    const uint32_t parent = e.parent;
    // Its children become its following siblings (it is the last child of its parent while it is open).
    if (e.firstChild != 0) {
        const uint32_t firstChild = e.firstChild;
        const uint32_t lastChild = m_tree[firstChild].prevSibling;
        if (reparent) {
            for (uint32_t c = firstChild; c != 0; c = m_tree[c].nextSibling) m_tree[c].parent = parent;
        }
        m_tree[firstChild].flags &= ~kFirstChild;
        m_tree[firstChild].prevSibling = element;
        e.nextSibling = firstChild;
        e.firstChild = 0;
        const uint32_t parentFirst = m_tree[parent].firstChild;
        m_tree[parentFirst].prevSibling = lastChild;
    }
    if (e.flags & kLoneEndInContent) {
        e.flags &= ~kLoneEndInContent;
        m_tree[parent].flags |= kLoneEndInContent;
    }
    m_tree[parse].flags |= kNotWellFormed;
    record(message);
}

// After a run of elements closed as not ended, everything that follows the outermost of them among its siblings
// belongs to its parent; set once for the run, so deep unended nesting costs no more than its size.
void CXmlDoc::reparentAfter(uint32_t outermost) {
    const uint32_t parent = m_tree[outermost].parent;
    for (uint32_t c = m_tree[outermost].nextSibling; c != 0; c = m_tree[c].nextSibling) m_tree[c].parent = parent;
}

uint32_t CXmlDoc::ParseLevel(uint32_t parent, TextScanner& scanner) {
    scanner.next = 0;
    m_strResult.clear();
    struct Open {
        uint32_t record;
        std::string name;
    };
    std::vector<Open> open;  // one entry per open element
    uint32_t current = parent;
    uint32_t first = 0;
    const uint32_t baseLevel = m_tree[parent].Level();
    NodeRecord token;
    for (;;) {
        const int32_t type = ScanToken(scanner, token);
        if (type == kEndOfText) break;
        if (type == kElement) {
            const uint32_t r = NewRecord();
            appendChild(current, r);
            ElemRecord& e = m_tree[r];
            e.flags = (e.flags & ~0xFFFFu) | ((baseLevel + static_cast<uint32_t>(open.size())) & 0xFFFF);
            e.start = token.start;
            e.SetTagLengths(static_cast<uint32_t>(token.length), 0);
            e.length = token.length;
            if (current == parent && first == 0) first = r;
            if (!(token.flags & 0x10000)) {
                open.push_back(Open{r, token.name});
                current = r;
            }
        } else if (type == kEndTag) {
            size_t k = open.size();
            while (k > 0 && !MatchName(scanner, open[k - 1].name)) --k;
            if (k == 0) {
                m_tree[parent].flags |= kNotWellFormed;
                m_tree[current].flags |= kLoneEndInContent;
                record(format("No start tag for end tag '%s' at offset %d", scanner.Word().c_str(), token.start));
                continue;
            }
            const std::string endName = scanner.Word();
            if (open.size() > k) {
                const uint32_t outermost = open[k].record;
                while (open.size() > k) {
                    const Open inner = open.back();
                    open.pop_back();
                    closeNotEnded(parent, inner.record,
                                  format("End tag '%s' at offset %d does not match start tag '%s' at offset %d",
                                         endName.c_str(), token.start + 1, inner.name.c_str(),
                                         m_tree[inner.record].start),
                                  false);
                }
                reparentAfter(outermost);
            }
            ElemRecord& e = m_tree[open.back().record];
            e.length = token.start + token.length - e.start;
            e.SetTagLengths(e.StartTagLength(), static_cast<uint32_t>(token.length));
            open.pop_back();
            current = open.empty() ? parent : open.back().record;
        } else if (type == kUnreadable) {
            m_tree[parent].flags |= kNotWellFormed;
            m_tree[current].flags |= kLoneEndInContent;
            record(token.name);
        }
    }
    if (!open.empty()) {
        const uint32_t outermost = open.front().record;
        while (!open.empty()) {
            const Open inner = open.back();
            open.pop_back();
            closeNotEnded(parent, inner.record,
                          format("Element '%s' at offset %d not ended", inner.name.c_str(), m_tree[inner.record].start),
                          false);
        }
        reparentAfter(outermost);
    }
    return first;
}

bool CXmlDoc::ParseDoc() {
    const std::string kept = m_strResult;
    m_iPos = m_iPosParent = m_iPosChild = 0;
    m_nNodeType = m_nNodeOffset = m_nNodeLength = 0;
    m_iPosFree = 1;
    m_pSavedPosMaps.reset();
    m_tree.Clear();
    ReserveRecords(static_cast<uint32_t>(m_strDoc.size() / 64 + 8));
    m_iPosDeleted = 0;
    m_tree[0] = ElemRecord{};
    m_strResult.clear();
    if (m_strDoc.empty()) {
        m_strResult = "Empty document";
    } else {
        TextScanner scanner(m_strDoc, m_nDocFlags);
        const uint32_t root = ParseLevel(0, scanner);
        m_tree[0].length = static_cast<int32_t>(m_strDoc.size());
        if (root == 0) {
            m_strResult = "No root element";
        } else {
            m_tree[0].firstChild = root;
            if (m_tree[root].nextSibling != 0) m_strResult = "Root element has sibling";
        }
    }
    m_iPos = m_iPosParent = m_iPosChild = 0;
    if (!kept.empty()) m_strResult = m_strResult.empty() ? kept : kept + ", " + m_strResult;
    return IsWellFormed();
}

bool CXmlDoc::IsWellFormed() const {
    if (m_tree.Capacity() == 0) return false;
    const ElemRecord& doc = m_tree[0];
    return !(doc.flags & kNotWellFormed) && doc.firstChild != 0 && m_tree[doc.firstChild].nextSibling == 0;
}

// ---- Entities ----

std::string CXmlDoc::EncodeEntities(const std::string& text, int flags) {
    std::string out;
    out.reserve(text.size() + text.size() / 10 + 7);
    const bool quotes = (flags & 0x100) != 0;
    const bool keepReferences = (flags & 8) != 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\'':
                out += quotes ? "&apos;" : "'";
                break;
            case '"':
                out += quotes ? "&quot;" : "\"";
                break;
            case '&': {
                if (keepReferences && i + 1 < text.size()) {
                    auto isLetter = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
                    const char n = text[i + 1];
                    if (isLetter(n) || n == '#' || n == '_' || n == ':') {
                        size_t k = i + 2;
                        while (k < text.size() && (isLetter(text[k]) || (text[k] >= '0' && text[k] <= '9') ||
                                                   text[k] == '_' || text[k] == ':' || text[k] == '-' ||
                                                   text[k] == '.')) {
                            ++k;
                        }
                        if (k < text.size() && text[k] == ';') {
                            out += '&';
                            break;
                        }
                    }
                }
                out += "&amp;";
                break;
            }
            default: out += c;
        }
    }
    return out;
}

std::string CXmlDoc::DecodeEntities(const char* text, int length) {
    if (!text) return std::string();
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    std::string out;
    out.reserve(n);
    static const struct {
        const char* name;
        char c;
    } kNamed[] = {{"&lt;", '<'}, {"&amp;", '&'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        if (i + 1 < n && text[i + 1] == '#') {
            // Up to 7 characters and ";".
            size_t semi = i + 2;
            while (semi < n && semi < i + 2 + 7 && text[semi] != ';') ++semi;
            if (semi < n && text[semi] == ';') {
                const bool hex = text[i + 2] == 'x';
                unsigned long value = 0;
                for (size_t k = i + 2 + (hex ? 1 : 0); k < semi; ++k) {
                    const char ch = text[k];
                    const int digit = hex ? hexdigit::Value(ch) : (ch >= '0' && ch <= '9' ? ch - '0' : -1);
                    if (digit < 0) break;
                    value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
                }
                if (value != 0 && value <= 0x10FFFF) {
                    if (value < 0x80) {
                        out += static_cast<char>(value);
                    } else if (value < 0x800) {
                        out += static_cast<char>(0xC0 | (value >> 6));
                        out += static_cast<char>(0x80 | (value & 0x3F));
                    } else if (value < 0x10000) {
                        out += static_cast<char>(0xE0 | (value >> 12));
                        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (value & 0x3F));
                    } else {
                        out += static_cast<char>(0xF0 | (value >> 18));
                        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
                        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (value & 0x3F));
                    }
                    i = semi;
                    continue;
                }
            }
            out += '&';
            continue;
        }
        bool named = false;
        for (const auto& entity : kNamed) {
            const size_t len = std::strlen(entity.name);
            if (i + len <= n && std::strncmp(text + i, entity.name, len) == 0) {
                out += entity.c;
                i += len - 1;
                named = true;
                break;
            }
        }
        if (!named) out += '&';
    }
    return out;
}

}  // namespace Vexalo
