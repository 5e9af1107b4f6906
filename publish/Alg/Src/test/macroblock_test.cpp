// Macroblock context: neighbour availability and caches, intra availability codes, saved records, partition
// descriptors and motion-vector prediction.
#include <gtest/gtest.h>

#include "qor264d_common.h"
#include "qor264d_test_support.h"

namespace {

using namespace qor264d_test;

// A 4x3-macroblock picture with its records, as the slice layer would configure it.
class MbFixture : public DecoderFixture {
protected:
    // The reference count is set before frame_reset, and block_init comes after it. In this
    // picture macroblock n lies at column n % 4, row n / 4, so macroblock 5 has all its
    // neighbours: 4 left, 1 top, 2 top-right and 0 top-left.
    void SetUp() override {
        DecoderFixture::SetUp();
        d = dec();
        d->configured_num_ref_frames = 1;
        ASSERT_EQ(qor264d::frame_reset(d, 4, 3, 1), 0u);
        qor264d::block_init(d);
        m = &d->mb;
    }
    qor264d::MbRecord& rec(int n) { return m->records[n]; }
    // Vectors come packed with x in the low half and y in the high half; the cast to int16_t
    // restores the sign. 0xFFFC0008 is x 8, y -4.
    static int16_t mvx(uint32_t packed) { return static_cast<int16_t>(packed & 0xFFFF); }
    static int16_t mvy(uint32_t packed) { return static_cast<int16_t>(packed >> 16); }

    qor264d::Decoder* d = nullptr;
    qor264d::MbContext* m = nullptr;
};

// A neighbour counts only if it lies in the picture and not before first_mb. For macroblock 10
// with a slice starting at 6, left 9, top 6 and top-right 7 count, but top-left 5 does not.
TEST_F(MbFixture, AvailabilityFollowsTheSliceStart) {
    struct Case {
        int first;
        int n;
        uint32_t flags;
    } cases[] = {
        {0, 0, 0},  // picture corner
        {0, 5, qor264d::kAvailA | qor264d::kAvailB | qor264d::kAvailC | qor264d::kAvailD},
        {0, 7, qor264d::kAvailA | qor264d::kAvailB | qor264d::kAvailD},  // last column: no top-right
        {0, 4, qor264d::kAvailB | qor264d::kAvailC},                     // first column
        {6, 6, 0},                                                       // slice start inside a row: nothing before it
        {6, 7, qor264d::kAvailA},                                        // top (3) lies before the slice
        {6, 10, qor264d::kAvailA | qor264d::kAvailB | qor264d::kAvailC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        m->first_mb = c.first;
        qor264d::mb_update(d, c.n);
        EXPECT_EQ(m->avail, c.flags);
        EXPECT_EQ(m->mb_x, c.n % 4);
        EXPECT_EQ(m->mb_y, c.n / 4);
    }
}

// The caches are 16 entries wide and the current luma blocks start at row 1, column 8. Column 7
// thus holds the left neighbour, row 0 the top one, and column 12 the place right of the
// macroblock, which is not decoded yet and so never available for rows 1 to 4.
TEST_F(MbFixture, UnavailableNeighboursReadAsNotAvailable) {
    m->first_mb = 0;
    qor264d::mb_update(d, 0);
    for (int y = 1; y <= 4; ++y) {
        EXPECT_EQ(m->ref_cache[y * 16 + 7], -2);
        EXPECT_EQ(m->intra_cache[y * 16 + 7], -1);
        EXPECT_EQ(m->count_cache[y * 16 + 7], 128);
        EXPECT_EQ(m->ref_cache[y * 16 + 12], -2);
    }
    EXPECT_EQ(m->count_cache[4], 128);
    EXPECT_EQ(m->count_cache[3 * 16 + 5], 128);
    EXPECT_EQ(m->left, &qor264d::invalid_intra_neighbor);
    EXPECT_EQ(qor264d::invalid_intra_neighbor.cbp, 0x1CF);
    EXPECT_EQ(qor264d::invalid_inter_neighbor.cbp, 0);
    EXPECT_EQ(static_cast<uint8_t>(qor264d::invalid_inter_neighbor.mb_mode), 255);
}

// Each record entry gets a distinct value, so a wrong index shows up as a wrong number. Luma
// entries are in raster order: the right column is 3, 7, 11, 15 and the bottom row 12 to 15.
TEST_F(MbFixture, NeighbourValuesLandInTheCaches) {
    qor264d::MbRecord& left = rec(4);
    qor264d::MbRecord& top = rec(1);
    for (int k = 0; k < 16; ++k) {
        left.luma_counts[k] = static_cast<uint8_t>(k);
        left.intra_modes[k] = static_cast<int8_t>(k % 9);
        left.mv[k][0] = static_cast<int16_t>(100 + k);
        top.luma_counts[k] = static_cast<uint8_t>(20 + k);
        top.mv[k][1] = static_cast<int16_t>(-k);
    }
    for (int k = 0; k < 8; ++k) {
        left.chroma_counts[k] = static_cast<uint8_t>(40 + k);
        top.chroma_counts[k] = static_cast<uint8_t>(50 + k);
    }
    left.ref_idx[1] = 1;
    left.ref_idx[3] = 3;
    top.ref_idx[2] = 2;
    top.ref_idx[3] = 0;
    rec(0).ref_idx[3] = 5;
    rec(2).ref_idx[2] = 6;
    rec(2).mv[12][0] = 77;
    m->first_mb = 0;
    qor264d::mb_update(d, 5);
    // Left: its right column into column 7.
    EXPECT_EQ(m->count_cache[1 * 16 + 7], 3);
    EXPECT_EQ(m->count_cache[4 * 16 + 7], 15);
    EXPECT_EQ(m->intra_cache[2 * 16 + 7], 7);
    // Cache row 3 is the third block row, whose right column is entry 11: 100 + 11.
    EXPECT_EQ(m->mv_cache[3 * 16 + 7][0], 111);
    // Reference indices exist per 8x8 block, so entry 1 serves cache rows 1 and 2, and entry 3
    // serves rows 3 and 4.
    EXPECT_EQ(m->ref_cache[1 * 16 + 7], 1);
    EXPECT_EQ(m->ref_cache[4 * 16 + 7], 3);
    // Chroma counts hold Cb in entries 0 to 3 and Cr in 4 to 7, so the right column is 1, 3 for Cb
    // and 5, 7 for Cr.
    EXPECT_EQ(m->count_cache[1 * 16 + 3], 41);  // Cb right column
    EXPECT_EQ(m->count_cache[5 * 16 + 3], 47);  // Cr right column, second row
    // Top: its bottom row into row 0.
    EXPECT_EQ(m->count_cache[8], 32);
    EXPECT_EQ(m->count_cache[11], 35);
    EXPECT_EQ(m->mv_cache[10][1], -14);
    EXPECT_EQ(m->ref_cache[9], 2);
    EXPECT_EQ(m->ref_cache[10], 0);
    EXPECT_EQ(m->count_cache[4], 52);           // Cb bottom row
    EXPECT_EQ(m->count_cache[3 * 16 + 5], 57);  // Cr bottom row
    // Corners.
    EXPECT_EQ(m->ref_cache[7], 5);
    EXPECT_EQ(m->ref_cache[12], 6);
    EXPECT_EQ(m->mv_cache[12][0], 77);
}

// The codes are sums of A 1, B 2, C 4 and D 8. Block 3 of the 8x8 blocks stays at 11 (A, B, D)
// even with every neighbour, because its top-right lies in a macroblock decoded later.
TEST_F(MbFixture, IntraAvailabilityCodes) {
    m->first_mb = 0;
    qor264d::mb_update(d, 5);  // every neighbour
    EXPECT_EQ(m->avail16, 15);
    EXPECT_EQ(m->avail8[0], 15);
    EXPECT_EQ(m->avail8[1], 15);
    EXPECT_EQ(m->avail8[2], 15);
    EXPECT_EQ(m->avail8[3], 11);
    qor264d::mb_update(d, 0);  // none
    const uint8_t expect8[4] = {0, 1, 6, 11};
    // In decoding order, not raster order. Without neighbours, entry 2 has only the blocks above
    // and above right (2 + 4 = 6), while entry 6 finds all four inside the macroblock (15).
    const uint8_t expect4[16] = {0, 1, 6, 11, 1, 1, 15, 11, 6, 15, 6, 11, 15, 11, 15, 11};
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(m->avail8[b], expect8[b]) << b;
    }
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(m->avail4[k], expect4[k]) << k;
    }
    // Only blocks that reach the top-right macroblock lose C; 8x8 block 0 finds its top-right in
    // the macroblock above and keeps 15.
    qor264d::mb_update(d, 7);  // last column: A, B, D
    EXPECT_EQ(m->avail8[0], 15);
    EXPECT_EQ(m->avail8[1], 11);
    EXPECT_EQ(m->avail4[5], 11);
}

// With constrained intra prediction, samples of inter macroblocks may not be used. Left (P16x16)
// and top-left (skip) drop out; top and top-right are intra and stay. The call narrows what
// mb_update found, so it must come after it.
TEST_F(MbFixture, ConstrainedIntraDropsInterNeighbours) {
    rec(4).mb_mode = qor264d::kMbP16x16;
    rec(1).mb_mode = qor264d::kMbINxN;
    rec(0).mb_mode = qor264d::kMbPSkip;
    rec(2).mb_mode = qor264d::kMbI16x16;
    m->first_mb = 0;
    qor264d::mb_update(d, 5);
    qor264d::constrained_intra_pred_mb_update(d);
    EXPECT_EQ(m->avail, qor264d::kAvailB | qor264d::kAvailC);
    for (int y = 1; y <= 4; ++y) {
        EXPECT_EQ(m->intra_cache[y * 16 + 7], -1);
    }
    EXPECT_EQ(m->topleft, &qor264d::invalid_intra_neighbor);
    EXPECT_EQ(m->avail16, qor264d::kAvailB | qor264d::kAvailC);
    EXPECT_EQ(m->avail4[2], 6);      // left column blocks lose A
    // The full set is kept apart, as SaveWritesTheRecord expects the record to hold it.
    EXPECT_EQ(m->avail_saved, 15u);  // the record keeps what mb_update found
}

// Saving an intra macroblock must also clear its motion data, or later neighbours would predict
// from stale vectors. The 9 planted in mv[3] has to turn into 0 and the reference into -1.
TEST_F(MbFixture, SaveWritesTheRecord) {
    m->first_mb = 0;
    qor264d::mb_update(d, 5);
    qor264d::MbRecord& r = rec(5);
    r.mb_mode = qor264d::kMbI16x16;
    r.mv[3][0] = 9;
    m->cbp = 0x2F;
    m->mb_qp = 28;
    m->mb_qpc[0] = 27;
    m->mb_qpc[1] = 26;
    for (int b = 0; b < 4; ++b) {
        m->sub_count[b] = 1;
    }
    d->slice.disable_deblocking_filter_idc = 2;
    d->slice.slice_alpha_c0_offset_div2 = -3;
    d->slice.slice_beta_offset_div2 = 4;
    qor264d::mb_save(d);
    EXPECT_EQ(r.availability, 15);
    EXPECT_EQ(r.cbp, 0x2F);
    EXPECT_EQ(r.qp, 28);
    EXPECT_EQ(r.qpc_cr, 26);
    EXPECT_EQ(r.ref_idx[2], -1);
    EXPECT_EQ(r.mv[3][0], 0);
    // An I16x16 macroblock has no modes per block, so neighbours must read mode 2, DC, from it.
    EXPECT_EQ(r.intra_modes[9], 2);
    EXPECT_EQ(r.sub_partitioned, 0);
    EXPECT_EQ(r.deblock_idc, 2);
    // The slice header carries half the offset: -3 is stored as -6 and 4 as 8.
    EXPECT_EQ(r.filter_offset_a, -6);
    EXPECT_EQ(r.filter_offset_b, 8);
}

// Offsets are checked against the pitches of the configured picture. For the last 4x4 block at
// (12, 12), luma is 12 + 12 * ls and chroma, at half the size, 6 + 6 * cs.
TEST_F(MbFixture, PartitionDescriptors) {
    const int32_t ls = d->luma_pitch;
    const int32_t cs = d->chroma_pitch;
    EXPECT_EQ(m->d16x8[1].y, 8);
    EXPECT_EQ(m->d16x8[1].luma_offset, 8 * ls);
    EXPECT_EQ(m->d16x8[1].luma_class, 1);
    EXPECT_EQ(m->d16x8[1].chroma_class, 0);
    EXPECT_EQ(m->d8x16[1].x, 8);
    EXPECT_EQ(m->d8x16[1].chroma_offset, 4);
    EXPECT_EQ(m->d4x4[3][3].x, 12);
    EXPECT_EQ(m->d4x4[3][3].y, 12);
    EXPECT_EQ(m->d4x4[3][3].raster4, 3 + 12);
    EXPECT_EQ(m->d4x4[3][3].luma_offset, 12 + 12 * ls);
    EXPECT_EQ(m->d4x4[3][3].chroma_offset, 6 + 6 * cs);
    EXPECT_EQ(m->d8x4[2][1].y, 12);
    EXPECT_EQ(m->d8x4[2][1].blk8, 2);
    EXPECT_EQ(m->d4x8[1][1].x, 12);
    EXPECT_EQ(m->d4x8[1][1].chroma_class, 2);
}

// Motion-vector prediction on a cache set up by hand: A left, B top, C top-right, D top-left of block (0,0).
class MvpFixture : public ::testing::Test {
protected:
    // -2 marks a place as not available, so each test sets only the neighbours it needs.
    void SetUp() override {
        for (auto& r : ref) {
            r = -2;
        }
        for (auto& v : mv) {
            v[0] = v[1] = 0;
        }
    }
    void set(int p, int8_t r, int16_t x, int16_t y) {
        ref[p] = r;
        mv[p][0] = x;
        mv[p][1] = y;
    }
    static int16_t x(uint32_t v) { return static_cast<int16_t>(v & 0xFFFF); }
    static int16_t y(uint32_t v) { return static_cast<int16_t>(v >> 16); }
    // Five rows of 16 entries, laid out like the decoder's caches. Block (0,0) is entry 24, so A
    // is 23, B is 8, D is 7, and C for a width of four blocks is 24 - 16 + 4 = 12.
    int8_t ref[80];
    int16_t mv[80][2];
};

// The median is taken for x and y separately, so the result may mix vectors: x 4 comes from A, y 2
// from B.
TEST_F(MvpFixture, MedianOfThree) {
    set(23, 0, 4, -8);   // A
    set(8, 0, 10, 2);    // B
    set(12, 0, -6, 20);  // C
    const uint32_t p = qor264d::get_16x16_mvp(ref, mv, 0);
    EXPECT_EQ(x(p), 4);
    EXPECT_EQ(y(p), 2);
}

// Only B has reference 0, so its vector is taken whole; the median would have given x 4.
TEST_F(MvpFixture, ExactlyOneMatchingReference) {
    set(23, 1, 4, -8);
    set(8, 0, 10, 2);
    set(12, 1, -6, 20);
    const uint32_t p = qor264d::get_16x16_mvp(ref, mv, 0);
    EXPECT_EQ(x(p), 10);
    EXPECT_EQ(y(p), 2);
}

// With B and C both missing, A is used although its reference 1 is not the one asked for.
TEST_F(MvpFixture, OnlyLeftAvailable) {
    set(23, 1, 4, -8);
    const uint32_t p = qor264d::get_16x16_mvp(ref, mv, 0);
    EXPECT_EQ(x(p), 4);
    EXPECT_EQ(y(p), -8);
}

// C is left at -2, so D takes its place: the median of 1, 3, 2 is 2, and that of 1, 3, 9 is 3.
TEST_F(MvpFixture, TopLeftReplacesMissingTopRight) {
    set(23, 0, 1, 1);
    set(8, 0, 3, 3);
    set(7, 0, 2, 9);  // D
    const uint32_t p = qor264d::get_16x16_mvp(ref, mv, 0);
    EXPECT_EQ(x(p), 2);
    EXPECT_EQ(y(p), 3);
}

// The arguments after the arrays are the reference, the width in 4x4 blocks, the cache position
// and the shape: 6 for 16x8 and 7 for 8x16. The position tells the two halves apart.
TEST_F(MvpFixture, DirectionalShapes) {
    // 16x8 upper: top neighbour with the same reference wins over the median.
    set(23, 0, 1, 1);
    set(8, 1, 30, 40);
    set(12, 0, 5, 5);
    uint32_t p = qor264d::get_mvp(ref, mv, 1, 4, 24, 6);
    EXPECT_EQ(x(p), 30);
    EXPECT_EQ(y(p), 40);
    // 16x8 lower (p 56): the left neighbour at 55.
    set(55, 2, -7, 8);
    p = qor264d::get_mvp(ref, mv, 2, 4, 56, 6);
    EXPECT_EQ(x(p), -7);
    EXPECT_EQ(y(p), 8);
    // 8x16 left (p 24): A; right (p 26, w 2): C at 12.
    p = qor264d::get_mvp(ref, mv, 0, 2, 24, 7);
    EXPECT_EQ(x(p), 1);
    set(12, 3, 11, 12);
    // Top-right of entry 26 at width 2 is 26 - 16 + 2 = 12. Reference 3 is set there just before,
    // so C matches.
    p = qor264d::get_mvp(ref, mv, 3, 2, 26, 7);
    EXPECT_EQ(x(p), 11);
}

// The skip vector is zero if left or top is missing, or if one of them has reference 0 and a zero
// vector. An intra left neighbour is available with reference -1, so it triggers neither rule.
TEST_F(MbFixture, SkipVector) {
    m->first_mb = 0;
    qor264d::mb_update(d, 0);
    EXPECT_EQ(qor264d::pskip_mv(m), 0u);  // no left or top
    // Left intra (-1) and top with reference 0 and a vector: the prediction runs.
    rec(4).ref_idx[1] = rec(4).ref_idx[3] = -1;
    rec(1).ref_idx[2] = rec(1).ref_idx[3] = 0;
    for (int k = 12; k < 16; ++k) {
        rec(1).mv[k][0] = 8;
        rec(1).mv[k][1] = -4;
    }
    // Reference 1 at top-right leaves top as the only neighbour with reference 0, so its vector
    // (8, -4) is the prediction.
    rec(2).ref_idx[2] = 1;
    qor264d::mb_update(d, 5);
    const uint32_t p = qor264d::pskip_mv(m);
    EXPECT_EQ(static_cast<int16_t>(p & 0xFFFF), 8);
    EXPECT_EQ(static_cast<int16_t>(p >> 16), -4);
    // Top with reference 0 and a zero vector: zero.
    for (int k = 12; k < 16; ++k) {
        rec(1).mv[k][0] = rec(1).mv[k][1] = 0;
    }
    // The caches hold copies of the records, so mb_update has to run again before a changed record
    // has an effect.
    qor264d::mb_update(d, 5);
    EXPECT_EQ(qor264d::pskip_mv(m), 0u);
}

}  // namespace
