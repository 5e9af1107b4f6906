#pragma once
// The shared base of the typed XML streams: the element a stream works on, whether it reads, and
// whether it owns (deletes) that element. Copying or assigning a stream moves the element.
#include <iosfwd>

#include "brinx/xml/XMLBase.h"

namespace brinx {
class dumper;
namespace xml {

// WARNING: a copy takes the element (and its ownership) from the source, which is left without one.
class BRINX_API XMLStreamBase {
public:
    // Writing, not owning, no element.
    XMLStreamBase();
    // Writing over node, not owning.
    XMLStreamBase(XMLNode* node, out_t);
    // Reading over node, not owning.
    XMLStreamBase(const XMLNode* node, in_t);
    XMLStreamBase(bool inputting, bool owning, XMLNode* node);
    // Moves: this stream takes the element and both flags; the source keeps its flags but no element.
    XMLStreamBase(const XMLStreamBase& other);
    XMLStreamBase& operator=(const XMLStreamBase& other);
    ~XMLStreamBase();

    void swap(XMLStreamBase& other);
    // Deletes an owned element; then no element, not owning.
    void clear();
    // Returns the element and forgets it without deleting it.
    XMLNode* release();
    // Each stores the new element and flags first, then deletes the previous element when it was owned.
    void assign(bool inputting, bool owning, XMLNode* node);
    void setOutputNode(XMLNode* node, bool owning);
    void setInputNode(const XMLNode* node, bool owning);

    bool isInputting() const { return inputting_; }
    void setInputting(bool inputting) { inputting_ = inputting; }
    bool isOwning() const { return owning_; }
    // When writing without an element, makes an owned root with an empty name.
    void checkNode();
    // The element for writing. A reader without an element, or over the null node, first gets an owned
    // empty element, so that the shared null node is never changed.
    XMLNode& node();
    // The element, or the null node.
    const XMLNode& node() const;

    // Ignored when reading.
    void name(const istr& n);
    const String& name() const;
    // Ignored when reading; the text is escaped.
    void cdata(const istr& text);
    const String& cdata() const;
    const XMLAttr& attrAt(size_t index) const { return node().attr(index); }
    size_t numofAttrs() const { return node().numofAttrs(); }
    const XMLNode& childAt(size_t index) const { return node().child(index); }
    size_t numofChildren() const { return node().numofChildren(); }
    String str(bool layout, unsigned depth) const;
    // The element's text laid out one level deeper than the dumper's current level.
    dumper& dump(dumper& d) const;

protected:
    // The element as stored; null when there is none.
    XMLNode* rawNode() const { return node_; }

private:
    bool inputting_;
    bool owning_;
    mutable XMLNode* node_;
};

// str(true, 0).
BRINX_API std::ostream& operator<<(std::ostream& os, const XMLStreamBase& s);

}  // namespace xml
}  // namespace brinx
