// The session's channel operations against the fake engines with the real media thread: the projection client's
// share record opened, started, stopped and closed on the data stream, the audio channel's codecs per direction,
// coder states, the capture switch and unknown channel types.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "media_audio_test_support.h"
#include "media_session_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

constexpr uint32_t kVideoHandleWord = 0xB0;


class MediaShareRoadSessionTest : public mediatest::WithService<mediatest::VideoEngineTest> {
protected:
    void SetUp() override {
        WithService::SetUp();
        engine->SetOutWord("MMVOpenChannel", 0, kVideoHandleWord);
        engine->SetRecordSize("MMVOpenWithSwitch", 1, sizeof(tagMMVOPENPARAMS));
        session.GetDataParamsPtr()->stTrans.stLocal.strAddr = "192.168.1.5";
        session.GetDataParamsPtr()->stTrans.stLocal.usRtpPort = 30000;
    }
    using Binding = mediatest::Binding;
    Binding Binds() { return mediatest::PairsOf(*engine, "MMVGrellBindSubTunnel"); }
    CMediaSession session;
};
using MediaShareRoadSession = MediaShareRoadSessionTest;

TEST_F(MediaShareRoadSession, ShareRecordOpensStartsStopsAndClosesTheDataStream) {
    _MEDIA_CRYPTO_PARAMS keys;
    memset(&keys, 0, sizeof(keys));
    keys.enCryptoType = MEDIA_CRYPTO_SRTP;
    keys.unCrypto.stSrtp.enCryptoSuiteType = 1;
    keys.unCrypto.stSrtp.ulSrtpKeyLen = 30;
    session.SetCryptoInfo(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX, 0, &keys);
    tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
    chan.bSrtp = 1;

    ASSERT_EQ(0, session.OpenChannel(chan));
    const CMediaVideoParams& data = *session.GetDataParamsPtr();
    EXPECT_EQ(3u, data.stEncoder.uiCodecUsage);
    EXPECT_EQ(1u, session.GetDataTransOption());
    auto open = Only("MMVOpenWithSwitch");
    EXPECT_EQ(0x05u, open.args[2]) << "send, capture and local render cleared by source kind 3";
    EXPECT_LT(CallIndex("MMVOpenChannel"), CallIndex("MMVOpenWithSwitch"));
    auto bytes = engine->Record(CallIndex("MMVOpenWithSwitch"), 1);
    ASSERT_EQ(sizeof(tagMMVOPENPARAMS), bytes.size());
    tagMMVOPENPARAMS record;
    memcpy(&record, bytes.data(), sizeof(record));
    EXPECT_EQ(1u, record.stEncoder.bSarvoAux);
    EXPECT_EQ(4u, record.enMediaType);
    EXPECT_EQ(105u, record.stEncoder.uiPayloadType);
    EXPECT_EQ(1280u, record.stEncoder.uiWidth);
    EXPECT_EQ(1920u, record.stEncoder.uiBitRate);
    auto srtp = Only("MMVEnableSrtpInfo");
    EXPECT_EQ(1u, srtp.args[2]) << "the send keys";
    EXPECT_EQ(1u, data.bEncoderOpen);
    EXPECT_EQ(0u, data.uiAddrChange);

    engine->Reset();
    ASSERT_EQ(0, session.StartChannel(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX));
    EXPECT_EQ((Binding{{0, 4}, {1, 7}}), Binds());
    EXPECT_EQ(0x05u, Only("MMVStartWithSwitch").args[1]);
    EXPECT_EQ(1u, data.uiSendState);
    EXPECT_EQ(0u, data.uiRecvState);

    engine->Reset();
    ASSERT_EQ(0, session.StopChannel(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX, 1));
    EXPECT_EQ(0x05u, Only("MMVStopWithSwitch").args[1]);
    EXPECT_EQ(0u, data.uiSendState);
    ASSERT_EQ(0, session.CloseChannel(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX));
    EXPECT_EQ(0x05u, Only("MMVCloseWithSwitch").args[1]);
    Only("MMVCloseChannel");
    EXPECT_EQ(nullptr, session.GetDataHandle());
    EXPECT_EQ(MEDIA_STATE_CLOSED, session.m_uiDataMediaState);
}

TEST_F(MediaShareRoadSession, FailedStartLeavesTheCoderStates) {
    // No handle: the start fails before the engine.
    EXPECT_EQ(-1, session.StartChannel(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX));
    EXPECT_TRUE(HostLog::Get().Has("StartData fail"));
    EXPECT_EQ(0u, session.GetDataParamsPtr()->uiSendState);
    EXPECT_EQ(-1, session.StopChannel(MEDIA_TYPE_VIDEO, MEDIA_DIR_TX, 1));
    EXPECT_TRUE(HostLog::Get().Has("StopVideo fail"));
}

TEST_F(MediaShareRoadSession, SendVideoStopKeepsTheCaptureWithSwitchZero) {
    CMediaVideoParams& video = *session.GetVideoParamsPtr();
    video.stTrans.stLocal.strAddr = "192.168.1.5";
    video.stTrans.stLocal.usRtpPort = 30002;
    video.stTrans.stRemote.strAddr = "192.168.1.9";
    video.stTrans.stRemote.usRtpPort = 40002;
    tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
    chan.enMediaType = MEDIA_TYPE_VIDEO;
    chan.unMediaParam.stVideoParam.enStreamSrcType = 0;
    ASSERT_EQ(0, session.OpenChannel(chan));
    EXPECT_EQ(0x07u, Only("MMVOpenWithSwitch").args[2]);
    struct Row {
        uint32_t capture, videoSwitch;
    } rows[] = {{1, 0x07}, {0, 0x06}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.capture);
        engine->Reset();
        ASSERT_EQ(0, session.StopChannel(MEDIA_TYPE_VIDEO, MEDIA_DIR_TX, row.capture));
        EXPECT_EQ(row.videoSwitch, Only("MMVStopWithSwitch").args[1]);
    }
    EXPECT_TRUE(HostLog::Get().Has("dont stop the capture!!"));
}

TEST_F(MediaShareRoadSession, MainVideoOpenTakesTheOpeningSizeAndRotation) {
    tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
    chan.enMediaType = MEDIA_TYPE_VIDEO;
    chan.enMediaDir = MEDIA_DIR_TXRX;
    chan.bSrtp = 1;
    chan.uiEncryptBandwidth = 1000;
    tagMEDIA_VIDEO_CHAN_PARAMS& v = chan.unMediaParam.stVideoParam;
    v.uiCaptureRotation = 90;
    v.uiVideoExtC = 5;
    CMediaVideoParams& video = *session.GetVideoParamsPtr();
    video.stEncoder.uiEncryptBandwidth = 77;
    session.OpenChannel(chan); // no addresses: the stream does not open, the parameters are stored
    EXPECT_EQ(77u, video.stEncoder.uiEncryptBandwidth) << "both directions take no encrypt data rate";
    EXPECT_EQ(1280u, video.stEncoder.uiCapWidth);
    EXPECT_EQ(15u, video.stEncoder.uiCapFrameRate);
    EXPECT_EQ(90u, video.stDevice.uiRotation);
    EXPECT_EQ(5u, video.auiChanParam[2]);
    EXPECT_TRUE(HostLog::Get().Has("OpenVideo fail"));
    m_service->GetConfigPtr()->uiFixedRotation = 1;
    v.uiCaptureRotation = 180;
    session.OpenChannel(chan);
    EXPECT_EQ(90u, video.stDevice.uiRotation) << "a fixed rotation is not taken from the channel";
}

TEST_F(MediaShareRoadSession, UnknownChannelTypesAnswerZero) {
    tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
    chan.enMediaType = 3;
    EXPECT_EQ(0, session.OpenChannel(chan));
    EXPECT_EQ(0, session.CloseChannel(4, MEDIA_DIR_TX));
    EXPECT_EQ(0, session.StartChannel(9, MEDIA_DIR_TX));
    EXPECT_EQ(0, session.StopChannel(3, MEDIA_DIR_TX, 1));
    EXPECT_EQ(4u, HostLog::Get().With("enMediaType not support, enMediaType :").size());
}

class MediaShareRoadAudioTest : public mediatest::WithService<mediatest::AudioEngineTest> {
protected:
    CMediaSession session;
};
using MediaShareRoadAudio = MediaShareRoadAudioTest;

TEST_F(MediaShareRoadAudio, EachOpenFillsOnlyTheCodecOfItsDirection) {
    tagMEDIA_CHAN_PARAMS chan;
    memset(&chan, 0, sizeof(chan));
    chan.enMediaType = MEDIA_TYPE_AUDIO;
    chan.enMediaDir = MEDIA_DIR_RX;
    chan.unMediaParam.stAudioParam.enProtocolType = 1; // PCMA
    session.OpenChannel(chan);
    chan.enMediaDir = MEDIA_DIR_TX;
    chan.unMediaParam.stAudioParam.enProtocolType = 14; // opus
    chan.unMediaParam.stAudioParam.ulPayloadType = 111;
    chan.unMediaParam.stAudioParam.bAudioOptBValid = 0;
    chan.unMediaParam.stAudioParam.ulAudioOptA = 6;
    chan.unMediaParam.stAudioParam.usAudioOptF = 9;
    session.OpenChannel(chan);
    const CMediaAudioParams& audio = *session.GetAudioParamsPtr();
    EXPECT_EQ("PCMA", audio.stDecoder.strName);
    EXPECT_EQ("opus", audio.stEncoder.strName);
    EXPECT_EQ(111u, audio.stEncoder.ulPayloadType);
    EXPECT_EQ(6u, audio.ulOption1);
    EXPECT_EQ(255u, audio.ulOption2) << "option word 2 not valid";
    EXPECT_EQ(9u, audio.ulOption6);
    EXPECT_TRUE(HostLog::Get().Has("OpenAudio fail")) << "no addresses: the stream does not open";
    chan.unMediaParam.stAudioParam.bAudioOptBValid = 1;
    chan.unMediaParam.stAudioParam.ucAudioOptB = 3;
    chan.unMediaParam.stAudioParam.ulAudioOptC = 4;
    session.OpenChannel(chan);
    EXPECT_EQ(3u, audio.ulOption2);
    EXPECT_EQ(4u, audio.ulOption3);
}

TEST_F(MediaShareRoadAudio, CloseClearsTheOpenedFlagEvenWhenItFails) {
    session.GetAudioParamsPtr()->ulAudioOpened = 1;
    EXPECT_NE(0, session.CloseChannel(MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX));
    EXPECT_TRUE(HostLog::Get().Has("CloseAudio fail"));
    EXPECT_EQ(0u, session.GetAudioParamsPtr()->ulAudioOpened);
    _MEDIA_NET_ADDR_S query;
    memset(&query, 0, sizeof(query));
    query.enAddrType = MEDIA_NET_ADDR_IPV4;
    strcpy(query.unAddrIP.addrIpV4, "192.168.1.5");
    EXPECT_EQ(-1, session.GetLocalAddr(MEDIA_TYPE_ICP_AUDIO, &query)) << "the ICP query is refused after a close";
}

TEST_F(MediaShareRoadAudio, AudioStartAndStopSetTheCoderStates) {
    CMediaAudioParams& audio = *session.GetAudioParamsPtr();
    audio.stTrans.stLocal.strAddr = "192.168.1.5";
    audio.stTrans.stLocal.usRtpPort = 10000;
    engine->SetOutWord("MMAOpenChannel", 0, 0xA0);
    tagMEDIA_CHAN_PARAMS chan;
    memset(&chan, 0, sizeof(chan));
    chan.enMediaType = MEDIA_TYPE_AUDIO;
    chan.enMediaDir = MEDIA_DIR_TXRX;
    chan.unMediaParam.stAudioParam.stRemoteAddr.enAddrType = MEDIA_NET_ADDR_IPV4;
    strcpy(chan.unMediaParam.stAudioParam.stRemoteAddr.unAddrIP.addrIpV4, "192.168.1.9");
    chan.unMediaParam.stAudioParam.stRemoteAddr.usRtpPort = 20000;
    ASSERT_EQ(0, session.OpenChannel(chan));
    EXPECT_EQ(1u, audio.ulAudioOpened);
    EXPECT_EQ(0x30003u, Only("MMAOpen").args[2]);
    ASSERT_EQ(0, session.StartChannel(MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX));
    EXPECT_EQ(1u, audio.ulSendState);
    EXPECT_EQ(1u, audio.ulRecvState);
    ASSERT_EQ(0, session.StopChannel(MEDIA_TYPE_AUDIO, MEDIA_DIR_RX, 1));
    EXPECT_EQ(1u, audio.ulSendState);
    EXPECT_EQ(0u, audio.ulRecvState);
    EXPECT_EQ(3u, Only("MMAStop").args[1]);
    CMediaSession::SetAudioCoderState(MEDIA_DIR_TX, 1, nullptr);
    EXPECT_TRUE(HostLog::Get().Has("pAudioParams NULL !"));
}

} // namespace
