// Renders showing a capture's stream: frames counted and the last one kept only while started, the refusals of
// the render calls, and, on an Xvfb of the test's own, the pictures put into a real X11 window per display mode and
// rotation, with the start picture before the first frame.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testkit/xvfb.h"
#include "vimo_video.h"
#include "x11_painter.h"

namespace {

using namespace std::chrono_literals;
using velkaro::testkit::X11Painter;
using velkaro::testkit::Xvfb;

struct Yuv {
    uint8_t y, u, v;
};
constexpr Yuv kRed{81, 90, 240}, kBlue{41, 240, 110};

// An I420 picture whose top rows (up to split) have colour top and the others colour bottom.
std::vector<uint8_t> Picture(uint32_t w, uint32_t h, Yuv top, Yuv bottom, uint32_t split) {
    // Chroma has half the resolution both ways, rounded up so that an odd edge still gets a
    // sample: a width of 5 needs 3 chroma columns. For 64x48 the size comes to 3072 luma bytes
    // plus twice 768, 4608 in all.
    const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
    uint8_t* u = out.data() + static_cast<size_t>(w) * h;
    uint8_t* v = u + static_cast<size_t>(cw) * ch;
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c) out[static_cast<size_t>(r) * w + c] = r < split ? top.y : bottom.y;
    for (uint32_t r = 0; r < ch; ++r)
        for (uint32_t c = 0; c < cw; ++c) {
            // Chroma row r covers luma rows 2r and 2r+1, so it is row 2r that is compared with
            // split. With an even split both planes change colour at the same height; with split
            // 5, chroma row 2 still takes the top colour although luma row 5 is already the bottom
            // one.
            u[static_cast<size_t>(r) * cw + c] = r * 2 < split ? top.u : bottom.u;
            v[static_cast<size_t>(r) * cw + c] = r * 2 < split ? top.v : bottom.v;
        }
    return out;
}

// A 24-bit BMP file image of one colour (0xRRGGBB), bottom row first.
std::vector<uint8_t> SolidBmp(uint32_t w, uint32_t h, uint32_t rgb) {
    // BMP rows are padded to a multiple of 4 bytes: 32 pixels take 96 bytes and need none, while 1
    // pixel takes 3 and is padded to 4.
    const uint32_t row = (w * 3 + 3) & ~3u;
    // 14 bytes of file header and 40 of info header come before the pixels. The zero fill also
    // supplies the fields not written below, among them compression 0 (plain pixels), and the row
    // padding.
    std::vector<uint8_t> f(54 + static_cast<size_t>(row) * h, 0);
    auto le32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    le32(2, static_cast<uint32_t>(f.size()));
    le32(10, 54);
    le32(14, 40);
    le32(18, w);
    // A positive height marks the rows as stored bottom first; a top-down file would carry a
    // negative one.
    le32(22, h);
    f[26] = 1;
    f[28] = 24;
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c) {
            uint8_t* p = &f[54 + static_cast<size_t>(r) * row + c * 3];
            // BMP stores a pixel as blue, green, red, so 0x0000ff becomes the bytes ff 00 00.
            p[0] = rgb & 0xff;
            p[1] = (rgb >> 8) & 0xff;
            p[2] = (rgb >> 16) & 0xff;
        }
    return f;
}

class VimoRenderStream : public ::testing::Test {
protected:
    // The engine comes up before any handle is made, and the capture is already started when a
    // test body begins, so a test has just its renders to set up.
    void SetUp() override {
        tagMMVENGINELOGPARAMS log{};
        ASSERT_EQ(VIMO_V_Engine_Init(&log), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Capture_Create(&capture_, nullptr, 0), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Capture_Start(capture_), VIMO_V_OK);
    }
    void TearDown() override {
        // Renders go before the capture whose stream they show, and the engine last. A test that
        // deletes a tracked render itself clears renders_, so that its handle is not deleted again
        // here.
        for (VIMO_V_HANDLE r : renders_) VIMO_V_Render_Delete(r);
        VIMO_V_Capture_Stop(capture_);
        VIMO_V_Capture_Delete(capture_);
        VIMO_V_Engine_Exit();
    }
    // Makes a render attached to the capture but not started, and leaves its deletion to TearDown.
    // A null window gives one without drawing. The checks are EXPECT because gtest's ASSERT macros
    // return without a value and cannot stand in a function that returns one.
    VIMO_V_HANDLE Render(void* window) {
        VIMO_V_HANDLE r = 0;
        EXPECT_EQ(VIMO_V_Render_Create(&r, window, 0), VIMO_V_OK);
        EXPECT_EQ(VIMO_V_Render_AddStream(r, capture_), VIMO_V_OK);
        renders_.push_back(r);
        return r;
    }
    // A failed ASSERT in here leaves Feed alone, not the calling test, which then goes on to its
    // own wait for the frame.
    void Feed(std::vector<uint8_t>& picture, uint32_t w, uint32_t h) {
        VIMO_V_FRAME frame{VIMO_V_FORMAT_I420, w, h, picture.data(), static_cast<uint32_t>(picture.size())};
        ASSERT_EQ(VIMO_V_Capture_InputData(capture_, &frame), VIMO_V_OK);
    }
    static VIMO_V_RENDER_STATISTICS Stats(VIMO_V_HANDLE r) {
        VIMO_V_RENDER_STATISTICS s{};
        EXPECT_EQ(VIMO_V_Render_GetStatistics(r, &s), VIMO_V_OK);
        return s;
    }
    // Waits until the render has taken n frames.
    static bool WaitFrames(VIMO_V_HANDLE r, uint32_t n) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        // Frames are taken some time after they were fed, so the count is polled, for 5 seconds at
        // most. It is cumulative from the render's first frame: after a wait for 1, the next frame
        // needs a wait for 2.
        while (Stats(r).uiFrames < n) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    VIMO_V_HANDLE capture_ = 0;
    std::vector<VIMO_V_HANDLE> renders_;
};

TEST_F(VimoRenderStream, CountsAndKeepsTheLastFrameOnlyWhileStarted) {
    const VIMO_V_HANDLE stopped = Render(nullptr);
    const VIMO_V_HANDLE running = Render(reinterpret_cast<void*>(0x1234));  // no such window: nothing drawn
    ASSERT_EQ(VIMO_V_Render_Start(running), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Render_Start(running), VIMO_V_OK);
    auto red = Picture(64, 48, kRed, kRed, 48);
    Feed(red, 64, 48);
    ASSERT_TRUE(WaitFrames(running, 1));
    auto blue = Picture(32, 16, kBlue, kBlue, 16);
    Feed(blue, 32, 16);
    ASSERT_TRUE(WaitFrames(running, 2));
    const auto s = Stats(running);
    EXPECT_EQ(s.uiWidth, 32u);
    EXPECT_EQ(s.uiHeight, 16u);
    // Both frames were counted although none could be drawn: counting does not depend on a usable
    // window.
    EXPECT_EQ(s.uiDrawn, 0u);
    EXPECT_EQ(Stats(stopped).uiFrames, 0u);
    // The kept frame is the last one.
    std::vector<uint8_t> bmp(4096);
    VIMO_V_FRAME snap{VIMO_V_FORMAT_PICTURE, 0, 0, bmp.data(), static_cast<uint32_t>(bmp.size())};
    ASSERT_EQ(VIMO_V_Render_GetSnapshot(running, &snap), VIMO_V_OK);
    EXPECT_EQ(snap.uiWidth, 32u);
    // 32 pixels of 3 bytes make a row of 96 that needs no padding, so the snapshot is 54 + 96 * 16
    // = 1590 bytes, well inside the buffer of 4096.
    EXPECT_EQ(snap.uiLength, 54u + 32u * 3u * 16u);
    EXPECT_NEAR(bmp[54], 255, 30);  // blue of the first pixel (B, G, R)
    EXPECT_NEAR(bmp[56], 0, 30);
    // A render that never took a frame has nothing to give, which is an error of state and not of
    // the handle.
    EXPECT_EQ(VIMO_V_Render_GetSnapshot(stopped, &snap), VIMO_V_ERR_STATE);
    // Stopped or without a stream, a render takes nothing.
    ASSERT_EQ(VIMO_V_Render_Stop(running), VIMO_V_OK);
    // The roles change here: the render that stood still is started and becomes the witness. Once
    // it has counted the red frame, that frame has been delivered, and the unchanged counts of the
    // other two mean something.
    ASSERT_EQ(VIMO_V_Render_Start(stopped), VIMO_V_OK);
    const VIMO_V_HANDLE detached = Render(nullptr);
    ASSERT_EQ(VIMO_V_Render_RemoveStream(detached), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Render_Start(detached), VIMO_V_OK);
    Feed(red, 64, 48);
    ASSERT_TRUE(WaitFrames(stopped, 1));
    EXPECT_EQ(Stats(running).uiFrames, 2u);
    EXPECT_EQ(Stats(detached).uiFrames, 0u);
}

TEST_F(VimoRenderStream, Refusals) {
    const VIMO_V_HANDLE r = Render(nullptr);
    EXPECT_EQ(VIMO_V_Render_AddStream(r, 0x7777), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Render_AddStream(r, r), VIMO_V_ERR_HANDLE);  // a render is no stream
    EXPECT_EQ(VIMO_V_Render_AddStream(0x7777, capture_), VIMO_V_ERR_HANDLE);
    ASSERT_EQ(VIMO_V_Render_RemoveStream(r), VIMO_V_OK);
    // The render itself is still valid, so removing a stream it no longer has is reported
    // differently from an unknown handle.
    EXPECT_EQ(VIMO_V_Render_RemoveStream(r), VIMO_V_ERR_NOT_FOUND);
    // Each entry has one bad value: mode 4 is past the highest mode, 45 is no quarter turn, and
    // 360 is refused rather than taken as 0. The accepted set below uses mode 3 and 270 degrees.
    const VIMO_V_RENDER_PARAMS bad[] = {{4, 0, 0, 0, 30}, {0, 45, 0, 0, 30}, {0, 360, 0, 0, 30}};
    for (const auto& p : bad) EXPECT_EQ(VIMO_V_Render_SetParams(r, &p), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Render_SetParams(r, nullptr), VIMO_V_ERR_PARAM);
    const VIMO_V_RENDER_PARAMS good{3, 270, 0, 0, 30};
    EXPECT_EQ(VIMO_V_Render_SetParams(r, &good), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Render_GetStatistics(r, nullptr), VIMO_V_ERR_PARAM);
    for (auto call : {VIMO_V_Render_Start, VIMO_V_Render_Stop, VIMO_V_Render_RemoveStream, VIMO_V_Render_Delete})
        EXPECT_EQ(call(0x7777), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Render_SetParams(0x7777, &good), VIMO_V_ERR_HANDLE);
    // The handle is a live one but belongs to a capture, so the kind of object is checked and not
    // just whether the number is known.
    EXPECT_EQ(VIMO_V_Decoder_RequestIDR(capture_), VIMO_V_ERR_HANDLE);
    ASSERT_EQ(VIMO_V_Render_Delete(r), VIMO_V_OK);
    renders_.clear();
    EXPECT_EQ(VIMO_V_Render_Start(r), VIMO_V_ERR_HANDLE);
}

// Deleting renders while frames stream in never touches a freed render.
TEST_F(VimoRenderStream, DeleteWhileFramesArrive) {
    std::atomic<bool> stop{false};
    auto red = Picture(64, 48, kRed, kRed, 48);
    std::thread feeder([&] {
        while (!stop) {
            VIMO_V_FRAME frame{VIMO_V_FORMAT_I420, 64, 48, red.data(), static_cast<uint32_t>(red.size())};
            VIMO_V_Capture_InputData(capture_, &frame);
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int i = 0; i < 50; ++i) {
        VIMO_V_HANDLE r = 0;
        // Made directly and not through Render(), since each round deletes its own render and
        // TearDown must not find fifty dead handles. The feeder's pace of about a millisecond is
        // that of the rounds, so deletions fall at varying points of a delivery.
        ASSERT_EQ(VIMO_V_Render_Create(&r, nullptr, 0), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Render_AddStream(r, capture_), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Render_Start(r), VIMO_V_OK);
        std::this_thread::sleep_for(1ms);
        ASSERT_EQ(VIMO_V_Render_Delete(r), VIMO_V_OK);
    }
    stop = true;
    feeder.join();
}

// ---- Drawing into an X11 window ----

struct Rgb {
    // Signed and wider than a byte, so that differences between two colours can be negative and
    // Pixel can return -1, which no real channel has.
    int r, g, b;
};

class VimoRenderWindow : public VimoRenderStream {
protected:
    void SetUp() override {
        // Skipping returns from SetUp at once but TearDown still runs; xvfb_ left null is how it
        // knows that nothing was set up.
        if (!Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps adds it)";
        xvfb_ = std::make_unique<Xvfb>(640, 480);
        ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
        const char* old = getenv("DISPLAY");
        // The value is copied because setenv may invalidate the pointer getenv returned.
        // hadDisplay_ is kept beside it, as an empty string alone could not tell an unset variable
        // from an empty one.
        if (old != nullptr) oldDisplay_ = old;
        hadDisplay_ = old != nullptr;
        // A render is given a window id and no display name, so the variable must point to the
        // private server before the engine starts and renders are made.
        setenv("DISPLAY", xvfb_->display().c_str(), 1);
        painter_ = std::make_unique<X11Painter>(xvfb_->display());
        ASSERT_TRUE(painter_->ok());
        // The grey background is more than the colour tolerance away from red, blue and black, so
        // a window nobody drew into cannot pass for a bar or a picture.
        window_ = painter_->Window(0, 0, kW, kH, 0x808080);
        conn_ = xcb_connect(xvfb_->display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(conn_), 0);
        VimoRenderStream::SetUp();
    }
    void TearDown() override {
        if (xvfb_ == nullptr) return;
        // The renders are deleted while the X server still runs; xvfb_ and painter_ live on until
        // the fixture itself is destroyed.
        VimoRenderStream::TearDown();
        if (conn_ != nullptr) xcb_disconnect(conn_);
        if (hadDisplay_) setenv("DISPLAY", oldDisplay_.c_str(), 1);
        else unsetenv("DISPLAY");
    }
    Rgb Pixel(int x, int y) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            conn_, xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, static_cast<int16_t>(x),
                                 static_cast<int16_t>(y), 1, 1, ~0u),
            nullptr);
        if (reply == nullptr) return {-1, -1, -1};
        const uint8_t* p = xcb_get_image_data(reply);
        const Rgb out{p[2], p[1], p[0]};
        // xcb hands the reply over to the caller to free, and p points into it, so the channels
        // are copied out first.
        free(reply);
        return out;
    }
    void ExpectColour(int x, int y, Rgb want) {
        const Rgb got = Pixel(x, y);
        EXPECT_TRUE(std::abs(got.r - want.r) < 40 && std::abs(got.g - want.g) < 40 && std::abs(got.b - want.b) < 40)
            << "at " << x << "," << y << ": " << got.r << "/" << got.g << "/" << got.b;
    }
    // A render of the window with the settings, started, after the frame was drawn.
    VIMO_V_HANDLE Show(uint32_t mode, uint32_t angle, std::vector<uint8_t>& picture, uint32_t w, uint32_t h) {
        // The X11 window id travels as the value of the pointer; there is no object behind it.
        const VIMO_V_HANDLE r = Render(reinterpret_cast<void*>(static_cast<uintptr_t>(window_)));
        const VIMO_V_RENDER_PARAMS params{mode, angle, 0, 0, 30};
        EXPECT_EQ(VIMO_V_Render_SetParams(r, &params), VIMO_V_OK);
        EXPECT_EQ(VIMO_V_Render_Start(r), VIMO_V_OK);
        Feed(picture, w, h);
        EXPECT_TRUE(WaitFrames(r, 1));
        EXPECT_EQ(Stats(r).uiDrawn, 1u);
        // Each call removes its render, so the next mode has the window to itself. What was drawn
        // stays in the window for the pixel checks, and the returned handle is no longer usable.
        EXPECT_EQ(VIMO_V_Render_Delete(r), VIMO_V_OK);
        renders_.clear();
        return r;
    }
    static constexpr int kW = 320, kH = 240;
    // Declared before painter_ and therefore destroyed after it, so the server outlives the
    // painter that was opened on it.
    std::unique_ptr<Xvfb> xvfb_;
    std::unique_ptr<X11Painter> painter_;
    uint32_t window_ = 0;
    xcb_connection_t* conn_ = nullptr;
    std::string oldDisplay_;
    bool hadDisplay_ = false;
};

const Rgb kRedRgb{255, 0, 0}, kBlueRgb{0, 0, 255}, kBlack{0, 0, 0};

TEST_F(VimoRenderWindow, DisplayModes) {
    auto tall = Picture(160, 240, kRed, kRed, 240);  // half the window's width, its full height
    {
        SCOPED_TRACE("pad: bars left and right");
        // At full height the scale is 1, so the picture covers x 80 to 239 and leaves a bar of 80
        // pixels on each side; 20 and 300 lie in the bars.
        Show(1, 0, tall, 160, 240);
        ExpectColour(160, 120, kRedRgb);
        ExpectColour(20, 120, kBlack);
        ExpectColour(300, 120, kBlack);
    }
    {
        SCOPED_TRACE("stretch over the window");
        Show(0, 0, tall, 160, 240);
        ExpectColour(20, 120, kRedRgb);
        ExpectColour(300, 20, kRedRgb);
    }
    auto split = Picture(320, 480, kRed, kBlue, 240);  // top half red, bottom half blue
    {
        SCOPED_TRACE("crop: the middle band fills the window");
        // The width fits at scale 1, so 120 of the 480 rows are cut at the top and at the bottom.
        // The colour edge at source row 240 lands at y 120, between the two points checked.
        Show(2, 0, split, 320, 480);
        ExpectColour(160, 60, kRedRgb);
        ExpectColour(160, 180, kBlueRgb);
    }
    auto small = Picture(160, 120, kRed, kRed, 120);
    {
        SCOPED_TRACE("unscaled, centred");
        // 160x120 centred in 320x240 covers x 80 to 239 and y 60 to 179. The points 70,120 and
        // 160,50 lie 10 pixels outside, and 90,70 is just inside the top left corner.
        Show(3, 0, small, 160, 120);
        ExpectColour(160, 120, kRedRgb);
        ExpectColour(70, 120, kBlack);
        ExpectColour(160, 50, kBlack);
        ExpectColour(90, 70, kRedRgb);
    }
    auto halves = Picture(64, 32, kRed, kBlue, 16);
    {
        SCOPED_TRACE("turned by 90 degrees: the top half goes right");
        Show(0, 90, halves, 64, 32);
        ExpectColour(60, 120, kBlueRgb);
        ExpectColour(260, 120, kRedRgb);
    }
}

TEST_F(VimoRenderWindow, StartPictureUntilTheFirstFrame) {
    const VIMO_V_HANDLE r = Render(reinterpret_cast<void*>(static_cast<uintptr_t>(window_)));
    auto bmp = SolidBmp(32, 24, 0x0000ff);
    const VIMO_V_FRAME picture{VIMO_V_FORMAT_PICTURE, 0, 0, bmp.data(), static_cast<uint32_t>(bmp.size())};
    ASSERT_EQ(VIMO_V_Render_SetStartImage(r, &picture), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Render_Start(r), VIMO_V_OK);
    // No wait is needed here: the start picture is drawn and counted by the time Start returns.
    // Its 32x24 has the window's 4:3 shape, so it reaches opposite corners without bars.
    EXPECT_EQ(Stats(r).uiDrawn, 1u);
    ExpectColour(10, 10, kBlueRgb);
    ExpectColour(310, 230, kBlueRgb);
    auto red = Picture(64, 48, kRed, kRed, 48);
    Feed(red, 64, 48);
    ASSERT_TRUE(WaitFrames(r, 1));
    ExpectColour(10, 10, kRedRgb);
    // Once the window is gone the render stops drawing and keeps counting.
    painter_->Destroy(window_);
    Feed(red, 64, 48);
    ASSERT_TRUE(WaitFrames(r, 2));
    // The two drawn pictures are the start picture and the first red frame. The second red frame
    // raised the frame count to 2 but not this one.
    EXPECT_EQ(Stats(r).uiDrawn, 2u);
}

}  // namespace
