// Screen pictures from an Xvfb of the test's own: painted colours read back from the root and from one window,
// both transfer paths (MIT-SHM and GetImage) alike, the cursor drawn in only on request, ffmpeg's grab of the same
// screen equal to ours, and clear failures without a display or window.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "screen_capture/screen_capture.h"
#include "testkit/xvfb.h"
#include "x11_painter.h"

using velkaro::testkit::X11Painter;
using velkaro::testkit::Xvfb;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// B, G, R of 0xRRGGBB.
struct Bgr {
    uint8_t b, g, r;
};
Bgr Of(uint32_t rgb) { return {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16)}; }

Bgr At(const sc_picture& p, uint32_t x, uint32_t y) {
    const uint8_t* px = p.pixels + static_cast<size_t>(y) * p.stride + x * 4;
    return {px[0], px[1], px[2]};
}

void ExpectColour(const sc_picture& p, uint32_t x, uint32_t y, uint32_t rgb) {
    const Bgr got = At(p, x, y);
    const Bgr want = Of(rgb);
    EXPECT_TRUE(got.b == want.b && got.g == want.g && got.r == want.r)
        << "at " << x << "," << y << ": " << int(got.r) << "/" << int(got.g) << "/" << int(got.b);
}

class ScreenCaptureLayer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps adds it)";
        ASSERT_TRUE(xvfb_.ok()) << xvfb_.error();
        painter_ = std::make_unique<X11Painter>(xvfb_.display());
        ASSERT_TRUE(painter_->ok());
        painter_->FillRoot(0x102030);
        int error = -1;
        display_ = sc_open(xvfb_.display().c_str(), &error);
        ASSERT_NE(nullptr, display_) << sc_strerror(error);
        EXPECT_EQ(SC_OK, error);
    }
    void TearDown() override { sc_close(display_); }

    Xvfb xvfb_{kWidth, kHeight};
    std::unique_ptr<X11Painter> painter_;
    sc_display* display_ = nullptr;
};

}  // namespace

TEST(ScreenCaptureLayerNoDisplay, OpeningFailsClearly) {
    int error = SC_OK;
    EXPECT_EQ(nullptr, sc_open(":9876", &error));
    EXPECT_EQ(SC_ERR_NO_DISPLAY, error);
    EXPECT_EQ(nullptr, sc_open("not a display name", nullptr));
    sc_picture picture{};
    uint32_t w = 0, h = 0;
    EXPECT_EQ(SC_ERR_ARGUMENT, sc_capture(nullptr, 0, 0, &picture));
    EXPECT_EQ(SC_ERR_ARGUMENT, sc_screen_size(nullptr, &w, &h));
    sc_close(nullptr);
    EXPECT_STREQ("no such window on this screen", sc_strerror(SC_ERR_NO_WINDOW));
    EXPECT_STREQ("unknown result", sc_strerror(99));
}

// Threads open, measure and close displays at the same time, as the capture thread and the media thread do.
TEST_F(ScreenCaptureLayer, DisplaysOpenFromSeveralThreadsAtOnce) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                sc_display* d = sc_open(xvfb_.display().c_str(), nullptr);
                uint32_t w = 0, h = 0;
                if (d == nullptr || sc_screen_size(d, &w, &h) != SC_OK || w != uint32_t(kWidth)) ++failures;
                sc_close(d);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(ScreenCaptureLayer, RootPictureShowsThePaintedColours) {
    uint32_t w = 0, h = 0;
    ASSERT_EQ(SC_OK, sc_screen_size(display_, &w, &h));
    EXPECT_EQ(uint32_t(kWidth), w);
    EXPECT_EQ(uint32_t(kHeight), h);
    painter_->Window(10, 20, 50, 40, 0xFF8000);
    painter_->Window(300, 230, 20, 10, 0x00FF7F);
    sc_picture p{};
    ASSERT_EQ(SC_OK, sc_capture(display_, 0, 0, &p));
    EXPECT_TRUE(sc_uses_shm(display_));
    EXPECT_EQ(uint32_t(kWidth), p.width);
    EXPECT_EQ(uint32_t(kHeight), p.height);
    EXPECT_EQ(uint32_t(kWidth * 4), p.stride);
    ExpectColour(p, 0, 0, 0x102030);
    ExpectColour(p, 10, 20, 0xFF8000);
    ExpectColour(p, 59, 59, 0xFF8000);
    ExpectColour(p, 60, 59, 0x102030);
    ExpectColour(p, 319, 239, 0x00FF7F);
    ExpectColour(p, 299, 239, 0x102030);
}

TEST_F(ScreenCaptureLayer, OneWindowAtItsOwnSizeAndMissingWindowsFail) {
    const uint32_t window = painter_->Window(40, 30, 33, 17, 0x336699);
    sc_picture p{};
    ASSERT_EQ(SC_OK, sc_capture(display_, window, 0, &p));
    EXPECT_EQ(33u, p.width);
    EXPECT_EQ(17u, p.height);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) ExpectColour(p, x, y, 0x336699);
    painter_->Destroy(window);
    sc_picture untouched{};
    EXPECT_EQ(SC_ERR_NO_WINDOW, sc_capture(display_, window, 0, &untouched));
    EXPECT_EQ(nullptr, untouched.pixels);
    EXPECT_EQ(SC_ERR_NO_WINDOW, sc_capture(display_, 0x7FFFFFF, 1, &untouched));
}

// A frame round the screen kept out of the pictures, as the programs' sharing frame is: its strips show the pixels
// just inside them, a shaped square in the middle the nearer pixels above and below it, and nothing of its colour
// is left; unmapped, gone or let in again it changes nothing.
TEST_F(ScreenCaptureLayer, KeptOutWindowsArePaintedOverWithTheNearestPixels) {
    constexpr uint32_t kRoot = 0x102030, kRed = 0xC03030, kBlue = 0x3050E0, kOrange = 0xF39F3B;
    painter_->Window(0, 0, 160, kHeight, kRed);
    painter_->Window(200, 110, 40, 40, kBlue);
    const uint32_t frame = painter_->Window(0, 0, kWidth, kHeight, kOrange);
    painter_->Shape(frame, {{0, 0, kWidth, 3}, {0, kHeight - 3, kWidth, 3}, {0, 3, 3, kHeight - 6},
                            {kWidth - 3, 3, 3, kHeight - 6}, {200, 100, 20, 20}});
    sc_picture p{};
    ASSERT_EQ(SC_OK, sc_capture(display_, 0, 0, &p));
    ExpectColour(p, 100, 0, kOrange);
    ExpectColour(p, 210, 105, kOrange);

    EXPECT_EQ(sc_is_kept_out(frame), 0);
    sc_keep_out(frame);
    sc_keep_out(frame);
    EXPECT_EQ(sc_is_kept_out(frame), 1);
    struct Case {
        uint32_t x, y, rgb;
        const char* why;
    };
    const Case cases[] = {
        {100, 0, kRed, "the top strip repeats the row below it"},
        {100, 2, kRed, "its last row too"},
        {250, 1, kRoot, "where the root shows below it"},
        {159, 1, kRed, "column by column"},
        {160, 1, kRoot, "column by column"},
        {0, 100, kRed, "the left strip repeats the column inside it"},
        {kWidth - 1, 100, kRoot, "the right strip"},
        {0, 0, kRed, "a corner, from the top strip's row beside it"},
        {kWidth - 1, kHeight - 1, kRoot, "the far corner"},
        {210, 104, kRoot, "the upper half of the square from above"},
        {210, 109, kRoot, "up to its middle"},
        {210, 110, kBlue, "its lower half from below"},
        {210, 119, kBlue, "down to its last row"},
        {100, 100, kRed, "what no window kept out covers is left as it is"},
        {3, 3, kRed, "just inside the strips"},
    };
    for (const bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "through shared memory" : "through GetImage");
        sc_display* d = display_;
        if (!shm) {
            setenv("VELKARO_SCREEN_CAPTURE_NO_SHM", "1", 1);
            d = sc_open(xvfb_.display().c_str(), nullptr);
            unsetenv("VELKARO_SCREEN_CAPTURE_NO_SHM");
            ASSERT_NE(d, nullptr);
            EXPECT_FALSE(sc_uses_shm(d));
        }
        ASSERT_EQ(SC_OK, sc_capture(d, 0, 0, &p));
        for (const Case& k : cases) {
            SCOPED_TRACE(k.why);
            ExpectColour(p, k.x, k.y, k.rgb);
        }
        int orange = 0;
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) {
                const Bgr c = At(p, x, y);
                orange += c.r == 0xF3 && c.g == 0x9F && c.b == 0x3B;
            }
        EXPECT_EQ(orange, 0);
        if (d != display_) sc_close(d);
    }

    // A picture of one window: the frame over it is left out there too, in the window's own coordinates.
    const uint32_t red = painter_->Window(20, 0, 60, 50, kRed);
    painter_->Raise(frame);
    ASSERT_EQ(SC_OK, sc_capture(display_, red, 0, &p));
    ExpectColour(p, 10, 0, kRed);
    ExpectColour(p, 10, 2, kRed);

    // Once it is let in, the frame shows again; unmapped or gone it changes nothing.
    sc_let_in(frame);
    EXPECT_EQ(sc_is_kept_out(frame), 0);
    ASSERT_EQ(SC_OK, sc_capture(display_, 0, 0, &p));
    ExpectColour(p, 100, 0, kOrange);
    sc_keep_out(frame);
    painter_->Unmap(frame);
    painter_->Destroy(red);
    ASSERT_EQ(SC_OK, sc_capture(display_, 0, 0, &p));
    ExpectColour(p, 100, 0, kRed);
    ExpectColour(p, 250, 0, kRoot);
    painter_->Destroy(frame);
    ASSERT_EQ(SC_OK, sc_capture(display_, 0, 0, &p));
    ExpectColour(p, 100, 0, kRed);
    sc_let_in(frame);
    sc_let_in(0);
    sc_keep_out(0);
    EXPECT_EQ(sc_is_kept_out(0), 0);
}

// A strip down a side whose inner column is covered from the top edge almost to the bottom one (as a frame with
// rounded corners leaves it): each pixel takes the nearest one it does not cover, the pixel just inside the strip,
// not the pixel of the corner far below it (which only its neighbours take).
TEST_F(ScreenCaptureLayer, AStripAlmostAsHighAsTheScreenRepeatsThePixelsBesideIt) {
    constexpr uint32_t kRed = 0xC03030, kGreen = 0x30C040, kOrange = 0xF39F3B;
    painter_->Window(0, 0, kWidth, kHeight, kRed);
    painter_->Window(kWidth - 10, kHeight - 3, 10, 3, kGreen);
    const uint32_t frame = painter_->Window(0, 0, kWidth, kHeight, kOrange);
    painter_->Shape(frame, {{0, 0, kWidth, 3}, {kWidth - 4, 3, 4, kHeight - 6}, {0, kHeight - 3, kWidth - 8, 3}});
    sc_keep_out(frame);
    sc_picture p{};
    ASSERT_EQ(SC_OK, sc_capture(display_, 0, 0, &p));
    for (uint32_t y = 0; y < kHeight - 8; ++y) {
        SCOPED_TRACE("row " + std::to_string(y));
        for (uint32_t x = kWidth - 4; x < kWidth; ++x) ExpectColour(p, x, y, kRed);
    }
    ExpectColour(p, kWidth - 4, kHeight - 1, kGreen);
    sc_let_in(frame);
    painter_->Destroy(frame);
}

// The primary monitor is the one the server marks so, else its first, and the whole screen while it tells only its
// own monitor of the screen.
TEST_F(ScreenCaptureLayer, ThePrimaryMonitorIsTheMarkedOne) {
    sc_rect m{};
    ASSERT_EQ(SC_OK, sc_primary_monitor(display_, &m));
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 0);
    EXPECT_EQ(m.width, uint32_t(kWidth));
    EXPECT_EQ(m.height, uint32_t(kHeight));
    EXPECT_EQ(SC_ERR_ARGUMENT, sc_primary_monitor(nullptr, &m));
    EXPECT_EQ(SC_ERR_ARGUMENT, sc_primary_monitor(display_, nullptr));

    ASSERT_TRUE(xvfb_.SetMonitors({{0, 0, 160, kHeight}, {160, 0, 160, kHeight}}, 1)) << xvfb_.error();
    ASSERT_EQ(SC_OK, sc_primary_monitor(display_, &m));
    EXPECT_EQ(m.x, 160);
    EXPECT_EQ(m.y, 0);
    EXPECT_EQ(m.width, 160u);
    EXPECT_EQ(m.height, uint32_t(kHeight));
    ASSERT_TRUE(xvfb_.MakePrimary(0)) << xvfb_.error();
    ASSERT_EQ(SC_OK, sc_primary_monitor(display_, &m));
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.width, 160u);
    // None marked: the first; and one that reaches beyond the screen is the part of it on the screen.
    ASSERT_TRUE(xvfb_.SetMonitors({{200, 40, 200, 100}, {0, 0, 160, kHeight}}, 2)) << xvfb_.error();
    ASSERT_EQ(SC_OK, sc_primary_monitor(display_, &m));
    EXPECT_EQ(m.x, 200);
    EXPECT_EQ(m.y, 40);
    EXPECT_EQ(m.width, 120u);
    EXPECT_EQ(m.height, 100u);
}

// A picture of a part of the screen holds that part alone: a window beside it is not in it, a kept-out window
// across its edge is painted over with the part's own pixels, and the cursor is drawn at its place in the part,
// clipped to it, and not at all while it lies beside the part.
TEST_F(ScreenCaptureLayer, APartOfTheScreenAloneWithTheCursorAtItsPlaceInIt) {
    constexpr uint32_t kLeft = 0xC03030, kRight = 0xD020D0, kOrange = 0xF39F3B;
    painter_->Window(0, 0, 160, kHeight, kLeft);
    painter_->Window(160, 0, 160, kHeight, kRight);
    // A frame round the left half, 3 pixels wide, reaching 2 pixels into the right half.
    const uint32_t frame = painter_->Window(0, 0, 162, kHeight, kOrange);
    painter_->Shape(frame, {{0, 0, 162, 3}, {0, kHeight - 3, 162, 3}, {0, 3, 3, kHeight - 6}, {157, 3, 5, kHeight - 6}});
    sc_keep_out(frame);
    const sc_rect left{0, 0, 160, kHeight};
    sc_picture p{};
    painter_->Pointer(250, 100);
    ASSERT_EQ(SC_OK, sc_capture_area(display_, &left, 1, &p));
    EXPECT_EQ(160u, p.width);
    EXPECT_EQ(uint32_t(kHeight), p.height);
    EXPECT_EQ(160u * 4, p.stride);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            SCOPED_TRACE("at " + std::to_string(x) + "," + std::to_string(y));
            ExpectColour(p, x, y, kLeft);
        }

    // The cursor over the part, near its right edge: drawn at the pointer less its hot spot, in the part's own
    // coordinates, what lies beyond the edge cut off; the same cursor over the other half leaves no mark.
    const sc_rect right{160, 0, 160, kHeight};
    painter_->Pointer(300, 120);
    ASSERT_EQ(SC_OK, sc_capture_area(display_, &right, 0, &p));
    const std::vector<uint8_t> plain(p.pixels, p.pixels + p.stride * p.height);
    ASSERT_EQ(SC_OK, sc_capture_area(display_, &right, 1, &p));
    size_t changed = 0;
    for (size_t i = 0; i < plain.size(); i += 4) {
        if (std::memcmp(&plain[i], p.pixels + i, 3) == 0) continue;
        ++changed;
        const int x = static_cast<int>(i / 4 % 160), y = static_cast<int>(i / 4 / 160);
        EXPECT_LT(std::abs(x + 160 - 300), 64);
        EXPECT_LT(std::abs(y - 120), 64);
    }
    EXPECT_GT(changed, 0u) << "no cursor in the part it is over";
    painter_->Pointer(60, 120);
    ASSERT_EQ(SC_OK, sc_capture_area(display_, &right, 1, &p));
    EXPECT_EQ(0, std::memcmp(plain.data(), p.pixels, plain.size())) << "the cursor of the other half drawn in";

    const sc_rect beyond{200, 0, 121, kHeight}, empty{0, 0, 0, 10}, negative{-1, 0, 10, 10};
    for (const sc_rect& bad : {beyond, empty, negative}) EXPECT_EQ(SC_ERR_ARGUMENT, sc_capture_area(display_, &bad, 0, &p));
    EXPECT_EQ(SC_ERR_ARGUMENT, sc_capture_area(display_, nullptr, 0, &p));
    EXPECT_EQ(SC_ERR_ARGUMENT, sc_capture_area(display_, &left, 0, nullptr));
    sc_let_in(frame);
    painter_->Destroy(frame);
}

TEST_F(ScreenCaptureLayer, SharedMemoryAndGetImageGiveTheSameBytes) {
    painter_->Window(5, 5, 100, 100, 0xABCDEF);
    sc_picture shm{};
    ASSERT_EQ(SC_OK, sc_capture(display_, 0, 0, &shm));
    const std::vector<uint8_t> viaShm(shm.pixels, shm.pixels + shm.stride * shm.height);
    setenv("VELKARO_SCREEN_CAPTURE_NO_SHM", "1", 1);
    sc_display* plain = sc_open(xvfb_.display().c_str(), nullptr);
    unsetenv("VELKARO_SCREEN_CAPTURE_NO_SHM");
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(0, sc_uses_shm(plain));
    sc_picture p{};
    ASSERT_EQ(SC_OK, sc_capture(plain, 0, 0, &p));
    ASSERT_EQ(viaShm.size(), size_t(p.stride) * p.height);
    for (size_t i = 0; i < viaShm.size(); i += 4)
        ASSERT_EQ(0, std::memcmp(&viaShm[i], p.pixels + i, 3)) << "pixel " << i / 4;
    // The segment is reused for a smaller picture.
    const uint32_t window = painter_->Window(0, 0, 8, 8, 0x010203);
    ASSERT_EQ(SC_OK, sc_capture(display_, window, 0, &p));
    ExpectColour(p, 7, 7, 0x010203);
    sc_close(plain);
}

TEST_F(ScreenCaptureLayer, TheCursorIsDrawnInOnlyOnRequest) {
    painter_->Pointer(100, 100);
    sc_picture p{};
    ASSERT_EQ(SC_OK, sc_capture(display_, 0, 0, &p));
    const std::vector<uint8_t> plain(p.pixels, p.pixels + p.stride * p.height);
    ASSERT_EQ(SC_OK, sc_capture(display_, 0, 1, &p));
    const std::vector<uint8_t> cursor(p.pixels, p.pixels + p.stride * p.height);
    size_t changed = 0;
    for (size_t i = 0; i < plain.size(); i += 4) {
        if (std::memcmp(&plain[i], &cursor[i], 3) == 0) continue;
        ++changed;
        const uint32_t x = static_cast<uint32_t>(i / 4 % kWidth);
        const uint32_t y = static_cast<uint32_t>(i / 4 / kWidth);
        // Only around the pointer (a cursor is at most 64 pixels each way from its hot spot).
        EXPECT_LT(std::abs(int(x) - 100), 64);
        EXPECT_LT(std::abs(int(y) - 100), 64);
    }
    EXPECT_GT(changed, 0u) << "the server's cursor left no mark";
}

// Cursors made after the capture began, as programs make them when they first need a hand or an I-beam, and as
// `xsetroot -cursor_name` leaves one on the root window: each picture shows the current one where the pointer is,
// at its hot spot, as the server shows it. The server refuses the image of a cursor whose maker has gone to a client
// that asks for it (BadAccess) while that maker's place among its clients is empty; the pictures show it all the
// same, where they used to show the server's standard arrow in its place.
TEST_F(ScreenCaptureLayer, EachPictureShowsTheCurrentCursorAtThePointer) {
    constexpr uint32_t kBackground = 0x3050E0;
    constexpr uint16_t kHand2 = 60, kLeftPtr = 68, kXterm = 152;
    painter_->FillRoot(kBackground);
    // Each cursor as the server draws it, read while its maker is connected.
    std::map<uint16_t, X11Painter::Cursor> images;
    for (const uint16_t glyph : {kHand2, kLeftPtr, kXterm}) {
        painter_->RootCursor(glyph, true);
        int error = 0;
        const std::optional<X11Painter::Cursor> image = painter_->ShownCursor(&error);
        ASSERT_TRUE(image) << "X error " << error;
        images[glyph] = *image;
    }
    const struct {
        const char* name;
        uint16_t glyph;
        bool makerStays;
        int x, y;
    } steps[] = {
        {"hand2 of a program", kHand2, true, 100, 80},
        {"hand2 left by its maker", kHand2, false, 40, 200},
        {"xterm of a program", kXterm, true, 300, 10},
        {"left_ptr left by its maker", kLeftPtr, false, 150, 120},
        {"hand2 left by its maker, at the top left corner", kHand2, false, 0, 0},
    };
    const sc_rect part{20, 0, 300, 240};
    bool refused = false;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        painter_->RootCursor(step.glyph, step.makerStays);
        painter_->Pointer(step.x, step.y);
        int error = 0;
        if (!painter_->ShownCursor(&error)) {
            ASSERT_EQ(error, XCB_ACCESS) << "the server's reason for keeping the image";
            EXPECT_FALSE(step.makerStays);
            refused = true;
        }
        const X11Painter::Cursor& shown = images[step.glyph];
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(whole ? "the whole screen" : "a part of it");
            sc_picture p{};
            ASSERT_EQ(SC_OK, whole ? sc_capture(display_, 0, 1, &p) : sc_capture_area(display_, &part, 1, &p));
            const int ox = whole ? 0 : part.x, oy = whole ? 0 : part.y;
            size_t wrong = 0, drawn = 0;
            for (uint32_t y = 0; y < p.height; ++y) {
                for (uint32_t x = 0; x < p.width; ++x) {
                    // Core cursors are opaque where they show: their colour there, the background elsewhere.
                    const int cx = static_cast<int>(x) + ox - (step.x - shown.xhot);
                    const int cy = static_cast<int>(y) + oy - (step.y - shown.yhot);
                    uint32_t want = kBackground;
                    if (cx >= 0 && cy >= 0 && cx < shown.width && cy < shown.height) {
                        const uint32_t argb = shown.argb[static_cast<size_t>(cy) * shown.width + cx];
                        if (argb >> 24 == 0xFF) want = argb & 0xFFFFFF;
                        drawn += argb >> 24 == 0xFF;
                    }
                    const Bgr got = At(p, x, y);
                    wrong += (uint32_t{got.r} << 16 | uint32_t{got.g} << 8 | got.b) != want;
                }
            }
            if (whole) {
                EXPECT_GT(drawn, 20u) << "the cursor lies in the picture";
            }
            EXPECT_EQ(wrong, 0u) << "pixels unlike the cursor at the pointer over the background";
        }
    }
    EXPECT_TRUE(refused) << "no cursor's image was refused: the gone maker's cursor went untested";
}

// Why the picture does not show the cursor at (x, y) of the screen, blended over a background of one colour as the
// server blends a cursor's premultiplied pixels (within 2 of each channel); empty when it does.
std::string CursorFault(const sc_picture& p, int x, int y, const X11Painter::Cursor& c, uint32_t background) {
    size_t wrong = 0, shown = 0;
    for (int cy = 0; cy < c.height; ++cy) {
        for (int cx = 0; cx < c.width; ++cx) {
            const int px = x - c.xhot + cx, py = y - c.yhot + cy;
            if (px < 0 || py < 0 || px >= static_cast<int>(p.width) || py >= static_cast<int>(p.height)) continue;
            const uint32_t argb = c.argb[static_cast<size_t>(cy) * c.width + cx];
            const uint32_t alpha = argb >> 24;
            shown += alpha != 0;
            const Bgr got = At(p, static_cast<uint32_t>(px), static_cast<uint32_t>(py));
            const uint8_t have[3] = {got.b, got.g, got.r};
            for (int ch = 0; ch < 3; ++ch) {
                const uint32_t src = argb >> (8 * ch) & 0xFF, dst = background >> (8 * ch) & 0xFF;
                const int want = static_cast<int>(std::min<uint32_t>(255, src + (dst * (255 - alpha) + 127) / 255));
                if (std::abs(want - have[ch]) > 2) {
                    ++wrong;
                    break;
                }
            }
        }
    }
    if (shown == 0) return "the cursor shows nothing";
    return wrong == 0 ? "" : std::to_string(wrong) + " of the cursor's pixels unlike it";
}

// The cursors `xsetroot -cursor_name` leaves on the root window, its maker gone at once: the themed hand, the
// animated watch (a new picture of it every few tens of milliseconds, and between two of them, at times, an empty one
// of no cursor) and the arrow. Each picture shows the cursor as the server shows it: the hand at its hot spot, always
// a picture of the watch (or, while the server gives an empty one, the last picture drawn), never the standard arrow
// in place of one of them.
TEST_F(ScreenCaptureLayer, TheCursorsXsetrootLeavesAreDrawnAsTheServerShowsThem) {
    if (access("/usr/bin/xsetroot", X_OK) != 0) GTEST_SKIP() << "xsetroot is not installed";
    constexpr uint32_t kBackground = 0x3050E0;
    painter_->FillRoot(kBackground);
    const auto set = [&](const char* name) {
        const std::string command = "DISPLAY=" + xvfb_.display() + " /usr/bin/xsetroot -cursor_name " + name;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        painter_->Sync();
    };
    std::optional<X11Painter::Cursor> before;
    const struct {
        const char* name;
        int x, y;
    } cursors[] = {{"hand2", 100, 80}, {"watch", 60, 150}, {"left_ptr", 200, 40}};
    for (const auto& cursor : cursors) {
        SCOPED_TRACE(cursor.name);
        ASSERT_NO_FATAL_FAILURE(set(cursor.name));
        painter_->Pointer(cursor.x, cursor.y);
        // The pictures first, while the maker's place is empty; then the cursor's pictures as the server shows them,
        // through a place of the painter's own, over a whole turn of an animated one.
        std::vector<sc_picture> pictures;
        std::vector<std::vector<uint8_t>> kept;
        for (int i = 0; i < 6; ++i) {
            sc_picture p{};
            ASSERT_EQ(SC_OK, sc_capture(display_, 0, 1, &p));
            kept.emplace_back(p.pixels, p.pixels + static_cast<size_t>(p.stride) * p.height);
            p.pixels = nullptr;
            pictures.push_back(p);
        }
        std::vector<X11Painter::Cursor> frames;
        std::set<uint32_t> serials;
        // The watch turns in about a second: every picture of it is seen within two.
        const bool animated = std::string(cursor.name) == "watch";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(animated ? 2 : 0);
        do {
            const std::optional<X11Painter::Cursor> shown = painter_->ShownCursorOfAGoneMaker();
            ASSERT_TRUE(shown) << "the server gives no image of the cursor at all";
            if (shown->serial != 0 && serials.insert(shown->serial).second) frames.push_back(*shown);
        } while (std::chrono::steady_clock::now() < until || frames.empty());
        ASSERT_FALSE(frames.empty());
        if (animated) {
            EXPECT_GT(frames.size(), 2u) << "the watch is animated";
        }
        for (size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE("picture " + std::to_string(i));
            sc_picture p = pictures[i];
            p.pixels = kept[i].data();
            std::string why;
            bool shows = false;
            for (const auto& frame : frames) shows = shows || (why = CursorFault(p, cursor.x, cursor.y, frame, kBackground)).empty();
            // While the server gives an empty picture of no cursor the last one drawn stays.
            if (!shows && before) shows = CursorFault(p, cursor.x, cursor.y, *before, kBackground).empty();
            EXPECT_TRUE(shows) << why;
        }
        before = frames.back();
        if (std::string(cursor.name) == "hand2") {
            EXPECT_EQ(frames[0].xhot, 8) << "the themed hand";
        }
    }
}

TEST_F(ScreenCaptureLayer, FfmpegGrabsTheSamePixels) {
    painter_->Window(12, 34, 77, 55, 0xC0FFEE);
    painter_->Window(200, 10, 60, 200, 0x7F007F);
    sc_picture p{};
    ASSERT_EQ(SC_OK, sc_capture(display_, 0, 0, &p));
    const std::vector<uint8_t> grabbed = velkaro::testkit::FfmpegGrab(xvfb_.display(), "bgr0");
    ASSERT_EQ(size_t(kWidth) * kHeight * 4, grabbed.size());
    for (size_t i = 0; i < grabbed.size(); i += 4)
        ASSERT_EQ(0, std::memcmp(&grabbed[i], p.pixels + i, 3)) << "pixel " << i / 4;
}
