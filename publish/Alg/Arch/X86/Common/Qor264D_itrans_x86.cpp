// SSE2 inverse transforms with add. Both passes run in 32-bit lanes, so coefficients anywhere in the 16-bit range
// give the portable kernels' results; the row results are wrapped to 16 bits and written back into the block as
// the portable kernels do, and the column pass reads them from there.
#include <emmintrin.h>
#include <string.h>

#include "Qor264D_x86.h"
#include "Qor264D_x86_shared.h"

namespace {

QOR264D_X86_INLINE __m128i lo32(__m128i w) { return _mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16); }
QOR264D_X86_INLINE __m128i hi32(__m128i w) { return _mm_srai_epi32(_mm_unpackhi_epi16(w, w), 16); }
// Low 16 bits of each 32-bit lane, sign-extended (the portable kernels' wrapping 16-bit store).
QOR264D_X86_INLINE __m128i wrap16(__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); }
QOR264D_X86_INLINE __m128i pack16(__m128i lo, __m128i hi) { return _mm_packs_epi32(wrap16(lo), wrap16(hi)); }

QOR264D_X86_INLINE void butterfly4(const __m128i d[4], __m128i out[4]) {
    const __m128i e0 = _mm_add_epi32(d[0], d[2]);
    const __m128i e1 = _mm_sub_epi32(d[0], d[2]);
    const __m128i e2 = _mm_sub_epi32(_mm_srai_epi32(d[1], 1), d[3]);
    const __m128i e3 = _mm_add_epi32(d[1], _mm_srai_epi32(d[3], 1));
    out[0] = _mm_add_epi32(e0, e3);
    out[1] = _mm_add_epi32(e1, e2);
    out[2] = _mm_sub_epi32(e1, e2);
    out[3] = _mm_sub_epi32(e0, e3);
}

QOR264D_X86_INLINE void transform8(const __m128i d[8], __m128i out[8]) {
    const __m128i a0 = _mm_add_epi32(d[0], d[4]);
    const __m128i a2 = _mm_sub_epi32(d[0], d[4]);
    const __m128i a4 = _mm_sub_epi32(_mm_srai_epi32(d[2], 1), d[6]);
    const __m128i a6 = _mm_add_epi32(d[2], _mm_srai_epi32(d[6], 1));
    const __m128i a1 = _mm_sub_epi32(_mm_sub_epi32(_mm_sub_epi32(d[5], d[3]), d[7]), _mm_srai_epi32(d[7], 1));
    const __m128i a3 = _mm_sub_epi32(_mm_sub_epi32(_mm_add_epi32(d[1], d[7]), d[3]), _mm_srai_epi32(d[3], 1));
    const __m128i a5 = _mm_add_epi32(_mm_add_epi32(_mm_sub_epi32(d[7], d[1]), d[5]), _mm_srai_epi32(d[5], 1));
    const __m128i a7 = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(d[3], d[5]), d[1]), _mm_srai_epi32(d[1], 1));
    const __m128i b0 = _mm_add_epi32(a0, a6);
    const __m128i b2 = _mm_add_epi32(a2, a4);
    const __m128i b4 = _mm_sub_epi32(a2, a4);
    const __m128i b6 = _mm_sub_epi32(a0, a6);
    const __m128i b1 = _mm_add_epi32(a1, _mm_srai_epi32(a7, 2));
    const __m128i b3 = _mm_add_epi32(a3, _mm_srai_epi32(a5, 2));
    const __m128i b5 = _mm_sub_epi32(_mm_srai_epi32(a3, 2), a5);
    const __m128i b7 = _mm_sub_epi32(a7, _mm_srai_epi32(a1, 2));
    out[0] = _mm_add_epi32(b0, b7);
    out[1] = _mm_add_epi32(b2, b5);
    out[2] = _mm_add_epi32(b4, b3);
    out[3] = _mm_add_epi32(b6, b1);
    out[4] = _mm_sub_epi32(b6, b1);
    out[5] = _mm_sub_epi32(b4, b3);
    out[6] = _mm_sub_epi32(b2, b5);
    out[7] = _mm_sub_epi32(b0, b7);
}

// Adds (r >> 6) to W samples at dst with Clip1; r holds 32-bit lanes (two registers for 8 samples).
QOR264D_X86_INLINE void add_row4(uint8_t* dst, __m128i r) {
    int32_t w;
    memcpy(&w, dst, 4);
    const __m128i px =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(w), _mm_setzero_si128()), _mm_setzero_si128());
    const __m128i s = _mm_add_epi32(px, _mm_srai_epi32(r, 6));
    const __m128i words = _mm_packs_epi32(s, s);
    w = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    memcpy(dst, &w, 4);
}

QOR264D_X86_INLINE void add_row8(uint8_t* dst, __m128i lo, __m128i hi) {
    const __m128i px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), _mm_setzero_si128());
    const __m128i s = _mm_add_epi16(px, _mm_packs_epi32(_mm_srai_epi32(lo, 6), _mm_srai_epi32(hi, 6)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(s, s));
}

QOR264D_X86_INLINE void transpose4(__m128i v[4]) {
    const __m128i t0 = _mm_unpacklo_epi32(v[0], v[1]), t1 = _mm_unpacklo_epi32(v[2], v[3]);
    const __m128i t2 = _mm_unpackhi_epi32(v[0], v[1]), t3 = _mm_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm_unpacklo_epi64(t0, t1);
    v[1] = _mm_unpackhi_epi64(t0, t1);
    v[2] = _mm_unpacklo_epi64(t2, t3);
    v[3] = _mm_unpackhi_epi64(t2, t3);
}

}  // namespace

void qor264_h264_idct_add_sse2(uint8_t* dst, int16_t* block, int stride) {
    // Column x of the block (4 values, one per row) in the lanes of d[x]; +32 on the DC wraps like a 16-bit add.
    __m128i* const b = reinterpret_cast<__m128i*>(block);
    const __m128i c01 = _mm_add_epi16(_mm_loadu_si128(b), _mm_cvtsi32_si128(32));
    const __m128i c23 = _mm_loadu_si128(b + 1);
    __m128i d[4] = {lo32(c01), hi32(c01), lo32(c23), hi32(c23)};
    __m128i f[4];
    butterfly4(d, f);
    _mm_storeu_si128(b, pack16(f[0], f[1]));
    _mm_storeu_si128(b + 1, pack16(f[2], f[3]));
// The column pass reads the wrapped 16-bit row results: rows in the lanes after the transpose.
#pragma GCC unroll 16
    for (int x = 0; x < 4; ++x) f[x] = wrap16(f[x]);
    transpose4(f);
    __m128i r[4];
    butterfly4(f, r);
#pragma GCC unroll 16
    for (int y = 0; y < 4; ++y) add_row4(dst + y * stride, r[y]);
}

void qor264_h264_idct8_add_sse2(uint8_t* dst, int16_t* block, int stride) {
    __m128i* const b = reinterpret_cast<__m128i*>(block);
    __m128i col[8];
#pragma GCC unroll 16
    for (int x = 0; x < 8; ++x) col[x] = _mm_loadu_si128(b + x);
    col[0] = _mm_add_epi16(col[0], _mm_cvtsi32_si128(32));
    // Row pass: lane y of d[x] is the coefficient of row y, column x (rows 0-3 and 4-7 in two halves).
    __m128i dlo[8], dhi[8], olo[8], ohi[8];
#pragma GCC unroll 16
    for (int x = 0; x < 8; ++x) {
        dlo[x] = lo32(col[x]);
        dhi[x] = hi32(col[x]);
    }
    transform8(dlo, olo);
    transform8(dhi, ohi);
#pragma GCC unroll 16
    for (int x = 0; x < 8; ++x) {
        col[x] = pack16(olo[x], ohi[x]);
        _mm_storeu_si128(b + x, col[x]);
    }
    // Column pass: after the transpose, lane x of row[y] holds row y's result for column x.
    transpose8x8_16(col);
    __m128i rlo[8], rhi[8];
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) {
        dlo[y] = lo32(col[y]);
        dhi[y] = hi32(col[y]);
    }
    transform8(dlo, rlo);
    transform8(dhi, rhi);
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) add_row8(dst + y * stride, rlo[y], rhi[y]);
}
