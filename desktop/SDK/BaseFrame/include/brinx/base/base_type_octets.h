#pragma once
// Network byte order of 16-, 32- and 64-bit numbers: octets<N> holds N bytes, most significant first. The
// framework's interface keeps these names; the bytes are written and read by the one byte-order code of the
// system (wirebytes).
#include <cstddef>
#include <cstdint>

#include "brinx/base/base_export.h"

namespace brinx {

template <size_t N>
struct octets {
    unsigned char bytes[N];
    unsigned char& operator[](size_t i) { return bytes[i]; }
    const unsigned char& operator[](size_t i) const { return bytes[i]; }
};

// The number's bytes, most significant first.
BRINX_API octets<2> hton(uint16_t v);
BRINX_API octets<4> hton(uint32_t v);
BRINX_API octets<8> hton(uint64_t v);
// The number the bytes hold, the first the most significant.
BRINX_API uint16_t ntoh(const octets<2>& o);
BRINX_API uint32_t ntoh(const octets<4>& o);
BRINX_API uint64_t ntoh(const octets<8>& o);

}  // namespace brinx
