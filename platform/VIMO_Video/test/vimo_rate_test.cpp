// The bucket behind the coder alone, with made-up picture sizes: what it leaves out after overspending and when it
// may not, what unspent rate counts for, a new rate and the interval of the frames that come. The rate on real
// pictures through the coder is in vimo_encoder_test.cpp.
#include <gtest/gtest.h>

#include <vector>

#include "vimo_internal.h"

namespace {

using vimo::RateControl;

constexpr uint64_t kIntervalMs = 40;

// The first frame coded after a picture of a second's rate: frames are left out (where frames
// may be) until the bucket holds no more than the coder's buffer. 0 when none was left out.
uint64_t FirstCodedAfterABurst(uint32_t kbps, bool mayLeaveOut, uint32_t kbpsAfter = 0, int* leftOut = nullptr) {
    RateControl rate;
    rate.Start(kbps, 25);
    EXPECT_TRUE(rate.Plan(0, false, mayLeaveOut)) << "the stream's first frame";
    rate.Coded(kbps * 1000 / 8);
    if (kbpsAfter != 0) rate.SetRate(kbpsAfter);
    int skipped = 0;
    for (uint64_t ms = kIntervalMs; ms <= 3000; ms += kIntervalMs) {
        if (!rate.Plan(ms, false, mayLeaveOut)) {
            ++skipped;
            rate.Sent(20);  // a repeat
            continue;
        }
        if (leftOut != nullptr) *leftOut = skipped;
        return skipped == 0 ? 0 : ms;
    }
    return 0;
}

TEST(VimoRateControl, OverspendingIsPaidBackByFramesLeftOutWhereTheyMayBe) {
    // 1 s of the rate sent at once: 0.8 s until the bucket holds 0.2 s (the repeats' bytes a little more).
    int leftOut = 0;
    EXPECT_EQ(FirstCodedAfterABurst(1000, true, 0, &leftOut), 840u);
    EXPECT_EQ(leftOut, 20);
    EXPECT_EQ(FirstCodedAfterABurst(1000, false), 0u) << "where nothing may be left out, everything is coded";
    // A key picture is never left out.
    RateControl rate;
    rate.Start(1000, 25);
    ASSERT_TRUE(rate.Plan(0, false, true));
    rate.Coded(125000);
    EXPECT_FALSE(rate.Plan(kIntervalMs, false, true));
    EXPECT_TRUE(rate.Plan(2 * kIntervalMs, true, true));
}

// Rate unspent through a pause is credit for a thirtieth of a second, not for the whole pause.
TEST(VimoRateControl, UnspentRateCountsForAThirtiethOfASecond) {
    RateControl rate;
    rate.Start(3000, 25);
    ASSERT_TRUE(rate.Plan(1000, false, true));
    rate.Coded(1000);
    ASSERT_TRUE(rate.Plan(11000, false, true));
    EXPECT_DOUBLE_EQ(rate.Overspent(), -3000000.0 / 30);
    // A clock that goes back (a new capture) gives nothing either.
    ASSERT_TRUE(rate.Plan(500, false, true));
    EXPECT_DOUBLE_EQ(rate.Overspent(), -3000000.0 / 30);
}

// A lower rate drains the bucket more slowly and holds less in it, from the next frame on.
TEST(VimoRateControl, ANewRateActsOnTheNextFrame) {
    // 1 s of 1000 kbit/s at once, then 500 kbit/s: the bucket must fall from 1000 to 100 kbit at 500 a second.
    EXPECT_EQ(FirstCodedAfterABurst(1000, true, 500), 1840u);
    EXPECT_EQ(FirstCodedAfterABurst(1000, true, 2000), 320u);
}

// The frames' interval as the coder is given it: from the second frame on, every frame counted whether coded or
// left out, half a second at most of each, the newest weighing half.
TEST(VimoRateControl, TheIntervalIsThatOfTheFramesThatCome) {
    struct Case {
        const char* name;
        std::vector<uint64_t> ms;  // the frames' times
        double interval;
    };
    const Case cases[] = {
        {"one frame", {1000}, 0},
        {"a capture at 4 a second", {0, 250, 500, 750, 1000}, 0.25},
        {"one at 25 a second, then 5", {0, 40, 240}, 0.12},
        {"a stall counts for half a second", {0, 250, 3250}, 0.375},
        {"a clock going back or standing brings nothing", {0, 100, 100, 50}, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RateControl rate;
        rate.Start(1000, 25);
        for (const uint64_t ms : c.ms) {
            // Every other frame of a large picture: some are left out, and count all the same.
            if (rate.Plan(ms, false, true)) rate.Coded(20000);
        }
        EXPECT_DOUBLE_EQ(rate.Interval(), c.interval);
    }
}

}  // namespace
