/*
 * Owns a growable byte block and reports each allocation and release to the leak checker. A Bytes
 * keeps the buffer, its capacity max_size_ and the used count size_, and the steps that reserve
 * room leave size_ for the caller to set. Copying and appending go through resize, which keeps the
 * used bytes, while alloc discards them. Moves hand over the pointer without allocating.
 */
#include "brinx/base/base_type_bytes.h"

#include <cstring>
#include <utility>

#include "brinx/base/base_memleak.h"

namespace brinx {

namespace {
// Every buffer of a Bytes is labelled with these call sites in the leak checker.
const char kBytesUnit[] = "desktop/SDK/BaseFrame/src/brinx/base/base_type_bytes";

unsigned char* allocBuffer(size_t n) {
    unsigned char* p = new unsigned char[n];
    MemLeakChecker::instance()->push(p, kBytesUnit, 166, "alloc");
    return p;
}

// The entry is popped before delete, so the address is off the checker's books before the
// allocator can hand it out again.
void freeBuffer(unsigned char* p) {
    if (p == nullptr) return;
    MemLeakChecker::instance()->pop(p, kBytesUnit, 171, "free");
    delete[] p;
}
}  // namespace

Bytes::Bytes(size_t n) : Bytes() { alloc(n); }

Bytes::Bytes(const Bytes& other) : Bytes() { assign(other); }

Bytes::Bytes(istr s) : Bytes() { assign(s); }

Bytes::Bytes(Bytes&& other) noexcept : buffer_(other.buffer_), max_size_(other.max_size_), size_(other.size_) {
    // Without this both objects would free the same buffer.
    other.reset();
}

Bytes& Bytes::operator=(Bytes&& other) noexcept {
    if (this != &other) {
        // Our buffer goes first, so the swap leaves other with the emptied state.
        free();
        swap(other);
    }
    return *this;
}

Bytes& Bytes::assign(const Bytes& other) {
    if (this == &other) return *this;
    return assign(other.buffer_, other.size_);
}

Bytes& Bytes::assign(const void* p, size_t len) {
    // Assigning from our own start only changes the length, as the bytes are already in place.
    if (p != nullptr && p == buffer_ && len <= max_size_) {
        size_ = len;
        return *this;
    }
    resize(len);
    if (p != nullptr && len > 0) std::memmove(buffer_, p, len);
    size_ = len;
    return *this;
}

Bytes& Bytes::append(istr s) {
    const size_t len = s.size();
    // The source may lie in our own buffer, which resize can move.
    const bool inside = s.data() != nullptr && buffer_ != nullptr &&
                        reinterpret_cast<const unsigned char*>(s.data()) >= buffer_ &&
                        reinterpret_cast<const unsigned char*>(s.data()) < buffer_ + max_size_;
    // An offset survives the move to a new block, where the raw pointer would dangle.
    const size_t offset = inside ? static_cast<size_t>(reinterpret_cast<const unsigned char*>(s.data()) - buffer_) : 0;
    resize(size_ + len);
    if (len > 0 && s.data() != nullptr) {
        const unsigned char* src = inside ? buffer_ + offset : reinterpret_cast<const unsigned char*>(s.data());
        std::memmove(buffer_ + size_, src, len);
    }
    size_ += len;
    return *this;
}

void Bytes::resize(size_t n) {
    if (max_size_ >= n) return;
    // At least doubling keeps repeated appends cheap: capacity 10 asked for 15 becomes 22, asked
    // for 40 becomes 40.
    size_t cap = 2 * max_size_ + 2;
    if (cap < n) cap = n;
    unsigned char* fresh = allocBuffer(cap);
    if (buffer_ != nullptr && size_ > 0) std::memcpy(fresh, buffer_, size_ < max_size_ ? size_ : max_size_);
    freeBuffer(buffer_);
    buffer_ = fresh;
    max_size_ = cap;
}

void Bytes::alloc(size_t n) {
    if (n == 0) return;
    unsigned char* fresh = allocBuffer(n);
    freeBuffer(buffer_);
    buffer_ = fresh;
    max_size_ = n;
}

// Neither grows the buffer nor changes size_: the caller reserves pos + len bytes first and sets
// the size afterwards.
void Bytes::copy(size_t pos, const void* p, size_t len) {
    if (p != nullptr && len > 0) std::memmove(buffer_ + pos, p, len);
}

void Bytes::free() {
    freeBuffer(buffer_);
    reset();
}

void Bytes::swap(Bytes& other) noexcept {
    std::swap(buffer_, other.buffer_);
    std::swap(max_size_, other.max_size_);
    std::swap(size_, other.size_);
}

}  // namespace brinx
