// RGB24 to I420 with SSSE3 shuffles and SSE2 (or AVX2) arithmetic, giving exactly the bytes of rgb24_to_I420_c: every
// intermediate of the integer formula fits a 16-bit lane, so the same expressions run 8 pixels at a time.
#include <immintrin.h>

#include <array>

#include "colorspace_internal.h"
#include "x86_cpu_flags.h"

namespace vimo_cs {
namespace {

// Shuffle masks gathering channel c of 16 pixels from the 3 x 16 bytes that hold them.
struct ChannelMasks {
    uint8_t m[3][3][16];  // [channel][chunk][lane]
    constexpr ChannelMasks() : m() {
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k) {
                for (int i = 0; i < 16; ++i) {
                    const int byte = 3 * i + c;
                    m[c][k][i] = static_cast<uint8_t>(byte / 16 == k ? byte % 16 : 0x80);
                }
            }
        }
    }
};
constexpr ChannelMasks kMasks;

struct Pixels16 {
    __m128i lo[3];  // B, G, R of pixels 0-7 as 16-bit lanes
    __m128i hi[3];  // pixels 8-15
};

__attribute__((target("ssse3"))) Pixels16 load16(const uint8_t* p) {
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i zero = _mm_setzero_si128();
    Pixels16 px;
    // Unrolled at -O2 too, so that px lives in registers rather than in memory.
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        const __m128i ch = _mm_or_si128(
            _mm_or_si128(_mm_shuffle_epi8(c0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMasks.m[c][0]))),
                         _mm_shuffle_epi8(c1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMasks.m[c][1])))),
            _mm_shuffle_epi8(c2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMasks.m[c][2]))));
        px.lo[c] = _mm_unpacklo_epi8(ch, zero);
        px.hi[c] = _mm_unpackhi_epi8(ch, zero);
    }
    return px;
}

// ((25B + 129G + 66R + 128) >> 8) + 16: the sum stays below 65536, so unsigned 16-bit lanes hold it.
inline __m128i luma8(const __m128i* bgr) {
    const __m128i sum = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(bgr[0], _mm_set1_epi16(25)), _mm_mullo_epi16(bgr[1], _mm_set1_epi16(129))),
        _mm_add_epi16(_mm_mullo_epi16(bgr[2], _mm_set1_epi16(66)), _mm_set1_epi16(128)));
    return _mm_add_epi16(_mm_srli_epi16(sum, 8), _mm_set1_epi16(16));
}

// (kb B + kg G + kr R + 128) >> 8 with a flooring shift; every partial sum lies within -28432..28688.
inline __m128i chroma_term(const __m128i* bgr, int16_t kb, int16_t kg, int16_t kr) {
    const __m128i sum = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(bgr[0], _mm_set1_epi16(kb)), _mm_mullo_epi16(bgr[1], _mm_set1_epi16(kg))),
        _mm_add_epi16(_mm_mullo_epi16(bgr[2], _mm_set1_epi16(kr)), _mm_set1_epi16(128)));
    return _mm_srai_epi16(sum, 8);
}

// (sum of the four terms of each 2 x 2 block + 512) >> 2 for 8 blocks, as 8 bytes.
inline __m128i block_mean(__m128i lower_lo, __m128i upper_lo, __m128i lower_hi, __m128i upper_hi) {
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i bias = _mm_set1_epi32(512);
    const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_add_epi16(lower_lo, upper_lo), ones), bias), 2);
    const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_add_epi16(lower_hi, upper_hi), ones), bias), 2);
    const __m128i words = _mm_packs_epi32(a, b);
    return _mm_packus_epi16(words, words);
}

__attribute__((target("ssse3"))) void convert_rows(const uint8_t* lower, const uint8_t* upper, uint8_t* y0, uint8_t* y1,
                                                   uint8_t* u, uint8_t* v, int width) {
    for (int x = 0; x < width; x += 16) {
        const Pixels16 lo_row = load16(lower + 3 * x);
        const Pixels16 up_row = load16(upper + 3 * x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x), _mm_packus_epi16(luma8(lo_row.lo), luma8(lo_row.hi)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x), _mm_packus_epi16(luma8(up_row.lo), luma8(up_row.hi)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2),
                         block_mean(chroma_term(lo_row.lo, 112, -74, -38), chroma_term(up_row.lo, 112, -74, -38),
                                    chroma_term(lo_row.hi, 112, -74, -38), chroma_term(up_row.hi, 112, -74, -38)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2),
                         block_mean(chroma_term(lo_row.lo, -18, -94, 112), chroma_term(up_row.lo, -18, -94, 112),
                                    chroma_term(lo_row.hi, -18, -94, 112), chroma_term(up_row.hi, -18, -94, 112)));
    }
}

// The same arithmetic with AVX2 on 16 pixels at a time. Four pixels (12 bytes) at a time are shuffled into byte
// pairs (B, G) and (G, R), and pmaddubsw forms the weighted sums: with Y's green weight split as 67 + 62 and the
// chroma weights as given, no pair sum leaves the 16-bit range, so the results equal the formula exactly.
struct PairMasks {
    uint8_t m[2][16];  // [offset of the 4 pixels in their 16-byte load: 0 or 4][lane byte]
    constexpr PairMasks() : m() {
        for (int o = 0; o < 2; ++o) {
            const int r = 4 * o;
            for (int k = 0; k < 4; ++k) {
                m[o][2 * k] = static_cast<uint8_t>(r + 3 * k);              // B
                m[o][2 * k + 1] = static_cast<uint8_t>(r + 3 * k + 1);      // G
                m[o][8 + 2 * k] = static_cast<uint8_t>(r + 3 * k + 1);      // G
                m[o][8 + 2 * k + 1] = static_cast<uint8_t>(r + 3 * k + 2);  // R
            }
        }
    }
};
constexpr PairMasks kPairs;

// Byte weights for (B, G) x 4 then (G, R) x 4, in both lanes.
__attribute__((target("avx2"))) inline __m256i pair_weights(int8_t b, int8_t g1, int8_t g2, int8_t r) {
    return _mm256_setr_epi8(b, g1, b, g1, b, g1, b, g1, g2, r, g2, r, g2, r, g2, r, b, g1, b, g1, b, g1, b, g1, g2, r,
                            g2, r, g2, r, g2, r);
}

// The 16 pixels of one row as two registers of shuffled pairs: groups 0 and 2, and groups 1 and 3.
struct Pairs16 {
    __m256i a, b;
};

__attribute__((target("avx2"))) inline Pairs16 pairs16(const uint8_t* p) {
    const __m256i m00 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairs.m[0])));
    const __m256i m04 = _mm256_inserti128_si256(m00, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairs.m[1])), 1);
    const __m256i a =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24)), 1);
    // Pixels 12-15 start at byte 36: loaded from byte 32 so that the load ends with the row's 48 bytes.
    const __m256i b =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), 1);
    return {_mm256_shuffle_epi8(a, m00), _mm256_shuffle_epi8(b, m04)};
}

// (B, G) sum plus (G, R) sum per pixel, 16 pixels in order; 16-bit lanes (wrapping add, read as unsigned for Y).
__attribute__((target("avx2"))) inline __m256i weighted16(const Pairs16& px, __m256i w) {
    const __m256i sa = _mm256_maddubs_epi16(px.a, w);  // lane 0: pixels 0-3 then 0-3; lane 1: 8-11 then 8-11
    const __m256i sb = _mm256_maddubs_epi16(px.b, w);  // lane 0: pixels 4-7;           lane 1: 12-15
    return _mm256_add_epi16(_mm256_unpacklo_epi64(sa, sb), _mm256_unpackhi_epi64(sa, sb));
}

__attribute__((target("avx2"))) inline __m128i luma16(const Pairs16& px) {
    const __m256i sum = _mm256_add_epi16(weighted16(px, pair_weights(25, 67, 62, 66)), _mm256_set1_epi16(128));
    const __m256i y = _mm256_add_epi16(_mm256_srli_epi16(sum, 8), _mm256_set1_epi16(16));
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(y, y), 0xD8));
}

__attribute__((target("avx2"))) inline __m256i chroma_terms(const Pairs16& px, __m256i w) {
    return _mm256_srai_epi16(_mm256_add_epi16(weighted16(px, w), _mm256_set1_epi16(128)), 8);
}

// 8 chroma bytes: the rounded means of the 2 x 2 blocks of the two rows' per-pixel terms.
__attribute__((target("avx2"))) inline __m128i chroma8(__m256i lower, __m256i upper) {
    const __m256i sum = _mm256_add_epi16(lower, upper);
    const __m256i mean =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(sum, _mm256_set1_epi16(1)), _mm256_set1_epi32(512)), 2);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(mean, mean), _mm256_setzero_si256());
    return _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
}

__attribute__((target("avx2"))) void convert_rows_avx2(const uint8_t* lower, const uint8_t* upper, uint8_t* y0,
                                                       uint8_t* y1, uint8_t* u, uint8_t* v, int width) {
    const __m256i wu = pair_weights(112, -74, 0, -38);
    const __m256i wv = pair_weights(-18, -94, 0, 112);
    for (int x = 0; x < width; x += 16) {
        const Pairs16 lo = pairs16(lower + 3 * x);
        const Pairs16 up = pairs16(upper + 3 * x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x), luma16(lo));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x), luma16(up));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), chroma8(chroma_terms(lo, wu), chroma_terms(up, wu)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), chroma8(chroma_terms(lo, wv), chroma_terms(up, wv)));
    }
}

bool has_ssse3() {
    static std::atomic<int> cache{-1};
    return cpu_has(cache, velkaro_x86::kSsse3);
}

}  // namespace

void rgb24_to_I420_simd(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u, int u_stride,
                        uint8_t* v, int v_stride, int width, int height, bool avx2) {
    const auto rows = avx2 ? convert_rows_avx2 : convert_rows;
    for (int r = 0; r + 1 < height; r += 2) {
        const uint8_t* lower = src + static_cast<ptrdiff_t>(height - 1 - r) * src_stride;
        rows(lower, lower - src_stride, y + static_cast<ptrdiff_t>(r) * y_stride,
             y + static_cast<ptrdiff_t>(r + 1) * y_stride, u + static_cast<ptrdiff_t>(r / 2) * u_stride,
             v + static_cast<ptrdiff_t>(r / 2) * v_stride, width);
    }
}

void rgb24_to_I420_sse2(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u, int u_stride,
                        uint8_t* v, int v_stride, int width, int height) {
    if (!has_ssse3() || width % 16 != 0) {
        rgb24_to_I420_c(src, src_stride, y, y_stride, u, u_stride, v, v_stride, width, height);
        return;
    }
    rgb24_to_I420_simd(src, src_stride, y, y_stride, u, u_stride, v, v_stride, width, height, cpu_has_avx2());
}

}  // namespace vimo_cs
