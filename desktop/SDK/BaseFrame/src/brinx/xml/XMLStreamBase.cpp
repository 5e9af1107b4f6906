#include "brinx/xml/XMLStreamBase.h"

#include <ostream>
#include <utility>

#include "brinx/util/util_dumper.h"

namespace brinx {
namespace xml {

XMLStreamBase::XMLStreamBase() : inputting_(false), owning_(false), node_(nullptr) {}

XMLStreamBase::XMLStreamBase(XMLNode* node, out_t) : inputting_(false), owning_(false), node_(node) {}

XMLStreamBase::XMLStreamBase(const XMLNode* node, in_t)
    : inputting_(true), owning_(false), node_(const_cast<XMLNode*>(node)) {}

XMLStreamBase::XMLStreamBase(bool inputting, bool owning, XMLNode* node)
    : inputting_(inputting), owning_(owning), node_(node) {}

XMLStreamBase::XMLStreamBase(const XMLStreamBase& other)
    : inputting_(other.inputting_), owning_(other.owning_), node_(other.node_) {
    other.node_ = nullptr;
}

XMLStreamBase& XMLStreamBase::operator=(const XMLStreamBase& other) {
    if (this == &other) return *this;
    XMLNode* taken = other.node_;
    other.node_ = nullptr;
    assign(other.inputting_, other.owning_, taken);
    return *this;
}

XMLStreamBase::~XMLStreamBase() {
    if (owning_) delete node_;
}

void XMLStreamBase::swap(XMLStreamBase& other) {
    std::swap(inputting_, other.inputting_);
    std::swap(owning_, other.owning_);
    std::swap(node_, other.node_);
}

void XMLStreamBase::clear() {
    if (owning_) delete node_;
    node_ = nullptr;
    owning_ = false;
}

XMLNode* XMLStreamBase::release() { return std::exchange(node_, nullptr); }

void XMLStreamBase::assign(bool inputting, bool owning, XMLNode* node) {
    XMLNode* previous = node_;
    const bool ownedPrevious = owning_;
    inputting_ = inputting;
    owning_ = owning;
    node_ = node;
    if (ownedPrevious && previous != node) delete previous;
}

void XMLStreamBase::setOutputNode(XMLNode* node, bool owning) { assign(false, owning, node); }

void XMLStreamBase::setInputNode(const XMLNode* node, bool owning) {
    assign(true, owning, const_cast<XMLNode*>(node));
}

void XMLStreamBase::checkNode() {
    if (!inputting_ && node_ == nullptr) {
        node_ = new XMLNode(istr(""));
        owning_ = true;
    }
}

XMLNode& XMLStreamBase::node() {
    if (!inputting_) checkNode();
    // Writing accessors on a reader without an element (or over the shared null node) get an owned empty
    // element of their own: the shared null node is never handed out for writing.
    if (node_ == nullptr || node_ == &XMLNode::null()) assign(inputting_, true, new XMLNode(istr("")));
    return *node_;
}

const XMLNode& XMLStreamBase::node() const { return node_ != nullptr ? *node_ : XMLNode::null(); }

void XMLStreamBase::name(const istr& n) {
    if (inputting_) return;
    if (node_ != nullptr) {
        node_->name(n);
    } else {
        node_ = new XMLNode(n);
        owning_ = true;
    }
}

const String& XMLStreamBase::name() const { return node_ != nullptr ? node_->name() : String::null(); }

void XMLStreamBase::cdata(const istr& text) {
    if (inputting_) return;
    checkNode();
    node_->cdata(text, true);
}

const String& XMLStreamBase::cdata() const { return node_ != nullptr ? node_->cdata() : String::null(); }

String XMLStreamBase::str(bool layout, unsigned depth) const {
    return node_ != nullptr ? node_->str(layout, depth) : String();
}

dumper& XMLStreamBase::dump(dumper& d) const {
    d.indent();
    d.internal_stream() << d.indentSeparator();
    d.internal_stream() << str(true, d.level() + 1);
    return d;
}

std::ostream& operator<<(std::ostream& os, const XMLStreamBase& s) { return os << s.str(true, 0); }

}  // namespace xml
}  // namespace brinx
