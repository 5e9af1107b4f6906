#pragma once
// Reading pml text into a value tree, writing a tree as pml text, and reformatting text.
//
// Readers: the target is cleared first. They return false only when the file does not open or memory
// runs out; unreadable text throws DecodeException (the units read so far stay in the target). Nesting
// deeper than kMaxNesting levels is refused with a DecodeException. The pointer forms advance the
// caller's pointer over what was read; the view forms read up to the first zero in the view.
//
// Writers: COMPACT puts everything on one line; SIMPLE and FORMATTED give every unit with several
// children lines of its own, indented by four blanks per level (FORMATTED can show each unit's path as a
// comment); MIXED stays compact except for lists of unnamed typed elements. String outputs are appended
// to; a File is truncated. A mode other than 1 to 4 writes nothing and gives false.
#include <iosfwd>

#include "brinx/pml/ntv_unit.h"
#include "brinx/pml/pml_base.h"

namespace brinx {
namespace pml {

// The deepest nesting of units the reader accepts.
constexpr unsigned kMaxNesting = 256;

// One unit: name, optional type, and its value in parentheses. Text after the unit is not read.
BRINX_API bool ntvFromPml(ntv::Unit& unit, std::istream& in);
BRINX_API bool ntvFromPml(ntv::Unit& unit, const char*& in);
BRINX_API bool ntvFromPml(ntv::Unit& unit, istr in);
BRINX_API bool ntvFromPml(ntv::Unit& unit, std::wistream& in);
BRINX_API bool ntvFromPml(ntv::Unit& unit, const wchar_t*& in);
BRINX_API bool ntvFromPml(ntv::Unit& unit, iwstr in);
BRINX_API bool ntvFromPml(ntv::Unit& unit, const File& in);
// One value (a text or a sequence of units) without name, type or parentheses.
BRINX_API bool ntvFromValueString(ntv::Unit& unit, std::istream& in);
BRINX_API bool ntvFromValueString(ntv::Unit& unit, const char*& in);
BRINX_API bool ntvFromValueString(ntv::Unit& unit, istr in);
BRINX_API bool ntvFromValueString(ntv::Unit& unit, std::wistream& in);
BRINX_API bool ntvFromValueString(ntv::Unit& unit, const wchar_t*& in);
BRINX_API bool ntvFromValueString(ntv::Unit& unit, iwstr in);
BRINX_API bool ntvFromValueString(ntv::Unit& unit, const File& in);

// Writers of each layout into a stream, a String (appended to) or a File (truncated): true when the whole unit was
// written, false when the file cannot be opened or the mode is unknown.
#define BRINX_PML_WRITER(Name, ...)                                                    \
    BRINX_API bool Name(const ntv::Unit& unit, std::ostream& out, __VA_ARGS__);        \
    BRINX_API bool Name(const ntv::Unit& unit, String& out, __VA_ARGS__);              \
    BRINX_API bool Name(const ntv::Unit& unit, const File& out, __VA_ARGS__);
BRINX_PML_WRITER(ntvToPml, ShowMode mode = ShowMode(), ShowPattern pattern = ShowPattern())
BRINX_PML_WRITER(ntvToCompactPml, ShowPattern pattern = ShowPattern())
BRINX_PML_WRITER(ntvToSimplePml, ShowPattern pattern = ShowPattern())
BRINX_PML_WRITER(ntvToMixedPml, ShowPattern pattern = ShowPattern())
BRINX_PML_WRITER(ntvToFormattedPml, ShowPattern pattern = ShowPattern())
#undef BRINX_PML_WRITER

// Reads in with ntvFromPml and, when that succeeds, writes the unit with ntvToPml. DecodeException passes.
template <class In, class Out>
bool format(In&& in, Out&& out, ShowMode mode = ShowMode(), ShowPattern pattern = ShowPattern()) {
    ntv::Unit unit;
    if (!ntvFromPml(unit, in)) return false;
    return ntvToPml(unit, out, mode, pattern);
}

}  // namespace pml
}  // namespace brinx
