#pragma once
// pml streams: a value tree with a direction, so that one codec(pml::stream&) of a class both reads its
// members from a tree (input) and writes them into one (output), one Field__ per member in a fixed
// order. pmlString and pmlFile turn trees into pml text held in a string or a file and back.
// Streams and fields have no lock: the codec that visits an object holds that object's lock.
#include <map>

#include "brinx/base/base_memleak.h"
#include "brinx/base/base_type_str.h"
#include "brinx/base/base_type_string.h"
#include "brinx/base/base_type_value.h"
#include "brinx/pml/ntv_unit.h"
#include "brinx/pml/pml_base.h"
#include "brinx/pml/pml_util.h"

namespace brinx {

class dumper;

namespace pml {

// Selects the constructors and from() overloads that read a file by name.
struct from_file {};

// A name key: an object that gives its name as a C string.
class BRINX_API name_id {
public:
    virtual ~name_id();
    virtual const char* name() const = 0;
};

// Owns its tree; a copy copies the tree and the direction. Used by one thread at a time.
class BRINX_API stream {
public:
    enum Direction { OUTPUT = 0, INPUT = 1 };

    // An empty tree, output.
    stream();
    // A copy of the unit, input.
    explicit stream(const ntv::Unit& unit);
    // Input, filled from the text (a value string when valueString is set). DecodeException passes.
    stream(const istr& text, bool valueString);
    stream(const iwstr& text, bool valueString);
    // Input, filled from the named file.
    stream(const istr& filename, from_file, bool valueString);
    stream(const stream&) = default;
    stream& operator=(const stream&) = default;
    ~stream();

    // Fill the tree from a text or a file: ntvFromValueString when valueString is set, ntvFromPml
    // otherwise. A file that does not open leaves the tree empty.
    void from(const istr& text, bool valueString);
    void from(const iwstr& text, bool valueString);
    void from(const istr& filename, from_file, bool valueString);

    void setAsInputStream() const { direction_ = INPUT; }
    // The argument becomes allNesessary.
    void setAsOutputStream(bool allNesessary) const {
        direction_ = OUTPUT;
        allNesessary_ = allNesessary;
    }
    bool isInputStream() const { return direction_ == INPUT; }
    bool isOutputStream() const { return direction_ == OUTPUT; }
    int direction() const { return direction_; }
    stream& allNesessary(bool on) {
        allNesessary_ = on;
        return *this;
    }
    bool allNesessary() const { return allNesessary_; }

    stream& name(const istr& name) {
        unit_.name(name);
        return *this;
    }
    const String& name() const { return unit_.name(); }
    stream& type(const istr& type) {
        unit_.type(type);
        return *this;
    }
    const String& type() const { return unit_.type(); }
    stream& clear() {
        unit_.clear();
        return *this;
    }
    ntv::Unit& unit() { return unit_; }
    const ntv::Unit& unit() const { return unit_; }

    // The child of that name; the shared null unit when there is none.
    const ntv::Unit& operator[](const istr& name) const { return unit_[name]; }
    // The child of that name, added empty when there is none.
    ntv::Unit& operator[](const istr& name) { return unit_[name]; }
    const ntv::Unit& operator[](const name_id& id) const { return unit_[istr(id.name())]; }
    ntv::Unit& operator[](const name_id& id) { return unit_[istr(id.name())]; }
    // True when there is no child of that name or its value is empty.
    bool isEmptyChild(const istr& name) const;

    // FORMATTED when formatted is set, COMPACT otherwise; pattern NAME, TYPE and VALUE.
    String toPml(bool formatted) const;
    void toString(String& out, ShowMode mode = ShowMode(), ShowPattern pattern = ShowPattern()) const;
    String str(ShowMode mode = ShowMode(), ShowPattern pattern = ShowPattern()) const;
    void dump(dumper& d) const;

private:
    ntv::Unit unit_;
    mutable int direction_;
    mutable bool allNesessary_;
};

// FORMATTED text with pattern 7 appended to the string.
BRINX_API String& operator<<(String& out, const stream& s);
// COMPACT text with pattern 7.
BRINX_API std::ostream& operator<<(std::ostream& os, const stream& s);
BRINX_API ntv::Unit& operator<<(ntv::Unit& unit, const stream& s);
BRINX_API bool operator>>(const ntv::Unit& unit, stream& s);

// A descriptor of one member for a codec: name, type (may be empty) and the member's address.
template <class T>
class Field__ {
public:
    Field__(istr name, istr type, T* member) : name_(name), type_(type), member_(member) {}

    // Takes the child of that name into the member; false, member unchanged, when there is no child.
    // A value that does not convert leaves the member unchanged.
    bool get(const stream& s) const {
        const ntv::Unit* child = s.unit().at(name_);
        if (child == nullptr) return false;
        *child >> *member_;
        return true;
    }

    // Adds a child of that name holding the member's value (and the type when it is not empty).
    void set(stream& s) const {
        ntv::Unit* child = allocate_push_maybe(allocate_no_mlc<ntv::Unit>(__FILE__, __LINE__, "set"), __FILE__,
                                               __LINE__, "set");
        try {
            *child << plain(*member_);
            if (!type_.empty()) child->type(type_);
            child->name(name_);
            if (s.unit().addChild(child)) return;
        } catch (...) {
            release(child);
            throw;
        }
        release(child);
    }

    // get for an input stream, set for an output stream.
    void codec(stream& s) const {
        if (s.isInputStream()) {
            get(s);
        } else {
            set(s);
        }
    }

private:
    template <class V>
    static V plain(const volatile V& v) {
        return const_cast<const V&>(v);
    }
    template <class V>
    static const V& plain(const V& v) {
        return v;
    }
    static void release(ntv::Unit*& child) {
        destroy_pop_maybe(child, __FILE__, __LINE__, "set");
        destroy_no_mlc(child, __FILE__, __LINE__, "set");
    }

    istr name_;
    istr type_;
    T* member_;
};

// A map from names to switches: one child per entry, in key order.
template <>
class BRINX_API Field__<std::map<String, Bit>> {
public:
    Field__(istr name, istr type, std::map<String, Bit>* member) : name_(name), type_(type), member_(member) {}
    // Clears and refills the map from the child's own children when the child exists; an entry whose value
    // does not convert is false.
    bool get(const stream& s) const;
    void set(stream& s) const;
    void codec(stream& s) const {
        if (s.isInputStream()) {
            get(s);
        } else {
            set(s);
        }
    }

private:
    istr name_;
    istr type_;
    std::map<String, Bit>* member_;
};

template <class T>
Field__<T> field(istr name, istr type, T* member) {
    return Field__<T>(name, type, member);
}

// A tree converted to and from pml text held elsewhere.
class BRINX_API pmlType {
public:
    virtual ~pmlType();
    // Writes the unit as pml text into the held object.
    virtual bool fromNTV(const ntv::Unit& unit, ShowMode mode, ShowPattern pattern) = 0;
    // Reads the held pml text into the unit.
    virtual bool toNTV(ntv::Unit& unit) const = 0;
};

// Pml text held in a String (the string is appended to on output).
class BRINX_API pmlString : public pmlType {
public:
    pmlString() = default;
    explicit pmlString(istr text) : data_(text) {}
    ~pmlString() override;
    String& data() { return data_; }
    const String& data() const { return data_; }
    // Appends the unit's text to the held string; true.
    bool fromNTV(const ntv::Unit& unit, ShowMode mode, ShowPattern pattern) override;
    bool toNTV(ntv::Unit& unit) const override;

private:
    String data_;
};

// Pml text held in the named file (truncated on output).
class BRINX_API pmlFile : public pmlType {
public:
    explicit pmlFile(istr filename, bool valueString = false) : file_(filename), valueString_(valueString) {}
    ~pmlFile() override;
    const File& file() const { return file_; }
    // Writes the unit into the file (truncated); the writer's result.
    bool fromNTV(const ntv::Unit& unit, ShowMode mode, ShowPattern pattern) override;
    // Reads the file as a value string when the flag is set, as one unit otherwise.
    bool toNTV(ntv::Unit& unit) const override;

private:
    File file_;
    bool valueString_;
};

}  // namespace pml
}  // namespace brinx
