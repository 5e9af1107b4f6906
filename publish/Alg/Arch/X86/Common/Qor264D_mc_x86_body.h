// x86 luma quarter-sample and chroma eighth-sample prediction, compiled once per instruction set: the including
// file defines QOR264D_ISA (the name suffix, sse2 or ssse3) and the compiler's target; everything here has
// internal linkage, so no code of one instruction set is shared with another's callers. Every filter works on 8
// or 4 samples of a row in 16-bit lanes (the six-tap sums of 8-bit samples fit); the centre filter widens to 32
// bits for its second pass. Loads are exactly as wide as the samples the portable filters read, so no load
// leaves the readable rectangle. With SSSE3 the 8-wide six-tap sums and the chroma weights go through PMADDUBSW.
#include <emmintrin.h>
#include <string.h>
#ifdef __SSSE3__
#include <tmmintrin.h>
#endif

#include "Qor264D_x86.h"

namespace {

// W samples (8 or 4) at p, in the low bytes of a register.
template <int W>
QOR264D_X86_INLINE __m128i load_row(const uint8_t* p) {
    if constexpr (W == 8) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    } else if constexpr (W == 2) {
        uint16_t v;
        memcpy(&v, p, 2);
        return _mm_cvtsi32_si128(v);
    } else {
        int32_t v;
        memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    }
}

template <int W>
QOR264D_X86_INLINE void store_row(uint8_t* p, __m128i v) {
    if constexpr (W == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    } else if constexpr (W == 2) {
        const uint16_t w = static_cast<uint16_t>(_mm_cvtsi128_si32(v));
        memcpy(p, &w, 2);
    } else {
        const int32_t w = _mm_cvtsi128_si32(v);
        memcpy(p, &w, 4);
    }
}

template <int W>
QOR264D_X86_INLINE __m128i load16(const uint8_t* p) {
    return _mm_unpacklo_epi8(load_row<W>(p), _mm_setzero_si128());
}

// Six-tap sum (a + f) - 5 (b + e) + 20 (c + d) in 16-bit lanes.
QOR264D_X86_INLINE __m128i tap6(__m128i a, __m128i b, __m128i c, __m128i d, __m128i e, __m128i f) {
    const __m128i cd = _mm_add_epi16(c, d);
    const __m128i be = _mm_add_epi16(b, e);
    const __m128i cd20 = _mm_add_epi16(_mm_slli_epi16(cd, 4), _mm_slli_epi16(cd, 2));
    const __m128i be5 = _mm_add_epi16(_mm_slli_epi16(be, 2), be);
    return _mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(a, f), be5), cd20);
}

template <int W>
QOR264D_X86_INLINE __m128i h_sum(const uint8_t* s) {
#ifdef __SSSE3__
    if constexpr (W == 8) {
        // The 13 samples s[-2..10] from two 8-byte loads, then the pairs (0,1) (2,3) (4,5) of each output's taps.
        const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s - 2));
        const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 3));
        const __m128i v = _mm_unpacklo_epi64(lo, _mm_srli_epi64(hi, 24));
        const __m128i p01 = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8));
        const __m128i p23 = _mm_shuffle_epi8(v, _mm_setr_epi8(2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10));
        const __m128i p45 = _mm_shuffle_epi8(v, _mm_setr_epi8(4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12));
        const __m128i w01 = _mm_set1_epi16(static_cast<int16_t>((-5 << 8) | 1));
        const __m128i w23 = _mm_set1_epi8(20);
        const __m128i w45 = _mm_set1_epi16(static_cast<int16_t>((1 << 8) | 0xFB));
        return _mm_add_epi16(_mm_add_epi16(_mm_maddubs_epi16(p01, w01), _mm_maddubs_epi16(p23, w23)),
                             _mm_maddubs_epi16(p45, w45));
    }
#endif
    return tap6(load16<W>(s - 2), load16<W>(s - 1), load16<W>(s), load16<W>(s + 1), load16<W>(s + 2), load16<W>(s + 3));
}

// Clip1((sum + 16) >> 5) packed to bytes; the pack's saturation is the clip.
QOR264D_X86_INLINE __m128i round5(__m128i sum) {
    const __m128i r = _mm_srai_epi16(_mm_add_epi16(sum, _mm_set1_epi16(16)), 5);
    return _mm_packus_epi16(r, r);
}

// Stores v, or its rounding average with the W samples at avg when avg is not null.
template <int W>
QOR264D_X86_INLINE void put(uint8_t* dst, __m128i v, const uint8_t* avg) {
    if (avg) v = _mm_avg_epu8(v, load_row<W>(avg));
    store_row<W>(dst, v);
}

// Horizontal half samples b of a W x rows block.
template <int W>
QOR264D_X86_INLINE void h_filter(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int rows,
                                 const uint8_t* avg, int avg_stride) {
#pragma GCC unroll 4
    for (int y = 0; y < rows; ++y) {
        put<W>(dst, round5(h_sum<W>(src)), avg);
        dst += dst_stride;
        src += src_stride;
        if (avg) avg += avg_stride;
    }
}

// Vertical half samples h: a window of six rows slides down the block.
template <int W>
QOR264D_X86_INLINE void v_filter(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int rows,
                                 const uint8_t* avg, int avg_stride) {
    __m128i r0 = load16<W>(src - 2 * src_stride), r1 = load16<W>(src - src_stride), r2 = load16<W>(src);
    __m128i r3 = load16<W>(src + src_stride), r4 = load16<W>(src + 2 * src_stride);
    const uint8_t* next = src + 3 * src_stride;
#pragma GCC unroll 4
    for (int y = 0; y < rows; ++y) {
        const __m128i r5 = load16<W>(next);
        put<W>(dst, round5(tap6(r0, r1, r2, r3, r4, r5)), avg);
        r0 = r1;
        r1 = r2;
        r2 = r3;
        r3 = r4;
        r4 = r5;
        next += src_stride;
        dst += dst_stride;
        if (avg) avg += avg_stride;
    }
}

// Six-tap of six 16-bit rows in 32-bit lanes, for four lanes taken by unpack (lo or hi).
QOR264D_X86_INLINE __m128i tap6_32(__m128i t01, __m128i t23, __m128i t45) {
    const __m128i w01 = _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(static_cast<uint16_t>(-5)) << 16) | 1u));
    const __m128i w23 = _mm_set1_epi32((20 << 16) | 20);
    const __m128i w45 = _mm_set1_epi32((1 << 16) | static_cast<uint16_t>(-5));
    return _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(t01, w01), _mm_madd_epi16(t23, w23)), _mm_madd_epi16(t45, w45));
}

// Centre samples j: unclipped horizontal sums of the rows from two above to three below, filtered vertically
// in 32 bits, Clip1((j1 + 512) >> 10).
template <int W>
QOR264D_X86_INLINE void hv_filter(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int rows,
                                  const uint8_t* avg, int avg_stride) {
    __m128i t0 = h_sum<W>(src - 2 * src_stride), t1 = h_sum<W>(src - src_stride), t2 = h_sum<W>(src);
    __m128i t3 = h_sum<W>(src + src_stride), t4 = h_sum<W>(src + 2 * src_stride);
    const uint8_t* next = src + 3 * src_stride;
    const __m128i round = _mm_set1_epi32(512);
#pragma GCC unroll 4
    for (int y = 0; y < rows; ++y) {
        const __m128i t5 = h_sum<W>(next);
        __m128i lo = tap6_32(_mm_unpacklo_epi16(t0, t1), _mm_unpacklo_epi16(t2, t3), _mm_unpacklo_epi16(t4, t5));
        lo = _mm_srai_epi32(_mm_add_epi32(lo, round), 10);
        __m128i hi = lo;
        if constexpr (W == 8) {
            hi = tap6_32(_mm_unpackhi_epi16(t0, t1), _mm_unpackhi_epi16(t2, t3), _mm_unpackhi_epi16(t4, t5));
            hi = _mm_srai_epi32(_mm_add_epi32(hi, round), 10);
        }
        const __m128i words = _mm_packs_epi32(lo, hi);
        put<W>(dst, _mm_packus_epi16(words, words), avg);
        t0 = t1;
        t1 = t2;
        t2 = t3;
        t3 = t4;
        t4 = t5;
        next += src_stride;
        dst += dst_stride;
        if (avg) avg += avg_stride;
    }
}

using Filter = void (*)(uint8_t*, int, const uint8_t*, int, int, const uint8_t*, int);

// Runs a filter over an N x N block in W-wide columns (size 16 as two columns of 8).
template <int N>
QOR264D_X86_INLINE void apply(Filter f, uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride,
                              const uint8_t* avg, int avg_stride) {
    constexpr int W = N == 4 ? 4 : 8;
#pragma GCC unroll 2
    for (int x = 0; x < N; x += W) f(dst + x, dst_stride, src + x, src_stride, N, avg ? avg + x : nullptr, avg_stride);
}

template <int N>
QOR264D_X86_INLINE void copy(uint8_t* dst, const uint8_t* src, int stride) {
#pragma GCC unroll 16
    for (int y = 0; y < N; ++y, dst += stride, src += stride) {
        if constexpr (N == 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
        } else {
            store_row<N>(dst, load_row<N>(src));
        }
    }
}

// The prediction of position X, Y: the half-sample planes b (h), h (v) and j (hv), averaged with each other or
// with the integer samples as the position asks; the first plane of an average goes through a scratch block.
template <int N, int X, int Y>
QOR264D_X86_INLINE void qpel(uint8_t* dst, const uint8_t* src, int stride) {
    constexpr int W = N == 4 ? 4 : 8;
    constexpr int pos = X * 10 + Y;
    constexpr Filter h = h_filter<W>, v = v_filter<W>, hv = hv_filter<W>;
    const uint8_t* const below = src + stride;
    const uint8_t* const right = src + 1;
    if constexpr (pos == 0) {
        copy<N>(dst, src, stride);
    } else if constexpr (pos == 10 || pos == 20 || pos == 30) {
        apply<N>(h, dst, stride, src, stride, pos == 20 ? nullptr : (X == 3 ? right : src), stride);
    } else if constexpr (pos == 1 || pos == 2 || pos == 3) {
        apply<N>(v, dst, stride, src, stride, pos == 2 ? nullptr : (Y == 3 ? below : src), stride);
    } else if constexpr (pos == 22) {
        apply<N>(hv, dst, stride, src, stride, nullptr, 0);
    } else {
        alignas(16) uint8_t tmp[N * N];
        if constexpr (pos == 11 || pos == 31 || pos == 13 || pos == 33) {
            apply<N>(h, tmp, N, Y == 3 ? below : src, stride, nullptr, 0);
            apply<N>(v, dst, stride, X == 3 ? right : src, stride, tmp, N);
        } else if constexpr (pos == 21 || pos == 23) {
            apply<N>(h, tmp, N, Y == 3 ? below : src, stride, nullptr, 0);
            apply<N>(hv, dst, stride, src, stride, tmp, N);
        } else {  // 12, 32
            apply<N>(v, tmp, N, X == 3 ? right : src, stride, nullptr, 0);
            apply<N>(hv, dst, stride, src, stride, tmp, N);
        }
    }
}

// Bilinear chroma in 16-bit lanes (64 * 255 + 32 fits); the same branches as the portable kernel, so the same
// neighbours are read. weigh(x, y, wx, wy) = x * wx + y * wy per sample.
#ifdef __SSSE3__
template <int W>
QOR264D_X86_INLINE __m128i weigh(const uint8_t* x, const uint8_t* y, int wx, int wy) {
    const __m128i w = _mm_set1_epi16(static_cast<int16_t>((wy << 8) | wx));
    return _mm_maddubs_epi16(_mm_unpacklo_epi8(load_row<W>(x), load_row<W>(y)), w);
}
#else
template <int W>
QOR264D_X86_INLINE __m128i weigh(const uint8_t* x, const uint8_t* y, int wx, int wy) {
    return _mm_add_epi16(_mm_mullo_epi16(load16<W>(x), _mm_set1_epi16(static_cast<int16_t>(wx))),
                         _mm_mullo_epi16(load16<W>(y), _mm_set1_epi16(static_cast<int16_t>(wy))));
}
#endif

template <int W>
QOR264D_X86_INLINE void chroma(uint8_t* dst, const uint8_t* src, int stride, int rows, int xfrac, int yfrac) {
    const int a = (8 - xfrac) * (8 - yfrac), b = xfrac * (8 - yfrac), c = (8 - xfrac) * yfrac, d = xfrac * yfrac;
    const __m128i round = _mm_set1_epi16(32);
    const int step = d ? 1 : (c ? stride : 1);
    const int w2 = d ? b : b + c;
#pragma GCC unroll 4
    for (int y = 0; y < rows; ++y) {
        __m128i s = weigh<W>(src, src + step, a, w2);
        if (d) s = _mm_add_epi16(s, weigh<W>(src + stride, src + stride + 1, c, d));
        s = _mm_srli_epi16(_mm_add_epi16(s, round), 6);
        store_row<W>(dst, _mm_packus_epi16(s, s));
        src += stride;
        dst += stride;
    }
}

}  // namespace

#define QOR264D_CAT_(a, b) a##b
#define QOR264D_CAT(a, b) QOR264D_CAT_(a, b)
#define QOR264D_X86_QPEL_POS(N, X, Y)                                                                       \
    void QOR264D_CAT(qor264_put_h264_qpel##N##_mc##X##Y##_, QOR264D_ISA)(uint8_t * dst, const uint8_t* src, \
                                                                         int stride) {                      \
        qpel<N, X, Y>(dst, src, stride);                                                                    \
    }
#define QOR264D_X86_QPEL_DEFINE(N)                                                                   \
    QOR264D_X86_QPEL_POS(N, 0, 0)                                                                    \
    QOR264D_X86_QPEL_POS(N, 1, 0)                                                                    \
    QOR264D_X86_QPEL_POS(N, 2, 0)                                                                    \
    QOR264D_X86_QPEL_POS(N, 3, 0)                                                                    \
    QOR264D_X86_QPEL_POS(N, 0, 1)                                                                    \
    QOR264D_X86_QPEL_POS(N, 1, 1)                                                                    \
    QOR264D_X86_QPEL_POS(N, 2, 1)                                                                    \
    QOR264D_X86_QPEL_POS(N, 3, 1)                                                                    \
    QOR264D_X86_QPEL_POS(N, 0, 2)                                                                    \
    QOR264D_X86_QPEL_POS(N, 1, 2)                                                                    \
    QOR264D_X86_QPEL_POS(N, 2, 2)                                                                    \
    QOR264D_X86_QPEL_POS(N, 3, 2)                                                                    \
    QOR264D_X86_QPEL_POS(N, 0, 3)                                                                    \
    QOR264D_X86_QPEL_POS(N, 1, 3)                                                                    \
    QOR264D_X86_QPEL_POS(N, 2, 3)                                                                    \
    QOR264D_X86_QPEL_POS(N, 3, 3)                                                                    \
    static void qpel_row##N(Qor264D_qpel_fn* q) {                                                    \
        const Qor264D_qpel_fn row[16] = {QOR264D_CAT(qor264_put_h264_qpel##N##_mc00_, QOR264D_ISA),  \
                                         QOR264D_CAT(qor264_put_h264_qpel##N##_mc10_, QOR264D_ISA),  \
                                         QOR264D_CAT(qor264_put_h264_qpel##N##_mc20_, QOR264D_ISA),  \
                                         QOR264D_CAT(qor264_put_h264_qpel##N##_mc30_, QOR264D_ISA),  \
                                         QOR264D_CAT(qor264_put_h264_qpel##N##_mc01_, QOR264D_ISA),  \
                                         QOR264D_CAT(qor264_put_h264_qpel##N##_mc11_, QOR264D_ISA),  \
                                         QOR264D_CAT(qor264_put_h264_qpel##N##_mc21_, QOR264D_ISA),  \
                                         QOR264D_CAT(qor264_put_h264_qpel##N##_mc31_, QOR264D_ISA),  \
                                         QOR264D_CAT(qor264_put_h264_qpel##N##_mc02_, QOR264D_ISA),  \
                                         QOR264D_CAT(qor264_put_h264_qpel##N##_mc12_, QOR264D_ISA),  \
                                         QOR264D_CAT(qor264_put_h264_qpel##N##_mc22_, QOR264D_ISA),  \
                                         QOR264D_CAT(qor264_put_h264_qpel##N##_mc32_, QOR264D_ISA),  \
                                         QOR264D_CAT(qor264_put_h264_qpel##N##_mc03_, QOR264D_ISA),  \
                                         QOR264D_CAT(qor264_put_h264_qpel##N##_mc13_, QOR264D_ISA),  \
                                         QOR264D_CAT(qor264_put_h264_qpel##N##_mc23_, QOR264D_ISA),  \
                                         QOR264D_CAT(qor264_put_h264_qpel##N##_mc33_, QOR264D_ISA)}; \
        for (int i = 0; i < 16; ++i) q[i] = row[i];                                                  \
    }
QOR264D_X86_QPEL_DEFINE(16)
QOR264D_X86_QPEL_DEFINE(8)
QOR264D_X86_QPEL_DEFINE(4)
#undef QOR264D_X86_QPEL_DEFINE
#undef QOR264D_X86_QPEL_POS

void QOR264D_CAT(qor264_x86_qpel_row_, QOR264D_ISA)(Qor264D_qpel_fn* qpel, int size) {
    if (size == 16) qpel_row16(qpel);
    if (size == 8) qpel_row8(qpel);
    if (size == 4) qpel_row4(qpel);
}

void QOR264D_CAT(qor264_put_h264_chroma_mc8_, QOR264D_ISA)(uint8_t* dst, const uint8_t* src, int stride, int rows,
                                                           int xfrac, int yfrac) {
    chroma<8>(dst, src, stride, rows, xfrac, yfrac);
}
void QOR264D_CAT(qor264_put_h264_chroma_mc4_, QOR264D_ISA)(uint8_t* dst, const uint8_t* src, int stride, int rows,
                                                           int xfrac, int yfrac) {
    chroma<4>(dst, src, stride, rows, xfrac, yfrac);
}
void QOR264D_CAT(qor264_put_h264_chroma_mc2_, QOR264D_ISA)(uint8_t* dst, const uint8_t* src, int stride, int rows,
                                                           int xfrac, int yfrac) {
    chroma<2>(dst, src, stride, rows, xfrac, yfrac);
}

#undef QOR264D_CAT
#undef QOR264D_CAT_
