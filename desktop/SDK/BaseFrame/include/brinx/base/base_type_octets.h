#pragma once
// Network byte order of 16-, 32- and 64-bit numbers: octets<N> holds N bytes, most significant first.
#include <cstddef>
#include <cstdint>

namespace brinx {

template <size_t N>
struct octets {
    unsigned char bytes[N];
    unsigned char& operator[](size_t i) { return bytes[i]; }
    const unsigned char& operator[](size_t i) const { return bytes[i]; }
};

namespace detail {
template <size_t N, class U>
inline octets<N> toOctets(U v) {
    octets<N> o{};
    for (size_t i = 0; i < N; ++i) o.bytes[N - 1 - i] = static_cast<unsigned char>(v >> (8 * i));
    return o;
}
template <size_t N, class U>
inline U fromOctets(const octets<N>& o) {
    U v = 0;
    for (size_t i = 0; i < N; ++i) v = static_cast<U>((v << 8) | o.bytes[i]);
    return v;
}
}  // namespace detail

inline octets<2> hton(uint16_t v) { return detail::toOctets<2>(v); }
inline octets<4> hton(uint32_t v) { return detail::toOctets<4>(v); }
inline octets<8> hton(uint64_t v) { return detail::toOctets<8>(v); }
inline uint16_t ntoh(const octets<2>& o) { return detail::fromOctets<2, uint16_t>(o); }
inline uint32_t ntoh(const octets<4>& o) { return detail::fromOctets<4, uint32_t>(o); }
inline uint64_t ntoh(const octets<8>& o) { return detail::fromOctets<8, uint64_t>(o); }

}  // namespace brinx
