// The call frame's variants and the set-up operations, on the library's own objects with the host log captured.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <thread>

#include "MediaFrame.h"
#include "MediaVideo.h"
#include "kelto_call_mediaservice.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

// Routes the library's lines to the capturing host function and leaves the interface uninitialised.
class MediaFrameTest : public ::testing::Test {
protected:
    void SetUp() override { mediatest::RouteLogToHost(); }
    void TearDown() override {
        g_bInitial = false;
        g_bUninitialising = false;
        mediatest::StopLog();
    }
};

// A request that records what the frame did with it.
struct Request {
    int filled = 0;
    int outputs = 0;
};

struct StandardCase {
    const char* name;
    bool initialised;
    bool nullArg;
    bool inRange;
    int32_t serviceResult;
    bool outputOnFailure;
    int32_t result;
    const char* line; // expected error line, or null for none
    int outputs;
};

const StandardCase kStandardCases[] = {
    {"not initialised", false, false, true, 0, false, 2, "media has not init!", 0},
    {"null argument", true, true, true, 0, false, 3, "pstVolume is null!", 0},
    {"out of range", true, false, false, 0, false, 3, nullptr, 0},
    {"service fails", true, false, true, 7, false, 1, "SetSpeakerVolume fail", 0},
    {"service fails, output kept", true, false, true, 7, true, 1, "SetSpeakerVolume fail", 1},
    {"success", true, false, true, 0, false, 0, nullptr, 1},
};

TEST_F(MediaFrameTest, StandardCallSteps) {
    for (const StandardCase& c : kStandardCases) {
        SCOPED_TRACE(c.name);
        HostLog::Get().Clear();
        g_bInitial = c.initialised;
        int value = 0;
        int calls = 0;
        int outputs = 0;
        mediaframe::CallRows rows{MEDIA_SITE, {{c.nullArg ? nullptr : &value, "pstVolume is null!"}},
                                  "SetSpeakerVolume fail", false, c.outputOnFailure};
        int32_t rc = mediaframe::StandardCall<Request>(
            rows, [&](Request& r) { r.filled = 1; return c.inRange; },
            [&](CMediaService&, Request& r) { EXPECT_EQ(1, r.filled); ++calls; return c.serviceResult; },
            [&](Request&) { ++outputs; });
        EXPECT_EQ(c.result, rc);
        EXPECT_EQ(c.outputs, outputs);
        EXPECT_EQ(c.result <= 1 ? 1 : 0, calls);
        if (c.line != nullptr) {
            auto lines = HostLog::Get().With(c.line);
            ASSERT_EQ(1u, lines.size());
            EXPECT_EQ(3u, lines[0].level) << "errors reach the host at level 3";
            EXPECT_EQ("MediaService", lines[0].module);
            EXPECT_NE(std::string::npos, lines[0].text.find("TestBody")) << "lines name the operation";
        }
        // Entry and exit lines at levels 7 and 6.
        EXPECT_TRUE(HostLog::Get().Has("Enter")) << "trace";
    }
}

TEST_F(MediaFrameTest, LockedCallHoldsTheLockDuringTheServiceCall) {
    g_bInitial = true;
    std::atomic<bool> otherPassed{false};
    std::thread other;
    bool passedDuringCall = true;
    mediaframe::CallRows rows{MEDIA_SITE, {}, "fail", true, false};
    mediaframe::StandardCall<Request>(
        rows, [](Request&) { return true; },
        [&](CMediaService&, Request&) {
            // Another thread's flag test needs the lock, so it cannot pass while the service call runs.
            other = std::thread([&] {
                _MediaConfig config{};
                MEDIA_Config(&config);
                otherPassed = true;
            });
            passedDuringCall = mediatest::WaitFor([&] { return otherPassed.load(); }, std::chrono::milliseconds(100));
            return 0;
        },
        [](Request&) {});
    other.join();
    EXPECT_FALSE(passedDuringCall);
    EXPECT_TRUE(otherPassed);
}

TEST_F(MediaFrameTest, AdapterVariantsBeforeInit) {
    // Quiet and engine-result calls answer 2 without a line; a switch call writes its own.
    EXPECT_EQ(2, mediaframe::QuietAudioCall(MEDIA_SITE, [](CAudio&) { return 0; }));
    EXPECT_EQ(2, mediaframe::EngineResultCall(MEDIA_SITE, "fail %d", "ok", [](CAudio&) { return 0; }));
    EXPECT_FALSE(HostLog::Get().Has("media has not init!"));
    EXPECT_EQ(2, mediaframe::SwitchCall(MEDIA_SITE, "value:%u", 5u, [](CVideo&, uint32_t) {}));
    auto lines = HostLog::Get().With("g_bInitial false ");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(3u, lines[0].level);
}

TEST_F(MediaFrameTest, AdapterVariantsAfterInit) {
    g_bInitial = true;
    struct Case {
        const char* name;
        int32_t result;
        const char* line;
        std::function<int32_t()> run;
    };
    // The adapters exist with the service.
    const Case cases[] = {
        {"quiet audio passes the adapter's result", 9, "Leave operator()",
         [] { return mediaframe::QuietAudioCall(MEDIA_SITE, [](CAudio&) { return 9; }); }},
        {"quiet video passes the adapter's result", 9, "Leave operator()",
         [] { return mediaframe::QuietVideoCall(MEDIA_SITE, false, "pVideo NULL ", 1, [](CVideo&) { return 9; }); }},
        {"quiet data video", 7, "Leave operator()",
         [] {
             return mediaframe::QuietVideoCall(MEDIA_SITE, true, "pData NULL ", 1, [](CVideo& video) {
                 return video.IsDataInstance() != 0 ? 7 : 0;
             });
         }},
        {"switch", 0, "value:5",
         [] { return mediaframe::SwitchCall(MEDIA_SITE, "value:%u", 5u, [](CVideo&, uint32_t) {}); }},
        {"engine result failure", 1, "engine said 5",
         [] { return mediaframe::EngineResultCall(MEDIA_SITE, "engine said %d", "ok", [](CAudio&) { return 5; }); }},
        {"engine result success", 0, "all fine",
         [] { return mediaframe::EngineResultCall(MEDIA_SITE, "fail %d", "all fine", [](CAudio&) { return 0; }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostLog::Get().Clear();
        EXPECT_EQ(c.result, c.run());
        EXPECT_EQ(1u, HostLog::Get().With(c.line).size());
    }
}

TEST_F(MediaFrameTest, HeldLockAndForwarder) {
    EXPECT_EQ(42, mediaframe::HeldLockCall(MEDIA_SITE, [] { return 42; }));
    EXPECT_TRUE(HostLog::Get().Has("Enter TestBody"));
    EXPECT_TRUE(HostLog::Get().Has("Leave TestBody"));
    HostLog::Get().Clear();
    // A forwarder works before MEDIA_Init and writes nothing.
    EXPECT_EQ(-1, mediaframe::Forward([](CMediaService& s) { return s.MediaServiceConfig(nullptr); }));
    EXPECT_EQ(1u, HostLog::Get().Lines().size()) << "only the service's own line";
}

TEST_F(MediaFrameTest, SetUpOperationsBeforeInit) {
    EXPECT_EQ(0, MEDIA_Uninit());
    EXPECT_TRUE(HostLog::Get().Has("media has not init!"));
    HostLog::Get().Clear();
    _MediaConfig config{};
    EXPECT_EQ(2, MEDIA_Config(&config));
    EXPECT_TRUE(HostLog::Get().Has("media has not init!"));
    EXPECT_FALSE(HostLog::Get().Has("Enter MEDIA_Config")) << "MEDIA_Config has no entry trace";
    EXPECT_EQ(3, MEDIA_Init(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstMediaInit is null!"));
}

TEST_F(MediaFrameTest, ConfigArgumentsAndResult) {
    g_bInitial = true;
    EXPECT_EQ(3, MEDIA_Config(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstMediaConfig is null!"));
    _MediaConfig config{};
    config.ulFlags = 0x10;
    config.ulKeepAliveInterval = 9;
    EXPECT_EQ(0, MEDIA_Config(&config));
    EXPECT_EQ(9u, mediaframe::Service().GetConfigPtr()->uiKeepAliveInterval);
}

int g_iframe = 0;
int IFrame(unsigned int v) { return g_iframe = static_cast<int>(v); }
int SecCaps(unsigned int, unsigned int) { return 0; }
void Frame(unsigned int, unsigned int, char*, unsigned int) {}
void Picture(unsigned int, unsigned int, unsigned int, char*) {}

TEST_F(MediaFrameTest, CallbackSettersWorkBeforeInitWithoutTrace) {
    CMediaService& s = mediaframe::Service();
    MEDIA_SetSarvoIFrameCallBack(IFrame);
    MEDIA_SetSarvoSecCapsCallBack(SecCaps);
    MEDIA_SetSarvoMTUCallBack(SecCaps);
    MEDIA_SetExRenderFrameCallBack(Frame, nullptr, Frame);
    MEDIA_SetTakePictureCallBack(Picture);
    EXPECT_EQ(IFrame, s.m_pfnSarvoIFrame.load());
    EXPECT_EQ(SecCaps, s.m_pfnSarvoSecCaps.load());
    EXPECT_EQ(SecCaps, s.m_pfnSarvoMtu.load());
    EXPECT_EQ(Frame, s.m_pfnLocalFrame.load());
    EXPECT_EQ(nullptr, s.m_pfnRemoteFrame.load());
    EXPECT_EQ(Frame, s.m_pfnDataFrame.load());
    EXPECT_EQ(Picture, s.m_pfnTakePicture.load());
    EXPECT_TRUE(HostLog::Get().Lines().empty());
    MEDIA_SetSarvoIFrameCallBack(nullptr);
    EXPECT_EQ(nullptr, s.m_pfnSarvoIFrame.load());
    EXPECT_EQ(static_cast<void*>(&s), GetMediaService());
}

TEST_F(MediaFrameTest, UninitialisingRefusesEntryPoints) {
    g_bInitial = true;
    g_bUninitialising = true;
    _MediaConfig config{};
    EXPECT_EQ(2, MEDIA_Config(&config));
    EXPECT_EQ(0, MEDIA_Uninit()) << "a second stop while one runs does nothing";
    EXPECT_TRUE(g_bInitial);
}

} // namespace

namespace {

// A message layer with one message-id slot, the system module's: the media thread cannot register its modules.
int FailedStartUp() {
    uint32_t config[10] = {16, 1, 12, 16, 32, 16384, 1024, 16, 10, 60000};
    if (ZORP_MSGSetMaxConfigArray(config) != 0) return 10;
    std::thread system([] { ZORP_MSGP_Main(); });
    system.detach();
    if (!mediatest::WaitFor([] { return ZORP_MSGP_IsRuning() == 1; })) return 11;
    mediatest::RouteLogToHost();
    _MediaInit init{};
    if (MEDIA_Init(&init) != 1) return 12;
    if (g_bInitial) return 13;
    if (!HostLog::Get().Has("MediaServiceInit fail")) return 14;
    // Nothing of the failed start-up is left, and a retry reports honestly.
    if (GetMediaServiceGlobal()->m_pMediaMsg->IsRunning()) return 15;
    if (MEDIA_Init(&init) != 1) return 16;
    _MediaConfig config2{};
    if (MEDIA_Config(&config2) != 2) return 17;
    return 0;
}

TEST(MediaFrameDeathTest, FailedStartUpIsUndoneAndReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(FailedStartUp()), ::testing::ExitedWithCode(0), "");
}

} // namespace
