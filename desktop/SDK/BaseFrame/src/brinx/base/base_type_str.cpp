/*
 * Implements the text views: istr and iwstr read narrow and wide text by pointer and length, and
 * ostr writes into a buffer of fixed capacity. Substrings are new views into the same storage, so
 * they are valid only as long as that storage. Positions and lengths are clamped rather than
 * rejected. Wide text is printed by converting it to a narrow String first.
 */
#include "brinx/base/base_type_str.h"

#include <ostream>

#include "brinx/base/base_func.h"
#include "brinx/base/base_type_string.h"

namespace brinx {

namespace {
// With size 5, position 3 and length 10 give the last 2 characters, and position 9 gives an empty
// view at the end. Comparing len with the rest, not pos + len with the size, keeps npos from
// overflowing.
template <class View>
View clampedSub(const View& v, size_t pos, size_t len) {
    const size_t size = v.size();
    if (pos > size) pos = size;
    const size_t rest = size - pos;
    return View(v.data() + pos, len < rest ? len : rest);
}

template <class View>
size_t rightStart(const View& v, size_t n) {
    // For size 5 and n 2 the start is 3; npos or an n of at least the size gives 0, the whole
    // text.
    return (n != npos && n < v.size()) ? v.size() - n : 0;
}
}  // namespace

int istr::compare(const istr& other) const {
    const size_t n = size_ < other.size_ ? size_ : other.size_;
    const int c = MemCmp(data_, other.data_, n);
    if (c != 0) return c;
    // The common part is equal here, so the shorter text sorts first: "ab" before "abc".
    if (size_ == other.size_) return 0;
    return size_ < other.size_ ? -1 : 1;
}

istr istr::substr(size_t pos, size_t len) const { return clampedSub(*this, pos, len); }
istr istr::rightstr(size_t n) const { return substr(rightStart(*this, n), n); }

bool istr::beginWith(istr prefix) const {
    return size_ >= prefix.size() && MemCmp(data_, prefix.data(), prefix.size()) == 0;
}

bool istr::endWith(istr suffix) const {
    // The size test must come first, or the subtraction would wrap for a suffix longer than the
    // text.
    return size_ >= suffix.size() && MemCmp(data_ + (size_ - suffix.size()), suffix.data(), suffix.size()) == 0;
}

void istr::dump(std::ostream& os) const {
    os << size_ << ", ";
    if (data_) os.write(data_, static_cast<std::streamsize>(size_));
}

std::ostream& operator<<(std::ostream& os, const istr& s) {
    if (!s.empty()) {
        os.write(s.data(), static_cast<std::streamsize>(s.size()));
        os.flush();
    }
    return os;
}

int iwstr::compare(const iwstr& other) const {
    const size_t n = size_ < other.size_ ? size_ : other.size_;
    // MemCmp is given a byte count, hence the scaling by the character width.
    const int c = MemCmp(data_, other.data_, n * sizeof(wchar_t));
    if (c != 0) return c;
    if (size_ == other.size_) return 0;
    return size_ < other.size_ ? -1 : 1;
}

iwstr iwstr::substr(size_t pos, size_t len) const { return clampedSub(*this, pos, len); }
iwstr iwstr::rightstr(size_t n) const { return substr(rightStart(*this, n), n); }

bool iwstr::beginWith(iwstr prefix) const {
    return size_ >= prefix.size() && MemCmp(data_, prefix.data(), prefix.size() * sizeof(wchar_t)) == 0;
}

iwstr iwstr::trimLeft() const {
    size_t i = 0;
    while (i < size_ && CharIsSpace(data_[i])) ++i;
    // Text made only of blanks gives an empty view at its end.
    return iwstr(data_ + i, size_ - i);
}

void iwstr::dump(std::ostream& os) const {
    String s;
    wstringToAnsi(*this, s);
    os << size_ << ", " << s;
}

std::ostream& operator<<(std::ostream& os, const iwstr& s) {
    if (!s.empty()) {
        String a;
        wstringToAnsi(s, a);
        os << istr(a);
    }
    return os;
}

ostr& ostr::assign(const char* text, size_t len) {
    if (buffer_ == nullptr || max_size_ == 0) return *this;
    buffer_[0] = 0;
    if (text == nullptr || len == 0) return *this;
    // One place is kept for the terminator: capacity 4 takes "hello" as "hel". A zero inside the
    // text ends the copy early.
    size_t n = len < max_size_ - 1 ? len : max_size_ - 1;
    size_t i = 0;
    for (; i < n && text[i] != 0; ++i) buffer_[i] = text[i];
    buffer_[i] = 0;
    return *this;
}

void ostr::reset() {
    if (buffer_ == nullptr || max_size_ == 0) return;
    buffer_[0] = 0;
    buffer_[max_size_ - 1] = 0;
}

// The scan is bounded by the capacity, so a buffer without a terminator is not overrun.
size_t ostr::sizeN() const { return StrLenN(buffer_, max_size_); }
size_t ostr::sizeN(size_t n) const { return StrLenN(buffer_, n); }

// Clamps against the capacity, not the text length, so the result can cover space still to be
// written.
ostr ostr::substr(size_t pos, size_t len) const {
    if (pos > max_size_) pos = max_size_;
    const size_t rest = max_size_ - pos;
    return ostr(buffer_ + pos, len < rest ? len : rest);
}

ostr ostr::rightstr(size_t n) const {
    return substr((n != npos && n < max_size_) ? max_size_ - n : 0, n);
}

void ostr::dump(std::ostream& os) const {
    const size_t n = sizeN();
    os << n << "/" << max_size_ << ", ";
    if (buffer_) os.write(buffer_, static_cast<std::streamsize>(n));
}

}  // namespace brinx
