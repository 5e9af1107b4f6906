// SSE2 deblocking filters. Eight sample lines at a time in 16-bit lanes (one lane per line; the arithmetic is in
// Qor264D_deblock_x86_body.h); vertical edges are turned into lanes by an 8x8 byte transpose. Each kernel reads
// only the samples its portable kernel reads (p2..q2 for the normal luma filter, p3..q3 for the strong one, p1..q1
// for chroma) and writes back only the samples the filter may change.
#include <emmintrin.h>
#include <string.h>

#include "Qor264D_deblock_x86_body.h"
#include "Qor264D_x86.h"

namespace {

using F = Filters<V128>;
using Lines = F::Lines;

// Zero-extends the low eight bytes, so samples become lanes of 0 to 255 and the signed 16-bit
// arithmetic of the filters has room for differences and sums.
QOR264D_X86_INLINE __m128i widen(__m128i bytes) { return _mm_unpacklo_epi8(bytes, _mm_setzero_si128()); }
// Packs with unsigned saturation and repeats the eight bytes in both halves; callers use only the
// low half.
QOR264D_X86_INLINE __m128i narrow(__m128i words) { return _mm_packus_epi16(words, words); }

// Lines across a horizontal edge: rows first..last of 8 columns at q0 + x.
QOR264D_X86_INLINE void load_h(Lines& l, const uint8_t* q0, int stride, int first, int last) {
#pragma GCC unroll 16
    // Index k counts from p3, so k = 3 (p0) is the row at q0 - stride and k = 4 is the row at q0.
    // Entries of l outside first..last stay uninitialised, so the range must cover what the filter
    // reads.
    for (int k = first; k <= last; ++k) {
        l.s[k] = widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q0 + (k - 4) * stride)));
    }
}
QOR264D_X86_INLINE void store_h(const Lines& l, uint8_t* q0, int stride, int first, int last) {
#pragma GCC unroll 16
    for (int k = first; k <= last; ++k) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q0 + (k - 4) * stride), narrow(l.s[k]));
    }
}

// Lines across a vertical edge: eight rows, samples p3 + first .. p3 + last of each.
template <int first, int last>
QOR264D_X86_INLINE void load_v(Lines& l, const uint8_t* q0, int stride) {
    __m128i rows[8], cols[8];
    constexpr int n = last - first + 1;
#pragma GCC unroll 16
    // With first = 1 and last = 6, six bytes from q0 - 3 to q0 + 2 are read per row, which are p2
    // to q2.
    for (int y = 0; y < 8; ++y) {
        rows[y] = _mm_cvtsi64_si128(static_cast<long long>(load_bytes<n>(q0 + y * stride - 4 + first)));
    }
    transpose8x8(rows, cols);
#pragma GCC unroll 16
    // Gives the entries outside first..last a defined value, since the narrower ranges fill only
    // part of s.
    for (int k = 0; k < 8; ++k) l.s[k] = _mm_setzero_si128();
#pragma GCC unroll 16
    // Column 0 of the transpose is sample first, hence the shift: for first = 1, cols[0] is p2 and
    // goes to s[1].
    for (int k = first; k <= last; ++k) l.s[k] = widen(cols[k - first]);
}
template <int first, int last>
QOR264D_X86_INLINE void store_v(const Lines& l, uint8_t* q0, int stride) {
    __m128i cols[8], rows[8];
    constexpr int n = last - first + 1;
#pragma GCC unroll 16
    // The n sample columns are packed to the front and padded with zeros. The padding never
    // reaches memory because store_bytes<n> writes just the first n bytes of each row.
    for (int k = 0; k < 8; ++k) cols[k] = k < n ? narrow(l.s[first + k]) : _mm_setzero_si128();
    transpose8x8(cols, rows);
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) {
        store_bytes<n>(q0 + y * stride - 4 + first, static_cast<uint64_t>(_mm_cvtsi128_si64(rows[y])));
    }
}

// Chroma across a vertical edge: p1 p0 q0 q1 of eight rows into lanes, and p0 q0 back.
QOR264D_X86_INLINE void load_v_chroma(Lines& l, const uint8_t* q0, int stride) {
    __m128i r[8];
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) r[y] = _mm_cvtsi32_si128(static_cast<int>(load_bytes<4>(q0 + y * stride - 2)));
    // A transpose of eight rows by four columns: after the byte and word interleaves, b0 holds
    // four p1, four p0, four q0 and four q1 of rows 0 to 3, and b1 the same of rows 4 to 7. The
    // dword interleave joins them, so p is eight p1 then eight p0, and q is eight q0 then eight
    // q1.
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
QOR264D_X86_INLINE void store_v_chroma(const Lines& l, uint8_t* q0, int stride) {
    // pq is eight p0 followed by eight q0. Interleaving its halves makes 16-bit word y the pair
    // p0, q0 of row y, which lands at q0 - 1 with p0 in the lower byte.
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
QOR264D_X86_INLINE __m128i luma_tc(const int8_t* tc0) {
    // The int8_t values are sign-extended, so a negative tC0 stays negative in its four lanes and
    // luma_normal can mask them out.
    return _mm_setr_epi16(tc0[0], tc0[0], tc0[0], tc0[0], tc0[1], tc0[1], tc0[1], tc0[1]);
}
QOR264D_X86_INLINE __m128i chroma_tc(const int8_t* tc) {
    return _mm_setr_epi16(tc[0], tc[0], tc[1], tc[1], tc[2], tc[2], tc[3], tc[3]);
}

// The edge's thresholds spread over all lanes. Clamping comes before the cast to int16_t, which
// would otherwise wrap large values. gap is the tighter p0/q0 limit of the strong luma filter,
// taken from the unclamped alpha: alpha 40 gives (40 >> 2) + 2 = 12, so a step of 12 or more gets
// the weak form.
struct Thresholds {
    __m128i alpha, beta, gap;
    Thresholds(int a, int b)
        : alpha(_mm_set1_epi16(static_cast<int16_t>(clamp_threshold(a)))),
          beta(_mm_set1_epi16(static_cast<int16_t>(clamp_threshold(b)))),
          gap(_mm_set1_epi16(static_cast<int16_t>(clamp_threshold((a >> 2) + 2)))) {}
};

}  // namespace

// Covers 16 columns as two halves of eight; half 0 uses tc0[0] and tc0[1], half 1 uses tc0[2] and
// tc0[3].
void qor264_deblock_h_edge_luma_sse2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc0) {
    const Thresholds t(alpha, beta);
#pragma GCC unroll 16
    for (int half = 0; half < 2; ++half) {
        if (tc0[2 * half] < 0 && tc0[2 * half + 1] < 0) continue;
        Lines l;
        load_h(l, q0 + 8 * half, stride, 1, 6);
        F::luma_normal(l, t.alpha, t.beta, luma_tc(tc0 + 2 * half));
        // p2 and q2 are only read for the decision and the p1/q1 update, so the store is narrower
        // than the load.
        store_h(l, q0 + 8 * half, stride, 2, 5);
    }
}

void qor264_deblock_v_edge_luma_sse2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc0) {
    const Thresholds t(alpha, beta);
#pragma GCC unroll 16
    for (int half = 0; half < 2; ++half) {
        if (tc0[2 * half] < 0 && tc0[2 * half + 1] < 0) continue;
        // Along a vertical edge the second half lies eight rows down, not eight columns to the
        // right.
        uint8_t* const base = q0 + 8 * half * stride;
        Lines l;
        load_v<1, 6>(l, base, stride);
        F::luma_normal(l, t.alpha, t.beta, luma_tc(tc0 + 2 * half));
        store_v<2, 5>(l, base, stride);
    }
}

// The strong filter takes no tC0, so both halves are always processed; alpha, beta and gap alone
// decide per line between strong, weak and unchanged.
void qor264_deblock_h_edge_luma_intra_sse2(uint8_t* q0, int stride, int alpha, int beta) {
    const Thresholds t(alpha, beta);
    for (int half = 0; half < 2; ++half) {
        Lines l;
        load_h(l, q0 + 8 * half, stride, 0, 7);
        F::luma_strong(l, t.alpha, t.beta, t.gap);
        store_h(l, q0 + 8 * half, stride, 1, 6);
    }
}

void qor264_deblock_v_edge_luma_intra_sse2(uint8_t* q0, int stride, int alpha, int beta) {
    const Thresholds t(alpha, beta);
    for (int half = 0; half < 2; ++half) {
        uint8_t* const base = q0 + 8 * half * stride;
        Lines l;
        load_v<0, 7>(l, base, stride);
        F::luma_strong(l, t.alpha, t.beta, t.gap);
        // p3 and q3 feed the new p2 and q2 but are never changed, so six of the eight loaded
        // samples go back.
        store_v<1, 6>(l, base, stride);
    }
}

void qor264_deblock_h_edge_chroma_sse2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc) {
    const Thresholds t(alpha, beta);
    Lines l;
    load_h(l, q0, stride, 2, 5);
    // Here tc is the final clipping limit, and lanes with tc of zero or less stay unchanged,
    // unlike luma, where zero still filters. For p1 p0 q0 q1 = 10 12 18 20 with tc = 1 and
    // thresholds that pass, delta is (24 - 10 + 4) >> 3 = 2, clipped to 1, giving p0 = 13 and q0 =
    // 17.
    F::chroma_normal(l, t.alpha, t.beta, chroma_tc(tc));
    store_h(l, q0, stride, 3, 4);
}

void qor264_deblock_v_edge_chroma_sse2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc) {
    const Thresholds t(alpha, beta);
    Lines l;
    load_v_chroma(l, q0, stride);
    F::chroma_normal(l, t.alpha, t.beta, chroma_tc(tc));
    store_v_chroma(l, q0, stride);
}

void qor264_deblock_h_edge_chroma_intra_sse2(uint8_t* q0, int stride, int alpha, int beta) {
    // A null plane pointer makes the call a no-op.
    if (!q0) return;
    const Thresholds t(alpha, beta);
    Lines l;
    load_h(l, q0, stride, 2, 5);
    F::chroma_strong(l, t.alpha, t.beta);
    store_h(l, q0, stride, 3, 4);
}

void qor264_deblock_v_edge_chroma_intra_sse2(uint8_t* q0, int stride, int alpha, int beta) {
    if (!q0) return;
    const Thresholds t(alpha, beta);
    Lines l;
    load_v_chroma(l, q0, stride);
    // Active lines get the three-tap average on both sides: 10 12 18 20 gives p0 = (20 + 12 + 20 +
    // 2) >> 2 = 13 and q0 = (40 + 18 + 10 + 2) >> 2 = 17. Both results use the samples as loaded,
    // so neither depends on the other's new value.
    F::chroma_strong(l, t.alpha, t.beta);
    store_v_chroma(l, q0, stride);
}
