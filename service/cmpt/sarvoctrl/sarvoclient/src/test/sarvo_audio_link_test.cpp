// The audio process's link against a main process on loopback: connect and 35002, heartbeats and their loss,
// frames split and merged by TCP, wrong magic, operation records of the wrong length; and, over a private PulseAudio
// server with the real media service and engine, the audio session (35003, event 17) and the G711A channel both
// ways with and without SRTP, reopened by a second 36003 and closed by 36006.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <srtp2/srtp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelto_call_mediaservice.h"
#include "sarvo_audio.h"
#include "sarvo_test_support.h"
#include "testkit/fake_main_process.h"
#include "testkit/pulse.h"

namespace {

using sarvotest::Event;
using sarvotest::Events;

using velkaro::testkit::FakeMainProcess;

std::vector<uint8_t> Command(uint16_t id, uint32_t v1, uint32_t v2 = 0) { return FakeMainProcess::Command(id, v1, v2); }

std::vector<uint8_t> Data(uint16_t id, const std::vector<uint8_t>& payload) { return FakeMainProcess::Data(id, payload); }

class AudioProcessLinkTest : public sarvotest::ClientTest {
protected:
    void SetUp() override {
        moduleType_ = 1;
        SarvoAudioSetHeartbeatPeriod(200);
        sarvotest::ClientTest::SetUp();
    }
    void TearDown() override {
        sarvotest::ClientTest::TearDown();
        SarvoAudioSetHeartbeatPeriod(0);
    }
    void Connect() {
        tagSARVO_S_CONNECT_INFO info{};
        std::snprintf(info.primary_dev_addr, sizeof info.primary_dev_addr, "127.0.0.1");
        info.primary_ctrl_port = main_.Port();
        std::snprintf(info.secondary_addr.dev_addr, sizeof info.secondary_addr.dev_addr, "127.0.0.1");
        // A port range of its own, away from other test programs running at the same time.
        dataPort_ = 42000 + 40 * static_cast<uint32_t>(getpid() % 500);
        info.secondary_addr.data_port = dataPort_;
        ASSERT_EQ(SARVO_OK, kelto_sarvo_connect_main_process(&info));
        ASSERT_TRUE(main_.Accept());
        ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_CONNECT));
    }
    FakeMainProcess main_;
    uint32_t dataPort_ = 0;
};

TEST_F(AudioProcessLinkTest, ConnectsAndAnsweredHeartbeatsKeepItAlive) {
    Connect();
    // Answered heartbeats: ten periods pass without a loss of the link.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_HEART));
        ASSERT_TRUE(main_.Send(Command(SARVO_TCP_SRV2CLT_ICP_HEART, 0)));
    }
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS).empty());
}

// Every period a heartbeat goes out unless three periods in a row went unanswered: the link ends at the third, and
// an answer starts the count again. The heartbeats seen tell it: two before the end without any answer, and three
// more after an answer to the second.
TEST_F(AudioProcessLinkTest, ThreeMissedHeartbeatsEndTheLink) {
    struct Case {
        const char* name;
        bool answerSecond;
        int heartbeatsAfter;  // after the second, before the end of the stream
    } cases[] = {{"never answered", false, 0}, {"the second answered", true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Events::Get().Clear();
        // Long enough that an answer read late on a loaded machine still comes before the next period.
        SarvoAudioSetHeartbeatPeriod(500);
        Connect();
        ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_HEART));
        ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_HEART));
        if (c.answerSecond) {
            ASSERT_TRUE(main_.Send(Command(SARVO_TCP_SRV2CLT_ICP_HEART, 0)));
        }
        int after = 0;
        uint16_t id = 0;
        std::vector<uint8_t> p;
        while (main_.Next(&id, &p, 3000)) {
            ASSERT_EQ(SARVO_TCP_CLT2SRV_ICP_HEART, id);
            EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS).empty()) << "ended before heartbeat " << after;
            ++after;
        }
        EXPECT_EQ(c.heartbeatsAfter, after) << "heartbeats between the second and the end";
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS, 1, 5000));
        EXPECT_EQ(7u, Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS)[0].param1);
        EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS).size());
    }
}

TEST_F(AudioProcessLinkTest, SplitMergedAndBrokenFrames) {
    // Nothing here answers a heartbeat: at the fixture's period the link would end within a second, before a
    // loaded machine got through the frames.
    SarvoAudioSetHeartbeatPeriod(5000);
    Connect();
    std::vector<uint8_t> rec(SARVO_ICP_CHANNEL_OP_LEN, 0);
    rec[0] = 1;
    rec[4] = 50;
    auto gain = Data(SARVO_TCP_SRV2CLT_ICP_AUDIO_CHANNEL_OP, rec);
    auto session = Command(SARVO_TCP_SRV2CLT_ICP_CONNECT_RESULT, 77);
    // Merged: the session request and a gain operation in one send; then a gain split byte by byte.
    std::vector<uint8_t> merged = session;
    merged.insert(merged.end(), gain.begin(), gain.end());
    ASSERT_TRUE(main_.Send(merged));
    std::vector<uint8_t> answer;
    ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_CHANNEL_OP_RESULT, &answer));
    ASSERT_EQ(16u, answer.size());
    uint32_t sub, result;
    std::memcpy(&sub, answer.data(), 4);
    std::memcpy(&result, answer.data() + 4, 4);
    EXPECT_EQ(77u, sub);
    (void)result;  // what the media service makes of it is another test's
    EXPECT_EQ(0, std::memcmp(rec.data(), answer.data() + 8, rec.size()));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_LISTEN_LOCAL_AUDIO));
    EXPECT_EQ(77u, Events::Get().Of(SARVO_E_C_LISTEN_LOCAL_AUDIO)[0].param2);
    for (uint8_t b : gain) {
        ASSERT_TRUE(main_.Send({b}));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_CHANNEL_OP_RESULT));
    // Wrong lengths get no answer; a wrong magic drops what is pending; the link goes on after it.
    std::vector<uint8_t> shortDev(SARVO_ICP_DEVICE_OP_LEN - 1, 0);
    sarvotest::LogLines::Clear();
    kelto_sarvo_client_register_logfun(sarvotest::LogLines::Capture);
    ASSERT_TRUE(main_.Send(Data(SARVO_TCP_SRV2CLT_ICP_AUDIO_DEVICE_OP, shortDev)));
    ASSERT_TRUE(main_.Send({'x', 'x', 'x', 'x', 0, 0, 0, 0, 0, 0, 0, 0}));
    // What arrives in the same receive as the broken frame goes with it: the next frame goes once the link has
    // read the broken one, which it logs.
    const bool readBroken = sarvotest::LogLines::WaitFor("RecvCtrlPacket fail");
    kelto_sarvo_client_register_logfun(SarvoClient_Trace);
    ASSERT_TRUE(readBroken);
    std::vector<uint8_t> dev(SARVO_ICP_DEVICE_OP_LEN, 0);
    dev[4] = 'm';
    ASSERT_TRUE(main_.Send(Data(SARVO_TCP_SRV2CLT_ICP_AUDIO_DEVICE_OP, dev)));
    uint16_t id = 0;
    std::vector<uint8_t> p;
    bool sawDevice = false;
    while (!sawDevice && main_.Next(&id, &p, 3000)) {
        if (id == SARVO_TCP_CLT2SRV_ICP_DEVICE_OP_RESULT) {
            sawDevice = true;
            ASSERT_EQ(8u + SARVO_ICP_DEVICE_OP_LEN, p.size());
            EXPECT_EQ(0, std::memcmp(dev.data(), p.data() + 8, dev.size()));
        }
    }
    EXPECT_TRUE(sawDevice);
    // Exactly one device answer: the short record got none.
    while (main_.Next(&id, &p, 500)) EXPECT_NE(SARVO_TCP_CLT2SRV_ICP_DEVICE_OP_RESULT, id);
}

TEST_F(AudioProcessLinkTest, DisconnectAndConnectAgain) {
    Connect();
    ASSERT_EQ(SARVO_OK, SarvoPostRequest(SARVO_E_MSG_MAIN_THREAD_CLOSE_CONNECT, 0, 0, nullptr, 0));
    uint16_t id = 0;
    std::vector<uint8_t> p;
    while (main_.Next(&id, &p, 3000)) {
    }
    main_.CloseLink();
    Connect();
    ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_HEART));
}

TEST_F(AudioProcessLinkTest, RefusedAddressesReportEvent17) {
    struct Case {
        const char* addr;
        uint32_t port;
    } cases[] = {{"main.example", 5000}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}, {"127.0.0.1", 1}};
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        tagSARVO_S_CONNECT_INFO info{};
        std::snprintf(info.primary_dev_addr, sizeof info.primary_dev_addr, "%s", c.addr);
        info.primary_ctrl_port = c.port;
        ASSERT_EQ(SARVO_OK, kelto_sarvo_connect_main_process(&info));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_LISTEN_LOCAL_AUDIO, ++n, 8000));
        EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_LISTEN_LOCAL_AUDIO).back().param1);
    }
}

// A UDP socket of the test on loopback: the far end of the audio channel.
class UdpPeer {
public:
    UdpPeer() { fd_ = sarvotest::BindLoopback(SOCK_DGRAM, &port); }
    ~UdpPeer() { close(fd_); }
    std::vector<uint8_t> Receive(int ms, uint16_t* fromPort = nullptr) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return {};
        std::vector<uint8_t> b(2048);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (fromPort != nullptr) *fromPort = ntohs(from.sin_port);
        b.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return b;
    }
    // Reads until ms pass without a datagram.
    void Drain(int ms) {
        while (!Receive(ms).empty()) {
        }
    }
    uint16_t port = 0;

private:
    int fd_ = -1;
};

const uint8_t kSendKey[30] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                              16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
const uint8_t kRecvKey[30] = {31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
                              46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60};

void PutLe(std::vector<uint8_t>* r, size_t at, uint32_t v) { std::memcpy(r->data() + at, &v, 4); }

// The main process's 36003 record: a G711A channel to the peer, keys when given.
std::vector<uint8_t> ChannelRecord(uint16_t remotePort, bool srtp) {
    std::vector<uint8_t> r(SARVO_ICP_CHANNEL_PARAM_LEN, 0);
    PutLe(&r, 4, 64);
    PutLe(&r, 8, 1);
    PutLe(&r, 12, 8);
    PutLe(&r, 16, 20);
    PutLe(&r, 20, 8);
    std::memcpy(r.data() + 28, "G711A", 5);
    std::memcpy(r.data() + 44, "127.0.0.1", 9);
    PutLe(&r, 84, remotePort);
    if (srtp) {
        for (auto [at, key] : {std::pair<size_t, const uint8_t*>{88, kSendKey}, {168, kRecvKey}}) {
            PutLe(&r, at, 2);       // SRTP
            PutLe(&r, at + 4, 1);   // suite, and the switch
            std::memcpy(r.data() + at + 8, key, 30);
            PutLe(&r, at + 72, 30);
        }
    }
    return r;
}

srtp_t InboundSession(const uint8_t (&key)[30]) {
    srtp_init();
    srtp_policy_t policy;
    std::memset(&policy, 0, sizeof policy);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = ssrc_any_inbound;
    uint8_t copy[30];
    std::memcpy(copy, key, 30);
    policy.key = copy;
    policy.window_size = 128;
    srtp_t session = nullptr;
    return srtp_create(&session, &policy) == srtp_err_status_ok ? session : nullptr;
}

// The audio process over a private PulseAudio server, started before the client so that its engine finds it.
// A host that runs the message layer itself (as these tests do) owns the media service: it starts it with audio
// only before the client and ends it after.
class AudioProcessLinkMediaTest : public AudioProcessLinkTest {
protected:
    void SetUp() override {
        if (!velkaro::testkit::PulseServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
        pulse_ = std::make_unique<velkaro::testkit::PulseServer>();
        ASSERT_TRUE(pulse_->ok()) << pulse_->error();
        sarvotest::EnsureMsgLoop();
        _MediaInit init{};
        init.ulAudioSwitch = 1;
        ASSERT_EQ(0, MEDIA_Init(&init));
        AudioProcessLinkTest::SetUp();
    }
    void TearDown() override {
        if (pulse_ == nullptr) return;
        AudioProcessLinkTest::TearDown();
        EXPECT_EQ(0, MEDIA_Uninit());
        pulse_.reset();
    }
    std::unique_ptr<velkaro::testkit::PulseServer> pulse_;
};

TEST_F(AudioProcessLinkMediaTest, SessionThenG711aChannelBothWaysWithSrtpReopenedAndCutBack) {
    // This main process answers no heartbeat: a period longer than the test keeps the link.
    SarvoAudioSetHeartbeatPeriod(60000);
    Connect();
    ASSERT_TRUE(main_.Send(Command(SARVO_TCP_SRV2CLT_ICP_CONNECT_RESULT, 5)));
    std::vector<uint8_t> addr;
    ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_LOCAL_ADDR, &addr));
    ASSERT_EQ(52u, addr.size());
    uint32_t sub, zero;
    uint16_t rtpPort;
    std::memcpy(&sub, addr.data(), 4);
    std::memcpy(&zero, addr.data() + 4, 4);
    std::memcpy(&rtpPort, addr.data() + 48, 2);
    EXPECT_EQ(5u, sub);
    EXPECT_EQ(0u, zero);
    EXPECT_STREQ("127.0.0.1", reinterpret_cast<const char*>(addr.data() + 8));
    EXPECT_GE(rtpPort, dataPort_);
    EXPECT_LE(rtpPort, dataPort_ + 20);
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_LISTEN_LOCAL_AUDIO));
    Event listen = Events::Get().Of(SARVO_E_C_LISTEN_LOCAL_AUDIO)[0];
    EXPECT_EQ(0u, listen.param1);
    EXPECT_EQ(5u, listen.param2);
    ASSERT_EQ(sizeof(tagSARVO_S_CONNECTDEV_INFO), listen.data.size());
    tagSARVO_S_CONNECTDEV_INFO info;
    std::memcpy(&info, listen.data.data(), sizeof info);
    EXPECT_STREQ("127.0.0.1", info.dev_addr);
    EXPECT_EQ(rtpPort, info.data_port);

    UdpPeer peer;
    ASSERT_TRUE(main_.Send(Data(SARVO_TCP_SRV2CLT_ICP_AUDIO_CHANNEL_PARAM, ChannelRecord(peer.port, true))));
    srtp_t in = InboundSession(kSendKey);
    ASSERT_NE(nullptr, in);
    // SRTP every 20 ms from the session's RTP port: 12 + 160 bytes of G.711 A-law and a 10-byte tag.
    for (int i = 0; i < 25; ++i) {
        uint16_t from = 0;
        std::vector<uint8_t> packet = peer.Receive(3000, &from);
        ASSERT_EQ(182u, packet.size()) << i;
        EXPECT_EQ(rtpPort, from);
        int size = static_cast<int>(packet.size());
        ASSERT_EQ(srtp_err_status_ok, srtp_unprotect(in, packet.data(), &size)) << i;
        EXPECT_EQ(172, size);
        EXPECT_EQ(8, packet[1] & 0x7F);
    }
    srtp_dealloc(in);
    // A second channel record while the channel runs: closed, then opened with the new (plain) parameters.
    ASSERT_TRUE(main_.Send(Data(SARVO_TCP_SRV2CLT_ICP_AUDIO_CHANNEL_PARAM, ChannelRecord(peer.port, false))));
    bool plain = false;
    for (int i = 0; i < 200 && !plain; ++i) {
        std::vector<uint8_t> packet = peer.Receive(3000);
        ASSERT_FALSE(packet.empty());
        plain = packet.size() == 172u && (packet[1] & 0x7F) == 8;
    }
    EXPECT_TRUE(plain);
    // Cut back: the channel closes and the sound stops.
    ASSERT_TRUE(main_.Send(Command(SARVO_TCP_SRV2CLT_ICP_AUDIO_CUT_BACK, 0)));
    peer.Drain(500);
    EXPECT_TRUE(peer.Receive(500).empty());
    // A channel record of another length changes nothing.
    ASSERT_TRUE(main_.Send(Data(SARVO_TCP_SRV2CLT_ICP_AUDIO_CHANNEL_PARAM, std::vector<uint8_t>(255, 0))));
    EXPECT_TRUE(peer.Receive(500).empty());
}

// One 36004 round: the record sent, the answer's result and record.
struct DeviceOp {
    uint32_t isSet;
    uint32_t op;
    uint32_t value;
};

std::vector<uint8_t> DeviceRecord(const DeviceOp& d, char nameFill = 0, char fileFill = 0) {
    std::vector<uint8_t> rec(SARVO_ICP_DEVICE_OP_LEN, 0);
    std::memcpy(rec.data(), &d.isSet, 4);
    if (nameFill != 0) std::memset(rec.data() + 4, nameFill, 256);
    std::memcpy(rec.data() + 260, &d.op, 4);
    std::memcpy(rec.data() + 264, &d.value, 4);
    if (fileFill != 0) std::memset(rec.data() + 268, fileFill, 256);
    return rec;
}

TEST_F(AudioProcessLinkMediaTest, DeviceAndGainOperationsAnswerWithTheirResults) {
    SarvoAudioSetHeartbeatPeriod(60000);
    Connect();
    ASSERT_TRUE(main_.Send(Command(SARVO_TCP_SRV2CLT_ICP_CONNECT_RESULT, 9)));
    ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_LOCAL_ADDR));
    auto run = [&](const std::vector<uint8_t>& rec, uint32_t* result, std::vector<uint8_t>* echo) {
        ASSERT_TRUE(main_.Send(Data(SARVO_TCP_SRV2CLT_ICP_AUDIO_DEVICE_OP, rec)));
        std::vector<uint8_t> answer;
        ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_DEVICE_OP_RESULT, &answer));
        ASSERT_EQ(8u + SARVO_ICP_DEVICE_OP_LEN, answer.size());
        uint32_t sub;
        std::memcpy(&sub, answer.data(), 4);
        EXPECT_EQ(9u, sub);
        std::memcpy(result, answer.data() + 4, 4);
        echo->assign(answer.begin() + 8, answer.end());
    };
    struct Row {
        const char* name;
        DeviceOp op;
        uint32_t result;
        int64_t value;  // the value echoed, -1: not checked
    };
    const Row rows[] = {
        {"speaker volume set", {1, 5, 40}, 0, 40},
        {"speaker volume get", {0, 5, 0}, 0, 40},
        {"speaker mute", {1, 2, 0}, 0, -1},
        {"speaker mute state", {0, 2, 0}, 0, 1},
        {"speaker unmute", {1, 3, 0}, 0, -1},
        {"speaker mute state after", {0, 3, 0}, 0, 0},
        {"microphone mute", {1, 0, 0}, 0, -1},
        {"microphone mute state", {0, 0, 0}, 0, 1},
        {"volume 0 keeps the muted microphone muted", {1, 4, 0}, 0, -1},
        {"microphone unmute", {1, 1, 0}, 0, -1},
        {"microphone mute state after", {0, 1, 0}, 0, 0},
        {"output gain set", {1, 7, 500}, 0, 500},
        {"output gain get", {0, 7, 0}, 0, 500},
        {"set op above 9", {1, 10, 0}, 1, -1},
        {"get op above 7", {0, 8, 0}, 1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uint32_t result = 99;
        std::vector<uint8_t> echo;
        run(DeviceRecord(row.op), &result, &echo);
        EXPECT_EQ(row.result, result);
        if (row.value >= 0 && echo.size() == SARVO_ICP_DEVICE_OP_LEN) {
            uint32_t value;
            std::memcpy(&value, echo.data() + 264, 4);
            EXPECT_EQ(static_cast<uint32_t>(row.value), value);
        }
    }
    // Names that fill their fields without an end: read inside the field, echoed unchanged; a missing file is the
    // media service's failure.
    uint32_t result = 0;
    std::vector<uint8_t> echo;
    std::vector<uint8_t> play = DeviceRecord({1, 8, 1}, 'A', 'B');
    run(play, &result, &echo);
    EXPECT_NE(0u, result);
    EXPECT_EQ(play, echo);
    // Channel gain: set, then get the kept value.
    std::vector<uint8_t> gain(SARVO_ICP_CHANNEL_OP_LEN, 0);
    uint32_t one = 1;
    uint32_t g = 5000;
    std::memcpy(gain.data(), &one, 4);
    std::memcpy(gain.data() + 4, &g, 4);
    ASSERT_TRUE(main_.Send(Data(SARVO_TCP_SRV2CLT_ICP_AUDIO_CHANNEL_OP, gain)));
    std::vector<uint8_t> answer;
    ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_CHANNEL_OP_RESULT, &answer));
    ASSERT_EQ(16u, answer.size());
    std::memcpy(&result, answer.data() + 4, 4);
    EXPECT_EQ(0u, result);
    std::vector<uint8_t> get(SARVO_ICP_CHANNEL_OP_LEN, 0);
    ASSERT_TRUE(main_.Send(Data(SARVO_TCP_SRV2CLT_ICP_AUDIO_CHANNEL_OP, get)));
    ASSERT_TRUE(main_.Expect(SARVO_TCP_CLT2SRV_ICP_CHANNEL_OP_RESULT, &answer));
    uint32_t kept;
    std::memcpy(&kept, answer.data() + 12, 4);
    EXPECT_EQ(5000u, kept);
}

TEST_F(AudioProcessLinkMediaTest, DeviceSelectionByNameReportsEvent18) {
    tagMEDIA_AUDIO_CAPS_INFO info{};
    ASSERT_EQ(0, MEDIA_GetAudioCaps(&info));
    ASSERT_GT(info.OutputNum, 0);
    std::string speaker = info.pstOutput[0].name;
    MEDIA_ReleaseMem(&info, ENUM_FREE_AUDIO_CAPS);
    struct Row {
        const char* name;
        uint32_t type;
        std::string device;
        uint32_t result;
    };
    const Row rows[] = {{"speaker by name", 1, speaker, 0},
                        {"unknown speaker", 1, "no such device", 1},
                        {"unknown microphone", 0, "no such device", 1}};
    size_t seen = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tagSARVO_S_AUDIO_DEVICE dev{};
        dev.device_type = row.type;
        std::snprintf(dev.strName, sizeof dev.strName, "%s", row.device.c_str());
        ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_MEDIA_AUDIO_DEVICE, &dev));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_AUDIO_DEVICE, ++seen));
        Event e = Events::Get().Of(SARVO_E_C_AUDIO_DEVICE).back();
        EXPECT_EQ(row.result, e.param1);
        ASSERT_EQ(sizeof dev, e.data.size());
        EXPECT_EQ(0, std::memcmp(&dev, e.data.data(), sizeof dev));
    }
}

// -1 is no socket; 0 is a descriptor like any other, and a link that got it carries the heartbeat.
TEST(AudioProcessLinkSend, NoSocketIsAFailureAndDescriptorZeroIsASocket) {
    EXPECT_EQ(SARVO_ERR, sarvoCltCtrlSendTcpMsg(SARVO_TCP_CLT2SRV_ICP_HEART, -1, 0, nullptr));
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    const int input = dup(0);
    ASSERT_EQ(0, dup2(pair[0], 0));
    const uint32_t sent = sarvoCltCtrlSendTcpMsg(SARVO_TCP_CLT2SRV_ICP_HEART, 0, 0, nullptr);
    uint8_t frame[16] = {};
    pollfd readable{pair[1], POLLIN, 0};
    const ssize_t got = poll(&readable, 1, 5000) == 1 ? recv(pair[1], frame, sizeof frame, MSG_DONTWAIT) : -1;
    dup2(input, 0);
    close(input);
    close(pair[0]);
    close(pair[1]);
    EXPECT_EQ(SARVO_OK, sent);
    ASSERT_EQ(12, got) << "one heartbeat frame on descriptor 0";
    EXPECT_EQ(0, std::memcmp(frame, "dddd", 4));
    EXPECT_EQ(SARVO_TCP_CLT2SRV_ICP_HEART, frame[4] << 8 | frame[5]);
}

}  // namespace
