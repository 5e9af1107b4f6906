// SSE2 intra prediction for 8x8 and 4x4 luma blocks (the 4x4 vertical and DC modes as whole-row stores, the DC
// sum through PSADBW; the 4x4 horizontal mode stays portable: four byte loads and four word stores are all it
// takes, and a vector form of it measured slower). The neighbours are laid out in one line (left column
// bottom-up, the corner, the top row), so that the reference-sample filter of the 8x8 modes and the diagonal
// predictions become the same three-tap filter over shifted copies of that line; each row of a diagonal mode is
// then a byte shift of one filtered vector. (a + 2b + c + 2) >> 2 is computed exactly as
// avg(b, avg(a, c) - ((a ^ c) & 1)), (a + b + 1) >> 1 as avg(a, b). Only the samples the portable kernel reads
// are read.
#include <emmintrin.h>
#include <string.h>

#include "Qor264D_x86.h"

namespace {

QOR264D_X86_INLINE __m128i loadu(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
QOR264D_X86_INLINE void store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
QOR264D_X86_INLINE void store4(uint8_t* p, __m128i v) {
    const uint32_t w = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
    memcpy(p, &w, 4);
}
QOR264D_X86_INLINE uint32_t load32(const uint8_t* p) {
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

QOR264D_X86_INLINE __m128i f3(__m128i a, __m128i b, __m128i c) {
    const __m128i h = _mm_sub_epi8(_mm_avg_epu8(a, c), _mm_and_si128(_mm_xor_si128(a, c), _mm_set1_epi8(1)));
    return _mm_avg_epu8(b, h);
}
QOR264D_X86_INLINE int f3(int a, int b, int c) { return (a + 2 * b + c + 2) >> 2; }

// The three-tap filter over a byte line: out[i] = f3(in[i], in[i + 1], in[i + 2]) for 16 positions.
QOR264D_X86_INLINE __m128i f3_line(const uint8_t* in) { return f3(loadu(in), loadu(in + 1), loadu(in + 2)); }

// ---- 8x8 ----
// Filtered neighbours in the portable kernels' layout: e[0..7] = l'7..l'0, e[8] = corner', e[9..24] = t'0..t'15,
// e[25] = t'15 again (so that the last diagonal sample needs no special case).
struct Edge8 {
    alignas(16) uint8_t e[48];
};

enum Need { kTop = 1, kRight = 2, kLeft = 4, kCorner = 8 };

// need says which neighbours the mode reads: the top row (with its right half for kRight), the left column and,
// for kCorner, the corner sample even without has_topleft (as the portable kernels read it for those modes).
QOR264D_X86_INLINE void edge8(Edge8& k, const uint8_t* dst, int stride, int has_topleft, int has_topright, int need) {
    // raw[0..8] = L7, L7..L0; raw[9] = corner; raw[10..25] = T0..T15; raw[26] = T15: e[i] is the filter of
    // raw[i..i + 2].
    alignas(16) uint8_t raw[48] = {};
    const uint8_t* t = dst - stride;
    if (need & kTop) {
        memcpy(raw + 10, t, 8);
        if (!(need & kRight)) {
            raw[18] = has_topright ? t[8] : t[7];
        } else if (has_topright) {
            memcpy(raw + 18, t + 8, 8);
            raw[26] = t[15];
        } else {
            memset(raw + 18, t[7], 9);  // missing top-right samples are T7 and stay unfiltered
        }
    }
    if (need & kLeft) {
#pragma GCC unroll 16
        for (int y = 0; y < 8; ++y) raw[8 - y] = dst[y * stride - 1];
        raw[0] = raw[1];
    }
    if (has_topleft || (need & kCorner)) raw[9] = t[-1];
    _mm_store_si128(reinterpret_cast<__m128i*>(k.e), f3_line(raw));
    _mm_store_si128(reinterpret_cast<__m128i*>(k.e + 16), f3_line(raw + 16));
    if (!has_topleft) {
        // Without the corner each side's first sample stands in for it.
        if (need & kTop) k.e[9] = static_cast<uint8_t>(f3(t[0], t[0], t[1]));
        if (need & kLeft) k.e[7] = static_cast<uint8_t>(f3(dst[stride - 1], dst[-1], dst[-1]));
    }
    k.e[25] = k.e[24];
}

// Row y of the block holds the bytes b[first + step * y..+ 7].
QOR264D_X86_INLINE void rows8(uint8_t* dst, int stride, const uint8_t* b, int first, int step) {
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) memcpy(dst + y * stride, b + first + step * y, 8);
}

QOR264D_X86_INLINE void rows8(uint8_t* dst, int stride, __m128i v, int first, int step) {
    alignas(16) uint8_t b[32] = {};
    _mm_store_si128(reinterpret_cast<__m128i*>(b), v);
    rows8(dst, stride, b, first, step);
}

QOR264D_X86_INLINE void fill8(uint8_t* dst, int stride, int value) {
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) store8(dst + y * stride, v);
}

QOR264D_X86_INLINE int sum8(const uint8_t* p) {
    return _mm_cvtsi128_si32(_mm_sad_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128()));
}

// Vertical-right prediction of an N x N block from the line around the corner: line[0] is the corner, line[k]
// for k > 0 the top samples, line[-k] the left ones (line[-N..N] readable). Even rows hold the pair averages
// A2[c] = f2(line[c], line[c + 1]), odd rows the three-tap values H3[m] = f3(line[m - 1], line[m], line[m + 1]);
// each row pair starts one element further left, the elements left of column 0 being H3 of the left side taken
// every second position (H3[-1], H3[-3].. for even rows, H3[-2], H3[-4].. for odd ones).
template <int N>
QOR264D_X86_INLINE void vertical_right(const uint8_t* line, uint8_t out[N][N]) {
    constexpr int P = N / 2 - 1;  // elements that come in from the left
    alignas(16) uint8_t h3[16], a2[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(h3), f3_line(line - N));  // h3[m + N - 1] = H3[m]
    _mm_store_si128(reinterpret_cast<__m128i*>(a2), _mm_avg_epu8(loadu(line), loadu(line + 1)));
    uint8_t even[P + N], odd[P + N];
#pragma GCC unroll 16
    for (int i = 0; i < P; ++i) {
        even[i] = h3[N - 1 - (2 * (P - i) - 1)];
        odd[i] = h3[N - 1 - 2 * (P - i)];
    }
    memcpy(even + P, a2, N);
    memcpy(odd + P, h3 + N - 1, N);
#pragma GCC unroll 16
    for (int k = 0; k < N / 2; ++k) {
        memcpy(out[2 * k], even + P - k, N);
        memcpy(out[2 * k + 1], odd + P - k, N);
    }
}

// Horizontal-down is vertical-right on the mirrored line, transposed.
template <int N>
QOR264D_X86_INLINE void horizontal_down(const uint8_t* line, uint8_t out[N][N]) {
    alignas(16) uint8_t mirrored[48] = {};
#pragma GCC unroll 16
    for (int k = -N; k <= N; ++k) mirrored[16 + k] = line[-k];
    uint8_t t[N][N];
    vertical_right<N>(mirrored + 16, t);
#pragma GCC unroll 16
    for (int y = 0; y < N; ++y) {
#pragma GCC unroll 16
        for (int x = 0; x < N; ++x) out[y][x] = t[x][y];
    }
}

// Vertical-right (or, mirrored, horizontal-down) prediction written into the block.
template <int N, bool kMirrored>
QOR264D_X86_INLINE void right_or_down(const uint8_t* line, uint8_t* dst, int stride) {
    uint8_t b[N][N];
    if constexpr (kMirrored) {
        horizontal_down<N>(line, b);
    } else {
        vertical_right<N>(line, b);
    }
#pragma GCC unroll 16
    for (int y = 0; y < N; ++y) memcpy(dst + y * stride, b[y], N);
}

// ---- 4x4 ----
// T0..T7 in lanes 0..7 and T8 = T7 in lane 8: T4..T7 are T3 when the top-right samples are missing (not read
// then).
QOR264D_X86_INLINE __m128i top_line(const uint8_t* dst, int stride, int topright) {
    const uint8_t* top = dst - stride;
    __m128i t;
    if (topright) {
        t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top));
    } else {
        uint32_t w;
        memcpy(&w, top, 4);
        t = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(w)),
                               _mm_cvtsi32_si128(static_cast<int>(0x01010101u * top[3])));
    }
    return _mm_insert_epi16(t, topright ? top[7] : top[3], 4);
}

QOR264D_X86_INLINE void rows4(uint8_t* dst, int stride, __m128i r0, __m128i r1, __m128i r2, __m128i r3) {
    store4(dst, r0);
    store4(dst + stride, r1);
    store4(dst + 2 * stride, r2);
    store4(dst + 3 * stride, r3);
}

}  // namespace

void qordec_pred8x8l_vertical_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    Edge8 k;
    edge8(k, dst, stride, has_topleft, has_topright, kTop);
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k.e + 9));
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) store8(dst + y * stride, v);
}

void qordec_pred8x8l_horizontal_sse2(uint8_t* dst, int has_topleft, int, int stride) {
    Edge8 k;
    edge8(k, dst, stride, has_topleft, 0, kLeft);
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) store8(dst + y * stride, _mm_set1_epi8(static_cast<char>(k.e[7 - y])));
}

void qordec_pred8x8l_down_left_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    Edge8 k;
    edge8(k, dst, stride, has_topleft, has_topright, kTop | kRight);
    rows8(dst, stride, f3_line(k.e + 9), 0, 1);
}

void qordec_pred8x8l_down_right_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    Edge8 k;
    edge8(k, dst, stride, has_topleft, has_topright, kTop | kLeft | kCorner);
    rows8(dst, stride, f3_line(k.e), 7, -1);
}

namespace {

template <bool kMirrored>
QOR264D_X86_INLINE void right_or_down8(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    Edge8 k;
    edge8(k, dst, stride, has_topleft, has_topright, kTop | kLeft | kCorner);
    right_or_down<8, kMirrored>(k.e + 8, dst, stride);
}

}  // namespace

void qordec_pred8x8l_vertical_right_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    right_or_down8<false>(dst, has_topleft, has_topright, stride);
}

void qordec_pred8x8l_horizontal_down_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    right_or_down8<true>(dst, has_topleft, has_topright, stride);
}

void qordec_pred8x8l_vertical_left_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    Edge8 k;
    edge8(k, dst, stride, has_topleft, has_topright, kTop | kRight);
    const __m128i a = _mm_avg_epu8(loadu(k.e + 9), loadu(k.e + 10));
    const __m128i g = f3_line(k.e + 9);
    alignas(16) uint8_t b[2][32] = {};
    _mm_store_si128(reinterpret_cast<__m128i*>(b[0]), a);
    _mm_store_si128(reinterpret_cast<__m128i*>(b[1]), g);
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) memcpy(dst + y * stride, b[y & 1] + (y >> 1), 8);
}

void qordec_pred8x8l_horizontal_up_sse2(uint8_t* dst, int has_topleft, int, int stride) {
    Edge8 k;
    edge8(k, dst, stride, has_topleft, 0, kLeft);
    // l'0..l'7, then l'7 repeated: past the end every sample is l'7.
    alignas(16) uint8_t l[32];
#pragma GCC unroll 16
    for (int y = 0; y < 8; ++y) l[y] = k.e[7 - y];
    memset(l + 8, k.e[0], 24);
    const __m128i a = _mm_avg_epu8(loadu(l), loadu(l + 1));
    const __m128i g = f3_line(l);
    alignas(16) uint8_t b[32];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), _mm_unpacklo_epi8(a, g));
    _mm_store_si128(reinterpret_cast<__m128i*>(b + 16), _mm_unpackhi_epi8(a, g));
    rows8(dst, stride, b, 0, 2);
}

void qordec_pred8x8l_top_dc_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    Edge8 k;
    edge8(k, dst, stride, has_topleft, has_topright, kTop);
    fill8(dst, stride, (sum8(k.e + 9) + 4) >> 3);
}

void qordec_pred8x8l_dc_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    Edge8 k;
    edge8(k, dst, stride, has_topleft, has_topright, kTop | kLeft);
    fill8(dst, stride, (sum8(k.e) + sum8(k.e + 9) + 8) >> 4);
}

void qordec_pred_4x4_diagonal_down_left_sse2(uint8_t* dst, int stride, int topright) {
    // G[i] = f3(T[i], T[i + 1], T[i + 2]) with T8 = T7; row y is G[y..y + 3].
    const __m128i t = top_line(dst, stride, topright);
    const __m128i g = f3(t, _mm_srli_si128(t, 1), _mm_srli_si128(t, 2));
    rows4(dst, stride, g, _mm_srli_si128(g, 1), _mm_srli_si128(g, 2), _mm_srli_si128(g, 3));
}

void qordec_pred_4x4_diagonal_down_right_sse2(uint8_t* dst, int stride, int) {
    // The line L3..L0, corner, T0..T3; H[j] = f3(e[j], e[j + 1], e[j + 2]) and row y is H[3 - y..6 - y].
    uint32_t qt;
    memcpy(&qt, dst - stride - 1, 4);  // the corner, T0..T2
    const uint64_t left = dst[3 * stride - 1] | static_cast<uint64_t>(dst[2 * stride - 1]) << 8 |
                          static_cast<uint64_t>(dst[stride - 1]) << 16 | static_cast<uint64_t>(dst[-1]) << 24;
    const __m128i e = _mm_insert_epi16(
        _mm_cvtsi64_si128(static_cast<long long>(left | static_cast<uint64_t>(qt) << 32)), dst[3 - stride], 4);
    const __m128i h = f3(e, _mm_srli_si128(e, 1), _mm_srli_si128(e, 2));
    rows4(dst, stride, _mm_srli_si128(h, 3), _mm_srli_si128(h, 2), _mm_srli_si128(h, 1), h);
}

namespace {

// The line L3..L0, corner, T0..T3 around element 16 of a zeroed buffer (vertical-right and horizontal-down read
// four elements on each side of the corner; the vector loads read further, into zeros).
template <bool kMirrored>
QOR264D_X86_INLINE void right_or_down4(uint8_t* dst, int stride) {
    alignas(16) uint8_t e[48] = {};
#pragma GCC unroll 16
    for (int y = 0; y < 4; ++y) e[15 - y] = dst[y * stride - 1];
    e[16] = dst[-stride - 1];
    memcpy(e + 17, dst - stride, 4);
    right_or_down<4, kMirrored>(e + 16, dst, stride);
}

}  // namespace

void qordec_pred_4x4_diagonal_vertical_right_sse2(uint8_t* dst, int stride, int) { right_or_down4<false>(dst, stride); }

void qordec_pred_4x4_diagonal_horizontal_down_sse2(uint8_t* dst, int stride, int) { right_or_down4<true>(dst, stride); }

void qordec_pred_4x4_vertical_left_sse2(uint8_t* dst, int stride, int topright) {
    const __m128i t = top_line(dst, stride, topright);
    const __m128i t1 = _mm_srli_si128(t, 1);
    const __m128i a = _mm_avg_epu8(t, t1);
    const __m128i g = f3(t, t1, _mm_srli_si128(t, 2));
    rows4(dst, stride, a, g, _mm_srli_si128(a, 1), _mm_srli_si128(g, 1));
}

void qordec_pred_4x4_horizontal_up_sse2(uint8_t* dst, int stride, int) {
    // l0..l3, then l3 repeated; row y interleaves avg and three-tap values from y on.
    const uint64_t l3 = dst[3 * stride - 1];
    const uint64_t l = dst[-1] | static_cast<uint64_t>(dst[stride - 1]) << 8 |
                       static_cast<uint64_t>(dst[2 * stride - 1]) << 16 | l3 << 24 | (l3 * 0x01010101u) << 32;
    const __m128i v = _mm_cvtsi64_si128(static_cast<long long>(l));
    const __m128i v1 = _mm_srli_si128(v, 1);
    const __m128i i = _mm_unpacklo_epi8(_mm_avg_epu8(v, v1), f3(v, v1, _mm_srli_si128(v, 2)));
    rows4(dst, stride, i, _mm_srli_si128(i, 2), _mm_srli_si128(i, 4), _mm_srli_si128(i, 6));
}

void qordec_pred_4x4_vertical_sse2(uint8_t* dst, int stride, int) {
    const __m128i t = _mm_cvtsi32_si128(static_cast<int>(load32(dst - stride)));
    rows4(dst, stride, t, t, t, t);
}

namespace {

// L0..L3 in the low four bytes.
QOR264D_X86_INLINE uint32_t left4(const uint8_t* dst, int stride) {
    return dst[-1] | uint32_t{dst[stride - 1]} << 8 | uint32_t{dst[2 * stride - 1]} << 16 |
           uint32_t{dst[3 * stride - 1]} << 24;
}

}  // namespace

void qordec_intra_4x4_pred_dc_sse2(uint8_t* dst, int stride, int flags) {
    // The available sides' samples side by side, summed by PSADBW; a side's sum is read only when it is there.
    uint64_t samples = 0;
    int shift = 0;
    if (flags & 2) {
        samples = load32(dst - stride);
        shift = 2;
    }
    if (flags & 1) {
        samples |= static_cast<uint64_t>(left4(dst, stride)) << 32;
        shift = shift ? 3 : 2;
    }
    int dc = 128;
    if (shift) {
        const __m128i s = _mm_sad_epu8(_mm_cvtsi64_si128(static_cast<long long>(samples)), _mm_setzero_si128());
        dc = (_mm_cvtsi128_si32(s) + (1 << (shift - 1))) >> shift;
    }
    const __m128i v = _mm_set1_epi8(static_cast<char>(dc));
    rows4(dst, stride, v, v, v, v);
}
