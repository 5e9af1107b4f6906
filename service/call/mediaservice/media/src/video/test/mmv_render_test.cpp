// The channel's local and remote renders on the scripted engine: the state table, opening (window or stream
// missing, reuse of a render, the new-decoder rule of the remote twin, refusals leaving no half-made render), the
// render record, start, stop and close, and freeing a window from whichever render holds it.
#include <string>

#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoClearCalls;
using velkaro::testkit::FakeVimoFail;

size_t Count(const std::string& name) { return FakeVimoCalls(name).size(); }

// The number is a made-up address that is compared and passed on as a handle; there is no window
// behind it, so nothing may dereference it.
void* Window(uintptr_t value) { return reinterpret_cast<void*>(value); }

// The switches hold what is wanted and the statuses hold what has been reached, as bit masks in
// which 2 is the local render and 16 the remote one. Wanting both is therefore 2 | 16 = 18, and a
// finished local open shows as status 2.
class MmvRender : public MmvTest {
protected:
    // A channel wanting both renders open, with windows, a capture and a decoder.
    tagMMV* Renders() {
        Start();
        tagMMV* mmv = Channel();
        mmv->enCaptureType = MMV_CAPTURE_CAMERA;
        // Just the open bits are set here. A test that needs a running render sets the bits of
        // uiStartSwitch itself before it calls a start.
        mmv->uiOpenSwitch = 2 | 16;
        mmv->hLclWindow = Window(0x100);
        mmv->hRmtWindow = Window(0x200);
        // The capture and decoder handles differ so that the second argument of
        // VIMO_V_Render_AddStream tells which source was attached.
        mmv->hCapture = 0x11;
        mmv->hDecChannel = 0x22;
        return mmv;
    }
};

// A step that is not wanted, or is already done, returns 1 just like a step that succeeded; 0 is
// the failure result of the open, close, start and stop steps. A caller can thus run the steps
// without first looking at the switches.
TEST_F(MmvRender, StateTableAndNullChannel) {
    tagMMV* mmv = Renders();
    mmv->uiOpenSwitch = 0;
    EXPECT_EQ(OpenLocalRender(mmv), 1u);
    EXPECT_TRUE(Logged("not Opened, not Opening"));
    EXPECT_EQ(OpenRemoteRender(mmv), 1u);
    EXPECT_EQ(StartLocalRender(mmv), 1u);
    EXPECT_TRUE(Logged("not Started, not Starting"));
    EXPECT_EQ(StopRemoteRender(mmv), 1u);
    EXPECT_TRUE(Logged("Stoped, Stoping"));
    // The open bit is clear, so the close is wanted, but nothing is open and the step ends without
    // an engine call.
    EXPECT_EQ(CloseLocalRender(mmv), 1u);
    EXPECT_TRUE(Logged("Closed, Closing"));
    EXPECT_TRUE(Names().empty());
    for (auto step : {OpenLocalRender, OpenRemoteRender, CloseLocalRender, CloseRemoteRender, StartLocalRender,
                      StartRemoteRender, StopLocalRender, StopRemoteRender}) {
        // Without this, the null message logged by the previous step would still satisfy the check
        // for the next one.
        ClearLines();
        EXPECT_EQ(step(nullptr), 0u);
        EXPECT_TRUE(Logged("pstMmv is null"));
    }
    // The two parameter setters return an error code instead of a success flag: 0 is success, 1 an
    // engine refusal and 4 a null channel. Their results must not be tested like those of the
    // steps above.
    EXPECT_EQ(LocalRenderSetParams(nullptr), 4u);
    EXPECT_EQ(RemoteRenderSetParams(nullptr, 1), 4u);
}

// The window is checked before the engine is asked for a render, so a missing window leaves
// neither a handle nor an opened bit behind, and the result is still 1.
TEST_F(MmvRender, OpenWithoutWindowCreatesNothing) {
    tagMMV* mmv = Renders();
    mmv->hLclWindow = nullptr;
    mmv->hRmtWindow = nullptr;
    EXPECT_EQ(OpenLocalRender(mmv), 1u);
    EXPECT_TRUE(Logged("err>but the window is null"));
    EXPECT_EQ(OpenRemoteRender(mmv), 1u);
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(mmv->uiOpenedStatus, 0u);
    EXPECT_EQ(mmv->hLclRender, 0u);
}

// The render is created before the capture handle is looked at. A missing capture therefore ends
// the open halfway, with hLclRender set and opened bit 2 clear, and the result is 1.
TEST_F(MmvRender, LocalOpenWithoutCaptureKeepsTheRenderForTheNextOpen) {
    tagMMV* mmv = Renders();
    mmv->hCapture = 0;
    EXPECT_EQ(OpenLocalRender(mmv), 1u);
    EXPECT_TRUE(Logged("err>capture handle is null!"));
    const VIMO_V_HANDLE render = mmv->hLclRender;
    EXPECT_NE(render, 0u);
    EXPECT_EQ(mmv->uiOpenedStatus & 2, 0u);
    auto create = FakeVimoCalls("VIMO_V_Render_Create");
    ASSERT_EQ(create.size(), 1u);
    // The second argument of the create call is the local window given by Renders().
    EXPECT_EQ(create[0].args[1], 0x100u);
    EXPECT_EQ(create[0].args[2], 0u);
    // A close does not delete a render that never opened.
    mmv->uiOpenSwitch = 16;
    EXPECT_EQ(CloseLocalRender(mmv), 1u);
    EXPECT_EQ(Count("VIMO_V_Render_Delete"), 0u);
    mmv->uiOpenSwitch = 2;
    mmv->hCapture = 0x11;
    // With the earlier create call dropped, the list below shows the second open alone. It holds
    // no create, and the handle is unchanged, so the render was reused. Stop and RemoveStream come
    // first although no stream was added before, because a local open resets a render that it
    // finds.
    FakeVimoClearCalls();
    EXPECT_EQ(OpenLocalRender(mmv), 1u);
    EXPECT_EQ(mmv->hLclRender, render);
    EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Render_Stop", "VIMO_V_Render_RemoveStream",
                                                 "VIMO_V_Render_AddStream", "VIMO_V_Render_SetParams"}));
    EXPECT_EQ(mmv->uiOpenedStatus & 2, 2u);
}

TEST_F(MmvRender, LocalOpenStartReopen) {
    tagMMV* mmv = Renders();
    mmv->uiLclDisplayMode = 2;
    // Rotation is given in quarter turns, so 1 becomes 90 in the record below, while display mode
    // 2 is passed on unchanged.
    mmv->uiLclRotate = 1;
    ASSERT_EQ(OpenLocalRender(mmv), 1u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Render_Create", "VIMO_V_Render_AddStream",
                                                 "VIMO_V_Render_SetParams"}));
    auto add = FakeVimoCalls("VIMO_V_Render_AddStream");
    EXPECT_EQ(add[0].args, (std::vector<uint64_t>{mmv->hLclRender, 0x11}));
    const auto params = RecordOf<VIMO_V_RENDER_PARAMS>(FakeVimoCalls("VIMO_V_Render_SetParams")[0]);
    EXPECT_EQ(params.eDisplayMode, 2u);
    EXPECT_EQ(params.eRotateAngle, 90u);
    EXPECT_EQ(params.uiMirror, 0u);
    EXPECT_EQ(params.uiReserved, 0u);
    EXPECT_EQ(params.uiFrameRate, 30u);
    // Opening sets the opened bit alone; the render runs after a separate StartLocalRender.
    EXPECT_EQ(mmv->uiOpenedStatus, 2u);

    mmv->uiStartSwitch = 2;
    FakeVimoClearCalls();
    EXPECT_EQ(StartLocalRender(mmv), 1u);
    EXPECT_EQ(Names(), std::vector<std::string>{"VIMO_V_Render_Start"});
    EXPECT_EQ(mmv->uiStartedStatus, 2u);
    EXPECT_TRUE(Logged("VIMO_V_Render_Start ok"));
    // A second open of the running render stops it, adds the stream again and leaves it open, not running.
    FakeVimoClearCalls();
    EXPECT_EQ(OpenLocalRender(mmv), 1u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Render_Stop", "VIMO_V_Render_RemoveStream",
                                                 "VIMO_V_Render_AddStream", "VIMO_V_Render_SetParams"}));
    // The start switch still holds 2 at this point, so wanted and reached differ until
    // StartLocalRender is called again.
    EXPECT_EQ(mmv->uiStartedStatus, 0u);
    EXPECT_EQ(mmv->uiOpenedStatus, 2u);
}

// Unlike the local open, a repeated remote open does not stop the render or remove its stream.
// Whether it adds a stream depends on bIsNewDec.
TEST_F(MmvRender, RemoteOpenAddsTheStreamOnlyForANewDecoder) {
    tagMMV* mmv = Renders();
    ASSERT_EQ(OpenRemoteRender(mmv), 1u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Render_Create", "VIMO_V_Render_AddStream",
                                                 "VIMO_V_Render_SetParams"}));
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Render_AddStream")[0].args[1], 0x22u);
    // The open clears the flag once the stream is added; if it stayed at 1, the next open would
    // add the same decoder channel again.
    EXPECT_EQ(mmv->bIsNewDec, 0u);
    EXPECT_EQ(mmv->uiOpenedStatus, 16u);
    mmv->uiStartSwitch = 16;
    ASSERT_EQ(StartRemoteRender(mmv), 1u);
    // Opened again without a new decoder: no stream, parameters again, still running.
    FakeVimoClearCalls();
    EXPECT_EQ(OpenRemoteRender(mmv), 1u);
    EXPECT_EQ(Names(), std::vector<std::string>{"VIMO_V_Render_SetParams"});
    EXPECT_EQ(mmv->uiStartedStatus, 16u);
    // The decoder made a new decoder channel: the next open adds it to the same render.
    mmv->hDecChannel = 0x23;
    // The handle alone is not enough: this flag is what makes the next open attach 0x23, so both
    // have to be updated together.
    mmv->bIsNewDec = 1;
    FakeVimoClearCalls();
    EXPECT_EQ(OpenRemoteRender(mmv), 1u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Render_AddStream", "VIMO_V_Render_SetParams"}));
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Render_AddStream")[0].args[1], 0x23u);
    EXPECT_FALSE(Logged("err>decoder handle is null!"));
}

// A failed open undoes its finished steps in reverse order. When AddStream is refused, just the
// render is deleted; when SetParams is refused, the stream is removed first and then the render is
// deleted.
TEST_F(MmvRender, EngineRefusalsAtOpenLeaveNoRender) {
    struct Case {
        const char* refused;
        bool local;
        // The full engine call sequence expected for the case, with the undo calls after the
        // refused one.
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"VIMO_V_Render_Create", true, {"VIMO_V_Render_Create"}},
        {"VIMO_V_Render_AddStream", true, {"VIMO_V_Render_Create", "VIMO_V_Render_AddStream", "VIMO_V_Render_Delete"}},
        {"VIMO_V_Render_AddStream", false, {"VIMO_V_Render_Create", "VIMO_V_Render_AddStream", "VIMO_V_Render_Delete"}},
        {"VIMO_V_Render_SetParams", true,
         {"VIMO_V_Render_Create", "VIMO_V_Render_AddStream", "VIMO_V_Render_SetParams", "VIMO_V_Render_RemoveStream",
          "VIMO_V_Render_Delete"}},
        {"VIMO_V_Render_SetParams", false,
         {"VIMO_V_Render_Create", "VIMO_V_Render_AddStream", "VIMO_V_Render_SetParams", "VIMO_V_Render_RemoveStream",
          "VIMO_V_Render_Delete"}},
    };
    // One channel serves all the cases, which works because each refusal leaves handle and status
    // at 0. A render left over from one case would make the next open of that side skip its create
    // call.
    tagMMV* mmv = Renders();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.refused) + (c.local ? " local" : " remote"));
        // The reset has to come before the new refusal is scripted. It drops the previous case's
        // refusal as well as its calls; otherwise a refused AddStream would end the SetParams
        // cases too early.
        velkaro::testkit::FakeVimoReset();
        FakeVimoFail(c.refused, 3);
        EXPECT_EQ(c.local ? OpenLocalRender(mmv) : OpenRemoteRender(mmv), 0u);
        EXPECT_EQ(Names(), c.calls);
        EXPECT_EQ(c.local ? mmv->hLclRender : mmv->hRmtRender, 0u);
        EXPECT_EQ(mmv->uiOpenedStatus, 0u);
    }
}

TEST_F(MmvRender, StartRules) {
    tagMMV* mmv = Renders();
    mmv->uiStartSwitch = 2 | 16;
    // No render: nothing started.
    EXPECT_EQ(StartLocalRender(mmv), 1u);
    // The start bits are set, but no render has been opened, so both starts return 1 and leave the
    // started status at 0.
    EXPECT_EQ(StartRemoteRender(mmv), 1u);
    EXPECT_EQ(mmv->uiStartedStatus, 0u);
    ASSERT_EQ(OpenLocalRender(mmv), 1u);
    ASSERT_EQ(OpenRemoteRender(mmv), 1u);
    // An empty capture is not shown.
    mmv->enCaptureType = MMV_CAPTURE_EMPTY;
    FakeVimoClearCalls();
    // The capture type is checked at start, not at open, and for the local render alone: the
    // remote start further down succeeds with the same empty type.
    EXPECT_EQ(StartLocalRender(mmv), 1u);
    EXPECT_TRUE(Logged("err>capture is empty, do not start"));
    EXPECT_TRUE(Names().empty());
    // A refused start: 0, not started.
    FakeVimoFail("VIMO_V_Render_Start", 2);
    EXPECT_EQ(StartRemoteRender(mmv), 0u);
    EXPECT_EQ(mmv->uiStartedStatus, 0u);
    // The 2 at the end of the message is the code scripted for the engine, not the local render's
    // bit.
    EXPECT_TRUE(Logged("err>VIMO_V_Render_Start(render,capture):2"));
    // Code 0 lifts the refusal. The same start then succeeds without another open, since a refused
    // start leaves the render open.
    FakeVimoFail("VIMO_V_Render_Start", 0);
    EXPECT_EQ(StartRemoteRender(mmv), 1u);
    EXPECT_EQ(mmv->uiStartedStatus, 16u);
    // Stop acts only once the render is no longer wanted running.
    FakeVimoClearCalls();
    // Start bit 16 is still set, so this stop does nothing and returns 1.
    EXPECT_EQ(StopRemoteRender(mmv), 1u);
    EXPECT_TRUE(Names().empty());
    mmv->uiStartSwitch = 0;
    EXPECT_EQ(StopRemoteRender(mmv), 1u);
    EXPECT_EQ(Names(), std::vector<std::string>{"VIMO_V_Render_Stop"});
    EXPECT_EQ(mmv->uiStartedStatus, 0u);
}

TEST_F(MmvRender, CloseOnlyWhenNoLongerWanted) {
    tagMMV* mmv = Renders();
    mmv->uiStartSwitch = 2 | 16;
    ASSERT_EQ(OpenLocalRender(mmv), 1u);
    ASSERT_EQ(OpenRemoteRender(mmv), 1u);
    ASSERT_EQ(StartLocalRender(mmv), 1u);
    ASSERT_EQ(StartRemoteRender(mmv), 1u);
    FakeVimoClearCalls();
    EXPECT_EQ(CloseLocalRender(mmv), 1u);
    EXPECT_TRUE(Logged("not Closed, not Closing"));
    EXPECT_TRUE(Names().empty());
    // The start bits stay at 18 while the open bits are cleared. The closes must therefore stop
    // the running renders themselves, and they take the start bits down to 0 as well.
    mmv->uiOpenSwitch = 0;
    FakeVimoFail("VIMO_V_Render_Delete", 3);  // only logged
    for (bool local : {true, false}) {
        SCOPED_TRACE(local ? "local" : "remote");
        FakeVimoClearCalls();
        EXPECT_EQ(local ? CloseLocalRender(mmv) : CloseRemoteRender(mmv), 1u);
        EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Render_Stop", "VIMO_V_Render_RemoveStream",
                                                     "VIMO_V_Render_Delete"}));
        // The handle is zeroed even though the engine refused the delete, so the channel does not
        // keep a render that it has already given up.
        EXPECT_EQ(local ? mmv->hLclRender : mmv->hRmtRender, 0u);
    }
    EXPECT_EQ(mmv->uiOpenedStatus, 0u);
    EXPECT_EQ(mmv->uiStartedStatus, 0u);
    EXPECT_EQ(mmv->uiStartSwitch, 0u);
    // A close keeps the windows, so setting the open bit again is enough for a later open to find
    // them. DelWindowInUse is what clears a window.
    EXPECT_EQ(mmv->hLclWindow, Window(0x100));
    EXPECT_EQ(mmv->hRmtWindow, Window(0x200));
}

TEST_F(MmvRender, RenderRecord) {
    struct Case {
        uint32_t rotate, display, lync, angle, mode;
    };
    // Rotations 0 to 3 give the rotation times 90, so 3 gives 270, and the out-of-range 7 falls
    // back to 0. In the last row the gate turns display mode 3 into 0 but leaves the angle at 180.
    const Case cases[] = {{0, 1, 0, 0, 1}, {1, 2, 0, 90, 2}, {2, 3, 0, 180, 3}, {3, 0, 0, 270, 0},
                          {7, 2, 0, 0, 2}, {2, 3, 1, 180, 0}};
    tagMMV* mmv = Renders();
    mmv->hLclRender = 0x31;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        FakeVimoClearCalls();
        mmv->uiRmtRotate = c.rotate;
        mmv->uiRmtDisplayMode = c.display;
        mmv->bRmtLyncGate = c.lync;
        // The record goes to the render passed as the argument, here 0x44, and not to a handle
        // stored in the channel.
        ASSERT_EQ(RemoteRenderSetParams(mmv, 0x44), 0u);
        auto calls = FakeVimoCalls("VIMO_V_Render_SetParams");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args[0], 0x44u);
        const auto record = RecordOf<VIMO_V_RENDER_PARAMS>(calls[0]);
        EXPECT_EQ(record.eRotateAngle, c.angle);
        EXPECT_EQ(record.eDisplayMode, c.mode);
        EXPECT_EQ(record.uiFrameRate, 30u);
    }
    // No render: nothing to apply; a refusal gives 1.
    FakeVimoClearCalls();
    EXPECT_EQ(RemoteRenderSetParams(mmv, 0), 0u);
    EXPECT_TRUE(Logged("err>VIMO_V_Render_SetParams, but render is null"));
    mmv->hLclRender = 0;
    // A missing render counts as success for the setters, because there is nothing to apply.
    EXPECT_EQ(LocalRenderSetParams(mmv), 0u);
    EXPECT_TRUE(Names().empty());
    mmv->hLclRender = 0x31;
    FakeVimoFail("VIMO_V_Render_SetParams", 1);
    EXPECT_EQ(LocalRenderSetParams(mmv), 1u);
    mmv->bSvc = 1;
    mmv->uiSvcMode = 2;
    // The scripted refusal is still in force, hence the 1; the point of this call is the logged
    // frame rate.
    EXPECT_EQ(LocalRenderSetParams(mmv), 1u);
    EXPECT_TRUE(Logged("PC VIMO_V_Render_SetParams uiFrameRate(30fps)"));
}

// Window 0x100 is the first channel's local window and the second channel's remote one. Each call
// frees a single holder, so a window shared by two renders takes two calls.
TEST_F(MmvRender, DelWindowInUseClosesTheFirstHolderOnly) {
    tagMMV* first = Renders();
    first->uiStartSwitch = 2 | 16;
    tagMMV* second = Channel();
    second->enCaptureType = MMV_CAPTURE_CAMERA;
    second->uiOpenSwitch = 16;
    second->hRmtWindow = Window(0x100);
    second->hDecChannel = 0x33;
    ASSERT_EQ(OpenLocalRender(first), 1u);
    ASSERT_EQ(StartLocalRender(first), 1u);
    ASSERT_EQ(OpenRemoteRender(second), 1u);
    const VIMO_V_HANDLE secondRender = second->hRmtRender;
    FakeVimoClearCalls();
    DelWindowInUse(Window(0x100));
    EXPECT_TRUE(Logged("as local window, closing"));
    EXPECT_EQ(first->hLclRender, 0u);
    EXPECT_EQ(first->hLclWindow, nullptr);
    // Unlike a close that follows a cleared open switch, freeing the window leaves the wanted bits
    // alone. The channel still wants its render and can open it again once it has a new window.
    EXPECT_EQ(first->uiOpenSwitch, 2u | 16u);
    EXPECT_EQ(first->uiStartSwitch, 2u | 16u);
    EXPECT_EQ(first->uiOpenedStatus & 2, 0u);
    EXPECT_EQ(second->hRmtRender, secondRender);
    EXPECT_EQ(second->hRmtWindow, Window(0x100));
    // The next open of the freed render finds no window.
    ClearLines();
    EXPECT_EQ(OpenLocalRender(first), 1u);
    EXPECT_TRUE(Logged("err>but the window is null"));
    // Now the window is the second channel's remote one.
    DelWindowInUse(Window(0x100));
    EXPECT_TRUE(Logged("as remote window, closing"));
    EXPECT_EQ(second->hRmtRender, 0u);
    EXPECT_EQ(second->hRmtWindow, nullptr);
    EXPECT_EQ(second->uiOpenSwitch, 16u);
    ClearLines();
    DelWindowInUse(nullptr);
    EXPECT_TRUE(Logged("err>window is null"));
}

// Both the local render and stream entry 5 hold window 0x100. The entry is found first, and the
// local render keeps its handle and window.
TEST_F(MmvRender, DelWindowInUsePrefersAMultiStreamEntry) {
    tagMMV* mmv = Renders();
    ASSERT_EQ(OpenLocalRender(mmv), 1u);
    mmv->bSvc = 1;
    mmv->astSvcDownStream[5].hWindow = Window(0x100);
    mmv->astSvcDownStream[5].hRender = 0x55;
    mmv->astSvcDownStream[5].bRenderStarted = 1;
    FakeVimoClearCalls();
    DelWindowInUse(Window(0x100));
    EXPECT_TRUE(Logged("as svc [5] remote window, closing"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_Render_Stop", "VIMO_V_Render_RemoveStream",
                                                 "VIMO_V_Render_Delete"}));
    // 0x55 is the entry's own render, which shows that the three calls did not go to the local
    // one.
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Render_Delete")[0].args[0], 0x55u);
    EXPECT_EQ(mmv->astSvcDownStream[5].hWindow, nullptr);
    EXPECT_EQ(mmv->astSvcDownStream[5].hRender, 0u);
    EXPECT_NE(mmv->hLclRender, 0u);
    EXPECT_EQ(mmv->hLclWindow, Window(0x100));
    // An entry whose render the engine will not delete stays as it is.
    mmv->astSvcDownStream[6] = {};
    mmv->astSvcDownStream[6].hWindow = Window(0x300);
    mmv->astSvcDownStream[6].hRender = 0x56;
    FakeVimoFail("VIMO_V_Render_Delete", 3);
    DelWindowInUse(Window(0x300));
    EXPECT_TRUE(Logged("err>MMVDisableSvcRemoteRender(index:6)"));
    // The entry keeps its handle when the delete is refused, whereas an ordinary close zeroes the
    // handle in the same situation.
    EXPECT_EQ(mmv->astSvcDownStream[6].hRender, 0x56u);
}

}  // namespace
