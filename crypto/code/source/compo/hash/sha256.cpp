// SHA-224 and SHA-256 (FIPS 180-4): the core over tamsecSha256State and the two classes.
#include <cpuid.h>
#include <immintrin.h>

#include "hash_internal.h"
#include "sec_error.h"
#include "sec_log.h"

using namespace tamsec_hash;

namespace {

const uint32_t g_i224[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                            0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
const uint32_t g_i256[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

const uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Compresses wbuf, whose words already hold the block's big-endian values.
// The message schedule of one block.
struct Scratch {
    uint32_t w[64];
};

void compress(tamsecSha256State* s, Scratch* scratch) {
    uint32_t* w = scratch->w;
    for (int i = 0; i < 16; ++i) {
        w[i] = s->wbuf[i];
    }
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = rotr32(w[i - 15], 7) ^ rotr32(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotr32(w[i - 2], 17) ^ rotr32(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = s->hash[0], b = s->hash[1], c = s->hash[2], d = s->hash[3];
    uint32_t e = s->hash[4], f = s->hash[5], g = s->hash[6], h = s->hash[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 = h + (rotr32(e, 6) ^ rotr32(e, 11) ^ rotr32(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        uint32_t t2 = (rotr32(a, 2) ^ rotr32(a, 13) ^ rotr32(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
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

// The same compression with the processor's SHA instructions over whole blocks: four schedule words per vector,
// two rounds per instruction, the state kept as the instructions want it (ABEF and CDGH) across the blocks. Raw
// blocks are message bytes (big-endian words); otherwise a block is 16 words already holding their values.
template <bool kRaw>
__attribute__((target("sha,sse4.1,ssse3"))) void shaNiBlocks(uint32_t* hash, const void* data, size_t blocks) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&hash[0]));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&hash[4]));
    tmp = _mm_shuffle_epi32(tmp, 0xB1);
    state1 = _mm_shuffle_epi32(state1, 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);

    const auto* in = static_cast<const uint8_t*>(data);
    __m128i w[16];
    for (size_t block = 0; block < blocks; ++block, in += 64) {
        const __m128i abefSave = state0;
        const __m128i cdghSave = state1;
        for (int j = 0; j < 4; ++j) {
            w[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * j));
            if constexpr (kRaw) {
                w[j] = _mm_shuffle_epi8(w[j], byteSwap);
            }
        }
        for (int j = 4; j < 16; ++j) {
            const __m128i t =
                _mm_add_epi32(_mm_sha256msg1_epu32(w[j - 4], w[j - 3]), _mm_alignr_epi8(w[j - 1], w[j - 2], 4));
            w[j] = _mm_sha256msg2_epu32(t, w[j - 1]);
        }
        for (int j = 0; j < 16; ++j) {
            __m128i msg = _mm_add_epi32(w[j], _mm_loadu_si128(reinterpret_cast<const __m128i*>(&K[4 * j])));
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            msg = _mm_shuffle_epi32(msg, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
        }
        state0 = _mm_add_epi32(state0, abefSave);
        state1 = _mm_add_epi32(state1, cdghSave);
    }

    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&hash[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&hash[4]), state1);
    // The schedule also lived in this frame: clear it as the portable form clears its area.
    for (__m128i& v : w) {
        v = _mm_setzero_si128();
    }
    __asm__ __volatile__("" : : "r"(w) : "memory");
}

bool haveShaNi() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_SSE4_1) == 0 || (c & bit_SSSE3) == 0) {
        return false;
    }
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) {
        return false;
    }
    return (b & bit_SHA) != 0;
}

// The compression this processor runs: the SHA instructions where it has them, else the portable form above.
void compressBest(tamsecSha256State* s, Scratch* scratch) {
    static const bool shaNi = haveShaNi();
    if (shaNi) {
        shaNiBlocks<false>(s->hash, s->wbuf, 1);
    } else {
        compress(s, scratch);
    }
}

uint32_t size224(const tamsecHash*) { return 28; }
uint32_t size256(const tamsecHash*) { return 32; }
int append(tamsecHash* self, const uint8_t* data, uint64_t length) {
    tamsecSha256_upd(&reinterpret_cast<tamsecSha256*>(self)->st, data, length);
    return 1;
}
int hash224(tamsecHash* self, uint8_t* out) {
    tamsecSha224_fin(&reinterpret_cast<tamsecSha256*>(self)->st, out);
    return 1;
}
int hash256(tamsecHash* self, uint8_t* out) {
    tamsecSha256_fin(&reinterpret_cast<tamsecSha256*>(self)->st, out);
    return 1;
}
void xtor(tamsecHash* self) { wipeState<tamsecSha256>(self); }
void transform(tamsecHash* self, const uint8_t* block) {
    tamsecSha256_Trans(&reinterpret_cast<tamsecSha256*>(self)->st, block);
}
void finalRaw(tamsecHash* self, uint8_t* out) {
    const tamsecSha256State& s = reinterpret_cast<tamsecSha256*>(self)->st;
    for (int i = 0; i < 8; ++i) {
        storeBe32(out + 4 * i, s.hash[i]);
    }
}
int reset224(tamsecHash* self) {
    tamsecSha224_ctor(reinterpret_cast<tamsecSha224*>(self));
    return 1;
}
int reset256(tamsecHash* self) {
    tamsecSha256_ctor(reinterpret_cast<tamsecSha256*>(self));
    return 1;
}

}  // namespace

extern "C" {

const tamsecHashVTable CP_tamsecSha224VTABLE = {
    &CP_tamsecBlkHashVTABLE, xtor,     size224,          append, copyState<tamsecSha256>, hash224, abstractTransform,
    abstractFinalRaw,        reset224, abstractReserved,
};

const tamsecHashVTable CP_tamsecSha256VTABLE = {
    &CP_tamsecBlkHashVTABLE, xtor, size256, append, copyState<tamsecSha256>, hash256, transform, finalRaw, reset256,
    abstractReserved,
};

void tamsecSha224_set(tamsecSha256State* state) {
    state->count[0] = state->count[1] = 0;
    std::memcpy(state->hash, g_i224, sizeof(g_i224));
}

void tamsecSha256_set(tamsecSha256State* state) {
    state->count[0] = state->count[1] = 0;
    std::memcpy(state->hash, g_i256, sizeof(g_i256));
}

void tamsecSha256_upd(tamsecSha256State* state, const uint8_t* data, uint64_t length) {
    static const bool shaNi = haveShaNi();
    if (!shaNi || length < 64) {
        blockUpdate(state, data, length, compressBest);
        return;
    }
    // Complete a started block through the buffer, then run the whole blocks straight from the caller's data.
    const size_t p = static_cast<size_t>(state->count[0] % 64);
    if (p != 0) {
        const size_t take = 64 - p;
        blockUpdate(state, data, take, compressBest);
        data += take;
        length -= take;
    }
    const uint64_t blocks = length / 64;
    if (blocks > 0) {
        addByteCount(state->count, blocks * 64);
        shaNiBlocks<true>(state->hash, data, static_cast<size_t>(blocks));
        data += blocks * 64;
        length -= blocks * 64;
    }
    if (length > 0) {
        blockUpdate(state, data, length, compressBest);
    }
}

void tamsecSha224_fin(tamsecSha256State* state, uint8_t* out) { blockFinish(state, out, 7, compressBest); }

void tamsecSha256_fin(tamsecSha256State* state, uint8_t* out) { blockFinish(state, out, 8, compressBest); }

void tamsecSha256_Trans(tamsecSha256State* state, const uint8_t* block) {
    std::memcpy(state->wbuf, block, 64);
    wordsToBigEndian(state->wbuf, 16);
    Scratch scratch;
    compressBest(state, &scratch);
    wipeScratch(&scratch, sizeof scratch);
}

void tamsecSha224_ctor(tamsecSha224* self) {
    self->vtbl = &CP_tamsecSha224VTABLE;
    tamsecSha224_set(&self->st);
}

void tamsecSha256_ctor(tamsecSha256* self) {
    self->vtbl = &CP_tamsecSha256VTABLE;
    tamsecSha256_set(&self->st);
}

}  // extern "C"
