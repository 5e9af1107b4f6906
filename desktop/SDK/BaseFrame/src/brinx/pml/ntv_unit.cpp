// The pml tree node: values, children, look-ups and paths.
#include "brinx/pml/ntv_unit.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "brinx/log/log_writer.h"
#include "brinx/util/util_dumper.h"
#include "brinx/util/util_singleton.h"
#include "pml/ntv_internal.h"
#include "log/framework_log.h"

namespace brinx {
namespace pml {
namespace ntv {

namespace {

String bracketKey(unsigned long i) {
    String key(Const<char>::PML_PATH_INDEX_LEFT);
    key += std::to_string(i);
    key += Const<char>::PML_PATH_INDEX_RIGHT;
    return key;
}

// Releases a unit made here when adding it fails.
struct UnitGuard {
    explicit UnitGuard(Unit* p) : p_(p) {}
    ~UnitGuard() {
        if (p_ != nullptr) internal::release(p_, __FILE__, __LINE__, "addChild");
    }
    Unit* keep() {
        Unit* p = p_;
        p_ = nullptr;
        return p;
    }
    Unit* p_;
};

}  // namespace

Unit::Unit(Unit* parent)
    : value_(nullptr), parent_(parent), index_(0), allNesessary_(false) {}

Unit::Unit(istr name, Unit* parent)
    : name_(name), value_(nullptr), parent_(parent), index_(0), allNesessary_(false) {}

Unit::Unit(ValueBase* value, Unit* parent)
    : value_(value), parent_(parent), index_(0), allNesessary_(false) {
    try {
        rebuildIndex();
    } catch (...) {
        clearValue();
        throw;
    }
}

Unit::Unit(istr name, istr type, ValueBase* value, Unit* parent)
    : name_(name), type_(type), value_(value), parent_(parent), index_(0), allNesessary_(false) {
    try {
        rebuildIndex();
    } catch (...) {
        clearValue();
        throw;
    }
}

Unit::Unit(istr name, istr type, istr value, Unit* parent)
    : name_(name), type_(type), value_(nullptr), parent_(parent), index_(0), allNesessary_(false) {
    value_ = internal::make<StringValue>(__FILE__, __LINE__, "Unit", value, this);
}

Unit::Unit(const Unit& other)
    : name_(other.name_), type_(other.type_), value_(nullptr), parent_(nullptr), index_(0), allNesessary_(false) {
    value_ = other.value_ != nullptr ? other.value_->clone() : nullptr;
    try {
        rebuildIndex();
    } catch (...) {
        clearValue();
        throw;
    }
}

Unit::~Unit() { clearValue(); }

const Unit& Unit::null() { return *Singleton_T<Unit>::instance(__FILE__, __LINE__, "null"); }

const Unit& null_unit() { return Unit::null(); }

Unit& Unit::name(istr name) {
    name_ = name;
    return *this;
}

Unit& Unit::type(istr type) {
    type_ = type;
    return *this;
}

Unit& Unit::value(ValueBase* value) {
    if (value != value_) clearValue();
    value_ = value;
    try {
        rebuildIndex();
    } catch (...) {
        clearValue();
        throw;
    }
    return *this;
}

Unit& Unit::parent(Unit* parent) {
    parent_ = parent;
    return *this;
}

Unit& Unit::index(unsigned long i) {
    index_ = i;
    return *this;
}

Unit* Unit::root() {
    Unit* u = this;
    while (u->parent_ != nullptr) u = u->parent_;
    return u;
}

const Unit* Unit::root() const { return const_cast<Unit*>(this)->root(); }

Unit& Unit::allNesessary(bool on) {
    allNesessary_ = on;
    return *this;
}

bool Unit::getValue(ListValue*& list) const {
    list = listValue();
    return list != nullptr;
}

bool Unit::getValue(StringValue*& text) const {
    text = stringValue();
    return text != nullptr;
}

ListValue* Unit::listValue() const {
    return value_ != nullptr && !value_->single() ? static_cast<ListValue*>(value_) : nullptr;
}

StringValue* Unit::stringValue() const {
    return value_ != nullptr && value_->single() ? static_cast<StringValue*>(value_) : nullptr;
}

istr Unit::getStringValue() const {
    const StringValue* text = stringValue();
    return text != nullptr ? istr(text->data()) : istr();
}

bool Unit::empty() const { return name_.empty() && type_.empty() && value_ == nullptr; }

bool Unit::simple() const { return value_ == nullptr || value_->single(); }

bool Unit::valueEmpty() const {
    if (value_ == nullptr) return true;
    const StringValue* text = stringValue();
    return text != nullptr && text->data().empty();
}

unsigned long Unit::numofChildren() const {
    const ListValue* list = listValue();
    return list != nullptr ? list->size() : 0;
}

bool Unit::childWasSingle() const {
    const Unit* u = this;
    for (;;) {
        const ListValue* list = u->listValue();
        if (list == nullptr || list->empty()) return true;
        if (list->size() > 1) return false;
        u = list->data().front();
    }
}

bool Unit::childrenWereUnnamedList() const {
    const ListValue* list = listValue();
    if (list == nullptr || list->size() < 2) return false;
    for (const Unit* c : *list) {
        if (!c->name_.empty() || c->type_.empty()) return false;
    }
    return true;
}

void Unit::clearValue() {
    internal::release(value_, __FILE__, __LINE__, "clearValue");
    children_.clear();
}

void Unit::enterChild(Unit* child) {
    if (!child->name_.empty()) {
        if (!children_.emplace(child->name_, child).second) throw std::invalid_argument("duplicated unit");
    } else {
        // A bracketed key already taken by a child of that very name stays with it.
        children_.emplace(bracketKey(child->index_), child);
    }
}

void Unit::rebuildIndex() {
    if (value_ != nullptr) value_->owner() = this;
    children_.clear();
    const ListValue* list = listValue();
    if (list == nullptr) return;
    unsigned long i = 0;
    for (Unit* c : *list) {
        c->parent_ = this;
        c->index_ = i++;
        enterChild(c);
    }
}

void Unit::copyValueFrom(const Unit& other) {
    // Clone first: other may live inside the value about to be released.
    ValueBase* copy = other.value_ != nullptr ? other.value_->clone() : nullptr;
    clearValue();
    value_ = copy;
    try {
        rebuildIndex();
    } catch (...) {
        clearValue();
        throw;
    }
}

Unit& Unit::setValue(istr text) {
    if (StringValue* current = stringValue()) {
        current->assign(String(text));
        return *this;
    }
    String copy(text);
    clearValue();
    value_ = internal::make<StringValue>(__FILE__, __LINE__, "setValue", istr(copy), this);
    return *this;
}

ValueBase* Unit::popValue() {
    ValueBase* v = value_;
    value_ = nullptr;
    children_.clear();
    if (v != nullptr) v->owner() = nullptr;
    return v;
}

Unit& Unit::initValueAsList() {
    clearValue();
    value_ = internal::make<ListValue>(__FILE__, __LINE__, "initValueAsList", this);
    return *this;
}

Unit& Unit::clear() {
    name_.clear();
    type_.clear();
    clearValue();
    parent_ = nullptr;
    index_ = 0;
    return *this;
}

bool Unit::addChild(Unit* child) {
    if (child == nullptr) return false;
    ListValue* list = listValue();
    if (list == nullptr) {
        // The text moves into an unnamed first child.
        UnitGuard holder(value_ != nullptr && value_->single() ? internal::make<Unit>(__FILE__, __LINE__, "addChild")
                                                                : nullptr);
        list = internal::make<ListValue>(__FILE__, __LINE__, "addChild", this);
        ValueBase* old = value_;
        value_ = list;
        children_.clear();
        if (holder.p_ != nullptr) {
            holder.p_->value_ = old;
            old->owner() = holder.p_;
            holder.p_->parent_ = this;
            holder.p_->index_ = 0;
            list->push_back(holder.p_);
            children_.emplace(bracketKey(0), holder.keep());
        } else {
            internal::release(old, __FILE__, __LINE__, "addChild");
        }
    }
    Unit* const oldParent = child->parent_;
    const unsigned long oldIndex = child->index_;
    child->parent_ = this;
    child->index_ = list->size();
    try {
        enterChild(child);
    } catch (...) {
        child->parent_ = oldParent;
        child->index_ = oldIndex;
        throw;
    }
    list->push_back(child);
    return true;
}

bool Unit::addChild(istr name) {
    UnitGuard child(internal::make<Unit>(__FILE__, __LINE__, "addChild", name, nullptr));
    const bool added = addChild(child.p_);
    child.keep();
    return added;
}

bool Unit::addChild(istr name, istr value) { return addChild(name, istr(""), value); }

bool Unit::addChild(istr name, istr type, istr value) {
    UnitGuard child(internal::make<Unit>(__FILE__, __LINE__, "addChild", name, type, value, nullptr));
    const bool added = addChild(child.p_);
    child.keep();
    return added;
}

bool Unit::addChild(const Unit& other) {
    UnitGuard child(internal::make<Unit>(__FILE__, __LINE__, "addChild", other));
    const bool added = addChild(child.p_);
    child.keep();
    return added;
}

bool Unit::addOrUpdateChild(Unit* child) {
    if (child == nullptr) return false;
    if (child->name_.empty()) return addChild(child);
    Unit* target = at(istr(child->name_));
    *target = *child;
    internal::release(child, __FILE__, __LINE__, "addOrUpdateChild");
    return false;
}

Unit& Unit::operator+=(const Unit& other) {
    const ListValue* list = other.listValue();
    if (list == nullptr) return *this;
    // A snapshot: other may be this unit.
    const std::vector<Unit*> items(list->data());
    for (const Unit* c : items) addChild(*c);
    return *this;
}

Unit* Unit::at(istr key) {
    auto it = children_.find(String(key));
    if (it != children_.end()) return it->second;
    UnitGuard child(internal::make<Unit>(__FILE__, __LINE__, "at", key, nullptr));
    addChild(child.p_);
    return child.keep();
}

const Unit* Unit::at(istr key) const {
    if (key.empty() || key == istr(Const<char>::PML_PATH_ME)) return this;
    if (key == istr(Const<char>::PML_PATH_ROOT)) return root();
    if (key == istr(Const<char>::PML_PATH_PARENT)) return parent_;
    auto it = children_.find(String(key));
    return it != children_.end() ? it->second : nullptr;
}

const Unit* Unit::at(const char* begin, const char* end) const {
    if (begin == nullptr || end < begin) return at(istr());
    return at(istr(begin, static_cast<size_t>(end - begin)));
}

const Unit* Unit::at(const unsigned char* begin, const unsigned char* end) const {
    return at(reinterpret_cast<const char*>(begin), reinterpret_cast<const char*>(end));
}

const Unit& Unit::operator[](istr key) const {
    const Unit* u = at(key);
    return u != nullptr ? *u : null();
}

const Unit* Unit::childAt(unsigned long i) const {
    if (const ListValue* list = listValue()) return list->at(i);
    writeErrorLog(frameworkLogger(), __FILE__, __LINE__, "childAt", "Value was not a list.",
                  "<ERROR>");
    return nullptr;
}

const Unit& Unit::operator()(unsigned long i) const {
    const Unit* u = childAt(i);
    return u != nullptr ? *u : null();
}

bool Unit::getChild(istr key, String& text) const {
    const Unit* u = at(key);
    if (u == nullptr) return false;
    text = u->getStringValue();
    return true;
}

String Unit::path() const {
    std::vector<const Unit*> chain;
    for (const Unit* u = this; u != nullptr; u = u->parent_) chain.push_back(u);
    chain.pop_back();
    if (chain.empty()) return String(Const<char>::PML_PATH_ROOT);
    String out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        out += Const<char>::PML_PATH_SEPARATOR;
        out += (*it)->name_.empty() ? bracketKey((*it)->index_) : (*it)->name_;
    }
    return out;
}

Unit& Unit::operator=(const Unit& other) {
    if (this == &other) return *this;
    const String name(other.name_), type(other.type_);
    copyValueFrom(other);
    name_ = name;
    type_ = type;
    return *this;
}

Unit& Unit::operator<<(const Unit& other) {
    if (this == &other) return *this;
    const String type(other.type_);
    copyValueFrom(other);
    type_ = type;
    return *this;
}

bool Unit::operator>>(Unit& target) const {
    target << *this;
    return true;
}

void Unit::dump(dumper& d) const {
    d << rawstring(name_);
    if (!type_.empty()) d << rawstring(Const<char>::TYPE_IDENTITY_STR) << rawstring(type_);
    if (const ListValue* list = listValue()) {
        list->dump(d);
        return;
    }
    d << rawstring(Const<char>::LEFT_TAG);
    if (value_ != nullptr) value_->dump(d);
    d << rawstring(Const<char>::RIGHT_TAG);
}

}  // namespace ntv
}  // namespace pml
}  // namespace brinx
