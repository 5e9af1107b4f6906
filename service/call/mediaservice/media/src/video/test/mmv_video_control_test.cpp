// Video control on the scripted engine: the checks with their codes, the fixed order stop, close, open, start
// whatever the bit order, the first failing step ending the call with the switches left as far as they got, and
// the renders of a multi-stream channel's received streams stopped and started in place of the remote render;
// adding the render of one received stream (created, renewed, left alone when unchanged, decoder restarted).
#include <algorithm>

#include "mmv_svc.h"
#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoClearCalls;
using velkaro::testkit::FakeVimoFail;

constexpr uint32_t kOpen = 256, kClose = 512, kStart = 1024, kStop = 2048;

class MmvVideoControl : public MmvTest {
protected:
    void TearDown() override {
        for (void* h : channels_) {
            if (!CheckInstance(h)) continue;
            auto* mmv = static_cast<tagMMV*>(h);
            // The worker-thread marks below are not real threads.
            mmv->hRecvThread = 0;
            mmv->uiOpenedStatus = mmv->uiStartedStatus = 0;
        }
        MmvTest::TearDown();
    }
    // A channel whose open made its worker threads, with a camera capture and an encoder, open and started.
    tagMMV* Running() {
        tagMMV* mmv = Channel();
        mmv->hRecvThread = static_cast<pthread_t>(1);
        mmv->enCaptureType = MMV_CAPTURE_CAMERA;
        mmv->hCapture = 0x10;
        mmv->hEncChannel = 0x20;
        mmv->uiOpenSwitch = mmv->uiOpenedStatus = 1 | 4;
        mmv->uiStartSwitch = mmv->uiStartedStatus = 1 | 4;
        return mmv;
    }
    static ptrdiff_t Position(const std::vector<std::string>& names, const std::string& name) {
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : it - names.begin();
    }
};

TEST_F(MmvVideoControl, Checks) {
    int foreign = 0;
    EXPECT_EQ(MMVVideoControl(&foreign, kStop | 1), MMV_RESULT_UNINIT);
    Start();
    EXPECT_EQ(MMVVideoControl(nullptr, kStop | 1), MMV_RESULT_BAD_ARGUMENT);  // 4, not 3
    EXPECT_TRUE(Logged("pstMmv is null!"));
    EXPECT_EQ(MMVVideoControl(&foreign, kStop | 1), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("can not find the instance!"));
    MMV_HANDLE stale = nullptr;
    ASSERT_EQ(MMVOpenChannel(&stale), MMV_RESULT_OK);
    ASSERT_EQ(MMVCloseChannel(stale), MMV_RESULT_OK);
    EXPECT_EQ(MMVVideoControl(stale, kStop | 1), MMV_RESULT_FAIL);
    EXPECT_EQ(foreign, 0);
    // A preview-only channel has no worker threads.
    tagMMV* preview = Running();
    preview->hRecvThread = 0;
    EXPECT_EQ(MMVVideoControl(preview, kStop | 1), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("never opened yet"));
    EXPECT_EQ(preview->uiStartSwitch, 5u);
    EXPECT_TRUE(FakeVimoCalls().empty());
    // Any one of the three threads is enough.
    preview->hIFrameThread = static_cast<pthread_t>(1);
    EXPECT_EQ(MMVVideoControl(preview, 0), MMV_RESULT_OK);
    preview->hIFrameThread = 0;
}

TEST_F(MmvVideoControl, PartBitsWithoutAnOperationChangeNothing) {
    Start();
    tagMMV* mmv = Running();
    EXPECT_EQ(MMVVideoControl(mmv, 0x1F), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiOpenSwitch, 5u);
    EXPECT_EQ(mmv->uiStartSwitch, 5u);
    EXPECT_TRUE(FakeVimoCalls().empty());
    EXPECT_TRUE(Logged("pstMmv is"));
    EXPECT_TRUE(Logged("channelSwitch is 1f"));
}

TEST_F(MmvVideoControl, StopThenStartTheCaptureInOneCall) {
    Start();
    tagMMV* mmv = Running();
    ASSERT_EQ(MMVVideoControl(mmv, kStart | kStop | 1), MMV_RESULT_OK);
    const auto names = Names();
    const ptrdiff_t stop = Position(names, "VIMO_V_Capture_Stop"), start = Position(names, "VIMO_V_Capture_Start");
    ASSERT_GE(stop, 0);
    ASSERT_GE(start, 0);
    EXPECT_LT(stop, start);
    EXPECT_EQ(mmv->uiStartSwitch, 5u);
    EXPECT_EQ(mmv->uiStartedStatus & 1, 1u);
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_Encoder_Stop").empty());  // not selected
}

TEST_F(MmvVideoControl, CloseRunsBeforeOpenWhateverTheBitOrder) {
    Start();
    tagMMV* mmv = Running();
    mmv->hLclWindow = reinterpret_cast<void*>(0x99);
    mmv->hLclRender = 0x30;
    mmv->uiOpenSwitch |= 2;
    mmv->uiOpenedStatus |= 2;
    ASSERT_EQ(MMVVideoControl(mmv, kOpen | kClose | 2), MMV_RESULT_OK);
    const auto names = Names();
    const ptrdiff_t del = Position(names, "VIMO_V_Render_Delete"), create = Position(names, "VIMO_V_Render_Create");
    ASSERT_GE(del, 0);
    ASSERT_GE(create, 0);
    EXPECT_LT(del, create);
    EXPECT_EQ(mmv->uiOpenSwitch & 2, 2u);
    EXPECT_NE(mmv->hLclRender, 0u);
    EXPECT_NE(mmv->hLclRender, 0x30u);
}

TEST_F(MmvVideoControl, FirstFailureEndsTheCall) {
    Start();
    tagMMV* mmv = Running();
    mmv->uiStartSwitch = mmv->uiStartedStatus = 0;
    // Start order: ... encoder, then capture. The encoder's refusal leaves the capture alone.
    FakeVimoFail("VIMO_V_Encoder_Start", 3);
    EXPECT_EQ(MMVVideoControl(mmv, kStart | 4 | 1), MMV_RESULT_FAIL);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_Start").size(), 1u);
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_Capture_Start").empty());
    EXPECT_EQ(mmv->uiStartSwitch, 4u);  // the bit of the failed step stays set; the capture's was never reached
    // A refused capture start fails the call after its stop ran; the wanted bit stays set.
    FakeVimoFail("VIMO_V_Encoder_Start", 0);
    FakeVimoClearCalls();
    mmv->uiStartSwitch = mmv->uiStartedStatus = 1;
    FakeVimoFail("VIMO_V_Capture_Start", 3);
    EXPECT_EQ(MMVVideoControl(mmv, kStart | kStop | 1), MMV_RESULT_FAIL);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Capture_Stop").size(), 1u);
    EXPECT_EQ(mmv->uiStartSwitch & 1, 1u);
    EXPECT_EQ(mmv->uiStartedStatus & 1, 0u);
    EXPECT_TRUE(Logged("err>VIMO_V_Capture_Start:ret(3)"));
}

TEST_F(MmvVideoControl, MultiStreamRendersStopAndStartInPlaceOfTheRemoteRender) {
    Start();
    tagMMV* mmv = Running();
    mmv->bSvc = 1;
    mmv->astSvcDownStream[0].hRender = 0x41;
    mmv->astSvcDownStream[0].bRenderStarted = 1;
    mmv->astSvcDownStream[3].hRender = 0x44;
    mmv->astSvcDownStream[3].bRenderStarted = 1;
    mmv->astSvcDownStream[5].bRenderStarted = 1;  // no render: untouched
    FakeVimoFail("VIMO_V_Render_Stop", 2);
    ASSERT_EQ(MMVVideoControl(mmv, kStop | 16), MMV_RESULT_OK);  // engine refusals do not fail the call
    auto stops = FakeVimoCalls("VIMO_V_Render_Stop");
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].args[0], 0x41u);
    EXPECT_EQ(stops[1].args[0], 0x44u);
    EXPECT_EQ(mmv->astSvcDownStream[0].bRenderStarted, 0u);
    EXPECT_EQ(mmv->astSvcDownStream[3].bRenderStarted, 0u);
    EXPECT_EQ(mmv->astSvcDownStream[5].bRenderStarted, 1u);
    EXPECT_TRUE(Logged("err>VIMO_V_Render_Stop(remote render):ret(2)"));

    // Open of the remote render only sets its bit; start starts the stream renders.
    FakeVimoClearCalls();
    FakeVimoFail("VIMO_V_Render_Start", 2);
    mmv->astSvcDownStream[5].bRenderStarted = 0;
    ASSERT_EQ(MMVVideoControl(mmv, kOpen | kStart | 16), MMV_RESULT_OK);
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_Render_Create").empty());
    EXPECT_EQ(mmv->uiOpenSwitch & 16, 16u);
    const auto starts = FakeVimoCalls("VIMO_V_Render_Start");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].args[0], 0x41u);
    EXPECT_EQ(mmv->astSvcDownStream[0].bRenderStarted, 1u);
    EXPECT_EQ(mmv->astSvcDownStream[3].bRenderStarted, 1u);
    EXPECT_EQ(mmv->astSvcDownStream[5].bRenderStarted, 0u);
    for (auto& down : mmv->astSvcDownStream) down = MmvSvcDownStream{};
}

class MmvAddSvcRender : public MmvTest {
protected:
    tagMMV* SvcChannel(uint32_t mode = kSvcModeZeph) {
        tagMMV* mmv = Channel();
        mmv->bSvc = 1;
        mmv->uiSvcMode = mode;
        mmv->uiDecPayloadType = 106;
        mmv->enCaptureType = MMV_CAPTURE_CAMERA;
        return mmv;
    }
    void TearDown() override {
        for (void* h : channels_)
            if (CheckInstance(h)) CloseDecoder(static_cast<tagMMV*>(h));  // releases the down-streams
        MmvTest::TearDown();
    }
};

TEST_F(MmvAddSvcRender, ChecksWithoutReadingAStaleHandle) {
    tagMMVSVCRENDER r{0, 5, 320, 180, 30};
    EXPECT_EQ(MMVAddSvcRemoteRender(nullptr, &r), MMV_RESULT_FAIL);  // 1, not 3 or 4
    EXPECT_TRUE(Logged("hMmv is null!"));
    Start();
    tagMMV* mmv = SvcChannel();
    EXPECT_EQ(MMVAddSvcRemoteRender(nullptr, &r), MMV_RESULT_FAIL);
    EXPECT_EQ(MMVAddSvcRemoteRender(mmv, nullptr), MMV_RESULT_FAIL);
    MMV_HANDLE stale = nullptr;
    ASSERT_EQ(MMVOpenChannel(&stale), MMV_RESULT_OK);
    ASSERT_EQ(MMVCloseChannel(stale), MMV_RESULT_OK);
    int foreign = 0;
    EXPECT_EQ(MMVAddSvcRemoteRender(stale, &r), MMV_RESULT_FAIL);
    EXPECT_EQ(MMVAddSvcRemoteRender(&foreign, &r), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("can not find the instance!"));
    EXPECT_EQ(foreign, 0);
    EXPECT_TRUE(FakeVimoCalls().empty());
}

TEST_F(MmvAddSvcRender, FailedCreationIsUndone) {
    Start();
    tagMMV* mmv = SvcChannel();
    tagMMVSVCRENDER noSize{0x900, 7, 0, 0, 30};  // Zeph streams need a size
    EXPECT_EQ(MMVAddSvcRemoteRender(mmv, &noSize), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("Add Remote Render(window: 2304,ssrc: 7, 0*0 30) start"));
    EXPECT_TRUE(Logged("SVCCreateDownStream fail, ssrc(7) !"));
    FakeVimoFail("VIMO_V_Decoder_Create", 3);
    tagMMVSVCRENDER r{0, 8, 320, 180, 30};
    EXPECT_EQ(MMVAddSvcRemoteRender(mmv, &r), MMV_RESULT_FAIL);
    for (const auto& down : mmv->astSvcDownStream) EXPECT_EQ(down.uiSsrc, 0u);
}

TEST_F(MmvAddSvcRender, WithoutAWindowOnlyTheDecoderRuns) {
    Start();
    tagMMV* mmv = SvcChannel();
    tagMMVSVCRENDER r{0, 21, 320, 180, 30};
    ASSERT_EQ(MMVAddSvcRemoteRender(mmv, &r), MMV_RESULT_OK);
    EXPECT_EQ(mmv->astSvcDownStream[0].uiSsrc, 21u);
    EXPECT_EQ(mmv->astSvcDownStream[0].bDecStarted, 1u);
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_Render_Create").empty());
    EXPECT_TRUE(Logged("Add Remote Render ok"));
    // A stopped decoder is started again; a refusal is logged and the call still succeeds.
    mmv->astSvcDownStream[0].bDecStarted = 0;
    FakeVimoClearCalls();
    FakeVimoFail("VIMO_V_Decoder_Start", 6);
    EXPECT_EQ(MMVAddSvcRemoteRender(mmv, &r), MMV_RESULT_OK);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Decoder_Start").size(), 1u);
    EXPECT_EQ(mmv->astSvcDownStream[0].bDecStarted, 0u);
    EXPECT_TRUE(Logged("err>VIMO_V_Decoder_Start(index:0,ssrc:21), :6"));
    FakeVimoFail("VIMO_V_Decoder_Start", 0);
    EXPECT_EQ(MMVAddSvcRemoteRender(mmv, &r), MMV_RESULT_OK);
    EXPECT_EQ(mmv->astSvcDownStream[0].bDecStarted, 1u);
    EXPECT_TRUE(Logged("VIMO_V_Decoder_Start ok"));
}

TEST_F(MmvAddSvcRender, WindowRenderAddedOnceAndTakenFromItsHolder) {
    Start();
    // Another channel draws its local preview into the window: it gives the window up.
    tagMMV* holder = Channel();
    holder->hLclWindow = reinterpret_cast<void*>(0x700);
    tagMMV* mmv = SvcChannel();
    tagMMVSVCRENDER r{0x700, 31, 640, 360, 30};
    ASSERT_EQ(MMVAddSvcRemoteRender(mmv, &r), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("as local window, closing"));
    EXPECT_EQ(holder->hLclWindow, nullptr);
    const auto creates = FakeVimoCalls("VIMO_V_Render_Create");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].args[1], 0x700u);
    EXPECT_EQ(mmv->astSvcDownStream[0].hWindow, reinterpret_cast<void*>(0x700));
    EXPECT_EQ(mmv->astSvcDownStream[0].bRenderStarted, 1u);
    // The same window and stream again: nothing changes.
    FakeVimoClearCalls();
    ClearLines();
    EXPECT_EQ(MMVAddSvcRemoteRender(mmv, &r), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("render is not changed, do nothing for downstream(0)"));
    EXPECT_TRUE(FakeVimoCalls().empty());
    // Another window for the same stream: the render there is closed and a new one draws into the new window.
    const VIMO_V_HANDLE first = mmv->astSvcDownStream[0].hRender;
    r.uiRender = 0x701;
    EXPECT_EQ(MMVAddSvcRemoteRender(mmv, &r), MMV_RESULT_OK);
    ASSERT_EQ(FakeVimoCalls("VIMO_V_Render_Delete").size(), 1u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Render_Delete")[0].args[0], first);
    ASSERT_EQ(FakeVimoCalls("VIMO_V_Render_Create").size(), 1u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Render_Create")[0].args[1], 0x701u);
    EXPECT_EQ(mmv->astSvcDownStream[0].hWindow, reinterpret_cast<void*>(0x701));
    EXPECT_EQ(mmv->astSvcDownStream[0].bRenderStarted, 1u);
    // A stopped render in its window is renewed, not doubled.
    mmv->astSvcDownStream[0].bRenderStarted = 0;
    FakeVimoClearCalls();
    EXPECT_EQ(MMVAddSvcRemoteRender(mmv, &r), MMV_RESULT_OK);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Render_Delete").size(), 1u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Render_Create").size(), 1u);
}

TEST_F(MmvAddSvcRender, RenderFailureKeepsTheStream) {
    Start();
    tagMMV* mmv = SvcChannel();
    FakeVimoFail("VIMO_V_Render_Create", 2);
    tagMMVSVCRENDER r{0x800, 41, 320, 180, 30};
    EXPECT_EQ(MMVAddSvcRemoteRender(mmv, &r), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("MMVEnableSvcRemoteRender fail, ssrc(41) !"));
    EXPECT_EQ(mmv->astSvcDownStream[0].uiSsrc, 41u);  // the down-stream stays
}

}  // namespace
