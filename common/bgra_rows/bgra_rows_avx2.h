#ifndef VELKARO_BGRA_ROWS_AVX2_H
#define VELKARO_BGRA_ROWS_AVX2_H
// AVX2 pieces of the BT.601 limited-range conversion of blue, green, red, alpha pixels to Y, U and V, shared by
// the capture's conversion and the colour-space library (which differ in how they pick each block's chroma
// pixel). Callers check that the processor runs AVX2.
//
// vpmaddubsw multiplies unsigned bytes by signed bytes and adds neighbours into signed 16-bit sums, so every pair
// sum must fit a signed 16-bit word; vphaddw then adds the two words of a pixel.
#include <immintrin.h>
#include <stdint.h>

namespace velkaro_bgra {

// The pair sums of 8 pixels (32 bytes at p), less 128 each, against unsigned weights.
__attribute__((target("avx2"))) inline __m256i weigh(const uint8_t* p, __m256i weights, __m256i flip) {
    const __m256i v = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), flip);
    return _mm256_maddubs_epi16(weights, v);
}

// The luma bytes of 32 pixels (128 bytes at src), in order: (66·R + 129·G + 25·B + 4,224) >> 8 each.
__attribute__((target("avx2"))) inline __m256i luma32(const uint8_t* src) {
    // Here the weights are the unsigned operand and the pixels, less 128, the signed one (129 fits no signed byte):
    // pair sums 25·B + 129·G and 66·R stay within ±19,712, the 16-bit pixel sum within ±28,160, and adding back
    // 128·220 + 4,224 gives the exact sum, 4,224 to 60,324, as an unsigned 16-bit word.
    const __m256i weights = _mm256_set1_epi32(25 | 129 << 8 | 66 << 16);
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(128 * 220 + 4224));
    // Each add of neighbours works per 128-bit half: words of pixels 0-3, 8-11 | 4-7, 12-15 (and 16-31 alike).
    const __m256i first = _mm256_hadd_epi16(weigh(src, weights, flip), weigh(src + 32, weights, flip));
    const __m256i second = _mm256_hadd_epi16(weigh(src + 64, weights, flip), weigh(src + 96, weights, flip));
    const __m256i a = _mm256_srli_epi16(_mm256_add_epi16(first, bias), 8);
    const __m256i b = _mm256_srli_epi16(_mm256_add_epi16(second, bias), 8);
    // After the pack each half holds groups of four pixels 0, 2, 4, 6 | 1, 3, 5, 7; the permute orders them.
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The even or the odd pixels of pixels 0-7 (a) and 8-15 (b), as they lie after a per-half dword shuffle:
// 0, 2, 8, 10 | 4, 6, 12, 14 (even) or 1, 3, 9, 11 | 5, 7, 13, 15 (odd); pixel 2k or 2k + 1 of block k, so the
// blocks lie in the order 0, 1, 4, 5 | 2, 3, 6, 7 that store_chroma16 takes.
__attribute__((target("avx2"))) inline __m256i even_pixels(__m256i a, __m256i b) {
    return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88));
}
__attribute__((target("avx2"))) inline __m256i odd_pixels(__m256i a, __m256i b) {
    return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0xDD));
}

// Per half: the U bytes of its four blocks, then their V bytes, as 16-bit words.
__attribute__((target("avx2"))) inline __m256i chroma_sums(__m256i pixels, __m256i uWeights, __m256i vWeights,
                                                          __m256i add) {
    const __m256i both =
        _mm256_hadd_epi16(_mm256_maddubs_epi16(pixels, uWeights), _mm256_maddubs_epi16(pixels, vWeights));
    return _mm256_srli_epi16(_mm256_add_epi16(both, add), 8);
}

// The U and V bytes of 16 blocks from their chroma pixels, blocks 0-7 in `first` and 8-15 in `second`, each in the
// order of even_pixels: (112·B − 74·G − 38·R + bias) >> 8 and (112·R − 94·G − 18·B + bias) >> 8, in block order.
// The 16-bit pixel sums lie within ±28,560; adding the bias (32,768 or 32,896) as a wrapping 16-bit word gives the
// exact sum as an unsigned word.
__attribute__((target("avx2"))) inline void store_chroma16(__m256i first, __m256i second, uint16_t bias,
                                                          uint8_t* u, uint8_t* v) {
    const __m256i uWeights = _mm256_set1_epi32(static_cast<int>(0x00DAB670u));  // 112, -74, -38, 0
    const __m256i vWeights = _mm256_set1_epi32(static_cast<int>(0x0070A2EEu));  // -18, -94, 112, 0
    const __m256i add = _mm256_set1_epi16(static_cast<short>(bias));
    // After the pack the low half holds U 0, 1, 4, 5, V 0, 1, 4, 5, U 8, 9, 12, 13, V 8, 9, 12, 13, the high half
    // the same of blocks 2, 3, 6, 7, 10, ...; the shuffle puts each half's U bytes before its V bytes, and the
    // 16-bit unpacks of the two halves give U and V in block order.
    const __m256i split = _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15,  //
                                           0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    const __m256i grouped = _mm256_shuffle_epi8(_mm256_packus_epi16(chroma_sums(first, uWeights, vWeights, add), chroma_sums(second, uWeights, vWeights, add)), split);
    const __m128i low = _mm256_castsi256_si128(grouped);
    const __m128i high = _mm256_extracti128_si256(grouped, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u), _mm_unpacklo_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm_unpackhi_epi16(low, high));
}

}  // namespace velkaro_bgra

#endif
