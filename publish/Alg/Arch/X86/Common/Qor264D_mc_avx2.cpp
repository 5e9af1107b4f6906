// AVX2 luma quarter-sample prediction of 16x16 and 8x8 blocks; this file alone is compiled for AVX2 and bound
// only when the processor reports it. A 16-wide row fills one register in 16-bit lanes; 8-wide blocks take two
// rows per register (row y in the low half, y + 1 in the high half). As in the SSE2 and SSSE3 forms, every load
// is exactly as wide as the samples the portable filters read. Chroma keeps its SSSE3 form: two 8-wide rows a
// register measured no faster.
#ifndef __AVX2__
#error "compile with AVX2 enabled"
#endif
#include <immintrin.h>
#include <string.h>

#include "Qor264D_x86.h"

namespace {

QOR264D_X86_INLINE __m128i loadl(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
QOR264D_X86_INLINE __m128i loadu(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
QOR264D_X86_INLINE void storel(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
QOR264D_X86_INLINE void storeu(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
QOR264D_X86_INLINE __m256i pair(__m128i lo, __m128i hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Six-tap sum (a + f) - 5 (b + e) + 20 (c + d) in 16-bit lanes.
QOR264D_X86_INLINE __m256i tap6(__m256i a, __m256i b, __m256i c, __m256i d, __m256i e, __m256i f) {
    const __m256i cd = _mm256_add_epi16(c, d);
    const __m256i be = _mm256_add_epi16(b, e);
    const __m256i cd20 = _mm256_add_epi16(_mm256_slli_epi16(cd, 4), _mm256_slli_epi16(cd, 2));
    const __m256i be5 = _mm256_add_epi16(_mm256_slli_epi16(be, 2), be);
    return _mm256_add_epi16(_mm256_sub_epi16(_mm256_add_epi16(a, f), be5), cd20);
}

// The three tap pairs of each output through PMADDUBSW; v holds, per 128-bit half, the source bytes from the
// first output's s[-2] on, and m01/m23/m45 pick the pairs (0,1) (2,3) (4,5) of each output's taps.
QOR264D_X86_INLINE __m256i tap6_bytes(__m256i v, __m256i m01, __m256i m23, __m256i m45) {
    const __m256i w01 = _mm256_set1_epi16(static_cast<int16_t>((-5 << 8) | 1));
    const __m256i w23 = _mm256_set1_epi8(20);
    const __m256i w45 = _mm256_set1_epi16(static_cast<int16_t>((1 << 8) | 0xFB));
    return _mm256_add_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(v, m01), w01),
                                             _mm256_maddubs_epi16(_mm256_shuffle_epi8(v, m23), w23)),
                            _mm256_maddubs_epi16(_mm256_shuffle_epi8(v, m45), w45));
}

// Unclipped horizontal six-tap sums of the 16 samples at s: s[-2..13] in the low half, s[3..18] in the high half.
QOR264D_X86_INLINE __m256i h_sum16(const uint8_t* s) {
    const __m256i v = pair(loadu(s - 2), loadu(s + 3));
    const __m256i m01 = _mm256_setr_epi8(0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8,  //
                                         3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11);
    const __m256i m23 = _mm256_setr_epi8(2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10,  //
                                         5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13);
    const __m256i m45 = _mm256_setr_epi8(4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12,  //
                                         7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15);
    return tap6_bytes(v, m01, m23, m45);
}

// The 13 source bytes s[-2..10] of one 8-wide row in the low 13 bytes (two 8-byte loads).
QOR264D_X86_INLINE __m128i row13(const uint8_t* s) {
    return _mm_unpacklo_epi64(loadl(s - 2), _mm_srli_epi64(loadl(s + 3), 24));
}

// Horizontal sums of two 8-wide rows: the row at s in the low half, the row at s2 in the high half.
QOR264D_X86_INLINE __m256i h_sum8x2(const uint8_t* s, const uint8_t* s2) {
    const __m256i v = pair(row13(s), row13(s2));
    const __m256i m01 = _mm256_setr_epi8(0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8,  //
                                         0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8);
    const __m256i m23 = _mm256_setr_epi8(2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10,  //
                                         2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10);
    const __m256i m45 = _mm256_setr_epi8(4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12,  //
                                         4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12);
    return tap6_bytes(v, m01, m23, m45);
}

// Clip1((sum + 16) >> 5) packed to bytes; the pack's saturation is the clip. Per half, the low 8 bytes hold the
// half's eight results.
QOR264D_X86_INLINE __m256i round5(__m256i sum) {
    const __m256i r = _mm256_srai_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(16)), 5);
    return _mm256_packus_epi16(r, r);
}

// The 16 bytes of a row result (per half: 8 results, repeated) in order.
QOR264D_X86_INLINE __m128i row16(__m256i packed) {
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

// Stores 16 samples, or their rounding average with the samples at avg when avg is not null.
QOR264D_X86_INLINE void put16(uint8_t* dst, __m128i v, const uint8_t* avg) {
    if (avg) v = _mm_avg_epu8(v, loadu(avg));
    storeu(dst, v);
}
// Stores the two 8-sample rows of a pair (low half to dst, high half to dst + dst_stride), averaged likewise.
QOR264D_X86_INLINE void put8x2(uint8_t* dst, int dst_stride, __m256i packed, const uint8_t* avg, int avg_stride) {
    __m128i lo = _mm256_castsi256_si128(packed), hi = _mm256_extracti128_si256(packed, 1);
    if (avg) {
        lo = _mm_avg_epu8(lo, loadl(avg));
        hi = _mm_avg_epu8(hi, loadl(avg + avg_stride));
    }
    storel(dst, lo);
    storel(dst + dst_stride, hi);
}

QOR264D_X86_INLINE __m256i widen16(const uint8_t* p) { return _mm256_cvtepu8_epi16(loadu(p)); }
QOR264D_X86_INLINE __m256i widen8x2(const uint8_t* p, const uint8_t* p2) {
    return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(loadl(p), loadl(p2)));
}

// Six-tap of six 16-bit rows in 32-bit lanes: per 128-bit half, lanes 0-3 (lo) or 4-7 (hi) of the half.
QOR264D_X86_INLINE __m256i tap6_32(__m256i t01, __m256i t23, __m256i t45) {
    const __m256i w01 =
        _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(static_cast<uint16_t>(-5)) << 16) | 1u));
    const __m256i w23 = _mm256_set1_epi32((20 << 16) | 20);
    const __m256i w45 = _mm256_set1_epi32((1 << 16) | static_cast<uint16_t>(-5));
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(t01, w01), _mm256_madd_epi16(t23, w23)),
                            _mm256_madd_epi16(t45, w45));
}

// Clip1((j1 + 512) >> 10) of the vertical six-tap over six rows of horizontal sums, packed to bytes per half.
QOR264D_X86_INLINE __m256i centre(__m256i t0, __m256i t1, __m256i t2, __m256i t3, __m256i t4, __m256i t5) {
    const __m256i round = _mm256_set1_epi32(512);
    __m256i lo = tap6_32(_mm256_unpacklo_epi16(t0, t1), _mm256_unpacklo_epi16(t2, t3), _mm256_unpacklo_epi16(t4, t5));
    __m256i hi = tap6_32(_mm256_unpackhi_epi16(t0, t1), _mm256_unpackhi_epi16(t2, t3), _mm256_unpackhi_epi16(t4, t5));
    lo = _mm256_srai_epi32(_mm256_add_epi32(lo, round), 10);
    hi = _mm256_srai_epi32(_mm256_add_epi32(hi, round), 10);
    const __m256i words = _mm256_packs_epi32(lo, hi);
    return _mm256_packus_epi16(words, words);
}

// ---- The three half-sample planes of an N x N block (N = 16 or 8), each optionally averaged with avg ----

template <int N>
QOR264D_X86_INLINE void h_filter(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, const uint8_t* avg,
                                 int avg_stride) {
    if constexpr (N == 16) {
        for (int y = 0; y < 16; ++y, dst += dst_stride, src += src_stride) {
            put16(dst, row16(round5(h_sum16(src))), avg);
            if (avg) avg += avg_stride;
        }
    } else {
#pragma GCC unroll 4
        for (int y = 0; y < 8; y += 2, dst += 2 * dst_stride, src += 2 * src_stride) {
            put8x2(dst, dst_stride, round5(h_sum8x2(src, src + src_stride)), avg, avg_stride);
            if (avg) avg += 2 * avg_stride;
        }
    }
}

template <int N>
QOR264D_X86_INLINE void v_filter(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, const uint8_t* avg,
                                 int avg_stride) {
    auto row = [&](int k) { return src + k * src_stride; };
    if constexpr (N == 16) {
        __m256i r0 = widen16(row(-2)), r1 = widen16(row(-1)), r2 = widen16(row(0)), r3 = widen16(row(1)),
                r4 = widen16(row(2));
        for (int y = 0; y < 16; ++y, dst += dst_stride) {
            const __m256i r5 = widen16(row(y + 3));
            put16(dst, row16(round5(tap6(r0, r1, r2, r3, r4, r5))), avg);
            if (avg) avg += avg_stride;
            r0 = r1;
            r1 = r2;
            r2 = r3;
            r3 = r4;
            r4 = r5;
        }
    } else {
        // r_k = rows (y - 2 + k | y - 1 + k) for the pair of output rows y, y + 1.
        __m256i r0 = widen8x2(row(-2), row(-1)), r1 = widen8x2(row(-1), row(0)), r2 = widen8x2(row(0), row(1)),
                r3 = widen8x2(row(1), row(2));
#pragma GCC unroll 4
        for (int y = 0; y < 8; y += 2, dst += 2 * dst_stride) {
            const __m256i r4 = widen8x2(row(y + 2), row(y + 3)), r5 = widen8x2(row(y + 3), row(y + 4));
            put8x2(dst, dst_stride, round5(tap6(r0, r1, r2, r3, r4, r5)), avg, avg_stride);
            if (avg) avg += 2 * avg_stride;
            r0 = r2;
            r1 = r3;
            r2 = r4;
            r3 = r5;
        }
    }
}

template <int N>
QOR264D_X86_INLINE void hv_filter(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, const uint8_t* avg,
                                  int avg_stride) {
    auto row = [&](int k) { return src + k * src_stride; };
    if constexpr (N == 16) {
        __m256i t0 = h_sum16(row(-2)), t1 = h_sum16(row(-1)), t2 = h_sum16(row(0)), t3 = h_sum16(row(1)),
                t4 = h_sum16(row(2));
        for (int y = 0; y < 16; ++y, dst += dst_stride) {
            const __m256i t5 = h_sum16(row(y + 3));
            put16(dst, row16(centre(t0, t1, t2, t3, t4, t5)), avg);
            if (avg) avg += avg_stride;
            t0 = t1;
            t1 = t2;
            t2 = t3;
            t3 = t4;
            t4 = t5;
        }
    } else {
        __m256i t0 = h_sum8x2(row(-2), row(-1)), t1 = h_sum8x2(row(-1), row(0)), t2 = h_sum8x2(row(0), row(1)),
                t3 = h_sum8x2(row(1), row(2));
#pragma GCC unroll 4
        for (int y = 0; y < 8; y += 2, dst += 2 * dst_stride) {
            const __m256i t4 = h_sum8x2(row(y + 2), row(y + 3)), t5 = h_sum8x2(row(y + 3), row(y + 4));
            put8x2(dst, dst_stride, centre(t0, t1, t2, t3, t4, t5), avg, avg_stride);
            if (avg) avg += 2 * avg_stride;
            t0 = t2;
            t1 = t3;
            t2 = t4;
            t3 = t5;
        }
    }
}

// The prediction of position X, Y, as in the SSE2 form: half-sample planes averaged with each other or with the
// integer samples; the first plane of an average goes through a scratch block.
template <int N, int X, int Y>
QOR264D_X86_INLINE void qpel(uint8_t* dst, const uint8_t* src, int stride) {
    constexpr int pos = X * 10 + Y;
    const uint8_t* const below = src + stride;
    const uint8_t* const right = src + 1;
    if constexpr (pos == 10 || pos == 20 || pos == 30) {
        h_filter<N>(dst, stride, src, stride, pos == 20 ? nullptr : (X == 3 ? right : src), stride);
    } else if constexpr (pos == 1 || pos == 2 || pos == 3) {
        v_filter<N>(dst, stride, src, stride, pos == 2 ? nullptr : (Y == 3 ? below : src), stride);
    } else if constexpr (pos == 22) {
        hv_filter<N>(dst, stride, src, stride, nullptr, 0);
    } else {
        alignas(32) uint8_t tmp[N * N];
        if constexpr (pos == 11 || pos == 31 || pos == 13 || pos == 33) {
            h_filter<N>(tmp, N, Y == 3 ? below : src, stride, nullptr, 0);
            v_filter<N>(dst, stride, X == 3 ? right : src, stride, tmp, N);
        } else if constexpr (pos == 21 || pos == 23) {
            h_filter<N>(tmp, N, Y == 3 ? below : src, stride, nullptr, 0);
            hv_filter<N>(dst, stride, src, stride, tmp, N);
        } else {  // 12, 32
            v_filter<N>(tmp, N, X == 3 ? right : src, stride, nullptr, 0);
            hv_filter<N>(dst, stride, src, stride, tmp, N);
        }
    }
}

}  // namespace

#define QOR264D_AVX2_QPEL_POS(N, X, Y) \
    void qor264_put_h264_qpel##N##_mc##X##Y##_avx2(uint8_t* dst, const uint8_t* src, int stride) { \
        qpel<N, X, Y>(dst, src, stride);                                                             \
    }
#define QOR264D_AVX2_QPEL_DEFINE(N)                                                                                 \
    QOR264D_AVX2_QPEL_POS(N, 1, 0)                                                                                  \
    QOR264D_AVX2_QPEL_POS(N, 2, 0)                                                                                  \
    QOR264D_AVX2_QPEL_POS(N, 3, 0)                                                                                  \
    QOR264D_AVX2_QPEL_POS(N, 0, 1)                                                                                  \
    QOR264D_AVX2_QPEL_POS(N, 1, 1)                                                                                  \
    QOR264D_AVX2_QPEL_POS(N, 2, 1)                                                                                  \
    QOR264D_AVX2_QPEL_POS(N, 3, 1)                                                                                  \
    QOR264D_AVX2_QPEL_POS(N, 0, 2)                                                                                  \
    QOR264D_AVX2_QPEL_POS(N, 1, 2)                                                                                  \
    QOR264D_AVX2_QPEL_POS(N, 2, 2)                                                                                  \
    QOR264D_AVX2_QPEL_POS(N, 3, 2)                                                                                  \
    QOR264D_AVX2_QPEL_POS(N, 0, 3)                                                                                  \
    QOR264D_AVX2_QPEL_POS(N, 1, 3)                                                                                  \
    QOR264D_AVX2_QPEL_POS(N, 2, 3)                                                                                  \
    QOR264D_AVX2_QPEL_POS(N, 3, 3)                                                                                  \
    static void qpel_row##N(Qor264D_qpel_fn* q) {                                                                   \
        const Qor264D_qpel_fn row[16] = {                                                                           \
            q[0],                              qor264_put_h264_qpel##N##_mc10_avx2, qor264_put_h264_qpel##N##_mc20_avx2, \
            qor264_put_h264_qpel##N##_mc30_avx2, qor264_put_h264_qpel##N##_mc01_avx2, qor264_put_h264_qpel##N##_mc11_avx2, \
            qor264_put_h264_qpel##N##_mc21_avx2, qor264_put_h264_qpel##N##_mc31_avx2, qor264_put_h264_qpel##N##_mc02_avx2, \
            qor264_put_h264_qpel##N##_mc12_avx2, qor264_put_h264_qpel##N##_mc22_avx2, qor264_put_h264_qpel##N##_mc32_avx2, \
            qor264_put_h264_qpel##N##_mc03_avx2, qor264_put_h264_qpel##N##_mc13_avx2, qor264_put_h264_qpel##N##_mc23_avx2, \
            qor264_put_h264_qpel##N##_mc33_avx2};                                                                  \
        for (int i = 0; i < 16; ++i) q[i] = row[i];                                                                 \
    }
QOR264D_AVX2_QPEL_DEFINE(16)
// Size 8 gains only where its vertical filter takes two rows a register: the horizontal six-tap of an 8-wide row
// is as fast in 128 bits.
QOR264D_AVX2_QPEL_POS(8, 0, 1)
QOR264D_AVX2_QPEL_POS(8, 0, 2)
QOR264D_AVX2_QPEL_POS(8, 0, 3)
QOR264D_AVX2_QPEL_POS(8, 1, 1)
QOR264D_AVX2_QPEL_POS(8, 2, 2)
QOR264D_AVX2_QPEL_POS(8, 3, 3)
static void qpel_row8(Qor264D_qpel_fn* q) {
    q[4] = qor264_put_h264_qpel8_mc01_avx2;
    q[8] = qor264_put_h264_qpel8_mc02_avx2;
    q[12] = qor264_put_h264_qpel8_mc03_avx2;
    q[5] = qor264_put_h264_qpel8_mc11_avx2;
    q[10] = qor264_put_h264_qpel8_mc22_avx2;
    q[15] = qor264_put_h264_qpel8_mc33_avx2;
}
#undef QOR264D_AVX2_QPEL_DEFINE
#undef QOR264D_AVX2_QPEL_POS

void qor264_x86_qpel_row_avx2(Qor264D_qpel_fn* qpel, int size) {
    if (size == 16) qpel_row16(qpel);
    if (size == 8) qpel_row8(qpel);
}
