// The service's remaining per-session settings and queries against the fake call-video engine: session and
// main-video-handle forwarders, adapter forwarders, bounded text queries, handle queries and the video index.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

void* const kVideo = reinterpret_cast<void*>(0xB1);

class MediaQueries : public mediatest::WithService<mediatest::VideoEngineTest> {
protected:
    void SetUp() override {
        WithService::SetUp();
        ASSERT_EQ(0, m_service->CreateSession(1, 3, 0, &id));
        Session().SetVideoHandle(kVideo);
    }
    void TearDown() override {
        Session().SetVideoHandle(nullptr);
        WithService::TearDown();
    }
    CMediaSession& Session() { return *m_service->GetSessionById(id); }
    uint32_t id = 0;
};

TEST_F(MediaQueries, TextQueriesKeepLengthMinusOneAndAZero) {
    Session().GetAudioParamsPtr()->stEncoder.strName = "G722_1";
    struct Case {
        uint32_t len;
        std::string want;
    } cases[] = {{8, "G722_1"}, {4, "G72"}, {1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        char buf[16];
        memset(buf, 'x', sizeof(buf));
        ASSERT_EQ(0, m_service->GetAudioCodec(id, c.len, buf));
        EXPECT_EQ(c.want, std::string(buf));
        EXPECT_EQ('x', buf[c.len]) << "nothing written past the length";
    }
    char untouched = 'x';
    EXPECT_EQ(0, m_service->GetAudioCodec(id, 0, &untouched));
    EXPECT_EQ('x', untouched) << "a length of 0 writes nothing";
    EXPECT_EQ(-1, m_service->GetAudioCodec(id, 8, nullptr));
    EXPECT_EQ(-1, m_service->GetAudioCodec(99, 8, &untouched));

    Session().GetAudioParamsPtr()->stTrans.stLocal.strAddr = "10.0.0.1";
    Session().GetAudioParamsPtr()->stTrans.stRemote.strAddr = "10.0.0.22";
    char local[8], remote[8];
    EXPECT_EQ(-1, m_service->GetCurIPAddr(id, 8, local, nullptr)) << "one null buffer: neither written";
    ASSERT_EQ(0, m_service->GetCurIPAddr(id, sizeof(local), local, remote));
    EXPECT_STREQ("10.0.0.", local);
    EXPECT_STREQ("10.0.0.", remote);
}

TEST_F(MediaQueries, HandleQueries) {
    void* handle = nullptr;
    ASSERT_EQ(0, m_service->GetVideoHandleBySessionID(id, &handle));
    EXPECT_EQ(kVideo, handle);
    EXPECT_TRUE(HostLog::Get().Has("Video Handle is"));
    EXPECT_EQ(-1, m_service->GetAudioHandleBySessionID(id, &handle));
    EXPECT_TRUE(HostLog::Get().Has("handleAudio is null!"));
    EXPECT_EQ(-1, m_service->GetDataHandleBySessionID(99, &handle));
    EXPECT_TRUE(HostLog::Get().Has("pSession is null!"));
}

TEST_F(MediaQueries, MainVideoHandleCalls) {
    engine->SetRecordSize("MMVTakePicture", 0, sizeof(tagMMVTAKEPICTURE));
    EXPECT_EQ(0, m_service->TakePicture(0, 1, 640, 360, "/tmp/p.jpg"));
    WaitCalls("MMVTakePicture", 1);
    tagMMVTAKEPICTURE picture;
    auto bytes = engine->Record(CallIndex("MMVTakePicture"), 0);
    ASSERT_EQ(sizeof(picture), bytes.size());
    memcpy(&picture, bytes.data(), sizeof(picture));
    EXPECT_EQ(nullptr, picture.hChannel) << "session 0: a null handle";
    EXPECT_EQ(640u, picture.uiWidth);
    tagMEDIA_S_SVC_WIN_INFO win{};
    engine->SetResult("MMVAddSvcRender", 4);
    EXPECT_EQ(0, m_service->AddSvcRender(id, &win)) << "the refusal is not the caller's";
    EXPECT_EQ(-1, m_service->AddSvcRender(id, nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstWinInfo is null!"));
    EXPECT_EQ(1, m_service->SetMainVideoLinkedInfo(99, nullptr, 0)) << "1, not -1";
    EXPECT_EQ(-1, m_service->SetNeedRemainFrame(99, 1, 2));
    EXPECT_EQ(0, m_service->ResetVideoParamByData(id));
    EXPECT_EQ(-1, m_service->ResetVideoParamByData(99));
    EXPECT_EQ(-1, m_service->SetSvcRange(id, nullptr));
    EXPECT_EQ(0, m_service->SetLineBandWidth(1, 2));
}

TEST_F(MediaQueries, PolicyAndVideoIndex) {
    EXPECT_EQ(-1, m_service->SetVideoClarityFluencyPolicy(3, 2));
    EXPECT_TRUE(HostLog::Get().Has("mediaType not support, mediaType: 3"));
    EXPECT_EQ(0, m_service->SetVideoClarityFluencyPolicy(MEDIA_TYPE_SECOND_VIDEO, 2));
    EXPECT_EQ(2u, m_service->GetDataParamsPtr()->stEncoder.uiClarityFluencyPolicy);
    Session().GetVideoParamsPtr()->stDevice.uiCaptureId = 3;
    uint32_t index = 0;
    ASSERT_EQ(0, m_service->GetVideoIndex(id, &index));
    EXPECT_EQ(3u, index);
    EXPECT_EQ(-1, m_service->GetVideoIndex(99, &index));
    EXPECT_EQ(0, m_service->GetVideoIndex(0, &index));
    EXPECT_TRUE(HostLog::Get().Has("get video index from service"));
}

TEST_F(MediaQueries, SessionForwardersAnswerForUnknownSessions) {
    uint32_t count = 0;
    EXPECT_EQ(-1, m_service->GetHdEncoderMaxCount(99, &count));
    EXPECT_EQ(-1, m_service->SetGrellTunnelForDataconf(99, 1));
    EXPECT_EQ(-1, m_service->SetCabacEnableEx(99, 1, 0));
    EXPECT_TRUE(HostLog::Get().Has("ssD invalid!"));
}

} // namespace

namespace {

class MediaQueriesApi : public mediatest::InitialisedService<mediatest::AudioEngineTest> {};

TEST_F(MediaQueriesApi, EngineInformationRows) {
    uint32_t id = 0;
    ASSERT_EQ(0, MEDIA_CreateSession(0, 3, 0, &id));
    m_service->GetSessionById(id)->GetAudioParamsPtr()->stEncoder.strName = "G722_1";
    char codec[8];
    ASSERT_EQ(0, MEDIA_GetAudioCodec(id, sizeof(codec), codec));
    EXPECT_STREQ("G722_1", codec);
    EXPECT_EQ(-1, MEDIA_GetAudioCodec(99, sizeof(codec), codec));
    char local[4] = "ab";
    EXPECT_EQ(-1, MEDIA_GetCurIPAddr(id, 4, local, nullptr));
    EXPECT_STREQ("ab", local) << "neither written";
    char version[32], tc[32];
    EXPECT_EQ(3, MEDIA_GetVersion(nullptr, 32, tc, 32));
    EXPECT_EQ(0, MEDIA_GetVersion(version, sizeof(version), tc, sizeof(tc)));
    engine->SetResult("MMAGetAudioMode", 3);
    engine->SetOutWord("MMAGetAudioMode", 0, 7);
    uint32_t mode = 0;
    EXPECT_EQ(1, MEDIA_GetAudioMode(&mode));
    EXPECT_EQ(7u, mode) << "what the engine wrote stays";
    EXPECT_EQ(3, MEDIA_GetAudioMode(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("puiAuidoMode is NULL"));
    EXPECT_EQ(0, MEDIA_GetTCLog());
    _MEDIA_NET_ADDR_S addr;
    memset(&addr, 0, sizeof(addr));
    addr.enAddrType = 23;
    EXPECT_EQ(0, MEDIA_GetTCIpAddr(&addr));
    EXPECT_EQ(MEDIA_NET_ADDR_IPV4, addr.enAddrType) << "family 2 whatever it held";
    EXPECT_EQ(3, MEDIA_GetTCIpAddr(nullptr));
    g_bInitial = false;
    HostLog::Get().Clear();
    EXPECT_EQ(2, MEDIA_GetVersion(version, sizeof(version), tc, sizeof(tc)));
    EXPECT_EQ(2, MEDIA_GetAudioCodec(id, sizeof(codec), codec));
    EXPECT_TRUE(HostLog::Get().With("media has not init!").empty()) << "quiet rows";
    EXPECT_EQ(2, MEDIA_GetTCLog());
    EXPECT_TRUE(HostLog::Get().Has("media has not init!"));
}

} // namespace
