#include "brinx/xml/XMLNode.h"

#include <ostream>

#include "xml/xml_wipe.h"

namespace brinx {
namespace xml {

namespace {
const char kIndent[] = "    ";
}  // namespace

XMLNode::XMLNode(const istr& name, XMLNode* parent) : name_(name), parent_(nullptr) {
    if (parent != nullptr) parent->addChildNode(this);
}

XMLNode::XMLNode(const istr& text, cdata_t) : cdata_(text), parent_(nullptr) {}

XMLNode::XMLNode(NullTag) : parent_(nullptr) {}

XMLNode::XMLNode(const XMLNode& other) : parent_(nullptr) { copyFrom(other); }

XMLNode& XMLNode::operator=(const XMLNode& other) {
    if (this != &other) assign(other);
    return *this;
}

void XMLNode::assign(const XMLNode& other) {
    clearNodes();
    copyFrom(other);
}

void XMLNode::copyFrom(const XMLNode& other) {
    name_ = other.name_;
    cdata_ = other.cdata_;
    plainText_ = other.plainText_;
    attrNames_ = other.attrNames_;
    attrMap_ = other.attrMap_;
    for (const XMLNode* c : other.children_) append(*c);
}

XMLNode& XMLNode::operator+=(const XMLNode& other) {
    append(other);
    return *this;
}

void XMLNode::append(const XMLNode& other) { addChildNode(new XMLNode(other)); }

XMLNode::~XMLNode() {
    clearNodes();
    detail::wipe(cdata_.str());
}

const XMLNode& XMLNode::null() {
    static const XMLNode nullNode{NullTag{}};
    return nullNode;
}

int XMLNode::getDepth() const {
    int depth = 0;
    for (const XMLNode* p = parent_; p != nullptr; p = p->parent_) ++depth;
    return depth;
}

void XMLNode::name(const istr& n) {
    name_ = n;
    if (parent_ != nullptr) parent_->childIndex_[name_] = this;
}

namespace {
// The length of text with "<", ">" and "&" as entities.
size_t escapedSize(const char* text, size_t size) {
    size_t n = size;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '<' || text[i] == '>') n += 3;
        if (text[i] == '&') n += 4;
    }
    return n;
}

// "<", ">" and "&" as entities, every other character unchanged; quotes stay.
void appendEscaped(std::string& out, const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += c;
        }
    }
}
}  // namespace

void XMLNode::cdata(const istr& text, bool escape) {
    plainText_ = false;
    if (!escape) {
        detail::wipe(cdata_.str());
        cdata_ = text;
        return;
    }
    size_t size = 0;
    while (size < text.size() && text.data()[size] != 0) ++size;
    // Sized once: a growing buffer would leave freed copies of the text behind.
    std::string out;
    out.reserve(escapedSize(text.data(), size));
    appendEscaped(out, text.data(), size);
    detail::wipe(cdata_.str());
    cdata_ = String(std::move(out));
}

void XMLNode::plainText(const istr& text) {
    detail::wipe(cdata_.str());
    cdata_ = text;
    plainText_ = true;
}

void XMLNode::writeText(std::string& out) const {
    if (plainText_) {
        appendEscaped(out, cdata_.data(), cdata_.size());
    } else {
        out += cdata_.str();
    }
}

void XMLNode::addAttr(const XMLAttr& a) {
    auto it = attrMap_.find(a.name());
    if (it == attrMap_.end()) {
        attrNames_.push_back(a.name());
        attrMap_.emplace(a.name(), a);
    } else {
        it->second = a;
    }
}

void XMLNode::addAttr(const istr& name, const istr& value) { addAttr(XMLAttr(name, value, this)); }

XMLAttr& XMLNode::attr(const istr& name) {
    const String key(name);
    auto it = attrMap_.find(key);
    if (it != attrMap_.end()) return it->second;
    attrNames_.push_back(key);
    return attrMap_.emplace(key, XMLAttr(name, istr(), nullptr)).first->second;
}

const XMLAttr& XMLNode::attr(const istr& name) const {
    auto it = attrMap_.find(String(name));
    return it != attrMap_.end() ? it->second : XMLAttr::null();
}

const XMLAttr& XMLNode::attr(size_t index) const {
    if (index >= attrNames_.size()) return XMLAttr::null();
    auto n = attrNames_.begin();
    std::advance(n, static_cast<long>(index));
    return attr(istr(*n));
}

void XMLNode::clearAttrs() {
    attrNames_.clear();
    attrMap_.clear();
}

XMLNode* XMLNode::addChildNode(XMLNode* child) {
    if (child == nullptr) return nullptr;
    child->parent_ = this;
    children_.push_back(child);
    childIndex_[child->name_] = child;
    return child;
}

XMLNode* XMLNode::addChildNode(const istr& name) { return new XMLNode(name, this); }

XMLNode& XMLNode::child(const istr& name) {
    auto it = childIndex_.find(String(name));
    if (it != childIndex_.end()) return *it->second;
    return *addChildNode(name);
}

const XMLNode& XMLNode::child(const istr& name) const {
    auto it = childIndex_.find(String(name));
    return it != childIndex_.end() ? *it->second : null();
}

const XMLNode& XMLNode::child(size_t index) const {
    if (index >= children_.size()) return null();
    auto it = children_.begin();
    std::advance(it, static_cast<long>(index));
    return **it;
}

void XMLNode::clearNodes() {
    ChildNodes doomed;
    doomed.swap(children_);
    childIndex_.clear();
    for (XMLNode* c : doomed) delete c;
}

String XMLNode::str(bool layout, unsigned depth) const {
    // Sized once, above what the text can need: a growing buffer would leave freed copies of the texts (session
    // ids, keys) behind.
    std::string out;
    out.reserve(sizeBound(layout, depth));
    write(out, layout, depth);
    return String(std::move(out));
}

size_t XMLNode::sizeBound(bool layout, unsigned depth) const {
    if (isNull()) return 0;
    size_t n = 2 * name_.size() + 6 + (plainText_ ? escapedSize(cdata_.data(), cdata_.size()) : cdata_.size());
    for (const auto& a : attrMap_) n += a.first.size() + a.second.str().size() + 4;
    // Per node: its indentation before the text and the closing tag, and three line ends.
    if (layout) n += 2 * (depth + 1) * (sizeof kIndent - 1) + 3;
    for (const XMLNode* c : children_) n += c->sizeBound(layout, depth + 1) + (layout ? (depth + 1) * (sizeof kIndent - 1) + 1 : 0);
    return n;
}

void XMLNode::write(std::string& out, bool layout, unsigned depth) const {
    if (isNull()) return;
    std::string prefix;
    if (layout)
        for (unsigned i = 0; i < depth; ++i) prefix += kIndent;
    out += "<";
    out += name_.str();
    for (const String& n : attrNames_) {
        auto it = attrMap_.find(n);
        if (it != attrMap_.end()) out += it->second.str().str();
    }
    if (children_.empty()) {
        if (!cdata_.empty()) {
            out += ">";
            writeText(out);
            out += "</";
            out += name_.str();
            out += ">";
        } else {
            out += "/>";
        }
        return;
    }
    out += ">";
    if (layout) out += "\n";
    for (const XMLNode* c : children_) {
        if (layout) {
            out += prefix;
            out += kIndent;
        }
        c->write(out, layout, depth + 1);
        if (layout) out += "\n";
    }
    if (!cdata_.empty()) {
        if (layout) {
            out += prefix;
            out += kIndent;
        }
        writeText(out);
        if (layout) {
            out += "\n";
            out += prefix;
        }
    } else if (layout) {
        out += prefix;
    }
    out += "</";
    out += name_.str();
    out += ">";
}

std::ostream& operator<<(std::ostream& os, const XMLNode& n) { return os << n.str(true, 0); }

}  // namespace xml
}  // namespace brinx
