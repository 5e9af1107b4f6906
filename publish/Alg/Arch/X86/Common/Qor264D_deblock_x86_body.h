#ifndef QOR264D_DEBLOCK_X86_BODY_H
#define QOR264D_DEBLOCK_X86_BODY_H
// The arithmetic of the deblocking filters on lines held in 16-bit lanes (one lane per sample line), written once
// over a register type: the SSE2 kernels instantiate it with 128-bit registers (8 lines), the AVX2 kernels with
// 256-bit registers (16 lines). Everything has internal linkage, so no code compiled for one instruction set
// reaches the callers of another.
#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "Qor264D_x86_shared.h"

namespace {

// 16-bit lane operations of one register width.
struct V128 {
    using T = __m128i;
    static T add(T a, T b) { return _mm_add_epi16(a, b); }
    static T sub(T a, T b) { return _mm_sub_epi16(a, b); }
    static T max(T a, T b) { return _mm_max_epi16(a, b); }
    static T min(T a, T b) { return _mm_min_epi16(a, b); }
    static T lt(T a, T b) { return _mm_cmplt_epi16(a, b); }
    static T gt(T a, T b) { return _mm_cmpgt_epi16(a, b); }
    static T band(T a, T b) { return _mm_and_si128(a, b); }
    static T bandnot(T a, T b) { return _mm_andnot_si128(a, b); }
    static T bor(T a, T b) { return _mm_or_si128(a, b); }
    template <int n>
    static T shl(T a) {
        return _mm_slli_epi16(a, n);
    }
    template <int n>
    static T sar(T a) {
        return _mm_srai_epi16(a, n);
    }
    static T set1(int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }
    static T zero() { return _mm_setzero_si128(); }
};

#ifdef __AVX2__
struct V256 {
    using T = __m256i;
    static T add(T a, T b) { return _mm256_add_epi16(a, b); }
    static T sub(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T max(T a, T b) { return _mm256_max_epi16(a, b); }
    static T min(T a, T b) { return _mm256_min_epi16(a, b); }
    static T lt(T a, T b) { return _mm256_cmpgt_epi16(b, a); }
    static T gt(T a, T b) { return _mm256_cmpgt_epi16(a, b); }
    static T band(T a, T b) { return _mm256_and_si256(a, b); }
    static T bandnot(T a, T b) { return _mm256_andnot_si256(a, b); }
    static T bor(T a, T b) { return _mm256_or_si256(a, b); }
    template <int n>
    static T shl(T a) {
        return _mm256_slli_epi16(a, n);
    }
    template <int n>
    static T sar(T a) {
        return _mm256_srai_epi16(a, n);
    }
    static T set1(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
    static T zero() { return _mm256_setzero_si256(); }
};
#endif

// Thresholds beyond the sample range act like 256; negative ones like 0 (no line passes either way).
QOR264D_X86_INLINE int clamp_threshold(int v) { return v < 0 ? 0 : (v > 256 ? 256 : v); }

template <class V>
struct Filters {
    using T = typename V::T;

    static QOR264D_X86_INLINE T absdiff(T a, T b) { return V::max(V::sub(a, b), V::sub(b, a)); }
    static QOR264D_X86_INLINE T select(T mask, T yes, T no) { return V::bor(V::band(mask, yes), V::bandnot(mask, no)); }
    static QOR264D_X86_INLINE T clamp(T v, T lo, T hi) { return V::min(V::max(v, lo), hi); }

    // The lines whose |p0 - q0| < alpha, |p1 - p0| < beta and |q1 - q0| < beta.
    static QOR264D_X86_INLINE T active(T p1, T p0, T q0, T q1, T alpha, T beta) {
        const T a = V::lt(absdiff(p0, q0), alpha);
        const T b = V::lt(absdiff(p1, p0), beta);
        const T c = V::lt(absdiff(q1, q0), beta);
        return V::band(a, V::band(b, c));
    }

    // delta = Clip3(-tc, tc, (((q0 - p0) << 2) + (p1 - q1) + 4) >> 3).
    static QOR264D_X86_INLINE T delta(T p1, T p0, T q0, T q1, T tc) {
        T d = V::add(V::template shl<2>(V::sub(q0, p0)), V::sub(p1, q1));
        d = V::template sar<3>(V::add(d, V::set1(4)));
        return clamp(d, V::sub(V::zero(), tc), tc);
    }

    // Eight lines of samples across an edge, index 0 = p3 ... 7 = q3.
    struct Lines {
        T s[8];
    };

    // Normal luma filter of the lines whose tC0 values are tc0 (negative lanes stay untouched).
    static QOR264D_X86_INLINE void luma_normal(Lines& l, T alpha, T beta, T tc0) {
        const T p2 = l.s[1], p1 = l.s[2], p0 = l.s[3], q0 = l.s[4], q1 = l.s[5], q2 = l.s[6];
        const T zero = V::zero();
        const T one = V::set1(1);
        const T mask = V::bandnot(V::lt(tc0, zero), active(p1, p0, q0, q1, alpha, beta));
        const T ap = V::band(mask, V::lt(absdiff(p2, p0), beta));
        const T aq = V::band(mask, V::lt(absdiff(q2, q0), beta));
        const T tc = V::add(tc0, V::add(V::band(ap, one), V::band(aq, one)));
        const T avg = V::template sar<1>(V::add(V::add(p0, q0), one));
        const T ntc0 = V::sub(zero, tc0);
        const T dp1 = clamp(V::sub(V::template sar<1>(V::add(p2, avg)), p1), ntc0, tc0);
        const T dq1 = clamp(V::sub(V::template sar<1>(V::add(q2, avg)), q1), ntc0, tc0);
        const T d = delta(p1, p0, q0, q1, tc);
        const T max = V::set1(255);
        l.s[2] = select(ap, V::add(p1, dp1), p1);
        l.s[5] = select(aq, V::add(q1, dq1), q1);
        l.s[3] = select(mask, clamp(V::add(p0, d), zero, max), p0);
        l.s[4] = select(mask, clamp(V::sub(q0, d), zero, max), q0);
    }

    // (2 x1 + x0 + y1 + 2) >> 2: the p0 (x = p, y = q) or q0 (x = q, y = p) of the lines not strongly filtered.
    static QOR264D_X86_INLINE T weak(T x1, T x0, T y1) {
        return V::template sar<2>(V::add(V::add(V::template shl<1>(x1), V::add(x0, y1)), V::set1(2)));
    }

    // The three strongly filtered samples of one side (x = p or q, y the other side), p0q0 = p0 + q0.
    struct StrongSide {
        T x0, x1, x2;
    };
    static QOR264D_X86_INLINE StrongSide strong_side(T x3, T x2, T x1, T y1, T p0q0) {
        const T two = V::set1(2), four = V::set1(4);
        StrongSide s;
        s.x0 = V::template sar<3>(V::add(V::add(V::add(x2, y1), V::template shl<1>(V::add(x1, p0q0))), four));
        s.x1 = V::template sar<2>(V::add(V::add(V::add(x2, x1), p0q0), two));
        s.x2 = V::template sar<3>(
            V::add(V::add(V::add(V::template shl<1>(x3), V::add(V::template shl<1>(x2), x2)), V::add(x1, p0q0)), four));
        return s;
    }

    // Strong (strength 4) luma filter.
    static QOR264D_X86_INLINE void luma_strong(Lines& l, T alpha, T beta, T gap) {
        const T p3 = l.s[0], p2 = l.s[1], p1 = l.s[2], p0 = l.s[3], q0 = l.s[4], q1 = l.s[5], q2 = l.s[6], q3 = l.s[7];
        const T mask = active(p1, p0, q0, q1, alpha, beta);
        const T small = V::band(mask, V::lt(absdiff(p0, q0), gap));
        const T sp = V::band(small, V::lt(absdiff(p2, p0), beta));
        const T sq = V::band(small, V::lt(absdiff(q2, q0), beta));
        const T p0q0 = V::add(p0, q0);
        const StrongSide ps = strong_side(p3, p2, p1, q1, p0q0), qs = strong_side(q3, q2, q1, p1, p0q0);
        l.s[3] = select(sp, ps.x0, select(mask, weak(p1, p0, q1), p0));
        l.s[2] = select(sp, ps.x1, p1);
        l.s[1] = select(sp, ps.x2, p2);
        l.s[4] = select(sq, qs.x0, select(mask, weak(q1, q0, p1), q0));
        l.s[5] = select(sq, qs.x1, q1);
        l.s[6] = select(sq, qs.x2, q2);
    }

    // Chroma filters on p1 p0 q0 q1 held in s[2..5].
    static QOR264D_X86_INLINE void chroma_normal(Lines& l, T alpha, T beta, T tc) {
        const T p1 = l.s[2], p0 = l.s[3], q0 = l.s[4], q1 = l.s[5];
        const T zero = V::zero(), max = V::set1(255);
        const T mask = V::band(V::gt(tc, zero), active(p1, p0, q0, q1, alpha, beta));
        const T d = delta(p1, p0, q0, q1, tc);
        l.s[3] = select(mask, clamp(V::add(p0, d), zero, max), p0);
        l.s[4] = select(mask, clamp(V::sub(q0, d), zero, max), q0);
    }

    static QOR264D_X86_INLINE void chroma_strong(Lines& l, T alpha, T beta) {
        const T p1 = l.s[2], p0 = l.s[3], q0 = l.s[4], q1 = l.s[5];
        const T mask = active(p1, p0, q0, q1, alpha, beta);
        l.s[3] = select(mask, weak(p1, p0, q1), p0);
        l.s[4] = select(mask, weak(q1, q0, p1), q0);
    }
};

// n (2 to 8, even) bytes of a row as one 64-bit value, loaded and stored in whole 32/16-bit pieces (a byte-wise copy
// through memory would stall on store forwarding).
template <int n>
QOR264D_X86_INLINE uint64_t load_bytes(const uint8_t* p) {
    if constexpr (n == 8) {
        uint64_t v;
        memcpy(&v, p, 8);
        return v;
    } else {
        uint32_t lo;
        memcpy(&lo, p, 4);
        if constexpr (n == 4) return lo;
        uint16_t hi;
        memcpy(&hi, p + 4, 2);
        return lo | static_cast<uint64_t>(hi) << 32;
    }
}
template <int n>
QOR264D_X86_INLINE void store_bytes(uint8_t* p, uint64_t v) {
    static_assert(n == 2 || n == 4 || n == 6 || n == 8);
    if constexpr (n == 8) {
        memcpy(p, &v, 8);
    } else if constexpr (n == 2) {
        const uint16_t w = static_cast<uint16_t>(v);
        memcpy(p, &w, 2);
    } else {
        const uint32_t lo = static_cast<uint32_t>(v);
        memcpy(p, &lo, 4);
        if constexpr (n == 6) {
            const uint16_t hi = static_cast<uint16_t>(v >> 32);
            memcpy(p + 4, &hi, 2);
        }
    }
}

}  // namespace

#endif
