// Inter reconstruction: motion compensation of P_Skip and partitioned macroblocks through the kernel table,
// then the residual of the coded blocks.
#include "qor264d_common.h"

namespace qor264d {

namespace {

// Keeps the integer position of a block within -24 .. size + 8 so that every read stays in the bordered plane.
int32_t limit_mv(int32_t mv, int32_t pos, int32_t size) {
    const int32_t at = pos + (mv >> 2);
    if (at < -24) {
        return (-24 - pos) * 4;
    }
    if (at > size + 8) {
        return (size + 8 - pos) * 4;
    }
    return mv;
}

// One block: luma with the kernel of its size class (run a second time dx/dy further for the oblong shapes),
// chroma once.
void mc_block(Decoder* dec, const PartDesc& d, int32_t ref_idx, const int16_t* mv, int32_t luma_class,
              int32_t second_dx, int32_t second_dy) {
    const MbContext& m = dec->mb;
    const Picture* cur = dec->state->current_picture;
    const Picture* ref = dec->list0[ref_idx];
    const int32_t stride = cur->pitch;
    const int32_t cstride = stride / 2;
    const int32_t mvx = limit_mv(mv[0], 16 * m.mb_x + d.x, cur->width);
    const int32_t mvy = limit_mv(mv[1], 16 * m.mb_y + d.y, cur->height);
    const Qor264D_kernel_table& k = dec->arch.table;
    const int64_t luma_at = int64_t{16} * m.mb_y * stride + 16 * m.mb_x + d.luma_offset;
    uint8_t* dst = cur->y + luma_at;
    const uint8_t* src = ref->y + luma_at + (mvx >> 2) + int64_t{mvy >> 2} * stride;
    const Qor264D_qpel_fn luma = k.qpel[16 * luma_class + 4 * (mvy & 3) + (mvx & 3)];
    if (d.x == 0 && d.y == 0) {
        // Four rows of the reference and of the picture one cache line ahead, the next four at the next
        // macroblock: by the time decoding gets there, the lines its motion most likely reads are loaded.
        const int64_t ahead = 64 + int64_t{4 * (m.mb_x & 3)} * stride;
        for (int r = 0; r < 4; ++r) {
            __builtin_prefetch(src + ahead + r * stride);
            __builtin_prefetch(dst + ahead + r * stride, 1);
        }
    }
    luma(dst, src, stride);
    if (second_dx != 0 || second_dy != 0) {
        const int64_t step = second_dx + int64_t{second_dy} * stride;
        luma(dst + step, src + step, stride);
    }
    const int64_t chroma_at = int64_t{8} * m.mb_y * cstride + 8 * m.mb_x + d.chroma_offset;
    const int64_t chroma_mv = (mvx >> 3) + int64_t{mvy >> 3} * cstride;
    const Qor264D_chroma_mc_fn chroma = k.chroma_mc[d.chroma_class];
    if (d.x == 0 && d.y == 0) {
        // Likewise for chroma: a cache line holds eight macroblocks, two rows each time cover them in four.
        // Unrolled by pragma: -O2 leaves the loop, and its planes in memory, otherwise.
        const int64_t ahead = 64 + int64_t{2 * (m.mb_x & 3)} * cstride;
        const uint8_t* const at[4] = {cur->u + chroma_at + ahead, cur->v + chroma_at + ahead,
                                      ref->u + chroma_at + chroma_mv + ahead, ref->v + chroma_at + chroma_mv + ahead};
#pragma GCC unroll 4
        for (const uint8_t* a : at) {
            __builtin_prefetch(a);
            __builtin_prefetch(a + cstride);
        }
    }
    chroma(cur->u + chroma_at, ref->u + chroma_at + chroma_mv, cstride, d.height / 2, mvx & 7, mvy & 7);
    chroma(cur->v + chroma_at, ref->v + chroma_at + chroma_mv, cstride, d.height / 2, mvx & 7, mvy & 7);
}

}  // namespace

// Position (x, y) in luma samples of the 4x4 blocks in standard block order.
const uint8_t BLK_4x4_SCAN_XY[16][2] = {{0, 0}, {4, 0}, {0, 4},  {4, 4},  {8, 0}, {12, 0}, {8, 4},  {12, 4},
                                        {0, 8}, {4, 8}, {0, 12}, {4, 12}, {8, 8}, {12, 8}, {8, 12}, {12, 12}};

void add_chroma_residual(Decoder* dec) {
    const MbContext& m = dec->mb;
    const Picture* cur = dec->state->current_picture;
    const int32_t cstride = cur->pitch / 2;
    const uint32_t mask = m.cur->coded_block_mask;
    const int64_t at = int64_t{8} * m.mb_y * cstride + 8 * m.mb_x;
    // Only the coded blocks, found bit by bit: bits 0-3 Cb, 4-7 Cr.
    for (uint32_t bits = (mask >> 16) & 0xFFu; bits != 0; bits &= bits - 1) {
        const int j = __builtin_ctz(bits);
        uint8_t* plane = j < 4 ? cur->u : cur->v;
        dec->arch.table.idct4x4_add(plane + at + m.d8x8[j & 3].chroma_offset, m.p_residual + 256 + 16 * j, cstride);
    }
}

void add_luma_residual_4x4(Decoder* dec) {
    const MbContext& m = dec->mb;
    const Picture* cur = dec->state->current_picture;
    const int32_t stride = cur->pitch;
    uint8_t* origin = cur->y + int64_t{16} * m.mb_y * stride + 16 * m.mb_x;
    for (uint32_t bits = m.cur->coded_block_mask & 0xFFFFu; bits != 0; bits &= bits - 1) {
        const int k = __builtin_ctz(bits);
        dec->arch.table.idct4x4_add(origin + BLK_4x4_SCAN_XY[k][0] + int64_t{BLK_4x4_SCAN_XY[k][1]} * stride,
                                    m.p_residual + 16 * k, stride);
    }
}

void mc_skip(Decoder* dec) {
    const MbContext& m = dec->mb;
    mc_block(dec, m.d16x16, 0, m.cur->mv[0], 0, 0, 0);
}

void inter_mb_reconstruct(Decoder* dec) {
    MbContext& m = dec->mb;
    const MbRecord& r = *m.cur;
    const bool sub = m.sub_count[0] != 1 || m.sub_count[1] != 1 || m.sub_count[2] != 1 || m.sub_count[3] != 1;
    if (!sub) {
        switch (r.mb_mode) {
            case kMbP16x16:
                mc_block(dec, m.d16x16, r.ref_idx[0], r.mv[0], 0, 0, 0);
                break;
            case kMbP16x8:
                for (const PartDesc& d : m.d16x8) {
                    mc_block(dec, d, r.ref_idx[d.blk8], r.mv[d.raster4], 1, 8, 0);
                }
                break;
            case kMbP8x16:
                for (const PartDesc& d : m.d8x16) {
                    mc_block(dec, d, r.ref_idx[d.blk8], r.mv[d.raster4], 1, 0, 8);
                }
                break;
            default:
                for (const PartDesc& d : m.d8x8) {
                    mc_block(dec, d, r.ref_idx[d.blk8], r.mv[d.raster4], 1, 0, 0);
                }
                break;
        }
    } else {
        for (int b = 0; b < 4; ++b) {
            const int32_t w = m.sub_width[b];
            const int32_t h = m.sub_height[b];
            if (w == 8 && h == 8) {
                mc_block(dec, m.d8x8[b], r.ref_idx[b], r.mv[m.d8x8[b].raster4], 1, 0, 0);
            } else if (w == 8) {
                for (const PartDesc& d : m.d8x4[b]) {
                    mc_block(dec, d, r.ref_idx[b], r.mv[d.raster4], 2, 4, 0);
                }
            } else if (h == 8) {
                for (const PartDesc& d : m.d4x8[b]) {
                    mc_block(dec, d, r.ref_idx[b], r.mv[d.raster4], 2, 0, 4);
                }
            } else {
                for (const PartDesc& d : m.d4x4[b]) {
                    mc_block(dec, d, r.ref_idx[b], r.mv[d.raster4], 2, 0, 0);
                }
            }
        }
    }
    if (r.transform8x8) {
        const Picture* cur = dec->state->current_picture;
        const int32_t stride = cur->pitch;
        uint8_t* origin = cur->y + int64_t{16} * m.mb_y * stride + 16 * m.mb_x;
        for (int b = 0; b < 4; ++b) {
            if (r.coded_block_mask & (0xFu << (4 * b))) {
                dec->arch.table.idct8x8_add(origin + m.d8x8[b].luma_offset, m.p_residual + 64 * b, stride);
            }
        }
    } else {
        add_luma_residual_4x4(dec);
    }
    add_chroma_residual(dec);
}

}  // namespace qor264d
