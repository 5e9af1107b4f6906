// CString and the safe formatter.
#include "velkaro_ui/cstring.h"

#include <cwctype>

#include <QString>

namespace ui {

namespace detail {
// The size is passed along, so a NUL inside the string does not cut it short.
FormatArg toFormatArg(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toStdWString(); }
}  // namespace detail

namespace {

// Appends body to out, filled up to width and never cut. Left alignment wins over zeros. Zeros go
// between the sign and the digits: "-42" at width 5 becomes "-0042", not "00-42".
void pad(std::wstring& out, const std::wstring& body, bool left, bool zero, size_t width) {
    if (body.size() >= width) {
        out += body;
        return;
    }
    size_t fill = width - body.size();
    if (left) {
        out += body;
        out.append(fill, L' ');
    } else if (zero && !body.empty() && body[0] == L'-') {
        out += L'-';
        out.append(fill, L'0');
        out.append(body, 1);
    } else {
        out.append(fill, zero ? L'0' : L' ');
        out += body;
    }
}

// Takes the lowest four bits each round and puts their digit in front: 26 gives "a", then "1a".
// The do loop runs at least once, so 0 yields "0" and not an empty string.
std::wstring hex(unsigned long long v, bool upper) {
    const wchar_t* digits = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    std::wstring s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return s;
}

}  // namespace

// Types come from args, not from the format, so a wrong format cannot misread memory. A conversion
// with no argument left, or one of the wrong kind, is printed as written; the wrong-kind argument
// is still used up, which keeps later ones in step.
std::wstring FormatText(const wchar_t* fmt, const std::vector<FormatArg>& args) {
    std::wstring out;
    if (!fmt) return out;
    size_t next = 0;
    const wchar_t* p = fmt;
    while (*p) {
        if (*p != L'%') {
            out += *p++;
            continue;
        }
        const wchar_t* start = p++;
        if (*p == L'%') {
            out += L'%';
            ++p;
            continue;
        }
        bool left = false, zero = false;
        while (*p == L'-' || *p == L'0') {
            (*p == L'-' ? left : zero) = true;
            ++p;
        }
        // Reading stops once the width reaches 1000, so it cannot exceed 9999; the loop after it
        // skips the remaining digits. "%12345d" gets width 1234.
        size_t width = 0;
        while (*p >= L'0' && *p <= L'9' && width < 1000) width = width * 10 + static_cast<size_t>(*p++ - L'0');
        while (*p >= L'0' && *p <= L'9') ++p;
        // The length letters are skipped without effect, since each argument carries its own type.
        bool longText = false;
        while (*p == L'l' || *p == L'h') {
            if (*p == L'l') longText = true;
            ++p;
        }
        wchar_t conv = *p;
        bool isInt = conv == L'd' || conv == L'i' || conv == L'u' || conv == L'x' || conv == L'X';
        bool isText = conv == L's' || conv == L'S' || conv == L'@';
        (void)longText;
        // No argument is consumed here, and p stays on the unknown character, which the next round
        // copies as plain text. A lone "%" at the end also lands here, with p on the terminator.
        if (!isInt && !isText) {
            // Not a conversion of ours: printed as it stands (the '%' and whatever followed up to here).
            out.append(start, p);
            continue;
        }
        ++p;
        if (next >= args.size()) {
            out.append(start, p);
            continue;
        }
        const FormatArg& a = args[next++];
        std::wstring body;
        if (isText) {
            if (!std::holds_alternative<std::wstring>(a)) {
                out.append(start, p);
                continue;
            }
            body = std::get<std::wstring>(a);
        } else {
            if (std::holds_alternative<std::wstring>(a)) {
                out.append(start, p);
                continue;
            }
            bool isSigned = std::holds_alternative<long long>(a);
            long long sv = isSigned ? std::get<long long>(a) : 0;
            unsigned long long uv = isSigned ? static_cast<unsigned long long>(sv) : std::get<unsigned long long>(a);
            if (conv == L'x' || conv == L'X') {
                body = hex(uv, conv == L'X');
            } else if (conv == L'u') {
                body = std::to_wstring(uv);
            } else {
                // The argument's own signedness decides, so a large unsigned value under %d does
                // not turn negative.
                body = isSigned ? std::to_wstring(sv) : std::to_wstring(uv);
            }
        }
        // Text is padded with spaces even when the format asks for zeros.
        pad(out, body, left, zero && !isText, width);
    }
    return out;
}

int CString::Find(const wchar_t* what, int start) const {
    // A start equal to the length is allowed: an empty what is found there, anything else gives
    // -1.
    if (!what || start < 0 || static_cast<size_t>(start) > s_.size()) return -1;
    size_t pos = s_.find(what, static_cast<size_t>(start));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(wchar_t c, int start) const {
    if (start < 0 || static_cast<size_t>(start) > s_.size()) return -1;
    size_t pos = s_.find(c, static_cast<size_t>(start));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(wchar_t c) const {
    size_t pos = s_.rfind(c);
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

CString CString::Left(int count) const {
    if (count <= 0) return CString();
    // substr stops at the end of the string, so a count beyond the length returns all of it.
    return CString(s_.substr(0, static_cast<size_t>(count)));
}

CString CString::Mid(int first, int count) const {
    // A negative first becomes 0 without shortening count; a negative count means up to the end.
    if (first < 0) first = 0;
    if (static_cast<size_t>(first) >= s_.size()) return CString();
    if (count < 0) return CString(s_.substr(static_cast<size_t>(first)));
    return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
    if (count <= 0) return CString();
    size_t n = static_cast<size_t>(count);
    // Without this check the subtraction below would wrap around for a count beyond the length.
    if (n >= s_.size()) return *this;
    return CString(s_.substr(s_.size() - n));
}

int CString::Replace(const wchar_t* from, const wchar_t* to) {
    // An empty from would match at every position and the loop might never end.
    if (!from || !*from) return 0;
    // Copied first, because from or to may point into s_, which the loop modifies.
    std::wstring f(from), t(to ? to : L"");
    int count = 0;
    size_t pos = 0;
    while ((pos = s_.find(f, pos)) != std::wstring::npos) {
        s_.replace(pos, f.size(), t);
        // Steps over the inserted text so it is not searched again: "a" to "aa" turns "aba" into
        // "aabaa" and returns 2.
        pos += t.size();
        ++count;
    }
    return count;
}

CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < s_.size() && std::iswspace(static_cast<wint_t>(s_[i]))) ++i;
    s_.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    size_t n = s_.size();
    while (n > 0 && std::iswspace(static_cast<wint_t>(s_[n - 1]))) --n;
    s_.resize(n);
    return *this;
}

CString& CString::Trim() { return TrimLeft().TrimRight(); }

CString& CString::MakeUpper() {
    // Maps one character to one, so the length never changes.
    for (auto& c : s_) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return *this;
}

CString& CString::MakeLower() {
    for (auto& c : s_) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return *this;
}

}  // namespace ui
