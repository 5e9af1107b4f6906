// The engine against a PulseAudio server of the test's own: one null sink is the speaker, another sink's monitor
// the microphone. Devices, volumes and mutes, captured and played sound, played files and recordings.
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "call_audio_support.h"
#include "g711.h"
#include "rtp.h"
#include "testkit/pulse.h"
#include "testkit/timing.h"

namespace callaudio_test {
namespace {

using velkaro::testkit::PulseServer;

// The position of a device name in the engine's list of that type (the server's order), or -1.
int ListIndex(const PulseServer& server, bool input, const std::string& name) {
    std::string out;
    if (server.pactl({"list", "short", input ? "sources" : "sinks"}, &out) != 0) return -1;
    std::istringstream lines(out);
    std::string line;
    for (int position = 0; std::getline(lines, line); ++position) {
        std::istringstream fields(line);
        std::string index, device;
        fields >> index >> device;
        if (device == name) return position;
    }
    return -1;
}

// parec recording a source as 8 kHz mono s16 into a file until stopped.
class Parec {
public:
    // A latency in ms holds the source's sink to that latency while it records.
    Parec(const std::string& source, const std::string& file, int latencyMs = 0) {
        std::vector<std::string> args = {"parec", "--device=" + source, "--rate=8000", "--channels=1", "--format=s16le",
                                         "--raw"};
        if (latencyMs > 0) args.push_back("--latency-msec=" + std::to_string(latencyMs));
        args.push_back(file);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            execvp("parec", argv.data());
            _exit(127);
        }
    }
    ~Parec() { Stop(); }
    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

std::vector<int16_t> ReadRaw(const std::string& path) {
    const std::string bytes = velkaro::testkit::readFile(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The engine with a sound server: "velkaro_null" is the speaker (the default sink), the monitor of "mic_sink"
// the microphone.
class SoundTest : public EngineTest {
public:
    void SetUp() override {
        if (!PulseServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
        server = std::make_unique<PulseServer>();
        ASSERT_TRUE(server->ok()) << server->error();
        ASSERT_TRUE(server->addNullSink("mic_sink", 48000, 2));
        ASSERT_TRUE(server->setDefaultSink(server->sink()));
        EngineTest::SetUp();
    }
    void TearDown() override {
        if (server) EngineTest::TearDown();
        server.reset();
    }

    // A channel receiving pt on a pre-opened pair (its RTP port in *port, its pre-open handle in *pre).
    static void* OpenReceiver(uint8_t pt, uint16_t* port, void** pre) {
        *pre = PreOpen(port);
        if (*pre == nullptr) return nullptr;
        void* h = nullptr;
        if (MMAOpenChannel(&h) != MMA_OK) return nullptr;
        tagMMAOPENPARAMS r = Record(pt, 9); // the peer's port does not matter for receiving
        r.hLocalPreOpen = *pre;
        return MMAOpen(h, &r, MMA_SWITCH_RECV) == MMA_OK ? h : nullptr;
    }

    // Selects the monitor of mic_sink as every channel's microphone.
    void SelectMicrophone() {
        const int index = ListIndex(*server, true, "mic_sink.monitor");
        ASSERT_GE(index, 0);
        tagMMADEVICE device{};
        device.ulChangeMask = 1;
        device.ulCaptureIndex = static_cast<uint32_t>(index);
        ASSERT_EQ(MMAModifyDevice(nullptr, &device), MMA_OK);
    }

    std::unique_ptr<PulseServer> server;
};

using CallAudioEngineDevices = SoundTest;

TEST_F(CallAudioEngineDevices, SourcesAndSinksAreTheDevices) {
    uint32_t inputs = 0, outputs = 0;
    ASSERT_EQ(MMAGetNumDevices(MMA_DEVICE_INPUT, &inputs), MMA_OK);
    ASSERT_EQ(MMAGetNumDevices(MMA_DEVICE_OUTPUT, &outputs), MMA_OK);
    EXPECT_GE(inputs, 2u);  // both monitors
    EXPECT_EQ(outputs, 2u); // both null sinks
    EXPECT_EQ(MMAGetNumDevices(2, &inputs), MMA_ERR_PARAM);
    const int mic = ListIndex(*server, true, "mic_sink.monitor");
    ASSERT_GE(mic, 0);
    tagMMADEVICECAPS caps;
    memset(&caps, 0xEE, sizeof(caps));
    ASSERT_EQ(MMAGetDeviceCaps(MMA_DEVICE_INPUT, static_cast<uint32_t>(mic), &caps), MMA_OK);
    EXPECT_NE(std::string(caps.acName).find("Monitor"), std::string::npos) << caps.acName;
    EXPECT_EQ(MMAGetDeviceCaps(MMA_DEVICE_OUTPUT, outputs, &caps), MMA_ERR_PARAM);
    uint32_t status = 0;
    ASSERT_EQ(MMAGetDeviveStatus(&status), MMA_OK);
    EXPECT_EQ(status, 3u);
    // A device index beyond the list changes nothing.
    tagMMADEVICE device{};
    device.ulChangeMask = 0x1000;
    device.ulPlaybackIndex = outputs;
    EXPECT_EQ(MMAModifyDevice(nullptr, &device), MMA_ERR_PARAM);
}

TEST_F(CallAudioEngineDevices, VolumesAndMutesReachTheServer) {
    const int speaker = ListIndex(*server, false, server->sink());
    const int mic = ListIndex(*server, true, "mic_sink.monitor");
    ASSERT_GE(speaker, 0);
    ASSERT_GE(mic, 0);
    ASSERT_EQ(MMASetSpeakerVolume(static_cast<uint32_t>(speaker), 40), MMA_OK);
    ASSERT_EQ(MMASetMicrophoneVolume(static_cast<uint32_t>(mic), 70), MMA_OK);
    uint32_t volume = 0;
    ASSERT_EQ(MMAGetSpeakerVolume(static_cast<uint32_t>(speaker), &volume), MMA_OK);
    EXPECT_EQ(volume, 40u);
    ASSERT_EQ(MMAGetMicrophoneVolume(static_cast<uint32_t>(mic), &volume), MMA_OK);
    EXPECT_EQ(volume, 70u);
    std::string out;
    ASSERT_EQ(server->pactl({"get-sink-volume", server->sink()}, &out), 0);
    EXPECT_NE(out.find("40%"), std::string::npos) << out;
    EXPECT_EQ(MMASetSpeakerVolume(static_cast<uint32_t>(speaker), 101), MMA_ERR_PARAM);
    EXPECT_EQ(MMASetSpeakerVolume(99, 50), MMA_ERR_PARAM);
    EXPECT_EQ(MMAGetMicrophoneVolume(99, &volume), MMA_ERR_PARAM);

    // The mutes of the selected devices (the defaults: the speaker sink and its monitor).
    int32_t mute = -1;
    ASSERT_EQ(MMASetSpkDevMute(1), MMA_OK);
    ASSERT_EQ(MMAGetSpkDevMute(&mute), MMA_OK);
    EXPECT_EQ(mute, 1);
    ASSERT_EQ(server->pactl({"get-sink-mute", server->sink()}, &out), 0);
    EXPECT_NE(out.find("yes"), std::string::npos) << out;
    ASSERT_EQ(MMASetSpkDevMute(0), MMA_OK);
    ASSERT_EQ(MMAGetSpkDevMute(&mute), MMA_OK);
    EXPECT_EQ(mute, 0);
    SelectMicrophone();
    ASSERT_EQ(MMASetMicDevMute(1), MMA_OK);
    ASSERT_EQ(server->pactl({"get-source-mute", "mic_sink.monitor"}, &out), 0);
    EXPECT_NE(out.find("yes"), std::string::npos) << out;
    ASSERT_EQ(MMAGetMicDevMute(&mute), MMA_OK);
    EXPECT_EQ(mute, 1);
}

TEST_F(CallAudioEngineDevices, ANewSinkRaisesTheOutputDeviceEvent) {
    struct Seen {
        std::mutex lock;
        std::vector<std::pair<void*, uint32_t>> events;
    } seen;
    ASSERT_EQ(MMASetCallback(
                  [](void* handle, uint32_t id, void* user, void*, uint32_t) -> int32_t {
                      auto* s = static_cast<Seen*>(user);
                      std::lock_guard<std::mutex> hold(s->lock);
                      s->events.emplace_back(handle, id);
                      return 0;
                  },
                  &seen),
              MMA_OK);
    uint32_t count = 0;
    ASSERT_EQ(MMAGetNumDevices(MMA_DEVICE_OUTPUT, &count), MMA_OK); // connects and starts watching
    ASSERT_TRUE(server->addNullSink("late_sink", 48000, 2));
    bool output = false;
    for (int i = 0; i < 200 && !output; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> hold(seen.lock);
        for (auto& [handle, id] : seen.events) output = output || (id == MMA_EVENT_OUTPUT_DEVICES && handle == nullptr);
    }
    EXPECT_TRUE(output);
    MMASetCallback(nullptr, nullptr);
}

// The play-back stream of a playing channel reopened, and moved to another sink: each waits for the device's
// current write, not for the device thread to let go of its stream, which it takes again at once after each write.
TEST_F(CallAudioEngineDevices, ThePlayingSpeakerIsReopenedAtOnce) {
    const int mic = ListIndex(*server, false, "mic_sink");
    ASSERT_GE(mic, 0);
    uint16_t port = 0;
    void* pre = nullptr;
    void* h = OpenReceiver(0, &port, &pre);
    ASSERT_NE(h, nullptr);
    // A null sink left alone renders up to 2 s ahead, and a write to it then blocks that long; a real device takes
    // a frame at a time, as the sink does while this reader holds it to 20 ms.
    Parec reader(server->monitor(), "/dev/null", 20);
    ASSERT_EQ(MMAStart(h, MMA_SWITCH_RECV), MMA_OK); // plays silence until sound comes
    std::chrono::steady_clock::duration waited{};
    for (int i = 0; i < 10; ++i) {
        // The device thread's writes block only once the stream's buffer is full.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(MMAResetOutputDevice(h), MMA_OK) << "reset " << i;
        waited += std::chrono::steady_clock::now() - start;
    }
    // The old wait for the stream's lock took seconds to minutes.
    EXPECT_LT(waited, std::chrono::seconds(10));
    tagMMADEVICE device{};
    device.ulChangeMask = 0x1000;
    device.ulPlaybackIndex = static_cast<uint32_t>(mic);
    ASSERT_EQ(MMAModifyDevice(h, &device), MMA_OK);

    // The one stream plays on mic_sink: the second field of its short line is that sink's number.
    std::string sinkList, inputs;
    ASSERT_EQ(server->pactl({"list", "short", "sinks"}, &sinkList), 0);
    ASSERT_EQ(server->pactl({"list", "short", "sink-inputs"}, &inputs), 0);
    std::string micId;
    std::istringstream lines(sinkList);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string id, name;
        if (fields >> id >> name && name == "mic_sink") micId = id;
    }
    std::istringstream streams(inputs);
    std::string streamId, streamSink;
    ASSERT_TRUE(static_cast<bool>(streams >> streamId >> streamSink)) << inputs;
    EXPECT_EQ(streamSink, micId) << sinkList << inputs;
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
    EXPECT_EQ(MMAPostClose(pre), MMA_OK);
}

using CallAudioRtpSound = SoundTest;

TEST_F(CallAudioRtpSound, TheMicrophoneToneReachesThePeer) {
    ASSERT_TRUE(WriteTone(dir.file("tone.wav"), 1000, 48000, 10.0));
    PulseServer::Playback tone = server->play(dir.file("tone.wav"), "mic_sink");
    ASSERT_TRUE(tone.ok());
    SelectMicrophone();
    UdpPeer peer;
    void* h = nullptr;
    ASSERT_EQ(MMAOpenChannel(&h), MMA_OK);
    tagMMAOPENPARAMS r = Record(8, peer.port);
    ASSERT_EQ(MMAOpen(h, &r, MMA_SWITCH_SEND), MMA_OK);
    ASSERT_EQ(MMAStart(h, MMA_SWITCH_SEND), MMA_OK);
    // The null sink's monitor hands out its first sound after up to two seconds; five are collected.
    std::vector<int16_t> decoded;
    for (int i = 0; i < 250; ++i) {
        std::vector<uint8_t> packet = peer.Receive(1000);
        ASSERT_FALSE(packet.empty());
        callaudio::RtpHeader hd;
        ASSERT_EQ(callaudio::ParseRtp(packet.data(), packet.size(), &hd), callaudio::RtpParse::kOk);
        std::vector<int16_t> pcm(hd.payloadLength);
        callaudio::G711Decode(hd.payloadType, packet.data() + hd.payloadOffset, hd.payloadLength, pcm.data());
        decoded.insert(decoded.end(), pcm.begin(), pcm.end());
    }
    // The last second: the stream has settled by then.
    EXPECT_GT(TonePower(decoded.data() + decoded.size() - 8000, 8000, 8000, 1000), 0.5);
    // The level is the newest captured frame's: a loaded machine may have just captured a frame the tone had not
    // reached yet, so the test waits for one it has.
    uint32_t level = 0;
    EXPECT_TRUE(velkaro::testkit::eventually(
        [&] { return MMAGetMicInputLevel(&level) == MMA_OK && level > 10u; }, 5000))
        << level;
    // A global input mute silences what is sent.
    ASSERT_EQ(MMASetGlobalMute(1, 0, 0), MMA_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    while (!peer.Receive(0).empty()) {
    }
    std::vector<uint8_t> packet = peer.Receive(1000);
    ASSERT_EQ(packet.size(), 172u);
    std::vector<int16_t> pcm(160);
    callaudio::G711Decode(8, packet.data() + 12, 160, pcm.data());
    EXPECT_LE(*std::max_element(pcm.begin(), pcm.end()), 8);
    ASSERT_EQ(MMASetGlobalMute(0, 0, 0), MMA_OK);
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
}

TEST_F(CallAudioRtpSound, FfmpegPcmuReachesTheSpeaker) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(WriteTone(dir.file("tone.wav"), 1000, 8000, 4.0));
    uint16_t port = 0;
    void* pre = nullptr;
    void* h = OpenReceiver(0, &port, &pre);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MMAStart(h, MMA_SWITCH_RECV), MMA_OK);
    Parec parec(server->monitor(), dir.file("speaker.raw"));
    // ffmpeg packs as many samples into a packet as fit (175 ms and more): the engine plays any length.
    ASSERT_EQ(RunShell("timeout 20 ffmpeg -re -i " + dir.file("tone.wav") +
                       " -ar 8000 -ac 1 -acodec pcm_mulaw -f rtp rtp://127.0.0.1:" + std::to_string(port)),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    parec.Stop();
    tagMMACHANNELSTATIS st{};
    ASSERT_EQ(MMAGetChannelStatis(h, &st), MMA_OK);
    EXPECT_GE(st.ulRecvPackets, 20u);
    EXPECT_EQ(st.ulDroppedMalformed, 0u);
    EXPECT_EQ(st.ulDroppedLate, 0u);
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
    EXPECT_EQ(MMAPostClose(pre), MMA_OK);
    std::vector<int16_t> heard = ReadRaw(dir.file("speaker.raw"));
    ASSERT_GT(heard.size(), 8000u);
    EXPECT_GT(BestTone(heard, 1000, 8000), 0.5);
}

TEST_F(CallAudioRtpSound, MalformedAndForeignPacketsAreDroppedAndCounted) {
    UdpPeer peer;
    uint16_t port = 0;
    void* pre = nullptr;
    void* h = OpenReceiver(8, &port, &pre);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MMAStart(h, MMA_SWITCH_RECV), MMA_OK);
    auto packet = [](uint8_t first, uint8_t pt, uint16_t seq, uint32_t ssrc, size_t payload) {
        std::vector<uint8_t> p(12 + payload, 0xD5);
        callaudio::WriteRtpHeader(p.data(), pt, false, seq, seq * 160u, ssrc);
        p[0] = first;
        return p;
    };
    peer.SendTo(port, std::vector<uint8_t>(5, 0x80));              // short
    peer.SendTo(port, packet(0x40, 8, 1, 0xAAAA, 160));              // version 1
    peer.SendTo(port, packet(0x80, 18, 1, 0xAAAA, 20));              // G.729: not accepted here
    peer.SendTo(port, packet(0x80, 8, 1, 0xAAAA, 0));                // no payload
    peer.SendTo(port, packet(0x80, 8, 2, 0xAAAA, 160));              // the peer, learnt
    peer.SendTo(port, packet(0x80, 8, 3, 0xBBBB, 160));              // another SSRC while the peer is live
    peer.SendTo(port, packet(0x80, 8, 3, 0xAAAA, 160));
    peer.SendTo(port, packet(0x80, 8, 3, 0xAAAA, 160));              // duplicate
    // RTCP that does not start with a report, and one that does.
    std::vector<uint8_t> sdes = {0x81, 202, 0, 1, 0, 0, 0xAA, 0xAA};
    peer.SendTo(static_cast<uint16_t>(port + 1), sdes);
    std::vector<uint8_t> rr;
    callaudio::WriteRtcpReport(rr, 0xAAAA, nullptr, nullptr, "peer");
    peer.SendTo(static_cast<uint16_t>(port + 1), rr);
    // From another address than the peer's.
    int other = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = inet_addr("127.0.0.2");
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&from), sizeof(from)), 0);
    std::vector<uint8_t> stranger = packet(0x80, 8, 4, 0xAAAA, 160);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    sendto(other, stranger.data(), stranger.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    close(other);
    tagMMACHANNELSTATIS st{};
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(MMAGetChannelStatis(h, &st), MMA_OK);
        if (st.ulRtcpPackets == 1 && st.ulDroppedForeign == 2) break;
    }
    EXPECT_EQ(st.ulDroppedMalformed, 5u); // short, version, payload type, empty, SDES first
    EXPECT_EQ(st.ulDroppedForeign, 2u);   // the other SSRC and the other address
    EXPECT_EQ(st.ulRecvPackets, 3u);
    EXPECT_EQ(st.ulDroppedLate, 1u);
    EXPECT_EQ(st.ulRtcpPackets, 1u);
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
    EXPECT_EQ(MMAPostClose(pre), MMA_OK);
}

TEST_F(CallAudioRtpSound, TwoChannelsTalkBothWaysAndRecord) {
    // Channel A sends the input file to channel B, which plays it and records what it receives; B sends what its
    // microphone hears back to A.
    ASSERT_TRUE(WriteTone(dir.file("a.wav"), 1000, 8000, 1.0));
    ASSERT_TRUE(WriteTone(dir.file("b.wav"), 600, 48000, 10.0));
    PulseServer::Playback tone = server->play(dir.file("b.wav"), "mic_sink");
    SelectMicrophone();
    uint16_t portA = 0, portB = 0;
    void* preA = PreOpen(&portA);
    void* preB = PreOpen(&portB);
    ASSERT_TRUE(preA != nullptr && preB != nullptr);
    void *a = nullptr, *b = nullptr;
    ASSERT_EQ(MMAOpenChannel(&a), MMA_OK);
    ASSERT_EQ(MMAOpenChannel(&b), MMA_OK);
    tagMMAOPENPARAMS ra = Record(8, portB, dir.file("a.wav"));
    ra.hLocalPreOpen = preA;
    tagMMAOPENPARAMS rb = Record(8, portA);
    rb.hLocalPreOpen = preB;
    ASSERT_EQ(MMAOpen(a, &ra, MMA_SWITCH_SEND | MMA_SWITCH_RECV), MMA_OK);
    ASSERT_EQ(MMAOpen(b, &rb, MMA_SWITCH_SEND | MMA_SWITCH_RECV), MMA_OK);
    MediaAudioRecordParams rec{};
    snprintf(rec.acFileName, sizeof(rec.acFileName), "%s", dir.file("b_heard.wav").c_str());
    rec.uiSwitch = MMA_SWITCH_RECV;
    tagMMARECORDPARAMS raw;
    memcpy(&raw, &rec, sizeof(raw));
    ASSERT_EQ(MMARecordStart(b, &raw), MMA_OK);
    snprintf(rec.acFileName, sizeof(rec.acFileName), "%s", dir.file("a_heard.wav").c_str());
    memcpy(&raw, &rec, sizeof(raw));
    ASSERT_EQ(MMARecordStart(a, &raw), MMA_OK);
    ASSERT_EQ(MMAStart(a, MMA_SWITCH_SEND | MMA_SWITCH_RECV), MMA_OK);
    ASSERT_EQ(MMAStart(b, MMA_SWITCH_SEND | MMA_SWITCH_RECV), MMA_OK);
    // The microphone (a monitor) starts after up to two seconds; the last of four is looked at.
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    EXPECT_EQ(MMARecordStop(a), MMA_OK);
    EXPECT_EQ(MMARecordStop(b), MMA_OK);
    EXPECT_EQ(MMARecordStop(b), MMA_OK); // nothing records: nothing to do
    tagMMACHANNELSTATIS st{};
    ASSERT_EQ(MMAGetChannelStatis(b, &st), MMA_OK);
    EXPECT_GT(st.ulRecvPackets, 150u);
    EXPECT_EQ(st.ulRecvLost, 0u);
    EXPECT_EQ(MMACloseChannel(a), MMA_OK);
    EXPECT_EQ(MMACloseChannel(b), MMA_OK);
    EXPECT_EQ(MMAPostClose(preA), MMA_OK);
    EXPECT_EQ(MMAPostClose(preB), MMA_OK);
    const struct {
        const char* file;
        double freq;
    } heard[] = {{"b_heard.wav", 1000}, {"a_heard.wav", 600}};
    for (const auto& row : heard) {
        SCOPED_TRACE(row.file);
        callaudio::WavSound got;
        ASSERT_EQ(callaudio::ReadWav(dir.file(row.file), &got), callaudio::WavRead::kOk);
        ASSERT_EQ(got.rate, 8000u);
        ASSERT_GT(got.samples.size(), 20000u);
        EXPECT_GT(TonePower(got.samples.data() + got.samples.size() - 8000, 8000, 8000, row.freq), 0.5);
    }
}

TEST_F(CallAudioRtpSound, SrtpFromFfmpegIsDecryptedAndForgeriesCounted) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(WriteTone(dir.file("tone.wav"), 1000, 8000, 2.0));
    uint16_t port = 0;
    void* pre = nullptr;
    void* h = OpenReceiver(8, &port, &pre);
    ASSERT_NE(h, nullptr);
    tagMMASRTPPARAMS srtp{};
    srtp.ulCipherType = 1;
    srtp.ulCipherKeyLen = 30;
    srtp.ulAuthType = 3;
    srtp.ulAuthTagLen = 10;
    const std::string key = "4fl6DT4Bi+DWT6MsBt5BOQ7Gda1Jiv7rtpYLOqvm";
    const uint8_t bytes[30] = {0xE1, 0xF9, 0x7A, 0x0D, 0x3E, 0x01, 0x8B, 0xE0, 0xD6, 0x4F, 0xA3, 0x2C, 0x06, 0xDE, 0x41,
                               0x39, 0x0E, 0xC6, 0x75, 0xAD, 0x49, 0x8A, 0xFE, 0xEB, 0xB6, 0x96, 0x0B, 0x3A, 0xAB, 0xE6};
    memcpy(srtp.aucKey, bytes, 30);
    ASSERT_EQ(MMAEnableSrtpInfo(h, &srtp, 0), MMA_OK);
    MediaAudioRecordParams rec{};
    snprintf(rec.acFileName, sizeof(rec.acFileName), "%s", dir.file("heard.wav").c_str());
    rec.uiSwitch = MMA_SWITCH_RECV;
    tagMMARECORDPARAMS raw;
    memcpy(&raw, &rec, sizeof(raw));
    ASSERT_EQ(MMARecordStart(h, &raw), MMA_OK);
    ASSERT_EQ(MMAStart(h, MMA_SWITCH_RECV), MMA_OK);
    const std::string send = "timeout 20 ffmpeg -re -i " + dir.file("tone.wav") +
                             " -ar 8000 -ac 1 -acodec pcm_alaw -packetsize 172 -f rtp -srtp_out_suite "
                             "AES_CM_128_HMAC_SHA1_80 -srtp_out_params ";
    ASSERT_EQ(RunShell(send + key + " srtp://127.0.0.1:" + std::to_string(port)), 0);
    tagMMACHANNELSTATIS st{};
    ASSERT_EQ(MMAGetChannelStatis(h, &st), MMA_OK);
    EXPECT_GE(st.ulRecvPackets, 90u);
    EXPECT_EQ(st.ulDroppedAuth, 0u);
    // The same stream under another key: every packet fails its authentication.
    ASSERT_EQ(RunShell("timeout 20 ffmpeg -re -t 0.5 -i " + dir.file("tone.wav") +
                       " -ar 8000 -ac 1 -acodec pcm_alaw -packetsize 172 -f rtp -srtp_out_suite "
                       "AES_CM_128_HMAC_SHA1_80 -srtp_out_params AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA srtp://127.0.0.1:" +
                       std::to_string(port)),
              0);
    tagMMACHANNELSTATIS after{};
    ASSERT_EQ(MMAGetChannelStatis(h, &after), MMA_OK);
    EXPECT_EQ(after.ulRecvPackets, st.ulRecvPackets);
    EXPECT_GE(after.ulDroppedAuth, 20u);
    EXPECT_EQ(MMARecordStop(h), MMA_OK);
    EXPECT_EQ(MMACloseChannel(h), MMA_OK);
    EXPECT_EQ(MMAPostClose(pre), MMA_OK);
    callaudio::WavSound got;
    ASSERT_EQ(callaudio::ReadWav(dir.file("heard.wav"), &got), callaudio::WavRead::kOk);
    ASSERT_GT(got.samples.size(), 8000u);
    EXPECT_GT(TonePower(got.samples.data() + 2000, 8000, 8000, 1000), 0.5);
}

using CallAudioEngineSound = SoundTest;

TEST_F(CallAudioEngineSound, PlayFilePlaysOnTheSpeakerAndEnds) {
    ASSERT_TRUE(WriteTone(dir.file("ring.wav"), 1000, 16000, 0.6));
    struct Ends {
        std::mutex lock;
        std::vector<uint32_t> handles;
    } ends;
    ASSERT_EQ(MMASetCallback(
                  [](void* handle, uint32_t id, void* user, void* param, uint32_t len) -> int32_t {
                      if (id != MMA_EVENT_PLAY_FILE_END || handle != nullptr || len != 4) return 0;
                      auto* e = static_cast<Ends*>(user);
                      uint32_t played = 0;
                      memcpy(&played, param, 4);
                      std::lock_guard<std::mutex> hold(e->lock);
                      e->handles.push_back(played);
                      return 0;
                  },
                  &ends),
              MMA_OK);
    Parec parec(server->monitor(), dir.file("speaker.raw"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tagMMAPLAYFILE file{};
    snprintf(file.acFileName, sizeof(file.acFileName), "%s", dir.file("ring.wav").c_str());
    file.uiLoops = 1; // twice
    uint32_t handle = 0;
    ASSERT_EQ(MMAPlayFile(&handle, &file), MMA_OK);
    EXPECT_NE(handle, 0u);
    bool ended = false;
    for (int i = 0; i < 400 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> hold(ends.lock);
        ended = !ends.handles.empty();
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(ends.handles[0], handle);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    parec.Stop();
    std::vector<int16_t> heard = ReadRaw(dir.file("speaker.raw"));
    ASSERT_GT(heard.size(), 8000u);
    EXPECT_GT(BestTone(heard, 1000), 0.5);
    // A stop of a file that ended, a file that is not PCM, a file that is not there.
    EXPECT_EQ(MMAPlayFile(&handle, nullptr), MMA_ERR_PARAM);
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("text.wav"), "RIFF\x10\0\0\0WAVEjunk"));
    snprintf(file.acFileName, sizeof(file.acFileName), "%s", dir.file("text.wav").c_str());
    EXPECT_EQ(MMAPlayFile(&handle, &file), MMA_ERR_FILE);
    snprintf(file.acFileName, sizeof(file.acFileName), "%s", dir.file("none.wav").c_str());
    EXPECT_EQ(MMAPlayFile(&handle, &file), MMA_ERR_FILE);
    MMASetCallback(nullptr, nullptr);
}

TEST_F(CallAudioEngineSound, AFileStoppedEarlySendsNoEnd) {
    ASSERT_TRUE(WriteTone(dir.file("long.wav"), 1000, 8000, 5.0));
    std::atomic<int> events{0};
    ASSERT_EQ(MMASetCallback(
                  [](void*, uint32_t id, void* user, void*, uint32_t) -> int32_t {
                      if (id == MMA_EVENT_PLAY_FILE_END) ++*static_cast<std::atomic<int>*>(user);
                      return 0;
                  },
                  &events),
              MMA_OK);
    tagMMAPLAYFILE file{};
    snprintf(file.acFileName, sizeof(file.acFileName), "%s", dir.file("long.wav").c_str());
    uint32_t handle = 0;
    ASSERT_EQ(MMAPlayFileEx(&handle, &file), MMA_OK); // into channels only: none sends, so it waits
    uint32_t local = 0;
    file.uiLoops = 0xFFFFFFFF;
    ASSERT_EQ(MMAPlayFile(&local, &file), MMA_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(MMAPlayFileEx(&handle, nullptr), MMA_OK);
    EXPECT_EQ(MMAPlayFile(&local, nullptr), MMA_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(events.load(), 0);
    MMASetCallback(nullptr, nullptr);
}

} // namespace
} // namespace callaudio_test
