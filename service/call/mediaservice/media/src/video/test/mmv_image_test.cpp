// The clarity-or-fluency policy per media type, the projection stream's packet length, the resize mode, and the
// image settings that are accepted but not applied, with their distinct results.
#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoClearCalls;
using velkaro::testkit::FakeVimoFail;

// Runs the picture setters and getters against a scripted engine that records the calls made to
// it. Encoding gives a channel an encoder handle, a setter is called, and the tests compare the
// return code, the field left in the channel record and the parameter record of the last engine
// call. Start has to come first, since the two calls tried before it answer MMV_RESULT_UNINIT. The
// last test turns this round and shows a group of calls that succeed without reaching the engine.
class MmvImage : public MmvTest {
protected:
    tagMMV* Encoding(uint32_t media) {
        tagMMV* mmv = Channel();
        mmv->enMediaType = media;
        // Derived from the media type, so channels of different types get different handles and a
        // recorded call can be traced back to its channel. Setting it also makes the channel count
        // as having an open encoder; compare the bare channel in ResizeMode.
        mmv->hEncChannel = 0x70 + media;
        mmv->iEncCodNo = 0;
        mmv->uiEncWidth = 1280;
        mmv->uiEncHeight = 720;
        mmv->uiEncFrameRate = 30;
        mmv->uiEncBitRate = mmv->uiEncMaxBitrate = 2000;
        return mmv;
    }
};

TEST_F(MmvImage, ClarityPolicyPerMediaType) {
    Start();
    tagMMV* video = Encoding(MMV_VIDEO);
    tagMMV* aux = Encoding(MMV_AUX);
    MMVSetClarityFluencyPolicy(MMV_AUX, 1);
    EXPECT_EQ(aux->bClarity, 1u);
    EXPECT_EQ(video->bClarity, 0u);
    const auto calls = FakeVimoCalls("VIMO_V_Encoder_SetParams");
    // One call in total, so the video channel keeps its engine settings as well as its flag.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], aux->hEncChannel);
    FakeVimoClearCalls();
    MMVSetClarityFluencyPolicy(MMV_AUX, 1);  // unchanged: logged, not applied
    EXPECT_TRUE(FakeVimoCalls().empty());
    EXPECT_EQ(CountLogged("bClarity: 1, bOldClarity: 1"), 1u);
    MMVSetClarityFluencyPolicy(MMV_SARVO_AUX, 1);  // no such channel
    EXPECT_TRUE(FakeVimoCalls().empty());
}

TEST_F(MmvImage, ProjectionPacketLength) {
    Start();
    tagMMV* mmv = Encoding(MMV_SARVO_AUX);
    // A length of 0 selects 1200, while a given length such as 900 is passed on as it stands.
    EXPECT_EQ(MMVSetSarvoAuxMTUValue(mmv, 0), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiMtu, 1200u);
    EXPECT_EQ(RecordOf<VIMO_V_ENCODER_PARAMS>(FakeVimoCalls("VIMO_V_Encoder_SetParams").back()).uiMaxPacketLength,
              1200u);
    EXPECT_EQ(MMVSetSarvoAuxMTUValue(mmv, 900), MMV_RESULT_OK);
    EXPECT_EQ(RecordOf<VIMO_V_ENCODER_PARAMS>(FakeVimoCalls("VIMO_V_Encoder_SetParams").back()).uiMaxPacketLength,
              900u);
    FakeVimoFail("VIMO_V_Encoder_SetParams", 3);
    // The engine's own code 3 does not come through: the caller gets 1, and the log line carries
    // the same 1.
    EXPECT_EQ(MMVSetSarvoAuxMTUValue(mmv, 1000), 1);
    EXPECT_TRUE(Logged("err>EncoderSetBasicParams:ret(1)"));
    EXPECT_EQ(MMVSetSarvoAuxMTUValue(nullptr, 1000), MMV_RESULT_NULL_CHANNEL);
}

TEST_F(MmvImage, ResizeMode) {
    Start();
    struct Case {
        // Modes 1 and 2 have engine values of their own, 4 and 5, while 7 and 0 both end up as 2.
        uint32_t mode, engine;
    } cases[] = {{1, 4}, {2, 5}, {7, 2}, {0, 2}};
    tagMMV* mmv = Encoding(MMV_VIDEO);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(MMVSetEncoderResizeMode(mmv, c.mode), MMV_RESULT_OK);
        EXPECT_EQ(mmv->eResizeMode, c.engine);
        EXPECT_EQ(RecordOf<VIMO_V_ENCODER_PREPROCESS_PARAMS>(FakeVimoCalls("VIMO_V_Encoder_SetPreProcessParams").back())
                      .uiResizeMode,
                  c.engine);
    }
    // This channel was given no encoder handle, so the mode is refused and eResizeMode keeps its
    // 0.
    tagMMV* none = Channel();
    EXPECT_EQ(MMVSetEncoderResizeMode(none, 1), MMV_RESULT_NULL_CHANNEL);
    EXPECT_EQ(none->eResizeMode, 0u);
    EXPECT_TRUE(Logged("err>encoder no open"));
}

TEST_F(MmvImage, AcceptedButNotApplied) {
    tagMMVIMAGE image{0, 640, 480};
    int foreign = 0;
    EXPECT_EQ(MMVVideoMute(1), MMV_RESULT_UNINIT);
    // The start check wins over the handle, so even a pointer that is no channel gets the
    // uninitialised result here.
    EXPECT_EQ(MMVGetLocalImage(&foreign, &image), MMV_RESULT_UNINIT);
    Start();
    uint32_t value = 17;
    tagMMVDIGITALZOOM zoom{1, 2, 3, 4};
    EXPECT_EQ(MMVGetBrightness(&value), MMV_RESULT_OK);
    // The caller's 17 comes back unchanged, and the success line expected below reports that same
    // 17 as the brightness.
    EXPECT_EQ(value, 17u);
    EXPECT_EQ(MMVGetContrast(&value), MMV_RESULT_OK);
    EXPECT_EQ(value, 17u);
    EXPECT_EQ(MMVGetBrightness(nullptr), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(MMVGetContrast(nullptr), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(MMVSetBrightness(5), MMV_RESULT_OK);
    EXPECT_EQ(MMVSetContrast(5), MMV_RESULT_OK);
    EXPECT_EQ(MMVSetBackgrounded(1), MMV_RESULT_OK);
    EXPECT_EQ(MMVSetDigitalZoom(&zoom), MMV_RESULT_OK);
    // A null zoom gives a different code in each direction: null channel from the setter, bad
    // argument from the getter.
    EXPECT_EQ(MMVSetDigitalZoom(nullptr), MMV_RESULT_NULL_CHANNEL);
    EXPECT_EQ(MMVGetDigitalZoom(&zoom), MMV_RESULT_OK);
    EXPECT_EQ(zoom.uiHeight, 4u);
    EXPECT_EQ(MMVGetDigitalZoom(nullptr), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(MMVVideoMute(1), MMV_RESULT_OK);
    EXPECT_EQ(MMVGetLocalImage(&foreign, &image), MMV_RESULT_OK);  // no list check
    EXPECT_EQ(image.uiWidth, 640u);
    EXPECT_TRUE(Logged("MMVQueryLocalImage Success, uiWidth: 640, uiHight 480"));
    EXPECT_EQ(MMVGetLocalImage(nullptr, &image), MMV_RESULT_NULL_CHANNEL);
    EXPECT_TRUE(Logged("hMmv  or pstResolution is null!"));
    for (const char* text : {"MMVSetBackground : 1", "MMVSetBrightness Success", "MMVGetBrightness Success: 17",
                             "puiBrightValue is null!", "puiContrastValue is null!", "pstDigitalZoom is null!"})
        EXPECT_TRUE(Logged(text)) << text;
    EXPECT_TRUE(FakeVimoCalls().empty());
}

}  // namespace
