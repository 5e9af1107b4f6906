// The media adapter inside a running client against the fake terminal's control side and the real media service
// and video engine: the host's callbacks and capabilities through the exported requests, a newer terminal's share
// start (20004 from the host's fresh capabilities), the encoding parameters of message 20007 (policy and every
// 500 ms the real-time ones), the encoder opened and closed with the connection, and bad terminal requests.
#include <arpa/inet.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelto_call_mediaservice.h"
#include "sarvo_ctrl.h"
#include "sarvo_media.h"
#include "sarvo_test_support.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/timing.h"

namespace {

using velkaro::testkit::FakeTerminalControl;

const char kKey[] = "0123456789abcdefghijklmnopqrstuv";
const char kIv[] = "ABCDEFGHIJKLMNOP";

tagSARVO_S_SCREEN_INFO g_screen{1280, 720};
std::mutex g_hookMutex;
size_t g_hookFrames = 0;

int32_t Capture(uint8_t* buf, uint32_t* width, uint32_t* height) {
    const bool fits = buf != nullptr && *width >= g_screen.width && *height >= g_screen.height;
    *width = g_screen.width;
    *height = g_screen.height;
    if (!fits) return 0;
    const uint32_t luma = g_screen.width * g_screen.height;
    std::memset(buf, 80, luma);
    std::memset(buf + luma, 128, luma / 2);
    return static_cast<int32_t>(luma * 3 / 2);
}
void ScreenSize(tagSARVO_S_SCREEN_INFO* info) { *info = g_screen; }
void UserCaps(tagSARVO_S_USER_SET_MEDIA_CAPS* caps, uint32_t) {
    caps->band_width = 2048;
    caps->ucH264Num = 1;
    caps->H264_cap[0] = {1, 100, 40, 106, 25, 0, 0, 0, 0, 0, 0};
    caps->data_cap.width = 1920;
}
std::atomic<int> g_policyCalls{0};
void Policy(tagSARVO_S_S2CCODEC_INFO*, uint32_t, uint32_t, tagSARVO_S_POLICYCODEC_INFO* out) {
    *out = {1280, 720, 20, 640, 360, 4};
    g_policyCalls.fetch_add(1);
}
int32_t Hook(const uint8_t*, uint32_t, tagSarvoCM_S_ENC_HOOK_PARAM*, void*) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    ++g_hookFrames;
    return 0;
}

tagSARVO_S_ADDR_INFO Loopback(uint16_t port) {
    tagSARVO_S_ADDR_INFO a{};
    a.family = AF_INET;
    std::strcpy(a.acAddr, "127.0.0.1");
    std::strcpy(a.acUrlAddr, "127.0.0.1");
    a.stAddr4.sin_family = AF_INET;
    a.stAddr4.sin_port = htons(port);
    a.stAddr4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

std::vector<uint32_t> Words(const std::vector<uint8_t>& payload) {
    std::vector<uint32_t> w(payload.size() / 4);
    for (size_t i = 0; i < w.size(); ++i) {
        uint32_t be;
        std::memcpy(&be, payload.data() + 4 * i, 4);
        w[i] = ntohl(be);
    }
    return w;
}

// A client of module type 0 whose host runs the message layer and the media service (video and data), connected
// to a "3.0" terminal over the encrypted control channel.
class MediaAdapterShareTest : public sarvotest::ClientTest {
protected:
    void SetUp() override {
        sarvotest::EnsureMsgLoop();
        sarvotest::KeepVideoEngineMapped();
        _MediaInit init{};
        init.ulVideoSwitch = 1;
        init.ulDataSwitch = 1;
        ASSERT_EQ(0, MEDIA_Init(&init));
        sarvotest::ClientTest::SetUp();
        ASSERT_TRUE(term_.ok());
        g_hookFrames = 0;
        tagSARVO_S_CALLBACK_EVENT_PROC proc{Capture, ScreenSize, UserCaps, Policy};
        ASSERT_EQ(SARVO_OK, kelto_sarvo_register_callback_event_proc(&proc));
        tagSARVO_S_LOCAL_VIDEO_CAP caps{};
        caps.pCaptureCallBack = Capture;
        caps.pScreenInfoCallBack = ScreenSize;
        ASSERT_EQ(SARVO_OK, kelto_sarvo_set_local_media_caps(&caps));
        // The share upload's place: the hook the encoder hands its frames to.
        SarvoCM_SetShareHook(Hook);
        tagSARVO_S_ADDR_INFO addr = Loopback(term_.port());
        SarvoCtrlSetTerminal(&addr);
        SarvoCtrlSetSession("SESSION-1", true, SARVO_SOLUTION_3_0);
        term_.setCipher(kKey, kIv, 3);
        ASSERT_TRUE(SarvoCtrlSetAuth("TRANSMIT-1", kKey, kIv, 3, false));
        SarvoCtrlSetStatus(SARVO_STATUS_CONNECTING);
        ASSERT_EQ(SARVO_OK, RequestCtrlConnect());
        ASSERT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_CONNECT));
        SarvoCtrlSetStatus(SARVO_STATUS_CONNECT);
    }
    void TearDown() override {
        SarvoCtrlPostClose();
        velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; });
        SarvoCM_SetShareHook(nullptr);
        sarvotest::ClientTest::TearDown();
        EXPECT_EQ(0, MEDIA_Uninit());
    }
    // The terminal's codec information for the share (H.264 High, level 4, 20 frames a second, 1,500 kbit/s),
    // taken through the host's policy.
    static void ApplyCodecInfo(uint32_t sess) {
        tagSARVOIN_S_CODEC_INFO info{};
        info.proto = 2;
        info.level = 85;
        info.profile = 8;
        info.format = 31;
        info.fps = 20;
        info.bw = 1500;
        uint32_t go = 0;
        ASSERT_EQ(SARVO_OK, SarvoCM_SetCommonCaps(sess, 1, &info, &go));
        ASSERT_EQ(1u, go);
    }
    std::vector<velkaro::testkit::CtrlClientFrame> Of(uint16_t id) {
        std::vector<velkaro::testkit::CtrlClientFrame> out;
        for (const auto& f : term_.frames()) {
            if (f.id == id) out.push_back(f);
        }
        return out;
    }
    FakeTerminalControl term_;
};

}  // namespace

TEST_F(MediaAdapterShareTest, ShareStartSendsTheHostsFreshCapabilities) {
    ASSERT_EQ(SARVO_OK, SarvoPostRequest(SARVO_E_MSG_SHARE_DATA, 0, 0, nullptr, 0));
    ASSERT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_LOCAL_CAPS));
    auto caps = Of(SARVO_TCP_CLT2SRV_LOCAL_CAPS);
    ASSERT_EQ(528u, caps[0].payload.size());
    EXPECT_TRUE(caps[0].encrypted);
    const std::vector<uint8_t>& p = caps[0].payload;
    EXPECT_EQ(1, p[397]);
    const uint8_t entry0[8] = {1, 8, 106, 0, 85, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(p.data() + 400, entry0, 8));
    EXPECT_EQ(25, p[408]);
    uint32_t dataWidth;
    std::memcpy(&dataWidth, p.data() + 484 + 16, 4);
    EXPECT_EQ(1920u, dataWidth);
    EXPECT_NE(0u, SarvoCM_MediaSession());
    EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
}

TEST_F(MediaAdapterShareTest, ShareStartWithoutTheUploadsHookEndsTheConnection) {
    SarvoCM_SetShareHook(nullptr);
    ASSERT_EQ(SARVO_OK, SarvoPostRequest(SARVO_E_MSG_SHARE_DATA, 0, 0, nullptr, 0));
    ASSERT_TRUE(sarvotest::Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS));
    EXPECT_EQ(7u, sarvotest::Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS)[0].param1);
    EXPECT_EQ(0u, term_.count(SARVO_TCP_CLT2SRV_LOCAL_CAPS));
}

TEST_F(MediaAdapterShareTest, EncoderReportsItsParametersUntilTheConnectionCloses) {
    ASSERT_EQ(SARVO_OK, SarvoPostRequest(SARVO_E_MSG_SHARE_DATA, 0, 0, nullptr, 0));
    ASSERT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_LOCAL_CAPS));
    const uint32_t sess = SarvoCM_MediaSession();
    ASSERT_NE(0u, sess);
    ASSERT_NO_FATAL_FAILURE(ApplyCodecInfo(sess));
    // The policy's parameters: format 0, kind 1, big-endian.
    ASSERT_EQ(SARVO_OK, SendEncParamsToTerminal(SARVO_ENC_PARAMS_POLICY, 1));
    ASSERT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_ENC_PARAMS));
    auto params = Of(SARVO_TCP_CLT2SRV_ENC_PARAMS);
    ASSERT_EQ(40u, params[0].payload.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 20, 1280, 720, 1, 4, 640, 360, 1280, 720}), Words(params[0].payload));
    // Opened: the encoder's frames reach the hook, and the real-time parameters come every 500 ms (the data
    // connection is not made here, which the open reports).
    EXPECT_NE(SARVO_OK, MediaOpenEncoder());
    EXPECT_TRUE(SarvoCM_IsEncOpened());
    ASSERT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_ENC_PARAMS, 4, 5000));
    params = Of(SARVO_TCP_CLT2SRV_ENC_PARAMS);
    std::vector<uint32_t> realTime = Words(params[1].payload);
    ASSERT_EQ(10u, realTime.size());
    EXPECT_EQ(31u, realTime[0]);  // 1280x720
    EXPECT_EQ(1280u, realTime[2]);
    EXPECT_EQ(720u, realTime[3]);
    EXPECT_EQ(0u, realTime[4]);
    EXPECT_EQ(0u, realTime[5]);
    EXPECT_EQ(1280u, realTime[8]);
    EXPECT_TRUE(velkaro::testkit::eventually([] {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        return g_hookFrames >= 2;
    }, 10000));
    // The connection's close ends the encoder, its reports and the media session.
    SarvoCtrlPostClose();
    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    EXPECT_FALSE(SarvoCM_IsEncOpened());
    EXPECT_EQ(0u, SarvoCM_MediaSession());
    const size_t reports = term_.count(SARVO_TCP_CLT2SRV_ENC_PARAMS);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(reports, term_.count(SARVO_TCP_CLT2SRV_ENC_PARAMS));
}


// The second notify path: registered with the media service, it hands every event to the main thread, a data
// event with a copy of its buffer.
TEST_F(MediaAdapterShareTest, TheRegisteredNotifyFunctionPostsEachEventToTheMainThread) {
    sarvotest::LogLines::Clear();
    kelto_sarvo_client_register_logfun(sarvotest::LogLines::Capture);
    ASSERT_EQ(SARVO_OK, SarvoCM_RegisterNotifyCallback());
    uint8_t frame[24];
    std::memset(frame, 7, sizeof(frame));
    struct Case {
        uint32_t type;
        const uint8_t* buffer;
        uint32_t len;
        const char* line;
    } cases[] = {
        {MEDIA_NTF_RAW_AUDIO, frame, sizeof(frame), "media service callback msg, type:100, buffer:0"},
        {MEDIA_NTF_RAW_DATA, frame, sizeof(frame), "media service callback msg, type:102, buffer:24"},
        {MEDIA_NTF_RAW_DATA, nullptr, 0, "media service callback msg, type:102, buffer:0"},
        {105, nullptr, 0, "media service callback msg, type:105, buffer:0"},
        {77, nullptr, 0, "media service callback msg, type:77, buffer:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        _CallBackParams params{};
        params.notifyType = c.type;
        params.auWord[3] = reinterpret_cast<uintptr_t>(c.buffer);
        params.auWord[4] = c.len;
        SarvoCM_NotifyCallBack(nullptr, &params);
        EXPECT_TRUE(sarvotest::LogLines::WaitFor(c.line));
    }
    // An event the media service raises itself reaches the registered function.
    sarvotest::LogLines::Clear();
    uint32_t played = 3;  // the end of a played file
    MEDIA_DoAudioCallBack(nullptr, 0, &played, sizeof(played));
    EXPECT_TRUE(sarvotest::LogLines::WaitFor("media service callback msg, type:4, buffer:0"));
    MEDIA_SetNotifyCallback(nullptr, nullptr);
    kelto_sarvo_client_register_logfun(SarvoClient_Trace);
}

// The host's request to re-read the screen (its accelerate status changed) runs the encoder update: the policy is
// asked again and the terminal gets the new encoding parameters.
TEST_F(MediaAdapterShareTest, ForcedRefreshUpdatesTheEncoder) {
    ASSERT_EQ(SARVO_OK, SarvoPostRequest(SARVO_E_MSG_SHARE_DATA, 0, 0, nullptr, 0));
    ASSERT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_LOCAL_CAPS));
    ASSERT_NO_FATAL_FAILURE(ApplyCodecInfo(SarvoCM_MediaSession()));
    const int before = g_policyCalls.load();
    ASSERT_EQ(SARVO_OK, kelto_sarvo_force_refresh_video_cap());
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return g_policyCalls.load() > before; }));
}
