#pragma once
// A node of a pml value tree ("named typed value"): a name, a type, and a value that is a text or an
// ordered list of child units. Look-ups by name or bracketed position ("[2]" for an unnamed third child)
// go through an ordered children index; const look-ups that find nothing give none or the shared null
// unit and never throw. A tree has no lock: one thread uses it at a time.
#include <iosfwd>
#include <map>
#include <string>

#include "brinx/base/base_type_bytes.h"
#include "brinx/base/base_type_str.h"
#include "brinx/base/base_type_string.h"
#include "brinx/base/base_type_time.h"
#include "brinx/base/base_type_value.h"
#include "brinx/pml/ntv_listvalue.h"
#include "brinx/pml/ntv_stringvalue.h"
#include "brinx/pml/pml_base.h"

namespace brinx {

class dumper;

namespace pml {
namespace ntv {

// Owns its value and, through a list value, its children; deleting a unit deletes its subtree.
class BRINX_API Unit {
public:
    using ChildrenIndex = std::map<String, Unit*>;

    // A constructor records the parent only; it does not add the unit to the parent's list.
    explicit Unit(Unit* parent = nullptr);
    Unit(istr name, Unit* parent);
    // Takes ownership of value. Throws std::invalid_argument "duplicated unit" (releasing value) when a
    // list value holds two children of one name.
    explicit Unit(ValueBase* value, Unit* parent = nullptr);
    Unit(istr name, istr type, ValueBase* value, Unit* parent);
    Unit(istr name, istr type, istr value, Unit* parent);
    // Name, type and a clone of the value; no parent.
    Unit(const Unit& other);
    ~Unit();

    // The process-wide empty unit that const look-ups give when they find nothing.
    static const Unit& null();

    String& name() { return name_; }
    const String& name() const { return name_; }
    Unit& name(istr name);
    const String& type() const { return type_; }
    Unit& type(istr type);
    ValueBase* value() const { return value_; }
    // Installs value (the unit takes ownership, releasing what it held) and rebuilds the children index.
    Unit& value(ValueBase* value);
    Unit& value(istr text) { return setValue(text); }
    Unit* parent() const { return parent_; }
    Unit& parent(Unit* parent);
    unsigned long index() const { return index_; }
    Unit& index(unsigned long i);
    Unit* root();
    const Unit* root() const;
    bool allNesessary() const { return allNesessary_; }
    Unit& allNesessary(bool on);
    const ChildrenIndex& children() const { return children_; }

    bool getValue(ListValue*& list) const;
    bool getValue(StringValue*& text) const;
    ListValue* listValue() const;
    StringValue* stringValue() const;
    // The text of a text value; an empty view otherwise.
    istr getStringValue() const;

    // No name, no type and no value.
    bool empty() const;
    // No value or a text value.
    bool simple() const;
    // No value or an empty text; false for any list.
    bool valueEmpty() const;
    unsigned long numofChildren() const;
    // No value, a text, an empty list, or one child that is itself written on one line.
    bool childWasSingle() const;
    // A list of at least two children, all unnamed and typed.
    bool childrenWereUnnamedList() const;

    // A list value is released; a text value gets the new text; otherwise a new text value is installed.
    Unit& setValue(istr text);
    // Detaches the value and hands it to the caller; the unit is left without value.
    ValueBase* popValue();
    Unit& initValueAsList();
    // Empties name, type, value, parent and index; allNesessary stays.
    Unit& clear();

    // Adds child as the last element, turning a text value into an unnamed first child. False for a null
    // child. A repeated non-empty name throws std::invalid_argument "duplicated unit" and the child stays
    // the caller's.
    bool addChild(Unit* child);
    bool addChild(istr name);
    bool addChild(istr name, istr value);
    bool addChild(istr name, istr type, istr value);
    bool addChild(const Unit& other);
    // A named child replaces the value of the child of that name (made when missing) and is released;
    // returns false then. An unnamed child is added.
    bool addOrUpdateChild(Unit* child);
    // Adds a copy of each child of other's list.
    Unit& operator+=(const Unit& other);

    // The child with that key, added (named key) when there is none.
    Unit* at(istr key);
    // One path step: "" and "." this unit, "/" the root, ".." the parent, else a child's name or the
    // bracketed position of an unnamed child. None when nothing matches.
    const Unit* at(istr key) const;
    const Unit* at(const char* begin, const char* end) const;
    const Unit* at(const unsigned char* begin, const unsigned char* end) const;
    Unit& operator[](istr key) { return *at(key); }
    // The shared null unit when nothing matches.
    const Unit& operator[](istr key) const;
    // The child at position i; none (after an "<ERROR>" report) past the end or when there is no list.
    const Unit* childAt(unsigned long i) const;
    const Unit& operator()(unsigned long i) const;
    // True (setting text to the unit's text, empty when it has none) when the const at() finds key.
    bool getChild(istr key, String& text) const;
    // "/" for a root; else "/name" or "/[index]" per step below the root.
    String path() const;

    // Name, type and a clone of other's value; nothing for self-assignment. Parent, index and
    // allNesessary stay.
    Unit& operator=(const Unit& other);
    // As operator= but the name stays.
    Unit& operator<<(const Unit& other);
    // target << *this.
    bool operator>>(Unit& target) const;

    // Typed writes replace the value with the text form of the argument.
    Unit& operator<<(bool v);
    Unit& operator<<(Bit v);
    Unit& operator<<(char v);
    Unit& operator<<(unsigned char v);
    Unit& operator<<(short v);
    Unit& operator<<(unsigned short v);
    Unit& operator<<(int v);
    Unit& operator<<(unsigned int v);
    Unit& operator<<(long v);
    Unit& operator<<(unsigned long v);
    Unit& operator<<(long long v);
    Unit& operator<<(unsigned long long v);
    Unit& operator<<(float v);
    Unit& operator<<(double v);
    Unit& operator<<(Byte v);
    Unit& operator<<(Short v);
    Unit& operator<<(Ushort v);
    Unit& operator<<(Long v);
    Unit& operator<<(Ulong v);
    Unit& operator<<(Longlong v);
    // "\u" and four upper-case hexadecimal digits of the low 16 bits.
    Unit& operator<<(Wchar v);
    Unit& operator<<(istr v);
    Unit& operator<<(const char* v);
    Unit& operator<<(const unsigned char* v);
    Unit& operator<<(const std::string& v);
    Unit& operator<<(const String& v);
    // Wide text: Base64 of its UTF-8 form, type "utf8".
    Unit& operator<<(iwstr v);
    Unit& operator<<(const wchar_t* v);
    Unit& operator<<(const std::wstring& v);
    // Base64 of the bytes, type "base64".
    Unit& operator<<(const Bytes& v);
    // The full date-time text.
    Unit& operator<<(const Time& v);

    // Typed reads: false, target unchanged, when the value is no text or does not convert.
    bool operator>>(short& v) const;
    bool operator>>(unsigned short& v) const;
    bool operator>>(int& v) const;
    bool operator>>(unsigned int& v) const;
    bool operator>>(long& v) const;
    bool operator>>(unsigned long& v) const;
    bool operator>>(long long& v) const;
    bool operator>>(unsigned long long& v) const;
    bool operator>>(float& v) const;
    bool operator>>(double& v) const;
    bool operator>>(char& v) const;
    bool operator>>(unsigned char& v) const;
    // "true", "false", or a number read as a stream reads a bool ("0", "1").
    bool operator>>(bool& v) const;
    bool operator>>(volatile short& v) const;
    bool operator>>(volatile unsigned short& v) const;
    bool operator>>(volatile int& v) const;
    bool operator>>(volatile unsigned int& v) const;
    bool operator>>(volatile long& v) const;
    bool operator>>(volatile unsigned long& v) const;
    bool operator>>(volatile long long& v) const;
    bool operator>>(volatile unsigned long long& v) const;
    bool operator>>(volatile float& v) const;
    bool operator>>(volatile double& v) const;
    bool operator>>(volatile char& v) const;
    bool operator>>(volatile unsigned char& v) const;
    bool operator>>(volatile bool& v) const;
    bool operator>>(Bit& v) const;
    bool operator>>(Short& v) const;
    bool operator>>(Ushort& v) const;
    bool operator>>(Long& v) const;
    bool operator>>(Ulong& v) const;
    bool operator>>(Longlong& v) const;
    // An unsigned 16-bit decimal cut to its low 8 bits.
    bool operator>>(Byte& v) const;
    // Set to 0 first; only "\u" followed by four hexadecimal digits (either case) reads.
    bool operator>>(Wchar& v) const;
    bool operator>>(String& v) const;
    // Emptied first; Base64 of UTF-8 for the type "utf8", the local code page otherwise.
    bool operator>>(std::wstring& v) const;
    bool operator>>(Bytes& v) const;
    bool operator>>(Time& v) const;

    // The unit as pml text in the given layout and pattern.
    String str(ShowMode mode = ShowMode(), ShowPattern pattern = ShowPattern()) const;
    // Appends the same text to out.
    void toString(String& out, ShowMode mode = ShowMode(), ShowPattern pattern = ShowPattern()) const;
    void dump(dumper& d) const;

private:
    void clearValue();
    // Sets the value's owner and rebuilds the children index from a list value.
    void rebuildIndex();
    // Enters a child under its key; a repeated name throws std::invalid_argument.
    void enterChild(Unit* child);
    // Replaces the value with a clone of other's and rebuilds the index; on failure leaves no value.
    void copyValueFrom(const Unit& other);

    String name_;
    String type_;
    ValueBase* value_;
    Unit* parent_;
    unsigned long index_;
    ChildrenIndex children_;
    bool allNesessary_;
};

// The shared null unit.
BRINX_API const Unit& null_unit();

// The FORMATTED text with the pattern NAME, TYPE and VALUE.
BRINX_API std::ostream& operator<<(std::ostream& os, const Unit& unit);
BRINX_API String& operator<<(String& out, const Unit& unit);
// Set the unit's text to the text form of the layout or pattern.
BRINX_API Unit& operator<<(Unit& unit, const ShowMode& mode);
BRINX_API Unit& operator<<(Unit& unit, const ShowPattern& pattern);

}  // namespace ntv
}  // namespace pml
}  // namespace brinx
