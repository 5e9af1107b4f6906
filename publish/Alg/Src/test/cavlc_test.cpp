// The CAVLC layer from crafted bits: residual blocks, the refusals of damaged codes, ref_idx ranges taken from
// the slice's active count, and boundary strengths that compare the pictures references denote.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qor264d_common.h"
#include "qor264d_test_support.h"

namespace {

using namespace qor264d_test;
using Bytes = std::vector<uint8_t>;

// A reader over bits given as '0'/'1' text, padded with a stop bit.
struct Bits {
    explicit Bits(const std::string& text) {
        BitWriter w;
        for (char c : text) {
            w.bit(c == '1');
        }
        Bytes nal = w.nal(0x01, true, false);
        bytes.assign(nal.begin() + 4, nal.end());
        qor264d::bs_init(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    Bytes bytes;
    qor264d::BitStream bs{};
};

TEST(ResidualBlock, LevelsAndRunsLandAtTheirScanningPositions) {
    struct Case {
        const char* what;
        std::string bits;
        int32_t nc;
        int32_t total;
        int32_t want[16];
    };
    auto repeat = [](const char* code, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            s += code;
        }
        return s;
    };
    const Case cases[] = {
        // TotalCoeff 5, TrailingOnes 3 (nC 0), signs +,-,-, levels +1 and +3, total_zeros 3, runs 1,0,0,1.
        {"short codes", "0000100" "011" "1" "0010" "111" "10" "1" "1" "01", 0, 5, {0, 3, 0, 1, -1, -1, 0, 1}},
        // TotalCoeff 13 without trailing ones (nC 8, fixed length), levels +2 then twelve +1, total_zeros 3,
        // eleven runs of 0 and one of 2: the run codes outgrow a 32-bit window.
        {"run codes longer than a window", "110000" + repeat("10", 13) + "01" + repeat("11", 11) + "01", 8, 13,
         {0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bits b(c.bits);
        int32_t coef[16] = {};
        int32_t total = -1;
        ASSERT_EQ(qor264d::residual_block_cavlc(&b.bs, c.nc, 16, coef, &total), 0u);
        EXPECT_EQ(total, c.total);
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(coef[i], c.want[i]);
        }
        EXPECT_EQ(b.bs.consumed, static_cast<int64_t>(c.bits.size()));
    }
}

// Every window of bits decodes to one code of its table: the windows that share a decoded code's bits give the
// same value and length, each table yields exactly its number of distinct values, and windows that start no code
// are refused. Covers the coefficient tokens of every nC class and the chroma DC, total_zeros and run_before.
TEST(CodeTables, EveryWindowDecodesOneCodeOfItsTable) {
    using Decode = std::function<uint32_t(qor264d::BitStream*, int32_t*)>;
    struct Table {
        std::string what;
        int bits;     // window width enumerated
        int values;   // distinct values the table codes
        Decode decode;
    };
    std::vector<Table> tables;
    const int token_nc[4] = {0, 2, 4, -1};
    for (int nc : token_nc) {
        tables.push_back({"coeff_token nC " + std::to_string(nc), 16, nc < 0 ? 14 : 62,
                          [nc](qor264d::BitStream* bs, int32_t* v) {
                              int32_t t1 = 0, tc = 0;
                              const uint32_t rc = qor264d::ce_TotalCoeffTrailingOnes(bs, &t1, &tc, nc);
                              *v = tc * 4 + t1;
                              return rc != 0 || t1 > 3 || t1 > tc || tc > (nc < 0 ? 4 : 16) ? 1u : 0u;
                          }});
    }
    for (int tc = 1; tc <= 15; ++tc) {
        tables.push_back({"total_zeros TotalCoeff " + std::to_string(tc), 12, 17 - tc,
                          [tc](qor264d::BitStream* bs, int32_t* v) {
                              return qor264d::ce_TotalZeros(bs, v, tc, 0) != 0 || *v > 16 - tc ? 1u : 0u;
                          }});
    }
    for (int tc = 1; tc <= 3; ++tc) {
        tables.push_back({"chroma DC total_zeros TotalCoeff " + std::to_string(tc), 12, 5 - tc,
                          [tc](qor264d::BitStream* bs, int32_t* v) {
                              return qor264d::ce_TotalZeros(bs, v, tc, 1) != 0 || *v > 4 - tc ? 1u : 0u;
                          }});
    }
    for (int zl = 1; zl <= 8; ++zl) {
        tables.push_back({"run_before zerosLeft " + std::to_string(zl), 12, zl < 7 ? zl + 1 : 15,
                          [zl](qor264d::BitStream* bs, int32_t* v) {
                              return qor264d::ce_RunBefore(bs, v, zl) != 0 || *v > (zl < 7 ? zl : 14) ? 1u : 0u;
                          }});
    }
    for (const Table& t : tables) {
        SCOPED_TRACE(t.what);
        std::map<int32_t, std::pair<uint32_t, int>> codes;  // value -> (code bits, length)
        int refused = 0;
        for (uint32_t w = 0; w < (1u << t.bits); ++w) {
            // The window, then ones: no emulation prevention byte can occur.
            const uint32_t word = (w << (32 - t.bits)) | ((1u << (32 - t.bits)) - 1);
            uint8_t raw[8] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                              static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word), 0xFF, 0xFF, 0xFF, 0xFF};
            qor264d::BitStream bs{};
            qor264d::bs_init(&bs, raw, sizeof raw);
            int32_t v = -1;
            if (t.decode(&bs, &v) != 0) {
                ++refused;
                continue;
            }
            const int len = static_cast<int>(bs.consumed);
            ASSERT_GT(len, 0);
            ASSERT_LE(len, t.bits) << "window " << w;
            const uint32_t code = w >> (t.bits - len);
            auto [it, fresh] = codes.emplace(v, std::make_pair(code, len));
            ASSERT_TRUE(fresh || it->second == std::make_pair(code, len)) << "window " << w << " value " << v;
        }
        EXPECT_EQ(static_cast<int>(codes.size()), t.values);
        // What the codes do not cover is refused, window by window.
        uint64_t covered = 0;
        for (const auto& [v, c] : codes) covered += uint64_t{1} << (t.bits - c.second);
        EXPECT_EQ(covered + static_cast<uint64_t>(refused), uint64_t{1} << t.bits);
    }
}

TEST(ResidualBlock, DamagedCodesAreRefused) {
    struct Case {
        const char* what;
        std::string bits;
        int32_t nc;
        int32_t max_coeff;
    };
    const Case cases[] = {
        // TotalCoeff 1, TrailingOnes 1 ("01"), sign, then nine zero bits: no total_zeros code starts there.
        {"total_zeros window without entry", "01" "0" "000000000" "1", 0, 16},
        // TotalCoeff 1, TrailingOnes 0 ("000101"), then a level_prefix of 32 zeros.
        {"level_prefix past 32 bits", "000101" + std::string(40, '0') + "1", 0, 16},
        // Sixteen coefficients (nC >= 8: 111100) where the block holds 15 at most.
        {"more coefficients than the block holds", "111100" + std::string(64, '1'), 8, 15},
        // Sixteen zero bits start no coeff_token code.
        {"no coeff_token code", std::string(20, '0'), 0, 16},
        // TotalCoeff 5, TrailingOnes 3 and their signs, then one level and the end of the data.
        {"codes cut off by the end of the data", "0000100" "011", 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bits b(c.bits);
        int32_t coef[16] = {};
        int32_t total = 0;
        EXPECT_EQ(qor264d::residual_block_cavlc(&b.bs, c.nc, c.max_coeff, coef, &total), QOR264D_ERR_STREAM);
    }
}

TEST(ResidualBlock, TruncatedExpGolombTakesItsRange) {
    struct Case {
        std::string bits;
        uint32_t range;
        uint32_t want;
    };
    const Case cases[] = {{"1", 1, 0}, {"0", 1, 1}, {"1", 2, 0}, {"011", 2, 2}, {"00100", 5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Bits b(c.bits);
        uint32_t v = 99;
        EXPECT_EQ(qor264d::te_v(&b.bs, c.range, &v), 0u);
        EXPECT_EQ(v, c.want);
    }
}

// A 64x48 stream (num_ref_frames 2, no deblocking): an IDR picture of I_PCM macroblocks, then P pictures.
class CavlcPictures : public DecoderFixture {
protected:
    void SetUp() override {
        DecoderFixture::SetUp();
        SpsFields s;
        s.num_ref_frames = 2;
        ASSERT_EQ(feed(make_sps(s)), 0u);
        ASSERT_EQ(feed(make_pps(PpsFields{})), 0u);
    }
    static void header(BitWriter* w, bool idr, int frame_num, int active_refs) {
        w->ue(0);
        w->ue(idr ? 7 : 5);
        w->ue(0);
        w->u(4, static_cast<uint64_t>(frame_num));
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
        }
        w->ue(0);  // slice_qp_delta 0
        w->ue(1);  // disable_deblocking_filter_idc 1
    }
    static Bytes pcm_idr() {
        BitWriter w;
        header(&w, true, 0, 1);
        for (int mb = 0; mb < 12; ++mb) {
            w.ue(25);
            while (w.size() % 8 != 0) {
                w.bit(0);
            }
            for (int k = 0; k < 384; ++k) {
                w.u(8, static_cast<uint64_t>((mb * 37 + k * 11) % 251 + 1));
            }
        }
        return w.nal(0x65);
    }
    // One P_L0_16x16 macroblock with a zero vector and the given ref_idx bits, then eleven P_Skip.
    static Bytes p_slice(int frame_num, int active_refs, const std::string& ref_bits) {
        BitWriter w;
        header(&w, false, frame_num, active_refs);
        w.ue(0);  // mb_skip_run
        w.ue(0);  // P_L0_16x16
        for (char c : ref_bits) {
            w.bit(c == '1');
        }
        w.ue(0);  // mvd x
        w.ue(0);  // mvd y
        w.ue(0);  // coded_block_pattern 0
        w.ue(11);
        return w.nal(0x41);
    }
    // The visible luma of the picture the last call returned.
    Bytes luma() const { return visible_luma(out); }
};

TEST_F(CavlcPictures, RefIdxRangeComesFromTheActiveCountNotFromTheHeldPictures) {
    ASSERT_EQ(feed(pcm_idr()), 0u);
    ASSERT_EQ(out.iFrameReady, 1);
    const Bytes idr = luma();
    EXPECT_EQ(idr[0], 1);
    // Two active references, one held: ref_idx is one bit ("1" = 0), as a conforming encoder writes it.
    ASSERT_EQ(feed(p_slice(1, 2, "1")), 0u) << (heap.log.empty() ? "" : heap.log[0]);
    ASSERT_EQ(out.iFrameReady, 1);
    EXPECT_EQ(out.stMbOutInfo.iInter16x16, 1);
    EXPECT_EQ(out.stMbOutInfo.iSkip, 11);
    EXPECT_TRUE(luma() == idr);
}

TEST_F(CavlcPictures, RefIdxOfAPictureTheListDoesNotHoldIsRefused) {
    ASSERT_EQ(feed(pcm_idr()), 0u);
    EXPECT_EQ(feed(p_slice(1, 2, "0")), QOR264D_ERR_STREAM);  // ref_idx 1
    ASSERT_FALSE(heap.log.empty());
    EXPECT_EQ(heap.log[0], "get_p16x16_ref_mvd : ref_idx exceeds max_ref_idx!\n");
}

TEST_F(CavlcPictures, SkipRunPastThePictureIsRefused) {
    ASSERT_EQ(feed(pcm_idr()), 0u);
    BitWriter w;
    header(&w, false, 1, 1);
    w.ue(13);
    EXPECT_EQ(feed(w.nal(0x41)), QOR264D_ERR_STREAM);
    ASSERT_FALSE(heap.log.empty());
    EXPECT_EQ(heap.log[0], "cavlc_decode_mb : mb_skip_run exceeds pic_mb_count!\n");
}

TEST(BoundaryStrength, ReferencesCompareByThePicturesTheyDenote) {
    qor264d::Picture a{};
    qor264d::Picture b{};
    qor264d::MbRecord p{};
    qor264d::MbRecord q{};
    p.mb_mode = q.mb_mode = qor264d::kMbP16x16;
    struct Case {
        const char* what;
        int8_t ref_p;
        const qor264d::Picture* pic_p;
        int8_t ref_q;
        const qor264d::Picture* pic_q;
        uint8_t want;
    };
    const Case cases[] = {
        {"same index, same picture", 0, &a, 0, &a, 0},
        {"same index of two slices, different pictures", 0, &a, 0, &b, 1},
        {"different indices of two slices, same picture", 1, &a, 0, &a, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int k = 0; k < 4; ++k) {
            p.ref_idx[k] = c.ref_p;
            p.ref_pic[k] = c.pic_p;
            q.ref_idx[k] = c.ref_q;
            q.ref_pic[k] = c.pic_q;
        }
        EXPECT_EQ(qor264d::edge_strength(p, 3, 0, q, 0, 0, true), c.want);
    }
    q.coded_block_mask = 1;
    EXPECT_EQ(qor264d::edge_strength(p, 3, 0, q, 0, 0, true), 2);
    q.mb_mode = qor264d::kMbINxN;
    EXPECT_EQ(qor264d::edge_strength(p, 3, 0, q, 0, 0, true), 4);
    EXPECT_EQ(qor264d::edge_strength(q, 0, 0, q, 1, 0, false), 3);
}

}  // namespace
