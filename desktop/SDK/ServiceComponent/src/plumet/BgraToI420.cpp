// The capture's BGRA to I420 conversion: portable rows (the reference), SSE2 rows and AVX2 rows chosen at run time.
#include "BgraToI420.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>

namespace plumet {
namespace {

// The BT.601 limited-range formulas the tables of 66·i + 4,224, 129·i, 25·i (Y), 38·i, 74·i, 112·i + 32,896 (U)
// and 112·i + 32,896, 94·i, 18·i (V) add up to. Every sum lies within 0 to 65,535 once complete, so 16-bit
// arithmetic (wrapping on the way) gives the same bytes.
inline uint8_t LumaOf(uint16_t r, uint16_t g, uint16_t b) {
    return static_cast<uint8_t>(static_cast<uint16_t>(66 * r + 129 * g + 25 * b + 4224) >> 8);
}
inline uint8_t BlueDiffOf(uint16_t r, uint16_t g, uint16_t b) {
    return static_cast<uint8_t>(static_cast<uint16_t>(112 * b + 32896 - 38 * r - 74 * g) >> 8);
}
inline uint8_t RedDiffOf(uint16_t r, uint16_t g, uint16_t b) {
    return static_cast<uint8_t>(static_cast<uint16_t>(112 * r + 32896 - 94 * g - 18 * b) >> 8);
}

// Rows: luma of `count` pixels; chroma of the top-left pixel of `pairs` column pairs, the row holding `pixels`
// readable pixels (the last pair may have its top-left pixel only).
using LumaRowFn = void (*)(const uint8_t* src, uint8_t* y, size_t count);
using ChromaRowFn = void (*)(const uint8_t* src, uint8_t* u, uint8_t* v, size_t pairs, size_t pixels);

void LumaRowPortable(const uint8_t* __restrict src, uint8_t* __restrict y, size_t count) {
    for (size_t x = 0; x < count; ++x) y[x] = LumaOf(src[x * 4 + 2], src[x * 4 + 1], src[x * 4]);
}

void ChromaRowPortable(const uint8_t* __restrict src, uint8_t* __restrict u, uint8_t* __restrict v, size_t pairs,
                       size_t) {
    for (size_t x = 0; x < pairs; ++x) {
        u[x] = BlueDiffOf(src[x * 8 + 2], src[x * 8 + 1], src[x * 8]);
        v[x] = RedDiffOf(src[x * 8 + 2], src[x * 8 + 1], src[x * 8]);
    }
}

// ---- SSE2: 8 pixels at a time, each pixel's bytes widened to 16 bits ----

// The weighted sums c0·B + c1·G + c2·R of eight pixels (two vectors of four 32-bit sums, pixel order).
inline void Weighted8(const uint8_t* src, __m128i coef, __m128i& first, __m128i& second) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    const __m128 a = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(p0, zero), coef));
    const __m128 b = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(p0, zero), coef));
    const __m128 c = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(p1, zero), coef));
    const __m128 d = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(p1, zero), coef));
    first = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                          _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
    second = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(c, d, _MM_SHUFFLE(2, 0, 2, 0))),
                           _mm_castps_si128(_mm_shuffle_ps(c, d, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Eight sums plus the bias, shifted by 8, as eight bytes.
inline __m128i Finish8(__m128i first, __m128i second, __m128i bias) {
    first = _mm_srli_epi32(_mm_add_epi32(first, bias), 8);
    second = _mm_srli_epi32(_mm_add_epi32(second, bias), 8);
    const __m128i words = _mm_packs_epi32(first, second);
    return _mm_packus_epi16(words, words);
}

void LumaRowSse2(const uint8_t* __restrict src, uint8_t* __restrict y, size_t count) {
    size_t x = 0;
    const __m128i coef = _mm_setr_epi16(25, 129, 66, 0, 25, 129, 66, 0);
    const __m128i bias = _mm_set1_epi32(4224);
    for (; x + 8 <= count; x += 8) {
        __m128i first, second;
        Weighted8(src + x * 4, coef, first, second);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y + x), Finish8(first, second, bias));
    }
    LumaRowPortable(src + x * 4, y + x, count - x);
}

void ChromaRowSse2(const uint8_t* __restrict src, uint8_t* __restrict u, uint8_t* __restrict v, size_t pairs,
                   size_t pixels) {
    size_t x = 0;
    const __m128i uCoef = _mm_setr_epi16(112, -74, -38, 0, 112, -74, -38, 0);
    const __m128i vCoef = _mm_setr_epi16(-18, -94, 112, 0, -18, -94, 112, 0);
    const __m128i bias = _mm_set1_epi32(32896);
    // Sixteen pixels give eight pairs; the sums of the even pixels are kept.
    auto even = [](__m128i a, __m128i b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    };
    for (; x + 8 <= pairs && (x + 8) * 2 <= pixels; x += 8) {
        const uint8_t* px = src + x * 8;
        __m128i a, b, c, d;
        Weighted8(px, uCoef, a, b);
        Weighted8(px + 32, uCoef, c, d);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x), Finish8(even(a, b), even(c, d), bias));
        Weighted8(px, vCoef, a, b);
        Weighted8(px + 32, vCoef, c, d);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x), Finish8(even(a, b), even(c, d), bias));
    }
    ChromaRowPortable(src + x * 8, u + x, v + x, pairs - x, 0);
}

// ---- AVX2: 32 pixels at a time, the weighted sums by byte multiplies ----
//
// vpmaddubsw multiplies unsigned bytes by signed bytes and adds neighbours into signed 16-bit sums, so every weight
// must fit a signed byte and every pair sum a signed 16-bit word. Luma splits 129·G over both words of a pixel:
// (25·B + 80·G) + (49·G + 66·R), each at most 29,325; the pixel's bytes are first laid out as B, G, G, R. Chroma
// words are (112·B − 74·G) + (−38·R) and (−18·B − 94·G) + (112·R), each within ±28,560. vpmaddwd then adds the two
// words of a pixel into its exact 32-bit sum.

__attribute__((target("avx2"))) inline __m256i LumaSums8(const uint8_t* src) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 1, 2, 4, 5, 5, 6, 8, 9, 9, 10, 12, 13, 13, 14,  //
                                            0, 1, 1, 2, 4, 5, 5, 6, 8, 9, 9, 10, 12, 13, 13, 14);
    const __m256i weights = _mm256_setr_epi8(25, 80, 49, 66, 25, 80, 49, 66, 25, 80, 49, 66, 25, 80, 49, 66,  //
                                             25, 80, 49, 66, 25, 80, 49, 66, 25, 80, 49, 66, 25, 80, 49, 66);
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i words = _mm256_maddubs_epi16(_mm256_shuffle_epi8(p, spread), weights);
    const __m256i sums = _mm256_madd_epi16(words, _mm256_set1_epi16(1));
    return _mm256_srli_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(4224)), 8);
}

__attribute__((target("avx2"))) void LumaRowAvx2(const uint8_t* __restrict src, uint8_t* __restrict y,
                                                 size_t count) {
    size_t x = 0;
    // The two packs interleave the 128-bit halves; the permute puts the groups of four pixels back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (; x + 32 <= count; x += 32) {
        const uint8_t* p = src + x * 4;
        const __m256i low = _mm256_packs_epi32(LumaSums8(p), LumaSums8(p + 32));
        const __m256i high = _mm256_packs_epi32(LumaSums8(p + 64), LumaSums8(p + 96));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + x), bytes);
    }
    LumaRowSse2(src + x * 4, y + x, count - x);
}

// U and V of the four pairs in 8 pixels, as 32-bit values U0, V0, U1, V1 per 128-bit half.
__attribute__((target("avx2"))) inline __m256i ChromaOf4Pairs(const uint8_t* src) {
    const __m256i topLeft = _mm256_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 8, 9, 10, 11, 8, 9, 10, 11,  //
                                             0, 1, 2, 3, 0, 1, 2, 3, 8, 9, 10, 11, 8, 9, 10, 11);
    const __m256i weights = _mm256_setr_epi8(112, -74, -38, 0, -18, -94, 112, 0, 112, -74, -38, 0, -18, -94, 112, 0,
                                             112, -74, -38, 0, -18, -94, 112, 0, 112, -74, -38, 0, -18, -94, 112, 0);
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i words = _mm256_maddubs_epi16(_mm256_shuffle_epi8(p, topLeft), weights);
    const __m256i sums = _mm256_madd_epi16(words, _mm256_set1_epi16(1));
    return _mm256_srli_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(32896)), 8);
}

__attribute__((target("avx2"))) void ChromaRowAvx2(const uint8_t* __restrict src, uint8_t* __restrict u,
                                                   uint8_t* __restrict v, size_t pairs, size_t pixels) {
    size_t x = 0;
    // After the packs each 128-bit half holds U, V byte pairs of pairs {0, 1, 4, 5, 8, 9, 12, 13} (low half) and
    // {2, 3, 6, 7, ...} (high half); the shuffle gathers the U bytes before the V bytes of each half, and the
    // 16-bit unpacks of the two halves give U and V in pair order.
    const __m256i split = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15,  //
                                           0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    for (; x + 16 <= pairs && (x + 16) * 2 <= pixels; x += 16) {
        const uint8_t* p = src + x * 8;
        const __m256i low = _mm256_packs_epi32(ChromaOf4Pairs(p), ChromaOf4Pairs(p + 32));
        const __m256i high = _mm256_packs_epi32(ChromaOf4Pairs(p + 64), ChromaOf4Pairs(p + 96));
        const __m256i grouped = _mm256_shuffle_epi8(_mm256_packus_epi16(low, high), split);
        const __m128i a = _mm256_castsi256_si128(grouped);
        const __m128i b = _mm256_extracti128_si256(grouped, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x), _mm_unpacklo_epi16(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x), _mm_unpackhi_epi16(a, b));
    }
    ChromaRowSse2(src + x * 8, u + x, v + x, pairs - x, pixels - x * 2);
}

bool HasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

}  // namespace

bool I420KernelRuns(I420Kernel kernel) { return kernel != I420Kernel::kAvx2 || HasAvx2(); }

I420Kernel BestI420Kernel() { return HasAvx2() ? I420Kernel::kAvx2 : I420Kernel::kSse2; }

void BgraToI420(const uint8_t* bgra, uint32_t stride, uint32_t pictureWidth, uint8_t* yuv, uint32_t width,
                uint32_t height, I420Kernel kernel) {
    if (width == 0 || height == 0 || pictureWidth == 0) return;
    if (!I420KernelRuns(kernel)) kernel = I420Kernel::kPortable;
    LumaRowFn lumaRow = LumaRowPortable;
    ChromaRowFn chromaRow = ChromaRowPortable;
    if (kernel == I420Kernel::kSse2) {
        lumaRow = LumaRowSse2;
        chromaRow = ChromaRowSse2;
    } else if (kernel == I420Kernel::kAvx2) {
        lumaRow = LumaRowAvx2;
        chromaRow = ChromaRowAvx2;
    }
    uint8_t* yPlane = yuv;
    uint8_t* uPlane = yuv + static_cast<size_t>(width) * height;
    uint8_t* vPlane = uPlane + static_cast<size_t>(width / 2) * (height / 2);
    const uint32_t inside = std::min(width, pictureWidth);
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* src = bgra + static_cast<size_t>(row) * stride;
        uint8_t* y = yPlane + static_cast<size_t>(row) * width;
        lumaRow(src, y, inside);
        // Columns past the picture repeat its last pixel.
        const uint8_t* lastPixel = src + static_cast<size_t>(pictureWidth - 1) * 4;
        const uint8_t padLuma = LumaOf(lastPixel[2], lastPixel[1], lastPixel[0]);
        for (uint32_t x = inside; x < width; ++x) y[x] = padLuma;
        if (row % 2 != 0 || row + 1 >= height) continue;
        uint8_t* u = uPlane + static_cast<size_t>(row / 2) * (width / 2);
        uint8_t* v = vPlane + static_cast<size_t>(row / 2) * (width / 2);
        // Pairs whose top-left pixel lies inside the picture, then the padding.
        const uint32_t pairsInside = std::min(width / 2, (inside + 1) / 2);
        chromaRow(src, u, v, pairsInside, inside);
        const uint8_t padU = BlueDiffOf(lastPixel[2], lastPixel[1], lastPixel[0]);
        const uint8_t padV = RedDiffOf(lastPixel[2], lastPixel[1], lastPixel[0]);
        for (uint32_t x = pairsInside; x < width / 2; ++x) {
            u[x] = padU;
            v[x] = padV;
        }
    }
}

}  // namespace plumet
