// The capture family: input frames through the one-frame slot to hook point 1 (exact I420 bytes, RGB24 converted,
// the latest frame winning while the hook is busy, bad frames refused), scripted cameras with their settings and
// rotation, snapshots, figures, and deletion waiting for a hook call in flight.
#include <gtest/gtest.h>
#include <libyuv/convert.h>
#include <libyuv/convert_from.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "vimo_video.h"

namespace {

using namespace std::chrono_literals;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// What the hook leaves for the test thread. Apart from inHook, which is atomic so that a test may
// read it without the lock, every field is touched under lock. frames and bytes grow together,
// entry i of both coming from the same hook call, so they must also be cleared together.
struct Seen {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<VIMO_V_FRAME> frames;
    std::vector<std::vector<uint8_t>> bytes;
    bool hold = false;  // the hook waits while set
    std::atomic<bool> inHook{false};
};
Seen g_seen;

// Runs on the engine's side for each captured frame and records it for the test. The user value
// needs more than 32 bits, so the first check fails if a layer in between cuts it to 32.
void OnFrame(uint64_t user, uint32_t point, VIMO_V_FRAME* frame) {
    EXPECT_EQ(user, 0x1234567890ull);
    EXPECT_EQ(point, static_cast<uint32_t>(VIMO_V_HOOK_CAPTURE_FRAME));
    std::unique_lock<std::mutex> hold(g_seen.lock);
    // Set and announced before the wait below, so a test can tell that a call is in the hook and
    // blocked, not merely on its way.
    g_seen.inHook = true;
    g_seen.changed.notify_all();
    // The wait gives the lock up while it blocks; a test can therefore take it to clear hold or
    // look at frames. Sleeping with the lock held would deadlock against the very test that has to
    // release the hook.
    g_seen.changed.wait(hold, [] { return !g_seen.hold; });
    // The copied struct still carries the pData of the call, which need not point at this picture
    // later; the picture itself is kept by the copy into bytes.
    g_seen.frames.push_back(*frame);
    g_seen.bytes.emplace_back(frame->pData, frame->pData + frame->uiLength);
    g_seen.inHook = false;
    g_seen.changed.notify_all();
}

// Waits for a total, not for new arrivals: n counts every frame recorded since the lists were last
// cleared, so a loop must raise n for each frame it sends. False when the limit passes first.
bool WaitFrames(size_t n, std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock<std::mutex> hold(g_seen.lock);
    return g_seen.changed.wait_for(hold, limit, [&] { return g_seen.frames.size() >= n; });
}

// Bytes that climb by 7 and wrap at 256: seed 3 gives 3, 10, 17 and so on. As 7 is odd, 256
// neighbouring bytes all differ, which shows up a shifted or misplaced plane, and another seed
// tells one picture from the next.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed);
    return v;
}

// Starts and stops the engine around each test. Handles made by Make are deleted in TearDown; a
// test that deletes its own handle creates it directly instead.
class VimoCapture : public ::testing::Test {
protected:
    void SetUp() override {
        script_ = dir_.file("cameras.txt");
        // One camera with two modes. ScriptedCameraStreamsAtItsSettings relies on the first mode,
        // 640x480 at 30, being what a new capture of this camera reports.
        writeFile(script_, "Scripted|script-1|640x480@30,320x240@15\n");
        // In the environment before the engine starts and taken out only after it exits, so the
        // script is there for the engine's whole run and does not reach a later test.
        setenv("VIMO_VIDEO_CAMERA_SCRIPT", script_.c_str(), 1);
        tagMMVENGINELOGPARAMS log{};
        ASSERT_EQ(VIMO_V_Engine_Init(&log), VIMO_V_OK);
        // g_seen is global and outlives each test. Frames left over would satisfy WaitFrames at
        // once, and a hold left set would block the first hook call for good.
        std::lock_guard<std::mutex> hold(g_seen.lock);
        g_seen.frames.clear();
        g_seen.bytes.clear();
        g_seen.hold = false;
    }
    void TearDown() override {
        // Deleting a capture waits for a hook call in flight, so after this loop no hook of these
        // captures writes to g_seen while the next test clears it.
        for (VIMO_V_HANDLE h : made_) VIMO_V_Capture_Delete(h);
        VIMO_V_Engine_Exit();
        unsetenv("VIMO_VIDEO_CAMERA_SCRIPT");
    }
    // Without a camera the capture takes its frames from VIMO_V_Capture_InputData. The handle is
    // listed before the hook is set, so TearDown deletes it even if setting the hook fails.
    VIMO_V_HANDLE Make(const tagMMVENGINECAMERA* camera = nullptr, bool hook = true) {
        VIMO_V_HANDLE h = 0;
        EXPECT_EQ(VIMO_V_Capture_Create(&h, camera, 0), VIMO_V_OK);
        made_.push_back(h);
        if (hook) {
            EXPECT_EQ(VIMO_V_DFX_SetHookCallback(h, 0x1234567890ull, VIMO_V_HOOK_CAPTURE_FRAME, OnFrame), 0);
        }
        return h;
    }
    TempDir dir_;
    std::string script_;
    std::vector<VIMO_V_HANDLE> made_;
};

// Three refusals in turn: no place for the handle, a camera name the script does not hold, and an
// engine that is not running.
TEST_F(VimoCapture, CreateNeedsStartedEngineAndKnownCamera) {
    EXPECT_EQ(VIMO_V_Capture_Create(nullptr, nullptr, 0), VIMO_V_ERR_PARAM);
    tagMMVENGINECAMERA unknown{};
    strcpy(unknown.acUniqueName, "no-such");
    VIMO_V_HANDLE h = 0;
    EXPECT_EQ(VIMO_V_Capture_Create(&h, &unknown, 0), VIMO_V_ERR_NOT_FOUND);
    ASSERT_EQ(VIMO_V_Engine_Exit(), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Capture_Create(&h, nullptr, 0), VIMO_V_ERR_STATE);
    tagMMVENGINELOGPARAMS log{};
    // Started again because TearDown expects a running engine to exit.
    ASSERT_EQ(VIMO_V_Engine_Init(&log), VIMO_V_OK);
}

// Checks the I420 path byte for byte, with each picture sent only after the one before has been
// seen.
TEST_F(VimoCapture, I420FramesArriveExactly) {
    const VIMO_V_HANDLE h = Make();
    VIMO_V_CAPTURE_PARAMS params{};
    ASSERT_EQ(VIMO_V_Capture_GetParams(h, &params), VIMO_V_OK);
    EXPECT_EQ(params.uiWidth, 640u);
    ASSERT_EQ(VIMO_V_Capture_Start(h), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Capture_Start(h), VIMO_V_ERR_STATE);
    struct Size {
        uint32_t w, h;
        size_t bytes;
    };
    // Chroma planes round up for odd sides: 3x3 takes 9 luma bytes and two 2x2 planes, 17 in all,
    // and 1x1 takes 1 + 1 + 1 = 3. 4096x2 has the largest width allowed.
    const Size sizes[] = {{64, 48, 64 * 48 * 3 / 2}, {3, 3, 9 + 2 * 4}, {1, 1, 3}, {4096, 2, 4096 * 2 * 3 / 2}};
    size_t n = 0;
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        // Longer than the layout: only the layout is read.
        std::vector<uint8_t> data = Pattern(s.bytes + 100, static_cast<uint8_t>(n));
        VIMO_V_FRAME frame{VIMO_V_FORMAT_I420, s.w, s.h, data.data(), static_cast<uint32_t>(data.size())};
        ASSERT_EQ(VIMO_V_Capture_InputData(h, &frame), VIMO_V_OK);
        // Needed before the next input: the capture has room for one waiting frame, and a second
        // one sent too early would replace the first and leave the count short.
        ASSERT_TRUE(WaitFrames(++n));
        std::lock_guard<std::mutex> hold(g_seen.lock);
        EXPECT_EQ(g_seen.frames.back().uiFormat, static_cast<uint32_t>(VIMO_V_FORMAT_I420));
        EXPECT_EQ(g_seen.frames.back().uiWidth, s.w);
        EXPECT_EQ(g_seen.frames.back().uiHeight, s.h);
        EXPECT_EQ(g_seen.bytes.back(), std::vector<uint8_t>(data.begin(), data.begin() + s.bytes));
    }
    // A frame is counted once its hand-over ends, just after the hook saw it.
    VIMO_V_CAPTURE_CHR_STATISTICS stats{};
    EXPECT_TRUE(velkaro::testkit::eventually([&] {
        return VIMO_V_Capture_GetChrStatistics(h, &stats) == VIMO_V_OK && stats.uiFramesOut == 4u;
    }));
    EXPECT_EQ(stats.uiFramesIn, 4u);
    EXPECT_EQ(stats.uiFramesOut, 4u);
    EXPECT_EQ(stats.uiWidth, 4096u);
}

// Each refusal must be decided from the frame's header alone, and must show in the refused count
// without touching the count of frames taken in.
TEST_F(VimoCapture, BadFramesRefused) {
    const VIMO_V_HANDLE h = Make();
    // Holds 4097 x 4 x 3 = 49164 bytes, far less than the 25165823 that the largest case below
    // declares. That case must be refused by its length before a byte is read.
    std::vector<uint8_t> data(4097 * 4 * 3, 1);
    // A 16x16 I420 picture takes 256 + 64 + 64 = 384 bytes, which makes the 383 of the short case
    // exactly one too few.
    VIMO_V_FRAME ok{VIMO_V_FORMAT_I420, 16, 16, data.data(), 384};
    EXPECT_EQ(VIMO_V_Capture_InputData(h, &ok), VIMO_V_ERR_STATE);  // not started: dropped
    ASSERT_EQ(VIMO_V_Capture_Start(h), VIMO_V_OK);
    struct Case {
        const char* name;
        VIMO_V_FRAME frame;
        int32_t result;
    };
    const Case cases[] = {
        {"null data", {VIMO_V_FORMAT_I420, 16, 16, nullptr, 384}, VIMO_V_ERR_PARAM},
        {"zero width", {VIMO_V_FORMAT_I420, 0, 16, data.data(), 384}, VIMO_V_ERR_PARAM},
        {"zero height", {VIMO_V_FORMAT_I420, 16, 0, data.data(), 384}, VIMO_V_ERR_PARAM},
        {"width above 4096", {VIMO_V_FORMAT_I420, 4097, 2, data.data(), 4097 * 2 * 2}, VIMO_V_ERR_PARAM},
        {"short I420", {VIMO_V_FORMAT_I420, 16, 16, data.data(), 383}, VIMO_V_ERR_PARAM},
        {"short RGB24", {VIMO_V_FORMAT_RGB24, 16, 16, data.data(), 16 * 16 * 3 - 1}, VIMO_V_ERR_PARAM},
        {"largest size, short", {VIMO_V_FORMAT_I420, 4096, 4096, data.data(), 4096 * 4096 * 3 / 2 - 1},
         VIMO_V_ERR_PARAM},
        {"other format", {999, 16, 16, data.data(), 384}, VIMO_V_ERR_UNSUPPORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VIMO_V_Capture_InputData(h, &c.frame), c.result);
    }
    EXPECT_EQ(VIMO_V_Capture_InputData(h, nullptr), VIMO_V_ERR_PARAM);
    VIMO_V_CAPTURE_CHR_STATISTICS stats{};
    ASSERT_EQ(VIMO_V_Capture_GetChrStatistics(h, &stats), VIMO_V_OK);
    // One frame before the start, the eight cases and the null frame make 10. The call with the
    // unknown handle comes later and belongs to no capture.
    EXPECT_EQ(stats.uiInputRefused, 10u);  // with the one before the start
    EXPECT_EQ(stats.uiFramesIn, 0u);
    EXPECT_EQ(VIMO_V_Capture_InputData(0x77, &ok), VIMO_V_ERR_HANDLE);
}

// Builds an RGB24 picture whose halves and columns differ, so a vertical flip, a mirrored row or
// swapped colour channels would each change the I420 that comes out.
TEST_F(VimoCapture, Rgb24ConvertedBottomRowFirst) {
    const VIMO_V_HANDLE h = Make();
    ASSERT_EQ(VIMO_V_Capture_Start(h), VIMO_V_OK);
    const uint32_t w = 32, ht = 16;
    std::vector<uint8_t> rgb(w * ht * 3);
    for (uint32_t row = 0; row < ht; ++row)  // stored bottom row first: the first half stored is the bottom
        for (uint32_t col = 0; col < w; ++col) {
            // A pixel's bytes lie in the order blue, green, red, the order libyuv calls RGB24.
            uint8_t* p = &rgb[(row * w + col) * 3];
            p[0] = row < ht / 2 ? 200 : 10;  // blue below, red above
            // Rises from 0 to 248 over the 32 columns, so it never wraps within a row.
            p[1] = static_cast<uint8_t>(col * 8);
            p[2] = row < ht / 2 ? 10 : 200;
        }
    VIMO_V_FRAME frame{VIMO_V_FORMAT_RGB24, w, ht, rgb.data(), static_cast<uint32_t>(rgb.size())};
    ASSERT_EQ(VIMO_V_Capture_InputData(h, &frame), VIMO_V_OK);
    ASSERT_TRUE(WaitFrames(1));
    std::vector<uint8_t> expected(w * ht * 3 / 2);
    uint8_t* y = expected.data();
    // Reading starts at the last stored row (byte 15 x 96 = 1440) and steps back by a negative
    // stride, which hands libyuv the top row first. In the output the U plane starts at 512 and
    // the V plane at 640.
    libyuv::RGB24ToI420(rgb.data() + (ht - 1) * w * 3, -static_cast<int>(w * 3), y, w, y + w * ht, w / 2,
                        y + w * ht + w * ht / 4, w / 2, w, ht);
    std::lock_guard<std::mutex> hold(g_seen.lock);
    ASSERT_EQ(g_seen.bytes[0].size(), expected.size());
    int worst = 0;
    // The largest difference of any sample is kept, so the limit of 2 holds for each byte and not
    // just on average.
    for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(g_seen.bytes[0][i] - expected[i]));
    EXPECT_LE(worst, 2);
    // The top rows (last stored) are red: V above neutral.
    EXPECT_GT(g_seen.bytes[0][w * ht + w * ht / 4], 128);
}

// Value 1 occupies the hook while 2 to 5 arrive. The hook must then see 1 and 5 only, and 2, 3 and
// 4 must count as dropped.
TEST_F(VimoCapture, LatestFrameWinsWhileHookIsBusy) {
    const VIMO_V_HANDLE h = Make();
    ASSERT_EQ(VIMO_V_Capture_Start(h), VIMO_V_OK);
    std::vector<uint8_t> data(16 * 16 * 3 / 2);
    auto input = [&](uint8_t value) {
        std::fill(data.begin(), data.end(), value);
        VIMO_V_FRAME frame{VIMO_V_FORMAT_I420, 16, 16, data.data(), static_cast<uint32_t>(data.size())};
        return VIMO_V_Capture_InputData(h, &frame);
    };
    {
        // Set before the first input; otherwise the hook could run through frame 1 before it is
        // told to wait.
        std::unique_lock<std::mutex> hold(g_seen.lock);
        g_seen.hold = true;
    }
    ASSERT_EQ(input(1), VIMO_V_OK);
    {
        // Frame 1 has to have left the slot for the hook before more are sent. If it were still
        // waiting there, frame 2 would replace it and only one frame would arrive.
        std::unique_lock<std::mutex> hold(g_seen.lock);
        ASSERT_TRUE(g_seen.changed.wait_for(hold, 5s, [] { return g_seen.inHook.load(); }));
    }
    // The hook is blocked: every input returns at once and replaces the slot's frame.
    const auto start = std::chrono::steady_clock::now();
    for (uint8_t v = 2; v <= 5; ++v) ASSERT_EQ(input(v), VIMO_V_OK);
    // The hook stays blocked through the whole loop, so an input that waited for it would never
    // come back; the second is a generous bound for four copies.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    {
        std::lock_guard<std::mutex> hold(g_seen.lock);
        g_seen.hold = false;
        g_seen.changed.notify_all();
    }
    ASSERT_TRUE(WaitFrames(2));
    // Time for a wrong third frame to turn up, since WaitFrames returns as soon as there are two.
    std::this_thread::sleep_for(50ms);
    std::lock_guard<std::mutex> hold(g_seen.lock);
    ASSERT_EQ(g_seen.bytes.size(), 2u);
    EXPECT_EQ(g_seen.bytes[0][0], 1);
    EXPECT_EQ(g_seen.bytes[1][0], 5);
    VIMO_V_CAPTURE_CHR_STATISTICS stats{};
    ASSERT_EQ(VIMO_V_Capture_GetChrStatistics(h, &stats), VIMO_V_OK);
    EXPECT_EQ(stats.uiFramesDropped, 3u);
}

// The handle is not made through Make because the test deletes it itself, and the last two checks
// need it to be dead.
TEST_F(VimoCapture, DeleteWaitsForHookInFlight) {
    VIMO_V_HANDLE h = 0;
    ASSERT_EQ(VIMO_V_Capture_Create(&h, nullptr, 0), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_DFX_SetHookCallback(h, 0x1234567890ull, VIMO_V_HOOK_CAPTURE_FRAME, OnFrame), 0);
    ASSERT_EQ(VIMO_V_Capture_Start(h), VIMO_V_OK);
    {
        std::lock_guard<std::mutex> hold(g_seen.lock);
        g_seen.hold = true;
    }
    std::vector<uint8_t> data(16 * 16 * 3 / 2, 9);
    VIMO_V_FRAME frame{VIMO_V_FORMAT_I420, 16, 16, data.data(), static_cast<uint32_t>(data.size())};
    ASSERT_EQ(VIMO_V_Capture_InputData(h, &frame), VIMO_V_OK);
    {
        std::unique_lock<std::mutex> hold(g_seen.lock);
        ASSERT_TRUE(g_seen.changed.wait_for(hold, 5s, [] { return g_seen.inHook.load(); }));
    }
    // Deletion blocks until the hook returns, so it runs in a thread of its own while this one
    // keeps the power to release the hook.
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        EXPECT_EQ(VIMO_V_Capture_Delete(h), VIMO_V_OK);
        deleted = true;
    });
    // Gives a deletion that does not wait the time to return and be caught by the check that
    // follows.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(deleted.load());
    {
        std::lock_guard<std::mutex> hold(g_seen.lock);
        g_seen.hold = false;
        g_seen.changed.notify_all();
    }
    deleter.join();
    EXPECT_TRUE(deleted.load());
    // Read without the lock, which the atomic allows. False here means that the hook call had
    // ended by the time the deletion returned.
    EXPECT_FALSE(g_seen.inHook.load());
    EXPECT_EQ(VIMO_V_Capture_Delete(h), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Capture_Start(h), VIMO_V_ERR_HANDLE);
}

// Takes one camera through its life: default settings, refused settings, a rotated stream, a
// change while streaming, and the stop.
TEST_F(VimoCapture, ScriptedCameraStreamsAtItsSettings) {
    tagMMVENGINECAMERA camera{};
    ASSERT_EQ(VIMO_V_Engine_EnumCamera(0, &camera), VIMO_V_OK);
    const VIMO_V_HANDLE h = Make(&camera);
    VIMO_V_CAPTURE_PARAMS params{};
    ASSERT_EQ(VIMO_V_Capture_GetParams(h, &params), VIMO_V_OK);
    EXPECT_EQ(params.uiWidth, 640u);
    EXPECT_EQ(params.uiHeight, 480u);
    EXPECT_EQ(params.uiFrameRate, 30u);
    // Each row breaks one rule: width 0, height above 4096, rate 0, rate above 120, a rotation of
    // 45, and 360, which is not taken as another way to write 0.
    const VIMO_V_CAPTURE_PARAMS bad[] = {{0, 240, 30, 0, 0}, {320, 4097, 30, 0, 0}, {320, 240, 0, 0, 0},
                                         {320, 240, 121, 0, 0}, {320, 240, 30, 45, 0}, {320, 240, 30, 360, 0}};
    for (const auto& b : bad) EXPECT_EQ(VIMO_V_Capture_SetParams(h, &b), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Capture_SetParams(h, nullptr), VIMO_V_ERR_PARAM);
    // A quarter turn swaps the sides, so 320x240 must arrive at the hook as 240x320.
    const VIMO_V_CAPTURE_PARAMS rotated{320, 240, 60, 90, 0};
    ASSERT_EQ(VIMO_V_Capture_SetParams(h, &rotated), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Capture_Start(h), VIMO_V_OK);
    ASSERT_TRUE(WaitFrames(3));
    {
        std::lock_guard<std::mutex> hold(g_seen.lock);
        EXPECT_EQ(g_seen.frames[0].uiWidth, 240u);
        EXPECT_EQ(g_seen.frames[0].uiHeight, 320u);
        EXPECT_NE(g_seen.bytes[0], g_seen.bytes[1]);  // the picture moves
    }
    // New settings while streaming take effect without a restart by the caller.
    const VIMO_V_CAPTURE_PARAMS upright{160, 120, 60, 0, 0};
    ASSERT_EQ(VIMO_V_Capture_SetParams(h, &upright), VIMO_V_OK);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        std::lock_guard<std::mutex> hold(g_seen.lock);
        // Frames of the old settings may still come after the change, so the newest one is polled
        // until it has the new size. The list cannot be empty here, as three frames were awaited
        // above.
        seen = g_seen.frames.back().uiWidth == 160 && g_seen.frames.back().uiHeight == 120;
    }
    EXPECT_TRUE(seen);
    std::vector<uint8_t> data(384);
    VIMO_V_FRAME frame{VIMO_V_FORMAT_I420, 16, 16, data.data(), 384};
    // A capture fed by a camera takes no frames from the caller, even well-formed ones.
    EXPECT_EQ(VIMO_V_Capture_InputData(h, &frame), VIMO_V_ERR_UNSUPPORTED);
    ASSERT_EQ(VIMO_V_Capture_Stop(h), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Capture_Stop(h), VIMO_V_ERR_STATE);
    size_t count;
    {
        std::lock_guard<std::mutex> hold(g_seen.lock);
        count = g_seen.frames.size();
    }
    // At 60 pictures a second this is the time of more than three frames, enough for a camera that
    // was still running to be noticed.
    std::this_thread::sleep_for(60ms);
    std::lock_guard<std::mutex> hold(g_seen.lock);
    EXPECT_EQ(g_seen.frames.size(), count);  // nothing after the stop
}

TEST_F(VimoCapture, SnapshotIsBmpOfLastFrame) {
    const VIMO_V_HANDLE h = Make();
    std::vector<uint8_t> file(1 << 16);
    // 64 KiB, well above the 614 bytes this picture's file needs. The lengths are in and out: the
    // caller gives the room and gets back the size written.
    VIMO_V_FRAME snap{VIMO_V_FORMAT_PICTURE, 0, 0, file.data(), static_cast<uint32_t>(file.size())};
    EXPECT_EQ(VIMO_V_Capture_GetSnapshot(h, &snap), VIMO_V_ERR_STATE);
    ASSERT_EQ(VIMO_V_Capture_Start(h), VIMO_V_OK);
    std::vector<uint8_t> data(18 * 10 * 3 / 2, 128);
    VIMO_V_FRAME frame{VIMO_V_FORMAT_I420, 18, 10, data.data(), static_cast<uint32_t>(data.size())};
    ASSERT_EQ(VIMO_V_Capture_InputData(h, &frame), VIMO_V_OK);
    ASSERT_TRUE(WaitFrames(1));
    std::this_thread::sleep_for(20ms);  // the delivery records the frame after the hook returns
    ASSERT_EQ(VIMO_V_Capture_GetSnapshot(h, &snap), VIMO_V_OK);
    EXPECT_EQ(snap.uiWidth, 18u);
    EXPECT_EQ(snap.uiHeight, 10u);
    EXPECT_EQ(snap.uiLength, 54u + 56u * 10u);  // rows of 54 bytes padded to 56
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(file[28], 24);
    // All three planes hold 128, so chroma is neutral. A limited-range conversion turns luma 128
    // into about 130, which the margin of 3 allows for.
    EXPECT_NEAR(file[54], 128, 3);  // grey
    VIMO_V_FRAME small{VIMO_V_FORMAT_PICTURE, 0, 0, file.data(), 100};
    EXPECT_EQ(VIMO_V_Capture_GetSnapshot(h, &small), VIMO_V_ERR_PARAM);
    VIMO_V_FRAME other{VIMO_V_FORMAT_I420, 0, 0, file.data(), static_cast<uint32_t>(file.size())};
    EXPECT_EQ(VIMO_V_Capture_GetSnapshot(h, &other), VIMO_V_ERR_PARAM);
}

// The snapshot is the captured frame as libyuv converts it (within the colour library's 2 levels), in a BMP file of
// exactly 54 + rows x height bytes; odd sizes too. The caller's buffer must hold the whole file.
TEST_F(VimoCapture, SnapshotMatchesTheFrameConvertedByLibyuv) {
    // Even and odd sides, so both the chroma rounding and the row padding are met: 17x11 has rows
    // of 51 bytes padded to 52 and a file of 54 + 52 x 11 = 626 bytes.
    const std::pair<uint32_t, uint32_t> sizes[] = {{64, 48}, {17, 11}, {2, 2}, {33, 20}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // A new capture for each size has no last frame yet, so the polling below cannot be
        // answered with the snapshot of the size before.
        const VIMO_V_HANDLE c = Make();
        ASSERT_EQ(VIMO_V_Capture_Start(c), VIMO_V_OK);
        const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
        std::vector<uint8_t> i420 = Pattern(static_cast<size_t>(w) * h + 2 * cw * ch, static_cast<uint8_t>(w));
        VIMO_V_FRAME frame{VIMO_V_FORMAT_I420, w, h, i420.data(), static_cast<uint32_t>(i420.size())};
        {
            // Empties what earlier sizes left, so WaitFrames(1) really waits for this picture.
            std::lock_guard<std::mutex> hold(g_seen.lock);
            g_seen.frames.clear();
            g_seen.bytes.clear();
        }
        ASSERT_EQ(VIMO_V_Capture_InputData(c, &frame), VIMO_V_OK);
        ASSERT_TRUE(WaitFrames(1));
        const uint32_t row = (w * 3 + 3) & ~3u;
        const uint32_t length = 54 + row * h;
        std::vector<uint8_t> file(length);
        VIMO_V_FRAME snap{VIMO_V_FORMAT_PICTURE, 0, 0, file.data(), length - 1};
        // The delivery records the frame after the hook returns.
        int32_t ret = VIMO_V_ERR_STATE;
        // Polls for at most about a second while no frame is recorded. The buffer is one byte
        // short, so the loop can end with the parameter error but not with a snapshot.
        for (int i = 0; i < 500 && (ret = VIMO_V_Capture_GetSnapshot(c, &snap)) == VIMO_V_ERR_STATE; ++i)
            std::this_thread::sleep_for(2ms);
        EXPECT_EQ(ret, VIMO_V_ERR_PARAM);  // one byte short
        snap.uiLength = length;
        ASSERT_EQ(VIMO_V_Capture_GetSnapshot(c, &snap), VIMO_V_OK);
        EXPECT_EQ(snap.uiLength, length);
        EXPECT_EQ(snap.uiWidth, w);
        EXPECT_EQ(snap.uiHeight, h);
        // The header's fields are copied out with memcpy because offsets such as 2 and 18 are not
        // aligned for a 32-bit read. They are the file's size, then the picture's width and
        // height; the positive height means rows stored bottom first.
        uint32_t word;
        memcpy(&word, &file[2], 4);
        EXPECT_EQ(word, length);
        memcpy(&word, &file[18], 4);
        EXPECT_EQ(word, w);
        memcpy(&word, &file[22], 4);
        EXPECT_EQ(word, h);
        EXPECT_EQ(file[28], 24);
        std::vector<uint8_t> expected(static_cast<size_t>(row) * h, 0);
        const uint8_t* y = i420.data();
        // The negative height makes libyuv write the rows bottom first, the same order as in the
        // file.
        libyuv::I420ToRGB24(y, static_cast<int>(w), y + w * h, static_cast<int>(cw), y + w * h + cw * ch,
                            static_cast<int>(cw), expected.data(), static_cast<int>(row), static_cast<int>(w),
                            -static_cast<int>(h));
        int worst = 0;
        // Compares the w x 3 picture bytes of each row and leaves the padding at its end out.
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t x = 0; x < w * 3; ++x)
                worst = std::max(worst, std::abs(file[54 + r * row + x] - expected[r * row + x]));
        EXPECT_LE(worst, 2);
    }
}

// No hook is set, as no frame is sent: only links, stored settings and the order of start and stop
// are tried.
TEST_F(VimoCapture, ConnectionsAndSettingsRecords) {
    const VIMO_V_HANDLE h = Make(nullptr, false);
    EXPECT_EQ(VIMO_V_Capture_Connect(h, h), VIMO_V_ERR_HANDLE);  // not an encoder
    EXPECT_EQ(VIMO_V_Capture_Connect(h, 0), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Capture_Disconnect(h, 0x99), VIMO_V_ERR_NOT_FOUND);
    VIMO_V_CAPTURE_CHR_PARAMS chr{{33, 0, 0, 0}};
    EXPECT_EQ(VIMO_V_Capture_SetChrParams(h, &chr), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Capture_SetChrParams(h, nullptr), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Capture_GetChrStatistics(h, nullptr), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Capture_GetParams(h, nullptr), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Capture_Stop(h), VIMO_V_ERR_STATE);
    // Started and stopped again: a second start works.
    ASSERT_EQ(VIMO_V_Capture_Start(h), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Capture_Stop(h), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Capture_Start(h), VIMO_V_OK);
}

}  // namespace
