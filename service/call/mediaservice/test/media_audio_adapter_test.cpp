// The audio adapter against the fake audio engine, with the real media thread: direct calls, posted calls in
// order on the media thread, the close wait, the synchronous channel query and the pre-open rules.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <thread>

#include "MediaAudio.h"
#include "MediaFrame.h"
#include "Media_callfunc.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"
#include "testkit/fake_media_engine.h"

using mediatest::HostLog;
using mediatest::WaitFor;

namespace {

// Exercises the audio adapter against a fake engine that records its calls. A test first sets what
// the engine answers and how many bytes of a pointer argument to keep, then calls the adapter and
// reads the recorded calls back. Init, the pre-open and the play-file calls are checked straight
// after they return. Open, Start and Stop only queue a message, so their effect shows later on the
// media thread, and a test has to wait before it reads. Close and GetChannel go through the media
// thread too, but return once the engine has answered.
class MediaAudioAdapter : public mediatest::AudioEngineTest {};

TEST_F(MediaAudioAdapter, InitHandsTheEngineItsRecordAndTheEventFunction) {
    audio.SetSystemVqe(1);
    audio.SetDeviceName("Headset");
    audio.SetLogPath("/tmp/logs/");
    engine->SetRecordSize("MMAInit", 0, sizeof(tagMMAINITPARAMS));
    EXPECT_EQ(0, audio.OpenLog(2, 5));
    EXPECT_EQ(0, audio.Init("user-1"));
    auto record = engine->Record(CallIndex("MMAInit"), 0);
    ASSERT_EQ(sizeof(tagMMAINITPARAMS), record.size());
    tagMMAINITPARAMS init;
    memcpy(&init, record.data(), sizeof(init));
    EXPECT_EQ(1u, init.ulSystemVqe);
    EXPECT_STREQ("Headset", init.acDeviceName);
    EXPECT_EQ(0, init.acVersion[0]);
    auto callback = engine->CallsOf("MMASetCallback");
    ASSERT_EQ(1u, callback.size());
    EXPECT_EQ(reinterpret_cast<uint64_t>(&CMediaService::OnAudioCallBack), callback[0].args[0]);
    // The adapter registers its own address as the second argument, next to the static event
    // function.
    EXPECT_EQ(reinterpret_cast<uint64_t>(&audio), callback[0].args[1]);
    auto log = engine->CallsOf("MMASetLog");
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(2u, log[0].args[0]);
    EXPECT_EQ(5u * 1024, log[0].args[1]) << "the host's MB in the engine's KB";

    engine->SetResult("MMAInit", 3);
    EXPECT_EQ(3, audio.Init(""));
    EXPECT_TRUE(HostLog::Get().Has("MMAInit failed"));
    // One registration comes from each Init, so the refused second one still adds to the count.
    EXPECT_EQ(2u, engine->CallsOf("MMASetCallback").size()) << "registered whatever the init gave";
}

// A return of 0 from Open, Start or Stop means only that the message was queued. What the engine
// got is checked afterwards from the recorded calls.
TEST_F(MediaAudioAdapter, PostedCallsRunInOrderOnTheMediaThread) {
    void* handle = reinterpret_cast<void*>(0x1234);
    CMediaAudioParams params;
    params.stEncoder.strName = "PCMU";
    params.stTrans.stRemote.strAddr = "10.1.2.3";
    engine->SetRecordSize("MMAOpen", 1, sizeof(tagMMAOPENPARAMS));
    ASSERT_EQ(0, audio.Open(&handle, &params, 0x30003));
    ASSERT_EQ(0, audio.Start(handle, 0x30000));
    ASSERT_EQ(0, audio.Stop(handle, 0x3));
    // Waiting for the last posted call is enough: the checks below then require the open and the
    // start to have been recorded before it.
    WaitCalls("MMAStop", 1);
    int open = CallIndex("MMAOpen");
    int start = CallIndex("MMAStart");
    int stop = CallIndex("MMAStop");
    // A negative index means no open was recorded; stopping here keeps it from being used to index
    // the calls below.
    ASSERT_GE(open, 0);
    EXPECT_LT(open, start);
    EXPECT_LT(start, stop);
    auto calls = engine->Calls();
    // Open was given the address of the handle variable, yet the engine must get the value in it,
    // 0x1234.
    EXPECT_EQ(0x1234u, calls[open].args[0]);
    EXPECT_EQ(0x30003u, calls[open].args[2]);
    EXPECT_EQ(0x30000u, calls[start].args[1]);
    // The fake keeps a thread as a number, so the test hashes its own id to compare the two.
    EXPECT_NE(calls[open].thread, static_cast<uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id())));
    EXPECT_EQ(calls[open].thread, calls[stop].thread);
    auto record = engine->Record(open, 1);
    ASSERT_EQ(sizeof(tagMMAOPENPARAMS), record.size());
    tagMMAOPENPARAMS open_record;
    memcpy(&open_record, record.data(), sizeof(open_record));
    EXPECT_STREQ("PCMU", open_record.stEncoder.acName);
    EXPECT_STREQ("10.1.2.3", open_record.stTrans.acRemoteAddr);
    // The test sets neither this field nor the number below; both are values the engine gets when
    // the caller leaves them alone.
    EXPECT_EQ(255u, open_record.ulFixed);
    EXPECT_EQ(-1, open_record.stTrans.lNumber);
}

TEST_F(MediaAudioAdapter, NothingQueuedIsReported) {
    void* handle = reinterpret_cast<void*>(0x1);
    CMediaAudioParams params;
    void* none = nullptr;
    EXPECT_EQ(-1, audio.Open(&none, &params, 0));
    EXPECT_TRUE(HostLog::Get().Has("*pHandle PTR is Null."));
    EXPECT_EQ(-1, audio.Start(nullptr, 0));
    // With no send function nothing can be posted, so valid handles fail as well, and Close
    // answers -1 instead of waiting for an engine call that will not come.
    CAudio::SetAudioITMSGCallback(nullptr);
    EXPECT_EQ(-1, audio.Open(&handle, &params, 0));
    EXPECT_EQ(-1, audio.Start(handle, 0));
    EXPECT_EQ(-1, audio.Stop(handle, 0));
    EXPECT_EQ(-1, audio.Close(&handle, 0));
    EXPECT_TRUE(HostLog::Get().Has("g_pfnAudioSendMsgToSelfCallBack is NULL"));
}

// Two closes wait at the same time on different handles. Each caller must be released by the end
// of a close and get 0; the start value -2 is neither of the adapter's answers 0 and -1, so an
// unset result would show.
TEST_F(MediaAudioAdapter, CloseReturnsAfterTheEngineCloseRan) {
    void* first = reinterpret_cast<void*>(0x10);
    void* second = reinterpret_cast<void*>(0x20);
    int32_t a = -2, b = -2;
    std::thread one([&] { a = audio.Close(&first, 1); });
    std::thread two([&] { b = audio.Close(&second, 2); });
    one.join();
    two.join();
    EXPECT_EQ(0, a);
    EXPECT_EQ(0, b);
    // Read right after the joins without WaitCalls: a Close that returned too early could leave
    // fewer than two calls here.
    auto closes = engine->CallsOf("MMAClose");
    ASSERT_EQ(2u, closes.size()) << "each close ran once before its caller returned";
    EXPECT_EQ(2u, HostLog::Get().With("wait for close end (").size());
}

TEST_F(MediaAudioAdapter, CloseWithoutMediaThreadFails) {
    // Stops the media thread, so no message can be handled. Close has to fail at once, since
    // nothing would ever end its wait.
    ASSERT_EQ(0, Msg().Finish());
    void* handle = reinterpret_cast<void*>(0x10);
    EXPECT_EQ(-1, audio.Close(&handle, 1));
    EXPECT_TRUE(engine->CallsOf("MMAClose").empty());
    ASSERT_EQ(0, Msg().Init());
}

TEST_F(MediaAudioAdapter, GetChannelIsASynchronousRequest) {
    engine->SetOutWord("MMAGetChannel", 1, 7);
    engine->SetResult("MMAGetChannel", 0);
    uint32_t channel = 0;
    // The channel is read directly after the return, which holds only because the caller is kept
    // until the answer is there.
    EXPECT_EQ(0, audio.GetChannel(reinterpret_cast<void*>(0x99), &channel));
    EXPECT_EQ(7u, channel);
    auto calls = engine->CallsOf("MMAGetChannel");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(0x99u, calls[0].args[0]);
    engine->SetResult("MMAGetChannel", 4);
    engine->SetOutWord("MMAGetChannel", 1, 8);
    // The engine's own status 4 does not come through; the caller sees -1.
    EXPECT_EQ(-1, audio.GetChannel(reinterpret_cast<void*>(0x99), &channel));
    EXPECT_EQ(8u, channel) << "written before the status is looked at";
    EXPECT_TRUE(HostLog::Get().Has("msg return fail"));
    EXPECT_EQ(-1, audio.GetChannel(reinterpret_cast<void*>(0x99), nullptr));
    EXPECT_TRUE(HostLog::Get().Has("puiChannel PTR is Null."));
}

// The port range word holds the start port in its low 16 bits and the end port in its high 16
// bits. A start of 0 means there is nothing to pre-open, which counts as success.
TEST_F(MediaAudioAdapter, PreOpenRules) {
    CMediaAudioParams params;
    params.stTrans.stLocal.strAddr = "192.168.1.5";
    params.stTrans.stLocal.uiPortRange = 0; // start port 0
    EXPECT_EQ(0, audio.PreOpen(&params));
    EXPECT_TRUE(engine->CallsOf("MMAPreOpen").empty());
    // A return of 0 alone does not tell that something was pre-opened; here the handle stays null.
    EXPECT_EQ(nullptr, params.hLocalPreOpen);

    params.stTrans.stLocal.uiPortRange = (10000u << 16) | 10500; // end below start
    engine->SetRecordSize("MMAPreOpen", 1, sizeof(tagMMAPREOPENPARAMS));
    EXPECT_EQ(0, audio.PreOpen(&params));
    auto record = engine->Record(CallIndex("MMAPreOpen"), 1);
    ASSERT_EQ(sizeof(tagMMAPREOPENPARAMS), record.size());
    tagMMAPREOPENPARAMS pre;
    memcpy(&pre, record.data(), sizeof(pre));
    // Start 10500 and end 10000 give no usable span, so the adapter falls back to 20 ports and
    // keeps the start port.
    EXPECT_EQ(20u, pre.ulPortRange);
    EXPECT_EQ(10500, pre.usPort);
    EXPECT_EQ(127u, pre.ulFixed);
    EXPECT_STREQ("192.168.1.5", pre.acAddr);
    EXPECT_EQ(10500, params.stTrans.stLocal.usRtpPort) << "the engine left the port as it was";
    // The RTCP port follows the RTP port: 10500 + 1 = 10501.
    EXPECT_EQ(10501, params.stTrans.stLocal.usRtcpPort);
    EXPECT_FALSE(HostLog::Get().Has("192.168.1.5")) << "addresses are masked in the log";
    EXPECT_TRUE(HostLog::Get().Has("192.**.**.5"));

    // The port range stays in place, so the refusal comes from the missing address. With start
    // port 0 the answer above was 0.
    params.stTrans.stLocal.strAddr.clear();
    EXPECT_EQ(-1, audio.PreOpen(&params));
    EXPECT_TRUE(HostLog::Get().Has("ip address empty!"));
    EXPECT_EQ(-1, audio.PreOpen(nullptr));
}

TEST_F(MediaAudioAdapter, CodecAndDeviceCaps) {
    engine->SetOutWord("MMAGetNumCodecs", 0, 3);
    // No codec matches 99, so the search runs through all three before it gives up with -1.
    EXPECT_EQ(-1, audio.GetCodecCaps(99, nullptr));
    EXPECT_EQ(3u, engine->CallsOf("MMAGetCodecCaps").size()) << "every codec asked";
    CMediaAudioCodecCapsList codecs;
    EXPECT_EQ(0, audio.GetCodecsCaps(&codecs));
    EXPECT_EQ(3u, codecs.ulCount);
    EXPECT_EQ(3u, codecs.items.size());

    engine->SetOutWord("MMAGetNumDevices", 1, 2);
    CMediaAudioDeviceCapsList devices;
    EXPECT_EQ(0, audio.GetDeviceCaps(&devices));
    EXPECT_EQ(2u, devices.ulInputCount);
    EXPECT_EQ(2u, devices.ulOutputCount);
    // A device whose query fails is left out of the list without failing the call: two devices are
    // announced, none is kept, and the result is still 0.
    engine->SetResult("MMAGetDeviceCaps", 1);
    EXPECT_EQ(0, audio.GetDeviceCaps(&devices));
    EXPECT_EQ(0u, devices.ulInputCount);
    EXPECT_TRUE(HostLog::Get().Has("Get audio device caps failed"));
}

TEST_F(MediaAudioAdapter, HandlesAndPlayFiles) {
    void* handle = reinterpret_cast<void*>(0x55);
    engine->SetResult("MMACloseChannel", 1);
    EXPECT_EQ(0, audio.CloseAudioHandle(&handle));
    EXPECT_EQ(nullptr, handle) << "cleared even when the engine failed";
    // The first close cleared the handle, so closing again is refused as a null handle.
    EXPECT_EQ(-1, audio.CloseAudioHandle(&handle));
    EXPECT_EQ(-1, audio.OpenAudioHandle(&handle)) << "the fake writes no handle";

    CMediaPlayFileParams play;
    play.fileName = "ring.wav";
    engine->SetRecordSize("MMAPlayFile", 1, sizeof(tagMMAPLAYFILE));
    EXPECT_EQ(0, audio.StartPlayFile(&play));
    auto record = engine->Record(CallIndex("MMAPlayFile"), 1);
    ASSERT_EQ(sizeof(tagMMAPLAYFILE), record.size());
    tagMMAPLAYFILE file;
    memcpy(&file, record.data(), sizeof(file));
    EXPECT_STREQ("ring.wav", file.acFileName);
    EXPECT_EQ(1u, file.uiFileFormat);
    EXPECT_EQ(0, audio.StopPlayFile(&play));
    // Starting and stopping share one engine function, so the start is entry 0 and the stop entry
    // 1.
    auto stops = engine->CallsOf("MMAPlayFile");
    ASSERT_EQ(2u, stops.size());
    EXPECT_EQ(0u, stops[1].args[1]) << "a null record stops";
    // Unbinds the engine functions, so it comes last: the calls after it no longer reach the fake.
    // The two then answer differently, StopPlayFile with 1 and Finish with 0.
    MediaunLoadAudio();
    EXPECT_EQ(1, audio.StopPlayFile(&play)) << "unbound: 1";
    EXPECT_EQ(0, audio.Finish()) << "unbound: logged, 0";
    EXPECT_TRUE(HostLog::Get().Has("function: [MMAExit] not found"));
}

// The message is sent to the audio module directly, past the adapter. Sending succeeds because the
// id is not checked there; the handler rejects it later on the media thread, hence the wait for
// the log line.
TEST_F(MediaAudioAdapter, UnknownMessageIsLoggedAndDropped) {
    ASSERT_EQ(0u, CMediaMsg::MediaMsgAsynSend(0x7100, 0, 0, 0, 0, nullptr, 0, MEDIA_MSG_QUEUE, 0, MEDIA_MSG_QUEUE,
                                              MEDIA_MSG_MODULE_AUDIO, MEDIA_MSG_PRIORITY_POST));
    EXPECT_TRUE(WaitFor([] { return HostLog::Get().Has("Error App Msg ID=0x7100"); }));
}

} // namespace

namespace {

TEST_F(MediaAudioAdapter, EngineEvent20IsFinishedOnTheMediaThread) {
    // Init registers the event function, so it must run before the engine can raise an event.
    ASSERT_EQ(0, audio.Init(""));
    // Four bytes hold "ntf" and its NUL, which the string built from the record below relies on to
    // end.
    engine->SetRecordSize("MMADoVIMONotify", 0, 4);
    const char note[] = "ntf";
    ASSERT_EQ(0, engine->RaiseEvent(0x77, 20, note, sizeof(note)));
    // Two waits are needed: this one for the engine to deliver the event, the next for the media
    // thread to run the call posted from it.
    engine->WaitEvents();
    auto calls = WaitCalls("MMADoVIMONotify", 1);
    ASSERT_EQ(1u, calls.size());
    auto bytes = engine->Record(CallIndex("MMADoVIMONotify"), 0);
    EXPECT_EQ(std::string("ntf"), std::string(reinterpret_cast<const char*>(bytes.data())));
    auto init = engine->CallsOf("MMAInit");
    // Init calls the engine directly, so its recorded thread stands for the test's own.
    EXPECT_NE(init[0].thread, calls[0].thread) << "not on the caller's thread";
}

} // namespace
