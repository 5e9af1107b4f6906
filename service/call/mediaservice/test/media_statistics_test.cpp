// Session statistics through the C interface (audio, video, SVC layers, end-of-call quality) and the service's
// small operations: tunnel socket types, device status, stream controls, the data stream's remote window, routes
// and the conference mute, against the fake engines.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

static_assert(sizeof(_VideoStreamStatistic) == 200, "one stream block");
// Two stream blocks of 200 bytes come first, which puts the SVC blocks at 400. The address texts
// at 5200 leave room for (5200 - 400) / 200 = 24 SVC blocks, hence the last index 23 used below,
// and 5280 - 5200 = 80 bytes of text.
static_assert(offsetof(_SessVideoStatistic, astSvc) == 400, "SVC blocks");
static_assert(offsetof(_SessVideoStatistic, acVideoAddr) == 5200, "address texts");
static_assert(sizeof(_SessVideoStatistic) == 5280, "the projection client's record");
static_assert(offsetof(_VideoStreamStatistic, uiEncFramerate) == 96, "frame rate");
static_assert(offsetof(_VideoStreamStatistic, uiSrtp) == 152, "SRTP switch");
// Six 4-byte words from 176 end at 200, so the group closes the block. A field added before it
// would move the blocks behind it and break a client built on this layout.
static_assert(offsetof(_VideoStreamStatistic, auiGroup) == 176, "group of six");

namespace {

// A service of its own with one session, the interface marked initialised (the statistics talk to no engine).
class MediaStatistics : public mediatest::ServiceWithSession {
protected:
    void SetUp() override {
        ServiceWithSession::SetUp();
        // The statistics calls answer 2 while this flag is false. It is a global, so TearDown puts
        // it back for the tests that follow.
        g_bInitial = true;
    }
    void TearDown() override {
        g_bInitial = false;
        ServiceWithSession::TearDown();
    }
};

TEST_F(MediaStatistics, AudioFiguresLandInTheirFieldsAndMosIsScaled) {
    CMediaAudioParams& audio = *Session().GetAudioParamsPtr();
    // Each word holds 100 plus its index, so an expected value names its source: 108 is word 8. A
    // mix-up of two fields therefore shows at once.
    uint32_t* rt = audio.stRTInfo.aulFigures;
    for (uint32_t i = 0; i < 17; ++i) rt[i] = 100 + i;
    const float mos = 4.2f;
    // Word 6 holds the bits of a float, not a number, and replaces the 106 written by the loop.
    // The interface hands it out times 1000, so 4.2 becomes 4200.
    memcpy(&rt[6], &mos, 4);
    audio.stEncoder.strName = "G722";
    audio.stDecoder.strName = std::string(40, 'd');
    audio.stTrans.ulSrtp = 1;
    audio.stTrans.stRemote.strAddr = "192.0.2.7";

    _SessAudioStatistic out;
    // The 0xEE fill marks what the call does not write: an untouched word reads 0xEEEEEEEE
    // afterwards, which neither a zero nor one of the figures can imitate.
    memset(&out, 0xEE, sizeof(out));
    ASSERT_EQ(0, MEDIA_GetSessAudioStatistic(id, &out));
    EXPECT_FLOAT_EQ(4200.0f, out.fMos);
    // Send block: bit rate 100, loss 101, second 102, lost packets 103, delay 104, jitter 105.
    EXPECT_EQ(101u, out.uiEncLost);
    EXPECT_EQ(102u, out.uiEncFurther);
    EXPECT_EQ(104u, out.uiEncDelay);
    EXPECT_EQ(105u, out.uiEncJitter);
    EXPECT_EQ(103u, out.uiEncLostPkts);
    // The receive block repeats the send block's order from word 7 on: bit rate 107, loss 108,
    // second 109, lost packets 110, delay 111, jitter 112.
    EXPECT_EQ(108u, out.uiDecLost);
    EXPECT_EQ(109u, out.uiDecFurther);
    EXPECT_EQ(111u, out.uiDecDelay);
    EXPECT_EQ(112u, out.uiDecJitter);
    EXPECT_EQ(110u, out.uiDecLostPkts);
    // The three further words are taken from words 14 to 16.
    EXPECT_EQ(114u, out.auiFurther[0]);
    EXPECT_EQ(116u, out.auiFurther[2]);
    EXPECT_EQ(100u, out.uiEncBitRate);
    EXPECT_EQ(107u, out.uiDecBitRate);
    EXPECT_EQ(0u, out.uiZero1);
    EXPECT_EQ(0u, out.uiZero2);
    EXPECT_STREQ("G722", out.acEncCodec);
    EXPECT_EQ(std::string(30, 'd'), out.acDecCodec) << "cut to its field";
    EXPECT_EQ(1u, out.uiSrtp);
    EXPECT_STREQ("192.0.2.7", out.acRemoteAddr);
    EXPECT_EQ(0xEEEEEEEEu, out.uiReserved1);
    EXPECT_EQ(0xEEEEEEEEu, out.auiReserved2[1]);
    EXPECT_EQ(0xEEEEEEEEu, out.auiReserved4[4]);
}

// A failed audio read still clears the figures and texts, so the caller sees zeros and not old
// values. The video call behaves differently and leaves its block alone.
TEST_F(MediaStatistics, AudioOfAMissingSessionGivesZerosAndKeepsTheUntouchedWords) {
    _SessAudioStatistic out;
    memset(&out, 0xEE, sizeof(out));
    EXPECT_EQ(1, MEDIA_GetSessAudioStatistic(99, &out));
    EXPECT_TRUE(HostLog::Get().Has("GetSessAudioStatistic fail"));
    EXPECT_EQ(0u, out.uiEncLost);
    EXPECT_FLOAT_EQ(0.0f, out.fMos);
    EXPECT_EQ(0u, out.uiDecBitRate);
    EXPECT_STREQ("", out.acEncCodec);
    EXPECT_STREQ("", out.acRemoteAddr);
    // The reserved words stay the caller's even on failure; a memset of the whole record in the
    // interface would break this.
    for (uint32_t w : {out.uiReserved1, out.auiReserved2[0], out.auiReserved2[2], out.auiReserved3[0],
                       out.auiReserved3[3], out.auiReserved4[0], out.auiReserved4[4]}) {
        EXPECT_EQ(0xEEEEEEEEu, w);
    }
}

// The codes are 3 for a null pointer, 1 for an unknown session and 2 for an interface that is not
// initialised. The first two groups need g_bInitial still true, so the switch to false comes after
// them.
TEST_F(MediaStatistics, BadCallsAnswerTheirCodes) {
    _SessAudioStatistic audio;
    _SessVideoStatistic video;
    _SessStatisticQos qos;
    uint32_t flag = 0;
    EXPECT_EQ(3, MEDIA_GetSessAudioStatistic(id, nullptr));
    EXPECT_EQ(3, MEDIA_GetSessVideoStatistic(id, nullptr));
    EXPECT_EQ(3, MEDIA_GetSessSvcVideoStatistic(id, nullptr));
    EXPECT_EQ(3, MEDIA_GetSessStatistic(id, nullptr));
    EXPECT_EQ(3, MEDIA_GetSessStatisticQos(id, nullptr));
    // The record is valid here; the missing flag pointer alone is enough for code 3.
    EXPECT_EQ(3, MEDIA_CheckNeedLastQosNotify(id, &qos, nullptr));
    EXPECT_EQ(1, MEDIA_GetSessStatistic(99, &audio));
    EXPECT_TRUE(HostLog::Get().Has("pSession(99) is NULL"));
    EXPECT_EQ(0, MEDIA_GetSessStatistic(id, &audio));
    EXPECT_EQ(1, MEDIA_GetSessStatisticQos(99, &qos));
    EXPECT_TRUE(HostLog::Get().Has("Ssd(99) is NULL"));
    EXPECT_EQ(1, MEDIA_CheckNeedLastQosNotify(99, &qos, &flag));
    EXPECT_TRUE(HostLog::Get().Has("ssd(99) is NULL"));

    g_bInitial = false;
    // Starts the count of log lines at zero for the two checks below.
    HostLog::Get().Clear();
    EXPECT_EQ(2, MEDIA_GetSessAudioStatistic(id, &audio));
    EXPECT_EQ(2, MEDIA_GetSessVideoStatistic(id, &video));
    EXPECT_EQ(2, MEDIA_GetSessStatistic(id, &audio));
    // One line from each of the three calls above. The count is taken again after the two quality
    // calls and must still be 3.
    EXPECT_EQ(3u, HostLog::Get().With("media has not init!").size());
    EXPECT_EQ(2, MEDIA_GetSessStatisticQos(id, &qos));
    EXPECT_EQ(2, MEDIA_CheckNeedLastQosNotify(id, &qos, &flag));
    EXPECT_EQ(3u, HostLog::Get().With("media has not init!").size()) << "the quality calls write no line";
    EXPECT_EQ(0, MEDIA_GetSessSvcVideoStatistic(id, &video)) << "goes to the service before MEDIA_Init";
}

// The engine's threads store their real-time reports (under the global lock, as the video callbacks take it)
// while the projection client reads the statistics on its own thread.
TEST_F(MediaStatistics, ReportsStoredWhileTheStatisticsAreRead) {
    tagMMVRTREPORT report;
    memset(&report, 0, sizeof(report));
    std::atomic<bool> stop{false};
    // From here on only this thread touches `report`, and the reader gets at the figures through
    // the session alone. The lock is taken anew in each round, so the reader can get in between
    // two reports.
    std::thread engine([&] {
        for (uint32_t i = 0; !stop.load(); ++i) {
            snprintf(report.acSendFramesize, sizeof(report.acSendFramesize), "%ux%u", 640 + i % 7, 480);
            report.uiSendFramerate = 15 + i % 3;
            MediaLocker hold(GetMediaServiceGlobal()->m_mutex);
            Session().SessionSaveSecondVideoRTParam(&report, sizeof(report));
        }
    });
    for (int i = 0; i < 2000; ++i) {
        _SessVideoStatistic out;
        ASSERT_EQ(0, MEDIA_GetSessVideoStatistic(id, &out));
        ASSERT_GE(out.stData.uiEncFramerate, 0u);
    }
    // Has to be set before the join, because the writer loops until it sees the flag.
    stop = true;
    engine.join();
}

TEST_F(MediaStatistics, VideoBlocksCarryTheStoredFigures) {
    CMediaVideoParams& data = *Session().GetDataParamsPtr();
    data.stEncoder.strCodecName = "H264";
    data.stRtInfo.stSend.uiFramerate = 15;
    data.stRtInfo.stSend.acFramesize = "1920x1080";
    data.stRtInfo.stRecv.uiJitter = 9;
    // Set to a non-zero value on purpose: the data block has no group, and the check below shows
    // that this figure is not copied into it.
    data.stRtInfo.ullValue = 0x0000000200000001ull;
    data.stTrans.stRemote.strAddr = "198.51.100.2";
    CMediaVideoParams& video = *Session().GetVideoParamsPtr();
    video.stRtInfo.ullValue = 0x0000000400000003ull;
    video.stRtInfo.auiFurther[3] = 8;
    video.stTrans.bSrtp = 1;

    _SessVideoStatistic out;
    memset(&out, 0xEE, sizeof(out));
    ASSERT_EQ(0, MEDIA_GetSessVideoStatistic(id, &out));
    EXPECT_EQ(15u, out.stData.uiEncFramerate) << "the projection client's frame rate";
    EXPECT_STREQ("H264", out.stData.acEncCodec);
    EXPECT_STREQ("1920x1080", out.stData.acEncFramesize);
    EXPECT_EQ(9u, out.stData.uiDecJitter);
    EXPECT_STREQ("198.51.100.2", out.acDataAddr);
    EXPECT_EQ(0xEEEEEEEEu, out.stData.auiGroup[0]) << "the data block has no group";
    EXPECT_EQ(0xEEEEEEEEu, out.stData.auiLayer[0]);
    // The 64-bit value is split with its low half first: 0x0000000400000003 gives 3 in word 0 and
    // 4 in word 1. The further figures follow from word 2, so auiFurther[3] lands in word 5.
    EXPECT_EQ(3u, out.stVideo.auiGroup[0]);
    EXPECT_EQ(4u, out.stVideo.auiGroup[1]);
    EXPECT_EQ(8u, out.stVideo.auiGroup[5]);
    EXPECT_EQ(1u, out.stVideo.uiSrtp);
    EXPECT_EQ(0xEEEEEEEEu, out.stVideo.auiLayer[4]) << "not written in the main block";
    // The plain video call leaves the SVC blocks untouched; they are filled by the separate SVC
    // call.
    EXPECT_EQ(0xEEEEEEEEu, out.astSvc[0].uiEncFramerate);

    // The record is filled again, as the first call has overwritten the marks that the last check
    // looks for.
    memset(&out, 0xEE, sizeof(out));
    EXPECT_EQ(1, MEDIA_GetSessVideoStatistic(99, &out));
    EXPECT_TRUE(HostLog::Get().Has("GetSessVideoStatistic fail, iRet -1"));
    EXPECT_TRUE(HostLog::Get().Has("GetSessDataStatistic fail"));
    EXPECT_EQ(0xEEEEEEEEu, out.stData.uiEncFramerate) << "a failed read leaves the block";
}

TEST_F(MediaStatistics, SvcLayersFillTheirBlocks) {
    CMediaVideoParams& video = *Session().GetVideoParamsPtr();
    video.stEncoder.strCodecName = "H264SVC";
    // The last of the 24 layers is used, so a loop that stops early or a wrong block size would
    // show up here.
    CMediaVideoSvcRTInfo& last = video.astSvcRtInfo[23];
    last.stSend.acFramesize = std::string(20, 'f');
    last.stSend.acProfile = "BASE";
    last.stSend.uiHeight = 360;
    last.stSend.uiWidth = 640;
    last.stRecv.uiLayer = 2;
    last.stRecv.uiWidth = 320;
    last.auiFurther[0] = 5;
    last.ullValue = 0x0000000700000006ull;
    video.stTrans.stRemote.strAddr = "203.0.113.9";

    _SessVideoStatistic out;
    memset(&out, 0, sizeof(out));
    ASSERT_EQ(0, MEDIA_GetSessSvcVideoStatistic(id, &out));
    const _VideoStreamStatistic& entry = out.astSvc[23];
    EXPECT_STREQ("H264SVC", entry.acEncCodec);
    // 20 characters are cut to 15, leaving room for the terminating zero.
    EXPECT_EQ(std::string(15, 'f'), entry.acEncFramesize);
    EXPECT_STREQ("BASE", entry.acEncProfile);
    // The layer words mix both directions: the receive layer, then the send height and width, with
    // the receive width in word 4.
    EXPECT_EQ(2u, entry.auiLayer[0]);
    EXPECT_EQ(360u, entry.auiLayer[1]);
    EXPECT_EQ(640u, entry.auiLayer[2]);
    EXPECT_EQ(320u, entry.auiLayer[4]);
    // The group is ordered differently from the main video block. Here the further figures come
    // first and the 64-bit value last, low half 6 in word 4 and high half 7 in word 5.
    EXPECT_EQ(5u, entry.auiGroup[0]);
    EXPECT_EQ(6u, entry.auiGroup[4]);
    EXPECT_EQ(7u, entry.auiGroup[5]);
    EXPECT_STREQ("203.0.113.9", out.acVideoAddr);

    // Session 0 is refused as invalid with its own log line, before an unknown id would matter.
    EXPECT_EQ(1, MEDIA_GetSessSvcVideoStatistic(0, &out));
    EXPECT_TRUE(HostLog::Get().Has("GetVideoStatistic fail, m_uiSsD is invalid!"));
}

// Samples abnormal in loss from the second on (threshold 5, run length 3), then the engine's summary.
void SaveLossSamples(CMediaSession& session, const std::vector<uint32_t>& losses) {
    for (uint32_t loss : losses) {
        uint32_t w[49] = {};
        const float mos = 4.0f, threshold = 3.0f;
        memcpy(&w[0], &mos, 4);
        w[2] = loss;
        // The MOS words are floats and are copied bit by bit; a plain assignment would convert 3.0
        // to the integer 3.
        memcpy(&w[42], &threshold, 4);
        w[43] = w[44] = 5;
        w[45] = 30;
        w[46] = 200;
        w[47] = 3;
        session.SessionSaveQosInfoParam(w, 196);
    }
}

// The two calls average over different samples. The first takes all four: (0 + 10 + 12 + 14) / 4 =
// 9 with duration 20, which is 5 a sample. The last notification takes only the abnormal ones: (10
// + 12 + 14) / 3 = 12 with duration 15.
TEST_F(MediaStatistics, EndOfCallQualityInTheReferenceOrder) {
    SaveLossSamples(Session(), {0, 10, 12, 14});
    GetMediaServiceGlobal()->m_ulDisconnectReason = 17;
    _SessStatisticQos q;
    memset(&q, 0xEE, sizeof(q));
    ASSERT_EQ(0, MEDIA_GetSessStatisticQos(id, &q));
    EXPECT_FLOAT_EQ(4.0f, q.fMos);
    EXPECT_EQ(9u, q.uiLost);
    EXPECT_EQ(20u, q.uiDuration);
    EXPECT_EQ(17u, q.uiDisconnectReason);
    EXPECT_EQ(0u, q.uiSecondLost);
    EXPECT_EQ(0xEEEEEEEEu, q.auiReport1[0]) << "no report: the caller's values";
    EXPECT_EQ(0xEEEEEEEEu, q.uiReportPresent);
    EXPECT_EQ(0xEEEEEEEEu, q.uiReserved);

    // Starts at 7, so that both 0 and 1 can only come from the call.
    uint32_t flag = 7;
    memset(&q, 0xEE, sizeof(q));
    ASSERT_EQ(0, MEDIA_CheckNeedLastQosNotify(id, &q, &flag));
    EXPECT_EQ(1u, flag);
    EXPECT_EQ(12u, q.uiLost);
    EXPECT_EQ(15u, q.uiDuration);
    EXPECT_EQ(17u, q.uiDisconnectReason);
    EXPECT_TRUE(HostLog::Get().Has("pIsNeedLastQosNotify(1)"));
    // The disconnect reason lives in the global object and would otherwise show up in later tests.
    GetMediaServiceGlobal()->m_ulDisconnectReason = 0;
}

// Losses of 0, 1 and 2 stay below the threshold of 5, so no run of abnormal samples begins. The
// call still succeeds; it answers flag 0 and zeroes the main figures instead of giving the
// averages.
TEST_F(MediaStatistics, CallThatNeverCrossedAThresholdNeedsNoLastNotification) {
    SaveLossSamples(Session(), {0, 1, 2});
    _SessStatisticQos q;
    memset(&q, 0xEE, sizeof(q));
    uint32_t flag = 7;
    ASSERT_EQ(0, MEDIA_CheckNeedLastQosNotify(id, &q, &flag));
    EXPECT_EQ(0u, flag);
    EXPECT_FLOAT_EQ(0.0f, q.fMos);
    EXPECT_EQ(0u, q.uiLost);
    EXPECT_EQ(0u, q.uiDuration);
    EXPECT_EQ(0xEEEEEEEEu, q.uiSecondLost) << "field 14 keeps the caller's value";
}

// The service's small operations against the fake audio engine (audio adapter) with its own service.
class MediaStatisticsControls : public mediatest::WithService<mediatest::AudioEngineTest> {
protected:
    void SetUp() override {
        WithService::SetUp();
        ASSERT_EQ(0, m_service->CreateSession(1, 3, 0, &id));
    }
    CMediaSession& Session() { return *m_service->GetSessionById(id); }
    uint32_t id = 0;
};

TEST_F(MediaStatisticsControls, TunnelSocketTypesPerFirewallMode) {
    struct Case {
        // Only modes 1 and 2 have a socket type of their own, 2 and 3. The other modes tried, 0
        // and 5, give type 0.
        uint32_t mode;
        uint64_t type;
    } cases[] = {{1, 2}, {2, 3}, {5, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Removes the previous row's call, so that Only() finds this row's alone.
        engine->Reset();
        CSetGrellTunnel req;
        req.uiAudio = c.mode;
        req.uiVideo = c.mode;
        // The video engine is not loaded here: its adapter answers for itself.
        m_service->SetGrellTunnel(&req);
        EXPECT_EQ(c.type, Only("MMAInitTunnel").args[1]);
    }
    // The conversion is also called directly, which adds mode 3: it falls to 0 like the others
    // without a type.
    EXPECT_EQ(2u, FirewallModeConvert2MediaSockType(1));
    EXPECT_EQ(3u, FirewallModeConvert2MediaSockType(2));
    EXPECT_EQ(0u, FirewallModeConvert2MediaSockType(3));
    EXPECT_EQ(-1, m_service->SetGrellTunnel(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pSetStg is null!"));
    EXPECT_EQ(-1, m_service->SetKAVUNTunnel(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pSetSVN is null!"));
}

TEST_F(MediaStatisticsControls, KavunTunnelFailsWhenOneAdapterFails) {
    CSetKAVUNTunnel req;
    req.uiAudio = 1;
    req.uiVideo = 0;
    // The video engine is not loaded here, so its adapter succeeds; the audio engine decides.
    EXPECT_EQ(0, m_service->SetKAVUNTunnel(&req));
    // The mode reaches the engine unchanged here, whereas the other tunnel request turns mode 1
    // into type 2. The check stands before the second call because Only() looks for a single one.
    EXPECT_EQ(1u, Only("MMAInitTunnel").args[1]);
    engine->SetResult("MMAInitTunnel", 5);
    EXPECT_EQ(-1, m_service->SetKAVUNTunnel(&req));
}

TEST_F(MediaStatisticsControls, DeviceStatusRouteAndConferenceMute) {
    // Makes the fake write 3 through its argument 0, the way the engine returns the status; the
    // test then follows that word into the request.
    engine->SetOutWord("MMAGetDeviveStatus", 0, 3);
    CGetDeviceStatus status;
    m_service->GetDeviceStatus(&status);
    EXPECT_EQ(3u, status.uiStatus);
    EXPECT_EQ(-1, m_service->GetDeviceStatus(nullptr));

    CSetAudioRoute route;
    route.uiRoute = 2;
    EXPECT_EQ(0, m_service->SetAudioRoute(&route));
    EXPECT_EQ(-1, m_service->SetAudioRoute(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pSetAudioRoute is null!"));

    // Both refusals return -1, and only the log line tells an unknown session from one that has no
    // audio handle yet.
    EXPECT_EQ(-1, m_service->SetConfMute(99, 1));
    EXPECT_TRUE(HostLog::Get().Has("pSsn is null"));
    EXPECT_EQ(-1, m_service->SetConfMute(id, 1));
    EXPECT_TRUE(HostLog::Get().Has("handle is null"));
}

TEST_F(MediaStatisticsControls, DataOperateForgetsTheRemoteWindowOnly) {
    CMediaVideoParams& data = *Session().GetDataParamsPtr();
    // The window handle is an invented value that is only compared, never used as a window.
    data.stRemoteRender.hRender = reinterpret_cast<void*>(0x55);
    CGetDataOperation op;
    op.uiSessionId = id;
    op.uiSwitch = 2;
    EXPECT_EQ(0, m_service->DataOperate(&op));
    EXPECT_EQ(reinterpret_cast<void*>(0x55), data.stRemoteRender.hRender) << "switch 2 changes nothing";
    op.uiSwitch = 1;
    EXPECT_EQ(0, m_service->DataOperate(&op));
    EXPECT_EQ(nullptr, data.stRemoteRender.hRender);
    op.uiSessionId = 0;
    // The return value is -1 for both bad sessions, so the cause is in uiWord: 7 for session 0 and
    // 6 for an id that does not exist.
    EXPECT_EQ(-1, m_service->DataOperate(&op));
    EXPECT_EQ(7u, op.uiWord);
    op.uiSessionId = 99;
    EXPECT_EQ(-1, m_service->DataOperate(&op));
    EXPECT_EQ(6u, op.uiWord);
}

TEST_F(MediaStatisticsControls, StreamControlsNeedSessionAndHandle) {
    CVideoControl control;
    control.uiSessionId = 99;
    EXPECT_EQ(-1, m_service->VideoControl(&control));
    EXPECT_EQ(-1, m_service->DataControl(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pDataControl is null!"));
    // With a session that exists the call gets one step further and stops at the missing stream
    // handle.
    control.uiSessionId = id;
    EXPECT_EQ(-1, m_service->DataControl(&control));
    EXPECT_TRUE(HostLog::Get().Has("handle is null"));
}

} // namespace
