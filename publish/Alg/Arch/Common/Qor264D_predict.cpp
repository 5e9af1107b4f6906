// Intra-prediction kernels: Intra_4x4, Intra_8x8 with reference-sample filtering, Intra_16x16 and chroma (Cb and
// Cr in one call). Prediction is in place: the neighbours are the reconstructed samples around the block.
#include <string.h>

#include <initializer_list>

#include "Qor264D_kernels.h"

namespace {

// Multiplying by 0x01010101 copies the low byte into all four bytes: 0x80 gives 0x80808080. This
// holds for v in 0..255; a larger value would carry into the neighbouring bytes.
inline uint32_t splat4(uint32_t v) { return v * 0x01010101u; }
// Going through memcpy lets p have any alignment, so callers may pass any sample address in a row.
inline void store32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
// The first argument lands in the lowest byte, so on a little-endian target store32 writes it as
// the leftmost sample. Nothing is masked: an argument outside 0..255 would spill into the other
// samples.
inline uint32_t pack4(int a, int b, int c, int d) {
    return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
           static_cast<uint32_t>(d) << 24;
}
// The weights 1-2-1 sum to 4, so the result stays inside the range of the inputs and needs no
// clipping: f3(10, 20, 30) = 82 >> 2 = 20. Passing a sample twice, as f3(a, a, b), gives the 3:1
// weighting used at the ends of an edge.
inline int f3(int a, int b, int c) { return (a + 2 * b + c + 2) >> 2; }
inline int f2(int a, int b) { return (a + b + 1) >> 1; }

// Writes four samples at a time, so size must be a multiple of 4, and value must fit in a byte for
// splat4.
void fill(uint8_t* dst, int stride, int size, uint32_t value) {
    const uint32_t w = splat4(value);
    for (int y = 0; y < size; ++y, dst += stride) {
        for (int x = 0; x < size; x += 4) store32(dst + x, w);
    }
}

// ---- Intra_4x4 ----
// The neighbours laid out in one line: e[0..3] = L3..L0, e[4] = Q, e[5..12] = T0..T7. A sample at a position
// along the edge is then e[4 + k] for the top (k > 0) or e[4 - k] for the left.
struct Edge4 {
    int e[13];
    int L(int y) const { return e[3 - y]; }
    int T(int x) const { return e[5 + x]; }
    int Q() const { return e[4]; }
};

// Reads memory only for the sides that are asked for; entries of the other sides stay zero. A
// caller must therefore request every side its formula uses, because a zero entry looks like a
// black sample rather than an error.
Edge4 edge4(const uint8_t* dst, int stride, bool top, bool topright, bool left, bool corner) {
    Edge4 k{};
    if (left) {
        // The left column is stored bottom-up, y = 0 in e[3] and y = 3 in e[0], so that one step
        // along e is one step along the edge through the corner.
        for (int y = 0; y < 4; ++y) k.e[3 - y] = dst[y * stride - 1];
    }
    if (corner) k.e[4] = dst[-stride - 1];
    if (top) {
        for (int x = 0; x < 4; ++x) k.e[5 + x] = dst[x - stride];
        // Without a top-right block T4..T7 repeat T3. That value is e[8], which the loop above has
        // just filled, so the two loops cannot be swapped.
        for (int x = 4; x < 8; ++x) k.e[5 + x] = topright ? dst[x - stride] : k.e[5 + 3];
    }
    return k;
}

// Vertical-right prediction from the neighbours along the edge: line[k] is the top sample k - 1 for k > 0, the
// corner for k = 0 and the left sample -k - 1 for k < 0. Horizontal-down is the same on the mirrored edge,
// transposed.
template <int N>
void vertical_right(const int* line, int out[N * N]) {
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            // The direction moves one sample right for every two rows, and z says where the ray
            // meets the edge. Even z falls between two edge samples (f2), odd z is centred on one
            // (f3). With x = 2, y = 1, z is 3 and c is 2, so the result is f3(line[1], line[2],
            // line[3]), which is T0, T1, T2.
            const int z = 2 * x - y;
            const int c = x - (y >> 1);
            int v;
            if (z >= 0 && !(z & 1)) {
                v = f2(line[c], line[c + 1]);
            } else if (z > 0) {
                v = f3(line[c - 1], line[c], line[c + 1]);
            } else if (z == -1) {
                // The ray passes the corner itself, so the filter takes one left sample, the
                // corner and one top sample. This happens at (0, 1), (1, 3) and so on.
                v = f3(line[-1], line[0], line[1]);
            } else {
                // The ray meets the left column. Here j is at least 2, so the last index reaches
                // at most the corner: j = 2 reads line[-2], line[-1], line[0]. The lowest index
                // used is -(N - 1) and the highest in the whole function is N, so line must be
                // valid over that range.
                const int j = y - 2 * x;
                v = f3(line[-j], line[-(j - 1)], line[-(j - 2)]);
            }
            out[N * y + x] = v;
        }
    }
}

template <int N>
void horizontal_down(const int* line, int out[N * N]) {
    // Reversing the edge makes the left column play the part of the top row, and swapping x and y
    // in the final copy turns the result back. The 2N + 1 entries cover k = -N..N, and passing
    // mirrored + N puts the corner at index 0 as vertical_right expects.
    int mirrored[2 * N + 1];
    for (int k = -N; k <= N; ++k) mirrored[N + k] = line[-k];
    int t[N * N];
    vertical_right<N>(mirrored + N, t);
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) out[N * y + x] = t[N * x + y];
    }
}

void rows4(uint8_t* dst, int stride, const uint32_t r[4]) {
    for (int y = 0; y < 4; ++y) store32(dst + y * stride, r[y]);
}

void rows4(uint8_t* dst, int stride, const int p[16]) {
    for (int y = 0; y < 4; ++y) store32(dst + y * stride, pack4(p[4 * y], p[4 * y + 1], p[4 * y + 2], p[4 * y + 3]));
}

// ---- Intra_8x8 ----
// Filtered neighbours: l'[7..0], q', t'[0..15] in one line, l at e[0..7] bottom-up, q' at e[8], t' from e[9].
struct Edge8 {
    // 8 left samples, the corner and 16 top samples make 25, so at() accepts k from -8 to 16.
    int e[25];
    int l(int y) const { return e[7 - y]; }
    int q() const { return e[8]; }
    int t(int x) const { return e[9 + x]; }
    // Along the edge: k < 0 walks down the left column (k = -1 is l'[0]), k = 0 is the corner, k > 0 the top.
    int at(int k) const { return e[8 + k]; }
};

// Fills t'[0..7], and t'[8..15] when with_right is set. The flags are tested only for zero or
// non-zero. A missing neighbour at either end is replaced by the end sample itself, so t'[0]
// becomes (3 * t[0] + t[1] + 2) >> 2.
void filter_top(Edge8& k, const uint8_t* dst, int stride, int has_topleft, int has_topright, bool with_right) {
    const uint8_t* t = dst - stride;
    const int a = has_topleft ? t[-1] : t[0];
    const int b = has_topright ? t[8] : t[7];
    k.e[9] = f3(a, t[0], t[1]);
    for (int x = 1; x < 7; ++x) k.e[9 + x] = f3(t[x - 1], t[x], t[x + 1]);
    k.e[9 + 7] = f3(t[6], t[7], b);
    // t'[8..15] stay zero after this return, so a mode that reads past t'[7] has to pass
    // with_right. t'[7] itself has already used t[8] when that was available.
    if (!with_right) return;
    if (has_topright) {
        for (int x = 8; x < 15; ++x) k.e[9 + x] = f3(t[x - 1], t[x], t[x + 1]);
        // There is no sample beyond t[15], so it also stands in for its right neighbour and gets
        // weight 3.
        k.e[9 + 15] = (t[14] + 3 * t[15] + 2) >> 2;
    } else {
        // All the substituted samples equal t[7], and filtering equal values returns the same
        // value, so the filter can be skipped.
        for (int x = 8; x < 16; ++x) k.e[9 + x] = t[7];
    }
}

// Stores the column bottom-up like Edge4, with l'[0] in e[7]. Only the corner can be missing; the
// left column itself must be available.
void filter_left(Edge8& k, const uint8_t* dst, int stride, int has_topleft) {
    auto L = [&](int y) { return static_cast<int>(dst[y * stride - 1]); };
    const int a = has_topleft ? dst[-stride - 1] : L(0);
    k.e[7] = f3(a, L(0), L(1));
    for (int y = 1; y < 7; ++y) k.e[7 - y] = f3(L(y - 1), L(y), L(y + 1));
    // The sample below the block is not used, so L(7) takes its weight as well.
    k.e[0] = (L(6) + 3 * L(7) + 2) >> 2;
}

// Takes no availability flag and reads the left, corner and top samples directly, so it fits only
// modes that require all three. It uses the unfiltered samples, not the entries already in k.
void filter_corner(Edge8& k, const uint8_t* dst, int stride) { k.e[8] = f3(dst[-1], dst[-stride - 1], dst[-stride]); }

void store_rows8(uint8_t* dst, int stride, const int p[64]) {
    for (int y = 0; y < 8; ++y) {
        store32(dst + y * stride, pack4(p[8 * y], p[8 * y + 1], p[8 * y + 2], p[8 * y + 3]));
        store32(dst + y * stride + 4, pack4(p[8 * y + 4], p[8 * y + 5], p[8 * y + 6], p[8 * y + 7]));
    }
}

// ---- Intra_16x16 and chroma ----
inline uint8_t clip_cmp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<uint8_t>(v)); }

// dc holds the quadrants in the order top-left, top-right, bottom-left, bottom-right; row selects
// the pair for the upper or lower four lines.
void chroma_dc_blocks(uint8_t* dst, int stride, const int dc[4]) {
    for (int y = 0; y < 8; ++y) {
        const int row = y < 4 ? 0 : 2;
        store32(dst + y * stride, splat4(dc[row]));
        store32(dst + y * stride + 4, splat4(dc[row + 1]));
    }
}

int sum_top(const uint8_t* dst, int stride, int from, int n) {
    int s = 0;
    for (int x = from; x < from + n; ++x) s += dst[x - stride];
    return s;
}
int sum_left(const uint8_t* dst, int stride, int from, int n) {
    int s = 0;
    for (int y = from; y < from + n; ++y) s += dst[y * stride - 1];
    return s;
}

enum class ChromaDc { Full, Left, Top };

void chroma_dc(uint8_t* dst, int stride, ChromaDc kind) {
    int dc[4];
    switch (kind) {
        case ChromaDc::Full: {
            const int t0 = sum_top(dst, stride, 0, 4), t1 = sum_top(dst, stride, 4, 4);
            const int l0 = sum_left(dst, stride, 0, 4), l1 = sum_left(dst, stride, 4, 4);
            dc[0] = (t0 + l0 + 4) >> 3;
            // The top-right quadrant uses only the samples above it and the bottom-left only those
            // beside it, even though both sides are available. The two quadrants on the main
            // diagonal average eight samples: t0 = 400 and l0 = 440 give 844 >> 3 = 105.
            dc[1] = (t1 + 2) >> 2;
            dc[2] = (l1 + 2) >> 2;
            dc[3] = (t1 + l1 + 4) >> 3;
            break;
        }
        case ChromaDc::Left: {
            const int l0 = sum_left(dst, stride, 0, 4), l1 = sum_left(dst, stride, 4, 4);
            // With only the left column, both quadrants of a row share the mean of their four left
            // samples. The Top case does the same by column.
            dc[0] = dc[1] = (l0 + 2) >> 2;
            dc[2] = dc[3] = (l1 + 2) >> 2;
            break;
        }
        case ChromaDc::Top: {
            const int t0 = sum_top(dst, stride, 0, 4), t1 = sum_top(dst, stride, 4, 4);
            dc[0] = dc[2] = (t0 + 2) >> 2;
            dc[1] = dc[3] = (t1 + 2) >> 2;
            break;
        }
    }
    chroma_dc_blocks(dst, stride, dc);
}

void chroma_plane(uint8_t* dst, int stride) {
    const uint8_t* top = dst - stride;
    auto T = [&](int x) { return static_cast<int>(top[x]); };               // T(-1) is the corner
    auto L = [&](int y) { return static_cast<int>(dst[y * stride - 1]); };  // L(-1) is the corner
    int h = 0, v = 0;
    // Differences are taken symmetrically around sample 3. At i = 3 the second index is -1, so the
    // corner must be available along with the top row and left column.
    for (int i = 0; i < 4; ++i) {
        h += (i + 1) * (T(4 + i) - T(2 - i));
        v += (i + 1) * (L(4 + i) - L(2 - i));
    }
    // b and c are the slopes per sample in units of 1/32. A top row rising by 2 per sample gives h
    // = 120 and b = 2056 >> 5 = 64, which is 2 * 32.
    const int b = (17 * h + 16) >> 5;
    const int c = (17 * v + 16) >> 5;
    // This is the plane value at sample (0, 0), three steps before the centre in both directions,
    // with 16 added to round the later shift by 5. It has to be computed before the loop, because
    // L reads dst by reference and the loop moves dst.
    int row = 16 * (L(7) + T(7)) - 3 * b - 3 * c + 16;
    for (int y = 0; y < 8; ++y, row += c, dst += stride) {
        int acc = row;
        for (int x = 0; x < 8; ++x, acc += b) dst[x] = clip_cmp(acc >> 5);
    }
}

}  // namespace

// ---- Intra_4x4 kernels ----

void qordec_pred_4x4_vertical(uint8_t* dst, int stride, int) {
    const uint32_t w = load32(dst - stride);
    for (int y = 0; y < 4; ++y) store32(dst + y * stride, w);
}

void qordec_pred_4x4_horizontal(uint8_t* dst, int stride, int) {
    for (int y = 0; y < 4; ++y) store32(dst + y * stride, splat4(dst[y * stride - 1]));
}

void qordec_intra_4x4_pred_dc(uint8_t* dst, int stride, int flags) {
    int dc = 128;
    // Bit 0 means the left column is available and bit 1 the top row; higher bits are ignored.
    // With neither, the block keeps the mid-grey 128 and no neighbour is read.
    switch (flags & 3) {
        case 3:
            dc = (sum_top(dst, stride, 0, 4) + sum_left(dst, stride, 0, 4) + 4) >> 3;
            break;
        case 1:
            dc = (sum_left(dst, stride, 0, 4) + 2) >> 2;
            break;
        case 2:
            dc = (sum_top(dst, stride, 0, 4) + 2) >> 2;
            break;
        default:
            break;
    }
    fill(dst, stride, 4, static_cast<uint32_t>(dc));
}

void qordec_pred_4x4_diagonal_down_left(uint8_t* dst, int stride, int topright) {
    const Edge4 k = edge4(dst, stride, true, topright != 0, false, false);
    uint32_t r[4];
    for (int y = 0; y < 4; ++y) {
        int s[4];
        for (int x = 0; x < 4; ++x) {
            const int i = x + y;
            // Only sample (3, 3) has i = 6, where the formula would need T8. T7 takes that weight
            // instead, so k.T is not read past its last entry.
            s[x] = (i == 6) ? (k.T(6) + 3 * k.T(7) + 2) >> 2 : f3(k.T(i), k.T(i + 1), k.T(i + 2));
        }
        r[y] = pack4(s[0], s[1], s[2], s[3]);
    }
    rows4(dst, stride, r);
}

void qordec_pred_4x4_diagonal_down_right(uint8_t* dst, int stride, int) {
    const Edge4 k = edge4(dst, stride, true, false, true, true);
    // Sample (x, y) lies on the diagonal x - y: e[4 + (x - y)] is its centre along the edge line.
    uint32_t r[4];
    for (int y = 0; y < 4; ++y) {
        int s[4];
        for (int x = 0; x < 4; ++x) {
            // c runs from 1 at (0, 3) to 7 at (3, 0), so the filter stays within e[0..8]. T4 and
            // beyond are not used, which is why edge4 is called without top-right.
            const int c = 4 + (x - y);
            s[x] = f3(k.e[c - 1], k.e[c], k.e[c + 1]);
        }
        r[y] = pack4(s[0], s[1], s[2], s[3]);
    }
    rows4(dst, stride, r);
}

void qordec_pred_4x4_diagonal_vertical_right(uint8_t* dst, int stride, int) {
    const Edge4 k = edge4(dst, stride, true, false, true, true);
    int p[16];
    // k.e + 4 points at Q, so negative indices reach the left samples and positive ones the top
    // samples.
    vertical_right<4>(k.e + 4, p);
    rows4(dst, stride, p);
}

void qordec_pred_4x4_diagonal_horizontal_down(uint8_t* dst, int stride, int) {
    const Edge4 k = edge4(dst, stride, true, false, true, true);
    int p[16];
    horizontal_down<4>(k.e + 4, p);
    rows4(dst, stride, p);
}

void qordec_pred_4x4_vertical_left(uint8_t* dst, int stride, int topright) {
    const Edge4 k = edge4(dst, stride, true, topright != 0, false, false);
    uint32_t r[4];
    for (int y = 0; y < 4; ++y) {
        int s[4];
        for (int x = 0; x < 4; ++x) {
            // Every second row moves one sample right: row 2 is row 0 taken one position later.
            // The highest index is 3 + 1 + 2 = 6, so the top-right samples are needed.
            const int i = x + (y >> 1);
            s[x] = (y & 1) ? f3(k.T(i), k.T(i + 1), k.T(i + 2)) : f2(k.T(i), k.T(i + 1));
        }
        r[y] = pack4(s[0], s[1], s[2], s[3]);
    }
    rows4(dst, stride, r);
}

void qordec_pred_4x4_horizontal_up(uint8_t* dst, int stride, int) {
    int l[4];
    for (int y = 0; y < 4; ++y) l[y] = dst[y * stride - 1];
    uint32_t r[4];
    for (int y = 0; y < 4; ++y) {
        int s[4];
        for (int x = 0; x < 4; ++x) {
            // z counts half-sample steps down the left column. (0, 0) gives f2(l[0], l[1]), (1, 0)
            // gives f3(l[0], l[1], l[2]), and z = 5 is the last step that still mixes two samples.
            // Beyond it the column has ended and l[3] is repeated, which also keeps i + 2 from
            // running past the array.
            const int z = x + 2 * y;
            const int i = y + (x >> 1);
            if (z > 5) {
                s[x] = l[3];
            } else if (z == 5) {
                s[x] = (l[2] + 3 * l[3] + 2) >> 2;
            } else if (z & 1) {
                s[x] = f3(l[i], l[i + 1], l[i + 2]);
            } else {
                s[x] = f2(l[i], l[i + 1]);
            }
        }
        r[y] = pack4(s[0], s[1], s[2], s[3]);
    }
    rows4(dst, stride, r);
}

// ---- Intra_8x8 kernels ----

void qordec_pred8x8l_vertical_c(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    Edge8 k{};
    filter_top(k, dst, stride, has_topleft, has_topright, false);
    int p[64];
    for (int i = 0; i < 64; ++i) p[i] = k.t(i & 7);
    store_rows8(dst, stride, p);
}

void qordec_pred8x8l_horizontal_c(uint8_t* dst, int has_topleft, int, int stride) {
    Edge8 k{};
    filter_left(k, dst, stride, has_topleft);
    for (int y = 0; y < 8; ++y) {
        const uint32_t w = splat4(static_cast<uint32_t>(k.l(y)));
        store32(dst + y * stride, w);
        store32(dst + y * stride + 4, w);
    }
}

void qordec_pred8x8l_down_left_c(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    Edge8 k{};
    // This mode reads up to t'[15], so the right half of the top edge must be filtered too.
    filter_top(k, dst, stride, has_topleft, has_topright, true);
    int p[64];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int i = x + y;
            p[8 * y + x] = (i == 14) ? (k.t(14) + 3 * k.t(15) + 2) >> 2 : f3(k.t(i), k.t(i + 1), k.t(i + 2));
        }
    }
    store_rows8(dst, stride, p);
}

void qordec_pred8x8l_down_right_c(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    Edge8 k{};
    filter_top(k, dst, stride, has_topleft, has_topright, false);
    filter_left(k, dst, stride, has_topleft);
    filter_corner(k, dst, stride);
    int p[64];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // c lies in -7..7, so at() is read from -8 to 8 and t'[8..15] are not needed.
            const int c = x - y;
            p[8 * y + x] = f3(k.at(c - 1), k.at(c), k.at(c + 1));
        }
    }
    store_rows8(dst, stride, p);
}

void qordec_pred8x8l_vertical_right_c(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    Edge8 k{};
    filter_top(k, dst, stride, has_topleft, has_topright, false);
    filter_left(k, dst, stride, has_topleft);
    filter_corner(k, dst, stride);
    int p[64];
    // k.e + 8 puts index 0 on q', the corner, as the shared template requires.
    vertical_right<8>(k.e + 8, p);
    store_rows8(dst, stride, p);
}

void qordec_pred8x8l_horizontal_down_c(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    Edge8 k{};
    filter_top(k, dst, stride, has_topleft, has_topright, false);
    filter_left(k, dst, stride, has_topleft);
    filter_corner(k, dst, stride);
    int p[64];
    horizontal_down<8>(k.e + 8, p);
    store_rows8(dst, stride, p);
}

void qordec_pred8x8l_vertical_left_c(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    Edge8 k{};
    filter_top(k, dst, stride, has_topleft, has_topright, true);
    int p[64];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // i reaches 7 + 3 = 10 and the filter reads i + 2 = 12, hence the filtered right half.
            const int i = x + (y >> 1);
            p[8 * y + x] = (y & 1) ? f3(k.t(i), k.t(i + 1), k.t(i + 2)) : f2(k.t(i), k.t(i + 1));
        }
    }
    store_rows8(dst, stride, p);
}

void qordec_pred8x8l_horizontal_up_c(uint8_t* dst, int has_topleft, int, int stride) {
    Edge8 k{};
    filter_left(k, dst, stride, has_topleft);
    int p[64];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The same walk as in the 4x4 kernel, with the column ending at l'[7]: z = 13 is the
            // last mixed step and larger z repeats l'[7].
            const int z = x + 2 * y;
            const int i = y + (x >> 1);
            int v;
            if (z > 13) {
                v = k.l(7);
            } else if (z == 13) {
                v = (k.l(6) + 3 * k.l(7) + 2) >> 2;
            } else if (z & 1) {
                v = f3(k.l(i), k.l(i + 1), k.l(i + 2));
            } else {
                v = f2(k.l(i), k.l(i + 1));
            }
            p[8 * y + x] = v;
        }
    }
    store_rows8(dst, stride, p);
}

void qordec_pred8x8l_128_dc_c(uint8_t* dst, int, int, int stride) { fill(dst, stride, 8, 128); }

void qordec_pred8x8l_left_dc_c(uint8_t* dst, int has_topleft, int, int stride) {
    Edge8 k{};
    filter_left(k, dst, stride, has_topleft);
    int s = 0;
    // The average is taken over the filtered column, unlike the 4x4 and 16x16 DC kernels, which
    // sum the raw samples.
    for (int y = 0; y < 8; ++y) s += k.l(y);
    fill(dst, stride, 8, static_cast<uint32_t>((s + 4) >> 3));
}

void qordec_pred8x8l_top_dc_c(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    Edge8 k{};
    filter_top(k, dst, stride, has_topleft, has_topright, false);
    int s = 0;
    for (int x = 0; x < 8; ++x) s += k.t(x);
    fill(dst, stride, 8, static_cast<uint32_t>((s + 4) >> 3));
}

void qordec_pred8x8l_dc_c(uint8_t* dst, int has_topleft, int has_topright, int stride) {
    Edge8 k{};
    filter_top(k, dst, stride, has_topleft, has_topright, false);
    filter_left(k, dst, stride, has_topleft);
    int s = 0;
    for (int i = 0; i < 8; ++i) s += k.t(i) + k.l(i);
    // Sixteen samples are summed, so half of 16 is added before the shift by 4.
    fill(dst, stride, 8, static_cast<uint32_t>((s + 8) >> 4));
}

// ---- Intra_16x16 kernels ----

void qordec_pred16x16_vertical_8_c(uint8_t* dst, int stride) {
    uint8_t top[16];
    memcpy(top, dst - stride, 16);
    for (int y = 0; y < 16; ++y) memcpy(dst + y * stride, top, 16);
}

void qordec_pred16x16_horizontal_8_c(uint8_t* dst, int stride) {
    for (int y = 0; y < 16; ++y) memset(dst + y * stride, dst[y * stride - 1], 16);
}

void qordec_pred16x16_dc_8_c(uint8_t* dst, int stride) {
    fill(dst, stride, 16,
         static_cast<uint32_t>((sum_top(dst, stride, 0, 16) + sum_left(dst, stride, 0, 16) + 16) >> 5));
}
void qordec_pred16x16_top_dc_8_c(uint8_t* dst, int stride) {
    fill(dst, stride, 16, static_cast<uint32_t>((sum_top(dst, stride, 0, 16) + 8) >> 4));
}
void qordec_pred16x16_left_dc_8_c(uint8_t* dst, int stride) {
    fill(dst, stride, 16, static_cast<uint32_t>((sum_left(dst, stride, 0, 16) + 8) >> 4));
}
void qordec_pred16x16_128_dc_8_c(uint8_t* dst, int stride) { fill(dst, stride, 16, 128); }

void qordec_pred16x16_plane_8_c(uint8_t* dst, int stride) {
    const uint8_t* top = dst - stride;
    auto T = [&](int x) { return static_cast<int>(top[x]); };
    auto L = [&](int y) { return static_cast<int>(dst[y * stride - 1]); };
    int h = 0, v = 0;
    for (int i = 0; i < 8; ++i) {
        // At i = 7 the second index is -1, the corner, so this mode needs all three neighbours.
        h += (i + 1) * (T(8 + i) - T(6 - i));
        v += (i + 1) * (L(8 + i) - L(6 - i));
    }
    const int b = (5 * h + 32) >> 6;
    const int c = (5 * v + 32) >> 6;
    // The value at (0, 0), seven steps before the centre both ways. As in chroma_plane, L must not
    // be used after the loop starts moving dst.
    int row = 16 * (L(15) + T(15)) - 7 * b - 7 * c + 16;
    for (int y = 0; y < 16; ++y, row += c, dst += stride) {
        int acc = row;
        // The offset lets negative plane values index the table. The slopes stay within about 717
        // either way, so acc >> 5 lies between -400 and 700 and the index stays positive.
        for (int x = 0; x < 16; ++x, acc += b) dst[x] = AVC_CROP_TABLE[(acc >> 5) + 1024];
    }
}

// ---- Chroma kernels (Cb, then Cr) ----

void qordec_chroma_pred_horizontal(uint8_t* cb, uint8_t* cr, int stride) {
    // Both planes share one stride, and each is predicted from its own neighbours.
    for (uint8_t* p : {cb, cr}) {
        for (int y = 0; y < 8; ++y) memset(p + y * stride, p[y * stride - 1], 8);
    }
}

void qordec_chroma_pred_vertical(uint8_t* cb, uint8_t* cr, int stride) {
    for (uint8_t* p : {cb, cr}) {
        uint8_t top[8];
        memcpy(top, p - stride, 8);
        for (int y = 0; y < 8; ++y) memcpy(p + y * stride, top, 8);
    }
}

void qordec_chroma_pred_plane(uint8_t* cb, uint8_t* cr, int stride) {
    chroma_plane(cb, stride);
    chroma_plane(cr, stride);
}

void qordec_chroma_pred_dc_top(uint8_t* cb, uint8_t* cr, int stride) {
    chroma_dc(cb, stride, ChromaDc::Top);
    chroma_dc(cr, stride, ChromaDc::Top);
}
void qordec_chroma_pred_dc_left(uint8_t* cb, uint8_t* cr, int stride) {
    chroma_dc(cb, stride, ChromaDc::Left);
    chroma_dc(cr, stride, ChromaDc::Left);
}
void qordec_chroma_pred_dc_full(uint8_t* cb, uint8_t* cr, int stride) {
    chroma_dc(cb, stride, ChromaDc::Full);
    chroma_dc(cr, stride, ChromaDc::Full);
}
void qordec_chroma_pred_dc_128(uint8_t* cb, uint8_t* cr, int stride) {
    fill(cb, stride, 8, 128);
    fill(cr, stride, 8, 128);
}
