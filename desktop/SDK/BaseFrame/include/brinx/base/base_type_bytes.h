#pragma once
// Bytes: an owned, growable byte buffer (pointer, capacity, size in use).
#include <cstddef>

#include "brinx/base/base_type_str.h"

namespace brinx {

// Owns its buffer: copies copy the bytes, a move leaves the source empty. The bytes are not zero-terminated unless
// put there.
class BRINX_API Bytes {
public:
    Bytes() : buffer_(nullptr), max_size_(0), size_(0) {}
    // Capacity n, size 0.
    explicit Bytes(size_t n);
    Bytes(const Bytes& other);
    Bytes(istr s);
    Bytes(Bytes&& other) noexcept;
    ~Bytes() { free(); }

    Bytes& operator=(const Bytes& other) { return assign(other); }
    Bytes& operator=(istr s) { return assign(s); }
    Bytes& operator=(Bytes&& other) noexcept;
    // Copy the source's bytes: grow to at least its length and set the size to it.
    Bytes& assign(const Bytes& other);
    Bytes& assign(istr s) { return assign(s.data(), s.size()); }
    Bytes& assign(const void* p, size_t len);
    Bytes& set(const Bytes& other) { return assign(other); }
    Bytes& set(istr s) { return assign(s); }
    Bytes& set(const void* p, size_t len) { return assign(p, len); }

    Bytes& append(istr s);
    Bytes& operator+=(istr s) { return append(s); }

    // Grow the capacity to at least n (new capacity max(n, 2 * capacity + 2)), keeping content and size.
    void resize(size_t n);
    // resize(n), then size 0.
    void init(size_t n) {
        resize(n);
        size_ = 0;
    }
    // Gives an empty object a buffer of n bytes; the size is unchanged.
    void alloc(size_t n);
    // WARNING: the caller keeps the size within the capacity.
    void size(size_t n) { size_ = n; }
    void advance(size_t n) { size_ += n; }
    // Copies into the buffer at pos without changing size or capacity; the caller keeps pos + len in bounds.
    void copy(size_t pos, istr s) { copy(pos, s.data(), s.size()); }
    void copy(size_t pos, const void* p, size_t len);

    // Release the buffer; all fields 0.
    void clear() { free(); }
    void free();
    // All fields 0 without releasing: the buffer was handed to another owner.
    void reset() {
        buffer_ = nullptr;
        max_size_ = 0;
        size_ = 0;
    }
    void swap(Bytes& other) noexcept;

    size_t size() const { return size_; }
    size_t max_size() const { return max_size_; }
    unsigned char* data() const { return buffer_; }
    unsigned char* buffer() const { return buffer_; }
    unsigned char* begin() const { return buffer_; }
    unsigned char* end() const { return buffer_ + size_; }
    const char* c_str() const { return reinterpret_cast<const char*>(buffer_); }
    bool empty() const { return size_ == 0; }
    unsigned char& operator[](size_t i) const { return buffer_[i]; }
    operator istr() const { return istr(buffer_, size_); }
    operator ostr() const { return ostr(buffer_, max_size_); }

private:
    unsigned char* buffer_;
    size_t max_size_;
    size_t size_;
};

inline bool operator==(const Bytes& a, const istr& b) { return istr(a) == b; }
inline bool operator!=(const Bytes& a, const istr& b) { return istr(a) != b; }
inline bool operator<(const Bytes& a, const istr& b) { return istr(a) < b; }
inline bool operator<=(const Bytes& a, const istr& b) { return istr(a) <= b; }
inline bool operator>(const Bytes& a, const istr& b) { return istr(a) > b; }
inline bool operator>=(const Bytes& a, const istr& b) { return istr(a) >= b; }
inline bool operator==(const Bytes& a, const Bytes& b) { return istr(a) == istr(b); }
inline bool operator!=(const Bytes& a, const Bytes& b) { return istr(a) != istr(b); }

}  // namespace brinx
