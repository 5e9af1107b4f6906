#pragma once
// Fixed-width value wrappers: a number with a text form, a dump and access to its halves.
#include <cstdint>
#include <limits>
#include <type_traits>
#include <ostream>
#include <sstream>

#include "brinx/base/base_func.h"
#include "brinx/base/base_type_string.h"
#include "brinx/util/util_dumper.h"

namespace brinx {

namespace detail {
// The text parsed as a decimal P by a text stream: 0 when it is not a number.
template <class P>
P parseNumber(const String& text) {
    std::istringstream is(text.str());
    P v{};
    is >> v;
    if (is.fail()) v = P{};
    return v;
}
}  // namespace detail

// Common members of the numeric wrappers; the field is value_.
template <class W, class T>
class NumberWrapper {
public:
    using value_type = T;
    NumberWrapper() : value_(0) {}
    NumberWrapper(T v) : value_(v) {}
    explicit NumberWrapper(const String& s) : value_(0) { fromString(s); }
    W& operator=(T v) {
        value_ = v;
        return static_cast<W&>(*this);
    }
    operator T() const { return value_; }
    operator T&() { return value_; }
    T value() const { return value_; }
    T& value() { return value_; }
    String toString() const {
        String s;
        s += value_;
        return s;
    }
    // An empty text keeps the value; a text that is not a number gives 0.
    W& fromString(const String& s) {
        if (!s.empty()) value_ = detail::parseNumber<T>(s);
        return static_cast<W&>(*this);
    }
    void dump(std::ostream& os) const { os << value_; }
    void dump(dumper& d) const { d << value_; }

protected:
    T value_;
};

class Bit {
public:
    static constexpr bool MIN_VAL = false;
    static constexpr bool MAX_VAL = true;
    Bit() : value_(false) {}
    Bit(bool v) : value_(v) {}
    explicit Bit(const String& s) : value_(false) { fromString(s); }
    Bit& operator=(bool v) {
        value_ = v;
        return *this;
    }
    operator bool() const { return value_; }
    operator bool&() { return value_; }
    bool value() const { return value_; }
    bool& value() { return value_; }
    String toString() const { return String(value_ ? "1" : "0"); }
    // Read as a 16-bit number: true when not 0; an empty text gives false.
    Bit& fromString(const String& s) {
        value_ = !s.empty() && detail::parseNumber<int16_t>(s) != 0;
        return *this;
    }
    void dump(std::ostream& os) const { os << (value_ ? "true" : "false"); }
    void dump(dumper& d) const { d << rawstring(istr(value_ ? "true" : "false")); }

private:
    bool value_;
};

class Byte {
public:
    static constexpr unsigned char MIN_VAL = 0;
    static constexpr unsigned char MAX_VAL = 255;
    static constexpr unsigned HALF_BITS = 4;
    static constexpr unsigned char HALF_MASK = 0x0F;
    static constexpr unsigned char LOW_MASK = 0x0F;
    static constexpr unsigned char HIGH_MASK = 0xF0;

    // One bit of a Byte.
    class BitHelper {
    public:
        BitHelper(unsigned char* p, unsigned bit) : p_(p), bit_(bit) {}
        operator bool() const { return (*p_ >> bit_) & 1u; }
        BitHelper& operator=(bool on) {
            *p_ = static_cast<unsigned char>(on ? (*p_ | (1u << bit_)) : (*p_ & ~(1u << bit_)));
            return *this;
        }
        BitHelper& operator=(const BitHelper& o) { return *this = static_cast<bool>(o); }

    private:
        unsigned char* p_;
        unsigned bit_;
    };

    Byte() : value_(0) {}
    Byte(unsigned char v) : value_(v) {}
    Byte(unsigned char low, unsigned char high) : value_(static_cast<unsigned char>((low & 0x0F) | (high << 4))) {}
    explicit Byte(const String& s) : value_(0) { fromString(s); }
    Byte& operator=(unsigned char v) {
        value_ = v;
        return *this;
    }
    operator unsigned char() const { return value_; }
    operator unsigned char&() { return value_; }
    unsigned char value() const { return value_; }
    unsigned char& value() { return value_; }

    unsigned char low() const { return value_ & LOW_MASK; }
    unsigned char high() const { return static_cast<unsigned char>(value_ >> HALF_BITS); }
    Byte& low(unsigned char n) {
        value_ = static_cast<unsigned char>((value_ & HIGH_MASK) | (n & HALF_MASK));
        return *this;
    }
    Byte& high(unsigned char n) {
        value_ = static_cast<unsigned char>((value_ & LOW_MASK) | (n << HALF_BITS));
        return *this;
    }
    bool get(unsigned bit) const { return (value_ >> bit) & 1u; }
    bool operator[](unsigned bit) const { return get(bit); }
    BitHelper operator[](unsigned bit) { return BitHelper(&value_, bit); }
    Byte& set(unsigned bit, bool on) {
        BitHelper(&value_, bit) = on;
        return *this;
    }
    Byte& reset(unsigned bit) { return set(bit, false); }

    String toString() const {
        String s;
        s += static_cast<unsigned>(value_);
        return s;
    }
    // Read as an unsigned 16-bit number cut to 8 bits; an empty text gives 0.
    Byte& fromString(const String& s) {
        value_ = s.empty() ? 0 : static_cast<unsigned char>(detail::parseNumber<uint16_t>(s));
        return *this;
    }
    void dump(std::ostream& os) const { Print(os, static_cast<char>(value_)); }
    void dump(dumper& d) const { d << value_; }

private:
    unsigned char value_;
};

template <class W, class T, class H, unsigned Bits>
class SplitWrapper : public NumberWrapper<W, T> {
public:
    using NumberWrapper<W, T>::NumberWrapper;
    using NumberWrapper<W, T>::operator=;
    SplitWrapper() = default;
    using U = std::make_unsigned_t<T>;
    static constexpr unsigned HALF_BITS = Bits;
    static constexpr U HALF_MASK = static_cast<U>((U(1) << Bits) - 1);
    static constexpr U LOW_MASK = HALF_MASK;
    static constexpr U HIGH_MASK = static_cast<U>(HALF_MASK << Bits);
    static constexpr T MIN_VAL = std::numeric_limits<T>::min();
    static constexpr T MAX_VAL = std::numeric_limits<T>::max();

    SplitWrapper(H low, H high)
        : NumberWrapper<W, T>(static_cast<T>((static_cast<U>(high) << Bits) | (static_cast<U>(low) & HALF_MASK))) {}
    H low() const { return static_cast<H>(static_cast<U>(this->value_) & LOW_MASK); }
    H high() const { return static_cast<H>(static_cast<U>(this->value_) >> Bits); }
    W& low(H x) {
        this->value_ = static_cast<T>((static_cast<U>(this->value_) & HIGH_MASK) | (static_cast<U>(x) & LOW_MASK));
        return static_cast<W&>(*this);
    }
    W& high(H x) {
        this->value_ = static_cast<T>((static_cast<U>(this->value_) & LOW_MASK) | (static_cast<U>(x) << Bits));
        return static_cast<W&>(*this);
    }
};

#define BRINX_SPLIT_WRAPPER(Name, T, H, Bits)                              \
    class Name : public SplitWrapper<Name, T, H, Bits> {                   \
    public:                                                                \
        using SplitWrapper<Name, T, H, Bits>::SplitWrapper;                \
        using SplitWrapper<Name, T, H, Bits>::operator=;                   \
        Name() = default;
#define BRINX_NEGATE(Name, T) \
        Name operator-() const { return Name(static_cast<T>(-value_)); }

BRINX_SPLIT_WRAPPER(Short, int16_t, unsigned char, 8)
    BRINX_NEGATE(Short, int16_t)
};
BRINX_SPLIT_WRAPPER(Ushort, uint16_t, unsigned char, 8)
};
BRINX_SPLIT_WRAPPER(Long, int32_t, unsigned short, 16)
    BRINX_NEGATE(Long, int32_t)
};
BRINX_SPLIT_WRAPPER(Ulong, uint32_t, unsigned short, 16)
};
BRINX_SPLIT_WRAPPER(Longlong, int64_t, unsigned long, 32)
    BRINX_NEGATE(Longlong, int64_t)
};
#undef BRINX_SPLIT_WRAPPER
#undef BRINX_NEGATE

class Wchar {
public:
    Wchar() : value_(0) {}
    Wchar(wchar_t v) : value_(v) {}
    explicit Wchar(const String& s) : value_(0) { fromString(s); }
    Wchar& operator=(wchar_t v) {
        value_ = v;
        return *this;
    }
    operator wchar_t() const { return value_; }
    operator wchar_t&() { return value_; }
    wchar_t value() const { return value_; }
    wchar_t& value() { return value_; }
    String toString() const {
        String s;
        s += static_cast<long>(value_);
        return s;
    }
    // Read as a 32-bit number; an empty text gives 0.
    Wchar& fromString(const String& s) {
        value_ = s.empty() ? 0 : static_cast<wchar_t>(detail::parseNumber<int32_t>(s));
        return *this;
    }
    // The character in the local code page.
    void dump(std::ostream& os) const { os << String(iwstr(&value_, 1)); }
    void dump(dumper& d) const { d << String(iwstr(&value_, 1)); }

private:
    wchar_t value_;
};

}  // namespace brinx
