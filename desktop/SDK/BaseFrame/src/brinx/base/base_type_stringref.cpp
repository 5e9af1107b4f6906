/*
 * Writes text into a buffer of fixed capacity maxSize_, with curSize_ as the write cursor.
 * Appending and filling cut off what does not fit, whereas storing single characters and moving
 * the cursor throw OutOfRangeException. The left, right and center functions place text relative
 * to the whole buffer and leave the cursor alone. A terminator is written only where a byte
 * remains for it, so a full buffer has none.
 */
#include "brinx/base/base_type_stringref.h"

#include <cstring>

#include "brinx/base/base_exception.h"
#include "brinx/base/base_type_value.h"
#include "brinx/util/util_dumper.h"

namespace brinx {

StringRef& StringRef::append(const char* p, size_t len) {
    // npos asks for the length to be measured up to the terminator.
    if (len == npos) len = p ? std::strlen(p) : 0;
    if (p == nullptr) len = 0;
    // A cursor rewound past the capacity has no room left.
    const size_t room = curSize_ < maxSize_ ? maxSize_ - curSize_ : 0;
    // With capacity 8 and the cursor at 6, "abc" stores "ab", the cursor reaches 8 and no
    // terminator follows.
    const size_t n = len < room ? len : room;
    if (n > 0) std::memcpy(buffer_ + curSize_, p, n);
    curSize_ += n;
    if (curSize_ < maxSize_) buffer_[curSize_] = 0;
    return *this;
}

StringRef& StringRef::operator<<(char c) {
    // Check before storing: a full buffer has no byte at the cursor.
    if (curSize_ + 1 > maxSize_) BRINX_REPORT_AND_THROW(OutOfRangeException, "brinx::OutOfRangeException", __FILE__, __LINE__, "operator<<");
    buffer_[curSize_] = static_cast<unsigned char>(c);
    // The increment moves past the stored byte and terminates the text if there is room.
    return ++*this;
}

StringRef& StringRef::operator<<(const Byte& b) { return *this << static_cast<char>(b.value()); }

// Unlike append, this writes no terminator behind the filled bytes.
StringRef& StringRef::fill(unsigned char c, size_t n) {
    const size_t room = curSize_ < maxSize_ ? maxSize_ - curSize_ : 0;
    const size_t k = n < room ? n : room;
    if (k > 0) std::memset(buffer_ + curSize_, c, k);
    curSize_ += k;
    return *this;
}

StringRef& StringRef::left(istr s) {
    if (s.empty() || maxSize_ == 0) return *this;
    // One byte is held back for the blank that separates the text from what follows it.
    const size_t m = s.size() < maxSize_ - 1 ? s.size() : maxSize_ - 1;
    std::memcpy(buffer_, s.data(), m);
    buffer_[m] = ' ';
    return *this;
}

StringRef& StringRef::right(istr s) {
    if (s.empty() || maxSize_ == 0) return *this;
    const size_t m = s.size() < maxSize_ - 1 ? s.size() : maxSize_ - 1;
    // Text that is too long keeps its tail: capacity 4 turns "abcdef" into a blank and "def".
    std::memcpy(buffer_ + (maxSize_ - m), s.data() + (s.size() - m), m);
    buffer_[maxSize_ - m - 1] = ' ';
    return *this;
}

StringRef& StringRef::right(char c, size_t n) {
    if (n == 0 || maxSize_ == 0) return *this;
    const size_t m = n < maxSize_ - 1 ? n : maxSize_ - 1;
    std::memset(buffer_ + (maxSize_ - m), static_cast<unsigned char>(c), m);
    buffer_[maxSize_ - m - 1] = ' ';
    return *this;
}

StringRef& StringRef::center(istr s) {
    if (s.empty() || maxSize_ < 2) return *this;
    // Two bytes are held back for the blanks on either side. Capacity 6 with "abcdefgh" keeps the
    // middle "cdef" at position 1; capacity 10 with "abc" puts it at 3, with blanks at 2 and 6.
    const size_t m = s.size() < maxSize_ - 2 ? s.size() : maxSize_ - 2;
    const size_t from = (s.size() - m) / 2;
    const size_t pos = (maxSize_ - m) / 2;
    std::memcpy(buffer_ + pos, s.data() + from, m);
    buffer_[pos - 1] = ' ';
    buffer_[pos + m] = ' ';
    return *this;
}

void StringRef::step(size_t n, unsigned line, const char* func) {
    // Testing n against the capacity first keeps the subtraction from wrapping, and no sum is
    // formed that could overflow. The cursor may land exactly on the end, and it is unchanged when
    // this throws.
    if (n > maxSize_ || curSize_ > maxSize_ - n)
        BRINX_REPORT_AND_THROW(OutOfRangeException, "brinx::OutOfRangeException", __FILE__, line, func);
    curSize_ += n;
    if (curSize_ < maxSize_) buffer_[curSize_] = 0;
}

StringRef& StringRef::operator++() {
    step(1, __LINE__, "operator++");
    return *this;
}

StringRef StringRef::operator++(int) {
    // Taken before the step, so the result still points at the old position.
    StringRef before(*this);
    step(1, __LINE__, "operator++");
    return before;
}

StringRef& StringRef::advance(size_t n) {
    step(n, __LINE__, "advance");
    return *this;
}

unsigned char& StringRef::at(size_t i) const {
    // The cursor's buffer holds maxSize_ bytes: index maxSize_ is already outside it.
    if (buffer_ == nullptr || i >= maxSize_)
        BRINX_REPORT_AND_THROW(OutOfRangeException, "brinx::OutOfRangeException", __FILE__, __LINE__, "at");
    return buffer_[i];
}

void StringRef::dump(dumper& d) const {
    dumper::_Entry e(d, "brinx::StringRef", "@");
    d.field("buffer_", istr(buffer_, curSize_));
    d.field("curSize_", curSize_);
    d.field("maxSize_", maxSize_);
}

void StringRef::dump(std::ostream& os) const {
    dumper d(os, true, "\n", "    ", 0, "", "{", "}", ":", " = ", ", ");
    dump(d);
}

}  // namespace brinx
