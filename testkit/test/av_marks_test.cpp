// The marks of picture and sound: the mark read from a picture, its first showing, the clicks found in sound, and
// the offsets between them.
#include "testkit/av_marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using velkaro::testkit::ClickFinder;
using velkaro::testkit::Figures;
using velkaro::testkit::MarkSide;
using velkaro::testkit::MarkWatch;
using velkaro::testkit::PairOffsets;
using velkaro::testkit::ReadMark;

// A grey luma plane with the mark's square of the given level.
std::vector<uint8_t> Plane(int width, int height, uint8_t square) {
    std::vector<uint8_t> luma(static_cast<size_t>(width) * height, 100);
    const int side = MarkSide(width);
    for (int y = height - side; y < height; ++y)
        for (int x = 0; x < side; ++x) luma[static_cast<size_t>(y) * width + x] = square;
    return luma;
}

TEST(AvMarks, ReadsTheMarkInTheCorner) {
    struct Case {
        int width, height;
        uint8_t square;
        bool shows;
    };
    for (const Case& c : {Case{640, 480, 235, true}, Case{640, 480, 16, false}, Case{1920, 1080, 200, true},
                          Case{1280, 720, 120, false}, Case{64, 48, 235, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.square));
        const std::vector<uint8_t> luma = Plane(c.width, c.height, c.square);
        EXPECT_EQ(ReadMark(luma.data(), c.width, c.width, c.height), c.shows);
    }
    // White elsewhere is no mark; a null plane neither.
    std::vector<uint8_t> elsewhere = Plane(640, 480, 16);
    std::fill(elsewhere.begin(), elsewhere.begin() + 640 * 100, 235);
    EXPECT_FALSE(ReadMark(elsewhere.data(), 640, 640, 480));
    EXPECT_FALSE(ReadMark(nullptr, 640, 640, 480));
}

TEST(AvMarks, AMarkCountsOnceAFlash) {
    MarkWatch watch;
    // Shown at 1 s; missed by one picture 40 ms later (a capture while the corner was redrawn); gone, then shown
    // again at 2 s.
    struct Picture {
        bool shows;
        uint64_t ms;
    };
    for (const Picture& p : {Picture{false, 900}, Picture{true, 1000}, Picture{true, 1020}, Picture{false, 1040},
                             Picture{true, 1060}, Picture{false, 1300}, Picture{true, 2000}, Picture{true, 2100}}) {
        watch.Picture(p.shows, p.ms * 1000);
    }
    EXPECT_EQ(watch.marks(), (std::vector<uint64_t>{1000000, 2000000}));
    watch.Clear();
    EXPECT_TRUE(watch.Picture(true, 2010000)) << "a new share sees its first mark";
}

TEST(AvMarks, FindsClicksAfterAQuietSpell) {
    ClickFinder finder(48000);
    std::vector<int16_t> sound(48000 * 3 * 2, 0);
    for (size_t f = 0; f < sound.size() / 2; ++f) sound[2 * f] = static_cast<int16_t>(9830 * std::sin(f * 0.13));
    // Clicks at 0.5 s (left), 0.6 s (too soon after it), 1.5 s (right only), 2.5 s.
    for (const double at : {0.5, 0.6, 1.5, 2.5}) {
        const size_t f = static_cast<size_t>(at * 48000);
        for (size_t i = 0; i < 96; ++i) sound[2 * (f + i) + (at == 1.5 ? 1 : 0)] = 29490;
    }
    // Played in two halves, the second after a pause of 200 ms.
    const size_t half = 48000 * 3 / 2;
    finder.Feed(sound.data(), half, 2, 10000000);
    finder.Feed(sound.data() + 2 * half, half, 2, 10000000 + 1500000 + 200000);
    EXPECT_EQ(finder.clicks(), (std::vector<uint64_t>{10500000, 11700000, 12700000}));
}

TEST(AvMarks, OffsetsOfClicksFromMarks) {
    struct Case {
        const char* name;
        std::vector<uint64_t> marksMs, clicksMs;
        int count;
        double median, worst;
    };
    const Case cases[] = {
        {"in step", {1000, 2000, 3000}, {1000, 2000, 3000}, 3, 0, 0},
        {"sound behind", {1000, 2000, 3000}, {1080, 2100, 3090}, 3, 90, 100},
        {"sound ahead", {1000, 2000}, {960, 1950}, 2, -45, -50},
        {"both ways, the worst keeps its sign", {1000, 2000, 3000}, {1010, 1930, 3020}, 3, 10, -70},
        {"a mark without a click", {1000, 2000, 3000}, {1040, 3040}, 2, 40, 40},
        {"a click a whole period away pairs with nothing", {1000}, {1600}, 0, 0, 0},
        {"none", {}, {1000}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> marks, clicks;
        for (const uint64_t m : c.marksMs) marks.push_back(m * 1000);
        for (const uint64_t k : c.clicksMs) clicks.push_back(k * 1000);
        const auto f = Figures(PairOffsets(marks, clicks));
        EXPECT_EQ(f.count, c.count);
        EXPECT_DOUBLE_EQ(f.medianMs, c.median);
        EXPECT_DOUBLE_EQ(f.worstMs, c.worst);
    }
}

}  // namespace
