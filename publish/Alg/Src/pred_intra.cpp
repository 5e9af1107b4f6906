// Intra reconstruction: prediction through the kernel table, checked against the neighbours available, block
// by block, each followed by its residual.
#include "qor264d_common.h"

namespace qor264d {

namespace {

// At least one of these neighbours (1 A, 2 B, 4 C, 8 D) must be present for the mode.
const uint8_t PRED_I16x16_AVAILABLE[4] = {2, 1, 15, 11};
// Indexed by luma mode and shared by the 4x4 and 8x8 paths. Entry 2 is not consulted, as DC is
// handled before the lookup.
const uint8_t PRED_I4x4_AVAILABLE[9] = {2, 1, 15, 2, 11, 11, 11, 2, 1};
// Chroma numbers its modes differently: 1 needs the left neighbour and 2 the top one, the reverse
// of the luma tables.
const uint8_t PRED_IC_AVAILABLE[4] = {15, 1, 2, 11};
// DC variant by the left and top bits of an availability code: none 7, left 5, top 4, both 6.
const uint8_t IC_DC_NEIGHBOR_MAP[16] = {7, 5, 4, 6, 7, 5, 4, 6, 7, 5, 4, 6, 7, 5, 4, 6};

// DC is mode 2 for luma but mode 0 for chroma, so the two constants can't be swapped.
constexpr int32_t kModeDc = 2;
constexpr int32_t kChromaDc = 0;

// Must match the layout that mb_update and mb_save use: column 3, row 1 is at 2 * 16 + 8 + 3 = 43.
int cache_pos(int x, int y) { return (y + 1) * 16 + 8 + x; }

}  // namespace

// Needs the availability codes and the modes in intra_cache to be ready. On a bad mode it returns
// at once, leaving the blocks already reconstructed in the picture.
uint32_t intra_mb_reconstrut(Decoder* dec) {
    MbContext& m = dec->mb;
    const MbRecord& r = *m.cur;
    const Qor264D_kernel_table& k = dec->arch.table;
    const Picture* cur = dec->state->current_picture;
    const int32_t stride = cur->pitch;
    uint8_t* origin = cur->y + int64_t{16} * m.mb_y * stride + 16 * m.mb_x;
    const uint32_t flags = m.avail16;
    if (r.mb_mode == kMbI16x16) {
        const int32_t mode = m.i16_mode;
        if (mode == kModeDc) {
            // DC works with whatever is there: flags of 6 (B and C) select entry 4, the variant
            // using the top row alone.
            k.pred16x16[IC_DC_NEIGHBOR_MAP[flags & 15]](origin, stride);
        } else if (mode >= 0 && mode < 4 && (flags & PRED_I16x16_AVAILABLE[mode])) {
            k.pred16x16[mode](origin, stride);
        } else {
            QOR264D_LOG(dec, "intra_mb_reconstrut : intra 16x16 predict mode error!\n");
            return QOR264D_ERR_STREAM;
        }
        add_luma_residual_4x4(dec);
    } else if (r.transform8x8) {
        for (int j = 0; j < 4; ++j) {
            // One mode per 8x8 block, read at its top-left 4x4 position: block 3 reads column 2,
            // row 2, at 58.
            const int32_t mode = m.intra_cache[cache_pos((j & 1) * 2, (j >> 1) * 2)];
            const uint32_t t = m.avail8[j];
            uint8_t* dst = origin + (j & 1) * 8 + int64_t{(j >> 1) * 8} * stride;
            if (mode == kModeDc) {
                // The A and B bits pick one of four DC kernels, 9 to 12; D and C are passed as
                // separate arguments.
                k.pred8x8l[9 + (t & 3)](dst, t & 8, t & 4, stride);
            } else if (mode >= 0 && mode < 9 && (t & PRED_I4x4_AVAILABLE[mode])) {
                k.pred8x8l[mode](dst, t & 8, t & 4, stride);
            } else {
                QOR264D_LOG(dec, "intra_mb_reconstrut : intra 8x8 predict mode error!\n");
                return QOR264D_ERR_STREAM;
            }
            if (r.coded_block_mask & (1u << (4 * j))) {
                k.idct8x8_add(dst, m.p_residual + 64 * j, stride);
            }
        }
    } else {
        // Follows the standard block order, and each residual is added before the next prediction,
        // since later blocks predict from these finished samples.
        for (int blk = 0; blk < 16; ++blk) {
            const int x = BLK_4x4_SCAN_XY[blk][0];
            const int y = BLK_4x4_SCAN_XY[blk][1];
            const int32_t mode = m.intra_cache[cache_pos(x / 4, y / 4)];
            uint32_t t = m.avail4[blk];
            if (mode != kModeDc) {
                if (mode < 0 || mode >= 9 || !(t & PRED_I4x4_AVAILABLE[mode])) {
                    dec->log_fxn(dec->user0, dec->user1, 1, "intra_mb_reconstrut : intra 4x4 predict mode error!\n");
                    return QOR264D_ERR_STREAM;
                }
                // DC keeps the full code to choose its variant, while the other modes get only the
                // C bit.
                t &= 4;
            }
            uint8_t* dst = origin + x + int64_t{y} * stride;
            k.pred4x4[mode](dst, stride, static_cast<int>(t));
            if (r.coded_block_mask & (1u << blk)) {
                k.idct4x4_add(dst, m.p_residual + 16 * blk, stride);
            }
        }
    }
    const int32_t cstride = stride / 2;
    const int64_t chroma_at = int64_t{8} * m.mb_y * cstride + 8 * m.mb_x;
    const int32_t c = m.chroma_mode;
    if (c == kChromaDc) {
        k.pred_chroma[IC_DC_NEIGHBOR_MAP[flags & 15]](cur->u + chroma_at, cur->v + chroma_at, cstride);
    } else if (c > 0 && c < 4 && (flags & PRED_IC_AVAILABLE[c])) {
        k.pred_chroma[c](cur->u + chroma_at, cur->v + chroma_at, cstride);
    } else {
        QOR264D_LOG(dec, "intra_mb_reconstrut : chroma predict mode error!\n");
        return QOR264D_ERR_STREAM;
    }
    // Comes last because the residual is added onto the predicted samples of both planes.
    add_chroma_residual(dec);
    return 0;
}

}  // namespace qor264d
