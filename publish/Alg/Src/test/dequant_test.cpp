// Dequantisation tables: flat multipliers, default matrices and the fall-back rules of sequence and picture
// scaling lists.
#include <gtest/gtest.h>

#include "qor264d_common.h"
#include "qor264d_test_support.h"

namespace {

using namespace qor264d_test;

class DequantFixture : public DecoderFixture {
protected:
    void SetUp() override {
        DecoderFixture::SetUp();
        d = dec();
        d->active_sps = &sps;
        d->active_pps = &pps;
    }
    void TearDown() override {
        d->active_sps = nullptr;
        d->active_pps = nullptr;
        DecoderFixture::TearDown();
    }
    qor264d::Decoder* d = nullptr;
    qor264d::Sps sps{};
    qor264d::Pps pps{};
};

// Level scale of the standard for a flat matrix: normAdjust x 16, with the 4x4 table's extra factor 4 and the
// qp / 6 shift.
TEST_F(DequantFixture, FlatTablesAtCreation) {
    struct Case {
        int qp;
        int k;
        uint32_t expect;
    } cases[] = {
        {0, 0, 10u * 16 << 2}, {0, 1, 13u * 16 << 2}, {0, 5, 16u * 16 << 2},
        {5, 0, 18u * 16 << 2}, {6, 0, 10u * 16 << 3}, {51, 5, 23u * 16 << 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qp * 100 + c.k);
        for (int list = 0; list < 6; ++list) {
            EXPECT_EQ(d->dequant4_tab[list][c.qp][c.k], c.expect);
        }
    }
    // (level x multiplier + 32) >> 6 gives the standard's scaled coefficient: level 1 at QP 0, DC position: 10.
    EXPECT_EQ((1 * static_cast<int>(d->dequant4_tab[0][0][0]) + 32) >> 6, 10);
    // 8x8: position (row 0, column 0) class 0, (row 1, column 1) class 1, (row 2, column 2) class 2.
    EXPECT_EQ(d->dequant8_tab[0][0][0], 20u * 16);
    EXPECT_EQ(d->dequant8_tab[0][0][9], 18u * 16);
    EXPECT_EQ(d->dequant8_tab[1][12][18], 32u * 16 << 2);
}

TEST_F(DequantFixture, SequenceDefaultsAndFallBackA) {
    sps.seq_scaling_matrix_present_flag = 1;
    sps.seq_scaling_list_present_flag[0] = 1;
    sps.use_default_scaling_matrix_flag[0] = 1;  // Default_4x4_Intra
    sps.seq_scaling_list_present_flag[3] = 1;
    for (int k = 0; k < 16; ++k) {
        sps.scaling_list_4x4[3][k] = 20 + k;
    }
    pps.transform_8x8_mode_flag = 1;
    qor264d::assign_quant_params(d);
    EXPECT_EQ(d->scaling4[0][0], 6);
    EXPECT_EQ(d->scaling4[0][15], 42);
    EXPECT_EQ(d->scaling4[0][4], 13);   // zig-zag position 1 at storage entry 4
    EXPECT_EQ(d->scaling4[1][15], 42);  // Cb copies Intra Y
    EXPECT_EQ(d->scaling4[2][15], 42);
    EXPECT_EQ(d->scaling4[3][7], 27);
    EXPECT_EQ(d->scaling4[5][7], 27);  // Inter Cr copies Inter Cb, a copy of Inter Y
    EXPECT_EQ(d->scaling8[0][0], 6);   // absent 8x8 lists: defaults
    EXPECT_EQ(d->scaling8[1][63], 35);
    EXPECT_EQ(d->dequant4_tab[0][0][0], 10u * 6 << 2);
    EXPECT_EQ(d->dequant8_tab[1][0][63], 18u * 35);  // (row 7, column 7): both odd, class 1
}

TEST_F(DequantFixture, PictureListsFallBackToTheSequenceMatrices) {
    sps.seq_scaling_matrix_present_flag = 1;
    sps.seq_scaling_list_present_flag[0] = 1;
    for (int k = 0; k < 16; ++k) {
        sps.scaling_list_4x4[0][k] = 7;
    }
    pps.pic_scaling_matrix_present_flag = 1;
    pps.pic_scaling_list_present_flag[1] = 1;
    for (int k = 0; k < 16; ++k) {
        pps.scaling_list_4x4[1][k] = 9;
    }
    qor264d::assign_quant_params(d);
    EXPECT_EQ(d->scaling4[0][3], 7);  // rule B: list 0 keeps the sequence matrix
    EXPECT_EQ(d->scaling4[1][3], 9);
    EXPECT_EQ(d->scaling4[2][3], 9);   // copies list 1
    EXPECT_EQ(d->scaling4[3][3], 24);  // sequence rule A: Default_4x4_Inter at zig-zag position 9 (entry 3)
    // Without transform_8x8_mode_flag the 8x8 multipliers keep their earlier (flat) values.
    EXPECT_EQ(d->dequant8_tab[0][0][0], 20u * 16);

    // Picture lists alone fall back by rule A.
    sps = {};
    qor264d::assign_quant_params(d);
    EXPECT_EQ(d->scaling4[0][0], 6);
    EXPECT_EQ(d->scaling4[1][0], 9);
    // Neither carries matrices: flat again.
    pps = {};
    qor264d::assign_quant_params(d);
    EXPECT_EQ(d->scaling4[1][0], 16);
    EXPECT_EQ(d->dequant4_tab[1][0][0], 10u * 16 << 2);
}

}  // namespace
