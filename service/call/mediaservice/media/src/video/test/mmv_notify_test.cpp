// Engine messages turned into channel events: each message type with its record, once-only and counting rules,
// the module callback for camera changes, messages without data, unknown types and channels no longer listed.
#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoFire;

// Each test passes a message to NotifyFromVIMO, with the channel's address as a number, and checks
// the events raised, the channel's counters and flags, and the log. OnEvent stores every event in
// g_events under g_lock, with its data copied, and the tests read them through Events(), which
// copies the list under the same lock. SetUp empties the list and gives a fresh channel its
// callback, so each test starts with no events. The module callback for camera changes records
// into the same list and is told apart by its user pointer.
struct Event {
    MMV_HANDLE handle;
    uint32_t event;
    void* user;
    std::vector<uint8_t> data;
};
// Guards g_events; SetUp, OnEvent and Events() all take it before touching the list.
std::mutex g_lock;
std::vector<Event> g_events;

// The bytes are copied because the data pointer need not be valid after the callback returns. Null
// data leaves the vector empty, whatever the length says.
int32_t OnEvent(MMV_HANDLE h, uint32_t event, void* user, void* data, uint32_t length) {
    std::lock_guard<std::mutex> hold(g_lock);
    Event e{h, event, user, {}};
    if (data != nullptr) e.data.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    g_events.push_back(std::move(e));
    return 0;
}

// Returns a copy, so the caller can look through it without holding the lock.
std::vector<Event> Events() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_events;
}

// Reads the event's bytes as 32-bit words and drops an incomplete last one: 10 bytes would give 2
// words. With no data the memcpy is skipped, as an empty vector may hand out a null pointer.
std::vector<uint32_t> Words(const Event& e) {
    std::vector<uint32_t> words(e.data.size() / 4);
    if (!words.empty()) memcpy(words.data(), e.data.data(), words.size() * 4);
    return words;
}

class MmvNotify : public MmvTest {
protected:
    void SetUp() override {
        MmvTest::SetUp();
        {
            std::lock_guard<std::mutex> hold(g_lock);
            // The list is global and outlives the fixture, so events of the test before would
            // otherwise be counted here.
            g_events.clear();
        }
        // Has to come before Channel(), since no channel can be opened until the module is
        // started.
        Start();
        mmv_ = Channel();
        // The user pointer is stored before the callback, so a message that finds the callback
        // also finds its user pointer.
        mmv_->pEventUser.store(&user_);
        mmv_->pfnEventCallback.store(OnEvent);
        mmv_->uiCallId = 4242;
        mmv_->enCaptureType = MMV_CAPTURE_CAMERA;
    }
    // Passes the address of its own parameter, so the data is never null and is valid only during
    // the call. Tests for missing data call NotifyFromVIMO directly.
    void Notify(uint32_t type, uint32_t word) { NotifyFromVIMO(reinterpret_cast<uintptr_t>(mmv_), type, &word); }
    tagMMV* mmv_ = nullptr;
    int user_ = 0;
};

TEST_F(MmvNotify, DecodedSizeThenDecodeSuccessOnce) {
    // The width is in the low 16 bits and the height in the high 16: 1280 | (720 << 16) =
    // 47187200, which the event delivers as the two words 1280 and 720.
    Notify(VIMO_V_MSG_DECODE_SIZE_CHANGED, 1280u | (720u << 16));
    Notify(VIMO_V_MSG_DECODE_SIZE_CHANGED, 640u | (360u << 16));
    const auto events = Events();
    // Two messages give three events: the first size is followed by the decode success, the second
    // comes alone.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].handle, mmv_);
    EXPECT_EQ(events[0].event, static_cast<uint32_t>(MMV_FRAMESIZE_CHANGE));
    EXPECT_EQ(events[0].user, &user_);
    EXPECT_EQ(Words(events[0]), (std::vector<uint32_t>{1280, 720}));
    EXPECT_EQ(events[1].event, static_cast<uint32_t>(MMV_DECODE_SUCCESS));
    EXPECT_TRUE(events[1].data.empty());
    EXPECT_EQ(events[2].event, static_cast<uint32_t>(MMV_FRAMESIZE_CHANGE));
    EXPECT_EQ(Words(events[2]), (std::vector<uint32_t>{640, 360}));
    EXPECT_TRUE(Logged("VIMO_V_MSG_DECODE_SIZE_CHANGED(1280 x 720)"));
    EXPECT_TRUE(Logged("FRAMESIZE_CHANGE_MSG(640 x 360)"));
    EXPECT_EQ(CountLogged("MMV_DECODE_SUCCESS"), 1u);
}

TEST_F(MmvNotify, WithoutACallbackNothingIsRaisedNorMarked) {
    mmv_->pfnEventCallback.store(nullptr);
    Notify(VIMO_V_MSG_DECODE_SIZE_CHANGED, 1280u | (720u << 16));
    // The mark stays clear when nobody could be told, so a callback set later can still get the
    // decode success.
    EXPECT_EQ(mmv_->bDecodeSuccessReported.load(), 0u);
    // Key-frame requests are still counted and marked.
    for (int i = 0; i < 3; ++i) Notify(VIMO_V_MSG_IDR_REQUEST, 0);
    EXPECT_EQ(mmv_->uiIdrRequestCount.load(), 3u);
    EXPECT_EQ(mmv_->bIdrRequestPending.load(), 1u);
    mmv_->bKeyFrameAllowed.store(1);
    Notify(VIMO_V_MSG_IDR_RECIEVE, 0);
    // The flag is cleared only together with a raised event, as PeerKeyFrameRequest shows; here it
    // stays 1.
    EXPECT_EQ(mmv_->bKeyFrameAllowed.load(), 1u);
    mmv_->uiGrellMode1 = 1;
    Notify(VIMO_V_MSG_SENDER_TMMBR, 900);
    // The rate, in contrast, is stored even though no event could be raised.
    EXPECT_EQ(mmv_->uiLastFlowCtrlRate.load(), 900u);
    EXPECT_TRUE(Events().empty());
}

TEST_F(MmvNotify, KeyFrameRequestsAreCountedAndLoggedEveryHundred) {
    // The log lines come at 100 and 200; the last 50 requests are counted but not logged.
    for (int i = 0; i < 250; ++i) Notify(VIMO_V_MSG_IDR_REQUEST, 0);
    EXPECT_EQ(mmv_->uiIdrRequestCount.load(), 250u);
    EXPECT_EQ(mmv_->bIdrRequestPending.load(), 1u);
    EXPECT_EQ(CountLogged("NotifyFromVIMO VIMO_V_MSG_IDR_REQUEST:"), 2u);
    EXPECT_TRUE(Logged("VIMO_V_MSG_IDR_REQUEST:200"));
    EXPECT_TRUE(Events().empty());
}

TEST_F(MmvNotify, PeerKeyFrameRequest) {
    mmv_->bKeyFrameAllowed.store(1);
    // With this setting the peer's request is dropped: no event, and the flag keeps its 1. The two
    // other settings in the loop below raise the event and clear the flag.
    mmv_->uiForceIdrInfo = MMV_IDR_INFO_FORCE_OPEN;
    Notify(VIMO_V_MSG_IDR_RECIEVE, 0);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(mmv_->bKeyFrameAllowed.load(), 1u);
    EXPECT_TRUE(Logged("do not send MMV_IDR_REQUEST_RECEIVED"));
    for (uint32_t setting : {MMV_IDR_INFO_AUTO, MMV_IDR_INFO_FORCE_CLOSE}) {
        SCOPED_TRACE(setting);
        mmv_->uiForceIdrInfo = setting;
        // The round before cleared the flag, so it is set again to make the change visible.
        mmv_->bKeyFrameAllowed.store(1);
        Notify(VIMO_V_MSG_IDR_RECIEVE, 0);
        EXPECT_EQ(mmv_->bKeyFrameAllowed.load(), 0u);
        ASSERT_FALSE(Events().empty());
        EXPECT_EQ(Events().back().event, static_cast<uint32_t>(MMV_IDR_REQUEST_RECEIVED));
    }
}

TEST_F(MmvNotify, TmmbrRecords) {
    Notify(VIMO_V_MSG_RECV_TMMBR, 768);
    Notify(VIMO_V_MSG_BITRATE_REPORT, 1500);
    const auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, static_cast<uint32_t>(MMV_VIDEO_TMMBR_INFO));
    // The words are the capture type, the call id and the value from the message. The bitrate
    // report below has the same layout, but with 0 in place of the capture type.
    EXPECT_EQ(Words(events[0]), (std::vector<uint32_t>{MMV_CAPTURE_CAMERA, 4242, 768}));
    EXPECT_EQ(events[1].event, static_cast<uint32_t>(MMV_LOCAL_TMMBR_INFO));
    EXPECT_EQ(Words(events[1]), (std::vector<uint32_t>{0, 4242, 1500}));
}

TEST_F(MmvNotify, FlowControlOnlyInGrellModeAndOnChange) {
    Notify(VIMO_V_MSG_SENDER_TMMBR, 500);
    EXPECT_TRUE(Events().empty());
    // With both modes 0 the rate is not even remembered, so the 500 in the first case below still
    // counts as a change.
    EXPECT_EQ(mmv_->uiLastFlowCtrlRate.load(), 0u);
    const struct {
        uint32_t mode1, mode2, rate;
        bool raised;
    } cases[] = {{1, 0, 500, true}, {1, 0, 500, false}, {0, 1, 600, true}, {0, 1, 500, true}, {2, 2, 700, false}};
    size_t expected = 0;
    // Either mode raises the event, but only at the value 1, so the last case with 2 and 2 gives
    // none. A rate is compared with the one just before it: the second 500 is dropped, 600 is
    // raised, and so is the return to 500.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        mmv_->uiGrellMode1 = c.mode1;
        mmv_->uiGrellMode2 = c.mode2;
        Notify(VIMO_V_MSG_SENDER_TMMBR, c.rate);
        if (c.raised) {
            ++expected;
            ASSERT_EQ(Events().size(), expected);
            EXPECT_EQ(Events().back().event, static_cast<uint32_t>(MMV_SEND_FLOWCTRL_REQ));
            EXPECT_EQ(Words(Events().back()), std::vector<uint32_t>{c.rate});
        }
        // Also checked in rounds that raise nothing, to catch an extra event; the total ends at 3.
        EXPECT_EQ(Events().size(), expected);
    }
    EXPECT_TRUE(Logged("mmvProcessSendFlowCtrlReq, uiRate: 600 enMediaType: 0"));
}

TEST_F(MmvNotify, CameraChangeThroughTheEngineWideRegistration) {
    int moduleUser = 0;
    ASSERT_EQ(MMVSetCallback(OnEvent, &moduleUser), MMV_RESULT_OK);
    // MMVInit registered for message 100; the scripted engine fires it as the real one would.
    tagMMVENGINECAMERA camera{};
    strcpy(camera.acName, "Cam");
    strcpy(camera.acUniqueName, "usb-1");
    ASSERT_EQ(FakeVimoFire(VIMO_V_MSG_CAMERA_CHANGED, 0, &camera), 1);
    // No capture open: a null channel and not lost.
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].handle, nullptr);
    EXPECT_EQ(events[0].event, static_cast<uint32_t>(MMV_CAMERA_CHANGED));
    EXPECT_EQ(events[0].user, &moduleUser);
    EXPECT_EQ(Words(events[0]), std::vector<uint32_t>{0});
    EXPECT_TRUE(Logged("Capture Name:Cam, ID:usb-1"));

    // The current camera unplugged.
    g_hMMVCurr.store(mmv_);
    // The camera counts as lost when its unique name equals this ID. The event then carries the
    // channel now set as current, and the word 1.
    strcpy(g_acCurrCaptureID, "usb-1");
    FakeVimoFire(VIMO_V_MSG_CAMERA_CHANGED, 0, &camera);
    events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].handle, mmv_);
    EXPECT_EQ(Words(events[1]), std::vector<uint32_t>{1});
    EXPECT_TRUE(Logged("CurrCapture lost!"));

    // A record without terminators is read within its fields.
    tagMMVENGINECAMERA raw;
    // Leaves no terminating zero in either name, so reading must stop at the end of each field.
    // The name does not match "usb-1", hence the word 0 although a capture is still current.
    memset(&raw, 'z', sizeof raw);
    NotifyFromVIMO(0, VIMO_V_MSG_CAMERA_CHANGED, &raw);
    events = Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(Words(events[2]), std::vector<uint32_t>{0});

    // Without a module callback nothing is raised.
    MMVSetCallback(nullptr, nullptr);
    NotifyFromVIMO(0, VIMO_V_MSG_CAMERA_CHANGED, &camera);
    // The count stays at the three events raised before the callback was removed.
    EXPECT_EQ(Events().size(), 3u);
}

TEST_F(MmvNotify, BadMessages) {
    const struct {
        uint64_t user;
        uint32_t type;
        bool data;
        const char* log;
    } cases[] = {
        {0, VIMO_V_MSG_DECODE_SIZE_CHANGED, true, "pstMmv NULL !"},
        {0, VIMO_V_MSG_IDR_REQUEST, false, "pstMmv NULL !"},
        {0, VIMO_V_MSG_IDR_RECIEVE, false, "err>mmv is null"},
        {0, VIMO_V_MSG_RECV_TMMBR, true, "pstMmv is null!"},
        {0, VIMO_V_MSG_SENDER_TMMBR, true, "err>mmv is null"},
        {0, VIMO_V_MSG_BITRATE_REPORT, true, "pstMmv is null!"},
        {1, VIMO_V_MSG_CAMERA_CHANGED, false, "err>message 100 without data"},
        {1, VIMO_V_MSG_DECODE_SIZE_CHANGED, false, "err>message 400 without data"},
        {1, VIMO_V_MSG_RECV_TMMBR, false, "err>message 408 without data"},
        {1, VIMO_V_MSG_SENDER_TMMBR, false, "err>message 409 without data"},
        {1, VIMO_V_MSG_BITRATE_REPORT, false, "err>message 620 without data"},
        {1, VIMO_V_MSG_RECORDER_OVERFLOW, false, "Record error:600"},
        {1, VIMO_V_MSG_RECORDER_ERROR_UNKNOWN, false, "Record error:609"},
        {1, 777, false, "unknown:777"},
        {1, 0, false, "unknown:0"},
    };
    // Flow control is ignored unless a mode is on, so this lets the row for message 409 without
    // data reach the check it is meant for.
    mmv_->uiGrellMode1 = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Several rows expect the same text, so each needs an empty log to prove its own message.
        ClearLines();
        uint32_t word = 5;
        // Rows with user 0 pass a null channel, the others the open one. Data is either the
        // address of a valid word or null, so a row with data and no channel can only be refused
        // for the channel.
        NotifyFromVIMO(c.user == 1 ? reinterpret_cast<uintptr_t>(mmv_) : 0, c.type, c.data ? &word : nullptr);
        EXPECT_TRUE(Logged(c.log));
    }
    NotifyFromVIMO(reinterpret_cast<uintptr_t>(mmv_), 403, nullptr);
    // Checked once after all the rows: none of the bad messages may reach the callback.
    EXPECT_TRUE(Events().empty());
}

TEST_F(MmvNotify, MessagesForAChannelNoLongerListedAreDropped) {
    // Opened and closed by hand, since the test needs the address of a channel that is gone. Such
    // an address may only be looked up in the list of channels, not read through.
    MMV_HANDLE gone = nullptr;
    ASSERT_EQ(MMVOpenChannel(&gone), MMV_RESULT_OK);
    ASSERT_EQ(MMVCloseChannel(gone), MMV_RESULT_OK);
    uint32_t word = 1280u | (720u << 16);
    NotifyFromVIMO(reinterpret_cast<uintptr_t>(gone), VIMO_V_MSG_DECODE_SIZE_CHANGED, &word);
    // Needs no data in any case, so the missing channel is the only reason to drop it; this is the
    // message 401 in the log line below.
    NotifyFromVIMO(reinterpret_cast<uintptr_t>(gone), VIMO_V_MSG_IDR_REQUEST, nullptr);
    EXPECT_TRUE(Logged("err>message 401 for a channel that is not listed"));
    EXPECT_TRUE(Events().empty());
}

}  // namespace
