// The kernel table: slot order, the empty slot, the portable fill and the exported processor functions.
#include <gtest/gtest.h>

#include "kernel_test_util.h"

using namespace qor264_test;

namespace {

// Views the table as a plain array of pointers, so a slot number is a pointer-sized offset from
// its start. This works as long as the table holds nothing but function pointers.
void* slot(const Qor264D_kernel_table& t, int n) { return reinterpret_cast<void* const*>(&t)[n]; }

// Turns kernels of different signatures into one comparable type, so they can share a single
// expected list. The result is only compared, not called.
template <typename F>
void* fp(F f) {
    return reinterpret_cast<void*>(f);
}

TEST(KernelTable, PortableFillPutsEachKernelInItsSlot) {
    const Qor264D_arch_state arch = portable_table();
    EXPECT_EQ(arch.cpu_flags, 0u);
    // Slots 64 to 116 are all listed; below that a sample is enough to fix the pattern. Each block
    // size takes 16 slots, and mcXY sits at X + 4 * Y within its group: qpel4 mc31 is 32 + 3 + 4 =
    // 39. The flat 128 predictors appear twice, at 81 and 86 for 16x16 and at 109 and 116 for
    // chroma.
    const std::vector<std::pair<int, void*>> expected = {
        {0, fp(qordec_put_h264_qpel16_mc00_c)},
        {1, fp(qordec_put_h264_qpel16_mc10_c)},
        {4, fp(qordec_put_h264_qpel16_mc01_c)},
        {6, fp(qordec_put_h264_qpel16_mc21_c)},
        {9, fp(qordec_put_h264_qpel16_mc12_c)},
        {15, fp(qordec_put_h264_qpel16_mc33_c)},
        {16, fp(qordec_put_h264_qpel8_mc00_c)},
        {39, fp(qordec_put_h264_qpel4_mc31_c)},
        {63, fp(qordec_put_h264_qpel2_mc33_c)},
        {64, fp(qordec_put_h264_chroma_mc8_c)},
        {65, fp(qordec_put_h264_chroma_mc4_c)},
        {66, fp(qordec_put_h264_chroma_mc2_c)},
        {67, fp(qordec_horz_loop_filter_luma_c)},
        {68, fp(qordec_horz_loop_filter_chroma_c)},
        {69, fp(qordec_vert_loop_filter_luma_c)},
        {70, fp(qordec_vert_loop_filter_chroma_c)},
        {71, fp(qordec_horz_loop_filter_luma_strong_c)},
        {72, fp(qordec_horz_loop_filter_chroma_strong_c)},
        {73, fp(qordec_vert_loop_filter_luma_strong_c)},
        {74, fp(qordec_vert_loop_filter_chroma_strong_c)},
        {75, fp(qordec_idct_4x4_add_c)},
        {76, fp(qordec_idct_8x8_add_c)},
        {77, fp(qordec_luma_dc_dequant_idct_c)},
        {78, fp(qordec_chroma_dc_dequant_idct_c)},
        {79, fp(qordec_pred16x16_vertical_8_c)},
        {80, fp(qordec_pred16x16_horizontal_8_c)},
        {81, fp(qordec_pred16x16_128_dc_8_c)},
        {82, fp(qordec_pred16x16_plane_8_c)},
        {83, fp(qordec_pred16x16_top_dc_8_c)},
        {84, fp(qordec_pred16x16_left_dc_8_c)},
        {85, fp(qordec_pred16x16_dc_8_c)},
        {86, fp(qordec_pred16x16_128_dc_8_c)},
        {87, fp(qordec_pred8x8l_vertical_c)},
        {88, fp(qordec_pred8x8l_horizontal_c)},
        {89, nullptr},
        {90, fp(qordec_pred8x8l_down_left_c)},
        {91, fp(qordec_pred8x8l_down_right_c)},
        {92, fp(qordec_pred8x8l_vertical_right_c)},
        {93, fp(qordec_pred8x8l_horizontal_down_c)},
        {94, fp(qordec_pred8x8l_vertical_left_c)},
        {95, fp(qordec_pred8x8l_horizontal_up_c)},
        {96, fp(qordec_pred8x8l_128_dc_c)},
        {97, fp(qordec_pred8x8l_left_dc_c)},
        {98, fp(qordec_pred8x8l_top_dc_c)},
        {99, fp(qordec_pred8x8l_dc_c)},
        {100, fp(qordec_pred_4x4_vertical)},
        {101, fp(qordec_pred_4x4_horizontal)},
        {102, fp(qordec_intra_4x4_pred_dc)},
        {103, fp(qordec_pred_4x4_diagonal_down_left)},
        {104, fp(qordec_pred_4x4_diagonal_down_right)},
        {105, fp(qordec_pred_4x4_diagonal_vertical_right)},
        {106, fp(qordec_pred_4x4_diagonal_horizontal_down)},
        {107, fp(qordec_pred_4x4_vertical_left)},
        {108, fp(qordec_pred_4x4_horizontal_up)},
        {109, fp(qordec_chroma_pred_dc_128)},
        {110, fp(qordec_chroma_pred_horizontal)},
        {111, fp(qordec_chroma_pred_vertical)},
        {112, fp(qordec_chroma_pred_plane)},
        {113, fp(qordec_chroma_pred_dc_top)},
        {114, fp(qordec_chroma_pred_dc_left)},
        {115, fp(qordec_chroma_pred_dc_full)},
        {116, fp(qordec_chroma_pred_dc_128)},
    };
    for (const auto& [n, f] : expected) EXPECT_EQ(slot(arch.table, n), f) << "slot " << n;
    // Covers the interpolation slots that the list leaves out: they need not be a particular
    // function here, but they must be filled. Slot 89 is the one expected to be null, so it is
    // passed over.
    for (int n = 0; n < QOR264D_KERNEL_SLOTS; ++n) {
        if (n != 89) {
            EXPECT_NE(slot(arch.table, n), nullptr) << "slot " << n;
        }
    }
}

TEST(KernelTable, DetectionStoresTheFlagWord) {
    Qor264D_arch_state detected;
    // Clearing the state first means a slot that init_arch does not write reads as null instead of
    // as stack garbage, which the check of slot 89 relies on.
    memset(&detected, 0, sizeof detected);
    init_arch(&detected, 1);
    // The flags depend on the machine, so the expected value comes from a second detection rather
    // than from a constant.
    EXPECT_EQ(detected.cpu_flags, Qor264D_cpu_detect());
    // Every x86-64 processor has MMX and SSE2.
    EXPECT_EQ(detected.cpu_flags & (QOR264D_CPU_MMX | QOR264D_CPU_SSE2), QOR264D_CPU_MMX | QOR264D_CPU_SSE2);
    EXPECT_EQ(slot(detected.table, 89), nullptr);
}

TEST(KernelTable, BindingsOfTheMmxBitsKeepPortableKernels) {
    const Qor264D_arch_state portable = portable_table();
    // Tries the four combinations of the two bits. Each starts from a fresh copy of the portable
    // table, so a change made under one combination cannot hide or cause a difference in the next.
    // All four binding functions must leave the copy byte for byte as it was.
    for (uint32_t flags : {0u, QOR264D_CPU_MMX, QOR264D_CPU_MMXEXT, QOR264D_CPU_MMX | QOR264D_CPU_MMXEXT}) {
        Qor264D_kernel_table t = portable.table;
        Qor264D_InitDeblockFxn(&t, flags);
        Qor264D_InitMcFxn(&t, flags);
        Qor264D_InitIdctFxn(&t, flags);
        Qor264D_InitPredictFxn(&t, flags);
        EXPECT_EQ(memcmp(&t, &portable.table, sizeof t), 0) << "flags " << flags;
    }
    // Passing a null table has no result to compare; the test passes if the call returns.
    Qor264D_InitMcFxn(nullptr, QOR264D_CPU_MMX);
}

TEST(KernelTable, StackAlignCallsTheFilter) {
    const Qor264D_arch_state arch = portable_table();
    uint8_t direct[16 * 6], aligned[16 * 6];
    // Sixteen rows of six samples with a step from 90 to 96 in the middle. The step is below alpha
    // 30 and both sides are flat, so the filter has work to do: it moves the two samples at the
    // edge to 92 and 94.
    for (int i = 0; i < 16 * 6; ++i) direct[i] = aligned[i] = static_cast<uint8_t>((i % 6) < 3 ? 90 : 96);
    const int8_t tc0[4] = {1, 2, 3, 4};
    arch.table.luma_v_edge(direct + 3, 6, 30, 8, tc0);
    // The same arguments go through the wrapper on an identical buffer. The pointer is at column
    // 3, the first sample right of the edge, and both buffers must end up equal.
    Qor264D_stack_align(arch.table.luma_v_edge, aligned + 3, 6, 30, 8, tc0);
    EXPECT_EQ(memcmp(direct, aligned, sizeof direct), 0);
    Qor264D_emms();
}

}  // namespace
