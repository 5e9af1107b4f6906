// Network byte order through the system's one byte-order code.
#include "brinx/base/base_type_octets.h"

#include "wirebytes/wire_bytes.h"

namespace brinx {

// The most significant byte goes first whatever the host order, so 0x1234 is stored as 12 34.
octets<2> hton(uint16_t v) {
    octets<2> o{};
    wirebytes::Writer(o.bytes, sizeof o.bytes).be16(v);
    return o;
}

octets<4> hton(uint32_t v) {
    octets<4> o{};
    wirebytes::Writer(o.bytes, sizeof o.bytes).be32(v);
    return o;
}

octets<8> hton(uint64_t v) {
    octets<8> o{};
    wirebytes::Writer(o.bytes, sizeof o.bytes).be64(v);
    return o;
}

// Reads the layout hton writes, so ntoh(hton(v)) gives v back on hosts of either byte order.
uint16_t ntoh(const octets<2>& o) { return wirebytes::Reader(o.bytes, sizeof o.bytes).be16(); }

uint32_t ntoh(const octets<4>& o) { return wirebytes::Reader(o.bytes, sizeof o.bytes).be32(); }

uint64_t ntoh(const octets<8>& o) { return wirebytes::Reader(o.bytes, sizeof o.bytes).be64(); }

}  // namespace brinx
