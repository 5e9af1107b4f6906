#pragma once
// StringRef: a bounded cursor over a caller's byte buffer, used to build fixed-width lines.
// Placement never writes outside the buffer; text that does not fit is cut.
#include <iosfwd>

#include "brinx/base/base_type_bytes.h"
#include "brinx/base/base_type_str.h"

namespace brinx {

class Byte;
class dumper;

// Writes into the caller's buffer (never owned, never grown); copies share it.
class BRINX_API StringRef {
public:
    StringRef() : buffer_(nullptr), curSize_(0), maxSize_(0) {}
    StringRef(char* buffer, size_t maxSize, size_t curSize)
        : buffer_(reinterpret_cast<unsigned char*>(buffer)), curSize_(curSize), maxSize_(maxSize) {}
    StringRef(unsigned char* buffer, size_t maxSize, size_t curSize)
        : buffer_(buffer), curSize_(curSize), maxSize_(maxSize) {}
    StringRef(ostr& o) : StringRef(o.buffer(), o.max_size(), 0) {}
    StringRef(Bytes& b) : StringRef(b.buffer(), b.max_size(), 0) {}
    StringRef(const StringRef&) = default;
    StringRef& operator=(const StringRef&) = default;

    // Cursor to 0, then append.
    StringRef& operator=(const istr& s) { return assign(s.data(), s.size()); }
    StringRef& assign(const char* p, size_t len) {
        curSize_ = 0;
        return append(p, len);
    }
    StringRef& assign(const unsigned char* p, size_t len) { return assign(reinterpret_cast<const char*>(p), len); }

    // Copies what fits at the cursor and advances it; terminates when room is left.
    StringRef& append(const char* p, size_t len = npos);
    StringRef& append(const unsigned char* p, size_t len) { return append(reinterpret_cast<const char*>(p), len); }
    StringRef& append(unsigned char c) { return append(reinterpret_cast<const char*>(&c), 1); }
    StringRef& operator+=(istr s) { return append(s.data(), s.size()); }
    StringRef& operator+=(unsigned char c) { return append(c); }
    StringRef& operator<<(istr s) { return append(s.data(), s.size()); }
    // Store the byte at the cursor and step; throws OutOfRangeException, storing nothing, when the buffer is full.
    StringRef& operator<<(char c);
    StringRef& operator<<(const Byte& b);
    // A copy of the cursor that has appended s; the bytes land in the shared buffer.
    StringRef operator+(istr s) const {
        StringRef r(*this);
        r += s;
        return r;
    }

    StringRef& fill(unsigned char c, size_t n);
    // Placement in the whole buffer; the cursor does not move.
    StringRef& center(istr s);
    StringRef& left(istr s);
    StringRef& right(istr s);
    StringRef& right(char c, size_t n);

    // Steps that would pass the capacity throw OutOfRangeException and leave the cursor unchanged.
    StringRef& operator++();
    StringRef operator++(int);
    StringRef& advance(size_t n);
    StringRef& rewind(size_t n) {
        curSize_ = n;
        return *this;
    }
    StringRef& shift(size_t n) {
        buffer_ += n;
        maxSize_ -= n;
        curSize_ = 0;
        return *this;
    }

    size_t size() const { return curSize_; }
    size_t max_size() const { return maxSize_; }
    size_t left() const { return maxSize_ - curSize_; }
    bool empty() const { return curSize_ == 0; }
    bool null() const { return buffer_ == nullptr; }
    unsigned char* buffer() const { return buffer_; }
    unsigned char* data() const { return buffer_; }
    const char* c_str() const { return reinterpret_cast<const char*>(buffer_); }
    unsigned char* current() const { return buffer_ + curSize_; }
    unsigned char& operator*() const { return buffer_[curSize_]; }
    unsigned char& operator[](size_t i) const { return buffer_[i]; }
    // Throws OutOfRangeException for an index at or past maxSize_ or a null buffer.
    unsigned char& at(size_t i) const;
    operator istr() const { return istr(buffer_, curSize_); }
    operator ostr() const { return ostr(buffer_, maxSize_); }

    // Entry "brinx::StringRef" with the text written so far and both sizes.
    void dump(dumper& d) const;
    // The same in the compact form.
    void dump(std::ostream& os) const;

private:
    void step(size_t n, unsigned line, const char* func);

    unsigned char* buffer_;
    size_t curSize_;
    size_t maxSize_;
};

}  // namespace brinx
