// SSE2 deblocking filters. Eight sample lines at a time in 16-bit lanes (one lane per line); vertical edges are
// turned into lanes by an 8x8 byte transpose. Each kernel reads only the samples its portable kernel reads
// (p2..q2 for the normal luma filter, p3..q3 for the strong one, p1..q1 for chroma) and writes back only the
// samples the filter may change.
#include <emmintrin.h>
#include <string.h>

#include "Qor264D_x86.h"

namespace {

inline __m128i absdiff(__m128i a, __m128i b) { return _mm_max_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(b, a)); }
inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128i widen(__m128i bytes) { return _mm_unpacklo_epi8(bytes, _mm_setzero_si128()); }
inline __m128i narrow(__m128i words) { return _mm_packus_epi16(words, words); }

// Thresholds beyond the sample range act like 256; negative ones like 0 (no line passes either way).
inline int clamp_threshold(int v) { return v < 0 ? 0 : (v > 256 ? 256 : v); }

// The lines whose |p0 - q0| < alpha, |p1 - p0| < beta and |q1 - q0| < beta.
inline __m128i active(__m128i p1, __m128i p0, __m128i q0, __m128i q1, __m128i alpha, __m128i beta) {
    const __m128i a = _mm_cmplt_epi16(absdiff(p0, q0), alpha);
    const __m128i b = _mm_cmplt_epi16(absdiff(p1, p0), beta);
    const __m128i c = _mm_cmplt_epi16(absdiff(q1, q0), beta);
    return _mm_and_si128(a, _mm_and_si128(b, c));
}

inline __m128i clamp(__m128i v, __m128i lo, __m128i hi) { return _mm_min_epi16(_mm_max_epi16(v, lo), hi); }

// delta = Clip3(-tc, tc, (((q0 - p0) << 2) + (p1 - q1) + 4) >> 3).
inline __m128i delta(__m128i p1, __m128i p0, __m128i q0, __m128i q1, __m128i tc) {
    __m128i d = _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2), _mm_sub_epi16(p1, q1));
    d = _mm_srai_epi16(_mm_add_epi16(d, _mm_set1_epi16(4)), 3);
    return clamp(d, _mm_sub_epi16(_mm_setzero_si128(), tc), tc);
}

// Eight lines of samples across an edge, index 0 = p3 ... 7 = q3 (16-bit lanes, one per line).
struct Lines {
    __m128i s[8];
};

// Normal luma filter of eight lines whose tC0 values are tc0 (negative lanes stay untouched).
inline void luma_normal(Lines& l, __m128i alpha, __m128i beta, __m128i tc0) {
    const __m128i p2 = l.s[1], p1 = l.s[2], p0 = l.s[3], q0 = l.s[4], q1 = l.s[5], q2 = l.s[6];
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i mask = _mm_andnot_si128(_mm_cmplt_epi16(tc0, zero), active(p1, p0, q0, q1, alpha, beta));
    const __m128i ap = _mm_and_si128(mask, _mm_cmplt_epi16(absdiff(p2, p0), beta));
    const __m128i aq = _mm_and_si128(mask, _mm_cmplt_epi16(absdiff(q2, q0), beta));
    const __m128i tc = _mm_add_epi16(tc0, _mm_add_epi16(_mm_and_si128(ap, one), _mm_and_si128(aq, one)));
    const __m128i avg = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(p0, q0), one), 1);
    const __m128i ntc0 = _mm_sub_epi16(zero, tc0);
    const __m128i dp1 = clamp(_mm_sub_epi16(_mm_srai_epi16(_mm_add_epi16(p2, avg), 1), p1), ntc0, tc0);
    const __m128i dq1 = clamp(_mm_sub_epi16(_mm_srai_epi16(_mm_add_epi16(q2, avg), 1), q1), ntc0, tc0);
    const __m128i d = delta(p1, p0, q0, q1, tc);
    const __m128i max = _mm_set1_epi16(255);
    l.s[2] = select(ap, _mm_add_epi16(p1, dp1), p1);
    l.s[5] = select(aq, _mm_add_epi16(q1, dq1), q1);
    l.s[3] = select(mask, clamp(_mm_add_epi16(p0, d), zero, max), p0);
    l.s[4] = select(mask, clamp(_mm_sub_epi16(q0, d), zero, max), q0);
}

// (2 x1 + x0 + y1 + 2) >> 2: the p0 (x = p, y = q) or q0 (x = q, y = p) of the lines not strongly filtered.
inline __m128i weak(__m128i x1, __m128i x0, __m128i y1) {
    return _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(x1, 1), _mm_add_epi16(x0, y1)), _mm_set1_epi16(2)),
                          2);
}

// The three strongly filtered samples of one side (x = p or q, y the other side), p0q0 = p0 + q0.
struct StrongSide {
    __m128i x0, x1, x2;
};
inline StrongSide strong_side(__m128i x3, __m128i x2, __m128i x1, __m128i y1, __m128i p0q0) {
    const __m128i two = _mm_set1_epi16(2), four = _mm_set1_epi16(4);
    StrongSide s;
    s.x0 = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(x2, y1), _mm_slli_epi16(_mm_add_epi16(x1, p0q0), 1)), four), 3);
    s.x1 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(x2, x1), p0q0), two), 2);
    s.x2 = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(x3, 1), _mm_add_epi16(_mm_slli_epi16(x2, 1), x2)),
                                    _mm_add_epi16(x1, p0q0)),
                      four),
        3);
    return s;
}

// Strong (strength 4) luma filter of eight lines.
inline void luma_strong(Lines& l, __m128i alpha, __m128i beta, __m128i gap) {
    const __m128i p3 = l.s[0], p2 = l.s[1], p1 = l.s[2], p0 = l.s[3], q0 = l.s[4], q1 = l.s[5], q2 = l.s[6],
                  q3 = l.s[7];
    const __m128i mask = active(p1, p0, q0, q1, alpha, beta);
    const __m128i small = _mm_and_si128(mask, _mm_cmplt_epi16(absdiff(p0, q0), gap));
    const __m128i sp = _mm_and_si128(small, _mm_cmplt_epi16(absdiff(p2, p0), beta));
    const __m128i sq = _mm_and_si128(small, _mm_cmplt_epi16(absdiff(q2, q0), beta));
    const __m128i p0q0 = _mm_add_epi16(p0, q0);
    const StrongSide ps = strong_side(p3, p2, p1, q1, p0q0), qs = strong_side(q3, q2, q1, p1, p0q0);
    const __m128i p0s = ps.x0, p1s = ps.x1, p2s = ps.x2, p0w = weak(p1, p0, q1), q0s = qs.x0, q1s = qs.x1, q2s = qs.x2,
                  q0w = weak(q1, q0, p1);
    l.s[3] = select(sp, p0s, select(mask, p0w, p0));
    l.s[2] = select(sp, p1s, p1);
    l.s[1] = select(sp, p2s, p2);
    l.s[4] = select(sq, q0s, select(mask, q0w, q0));
    l.s[5] = select(sq, q1s, q1);
    l.s[6] = select(sq, q2s, q2);
}

// Chroma filters on p1 p0 q0 q1 held in s[2..5].
void chroma_normal(Lines& l, __m128i alpha, __m128i beta, __m128i tc) {
    const __m128i p1 = l.s[2], p0 = l.s[3], q0 = l.s[4], q1 = l.s[5];
    const __m128i zero = _mm_setzero_si128(), max = _mm_set1_epi16(255);
    const __m128i mask = _mm_and_si128(_mm_cmpgt_epi16(tc, zero), active(p1, p0, q0, q1, alpha, beta));
    const __m128i d = delta(p1, p0, q0, q1, tc);
    l.s[3] = select(mask, clamp(_mm_add_epi16(p0, d), zero, max), p0);
    l.s[4] = select(mask, clamp(_mm_sub_epi16(q0, d), zero, max), q0);
}

void chroma_strong(Lines& l, __m128i alpha, __m128i beta) {
    const __m128i p1 = l.s[2], p0 = l.s[3], q0 = l.s[4], q1 = l.s[5];
    const __m128i mask = active(p1, p0, q0, q1, alpha, beta);
    const __m128i p0n = weak(p1, p0, q1), q0n = weak(q1, q0, p1);
    l.s[3] = select(mask, p0n, p0);
    l.s[4] = select(mask, q0n, q0);
}

// Transposes eight 8-byte rows (low halves of r) into eight 8-byte columns.
void transpose8x8(const __m128i r[8], __m128i c[8]) {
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

// Lines across a horizontal edge: rows first..last of 8 columns at q0 + x.
void load_h(Lines& l, const uint8_t* q0, int stride, int first, int last) {
    for (int k = first; k <= last; ++k) {
        l.s[k] = widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q0 + (k - 4) * stride)));
    }
}
void store_h(const Lines& l, uint8_t* q0, int stride, int first, int last) {
    for (int k = first; k <= last; ++k) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q0 + (k - 4) * stride), narrow(l.s[k]));
    }
}

// n (2 to 8, even) bytes of a row as one 64-bit value, loaded and stored in whole 32/16-bit pieces (a byte-wise copy
// through memory would stall on store forwarding).
template <int n>
inline uint64_t load_bytes(const uint8_t* p) {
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
inline void store_bytes(uint8_t* p, uint64_t v) {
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

// Lines across a vertical edge: eight rows, samples p3 + first .. p3 + last of each.
template <int first, int last>
void load_v(Lines& l, const uint8_t* q0, int stride) {
    __m128i rows[8], cols[8];
    constexpr int n = last - first + 1;
    for (int y = 0; y < 8; ++y) {
        rows[y] = _mm_cvtsi64_si128(static_cast<long long>(load_bytes<n>(q0 + y * stride - 4 + first)));
    }
    transpose8x8(rows, cols);
    for (int k = 0; k < 8; ++k) l.s[k] = _mm_setzero_si128();
    for (int k = first; k <= last; ++k) l.s[k] = widen(cols[k - first]);
}
template <int first, int last>
void store_v(const Lines& l, uint8_t* q0, int stride) {
    __m128i cols[8], rows[8];
    constexpr int n = last - first + 1;
    for (int k = 0; k < 8; ++k) cols[k] = k < n ? narrow(l.s[first + k]) : _mm_setzero_si128();
    transpose8x8(cols, rows);
    for (int y = 0; y < 8; ++y) {
        store_bytes<n>(q0 + y * stride - 4 + first, static_cast<uint64_t>(_mm_cvtsi128_si64(rows[y])));
    }
}

// Chroma across a vertical edge: p1 p0 q0 q1 of eight rows into lanes, and p0 q0 back.
void load_v_chroma(Lines& l, const uint8_t* q0, int stride) {
    __m128i r[8];
    for (int y = 0; y < 8; ++y) r[y] = _mm_cvtsi32_si128(static_cast<int>(load_bytes<4>(q0 + y * stride - 2)));
    const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpacklo_epi16(a2, a3);
    const __m128i p = _mm_unpacklo_epi32(b0, b1), q = _mm_unpackhi_epi32(b0, b1);
    const __m128i zero = _mm_setzero_si128();
    l.s[2] = _mm_unpacklo_epi8(p, zero);
    l.s[3] = _mm_unpackhi_epi8(p, zero);
    l.s[4] = _mm_unpacklo_epi8(q, zero);
    l.s[5] = _mm_unpackhi_epi8(q, zero);
}
void store_v_chroma(const Lines& l, uint8_t* q0, int stride) {
    const __m128i pq = _mm_packus_epi16(l.s[3], l.s[4]);
    const __m128i rows = _mm_unpacklo_epi8(pq, _mm_srli_si128(pq, 8));
    store_bytes<2>(q0 - 1, static_cast<uint64_t>(_mm_extract_epi16(rows, 0)));
    store_bytes<2>(q0 + stride - 1, static_cast<uint64_t>(_mm_extract_epi16(rows, 1)));
    store_bytes<2>(q0 + 2 * stride - 1, static_cast<uint64_t>(_mm_extract_epi16(rows, 2)));
    store_bytes<2>(q0 + 3 * stride - 1, static_cast<uint64_t>(_mm_extract_epi16(rows, 3)));
    store_bytes<2>(q0 + 4 * stride - 1, static_cast<uint64_t>(_mm_extract_epi16(rows, 4)));
    store_bytes<2>(q0 + 5 * stride - 1, static_cast<uint64_t>(_mm_extract_epi16(rows, 5)));
    store_bytes<2>(q0 + 6 * stride - 1, static_cast<uint64_t>(_mm_extract_epi16(rows, 6)));
    store_bytes<2>(q0 + 7 * stride - 1, static_cast<uint64_t>(_mm_extract_epi16(rows, 7)));
}

// tC0 per lane: luma groups of four lines, chroma groups of two.
inline __m128i luma_tc(const int8_t* tc0) {
    return _mm_setr_epi16(tc0[0], tc0[0], tc0[0], tc0[0], tc0[1], tc0[1], tc0[1], tc0[1]);
}
inline __m128i chroma_tc(const int8_t* tc) {
    return _mm_setr_epi16(tc[0], tc[0], tc[1], tc[1], tc[2], tc[2], tc[3], tc[3]);
}

struct Thresholds {
    __m128i alpha, beta, gap;
    Thresholds(int a, int b)
        : alpha(_mm_set1_epi16(static_cast<int16_t>(clamp_threshold(a)))),
          beta(_mm_set1_epi16(static_cast<int16_t>(clamp_threshold(b)))),
          gap(_mm_set1_epi16(static_cast<int16_t>(clamp_threshold((a >> 2) + 2)))) {}
};

}  // namespace

void qor264_deblock_h_edge_luma_sse2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc0) {
    const Thresholds t(alpha, beta);
    for (int half = 0; half < 2; ++half) {
        if (tc0[2 * half] < 0 && tc0[2 * half + 1] < 0) continue;
        Lines l;
        load_h(l, q0 + 8 * half, stride, 1, 6);
        luma_normal(l, t.alpha, t.beta, luma_tc(tc0 + 2 * half));
        store_h(l, q0 + 8 * half, stride, 2, 5);
    }
}

void qor264_deblock_v_edge_luma_sse2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc0) {
    const Thresholds t(alpha, beta);
    for (int half = 0; half < 2; ++half) {
        if (tc0[2 * half] < 0 && tc0[2 * half + 1] < 0) continue;
        uint8_t* const base = q0 + 8 * half * stride;
        Lines l;
        load_v<1, 6>(l, base, stride);
        luma_normal(l, t.alpha, t.beta, luma_tc(tc0 + 2 * half));
        store_v<2, 5>(l, base, stride);
    }
}

void qor264_deblock_h_edge_luma_intra_sse2(uint8_t* q0, int stride, int alpha, int beta) {
    const Thresholds t(alpha, beta);
    for (int half = 0; half < 2; ++half) {
        Lines l;
        load_h(l, q0 + 8 * half, stride, 0, 7);
        luma_strong(l, t.alpha, t.beta, t.gap);
        store_h(l, q0 + 8 * half, stride, 1, 6);
    }
}

void qor264_deblock_v_edge_luma_intra_sse2(uint8_t* q0, int stride, int alpha, int beta) {
    const Thresholds t(alpha, beta);
    for (int half = 0; half < 2; ++half) {
        uint8_t* const base = q0 + 8 * half * stride;
        Lines l;
        load_v<0, 7>(l, base, stride);
        luma_strong(l, t.alpha, t.beta, t.gap);
        store_v<1, 6>(l, base, stride);
    }
}

void qor264_deblock_h_edge_chroma_sse2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc) {
    const Thresholds t(alpha, beta);
    Lines l;
    load_h(l, q0, stride, 2, 5);
    chroma_normal(l, t.alpha, t.beta, chroma_tc(tc));
    store_h(l, q0, stride, 3, 4);
}

void qor264_deblock_v_edge_chroma_sse2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc) {
    const Thresholds t(alpha, beta);
    Lines l;
    load_v_chroma(l, q0, stride);
    chroma_normal(l, t.alpha, t.beta, chroma_tc(tc));
    store_v_chroma(l, q0, stride);
}

void qor264_deblock_h_edge_chroma_intra_sse2(uint8_t* q0, int stride, int alpha, int beta) {
    if (!q0) return;
    const Thresholds t(alpha, beta);
    Lines l;
    load_h(l, q0, stride, 2, 5);
    chroma_strong(l, t.alpha, t.beta);
    store_h(l, q0, stride, 3, 4);
}

void qor264_deblock_v_edge_chroma_intra_sse2(uint8_t* q0, int stride, int alpha, int beta) {
    if (!q0) return;
    const Thresholds t(alpha, beta);
    Lines l;
    load_v_chroma(l, q0, stride);
    chroma_strong(l, t.alpha, t.beta);
    store_v_chroma(l, q0, stride);
}
