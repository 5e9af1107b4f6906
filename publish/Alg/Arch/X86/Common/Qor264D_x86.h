#ifndef QOR264D_X86_H
#define QOR264D_X86_H
// The decoder's x86 kernels (SSE2, SSSE3 and AVX2 intrinsics), internal to the decoder library. Each takes its slot's
// arguments and gives the samples of the portable kernel of that slot, reading and writing no sample the portable
// kernel does not touch.
#include <stdint.h>

#include "Qor264D_arch.h"

// The kernels' helpers are inlined at every optimisation level: -O2 keeps the larger ones out of line, and every
// call then hands its vectors over through memory.
#define QOR264D_X86_INLINE inline __attribute__((always_inline))

namespace velkaro_x86 {
struct CpuidSource;
}
// The flag word of Qor264D_cpu_detect for the processor `src` describes: the shared detection's word, with
// QOR264D_CPU_AVX2 where the processor has AVX2 and the system saves the YMM state.
uint32_t qor264_cpu_flags(const velkaro_x86::CpuidSource& src);

// Luma quarter-sample prediction, sizes 16, 8 and 4, every position mcXY (X = xFrac, Y = yFrac).
#define QOR264D_X86_QPEL_DECLARE_ISA(N, ISA)                                  \
    void qor264_put_h264_qpel##N##_mc00_##ISA(uint8_t*, const uint8_t*, int); \
    void qor264_put_h264_qpel##N##_mc10_##ISA(uint8_t*, const uint8_t*, int); \
    void qor264_put_h264_qpel##N##_mc20_##ISA(uint8_t*, const uint8_t*, int); \
    void qor264_put_h264_qpel##N##_mc30_##ISA(uint8_t*, const uint8_t*, int); \
    void qor264_put_h264_qpel##N##_mc01_##ISA(uint8_t*, const uint8_t*, int); \
    void qor264_put_h264_qpel##N##_mc11_##ISA(uint8_t*, const uint8_t*, int); \
    void qor264_put_h264_qpel##N##_mc21_##ISA(uint8_t*, const uint8_t*, int); \
    void qor264_put_h264_qpel##N##_mc31_##ISA(uint8_t*, const uint8_t*, int); \
    void qor264_put_h264_qpel##N##_mc02_##ISA(uint8_t*, const uint8_t*, int); \
    void qor264_put_h264_qpel##N##_mc12_##ISA(uint8_t*, const uint8_t*, int); \
    void qor264_put_h264_qpel##N##_mc22_##ISA(uint8_t*, const uint8_t*, int); \
    void qor264_put_h264_qpel##N##_mc32_##ISA(uint8_t*, const uint8_t*, int); \
    void qor264_put_h264_qpel##N##_mc03_##ISA(uint8_t*, const uint8_t*, int); \
    void qor264_put_h264_qpel##N##_mc13_##ISA(uint8_t*, const uint8_t*, int); \
    void qor264_put_h264_qpel##N##_mc23_##ISA(uint8_t*, const uint8_t*, int); \
    void qor264_put_h264_qpel##N##_mc33_##ISA(uint8_t*, const uint8_t*, int);
#define QOR264D_X86_QPEL_DECLARE(ISA)     \
    QOR264D_X86_QPEL_DECLARE_ISA(16, ISA) \
    QOR264D_X86_QPEL_DECLARE_ISA(8, ISA)  \
    QOR264D_X86_QPEL_DECLARE_ISA(4, ISA)
QOR264D_X86_QPEL_DECLARE(sse2)
QOR264D_X86_QPEL_DECLARE(ssse3)
QOR264D_X86_QPEL_DECLARE_ISA(16, avx2)
QOR264D_X86_QPEL_DECLARE_ISA(8, avx2)
#undef QOR264D_X86_QPEL_DECLARE
#undef QOR264D_X86_QPEL_DECLARE_ISA

// Writes the 16 position kernels of size N into qpel[0..15] (slot order 4 * yFrac + xFrac).
void qor264_x86_qpel_row_sse2(Qor264D_qpel_fn* qpel, int size);
void qor264_x86_qpel_row_ssse3(Qor264D_qpel_fn* qpel, int size);

void qor264_put_h264_chroma_mc8_sse2(uint8_t* dst, const uint8_t* src, int stride, int rows, int xfrac, int yfrac);
void qor264_put_h264_chroma_mc4_sse2(uint8_t* dst, const uint8_t* src, int stride, int rows, int xfrac, int yfrac);
void qor264_put_h264_chroma_mc8_ssse3(uint8_t* dst, const uint8_t* src, int stride, int rows, int xfrac, int yfrac);
void qor264_put_h264_chroma_mc4_ssse3(uint8_t* dst, const uint8_t* src, int stride, int rows, int xfrac, int yfrac);
void qor264_put_h264_chroma_mc2_sse2(uint8_t* dst, const uint8_t* src, int stride, int rows, int xfrac, int yfrac);
void qor264_put_h264_chroma_mc2_ssse3(uint8_t* dst, const uint8_t* src, int stride, int rows, int xfrac, int yfrac);

// Deblocking, named by the slot's edge: v = vertical edge (samples left and right), h = horizontal edge.
void qor264_deblock_v_edge_luma_sse2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc0);
void qor264_deblock_h_edge_luma_sse2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc0);
void qor264_deblock_v_edge_chroma_sse2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc);
void qor264_deblock_h_edge_chroma_sse2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc);
void qor264_deblock_v_edge_luma_intra_sse2(uint8_t* q0, int stride, int alpha, int beta);
void qor264_deblock_h_edge_luma_intra_sse2(uint8_t* q0, int stride, int alpha, int beta);
void qor264_deblock_v_edge_chroma_intra_sse2(uint8_t* q0, int stride, int alpha, int beta);
void qor264_deblock_h_edge_chroma_intra_sse2(uint8_t* q0, int stride, int alpha, int beta);

// Inverse transforms with add; like the portable kernels they leave the row results in the block.
void qor264_h264_idct_add_sse2(uint8_t* dst, int16_t* block, int stride);
void qor264_h264_idct8_add_sse2(uint8_t* dst, int16_t* block, int stride);

// Intra prediction: 16x16 and both chroma planes.
void qor264_pred16x16_vertical_sse2(uint8_t* dst, int stride);
void qor264_pred16x16_horizontal_sse2(uint8_t* dst, int stride);
void qor264_pred16x16_dc_sse2(uint8_t* dst, int stride);
void qor264_pred16x16_plane_sse2(uint8_t* dst, int stride);
void qordec_chroma_pred_horizontal_sse2(uint8_t* cb, uint8_t* cr, int stride);
void qordec_chroma_pred_vertical_sse2(uint8_t* cb, uint8_t* cr, int stride);
void qordec_chroma_pred_plane_sse2(uint8_t* cb, uint8_t* cr, int stride);
void qordec_chroma_pred_dc_top_sse2(uint8_t* cb, uint8_t* cr, int stride);
void qordec_chroma_pred_dc_sse2(uint8_t* cb, uint8_t* cr, int stride);

// Intra prediction: 8x8 luma (with the reference-sample filter) and 4x4 luma, in their slots' conventions.
void qordec_pred8x8l_vertical_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_horizontal_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_down_left_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_down_right_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_vertical_right_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_horizontal_down_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_vertical_left_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_horizontal_up_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_top_dc_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred8x8l_dc_sse2(uint8_t* dst, int has_topleft, int has_topright, int stride);
void qordec_pred_4x4_diagonal_down_left_sse2(uint8_t* dst, int stride, int topright);
void qordec_pred_4x4_diagonal_down_right_sse2(uint8_t* dst, int stride, int flags);
void qordec_pred_4x4_diagonal_vertical_right_sse2(uint8_t* dst, int stride, int flags);
void qordec_pred_4x4_diagonal_horizontal_down_sse2(uint8_t* dst, int stride, int flags);
void qordec_pred_4x4_vertical_left_sse2(uint8_t* dst, int stride, int topright);
void qordec_pred_4x4_horizontal_up_sse2(uint8_t* dst, int stride, int flags);
void qordec_pred_4x4_vertical_sse2(uint8_t* dst, int stride, int flags);
void qordec_intra_4x4_pred_dc_sse2(uint8_t* dst, int stride, int flags);

// AVX2 forms (bound under QOR264D_CPU_AVX2): luma prediction of size 16 at the 15 fractional positions and of
// size 8 at six of them, the luma deblocking filters, the transforms and the plane predictors.
// Writes the AVX2 position kernels of size N into qpel[0..15] (slot order), leaving the others as they are.
void qor264_x86_qpel_row_avx2(Qor264D_qpel_fn* qpel, int size);
void qor264_deblock_v_edge_luma_avx2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc0);
void qor264_deblock_h_edge_luma_avx2(uint8_t* q0, int stride, int alpha, int beta, const int8_t* tc0);
void qor264_deblock_v_edge_luma_intra_avx2(uint8_t* q0, int stride, int alpha, int beta);
void qor264_deblock_h_edge_luma_intra_avx2(uint8_t* q0, int stride, int alpha, int beta);
void qor264_h264_idct_add_avx2(uint8_t* dst, int16_t* block, int stride);
void qor264_h264_idct8_add_avx2(uint8_t* dst, int16_t* block, int stride);
void qor264_pred16x16_plane_avx2(uint8_t* dst, int stride);
void qordec_chroma_pred_plane_avx2(uint8_t* cb, uint8_t* cr, int stride);

#endif
