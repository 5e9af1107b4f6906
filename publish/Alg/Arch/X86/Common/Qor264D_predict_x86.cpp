// SSE2 intra prediction for 16x16 blocks and for the two 8x8 chroma blocks of a macroblock. Sums of neighbours go
// through PSADBW; the plane predictors run their linear ramp in 16-bit lanes (every value of a valid
// neighbourhood fits) and clip by the pack's saturation, as the portable kernels clip by table or comparison.
#include <emmintrin.h>
#include <string.h>

#include <initializer_list>

#include "Qor264D_x86.h"
#include "Qor264D_x86_shared.h"

namespace {

QOR264D_X86_INLINE void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
QOR264D_X86_INLINE void store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
QOR264D_X86_INLINE __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Sum of the 16 samples above the block.
QOR264D_X86_INLINE int sum_top16(const uint8_t* dst, int stride) {
    const __m128i s =
        _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst - stride)), _mm_setzero_si128());
    return _mm_cvtsi128_si32(s) + _mm_extract_epi16(s, 4);
}
QOR264D_X86_INLINE int sum_left(const uint8_t* dst, int stride, int from, int n) {
    int s = 0;
#pragma GCC unroll 16
    for (int y = from; y < from + n; ++y) s += dst[y * stride - 1];
    return s;
}
QOR264D_X86_INLINE void fill16(uint8_t* dst, int stride, int value) {
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
#pragma GCC unroll 16
    for (int y = 0; y < 16; ++y) store16(dst + y * stride, v);
}

// Sums of the four samples above each half of a chroma block: (left half, right half).
QOR264D_X86_INLINE void sum_top8(const uint8_t* dst, int stride, int& t0, int& t1) {
    // The two groups of four go into separate 8-byte halves, which PSADBW sums apart.
    const __m128i split = _mm_unpacklo_epi32(load8(dst - stride), _mm_setzero_si128());
    const __m128i s = _mm_sad_epu8(split, _mm_setzero_si128());
    t0 = _mm_cvtsi128_si32(s);
    t1 = _mm_extract_epi16(s, 4);
}

// One 8x8 chroma block filled with dc[0] | dc[1] on rows 0-3 and dc[2] | dc[3] on rows 4-7.
QOR264D_X86_INLINE void chroma_fill(uint8_t* dst, int stride, const int dc[4]) {
    const __m128i top =
        _mm_unpacklo_epi32(_mm_set1_epi8(static_cast<char>(dc[0])), _mm_set1_epi8(static_cast<char>(dc[1])));
    const __m128i bottom =
        _mm_unpacklo_epi32(_mm_set1_epi8(static_cast<char>(dc[2])), _mm_set1_epi8(static_cast<char>(dc[3])));
#pragma GCC unroll 16
    for (int y = 0; y < 4; ++y) store8(dst + y * stride, top);
#pragma GCC unroll 16
    for (int y = 4; y < 8; ++y) store8(dst + y * stride, bottom);
}

QOR264D_X86_INLINE void chroma_dc_top(uint8_t* dst, int stride) {
    int t0, t1;
    sum_top8(dst, stride, t0, t1);
    const int dc[4] = {(t0 + 2) >> 2, (t1 + 2) >> 2, (t0 + 2) >> 2, (t1 + 2) >> 2};
    chroma_fill(dst, stride, dc);
}

QOR264D_X86_INLINE void chroma_dc_full(uint8_t* dst, int stride) {
    int t0, t1;
    sum_top8(dst, stride, t0, t1);
    const int l0 = sum_left(dst, stride, 0, 4), l1 = sum_left(dst, stride, 4, 4);
    const int dc[4] = {(t0 + l0 + 4) >> 3, (t1 + 2) >> 2, (l1 + 2) >> 2, (t1 + l1 + 4) >> 3};
    chroma_fill(dst, stride, dc);
}

// Rows of a plane prediction: start is the value at (0, 0) before the >> 5, b the step per column, c per row.
template <int N>
QOR264D_X86_INLINE void plane_rows(uint8_t* dst, int stride, int start, int b, int c) {
    const __m128i step = _mm_set1_epi16(static_cast<int16_t>(b));
    const __m128i lo = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(start)),
                                     _mm_mullo_epi16(step, _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m128i hi = _mm_add_epi16(lo, _mm_slli_epi16(step, 3));
    const __m128i down = _mm_set1_epi16(static_cast<int16_t>(c));
    __m128i rlo = lo, rhi = hi;
#pragma GCC unroll 16
    for (int y = 0; y < N; ++y, dst += stride) {
        const __m128i a = _mm_srai_epi16(rlo, 5);
        if constexpr (N == 16) {
            store16(dst, _mm_packus_epi16(a, _mm_srai_epi16(rhi, 5)));
            rhi = _mm_add_epi16(rhi, down);
        } else {
            store8(dst, _mm_packus_epi16(a, a));
        }
        rlo = _mm_add_epi16(rlo, down);
    }
}

QOR264D_X86_INLINE void chroma_plane(uint8_t* dst, int stride) {
    const PlaneParams p = plane_params<8>(dst, stride);
    plane_rows<8>(dst, stride, p.start, p.b, p.c);
}

}  // namespace

void qor264_pred16x16_vertical_sse2(uint8_t* dst, int stride) {
    const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst - stride));
#pragma GCC unroll 16
    for (int y = 0; y < 16; ++y) store16(dst + y * stride, top);
}

void qor264_pred16x16_horizontal_sse2(uint8_t* dst, int stride) {
#pragma GCC unroll 16
    for (int y = 0; y < 16; ++y, dst += stride) store16(dst, _mm_set1_epi8(static_cast<char>(dst[-1])));
}

void qor264_pred16x16_dc_sse2(uint8_t* dst, int stride) {
    fill16(dst, stride, (sum_top16(dst, stride) + sum_left(dst, stride, 0, 16) + 16) >> 5);
}

void qor264_pred16x16_plane_sse2(uint8_t* dst, int stride) {
    const PlaneParams p = plane_params<16>(dst, stride);
    plane_rows<16>(dst, stride, p.start, p.b, p.c);
}

void qordec_chroma_pred_horizontal_sse2(uint8_t* cb, uint8_t* cr, int stride) {
#pragma GCC unroll 2
    for (uint8_t* p : {cb, cr}) {
#pragma GCC unroll 16
        for (int y = 0; y < 8; ++y) store8(p + y * stride, _mm_set1_epi8(static_cast<char>(p[y * stride - 1])));
    }
}

void qordec_chroma_pred_vertical_sse2(uint8_t* cb, uint8_t* cr, int stride) {
#pragma GCC unroll 2
    for (uint8_t* p : {cb, cr}) {
        const __m128i top = load8(p - stride);
#pragma GCC unroll 16
        for (int y = 0; y < 8; ++y) store8(p + y * stride, top);
    }
}

void qordec_chroma_pred_plane_sse2(uint8_t* cb, uint8_t* cr, int stride) {
    chroma_plane(cb, stride);
    chroma_plane(cr, stride);
}

void qordec_chroma_pred_dc_top_sse2(uint8_t* cb, uint8_t* cr, int stride) {
    chroma_dc_top(cb, stride);
    chroma_dc_top(cr, stride);
}

void qordec_chroma_pred_dc_sse2(uint8_t* cb, uint8_t* cr, int stride) {
    chroma_dc_full(cb, stride);
    chroma_dc_full(cr, stride);
}
