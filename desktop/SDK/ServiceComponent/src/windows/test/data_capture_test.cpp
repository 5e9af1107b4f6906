// The Windows build's screen capture on an Xvfb of the test's own: 24-bit bottom-up frames of the width
// truncated to 16 compared with ffmpeg's grab, the cursor drawn in, the three-frame cap with a slow consumer, the
// hand-over (front frame, else the last), pulls of the screen of the moment while the thread runs, a failed capture,
// stopping and clearing, a second start, and the pacing.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DataCapture.h"
#include "plumet/DeviceGlobals.h"
#include "plumet/Profile.h"
#include "plumet/VKUtil.h"
#include "testkit/timing.h"
#include "testkit/xvfb.h"
#include "x11_painter.h"

using velkaro::testkit::X11Painter;
using velkaro::testkit::Xvfb;

TEST(DataCapturePacing, IntervalsAndTheRemaindersThatAreSlept) {
    struct Case {
        int32_t rate;
        int32_t interval;
        int32_t elapsed;
        int32_t sleep;
    };
    const Case cases[] = {
        {30, 33, 0, 33}, {30, 33, 10, 23}, {30, 33, 33, 0}, {30, 33, 50, 0}, {25, 40, 0, 40},  {25, 40, 39, 1},
        {10, 33, 0, 33}, {0, 33, 5, 28},   {15, 66, 0, 0},  {15, 66, 26, 40}, {15, 66, 25, 0}, {5, 33, 0, 33},
        {1, 33, 0, 33},  {60, 16, 3, 13},  {16, 62, 30, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " fps, " + std::to_string(c.elapsed) + " ms");
        EXPECT_EQ(c.interval, DataCapture::IntervalMs(c.rate));
        EXPECT_EQ(c.sleep, DataCapture::SleepMs(c.rate, c.elapsed));
    }
}

TEST(DataCaptureHandOver, NothingBeforeAnyFrameAndNullArguments) {
    DataCapture* capture = DataCapture::GetInstance();
    capture->ClearCaptureImageQuene();
    uint32_t w = 16, h = 2;
    std::vector<uint8_t> data(96);
    EXPECT_EQ(0u, DataCapture::CaptureScreenForDataStream(data.data(), &w, &h));
    EXPECT_EQ(0u, DataCapture::CaptureScreenForDataStream(data.data(), nullptr, &h));
    EXPECT_EQ(0u, DataCapture::CaptureScreenForDataStream(data.data(), &w, nullptr));
    // Without a buffer: the size question, answered by the screen's frame (none without a screen).
    w = 0;
    h = 0;
    const uint32_t asked = DataCapture::CaptureScreenForDataStream(nullptr, &w, &h);
    EXPECT_EQ(w * h * 3, asked);
}

namespace {

class DataCaptureScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps adds it)";
        ASSERT_TRUE(xvfb_.ok()) << xvfb_.error();
        setenv("DISPLAY", xvfb_.display().c_str(), 1);
        painter_ = std::make_unique<X11Painter>(xvfb_.display());
        ASSERT_TRUE(painter_->ok());
        painter_->FillRoot(0x204060);
        capture_ = DataCapture::GetInstance();
        g_currentFrameRate = 30;
    }
    void TearDown() override {
        if (capture_ == nullptr) return;
        capture_->onDestory();
        capture_->ClearCaptureImageQuene();
        g_currentFrameRate = 30;
    }
    std::vector<uint8_t> Grab() { return velkaro::testkit::FfmpegGrab(xvfb_.display(), "bgr24"); }

    Xvfb xvfb_{1366, 768};
    std::unique_ptr<X11Painter> painter_;
    DataCapture* capture_ = nullptr;
};

}  // namespace

TEST_F(DataCaptureScreen, FramesAreBottomUpBgrOfTheTruncatedWidthWithTheCursorDrawnIn) {
    painter_->Window(0, 0, 40, 30, 0xFF8000);
    painter_->Window(1360, 0, 6, 768, 0x00FF00);  // cut off by the truncation to 1360
    painter_->Pointer(1000, 500);
    std::vector<uint8_t> buffer(size_t(1366) * 768 * 3);
    uint32_t w = 0, h = 0;
    const uint32_t size = capture_->CaptureDataFunForMMV(buffer.data(), buffer.size(), &w, &h);
    EXPECT_EQ(1360u, w);
    EXPECT_EQ(768u, h);
    ASSERT_EQ(3133440u, size);
    const std::vector<uint8_t> grabbed = Grab();  // top-down, 1366 wide
    ASSERT_EQ(size_t(1366) * 768 * 3, grabbed.size());
    size_t cursorPixels = 0;
    for (uint32_t y = 0; y < 768; ++y) {
        const uint8_t* ours = &buffer[size_t(767 - y) * 1360 * 3];
        const uint8_t* theirs = &grabbed[size_t(y) * 1366 * 3];
        for (uint32_t x = 0; x < 1360; ++x) {
            const bool same = std::memcmp(ours + x * 3, theirs + x * 3, 3) == 0;
            const bool nearPointer = x >= 936 && x < 1064 && y >= 436 && y < 564;
            if (!nearPointer) {
                ASSERT_TRUE(same) << x << "," << y;
            }
            cursorPixels += same ? 0 : 1;
        }
    }
    EXPECT_GT(cursorPixels, 0u) << "no cursor drawn";
    // The bottom-left pixel of the screen is the first in memory; the top-left one starts the last row.
    EXPECT_EQ(0x60, buffer[0]);
    EXPECT_EQ(0x00, buffer[size_t(767) * 1360 * 3]);
    EXPECT_EQ(0x80, buffer[size_t(767) * 1360 * 3 + 1]);
    EXPECT_EQ(0xFF, buffer[size_t(767) * 1360 * 3 + 2]);
    // A buffer too small is not written.
    std::vector<uint8_t> small(100, 7);
    EXPECT_EQ(0u, capture_->CaptureDataFunForMMV(small.data(), small.size(), &w, &h));
    EXPECT_EQ(7, small[0]);
}

TEST_F(DataCaptureScreen, ASlowConsumerSeesAtMostThreeFramesAndTheHandOverRepeatsTheLast) {
    capture_->StartCapture();
    size_t most = 0;
    const auto t0 = std::chrono::steady_clock::now();
    while (velkaro::testkit::msSince(t0) < 600) {
        most = std::max(most, capture_->QueueSize());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(DataCapture::kMaxFrames, most);
    EXPECT_LE(capture_->QueueSize(), DataCapture::kMaxFrames);

    // Stopped, the hand-over takes the queue's frames (while the thread runs, a pull takes the screen itself).
    capture_->onDestory();
    const size_t left = capture_->QueueSize();
    ASSERT_GT(left, 0u);
    std::vector<uint8_t> data(size_t(1366) * 768 * 3);
    uint32_t w = 1366, h = 768;
    // Drain the queue; then the last frame is handed over again and again.
    for (size_t i = 0; i < left; ++i) {
        w = 1366;
        h = 768;
        EXPECT_EQ(3133440u, DataCapture::CaptureScreenForDataStream(data.data(), &w, &h));
        EXPECT_EQ(1360u, w);
        EXPECT_EQ(768u, h);
    }
    EXPECT_EQ(0u, capture_->QueueSize());
    std::vector<uint8_t> again(data.size());
    w = 1366;
    h = 768;
    EXPECT_EQ(3133440u, DataCapture::CaptureScreenForDataStream(again.data(), &w, &h));
    EXPECT_EQ(data, again);
    // A capacity smaller than the frame bounds the copy.
    std::vector<uint8_t> smaller(48 * 2 * 3 + 1, 0xEE);
    w = 48;
    h = 2;
    EXPECT_EQ(3133440u, DataCapture::CaptureScreenForDataStream(smaller.data(), &w, &h));
    EXPECT_EQ(0xEE, smaller.back());

    capture_->ClearCaptureImageQuene();
    EXPECT_EQ(0u, capture_->QueueSize());
    EXPECT_EQ(nullptr, g_imgData);
    EXPECT_EQ(0u, DataCapture::CaptureScreenForDataStream(again.data(), &w, &h));
}

// While the capture thread runs, each pull takes the screen as it is at that moment into the caller's buffer (a frame
// of the queue would be up to an interval old), the frames captured before it go, and the thread rests while pulls
// keep coming, also as slowly as a busy computer's; when they stop, it queues frames again. The engine's size question (no buffer) is
// answered with the screen's frame, and a buffer too small for it gets its size to ask again.
TEST_F(DataCaptureScreen, WhileTheThreadRunsAPullTakesTheScreenOfThatMoment) {
    g_currentFrameRate = 25;
    capture_->StartFrames();
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return capture_->QueueSize() > 0; }));
    std::vector<uint8_t> data(size_t(1366) * 768 * 3);
    for (uint32_t rgb : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0x808080u}) {
        SCOPED_TRACE(rgb);
        painter_->FillRoot(rgb);
        painter_->Sync();
        uint32_t w = 1366, h = 768;
        ASSERT_EQ(3133440u, DataCapture::CaptureScreenForDataStream(data.data(), &w, &h));
        EXPECT_EQ(1360u, w);
        EXPECT_EQ(768u, h);
        // The bottom-left pixel, blue, green, red.
        EXPECT_EQ(rgb & 0xFF, data[0]);
        EXPECT_EQ(rgb >> 8 & 0xFF, data[1]);
        EXPECT_EQ(rgb >> 16, data[2]);
    }
    // Pulls every 10 ms: a frame the thread began before them is the most it queues.
    size_t most = 0;
    for (int i = 0; i < 20; ++i) {
        most = std::max(most, capture_->QueueSize());
        uint32_t w = 1366, h = 768;
        EXPECT_EQ(3133440u, DataCapture::CaptureScreenForDataStream(data.data(), &w, &h));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_LE(most, 1u);
    // Pulls 150 ms apart, as the engine's on a computer that leaves it little processor: every frame the thread
    // took between them would be dropped at the next.
    size_t between = 0;
    for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        between += capture_->QueueSize();
        uint32_t w = 1366, h = 768;
        EXPECT_EQ(3133440u, DataCapture::CaptureScreenForDataStream(data.data(), &w, &h));
    }
    EXPECT_LE(between, 1u) << "frames taken between slow pulls";
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return capture_->QueueSize() >= 2; }))
        << "the thread does not capture again once the pulls stop";
    // The size question takes nothing out of the queue.
    const size_t queued = capture_->QueueSize();
    uint32_t w = 0, h = 0;
    EXPECT_EQ(3133440u, DataCapture::CaptureScreenForDataStream(nullptr, &w, &h));
    EXPECT_EQ(1360u, w);
    EXPECT_EQ(768u, h);
    EXPECT_GE(capture_->QueueSize(), queued);
    std::vector<uint8_t> small(size_t(640) * 480 * 3, 0xEE);
    w = 640;
    h = 480;
    EXPECT_EQ(0u, DataCapture::CaptureScreenForDataStream(small.data(), &w, &h));
    EXPECT_EQ(1360u, w);
    EXPECT_EQ(768u, h);
    EXPECT_EQ(0xEE, small[0]);
    capture_->StopFrames();
}

// A capture that fails (here: its X server went away) queues nothing, and the next one opens the screen anew: the
// room never gets a frame of pixels nobody wrote, nor the last one's size of them.
TEST_F(DataCaptureScreen, AFailedCaptureQueuesNothingAndTheNextOneOpensTheScreenAgain) {
    std::vector<uint8_t> buffer(size_t(1366) * 768 * 3);
    uint32_t w = 0, h = 0;
    auto gone = std::make_unique<Xvfb>(640, 480);
    ASSERT_TRUE(gone->ok()) << gone->error();
    setenv("DISPLAY", gone->display().c_str(), 1);
    // The first capture may still meet the screen of a test before (gone too) and open this one for the next.
    ASSERT_TRUE(velkaro::testkit::eventually(
        [&] { return capture_->CaptureDataFunForMMV(buffer.data(), buffer.size(), &w, &h) != 0 && w == 640; }));
    gone.reset();
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    capture_->StartFrames();
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return capture_->QueueSize() > 0; }));
    capture_->StopFrames();
    for (IMG_DATA* frame = capture_->PopFront(); frame != nullptr; frame = capture_->PopFront()) {
        EXPECT_EQ(1360u, frame->width);
        EXPECT_EQ(768u, frame->height);
        if (frame->width == 1360) {
            EXPECT_EQ(0x60, frame->captureImageDatas[0]);  // the fixture's 0x204060, bottom-left
            EXPECT_EQ(0x20, frame->captureImageDatas[2]);
        }
        std::free(frame->captureImageDatas);
        std::free(frame);
    }
}

TEST_F(DataCaptureScreen, ASecondStartReplacesTheRunningThreadAndStopLeavesNothing) {
    capture_->StartCapture();
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return capture_->QueueSize() > 0; }));
    capture_->StartCapture();
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return capture_->QueueSize() > 0; }));
    capture_->onDestory();
    capture_->ClearCaptureImageQuene();
    // Nothing captures any more: the queue stays empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(0u, capture_->QueueSize());
    EXPECT_EQ(nullptr, g_imgData);
}

TEST_F(DataCaptureScreen, AnInjectedClockDrivesThePacing) {
    // A clock that never moves: every frame seems to take no time, so each one sleeps the full interval.
    DataCapture::SetClock([] { return 500; });
    g_currentFrameRate = 25;
    capture_->StartCapture();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return capture_->QueueSize() >= 3; }));
    // Three frames with two pauses of 40 ms between them.
    EXPECT_GE(velkaro::testkit::msSince(t0), 75);
    capture_->onDestory();
    DataCapture::SetClock(nullptr);
}
