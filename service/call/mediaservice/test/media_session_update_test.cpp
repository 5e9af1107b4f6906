// The session's channel update decisions against the fake engines with the real media thread: the restart
// question, updates of the running share stream (nothing, a new address, a codec update, a restart), the pending
// address after a failed codec update, the audio ICP rule, saving a record and the projection's codec change.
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

// The record is zeroed first and at most size - 1 characters are copied, so the address text keeps
// its closing null even when it has to be cut. Fields not set here stay 0, and the port is stored
// as given.
void PutAddr(_MEDIA_NET_ADDR_S& addr, const char* text, uint16_t rtp) {
    memset(&addr, 0, sizeof(addr));
    addr.enAddrType = MEDIA_NET_ADDR_IPV4;
    strncpy(addr.unAddrIP.addrIpV4, text, sizeof(addr.unAddrIP.addrIpV4) - 1);
    addr.usRtpPort = rtp;
}

// Only the data stream gets a local address in SetUp. The share can therefore open against the
// fake engine, while the main video stays without an engine handle, which
// FailedCodecUpdateKeepsThePendingAddress relies on.
class MediaChannelUpdateTest : public mediatest::WithService<mediatest::VideoEngineTest> {
protected:
    void SetUp() override {
        WithService::SetUp();
        engine->SetOutWord("MMVOpenChannel", 0, 0xB0);
        session.GetDataParamsPtr()->stTrans.stLocal.strAddr = "192.168.1.5";
        session.GetDataParamsPtr()->stTrans.stLocal.usRtpPort = 30000;
    }
    // The share stream opened and started, the engine's record of it cleared.
    void RunShare() {
        // An ASSERT that fails in this helper ends the helper, not the test that called it.
        ASSERT_EQ(0, session.OpenChannel(mediatest::ShareRecord()));
        ASSERT_EQ(0, session.StartChannel(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX));
        // The start arrives from the media thread. Without this wait it could land after the Reset
        // below and show up in a test's list of calls.
        WaitCalls("MMVStartWithSwitch", 1);
        engine->Reset();
        // Programmed again after Reset, because a restart opens the channel anew and has to
        // receive a handle.
        engine->SetOutWord("MMVOpenChannel", 0, 0xB0);
        // Tells the fake how many bytes of argument 1 to keep, so that a test can read the whole
        // parameter record back.
        engine->SetRecordSize("MMVUpdateChanParams", 1, sizeof(tagMMVCHANPARAMS));
    }
    // Names the engine calls in order, leaving out the sub tunnel binds, so the tests can compare
    // exact sequences without counting those.
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (const FakeEngineCall& c : engine->Calls()) {
            if (std::string(c.name) != "MMVGrellBindSubTunnel") out.push_back(c.name);
        }
        return out;
    }
    CMediaSession session;
};
using MediaChannelUpdate = MediaChannelUpdateTest;

// Each row is a change against the one record opened here, so the table counts on the question
// leaving the stored values alone. For example, the address row expects 0 although the row before
// it asked with SRTP on.
TEST_F(MediaChannelUpdate, RestartQuestion) {
    tagMEDIA_CHAN_PARAMS audio;
    memset(&audio, 0, sizeof(audio));
    // The zeroed record has type 0, audio. The answer is 1 even though no channel has been opened
    // yet.
    EXPECT_EQ(1u, session.IsNeedRestartChannel(audio)) << "audio restarts always";
    session.OpenChannel(mediatest::ShareRecord());
    struct Row {
        const char* name;
        uint32_t type, dir, srtp, rate, pt;
        const char* remote;
        uint32_t restart;
    } rows[] = {
        {"same", 2, MEDIA_DIR_TX, 0, 15, 105, nullptr, 0},
        {"frame rate, second video", 2, MEDIA_DIR_TX, 0, 30, 105, nullptr, 1},
        {"payload", 2, MEDIA_DIR_TX, 0, 15, 106, nullptr, 1},
        {"srtp switched", 2, MEDIA_DIR_TX, 1, 15, 105, nullptr, 1},
        {"remote address", 2, MEDIA_DIR_TX, 0, 15, 105, "10.0.0.9", 0},
        {"both directions", 2, MEDIA_DIR_TXRX, 0, 30, 106, nullptr, 0},
        {"unknown type", 3, MEDIA_DIR_TX, 1, 30, 106, nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built afresh for each row, so that a change made for one row does not carry into the
        // next.
        tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
        chan.enMediaType = row.type;
        chan.enMediaDir = row.dir;
        chan.bSrtp = row.srtp;
        chan.unMediaParam.stVideoParam.uiFrameRate = row.rate;
        chan.unMediaParam.stVideoParam.ulPayloadType = row.pt;
        if (row.remote != nullptr) PutAddr(chan.unMediaParam.stVideoParam.stRemoteAddr, row.remote, 5000);
        EXPECT_EQ(row.restart, session.IsNeedRestartChannel(chan));
    }
    // The first remote address is no change; another one is.
    tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
    PutAddr(chan.unMediaParam.stVideoParam.stRemoteAddr, "10.0.0.9", 5000);
    session.SetRemoteAddr(MEDIA_TYPE_SECOND_VIDEO, &chan.unMediaParam.stVideoParam.stRemoteAddr);
    PutAddr(chan.unMediaParam.stVideoParam.stRemoteAddr, "10.0.0.8", 5000);
    EXPECT_EQ(1u, session.IsNeedRestartChannel(chan));
    EXPECT_TRUE(HostLog::Get().Has("Remote ip change !"));
    // The main video compares no frame parameters.
    chan = mediatest::ShareRecord();
    chan.enMediaType = MEDIA_TYPE_VIDEO;
    session.OpenChannel(chan);
    chan.unMediaParam.stVideoParam.uiFrameRate = 30;
    EXPECT_EQ(0u, session.IsNeedRestartChannel(chan));
    // New send keys not yet applied ask for a restart.
    session.GetVideoParamsPtr()->stTrans.stSrtp.stLocal.ulChanged = 1;
    // The record is the same one that gave 0 just above, and its bSrtp is 0, so the mark alone
    // turns the answer to 1.
    EXPECT_EQ(1u, session.IsNeedRestartChannel(chan));
    EXPECT_TRUE(HostLog::Get().Has("Local srtp info change !"));
}

// The steps build on each other: chan keeps its earlier changes, and each update is judged against
// what the previous one stored. Reordering the steps changes what each of them tests.
TEST_F(MediaChannelUpdate, ShareUpdateSortsTheChange) {
    RunShare();
    // Nothing changed: nothing reaches the engine.
    ASSERT_EQ(0, session.UpdateChannel(mediatest::ShareRecord()));
    EXPECT_TRUE(Names().empty());
    EXPECT_TRUE(HostLog::Get().Has("Secondvideo param change type : 0"));

    // A frame change: the running channel gets its codec with the second-video switch.
    tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
    // The same step from 15 to 30 makes IsNeedRestartChannel answer 1 in RestartQuestion, yet
    // UpdateChannel settles it with a codec update on the running channel.
    chan.unMediaParam.stVideoParam.uiFrameRate = 30;
    chan.uiBandwidth = 1500;
    ASSERT_EQ(0, session.UpdateChannel(chan));
    auto update = Only("MMVUpdateChanParams");
    EXPECT_EQ(0x05u, update.args[2]);
    auto bytes = engine->Record(CallIndex("MMVUpdateChanParams"), 1);
    // Checked before the memcpy, so that a missing or short record ends the test instead of being
    // read past its end.
    ASSERT_EQ(sizeof(tagMMVCHANPARAMS), bytes.size());
    tagMMVCHANPARAMS record;
    memcpy(&record, bytes.data(), sizeof(record));
    EXPECT_EQ(30u, record.uiFrameRate);
    // The bit rate follows uiBandwidth, 1500, and not the uiMaxDataRate of 1920 that the record
    // still carries.
    EXPECT_EQ(1500u, record.uiBitRate);
    EXPECT_EQ(1u, Names().size());

    // A payload change: the data stream restarts.
    engine->Reset();
    engine->SetOutWord("MMVOpenChannel", 0, 0xB0);
    chan.unMediaParam.stVideoParam.ulPayloadType = 106;
    ASSERT_EQ(0, session.UpdateChannel(chan));
    WaitCalls("MMVStartWithSwitch", 1);
    // The old stream is stopped and closed before its channel is closed, and only then does the
    // new channel open. The comparison is exact, so an added or reordered engine call fails here.
    EXPECT_EQ((std::vector<std::string>{"MMVStopWithSwitch", "MMVCloseWithSwitch", "MMVCloseChannel", "MMVOpenChannel",
                                        "MMVOpenWithSwitch", "MMVStartWithSwitch"}),
              Names());

    // A new remote address: pushed to the running channel.
    engine->Reset();
    PutAddr(chan.unMediaParam.stVideoParam.stRemoteAddr, "10.0.0.9", 5000);
    session.SetRemoteAddr(MEDIA_TYPE_SECOND_VIDEO, &chan.unMediaParam.stVideoParam.stRemoteAddr);
    PutAddr(chan.unMediaParam.stVideoParam.stRemoteAddr, "10.0.0.8", 5002);
    ASSERT_EQ(0, session.UpdateChannel(chan));
    Only("MMVSetRemoteAddr");
    // A pushed address clears the pending mark; after a failed codec update it stays 1, as the
    // next test shows.
    EXPECT_EQ(0u, session.GetDataParamsPtr()->uiAddrChange);
}

TEST_F(MediaChannelUpdate, FailedCodecUpdateKeepsThePendingAddress) {
    // The main video without an engine handle: the codec update fails.
    tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
    chan.enMediaType = MEDIA_TYPE_VIDEO;
    chan.unMediaParam.stVideoParam.enStreamSrcType = 0;
    session.OpenChannel(chan); // stores the codecs; without addresses the stream stays closed
    PutAddr(chan.unMediaParam.stVideoParam.stRemoteAddr, "10.0.0.9", 5000);
    session.SetRemoteAddr(MEDIA_TYPE_VIDEO, &chan.unMediaParam.stVideoParam.stRemoteAddr);
    PutAddr(chan.unMediaParam.stVideoParam.stRemoteAddr, "10.0.0.8", 5000);
    chan.unMediaParam.stVideoParam.uiFrameRate = 30;
    EXPECT_EQ(-1, session.UpdateChannel(chan));
    EXPECT_TRUE(HostLog::Get().Has("UpdateVideoCodec error !"));
    EXPECT_EQ(1u, session.GetVideoParamsPtr()->uiAddrChange) << "kept: the next update pushes the address";
    // Only the decoder's size changes: neither a codec update nor a restart.
    HostLog::Get().Clear();
    // With the receive direction the frame size goes to the decoder settings, so the new width of
    // 640 is stored without an engine call being needed.
    chan.enMediaDir = MEDIA_DIR_RX;
    chan.unMediaParam.stVideoParam.uiFrameWidth = 640;
    // Cleared by hand, since the address left pending above would otherwise count as a change and
    // the type would not be 0.
    session.GetVideoParamsPtr()->uiAddrChange = 0;
    EXPECT_EQ(0, session.UpdateChannel(chan));
    EXPECT_TRUE(HostLog::Get().Has("Video param change type : 0"));
    EXPECT_EQ(640u, session.GetVideoParamsPtr()->stDecoder.uiWidth);
}

TEST_F(MediaChannelUpdate, SaveStoresTheSecondVideoAndSetsTheMainVideoOption) {
    tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
    chan.enMediaDir = MEDIA_DIR_RX;
    EXPECT_EQ(0, session.SaveChanParam(chan));
    EXPECT_EQ(2u, session.GetVideoTransOption()) << "kept: the main video's option is the one set";
    EXPECT_EQ(0u, session.GetDataTransOption());
    EXPECT_EQ(1280u, session.GetDataParamsPtr()->stDecoder.uiWidth);
    // Saving only fills the session's own records; the engine hears nothing of it.
    EXPECT_TRUE(engine->Calls().empty());
    chan.enMediaType = MEDIA_TYPE_VIDEO;
    chan.unMediaParam.stVideoParam.uiFrameWidth = 320;
    // An unsupported type still returns 0, so only the log and the untouched decoder width tell
    // that nothing was stored.
    EXPECT_EQ(0, session.SaveChanParam(chan));
    EXPECT_EQ(0u, session.GetVideoParamsPtr()->stDecoder.uiWidth) << "other types store nothing";
    EXPECT_TRUE(HostLog::Get().Has("enMediaType not support, enMediaType : 1"));
}

TEST_F(MediaChannelUpdate, ProjectionCodecChangeUsesAScratchCopy) {
    // Before the share is opened there are no parameters to work from, so the call fails.
    EXPECT_EQ(-1, session.UpdateSarvoAuxCodecs(1920, 1080, 30));
    EXPECT_TRUE(HostLog::Get().Has("params is null, pData:"));
    RunShare();
    ASSERT_EQ(0, session.UpdateSarvoAuxCodecs(1920, 1080, 30));
    auto update = Only("MMVUpdateChanParams");
    // The projection's own change passes 4 as the third argument, where UpdateChannel passed 5 for
    // its frame change.
    EXPECT_EQ(4u, update.args[2]);
    auto bytes = engine->Record(CallIndex("MMVUpdateChanParams"), 1);
    ASSERT_EQ(sizeof(tagMMVCHANPARAMS), bytes.size());
    tagMMVCHANPARAMS record;
    memcpy(&record, bytes.data(), sizeof(record));
    EXPECT_EQ(1920u, record.uiWidth);
    EXPECT_EQ(30u, record.uiFrameRate);
    // The engine got 1920 while the session keeps 1280, so the stored encoder settings do not tell
    // what size the engine was last given.
    EXPECT_EQ(1280u, session.GetDataParamsPtr()->stEncoder.uiWidth) << "the stored size stays";
}

TEST_F(MediaChannelUpdate, SrtpChangeMarkByDirection) {
    // A reference into the live session, so setting the mark on it is what the queries below see.
    CMediaSrtpInfo& srtp = session.GetDataParamsPtr()->stTrans.stSrtp;
    srtp.stLocal.ulChanged = 1;
    EXPECT_EQ(1u, session.IsMediaChanSrtpInfoChanged(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX));
    EXPECT_EQ(0u, session.IsMediaChanSrtpInfoChanged(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_RX));
    EXPECT_EQ(0u, session.IsMediaChanSrtpInfoChanged(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TXRX));
    // Type 3 matches no stream, so the answer is 0 whatever marks are set.
    EXPECT_EQ(0u, session.IsMediaChanSrtpInfoChanged(3, MEDIA_DIR_TX));
}

// Sets no local address; a test that needs the audio stream to open for real fills one in itself.
class MediaChannelUpdateAudioTest : public mediatest::WithService<mediatest::AudioEngineTest> {
protected:
    CMediaSession session;
};
using MediaChannelUpdateAudio = MediaChannelUpdateAudioTest;

TEST_F(MediaChannelUpdateAudio, NewIcpPortOnAClosedStreamKeepsTheFlags) {
    tagMEDIA_CHAN_PARAMS chan;
    memset(&chan, 0, sizeof(chan));
    chan.enMediaDir = MEDIA_DIR_TXRX;
    PutAddr(chan.unMediaParam.stAudioParam.stRemoteAddr, "10.0.0.9", 5000);
    session.SetRemoteAddr(MEDIA_TYPE_AUDIO, &chan.unMediaParam.stAudioParam.stRemoteAddr);
    PutAddr(chan.unMediaParam.stAudioParam.stRemoteAddr, "10.0.0.8", 5000);
    PutAddr(chan.unMediaParam.stAudioParam.stICPClientAddr, "10.0.0.7", 6000);
    EXPECT_EQ(-1, session.UpdateChannel(chan));
    EXPECT_TRUE(HostLog::Get().Has("main audio channel had closed!"));
    EXPECT_EQ(1u, session.GetAudioParamsPtr()->ulChangeFlags) << "left set for the next update";
    EXPECT_EQ("10.0.0.8", session.GetAudioParamsPtr()->stTrans.stRemote.strAddr) << "the new address is stored";
    // The same record on an opened stream: the address change restarts the audio, the flags are cleared.
    session.GetAudioParamsPtr()->ulAudioOpened = 1;
    PutAddr(chan.unMediaParam.stAudioParam.stICPClientAddr, "10.0.0.7", 6002);
    EXPECT_EQ(0, session.UpdateChannel(chan));
    EXPECT_TRUE(HostLog::Get().Has("icp audio need restart"));
    // 17 is 16 + 1: the 1 was kept from the failed call, and the 16 is new with this one, whose
    // record differs only in the ICP port, 6000 to 6002.
    EXPECT_TRUE(HostLog::Get().Has("Audio param change type : 17"));
    EXPECT_EQ(0u, session.GetAudioParamsPtr()->ulChangeFlags);
    EXPECT_TRUE(HostLog::Get().Has("StopAudio fail !")) << "restart runs on, step by step";
}

TEST_F(MediaChannelUpdateAudio, RestartKeepsTheSrtpKeys) {
    engine->SetOutWord("MMAOpenChannel", 0, 0xA0);
    engine->SetRecordSize("MMAEnableSrtpInfo", 1, sizeof(tagMMASRTPPARAMS));
    CMediaAudioParams& audio = *session.GetAudioParamsPtr();
    audio.stTrans.stLocal.strAddr = "192.168.1.5";
    audio.stTrans.stLocal.usRtpPort = 10000;
    _MEDIA_CRYPTO_PARAMS keys;
    memset(&keys, 0, sizeof(keys));
    keys.enCryptoType = MEDIA_CRYPTO_SRTP;
    keys.unCrypto.stSrtp.enCryptoSuiteType = 1;
    keys.unCrypto.stSrtp.ulSrtpKeyLen = 30;
    memset(keys.unCrypto.stSrtp.aucSrtpKey, 0x42, 30);
    // The keys are set before the open, so that opening with bSrtp on has them to apply.
    session.SetCryptoInfo(MEDIA_TYPE_AUDIO, MEDIA_DIR_TX, 0, &keys);
    tagMEDIA_CHAN_PARAMS chan;
    memset(&chan, 0, sizeof(chan));
    chan.enMediaDir = MEDIA_DIR_TX;
    chan.bSrtp = 1;
    PutAddr(chan.unMediaParam.stAudioParam.stRemoteAddr, "10.0.0.9", 5000);
    ASSERT_EQ(0, session.OpenChannel(chan));
    // Waits until the first keys are applied on the media thread. The engine is not reset
    // afterwards, so the wait after the update counts to 2 in total.
    WaitCalls("MMAEnableSrtpInfo", 1);
    // A new remote address restarts the stream: its close switches SRTP off, the reopen applies the same keys.
    PutAddr(chan.unMediaParam.stAudioParam.stRemoteAddr, "10.0.0.8", 5000);
    ASSERT_EQ(0, session.UpdateChannel(chan));
    WaitCalls("MMAEnableSrtpInfo", 2);
    Only("MMADisableSrtpSend");
    // Index 1 picks the second enable call, the one made by the reopen.
    auto bytes = engine->Record(CallIndex("MMAEnableSrtpInfo", 1), 1);
    ASSERT_EQ(sizeof(tagMMASRTPPARAMS), bytes.size());
    tagMMASRTPPARAMS record;
    memcpy(&record, bytes.data(), sizeof(record));
    EXPECT_EQ(30u, record.ulCipherKeyLen);
    // Byte 29 is the last of the 30 key bytes, so 0x42 there shows that the key came through the
    // restart at full length.
    EXPECT_EQ(0x42, record.aucKey[29]);
    // A caller's close wipes them.
    ASSERT_EQ(0, session.CloseChannel(MEDIA_TYPE_AUDIO, MEDIA_DIR_TX));
    // The restart also closed the stream but kept the keys. Only this close asked for by the
    // caller wipes them, and a change to the close path has to keep the two apart.
    EXPECT_EQ(0, audio.stTrans.stSrtp.stLocal.aucKey[0]);
}

TEST_F(MediaChannelUpdateAudio, CodecComparison) {
    CMediaAudioParams a;
    CMediaAudioParams b;
    EXPECT_EQ(0u, CMediaSession::IsSessionAudioCodecParamChange(a, b));
    b.stEncoder.ulBitRate = 64;
    EXPECT_EQ(0u, CMediaSession::IsSessionAudioCodecParamChange(a, b)) << "the bit rate is not compared";
    // b still has its bit rate of 64, so the answer turns to 1 through the decoder's payload type
    // alone.
    b.stDecoder.ulRfc2833PayloadType = 101;
    EXPECT_EQ(1u, CMediaSession::IsSessionAudioCodecParamChange(a, b));
    EXPECT_TRUE(HostLog::Get().Has("Auido decoder change !"));
}

} // namespace
