#pragma once
// The XML element tree: XMLNode elements carrying XMLAttr attributes, and the parser's exception.
// The text that XMLNode::str writes is the framework's wire format between threads and libraries.
#include <exception>
#include <iosfwd>
#include <list>
#include <map>

#include "brinx/base/base_type_str.h"
#include "brinx/base/base_type_string.h"

namespace brinx {
namespace xml {

class XMLNode;

// Selects the text-node constructor of XMLNode.
struct cdata_t {};
// Select a direction in the stream constructors.
struct in_t {};
struct out_t {};

// Thrown by the parser for malformed text; carries the message and, when known, the source position.
class BRINX_API XMLRuntimeException : public std::exception {
public:
    explicit XMLRuntimeException(const String& message);
    XMLRuntimeException(const String& message, const String& file, unsigned long line);
    ~XMLRuntimeException() override;
    // Always "XMLRuntimeException"; the message is in msg() and the stream form.
    const char* what() const noexcept override;
    const String& msg() const { return message_; }
    const String& file() const { return file_; }
    unsigned long line() const { return line_; }

private:
    String message_;
    String file_;
    unsigned long line_;
};

// "<message> @ <file>:<line>".
BRINX_API std::ostream& operator<<(std::ostream& os, const XMLRuntimeException& e);

// A name and value pair, copied by value; the node it belongs to is not owned.
class BRINX_API XMLAttr {
public:
    XMLAttr(const istr& name, const istr& value, XMLNode* node);
    XMLAttr(const XMLAttr&) = default;
    XMLAttr& operator=(const XMLAttr&) = default;
    virtual ~XMLAttr();

    const String& name() const { return name_; }
    void name(const istr& n) { name_ = n; }
    const String& value() const { return value_; }
    void value(const istr& v) { value_ = v; }
    XMLNode* node() const { return node_; }
    void node(XMLNode* n) { node_ = n; }

    // True when the name or the value is empty.
    bool isEmpty() const { return name_.empty() || value_.empty(); }
    bool isNull() const { return this == &null(); }
    // The shared read-only attribute that failed look-ups return.
    static const XMLAttr& null();

    // ' name="value"', with &, <, > and " in the value escaped; empty when the name or the value is empty.
    String str() const;

private:
    String name_;
    String value_;
    XMLNode* node_;
};

// Writes str(): nothing for an attribute without name or value.
BRINX_API std::ostream& operator<<(std::ostream& os, const XMLAttr& a);

// An element: owns its attributes and its child nodes, and deletes its children with itself. No lock: one thread at a
// time.
class BRINX_API XMLNode {
public:
    using AttrNames = std::list<String>;
    using AttrMap = std::map<String, XMLAttr>;
    using ChildNodes = std::list<XMLNode*>;
    using ChildNodeMap = std::map<String, XMLNode*>;

    // A node named name; with a parent it is appended to the parent's children, which then own it.
    explicit XMLNode(const istr& name = istr(), XMLNode* parent = nullptr);
    // A nameless node whose text is text, stored unchanged.
    XMLNode(const istr& text, cdata_t);
    // A deep copy without parent.
    XMLNode(const XMLNode& other);
    // Replaces everything but the parent with a deep copy of other.
    // WARNING: other must not lie inside this node's subtree.
    XMLNode& operator=(const XMLNode& other);
    void assign(const XMLNode& other);
    // Append a deep copy of other as the last child.
    XMLNode& operator+=(const XMLNode& other);
    void append(const XMLNode& other);
    virtual ~XMLNode();

    bool isSimple() const { return attrMap_.empty() && children_.empty(); }
    bool isEmpty() const { return name_.empty() && cdata_.empty() && attrMap_.empty() && children_.empty(); }
    bool isNull() const { return this == &null(); }
    // The shared read-only node that failed look-ups return: no name, text, attributes or children.
    static const XMLNode& null();
    int getDepth() const;
    XMLNode* parent() const { return parent_; }
    // Only stores the pointer.
    void parent(XMLNode* p) { parent_ = p; }

    const String& name() const { return name_; }
    // Also enters the node in its parent's child index under the new name.
    void name(const istr& n);
    const String& cdata() const { return cdata_; }
    // With escape, "<", ">" and "&" become entities (up to the first NUL); quotes stay.
    void cdata(const istr& text, bool escape);
    // Stores text as plain characters, as the parser decoded them: unlike the setter above, "<", ">" and "&"
    // of such a text become entities when the node is written, so that what is written parses back the same.
    void plainText(const istr& text);

    void addAttr(const XMLAttr& a);
    void addAttr(const istr& name, const istr& value);
    // Non-const look-ups create a missing attribute with an empty value; const ones give XMLAttr::null().
    XMLAttr& attr(const istr& name);
    XMLAttr& operator()(const istr& name) { return attr(name); }
    const XMLAttr& attr(const istr& name) const;
    const XMLAttr& operator()(const istr& name) const { return attr(name); }
    const XMLAttr& attr(size_t index) const;
    size_t numofAttrs() const { return attrNames_.size(); }
    const AttrNames& getAttrNames() const { return attrNames_; }
    const AttrMap& getAttrMap() const { return attrMap_; }
    void clearAttrs();

    // Takes ownership of child.
    XMLNode* addChildNode(XMLNode* child);
    // Always a new child.
    XMLNode* addChildNode(const istr& name);
    // Non-const look-ups create a missing child; const ones give XMLNode::null(). With several children
    // of one name, the one added last is found.
    XMLNode& child(const istr& name);
    XMLNode& operator[](const istr& name) { return child(name); }
    const XMLNode& child(const istr& name) const;
    const XMLNode& operator[](const istr& name) const { return child(name); }
    const XMLNode& child(size_t index) const;
    size_t numofChildren() const { return children_.size(); }
    const ChildNodes& getChildNodes() const { return children_; }
    const ChildNodeMap& getChildNodeMap() const { return childIndex_; }
    void clearNodes();

    // The element as XML text. With layout: one element per line, four blanks per level of depth.
    String str(bool layout, unsigned depth) const;

private:
    struct NullTag {};
    explicit XMLNode(NullTag);
    void write(std::string& out, bool layout, unsigned depth) const;
    void writeText(std::string& out) const;
    // At least the length of str(layout, depth).
    size_t sizeBound(bool layout, unsigned depth) const;
    void copyFrom(const XMLNode& other);

    String name_;
    String cdata_;
    // The text is plain (from the parser) and is escaped when written; otherwise it is written as stored.
    bool plainText_ = false;
    AttrNames attrNames_;
    AttrMap attrMap_;
    ChildNodes children_;
    ChildNodeMap childIndex_;
    XMLNode* parent_;
};

// str(true, 0).
BRINX_API std::ostream& operator<<(std::ostream& os, const XMLNode& n);

}  // namespace xml
}  // namespace brinx
