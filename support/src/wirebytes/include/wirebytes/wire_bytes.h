#ifndef VELKARO_WIREBYTES_WIRE_BYTES_H
#define VELKARO_WIREBYTES_WIRE_BYTES_H
// The one reader and writer of fixed-width fields in wire formats and binary records: RTP and RTCP, control
// frames, DNS messages, the dongle's tunnel, the media and sound records. Both are cursors over a byte range
// that refuse to go past its end: a read or write that does not fit fails, takes nothing, and leaves the cursor
// failed, so that a run of fields is checked once at its end with ok(). A failed read gives 0.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

namespace wirebytes {

// Reads from size bytes at data (data may be null when size is 0). The bytes must outlive the reader.
class Reader {
public:
    Reader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

    uint8_t u8() { return static_cast<uint8_t>(Big(1)); }
    uint16_t be16() { return static_cast<uint16_t>(Big(2)); }
    uint32_t be24() { return static_cast<uint32_t>(Big(3)); }
    uint32_t be32() { return static_cast<uint32_t>(Big(4)); }
    uint64_t be64() { return Big(8); }
    uint16_t le16() { return static_cast<uint16_t>(Little(2)); }
    uint32_t le32() { return static_cast<uint32_t>(Little(4)); }
    uint64_t le64() { return Little(8); }

    // Copies n bytes out; false (out untouched) when fewer are left.
    bool bytes(void* out, size_t n) {
        if (n == 0) return ok_;
        const uint8_t* p = take(n);
        if (p != nullptr) memcpy(out, p, n);
        return p != nullptr;
    }
    // The next n bytes in place, and steps over them; null when fewer are left.
    const uint8_t* take(size_t n) {
        if (!Fits(n)) return nullptr;
        const uint8_t* p = data_ + at_;
        at_ += n;
        return p;
    }
    bool skip(size_t n) {
        if (!Fits(n)) return false;
        at_ += n;
        return true;
    }
    // Goes to an offset from the start; fails past the end (the end itself is allowed).
    bool seek(size_t offset) {
        if (!ok_ || offset > size_) return Fail();
        at_ = offset;
        return true;
    }
    // The next n bytes as a reader of their own, stepped over here; a failed reader when fewer are left.
    Reader sub(size_t n) {
        Reader r(nullptr, 0);
        if (!Fits(n)) {
            r.ok_ = false;
            return r;
        }
        r = Reader(data_ + at_, n);
        at_ += n;
        return r;
    }

    bool ok() const { return ok_; }
    size_t offset() const { return at_; }
    size_t left() const { return size_ - at_; }
    size_t size() const { return size_; }
    const uint8_t* data() const { return data_; }

private:
    bool Fits(size_t n) {
        if (ok_ && n <= size_ - at_) return true;
        Fail();
        return false;
    }
    bool Fail() {
        ok_ = false;
        return false;
    }
    uint64_t Big(size_t n) {
        const uint8_t* p = take(n);
        uint64_t v = 0;
        for (size_t i = 0; p != nullptr && i < n; ++i) v = (v << 8) | p[i];
        return v;
    }
    uint64_t Little(size_t n) {
        const uint8_t* p = take(n);
        uint64_t v = 0;
        for (size_t i = n; p != nullptr && i > 0; --i) v = (v << 8) | p[i - 1];
        return v;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Writes into size bytes at data, or appends to a vector, which grows as needed. The fields of a write that
// does not fit are not written.
class Writer {
public:
    Writer(void* data, size_t size) : data_(static_cast<uint8_t*>(data)), size_(data ? size : 0) {}
    explicit Writer(std::vector<uint8_t>& out) : grow_(&out), start_(out.size()) {}

    bool u8(uint8_t v) { return Big(v, 1); }
    bool be16(uint16_t v) { return Big(v, 2); }
    bool be24(uint32_t v) { return v <= 0xFFFFFFu ? Big(v, 3) : Fail(); }
    bool be32(uint32_t v) { return Big(v, 4); }
    bool be64(uint64_t v) { return Big(v, 8); }
    bool le16(uint16_t v) { return Little(v, 2); }
    bool le32(uint32_t v) { return Little(v, 4); }
    bool le64(uint64_t v) { return Little(v, 8); }

    bool bytes(const void* p, size_t n) {
        if (n == 0) return ok_;
        uint8_t* at = room(n);
        if (at != nullptr) memcpy(at, p, n);
        return at != nullptr;
    }
    bool zeros(size_t n) {
        if (n == 0) return ok_;
        uint8_t* at = room(n);
        if (at != nullptr) memset(at, 0, n);
        return at != nullptr;
    }
    // Steps over n bytes, left as they are (zeros when appended to a vector).
    bool skip(size_t n) { return n == 0 ? ok_ : room(n) != nullptr; }
    // Room for n bytes written in place by the caller; null when it does not fit. For a vector the pointer holds
    // until the next write.
    uint8_t* room(size_t n) {
        if (!ok_) return nullptr;
        if (grow_ != nullptr) {
            if (n > grow_->max_size() - grow_->size()) {
                Fail();
                return nullptr;
            }
            grow_->resize(grow_->size() + n);
            at_ += n;
            return grow_->data() + grow_->size() - n;
        }
        if (n > size_ - at_) {
            Fail();
            return nullptr;
        }
        uint8_t* p = data_ + at_;
        at_ += n;
        return p;
    }
    // Rewrites a 16-bit big-endian field already written at offset (a length known only at the end).
    bool be16At(size_t offset, uint16_t v) {
        if (!ok_ || offset > at_ || at_ - offset < 2) return Fail();
        uint8_t* p = Base() + offset;
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
        return true;
    }

    bool ok() const { return ok_; }
    // The bytes written so far (for a vector, those this writer appended).
    size_t offset() const { return at_; }

private:
    uint8_t* Base() { return grow_ != nullptr ? grow_->data() + start_ : data_; }
    bool Fail() {
        ok_ = false;
        return false;
    }
    bool Big(uint64_t v, size_t n) {
        uint8_t* p = room(n);
        for (size_t i = n; p != nullptr && i > 0; --i, v >>= 8) p[i - 1] = static_cast<uint8_t>(v);
        return p != nullptr;
    }
    bool Little(uint64_t v, size_t n) {
        uint8_t* p = room(n);
        for (size_t i = 0; p != nullptr && i < n; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
        return p != nullptr;
    }

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    std::vector<uint8_t>* grow_ = nullptr;
    size_t start_ = 0;
    size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace wirebytes

#endif
