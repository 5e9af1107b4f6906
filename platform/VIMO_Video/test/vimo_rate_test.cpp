// The coder's rate control alone, with made-up picture sizes: the first picture's QP by its size and the rate, what
// it leaves out after overspending and when it may not, how far the QP falls a picture, what unspent rate counts for
// and a new rate. The rate on real pictures through openh264 is in vimo_encoder_test.cpp.
#include <gtest/gtest.h>

#include "vimo_internal.h"

namespace {

using vimo::RateControl;

constexpr uint64_t kIntervalMs = 40;

struct FirstQpCase {
    uint32_t width, height, kbps;
    int qp;
};

TEST(VimoRateControl, TheFirstPictureTakesTheQpAtWhichABusyScreenCostsASeventhOfASecond) {
    const FirstQpCase cases[] = {
        {1920, 1080, 7600, 47},  // the projection stream of 1080p at the policy's rate
        {1280, 720, 3400, 47},   // the same bits a pixel
        {352, 288, 2000, 33},    // many bits a pixel: finer
        {1920, 1080, 100, 51},   // the coarsest there is
        {96, 96, 8000, 12},      // the finest there is
    };
    for (const FirstQpCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.kbps));
        RateControl rate;
        rate.Start(c.kbps, 25, c.width, c.height);
        int qp = 0;
        ASSERT_TRUE(rate.Plan(0, false, true, &qp));
        EXPECT_EQ(qp, c.qp);
        EXPECT_EQ(rate.FirstQp(), c.qp);
    }
}

// A first picture of a second's rate: the frames after it are left out (where they may be) until the bucket holds
// no more than a twentieth of a second of the rate; a key picture is planned all the same; where nothing may be
// left out, the pictures go at the coarsest QP instead.
TEST(VimoRateControl, OverspendingIsPaidBackByFramesLeftOutWhereTheyMayBe) {
    for (const bool mayLeaveOut : {true, false}) {
        SCOPED_TRACE(mayLeaveOut ? "frames may be left out" : "every frame coded");
        RateControl rate;
        rate.Start(1000, 25, 640, 360);
        int qp = 0;
        ASSERT_TRUE(rate.Plan(0, false, mayLeaveOut, &qp));
        rate.Coded(125000, qp, true);  // 1 s of the rate
        int leftOut = 0, coded = 0;
        uint64_t firstCodedMs = 0;
        for (uint64_t ms = kIntervalMs; ms <= 2000; ms += kIntervalMs) {
            int q = 0;
            if (!rate.Plan(ms, false, mayLeaveOut, &q)) {
                ++leftOut;
                rate.Sent(20);
                continue;
            }
            if (coded++ == 0) firstCodedMs = ms;
            if (!mayLeaveOut) {
                EXPECT_EQ(q, RateControl::kMaxQp) << ms;
            }
            rate.Coded(5000, q, false);  // the frame's share
        }
        if (mayLeaveOut) {
            EXPECT_EQ(firstCodedMs, 960u) << "left out until 50 ms of the rate are left";
            int keyQp = 0;
            rate.Start(1000, 25, 640, 360);
            ASSERT_TRUE(rate.Plan(0, false, true, &keyQp));
            rate.Coded(125000, keyQp, true);
            EXPECT_TRUE(rate.Plan(kIntervalMs, true, true, &keyQp)) << "a key picture is never left out";
        } else {
            EXPECT_EQ(leftOut, 0);
        }
    }
}

// A still screen's pictures cost next to nothing: the QP falls, two a picture, down to the finest.
TEST(VimoRateControl, TheQpFallsByAtMostTwoAPicture) {
    RateControl rate;
    rate.Start(7600, 25, 1920, 1080);
    int qp = 0;
    ASSERT_TRUE(rate.Plan(0, false, true, &qp));
    rate.Coded(20000, qp, true);
    int last = qp;
    for (uint64_t ms = kIntervalMs; ms <= 2000; ms += kIntervalMs) {
        int q = 0;
        ASSERT_TRUE(rate.Plan(ms, false, true, &q)) << ms;
        EXPECT_GE(q, std::max(last - 2, RateControl::kMinQp)) << ms;
        EXPECT_LE(q, last) << ms;
        rate.Coded(200, q, false);
        last = q;
    }
    EXPECT_EQ(last, RateControl::kMinQp);
}

// Rate unspent through a pause is credit for a thirtieth of a second, not for the whole pause: the picture after
// it has no more than its share and that.
TEST(VimoRateControl, UnspentRateCountsForAThirtiethOfASecond) {
    RateControl rate;
    rate.Start(3000, 25, 1280, 720);
    int qp = 0;
    ASSERT_TRUE(rate.Plan(1000, false, true, &qp));
    rate.Coded(1000, qp, true);
    ASSERT_TRUE(rate.Plan(11000, false, true, &qp));
    EXPECT_DOUBLE_EQ(rate.Overspent(), -3000000.0 / 30);
    // A clock that goes back (a new capture) gives nothing either.
    ASSERT_TRUE(rate.Plan(500, false, true, &qp));
    EXPECT_DOUBLE_EQ(rate.Overspent(), -3000000.0 / 30);
}

// The same pictures at another rate: coarser at a lower one, finer at a higher one, from the next picture on (by at
// most two QP a picture).
TEST(VimoRateControl, ANewRateActsOnTheNextPicture) {
    auto nextQp = [](uint32_t kbpsAfter) {
        RateControl rate;
        rate.Start(4000, 25, 1280, 720);
        int qp = 0;
        EXPECT_TRUE(rate.Plan(0, false, true, &qp));
        rate.Coded(20000, qp, true);
        EXPECT_TRUE(rate.Plan(kIntervalMs, false, true, &qp));
        rate.Coded(20000, 40, false);  // the picture's share of the rate
        rate.SetRate(kbpsAfter);
        EXPECT_TRUE(rate.Plan(2 * kIntervalMs, false, true, &qp));
        return qp;
    };
    EXPECT_EQ(nextQp(4000), 40);
    EXPECT_EQ(nextQp(2000), 48);
    EXPECT_EQ(nextQp(16000), 38);
}

}  // namespace
