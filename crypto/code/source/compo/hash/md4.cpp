// MD4 (RFC 1320) and its class.
#include "hash_internal.h"

using namespace tamsec_hash;

namespace {

// Computes MD4 over a message that arrives in pieces and offers it through the hash method table.
// append counts the bytes, sends each full 64-byte block to tamsecMd4_process__ and keeps the
// remainder in buffer. hash pads by calling append itself, then writes A to D little-endian. That
// changes the state, so reset has to run before another message.
const uint8_t g_md4_padding[64] = {0x80};

uint32_t size(const tamsecHash*) {
    return 16;
}

int append(tamsecHash* self, const uint8_t* data, uint64_t length) {
    if (length == 0) {
        return 1;
    }
    auto* m = reinterpret_cast<tamsecMd4*>(self);
    // The fill level is read before the count moves. The low word is enough, since 64 divides
    // 2^32.
    size_t p = m->count[0] % 64;
    uint64_t low = uint64_t{m->count[0]} + (length & 0xFFFFFFFFU);
    m->count[0] = static_cast<uint32_t>(low);
    // Carries into the high word: a low count of 0xFFFFFFF0 plus 0x20 bytes leaves 0x10 and adds 1
    // here.
    m->count[1] += static_cast<uint32_t>(low >> 32) + static_cast<uint32_t>(length >> 32);
    if (p != 0) {
        size_t fill = 64 - p;
        if (length < fill) {
            std::memcpy(m->buffer + p, data, static_cast<size_t>(length));
            return 1;
        }
        std::memcpy(m->buffer + p, data, fill);
        tamsecMd4_process__(m, m->buffer);
        data += fill;
        length -= fill;
    }
    while (length >= 64) {
        tamsecMd4_process__(m, data);
        data += 64;
        length -= 64;
    }
    if (length > 0) {
        std::memcpy(m->buffer, data, static_cast<size_t>(length));
    }
    return 1;
}

int hash(tamsecHash* self, uint8_t* out) {
    auto* m = reinterpret_cast<tamsecMd4*>(self);
    uint8_t bits[8];
    // The bit length has to be saved before the padding, because append counts those bytes too.
    storeLe32(bits, m->count[0] << 3);
    storeLe32(bits + 4, (m->count[1] << 3) | (m->count[0] >> 29));
    size_t p = m->count[0] % 64;
    // Pads to 56 bytes modulo 64, leaving 8 for the length. A fill of 55 takes 1 byte, the 0x80
    // alone; 56 takes 64, the whole array, and spills into another block.
    append(self, g_md4_padding, p < 56 ? 56 - p : 120 - p);
    append(self, bits, 8);
    storeLe32(out, m->A);
    storeLe32(out + 4, m->B);
    storeLe32(out + 8, m->C);
    storeLe32(out + 12, m->D);
    return 1;
}

void xtor(tamsecHash* self) {
    wipeState<tamsecMd4>(self);
}

int reset(tamsecHash* self) {
    tamsecMd4_ctor(reinterpret_cast<tamsecMd4*>(self));
    return 1;
}

}  // namespace

extern "C" {

const tamsecHashVTable CP_tamsecMd4VTABLE = {
    &CP_tamsecBlkHashVTABLE, xtor, size, append, copyState<tamsecMd4>, hash, abstractTransform, abstractFinalRaw,
    reset, abstractReserved,
};

void tamsecMd4_process__(tamsecMd4* self, const uint8_t* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = loadLe32(block + 4 * i);
    }
    uint32_t a = self->A, b = self->B, c = self->C, d = self->D;
    auto f = [](uint32_t x1, uint32_t y, uint32_t z) { return (x1 & y) | (~x1 & z); };
    auto g = [](uint32_t x1, uint32_t y, uint32_t z) { return (x1 & y) | (x1 & z) | (y & z); };
    auto h = [](uint32_t x1, uint32_t y, uint32_t z) { return x1 ^ y ^ z; };
    static const unsigned s1[4] = {3, 7, 11, 19};
    static const unsigned s2[4] = {3, 5, 9, 13};
    static const unsigned s3[4] = {3, 9, 11, 15};
    static const int k2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    static const int k3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    uint32_t* regs[4] = {&a, &d, &c, &b};  // Each step updates a, then d, c, b in turn.
    for (int i = 0; i < 16; ++i) {
        // Rotating the pointers saves moving values: step 0 updates a from b, c, d, and step 1
        // updates d from a, b, c.
        uint32_t& r = *regs[i % 4];
        uint32_t& r1 = *regs[(i + 3) % 4];
        uint32_t& r2 = *regs[(i + 2) % 4];
        uint32_t& r3 = *regs[(i + 1) % 4];
        r = rotl32(r + f(r1, r2, r3) + x[i], s1[i % 4]);
    }
    for (int i = 0; i < 16; ++i) {
        uint32_t& r = *regs[i % 4];
        uint32_t& r1 = *regs[(i + 3) % 4];
        uint32_t& r2 = *regs[(i + 2) % 4];
        uint32_t& r3 = *regs[(i + 1) % 4];
        r = rotl32(r + g(r1, r2, r3) + x[k2[i]] + 0x5a827999U, s2[i % 4]);
    }
    for (int i = 0; i < 16; ++i) {
        uint32_t& r = *regs[i % 4];
        uint32_t& r1 = *regs[(i + 3) % 4];
        uint32_t& r2 = *regs[(i + 2) % 4];
        uint32_t& r3 = *regs[(i + 1) % 4];
        r = rotl32(r + h(r1, r2, r3) + x[k3[i]] + 0x6ed9eba1U, s3[i % 4]);
    }
    // The rounds worked on local copies, so self still holds the previous chaining value to add
    // to.
    self->A += a;
    self->B += b;
    self->C += c;
    self->D += d;
    tamsec_cleanseData(x, sizeof(x));
}

void tamsecMd4_ctor(tamsecMd4* self) {
    // Clears the table pointer along with the counts and buffer, so vtbl has to be set afterwards.
    std::memset(self, 0, sizeof(*self));
    self->vtbl = &CP_tamsecMd4VTABLE;
    self->A = 0x67452301;
    self->B = 0xefcdab89;
    self->C = 0x98badcfe;
    self->D = 0x10325476;
}

}  // extern "C"
