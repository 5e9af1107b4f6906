// SHA-256 compression (FIPS 180-4) over runs of whole blocks: the portable form and the SHA-instruction one.
#include "sha256_blocks.h"

#include <immintrin.h>

#include <cstring>

#include "../cpu/cpu_caps.h"

namespace tamsec_sha256 {

namespace {

alignas(16) const uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline uint32_t ror(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t word(const uint8_t* block, int i, bool raw) {
    uint32_t v;
    std::memcpy(&v, block + 4 * i, 4);
    return raw ? __builtin_bswap32(v) : v;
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
    const auto* k = reinterpret_cast<const __m128i*>(K);
    // The schedule rolls through four registers beside the rounds: the words of group j + 4 are made right after
    // group j has entered the rounds, from the four groups then held.
    __m128i m[4];
    for (size_t block = 0; block < blocks; ++block, in += 64) {
        const __m128i abefSave = state0;
        const __m128i cdghSave = state1;
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            m[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * j));
            if constexpr (kRaw) {
                m[j] = _mm_shuffle_epi8(m[j], byteSwap);
            }
        }
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j) {
            __m128i msg = _mm_add_epi32(m[j & 3], _mm_loadu_si128(k + j));
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            if (j < 12) {
                const __m128i t = _mm_add_epi32(_mm_sha256msg1_epu32(m[j & 3], m[(j + 1) & 3]),
                                                _mm_alignr_epi8(m[(j + 3) & 3], m[(j + 2) & 3], 4));
                m[j & 3] = _mm_sha256msg2_epu32(t, m[(j + 3) & 3]);
            }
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
    // The schedule lived in registers only; they are cleared as the portable form clears its area.
#pragma GCC unroll 4
    for (__m128i& v : m) {
        v = _mm_setzero_si128();
    }
    __asm__ __volatile__("" : : "x"(m[0]), "x"(m[1]), "x"(m[2]), "x"(m[3]));
}

}  // namespace

void blocksPortable(uint32_t* hash, const void* data, size_t blocks, bool raw) {
    const auto* in = static_cast<const uint8_t*>(data);
    uint32_t w[64];
    for (size_t n = 0; n < blocks; ++n, in += 64) {
        for (int i = 0; i < 16; ++i) {
            w[i] = word(in, i, raw);
        }
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = ror(w[i - 15], 7) ^ ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = ror(w[i - 2], 17) ^ ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3];
        uint32_t e = hash[4], f = hash[5], g = hash[6], h = hash[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = h + (ror(e, 6) ^ ror(e, 11) ^ ror(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
            const uint32_t t2 = (ror(a, 2) ^ ror(a, 13) ^ ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        hash[0] += a;
        hash[1] += b;
        hash[2] += c;
        hash[3] += d;
        hash[4] += e;
        hash[5] += f;
        hash[6] += g;
        hash[7] += h;
    }
    std::memset(w, 0, sizeof w);
    __asm__ __volatile__("" : : "r"(w) : "memory");
}

void blocksShaNi(uint32_t* hash, const void* data, size_t blocks, bool raw) {
    if (raw) {
        shaNiBlocks<true>(hash, data, blocks);
    } else {
        shaNiBlocks<false>(hash, data, blocks);
    }
}

bool shaNiAvailable() { return tamsec_cpu::caps().shaNi; }

void blocksBest(uint32_t* hash, const void* data, size_t blocks, bool raw) {
    static const bool shaNi = shaNiAvailable();
    if (shaNi) {
        blocksShaNi(hash, data, blocks, raw);
    } else {
        blocksPortable(hash, data, blocks, raw);
    }
}

}  // namespace tamsec_sha256
