#pragma once
// String: owned 8-bit text in the local code page (UTF-8 here), and the conversions between the
// local code page, UTF-8 and wide text (UTF-32 here).
#include <iosfwd>
#include <sstream>
#include <string>
#include <type_traits>

#include "brinx/base/base_type_auto.h"
#include "brinx/base/base_type_bytes.h"
#include "brinx/base/base_type_str.h"

namespace brinx {

// Owned 8-bit text in the local code page; a null source gives the empty text, and wide sources are converted.
class BRINX_API String {
public:
    String() = default;
    String(const String&) = default;
    String(String&&) noexcept = default;
    String(const std::string& s) : s_(s) {}
    String(std::string&& s) : s_(std::move(s)) {}
    String(istr s) : s_(s.data() ? std::string(s.data(), s.size()) : std::string()) {}
    String(const char* s) : s_(s ? s : "") {}
    String(const unsigned char* s) : String(reinterpret_cast<const char*>(s)) {}
    String(const char* p, size_t len) : s_(p ? std::string(p, len) : std::string()) {}
    String(const unsigned char* p, size_t len) : String(reinterpret_cast<const char*>(p), len) {}
    // Wide text is converted to the local code page.
    String(const std::wstring& w);
    String(iwstr w);
    String(const wchar_t* w);

    String& operator=(const String&) = default;
    String& operator=(String&&) noexcept = default;
    String& operator=(const std::string& s) {
        s_ = s;
        return *this;
    }
    String& operator=(istr s);
    String& operator=(const char* s) { return *this = istr(s); }
    String& operator=(const unsigned char* s) { return *this = istr(s); }
    String& operator=(const std::wstring& w);
    String& operator=(iwstr w);
    String& operator=(const wchar_t* w);

    String& operator+=(const String& s) {
        s_ += s.s_;
        return *this;
    }
    String& operator+=(const std::string& s) {
        s_ += s;
        return *this;
    }
    String& operator+=(istr s) {
        if (s.data()) s_.append(s.data(), s.size());
        return *this;
    }
    String& operator+=(const char* s) { return *this += istr(s); }
    String& operator+=(char* s) { return *this += istr(s); }
    String& operator+=(const unsigned char* s) { return *this += istr(s); }
    String& operator+=(unsigned char* s) { return *this += istr(s); }
    String& operator+=(char c) {
        s_ += c;
        return *this;
    }
    String& operator+=(unsigned char c) {
        s_ += static_cast<char>(c);
        return *this;
    }
    String& operator+=(const std::wstring& w) { return *this += iwstr(w); }
    String& operator+=(iwstr w);
    String& operator+=(const wchar_t* w) { return *this += iwstr(w); }
    String& operator+=(wchar_t* w) { return *this += iwstr(w); }
    // Numbers are appended as a text stream writes them.
    template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    String& operator+=(const T& v) {
        std::ostringstream os;
        os << v;
        s_ += os.str();
        return *this;
    }

    void clear() { s_.clear(); }
    const char* data() const { return s_.c_str(); }
    const char* c_str() const { return s_.c_str(); }
    size_t size() const { return s_.size(); }
    bool empty() const { return s_.empty(); }
    operator istr() const { return istr(s_.data(), s_.size()); }
    bool operator!() const { return s_.empty(); }
    // Non-null exactly when not empty.
    operator void*() const { return s_.empty() ? nullptr : const_cast<char*>(s_.data()); }
    // The text as wide text.
    operator std::wstring() const;
    const std::string& str() const { return s_; }
    std::string& str() { return s_; }

    // When longer than one character and both ends are c, removes that one pair.
    String& trimLeftRight(char c);

    // A shared empty String.
    static const String& null();

    // Replace the text with UTF-8 text converted to the local code page.
    String& fromUtf8(const istr& text);
    String& ansiFromUtf8(const istr& text) { return fromUtf8(text); }
    // The text as UTF-8.
    void toUtf8(Bytes& out) const;
    void ansiToUtf8(Bytes& out) const { toUtf8(out); }

private:
    std::string s_;
};

inline bool operator==(const String& a, const String& b) { return istr(a) == istr(b); }
inline bool operator!=(const String& a, const String& b) { return istr(a) != istr(b); }
inline bool operator<(const String& a, const String& b) { return istr(a) < istr(b); }
inline bool operator<=(const String& a, const String& b) { return istr(a) <= istr(b); }
inline bool operator>(const String& a, const String& b) { return istr(a) > istr(b); }
inline bool operator>=(const String& a, const String& b) { return istr(a) >= istr(b); }
inline bool operator==(const String& a, const char* b) { return istr(a) == istr(b); }
inline bool operator!=(const String& a, const char* b) { return istr(a) != istr(b); }
inline bool operator<(const String& a, const char* b) { return istr(a) < istr(b); }
inline bool operator<=(const String& a, const char* b) { return istr(a) <= istr(b); }
inline bool operator>(const String& a, const char* b) { return istr(a) > istr(b); }
inline bool operator>=(const String& a, const char* b) { return istr(a) >= istr(b); }
inline bool operator==(const String& a, const istr& b) { return istr(a) == b; }
inline bool operator!=(const String& a, const istr& b) { return istr(a) != b; }
inline bool operator<(const String& a, const istr& b) { return istr(a) < b; }
inline bool operator<=(const String& a, const istr& b) { return istr(a) <= b; }
inline bool operator>(const String& a, const istr& b) { return istr(a) > b; }
inline bool operator>=(const String& a, const istr& b) { return istr(a) >= b; }
// Writes the text as it is.
BRINX_API std::ostream& operator<<(std::ostream& os, const String& s);

// Conversions. Each first empties its target and leaves it empty for a null, empty or invalid source.
BRINX_API void wstringToAnsi(const iwstr& in, String& out);
BRINX_API void ansiToWstring(const istr& in, std::wstring& out);
BRINX_API void utf8ToWstring(const istr& in, std::wstring& out);
BRINX_API void wstringToUtf8(const iwstr& in, Bytes& out);
BRINX_API void utf8ToAnsi(const istr& in, String& out);
BRINX_API void ansiToUtf8(const istr& in, Bytes& out);

// Null in, null out; a text that cannot be converted gives the empty C string.
BRINX_API AutoPtr<char> to_str(const char* s);
BRINX_API AutoPtr<char> to_str(const wchar_t* s);
BRINX_API AutoPtr<char> to_utf8str(const wchar_t* s);
BRINX_API AutoPtr<wchar_t> to_wstr(const char* s);
BRINX_API AutoPtr<wchar_t> to_wstr(const wchar_t* s);

// The text in the local code page, as UTF-8 bytes, or as wide text, whichever form s is in; empty for a null, empty
// or unconvertible source.
BRINX_API String toAnsi(ansi s);
BRINX_API String toAnsi(utf8 s);
BRINX_API String toAnsi(wstr s);
BRINX_API Bytes toUtf8(utf8 s);
BRINX_API Bytes toUtf8(ansi s);
BRINX_API Bytes toUtf8(wstr s);
BRINX_API std::wstring toWstring(wstr s);
BRINX_API std::wstring toWstring(ansi s);
BRINX_API std::wstring toWstring(utf8 s);

}  // namespace brinx

extern "C" {
// Character-set primitives: the count of wide characters, or bytes, written; -1 on failure
// (after one "[ERROR] ..." line on standard error).
BRINX_API int BRINX_UTF8_TO_WSTRING(const char* in, size_t inBytes, wchar_t* out, size_t outChars);
BRINX_API int BRINX_WSTRING_TO_UTF8(const wchar_t* in, size_t inChars, char* out, size_t outBytes);
}
