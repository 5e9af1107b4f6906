// Deblocking kernels against clauses 8.7.2.3 (strength below 4) and 8.7.2.4 (strength 4), applied here line by
// line to a copy; every slot is checked for the orientation of its edge.
#include <gtest/gtest.h>

#include "kernel_test_util.h"

using namespace qor264_test;

namespace {

// Index 0 is the sample next to the edge on either side, and 3 the farthest.
struct Line {
    int p[4];
    int q[4];
};

// 8.7.2.3 / 8.7.2.4 for one line. tc0 < 0 means the line is not filtered (bS 0).
void ref_filter(Line& l, bool chroma, int bs, int alpha, int beta, int tc0) {
    // All inputs are copied before anything is written, because every formula uses unfiltered
    // samples. Reading l.p[0] after its update would change the result for l.p[1].
    const int p0 = l.p[0], p1 = l.p[1], p2 = l.p[2], p3 = l.p[3];
    const int q0 = l.q[0], q1 = l.q[1], q2 = l.q[2], q3 = l.q[3];
    if (bs < 4 && tc0 < 0) return;
    // The comparisons are strict, so alpha = 0 or beta = 0 switches the filter off altogether.
    if (!(abs(p0 - q0) < alpha && abs(p1 - p0) < beta && abs(q1 - q0) < beta)) return;
    const int ap = abs(p2 - p0), aq = abs(q2 - q0);
    if (bs < 4) {
        // For luma each smooth side widens the limit by one; chroma has a fixed extra one. With
        // 90, 90 | 96, 96 the raw delta is (24 - 6 + 4) >> 3 = 2, so a limit of 2 or more gives 92
        // and 94.
        const int tc = chroma ? tc0 + 1 : tc0 + (ap < beta) + (aq < beta);
        const int delta = Clip3(-tc, tc, (((q0 - p0) << 2) + (p1 - q1) + 4) >> 3);
        l.p[0] = Clip1(p0 + delta);
        l.q[0] = Clip1(q0 - delta);
        // The second sample is limited by tc0, not by the widened tc, so it stays unchanged when
        // tc0 is 0.
        if (!chroma && ap < beta) l.p[1] = p1 + Clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - (p1 << 1)) >> 1);
        if (!chroma && aq < beta) l.q[1] = q1 + Clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - (q1 << 1)) >> 1);
        return;
    }
    // The long filter needs a step well below alpha: alpha 40 allows differences up to 11.
    // Otherwise, and for chroma, only the sample next to the edge changes.
    const bool near = abs(p0 - q0) < ((alpha >> 2) + 2);
    if (!chroma && ap < beta && near) {
        l.p[0] = (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3;
        l.p[1] = (p2 + p1 + p0 + q0 + 2) >> 2;
        l.p[2] = (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3;
    } else {
        l.p[0] = (2 * p1 + p0 + q1 + 2) >> 2;
    }
    if (!chroma && aq < beta && near) {
        l.q[0] = (p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3;
        l.q[1] = (p0 + q0 + q1 + q2 + 2) >> 2;
        l.q[2] = (2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3;
    } else {
        l.q[0] = (2 * q1 + q0 + p1 + 2) >> 2;
    }
}

struct SlotCase {
    int slot;
    bool chroma;
    bool vertical_edge;  // p to the left, q to the right
    int bs;              // 1 (normal) or 4 (strong)
};

// The samples a kernel may touch across the edge: three each side for the normal luma filter, four for the
// strong one, two for chroma.
int reach(const SlotCase& c) { return c.chroma ? 2 : (c.bs == 4 ? 4 : 3); }

class Deblock : public ::testing::TestWithParam<SlotCase> {};

TEST_P(Deblock, MatchesStandardOnItsEdge) {
    const SlotCase c = GetParam();
    const Qor264D_arch_state arch = portable_table();
    void* const* slots = reinterpret_cast<void* const*>(&arch.table);
    // The four tc0 values are spread evenly over the edge, so one covers four lines in luma and
    // two in chroma.
    const int lines = c.chroma ? 8 : 16;
    const int across = 2 * reach(c);
    // Exact buffer: lines x across samples, laid out so that the edge is vertical or horizontal.
    const int stride = c.vertical_edge ? across : lines;
    const int rows = c.vertical_edge ? lines : across;
    // Seeding with the slot number makes each case repeatable and gives the slots different data.
    std::mt19937 rng(c.slot);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> buf(static_cast<size_t>(stride) * rows);
        const int base = std::uniform_int_distribution<int>(0, 255)(rng);
        // The spreads rotate by round. Small ones mostly pass the alpha and beta tests, while
        // large ones exercise lines that must stay unfiltered.
        const int spread = std::vector<int>{1, 3, 8, 20, 60, 255}[round % 6];
        for (auto& b : buf)
            b = static_cast<uint8_t>(Clip1(base + std::uniform_int_distribution<int>(-spread, spread)(rng)));
        const int alpha = round % 50 == 0 ? 0 : std::uniform_int_distribution<int>(0, 255)(rng);
        const int beta = round % 50 == 1 ? 0 : std::uniform_int_distribution<int>(0, 18)(rng);
        int8_t tc0[4], arg[4];
        for (int g = 0; g < 4; ++g) {
            tc0[g] = static_cast<int8_t>(std::uniform_int_distribution<int>(-1, 25)(rng));
            // The reference keeps the plain tc0 and the kernel gets arg, so the two differ by one
            // for chroma: -1 for the reference is 0 for the kernel.
            arg[g] = c.chroma ? static_cast<int8_t>(tc0[g] + 1) : tc0[g];  // chroma slots take tC0 + 1, 0 = leave
        }
        const int r = reach(c);
        // Sample k of line i: k < 0 is p[-k - 1], k >= 0 is q[k].
        auto at = [&](std::vector<uint8_t>& v, int i, int k) -> uint8_t& {
            return c.vertical_edge ? v[i * stride + r + k] : v[(r + k) * stride + i];
        };
        std::vector<uint8_t> want = buf;
        for (int i = 0; i < lines; ++i) {
            Line l{};
            for (int k = 0; k < 4; ++k) {
                // Samples beyond the kernel's reach do not exist in the buffer and are set to 0.
                // The reference does not let them affect the samples copied back below.
                l.p[k] = k < r ? at(buf, i, -k - 1) : 0;
                l.q[k] = k < r ? at(buf, i, k) : 0;
            }
            ref_filter(l, c.chroma, c.bs, alpha, beta, tc0[i / (lines / 4)]);
            for (int k = 0; k < r; ++k) {
                at(want, i, -k - 1) = static_cast<uint8_t>(l.p[k]);
                at(want, i, k) = static_cast<uint8_t>(l.q[k]);
            }
        }
        // Points at q0 of the first line; for both orientations the kernel finds p on the negative
        // side.
        uint8_t* q0 = &at(buf, 0, 0);
        const int kstride = stride;
        if (c.bs == 4) {
            reinterpret_cast<Qor264D_loop_filter_strong_fn>(slots[c.slot])(q0, kstride, alpha, beta);
        } else {
            reinterpret_cast<Qor264D_loop_filter_fn>(slots[c.slot])(q0, kstride, alpha, beta, arg);
        }
        ASSERT_EQ(buf, want) << "round " << round << " alpha " << alpha << " beta " << beta;
    }
}

// The normal slots have the vertical edge first (67, 68), whereas the strong slots have the
// horizontal edge first (71, 72). Swapping a pair would make the kernel step across the wrong
// direction of the exact-size buffer.
INSTANTIATE_TEST_SUITE_P(Slots, Deblock,
                         ::testing::Values(SlotCase{67, false, true, 1}, SlotCase{68, true, true, 1},
                                           SlotCase{69, false, false, 1}, SlotCase{70, true, false, 1},
                                           SlotCase{71, false, false, 4}, SlotCase{72, true, false, 4},
                                           SlotCase{73, false, true, 4}, SlotCase{74, true, true, 4}),
                         [](const ::testing::TestParamInfo<SlotCase>& info) {
                             return "slot" + std::to_string(info.param.slot);
                         });

TEST(Deblock, LumaGroupWithNegativeTc0StaysUntouched) {
    const Qor264D_arch_state arch = portable_table();
    std::vector<uint8_t> buf(16 * 6);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 6; ++x) buf[y * 6 + x] = static_cast<uint8_t>(x < 3 ? 100 : 104);
    }
    const std::vector<uint8_t> before = buf;
    // Only the third group is enabled, which covers rows 8 to 11. The step of 4 is under alpha 40,
    // so those rows do change and the others show that a negative value skips its group.
    const int8_t tc0[4] = {-1, -1, 2, -1};
    arch.table.luma_v_edge(buf.data() + 3, 6, 40, 10, tc0);
    for (int y = 0; y < 16; ++y) {
        const bool changed = memcmp(&buf[y * 6], &before[y * 6], 6) != 0;
        EXPECT_EQ(changed, y >= 8 && y < 12) << "row " << y;
    }
}

// There is no output to compare; both calls only have to return without touching the null plane.
TEST(Deblock, ChromaStrongIgnoresNullPlane) {
    const Qor264D_arch_state arch = portable_table();
    arch.table.chroma_h_edge_strong(nullptr, 8, 40, 10);
    arch.table.chroma_v_edge_strong(nullptr, 8, 40, 10);
    SUCCEED();
}

}  // namespace
