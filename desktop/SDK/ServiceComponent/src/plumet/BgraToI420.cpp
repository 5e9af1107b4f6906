// The capture's BGRA to I420 conversion: portable rows (the reference), SSE2 rows and AVX2 rows chosen at run time.
#include "BgraToI420.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>

#include "bgra_rows_avx2.h"
#include "x86_cpu_flags.h"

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

// ---- AVX2: 32 pixels at a time, the weighted sums by byte multiplies (the shared pieces) ----

__attribute__((target("avx2"))) void LumaRowAvx2(const uint8_t* __restrict src, uint8_t* __restrict y, size_t count) {
    size_t x = 0;
    for (; x + 32 <= count; x += 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + x), velkaro_bgra::luma32(src + x * 4));
    }
    LumaRowSse2(src + x * 4, y + x, count - x);
}

__attribute__((target("avx2"))) void ChromaRowAvx2(const uint8_t* __restrict src, uint8_t* __restrict u,
                                                   uint8_t* __restrict v, size_t pairs, size_t pixels) {
    size_t x = 0;
    for (; x + 16 <= pairs && (x + 16) * 2 <= pixels; x += 16) {
        // The chroma pixel of each pair is its top-left (even) one.
        // Four named loads rather than a loop over an array: -O2 does not unroll that loop and keeps the array
        // in memory, each 32-byte read waiting on two 16-byte writes.
        const uint8_t* p = src + x * 8;
        const __m256i q0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i q1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i q2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64));
        const __m256i q3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 96));
        velkaro_bgra::store_chroma16(velkaro_bgra::even_pixels(q0, q1), velkaro_bgra::even_pixels(q2, q3), 32896,
                                     u + x, v + x);
    }
    ChromaRowSse2(src + x * 8, u + x, v + x, pairs - x, pixels - x * 2);
}

bool HasAvx2() {
    static const bool avx2 = velkaro_x86::native_has_avx2();
    return avx2;
}

}  // namespace

bool I420KernelRuns(I420Kernel kernel) { return kernel != I420Kernel::kAvx2 || HasAvx2(); }

I420Kernel BestI420KernelFor(const velkaro_x86::CpuidSource& src) {
    // SSE2 is every x86-64 processor's.
    return velkaro_x86::has_avx2(src) ? I420Kernel::kAvx2 : I420Kernel::kSse2;
}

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
