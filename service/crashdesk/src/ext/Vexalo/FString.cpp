// The reporter's text helpers.
#include "Vexalo/FString.h"
#include "fd_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "hexdigit/hex_digit.h"
#include "win32/win32.h"

namespace Vexalo {

namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";

bool inSet(char c, const std::string& set) { return set.find(c) != std::string::npos; }

// Text in a code page to wide characters; empty when nothing converts.
std::wstring toWide(const std::string& text, unsigned codePage) {
    if (text.empty()) return std::wstring();
    const int n = win32::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    const int written =
        win32::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

std::string fromWide(const std::wstring& text, unsigned codePage) {
    if (text.empty()) return std::string();
    const int n = win32::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    const int written = win32::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                                   out.data(), n, nullptr, nullptr);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

}  // namespace

std::string FString::ToHex(const std::string& text, int lowercase) {
    std::string out;
    out.reserve(text.size() * 2 + 2);
    const char* format = lowercase ? "%02x" : "%02X";
    char digits[10];
    for (size_t i = 0; i <= text.size(); ++i) {
        const unsigned char byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        std::snprintf(digits, sizeof digits, format, byte);
        out += digits;
    }
    return out;
}

std::string FString::FromHex(const std::string& text) {
    std::string out((text.size() + 1) / 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const int value = HexDigitValue(text[i]);
        if (value < 0) continue;
        unsigned char& byte = reinterpret_cast<unsigned char&>(out[i / 2]);
        byte = static_cast<unsigned char>(byte | (i % 2 == 0 ? value << 4 : value));
    }
    return out;
}

int FString::HexDigitValue(char c) { return hexdigit::Value(c); }

void FString::ByteToHex(unsigned char byte, char out[3]) {
    out[0] = kUpperDigits[byte >> 4];
    out[1] = kUpperDigits[byte & 0x0F];
    out[2] = '\0';
}

void FString::HexPairToByte(const char* two, unsigned char* out) {
    unsigned value = 0;
    for (int i = 0; i < 2; ++i) {
        // Upper-case digits only: a lower-case one ends the conversion like any other character.
        const char c = two[i];
        const int digit = c >= 'a' && c <= 'f' ? -1 : hexdigit::Value(c);
        if (digit < 0) break;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    *out = static_cast<unsigned char>(value);
}

void FString::HexToBytes(const char* text, unsigned char* out, size_t n) {
    for (size_t i = 0; i < n; ++i) HexPairToByte(text + 2 * i, out + i);
}

std::string FString::AnsiToUtf8(const std::string& text) { return CodePageToUtf8(text, win32::CP_ACP); }

std::string FString::CodePageToUtf8(const std::string& text, unsigned codePage) {
    return fromWide(toWide(text, codePage), win32::CP_UTF8);
}

std::string FString::Utf8ToAnsi(const std::string& text) { return Utf8ToCodePage(text, win32::CP_ACP); }

std::string FString::Utf8ToCodePage(const std::string& text, unsigned codePage) {
    return fromWide(toWide(text, win32::CP_UTF8), codePage);
}

std::wstring FString::Utf8ToWide(const std::string& text) { return toWide(text, win32::CP_UTF8); }

std::string FString::WideToUtf8(const std::wstring& text) { return fromWide(text, win32::CP_UTF8); }

std::wstring FString::AnsiToWide(const std::string& text) { return toWide(text, win32::CP_ACP); }

std::string FString::WideToAnsi(const std::wstring& text) { return fromWide(text, win32::CP_ACP); }

std::wstring FString::MultiToWide(const std::string& text) { return toWide(text.substr(0, text.find('\0')), win32::CP_ACP); }

std::string FString::WideToOem(const std::wstring& text) {
    return fromWide(text.substr(0, text.find(L'\0')), win32::CP_OEMCP);
}

std::string FString::ToLower(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string FString::ToUpper(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string FString::Trim(const std::string& text, const std::string& left, const std::string& right) {
    size_t begin = 0;
    while (begin < text.size() && inSet(text[begin], left)) ++begin;
    size_t end = text.size();
    while (end > begin && (text[end - 1] == '\0' || inSet(text[end - 1], right))) --end;
    return text.substr(begin, end - begin);
}

size_t FString::Split(std::vector<std::string>& out, const std::string& text, const std::string& delimiters,
                      const std::string& trim) {
    out.clear();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n && inSet(text[i], trim)) ++i;
    while (i < n) {
        size_t j = i;
        while (j < n && !inSet(text[j], delimiters)) ++j;
        size_t last = j;
        while (last > i && inSet(text[last - 1], trim)) --last;
        out.push_back(text.substr(i, last - i));
        i = j;
        while (i < n && inSet(text[i], trim)) ++i;
        bool delimiter = false;
        if (i < n && inSet(text[i], delimiters)) {
            ++i;
            delimiter = true;
        }
        while (i < n && inSet(text[i], trim)) ++i;
        if (i >= n && delimiter) out.emplace_back();
    }
    return out.size();
}

std::vector<std::string> FString::Split(const std::string& text, const std::string& delimiters,
                                        const std::string& trim) {
    std::vector<std::string> out;
    Split(out, text, delimiters, trim);
    return out;
}

std::string FString::ReplaceAll(const std::string& text, const std::string& needle, const std::string& replacement) {
    if (needle.empty()) {
        std::string out;
        for (char c : text) {
            out += replacement;
            out += c;
        }
        out += replacement;
        return out;
    }
    std::string out;
    size_t from = 0;
    for (size_t at; (at = text.find(needle, from)) != std::string::npos; from = at + needle.size()) {
        out.append(text, from, at - from);
        out += replacement;
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::string FString::IntToString(int value) { return std::to_string(value); }

std::string FString::RemoveBlanks(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0') out += c;
    }
    return out;
}

std::string FString::WrapLines(const std::string& text, int n) {
    if (n <= 0) return text + "\r\n";
    std::string out;
    for (size_t i = 0; i < text.size(); i += static_cast<size_t>(n)) {
        out.append(text, i, static_cast<size_t>(n));
        out += "\r\n";
    }
    return out;
}

size_t FString::FindWildcard(const std::string& text, const std::string& pattern, size_t start) {
    if (start > text.size()) return std::string::npos;
    if (pattern.empty()) return start;
    if (pattern.size() > text.size() - start) return std::string::npos;
    for (size_t at = start; at + pattern.size() <= text.size(); ++at) {
        size_t k = 0;
        while (k < pattern.size() &&
               (pattern[k] == '?' || std::toupper(static_cast<unsigned char>(pattern[k])) ==
                                         std::toupper(static_cast<unsigned char>(text[at + k])))) {
            ++k;
        }
        if (k == pattern.size()) return at;
    }
    return std::string::npos;
}

size_t FString::MatchWildcard(const std::string& text, const std::string& pattern, size_t& end) {
    end = std::string::npos;
    std::vector<std::string> pieces;
    Split(pieces, pattern, "*", "");
    size_t first = std::string::npos;
    size_t from = 0;
    bool any = false;
    for (const std::string& piece : pieces) {
        if (piece.empty()) continue;
        const size_t at = FindWildcard(text, piece, from);
        if (at == std::string::npos) return std::string::npos;
        if (!any) first = at;
        any = true;
        from = at + piece.size();
    }
    if (!any) return std::string::npos;
    end = !pattern.empty() && pattern.back() == '*' ? std::string::npos : from;
    return pattern[0] == '*' ? 0 : first;
}

size_t FString::MatchWildcardStart(const std::string& text, const std::string& pattern) {
    size_t end;
    return MatchWildcard(text, pattern, end);
}

bool FString::MatchWildcard(const std::string& text, const std::string& pattern) {
    size_t end;
    return MatchWildcard(text, pattern, end) == 0 && (end == std::string::npos || end >= text.size());
}

std::string FString::MakeAbsolutePath(const std::string& path) {
    if (path.substr(0, 6).find(':') != std::string::npos) return path;
    if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return path;
    wchar_t module[1024];
    if (win32::GetModuleFileNameW(nullptr, module, 1024) == 0) return path;
    const std::wstring modulePath(module);
    const size_t slash = modulePath.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return path;
    return WideToUtf8(modulePath.substr(0, slash + 1)) + path;
}

bool FString::PathExists(const std::string& path) {
    struct stat info;
    return ::stat(MakeAbsolutePath(path).c_str(), &info) == 0;
}

}  // namespace Vexalo

void HexEncodeUpper(const unsigned char* bytes, size_t n, char* out, size_t* outLength) {
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = Vexalo::kUpperDigits[bytes[i] >> 4];
        out[2 * i + 1] = Vexalo::kUpperDigits[bytes[i] & 0x0F];
    }
    if (outLength) *outLength = 2 * n;
}

namespace {

// Closes a descriptor when the scope ends.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

using crashdesk::writeAll;

// Where the kept tail starts: the cut point, moved on past the end of the line it falls in (at most 511 bytes
// further) unless the byte before it ends a line.
off_t keptStart(int fd, off_t size, long keep) {
    off_t cut = size - static_cast<off_t>(keep);
    if (cut < 1) return 0;
    unsigned char byte = 0;
    if (::pread(fd, &byte, 1, cut - 1) != 1) return -1;
    if (byte == '\n') return cut;
    unsigned char line[511];
    const ssize_t n = ::pread(fd, line, sizeof line, cut);
    if (n < 0) return -1;
    for (ssize_t i = 0; i < n; ++i) {
        if (line[i] == '\n') return cut + i + 1;
    }
    return cut + n;
}

}  // namespace

bool TruncateFrontPartOfFile(const std::wstring& path, long keep) {
    const std::string name = Vexalo::FString::WideToUtf8(path);
    if (name.empty() || path.size() > 251) return false;
    Fd file{::open(name.c_str(), O_RDWR | O_CLOEXEC)};
    if (file.fd < 0) return false;
    struct stat info;
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const off_t start = keptStart(file.fd, info.st_size, keep);
    if (start < 0) return false;

    // The new file is made beside the old one, so the rename below replaces it in one step.
    std::string tmp = name + ".tmpXXXXXX";
    Fd out{::mkostemp(tmp.data(), O_CLOEXEC)};
    if (out.fd < 0) return false;
    bool ok = ::fchmod(out.fd, info.st_mode & 07777) == 0;
    char block[512];
    for (off_t at = start; ok;) {
        const ssize_t n = ::pread(file.fd, block, sizeof block, at);
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = writeAll(out.fd, block, static_cast<size_t>(n));
        at += n;
    }
    ok = ok && ::fsync(out.fd) == 0;
    ok = ::close(out.fd) == 0 && ok;
    out.fd = -1;
    if (ok) ok = ::rename(tmp.c_str(), name.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}
