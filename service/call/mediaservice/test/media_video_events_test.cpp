// Video and data event translation: the rows of the event table drive the test (event and buffer in, the
// processed notification out), then the channel operations with the ready check, the device list, the CHR copy,
// the real-time stores and the quiet ids.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MediaCallBack.h"
#include "MediaNotify.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

// Feeds raw event ids and buffers into the video and data callback entry points and checks what
// comes out at a registered notify function. The fixture puts two fake stream handles on a
// session; Raise empties the shared capture list, calls the entry point of the chosen side and
// returns a copy of what Collect stored meanwhile. Events that are stored rather than told are
// checked through the session's parameters and the host log instead. Collect is registered in
// SetUp, so nothing can be captured before it has run.
std::mutex g_lock;
// Notifications are copied whole, but a pointer inside auWord is copied as a plain number, so it
// must not be followed once the entry point has returned.
std::vector<_CallBackParams> g_got;
// What the CHR pointer held while the notify call ran.
std::vector<uint8_t> g_chr;

// Raise reads the list as soon as the entry point returns, so the tests count on this function
// being called inside that call.
void Collect(void*, _CallBackParams* params) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_got.push_back(*params);
    // Type 112 carries a pointer in auWord[2] and its length in auWord[3]. The bytes have to be
    // taken here, because the memory is gone after the call. With a null pointer g_chr keeps what
    // it had.
    if (params->notifyType == 112 && params->auWord[2] != 0) {
        const uint8_t* copy = reinterpret_cast<const uint8_t*>(params->auWord[2]);
        g_chr.assign(copy, copy + params->auWord[3]);
    }
}

// The handle values are plain numbers with no object behind them. They have to differ from each
// other and from 0xEE, which serves below as a handle no session knows.
void* const kVideoHandle = reinterpret_cast<void*>(0xB1);
void* const kDataHandle = reinterpret_cast<void*>(0xD1);
// Stands for the session id in the expected words.
constexpr uintptr_t S = ~uintptr_t{0};

// A service object of its own (no engines) with one session holding a video and a data handle.
class MediaVideoEvents : public mediatest::ServiceWithSession {
protected:
    // The base part runs first because Session() is used right after it. Clearing the list last
    // drops whatever was collected during the setup.
    void SetUp() override {
        ServiceWithSession::SetUp();
        Session().SetVideoHandle(kVideoHandle);
        Session().SetDataHandle(kDataHandle);
        MEDIA_SetNotifyCallback(Collect, nullptr);
        g_got.clear();
    }
    // The notify function goes first, so nothing is collected while the session is taken apart.
    // The fake handles are replaced by null before the base teardown, which then does not meet
    // 0xB1 or 0xD1.
    void TearDown() override {
        MEDIA_SetNotifyCallback(nullptr, nullptr);
        Session().SetVideoHandle(nullptr);
        Session().SetDataHandle(nullptr);
        ServiceWithSession::TearDown();
    }
    // Starts from an empty list, so the size of the result counts the notifications of this one
    // event. The entry point is expected to return 0 even for ids that are ignored or unknown, so
    // the result list is the thing to check.
    std::vector<_CallBackParams> Raise(bool data, uint32_t event, const void* buf, uint32_t len) {
        g_got.clear();
        void* pv = const_cast<void*>(buf);
        EXPECT_EQ(0, data ? MEDIA_DoSecondVideoCallBack(kDataHandle, event, pv, len)
                          : MEDIA_DoVideoCallBack(kVideoHandle, event, pv, len));
        return g_got;
    }
};

// The silent-id test reuses this type with notifyType 0 and no words; there just the side and the
// event are read.
struct Row {
    bool data;
    uint32_t event;
    uint32_t notifyType;
    std::vector<uintptr_t> words; // words 1..; S is the session id
};

// Byte 8, byte 9 and the label of the I-frame request as word 2 (bytes 8 to 11).
constexpr uintptr_t Idr(uint8_t kind, uint8_t what, char label) {
    // Idr(1, 2, '1') is 0x01 | 0x0200 | 0x310000 | 0x31000000 = 0x31310201. The label goes through
    // uint8_t so that a negative char cannot spread ones into higher bits, and is widened before
    // the shift by 24 to stay out of an int's sign bit.
    return kind | what << 8 | uintptr_t{'1'} << 16 | uintptr_t(static_cast<uint8_t>(label)) << 24;
}

TEST_F(MediaVideoEvents, TableRowsGiveTheirNotifications) {
    // Six different values, so a word taken from the wrong place shows. Video event 14 expects 11,
    // 44, 22, 33, which are buffer words 0, 3, 1 and 2, then three zeros and 55, 66.
    const uint32_t buf[6] = {11, 22, 33, 44, 55, 66};
    // One event can give different types per side: 8 becomes 12 for video and 30 for data. Where
    // the type is shared, a word tells the sides apart, as 0x102 and 0x103 do for event 11. Events
    // 28 and 32 carry no session id, so their first word comes from the buffer.
    const Row rows[] = {
        {false, 8, 12, {S, 11, 22}},
        {true, 8, 30, {S, 11, 22}},
        {false, 10, 35, {S, Idr(1, 2, '1')}},
        {true, 10, 35, {S, Idr(2, 2, '2')}},
        {false, 16, 35, {S, Idr(1, 1, '1')}},
        {false, 17, 35, {S, Idr(1, 0, '1')}},
        {true, 17, 35, {S, Idr(2, 0, '2')}},
        {false, 11, 18, {S, 0x102}},
        {false, 12, 18, {S, 0x202}},
        {true, 11, 18, {S, 0x103}},
        {true, 12, 18, {S, 0x203}},
        {false, 13, 11, {S, 11 << 8}},
        {true, 13, 27, {S, 11 << 8}},
        {false, 14, 10, {S, 11, 44, 22, 33, 0, 0, 0, 55, 66}},
        {true, 14, 28, {S, 11, 0, 22, 33}},
        {false, 18, 32, {S, 0x102}},
        {true, 18, 32, {S, 0x103}},
        {false, 21, 32, {S, 0x104}},
        {false, 19, 33, {S}},
        {true, 19, 34, {S}},
        {false, 23, 40, {S, 1, 11}},
        {true, 23, 40, {S, 2, 11}},
        {false, 24, 41, {S, 1, 11}},
        {false, 25, 43, {S, 1}},
        {true, 25, 43, {S, 2}},
        {false, 26, 44, {S, 1, 11}},
        {false, 27, 45, {S, 1, 11}},
        {true, 27, 45, {S, 2, 11}},
        {false, 28, 46, {22, 33, 11}},
        {true, 28, 46, {22, 33, 11}},
        {false, 31, 113, {S, 11}},
        {false, 32, 49, {22, 33}},
        {false, 35, 50, {S}},
        {false, 36, 51, {S, 11, 22, 33, 44}},
        {false, 37, 52, {S}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.data ? "data " : "video ") + std::to_string(row.event));
        auto got = Raise(row.data, row.event, buf, sizeof(buf));
        // Ends the test when a row does not give exactly one notification, since got[0] is read
        // right below.
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(row.notifyType, got[0].notifyType);
        // Words the row does not list must be 0, so a stray value in a later word fails too. Video
        // event 35 lists just the id, and the rest is compared with 0.
        for (size_t i = 0; i < MEDIA_NTF_WORDS; ++i) {
            uintptr_t want = i < row.words.size() ? row.words[i] : 0;
            // The real id is known at run time, after the fixture has made its session, so the
            // table holds the all-ones mark and it is swapped here. No row can therefore expect
            // all ones as a real value.
            if (want == S) want = id;
            EXPECT_EQ(want, got[0].auWord[i]) << "word " << i + 1;
        }
    }
}

TEST_F(MediaVideoEvents, SilentIdsAndStoresSendNothing) {
    // Each row gets 192 * 24 = 4608 zero bytes, so the silence cannot come from a missing buffer.
    uint8_t report[192 * 24] = {};
    // An id means something on one side at a time: 21, 31 and 37 are silent for data but give
    // notifications for video in the table above. Video 22 and 34 are silent because they store
    // into the session.
    const Row silent[] = {
        {false, 20, 0, {}}, {false, 29, 0, {}}, {false, 33, 0, {}}, {false, 38, 0, {}}, {false, 1000, 0, {}},
        {true, 9, 0, {}},   {true, 20, 0, {}},  {true, 21, 0, {}},  {true, 29, 0, {}},  {true, 31, 0, {}},
        {true, 34, 0, {}},  {true, 37, 0, {}},  {false, 22, 0, {}}, {false, 34, 0, {}}, {true, 22, 0, {}},
    };
    for (const Row& row : silent) {
        SCOPED_TRACE(std::string(row.data ? "data " : "video ") + std::to_string(row.event));
        EXPECT_TRUE(Raise(row.data, row.event, report, sizeof(report)).empty());
    }
    EXPECT_TRUE(HostLog::Get().Has("EventId(31) not support !")) << "data 31 to 37 are unknown to the data side";
}

TEST_F(MediaVideoEvents, MissingOrShortBuffersAreNeverRead) {
    const uint8_t two[2] = {1, 2};
    // These ids need their buffer, so a null one must give no notification. Events 8 and 25,
    // checked further down, are told without one.
    for (uint32_t event : {13u, 14u, 15u, 18u, 21u, 23u, 24u, 26u, 27u, 28u, 31u, 32u, 36u}) {
        SCOPED_TRACE(event);
        EXPECT_TRUE(Raise(false, event, nullptr, 0).empty());
        // Event 13 needs a single byte, so two bytes are enough for it and the short case does not
        // apply.
        if (event != 13) {
            EXPECT_TRUE(Raise(false, event, two, sizeof(two)).empty()) << "two bytes";
        }
    }
    EXPECT_EQ(1u, Raise(false, 13, two, 1).size()) << "network quality reads one byte";
    // The frame size is still told, with 0 x 0.
    auto got = Raise(false, 8, nullptr, 0);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(12u, got[0].notifyType);
    EXPECT_EQ(0u, got[0].auWord[1]);
    EXPECT_TRUE(HostLog::Get().Has("pTmp is null"));
    // Re-invite reads nothing.
    EXPECT_EQ(1u, Raise(false, 25, nullptr, 0).size());
}

TEST_F(MediaVideoEvents, UnknownHandleOrSessionSendsNothing) {
    const uint32_t buf[4] = {1, 2, 3, 4};
    // Raise would pass the fixture's own handles, so the entry point is called directly here and
    // the list is emptied by hand.
    g_got.clear();
    for (uint32_t event : {8u, 10u, 11u, 13u, 14u, 15u, 19u, 23u, 25u, 28u, 30u, 31u, 35u, 36u, 37u}) {
        SCOPED_TRACE(event);
        // A handle that belongs to no session and a null handle both return 0, so the caller
        // cannot tell them from an event that was handled.
        EXPECT_EQ(0, MEDIA_DoVideoCallBack(reinterpret_cast<void*>(0xEE), event, const_cast<uint32_t*>(buf), 16));
        EXPECT_EQ(0, MEDIA_DoVideoCallBack(nullptr, event, const_cast<uint32_t*>(buf), 16));
    }
    EXPECT_TRUE(g_got.empty());
    EXPECT_TRUE(HostLog::Get().Has("The hMMV is NULL"));
}

TEST_F(MediaVideoEvents, FrameSizeKeepsTheLow16Bits) {
    // The first word is 0x10780, or 67456; its low 16 bits are 0x0780 = 1920, the width that must
    // come out.
    const uint32_t buf[2] = {1920 | 1u << 16, 1080};
    auto got = Raise(false, 8, buf, sizeof(buf));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(1920u, got[0].auWord[1]);
    EXPECT_EQ(1080u, got[0].auWord[2]);
    EXPECT_TRUE(HostLog::Get().Has("framesize change:1920 x 1080"));
}

TEST_F(MediaVideoEvents, CodecNameIsBoundedByItsField) {
    // A name of 30 letters comes through whole. One letter more gives an empty name, not one cut
    // to 30.
    struct Case {
        uint32_t type;
        std::string name;
        uint8_t wantType;
        std::string want;
    } cases[] = {{1, "H264", 1, "H264"}, {2, std::string(30, 'x'), 2, std::string(30, 'x')},
                 {7, std::string(31, 'y'), 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four bytes of type, the name, and one byte that stays 0 and ends the text: "H264" makes
        // 4 + 4 + 1 = 9 bytes.
        std::vector<uint8_t> buf(4 + c.name.size() + 1, 0);
        memcpy(buf.data(), &c.type, 4);
        memcpy(buf.data() + 4, c.name.data(), c.name.size());
        auto got = Raise(true, 15, buf.data(), static_cast<uint32_t>(buf.size()));
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(19u, got[0].notifyType);
        EXPECT_EQ(3, *MediaNtfByte(got[0], 8)) << "data";
        EXPECT_EQ(c.wantType, *MediaNtfByte(got[0], 9));
        EXPECT_EQ(c.want, std::string(reinterpret_cast<const char*>(MediaNtfByte(got[0], 10))));
    }
    // A name that does not end inside the buffer is left out.
    uint8_t open[12] = {1, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    auto got = Raise(false, 15, open, sizeof(open));
    // The event is still told; it arrives with an empty text at byte 10.
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0, *MediaNtfByte(got[0], 10));
}

TEST_F(MediaVideoEvents, DataOpenWithVideoStartedTellsVideoAndDataReady) {
    // The run states are set by hand so that opening the data stream is the last step missing. The
    // one event then gives two notifications in a fixed order, type 29 for the operation and type
    // 31 for both streams being ready.
    Session().SetDataRunState(4);
    Session().SetVideoRunState(2);
    Session().SetVideoRunState(6);
    auto got = Raise(true, 0, nullptr, 0);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(29u, got[0].notifyType);
    EXPECT_EQ(id, got[0].auWord[0]);
    EXPECT_EQ(1, *MediaNtfByte(got[0], 8)) << "open";
    EXPECT_EQ(1, *MediaNtfByte(got[0], 16)) << "local";
    EXPECT_EQ(31u, got[1].notifyType);
    EXPECT_EQ(id, got[1].auWord[0]);
    EXPECT_EQ(0u, got[1].auWord[1]);
    EXPECT_EQ(2u, got[1].auWord[2]);
    EXPECT_EQ(1u, got[1].auWord[3]);
    EXPECT_TRUE(HostLog::Get().Has("[media state]video & data ready"));
}

// The same kind of step without the data side's state gives no type 31. The numbers differ by
// place: event 2 is told as 1 << 2 = 4 in byte 8, while the session's run state becomes 0x2.
TEST_F(MediaVideoEvents, VideoStartBeforeTheDataStreamIsOpenIsNotReady) {
    auto got = Raise(false, 2, nullptr, 0);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(3u, got[0].notifyType);
    EXPECT_EQ(4, *MediaNtfByte(got[0], 8)) << "start";
    EXPECT_EQ(0x2u, Session().GetVideoRunState());
}

TEST_F(MediaVideoEvents, OperationsCarryTheRenderWindowOfTheirSide) {
    void* local = reinterpret_cast<void*>(0x1111);
    void* remote = reinterpret_cast<void*>(0x2222);
    Session().GetVideoParamsPtr()->stLocalRender.hRender = local;
    Session().GetVideoParamsPtr()->stRemoteRender.hRender = remote;
    // Ids 0 to 3 act on the local window and 4 to 7 repeat the same four operations for the remote
    // one. Event 6 gives 1 << (6 % 4) = 4 in byte 8, the remote window in auWord[2] and 2 in byte
    // 16.
    for (uint32_t event = 0; event < 8; ++event) {
        SCOPED_TRACE(event);
        auto got = Raise(false, event, nullptr, 0);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(3u, got[0].notifyType);
        EXPECT_EQ(1u << (event % 4), *MediaNtfByte(got[0], 8));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(event < 4 ? local : remote), got[0].auWord[2]);
        EXPECT_EQ(event < 4 ? 1 : 2, *MediaNtfByte(got[0], 16));
    }
    // The windows are made-up addresses, so they are taken off the session before the teardown.
    Session().GetVideoParamsPtr()->stLocalRender.hRender = nullptr;
    Session().GetVideoParamsPtr()->stRemoteRender.hRender = nullptr;
}

TEST_F(MediaVideoEvents, CaptureDeviceChangeSendsTheListDuringTheCallOnly) {
    // The flag from the buffer comes back in auWord[3]. Without a camera the count and the list
    // word are both 0, yet the notification is still sent.
    const uint32_t lost = 1;
    auto got = Raise(false, 9, &lost, sizeof(lost));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(26u, got[0].notifyType);
    EXPECT_EQ(id, got[0].auWord[0]);
    EXPECT_EQ(0, *MediaNtfByte(got[0], 8)) << "no engine, no cameras";
    EXPECT_EQ(0u, got[0].auWord[2]);
    EXPECT_EQ(1u, got[0].auWord[3]);
    EXPECT_EQ(1u, Raise(false, 9, nullptr, 0).size()) << "no buffer: not lost";
}

TEST_F(MediaVideoEvents, ChrReportCopyIsHandedOverForTheCallAndFreed) {
    // The first word of the report picks the kind: 0 gives 66 and 5 gives 65.
    struct Case {
        uint32_t first;
        uintptr_t kind;
    } cases[] = {{0, 66}, {5, 65}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<uint8_t> report(412, 0x5A);
        memcpy(report.data(), &c.first, 4);
        // Collect leaves g_chr alone when no pointer arrives, so the bytes of the previous case
        // have to be dropped first.
        g_chr.clear();
        auto got = Raise(false, 30, report.data(), 412);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(112u, got[0].notifyType);
        EXPECT_EQ(c.kind, got[0].auWord[1]);
        EXPECT_EQ(412u, got[0].auWord[3]);
        // Compares all 412 bytes with the copy taken inside Collect; the pointer in got[0] cannot
        // be read any more at this point.
        EXPECT_EQ(report, g_chr);
    }
    EXPECT_TRUE(Raise(false, 30, std::vector<uint8_t>(411).data(), 411).empty()) << "short report";
}

TEST_F(MediaVideoEvents, RealTimeReportsReachTheSessionSilently) {
    tagMMVRTREPORT r;
    memset(&r, 0, sizeof(r));
    strcpy(r.acSendFramesize, "1280x720");
    strcpy(r.acSendProfile, "HP");
    r.uiSendFramerate = 15;
    r.uiRecvFramerate = 12;
    r.uiRecvPktLossNum = 3;
    r.auiValue[0] = 1;
    r.auiValue[1] = 2;
    r.uiDecPayloadType = 106;
    r.uiDecProfile = 0x10064;
    r.uiDecWidth = 640;
    EXPECT_TRUE(Raise(true, 22, &r, sizeof(r)).empty());
    const CMediaVideoParams& dataParams = *Session().GetDataParamsPtr();
    EXPECT_EQ("1280x720", dataParams.stRtInfo.stSend.acFramesize);
    EXPECT_EQ("HP", dataParams.stRtInfo.stSend.acProfile);
    EXPECT_EQ(15u, dataParams.stRtInfo.stSend.uiFramerate);
    EXPECT_EQ(12u, dataParams.stRtInfo.stRecv.uiFramerate);
    EXPECT_EQ(3u, dataParams.stRtInfo.stRecv.uiPktLossNum);
    // The two 32-bit values form one 64-bit number with the second on top: 2 << 32 | 1 =
    // 0x200000001.
    EXPECT_EQ(0x200000001ull, dataParams.stRtInfo.ullValue);
    EXPECT_EQ(106u, dataParams.stDecoder.uiPayloadType);
    // Just the low 16 bits of the profile are kept: 0x10064 becomes 0x64.
    EXPECT_EQ(0x64u, dataParams.stDecoder.usProfile);
    EXPECT_EQ(640u, dataParams.stDecoder.uiWidth);
    EXPECT_TRUE(HostLog::Get().Has("aux decoder profile"));
    EXPECT_EQ(0u, Session().GetVideoParamsPtr()->stRtInfo.stSend.uiFramerate) << "the main video is another stream";

    // A text filling its field is cut to the field; a short report is not read.
    memset(r.acSendFramesize, 'z', sizeof(r.acSendFramesize));
    EXPECT_TRUE(Raise(false, 22, &r, sizeof(r)).empty());
    EXPECT_EQ(std::string(32, 'z'), Session().GetVideoParamsPtr()->stRtInfo.stSend.acFramesize);
    // Changed to 99 so that a short report, if it were read, would replace the 15 stored just
    // before.
    r.uiSendFramerate = 99;
    EXPECT_TRUE(Raise(false, 22, &r, sizeof(r) - 1).empty());
    EXPECT_EQ(15u, Session().GetVideoParamsPtr()->stRtInfo.stSend.uiFramerate);

    // The main video's report is not taken once its encoder runs SVC; the SVC layers are.
    Session().GetVideoParamsPtr()->stEncoder.bSvc = 1;
    std::vector<tagMMVRTREPORT> layers(24, r);
    // Only the last of the 24 records is marked, so its values arrive when the array is taken up
    // to index 23. A length of 23 records must leave that entry at 0.
    layers[23].uiSendLayer = 7;
    layers[23].uiRecvFramerate = 30;
    EXPECT_TRUE(Raise(false, 22, layers.data(), sizeof(r)).empty());
    EXPECT_TRUE(HostLog::Get().Has("changed to SVC, so return!"));
    EXPECT_TRUE(Raise(false, 34, layers.data(), sizeof(r) * 23).empty()) << "short: not read";
    EXPECT_EQ(0u, Session().GetVideoParamsPtr()->astSvcRtInfo[23].stSend.uiLayer);
    EXPECT_TRUE(Raise(false, 34, layers.data(), sizeof(r) * 24).empty());
    EXPECT_EQ(7u, Session().GetVideoParamsPtr()->astSvcRtInfo[23].stSend.uiLayer);
    EXPECT_EQ(30u, Session().GetVideoParamsPtr()->astSvcRtInfo[23].stRecv.uiFramerate);
}

TEST_F(MediaVideoEvents, TmmbrIsToldAndStored) {
    // The third word is the bandwidth that is stored. By the table row for event 28 the
    // notification carries the words in the order 7, 900, 3.
    const uint32_t buf[3] = {3, 7, 900};
    auto got = Raise(false, 28, buf, sizeof(buf));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(900u, Session().GetVideoParamsPtr()->uiTmmbrBandwidth);
}

TEST_F(MediaVideoEvents, QuietIdsAreNotLogged) {
    // Id 34 is quiet for video but logged for data, where it is unknown. The null buffer shows
    // that logging does not depend on the data.
    struct Case {
        bool data;
        uint32_t event;
        bool logged;
    } cases[] = {{false, 13, false}, {false, 14, false}, {false, 22, false}, {false, 34, false},
                 {true, 13, false},  {true, 14, false},  {true, 22, false},  {true, 34, true},
                 {false, 8, true},   {true, 1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.data ? "data " : "video ") + std::to_string(c.event));
        // The log keeps growing across cases, so a line left by an earlier event could otherwise
        // match.
        HostLog::Get().Clear();
        Raise(c.data, c.event, nullptr, 0);
        char line[64];
        snprintf(line, sizeof(line), "event:%u", c.event);
        EXPECT_EQ(c.logged, HostLog::Get().Has(line));
    }
}

TEST_F(MediaVideoEvents, NoNotifyFunctionMeansNoTranslation) {
    MEDIA_SetNotifyCallback(nullptr, nullptr);
    const uint32_t buf[2] = {1, 2};
    // Both functions are called directly rather than through the entry points, whose result is 0
    // elsewhere in these tests. With no notify function set they return 1.
    EXPECT_EQ(1, GetMediaCallBack().MEDIA_VideoCallBackProc(kVideoHandle, 8, nullptr, buf, sizeof(buf)));
    EXPECT_EQ(1, GetMediaCallBack().MEDIA_DataCallBackProc(kDataHandle, 8, nullptr, buf, sizeof(buf)));
}

} // namespace
