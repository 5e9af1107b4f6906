// The screen capture: sizes, tick thinning, the BT.601 conversion, the one-frame slot, and whole captures of an
// Xvfb screen of the test's own checked against the formulas applied to ffmpeg's grab of the same screen.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BgraToI420.h"
#include "plumet/ConfigManager.h"
#include "plumet/DeviceGlobals.h"
#include "plumet/ScreenShootManager.h"
#include "testkit/fake_cpu.h"
#include "testkit/timing.h"
#include "testkit/xvfb.h"
#include "x11_painter.h"

using velkaro::testkit::X11Painter;
using velkaro::testkit::Xvfb;

namespace {

struct Yuv {
    int y, u, v;
};

// The conversion as written: Y per pixel, U and V of one pixel.
Yuv Formula(int r, int g, int b) {
    return {(66 * r + 129 * g + 25 * b + 4224) >> 8, (112 * b + 32896 - 38 * r - 74 * g) >> 8,
            (112 * r + 32896 - 94 * g - 18 * b) >> 8};
}

// Expected I420 of a BGRX picture (stride = width × 4) as the frame of encodeWidth × encodeHeight, rows padded
// from their last pixel.
std::vector<uint8_t> ExpectedI420(const std::vector<uint8_t>& bgrx, uint32_t width, uint32_t height) {
    const uint32_t w = ScreenShootManager::encodeWidth(width);
    const uint32_t h = ScreenShootManager::encodeHeight(height);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3 / 2);
    auto px = [&](uint32_t x, uint32_t y) {
        return &bgrx[(static_cast<size_t>(y) * width + std::min(x, width - 1)) * 4];
    };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = px(x, y);
            const Yuv c = Formula(p[2], p[1], p[0]);
            out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(c.y);
            if (y % 2 == 0 && x % 2 == 0) {
                const size_t at = static_cast<size_t>(y / 2) * (w / 2) + x / 2;
                out[static_cast<size_t>(w) * h + at] = static_cast<uint8_t>(c.u);
                out[static_cast<size_t>(w) * h + static_cast<size_t>(w / 2) * (h / 2) + at] = static_cast<uint8_t>(c.v);
            }
        }
    return out;
}

class AudioRecorder : public ScreenShootAudioControl {
public:
    void setAudioPauseFlag(bool pause) override {
        std::lock_guard<std::mutex> guard(mutex);
        calls.push_back(pause);
    }
    std::vector<bool> Calls() {
        std::lock_guard<std::mutex> guard(mutex);
        return calls;
    }
    std::mutex mutex;
    std::vector<bool> calls;
};

struct Frame {
    std::vector<uint8_t> data;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Waits for the next frame of the running capture (after dropping the one in the slot).
bool NextFrame(ScreenShootManager* m, Frame& frame, int ms = 5000) {
    m->clearCacheImageBuffer();
    uint8_t* data = nullptr;
    if (!velkaro::testkit::eventually([&] { return m->fetchCacheImageData(&data, &frame.width, &frame.height); }, ms))
        return false;
    frame.data.assign(data, data + static_cast<size_t>(frame.width) * frame.height * 3 / 2);
    std::free(data);
    return true;
}

}  // namespace

TEST(ScreenShootSizes, EncodedWidthAndHeight) {
    const std::pair<uint32_t, uint32_t> widths[] = {{1, 16},      {16, 16},     {17, 32},
                                                    {1366, 1376}, {1920, 1920}, {1921, 1936}};
    for (const auto& [in, out] : widths) EXPECT_EQ(out, ScreenShootManager::encodeWidth(in)) << in;
    const std::pair<uint32_t, uint32_t> heights[] = {{1081, 1080}, {2, 2}, {3, 2}, {768, 768}, {1, 0}};
    for (const auto& [in, out] : heights) EXPECT_EQ(out, ScreenShootManager::encodeHeight(in)) << in;
}

TEST(ScreenShootTimer, TicksAreThinnedByTheEncodingRate) {
    struct Case {
        int32_t rate;
        std::vector<uint64_t> proceed, skip;
    };
    const Case cases[] = {
        {10, {1, 3, 5, 7}, {2, 4, 6}},
        {0, {1, 3}, {2}},
        {15, {1, 33}, {32}},
        {16, {1, 5, 7}, {6, 12}},
        {25, {1, 2, 3, 4, 5, 7, 13}, {6, 12, 18}},
        {26, {1, 2, 6, 12}, {}},
        {30, {6, 7}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        for (uint64_t t : c.proceed) EXPECT_TRUE(ScreenShootManager::tickProceeds(t, c.rate)) << t;
        for (uint64_t t : c.skip) EXPECT_FALSE(ScreenShootManager::tickProceeds(t, c.rate)) << t;
    }
}

TEST(ScreenShootConversion, Bt601TablesAndTopLeftChroma) {
    ScreenShootManager* m = ScreenShootManager::sharedInstance();
    struct Case {
        uint32_t rgb;
        Yuv want;
    };
    const Case cases[] = {{0xFFFFFF, {235, 128, 128}}, {0x000000, {16, 128, 128}}, {0xFF0000, {82, 90, 240}},
                          {0x00FF00, {144, 54, 34}},   {0x0000FF, {41, 240, 110}}, {0x808080, {126, 128, 128}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb);
        std::vector<uint8_t> bgra(16);
        for (int i = 0; i < 4; ++i) {
            bgra[4 * i] = uint8_t(c.rgb);
            bgra[4 * i + 1] = uint8_t(c.rgb >> 8);
            bgra[4 * i + 2] = uint8_t(c.rgb >> 16);
            bgra[4 * i + 3] = 0xFF;
        }
        uint8_t yuv[6] = {};
        m->ConvertRGBAtoYUV420_A(bgra.data(), yuv, 2, 2);
        const Yuv f = Formula(c.rgb >> 16, (c.rgb >> 8) & 0xFF, c.rgb & 0xFF);
        EXPECT_EQ(c.want.y, f.y);
        EXPECT_EQ(c.want.u, f.u);
        EXPECT_EQ(c.want.v, f.v);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.want.y, yuv[i]);
        EXPECT_EQ(c.want.u, yuv[4]);
        EXPECT_EQ(c.want.v, yuv[5]);
    }
    // Chroma comes from the top-left pixel of each block only.
    const uint8_t block[16] = {0, 0, 255, 0, 255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0};  // red, white / black, blue
    uint8_t yuv[6] = {};
    m->ConvertRGBAtoYUV420_A(block, yuv, 2, 2);
    EXPECT_EQ(82, yuv[0]);
    EXPECT_EQ(235, yuv[1]);
    EXPECT_EQ(16, yuv[2]);
    EXPECT_EQ(41, yuv[3]);
    EXPECT_EQ(90, yuv[4]);
    EXPECT_EQ(240, yuv[5]);
    // Width or height 0 writes nothing.
    uint8_t untouched[4] = {7, 7, 7, 7};
    m->ConvertRGBAtoYUV420_A(block, untouched, 0, 2);
    m->ConvertRGBAtoYUV420_A(block, untouched, 2, 0);
    EXPECT_EQ(7, untouched[0]);
    ScreenShootManager::destory();
}

TEST(ScreenShootConversion, RandomPicturesOfManyWidthsFollowTheFormulas) {
    ScreenShootManager* m = ScreenShootManager::sharedInstance();
    uint32_t seed = 7;
    for (uint32_t width : {2u, 14u, 16u, 18u, 30u, 32u, 34u, 46u, 64u, 98u}) {
        SCOPED_TRACE(width);
        const uint32_t height = 6;
        std::vector<uint8_t> bgra(size_t(width) * height * 4);
        for (auto& b : bgra) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
        std::vector<uint8_t> yuv(size_t(width) * height * 3 / 2, 0xEE);
        m->ConvertRGBAtoYUV420_A(bgra.data(), yuv.data(), width, height);
        // The expected frame of a picture whose width is already a multiple of 16 has no padding; otherwise compare
        // the visible part only.
        const std::vector<uint8_t> want = ExpectedI420(bgra, width, height);
        const uint32_t w16 = ScreenShootManager::encodeWidth(width);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                ASSERT_EQ(want[size_t(y) * w16 + x], yuv[size_t(y) * width + x]) << x << "," << y;
        for (uint32_t y = 0; y < height / 2; ++y)
            for (uint32_t x = 0; x < width / 2; ++x) {
                ASSERT_EQ(want[size_t(w16) * height + size_t(y) * (w16 / 2) + x],
                          yuv[size_t(width) * height + size_t(y) * (width / 2) + x])
                    << "u " << x << "," << y;
                ASSERT_EQ(want[size_t(w16) * height + size_t(w16 / 2) * (height / 2) + size_t(y) * (w16 / 2) + x],
                          yuv[size_t(width) * height + size_t(width / 2) * (height / 2) + size_t(y) * (width / 2) + x])
                    << "v " << x << "," << y;
            }
    }
    ScreenShootManager::destory();
}

// Every vector kernel this processor runs gives the portable kernel's bytes, on pictures with and without padding,
// wider than the frame, with row strides beyond the picture, and with an odd last row; the portable kernel itself
// follows the formulas (above). Bytes outside the frame are never written.
TEST(ScreenShootConversion, VectorKernelsGiveThePortableBytes) {
    struct Case {
        uint32_t pictureWidth, strideExtra, width, height;
    };
    const Case cases[] = {{1920, 0, 1920, 8}, {1366, 0, 1376, 6}, {1921, 0, 1936, 4}, {16, 0, 16, 2},
                          {31, 0, 32, 3},     {33, 3, 48, 5},     {47, 1, 48, 4},     {63, 0, 64, 6},
                          {64, 0, 64, 7},     {65, 0, 80, 2},     {100, 0, 96, 4},    {200, 7, 208, 3},
                          {1, 0, 16, 2},      {95, 2, 96, 10},    {97, 0, 112, 2},    {127, 0, 128, 4}};
    uint32_t seed = 99;
    std::printf("[ processor ] %s: SSE2%s against the portable kernel\n", velkaro::testkit::ThisProcessor().c_str(),
                plumet::I420KernelRuns(plumet::I420Kernel::kAvx2) ? " and AVX2" : " (no AVX2 here)");
    for (plumet::I420Kernel kernel : {plumet::I420Kernel::kSse2, plumet::I420Kernel::kAvx2}) {
        if (!plumet::I420KernelRuns(kernel)) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kernel)) + ": picture " + std::to_string(c.pictureWidth) +
                         " frame " + std::to_string(c.width) + "x" + std::to_string(c.height));
            const uint32_t stride = (c.pictureWidth + c.strideExtra) * 4;
            std::vector<uint8_t> bgra(size_t(stride) * c.height);
            for (auto& b : bgra) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
            // Extremes of every channel, where a sum would leave its lane first.
            for (size_t k = 0; k < bgra.size() / 4; k += 3) bgra[k * 4 + (k % 3)] = (k & 1) ? 255 : 0;
            const size_t frame = size_t(c.width) * c.height + 2 * size_t(c.width / 2) * (c.height / 2);
            std::vector<uint8_t> want(frame + 32, 0xA5), got(frame + 32, 0xA5);
            plumet::BgraToI420(bgra.data(), stride, c.pictureWidth, want.data(), c.width, c.height,
                               plumet::I420Kernel::kPortable);
            plumet::BgraToI420(bgra.data(), stride, c.pictureWidth, got.data(), c.width, c.height, kernel);
            ASSERT_EQ(want, got);
            for (size_t k = frame; k < got.size(); ++k) ASSERT_EQ(0xA5, got[k]) << k;
        }
    }
}

// The capture takes the AVX2 rows on both makes of processor, and only where the system saves the YMM state; the
// choice here is the compiler's own answer.
TEST(ScreenShootConversion, KernelChoiceOnBothMakes) {
    using velkaro::testkit::FakeCpu;
    struct Case {
        FakeCpu (*make)();
        uint32_t xcr0;
        plumet::I420Kernel want;
    };
    const Case cases[] = {{velkaro::testkit::AmdEpyc, 0x7, plumet::I420Kernel::kAvx2},
                          {velkaro::testkit::IntelXeon, 0xE7, plumet::I420Kernel::kAvx2},
                          {velkaro::testkit::IntelXeon, 0x7, plumet::I420Kernel::kAvx2},
                          {velkaro::testkit::IntelXeon, 0x3, plumet::I420Kernel::kSse2},
                          {velkaro::testkit::AmdEpyc, 0x3, plumet::I420Kernel::kSse2}};
    for (const Case& c : cases) {
        FakeCpu f = c.make();
        f.xcr0 = c.xcr0;
        SCOPED_TRACE(f.name + " XCR0 " + std::to_string(c.xcr0));
        EXPECT_EQ(plumet::BestI420KernelFor(f.source()), c.want);
    }
    __builtin_cpu_init();
    EXPECT_EQ(plumet::BestI420Kernel(),
              __builtin_cpu_supports("avx2") ? plumet::I420Kernel::kAvx2 : plumet::I420Kernel::kSse2);
}

// The frame of a fixed 1920 x 1080 picture, by its digest: the capture hands the encoder the same bytes as before.
TEST(ScreenShootConversion, FullHdFrameKeepsItsBytes) {
    constexpr uint64_t kFullHdDigest = 0x7e2aeee0b8a6b9deull;
    constexpr uint32_t kWidth = 1920, kHeight = 1080;
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
    uint32_t seed = 12345;
    for (auto& b : bgra) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    std::vector<uint8_t> yuv(size_t(kWidth) * kHeight * 3 / 2);
    ScreenShootManager* m = ScreenShootManager::sharedInstance();
    m->ConvertRGBAtoYUV420_A(bgra.data(), yuv.data(), kWidth, kHeight);
    ScreenShootManager::destory();
    uint64_t digest = 14695981039346656037ull;  // FNV-1a
    for (uint8_t b : yuv) digest = (digest ^ b) * 1099511628211ull;
    EXPECT_EQ(kFullHdDigest, digest);
}

TEST(ScreenShootSlot, NewestFrameWinsAndTheTakerOwnsIt) {
    ScreenShootManager* m = ScreenShootManager::sharedInstance();
    uint8_t* data = reinterpret_cast<uint8_t*>(0x1);
    uint32_t w = 77, h = 88;
    EXPECT_FALSE(m->fetchCacheImageData(&data, &w, &h));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(0x1), data);
    EXPECT_EQ(77u, w);
    EXPECT_EQ(88u, h);
    auto* first = static_cast<uint8_t*>(std::calloc(24, 1));
    auto* second = static_cast<uint8_t*>(std::calloc(24, 1));
    second[0] = 9;
    EXPECT_TRUE(m->recordCacheImageData(first, 4, 4));
    EXPECT_TRUE(m->recordCacheImageData(second, 4, 4));  // the first is freed (the leak checker watches)
    EXPECT_FALSE(m->recordCacheImageData(nullptr, 4, 4));
    auto* zero = static_cast<uint8_t*>(std::calloc(1, 1));
    EXPECT_FALSE(m->recordCacheImageData(zero, 0, 4));
    std::free(zero);
    ASSERT_TRUE(m->fetchCacheImageData(&data, &w, &h));
    EXPECT_EQ(second, data);
    EXPECT_EQ(9, data[0]);
    std::free(data);
    EXPECT_FALSE(m->fetchCacheImageData(&data, &w, &h));
    // A frame left in the slot goes with the instance.
    EXPECT_TRUE(m->recordCacheImageData(static_cast<uint8_t*>(std::calloc(24, 1)), 4, 4));
    ScreenShootManager::destory();
}

namespace {

class ScreenShoot : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps adds it)";
        xvfb_ = std::make_unique<Xvfb>(1366, 768);
        ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
        setenv("DISPLAY", xvfb_->display().c_str(), 1);
        painter_ = std::make_unique<X11Painter>(xvfb_->display());
        ASSERT_TRUE(painter_->ok());
        painter_->FillRoot(0x204060);
        ScreenShootManager::setAudioControl(&audio_);
        g_currentFrameRate = 30;
        m_ = ScreenShootManager::sharedInstance();
    }
    void TearDown() override {
        ScreenShootManager::destory();
        ScreenShootManager::setAudioControl(nullptr);
        g_currentFrameRate = 30;
    }
    std::vector<uint8_t> Grab() { return velkaro::testkit::FfmpegGrab(xvfb_->display(), "bgr0"); }

    std::unique_ptr<Xvfb> xvfb_;
    std::unique_ptr<X11Painter> painter_;
    AudioRecorder audio_;
    ScreenShootManager* m_ = nullptr;
};

}  // namespace

TEST_F(ScreenShoot, TheWholeScreenMatchesTheFormulasOverFfmpegsGrabRowsPaddedFromTheirLastPixel) {
    painter_->Window(0, 0, 50, 40, 0xFF8000);
    painter_->Window(1365, 0, 1, 768, 0x00FF7F);  // the last column, repeated into the padding
    painter_->Window(700, 300, 33, 77, 0x123456);
    m_->startScreenShootWithWindowID(0);
    EXPECT_TRUE(m_->isStart());
    Frame frame;
    ASSERT_TRUE(NextFrame(m_, frame));
    EXPECT_EQ(1376u, frame.width);
    EXPECT_EQ(768u, frame.height);
    const std::vector<uint8_t> grabbed = Grab();
    ASSERT_EQ(size_t(1366) * 768 * 4, grabbed.size());
    const std::vector<uint8_t> want = ExpectedI420(grabbed, 1366, 768);
    ASSERT_EQ(want.size(), frame.data.size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(want[i], frame.data[i]) << "byte " << i;
    const uint8_t edgeY = static_cast<uint8_t>(Formula(0x00, 0xFF, 0x7F).y);
    EXPECT_EQ(edgeY, frame.data[1375]);
    m_->closeScreenShoot();
    EXPECT_FALSE(m_->isStart());
    EXPECT_EQ((std::vector<bool>{false, true}), audio_.Calls());
}

TEST_F(ScreenShoot, OneWindowTooSmallOrMissingWindows) {
    const uint32_t window = painter_->Window(100, 100, 33, 17, 0xFFFFFF);
    m_->startScreenShootWithWindowID(window);
    Frame frame;
    ASSERT_TRUE(NextFrame(m_, frame));
    EXPECT_EQ(48u, frame.width);
    EXPECT_EQ(16u, frame.height);
    for (size_t i = 0; i < size_t(48) * 16; ++i) ASSERT_EQ(235, frame.data[i]) << i;
    for (size_t i = size_t(48) * 16; i < frame.data.size(); ++i) ASSERT_EQ(128, frame.data[i]) << i;

    // 15 pixels wide or 1 high: no frame.
    const uint32_t narrow = painter_->Window(0, 0, 15, 40, 0xFFFFFF);
    const uint32_t flat = painter_->Window(0, 100, 40, 1, 0xFFFFFF);
    for (uint32_t w : {narrow, flat}) {
        m_->startScreenShootWithWindowID(w);
        m_->clearCacheImageBuffer();
        EXPECT_FALSE(m_->captureOnce());
        EXPECT_FALSE(NextFrame(m_, frame, 200));
    }
    // A window that is gone: no frame, logged.
    painter_->Destroy(window);
    m_->startScreenShootWithWindowID(window);
    EXPECT_FALSE(m_->captureOnce());
    EXPECT_FALSE(NextFrame(m_, frame, 200));
}

TEST_F(ScreenShoot, CloseDropsTheFrameAndLaterCapturesRecordNothing) {
    m_->startScreenShootWithWindowID(0);
    uint8_t* data = nullptr;
    uint32_t w = 0, h = 0;
    Frame frame;
    ASSERT_TRUE(NextFrame(m_, frame));
    m_->closeScreenShoot();
    EXPECT_FALSE(m_->fetchCacheImageData(&data, &w, &h));
    // An operation that runs after the close (queued before it) leaves no stale frame.
    EXPECT_FALSE(m_->captureOnce());
    EXPECT_FALSE(m_->fetchCacheImageData(&data, &w, &h));
}

TEST_F(ScreenShoot, PauseStopsTheFramesAndResumeBringsThemBack) {
    m_->startScreenShootWithWindowID(0);
    Frame frame;
    ASSERT_TRUE(NextFrame(m_, frame));
    m_->pauseScreenShoot();
    EXPECT_FALSE(m_->isStart());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // lets an operation already queued finish
    EXPECT_FALSE(NextFrame(m_, frame, 300));
    m_->resumeScreenShoot();
    EXPECT_TRUE(m_->isStart());
    EXPECT_TRUE(NextFrame(m_, frame));
    m_->closeScreenShoot();
    m_->resumeScreenShoot();  // nothing once closed
    EXPECT_FALSE(m_->isStart());
}

// A pull of a fresh frame while the capture runs gets the screen as it is at that moment, however soon after the
// last pull and wherever between two ticks it falls; paused or stopped, it gets what the slot holds.
TEST_F(ScreenShoot, AFreshPullTakesTheScreenOfThatMoment) {
    m_->startScreenShootWithWindowID(0);
    for (uint32_t rgb : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu, 0x000000u, 0x808080u}) {
        SCOPED_TRACE(rgb);
        painter_->FillRoot(rgb);
        painter_->Sync();
        uint8_t* data = nullptr;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(m_->fetchFreshImageData(&data, &w, &h));
        const Yuv want =
            Formula(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF));
        EXPECT_EQ(1376u, w);
        EXPECT_EQ(768u, h);
        EXPECT_EQ(want.y, data[0]);
        EXPECT_EQ(want.y, data[static_cast<size_t>(w) * h - 1]);
        EXPECT_EQ(want.u, data[static_cast<size_t>(w) * h]);
        std::free(data);
    }
    m_->pauseScreenShoot();
    m_->clearCacheImageBuffer();
    uint8_t* data = nullptr;
    uint32_t w = 0, h = 0;
    EXPECT_FALSE(m_->fetchFreshImageData(&data, &w, &h));
    m_->closeScreenShoot();
    EXPECT_FALSE(m_->fetchFreshImageData(&data, &w, &h));
    EXPECT_FALSE(m_->fetchFreshImageData(nullptr, &w, &h));
}

// Pulls 150 ms apart, as the engine's on a computer that leaves it little processor: the ticks capture nothing
// between them (each frame would be replaced by the next pull's); once the pulls stop, the ticks capture again.
TEST_F(ScreenShoot, TicksRestWhilePullsComeSlowly) {
    m_->startScreenShootWithWindowID(0);
    int between = 0;
    for (int i = 0; i < 8; ++i) {
        uint8_t* data = nullptr;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(m_->fetchFreshImageData(&data, &w, &h));
        std::free(data);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (m_->fetchCacheImageData(&data, &w, &h)) {
            ++between;
            std::free(data);
        }
    }
    EXPECT_LE(between, 1) << "frames the ticks took between slow pulls";
    Frame frame;
    EXPECT_TRUE(NextFrame(m_, frame, 20000)) << "the ticks do not capture again once the pulls stop";
    m_->closeScreenShoot();
}

// Captures by the ticks that come back to back (a capture slower than the ticks on a loaded machine) give way to
// a pull that waits for the display: the pull takes the next capture, not one after the ticks' next dozens.
TEST_F(ScreenShoot, TicksBackToBackGiveWayToAWaitingPull) {
    m_->startScreenShootWithWindowID(0);
    std::atomic<bool> stop{false};
    std::atomic<int> ticks{0};
    std::thread timer([&] {
        while (!stop.load()) {
            if (m_->captureOnce()) ticks.fetch_add(1);
            std::this_thread::yield();
        }
    });
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return ticks.load() >= 2; }, 20000));
    constexpr int kPulls = 10;
    int during = 0;
    for (int i = 0; i < kPulls; ++i) {
        const int before = ticks.load();
        uint8_t* data = nullptr;
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(m_->fetchFreshImageData(&data, &w, &h));
        std::free(data);
        during += ticks.load() - before;
    }
    stop.store(true);
    timer.join();
    m_->closeScreenShoot();
    // The capture under way when a pull came, and one that began as it came, at most.
    EXPECT_LE(during, 2 * kPulls);
}

// A pull with a buffer of its own gets a fresh frame converted straight into it when it fits (the same bytes as a
// frame handed out, no buffer to free, the slot left empty), and a frame of its own to free when it does not.
TEST_F(ScreenShoot, AFreshPullIntoTheCallersBufferWhereTheFrameFits) {
    m_->startScreenShootWithWindowID(0);
    painter_->FillRoot(0x3366CCu);
    painter_->Sync();
    uint8_t* handed = nullptr;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(m_->fetchFreshImageData(&handed, &w, &h));
    const std::vector<uint8_t> want(handed, handed + size_t(w) * h * 3 / 2);
    std::free(handed);
    struct Case {
        uint32_t roomWidth, roomHeight;
        bool inPlace;
    };
    const Case cases[] = {{1376, 768, true}, {1920, 1080, true}, {1375, 768, false}, {1376, 767, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.roomWidth) + "x" + std::to_string(c.roomHeight));
        std::vector<uint8_t> room(size_t(c.roomWidth) * c.roomHeight * 3 / 2 + 16, 0xA5);
        ASSERT_TRUE(m_->recordCacheImageData(static_cast<uint8_t*>(std::calloc(16, 1)), 4, 4));  // an older frame
        uint8_t* data = nullptr;
        uint32_t fw = 0, fh = 0;
        ASSERT_TRUE(m_->fetchFreshImageData(&data, &fw, &fh, room.data(), c.roomWidth, c.roomHeight));
        EXPECT_EQ(fw, w);
        EXPECT_EQ(fh, h);
        ASSERT_EQ(data == room.data(), c.inPlace);
        EXPECT_EQ(std::vector<uint8_t>(data, data + want.size()), want);
        if (c.inPlace) {
            EXPECT_EQ(room[want.size()], 0xA5) << "nothing past the frame";
        } else {
            EXPECT_EQ(room[0], 0xA5) << "the buffer untouched";
            std::free(data);
        }
        // The pull emptied the slot: only a capture tick since then may have filled it again, never with the older
        // frame the pull replaced.
        uint8_t* left = nullptr;
        if (m_->fetchCacheImageData(&left, &fw, &fh)) {
            EXPECT_EQ(fw, w) << "the older frame left in the slot";
            EXPECT_EQ(fh, h);
            std::free(left);
        }
    }
    m_->pauseScreenShoot();
    // Paused, a pull captures nothing: it takes the slot, which holds at most what a tick begun before the pause
    // put there (a tick and a pull each may have left one).
    std::vector<uint8_t> room(size_t(w) * h * 3 / 2);
    int taken = 0;
    for (uint8_t* data = nullptr; m_->fetchFreshImageData(&data, &w, &h, room.data(), w, h); data = nullptr) {
        EXPECT_NE(data, room.data()) << "paused: a fresh capture";
        if (data != room.data()) std::free(data);
        ASSERT_LE(++taken, 2) << "paused: frames still come";
    }
    m_->closeScreenShoot();
}

TEST_F(ScreenShoot, ALowEncodingRateCapturesEveryOtherTick) {
    // Over about a second the timer ticks 33 times; at rate 10 about half of them capture.
    g_currentFrameRate = 10;
    std::atomic<int> frames{0};
    m_->startScreenShootWithWindowID(0);
    const auto t0 = std::chrono::steady_clock::now();
    while (velkaro::testkit::msSince(t0) < 1000) {
        uint8_t* data = nullptr;
        uint32_t w = 0, h = 0;
        if (m_->fetchCacheImageData(&data, &w, &h)) {
            ++frames;
            std::free(data);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_->closeScreenShoot();
    EXPECT_GE(frames.load(), 3);
    EXPECT_LE(frames.load(), 20);
}

// A share learns from its terminal's policy whether the terminal takes sound: while the capture runs a change is told
// to the audio controller again, for the recording to follow; the same answer again, or one after the close, is not.
TEST_F(ScreenShoot, ASoundPolicyChangeDuringTheCaptureIsToldToTheAudio) {
    const int32_t saved = g_needAudioCap.load();
    g_needAudioCap.store(1);
    auto policy = [](uint32_t isNewTerminal) {
        tagSARVO_S_S2CCODEC_INFO in{};  // the data branch: the sound answer all the same
        tagSARVO_S_POLICYCODEC_INFO out{};
        CConfigManager::SetPolicyCapsForScreen({1366, 768}, &in, isNewTerminal, 0, &out);
    };
    policy(0);  // no capture yet
    m_->startScreenShootWithWindowID(0);
    policy(1);
    policy(1);
    policy(0);
    m_->closeScreenShoot();
    policy(1);
    EXPECT_EQ((std::vector<bool>{false, false, false, true}), audio_.Calls());
    g_needAudioCap.store(saved);
}
