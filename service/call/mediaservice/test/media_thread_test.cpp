// The media thread on the real message layer: start and stop, the block size limit, posted handler calls,
// synchronous requests with their responses, and the generic messages of the audio and video modules.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "MediaFrame.h"
#include "MediaMsg.h"
#include "Media_callfunc.h"
#include "media_test_support.h"
#include "testkit/fake_media_engine.h"

using mediatest::HostLog;
using mediatest::WaitFor;

namespace {

// What posted handlers saw.
struct Posted {
    // The two numbers given to the post, passed through unchanged.
    uint32_t v1, v2;
    std::string data;
    // Id of the thread that ran the handler, for comparison with the test's own thread and between
    // calls.
    std::thread::id thread;
};
// Guards g_posted: the media thread appends to it while the test thread polls, reads or clears it.
std::mutex g_postedLock;
std::vector<Posted> g_posted;

// Handler given to the post function. It builds a std::string from data, so data must be non-null
// and end in a NUL; Post sends that NUL along.
void RecordPosted(uint32_t v1, uint32_t v2, void* data) {
    const char* text = static_cast<const char*>(data);
    std::lock_guard<std::mutex> hold(g_postedLock);
    g_posted.push_back({v1, v2, text, std::this_thread::get_id()});
}

// Hands out a copy made under the lock, so a test can index the result while the media thread may
// still be appending.
std::vector<Posted> PostedCalls() {
    std::lock_guard<std::mutex> hold(g_postedLock);
    return g_posted;
}

// Each test starts the media thread itself with Init. The CMediaMsg behind Msg() is the global
// one, so whatever a test leaves in it would carry over to the next; TearDown puts it back.
class MediaThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::EnsureSystem();
        HostLog::Get().Clear();
        {
            std::lock_guard<std::mutex> hold(g_postedLock);
            g_posted.clear();
        }
        mediatest::RouteLogToHost();
    }
    // The order matters: the thread is stopped before the engines are unloaded, so no handler can
    // be inside an engine function by then, and the captured lines are read before the log is
    // switched off.
    void TearDown() override {
        CMediaMsg::SetModuleHandler(MEDIA_MSG_MODULE_AUDIO, nullptr);
        CMediaMsg::SetModuleHandler(MEDIA_MSG_MODULE_VIDEO, nullptr);
        // Holds also for a test that has already stopped the thread, since a repeated Finish
        // returns 0 too.
        EXPECT_EQ(0, Msg().Finish());
        // Only a failed test prints the log, and of it only the lines of level 4 or lower.
        if (HasFailure()) {
            for (const mediatest::HostLine& l : HostLog::Get().Lines()) {
                if (l.level <= 4) ADD_FAILURE() << "logged: " << l.text;
            }
        }
        MediaunLoadAudio();
        MediaunLoadVideo();
        mediatest::StopLog();
    }
    static CMediaMsg& Msg() { return *GetMediaServiceGlobal()->m_pMediaMsg; }
    // Picks the message id from the module: the audio id for the audio module, the video id for
    // any other value. The length counts the closing NUL, so "audio data" with its 10 characters
    // goes out as 11 bytes. Returns 0 when the call was queued.
    static uint32_t Post(uint32_t module, uint32_t v1, uint32_t v2, const std::string& data) {
        uint32_t id = module == MEDIA_MSG_MODULE_AUDIO ? MEDIA_MSG_ASYN_AUDIO : MEDIA_MSG_ASYN_VIDEO;
        return CMediaService::MediaSendAsynMsgToSelfCallBack(id, RecordPosted, v1, v2, data.c_str(),
                                                             static_cast<uint32_t>(data.size() + 1), module);
    }
};

TEST_F(MediaThreadTest, PostRightAfterInitRunsOnTheMediaThread) {
    ASSERT_EQ(0, Msg().Init());
    // No wait between start and post: the queue is attached before Init returns.
    ASSERT_EQ(0u, Post(MEDIA_MSG_MODULE_AUDIO, 7, 8, "audio data"));
    ASSERT_EQ(0u, Post(MEDIA_MSG_MODULE_VIDEO, 9, 10, "video data"));
    // An assertion rather than an expectation, because calls[0] and calls[1] are indexed below.
    ASSERT_TRUE(WaitFor([] { return PostedCalls().size() == 2; }));
    auto calls = PostedCalls();
    EXPECT_EQ(7u, calls[0].v1);
    EXPECT_EQ(8u, calls[0].v2);
    EXPECT_EQ("audio data", calls[0].data);
    EXPECT_EQ(9u, calls[1].v1);
    EXPECT_EQ("video data", calls[1].data);
    // Both modules are served by one thread, and the next check shows that it is not the caller's:
    // a post does not run the handler in place.
    EXPECT_EQ(calls[0].thread, calls[1].thread);
    EXPECT_NE(std::this_thread::get_id(), calls[0].thread);
}

TEST_F(MediaThreadTest, InitTwiceStartsOneThreadAndFinishRestarts) {
    ASSERT_EQ(0, Msg().Init());
    // The second Init succeeds as well. Had it started another loop, the two posts below could
    // have run on different threads.
    ASSERT_EQ(0, Msg().Init());
    ASSERT_EQ(0u, Post(MEDIA_MSG_MODULE_AUDIO, 1, 0, "a"));
    ASSERT_EQ(0u, Post(MEDIA_MSG_MODULE_AUDIO, 2, 0, "b"));
    ASSERT_TRUE(WaitFor([] { return PostedCalls().size() == 2; }));
    EXPECT_EQ(PostedCalls()[0].thread, PostedCalls()[1].thread);
    // Finish wakes the idle loop with message 164, which no module acts on.
    HostLog::Get().Clear();
    EXPECT_EQ(0, Msg().Finish());
    EXPECT_FALSE(Msg().IsRunning());
    EXPECT_FALSE(HostLog::Get().Has("Error App Msg ID"));
    EXPECT_TRUE(HostLog::Get().Has("Leave"));
    // The refused post leaves no record. After the restart the list therefore holds the posts 1, 2
    // and 4, and index 2 is the one with v1 equal to 4.
    EXPECT_NE(0u, Post(MEDIA_MSG_MODULE_AUDIO, 3, 0, "c")) << "no queue while stopped";
    ASSERT_EQ(0, Msg().Init());
    ASSERT_EQ(0u, Post(MEDIA_MSG_MODULE_AUDIO, 4, 0, "d"));
    ASSERT_TRUE(WaitFor([] { return PostedCalls().size() == 3; }));
    EXPECT_EQ(4u, PostedCalls()[2].v1);
    EXPECT_EQ(0, Msg().Finish());
    EXPECT_EQ(0, Msg().Finish()) << "a second stop does nothing";
}

TEST_F(MediaThreadTest, BlockSizeLimit) {
    ASSERT_EQ(0, Msg().Init());
    // The limit applies to the whole block, not to the body alone: the log line below gives 10241
    // for a body of 10181, which is 60 bytes more. A body of 10180 thus makes 10240, the largest
    // size accepted.
    std::string largest(10180, 'x');
    std::string tooLarge(10181, 'x');
    EXPECT_EQ(0u, CMediaMsg::MediaMsgAsynSend(0x7000, 0, 0, 0, 0, largest.data(), 10180, MEDIA_MSG_QUEUE, 0,
                                              MEDIA_MSG_QUEUE, MEDIA_MSG_MODULE_SERVICE, MEDIA_MSG_PRIORITY_POST));
    EXPECT_EQ(static_cast<uint32_t>(-1),
              CMediaMsg::MediaMsgAsynSend(0x7000, 0, 0, 0, 0, tooLarge.data(), 10181, MEDIA_MSG_QUEUE, 0,
                                          MEDIA_MSG_QUEUE, MEDIA_MSG_MODULE_SERVICE, MEDIA_MSG_PRIORITY_POST));
    EXPECT_TRUE(HostLog::Get().Has("msg size err(10241 too large)"));
    // Starts as null and must stay null: a refused request hands out no response, so there is
    // nothing to free.
    tagMSG_S_Block* resp = nullptr;
    EXPECT_EQ(static_cast<uint32_t>(-1),
              CMediaMsg::MediaMsgSynSend(0x7000, 0, 0, 0, 0, tooLarge.data(), 10181, MEDIA_MSG_QUEUE, 0,
                                         MEDIA_MSG_QUEUE, MEDIA_MSG_MODULE_AUDIO, 100, &resp));
    EXPECT_EQ(nullptr, resp);
    // A null body counts as length 0.
    EXPECT_EQ(0u, CMediaMsg::MediaMsgAsynSend(0x7000, 0, 0, 0, 0, nullptr, 99999, MEDIA_MSG_QUEUE, 0, MEDIA_MSG_QUEUE,
                                              MEDIA_MSG_MODULE_SERVICE, MEDIA_MSG_PRIORITY_POST));
}

// Answers request 0x7001 with its parameters moved along and the body echoed; leaves 0x7002 unanswered.
void Responder(tagMSG_S_Block* msg, const MediaMsgView& view) {
    if (view.ulMsgID == 0x7001) {
        // The request carries 1, 2, 3 and the answer 2, 3, 1, so a parameter that was merely left
        // in place, or swapped with another, shows up in the test.
        CMediaMsg::MediaMsgSendResp(msg, 0, 55, view.ulParam2, view.ulParam3, view.ulParam1, view.pBody,
                                    view.ulBodyLen, MEDIA_MSG_PRIORITY_RESP);
    }
}

TEST_F(MediaThreadTest, SynchronousRequestAndResponse) {
    ASSERT_EQ(0, Msg().Init());
    CMediaMsg::SetModuleHandler(MEDIA_MSG_MODULE_VIDEO, Responder);
    tagMSG_S_Block* resp = nullptr;
    const char body[] = "request body";
    // sizeof(body) is 13, the 12 characters and the NUL. The comparison of the echoed body below
    // relies on that NUL to find the end.
    ASSERT_EQ(0u, CMediaMsg::MediaMsgSynSend(0x7001, 0, 1, 2, 3, body, sizeof(body), MEDIA_MSG_QUEUE, 0,
                                             MEDIA_MSG_QUEUE, MEDIA_MSG_MODULE_VIDEO, MEDIA_MSG_SYN_TIMEOUT_MS, &resp));
    ASSERT_NE(nullptr, resp);
    MediaMsgView view = MediaMsgRead(resp);
    ASSERT_TRUE(view.valid);
    EXPECT_EQ(55u, view.ulValue);
    EXPECT_EQ(2u, view.ulParam1);
    EXPECT_EQ(3u, view.ulParam2);
    EXPECT_EQ(1u, view.ulParam3);
    EXPECT_EQ(std::string(body), std::string(reinterpret_cast<const char*>(view.pBody)));
    // The response block belongs to the caller, who frees it once the view has been read.
    CMediaMsg::MediaMsgSynRespFree(resp);
    EXPECT_TRUE(HostLog::Get().Has("sends msg to itself using SynSend"));

    // The layer reports success, but no answer came back.
    HostLog::Get().Clear();
    // The variable still holds the address of the freed block; without the reset the null check
    // below would say nothing about this request.
    resp = nullptr;
    // The result 1 for a missing answer differs from the -1 of a request that was refused for its
    // size.
    EXPECT_EQ(1u, CMediaMsg::MediaMsgSynSend(0x7002, 0, 0, 0, 0, nullptr, 0, MEDIA_MSG_QUEUE, 0, MEDIA_MSG_QUEUE,
                                             MEDIA_MSG_MODULE_VIDEO, MEDIA_MSG_SYN_TIMEOUT_MS, &resp));
    EXPECT_EQ(nullptr, resp);
    EXPECT_TRUE(HostLog::Get().Has("pstRespMsg is NULL."));
}

TEST_F(MediaThreadTest, UnknownIdsAndNullHandlers) {
    ASSERT_EQ(0, Msg().Init());
    ASSERT_EQ(0u, CMediaMsg::MediaMsgAsynSend(0x7003, 0, 0, 0, 0, nullptr, 0, MEDIA_MSG_QUEUE, 0, MEDIA_MSG_QUEUE,
                                              MEDIA_MSG_MODULE_AUDIO, MEDIA_MSG_PRIORITY_POST));
    // The send itself succeeds; the unknown id is noticed only when the media thread handles the
    // message, hence the wait.
    EXPECT_TRUE(WaitFor([] { return HostLog::Get().Has("Error App Msg ID=0x7003"); }));
    // A null handler is accepted when posted and reported later by the media thread, which does
    // not call it.
    EXPECT_EQ(0u, CMediaService::MediaSendAsynMsgToSelfCallBack(MEDIA_MSG_ASYN_VIDEO, nullptr, 0, 0, nullptr, 0,
                                                                MEDIA_MSG_MODULE_VIDEO));
    EXPECT_TRUE(WaitFor([] { return HostLog::Get().Has("video pfnAsynFuncHandle is null!"); }));
    // The post function refuses data that would not fit a block.
    std::string big(MEDIA_MSG_MAX_BODY, 'x');
    // The refusal comes already at exactly MEDIA_MSG_MAX_BODY bytes, and as 1 rather than the -1
    // of the plain send.
    EXPECT_EQ(1u, CMediaService::MediaSendAsynMsgToSelfCallBack(MEDIA_MSG_ASYN_AUDIO, RecordPosted, 0, 0, big.data(),
                                                                static_cast<uint32_t>(big.size()),
                                                                MEDIA_MSG_MODULE_AUDIO));
}

TEST_F(MediaThreadTest, EngineNotificationsReachTheNotifyEntryPoints) {
    ASSERT_EQ(0, MediaEngineLoadFrom(MediaAudioEngineLib(), mediatest::EngineDir("complete").c_str()));
    ASSERT_EQ(0, MediaEngineLoadFrom(MediaVideoEngineLib(), mediatest::EngineDir("complete").c_str()));
    // Opened by the same path that the loader was given, so the calls read here are those the
    // service makes.
    testkit::FakeMediaEngine audio(mediatest::EngineDir("complete") + "libkelto_call_audio.so");
    testkit::FakeMediaEngine video(mediatest::EngineDir("complete") + "libkelto_call_video.so");
    ASSERT_TRUE(audio.Loaded());
    ASSERT_TRUE(video.Loaded());
    audio.Reset();
    video.Reset();
    // Keeps 6 bytes of what the first argument points to: the five letters and the NUL. They have
    // to be saved during the call, because the test looks at them afterwards.
    audio.SetRecordSize("MMADoVIMONotify", 0, 6);
    video.SetRecordSize("MMVDoVIMONotify", 0, 6);
    // Makes only the video entry point fail, so one run covers both the plain and the error path.
    video.SetResult("MMVDoVIMONotify", 3);
    ASSERT_EQ(0, Msg().Init());
    ASSERT_EQ(0u, CMediaMsg::MediaMsgAsynSend(MEDIA_MSG_AUDIO_DO_VIMO_NTF, 0, 0, 20, 0, "audio", 6, MEDIA_MSG_QUEUE, 0,
                                              MEDIA_MSG_QUEUE, MEDIA_MSG_MODULE_AUDIO, MEDIA_MSG_PRIORITY_POST));
    ASSERT_EQ(0u, CMediaMsg::MediaMsgAsynSend(MEDIA_MSG_VIDEO_DO_VIMO_NTF, 0, 0, 20, 0, "video", 6, MEDIA_MSG_QUEUE, 0,
                                              MEDIA_MSG_QUEUE, MEDIA_MSG_MODULE_VIDEO, MEDIA_MSG_PRIORITY_POST));
    ASSERT_TRUE(WaitFor([&] { return audio.CallsOf("MMADoVIMONotify").size() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return video.CallsOf("MMVDoVIMONotify").size() == 1; }));
    auto bytes = audio.Record(0, 0);
    // The last byte is the NUL, left out of the comparison.
    EXPECT_EQ("audio", std::string(bytes.begin(), bytes.end() - 1));
    bytes = video.Record(0, 0);
    EXPECT_EQ("video", std::string(bytes.begin(), bytes.end() - 1));
    // The line is written after the engine has returned, so the recorded call may be visible
    // before it; hence another wait.
    EXPECT_TRUE(WaitFor([] { return HostLog::Get().Has("MMVDoVIMONotify Error, mmvRet: 3"); }));
    // Needs no wait: the audio message was posted first and one thread handles both in order, so
    // its line is there once the video error is.
    EXPECT_TRUE(HostLog::Get().Has("AUDIO MSG:MEDIA_MSG_AUDIO_DO_VIMO_NTF leave"));
}

// No engine is loaded here, so the entry point is unbound. The message is still accepted, and the
// media thread then logs the function's name.
TEST_F(MediaThreadTest, UnboundNotifyEntryPointIsReported) {
    ASSERT_EQ(0, Msg().Init());
    ASSERT_EQ(0u, CMediaMsg::MediaMsgAsynSend(MEDIA_MSG_AUDIO_DO_VIMO_NTF, 0, 0, 20, 0, "x", 2, MEDIA_MSG_QUEUE, 0,
                                              MEDIA_MSG_QUEUE, MEDIA_MSG_MODULE_AUDIO, MEDIA_MSG_PRIORITY_POST));
    EXPECT_TRUE(WaitFor([] { return HostLog::Get().Has("function: [MMADoVIMONotify] not found"); }));
}

} // namespace
