// String and the character-set conversions. The local code page is UTF-8 and wide text is UTF-32,
// so narrow-to-narrow conversions copy bytes and the rest go through iconv.
#include "brinx/base/base_type_string.h"

#include <errno.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <ostream>

#include "qorsecure/qorsecure.h"

namespace {

// glibc's name for the platform's wchar_t encoding (UTF-32 in native byte order).
constexpr const char* ICONV_WSTR_CODENAME = "WCHAR_T";
constexpr const char* ICONV_UTF8_CODENAME = "UTF-8";
constexpr const char* kStringUnit = "desktop/SDK/BaseFrame/src/brinx/base/base_type_string";

void reportFailure(const char* primitive, const char* step, int err) {
    char text[256];
    // The returned pointer is what gets printed, since the GNU strerror_r may answer with a static
    // string and leave text unwritten.
    const char* msg = strerror_r(err, text, sizeof text);
    std::fprintf(stderr, "[ERROR] %s %s, %s(%d)\n", primitive, step, msg, err);
}

// Converts the whole input; the count of output bytes, or -1 after a report.
long convert(const char* primitive, const char* to, const char* from, const char* openStep, const char* convStep,
             const char* in, size_t inBytes, char* out, size_t outBytes) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        reportFailure(primitive, openStep, errno);
        return -1;
    }
    char* src = const_cast<char*>(in);
    size_t srcLeft = inBytes;
    char* dst = out;
    size_t dstLeft = outBytes;
    long result;
    // iconv moves the pointers and lowers the counts as it goes. An invalid sequence, a character
    // cut off at the end of the input and a full output buffer all end here as failure, possibly
    // with part of the output already written.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
        // errno is read before iconv_close, which could change it.
        reportFailure(primitive, convStep, errno);
        result = -1;
    } else {
        // Whatever was taken from the free space is the output: 100 bytes offered and 88 left
        // means 12 written.
        result = static_cast<long>(outBytes - dstLeft);
    }
    iconv_close(cd);
    return result;
}

}  // namespace

extern "C" int BRINX_UTF8_TO_WSTRING(const char* in, size_t inBytes, wchar_t* out, size_t outChars) {
    const long n = convert("BRINX_UTF8_TO_WSTRING", ICONV_WSTR_CODENAME, ICONV_UTF8_CODENAME,
                           "iconv_open(ICONV_WSTR_CODENAME, ICONV_UTF8_CODENAME)", "iconv()", in, inBytes,
                           reinterpret_cast<char*>(out), outChars * sizeof(wchar_t));
    // Bytes become characters: with a 4-byte wchar_t, 12 bytes are 3. No terminator is added to
    // the output, so callers rely on a buffer zeroed beforehand.
    return n < 0 ? -1 : static_cast<int>(n / static_cast<long>(sizeof(wchar_t)));
}

extern "C" int BRINX_WSTRING_TO_UTF8(const wchar_t* in, size_t inChars, char* out, size_t outBytes) {
    const long n = convert("BRINX_WSTRING_TO_UTF8", ICONV_UTF8_CODENAME, ICONV_WSTR_CODENAME,
                           "iconv_open(ICONV_UTF8_CODENAME, ICONV_WSTR_CODENAME)", "iconv",
                           reinterpret_cast<const char*>(in), inChars * sizeof(wchar_t), out, outBytes);
    return n < 0 ? -1 : static_cast<int>(n);
}

namespace brinx {

namespace {

// Output buffers are zeroed and registered with the leak checker under the converting function.
template <class T>
T* trackedArray(size_t n, unsigned line, const char* function) {
    // The empty parentheses zero the array, which is what terminates the converted text later.
    T* p = new T[n]();
    MemLeakChecker::instance()->push(p, kStringUnit, line, function);
    return p;
}

// Narrow to wide into a zeroed buffer of (length + 1) characters; the count converted (0 on failure).
size_t narrowToWide(const char* in, size_t len, wchar_t* out) {
    // Each UTF-8 character takes at least one byte and yields one wide character, so len + 1
    // places hold any input and still leave a zero at the end.
    const int n = BRINX_UTF8_TO_WSTRING(in, len, out, len + 1);
    if (n <= 0) {
        // A failed conversion may have stored a prefix; wiping it makes the buffer read as empty
        // text.
        std::memset(out, 0, (len + 1) * sizeof(wchar_t));
        return 0;
    }
    return static_cast<size_t>(n);
}

// Wide to narrow into a zeroed buffer of 6 * length + 1 bytes; a trailing zero in the result is dropped.
size_t wideToNarrow(const wchar_t* in, size_t len, char* out) {
    // UTF-8 needs at most 4 bytes for a character, so 6 for each plus one cannot run out and
    // leaves a zero behind the text.
    const int n = BRINX_WSTRING_TO_UTF8(in, len, out, 6 * len + 1);
    if (n <= 0) {
        std::memset(out, 0, 6 * len + 1);
        return 0;
    }
    size_t k = static_cast<size_t>(n);
    // The last byte is zero when the input's length counted its terminator. n is at least 1 here,
    // so k - 1 is a valid index.
    if (out[k - 1] == 0) --k;
    return k;
}

}  // namespace

// out is emptied first, so empty input and a failed conversion both leave it empty. An invalid
// sequence anywhere discards the whole text, not just the bad part.
void utf8ToWstring(const istr& in, std::wstring& out) {
    out.erase();
    if (in.empty()) return;
    AutoPtr<wchar_t> buf(trackedArray<wchar_t>(in.size() + 1, 491, "utf8ToWstring"));
    const size_t n = narrowToWide(in.data(), in.size(), buf.get());
    out.assign(buf.get(), n);
}

void wstringToUtf8(const iwstr& in, Bytes& out) {
    out.size(0);
    if (in.empty()) return;
    AutoPtr<char> buf(trackedArray<char>(6 * in.size() + 1, 512, "wstringToUtf8"));
    const size_t n = wideToNarrow(in.data(), in.size(), buf.get());
    if (n == 0) return;
    out.init(n + 1);
    // The extra byte is the zero behind the text. It is stored in the buffer but not counted by
    // the size set next, so the data can also be read as a C string.
    out.copy(0, buf.get(), n + 1);
    out.size(n);
}

void ansiToWstring(const istr& in, std::wstring& out) {
    out.erase();
    if (in.empty()) return;
    AutoPtr<wchar_t> buf(trackedArray<wchar_t>(in.size() + 1, 530, "ansiToWstring"));
    const size_t n = narrowToWide(in.data(), in.size(), buf.get());
    out.assign(buf.get(), n);
}

// Gives all or nothing, like the other conversions: when iconv rejects the input, n is 0 and out
// becomes an empty String.
void wstringToAnsi(const iwstr& in, String& out) {
    out.clear();
    if (in.empty()) return;
    AutoPtr<char> buf(trackedArray<char>(6 * in.size() + 1, 547, "wstringToAnsi"));
    const size_t n = wideToNarrow(in.data(), in.size(), buf.get());
    out = String(buf.get(), n);
}

void utf8ToAnsi(const istr& in, String& out) {
    // The view may show out's own text (s.fromUtf8(s)): copy it before out is emptied.
    String copy(in);
    out = std::move(copy);
}

void ansiToUtf8(const istr& in, Bytes& out) {
    out.size(0);
    if (in.empty()) return;
    out.init(in.size() + 1);
    out.copy(0, in.data(), in.size());
    // Terminates the text just past the size that is set below, matching wstringToUtf8.
    out[in.size()] = 0;
    out.size(in.size());
}

// A null input gives a null result, while "" gives an array holding just the terminator, so
// callers can tell the two apart.
AutoPtr<char> to_str(const char* s) {
    if (s == nullptr) return AutoPtr<char>();
    const size_t len = std::strlen(s);
    AutoPtr<char> r(trackedArray<char>(len + 1, 564, "to_str"));
    // Only the characters are copied; the zeroed array already ends in a terminator.
    std::memcpy(r.get(), s, len);
    return r;
}

namespace {
AutoPtr<char> wideToCString(const wchar_t* s, unsigned line, const char* function) {
    if (s == nullptr) return AutoPtr<char>();
    const size_t len = std::wcslen(s);
    AutoPtr<char> r(trackedArray<char>(6 * len + 1, line, function));
    // The count is not needed, as the zeroed buffer ends the text. If conversion fails, the caller
    // gets an empty string, not null.
    if (len > 0) wideToNarrow(s, len, r.get());
    return r;
}
}  // namespace

AutoPtr<char> to_str(const wchar_t* s) { return wideToCString(s, 578, "to_str"); }

// Yields the same bytes as to_str, the local code page being UTF-8; only the label in the leak
// checker differs.
AutoPtr<char> to_utf8str(const wchar_t* s) { return wideToCString(s, 594, "to_utf8str"); }

AutoPtr<wchar_t> to_wstr(const char* s) {
    if (s == nullptr) return AutoPtr<wchar_t>();
    const size_t len = std::strlen(s);
    AutoPtr<wchar_t> r(trackedArray<wchar_t>(len + 1, 610, "to_wstr"));
    if (len > 0) narrowToWide(s, len, r.get());
    return r;
}

AutoPtr<wchar_t> to_wstr(const wchar_t* s) {
    if (s == nullptr) return AutoPtr<wchar_t>();
    const size_t len = std::wcslen(s);
    AutoPtr<wchar_t> r(trackedArray<wchar_t>(len + 1, 625, "to_wstr"));
    // The capacity passed counts the terminator, so the text fits exactly.
    qor::wcscpy_s(r.get(), len + 1, s);
    return r;
}

// The argument's wrapper type states its encoding and picks the overload. Text already in the
// target encoding is copied; the rest passes through the matching conversion function.
String toAnsi(ansi s) { return String(istr(s)); }
String toAnsi(utf8 s) {
    String r;
    utf8ToAnsi(s, r);
    return r;
}
String toAnsi(wstr s) {
    String r;
    wstringToAnsi(s, r);
    return r;
}
Bytes toUtf8(utf8 s) { return Bytes(istr(s)); }
Bytes toUtf8(ansi s) {
    Bytes r;
    ansiToUtf8(s, r);
    return r;
}
Bytes toUtf8(wstr s) {
    Bytes r;
    wstringToUtf8(s, r);
    return r;
}
std::wstring toWstring(wstr s) { return std::wstring(iwstr(s)); }
std::wstring toWstring(ansi s) {
    std::wstring r;
    ansiToWstring(s, r);
    return r;
}
std::wstring toWstring(utf8 s) {
    std::wstring r;
    utf8ToWstring(s, r);
    return r;
}

String::String(const std::wstring& w) { wstringToAnsi(iwstr(w), *this); }
String::String(iwstr w) { wstringToAnsi(w, *this); }
String::String(const wchar_t* w) { wstringToAnsi(iwstr(w), *this); }

String& String::operator=(istr s) {
    // A null view is handled apart so that assign is not given a null pointer.
    if (s.is_null())
        s_.clear();
    else
        s_.assign(s.data(), s.size());
    return *this;
}

String& String::operator=(const std::wstring& w) {
    wstringToAnsi(iwstr(w), *this);
    return *this;
}
String& String::operator=(iwstr w) {
    wstringToAnsi(w, *this);
    return *this;
}
String& String::operator=(const wchar_t* w) {
    wstringToAnsi(iwstr(w), *this);
    return *this;
}

String& String::operator+=(iwstr w) {
    if (w.empty()) return *this;
    // The conversion clears its output before writing, so it needs a String of its own; passing
    // *this would lose the text being extended.
    String a;
    wstringToAnsi(w, a);
    s_ += a.s_;
    return *this;
}

String::operator std::wstring() const {
    std::wstring w;
    ansiToWstring(*this, w);
    return w;
}

String& String::trimLeftRight(char c) {
    // Removes one character from each end, and only when both match: with c a quote, 'ab' becomes
    // ab and '' becomes empty. The size test keeps a lone quote from counting as both ends.
    if (s_.size() > 1 && s_.front() == c && s_.back() == c) s_ = s_.substr(1, s_.size() - 2);
    return *this;
}

const String& String::null() {
    // Built on first use and kept until the program exits, so the reference can be held and is
    // usable during static initialisation.
    static const String empty;
    return empty;
}

String& String::fromUtf8(const istr& text) {
    utf8ToAnsi(text, *this);
    return *this;
}

void String::toUtf8(Bytes& out) const { brinx::ansiToUtf8(*this, out); }

std::ostream& operator<<(std::ostream& os, const String& s) { return os << istr(s); }

}  // namespace brinx
