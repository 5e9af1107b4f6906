#pragma once
// A small, lenient XML parser for the framework's own texts: one forward pass over its own copy of
// the text. It skips declarations, matches end tags by position only and stops at the root's end tag.
#include <iosfwd>
#include <map>

#include "brinx/xml/XMLBase.h"

namespace brinx {
namespace xml {

class XMLParser;

// Reports what the parser finds; override only what you need.
struct BRINX_API XMLParserCallback {
    virtual ~XMLParserCallback();
    virtual void onNodeBegin(XMLParser*, XMLNode*) {}
    virtual void onNodeEnd(XMLParser*, XMLNode*) {}
    virtual void onCDATAFound(XMLParser*, XMLNode*) {}
    virtual void onAttrFound(XMLParser*, XMLAttr*) {}
};

// Owns the tree it builds until release(); one parse at a time, one thread at a time.
class BRINX_API XMLParser {
public:
    XMLParser();
    explicit XMLParser(const istr& text);
    explicit XMLParser(std::istream& in);
    virtual ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    // Drops an earlier result and parses text. Throws XMLRuntimeException on a malformed processing
    // instruction or attribute; the partial tree stays with the parser.
    void parse(const istr& text);
    // Reads the stream line by line (each line followed by "\n"), then parses that text.
    void parse(std::istream& in);
    // Reads one token; true while parsing is to go on.
    bool nextNode();
    // Not owned; null switches reporting off.
    void setCallback(XMLParserCallback* cb) { callback_ = cb; }
    const XMLNode* rootNode() const { return root_; }
    // Hands the root to the caller, who deletes it.
    XMLNode* release();

private:
    void init();
    void clearNodes();
    size_t parseNode(size_t pos);
    size_t parseAttrs(size_t pos);
    size_t parseComments(size_t pos) const;
    String decodeText(const istr& text) const;
    void parseEntity() {}
    bool isSpace(char c) const { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
    size_t skipSpace(size_t pos) const;
    size_t findSpace(size_t pos, size_t limit) const;
    size_t find(char c, size_t pos) const;
    // The first ">" or NUL byte from pos: where a tag ends.
    size_t findTagEnd(size_t pos) const;
    size_t find(const char* s, size_t pos) const;
    void appendText(const String& run);

    String text_;
    size_t length_;
    size_t cursor_;
    size_t tokenStart_;
    bool inSubset_;
    std::map<String, String> entities_;
    XMLNode* current_;
    XMLNode* root_;
    XMLParserCallback* callback_;
};

// The root's str(true, 0); nothing without a root.
BRINX_API std::ostream& operator<<(std::ostream& os, const XMLParser& p);

}  // namespace xml
}  // namespace brinx
