// The CABAC macroblock layer on crafted slices: an arithmetic encoder written from the encoding rules makes the
// slice data, so the engine restart after I_PCM, the QP wrap of mb_qp_delta and the ref_idx limit are checked
// on exact bin strings.
#include <gtest/gtest.h>

#include "qor264d_common.h"
#include "qor264d_test_support.h"

namespace {

using namespace qor264d_test;
using Bytes = std::vector<uint8_t>;

void align_ones(BitWriter* w) {
    while (w->size() % 8 != 0) {
        w->bit(1);
    }
}

// A 64x48 picture (4 x 3 macroblocks), CABAC, no deblocking.
class CabacPictures : public DecoderFixture {
protected:
    void SetUp() override {
        DecoderFixture::SetUp();
        SpsFields s;
        s.num_ref_frames = 2;
        ASSERT_EQ(feed(make_sps(s)), 0u);
        PpsFields p;
        p.entropy = 1;
        p.l0 = 1;  // two active references unless overridden
        ASSERT_EQ(feed(make_pps(p)), 0u);
    }
    static void header(BitWriter* w, bool idr, int qp, int active_refs) {
        w->ue(0);
        w->ue(idr ? 7 : 5);
        w->ue(0);
        w->u(4, idr ? 0 : 1);
        if (idr) {
            w->ue(0);
        } else {
            w->u(1, 1);  // num_ref_idx_active_override_flag
            w->ue(static_cast<uint64_t>(active_refs - 1));
            w->u(1, 0);  // no reordering
        }
        w->u(1, 0);
        if (idr) {
            w->u(1, 0);
        } else {
            w->ue(0);  // cabac_init_idc
        }
        w->se(qp - 26);
        w->ue(1);  // disable_deblocking_filter_idc 1
        align_ones(w);
    }
    static uint8_t sample(int mb, int k) { return static_cast<uint8_t>((mb * 37 + k * 11) % 251 + 1); }
    // Twelve I_PCM macroblocks: each mb_type ends with the terminate bin, then samples, then a new engine.
    static Bytes pcm_idr() {
        BitWriter w;
        header(&w, true, 30, 1);
        CabacWriter c(&w, 0, 30);
        for (int mb = 0; mb < 12; ++mb) {
            const int inc = (mb % 4 != 0) + (mb >= 4);  // I_PCM neighbours are not I_NxN
            c.decision(3 + inc, 1);
            c.terminate(1);
            while (w.size() % 8 != 0) {
                w.bit(0);
            }
            for (int k = 0; k < 384; ++k) {
                w.u(8, sample(mb, k));
            }
            c.restart();
            c.terminate(mb == 11 ? 1 : 0);  // end_of_slice_flag
        }
        return w.nal(0x65, false);
    }
    // P_L0_16x16 with a zero vector, chroma DC coded without coefficients and the given mb_qp_delta bins (k
    // ones), then eleven P_Skip.
    static Bytes p_slice(int qp, int active_refs, int ref_ones, int dqp_ones) {
        BitWriter w;
        header(&w, false, qp, active_refs);
        CabacWriter c(&w, 1, qp);
        c.decision(11, 0);  // mb_skip_flag
        c.decision(14, 0);
        c.decision(15, 0);
        c.decision(16, 0);  // P_L0_16x16
        if (active_refs > 1) {
            for (int i = 0; i <= ref_ones && i < 32; ++i) {
                c.decision(i == 0 ? 54 : i == 1 ? 58 : 59, i < ref_ones ? 1 : 0);
            }
        }
        c.decision(40, 0);
        c.decision(47, 0);
        const int luma_ctx[4] = {73, 74, 75, 76};
        for (int b = 0; b < 4; ++b) {
            c.decision(luma_ctx[b], 0);
        }
        c.decision(77, 1);
        c.decision(81, 0);  // chroma DC only
        for (int i = 0; i <= dqp_ones; ++i) {
            c.decision(i == 0 ? 60 : i == 1 ? 62 : 63, i < dqp_ones ? 1 : 0);
        }
        c.decision(97, 0);
        c.decision(97, 0);  // no Cb and Cr DC coefficients
        c.terminate(0);
        for (int mb = 1; mb < 12; ++mb) {
            const int inc = (mb % 4 != 0 && mb - 1 == 0) + (mb - 4 == 0);
            c.decision(11 + inc, 1);
            c.terminate(mb == 11 ? 1 : 0);
        }
        return w.nal(0x41, false);
    }
    Bytes luma() const { return visible_luma(out); }
};

TEST_F(CabacPictures, PcmSamplesAreReadAndTheEngineRestartsAfterThem) {
    ASSERT_EQ(feed(pcm_idr()), 0u) << (heap.log.empty() ? "" : heap.log[0]);
    ASSERT_EQ(out.iFrameReady, 1);
    const Bytes y = luma();
    ASSERT_EQ(y.size(), 64u * 48u);
    for (int mb = 0; mb < 12; ++mb) {
        SCOPED_TRACE(mb);
        const int x0 = 16 * (mb % 4);
        const int y0 = 16 * (mb / 4);
        for (int k = 0; k < 256; ++k) {
            ASSERT_EQ(y[static_cast<size_t>((y0 + k / 16) * 64 + x0 + k % 16)], sample(mb, k)) << k;
        }
        for (int k = 0; k < 64; ++k) {
            const int cx = 8 * (mb % 4) + k % 8;
            const int cy = 8 * (mb / 4) + k / 8;
            ASSERT_EQ(out.pU[static_cast<long>(cy) * (out.iStride / 2) + cx], sample(mb, 256 + k));
            ASSERT_EQ(out.pV[static_cast<long>(cy) * (out.iStride / 2) + cx], sample(mb, 320 + k));
        }
    }
}

TEST_F(CabacPictures, QpDeltaWrapsAroundTheQpRange) {
    struct Case {
        int slice_qp;
        int ones;  // 49 ones: +25; 52 ones: -26
        int want;
    };
    const Case cases[] = {{40, 49, 13}, {3, 52, 29}, {30, 1, 31}, {30, 2, 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slice_qp * 100 + c.ones);
        ASSERT_EQ(feed(pcm_idr()), 0u);
        ASSERT_EQ(feed(p_slice(c.slice_qp, 1, 0, c.ones)), 0u) << (heap.log.empty() ? "" : heap.log[0]);
        EXPECT_EQ(out.stMbOutInfo.iInter16x16, 1);
        EXPECT_EQ(out.stMbOutInfo.iSkip, 11);
        EXPECT_EQ(dec()->mb.records[0].qp, c.want);
    }
}

TEST_F(CabacPictures, QpDeltaBeyondItsRangeIsRefused) {
    ASSERT_EQ(feed(pcm_idr()), 0u);
    EXPECT_EQ(feed(p_slice(30, 1, 0, 53)), QOR264D_ERR_STREAM);  // +27
    ASSERT_FALSE(heap.log.empty());
    EXPECT_EQ(heap.log[0], "cabac_decode_mb : dqp exceeds range [-26,25]!\n");
}

TEST_F(CabacPictures, RefIdxIsCheckedAgainstTheList) {
    ASSERT_EQ(feed(pcm_idr()), 0u);
    const Bytes idr = luma();
    // Two active references, one held: ref_idx 0 decodes and copies the picture.
    ASSERT_EQ(feed(p_slice(30, 2, 0, 0)), 0u) << (heap.log.empty() ? "" : heap.log[0]) << heap.log.size();
    EXPECT_TRUE(luma() == idr);
    // ref_idx 1 and a string of 32 ones (127) are refused.
    for (int ones : {1, 32}) {
        SCOPED_TRACE(ones);
        ASSERT_EQ(feed(pcm_idr()), 0u);
        EXPECT_EQ(feed(p_slice(30, 2, ones, 0)), QOR264D_ERR_STREAM);
        ASSERT_GE(heap.log.size(), 2u);
        EXPECT_EQ(heap.log[0], "cabac_get_p16x16_ref_mvd : ref_idx error!\n");
        EXPECT_EQ(heap.log[1], "cabac_decode_mb : cabac_get_p8x8_ref_mvd failed!\n");
    }
}

// Running out of data is no error in itself: bytes past the end read as zeros until the engine is more than two
// bytes past it, which sets its error flag; the slice then ends without an error code or a message, and the
// picture is handed out only when its last macroblock was reached. The buffer is an exact-size block, so a read
// past it is the sanitizer's to report. The next slice starts a fresh engine.
TEST_F(CabacPictures, SliceDataCutShortEndsTheSliceWithoutReadingPastIt) {
    const Bytes full = pcm_idr();
    const struct {
        size_t cut;
        uint32_t error;  // the engine's flag once the slice ended
        int32_t ready;   // whether the picture came out
    } cases[] = {
        {full.size() - 1, 0, 1},    // the last byte only: within the two bytes read as zeros
        {full.size() - 200, 1, 1},  // inside the last macroblock's samples: it is finished with zeros
        {full.size() / 2, 1, 0},    // half the macroblocks: the picture waits for the rest
        {12, 1, 0},                 // inside the first macroblock
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        const Bytes part(full.begin(), full.begin() + static_cast<long>(c.cut));
        EXPECT_EQ(feed(part), 0u);
        EXPECT_EQ(dec()->cabac.error, c.error);
        EXPECT_EQ(out.iFrameReady, c.ready);
        EXPECT_EQ(out.iBytesUsed, static_cast<int32_t>(c.cut));
        EXPECT_TRUE(heap.log.empty()) << heap.log[0];
        EXPECT_EQ(feed(full), 0u);
        EXPECT_EQ(dec()->cabac.error, 0u);
        EXPECT_EQ(out.iFrameReady, 1);
    }
}

}  // namespace
