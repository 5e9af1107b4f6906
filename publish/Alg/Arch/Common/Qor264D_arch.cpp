// The kernel table: the portable fill and the processor-specific bindings that may replace single slots.
#include <stddef.h>

#include "Qor264D_kernels.h"

// The slot numbers are part of the table's contract; the struct must lay them out one pointer apart.
static_assert(offsetof(Qor264D_kernel_table, chroma_mc) == 64 * sizeof(void*));
static_assert(offsetof(Qor264D_kernel_table, luma_v_edge) == 67 * sizeof(void*));
static_assert(offsetof(Qor264D_kernel_table, chroma_v_edge_strong) == 74 * sizeof(void*));
static_assert(offsetof(Qor264D_kernel_table, idct4x4_add) == 75 * sizeof(void*));
static_assert(offsetof(Qor264D_kernel_table, chroma_dc) == 78 * sizeof(void*));
static_assert(offsetof(Qor264D_kernel_table, pred16x16) == 79 * sizeof(void*));
static_assert(offsetof(Qor264D_kernel_table, pred8x8l) == 87 * sizeof(void*));
static_assert(offsetof(Qor264D_kernel_table, pred4x4) == 100 * sizeof(void*));
static_assert(offsetof(Qor264D_kernel_table, pred_chroma) == 109 * sizeof(void*));
static_assert(sizeof(Qor264D_kernel_table) == QOR264D_KERNEL_SLOTS * sizeof(void*));

#define QORDEC_QPEL_ROW(t, N, base)               \
    do {                                          \
        Qor264D_qpel_fn* q = (t)->qpel + (base);  \
        q[0] = qordec_put_h264_qpel##N##_mc00_c;  \
        q[1] = qordec_put_h264_qpel##N##_mc10_c;  \
        q[2] = qordec_put_h264_qpel##N##_mc20_c;  \
        q[3] = qordec_put_h264_qpel##N##_mc30_c;  \
        q[4] = qordec_put_h264_qpel##N##_mc01_c;  \
        q[5] = qordec_put_h264_qpel##N##_mc11_c;  \
        q[6] = qordec_put_h264_qpel##N##_mc21_c;  \
        q[7] = qordec_put_h264_qpel##N##_mc31_c;  \
        q[8] = qordec_put_h264_qpel##N##_mc02_c;  \
        q[9] = qordec_put_h264_qpel##N##_mc12_c;  \
        q[10] = qordec_put_h264_qpel##N##_mc22_c; \
        q[11] = qordec_put_h264_qpel##N##_mc32_c; \
        q[12] = qordec_put_h264_qpel##N##_mc03_c; \
        q[13] = qordec_put_h264_qpel##N##_mc13_c; \
        q[14] = qordec_put_h264_qpel##N##_mc23_c; \
        q[15] = qordec_put_h264_qpel##N##_mc33_c; \
    } while (0)

void init_mc_cmomon(Qor264D_kernel_table* t) {
    QORDEC_QPEL_ROW(t, 16, 0);
    QORDEC_QPEL_ROW(t, 8, 16);
    QORDEC_QPEL_ROW(t, 4, 32);
    QORDEC_QPEL_ROW(t, 2, 48);
    t->chroma_mc[0] = qordec_put_h264_chroma_mc8_c;
    t->chroma_mc[1] = qordec_put_h264_chroma_mc4_c;
    t->chroma_mc[2] = qordec_put_h264_chroma_mc2_c;
}
#undef QORDEC_QPEL_ROW

void init_deblock_common(Qor264D_kernel_table* t) {
    t->luma_v_edge = qordec_horz_loop_filter_luma_c;
    t->chroma_v_edge = qordec_horz_loop_filter_chroma_c;
    t->luma_h_edge = qordec_vert_loop_filter_luma_c;
    t->chroma_h_edge = qordec_vert_loop_filter_chroma_c;
    t->luma_h_edge_strong = qordec_horz_loop_filter_luma_strong_c;
    t->chroma_h_edge_strong = qordec_horz_loop_filter_chroma_strong_c;
    t->luma_v_edge_strong = qordec_vert_loop_filter_luma_strong_c;
    t->chroma_v_edge_strong = qordec_vert_loop_filter_chroma_strong_c;
}

void init_idct_common(Qor264D_kernel_table* t) {
    t->idct4x4_add = qordec_idct_4x4_add_c;
    t->idct8x8_add = qordec_idct_8x8_add_c;
    t->luma_dc = qordec_luma_dc_dequant_idct_c;
    t->chroma_dc = qordec_chroma_dc_dequant_idct_c;
}

void init_predict_common(Qor264D_kernel_table* t) {
    t->pred16x16[0] = qordec_pred16x16_vertical_8_c;
    t->pred16x16[1] = qordec_pred16x16_horizontal_8_c;
    t->pred16x16[2] = qordec_pred16x16_128_dc_8_c;  // the DC-mode slot, never called
    t->pred16x16[3] = qordec_pred16x16_plane_8_c;
    t->pred16x16[4] = qordec_pred16x16_top_dc_8_c;
    t->pred16x16[5] = qordec_pred16x16_left_dc_8_c;
    t->pred16x16[6] = qordec_pred16x16_dc_8_c;
    t->pred16x16[7] = qordec_pred16x16_128_dc_8_c;

    // Slot 89 (the Intra_8x8 DC mode) stays empty: DC is dispatched to 96-99 by the neighbours.
    t->pred8x8l[0] = qordec_pred8x8l_vertical_c;
    t->pred8x8l[1] = qordec_pred8x8l_horizontal_c;
    t->pred8x8l[3] = qordec_pred8x8l_down_left_c;
    t->pred8x8l[4] = qordec_pred8x8l_down_right_c;
    t->pred8x8l[5] = qordec_pred8x8l_vertical_right_c;
    t->pred8x8l[6] = qordec_pred8x8l_horizontal_down_c;
    t->pred8x8l[7] = qordec_pred8x8l_vertical_left_c;
    t->pred8x8l[8] = qordec_pred8x8l_horizontal_up_c;
    t->pred8x8l[9] = qordec_pred8x8l_128_dc_c;
    t->pred8x8l[10] = qordec_pred8x8l_left_dc_c;
    t->pred8x8l[11] = qordec_pred8x8l_top_dc_c;
    t->pred8x8l[12] = qordec_pred8x8l_dc_c;

    t->pred4x4[0] = qordec_pred_4x4_vertical;
    t->pred4x4[1] = qordec_pred_4x4_horizontal;
    t->pred4x4[2] = qordec_intra_4x4_pred_dc;
    t->pred4x4[3] = qordec_pred_4x4_diagonal_down_left;
    t->pred4x4[4] = qordec_pred_4x4_diagonal_down_right;
    t->pred4x4[5] = qordec_pred_4x4_diagonal_vertical_right;
    t->pred4x4[6] = qordec_pred_4x4_diagonal_horizontal_down;
    t->pred4x4[7] = qordec_pred_4x4_vertical_left;
    t->pred4x4[8] = qordec_pred_4x4_horizontal_up;

    t->pred_chroma[0] = qordec_chroma_pred_dc_128;  // the DC-mode slot, never called
    t->pred_chroma[1] = qordec_chroma_pred_horizontal;
    t->pred_chroma[2] = qordec_chroma_pred_vertical;
    t->pred_chroma[3] = qordec_chroma_pred_plane;
    t->pred_chroma[4] = qordec_chroma_pred_dc_top;
    t->pred_chroma[5] = qordec_chroma_pred_dc_left;
    t->pred_chroma[6] = qordec_chroma_pred_dc_full;
    t->pred_chroma[7] = qordec_chroma_pred_dc_128;
}

void init_arch(Qor264D_arch_state* arch, int detect) {
    Qor264D_kernel_table* t = &arch->table;
    arch->cpu_flags = 0;
    // Slots 67-74 and 75-78 get the same kernels as init_deblock_common and init_idct_common write.
    init_deblock_common(t);
    init_mc_cmomon(t);
    init_idct_common(t);
    init_predict_common(t);
    if (!detect) return;
    arch->cpu_flags = Qor264D_cpu_detect();
    Qor264D_InitDeblockFxn(t, arch->cpu_flags);
    Qor264D_InitMcFxn(t, arch->cpu_flags);
    Qor264D_InitIdctFxn(t, arch->cpu_flags);
    Qor264D_InitPredictFxn(t, arch->cpu_flags);
}
