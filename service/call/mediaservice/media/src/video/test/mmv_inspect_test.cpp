// The inspect thread: one pass at a time on the scripted engine's figures (events 22, 34, 14, 13 and 30, the
// over-adjust rate), its clock injected; and the thread itself started by an open and ended by the close.
#include <math.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "mmv_inspect.h"
#include "mmv_test_support.h"

namespace mmvtest {
namespace {

using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoFail;
using velkaro::testkit::FakeVimoSetFigures;

// Drives inspect passes by hand and checks what comes out of the channel's event callback. Figures
// scripts the engine's answers, Record builds a channel with a chosen capture type and started
// codecs, MmvInspectPass runs once on the test's own thread, and Take drains what OnEvent gathered
// in g_seen. The same MmvInspectState has to be handed to successive passes where the call-record
// cadence matters, because it carries one pass over to the next. Two tests run the real thread
// instead, which is why g_seen is guarded by g_lock.
struct Seen {
    uint32_t event;
    std::vector<uint8_t> data;
};
std::mutex g_lock;
std::vector<Seen> g_seen;

// Copies the payload while the call is still running, so the checks do not depend on how long the
// sender's buffer lives. An event without data is kept with an empty vector.
int32_t OnEvent(void*, uint32_t event, void*, void* data, uint32_t length) {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto* bytes = static_cast<const uint8_t*>(data);
    g_seen.push_back({event, bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + length) : std::vector<uint8_t>{}});
    return 0;
}

// Swapping under the lock hands over each event exactly once and leaves the list empty, so a
// second Take shows only what later passes sent.
std::vector<Seen> Take() {
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<Seen> out;
    out.swap(g_seen);
    return out;
}

std::vector<uint32_t> EventNumbers(const std::vector<Seen>& seen) {
    std::vector<uint32_t> out;
    for (const auto& s : seen) out.push_back(s.event);
    return out;
}

template <class T>
T As(const Seen& s) {
    T value{};
    // A payload of another size fails the test here but does not stop it; the caller then gets a
    // zeroed value, and nothing is read past the end of the data.
    EXPECT_EQ(s.data.size(), sizeof(T));
    if (s.data.size() == sizeof(T)) memcpy(&value, s.data.data(), sizeof(T));
    return value;
}

// Moves only when a test adds to it, which makes the rates below exact. It is atomic because the
// inspect thread may read it through FakeNow.
std::atomic<uint64_t> g_now{0};
uint64_t FakeNow() { return g_now.load(); }

class MmvInspect : public MmvTest {
protected:
    void SetUp() override {
        MmvTest::SetUp();
        // g_seen is global and outlives a test, so events left by the one before are dropped here.
        Take();
        g_now.store(100000);
        g_pfnMmvNowMs.store(FakeNow);
        // A period of 0 turns call-record collection off; the tests that need it store their own
        // period.
        g_MMV.uiChrCollectDuration.store(0);
    }
    void TearDown() override {
        // The hooks are globals too, so both are cleared here, including the sleep hook that only
        // the thread test sets.
        g_pfnMmvNowMs.store(nullptr);
        g_pfnMmvSleepMs.store(nullptr);
        g_MMV.uiChrCollectDuration.store(0);
        // Frees the record made by Record; deleting a null pointer is harmless in the tests that
        // made none.
        delete mmv_;
        MmvTest::TearDown();
    }
    // A record that is not listed: the pass reads it as the thread would.
    tagMMV* Record(uint32_t capture, uint32_t started) {
        // Overwrites mmv_ without freeing it, so a test that calls Record more than once must
        // delete the earlier record first.
        mmv_ = new tagMMV();
        mmv_->enMediaType = MMV_VIDEO;
        mmv_->enCaptureType = capture;
        mmv_->hCapture = 0x100;
        mmv_->hEncChannel = 0x200;
        mmv_->hDecChannel = 0x300;
        // 4 stands for a started encoder and 12 for both codecs, as the expected events show: 4
        // brings the report alone, 12 adds the two network events, and 0 silences a camera
        // channel.
        mmv_->uiStartedStatus = started;
        mmv_->uiProfile = 100;
        mmv_->pfnEventCallback.store(OnEvent);
        return mmv_;
    }
    // Scripted figures of a running call: 1280x720 sent, 640x480 received.
    void Figures(float recvLoss, float sendLoss, uint32_t sendDelay) {
        VIMO_V_ENCODER_STATISTICS enc{};
        enc.uiWidth = 1280;
        enc.uiHeight = 720;
        enc.uiFrameRate = 25;
        // The engine's bit rates are a thousand times smaller than the report's: 1500 here is
        // expected as 1500000, and the received 800 as 800000.
        enc.uiBitRate = 1500;
        FakeVimoSetFigures("VIMO_V_Encoder_GetStatistics", enc);
        VIMO_V_DECODER_SEND_STATISTICS send{};
        send.fLossPercent = sendLoss;
        send.uiJitter = 12;
        send.uiDelay = sendDelay;
        FakeVimoSetFigures("VIMO_V_Decoder_GetSendStatistics", send);
        // Expected in the report as the receive profile text MP.
        uint32_t profile = 77;
        FakeVimoSetFigures("VIMO_V_Decoder_GetVideoProfileInfo", profile);
        VIMO_V_DECODER_RECV_STATISTICS recv{};
        recv.uiWidth = 640;
        recv.uiHeight = 480;
        recv.fFrameRate = 29.9f;
        recv.uiBitRate = 800;
        recv.fLossPercent = recvLoss;
        recv.uiDelay = 40;
        recv.uiJitter = 7;
        FakeVimoSetFigures("VIMO_V_Decoder_GetRecvStatistics", recv);
        VIMO_V_DECODER_CHR_STATISTICS chr{};
        // Too large for 32 bits, so the report has to carry it in two halves, which the first
        // channel test puts together again.
        chr.ullBytesReceived = 123456789012ull;
        chr.ullPacketsLost = 17;
        FakeVimoSetFigures("VIMO_V_Decoder_GetChrStatistics", chr);
    }
    tagMMV* mmv_ = nullptr;
};

TEST(MmvInspectRules, NetworkQualityLevels) {
    const struct {
        // The cases sit on both sides of each step: 2 and 3, 8 and 9, 15 and 16, 25 and 26, 50 and
        // 51. From 51 up to 100 the level stays 0.
        uint32_t loss, level;
    } cases[] = {{0, 5}, {2, 5}, {3, 4}, {8, 4}, {9, 3}, {15, 3}, {16, 2}, {25, 2}, {26, 1}, {50, 1}, {51, 0},
                 {75, 0}, {76, 0}, {100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loss);
        EXPECT_EQ(MmvNetQualityLevel(c.loss), c.level);
    }
}

TEST(MmvInspectRules, OverAdjustRates) {
    const struct {
        uint32_t loss, delay;
        // The 0.7 passed in is the channel's own rate and comes back only when loss and delay are
        // both low. With loss 2, delay 200 keeps 0.7, 201 gives 1.2 and 401 gives 1.1; with loss
        // 3, delay 401 already gives 1.0, and loss 6 gives 1.0 even at delay 0.
        float rate;
    } cases[] = {{4, 250, 1.1f}, {0, 100, 0.7f}, {6, 0, 1.0f},   {3, 401, 1.0f}, {5, 200, 1.2f},
                 {2, 401, 1.1f}, {2, 201, 1.2f}, {2, 200, 0.7f}, {9, 900, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loss << "/" << c.delay);
        EXPECT_FLOAT_EQ(MmvOverAdjRate(c.loss, c.delay, 0.7f), c.rate);
    }
}

// The change is the first value minus the second in unsigned 64-bit arithmetic. From 10 back to 5
// that is 2^64 - 5, which equals UINT64_MAX - 4.
TEST(MmvInspectRules, CounterChangeIsModulo64Bits) {
    EXPECT_EQ(MmvCounterChange(10, 5), 5u);
    EXPECT_EQ(MmvCounterChange(5, 5), 0u);
    // A counter that went back has wrapped: the change counts the step through zero too.
    EXPECT_EQ(MmvCounterChange(5, 10), UINT64_MAX - 4);
    EXPECT_EQ(MmvCounterChange(0, UINT64_MAX), 1u);
}

TEST(MmvInspectRules, FloatsCutTowardsZero) {
    EXPECT_EQ(MmvCutFloat(4.9f), 4u);
    // C++ leaves the conversion of a negative, NaN or too large float to an unsigned integer
    // undefined, so these inputs need fixed results: 0 for the first two and the largest value for
    // 1e20.
    EXPECT_EQ(MmvCutFloat(-3.0f), 0u);
    EXPECT_EQ(MmvCutFloat(NAN), 0u);
    EXPECT_EQ(MmvCutFloat(1e20f), UINT32_MAX);
}

TEST_F(MmvInspect, PictureSizeNames) {
    const struct {
        uint32_t w, h;
        const char* name;
    } cases[] = {{640, 480, "VGA"}, {320, 240, "QVGA"}, {1920, 1080, "1080P"}, {1000, 500, "1000*500"},
                 {70000, 500, ""},  {500, 70000, ""},   {0, 0, "0*0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char name[32];
        // Filled with x beforehand, so an empty name proves that a terminator was really written.
        memset(name, 'x', sizeof name);
        MmvNameFrameSize(c.w, c.h, name);
        EXPECT_STREQ(name, c.name);
    }
    EXPECT_EQ(VideoGetFrameSize(10, 10, nullptr, 32), 0u);
    EXPECT_TRUE(Logged("err>input error"));
    // Room for three characters and the terminator: 1000*500 is cut to 100, and the call still
    // returns 1, against 0 for the null buffer.
    char shortText[4];
    EXPECT_EQ(VideoGetFrameSize(1000, 500, shortText, sizeof shortText), 1u);
    EXPECT_STREQ(shortText, "100");
}

TEST_F(MmvInspect, CallChannelReportsFiguresNetworkAndLevel) {
    // The fractions are there to show the cut: 76.5 is reported as 76 and 4.7 as 4.
    Figures(76.5f, 4.7f, 250);
    tagMMV* mmv = Record(MMV_CAPTURE_CAMERA, 12);
    MmvInspectState state;
    MmvInspectPass(state, mmv);
    const auto seen = Take();
    // The order is part of the check, since the payloads are picked by position below.
    ASSERT_EQ(EventNumbers(seen), (std::vector<uint32_t>{MMV_REALTIME_INFO, MMV_NET_INFO, MMV_NET_QUALITY}));
    const auto rt = As<tagMMVRTREPORT>(seen[0]);
    EXPECT_STREQ(rt.acSendFramesize, "720P");
    // Comes from the record's uiProfile of 100, not from an engine call.
    EXPECT_STREQ(rt.acSendProfile, "HP");
    EXPECT_EQ(rt.uiSendWidth, 1280u);
    EXPECT_EQ(rt.uiSendHeight, 720u);
    EXPECT_EQ(rt.uiSendFramerate, 25u);
    EXPECT_EQ(rt.uiSendBitrate, 1500000u);
    EXPECT_EQ(rt.uiSendLost, 4u);
    EXPECT_EQ(rt.uiSendDelay, 250u);
    EXPECT_EQ(rt.uiSendJitter, 12u);
    EXPECT_STREQ(rt.acRecvFramesize, "VGA");
    EXPECT_STREQ(rt.acRecvProfile, "MP");
    EXPECT_EQ(rt.uiRecvFramerate, 29u);
    EXPECT_EQ(rt.uiRecvBitrate, 800000u);
    EXPECT_EQ(rt.uiRecvLost, 76u);
    EXPECT_EQ(rt.uiRecvDelay, 40u);
    EXPECT_EQ(rt.uiRecvJitter, 7u);
    // The low 32 bits come first, then the high ones.
    EXPECT_EQ(uint64_t{rt.auiValue[0]} | uint64_t{rt.auiValue[1]} << 32, 123456789012ull);
    EXPECT_EQ(rt.auiFurther[0], 17u);
    // Does not follow the scripted 77; the same 66 is expected in the refusal test, where the
    // profile query fails.
    EXPECT_EQ(rt.uiDecProfile, 66u);
    EXPECT_EQ(rt.uiDecPayloadType, 0u);
    const auto net = As<ST_MMV_NETINFO>(seen[1]);
    EXPECT_EQ(net.uiRecvLost, 76u);
    EXPECT_EQ(net.uiRecvDelay, 40u);
    EXPECT_EQ(net.uiRecvJitter, 7u);
    EXPECT_EQ(net.uiSendLost, 4u);
    EXPECT_EQ(net.uiSendDelay, 250u);
    EXPECT_EQ(net.uiSendJitter, 12u);
    EXPECT_EQ(As<uint32_t>(seen[2]), 0u);  // above 75 %: the worst level
    // Each side asked of the engine with the channel's own handles; no over-adjust on a camera channel.
    ASSERT_EQ(FakeVimoCalls("VIMO_V_Encoder_GetStatistics").size(), 1u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_GetStatistics")[0].args[0], 0x200u);
    ASSERT_EQ(FakeVimoCalls("VIMO_V_Decoder_GetSendStatistics").size(), 1u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Decoder_GetSendStatistics")[0].args[0], 0x300u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Decoder_GetRecvStatistics").size(), 1u);
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_Encoder_SetHighExtAttribute").empty());
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_Capture_GetChrStatistics").empty());  // no collection period
}

TEST_F(MmvInspect, DataCaptureFollowsLossWithTheOverAdjustRate) {
    const struct {
        float loss;
        uint32_t delay;
        // The middle case falls back to the 0.8 set on the record below; the other two take their
        // rate from loss and delay alone.
        float rate;
    } cases[] = {{4.0f, 250, 1.1f}, {0.0f, 100, 0.8f}, {7.0f, 10, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // Recorded calls pile up across the loop, and the check for exactly one call needs an
        // empty list in each round.
        velkaro::testkit::FakeVimoClearCalls();
        Figures(1.0f, c.loss, c.delay);
        // Record is about to overwrite mmv_. In the first round this deletes a null pointer, later
        // the record of the previous case.
        delete mmv_;
        tagMMV* mmv = Record(MMV_CAPTURE_DATA, 12);
        mmv->bArsDataShaping = 1;
        mmv->fOverAdjRate = 0.8f;
        MmvInspectState state;
        MmvInspectPass(state, mmv);
        EXPECT_EQ(EventNumbers(Take()), (std::vector<uint32_t>{MMV_REALTIME_INFO, MMV_NET_INFO, MMV_NET_QUALITY}));
        const auto calls = FakeVimoCalls("VIMO_V_Encoder_SetHighExtAttribute");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args[0], 0x200u);
        EXPECT_EQ(calls[0].args[1], uint64_t{VIMO_V_ENCODER_OVERADJ_RATE});
        // Must hold before the bytes are copied into a float, and being an ASSERT it leaves the
        // test if it fails.
        ASSERT_EQ(calls[0].record.size(), sizeof(float));
        float rate = 0;
        memcpy(&rate, calls[0].record.data(), sizeof rate);
        EXPECT_FLOAT_EQ(rate, c.rate);
    }
    // Not while the encoder is virtual, and a refusal is only logged.
    velkaro::testkit::FakeVimoClearCalls();
    // Reuses the record of the last case, loss 7, which did lead to a call; the virtual encoder is
    // therefore the only reason for the silence.
    mmv_->bEncIsVirtual = 1;
    MmvInspectState state;
    MmvInspectPass(state, mmv_);
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_Encoder_SetHighExtAttribute").empty());
    mmv_->bEncIsVirtual = 0;
    FakeVimoFail("VIMO_V_Encoder_SetHighExtAttribute", VIMO_V_ERR_PARAM);
    MmvInspectPass(state, mmv_);
    EXPECT_TRUE(Logged("err>VIMO_V_Encoder_SetHighExtAttribute(VIMO_V_ENCODER_OVERADJ_RATE):ret(1)"));
}

TEST_F(MmvInspect, ProjectionStreamReportsTheSendSideOnly) {
    Figures(30.0f, 3.0f, 100);
    tagMMV* mmv = Record(MMV_CAPTURE_SARVO_AUX, 0);
    mmv->enMediaType = MMV_SARVO_AUX;
    MmvInspectState state;
    // Before the encoder starts: the report still goes out, clear.
    MmvInspectPass(state, mmv);
    auto seen = Take();
    // No network events on this stream, although receive figures are scripted as well.
    ASSERT_EQ(EventNumbers(seen), (std::vector<uint32_t>{MMV_REALTIME_INFO}));
    EXPECT_EQ(As<tagMMVRTREPORT>(seen[0]).uiSendWidth, 0u);
    EXPECT_TRUE(Logged("encode channel has not started, svcindex:0 enCaptureType:6"));
    EXPECT_FALSE(Logged("decode channel has not started"));
    // The same channel and state go on once the encoder counts as started, and the send side fills
    // in.
    mmv->uiStartedStatus = 4;
    MmvInspectPass(state, mmv);
    seen = Take();
    ASSERT_EQ(EventNumbers(seen), (std::vector<uint32_t>{MMV_REALTIME_INFO}));
    const auto rt = As<tagMMVRTREPORT>(seen[0]);
    EXPECT_EQ(rt.uiSendWidth, 1280u);
    EXPECT_EQ(rt.uiSendBitrate, 1500000u);
    EXPECT_EQ(rt.uiRecvWidth, 0u);
    EXPECT_EQ(rt.acRecvFramesize[0], '\0');
    // The receive side is not merely left out of the report: the engine is never asked for it.
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_Decoder_GetRecvStatistics").empty());
}

TEST_F(MmvInspect, EngineRefusalsLeaveTheirFieldsClear) {
    Figures(1.0f, 1.0f, 1);
    FakeVimoFail("VIMO_V_Encoder_GetStatistics", VIMO_V_ERR_HANDLE);
    FakeVimoFail("VIMO_V_Decoder_GetChrStatistics", VIMO_V_ERR_HANDLE);
    FakeVimoFail("VIMO_V_Decoder_GetVideoProfileInfo", VIMO_V_ERR_STATE);
    tagMMV* mmv = Record(MMV_CAPTURE_CAMERA, 12);
    mmv->uiProfile = 88;  // no text for it
    MmvInspectState state;
    MmvInspectPass(state, mmv);
    const auto seen = Take();
    // All three events still go out; a refusal only empties fields.
    ASSERT_EQ(seen.size(), 3u);
    const auto rt = As<tagMMVRTREPORT>(seen[0]);
    EXPECT_EQ(rt.uiSendWidth, 0u);
    EXPECT_EQ(rt.acSendProfile[0], '\0');
    EXPECT_EQ(rt.acRecvProfile[0], '\0');
    EXPECT_EQ(rt.uiRecvWidth, 0u);  // one failed receive call clears the receive side
    EXPECT_EQ(rt.uiRecvLost, 0u);
    EXPECT_EQ(rt.uiDecProfile, 66u);
    EXPECT_EQ(rt.uiSendDelay, 1u);  // the send side stood
    EXPECT_TRUE(Logged("err>VIMO_V_Encoder_GetStatistics:ret(3)"));
    EXPECT_TRUE(Logged("err>VIMO_V_Decoder_GetChrStatistics:ret(3)"));
    // The receive loss was cleared to 0, and 0 maps to level 5.
    EXPECT_EQ(As<uint32_t>(seen[2]), 5u);
}

TEST_F(MmvInspect, NothingBeforeEitherCodecStarted) {
    tagMMV* mmv = Record(MMV_CAPTURE_CAMERA, 0);
    MmvInspectState state;
    MmvInspectPass(state, mmv);
    // A camera channel with nothing started stays silent, unlike the projection stream, which
    // sends a clear report.
    EXPECT_TRUE(Take().empty());
    mmv->uiStartedStatus = 4;  // encoder only: the report, no network events
    MmvInspectPass(state, mmv);
    EXPECT_EQ(EventNumbers(Take()), (std::vector<uint32_t>{MMV_REALTIME_INFO}));
}

TEST_F(MmvInspect, MultiStreamVideoReportsEveryLayer) {
    Figures(10.0f, 1.0f, 1);
    tagMMV* mmv = Record(MMV_CAPTURE_CAMERA, 12);
    mmv->bSvc = 1;
    // Send and receive entries are started independently: layer 1 only sends and layer 0 only
    // receives, so each half of a report entry has to be filled by itself.
    mmv->astSvcUpStream[1].bStarted = 1;
    mmv->astSvcUpStream[1].hEncChannel = 0x211;
    mmv->astSvcDownStream[0].uiSsrc = 0xA0;
    mmv->astSvcDownStream[0].bDecStarted = 1;
    mmv->astSvcDownStream[0].hDecChannel = 0x301;
    // Has a source number but no started decoder: the number is still reported, the picture size
    // stays 0.
    mmv->astSvcDownStream[23].uiSsrc = 0xA23;
    MmvInspectState state;
    MmvInspectPass(state, mmv);
    const auto seen = Take();
    ASSERT_EQ(EventNumbers(seen), (std::vector<uint32_t>{MMV_SVC_REALTIME_INFO, MMV_NET_INFO, MMV_NET_QUALITY}));
    // One event carries all 24 layers as an array, whether started or not.
    ASSERT_EQ(seen[0].data.size(), 24 * sizeof(tagMMVRTREPORT));
    tagMMVRTREPORT layers[24];
    memcpy(layers, seen[0].data.data(), sizeof layers);
    EXPECT_EQ(layers[0].uiSendWidth, 0u);  // send entry 0 not started
    EXPECT_EQ(layers[1].uiSendWidth, 1280u);
    EXPECT_EQ(layers[0].uiRecvWidth, 640u);
    EXPECT_EQ(layers[0].auiFurther[2], 0xA0u);
    EXPECT_EQ(layers[23].auiFurther[2], 0xA23u);
    EXPECT_EQ(layers[23].uiRecvWidth, 0u);
    // The network events are still sent once per channel; the loss of 10 gives level 3.
    EXPECT_EQ(As<ST_MMV_NETINFO>(seen[1]).uiRecvLost, 10u);
    EXPECT_EQ(As<uint32_t>(seen[2]), 3u);
    ASSERT_EQ(FakeVimoCalls("VIMO_V_Encoder_GetStatistics").size(), 1u);
    // The layer's own handle is used, not the channel's 0x200.
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_GetStatistics")[0].args[0], 0x211u);
}

// Counters of a call-record sample.
void ChrFigures(uint64_t bytesSent, uint64_t packetsSent, uint64_t bytesRecv, uint64_t packetsRecv, uint64_t lost,
                uint64_t frames) {
    VIMO_V_ENCODER_CHR_STATISTICS enc{};
    enc.ullBytesSent = bytesSent;
    enc.ullPacketsSent = packetsSent;
    enc.uiFramesIn = 0x12345;  // cut to 16 bits in the report
    FakeVimoSetFigures("VIMO_V_Encoder_GetChrStatistics", enc);
    VIMO_V_DECODER_CHR_STATISTICS dec{};
    dec.ullBytesReceived = bytesRecv;
    dec.ullPacketsReceived = packetsRecv;
    dec.ullPacketsLost = lost;
    dec.ullFramesDecoded = frames;
    // A tenth of the pictures, so 30 pictures a second mean 3 key requests a second. The integer
    // division is exact for the values used here.
    dec.ullKeyRequests = frames / 10;
    dec.uiJitter = 9;
    FakeVimoSetFigures("VIMO_V_Decoder_GetChrStatistics", dec);
}

TEST_F(MmvInspect, CallRecordSamplesEveryFifthPassAndReportsOncePerPeriod) {
    g_MMV.uiChrCollectDuration.store(5);
    tagMMV* mmv = Record(MMV_CAPTURE_CAMERA, 12);
    mmv->uiRmtMirror = 3;
    mmv->uiRmtRotate = 0x15A;
    MmvInspectState state;
    std::vector<ST_MMV_CHRREPORT> reports;
    // Counts from 0 because the first pass only takes the starting sample; reports follow at
    // passes 5 and 10.
    for (uint32_t pass = 0; pass <= 10; ++pass) {
        // Per second: 100 packets (125 000 bytes) out, 90 in with 10 lost, 30 pictures.
        ChrFigures(125000ull * pass, 100ull * pass, 100000ull * pass, 90ull * pass, 10ull * pass, 30ull * pass);
        MmvInspectPass(state, mmv);
        // Emptied in every pass, so the real-time and network events are filtered out here and do
        // not pile up.
        for (const auto& s : Take())
            if (s.event == MMV_VIDEO_CHR) reports.push_back(As<ST_MMV_CHRREPORT>(s));
        // Moved after the pass, so pass n sees 100000 + 1000 * n and two samples lie exactly 5000
        // ms apart.
        g_now += 1000;
    }
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_GetChrStatistics").size(), 3u);  // passes 0, 5, 10
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Capture_GetChrStatistics").size(), 3u);
    ASSERT_EQ(reports.size(), 2u);  // passes 5 and 10
    const ST_MMV_CHRREPORT& first = reports[0];
    EXPECT_EQ(first.uiIsVideo, 1u);
    EXPECT_EQ(first.usEnc0, 0x2345u);
    // Counters are reported as running totals, not per second: 5 * 125000 bytes here, and 5 * 90
    // packets in the next line.
    EXPECT_EQ(first.ullBytesSent, 625000u);
    EXPECT_EQ(first.ullPacketsRecv, 450u);
    EXPECT_EQ(first.usDec4, 9u);
    EXPECT_EQ(first.usDec4Max, 9u);
    // The record's 3 is taken apart into its bit values 2 and 1.
    EXPECT_EQ(first.ucRmtMirror2, 2u);
    EXPECT_EQ(first.ucRmtMirror1, 1u);
    // Only the low 8 bits of 0x15A remain.
    EXPECT_EQ(first.usRmtRotate, 0x5Au);
    EXPECT_EQ(first.usAllOnes, 0xFFFFu);
    // Rates between the samples of passes 0 and 5 (5 s apart).
    EXPECT_EQ(first.usSendPktRateMax, 100u);
    // 625000 bytes in 5 s are 125000 a second, times 8 makes 1000 kilobits. The receive side gives
    // 100000 * 8 = 800 kilobits in the same way.
    EXPECT_EQ(first.usSendBitRateMax, 1000u);
    EXPECT_EQ(first.usSendPktRateMin, 100u);
    EXPECT_EQ(first.usRecvPktRateMax, 90u);
    EXPECT_EQ(first.usRecvBitRateMax, 800u);
    EXPECT_EQ(first.usRecvLossMax, 10u);
    // No period start yet.
    EXPECT_EQ(first.ullDec184Rate, UINT64_MAX);
    EXPECT_EQ(first.ullDec160To176Rate, UINT64_MAX);
    // Reads 0 while there is no period to compare with, where the two rates above read all ones.
    EXPECT_EQ(first.ucDec120Rate, 0u);
    EXPECT_EQ(first.ucSameWidth, 0xFFu);
    EXPECT_EQ(first.usDownStreamNum, 0xFFFFu);
    EXPECT_EQ(first.ucAllOnes, 0xFFu);
    const ST_MMV_CHRREPORT& second = reports[1];
    // Over the 5 s period: pictures (decoder 120) 30 a second, key requests (decoder 184) 3.
    EXPECT_EQ(second.ucDec120Rate, 30u);
    // The counter went from 15 to 30 within 5 s.
    EXPECT_EQ(second.ullDec184Rate, 3u);
    // A measured 0 now, as against the all ones of the first report.
    EXPECT_EQ(second.ullDec160To176Rate, 0u);
    EXPECT_EQ(second.usSendPktRateMax, 100u);  // carried by the report, then started again
}

TEST_F(MmvInspect, CollectionOfOneReportsEveryPassSamplesEveryFifth) {
    g_MMV.uiChrCollectDuration.store(1);
    tagMMV* mmv = Record(MMV_CAPTURE_CAMERA, 12);
    MmvInspectState state;
    size_t reports = 0;
    // The clock is not moved here, so the cadence can only come from counting passes, not from
    // elapsed time.
    for (uint32_t pass = 0; pass < 7; ++pass) {
        MmvInspectPass(state, mmv);
        for (const auto& s : Take()) reports += s.event == MMV_VIDEO_CHR ? 1 : 0;
    }
    // Seven passes, of which the first only starts the collection.
    EXPECT_EQ(reports, 6u);  // passes 1 to 6
    // Samples at passes 0 and 5, and the receive side of every pass.
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Decoder_GetChrStatistics").size(), 9u);
}

TEST_F(MmvInspect, CounterGoingBackCountsAsWrapped) {
    g_MMV.uiChrCollectDuration.store(5);
    tagMMV* mmv = Record(MMV_CAPTURE_CAMERA, 12);
    MmvInspectState state;
    std::vector<ST_MMV_CHRREPORT> reports;
    for (uint32_t pass = 0; pass <= 10; ++pass) {
        // Key requests (decoder 184): 1000 at pass 0, 2000 at pass 5 (period start), 1990 at pass 10.
        ChrFigures(0, 0, 0, 0, 0, pass < 5 ? 10000 : pass < 10 ? 20000 : 19900);
        MmvInspectPass(state, mmv);
        for (const auto& s : Take())
            if (s.event == MMV_VIDEO_CHR) reports.push_back(As<ST_MMV_CHRREPORT>(s));
        g_now += 1000;
    }
    // The step from 2000 to 1990 is 2^64 - 10. Multiplied by 1000 it wraps to 2^64 - 10000,
    // written below as UINT64_MAX - 9999, and only then is it divided by the 5000 ms; dividing
    // first would give another number.
    ASSERT_EQ(reports.size(), 2u);
    // A change of 2^64 - 10 over 5 s (64-bit arithmetic).
    EXPECT_EQ(reports[1].ullDec184Rate, (UINT64_MAX - 9999) / 5000);
}

TEST_F(MmvInspect, ThreadRunsFromOpenToClose) {
    Start();
    // A 10 ms tick of 1 ms: a pass every ~100 ms.
    g_pfnMmvSleepMs.store([](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    tagMMV* mmv = Channel();
    // Has to be set before the thread starts, because a thread that finds no callback ends at
    // once.
    mmv->pfnEventCallback.store(OnEvent);
    mmv->uiStartedStatus = 4;
    ASSERT_TRUE(MmvStartInspectThread(mmv));
    // Real time is used for the limit, since the injected clock stands still; without the limit a
    // thread that sends nothing would hang the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t realTime = 0;
    while (realTime < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (const auto& s : Take()) realTime += s.event == MMV_REALTIME_INFO ? 1 : 0;
    }
    // Two reports show that the thread loops and does not stop after one pass. EXPECT lets the
    // test go on to DeleteThread even on failure, so the thread is ended before the fixture resets
    // the hooks.
    EXPECT_GE(realTime, 2u);
    EXPECT_TRUE(Logged("enter VideoInspectThread"));
    DeleteThread(mmv);
    // A zero handle marks that no thread belongs to the channel any more.
    EXPECT_EQ(mmv->hNetThread, 0u);
    EXPECT_TRUE(Logged("VideoInspectThread exit"));
    EXPECT_TRUE(Logged("hNetThread closed! Ret:0"));
}

// The thread works on the view the media thread refreshed, not on the record as it changes under it.
TEST_F(MmvInspect, PassesSeeThePublishedView) {
    tagMMV* mmv = Record(MMV_CAPTURE_CAMERA, 4);
    // With a view attached, a changed record counts only after it is published; the tests without
    // one see a new uiStartedStatus in the very next pass.
    mmv->pstInspectView = new MmvInspectView;
    MmvPublishInspectView(mmv);
    mmv->uiStartedStatus = 0;  // not yet published
    MmvInspectState state;
    MmvInspectPass(state, mmv);
    // The published status is still 4, so the report goes out although the record already says 0.
    EXPECT_EQ(EventNumbers(Take()), (std::vector<uint32_t>{MMV_REALTIME_INFO}));
    MmvPublishInspectView(mmv);
    MmvInspectPass(state, mmv);
    EXPECT_TRUE(Take().empty());
    // Frees the view and clears the pointer, which has to happen before TearDown deletes the
    // record that holds it.
    MmvFreeInspectView(mmv);
    EXPECT_EQ(mmv->pstInspectView, nullptr);
}

TEST_F(MmvInspect, ThreadWithoutCallbackEndsAtOnce) {
    Start();
    tagMMV* mmv = Channel();
    // Starting succeeds even so: the missing callback is noticed by the thread itself, not by the
    // caller.
    ASSERT_TRUE(MmvStartInspectThread(mmv));
    // The handle still has to be closed although the thread has ended by itself.
    MmvStopInspectThread(mmv);
    EXPECT_TRUE(Logged("err>input error:pfnCallback"));
    EXPECT_TRUE(Logged("hNetThread closed! Ret:0"));
    // The exit line is missing on this early way out, which tells it apart from a normal end.
    EXPECT_FALSE(Logged("VideoInspectThread exit"));
}

}  // namespace
}  // namespace mmvtest
