// The processor-specific bindings of the kernel table. Each Init function applies the bindings of MMX, MMXEXT,
// SSE2, SSSE3 and AVX2 in this order, each only when its one bit is set, later ones overwriting earlier ones. The
// kernels are written with SSE2 intrinsics and bind under the SSE2 bit, the six-tap and chroma kernels also in an
// SSSE3 form under the SSSE3 bit; the MMX-era bits bind nothing of their own (every x86-64 processor has SSE2, so
// nothing is lost). AVX2 forms replace the kernels whose work fills a 256-bit register and measured faster: the
// six-tap positions of size 16 and the vertically filtered ones of size 8, the four luma deblocking filters (16
// lines at once), the 4x4 and 8x8 transforms and the plane predictors; chroma prediction, the other 4x4 and 8x8
// kernels, the chroma filters (8 lines) and the copies keep their SSE forms. Slots
// without a variant keep their portable kernels: luma size 2 (48-63), the DC transforms (77, 78), the 4x4
// horizontal predictor (101) and the DC kernels of partial neighbourhoods (83, 84, 86, 96, 97, 114, 116).
#include <initializer_list>

#include "Qor264D_x86.h"

extern "C" {

QOR264D_ARCH_API void Qor264D_InitDeblockFxn(Qor264D_kernel_table* t, uint32_t flags) {
    if (!t) return;
    if (flags & QOR264D_CPU_SSE2) {
        t->luma_v_edge = qor264_deblock_v_edge_luma_sse2;
        t->chroma_v_edge = qor264_deblock_v_edge_chroma_sse2;
        t->luma_h_edge = qor264_deblock_h_edge_luma_sse2;
        t->chroma_h_edge = qor264_deblock_h_edge_chroma_sse2;
        t->luma_h_edge_strong = qor264_deblock_h_edge_luma_intra_sse2;
        t->chroma_h_edge_strong = qor264_deblock_h_edge_chroma_intra_sse2;
        t->luma_v_edge_strong = qor264_deblock_v_edge_luma_intra_sse2;
        t->chroma_v_edge_strong = qor264_deblock_v_edge_chroma_intra_sse2;
    }
    if (flags & QOR264D_CPU_AVX2) {
        t->luma_v_edge = qor264_deblock_v_edge_luma_avx2;
        t->luma_h_edge = qor264_deblock_h_edge_luma_avx2;
        t->luma_h_edge_strong = qor264_deblock_h_edge_luma_intra_avx2;
        t->luma_v_edge_strong = qor264_deblock_v_edge_luma_intra_avx2;
    }
}

QOR264D_ARCH_API void Qor264D_InitMcFxn(Qor264D_kernel_table* t, uint32_t flags) {
    if (!t) return;
    if (flags & QOR264D_CPU_SSE2) {
        qor264_x86_qpel_row_sse2(t->qpel + 0, 16);
        qor264_x86_qpel_row_sse2(t->qpel + 16, 8);
        qor264_x86_qpel_row_sse2(t->qpel + 32, 4);
        t->chroma_mc[0] = qor264_put_h264_chroma_mc8_sse2;
        t->chroma_mc[1] = qor264_put_h264_chroma_mc4_sse2;
        t->chroma_mc[2] = qor264_put_h264_chroma_mc2_sse2;
    }
    if (flags & QOR264D_CPU_SSSE3) {
        // The fractional positions of sizes 16 and 8 (the copies of position 00 gain nothing).
        Qor264D_qpel_fn row[16];
        for (int base : {0, 16}) {
            qor264_x86_qpel_row_ssse3(row, base == 0 ? 16 : 8);
            for (int i = 1; i < 16; ++i) t->qpel[base + i] = row[i];
        }
        t->chroma_mc[0] = qor264_put_h264_chroma_mc8_ssse3;
        t->chroma_mc[1] = qor264_put_h264_chroma_mc4_ssse3;
        t->chroma_mc[2] = qor264_put_h264_chroma_mc2_ssse3;
    }
    if (flags & QOR264D_CPU_AVX2) {
        qor264_x86_qpel_row_avx2(t->qpel + 0, 16);
        qor264_x86_qpel_row_avx2(t->qpel + 16, 8);
    }
}

QOR264D_ARCH_API void Qor264D_InitIdctFxn(Qor264D_kernel_table* t, uint32_t flags) {
    if (!t) return;
    if (flags & QOR264D_CPU_SSE2) {
        t->idct4x4_add = qor264_h264_idct_add_sse2;
        t->idct8x8_add = qor264_h264_idct8_add_sse2;
    }
    if (flags & QOR264D_CPU_AVX2) {
        t->idct4x4_add = qor264_h264_idct_add_avx2;
        t->idct8x8_add = qor264_h264_idct8_add_avx2;
    }
}

QOR264D_ARCH_API void Qor264D_InitPredictFxn(Qor264D_kernel_table* t, uint32_t flags) {
    if (!t) return;
    if (flags & QOR264D_CPU_SSE2) {
        t->pred16x16[0] = qor264_pred16x16_vertical_sse2;
        t->pred16x16[1] = qor264_pred16x16_horizontal_sse2;
        t->pred16x16[2] = qor264_pred16x16_dc_sse2;  // the DC-mode slot takes the both-neighbours kernel
        t->pred16x16[3] = qor264_pred16x16_plane_sse2;
        t->pred16x16[6] = qor264_pred16x16_dc_sse2;
        t->pred_chroma[1] = qordec_chroma_pred_horizontal_sse2;
        t->pred_chroma[2] = qordec_chroma_pred_vertical_sse2;
        t->pred_chroma[3] = qordec_chroma_pred_plane_sse2;
        t->pred_chroma[4] = qordec_chroma_pred_dc_top_sse2;
        t->pred_chroma[6] = qordec_chroma_pred_dc_sse2;
        t->pred8x8l[0] = qordec_pred8x8l_vertical_sse2;
        t->pred8x8l[1] = qordec_pred8x8l_horizontal_sse2;
        t->pred8x8l[3] = qordec_pred8x8l_down_left_sse2;
        t->pred8x8l[4] = qordec_pred8x8l_down_right_sse2;
        t->pred8x8l[5] = qordec_pred8x8l_vertical_right_sse2;
        t->pred8x8l[6] = qordec_pred8x8l_horizontal_down_sse2;
        t->pred8x8l[7] = qordec_pred8x8l_vertical_left_sse2;
        t->pred8x8l[8] = qordec_pred8x8l_horizontal_up_sse2;
        t->pred8x8l[11] = qordec_pred8x8l_top_dc_sse2;
        t->pred8x8l[12] = qordec_pred8x8l_dc_sse2;
        t->pred4x4[0] = qordec_pred_4x4_vertical_sse2;
        t->pred4x4[2] = qordec_intra_4x4_pred_dc_sse2;
        t->pred4x4[3] = qordec_pred_4x4_diagonal_down_left_sse2;
        t->pred4x4[4] = qordec_pred_4x4_diagonal_down_right_sse2;
        t->pred4x4[5] = qordec_pred_4x4_diagonal_vertical_right_sse2;
        t->pred4x4[6] = qordec_pred_4x4_diagonal_horizontal_down_sse2;
        t->pred4x4[7] = qordec_pred_4x4_vertical_left_sse2;
        t->pred4x4[8] = qordec_pred_4x4_horizontal_up_sse2;
    }
    if (flags & QOR264D_CPU_AVX2) {
        t->pred16x16[3] = qor264_pred16x16_plane_avx2;
        t->pred_chroma[3] = qordec_chroma_pred_plane_avx2;
    }
}

}  // extern "C"
