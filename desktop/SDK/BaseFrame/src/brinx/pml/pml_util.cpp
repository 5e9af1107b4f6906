// The pml reader entry points and the four writers.
#include "brinx/pml/pml_util.h"

#include <fstream>
#include <new>
#include <ostream>
#include <string>

#include "brinx/pml/pml_parser.h"

namespace brinx {
namespace pml {

using ntv::Unit;

namespace {

// Both source kinds, stream and zero-terminated text, meet here with the character type C fixed.
// Running out of memory is turned into the same false that the callers get from a failed parse.
// Any other exception passes through to the caller.
template <class C, class Source>
bool parseWith(Unit& unit, Source& src, bool valueString) {
    try {
        pmlParserBase<C> parser(unit);
        return parser.parse(src, valueString);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// C is deduced from the stream, so one body serves narrow and wide input. In parseWith the source
// type is deduced too, and only C has to be named.
template <class C>
bool fromStream(Unit& unit, std::basic_istream<C>& in, bool valueString) {
    pmlLexerIstream<C> src(in);
    return parseWith<C>(unit, src, valueString);
}

// The pointer comes by reference, so the source is built on the caller's own variable and not on a
// copy of it.
template <class C>
bool fromPointer(Unit& unit, const C*& in, bool valueString) {
    pmlLexerLpctstr<C> src(in);
    return parseWith<C>(unit, src, valueString);
}

// A view is copied into zero-terminated text, so a zero inside it ends the input.
template <class C>
bool fromView(Unit& unit, const C* data, size_t size, bool valueString) {
    std::basic_string<C> copy;
    // A null view is read as empty text. The test is needed because assign may not be given a null
    // pointer with a size above zero, while c_str() of the empty copy is still a valid terminated
    // string.
    if (data != nullptr) copy.assign(data, size);
    // fromPointer needs a variable it can bind to, hence the named pointer. It points into the
    // local copy, which has to live until the parse returns, and the caller of a view learns
    // nothing of where the reading stopped.
    const C* p = copy.c_str();
    return fromPointer(unit, p, valueString);
}

// The unit is emptied before the file is opened, so a file that can't be opened gives false and an
// empty unit, not the content from an earlier read. Files are read as narrow characters.
bool fromFile(Unit& unit, const File& file, bool valueString) {
    unit.clear();
    std::ifstream in;
    if (!file.open(in)) return false;
    return fromStream(unit, in, valueString);
}

// The layouts, written into one text.
class Writer {
public:
    // Keeps a reference to the text and appends to it. The text must outlive the writer.
    Writer(std::string& out, ShowPattern pattern) : out_(out), p_(pattern) {}

    // Writes the unit and all below it on one line, with nothing between the children. A unit with
    // neither list nor text still gets its two tags.
    void compact(const Unit& u) {
        nameAndType(u);
        out_ += Const<char>::LEFT_TAG_CHAR;
        if (const ntv::ListValue* list = u.listValue()) {
            for (const Unit* c : *list) compact(*c);
        } else if (const ntv::StringValue* text = u.stringValue()) {
            // Switching values off hides the text alone; the tags and the child units stay.
            if (p_.show_value()) {
                // The escaping works in place, so it is done on a copy and the const unit keeps
                // its text.
                String escaped(text->data());
                escapeString(escaped);
                out_ += escaped.str();
            }
        }
        out_ += Const<char>::RIGHT_TAG_CHAR;
    }

    // SIMPLE, and FORMATTED when withPath is set.
    void lines(const Unit& u, unsigned depth, bool withPath) {
        indent(depth);
        if (withPath && p_.show_path()) {
            out_ += "(* ";
            out_ += u.path().str();
            out_ += " *) ";
        }
        // Such a unit goes out whole through compact, so units below it get no line and no path of
        // their own. What passes this test must hold a list, as the loop below dereferences it
        // unchecked.
        if (u.childWasSingle()) {
            compact(u);
            return;
        }
        nameAndType(u);
        out_ += Const<char>::LEFT_TAG_CHAR;
        out_ += '\n';
        // The line feed after each child puts the closing tag on its own line. At depth 0, two
        // children stand 4 blanks in and the closing tag at column 0. No line feed follows the
        // last tag, so the text ends without one.
        for (const Unit* c : *u.listValue()) {
            lines(*c, depth + 1, withPath);
            out_ += '\n';
        }
        indent(depth);
        out_ += Const<char>::RIGHT_TAG_CHAR;
    }

    // Children share the line of their parent, except that a child with a type but no name starts
    // a new one. The call indents for itself, also after a separator has indented: below a unit at
    // count 0 with k = 1, such a child gets 4 blanks from lineSeparator and 4 more here.
    void mixed(const Unit& u, unsigned count) {
        indent(count);
        if (u.childWasSingle()) {
            compact(u);
            return;
        }
        nameAndType(u);
        out_ += Const<char>::LEFT_TAG_CHAR;
        // One level deeper only below an unnamed list; otherwise the children keep the parent's
        // count and the closing tag stays on the line.
        const unsigned k = u.childrenWereUnnamedList() ? 1 : 0;
        for (const Unit* c : *u.listValue()) {
            if (c->name().empty() && !c->type().empty()) lineSeparator(count + k);
            mixed(*c, count + k);
        }
        if (k == 1) lineSeparator(count);
        out_ += Const<char>::RIGHT_TAG_CHAR;
    }

private:
    void nameAndType(const Unit& u) {
        if (p_.show_name() && !u.name().empty()) {
            // Escaped, but never enclosed in quotes.
            String name(u.name());
            escapeString(name);
            unescapeString(name);
            out_ += name.str();
        }
        // The type character goes out together with the type, so an untyped unit leaves no stray
        // mark.
        if (p_.show_type() && !u.type().empty()) {
            out_ += Const<char>::TYPE_IDENTITY_CHAR;
            out_ += u.type().str();
        }
    }
    // Four blanks a level, widened before the multiplication so that the product is formed in
    // size_t.
    void indent(unsigned count) { out_.append(static_cast<size_t>(count) * 4, ' '); }
    void lineSeparator(unsigned count) {
        out_ += '\n';
        indent(count);
    }

    std::string& out_;
    ShowPattern p_;
};

// Builds the whole text in memory. An unknown mode would give an empty text, so the emit functions
// check the mode first.
std::string render(const Unit& unit, int mode, ShowPattern pattern) {
    std::string out;
    Writer w(out, pattern);
    switch (mode) {
    case ShowMode::COMPACT: w.compact(unit); break;
    case ShowMode::SIMPLE: w.lines(unit, 0, false); break;
    case ShowMode::MIXED: w.mixed(unit, 0); break;
    case ShowMode::FORMATTED: w.lines(unit, 0, true); break;
    default: break;
    }
    return out;
}

// Relies on COMPACT being the lowest and FORMATTED the highest of the mode values, with no gap
// between them.
bool validMode(int mode) { return mode >= ShowMode::COMPACT && mode <= ShowMode::FORMATTED; }

// The result speaks of the mode; how the write went is kept in the state of the stream.
bool emit(const Unit& unit, std::ostream& out, int mode, ShowPattern pattern) {
    if (!validMode(mode)) return false;
    const std::string text = render(unit, mode, pattern);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return true;
}

// Appends to what the caller's text already holds, and leaves it alone when the mode is invalid.
bool emit(const Unit& unit, String& out, int mode, ShowPattern pattern) {
    if (!validMode(mode)) return false;
    out += render(unit, mode, pattern);
    return true;
}

// The mode is checked before the file is opened, so a wrong mode doesn't touch the file. The cast
// names the stream overload, which does the writing.
bool emit(const Unit& unit, const File& out, int mode, ShowPattern pattern) {
    if (!validMode(mode)) return false;
    std::ofstream file;
    if (!out.open(file)) return false;
    return emit(unit, static_cast<std::ostream&>(file), mode, pattern);
}

}  // namespace

// The ntvFromPml group passes false for valueString and the ntvFromValueString group passes true;
// otherwise the two take the same paths.
bool ntvFromPml(Unit& unit, std::istream& in) { return fromStream(unit, in, false); }
bool ntvFromPml(Unit& unit, const char*& in) { return fromPointer(unit, in, false); }
bool ntvFromPml(Unit& unit, istr in) { return fromView(unit, in.data(), in.size(), false); }
bool ntvFromPml(Unit& unit, std::wistream& in) { return fromStream(unit, in, false); }
bool ntvFromPml(Unit& unit, const wchar_t*& in) { return fromPointer(unit, in, false); }
bool ntvFromPml(Unit& unit, iwstr in) { return fromView(unit, in.data(), in.size(), false); }
bool ntvFromPml(Unit& unit, const File& in) { return fromFile(unit, in, false); }

bool ntvFromValueString(Unit& unit, std::istream& in) { return fromStream(unit, in, true); }
bool ntvFromValueString(Unit& unit, const char*& in) { return fromPointer(unit, in, true); }
bool ntvFromValueString(Unit& unit, istr in) { return fromView(unit, in.data(), in.size(), true); }
bool ntvFromValueString(Unit& unit, std::wistream& in) { return fromStream(unit, in, true); }
bool ntvFromValueString(Unit& unit, const wchar_t*& in) { return fromPointer(unit, in, true); }
bool ntvFromValueString(Unit& unit, iwstr in) { return fromView(unit, in.data(), in.size(), true); }
bool ntvFromValueString(Unit& unit, const File& in) { return fromFile(unit, in, true); }

// Out is the full parameter type with its reference, and it decides which emit overload is called.
// Only ntvToPml can pass on a mode that is out of range, since the other four use fixed ones.
#define BRINX_PML_WRITERS(Out)                                                                             \
    bool ntvToPml(const Unit& unit, Out out, ShowMode mode, ShowPattern pattern) {                         \
        return emit(unit, out, mode.get(), pattern);                                                       \
    }                                                                                                      \
    bool ntvToCompactPml(const Unit& unit, Out out, ShowPattern pattern) {                                 \
        return emit(unit, out, ShowMode::COMPACT, pattern);                                                \
    }                                                                                                      \
    bool ntvToSimplePml(const Unit& unit, Out out, ShowPattern pattern) {                                  \
        return emit(unit, out, ShowMode::SIMPLE, pattern);                                                 \
    }                                                                                                      \
    bool ntvToMixedPml(const Unit& unit, Out out, ShowPattern pattern) {                                   \
        return emit(unit, out, ShowMode::MIXED, pattern);                                                  \
    }                                                                                                      \
    bool ntvToFormattedPml(const Unit& unit, Out out, ShowPattern pattern) {                               \
        return emit(unit, out, ShowMode::FORMATTED, pattern);                                              \
    }
BRINX_PML_WRITERS(std::ostream&)
BRINX_PML_WRITERS(String&)
BRINX_PML_WRITERS(const File&)
#undef BRINX_PML_WRITERS

}  // namespace pml
}  // namespace brinx
