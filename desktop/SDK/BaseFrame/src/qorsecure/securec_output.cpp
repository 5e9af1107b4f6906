// Bounded formatted output: one table-driven formatter over 8-bit and wide format text, with its own
// integer and floating-point conversions so that the text never depends on the C library's printf.
#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <type_traits>

#include "securec_internal.h"

namespace securec_detail {
namespace {

// Text buffer of one conversion; large floating precisions take a heap buffer of precision + kDigitArea.
constexpr int kTextSize = 512;
constexpr int kMaxPrecision = 512;
constexpr int kHeapPrecision = 164;
// The digit generator's area: at most kDigitArea - 2 digits plus the rounding position.
constexpr int kDigitArea = 349;

// Character classes of the format walk; characters below space or above 'x' are class 0.
constexpr unsigned char kClassTable['x' - ' ' + 1] = {
    6, 0, 0, 6, 0, 1, 0, 0, 0, 0, 3, 6, 0, 6, 2, 0,  // space ! " # $ % & ' ( ) * + , - . /
    4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 0, 0, 0, 0, 0, 0,  // 0 - 9 : ; < = > ?
    0, 0, 0, 8, 0, 8, 7, 8, 0, 7, 0, 0, 7, 0, 7, 0,  // @ A B C D E F G H I J K L M N O
    0, 0, 0, 8, 0, 0, 0, 0, 8, 0, 8, 0, 0, 0, 0, 0,  // P Q R S T U V W X Y Z [ \ ] ^ _
    0, 0, 0, 8, 8, 8, 8, 8, 7, 8, 0, 0, 7, 0, 0, 8,  // ` a b c d e f g h i j k l m n o
    8, 0, 0, 8, 0, 8, 0, 7, 8,                       // p q r s t u v w x
};

enum State { kNormal, kPercent, kFlag, kWidth, kDot, kPrecision, kSize, kType, kInvalid };

// The class of the conversion characters.
constexpr int kTypeClass = 8;

// Next state by [class][current state].
constexpr unsigned char kNextState[9][9] = {
    {0, 8, 8, 8, 8, 8, 8, 0, 0},  // other
    {1, 0, 8, 8, 8, 8, 8, 1, 0},  // %
    {0, 4, 4, 4, 8, 8, 8, 0, 0},  // .
    {0, 3, 3, 8, 5, 8, 8, 0, 0},  // *
    {0, 2, 2, 3, 5, 5, 8, 0, 0},  // 0
    {0, 3, 3, 3, 5, 5, 8, 0, 0},  // 1-9
    {0, 2, 2, 8, 8, 8, 8, 0, 0},  // flag
    {0, 6, 6, 6, 6, 6, 6, 0, 0},  // size
    {0, 7, 7, 7, 7, 7, 7, 0, 0},  // type
};

// The next '%' or the terminator of a format text.
inline const char* nextDirective(const char* s) { return strchrnul(s, '%'); }
inline const wchar_t* nextDirective(const wchar_t* s) { return wcschrnul(s, L'%'); }

template <class C>
int classOf(C ch) {
    const auto u = static_cast<std::make_unsigned_t<C>>(ch);
    return (u < ' ' || u > 'x') ? 0 : kClassTable[u - ' '];
}

enum Flag : unsigned {
    kSpace = 1u << 0,
    kPlus = 1u << 1,
    kMinus = 1u << 2,
    kZero = 1u << 3,
    kAlternate = 1u << 4,
    kShort = 1u << 5,
    kLong = 1u << 6,
    kInt64 = 1u << 7,
    kWide = 1u << 8,
    kSigned = 1u << 9,
    kNegative = 1u << 10,
    kUpperExp = 1u << 11,
};

// Copies n bytes, sizeof(W) <= n <= 2 * sizeof(W), with two overlapping moves of a W.
template <class W>
inline void copyTwoWords(unsigned char* d, const unsigned char* s, size_t n) {
    W head, tail;
    std::memcpy(&head, s, sizeof(W));
    std::memcpy(&tail, s + n - sizeof(W), sizeof(W));
    std::memcpy(d, &head, sizeof(W));
    std::memcpy(d + n - sizeof(W), &tail, sizeof(W));
}

// Copies n bytes; the short runs between and inside directives are copied inline.
inline void copyBytes(void* dest, const void* src, size_t n) {
    auto* d = static_cast<unsigned char*>(dest);
    const auto* s = static_cast<const unsigned char*>(src);
    if (n > 16) {
        std::memcpy(d, s, n);
    } else if (n >= 8) {
        copyTwoWords<uint64_t>(d, s, n);
    } else if (n >= 4) {
        copyTwoWords<uint32_t>(d, s, n);
    } else if (n >= 2) {
        copyTwoWords<uint16_t>(d, s, n);
    } else if (n == 1) {
        *d = *s;
    }
}

// Counting sink: stops at the first character that does not fit.
template <class C>
class Sink {
public:
    Sink(C* dest, size_t capacity) : pos_(dest), remaining_(static_cast<long long>(capacity)) {}

    void put(C ch) {
        if (overflow_) {
            return;
        }
        if (--remaining_ < 0) {
            overflow_ = true;
            return;
        }
        *pos_++ = ch;
        ++count_;
    }
    // Writes a run of characters as put would one by one, in a single copy.
    void putRun(const C* s, size_t n) {
        if (overflow_) {
            return;
        }
        size_t fit = n;
        if (static_cast<long long>(n) > remaining_) {
            fit = remaining_ > 0 ? static_cast<size_t>(remaining_) : 0;
            overflow_ = true;
        }
        copyBytes(pos_, s, fit * sizeof(C));
        pos_ += fit;
        count_ += static_cast<int>(fit);
        remaining_ = overflow_ ? -1 : remaining_ - static_cast<long long>(fit);
    }
    // Writes ch n times as put would one by one, in a single fill.
    void putRepeated(C ch, long long n) {
        if (overflow_ || n <= 0) {
            return;
        }
        long long fit = n;
        if (n > remaining_) {
            fit = remaining_ > 0 ? remaining_ : 0;
            overflow_ = true;
        }
        std::fill_n(pos_, fit, ch);
        pos_ += fit;
        count_ += static_cast<int>(fit);
        remaining_ = overflow_ ? -1 : remaining_ - fit;
    }
    bool overflow() const { return overflow_; }
    bool roomForTerminator() const { return remaining_ > 0; }
    void terminate() { *pos_ = C(0); }
    int count() const { return count_; }

private:
    C* pos_;
    long long remaining_;
    int count_ = 0;
    bool overflow_ = false;
};

// Text of one conversion: our own ASCII text (numbers), or an argument string that may need converting
// between 8-bit multibyte and wide form on its way to the sink.
enum class TextKind { Ascii, Narrow, Wide };
struct Text {
    TextKind kind = TextKind::Ascii;
    const char* narrow = nullptr;
    const wchar_t* wide = nullptr;
    size_t length = 0;  // in source elements
};

// "00" to "99", the two digits of each number below 100.
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int k = 0; k < 100; ++k) {
        pairs[2 * k] = static_cast<char>('0' + k / 10);
        pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
    return pairs;
}();

// Accumulates a decimal field, saturating instead of overflowing.
int accumulate(int value, int digit) {
    if (value > (INT_MAX - digit) / 10) {
        return INT_MAX;
    }
    return value * 10 + digit;
}

// Bounded text builder over a caller's buffer; a text that does not fit is dropped.
class TextBuilder {
public:
    TextBuilder(char* buf, size_t cap) : buf_(buf), cap_(cap) {}
    void put(char ch) {
        if (len_ < cap_) {
            buf_[len_++] = ch;
        } else {
            ok_ = false;
        }
    }
    void put(const char* s) {
        while (*s != '\0') {
            put(*s++);
        }
    }
    void putRepeated(char ch, long long n) {
        for (; n > 0; --n) {
            put(ch);
        }
    }
    bool ok() const { return ok_; }
    size_t length() const { return len_; }

private:
    char* buf_;
    size_t cap_;
    size_t len_ = 0;
    bool ok_ = true;
};

struct Digits {
    char area[kDigitArea + 1];
    int decimalPoint = 0;
    bool negative = false;
    size_t length() const { return std::strlen(area); }
};

// The exact decimal digits of a finite, non-zero magnitude (no trailing zeros) and the position of its
// decimal point: value = 0.d1d2d3... x 10^point. A double has at most 767 significant digits.
struct ExactDigits {
    char digits[800];
    int length = 0;
    int point = 0;
};

void exactDigits(double value, ExactDigits& out) {
    // Enough digits to reach the value's last non-zero one: its lowest set bit 2^q adds -q fraction digits.
    int exponent = 0;
    (void)std::frexp(value, &exponent);
    const int q = exponent - std::numeric_limits<double>::digits;
    const int bound = static_cast<int>(exponent * 0.30103) + (q < 0 ? -q : 0) + 4;
    int precision = bound < 790 ? bound : 790;
    char text[820];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, precision);
    const char* e = static_cast<const char*>(std::memchr(text, 'e', static_cast<size_t>(r.ptr - text)));
    int n = 0;
    for (const char* c = text; c < e; ++c) {
        if (*c != '.') out.digits[n++] = *c;
    }
    while (n > 1 && out.digits[n - 1] == '0') --n;
    out.length = n;
    int tenths = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, tenths);
    out.point = tenths + 1;
}

// Turns value into decimal digits: count significant digits, or count digits after the decimal point. The
// digits are those of the exact binary value, so the rounding is exact; a value exactly halfway rounds up.
void generateDigits(double value, int count, bool significant, Digits& out) {
    char* area = out.area;
    constexpr int n = kDigitArea;
    if (count < 0) {
        count = 0;
    }
    if (count >= n - 1) {
        count = n - 2;
    }
    out.negative = std::signbit(value);
    value = std::fabs(value);
    ExactDigits exact;
    if (value != 0) {
        exactDigits(value, exact);
    }
    // Position k of the exact digits, zeros past the last.
    auto digitAt = [&exact](int k) { return k < exact.length ? exact.digits[k] : '0'; };
    int last = count + (significant ? 0 : exact.point);
    out.decimalPoint = exact.point;
    if (last < 0) {
        area[0] = '\0';
        return;
    }
    if (last >= n) {
        // Past the area the digits end without rounding.
        for (int k = 0; k < n - 1; ++k) {
            area[k] = digitAt(k);
        }
        area[n - 1] = '\0';
        return;
    }
    for (int k = 0; k < last; ++k) {
        area[k] = digitAt(k);
    }
    int end = last;
    if (digitAt(last) >= '5') {
        int k = last - 1;
        while (k >= 0 && area[k] == '9') {
            area[k--] = '0';
        }
        if (k >= 0) {
            ++area[k];
        } else {
            // A carry out of the first digit: 1 followed by zeros, one more place before the point; after
            // the point the count of digits stays, so one more is written.
            ++out.decimalPoint;
            if (last > 0) {
                area[0] = '1';
            }
            if (!significant) {
                area[end++] = last > 0 ? '0' : '1';
            }
        }
    }
    area[end] = '\0';
}

void layoutE(TextBuilder& t, double value, int precision, bool upper) {
    Digits d;
    generateDigits(value, precision + 1, true, d);
    if (d.negative) {
        t.put('-');
    }
    const size_t len = d.length();
    t.put(len > 0 ? d.area[0] : '0');
    if (precision > 0) {
        t.put('.');
        for (int k = 1; k <= precision; ++k) {
            t.put(static_cast<size_t>(k) < len ? d.area[k] : '0');
        }
    }
    t.put(upper ? 'E' : 'e');
    int exponent = value == 0 ? 0 : d.decimalPoint - 1;
    t.put(exponent < 0 ? '-' : '+');
    if (exponent < 0) {
        exponent = -exponent;
    }
    char digits[12];
    int nd = 0;
    do {
        digits[nd++] = static_cast<char>('0' + exponent % 10);
        exponent /= 10;
    } while (exponent != 0);
    for (int k = nd; k < 3; ++k) {
        t.put('0');
    }
    while (nd > 0) {
        t.put(digits[--nd]);
    }
}

void layoutF(TextBuilder& t, double value, int precision) {
    Digits d;
    generateDigits(value, precision, false, d);
    if (d.negative) {
        t.put('-');
    }
    const size_t len = d.length();
    if (len == 0) {
        t.put('0');
        if (precision > 0) {
            t.put('.');
            t.putRepeated('0', precision);
        }
        return;
    }
    if (d.decimalPoint > 0) {
        const size_t whole = static_cast<size_t>(d.decimalPoint);
        for (size_t k = 0; k < whole; ++k) {
            t.put(k < len ? d.area[k] : '0');
        }
        if (precision > 0) {
            t.put('.');
        }
        for (size_t k = whole; k < len; ++k) {
            t.put(d.area[k]);
        }
        return;
    }
    t.put("0.");
    t.putRepeated('0', -static_cast<long long>(d.decimalPoint));
    t.put(d.area);
}

void layoutG(TextBuilder& t, double value, int precision, bool upper) {
    Digits d;
    generateDigits(value, precision, true, d);
    const int x = d.decimalPoint - 1;
    if (x < -4 || x > precision - 1) {
        layoutE(t, value, precision - 1, upper);
    } else {
        layoutF(t, value, precision - d.decimalPoint);
    }
}

// Formats one floating value into buf; the leading minus sign stays in the text. Returns the length, or 0
// when the text does not fit (the conversion then prints nothing).
size_t formatFloating(double value, char type, int precision, char* buf, size_t cap) {
    TextBuilder t(buf, cap);
    const bool upper = type == 'E' || type == 'G';
    if (!std::isfinite(value)) {
        // The digit generator has no special case for these; print the usual names.
        if (std::signbit(value)) {
            t.put('-');
        }
        t.put(std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf"));
    } else if (type == 'e' || type == 'E') {
        layoutE(t, value, precision, upper);
    } else if (type == 'f') {
        layoutF(t, value, precision);
    } else {
        layoutG(t, value, precision, upper);
    }
    return t.ok() ? t.length() : 0;
}

// Counted string record of the Z conversion.
struct CountedString {
    short length;  // in bytes
    short maximumLength;
    void* buffer;
};

template <class C>
class Formatter {
public:
    explicit Formatter(Sink<C>& sink) : sink_(sink) {}

    // 0 when the whole format was processed (the sink may have run out of room), -1 when it was rejected.
    int run(const C* format, va_list& ap);

private:
    int convert(C type, va_list& ap);
    void integer(C type, va_list& ap);
    void floating(C type, va_list& ap);
    bool character(C type, va_list& ap);
    bool string(C type, va_list& ap);
    bool counted(va_list& ap);
    // Length of the text in sink characters, or -1 when it cannot be converted.
    long long measure(const Text& text) const;
    void emitText(const Text& text);
    void emitAscii(const char* s, size_t n) {
        if constexpr (sizeof(C) == 1) {
            sink_.putRun(reinterpret_cast<const C*>(s), n);
            return;
        }
        for (size_t k = 0; k < n; ++k) {
            sink_.put(static_cast<C>(static_cast<unsigned char>(s[k])));
        }
    }
    // Pads, prefixes and writes one conversion's text; false when the text cannot be converted.
    bool output(const Text& text);
    bool wideArgument(C type) const;

    Sink<C>& sink_;
    unsigned flags_ = 0;
    int width_ = 0;
    int precision_ = -1;
    char prefix_[3] = {};
    char text_[kTextSize + 2];
    wchar_t wideChar_ = 0;
};

template <class C>
bool Formatter<C>::wideArgument(C type) const {
    const bool upper = type == C('C') || type == C('S');
    if constexpr (sizeof(C) == 1) {
        // 8-bit format: wide with l or w, and C and S are wide unless h is given.
        return (flags_ & (kLong | kWide)) != 0 || (upper && (flags_ & kShort) == 0);
    } else {
        // Wide format: c and s are wide unless h is given, C and S are 8-bit unless l or w is given.
        if ((flags_ & kShort) != 0) {
            return false;
        }
        return !upper || (flags_ & (kLong | kWide)) != 0;
    }
}

template <class C>
int Formatter<C>::run(const C* format, va_list& ap) {
    int state = kNormal;
    for (const C* f = format; *f != C(0); ++f) {
        const C ch = *f;
        state = kNextState[classOf(ch)][state];
        switch (state) {
            case kNormal: {
                // Literal text runs to the next '%' without leaving this state: copy it whole.
                const C* end = nextDirective(f + 1);
                sink_.putRun(f, static_cast<size_t>(end - f));
                f = end - 1;
                break;
            }
            case kPercent: {
                flags_ = 0;
                width_ = 0;
                precision_ = -1;
                prefix_[0] = '\0';
                // The usual directives, a conversion right after the '%' or after l or ll, take the steps the table
                // would take without a turn of the walk per character.
                const C* type = f + 1;
                if (*type == C('l')) {
                    const bool twice = type[1] == C('l');
                    type += twice ? 2 : 1;
                    if (classOf(*type) == kTypeClass) flags_ |= twice ? kInt64 : kLong;
                }
                if (classOf(*type) == kTypeClass) {
                    f = type;
                    state = kType;
                    if (convert(*type, ap) != 0) {
                        return -1;
                    }
                }
                break;
            }
            case kFlag:
                switch (static_cast<int>(ch)) {
                    case ' ':
                        flags_ |= kSpace;
                        break;
                    case '#':
                        flags_ |= kAlternate;
                        break;
                    case '+':
                        flags_ |= kPlus;
                        break;
                    case '-':
                        flags_ |= kMinus;
                        break;
                    case '0':
                        flags_ |= kZero;
                        break;
                    default:
                        break;
                }
                break;
            case kWidth:
                if (ch == C('*')) {
                    const int w = va_arg(ap, int);
                    if (w < 0) {
                        flags_ |= kMinus;
                        width_ = w == INT_MIN ? INT_MAX : -w;
                    } else {
                        width_ = w;
                    }
                } else {
                    width_ = accumulate(width_, static_cast<int>(ch - C('0')));
                }
                break;
            case kDot:
                precision_ = 0;
                break;
            case kPrecision:
                if (ch == C('*')) {
                    const int p = va_arg(ap, int);
                    precision_ = p < 0 ? -1 : p;
                } else {
                    precision_ = accumulate(precision_, static_cast<int>(ch - C('0')));
                }
                break;
            case kSize:
                switch (static_cast<int>(ch)) {
                    case 'h':
                        flags_ |= kShort;
                        break;
                    case 'l':
                        if (f[1] == C('l')) {
                            flags_ |= kInt64;
                            ++f;
                        } else {
                            flags_ |= kLong;
                        }
                        break;
                    case 'w':
                        flags_ |= kWide;
                        break;
                    case 'I':
                        if (f[1] == C('6') && f[2] == C('4')) {
                            flags_ |= kInt64;
                            f += 2;
                        } else if (f[1] == C('3') && f[2] == C('2')) {
                            flags_ &= ~kInt64;
                            f += 2;
                        } else if (f[1] == C('d') || f[1] == C('i') || f[1] == C('o') || f[1] == C('u') ||
                                   f[1] == C('x') || f[1] == C('X')) {
                            // I before an integer conversion changes nothing.
                        } else {
                            // Not a size after all: the I is ordinary text.
                            state = kNormal;
                            sink_.put(ch);
                        }
                        break;
                    default:  // F, L and N change nothing.
                        break;
                }
                break;
            case kType:
                if (convert(ch, ap) != 0) {
                    return -1;
                }
                break;
            default:  // kInvalid: an unknown character inside a directive, %n, %a, %A.
                return -1;
        }
        if (sink_.overflow()) {
            return 0;
        }
    }
    return (state == kNormal || state == kType) ? 0 : -1;
}

template <class C>
int Formatter<C>::convert(C type, va_list& ap) {
    switch (static_cast<int>(type)) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
        case 'p':
            integer(type, ap);
            return 0;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            floating(type, ap);
            return 0;
        case 'c':
        case 'C':
            return character(type, ap) ? 0 : -1;
        case 's':
        case 'S':
            return string(type, ap) ? 0 : -1;
        case 'Z':
            return counted(ap) ? 0 : -1;
        default:
            return -1;
    }
}

template <class C>
void Formatter<C>::integer(C type, va_list& ap) {
    const bool isSigned = type == C('d') || type == C('i');
    unsigned base = 10;
    bool upper = false;
    unsigned long long magnitude = 0;
    if (isSigned) {
        flags_ |= kSigned;
    }
    if (type == C('p')) {
        // The pointer's full width, upper-case, with as many digits as the pointer has.
        magnitude = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
        base = 16;
        upper = true;
        precision_ = static_cast<int>(2 * sizeof(void*));
        if ((flags_ & kAlternate) != 0 && magnitude != 0) {
            std::memcpy(prefix_, "0X", 3);
        }
    } else {
        if (type == C('o')) {
            base = 8;
        } else if (type == C('x') || type == C('X')) {
            base = 16;
            upper = type == C('X');
        }
        // The argument's width: 64-bit with ll or I64, 16-bit with h, the platform's long with l, else int.
        long long value = 0;
        unsigned long long bits = 0;
        int width = 32;
        if ((flags_ & kInt64) != 0) {
            value = va_arg(ap, long long);
            width = 64;
        } else if ((flags_ & kShort) != 0) {
            value = isSigned ? static_cast<short>(va_arg(ap, int))
                             : static_cast<long long>(static_cast<unsigned short>(va_arg(ap, int)));
            width = 16;
        } else if ((flags_ & kLong) != 0) {
            value = isSigned ? va_arg(ap, long) : static_cast<long long>(va_arg(ap, unsigned long));
            width = static_cast<int>(sizeof(long) * CHAR_BIT);
        } else {
            value = isSigned ? va_arg(ap, int) : static_cast<long long>(va_arg(ap, unsigned int));
        }
        bits = static_cast<unsigned long long>(value);
        if (isSigned && value < 0) {
            flags_ |= kNegative;
            bits = 0 - bits;
        }
        if (width < 64) {
            bits &= (1ULL << width) - 1;
        }
        magnitude = bits;
        if (precision_ < 0) {
            precision_ = 1;
        } else {
            flags_ &= ~kZero;
            if (precision_ > kMaxPrecision) {
                precision_ = kMaxPrecision;
            }
        }
        if (base == 16 && (flags_ & kAlternate) != 0 && magnitude != 0) {
            std::memcpy(prefix_, upper ? "0X" : "0x", 3);
        }
    }
    char* const end = text_ + sizeof text_;
    char* p = end;
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int wanted = precision_;
    // A constant base in each loop: the divisions become multiplications and shifts.
    if (base == 10) {
        // Two digits per division, then the zeros the precision asks for (none for a zero of precision 0).
        while (magnitude >= 100) {
            p -= 2;
            std::memcpy(p, kDigitPairs.data() + 2 * (magnitude % 100), 2);
            magnitude /= 100;
        }
        if (magnitude >= 10) {
            p -= 2;
            std::memcpy(p, kDigitPairs.data() + 2 * magnitude, 2);
        } else if (magnitude != 0) {
            *--p = static_cast<char>('0' + magnitude);
        }
        while (end - p < wanted) {
            *--p = '0';
        }
    } else if (base == 16) {
        while (wanted-- > 0 || magnitude != 0) {
            *--p = digits[magnitude & 15];
            magnitude >>= 4;
        }
    } else {
        while (wanted-- > 0 || magnitude != 0) {
            *--p = static_cast<char>('0' + (magnitude & 7));
            magnitude >>= 3;
        }
    }
    if (base == 8 && (flags_ & kAlternate) != 0 && (p == end || *p != '0')) {
        *--p = '0';
    }
    if ((flags_ & kNegative) != 0) {
        std::memcpy(prefix_, "-", 2);
    } else if (isSigned && (flags_ & kPlus) != 0) {
        std::memcpy(prefix_, "+", 2);
    } else if (isSigned && (flags_ & kSpace) != 0) {
        std::memcpy(prefix_, " ", 2);
    }
    Text t;
    t.narrow = p;
    t.length = static_cast<size_t>(end - p);
    (void)output(t);
}

template <class C>
void Formatter<C>::floating(C type, va_list& ap) {
    const double value = va_arg(ap, double);
    flags_ |= kSigned;
    if (precision_ < 0) {
        precision_ = 6;
    } else if (precision_ == 0 && (type == C('g') || type == C('G'))) {
        precision_ = 1;
    }
    if (precision_ > kMaxPrecision) {
        precision_ = kMaxPrecision;
    }
    char* heap = nullptr;
    char* buf = text_;
    size_t cap = kTextSize;
    if (precision_ >= kHeapPrecision) {
        cap = static_cast<size_t>(precision_) + kDigitArea;
        heap = static_cast<char*>(std::malloc(cap));
        if (heap != nullptr) {
            buf = heap;
        } else {
            cap = kTextSize;
            precision_ = kHeapPrecision - 1;
        }
    }
    if (!std::isfinite(value)) {
        flags_ &= ~kZero;
    }
    size_t len = formatFloating(value, static_cast<char>(type), precision_, buf, cap);
    const char* s = buf;
    if (len > 0 && *s == '-') {
        flags_ |= kNegative;
        ++s;
        --len;
    }
    if ((flags_ & kNegative) != 0) {
        std::memcpy(prefix_, "-", 2);
    } else if ((flags_ & kPlus) != 0) {
        std::memcpy(prefix_, "+", 2);
    } else if ((flags_ & kSpace) != 0) {
        std::memcpy(prefix_, " ", 2);
    }
    if (len > 0) {
        Text t;
        t.narrow = s;
        t.length = len;
        (void)output(t);
    }
    std::free(heap);
}

template <class C>
bool Formatter<C>::character(C type, va_list& ap) {
    Text t;
    t.length = 1;
    if constexpr (sizeof(C) == 1) {
        if (wideArgument(type)) {
            const wchar_t wc = static_cast<wchar_t>(va_arg(ap, wint_t));
            std::mbstate_t st{};
            const size_t n = std::wcrtomb(text_, wc, &st);
            if (n == static_cast<size_t>(-1)) {
                return true;  // not convertible: the directive prints nothing at all
            }
            t.narrow = text_;
            t.length = n;
        } else {
            text_[0] = static_cast<char>(va_arg(ap, int));
            t.narrow = text_;
        }
        t.kind = TextKind::Narrow;
    } else {
        if (wideArgument(type)) {
            wideChar_ = static_cast<wchar_t>(va_arg(ap, wint_t));
        } else {
            const wint_t wc = std::btowc(static_cast<unsigned char>(va_arg(ap, int)));
            if (wc == WEOF) {
                return true;
            }
            wideChar_ = static_cast<wchar_t>(wc);
        }
        t.kind = TextKind::Wide;
        t.wide = &wideChar_;
    }
    return output(t);
}

template <class C>
bool Formatter<C>::string(C type, va_list& ap) {
    Text t;
    const size_t limit = precision_ < 0 ? SIZE_MAX : static_cast<size_t>(precision_);
    if (wideArgument(type)) {
        const wchar_t* s = va_arg(ap, const wchar_t*);
        t.kind = TextKind::Wide;
        t.wide = s != nullptr ? s : L"(null)";
        t.length = boundedLength(t.wide, limit);
    } else {
        const char* s = va_arg(ap, const char*);
        t.kind = TextKind::Narrow;
        t.narrow = s != nullptr ? s : "(null)";
        t.length = boundedLength(t.narrow, limit);
    }
    return output(t);
}

template <class C>
bool Formatter<C>::counted(va_list& ap) {
    const auto* rec = va_arg(ap, const CountedString*);
    Text t;
    const bool wide = (flags_ & (kWide | kLong)) != 0;
    if (rec == nullptr || rec->buffer == nullptr) {
        t.kind = TextKind::Narrow;
        t.narrow = "(null)";
        t.length = 6;
    } else if (wide) {
        t.kind = TextKind::Wide;
        t.wide = static_cast<const wchar_t*>(rec->buffer);
        t.length = rec->length > 0 ? static_cast<size_t>(rec->length) / sizeof(wchar_t) : 0;
    } else {
        t.kind = TextKind::Narrow;
        t.narrow = static_cast<const char*>(rec->buffer);
        t.length = rec->length > 0 ? static_cast<size_t>(rec->length) : 0;
    }
    return output(t);
}

template <class C>
long long Formatter<C>::measure(const Text& text) const {
    if (text.kind == TextKind::Ascii) {
        return static_cast<long long>(text.length);
    }
    if constexpr (sizeof(C) == 1) {
        if (text.kind == TextKind::Narrow) {
            return static_cast<long long>(text.length);
        }
        std::mbstate_t st{};
        char tmp[MB_LEN_MAX];
        long long total = 0;
        for (size_t k = 0; k < text.length; ++k) {
            const size_t n = std::wcrtomb(tmp, text.wide[k], &st);
            if (n == static_cast<size_t>(-1)) {
                return -1;
            }
            total += static_cast<long long>(n);
        }
        return total;
    } else {
        if (text.kind == TextKind::Wide) {
            return static_cast<long long>(text.length);
        }
        std::mbstate_t st{};
        long long total = 0;
        size_t k = 0;
        while (k < text.length) {
            wchar_t wc = 0;
            const size_t n = std::mbrtowc(&wc, text.narrow + k, text.length - k, &st);
            if (n == static_cast<size_t>(-2)) {
                break;  // a character cut by the precision is left out
            }
            if (n == static_cast<size_t>(-1)) {
                return -1;
            }
            k += n == 0 ? 1 : n;
            ++total;
        }
        return total;
    }
}

template <class C>
void Formatter<C>::emitText(const Text& text) {
    if (text.kind == TextKind::Ascii) {
        emitAscii(text.narrow, text.length);
        return;
    }
    if constexpr (sizeof(C) == 1) {
        if (text.kind == TextKind::Narrow) {
            sink_.putRun(text.narrow, text.length);
            return;
        }
        std::mbstate_t st{};
        char tmp[MB_LEN_MAX];
        for (size_t k = 0; k < text.length && !sink_.overflow(); ++k) {
            const size_t n = std::wcrtomb(tmp, text.wide[k], &st);
            for (size_t j = 0; j < n && n != static_cast<size_t>(-1); ++j) {
                sink_.put(tmp[j]);
            }
        }
    } else {
        if (text.kind == TextKind::Wide) {
            for (size_t k = 0; k < text.length && !sink_.overflow(); ++k) {
                sink_.put(text.wide[k]);
            }
            return;
        }
        std::mbstate_t st{};
        size_t k = 0;
        while (k < text.length && !sink_.overflow()) {
            wchar_t wc = 0;
            const size_t n = std::mbrtowc(&wc, text.narrow + k, text.length - k, &st);
            if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
                break;
            }
            k += n == 0 ? 1 : n;
            sink_.put(wc);
        }
    }
}

template <class C>
bool Formatter<C>::output(const Text& text) {
    if (width_ == 0 && prefix_[0] == '\0' && (text.kind == TextKind::Ascii || (sizeof(C) == 1 && text.kind == TextKind::Narrow))) {
        // Nothing to pad or prefix, nothing to convert.
        emitText(text);
        return true;
    }
    const long long len = measure(text);
    if (len < 0) {
        return false;
    }
    const long long prefixLen = static_cast<long long>(std::strlen(prefix_));
    const long long padding = static_cast<long long>(width_) - len - prefixLen;
    const bool left = (flags_ & kMinus) != 0;
    const bool zero = (flags_ & kZero) != 0;
    if (!left && !zero) {
        sink_.putRepeated(C(' '), padding);
    }
    emitAscii(prefix_, static_cast<size_t>(prefixLen));
    if (zero && !left) {
        sink_.putRepeated(C('0'), padding);
    }
    emitText(text);
    if (left) {
        sink_.putRepeated(C(' '), padding);
    }
    return true;
}

constexpr int kTruncated = -2;

// Runs the formatter into capacity positions of dest. The count on success; otherwise the last position
// is terminated and the result is kTruncated (out of room) or -1 (format rejected).
template <class C>
int formatInto(C* dest, size_t capacity, const C* format, va_list argList) {
    va_list ap;
    va_copy(ap, argList);
    Sink<C> sink(dest, capacity);
    Formatter<C> formatter(sink);
    const int rc = formatter.run(format, ap);
    va_end(ap);
    if (rc == 0 && !sink.overflow() && sink.roomForTerminator()) {
        sink.terminate();
        return sink.count();
    }
    dest[capacity - 1] = C(0);
    return rc != 0 ? -1 : kTruncated;
}

template <class C>
int boundedPrint(C* strDest, size_t destMax, const C* format, va_list argList) {
    if (format == nullptr) {
        if (strDest != nullptr && destMax != 0) {
            strDest[0] = C(0);
        }
        return -1;
    }
    if (strDest == nullptr) {
        return -1;
    }
    if (badCapacity<C>(destMax)) {
        if (destMax != 0) {
            strDest[0] = C(0);
        }
        return -1;
    }
    const int rc = formatInto(strDest, destMax, format, argList);
    if (rc < 0) {
        strDest[0] = C(0);
        return -1;
    }
    return rc;
}

int boundedPrintN(char* strDest, size_t destMax, size_t count, const char* format, va_list argList) {
    if (format == nullptr) {
        if (strDest != nullptr && destMax != 0) {
            strDest[0] = '\0';
        }
        return -1;
    }
    if (strDest == nullptr) {
        return -1;
    }
    if (badCapacity<char>(destMax) || count > QOR_MAX_BYTES - 1) {
        if (destMax != 0) {
            strDest[0] = '\0';
        }
        return -1;
    }
    if (count < destMax) {
        // The text may be cut to count characters; the cut text stays.
        const int rc = formatInto(strDest, count + 1, format, argList);
        if (rc == kTruncated) {
            return -1;
        }
        if (rc < 0) {
            strDest[0] = '\0';
        }
        return rc;
    }
    const int rc = formatInto(strDest, destMax, format, argList);
    strDest[destMax - 1] = '\0';
    if (rc < 0) {
        strDest[0] = '\0';
        return -1;
    }
    return rc;
}

}  // namespace
}  // namespace securec_detail

namespace d = securec_detail;

SECUREC_BEGIN

int vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList) {
    return d::boundedPrint(strDest, destMax, format, argList);
}

int sprintf_s(char* strDest, size_t destMax, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int rc = vsprintf_s(strDest, destMax, format, ap);
    va_end(ap);
    return rc;
}

int vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList) {
    return d::boundedPrintN(strDest, destMax, count, format, argList);
}

int snprintf_s(char* strDest, size_t destMax, size_t count, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int rc = vsnprintf_s(strDest, destMax, count, format, ap);
    va_end(ap);
    return rc;
}

int vswprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, va_list argList) {
    return d::boundedPrint(strDest, destMax, format, argList);
}

int swprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int rc = vswprintf_s(strDest, destMax, format, ap);
    va_end(ap);
    return rc;
}

SECUREC_END
