/*
 * Gives the rest of the code C-string, memory, character, errno and IPv4 helpers that accept null
 * where the C functions they wrap do not. The StrCmp overloads settle null and empty operands
 * first and hand only non-empty text to StrCmpUnsafe, which has no null checks. Where a length
 * parameter can be npos, that means no limit. The CharAt overloads differ by constness: reading
 * out of range yields a zero, asking for a writable reference throws.
 */
#include "brinx/base/base_func.h"

#include <arpa/inet.h>
#include <errno.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <ostream>

#include "brinx/base/base_exception.h"
#include "hexdigit/hex_digit.h"
#include "qorsecure/qorsecure.h"

namespace brinx {

// Never reads s[n], so s needs no terminator when n is its size.
size_t StrLenN(const char* s, size_t n) {
    if (s == nullptr || n == 0) return 0;
    size_t i = 0;
    while (i < n && s[i] != 0) ++i;
    return i;
}

char* StrCopy(char* dst, const char* src, size_t n) {
    if (dst == nullptr || dst == src) return dst;
    size_t len = (n == npos) ? (src ? std::strlen(src) : 0) : n;
    if (src == nullptr) len = 0;
    // With an explicit n the terminator goes to dst[n], so dst needs n + 1 bytes. A null src has
    // length 0 and gives the empty string.
    dst[len] = 0;
    for (size_t i = 0; i < len && src[i] != 0; ++i) dst[i] = src[i];
    return dst;
}

// Neither pointer may be null.
int StrCmpUnsafe(const char* a, const char* b, size_t n, bool ignoreCase) {
    if (!ignoreCase) return n == npos ? std::strcmp(a, b) : std::strncmp(a, b, n);
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    size_t left = n;
    while (*pa != 0 && *pb != 0 && left != 0) {
        const int ua = std::toupper(*pa);
        const int ub = std::toupper(*pb);
        if (ua != ub) return static_cast<unsigned char>(ua) - static_cast<unsigned char>(ub);
        ++pa;
        ++pb;
        // npos is left as it is, so it keeps meaning no limit.
        if (left != npos) --left;
    }
    if (left == 0) return 0;
    // At least one side is at its terminator here, so the shorter text sorts first: "ab" against
    // "ABC" without case gives 0 - 67 = -67.
    return static_cast<int>(*pa) - static_cast<int>(*pb);
}

namespace {
// Expects at least one side to be empty; two non-empty ones would come out as 1.
int emptyOrder(bool emptyA, bool emptyB) {
    if (emptyA && emptyB) return 0;
    return emptyA ? -1 : 1;
}
}  // namespace

// Null and "" are equal, and both sort before any other text.
int StrCmp(const char* a, const char* b, size_t n, bool ignoreCase) {
    if (a == b || n == 0) return 0;
    const bool ea = a == nullptr || *a == 0;
    const bool eb = b == nullptr || *b == 0;
    if (!ea && !eb) return StrCmpUnsafe(a, b, n, ignoreCase);
    return emptyOrder(ea, eb);
}

int StrCmp(istr a, istr b, size_t n, bool ignoreCase) {
    if (n == 0 || a.data() == b.data()) return 0;
    if (!a.empty() && !b.empty()) {
        // Both lengths are cut to n before the common part is compared. "ab" and "abc" agree over
        // 2 characters, then 2 < 3 gives -1; with n = 2 both lengths are 2 and the result is 0.
        const size_t la = a.size() < n ? a.size() : n;
        const size_t lb = b.size() < n ? b.size() : n;
        const int c = StrCmpUnsafe(a.data(), b.data(), la < lb ? la : lb, ignoreCase);
        if (c != 0) return c;
        return la == lb ? 0 : (la < lb ? -1 : 1);
    }
    return emptyOrder(a.empty(), b.empty());
}

// An empty prefix matches any s, even null, because a limit of 0 compares equal.
bool StrBeginWith(const char* s, istr prefix) { return StrCmp(s, prefix.data(), prefix.size()) == 0; }

bool StrIsAllDigits(const char* s) {
    if (s == nullptr || *s == 0) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

char* StrToUpper(char* s, size_t n) {
    if (s == nullptr) return nullptr;
    for (size_t i = 0; i < n && s[i] != 0; ++i) s[i] = CharToUpper(s[i]);
    return s;
}

char* StrToLower(char* s, size_t n) {
    if (s == nullptr) return nullptr;
    for (size_t i = 0; i < n && s[i] != 0; ++i) s[i] = CharToLower(s[i]);
    return s;
}

// The cast matters for bytes above 127: where char is signed they are negative, and toupper is
// undefined for such values.
char CharToUpper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char CharToLower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

void StrTrimRight(std::string& s) {
    size_t n = s.size();
    while (n > 0 && CharIsSpace(s[n - 1])) --n;
    s.erase(n);
}

void StrTrimRight(std::wstring& s) {
    size_t n = s.size();
    while (n > 0 && CharIsSpace(s[n - 1])) --n;
    s.erase(n);
}

void trimLeftRight(std::string& s, char c) {
    // Removes one pair only, and only when both ends match. The size test keeps a lone quote from
    // counting as both ends.
    if (s.size() > 1 && s.front() == c && s.back() == c) s = s.substr(1, s.size() - 2);
}

void trimLeftRight(std::wstring& s, wchar_t c) {
    if (s.size() > 1 && s.front() == c && s.back() == c) s = s.substr(1, s.size() - 2);
}

void* MemSet(void* p, int c, size_t n) {
    if (p == nullptr) return nullptr;
    if (n != 0) qor::memset_s(p, n, c, n);
    return p;
}

void* MemCopy(void* dst, const void* src, size_t n) {
    if (dst == nullptr) return nullptr;
    // n is passed as capacity and as count, so the caller must guarantee n bytes at dst. The
    // ranges must not overlap: memcpy_s answers that by zero-filling dst.
    if (dst != src && src != nullptr && n != 0) qor::memcpy_s(dst, n, src, n);
    return dst;
}

// dst needs n + 1 bytes. When dst equals src nothing is written, not even the terminator.
void* MemCopyZ(void* dst, const void* src, size_t n) {
    if (dst == nullptr || dst == src) return dst;
    const size_t k = src ? n : 0;
    static_cast<char*>(dst)[k] = 0;
    if (k != 0) std::memcpy(dst, src, k);
    return dst;
}

int MemCmp(const void* a, const void* b, size_t n) {
    if (a == b || n == 0) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    return std::memcmp(a, b, n);
}

// Uses the low four bits only: 0x3A gives 'A'.
char HexToChar(unsigned char v) { return "0123456789ABCDEF"[v & 0x0F]; }

unsigned char HexFromChar(char c) {
    const int value = hexdigit::Value(c);
    // 255 marks a character that is no hex digit, as it lies outside 0 to 15.
    return value < 0 ? 255 : static_cast<unsigned char>(value);
}

bool CharIn(char c, const char* set) {
    // The terminator belongs to every set, even a null one.
    if (c == 0) return true;
    if (set == nullptr) return false;
    return std::strchr(set, c) != nullptr;
}

namespace {
// These need static storage because the reading CharAt overloads return references to them.
const char kZeroChar = 0;
const unsigned char kZeroUChar = 0;
}  // namespace

// i == size is allowed and reads the terminator's place, so p[size] must be readable.
const char& CharAt(const char* p, size_t size, size_t i) { return (p != nullptr && i <= size) ? p[i] : kZeroChar; }

const unsigned char& CharAt(const unsigned char* p, size_t size, size_t i) {
    return (p != nullptr && i <= size) ? p[i] : kZeroUChar;
}

char& CharAt(char* p, size_t size, size_t i) {
    // A writable reference to the shared constant zero cannot be given out, so a bad index is
    // reported and thrown.
    if (p == nullptr || i > size)
        BRINX_REPORT_AND_THROW(OutOfRangeException, "brinx::OutOfRangeException", __FILE__, __LINE__, "CharAt");
    return p[i];
}

unsigned char& CharAt(unsigned char* p, size_t size, size_t i) {
    if (p == nullptr || i > size)
        BRINX_REPORT_AND_THROW(OutOfRangeException, "brinx::OutOfRangeException", __FILE__, __LINE__, "CharAt");
    return p[i];
}

const char* SafeStr(const char* s) { return s ? s : "<null>"; }
const char* SafeStr(const unsigned char* s) { return s ? reinterpret_cast<const char*>(s) : "<null>"; }

std::ostream& Print(std::ostream& os, const char* s) { return os << SafeStr(s); }

std::ostream& Print(std::ostream& os, char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (CharIsPrint(c)) return os << c;
    // Unprintable bytes from 32 up appear in octal: 127 becomes \177. The stream is left in
    // decimal whatever base it had before.
    if (u >= 32) return os << "\\" << std::oct << static_cast<unsigned>(u) << std::dec;
    switch (u) {
    case 0: return os << "<NUL>";
    case 8: return os << "<BS>";
    case 9: return os << "<HT>";
    case 10: return os << "<LF>";
    case 11: return os << "<VT>";
    case 12: return os << "<FF>";
    case 13: return os << "<CR>";
    case 27: return os << "<ESC>";
    // Remaining control codes use caret notation: 1 gives 64 + 1 = 65, so ^A.
    default: return os << '^' << static_cast<char>(64 + u);
    }
}

#define BRINX_CHAR_CLASS(Name, fn) \
    bool Name(char c) { return std::fn(static_cast<unsigned char>(c)) != 0; }
BRINX_CHAR_CLASS(CharIsSpace, isspace)
BRINX_CHAR_CLASS(CharIsPrint, isprint)
BRINX_CHAR_CLASS(CharIsCntrl, iscntrl)
BRINX_CHAR_CLASS(CharIsUpper, isupper)
BRINX_CHAR_CLASS(CharIsLower, islower)
BRINX_CHAR_CLASS(CharIsAlpha, isalpha)
BRINX_CHAR_CLASS(CharIsDigit, isdigit)
BRINX_CHAR_CLASS(CharIsXdigit, isxdigit)
BRINX_CHAR_CLASS(CharIsAlnum, isalnum)
BRINX_CHAR_CLASS(CharIsPunct, ispunct)
BRINX_CHAR_CLASS(CharIsGraph, isgraph)
#undef BRINX_CHAR_CLASS

bool CharIsSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
bool CharIsPrint(wchar_t c) { return std::iswprint(static_cast<wint_t>(c)) != 0; }

String getenv(const char* name) {
    if (name == nullptr) return String();
    // An unset variable and an empty one both come back as an empty String.
    const char* v = std::getenv(name);
    return v ? String(v) : String();
}

int getLastErrno() { return errno; }

String getLastErrorMsg(int code) {
    // The calls below may change errno, so the caller's value is put back before returning.
    const int saved = errno;
    char text[4097];
    text[0] = 0;
    const char* msg = strerror_r(code, text, sizeof text);
    String r("(");
    r += code;
    r += ") ";
    r += msg ? msg : "";
    errno = saved;
    return r;
}

String getLastErrorMsg() { return getLastErrorMsg(getLastErrno()); }

String normalizeName(const istr& name) {
    std::string out;
    out.reserve(name.size());
    bool inRun = false;
    for (char c : name) {
        if (c == '.' || c == ':') {
            // A run of dots and colons becomes one dot: "a::b.c" gives "a.b.c", and a leading "::"
            // leaves one dot in front.
            if (!inRun) out += '.';
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return String(out);
}

unsigned long ip_aton(const istr& text) {
    const std::string s(text);
    // The result is in network byte order, as ip_ntoa expects. Malformed text gives 0xFFFFFFFF,
    // the same value as 255.255.255.255.
    return static_cast<unsigned long>(inet_addr(s.c_str()));
}

String ip_ntoa(unsigned long address) {
    in_addr a{};
    a.s_addr = static_cast<in_addr_t>(address);
    char text[INET_ADDRSTRLEN] = {0};
    if (inet_ntop(AF_INET, &a, text, sizeof text) == nullptr) return String();
    return String(text);
}

}  // namespace brinx
