// SRTP against ffmpeg's own srtp:// protocol, and the suites the engine refuses.
#include <fstream>
#include <thread>

#include "call_audio_support.h"

namespace callaudio_test {
namespace {

// 30 bytes of master key and salt, and their base64 form for ffmpeg.
const uint8_t kKey[30] = {0xE1, 0xF9, 0x7A, 0x0D, 0x3E, 0x01, 0x8B, 0xE0, 0xD6, 0x4F, 0xA3, 0x2C, 0x06, 0xDE, 0x41,
                          0x39, 0x0E, 0xC6, 0x75, 0xAD, 0x49, 0x8A, 0xFE, 0xEB, 0xB6, 0x96, 0x0B, 0x3A, 0xAB, 0xE6};
// Base64 turns every 3 bytes into 4 characters, so the 30 bytes give exactly 40 with no padding.
// Both forms must change together, or ffmpeg would decrypt with another key than the engine
// protects with.
const char* const kKeyBase64 = "4fl6DT4Bi+DWT6MsBt5BOQ7Gda1Jiv7rtpYLOqvm";

// The base record the tests start from. The 30 bytes of key length cover the master key and its
// salt together, and tag is counted in bytes, so 10 means an 80-bit tag and 4 a 32-bit one.
tagMMASRTPPARAMS Srtp(uint32_t tag) {
    tagMMASRTPPARAMS p{};
    p.ulCipherType = 1;
    p.ulCipherKeyLen = 30;
    p.ulAuthType = 3;
    p.ulAuthKeyLen = 20;
    p.ulAuthTagLen = tag;
    p.ulSecurityServices = 3;
    memcpy(p.aucKey, kKey, sizeof(kKey));
    return p;
}

using CallAudioSrtp = EngineTest;

TEST_F(CallAudioSrtp, RefusesSuitesItDoesNotSpeak) {
    void* h = nullptr;
    ASSERT_EQ(MMAOpenChannel(&h), MMA_OK);
    // Each refused row alters a single field of a record the first row shows to be accepted, so a
    // refusal can only come from that field.
    const struct {
        const char* name;
        void (*change)(tagMMASRTPPARAMS&);
        int32_t expect;
    } rows[] = {
        {"80-bit tag", [](tagMMASRTPPARAMS&) {}, MMA_OK},
        {"32-bit tag", [](tagMMASRTPPARAMS& p) { p.ulAuthTagLen = 4; }, MMA_OK},
        {"tag of 8", [](tagMMASRTPPARAMS& p) { p.ulAuthTagLen = 8; }, MMA_ERR_SRTP},
        {"cipher 2", [](tagMMASRTPPARAMS& p) { p.ulCipherType = 2; }, MMA_ERR_SRTP},
        {"auth 1", [](tagMMASRTPPARAMS& p) { p.ulAuthType = 1; }, MMA_ERR_SRTP},
        {"16-byte key", [](tagMMASRTPPARAMS& p) { p.ulCipherKeyLen = 16; }, MMA_ERR_SRTP},
        {"64-byte key", [](tagMMASRTPPARAMS& p) { p.ulCipherKeyLen = 64; }, MMA_ERR_SRTP},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Built afresh for each row, so one row's change does not carry over into the next.
        tagMMASRTPPARAMS p = Srtp(10);
        row.change(p);
        EXPECT_EQ(MMAEnableSrtpInfo(h, &p, 1), row.expect);
        EXPECT_EQ(MMAEnableSrtpInfo(h, &p, 0), row.expect);
    }
    // A missing record is told apart from an unsupported suite by its own error code.
    EXPECT_EQ(MMAEnableSrtpInfo(h, nullptr, 1), MMA_ERR_PARAM);
    EXPECT_EQ(MMADisableSrtpSend(h), MMA_OK);
    EXPECT_EQ(MMADisableSrtpRecv(h), MMA_OK);
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
    // The key never reaches the log.
    MMAFlushLog();
    const std::string log = velkaro::testkit::readFile(dir.file("kelto_call_audio.log"));
    EXPECT_EQ(log.find(kKeyBase64), std::string::npos);
}

TEST_F(CallAudioSrtp, FfmpegDecryptsOurStream) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(WriteTone(dir.file("tone.wav"), 1000, 8000, 1.0));
    const uint16_t port = velkaro::testkit::freeUdpPorts();
    ASSERT_NE(port, 0);
    const std::string out = dir.file("got.wav");
    // ffmpeg reads the suite and key of a received stream from the description's crypto line.
    std::ofstream(dir.file("stream.sdp")) << "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=audio\nc=IN IP4 127.0.0.1\nt=0 0\n"
                                          << "m=audio " << port << " RTP/SAVP 8\na=rtpmap:8 PCMA/8000\n"
                                          << "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" << kKeyBase64 << "\n";
    // The description is already complete on disk here, because the temporary ofstream closes at
    // the end of its statement.
    FfmpegRun ffmpeg(
        "-protocol_whitelist file,udp,rtp,srtp -i " + dir.file("stream.sdp") + " -t 1.5 -ar 8000 -ac 1 " + out,
        dir.file("ffmpeg.log"));
    ASSERT_TRUE(ffmpeg.Listening(port)) << "ffmpeg did not open its RTP port: "
                                        << velkaro::testkit::readFile(dir.file("ffmpeg.log"));
    void* h = nullptr;
    ASSERT_EQ(MMAOpenChannel(&h), MMA_OK);
    tagMMAOPENPARAMS r = Record(8, port, dir.file("tone.wav"));
    ASSERT_EQ(MMAOpen(h, &r, MMA_SWITCH_SEND), MMA_OK);
    tagMMASRTPPARAMS p = Srtp(10);
    // Protection is switched on before the start, so that the first packet ffmpeg gets is already
    // encrypted.
    ASSERT_EQ(MMAEnableSrtpInfo(h, &p, 1), MMA_OK);
    ASSERT_EQ(MMAStart(h, MMA_SWITCH_SEND), MMA_OK);
    // Waits for ffmpeg to exit, so the WAV is finished before it is read. The channel stays open
    // until then.
    ffmpeg.Join();
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
    callaudio::WavSound got;
    ASSERT_EQ(callaudio::ReadWav(out, &got), callaudio::WavRead::kOk)
        << velkaro::testkit::readFile(dir.file("ffmpeg.log"));
    // More than 4000 samples is over half a second at 8000 Hz, and it also keeps the subtraction
    // of 800 below from wrapping around.
    ASSERT_GT(got.samples.size(), 4000u);
    EXPECT_GT(TonePower(got.samples.data() + 800, got.samples.size() - 800, got.rate, 1000), 0.8);
}

TEST_F(CallAudioSrtp, ProtectedPacketsCarryTheTagAndPlainOnesAfterDisable) {
    ASSERT_TRUE(WriteTone(dir.file("tone.wav"), 1000, 8000, 0.5));
    UdpPeer peer;
    void* h = nullptr;
    ASSERT_EQ(MMAOpenChannel(&h), MMA_OK);
    tagMMAOPENPARAMS r = Record(8, peer.port, dir.file("tone.wav"));
    ASSERT_EQ(MMAOpen(h, &r, MMA_SWITCH_SEND), MMA_OK);
    tagMMASRTPPARAMS p = Srtp(4);
    ASSERT_EQ(MMAEnableSrtpInfo(h, &p, 1), MMA_OK);
    ASSERT_EQ(MMAStart(h, MMA_SWITCH_SEND), MMA_OK);
    std::vector<uint8_t> packet = peer.Receive(1000);
    // A 12-byte RTP header, 160 bytes of G.711 (20 ms at 8000 samples a second) and the 4-byte
    // tag: 176 in all.
    EXPECT_EQ(packet.size(), 12u + 160u + 4u);
    ASSERT_EQ(MMADisableSrtpSend(h), MMA_OK);
    // Three packet times let packets protected before the switch arrive. The loop then empties the
    // socket without waiting, so that the next packet received is one sent after the disable.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    while (!peer.Receive(0).empty()) {
    }
    packet = peer.Receive(1000);
    EXPECT_EQ(packet.size(), 12u + 160u);
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
}

} // namespace
} // namespace callaudio_test
