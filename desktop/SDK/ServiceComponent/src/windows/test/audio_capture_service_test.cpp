// The Windows form of the system-sound capture over the sound layer, against a PulseAudio server of the test's
// own playing a 1 kHz tone; packets are seen where they reach the projection client (audio_probe.h).
#include "AudioCaptureService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "AudioPacket.h"
#include "DataCapture.h"
#include "audio_probe.h"
#include "plumet/DeviceGlobals.h"
#include "testkit/pulse.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"

namespace {

using velkaro::testkit::eventually;
using velkaro::testkit::PulseServer;

TEST(AudioCaptureServicePacket, HeaderNumbersAndTimes) {
    plumet::audio::AudioPacketCounter counter;
    uint8_t packet[plumet::audio::kPacketBytes];
    std::memset(packet, 0xAB, sizeof(packet));
    counter.writeNextHeader(packet);
    const uint8_t first[12] = {0, 0, 1, 0, 0x40, 0x0B, 0, 0, 0, 0, 0, 0};  // 1 and 2,880
    EXPECT_EQ(std::memcmp(packet, first, 12), 0);
    EXPECT_EQ(packet[12], 0xAB);  // the payload is not touched
    for (int i = 2; i <= 10; ++i) counter.writeNextHeader(packet);
    const uint8_t tenth[12] = {0, 0, 10, 0, 0x80, 0x70, 0, 0, 0, 0, 0, 0};  // 10 and 28,800
    EXPECT_EQ(std::memcmp(packet, tenth, 12), 0);
    for (int i = 11; i <= 65535; ++i) counter.writeNextHeader(packet);
    EXPECT_EQ(packet[2] | (packet[3] << 8), 65535);
    counter.writeNextHeader(packet);
    EXPECT_EQ(packet[2] | (packet[3] << 8), 0);  // wraps
    const uint32_t time = packet[4] | (packet[5] << 8) | (packet[6] << 16) | (uint32_t(packet[7]) << 24);
    EXPECT_EQ(time, 65536u * 2880u);
}

TEST(AudioCaptureServiceUnits, ChunksRatesAndTheCacheLimit) {
    struct Case {
        uint32_t rate, frames, index;
    } cases[] = {{8000, 80, 0},   {16000, 160, 1}, {22050, 441, 2}, {32000, 320, 3},
                 {44100, 441, 4}, {48000, 480, 5}, {96000, 960, 6}, {11025, 110, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(CAudioCaptureImpl::ChunkFrames(c.rate), c.frames);
        EXPECT_EQ(CAudioCaptureImpl::RateIndex(c.rate), c.index);
    }
    CAudioCaptureImpl impl;
    for (uint32_t i = 0; i < 1300; ++i) {
        const uint8_t chunk[4] = {uint8_t(i), uint8_t(i >> 8), 0, 0};
        impl.PushAudioCache(chunk, sizeof(chunk));
    }
    EXPECT_EQ(impl.CacheSize(), CAudioCaptureImpl::kMaxCacheEntries);
    uint8_t* bytes = nullptr;
    size_t count = 0;
    ASSERT_TRUE(impl.TakeAudioCache(&bytes, &count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 100);  // the hundred oldest went
    std::free(bytes);
    impl.ClearAudioCache();
    EXPECT_EQ(impl.CacheSize(), 0u);
    EXPECT_FALSE(impl.TakeAudioCache(&bytes, &count));
}

TEST(AudioCaptureServiceUnits, WithoutAServerStartFailsAndStopDoesNothing) {
    velkaro::testkit::TempDir dir;
    setenv("PULSE_SERVER", ("unix:" + dir.file("none")).c_str(), 1);
    CAudioCaptureService* service = CAudioCaptureService::GetInstance();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(CAudioCaptureService::GetInstance(), service);
    service->StopCaptureAudio();  // never started: nothing
    EXPECT_FALSE(service->StartCaptureAudio());
    EXPECT_FALSE(service->Engine()->IsRunning());
    EXPECT_FALSE(service->Engine()->IsInitialised());
    service->StopCaptureAudio();
    unsetenv("PULSE_SERVER");
}

struct Live {
    const char* name;
    int rate;
    int channels;
    const char* format;
    // The output's channel map (null: the server's default for the count), and the one channel the tone plays on
    // (-1: every channel).
    const char* channelMap = nullptr;
    int toneChannel = -1;
};

void PrintTo(const Live& live, std::ostream* os) { *os << live.name; }

class AudioCaptureServiceLive : public ::testing::TestWithParam<Live> {};

// The packets of one run, from the first on: numbers consecutive, times 2,880 per number, a clean 1 kHz.
void CheckRun(const std::vector<audio_probe::Packet>& got) {
    ASSERT_GE(got.size(), 8u);
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(got[i].bytes.size(), plumet::audio::kPacketBytes);
        if (i > 0) {
            EXPECT_EQ(got[i].number(), static_cast<uint16_t>(got[i - 1].number() + 1));
        }
        EXPECT_EQ(got[i].time(), static_cast<uint32_t>(got[i].number()) * 2880u);
    }
    // The tone has reached the sink well before the last packets.
    for (size_t i = got.size() - 3; i < got.size(); ++i) EXPECT_GT(audio_probe::tone1k(got[i]), 0.9) << i;
}

TEST_P(AudioCaptureServiceLive, SendsTheToneInNumberedPackets) {
    VELKARO_REQUIRE_PULSE();
    const Live& p = GetParam();
    const std::string map = p.channelMap != nullptr ? p.channelMap : "";
    PulseServer pulse(PulseServer::Options{p.rate, p.channels, p.format, "speakers", map});
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    velkaro::testkit::TempDir dir;
    std::vector<double> tones(static_cast<size_t>(p.channels), p.toneChannel < 0 ? 1000 : 0);
    if (p.toneChannel >= 0) tones[static_cast<size_t>(p.toneChannel)] = 1000;
    ASSERT_TRUE(velkaro::testkit::writeChannelTonesWav(dir.file("tone.wav"), p.rate, tones, 20.0));
    auto playback = pulse.play(dir.file("tone.wav"), "", map);
    ASSERT_TRUE(playback.ok());
    audio_probe::start();
    CAudioCaptureService* service = CAudioCaptureService::GetInstance();
    ASSERT_TRUE(service->StartCaptureAudio());
    EXPECT_TRUE(service->StartCaptureAudio());  // a second start runs nothing more
    EXPECT_TRUE(eventually([] { return audio_probe::count() >= 12; }, 10000));
    service->StopCaptureAudio();
    audio_probe::stop();
    EXPECT_FALSE(service->Engine()->IsRunning());
    CheckRun(audio_probe::packets());
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioCaptureServiceLive,
                         ::testing::Values(Live{"FloatStereo48k", 48000, 2, "float32le"},
                                           Live{"Stereo44k1", 44100, 2, "s16le"},
                                           Live{"Stereo22k05", 22050, 2, "s16le"},
                                           Live{"Surround48k", 48000, 6, "s16le"},
                                           Live{"Surround96k", 96000, 6, "float32le"},
                                           Live{"Mono16k", 16000, 1, "s16le"},
                                           // The centre of a 5.1 output alone: it reaches the terminal in the fold.
                                           Live{"CentreOf51At44k1", 44100, 6, "s16le", audio_probe::kSurround51,
                                                audio_probe::kSurroundCentre}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioCaptureServiceLive, MutingStopsPacketsWhileNumbersRunOn) {
    VELKARO_REQUIRE_PULSE();
    PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    velkaro::testkit::TempDir dir;
    ASSERT_TRUE(velkaro::testkit::writeToneWav(dir.file("tone.wav"), 1000, 48000, 2, 30.0));
    auto playback = pulse.play(dir.file("tone.wav"));
    audio_probe::start();
    CAudioCaptureService* service = CAudioCaptureService::GetInstance();
    const auto& counter = plumet::audio::ProcessPacketCounter();
    ASSERT_TRUE(service->StartCaptureAudio());
    ASSERT_TRUE(eventually([] { return audio_probe::count() >= 3; }, 10000));
    ASSERT_TRUE(pulse.setSinkMute(pulse.sink(), true));
    const auto muted = std::chrono::steady_clock::now();
    // The check reads the output once a second at the lowest priority, which a loaded machine starves for
    // seconds: the deadline only bounds a failure.
    ASSERT_TRUE(eventually([&] { return service->Engine()->IsMuted(); }, 30000));
    // Every packet built from here on is built after the send thread could see the mute.
    const uint64_t seen = counter.built();
    ASSERT_TRUE(eventually([&] { return counter.built() >= seen + 12; }, 30000));
    const size_t before = audio_probe::count();
    const uint16_t lastBefore = audio_probe::packets().back().number();
    const uint64_t builtMuted = counter.built();
    // None of the numbers after the one seen at the mute went out.
    EXPECT_GE(static_cast<uint16_t>(builtMuted - lastBefore), builtMuted - seen)
        << "packets still sent " << velkaro::testkit::msSince(muted) << " ms after muting";
    ASSERT_TRUE(pulse.setSinkMute(pulse.sink(), false));
    EXPECT_TRUE(eventually([&] { return audio_probe::count() > before; }, 30000));
    service->StopCaptureAudio();
    audio_probe::stop();
    const auto got = audio_probe::packets();
    ASSERT_GT(got.size(), before);
    // The numbers built while muted were used up unsent.
    EXPECT_GE(static_cast<uint16_t>(got[before].number() - lastBefore), 12);
    EXPECT_EQ(got[before].time(), static_cast<uint32_t>(got[before].number()) * 2880u);
}

TEST(AudioCaptureServiceLive, AnUnknownRateEndsTheCaptureAlone) {
    VELKARO_REQUIRE_PULSE();
    PulseServer pulse(PulseServer::Options{11025, 2, "s16le", "odd"});
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    audio_probe::start();
    CAudioCaptureService* service = CAudioCaptureService::GetInstance();
    ASSERT_TRUE(service->StartCaptureAudio());
    // The resampler refuses 11,025 Hz: the capture thread ends, the others run on until the stop.
    EXPECT_TRUE(eventually([&] { return !service->Engine()->IsCapturing(); }, 5000));
    EXPECT_TRUE(service->Engine()->IsRunning());
    service->StopCaptureAudio();
    audio_probe::stop();
    EXPECT_EQ(audio_probe::count(), 0u);
}

TEST(AudioCaptureServiceLive, NothingIsSentWhenTheTerminalTakesNoSound) {
    VELKARO_REQUIRE_PULSE();
    PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    g_needAudioCap.store(0);
    audio_probe::start();
    CAudioCaptureService* service = CAudioCaptureService::GetInstance();
    ASSERT_TRUE(service->StartCaptureAudio());
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));  // the null sink's first block, and a few more
    service->StopCaptureAudio();
    audio_probe::stop();
    g_needAudioCap.store(1);
    EXPECT_EQ(audio_probe::count(), 0u);
}

}  // namespace

namespace {

TEST(AudioCaptureServiceLive, TheScreenCaptureStartsAndStopsIt) {
    VELKARO_REQUIRE_PULSE();
    PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    CAudioCaptureService* service = CAudioCaptureService::GetInstance();
    DataCapture* capture = DataCapture::GetInstance();
    g_needAudioCap.store(0);
    capture->StartCapture();
    EXPECT_FALSE(service->Engine()->IsRunning());  // the terminal takes no sound
    g_needAudioCap.store(1);
    capture->StartCapture();
    EXPECT_TRUE(service->Engine()->IsRunning());
    capture->onDestory();
    capture->ClearCaptureImageQuene();
    EXPECT_FALSE(service->Engine()->IsRunning());
}

}  // namespace
