// The media service with the real engine, on the audio process's road: MEDIA_Init with audio only, the port range,
// the local address, the keys, then a G711A channel both ways against a UDP peer of the test that speaks SRTP.
#include <srtp2/srtp.h>

#include <thread>

#include "call_audio_support.h"
#include "g711.h"
#include "kelto_call_mediaservice.h"
#include "msg_fixture.h"
#include "rtp.h"
#include "testkit/pulse.h"

namespace callaudio_test {
namespace {

using velkaro::testkit::PulseServer;

const uint8_t kSendKey[30] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                              16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
const uint8_t kRecvKey[30] = {31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
                              46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60};

// One libsrtp session of the peer: inbound (to check what the engine sends) or outbound (to send to it).
class PeerSrtp {
public:
    PeerSrtp(const uint8_t (&key)[30], bool outbound) {
        srtp_init();
        srtp_policy_t policy;
        memset(&policy, 0, sizeof(policy));
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
        policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
        uint8_t copy[30];
        memcpy(copy, key, 30);
        policy.key = copy;
        policy.window_size = 128;
        ok = srtp_create(&session, &policy) == srtp_err_status_ok;
    }
    ~PeerSrtp() {
        if (session != nullptr) srtp_dealloc(session);
    }
    srtp_t session = nullptr;
    bool ok = false;
};

class CallAudioEngineService : public ::testing::Test {
public:
    void SetUp() override {
        if (!PulseServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
        // The host runs the message system the media service posts through.
        msgtest::EnsureSystem();
        server = std::make_unique<PulseServer>();
        ASSERT_TRUE(server->ok()) << server->error();
        ASSERT_TRUE(server->addNullSink("mic_sink", 48000, 2));
        ASSERT_TRUE(server->setDefaultSink(server->sink()));
        ASSERT_EQ(server->pactl({"set-default-source", "mic_sink.monitor"}), 0);
    }
    void TearDown() override { server.reset(); }

    // The service's and the engine's logs go to the test's folder.
    void LogToTestFolder() {
        _MediaSetLog log{};
        log.ulSwitch = 1;
        snprintf(log.acPath, sizeof(log.acPath), "%s", dir.path().c_str());
        log.cLevel = 3;
        MEDIA_SetLog(&log);
        _MediaSupportLog support{};
        snprintf(support.acPath, sizeof(support.acPath), "%s", dir.path().c_str());
        support.iAudioLogLevel = 3;
        support.iAudioLogSizeMB = 1024;
        support.iVideoLogLevel = 2;
        support.iVideoLogSizeMB = 1024;
        MEDIA_SetSupportLog(&support);
    }

    std::unique_ptr<PulseServer> server;
    velkaro::testkit::TempDir dir;
};

TEST_F(CallAudioEngineService, ProjectionAudioChannelBothWaysWithSrtp) {
    ASSERT_TRUE(WriteTone(dir.file("mic.wav"), 1000, 48000, 10.0));
    PulseServer::Playback mic = server->play(dir.file("mic.wav"), "mic_sink");
    ASSERT_TRUE(mic.ok());
    LogToTestFolder();

    _MediaInit init{};
    init.ulAudioSwitch = 1;
    ASSERT_EQ(MEDIA_Init(&init), 0);
    // Free ports from the kernel: an unseeded pick is the same in two runs side by side.
    const uint16_t start = velkaro::testkit::freeUdpPorts(40);
    ASSERT_NE(start, 0);
    _MediaConfig config{};
    config.ulFlags = 0x1;
    config.stAudio.ulFlags = 0x1 | 0x20;
    config.stAudio.ulPorts = start | (static_cast<uint32_t>(start + 20) << 16);
    config.stAudio.ulIcpPorts = (start + 22) | (static_cast<uint32_t>(start + 38) << 16);
    ASSERT_EQ(MEDIA_Config(&config), 0);
    uint32_t ssd = 0;
    ASSERT_EQ(MEDIA_CreateSession(0, 3, 0, &ssd), 0);
    _MEDIA_NET_ADDR_S local{};
    local.enAddrType = MEDIA_NET_ADDR_IPV4;
    snprintf(local.unAddrIP.addrIpV4, sizeof(local.unAddrIP.addrIpV4), "127.0.0.1");
    ASSERT_EQ(MEDIA_GetLocalAddr(ssd, MEDIA_TYPE_AUDIO, &local), 0);
    EXPECT_GE(local.usRtpPort, start);
    EXPECT_LE(local.usRtpPort, start + 20);
    EXPECT_EQ(local.usRtpPort % 2, 0);
    EXPECT_EQ(local.usRtcpPort, local.usRtpPort + 1);

    _MEDIA_CRYPTO_PARAMS keys{};
    keys.enCryptoType = MEDIA_CRYPTO_SRTP;
    keys.unCrypto.stSrtp.enCryptoSuiteType = 1;
    keys.unCrypto.stSrtp.ulSrtpKeyLen = 30;
    memcpy(keys.unCrypto.stSrtp.aucSrtpKey, kSendKey, 30);
    ASSERT_EQ(MEDIA_SetCryptoInfo(ssd, MEDIA_TYPE_AUDIO, MEDIA_DIR_TX, 0, &keys), 0);
    memcpy(keys.unCrypto.stSrtp.aucSrtpKey, kRecvKey, 30);
    ASSERT_EQ(MEDIA_SetCryptoInfo(ssd, MEDIA_TYPE_AUDIO, MEDIA_DIR_RX, 0, &keys), 0);

    UdpPeer peer;
    tagMEDIA_CHAN_PARAMS chan{};
    chan.enMediaType = MEDIA_TYPE_AUDIO;
    chan.enMediaDir = MEDIA_DIR_TXRX;
    chan.uiBandwidth = 64;
    chan.bSrtp = 1;
    tagMEDIA_AUDIO_CHAN_PARAMS& audio = chan.unMediaParam.stAudioParam;
    audio.enProtocolType = 1;
    audio.ulPayloadType = 8;
    audio.ulPacketTime = 20;
    audio.ulSampleRate = 8;
    audio.stRemoteAddr.enAddrType = MEDIA_NET_ADDR_IPV4;
    snprintf(audio.stRemoteAddr.unAddrIP.addrIpV4, sizeof(audio.stRemoteAddr.unAddrIP.addrIpV4), "127.0.0.1");
    audio.stRemoteAddr.usRtpPort = peer.port;
    audio.stRemoteAddr.usRtcpPort = static_cast<uint16_t>(peer.port + 1);
    ASSERT_EQ(MEDIA_OpenChannel(ssd, &chan), 0);
    ASSERT_EQ(MEDIA_StartChannel(ssd, MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX), 0);
    // The ICP address of the open audio channel: a second pair from its own range.
    _MEDIA_NET_ADDR_S icp = local;
    icp.usRtpPort = 0;
    ASSERT_EQ(MEDIA_GetLocalAddr(ssd, 4, &icp), 0);
    EXPECT_GE(icp.usRtpPort, start + 22);

    // What the engine sends: SRTP every 20 ms, which the send key opens, holding the microphone's tone.
    PeerSrtp in(kSendKey, false), out(kRecvKey, true);
    ASSERT_TRUE(in.ok && out.ok);
    std::vector<int16_t> decoded;
    std::vector<double> gaps;
    auto last = std::chrono::steady_clock::now();
    sockaddr_in from{};
    // Five seconds: the null sink's monitor hands out its first sound after up to two.
    for (int i = 0; i < 250; ++i) {
        std::vector<uint8_t> packet = peer.Receive(1000, &from);
        ASSERT_FALSE(packet.empty()) << i;
        const auto now = std::chrono::steady_clock::now();
        if (i > 0) gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        EXPECT_EQ(packet.size(), 12u + 160u + 10u);
        int size = static_cast<int>(packet.size());
        ASSERT_EQ(srtp_unprotect(in.session, packet.data(), &size), srtp_err_status_ok) << i;
        callaudio::RtpHeader h;
        ASSERT_EQ(callaudio::ParseRtp(packet.data(), static_cast<size_t>(size), &h), callaudio::RtpParse::kOk);
        EXPECT_EQ(h.payloadType, 8);
        std::vector<int16_t> pcm(h.payloadLength);
        callaudio::G711Decode(8, packet.data() + h.payloadOffset, h.payloadLength, pcm.data());
        decoded.insert(decoded.end(), pcm.begin(), pcm.end());
    }
    EXPECT_EQ(ntohs(from.sin_port), local.usRtpPort);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_NEAR(gaps[gaps.size() / 2], 20.0, 5.0);
    EXPECT_GT(TonePower(decoded.data() + decoded.size() - 8000, 8000, 8000, 1000), 0.5);

    // What the peer sends: SRTP under the receive key, played on the speaker.
    std::vector<int16_t> tone(160);
    std::vector<uint8_t> packet(12 + 160 + SRTP_MAX_TRAILER_LEN);
    std::string heardFile = dir.file("speaker.raw");
    pid_t parec = fork();
    if (parec == 0) {
        execlp("parec", "parec", ("--device=" + server->monitor()).c_str(), "--rate=8000", "--channels=1",
               "--format=s16le", "--raw", heardFile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    auto next = std::chrono::steady_clock::now();
    for (uint32_t n = 0; n < 100; ++n) {
        for (uint32_t i = 0; i < 160; ++i) tone[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 600 * (n * 160 + i) / 8000.0));
        callaudio::WriteRtpHeader(packet.data(), 8, n == 0, static_cast<uint16_t>(n), n * 160, 0x5EED);
        callaudio::G711Encode(8, tone.data(), 160, packet.data() + 12);
        int size = 172;
        ASSERT_EQ(srtp_protect(out.session, packet.data(), &size), srtp_err_status_ok);
        peer.SendTo(local.usRtpPort, std::vector<uint8_t>(packet.begin(), packet.begin() + size));
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
        while (!peer.Receive(0).empty()) {
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(parec, SIGTERM);
    waitpid(parec, nullptr, 0);

    ASSERT_EQ(MEDIA_StopChannel(ssd, MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX), 0);
    ASSERT_EQ(MEDIA_CloseChannel(ssd, MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX), 0);
    ASSERT_EQ(MEDIA_DeleteSession(ssd), 0);
    ASSERT_EQ(MEDIA_Uninit(), 0);

    const std::string bytes = velkaro::testkit::readFile(heardFile);
    std::vector<int16_t> heard(bytes.size() / 2);
    memcpy(heard.data(), bytes.data(), heard.size() * 2);
    ASSERT_GT(heard.size(), 8000u);
    EXPECT_GT(BestTone(heard, 600), 0.5);
    // The engine's log went to the service's log folder, its addresses masked.
    const std::string engineLog = velkaro::testkit::readFile(dir.file("kelto_call_audio.log"));
    EXPECT_NE(engineLog.find("channel"), std::string::npos);
    EXPECT_EQ(engineLog.find("127.0.0.1"), std::string::npos);
}

// The engine has no multicast: every multicast row of the service reaches it and reports its refusal as 1, while
// an IPv6 group is refused by the service itself (5) and a null codec record (3) never reaches the engine.
TEST_F(CallAudioEngineService, MulticastRowsReportTheEngineRefusal) {
    LogToTestFolder();
    _MediaInit init{};
    init.ulAudioSwitch = 1;
    ASSERT_EQ(MEDIA_Init(&init), 0);

    tagMEDIA_MUTICAST_CODEC codec{};
    snprintf(codec.acCodecName, sizeof(codec.acCodecName), "PCMA");
    codec.uiPayloadType = 8;
    codec.uiClockRate = 8000;
    _MEDIA_NET_ADDR_S group{};
    group.enAddrType = MEDIA_NET_ADDR_IPV4;
    snprintf(group.unAddrIP.addrIpV4, sizeof(group.unAddrIP.addrIpV4), "239.1.2.3");
    group.usRtpPort = 40000;
    _MEDIA_NET_ADDR_S v6 = group;
    v6.enAddrType = MEDIA_NET_ADDR_IPV6;

    EXPECT_EQ(MEDIA_OpenMutiCastChannel(&codec), 1);
    EXPECT_EQ(MEDIA_SetMutiCastCodec(&codec), 1);
    EXPECT_EQ(MEDIA_AddMutiCast(&group), 1);
    EXPECT_EQ(MEDIA_SelectMutiCast(&group, 1), 1);
    EXPECT_EQ(MEDIA_SetMutiCastTimeout(&group, 5), 1);
    EXPECT_EQ(MEDIA_SetMutiCastTimeout(nullptr, 5), 1);
    EXPECT_EQ(MEDIA_RemoveMutiCast(&group), 1);
    EXPECT_EQ(MEDIA_CloseMutiCastChannel(), 1);
    EXPECT_EQ(MEDIA_AddMutiCast(&v6), 5);
    EXPECT_EQ(MEDIA_OpenMutiCastChannel(nullptr), 3);
    ASSERT_EQ(MEDIA_Uninit(), 0);
    // Each IPv4 row reached the engine: its log names every refused call.
    const std::string engineLog = velkaro::testkit::readFile(dir.file("kelto_call_audio.log"));
    for (const char* call : {"MMAOpenMutiCast", "MMASetMutiCastCodec", "MMAAddMutiCast", "MMASelectMutiCast",
                             "MMASetMutiCastTimeout", "MMARemoveMutiCast", "MMACloseMutiCast"}) {
        EXPECT_NE(engineLog.find(std::string(call) + " is not supported"), std::string::npos) << call;
    }
}

} // namespace
} // namespace callaudio_test
