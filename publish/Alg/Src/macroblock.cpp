// Macroblock context: the per-macroblock records, the neighbour caches filled before and saved after every
// macroblock, the intra availability codes, the partition descriptors and motion-vector prediction.
#include <cstring>
#include <initializer_list>

#include "qor264d_common.h"

namespace qor264d {

namespace {

// Room for 384 16-bit coefficients: sixteen luma blocks of 16, then from index 256 eight chroma
// blocks of 16, so (256 + 128) * 2 = 768 bytes.
constexpr int kResidualBytes = 768;

MbRecord make_invalid(uint16_t cbp) {
    MbRecord r{};
    r.mb_mode = -1;  // 255 as an unsigned byte
    for (auto& v : r.ref_idx) {
        v = -2;
    }
    for (auto& v : r.intra_modes) {
        v = -1;
    }
    r.cbp = cbp;
    return r;
}

// Cache position of the luma 4x4 block at column x, row y of the current macroblock.
constexpr int pos(int x, int y) { return (y + 1) * 16 + 8 + x; }

void set_mv(int16_t (*mv)[2], int p, const int16_t* src) {
    mv[p][0] = src[0];
    mv[p][1] = src[1];
}

void zero_mv(int16_t (*mv)[2], int p) {
    mv[p][0] = 0;
    mv[p][1] = 0;
}

// Orders a and b, then clamps c between them: for (4, -2, 9) the bounds are -2 and 4, so the
// result is 4.
int16_t median3(int16_t a, int16_t b, int16_t c) {
    const int16_t lo = a < b ? a : b;
    const int16_t hi = a < b ? b : a;
    return c < lo ? lo : c > hi ? hi : c;
}

// Horizontal part in the low half, vertical in the high half. The casts to uint16_t stop a
// negative component from spreading its sign into the other half: {-1, 2} gives 0x0002FFFF.
uint32_t pack(const int16_t* mv) {
    return static_cast<uint16_t>(mv[0]) | (static_cast<uint32_t>(static_cast<uint16_t>(mv[1])) << 16);
}

// Turns the neighbour flags (1 A, 2 B, 4 C, 8 D) into one code for each block size. It has to run
// again whenever avail changes, because the codes are copies.
void intra_codes(MbContext* m) {
    const uint32_t f = m->avail;
    const bool a = f & kAvailA;
    const bool b = f & kAvailB;
    m->avail16 = static_cast<uint8_t>(f);
    // The samples above and to the right of the first 8x8 block still belong to the macroblock
    // above, so its C bit follows B, not C.
    m->avail8[0] = static_cast<uint8_t>((f & (kAvailA | kAvailB | kAvailD)) | (b ? kAvailC : 0));
    m->avail8[1] = static_cast<uint8_t>(kAvailA | (b ? kAvailB | kAvailD : 0) | (f & kAvailC));
    // Block 2 finds B and C inside this macroblock (6), while A and D both come from the left one.
    // Block 3 gets 11, without C, since what lies to its upper right is decoded later.
    m->avail8[2] = static_cast<uint8_t>(a ? 15 : 6);
    m->avail8[3] = 11;
    const uint8_t top_row = static_cast<uint8_t>(b ? 15 : 1);
    const uint8_t left_col = static_cast<uint8_t>(a ? 15 : 6);
    // Starts with all neighbours present, which remains true for blocks 6, 9, 12 and 14; the
    // stores below correct the rest.
    for (int k = 0; k < 16; ++k) {
        m->avail4[k] = 15;
    }
    m->avail4[0] = m->avail8[0];
    m->avail4[1] = m->avail4[4] = top_row;
    m->avail4[5] = m->avail8[1];
    m->avail4[2] = m->avail4[8] = m->avail4[10] = left_col;
    // One store each: -O2 keeps a loop over a list of these positions, the list in memory.
    m->avail4[3] = m->avail4[7] = m->avail4[11] = m->avail4[13] = m->avail4[15] = 11;
}

}  // namespace

const MbRecord invalid_intra_neighbor = make_invalid(0x1CF);
const MbRecord invalid_inter_neighbor = make_invalid(0);

// The buffer arrives zeroed and aligned from mm_malloc. A failure also marks the memory manager
// unhealthy, so later mm_malloc calls on it return null too.
uint32_t mb_init(Decoder* dec) {
    dec->mb.p_residual = static_cast<int16_t*>(mm_malloc(&dec->mm, kResidualBytes, kAlign));
    if (dec->mb.p_residual == nullptr) {
        QOR264D_LOG(dec, "mb_init : p_residual malloc failed!\n");
        return QOR264D_ERR_MALLOC;
    }
    return 0;
}

void mb_reset(Decoder* dec) {
    dec->state->last_decoded_mb = -1;
    dec->state->deblocked_rows = 0;
}

// Precomputes the geometry of every partition shape. The two pitches are baked into the offsets,
// so this must run after they are set and again if they change.
void block_init(Decoder* dec) {
    MbContext* m = &dec->mb;
    const int32_t ls = dec->luma_pitch;
    const int32_t cs = dec->chroma_pitch;
    auto fill = [ls, cs](PartDesc* d, int x, int y, int w, int h, int lc, int cc) {
        d->x = x;
        d->y = y;
        d->blk8 = (y / 8) * 2 + x / 8;
        // y is a multiple of 4 and a row holds four blocks, so y already equals (y / 4) * 4: the
        // block at (8, 4) gets 2 + 4 = 6.
        d->raster4 = x / 4 + y;
        d->luma_offset = x + y * ls;
        d->chroma_offset = x / 2 + (y / 2) * cs;
        d->width = w;
        d->height = h;
        d->luma_class = lc;
        d->chroma_class = cc;
    };
    fill(&m->d16x16, 0, 0, 16, 16, 0, 0);
    // The classes shrink with the block width a kernel covers. A 16x8 partition takes luma class
    // 1, an 8x8 kernel run twice, but its chroma is still 8 wide and stays in class 0.
    fill(&m->d16x8[0], 0, 0, 16, 8, 1, 0);
    fill(&m->d16x8[1], 0, 8, 16, 8, 1, 0);
    fill(&m->d8x16[0], 0, 0, 8, 16, 1, 1);
    fill(&m->d8x16[1], 8, 0, 8, 16, 1, 1);
    for (int b = 0; b < 4; ++b) {
        const int x = (b & 1) * 8;
        const int y = (b >> 1) * 8;
        fill(&m->d8x8[b], x, y, 8, 8, 1, 1);
        fill(&m->d8x4[b][0], x, y, 8, 4, 2, 1);
        fill(&m->d8x4[b][1], x, y + 4, 8, 4, 2, 1);
        fill(&m->d4x8[b][0], x, y, 4, 8, 2, 2);
        fill(&m->d4x8[b][1], x + 4, y, 4, 8, 2, 2);
        fill(&m->d4x4[b][0], x, y, 4, 4, 2, 2);
        fill(&m->d4x4[b][1], x + 4, y, 4, 4, 2, 2);
        fill(&m->d4x4[b][2], x, y + 4, 4, 4, 2, 2);
        fill(&m->d4x4[b][3], x + 4, y + 4, 4, 4, 2, 2);
    }
}

// Makes n the current macroblock and loads its borders into the caches, which are 16 entries wide:
// the current blocks start at 24, with D at 7, B at 8 to 11, C at 12 and A at 23, 39, 55 and 71.
// Call it once per macroblock, after the neighbours have been saved.
void mb_update(Decoder* dec, int32_t n) {
    MbContext* m = &dec->mb;
    const int32_t width = dec->width_mbs;
    m->mb_addr = n;
    m->mb_x = n % width;
    m->mb_y = n / width;
    // The first macroblock of a slice has no predecessor to take a QP from, so it starts from the
    // slice QP with a delta of zero.
    if (n == m->first_mb) {
        m->prev_qp_delta = 0;
        m->prev_qp = dec->slice_qp;
    } else {
        // The delta must be taken before prev_qp is overwritten: going from 26 to 28 leaves a
        // delta of 2. A repeated call for the same macroblock would turn it into 0.
        m->prev_qp_delta = dec->qp - m->prev_qp;
        m->prev_qp = dec->qp;
    }
    MbRecord* records = m->records;
    m->cur = &records[n];
    if (n + 2 < dec->mb_count) {
        // The record two macroblocks on, last written a picture ago: fetched while this one decodes.
        const char* next = reinterpret_cast<const char*>(&records[n + 2]);
        for (size_t at = 0; at < sizeof(MbRecord); at += 64) {
            __builtin_prefetch(next + at, 1);
        }
        // And its upper neighbour, a row of records back and likely out of the first-level cache.
        if (n + 2 >= width) {
            const char* above = reinterpret_cast<const char*>(&records[n + 2 - width]);
            for (size_t at = 0; at < sizeof(MbRecord); at += 64) {
                __builtin_prefetch(above + at, 0);
            }
        }
    }
    m->cur->transform8x8 = 0;
    m->avail = 0;
    // The column to the right of the macroblock is never available. For the block at column 3, row
    // 1 (position 43), get_mvp looks up C at 43 + 1 - 16 = 28, finds -2 here and falls back to D.
    for (int y = 1; y <= 4; ++y) {
        m->ref_cache[y * 16 + 12] = -2;
        zero_mv(m->mv_cache, y * 16 + 12);
    }
    const int32_t first = m->first_mb;
    // Top-left D.
    if (m->mb_x > 0 && n - width - 1 >= first) {
        m->avail |= kAvailD;
        m->topleft = &records[n - width - 1];
        m->ref_cache[7] = m->topleft->ref_idx[3];
        set_mv(m->mv_cache, 7, m->topleft->mv[15]);
    } else {
        m->topleft = &invalid_intra_neighbor;
        m->ref_cache[7] = -2;
        zero_mv(m->mv_cache, 7);
    }
    // Left A.
    if (m->mb_x > 0 && n - 1 >= first) {
        m->avail |= kAvailA;
        const MbRecord* l = m->left = &records[n - 1];
        for (int y = 0; y < 4; ++y) {
            const int p = (y + 1) * 16 + 7;
            m->intra_cache[p] = l->intra_modes[y * 4 + 3];
            // References are kept per 8x8 block, so the right column has two: rows 0 and 1 read
            // entry 1, rows 2 and 3 entry 3.
            m->ref_cache[p] = l->ref_idx[y < 2 ? 1 : 3];
            set_mv(m->mv_cache, p, l->mv[y * 4 + 3]);
            set_mv(m->mvd_cache, p, l->mvd[y * 4 + 3]);
            m->count_cache[p] = l->luma_counts[y * 4 + 3];
        }
        // Chroma counts share the cache at columns 4 and 5, with the left border in column 3: Cb
        // uses rows 1 and 2, Cr rows 4 and 5.
        for (int y = 0; y < 2; ++y) {
            m->count_cache[(y + 1) * 16 + 3] = l->chroma_counts[y * 2 + 1];
            m->count_cache[(y + 4) * 16 + 3] = l->chroma_counts[4 + y * 2 + 1];
        }
    } else {
        m->left = &invalid_intra_neighbor;
        for (int y = 0; y < 4; ++y) {
            const int p = (y + 1) * 16 + 7;
            m->intra_cache[p] = -1;
            m->ref_cache[p] = -2;
            zero_mv(m->mv_cache, p);
            zero_mv(m->mvd_cache, p);
            // 128 marks a missing neighbour, as distinct from one that is present with a count of
            // 0.
            m->count_cache[p] = 128;
        }
        for (int y = 0; y < 2; ++y) {
            m->count_cache[(y + 1) * 16 + 3] = 128;
            m->count_cache[(y + 4) * 16 + 3] = 128;
        }
    }
    // Top-right C.
    if (m->mb_x < width - 1 && n - width + 1 >= first) {
        m->avail |= kAvailC;
        m->topright = &records[n - width + 1];
        // C touches this macroblock only with its bottom-left corner, hence 8x8 block 2 and 4x4
        // block 12.
        m->ref_cache[12] = m->topright->ref_idx[2];
        set_mv(m->mv_cache, 12, m->topright->mv[12]);
    } else {
        m->topright = &invalid_intra_neighbor;
        m->ref_cache[12] = -2;
        zero_mv(m->mv_cache, 12);
    }
    // Top B.
    if (n - width >= first) {
        m->avail |= kAvailB;
        const MbRecord* t = m->top = &records[n - width];
        std::memcpy(m->intra_cache + 8, t->intra_modes + 12, 4);
        m->ref_cache[8] = m->ref_cache[9] = t->ref_idx[2];
        m->ref_cache[10] = m->ref_cache[11] = t->ref_idx[3];
        std::memcpy(m->mv_cache[8], t->mv[12], sizeof t->mv[0] * 4);
        std::memcpy(m->mvd_cache[8], t->mvd[12], sizeof t->mvd[0] * 4);
        std::memcpy(m->count_cache + 8, t->luma_counts + 12, 4);
        for (int x = 0; x < 2; ++x) {
            m->count_cache[4 + x] = t->chroma_counts[2 + x];
            m->count_cache[3 * 16 + 4 + x] = t->chroma_counts[6 + x];
        }
    } else {
        m->top = &invalid_intra_neighbor;
        for (int x = 0; x < 4; ++x) {
            const int p = 8 + x;
            m->intra_cache[p] = -1;
            m->ref_cache[p] = -2;
            zero_mv(m->mv_cache, p);
            zero_mv(m->mvd_cache, p);
            m->count_cache[p] = 128;
        }
        for (int x = 0; x < 2; ++x) {
            m->count_cache[4 + x] = 128;
            m->count_cache[3 * 16 + 4 + x] = 128;
        }
    }
    intra_codes(m);
    // Keeps the flags as they are before constrained_intra_pred_mb_update can clear some; mb_save
    // stores this copy.
    m->avail_saved = m->avail;
}

// Hides inter neighbours (modes above 3) from intra prediction. Must follow mb_update, which sets
// the flags and pointers. The motion and count caches stay as loaded, because only intra
// prediction is restricted.
void constrained_intra_pred_mb_update(Decoder* dec) {
    MbContext* m = &dec->mb;
    if ((m->avail & kAvailA) && m->left->mb_mode > 3) {
        m->avail &= ~kAvailA;
        for (int y = 0; y < 4; ++y) {
            m->intra_cache[(y + 1) * 16 + 7] = -1;
        }
    }
    if ((m->avail & kAvailB) && m->top->mb_mode > 3) {
        m->avail &= ~kAvailB;
        for (int x = 0; x < 4; ++x) {
            m->intra_cache[8 + x] = -1;
        }
    }
    if ((m->avail & kAvailD) && m->topleft->mb_mode > 3) {
        m->avail &= ~kAvailD;
        m->topleft = &invalid_intra_neighbor;
    }
    if ((m->avail & kAvailC) && m->topright->mb_mode > 3) {
        m->avail &= ~kAvailC;
        m->topright = &invalid_intra_neighbor;
    }
    intra_codes(m);
}

// Writes the finished macroblock back to its record, from which mb_update loads the borders of
// later ones. The record's mb_mode must be set first, as it steers most of what follows.
void mb_save(Decoder* dec) {
    MbContext* m = &dec->mb;
    MbRecord* r = m->cur;
    r->sub_partitioned = 0;
    for (int b = 0; b < 4; ++b) {
        if (m->sub_count[b] != 1) {
            r->sub_partitioned = 1;
        }
    }
    r->availability = static_cast<uint8_t>(m->avail_saved);
    r->cbp = m->cbp;
    r->qp = static_cast<uint8_t>(m->mb_qp);
    r->qpc_cb = m->mb_qpc[0];
    r->qpc_cr = m->mb_qpc[1];
#pragma GCC unroll 4
    for (int y = 0; y < 4; ++y) {
        if (r->mb_mode == kMbINxN) {
            std::memcpy(r->intra_modes + 4 * y, m->intra_cache + pos(0, y), 4);
        } else {
            // Macroblocks without per-block modes count as DC (2) when a neighbour reads them,
            // unlike the -1 of a missing one.
            std::memset(r->intra_modes + 4 * y, 2, 4);
        }
    }
    const bool intra = r->mb_mode >= 0 && r->mb_mode <= 3;
    if (intra) {
        // -1 says present but without a reference. Were it -2, get_mvp would treat this neighbour
        // as absent and could take its fallback to D or A wrongly.
        for (auto& v : r->ref_idx) {
            v = -1;
        }
        for (auto& v : r->mv) {
            v[0] = v[1] = 0;
        }
    }
    if (dec->active_pps != nullptr && dec->active_pps->entropy_coding_mode_flag) {
        r->chroma_mode = static_cast<uint8_t>(intra ? m->chroma_mode : 0);
        if (intra || r->mb_mode == kMbPSkip) {
#pragma GCC unroll 16
            for (int k = 0; k < 16; ++k) {
                // Only the right column and bottom row are cleared, seven of the sixteen entries,
                // because mb_update loads no others from a neighbour.
                if ((k & 3) == 3 || k >= 12) {
                    r->mvd[k][0] = r->mvd[k][1] = 0;
                }
            }
        }
    }
    r->deblock_idc = dec->slice.disable_deblocking_filter_idc;
    r->filter_offset_a = dec->slice.slice_alpha_c0_offset_div2 * 2;
    r->filter_offset_b = dec->slice.slice_beta_offset_div2 * 2;
}

// Predicts the motion vector of the partition at cache position p, w blocks wide, for reference r.
// The whole 16x16 block has p = 24 and w = 4, so A is 23, B is 8 and C is 12, with D at 7 when C
// is unavailable.
uint32_t get_mvp(const int8_t* ref_cache, const int16_t (*mv_cache)[2], int32_t r, int32_t w, int32_t p,
                 int32_t shape) {
    const int a = p - 1;
    const int b = p - 16;
    int c = p + w - 16;
    if (ref_cache[c] == -2) {
        c = p - 17;
    }
    // Two partitions side by side: the left one, at 24, prefers A and the right one C. Shape 6 is
    // the stacked pair, upper B and lower A. If the preferred neighbour uses another reference,
    // the general rule below decides.
    if (shape == 7) {
        if (p == 24) {
            if (ref_cache[a] == r) {
                return pack(mv_cache[a]);
            }
        } else if (ref_cache[c] == r) {
            return pack(mv_cache[c]);
        }
    } else if (shape == 6) {
        if (p == 24) {
            if (ref_cache[b] == r) {
                return pack(mv_cache[b]);
            }
        } else if (ref_cache[a] == r) {
            return pack(mv_cache[a]);
        }
    }
    const int matches = (ref_cache[a] == r) + (ref_cache[b] == r) + (ref_cache[c] == r);
    if (matches == 1) {
        return pack(mv_cache[ref_cache[a] == r ? a : ref_cache[b] == r ? b : c]);
    }
    // With just A available its vector is taken even though its reference differs; a median with
    // two zero vectors would distort it.
    if (matches == 0 && ref_cache[b] == -2 && ref_cache[c] == -2 && ref_cache[a] != -2) {
        return pack(mv_cache[a]);
    }
    const int16_t out[2] = {median3(mv_cache[a][0], mv_cache[b][0], mv_cache[c][0]),
                            median3(mv_cache[a][1], mv_cache[b][1], mv_cache[c][1])};
    return pack(out);
}

uint32_t get_16x16_mvp(const int8_t* ref_cache, const int16_t (*mv_cache)[2], int32_t r) {
    return get_mvp(ref_cache, mv_cache, r, 4, 24, 0);
}

// A skipped macroblock gets a zero vector if A or B is missing, or if either has reference 0 and
// no motion. Call it before constrained_intra_pred_mb_update, which would clear A and B for inter
// neighbours.
uint32_t pskip_mv(const MbContext* m) {
    if (!(m->avail & kAvailA) || !(m->avail & kAvailB)) {
        return 0;
    }
    const int a = 23;
    const int b = 8;
    if ((m->ref_cache[a] == 0 && m->mv_cache[a][0] == 0 && m->mv_cache[a][1] == 0) ||
        (m->ref_cache[b] == 0 && m->mv_cache[b][0] == 0 && m->mv_cache[b][1] == 0)) {
        return 0;
    }
    return get_16x16_mvp(m->ref_cache, m->mv_cache, 0);
}

}  // namespace qor264d
