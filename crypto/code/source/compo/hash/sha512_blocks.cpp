// SHA-512 compression (FIPS 180-4) over runs of whole blocks: the portable form and the AVX2 one.
#include "sha512_blocks.h"

#include <immintrin.h>

#include <cstring>

#include "../cpu/cpu_caps.h"

namespace tamsec_sha512 {

namespace {

alignas(32) const uint64_t K[80] = {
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

inline uint64_t ror(uint64_t x, unsigned n) { return (x >> n) | (x << (64 - n)); }

inline uint64_t word(const uint8_t* block, int i, bool raw) {
    uint64_t v;
    std::memcpy(&v, block + 8 * i, 8);
    return raw ? __builtin_bswap64(v) : v;
}

// Clears a work area of this frame in a way the compiler keeps.
inline void wipe(void* area, size_t length) {
    std::memset(area, 0, length);
    __asm__ __volatile__("" : : "r"(area) : "memory");
}

// One round with the schedule word (plus its constant) wk; the callers rotate the eight names instead of moving
// the values. Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)), and this round's a ^ b is the next round's b ^ c: x receives
// the one, y holds the other.
#define TAMSEC_SHA512_ROUND(a, b, c, d, e, f, g, h, wk, x, y)                                           \
    do {                                                                                                \
        const uint64_t t1 = h + (wk) + (ror(e, 14) ^ ror(e, 18) ^ ror(e, 41)) + ((e & (f ^ g)) ^ g);    \
        x = a ^ b;                                                                                      \
        const uint64_t t2 = (ror(a, 28) ^ ror(a, 34) ^ ror(a, 39)) + (b ^ (x & y));                      \
        d += t1;                                                                                        \
        h = t1 + t2;                                                                                    \
    } while (0)

// Eight rounds from round i, with wk(j) the schedule word of round j; q holds b ^ c on entry and on exit.
#define TAMSEC_SHA512_EIGHT(i, wk)                                       \
    do {                                                                 \
        TAMSEC_SHA512_ROUND(a, b, c, d, e, f, g, h, wk((i) + 0), p, q); \
        TAMSEC_SHA512_ROUND(h, a, b, c, d, e, f, g, wk((i) + 1), q, p); \
        TAMSEC_SHA512_ROUND(g, h, a, b, c, d, e, f, wk((i) + 2), p, q); \
        TAMSEC_SHA512_ROUND(f, g, h, a, b, c, d, e, wk((i) + 3), q, p); \
        TAMSEC_SHA512_ROUND(e, f, g, h, a, b, c, d, wk((i) + 4), p, q); \
        TAMSEC_SHA512_ROUND(d, e, f, g, h, a, b, c, wk((i) + 5), q, p); \
        TAMSEC_SHA512_ROUND(c, d, e, f, g, h, a, b, wk((i) + 6), p, q); \
        TAMSEC_SHA512_ROUND(b, c, d, e, f, g, h, a, wk((i) + 7), q, p); \
    } while (0)

inline uint64_t sigma0(uint64_t x) { return ror(x, 1) ^ ror(x, 8) ^ (x >> 7); }
inline uint64_t sigma1(uint64_t x) { return ror(x, 19) ^ ror(x, 61) ^ (x >> 6); }

// The state after the rounds of one block, added into the chaining value.
#define TAMSEC_SHA512_LOAD()                                                                           \
    uint64_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4], f = hash[5], g = hash[6], \
             h = hash[7];                                                                               \
    uint64_t p = 0, q = b ^ c
#define TAMSEC_SHA512_STORE() \
    do {                      \
        hash[0] += a;         \
        hash[1] += b;         \
        hash[2] += c;         \
        hash[3] += d;         \
        hash[4] += e;         \
        hash[5] += f;         \
        hash[6] += g;         \
        hash[7] += h;         \
    } while (0)

// ---- AVX2: the schedule of two blocks at once ----
// Each register holds two consecutive schedule words of the first block in its low half and the same two of the
// second block in its high half; eight registers are the sixteen words the next pair is made from. The pairs (plus
// their constants) go to memory for the rounds: the first block's rounds interleave with the schedule work, the
// second block's rounds then find all of theirs ready.

#define TAMSEC_AVX2 __attribute__((target("avx2,bmi2")))

TAMSEC_AVX2 inline __m256i ror256(__m256i x, int n) {
    return _mm256_or_si256(_mm256_srli_epi64(x, n), _mm256_slli_epi64(x, 64 - n));
}

TAMSEC_AVX2 inline __m256i sigma0x2(__m256i x, __m256i rotate8) {
    return _mm256_xor_si256(_mm256_xor_si256(ror256(x, 1), _mm256_shuffle_epi8(x, rotate8)), _mm256_srli_epi64(x, 7));
}

TAMSEC_AVX2 inline __m256i sigma1x2(__m256i x) {
    return _mm256_xor_si256(_mm256_xor_si256(ror256(x, 19), ror256(x, 61)), _mm256_srli_epi64(x, 6));
}

// The pair of words 2s + 16 and 2s + 17 from the window x[s .. s + 7] (held at x[(s + k) & 7]), which it replaces.
TAMSEC_AVX2 inline __m256i schedulePair(__m256i* x, int s, __m256i rotate8) {
    const __m256i w16 = x[s & 7];
    const __m256i w15 = _mm256_alignr_epi8(x[(s + 1) & 7], w16, 8);
    const __m256i w7 = _mm256_alignr_epi8(x[(s + 5) & 7], x[(s + 4) & 7], 8);
    const __m256i w2 = x[(s + 7) & 7];
    const __m256i next =
        _mm256_add_epi64(_mm256_add_epi64(w16, sigma0x2(w15, rotate8)), _mm256_add_epi64(w7, sigma1x2(w2)));
    x[s & 7] = next;
    return next;
}

// wk[2 * (t / 2) * 2 + (t % 2)] is round t's word of the first block, two further on the second block's.
TAMSEC_AVX2 inline void storePair(uint64_t* wk, int pair, __m256i words) {
    const __m256i k = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(&K[2 * pair])));
    _mm256_store_si256(reinterpret_cast<__m256i*>(wk + 4 * pair), _mm256_add_epi64(words, k));
}

// The schedule window stays in registers: the pair's code is inlined into its loop.
TAMSEC_AVX2 inline __attribute__((always_inline)) void pairAvx2(uint64_t* hash, const uint8_t* first,
                                                                const uint8_t* second, bool raw, uint64_t* wk) {
    __m256i x[8];
    const __m256i swap = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                          15, 14, 13, 12, 11, 10, 9, 8);
    const __m256i rotate8 = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8, 1, 2, 3, 4, 5, 6,
                                             7, 0, 9, 10, 11, 12, 13, 14, 15, 8);
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        __m256i v = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 16 * k))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + 16 * k)), 1);
        if (raw) {
            v = _mm256_shuffle_epi8(v, swap);
        }
        x[k] = v;
        storePair(wk, k, v);
    }
    {
        TAMSEC_SHA512_LOAD();
        // The rounds read their words from memory: the compiler, left to itself, pulls them out of the vector
        // registers instead, which costs more than a load.
        const uint64_t* words = wk;
        __asm__("" : "+r"(words));
#define TAMSEC_SHA512_WK_FIRST(t) words[4 * ((t) / 2) + ((t) % 2)]
#pragma GCC unroll 8
        for (int i = 0; i < 64; i += 8) {
            // Four pairs per eight rounds: pair p is made well before round 2p.
            TAMSEC_SHA512_ROUND(a, b, c, d, e, f, g, h, TAMSEC_SHA512_WK_FIRST(i + 0), p, q);
            TAMSEC_SHA512_ROUND(h, a, b, c, d, e, f, g, TAMSEC_SHA512_WK_FIRST(i + 1), q, p);
            storePair(wk, i / 2 + 8, schedulePair(x, i / 2, rotate8));
            TAMSEC_SHA512_ROUND(g, h, a, b, c, d, e, f, TAMSEC_SHA512_WK_FIRST(i + 2), p, q);
            TAMSEC_SHA512_ROUND(f, g, h, a, b, c, d, e, TAMSEC_SHA512_WK_FIRST(i + 3), q, p);
            storePair(wk, i / 2 + 9, schedulePair(x, i / 2 + 1, rotate8));
            TAMSEC_SHA512_ROUND(e, f, g, h, a, b, c, d, TAMSEC_SHA512_WK_FIRST(i + 4), p, q);
            TAMSEC_SHA512_ROUND(d, e, f, g, h, a, b, c, TAMSEC_SHA512_WK_FIRST(i + 5), q, p);
            storePair(wk, i / 2 + 10, schedulePair(x, i / 2 + 2, rotate8));
            TAMSEC_SHA512_ROUND(c, d, e, f, g, h, a, b, TAMSEC_SHA512_WK_FIRST(i + 6), p, q);
            TAMSEC_SHA512_ROUND(b, c, d, e, f, g, h, a, TAMSEC_SHA512_WK_FIRST(i + 7), q, p);
            storePair(wk, i / 2 + 11, schedulePair(x, i / 2 + 3, rotate8));
        }
        TAMSEC_SHA512_EIGHT(64, TAMSEC_SHA512_WK_FIRST);
        TAMSEC_SHA512_EIGHT(72, TAMSEC_SHA512_WK_FIRST);
#undef TAMSEC_SHA512_WK_FIRST
        TAMSEC_SHA512_STORE();
    }
    if (second == first) {
        return;
    }
    TAMSEC_SHA512_LOAD();
    const uint64_t* words = wk;
    __asm__("" : "+r"(words) : : "memory");
#define TAMSEC_SHA512_WK_SECOND(t) words[4 * ((t) / 2) + 2 + ((t) % 2)]
#pragma GCC unroll 10
    for (int i = 0; i < 80; i += 8) {
        TAMSEC_SHA512_EIGHT(i, TAMSEC_SHA512_WK_SECOND);
    }
#undef TAMSEC_SHA512_WK_SECOND
    TAMSEC_SHA512_STORE();
}

}  // namespace

void blocksPortable(uint64_t* hash, const void* data, size_t blocks, bool raw) {
    const auto* in = static_cast<const uint8_t*>(data);
    // The whole schedule first, then the rounds, eight written out per loop step (the names come back to their
    // values every eight rounds): with the sixteen-word window inside the rounds there are more live words than
    // registers, and eighty rounds written out run slower than the loop.
    uint64_t w[80];
    for (size_t n = 0; n < blocks; ++n, in += 128) {
        for (int t = 0; t < 16; ++t) {
            w[t] = word(in, t, raw);
        }
        for (int t = 16; t < 80; ++t) {
            w[t] = sigma1(w[t - 2]) + w[t - 7] + sigma0(w[t - 15]) + w[t - 16];
        }
        TAMSEC_SHA512_LOAD();
#define TAMSEC_SHA512_WK_PORTABLE(t) w[(t)] + K[(t)]
#pragma GCC unroll 1
        for (int i = 0; i < 80; i += 8) {
            TAMSEC_SHA512_EIGHT(i, TAMSEC_SHA512_WK_PORTABLE);
        }
#undef TAMSEC_SHA512_WK_PORTABLE
        TAMSEC_SHA512_STORE();
    }
    wipe(w, sizeof w);
}

TAMSEC_AVX2 void blocksAvx2(uint64_t* hash, const void* data, size_t blocks, bool raw) {
    const auto* in = static_cast<const uint8_t*>(data);
    alignas(32) uint64_t wk[2 * 80];
    for (size_t n = 0; n < blocks; n += 2, in += 256) {
        // A lone last block runs as its own pair partner; only its half is used.
        const uint8_t* second = n + 1 < blocks ? in + 128 : in;
        pairAvx2(hash, in, second, raw, wk);
    }
    wipe(wk, sizeof wk);
}

bool avx2Available() { return tamsec_cpu::caps().avx2; }

void blocksBest(uint64_t* hash, const void* data, size_t blocks, bool raw) {
    static const bool avx2 = avx2Available();
    if (avx2) {
        blocksAvx2(hash, data, blocks, raw);
    } else {
        blocksPortable(hash, data, blocks, raw);
    }
}

}  // namespace tamsec_sha512
