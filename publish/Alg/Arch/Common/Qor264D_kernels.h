/*
 * Declares the portable C kernels of an H.264 decoder and the routines that place them in a table
 * of function slots. A block takes shape in dst: a motion-compensation or intra-prediction kernel
 * writes the prediction, a transform kernel adds the residual to those same samples, and the
 * deblocking filters then work on block edges in the picture. The two DC transforms have to run
 * before the 4x4 transform of the same blocks, because they write the coefficient 0 that it reads.
 * Strides count samples, which are one byte each.
 */
#ifndef QOR264D_KERNELS_H
#define QOR264D_KERNELS_H
// The decoder's portable kernels and the kernel-table fill, internal to the decoder library.
#include <stdint.h>

#include "Qor264D_arch.h"

// The part of the decoder context that holds the kernels: the table and the processor flag word beside it.
struct Qor264D_arch_state {
    Qor264D_kernel_table table;
    // Kept outside the table, so the four group fillers below, which receive just the table,
    // cannot reach it; init_arch receives the whole state.
    uint32_t cpu_flags;
};

// Fills the table: portable kernels, then (detect != 0) the processor-specific bindings by Qor264D_cpu_detect.
// The state must be zeroed beforehand; slot 89 stays null.
void init_arch(Qor264D_arch_state* arch, int detect);
// The group fillers supply the portable half of init_arch and therefore belong before the
// processor-specific bindings. Running one later would put a portable kernel back into a slot that
// a binding had already taken.
void init_mc_cmomon(Qor264D_kernel_table* table);
void init_predict_common(Qor264D_kernel_table* table);
void init_deblock_common(Qor264D_kernel_table* table);
void init_idct_common(Qor264D_kernel_table* table);

// Clip1 for 8-bit samples: AVC_CROP_TABLE[v + 1024] for v in -1024..1279.
extern const uint8_t* const AVC_CROP_TABLE;

// Motion compensation (slots 0-66). The position kernels exist for N = 16, 8, 4, 2 and every mcXY.
#define QORDEC_QPEL_DECLARE(N)                                                                                  \
    void qordec_put_h264_qpel##N##_mc00_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_mc10_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_mc20_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_mc30_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_mc01_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_mc11_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_mc21_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_mc31_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_mc02_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_mc12_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_mc22_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_mc32_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_mc03_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_mc13_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_mc23_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_mc33_c(uint8_t*, const uint8_t*, int);                                       \
    void qordec_put_h264_qpel##N##_h_lowpass(uint8_t* dst, const uint8_t* src, int dst_stride, int src_stride); \
    void qordec_put_h264_qpel##N##_v_lowpass(uint8_t* dst, const uint8_t* src, int dst_stride, int src_stride); \
    void qordec_put_h264_qpel##N##_hv_lowpass(uint8_t* dst, int16_t* tmp, const uint8_t* src, int dst_stride,   \
                                              int tmp_stride, int src_stride);                                  \
    void qordec_put_pixels##N##_c(uint8_t* dst, const uint8_t* src, int stride, int rows);                      \
    void qordec_put_pixels##N##_l2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2, int dst_stride,      \
                                   int src1_stride, int src2_stride, int rows);
// Four sizes times sixteen positions give 64 position kernels, which with the three chroma
// routines below match the 67 slots of 0-66. The lowpass, copy and average routines declared by
// the same macro are building blocks beside those slots.
QORDEC_QPEL_DECLARE(16)
QORDEC_QPEL_DECLARE(8)
QORDEC_QPEL_DECLARE(4)
QORDEC_QPEL_DECLARE(2)
#undef QORDEC_QPEL_DECLARE

void qordec_put_h264_chroma_mc8_c(uint8_t* dst, const uint8_t* src, int stride, int rows, int xfrac, int yfrac);
// Width is fixed by the name and height by rows, so one kernel serves several block shapes. xfrac
// and yfrac are eighths of a sample, 0 to 7; outside that range a weight turns negative and the
// unclipped result no longer fits a byte.
void qordec_put_h264_chroma_mc4_c(uint8_t* dst, const uint8_t* src, int stride, int rows, int xfrac, int yfrac);
void qordec_put_h264_chroma_mc2_c(uint8_t* dst, const uint8_t* src, int stride, int rows, int xfrac, int yfrac);

// Deblocking (slots 67-74) and the two workers of the normal filters.
void qordec_loop_filter_luma_c(uint8_t* q0, int xstride, int ystride, int alpha, int beta, const int8_t* tc0);
// Taking both xstride and ystride lets one worker serve both edge directions: one stride steps
// across the edge and the other along it.
void qordec_loop_filter_chroma_c(uint8_t* q0, int xstride, int ystride, int alpha, int beta, const int8_t* tc);
void qordec_horz_loop_filter_luma_c(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc0);
void qordec_horz_loop_filter_chroma_c(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc);
void qordec_vert_loop_filter_luma_c(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc0);
void qordec_vert_loop_filter_chroma_c(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc);
// The strong filters take no clipping table, since the H.264 filter for boundary strength 4 has no
// tC term and depends on alpha and beta alone.
void qordec_horz_loop_filter_luma_strong_c(uint8_t* q0, int stride, int alpha, int beta);
void qordec_horz_loop_filter_chroma_strong_c(uint8_t* q0, int stride, int alpha, int beta);
void qordec_vert_loop_filter_luma_strong_c(uint8_t* q0, int stride, int alpha, int beta);
void qordec_vert_loop_filter_chroma_strong_c(uint8_t* q0, int stride, int alpha, int beta);

// Inverse transforms (slots 75-78).
void qordec_idct_4x4_add_c(uint8_t* dst, int16_t* block, int stride);
// Needs 64 column-major coefficients and a finished prediction in dst. The block is used as
// working storage: afterwards it holds first-pass results, not coefficients, so it cannot be
// transformed a second time.
void qordec_idct_8x8_add_c(uint8_t* dst, int16_t* block, int stride);
// Works on 16 consecutive blocks of 16 coefficients, touching just coefficient 0 of each. The
// result is rounded by 128 before the shift by 8: a lone DC of 4 with multiplier 256 gives (4 *
// 256 + 128) >> 8 = 4 in each block.
void qordec_luma_dc_dequant_idct_c(int16_t* residual, int multiplier);
// Handles the four blocks of one chroma plane, at offsets 0, 16, 32 and 48. It shifts by 7 with no
// rounding term, so results go towards minus infinity: a sum of 3 with multiplier 100 gives 300 >>
// 7 = 2, and -3 gives -3.
void qordec_chroma_dc_dequant_idct_c(int16_t* blocks, int multiplier);

// Intra prediction (slots 79-116).
void qordec_pred16x16_vertical_8_c(uint8_t* dst, int stride);
// No neighbour pointer is passed, so the row above and the column to the left have to be read from
// the picture around dst, and must already be reconstructed there.
void qordec_pred16x16_horizontal_8_c(uint8_t* dst, int stride);
void qordec_pred16x16_plane_8_c(uint8_t* dst, int stride);
void qordec_pred16x16_top_dc_8_c(uint8_t* dst, int stride);
void qordec_pred16x16_left_dc_8_c(uint8_t* dst, int stride);
void qordec_pred16x16_dc_8_c(uint8_t* dst, int stride);
void qordec_pred16x16_128_dc_8_c(uint8_t* dst, int stride);

// Here stride comes last, after the two availability flags, whereas the 4x4 predictors take it
// second. These parameters are plain ints, so a swapped order still compiles.
void qordec_pred8x8l_vertical_c(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_horizontal_c(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_down_left_c(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_down_right_c(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_vertical_right_c(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_horizontal_down_c(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_vertical_left_c(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_horizontal_up_c(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_128_dc_c(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_left_dc_c(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_top_dc_c(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_dc_c(uint8_t* dst, int has_topleft, int has_topright, int stride);

// The nine 4x4 predictors share one signature. Two of them, down-left and vertical-left, name the
// last argument topright, as those H.264 modes use samples above and to the right of the block.
void qordec_pred_4x4_vertical(uint8_t* dst, int stride, int flags);
void qordec_pred_4x4_horizontal(uint8_t* dst, int stride, int flags);
void qordec_intra_4x4_pred_dc(uint8_t* dst, int stride, int flags);
void qordec_pred_4x4_diagonal_down_left(uint8_t* dst, int stride, int topright);
void qordec_pred_4x4_diagonal_down_right(uint8_t* dst, int stride, int flags);
void qordec_pred_4x4_diagonal_vertical_right(uint8_t* dst, int stride, int flags);
void qordec_pred_4x4_diagonal_horizontal_down(uint8_t* dst, int stride, int flags);
void qordec_pred_4x4_vertical_left(uint8_t* dst, int stride, int topright);
void qordec_pred_4x4_horizontal_up(uint8_t* dst, int stride, int flags);

// Cb and Cr are predicted in a single call and share one stride, so both planes need the same line
// pitch.
void qordec_chroma_pred_horizontal(uint8_t* cb, uint8_t* cr, int stride);
void qordec_chroma_pred_vertical(uint8_t* cb, uint8_t* cr, int stride);
void qordec_chroma_pred_plane(uint8_t* cb, uint8_t* cr, int stride);
void qordec_chroma_pred_dc_top(uint8_t* cb, uint8_t* cr, int stride);
void qordec_chroma_pred_dc_left(uint8_t* cb, uint8_t* cr, int stride);
void qordec_chroma_pred_dc_full(uint8_t* cb, uint8_t* cr, int stride);
void qordec_chroma_pred_dc_128(uint8_t* cb, uint8_t* cr, int stride);

#endif
