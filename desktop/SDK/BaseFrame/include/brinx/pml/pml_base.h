#pragma once
// pml text format: its constants, the layout and pattern of written text, the exception for unreadable
// text, the file holder and the escaping of texts.
#include <fstream>
#include <iosfwd>
#include <string>

#include "brinx/base/base_exception.h"
#include "brinx/base/base_type_str.h"
#include "brinx/base/base_type_string.h"

namespace brinx {
namespace pml {

// The characters and texts of the format; the same values for 8-bit and wide text.
template <class C>
struct Const {
    static constexpr C LEFT_TAG_CHAR = C('(');
    static constexpr C RIGHT_TAG_CHAR = C(')');
    static constexpr C TYPE_IDENTITY_CHAR = C(':');
    static constexpr C COMMENT_CHAR = C('*');
    static constexpr C ESCAPE_CHAR = C('^');
    static constexpr C STR_TAG1_CHAR = C('\'');
    static constexpr C STR_TAG2_CHAR = C('"');
    static constexpr C STR_TAG_CHAR = C('"');
    static constexpr C LEFT_TAG[] = {C('('), C(0)};
    static constexpr C RIGHT_TAG[] = {C(')'), C(0)};
    static constexpr C TYPE_IDENTITY_STR[] = {C(':'), C(0)};
    static constexpr C LEFT_COMMENT_STR[] = {C('('), C('*'), C(0)};
    static constexpr C RIGHT_COMMENT_STR[] = {C('*'), C(')'), C(0)};
    static constexpr C ESCAPE_STR[] = {C('^'), C(0)};
    static constexpr C STR_TAG1_STR[] = {C('\''), C(0)};
    static constexpr C STR_TAG2_STR[] = {C('"'), C(0)};
    static constexpr C STR_TAG_STR[] = {C('"'), C(0)};
    static constexpr C PML_PATH_ROOT[] = {C('/'), C(0)};
    static constexpr C PML_PATH_SEPARATOR[] = {C('/'), C(0)};
    static constexpr C PML_PATH_PARENT[] = {C('.'), C('.'), C(0)};
    static constexpr C PML_PATH_ME[] = {C('.'), C(0)};
    static constexpr C PML_PATH_INDEX_LEFT[] = {C('['), C(0)};
    static constexpr C PML_PATH_INDEX_RIGHT[] = {C(']'), C(0)};
};

// The seven characters with a meaning in the format: ( ) : * ^ ' and ".
template <class C>
constexpr bool __isSpeacialChar(C c) {
    return c == C('(') || c == C(')') || c == C(':') || c == C('*') || c == C('^') || c == C('\'') || c == C('"');
}

// How a token ended: at ":" (a type follows), at "(" (a value follows) or at ")" (the enclosing value ends).
enum TokenFlag { TOKEN_TYPE = 0, TOKEN_VALUE = 1, TOKEN_END = 2 };

// The layout of written text: COMPACT 1, SIMPLE 2, MIXED 3, FORMATTED 4 (default COMPACT).
class BRINX_API ShowMode {
public:
    enum { COMPACT = 1, SIMPLE = 2, MIXED = 3, FORMATTED = 4 };
    ShowMode() : mode_(COMPACT) {}
    ShowMode(int mode) : mode_(mode) {}
    ShowMode& operator=(int mode) {
        mode_ = mode;
        return *this;
    }
    ShowMode& set(int mode) { return *this = mode; }
    int get() const { return mode_; }
    bool operator==(int mode) const { return mode_ == mode; }

private:
    int mode_;
};

// Which parts of each unit are written: VALUE 1, TYPE 2, NAME 4, PATH 8 (default 7).
class BRINX_API ShowPattern {
public:
    enum { VALUE = 1, TYPE = 2, NAME = 4, PATH = 8 };
    ShowPattern() : bits_(VALUE | TYPE | NAME) {}
    ShowPattern(int bits) : bits_(bits) {}
    ShowPattern& operator=(int bits) {
        bits_ = bits;
        return *this;
    }
    ShowPattern& reset(int bits) { return *this = bits; }
    int data() const { return bits_; }

    bool show_value() const { return (bits_ & VALUE) != 0; }
    bool show_type() const { return (bits_ & TYPE) != 0; }
    bool show_name() const { return (bits_ & NAME) != 0; }
    bool show_path() const { return (bits_ & PATH) != 0; }
    ShowPattern& show_value(bool on) { return bit(VALUE, on); }
    ShowPattern& show_type(bool on) { return bit(TYPE, on); }
    ShowPattern& show_name(bool on) { return bit(NAME, on); }
    ShowPattern& show_path(bool on) { return bit(PATH, on); }

private:
    ShowPattern& bit(int b, bool on) {
        bits_ = on ? (bits_ | b) : (bits_ & ~b);
        return *this;
    }
    int bits_;
};

// "COMPACT", "SIMPLE", "MIXED", "FORMATTED" or "<UnknownShowMode>".
BRINX_API std::ostream& operator<<(std::ostream& os, const ShowMode& mode);
// "NONE" for 0, else the names of the set bits in the order PATH NAME TYPE VALUE, one blank apart.
BRINX_API std::ostream& operator<<(std::ostream& os, const ShowPattern& pattern);

// Unreadable pml text. The message says what the reader expected; no position is given.
class BRINX_API DecodeException : public Exception {
public:
    DecodeException(const char* file, unsigned line, const char* func, const char* msg);
    ~DecodeException() override;
};

// The name of a pml file.
class BRINX_API File {
public:
    File() = default;
    File(istr name) : name_(name) {}
    File& operator=(istr name) {
        name_ = name;
        return *this;
    }
    const String& filename() const { return name_; }
    // For reading; true when the stream is usable afterwards.
    bool open(std::ifstream& in) const;
    // For writing, truncating the file; true when the stream is usable afterwards.
    bool open(std::ofstream& out) const;

private:
    String name_;
};

// Prepares a text for writing: "^" before every "^" and double quotation mark, and the whole text in
// double quotation marks when it holds a special character or one outside ASCII (for wide text: a
// character whose low 8 bits are 0x80 or more). White space alone never causes quoting.
BRINX_API void escapeString(String& text);
BRINX_API void escapeString(std::wstring& text);
// Removes one pair of enclosing apostrophes or double quotation marks; "^" escapes are left alone.
BRINX_API void unescapeString(String& text);
BRINX_API void unescapeString(std::wstring& text);

}  // namespace pml
}  // namespace brinx
