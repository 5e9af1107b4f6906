// New codec settings and channel parameters for an open channel on the scripted engine: what is taken from the
// records, when the encoder is not touched, the camera given a larger capability, the order of the encoder
// records, the decoder's TMMBR rates, and the missing encoder or decoder.
#include <string.h>

#include <algorithm>
#include <string>

#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoClearCalls;
using velkaro::testkit::FakeVimoSetCameras;

// Counts calls since the fake's record was last cleared, so a test that checks one particular call
// clears the record first.
size_t Count(const std::string& name) { return FakeVimoCalls(name).size(); }

// Encoder gives a channel with known settings and Same a record that matches them, so whatever a
// test then changes in the record is the only difference the code under test can see.
class MmvModifyCodec : public MmvTest {
protected:
    tagMMV* Encoder() {
        // Tests call this repeatedly, and the camera test has already started the module to script
        // its cameras, so the start is made only once.
        if (g_bMMVInited.load() == 0) Start();
        tagMMV* mmv = Channel();
        // The engine is scripted, so any non-zero number serves as a handle; 0 stands for a
        // missing encoder.
        mmv->hEncChannel = 0x77;
        mmv->iEncCodNo = 0;
        // Data capture keeps the search for a camera capability out of the way; the camera test
        // switches the type itself.
        mmv->enCaptureType = MMV_CAPTURE_DATA;
        mmv->uiEncWidth = 640;
        mmv->uiEncHeight = 360;
        mmv->uiEncFrameRate = 15;
        mmv->uiEncBitRate = 1000;
        mmv->uiEncMinBitrate = 100;
        mmv->uiEncMaxBitrate = 2000;
        mmv->uiMinFramerate = 5;
        mmv->uiEncPayloadType = 106;
        return mmv;
    }
    // A codec record with the channel's current encoder values.
    static tagMMVCODEC Same(const tagMMV* mmv) {
        // uiFlag stays 0, so the fields guarded by a flag bit (codec and payload type, minimum
        // frame rate, hardware coding) are ignored until a test sets their bit.
        tagMMVCODEC c{};
        c.uiWidth = mmv->uiEncWidth;
        c.uiHeight = mmv->uiEncHeight;
        c.usFrameRate = static_cast<uint16_t>(mmv->uiEncFrameRate);
        c.uiBitRate = mmv->uiEncBitRate;
        c.uiEncMinBitrate = mmv->uiEncMinBitrate;
        c.uiEncMaxBitrate = mmv->uiEncMaxBitrate;
        c.uiMinWidth = mmv->uiEncMinWidth;
        c.uiMinHeight = mmv->uiEncMinHeight;
        return c;
    }
};

TEST_F(MmvModifyCodec, Checks) {
    tagMMVCODEC codec{};
    tagMMVCHANPARAMS chan{};
    int other = 0;
    // Before the start even a foreign handle gives MMV_RESULT_UNINIT; the same pointer gives
    // MMV_RESULT_FAIL afterwards. The last argument is a bit mask: 1 encoder and 2 decoder here, 4
    // encoder and 8 decoder for MMVUpdateChanParams.
    EXPECT_EQ(MMVModifyCodec(&other, &codec, 1), MMV_RESULT_UNINIT);
    EXPECT_EQ(MMVUpdateChanParams(&other, &chan, 4), MMV_RESULT_UNINIT);
    tagMMV* mmv = Encoder();
    EXPECT_EQ(MMVModifyCodec(nullptr, &codec, 1), MMV_RESULT_NULL_CHANNEL);
    EXPECT_EQ(MMVModifyCodec(mmv, nullptr, 1), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("pstCodec is null!"));
    EXPECT_EQ(MMVUpdateChanParams(mmv, nullptr, 4), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("pstChanParams is null!"));
    EXPECT_EQ(MMVModifyCodec(&other, &codec, 1), MMV_RESULT_FAIL);
    EXPECT_EQ(MMVUpdateChanParams(&other, &chan, 4), MMV_RESULT_FAIL);
    // All refusals come before any engine call.
    EXPECT_TRUE(Names().empty());
}

TEST_F(MmvModifyCodec, NothingDifferentLeavesTheEncoderAlone) {
    tagMMV* mmv = Encoder();
    tagMMVCODEC codec = Same(mmv);
    // Bit 32 makes usHdCodec count. The new hardware setting is stored even though the rest
    // matches, but on its own it does not cause an engine call, and the result is still
    // MMV_RESULT_OK.
    codec.uiFlag = 32;
    codec.usHdCodec = 1;
    ASSERT_EQ(MMVModifyCodec(mmv, &codec, 1), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("err>nothing different"));
    EXPECT_TRUE(Logged("hd accelerate change from 0 to 1"));
    EXPECT_EQ(mmv->bHDEncoder, 1u);
    EXPECT_TRUE(Names().empty());
    // A new size goes to the encoder: the basic record, then the adaptive-rate one.
    codec.uiWidth = 1280;
    codec.uiHeight = 720;
    ASSERT_EQ(MMVModifyCodec(mmv, &codec, 1), MMV_RESULT_OK);
    // The record still says 1, which the first call already stored, so this time only the size
    // differs.
    EXPECT_TRUE(Logged("hd accelerate doesn't change"));
    EXPECT_EQ(mmv->uiEncWidth, 1280u);
    EXPECT_EQ(mmv->uiEncHeight, 720u);
    EXPECT_EQ(Count("VIMO_V_Encoder_SetParams"), 1u);
    EXPECT_EQ(Count("VIMO_V_Encoder_SetArsParams"), 1u);
}

TEST_F(MmvModifyCodec, CodecNumberAndMinimumFrameRate) {
    struct Case {
        const char* name;
        uint32_t flag, pt;
        const char* codec;
        int32_t wantCodec;
        uint32_t wantPt;
    };
    // Flag 16 lets the payload type in. 34 is the static RTP type for H.263 and decides without
    // the name; from 96 on the name decides. A type or name that is not recognised leaves the
    // codec number alone but still replaces the payload type, as with 31 and 98.
    const Case cases[] = {
        {"payload type 34 is H.263 whatever the name", 16, 34, "H264", 1, 34},
        {"dynamic type named H265", 16, 96, "H265", 2, 96},
        {"dynamic type named H264", 16, 97, "H264", 0, 97},
        {"dynamic type of another name", 16, 98, "VP8", 7, 98},
        {"static type other than 34", 16, 31, "H265", 7, 31},
        {"no codec flag", 0, 34, "H263", 7, 106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tagMMV* mmv = Encoder();
        // 7 is none of the numbers assigned in these cases (0, 1 and 2), so finding it afterwards
        // proves that the codec was not touched.
        mmv->iEncCodNo = 7;
        tagMMVCODEC codec = Same(mmv);
        codec.uiFlag = c.flag;
        codec.uiPayloadType = c.pt;
        snprintf(codec.acCodecName, sizeof codec.acCodecName, "%s", c.codec);
        EXPECT_EQ(MMVModifyCodec(mmv, &codec, 1), MMV_RESULT_OK);
        EXPECT_EQ(mmv->iEncCodNo, c.wantCodec);
        EXPECT_EQ(mmv->uiEncPayloadType, c.wantPt);
    }
    tagMMV* mmv = Encoder();
    tagMMVCODEC codec = Same(mmv);
    // Bit 2 guards the minimum frame rate, and the value is checked as well: a flagged 1 is
    // ignored, an unflagged 10 is ignored, and a flagged 10 replaces the 5.
    codec.uiMinFramerate = 1;
    codec.uiFlag = 2;
    EXPECT_EQ(MMVModifyCodec(mmv, &codec, 1), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiMinFramerate, 5u);  // 1 is not taken
    codec.uiMinFramerate = 10;
    codec.uiFlag = 0;
    EXPECT_EQ(MMVModifyCodec(mmv, &codec, 1), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiMinFramerate, 5u);  // not flagged
    codec.uiFlag = 2;
    EXPECT_EQ(MMVModifyCodec(mmv, &codec, 1), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiMinFramerate, 10u);
}

TEST_F(MmvModifyCodec, MissingEncoderStopsBeforeTheDecoder) {
    tagMMV* mmv = Encoder();
    mmv->hEncChannel = 0;
    // The decoder is present, so its untouched state below shows that the encoder's failure ended
    // the call before the decoder's turn.
    mmv->hDecChannel = 0x88;
    tagMMVCODEC codec = Same(mmv);
    codec.uiFlag = 32;
    codec.usHdCodec = 1;
    EXPECT_EQ(MMVModifyCodec(mmv, &codec, 1 | 2), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>OnModifyEncoder:ret(1)"));
    EXPECT_FALSE(Logged("OnModifyDecoder("));
    EXPECT_EQ(mmv->bHDDecoder, 0u);
    // The decoder alone: its hardware flag taken, its parameters set.
    EXPECT_EQ(MMVModifyCodec(mmv, &codec, 2), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("OnModifyDecoder("));
    EXPECT_EQ(mmv->bHDDecoder, 1u);
}

TEST_F(MmvModifyCodec, CameraCapability) {
    Start();
    // The camera offers 640x480 at 15 and at 30, so a higher rate can be met without a new size,
    // while 1280x720 needs the third entry, whose last field is out of range on purpose.
    FakeVimoSetCameras({{"cam", "usb-1", {{640, 480, 15, 0}, {640, 480, 30, 0}, {1280, 720, 30, 999}}}});
    tagMMV* mmv = Encoder();
    mmv->enCaptureType = MMV_CAPTURE_CAMERA;
    mmv->uiCaptureId = 0;
    mmv->uiEncWidth = 640;
    mmv->uiEncHeight = 480;
    // The camera starts out at 15 frames a second, so asking the encoder for 30 is more than the
    // current capability gives.
    mmv->stCapability = {640, 480, 15, 0};
    // Only a higher rate with the same size: the recorded maximum rate is raised, the capture not restarted.
    tagMMVCODEC codec = Same(mmv);
    codec.usFrameRate = 30;
    ASSERT_EQ(MMVModifyCodec(mmv, &codec, 1), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("maybe need restart camera:encoder(640x480@30fps), camera(640x480@15fps)"));
    EXPECT_EQ(mmv->stCapability.uiFrameRate, 30u);
    EXPECT_EQ(mmv->stCapability.uiWidth, 640u);
    EXPECT_FALSE(Logged("changed capture param:"));
    // A larger size: the whole capability is replaced (999 read as 100) and the capture started if it is not.
    codec.uiWidth = 1280;
    codec.uiHeight = 720;
    ASSERT_EQ(MMVModifyCodec(mmv, &codec, 1), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("changed capture param:"));
    EXPECT_EQ(mmv->stCapability.uiWidth, 1280u);
    EXPECT_EQ(mmv->stCapability.uiHeight, 720u);
    EXPECT_EQ(mmv->stCapability.uiType, 100u);
    // No camera answers: the capture is left, the encoder still gets its values.
    FakeVimoSetCameras({});
    // Cleared so that the single VIMO_V_Encoder_SetParams counted below belongs to this call and
    // not to the two before it.
    FakeVimoClearCalls();
    codec.uiWidth = 1920;
    codec.uiHeight = 1080;
    ASSERT_EQ(MMVModifyCodec(mmv, &codec, 1), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("err>can not find video capability"));
    // With no match found the old capability is kept, so the encoder is set to 1920x1080 while the
    // recorded camera size stays 1280x720.
    EXPECT_EQ(mmv->stCapability.uiWidth, 1280u);
    EXPECT_EQ(Count("VIMO_V_Encoder_SetParams"), 1u);
}

TEST_F(MmvModifyCodec, UpdateChannelParameters) {
    // bVideoRateSubAux decides the order of the two encoder records: with 1 the basic record goes
    // before the adaptive-rate one, with 0 after it.
    for (uint32_t subAux : {1u, 0u}) {
        SCOPED_TRACE(subAux);
        tagMMV* mmv = Encoder();
        mmv->uiEncMinWidth = 160;
        mmv->hDecChannel = 0x88;
        tagMMVCHANPARAMS p{};
        p.uiWidth = 1280;
        p.uiHeight = 720;
        p.uiFrameRate = 25;
        p.uiBitRate = 1500;
        p.uiMinBitRate = 200;
        p.uiMaxBitRate = 3000;
        p.uiMinFrameRate = 8;
        p.uiLevel = 31;
        // The two words are joined into one 64-bit value with the first as the low half: 0x22 <<
        // 32 | 0x11 = 0x2200000011.
        p.auiAuxFormatCap[0] = 0x11;
        p.auiAuxFormatCap[1] = 0x22;
        p.bVideoRateSubAux = subAux;
        p.bTmmbrEnabled = 1;
        p.uiLineBandWidth = 4000;
        p.uiResolutionNum = 1;
        // The entry keeps its format as raw bytes, so the four 32-bit values are copied in as one
        // block of 16 bytes.
        const uint32_t format[4] = {640, 360, 30, 10};
        memcpy(p.astResolution[0].aucFormat, format, sizeof format);
        p.astResolution[0].uiBitRate1 = 1200;
        p.astResolution[0].uiBitRate2 = 300;
        FakeVimoClearCalls();
        ASSERT_EQ(MMVUpdateChanParams(mmv, &p, 4 | 8), MMV_RESULT_OK);
        EXPECT_EQ(mmv->uiEncWidth, 1280u);
        EXPECT_EQ(mmv->uiEncFrameRate, 25u);
        EXPECT_EQ(mmv->uiMinFramerate, 8u);
        EXPECT_EQ(mmv->uiProfileLevel, 31u);
        EXPECT_EQ(mmv->ullAuxFormatCap, 0x2200000011ull);
        EXPECT_EQ(mmv->bEnableTmmbr, 1u);
        EXPECT_EQ(mmv->uiEncMinWidth, 160u);  // not in the record
        EXPECT_EQ(mmv->uiResolutionAdjNum, 1u);
        EXPECT_EQ(mmv->astResolutionAdj[0].uiMaxBitRate, 1200u);
        EXPECT_EQ(mmv->uiTmmbrBitRate, 4000u);
        // The upper TMMBR limit comes out as the larger of line bandwidth and maximum rate: 4000
        // against 3000 here, and 5000 against 1000 in the next test.
        EXPECT_EQ(mmv->uiTmmbrMaxBitRate, 4000u);
        EXPECT_EQ(mmv->uiTmmbrMinBitRate, 200u);
        EXPECT_EQ(mmv->uiDecWidth, 1280u);
        EXPECT_EQ(mmv->uiDecBitRate, 1500u);
        const auto names = Names();
        const auto basic = std::find(names.begin(), names.end(), "VIMO_V_Encoder_SetParams");
        const auto ars = std::find(names.begin(), names.end(), "VIMO_V_Encoder_SetArsParams");
        // Both must be found before their positions are compared; a missing name would give end()
        // and make the order check meaningless.
        ASSERT_NE(basic, names.end());
        ASSERT_NE(ars, names.end());
        EXPECT_EQ(basic < ars, subAux == 1);
        // An entry count of 0 clears the table.
        p.uiResolutionNum = 0;
        ASSERT_EQ(MMVUpdateChanParams(mmv, &p, 4), MMV_RESULT_OK);
        EXPECT_EQ(mmv->uiResolutionAdjNum, 0u);
        // The entry itself is zeroed along with the count, so no old rate is left behind in the
        // table.
        EXPECT_EQ(mmv->astResolutionAdj[0].uiMaxBitRate, 0u);
    }
}

TEST_F(MmvModifyCodec, UpdateWithoutEncoderOrDecoder) {
    tagMMV* mmv = Encoder();
    tagMMVCHANPARAMS p{};
    p.uiBitRate = 900;
    p.uiMaxBitRate = 5000;
    p.uiMinBitRate = 64;
    p.uiLineBandWidth = 1000;
    // No decoder: the TMMBR rates are still taken.
    EXPECT_EQ(MMVUpdateChanParams(mmv, &p, 8), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>UpdateChnDecoderParams:ret(1)"));
    EXPECT_EQ(mmv->uiTmmbrBitRate, 1000u);
    EXPECT_EQ(mmv->uiTmmbrMaxBitRate, 5000u);
    EXPECT_EQ(mmv->uiTmmbrMinBitRate, 64u);
    // No encoder: 1 and the decoder part is not reached.
    mmv->hEncChannel = 0;
    // Reset because the call above left 1000 here; a value that is still 0 afterwards shows that
    // the decoder part did not run.
    mmv->uiTmmbrBitRate = 0;
    EXPECT_EQ(MMVUpdateChanParams(mmv, &p, 4 | 8), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>UpdateChnEncoderParams:ret(1)"));
    EXPECT_EQ(mmv->uiTmmbrBitRate, 0u);
}

}  // namespace
