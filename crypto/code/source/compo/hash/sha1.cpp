// SHA-1 (FIPS 180-4) and its class.
#include "hash_internal.h"

using namespace tamsec_hash;

namespace {

// Runs SHA-1 over a byte stream: append compresses whole blocks and keeps the remainder in buffer,
// and hash pads, compresses and writes the five chaining words big-endian. Both work on the
// tamsecSha1State inside the object, which the constructor or reset must have prepared. transform
// and finalRaw reach the chaining words directly, bypassing the buffer, the bit count and the
// padding.
tamsecSha1State& stateOf(tamsecHash* self) {
    return reinterpret_cast<tamsecSha1*>(self)->st;
}

uint32_t size(const tamsecHash*) {
    return 20;
}

int append(tamsecHash* self, const uint8_t* data, uint64_t length) {
    if (length == 0) {
        return 1;
    }
    tamsecSha1State& s = stateOf(self);
    uint32_t bits = s.Nl + (static_cast<uint32_t>(length) << 3);
    if (bits < s.Nl) {
        ++s.Nh;
    }
    s.Nl = bits;
    s.Nh += static_cast<uint32_t>(length >> 29);
    // A pending partial block is completed first, so bytes enter the compression in message order;
    // whole blocks after it are read straight from data without a copy.
    if (s.num != 0) {
        if (s.num + length < 64) {
            std::memcpy(s.buffer + s.num, data, static_cast<size_t>(length));
            s.num += static_cast<uint32_t>(length);
            return 1;
        }
        size_t fill = 64 - s.num;
        std::memcpy(s.buffer + s.num, data, fill);
        tamsec_sha1_block_data_order__(&s.h0, s.buffer, 1);
        std::memset(s.buffer, 0, 64);
        s.num = 0;
        data += fill;
        length -= fill;
    }
    size_t blocks = static_cast<size_t>(length / 64);
    if (blocks > 0) {
        tamsec_sha1_block_data_order__(&s.h0, data, blocks);
        data += blocks * 64;
        length -= uint64_t{blocks} * 64;
    }
    if (length > 0) {
        std::memcpy(s.buffer, data, static_cast<size_t>(length));
        s.num = static_cast<uint32_t>(length);
    }
    return 1;
}

int hash(tamsecHash* self, uint8_t* out) {
    tamsecSha1State& s = stateOf(self);
    size_t p = s.num;
    s.buffer[p++] = 0x80;
    // p is 1 to 64 here. At 64, reached from num 63, there is nothing left to zero and the length
    // moves to a further block.
    if (p > 56) {
        std::memset(s.buffer + p, 0, 64 - p);
        tamsec_sha1_block_data_order__(&s.h0, s.buffer, 1);
        p = 0;
    }
    std::memset(s.buffer + p, 0, 56 - p);
    // The high word goes first, the reverse of MD5, because SHA-1 stores the length as one
    // big-endian 64-bit number.
    storeBe32(s.buffer + 56, s.Nh);
    storeBe32(s.buffer + 60, s.Nl);
    tamsec_sha1_block_data_order__(&s.h0, s.buffer, 1);
    s.num = 0;
    std::memset(s.buffer, 0, 64);
    // Indexing from h0 relies on h0 to h4 lying next to each other in the state.
    const uint32_t* h = &s.h0;
    for (int i = 0; i < 5; ++i) {
        storeBe32(out + 4 * i, h[i]);
    }
    return 1;
}

void transform(tamsecHash* self, const uint8_t* block) {
    tamsec_sha1_block_data_order__(&stateOf(self).h0, block, 1);
}

// Writes the current chaining value as 20 bytes and changes nothing; bytes still waiting in buffer
// are not reflected in it.
void finalRaw(tamsecHash* self, uint8_t* out) {
    const uint32_t* h = &stateOf(self).h0;
    for (int i = 0; i < 5; ++i) {
        storeBe32(out + 4 * i, h[i]);
    }
}

void xtor(tamsecHash* self) {
    wipeState<tamsecSha1>(self);
}

int reset(tamsecHash* self) {
    tamsecSha1_ctor(reinterpret_cast<tamsecSha1*>(self));
    return 1;
}

}  // namespace

extern "C" {

const tamsecHashVTable CP_tamsecSha1VTABLE = {
    &CP_tamsecBlkHashVTABLE, xtor, size, append, copyState<tamsecSha1>, hash, transform, finalRaw, reset,
    abstractReserved,
};

// chain points at h0 of five consecutive words.
void tamsec_sha1_block_data_order__(uint32_t* chain, const uint8_t* data, size_t blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            w[i] = loadBe32(data + 4 * i);
        }
        // Ascending order matters, since later words build on earlier ones: w[16] comes from
        // w[13], w[8], w[2] and w[0], and w[19] already needs w[16].
        for (int i = 16; i < 80; ++i) {
            w[i] = rotl32(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        }
        uint32_t a = chain[0], b = chain[1], c = chain[2], d = chain[3], e = chain[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f;
            uint32_t k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5a827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ed9eba1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8f1bbcdc;
            } else {
                f = b ^ c ^ d;
                k = 0xca62c1d6;
            }
            // t needs the old a to e, so it is computed before the five variables shift along.
            uint32_t t = rotl32(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl32(b, 30);
            b = a;
            a = t;
        }
        // Adding to the previous chaining value links the blocks, so they must be processed in
        // message order.
        chain[0] += a;
        chain[1] += b;
        chain[2] += c;
        chain[3] += d;
        chain[4] += e;
        // The schedule is derived from the message, so it is cleared for each block before w goes
        // out of scope.
        tamsec_cleanseData(w, sizeof(w));
    }
}

void tamsec_SHA1_Transform__(uint32_t* chain, const uint8_t* block) {
    tamsec_sha1_block_data_order__(chain, block, 1);
}

void tamsecSha1_init__(tamsecSha1State* state) {
    // Clears the bit count, num and buffer as well, so a reset also drops unfinished input.
    std::memset(state, 0, sizeof(*state));
    state->h0 = 0x67452301;
    state->h1 = 0xefcdab89;
    state->h2 = 0x98badcfe;
    state->h3 = 0x10325476;
    state->h4 = 0xc3d2e1f0;
}

void tamsecSha1_ctor(tamsecSha1* self) {
    self->vtbl = &CP_tamsecSha1VTABLE;
    tamsecSha1_init__(&self->st);
}

}  // extern "C"
