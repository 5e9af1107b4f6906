// Deblocking of a completed picture, macroblock by macroblock from the records its slices left, and the
// replicated borders that motion compensation of later pictures reads.
#include <cstring>

#include "qor264d_common.h"

namespace qor264d {

namespace {

// alpha' and beta' by indexA / indexB.
const uint8_t ALPHA_TABLE[52] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   4,   4,
                                 5,  6,  7,  8,  9,  10, 12, 13, 15, 17, 20,  22,  25,  28,  32,  36,  40,  45,
                                 50, 56, 63, 71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255};
const uint8_t BETA_TABLE[52] = {0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  2,  2,
                                2, 3, 3, 3, 3, 4, 4, 4, 6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};
// tC0 by indexA and bS 1..3.
const uint8_t TC0_TABLE[52][3] = {
    {0, 0, 0},   {0, 0, 0},   {0, 0, 0},    {0, 0, 0},    {0, 0, 0},    {0, 0, 0},    {0, 0, 0},   {0, 0, 0},
    {0, 0, 0},   {0, 0, 0},   {0, 0, 0},    {0, 0, 0},    {0, 0, 0},    {0, 0, 0},    {0, 0, 0},   {0, 0, 0},
    {0, 0, 0},   {0, 0, 1},   {0, 0, 1},    {0, 0, 1},    {0, 0, 1},    {0, 1, 1},    {0, 1, 1},   {1, 1, 1},
    {1, 1, 1},   {1, 1, 1},   {1, 1, 1},    {1, 1, 2},    {1, 1, 2},    {1, 1, 2},    {1, 1, 2},   {1, 2, 3},
    {1, 2, 3},   {2, 2, 3},   {2, 2, 4},    {2, 3, 4},    {2, 3, 4},    {3, 3, 5},    {3, 4, 6},   {3, 4, 6},
    {4, 5, 7},   {4, 5, 8},   {4, 6, 9},    {5, 7, 10},   {6, 8, 11},   {6, 8, 13},   {7, 10, 14}, {8, 11, 16},
    {9, 12, 18}, {10, 13, 20}, {11, 15, 23}, {13, 17, 25},
};

int32_t clip51(int32_t v) { return v < 0 ? 0 : v > 51 ? 51 : v; }

bool is_intra(const MbRecord& r) { return r.mb_mode == kMbINxN || r.mb_mode == kMbI16x16 || r.mb_mode == kMbIPcm; }

int abs16(int v) { return v < 0 ? -v : v; }

// The coded 4x4 blocks of a macroblock with bit y * 4 + x for the block at column x, row y: the mask holds each
// 8x8 block's four bits together, so the right pair of its top row trades places with the left pair below it.
uint32_t raster_coded(const MbRecord& r) {
    const uint32_t m = r.coded_block_mask & 0xFFFFu;
    return (m & 0xC3C3u) | ((m & 0x0C0Cu) << 2) | ((m & 0x3030u) >> 2);
}

// Whether every 4x4 block of an inter macroblock has the same motion vector and reference picture: its inner
// edges without coefficients then all have strength 0.
bool uniform_motion(const MbRecord& r) {
    uint32_t first = 0;
    std::memcpy(&first, r.mv[0], sizeof first);
    for (int b = 1; b < 16; ++b) {
        uint32_t v = 0;
        std::memcpy(&v, r.mv[b], sizeof v);
        if (v != first) {
            return false;
        }
    }
    return r.ref_pic[0] == r.ref_pic[1] && r.ref_pic[0] == r.ref_pic[2] && r.ref_pic[0] == r.ref_pic[3];
}

// edge_strength for two inter macroblocks, blocks given by raster index, coded blocks by raster_coded.
inline uint8_t inter_strength(const MbRecord& p, int pb, uint32_t p_coded, const MbRecord& q, int qb,
                              uint32_t q_coded) {
    if (((p_coded >> pb) | (q_coded >> qb)) & 1u) {
        return 2;
    }
    if (p.ref_pic[(pb >> 3) * 2 + ((pb & 3) >> 1)] != q.ref_pic[(qb >> 3) * 2 + ((qb & 3) >> 1)]) {
        return 1;
    }
    const int16_t* a = p.mv[pb];
    const int16_t* b = q.mv[qb];
    return abs16(a[0] - b[0]) >= 4 || abs16(a[1] - b[1]) >= 4 ? 1 : 0;
}

// The filter parameters of one average QP under one slice's offsets: alpha, beta (0 when the edge is left alone)
// and tC0 by strength 0-3, for luma (-1 for strength 0) and for chroma (tC0 + 1, 0 for strength 0).
struct Level {
    bool on;
    int alpha;
    int beta;
    int8_t luma_tc[4];
    int8_t chroma_tc[4];
};

// Levels by average QP for the offsets of the slice being filtered; rebuilt when a macroblock of another slice
// brings other offsets.
class Levels {
public:
    // The levels for q's offsets (by average QP).
    const Level* of(const MbRecord& q) {
        if (!built_ || q.filter_offset_a != offset_a_ || q.filter_offset_b != offset_b_) {
            build(q.filter_offset_a, q.filter_offset_b);
        }
        return level_;
    }

private:
    void build(int offset_a, int offset_b) {
        for (int av = 0; av < 52; ++av) {
            Level& l = level_[av];
            const int index_a = clip51(av + offset_a);
            l.alpha = ALPHA_TABLE[index_a];
            l.beta = BETA_TABLE[clip51(av + offset_b)];
            l.on = l.alpha != 0 && l.beta != 0;
            l.luma_tc[0] = -1;
            l.chroma_tc[0] = 0;
            for (int b = 1; b < 4; ++b) {
                l.luma_tc[b] = static_cast<int8_t>(TC0_TABLE[index_a][b - 1]);
                l.chroma_tc[b] = static_cast<int8_t>(TC0_TABLE[index_a][b - 1] + 1);
            }
        }
        offset_a_ = offset_a;
        offset_b_ = offset_b;
        built_ = true;
    }
    bool built_ = false;
    int offset_a_ = 0;
    int offset_b_ = 0;
    Level level_[52];
};

// The four strengths of one edge, segment s in byte s.
inline uint32_t splat_bs(uint8_t v) { return v * 0x01010101u; }
inline uint8_t bs_at(uint32_t word, int s) { return static_cast<uint8_t>(word >> (8 * s)); }

// Whether two vectors (x in the low, y in the high 16 bits) differ by four quarter samples or more in x or y.
inline bool far_apart(uint32_t a, uint32_t b) {
    const int dx = static_cast<int16_t>(a) - static_cast<int16_t>(b);
    const int dy = static_cast<int16_t>(a >> 16) - static_cast<int16_t>(b >> 16);
    return static_cast<unsigned>(dx + 3) > 6u || static_cast<unsigned>(dy + 3) > 6u;
}

inline uint32_t mv_word(const MbRecord& r, int b) {
    uint32_t v;
    std::memcpy(&v, r.mv[b], sizeof v);
    return v;
}

// The parameters of one edge between p and q: luma, Cb, Cr.
struct EdgeFilter {
    const Level* luma;
    const Level* chroma[2];
};

void edge_filter(const MbRecord& p, const MbRecord& q, Levels& levels, EdgeFilter* f) {
    const Level* by_qp = levels.of(q);
    f->luma = by_qp + ((p.qp + q.qp + 1) >> 1);
    f->chroma[0] = by_qp + ((p.qpc_cb + q.qpc_cb + 1) >> 1);
    f->chroma[1] = by_qp + ((p.qpc_cr + q.qpc_cr + 1) >> 1);
}

// Filters one edge e (0-3) of direction dir (0: vertical edges, 1: horizontal) with strengths bs (byte s =
// segment s); chroma edges are the even ones.
template <int dir>
void filter_edge(const Qor264D_kernel_table& k, uint8_t* luma, uint8_t* const chroma[2], int stride, int cstride,
                 int e, uint32_t bs, const EdgeFilter& f) {
    const Level& l = *f.luma;
    if (l.on) {
        uint8_t* q0 = dir == 0 ? luma + 4 * e : luma + int64_t{4} * e * stride;
        if (bs == splat_bs(4)) {
            (dir == 0 ? k.luma_v_edge_strong : k.luma_h_edge_strong)(q0, stride, l.alpha, l.beta);
        } else {
            const int8_t tc0[4] = {l.luma_tc[bs_at(bs, 0)], l.luma_tc[bs_at(bs, 1)], l.luma_tc[bs_at(bs, 2)],
                                   l.luma_tc[bs_at(bs, 3)]};
            (dir == 0 ? k.luma_v_edge : k.luma_h_edge)(q0, stride, l.alpha, l.beta, tc0);
        }
    }
    if (e & 1) {
        return;
    }
    for (int c = 0; c < 2; ++c) {
        const Level& cl = *f.chroma[c];
        if (!cl.on) {
            continue;
        }
        uint8_t* q0 = dir == 0 ? chroma[c] + 2 * e : chroma[c] + int64_t{2} * e * cstride;
        if (bs == splat_bs(4)) {
            (dir == 0 ? k.chroma_v_edge_strong : k.chroma_h_edge_strong)(q0, cstride, cl.alpha, cl.beta);
        } else {
            const int8_t* t = cl.chroma_tc;
            const int8_t tc[4] = {t[bs_at(bs, 0)], t[bs_at(bs, 1)], t[bs_at(bs, 2)], t[bs_at(bs, 3)]};
            (dir == 0 ? k.chroma_v_edge : k.chroma_h_edge)(q0, cstride, cl.alpha, cl.beta, tc);
        }
    }
}

// The coded bits of the four blocks along edge position e of a macroblock (its column e for vertical edges, its
// row e for horizontal ones), segment s in bit s.
template <int dir>
inline uint32_t coded4(uint32_t coded, int e) {
    if (dir == 0) {
        const uint32_t x = (coded >> e) & 0x1111u;
        return (x & 1u) | ((x >> 3) & 2u) | ((x >> 6) & 4u) | ((x >> 9) & 8u);
    }
    return (coded >> (4 * e)) & 0xFu;
}

// Bit s of bits as byte s (0 or 1).
inline uint32_t spread4(uint32_t bits) { return (bits * 0x00204081u) & 0x01010101u; }

// Raster index of segment s on edge e (block q side) and of the block before it (p side, in the neighbour for
// edge 0).
template <int dir>
constexpr int q_block(int e, int s) {
    return dir == 0 ? s * 4 + e : e * 4 + s;
}

// Whether every 4x4 block of an inter macroblock has one vector and one reference picture, by its type alone.
inline bool one_piece(const MbRecord& r) { return r.mb_mode == kMbP16x16 || r.mb_mode == kMbPSkip; }

// The strengths of edge e between inter macroblocks p (the neighbour for e = 0, else q itself) and q; uniform
// says both move as one piece each.
template <int dir>
uint32_t inter_edge(const MbRecord& p, uint32_t p_coded, const MbRecord& q, uint32_t q_coded, int e, bool uniform) {
    const int pe = e == 0 ? 3 : e - 1;
    const uint32_t coded = coded4<dir>(q_coded, e) | coded4<dir>(p_coded, pe);
    uint32_t bs = spread4(coded) * 2;
    const uint32_t rest = ~coded & 0xFu;
    if (rest == 0) {
        return bs;
    }
    if (uniform) {
        if (p.ref_pic[0] != q.ref_pic[0] || far_apart(mv_word(p, 0), mv_word(q, 0))) {
            bs |= spread4(rest);
        }
        return bs;
    }
    for (int s = 0; s < 4; ++s) {
        if (!((rest >> s) & 1u)) {
            continue;
        }
        const int qb = q_block<dir>(e, s);
        const int pb = q_block<dir>(pe, s);
        const bool ref_differs = (e == 0 || e == 2) && p.ref_pic[(pb >> 3) * 2 + ((pb & 3) >> 1)] !=
                                                           q.ref_pic[(qb >> 3) * 2 + ((qb & 3) >> 1)];
        if (ref_differs || far_apart(mv_word(p, pb), mv_word(q, qb))) {
            bs |= 1u << (8 * s);
        }
    }
    return bs;
}

// How a macroblock's inner edges get their strengths.
enum class Inner { kIntra, kStill, kUniform, kGeneral };

template <int dir>
void deblock_dir(const Decoder* dec, const MbRecord& q, const MbRecord* nb, uint8_t* luma, uint8_t* const chroma[2],
                 int stride, int cstride, Inner inner, uint32_t q_coded, Levels& levels, EdgeFilter& f) {
    const Qor264D_kernel_table& k = dec->arch.table;
    const bool q_intra = inner == Inner::kIntra;
    if (nb != nullptr) {
        uint32_t bs;
        if (q_intra || is_intra(*nb)) {
            bs = splat_bs(4);
        } else {
            bs = inter_edge<dir>(*nb, raster_coded(*nb), q, q_coded, 0, inner != Inner::kGeneral && one_piece(*nb));
        }
        if (bs != 0) {
            EdgeFilter outer;
            edge_filter(*nb, q, levels, &outer);
            filter_edge<dir>(k, luma, chroma, stride, cstride, 0, bs, outer);
        }
    }
    if (inner == Inner::kStill) {
        return;  // no coefficients and one motion: the inner edges all have strength 0
    }
    const int step = q.transform8x8 ? 2 : 1;
    for (int e = step; e < 4; e += step) {
        const uint32_t bs = q_intra ? splat_bs(3) : inter_edge<dir>(q, q_coded, q, q_coded, e, inner == Inner::kUniform);
        if (bs != 0) {
            if (f.luma == nullptr) {
                edge_filter(q, q, levels, &f);
            }
            filter_edge<dir>(k, luma, chroma, stride, cstride, e, bs, f);
        }
    }
}

void deblock_mb(Decoder* dec, int mb_x, int mb_y, Levels& levels) {
    const MbRecord* records = dec->mb.records;
    const MbRecord& q = records[mb_y * dec->width_mbs + mb_x];
    if (q.deblock_idc == 1) {
        return;
    }
    const bool left = mb_x > 0 && (q.deblock_idc == 0 || (q.availability & kAvailA));
    const bool top = mb_y > 0 && (q.deblock_idc == 0 || (q.availability & kAvailB));
    const Picture* cur = dec->state->current_picture;
    const int stride = cur->pitch;
    const int cstride = stride / 2;
    uint8_t* luma = cur->y + int64_t{16} * mb_y * stride + 16 * mb_x;
    uint8_t* const chroma[2] = {cur->u + int64_t{8} * mb_y * cstride + 8 * mb_x,
                                cur->v + int64_t{8} * mb_y * cstride + 8 * mb_x};
    const bool q_intra = is_intra(q);
    const uint32_t q_coded = q_intra ? 0 : raster_coded(q);
    Inner inner = Inner::kIntra;
    if (!q_intra) {
        inner = !(one_piece(q) || uniform_motion(q)) ? Inner::kGeneral : q_coded == 0 ? Inner::kStill : Inner::kUniform;
    }
    EdgeFilter f{};  // the inner edges' parameters, made when the first inner edge is filtered
    deblock_dir<0>(dec, q, left ? &q - 1 : nullptr, luma, chroma, stride, cstride, inner, q_coded, levels, f);
    deblock_dir<1>(dec, q, top ? &q - dec->width_mbs : nullptr, luma, chroma, stride, cstride, inner, q_coded, levels,
                   f);
}

// Replicates the outer samples of a plane into its border of `pad` samples on every side.
// The padding width is a template argument so that each row's two fills are a few stores at every optimisation
// level, not two library calls (-O2 does not clone the function for its constant as -O3 does).
template <int pad>
void pad_plane(uint8_t* origin, int width, int height, int stride) {
    for (int y = 0; y < height; ++y) {
        uint8_t* row = origin + int64_t{y} * stride;
        std::memset(row - pad, row[0], static_cast<size_t>(pad));
        std::memset(row + width, row[width - 1], static_cast<size_t>(pad));
    }
    const size_t bytes = static_cast<size_t>(width + 2 * pad);
    for (int y = 1; y <= pad; ++y) {
        std::memcpy(origin - pad - int64_t{y} * stride, origin - pad, bytes);
        std::memcpy(origin - pad + int64_t{height - 1 + y} * stride, origin - pad + int64_t{height - 1} * stride,
                    bytes);
    }
}

}  // namespace

// Strength between block (px, py) of p and (qx, qy) of q; references compare by the pictures they denote.
uint8_t edge_strength(const MbRecord& p, int px, int py, const MbRecord& q, int qx, int qy, bool mb_edge) {
    if (is_intra(p) || is_intra(q)) {
        return mb_edge ? 4 : 3;
    }
    return inter_strength(p, py * 4 + px, raster_coded(p), q, qy * 4 + qx, raster_coded(q));
}

void deblock_rows(Decoder* dec, int32_t rows) {
    DecState* st = dec->state;
    Levels levels;
    for (int y = st->deblocked_rows; y < rows && y < dec->height_mbs; ++y) {
        for (int x = 0; x < dec->width_mbs; ++x) {
            deblock_mb(dec, x, y, levels);
        }
        st->deblocked_rows = y + 1;
    }
}

uint32_t deblock_pictrure(Decoder* dec) {
    deblock_rows(dec, dec->height_mbs);
    const Picture* cur = dec->state->current_picture;
    pad_plane<32>(cur->y, dec->luma_width, dec->luma_height, cur->pitch);
    pad_plane<16>(cur->u, dec->chroma_width, dec->chroma_height, cur->pitch / 2);
    pad_plane<16>(cur->v, dec->chroma_width, dec->chroma_height, cur->pitch / 2);
    return 0;
}

}  // namespace qor264d
