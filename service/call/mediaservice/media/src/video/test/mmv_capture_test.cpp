// The channel's capture on the scripted engine: the wanted/actual state table, creation with and without a
// camera (fallbacks and event 11), sizing, camera settings, connections, the input thread for every capture type
// (application frames with their size rules, pictures, black frames, keep-alive packets on loopback), the BMP
// reader on good and bad files, and the frame callbacks.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using namespace std::chrono_literals;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoCamera;
using velkaro::testkit::FakeVimoClearCalls;
using velkaro::testkit::FakeVimoFail;
using velkaro::testkit::FakeVimoSetCameras;
using velkaro::testkit::FakeVimoSetCaptureParams;
using velkaro::testkit::TempDir;

// Waits until the scripted engine has seen n input frames.
std::vector<FakeVimoCall> WaitInputs(size_t n, std::chrono::milliseconds limit = 5000ms) {
    // The limit is measured on the steady clock, so a change of the system time cannot shorten or
    // stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto calls = FakeVimoCalls("VIMO_V_Capture_InputDataAt");
        // On a timeout the shorter list is returned without a failure, so callers must check its
        // size before they index into it. It may also be longer than n, as the capture thread
        // keeps feeding.
        if (calls.size() >= n || std::chrono::steady_clock::now() > deadline) return calls;
        std::this_thread::sleep_for(2ms);
    }
}

// Polls the log until the text turns up or the limit passes. Old lines count as well, so a test
// that waits for a new line has to clear the log beforehand.
bool WaitLogged(const std::string& text, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Logged(text)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A 24-bit BMP file image (rows as given: bottom row first, no padding).
std::string Bmp(int32_t width, int32_t height, uint16_t bits, size_t pixel_bytes, uint32_t offset = 54) {
    // The 54 bytes are the 14-byte file header and the 40-byte info header. pixel_bytes is
    // independent of width, height and bits, which lets a test build truncated or contradictory
    // files.
    std::string file(54 + pixel_bytes, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        // BMP fields are little-endian, so the low byte goes first whatever the host's byte order.
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    // The pixel offset is written as given while the pixels always start at 54, so a test can
    // claim a false offset.
    put32(10, offset);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    // A negative height keeps its bit pattern through the cast, which is how a top-down image is
    // marked.
    put32(22, static_cast<uint32_t>(height));
    file[26] = 1;
    file[28] = static_cast<char>(bits);
    // Each byte depends on its position, so a copy that starts at the wrong place does not match.
    for (size_t i = 54; i < file.size(); ++i) file[i] = static_cast<char>(i * 13);
    return file;
}

// The application's frame source: sizes to report in turn (the last repeats), bytes to claim, calls seen.
struct Source {
    // Guards the members below, which are shared by the test and the capture thread. A test must
    // let go of it before it opens or starts a capture, or FrameFunction would block on it.
    std::mutex lock;
    std::vector<std::pair<int32_t, int32_t>> sizes{{64, 48}};
    // Counts each call, the size queries with a null buffer included, so the open already uses up
    // the first size.
    size_t next = 0;
    int32_t result = -1;  // -1: the length of the reported size
    int halfBytes = 3;    // bytes a pixel, twice over: 3 for I420, 6 for 24-bit pixels
    std::vector<std::tuple<bool, int32_t, int32_t>> calls;  // buffer set, width and height on entry
};
// Global because the frame function gets no user pointer. The fixture puts it back to its defaults
// before each test.
Source g_source;

// Sizes are kept signed so that a source that reports a negative one can be played.
int32_t FrameFunction(uint8_t* buffer, uint32_t* width, uint32_t* height) {
    std::lock_guard<std::mutex> hold(g_source.lock);
    // The entry size is recorded before it is overwritten below; tests use it to see what the
    // library believed the size to be.
    g_source.calls.emplace_back(buffer != nullptr, static_cast<int32_t>(*width), static_cast<int32_t>(*height));
    // Past the end of the list the last size repeats. The list must not be empty, or the index
    // would wrap around.
    const auto size = g_source.sizes[std::min(g_source.next, g_source.sizes.size() - 1)];
    ++g_source.next;
    // The buffer was made for the entry size.
    const bool fits = size.first <= static_cast<int32_t>(*width) && size.second <= static_cast<int32_t>(*height);
    *width = static_cast<uint32_t>(size.first);
    *height = static_cast<uint32_t>(size.second);
    // A null buffer is a pure size query: the size has been reported and nothing is written.
    if (buffer == nullptr) return 0;
    // Worked out in 64 bits because 70000 x 70000 x 3 / 2 is 7350000000, beyond a 32-bit integer;
    // the next line caps it. For 64 x 48 in I420 it is 4608.
    int64_t length = static_cast<int64_t>(size.first) * size.second * g_source.halfBytes / 2;
    if (length > INT32_MAX) length = INT32_MAX;
    // Nothing is written when the new size exceeds the entry size, since the buffer may be too
    // small. The length is still claimed, which is how a growing source looks to the library.
    if (length > 0 && fits) memset(buffer, 0x5A, static_cast<size_t>(length));
    // A fixed result of 0 or more overrides the length, so a test can claim too few bytes or none
    // at all.
    return g_source.result >= 0 ? g_source.result : static_cast<int32_t>(length);
}

// Answers a size unlike the 64 x 48 of the frame source, so a test can tell which of the two
// functions was asked.
void SizeFunction(int32_t* width, int32_t* height) {
    *width = 320;
    *height = 180;
}

// Opens captures on channels and sees to it that their threads are stopped again. Tests describe
// the wanted state in uiOpenSwitch and uiStartSwitch and then call the open, start, stop and close
// steps, which compare it with the actual state. Channels opened without the helper are added to
// opened_ by the tests that start them.
class MmvCapture : public MmvTest {
protected:
    void SetUp() override {
        MmvTest::SetUp();
        std::lock_guard<std::mutex> hold(g_source.lock);
        g_source.sizes = {{64, 48}};
        g_source.next = 0;
        g_source.result = -1;
        g_source.halfBytes = 3;
        g_source.calls.clear();
    }
    // A failed ASSERT leaves a test early, possibly with its capture thread running. The switch is
    // turned off before the stop, and the base tear-down waits until the channels are stopped.
    void TearDown() override {
        for (tagMMV* mmv : opened_) {
            mmv->uiStartSwitch = 0;
            StopCapture(mmv);
        }
        MmvTest::TearDown();
    }
    // A channel with its capture of type wanted open (and started when start is set); setup fills the channel
    // before the open.
    tagMMV* Capture(uint32_t type, bool start = false, const std::function<void(tagMMV*)>& setup = {}) {
        tagMMV* mmv = Channel();
        mmv->enCaptureType = type;
        mmv->uiOpenSwitch = 1;
        // Registered before the open, so the channel is stopped at the end even if a later step
        // fails.
        opened_.push_back(mmv);
        // Runs after the type and the switch are set, so it can change them as well as add
        // callbacks, sockets or rates.
        if (setup) setup(mmv);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(OpenCapture(mmv), 1u);
        if (start) {
            mmv->uiStartSwitch = 1;
            EXPECT_EQ(StartCapture(mmv), 1u);
        }
        return mmv;
    }
    std::vector<tagMMV*> opened_;
    TempDir dir_;
};

int32_t g_events = 0;
// Checks that the channel's own user pointer comes back with the event, and counts how often. The
// test that uses it resets the count itself.
int32_t CountEvents(MMV_HANDLE, uint32_t event, void* user, void*, uint32_t) {
    EXPECT_EQ(event, static_cast<uint32_t>(MMV_ERROR_START_SEND_ERROR));
    EXPECT_EQ(user, reinterpret_cast<void*>(0x77));
    ++g_events;
    return 0;
}

TEST_F(MmvCapture, StateTable) {
    Start();
    tagMMV* mmv = Channel();
    mmv->enCaptureType = MMV_CAPTURE_DEFAULT;
    // With no open wanted the step is a successful no-op: it returns 1, logs why, and makes no
    // engine call. The other three steps behave alike.
    EXPECT_EQ(OpenCapture(mmv), 1u);
    EXPECT_TRUE(Logged("not Opened, not Opening"));
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(StartCapture(mmv), 1u);
    EXPECT_TRUE(Logged("not Started, not Starting"));
    EXPECT_EQ(StopCapture(mmv), 1u);
    EXPECT_TRUE(Logged("Stoped, Stoping"));
    EXPECT_EQ(CloseCapture(mmv), 1u);
    EXPECT_TRUE(Logged("Closed, Closing"));
    EXPECT_TRUE(Names().empty());
    // Each step takes the same kind of argument, so one loop covers the null channel for all four;
    // there the result is 0.
    for (auto step : {OpenCapture, CloseCapture, StartCapture, StopCapture}) {
        ClearLines();
        EXPECT_EQ(step(nullptr), 0u);
        EXPECT_TRUE(Logged("err>pstMmv is null"));
    }
    // Starting with no engine capture leaves the capture not started.
    mmv->uiStartSwitch = 1;
    // The step still returns 1, so the started bit is what tells whether the capture runs.
    EXPECT_EQ(StartCapture(mmv), 1u);
    EXPECT_EQ(mmv->uiStartedStatus & 1, 0u);
    EXPECT_EQ(std::string(CaptureTypeText(9)), "capture type:unknown");
}

TEST_F(MmvCapture, ProjectionCaptureIsSizedByTheApplication) {
    Start();
    tagMMV* mmv = Channel();
    mmv->enCaptureType = MMV_CAPTURE_SARVO_AUX;
    mmv->pfnCaptureData = FrameFunction;
    mmv->pfnCaptureDataSize = SizeFunction;
    mmv->hEncChannel = 0x99;
    // Bit 1 asks for the capture and bit 4 for the encoder, whose channel the capture is then
    // connected to.
    mmv->uiOpenSwitch = 1 | 4;
    ASSERT_EQ(OpenCapture(mmv), 1u);
    EXPECT_EQ(mmv->uiOpenedStatus & 1, 1u);
    EXPECT_EQ(mmv->stCapability.uiWidth, 320u);  // the size function wins over the frame function
    EXPECT_EQ(mmv->stCapability.uiHeight, 180u);
    EXPECT_TRUE(Logged("data size:320 x 180"));
    EXPECT_TRUE(Logged("capture type:sarvoaux"));
    const auto create = FakeVimoCalls("VIMO_V_Capture_Create");
    ASSERT_EQ(create.size(), 1u);
    EXPECT_EQ(create[0].args[1], 0u);  // no camera
    const auto connect = FakeVimoCalls("VIMO_V_Capture_Connect");
    ASSERT_EQ(connect.size(), 1u);
    EXPECT_EQ(connect[0].args[1], 0x99u);
    EXPECT_EQ(mmv->bCaptureConnected, 1u);
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_DFX_SetHookCallback").empty());  // no local hook for this type
    // Without a size function the frame function is asked with a null buffer.
    mmv->pfnCaptureDataSize = nullptr;
    // Opening an open capture again refreshes its size.
    ASSERT_EQ(OpenCapture(mmv), 1u);
    EXPECT_EQ(mmv->stCapability.uiWidth, 64u);
    // The last recorded call had no buffer, so it was a size query and not a request for a frame.
    EXPECT_EQ(std::get<0>(g_source.calls.back()), false);
    // Connected once only.
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Capture_Connect").size(), 1u);
    // With neither function there is nobody to ask, and the size becomes 0 x 0 while the open
    // still succeeds.
    mmv->pfnCaptureData = nullptr;
    ASSERT_EQ(OpenCapture(mmv), 1u);
    EXPECT_EQ(mmv->stCapability.uiWidth, 0u);
    mmv->uiOpenSwitch = 0;
    ASSERT_EQ(CloseCapture(mmv), 1u);
}

TEST_F(MmvCapture, CreationRefusals) {
    Start();
    // The library-wide callback is set to null, so the events counted here have to come through
    // the channel's own callback.
    MMVSetCallback(nullptr, nullptr);
    g_events = 0;
    tagMMV* mmv = Channel();
    mmv->pfnEventCallback.store(CountEvents);
    mmv->pEventUser.store(reinterpret_cast<void*>(0x77));
    mmv->enCaptureType = MMV_CAPTURE_DATA;
    mmv->uiOpenSwitch = 1;
    FakeVimoFail("VIMO_V_Capture_Create", 5);
    // For a data capture there is no fallback: the open fails, one event is sent and no opened bit
    // is set.
    EXPECT_EQ(OpenCapture(mmv), 0u);
    EXPECT_EQ(g_events, 1);
    EXPECT_EQ(mmv->uiOpenedStatus, 0u);
    EXPECT_TRUE(Logged("err>VIMO_V_Capture_Create:ret(5)"));

    // A camera that cannot be enumerated becomes a default capture, without an event.
    FakeVimoFail("VIMO_V_Capture_Create", 0);
    mmv->enCaptureType = MMV_CAPTURE_CAMERA;
    ASSERT_EQ(OpenCapture(mmv), 1u);
    EXPECT_EQ(mmv->enCaptureType, static_cast<uint32_t>(MMV_CAPTURE_DEFAULT));
    // Still 1: falling back because the camera cannot be enumerated is logged but sends no event.
    EXPECT_EQ(g_events, 1);
    EXPECT_TRUE(Logged("err>capture change:from 3 to 1"));
    mmv->uiOpenSwitch = 0;
    ASSERT_EQ(CloseCapture(mmv), 1u);

    // A camera on which the engine cannot create a capture: event 11, then a default capture.
    FakeVimoSetCameras({{"Cam", "usb-9", {{640, 480, 30, 1}}, false}});
    FakeVimoClearCalls();
    // The type has to be set again because the fallback above changed it to the default one on the
    // channel itself.
    mmv->enCaptureType = MMV_CAPTURE_CAMERA;
    mmv->uiOpenSwitch = 1;
    int creates = 0;
    FakeVimoFail("VIMO_V_Capture_Create", 6);
    EXPECT_EQ(OpenCapture(mmv), 0u);  // and the default one is refused too
    // Two attempts, first with the camera and then the default capture. Each refusal sends an
    // event, which takes the count from 1 to 3.
    creates = static_cast<int>(FakeVimoCalls("VIMO_V_Capture_Create").size());
    EXPECT_EQ(creates, 2);
    EXPECT_EQ(g_events, 3);
    EXPECT_EQ(mmv->enCaptureType, static_cast<uint32_t>(MMV_CAPTURE_DEFAULT));
    // The id and the current channel still name the camera that was tried, although the open
    // failed.
    EXPECT_STREQ(g_acCurrCaptureID, "usb-9");
    EXPECT_EQ(g_hMMVCurr.load(), mmv);
}

TEST_F(MmvCapture, CameraSettings) {
    Start();
    // The first entry fits the encoder's 640x480 at 20; its type 999 is there to be cut to 100.
    FakeVimoSetCameras({{"Cam", "usb-1", {{640, 480, 30, 999}, {1280, 720, 30, 1}}, false}});
    tagMMV* mmv = Channel();
    opened_.push_back(mmv);
    mmv->enCaptureType = MMV_CAPTURE_CAMERA;
    mmv->uiOpenSwitch = 1 | 4;
    mmv->uiEncWidth = 640;
    mmv->uiEncHeight = 480;
    mmv->uiEncFrameRate = 20;
    mmv->uiRotation = 2;
    // Any non-null address will do, as it just has to count as a registered local render during
    // the open. It is removed right after, so that it is never called.
    g_ExRenderCallBack[MMV_FRAME_LOCAL].store(reinterpret_cast<void*>(0x1));
    ASSERT_EQ(OpenCapture(mmv), 1u);
    g_ExRenderCallBack[MMV_FRAME_LOCAL].store(nullptr);
    EXPECT_STREQ(g_acCurrCaptureName, "Cam");
    EXPECT_EQ(g_hMMVCurr.load(), mmv);
    EXPECT_EQ(mmv->stCapability.uiWidth, 640u);
    EXPECT_EQ(mmv->stCapability.uiType, 100u);  // 999 stored as 100
    const auto create = FakeVimoCalls("VIMO_V_Capture_Create");
    ASSERT_EQ(create.size(), 1u);
    EXPECT_EQ(std::string(RecordOf<tagMMVENGINECAMERA>(create[0]).acUniqueName), "usb-1");
    const auto set = FakeVimoCalls("VIMO_V_Capture_SetParams");
    ASSERT_EQ(set.size(), 1u);
    const auto params = RecordOf<VIMO_V_CAPTURE_PARAMS>(set[0]);
    EXPECT_EQ(params.uiWidth, 640u);
    EXPECT_EQ(params.uiHeight, 480u);
    // The rate is the capability's 30 and not the encoder's wanted 20.
    EXPECT_EQ(params.uiFrameRate, 30u);
    // Rotation values 1, 2 and 3 stand for 90, 180 and 270 degrees; the cases below show 7 being
    // passed on unchanged.
    EXPECT_EQ(params.uiRotation, 180u);
    EXPECT_EQ(RecordOf<VIMO_V_CAPTURE_CHR_PARAMS>(FakeVimoCalls("VIMO_V_Capture_SetChrParams")[0]).auiWord[0], 33u);
    const auto hook = FakeVimoCalls("VIMO_V_DFX_SetHookCallback");
    ASSERT_EQ(hook.size(), 1u);
    EXPECT_EQ(hook[0].args[2], 1u);
    // The channel itself is the user value of the hook.
    EXPECT_EQ(hook[0].args[1], reinterpret_cast<uintptr_t>(mmv));

    // Bounds and rotation values of CaptureSetParams; a larger size while started stops and restarts.
    struct Case {
        VIMO_V_CAMERA_CAPABILITY cap;
        uint32_t rotation;
        // What the engine reports as its current settings, against which the new ones are
        // compared.
        VIMO_V_CAPTURE_PARAMS old;
        bool started;
        VIMO_V_CAPTURE_PARAMS expected;
        bool restart;
    };
    // 2000x1500 is cut to 1920x1200, which equals the old size, so no restart follows. 80x60 is
    // raised to 96x96, smaller than before, so none either. In the third row the size is equal but
    // the rate grows from 25 to 30, and that restarts. The last row grows in width but is not
    // started.
    const Case cases[] = {
        {{2000, 1500, 30, 1}, 0, {1920, 1200, 30, 0, 0}, true, {1920, 1200, 30, 0, 0}, false},
        {{80, 60, 15, 1}, 1, {640, 480, 30, 0, 0}, true, {96, 96, 15, 90, 0}, false},
        {{640, 480, 30, 1}, 7, {640, 480, 25, 0, 0}, true, {640, 480, 30, 7, 0}, true},
        {{800, 480, 30, 1}, 3, {640, 480, 30, 0, 0}, false, {800, 480, 30, 270, 0}, false},
    };
    for (const auto& c : cases) {
        // Width and rotation form the trace number: 80 and 1 give 80001.
        SCOPED_TRACE(c.cap.uiWidth * 1000 + c.rotation);
        FakeVimoClearCalls();
        FakeVimoSetCaptureParams(c.old);
        mmv->stCapability = c.cap;
        mmv->uiRotation = c.rotation;
        // The started bit is set by hand, without a running engine capture, since just the choice
        // between the two call sequences is tested.
        mmv->uiStartedStatus = c.started ? 1 : 0;
        EXPECT_EQ(CaptureSetParams(mmv), 0u);
        const auto p = RecordOf<VIMO_V_CAPTURE_PARAMS>(FakeVimoCalls("VIMO_V_Capture_SetParams").at(0));
        // The whole record is compared, so the last field, which the rows expect to be zero, is
        // covered too.
        EXPECT_EQ(memcmp(&p, &c.expected, sizeof p), 0);
        const std::vector<std::string> restart = {"VIMO_V_Capture_GetParams", "VIMO_V_Capture_Stop",
                                                  "VIMO_V_Capture_SetParams", "VIMO_V_Capture_SetChrParams",
                                                  "VIMO_V_Capture_Start"};
        const std::vector<std::string> plain = {"VIMO_V_Capture_GetParams", "VIMO_V_Capture_SetParams",
                                                "VIMO_V_Capture_SetChrParams"};
        // The order is part of the check: on a restart the stop comes before the new parameters,
        // and the start after both parameter calls.
        EXPECT_EQ(Names(), c.restart ? restart : plain);
    }
    mmv->uiStartedStatus = 0;
    FakeVimoFail("VIMO_V_Capture_SetChrParams", 2);
    EXPECT_EQ(CaptureSetParams(mmv), 0u);  // only logged
    FakeVimoFail("VIMO_V_Capture_SetParams", 2);
    // A refusal of the main parameters gives 1, unlike that of the additional ones just above.
    EXPECT_EQ(CaptureSetParams(mmv), 1u);
    FakeVimoFail("VIMO_V_Capture_SetParams", 0);

    // Adaptive steps raise the wanted rate to their largest (only with two or more, at most four read).
    ClearLines();
    mmv->uiCamWidth = 640;
    mmv->uiCamHeight = 480;
    mmv->uiCamFrameRate = 20;
    // The three steps allow 15, 30 and 25, so the wanted rate rises from 20 to 30.
    mmv->uiResolutionAdjNum = 3;
    mmv->astResolutionAdj[0].uiMaxFrameRate = 15;
    mmv->astResolutionAdj[1].uiMaxFrameRate = 30;
    mmv->astResolutionAdj[2].uiMaxFrameRate = 25;
    ASSERT_EQ(OpenCapture(mmv), 1u);
    EXPECT_TRUE(Logged("[input]ID:0,640 x 480 @ 30fps"));
    ClearLines();
    // With a single step the table is not used, although its first entry is still filled, and the
    // wanted 20 stays.
    mmv->uiResolutionAdjNum = 1;
    ASSERT_EQ(OpenCapture(mmv), 1u);
    EXPECT_TRUE(Logged("[input]ID:0,640 x 480 @ 20fps"));
    ClearLines();
    mmv->uiResolutionAdjNum = 1000;  // past the table: four entries read
    // The four entries are now 15, 30, 25 and 50. The count of 1000 must not lead past them, and
    // 50 is the largest.
    mmv->astResolutionAdj[3].uiMaxFrameRate = 50;
    ASSERT_EQ(OpenCapture(mmv), 1u);
    EXPECT_TRUE(Logged("[input]ID:0,640 x 480 @ 50fps"));

    // No fitting capability: the capture is deleted and the open fails.
    FakeVimoSetCameras({{"Cam", "usb-1", {{2000, 1500, 30, 1}}, false}});
    FakeVimoClearCalls();
    EXPECT_EQ(OpenCapture(mmv), 0u);
    EXPECT_EQ(mmv->hCapture, 0u);
    EXPECT_EQ(mmv->uiOpenedStatus & 1, 0u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Capture_Delete").size(), 1u);
}

TEST_F(MmvCapture, CloseDisconnectsDeletesAndClearsTheCurrentCamera) {
    Start();
    tagMMV* mmv = Capture(MMV_CAPTURE_DEFAULT);
    mmv->hEncChannel = 0x42;
    // Handle and connected flag are set by hand, which is enough for the close to attempt a
    // disconnect.
    mmv->bCaptureConnected = 1;
    g_hMMVCurr.store(reinterpret_cast<void*>(0x1234));  // another channel's camera
    strcpy(g_acCurrCaptureID, "other");
    FakeVimoFail("VIMO_V_Capture_Disconnect", 3);
    FakeVimoClearCalls();
    mmv->uiOpenSwitch = 0;
    ASSERT_EQ(CloseCapture(mmv), 1u);
    EXPECT_EQ(mmv->bCaptureConnected, 0u);  // cleared even though refused
    EXPECT_EQ(mmv->hCapture, 0u);
    // The close clears the current camera even though it was recorded for another channel.
    EXPECT_EQ(g_hMMVCurr.load(), nullptr);
    EXPECT_STREQ(g_acCurrCaptureID, "");
    // The engine calls come in a fixed order: the hook first, then the disconnect, and the delete
    // last, while the handle is still valid for the first two.
    EXPECT_EQ(Names(), (std::vector<std::string>{"VIMO_V_DFX_SetHookCallback", "VIMO_V_Capture_Disconnect",
                                                 "VIMO_V_Capture_Delete"}));
    // A refused delete keeps the handle while the capture counts as closed.
    tagMMV* other = Capture(MMV_CAPTURE_DEFAULT);
    const VIMO_V_HANDLE handle = other->hCapture;
    FakeVimoFail("VIMO_V_Capture_Delete", 4);
    other->uiOpenSwitch = 0;
    ASSERT_EQ(CloseCapture(other), 1u);
    // The handle outlives the close in this case, so a non-zero handle does not prove an open
    // capture; the opened bit does.
    EXPECT_EQ(other->hCapture, handle);
    EXPECT_EQ(other->uiOpenedStatus & 1, 0u);
    FakeVimoFail("VIMO_V_Capture_Delete", 0);

    // Multi-stream: a refused connect leaves an up-stream unconnected, and every up-stream is tried.
    tagMMV* svc = Channel();
    svc->bSvc = 1;
    svc->enCaptureType = MMV_CAPTURE_DEFAULT;
    svc->uiOpenSwitch = 1;
    // Three of the four up-streams get an encoder handle. The fourth keeps none and must never be
    // connected.
    for (int i = 0; i < 3; ++i) svc->astSvcUpStream[i].hEncChannel = 0x100 + i;
    FakeVimoFail("VIMO_V_Capture_Connect", 3);
    FakeVimoClearCalls();
    // Refused connects do not fail the open.
    ASSERT_EQ(OpenCapture(svc), 1u);
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Capture_Connect").size(), 3u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(svc->astSvcUpStream[i].bConnectedToCapture, 0u);
    svc->astSvcUpStream[1].bConnectedToCapture = 1;  // already connected: not connected again
    FakeVimoFail("VIMO_V_Capture_Connect", 0);
    FakeVimoClearCalls();
    ASSERT_EQ(OpenCapture(svc), 1u);
    // Up-stream 1 is marked as connected and the fourth has no encoder, which leaves two to
    // connect.
    EXPECT_EQ(FakeVimoCalls("VIMO_V_Capture_Connect").size(), 2u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(svc->astSvcUpStream[i].bConnectedToCapture, 1u);
    EXPECT_EQ(svc->astSvcUpStream[3].bConnectedToCapture, 0u);
    svc->uiOpenSwitch = 0;
    // The disconnect has been scripted to fail since the start of this test and must work again
    // for the multi-stream close.
    FakeVimoFail("VIMO_V_Capture_Disconnect", 0);
    ASSERT_EQ(CloseCapture(svc), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(svc->astSvcUpStream[i].bConnectedToCapture, 0u);
}

TEST_F(MmvCapture, ProjectionFramesFollowTheSizeRules) {
    Start();
    {
        std::lock_guard<std::mutex> hold(g_source.lock);
        // The open's size query takes the first entry. The thread's passes then see 64x48, 32x16
        // twice and 64x48, and the last size repeats. Going back up to 64x48 is the growing pass,
        // which hands nothing over.
        g_source.sizes = {{64, 48}, {64, 48}, {32, 16}, {32, 16}, {64, 48}};
    }
    tagMMV* mmv = Channel();
    opened_.push_back(mmv);
    mmv->enCaptureType = MMV_CAPTURE_SARVO_AUX;
    mmv->pfnCaptureData = FrameFunction;
    mmv->uiEncFrameRate = 100;  // 10 ms passes
    mmv->uiOpenSwitch = 1;
    ASSERT_EQ(OpenCapture(mmv), 1u);  // asks the size: (null, 0, 0) → 64 x 48
    mmv->uiStartSwitch = 1;
    ASSERT_EQ(StartCapture(mmv), 1u);
    // The capture thread may have fed its first frame already.
    const auto names = Names();
    ASSERT_GE(names.size(), 2u);
    // Just the first two names are compared, since frames may already follow them.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2),
              (std::vector<std::string>{"VIMO_V_Capture_Create", "VIMO_V_Capture_Start"}));
    const auto inputs = WaitInputs(5);
    ASSERT_GE(inputs.size(), 5u);
    mmv->uiStartSwitch = 0;
    ASSERT_EQ(StopCapture(mmv), 1u);
    // Unchanged size: the buffer's recorded length, width x height x 3.
    EXPECT_EQ(inputs[0].args[1], static_cast<uint64_t>(VIMO_V_FORMAT_I420));
    EXPECT_EQ(inputs[0].args[2], 64u);
    EXPECT_EQ(inputs[0].args[3], 48u);
    // The length is 9216, twice the 4608 that the frame function returned, because an unchanged
    // size uses the recorded buffer length.
    EXPECT_EQ(inputs[0].args[5], 64u * 48 * 3);
    EXPECT_EQ(inputs[0].record[0], 0x5A);
    // Smaller: the buffer is kept, the length is the new I420 length.
    EXPECT_EQ(inputs[1].args[2], 32u);
    // 32 x 16 x 3 / 2 is 768, and the address checked next shows that the larger buffer is still
    // in use.
    EXPECT_EQ(inputs[1].args[5], 32u * 16 * 3 / 2);
    EXPECT_EQ(inputs[1].args[4], inputs[0].args[4]);
    // Larger again: no hand-over on the growing pass; a new buffer and the I420 length afterwards.
    bool grown = false;
    for (const auto& call : inputs)
        if (call.args[2] == 64 && call.args[5] == 64u * 48 * 3 / 2) grown = true;
    // A 64-wide frame of 4608 bytes can come only from the time after growing, since the first one
    // had 9216.
    EXPECT_TRUE(grown);
    EXPECT_TRUE(Logged("change from 64 x 48 to 32 x 16, [MEMORY]keep memory!"));
    EXPECT_TRUE(Logged("change from 32 x 16 to 64 x 48"));
    EXPECT_EQ(mmv->stCapability.uiWidth, 64u);  // the last size written back
    std::lock_guard<std::mutex> hold(g_source.lock);
    EXPECT_EQ(std::get<0>(g_source.calls[0]), false);  // the open's size query
}

// A projection source that writes 24-bit pixels filling the buffer (the Windows program's capture) has its frames
// handed over as such, width x height x 3 bytes, at every size, for the engine to convert: the buffer has room for
// them whatever the size before.
TEST_F(MmvCapture, ProjectionFramesOf24BitPixelsAreHandedOverAsSuch) {
    Start();
    {
        std::lock_guard<std::mutex> hold(g_source.lock);
        // The final 96x64 is larger than any size before it, so the buffer really has to grow;
        // 32x16 in between tests that it is kept when shrinking.
        g_source.sizes = {{64, 48}, {64, 48}, {32, 16}, {32, 16}, {96, 64}};
        // Six half bytes a pixel give 64 x 48 x 6 / 2 = 9216 bytes, twice the I420 length, which
        // is what marks the frame as 24-bit.
        g_source.halfBytes = 6;
    }
    tagMMV* mmv = Channel();
    opened_.push_back(mmv);
    mmv->enCaptureType = MMV_CAPTURE_SARVO_AUX;
    mmv->pfnCaptureData = FrameFunction;
    mmv->uiEncFrameRate = 100;
    mmv->uiOpenSwitch = 1;
    ASSERT_EQ(OpenCapture(mmv), 1u);
    mmv->uiStartSwitch = 1;
    ASSERT_EQ(StartCapture(mmv), 1u);
    const auto inputs = WaitInputs(5);
    mmv->uiStartSwitch = 0;
    ASSERT_EQ(StopCapture(mmv), 1u);
    // Checked after the stop, so a short list does not end the test with the thread running.
    ASSERT_GE(inputs.size(), 5u);
    std::set<uint64_t> widths;
    for (const auto& call : inputs) {
        SCOPED_TRACE(std::to_string(call.args[2]) + " x " + std::to_string(call.args[3]));
        EXPECT_EQ(call.args[1], static_cast<uint64_t>(VIMO_V_FORMAT_RGB24));
        EXPECT_EQ(call.args[5], call.args[2] * call.args[3] * 3);
        ASSERT_EQ(call.record.size(), call.args[5]);
        // The last byte carries the source's fill value, so the frame was written to its full
        // length.
        EXPECT_EQ(call.record.back(), 0x5A);
        widths.insert(call.args[2]);
    }
    // Each size must have been handed over at least once, the grown one included.
    EXPECT_EQ(widths, (std::set<uint64_t>{32, 64, 96}));
}

TEST_F(MmvCapture, ProjectionStartingAtZeroAsksAgainAtOnce) {
    Start();
    tagMMV* mmv = Channel();
    opened_.push_back(mmv);
    mmv->enCaptureType = MMV_CAPTURE_SARVO_AUX;
    mmv->pfnCaptureData = FrameFunction;
    mmv->uiEncFrameRate = 2;  // 500 ms between passes: only the growing pass may go without waiting
    mmv->uiOpenSwitch = 1;
    mmv->uiStartSwitch = 1;
    ASSERT_EQ(OpenCapture(mmv), 1u);
    // Cleared after the open and before the start, so the thread begins with no size and no
    // buffer.
    mmv->stCapability = {};  // the application had nothing to show at the open
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(StartCapture(mmv), 1u);
    ASSERT_EQ(WaitInputs(1).size(), 1u);
    // One wait between passes would take 500 ms. A frame within 450 ms shows that the pass which
    // learned the size was followed by the next one without a wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 450ms);
    std::lock_guard<std::mutex> hold(g_source.lock);
    ASSERT_GE(g_source.calls.size(), 3u);
    // Call 0 was the open's query. Call 1 is the thread asking with no buffer and a size of 0 x 0,
    // and call 2 comes with a buffer made for 64 x 48.
    EXPECT_EQ(g_source.calls[1], std::make_tuple(false, 0, 0));
    EXPECT_EQ(g_source.calls[2], std::make_tuple(true, 64, 48));
}

TEST_F(MmvCapture, BadAnswersOfTheFrameFunction) {
    Start();
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> sizes;
        int32_t result;
        const char* text;
        bool none;  // no frame at all is handed over
    };
    // The open takes the first size of each row, and the thread sees what follows. 64 x -5 x 3 / 2
    // gives the logged -480. After shrinking to 32x16 a frame needs 768 bytes, so 100 are too few.
    // The row with nothing written just waits for a line showing that the loop was entered.
    const Case cases[] = {
        {"zero width", {{64, 48}, {0, 48}}, -1, "err>callback err,len 0, 0 x 48", true},
        {"negative height", {{64, 48}, {64, -5}}, -1, "err>callback err,len -480, 64 x -5", true},
        // The short pass hands nothing over; later passes of the same size do (a positive count is a frame).
        {"too few bytes after shrinking", {{64, 48}, {32, 16}}, 100, "err>callback not match,len 100, 32 x 16",
         false},
        {"nothing written", {{64, 48}}, 0, "enter capture loop", true},
        {"size beyond any buffer", {{64, 48}, {70000, 70000}}, -1, "err>callback err", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> hold(g_source.lock);
            g_source.sizes = c.sizes;
            g_source.next = 0;
            g_source.result = c.result;
        }
        // Cleared before the capture starts; otherwise a line from the previous row could end the
        // wait below.
        ClearLines();
        FakeVimoClearCalls();
        tagMMV* mmv = Capture(MMV_CAPTURE_SARVO_AUX, true, [](tagMMV* m) {
            m->pfnCaptureData = FrameFunction;
            m->uiEncFrameRate = 200;
        });
        EXPECT_TRUE(WaitLogged(c.text));
        // At 200 frames a second a pass takes 5 ms, so this leaves time for several more passes
        // that could wrongly hand a frame over.
        std::this_thread::sleep_for(30ms);
        mmv->uiStartSwitch = 0;
        ASSERT_EQ(StopCapture(mmv), 1u);
        if (c.none) {
            EXPECT_TRUE(FakeVimoCalls("VIMO_V_Capture_InputDataAt").empty());
        }
    }
}

TEST_F(MmvCapture, WithoutFrameFunctionTheThreadEnds) {
    Start();
    for (uint32_t type : {MMV_CAPTURE_DATA, MMV_CAPTURE_SARVO_AUX}) {
        ClearLines();
        tagMMV* mmv = Capture(type, true);
        // The start itself succeeds, as the helper checks; the missing function is noticed on the
        // thread and shows up in the log.
        EXPECT_TRUE(WaitLogged("err>no frame function for capture type:" + std::to_string(type)));
        mmv->uiStartSwitch = 0;
        EXPECT_EQ(StopCapture(mmv), 1u);  // joins the ended thread
    }
    EXPECT_TRUE(FakeVimoCalls("VIMO_V_Capture_InputDataAt").empty());
}

TEST_F(MmvCapture, KeepAlivePairs) {
    Start();
    LoopbackPair pair;
    Receiver& rtp = pair.rtp;
    Receiver& rtcp = pair.rtcp;
    tagMMVMEDIASOCKET& socks = pair.socks;
    // The length is given explicitly because the packet contains zero bytes, at which a plain
    // literal would end.
    const std::string keep_alive("\x80\x78\0\0\0\0\0\0\0\0\0\0", 12);
    {
        SCOPED_TRACE("empty capture: no engine start, a pair per interval");
        tagMMV* mmv = Capture(MMV_CAPTURE_EMPTY, true, [&](tagMMV* m) {
            m->pstMediaSocket = &socks;
            m->bSocketByCaller = 1;  // the test's own pair
            m->uiEncFrameRate = 100;
        });
        // The same 12 bytes must arrive on both sockets, and two rounds show that the sending
        // repeats.
        EXPECT_EQ(rtp.Take(2), (std::vector<std::string>{keep_alive, keep_alive}));
        EXPECT_EQ(rtcp.Take(2), (std::vector<std::string>{keep_alive, keep_alive}));
        mmv->uiStartSwitch = 0;
        ASSERT_EQ(StopCapture(mmv), 1u);
        EXPECT_TRUE(FakeVimoCalls("VIMO_V_Capture_Start").empty());
        EXPECT_TRUE(FakeVimoCalls("VIMO_V_Capture_Stop").empty());
    }
    // Empties both sockets, so that the next block cannot count packets of the first capture as
    // its own.
    rtp.Take(100, 50);
    rtcp.Take(100, 50);
    {
        SCOPED_TRACE("data capture with no frame: a pair; a projection capture: nothing");
        {
            std::lock_guard<std::mutex> hold(g_source.lock);
            // A source that returns 0 has no frame to offer, which is the case in which a data
            // capture sends the pair instead.
            g_source.result = 0;
        }
        tagMMV* data = Capture(MMV_CAPTURE_DATA, true, [&](tagMMV* m) {
            m->pstMediaSocket = &socks;
            m->bSocketByCaller = 1;  // the test's own pair
            m->pfnCaptureData = FrameFunction;
            m->uiEncFrameRate = 100;
        });
        EXPECT_EQ(rtp.Take(1).size(), 1u);
        EXPECT_EQ(rtcp.Take(1).size(), 1u);
        data->uiStartSwitch = 0;
        ASSERT_EQ(StopCapture(data), 1u);
        // Needed for the check below that nothing arrives: a packet still queued from the data
        // capture would break it.
        rtp.Take(100, 50);
        // The type is changed between stop and start on the same open channel, so socket, source
        // and rate are the same and just the type makes the difference.
        data->enCaptureType = MMV_CAPTURE_SARVO_AUX;
        data->uiStartSwitch = 1;
        ASSERT_EQ(StartCapture(data), 1u);
        EXPECT_TRUE(rtp.Take(1, 150).empty());
        data->uiStartSwitch = 0;
        ASSERT_EQ(StopCapture(data), 1u);
    }
    {
        SCOPED_TRACE("no socket record: nothing sent, the thread keeps running");
        tagMMV* mmv = Capture(MMV_CAPTURE_EMPTY, true);
        // Eight or so passes' worth of time at 100 a second; the stop below must then still work
        // as usual.
        std::this_thread::sleep_for(80ms);
        mmv->uiStartSwitch = 0;
        ASSERT_EQ(StopCapture(mmv), 1u);
    }
}

TEST_F(MmvCapture, BlackFrames) {
    Start();
    struct Case {
        uint32_t w, h, ew, eh;
    };
    // Sizes are rounded up to a multiple of 16 and kept within 96x96 and 1920x1200: 1000 becomes
    // 1008 and 500 becomes 512, 0 becomes 96, 2000x1300 is cut to 1920x1200, and 640x480 is left
    // alone.
    const Case cases[] = {{1000, 500, 1008, 512}, {0, 0, 96, 96}, {2000, 1300, 1920, 1200}, {640, 480, 640, 480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        FakeVimoClearCalls();
        tagMMV* mmv = Channel();
        opened_.push_back(mmv);
        mmv->enCaptureType = MMV_CAPTURE_DEFAULT;
        mmv->uiEncWidth = c.w;
        mmv->uiEncHeight = c.h;
        mmv->uiEncFrameRate = 100;
        mmv->uiOpenSwitch = 1 | 4;
        mmv->uiStartSwitch = 1;
        ASSERT_EQ(OpenCapture(mmv), 1u);
        ASSERT_EQ(StartCapture(mmv), 1u);
        // Two frames are needed, as the last check compares the buffer addresses of both.
        const auto inputs = WaitInputs(2);
        mmv->uiStartSwitch = 0;
        ASSERT_EQ(StopCapture(mmv), 1u);
        ASSERT_GE(inputs.size(), 2u);
        EXPECT_EQ(inputs[0].args[1], static_cast<uint64_t>(VIMO_V_FORMAT_I420));
        EXPECT_EQ(inputs[0].args[2], c.ew);
        EXPECT_EQ(inputs[0].args[3], c.eh);
        ASSERT_EQ(inputs[0].record.size(), c.ew * c.eh * 3 / 2);
        EXPECT_EQ(inputs[0].record[0], 0);
        // In I420 the w x h luma bytes come first and the chroma follows. Luma 0 with chroma 128
        // is black; chroma 0 would give a colour cast.
        EXPECT_EQ(inputs[0].record[c.ew * c.eh], 128);
        EXPECT_EQ(inputs[0].record.back(), 128);
        EXPECT_EQ(inputs[0].args[4], inputs[1].args[4]);  // prepared once, handed over unchanged
    }
    // Without an encoder to open the local render's rectangle is used.
    tagMMV* mmv = Channel();
    mmv->enCaptureType = MMV_CAPTURE_DEFAULT;
    mmv->stLclRect = {0, 0, 352, 288};
    // The encoder bit is left out, which is what makes the open take the size from the rectangle.
    // The rate then comes out as 15.
    mmv->uiOpenSwitch = 1;
    ASSERT_EQ(OpenCapture(mmv), 1u);
    EXPECT_EQ(mmv->stCapability.uiWidth, 352u);
    EXPECT_EQ(mmv->stCapability.uiFrameRate, 15u);
    mmv->uiOpenSwitch = 0;
    CloseCapture(mmv);
}

TEST_F(MmvCapture, Pictures) {
    Start();
    struct Case {
        const char* name;
        std::string bytes;  // empty: no file
        bool ends;          // the thread ends without frames
        uint32_t format, w, h;
    };
    const std::string good = Bmp(640, 480, 24, 640 * 480 * 3);
    // Two kinds of bad picture are told apart. Files that the reader refuses or cannot open fall
    // back to a black 96x96 I420 frame, while a readable picture of unsuitable size ends the
    // thread.
    const Case cases[] = {
        {"640x480 24-bit", good, false, VIMO_V_FORMAT_RGB24, 640, 480},
        {"650x480 ends the thread", Bmp(650, 480, 24, 650 * 480 * 3), true, 0, 0, 0},
        {"32-bit: black", Bmp(640, 480, 32, 640 * 480 * 4), false, VIMO_V_FORMAT_I420, 96, 96},
        {"8-bit: black", Bmp(64, 64, 8, 64 * 64), false, VIMO_V_FORMAT_I420, 96, 96},
        {"56 bytes: black", std::string(56, 'B'), false, VIMO_V_FORMAT_I420, 96, 96},
        {"missing: black", "", false, VIMO_V_FORMAT_I420, 96, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVimoClearCalls();
        ClearLines();
        const std::string path = dir_.file("p.bmp");
        // The same path is used by each row, so the file of the previous row has to go, or the
        // missing-file row would find it.
        unlink(path.c_str());
        if (!c.bytes.empty()) {
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before the capture opens it.
            std::ofstream(path, std::ios::binary) << c.bytes;
        }
        tagMMV* mmv = Channel();
        opened_.push_back(mmv);
        mmv->enCaptureType = MMV_CAPTURE_PICTURE;
        snprintf(mmv->acCaptureFile, sizeof mmv->acCaptureFile, "%s", path.c_str());
        mmv->uiEncFrameRate = 100;
        mmv->uiOpenSwitch = 1;  // no encoder: the local rectangle (0 x 0) sizes a black frame
        mmv->uiStartSwitch = 1;
        ASSERT_EQ(OpenCapture(mmv), 1u);
        ASSERT_EQ(StartCapture(mmv), 1u);
        if (c.ends) {
            EXPECT_TRUE(WaitLogged("err>bmp width or height error:650x480"));
            // The line may be logged before the thread is done; three more intervals at 100 a
            // second would show a frame that still slipped out.
            std::this_thread::sleep_for(30ms);
            EXPECT_TRUE(FakeVimoCalls("VIMO_V_Capture_InputDataAt").empty());
        } else {
            const auto inputs = WaitInputs(1);
            ASSERT_FALSE(inputs.empty());
            EXPECT_EQ(inputs[0].args[1], c.format);
            EXPECT_EQ(inputs[0].args[2], c.w);
            EXPECT_EQ(inputs[0].args[3], c.h);
            if (c.format == VIMO_V_FORMAT_RGB24) {
                // 640 x 480 x 3 bytes, the 24-bit length.
                EXPECT_EQ(inputs[0].args[5], 921600u);
                // The pixels are handed over as they stand in the file after the 54 header bytes,
                // with the rows still bottom first.
                EXPECT_EQ(inputs[0].record, std::vector<uint8_t>(good.begin() + 54, good.end()));
            }
        }
        mmv->uiStartSwitch = 0;
        ASSERT_EQ(StopCapture(mmv), 1u);
    }
}

TEST_F(MmvCapture, BmpReader) {
    struct Case {
        const char* name;
        std::string bytes;
        int32_t result;
        const char* text;
    };
    // The minimum size is 54 header bytes plus the pixels, so 16x16 needs 54 + 768 = 822 and a
    // file of 754 is refused. 57 bytes, one pixel, is the smallest file accepted, and 56 fails
    // before the header counts. Width and height are refused just past 1920 and 1200, at zero and
    // when negative.
    const Case cases[] = {
        {"good 16x16", Bmp(16, 16, 24, 768), 0, "file length ok:822 >= minsize(822)"},
        {"truncated pixels", Bmp(16, 16, 24, 700), -1, "err>file too short:754 < minsize(822)"},
        {"57 bytes", Bmp(1, 1, 24, 3), 0, "file length ok:57"},
        {"56 bytes", std::string(56, '\0'), -1, "err>file too short:56 <= "},
        {"top-down", Bmp(16, -16, 24, 768), -1, "err>some param not ok:width(16), height(-16), bitcount(24)"},
        {"8-bit", Bmp(16, 16, 8, 768), -1, "bitcount(8)"},
        {"32-bit", Bmp(16, 16, 32, 1024), -1, "bitcount(32)"},
        {"oversized", Bmp(1921, 16, 24, 1921 * 48), -1, "width(1921)"},
        {"too tall", Bmp(16, 1201, 24, 16 * 1201 * 3), -1, "height(1201)"},
        {"zero width", Bmp(0, 16, 24, 100), -1, "width(0)"},
        {"pixel offset outside the file", Bmp(16, 16, 24, 768, 0xFFFFFF00u), 0, "file length ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLines();
        const std::string path = dir_.file("r.bmp");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        ST_MMV_BMP_INFO info{};
        // Eight bytes more than the length passed to the reader, filled with 0xEE, so that writing
        // past the limit is noticed.
        std::vector<uint8_t> buffer(768 + 8, 0xEE);
        EXPECT_EQ(VideoBmpReader(path.c_str(), buffer.data(), 768, &info), c.result);
        EXPECT_TRUE(Logged(c.text));
        // The comparison reads 768 pixel bytes from the file image, which the accepted 57-byte
        // file does not have. The row with the false pixel offset does get here, and shows that
        // the pixels are taken from byte 54 whatever the header claims.
        if (c.result == 0 && info.uiWidth == 16) {
            EXPECT_EQ(0, memcmp(buffer.data(), c.bytes.data() + 54, 768));
            EXPECT_EQ(buffer[768], 0xEE);  // bounded by the given length
        }
    }
    ST_MMV_BMP_INFO info{};
    // A missing path or a missing record is refused with -1, while a missing buffer is allowed, as
    // the check at the end shows.
    EXPECT_EQ(VideoBmpReader(nullptr, nullptr, 0, &info), -1);
    EXPECT_EQ(VideoBmpReader("x", nullptr, 0, nullptr), -1);
    EXPECT_TRUE(Logged("err>input is null"));
    EXPECT_EQ(VideoBmpReader(dir_.file("none").c_str(), nullptr, 0, &info), -1);
    EXPECT_TRUE(Logged("err>open file err"));
    // Checking only: no buffer, the record filled.
    const std::string path = dir_.file("c.bmp");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << Bmp(32, 16, 24, 32 * 16 * 3);
    EXPECT_EQ(VideoBmpReader(path.c_str(), nullptr, 0, &info), 0);
    // The values come from the file's header, so a caller can learn the size first and provide a
    // buffer afterwards.
    EXPECT_EQ(info.uiWidth, 32u);
    EXPECT_EQ(info.uiHeight, 16u);
    EXPECT_EQ(info.uiBitCount, 24u);
}

// Keeps the arguments of the latest forwarded frame and the number of calls. It has no lock
// because the test calls the callbacks directly on its own thread.
struct Forwarded {
    uint32_t calls = 0, ssrc = 0, w = 0, h = 0, length = 0;
    uint8_t* data = nullptr;
};
Forwarded g_fwd;
void LocalOut(uint32_t w, uint32_t h, uint8_t* data, uint32_t length) {
    ++g_fwd.calls;
    g_fwd.w = w;
    g_fwd.h = h;
    g_fwd.data = data;
    g_fwd.length = length;
}
// Adds the stream number and leaves the rest to LocalOut, so these frames raise the same call
// count.
void SvcOut(uint32_t ssrc, uint32_t w, uint32_t h, uint8_t* data, uint32_t length) {
    g_fwd.ssrc = ssrc;
    LocalOut(w, h, data, length);
}

TEST_F(MmvCapture, FrameCallbacks) {
    g_fwd = {};
    // The counters are global and keep their values between tests, so the exact counts below need
    // them at zero.
    g_stCBFrameCount.uiLocal = 0;
    g_stCBFrameCount.uiData = 0;
    g_stCBFrameCount.uiSvc = 0;
    uint8_t pixels[6] = {};
    // 2 x 1 pixels of three bytes each make the length of 6.
    VIMO_V_FRAME frame{77, 2, 1, pixels, 6};
    MMVSetExRenderCallBack(nullptr, nullptr, nullptr);
    CallbackLocalFrame(0, 1, &frame);  // nothing registered: only counts
    EXPECT_EQ(g_fwd.calls, 0u);
    EXPECT_EQ(g_stCBFrameCount.uiLocal.load(), 1u);
    // The same function fills all three slots, so the shared count shows whether a frame was
    // forwarded from any of them.
    MMVSetExRenderCallBack(LocalOut, LocalOut, LocalOut);
    CallbackLocalFrame(0, 1, &frame);
    EXPECT_EQ(g_fwd.calls, 1u);
    EXPECT_EQ(g_fwd.data, pixels);  // by address
    EXPECT_EQ(g_fwd.length, 6u);
    CallbackRemoteFrame(0, 7, &frame);
    EXPECT_EQ(g_fwd.calls, 2u);
    CallbackLocalFrame(0, 1, nullptr);  // counted, not forwarded
    EXPECT_EQ(g_fwd.calls, 2u);
    // Three calls were counted: one with nothing registered, one forwarded and one without a
    // frame. The remote frame is not part of this counter.
    EXPECT_EQ(g_stCBFrameCount.uiLocal.load(), 3u);
    // The data counter: the first call resets to 1, then 19 more before the next reset.
    for (int i = 0; i < 21; ++i) CallbackDataFrame(0, 7, &frame);
    // Of the 21 calls the first sets 1, the next 19 bring it to 20, and the last resets it to 1.
    EXPECT_EQ(g_stCBFrameCount.uiData.load(), 1u);
    // The reset touches just the counter: all 21 frames were forwarded, on top of the 2 from
    // before.
    EXPECT_EQ(g_fwd.calls, 23u);
    MMVSetSVCFrameCallBack(SvcOut);
    CallbackSVCFrame(0x1234, 7, &frame);
    EXPECT_EQ(g_fwd.ssrc, 0x1234u);
    // The callbacks are global too and are taken out again, so later tests do not forward frames
    // into this record.
    MMVSetSVCFrameCallBack(nullptr);
    MMVSetExRenderCallBack(nullptr, nullptr, nullptr);
}

}  // namespace
