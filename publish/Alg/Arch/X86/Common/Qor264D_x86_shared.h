#ifndef QOR264D_X86_SHARED_H
#define QOR264D_X86_SHARED_H
// Pieces that the SSE2 and the AVX2 kernels share: the 8x8 transposes and the parameters of the plane
// predictors. Internal linkage, so that each instruction set's file compiles its own copy.
#include <emmintrin.h>
#include <stdint.h>

#include "Qor264D_x86.h"

namespace {

// Transposes eight 8-byte rows (low halves of r) into eight 8-byte columns.
QOR264D_X86_INLINE void transpose8x8(const __m128i r[8], __m128i c[8]) {
    const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
    const __m128i c01 = _mm_unpacklo_epi32(b0, b2), c23 = _mm_unpackhi_epi32(b0, b2);
    const __m128i c45 = _mm_unpacklo_epi32(b1, b3), c67 = _mm_unpackhi_epi32(b1, b3);
    c[0] = c01;
    c[1] = _mm_srli_si128(c01, 8);
    c[2] = c23;
    c[3] = _mm_srli_si128(c23, 8);
    c[4] = c45;
    c[5] = _mm_srli_si128(c45, 8);
    c[6] = c67;
    c[7] = _mm_srli_si128(c67, 8);
}

// Transposes eight rows of eight 16-bit values in place.
QOR264D_X86_INLINE void transpose8x8_16(__m128i v[8]) {
    const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
    const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
    const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
    const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    v[0] = _mm_unpacklo_epi64(b0, b4);
    v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5);
    v[3] = _mm_unpackhi_epi64(b1, b5);
    v[4] = _mm_unpacklo_epi64(b2, b6);
    v[5] = _mm_unpackhi_epi64(b2, b6);
    v[6] = _mm_unpacklo_epi64(b3, b7);
    v[7] = _mm_unpackhi_epi64(b3, b7);
}

// The plane predictors' parameters: b per column, c per row, and the value at (0, 0) before the >> 5, for an
// N x N block (16: clause 8.3.3.4, 8: the 4:2:0 chroma block of clause 8.3.4.4).
struct PlaneParams {
    int b, c, start;
};
template <int N>
QOR264D_X86_INLINE PlaneParams plane_params(const uint8_t* dst, int stride) {
    constexpr int half = N / 2;
    const uint8_t* top = dst - stride;
    auto L = [&](int y) { return static_cast<int>(dst[y * stride - 1]); };
    int h = 0, v = 0;
#pragma GCC unroll 16
    for (int i = 0; i < half; ++i) {
        h += (i + 1) * (top[half + i] - top[half - 2 - i]);
        v += (i + 1) * (L(half + i) - L(half - 2 - i));
    }
    PlaneParams p;
    p.b = N == 16 ? (5 * h + 32) >> 6 : (17 * h + 16) >> 5;
    p.c = N == 16 ? (5 * v + 32) >> 6 : (17 * v + 16) >> 5;
    p.start = 16 * (L(N - 1) + top[N - 1]) - (half - 1) * (p.b + p.c) + 16;
    return p;
}

}  // namespace

#endif
