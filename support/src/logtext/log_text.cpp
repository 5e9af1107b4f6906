// Escaping of outside text for log lines, and printf formatting that escapes the text of the arguments only.
#include "logtext/log_text.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace logtext {

namespace {

// Writes control characters as visible escapes: in strings, in place, and in printf-style output.
// The formatting entry points all end in formatWhole, which first lets walk take the format apart,
// print its conversions one at a time through the C library and escape the string and character
// results. When walk answers Whole, the C library prints the entire format instead and the
// complete text is escaped. Both passes work on copies of the va_list, so the second one starts at
// the first argument again. Counting, testing and appending of narrow text share controlAt and so
// agree on what gets escaped.
constexpr char kHex[] = "0123456789abcdef";

// The short escape of a control character, or 0 when it takes the "\xHH" form.
char shortEscape(unsigned value) {
    switch (value) {
        case '\r':
            return 'r';
        case '\n':
            return 'n';
        case '\t':
            return 't';
        default:
            // NUL lands here too, so it comes out as \x00 and 0 can stand for "no short form".
            return 0;
    }
}

// Used for wide text only, where a C1 control is one character. Narrow text needs controlAt,
// because there it is two bytes.
bool isControl(unsigned value) { return value < 0x20 || value == 0x7F || (value >= 0x80 && value <= 0x9F); }

// The number of bytes of the control character that starts text at i (0: none). Bytes above 0x7F count only
// as the C1 pairs of UTF-8; a lone byte of that range is part of some other encoding and stays.
size_t controlAt(std::string_view text, size_t i) {
    // Plain char may be signed: without the cast a byte such as 0xC3 would be negative and pass
    // the test for values below 0x20.
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return 1;
    // The bound check comes first, so a 0xC2 that ends the text is kept as it is. In C2 C2 85 the
    // first C2 also stays, because its next byte is not in the C1 range.
    if (b == 0xC2 && i + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

// Writes two digits, so value must fit in a byte. The callers keep to that: narrow text passes
// bytes and wide text passes values up to 0x9F. 0x1B gives the digits 1 and b.
template <class C>
void appendHex(std::basic_string<C>& out, unsigned value) {
    out.push_back(C('\\'));
    out.push_back(C('x'));
    out.push_back(C(kHex[(value >> 4) & 0xF]));
    out.push_back(C(kHex[value & 0xF]));
}

template <class C>
void appendOne(std::basic_string<C>& out, unsigned value) {
    if (const char s = shortEscape(value)) {
        out.push_back(C('\\'));
        out.push_back(C(s));
    } else {
        appendHex(out, value);
    }
}

// The length appendEscaped would produce, found without building the text. escapeInPlace relies on
// it to know where its last byte goes, so both must classify bytes alike.
size_t escapedLength(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t c = controlAt(text, i);
        if (c == 0) {
            ++n;
            ++i;
            continue;
        }
        // Each byte of a C1 pair is written as its own \xHH, so C2 85 counts 8. A line feed counts
        // 2, which makes "a\nb" 4 long.
        for (size_t k = 0; k < c; ++k, ++i) n += shortEscape(static_cast<unsigned char>(text[i])) ? 2 : 4;
    }
    return n;
}

// ---- One conversion of a format ----

enum class Size { None, Char, Short, Long, LongLong, Max, SizeT, PtrDiff, LongDouble };

// The C library only formats from a va_list, so this variadic step turns one typed value into one.
// Only the two specializations below have a body.
template <class C>
int print(C* buffer, size_t size, const C* spec, ...);

template <>
int print<char>(char* buffer, size_t size, const char* spec, ...) {
    va_list args;
    va_start(args, spec);
    const int n = std::vsnprintf(buffer, size, spec, args);
    va_end(args);
    return n;
}

template <>
int print<wchar_t>(wchar_t* buffer, size_t size, const wchar_t* spec, ...) {
    va_list args;
    va_start(args, spec);
    const int n = std::vswprintf(buffer, size, spec, args);
    va_end(args);
    return n;
}

// Appends the text of one conversion with its value. The narrow printf tells the length it needs; the wide one
// only fails, so the wide buffer grows until the text fits.
template <class C, class... T>
bool appendConversion(std::basic_string<C>& out, const std::basic_string<C>& spec, T... value) {
    C small[256];
    int n = print<C>(small, 256, spec.c_str(), value...);
    // A result of 256 or more means the narrow text was cut to fit. Such a result is not used; the
    // conversion is printed again into a larger buffer.
    if (n >= 0 && n < 256) {
        out.append(small, static_cast<size_t>(n));
        return true;
    }
    if constexpr (std::is_same_v<C, char>) {
        if (n < 0) return false;
        // One more than the measured length, because vsnprintf needs room for the terminator. The
        // append below leaves that terminator out.
        std::string big(static_cast<size_t>(n) + 1, '\0');
        n = print<C>(big.data(), big.size(), spec.c_str(), value...);
        if (n < 0) return false;
        out.append(big.data(), static_cast<size_t>(n));
        return true;
    } else {
        // A negative result does not tell a short buffer from a real error, so both lead to a
        // retry. The sizes run 4096, 32768, 262144, 2097152 and 16777216; the next step would pass
        // the limit, and then the conversion fails.
        for (size_t size = 4096; size <= (size_t{1} << 26); size *= 8) {
            std::wstring big(size, L'\0');
            n = print<C>(big.data(), big.size(), spec.c_str(), value...);
            if (n >= 0) {
                out.append(big.data(), static_cast<size_t>(n));
                return true;
            }
        }
        return false;
    }
}

template <class C>
bool isFlag(C c) {
    // Since 0 counts as a flag, %05d splits into the flag 0 and the width 5.
    return c == C('-') || c == C('+') || c == C(' ') || c == C('#') || c == C('0') || c == C('\'') || c == C('I');
}

template <class C>
bool isDigit(C c) {
    return c >= C('0') && c <= C('9');
}

template <class C>
void appendNumber(std::basic_string<C>& out, long value) {
    const std::string digits = std::to_string(value);
    for (char d : digits) out.push_back(C(d));
}

// Pads text to width with blanks, on the right when left is set.
template <class C>
void appendPadded(std::basic_string<C>& out, const std::basic_string<C>& text, long width, bool left) {
    // Testing width > 0 first keeps the -1 for "no width" from becoming a huge size_t. Text longer
    // than the width is never cut.
    const size_t pad = width > 0 && static_cast<size_t>(width) > text.size() ? static_cast<size_t>(width) - text.size() : 0;
    if (!left) out.append(pad, C(' '));
    out += text;
    if (left) out.append(pad, C(' '));
}

// Done and Failed are final for formatWhole; Whole makes it drop the partial output and start
// over.
enum class Walk { Done, Failed, Whole };

// Formats format into out, escaping the text of string and character arguments. Whole: the format needs the
// C library's own walk (numbered arguments, a conversion not known here).
template <class C>
Walk walk(std::basic_string<C>& out, const C* format, va_list args) {
    // Reading from a copy leaves args at the first argument, which formatWhole needs when the
    // result is Whole.
    va_list ap;
    va_copy(ap, args);
    Walk result = Walk::Done;
    const C* p = format;
    while (*p != C('\0') && result == Walk::Done) {
        if (*p != C('%')) {
            const C* start = p;
            while (*p != C('\0') && *p != C('%')) ++p;
            out.append(start, static_cast<size_t>(p - start));
            continue;
        }
        ++p;
        if (*p == C('%')) {
            out.push_back(C('%'));
            ++p;
            continue;
        }
        // A run of digits ending in '$' numbers the argument.
        const C* look = p;
        while (isDigit(*look)) ++look;
        // p has not moved yet, so in %5d the 5 is read again below as a width. For %2$s the walk
        // gives up, because it can only take arguments in order.
        if (look != p && *look == C('$')) {
            result = Walk::Whole;
            break;
        }
        std::basic_string<C> flags;
        while (isFlag(*p)) flags.push_back(*p++);
        long width = -1;
        if (*p == C('*')) {
            width = va_arg(ap, int);
            // A negative width argument means left alignment, as in printf: %*d with -4 is rebuilt
            // as %-4d.
            if (width < 0) {
                flags.push_back(C('-'));
                width = -width;
            }
            ++p;
        } else if (isDigit(*p)) {
            width = 0;
            while (isDigit(*p)) width = width * 10 + (*p++ - C('0'));
        }
        // Negative means no precision. A negative value taken from a * argument stays negative and
        // is left out of the rebuilt conversion, as printf treats it.
        long precision = -1;
        if (*p == C('.')) {
            ++p;
            precision = 0;
            if (*p == C('*')) {
                precision = va_arg(ap, int);
                ++p;
            } else {
                while (isDigit(*p)) precision = precision * 10 + (*p++ - C('0'));
            }
        }
        std::basic_string<C> length;
        Size size = Size::None;
        if (*p == C('h')) {
            length.push_back(*p++);
            size = Size::Short;
            if (*p == C('h')) {
                length.push_back(*p++);
                size = Size::Char;
            }
        } else if (*p == C('l')) {
            length.push_back(*p++);
            size = Size::Long;
            if (*p == C('l')) {
                length.push_back(*p++);
                size = Size::LongLong;
            }
        } else if (*p == C('q')) {
            length.push_back(*p++);
            size = Size::LongLong;
        } else if (*p == C('L')) {
            length.push_back(*p++);
            size = Size::LongDouble;
        } else if (*p == C('j')) {
            length.push_back(*p++);
            size = Size::Max;
        } else if (*p == C('z') || *p == C('Z')) {
            length.push_back(*p++);
            size = Size::SizeT;
        } else if (*p == C('t')) {
            length.push_back(*p++);
            size = Size::PtrDiff;
        }
        const C conversion = *p;
        // The format ended inside a conversion, so the C library decides what to make of it.
        // Stepping on would read past the terminator.
        if (conversion == C('\0')) {
            result = Walk::Whole;
            break;
        }
        ++p;

        // The conversion is rebuilt with the numbers filled in. Its * arguments are already taken
        // from ap, so the value is the only argument left to pass.
        std::basic_string<C> spec(1, C('%'));
        spec += flags;
        if (width >= 0) appendNumber(spec, width);
        if (precision >= 0) {
            spec.push_back(C('.'));
            appendNumber(spec, precision);
        }
        spec += length;
        spec.push_back(conversion);
        bool ok = true;
        switch (static_cast<int>(conversion)) {
            case 'd':
            case 'i':
                // The type given to va_arg must match what the caller passed, or every later
                // argument would be read from the wrong place.
                switch (size) {
                    case Size::Long:
                        ok = appendConversion(out, spec, va_arg(ap, long));
                        break;
                    case Size::LongLong:
                    case Size::LongDouble:
                        ok = appendConversion(out, spec, va_arg(ap, long long));
                        break;
                    case Size::Max:
                        ok = appendConversion(out, spec, va_arg(ap, intmax_t));
                        break;
                    case Size::SizeT:
                        ok = appendConversion(out, spec, va_arg(ap, std::make_signed_t<size_t>));
                        break;
                    case Size::PtrDiff:
                        ok = appendConversion(out, spec, va_arg(ap, ptrdiff_t));
                        break;
                    default:
                        // char and short arguments arrive promoted to int. The hh or h kept in
                        // spec makes the C library narrow them again, so %hhd with 300 prints 44.
                        ok = appendConversion(out, spec, va_arg(ap, int));
                        break;
                }
                break;
            case 'o':
            case 'u':
            case 'x':
            case 'X':
                switch (size) {
                    case Size::Long:
                        ok = appendConversion(out, spec, va_arg(ap, unsigned long));
                        break;
                    case Size::LongLong:
                    case Size::LongDouble:
                        ok = appendConversion(out, spec, va_arg(ap, unsigned long long));
                        break;
                    case Size::Max:
                        ok = appendConversion(out, spec, va_arg(ap, uintmax_t));
                        break;
                    case Size::SizeT:
                        ok = appendConversion(out, spec, va_arg(ap, size_t));
                        break;
                    case Size::PtrDiff:
                        ok = appendConversion(out, spec, va_arg(ap, std::make_unsigned_t<ptrdiff_t>));
                        break;
                    default:
                        ok = appendConversion(out, spec, va_arg(ap, unsigned int));
                        break;
                }
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                if (size == Size::LongDouble) {
                    ok = appendConversion(out, spec, va_arg(ap, long double));
                } else {
                    ok = appendConversion(out, spec, va_arg(ap, double));
                }
                break;
            case 'p':
                ok = appendConversion(out, spec, va_arg(ap, void*));
                break;
            case 'n':
                // Writing through a pointer is no business of a log line.
                (void)va_arg(ap, void*);
                break;
            case 'm':
                // Prints the text for errno and takes no argument, so ap must not move.
                ok = appendConversion(out, spec);
                break;
            case 'c':
            case 'C':
            case 's':
            case 'S': {
                // The argument's text without the width, escaped, then padded.
                std::basic_string<C> bare(1, C('%'));
                // The precision stays with the C library and so limits the argument before
                // escaping: %.2s of "a\nbc" takes two characters and yields three. Flags are
                // dropped here, and only the minus is honoured, when padding.
                if (precision >= 0) {
                    bare.push_back(C('.'));
                    appendNumber(bare, precision);
                }
                bare += length;
                bare.push_back(conversion);
                std::basic_string<C> text;
                // C and S mean the same as lc and ls, so they take wide arguments even without a
                // length modifier.
                const bool wide = size == Size::Long || conversion == C('C') || conversion == C('S');
                if (conversion == C('c') || conversion == C('C')) {
                    ok = wide ? appendConversion(text, bare, va_arg(ap, wint_t))
                              : appendConversion(text, bare, va_arg(ap, int));
                } else {
                    ok = wide ? appendConversion(text, bare, va_arg(ap, const wchar_t*))
                              : appendConversion(text, bare, va_arg(ap, const char*));
                }
                if (ok) {
                    std::basic_string<C> safe;
                    appendEscaped(safe, text);
                    // The width counts escaped characters: %6s of "a\n" has three characters after
                    // escaping and gets three blanks in front.
                    appendPadded(out, safe, width, flags.find(C('-')) != std::basic_string<C>::npos);
                }
                break;
            }
            default:
                // The argument's type is unknown, so ap cannot be moved past it and no later
                // conversion could be read correctly.
                result = Walk::Whole;
                break;
        }
        if (!ok) result = Walk::Failed;
    }
    va_end(ap);
    return result;
}

// Replaces the content of out. Every failure leaves it empty, so no half-formatted text reaches
// the caller.
template <class C>
bool formatWhole(std::basic_string<C>& out, const C* format, va_list args) {
    if (format == nullptr) {
        out.clear();
        return false;
    }
    out.clear();
    switch (walk(out, format, args)) {
        case Walk::Done:
            return true;
        case Walk::Failed:
            out.clear();
            return false;
        case Walk::Whole:
            break;
    }
    // The C library's walk over the whole format; then all of its text is escaped.
    out.clear();
    // Kept apart from out because it is still unescaped. In this pass the format's own line ends
    // can't be told from those of the arguments, so a closing \n is escaped as well.
    std::basic_string<C> raw;
    va_list ap;
    va_copy(ap, args);
    bool ok = false;
    if constexpr (std::is_same_v<C, char>) {
        // A va_list can be walked only once, so measuring uses a copy and ap stays fresh for the
        // real print.
        va_list measure;
        va_copy(measure, ap);
        const int n = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        if (n >= 0) {
            raw.assign(static_cast<size_t>(n) + 1, '\0');
            // The second print must give the measured length again; any other result counts as
            // failure.
            ok = std::vsnprintf(raw.data(), raw.size(), format, ap) == n;
            raw.resize(static_cast<size_t>(n));
        }
    } else {
        for (size_t size = 4096; !ok && size <= (size_t{1} << 26); size *= 8) {
            raw.assign(size, L'\0');
            va_list attempt;
            // Each attempt uses up its list, so each larger buffer needs a new copy.
            va_copy(attempt, ap);
            const int n = std::vswprintf(raw.data(), raw.size(), format, attempt);
            va_end(attempt);
            if (n >= 0) {
                raw.resize(static_cast<size_t>(n));
                ok = true;
            }
        }
    }
    va_end(ap);
    if (!ok) return false;
    appendEscaped(out, raw);
    return true;
}

template <class C>
int copyOut(C* dest, size_t size, const std::basic_string<C>& text, bool ok) {
    if (dest != nullptr && size != 0) {
        // Keeps one element for the terminator and cuts the escaped text, possibly in the middle
        // of an escape. With size 6 the seven characters of a\nbcd! become a\nbc. After a failure
        // dest receives an empty string.
        const size_t n = ok ? (text.size() < size ? text.size() : size - 1) : 0;
        if (n != 0) std::memcpy(dest, text.data(), n * sizeof(C));
        dest[n] = C('\0');
    }
    // Like snprintf, returns the full length even when dest was cut, so a result of size or more
    // tells the caller about the cut.
    if (!ok || text.size() > static_cast<size_t>(INT_MAX)) return -1;
    return static_cast<int>(text.size());
}

}  // namespace

// Adds to out without clearing it. Backslashes already in text are not doubled, so the result
// can't be turned back into the original for certain. text must not point into out, whose storage
// may move while it grows.
void appendEscaped(std::string& out, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        size_t c = 0;
        while (i < text.size() && (c = controlAt(text, i)) == 0) ++i;
        // Ordinary text is copied as one run up to the next control character. At the end of the
        // text c is 0, so the loop below adds nothing.
        out.append(text.data() + start, i - start);
        for (size_t k = 0; k < c; ++k, ++i) appendOne(out, static_cast<unsigned char>(text[i]));
    }
}

void appendEscaped(std::wstring& out, std::wstring_view text) {
    for (wchar_t ch : text) {
        // wchar_t is signed on some platforms; unsigned, a negative value becomes large and is not
        // taken for a control.
        const auto value = static_cast<uint32_t>(ch);
        if (isControl(value)) {
            appendOne(out, value);
        } else {
            out.push_back(ch);
        }
    }
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

std::wstring escaped(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

// Stepping by single bytes is enough: the lead byte of a C1 pair already ends the search, so its
// second byte is never examined alone.
bool needsEscape(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (controlAt(text, i) != 0) return true;
    }
    return false;
}

bool vformat(std::string& out, const char* format, va_list args) { return formatWhole(out, format, args); }

bool vformat(std::wstring& out, const wchar_t* format, va_list args) { return formatWhole(out, format, args); }

int vformat(char* dest, size_t size, const char* format, va_list args) {
    std::string text;
    // The text is complete before copyOut touches dest, so an argument may point into dest and is
    // still read unchanged.
    const bool ok = formatWhole(text, format, args);
    return copyOut(dest, size, text, ok);
}

int format(char* dest, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vformat(dest, size, format, args);
    va_end(args);
    return n;
}

int vformat(wchar_t* dest, size_t size, const wchar_t* format, va_list args) {
    std::wstring text;
    const bool ok = formatWhole(text, format, args);
    return copyOut(dest, size, text, ok);
}

// Returns the new length, or -1 with the buffer untouched. The text is given by length, so a NUL
// inside it is escaped like other controls.
long escapeInPlace(char* text, size_t length, size_t capacity) {
    if (text == nullptr || length > capacity) return -1;
    const size_t n = escapedLength(std::string_view(text, length));
    if (n > capacity || n > static_cast<size_t>(LONG_MAX)) return -1;
    // Every escape is longer than what it replaces, so equal lengths mean there is nothing to
    // rewrite.
    if (n != length) {
        // From the back, so that no byte is overwritten before it is read; a C1 pair is known by its second
        // byte, which is met first.
        size_t to = n;
        bool tailAfter = false;
        for (size_t i = length; i > 0;) {
            --i;
            const auto b = static_cast<unsigned char>(text[i]);
            // Tells whether the byte handled just before, one place to the right, was the second
            // half of a C1 pair; then this byte is its 0xC2 and is escaped too.
            const bool head = tailAfter;
            // text[i - 1] still holds its original value, because to never falls below i. For C2
            // 85 the 85 fills places 4 to 7 and the C2 then fills 0 to 3.
            tailAfter = i > 0 && static_cast<unsigned char>(text[i - 1]) == 0xC2 && b >= 0x80 && b <= 0x9F;
            if (b < 0x20 || b == 0x7F || head || tailAfter) {
                if (const char s = shortEscape(b)) {
                    text[--to] = s;
                    text[--to] = '\\';
                } else {
                    // Written backwards, so the low digit goes first and the backslash last.
                    text[--to] = kHex[b & 0xF];
                    text[--to] = kHex[(b >> 4) & 0xF];
                    text[--to] = 'x';
                    text[--to] = '\\';
                }
            } else {
                text[--to] = static_cast<char>(b);
            }
        }
    }
    // When the text fills the buffer exactly there is no terminator, so callers must use the
    // returned length.
    if (n < capacity) text[n] = '\0';
    return static_cast<long>(n);
}

}  // namespace logtext
