#pragma once
// Text views: istr (8-bit, read-only), iwstr (wide, read-only), ostr (a caller's writable buffer),
// and the encoding tags ansi, utf8 and wstr. None of them owns memory: the owner keeps the text alive.
#include <cstring>
#include <cwchar>
#include <iosfwd>
#include <string>

#include "brinx/base/base_export.h"

namespace brinx {

// A read-only view of 8-bit text; null and empty are both empty(), and data() may be null.
class BRINX_API istr {
public:
    istr() : size_(0), data_(nullptr) {}
    istr(const char* p, size_t len = npos) : size_(len == npos ? (p ? std::strlen(p) : 0) : len), data_(p) {}
    istr(const unsigned char* p, size_t len = npos) : istr(reinterpret_cast<const char*>(p), len) {}
    istr(const std::string& s) : size_(s.size()), data_(s.data()) {}
    istr(istr other, size_t n) : size_(n < other.size_ ? n : other.size_), data_(other.data_) {}
    istr(const istr&) = default;
    istr& operator=(const istr&) = default;

    size_t size() const { return size_; }
    const char* data() const { return data_; }
    const char* c_str() const { return data_; }
    const char* begin() const { return data_; }
    const char* end() const { return data_ + size_; }
    bool empty() const { return data_ == nullptr || size_ == 0; }
    bool is_null() const { return data_ == nullptr; }
    const char& operator[](size_t i) const { return data_[i]; }
    operator std::string() const { return data_ ? std::string(data_, size_) : std::string(); }

    // Negative, 0 or positive: bytes compared unsigned, then the shorter view first.
    int compare(const istr& other) const;

    istr substr(size_t pos, size_t len = npos) const;
    istr leftstr(size_t n) const { return substr(0, n); }
    istr rightstr(size_t n) const;
    // WARNING: not clamped; the caller keeps n <= size().
    istr removeLeft(size_t n) const { return istr(data_ + n, size_ - n); }
    istr removeRight(size_t n) const { return istr(data_, size_ - n); }
    istr removeLeft(const istr& s) const { return removeLeft(s.size()); }
    istr removeRight(const istr& s) const { return removeRight(s.size()); }
    bool beginWith(istr prefix) const;
    bool endWith(istr suffix) const;

    // Writes the size, ", " and the viewed bytes.
    void dump(std::ostream& os) const;

private:
    size_t size_;
    const char* data_;
};

inline bool operator==(const istr& a, const istr& b) { return a.compare(b) == 0; }
inline bool operator!=(const istr& a, const istr& b) { return a.compare(b) != 0; }
inline bool operator<(const istr& a, const istr& b) { return a.compare(b) < 0; }
inline bool operator<=(const istr& a, const istr& b) { return a.compare(b) <= 0; }
inline bool operator>(const istr& a, const istr& b) { return a.compare(b) > 0; }
inline bool operator>=(const istr& a, const istr& b) { return a.compare(b) >= 0; }
// Writes the viewed bytes (nothing for a null or empty view) and flushes.
BRINX_API std::ostream& operator<<(std::ostream& os, const istr& s);

// The wide counterpart of istr, with the same rules.
class BRINX_API iwstr {
public:
    iwstr() : size_(0), data_(nullptr) {}
    iwstr(const wchar_t* p, size_t len = npos) : size_(len == npos ? (p ? std::wcslen(p) : 0) : len), data_(p) {}
    iwstr(const std::wstring& s) : size_(s.size()), data_(s.data()) {}
    iwstr(const iwstr& other, size_t n) : size_(n < other.size_ ? n : other.size_), data_(other.data_) {}
    iwstr(const iwstr&) = default;
    iwstr& operator=(const iwstr&) = default;

    size_t size() const { return size_; }
    const wchar_t* data() const { return data_; }
    const wchar_t* c_str() const { return data_; }
    const wchar_t* begin() const { return data_; }
    const wchar_t* end() const { return data_ + size_; }
    bool empty() const { return data_ == nullptr || size_ == 0; }
    bool is_null() const { return data_ == nullptr; }
    const wchar_t& operator[](size_t i) const { return data_[i]; }
    operator std::wstring() const { return data_ ? std::wstring(data_, size_) : std::wstring(); }

    // Elements compared as memory (their bytes in memory order), then the shorter view first.
    int compare(const iwstr& other) const;

    iwstr substr(size_t pos, size_t len = npos) const;
    iwstr leftstr(size_t n) const { return substr(0, n); }
    iwstr rightstr(size_t n) const;
    iwstr removeLeft(size_t n) const { return iwstr(data_ + n, size_ - n); }
    iwstr removeRight(size_t n) const { return iwstr(data_, size_ - n); }
    iwstr removeLeft(const iwstr& s) const { return removeLeft(s.size()); }
    iwstr removeRight(const iwstr& s) const { return removeRight(s.size()); }
    bool beginWith(iwstr prefix) const;
    // The view without its leading white space.
    iwstr trimLeft() const;

    // Writes the size, ", " and the text in the local code page.
    void dump(std::ostream& os) const;

private:
    size_t size_;
    const wchar_t* data_;
};

inline bool operator==(const iwstr& a, const iwstr& b) { return a.compare(b) == 0; }
inline bool operator!=(const iwstr& a, const iwstr& b) { return a.compare(b) != 0; }
inline bool operator<(const iwstr& a, const iwstr& b) { return a.compare(b) < 0; }
inline bool operator<=(const iwstr& a, const iwstr& b) { return a.compare(b) <= 0; }
inline bool operator>(const iwstr& a, const iwstr& b) { return a.compare(b) > 0; }
inline bool operator>=(const iwstr& a, const iwstr& b) { return a.compare(b) >= 0; }
// Writes the text in the local code page; nothing for a null or empty view.
BRINX_API std::ostream& operator<<(std::ostream& os, const iwstr& s);

// A caller's fixed buffer that functions fill with zero-terminated text. max_size() counts the terminator.
class BRINX_API ostr {
public:
    ostr() : max_size_(0), buffer_(nullptr) {}
    ostr(char* buffer, size_t capacity) : max_size_(capacity), buffer_(buffer) {}
    ostr(unsigned char* buffer, size_t capacity) : max_size_(capacity), buffer_(reinterpret_cast<char*>(buffer)) {}
    ostr(const ostr&) = default;
    ostr& operator=(const ostr&) = default;
    ostr& assign(const ostr& other) { return *this = other; }

    // Replace the content: at most max_size() - 1 characters (stopping at a zero), always terminated.
    // Text that does not fit is cut; nothing happens for a null buffer or a capacity of 0.
    ostr& assign(const char* text, size_t len);
    ostr& assign(const unsigned char* text, size_t len) { return assign(reinterpret_cast<const char*>(text), len); }
    ostr& assign(const char* text) { return assign(text, text ? std::strlen(text) : 0); }
    ostr& assign(const unsigned char* text) { return assign(reinterpret_cast<const char*>(text)); }
    ostr& assign(istr text) { return assign(text.data(), text.size()); }
    ostr& operator=(const char* text) { return assign(text); }
    ostr& operator=(const unsigned char* text) { return assign(text); }
    ostr& operator=(istr text) { return assign(text); }

    void clear() {
        if (buffer_) buffer_[0] = 0;
    }
    void reset();

    size_t size() const { return buffer_ ? std::strlen(buffer_) : 0; }
    size_t sizeN() const;
    size_t sizeN(size_t n) const;
    size_t max_size() const { return max_size_; }
    char* buffer() const { return buffer_; }
    char* data() const { return buffer_; }
    char* begin() const { return buffer_; }
    char* end() const { return buffer_ + max_size_; }
    bool empty() const { return buffer_ == nullptr || max_size_ == 0; }
    char& operator[](size_t i) const { return buffer_[i]; }
    // The whole buffer: max_size() bytes.
    operator istr() const { return istr(buffer_, max_size_); }

    ostr substr(size_t pos, size_t len = npos) const;
    ostr leftstr(size_t n) const { return substr(0, n); }
    ostr rightstr(size_t n) const;

    // Writes sizeN(), "/", the capacity, ", " and the text.
    void dump(std::ostream& os) const;

private:
    size_t max_size_;
    char* buffer_;
};

// Encoding tags: the text they view is in the local code page (ansi), in UTF-8 (utf8) or wide (wstr).
struct ansi : istr {
    explicit ansi(const istr& s) : istr(s) {}
};
struct utf8 : istr {
    explicit utf8(const istr& s) : istr(s) {}
};
struct wstr : iwstr {
    explicit wstr(const iwstr& s) : iwstr(s) {}
};

}  // namespace brinx
