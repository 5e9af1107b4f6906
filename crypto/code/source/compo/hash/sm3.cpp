// SM3 (GB/T 32905-2016) over tamsecSm3State, and its class.
#include "hash_internal.h"

using namespace tamsec_hash;

namespace {

const uint32_t g_ism3[8] = {0x7380166f, 0x4914b2b9, 0x172442d7, 0xda8a0600,
                            0xa96f30bc, 0x163138aa, 0xe38dee4d, 0xb0fb0e4e};

uint32_t p0(uint32_t x) {
    return x ^ rotl32(x, 9) ^ rotl32(x, 17);
}
uint32_t p1(uint32_t x) {
    return x ^ rotl32(x, 15) ^ rotl32(x, 23);
}

// The message expansion of one block.
struct Scratch {
    // Entries 64 to 67 exist because w1[j] reads w[j + 4], so w1[63] needs w[67].
    uint32_t w[68];
    uint32_t w1[64];
};

// Updates the chaining value in place. wbuf must already hold numeric word values, since no byte
// order is changed here.
void compress(tamsecSm3State* s, Scratch* scratch) {
    uint32_t* w = scratch->w;
    uint32_t* w1 = scratch->w1;
    for (int j = 0; j < 16; ++j) {
        w[j] = s->wbuf[j];
    }
    // Each new word reads back to j - 16 and no nearer than j - 3, so one forward pass suffices:
    // w[16] comes from w[0], w[7], w[13], w[3] and w[10].
    for (int j = 16; j < 68; ++j) {
        w[j] = p1(w[j - 16] ^ w[j - 9] ^ rotl32(w[j - 3], 15)) ^ rotl32(w[j - 13], 7) ^ w[j - 6];
    }
    for (int j = 0; j < 64; ++j) {
        w1[j] = w[j] ^ w[j + 4];
    }
    uint32_t a = s->hash[0], b = s->hash[1], c = s->hash[2], d = s->hash[3];
    uint32_t e = s->hash[4], f = s->hash[5], g = s->hash[6], h = s->hash[7];
    for (int j = 0; j < 64; ++j) {
        uint32_t t = j < 16 ? 0x79cc4519U : 0x7a879d8aU;
        // The round constant turns by the round number modulo the word width: by 1 in round 1 and
        // again in round 33, though the constant itself changes at round 16.
        uint32_t ss1 = rotl32(rotl32(a, 12) + e + rotl32(t, static_cast<unsigned>(j % 32)), 7);
        uint32_t ss2 = ss1 ^ rotl32(a, 12);
        uint32_t ff = j < 16 ? (a ^ b ^ c) : ((a & b) | (a & c) | (b & c));
        uint32_t gg = j < 16 ? (e ^ f ^ g) : ((e & f) | (~e & g));
        uint32_t tt1 = ff + d + ss2 + w1[j];
        uint32_t tt2 = gg + h + ss1 + w[j];
        // The shifts run from the last register back, so that each old value is moved before it is
        // overwritten; tt1 and tt2 were taken from the old registers above.
        d = c;
        c = rotl32(b, 9);
        b = a;
        a = tt1;
        h = g;
        g = rotl32(f, 19);
        f = e;
        e = p0(tt2);
    }
    // The old chaining value is folded in with XOR, not with the addition SHA-2 uses.
    s->hash[0] ^= a;
    s->hash[1] ^= b;
    s->hash[2] ^= c;
    s->hash[3] ^= d;
    s->hash[4] ^= e;
    s->hash[5] ^= f;
    s->hash[6] ^= g;
    s->hash[7] ^= h;
}

uint32_t size(const tamsecHash*) {
    return 32;
}
int append(tamsecHash* self, const uint8_t* data, uint64_t length) {
    tamsecSm3_upd(&reinterpret_cast<tamsecSm3*>(self)->st, data, length);
    return 1;
}
int hash(tamsecHash* self, uint8_t* out) {
    tamsecSm3_fin(&reinterpret_cast<tamsecSm3*>(self)->st, out);
    return 1;
}
void xtor(tamsecHash* self) {
    wipeState<tamsecSm3>(self);
}
// Running the constructor again also sets the vtable pointer, so the object needs no earlier
// set-up.
int reset(tamsecHash* self) {
    tamsecSm3_ctor(reinterpret_cast<tamsecSm3*>(self));
    return 1;
}

}  // namespace

extern "C" {

const tamsecHashVTable CP_tamsecSm3VTABLE = {
    &CP_tamsecBlkHashVTABLE, xtor, size, append, copyState<tamsecSm3>, hash, abstractTransform, abstractFinalRaw,
    reset, abstractReserved,
};

void tamsecSm3_set(tamsecSm3State* state) {
    state->count[0] = state->count[1] = 0;
    std::memcpy(state->hash, g_ism3, sizeof(g_ism3));
}

void tamsecSm3_upd(tamsecSm3State* state, const uint8_t* data, uint64_t length) {
    blockUpdate(state, data, length, compress);
}

void tamsecSm3_fin(tamsecSm3State* state, uint8_t* out) {
    // All 8 chaining words are written, which makes the 32 bytes that size reports.
    blockFinish(state, out, 8, compress);
}

void tamsecSm3_ctor(tamsecSm3* self) {
    self->vtbl = &CP_tamsecSm3VTABLE;
    tamsecSm3_set(&self->st);
}

}  // extern "C"
