// Bounded formatted input: one scanner over strings, files and standard input, for 8-bit and wide text.
// Every character, string and scan-set field comes with the capacity of its target.
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <type_traits>

#include "hexdigit/hex_digit.h"
#include "securec_internal.h"

namespace securec_detail {
namespace {

constexpr int kEnd = -1;   // the source has no more characters
constexpr int kStop = -2;  // the field's width is used up; nothing was read

constexpr size_t kFileBlock = 1024;

// Where the scanner's characters come from. One character of push-back; the consumed count is what %n
// reports and where a file is left positioned afterwards.
template <class C>
class Source {
public:
    Source(const C* text, size_t length) : kind_(Kind::String), text_(text), left_(length) {}

    // A file (or standard input). A seekable 8-bit file is read in blocks and repositioned at the end;
    // anything else is read one character at a time and the unread character is pushed back into it.
    Source(FILE* file, bool blocks) : file_(file) {
        if constexpr (sizeof(C) == 1) {
            start_ = blocks ? ftello(file) : -1;
            kind_ = start_ >= 0 ? Kind::Blocks : Kind::Stream;
        } else {
            kind_ = Kind::Stream;
        }
    }

    ~Source() { finish(); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    int get() {
        if (pending_ != kEnd) {
            const int ch = pending_;
            pending_ = kEnd;
            ++consumed_;
            return ch;
        }
        const int ch = fetch();
        if (ch != kEnd) {
            ++consumed_;
        }
        return ch;
    }

    void unget(int ch) {
        if (ch < 0) {
            return;  // nothing was read
        }
        pending_ = ch;
        --consumed_;
    }

    bool atEnd() {
        const int ch = get();
        if (ch == kEnd) {
            return true;
        }
        unget(ch);
        return false;
    }

    long long consumed() const { return consumed_; }

private:
    enum class Kind { String, Blocks, Stream };

    int fetch() {
        switch (kind_) {
            case Kind::String:
                if (left_ == 0) {
                    return kEnd;
                }
                --left_;
                return code(*text_++);
            case Kind::Blocks:
                return fetchBlock();
            case Kind::Stream:
            default:
                if constexpr (sizeof(C) == 1) {
                    const int ch = std::getc(file_);
                    return ch == EOF ? kEnd : ch;
                } else {
                    const wint_t ch = std::fgetwc(file_);
                    return ch == WEOF ? kEnd : static_cast<int>(ch);
                }
        }
    }

    static int code(C ch) {
        if constexpr (sizeof(C) == 1) {
            return static_cast<unsigned char>(ch);
        } else {
            return static_cast<int>(ch);
        }
    }

    int fetchBlock() {
        if (blockPos_ == blockLen_) {
            if (block_ == nullptr) {
                block_ = static_cast<unsigned char*>(std::malloc(kFileBlock));
                if (block_ == nullptr) {
                    return kEnd;
                }
            }
            blockLen_ = std::fread(block_, 1, kFileBlock, file_);
            blockPos_ = 0;
            if (firstBlock_) {
                firstBlock_ = false;
                if (blockLen_ >= 3 && block_[0] == 0xEF && block_[1] == 0xBB && block_[2] == 0xBF) {
                    blockPos_ = 3;
                    bom_ = 3;
                }
            }
            if (blockPos_ == blockLen_) {
                return kEnd;
            }
        }
        return block_[blockPos_++];
    }

    void finish() {
        if (kind_ == Kind::Blocks) {
            std::free(block_);
            block_ = nullptr;
            // Unread characters stay in the file; a skipped byte-order mark counts as read.
            std::clearerr(file_);
            (void)fseeko(file_, start_ + bom_ + consumed_, SEEK_SET);
        } else if (kind_ == Kind::Stream && pending_ != kEnd) {
            if constexpr (sizeof(C) == 1) {
                (void)std::ungetc(pending_, file_);
            } else {
                (void)std::ungetwc(static_cast<wint_t>(pending_), file_);
            }
        }
        pending_ = kEnd;
        kind_ = Kind::String;
        left_ = 0;
    }

    Kind kind_ = Kind::String;
    const C* text_ = nullptr;
    size_t left_ = 0;
    FILE* file_ = nullptr;
    off_t start_ = 0;
    off_t bom_ = 0;
    unsigned char* block_ = nullptr;
    size_t blockPos_ = 0;
    size_t blockLen_ = 0;
    bool firstBlock_ = true;
    int pending_ = kEnd;
    long long consumed_ = 0;
};

// Characters of a floating field: a stack buffer that moves to a doubling heap buffer when it fills.
class NumberText {
public:
    NumberText() = default;
    ~NumberText() {
        wipe(stack_, sizeof stack_);
        if (heap_) {
            wipe(buf_, cap_);
            std::free(buf_);
        }
    }
    NumberText(const NumberText&) = delete;
    NumberText& operator=(const NumberText&) = delete;

    bool add(char ch) {
        if (len_ + 1 >= cap_ && !grow()) {
            return false;
        }
        buf_[len_++] = ch;
        return true;
    }
    const char* text() {
        buf_[len_] = '\0';
        return buf_;
    }

private:
    static void wipe(char* p, size_t n) {
        volatile char* v = p;
        for (size_t k = 0; k < n; ++k) {
            v[k] = 0;
        }
    }
    bool grow() {
        if (cap_ >= (size_t{1} << 30)) {
            return false;
        }
        const size_t bigger = cap_ * 2;
        char* p = static_cast<char*>(std::calloc(bigger, 1));
        if (p == nullptr) {
            return false;
        }
        std::memcpy(p, buf_, len_);
        if (heap_) {
            wipe(buf_, cap_);
            std::free(buf_);
        }
        buf_ = p;
        cap_ = bigger;
        heap_ = true;
        return true;
    }

    char stack_[350] = {};
    char* buf_ = stack_;
    size_t cap_ = sizeof stack_;
    size_t len_ = 0;
    bool heap_ = false;
};

enum class Ending { FormatDone, Exhausted, Stopped, Error };

// Integer target widths.
enum class IntSize { Byte, Short, Int, Long, LongLong, Pointer };

// Ends the text in an 8-bit or a wide target at element index at.
void putTerminator(void* target, bool wide, size_t at) {
    if (wide) {
        static_cast<wchar_t*>(target)[at] = L'\0';
    } else {
        static_cast<char*>(target)[at] = '\0';
    }
}

template <class C>
class Scanner {
public:
    explicit Scanner(Source<C>& source) : src_(source) {}

    // The number of fields assigned; -1 when the input ended before any directive completed; -2 for a
    // null target pointer or a failed literal match after %.
    int run(const C* format, va_list& ap);

private:
    struct Directive {
        bool suppress = false;
        bool widthGiven = false;
        long long width = 0;
        int shortCount = 0;
        bool isLong = false;
        bool int64 = false;
        bool longDouble = false;
        bool wide = false;
        bool upper = false;  // S or C
        C type = 0;          // lower-cased conversion character
        C original = 0;
    };

    static bool isSpace(int ch) {
        if (ch < 0) {
            return false;
        }
        if constexpr (sizeof(C) == 1) {
            return std::isspace(ch) != 0;
        } else {
            return std::iswspace(static_cast<wint_t>(ch)) != 0;
        }
    }
    static bool isFieldBreak(int ch) {
        return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
    }
    // The next character of a numeric field, or kStop once the field's width is used up; taken counts what
    // the field has consumed.
    int nextInField(const Directive& d, long long& taken) {
        if (d.widthGiven && taken >= d.width) {
            return kStop;
        }
        const int ch = src_.get();
        if (ch != kEnd) {
            ++taken;
        }
        return ch;
    }
    void skipSpace() {
        int ch = 0;
        do {
            ch = src_.get();
        } while (isSpace(ch));
        src_.unget(ch);
    }
    bool wideTarget(const Directive& d) const {
        if constexpr (sizeof(C) == 1) {
            return d.isLong || d.wide || (d.upper && d.shortCount == 0);
        } else {
            if (d.shortCount != 0) {
                return false;
            }
            return !d.upper || d.isLong || d.wide;
        }
    }

    Ending text(const Directive& d, void* target, size_t capacity, const C* setBegin, const C* setEnd,
                bool invert);
    Ending integer(const Directive& d, void* target);
    Ending floating(const Directive& d, void* target);
    // Whether the format continues with a %n directive (which reads nothing, so it still runs at the end).
    static bool nextIsCount(const C* f) {
        if (*f++ != C('%')) {
            return false;
        }
        while (*f == C('*') || (*f >= C('0') && *f <= C('9')) || *f == C('h') || *f == C('l') || *f == C('I') ||
               *f == C('L') || *f == C('w') || *f == C('F') || *f == C('N') || *f == C('6') || *f == C('4') ||
               *f == C('3') || *f == C('2')) {
            ++f;
        }
        return *f == C('n');
    }
    static bool inSet(int ch, const C* begin, const C* end, bool invert);
    static void storeInteger(void* target, IntSize size, unsigned long long value);
    static IntSize sizeOf(const Directive& d) {
        if (d.int64) {
            return IntSize::LongLong;
        }
        if (d.shortCount >= 2) {
            return IntSize::Byte;
        }
        if (d.shortCount == 1) {
            return IntSize::Short;
        }
        return d.isLong ? IntSize::Long : IntSize::Int;
    }

    Source<C>& src_;
};

template <class C>
void Scanner<C>::storeInteger(void* target, IntSize size, unsigned long long value) {
    switch (size) {
        case IntSize::Byte: {
            const auto v = static_cast<unsigned char>(value);
            std::memcpy(target, &v, sizeof v);
            break;
        }
        case IntSize::Short: {
            const auto v = static_cast<unsigned short>(value);
            std::memcpy(target, &v, sizeof v);
            break;
        }
        case IntSize::Int: {
            const auto v = static_cast<unsigned int>(value);
            std::memcpy(target, &v, sizeof v);
            break;
        }
        case IntSize::Long: {
            const auto v = static_cast<unsigned long>(value);
            std::memcpy(target, &v, sizeof v);
            break;
        }
        case IntSize::LongLong:
            std::memcpy(target, &value, sizeof value);
            break;
        case IntSize::Pointer: {
            const auto v = static_cast<uintptr_t>(value);
            std::memcpy(target, &v, sizeof v);
            break;
        }
    }
}

template <class C>
bool Scanner<C>::inSet(int ch, const C* begin, const C* end, bool invert) {
    bool found = false;
    const C* p = begin;
    while (p < end && !found) {
        const int a = static_cast<int>(static_cast<std::make_unsigned_t<C>>(*p));
        if (p + 2 < end && p[1] == C('-')) {
            const int b = static_cast<int>(static_cast<std::make_unsigned_t<C>>(p[2]));
            const int lo = a < b ? a : b;
            const int hi = a < b ? b : a;
            found = ch >= lo && ch <= hi;
            p += 3;
        } else {
            found = ch == a;
            ++p;
        }
    }
    return found != invert;
}

template <class C>
Ending Scanner<C>::text(const Directive& d, void* target, size_t capacity, const C* setBegin, const C* setEnd,
                        bool invert) {
    const bool wideOut = wideTarget(d);
    const bool terminated = d.type != C('c');
    // Elements the field may fill; the terminator keeps one.
    const size_t limit = terminated ? capacity - 1 : capacity;
    size_t stored = 0;
    long long taken = 0;
    const long long width = d.widthGiven ? d.width : (d.type == C('c') ? 1 : LLONG_MAX);
    auto overflow = [&] {
        putTerminator(target, wideOut, 0);
        return Ending::Stopped;
    };
    while (taken < width) {
        const int ch = src_.get();
        if (ch == kEnd) {
            break;
        }
        const bool belongs = d.type == C('c')   ? true
                             : d.type == C('s') ? !isFieldBreak(ch)
                                                : inSet(ch, setBegin, setEnd, invert);
        if (!belongs) {
            src_.unget(ch);
            break;
        }
        ++taken;
        if (d.suppress) {
            continue;
        }
        if constexpr (sizeof(C) == 1) {
            if (wideOut) {
                // A multibyte character becomes one wide character; one that cannot be converted becomes '?'.
                wchar_t wc = L'?';
                std::mbstate_t st{};
                char byte = static_cast<char>(ch);
                size_t r = std::mbrtowc(&wc, &byte, 1, &st);
                while (r == static_cast<size_t>(-2)) {
                    const int more = src_.get();
                    if (more == kEnd) {
                        break;
                    }
                    byte = static_cast<char>(more);
                    r = std::mbrtowc(&wc, &byte, 1, &st);
                }
                if (r == static_cast<size_t>(-1) || r == static_cast<size_t>(-2)) {
                    wc = L'?';
                }
                if (stored + 1 > limit) {
                    return overflow();
                }
                static_cast<wchar_t*>(target)[stored++] = wc;
            } else {
                if (stored + 1 > limit) {
                    src_.unget(ch);
                    return overflow();
                }
                static_cast<char*>(target)[stored++] = static_cast<char>(ch);
            }
        } else {
            if (wideOut) {
                if (stored + 1 > limit) {
                    src_.unget(ch);
                    return overflow();
                }
                static_cast<wchar_t*>(target)[stored++] = static_cast<wchar_t>(ch);
            } else {
                char bytes[MB_LEN_MAX];
                std::mbstate_t st{};
                size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(ch), &st);
                if (n == static_cast<size_t>(-1)) {
                    bytes[0] = '?';
                    n = 1;
                }
                if (stored + n > limit) {
                    src_.unget(ch);
                    return overflow();
                }
                std::memcpy(static_cast<char*>(target) + stored, bytes, n);
                stored += n;
            }
        }
    }
    if (taken == 0) {
        return Ending::Stopped;
    }
    if (!d.suppress && terminated) {
        putTerminator(target, wideOut, stored);
    }
    return Ending::FormatDone;
}

// Above every base, for a character that is no digit.
int digitValue(int ch) {
    const int value = hexdigit::Value(ch);
    return value < 0 ? 99 : value;
}

template <class C>
Ending Scanner<C>::integer(const Directive& d, void* target) {
    long long taken = 0;
    auto next = [&] { return nextInField(d, taken); };
    int base = 10;
    if (d.type == C('o')) {
        base = 8;
    } else if (d.type == C('x') || d.type == C('p')) {
        base = 16;
    }
    bool negative = false;
    bool anyDigit = false;
    unsigned long long value = 0;
    int ch = next();
    if (ch == '+' || ch == '-') {
        negative = ch == '-';
        ch = next();
    }
    if ((d.type == C('x') || d.type == C('i')) && ch == '0') {
        anyDigit = true;
        ch = next();
        if (ch == 'x' || ch == 'X') {
            base = 16;
            ch = next();
        } else if (d.type == C('i')) {
            base = 8;
        }
    }
    for (;;) {
        const int v = ch >= 0 ? digitValue(ch) : 99;
        if (v >= base) {
            break;
        }
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(v);
        anyDigit = true;
        ch = next();
    }
    src_.unget(ch);
    if (!anyDigit) {
        return Ending::Stopped;
    }
    if (negative) {
        value = 0 - value;
    }
    if (!d.suppress) {
        storeInteger(target, d.type == C('p') ? IntSize::Pointer : sizeOf(d), value);
    }
    return Ending::FormatDone;
}

template <class C>
Ending Scanner<C>::floating(const Directive& d, void* target) {
    long long taken = 0;
    auto next = [&] { return nextInField(d, taken); };
    const char* point = std::localeconv()->decimal_point;
    const int decimalPoint = (point != nullptr && point[0] != '\0') ? static_cast<unsigned char>(point[0]) : '.';
    NumberText buf;
    bool ok = true;
    int digits = 0;
    auto isDigit = [](int ch) { return ch >= '0' && ch <= '9'; };
    int ch = next();
    if (ch == '+' || ch == '-') {
        ok = buf.add(static_cast<char>(ch));
        ch = next();
    }
    while (ok && isDigit(ch)) {
        ok = buf.add(static_cast<char>(ch));
        ++digits;
        ch = next();
    }
    if (ok && ch == decimalPoint) {
        ok = buf.add(static_cast<char>(ch));
        ch = next();
        while (ok && isDigit(ch)) {
            ok = buf.add(static_cast<char>(ch));
            ++digits;
            ch = next();
        }
    }
    if (ok && digits > 0 && (ch == 'e' || ch == 'E')) {
        ok = buf.add(static_cast<char>(ch));
        ch = next();
        if (ok && (ch == '+' || ch == '-')) {
            ok = buf.add(static_cast<char>(ch));
            ch = next();
        }
        while (ok && isDigit(ch)) {
            ok = buf.add(static_cast<char>(ch));
            ch = next();
        }
    }
    src_.unget(ch);
    if (!ok || digits == 0) {
        return Ending::Stopped;
    }
    if (!d.suppress) {
        const double value = std::strtod(buf.text(), nullptr);
        if (d.isLong || d.longDouble) {
            std::memcpy(target, &value, sizeof value);
        } else {
            const auto f = static_cast<float>(value);
            std::memcpy(target, &f, sizeof f);
        }
    }
    return Ending::FormatDone;
}

template <class C>
int Scanner<C>::run(const C* format, va_list& ap) {
    int assigned = 0;
    bool completed = false;
    Ending ending = Ending::FormatDone;
    const C* f = format;
    while (*f != C(0) && ending == Ending::FormatDone) {
        if (isSpace(static_cast<int>(static_cast<std::make_unsigned_t<C>>(*f)))) {
            while (isSpace(static_cast<int>(static_cast<std::make_unsigned_t<C>>(*f)))) {
                ++f;
            }
            skipSpace();
            continue;
        }
        if (*f != C('%')) {
            const int ch = src_.get();
            if (ch == kEnd) {
                ending = Ending::Exhausted;
            } else if (ch != static_cast<int>(static_cast<std::make_unsigned_t<C>>(*f))) {
                src_.unget(ch);
                ending = Ending::Stopped;
            } else {
                ++f;
            }
            continue;
        }
        ++f;
        Directive d;
        if (*f == C('*')) {
            d.suppress = true;
            ++f;
        }
        while (*f >= C('0') && *f <= C('9')) {
            d.widthGiven = true;
            if (d.width < (LLONG_MAX - 9) / 10) {
                d.width = d.width * 10 + static_cast<long long>(*f - C('0'));
            }
            ++f;
        }
        for (bool more = true; more;) {
            switch (static_cast<int>(*f)) {
                case 'h':
                    ++d.shortCount;
                    ++f;
                    break;
                case 'l':
                    if (f[1] == C('l')) {
                        d.int64 = true;
                        f += 2;
                    } else {
                        d.isLong = true;
                        ++f;
                    }
                    break;
                case 'I':
                    if (f[1] == C('6') && f[2] == C('4')) {
                        d.int64 = true;
                        f += 3;
                    } else if (f[1] == C('3') && f[2] == C('2')) {
                        d.int64 = false;
                        f += 3;
                    } else if (f[1] == C('d') || f[1] == C('i') || f[1] == C('o') || f[1] == C('x') ||
                               f[1] == C('X')) {
                        ++f;
                    } else {
                        more = false;
                    }
                    break;
                case 'L':
                    d.longDouble = true;
                    ++f;
                    break;
                case 'w':
                    d.wide = true;
                    ++f;
                    break;
                case 'F':
                case 'N':
                    ++f;
                    break;
                default:
                    more = false;
                    break;
            }
        }
        if (*f == C(0)) {
            ending = Ending::Stopped;  // the format ends inside a directive
            break;
        }
        d.original = *f++;
        d.upper = d.original == C('S') || d.original == C('C');
        d.type = (d.original >= C('A') && d.original <= C('Z')) ? C(d.original - C('A') + C('a')) : d.original;
        const C t = d.type;
        const bool isConversion = t == C('c') || t == C('s') || t == C('[') || t == C('d') || t == C('i') ||
                                  t == C('o') || t == C('u') || t == C('x') || t == C('p') || t == C('e') ||
                                  t == C('f') || t == C('g') || t == C('n');
        if (!isConversion) {
            // Such as %%: the character itself must come next, after white space.
            skipSpace();
            const int ch = src_.get();
            if (ch == kEnd) {
                ending = Ending::Exhausted;
            } else if (ch != static_cast<int>(static_cast<std::make_unsigned_t<C>>(d.original))) {
                src_.unget(ch);
                ending = Ending::Error;
            } else {
                completed = true;
            }
            continue;
        }
        // A scan set runs to its closing bracket; a bracket right after [ or [^ is a member.
        const C* setBegin = nullptr;
        const C* setEnd = nullptr;
        bool invert = false;
        bool unclosed = false;
        if (t == C('[')) {
            if (*f == C('^')) {
                invert = true;
                ++f;
            }
            setBegin = f;
            if (*f == C(']')) {
                ++f;
            }
            while (*f != C(0) && *f != C(']')) {
                ++f;
            }
            if (*f == C(0)) {
                unclosed = true;
            } else {
                setEnd = f++;
            }
        }
        if (t != C('c') && t != C('[') && t != C('n')) {
            skipSpace();
        }
        if (t != C('n') && src_.atEnd()) {
            ending = Ending::Exhausted;
            break;
        }
        if (d.widthGiven && d.width == 0) {
            ending = Ending::Stopped;
            break;
        }
        void* target = nullptr;
        size_t capacity = 0;
        const bool isText = t == C('c') || t == C('s') || t == C('[');
        if (!d.suppress) {
            target = va_arg(ap, void*);
            if (target == nullptr) {
                ending = Ending::Error;
                break;
            }
            if (isText) {
                capacity = va_arg(ap, unsigned int);
                const size_t limit = wideTarget(d) ? QOR_MAX_WCHARS : QOR_MAX_BYTES;
                if (capacity == 0 || capacity > limit) {
                    ending = Ending::Stopped;
                    break;
                }
            }
        }
        if (unclosed) {
            if (target != nullptr) {
                putTerminator(target, wideTarget(d), 0);
            }
            ending = Ending::Stopped;
            break;
        }
        Ending r = Ending::FormatDone;
        if (isText) {
            r = text(d, target, capacity, setBegin, setEnd, invert);
        } else if (t == C('e') || t == C('f') || t == C('g')) {
            r = floating(d, target);
        } else if (t == C('n')) {
            if (!d.suppress) {
                storeInteger(target, sizeOf(d), static_cast<unsigned long long>(src_.consumed()));
            }
        } else {
            r = integer(d, target);
        }
        if (r != Ending::FormatDone) {
            ending = r;
            break;
        }
        completed = true;
        if (!d.suppress && t != C('n')) {
            ++assigned;
        }
        if (*f != C(0) && !nextIsCount(f) && src_.atEnd()) {
            ending = Ending::Exhausted;
        }
    }
    switch (ending) {
        case Ending::Exhausted:
            return (assigned == 0 && !completed) ? -1 : assigned;
        case Ending::Error:
            return -2;
        default:
            return assigned;
    }
}

template <class C>
int scanWith(Source<C>& source, const C* format, va_list argList) {
    va_list ap;
    va_copy(ap, argList);
    int rc = 0;
    {
        Scanner<C> scanner(source);
        rc = scanner.run(format, ap);
    }
    va_end(ap);
    return rc < 0 ? -1 : rc;
}

template <class C>
int scanString(const C* buffer, const C* format, va_list argList) {
    if (buffer == nullptr || format == nullptr || buffer[0] == C(0)) {
        return -1;
    }
    size_t length = 0;
    while (buffer[length] != C(0)) {
        ++length;
    }
    Source<C> source(buffer, length);
    return scanWith(source, format, argList);
}

template <class C>
int scanFile(FILE* stream, const C* format, va_list argList, bool blocks) {
    if (stream == nullptr || format == nullptr) {
        return -1;
    }
    Source<C> source(stream, blocks);
    return scanWith(source, format, argList);
}

}  // namespace
}  // namespace securec_detail

namespace d = securec_detail;

SECUREC_BEGIN

int vsscanf_s(const char* buffer, const char* format, va_list argList) {
    return d::scanString(buffer, format, argList);
}

int sscanf_s(const char* buffer, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int rc = vsscanf_s(buffer, format, ap);
    va_end(ap);
    return rc;
}

int vswscanf_s(const wchar_t* buffer, const wchar_t* format, va_list argList) {
    return d::scanString(buffer, format, argList);
}

int swscanf_s(const wchar_t* buffer, const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int rc = vswscanf_s(buffer, format, ap);
    va_end(ap);
    return rc;
}

int vfscanf_s(FILE* stream, const char* format, va_list argList) { return d::scanFile(stream, format, argList, true); }

int fscanf_s(FILE* stream, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int rc = vfscanf_s(stream, format, ap);
    va_end(ap);
    return rc;
}

int vfwscanf_s(FILE* stream, const wchar_t* format, va_list argList) {
    return d::scanFile(stream, format, argList, true);
}

int fwscanf_s(FILE* stream, const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int rc = vfwscanf_s(stream, format, ap);
    va_end(ap);
    return rc;
}

int vscanf_s(const char* format, va_list argList) { return d::scanFile(stdin, format, argList, false); }

int scanf_s(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int rc = vscanf_s(format, ap);
    va_end(ap);
    return rc;
}

int vwscanf_s(const wchar_t* format, va_list argList) { return d::scanFile(stdin, format, argList, false); }

int wscanf_s(const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int rc = vwscanf_s(format, ap);
    va_end(ap);
    return rc;
}

char* gets_s(char* buffer, size_t destMax) {
    if (buffer == nullptr || d::badCapacity<char>(destMax)) {
        return nullptr;
    }
    size_t n = 0;
    bool fits = true;
    int ch = EOF;
    while ((ch = std::getchar()) != EOF && ch != '\n') {
        if (n + 1 < destMax) {
            buffer[n++] = static_cast<char>(ch);
        } else {
            fits = false;  // the rest of the line is read and dropped
        }
    }
    if (!fits || (ch == EOF && n == 0) || std::ferror(stdin) != 0) {
        buffer[0] = '\0';
        return nullptr;
    }
    buffer[n] = '\0';
    return buffer;
}

SECUREC_END
