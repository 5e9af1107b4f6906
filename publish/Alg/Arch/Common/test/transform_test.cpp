// Inverse transforms against clauses 8.5.10 (luma DC), 8.5.11.2 (chroma DC), 8.5.12.2 (4x4) and 8.5.13.2 (8x8),
// written here in the standard's row-major matrix form with 32-bit arithmetic.
#include <gtest/gtest.h>

#include "kernel_test_util.h"

using namespace qor264_test;

namespace {

// LevelScale4x4(m, 0, 0) with the flat weight scale 16.
int level_scale(int qp) {
    static const int kNorm[6] = {10, 11, 13, 14, 16, 18};
    // The factors repeat every six steps of qp; the doubling per six steps is left to the callers.
    return 16 * kNorm[qp % 6];
}
// Folds the doubling per six qp steps into one factor, with two extra bits. Luma results are
// therefore scaled by 1/256 and chroma results by 1/128. For qp 20 it is 208 << 5 = 6656.
int dc_multiplier(int qp) { return level_scale(qp) << (qp / 6 + 2); }

// Takes a long so that a value is judged before it is narrowed; once cast to int16_t it would
// always pass.
bool fits16(long v) { return v >= -32768 && v <= 32767; }

// 8.5.12.2: d is the 4x4 coefficient matrix, d[i][j] row i, column j. Returns false when an intermediate value
// leaves the 16-bit range a conforming stream keeps to.
bool ref_idct4(const int d[4][4], int r[4][4]) {
    int f[4][4], h[4][4];
    // A 32 added to the DC coefficient spreads unchanged to every output, so it equals the
    // rounding term added at the end. The check allows for that form: a DC of 32740 counts as out
    // of range because 32772 exceeds 32767. Row 0 of f is checked in the same way.
    bool ok = fits16(d[0][0] + 32L);
    for (int i = 0; i < 4; ++i) {
        const int e0 = d[i][0] + d[i][2], e1 = d[i][0] - d[i][2];
        const int e2 = (d[i][1] >> 1) - d[i][3], e3 = d[i][1] + (d[i][3] >> 1);
        f[i][0] = e0 + e3;
        f[i][1] = e1 + e2;
        f[i][2] = e1 - e2;
        f[i][3] = e0 - e3;
        for (int j = 0; j < 4; ++j) ok = ok && fits16(f[i][j] + (i == 0 ? 32 : 0));
    }
    // Rows have to come before columns, because halving a sum differs from summing halves: (1 + 1)
    // >> 1 is 1, but (1 >> 1) + (1 >> 1) is 0.
    for (int j = 0; j < 4; ++j) {
        const int g0 = f[0][j] + f[2][j], g1 = f[0][j] - f[2][j];
        const int g2 = (f[1][j] >> 1) - f[3][j], g3 = f[1][j] + (f[3][j] >> 1);
        h[0][j] = g0 + g3;
        h[1][j] = g1 + g2;
        h[2][j] = g1 - g2;
        h[3][j] = g0 - g3;
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) r[i][j] = (h[i][j] + 32) >> 6;
    }
    // r is filled in either case; the flag only tells the caller whether comparing against it is
    // meaningful.
    return ok;
}

// One 8-point pass; step 1 walks along a row and step 8 down a column of an 8x8 array. An input
// with only d(1) = 8 gives e3 = 8, e5 = -8 and e7 = 12, and the outputs 12, 10, 6, 3, -3, -6, -10,
// -12.
void ref_1d8(const int* in, int step, int* out) {
    auto d = [&](int k) { return in[k * step]; };
    const int e0 = d(0) + d(4), e1 = -d(3) + d(5) - d(7) - (d(7) >> 1);
    const int e2 = d(0) - d(4), e3 = d(1) + d(7) - d(3) - (d(3) >> 1);
    const int e4 = (d(2) >> 1) - d(6), e5 = -d(1) + d(7) + d(5) + (d(5) >> 1);
    const int e6 = d(2) + (d(6) >> 1), e7 = d(3) + d(5) + d(1) + (d(1) >> 1);
    const int f0 = e0 + e6, f1 = e1 + (e7 >> 2), f2 = e2 + e4, f3 = e3 + (e5 >> 2);
    const int f4 = e2 - e4, f5 = (e3 >> 2) - e5, f6 = e0 - e6, f7 = e7 - (e1 >> 2);
    const int g[8] = {f0 + f7, f2 + f5, f4 + f3, f6 + f1, f6 - f1, f4 - f3, f2 - f5, f0 - f7};
    for (int k = 0; k < 8; ++k) out[k * step] = g[k];
}

// 8.5.13.2 in the same form.
bool ref_idct8(const int d[8][8], int r[8][8]) {
    int g[8][8], m[8][8];
    // Includes the rounding term of 32 for the same reason as in ref_idct4.
    bool ok = fits16(d[0][0] + 32L);
    for (int i = 0; i < 8; ++i) {
        ref_1d8(&d[i][0], 1, &g[i][0]);
        for (int j = 0; j < 8; ++j) ok = ok && fits16(g[i][j] + (i == 0 ? 32 : 0));
    }
    for (int j = 0; j < 8; ++j) ref_1d8(&g[0][j], 8, &m[0][j]);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) r[i][j] = (m[i][j] + 32) >> 6;
    }
    return ok;
}

// About one value in ten is zero. Only the full range of 32767 also gets a share of exact
// extremes, and only there can -32768 occur, so every result fits an int16_t.
int random_coefficient(std::mt19937& rng, int range) {
    std::uniform_int_distribution<int> pick(0, 9);
    const int kind = pick(rng);
    if (kind == 0) return 0;
    if (kind == 1 && range == 32767) return std::uniform_int_distribution<int>(0, 1)(rng) ? 32767 : -32768;
    return std::uniform_int_distribution<int>(-range, range)(rng);
}

TEST(Idct, FourByFourAddMatchesStandard) {
    const Qor264D_arch_state arch = portable_table();
    std::mt19937 rng(4);
    int compared = 0;
    for (int round = 0; round < 4000; ++round) {
        const int range = round % 3 == 0 ? 64 : (round % 3 == 1 ? 2048 : 32767);
        int d[4][4];
        int16_t block[16];
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                // Every fifth round keeps the DC coefficient alone; the other rounds fill all 16
                // positions.
                d[i][j] = round % 5 == 0 && (i || j) ? 0 : random_coefficient(rng, range);
                // The kernel's block is stored column by column, the transpose of d: row 1, column
                // 2 goes to entry 4 * 2 + 1 = 9.
                block[4 * j + i] = static_cast<int16_t>(d[i][j]);
            }
        }
        std::vector<uint8_t> pred(static_cast<size_t>(3) * 7 + 4);
        fill_pattern(pred, Pattern::Random, rng);
        // The kernel adds onto the samples already in dst, so pred is kept apart to compute the
        // expected sums.
        std::vector<uint8_t> dst = pred;
        int r[4][4];
        const bool conforming = ref_idct4(d, r);
        arch.table.idct4x4_add(dst.data(), block, 7);  // stride 7, exact buffer
        if (!conforming) continue;                     // damaged input: only memory safety (ASan/UBSan) is checked
        ++compared;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j)
                ASSERT_EQ(dst[i * 7 + j], Clip1(pred[i * 7 + j] + r[i][j])) << "round " << round;
        }
        for (int k = 4; k < 7; ++k) ASSERT_EQ(dst[k], pred[k]);
    }
    // Guards against a run in which nearly every round is skipped. The ranges 64 and 2048 cannot
    // leave 16 bits in the row pass, and they make up 2667 of the 4000 rounds.
    EXPECT_GT(compared, 2500);
}

TEST(Idct, DcOnlyAddsOneAndSaturates) {
    const Qor264D_arch_state arch = portable_table();
    // A lone DC of 64 becomes (64 + 32) >> 6 = 1 at each sample, so 100 turns into 101 while the
    // 255 must stay at 255 rather than wrap to 0.
    int16_t block[16] = {64};
    uint8_t dst[16];
    for (int i = 0; i < 16; ++i) dst[i] = static_cast<uint8_t>(i == 5 ? 255 : 100);
    arch.table.idct4x4_add(dst, block, 4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], i == 5 ? 255 : 101);
    // The block is left holding the row results, not cleared.
    EXPECT_NE(block[0], 0);
}

TEST(Idct, EightByEightAddMatchesStandard) {
    const Qor264D_arch_state arch = portable_table();
    std::mt19937 rng(8);
    int compared = 0;
    for (int round = 0; round < 2000; ++round) {
        const int range = round % 3 == 0 ? 64 : (round % 3 == 1 ? 1024 : 32767);
        int d[8][8];
        int16_t block[64];
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j) {
                // Every fourth round keeps only the top-left 2x2 coefficients.
                d[i][j] = round % 4 == 0 && (i > 1 || j > 1) ? 0 : random_coefficient(rng, range);
                block[8 * j + i] = static_cast<int16_t>(d[i][j]);
            }
        }
        std::vector<uint8_t> pred(static_cast<size_t>(7) * 9 + 8);
        fill_pattern(pred, Pattern::Random, rng);
        std::vector<uint8_t> dst = pred;
        int r[8][8];
        const bool conforming = ref_idct8(d, r);
        arch.table.idct8x8_add(dst.data(), block, 9);
        if (!conforming) continue;
        ++compared;
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j)
                ASSERT_EQ(dst[i * 9 + j], Clip1(pred[i * 9 + j] + r[i][j])) << "round " << round;
        }
    }
    // The ranges 64 and 1024 always stay within 16 bits and account for 1334 of the 2000 rounds.
    EXPECT_GT(compared, 1200);
}

TEST(DcTransform, LumaMatchesClause8510ForEveryQp) {
    const Qor264D_arch_state arch = portable_table();
    std::mt19937 rng(10);
    // The matrix is symmetric, so the same table serves on both sides of c without a transpose.
    static const int A[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
    for (int qp = 0; qp <= 51; ++qp) {
        for (int round = 0; round < 60; ++round) {
            // Large inputs at a high qp mostly leave the 16-bit range and are skipped below. The
            // rounds with range 16 keep enough small results to compare: at qp 51 the scale is
            // 896, so only |f| up to 36 fits.
            const int range = round % 2 ? 16 : 2000;
            int c[4][4];
            // Sixteen blocks of 16 entries, followed by eight more blocks that the luma transform
            // must leave at zero.
            std::vector<int16_t> residual(16 * 16 + 8 * 16, 0);
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) {
                    c[i][j] = std::uniform_int_distribution<int>(-range, range)(rng);
                    // Blocks are numbered in 2x2 groups, not row by row: row 1, column 2 is block
                    // 4 + 2 = 6, whose DC sits at entry 96.
                    const int blk = 8 * (i >> 1) + 4 * (j >> 1) + 2 * (i & 1) + (j & 1);  // row i, column j of the grid
                    residual[16 * blk] = static_cast<int16_t>(c[i][j]);
                    residual[16 * blk + 1] = 77;  // AC values stay as they are
                }
            }
            arch.table.luma_dc(residual.data(), dc_multiplier(qp));
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) {
                    long f = 0;
                    for (int k = 0; k < 4; ++k) {
                        for (int l = 0; l < 4; ++l) f += static_cast<long>(A[i][k]) * c[k][l] * A[l][j];
                    }
                    const long ls = level_scale(qp);
                    // Below qp 36 the result is rounded, from there on it is a plain left shift.
                    // For qp 20 and f = 10 this is (2080 + 4) >> 3 = 260, the same as 10 * 6656 /
                    // 256.
                    const long want =
                        qp >= 36 ? (f * ls) << (qp / 6 - 6) : (f * ls + (1L << (5 - qp / 6))) >> (6 - qp / 6);
                    // The kernel stores int16_t values, so a larger expected result has no
                    // counterpart to compare with.
                    if (!fits16(want)) continue;
                    const int blk = 8 * (i >> 1) + 4 * (j >> 1) + 2 * (i & 1) + (j & 1);
                    ASSERT_EQ(residual[16 * blk], want) << "qp " << qp << " i " << i << " j " << j;
                    ASSERT_EQ(residual[16 * blk + 1], 77);
                }
            }
            for (size_t k = 256; k < residual.size(); ++k) ASSERT_EQ(residual[k], 0);
        }
    }
}

TEST(DcTransform, ChromaMatchesClause85112ForEveryQp) {
    const Qor264D_arch_state arch = portable_table();
    std::mt19937 rng(11);
    for (int qp = 0; qp <= 51; ++qp) {
        for (int round = 0; round < 60; ++round) {
            const int range = round % 2 ? 16 : 3000;
            int c[2][2];
            int16_t blocks[64] = {};
            for (int k = 0; k < 4; ++k) {
                // Block k holds row k >> 1, column k & 1 of the 2x2 matrix, with its DC in the
                // first of the block's 16 entries.
                c[k >> 1][k & 1] = std::uniform_int_distribution<int>(-range, range)(rng);
                blocks[16 * k] = static_cast<int16_t>(c[k >> 1][k & 1]);
            }
            arch.table.chroma_dc(blocks, dc_multiplier(qp));
            for (int i = 0; i < 2; ++i) {
                for (int j = 0; j < 2; ++j) {
                    // f = [[1,1],[1,-1]] c [[1,1],[1,-1]]
                    const long f =
                        (c[0][0] + (i ? -c[1][0] : c[1][0])) + (j ? -1 : 1) * (c[0][1] + (i ? -c[1][1] : c[1][1]));
                    // Unlike luma, there is no rounding term, so the shift rounds down. For qp 20
                    // and f = 10 this is 16640 >> 5 = 520, equal to (10 * 6656) >> 7.
                    const long want = ((f * level_scale(qp)) << (qp / 6)) >> 5;
                    if (!fits16(want)) continue;
                    ASSERT_EQ(blocks[16 * (2 * i + j)], want) << "qp " << qp;
                }
            }
        }
    }
}

TEST(DcTransform, ChromaTruncatesTowardMinusInfinity) {
    const Qor264D_arch_state arch = portable_table();
    // The exact quotient is -0.5, which tells the two roundings apart: a division that truncates
    // toward zero would give 0.
    int16_t blocks[64] = {};
    blocks[0] = -1;                    // every f is -1
    arch.table.chroma_dc(blocks, 64);  // (-1 * 64) >> 7 = -1
    for (int k = 0; k < 4; ++k) EXPECT_EQ(blocks[16 * k], -1);
}

TEST(DcTransform, ExtremeValuesStayDefined) {
    const Qor264D_arch_state arch = portable_table();
    // With every input at 32767 the luma DC sum reaches 524272, and times the multiplier 229376
    // for qp 51 it is far beyond 32 bits. No result is compared here; the kernels only have to run
    // through.
    std::vector<int16_t> residual(16 * 24, 32767);
    arch.table.luma_dc(residual.data(), dc_multiplier(51));
    // Entry 256 is the start of the seventeenth block, just past the sixteen that luma_dc works
    // on.
    arch.table.chroma_dc(residual.data() + 256, dc_multiplier(51));
    SUCCEED();  // UBSan reports any signed overflow in the kernels
}

}  // namespace
