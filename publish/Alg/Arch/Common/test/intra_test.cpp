// Intra predictors against the standard's Intra_4x4, Intra_8x8 (with reference filtering), Intra_16x16 and
// chroma formulas, written here over p[x, y] with the standard's availability substitution.
#include <gtest/gtest.h>

#include "kernel_test_util.h"

using namespace qor264_test;

namespace {

// With 40 rows of 48 samples and the block at (16, 8), there is room for the neighbours of the
// largest block and a margin on every side in which stray writes show up.
constexpr int kStride = 48;
constexpr int kBx = 16;  // block origin inside the plane
constexpr int kBy = 8;

// A plane with random or extreme samples and a block at (kBx, kBy).
struct Plane {
    std::vector<uint8_t> s;
    Plane(Pattern pattern, std::mt19937& rng) : s(static_cast<size_t>(kStride) * 40) { fill_pattern(s, pattern, rng); }
    uint8_t* block() { return s.data() + kBy * kStride + kBx; }
    // Coordinates are relative to the block, so p(-1, -1) is the corner and p(x, -1) the row
    // above. This lets the references below use the standard's own indices.
    int p(int x, int y) const { return s[(kBy + y) * kStride + kBx + x]; }
};

using Block = std::vector<int>;

// Runs a predictor on a fresh plane and checks that nothing outside the N x N block changed.
template <typename Call>
Block run_kernel(Plane& pl, int n, Call call) {
    // The copy is taken before the call so that the whole plane can be compared afterwards,
    // including the neighbours the predictor reads.
    const std::vector<uint8_t> before = pl.s;
    call(pl.block());
    Block out(static_cast<size_t>(n) * n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) out[y * n + x] = pl.p(x, y);
    }
    for (size_t i = 0; i < before.size(); ++i) {
        // Turns the flat index back into block coordinates. EXPECT is used because an ASSERT
        // cannot return from a function with a result.
        const int x = static_cast<int>(i % kStride) - kBx, y = static_cast<int>(i / kStride) - kBy;
        if (x >= 0 && x < n && y >= 0 && y < n) continue;
        EXPECT_EQ(pl.s[i], before[i]) << "sample outside the block changed at " << x << "," << y;
    }
    return out;
}

// ---- Intra_4x4 (8.3.1.2) ----

Block ref4x4(int mode, const Plane& pl, int flags) {
    // The flag bits are 1 left, 2 top, 4 top-right and 8 top-left.
    const bool topright = flags & 4;
    auto p = [&](int x, int y) {
        if (y == -1 && x > 3 && !topright) return pl.p(3, -1);  // substitution of p[4..7, -1]
        return pl.p(x, y);
    };
    Block out(16);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            int v = 0;
            switch (mode) {
                case 0:
                    v = p(x, -1);
                    break;
                case 1:
                    v = p(-1, y);
                    break;
                case 2: {
                    // The plane holds samples on every side whatever the flags say, so both sums
                    // can be formed and the flags only choose which of them count.
                    const bool left = flags & 1, top = flags & 2;
                    int st = 0, sl = 0;
                    for (int i = 0; i < 4; ++i) {
                        st += p(i, -1);
                        sl += p(-1, i);
                    }
                    v = (left && top) ? (st + sl + 4) >> 3 : left ? (sl + 2) >> 2 : top ? (st + 2) >> 2 : 128;
                    break;
                }
                case 3:
                    // The corner sample (3, 3) would need p[8, -1], so p[7, -1] is weighted three
                    // times there.
                    v = (x == 3 && y == 3) ? (p(6, -1) + 3 * p(7, -1) + 2) >> 2
                                           : (p(x + y, -1) + 2 * p(x + y + 1, -1) + p(x + y + 2, -1) + 2) >> 2;
                    break;
                case 4:
                    // Three branches are needed because the reference addresses the top row and
                    // the left column separately, where the kernel walks one line. With x - y = 1
                    // the first term is p(-1, -1), so the branches meet at the corner.
                    if (x > y) {
                        v = (p(x - y - 2, -1) + 2 * p(x - y - 1, -1) + p(x - y, -1) + 2) >> 2;
                    } else if (x < y) {
                        v = (p(-1, y - x - 2) + 2 * p(-1, y - x - 1) + p(-1, y - x) + 2) >> 2;
                    } else {
                        v = (p(0, -1) + 2 * p(-1, -1) + p(-1, 0) + 2) >> 2;
                    }
                    break;
                case 5: {
                    const int z = 2 * x - y;
                    if (z >= 0 && z % 2 == 0) {
                        v = (p(x - (y >> 1) - 1, -1) + p(x - (y >> 1), -1) + 1) >> 1;
                    } else if (z > 0) {
                        v = (p(x - (y >> 1) - 2, -1) + 2 * p(x - (y >> 1) - 1, -1) + p(x - (y >> 1), -1) + 2) >> 2;
                    } else if (z == -1) {
                        v = (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
                    } else {
                        // This branch is reached only with x = 0 and y = 2 or 3, so the short form
                        // in y is enough. At y = 2 its last term is p(-1, -1), the corner.
                        v = (p(-1, y - 1) + 2 * p(-1, y - 2) + p(-1, y - 3) + 2) >> 2;
                    }
                    break;
                }
                case 6: {
                    // Mode 5 with the roles of x and y exchanged. The kernel gets the same result
                    // by mirroring and transposing, so the two sides arrive at it independently.
                    const int z = 2 * y - x;
                    if (z >= 0 && z % 2 == 0) {
                        v = (p(-1, y - (x >> 1) - 1) + p(-1, y - (x >> 1)) + 1) >> 1;
                    } else if (z > 0) {
                        v = (p(-1, y - (x >> 1) - 2) + 2 * p(-1, y - (x >> 1) - 1) + p(-1, y - (x >> 1)) + 2) >> 2;
                    } else if (z == -1) {
                        v = (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
                    } else {
                        v = (p(x - 1, -1) + 2 * p(x - 2, -1) + p(x - 3, -1) + 2) >> 2;
                    }
                    break;
                }
                case 7:
                    // Even rows average two samples and odd rows filter three. (0, 2) uses p(1,
                    // -1) and p(2, -1), one to the right of what (0, 0) uses.
                    v = (y % 2 == 0)
                            ? (p(x + (y >> 1), -1) + p(x + (y >> 1) + 1, -1) + 1) >> 1
                            : (p(x + (y >> 1), -1) + 2 * p(x + (y >> 1) + 1, -1) + p(x + (y >> 1) + 2, -1) + 2) >> 2;
                    break;
                case 8: {
                    // z grows by one per column and by two per row. At 5 the left column is nearly
                    // used up, as in (1, 2), and past it only p(-1, 3) remains.
                    const int z = x + 2 * y;
                    if (z > 5) {
                        v = p(-1, 3);
                    } else if (z == 5) {
                        v = (p(-1, 2) + 3 * p(-1, 3) + 2) >> 2;
                    } else if (z % 2 == 0) {
                        v = (p(-1, y + (x >> 1)) + p(-1, y + (x >> 1) + 1) + 1) >> 1;
                    } else {
                        v = (p(-1, y + (x >> 1)) + 2 * p(-1, y + (x >> 1) + 1) + p(-1, y + (x >> 1) + 2) + 2) >> 2;
                    }
                    break;
                }
            }
            out[y * 4 + x] = v;
        }
    }
    return out;
}

// Neighbours a mode needs: 1 left, 2 top, 8 top-left.
int needs4x4(int mode) {
    // 11 is left, top and top-left together, for the three modes that run through the corner. DC
    // needs nothing because it handles missing sides itself, and top-right is not listed because
    // it can be substituted.
    static const int kNeeds[9] = {2, 1, 0, 2, 11, 11, 11, 2, 1};
    return kNeeds[mode];
}

TEST(Intra4x4, EveryModeAndNeighbourSituationMatchesStandard) {
    const Qor264D_arch_state arch = portable_table();
    std::mt19937 rng(44);
    for (int mode = 0; mode < 9; ++mode) {
        for (int flags = 0; flags < 16; ++flags) {
            // A combination is run only if every neighbour the mode needs is present; the
            // remaining bits vary freely, which shows that they do not disturb the result.
            if ((flags & needs4x4(mode)) != needs4x4(mode)) continue;
            for (Pattern pattern : {Pattern::Random, Pattern::Extreme}) {
                SCOPED_TRACE(::testing::Message() << "mode " << mode << " flags " << flags);
                Plane pl(pattern, rng);
                const Block want = ref4x4(mode, pl, flags);
                // The DC kernel takes the availability bits, while the other modes take a
                // top-right indicator, here 4 or 0. This follows how the kernels read their last
                // argument.
                const int arg = mode == 2 ? flags : flags & 4;
                const Block got = run_kernel(pl, 4, [&](uint8_t* d) { arch.table.pred4x4[mode](d, kStride, arg); });
                EXPECT_EQ(got, want);
            }
        }
    }
}

TEST(Intra4x4, DiagonalDownLeftWithoutTopRightEndsInT3) {
    const Qor264D_arch_state arch = portable_table();
    std::mt19937 rng(5);
    Plane pl(Pattern::Random, rng);
    // With T4..T7 replaced by T3, the last sample is (T3 + 3 * T3 + 2) >> 2, which is exactly T3.
    const int t3 = pl.p(3, -1);
    const Block got = run_kernel(pl, 4, [&](uint8_t* d) { arch.table.pred4x4[3](d, kStride, 0); });
    EXPECT_EQ(got[15], t3);
}

// ---- Intra_8x8 (8.3.2.2) ----

struct Filtered8 {
    int top[16];
    int left[8];
    int corner;
};

// Filters every neighbour whether or not the mode will use it. The plane has samples everywhere,
// so this is harmless, and the flags only decide about the substitutions.
Filtered8 filter8x8(const Plane& pl, bool topleft, bool topright) {
    auto p = [&](int x, int y) {
        if (y == -1 && x > 7 && !topright) return pl.p(7, -1);
        return pl.p(x, y);
    };
    Filtered8 f{};
    for (int x = 0; x < 16; ++x) {
        if (x == 0) {
            // Without the corner the first sample takes its weight, giving 3:1. The first left
            // sample follows the same rule.
            f.top[0] = topleft ? (p(-1, -1) + 2 * p(0, -1) + p(1, -1) + 2) >> 2 : (3 * p(0, -1) + p(1, -1) + 2) >> 2;
        } else if (x == 15) {
            f.top[15] = (p(14, -1) + 3 * p(15, -1) + 2) >> 2;
        } else {
            f.top[x] = (p(x - 1, -1) + 2 * p(x, -1) + p(x + 1, -1) + 2) >> 2;
        }
    }
    for (int y = 0; y < 8; ++y) {
        if (y == 0) {
            f.left[0] = topleft ? (p(-1, -1) + 2 * p(-1, 0) + p(-1, 1) + 2) >> 2 : (3 * p(-1, 0) + p(-1, 1) + 2) >> 2;
        } else if (y == 7) {
            f.left[7] = (p(-1, 6) + 3 * p(-1, 7) + 2) >> 2;
        } else {
            f.left[y] = (p(-1, y - 1) + 2 * p(-1, y) + p(-1, y + 1) + 2) >> 2;
        }
    }
    // Built from the three raw samples with no flag; the modes that read it are run only when
    // topleft is set.
    f.corner = (p(0, -1) + 2 * p(-1, -1) + p(-1, 0) + 2) >> 2;
    return f;
}

// mode 2 is DC with `avail` (1 left, 2 top).
Block ref8x8(int mode, const Plane& pl, bool topleft, bool topright, int avail) {
    const Filtered8 f = filter8x8(pl, topleft, topright);
    auto q = [&](int x, int y) {  // p'[x, y]
        // The corner test comes first: with y = -1 alone the next line would index f.top[-1].
        if (x == -1 && y == -1) return f.corner;
        if (y == -1) return f.top[x];
        return f.left[y];
    };
    Block out(64);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            int v = 0;
            switch (mode) {
                case 0:
                    v = q(x, -1);
                    break;
                case 1:
                    v = q(-1, y);
                    break;
                case 2: {
                    int st = 0, sl = 0;
                    for (int i = 0; i < 8; ++i) {
                        st += f.top[i];
                        sl += f.left[i];
                    }
                    // Filtered samples are averaged, so the corner and top-right flags influence
                    // DC as well, through the first and last sample of an edge.
                    v = avail == 3 ? (st + sl + 8) >> 4 : avail == 1 ? (sl + 4) >> 3 : avail == 2 ? (st + 4) >> 3 : 128;
                    break;
                }
                case 3:
                    v = (x == 7 && y == 7) ? (q(14, -1) + 3 * q(15, -1) + 2) >> 2
                                           : (q(x + y, -1) + 2 * q(x + y + 1, -1) + q(x + y + 2, -1) + 2) >> 2;
                    break;
                case 4:
                    if (x > y) {
                        v = (q(x - y - 2, -1) + 2 * q(x - y - 1, -1) + q(x - y, -1) + 2) >> 2;
                    } else if (x < y) {
                        v = (q(-1, y - x - 2) + 2 * q(-1, y - x - 1) + q(-1, y - x) + 2) >> 2;
                    } else {
                        v = (q(0, -1) + 2 * q(-1, -1) + q(-1, 0) + 2) >> 2;
                    }
                    break;
                case 5: {
                    const int z = 2 * x - y;
                    if (z >= 0 && z % 2 == 0) {
                        v = (q(x - (y >> 1) - 1, -1) + q(x - (y >> 1), -1) + 1) >> 1;
                    } else if (z > 0) {
                        v = (q(x - (y >> 1) - 2, -1) + 2 * q(x - (y >> 1) - 1, -1) + q(x - (y >> 1), -1) + 2) >> 2;
                    } else if (z == -1) {
                        v = (q(-1, 0) + 2 * q(-1, -1) + q(0, -1) + 2) >> 2;
                    } else {
                        // An 8x8 block reaches this branch for several x, so the general form is
                        // needed: (1, 7) has z = -5 and reads left samples 4, 3 and 2.
                        v = (q(-1, y - 2 * x - 1) + 2 * q(-1, y - 2 * x - 2) + q(-1, y - 2 * x - 3) + 2) >> 2;
                    }
                    break;
                }
                case 6: {
                    const int z = 2 * y - x;
                    if (z >= 0 && z % 2 == 0) {
                        v = (q(-1, y - (x >> 1) - 1) + q(-1, y - (x >> 1)) + 1) >> 1;
                    } else if (z > 0) {
                        v = (q(-1, y - (x >> 1) - 2) + 2 * q(-1, y - (x >> 1) - 1) + q(-1, y - (x >> 1)) + 2) >> 2;
                    } else if (z == -1) {
                        v = (q(-1, 0) + 2 * q(-1, -1) + q(0, -1) + 2) >> 2;
                    } else {
                        // The mirror of the branch in mode 5, along the top row: (7, 1) reads top
                        // samples 4, 3 and 2.
                        v = (q(x - 2 * y - 1, -1) + 2 * q(x - 2 * y - 2, -1) + q(x - 2 * y - 3, -1) + 2) >> 2;
                    }
                    break;
                }
                case 7:
                    v = (y % 2 == 0)
                            ? (q(x + (y >> 1), -1) + q(x + (y >> 1) + 1, -1) + 1) >> 1
                            : (q(x + (y >> 1), -1) + 2 * q(x + (y >> 1) + 1, -1) + q(x + (y >> 1) + 2, -1) + 2) >> 2;
                    break;
                case 8: {
                    const int z = x + 2 * y;
                    // The limit is 13 because the column has eight samples: (1, 6) is the last
                    // position that mixes left samples 6 and 7.
                    if (z > 13) {
                        v = q(-1, 7);
                    } else if (z == 13) {
                        v = (q(-1, 6) + 3 * q(-1, 7) + 2) >> 2;
                    } else if (z % 2 == 0) {
                        v = (q(-1, y + (x >> 1)) + q(-1, y + (x >> 1) + 1) + 1) >> 1;
                    } else {
                        v = (q(-1, y + (x >> 1)) + 2 * q(-1, y + (x >> 1) + 1) + q(-1, y + (x >> 1) + 2) + 2) >> 2;
                    }
                    break;
                }
            }
            out[y * 8 + x] = v;
        }
    }
    return out;
}

TEST(Intra8x8, EveryModeAndNeighbourFlagMatchesStandard) {
    const Qor264D_arch_state arch = portable_table();
    std::mt19937 rng(88);
    for (int mode = 0; mode < 9; ++mode) {
        // DC has a separate kernel for each set of available sides, so it is run four times; the
        // other modes have one kernel each.
        const int dc_cases = mode == 2 ? 4 : 1;
        for (int avail = 0; avail < dc_cases; ++avail) {
            for (int flags = 0; flags < 4; ++flags) {
                const bool topleft = flags & 1, topright = flags & 2;
                // These three modes read the corner, so they are tested only when it is available.
                if ((mode == 4 || mode == 5 || mode == 6) && !topleft) continue;
                for (Pattern pattern : {Pattern::Random, Pattern::Extreme}) {
                    SCOPED_TRACE(::testing::Message() << "mode " << mode << " dc avail " << avail << " topleft "
                                                      << topleft << " topright " << topright);
                    Plane pl(pattern, rng);
                    const Block want = ref8x8(mode, pl, topleft, topright, mode == 2 ? avail : 3);
                    // Entry 2 of the table is the empty slot. The DC kernels follow from entry 9
                    // in the order of avail: none, left, top, both.
                    const Qor264D_pred8x8l_fn fn =
                        mode == 2 ? arch.table.pred8x8l[9 + avail] : arch.table.pred8x8l[mode];
                    ASSERT_NE(fn, nullptr);
                    // The flags are passed as 8 and 4 rather than 1, so a kernel that compared
                    // them with 1 instead of testing for non-zero would fail here.
                    const Block got =
                        run_kernel(pl, 8, [&](uint8_t* d) { fn(d, topleft ? 8 : 0, topright ? 4 : 0, kStride); });
                    EXPECT_EQ(got, want);
                }
            }
        }
    }
}

TEST(Intra8x8, VerticalEdgesOfTheFilter) {
    const Qor264D_arch_state arch = portable_table();
    std::mt19937 rng(9);
    Plane pl(Pattern::Random, rng);
    // Vertical prediction copies the filtered top row into the block, so its first row shows the
    // filter directly. With both flags off, the two end samples must use the 3:1 weighting.
    const int t0 = pl.p(0, -1), t1 = pl.p(1, -1), t6 = pl.p(6, -1), t7 = pl.p(7, -1);
    const Block got = run_kernel(pl, 8, [&](uint8_t* d) { arch.table.pred8x8l[0](d, 0, 0, kStride); });
    EXPECT_EQ(got[0], (3 * t0 + t1 + 2) >> 2);
    EXPECT_EQ(got[7], (t6 + 3 * t7 + 2) >> 2);
}

// ---- Intra_16x16 (8.3.3) ----

Block ref16x16(int slot, const Plane& pl) {
    auto p = [&](int x, int y) { return pl.p(x, y); };
    int st = 0, sl = 0;
    for (int i = 0; i < 16; ++i) {
        st += p(i, -1);
        sl += p(-1, i);
    }
    int H = 0, V = 0;
    // At i = 7 both differences use p(-1, -1), the corner shared by the two sums.
    for (int i = 0; i <= 7; ++i) {
        H += (i + 1) * (p(8 + i, -1) - p(6 - i, -1));
        V += (i + 1) * (p(-1, 8 + i) - p(-1, 6 - i));
    }
    // The plane is written around the centre (7, 7) and evaluated separately for each sample. The
    // kernel instead starts at (0, 0) and adds b and c step by step, so agreement also checks its
    // accumulation.
    const int a = 16 * (p(-1, 15) + p(15, -1)), b = (5 * H + 32) >> 6, c = (5 * V + 32) >> 6;
    Block out(256);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            int v = 0;
            switch (slot) {
                case 79:
                    v = p(x, -1);
                    break;
                case 80:
                    v = p(-1, y);
                    break;
                // Two slots hold the flat predictor, and neither may depend on the neighbours.
                case 81:
                case 86:
                    v = 128;
                    break;
                case 82:
                    v = Clip1((a + b * (x - 7) + c * (y - 7) + 16) >> 5);
                    break;
                case 83:
                    v = (st + 8) >> 4;
                    break;
                case 84:
                    v = (sl + 8) >> 4;
                    break;
                case 85:
                    v = (st + sl + 16) >> 5;
                    break;
            }
            out[y * 16 + x] = v;
        }
    }
    return out;
}

TEST(Intra16x16, EverySlotMatchesStandard) {
    const Qor264D_arch_state arch = portable_table();
    std::mt19937 rng(16);
    for (int slot = 79; slot <= 86; ++slot) {
        for (Pattern pattern : {Pattern::Random, Pattern::Extreme, Pattern::Flat}) {
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE(::testing::Message() << "slot " << slot);
                Plane pl(pattern, rng);
                const Block want = ref16x16(slot, pl);
                // The 16x16 predictors start at slot 79 of the whole table, so subtracting 79
                // gives the index within their own array.
                const Block got = run_kernel(pl, 16, [&](uint8_t* d) { arch.table.pred16x16[slot - 79](d, kStride); });
                EXPECT_EQ(got, want);
            }
        }
    }
}

TEST(Intra16x16, PlaneRampClipsAtBothEnds) {
    const Qor264D_arch_state arch = portable_table();
    std::mt19937 rng(1);
    Plane pl(Pattern::Flat, rng);
    // A steep ramp: top and left fall from 255 to 0 towards the corner, so the plane overshoots both ends.
    for (int i = -1; i < 16; ++i) {
        // The half of each edge near the corner is 0 and the rest 255, which gives the largest
        // sum, H = V = 36 * 255 = 9180, and b = c = 717. Sample (0, 0) is then -1862 >> 5 = -59
        // and clips to 0, while (15, 15) is 19648 >> 5 = 614 and clips to 255.
        const uint8_t v = static_cast<uint8_t>(i < 8 ? 0 : 255);
        pl.s[(kBy - 1) * kStride + kBx + i] = v;
        // The corner was already written as part of the top row at i = -1, so the left column
        // starts at 0.
        if (i >= 0) pl.s[(kBy + i) * kStride + kBx - 1] = v;
    }
    const Block want = ref16x16(82, pl);
    const Block got = run_kernel(pl, 16, [&](uint8_t* d) { arch.table.pred16x16[3](d, kStride); });
    EXPECT_EQ(got, want);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[255], 255);
}

// ---- Chroma (8.3.4) ----

Block ref_chroma(int slot, const Plane& pl) {
    auto p = [&](int x, int y) { return pl.p(x, y); };
    // Which sides count is derived from the slot, since the chroma kernels take no flags. Only the
    // DC branches below use these two values.
    const bool top = slot == 113 || slot == 115 || slot == 111 || slot == 112;
    const bool left = slot == 114 || slot == 115 || slot == 110 || slot == 112;
    Block out(64);
    int H = 0, V = 0;
    for (int i = 0; i <= 3; ++i) {
        H += (i + 1) * (p(4 + i, -1) - p(2 - i, -1));
        V += (i + 1) * (p(-1, 4 + i) - p(-1, 2 - i));
    }
    // (34 * H + 32) >> 6 equals the kernel's (17 * h + 16) >> 5, because every term is simply
    // halved.
    const int a = 16 * (p(-1, 7) + p(7, -1)), b = (34 * H + 32) >> 6, c = (34 * V + 32) >> 6;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            int v = 0;
            if (slot == 110) {
                v = p(-1, y);
            } else if (slot == 111) {
                v = p(x, -1);
            } else if (slot == 112) {
                v = Clip1((a + b * (x - 3) + c * (y - 3) + 16) >> 5);
            } else {
                // xo and yo are the origin of the 4x4 quadrant, 0 or 4, so the sums use the four
                // samples directly above and beside that quadrant.
                const int xo = x & 4, yo = y & 4;
                int st = 0, sl = 0;
                for (int i = 0; i < 4; ++i) {
                    st += p(i + xo, -1);
                    sl += p(-1, i + yo);
                }
                // Quadrants on the main diagonal use both sides when they can. The top-right one
                // prefers the top and the bottom-left one the left, each falling back to the other
                // side and then to 128.
                const bool use_both = (xo == 0 && yo == 0) || (xo > 0 && yo > 0);
                if (slot == 109 || slot == 116) {
                    v = 128;
                } else if (use_both) {
                    v = (top && left) ? (st + sl + 4) >> 3 : left ? (sl + 2) >> 2 : top ? (st + 2) >> 2 : 128;
                } else if (xo > 0) {
                    v = top ? (st + 2) >> 2 : left ? (sl + 2) >> 2 : 128;
                } else {
                    v = left ? (sl + 2) >> 2 : top ? (st + 2) >> 2 : 128;
                }
            }
            out[y * 8 + x] = v;
        }
    }
    return out;
}

TEST(IntraChroma, EverySlotMatchesStandardOnBothPlanes) {
    const Qor264D_arch_state arch = portable_table();
    std::mt19937 rng(8);
    for (int slot = 109; slot <= 116; ++slot) {
        for (Pattern pattern : {Pattern::Random, Pattern::Extreme}) {
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE(::testing::Message() << "slot " << slot);
                Plane cb(pattern, rng), cr(pattern, rng);
                // Both expectations are computed before the call, because one call predicts both
                // planes and would overwrite them.
                const Block want_cb = ref_chroma(slot, cb), want_cr = ref_chroma(slot, cr);
                // run_kernel watches only the plane it is given, here Cb, so Cr needs its own copy
                // for the check of the surroundings.
                const std::vector<uint8_t> cr_before = cr.s;
                const Block got_cb =
                    run_kernel(cb, 8, [&](uint8_t* d) { arch.table.pred_chroma[slot - 109](d, cr.block(), kStride); });
                EXPECT_EQ(got_cb, want_cb);
                Block got_cr(64);
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) got_cr[y * 8 + x] = cr.p(x, y);
                }
                EXPECT_EQ(got_cr, want_cr);
                // Repeats the outside-the-block check for Cr. It can stop at the first difference
                // because it runs directly in the test body.
                for (size_t i = 0; i < cr.s.size(); ++i) {
                    const int x = static_cast<int>(i % kStride) - kBx, y = static_cast<int>(i / kStride) - kBy;
                    if (x < 0 || x >= 8 || y < 0 || y >= 8) {
                        ASSERT_EQ(cr.s[i], cr_before[i]);
                    }
                }
            }
        }
    }
}

}  // namespace
