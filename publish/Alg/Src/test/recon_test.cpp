// Reconstruction: motion compensation with the vector limit, kernel choice by vector fraction, and the intra
// availability tests, against direct calls of the same kernels.
#include <gtest/gtest.h>

#include <vector>

#include "qor264d_common.h"
#include "qor264d_test_support.h"

namespace {

using namespace qor264d_test;

// A 2x2-macroblock picture: frame store 0 is the reference (a known pattern everywhere, borders included),
// frame store 1 the current picture.
class ReconFixture : public DecoderFixture {
protected:
    // dpb_init_pic works on state->current_frame, so each store is made current before its own
    // call. The call for store 1 comes last, which leaves current_picture on the picture that cur
    // then takes. configured_num_ref_frames has to be set before frame_reset and
    // configure_sequence.
    void SetUp() override {
        DecoderFixture::SetUp();
        d = dec();
        d->configured_num_ref_frames = 1;
        ASSERT_EQ(qor264d::frame_reset(d, 2, 2, 1), 0u);
        ASSERT_EQ(qor264d::configure_sequence(d), 0u);
        qor264d::block_init(d);
        ref = &d->dpb->fs[0]->pic;
        d->state->current_frame = d->dpb->fs[0];
        qor264d::dpb_init_pic(d, 0);
        d->state->current_frame = d->dpb->fs[1];
        qor264d::dpb_init_pic(d, 1);
        cur = d->state->current_picture;
        d->list0[0] = ref;
        stride = cur->pitch;
        cstride = stride / 2;
        // Luma plane: 96 x 96 bordered samples; chroma planes 48 x 48.
        uint8_t* base = d->dpb->fs[0]->base;
        // The 32 x 32 picture has a border of 32 samples on every side, hence 96. One step right
        // adds 3 and one step down adds 7, modulo 256, so a block fetched one sample off does not
        // match.
        for (int i = 0; i < 96 * 96; ++i) {
            base[i] = static_cast<uint8_t>((i / 96) * 7 + (i % 96) * 3);
        }
        // The row counter runs on through both chroma planes, so the second starts at 48 * 5 = 240
        // and a mix-up of Cb and Cr shows.
        for (int i = 0; i < 2 * 48 * 48; ++i) {
            base[96 * 96 + i] = static_cast<uint8_t>((i / 48) * 5 + (i % 48) * 11);
        }
        for (int b = 0; b < 4; ++b) {
            d->mb.sub_count[b] = 1;
        }
    }
    // Has to run before a test touches d->mb.cur, since mb_update selects the record. With
    // first_mb 0 the slice starts at the top left, so a neighbour is missing only where the
    // picture ends.
    void at(int n) {
        d->mb.first_mb = 0;
        qor264d::mb_update(d, n);
    }
    qor264d::Decoder* d = nullptr;
    qor264d::Picture* ref = nullptr;
    qor264d::Picture* cur = nullptr;
    int32_t stride = 0;
    int32_t cstride = 0;
};

TEST_F(ReconFixture, SkipInTheCornerStaysInsideTheBorder) {
    at(0);
    // -200 quarter samples would be 50 samples outside the picture, beyond the 32-sample border.
    d->mb.cur->mv[0][0] = -200;
    d->mb.cur->mv[0][1] = -200;
    qor264d::mc_skip(d);
    // Both components become -96: position (-24, -24), whole samples.
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            ASSERT_EQ(cur->y[i * stride + j], ref->y[(i - 24) * stride + (j - 24)]) << i << "," << j;
        }
    }
    // The same -96 counts in eighths of a chroma sample, so the offset is -12, inside the
    // 16-sample chroma border.
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            ASSERT_EQ(cur->u[i * cstride + j], ref->u[(i - 12) * cstride + (j - 12)]) << i << "," << j;
            ASSERT_EQ(cur->v[i * cstride + j], ref->v[(i - 12) * cstride + (j - 12)]) << i << "," << j;
        }
    }
}

TEST_F(ReconFixture, FractionPicksTheKernel) {
    at(3);
    qor264d::MbRecord& r = *d->mb.cur;
    r.mb_mode = qor264d::kMbP16x16;
    r.ref_idx[0] = 0;
    // In quarter samples, 5 is one whole sample plus 1/4 across and 3 is 3/4 down. The luma kernel
    // index is 4 * 3 + 1 = 13, and the whole sample appears as the + 1 on the source address.
    for (auto& v : r.mv) {
        v[0] = 5;
        v[1] = 3;
    }
    r.coded_block_mask = 0;
    qor264d::inter_mb_reconstruct(d);
    const Qor264D_kernel_table& k = d->arch.table;
    const int64_t luma_at = 16 * stride + 16;
    // The kernel takes a single stride for source and destination, so the expected block is laid
    // out with the picture's pitch.
    std::vector<uint8_t> expect(16 * stride);
    k.qpel[4 * 3 + 1](expect.data(), ref->y + luma_at + 1, stride);
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            ASSERT_EQ(cur->y[luma_at + i * stride + j], expect[i * stride + j]) << i << "," << j;
        }
    }
    const int64_t chroma_at = 8 * cstride + 8;
    std::vector<uint8_t> expect_c(8 * cstride);
    // For chroma the vector is in eighths: 5 and 3 are both below 8, so there is no whole-sample
    // shift and they go in directly as fractions.
    k.chroma_mc[0](expect_c.data(), ref->u + chroma_at, cstride, 8, 5, 3);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            ASSERT_EQ(cur->u[chroma_at + i * cstride + j], expect_c[i * cstride + j]) << i << "," << j;
        }
    }
}

TEST_F(ReconFixture, ResidualIsAddedToCodedBlocksOnly) {
    at(0);
    qor264d::MbRecord& r = *d->mb.cur;
    r.mb_mode = qor264d::kMbP16x16;
    r.ref_idx[0] = 0;
    for (auto& v : r.mv) {
        v[0] = v[1] = 0;
    }
    // Bits 0 to 15 stand for the luma blocks and the Cb blocks start at bit 16, so bit 17 is Cb
    // block 1.
    r.coded_block_mask = (1u << 5) | (1u << 17);
    int16_t* res = d->mb.p_residual;
    for (int i = 0; i < 384; ++i) {
        res[i] = 0;
    }
    // A lone DC value spreads evenly over the block as (512 + 32) >> 6 = 8.
    res[16 * 5] = 64 * 8;    // DC of luma block 5 (x 12, y 0)
    res[256 + 16] = 64 * 4;  // DC of Cb block 1 (x 4, y 0)
    qor264d::inter_mb_reconstruct(d);
    // The zero vector makes the reference itself the prediction. Its sample here is (32 * 7 + 44 *
    // 3) mod 256 = 100, so the sum 108 is not clipped.
    EXPECT_EQ(cur->y[12], static_cast<uint8_t>(ref->y[12] + 8));
    EXPECT_EQ(cur->y[0], ref->y[0]);
    EXPECT_EQ(cur->u[4], static_cast<uint8_t>(ref->u[4] + 4));
    EXPECT_EQ(cur->u[0], ref->u[0]);
    EXPECT_EQ(cur->v[4], ref->v[4]);
}

TEST_F(ReconFixture, PlaneAtTheLeftEdgeNeedsOnlyTheTop) {
    at(2);  // left column, second row: top and top-right only
    qor264d::MbRecord& r = *d->mb.cur;
    r.mb_mode = qor264d::kMbI16x16;
    r.coded_block_mask = 0;
    d->mb.i16_mode = 3;
    d->mb.chroma_mode = 2;  // vertical
    // Copied before the reconstruction writes to the picture. It takes in the borders because the
    // plane kernel also reads the column left of the block, which here lies in the border.
    std::vector<uint8_t> plane(cur->y - 32 * stride - 32, cur->y - 32 * stride - 32 + 96 * stride);
    heap.log.clear();
    EXPECT_EQ(qor264d::intra_mb_reconstrut(d), 0u);
    EXPECT_TRUE(heap.log.empty());
    d->arch.table.pred16x16[3](plane.data() + 32 * stride + 32 + 16 * stride, stride);
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            ASSERT_EQ(cur->y[(16 + i) * stride + j], plane[(48 + i) * stride + 32 + j]);
        }
    }
}

TEST_F(ReconFixture, UnavailableModesStopWithTheirMessage) {
    struct Case {
        const char* name;
        int mb;
        int8_t mb_mode;
        int32_t i16_mode;
        int32_t chroma_mode;
        int32_t intra4x4_mode;
        const char* message;
        int32_t level;
    };
    // Each row breaks one availability test and passes those before it: the last uses 16x16 mode 2
    // (DC), which needs no neighbour, so that the chroma test is reached.
    const Case cases[] = {
        {"4x4 vertical in the top row", 0, qor264d::kMbINxN, 0, 0, 0,
         "intra_mb_reconstrut : intra 4x4 predict mode error!\n", 1},
        {"16x16 horizontal without left", 2, qor264d::kMbI16x16, 1, 0, 2,
         "intra_mb_reconstrut : intra 16x16 predict mode error!\n", 0},
        {"chroma plane in the corner", 0, qor264d::kMbI16x16, 2, 3, 2,
         "intra_mb_reconstrut : chroma predict mode error!\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        at(c.mb);
        d->mb.cur->mb_mode = c.mb_mode;
        d->mb.cur->coded_block_mask = 0;
        d->mb.cur->transform8x8 = 0;
        d->mb.i16_mode = c.i16_mode;
        d->mb.chroma_mode = c.chroma_mode;
        // The sixteen 4x4 modes of the current macroblock sit in rows 1 to 4, columns 8 to 11 of a
        // cache 16 entries wide.
        for (int y = 1; y <= 4; ++y) {
            for (int x = 8; x < 12; ++x) {
                d->mb.intra_cache[y * 16 + x] = static_cast<int8_t>(c.intra4x4_mode);
            }
        }
        heap.log.clear();
        heap.levels.clear();
        EXPECT_EQ(qor264d::intra_mb_reconstrut(d), QOR264D_ERR_STREAM);
        // Exactly one message shows that reconstruction stops at the first refusal.
        ASSERT_EQ(heap.log.size(), 1u);
        EXPECT_EQ(heap.log[0], c.message);
        EXPECT_EQ(heap.levels[0], c.level);
    }
}

}  // namespace
