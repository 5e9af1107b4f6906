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

struct EdgeParams {
    int alpha;
    int beta;
    int index_a;
};

bool edge_params(int qp_p, int qp_q, const MbRecord& q, EdgeParams* e) {
    const int av = (qp_p + qp_q + 1) >> 1;
    e->index_a = clip51(av + q.filter_offset_a);
    const int index_b = clip51(av + q.filter_offset_b);
    e->alpha = ALPHA_TABLE[e->index_a];
    e->beta = BETA_TABLE[index_b];
    return e->alpha != 0 && e->beta != 0;
}

void deblock_mb(Decoder* dec, int mb_x, int mb_y) {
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
    uint8_t* chroma[2] = {cur->u + int64_t{8} * mb_y * cstride + 8 * mb_x,
                          cur->v + int64_t{8} * mb_y * cstride + 8 * mb_x};
    const Qor264D_kernel_table& k = dec->arch.table;
    const bool q_intra = is_intra(q);
    const uint32_t q_coded = q_intra ? 0 : raster_coded(q);
    const bool q_uniform = !q_intra && q_coded == 0 && uniform_motion(q);
    for (int dir = 0; dir < 2; ++dir) {
        const bool first_edge = dir == 0 ? left : top;
        const MbRecord& nb = dir == 0 ? records[mb_y * dec->width_mbs + mb_x - (left ? 1 : 0)]
                                      : records[(mb_y - (top ? 1 : 0)) * dec->width_mbs + mb_x];
        uint8_t bs[4][4];
        if (q_intra) {
            // Every edge of an intra macroblock is filtered at 3, its own boundary at 4.
            std::memset(bs, 3, sizeof bs);
            std::memset(bs[0], first_edge ? 4 : 0, sizeof bs[0]);
        } else {
            // Inter macroblock: only its boundary can meet an intra neighbour; the other tests read the coded
            // blocks as raster bits, so the strengths of both directions come from the same masks.
            std::memset(bs, 0, sizeof bs);
            const bool nb_intra = first_edge && is_intra(nb);
            if (nb_intra) {
                std::memset(bs[0], 4, sizeof bs[0]);
            }
            const uint32_t nb_coded = first_edge && !nb_intra ? raster_coded(nb) : 0;
            // Edges that are not filtered (odd ones of an 8x8 transform) and inner edges of a macroblock without
            // coefficients that moves as one piece keep 0.
            const int last = q_coded == 0 && q_uniform ? 1 : 4;
            for (int e = first_edge && !nb_intra ? 0 : 1; e < last; ++e) {
                if (q.transform8x8 && (e & 1)) {
                    continue;
                }
                const MbRecord& p = e == 0 ? nb : q;
                const uint32_t p_coded = e == 0 ? nb_coded : q_coded;
                for (int s = 0; s < 4; ++s) {
                    const int qb = dir == 0 ? s * 4 + e : e * 4 + s;
                    const int pb = dir == 0 ? s * 4 + (e == 0 ? 3 : e - 1) : (e == 0 ? 3 : e - 1) * 4 + s;
                    bs[e][s] = inter_strength(p, pb, p_coded, q, qb, q_coded);
                }
            }
        }
        for (int e = 0; e < 4; ++e) {
            if ((e == 0 && !first_edge) || (q.transform8x8 && (e & 1))) {
                continue;
            }
            if ((bs[e][0] | bs[e][1] | bs[e][2] | bs[e][3]) == 0) {
                continue;
            }
            const MbRecord& p = e == 0 ? nb : q;
            EdgeParams ep{};
            if (!edge_params(p.qp, q.qp, q, &ep)) {
                continue;
            }
            uint8_t* q0 = dir == 0 ? luma + 4 * e : luma + int64_t{4} * e * stride;
            if (bs[e][0] == 4) {
                (dir == 0 ? k.luma_v_edge_strong : k.luma_h_edge_strong)(q0, stride, ep.alpha, ep.beta);
            } else {
                int8_t tc0[4];
                for (int s = 0; s < 4; ++s) {
                    tc0[s] = static_cast<int8_t>(bs[e][s] ? TC0_TABLE[ep.index_a][bs[e][s] - 1] : -1);
                }
                (dir == 0 ? k.luma_v_edge : k.luma_h_edge)(q0, stride, ep.alpha, ep.beta, tc0);
            }
        }
        for (int ce = 0; ce < 2; ++ce) {
            const int e = 2 * ce;
            if ((e == 0 && !first_edge) || (bs[e][0] | bs[e][1] | bs[e][2] | bs[e][3]) == 0) {
                continue;
            }
            const MbRecord& p = e == 0 ? nb : q;
            for (int c = 0; c < 2; ++c) {
                const int qpc_p = c == 0 ? p.qpc_cb : p.qpc_cr;
                const int qpc_q = c == 0 ? q.qpc_cb : q.qpc_cr;
                EdgeParams ep{};
                if (!edge_params(qpc_p, qpc_q, q, &ep)) {
                    continue;
                }
                uint8_t* q0 = dir == 0 ? chroma[c] + 4 * ce : chroma[c] + int64_t{4} * ce * cstride;
                if (bs[e][0] == 4) {
                    (dir == 0 ? k.chroma_v_edge_strong : k.chroma_h_edge_strong)(q0, cstride, ep.alpha, ep.beta);
                } else {
                    int8_t tc[4];
                    for (int s = 0; s < 4; ++s) {
                        tc[s] = static_cast<int8_t>(bs[e][s] ? TC0_TABLE[ep.index_a][bs[e][s] - 1] + 1 : 0);
                    }
                    (dir == 0 ? k.chroma_v_edge : k.chroma_h_edge)(q0, cstride, ep.alpha, ep.beta, tc);
                }
            }
        }
    }
}

// Replicates the outer samples of a plane into its border of `pad` samples on every side.
void pad_plane(uint8_t* origin, int width, int height, int stride, int pad) {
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

uint32_t deblock_pictrure(Decoder* dec) {
    for (int y = 0; y < dec->height_mbs; ++y) {
        for (int x = 0; x < dec->width_mbs; ++x) {
            deblock_mb(dec, x, y);
        }
    }
    const Picture* cur = dec->state->current_picture;
    pad_plane(cur->y, dec->luma_width, dec->luma_height, cur->pitch, 32);
    pad_plane(cur->u, dec->chroma_width, dec->chroma_height, cur->pitch / 2, 16);
    pad_plane(cur->v, dec->chroma_width, dec->chroma_height, cur->pitch / 2, 16);
    return 0;
}

}  // namespace qor264d
