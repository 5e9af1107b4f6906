// Engine events to the caller: the registration slots, the raw wrapping of each event, the play-file choice
// between the plain and the Ex function, and events raised by the fake engines from their own threads.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "MediaAudio.h"
#include "MediaNotify.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"
#include "testkit/fake_media_engine.h"

using mediatest::HostLog;
using mediatest::WaitFor;

namespace {

// What a notify function saw: which function, its user pointer, the record and the thread.
struct Seen {
    int function;
    void* user;
    _CallBackParams params;
    std::thread::id thread;
};

// Events can arrive on an engine's own thread while the test thread reads, so g_seen is touched
// only with this lock held.
std::mutex g_seenLock;
std::vector<Seen> g_seen;

// The record is copied, so a test can read it after the notify function has returned. The thread
// id is taken inside the call because that is the only place where it names the thread that raised
// the event.
void Record(int function, void* user, _CallBackParams* params) {
    std::lock_guard<std::mutex> hold(g_seenLock);
    g_seen.push_back({function, user, *params, std::this_thread::get_id()});
}
// The numbers 1, 2 and 3 stand for PlainA, PlainB and ExFn. Tests compare them with Seen::function
// to tell which registered function was called.
void PlainA(void* user, _CallBackParams* params) { Record(1, user, params); }
void PlainB(void* user, _CallBackParams* params) { Record(2, user, params); }
void ExFn(void* user, _CallBackParams* params) { Record(3, user, params); }

// Hands out a copy, so a test can walk the records without the lock even if another thread still
// appends.
std::vector<Seen> SeenSoFar() {
    std::lock_guard<std::mutex> hold(g_seenLock);
    return g_seen;
}

// The slots are emptied first and the records last: in the other order an event arriving between
// the two steps could still reach a notify function and leave a record for the next test. The lock
// is taken after the setters have returned, so it is not held while the library is entered, and
// Record needs the same lock.
void ResetNotify() {
    MEDIA_SetNotifyCallback(nullptr, nullptr);
    MEDIA_SetNotifyCallbackEx(nullptr, nullptr);
    GetMediaPlayFileList().Clear();
    std::lock_guard<std::mutex> hold(g_seenLock);
    g_seen.clear();
}

// Each test starts and ends with empty slots and an empty play-file list.
class NotifySlots : public ::testing::Test {
protected:
    void SetUp() override { ResetNotify(); }
    void TearDown() override { ResetNotify(); }
};

class MediaNotify : public NotifySlots {};

int g_userA;
int g_userB;
int g_userEx;

TEST_F(MediaNotify, RawEventsCarryWholePointersPerMediaType) {
    ASSERT_EQ(0, MEDIA_SetNotifyCallback(PlainA, &g_userA));
    struct Row {
        uint32_t mediaType;
        uint32_t notifyType;
    };
    const Row rows[] = {{1, MEDIA_NTF_RAW_AUDIO}, {2, MEDIA_NTF_RAW_VIDEO}, {3, MEDIA_NTF_RAW_DATA}};
    char buffer[8] = {};
    // Both made-up addresses need more than 32 bits. A word that kept only the lower half would
    // turn 0x123456789abc into 0x56789abc and fail the comparison below.
    void* handle = reinterpret_cast<void*>(uintptr_t{0x123456789abcULL});
    void* user = reinterpret_cast<void*>(uintptr_t{0xfedcba987650ULL});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mediaType);
        // The reset also empties the slot, so PlainA has to be registered again for each row. In
        // return every row starts with no records and may expect exactly one.
        ResetNotify();
        ASSERT_EQ(0, MEDIA_SetNotifyCallback(PlainA, &g_userA));
        // The members after the media type come out as words 0 to 4 in the same order: handle,
        // event 9, user pointer, buffer address and length 8. The buffer is passed on as an
        // address, not as its bytes.
        tagMediaserviceNtfStruct ntf{row.mediaType, handle, 9, user, buffer, sizeof(buffer)};
        Media_NotifyCallback(&ntf);
        auto seen = SeenSoFar();
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(1, seen[0].function);
        EXPECT_EQ(&g_userA, seen[0].user);
        EXPECT_EQ(row.notifyType, seen[0].params.notifyType);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(handle), seen[0].params.auWord[0]);
        EXPECT_EQ(9u, seen[0].params.auWord[1]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(user), seen[0].params.auWord[2]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer), seen[0].params.auWord[3]);
        EXPECT_EQ(sizeof(buffer), seen[0].params.auWord[4]);
        // The words behind the five in use must be zero, not leftovers. The message counts from 1,
        // so index 5 is shown as word 6.
        for (int w = 5; w < MEDIA_NTF_WORDS; ++w) EXPECT_EQ(0u, seen[0].params.auWord[w]) << "word " << w + 1;
    }
}

TEST_F(MediaNotify, UnknownMediaTypeIsLoggedAndNobodyIsCalled) {
    mediatest::RouteLogToHost();
    // Both slots are filled, so the empty record list below shows that neither function was tried,
    // for media type 4 as well as for the null event.
    MEDIA_SetNotifyCallback(PlainA, nullptr);
    MEDIA_SetNotifyCallbackEx(ExFn, nullptr);
    tagMediaserviceNtfStruct ntf{4, nullptr, 0, nullptr, nullptr, 0};
    Media_NotifyCallback(&ntf);
    Media_NotifyCallback(nullptr);
    EXPECT_TRUE(SeenSoFar().empty());
    EXPECT_TRUE(HostLog::Get().Has("unknown media type(4)"));
    mediatest::StopLog();
}

TEST_F(MediaNotify, ASecondRegistrationReplacesTheFirstAndNullSwitchesOff) {
    MEDIA_SetNotifyCallback(PlainA, &g_userA);
    MEDIA_SetNotifyCallback(PlainB, &g_userB);
    // The same event is raised twice. The first reaches PlainB with its own user pointer, the
    // second finds the slot empty, so one record in total is right.
    tagMediaserviceNtfStruct ntf{2, nullptr, 5, nullptr, nullptr, 0};
    Media_NotifyCallback(&ntf);
    MEDIA_SetNotifyCallback(nullptr, nullptr);
    Media_NotifyCallback(&ntf);
    auto seen = SeenSoFar();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(2, seen[0].function);
    EXPECT_EQ(&g_userB, seen[0].user);
}

TEST_F(MediaNotify, PlayFileEndChoosesTheExFunctionOnlyForFilesOpenedWithCallbacks) {
    // Handle 7 is listed first without and then with callbacks, so a search that stopped at the
    // first match would pick the plain function. Handle 9 is left out on purpose for the row that
    // is not listed.
    GetMediaPlayFileList().Add(7, false);
    GetMediaPlayFileList().Add(7, true);
    GetMediaPlayFileList().Add(8, false);
    struct Row {
        const char* name;
        bool ex;
        int32_t handle;
        uint32_t event;
        uint32_t len;
        int want;
    };
    // The Ex function is chosen only when all conditions hold together: it is registered, the
    // event is 0, the buffer is long enough for a handle, and some entry for that handle was
    // opened with callbacks. The first row meets them all and expects 3; each later row breaks one
    // and expects the plain function, 1.
    const Row rows[] = {
        {"listed twice, second with callbacks", true, 7, 0, 4, 3},
        {"no Ex function", false, 7, 0, 4, 1},
        {"listed without callbacks", true, 8, 0, 4, 1},
        {"not listed", true, 9, 0, 4, 1},
        {"another event", true, 7, 1, 4, 1},
        {"buffer too short for a handle", true, 7, 0, 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            // Only the records are cleared here. ResetNotify would also empty the play-file list
            // that all rows depend on.
            std::lock_guard<std::mutex> hold(g_seenLock);
            g_seen.clear();
        }
        MEDIA_SetNotifyCallback(PlainA, &g_userA);
        MEDIA_SetNotifyCallbackEx(row.ex ? ExFn : nullptr, &g_userEx);
        int32_t handle = row.handle;
        // The play-file handle travels in the buffer, while the handle member stays null. In the
        // last row the buffer still holds 7, so only the stated length of 2 can turn the Ex
        // function down.
        tagMediaserviceNtfStruct ntf{1, nullptr, row.event, nullptr, &handle, row.len};
        Media_NotifyCallback(&ntf);
        auto seen = SeenSoFar();
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(row.want, seen[0].function);
        EXPECT_EQ(MEDIA_NTF_RAW_AUDIO, seen[0].params.notifyType);
    }
}

TEST_F(MediaNotify, PlayFileTestWalksTheWholeList) {
    mediatest::RouteLogToHost();
    EXPECT_EQ(0, MEDIA_IsOpenMediaPlayFileCallBack(5)) << "empty list";
    GetMediaPlayFileList().Add(5, false);
    GetMediaPlayFileList().Add(6, true);
    // The entry for 5 has no callbacks, so the search goes on to the entry for 6. The log line
    // below, which compares 5 with 6, shows that it did not stop early.
    EXPECT_EQ(0, MEDIA_IsOpenMediaPlayFileCallBack(5));
    EXPECT_TRUE(HostLog::Get().Has("handle:5, mediaFileInfo.iHandle: 6, mediaFileInfo.bOpenMedia:1"));
    GetMediaPlayFileList().Add(5, true);
    EXPECT_EQ(1, MEDIA_IsOpenMediaPlayFileCallBack(5));
    // Afterwards no entry with callbacks is found for 5, while the one for 6 must have survived
    // the removal.
    GetMediaPlayFileList().Remove(5);
    EXPECT_EQ(0, MEDIA_IsOpenMediaPlayFileCallBack(5));
    EXPECT_EQ(1, MEDIA_IsOpenMediaPlayFileCallBack(6));
    MEDIA_RDCSetT140CallBack();
    mediatest::StopLog();
}

TEST_F(MediaNotify, EngineEntryPointsWrapEveryEventButNullUserData) {
    MEDIA_SetNotifyCallback(PlainA, nullptr);
    // The address of this plain int serves as both handle and user data, which lets the words be
    // checked by address.
    int session = 0;
    char buffer[4] = {1, 2, 3, 4};
    // Null user data is answered with 1 and nothing is raised; the calls with user data below
    // answer 0 and give one record each.
    EXPECT_EQ(1, CMediaService::OnAudioCallBack(nullptr, 3, nullptr, buffer, 4)) << "null user data";
    EXPECT_EQ(1, CMediaService::OnDataCallBack(nullptr, 3, nullptr, buffer, 4));
    EXPECT_TRUE(SeenSoFar().empty());
    EXPECT_EQ(0, CMediaService::OnAudioCallBack(&session, 3, &session, buffer, 4));
    EXPECT_EQ(0, CMediaService::OnVideoCallBack(&session, 8, &session, buffer, 4));
    EXPECT_EQ(0, CMediaService::OnDataCallBack(&session, 20, &session, buffer, 4)) << "data 20 goes out raw";
    auto seen = SeenSoFar();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(MEDIA_NTF_RAW_AUDIO, seen[0].params.notifyType);
    EXPECT_EQ(MEDIA_NTF_RAW_VIDEO, seen[1].params.notifyType);
    EXPECT_EQ(MEDIA_NTF_RAW_DATA, seen[2].params.notifyType);
    EXPECT_EQ(20u, seen[2].params.auWord[1]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&session), seen[2].params.auWord[0]);
}

// The two functions below copy what they are given into these globals, so the test can look at it
// after the call. g_coderAnswer is what TakeCoder returns, which lets the test play a failing
// callback.
_tagMediaCoderInfo g_coder;
_tagMediaDecSuccInfo g_decoded;
int g_coderAnswer = 0;
int TakeCoder(unsigned int, _tagMediaCoderInfo* info) {
    g_coder = *info;
    return g_coderAnswer;
}
int TakeDecoded(unsigned int, _tagMediaDecSuccInfo* info) {
    g_decoded = *info;
    return 0;
}

TEST_F(MediaNotify, CoderActionsAreConvertedByMediaType) {
    struct Case {
        // Each case gives the engine's media type and the channel and stream words it must become.
        // Types 0 and 9 both end in the fallback pair 5 and 4.
        uint32_t mediaType, channel, stream;
    } cases[] = {{1, 1, 0}, {2, 2, 1}, {3, 3, 4}, {4, 2, 3}, {0, 5, 4}, {9, 5, 4}};
    mediatest::RouteLogToHost();
    MEDIA_SetCoderHandlerActionCallback(TakeCoder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mediaType);
        tagMMVCODECINFO engine{c.mediaType, {11, 12, 13, 14}};
        // Without this fill, a case in which TakeCoder was not called could pass on the words of
        // the case before, as the last two cases expect the same result.
        memset(&g_coder, 0xEE, sizeof(g_coder));
        EXPECT_EQ(0, CMediaService::OnCoderHandleActionCallback(7, &engine));
        // The engine's four words are not kept together: the stream word goes in before the last
        // one. For media type 2 the result is 2, 11, 12, 13, 1, 14.
        const uint32_t want[6] = {c.channel, 11, 12, 13, c.stream, 14};
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(want[i], g_coder.aulWord[i]) << "word " << i;
    }
    EXPECT_TRUE(HostLog::Get().Has("unsupport media type:9"));
    // A failing callback is logged but not passed on: the engine still gets 0, as it does for a
    // null record.
    g_coderAnswer = 3;
    tagMMVCODECINFO engine{1, {}};
    EXPECT_EQ(0, CMediaService::OnCoderHandleActionCallback(7, &engine));
    EXPECT_TRUE(HostLog::Get().Has("g_pfnCoderHandleActionCallback fail, iRet : 3"));
    g_coderAnswer = 0;
    EXPECT_EQ(0, CMediaService::OnCoderHandleActionCallback(7, nullptr));
    // ResetNotify has no call for this slot or for the decoder one, so the test empties both
    // itself.
    MEDIA_SetCoderHandlerActionCallback(nullptr);

    MEDIA_SetDecSuccCallback(TakeDecoded);
    tagMMVDECODECSUCCINFO decoded{{1, 2, 3, 4}};
    EXPECT_EQ(0, CMediaService::OnDecoderSuccCallback(7, &decoded));
    EXPECT_EQ(4u, g_decoded.aulWord[3]);
    MEDIA_SetDecSuccCallback(nullptr);
    mediatest::StopLog();
}

// The fake audio engine raises the events from its own thread, with the adapter as user data.
class MediaEngineEventsAudio : public mediatest::AudioEngineTest {
protected:
    // The engine fixture is set up first and taken down last, so the slots are emptied while the
    // engine and the adapter still exist.
    void SetUp() override {
        mediatest::AudioEngineTest::SetUp();
        ResetNotify();
    }
    void TearDown() override {
        ResetNotify();
        mediatest::AudioEngineTest::TearDown();
    }
};

TEST_F(MediaEngineEventsAudio, EventsReachTheNotifyFunctionOnTheEngineThread) {
    ASSERT_EQ(0, audio.Init(""));
    ASSERT_EQ(0, MEDIA_SetNotifyCallback(PlainA, &g_userA));
    engine->SetRecordSize("MMADoVIMONotify", 0, 4);
    const char note[] = "ntf";
    // Event 26 is passed to the notify function and event 20 is not. This differs from the data
    // entry point, where 20 goes out raw.
    ASSERT_EQ(0, engine->RaiseEvent(0x77, 26, note, sizeof(note)));
    ASSERT_EQ(0, engine->RaiseEvent(0x77, 20, note, sizeof(note)));
    // The events are raised on another thread, so reading the records before this wait could find
    // none.
    engine->WaitEvents();
    auto seen = SeenSoFar();
    ASSERT_EQ(1u, seen.size()) << "event 20 is not notified";
    EXPECT_EQ(MEDIA_NTF_RAW_AUDIO, seen[0].params.notifyType);
    EXPECT_EQ(0x77u, seen[0].params.auWord[0]);
    EXPECT_EQ(26u, seen[0].params.auWord[1]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&audio), seen[0].params.auWord[2]);
    EXPECT_EQ(sizeof(note), seen[0].params.auWord[4]);
    EXPECT_NE(std::this_thread::get_id(), seen[0].thread) << "on the engine's thread";
    EXPECT_EQ(1u, WaitCalls("MMADoVIMONotify", 1).size()) << "event 20 finished on the media thread";
}

} // namespace
