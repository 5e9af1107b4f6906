// The video adapter against the fake call-video engine, with the real media thread: engine set-up, posted calls in
// order on the media thread, the close wait, pre-open, capabilities, the synchronous calls of module 2 and the RTP
// keep-alive thread.
#include <gtest/gtest.h>
#include <string.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "MediaFrame.h"
#include "MediaVideo.h"
#include "Media_callfunc.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"
#include "testkit/fake_media_engine.h"

using mediatest::HostLog;
using mediatest::WaitFor;

namespace {

// The current thread's id as a 64-bit hash, the form in which it can be compared with the thread
// noted in each engine call.
uint64_t ThisThread() { return static_cast<uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id())); }

class MediaVideoAdapter : public mediatest::VideoEngineTest {};

TEST_F(MediaVideoAdapter, InitThroughTheMainInstanceRegistersTheCallbacks) {
    video.SetLogPath("/tmp/logs/");
    // Both numbers must reach MMVSetLog in this order.
    EXPECT_EQ(0, video.OpenLog(2, 5));
    EXPECT_EQ(0, video.Init());
    auto log = engine->CallsOf("MMVSetLog");
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(2u, log[0].args[0]);
    EXPECT_EQ(5u, log[0].args[1]);
    auto callback = engine->CallsOf("MMVSetCallback");
    ASSERT_EQ(1u, callback.size());
    // The fake keeps arguments as integers, so pointers are compared by their address. The second
    // argument is the adapter instance itself.
    EXPECT_EQ(reinterpret_cast<uint64_t>(&CMediaService::OnVideoCallBack), callback[0].args[0]);
    EXPECT_EQ(reinterpret_cast<uint64_t>(&video), callback[0].args[1]);
    const char* order[] = {"MMVInit",
                           "MMVSetCallback",
                           "MMVSetCodecActionResCallback",
                           "MMVSetDecDuccCallback",
                           "MMVSetSarvoIFrameCallBack",
                           "MMVSetSarvoSecCapsCallBack",
                           "MMVSetMTUCallBack",
                           "MMVSetExRenderCallBack",
                           "MMVSetTakePictureCallBack"};
    // Each call has to come later than the one named before it. Starting at -1 lets the first name
    // sit at index 0 and still fails a negative index.
    int last = -1;
    for (const char* name : order) {
        SCOPED_TRACE(name);
        int at = CallIndex(name);
        EXPECT_GT(at, last);
        last = at;
    }
    EXPECT_EQ(reinterpret_cast<uint64_t>(&CMediaService::OnDataFrameCallBack),
              engine->CallsOf("MMVSetExRenderCallBack")[0].args[2]);
    EXPECT_TRUE(HostLog::Get().Has("MMVInit succeeded"));

    // The data instance registers no event function; a failed init is logged and the callbacks still registered.
    engine->Reset();
    engine->SetResult("MMVInit", 3);
    // Init returns the engine's own result, here 3, instead of turning it into -1 as other methods
    // do.
    EXPECT_EQ(3, data.Init());
    EXPECT_TRUE(HostLog::Get().Has("MMVInit failed:3"));
    // Empty although the first half of the test registered the function: Reset has dropped those
    // calls.
    EXPECT_TRUE(engine->CallsOf("MMVSetCallback").empty());
    EXPECT_EQ(1u, engine->CallsOf("MMVSetMTUCallBack").size());
    EXPECT_EQ(0, video.Finish());
    EXPECT_EQ(1u, engine->CallsOf("MMVExit").size());
}

TEST_F(MediaVideoAdapter, PostedCallsRunInOrderOnTheMediaThreadWithTheOpenRecord) {
    // An opaque value that is only passed along and compared, so it need not point to anything.
    void* handle = reinterpret_cast<void*>(0x1234);
    CMediaVideoParams params;
    params.bAux = 1;
    params.stEncoder.uiCodecUsage = 3;
    params.stEncoder.strCodecName = "H264";
    params.stTrans.stRemote.strAddr = "10.1.2.3";
    params.uiKeepAliveInterval = 15;
    // Has to be set before Open, so that the record behind the second argument is copied while the
    // engine call runs.
    engine->SetRecordSize("MMVOpenWithSwitch", 1, sizeof(tagMMVOPENPARAMS));
    // The switch 0x7 leaves out the bits 0x8 and 0x10; the decoder and remote render checked below
    // therefore show defaults.
    ASSERT_EQ(0, data.Open(&handle, &params, 0x7));
    ASSERT_EQ(0, data.Start(handle, 0x4));
    ASSERT_EQ(0, data.Stop(handle, 0x4));
    // Waiting for the last of the three is enough, as posted calls run in order.
    WaitCalls("MMVStopWithSwitch", 1);
    int open = CallIndex("MMVOpenWithSwitch");
    int start = CallIndex("MMVStartWithSwitch");
    int stop = CallIndex("MMVStopWithSwitch");
    // Checked first because the index is used on the call list below.
    ASSERT_GE(open, 0);
    EXPECT_LT(open, start);
    EXPECT_LT(start, stop);
    auto calls = engine->Calls();
    EXPECT_EQ(0x1234u, calls[open].args[0]);
    EXPECT_EQ(0x7u, calls[open].args[2]);
    EXPECT_EQ(0x4u, calls[start].args[1]);
    // Open returns after posting, and the engine call is made on another thread, the same one for
    // the open and the stop.
    EXPECT_NE(ThisThread(), calls[open].thread);
    EXPECT_EQ(calls[open].thread, calls[stop].thread);
    auto bytes = engine->Record(open, 1);
    // The size must match before the bytes are copied into the structure.
    ASSERT_EQ(sizeof(tagMMVOPENPARAMS), bytes.size());
    tagMMVOPENPARAMS record;
    memcpy(&record, bytes.data(), sizeof(record));
    EXPECT_STREQ("H264", record.stEncoder.acCodecName);
    EXPECT_EQ(1u, record.stEncoder.bSarvoAux);
    EXPECT_EQ(4u, record.enMediaType);
    EXPECT_STREQ("10.1.2.3", record.stTrans.acRemoteAddr);
    EXPECT_EQ(15u, record.uiKeepAliveInterval);
    // Parts the switch left out keep the open record's defaults.
    EXPECT_EQ(2u, record.stDecoder.ausDecProtocol[17]);
    EXPECT_EQ(1u, record.stDecoder.uiArqLatency);
    EXPECT_EQ(352u, record.stRemoteRender.stRect.uiWidth);
    EXPECT_EQ(288u, record.stRemoteRender.stSecondRect.uiHeight);
    // The default for this word is 2, as the next test shows; the 0 proves that the parameters
    // were written over it although the switch did not name the block.
    EXPECT_EQ(0u, record.stSvcSendParams[4]) << "the SVC send block always comes from the parameters";
}

TEST_F(MediaVideoAdapter, OpenRecordDefaults) {
    tagMMVOPENPARAMS record;
    // Fills the record with a value that none of the checks expects, so a field that
    // SetOpenDefaults leaves untouched cannot pass as a zero.
    memset(&record, 0xAB, sizeof(record));
    CVideo::SetOpenDefaults(&record);
    // Encoder and decoder get the same defaults, so one set of checks runs over both. The fields
    // are read by byte offset, which also ties the test to the record's layout: a member that
    // moves makes it fail.
    for (const tagMMVCODEC* codec : {&record.stEncoder, &record.stDecoder}) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(codec);
        // Eighteen 16-bit values, low byte first, beginning at offset 78: for i = 0 the bytes 78
        // and 79, for i = 17 the bytes 112 and 113.
        for (size_t i = 0; i < 18; ++i) EXPECT_EQ(2u, bytes[78 + 2 * i] | (bytes[79 + 2 * i] << 8));
        EXPECT_EQ(0x40u, bytes[444]);
        EXPECT_EQ(0x40u, bytes[445]);
        float loss = 0;
        // memcpy takes the value out of the raw bytes without reading them through a pointer of
        // another type.
        memcpy(&loss, bytes + 448, sizeof(loss));
        EXPECT_FLOAT_EQ(20.0f, loss);
        uint32_t word = 0;
        memcpy(&word, bytes + 452, 4);
        EXPECT_EQ(1u, word);
        memcpy(&word, bytes + 472, 4);
        EXPECT_EQ(0xFFFFFFFFu, word);
        memcpy(&word, bytes + 748, 4);
        EXPECT_EQ(2u, word);
        memcpy(&word, bytes + 752, 4);
        EXPECT_EQ(1u, word);
        EXPECT_EQ(0u, codec->uiBitRate);
        EXPECT_EQ('\0', codec->acCodecName[0]);
    }
    EXPECT_EQ(2u, record.stTrans.uiIpType);
    EXPECT_EQ(1500u, record.stTrans.uiMtu);
    EXPECT_EQ(1u, record.stTrans.bEnableRtcpIFrame);
    EXPECT_EQ(0u, record.stTrans.uiOption);
    EXPECT_EQ(352u, record.stLocalRender.stRect.uiWidth);
    EXPECT_EQ(288u, record.stLocalRender.stRect.uiHeight);
    EXPECT_EQ(0u, record.stLocalRender.stSecondRect.uiX);
    EXPECT_EQ(352u, record.stLocalRender.stSecondRect.uiWidth);
    EXPECT_EQ(nullptr, record.stLocalRender.hRender);
    EXPECT_EQ(nullptr, record.pPreOpenSocket);
    EXPECT_EQ(1u, record.enMediaType);
    // This default does not survive an Open, which puts the block from the parameters in its
    // place.
    EXPECT_EQ(2u, record.stSvcSendParams[4]);
    EXPECT_EQ(0u, record.uiKeepAliveInterval);
}

TEST_F(MediaVideoAdapter, NothingQueuedIsReported) {
    void* handle = reinterpret_cast<void*>(0x1);
    CMediaVideoParams params;
    void* none = nullptr;
    // The pointer passed in is valid but what it points to is null; both levels have to be set.
    EXPECT_EQ(-1, video.Open(&none, &params));
    EXPECT_TRUE(HostLog::Get().Has("*pHandle PTR is Null."));
    EXPECT_EQ(-1, video.Open(&handle, nullptr));
    EXPECT_EQ(-1, video.Close(&none, 4));
    EXPECT_EQ(-1, video.Start(nullptr, 0));
    // The send function is static, shared by all instances. Without it nothing can be queued, and
    // the calls below fail even with a proper handle.
    CVideo::SetVideoITMSGCallback(nullptr);
    EXPECT_EQ(-1, video.Open(&handle, &params));
    EXPECT_EQ(-1, video.Start(handle, 0));
    EXPECT_EQ(-1, video.Stop(handle, 0));
    // Close normally waits for its handler. When nothing was queued no handler will run, so it has
    // to return the failure at once.
    EXPECT_EQ(-1, video.Close(&handle, 0));
    EXPECT_TRUE(HostLog::Get().Has("g_pfnVideoSendMsgToSelfCallBack is NULL"));
    EXPECT_TRUE(HostLog::Get().Has("err>video Asyn msg send fail!"));
}

TEST_F(MediaVideoAdapter, ClosesWaitForTheirOwnHandler) {
    void* first = reinterpret_cast<void*>(0x10);
    void* second = reinterpret_cast<void*>(0x20);
    void* third = reinterpret_cast<void*>(0x30);
    // Neither 0 nor -1, so a result that was never stored cannot be taken for a success or a
    // failure.
    int32_t a = -2, b = -2, c = -2;
    // Two closes on one instance (the second waits for the instance's mutex) and one on the other instance.
    std::thread one([&] { a = video.Close(&first, 1); });
    std::thread two([&] { b = video.Close(&second, 2); });
    std::thread three([&] { c = data.Close(&third, 0x18); });
    // Each variable is written by one thread and read only after its join, so no lock is needed.
    one.join();
    two.join();
    three.join();
    EXPECT_EQ(0, a);
    EXPECT_EQ(0, b);
    EXPECT_EQ(0, c);
    // Read without polling on purpose: if a Close returned before its handler had run, fewer than
    // three calls could be found here.
    auto closes = engine->CallsOf("MMVCloseWithSwitch");
    ASSERT_EQ(3u, closes.size()) << "each close ran before its caller returned";
    for (const auto& close : closes) EXPECT_NE(ThisThread(), close.thread);
    EXPECT_TRUE(HostLog::Get().Has("wait for close end"));
}

TEST_F(MediaVideoAdapter, CloseWithoutMediaThreadFails) {
    // With the media thread stopped the close cannot be queued: it must fail without waiting and
    // without calling the engine from this thread.
    ASSERT_EQ(0, Msg().Finish());
    void* handle = reinterpret_cast<void*>(0x10);
    EXPECT_EQ(-1, video.Close(&handle, 1));
    EXPECT_TRUE(engine->CallsOf("MMVCloseWithSwitch").empty());
    // Leaves the thread running again, as the test found it.
    ASSERT_EQ(0, Msg().Init());
}

TEST_F(MediaVideoAdapter, PreOpenRules) {
    EXPECT_EQ(-1, video.PreOpen(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("Input param is null"));
    CMediaVideoParams params;
    // Fresh parameters hold no address, which is an error, unlike the start port 0 below.
    EXPECT_EQ(-1, video.PreOpen(&params));
    EXPECT_TRUE(HostLog::Get().Has("ip addr empty!"));
    params.stTrans.stLocal.strAddr = "192.168.7.9";
    params.stTrans.stLocal.uiPortRange = 0x00000000; // start port 0
    // A start port of 0 counts as success with nothing to do: no engine call and no handle.
    EXPECT_EQ(0, video.PreOpen(&params));
    EXPECT_TRUE(engine->CallsOf("MMVPreOpen").empty());
    EXPECT_EQ(nullptr, video.PreOpenHandle());

    // uiPortRange holds the start port in the low 16 bits and the end port in the high 16. From
    // 5000 to 5009 makes 5009 - 5000 + 1 = 10 ports. An end of 4000 lies below the start, so the
    // count falls back to 20. The main-video flag is 1 for the main instance and 0 for the data
    // stream.
    struct Case {
        const char* name;
        int32_t bAux;
        uint32_t range;
        uint32_t wantRange;
        uint32_t wantMain;
    } cases[] = {
        {"main video, range 10", 0, (5009u << 16) | 5000u, 10, 1},
        {"data stream, end below start", 1, (4000u << 16) | 5000u, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the earlier calls, so that CallIndex finds the MMVPreOpen of this round.
        engine->Reset();
        engine->SetRecordSize("MMVPreOpen", 1, sizeof(tagMMVPREOPENPARAMS));
        // The engine hands its handle back through the first argument; 0x77 stands for it.
        engine->SetOutWord("MMVPreOpen", 0, 0x77);
        params.bAux = static_cast<uint32_t>(c.bAux);
        params.uiSessionWord = 9;
        params.stTrans.stLocal.strAddr = "192.168.7.9";
        params.stTrans.stLocal.uiIpv6Word = 5;
        params.stTrans.stLocal.uiPortRange = c.range;
        CVideo& adapter = c.bAux != 0 ? data : video;
        EXPECT_EQ(0, adapter.PreOpen(&params));
        auto bytes = engine->Record(CallIndex("MMVPreOpen"), 1);
        ASSERT_EQ(68u, bytes.size());
        tagMMVPREOPENPARAMS record;
        memcpy(&record, bytes.data(), sizeof(record));
        EXPECT_STREQ("192.168.7.9", record.acAddr);
        EXPECT_EQ(5000u, record.usPort);
        EXPECT_EQ(5u, record.ulIpv6Word);
        EXPECT_EQ(127u, record.ulFixed);
        EXPECT_EQ(c.wantRange, record.ulPortRange);
        EXPECT_EQ(c.wantMain, record.uiMainVideo);
        EXPECT_EQ(9u, record.uiSessionWord);
        // The handle is stored twice: in the caller's parameters and in the adapter, where the
        // keep-alive thread depends on it.
        EXPECT_EQ(reinterpret_cast<void*>(0x77), params.pPreOpenSocket);
        EXPECT_EQ(reinterpret_cast<void*>(0x77), adapter.PreOpenHandle());
        EXPECT_EQ(5000u, params.stTrans.stLocal.usRtpPort) << "the port the engine left in the record";
        // The RTCP port is the RTP port plus one.
        EXPECT_EQ(5001u, params.stTrans.stLocal.usRtcpPort);
        EXPECT_FALSE(HostLog::Get().Has("192.168.7.9")) << "addresses are masked in the log";
    }
    engine->SetResult("MMVPreOpen", 1);
    EXPECT_EQ(-1, video.PreOpen(&params));
    EXPECT_TRUE(HostLog::Get().Has("---MMVPreOpen fail, mmvResult:1."));
    EXPECT_EQ(0, video.PostClose(video.PreOpenHandle()));
    EXPECT_EQ(nullptr, video.PreOpenHandle());
    // Each instance keeps a handle of its own, so releasing that of video has left this one from
    // the second case.
    EXPECT_EQ(0, data.PostClose(data.PreOpenHandle()));
}

TEST_F(MediaVideoAdapter, DeviceAndCodecCaps) {
    CMediaVideoDeviceCapsList devices;
    // The engine reports the number of cameras through its first argument, and the adapter then
    // asks for each index from 0, here 0 and 1.
    engine->SetOutWord("MMVGetCaptureCount", 0, 2);
    EXPECT_EQ(0, video.GetDeviceCaps(&devices));
    EXPECT_EQ(2u, devices.uiCount);
    EXPECT_EQ(2u, devices.items.size());
    auto asked = engine->CallsOf("MMVGetCaptureCaps");
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ(1u, asked[1].args[0]);
    engine->SetResult("MMVGetCaptureCaps", 1);
    // One refused camera does not fail the whole query: the result stays 0, and uiCount is lowered
    // to match the items kept.
    EXPECT_EQ(0, video.GetDeviceCaps(&devices));
    EXPECT_EQ(0u, devices.uiCount) << "refused cameras are left out";
    EXPECT_TRUE(devices.items.empty());
    engine->SetResult("MMVGetCaptureCount", 4);
    // A failed count is different: the engine's result is returned as it is.
    EXPECT_EQ(4, video.GetDeviceCaps(&devices));
    EXPECT_TRUE(HostLog::Get().Has("GetNumDevices failed:4"));

    CMediaVideoCodecCapsList codecs;
    engine->SetOutWord("MMVGetCodecsCount", 0, 2);
    engine->SetResult("MMVGetCodecCaps", 4);
    // Codecs are treated differently from cameras: refused entries stay in the list, and the
    // engine's result is returned instead of 0.
    EXPECT_EQ(4, video.GetCodecsCaps(&codecs)) << "the last engine result";
    EXPECT_EQ(2u, codecs.usCount);
    EXPECT_EQ(2u, codecs.items.size());
    EXPECT_EQ(-1, video.GetCodecsCaps(nullptr));
}

TEST_F(MediaVideoAdapter, HandlesAndDirectCalls) {
    void* handle = nullptr;
    engine->SetOutWord("MMVOpenChannel", 0, 0x55);
    EXPECT_EQ(0, video.OpenVideoHandle(&handle));
    EXPECT_EQ(reinterpret_cast<void*>(0x55), handle);
    // A successful close sets the caller's handle to null, so closing again is refused with -1 and
    // does not release the channel twice.
    EXPECT_EQ(0, video.CloseVideoHandle(&handle));
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ(-1, video.CloseVideoHandle(&handle));
    EXPECT_TRUE(HostLog::Get().Has("*pHandle PTR is Null."));
    engine->SetResult("MMVOpenChannel", 5);
    // The engine's 5 is not passed on; the caller gets -1.
    EXPECT_EQ(-1, video.OpenVideoHandle(&handle));
    EXPECT_TRUE(HostLog::Get().Has("Open Channel Error"));

    EXPECT_EQ(0, video.SetRecvMultiplexMode(1, 2, 3, 4));
    auto mux = Only("MMVSetRecvMultiplexMode");
    EXPECT_EQ(4u, mux.args[3]);
    EXPECT_EQ(0, video.GrellBindSubTunnel(7, -1));
    // Only the low 32 bits are compared, since the recorded argument is wider than the int that
    // was passed and -1 fills just those bits.
    EXPECT_EQ(0xFFFFFFFFu, static_cast<uint32_t>(Only("MMVGrellBindSubTunnel").args[1]));
    EXPECT_EQ(0, video.StartQXConf(3));
    EXPECT_EQ(3u, Only("MMVStartQXConf").args[0]);
}

TEST_F(MediaVideoAdapter, SynchronousCallsOfModuleTwo) {
    void* handle = reinterpret_cast<void*>(0x42);
    CImageResolution image;
    engine->SetRecordSize("MMVGetLocalImage", 1, 12);
    EXPECT_EQ(0, video.GetLocalImage(handle, &image));
    auto call = Only("MMVGetLocalImage");
    EXPECT_EQ(0x42u, call.args[0]);
    engine->SetResult("MMVGetLocalImage", 2);
    // Any engine failure in these calls reaches the caller as -1, with a line in the log.
    EXPECT_EQ(-1, video.GetLocalImage(handle, &image));
    EXPECT_TRUE(HostLog::Get().Has("msg return fail!"));

    // The word for the engine has the option above the low 8 bits and the module bits below.
    // Option 1 with module 0x1F gives 0x100 | 0x1F = 0x11F. The module bits are translated, not
    // copied: 0x04 arrives as 0x01, so option 4 gives 0x401. The wait flag does not change the
    // word, and option 0x100 is refused with -1.
    struct Case {
        uint32_t option, module, wait;
        int32_t result;
        uint32_t word;
    } cases[] = {{1, 0x1F, 0, 0, 0x11F}, {4, 0x04, 0, 0, 0x401}, {4, 0x04, 1, 0, 0x401}, {0x100, 0x1F, 0, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        engine->Reset();
        EXPECT_EQ(c.result, video.VideoControl(handle, c.option, c.module, c.wait));
        if (c.result != 0) {
            EXPECT_TRUE(HostLog::Get().Has("Option 100 or Module 1F is invalid"));
            // A refused option has no engine call to look at.
            continue;
        }
        auto control = Only("MMVVideoControl");
        EXPECT_EQ(0x42u, control.args[0]);
        EXPECT_EQ(c.word, control.args[1]);
    }

    // The record travels by value and the engine's copy comes back.
    tagMMVRECORDEXPARAMS record = {};
    strcpy(record.acFileName, "/tmp/rec.mp4");
    record.uiConst = 1;
    engine->SetOutWord("MMVRecordEx", 0, 0x99); // the engine writes the record's first word
    engine->SetOutWord("MMVRecordEx", 1, 0x77); // and its stream function through the second argument
    engine->SetRecordSize("MMVRecordEx", 0, sizeof(record));
    int user = 5;
    EXPECT_EQ(0, video.RecordEx(&record, &user));
    auto rec = Only("MMVRecordEx");
    EXPECT_NE(0u, rec.args[1]) << "a place for the stream function";
    EXPECT_NE(reinterpret_cast<uint64_t>(&user), rec.args[1]) << "never the caller's user value";
    EXPECT_EQ(5, user);
    EXPECT_NE(reinterpret_cast<uint64_t>(&record), rec.args[0]) << "the media thread works on its own copy";
    auto bytes = engine->Record(CallIndex("MMVRecordEx"), 0);
    ASSERT_EQ(sizeof(record), bytes.size());
    // The saved bytes still show the file name, so they were taken before the engine's word was
    // written over its beginning.
    EXPECT_STREQ("/tmp/rec.mp4", reinterpret_cast<const char*>(bytes.data()));
    uint32_t first = 0;
    // acFileName lies at the start of the record, so its first four bytes are the word that the
    // engine set to 0x99. Seeing it here shows that the changed copy was brought back to the
    // caller.
    memcpy(&first, record.acFileName, sizeof(first));
    EXPECT_EQ(0x99u, first);
    // The caller's pointer ends up in the record, although the engine was given a different
    // address as its second argument.
    EXPECT_EQ(&user, record.pUserData);
}

TEST_F(MediaVideoAdapter, UnknownMessageIsLogged) {
    // An audio message id sent to the video module, which does not know it. The log shows the id
    // in hexadecimal.
    ASSERT_EQ(0u, CMediaMsg::MediaMsgAsynSend(MEDIA_MSG_ASYN_AUDIO, 0, 0, 0, 0, nullptr, 0, MEDIA_MSG_QUEUE,
                                              MEDIA_MSG_MODULE_SERVICE, MEDIA_MSG_QUEUE, MEDIA_MSG_MODULE_VIDEO,
                                              MEDIA_MSG_PRIORITY_POST));
    EXPECT_TRUE(WaitFor([] { return HostLog::Get().Has("Error App Msg ID=0xa2"); }));
    // Called directly on this thread, so its log line can be checked without waiting.
    CVideo::ProcessZORPMsg(nullptr);
    EXPECT_TRUE(HostLog::Get().Has("ProcessZORPMsg input para error!"));
}

// ---- RTP keep-alive ----

// A tick sleep that holds the thread at a chosen tick until the test moves the gate on.
class TickGate {
public:
    // The returned function runs on the keep-alive thread and uses this object, so the gate must
    // outlive that thread. It counts the tick first and then holds while m_ticks >= m_gate: with
    // the gate at 21, the thread stops inside its 21st sleep, after all the work that precedes it.
    MediaKeepAliveSleep Sleep() {
        return [this](uint32_t ms) {
            // A tick is 50 ms, so 20 ticks make one second.
            EXPECT_EQ(50u, ms);
            std::unique_lock<std::mutex> hold(m_lock);
            ++m_ticks;
            // Wakes RunTo, which waits on the same condition variable for the count to rise.
            m_changed.notify_all();
            m_changed.wait(hold, [&] { return m_ticks < m_gate; });
        };
    }
    // Lets the thread run until it has slept `ticks` times in all, then waits for that.
    bool RunTo(uint64_t ticks) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_gate = ticks;
        m_changed.notify_all();
        // Gives up after 10 seconds and returns false, so a thread that never ticks fails the test
        // and does not hang it.
        return m_changed.wait_for(hold, std::chrono::seconds(10), [&] { return m_ticks >= ticks; });
    }
    // Lets the thread run freely.
    void Open() {
        std::lock_guard<std::mutex> hold(m_lock);
        // The largest possible value, which the tick count will not reach.
        m_gate = ~0ull;
        m_changed.notify_all();
    }
    // Starts counting again (no thread may be using the gate).
    void Reset() {
        std::lock_guard<std::mutex> hold(m_lock);
        // Both must go back together: an old gate would let the new thread run past the first
        // tick.
        m_ticks = 0;
        m_gate = 0;
    }

private:
    // Guards both counters; m_changed signals changes of either one, in both directions.
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Sleeps begun so far, including the one the thread may be held in.
    uint64_t m_ticks = 0;
    // The tick at which the thread is held; at 0 it is held in its first sleep.
    uint64_t m_gate = 0;
};

class MediaKeepAlive : public mediatest::VideoEngineTest {
protected:
    void PreOpen(CVideo& adapter) {
        engine->SetOutWord("MMVPreOpen", 0, 0x77);
        params.stTrans.stLocal.strAddr = "127.0.0.1";
        // Start port 6000 with nothing in the high half, which is enough for the engine to be
        // called.
        params.stTrans.stLocal.uiPortRange = 6000;
        ASSERT_EQ(0, adapter.PreOpen(&params));
        ASSERT_NE(nullptr, adapter.PreOpenHandle());
    }
    // Counts the packets since the engine's last Reset.
    size_t Sent() { return engine->CallsOf("MMVSendEmptyPacket").size(); }
    void TearDown() override {
        // Comes first: a thread held in the gate's wait cannot end. Both threads must be stopped
        // before the gate, a member of this fixture, is destroyed.
        gate.Open();
        data.vidStopRTPKeepAliveThread();
        video.vidStopRTPKeepAliveThread();
        VideoEngineTest::TearDown();
    }

    CMediaVideoParams params;
    TickGate gate;
};

TEST_F(MediaKeepAlive, RhythmOfOneSecondThenTheInterval) {
    // RunTo(n) holds the thread in sleep n, so a packet due at tick t counts from n = t + 1: the
    // second one, due at 20, is missing at 20 and there at 21. With interval 15 the step is 15 *
    // 20 = 300 ticks, from 600 to 900 and 1200, seen at 901 and 1201. With interval 1 it is 20
    // ticks, seen at 621 and 641.
    struct Case {
        uint32_t interval;
        uint64_t ticks;
        size_t sent;
    } cases[] = {
        // 31 packets in the first 30 s (ticks 0..600), then one per interval counted from the 30 s packet.
        {15, 1, 1}, {15, 20, 1}, {15, 21, 2}, {15, 601, 31}, {15, 900, 31}, {15, 901, 32}, {15, 1201, 33},
        {1, 601, 31}, {1, 620, 31}, {1, 621, 32}, {1, 641, 33},
    };
    // Rows with the same interval go on with the same thread, so their ticks must not decrease. A
    // new interval stops the thread and starts counting from zero.
    uint32_t running = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "interval " << c.interval << ", ticks " << c.ticks);
        if (running != c.interval) {
            gate.Open();
            data.vidStopRTPKeepAliveThread();
            // Allowed only now that the old thread has been stopped and no longer uses the gate.
            gate.Reset();
            data.SetKeepAliveSleep(gate.Sleep());
            engine->Reset();
            PreOpen(data);
            data.SetKeepAliveInterval(c.interval);
            data.vidStartRTPKeepAliveThread();
            ASSERT_TRUE(data.KeepAliveRunning());
            running = c.interval;
        }
        ASSERT_TRUE(gate.RunTo(c.ticks));
        // The count is stable while it is read, as the thread is held inside its sleep.
        EXPECT_EQ(c.sent, Sent());
    }
    auto sends = engine->CallsOf("MMVSendEmptyPacket");
    // Packets go out on the handle that the pre-open returned.
    EXPECT_EQ(0x77u, sends[0].args[0]);
    EXPECT_NE(ThisThread(), sends[0].thread);
}

TEST_F(MediaKeepAlive, ARunningThreadKeepsItsInterval) {
    data.SetKeepAliveSleep(gate.Sleep());
    PreOpen(data);
    data.SetKeepAliveInterval(1);
    data.vidStartRTPKeepAliveThread();
    data.SetKeepAliveInterval(15);
    data.vidStartRTPKeepAliveThread(); // changes nothing
    // Tick 621 tells the two intervals apart: with 1 second the 32nd packet is out, with 15 there
    // would still be 31.
    ASSERT_TRUE(gate.RunTo(621));
    EXPECT_EQ(32u, Sent());
}

TEST_F(MediaKeepAlive, StartNeedsIntervalAndPreOpenHandle) {
    data.SetKeepAliveSleep(gate.Sleep());
    data.SetKeepAliveInterval(5);
    data.vidStartRTPKeepAliveThread();
    EXPECT_FALSE(data.KeepAliveRunning()) << "no pre-open handle";
    PreOpen(data);
    data.SetKeepAliveInterval(0);
    data.vidStartRTPKeepAliveThread();
    EXPECT_FALSE(data.KeepAliveRunning()) << "no interval";
    // The limit is the number of seconds that fits 32 bits as milliseconds: 4294967 * 1000 =
    // 4294967000 fits, while 4294968 * 1000 exceeds 4294967295.
    EXPECT_EQ(4294967u, data.SetKeepAliveInterval(4294968u)) << "clamped so that the tick count cannot wrap";
    EXPECT_EQ(4294967u, data.SetKeepAliveInterval(0xFFFFFFFFu));
    EXPECT_EQ(1u, data.SetKeepAliveInterval(1));
    data.SetKeepAliveInterval(0xFFFFFFFFu);
    data.vidStartRTPKeepAliveThread();
    // 700 ticks are 35 seconds, past the 31 packets of the opening phase. An interval that had
    // wrapped to a small value could show up as extra packets. The refused starts above ran no
    // thread, so the count begins at zero.
    ASSERT_TRUE(gate.RunTo(700));
    EXPECT_EQ(31u, Sent());
}

TEST_F(MediaKeepAlive, CloseAndStopOfTheDataEncoderStartItOpenAndPostCloseStopIt) {
    void* handle = reinterpret_cast<void*>(0x9);
    // Both adapters share one gate, which works because only the data instance's thread gets
    // started.
    for (CVideo* adapter : {&video, &data}) {
        adapter->SetKeepAliveSleep(gate.Sleep());
        PreOpen(*adapter);
        adapter->SetKeepAliveInterval(15);
    }
    // Handle, interval and the part 4 are all given, so only the instance itself can be the reason
    // that nothing starts.
    ASSERT_EQ(0, video.Close(&handle, 4));
    ASSERT_EQ(0, video.Stop(handle, 4));
    EXPECT_FALSE(video.KeepAliveRunning()) << "the main instance never keeps alive";
    ASSERT_EQ(0, data.Close(&handle, 0x18));
    EXPECT_FALSE(data.KeepAliveRunning()) << "the encoder part was not closed";
    // 0x7 contains the bit 0x4 of the encoder, which 0x18 lacks.
    ASSERT_EQ(0, data.Close(&handle, 0x7));
    EXPECT_TRUE(data.KeepAliveRunning());
    CMediaVideoParams open;
    // Open has to stop the running thread, which could not end while held at the gate.
    gate.Open();
    ASSERT_EQ(0, data.Open(&handle, &open)); // every part, the encoder too
    EXPECT_FALSE(data.KeepAliveRunning());
    ASSERT_EQ(0, data.Stop(handle, 0x4));
    EXPECT_TRUE(data.KeepAliveRunning());
    // Makes sure that packets really flow before the handle is released, so the check below is not
    // passed by a thread that never sent.
    EXPECT_TRUE(WaitFor([&] { return Sent() > 0; }));
    ASSERT_EQ(0, data.PostClose(data.PreOpenHandle()));
    EXPECT_FALSE(data.KeepAliveRunning());
    int postClose = CallIndex("MMVPostClose");
    auto calls = engine->Calls();
    // Looks at everything from the release onwards: the thread must have stopped before the engine
    // is told to close the handle.
    for (size_t i = static_cast<size_t>(postClose); i < calls.size(); ++i) {
        EXPECT_STRNE("MMVSendEmptyPacket", calls[i].name) << "no packet on a released handle";
    }
}

TEST_F(MediaKeepAlive, RealTicksSendOnePacketASecond) {
    // No gate is set here, so the adapter's own sleep paces the thread.
    PreOpen(data);
    data.SetKeepAliveInterval(1);
    // Taken before the thread starts, so the measured time cannot come out shorter than the real
    // gap.
    auto start = std::chrono::steady_clock::now();
    data.vidStartRTPKeepAliveThread();
    ASSERT_TRUE(WaitFor([&] { return Sent() >= 2; }));
    auto waited = std::chrono::steady_clock::now() - start;
    // Only a lower bound, with 100 ms of slack: a slow machine makes the wait longer, not shorter.
    EXPECT_GE(waited, std::chrono::milliseconds(900)) << "the second packet one second after the first";
    data.vidStopRTPKeepAliveThread();
    EXPECT_FALSE(data.KeepAliveRunning());
}

} // namespace
