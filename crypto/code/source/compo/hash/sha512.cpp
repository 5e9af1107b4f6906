// SHA-384 and SHA-512 (FIPS 180-4): the core over tamsecSha512State and the two classes.
#include "hash_internal.h"

using namespace tamsec_hash;

namespace {

const uint64_t g_i384[8] = {0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL,
                            0x152fecd8f70e5939ULL, 0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL,
                            0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL};
const uint64_t g_i512[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                            0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                            0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

const uint64_t K[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL,
};

// The message schedule of one block.
struct Scratch {
    uint64_t w[80];
};

void compress(tamsecSha512State* s, Scratch* scratch) {
    uint64_t* w = scratch->w;
    for (int i = 0; i < 16; ++i) {
        w[i] = s->wbuf[i];
    }
    for (int i = 16; i < 80; ++i) {
        uint64_t s0 = rotr64(w[i - 15], 1) ^ rotr64(w[i - 15], 8) ^ (w[i - 15] >> 7);
        uint64_t s1 = rotr64(w[i - 2], 19) ^ rotr64(w[i - 2], 61) ^ (w[i - 2] >> 6);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint64_t a = s->hash[0], b = s->hash[1], c = s->hash[2], d = s->hash[3];
    uint64_t e = s->hash[4], f = s->hash[5], g = s->hash[6], h = s->hash[7];
    for (int i = 0; i < 80; ++i) {
        uint64_t t1 = h + (rotr64(e, 14) ^ rotr64(e, 18) ^ rotr64(e, 41)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        uint64_t t2 = (rotr64(a, 28) ^ rotr64(a, 34) ^ rotr64(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    s->hash[0] += a;
    s->hash[1] += b;
    s->hash[2] += c;
    s->hash[3] += d;
    s->hash[4] += e;
    s->hash[5] += f;
    s->hash[6] += g;
    s->hash[7] += h;
}

uint32_t size384(const tamsecHash*) {
    return 48;
}
uint32_t size512(const tamsecHash*) {
    return 64;
}
int append(tamsecHash* self, const uint8_t* data, uint64_t length) {
    tamsecSha512_upd(&reinterpret_cast<tamsecSha512*>(self)->st, data, length);
    return 1;
}
int hash384(tamsecHash* self, uint8_t* out) {
    tamsecSha384_fin(&reinterpret_cast<tamsecSha512*>(self)->st, out);
    return 1;
}
int hash512(tamsecHash* self, uint8_t* out) {
    tamsecSha512_fin(&reinterpret_cast<tamsecSha512*>(self)->st, out);
    return 1;
}
void xtor(tamsecHash* self) {
    wipeState<tamsecSha512>(self);
}
int reset384(tamsecHash* self) {
    tamsecSha384_ctor(reinterpret_cast<tamsecSha384*>(self));
    return 1;
}
int reset512(tamsecHash* self) {
    tamsecSha512_ctor(reinterpret_cast<tamsecSha512*>(self));
    return 1;
}

}  // namespace

extern "C" {

const tamsecHashVTable CP_tamsecSha384VTABLE = {
    &CP_tamsecBlkHashVTABLE, xtor, size384, append, copyState<tamsecSha512>, hash384, abstractTransform,
    abstractFinalRaw,        reset384, abstractReserved,
};

const tamsecHashVTable CP_tamsecSha512VTABLE = {
    &CP_tamsecBlkHashVTABLE, xtor, size512, append, copyState<tamsecSha512>, hash512, abstractTransform,
    abstractFinalRaw,        reset512, abstractReserved,
};

void tamsecSha384_set(tamsecSha512State* state) {
    state->count[0] = state->count[1] = 0;
    std::memcpy(state->hash, g_i384, sizeof(g_i384));
}

void tamsecSha512_set(tamsecSha512State* state) {
    state->count[0] = state->count[1] = 0;
    std::memcpy(state->hash, g_i512, sizeof(g_i512));
}

void tamsecSha512_upd(tamsecSha512State* state, const uint8_t* data, uint64_t length) {
    blockUpdate(state, data, length, compress);
}

void tamsecSha384_fin(tamsecSha512State* state, uint8_t* out) {
    blockFinish(state, out, 6, compress);
}

void tamsecSha512_fin(tamsecSha512State* state, uint8_t* out) {
    blockFinish(state, out, 8, compress);
}

void tamsecSha384_ctor(tamsecSha384* self) {
    self->vtbl = &CP_tamsecSha384VTABLE;
    tamsecSha384_set(&self->st);
}

void tamsecSha512_ctor(tamsecSha512* self) {
    self->vtbl = &CP_tamsecSha512VTABLE;
    tamsecSha512_set(&self->st);
}

}  // extern "C"
