// The channel's encoder on the scripted engine: the parameter records byte for byte (sizes, kinds, bit rates,
// ranges and quality modes, anti-loss modes, over-adjust rates, the H.264, adaptive-rate and RTCP records, the
// FEC step), the standard H.263 sizes, the open/close/start/stop steps with their state table, and what leaves
// the encoder: the projection hook, the packet callback with its EC packets on loopback, and the start picture.

#include <fstream>
#include <string>

#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoClearCalls;
using velkaro::testkit::FakeVimoFail;
using velkaro::testkit::FakeVimoSetArsParams;
using velkaro::testkit::FakeVimoSetFecParams;
using velkaro::testkit::TempDir;

// Counts from the last FakeVimoClearCalls, so a test clears the list before a step whose calls it
// wants to count.
size_t Count(const std::string& name) { return FakeVimoCalls(name).size(); }

// The last record passed to a call.
template <class T>
T Last(const std::string& name) {
    auto calls = FakeVimoCalls(name);
    if (calls.empty()) {
        // ASSERT macros cannot be used in a function that returns a value, so the failure is added
        // by hand and a zeroed record goes back. Calling back() on an empty list would be
        // undefined behaviour.
        ADD_FAILURE() << "no call of " << name;
        return T{};
    }
    return RecordOf<T>(calls.back());
}

// Shared by the tests of the parameter records and, through MmvEncoderSteps, by those of the open,
// start, stop and close steps.
class MmvEncoder : public MmvTest {
protected:
    // A channel with an engine encoder handle and the settings of a plain H.264 camera channel.
    tagMMV* Encoder(uint32_t capture = MMV_CAPTURE_CAMERA) {
        tagMMV* mmv = Channel();
        // Unlike the helper of the settings tests, this does not start the module, so a test calls
        // Start first. The handle is set without an open; it lets the record steps run and shows
        // up as the first argument of their calls.
        mmv->hEncChannel = 0x77;
        mmv->iEncCodNo = 0;
        mmv->enCaptureType = capture;
        mmv->uiEncWidth = 1280;
        mmv->uiEncHeight = 720;
        mmv->uiEncFrameRate = 30;
        mmv->uiEncBitRate = 2000;
        mmv->uiEncMaxBitrate = 4000;
        mmv->uiEncPayloadType = 106;
        mmv->uiKeyFrameInterval = 300;
        mmv->uiProfile = 66;
        return mmv;
    }
};

// ---- Parameter records ----

TEST_F(MmvEncoder, ParamsSizeKindAndBitRates) {
    struct Case {
        const char* name;
        int32_t codec;
        uint32_t width, height, rate, max;
        uint32_t hd;  // bHDEncoder, engine support and profile 100 together
        // Width and height are held separately for H.264: 2560x1440 becomes 1920x1088 and 64x64
        // becomes 96x96, with no regard to the aspect. The base rate is the asked rate held to the
        // floor and to the capped maximum. The sending rate has a lower cap still: asked 50000
        // with a maximum of 40000, H.264 gets a maximum and base of 30000 but sends at 8000, while
        // H.263 ends at 2000 for all three.
        uint32_t wantW, wantH, kind, bitRate180, max184, base188;
    } cases[] = {
        {"H.264 above the limits", 0, 2560, 1440, 2000, 4000, 0, 1920, 1088, 1000, 2000, 4000, 2000},
        {"H.264 below the limits", 0, 64, 64, 2000, 4000, 0, 96, 96, 1000, 2000, 4000, 2000},
        {"H.265 as asked", 2, 2560, 1440, 2000, 4000, 0, 2560, 1440, 0, 2000, 4000, 2000},
        {"H.264 rates above the caps", 0, 640, 480, 50000, 40000, 0, 640, 480, 1000, 8000, 30000, 30000},
        {"H.263 rates above the caps", 1, 352, 288, 50000, 40000, 0, 352, 288, 1010, 2000, 2000, 2000},
        {"H.264 rate below the floor", 0, 640, 480, 5, 4000, 0, 640, 480, 1000, 12, 4000, 12},
        {"H.263 rate below the floor", 1, 352, 288, 5, 4000, 0, 352, 288, 1010, 64, 2000, 64},
        {"H.264 hardware encoder", 0, 640, 480, 2000, 4000, 1, 640, 480, 1001, 2000, 4000, 2000},
        {"unknown codec", 255, 640, 480, 2000, 1000, 0, 640, 480, 0, 1000, 1000, 1000},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVimoClearCalls();
        tagMMV* mmv = Encoder();
        mmv->iEncCodNo = c.codec;
        mmv->uiEncWidth = c.width;
        mmv->uiEncHeight = c.height;
        mmv->uiEncBitRate = c.rate;
        mmv->uiEncMaxBitrate = c.max;
        mmv->bHDEncoder = c.hd;
        mmv->uiProfile = c.hd != 0 ? 100 : 66;
        // The hardware kind 1001 needs this module-wide flag as well as the channel's bHDEncoder
        // and profile 100, so the row switches all three together.
        g_bSupportH264HdEncoder = static_cast<uint8_t>(c.hd);
        ASSERT_EQ(EncoderSetParams(mmv), 0u);
        const auto p = Last<VIMO_V_ENCODER_PARAMS>("VIMO_V_Encoder_SetParams");
        EXPECT_EQ(p.uiVersion, 2u);
        EXPECT_EQ(p.uiInputKind, 0u);
        EXPECT_EQ(p.uiInputKind2, 0u);
        EXPECT_EQ(p.uiEffectPriority, 1u);
        EXPECT_EQ(p.uiPayloadType, 106u);
        EXPECT_EQ(p.uiEncMode, 2u);
        EXPECT_EQ(p.iKeyFrameInterval, 300);
        EXPECT_EQ(p.fFrameRate, 30.0f);
        EXPECT_EQ(p.uiWidth, c.wantW);
        EXPECT_EQ(p.uiHeight, c.wantH);
        EXPECT_EQ(p.uiCodecType, c.kind);
        EXPECT_EQ(p.uiBitRate, c.bitRate180);
        EXPECT_EQ(p.uiMaxBitRate, c.max184);
        EXPECT_EQ(p.uiBaseBitRate, c.base188);
        // Ranges only for H.264.
        EXPECT_EQ(p.uiRangeCount, c.codec == 0 ? 1u : 0u);
        EXPECT_EQ(Last<VIMO_V_ENCODER_CHR_PARAMS>("VIMO_V_Encoder_SetChrParams").auiWord[0], 33u);
    }
    // The flag outlives the channel; left at 1, it would still be set for whatever runs next in
    // the same process.
    g_bSupportH264HdEncoder = 0;
}

TEST_F(MmvEncoder, ParamsRecordLayoutOfTheProjectionStream) {
    Start();
    tagMMV* mmv = Encoder(MMV_CAPTURE_SARVO_AUX);
    // Each of these inputs is changed or ignored on the way: 5 goes out as a skip flag of 1, an
    // MTU of 0 becomes 1200, and the minimum frame rate of 3 does not reach the range, which
    // carries 30 twice.
    mmv->uiSarvoAuxEncMode = 7;
    mmv->bInsertSkipFrame = 5;
    mmv->uiMtu = 0;
    mmv->uiMinFramerate = 3;
    ASSERT_EQ(EncoderSetParams(mmv), 0u);
    const auto calls = FakeVimoCalls("VIMO_V_Encoder_SetParams");
    ASSERT_EQ(calls.size(), 1u);
    const auto& r = calls[0].record;
    // The record is read at fixed byte offsets, not through the struct, so a field that is moved,
    // resized or padded differently fails here even though code using the struct's names would
    // still compile.
    ASSERT_EQ(r.size(), 204u);
    auto word = [&](size_t at) {
        uint32_t v;
        // The bytes come from a byte vector, so they are copied out; casting the pointer to
        // uint32_t would break the aliasing rules.
        memcpy(&v, r.data() + at, 4);
        return v;
    };
    EXPECT_EQ(word(0), 2u);
    EXPECT_EQ(word(8), 1u);  // application frames
    EXPECT_EQ(word(12), 1000u);
    EXPECT_EQ(word(20), 7u);  // the projection stream's encoder mode
    EXPECT_EQ(word(28), 1u);
    EXPECT_EQ(word(32), 1280u);  // one range: size, then the minimum rate equal to the rate
    EXPECT_EQ(word(36), 720u);
    EXPECT_EQ(word(40), 30u);
    EXPECT_EQ(word(44), 30u);
    // All bits set is -1 in the signed key frame interval. It replaces the channel's 300, which an
    // ordinary camera channel does send.
    EXPECT_EQ(word(160), 0xFFFFFFFFu);  // no periodic key frame
    EXPECT_EQ(word(176), 1u);
    EXPECT_EQ(word(192), 1200u);
    // The default is also written back to the channel, so a later step that reads uiMtu works from
    // 1200 and not from 0.
    EXPECT_EQ(mmv->uiMtu, 1200u);
    const auto skip = FakeVimoCalls("VIMO_V_Encoder_SetHighExtAttribute");
    ASSERT_EQ(skip.size(), 1u);
    EXPECT_EQ(skip[0].args[1], static_cast<uint64_t>(VIMO_V_ENCODER_WIRELESS_SKIP));
    EXPECT_EQ(skip[0].record, std::vector<uint8_t>{1});
    EXPECT_TRUE(Logged("VIMO_V_Encoder_SetHighExtAttribute iSkipFrame:1 "));
    {
        SCOPED_TRACE("a refused skip flag ends the basic step with 1; the parameter step hides it");
        FakeVimoClearCalls();
        FakeVimoFail("VIMO_V_Encoder_SetHighExtAttribute", 9);
        // The skip flag goes out before the parameter record, and its refusal ends the basic step
        // there: that is why no VIMO_V_Encoder_SetParams call is recorded afterwards.
        // EncoderSetParams still returns 0, so its result cannot be used to tell whether the
        // record arrived.
        EXPECT_EQ(EncoderSetBasicParams(mmv), 1u);
        EXPECT_EQ(EncoderSetParams(mmv), 0u);
        EXPECT_EQ(Count("VIMO_V_Encoder_SetParams"), 0u);
        EXPECT_TRUE(Logged("err>VIMO_V_Encoder_SetHighExtAttribute(VIMO_V_ENCODER_WIRELESS_SKIP):ret(9)"));
        // A scripted refusal stays in force for later calls until it is set back to 0; without
        // this line the next block would fail at the skip flag and not reach the record.
        FakeVimoFail("VIMO_V_Encoder_SetHighExtAttribute", 0);
    }
    {
        SCOPED_TRACE("a refused record gives 1; a null channel 4");
        FakeVimoFail("VIMO_V_Encoder_SetParams", 3);
        EXPECT_EQ(EncoderSetBasicParams(mmv), 1u);
        EXPECT_TRUE(Logged("err>VIMO_V_Encoder_SetParams:ret(3)"));
        EXPECT_EQ(EncoderSetBasicParams(nullptr), 4u);
        EXPECT_EQ(EncoderSetParams(nullptr), 4u);
    }
}

TEST_F(MmvEncoder, ParamsDataCaptureSize) {
    struct Case {
        // The capture's size is taken when its area differs from the encoder's, turned so that the
        // longer side is the width. 1280x720 and 720x1280 both cover 921600 pixels, so nothing
        // changes, whereas 768x1366 is another area and becomes 1366x768. A capability of 0x0 is
        // ignored.
        uint32_t encW, encH, capW, capH, wantW, wantH;
    } cases[] = {
        {1280, 720, 720, 1280, 1280, 720},   // equal areas change nothing
        {1920, 1080, 768, 1366, 1366, 768},  // the capture's size, landscape
        {1920, 1080, 0, 0, 1920, 1080},      // no capability
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.capW) + "x" + std::to_string(c.capH));
        FakeVimoClearCalls();
        tagMMV* mmv = Encoder(MMV_CAPTURE_DATA);
        mmv->uiEncWidth = c.encW;
        mmv->uiEncHeight = c.encH;
        mmv->stCapability = {c.capW, c.capH, 30, 0};
        ASSERT_EQ(EncoderSetParams(mmv), 0u);
        const auto p = Last<VIMO_V_ENCODER_PARAMS>("VIMO_V_Encoder_SetParams");
        EXPECT_EQ(p.uiWidth, c.wantW);
        EXPECT_EQ(p.uiHeight, c.wantH);
        // The range has to follow the new size too; otherwise the record would name one size for
        // the picture and another for its range.
        EXPECT_EQ(p.astRange[0].uiWidth, c.wantW);
        EXPECT_EQ(p.uiInputKind, 1u);
        EXPECT_EQ(p.uiBitRate, 4000u);  // a data stream sends at its maximum
        EXPECT_EQ(p.uiBaseBitRate, 2000u);
    }
}

TEST_F(MmvEncoder, ParamsAdaptiveRanges) {
    // The fields are width, height, highest and lowest frame rate, then highest and lowest bit
    // rate. Entry a is the larger size, so its position in the results tells whether the order was
    // kept or reversed.
    const MmvResolutionAdj a{1280, 720, 30, 10, 2000, 800};
    const MmvResolutionAdj b{640, 360, 25, 5, 900, 300};
    Start();
    {
        SCOPED_TRACE("camera, no multi-stream, no TMMBR: one range and one pair, both from the first entry");
        tagMMV* mmv = Encoder();
        // The table supplies the ranges when adaptive rate and its control of the frame size are
        // both on; the blocks below vary these flags and the capture type.
        mmv->bEnableArs = mmv->bArsCtrlFrameSize = 1;
        mmv->uiResolutionAdjNum = 2;
        mmv->astResolutionAdj[0] = a;
        mmv->astResolutionAdj[1] = b;
        ASSERT_EQ(EncoderSetParams(mmv), 0u);
        const auto p = Last<VIMO_V_ENCODER_PARAMS>("VIMO_V_Encoder_SetParams");
        ASSERT_EQ(p.uiRangeCount, 1u);
        EXPECT_EQ(p.astRange[0].uiWidth, 1280u);
        EXPECT_EQ(p.astRange[0].uiMinFrameRate, 10u);
        EXPECT_EQ(p.astRange[0].uiMaxFrameRate, 30u);
        const auto q = Last<VIMO_V_ENCODER_QUALITY_PARAMS>("VIMO_V_Encoder_SetQulityModeParams");
        EXPECT_EQ(q.usCount, 1u);
        // Each pair holds the minimum first and then the maximum, the reverse of the table entry's
        // order.
        EXPECT_EQ(q.ausRate[0][0], 800u);
        EXPECT_EQ(q.ausRate[0][1], 2000u);
        EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_SetQulityModeParams")[0].args[1], 1u);
        // The table's smallest minimum becomes the channel's minimum; the maximum is the channel's, uncapped.
        EXPECT_EQ(mmv->uiEncMinBitrate, 800u);
        EXPECT_EQ(p.uiMaxBitRate, 4000u);
        EXPECT_TRUE(Logged("ars uiMinBitRate:800, uiMaxBitRate:4000"));
    }
    {
        SCOPED_TRACE("projection stream: every entry, in reverse order");
        FakeVimoClearCalls();
        tagMMV* mmv = Encoder(MMV_CAPTURE_SARVO_AUX);
        mmv->bEnableArs = mmv->bArsCtrlFrameSize = 1;
        // An H.264 channel that does not use the table has its maximum cut to 30000, so 40000
        // shows which of the two paths was taken.
        mmv->uiEncMaxBitrate = 40000;
        mmv->uiResolutionAdjNum = 2;
        mmv->astResolutionAdj[0] = a;
        mmv->astResolutionAdj[1] = b;
        ASSERT_EQ(EncoderSetParams(mmv), 0u);
        const auto p = Last<VIMO_V_ENCODER_PARAMS>("VIMO_V_Encoder_SetParams");
        ASSERT_EQ(p.uiRangeCount, 2u);
        // Entry b, the last of the table, comes first in the record. The quality pairs are turned
        // round in the same way, so pair and range at one index describe the same entry: 900 goes
        // with 640 and 2000 with 1280.
        EXPECT_EQ(p.astRange[0].uiWidth, 640u);
        EXPECT_EQ(p.astRange[1].uiWidth, 1280u);
        const auto q = Last<VIMO_V_ENCODER_QUALITY_PARAMS>("VIMO_V_Encoder_SetQulityModeParams");
        EXPECT_EQ(q.usCount, 2u);
        EXPECT_EQ(q.ausRate[0][1], 900u);
        EXPECT_EQ(q.ausRate[1][1], 2000u);
        // The smallest minimum of the whole table is stored, here the 300 of the second entry, not
        // the 800 of the first.
        EXPECT_EQ(mmv->uiEncMinBitrate, 300u);
        EXPECT_EQ(p.uiMaxBitRate, 40000u);  // not held to 30000 when the ranges come from the table
    }
    {
        SCOPED_TRACE("a count above the table's 4 reads 4 entries");
        FakeVimoClearCalls();
        tagMMV* mmv = Encoder(MMV_CAPTURE_SARVO_AUX);
        mmv->bEnableArs = mmv->bArsCtrlFrameSize = 1;
        // The table has 4 entries. The count is held to that, which keeps the copy from reading
        // past the channel's array and from writing more ranges than were read.
        mmv->uiResolutionAdjNum = 9;
        for (auto& e : mmv->astResolutionAdj) e = a;
        ASSERT_EQ(EncoderSetParams(mmv), 0u);
        EXPECT_EQ(Last<VIMO_V_ENCODER_PARAMS>("VIMO_V_Encoder_SetParams").uiRangeCount, 4u);
        EXPECT_EQ(Last<VIMO_V_ENCODER_QUALITY_PARAMS>("VIMO_V_Encoder_SetQulityModeParams").usCount, 4u);
    }
    {
        SCOPED_TRACE("empty table: one range of the channel, no quality modes");
        FakeVimoClearCalls();
        tagMMV* mmv = Encoder();
        mmv->bEnableArs = mmv->bArsCtrlFrameSize = 1;
        ASSERT_EQ(EncoderSetParams(mmv), 0u);
        const auto p = Last<VIMO_V_ENCODER_PARAMS>("VIMO_V_Encoder_SetParams");
        EXPECT_EQ(p.uiRangeCount, 1u);
        // With adaptive rate on and no entries, the single range reaches down to 1 frame per
        // second; the projection stream without adaptive rate has its range fixed at the full
        // frame rate instead.
        EXPECT_EQ(p.astRange[0].uiMinFrameRate, 1u);
        EXPECT_EQ(Count("VIMO_V_Encoder_SetQulityModeParams"), 0u);
        EXPECT_TRUE(Logged("user not set, use 1 range"));
    }
    {
        SCOPED_TRACE("data stream with ARS: quality modes from the table even without frame-size control");
        FakeVimoClearCalls();
        tagMMV* mmv = Encoder(MMV_CAPTURE_DATA);
        // bArsCtrlFrameSize stays clear, so the ranges and the quality modes part ways: both
        // entries give a quality pair, while the parameter record keeps one range built from the
        // channel.
        mmv->bEnableArs = 1;
        mmv->bEnableTmmbr = 1;
        mmv->uiResolutionAdjNum = 2;
        mmv->astResolutionAdj[0] = a;
        mmv->astResolutionAdj[1] = b;
        ASSERT_EQ(EncoderSetParams(mmv), 0u);
        const auto q = Last<VIMO_V_ENCODER_QUALITY_PARAMS>("VIMO_V_Encoder_SetQulityModeParams");
        EXPECT_EQ(q.usCount, 2u);
        EXPECT_EQ(q.ausRate[1][0], 800u);  // the first entry lands in the last pair
        EXPECT_EQ(Last<VIMO_V_ENCODER_PARAMS>("VIMO_V_Encoder_SetParams").uiRangeCount, 1u);
        FakeVimoFail("VIMO_V_Encoder_SetQulityModeParams", 2);
        // This refusal does end the basic step with 1, like a refused record, where
        // EncoderSetParams would answer 0.
        EXPECT_EQ(EncoderSetBasicParams(mmv), 1u);
        EXPECT_TRUE(Logged("err>data VIMO_V_Encoder_SetQulityModeParams:ret(2)"));
    }
}

TEST_F(MmvEncoder, ParamsAntiLossMode) {
    struct Case {
        // Type 1 gives 10 in both its rows, even with ARQ on. Types 3 and 4 give 11 and 12, but
        // not for codec 1 (H.263), which drops to 0, or to 20 when ARQ is on. Type 4 together with
        // ARQ gives 33, or 30 once NACK is supported. With no FEC (0 or 5), H.264 gets 20 from ARQ
        // and 30 from NACK, while H.263 with NACK alone stays at 0.
        uint32_t fec;
        int32_t codec;
        uint32_t arq, nack, mode;
    } cases[] = {
        {1, 0, 0, 0, 10}, {1, 1, 1, 0, 10}, {3, 0, 0, 0, 11}, {3, 1, 0, 0, 0},  {3, 1, 1, 0, 20},
        {4, 0, 0, 0, 12}, {4, 2, 0, 0, 12}, {4, 1, 0, 0, 0},  {4, 0, 1, 0, 33}, {4, 0, 1, 1, 30},
        {0, 0, 0, 0, 0},  {0, 0, 1, 0, 20}, {0, 1, 0, 1, 0},  {5, 0, 0, 1, 30},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE("fec " + std::to_string(c.fec) + " codec " + std::to_string(c.codec) + " arq " +
                     std::to_string(c.arq) + " nack " + std::to_string(c.nack));
        FakeVimoClearCalls();
        tagMMV* mmv = Encoder();
        mmv->uiSendFecType = c.fec;
        mmv->iEncCodNo = c.codec;
        mmv->uiArq = c.arq;
        mmv->bSupportNack = c.nack;
        ASSERT_EQ(EncoderSetParams(mmv), 0u);
        EXPECT_EQ(Last<VIMO_V_ENCODER_PARAMS>("VIMO_V_Encoder_SetParams").uiAntiLossMode, c.mode);
    }
}

TEST_F(MmvEncoder, ParamsOverAdjustRateHarqAndConnectMode) {
    struct Case {
        // The rows sit on both sides of each step. Above 384 the rate is 1.2, from 256 to 384 it
        // is 1.5, from 192 to 255 it is 2, and below 192 it is 3: the lower the maximum, the more
        // room is given.
        uint32_t max;
        float rate;
    } cases[] = {{384, 1.5f}, {385, 1.2f}, {256, 1.5f}, {255, 2.0f}, {192, 2.0f}, {191, 3.0f}};
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        FakeVimoClearCalls();
        tagMMV* mmv = Encoder(MMV_CAPTURE_DATA);
        // The over-adjust rate is sent because of this flag on a data stream; without it the
        // attribute call expected below would not be made.
        mmv->bArsDataShaping = 1;
        mmv->uiEncMaxBitrate = c.max;
        ASSERT_EQ(EncoderSetParams(mmv), 0u);
        // Exact comparison of floats is fine here, since the stored value is one of a few
        // constants that no arithmetic has touched.
        EXPECT_EQ(mmv->fOverAdjRate, c.rate);
        const auto attr = FakeVimoCalls("VIMO_V_Encoder_SetHighExtAttribute");
        ASSERT_EQ(attr.size(), 1u);
        EXPECT_EQ(attr[0].args[1], static_cast<uint64_t>(VIMO_V_ENCODER_OVERADJ_RATE));
        EXPECT_EQ(RecordOf<float>(attr[0]), c.rate);
    }
    {
        SCOPED_TRACE("a virtual data encoder gets no over-adjust rate");
        FakeVimoClearCalls();
        tagMMV* mmv = Encoder(MMV_CAPTURE_DATA);
        mmv->bArsDataShaping = mmv->bEncIsVirtual = 1;
        ASSERT_EQ(EncoderSetParams(mmv), 0u);
        EXPECT_EQ(Count("VIMO_V_Encoder_SetHighExtAttribute"), 0u);
    }
    {
        SCOPED_TRACE("a conference peer: connect mode 1 on camera and data streams without a HARQ id");
        FakeVimoClearCalls();
        tagMMV* mmv = Encoder();
        mmv->bPeerIsMCU = 1;
        ASSERT_EQ(EncoderSetParams(mmv), 0u);
        ASSERT_EQ(Count("VIMO_V_Encoder_SetConnectMode"), 1u);
        EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_SetConnectMode")[0].args[1], 1u);
        FakeVimoFail("VIMO_V_Encoder_SetConnectMode", 4);
        // The basic step reports the refused connect mode with 1, and the script is then reset so
        // that the following calls run through.
        EXPECT_EQ(EncoderSetBasicParams(mmv), 1u);
        FakeVimoFail("VIMO_V_Encoder_SetConnectMode", 0);
        FakeVimoClearCalls();
        // A HARQ id takes the place of the connect mode: with 14 set, the peer is still a
        // conference, but the id goes out as a one-byte attribute and no connect mode is sent.
        mmv->uiRtpHdrExtId = 14;
        ASSERT_EQ(EncoderSetParams(mmv), 0u);
        EXPECT_EQ(Count("VIMO_V_Encoder_SetConnectMode"), 0u);
        const auto harq = FakeVimoCalls("VIMO_V_Encoder_SetHighExtAttribute");
        ASSERT_EQ(harq.size(), 1u);
        EXPECT_EQ(harq[0].args[1], static_cast<uint64_t>(VIMO_V_ENCODER_RTPHEADEXT_HARQ_ID));
        EXPECT_EQ(harq[0].record, std::vector<uint8_t>{14});
        EXPECT_EQ(Last<VIMO_V_ENCODER_PARAMS>("VIMO_V_Encoder_SetParams").bHarqHeaderExt, 1u);
        FakeVimoClearCalls();
        // 14 is accepted and 15 is not, so the header extension flag in the record goes back to 0.
        mmv->uiRtpHdrExtId = 15;
        ASSERT_EQ(EncoderSetParams(mmv), 0u);
        EXPECT_EQ(Last<VIMO_V_ENCODER_PARAMS>("VIMO_V_Encoder_SetParams").bHarqHeaderExt, 0u);
    }
}

TEST_F(MmvEncoder, ParamsFecStep) {
    Start();
    tagMMV* mmv = Encoder();
    mmv->uiSendFecType = 1;
    mmv->uiFecPt1 = 120;
    mmv->uiFecPt2 = 121;
    mmv->fLossRate = 0.1f;
    // The scripted engine reports a loss rate that differs from the channel's 0.1 by a millionth.
    // The two floats are not equal, so skipping the call shows that the comparison allows a small
    // tolerance.
    FakeVimoSetFecParams({0.1f + 0.000001f, 1});
    ASSERT_EQ(EncoderSetParams(mmv), 0u);
    EXPECT_EQ(Count("VIMO_V_Encoder_SetFecParams"), 0u);  // the same loss rate is not sent again
    const auto fec = Last<VIMO_V_ENCODER_PRIVATE_FEC_PARAMS>("VIMO_V_Encoder_SetPrivateFecParams");
    EXPECT_EQ(fec.uiPayloadType1, 120u);
    EXPECT_EQ(fec.uiPayloadType2, 121u);
    FakeVimoClearCalls();
    // 0.05 is well outside the tolerance, so the channel's 0.1 is sent this time.
    FakeVimoSetFecParams({0.05f, 1});
    // The flag means strictly above 5, so a rate of exactly 5 gives 0.
    mmv->uiEncFrameRate = 5;
    // Type 3 still sends the loss rate but not the private payload types, which went out for type
    // 1.
    mmv->uiSendFecType = 3;
    ASSERT_EQ(EncoderSetParams(mmv), 0u);
    const auto sent = Last<VIMO_V_ENCODER_FEC_PARAMS>("VIMO_V_Encoder_SetFecParams");
    EXPECT_EQ(sent.fLossRate, 0.1f);
    EXPECT_EQ(sent.bFrameRateAbove5, 0u);
    EXPECT_EQ(Count("VIMO_V_Encoder_SetPrivateFecParams"), 0u);
    FakeVimoClearCalls();
    // Both 0 and 5 stand for no FEC. The engine is then not even asked for its current FEC values.
    for (uint32_t none : {0u, 5u}) {
        mmv->uiSendFecType = none;
        ASSERT_EQ(EncoderSetParams(mmv), 0u);
    }
    EXPECT_EQ(Count("VIMO_V_Encoder_GetFecParams"), 0u);
    EXPECT_EQ(Count("VIMO_V_Encoder_SetFecParams"), 0u);
}

TEST_F(MmvEncoder, H264Record) {
    // In packet mode 0 the slice stays within the packet's payload (the MTU less the 12-byte RTP header): no
    // fragments are allowed there.
    struct Case {
        // A projection stream's packet mode follows the profile: baseline gives 0 and main gives
        // 1, whatever ucPacketMode says. Its baseline slice is the smaller of 1200 and the MTU
        // less 12, so an MTU of 1500 gives 1200 and one of 800 gives 788. Camera and data streams
        // have no such limit of 1200: 1500 gives 1488, and an MTU of 0 counts as 1200 and gives
        // 1188. Slice 0 goes with modes 1 and 2.
        const char* name;
        // A cabac of 255 means not chosen, and the profile decides: 0 for baseline, 1 for main, 2
        // for high. The module's shut-down switch turns that default into 0, but an explicit 1 on
        // the channel outranks it.
        uint32_t capture, profile, packetMode, cabac, shutDown, mtu;
        uint32_t wantMode, wantCabac, wantSlice, wantKind;
    } cases[] = {
        {"projection, baseline", MMV_CAPTURE_SARVO_AUX, 66, 1, 255, 0, 1500, 0, 0, 1200, 4},
        {"projection, baseline, small MTU", MMV_CAPTURE_SARVO_AUX, 66, 1, 255, 0, 800, 0, 0, 788, 4},
        {"projection, main", MMV_CAPTURE_SARVO_AUX, 77, 0, 255, 0, 1500, 1, 1, 0, 4},
        {"projection, main, CABAC set off", MMV_CAPTURE_SARVO_AUX, 77, 0, 0, 0, 1500, 1, 0, 0, 4},
        {"projection, main, CABAC shut down", MMV_CAPTURE_SARVO_AUX, 77, 0, 255, 1, 1500, 1, 0, 0, 4},
        {"projection, main, CABAC set wins over shut down", MMV_CAPTURE_SARVO_AUX, 77, 0, 1, 1, 1500, 1, 1, 0, 4},
        {"camera, high", MMV_CAPTURE_CAMERA, 100, 0, 255, 0, 1500, 1, 2, 0, 2},
        {"camera, packet mode 2", MMV_CAPTURE_CAMERA, 66, 2, 255, 0, 1500, 2, 0, 0, 2},
        {"camera, packet mode 0", MMV_CAPTURE_CAMERA, 66, 0, 255, 0, 1000, 0, 0, 988, 2},
        {"camera, packet mode 0, no MTU yet", MMV_CAPTURE_CAMERA, 66, 0, 255, 0, 0, 0, 0, 1188, 2},
        {"data, unknown packet mode", MMV_CAPTURE_DATA, 66, 7, 255, 0, 1500, 0, 0, 1488, 3},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVimoClearCalls();
        tagMMV* mmv = Encoder(c.capture);
        mmv->uiProfile = c.profile;
        mmv->ucPacketMode = static_cast<uint8_t>(c.packetMode);
        mmv->uiCabac = c.cabac;
        mmv->uiMtu = c.mtu;
        // The flag is set in each row, yet it should reach the record on the projection stream
        // alone.
        mmv->bEnableEmptyFrame = 1;
        // This switch belongs to the module and not to the channel, so each row stores its own
        // value and the loop is followed by a reset to 0.
        g_MMV.bShutDownCabac.store(c.shutDown);
        ASSERT_EQ(EncoderSetH264Params(mmv), 0u);
        const auto h = Last<VIMO_V_ENCODER_H264_PARAMS>("VIMO_V_Encoder_SetH264Params");
        EXPECT_EQ(h.uiPacketMode, c.wantMode);
        EXPECT_EQ(h.uiProfile, c.profile);
        EXPECT_EQ(h.uiCabac, c.wantCabac);
        EXPECT_EQ(h.uiSliceSize, c.wantSlice);
        EXPECT_EQ(h.uiContentKind, c.wantKind);
        EXPECT_EQ(h.uiAlwaysOne, 1u);
        EXPECT_EQ(h.bEmptyFrame, c.capture == MMV_CAPTURE_SARVO_AUX ? 1u : 0u);
    }
    g_MMV.bShutDownCabac.store(0);
    EXPECT_TRUE(Logged("err>ucPacketMode is unknown"));
    EXPECT_TRUE(Logged("bCabac is set to 0"));
    FakeVimoFail("VIMO_V_Encoder_SetH264Params", 1);
    // A refusal is returned as 1 whatever the engine's code, and a null channel as 4, the same
    // pair of results as the other record steps give.
    EXPECT_EQ(EncoderSetH264Params(Encoder()), 1u);
    EXPECT_EQ(EncoderSetH264Params(nullptr), 4u);
}

TEST_F(MmvEncoder, AdaptiveRateRecord) {
    Start();
    {
        SCOPED_TRACE("ordinary channel: scope held within 32..8000, minimum from the table");
        tagMMV* mmv = Encoder();
        mmv->bEnableArs = mmv->bArsCtrlFrameSize = mmv->bArsCtrlFrameRate = mmv->bArsCtrlFec = 1;
        mmv->uiSendFecType = 5;  // no FEC: the FEC control stays off
        // The minimum is the smaller of the channel's 500 and the table's 20, so 20, which is then
        // raised to 32. The maximum takes the larger of 9000 and 900 and is cut to 8000.
        mmv->uiEncMinBitrate = 500;
        mmv->uiEncMaxBitrate = 9000;
        mmv->uiMinFramerate = 40;  // above the rate: the rate
        mmv->uiResolutionAdjNum = 1;
        mmv->astResolutionAdj[0] = {640, 360, 30, 5, 900, 20};
        ASSERT_EQ(EncoderSetArsParams(mmv, 0), 0u);
        const auto call = FakeVimoCalls("VIMO_V_Encoder_SetArsParams").back();
        EXPECT_EQ(call.args[0], 0x77u);
        EXPECT_EQ(call.args[1], 1u);
        const auto a = RecordOf<VIMO_V_ENCODER_ARS_PARAMS>(call);
        EXPECT_EQ(a.bCtrlResolution, 1u);
        EXPECT_EQ(a.bCtrlFrameRate, 1u);
        EXPECT_EQ(a.bCtrlFec, 0u);
        EXPECT_EQ(a.bMotionDetect, 0u);
        EXPECT_EQ(a.uiMaxBitRate, 8000u);
        EXPECT_EQ(a.uiMinBitRate, 32u);
        EXPECT_EQ(a.uiMaxFrameRate, 30u);
        EXPECT_EQ(a.uiMinFrameRate, 30u);
        // With the minimum above the maximum, it is the minimum that gives way: 1500 and 1000
        // become 1000 and 1000. The table is emptied so that the channel's numbers count alone.
        mmv->uiEncMinBitrate = 1500;
        mmv->uiEncMaxBitrate = 1000;
        mmv->uiResolutionAdjNum = 0;
        ASSERT_EQ(EncoderSetArsParams(mmv, 0), 0u);
        const auto b = Last<VIMO_V_ENCODER_ARS_PARAMS>("VIMO_V_Encoder_SetArsParams");
        EXPECT_EQ(b.uiMinBitRate, 1000u);
        EXPECT_EQ(b.uiMaxBitRate, 1000u);
    }
    {
        SCOPED_TRACE("virtual data encoder: disabled");
        tagMMV* mmv = Encoder(MMV_CAPTURE_DATA);
        // The record is still sent, with an enable argument of 0, although the channel has
        // adaptive rate switched on.
        mmv->bEnableArs = mmv->bEncIsVirtual = 1;
        ASSERT_EQ(EncoderSetArsParams(mmv, 0), 0u);
        EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_SetArsParams").back().args[1], 0u);
    }
    {
        SCOPED_TRACE("multi-stream: the up-stream's encoder, every control, the layers' scope unbounded");
        tagMMV* mmv = Encoder();
        mmv->bSvc = 1;
        mmv->uiSvcMode = 2;
        // The second argument of EncoderSetArsParams picks the up-stream. The call must reach 0x91
        // and not the channel's own 0x77.
        mmv->astSvcUpStream[1].hEncChannel = 0x91;
        mmv->uiResolutionAdjNum = 2;
        mmv->astResolutionAdj[0] = {1280, 720, 30, 15, 9000, 1000};
        mmv->astResolutionAdj[1] = {640, 360, 15, 5, 800, 10};
        ASSERT_EQ(EncoderSetArsParams(mmv, 1), 0u);
        const auto call = FakeVimoCalls("VIMO_V_Encoder_SetArsParams").back();
        EXPECT_EQ(call.args[0], 0x91u);
        const auto a = RecordOf<VIMO_V_ENCODER_ARS_PARAMS>(call);
        // None of the channel's control flags is set in this block, so a sum of 4 shows that all
        // four controls are switched on for a multi-stream channel regardless.
        EXPECT_EQ(a.bCtrlResolution + a.bCtrlFrameRate + a.bCtrlFec + a.bMotionDetect, 4u);
        // The range spans the entries without the 32..8000 limits: 9000 from the first stays above
        // 8000 and 10 from the second stays below 32. The frame rates likewise take the highest 30
        // and the lowest 5.
        EXPECT_EQ(a.uiMaxBitRate, 9000u);
        EXPECT_EQ(a.uiMinBitRate, 10u);
        EXPECT_EQ(a.uiMaxFrameRate, 30u);
        EXPECT_EQ(a.uiMinFrameRate, 5u);
    }
    FakeVimoFail("VIMO_V_Encoder_SetArsParams", 6);
    EXPECT_EQ(EncoderSetArsParams(Encoder(), 0), 1u);
    EXPECT_TRUE(Logged("err>VIMO_V_Encoder_SetArsParams:ret(6)"));
    EXPECT_EQ(EncoderSetArsParams(nullptr, 0), 4u);
}

TEST_F(MmvEncoder, RtcpRecord) {
    struct Case {
        // The channel's TMMBR wish is honoured for camera, picture and data streams and ignored
        // for the projection and default ones. The last row asks for none and still gets it,
        // because a multi-stream channel has it forced on.
        uint32_t capture, tmmbr, svc, wantTmmbr;
    } cases[] = {{MMV_CAPTURE_CAMERA, 1, 0, 1},    {MMV_CAPTURE_PICTURE, 1, 0, 1}, {MMV_CAPTURE_DATA, 1, 0, 1},
                 {MMV_CAPTURE_SARVO_AUX, 1, 0, 0}, {MMV_CAPTURE_DEFAULT, 1, 0, 0}, {MMV_CAPTURE_CAMERA, 0, 1, 1}};
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capture);
        FakeVimoClearCalls();
        tagMMV* mmv = Encoder(c.capture);
        mmv->bEnableTmmbr = c.tmmbr;
        mmv->bSvc = c.svc;
        // Set in every row, but used by the multi-stream one alone; the others must still address
        // 0x77.
        mmv->astSvcUpStream[0].hEncChannel = 0x90;
        ASSERT_EQ(EncoderSetRtcpParams(mmv, 0), 0u);
        const auto call = FakeVimoCalls("VIMO_V_Encoder_SetRtcpParams").back();
        EXPECT_EQ(call.args[0], c.svc != 0 ? 0x90u : 0x77u);
        const auto r = RecordOf<VIMO_V_ENCODER_RTCP_PARAMS>(call);
        EXPECT_EQ(r.uiVersion, 1u);
        EXPECT_EQ(r.bEnableTmmbr, c.wantTmmbr);
        EXPECT_EQ(r.uiReserved, 0u);
    }
    FakeVimoClearCalls();
    tagMMV* mmv = Encoder();
    mmv->uiArq = 1;
    mmv->uiArqPktStoreTime = 1000;
    // Bit 15 of the options makes the step send the network type record, with 2 for both
    // directions. Once the options are cleared further down, that call disappears.
    mmv->uiOption = 1u << 15;
    FakeVimoFail("VIMO_V_Encoder_SetArqParams", 2);  // only logged
    ASSERT_EQ(EncoderSetRtcpParams(mmv, 0), 0u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_SetArqParams").at(0).args[1], 1000u);
    const auto net = Last<VIMO_V_ENCODER_NETTYPE_PARAMS>("VIMO_V_Encoder_SetNetTypeParams");
    EXPECT_EQ(net.uiUpType, 2u);
    EXPECT_EQ(net.uiDownType, 2u);
    FakeVimoClearCalls();
    mmv->uiSendFecType = 1;  // FEC in use: no ARQ
    mmv->uiOption = 0;
    ASSERT_EQ(EncoderSetRtcpParams(mmv, 0), 0u);
    // The whole list is compared, so this also shows that turning FEC on removes the ARQ call
    // although uiArq is still 1.
    EXPECT_EQ(Names(), std::vector<std::string>{"VIMO_V_Encoder_SetRtcpParams"});
    FakeVimoFail("VIMO_V_Encoder_SetRtcpParams", 3);
    EXPECT_EQ(EncoderSetRtcpParams(mmv, 0), 1u);
    EXPECT_EQ(EncoderSetRtcpParams(nullptr, 0), 4u);
}

TEST_F(MmvEncoder, StandardH263Sizes) {
    struct Case {
        // The result is the largest standard size that fits in both directions. 700x600 is too
        // narrow for 704x576 and falls to 352x288, and 200x100 falls to 128x96. Below 128 wide or
        // 95 and less high nothing fits: the result is 0 and both values stay as they were.
        // 4000x4000 stops at 704x576.
        uint32_t w, h, ok, wantW, wantH;
    } cases[] = {{700, 600, 1, 352, 288},   {704, 576, 1, 704, 576}, {200, 100, 1, 128, 96},
                 {127, 1000, 0, 127, 1000}, {1000, 95, 0, 1000, 95}, {4000, 4000, 1, 704, 576}};
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        uint32_t w = c.w, h = c.h;
        EXPECT_EQ(GetH263StantardSize(&w, &h), c.ok);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
    }
    EXPECT_TRUE(Logged("err>can't find param"));
    uint32_t w = 0;
    EXPECT_EQ(GetH263StantardSize(&w, nullptr), 0u);
    EXPECT_TRUE(Logged("err>GetH263StantardSize input error:NULL == puiWidth || NULL == puiHeight"));
    // These entries are read by position, so inserting or reordering rows of the size table fails
    // here. Positions 11 and 16 differ in height, 1088 against 1080, and must not be merged or
    // swapped.
    EXPECT_STREQ(g_astFrameSizes[11].acName, "1080P");
    EXPECT_EQ(g_astFrameSizes[11].uiHeight, 1088u);
    EXPECT_EQ(g_astFrameSizes[16].uiHeight, 1080u);
    EXPECT_STREQ(g_astFrameSizes[24].acName, "960*544");
}

// ---- Encoder steps ----

struct Events {
    // Held by the callback while it appends and by a test while it reads, so that an event raised
    // on another thread cannot change the vector under the reader.
    std::mutex lock;
    std::vector<std::pair<uint32_t, std::string>> seen;  // event and data bytes
};
// The event callback is a plain function with nowhere to keep state, so what it sees is gathered
// in this global.
Events g_events;

int32_t OnEvent(MMV_HANDLE, uint32_t event, void*, void* data, uint32_t length) {
    std::lock_guard<std::mutex> hold(g_events.lock);
    // The bytes are copied with their length, which keeps embedded zeros and lets a test look at
    // them after the call has returned. An event without data is kept as an empty string.
    g_events.seen.emplace_back(event, data != nullptr ? std::string(static_cast<char*>(data), length) : "");
    return 0;
}

class MmvEncoderSteps : public MmvEncoder {
protected:
    void SetUp() override {
        // The base fixture is set up first. The events are then dropped because the global
        // outlives each test, and old entries would upset the checks that compare the whole list.
        MmvEncoder::SetUp();
        std::lock_guard<std::mutex> hold(g_events.lock);
        g_events.seen.clear();
    }
    // A channel wanting an open encoder, without one yet.
    tagMMV* Wanted(uint32_t capture, uint32_t media = MMV_VIDEO) {
        tagMMV* mmv = Encoder(capture);
        // Clearing the handle makes OpenEncoder create an encoder. The switches say what is wanted
        // and the status fields what has been reached; in both, the value 4 is the encoder's.
        // Setting the start switch here lets a test call StartEncoder straight after the open.
        mmv->hEncChannel = 0;
        mmv->enMediaType = media;
        mmv->uiOpenSwitch = 4;
        mmv->uiStartSwitch = 4;
        mmv->pfnEventCallback.store(OnEvent);
        return mmv;
    }
};

TEST_F(MmvEncoderSteps, OpenTwiceReconfigures) {
    Start();
    tagMMV* mmv = Wanted(MMV_CAPTURE_PICTURE);
    // A capture handle other than 0 is what brings the capture connection at the end of the open.
    mmv->hCapture = 0x33;
    mmv->bComplexityCtrl = 1;
    mmv->uiFirResponseInterval = 500;
    mmv->eResizeMode = 0;
    ASSERT_EQ(OpenEncoder(mmv), 1u);
    EXPECT_NE(mmv->hEncChannel, 0u);
    EXPECT_EQ(mmv->uiOpenedStatus, 4u);
    EXPECT_EQ(mmv->bCaptureConnected, 1u);
    // The order matters as well as the set: the encoder exists before its error message is
    // registered, and all settings and callbacks are in place before the capture is connected and
    // frames can arrive.
    EXPECT_EQ(Names(),
              (std::vector<std::string>{
                  "VIMO_V_Encoder_Create", "VIMO_V_Engine_SetMsgCallback", "VIMO_V_Encoder_SetHighExtAttribute",
                  "VIMO_V_Encoder_SetHighExtAttribute",
                  "VIMO_V_Encoder_SetParams", "VIMO_V_Encoder_SetChrParams", "VIMO_V_Encoder_SetH264Params",
                  "VIMO_V_Encoder_Enable_ComplexityControlQP", "VIMO_V_Encoder_SetFirResponseInterval",
                  "VIMO_V_Encoder_SetPktCallBack", "VIMO_V_Encoder_SetUnsentPktCallBack",
                  "VIMO_V_Encoder_SetPreProcessParams", "VIMO_V_Capture_Connect"}));
    const auto create = FakeVimoCalls("VIMO_V_Encoder_Create")[0];
    EXPECT_EQ(create.args[1], 1u);
    EXPECT_EQ(create.args[2], 0u);
    const auto pkt = FakeVimoCalls("VIMO_V_Encoder_SetPktCallBack")[0];
    // The channel's address is the user value, which VideoEncoderSendProc turns back into the
    // channel when a packet comes.
    EXPECT_EQ(pkt.args[1], reinterpret_cast<uintptr_t>(mmv));
    EXPECT_EQ(pkt.args[2], reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(VideoEncoderSendProc)));
    EXPECT_EQ(Last<VIMO_V_ENCODER_PREPROCESS_PARAMS>("VIMO_V_Encoder_SetPreProcessParams").uiResizeMode, 2u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_SetFirResponseInterval")[0].args[1], 500u);
    const auto attrs = FakeVimoCalls("VIMO_V_Encoder_SetHighExtAttribute");
    EXPECT_EQ(attrs[0].args[1], static_cast<uint64_t>(VIMO_V_ENCODER_GRELL_MODE));
    EXPECT_EQ(attrs[1].args[1], static_cast<uint64_t>(VIMO_V_ENCODER_16BIT_CROP));
    FakeVimoClearCalls();
    ClearLines();
    // The second open finds the handle set and sends the settings again. Create, the callbacks and
    // the capture connection are left out, so the same encoder carries on with the new values.
    ASSERT_EQ(OpenEncoder(mmv), 1u);
    EXPECT_EQ(Names(), (std::vector<std::string>{
                           "VIMO_V_Encoder_SetParams", "VIMO_V_Encoder_SetChrParams", "VIMO_V_Encoder_SetH264Params",
                           "VIMO_V_Encoder_Enable_ComplexityControlQP", "VIMO_V_Encoder_SetFirResponseInterval",
                           "VIMO_V_Encoder_SetPreProcessParams"}));
    EXPECT_TRUE(Logged("update channparam no need setpktcallback!"));
    {
        SCOPED_TRACE("open switch clear: nothing, even with the encoder open");
        FakeVimoClearCalls();
        // The result is still 1 and the encoder stays open: clearing the switch does not close
        // anything by itself, that is the work of CloseEncoder.
        mmv->uiOpenSwitch = 0;
        EXPECT_EQ(OpenEncoder(mmv), 1u);
        EXPECT_TRUE(FakeVimoCalls().empty());
        EXPECT_TRUE(Logged("OpenEncoder: not Opened, not Opening"));
    }
    EXPECT_EQ(OpenEncoder(nullptr), 0u);
    EXPECT_TRUE(Logged("err>pstMmv is null"));
}

TEST_F(MmvEncoderSteps, OpenFitsTheCamera) {
    struct Case {
        const char* name;
        int32_t codec;
        // A camera smaller than the encoder lowers the encoder's size. H.264 takes the camera's
        // 640x480 as it is, while H.263 needs a standard size and falls to 352x288, the largest
        // within 640x480. At 120x90 no standard size fits, and the open fails with the size
        // unchanged.
        uint32_t encW, encH, capW, capH;
        uint32_t result, wantW, wantH;
    } cases[] = {
        {"H.264 lowered to the camera", 0, 1280, 720, 640, 480, 1, 640, 480},
        {"H.263 to the largest standard size within", 1, 704, 576, 640, 480, 1, 352, 288},
        {"H.263 with no standard size within", 1, 352, 288, 120, 90, 0, 352, 288},
        {"H.264 within the camera", 0, 320, 240, 640, 480, 1, 320, 240},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVimoClearCalls();
        tagMMV* mmv = Wanted(MMV_CAPTURE_CAMERA);
        mmv->hCapture = 0x33;
        mmv->iEncCodNo = c.codec;
        mmv->uiEncWidth = c.encW;
        mmv->uiEncHeight = c.encH;
        mmv->stCapability = {c.capW, c.capH, 15, 0};
        EXPECT_EQ(OpenEncoder(mmv), c.result);
        EXPECT_EQ(mmv->uiEncWidth, c.wantW);
        EXPECT_EQ(mmv->uiEncHeight, c.wantH);
        if (c.result == 0) {
            // The fit is worked out before the encoder is created, so a failed open leaves no
            // handle behind and nothing to delete.
            EXPECT_EQ(mmv->hEncChannel, 0u);
            EXPECT_EQ(mmv->uiOpenedStatus, 0u);
            EXPECT_TRUE(Logged("err>GetH263StantardSize err"));
            continue;
        }
        // The channel asks for 30 frames per second and the camera offers 15, so the rate is
        // lowered along with the size.
        EXPECT_EQ(mmv->uiEncFrameRate, 15u);
        // A camera encoder gets neither complexity control nor FIR settings.
        EXPECT_EQ(Count("VIMO_V_Encoder_Enable_ComplexityControlQP"), 0u);
    }
}

TEST_F(MmvEncoderSteps, ProjectionStreamHookAndCallbacks) {
    Start();
    tagMMV* mmv = Wanted(MMV_CAPTURE_SARVO_AUX, MMV_SARVO_AUX);
    // Values left from an earlier run: the open must put both back to 0, or the hook's frame count
    // and time stamps would carry on from them.
    mmv->uiHookTimeStamp.store(99);
    mmv->uiHookFrameCount.store(5);
    mmv->uiGrellMode2 = 1;
    ASSERT_EQ(OpenEncoder(mmv), 1u);
    const auto hook = FakeVimoCalls("VIMO_V_DFX_SetHookCallback");
    ASSERT_EQ(hook.size(), 1u);
    EXPECT_EQ(hook[0].args[2], static_cast<uint64_t>(VIMO_V_HOOK_ENCODER_OUTPUT));
    EXPECT_EQ(hook[0].args[3], reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(HookEncoderOutput)));
    EXPECT_EQ(mmv->uiHookTimeStamp.load(), 0u);
    EXPECT_EQ(mmv->uiHookFrameCount.load(), 0u);
    // The projection stream's frames leave through the hook, so its packets go to a callback that
    // sends nothing, in place of VideoEncoderSendProc.
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_SetPktCallBack")[0].args[2],
              reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(VideoEncoderVirtualProc)));
    EXPECT_EQ(Last<VIMO_V_ENCODER_PREPROCESS_PARAMS>("VIMO_V_Encoder_SetPreProcessParams").uiResizeMode, 0u);
    const auto grell = FakeVimoCalls("VIMO_V_Encoder_SetHighExtAttribute")[0];
    // Eight bytes are two little-endian words, 0 and then the 1 of uiGrellMode2.
    EXPECT_EQ(grell.record, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
    const auto msg = FakeVimoCalls("VIMO_V_Engine_SetMsgCallback");
    // With uiGrellMode2 set, a sender TMMBR message is registered after the encoder error; a
    // projection channel without it registers the error message alone.
    ASSERT_EQ(msg.size(), 2u);
    EXPECT_EQ(msg[0].args[1], static_cast<uint64_t>(VIMO_V_MSG_ENCODER_ERROR));
    EXPECT_EQ(msg[0].args[2], mmv->hEncChannel);
    EXPECT_EQ(msg[1].args[1], static_cast<uint64_t>(VIMO_V_MSG_SENDER_TMMBR));
    EXPECT_EQ(msg[1].args[2], mmv->hEncChannel);
    {
        SCOPED_TRACE("a failed hook registration still opens the encoder");
        FakeVimoFail("VIMO_V_DFX_SetHookCallback", 3);
        tagMMV* other = Wanted(MMV_CAPTURE_SARVO_AUX, MMV_SARVO_AUX);
        EXPECT_EQ(OpenEncoder(other), 1u);
        EXPECT_EQ(other->uiOpenedStatus, 4u);
        EXPECT_TRUE(Logged("Register HookEncoderOutput err!"));
        FakeVimoFail("VIMO_V_DFX_SetHookCallback", 0);
    }
    {
        SCOPED_TRACE("close removes the hook before deleting");
        FakeVimoClearCalls();
        mmv->uiOpenSwitch = 0;
        mmv->uiStartedStatus = 0;
        ASSERT_EQ(CloseEncoder(mmv), 1u);
        // The hook goes first, by registering a null function, so that the engine has no hook left
        // to call for an encoder that is being deleted. No capture is disconnected, as this
        // channel never had a capture handle.
        EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_DFX_SetHookCallback", "VIMO_V_Encoder_Delete"}));
        EXPECT_EQ(FakeVimoCalls("VIMO_V_DFX_SetHookCallback")[0].args[3], 0u);
        EXPECT_EQ(mmv->hEncChannel, 0u);
        EXPECT_EQ(mmv->uiOpenedStatus, 0u);
    }
}

// A new encoder asks the engine to tell of a coder it cannot set up for its frames; the engine's message is a
// failed start of the send side (event 11) to the channel's callback, with an error line. (The engine's refusal
// reached nobody.)
TEST_F(MmvEncoderSteps, AnEncoderTheEngineCannotSetUpIsAFailedSendStart) {
    Start();
    tagMMV* mmv = Wanted(MMV_CAPTURE_SARVO_AUX, MMV_SARVO_AUX);
    ASSERT_EQ(OpenEncoder(mmv), 1u);
    const auto msg = FakeVimoCalls("VIMO_V_Engine_SetMsgCallback");
    ASSERT_EQ(msg.size(), 1u);
    EXPECT_EQ(msg[0].args[0], reinterpret_cast<uintptr_t>(mmv));
    EXPECT_EQ(msg[0].args[1], static_cast<uint64_t>(VIMO_V_MSG_ENCODER_ERROR));
    EXPECT_EQ(msg[0].args[2], mmv->hEncChannel);
    int32_t reason = VIMO_V_ERR_UNSUPPORTED;
    // The message is fired with the encoder's handle, the one it was registered for, and the
    // engine's reason arrives through the data pointer. The log line shows it as 5.
    EXPECT_EQ(velkaro::testkit::FakeVimoFire(VIMO_V_MSG_ENCODER_ERROR, mmv->hEncChannel, &reason), 1);
    EXPECT_TRUE(Logged("err>the engine cannot code the channel's frames:5"));
    std::lock_guard<std::mutex> hold(g_events.lock);
    // The callback gets event 11 once and with no data; the reason stays in the log.
    EXPECT_EQ(g_events.seen, (std::vector<std::pair<uint32_t, std::string>>{{11u, std::string()}}));
}

TEST_F(MmvEncoderSteps, FailedCreateAndConnect) {
    Start();
    tagMMV* mmv = Wanted(MMV_CAPTURE_DATA);
    // Create is the one engine refusal in this test that fails the open. The handle and the status
    // must both stay 0, so that the next OpenEncoder starts from the beginning.
    FakeVimoFail("VIMO_V_Encoder_Create", 2);
    EXPECT_EQ(OpenEncoder(mmv), 0u);
    EXPECT_EQ(mmv->hEncChannel, 0u);
    EXPECT_EQ(mmv->uiOpenedStatus, 0u);
    EXPECT_TRUE(Logged("err>VIMO_V_Encoder_Create:ret(2)"));
    FakeVimoFail("VIMO_V_Encoder_Create", 0);
    // Every later refusal is only logged.
    for (const char* name :
         {"VIMO_V_Encoder_SetParams", "VIMO_V_Encoder_SetH264Params", "VIMO_V_Encoder_SetPktCallBack",
          "VIMO_V_Encoder_SetPreProcessParams", "VIMO_V_Capture_Connect"})
        FakeVimoFail(name, 5);
    mmv->hCapture = 0x33;
    EXPECT_EQ(OpenEncoder(mmv), 1u);
    EXPECT_EQ(mmv->uiOpenedStatus, 4u);
    // The flag is set even though the engine refused the connection, and this is why the second
    // open below does not try again.
    EXPECT_EQ(mmv->bCaptureConnected, 1u);
    EXPECT_TRUE(Logged("err>VIMO_V_Capture_Connect(capture,encoder):ret(5)"));
    EXPECT_TRUE(Logged("err>EncoderSetSendParams:ret(5)"));
    // The callback for unsent packets is registered after the packet callback, and is skipped when
    // that one is refused.
    EXPECT_EQ(Count("VIMO_V_Encoder_SetUnsentPktCallBack"), 0u);
    FakeVimoClearCalls();
    ASSERT_EQ(OpenEncoder(mmv), 1u);
    EXPECT_EQ(Count("VIMO_V_Capture_Connect"), 0u);  // not retried
    FakeVimoClearCalls();
    mmv->uiOpenSwitch = 0;
    ASSERT_EQ(CloseEncoder(mmv), 1u);
    EXPECT_EQ(Count("VIMO_V_Capture_Disconnect"), 1u);  // closing tests only the two handles
    EXPECT_EQ(mmv->bCaptureConnected, 0u);
}

TEST_F(MmvEncoderSteps, StartStopAndClose) {
    Start();
    tagMMV* mmv = Wanted(MMV_CAPTURE_CAMERA);
    mmv->hCapture = 0x33;
    // The camera is larger than the encoder's 1280x720, so the open leaves the size alone.
    mmv->stCapability = {1920, 1080, 30, 0};
    ASSERT_EQ(OpenEncoder(mmv), 1u);
    {
        SCOPED_TRACE("a refused start: event 11, not started, a later start tries again");
        FakeVimoFail("VIMO_V_Encoder_Start", 4);
        // A failed start leaves the counter at 7, and the start that works sets it to 0. The
        // packet callback goes by this counter to place its EC packets, so a new start begins a
        // new series with one before its first packet.
        mmv->uiRtpSendCount.store(7);
        EXPECT_EQ(StartEncoder(mmv), 0u);
        EXPECT_EQ(mmv->uiStartedStatus, 0u);
        EXPECT_EQ(mmv->uiRtpSendCount.load(), 7u);
        EXPECT_TRUE(Logged("err>VIMO_V_Encoder_Start:4"));
        FakeVimoFail("VIMO_V_Encoder_Start", 0);
        EXPECT_EQ(StartEncoder(mmv), 1u);
        EXPECT_EQ(mmv->uiStartedStatus, 4u);
        EXPECT_EQ(mmv->uiRtpSendCount.load(), 0u);
        std::lock_guard<std::mutex> hold(g_events.lock);
        // Two events in order: 11 without data for the refused start, then 15 with the codec's
        // details for the one that worked.
        ASSERT_EQ(g_events.seen.size(), 2u);
        EXPECT_EQ(g_events.seen[0], std::make_pair(11u, std::string()));
        EXPECT_EQ(g_events.seen[1].first, 15u);
        ASSERT_EQ(g_events.seen[1].second.size(), 36u);
        MMV_CODEC_INFO_DATA info;
        memcpy(&info, g_events.seen[1].second.data(), sizeof info);
        EXPECT_EQ(info.uiDirection, 1u);
        EXPECT_STREQ(info.acCodecName, "H264");
    }
    EXPECT_EQ(StartEncoder(mmv), 1u);  // started already
    EXPECT_TRUE(Logged("StartEncoder: Started, Starting"));
    // One refused call and one accepted call; the third StartEncoder finds the status set and does
    // not reach the engine.
    EXPECT_EQ(Count("VIMO_V_Encoder_Start"), 2u);
    {
        SCOPED_TRACE("close of a started encoder: stop with the adaptive-rate stop, disconnect, delete");
        FakeVimoClearCalls();
        VIMO_V_ENCODER_ARS_PARAMS ars{};
        ars.uiMaxBitRate = 3000;
        // Stopping adaptive rate reads the engine's current values and sends them back with an
        // enable argument of 0. The 3000 is scripted so that the test can see the values survive
        // the round trip.
        FakeVimoSetArsParams(1, ars);
        mmv->uiOpenSwitch = 0;
        ASSERT_EQ(CloseEncoder(mmv), 1u);
        EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Encoder_Stop", "VIMO_V_Encoder_GetArsParams",
                                                     "VIMO_V_Encoder_SetArsParams", "VIMO_V_Capture_Disconnect",
                                                     "VIMO_V_Encoder_Delete"}));
        const auto set = FakeVimoCalls("VIMO_V_Encoder_SetArsParams")[0];
        EXPECT_EQ(set.args[1], 0u);
        EXPECT_EQ(RecordOf<VIMO_V_ENCODER_ARS_PARAMS>(set).uiMaxBitRate, 3000u);
        // The test cleared the open switch alone. Closing drops the start request as well, since
        // an encoder that is gone cannot be left waiting to start.
        EXPECT_EQ(mmv->uiStartSwitch & 4, 0u);
        EXPECT_EQ(mmv->uiStartedStatus, 0u);
        EXPECT_EQ(mmv->uiOpenedStatus, 0u);
        EXPECT_EQ(mmv->hEncChannel, 0u);
        EXPECT_EQ(mmv->bCaptureConnected, 0u);
        EXPECT_TRUE(Logged("stop ars ok"));
    }
    {
        SCOPED_TRACE("closed already: nothing");
        FakeVimoClearCalls();
        EXPECT_EQ(CloseEncoder(mmv), 1u);
        EXPECT_TRUE(FakeVimoCalls().empty());
        EXPECT_TRUE(Logged("CloseEncoder: Closed, Closing"));
    }
    {
        SCOPED_TRACE("H.263 start names its codec; another codec is logged");
        tagMMV* other = Wanted(MMV_CAPTURE_PICTURE);
        // Codec 2 opens and starts normally. Just the name in the event falls back to \"Unknown\",
        // with an error line to say so.
        other->iEncCodNo = 2;
        ASSERT_EQ(OpenEncoder(other), 1u);
        ASSERT_EQ(StartEncoder(other), 1u);
        EXPECT_TRUE(Logged("err>wrong codec type:2"));
        std::lock_guard<std::mutex> hold(g_events.lock);
        // The first four bytes are the direction word, and the name follows it as a
        // zero-terminated string.
        EXPECT_STREQ(g_events.seen.back().second.c_str() + 4, "Unknown");
    }
}

TEST_F(MmvEncoderSteps, MultiStreamChannel) {
    Start();
    tagMMV* mmv = Wanted(MMV_CAPTURE_CAMERA);
    mmv->bSvc = 1;
    mmv->hCapture = 0x33;
    mmv->bCaptureConnected = 1;
    // Slots 0 and 2 are filled and slot 1 is left free, so the close must look through the slots
    // and not stop at the first gap or at the count of 2. Slot 0 is marked started and slot 2 is
    // not, which shows up in the calls at the end.
    mmv->astSvcUpStream[0] = {};
    mmv->astSvcUpStream[0].uiSsrc = 0x71;
    mmv->astSvcUpStream[2].uiSsrc = 0x72;
    mmv->astSvcUpStream[0].hEncChannel = 0x61;
    mmv->astSvcUpStream[0].bStarted = 1;
    mmv->astSvcUpStream[0].bConnectedToCapture = 1;
    mmv->astSvcUpStream[2].hEncChannel = 0x62;
    mmv->uiSvcUpStreamNum = 2;
    ASSERT_EQ(OpenEncoder(mmv), 1u);
    FakeVimoClearCalls();
    // On a multi-stream channel, start and stop change the channel's status alone; the engine gets
    // no call for the channel's own encoder.
    EXPECT_EQ(StartEncoder(mmv), 1u);
    EXPECT_EQ(mmv->uiStartedStatus, 4u);
    EXPECT_EQ(Count("VIMO_V_Encoder_Start"), 0u);
    mmv->uiStartSwitch = 0;
    EXPECT_EQ(StopEncoder(mmv), 1u);
    EXPECT_EQ(mmv->uiStartedStatus, 0u);
    EXPECT_TRUE(FakeVimoCalls().empty());
    mmv->uiOpenSwitch = 0;
    // The first two calls concern the channel's own encoder. Four follow for slot 0, and three for
    // slot 2, which was not started and so gets no stop. The disconnect calls are made for slot 2
    // as well, although it was not marked as connected to the capture.
    ASSERT_EQ(CloseEncoder(mmv), 1u);
    // The up-streams go as an empty table asks: stopped, unlinked, off the capture, deleted.
    EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Capture_Disconnect", "VIMO_V_Encoder_Delete",
                                                 "VIMO_V_Encoder_Stop", "VIMO_V_Encoder_Disconnect",
                                                 "VIMO_V_Capture_Disconnect", "VIMO_V_Encoder_Delete",
                                                 "VIMO_V_Encoder_Disconnect", "VIMO_V_Capture_Disconnect",
                                                 "VIMO_V_Encoder_Delete"}));
    EXPECT_EQ(mmv->astSvcUpStream[0].hEncChannel, 0u);
    EXPECT_EQ(mmv->astSvcUpStream[2].hEncChannel, 0u);
    EXPECT_EQ(mmv->uiSvcUpStreamNum, 0u);
}

TEST_F(MmvEncoderSteps, EngineConnect) {
    Start();
    EXPECT_EQ(EngineEncoderConnect(0x10, 0x20), 0);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_Connect")[0].args, (std::vector<uint64_t>{0x10, 0x20}));
    FakeVimoFail("VIMO_V_Encoder_Connect", 3);
    // The engine's own code comes back unchanged, unlike the record steps, which turn any refusal
    // into 1.
    EXPECT_EQ(EngineEncoderConnect(0x10, 0x20), 3);
    EXPECT_TRUE(Logged("err>VIMO_V_Encoder_Connect:ret(3)"));
}

// ---- What leaves the encoder ----

struct Sent {
    std::mutex lock;
    std::vector<std::tuple<std::string, tagSarvoCM_S_ENC_HOOK_PARAM, bool>> frames;  // bytes, record, 4th null
    // What SendFrame returns on its next call; it goes back to 0 afterwards, so a test scripts one
    // failed send at a time.
    int32_t result = 0;
};
Sent g_sent;

int32_t SendFrame(const uint8_t* data, uint32_t length, tagSarvoCM_S_ENC_HOOK_PARAM* param, void* reserved) {
    std::lock_guard<std::mutex> hold(g_sent.lock);
    // The parameter record is copied, not its pointer, so the stored values cannot change once the
    // hook has returned.
    g_sent.frames.emplace_back(std::string(reinterpret_cast<const char*>(data), length), *param, reserved == nullptr);
    const int32_t r = g_sent.result;
    g_sent.result = 0;
    return r;
}

TEST_F(MmvEncoder, HookHandsFramesToTheSendFunction) {
    Start();
    {
        std::lock_guard<std::mutex> hold(g_sent.lock);
        g_sent.frames.clear();
    }
    tagMMV* mmv = Channel();
    mmv->pfnSarvoAuxSend = SendFrame;
    const uint64_t user = reinterpret_cast<uintptr_t>(mmv);
    // An H.264 unit with its start code. The frames must arrive with these seven bytes intact,
    // start code included.
    uint8_t unit[] = {0, 0, 0, 1, 0x65, 1, 2};
    VIMO_V_FRAME frame{1000, 640, 360, unit, sizeof unit};
    HookEncoderOutput(user, 3, &frame);
    HookEncoderOutput(user, 3, &frame);
    mmv->bCaptureThreadExit.store(1);
    // Five frames pass the hook and four reach the send function. Each takes a time stamp 9000
    // after the one before: 0 and 9000 are sent, 18000 goes to the dropped frame, 27000 to the one
    // whose send fails, and 36000 to the last.
    HookEncoderOutput(user, 3, &frame);  // dropped, its time stamp used up
    mmv->bCaptureThreadExit.store(0);
    {
        std::lock_guard<std::mutex> hold(g_sent.lock);
        g_sent.result = 1;
    }
    // SendFrame answers 1 for this frame. The failure is logged once, the frame is not sent again,
    // and the next one goes on as usual.
    HookEncoderOutput(user, 3, &frame);
    HookEncoderOutput(user, 3, &frame);
    std::lock_guard<std::mutex> hold(g_sent.lock);
    ASSERT_EQ(g_sent.frames.size(), 4u);
    const uint32_t stamps[] = {0, 9000, 27000, 36000};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& [bytes, param, null_fourth] = g_sent.frames[i];
        EXPECT_EQ(bytes, std::string(reinterpret_cast<char*>(unit), sizeof unit));
        EXPECT_EQ(param.uiReserved1, 0u);
        EXPECT_EQ(param.uiWidth, 640u);
        EXPECT_EQ(param.uiHeight, 360u);
        EXPECT_EQ(param.uiCapturedMs, 0u) << "no picture coded: no capture time";
        EXPECT_EQ(param.uiTimeStamp, stamps[i]);
        EXPECT_TRUE(null_fourth);
    }
    EXPECT_EQ(CountLogged("https send Sarvo AuxData err!"), 1u);
    // All five frames are counted, with the dropped one and the failed one among them. The stored
    // time stamp is the last one given out, not the next.
    EXPECT_EQ(mmv->uiHookFrameCount.load(), 5u);
    EXPECT_EQ(mmv->uiHookTimeStamp.load(), 36000u);
    {
        SCOPED_TRACE("ignored: another point, no frame, no channel, no send function");
        HookEncoderOutput(user, 1, &frame);
        HookEncoderOutput(user, 3, nullptr);
        // Both calls end at this check: the wrong hook point and the null frame share one log
        // line.
        EXPECT_EQ(CountLogged("pstFrame or ePID NULL!"), 2u);
        HookEncoderOutput(0, 3, &frame);
        mmv->pfnSarvoAuxSend = nullptr;
        HookEncoderOutput(user, 3, &frame);
        EXPECT_EQ(CountLogged("pstMmv or SendCallback NULL!"), 2u);
        // An ignored call must not use up a frame count or a time stamp, unlike the frame dropped
        // while the capture thread was leaving.
        EXPECT_EQ(mmv->uiHookFrameCount.load(), 5u);
    }
}

TEST_F(MmvEncoder, SsrcOfPackets) {
    Start();
    uint8_t packet[12] = {0x80, 0x60, 0, 1, 0, 0, 0, 2, 0xAA, 0xBB, 0xCC, 0xDD};
    uint32_t rtp, rtcp;
    // The wanted values are copied straight from the packet, without a byte swap: the function
    // gives the SSRC as its bytes lie in memory. It sits at byte 8 in RTP and at byte 4 in RTCP,
    // so the shortest lengths accepted are 12 and 8.
    memcpy(&rtp, packet + 8, 4);
    memcpy(&rtcp, packet + 4, 4);
    EXPECT_EQ(VideoGetSsrc(packet, 12, 0), rtp);
    EXPECT_EQ(VideoGetSsrc(packet, 8, 1), rtcp);
    // One byte short in each case. The bytes are there in the array, but the length passed is what
    // counts, and the result is 0.
    EXPECT_EQ(VideoGetSsrc(packet, 11, 0), 0u);
    EXPECT_TRUE(Logged("RTP uiPktLen(11) < 12 ssrc is 0"));
    EXPECT_EQ(VideoGetSsrc(packet, 7, 1), 0u);
    EXPECT_TRUE(Logged("RTCP uiPktLen(7) < 8 ssrc is 0"));
    EXPECT_EQ(VideoGetSsrc(nullptr, 12, 0), 0u);
    EXPECT_TRUE(Logged("is null ssrc is 0"));
}

TEST_F(MmvEncoder, PacketCallbackSendsWithEcPackets) {
    Start();
    LoopbackPair pair;
    Receiver& rtpPeer = pair.rtp;
    Receiver& rtcpPeer = pair.rtcp;
    tagMMVMEDIASOCKET& socks = pair.socks;
    tagMMV* mmv = Channel();
    mmv->pstMediaSocket = &socks;
    mmv->bSocketByCaller = 1;  // the test's own pair
    const uint64_t user = reinterpret_cast<uintptr_t>(mmv);
    uint8_t rtp[20] = {0x80, 0x60, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
    uint8_t rtcp[6] = {0x80, 0xC8, 0, 1, 0x55, 0x66};  // short: its EC packet carries SSRC 0
    // The length is given because the bytes contain zeros, at which the string would otherwise
    // end. The last four bytes are the SSRC of the RTP packet above.
    const std::string ec_rtp("\x40\x61\0\0\0\0\0\0\x11\x22\x33\x44", 12);
    const std::string ec_rtcp("\x40\x61\0\0\0\0\0\0\0\0\0\0", 12);
    const std::string rtp_text(reinterpret_cast<char*>(rtp), sizeof rtp);
    g_bSendEcPktInStream.store(1);
    // An EC packet goes out when the counter stands at 0, 100 and 200, so 201 packets are just
    // enough to see the third one: 201 and 3 make 204 datagrams.
    for (int i = 0; i < 201; ++i) VideoEncoderSendProc(user, 0, rtp, sizeof rtp, 0);
    VideoEncoderSendProc(user, 1, rtcp, sizeof rtcp, 0);
    VideoEncoderSendProc(user, 1, rtcp, sizeof rtcp, 0);
    // One more than expected is asked for, so the receiver waits out its time and an extra
    // datagram would be noticed.
    const auto got = rtpPeer.Take(205, 500);
    ASSERT_EQ(got.size(), 204u);
    // Before the 1st, 101st and 201st packet.
    EXPECT_EQ(got[0], ec_rtp);
    EXPECT_EQ(got[1], rtp_text);
    // 100 media packets lie between two EC packets, which puts them at 0, 101 and 202 in the
    // received list.
    EXPECT_EQ(got[101], ec_rtp);
    EXPECT_EQ(got[202], ec_rtp);
    EXPECT_EQ(std::count(got.begin(), got.end(), ec_rtp), 3);
    // RTCP has its own counter, so its first packet is preceded by an EC packet of its own and its
    // second is not.
    EXPECT_EQ(rtcpPeer.Take(4, 300), (std::vector<std::string>{ec_rtcp, std::string(reinterpret_cast<char*>(rtcp), 6),
                                                               std::string(reinterpret_cast<char*>(rtcp), 6)}));
    // EC packets are not counted, or the spacing of 100 media packets would not hold.
    EXPECT_EQ(mmv->uiRtpSendCount.load(), 201u);
    EXPECT_EQ(mmv->uiRtcpSendCount.load(), 2u);
    EXPECT_TRUE(Logged("send no:0,len:20,ip:"));
    {
        SCOPED_TRACE("switch off: no EC packet");
        g_bSendEcPktInStream.store(0);
        // At 0 the next packet is one that would have an EC packet before it, so its absence is
        // due to the switch.
        mmv->uiRtpSendCount.store(0);
        VideoEncoderSendProc(user, 0, rtp, sizeof rtp, 0);
        EXPECT_EQ(rtpPeer.Take(2, 200), std::vector<std::string>{rtp_text});
    }
    {
        SCOPED_TRACE("failures: counted, logged every 200th");
        const int saved = socks.iRtpSock;
        // An invalid descriptor makes each send fail. Of 201 failures the 1st and the 201st are
        // logged, hence two lines.
        socks.iRtpSock = -1;
        for (int i = 0; i < 201; ++i) VideoEncoderSendProc(user, 0, rtp, sizeof rtp, 0);
        EXPECT_EQ(mmv->uiRtpSendErrCount.load(), 201u);
        EXPECT_EQ(CountLogged("err>SendRtp  -- iRet:"), 2u);
        socks.iRtpSock = saved;
    }
    {
        SCOPED_TRACE("nothing to send with: dropped, counters unchanged");
        const uint32_t before = mmv->uiRtpSendCount.load();
        VideoEncoderSendProc(user, 0, nullptr, 12, 0);
        mmv->pstMediaSocket = nullptr;
        VideoEncoderSendProc(user, 0, rtp, sizeof rtp, 0);
        VideoEncoderSendProc(0, 0, rtp, sizeof rtp, 0);
        // One line for each of the three calls: no buffer, no sockets, no channel.
        EXPECT_EQ(CountLogged(",pstMediaSocket or pucPktBuf("), 3u);
        EXPECT_EQ(mmv->uiRtpSendCount.load(), before);
    }
    {
        SCOPED_TRACE("the projection stream's packets reach no socket");
        // The sockets are put back first, so that the silence comes from VideoEncoderVirtualProc
        // itself and not from the channel having nothing to send with.
        mmv->pstMediaSocket = &socks;
        VideoEncoderVirtualProc(user, 0, rtp, sizeof rtp, 0);
        EXPECT_TRUE(rtpPeer.Take(1, 100).empty());
    }
}

TEST_F(MmvEncoder, TunnelBufferAndBitRateReports) {
    Start();
    tagMMV* mmv = Channel();
    mmv->enCaptureType = MMV_CAPTURE_DATA;
    // Without a Grell tunnel installed the size is 0, whichever index is asked.
    EXPECT_EQ(VideoGrellGetSockLen(reinterpret_cast<uintptr_t>(mmv)), 0u);
    EXPECT_EQ(VideoGrellGetSockLen(0), 0u);
    EXPECT_TRUE(Logged("err>pstMmv(0) is null"));
    ASSERT_EQ(RegisterLocalTmmbrCallback(mmv), 0u);
    const auto reg = FakeVimoCalls("VIMO_V_Engine_SetMsgCallback");
    ASSERT_EQ(reg.size(), 1u);
    const uint64_t notify = reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(NotifyFromVIMO));
    // The bit rate report is registered with 0 in the place where the encoder's messages carry
    // their encoder handle, and with the channel as the user value.
    EXPECT_EQ(reg[0].args,
              (std::vector<uint64_t>{reinterpret_cast<uintptr_t>(mmv), VIMO_V_MSG_BITRATE_REPORT, 0, notify}));
    EXPECT_TRUE(Logged("VIMO_V_Engine_SetMsgCallback  VIMO_V_MSG_BITRATE_REPORT OK"));
    FakeVimoFail("VIMO_V_Engine_SetMsgCallback", 3);
    EXPECT_EQ(RegisterLocalTmmbrCallback(mmv), 1u);
    EXPECT_TRUE(Logged("VIMO_V_Engine_SetMsgCallback  VIMO_V_MSG_BITRATE_REPORT err : 3"));
}

// ---- Start picture ----

TEST_F(MmvEncoder, StartPicture) {
    Start();
    TempDir dir;
    const std::string good = dir.path() + "/start.bmp";
    const std::string empty = dir.path() + "/empty.bmp";
    {
        // The text is no picture on purpose: the file's 19 bytes are handed to the engine as they
        // are, without being decoded or checked here.
        std::ofstream(good, std::ios::binary) << "not an image at all";
        std::ofstream(empty, std::ios::binary);
    }
    tagMMV* mmv = Channel();
    // Three different handles, so that the recorded call shows which render was chosen. A remote
    // picture goes to the channel's remote render, or to the first down-stream's on a multi-stream
    // channel.
    mmv->hLclRender = 0x41;
    mmv->hRmtRender = 0x42;
    mmv->astSvcDownStream[0].hRender = 0x43;
    struct Case {
        const char* name;
        // In the row with the empty path the remote path is good, which shows that a local picture
        // does not fall back to it. That row gives 4, while a file that cannot be opened or holds
        // no bytes gives 1.
        std::string local, remote;
        bool isLocal;
        uint32_t svc;
        uint32_t result;
        uint64_t render;  // 0: no engine call
        // Null for the empty file, where the loop checks instead that no error line was written at
        // all.
        const char* log;
    } cases[] = {
        {"local", good, "", true, 0, 0, 0x41, "VIMO_V_Render_SetStartImage ok"},
        {"remote", "", good, false, 0, 0, 0x42, "file length:19"},
        {"remote of a multi-stream channel", "", good, false, 1, 0, 0x43, "image file:"},
        {"empty path", "", good, true, 0, 4, 0, "pcStartImg is null!"},
        {"missing file", dir.path() + "/none.bmp", "", true, 0, 1, 0, "err>open file err"},
        {"empty file", empty, "", true, 0, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVimoClearCalls();
        // The lines are cleared per row because several rows look for general text such as \"image
        // file:\", which an earlier row could have logged.
        ClearLines();
        snprintf(mmv->acLclStartImage, sizeof mmv->acLclStartImage, "%s", c.local.c_str());
        snprintf(mmv->acRmtStartImage, sizeof mmv->acRmtStartImage, "%s", c.remote.c_str());
        mmv->bSvc = c.svc;
        EXPECT_EQ(RenderSetStartImg(mmv, c.isLocal), c.result);
        const auto calls = FakeVimoCalls("VIMO_V_Render_SetStartImage");
        if (c.log != nullptr) {
            EXPECT_TRUE(Logged(c.log));
        }
        if (c.render == 0) {
            EXPECT_TRUE(calls.empty());
            if (c.log == nullptr) {
                EXPECT_FALSE(Logged("err>"));
            }
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args[0], c.render);
        EXPECT_EQ(calls[0].args[1], static_cast<uint64_t>(VIMO_V_FORMAT_PICTURE));
        EXPECT_EQ(calls[0].args[2], 0u);
        EXPECT_EQ(calls[0].args[3], 0u);
        EXPECT_EQ(calls[0].args[5], 19u);
        EXPECT_EQ(std::string(calls[0].record.begin(), calls[0].record.end()), "not an image at all");
    }
    {
        SCOPED_TRACE("the engine refuses the picture: 1, the buffer freed (LeakSanitizer)");
        snprintf(mmv->acLclStartImage, sizeof mmv->acLclStartImage, "%s", good.c_str());
        FakeVimoFail("VIMO_V_Render_SetStartImage", 1);
        EXPECT_EQ(RenderSetStartImg(mmv, true), 1u);
        EXPECT_TRUE(Logged("err>VIMO_V_Render_SetStartImage:1"));
    }
    // A null channel gives the same 4 as an empty path; the log line tells the two apart.
    EXPECT_EQ(RenderSetStartImg(nullptr, true), 4u);
    EXPECT_TRUE(Logged("pstMmv is null!"));
}

}  // namespace
