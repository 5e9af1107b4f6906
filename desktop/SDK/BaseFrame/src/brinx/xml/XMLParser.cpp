#include "brinx/xml/XMLParser.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "xml/xml_wipe.h"

namespace brinx {
namespace xml {

XMLParserCallback::~XMLParserCallback() = default;

XMLParser::XMLParser() : callback_(nullptr) { init(); }

XMLParser::XMLParser(const istr& text) : XMLParser() { parse(text); }

XMLParser::XMLParser(std::istream& in) : XMLParser() { parse(in); }

XMLParser::~XMLParser() {
    clearNodes();
    detail::wipe(text_.str());
}

void XMLParser::init() {
    detail::wipe(text_.str());
    length_ = 0;
    cursor_ = 0;
    tokenStart_ = 0;
    inSubset_ = false;
    current_ = nullptr;
    root_ = nullptr;
    entities_.clear();
    entities_[String("amp")] = String("&");
    entities_[String("quot")] = String("\"");
    entities_[String("apos")] = String("'");
    entities_[String("lt")] = String("<");
    entities_[String("gt")] = String(">");
}

void XMLParser::clearNodes() {
    delete root_;
    root_ = nullptr;
    current_ = nullptr;
}

XMLNode* XMLParser::release() {
    XMLNode* r = root_;
    root_ = nullptr;
    current_ = nullptr;
    return r;
}

void XMLParser::parse(const istr& text) {
    clearNodes();
    detail::wipe(text_.str());
    text_ = String(text);
    length_ = text_.size();
    cursor_ = 0;
    tokenStart_ = 0;
    inSubset_ = false;
    if (length_ == 0) return;
    while (nextNode()) {
    }
}

void XMLParser::parse(std::istream& in) {
    std::string all;
    std::string line;
    while (std::getline(in, line)) {
        all += line;
        all += "\n";
    }
    detail::wipe(line);
    parse(istr(all));
    detail::wipe(all);
}

size_t XMLParser::skipSpace(size_t pos) const {
    const char* t = text_.data();
    while (pos < length_ && isSpace(t[pos])) ++pos;
    return pos;
}

size_t XMLParser::findSpace(size_t pos, size_t limit) const {
    const char* t = text_.data();
    while (pos < limit && !isSpace(t[pos])) ++pos;
    return pos;
}

size_t XMLParser::find(char c, size_t pos) const {
    const char* t = text_.data();
    while (pos < length_ && t[pos] != c) ++pos;
    return pos;
}

size_t XMLParser::findTagEnd(size_t pos) const {
    const char* t = text_.data();
    while (pos < length_ && t[pos] != '>' && t[pos] != 0) ++pos;
    return pos;
}

size_t XMLParser::find(const char* s, size_t pos) const {
    const size_t r = text_.str().find(s, pos);
    return r == std::string::npos ? length_ : r;
}

void XMLParser::appendText(const String& run) {
    String joined = current_->cdata();
    joined += run;
    current_->plainText(joined);
    detail::wipe(joined.str());
    if (callback_) callback_->onCDATAFound(this, current_);
}

bool XMLParser::nextNode() {
    const char* t = text_.data();  // NUL-terminated: t[length_] is 0
    if (cursor_ >= length_) return false;
    cursor_ = skipSpace(cursor_);
    tokenStart_ = cursor_;
    const char c = t[cursor_];

    if (c == ']' && inSubset_) {
        const size_t gt = find('>', cursor_);
        cursor_ = gt < length_ ? gt + 1 : length_;
        inSubset_ = false;
        return true;
    }
    if (c != '<') {
        // Trailing white space leaves an empty run at the closing NUL: it adds nothing but is still reported.
        const size_t lt = find('<', cursor_);
        const istr run(t + tokenStart_, lt - tokenStart_);
        if (current_ != nullptr) {
            if (c == ']') {
                // Outside a document type subset: taken as it is, without decoding or report.
                String joined = current_->cdata();
                joined += run;
                current_->plainText(joined);
                detail::wipe(joined.str());
            } else {
                String decoded = decodeText(run);
                appendText(decoded);
                detail::wipe(decoded.str());
            }
        }
        cursor_ = lt;
        return cursor_ < length_;
    }

    // Markup.
    const char next = t[cursor_ + 1];
    size_t close;
    bool endTag = false;
    if (next == 0) {
        cursor_ = cursor_ + 1;
        return cursor_ < length_;
    }
    if (next == '!') {
        const size_t after = cursor_ + 2;
        const std::string& s = text_.str();
        if (s.compare(after, 2, "--") == 0) {
            cursor_ = parseComments(after + 2);
            return true;
        }
        if (s.compare(after, 7, "DOCTYPE") == 0) {
            size_t p = after;
            while (p < length_ && t[p] != '>' && t[p] != '[') ++p;
            if (p < length_) {
                inSubset_ = t[p] == '[';
                cursor_ = p + 1;
            } else {
                inSubset_ = false;
                cursor_ = length_;
            }
            return true;
        }
        if (s.compare(after, 6, "ENTITY") == 0) {
            const size_t gt = find('>', after);
            cursor_ = gt < length_ ? gt + 1 : length_;
            return true;
        }
        if (s.compare(after, 7, "[CDATA[") == 0) {
            const size_t from = after + 7;
            const size_t to = find("]]>", from);
            // An unterminated section runs to the end of the text.
            if (current_ != nullptr) appendText(String(istr(t + from, to - from)));
            cursor_ = to < length_ ? to + 3 : length_;
            return cursor_ < length_;
        }
        cursor_ = after;
        return cursor_ < length_;
    }
    if (next == '?') {
        const size_t q = find('?', cursor_ + 2);
        if (q >= length_)
            throw XMLRuntimeException(String("Malformed XML processing node - end '?' expected, but none found."),
                                      String(__FILE__), __LINE__);
        const size_t gt = skipSpace(q + 1);
        if (gt >= length_ || t[gt] != '>')
            throw XMLRuntimeException(String("Malformed XML processing node - end '>' expected, but none found."),
                                      String(__FILE__), __LINE__);
        cursor_ = gt + 1;
        return true;
    }
    if (next == '/') {
        endTag = true;
        close = findTagEnd(cursor_ + 1);
    } else {
        XMLNode* node;
        if (current_ != nullptr) {
            node = new XMLNode(istr(""), current_);
        } else {
            // A later top-level element replaces a root written as an empty-element tag.
            delete root_;
            node = new XMLNode(istr(""), nullptr);
            root_ = node;
        }
        current_ = node;
        close = parseNode(cursor_ + 1);
    }

    // Closing the tag at close: its ">", or a NUL, which the cursor does not pass.
    const bool atGt = close < length_ && t[close] == '>';
    if (close > 0 && t[close - 1] == '/') {
        if (callback_) callback_->onNodeEnd(this, current_);
        cursor_ = atGt ? close + 1 : close;
        if (current_ != nullptr) current_ = current_->parent();
        return true;
    }
    cursor_ = atGt ? close + 1 : close;
    if (!endTag) return cursor_ < length_;
    if (callback_) callback_->onNodeEnd(this, current_);
    if (current_ == nullptr) return false;
    current_ = current_->parent();
    return current_ != nullptr;
}

size_t XMLParser::parseNode(size_t pos) {
    const char* t = text_.data();
    pos = skipSpace(pos);
    size_t partEnd = pos;
    while (partEnd < length_ && t[partEnd] != '/' && t[partEnd] != '>' && t[partEnd] != 0) ++partEnd;
    const size_t nameEnd = findSpace(pos, partEnd);
    current_->name(istr(t + pos, nameEnd - pos));
    if (callback_) callback_->onNodeBegin(this, current_);
    const size_t stop = parseAttrs(skipSpace(nameEnd));
    return findTagEnd(stop);
}

size_t XMLParser::parseAttrs(size_t pos) {
    const char* t = text_.data();
    current_->clearAttrs();
    pos = skipSpace(pos);
    if (pos >= length_ || t[pos] == '/' || t[pos] == '<' || t[pos] == '>') return pos;
    for (;;) {
        size_t nameEnd = pos;
        while (nameEnd < length_ && !isSpace(t[nameEnd]) && t[nameEnd] != '=') ++nameEnd;
        const istr name(t + pos, nameEnd - pos);
        size_t p = skipSpace(nameEnd);
        if (p >= length_ || t[p] != '=')
            throw XMLRuntimeException(String("Malformed XML Attribute - no = found"), String(__FILE__), __LINE__);
        p = skipSpace(p + 1);
        const size_t open = find('"', p);
        if (open >= length_)
            throw XMLRuntimeException(
                String("Malformed XML Attribute - string literal expected, but no beginning quote (\") found."),
                String(__FILE__), __LINE__);
        const size_t closeQuote = find('"', open + 1);
        if (closeQuote >= length_)
            throw XMLRuntimeException(
                String("Malformed XML Attribute - string literal expected, but no beginning quote (\") found."),
                String(__FILE__), __LINE__);
        const String value = decodeText(istr(t + open + 1, closeQuote - open - 1));
        current_->addAttr(XMLAttr(name, value, current_));
        if (callback_) {
            auto& map = const_cast<XMLNode::AttrMap&>(current_->getAttrMap());
            callback_->onAttrFound(this, &map.find(String(name))->second);
        }
        pos = skipSpace(closeQuote + 1);
        if (pos >= length_ || t[pos] == '/' || t[pos] == '<' || t[pos] == '>') return pos;
    }
}

size_t XMLParser::parseComments(size_t pos) const {
    const size_t end = find("-->", pos);
    return end < length_ ? end + 3 : length_;
}

String XMLParser::decodeText(const istr& text) const {
    const char* s = text.data();
    const size_t n = text.size();
    std::string out;
    // Entities only shorten the text as a rule; sized once, so that no grown copy is left behind.
    out.reserve(n);
    size_t prev = 0;
    size_t mark = npos;
    bool replaced = false;
    for (size_t i = 0; i < n; ++i) {
        const char c = s[i];
        if (c == '&') {
            mark = (i + 1 < n && s[i + 1] == ';') ? npos : i;
        } else if (c == ';' && mark != npos) {
            size_t b = mark + 1;
            while (b < i && isSpace(s[b])) ++b;
            size_t e = b;
            while (e < i && !isSpace(s[e])) ++e;
            const std::string name(s + b, e - b);
            std::string replacement;
            if (!name.empty() && name[0] == '#') {
                long v;
                if (name.size() > 1 && (name[1] == 'x' || name[1] == 'X'))
                    v = std::strtol(name.c_str() + 2, nullptr, 16);
                else
                    v = std::strtol(name.c_str() + 1, nullptr, 0);
                if (static_cast<unsigned long>(v) <= 255)
                    replacement.assign(1, static_cast<char>(static_cast<unsigned char>(v)));
                else
                    replacement = std::to_string(v);
            } else {
                auto it = entities_.find(String(name));
                replacement = it != entities_.end() ? it->second.str() : std::string("????");
            }
            out.append(s + prev, mark - prev);
            out += replacement;
            prev = i + 1;
            mark = npos;
            replaced = true;
        }
    }
    if (!replaced) return String(text);
    out.append(s + prev, n - prev);
    return String(std::move(out));
}

std::ostream& operator<<(std::ostream& os, const XMLParser& p) {
    if (p.rootNode() != nullptr) os << p.rootNode()->str(true, 0);
    return os;
}

}  // namespace xml
}  // namespace brinx
