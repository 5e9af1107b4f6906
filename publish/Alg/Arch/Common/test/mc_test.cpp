// Inter-prediction kernels against the standard's quarter-sample and eighth-sample interpolation, computed here
// sample by sample from the letters of the fractional-position table.
#include <gtest/gtest.h>

#include "kernel_test_util.h"

using namespace qor264_test;

namespace {

// The reference picture seen through integer sample positions relative to G of the block's top-left sample.
struct RefPlane {
    // Points inside a larger buffer, so at() accepts negative x and y. The caller must leave two
    // samples of margin to the left and above and three to the right and below, because the
    // filters here reach that far.
    const uint8_t* g;
    int stride;
    int at(int x, int y) const { return g[y * stride + x]; }
};

// The weights sum to 32, so one pass is scaled back with (v + 16) >> 5 and two passes with (v +
// 512) >> 10. On 8-bit samples the result runs from -2550 to 10710, which is why callers clip
// after shifting.
int six_tap(int e, int f, int g, int h, int i, int j) { return e - 5 * f + 20 * g + 20 * h - 5 * i + j; }

// Intermediate values b1 (horizontal) and h1 (vertical) around integer position (x, y).
int b1(const RefPlane& r, int x, int y) {
    return six_tap(r.at(x - 2, y), r.at(x - 1, y), r.at(x, y), r.at(x + 1, y), r.at(x + 2, y), r.at(x + 3, y));
}
int h1(const RefPlane& r, int x, int y) {
    return six_tap(r.at(x, y - 2), r.at(x, y - 1), r.at(x, y), r.at(x, y + 1), r.at(x, y + 2), r.at(x, y + 3));
}

// The luma prediction sample at integer position (x, y) with fractions (xf, yf).
int luma_sample(const RefPlane& r, int x, int y, int xf, int yf) {
    // All neighbours are computed before the fraction is looked at, so every call reads the 6x6
    // area from (x - 2, y - 2) to (x + 3, y + 3), even for position 0. The source buffer must
    // cover that area for each sample of the block.
    const int G = r.at(x, y);
    const int H = r.at(x + 1, y);
    const int M = r.at(x, y + 1);
    const int b = Clip1((b1(r, x, y) + 16) >> 5);
    const int h = Clip1((h1(r, x, y) + 16) >> 5);
    const int s = Clip1((b1(r, x, y + 1) + 16) >> 5);
    const int m = Clip1((h1(r, x + 1, y) + 16) >> 5);
    // j from the vertical intermediates of the six columns around the centre.
    const int j1 =
        six_tap(h1(r, x - 2, y), h1(r, x - 1, y), h1(r, x, y), h1(r, x + 1, y), h1(r, x + 2, y), h1(r, x + 3, y));
    // j1 is built from raw h1 values, neither rounded nor clipped; using the finished h samples
    // would round twice and give other results. A flat area of value v gives h1 = 32v and j1 =
    // 1024v, which comes back as v.
    const int j = Clip1((j1 + 512) >> 10);
    // Halves round up: avg(0, 255) is 128.
    auto avg = [](int p, int q) { return (p + q + 1) >> 1; };
    // The selector is laid out like the 16 entries of one size class in the qpel table, vertical
    // fraction times four plus horizontal fraction.
    switch (yf * 4 + xf) {
        case 0:
            return G;
        case 1:
            return avg(G, b);  // a
        case 2:
            return b;  // b
        case 3:
            return avg(H, b);  // c
        case 4:
            return avg(G, h);  // d
        case 5:
            // The diagonal positions 5, 7, 13 and 15 do not use j. They average a horizontal half
            // sample, b above or s below, with a vertical one, h on the left or m on the right.
            return avg(b, h);  // e
        case 6:
            return avg(b, j);  // f
        case 7:
            return avg(b, m);  // g
        case 8:
            return h;  // h
        case 9:
            return avg(h, j);  // i
        case 10:
            return j;  // j
        case 11:
            return avg(j, m);  // k
        case 12:
            return avg(M, h);  // n
        case 13:
            return avg(h, s);  // p
        case 14:
            return avg(j, s);  // q
        case 15:
            return avg(m, s);  // r
    }
    // Reached only for a selector outside 0..15. No uint8_t equals -1, so the comparison in the
    // test would then fail.
    return -1;
}

struct QpelCase {
    // The block edge is 16 >> size_class, so 0, 1, 2 and 3 stand for 16, 8, 4 and 2 samples.
    int size_class;
    int xf;
    int yf;
};

class LumaQpel : public ::testing::TestWithParam<QpelCase> {};

// Source in a buffer of exactly the rectangle a kernel may read (two samples left/above, three right/below);
// destination in a buffer of exactly the block. ASan reports any access outside either.
TEST_P(LumaQpel, MatchesStandardAndStaysInsideItsRectangle) {
    const QpelCase c = GetParam();
    const int n = 16 >> c.size_class;
    // Two margin columns on the left and three on the right. The same figure serves as the row
    // count of the source, which makes it square.
    const int stride = n + 5;
    const Qor264D_arch_state arch = portable_table();
    // Sixteen entries per size class: class 2 with xf 2 and yf 1 is entry 32 + 4 + 2 = 38.
    const Qor264D_qpel_fn fn = arch.table.qpel[16 * c.size_class + 4 * c.yf + c.xf];
    ASSERT_NE(fn, nullptr);
    // The seed depends only on the case, so a failing case sees the same samples when it is run
    // alone.
    std::mt19937 rng(1000 + 16 * c.size_class + 4 * c.yf + c.xf);
    for (Pattern pattern : {Pattern::Random, Pattern::Extreme, Pattern::Flat}) {
        for (int round = 0; round < 4; ++round) {
            std::vector<uint8_t> src(static_cast<size_t>(stride) * stride);
            fill_pattern(src, pattern, rng);
            // The last row stops after n samples instead of a full stride: for n = 4 and stride 9
            // that is 3 * 9 + 4 = 31 bytes. The fill value lets the loop below notice writes
            // between rows.
            std::vector<uint8_t> dst(static_cast<size_t>(n - 1) * stride + n, 0x5A);
            // Skips the two margin rows and two margin columns, so g is the G sample of the
            // block's top-left position.
            const uint8_t* g = src.data() + 2 * stride + 2;
            fn(dst.data(), g, stride);
            const RefPlane ref{g, stride};
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x) {
                    SCOPED_TRACE(::testing::Message()
                                 << "pattern " << static_cast<int>(pattern) << " x " << x << " y " << y);
                    ASSERT_EQ(dst[y * stride + x], luma_sample(ref, x, y, c.xf, c.yf));
                }
                // Bytes between rows belong to no block and stay as they were.
                for (int x = n; x < stride && y < n - 1; ++x) ASSERT_EQ(dst[y * stride + x], 0x5A);
            }
        }
    }
}

std::vector<QpelCase> all_qpel_cases() {
    std::vector<QpelCase> v;
    for (int s = 0; s < 4; ++s) {
        for (int yf = 0; yf < 4; ++yf) {
            for (int xf = 0; xf < 4; ++xf) v.push_back({s, xf, yf});
        }
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(AllPositions, LumaQpel, ::testing::ValuesIn(all_qpel_cases()),
                         [](const ::testing::TestParamInfo<QpelCase>& info) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores. Class 2 with xf 2 and yf 1 becomes size4_mc21.
                             return "size" + std::to_string(16 >> info.param.size_class) + "_mc" +
                                    std::to_string(info.param.xf) + std::to_string(info.param.yf);
                         });

TEST(LumaQpel, SixTapClipsAtBothEnds) {
    // Rows E..J = 0, 255, 255, 255, 0, 0 give b1 = 8925 (279 before clipping, 255 after); the inverse gives 0.
    const Qor264D_arch_state arch = portable_table();
    const int stride = 9;  // a 4x4 block: columns -2..6
    for (const auto& [row, want] : std::vector<std::pair<std::vector<int>, int>>{{{0, 255, 255, 255, 0, 0}, 255},
                                                                                 {{255, 0, 0, 0, 255, 255}, 0}}) {
        std::vector<uint8_t> src(static_cast<size_t>(stride) * stride);
        for (int y = 0; y < stride; ++y) {
            // All rows are alike and columns past the sixth repeat the last value. G of the first
            // sample is column 2, so its filter covers exactly the six listed values. The second
            // row gives 255 - 1275 + 255 = -765, which is negative after the shift and clips to 0.
            for (int x = 0; x < stride; ++x) src[y * stride + x] = static_cast<uint8_t>(row[x < 6 ? x : 5]);
        }
        std::vector<uint8_t> dst(static_cast<size_t>(3) * stride + 4);
        arch.table.qpel[32 + 2](dst.data(), src.data() + 2 * stride + 2, stride);  // 4x4, mc20
        EXPECT_EQ(dst[0], want);
    }
}

TEST(LumaQpel, TwoByTwoEqualsCornerOfFourByFour) {
    const Qor264D_arch_state arch = portable_table();
    std::mt19937 rng(7);
    const int stride = 9;
    std::vector<uint8_t> src(static_cast<size_t>(stride) * stride);
    fill_pattern(src, Pattern::Random, rng);
    for (int pos = 0; pos < 16; ++pos) {
        std::vector<uint8_t> d4(static_cast<size_t>(3) * stride + 4), d2(static_cast<size_t>(3) * stride + 4);
        arch.table.qpel[32 + pos](d4.data(), src.data() + 2 * stride + 2, stride);
        // Both kernels get the same source pointer, so the smaller block has to reproduce the
        // top-left 2x2 samples of the larger one at each of the 16 positions.
        arch.table.qpel[48 + pos](d2.data(), src.data() + 2 * stride + 2, stride);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) EXPECT_EQ(d2[y * stride + x], d4[y * stride + x]) << "position " << pos;
        }
    }
}

// ---- Chroma ----

struct ChromaCase {
    int slot;  // 64, 65, 66
    int rows;
};

class ChromaMc : public ::testing::TestWithParam<ChromaCase> {};

TEST_P(ChromaMc, EveryFractionMatchesStandard) {
    const ChromaCase c = GetParam();
    // Slots 64, 65 and 66 give widths 8, 4 and 2; the table itself is indexed from 0.
    const int w = 8 >> (c.slot - 64);
    const int stride = w + 1;
    const Qor264D_arch_state arch = portable_table();
    const Qor264D_chroma_mc_fn fn = arch.table.chroma_mc[c.slot - 64];
    std::mt19937 rng(c.slot * 10 + c.rows);
    for (int yf = 0; yf < 8; ++yf) {
        for (int xf = 0; xf < 8; ++xf) {
            for (Pattern pattern : {Pattern::Random, Pattern::Extreme}) {
                // Exactly the block plus the one further column and row of bilinear neighbours.
                std::vector<uint8_t> src(static_cast<size_t>(c.rows + 1) * stride);
                fill_pattern(src, pattern, rng);
                std::vector<uint8_t> dst(static_cast<size_t>(c.rows - 1) * stride + w);
                fn(dst.data(), src.data(), stride, c.rows, xf, yf);
                for (int y = 0; y < c.rows; ++y) {
                    for (int x = 0; x < w; ++x) {
                        const int A = src[y * stride + x], B = src[y * stride + x + 1];
                        const int C = src[(y + 1) * stride + x], D = src[(y + 1) * stride + x + 1];
                        // The four weights always sum to 64, so the result stays within 0..255
                        // without clipping. For xf = 2 and yf = 4 they are 24, 8, 24 and 8.
                        const int want =
                            ((8 - xf) * (8 - yf) * A + xf * (8 - yf) * B + (8 - xf) * yf * C + xf * yf * D + 32) >> 6;
                        ASSERT_EQ(dst[y * stride + x], want)
                            << "xFrac " << xf << " yFrac " << yf << " x " << x << " y " << y;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, ChromaMc,
                         ::testing::Values(ChromaCase{64, 8}, ChromaCase{64, 4}, ChromaCase{65, 8}, ChromaCase{65, 4},
                                           ChromaCase{65, 2}, ChromaCase{66, 4}, ChromaCase{66, 2}),
                         [](const ::testing::TestParamInfo<ChromaCase>& info) {
                             return "w" + std::to_string(8 >> (info.param.slot - 64)) + "_rows" +
                                    std::to_string(info.param.rows);
                         });

TEST(PixelRoutines, CopyAndAverageWriteOnlyTheirBlock) {
    std::mt19937 rng(3);
    // Four bytes wider than the widest routine, so that even the 16-sample case has bytes to its
    // right that must stay untouched.
    const int stride = 20;
    std::vector<uint8_t> a(16 * stride), b(16 * stride);
    fill_pattern(a, Pattern::Random, rng);
    fill_pattern(b, Pattern::Random, rng);
    struct Routine {
        int n;
        void (*copy)(uint8_t*, const uint8_t*, int, int);
        void (*avg)(uint8_t*, const uint8_t*, const uint8_t*, int, int, int, int);
    };
    for (const Routine& r : {Routine{16, qordec_put_pixels16_c, qordec_put_pixels16_l2},
                             Routine{8, qordec_put_pixels8_c, qordec_put_pixels8_l2},
                             Routine{4, qordec_put_pixels4_c, qordec_put_pixels4_l2},
                             Routine{2, qordec_put_pixels2_c, qordec_put_pixels2_l2}}) {
        std::vector<uint8_t> d(16 * stride, 0xEE), e(16 * stride, 0xEE);
        // Five rows match none of the widths, so a routine that took its height from its width
        // would fail.
        r.copy(d.data(), a.data(), stride, 5);
        r.avg(e.data(), a.data(), b.data(), stride, stride, stride, 5);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < stride; ++x) {
                const bool inside = y < 5 && x < r.n;
                EXPECT_EQ(d[y * stride + x], inside ? a[y * stride + x] : 0xEE);
                // The average rounds up, as in luma_sample; everything outside the n by 5 block
                // must still hold the fill value.
                EXPECT_EQ(e[y * stride + x], inside ? (a[y * stride + x] + b[y * stride + x] + 1) >> 1 : 0xEE);
            }
        }
    }
}

}  // namespace
