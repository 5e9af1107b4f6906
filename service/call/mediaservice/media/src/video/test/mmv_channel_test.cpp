// Channel records and the list, the checks every channel operation makes (null, stale and foreign handles), the
// callback registrations and options, and the inert entry points.
#include <functional>
#include <set>
#include <thread>

#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoFail;

// These tests drive the MMV entry points and check each call by its return code, by the state it
// leaves in the channel record or the module globals, and by the lines it logs. A test begins with
// the module stopped, so refusals with MMV_RESULT_UNINIT are checked before Start() is called.
// Logged lines pile up until ClearLines(), so a test that needs a line from one particular call
// clears first. Handles that a test opens directly and leaves open are added to channels_, beside
// the records that Channel() hands out.
class MmvChannel : public MmvTest {};

TEST_F(MmvChannel, OpenBeforeStartAndWithoutAddress) {
    MMV_HANDLE h = nullptr;
    // The refusal must come before anything is written: the handle is still null afterwards.
    EXPECT_EQ(MMVOpenChannel(&h), MMV_RESULT_UNINIT);
    EXPECT_EQ(h, nullptr);
    Start();
    EXPECT_EQ(MMVOpenChannel(nullptr), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("phMmv is null!"));
}

TEST_F(MmvChannel, NewRecordsAreListedWithTheirDefaults) {
    Start();
    // Counts are compared with this starting value, so the test holds whatever the list already
    // contains.
    const uint32_t before = MmvChannelCount();
    tagMMV* a = Channel();
    tagMMV* b = Channel();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Ids are handed out one after another, so two opens in a row differ by exactly 1.
    EXPECT_EQ(b->uiChannelId, a->uiChannelId + 1);
    EXPECT_EQ(MmvChannelCount(), before + 2);
    EXPECT_TRUE(CheckInstance(a));
    EXPECT_EQ(a->enCaptureType, 0u);
    EXPECT_EQ(a->uiMtu, 1500u);
    EXPECT_EQ(a->uiCabac, 255u);
    EXPECT_EQ(a->hEncChannel, 0u);
    EXPECT_EQ(a->hDecChannel, 0u);
    EXPECT_EQ(a->uiOpenSwitch, 0u);
    EXPECT_EQ(a->pfnEventCallback.load(), nullptr);
    EXPECT_TRUE(Logged("first opening!!!!!!"));
}

TEST_F(MmvChannel, ReopeningAListedHandleKeepsTheRecord) {
    Start();
    tagMMV* a = Channel();
    // A marker value: it survives only if reopening neither resets nor replaces the record.
    a->uiCallId = 77;
    // MMVOpenChannel reads the handle as well as writing it, so a caller who wants a new channel
    // must pass in a null one.
    MMV_HANDLE h = a;
    EXPECT_EQ(MMVOpenChannel(&h), MMV_RESULT_OK);
    EXPECT_EQ(h, a);
    EXPECT_EQ(a->uiCallId, 77u);
    EXPECT_TRUE(Logged("reopening!!!!!!"));
    // A handle that names no listed record gets a new one.
    int foreign = 0;
    // The address of a plain int stands in for a record. It has to be compared with the list and
    // not read as a tagMMV, which is far larger than the int.
    h = &foreign;
    EXPECT_EQ(MMVOpenChannel(&h), MMV_RESULT_OK);
    channels_.push_back(h);
    EXPECT_NE(h, static_cast<void*>(&foreign));
    // The reopening above used up no id: if a has id n, this record gets n + 1.
    EXPECT_EQ(static_cast<tagMMV*>(h)->uiChannelId, a->uiChannelId + 1);
}

TEST_F(MmvChannel, CloseFreesOnlyCompletelyClosedListedRecords) {
    Start();
    // Null has its own result code, distinct from the MMV_RESULT_FAIL that an unlisted handle
    // gets.
    EXPECT_EQ(MMVCloseChannel(nullptr), MMV_RESULT_NULL_CHANNEL);
    EXPECT_TRUE(Logged("pstMmv is null!"));

    tagMMV* a = Channel();
    const uint32_t count = MmvChannelCount();
    // A codec still wanted keeps the record; a capture or render still wanted keeps it while that part is open.
    for (uint32_t bit : {1u, 2u, 4u, 8u, 16u}) {
        SCOPED_TRACE(bit);
        a->uiOpenSwitch = bit;
        // For bits 4 and 8 the opened status is 0, so being wanted is enough to keep the record.
        // For 1, 2 and 16 the same bit is set as opened, because those need both.
        a->uiOpenedStatus = (bit & (4u | 8u)) != 0 ? 0 : bit;
        // The result is OK although the record stays, so a caller cannot tell from it whether the
        // handle was freed.
        EXPECT_EQ(MMVCloseChannel(a), MMV_RESULT_OK);
        EXPECT_TRUE(CheckInstance(a));
    }
    a->uiOpenedStatus = 0;
    a->uiOpenSwitch = 0x20;  // only bits above the five parts: completely closed
    EXPECT_EQ(MMVCloseChannel(a), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("completely closing"));
    EXPECT_FALSE(CheckInstance(a));
    EXPECT_EQ(MmvChannelCount(), count - 1);

    // A render wanted but never opened (no window: what a video control leaves on the projection stream, whose
    // last close names only capture and encoder) holds nothing: the record goes.
    tagMMV* b = Channel();
    // Only the switch is set here; the opened status stays as the new record had it. This is the
    // counterpart of the loop's last round, where 16 was also opened and the record stayed.
    b->uiOpenSwitch = 16;
    EXPECT_EQ(MMVCloseChannel(b), MMV_RESULT_OK);
    EXPECT_FALSE(CheckInstance(b));

    // The freed handle is stale now: refused, nothing freed twice (the sanitizer would say so).
    ClearLines();
    // By now b is closed too. That matters because the allocator may have given b the address that
    // a had, and a would then match a listed record again.
    EXPECT_EQ(MMVCloseChannel(a), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("can not find the instance!"));
    EXPECT_EQ(MMVStartWithSwitch(a, 4), MMV_RESULT_FAIL);
    int foreign = 0;
    EXPECT_EQ(MMVCloseChannel(&foreign), MMV_RESULT_FAIL);
    EXPECT_EQ(foreign, 0);
}

TEST_F(MmvChannel, CloseWorksWhenStopped) {
    Start();
    tagMMV* a = Channel();
    // MMVExit leaves the record in the list: the close below still finds it, where an unlisted
    // handle would give MMV_RESULT_FAIL.
    ASSERT_EQ(MMVExit(), MMV_RESULT_OK);
    EXPECT_EQ(MMVCloseChannel(a), MMV_RESULT_OK);  // no initialisation test
    EXPECT_FALSE(CheckInstance(a));
}

TEST_F(MmvChannel, ChannelsFromManyThreads) {
    Start();
    const uint32_t before = MmvChannelCount();
    std::vector<std::thread> threads;
    // One slot for each open, sized before the threads start, so they write separate elements
    // without a lock and the vector never reallocates. The slots are null so that every open
    // creates a new record.
    std::vector<MMV_HANDLE> handles(8 * 50, nullptr);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Each thread owns 50 neighbouring slots: t = 3, i = 7 uses slot 157.
                MMV_HANDLE& h = handles[t * 50 + i];
                // A failed ASSERT here returns from the lambda only, ending this thread's loop
                // while the others carry on.
                ASSERT_EQ(MMVOpenChannel(&h), MMV_RESULT_OK);
                if (i % 2 == 0) {
                    ASSERT_EQ(MMVCloseChannel(h), MMV_RESULT_OK);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    // Each thread closes its even rounds and leaves 25 channels open, so 8 threads add 200.
    EXPECT_EQ(MmvChannelCount(), before + 8 * 25);
    std::set<uint32_t> ids;
    for (size_t i = 0; i < handles.size(); ++i) {
        // Only odd slots may be dereferenced; the even ones hold handles whose records are already
        // freed.
        if (i % 2 == 1) {
            ids.insert(static_cast<tagMMV*>(handles[i])->uiChannelId);
            channels_.push_back(handles[i]);
        }
    }
    // The set drops duplicates, so 200 entries prove that no two surviving channels share an id.
    EXPECT_EQ(ids.size(), 8u * 25u);
}

int32_t EventSink(MMV_HANDLE, uint32_t, void*, void*, uint32_t) { return 0; }
void FrameSink(uint32_t, uint32_t, uint8_t*, uint32_t) {}
// Same empty body as FrameSink, but a second address, so that a mix-up of the local and remote
// slots would show.
void FrameSink2(uint32_t, uint32_t, uint8_t*, uint32_t) {}
void SvcSink(uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t) {}
void PictureSink(uint32_t, uint32_t, uint32_t, void*) {}

TEST_F(MmvChannel, CallbackRegistrations) {
    int user = 0;
    EXPECT_EQ(MMVSetCallback(EventSink, &user), MMV_RESULT_UNINIT);
    EXPECT_EQ(g_MMV.pfnEventCallback.load(), nullptr);
    // These three setters return nothing and take effect even while the module is stopped, unlike
    // MMVSetCallback above.
    MMVSetExRenderCallBack(FrameSink, FrameSink2, nullptr);
    MMVSetSVCFrameCallBack(SvcSink);
    MMVSetTakePictureCallBack(PictureSink);
    EXPECT_EQ(g_ExRenderCallBack[MMV_FRAME_LOCAL].load(), reinterpret_cast<void*>(FrameSink));
    EXPECT_EQ(g_ExRenderCallBack[MMV_FRAME_REMOTE].load(), reinterpret_cast<void*>(FrameSink2));
    EXPECT_EQ(g_ExRenderCallBack[MMV_FRAME_DATA].load(), nullptr);
    EXPECT_EQ(g_ExRenderCallBack[MMV_FRAME_SVC].load(), reinterpret_cast<void*>(SvcSink));
    EXPECT_EQ(g_OtherCallback.load(), PictureSink);

    // Setters with a common signature, run once stopped and once started. Only their result and
    // log line are checked.
    const std::vector<std::pair<const char*, int32_t (*)(void*)>> logOnly = {
        {"MMVSetCodecActionResCallback", MMVSetCodecActionResCallback},
        {"MMVSetDecDuccCallback", MMVSetDecDuccCallback},
        {"MMVSetSarvoIFrameCallBack", MMVSetSarvoIFrameCallBack},
        {"MMVSetSarvoSecCapsCallBack", MMVSetSarvoSecCapsCallBack},
        {"MMVSetMTUCallBack", MMVSetMTUCallBack},
    };
    for (const auto& [name, set] : logOnly) {
        SCOPED_TRACE(name);
        ClearLines();
        EXPECT_EQ(set(reinterpret_cast<void*>(EventSink)), MMV_RESULT_UNINIT);
        // The call is logged even when it is refused.
        EXPECT_TRUE(Logged(std::string(name) + "("));
    }
    Start();
    EXPECT_EQ(MMVSetCallback(EventSink, &user), MMV_RESULT_OK);
    EXPECT_EQ(g_MMV.pfnEventCallback.load(), EventSink);
    EXPECT_EQ(g_MMV.pEventUser.load(), &user);
    EXPECT_TRUE(Logged("MMVSetCallback("));
    // Null is a valid argument: it removes the callback and still returns OK.
    EXPECT_EQ(MMVSetCallback(nullptr, nullptr), MMV_RESULT_OK);
    EXPECT_EQ(g_MMV.pfnEventCallback.load(), nullptr);
    for (const auto& [name, set] : logOnly) {
        SCOPED_TRACE(name);
        EXPECT_EQ(set(reinterpret_cast<void*>(EventSink)), MMV_RESULT_OK);
    }
    MMVSetExRenderCallBack(nullptr, nullptr, nullptr);
    MMVSetSVCFrameCallBack(nullptr);
    MMVSetTakePictureCallBack(nullptr);
    // Covers every slot, including the SVC one, which has a setter of its own.
    for (auto& cb : g_ExRenderCallBack) EXPECT_EQ(cb.load(), nullptr);
    EXPECT_EQ(g_OtherCallback.load(), nullptr);
}

TEST_F(MmvChannel, ModuleOptions) {
    EXPECT_EQ(MMVSetCabacEnable(0), MMV_RESULT_UNINIT);
    EXPECT_EQ(MMVSetCHRCollectDuration(9), MMV_RESULT_UNINIT);
    // A refused call leaves the stored duration alone and logs no value.
    EXPECT_EQ(g_MMV.uiChrCollectDuration.load(), 0u);
    EXPECT_FALSE(Logged("uiDuration"));
    Start();
    const struct {
        uint32_t enable;
        uint32_t shutDown;
    } cabac[] = {{0, 1}, {5, 0}, {1, 0}, {0, 1}};
    for (const auto& c : cabac) {
        SCOPED_TRACE(c.enable);
        EXPECT_EQ(MMVSetCabacEnable(c.enable), MMV_RESULT_OK);
        EXPECT_EQ(g_MMV.bShutDownCabac.load(), c.shutDown);
    }
    EXPECT_TRUE(Logged("bShutDownCabac: 1"));
    EXPECT_EQ(MMVSetCHRCollectDuration(30), MMV_RESULT_OK);
    EXPECT_EQ(g_MMV.uiChrCollectDuration.load(), 30u);
    EXPECT_TRUE(Logged("uiDuration: 30"));
    EXPECT_EQ(MMVSetEnableECPkt(1), MMV_RESULT_OK);
    EXPECT_EQ(g_bSendEcPktInStream.load(), 1u);
    EXPECT_TRUE(Logged("MMVSetEnableECPkt(1)"));
    EXPECT_EQ(MMVSetEnableECPkt(0), MMV_RESULT_OK);
    EXPECT_EQ(g_bSendEcPktInStream.load(), 0u);
    // The last table row left the global flag at 1; this sets it back to 0.
    MMVSetCabacEnable(1);
}

TEST_F(MmvChannel, InertEntryPointsAnswerInAnyState) {
    // Passed as a handle to several calls below; its value is checked at the end to show that none
    // of them wrote through it.
    int foreign = 0;
    // Wrapping each call in a lambda gives different argument lists one signature. This group must
    // log a RETURN line, the next must not.
    const std::vector<std::pair<const char*, std::function<int32_t()>>> withReturn = {
        {"MMVStartQXConf", [] { return MMVStartQXConf(1); }},
        {"MMVEndQXConf", [] { return MMVEndQXConf(); }},
        {"MMVSetLocalLoopInConf", [&] { return MMVSetLocalLoopInConf(&foreign, 1); }},
        {"MMVSetRemoteLoop", [&] { return MMVSetRemoteLoop(nullptr, 1); }},
        {"MMVFreezeDecoder", [&] { return MMVFreezeDecoder(&foreign, 1); }},
        {"MMVSetIpcHandle", [] { return MMVSetIpcHandle(); }},
        {"MMVSetExtendRtpHeadId", [&] { return MMVSetExtendRtpHeadId(&foreign, 1, 2); }},
    };
    const std::vector<std::pair<const char*, std::function<int32_t()>>> silent = {
        {"MMVSetReqIdrUpdateDataWin", [] { return MMVSetReqIdrUpdateDataWin(1); }},
        {"MMVSetLinkedInfo", [] { return MMVSetLinkedInfo(nullptr, 3, nullptr); }},
        {"MMVSetAppState", [] { return MMVSetAppState(2); }},
        {"MMVSetNeedRemainFrame", [&] { return MMVSetNeedRemainFrame(&foreign, 1, 2); }},
        {"MMVSetEncoderMaxCap", [&] { return MMVSetEncoderMaxCap(&foreign, 1, 2, 3, 4); }},
        {"MMVSvcSetSsrcRange", [] { return MMVSvcSetSsrcRange(1, 2); }},
        {"MMVSetLineBandWidth", [&] { return MMVSetLineBandWidth(&foreign, 2048); }},
        {"MMVSetRmtAuxDetectAddr", [] { return MMVSetRmtAuxDetectAddr(1, "10.0.0.1", 5000, 5001); }},
        {"MMVSetRecvMultiplexMode", [] { return MMVSetRecvMultiplexMode(1, 2, 3, 4); }},
        {"MMVSetClientKeepAlive", [] { return MMVSetClientKeepAlive(1, 2, 3, 4, nullptr); }},
    };
    // The first pass runs with the module stopped, the second after Start(), with the same results
    // expected.
    for (int started = 0; started < 2; ++started) {
        if (started) Start();
        for (const auto& [name, op] : withReturn) {
            SCOPED_TRACE(name);
            ClearLines();
            EXPECT_EQ(op(), MMV_RESULT_OK);
            EXPECT_TRUE(Logged("RETURN"));
        }
        for (const auto& [name, op] : silent) {
            SCOPED_TRACE(name);
            ClearLines();
            EXPECT_EQ(op(), MMV_RESULT_OK);
            EXPECT_FALSE(Logged("RETURN"));
        }
        // These return nothing, so they are covered only by the two checks after the loop.
        MMVSetSporadicAntiPkt(1);
        MMVSetH264CIFEncFmt(1);
        MMVSetSecCloseTime(1);
        MMVSetMultiSliceMode(1);
        MMVSetRtpFlowCtrlMode(1);
        MMVSetDelayedPktMode(1);
        MMVSetReDecMode(1);
        MMVSetSuperDecMode(1);
        MMVSetDecArtifactFreezeCtrlMode(1);
        MMVSetH263PlusAuxEncFmt(1);
        MMVSetAuxRemotePort(1, 2);
        MMVSetSendQos(46);
        MMVSetH265FrAdaptMode(1);
    }
    EXPECT_EQ(foreign, 0);
    EXPECT_TRUE(FakeVimoCalls().empty());
}

TEST_F(MmvChannel, RecordStreamProcFeedsTheChannelRecorder) {
    char first[4] = "abc";
    char second[4] = "xyz";
    uint32_t length = 3;
    // The first buffer wins when both are given, the second is used when the first is null, and
    // with no length pointer a length of 0 is passed on. The module is not started in this test.
    MMVRecordStreamProc(first, second, &length);
    MMVRecordStreamProc(nullptr, second, &length);
    MMVRecordStreamProc(nullptr, nullptr, nullptr);
    auto calls = FakeVimoCalls("VIMO_V_Recorder_InputAudioData");
    // Must be an ASSERT, since the lines below index three entries.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args[0], 0u);  // no recorder yet
    EXPECT_EQ(calls[0].args[1], reinterpret_cast<uintptr_t>(first));
    EXPECT_EQ(calls[0].args[2], 3u);
    EXPECT_EQ(calls[1].args[1], reinterpret_cast<uintptr_t>(second));
    EXPECT_EQ(calls[2].args[2], 0u);
    EXPECT_TRUE(Logged("err>VIMO_V_Recorder_InputAudioData(0, 3)"));
}

}  // namespace
