// AVX2 luma deblocking, inverse transforms and plane predictors; this file alone is compiled for AVX2 and bound
// only when the processor reports it. The luma filters take all 16 lines of an edge in one register of 16-bit
// lanes (the arithmetic shared with the SSE2 forms); the transforms run their row pass in 16-bit lanes where that
// wraps like the portable 16-bit store (4x4) or keep the SSE2 form's 32-bit precision with a whole column per
// register (8x8), and their column pass in 32-bit lanes; the plane predictors build a 16-sample row, or the Cb and the
// Cr row of a chroma block side by side, in one register. Every kernel reads and writes only what its portable kernel
// does.
#ifndef __AVX2__
#error "compile with AVX2 enabled"
#endif
#include <immintrin.h>
#include <string.h>

#include "Qor264D_deblock_x86_body.h"
#include "Qor264D_x86.h"
#include "Qor264D_x86_shared.h"

namespace {

using F = Filters<V256>;
using Lines = F::Lines;

QOR264D_X86_INLINE __m128i loadl(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
QOR264D_X86_INLINE __m128i loadu(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
QOR264D_X86_INLINE void storeu(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
QOR264D_X86_INLINE void storel(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// 16 bytes of 16-bit lanes back to bytes in order.
QOR264D_X86_INLINE __m128i narrow16(__m256i words) {
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08));
}

// ---- Luma deblocking ----

struct Thresholds {
    __m256i alpha, beta, gap;
    Thresholds(int a, int b)
        : alpha(_mm256_set1_epi16(static_cast<int16_t>(clamp_threshold(a)))),
          beta(_mm256_set1_epi16(static_cast<int16_t>(clamp_threshold(b)))),
          gap(_mm256_set1_epi16(static_cast<int16_t>(clamp_threshold((a >> 2) + 2)))) {}
};

// tC0 per lane: four lines per value.
QOR264D_X86_INLINE __m256i luma_tc(const int8_t* tc0) {
    const __m128i four =
        _mm_cvtepi8_epi16(_mm_cvtsi32_si128(static_cast<int>(load_bytes<4>(reinterpret_cast<const uint8_t*>(tc0)))));
    // Lanes 0-3 take value 0, 4-7 value 1, ... : each 16-bit value repeated four times.
    const __m128i lo = _mm_unpacklo_epi16(four, four);  // v0 v0 v1 v1 v2 v2 v3 v3
    const __m256i pairs = _mm256_cvtepu16_epi32(lo);    // 32-bit lanes v0 v0 v1 v1 v2 v2 v3 v3 (low words)
    return _mm256_or_si256(pairs, _mm256_slli_epi32(pairs, 16));
}

// Lines across a horizontal edge: rows first..last of 16 columns.
QOR264D_X86_INLINE void load_h(Lines& l, const uint8_t* q0, int stride, int first, int last) {
#pragma GCC unroll 16
    for (int k = first; k <= last; ++k) l.s[k] = _mm256_cvtepu8_epi16(loadu(q0 + (k - 4) * stride));
}
QOR264D_X86_INLINE void store_h(const Lines& l, uint8_t* q0, int stride, int first, int last) {
#pragma GCC unroll 16
    for (int k = first; k <= last; ++k) storeu(q0 + (k - 4) * stride, narrow16(l.s[k]));
}

// Lines across a vertical edge: 16 rows, samples p3 + first .. p3 + last of each, by two 8x8 transposes.
template <int first, int last>
QOR264D_X86_INLINE void load_v(Lines& l, const uint8_t* q0, int stride) {
    constexpr int n = last - first + 1;
    __m128i rows[8], lo[8], hi[8];
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) {
        rows[y] = _mm_cvtsi64_si128(static_cast<long long>(load_bytes<n>(q0 + y * stride - 4 + first)));
    }
    transpose8x8(rows, lo);
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) {
        rows[y] = _mm_cvtsi64_si128(static_cast<long long>(load_bytes<n>(q0 + (y + 8) * stride - 4 + first)));
    }
    transpose8x8(rows, hi);
#pragma GCC unroll 16
    for (int k = 0; k < 8; ++k) l.s[k] = _mm256_setzero_si256();
#pragma GCC unroll 16
    for (int k = first; k <= last; ++k) l.s[k] = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(lo[k - first], hi[k - first]));
}
template <int first, int last>
QOR264D_X86_INLINE void store_v(const Lines& l, uint8_t* q0, int stride) {
    constexpr int n = last - first + 1;
    __m128i lo[8], hi[8], rows[8];
#pragma GCC unroll 16
    for (int k = 0; k < 8; ++k) {
        const __m128i c = k < n ? narrow16(l.s[first + k]) : _mm_setzero_si128();
        lo[k] = c;
        hi[k] = _mm_srli_si128(c, 8);
    }
    transpose8x8(lo, rows);
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) {
        store_bytes<n>(q0 + y * stride - 4 + first, static_cast<uint64_t>(_mm_cvtsi128_si64(rows[y])));
    }
    transpose8x8(hi, rows);
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) {
        store_bytes<n>(q0 + (y + 8) * stride - 4 + first, static_cast<uint64_t>(_mm_cvtsi128_si64(rows[y])));
    }
}

// ---- Transforms ----

QOR264D_X86_INLINE __m256i widen32(__m128i words) { return _mm256_cvtepi16_epi32(words); }
// Low 16 bits of each 32-bit lane, sign-extended (the portable kernels' wrapping 16-bit store), packed in order.
QOR264D_X86_INLINE __m128i wrap_pack(__m256i v) {
    const __m256i w = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packs_epi32(w, w), 0x08));
}

QOR264D_X86_INLINE void transform8(const __m256i d[8], __m256i out[8]) {
    const __m256i a0 = _mm256_add_epi32(d[0], d[4]);
    const __m256i a2 = _mm256_sub_epi32(d[0], d[4]);
    const __m256i a4 = _mm256_sub_epi32(_mm256_srai_epi32(d[2], 1), d[6]);
    const __m256i a6 = _mm256_add_epi32(d[2], _mm256_srai_epi32(d[6], 1));
    const __m256i a1 =
        _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(d[5], d[3]), d[7]), _mm256_srai_epi32(d[7], 1));
    const __m256i a3 =
        _mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(d[1], d[7]), d[3]), _mm256_srai_epi32(d[3], 1));
    const __m256i a5 =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_sub_epi32(d[7], d[1]), d[5]), _mm256_srai_epi32(d[5], 1));
    const __m256i a7 =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(d[3], d[5]), d[1]), _mm256_srai_epi32(d[1], 1));
    const __m256i b0 = _mm256_add_epi32(a0, a6);
    const __m256i b2 = _mm256_add_epi32(a2, a4);
    const __m256i b4 = _mm256_sub_epi32(a2, a4);
    const __m256i b6 = _mm256_sub_epi32(a0, a6);
    const __m256i b1 = _mm256_add_epi32(a1, _mm256_srai_epi32(a7, 2));
    const __m256i b3 = _mm256_add_epi32(a3, _mm256_srai_epi32(a5, 2));
    const __m256i b5 = _mm256_sub_epi32(_mm256_srai_epi32(a3, 2), a5);
    const __m256i b7 = _mm256_sub_epi32(a7, _mm256_srai_epi32(a1, 2));
    out[0] = _mm256_add_epi32(b0, b7);
    out[1] = _mm256_add_epi32(b2, b5);
    out[2] = _mm256_add_epi32(b4, b3);
    out[3] = _mm256_add_epi32(b6, b1);
    out[4] = _mm256_sub_epi32(b6, b1);
    out[5] = _mm256_sub_epi32(b4, b3);
    out[6] = _mm256_sub_epi32(b2, b5);
    out[7] = _mm256_sub_epi32(b0, b7);
}

// Adds (r >> 6) of eight 32-bit lanes to the eight samples at dst with Clip1.
QOR264D_X86_INLINE void add_row8(uint8_t* dst, __m256i r) {
    const __m256i s = _mm256_add_epi32(_mm256_cvtepu8_epi32(loadl(dst)), _mm256_srai_epi32(r, 6));
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    storel(dst, _mm_packus_epi16(words, words));
}

// ---- Plane prediction ----

// Rows of a plane prediction from the value row0 at column 0 of the first row (before the >> 5), growing by step
// per lane and by down per row; 16 lanes per register, stored 16 or 2 x 8 samples a row.
template <bool kChroma>
QOR264D_X86_INLINE void plane_rows(uint8_t* dst, uint8_t* dst2, int stride, __m256i row0, __m256i down) {
    __m256i acc = row0;
    for (int y = 0; y < (kChroma ? 8 : 16); ++y, acc = _mm256_add_epi16(acc, down)) {
        const __m256i a = _mm256_srai_epi16(acc, 5);
        if constexpr (kChroma) {
            const __m256i packed = _mm256_packus_epi16(a, a);
            storel(dst + y * stride, _mm256_castsi256_si128(packed));
            storel(dst2 + y * stride, _mm256_extracti128_si256(packed, 1));
        } else {
            storeu(dst + y * stride, narrow16(a));
        }
    }
}

}  // namespace

// ---- Luma deblocking ----

void qor264_deblock_h_edge_luma_avx2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc0) {
    const Thresholds t(alpha, beta);
    Lines l;
    load_h(l, q0, stride, 1, 6);
    F::luma_normal(l, t.alpha, t.beta, luma_tc(tc0));
    store_h(l, q0, stride, 2, 5);
}

void qor264_deblock_v_edge_luma_avx2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc0) {
    const Thresholds t(alpha, beta);
    Lines l;
    load_v<1, 6>(l, q0, stride);
    F::luma_normal(l, t.alpha, t.beta, luma_tc(tc0));
    store_v<2, 5>(l, q0, stride);
}

void qor264_deblock_h_edge_luma_intra_avx2(uint8_t* q0, int stride, int alpha, int beta) {
    const Thresholds t(alpha, beta);
    Lines l;
    load_h(l, q0, stride, 0, 7);
    F::luma_strong(l, t.alpha, t.beta, t.gap);
    store_h(l, q0, stride, 1, 6);
}

void qor264_deblock_v_edge_luma_intra_avx2(uint8_t* q0, int stride, int alpha, int beta) {
    const Thresholds t(alpha, beta);
    Lines l;
    load_v<0, 7>(l, q0, stride);
    F::luma_strong(l, t.alpha, t.beta, t.gap);
    store_v<1, 6>(l, q0, stride);
}

// ---- Transforms ----

void qor264_h264_idct_add_avx2(uint8_t* dst, int16_t* block, int stride) {
    // Row pass in 16-bit lanes, which wrap exactly like the portable kernel's 16-bit store of each row result:
    // x = columns 0 | 1 and y = columns 2 | 3 (four rows each), the second column of each pair halved where the
    // butterfly halves it.
    __m128i* const b = reinterpret_cast<__m128i*>(block);
    const __m128i x = _mm_add_epi16(_mm_loadu_si128(b), _mm_cvtsi32_si128(32));
    const __m128i y = _mm_loadu_si128(b + 1);
    const __m128i xs = _mm_blend_epi16(x, _mm_srai_epi16(x, 1), 0xF0);  // c0 | c1 >> 1
    const __m128i ys = _mm_blend_epi16(y, _mm_srai_epi16(y, 1), 0xF0);  // c2 | c3 >> 1
    const __m128i e03 = _mm_add_epi16(x, ys);                           // e0 | e3
    const __m128i e12 = _mm_sub_epi16(xs, y);                           // e1 | e2
    const __m128i s03 = _mm_shuffle_epi32(e03, 0x4E), s12 = _mm_shuffle_epi32(e12, 0x4E);
    const __m128i f01 = _mm_unpacklo_epi64(_mm_add_epi16(e03, s03), _mm_add_epi16(e12, s12));  // f0 | f1
    const __m128i f23 = _mm_unpacklo_epi64(_mm_sub_epi16(e12, s12), _mm_sub_epi16(e03, s03));  // f2 | f3
    _mm_storeu_si128(b, f01);
    _mm_storeu_si128(b + 1, f23);
    // Column pass in 32-bit lanes on the rows d0..d3 (lane x = column x): d0 | d1 and d2 | d3 per register.
    const __m128i t0 = _mm_unpacklo_epi16(f01, _mm_srli_si128(f01, 8));     // f0[y] f1[y] pairs, rows 0-3
    const __m128i t1 = _mm_unpacklo_epi16(f23, _mm_srli_si128(f23, 8));     // f2[y] f3[y]
    const __m256i d01 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi32(t0, t1));  // row 0 | row 1
    const __m256i d23 = _mm256_cvtepi16_epi32(_mm_unpackhi_epi32(t0, t1));  // row 2 | row 3
    const __m256i halve = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i a = _mm256_add_epi32(d01, _mm256_srav_epi32(d23, halve));  // e0 | e3
    const __m256i c = _mm256_sub_epi32(_mm256_srav_epi32(d01, halve), d23);  // e1 | e2
    const __m256i sa = _mm256_permute2x128_si256(a, a, 0x01), sc = _mm256_permute2x128_si256(c, c, 0x01);
    const __m256i r03 = _mm256_permute2x128_si256(_mm256_add_epi32(a, sa), _mm256_sub_epi32(a, sa), 0x20);
    const __m256i r12 = _mm256_permute2x128_si256(_mm256_add_epi32(c, sc), _mm256_sub_epi32(c, sc), 0x20);
    // Rows 0 | 3 and 1 | 2 added to the prediction with Clip1.
    auto add2 = [](uint8_t* p0, uint8_t* p1, __m256i r) {
        int32_t w0, w1;
        memcpy(&w0, p0, 4);
        memcpy(&w1, p1, 4);
        const __m256i px = _mm256_cvtepu8_epi32(_mm_unpacklo_epi32(_mm_cvtsi32_si128(w0), _mm_cvtsi32_si128(w1)));
        const __m256i s = _mm256_add_epi32(px, _mm256_srai_epi32(r, 6));
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
        const __m128i bytes = _mm_packus_epi16(words, words);
        w0 = _mm_cvtsi128_si32(bytes);
        w1 = _mm_extract_epi32(bytes, 1);
        memcpy(p0, &w0, 4);
        memcpy(p1, &w1, 4);
    };
    add2(dst, dst + 3 * stride, r03);
    add2(dst + stride, dst + 2 * stride, r12);
}

void qor264_h264_idct8_add_avx2(uint8_t* dst, int16_t* block, int stride) {
    __m128i* const b = reinterpret_cast<__m128i*>(block);
    // Row pass: lane y of d[x] is the coefficient of row y, column x; +32 on the DC wraps like a 16-bit add.
    __m256i d[8], o[8];
#pragma GCC unroll 16
    for (int x = 0; x < 8; ++x) {
        __m128i col = _mm_loadu_si128(b + x);
        if (x == 0) col = _mm_add_epi16(col, _mm_cvtsi32_si128(32));
        d[x] = widen32(col);
    }
    transform8(d, o);
    __m128i col[8];
#pragma GCC unroll 16
    for (int x = 0; x < 8; ++x) {
        col[x] = wrap_pack(o[x]);
        _mm_storeu_si128(b + x, col[x]);
    }
    // Column pass on the wrapped row results: after the transpose, lane x of col[y] is row y's value of column x.
    transpose8x8_16(col);
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) d[y] = widen32(col[y]);
    transform8(d, o);
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) add_row8(dst + y * stride, o[y]);
}

// ---- Plane prediction ----

void qor264_pred16x16_plane_avx2(uint8_t* dst, int stride) {
    const PlaneParams p = plane_params<16>(dst, stride);
    const int b = p.b, c = p.c, start = p.start;
    const __m256i ramp = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i row0 = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(start)),
                                          _mm256_mullo_epi16(_mm256_set1_epi16(static_cast<int16_t>(b)), ramp));
    plane_rows<false>(dst, nullptr, stride, row0, _mm256_set1_epi16(static_cast<int16_t>(c)));
}

void qordec_chroma_pred_plane_avx2(uint8_t* cb, uint8_t* cr, int stride) {
    const PlaneParams pb = plane_params<8>(cb, stride), pr = plane_params<8>(cr, stride);
    const __m256i ramp = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i start = _mm256_setr_m128i(_mm_set1_epi16(static_cast<int16_t>(pb.start)),
                                            _mm_set1_epi16(static_cast<int16_t>(pr.start)));
    const __m256i step =
        _mm256_setr_m128i(_mm_set1_epi16(static_cast<int16_t>(pb.b)), _mm_set1_epi16(static_cast<int16_t>(pr.b)));
    const __m256i down =
        _mm256_setr_m128i(_mm_set1_epi16(static_cast<int16_t>(pb.c)), _mm_set1_epi16(static_cast<int16_t>(pr.c)));
    plane_rows<true>(cb, cr, stride, _mm256_add_epi16(start, _mm256_mullo_epi16(step, ramp)), down);
}
