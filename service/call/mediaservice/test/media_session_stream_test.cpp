// A session's audio, main video and data streams against the fake engines with the real media thread: the open
// conditions and the kept remote address, preview swaps, the configuration taken at open, handles and sub-tunnel
// bindings, closes that leave a side open, start and stop.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "media_audio_test_support.h"
#include "media_session_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

// A nonzero out word makes the fake MMAOpenChannel hand back a handle, and a zero word makes the
// open fail. The audio and video words differ, so a handle that lands in the wrong stream shows
// up.
constexpr uint32_t kAudioHandleWord = 0xA0;
constexpr uint32_t kVideoHandleWord = 0xB0;

void SetAddr(CMediaTransAddr& addr, const char* text, uint16_t port) {
    addr.strAddr = text;
    addr.usRtpPort = port;
}

// A session with usable local and remote audio addresses, sending and receiving.
class MediaAudioStreamTest : public mediatest::WithService<mediatest::AudioEngineTest> {
protected:
    // The base set-up runs first because the lines after it already use the engine.
    void SetUp() override {
        WithService::SetUp();
        engine->SetOutWord("MMAOpenChannel", 0, kAudioHandleWord);
        // Tells the fake how many bytes to keep of argument 1 of MMAOpen. The preview test copies
        // a whole tagMMAOPENPARAMS back out of that record.
        engine->SetRecordSize("MMAOpen", 1, sizeof(tagMMAOPENPARAMS));
        SetAddr(Trans().stLocal, "192.168.1.5", 10000);
        // Local and remote differ in both text and port, so a test can tell which one an open
        // really used.
        SetAddr(Trans().stRemote, "192.168.1.9", 20000);
        session.SetAudioTransOption(MEDIA_DIR_TXRX);
    }
    // Returns the session's live record, not a copy: a change made through it counts for the next
    // open.
    CMediaAudioTrans& Trans() { return session.GetAudioParamsPtr()->stTrans; }
    // Collects the first argument of each bind call in call order. {4, 0} therefore reads as one
    // bind with 4 followed by one with 0.
    std::vector<uint64_t> Binds() {
        std::vector<uint64_t> out;
        for (const FakeEngineCall& c : engine->CallsOf("MMAGrellBindSubTunnel")) out.push_back(c.args[0]);
        return out;
    }
    CMediaSession session;
};
using MediaAudioStream = MediaAudioStreamTest;

// Each row spoils one condition and keeps the others usable, so a refusal can be traced to that
// condition alone. All rows run on the same session, and a refused open must leave nothing behind
// for the next one.
TEST_F(MediaAudioStream, OpensOnlyWithBothAddressesAndPorts) {
    struct Row {
        const char* name;
        const char* local;
        uint16_t localPort;
        const char* remote;
        uint16_t remotePort;
        uint32_t direction;
    } rows[] = {
        {"remote 0.0.0.0", "192.168.1.5", 10000, "0.0.0.0", 20000, MEDIA_DIR_TXRX},
        {"local 0.0.0.0", "0.0.0.0", 10000, "192.168.1.9", 20000, MEDIA_DIR_TXRX},
        {"no remote port", "192.168.1.5", 10000, "192.168.1.9", 0, MEDIA_DIR_TXRX},
        {"no local port", "192.168.1.5", 0, "192.168.1.9", 20000, MEDIA_DIR_TXRX},
        {"no local text", "", 10000, "192.168.1.9", 20000, MEDIA_DIR_TXRX},
        {"no transfer option", "192.168.1.5", 10000, "192.168.1.9", 20000, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetAddr(Trans().stLocal, row.local, row.localPort);
        SetAddr(Trans().stRemote, row.remote, row.remotePort);
        // In the last row, 7 replaces the earlier TXRX with a transfer option of 0. That alone
        // refuses the open, as both addresses are usable there.
        session.SetAudioTransOption(row.direction);
        EXPECT_EQ(-1, session.OpenAudio(0x30003));
        EXPECT_EQ(row.remote, Trans().stRemote.strAddr);
        EXPECT_EQ(row.remotePort, Trans().stRemote.usRtpPort);
    }
    // Looked at once after the loop, so it covers the six rows together: none got as far as asking
    // for a handle.
    EXPECT_TRUE(engine->CallsOf("MMAOpenChannel").empty());
    EXPECT_EQ(MEDIA_STATE_NONE, session.GetAudioMediaState());
}

TEST_F(MediaAudioStream, OpenTakesAHandleAndMarksBothSides) {
    // There is no handle yet, so this call only stores the 2. The open below has to pass it on to
    // the engine.
    session.SetMixingAudio(2);
    // The switch has two halves: 0x30000 is the sending side with the encoder, 0x3 the receiving
    // side with the decoder. 0x30003 opens both, so both open flags are expected below.
    ASSERT_EQ(0, session.OpenAudio(0x30003));
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t{kAudioHandleWord}), session.GetAudioHandle());
    EXPECT_EQ(std::vector<uint64_t>{4}, Binds()) << "the sub-tunnel is bound before the handle is made";
    // The binds and the handle are checked by position in the call list, because the equal count
    // above would also hold with the order reversed.
    EXPECT_LT(CallIndex("MMAGrellBindSubTunnel"), CallIndex("MMAOpenChannel"));
    auto open = Only("MMAOpen");
    EXPECT_EQ(0x30003u, open.args[2]);
    EXPECT_EQ(2u, Only("MMASetMixing").args[1]) << "the stored mixing value is applied at open";
    EXPECT_EQ(MEDIA_STATE_OPENED, session.GetAudioMediaState());
    EXPECT_EQ(1u, session.GetAudioParamsPtr()->bEncoderOpen);
    EXPECT_EQ(1u, session.GetAudioParamsPtr()->bDecoderOpen);
    EXPECT_EQ(session.GetAudioParamsPtr()->pUserData, &session);
    EXPECT_TRUE(HostLog::Get().Has("Audio Encoder & Decode open !"));
    EXPECT_FALSE(HostLog::Get().Has("192.168.1.9")) << "the remote address is masked";
    EXPECT_FALSE(HostLog::Get().Has("192.168.1.5")) << "the local address is masked";
    // No SRTP switch: both directions are switched back to plain RTP only where SRTP ran (nowhere yet).
    EXPECT_TRUE(engine->CallsOf("MMADisableSrtpSend").empty());

    ASSERT_EQ(0, session.StartAudio(0x30003));
    EXPECT_EQ(MEDIA_STATE_STARTED, session.GetAudioMediaState());
    ASSERT_EQ(0, session.MutePacket(1));
    EXPECT_EQ(1u, Only("MMAMutePacket").args[1]);
    // Stops the encoder half only. The switch must reach the engine unchanged as argument 1.
    ASSERT_EQ(0, session.StopAudio(0x30000));
    EXPECT_EQ(0x30000u, Only("MMAStop").args[1]);
    EXPECT_EQ(MEDIA_STATE_STARTED, session.GetAudioMediaState()) << "stop keeps the state";
    // With a handle the same setter answers 0; without one it answers -1 but still stores the
    // value.
    EXPECT_EQ(0, session.SetMixingAudio(3));
    EXPECT_EQ(3u, session.GetMixingAudio());
}

TEST_F(MediaAudioStream, PreviewOpensTowardsTheLocalAddressAndKeepsTheRemoteOne) {
    // The answer is OFF on a fresh session, while type 5 turns the preview on for both the audio
    // and the data stream.
    EXPECT_EQ(MEDIA_PREVIEW_OFF, session.SetPreviewType(5));
    EXPECT_EQ(MEDIA_PREVIEW_SET_ON, session.m_uiAudioPreviewState);
    EXPECT_EQ(MEDIA_PREVIEW_SET_ON, session.m_uiDataPreviewState);
    ASSERT_EQ(0, session.OpenAudio(0x30003));
    // Called for its check alone: MMAOpen is posted, so its record is read only after the call has
    // been seen.
    Only("MMAOpen");
    auto bytes = engine->Record(CallIndex("MMAOpen"), 1);
    // Stops the test on a short record, since the memcpy below reads the full structure size.
    ASSERT_EQ(sizeof(tagMMAOPENPARAMS), bytes.size());
    tagMMAOPENPARAMS record;
    memcpy(&record, bytes.data(), sizeof(record));
    EXPECT_STREQ("192.168.1.5", record.stTrans.acRemoteAddr) << "opened towards the local address";
    EXPECT_EQ(10000, record.stTrans.usRemoteRtpPort);
    // The preview state goes from SET_ON through DONE at the open to NONE at the close, so one
    // preview request serves one open.
    EXPECT_EQ(MEDIA_PREVIEW_DONE, session.m_uiAudioPreviewState);
    EXPECT_EQ("192.168.1.9", Trans().stRemote.strAddr);
    EXPECT_EQ(20000, Trans().stRemote.usRtpPort);
    ASSERT_EQ(0, session.CloseAudio(0x30003));
    EXPECT_EQ(MEDIA_PREVIEW_NONE, session.m_uiAudioPreviewState);
}

TEST_F(MediaAudioStream, FailedHandleKeepsTheRemoteAddress) {
    // Overrides the handle word from SetUp with zero, which the session takes as a failed open.
    engine->SetOutWord("MMAOpenChannel", 0, 0);
    // With the preview on, the local address takes the remote one's place for the open. The
    // failure path must put the remote address back just as the successful path does.
    session.SetPreviewType(1);
    EXPECT_EQ(-1, session.OpenAudio(0x30003));
    EXPECT_TRUE(HostLog::Get().Has("Open audio handle failed"));
    EXPECT_EQ("192.168.1.9", Trans().stRemote.strAddr);
    EXPECT_EQ(20000, Trans().stRemote.usRtpPort);
}

// Notify and time are a pair: both zero or both nonzero is sent, one without the other is refused
// with a log line. The sent interval is stepped in fives: 7 becomes 10, 10 stays 10, and 1 and 4
// become 5. A refused pair does not fail the open.
TEST_F(MediaAudioStream, QosRecordIntervalAndPairRule) {
    struct Row {
        uint32_t notify, time;
        bool sent;
        uint32_t interval;
    } rows[] = {{1, 7, true, 10}, {1, 10, true, 10}, {1, 1, true, 5}, {1, 4, true, 5},
                {0, 0, true, 0},  {1, 0, false, 0},  {0, 5, false, 0}};
    // This is the service's live configuration. The rows change two of its fields, and each open
    // reads them afresh.
    CMediaServiceConfig& config = *m_service->GetConfigPtr();
    config.MosVal = 3.5f;
    config.NetLostVal = 6;
    config.DelayVal = 7;
    config.JitterVal = 8;
    config.audioQos = 0x10046;
    config.uiKeepAliveInterval = 9;
    config.bLoosePortNego = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.notify) + "/" + std::to_string(row.time));
        // Clears the calls of the previous row so that the counts below belong to this one. The
        // handle word and the record size are set again after it.
        engine->Reset();
        engine->SetOutWord("MMAOpenChannel", 0, kAudioHandleWord);
        // 28 bytes are the seven 32-bit words that are unpacked below.
        engine->SetRecordSize("MMASetQosInfo", 0, 28);
        HostLog::Get().Clear();
        config.NotifyQos = row.notify;
        config.QosTime = row.time;
        // The session is not closed between rows, so from the second row on this opens a session
        // that already has its handle.
        ASSERT_EQ(0, session.OpenAudio(0x30003));
        Only("MMAOpen"); // posted after the QoS record
        auto calls = engine->CallsOf("MMASetQosInfo");
        // MMAOpen has been seen by now and the QoS record goes out before it, so a count of 0 in
        // the refused rows is final and not merely early.
        ASSERT_EQ(row.sent ? 1u : 0u, calls.size());
        if (row.sent) {
            auto bytes = engine->Record(CallIndex("MMASetQosInfo"), 0);
            ASSERT_EQ(28u, bytes.size());
            uint32_t words[7];
            memcpy(words, bytes.data(), sizeof(words));
            EXPECT_EQ(row.notify, words[0]);
            EXPECT_EQ(row.interval, words[1]);
            float mos = 0;
            // The third word carries the bits of a float. Copying them gives the value without
            // reading an integer through a float pointer.
            memcpy(&mos, &words[2], sizeof(mos));
            EXPECT_EQ(3.5f, mos);
            // The one configured loss value, 6, fills two words of the record, this one and the
            // next.
            EXPECT_EQ(6u, words[3]);
            EXPECT_EQ(6u, words[4]);
            EXPECT_EQ(7u, words[5]);
            EXPECT_EQ(8u, words[6]);
        } else {
            EXPECT_TRUE(HostLog::Get().Has("QosInfo param error"));
        }
    }
    // The configured 0x10046 arrives as 0x46: the part above the low half is not kept.
    EXPECT_EQ(0x46, Trans().sNumber);
    EXPECT_EQ(0x08000000u, Trans().ulWord & 0x08000000u);
    EXPECT_EQ(9u, session.GetAudioParamsPtr()->ulKeepAliveInterval);
}

TEST_F(MediaAudioStream, HandleClosesOnlyWhenNoSideIsOpen) {
    ASSERT_EQ(0, session.OpenAudio(0x30003));
    // Closes the encoder half alone. The decoder still uses the handle, so the handle must stay.
    ASSERT_EQ(0, session.CloseAudio(0x30000));
    EXPECT_TRUE(engine->CallsOf("MMACloseChannel").empty());
    EXPECT_NE(nullptr, session.GetAudioHandle());
    // The state is already CLOSED after half a close, although the handle and the decoder are
    // still there. Code that needs to know whether the handle exists has to ask for the handle.
    EXPECT_EQ(MEDIA_STATE_CLOSED, session.GetAudioMediaState());
    ASSERT_EQ(0, session.CloseAudio(0x3));
    Only("MMACloseChannel");
    EXPECT_EQ(nullptr, session.GetAudioHandle());
    EXPECT_EQ((std::vector<uint64_t>{4, 0}), Binds()) << "the sub-tunnel is unbound with the handle";
}

TEST_F(MediaAudioStream, FailedCloseStillMarksTheStreamClosed) {
    // No engine handle: the adapter's close fails, the stream is marked closed all the same.
    session.GetAudioParamsPtr()->bEncoderOpen = 1;
    // State and encoder flag are set by hand without an open, so the session looks open but has no
    // engine handle.
    session.m_uiAudioMediaState = MEDIA_STATE_OPENED;
    EXPECT_EQ(-1, session.CloseAudio(0x30000));
    EXPECT_TRUE(HostLog::Get().Has("Close Audio failed"));
    EXPECT_EQ(MEDIA_STATE_CLOSED, session.GetAudioMediaState());
    EXPECT_EQ(1u, session.GetAudioParamsPtr()->bEncoderOpen) << "the side stays marked open";
    // Cleared by hand to reach the other branch: with no side marked open, the close goes on to
    // the handle and fails there with its own log line.
    session.GetAudioParamsPtr()->bEncoderOpen = 0;
    EXPECT_EQ(-1, session.CloseAudio(0x3));
    EXPECT_TRUE(HostLog::Get().Has("Close audio handle failed")) << "no side open: the handle close is tried";
}

TEST_F(MediaAudioStream, SrtpIsAppliedAfterTheOpen) {
    _MEDIA_CRYPTO_PARAMS keys{};
    keys.enCryptoType = MEDIA_CRYPTO_SRTP;
    keys.unCrypto.stSrtp.enCryptoSuiteType = 1;
    keys.unCrypto.stSrtp.ulSrtpKeyLen = 30;
    // The keys are given before the open, so the open itself has to apply them and no later call
    // does.
    session.SetCryptoInfo(MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX, 0, &keys);
    ASSERT_EQ(0, session.OpenAudio(0x30003));
    // TXRX gives one call for each direction. The test waits for both before it compares
    // positions.
    ASSERT_EQ(2u, WaitCalls("MMAEnableSrtpInfo", 2).size());
    EXPECT_LT(CallIndex("MMAOpen"), CallIndex("MMAEnableSrtpInfo"));
    EXPECT_EQ(1u, session.GetAudioParamsPtr()->ulSrtpCryptoEnabled);
    // Storing a new suite has marked both directions as changed. The marks must be gone after the
    // open, or the same keys would still count as new.
    EXPECT_EQ(0u, Trans().stSrtp.stLocal.ulChanged) << "the open clears the change marks of its sides";
    EXPECT_EQ(0u, Trans().stSrtp.stRemote.ulChanged);
}

TEST_F(MediaAudioStream, MissingPartsAndFreedResources) {
    // Nothing is open yet, so start, stop and mute find no handle and answer -1.
    EXPECT_EQ(-1, session.StartAudio(0x30003));
    EXPECT_TRUE(HostLog::Get().Has("params is null, pAudio("));
    EXPECT_EQ(-1, session.StopAudio(0x30003));
    EXPECT_EQ(-1, session.MutePacket(1));
    EXPECT_TRUE(HostLog::Get().Has("params is null,("));
    EXPECT_EQ(-1, session.SetMixingAudio(4));
    EXPECT_EQ(4u, session.GetMixingAudio()) << "stored even without a channel";
    ASSERT_EQ(0, session.OpenAudio(0x30003));
    // Frees without a close first: the session must drop its handle and reset the open flag by
    // itself.
    session.FreeSessionMediaResource();
    Only("MMAFreeAudioResource");
    EXPECT_EQ(nullptr, session.GetAudioHandle());
    EXPECT_EQ(0u, session.GetAudioParamsPtr()->bEncoderOpen);
}

// ---- Main video and data ----

class MediaVideoStreamTest : public mediatest::WithService<mediatest::VideoEngineTest> {
protected:
    void SetUp() override {
        WithService::SetUp();
        engine->SetOutWord("MMVOpenChannel", 0, kVideoHandleWord);
        // The main video and the data stream keep separate transport records, so each needs its
        // own addresses. They get the same ones, as no test here has to tell the two apart by
        // address.
        for (CMediaVideoParams* params : {session.GetVideoParamsPtr(), session.GetDataParamsPtr()}) {
            SetAddr(params->stTrans.stLocal, "192.168.1.5", 30000);
            SetAddr(params->stTrans.stRemote, "192.168.1.9", 40000);
        }
        session.SetVideoTransOption(MEDIA_DIR_TXRX);
        session.SetDataTransOption(MEDIA_DIR_TXRX);
    }
    using Binding = mediatest::Binding;
    // Gives two arguments of each bind call as a pair, in call order. Comparing two lists
    // therefore checks values, count and order at once.
    Binding Binds() { return mediatest::PairsOf(*engine, "MMVGrellBindSubTunnel"); }
    CMediaSession session;
};
using MediaVideoStream = MediaVideoStreamTest;

TEST_F(MediaVideoStream, VideoOnlyPreviewOpensWithoutARemoteAddress) {
    struct Row {
        uint32_t previewType;
        int32_t result;
    } rows[] = {{2, 0}, {3, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.previewType);
        // Uses its own session because the one from SetUp already has a remote address, and this
        // test needs a session without one.
        CMediaSession s;
        SetAddr(s.GetVideoParamsPtr()->stTrans.stLocal, "192.168.1.5", 30000);
        s.SetVideoTransOption(MEDIA_DIR_TXRX);
        // Writes the field directly instead of calling SetPreviewType. Type 2 lets the video open
        // without a remote address, type 3 does not.
        s.m_uiPreviewType = row.previewType;
        EXPECT_EQ(row.result, s.OpenVideo(0x1F));
        // The log is not cleared between rows. The preview type in the text keeps the first row's
        // line from satisfying the second row.
        EXPECT_TRUE(HostLog::Get().Has("bOpenVideo:0, m_uiPreviewType:" + std::to_string(row.previewType)));
        if (row.result == 0) s.CloseVideo(0x1F);
    }
}

TEST_F(MediaVideoStream, FirstVideoHandleBindsTheSubTunnelsAndTheLastUnbindsThem) {
    // 0x0C is the encoder, 0x04, together with the decoder, 0x08. The two closes below take them
    // away one at a time.
    ASSERT_EQ(0, session.OpenVideo(0x0C));
    EXPECT_EQ((Binding{{1, 0}, {0, 11}}), Binds());
    EXPECT_EQ(MEDIA_STATE_OPENED, session.m_uiVideoMediaState);
    EXPECT_EQ(0x0Cu, Only("MMVOpenWithSwitch").args[2]);
    ASSERT_EQ(0, session.CloseVideo(0x08));
    EXPECT_TRUE(engine->CallsOf("MMVCloseChannel").empty()) << "the encoder is still open";
    ASSERT_EQ(0, session.CloseVideo(0x04));
    Only("MMVCloseChannel");
    // The list has grown since the open: the first two pairs come from there, and the last two are
    // the unbind made when the handle went.
    EXPECT_EQ((Binding{{1, 0}, {0, 11}, {0, 0}, {1, 0}}), Binds());
    EXPECT_EQ(MEDIA_STATE_CLOSED, session.m_uiVideoMediaState);

    // With a data handle already there, the main video binds nothing.
    engine->Reset();
    engine->SetOutWord("MMVOpenChannel", 0, kVideoHandleWord);
    // A made-up handle that no engine call produced. It only has to be non-null for the video open
    // to see that the data stream is there.
    session.SetDataHandle(reinterpret_cast<void*>(0xD0));
    ASSERT_EQ(0, session.OpenVideo(0x0C));
    EXPECT_TRUE(Binds().empty());
    // Takes the made-up handle away again, so the session does not reach its destructor holding a
    // handle no open made.
    session.SetDataHandle(nullptr);
}

TEST_F(MediaVideoStream, FailedVideoHandleKeepsTheRemoteAddress) {
    engine->SetOutWord("MMVOpenChannel", 0, 0);
    // The preview is on so that the remote address has been swapped by the time the handle fails.
    session.SetPreviewType(2);
    EXPECT_NE(0, session.OpenVideo(0x1F));
    EXPECT_TRUE(HostLog::Get().Has("Open video handle failed"));
    const CMediaTransAddr& remote = session.GetVideoParamsPtr()->stTrans.stRemote;
    EXPECT_EQ("192.168.1.9", remote.strAddr) << "the preview's local address does not stay as the remote one";
    EXPECT_EQ(40000, remote.usRtpPort);
}

TEST_F(MediaVideoStream, DataOpensOnModeThreeAndReadsTheVideoTransferOption) {
    CMediaVideoParams& data = *session.GetDataParamsPtr();
    SetAddr(data.stTrans.stRemote, "0.0.0.0", 40000);
    // Codec usage 3 lets the data stream open although its remote address is 0.0.0.0. The address
    // stays as it is, which the last check of this part confirms.
    data.stEncoder.uiCodecUsage = 3;
    ASSERT_EQ(0, session.OpenData(0x05));
    EXPECT_EQ(1u, data.bAux);
    EXPECT_EQ(MEDIA_VIDEO_DEVICE_SCREEN, data.stDevice.uiFlag);
    EXPECT_EQ(1u, data.bEncoderOpen);
    EXPECT_EQ(MEDIA_STATE_OPENED, session.m_uiDataMediaState);
    EXPECT_TRUE(Binds().empty()) << "the data stream binds no sub-tunnel at open";
    EXPECT_EQ("0.0.0.0", data.stTrans.stRemote.strAddr);

    // Kept as it is: the data stream's open reads the video transfer option, not its own.
    CMediaSession other;
    SetAddr(other.GetDataParamsPtr()->stTrans.stLocal, "192.168.1.5", 30000);
    SetAddr(other.GetDataParamsPtr()->stTrans.stRemote, "192.168.1.9", 40000);
    other.SetDataTransOption(MEDIA_DIR_TXRX);
    // Both addresses are usable and the data stream's own option is set, yet the open is refused.
    // Once the video option is set below, the same call succeeds.
    EXPECT_EQ(-1, other.OpenData(0x05));
    other.SetVideoTransOption(MEDIA_DIR_TX);
    EXPECT_EQ(0, other.OpenData(0x05));
    other.CloseData(0x1F);
}

TEST_F(MediaVideoStream, DataOpenRunsUnderTheGlobalMediaLock) {
    session.GetDataParamsPtr()->stEncoder.uiCodecUsage = 3;
    // Atomic because the opener thread writes it while the test thread reads it.
    std::atomic<bool> done{false};
    MediaMutex& global = GetMediaServiceGlobal()->m_mutex;
    // Taken before the thread starts, so the opener cannot get through first.
    global.Lock();
    std::thread opener([&] {
        session.OpenData(0x05);
        done = true;
    });
    // While another holder keeps the lock the open does not get through; a slow machine only makes this wait longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // These are EXPECT checks on purpose: an ASSERT would leave the test with the lock held and
    // the thread still joinable, and destroying a joinable std::thread ends the program.
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(engine->CallsOf("MMVOpenChannel").empty());
    // Must come before the join, because the opener waits for this lock and the join waits for the
    // opener.
    global.Unlock();
    opener.join();
    EXPECT_TRUE(done.load());
    Only("MMVOpenWithSwitch");
}

// The switch decides the binds. The full 0x1F gives two calls, while 0x18, without the encoder's
// 0x04, gives a different second call and adds a third.
TEST_F(MediaVideoStream, DataStartAndStopBindBySwitch) {
    session.GetDataParamsPtr()->stEncoder.uiCodecUsage = 3;
    ASSERT_EQ(0, session.OpenData(0x1F));
    struct Row {
        uint32_t videoSwitch;
        Binding binds;
    } rows[] = {{0x1F, {{0, 4}, {1, 7}}}, {0x18, {{0, 4}, {1, 1}, {0, 10}}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.videoSwitch);
        // Drops the calls of the open and of the previous row, so the list below holds only what
        // this start bound. The second row starts a stream that is already started.
        engine->Reset();
        ASSERT_EQ(0, session.StartData(row.videoSwitch));
        EXPECT_EQ(row.binds, Binds());
        EXPECT_EQ(row.videoSwitch, Only("MMVStartWithSwitch").args[1]);
        EXPECT_EQ(MEDIA_STATE_STARTED, session.m_uiDataMediaState);
    }
    engine->Reset();
    ASSERT_EQ(0, session.StopData(0x1F));
    // Stopping makes the same two binds, {1, 0} and {0, 11}, that a first video open makes.
    EXPECT_EQ((Binding{{1, 0}, {0, 11}}), Binds());
    Only("MMVStopWithSwitch");
    EXPECT_EQ(0, session.CloseData(0x1F));
    EXPECT_EQ(MEDIA_STATE_CLOSED, session.m_uiDataMediaState);
    Only("MMVCloseChannel");
}

// Each stream takes its own values from the configuration at open: the video and aux settings are
// filled with different numbers, so a value taken from the wrong one is noticed.
TEST_F(MediaVideoStream, OpenTakesTheConfigurationColumn) {
    CMediaServiceConfig& config = *m_service->GetConfigPtr();
    config.ForceIdrInfo = 2;
    config.videoQos = 0x20011;
    config.auxQos = 0x22;
    config.video.bHdEncoder = 1;
    config.video.keyFrameInterval = 30;
    config.video.ars.bArs = 1;
    config.video.ars.bArsCtrlFec = 1;
    config.video.ars.uiMaxFecProFac = 6;
    config.video.ars.bArsCtrlBitRate = 2; // only 1 sets a bit
    config.aux.ars.bArsCtrlDataShaping = 1;
    config.uiKeepAliveInterval = 4;
    config.uiAuxInsertSkipFrame = 1;
    config.uiSecondSession = 1;
    // Preset so the test can see bits being cleared: the expected option word below does not
    // contain 0x800, so the open must remove it and not just add its own bits.
    session.GetVideoParamsPtr()->stTrans.uiOption = 0x800;
    ASSERT_EQ(0, session.OpenVideo(0x0C));
    const CMediaVideoParams& video = *session.GetVideoParamsPtr();
    EXPECT_EQ(2u, video.stTrans.uiForceIdrInfo);
    // 0x20011 is cut to 0x11 on its way into the record, in the same way as the audio value.
    EXPECT_EQ(0x11, video.stTrans.sQos);
    EXPECT_EQ(1, video.stEncoder.usHdCodec);
    EXPECT_EQ(30, video.stEncoder.usKeyInterval);
    EXPECT_EQ(0x20u | 0x100u | 0x20000u, video.stTrans.uiOption) << "ARS bits set and cleared, session flag set";
    EXPECT_EQ(6u, video.stTrans.uiFecFactor);
    EXPECT_EQ(4u, video.uiKeepAliveInterval);
    EXPECT_EQ(0x1919, video.stEncoder.usFecRedRate) << "the two configured bytes";
    EXPECT_EQ(0u, video.bAux);
    EXPECT_EQ(session.GetVideoParamsPtr()->pUserData, &session);

    session.GetDataParamsPtr()->stEncoder.uiCodecUsage = 3;
    // Opened on the same session while the video stream is still open, so both records can be
    // compared after one configuration.
    ASSERT_EQ(0, session.OpenData(0x05));
    const CMediaVideoParams& data = *session.GetDataParamsPtr();
    EXPECT_EQ(0x22, data.stTrans.sQos);
    EXPECT_EQ(0x40000u, data.stTrans.uiOption & 0x40000u);
    EXPECT_EQ(1u, data.stTrans.bInsertSkipFrame);
    EXPECT_EQ(0x4040, data.stEncoder.usFecRedRate) << "the byte pair is the main video's only";
}

TEST_F(MediaVideoStream, MissingPartsAnswerMinusOne) {
    EXPECT_EQ(-1, session.StartVideo(0x1F));
    EXPECT_TRUE(HostLog::Get().Has("params is null, pVideo("));
    EXPECT_EQ(-1, session.StartData(0x1F));
    EXPECT_TRUE(HostLog::Get().Has("params is null, pData("));
    EXPECT_EQ(-1, session.StopVideo(0x1F));
    EXPECT_EQ(-1, session.StopData(0x1F));
    // The refusal comes before any bind, so a start or stop without a handle leaves the
    // sub-tunnels alone.
    EXPECT_TRUE(Binds().empty());
}

} // namespace
