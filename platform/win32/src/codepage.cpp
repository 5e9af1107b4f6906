// Code pages over glibc's iconv and the program's path from /proc.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "internal.h"
#include "win32/win32.h"

namespace win32 {
namespace {

// The environment locale's character set, UTF-8 when it names none (the C locale).
std::string systemCharset() {
    static const std::string charset = [] {
        std::string name = "UTF-8";
        locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        if (locale) {
            const char* codeset = nl_langinfo_l(CODESET, locale);
            if (codeset && *codeset && std::strcmp(codeset, "ANSI_X3.4-1968") != 0) name = codeset;
            freelocale(locale);
        }
        return name;
    }();
    return charset;
}

std::string charsetOf(unsigned codePage) {
    switch (codePage) {
        case CP_ACP:
        case CP_OEMCP: return systemCharset();
        case CP_UTF8: return "UTF-8";
        case 20127: return "ASCII";
        case 28591: return "ISO-8859-1";
        case 54936: return "GB18030";
        default: return "CP" + std::to_string(codePage);
    }
}

// Converts in through cd into out, putting replacement (of replacementSize bytes) for each input unit of unitSize
// bytes that does not convert. False when iconv fails otherwise.
bool convert(iconv_t cd, const char* in, size_t inSize, size_t unitSize, const char* replacement,
             size_t replacementSize, std::string& out, bool* replaced) {
    char buffer[4096];
    char* src = const_cast<char*>(in);
    size_t left = inSize;
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (errno != EILSEQ && errno != EINVAL) return false;
        // A unit that does not convert, or a sequence cut at the end: replace one unit and go on.
        const size_t skip = left < unitSize ? left : unitSize;
        src += skip;
        left -= skip;
        out.append(replacement, replacementSize);
        if (replaced) *replaced = true;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush a pending shift state.
    char* dst = buffer;
    size_t room = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    return true;
}

// Shared tail of both directions: the size check and the copy into the caller's buffer.
template <class Char>
int deliver(const std::string& bytes, Char* out, int outSize) {
    const size_t units = bytes.size() / sizeof(Char);
    if (units > static_cast<size_t>(INT_MAX)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (outSize == 0) return static_cast<int>(units);
    if (!out || outSize < 0 || units > static_cast<size_t>(outSize)) {
        SetLastError(out ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(out, bytes.data(), units * sizeof(Char));
    return static_cast<int>(units);
}

iconv_t open(const std::string& to, const std::string& from) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) SetLastError(ERROR_INVALID_PARAMETER);
    return cd;
}

}  // namespace

int MultiByteToWideChar(unsigned codePage, DWORD, const char* text, int count, wchar_t* out, int outSize) {
    if (!text || count == 0 || count < -1 || outSize < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t size = count == -1 ? std::strlen(text) + 1 : static_cast<size_t>(count);
    iconv_t cd = open("WCHAR_T", charsetOf(codePage));
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    const wchar_t replacement = 0xFFFD;
    std::string bytes;
    const bool ok = convert(cd, text, size, 1, reinterpret_cast<const char*>(&replacement), sizeof replacement,
                            bytes, nullptr);
    iconv_close(cd);
    if (!ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return deliver(bytes, out, outSize);
}

int WideCharToMultiByte(unsigned codePage, DWORD, const wchar_t* text, int count, char* out, int outSize,
                        const char* defaultChar, BOOL* usedDefault) {
    if (usedDefault) *usedDefault = 0;
    if (!text || count == 0 || count < -1 || outSize < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t size = count == -1 ? std::wcslen(text) + 1 : static_cast<size_t>(count);
    iconv_t cd = open(charsetOf(codePage), "WCHAR_T");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    const char replacement = defaultChar && *defaultChar ? *defaultChar : '?';
    std::string bytes;
    bool replaced = false;
    const bool ok = convert(cd, reinterpret_cast<const char*>(text), size * sizeof(wchar_t), sizeof(wchar_t),
                            &replacement, 1, bytes, &replaced);
    iconv_close(cd);
    if (!ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (usedDefault) *usedDefault = replaced ? 1 : 0;
    return deliver(bytes, out, outSize);
}

std::string detail::toUtf8(const wchar_t* text) {
    if (!text || !*text) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n) - 1);
    return out;
}

DWORD GetModuleFileNameW(HANDLE module, wchar_t* out, DWORD size) {
    if (module || !out || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    path[n] = '\0';
    std::wstring wide(static_cast<size_t>(n) + 1, L'\0');
    const int units = MultiByteToWideChar(CP_UTF8, 0, path, static_cast<int>(n), wide.data(),
                                          static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(units));
    const size_t copied = wide.size() < size ? wide.size() : size - 1;
    std::wmemcpy(out, wide.data(), copied);
    out[copied] = L'\0';
    if (copied < wide.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<DWORD>(copied);
}

}  // namespace win32
