// The open parameters taken into the channel record: codec numbers, the H.263 fallback size, the key interval,
// the FEC payload-type test, tables cut to the record's size, the option bits and data shaping, the media-type
// rule, renders, TMMBR rates and the bandwidth estimation record.
#include <memory>

#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;

// Feeds an open-parameter record through the intake functions and checks what lands in the channel
// record. SetUp fills one plain H264 setup for both directions, each test changes a few fields
// through P(), calls the function under test on a channel, and reads the fields back. Several
// functions are called again on the same channel, because the outcome can depend on what an
// earlier call stored there. BandwidthEstimation works differently: it sets the channel fields
// directly and reads the record handed to the engine.
class MmvIntake : public MmvTest {
protected:
    void SetUp() override {
        MmvTest::SetUp();
        params_ = std::make_unique<tagMMVOPENPARAMS>();
        // Fields a test does not set are therefore 0, which the cases about missing entries and
        // options rely on.
        memset(params_.get(), 0, sizeof *params_);
        tagMMVCODEC& e = params_->stEncoder;
        snprintf(e.acCodecName, sizeof e.acCodecName, "H264");
        e.uiPayloadType = 106;
        e.uiWidth = 1280;
        e.uiHeight = 720;
        e.usFrameRate = 30;
        e.uiMinFramerate = 5;
        e.uiBitRate = 2000;
        e.uiEncMaxBitrate = 4000;
        e.usKeyInterval = 300;
        e.usProfile = 66;
        // A copy, so changes made to one direction in a test do not reach the other.
        params_->stDecoder = e;
    }
    tagMMVOPENPARAMS& P() { return *params_; }
    std::unique_ptr<tagMMVOPENPARAMS> params_;
};

TEST_F(MmvIntake, EncoderCodec) {
    struct Case {
        const char* name;
        uint32_t width, height;
        uint16_t key;
        int32_t codec;
        uint32_t wantW, wantH, wantKey;
    } cases[] = {
        {"H264", 1280, 720, 300, 0, 1280, 720, 300}, {"H265", 1280, 720, 0, 2, 1280, 720, 0xFFFFFFFFu},
        {"H263", 700, 600, 30, 1, 352, 288, 30},     {"H263", 100, 80, 30, 1, 176, 144, 30},  // no standard size fits
        {"VP8", 640, 480, 30, 255, 640, 480, 30},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width));
        // A new channel for each case keeps values of the case before from hiding a field that was
        // not written.
        tagMMV* mmv = Channel();
        snprintf(P().stEncoder.acCodecName, sizeof P().stEncoder.acCodecName, "%s", c.name);
        P().stEncoder.uiWidth = c.width;
        P().stEncoder.uiHeight = c.height;
        P().stEncoder.usKeyInterval = c.key;
        SetBasicEncoderParam(mmv, &P());
        EXPECT_EQ(mmv->iEncCodNo, c.codec);
        EXPECT_EQ(mmv->uiEncWidth, c.wantW);
        EXPECT_EQ(mmv->uiEncHeight, c.wantH);
        EXPECT_EQ(mmv->uiKeyFrameInterval, c.wantKey);
        EXPECT_EQ(mmv->uiEncPayloadType, 106u);
        EXPECT_EQ(mmv->uiEncFrameRate, 30u);
        EXPECT_EQ(mmv->uiMinFramerate, 5u);
        EXPECT_EQ(mmv->uiArqPktStoreTime, 1000u);
    }
    EXPECT_TRUE(Logged(" err>encoder uiPayloadType is unknown"));
}

TEST_F(MmvIntake, EncoderFecTypeAndTables) {
    Start();
    tagMMV* mmv = Channel();
    tagMMVCODEC& e = P().stEncoder;
    // Kept only if the two payload types already in the record differ from each other and from the
    // video type; the new ones are stored after that test. The same parameters therefore give 0 on
    // the first call and 1 on the second.
    e.uiSendFecType = 1;
    e.uiFecParam2 = 120;  // payload type A
    e.uiFecParam1 = 121;  // payload type B
    e.usHdCodec = 3;
    e.uiResolutionAdjNum = 9;
    // Copied as raw bytes into the format field; the first word comes back as the width and the
    // last one as the lowest frame rate.
    const uint32_t entry[4] = {640, 360, 30, 10};
    for (auto& r : e.astResolutionAdj) {
        memcpy(r.aucFormat, entry, sizeof entry);
        r.uiBitRate1 = 900;
        r.uiBitRate2 = 300;
    }
    {
        SCOPED_TRACE("a fresh channel: both stored payload types 0, FEC type 1 becomes 0");
        SetBasicEncoderParam(mmv, &P());
        EXPECT_EQ(mmv->uiSendFecType, 0u);
        EXPECT_EQ(mmv->uiFecPt1, 120u);
        EXPECT_EQ(mmv->uiFecPt2, 121u);
        // Any count is not kept: the 3 is stored as a plain 1.
        EXPECT_EQ(mmv->bHDEncoder, 1u);
        // Nine entries were announced but the record holds four, so index 3 is the last one that
        // may be read.
        EXPECT_EQ(mmv->uiResolutionAdjNum, 4u);
        EXPECT_EQ(mmv->astResolutionAdj[3].uiWidth, 640u);
        EXPECT_EQ(mmv->astResolutionAdj[3].uiMinFrameRate, 10u);
        EXPECT_EQ(mmv->astResolutionAdj[3].uiMaxBitRate, 900u);
        EXPECT_EQ(mmv->astResolutionAdj[3].uiMinBitRate, 300u);
        EXPECT_TRUE(Logged("err>uiResolutionAdjNum(9) above 4, cut"));
    }
    {
        SCOPED_TRACE("stored types differ from each other and from the video type: FEC type 1 stays");
        SetBasicEncoderParam(mmv, &P());
        EXPECT_EQ(mmv->uiSendFecType, 1u);
        // 120 was stored as uiFecPt1 by the calls above, so the video type now collides with it.
        e.uiPayloadType = 120;  // now equal to a stored FEC type
        SetBasicEncoderParam(mmv, &P());
        EXPECT_EQ(mmv->uiSendFecType, 0u);
    }
    {
        SCOPED_TRACE("no entries: the table is cleared");
        e.uiResolutionAdjNum = 0;
        SetBasicEncoderParam(mmv, &P());
        EXPECT_EQ(mmv->uiResolutionAdjNum, 0u);
        EXPECT_EQ(mmv->astResolutionAdj[0].uiWidth, 0u);
    }
}

TEST_F(MmvIntake, DecoderCodec) {
    Start();
    tagMMV* mmv = Channel();
    tagMMVCODEC& d = P().stDecoder;
    d.uiBitRate = 1000;
    d.uiEncMaxBitrate = 3000;
    d.uiEncMinBitrate = 200;
    d.uiLineBandWidth = 2048;
    // More than the table can hold; the loop below fills the 18 entries that are expected to
    // survive.
    d.usDecPtNum = 40;
    for (int i = 0; i < 18; ++i) {
        d.ausDecPt[i] = static_cast<uint16_t>(96 + i);
        d.ausDecProtocol[i] = static_cast<uint16_t>(i % 3);
    }
    d.uiFecParam2 = 120;
    d.uiFecParam1 = 121;
    SetBasicDecoderParam(mmv, &P());
    EXPECT_EQ(mmv->iDecCodNo, 0);
    EXPECT_EQ(mmv->uiDecWidth, 1280u);
    // The requested rate is the line bandwidth, not the bit rate of 1000, which goes to
    // uiDecBitRate.
    EXPECT_EQ(mmv->uiTmmbrBitRate, 2048u);
    EXPECT_EQ(mmv->uiTmmbrMaxBitRate, 3000u);
    EXPECT_EQ(mmv->uiTmmbrMinBitRate, 200u);
    EXPECT_EQ(mmv->usDecPtNum, 18u);
    // The last entry kept: 96 + 17.
    EXPECT_EQ(mmv->ausDecPtList[17], 113u);
    EXPECT_EQ(mmv->ausDecPtCodec[2], 2u);
    // Paired by number here, uiFecParam1 with the first type, whereas the encoder side stores
    // uiFecParam2 first.
    EXPECT_EQ(mmv->uiDecFecPt1, 121u);
    EXPECT_EQ(mmv->uiDecFecPt2, 120u);
    EXPECT_EQ(mmv->uiArqLatency, 500u);
    EXPECT_EQ(mmv->uiDecBitRate, 1000u);
    EXPECT_TRUE(Logged("err>usDecPtNum(40) above 18, cut"));
    // Switching the same channel to data capture raises the retransmission latency from 500 to
    // 2000.
    mmv->enCaptureType = MMV_CAPTURE_DATA;
    d.bSvc = 1;
    d.uiSvcStreamNum = 3;
    d.uiSvcParam = 2;
    d.uiWidth = 640;
    SetBasicDecoderParam(mmv, &P());
    EXPECT_EQ(mmv->uiArqLatency, 2000u);
    EXPECT_EQ(mmv->bSvc, 1u);
    EXPECT_EQ(mmv->uiSvcDownStreamNum, 3u);
    EXPECT_EQ(mmv->uiDecWidth, 1280u);  // a multi-stream decoder keeps the size
}

TEST_F(MmvIntake, TransportOptionsAndMediaType) {
    Start();
    tagMMV* mmv = Channel();
    tagMMVTRANS& t = P().stTrans;
    t.uiIpType = 2;
    snprintf(t.acLocalAddr, sizeof t.acLocalAddr, "127.0.0.1");
    snprintf(t.acRemoteAddr, sizeof t.acRemoteAddr, "127.0.0.2");
    t.usLocalPort = 5000;
    t.usRemotePort = 6000;
    t.iQos = 46;
    t.uiMtu = 1400;
    // The last value, 262144, is the option that the shaping cases below switch on and off.
    t.uiOption = 32 | 256 | 512 | 1024 | 262144;
    t.uiForceIdrInfo = 2;
    P().stDevice.uiVideoOrient = 3;
    P().uiCallId = 77;
    P().auiChanParam[0] = 1;
    P().auiChanParam[2] = 1;
    // The highest identifier that still allows data shaping; 15 is refused below.
    P().uiHarqId = 14;
    P().uiKeepAliveInterval = 15;
    P().enMediaType = MMV_VIDEO;
    mmv->iEncCodNo = 0;
    // Set to a non-zero count so that the reset by the call can be seen.
    mmv->uiRtpSendCount.store(5);
    SetOtherParam(mmv, &P(), 8);
    EXPECT_EQ(mmv->bIPv6, 0u);
    EXPECT_STREQ(mmv->acRemoteAddr, "127.0.0.2");
    EXPECT_EQ(mmv->usRemotePort, 6000u);
    EXPECT_EQ(mmv->uiRtpSendCount.load(), 0u);
    EXPECT_EQ(mmv->uiQos, 46u);
    EXPECT_EQ(mmv->uiMtu, 1400u);
    EXPECT_EQ(mmv->uiRotation, 3u);
    EXPECT_EQ(mmv->uiCallId, 77u);
    EXPECT_EQ(mmv->uiGrellMode1, 1u);
    EXPECT_EQ(mmv->bEnableTmmbr, 1u);
    EXPECT_EQ(mmv->uiKeepAliveInterval, 15u);
    EXPECT_EQ(mmv->bKeyFrameAllowed.load(), 1u);
    // Checked as a sum: with flags of 0 or 1, a total of 4 means that all four are set.
    EXPECT_EQ(mmv->bEnableArs + mmv->bArsCtrlFec + mmv->bArsCtrlFrameSize + mmv->bArsCtrlFrameRate, 4u);
    EXPECT_EQ(mmv->bArsDataShaping, 1u);
    EXPECT_EQ(mmv->enMediaType, static_cast<uint32_t>(MMV_VIDEO));
    EXPECT_TRUE(Logged("enForceIdrInfo:2[0:auto, 1:open, 2:close]"));
    struct Shaping {
        int32_t codec;
        // Shaping needs three things together: codec 0, the option bit and an identifier from 1 to
        // 14. Each of the four failing cases breaks just one of them, with 0 and 15 lying just
        // outside the range.
        uint32_t id, option, want;
    } shaping[] = {{0, 1, 262144, 1}, {0, 15, 262144, 0}, {0, 0, 262144, 0}, {1, 5, 262144, 0}, {0, 5, 0, 0}};
    for (const Shaping& s : shaping) {
        SCOPED_TRACE(s.id);
        mmv->iEncCodNo = s.codec;
        P().uiHarqId = s.id;
        t.uiOption = s.option;
        SetOtherParam(mmv, &P(), 4);
        EXPECT_EQ(mmv->bArsDataShaping, s.want);
    }
    {
        SCOPED_TRACE("a projection channel reopening its remote side with a virtual decoder keeps its type");
        mmv->enMediaType = MMV_SARVO_AUX;
        mmv->bDecIsVirtual = 1;
        // The parameters still ask for MMV_VIDEO, so only the exception for the virtual decoder
        // can keep the old type. The same request with 4 as the last argument does replace it.
        SetOtherParam(mmv, &P(), 8);
        EXPECT_EQ(mmv->enMediaType, static_cast<uint32_t>(MMV_SARVO_AUX));
        EXPECT_TRUE(Logged("MMV_SARVO_AUX is exist dec virtual do not need to upd the mediatype!"));
        SetOtherParam(mmv, &P(), 4);
        EXPECT_EQ(mmv->enMediaType, static_cast<uint32_t>(MMV_VIDEO));
    }
    // 23 sets the IPv6 flag, while the 2 used above leaves it clear.
    t.uiIpType = 23;
    SetOtherParam(mmv, &P(), 4);
    EXPECT_EQ(mmv->bIPv6, 1u);
}

TEST_F(MmvIntake, Renders) {
    Start();
    tagMMV* mmv = Channel();
    int window = 0;
    tagMMVRENDER& r = P().stLocalRender;
    r.hRender = &window;
    // Outside the modes 0 to 3 named in the log line, and stored as 1; the remote side's 3 is
    // kept.
    r.uiDisplayType = 7;
    r.uiMirror = 1;
    r.uiRotate = 2;
    r.stRect = {1, 2, 3, 4};
    memset(r.acName, 'x', sizeof r.acName);  // unterminated: at most 255 characters
    SetLocalRenderParams(mmv, &P());
    EXPECT_EQ(mmv->hLclWindow, &window);
    EXPECT_EQ(mmv->uiLclDisplayMode, 1u);
    EXPECT_EQ(mmv->uiLclMirror, 1u);
    EXPECT_EQ(mmv->uiLclRotate, 2u);
    EXPECT_EQ(mmv->stLclRect.uiHeight, 4u);
    // The 256th byte is the terminator, without which strlen would run on past the name.
    EXPECT_EQ(strlen(mmv->acLclStartImage), 255u);
    P().stRemoteRender.uiDisplayType = 3;
    snprintf(P().stRemoteRender.acName, sizeof P().stRemoteRender.acName, "/tmp/start.bmp");
    SetRmtRenderParams(mmv, &P());
    EXPECT_EQ(mmv->uiRmtDisplayMode, 3u);
    EXPECT_STREQ(mmv->acRmtStartImage, "/tmp/start.bmp");
    EXPECT_TRUE(Logged("[remote]DisplayType:3 [0:NONE, 1:PAD, 2:CROP, 3:ORIG]"));
}

TEST_F(MmvIntake, BandwidthEstimation) {
    struct Case {
        uint32_t line, capture, grell;
        bool call;
        // The rate is the line bandwidth less 64, but never below 64: 2048 gives 1984 and 129
        // gives 65, while 128 gives just 64 and 100 would give 36 and is raised. Data capture and
        // a line of 0 lead to no engine call.
        uint32_t rate, tunnel;
    } cases[] = {
        {100, MMV_CAPTURE_CAMERA, 0, true, 64, 0}, {128, MMV_CAPTURE_PICTURE, 0, true, 64, 0},
        {129, MMV_CAPTURE_CAMERA, 0, true, 65, 0}, {2048, MMV_CAPTURE_CAMERA, 1, true, 1984, 1},
        {2048, MMV_CAPTURE_DATA, 0, false, 0, 0},  {0, MMV_CAPTURE_CAMERA, 0, false, 0, 0},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case counts its own calls, so those of the case before have to go first.
        velkaro::testkit::FakeVimoClearCalls();
        tagMMV* mmv = Channel();
        mmv->uiLineBandwidth = c.line;
        mmv->enCaptureType = c.capture;
        mmv->uiGrellMode2 = c.grell;
        SetBweParam(mmv);
        const auto calls = FakeVimoCalls("VIMO_V_Engine_SetBWEParam");
        ASSERT_EQ(calls.size(), c.call ? 1u : 0u);
        // Without a call there is no record to read, and calls[0] would not exist.
        if (!c.call) continue;
        const auto bwe = RecordOf<VIMO_V_BWE_PARAM>(calls[0]);
        EXPECT_EQ(bwe.uiTunnelMode, c.tunnel);
        EXPECT_EQ(bwe.uiStartBitRate, c.rate);
        EXPECT_EQ(bwe.uiMinBitRate, 64u);
        // Start and highest rate are the same value, so the estimate begins at its ceiling.
        EXPECT_EQ(bwe.uiMaxBitRate, c.rate);
        EXPECT_EQ(bwe.uiReserved, 0u);
    }
    velkaro::testkit::FakeVimoFail("VIMO_V_Engine_SetBWEParam", 1);
    tagMMV* mmv = Channel();
    mmv->uiLineBandwidth = 512;
    mmv->enCaptureType = MMV_CAPTURE_CAMERA;
    // Nothing is returned here, so the log line is the only sign of the engine's refusal that the
    // test can check.
    SetBweParam(mmv);
    EXPECT_TRUE(Logged("VIMO_V_Engine_SetBWEParam Error"));
}

}  // namespace
