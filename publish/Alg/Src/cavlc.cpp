// The CAVLC macroblock layer: macroblock types, intra modes, inter partitions with their vectors,
// coded_block_pattern, QP changes, the residual blocks with their dequantisation, and I_PCM samples.
#include <cstring>
#include <initializer_list>

#include "qor264d_common.h"

namespace qor264d {

// Luma DC coefficient k of the zig-zag scan goes to entry 0 of the block at that matrix position.
const uint16_t LUMA_DC_ZIGZAG_SCAN[16] = {0, 16, 32, 128, 48, 64, 80, 96, 144, 160, 176, 192, 112, 208, 224, 240};

namespace {

// The caches are 16 entries wide. Luma block (x, y) sits at columns 8 to 11 from row 1 on, so p -
// 1 is the block to the left and p - 16 the block above, even at the macroblock edge. pos(0, 0) is
// 24 and pos(3, 3) is 75.
constexpr int pos(int x, int y) { return (y + 1) * 16 + 8 + x; }
// Chroma shares the count cache with luma: columns 4 and 5, rows 1 and 2 for c = 0 and rows 4 and
// 5 for c = 1. Rows 0 and 3 hold the neighbours above, which is why the planes are three rows
// apart.
constexpr int chroma_pos(int c, int x, int y) { return (y + 1 + 3 * c) * 16 + 4 + x; }

constexpr uint32_t kErr = QOR264D_ERR_STREAM;

// Takes 64 bits so that a product of level and scale can be clamped before it is narrowed, instead
// of wrapping.
int16_t sat16(int64_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// nC from the counts left of and above cache position p; 128 marks an unavailable neighbour.
int32_t nc_at(const uint8_t* cache, int p) {
    // Real counts are at most 16, so a sum of 128 or more means a neighbour is unavailable. Left 3
    // and above 4 average to 4; 128 and 5 give 133, and the mask leaves 5; 128 twice gives 256,
    // which masks to 0.
    const int32_t a = cache[p - 1] + cache[p - 16];
    return (a >= 128 ? a : (a + 1) >> 1) & 127;
}

uint32_t fail(Decoder* dec, const char* msg) {
    QOR264D_LOG(dec, msg);
    return kErr;
}

}  // namespace

// Zeroes only the macroblock's own entries, leaving the neighbour row and column intact. Blocks
// that coded_block_pattern skips then count as 0 when later blocks derive their nC.
void clear_count_cache(MbContext& m) {
    for (int y = 0; y < 4; ++y) {
        std::memset(m.count_cache + pos(0, y), 0, 4);
    }
    for (int c = 0; c < 2; ++c) {
        for (int y = 0; y < 2; ++y) {
            std::memset(m.count_cache + chroma_pos(c, 0, y), 0, 2);
        }
    }
}

void clear_residual(MbContext& m, bool i16, int luma_cbp, int chroma_cbp) {
    // Only the regions this macroblock may write are cleared: the residual adds read no block whose coded bit
    // stays clear.
    if (i16) {
        // Intra 16x16 clears all luma whatever the pattern says, because the DC transform can
        // write entry 0 of every block while the AC levels are absent.
        std::memset(m.p_residual, 0, 256 * sizeof(int16_t));
    } else {
        for (int b8 = 0; b8 < 4; ++b8) {
            if (luma_cbp & (1 << b8)) {
                std::memset(m.p_residual + 64 * b8, 0, 64 * sizeof(int16_t));
            }
        }
    }
    // Any chroma residual clears both planes, 64 entries each after the 256 of luma, so a plane
    // whose DC count is 0 still holds zeros when AC levels follow.
    if (chroma_cbp != 0) {
        std::memset(m.p_residual + 256, 0, 128 * sizeof(int16_t));
    }
}

// Expects coef in scan order and a cleared luma residual. The DC values go to entry 0 of their
// blocks and the transform then works in place. Every luma bit is set afterwards, since one DC
// level can spread to all 16 blocks.
void put_luma_dc(Decoder* dec, const int32_t* coef, const uint32_t* dq4) {
    for (int i = 0; i < 16; ++i) {
        dec->mb.p_residual[LUMA_DC_ZIGZAG_SCAN[i]] = sat16(coef[i]);
    }
    dec->arch.table.luma_dc(dec->mb.p_residual, static_cast<int>(dq4[0]));
    dec->mb.cur->coded_block_mask = 0xFFFF;
}

void put_chroma_dc(Decoder* dec, int c, const int32_t* coef, bool intra) {
    int16_t* blocks = dec->mb.p_residual + 256 + 64 * c;
    for (int i = 0; i < 4; ++i) {
        blocks[16 * i] = sat16(coef[i]);
    }
    // The 4x4 scaling tables are ordered as luma and two chroma planes for intra, then the same
    // for inter, so inter with c = 1 uses table 5. Chroma is scaled with its own QP, qpc[c].
    const uint32_t* dqc = dec->dequant4_tab[(intra ? 0 : 3) + 1 + c][dec->qpc[c]];
    dec->arch.table.chroma_dc(blocks, static_cast<int>(dqc[0]));
    // Mask bits 0 to 15 are luma blocks, 16 to 19 the first chroma plane and 20 to 23 the second.
    // All four bits are set because the DC transform mixes the four values.
    dec->mb.cur->coded_block_mask |= 0xFu << (16 + 4 * c);
}

namespace {

// Levels of one block dequantised straight into the column-order block: scan maps scanning positions to block
// entries.
inline void place_levels(int16_t* block, const int32_t* level, const uint8_t* at, int32_t n, const uint8_t* scan,
                         const uint32_t* dq) {
    for (int32_t i = 0; i < n; ++i) {
        const int idx = scan[at[i]];
        // The 64-bit operand keeps the sign: a 32-bit level times the unsigned scale would turn
        // negative levels into large positive values. Adding 32 before the shift rounds: level 3
        // with scale 160 gives (480 + 32) >> 6 = 8.
        block[idx] = sat16((int64_t{level[i]} * dq[idx] + 32) >> 6);
    }
}

// Reads the blocks in stream order: the Intra 16x16 DC block, luma by 8x8 quarter, both chroma DC
// blocks, then chroma AC. Each count must enter the cache before the next block is read, because
// nC selects that block's code table. The first failure returns at once, leaving mask, counts and
// residual partly filled.
uint32_t cavlc_residual_blocks(Decoder* dec, RbspReader& bs) {
    MbContext& m = dec->mb;
    MbRecord& r = *m.cur;
    uint8_t* cc = m.count_cache;
    r.coded_block_mask = 0;
    const bool i16 = r.mb_mode == kMbI16x16;
    clear_residual(m, i16, m.cbp & 15, m.cbp >> 4);
    clear_count_cache(m);
    const bool intra = r.mb_mode == kMbINxN || r.mb_mode == kMbI16x16;
    const int32_t qp = dec->qp;
    const uint32_t* dq4 = dec->dequant4_tab[intra ? 0 : 3][qp];
    int32_t coef[16];
    int32_t level[16];
    uint8_t at[16];
    int32_t tc = 0;
    if (i16) {
        std::memset(coef, 0, sizeof(coef));
        // The DC block borrows the nC of luma block 0. Its own count is not stored in the cache:
        // only the AC counts serve as context for later blocks.
        if (residual_block_cavlc(bs, nc_at(cc, pos(0, 0)), 16, coef, &tc) != 0) {
            return fail(dec, "cavlc_residual : i16x16 : residual_block_cavlc failed!\n");
        }
        if (tc > 0) {
            put_luma_dc(dec, coef, dq4);
        }
    }
    for (int b8 = 0; b8 < 4; ++b8) {
        // A clear bit means that no bits were sent for this quarter; its four counts remain at the
        // 0 set above.
        if (!(m.cbp & (1 << b8))) {
            continue;
        }
        if (r.transform8x8) {
            // Four interleaved 4x4 scans: coefficient i of the k-th goes to position 4 i + k of the 8x8 scan.
            int16_t* block = m.p_residual + 64 * b8;
            const uint32_t* dq8 = dec->dequant8_tab[intra ? 0 : 1][qp];
            bool any = false;
            for (int k = 0; k < 4; ++k) {
                const int blk = 4 * b8 + k;
                const int p = pos(BLK_4x4_SCAN_XY[blk][0] / 4, BLK_4x4_SCAN_XY[blk][1] / 4);
                // Each interleaved part is coded like an ordinary 4x4 block, with its own nC and
                // its own stored count, although all four parts feed one 8x8 transform.
                if (residual_block_cavlc_levels(bs, nc_at(cc, p), 16, level, at, &tc) != 0) {
                    return fail(dec, "cavlc_residual : dct8x8 : residual_block_cavlc failed in sub4x4 part!\n");
                }
                cc[p] = static_cast<uint8_t>(tc);
                any = any || tc > 0;
                for (int32_t i = 0; i < tc; ++i) {
                    // For example, position 3 of part k = 2 becomes position 14 of the 8x8 scan.
                    at[i] = static_cast<uint8_t>(4 * at[i] + k);
                }
                place_levels(block, level, at, tc, kZigzag8x8Transposed, dq8);
            }
            if (any) {
                // The 8x8 transform covers four 4x4 blocks, so levels in any one part mark all
                // four bits.
                r.coded_block_mask |= 0xFu << (4 * b8);
            }
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            const int blk = 4 * b8 + k;
            const int p = pos(BLK_4x4_SCAN_XY[blk][0] / 4, BLK_4x4_SCAN_XY[blk][1] / 4);
            // Intra 16x16 blocks carry 15 AC levels, as their DC came separately. Moving the scan
            // table on by one entry below maps level position 0 to the second scan entry, so the
            // DC value already in the block is not overwritten.
            if (residual_block_cavlc_levels(bs, nc_at(cc, p), i16 ? 15 : 16, level, at, &tc) != 0) {
                return fail(dec, "cavlc_residual : dct4x4 : residual_block_cavlc failed!\n");
            }
            cc[p] = static_cast<uint8_t>(tc);
            if (tc > 0) {
                r.coded_block_mask |= 1u << blk;
                place_levels(m.p_residual + 16 * blk, level, at, tc, kZigzag4x4Transposed + (i16 ? 1 : 0), dq4);
            }
        }
    }
    // The chroma part of the pattern is 0 for no residual, 1 for DC only and 2 for DC plus AC.
    const int chroma_cbp = m.cbp >> 4;
    if (chroma_cbp >= 1) {
        for (int c = 0; c < 2; ++c) {
            std::memset(coef, 0, sizeof(coef));
            // An nC of -1 selects the code table for the four chroma DC levels, which depends on
            // no neighbour.
            if (residual_block_cavlc(bs, -1, 4, coef, &tc) != 0) {
                return fail(dec, "cavlc_residual : chroma dc : residual_block_cavlc failed!\n");
            }
            if (tc > 0) {
                put_chroma_dc(dec, c, coef, intra);
            }
        }
    }
    if (chroma_cbp == 2) {
        // AC starts only after the DC blocks of both planes have been read. The 15 levels skip the
        // DC entry, as for Intra 16x16 luma.
        for (int c = 0; c < 2; ++c) {
            const uint32_t* dqc = dec->dequant4_tab[(intra ? 0 : 3) + 1 + c][dec->qpc[c]];
            for (int k = 0; k < 4; ++k) {
                const int p = chroma_pos(c, k & 1, k >> 1);
                if (residual_block_cavlc_levels(bs, nc_at(cc, p), 15, level, at, &tc) != 0) {
                    return fail(dec, "cavlc_residual : chroma ac : residual_block_cavlc failed!\n");
                }
                cc[p] = static_cast<uint8_t>(tc);
                if (tc > 0) {
                    r.coded_block_mask |= 1u << (16 + 4 * c + k);
                    place_levels(m.p_residual + 256 + 64 * c + 16 * k, level, at, tc, kZigzag4x4Transposed + 1, dqc);
                }
            }
        }
    }
    return 0;
}

// The residual of one macroblock, read through one RbspReader.
uint32_t cavlc_residual(Decoder* dec, BitStream* bs) {
    RbspReader r(bs);
    const uint32_t rc = cavlc_residual_blocks(dec, r);
    // The result is held until finish has run, so the reader is closed on the error path as well.
    r.finish(bs);
    return rc;
}

}  // namespace

// Copies the counts out of the cache into the macroblock's record in raster order: luma at 4 * y +
// x, chroma at 4 * c + 2 * y + x. It has to run after the residual has been read.
void save_counts(MbContext& m) {
    MbRecord& r = *m.cur;
    for (int y = 0; y < 4; ++y) {
        std::memcpy(r.luma_counts + 4 * y, m.count_cache + pos(0, y), 4);
    }
    for (int c = 0; c < 2; ++c) {
        for (int y = 0; y < 2; ++y) {
            std::memcpy(r.chroma_counts + 4 * c + 2 * y, m.count_cache + chroma_pos(c, 0, y), 2);
        }
    }
}

// Serves macroblocks without residual blocks: I_PCM passes 16 and a skipped macroblock 0, the
// counts their neighbours must see when deriving nC.
void set_all_counts(MbContext& m, uint8_t v) {
    for (int y = 0; y < 4; ++y) {
        std::memset(m.count_cache + pos(0, y), v, 4);
    }
    for (int c = 0; c < 2; ++c) {
        for (int y = 0; y < 2; ++y) {
            std::memset(m.count_cache + chroma_pos(c, 0, y), v, 2);
        }
    }
    save_counts(m);
}

// Has to follow every change of dec->qp, as qpc is a cached derivation of it. The sum is clipped
// to 0..51 before the table lookup: QP 2 with offset -5 uses entry 0.
void set_qpc(Decoder* dec) {
    const Pps* pps = dec->active_pps;
    auto clip = [](int32_t v) { return v < 0 ? 0 : v > 51 ? 51 : v; };
    dec->qpc[0] = kQpToQpc[clip(dec->qp + pps->chroma_qp_index_offset)];
    dec->qpc[1] = kQpToQpc[clip(dec->qp + pps->second_chroma_qp_index_offset)];
}

namespace {

// mb_qp_delta: values outside -26..25 are refused.
uint32_t qp_update(Decoder* dec, BitStream* bs) {
    const int32_t d = se_v(bs);
    if (d < -26 || d > 25) {
        return fail(dec, "cavlc_decode_mb : mb_qp_delta exceeds range [-26,25]!\n");
    }
    if (d != 0) {
        // QP wraps within 0..51, and the added 52 keeps the dividend positive. QP 50 with delta 5
        // becomes 107 % 52 = 3; QP 3 with delta -10 becomes 45.
        dec->qp = (dec->qp + d + 52) % 52;
        set_qpc(dec);
    }
    return 0;
}

}  // namespace

// Takes the macroblock's own copy of the running QP, so it must come after the QP delta has been
// applied. The copy is separate because I_PCM needs a value that differs from the running one.
void store_qp(Decoder* dec) {
    dec->mb.mb_qp = dec->qp;
    dec->mb.mb_qpc[0] = dec->qpc[0];
    dec->mb.mb_qpc[1] = dec->qpc[1];
}

// Sets each 8x8 quarter to one undivided 8x8 part, in samples. Larger partitions rely on this too:
// the test for the 8x8 transform flag looks at sub_count for every inter type.
void single_partitions(MbContext& m) {
    for (int b = 0; b < 4; ++b) {
        m.sub_count[b] = 1;
        m.sub_width[b] = 8;
        m.sub_height[b] = 8;
    }
}

// I_PCM: QP 0 for deblocking; the QP the next macroblock predicts from stays as it was.
void set_pcm_qp(Decoder* dec) {
    const Pps* pps = dec->active_pps;
    auto clip = [](int32_t v) { return v < 0 ? 0 : v > 51 ? 51 : v; };
    dec->mb.mb_qp = 0;
    // With a luma QP of 0 the offset alone is the index, so negative offsets clip to entry 0.
    dec->mb.mb_qpc[0] = kQpToQpc[clip(pps->chroma_qp_index_offset)];
    dec->mb.mb_qpc[1] = kQpToQpc[clip(pps->second_chroma_qp_index_offset)];
}

namespace {

uint32_t decode_cbp(Decoder* dec, BitStream* bs, bool intra) {
    const uint32_t code = read_ue(bs);
    // The bound protects the 48-entry table lookup. Intra and inter map the same code to different
    // patterns; in the result, bits 0 to 3 are the luma quarters and the bits above are the chroma
    // value.
    if (code >= 48) {
        return fail(dec, "decode_cbp : cbp exceeds 47!\n");
    }
    dec->mb.cbp = CBP_MAP[code][intra ? 0 : 1];
    return 0;
}

uint32_t cavlc_get_i4x4_pred_mode(Decoder* dec, BitStream* bs) {
    MbContext& m = dec->mb;
    uint32_t flag = 0;
    // The flag is in the stream only if the picture parameter set allows the 8x8 transform;
    // otherwise it counts as 0 and no bit is read.
    if (dec->active_pps->transform_8x8_mode_flag) {
        if (bs_read_n_bits(bs, 1, &flag) != 0) {
            return kErr;
        }
    }
    m.cur->transform8x8 = static_cast<int32_t>(flag);
    const int count = flag ? 4 : 16;
    for (int k = 0; k < count; ++k) {
        const int x = flag ? 2 * (k & 1) : BLK_4x4_SCAN_XY[k][0] / 4;
        const int y = flag ? 2 * (k >> 1) : BLK_4x4_SCAN_XY[k][1] / 4;
        const int p = pos(x, y);
        // The predicted mode is the smaller of the left and above modes. A negative entry on
        // either side makes the minimum negative, and DC prediction, mode 2, takes its place.
        int pred = m.intra_cache[p - 1] < m.intra_cache[p - 16] ? m.intra_cache[p - 1] : m.intra_cache[p - 16];
        if (pred < 0) {
            pred = 2;
        }
        uint32_t prev = 0;
        if (bs_read_n_bits(bs, 1, &prev) != 0) {
            return kErr;
        }
        int mode = pred;
        if (!prev) {
            uint32_t rem = 0;
            if (bs_read_n_bits(bs, 3, &rem) != 0) {
                return kErr;
            }
            // The predicted mode has its own one-bit code, so the 3-bit remainder leaves it out.
            // With pred 4, remainder 3 means mode 3 and remainder 4 means mode 5, which covers
            // modes 0 to 8.
            mode = static_cast<int>(rem) < pred ? static_cast<int>(rem) : static_cast<int>(rem) + 1;
        }
        m.intra_cache[p] = static_cast<int8_t>(mode);
        if (flag) {
            // An 8x8 mode fills all four 4x4 entries, so that blocks to the right and below find
            // it at whichever entry they look up.
            m.intra_cache[p + 1] = m.intra_cache[p + 16] = m.intra_cache[p + 17] = static_cast<int8_t>(mode);
        }
    }
    return 0;
}

// Expects mb_type in the intra numbering 0 to 25; for P slices the caller has already subtracted
// 5. Type 0 is INxN, 1 to 24 are Intra 16x16 and 25 is I_PCM, which returns early because it has
// no prediction modes, QP delta or residual.
uint32_t decode_intra_mb_cavlc(Decoder* dec, BitStream* bs, uint32_t mb_type) {
    MbContext& m = dec->mb;
    MbRecord& r = *m.cur;
    single_partitions(m);
    m.part_count = 1;
    if (mb_type == 25) {
        r.mb_mode = kMbIPcm;
        // The samples start on a byte boundary, so the alignment must come before the first one is
        // read.
        bs_byte_align(bs, 0);
        decode_intra_pcm(dec, bs);
        m.cbp = 0x3F;
        r.coded_block_mask = 0xFFFF;
        set_all_counts(m, 16);
        set_pcm_qp(dec);
        return 0;
    }
    if (mb_type == 0) {
        r.mb_mode = kMbINxN;
    } else {
        r.mb_mode = kMbI16x16;
        // The type packs prediction mode, chroma pattern and luma pattern. Type 18 gives mode 17 &
        // 3 = 1, chroma (18 - 13) >> 2 = 1 and all luma bits, so cbp is 16 | 15 = 31.
        m.i16_mode = static_cast<int32_t>((mb_type - 1) & 3);
        m.cbp = static_cast<uint16_t>(mb_type < 13 ? ((mb_type - 1) >> 2) << 4 : (((mb_type - 13) >> 2) << 4) | 15);
    }
    if (dec->active_pps->constrained_intra_pred_flag && dec->slice_type == 0) {
        constrained_intra_pred_mb_update(dec);
    }
    if (r.mb_mode == kMbINxN && cavlc_get_i4x4_pred_mode(dec, bs) != 0) {
        return fail(dec, "decode_intra_mb_cavlc : cavlc_get_i4x4_pred_mode failed!\n");
    }
    const uint32_t chroma = read_ue(bs);
    if (chroma >= 4) {
        return fail(dec, "decode_intra_mb_cavlc : chroma_pred_mode error!\n");
    }
    m.chroma_mode = static_cast<int32_t>(chroma);
    if (r.mb_mode == kMbINxN && decode_cbp(dec, bs, true) != 0) {
        return fail(dec, "decode_intra_mb_cavlc : decode_cbp failed!\n");
    }
    // Intra 16x16 carries a QP delta even with a pattern of 0, because its luma DC block is always
    // present.
    if (m.cbp != 0 || r.mb_mode == kMbI16x16) {
        const uint32_t rc = qp_update(dec, bs);
        if (rc != 0) {
            return rc;
        }
    }
    store_qp(dec);
    // Called even when the pattern is 0, since it also resets the coded mask and the count cache
    // that save_counts copies.
    uint32_t rc = cavlc_residual(dec, bs);
    if (rc != 0) {
        return fail(dec, "decode_intra_mb_cavlc : cavlc_residual failed!\n");
    }
    save_counts(m);
    rc = intra_mb_reconstrut(dec);
    IQOR264D_MB_OUT_INFO_S* info = dec->mb_out_info;
    if (r.mb_mode == kMbI16x16) {
        info->iIntra16x16++;
    } else if (r.transform8x8) {
        // The counters count blocks, not macroblocks: 4 for 8x8 prediction and 16 for 4x4.
        info->iIntra8x8 += 4;
    } else {
        info->iIntra4x4 += 16;
    }
    return rc;
}

// Reads one ref_idx of the range num_ref_idx_l0_active_minus1 and checks that the list holds the picture.
uint32_t read_ref(Decoder* dec, BitStream* bs, bool ref0, int32_t* ref) {
    const uint32_t range = static_cast<uint32_t>(dec->slice.num_ref_idx_l0_active_minus1);
    uint32_t v = 0;
    // With a single active reference, or the P8x8 type that implies reference 0, no bits are read
    // and the index is 0. The list check below still applies to it.
    if (range > 0 && !ref0) {
        te_v(bs, range, &v);
    }
    if (v > range || static_cast<int32_t>(v) >= dec->list0_len || dec->list0[v] == nullptr) {
        return kErr;
    }
    *ref = static_cast<int32_t>(v);
    return 0;
}

uint32_t read_mvd(BitStream* bs, int32_t* mvd) {
    mvd[0] = se_v(bs);
    // The horizontal difference comes first in the stream, then the vertical one; INT32_MIN in
    // either is refused.
    mvd[1] = se_v(bs);
    return mvd[0] == INT32_MIN || mvd[1] == INT32_MIN ? kErr : 0;
}

}  // namespace

// One partition: predict, add the difference, write the caches.
void predict_partition(Decoder* dec, int x, int y, int w, int h, int ref, const int32_t* mvd, int shape) {
    MbContext& m = dec->mb;
    // The predictor is computed from the ref and vector caches, so partitions must pass through
    // here in decoding order, each stored before the next is predicted. The result packs x in the
    // low 16 bits and y in the high 16.
    const uint32_t mvp = get_mvp(m.ref_cache, m.mv_cache, ref, w, pos(x, y), shape);
    // The sum is formed in 64 bits because a 32-bit difference plus the predictor could overflow.
    // set_partition keeps the low 16 bits, so vectors wrap: 32767 + 1 becomes -32768.
    const int64_t mvx = static_cast<int16_t>(mvp & 0xFFFF) + int64_t{mvd[0]};
    const int64_t mvy = static_cast<int16_t>(mvp >> 16) + int64_t{mvd[1]};
    set_partition(dec, x, y, w, h, ref, static_cast<int32_t>(mvx), static_cast<int32_t>(mvy));
}

namespace {

uint32_t decode_inter_mb_cavlc(Decoder* dec, BitStream* bs, uint32_t mb_type) {
    MbContext& m = dec->mb;
    MbRecord& r = *m.cur;
    static const int8_t kModes[5] = {kMbP16x16, kMbP16x8, kMbP8x16, kMbP8x8, kMbP8x8Ref0};
    r.mb_mode = kModes[mb_type];
    single_partitions(m);
    // Marks the macroblock's own blocks with -2 before any partition is stored, so that references
    // left from earlier use of the cache are not taken for partitions of this macroblock.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            m.ref_cache[pos(x, y)] = -2;
        }
    }
    IQOR264D_MB_OUT_INFO_S* info = dec->mb_out_info;
    int32_t ref[4] = {0, 0, 0, 0};
    int32_t mvd[2] = {0, 0};
    const bool ref0 = r.mb_mode == kMbP8x8Ref0;
    if (mb_type == 0) {
        m.part_count = 1;
        info->iInter16x16++;
        if (read_ref(dec, bs, false, &ref[0]) != 0) {
            return fail(dec, "get_p16x16_ref_mvd : ref_idx exceeds max_ref_idx!\n");
        }
        if (read_mvd(bs, mvd) != 0) {
            return fail(dec, "cavlc_decode_mb : get refidx and mv failed!\n");
        }
        predict_partition(dec, 0, 0, 4, 4, ref[0], mvd, 0);
    } else if (mb_type == 1 || mb_type == 2) {
        const bool h = mb_type == 1;
        m.part_count = 2;
        (h ? info->iInter16x8 : info->iInter8x16) += 2;
        // Both reference indices precede both vectors in the stream, hence two loops. In the
        // second, the other partition's predictor can already use the vector just stored.
        for (int k = 0; k < 2; ++k) {
            if (read_ref(dec, bs, false, &ref[k]) != 0) {
                static const char* const kMsg[2][2] = {
                    {"get_p8x16_ref_mvd : first part ref_idx error!\n", "get_p8x16_ref_mvd : second part ref_idx error!\n"},
                    {"get_p16x8_ref_mvd : first part ref_idx error!\n", "get_p16x8_ref_mvd : second part ref_idx error!\n"}};
                return fail(dec, kMsg[h][k]);
            }
        }
        for (int k = 0; k < 2; ++k) {
            if (read_mvd(bs, mvd) != 0) {
                return fail(dec, "cavlc_decode_mb : get refidx and mv failed!\n");
            }
            if (h) {
                predict_partition(dec, 0, 2 * k, 4, 2, ref[k], mvd, 6);
            } else {
                predict_partition(dec, 2 * k, 0, 2, 4, ref[k], mvd, 7);
            }
        }
    } else {
        m.part_count = 4;
        info->iInter8x8 += 4;
        // All four sub types come first, then all four references, then the vectors, so each stage
        // needs a loop of its own.
        for (int b = 0; b < 4; ++b) {
            const uint32_t t = read_ue(bs);
            if (t >= 4) {
                return fail(dec, "cavlc_get_p8x8_ref_mvd : sub_mb_type error!\n");
            }
            static const int32_t kCount[4] = {1, 2, 2, 4};
            static const int32_t kW[4] = {8, 8, 4, 4};
            static const int32_t kH[4] = {8, 4, 8, 4};
            m.sub_count[b] = kCount[t];
            m.sub_width[b] = kW[t];
            m.sub_height[b] = kH[t];
        }
        for (int b = 0; b < 4; ++b) {
            if (read_ref(dec, bs, ref0, &ref[b]) != 0) {
                return fail(dec, "cavlc_get_p8x8_ref_mvd : ref_idx error!\n");
            }
        }
        for (int b = 0; b < 4; ++b) {
            const int bx = 2 * (b & 1);
            const int by = 2 * (b >> 1);
            const int sw = m.sub_width[b] / 4;
            const int sh = m.sub_height[b] / 4;
            for (int s = 0; s < m.sub_count[b]; ++s) {
                // Positions are in 4x4 units. Two 8x4 parts step down, two 4x8 parts step right,
                // and 4x4 parts go in raster order: s = 3 lands at bx + 1, by + 1. An undivided
                // 8x8 part stays at bx, by.
                const int x = bx + (sw == 1 ? (s & 1) : 0);
                const int y = by + (sw == 1 ? (s >> 1) : s) * (sh == 1 ? 1 : 0);
                if (read_mvd(bs, mvd) != 0) {
                    return fail(dec, "cavlc_decode_mb : get refidx and mv failed!\n");
                }
                predict_partition(dec, x, y, sw, sh, ref[b], mvd, 8);
            }
        }
    }
    save_inter_record(dec);
    if (decode_cbp(dec, bs, false) != 0) {
        return fail(dec, "cavlc_decode_mb : decode_cbp failed!\n");
    }
    const bool no_sub = m.sub_count[0] == 1 && m.sub_count[1] == 1 && m.sub_count[2] == 1 && m.sub_count[3] == 1;
    // The transform flag is read only if no quarter is split below 8x8, since an 8x8 transform
    // must not cross a partition edge, and only if luma residual follows.
    if (no_sub && dec->active_pps->transform_8x8_mode_flag && (m.cbp & 15)) {
        uint32_t flag = 0;
        if (bs_read_n_bits(bs, 1, &flag) != 0) {
            return kErr;
        }
        r.transform8x8 = static_cast<int32_t>(flag);
    }
    // Without residual there is no QP delta; the running QP is still stored below.
    if (m.cbp != 0) {
        const uint32_t rc = qp_update(dec, bs);
        if (rc != 0) {
            return rc;
        }
    }
    store_qp(dec);
    if (cavlc_residual(dec, bs) != 0) {
        return fail(dec, "cavlc_decode_mb : cavlc_residual failed!\n");
    }
    save_counts(m);
    inter_mb_reconstruct(dec);
    return 0;
}

}  // namespace

uint32_t te_v(BitStream* bs, uint32_t range, uint32_t* value) {
    // With just two possible values the code is a single inverted bit: 1 means 0 and 0 means 1.
    // Longer ranges use ue(v), where the result is not checked against range; read_ref does that.
    if (range < 2) {
        uint32_t bit = 0;
        const uint32_t rc = bs_read_n_bits(bs, 1, &bit);
        *value = !bit;
        return rc;
    }
    return ue_v(bs, value);
}

void set_partition(Decoder* dec, int32_t x, int32_t y, int32_t w, int32_t h, int32_t ref, int32_t mvx, int32_t mvy) {
    MbContext& m = dec->mb;
    const int16_t mv[2] = {static_cast<int16_t>(mvx), static_cast<int16_t>(mvy)};
    // x, y, w and h are in 4x4 units. Each covered entry gets the reference and vector, because
    // later predictions look up single neighbouring blocks.
    for (int j = y; j < y + h; ++j) {
        const int p = pos(x, j);
        std::memset(m.ref_cache + p, static_cast<int8_t>(ref), static_cast<size_t>(w));
        for (int i = 0; i < w; ++i) {
            std::memcpy(m.mv_cache[p + i], mv, sizeof mv);
        }
    }
}

void save_inter_record(Decoder* dec) {
    MbContext& m = dec->mb;
    MbRecord& r = *m.cur;
    // Both loops unrolled by pragma, as -O3 has them.
#pragma GCC unroll 4
    for (int b = 0; b < 4; ++b) {
        // References are chosen per 8x8 quarter, so the entry of its top-left 4x4 block stands for
        // the whole quarter.
        const int8_t ref = m.ref_cache[pos(2 * (b & 1), 2 * (b >> 1))];
        r.ref_idx[b] = ref;
        // The picture pointer is stored beside the index; a negative index or one beyond the list
        // gives null.
        r.ref_pic[b] = ref >= 0 && ref < dec->list0_len ? dec->list0[ref] : nullptr;
    }
#pragma GCC unroll 4
    for (int y = 0; y < 4; ++y) {
        std::memcpy(r.mv[y * 4], m.mv_cache[pos(0, y)], sizeof r.mv[0] * 4);
    }
}

uint32_t decode_intra_pcm(Decoder* dec, BitStream* bs) {
    const MbContext& m = dec->mb;
    const Picture* cur = dec->state->current_picture;
    const int32_t stride = cur->pitch;
    const int32_t cstride = stride / 2;
    uint32_t rc = 0;
    // Samples go straight into the current picture. With stride 64, macroblock (2, 1) starts at 16
    // * 64 + 32 = 1056 in luma and 8 * 32 + 16 = 272 in chroma. The 64-bit factor keeps the offset
    // from overflowing.
    uint8_t* y = cur->y + int64_t{16} * m.mb_y * stride + 16 * m.mb_x;
    for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 16; ++i) {
            uint32_t v = 0;
            // A failed read does not stop the loops; its code is ORed into the result, which is
            // returned after all 384 samples.
            rc |= bs_read_n_bits(bs, 8, &v);
            y[int64_t{j} * stride + i] = static_cast<uint8_t>(v);
        }
    }
    for (uint8_t* plane : {cur->u, cur->v}) {
        uint8_t* c = plane + int64_t{8} * m.mb_y * cstride + 8 * m.mb_x;
        for (int j = 0; j < 8; ++j) {
            for (int i = 0; i < 8; ++i) {
                uint32_t v = 0;
                rc |= bs_read_n_bits(bs, 8, &v);
                c[int64_t{j} * cstride + i] = static_cast<uint8_t>(v);
            }
        }
    }
    return rc;
}

uint32_t cavlc_decode_mb(Decoder* dec) {
    MbContext& m = dec->mb;
    BitStream* bs = dec->bs;
    MbRecord& r = *m.cur;
    r.coded_block_mask = 0;
    m.cbp = 0;
    // Clears the references up front, so an intra macroblock keeps none from earlier use of the
    // record.
    for (auto& p : r.ref_pic) {
        p = nullptr;
    }
    if (dec->slice_type == 2) {
        const uint32_t mb_type = read_ue(bs);
        if (mb_type > 25) {
            return fail(dec, "cavlc_decode_mb : mb_type error!\n");
        }
        return decode_intra_mb_cavlc(dec, bs, mb_type);
    }
    // A negative skip_run means that the next run has yet to be read, a positive one that skipped
    // macroblocks are pending, and 0 that a coded macroblock follows. With a run of 2, two calls
    // skip, and the third reads mb_type and sets -1 again.
    if (m.skip_run < 0) {
        uint32_t run = 0;
        ue_v(bs, &run);
        if (run > static_cast<uint32_t>(dec->mb_count)) {
            return fail(dec, "cavlc_decode_mb : mb_skip_run exceeds pic_mb_count!\n");
        }
        m.skip_run = static_cast<int32_t>(run);
    }
    if (m.skip_run > 0) {
        r.mb_mode = kMbPSkip;
        single_partitions(m);
        m.part_count = 1;
        set_all_counts(m, 0);
        // A skipped macroblock has no vector in the stream. It is derived from the context, stored
        // for the whole 16x16 area with reference 0, and saved before motion compensation.
        const uint32_t mv = pskip_mv(&m);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                m.ref_cache[pos(x, y)] = -2;
            }
        }
        set_partition(dec, 0, 0, 4, 4, 0, static_cast<int16_t>(mv & 0xFFFF), static_cast<int16_t>(mv >> 16));
        save_inter_record(dec);
        store_qp(dec);
        mc_skip(dec);
        m.skip_run--;
        dec->mb_out_info->iSkip++;
        return 0;
    }
    const uint32_t mb_type = read_ue(bs);
    if (mb_type > 30) {
        return fail(dec, "cavlc_decode_mb : mb_type error!\n");
    }
    m.skip_run = -1;
    // In P slices types 0 to 4 are inter and 5 to 30 are the intra types shifted by 5, so 30
    // becomes 25, I_PCM.
    if (mb_type >= 5) {
        return decode_intra_mb_cavlc(dec, bs, mb_type - 5);
    }
    return decode_inter_mb_cavlc(dec, bs, mb_type);
}

}  // namespace qor264d
