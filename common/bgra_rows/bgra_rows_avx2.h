#ifndef VELKARO_BGRA_ROWS_AVX2_H
#define VELKARO_BGRA_ROWS_AVX2_H
// AVX2 pieces of the BT.601 limited-range conversion of blue, green, red, alpha pixels to Y, U and V, shared by
// the capture's conversion and the colour-space library (which differ in how they pick each block's chroma
// pixel). Callers check that the processor runs AVX2.
//
// vpmaddubsw multiplies unsigned bytes by signed bytes and adds neighbours into signed 16-bit sums, so every pair
// sum must fit a signed 16-bit word. Chroma words are (112·B − 74·G) + (−38·R) and (−18·B − 94·G) + (112·R), each
// within ±28,560; vpmaddwd then adds the two words of a pixel into its exact 32-bit sum.
#include <immintrin.h>
#include <stdint.h>

namespace velkaro_bgra {

// The luma bytes of 32 pixels (128 bytes at src), in order: (66·R + 129·G + 25·B + 4,224) >> 8 each.
__attribute__((target("avx2"))) inline __m256i luma32(const uint8_t* src) {
    // Here the weights are the unsigned operand and the pixels, less 128, the signed one (129 fits no signed byte):
    // pair sums 25·B + 129·G and 66·R stay within ±19,712, the 16-bit pixel sum within ±28,160, and adding back
    // 128·220 + 4,224 gives the exact sum, 4,224 to 60,324, as an unsigned 16-bit word.
    const __m256i weights = _mm256_set1_epi32(25 | 129 << 8 | 66 << 16);
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(128 * 220 + 4224));
    auto pairs = [&](const uint8_t* p) __attribute__((target("avx2"))) {
        const __m256i v = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), flip);
        return _mm256_maddubs_epi16(weights, v);
    };
    // Each add of neighbours works per 128-bit half: words of pixels 0-3, 8-11 | 4-7, 12-15 (and 16-31 alike).
    const __m256i first = _mm256_hadd_epi16(pairs(src), pairs(src + 32));
    const __m256i second = _mm256_hadd_epi16(pairs(src + 64), pairs(src + 96));
    const __m256i a = _mm256_srli_epi16(_mm256_add_epi16(first, bias), 8);
    const __m256i b = _mm256_srli_epi16(_mm256_add_epi16(second, bias), 8);
    // After the pack each half holds groups of four pixels 0, 2, 4, 6 | 1, 3, 5, 7; the permute orders them.
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// U and V of four pixel pairs whose chroma pixel is the even one of each pair (pixels 0, 2, 4, 6 of the 8 in
// `pixels`): (112·B − 74·G − 38·R + bias) >> 8 and (112·R − 94·G − 18·B + bias) >> 8 as 32-bit values U0, V0, U1,
// V1 per 128-bit half.
__attribute__((target("avx2"))) inline __m256i chroma4(__m256i pixels, __m256i bias) {
    const __m256i even = _mm256_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 8, 9, 10, 11, 8, 9, 10, 11,  //
                                          0, 1, 2, 3, 0, 1, 2, 3, 8, 9, 10, 11, 8, 9, 10, 11);
    const __m256i weights = _mm256_setr_epi8(112, -74, -38, 0, -18, -94, 112, 0, 112, -74, -38, 0, -18, -94, 112, 0,
                                             112, -74, -38, 0, -18, -94, 112, 0, 112, -74, -38, 0, -18, -94, 112, 0);
    const __m256i words = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pixels, even), weights);
    const __m256i sums = _mm256_madd_epi16(words, _mm256_set1_epi16(1));
    return _mm256_srli_epi32(_mm256_add_epi32(sums, bias), 8);
}

// The U and V bytes of 16 pairs from four chroma4 results (pairs 0-3, 4-7, 8-11, 12-15), in pair order.
__attribute__((target("avx2"))) inline void store_chroma16(__m256i a, __m256i b, __m256i c, __m256i d, uint8_t* u,
                                                          uint8_t* v) {
    // After the packs each 128-bit half holds U, V byte pairs of pairs {0, 1, 4, 5, 8, 9, 12, 13} (low half) and
    // {2, 3, 6, 7, ...} (high half); the shuffle gathers the U bytes before the V bytes of each half, and the
    // 16-bit unpacks of the two halves give U and V in pair order.
    const __m256i split = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15,  //
                                           0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    const __m256i low = _mm256_packs_epi32(a, b);
    const __m256i high = _mm256_packs_epi32(c, d);
    const __m256i grouped = _mm256_shuffle_epi8(_mm256_packus_epi16(low, high), split);
    const __m128i first = _mm256_castsi256_si128(grouped);
    const __m128i second = _mm256_extracti128_si256(grouped, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u), _mm_unpacklo_epi16(first, second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm_unpackhi_epi16(first, second));
}

}  // namespace velkaro_bgra

#endif
