// Multi-stream channels on the scripted engine: the checks of the exported calls, down-streams (creation order and
// records, limits, failures that leave nothing behind, updates, the whole set), up-streams (the table's limits, the
// encoder record, changes and removals), the RTCP classification, the send procedure on loopback sockets, and the
// TMMBR requests with their resend and the RTCP send thread.
#include <chrono>
#include <functional>
#include <thread>

#include "cv_rtcp_compose.h"
#include "cv_rtp_util.h"
#include "cv_srtp.h"
#include "mmv_svc.h"
#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoClearCalls;
using velkaro::testkit::FakeVimoFail;

// Counts what the engine fake has recorded for one function name, so a test calls
// FakeVimoClearCalls first when earlier calls must not be counted.
size_t Count(const std::string& name) { return FakeVimoCalls(name).size(); }

// The record starts with the window and only then the SSRC, so the helper's argument order differs
// from the field order. Window 0 is the default here.
tagMMVSVCRENDER Render(uint32_t ssrc, uint32_t w, uint32_t h, uint32_t window = 0, uint32_t fps = 30) {
    return tagMMVSVCRENDER{window, ssrc, w, h, fps};
}

// A resolution entry: height first, then width.
tagMMV_SVC_RESOLUTION_STREAM Entry(uint32_t ssrc, uint16_t w, uint16_t h, uint16_t kbps, uint32_t levels = 1,
                                   int32_t type = 1) {
    // The zeroed record matters: fields that are not set below reach the library as 0.
    tagMMV_SVC_RESOLUTION_STREAM e{};
    e.uiWord1 = static_cast<uint32_t>(type);
    e.uiWord2 = ssrc;
    e.usWidth = h;
    e.usHeight = w;
    e.usBitRate = kbps;
    e.usFrameRate = 30;
    e.uiSubNum = levels;
    // Fills the 16 rows whatever the level count says, so a test may raise uiSubNum afterwards and
    // still hand over defined rows. Each row has its own numbers: row 6 has v = 7, which gives
    // height 700, width 1400 and the rates 1007 and 507, so an expected value tells which level it
    // came from.
    for (uint32_t l = 0; l < 16; ++l) {
        const uint16_t v = static_cast<uint16_t>(l + 1);
        e.ausSub[l][0] = static_cast<uint16_t>(100 * v);  // height
        e.ausSub[l][1] = static_cast<uint16_t>(200 * v);  // width
        e.ausSub[l][2] = v;
        e.ausSub[l][3] = static_cast<uint16_t>(v + 10);
        e.ausSub[l][4] = static_cast<uint16_t>(1000 + v);  // highest rate
        e.ausSub[l][5] = static_cast<uint16_t>(500 + v);   // lowest rate
    }
    return e;
}

// Fixture for channels whose multi-stream fields are written straight into the record instead of
// through the open calls. Tests can therefore plant streams and handles by hand, and TearDown has
// to undo what the base fixture does not know about.
class MmvSvc : public MmvTest {
protected:
    // Runs after the test body has returned, so a LoopbackPair local to that body is already
    // destroyed. The resend timer goes first and the socket pointer is cleared next, both before
    // the base class tears the channels down.
    void TearDown() override {
        for (void* h : channels_) {
            auto* mmv = static_cast<tagMMV*>(h);
            // A test may have closed its channel itself; its record is then gone and must not be
            // touched.
            if (!CheckInstance(h)) continue;
            SvcFreeTmmbrTimer(mmv);
            mmv->pstMediaSocket = nullptr;
        }
        SvcTakeAll();
        MmvTest::TearDown();
    }
    void SvcTakeAll() {
        for (void* h : channels_) SvcTakeQueuedRtcp(static_cast<tagMMV*>(h), nullptr, 0);
    }
    // Gives a channel that passes for an open multi-stream one. Payload type 106 is used in both
    // directions, and the tests find it again in the decoder record and in the RTP they build.
    // Mode 1 is what the tests pass for a channel outside Zeph mode.
    tagMMV* SvcChannel(uint32_t mode = kSvcModeZeph) {
        tagMMV* mmv = Channel();
        mmv->bSvc = 1;
        mmv->uiSvcMode = mode;
        mmv->uiDecPayloadType = 106;
        mmv->uiEncPayloadType = 106;
        mmv->enCaptureType = MMV_CAPTURE_CAMERA;
        return mmv;
    }
};

// ---- Checks ----

TEST_F(MmvSvc, ExportedCallsCheckModuleChannelAndRecord) {
    tagMMVSVCRENDER svc = Render(5, 320, 180);
    tagMMV_SVC_RESOLUTION_TABLE table{};
    tagMMV_SVC_TMMBR_SET_TABLE tmmbr{};
    struct Op {
        const char* name;
        std::function<int32_t(MMV_HANDLE, bool)> call;  // bool: pass a null record
    };
    // The lambdas capture svc, table and tmmbr by reference and hide the differing signatures, so
    // that one loop can put the same four bad inputs to each call.
    const std::vector<Op> ops = {
        {"MMVUpdateSvcRemoteRender", [&](MMV_HANDLE h, bool n) { return MMVUpdateSvcRemoteRender(h, n ? nullptr : &svc); }},
        {"MMVRemoveSvcRemoteRender", [&](MMV_HANDLE h, bool n) { return MMVRemoveSvcRemoteRender(h, n ? nullptr : &svc); }},
        {"MMVSetAllSvcRemoteRenders",
         [&](MMV_HANDLE h, bool n) { return MMVSetAllSvcRemoteRenders(h, n ? nullptr : &svc, 1); }},
        {"MMVUpdateSvcUpStream", [&](MMV_HANDLE h, bool n) { return MMVUpdateSvcUpStream(h, n ? nullptr : &table); }},
        {"MMVUpdateSvcBitRate", [&](MMV_HANDLE h, bool n) { return MMVUpdateSvcBitRate(h, n ? nullptr : &tmmbr, 0); }},
        {"MMVSvcSendDownStreamTmmbr",
         [&](MMV_HANDLE h, bool n) { return MMVSvcSendDownStreamTmmbr(h, n ? nullptr : &tmmbr); }},
    };
    // The address of a plain int serves as a handle that no channel owns. Its value is checked at
    // the end to show that no call wrote through it.
    int foreign = 0;
    for (const auto& op : ops) {
        SCOPED_TRACE(op.name);
        // The module is not started yet, so this answer must win over the one for a bad handle:
        // UNINIT here, FAIL for the same pointer after Start.
        EXPECT_EQ(op.call(&foreign, false), MMV_RESULT_UNINIT);
    }
    Start();
    tagMMV* live = SvcChannel();
    // Opened and closed again, this handle was valid once. The calls have to refuse it by looking
    // it up, since its memory may no longer be a channel.
    MMV_HANDLE stale = nullptr;
    ASSERT_EQ(MMVOpenChannel(&stale), MMV_RESULT_OK);
    ASSERT_EQ(MMVCloseChannel(stale), MMV_RESULT_OK);
    for (const auto& op : ops) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(op.call(nullptr, false), MMV_RESULT_FAIL);
        EXPECT_EQ(op.call(live, true), MMV_RESULT_FAIL);
        EXPECT_EQ(op.call(&foreign, false), MMV_RESULT_FAIL);
        EXPECT_EQ(op.call(stale, false), MMV_RESULT_FAIL);
    }
    EXPECT_EQ(foreign, 0);
    // A refused call must stop before it reaches the engine.
    EXPECT_TRUE(FakeVimoCalls().empty());
}

// ---- Down-streams ----

TEST_F(MmvSvc, DownStreamCreationOrderAndRecords) {
    Start();
    tagMMV* mmv = SvcChannel(1);
    // The up-streams are written into the table by hand, which makes no engine call and keeps the
    // recorded sequence to the down-stream alone. Index 2 stays empty, so the search for the
    // largest has to step over a gap.
    mmv->astSvcUpStream[0].uiSsrc = 0x100;
    mmv->astSvcUpStream[0].uiWidth = 640;
    mmv->astSvcUpStream[0].uiHeight = 360;
    mmv->astSvcUpStream[1].uiSsrc = 0x101;
    mmv->astSvcUpStream[1].uiWidth = 1280;
    mmv->astSvcUpStream[1].uiHeight = 720;
    mmv->astSvcUpStream[3].uiSsrc = 0x103;
    mmv->astSvcUpStream[3].uiWidth = 1280;
    mmv->astSvcUpStream[3].uiHeight = 720;
    const tagMMVSVCRENDER r = Render(0x77, 1280, 720);
    ASSERT_EQ(SVCCreateDownStream(mmv, &r), 0u);
    // A down-stream owns two engine objects: an encoder that carries its RTCP, and the decoder.
    // They are connected once both exist, the parameters follow, and the two starts come last,
    // decoder before encoder.
    EXPECT_EQ(Names(), (std::vector<std::string>{
                           "VIMO_V_Encoder_Create", "VIMO_V_Encoder_SetPktCallBack", "VIMO_V_Engine_SetMsgCallback",
                           "VIMO_V_Decoder_Create", "VIMO_V_Decoder_SetGRELLParam", "VIMO_V_Decoder_SetJBParam",
                           "VIMO_V_Decoder_SetChrParams", "VIMO_V_Encoder_Connect", "VIMO_V_Encoder_SetRtcpParams",
                           "VIMO_V_Decoder_SetFirParams", "VIMO_V_Decoder_SetParams", "VIMO_V_Encoder_SetLocalSSRC",
                           "VIMO_V_Decoder_Start", "VIMO_V_Encoder_Start"}));
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_Create")[0].args[2], 2u);  // RTCP only
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Decoder_Create")[0].args[2], 0u);
    // The user id packs the channel and the stream index into one value. The send procedure gets
    // it back with each packet, so the callback must be registered with the index of this very
    // slot.
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_SetPktCallBack")[0].args[1], SvcUserId(mmv, 0));
    const auto p = RecordOf<VIMO_V_DECODER_PARAMS>(FakeVimoCalls("VIMO_V_Decoder_SetParams")[0]);
    EXPECT_EQ(p.uiChannelMode, 1u);
    EXPECT_EQ(p.uiDecoderType, 2000u);
    EXPECT_EQ(p.usCurrentPt, 106u);
    EXPECT_EQ(p.uiTmmbrBitRate, 1536u);
    EXPECT_EQ(p.uiTmmbrMinBitRate, 192u);
    // The largest up-stream, ties to the higher index: index 3.
    const auto ssrc = RecordOf<VIMO_V_LOCAL_SSRC>(FakeVimoCalls("VIMO_V_Encoder_SetLocalSSRC")[0]);
    EXPECT_EQ(ssrc.uiRemoteSsrc, 0x77u);
    EXPECT_EQ(ssrc.uiLocalSsrc, 0x103u);
    EXPECT_EQ(mmv->ucSvcFlags & 8, 8);
    // Held by reference, so the width check at the end reads the live slot after the second
    // request and not a copy from before it.
    const MmvSvcDownStream& d = mmv->astSvcDownStream[0];
    EXPECT_EQ(d.uiSsrc, 0x77u);
    EXPECT_EQ(d.bDecStarted, 1u);
    EXPECT_EQ(d.bRtcpEncStarted, 1u);
    EXPECT_EQ(d.bRtcpEncConnected, 1u);
    // The same SSRC again: its index, nothing changed, even with another size.
    FakeVimoClearCalls();
    const tagMMVSVCRENDER again = Render(0x77, 320, 180);
    EXPECT_EQ(SVCCreateDownStream(mmv, &again), 0u);
    EXPECT_TRUE(FakeVimoCalls().empty());
    EXPECT_EQ(d.uiWidth, 1280u);
}

// In mode 1 the rates follow from the requested size, and 640x360 is the odd one out: it is passed
// on as 320x180 with 110 as its highest rate. In mode 2 the size goes through unchanged and the
// three rates stay 0.
TEST_F(MmvSvc, DownStreamRatesBySize) {
    struct Case {
        uint32_t mode, w, h, rate, min, max, passedW, passedH;
    };
    const Case cases[] = {
        {1, 1280, 720, 1536, 192, 1536, 1280, 720}, {1, 480, 360, 512, 128, 512, 480, 360},
        {1, 320, 180, 320, 64, 320, 320, 180},      {1, 640, 360, 110, 64, 110, 320, 180},
        {2, 640, 360, 0, 0, 0, 640, 360},           {2, 1280, 720, 0, 0, 0, 1280, 720},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.w << "x" << c.h);
        tagMMV* mmv = SvcChannel(c.mode);
        // Cleared in each round so that index 0 below is this case's call and not the first
        // case's.
        FakeVimoClearCalls();
        const tagMMVSVCRENDER r = Render(9, c.w, c.h);
        ASSERT_EQ(SVCCreateDownStream(mmv, &r), 0u);
        const auto p = RecordOf<VIMO_V_DECODER_PARAMS>(FakeVimoCalls("VIMO_V_Decoder_SetParams")[0]);
        EXPECT_EQ(p.uiTmmbrBitRate, c.rate);
        EXPECT_EQ(p.uiTmmbrMinBitRate, c.min);
        EXPECT_EQ(p.uiTmmbrMaxBitRate, c.max);
        EXPECT_EQ(p.uiMaxWidth, c.passedW);
        EXPECT_EQ(p.uiMaxHeight, c.passedH);
        EXPECT_EQ(p.uiChannelMode, c.mode == 2 ? 2u : 1u);
        SVCReleaseDownStream(mmv, 9);
    }
}

// Valid indices run from 0 to 23, so the creation reports failure with 24, one past the last slot.
// A caller must compare with 24 before using the result as an index.
TEST_F(MmvSvc, DownStreamLimitsAndBadRequests) {
    Start();
    tagMMV* mmv = SvcChannel();
    const tagMMVSVCRENDER zeroSsrc = Render(0, 320, 180), zeroWidth = Render(4, 0, 180);
    EXPECT_EQ(SVCCreateDownStream(mmv, &zeroSsrc), 24u);
    EXPECT_EQ(SVCCreateDownStream(mmv, &zeroWidth), 24u);  // Zeph mode wants the size
    EXPECT_EQ(SVCCreateDownStream(nullptr, &zeroSsrc), 24u);
    EXPECT_EQ(SVCCreateDownStream(mmv, nullptr), 24u);
    EXPECT_TRUE(FakeVimoCalls().empty());
    // The same channel leaves Zeph mode here, so the request refused above for its zero width can
    // now show the other rule.
    mmv->uiSvcMode = 1;
    EXPECT_EQ(SVCCreateDownStream(mmv, &zeroWidth), 0u);  // only the SSRC outside it
    // Slot 0 holds SSRC 4 from the call above, so the loop fills slots 1 to 23, and each creation
    // must take the lowest free one.
    for (uint32_t i = 1; i < 24; ++i) {
        const tagMMVSVCRENDER r = Render(100 + i, 320, 180);
        ASSERT_EQ(SVCCreateDownStream(mmv, &r), i);
    }
    FakeVimoClearCalls();
    const tagMMVSVCRENDER extra = Render(999, 320, 180);
    EXPECT_EQ(SVCCreateDownStream(mmv, &extra), 24u);
    EXPECT_TRUE(Logged("create downstream(999) fail, no free stream!"));
    EXPECT_TRUE(FakeVimoCalls().empty());
    // The refused 25th stream must not have pushed out or overwritten one that was there.
    for (uint32_t i = 1; i < 24; ++i) EXPECT_EQ(mmv->astSvcDownStream[i].uiSsrc, 100 + i);
}

// Makes one engine step at a time answer 5 and checks that the objects made before it are deleted
// and the slot is free again.
TEST_F(MmvSvc, FailedCreationLeavesNothingBehind) {
    const char* steps[] = {"VIMO_V_Encoder_SetPktCallBack", "VIMO_V_Decoder_Create", "VIMO_V_Decoder_SetJBParam",
                           "VIMO_V_Encoder_Connect", "VIMO_V_Decoder_SetParams", "VIMO_V_Encoder_SetLocalSSRC"};
    Start();
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        // A new channel for each step, so slot 0 is empty at the start and the checks on it
        // concern this failure alone.
        tagMMV* mmv = SvcChannel(1);
        FakeVimoClearCalls();
        FakeVimoFail(step, 5);
        const tagMMVSVCRENDER r = Render(0x55, 320, 180);
        EXPECT_EQ(SVCCreateDownStream(mmv, &r), 24u);
        // The fake keeps failing a function until it is told 0, so it is reset before the next
        // step needs the same function to work.
        FakeVimoFail(step, 0);
        EXPECT_EQ(mmv->astSvcDownStream[0].uiSsrc, 0u);
        EXPECT_EQ(mmv->astSvcDownStream[0].hRtcpEncChannel, 0u);
        // The RTCP encoder is created first, so each of these failures finds one to delete, even
        // when registering its callback is what failed.
        EXPECT_EQ(Count("VIMO_V_Encoder_Delete"), 1u);
        // When the decoder's own creation fails, or a step before it, there is no decoder to
        // delete; in the later steps there is exactly one.
        const bool beforeDecoder = std::string(step) == "VIMO_V_Decoder_Create" ||
                                   std::string(step) == "VIMO_V_Encoder_SetPktCallBack";
        EXPECT_EQ(Count("VIMO_V_Decoder_Delete"), beforeDecoder ? 0u : 1u);
    }
    // A start refusal is only logged: the stream counts as created.
    tagMMV* mmv = SvcChannel(1);
    FakeVimoFail("VIMO_V_Decoder_Start", 5);
    const tagMMVSVCRENDER r = Render(0x56, 320, 180);
    EXPECT_EQ(SVCCreateDownStream(mmv, &r), 0u);
    EXPECT_EQ(mmv->astSvcDownStream[0].bDecStarted, 1u);
}

// The close frees a multi-stream channel only once its tables hold no engine object; the close of a side
// releases the streams its codec's close does not reach (made while the codec was not open).
TEST_F(MmvSvc, CloseReleasesAndChecksTheMultiStreamTables) {
    Start();
    tagMMV* mmv = SvcChannel(1);
    const tagMMVSVCRENDER r = Render(0x42, 320, 180);
    ASSERT_EQ(SVCCreateDownStream(mmv, &r), 0u);
    ASSERT_NE(0u, mmv->astSvcDownStream[0].hDecChannel);
    // A made-up handle stands for an up-stream encoder that no table update created, so the close
    // has to find it by walking the table.
    mmv->astSvcUpStream[3].uiSsrc = 0x77;
    mmv->astSvcUpStream[3].hEncChannel = 0x66;
    // Marks nothing as open, so that the streams are what is left to hold up the close.
    mmv->uiOpenSwitch = 0;
    ClearLines();
    EXPECT_EQ(MMVCloseChannel(mmv), MMV_RESULT_FAIL);
    // The 2 fits one down-stream and one up-stream; the engine objects they hold are three.
    EXPECT_TRUE(Logged("multi-stream:2"));
    EXPECT_TRUE(CheckInstance(mmv)) << "kept while its streams hold engine objects";
    FakeVimoClearCalls();
    // With each switch bit set, the close of the sides clears both tables, after which the same
    // MMVCloseChannel succeeds.
    ASSERT_EQ(MMVCloseWithSwitch(mmv, 0xFFFFFFFFu), MMV_RESULT_OK);
    EXPECT_EQ(1u, FakeVimoCalls("VIMO_V_Decoder_Delete").size()) << "the down-stream's decoder";
    EXPECT_EQ(2u, FakeVimoCalls("VIMO_V_Encoder_Delete").size())
        << "the down-stream's RTCP encoder and the up-stream's";
    EXPECT_EQ(0u, mmv->astSvcUpStream[3].hEncChannel);
    mmv->uiOpenSwitch = 0;
    EXPECT_EQ(MMVCloseChannel(mmv), MMV_RESULT_OK);
    EXPECT_FALSE(CheckInstance(mmv));
}

TEST_F(MmvSvc, ReleaseOrderAndRender) {
    Start();
    tagMMV* mmv = SvcChannel(1);
    // The unary plus turns the captureless lambda into a plain function pointer, which
    // reinterpret_cast needs; it does not accept the lambda object itself.
    MMVSetSVCFrameCallBack(reinterpret_cast<PFN_MMV_SVC_FRAME_CALLBACK>(+[](uint32_t, uint32_t, uint32_t, uint8_t*,
                                                                           uint32_t) {}));
    const tagMMVSVCRENDER r = Render(0x42, 320, 180);
    ASSERT_EQ(SVCCreateDownStream(mmv, &r), 0u);
    // The last argument is the down-stream's index. Here 1 means success, and a render that
    // already runs gives the same answer. The window 0x9000 is a mere number, which works because
    // the engine is a fake.
    ASSERT_EQ(MMVEnableSvcRemoteRender(mmv, reinterpret_cast<void*>(0x9000), 0), 1u);
    EXPECT_EQ(MMVEnableSvcRemoteRender(mmv, reinterpret_cast<void*>(0x9000), 0), 1u);  // runs already
    FakeVimoClearCalls();
    SVCReleaseDownStream(mmv, 0x42);
    // Release works from the consumer backwards: the render leaves first, then both engine objects
    // stop, the hook is cleared, and the pair is disconnected before either half is deleted. A
    // changed order could leave one object pointing at another that is gone.
    EXPECT_EQ(Names(), (std::vector<std::string>{
                           "VIMO_V_Render_Stop", "VIMO_V_Render_RemoveStream", "VIMO_V_Render_Delete",
                           "VIMO_V_Encoder_Stop", "VIMO_V_Decoder_Stop", "VIMO_V_DFX_SetHookCallback",
                           "VIMO_V_Encoder_Disconnect", "VIMO_V_Encoder_Delete", "VIMO_V_Decoder_Delete"}));
    // The fourth argument is the callback; 0 takes the hook off, so that no picture is delivered
    // for the slot after its release.
    EXPECT_EQ(FakeVimoCalls("VIMO_V_DFX_SetHookCallback")[0].args[3], 0u);
    EXPECT_EQ(mmv->astSvcDownStream[0].uiSsrc, 0u);
    EXPECT_EQ(MMVDisableSvcRemoteRender(mmv, 0), 1u);  // no render
    // The callback is set for the whole library and not per channel, so it would outlast this
    // test.
    MMVSetSVCFrameCallBack(nullptr);
}

TEST_F(MmvSvc, UpdatesAndTheWholeSet) {
    Start();
    tagMMV* mmv = SvcChannel();
    tagMMVSVCRENDER set[3] = {Render(11, 320, 180), Render(12, 640, 360), Render(13, 1280, 720)};
    ASSERT_EQ(MMVSetAllSvcRemoteRenders(mmv, set, 3), MMV_RESULT_OK);
    // No render yet: the add call is the channel interface's; the streams are created by the update path here.
    for (uint32_t i = 0; i < 3; ++i) {
        // Creates just the streams the call above left out, and requires stream i to land in slot
        // i, because the checks below address slots by number.
        if (mmv->astSvcDownStream[i].uiSsrc == 0) {
            ASSERT_EQ(SVCCreateDownStream(mmv, &set[i]), i);
        }
    }
    FakeVimoClearCalls();
    EXPECT_EQ(MMVUpdateSvcRemoteRender(mmv, &set[1]), 0);  // identical: nothing
    EXPECT_TRUE(FakeVimoCalls().empty());
    // A change of the frame rate alone is enough to rebuild the stream: one decoder deleted, one
    // created, and the stream is back in slot 1.
    tagMMVSVCRENDER faster = set[1];
    faster.uiFrameRate = 60;
    EXPECT_EQ(MMVUpdateSvcRemoteRender(mmv, &faster), 0);
    EXPECT_EQ(Count("VIMO_V_Decoder_Delete"), 1u);
    EXPECT_EQ(Count("VIMO_V_Decoder_Create"), 1u);
    EXPECT_EQ(mmv->astSvcDownStream[1].uiFrameRate, 60u);
    tagMMVSVCRENDER unknown = Render(99, 320, 180);
    // An SSRC without a stream gives 1 from both the update and the removal, where 0 means done.
    EXPECT_EQ(MMVUpdateSvcRemoteRender(mmv, &unknown), 1);
    EXPECT_EQ(MMVRemoveSvcRemoteRender(mmv, &unknown), 1);
    EXPECT_EQ(MMVRemoveSvcRemoteRender(mmv, &set[0]), 0);
    EXPECT_EQ(mmv->astSvcDownStream[0].uiSsrc, 0u);
    // Zeph: the set is matched by SSRC; count 0 releases every stream.
    EXPECT_EQ(MMVSetAllSvcRemoteRenders(mmv, set, 0), MMV_RESULT_OK);
    for (const auto& d : mmv->astSvcDownStream) EXPECT_EQ(d.uiSsrc, 0u);
    // Outside Zeph mode count 0 changes nothing; more than 24 entries are cut with a line.
    tagMMV* other = SvcChannel(1);
    ASSERT_EQ(SVCCreateDownStream(other, &set[0]), 0u);
    EXPECT_EQ(MMVSetAllSvcRemoteRenders(other, set, 0), MMV_RESULT_OK);
    EXPECT_EQ(other->astSvcDownStream[0].uiSsrc, 11u);
    // Thirty copies of one SSRC that already has a stream: the list is over the limit, yet it asks
    // for no new stream.
    std::vector<tagMMVSVCRENDER> many(30, set[0]);
    EXPECT_EQ(MMVSetAllSvcRemoteRenders(other, many.data(), 30), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("svc render count(30) above 24, entries beyond ignored"));
}

// ---- Up-streams ----

TEST_F(MmvSvc, UpStreamTableLimitsAndPlaces) {
    Start();
    tagMMV* mmv = SvcChannel();
    tagMMV_SVC_RESOLUTION_TABLE table{};
    table.uiMinSsrc = 1;
    table.uiMaxSsrc = 100;
    table.uiStreamNum = 5;
    // Five entries for four places: SSRC 14 is the one that drops out.
    for (uint32_t i = 0; i < 5; ++i) table.astStream[i] = Entry(10 + i, 320, 180, 300);
    table.astStream[0].uiSubNum = 40;
    ASSERT_EQ(MMVUpdateSvcUpStream(mmv, &table), MMV_RESULT_OK);
    // The limits are written back into the caller's own table, which is why the test reads them
    // there: 5 streams become 4, and 40 levels become 16.
    EXPECT_EQ(table.uiStreamNum, 4u);
    EXPECT_EQ(table.astStream[0].uiSubNum, 16u);
    EXPECT_TRUE(Logged("Encoder Svc Count(5) Change to MMV_MAX_SVC_UP_STREAM_NUM(4)"));
    // New entries take the highest free index first.
    EXPECT_EQ(mmv->astSvcUpStream[3].uiSsrc, 10u);
    EXPECT_EQ(mmv->astSvcUpStream[2].uiSsrc, 11u);
    EXPECT_EQ(mmv->astSvcUpStream[0].uiSsrc, 13u);
    EXPECT_EQ(mmv->uiSvcUpStreamNum, 4u);
    EXPECT_EQ(mmv->astSvcUpStream[3].bStarted, 1u);
    EXPECT_EQ(mmv->astSvcUpStream[3].bRtcpStarted, 1u);
    EXPECT_EQ(mmv->astSvcUpStream[3].uiPacketNum, 1u);  // 320 x 180 software
    // An up-stream mirrors a down-stream: its encoder sends the pictures, and a decoder created in
    // the RTCP-only mode, the 2 checked below, goes with it.
    EXPECT_EQ(Count("VIMO_V_Decoder_Create"), 4u);
    for (const auto& c : FakeVimoCalls("VIMO_V_Decoder_Create")) EXPECT_EQ(c.args[2], 2u);
    // An empty table removes every stream, still sets the switch and starts the keep-alive step.
    FakeVimoClearCalls();
    tagMMV_SVC_RESOLUTION_TABLE none{};
    // Cleared by hand, so the check two lines on proves that the call sets it even for an empty
    // table.
    mmv->bSvc = 0;
    ASSERT_EQ(MMVUpdateSvcUpStream(mmv, &none), MMV_RESULT_OK);
    EXPECT_EQ(mmv->bSvc, 1u);
    for (const auto& up : mmv->astSvcUpStream) EXPECT_EQ(up.uiSsrc, 0u);
    EXPECT_EQ(Count("VIMO_V_Encoder_Delete"), 4u);
    EXPECT_EQ(Count("VIMO_V_Decoder_Delete"), 4u);
}

// Checks the engine's encoder record word by word, since its layout is what the engine reads, then
// which changes of a running stream reach the encoder.
TEST_F(MmvSvc, EncoderRecordAndChanges) {
    Start();
    tagMMV* mmv = SvcChannel();
    mmv->uiKeyFrameInterval = 90;
    mmv->uiRtpHdrExtId = 3;
    tagMMV_SVC_RESOLUTION_TABLE table{};
    table.uiStreamNum = 1;
    table.astStream[0] = Entry(0x500, 1280, 720, 1500, 9);
    ASSERT_EQ(MMVUpdateSvcUpStream(mmv, &table), MMV_RESULT_OK);
    const auto p = RecordOf<VIMO_V_ENCODER_PARAMS>(FakeVimoCalls("VIMO_V_Encoder_SetParams")[0]);
    // The record is copied into 51 words so that fields can be checked by position; memcpy avoids
    // reading the struct through a pointer of another type.
    uint32_t w[51];
    memcpy(w, &p, sizeof w);
    EXPECT_EQ(w[0], 2u);
    EXPECT_EQ(w[1], 2u);
    EXPECT_EQ(w[3], 1000u);
    // Levels start at w[8], four words each, highest given level first. Of the 9 levels, 0 to 6
    // are given: level 6 is 1400x700 in w[8] and w[9], and level 0 begins at w[32]. Seven levels
    // end at w[35], so w[36] must be 0.
    EXPECT_EQ(w[7], 7u);             // 9 levels: 7 given
    EXPECT_EQ(w[8], 200u * 7);       // level 6 first: its width
    EXPECT_EQ(w[9], 100u * 7);
    EXPECT_EQ(w[8 + 4 * 6], 200u);   // level 0 last
    EXPECT_EQ(w[36], 0u);
    EXPECT_EQ(w[40], 90u);
    EXPECT_EQ(w[41], 1280u);
    EXPECT_EQ(w[42], 720u);
    EXPECT_EQ(p.fFrameRate, 30.0f);
    EXPECT_EQ(w[45], 1500u);
    EXPECT_EQ(w[48], 1400u);
    EXPECT_EQ(w[49], 1u);  // HARQ id set in Zeph mode
    const auto q = RecordOf<VIMO_V_ENCODER_QUALITY_PARAMS>(FakeVimoCalls("VIMO_V_Encoder_SetQulityModeParams")[0]);
    EXPECT_EQ(q.usCount, 7u);
    // The quality record lists the levels in the same order, lower rate before higher, so its
    // first row is level 6 with 500 + 7 and 1000 + 7.
    EXPECT_EQ(q.ausRate[0][0], 507u);
    EXPECT_EQ(q.ausRate[0][1], 1007u);
    const auto ssrc = RecordOf<VIMO_V_LOCAL_SSRC>(FakeVimoCalls("VIMO_V_Encoder_SetLocalSSRC")[0]);
    EXPECT_EQ(ssrc.uiLocalSsrc, 0x500u);
    // A new bit rate alone leaves the encoder alone; a new size is applied in place.
    FakeVimoClearCalls();
    table.astStream[0].usBitRate = 800;
    ASSERT_EQ(MMVUpdateSvcUpStream(mmv, &table), MMV_RESULT_OK);
    EXPECT_EQ(Count("VIMO_V_Encoder_SetParams"), 0u);
    table.astStream[0] = Entry(0x500, 640, 360, 800, 2);
    ASSERT_EQ(MMVUpdateSvcUpStream(mmv, &table), MMV_RESULT_OK);
    EXPECT_EQ(Count("VIMO_V_Encoder_SetParams"), 1u);
    EXPECT_EQ(Count("VIMO_V_Encoder_Create"), 0u);
    EXPECT_EQ(mmv->astSvcUpStream[3].uiWidth, 640u);
}

// The choice between hardware and software encoding, and the packet number that follows from it.
// Support alone is not enough: with scale 1 a 1280x720 stream stays in software with 3, with scale
// 2 it gets hardware and 2. At 160x90 it is software with 1 although hardware is to be had.
TEST_F(MmvSvc, EncoderKindTable) {
    struct Case {
        uint8_t support;
        uint32_t maxCount, scale, w, h;
        int32_t type;
        uint32_t hard, pnum;
    };
    const Case cases[] = {
        {0, 2, 2, 1280, 720, 3, 0, 3}, {1, 2, 2, 1280, 720, 3, 1, 2}, {1, 2, 1, 1280, 720, 3, 0, 3},
        {1, 1, 2, 1280, 720, 3, 1, 2}, {1, 1, 2, 640, 360, 1, 0, 3},  {1, 0, 2, 1280, 720, 3, 0, 0},
        {1, 2, 2, 160, 90, 3, 0, 1},   {1, 0, 2, 320, 180, 1, 0, 1},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.support) << " " << c.maxCount << " " << c.w << "x" << c.h);
        // These globals decide the outcome, so they are set before the table is applied.
        g_bSupportH264HdEncoder = c.support;
        g_uiH264HdEncoderMaxCount = c.maxCount;
        g_uiMaxScalePNum = c.scale;
        tagMMV* mmv = SvcChannel(1);
        tagMMV_SVC_RESOLUTION_TABLE table{};
        table.uiStreamNum = 2;
        table.astStream[0] = Entry(0x700, static_cast<uint16_t>(c.w), static_cast<uint16_t>(c.h), 500, 1, c.type);
        // A rival stream of 1280x720 and type 3 in each case. With one hardware encoder, a first
        // entry of the same size and type gets it, while a 640x360 entry of type 1 does not.
        table.astStream[1] = Entry(0x701, 1280, 720, 500, 1, 3);
        ASSERT_EQ(MMVUpdateSvcUpStream(mmv, &table), MMV_RESULT_OK);
        EXPECT_EQ(mmv->astSvcUpStream[3].bHardware, c.hard);
        EXPECT_EQ(mmv->astSvcUpStream[3].uiPacketNum, c.pnum);
    }
}

// ---- RTCP classification ----

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int v : list) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// A receiver report is an 8-byte header plus 24 bytes per block. The RTCP length field counts
// 32-bit words less one: 32 / 4 - 1 = 7 with a block, 8 / 4 - 1 = 1 without. The low bits of the
// first byte hold the number of blocks.
std::vector<uint8_t> Rr(uint32_t blockSsrc, bool withBlock = true) {
    std::vector<uint8_t> p(withBlock ? 32 : 8, 0);
    p[0] = withBlock ? 0x81 : 0x80;
    p[1] = 201;
    p[3] = withBlock ? 7 : 1;
    assignUWord32ToBuf(p.data() + 4, 0x1111);
    if (withBlock) assignUWord32ToBuf(p.data() + 8, blockSsrc);
    return p;
}

// The SSRC goes to offset 12, the first word of the feedback entry, and not to the media SSRC at
// offset 8, which stays 0. FIR and TMMBR name their target in the entry. The length is 20 / 4 - 1
// = 4.
std::vector<uint8_t> Feedback(uint8_t type, uint8_t fmt, uint32_t media) {
    std::vector<uint8_t> p(type == 206 && fmt == 4 ? 20 : 20, 0);
    p[0] = static_cast<uint8_t>(0x80 | fmt);
    p[1] = type;
    p[3] = 4;
    assignUWord32ToBuf(p.data() + 4, 0x2222);
    assignUWord32ToBuf(p.data() + 12, media);
    return p;
}

// Builds a compound by putting two packets in one datagram; a report with a block and a feedback
// packet make 32 + 20 = 52 bytes.
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Both classifiers walk the same compounds. TMMBR and TMMBN count alike, a FIR hands out its
// target SSRC, and a BYE ends the walk, so a request behind it is not seen. Wrong versions,
// unknown types and lengths past the end give 0 and no error.
TEST(MmvSvcRtcp, Classification) {
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        uint32_t tmmbr, fir, error;
    };
    const Case cases[] = {
        {"TMMBR", Feedback(205, 3, 5), 1, 0, 0},
        {"TMMBN", Feedback(205, 4, 5), 1, 0, 0},
        {"NACK", Feedback(205, 1, 5), 0, 0, 0},
        {"RR then TMMBR", Join(Rr(7), Feedback(205, 3, 5)), 1, 0, 0},
        {"FIR", Join(Rr(7), Feedback(206, 4, 0x4321)), 0, 0x4321, 0},
        {"PLI then TMMBR", Join(Feedback(206, 1, 5), Feedback(205, 3, 5)), 1, 0, 0},
        {"RR block SSRC 0", Rr(0), 0, 0, 1},
        {"RR without block", Rr(0, false), 0, 0, 0},
        {"BYE ends", Join(Bytes({0x81, 203, 0, 1, 0, 0, 0, 1}), Feedback(205, 3, 5)), 0, 0, 0},
        {"version 0", Bytes({0x01, 205, 0, 4, 0, 0, 0, 0}), 0, 0, 0},
        {"type 199", Bytes({0x80, 199, 0, 0}), 0, 0, 0},
        {"length beyond", Bytes({0x81, 201, 0, 9, 0, 0, 0, 0}), 0, 0, 0},
        {"three bytes", Bytes({0x80, 205, 0}), 0, 0, 0},
        {"empty", {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from 0 lets the cases that expect 0 also cover a classifier that writes
        // nothing.
        uint32_t fir = 0, error = 0;
        EXPECT_EQ(CheckTmmbrPacket(c.packet.data(), static_cast<uint32_t>(c.packet.size()), &fir), c.tmmbr);
        EXPECT_EQ(fir, c.fir);
        CheckErrorPacket(c.packet.data(), static_cast<uint32_t>(c.packet.size()), &error);
        EXPECT_EQ(error, c.error);
    }
    uint32_t fir = 0, error = 0;
    EXPECT_EQ(CheckTmmbrPacket(nullptr, 10, &fir), 0u);
    CheckErrorPacket(nullptr, 10, &error);
    EXPECT_EQ(error, 0u);
}

// ---- Send procedure ----

class MmvSvcSend : public MmvSvc {
protected:
    // Attaches the channel to the test's sockets and plants one known stream on each side: 0xABC
    // as up-stream 2 and 0x4321 as down-stream 1. The record keeps a pointer into pair, so pair
    // must live as long as the channel sends.
    tagMMV* Sending(LoopbackPair& pair, uint32_t mode = kSvcModeZeph) {
        tagMMV* mmv = SvcChannel(mode);
        mmv->pstMediaSocket = &pair.socks;
        mmv->bSocketByCaller = 1;
        mmv->astSvcUpStream[2].uiSsrc = 0xABC;
        mmv->astSvcDownStream[1].uiSsrc = 0x4321;
        return mmv;
    }
    static std::vector<uint8_t> Rtp(uint32_t ssrc, size_t size = 60) {
        std::vector<uint8_t> p(size, 0x33);
        p[0] = 0x80;
        p[1] = 106;
        // Packets shorter than the fixed 12-byte RTP header have no room for the SSRC at bytes 8
        // to 11.
        if (size >= 12) assignUWord32ToBuf(p.data() + 8, ssrc);
        return p;
    }
    // Calls the library's send procedure as the engine would, with kind 0 for RTP and 1 for RTCP.
    // The packet is passed by value, so the procedure gets a writable copy and the test can send
    // its own again unchanged.
    void Send(tagMMV* mmv, uint32_t index, uint32_t kind, std::vector<uint8_t> packet) {
        VideoSvcEncoderSendProcAddMutex(SvcUserId(mmv, index), kind, packet.data(),
                                        static_cast<uint32_t>(packet.size()), 0);
    }
};

TEST_F(MmvSvcSend, RtpOfKnownStreamsOnly) {
    Start();
    LoopbackPair pair;
    tagMMV* mmv = Sending(pair);
    Send(mmv, 0, 0, Rtp(0xABC));  // up-stream 2's SSRC under user id 0: sent
    Send(mmv, 0, 0, Rtp(0xDEF));  // no up-stream has it: dropped
    Send(mmv, 4, 0, Rtp(0xABC));  // bad index
    Send(mmv, 0, 0, Rtp(0xABC, 8));  // too short
    // Asks for two packets where one is expected, so that a packet let through by mistake would
    // show.
    const auto got = pair.rtp.Take(2, 300);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 60u);
    EXPECT_TRUE(Logged("Bad upstream userid:4 !"));
    // The packet came in under index 0 but is counted on up-stream 2: the SSRC in the packet picks
    // the stream, and the index only has to be in range.
    EXPECT_EQ(mmv->astSvcUpStream[2].uiSendCount, 1u);
    EXPECT_EQ(mmv->uiRtpSendCount.load(), 1u);
}

// Sends the first packet of a stream with the marker switched on: a 12-byte datagram goes out
// ahead of it.
TEST_F(MmvSvcSend, MarkerBeforeEveryHundredth) {
    Start();
    LoopbackPair pair;
    tagMMV* mmv = Sending(pair);
    g_bSendEcPktInStream.store(1);
    Send(mmv, 2, 0, Rtp(0xABC));
    // Switched off at once, because the flag is global and not part of the channel.
    g_bSendEcPktInStream.store(0);
    const auto got = pair.rtp.Take(2);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0].size(), 12u);
    EXPECT_EQ(static_cast<uint8_t>(got[0][0]), 0x40);
    EXPECT_EQ(static_cast<uint8_t>(got[0][1]), 0x61);
    // The marker carries the SSRC of the packet it precedes, at the same bytes 8 to 11.
    EXPECT_EQ(got[0].substr(8, 4), got[1].substr(8, 4));
}

// Three fates of an RTCP packet: TMMBR compounds wait in the queue for the send thread, reports
// whose first block names SSRC 0 are dropped, and the rest goes out at once. No send thread runs
// here, so the queued one can still be taken at the end.
TEST_F(MmvSvcSend, RtcpQueuedDroppedOrSent) {
    Start();
    LoopbackPair pair;
    tagMMV* mmv = Sending(pair);
    Send(mmv, 1, 1, Join(Rr(7), Feedback(205, 3, 5)));  // queued
    Send(mmv, 1, 1, Rr(0));                              // first block SSRC 0: dropped
    Send(mmv, 24, 1, Rr(7));                             // bad index
    Send(mmv, 1, 1, Join(Rr(7), Feedback(206, 4, 0x4321)));  // FIR for down-stream 1: sent, counted
    const auto got = pair.rtcp.Take(2, 300);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 52u);
    // The FIR's target SSRC 0x4321 leads to down-stream 1, where the key request is counted.
    EXPECT_EQ(mmv->astSvcDownStream[1].uiKeyReqCount, 1u);
    EXPECT_TRUE(Logged("Bad downstream userid:24 !"));
    _RTCP_PACKET queued[2];
    EXPECT_EQ(SvcTakeQueuedRtcp(mmv, queued, 2), 1u);
    EXPECT_EQ(queued[0].usLen, 52u);
}

TEST_F(MmvSvcSend, PacketsTooLongForProtectionAreDropped) {
    Start();
    LoopbackPair pair;
    tagMMV* mmv = Sending(pair, 1);
    _VIMO_V_SRTP_PARAMS srtp{};
    srtp.uiCipherType = 1;
    // 30 bytes are the 16-byte AES key followed by the 14-byte salt, in one block.
    srtp.uiCipherKeyLen = 30;
    srtp.uiAuthType = 3;
    srtp.uiAuthKeyLen = 20;
    srtp.uiAuthTagLen = 10;
    srtp.uiReserved = 1;
    for (int i = 0; i < 30; ++i) srtp.aucKey[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(VIMO_EnableSvcSrtp(&srtp, 1), 0u);
    mmv->bSvcSrtpSend = 1;
    Send(mmv, 2, 0, Rtp(0xABC, 1995));  // with its 10-byte tag it no longer fits the 2,000 bytes
    // Fits: 1900 bytes plus the 10-byte tag arrive as 1910. The 2100 bytes after it are too long
    // even without a tag.
    Send(mmv, 2, 0, Rtp(0xABC, 1900));
    Send(mmv, 2, 0, Rtp(0xABC, 2100));
    const auto got = pair.rtp.Take(3, 300);
    // Protection is taken down before the assertions, because a failing ASSERT leaves the test
    // body and would otherwise leave it on for later tests.
    mmv->bSvcSrtpSend = 0;
    VIMO_DisableSvcSrtp(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 1910u);
}

// ---- TMMBR ----

tagMMV_SVC_TMMBR_SET_TABLE Tmmbr(std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
    tagMMV_SVC_TMMBR_SET_TABLE t{};
    // Entries keep the order of the list, and uiNum ends as their number. The list must not be
    // longer than the table, as nothing checks it here.
    for (const auto& e : entries) t.astEntry[t.uiNum++] = {e.first, e.second};
    return t;
}

TEST_F(MmvSvcSend, TmmbrRequestsAndRtcpStrategy) {
    Start();
    LoopbackPair pair;
    tagMMV* mmv = Sending(pair);
    tagMMVSVCRENDER r = Render(0x4321, 320, 180);
    // Takes away the planted stream, which has no engine objects, so that the same SSRC is now
    // created for real and lands in slot 0.
    mmv->astSvcDownStream[1].uiSsrc = 0;
    ASSERT_EQ(SVCCreateDownStream(mmv, &r), 0u);
    // SSRCs 0x5001 to 0x5005 take slots 1 to 5. The last one lies just outside the slots that the
    // RTCP switch looks at.
    for (uint32_t i = 1; i < 6; ++i) {
        tagMMVSVCRENDER more = Render(0x5000 + i, 320, 180);
        ASSERT_EQ(SVCCreateDownStream(mmv, &more), i);
    }
    FakeVimoClearCalls();
    auto first = Tmmbr({{0x4321, 0}, {0x5005, 0}});
    EXPECT_EQ(MMVSvcSendDownStreamTmmbr(mmv, &first), 0);
    EXPECT_EQ(Count("VIMO_V_Encoder_SetHighExtAttribute"), 0u);  // nothing saved before
    // Both rates go from 0 to 500, but one attribute call follows: slot 0 gets the value 1, which
    // stops its encoder's own RTCP.
    auto second = Tmmbr({{0x4321, 500}, {0x5005, 500}});
    EXPECT_EQ(MMVSvcSendDownStreamTmmbr(mmv, &second), 0);
    auto attrs = FakeVimoCalls("VIMO_V_Encoder_SetHighExtAttribute");
    ASSERT_EQ(attrs.size(), 1u);  // slot 5 is never looked at
    EXPECT_EQ(attrs[0].args[0], mmv->astSvcDownStream[0].hRtcpEncChannel);
    EXPECT_EQ(attrs[0].args[1], static_cast<uint64_t>(VIMO_V_ENCODER_STOP_SEND_RTCP));
    EXPECT_EQ(RecordOf<uint32_t>(attrs[0]), 1u);
    // Going back to 0 writes 0 to the same attribute, so the encoder sends its own RTCP again.
    auto third = Tmmbr({{0x4321, 0}});
    EXPECT_EQ(MMVSvcSendDownStreamTmmbr(mmv, &third), 0);
    attrs = FakeVimoCalls("VIMO_V_Encoder_SetHighExtAttribute");
    ASSERT_EQ(attrs.size(), 2u);
    EXPECT_EQ(RecordOf<uint32_t>(attrs[1]), 0u);
    // Three requests went out, each a TMMBR compound with an RR, an SDES and the entries.
    const auto got = pair.rtcp.Take(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(static_cast<uint8_t>(got[1][1]), 201);
    // Counts past the table are cut with a line.
    auto big = Tmmbr({{0x4321, 10}});
    // A count far above the table with one real entry: it must be cut before the entries are read,
    // or the loop would run past the array.
    big.uiNum = 500;
    EXPECT_EQ(MMVSvcSendDownStreamTmmbr(mmv, &big), 0);
    EXPECT_TRUE(Logged("tmmbr table count(500) above 24, cut"));
    EXPECT_EQ(MMVUpdateSvcBitRate(mmv, &big, 0), 0);
}

// Outside Zeph mode the call still answers 0, so its result does not tell whether a request went
// out; no packet is sent and no timer is armed.
TEST_F(MmvSvcSend, TmmbrOutsideZephSendsNothing) {
    Start();
    LoopbackPair pair;
    tagMMV* mmv = Sending(pair, 1);
    auto t = Tmmbr({{0x4321, 300}});
    EXPECT_EQ(MMVSvcSendDownStreamTmmbr(mmv, &t), 0);
    EXPECT_TRUE(pair.rtcp.Take(1, 200).empty());
    EXPECT_EQ(mmv->hTmmbrResendTimer, nullptr);
}

// The request goes out at once and once more after 500 ms if no TMMBN has come, with the same
// bytes.
TEST_F(MmvSvcSend, ResendOnceWithoutTmmbn) {
    Start();
    LoopbackPair pair;
    tagMMV* mmv = Sending(pair);
    auto t = Tmmbr({{0x4321, 300}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MMVSvcSendDownStreamTmmbr(mmv, &t), 0);
    auto got = pair.rtcp.Take(2, 3000);
    ASSERT_EQ(got.size(), 2u);
    // The bound is 400 and not 500 ms to leave room for timer tolerance, yet it still tells a
    // delayed resend from two packets sent in a row.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(got[0], got[1]);
    EXPECT_TRUE(pair.rtcp.Take(1, 800).empty());  // never a third time
    // A TMMBN within the 500 ms leaves one transmission.
    EXPECT_EQ(MMVSvcSendDownStreamTmmbr(mmv, &t), 0);
    // Reports the answer directly, as if a TMMBN had arrived. The wait of 1000 ms below covers the
    // moment when the resend would have been due.
    SvcTmmbnReceived(mmv);
    EXPECT_EQ(pair.rtcp.Take(2, 1000).size(), 1u);
}

// A channel freed while its resend timer is armed (nothing open, so no codec close ran): the timer goes with the
// record and never fires on it.
TEST_F(MmvSvcSend, TheResendTimerGoesWithTheChannel) {
    Start();
    LoopbackPair pair;
    tagMMV* mmv = Sending(pair);
    auto t = Tmmbr({{0x4321, 300}});
    ASSERT_EQ(MMVSvcSendDownStreamTmmbr(mmv, &t), 0);
    // Takes the first transmission off the socket, so anything read after the close can only be
    // the resend.
    ASSERT_EQ(pair.rtcp.Take(1, 3000).size(), 1u);
    ASSERT_NE(nullptr, mmv->hTmmbrResendTimer);
    mmv->uiOpenSwitch = 0;
    ASSERT_EQ(MMVCloseChannel(mmv), MMV_RESULT_OK);
    EXPECT_FALSE(CheckInstance(mmv));
    // The resend was due 500 ms after the request.
    EXPECT_TRUE(pair.rtcp.Take(1, 1500).empty());
}

TEST_F(MmvSvcSend, AssignedRatesReachTheUpStreamDecoders) {
    Start();
    tagMMV* mmv = SvcChannel();
    mmv->astSvcUpStream[1].uiSsrc = 0x61;
    mmv->astSvcUpStream[1].hRtcpChannel = 0x9061;
    // One rate for a known SSRC, one for an unknown SSRC, and one for SSRC 0. The last must be
    // skipped, because an empty slot also holds SSRC 0 and would otherwise match.
    auto t = Tmmbr({{0x61, 800}, {0x62, 100}, {0, 5}});
    EXPECT_EQ(MMVUpdateSvcBitRate(mmv, &t, 7), 0);
    const auto calls = FakeVimoCalls("VIMO_V_Decoder_SetAssignedTMMBR");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{0x9061, 800}));
}

// The send procedure queues the TMMBR and the thread sends it later, if its rate differs from the
// one sent last: 700 goes out, 700 again does not, 900 does.
TEST_F(MmvSvcSend, RtcpThreadSendsOnlyChanges) {
    Start();
    LoopbackPair pair;
    tagMMV* mmv = Sending(pair);
    // Shortens the thread's cycle from 60 ticks to 2 so the waits below suffice; it is set before
    // the thread starts.
    g_uiSvcRtcpCycleTicks.store(2);
    ASSERT_TRUE(MmvStartSvcRtcpThread(mmv));
    auto tmmbr = Feedback(205, 3, 0);
    tmmbr.resize(20);
    // The 8-byte entry fills bytes 12 to 19, the end of the 20-byte packet, and carries both the
    // SSRC and the rate.
    VIMO_EncodeTmmbrEntry(tmmbr.data() + 12, 0x4321, 700);
    Send(mmv, 1, 1, tmmbr);
    auto got = pair.rtcp.Take(1, 3000);
    ASSERT_EQ(got.size(), 1u);
    // The same rate again is not sent.
    Send(mmv, 1, 1, tmmbr);
    EXPECT_TRUE(pair.rtcp.Take(1, 400).empty());
    VIMO_EncodeTmmbrEntry(tmmbr.data() + 12, 0x4321, 900);
    Send(mmv, 1, 1, tmmbr);
    EXPECT_EQ(pair.rtcp.Take(1, 3000).size(), 1u);
    // The thread has to end before the test returns, since it sends through pair, and the shared
    // cycle is put back once it is gone.
    DeleteThread(mmv);
    g_uiSvcRtcpCycleTicks.store(60);
    EXPECT_EQ(mmv->hSvcRtcpSendThread, 0u);
}

}  // namespace
