#pragma once
// CString: the framework's wide text, a std::wstring (UTF-32) with the operations the program uses.
// Format is safe for formats read from data files (language packs, string tables): it substitutes only
// the arguments passed and only by kind, so a pack text can never make it read memory it was not given.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velkaro_ui/win_types.h"

namespace ui {

// One argument of FormatText: an integer or a text (narrow texts are UTF-8).
using FormatArg = std::variant<long long, unsigned long long, std::wstring>;

// Formats fmt with args. Conversions: "%d"/"%i" (signed integer), "%u" (unsigned), "%x"/"%X" (hexadecimal),
// "%s", "%ls", "%S" and "%@" (text), each with optional '-' or '0' flags, a width and 'l'/"ll"/'h' size
// letters; "%%" gives '%'. Each conversion takes the next argument; a conversion whose argument is of the
// other kind (a text for "%d", an integer for "%s") still takes it and is printed as it stands in fmt,
// and a conversion with no argument left is printed as it stands. Any other '%' sequence is printed as it
// stands. Arguments left over are ignored. A null fmt gives the empty text.
VELKARO_UI_API std::wstring FormatText(const wchar_t* fmt, const std::vector<FormatArg>& args);

namespace detail {
inline FormatArg toFormatArg(const std::wstring& s) { return s; }
inline FormatArg toFormatArg(const wchar_t* s) { return std::wstring(s ? s : L""); }
// Narrow texts are taken as UTF-8.
VELKARO_UI_API FormatArg toFormatArg(const std::string& s);
inline FormatArg toFormatArg(const char* s) { return toFormatArg(std::string(s ? s : "")); }
template <class T>
FormatArg toFormatArg(T v)
    requires std::is_integral_v<T> || std::is_enum_v<T>
{
    if constexpr (std::is_enum_v<T>) {
        return static_cast<long long>(v);
    } else if constexpr (std::is_signed_v<T>) {
        return static_cast<long long>(v);
    } else {
        return static_cast<unsigned long long>(v);
    }
}
}  // namespace detail

// The framework's wide text.
class VELKARO_UI_API CString {
public:
    CString() = default;
    CString(const wchar_t* s) : s_(s ? s : L"") {}
    CString(const wchar_t* s, int length) : s_(s ? std::wstring(s, length < 0 ? 0 : length) : std::wstring()) {}
    CString(std::wstring s) : s_(std::move(s)) {}
    CString(std::wstring_view s) : s_(s) {}

    operator const wchar_t*() const { return s_.c_str(); }
    const wchar_t* GetString() const { return s_.c_str(); }
    const std::wstring& str() const { return s_; }
    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    wchar_t GetAt(int i) const { return s_.at(static_cast<size_t>(i)); }

    // The first position of what at or after start, or -1.
    int Find(const wchar_t* what, int start = 0) const;
    int Find(wchar_t c, int start = 0) const;
    // The last position of c, or -1.
    int ReverseFind(wchar_t c) const;
    // Parts of the text; counts and positions outside the text are clamped to it.
    CString Left(int count) const;
    CString Mid(int first, int count = -1) const;
    CString Right(int count) const;
    // Replaces every occurrence in one pass (the scan resumes after each replacement); returns the count.
    // An empty or null "from" replaces nothing.
    int Replace(const wchar_t* from, const wchar_t* to);
    // Removes white space at both ends / the start / the end.
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& MakeUpper();
    CString& MakeLower();

    // Replaces the text with FormatText(fmt, args...).
    template <class... Args>
    void Format(const wchar_t* fmt, const Args&... args) {
        s_ = FormatText(fmt, {detail::toFormatArg(args)...});
    }
    // Appends FormatText(fmt, args...).
    template <class... Args>
    void AppendFormat(const wchar_t* fmt, const Args&... args) {
        s_ += FormatText(fmt, {detail::toFormatArg(args)...});
    }

    CString& operator+=(const CString& o) {
        s_ += o.s_;
        return *this;
    }
    CString& operator+=(const wchar_t* o) {
        if (o) s_ += o;
        return *this;
    }
    CString& operator+=(wchar_t c) {
        s_ += c;
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
    friend CString operator+(const CString& a, const wchar_t* b) { return CString(a.s_ + (b ? b : L"")); }
    friend CString operator+(const wchar_t* a, const CString& b) { return CString((a ? a : L"") + b.s_); }
    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.s_ == (b ? b : L""); }
    friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }

private:
    std::wstring s_;
};

}  // namespace ui
