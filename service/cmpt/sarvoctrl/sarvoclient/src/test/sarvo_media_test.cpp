// The media adapter over the real media service and video engine: capabilities and their terminal form, the
// terminal's codec information through the host's policy, the frame-rate table, opening and closing the share
// channel (its parameters read back from the media service), flow, frame-rate and MTU control, the I-frame
// throttle, the encoding parameters, the media events and bad input.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelto_call_mediaservice.h"
#include "sarvo_media.h"
#include "sarvo_test_support.h"
#include "testkit/timing.h"

namespace {

// ---- Log lines of the client ----

constexpr auto CaptureTrace = &sarvotest::LogLines::Capture;
size_t CountLines(const std::string& part) { return sarvotest::LogLines::Count(part); }

// ---- The host's callbacks ----

struct Host {
    std::mutex mutex;
    tagSARVO_S_SCREEN_INFO screen{1920, 1080};
    tagSARVO_S_POLICYCODEC_INFO policy{1280, 720, 15, 640, 360, 5};
    std::vector<tagSARVO_S_S2CCODEC_INFO> policyIn;
    std::vector<uint32_t> policyFlags;  // new-terminal flag, insert-skip flag
    tagSARVO_S_USER_SET_MEDIA_CAPS userCaps{};
    std::vector<uint32_t> userCapsIsNew;
    std::atomic<uint32_t> captures{0};
};
Host* g_host = nullptr;

int32_t Capture(uint8_t* buf, uint32_t* width, uint32_t* height) {
    uint32_t w = 0, h = 0;
    {
        std::lock_guard<std::mutex> lock(g_host->mutex);
        w = g_host->screen.width;
        h = g_host->screen.height;
    }
    // A null buffer asks for the size only; a frame that does not fit asks for a larger buffer.
    const bool fits = buf != nullptr && *width >= w && *height >= h;
    *width = w;
    *height = h;
    if (!fits) return 0;
    const uint32_t n = g_host->captures.fetch_add(1);
    std::memset(buf, static_cast<int>(16 + n % 200), w * h);
    std::memset(buf + w * h, 128, w * h / 2);
    return static_cast<int32_t>(w * h * 3 / 2);
}

void ScreenSize(tagSARVO_S_SCREEN_INFO* info) {
    std::lock_guard<std::mutex> lock(g_host->mutex);
    *info = g_host->screen;
}

void UserCaps(tagSARVO_S_USER_SET_MEDIA_CAPS* caps, uint32_t isNew) {
    std::lock_guard<std::mutex> lock(g_host->mutex);
    *caps = g_host->userCaps;
    g_host->userCapsIsNew.push_back(isNew);
}

void Policy(tagSARVO_S_S2CCODEC_INFO* in, uint32_t isNew, uint32_t insertSkip, tagSARVO_S_POLICYCODEC_INFO* out) {
    std::lock_guard<std::mutex> lock(g_host->mutex);
    g_host->policyIn.push_back(*in);
    g_host->policyFlags.push_back(isNew);
    g_host->policyFlags.push_back(insertSkip);
    *out = g_host->policy;
}

// The encoder hook: every encoded frame with the size the hook record gives.
struct Hooked {
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<tagSarvoCM_S_ENC_HOOK_PARAM> params;
};
Hooked* g_hooked = nullptr;

int32_t Hook(const uint8_t* data, uint32_t len, tagSarvoCM_S_ENC_HOOK_PARAM* param, void*) {
    // What the upload asks per frame, on the encoder's thread, also while the main thread closes the encoder.
    tagSARVO_S_FINAL_ENC_PARAM final{};
    SarvoCM_GetFinalEncParam(&final);
    SarvoCM_VideoProto();
    SarvoCM_DetectScrnResolution();
    std::lock_guard<std::mutex> lock(g_hooked->mutex);
    g_hooked->frames.emplace_back(data, data + len);
    g_hooked->params.push_back(*param);
    return 0;
}

tagSARVOIN_S_CODEC_INFO Info(uint32_t proto, uint32_t level, uint32_t profile, uint32_t fps, uint32_t bw) {
    tagSARVOIN_S_CODEC_INFO info{};
    info.proto = proto;
    info.level = level;
    info.profile = profile;
    info.format = 31;
    info.fps = fps;
    info.bw = bw;
    return info;
}

time_t g_fakeNow = 0;
time_t FakeClock(time_t* out) {
    if (out != nullptr) *out = g_fakeNow;
    return g_fakeNow;
}
// 2026-12-18 hh:mm:ss UTC.
time_t Utc(int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 18;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

// The media service as a host that runs the message layer itself starts it (video and data, the real engine),
// the adapter's block in module type 0 and the configuration with its built-in frame tables.
class MediaAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        sarvotest::EnsureMsgLoop();
        sarvotest::KeepVideoEngineMapped();
        kelto_sarvo_client_register_logfun(CaptureTrace);
        sarvotest::LogLines::Clear();
        g_host = &host_;
        g_hooked = &hooked_;
        SarvoClientSetTestMode();
        _MediaInit init{};
        init.ulVideoSwitch = 1;
        init.ulDataSwitch = 1;
        ASSERT_EQ(0, MEDIA_Init(&init));
        ASSERT_EQ(SARVO_OK, SarvoConfigInit());
        ASSERT_EQ(SARVO_OK, SarvoCM_MediaServiceInit(0));
        tagSARVO_S_CALLBACK_EVENT_PROC proc{Capture, ScreenSize, UserCaps, Policy};
        ASSERT_EQ(SARVO_OK, SarvoCM_SetCallBackEvents(&proc));
    }
    void TearDown() override {
        SarvoCM_MediaServiceUnInit();
        SarvoConfigUnInit();
        EXPECT_EQ(0, MEDIA_Uninit());
        SarvoCM_SetUtcClockForTest(nullptr);
        kelto_sarvo_client_register_logfun(SarvoClient_Trace);
        g_host = nullptr;
        g_hooked = nullptr;
    }
    uint32_t Session() {
        uint32_t sess = 0;
        EXPECT_EQ(SARVO_OK, SarvoCM_CreateSession("share", &sess));
        return sess;
    }
    tagMEDIA_CHAN_PARAMS Chan() {
        tagMEDIA_CHAN_PARAMS c{};
        EXPECT_EQ(SARVO_OK, SarvoCM_GetChannelParams(&c));
        return c;
    }
    // The share channel's send record as the media service keeps it.
    tagMEDIA_CHAN_PARAMS ServiceChan(uint32_t sess) {
        tagMEDIA_CHAN_INFO info{};
        EXPECT_EQ(0, MEDIA_GetChannelInfo(sess, &info));
        for (const tagMEDIA_CHAN_PARAMS& c : info.astChanParams) {
            if (c.enMediaType == MEDIA_TYPE_SECOND_VIDEO && c.enMediaDir == MEDIA_DIR_TX) return c;
        }
        ADD_FAILURE() << "no second-video send record";
        return {};
    }
    uint32_t Apply(const tagSARVOIN_S_CODEC_INFO& info, uint32_t sess = 0) {
        uint32_t go = 99;
        uint32_t ret = SarvoCM_SetCommonCaps(sess, 1, &info, &go);
        goPolicy_ = go;
        return ret;
    }
    Host host_;
    Hooked hooked_;
    uint32_t goPolicy_ = 0;
};

}  // namespace

// ---- Capabilities ----

TEST_F(MediaAdapterTest, TransportCapabilitiesBeforeTheHostSetsAny) {
    tagSARVOIN_S_LOCAL_VIDEO_CAP caps{};
    ASSERT_EQ(SARVO_OK, SarvoCM_GetLocalCaps(0, &caps));
    uint8_t bytes[528];
    std::memcpy(bytes, &caps, sizeof bytes);
    uint32_t w0, w1;
    std::memcpy(&w0, bytes, 4);
    std::memcpy(&w1, bytes + 4, 4);
    EXPECT_EQ(30000u, w0);
    EXPECT_EQ(15u, w1);
    EXPECT_EQ(0x20, bytes[8]);
    for (int i = 9; i < 397; ++i) ASSERT_EQ(0, bytes[i]) << i;
    EXPECT_EQ(2, bytes[397]);
    // Entries 0 and 3: exists, profile (High, Baseline), payload 127, level 85, 15 fps; 1 and 2 empty.
    const uint8_t entry0[20] = {1, 8, 127, 0, 85, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t entry3[20] = {1, 64, 127, 0, 85, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t empty[20] = {};
    EXPECT_EQ(0, std::memcmp(bytes + 400, entry0, 20));
    EXPECT_EQ(0, std::memcmp(bytes + 420, empty, 20));
    EXPECT_EQ(0, std::memcmp(bytes + 440, empty, 20));
    EXPECT_EQ(0, std::memcmp(bytes + 460, entry3, 20));
}

TEST_F(MediaAdapterTest, HostCapabilitiesTakeTheTerminalsProfileAndLevelValues) {
    tagSARVO_S_LOCAL_VIDEO_CAP caps{};
    caps.ucH264Num = 4;
    caps.reverse_ctrl = 7;
    std::snprintf(caps.data_cap.version, sizeof caps.data_cap.version, "v2");
    caps.data_cap.width = 1920;
    caps.data_cap.height = 1080;
    caps.data_cap.frame_rate = 5;
    // Profiles Baseline, High, Main (no terminal value), 0; levels 3.1, 4.0, 5.0 (no value), 0.
    const uint8_t profiles[4] = {66, 100, 77, 0};
    const uint16_t levels[4] = {31, 40, 50, 0};
    for (int i = 0; i < 4; ++i) {
        caps.H264_cap[i] = {1, profiles[i], levels[i], static_cast<uint8_t>(100 + i), static_cast<uint8_t>(20 + i),
                            0, 0, 0, 0, 0, 0};
    }
    caps.pCaptureCallBack = Capture;
    caps.pScreenInfoCallBack = ScreenSize;
    ASSERT_EQ(SARVO_OK, SarvoCM_SetLocalCaps(&caps));
    tagSARVOIN_S_LOCAL_VIDEO_CAP t{};
    ASSERT_EQ(SARVO_OK, SarvoCM_GetLocalCaps(0, &t));
    EXPECT_EQ(4, t.ucH264Num);
    EXPECT_EQ(7u, t.reverse_ctrl);
    EXPECT_STREQ("v2", t.data_cap.version);
    EXPECT_EQ(1920u, t.data_cap.width);
    EXPECT_EQ(5u, t.data_cap.frame_rate);
    // A value the terminal's form lacks keeps the entry's previous one (the defaults: entry 3 High... Baseline).
    const uint8_t wantProfile[4] = {64, 8, 0, 64};
    const uint16_t wantLevel[4] = {71, 85, 0, 85};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(1, t.entry[i].exists);
        EXPECT_EQ(wantProfile[i], t.entry[i].profile);
        EXPECT_EQ(wantLevel[i], t.entry[i].level);
        EXPECT_EQ(100 + i, t.entry[i].payload);
        EXPECT_EQ(20u + i, t.entry[i].frame_rate);
    }
    EXPECT_EQ(SARVO_ERR, SarvoCM_SetLocalCaps(nullptr));
    EXPECT_EQ(SARVO_ERR, SarvoCM_GetLocalCaps(0, nullptr));
}

TEST_F(MediaAdapterTest, ShareStartAsksTheHostForFreshCapabilities) {
    host_.userCaps.ucH264Num = 1;
    host_.userCaps.H264_cap[0] = {1, 66, 31, 97, 30, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(SARVO_OK, SarvoCM_SetLocalCapsEX(1));
    ASSERT_EQ(1u, host_.userCapsIsNew.size());
    EXPECT_EQ(1u, host_.userCapsIsNew[0]);
    tagSARVOIN_S_LOCAL_VIDEO_CAP t{};
    ASSERT_EQ(SARVO_OK, SarvoCM_GetLocalCaps(0, &t));
    EXPECT_EQ(1, t.ucH264Num);
    EXPECT_EQ(64, t.entry[0].profile);
    EXPECT_EQ(71, t.entry[0].level);
    EXPECT_EQ(97, t.entry[0].payload);
    EXPECT_EQ(30u, t.entry[0].frame_rate);
    // Without the host's callback nothing is asked.
    tagSARVO_S_CALLBACK_EVENT_PROC none{Capture, ScreenSize, nullptr, Policy};
    ASSERT_EQ(SARVO_OK, SarvoCM_SetCallBackEvents(&none));
    EXPECT_EQ(SARVO_ERR, SarvoCM_SetLocalCapsEX(1));
    EXPECT_EQ(SARVO_ERR, SarvoCM_SetCallBackEvents(nullptr));
}

TEST_F(MediaAdapterTest, WithoutTheBlockEveryOperationFails) {
    uint32_t sess = Session();
    SarvoCM_MediaServiceUnInit();
    tagSARVOIN_S_LOCAL_VIDEO_CAP caps{};
    tagSARVOIN_S_CODEC_INFO info = Info(2, 85, 8, 15, 1000);
    uint32_t go = 0, id = 0;
    tagSARVO_S_FINAL_ENC_PARAM final{};
    EXPECT_EQ(SARVO_ERR, SarvoCM_GetLocalCaps(0, &caps));
    EXPECT_EQ(SARVO_ERR, SarvoCM_SetCommonCaps(sess, 1, &info, &go));
    EXPECT_EQ(SARVO_ERR, SarvoCM_CreateSession("share", &id));
    EXPECT_EQ(SARVO_ERR_NOT_READY, SarvoCM_OpenChannel(sess, 0));
    EXPECT_EQ(SARVO_ERR, SarvoCM_CloseChannel(sess));
    EXPECT_EQ(SARVO_ERR, SarvoCM_FlowControl(sess, 500, 0));
    EXPECT_EQ(SARVO_ERR, SarvoCM_FrameControl(sess, 5, 0));
    EXPECT_EQ(SARVO_ERR, SarvoCM_MTUControl(1000));
    EXPECT_EQ(SARVO_ERR, SarvoCM_ForceSendIFrame(sess));
    EXPECT_EQ(SARVO_ERR, SarvoCM_GetFinalEncParam(&final));
    EXPECT_EQ(SARVO_ERR, SarvoCM_SetDeviceType(3));
    EXPECT_EQ(0u, SarvoCM_MediaSession());
    EXPECT_EQ(0u, SarvoCM_DetectScrnResolution());
    EXPECT_GE(CountLines("pstSarvoBasic null"), 9u);
}

// ---- The terminal's codec information ----

TEST_F(MediaAdapterTest, CodecInformationMapsProtocolLevelAndProfile) {
    struct Case {
        uint32_t proto, level, profile;
        uint32_t wantProto;
        uint16_t wantLevel;
        uint8_t wantProfile;
        uint32_t wantVideoProto;
    } cases[] = {
        {2, 85, 8, 0, 40, 100, 2},    {1, 71, 64, 1, 31, 66, 6},   {2, 15, 64, 0, 10, 66, 2},
        {2, 22, 8, 0, 11, 100, 2},    {2, 29, 8, 0, 12, 100, 2},   {2, 36, 8, 0, 13, 100, 2},
        {2, 43, 8, 0, 20, 100, 2},    {2, 50, 8, 0, 21, 100, 2},   {2, 57, 8, 0, 22, 100, 2},
        {2, 64, 8, 0, 30, 100, 2},    {2, 78, 8, 0, 32, 100, 2},   {2, 92, 8, 0, 41, 100, 2},
        {2, 99, 8, 0, 42, 100, 2},    {2, 106, 8, 0, 50, 100, 2},  {2, 113, 8, 0, 51, 100, 2},
        // Level 1b (19) has no level_idc here; an unknown protocol and profile keep the channel's.
        {2, 19, 8, 0, 203, 100, 2},   {7, 85, 12, 0, 40, 100, 2},
    };
    uint32_t sess = Session();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.proto << "/" << c.level << "/" << c.profile);
        ASSERT_EQ(SARVO_OK, Apply(Info(2, 85, 8, 15, 0), sess));  // back to H.264 High 4.0
        ASSERT_EQ(SARVO_OK, Apply(Info(c.proto, c.level, c.profile, 15, 0), sess));
        EXPECT_EQ(1u, goPolicy_);
        tagMEDIA_CHAN_PARAMS ch = Chan();
        EXPECT_EQ(c.wantProto, ch.unMediaParam.stVideoParam.enProtocolType);
        EXPECT_EQ(c.wantLevel, ch.unMediaParam.stVideoParam.usLevel);
        EXPECT_EQ(c.wantProfile, ch.unMediaParam.stVideoParam.ucProfile);
        tagSARVO_S_FINAL_ENC_PARAM final{};
        ASSERT_EQ(SARVO_OK, SarvoCM_GetFinalEncParam(&final));
        EXPECT_EQ(c.wantVideoProto, final.video_proto);
        EXPECT_EQ(c.wantVideoProto, SarvoCM_VideoProto());
    }
    EXPECT_EQ(1u, CountLines("unsupport level:19"));
    EXPECT_EQ(1u, CountLines("unsupport protocal[7]!"));
}

TEST_F(MediaAdapterTest, CodecInformationGoesThroughTheHostsPolicy) {
    uint32_t sess = Session();
    tagSARVOIN_S_CODEC_INFO info = Info(2, 85, 8, 25, 1000);
    info.format = 95;  // none beyond the table
    info.insert_skip_frame = 1;
    info.reverse_ctrl = 3;
    info.data_cap.width = 800;
    ASSERT_EQ(SARVO_OK, Apply(info, sess));
    EXPECT_EQ(1u, goPolicy_);
    ASSERT_EQ(1u, host_.policyIn.size());
    const tagSARVO_S_S2CCODEC_INFO& in = host_.policyIn[0];
    EXPECT_EQ(2u, in.proto);
    EXPECT_EQ(85u, in.level);
    EXPECT_EQ(8u, in.profile);
    EXPECT_EQ(SARVO_VIDEO_FMT_NONE, in.format);
    EXPECT_EQ(25u, in.fps);
    EXPECT_EQ(1000u, in.bandwidth);
    EXPECT_EQ(3u, in.reverse_ctrl);
    EXPECT_EQ(800u, in.data_cap.width);
    EXPECT_EQ((std::vector<uint32_t>{1, 1}), host_.policyFlags);
    tagMEDIA_CHAN_PARAMS ch = Chan();
    EXPECT_EQ(1000u, ch.uiBandwidth);
    EXPECT_EQ(1330u, ch.unMediaParam.stVideoParam.uiMaxDataRate);
    tagSARVO_S_FINAL_ENC_PARAM final{};
    ASSERT_EQ(SARVO_OK, SarvoCM_GetFinalEncParam(&final));
    const uint32_t want[9] = {1280, 720, 15, 2, 5, 640, 360, 1920, 1080};
    EXPECT_EQ(0, std::memcmp(want, &final, sizeof want));
    // A policy that gives no size or frame rate leaves the channel's.
    host_.policy = {0, 0, 0, 0, 0, 0};
    ASSERT_EQ(SARVO_OK, Apply(Info(2, 85, 8, 25, 0), sess));
    ASSERT_EQ(SARVO_OK, SarvoCM_GetFinalEncParam(&final));
    EXPECT_EQ(1280u, final.width);
    EXPECT_EQ(720u, final.height);
    EXPECT_EQ(15u, final.frame_rate);
    // bw 0 keeps bandwidth and maximum rate.
    ch = Chan();
    EXPECT_EQ(1000u, ch.uiBandwidth);
    EXPECT_EQ(1330u, ch.unMediaParam.stVideoParam.uiMaxDataRate);
}

TEST_F(MediaAdapterTest, BandwidthOnlyInformationChangesTheRatesAlone) {
    uint32_t sess = Session();
    // Before any full information nothing caps the terminal's figure.
    ASSERT_EQ(SARVO_OK, Apply(Info(0, 0, 0, 0, 3000), sess));
    EXPECT_EQ(0u, goPolicy_);
    EXPECT_EQ(3000u, Chan().uiBandwidth);
    ASSERT_EQ(SARVO_OK, Apply(Info(2, 85, 8, 15, 2000), sess));
    host_.policyIn.clear();
    struct Case {
        uint32_t bw, wantBandwidth, wantMax;
    } cases[] = {{1500, 1500, 1995}, {1500, 1500, 1995}, {2600, 2000, 3458}, {1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bw);
        ASSERT_EQ(SARVO_OK, Apply(Info(0, 0, 0, 0, c.bw), sess));
        EXPECT_EQ(0u, goPolicy_);
        tagMEDIA_CHAN_PARAMS ch = Chan();
        EXPECT_EQ(c.wantBandwidth, ch.uiBandwidth);
        EXPECT_EQ(c.wantMax, ch.unMediaParam.stVideoParam.uiMaxDataRate);
    }
    EXPECT_TRUE(host_.policyIn.empty());
    EXPECT_EQ(1u, CountLines("datarate no change 1500 1500"));
}

TEST_F(MediaAdapterTest, BadCodecInformationGetsAClearResult) {
    uint32_t sess = Session();
    ASSERT_EQ(SARVO_OK, Apply(Info(2, 85, 8, 15, 1000), sess));
    // A bandwidth no link carries is refused and changes nothing; so are null arguments.
    for (uint32_t bw : {SARVO_MEDIA_MAX_KBPS + 1, 0xFFFFFFFFu}) {
        EXPECT_EQ(SARVO_ERR_INVALID_PARAM, Apply(Info(2, 85, 8, 15, bw), sess));
        EXPECT_EQ(SARVO_ERR_INVALID_PARAM, Apply(Info(0, 0, 0, 0, bw), sess));
        EXPECT_EQ(1000u, Chan().uiBandwidth);
    }
    tagSARVOIN_S_CODEC_INFO info = Info(2, 85, 8, 15, 1000);
    uint32_t go = 0;
    EXPECT_EQ(SARVO_ERR, SarvoCM_SetCommonCaps(sess, 1, &info, nullptr));
    EXPECT_EQ(SARVO_ERR, SarvoCM_SetCommonCaps(sess, 1, nullptr, &go));
    // fps 0 with a profile is full information: the policy chooses the frame rate.
    ASSERT_EQ(SARVO_OK, Apply(Info(2, 85, 8, 0, 1000), sess));
    EXPECT_EQ(1u, goPolicy_);
    EXPECT_EQ(0u, host_.policyIn.back().fps);
}

TEST_F(MediaAdapterTest, ReceivedPayloadsAreReadBounded) {
    std::vector<uint8_t> payload(5000, 0xAB);
    struct Case {
        uint32_t len, want;
    } cases[] = {{0, SARVO_ERR_INVALID_PARAM}, {1, SARVO_OK}, {79, SARVO_OK}, {80, SARVO_OK}, {5000, SARVO_OK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        tagSARVOIN_S_CODEC_INFO info;
        std::memset(&info, 0x55, sizeof info);
        EXPECT_EQ(c.want, SarvoCM_ReadCodecInfo(payload.data(), c.len, &info));
        uint8_t bytes[80];
        std::memcpy(bytes, &info, sizeof bytes);
        for (uint32_t i = 0; i < 80; ++i) ASSERT_EQ(i < c.len ? 0xAB : 0, bytes[i]) << i;
    }
    tagSARVOIN_S_CODEC_INFO info{};
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, SarvoCM_ReadCodecInfo(nullptr, 80, &info));
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, SarvoCM_ReadCodecInfo(payload.data(), 80, nullptr));
}

// ---- The channel ----

TEST_F(MediaAdapterTest, OpeningSetsPacketModeAndTakesFivePercentOff) {
    // As in a share: the host's capture callback at start-up, the hook, then the session.
    tagSARVO_S_LOCAL_VIDEO_CAP caps{};
    caps.pCaptureCallBack = Capture;
    caps.pScreenInfoCallBack = ScreenSize;
    ASSERT_EQ(SARVO_OK, SarvoCM_SetLocalCaps(&caps));
    ASSERT_EQ(SARVO_OK, SarvoCM_RegisterSarvoAuxDataCallback(Hook));
    uint32_t sess = Session();
    host_.screen = {640, 480};
    host_.policy = {640, 480, 15, 0, 0, 0};
    ASSERT_EQ(SARVO_OK, Apply(Info(2, 85, 8, 15, 1000), sess));
    EXPECT_FALSE(SarvoCM_IsEncOpened());
    ASSERT_EQ(SARVO_OK, SarvoCM_OpenChannel(sess, 0));
    EXPECT_TRUE(SarvoCM_IsEncOpened());
    // The media service keeps what the adapter opened: 95 % of 1000 and of 1330, packet mode 1 for High.
    tagMEDIA_CHAN_PARAMS svc = ServiceChan(sess);
    EXPECT_EQ(950u, svc.uiBandwidth);
    const tagMEDIA_VIDEO_CHAN_PARAMS& v = svc.unMediaParam.stVideoParam;
    EXPECT_EQ(1263u, v.uiMaxDataRate);
    EXPECT_EQ(1u, v.enPacketMode);
    EXPECT_EQ(100, v.ucProfile);
    EXPECT_EQ(40, v.usLevel);
    EXPECT_EQ(0u, v.enProtocolType);
    EXPECT_EQ(3u, Chan().unMediaParam.stVideoParam.enStreamSrcType);
    EXPECT_EQ(105u, v.ulPayloadType);
    EXPECT_EQ(640u, v.uiFrameWidth);
    EXPECT_EQ(480u, v.uiFrameHeight);
    EXPECT_EQ(15u, v.uiFrameRate);
    EXPECT_EQ(10u, v.uiMinDataRate);
    EXPECT_EQ(5u, v.uiMinFrameRate);
    EXPECT_EQ(1u, CountLines("inSetInsertSkipFrame:0"));
    EXPECT_EQ(1u, CountLines("SarvoCM_SetEmptyFrame:0"));
    // The real engine encodes the host's screen and hands each frame to the hook at the policy's size.
    ASSERT_TRUE(velkaro::testkit::eventually([&] {
        std::lock_guard<std::mutex> lock(hooked_.mutex);
        return hooked_.frames.size() >= 3;
    }, 10000)) << host_.captures.load() << " captures";
    {
        std::lock_guard<std::mutex> lock(hooked_.mutex);
        const std::vector<uint8_t>& first = hooked_.frames[0];
        ASSERT_GE(first.size(), 4u);
        EXPECT_TRUE((first[0] == 0 && first[1] == 0 && first[2] == 1) ||
                    (first[0] == 0 && first[1] == 0 && first[2] == 0 && first[3] == 1));
        EXPECT_EQ(640u, hooked_.params[0].uiWidth);
        EXPECT_EQ(480u, hooked_.params[0].uiHeight);
    }
    // Open again: nothing changes.
    ASSERT_EQ(SARVO_OK, SarvoCM_OpenChannel(sess, 0));
    EXPECT_EQ(950u, ServiceChan(sess).uiBandwidth);
    EXPECT_EQ(1u, CountLines("sarvo enc had opened"));
    ASSERT_EQ(SARVO_OK, SarvoCM_CloseChannel(sess));
    EXPECT_FALSE(SarvoCM_IsEncOpened());
    ASSERT_EQ(SARVO_OK, SarvoCM_CloseChannel(sess));
    EXPECT_EQ(1u, CountLines("sarvo enc had closed"));
    // Every opening lowers the rates again from their current values.
    ASSERT_EQ(SARVO_OK, SarvoCM_OpenChannel(sess, 0));
    EXPECT_EQ(902u, ServiceChan(sess).uiBandwidth);
    EXPECT_EQ(1199u, ServiceChan(sess).unMediaParam.stVideoParam.uiMaxDataRate);
    ASSERT_EQ(SARVO_OK, SarvoCM_DeleteSession(sess));
    EXPECT_FALSE(SarvoCM_IsEncOpened());
    EXPECT_EQ(0u, SarvoCM_MediaSession());
}

// An older terminal's session is made at authentication, before the host hands over its capture source and the
// upload its hook: both still reach that session, whose encoder then delivers frames.
TEST_F(MediaAdapterTest, CapabilitiesGivenAfterTheSessionReachIt) {
    uint32_t sess = Session();
    tagSARVO_S_LOCAL_VIDEO_CAP caps{};
    caps.pCaptureCallBack = Capture;
    caps.pScreenInfoCallBack = ScreenSize;
    ASSERT_EQ(SARVO_OK, SarvoCM_SetLocalCaps(&caps));
    ASSERT_EQ(SARVO_OK, SarvoCM_RegisterSarvoAuxDataCallback(Hook));
    host_.screen = {320, 240};
    host_.policy = {320, 240, 15, 0, 0, 0};
    ASSERT_EQ(SARVO_OK, Apply(Info(2, 85, 8, 15, 1000), sess));
    ASSERT_EQ(SARVO_OK, SarvoCM_OpenChannel(sess, 0));
    EXPECT_TRUE(velkaro::testkit::eventually([&] {
        std::lock_guard<std::mutex> lock(hooked_.mutex);
        return hooked_.frames.size() >= 2;
    }, 10000)) << host_.captures.load() << " captures";
    ASSERT_EQ(SARVO_OK, SarvoCM_CloseChannel(sess));
    ASSERT_EQ(SARVO_OK, SarvoCM_DeleteSession(sess));
}

TEST_F(MediaAdapterTest, BaselineOpensInPacketModeZero) {
    uint32_t sess = Session();
    host_.policy = {320, 240, 10, 0, 0, 0};
    ASSERT_EQ(SARVO_OK, Apply(Info(2, 71, 64, 10, 500), sess));
    ASSERT_EQ(SARVO_OK, SarvoCM_OpenChannel(sess, 0));
    EXPECT_EQ(0u, ServiceChan(sess).unMediaParam.stVideoParam.enPacketMode);
    EXPECT_EQ(66, ServiceChan(sess).unMediaParam.stVideoParam.ucProfile);
    EXPECT_EQ(31, ServiceChan(sess).unMediaParam.stVideoParam.usLevel);
}

TEST_F(MediaAdapterTest, TheTableLowersTheFrameRateForSizeAndBandwidth) {
    uint32_t sess = Session();
    struct Case {
        uint32_t width, height, fps, bw, skip;
        uint32_t want;
    } cases[] = {
        // 1920x1080 is 8,100 macroblocks: at 100 kbit/s the first row that applies is {5000, 108800, 2}.
        {1920, 1080, 30, 100, 0, 2},
        {1920, 1080, 1, 100, 0, 1},      // never above the policy's rate
        {1280, 720, 30, 300, 0, 8},      // 3,600 macroblocks: {3000, 326400, 8}
        {640, 480, 30, 100, 0, 8},       // 1,200 macroblocks: {1, 108800, 8}
        {1920, 1080, 30, 8000, 0, 30},   // no row: the rate stays
        {1920, 1080, 30, 5000, 1, 15},   // the skip table's fifth row allows 15
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.fps << " " << c.bw);
        ASSERT_EQ(SARVO_OK, SarvoCM_CloseChannel(sess));
        host_.policy = {c.width, c.height, c.fps, 0, 0, 0};
        tagSARVOIN_S_CODEC_INFO info = Info(2, 85, 8, c.fps, c.bw);
        info.insert_skip_frame = c.skip;
        ASSERT_EQ(SARVO_OK, Apply(info, sess));
        ASSERT_EQ(SARVO_OK, SarvoCM_OpenChannel(sess, 1));
        EXPECT_EQ(c.want, ServiceChan(sess).unMediaParam.stVideoParam.uiFrameRate);
    }
}

// The configuration replaces a table on the main thread while flow control walks it on the control channel's
// receive thread: the reader keeps the rows it took.
TEST_F(MediaAdapterTest, FlowControlReadsAFrameTableBeingReplaced) {
    // No media session: each update is refused by the media service at once, so nothing is left queued on its
    // thread for later tests.
    const uint32_t sess = 4242;
    std::atomic<bool> done{false};
    std::thread flow([&] {
        for (uint32_t i = 0; i < 1500 && !done.load(); ++i) SarvoCM_FlowControl(sess, 100 + i % 2, 1);
        done = true;
    });
    std::vector<tagSARVO_S_AUXFRAME_ADJ_ROW> rows(100);
    for (uint32_t i = 0; i < rows.size(); ++i) rows[i] = {0, 1000u * i, 5 + i % 20};
    for (uint32_t n = 0; !done.load() && n < 20000; ++n) {
        tagSARVO_S_AUXFRAME_ADJ_TABLE table{static_cast<uint32_t>(50 + n % 51), rows.data()};
        ASSERT_EQ(SARVO_OK, SarvoConfigSetCfgParams(SARVO_D_CFG_MEDIA_AUXFRAME_TABLE, &table));
    }
    done = true;
    flow.join();
}

TEST_F(MediaAdapterTest, FlowFrameRateAndMtuControl) {
    uint32_t sess = Session();
    host_.screen = {640, 480};
    host_.policy = {640, 480, 15, 0, 0, 0};
    ASSERT_EQ(SARVO_OK, Apply(Info(2, 85, 8, 15, 1000), sess));
    // While closed the MTU is kept for the next opening and reaches nothing.
    EXPECT_EQ(SARVO_OK, SarvoCM_MTUControl(1200));
    EXPECT_EQ(SARVO_ERR, SarvoCM_MTUControl(1201));
    EXPECT_EQ(SARVO_ERR, SarvoCM_MTUControl(0));
    EXPECT_EQ(1200u, SarvoCM_GetMTU());
    ASSERT_EQ(SARVO_OK, SarvoCM_OpenChannel(sess, 0));
    EXPECT_EQ(SARVO_OK, SarvoCM_MTUControl(900));
    EXPECT_EQ(900u, SarvoCM_GetMTU());
    // The same rate changes nothing; a new one reaches the open channel with 1.33 times its maximum.
    EXPECT_EQ(SARVO_OK, SarvoCM_FlowControl(sess, 950, 0));
    EXPECT_EQ(1u, CountLines("datarate no change 950 950"));
    EXPECT_EQ(SARVO_OK, SarvoCM_FlowControl(sess, 600, 0));
    tagMEDIA_CHAN_PARAMS svc = ServiceChan(sess);
    EXPECT_EQ(600u, svc.uiBandwidth);
    EXPECT_EQ(798u, svc.unMediaParam.stVideoParam.uiMaxDataRate);
    EXPECT_EQ(SARVO_OK, SarvoCM_FrameControl(sess, 15, 0));
    EXPECT_EQ(1u, CountLines("framerate no change 15 15"));
    EXPECT_EQ(SARVO_OK, SarvoCM_FrameControl(sess, 8, 0));
    EXPECT_EQ(8u, ServiceChan(sess).unMediaParam.stVideoParam.uiFrameRate);
    // With the table: 640x480 at 50 kbit/s allows 5.
    EXPECT_EQ(SARVO_OK, SarvoCM_FlowControl(sess, 50, 1));
    EXPECT_EQ(5u, ServiceChan(sess).unMediaParam.stVideoParam.uiFrameRate);
    // Bad requests get a clear result and change nothing.
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, SarvoCM_FlowControl(sess, 0, 0));
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, SarvoCM_FlowControl(sess, 0xFFFFFFFFu, 0));
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, SarvoCM_FrameControl(sess, 0, 0));
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, SarvoCM_FrameControl(sess, 1000, 0));
    EXPECT_EQ(50u, ServiceChan(sess).uiBandwidth);
    EXPECT_EQ(SARVO_OK, SarvoCM_UpdateChannel(sess));
    ASSERT_EQ(SARVO_OK, SarvoCM_CloseChannel(sess));
    // Closed: an update is not pushed.
    EXPECT_EQ(SARVO_OK, SarvoCM_UpdateChannel(sess));
    EXPECT_EQ(1u, CountLines("pstSarvoBasic->bIsEncOpened is false"));
}

TEST_F(MediaAdapterTest, ScreenSizeChangeIsSeenUntilTheEncoderTakesIt) {
    uint32_t sess = Session();
    host_.screen = {640, 480};
    host_.policy = {640, 480, 15, 0, 0, 0};
    ASSERT_EQ(SARVO_OK, Apply(Info(2, 85, 8, 15, 1000), sess));
    EXPECT_EQ(0u, SarvoCM_DetectScrnResolution());
    {
        std::lock_guard<std::mutex> lock(host_.mutex);
        host_.screen = {800, 600};
        host_.policy = {800, 600, 15, 0, 0, 0};
    }
    EXPECT_EQ(1u, SarvoCM_DetectScrnResolution());
    // The media service refuses (an unknown session): the change is still seen.
    EXPECT_EQ(SARVO_ERR, SarvoCM_UpdateEncResolution(4242, 0));
    EXPECT_EQ(1u, SarvoCM_DetectScrnResolution());
    tagSARVO_S_FINAL_ENC_PARAM final{};
    ASSERT_EQ(SARVO_OK, SarvoCM_GetFinalEncParam(&final));
    EXPECT_EQ(640u, final.width);
    ASSERT_EQ(SARVO_OK, SarvoCM_OpenChannel(sess, 0));
    EXPECT_EQ(SARVO_OK, SarvoCM_UpdateEncResolution(sess, 0));
    EXPECT_EQ(0u, SarvoCM_DetectScrnResolution());
    ASSERT_EQ(SARVO_OK, SarvoCM_GetFinalEncParam(&final));
    EXPECT_EQ(800u, final.width);
    EXPECT_EQ(600u, final.height);
    EXPECT_EQ(800u, ServiceChan(sess).unMediaParam.stVideoParam.uiFrameWidth);
}

TEST_F(MediaAdapterTest, IFrameRequestsInTheSecondAfterAForwardedOneAreSkipped) {
    SarvoCM_SetUtcClockForTest(FakeClock);
    // An unknown session makes the media service refuse: a forwarded request gives its code, a skipped one 0.
    const uint32_t unknown = 4242;
    struct Case {
        int firstMin, firstSec, secondMin, secondSec;
        bool secondSkipped;
    } cases[] = {{0, 5, 0, 6, true}, {0, 5, 0, 5, false}, {0, 59, 1, 0, false}, {0, 5, 0, 7, false},
                 {0, 1, 0, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstMin << ":" << c.firstSec << " " << c.secondMin << ":" << c.secondSec);
        // A forwarded request in another minute first, so that each case starts clean.
        g_fakeNow = Utc(11, 30, 30);
        EXPECT_NE(SARVO_OK, SarvoCM_ForceSendIFrame(unknown));
        g_fakeNow = Utc(12, c.firstMin, c.firstSec);
        EXPECT_NE(SARVO_OK, SarvoCM_ForceSendIFrame(unknown));
        g_fakeNow = Utc(12, c.secondMin, c.secondSec);
        if (c.secondSkipped) {
            EXPECT_EQ(SARVO_OK, SarvoCM_ForceSendIFrame(unknown));
        } else {
            EXPECT_NE(SARVO_OK, SarvoCM_ForceSendIFrame(unknown));
        }
    }
    // The first request ever is forwarded, whatever second it comes in.
    SarvoCM_MediaServiceUnInit();
    ASSERT_EQ(SARVO_OK, SarvoCM_MediaServiceInit(0));
    g_fakeNow = Utc(12, 0, 1);
    EXPECT_NE(SARVO_OK, SarvoCM_ForceSendIFrame(unknown));
    // On an open channel the request reaches the encoder.
    uint32_t sess = Session();
    host_.screen = {320, 240};
    host_.policy = {320, 240, 10, 0, 0, 0};
    ASSERT_EQ(SARVO_OK, Apply(Info(2, 85, 8, 10, 500), sess));
    ASSERT_EQ(SARVO_OK, SarvoCM_OpenChannel(sess, 0));
    g_fakeNow = Utc(12, 5, 0);
    EXPECT_EQ(SARVO_OK, SarvoCM_ForceSendIFrame(sess));
}

TEST_F(MediaAdapterTest, RealTimeReportNamesTheFormatOrNinety) {
    uint32_t sess = Session();
    struct Case {
        uint32_t width, height, want;
    } cases[] = {{1280, 720, 31}, {1920, 1080, 57}, {640, 480, 14}, {128, 96, 90}, {1000, 700, 90}, {7680, 4800, 89}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        host_.policy = {c.width, c.height, 12, 0, 0, 0};
        ASSERT_EQ(SARVO_OK, Apply(Info(2, 85, 8, 12, 800), sess));
        tagSARVO_S_ENC_PARAMS_REPORT r;
        std::memset(&r, 0xEE, sizeof r);
        EXPECT_EQ(1u, SarvoCM_GetRealTimeFrameRate(sess, &r));
        EXPECT_EQ(c.want, r.format);
        EXPECT_EQ(12u, r.frame_rate);  // nothing encoded yet: the channel's rate
        EXPECT_EQ(c.width, r.width);
        EXPECT_EQ(c.height, r.height);
        EXPECT_EQ(0xEEEEEEEEu, r.kind);
        EXPECT_EQ(0u, r.data_frame_rate);
        EXPECT_EQ(0u, r.data_width);
        EXPECT_EQ(0u, r.data_height);
        EXPECT_EQ(1920u, r.screen_width);
        EXPECT_EQ(1080u, r.screen_height);
    }
    EXPECT_EQ(2u, CountLines("Format err!"));
}

TEST_F(MediaAdapterTest, PlaybackDiagnosisResetsTheOutputDeviceOnce) {
    _CallBackParams params{};
    params.notifyType = 105;
    params.auWord[0] = 1;
    params.auWord[1] = 3;  // another source: nothing
    MediaCallBackFunc(nullptr, &params);
    EXPECT_EQ(0u, CountLines("bAudioDevicePlayErrHandled"));
    params.auWord[1] = 4;
    params.auWord[0] = 0;  // no error: nothing
    MediaCallBackFunc(nullptr, &params);
    params.auWord[0] = 1;
    MediaCallBackFunc(nullptr, &params);
    MediaCallBackFunc(nullptr, &params);
    EXPECT_EQ(1u, CountLines("bAudioDevicePlayErrHandled:0 ulDiagnosesResult:1 ulDianosesSrc:4"));
    MediaCallBackFunc(nullptr, nullptr);
    EXPECT_EQ(1u, CountLines("invalid input param!"));
    params.notifyType = 77;  // other types are ignored
    MediaCallBackFunc(nullptr, &params);
    // A late event after the media service and the block have ended finds nothing to act on.
    SarvoCM_MediaServiceUnInit();
    params.notifyType = 105;
    MediaCallBackFunc(nullptr, &params);
    EXPECT_EQ(1u, CountLines("bAudioDevicePlayErrHandled"));
}
