// Dequantisation tables: the scaling matrices in force for a slice (sequence and picture lists with their
// defaults and fall-back rules) and their multipliers for every QP.
#include <cstring>

#include "qor264d_common.h"

namespace qor264d {

// Maps a scan position to a storage index with the two coordinates exchanged: scan position 1, the
// coefficient to the right of DC, lands at index 4 and not at 1. Scaling_List and default_list
// both write through it, so parsed and default matrices share one layout.
const uint8_t kZigzag4x4Transposed[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};

const uint8_t kZigzag8x8Transposed[64] = {0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40,
                                          33, 26, 19, 12, 5,  6,  13, 20, 27, 34, 41, 48, 56, 49, 42, 35,
                                          28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58, 51, 44, 37, 30,
                                          23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};

namespace {

// Rows are qp % 6; columns are the number of odd coordinates the coefficient has: none, one or
// both.
const uint8_t kDequant4Init[6][3] = {{10, 13, 16}, {11, 14, 18}, {13, 16, 20},
                                     {14, 18, 23}, {16, 20, 25}, {18, 23, 29}};
// Rows are qp % 6; the column is the position class that kDequant8InitScan yields.
const uint8_t kDequant8Init[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
                                     {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};
// Position class by row and column modulo 4, so 16 entries serve all 64 coefficients. The table is
// symmetric and therefore reads the same for transposed storage.
const uint8_t kDequant8InitScan[16] = {0, 3, 4, 3, 3, 1, 5, 1, 4, 5, 2, 5, 3, 1, 5, 1};

// Default matrices in zig-zag order; they are symmetric, so scan and storage order agree.
const uint8_t kDefault4x4Intra[16] = {6, 13, 13, 20, 20, 20, 28, 28, 28, 28, 32, 32, 32, 37, 37, 42};
const uint8_t kDefault4x4Inter[16] = {10, 14, 14, 20, 20, 20, 24, 24, 24, 24, 27, 27, 27, 30, 30, 34};
const uint8_t kDefault8x8Intra[64] = {6,  10, 10, 13, 11, 13, 16, 16, 16, 16, 18, 18, 18, 18, 18, 23,
                                      23, 23, 23, 23, 23, 25, 25, 25, 25, 25, 25, 25, 27, 27, 27, 27,
                                      27, 27, 27, 27, 29, 29, 29, 29, 29, 29, 29, 31, 31, 31, 31, 31,
                                      31, 33, 33, 33, 33, 33, 36, 36, 36, 36, 38, 38, 38, 40, 40, 42};
const uint8_t kDefault8x8Inter[64] = {9,  13, 13, 15, 13, 15, 17, 17, 17, 17, 19, 19, 19, 19, 19, 21,
                                      21, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22, 22, 24, 24, 24, 24,
                                      24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 27, 27, 27, 27, 27,
                                      27, 28, 28, 28, 28, 28, 30, 30, 30, 30, 32, 32, 32, 33, 33, 35};

// Lists 0 to 2 take the intra 4x4 default, 3 to 5 the inter one, 6 the intra 8x8 and 7 the inter
// 8x8.
void default_list(int32_t* out, int32_t list) {
    if (list < 6) {
        const uint8_t* src = list < 3 ? kDefault4x4Intra : kDefault4x4Inter;
        for (int i = 0; i < 16; ++i) {
            out[kZigzag4x4Transposed[i]] = src[i];
        }
    } else {
        const uint8_t* src = list == 6 ? kDefault8x8Intra : kDefault8x8Inter;
        for (int i = 0; i < 64; ++i) {
            out[kZigzag8x8Transposed[i]] = src[i];
        }
    }
}

int32_t* list_of(int32_t (*l4)[16], int32_t (*l8)[64], int32_t list) { return list < 6 ? l4[list] : l8[list - 6]; }

// Fills lists 0..7 from one parameter set's lists; fall_back[i] is the list used when list i is absent and is
// not the previous list (rule A: the default; rule B: the sequence-level matrix).
void build_lists(Decoder* dec, const int32_t* present, const int32_t (*p4)[16], const int32_t (*p8)[64],
                 const int32_t* use_default, bool rule_b) {
    // The ascending order matters: an absent list 1, 2, 4 or 5 copies its predecessor, which must
    // already hold its final values. With only list 0 sent, lists 1 and 2 become copies of it,
    // while list 3 starts again from its own fall-back.
    for (int32_t i = 0; i < 8; ++i) {
        int32_t* dst = list_of(dec->scaling4, dec->scaling8, i);
        const int32_t n = i < 6 ? 16 : 64;
        if (present[i]) {
            // The entries that Scaling_List wrote for such a list are just a filler of eights; the
            // flag selects the default matrix instead.
            if (use_default[i]) {
                default_list(dst, i);
            } else {
                const int32_t* src = i < 6 ? p4[i] : p8[i - 6];
                for (int32_t k = 0; k < n; ++k) {
                    dst[k] = src[k];
                }
            }
        } else if (i == 0 || i == 3 || i >= 6) {
            if (!rule_b) {
                default_list(dst, i);
            }  // rule B keeps the sequence-level matrix already in dst
        } else {
            const int32_t* prev = list_of(dec->scaling4, dec->scaling8, i - 1);
            for (int32_t k = 0; k < n; ++k) {
                dst[k] = prev[k];
            }
        }
    }
}

}  // namespace

// The multiplier doubles for every six steps of QP, hence the shift by qp / 6. With a flat matrix,
// qp 28 and k 0 give 16 * 16 = 256, shifted by 4 + 2 to 16384.
void CalculateQuant4x4Param(Decoder* dec) {
    for (int32_t list = 0; list < 6; ++list) {
        for (int32_t qp = 0; qp < 52; ++qp) {
            for (int32_t k = 0; k < 16; ++k) {
                dec->dequant4_tab[list][qp][k] =
                    static_cast<uint32_t>(kDequant4Init[qp % 6][(k & 1) + ((k >> 2) & 1)] * dec->scaling4[list][k])
                    << (qp / 6 + 2);
            }
        }
    }
}

void CalculateQuant8x8Param(Decoder* dec) {
    for (int32_t list = 0; list < 2; ++list) {
        for (int32_t qp = 0; qp < 52; ++qp) {
            for (int32_t k = 0; k < 64; ++k) {
                // The index packs row modulo 4 and column modulo 4 into 0 to 15: k 27 is row 3,
                // column 3 and gives 12 | 3 = 15. The shift lacks the extra 2 of the 4x4 table, so
                // flat qp 28 at k 0 gives 32 * 16 << 4 = 8192.
                dec->dequant8_tab[list][qp][k] =
                    static_cast<uint32_t>(kDequant8Init[qp % 6][kDequant8InitScan[((k >> 1) & 12) | (k & 3)]] *
                                          dec->scaling8[list][k])
                    << (qp / 6);
            }
        }
    }
}

namespace {

void flat_lists(Decoder* dec) {
    for (auto& l : dec->scaling4) {
        for (auto& v : l) {
            v = 16;
        }
    }
    for (auto& l : dec->scaling8) {
        for (auto& v : l) {
            v = 16;
        }
    }
}

// The multipliers follow the matrices; a slice whose matrices equal those the tables were made from (the
// common case: every slice of a stream) keeps them.
void update_tables(Decoder* dec, bool with8x8) {
    DequantSource& src = dec->dequant_source;
    if (!src.valid4 || std::memcmp(src.scaling4, dec->scaling4, sizeof src.scaling4) != 0) {
        CalculateQuant4x4Param(dec);
        std::memcpy(src.scaling4, dec->scaling4, sizeof src.scaling4);
        src.valid4 = 1;
    }
    // When the 8x8 table is not wanted, it and its saved source both stay as they are, so a later
    // call still compares against the matrices the table was really made from.
    if (with8x8 && (!src.valid8 || std::memcmp(src.scaling8, dec->scaling8, sizeof src.scaling8) != 0)) {
        CalculateQuant8x8Param(dec);
        std::memcpy(src.scaling8, dec->scaling8, sizeof src.scaling8);
        src.valid8 = 1;
    }
}

}  // namespace

// Clearing the valid flags forces both tables to be computed, whatever dequant_source held before.
void init_dequant_tables(Decoder* dec) {
    flat_lists(dec);
    dec->dequant_source.valid4 = 0;
    dec->dequant_source.valid8 = 0;
    update_tables(dec, true);
}

void assign_quant_params(Decoder* dec) {
    const Sps* sps = dec->active_sps;
    const Pps* pps = dec->active_pps;
    const bool seq = sps != nullptr && sps->seq_scaling_matrix_present_flag;
    const bool pic = pps != nullptr && pps->pic_scaling_matrix_present_flag;
    if (!seq && !pic) {
        flat_lists(dec);
        update_tables(dec, true);
        return;
    }
    if (seq) {
        // Needed even when picture lists follow: dec->scaling4 and dec->scaling8 may still hold
        // the lists of another picture, and rule B would otherwise keep those.
        build_lists(dec, sps->seq_scaling_list_present_flag, sps->scaling_list_4x4, sps->scaling_list_8x8,
                    sps->use_default_scaling_matrix_flag, false);
    }
    if (pic) {
        // With sequence lists in force, absent lists 0, 3, 6 and 7 keep them (rule B); without,
        // they fall back to the defaults (rule A).
        build_lists(dec, pps->pic_scaling_list_present_flag, pps->scaling_list_4x4, pps->scaling_list_8x8,
                    pps->use_default_scaling_matrix_flag, seq);
    }
    update_tables(dec, pps != nullptr && pps->transform_8x8_mode_flag);
}

}  // namespace qor264d
