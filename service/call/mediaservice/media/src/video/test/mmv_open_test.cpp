// Opening, starting, stopping and closing channels on the scripted engine: the checks, the projection stream's
// channel, an ordinary channel with its own sockets and worker threads, previews, the capture source on re-open,
// and the worker threads ending before the record goes.
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoFail;

// Shared by all tests in this program: EventSink appends from whichever thread the callback runs
// on, and the test thread drains the list, so both sides take the lock.
struct Events {
    std::mutex lock;
    std::vector<uint32_t> seen;
    // Copies and clears under one lock, so an event that arrives during the call lands either in
    // this result or in the next one, never in both and never lost. Each expectation therefore
    // sees just what happened since the previous Take.
    std::vector<uint32_t> Take() {
        std::lock_guard<std::mutex> hold(lock);
        auto out = seen;
        seen.clear();
        return out;
    }
};
Events g_events;

// The channel handle is ignored, so events of two channels opened with this sink would mix in one
// list.
int32_t EventSink(MMV_HANDLE, uint32_t event, void*, void*, uint32_t) {
    std::lock_guard<std::mutex> hold(g_events.lock);
    // Only the life-cycle events (0..7) matter here.
    if (event <= 7) g_events.seen.push_back(event);
    return 0;
}

// Reports a size of 64 x 48 but leaves the buffer untouched and returns 0. That is enough here,
// since the tests look at the stored pointer and not at pictures.
int32_t FrameSource(uint8_t*, uint32_t* w, uint32_t* h) {
    *w = 64;
    *h = 48;
    return 0;
}
int32_t SendSink(const uint8_t*, uint32_t, tagSarvoCM_S_ENC_HOOK_PARAM*, void*) { return 0; }

class MmvOpen : public MmvTest {
protected:
    void SetUp() override {
        MmvTest::SetUp();
        // g_events outlives a test, so events left over from the one before are dropped here.
        g_events.Take();
    }
    void TearDown() override {
        // Ends the workers of channels that a test left behind, for instance after a failed
        // ASSERT. CheckInstance goes first because a test that closed its channel leaves a
        // dangling handle in the list, which DeleteThread must not touch. The base class tears
        // down last, when no worker of these channels runs.
        for (void* h : channels_)
            if (CheckInstance(h)) DeleteThread(static_cast<tagMMV*>(h));
        MmvTest::TearDown();
    }
    // Parameters of an ordinary H.264 channel from 127.0.0.1 to 127.0.0.2 (no preview), the empty capture.
    static tagMMVOPENPARAMS Ordinary() {
        // Value initialisation zeroes the rest: no render windows, no virtual codecs, bSarvoAux
        // off. Tests change single fields from this base.
        tagMMVOPENPARAMS p{};
        p.stDevice.uiFlag = 4;
        strcpy(p.stDevice.acFileInName, "empty");
        // Both codecs get the same settings. The one-entry payload list repeats uiPayloadType;
        // DecoderPayloadListRule covers what an empty list does.
        for (tagMMVCODEC* c : {&p.stEncoder, &p.stDecoder}) {
            strcpy(c->acCodecName, "H264");
            c->uiPayloadType = 106;
            c->uiWidth = 640;
            c->uiHeight = 360;
            c->usFrameRate = 15;
            c->uiBitRate = 512;
            c->usDecPtNum = 1;
            c->ausDecPt[0] = 106;
        }
        // The two addresses must differ: equal ones turn the channel into a preview without
        // sockets or threads, which other tests bring about by overwriting acRemoteAddr.
        strcpy(p.stTrans.acLocalAddr, "127.0.0.1");
        strcpy(p.stTrans.acRemoteAddr, "127.0.0.2");
        p.stTrans.usRemotePort = 40000;
        p.stTrans.uiIpType = 2;
        p.stTrans.uiMtu = 1200;
        p.pfnEventCallback = reinterpret_cast<void*>(EventSink);
        p.uiCallId = 7;
        p.enMediaType = MMV_VIDEO;
        return p;
    }
    // Parameters of the projection stream: the data source with its frame and send functions.
    static tagMMVOPENPARAMS Projection() {
        tagMMVOPENPARAMS p = Ordinary();
        // Replaces the whole device block, so neither flag 4 nor the file name "empty" from
        // Ordinary() remains beside the frame function.
        p.stDevice = tagMMVDEVICE{};
        p.stDevice.uiFlag = 16;
        p.stDevice.pCaptureFunc = FrameSource;
        p.stDevice.SarvoAuxSendFunc = SendSink;
        p.stEncoder.bSarvoAux = 1;
        p.enMediaType = MMV_SARVO_AUX;
        p.uiCallId = 0;
        return p;
    }
};

// Pins the order of the checks. Before Start() even a bad handle gives MMV_RESULT_UNINIT;
// afterwards a null handle and an unknown one are told apart. Open differs from the other three
// calls in answering a null handle with MMV_RESULT_BAD_ARGUMENT.
TEST_F(MmvOpen, ChecksComeFirstWithTheirResults) {
    tagMMVOPENPARAMS p = Ordinary();
    // A valid address that is no channel. It is just one int wide, so the calls have to reject it
    // by its address, without reading it as a record; the check for 0 at the end shows that
    // nothing was written to it.
    int foreign = 0;
    const std::vector<std::pair<const char*, std::function<int32_t(MMV_HANDLE)>>> ops = {
        {"start", [](MMV_HANDLE h) { return MMVStartWithSwitch(h, 4); }},
        {"stop", [](MMV_HANDLE h) { return MMVStopWithSwitch(h, 4); }},
        {"close", [](MMV_HANDLE h) { return MMVCloseWithSwitch(h, 0xFFFFFFFF); }},
    };
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        EXPECT_EQ(op(&foreign), MMV_RESULT_UNINIT);
    }
    EXPECT_EQ(MMVOpenWithSwitch(&foreign, &p, 4), MMV_RESULT_UNINIT);
    Start();
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        EXPECT_EQ(op(nullptr), MMV_RESULT_NULL_CHANNEL);
        EXPECT_EQ(op(&foreign), MMV_RESULT_FAIL);
    }
    EXPECT_EQ(MMVOpenWithSwitch(nullptr, &p, 4), MMV_RESULT_BAD_ARGUMENT);
    tagMMV* mmv = Channel();
    EXPECT_EQ(MMVOpenWithSwitch(mmv, nullptr, 4), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_TRUE(Logged("pstMmv or pstParams is null!"));
    EXPECT_EQ(MMVOpenWithSwitch(&foreign, &p, 4), MMV_RESULT_FAIL);
    // None of the refused calls got as far as the engine, and the real channel's capture type is
    // still unset.
    EXPECT_TRUE(FakeVimoCalls().empty());
    EXPECT_EQ(foreign, 0);
    EXPECT_EQ(mmv->enCaptureType, static_cast<uint32_t>(MMV_CAPTURE_NONE));
}

TEST_F(MmvOpen, ProjectionStreamOpensWithoutSocketsOrThreadsAndClosesWhole) {
    Start();
    tagMMV* mmv = Channel();
    tagMMVOPENPARAMS p = Projection();
    ASSERT_EQ(MMVOpenWithSwitch(mmv, &p, 4), MMV_RESULT_OK);
    EXPECT_EQ(mmv->enCaptureType, static_cast<uint32_t>(MMV_CAPTURE_SARVO_AUX));
    // The frame function comes whole from the pointer field.
    EXPECT_EQ(mmv->pfnCaptureData, FrameSource);
    EXPECT_EQ(mmv->pfnSarvoAuxSend, SendSink);
    // The projection channel keeps the switch as it was passed. An ordinary channel opened with 12
    // ends up with all bits set instead.
    EXPECT_EQ(mmv->uiOpenSwitch, 4u);
    EXPECT_EQ(mmv->pstMediaSocket, nullptr);
    EXPECT_EQ(mmv->hRecvThread, 0u);
    EXPECT_EQ(mmv->hIFrameThread, 0u);
    EXPECT_TRUE(Logged("sarvoaux not need hRecvThread! return!"));
    EXPECT_TRUE(Logged("sarvoaux not need hIFrameThread! return!"));
    // The projection stream is inspected like any other channel but a preview.
    EXPECT_NE(mmv->hNetThread, 0u);
    EXPECT_TRUE(Logged("CreateThread ok(Mmv:"));
    EXPECT_NE(mmv->hEncChannel, 0u);
    // Take also empties the list, so the expectation after the close starts with the start event.
    EXPECT_EQ(g_events.Take(), (std::vector<uint32_t>{MMV_LOCAL_OPEN}));

    ASSERT_EQ(MMVStartWithSwitch(mmv, 4), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiStartSwitch, 4u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_Start").size(), 1u);
    ASSERT_EQ(MMVStopWithSwitch(mmv, 4), MMV_RESULT_OK);
    EXPECT_EQ(mmv->uiStartSwitch, 0u);
    // The stop switch is kept as a running mask. Before this stop it holds every bit but 4
    // (fffffffb); joining in the 4 just stopped gives ffffffff.
    EXPECT_TRUE(Logged("stop switch(fffffffb | 00000004 = ffffffff)"));
    // Closing with all bits reports the remote side as closed too, although just switch 4 was
    // opened.
    ASSERT_EQ(MMVCloseWithSwitch(mmv, 0xFFFFFFFF), MMV_RESULT_OK);
    EXPECT_EQ(g_events.Take(), (std::vector<uint32_t>{MMV_LOCAL_START, MMV_LOCAL_STOP, MMV_LOCAL_CLOSE,
                                                      MMV_REMOTE_CLOSE}));
    EXPECT_EQ(mmv->hEncChannel, 0u);
    EXPECT_EQ(mmv->hNetThread, 0u);
    EXPECT_TRUE(Logged("hNetThread closed! Ret:0"));
    EXPECT_EQ(mmv->uiOpenSwitch, 0u);
    // After this succeeds mmv dangles. CheckInstance may still be given the pointer, but its
    // fields must not be read.
    EXPECT_EQ(MMVCloseChannel(mmv), MMV_RESULT_OK);
    EXPECT_FALSE(CheckInstance(mmv));
}

TEST_F(MmvOpen, OrdinaryChannelGetsSocketsThreadsAndLinkedCodecs) {
    Start();
    tagMMV* mmv = Channel();
    tagMMVOPENPARAMS p = Ordinary();
    // 12 is 4 (the encoder side) joined with 8 (the decoder side).
    ASSERT_EQ(MMVOpenWithSwitch(mmv, &p, 12), MMV_RESULT_OK);
    EXPECT_EQ(mmv->bVideoPreview, 0u);
    EXPECT_EQ(mmv->uiOpenSwitch, 0xFFFFFFFFu);
    EXPECT_EQ(mmv->enCaptureType, static_cast<uint32_t>(MMV_CAPTURE_EMPTY));
    ASSERT_NE(mmv->pstMediaSocket, nullptr);
    EXPECT_GE(mmv->pstMediaSocket->iRtpSock, 0);
    EXPECT_NE(mmv->hRecvThread, 0u);
    EXPECT_NE(mmv->hIFrameThread, 0u);
    EXPECT_NE(mmv->hEncChannel, 0u);
    EXPECT_NE(mmv->hDecChannel, 0u);
    EXPECT_EQ(mmv->bEncDecConnected, 1u);
    auto connect = FakeVimoCalls("VIMO_V_Encoder_Connect");
    ASSERT_EQ(connect.size(), 1u);
    // The encoder handle comes first, the decoder handle second.
    EXPECT_EQ(connect[0].args, (std::vector<uint64_t>{mmv->hEncChannel, mmv->hDecChannel}));
    // Opening reports the remote side before the local one, and so does starting. Stopping and
    // closing report the local side first.
    EXPECT_EQ(g_events.Take(), (std::vector<uint32_t>{MMV_REMOTE_OPEN, MMV_LOCAL_OPEN}));

    // A second open without a pre-opened pair is refused: the channel has its own.
    ClearLines();
    EXPECT_EQ(MMVOpenWithSwitch(mmv, &p, 4), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>VideoOpenMediaSocket, sockets should not open"));

    ASSERT_EQ(MMVStartWithSwitch(mmv, 12), MMV_RESULT_OK);
    EXPECT_EQ(g_events.Take(), (std::vector<uint32_t>{MMV_REMOTE_START, MMV_LOCAL_START}));
    ASSERT_EQ(MMVStopWithSwitch(mmv, 12), MMV_RESULT_OK);
    EXPECT_EQ(g_events.Take(), (std::vector<uint32_t>{MMV_LOCAL_STOP, MMV_REMOTE_STOP}));

    // Empties the log and the list of engine calls, so the checks below, the order of disconnect
    // and delete among them, see the close alone.
    ClearLines();
    velkaro::testkit::FakeVimoClearCalls();
    ASSERT_EQ(MMVCloseWithSwitch(mmv, 12), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("hIFrameThread closed! Ret:0"));
    EXPECT_TRUE(Logged("hRecvThread closed! Ret:0"));
    EXPECT_EQ(mmv->hRecvThread, 0u);
    EXPECT_EQ(mmv->hIFrameThread, 0u);
    EXPECT_EQ(mmv->hRecvThreadSem, nullptr);
    EXPECT_EQ(mmv->bEncDecConnected, 0u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Encoder_Disconnect").size(), 1u);
    // The socket record itself survives the close with both descriptors set to -1, so it can still
    // be read here.
    EXPECT_EQ(mmv->pstMediaSocket->iRtpSock, -1);
    EXPECT_EQ(mmv->pstMediaSocket->iRtcpSock, -1);
    EXPECT_EQ(g_events.Take(), (std::vector<uint32_t>{MMV_LOCAL_CLOSE, MMV_REMOTE_CLOSE}));
    // The disconnect comes before any engine object is deleted.
    const auto names = Names();
    // Positions in the call list are compared. A missing disconnect would yield the end position
    // and fail the comparison.
    const auto disconnect = std::find(names.begin(), names.end(), "VIMO_V_Encoder_Disconnect");
    const auto del = std::find(names.begin(), names.end(), "VIMO_V_Encoder_Delete");
    EXPECT_LT(disconnect - names.begin(), del - names.begin());
    // Capture and renders are still wanted, but none of them is open (the empty capture, no windows): the record
    // holds nothing and goes.
    EXPECT_EQ(mmv->uiOpenSwitch, 0xFFFFFFF3u);
    // Closing 12 took bits 4 and 8 from 0xFFFFFFFF, which leaves 0xFFFFFFF3. The mask 0x13 is 16 +
    // 2 + 1, the capture and the two renders: wanted bits alone do not keep the record, opened
    // parts would.
    EXPECT_EQ(mmv->uiOpenedStatus & 0x13u, 0u);
    EXPECT_EQ(MMVCloseChannel(mmv), MMV_RESULT_OK);
    EXPECT_FALSE(CheckInstance(mmv));
}

// Closing one codec keeps the worker threads of the other; the record is not freed while one runs.
TEST_F(MmvOpen, ThreadsEndOnlyWhenNoCodecIsLeft) {
    Start();
    tagMMV* mmv = Channel();
    tagMMVOPENPARAMS p = Ordinary();
    ASSERT_EQ(MMVOpenWithSwitch(mmv, &p, 12), MMV_RESULT_OK);
    ClearLines();
    // Closes the encoder side alone; the decoder still needs the key-frame worker, so the common
    // thread shutdown must not be logged.
    ASSERT_EQ(MMVCloseWithSwitch(mmv, 4), MMV_RESULT_OK);
    EXPECT_FALSE(Logged("DeleteThread!Recv,Net,IDR!"));
    EXPECT_NE(mmv->hIFrameThread, 0u);
    // Its sockets are closed with any part: the receive thread that reads them ends first.
    EXPECT_EQ(mmv->hRecvThread, 0u);
    EXPECT_EQ(mmv->pstMediaSocket->iRtpSock, -1);

    // Clears the open bits by hand, so that the refusal does not hang on them; the log line names
    // the running threads as its reason.
    mmv->uiOpenSwitch = 0;
    EXPECT_EQ(MMVCloseChannel(mmv), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>worker threads still running, channel not freed"));
    EXPECT_TRUE(CheckInstance(mmv));

    ASSERT_EQ(MMVCloseWithSwitch(mmv, 8), MMV_RESULT_OK);  // no encoder left
    EXPECT_TRUE(Logged("DeleteThread!Recv,Net,IDR!"));
    EXPECT_EQ(mmv->hIFrameThread, 0u);
    EXPECT_EQ(mmv->hNetThread, 0u);
    // The capture is still the engine's: the record stays until it is closed too.
    EXPECT_EQ(MMVCloseChannel(mmv), MMV_RESULT_FAIL);
    // The same call was refused for its threads before. With those ended, the next check is
    // reached and names the engine objects.
    EXPECT_TRUE(Logged("err>engine objects still held (capture:"));
    EXPECT_TRUE(CheckInstance(mmv));
    // 0x17 is 16 + 4 + 2 + 1. Bit 8 is left out because the decoder side is already closed.
    ASSERT_EQ(MMVCloseWithSwitch(mmv, 0x17), MMV_RESULT_OK);  // the local side with the capture
    EXPECT_EQ(mmv->hCapture, 0u);
    EXPECT_EQ(MMVCloseChannel(mmv), MMV_RESULT_OK);
    EXPECT_FALSE(CheckInstance(mmv));
}

// A worker that misses the 2000 ms wait is still waited for: the semaphore and the record outlive it.
std::atomic<bool> g_lateDone{false};
// Sleeps 300 ms past the 2000 ms wait and pays no heed to the exit flag, so it cannot end early.
// It reads the semaphore from the record after the sleep: if DeleteThread gave up at the time-out
// and released either one, this would touch freed memory.
void* LateWorker(void* arg) {
    auto* mmv = static_cast<tagMMV*>(arg);
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    // Set before the post, so a DeleteThread that has waited for this worker cannot return with
    // the flag still false.
    g_lateDone.store(true);
    ZORP_SemPost(static_cast<ZORP_SEM_S*>(mmv->hIFrameThreadSem));
    return nullptr;
}

TEST_F(MmvOpen, LateWorkerIsJoinedBeforeItsSemaphoreGoes) {
    Start();
    tagMMV* mmv = Channel();
    g_lateDone.store(false);
    // Puts the worker into the channel's own key-frame thread slot without opening the channel, so
    // DeleteThread treats it like the regular one.
    ASSERT_TRUE(MmvStartWorkerThread(&mmv->hIFrameThread, &mmv->hIFrameThreadSem, mmv->bIFrameThreadExit,
                                     LateWorker, mmv, "late"));
    const auto start = std::chrono::steady_clock::now();
    DeleteThread(mmv);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(g_lateDone.load());
    // The lower bound shows that the timed wait ran out first. The worker itself needs about 2300
    // ms, and the flag above shows that the call stayed for the remainder.
    EXPECT_GE(took, std::chrono::milliseconds(2000));
    // The two log checks together say that the closing line was written with a result other than
    // 0: the prefix is there, the form ending in 0 is not.
    EXPECT_FALSE(Logged("hIFrameThread closed! Ret:0"));
    EXPECT_TRUE(Logged("hIFrameThread closed! Ret:"));
    EXPECT_TRUE(Logged("err>hIFrameThread did not end within 2000 ms"));
    EXPECT_EQ(mmv->hIFrameThread, 0u);
    EXPECT_EQ(mmv->hIFrameThreadSem, nullptr);
}

TEST_F(MmvOpen, PreviewHasNoSocketsNoThreadsAndOneWindow) {
    Start();
    tagMMV* mmv = Channel();
    tagMMVOPENPARAMS p = Ordinary();
    // Equal local and remote addresses are what make this a preview.
    strcpy(p.stTrans.acRemoteAddr, "127.0.0.1");
    int window = 0;
    // The window is handed in as the remote render, yet a preview shows it as the local one:
    // window and rectangle move to the local fields and the remote window stays null.
    p.stRemoteRender.hRender = &window;
    p.stRemoteRender.stRect = {1, 2, 3, 4};
    ASSERT_EQ(MMVOpenWithSwitch(mmv, &p, 12), MMV_RESULT_OK);
    EXPECT_EQ(mmv->bVideoPreview, 1u);
    EXPECT_EQ(mmv->uiOpenSwitch, 15u);  // 12 joined with 3
    EXPECT_TRUE(Logged("video preview,open switch:3"));
    EXPECT_EQ(mmv->pstMediaSocket, nullptr);
    EXPECT_EQ(mmv->hRecvThread, 0u);
    EXPECT_EQ(mmv->hIFrameThread, 0u);
    EXPECT_EQ(mmv->hLclWindow, static_cast<void*>(&window));
    EXPECT_EQ(mmv->hRmtWindow, nullptr);
    EXPECT_EQ(mmv->stLclRect.uiX, 1u);

    // The mode-3 flag on a codec makes equal addresses an ordinary channel.
    tagMMV* other = Channel();
    // Set on the decoder alone, which is enough. The addresses are still equal, so the flag is the
    // sole difference from the first open.
    p.stDecoder.bSarvoAux = 1;
    ASSERT_EQ(MMVOpenWithSwitch(other, &p, 12), MMV_RESULT_OK);
    EXPECT_EQ(other->bVideoPreview, 0u);
    EXPECT_NE(other->pstMediaSocket, nullptr);
    ASSERT_EQ(MMVCloseWithSwitch(other, 0xFFFFFFFF), MMV_RESULT_OK);
    ASSERT_EQ(MMVCloseWithSwitch(mmv, 0xFFFFFFFF), MMV_RESULT_OK);
}

TEST_F(MmvOpen, DecoderPayloadListRule) {
    struct Case {
        const char* codec;
        uint32_t pt;
        uint16_t count;
        uint32_t rtcpIFrame;
        int32_t result;
    };
    // An empty payload list is refused when bEnableRtcpIFrame is set, as for H264 with 106 and
    // H265 with 35, but H265 with 34 passes. With the flag off the same empty H264 list is
    // accepted, and a filled list passes with the flag on.
    const Case cases[] = {
        {"H264", 106, 0, 1, MMV_RESULT_FAIL},
        {"H264", 106, 0, 0, MMV_RESULT_OK},
        {"H265", 34, 0, 1, MMV_RESULT_OK},
        {"H265", 35, 0, 1, MMV_RESULT_FAIL},
        {"H264", 106, 2, 1, MMV_RESULT_OK},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.pt) + " " + std::to_string(c.count));
        tagMMV* mmv = Channel();
        // The projection parameters keep sockets and receive threads out of the way, so the result
        // depends on the decoder fields varied here.
        tagMMVOPENPARAMS p = Projection();
        strcpy(p.stDecoder.acCodecName, c.codec);
        p.stDecoder.uiPayloadType = c.pt;
        p.stDecoder.usDecPtNum = c.count;
        // Entry 0 is still 106 from Ordinary(), so a count of 2 logs "106 97 ". The entries are
        // filled in the rows with count 0 too, which shows that the count decides and not the
        // contents.
        p.stDecoder.ausDecPt[1] = 97;
        p.stTrans.bEnableRtcpIFrame = c.rtcpIFrame;
        ClearLines();
        EXPECT_EQ(MMVOpenWithSwitch(mmv, &p, 8), c.result);
        if (c.result == MMV_RESULT_FAIL) {
            EXPECT_TRUE(Logged("err>decoder pt num is 0"));
            EXPECT_EQ(mmv->enCaptureType, static_cast<uint32_t>(MMV_CAPTURE_NONE));  // nothing taken
        }
        if (c.count == 2) {
            EXPECT_TRUE(Logged("decoder pt:106 97 "));
        }
        MMVCloseWithSwitch(mmv, 0xFFFFFFFF);
    }
}

TEST_F(MmvOpen, CaptureSourceOnReopen) {
    // Two cameras, so the valid capture ids are 0 and 1.
    velkaro::testkit::FakeVimoSetCameras({{"a", "ua", {{640, 480, 30, 1}}, false}, {"b", "ub", {{640, 480, 30, 1}}, false}});
    Start();
    tagMMV* mmv = Channel();
    tagMMVOPENPARAMS p = Ordinary();  // a preview: no sockets, so it may be opened again and again
    strcpy(p.stTrans.acRemoteAddr, "127.0.0.1");
    p.stDevice = tagMMVDEVICE{};
    p.stDevice.uiFlag = 1;
    p.stDevice.uiCaptureId = 2;  // equal to the count: camera 0
    ASSERT_EQ(MMVOpenWithSwitch(mmv, &p, 4), MMV_RESULT_OK);
    // The corrected id is written back into the caller's parameters. The next open therefore
    // passes 0, which matches the camera already in use.
    EXPECT_EQ(p.stDevice.uiCaptureId, 0u);
    EXPECT_EQ(mmv->enCaptureType, static_cast<uint32_t>(MMV_CAPTURE_CAMERA));
    EXPECT_EQ(mmv->uiCaptureId, 0u);

    ClearLines();
    ASSERT_EQ(MMVOpenWithSwitch(mmv, &p, 4), MMV_RESULT_OK);  // same camera: capture untouched
    EXPECT_FALSE(Logged("capture ID change"));
    EXPECT_FALSE(Logged("capture change"));

    p.stDevice.uiCaptureId = 1;
    ASSERT_EQ(MMVOpenWithSwitch(mmv, &p, 4), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("capture ID change:from 0 to 1"));
    EXPECT_EQ(mmv->uiCaptureId, 1u);

    p.stDevice = tagMMVDEVICE{};
    p.stDevice.uiFlag = 4;
    strcpy(p.stDevice.acFileInName, "empty");
    ASSERT_EQ(MMVOpenWithSwitch(mmv, &p, 4), MMV_RESULT_OK);
    // The numbers are capture types: 3 is the camera in use until now, 2 the empty capture
    // replacing it.
    EXPECT_TRUE(Logged("capture change:from 3 to 2"));

    // Choosing a camera needs the camera count, so a failing count fails the whole open and its
    // code, 3, appears in the log. The file name is still "empty" from the step before, but uiFlag
    // selects the source.
    FakeVimoFail("VIMO_V_Engine_GetCameraCount", 3);
    p.stDevice.uiFlag = 1;
    ClearLines();
    EXPECT_EQ(MMVOpenWithSwitch(mmv, &p, 4), MMV_RESULT_FAIL);
    EXPECT_TRUE(Logged("err>get CameraCount fail:ret(3)"));
    MMVCloseWithSwitch(mmv, 0xFFFFFFFF);
}

TEST_F(MmvOpen, ForcedStartsAndStopsOfVirtualCodecs) {
    Start();
    tagMMV* mmv = Channel();
    tagMMVOPENPARAMS p = Ordinary();
    p.stDevice = tagMMVDEVICE{};
    p.stDevice.uiFlag = 16;
    p.stDevice.pCaptureFunc = FrameSource;
    p.stDecoder.bIsVirtual = 1;
    p.stEncoder.bIsVirtual = 1;
    p.enMediaType = MMV_AUX;
    ASSERT_EQ(MMVOpenWithSwitch(mmv, &p, 12), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("force StartEncoder"));
    EXPECT_TRUE(Logged("aux force StartDecoder"));
    // Both codecs count as started although MMVStartWithSwitch was never called: with virtual
    // codecs the open starts them itself.
    EXPECT_EQ(mmv->uiStartSwitch, 12u);
    // Just the encoder side is asked to stop. Without the forced decoder stop, 12 less 4 would
    // leave 8 in the start switch; it ends at 0.
    ASSERT_EQ(MMVStopWithSwitch(mmv, 4), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("aux force StopDecoder"));
    EXPECT_EQ(mmv->uiStartSwitch, 0u);
    ASSERT_EQ(MMVCloseWithSwitch(mmv, 0xFFFFFFFF), MMV_RESULT_OK);
}

// A refused bit-rate report unregistration keeps the decoder; an absent registration is no reason to.
TEST_F(MmvOpen, RemoteCloseKeepsTheDecoderOnlyWhenUnregistrationFails) {
    Start();
    tagMMV* mmv = Channel();
    tagMMVOPENPARAMS p = Ordinary();
    ASSERT_EQ(MMVOpenWithSwitch(mmv, &p, 12), MMV_RESULT_OK);
    g_events.Take();
    FakeVimoFail("VIMO_V_Engine_SetMsgCallback", 2);
    // The close reports success even though the decoder stays, so the handle and the absent
    // MMV_REMOTE_CLOSE are what tell the difference.
    ASSERT_EQ(MMVCloseWithSwitch(mmv, 8), MMV_RESULT_OK);
    EXPECT_TRUE(Logged("unregister VIMO_V_Engine_SetMsgCallback VIMO_V_MSG_BITRATE_REPORT err : 2"));
    EXPECT_NE(mmv->hDecChannel, 0u);
    EXPECT_EQ(g_events.Take(), std::vector<uint32_t>{});
    // Not found means there is no registration left to remove, so the repeated close goes on to
    // delete the decoder and sends the event held back before.
    FakeVimoFail("VIMO_V_Engine_SetMsgCallback", VIMO_V_ERR_NOT_FOUND);
    ASSERT_EQ(MMVCloseWithSwitch(mmv, 8), MMV_RESULT_OK);
    EXPECT_EQ(mmv->hDecChannel, 0u);
    EXPECT_EQ(g_events.Take(), (std::vector<uint32_t>{MMV_REMOTE_CLOSE}));
    FakeVimoFail("VIMO_V_Engine_SetMsgCallback", 0);
    ASSERT_EQ(MMVCloseWithSwitch(mmv, 0xFFFFFFFF), MMV_RESULT_OK);
}

// A decoder kept because its report registration stayed keeps the record: freeing it would lose both.
TEST_F(MmvOpen, RecordStaysWhileTheEngineHoldsItsObjects) {
    Start();
    tagMMV* mmv = Channel();
    tagMMVOPENPARAMS p = Ordinary();
    ASSERT_EQ(MMVOpenWithSwitch(mmv, &p, 12), MMV_RESULT_OK);
    FakeVimoFail("VIMO_V_Engine_SetMsgCallback", 2);
    ASSERT_EQ(MMVCloseWithSwitch(mmv, 0xFFFFFFFF), MMV_RESULT_OK);
    // The open switch is already 0 while the decoder handle still exists, so the switch cannot
    // tell whether the record may go; MMVCloseChannel has to look at the handles.
    EXPECT_EQ(mmv->uiOpenSwitch, 0u);
    EXPECT_EQ(mmv->hEncChannel, 0u);
    ASSERT_NE(mmv->hDecChannel, 0u);
    ClearLines();
    EXPECT_EQ(MMVCloseChannel(mmv), MMV_RESULT_FAIL);
    // The text stops before the decoder's handle, whose value is not fixed.
    EXPECT_TRUE(Logged("err>engine objects still held (capture:0 encoder:0 decoder:"));
    EXPECT_TRUE(CheckInstance(mmv));
    FakeVimoFail("VIMO_V_Engine_SetMsgCallback", 0);
    // Once unregistration works again, closing the decoder side a second time completes the job,
    // and the record can then be freed.
    ASSERT_EQ(MMVCloseWithSwitch(mmv, 8), MMV_RESULT_OK);
    EXPECT_EQ(mmv->hDecChannel, 0u);
    EXPECT_EQ(MMVCloseChannel(mmv), MMV_RESULT_OK);
    EXPECT_FALSE(CheckInstance(mmv));
}

}  // namespace
