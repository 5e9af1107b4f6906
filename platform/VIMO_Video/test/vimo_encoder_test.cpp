// The encoder family on x264: access units at hook point 3 (SPS, PPS and IDR first, no further IDR unless
// forced, slices within 1200 bytes for profile 66) decoded by libavcodec to the same frames within 30 dB PSNR of
// the scaled source; sizes from the input when none is configured; refusals; a busy hook never blocking the input;
// rate limits and figures; one capture feeding two encoders and its snapshot from the same frames; the asked rate held
// on a hard picture, with a picture for every frame where the far end wants one, and from the first second of a share
// that starts on a scrolling page; the coder's messages in the engine's log.
#include <gtest/gtest.h>
#include <libyuv/convert.h>
#include <libyuv/scale.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <x264.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include "testkit/h264_decode.h"
#include "testkit/painted_picture.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "vimo_test_pictures.h"
#include "vimo_video.h"
#include "vimo_x264.h"

namespace {

using namespace std::chrono_literals;
using vimotest::Nals;
using vimotest::Picture;

struct Units {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    std::atomic<bool> block{false};
    std::atomic<bool> inHook{false};
};
Units g_units;
Units g_second;  // a second encoder's, registered with the hook value 8

void OnUnit(uint64_t user, uint32_t point, VIMO_V_FRAME* frame) {
    EXPECT_EQ(point, static_cast<uint32_t>(VIMO_V_HOOK_ENCODER_OUTPUT));
    EXPECT_EQ(frame->uiFormat, static_cast<uint32_t>(VIMO_V_ENCODER_H264));
    Units& units = user == 8 ? g_second : g_units;
    units.inHook = true;
    while (units.block) std::this_thread::sleep_for(1ms);
    std::lock_guard<std::mutex> hold(units.lock);
    units.bytes.emplace_back(frame->pData, frame->pData + frame->uiLength);
    units.sizes.emplace_back(frame->uiWidth, frame->uiHeight);
    units.inHook = false;
    units.changed.notify_all();
}

bool WaitUnits(size_t n, std::chrono::milliseconds limit = 10s, Units& units = g_units) {
    std::unique_lock<std::mutex> hold(units.lock);
    return units.changed.wait_for(hold, limit, [&] { return units.bytes.size() >= n; });
}

std::vector<uint8_t> Scaled(const std::vector<uint8_t>& src, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh) {
    std::vector<uint8_t> d(dw * dh * 3 / 2);
    libyuv::I420Scale(src.data(), sw, src.data() + sw * sh, sw / 2, src.data() + sw * sh * 5 / 4, sw / 2, sw, sh,
                      d.data(), dw, d.data() + dw * dh, dw / 2, d.data() + dw * dh * 5 / 4, dw / 2, dw, dh,
                      libyuv::kFilterBilinear);
    return d;
}

// What the process writes to its standard error while the object lives.
class StandardError {
public:
    StandardError() : saved_(dup(2)) {
        fflush(stderr);
        FILE* file = fopen(dir_.file("stderr").c_str(), "w");
        if (file != nullptr) {
            dup2(fileno(file), 2);
            fclose(file);
        }
    }
    ~StandardError() { Restore(); }
    std::string Text() {
        Restore();
        return velkaro::testkit::readFile(dir_.file("stderr"));
    }

private:
    void Restore() {
        if (saved_ < 0) return;
        fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    velkaro::testkit::TempDir dir_;
    int saved_;
};

// The engine's log settings: the folder (ending in '/') and the level.
void SetEngineLog(const std::string& folder, uint32_t level) {
    tagMMVENGINELOGPARAMS log{};
    log.uiLogLevel = level;
    log.uiLogSize = (1u << 20) | 1u;
    log.uiLastWord = 95;
    snprintf(log.acLogPath, sizeof log.acLogPath, "%s/", folder.c_str());
    ASSERT_EQ(VIMO_V_Engine_SetParams(&log), VIMO_V_OK);
}

// Decodes access units with libavcodec; the luma planes of the pictures in order.
std::vector<std::vector<uint8_t>> Decode(const std::vector<std::vector<uint8_t>>& units, uint32_t* w, uint32_t* h) {
    std::vector<std::vector<uint8_t>> out;
    av_log_set_level(AV_LOG_ERROR);  // not its notes on streams of many slices
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            *w = static_cast<uint32_t>(frame->width);
            *h = static_cast<uint32_t>(frame->height);
            std::vector<uint8_t> luma(static_cast<size_t>(frame->width) * frame->height);
            for (int y = 0; y < frame->height; ++y)
                memcpy(&luma[static_cast<size_t>(y) * frame->width], frame->data[0] + y * frame->linesize[0],
                       static_cast<size_t>(frame->width));
            out.push_back(std::move(luma));
        }
    };
    for (const auto& au : units) {
        av_new_packet(pkt, static_cast<int>(au.size()));
        memcpy(pkt->data, au.data(), au.size());
        EXPECT_EQ(avcodec_send_packet(ctx, pkt), 0);
        av_packet_unref(pkt);
        drain();
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    if (sum == 0) return 99;
    return 10 * log10(255.0 * 255.0 * n / sum);
}

class VimoEncoder : public ::testing::Test {
protected:
    void SetUp() override {
        tagMMVENGINELOGPARAMS log{};
        ASSERT_EQ(VIMO_V_Engine_Init(&log), VIMO_V_OK);
        for (Units* units : {&g_units, &g_second}) {
            std::lock_guard<std::mutex> hold(units->lock);
            units->bytes.clear();
            units->sizes.clear();
            units->block = false;
        }
        ASSERT_EQ(VIMO_V_Capture_Create(&capture_, nullptr, 0), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Encoder_Create(&encoder_, 1, 0), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_DFX_SetHookCallback(encoder_, 7, VIMO_V_HOOK_ENCODER_OUTPUT, OnUnit), VIMO_V_OK);
    }
    void TearDown() override {
        g_units.block = false;
        g_second.block = false;
        VIMO_V_Capture_Delete(capture_);
        VIMO_V_Encoder_Delete(encoder_);
        VIMO_V_Engine_Exit();
    }
    void Configure(uint32_t w, uint32_t h, uint32_t profile, uint32_t mode, uint32_t cabac = 0) {
        ASSERT_TRUE(vimotest::Configure(encoder_, w, h, profile, mode, cabac));
    }
    // The projection stream's settings (Baseline, 1200-byte slices) at a frame rate and a rate, its maximum the
    // same.
    void ConfigureShare(uint32_t w, uint32_t h, float fps, uint32_t kbps) {
        Configure(w, h, 66, 0);
        VIMO_V_ENCODER_PARAMS p{};
        ASSERT_EQ(VIMO_V_Encoder_GetParams(encoder_, &p), VIMO_V_OK);
        p.fFrameRate = fps;
        p.uiBitRate = kbps;
        p.uiMaxBitRate = kbps;
        ASSERT_EQ(VIMO_V_Encoder_SetParams(encoder_, &p), VIMO_V_OK);
    }
    void Run() {
        ASSERT_EQ(VIMO_V_Encoder_Start(encoder_), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Capture_Connect(capture_, encoder_), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Capture_Start(capture_), VIMO_V_OK);
    }
    // Feeds frames one at a time, each after the previous unit came out (and, with an interval, no sooner than a
    // capture would deliver it: the rate is held by the frames' times).
    std::vector<std::vector<uint8_t>> Feed(uint32_t w, uint32_t h, int count, int first = 0,
                                           std::chrono::milliseconds interval = 0ms) {
        std::vector<std::vector<uint8_t>> sources;
        const auto start = std::chrono::steady_clock::now();
        for (int i = first; i < first + count; ++i) {
            std::this_thread::sleep_until(start + (i - first) * interval);
            sources.push_back(Picture(w, h, i));
            VIMO_V_FRAME f{VIMO_V_FORMAT_I420, w, h, sources.back().data(), static_cast<uint32_t>(sources.back().size())};
            EXPECT_EQ(VIMO_V_Capture_InputData(capture_, &f), VIMO_V_OK);
            EXPECT_TRUE(WaitUnits(static_cast<size_t>(i + 1)));
        }
        return sources;
    }
    VIMO_V_HANDLE capture_ = 0, encoder_ = 0;

public:
    VIMO_V_HANDLE Capture() const { return capture_; }
    VIMO_V_HANDLE Encoder() const { return encoder_; }
};

TEST_F(VimoEncoder, ProjectionStreamDecodesToTheScaledSource) {
    Configure(640, 360, 66, 0);
    Run();
    const auto sources = Feed(1280, 720, 30, 0, 33ms);  // at the configured 30 a second
    std::lock_guard<std::mutex> hold(g_units.lock);
    ASSERT_EQ(g_units.bytes.size(), 30u);
    const auto first = Nals(g_units.bytes[0]);
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[0].first, 7);
    EXPECT_EQ(first[1].first, 8);
    EXPECT_EQ(first[2].first, 5);
    EXPECT_EQ(g_units.bytes[0][4 + 1], 66);  // SPS profile_idc
    for (size_t i = 0; i < g_units.bytes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_units.sizes[i], std::make_pair(640u, 360u));
        for (const auto& [type, size] : Nals(g_units.bytes[i])) {
            EXPECT_LE(size, 1200u);
            if (i > 0) {
                EXPECT_NE(type, 5);
            }
        }
    }
    uint32_t w = 0, h = 0;
    const auto pictures = Decode(g_units.bytes, &w, &h);
    ASSERT_EQ(pictures.size(), 30u);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 360u);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const auto expected = Scaled(sources[i], 1280, 720, 640, 360);
        const double psnr = Psnr(pictures[i].data(), expected.data(), 640 * 360);
        EXPECT_GE(psnr, 30.0) << "frame " << i;
    }
    VIMO_V_ENCODER_STATISTICS stats{};
    // The coder thread counts a unit after handing it on.
    EXPECT_TRUE(velkaro::testkit::eventually([&] {
        return VIMO_V_Encoder_GetStatistics(encoder_, &stats) == VIMO_V_OK && stats.uiFramesEncoded >= 30u;
    }));
    EXPECT_EQ(stats.uiFramesEncoded, 30u);
    EXPECT_EQ(stats.uiKeyFrames, 1u);
    EXPECT_EQ(stats.uiWidth, 640u);
    EXPECT_GT(stats.ullBytesOut, 1000u);
}

// The output hook can tell when the picture of the unit in hand was captured: its input, or the time its caller
// told it was taken (a time still to come is its input's), not its coding. The value cannot be set.
std::atomic<VIMO_V_HANDLE> g_capturedOf{0};
std::vector<uint64_t> g_capturedMs;  // under g_units.lock

void OnUnitCaptured(uint64_t user, uint32_t point, VIMO_V_FRAME* frame) {
    // Read after the test let the hook go, when the next picture may have gone in meanwhile.
    g_units.inHook = true;
    while (g_units.block) std::this_thread::sleep_for(1ms);
    uint64_t ms = 0;
    EXPECT_EQ(VIMO_V_Encoder_GetHighExtAttribute(g_capturedOf.load(), VIMO_V_ENCODER_HOOK_CAPTURED_MS, &ms), VIMO_V_OK);
    {
        std::lock_guard<std::mutex> hold(g_units.lock);
        g_capturedMs.push_back(ms);
    }
    OnUnit(user, point, frame);
}

uint64_t SteadyMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

TEST_F(VimoEncoder, TheOutputHookTellsWhenItsPictureWasCaptured) {
    uint64_t ms = 1;
    EXPECT_EQ(VIMO_V_Encoder_GetHighExtAttribute(encoder_, VIMO_V_ENCODER_HOOK_CAPTURED_MS, &ms), VIMO_V_OK);
    EXPECT_EQ(ms, 0u) << "nothing coded yet";
    EXPECT_EQ(VIMO_V_Encoder_SetHighExtAttribute(encoder_, VIMO_V_ENCODER_HOOK_CAPTURED_MS, &ms), VIMO_V_ERR_PARAM);
    g_capturedOf = encoder_;
    g_capturedMs.clear();
    ASSERT_EQ(VIMO_V_DFX_SetHookCallback(encoder_, 7, VIMO_V_HOOK_ENCODER_OUTPUT, OnUnitCaptured), VIMO_V_OK);
    Configure(320, 180, 66, 0);
    Run();
    // The hook holds the unit while the next picture goes in: each unit still tells its own picture's time.
    g_units.block = true;
    std::vector<uint64_t> before, after;
    std::vector<std::vector<uint8_t>> sources;
    for (int i = 0; i < 3; ++i) {
        sources.push_back(Picture(320, 180, i));
        const uint32_t size = static_cast<uint32_t>(sources.back().size());
        VIMO_V_FRAME f{VIMO_V_FORMAT_I420, 320, 180, sources.back().data(), size};
        before.push_back(SteadyMs());
        if (i == 0) {
            ASSERT_EQ(VIMO_V_Capture_InputData(capture_, &f), VIMO_V_OK);
        } else {
            ASSERT_EQ(VIMO_V_Capture_InputDataAt(capture_, &f, i == 1 ? before.back() - 500 : before.back() + 60000),
                      VIMO_V_OK);
        }
        after.push_back(SteadyMs());
        if (i == 0) {
            ASSERT_TRUE(velkaro::testkit::eventually([] { return g_units.inHook.load(); }, 10000));
        }
        if (i == 1) {
            // The second waits in the encoder's slot; a third would take its place.
            g_units.block = false;
            ASSERT_TRUE(WaitUnits(2));
        }
    }
    ASSERT_TRUE(WaitUnits(3));
    std::lock_guard<std::mutex> hold(g_units.lock);
    ASSERT_EQ(g_capturedMs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        if (i == 1) {
            EXPECT_EQ(g_capturedMs[i], before[i] - 500);
            continue;
        }
        EXPECT_GE(g_capturedMs[i], before[i]);
        EXPECT_LE(g_capturedMs[i], after[i]);
    }
}

// A screen that takes its own frames asks how long until the encoder is ready for the next: 0 while it waits for
// one, at least 1 while a frame waits in its slot (a frame taken now would replace it).
TEST_F(VimoEncoder, TheCaptureTellsWhenItsEncoderIsReadyForAFrame) {
    uint32_t ms = 7;
    EXPECT_EQ(VIMO_V_Capture_GetEncoderWaitMs(capture_, nullptr), VIMO_V_ERR_PARAM);
    VIMO_V_HANDLE gone = 0;
    ASSERT_EQ(VIMO_V_Capture_Create(&gone, nullptr, 0), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Capture_Delete(gone), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Capture_GetEncoderWaitMs(gone, &ms), VIMO_V_ERR_HANDLE);
    Configure(320, 180, 66, 0);
    Run();
    ASSERT_EQ(VIMO_V_Capture_GetEncoderWaitMs(capture_, &ms), VIMO_V_OK);
    EXPECT_EQ(ms, 0u) << "no frame yet";
    g_units.block = true;
    std::vector<std::vector<uint8_t>> sources;
    for (int i = 0; i < 2; ++i) {
        sources.push_back(Picture(320, 180, i));
        VIMO_V_FRAME f{VIMO_V_FORMAT_I420, 320, 180, sources.back().data(),
                       static_cast<uint32_t>(sources.back().size())};
        ASSERT_EQ(VIMO_V_Capture_InputData(capture_, &f), VIMO_V_OK);
        if (i == 0) {
            ASSERT_TRUE(velkaro::testkit::eventually([] { return g_units.inHook.load(); }, 10000));
        }
    }
    // The second frame waits for the coder (in the capture's slot or the encoder's, however soon it was delivered).
    ASSERT_EQ(VIMO_V_Capture_GetEncoderWaitMs(capture_, &ms), VIMO_V_OK);
    EXPECT_GE(ms, 1u) << "a frame waits";
    g_units.block = false;
    ASSERT_TRUE(WaitUnits(2));
    EXPECT_TRUE(velkaro::testkit::eventually(
        [&] { return VIMO_V_Capture_GetEncoderWaitMs(capture_, &ms) == VIMO_V_OK && ms == 0; }, 10000))
        << ms << " ms once both are coded";
}

TEST_F(VimoEncoder, ForcedKeyFrameMainProfileCabacAndInputSize) {
    Configure(0, 0, 77, 1, 1);  // no size: the input's
    Run();
    Feed(320, 240, 5);
    ASSERT_EQ(VIMO_V_Encoder_ForceKeyFrame(encoder_), VIMO_V_OK);
    Feed(320, 240, 3, 5);
    // A later input of another size is scaled to the size the coder opened at.
    Feed(640, 480, 2, 8);
    std::lock_guard<std::mutex> hold(g_units.lock);
    EXPECT_EQ(g_units.bytes[0][4 + 1], 77);
    std::vector<size_t> idr;
    for (size_t i = 0; i < g_units.bytes.size(); ++i)
        for (const auto& nal : Nals(g_units.bytes[i]))
            if (nal.first == 5 && (idr.empty() || idr.back() != i)) idr.push_back(i);
    EXPECT_EQ(idr, (std::vector<size_t>{0, 5}));
    bool idr5 = false;
    for (const auto& nal : Nals(g_units.bytes[5])) idr5 |= nal.first == 5;
    EXPECT_TRUE(idr5);
    EXPECT_EQ(g_units.sizes.back(), std::make_pair(320u, 240u));
    uint32_t w = 0, h = 0;
    EXPECT_EQ(Decode(g_units.bytes, &w, &h).size(), 10u);
}

TEST_F(VimoEncoder, Refusals) {
    VIMO_V_ENCODER_PARAMS p{};
    p.uiCodecType = VIMO_V_ENCODER_H264;
    p.fFrameRate = 30;
    struct Case {
        const char* name;
        uint32_t codec, w, h;
        float rate;
        int32_t result;
    };
    const Case cases[] = {
        {"H.263", VIMO_V_ENCODER_H263, 352, 288, 30, VIMO_V_ERR_UNSUPPORTED},
        {"H.265", VIMO_V_ENCODER_H265, 352, 288, 30, VIMO_V_ERR_UNSUPPORTED},
        {"hardware", VIMO_V_ENCODER_H264_HD, 352, 288, 30, VIMO_V_ERR_UNSUPPORTED},
        {"too wide", VIMO_V_ENCODER_H264, 1922, 1080, 30, VIMO_V_ERR_PARAM},
        {"too tall", VIMO_V_ENCODER_H264, 1920, 1090, 30, VIMO_V_ERR_PARAM},
        {"odd", VIMO_V_ENCODER_H264, 353, 288, 30, VIMO_V_ERR_PARAM},
        {"one side", VIMO_V_ENCODER_H264, 352, 0, 30, VIMO_V_ERR_PARAM},
        {"rate", VIMO_V_ENCODER_H264, 352, 288, 121, VIMO_V_ERR_PARAM},
        {"largest", VIMO_V_ENCODER_H264, 1920, 1088, 60, VIMO_V_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p.uiCodecType = c.codec;
        p.uiWidth = c.w;
        p.uiHeight = c.h;
        p.fFrameRate = c.rate;
        EXPECT_EQ(VIMO_V_Encoder_SetParams(encoder_, &p), c.result);
    }
    VIMO_V_ENCODER_H264_PARAMS h264{};
    h264.uiProfile = 88;
    EXPECT_EQ(VIMO_V_Encoder_SetH264Params(encoder_, &h264), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Encoder_SetParams(encoder_, nullptr), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Encoder_SetSendBitrateRange(encoder_, 500, 400), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Encoder_Stop(encoder_), VIMO_V_ERR_STATE);
    EXPECT_EQ(VIMO_V_Encoder_Start(0x42), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Capture_Connect(capture_, capture_), VIMO_V_ERR_HANDLE);
    // Frames above the coder's maximum with no size configured: ACoderThatCannotBeSetUpSaysSoOnce.
}

TEST_F(VimoEncoder, BusyHookNeverBlocksTheInputAndRatesApplyAtOnce) {
    Configure(320, 240, 66, 0);
    Run();
    Feed(320, 240, 1);
    g_units.block = true;
    std::vector<uint8_t> frame = Picture(320, 240, 3);
    VIMO_V_FRAME f{VIMO_V_FORMAT_I420, 320, 240, frame.data(), static_cast<uint32_t>(frame.size())};
    ASSERT_EQ(VIMO_V_Capture_InputData(capture_, &f), VIMO_V_OK);
    const auto wait_until = std::chrono::steady_clock::now() + 5s;
    while (!g_units.inHook && std::chrono::steady_clock::now() < wait_until) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(g_units.inHook.load());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(VIMO_V_Capture_InputData(capture_, &f), VIMO_V_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    ASSERT_EQ(VIMO_V_Encoder_SetAssignedTMMBR(encoder_, 300), VIMO_V_OK);
    VIMO_V_ENCODER_STATISTICS stats{};
    ASSERT_EQ(VIMO_V_Encoder_GetStatistics(encoder_, &stats), VIMO_V_OK);
    EXPECT_EQ(stats.uiBitRate, 300u);
    ASSERT_EQ(VIMO_V_Encoder_SetSendBitrateRange(encoder_, 400, 0), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Encoder_GetStatistics(encoder_, &stats), VIMO_V_OK);
    EXPECT_EQ(stats.uiBitRate, 400u);
    // Deleting while the hook runs waits for it.
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        EXPECT_EQ(VIMO_V_Encoder_Delete(encoder_), VIMO_V_OK);
        deleted = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(deleted.load());
    g_units.block = false;
    deleter.join();
    EXPECT_EQ(VIMO_V_Encoder_Delete(encoder_), VIMO_V_ERR_HANDLE);
    // The capture no longer feeds the deleted encoder.
    EXPECT_EQ(VIMO_V_Capture_Disconnect(capture_, encoder_), VIMO_V_ERR_NOT_FOUND);
    EXPECT_EQ(VIMO_V_Capture_InputData(capture_, &f), VIMO_V_OK);
}

// Both encoders of one capture code every frame it delivers, whole, and its snapshot is of the last one, while the
// three hold the frames at once; an encoder kept busy in its hook holds the first encoder's frames back from
// nobody and then codes the latest frame, intact after the frames that went past it.
TEST_F(VimoEncoder, OneCaptureFeedsTwoEncodersAndItsSnapshot) {
    VIMO_V_HANDLE second = 0;
    ASSERT_EQ(VIMO_V_Encoder_Create(&second, 1, 0), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_DFX_SetHookCallback(second, 8, VIMO_V_HOOK_ENCODER_OUTPUT, OnUnit), VIMO_V_OK);
    ASSERT_TRUE(vimotest::Configure(second, 320, 240, 66, 1));
    Configure(320, 240, 66, 1);
    ASSERT_EQ(VIMO_V_Encoder_Start(second), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Capture_Connect(capture_, second), VIMO_V_OK);
    Run();
    std::vector<std::vector<uint8_t>> sources;
    auto input = [&](int n) {
        sources.push_back(Picture(320, 240, n));
        std::vector<uint8_t>& bytes = sources.back();
        VIMO_V_FRAME f{VIMO_V_FORMAT_I420, 320, 240, bytes.data(), static_cast<uint32_t>(bytes.size())};
        EXPECT_EQ(VIMO_V_Capture_InputData(capture_, &f), VIMO_V_OK);
    };
    for (int i = 0; i < 6; ++i) {
        input(i);
        ASSERT_TRUE(WaitUnits(static_cast<size_t>(i + 1)));
        ASSERT_TRUE(WaitUnits(static_cast<size_t>(i + 1), 10s, g_second));
    }
    std::vector<uint8_t> file(1 << 18);
    VIMO_V_FRAME snap{VIMO_V_FORMAT_PICTURE, 0, 0, file.data(), static_cast<uint32_t>(file.size())};
    ASSERT_EQ(VIMO_V_Capture_GetSnapshot(capture_, &snap), VIMO_V_OK);
    EXPECT_EQ(snap.uiWidth, 320u);
    EXPECT_EQ(snap.uiHeight, 240u);
    // The first encoder stays in its hook with frame 6 while frames 7 to 11 reach the second one.
    g_units.block = true;
    input(6);
    ASSERT_TRUE(velkaro::testkit::eventually([] { return g_units.inHook.load(); }));
    ASSERT_TRUE(WaitUnits(7, 10s, g_second));
    for (int i = 7; i < 12; ++i) {
        input(i);
        ASSERT_TRUE(WaitUnits(static_cast<size_t>(i + 1), 10s, g_second));
    }
    // Every frame delivered to both slots before the first encoder goes on.
    ASSERT_TRUE(velkaro::testkit::eventually([&] {
        VIMO_V_CAPTURE_CHR_STATISTICS stats{};
        return VIMO_V_Capture_GetChrStatistics(capture_, &stats) == VIMO_V_OK && stats.uiFramesOut >= 12u;
    }));
    g_units.block = false;
    ASSERT_TRUE(WaitUnits(8));
    EXPECT_FALSE(WaitUnits(9, 200ms)) << "frames 7 to 10 were replaced in the first encoder's slot";
    const std::vector<int> firstShown = {0, 1, 2, 3, 4, 5, 6, 11};
    for (Units* units : {&g_units, &g_second}) {
        SCOPED_TRACE(units == &g_units ? "first encoder" : "second encoder");
        std::lock_guard<std::mutex> hold(units->lock);
        uint32_t w = 0, h = 0;
        const auto pictures = Decode(units->bytes, &w, &h);
        ASSERT_EQ(pictures.size(), units == &g_units ? firstShown.size() : sources.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            const int n = units == &g_units ? firstShown[i] : static_cast<int>(i);
            const double psnr = Psnr(pictures[i].data(), sources[static_cast<size_t>(n)].data(), 320 * 240);
            EXPECT_GE(psnr, 30.0) << "frame " << n;
        }
    }
    EXPECT_EQ(VIMO_V_Encoder_Delete(second), VIMO_V_OK);
}

// The coder's messages reach the engine's log with their level, one line each, and never the process's standard
// error: at level 0 no log is written, at 2 errors and warnings only, at 4 the debugging lines too.
TEST_F(VimoEncoder, CoderMessagesGoToTheEngineLogAtTheirLevel) {
    struct Case {
        uint32_t level;
        std::vector<std::string> allowed;  // the level texts a line may carry
        bool debugging;                     // the coder's debugging lines are there
    };
    const Case cases[] = {
        {0, {}, false},
        {2, {"[Err]", "[War]"}, false},
        {4, {"[Err]", "[War]", "[Inf]", "[Dbg]"}, true},
    };
    StandardError console;
    Run();
    size_t units = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        velkaro::testkit::TempDir logs;
        SetEngineLog(logs.path(), c.level);
        // A new coder, which starts under the new level; at 720p with threads of its own, whose messages end in
        // a line end of theirs.
        Configure(1280, 720, 66, 0);
        Feed(1280, 720, 3, static_cast<int>(units));
        units += 3;
        const std::string path = logs.file("vimo_video.log");
        if (c.level == 0) {
            EXPECT_NE(access(path.c_str(), F_OK), 0) << "a log at level 0";
            continue;
        }
        const std::string text = velkaro::testkit::readFile(path);
        EXPECT_EQ(text.find("[Dbg][VIMO] [x264]") != std::string::npos, c.debugging) << text;
        size_t begin = 0;
        while (begin < text.size()) {
            const size_t end = std::min(text.find('\n', begin), text.size());
            const std::string line = text.substr(begin, end - begin);
            bool known = false;
            for (const std::string& level : c.allowed) known |= line.find("]" + level + "[VIMO] ") != std::string::npos;
            EXPECT_TRUE(known) << line;
            begin = end + 1;
        }
    }
    EXPECT_EQ(console.Text().find("x264"), std::string::npos);
}

// The coder's lines as its log sink receives them, at the engine's levels.
std::mutex g_linesLock;
std::vector<std::pair<uint32_t, std::string>> g_lines;
void KeepLine(uint32_t level, const char* line) {
    std::lock_guard<std::mutex> hold(g_linesLock);
    g_lines.emplace_back(level, line);
}

// x264's account of a picture larger than its buffer held (a share's first picture, a screen turning busy) is
// information, not a warning: here a hard first picture at 20 kbit/s, whose buffer holds a twenty-fifth of it. The
// coder's other lines keep their levels.
TEST(VimoCoderLog, AVbvUnderflowIsInformation) {
    {
        std::lock_guard<std::mutex> hold(g_linesLock);
        g_lines.clear();
    }
    vimo::CoderStream stream;
    stream.width = 640;
    stream.height = 360;
    stream.fps = 25;
    stream.kbps = 20;
    stream.logLevel = 4;
    stream.log = KeepLine;
    std::unique_ptr<vimo::H264Coder> coder;
    ASSERT_EQ(vimo::H264Coder::Open(stream, &coder), VIMO_V_OK);
    vimo::CodedUnit unit;
    for (int n = 0; n < 3; ++n) {
        std::vector<uint8_t> frame = vimotest::HardPicture(640, 360, n);
        ASSERT_TRUE(coder->Encode(frame.data(), static_cast<uint64_t>(n) * 40, 0.04, n == 0, unit));
    }
    coder.reset();
    std::lock_guard<std::mutex> hold(g_linesLock);
    bool underflow = false, summary = false;
    for (const auto& [level, line] : g_lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.rfind("[x264] ", 0), 0u);
        if (line.find("VBV underflow") != std::string::npos) {
            underflow = true;
            EXPECT_EQ(level, 3u);
        }
        if (line.find("frame I:") != std::string::npos) {
            summary = true;
            EXPECT_EQ(level, 3u);
        }
        EXPECT_NE(level, 1u);  // nothing went wrong
    }
    EXPECT_TRUE(underflow);
    EXPECT_TRUE(summary);
}

// Frames make(i) fed as a capture delivers them, one each interval from now, each coded or left out before the next
// comes so that none is replaced in the encoder's slot; the seconds from the first frame to the end of the last
// one's interval.
double FeedPaced(VIMO_V_HANDLE capture, VIMO_V_HANDLE encoder, uint32_t w, uint32_t h, int frames,
                 std::chrono::milliseconds interval, const std::function<std::vector<uint8_t>(int)>& make,
                 std::vector<double>* fedAt = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    for (int i = 0; i < frames; ++i) {
        // The capture's frame clock: the rate control paces itself by the frames' times.
        std::this_thread::sleep_until(start + i * interval);
        std::vector<uint8_t> frame = make(i);
        VIMO_V_FRAME f{VIMO_V_FORMAT_I420, w, h, frame.data(), static_cast<uint32_t>(frame.size())};
        last = std::chrono::steady_clock::now();
        if (fedAt) fedAt->push_back(std::chrono::duration<double>(last - start).count());
        EXPECT_EQ(VIMO_V_Capture_InputData(capture, &f), VIMO_V_OK);
        const bool done = velkaro::testkit::eventually([&] {
            VIMO_V_ENCODER_STATISTICS stats{};
            return VIMO_V_Encoder_GetStatistics(encoder, &stats) == VIMO_V_OK &&
                   stats.uiFramesEncoded + stats.uiFramesDropped >= static_cast<uint32_t>(i + 1);
        });
        EXPECT_TRUE(done) << "frame " << i;
        if (!done) break;
    }
    return std::chrono::duration<double>(last - start + interval).count();
}

// A unit the engine wrote to repeat the picture before: one P slice whose slice type is written as 0, where x264
// writes its P slices as 5 (every slice of the picture P). A picture x264 coded all but skipped can be as small.
bool IsRepeat(const std::vector<uint8_t>& unit) {
    const auto nals = Nals(unit);
    if (nals.size() != 1 || nals[0].first != 1) return false;
    size_t at = 0;
    while (at < unit.size() && unit[at] == 0) ++at;
    // Behind the start code and the NAL header: first_mb_in_slice 0 ("1"), then slice_type 0 ("1").
    return at + 2 < unit.size() && (unit[at + 2] & 0xC0) == 0xC0;
}

// The asked rate on a hard picture: 5 s of frames at 50 a second, as a capture delivers them, to an encoder set for
// 25 at 640 x 360 with 1600 kbit/s asked (1200-byte slices, as the projection stream): the coder spends each frame's
// share of 25 a second, twice the rate by the clock, and the rate is held by leaving frames out: within 1.2 times
// the rate from the first picture on, and not far below it. Where the far end wants a picture for every frame (no
// wireless skipping) every frame is an access unit, those left out a repeat of the picture before; with wireless
// skipping they go as nothing. Every unit decodes (libavcodec), and the coder's messages reach the engine's log.
struct RateCase {
    const char* name;
    uint8_t wirelessSkip;
};

class VimoEncoderRate : public VimoEncoder, public ::testing::WithParamInterface<RateCase> {};

TEST_P(VimoEncoderRate, HoldsTheAskedRateOnAHardPicture) {
    constexpr uint32_t kWidth = 640, kHeight = 360, kKbps = 1600;
    constexpr int kFrames = 250;
    constexpr auto kInterval = 20ms;
    velkaro::testkit::TempDir logs;
    SetEngineLog(logs.path(), 3);
    Configure(kWidth, kHeight, 66, 0);
    VIMO_V_ENCODER_PARAMS p{};
    ASSERT_EQ(VIMO_V_Encoder_GetParams(encoder_, &p), VIMO_V_OK);
    p.fFrameRate = 25;
    p.uiBitRate = kKbps;
    p.uiMaxBitRate = 2 * kKbps;
    ASSERT_EQ(VIMO_V_Encoder_SetParams(encoder_, &p), VIMO_V_OK);
    const uint8_t skip = GetParam().wirelessSkip;
    ASSERT_EQ(VIMO_V_Encoder_SetHighExtAttribute(encoder_, VIMO_V_ENCODER_WIRELESS_SKIP, &skip), VIMO_V_OK);
    Run();
    const double seconds = FeedPaced(capture_, encoder_, kWidth, kHeight, kFrames, kInterval,
                                     [&](int i) { return vimotest::HardPicture(kWidth, kHeight, i); });
    ASSERT_FALSE(HasFailure());
    std::lock_guard<std::mutex> hold(g_units.lock);
    size_t bytes = 0, repeats = 0;
    for (const auto& unit : g_units.bytes) {
        bytes += unit.size();
        if (IsRepeat(unit)) ++repeats;
    }
    const double kbps = static_cast<double>(bytes) * 8 / seconds / 1000;
    EXPECT_LE(kbps, 1.2 * kKbps) << bytes << " bytes in " << seconds << " s";
    // A machine too busy to code 50 pictures a second (a race-check build beside other work) feeds the encoder
    // fewer than it was told: the rate is still held, but what it spends and its frame rate warning tell of the
    // machine, not of the rate control.
    const bool paced = seconds <= 1.25 * std::chrono::duration<double>(kFrames * kInterval).count();
    if (paced) {
        EXPECT_GE(kbps, 0.5 * kKbps) << bytes << " bytes in " << seconds << " s";
    }
    uint32_t w = 0, h = 0;
    const auto pictures = Decode(g_units.bytes, &w, &h);
    EXPECT_EQ(pictures.size(), g_units.bytes.size());
    if (skip == 0) {
        EXPECT_EQ(g_units.bytes.size(), static_cast<size_t>(kFrames));
        // Fed slower than twice the frame rate, the coder may hold the rate alone, leaving no frame out.
        if (paced) {
            EXPECT_GT(repeats, 0u) << "the picture was not hard enough to leave a frame out (" << seconds
                                   << " s of frames)";
        }
        for (size_t i = 1; i < g_units.bytes.size() && i < pictures.size(); ++i)
            if (IsRepeat(g_units.bytes[i])) {
                EXPECT_TRUE(pictures[i] == pictures[i - 1])
                    << "repeat " << i << " (" << g_units.bytes[i].size() << " bytes) after a unit of "
                    << g_units.bytes[i - 1].size() << " bytes";
            }
    } else {
        if (paced) {
            EXPECT_LT(g_units.bytes.size(), static_cast<size_t>(kFrames)) << seconds << " s of frames";
        }
        EXPECT_EQ(repeats, 0u);
    }
    const std::string text = velkaro::testkit::readFile(logs.file("vimo_video.log"));
    EXPECT_NE(text.find("[x264]"), std::string::npos);
    if (paced) {
        EXPECT_EQ(text.find("framerate"), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Policies, VimoEncoderRate,
                         ::testing::Values(RateCase{"EveryFrame", 0}, RateCase{"WirelessSkipping", 1}),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// A share that starts on a busy page scrolling sideways (the painter's picture of small coloured text, 10 pixels a
// frame) at 1280 x 720, 25 frames a second and 3,400 kbit/s (the bits a pixel of the policy's 1080p at 7,600), with
// 1200-byte slices as the projection stream: from the first second on, every second within 1.2 times the rate and at
// least 15 new pictures in it (the rest repeats), every unit decodable. (A coder that codes its first picture at a QP
// from the rate alone sends it and the next few at several times the rate, then repeats for seconds.)
TEST_F(VimoEncoder, AShareThatStartsOnAScrollingPageHoldsItsRateAndKeepsItsPicturesFromTheFirstSecond) {
    constexpr uint32_t kWidth = 1280, kHeight = 720, kKbps = 3400;
    constexpr int kSeconds = 3, kRate = 25;
    constexpr auto kInterval = 40ms;
    Configure(kWidth, kHeight, 66, 0);
    VIMO_V_ENCODER_PARAMS p{};
    ASSERT_EQ(VIMO_V_Encoder_GetParams(encoder_, &p), VIMO_V_OK);
    p.fFrameRate = kRate;
    p.uiBitRate = kKbps;
    p.uiMaxBitRate = kKbps * 8000 / 7600;
    ASSERT_EQ(VIMO_V_Encoder_SetParams(encoder_, &p), VIMO_V_OK);
    // The page once, then each frame the page moved on: luma 10 pixels, chroma 5.
    const std::vector<uint32_t> rgb = velkaro::testkit::BusyPicture(kWidth, kHeight);
    std::vector<uint8_t> page(kWidth * kHeight * 3 / 2);
    uint8_t* const pu = page.data() + kWidth * kHeight;
    uint8_t* const pv = pu + kWidth * kHeight / 4;
    libyuv::ARGBToI420(reinterpret_cast<const uint8_t*>(rgb.data()), kWidth * 4, page.data(), kWidth, pu, kWidth / 2,
                       pv, kWidth / 2, kWidth, kHeight);
    auto scrolled = [&](int n) {
        std::vector<uint8_t> f(page.size());
        auto plane = [&](const uint8_t* from, uint8_t* to, uint32_t w, uint32_t h, uint32_t by) {
            by %= w;
            for (uint32_t y = 0; y < h; ++y) {
                memcpy(to + y * w, from + y * w + by, w - by);
                memcpy(to + y * w + (w - by), from + y * w, by);
            }
        };
        plane(page.data(), f.data(), kWidth, kHeight, 10u * static_cast<uint32_t>(n));
        plane(pu, f.data() + kWidth * kHeight, kWidth / 2, kHeight / 2, 5u * static_cast<uint32_t>(n));
        plane(pv, f.data() + kWidth * kHeight * 5 / 4, kWidth / 2, kHeight / 2, 5u * static_cast<uint32_t>(n));
        return f;
    };
    Run();
    std::vector<double> fedAt;
    const double seconds =
        FeedPaced(capture_, encoder_, kWidth, kHeight, kSeconds * kRate, kInterval, scrolled, &fedAt);
    ASSERT_FALSE(HasFailure());
    std::lock_guard<std::mutex> hold(g_units.lock);
    // A unit for every frame, the frames a capture interval apart: unit i went out at 40 ms times i.
    ASSERT_EQ(g_units.bytes.size(), static_cast<size_t>(kSeconds * kRate));
    const bool paced = seconds <= 1.25 * kSeconds;
    for (int second = 0; second < kSeconds; ++second) {
        SCOPED_TRACE("second " + std::to_string(second));
        size_t bytes = 0;
        int fresh = 0;
        for (int i = second * kRate; i < (second + 1) * kRate; ++i) {
            bytes += g_units.bytes[static_cast<size_t>(i)].size();
            if (g_units.bytes[static_cast<size_t>(i)].size() >= 64) ++fresh;
        }
        // The coder spends by the frames' own times: a loaded machine that fed this second's frames late gave them
        // longer than a second, and the rate of that time.
        const size_t next = static_cast<size_t>((second + 1) * kRate);
        const double end = next < fedAt.size() ? fedAt[next] : seconds;
        const double span = std::max(1.0, end - fedAt[static_cast<size_t>(second * kRate)]);
        EXPECT_LE(static_cast<double>(bytes) * 8 / 1000, 1.2 * kKbps * span) << bytes << " bytes in " << span << " s";
        // A machine too busy to code 25 pictures a second feeds fewer frames: what it leaves out is the machine's.
        if (paced) {
            EXPECT_GE(fresh, 15) << "new pictures";
        }
    }
    uint32_t w = 0, h = 0;
    EXPECT_EQ(Decode(g_units.bytes, &w, &h).size(), g_units.bytes.size());
}

// ---- The rate of pictures that come slowly, the first picture, a coder that cannot be set up ----

// x264 as its own command line codes a share's pictures, for comparison: its fastest settings with no delay, Baseline,
// the asked rate within the same buffer of a fifth of a second, each picture at its own time (x264 then holds one
// back, to know how long it stands), the engine's threads and the projection stream's slices (1200-byte packets
// less the RTP header and the repeats' growth). Annex-B units in the pictures' order.
class ReferenceX264 {
public:
    static constexpr uint32_t kSliceBytes = 1200 - 12 - 4;
    ReferenceX264(uint32_t w, uint32_t h, float fps, uint32_t kbps) : w_(w), h_(h) {
        x264_param_t x;
        EXPECT_EQ(x264_param_default_preset(&x, "ultrafast", "zerolatency"), 0);
        x.i_log_level = X264_LOG_NONE;
        x.i_width = static_cast<int>(w);
        x.i_height = static_cast<int>(h);
        x.i_csp = X264_CSP_I420;
        x.i_threads = vimo::CoderThreads(w, h);
        x.i_fps_num = static_cast<uint32_t>(std::lround(fps * 1000));
        x.i_fps_den = 1000;
        x.b_vfr_input = 1;
        x.i_timebase_num = 1;
        x.i_timebase_den = 1000;
        x.rc.i_rc_method = X264_RC_ABR;
        x.rc.i_bitrate = static_cast<int>(kbps);
        x.rc.i_vbv_max_bitrate = static_cast<int>(kbps);
        x.rc.i_vbv_buffer_size = static_cast<int>(kbps / 5);
        x.b_annexb = 1;
        x.i_slice_max_size = static_cast<int>(kSliceBytes);
        EXPECT_EQ(x264_param_apply_profile(&x, "baseline"), 0);
        enc_ = x264_encoder_open(&x);
        EXPECT_NE(enc_, nullptr);
    }
    ~ReferenceX264() {
        if (enc_ != nullptr) x264_encoder_close(enc_);
    }
    void Encode(std::vector<uint8_t>& i420, uint64_t ms) {
        if (enc_ == nullptr) return;
        x264_picture_t pic, out;
        x264_picture_init(&pic);
        pic.img.i_csp = X264_CSP_I420;
        pic.img.i_plane = 3;
        pic.img.plane[0] = i420.data();
        pic.img.plane[1] = i420.data() + w_ * h_;
        pic.img.plane[2] = i420.data() + w_ * h_ * 5 / 4;
        pic.img.i_stride[0] = static_cast<int>(w_);
        pic.img.i_stride[1] = pic.img.i_stride[2] = static_cast<int>(w_ / 2);
        pic.i_pts = static_cast<int64_t>(ms);
        Take(&pic, &out);
    }
    // Every unit, the one held back too.
    std::vector<std::vector<uint8_t>> Finish() {
        x264_picture_t out;
        while (enc_ != nullptr && x264_encoder_delayed_frames(enc_) > 0) Take(nullptr, &out);
        return units_;
    }

private:
    void Take(x264_picture_t* pic, x264_picture_t* out) {
        x264_nal_t* nal = nullptr;
        int count = 0;
        if (x264_encoder_encode(enc_, &nal, &count, pic, out) <= 0) return;
        std::vector<uint8_t> unit;
        for (int n = 0; n < count; ++n) unit.insert(unit.end(), nal[n].p_payload, nal[n].p_payload + nal[n].i_payload);
        units_.push_back(std::move(unit));
    }
    uint32_t w_, h_;
    x264_t* enc_ = nullptr;
    std::vector<std::vector<uint8_t>> units_;
};

// The painter's page (testkit/painted_picture.h) as I420, and as it stands ms into its scrolling.
struct Page {
    uint32_t w, h;
    std::vector<uint8_t> i420;
    Page(uint32_t width, uint32_t height) : w(width), h(height), i420(width * height * 3 / 2) {
        const std::vector<uint32_t> rgb = velkaro::testkit::BusyPicture(static_cast<int>(w), static_cast<int>(h));
        libyuv::ARGBToI420(reinterpret_cast<const uint8_t*>(rgb.data()), static_cast<int>(w * 4), i420.data(),
                           static_cast<int>(w), i420.data() + w * h, static_cast<int>(w / 2),
                           i420.data() + w * h * 5 / 4, static_cast<int>(w / 2), static_cast<int>(w),
                           static_cast<int>(h));
    }
    std::vector<uint8_t> Scrolled(long long ms) const {
        const uint32_t by = static_cast<uint32_t>(
                                velkaro::testkit::LayoutAt(ms, static_cast<int>(w), static_cast<int>(h), false).offset) &
                            ~1u;
        std::vector<uint8_t> f(i420.size());
        auto plane = [](const uint8_t* from, uint8_t* to, uint32_t pw, uint32_t ph, uint32_t shift) {
            for (uint32_t y = 0; y < ph; ++y) {
                memcpy(to + y * pw, from + y * pw + shift, pw - shift);
                memcpy(to + y * pw + (pw - shift), from + y * pw, shift);
            }
        };
        plane(i420.data(), f.data(), w, h, by);
        plane(i420.data() + w * h, f.data() + w * h, w / 2, h / 2, by / 2);
        plane(i420.data() + w * h * 5 / 4, f.data() + w * h * 5 / 4, w / 2, h / 2, by / 2);
        return f;
    }
};

// A share's pictures as a capture that brings them at pictures a second hands them in, each once the one before it
// went out, the engine's encoder and x264 coding the same pictures at the times they came; the luma PSNR of each
// decoded picture against its own, and each whole second's bits, by the pictures' times.
struct Paced {
    std::vector<double> ours, theirs;  // dB, picture by picture
    std::vector<double> secondKbit;    // ours
    std::vector<uint64_t> ms;          // each picture's time from the first
};

Paced FeedAndCompare(VIMO_V_HANDLE capture, VIMO_V_HANDLE encoder, uint32_t w, uint32_t h, float fps, uint32_t kbps,
                     double picturesPerSecond, double seconds,
                     const std::function<std::vector<uint8_t>(long long ms)>& picture) {
    Paced out;
    ReferenceX264 reference(w, h, fps, kbps);
    std::vector<std::vector<uint8_t>> sources;
    const auto interval = std::chrono::duration<double>(1.0 / picturesPerSecond);
    const int count = static_cast<int>(seconds * picturesPerSecond);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(i * interval));
        const auto at = std::chrono::steady_clock::now();
        const uint64_t ms = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count());
        sources.push_back(picture(static_cast<long long>(ms)));
        VIMO_V_FRAME f{VIMO_V_FORMAT_I420, w, h, sources.back().data(), static_cast<uint32_t>(sources.back().size())};
        EXPECT_EQ(VIMO_V_Capture_InputData(capture, &f), VIMO_V_OK);
        const bool done = velkaro::testkit::eventually([&] {
            VIMO_V_ENCODER_STATISTICS stats{};
            return VIMO_V_Encoder_GetStatistics(encoder, &stats) == VIMO_V_OK &&
                   stats.uiFramesEncoded + stats.uiFramesDropped >= static_cast<uint32_t>(i + 1);
        });
        EXPECT_TRUE(done) << "picture " << i;
        if (!done) return out;
        // x264 gets the time the engine gave the picture, not the time the test meant: on a loaded machine making
        // the picture may take a good part of its interval.
        uint64_t capturedMs = 0;
        EXPECT_EQ(VIMO_V_Encoder_GetHighExtAttribute(encoder, VIMO_V_ENCODER_HOOK_CAPTURED_MS, &capturedMs), VIMO_V_OK);
        const uint64_t startMs = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count());
        const uint64_t codedMs = capturedMs >= startMs ? capturedMs - startMs : ms;
        out.ms.push_back(codedMs);
        reference.Encode(sources.back(), codedMs);
    }
    std::vector<std::vector<uint8_t>> units;
    {
        std::lock_guard<std::mutex> hold(g_units.lock);
        units = g_units.bytes;
    }
    EXPECT_EQ(units.size(), sources.size()) << "a unit for every picture";
    out.secondKbit.assign(static_cast<size_t>(out.ms.back() / 1000 + 1), 0);
    for (size_t i = 0; i < units.size() && i < out.ms.size(); ++i)
        out.secondKbit[out.ms[i] / 1000] += static_cast<double>(units[i].size()) * 8 / 1000;
    out.secondKbit.pop_back();  // the last second is not whole
    auto measure = [&](const std::vector<std::vector<uint8_t>>& coded, std::vector<double>& db) {
        const auto pictures = velkaro::testkit::DecodeH264(coded);
        EXPECT_EQ(pictures.size(), sources.size());
        for (size_t i = 0; i < pictures.size() && i < sources.size(); ++i)
            db.push_back(Psnr(pictures[i].i420.data(), sources[i].data(), static_cast<size_t>(w) * h));
    };
    measure(units, out.ours);
    measure(reference.Finish(), out.theirs);
    return out;
}

// The mean of v over the pictures from..to (their times, ms).
double MeanOver(const std::vector<double>& v, const std::vector<uint64_t>& ms, uint64_t from, uint64_t to) {
    double sum = 0;
    int n = 0;
    for (size_t i = 0; i < v.size() && i < ms.size(); ++i)
        if (ms[i] >= from && ms[i] < to) {
            sum += v[i];
            ++n;
        }
    return n > 0 ? sum / n : 0;
}

// A capture that brings fewer pictures than the encoder's frame rate (a busy computer: 4, 7 or 11 a second to an
// encoder set for 25) at 1280 x 720 and 3,400 kbit/s, the page scrolling as the painter's: each picture has the rate
// of the time it stands for. Every whole second within 1.2 times the rate, and from the second second on (past the
// share's first picture) the pictures within 1 dB of x264's given the same pictures at their own times. (Told 25 a
// second, the coder spent a twenty-fifth of a second of the rate on each picture: a sixth of it at 4 a second, at
// 6 to 10 dB below x264.)
class VimoEncoderFewerPictures : public VimoEncoder, public ::testing::WithParamInterface<int> {};

// A share of the painter's page at w x h, its encoder set for the frame rate and the rate, with pictures brought at
// perSecond for seconds, each the page as it stands ms into the share.
Paced PacedShare(VimoEncoder& test, uint32_t w, uint32_t h, float fps, uint32_t kbps, double perSecond, double seconds,
                 bool scrolling) {
    const Page page(w, h);
    return FeedAndCompare(test.Capture(), test.Encoder(), w, h, fps, kbps, perSecond, seconds,
                          [&](long long ms) { return scrolling ? page.Scrolled(ms) : page.i420; });
}

TEST_P(VimoEncoderFewerPictures, EachPictureHasTheRateOfItsOwnTime) {
    constexpr uint32_t kWidth = 1280, kHeight = 720, kKbps = 3400;
    constexpr float kRate = 25;
    ConfigureShare(kWidth, kHeight, kRate, kKbps);
    Run();
    const Paced paced = PacedShare(*this, kWidth, kHeight, kRate, kKbps, GetParam(), 5.0, true);
    ASSERT_FALSE(HasFailure());
    for (size_t second = 0; second < paced.secondKbit.size(); ++second)
        EXPECT_LE(paced.secondKbit[second], 1.2 * kKbps) << "second " << second;
    const uint64_t end = paced.ms.back() + 1;
    const double ours = MeanOver(paced.ours, paced.ms, 1000, end), theirs = MeanOver(paced.theirs, paced.ms, 1000, end);
    EXPECT_GE(ours, theirs - 1.0) << "ours " << ours << " dB, x264's " << theirs << " dB";
}

INSTANTIATE_TEST_SUITE_P(PicturesASecond, VimoEncoderFewerPictures, ::testing::Values(4, 7, 11),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

// Pictures that come 4 a second at 1080p, the page scrolling, coded as the share codes them (7,600 kbit/s, the
// projection stream's slices): in each of 16 shares every picture from the sixth on within 4 dB of the one before.
// (With x264's slices on twelve threads one share in five to ten had a picture 5 to 15 dB below the one before, a
// band of its rows far coarser, and the pictures after it behind until the band was coded anew.)
TEST(VimoCoder, SlowPicturesAt1080pKeepTheirSharpnessFromOneToTheNext) {
    constexpr uint32_t kWidth = 1920, kHeight = 1080;
    constexpr int kShares = 16, kPictures = 20, kIntervalMs = 250;
    const Page page(kWidth, kHeight);
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < kPictures; ++i) pictures.push_back(page.Scrolled(static_cast<long long>(i) * kIntervalMs));
    for (int share = 0; share < kShares; ++share) {
        SCOPED_TRACE("share " + std::to_string(share));
        vimo::CoderStream stream;
        stream.width = kWidth;
        stream.height = kHeight;
        stream.fps = 25;
        stream.kbps = 7600;
        stream.bufferSeconds = vimo::RateControl::BufferSeconds(stream.fps);
        stream.sliceBytes = ReferenceX264::kSliceBytes;
        std::unique_ptr<vimo::H264Coder> coder;
        ASSERT_EQ(vimo::H264Coder::Open(stream, &coder), VIMO_V_OK);
        std::vector<std::vector<uint8_t>> units;
        vimo::CodedUnit unit;
        for (int i = 0; i < kPictures; ++i) {
            ASSERT_TRUE(coder->Encode(pictures[static_cast<size_t>(i)].data(), static_cast<uint64_t>(i) * kIntervalMs,
                                      kIntervalMs / 1000.0, i == 0, unit));
            units.push_back(unit.bytes);
        }
        const auto decoded = velkaro::testkit::DecodeH264(units);
        ASSERT_EQ(decoded.size(), pictures.size());
        double before = 0;
        for (size_t i = 0; i < decoded.size(); ++i) {
            const double db = Psnr(decoded[i].i420.data(), pictures[i].data(), static_cast<size_t>(kWidth) * kHeight);
            if (i >= 5) {
                EXPECT_GE(db, before - 4) << "picture " << i << " after " << before << " dB";
            }
            before = db;
        }
    }
}

// A share that starts on a still text page (the painter's page, not moving) at 1920 x 1080, 25 pictures a second and
// 7,600 kbit/s, as the share road asks: its first picture and the mean of the next second within 1 dB of what x264
// makes of the same pictures, the first second within 1.2 times the rate. (With the inter blocks' dead zone narrowed
// to 6 the page sharpened 1.5 dB behind x264 in that second.)
TEST_F(VimoEncoder, AShareThatStartsOnAStillTextPageSharpensAsX264Does) {
    constexpr uint32_t kWidth = 1920, kHeight = 1080, kKbps = 7600;
    constexpr float kRate = 25;
    ConfigureShare(kWidth, kHeight, kRate, kKbps);
    Run();
    const Paced paced = PacedShare(*this, kWidth, kHeight, kRate, kKbps, kRate, 2.0, false);
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(paced.secondKbit.empty());
    EXPECT_LE(paced.secondKbit[0], 1.2 * kKbps);
    EXPECT_GE(paced.ours[0], paced.theirs[0] - 1.0) << "the first picture";
    const uint64_t next = paced.ms[0] + 1000;
    const double ours = MeanOver(paced.ours, paced.ms, 1, next + 1), theirs = MeanOver(paced.theirs, paced.ms, 1, next + 1);
    EXPECT_GE(ours, theirs - 1.0) << "the next second: ours " << ours << " dB, x264's " << theirs << " dB";
}

// Messages of the encoder-error kind, as an application's callback receives them.
std::mutex g_errorsLock;
std::vector<int32_t> g_errors;
void OnEncoderError(uint64_t, uint32_t type, void* data) {
    std::lock_guard<std::mutex> hold(g_errorsLock);
    if (type == VIMO_V_MSG_ENCODER_ERROR && data != nullptr) g_errors.push_back(*static_cast<int32_t*>(data));
}
size_t Errors() {
    std::lock_guard<std::mutex> hold(g_errorsLock);
    return g_errors.size();
}

// An encoder whose coder cannot be set up for its frames (no size configured, frames larger than the coder takes)
// says so: one error line in the engine's log and one message to its callers, its frames counted as dropped; a frame
// it can take sets the coder up, and pictures come again. (It dropped them without a word.)
TEST_F(VimoEncoder, ACoderThatCannotBeSetUpSaysSoOnce) {
    {
        std::lock_guard<std::mutex> hold(g_errorsLock);
        g_errors.clear();
    }
    velkaro::testkit::TempDir logs;
    SetEngineLog(logs.path(), 1);
    ASSERT_EQ(VIMO_V_Engine_SetMsgCallback(9, VIMO_V_MSG_ENCODER_ERROR, encoder_, OnEncoderError), VIMO_V_OK);
    VIMO_V_ENCODER_PARAMS p{};
    p.uiCodecType = VIMO_V_ENCODER_H264;
    p.fFrameRate = 30;
    ASSERT_EQ(VIMO_V_Encoder_SetParams(encoder_, &p), VIMO_V_OK);
    Run();
    std::vector<uint8_t> big(2560 * 1440 * 3 / 2, 50);
    VIMO_V_FRAME f{VIMO_V_FORMAT_I420, 2560, 1440, big.data(), static_cast<uint32_t>(big.size())};
    for (uint32_t n = 1; n <= 3; ++n) {
        ASSERT_EQ(VIMO_V_Capture_InputData(capture_, &f), VIMO_V_OK);
        ASSERT_TRUE(velkaro::testkit::eventually([&] {
            VIMO_V_ENCODER_STATISTICS stats{};
            return VIMO_V_Encoder_GetStatistics(encoder_, &stats) == VIMO_V_OK && stats.uiFramesDropped >= n;
        }));
    }
    VIMO_V_ENCODER_STATISTICS stats{};
    ASSERT_EQ(VIMO_V_Encoder_GetStatistics(encoder_, &stats), VIMO_V_OK);
    EXPECT_EQ(stats.uiFramesDropped, 3u);
    EXPECT_EQ(stats.uiFramesEncoded, 0u);
    {
        std::lock_guard<std::mutex> hold(g_errorsLock);
        EXPECT_EQ(g_errors, (std::vector<int32_t>{VIMO_V_ERR_PARAM}));
    }
    const std::string text = velkaro::testkit::readFile(logs.file("vimo_video.log"));
    EXPECT_NE(text.find("[Err][VIMO] the coder cannot be set up for 2560x1440"), std::string::npos) << text;
    Feed(320, 240, 1);
    EXPECT_EQ(Errors(), 1u);
    std::lock_guard<std::mutex> hold(g_units.lock);
    ASSERT_EQ(g_units.sizes.size(), 1u);
    EXPECT_EQ(g_units.sizes[0], std::make_pair(320u, 240u));
}

}  // namespace
