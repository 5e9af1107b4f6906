// The exported aux-stream controls and audio engine controls against the fake engines: key frames and TMMBR by
// stream selector, the switch and held-lock frames, the aux remote port; mute readers, the decoder parameters of
// a session, the TC link and the engine-result rows.
#include <gtest/gtest.h>
#include <string.h>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "media_audio_test_support.h"
#include "media_session_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

// A share channel open on the fake call-video engine (data handle 0xB0), the interface marked initialised.
class MediaAuxStreamApi : public mediatest::InitialisedService<mediatest::VideoEngineTest> {
protected:
    // The order matters: the base binds the engine, installs the service and sets g_bInitial,
    // without which the exported calls return 2. The share is prepared before its channel is
    // opened. The engine is reset last, so that the calls made while opening do not count in a
    // test that expects exactly one.
    void SetUp() override {
        InitialisedService::SetUp();
        mediatest::PrepareShare(*m_service, *engine);
        ASSERT_EQ(0, MEDIA_CreateSession(0, 3, 0, &id));
        tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
        ASSERT_EQ(0, MEDIA_OpenChannel(id, &chan));
        engine->Reset();
    }
    // The channel is closed first, while the flag is still set and the service and engine still
    // exist; the base then takes all three down.
    void TearDown() override {
        MEDIA_CloseChannel(id, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX);
        InitialisedService::TearDown();
    }
    uint32_t id = 0;
};

TEST_F(MediaAuxStreamApi, KeyFramesAndTmmbrFollowTheirSelectors) {
    EXPECT_EQ(0, MEDIA_SendIdr(id, 2));
    // Only waits until the call has arrived, as it may be made on the media thread after the
    // exported function has returned.
    EXPECT_EQ(0xB0u, Only("MMVSendKeyFrame").args[0]);
    EXPECT_EQ(1, MEDIA_SendIdr(id, 1)) << "the main video has no channel";
    EXPECT_TRUE(HostLog::Get().Has("SendKeyFrame fail"));
    tagMEDIA_TMMBR_REQ req{{0, 0, 640}};
    // Selector 1 reaches the share's handle 0xB0 here, although the same number meant the main
    // video for MEDIA_SendIdr just above. The two functions number their streams differently.
    EXPECT_EQ(0, MEDIA_RecvTmmbr(id, 1, &req));
    auto tmmbr = Only("MMVRecvTmmbr");
    EXPECT_EQ(0xB0u, tmmbr.args[0]);
    EXPECT_EQ(640u, tmmbr.args[1]);
    EXPECT_EQ(3, MEDIA_RecvTmmbr(id, 1, nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstTmmbrReq is NULL"));
    EXPECT_EQ(-1, MEDIA_UpdateSarvoAuxCodec(99, 640, 360, 10)) << "the service's -1, not 1";
}

TEST_F(MediaAuxStreamApi, FramesBeforeInit) {
    // The flag is lowered by hand on a service that is otherwise ready, so the 2 returned below
    // can only come from the flag test.
    g_bInitial = false;
    HostLog::Get().Clear();
    EXPECT_EQ(2, MEDIA_SetSarvoAuxMTU(id, 1200));
    EXPECT_TRUE(HostLog::Get().Has("g_bInitial false "));
    // Without this the line logged by the MTU call would still be there and break the "no line"
    // checks that follow.
    HostLog::Get().Clear();
    EXPECT_EQ(2, MEDIA_SetTmmbr(id, 2, 500));
    EXPECT_TRUE(HostLog::Get().With("media has not init!").empty()) << "no line";
    EXPECT_TRUE(HostLog::Get().With("g_bInitial false").empty()) << "no line";
    EXPECT_EQ(2, MEDIA_SetAuxRemotePort(1, 5000));
    // This one answers 1 and not the 2 of its neighbours.
    EXPECT_EQ(1, MEDIA_SetRemoteAuxRtpAddr());
}

TEST_F(MediaAuxStreamApi, PostedControlsReportSuccessOnceHandedOn) {
    ASSERT_EQ(0, MEDIA_SetSarvoAuxMTU(id, 1200));
    EXPECT_EQ(1200u, Only("MMVSetSarvoAuxMTUValue").args[1]);
    // The posted call returns 0 before the media thread has reached the engine, so this 7 has no
    // way back to the caller.
    engine->SetResult("MMVSetAuxRemotePort", 7);
    EXPECT_EQ(0, MEDIA_SetAuxRemotePort(3, 5004)) << "the engine's refusal is not seen";
    auto port = Only("MMVSetAuxRemotePort");
    EXPECT_EQ(3u, port.args[0]);
    EXPECT_EQ(5004u, port.args[1]);
    MEDIA_EnableVideoNetAte(1);
    EXPECT_EQ(1u, Only("MMVEnableNetAte").args[0]);
    EXPECT_TRUE(HostLog::Get().Has("MEDIA_EnableVideoNetAte:1"));
    EXPECT_EQ(0, MEDIA_SetTmmbr(id, MEDIA_TYPE_SECOND_VIDEO, 900));
    uint32_t stored = 7;
    EXPECT_EQ(0, MEDIA_GetVideoTmmbrBuffer(id, &stored));
    // An unknown session gives -1 here, where other exported calls answer 1.
    EXPECT_EQ(-1, MEDIA_GetVideoTmmbrBuffer(99, &stored));
}

class MediaAudioEngineApi : public mediatest::InitialisedService<mediatest::AudioEngineTest> {
protected:
    // A session is enough for these tests, so no channel is opened; `engine` is the fake audio
    // engine here.
    void SetUp() override {
        InitialisedService::SetUp();
        ASSERT_EQ(0, MEDIA_CreateSession(0, 3, 0, &id));
    }
    void TearDown() override {
        InitialisedService::TearDown();
    }
    uint32_t id = 0;
};

TEST_F(MediaAudioEngineApi, MuteReaders) {
    // The numbers are the argument's index and the value written through it: argument 0 receives
    // 1.
    engine->SetOutWord("MMAGetMicDevMute", 0, 1);
    int32_t mute = 0;
    EXPECT_EQ(0, MEDIA_GetMicDevMute(&mute));
    EXPECT_EQ(1, mute);
    EXPECT_TRUE(HostLog::Get().Has("GetMicDevMute(1) success"));
    EXPECT_EQ(3, MEDIA_GetMicDevMute(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("piMute is NULL"));
    // Cleared because the microphone reader has just logged this text, while the two readers below
    // refuse null without a line.
    HostLog::Get().Clear();
    EXPECT_EQ(3, MEDIA_GetSpkDevMute(nullptr));
    EXPECT_EQ(3, MEDIA_GetWaveoutMute(nullptr));
    EXPECT_TRUE(HostLog::Get().With("piMute is NULL").empty());
    // The engine's own code 4 is not passed on; the caller sees the general failure 1.
    engine->SetResult("MMAGetSpkDevMute", 4);
    EXPECT_EQ(1, MEDIA_GetSpkDevMute(&mute));
    EXPECT_TRUE(HostLog::Get().Has("GetSpkDevMute fail"));
}

TEST_F(MediaAudioEngineApi, DecoderParametersOfASession) {
    tagMEDIA_CHAN_PARAMS chans[2];
    memset(chans, 0, sizeof(chans));
    chans[0].enMediaType = MEDIA_TYPE_VIDEO;
    chans[0].unMediaParam.stAudioParam.ulPayloadType = 77;
    // With video as the first record the call succeeds without doing anything: the 77 stays and
    // the engine is not called.
    EXPECT_EQ(0, MEDIA_SetAllDecParams(id, 2, chans));
    EXPECT_EQ(77u, chans[0].unMediaParam.stAudioParam.ulPayloadType) << "untouched";
    EXPECT_TRUE(engine->CallsOf("MMASetAllDecParams").empty());

    memset(chans, 0, sizeof(chans));
    chans[0].enMediaType = MEDIA_TYPE_AUDIO;
    // Protocol 0 is resolved into the caller's own records, which come back as PCMU with payload
    // type 0 at 8000 Hz. The rate and the name prove the write, since the payload type was already
    // 0 from the memset.
    chans[0].unMediaParam.stAudioParam.enProtocolType = 0;
    chans[1].unMediaParam.stAudioParam.enProtocolType = 0;
    EXPECT_EQ(0, MEDIA_SetAllDecParams(id, 2, chans));
    for (const tagMEDIA_CHAN_PARAMS& c : chans) {
        EXPECT_EQ(0u, c.unMediaParam.stAudioParam.ulPayloadType);
        EXPECT_EQ(8000u, c.unMediaParam.stAudioParam.ulSampleRate);
        EXPECT_STREQ("PCMU", c.unMediaParam.stAudioParam.acCodecName);
    }
    EXPECT_EQ(2u, WaitCalls("MMASetAllDecParams", 1)[0].args[1]);
    EXPECT_EQ(0, MEDIA_SetAllDecParams(id, 0, chans));
    EXPECT_EQ(0u, WaitCalls("MMASetAllDecParams", 2)[1].args[1]) << "count 0 still reaches the engine";
    // Session 99 was never created, so the lookup fails and the result is 1.
    EXPECT_EQ(1, MEDIA_SetAllDecParams(99, 1, chans));
    EXPECT_TRUE(HostLog::Get().Has("pSession is NULL"));
}

TEST_F(MediaAudioEngineApi, TcLinkAndEngineResultRows) {
    int32_t reason = 0;
    EXPECT_EQ(3, MEDIA_ConnectTC("tc", nullptr));
    // Argument 1 is the reason, which the call must copy out to the caller as 12.
    engine->SetOutWord("MMAConnectTC", 1, 12);
    EXPECT_EQ(0, MEDIA_ConnectTC("tc", &reason));
    EXPECT_EQ(12, reason);
    EXPECT_TRUE(HostLog::Get().Has("ConnectTC success! iRet:0"));
    engine->SetResult("MMASetNetAte", 6);
    EXPECT_EQ(1, MEDIA_SetNetAte(3));
    // The caller only gets 1; the engine's 6 survives in the log line alone.
    EXPECT_TRUE(HostLog::Get().Has("SetNetAte fail! iRet:6, atemode 3"));
    EXPECT_EQ(0, MEDIA_DisconnectTC());
    EXPECT_EQ(0, MEDIA_EnableTestCallback(1));
    EXPECT_EQ(0, MEDIA_MediaEnableAudioEngine(1));
    g_bInitial = false;
    HostLog::Get().Clear();
    EXPECT_EQ(2, MEDIA_SetLinkType(1));
    EXPECT_EQ(2, MEDIA_MediaEnableAudioEngine(1));
    EXPECT_TRUE(HostLog::Get().With("media has not init!").empty());
}

} // namespace
