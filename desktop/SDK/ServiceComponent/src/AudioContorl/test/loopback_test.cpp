// The audio loopback: the ring buffer's span and its road to the terminal, the engine over the default output's
// monitor of a PulseAudio server of the test's own, and the controller with its defaults and device switch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AppController.h"
#include "AudioPacket.h"
#include "AudioRingBuffer.h"
#include "AudioSwitch.h"
#include "AudioThruEngine.h"
#include "audio_probe.h"
#include "plumet/DeviceGlobals.h"
#include "system_sound/system_sound.h"
#include "testkit/pulse.h"
#include "testkit/tempdir.h"
#include "testkit/threads.h"
#include "testkit/timing.h"

namespace {

using velkaro::testkit::eventually;
using velkaro::testkit::PulseServer;

// Stereo float frames whose left sample is the frame's time and right its negative (scaled into ±1).
std::vector<float> Frames(int64_t from, uint32_t n) {
    std::vector<float> v;
    for (uint32_t i = 0; i < n; ++i) {
        v.push_back(static_cast<float>(from + i) / 1000.0f);
        v.push_back(-static_cast<float>(from + i) / 1000.0f);
    }
    return v;
}

TEST(AudioRingBufferSpan, StoreAndFetchKeepTheirSpan) {
    AudioRingBuffer ring(8, 100);
    std::vector<float> out(2 * 100, 7.0f);
    EXPECT_EQ(ring.StartTime(), 0);
    EXPECT_EQ(ring.EndTime(), 0);
    EXPECT_EQ(ring.Fetch(out.data(), 10, 0), 10);  // empty: beyond the (empty) end, nothing copied
    EXPECT_EQ(out[0], 7.0f);

    // A first block at time 0 is a block, not "empty".
    ASSERT_EQ(ring.Store(Frames(0, 10).data(), 10, 0), AudioRingBuffer::kOK);
    EXPECT_EQ(ring.StartTime(), 0);
    EXPECT_EQ(ring.EndTime(), 10);
    ASSERT_EQ(ring.Store(Frames(10, 10).data(), 10, 10), AudioRingBuffer::kOK);
    EXPECT_EQ(ring.Fetch(out.data(), 4, 2), 14);
    EXPECT_EQ(out[0], 0.002f);
    EXPECT_EQ(out[7], -0.005f);

    struct Case {
        const char* what;
        int64_t t;
        uint32_t n;
        int64_t expected;
    } fetches[] = {{"within", 16, 4, 0}, {"beyond the end", 18, 4, 2}, {"far beyond", 50, 10, 40}};
    for (const auto& c : fetches) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ring.Fetch(out.data(), c.n, c.t), c.expected);
    }

    // A gap is zeroed; the span keeps at most the capacity, wrapping in the buffer.
    ASSERT_EQ(ring.Store(Frames(30, 10).data(), 10, 30), AudioRingBuffer::kOK);
    EXPECT_EQ(ring.Fetch(out.data(), 10, 20), 10);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(out[i], 0.0f) << i;
    for (int64_t t = 40; t < 200; t += 40) ASSERT_EQ(ring.Store(Frames(t, 40).data(), 40, t), AudioRingBuffer::kOK);
    EXPECT_EQ(ring.StartTime(), 100);
    EXPECT_EQ(ring.EndTime(), 200);
    EXPECT_EQ(ring.Fetch(out.data(), 10, 95), -5);  // before the span: nothing copied
    ASSERT_EQ(ring.Fetch(out.data(), 100, 100), 0);
    for (int i = 0; i < 100; ++i) ASSERT_FLOAT_EQ(out[2 * i], (100 + i) / 1000.0f) << i;

    // A block partly older than the span keeps only its part inside.
    ASSERT_EQ(ring.Store(Frames(500, 20).data(), 20, 90), AudioRingBuffer::kOK);
    EXPECT_EQ(ring.StartTime(), 100);
    ASSERT_EQ(ring.Fetch(out.data(), 2, 100), 98);
    EXPECT_FLOAT_EQ(out[0], 0.510f);  // frame 10 of that block sits at time 100

    // A jump beyond the capacity restarts the span; a block above the capacity is refused.
    ASSERT_EQ(ring.Store(Frames(300, 10).data(), 10, 300), AudioRingBuffer::kOK);
    EXPECT_EQ(ring.StartTime(), 300);
    EXPECT_EQ(ring.EndTime(), 310);
    EXPECT_EQ(ring.Store(Frames(0, 101).data(), 101, 310), AudioRingBuffer::kTooMuch);
    EXPECT_EQ(ring.EndTime(), 310);
    ring.Clear();
    EXPECT_EQ(ring.EndTime(), 0);
}

struct ProbeScope {
    ProbeScope() { audio_probe::start(); }
    ~ProbeScope() { audio_probe::stop(); }
};

TEST(AudioRingBufferQueue, BlocksGoOutOnlyWhileSharingWithSound) {
    ProbeScope probe;
    AudioRingBuffer ring(8, 4096);
    // A fetch of 256 frames: left ramps, right holds values around full scale.
    std::vector<float> frames;
    for (int i = 0; i < 256; ++i) {
        frames.push_back(i == 0 ? 1.0f : i == 1 ? -1.0f : i == 2 ? 2.5f : i == 3 ? -3.0f : 0.5f);
        frames.push_back(static_cast<float>(i) / 256.0f);
    }
    ASSERT_EQ(ring.Store(frames.data(), 256, 1000), AudioRingBuffer::kOK);
    std::vector<float> out(512);
    ASSERT_EQ(ring.Fetch(out.data(), 256, 1000), 0);
    EXPECT_EQ(ring.QueuedBlocks(), 0u);  // paused from construction
    EXPECT_TRUE(ring.Sending());          // the sender starts with the first fetch all the same
    ring.setAudioPauseFlag(false);
    g_needAudioCap.store(0);
    ASSERT_EQ(ring.Fetch(out.data(), 256, 1000), 0);
    EXPECT_EQ(ring.QueuedBlocks(), 0u);  // the terminal takes no sound
    g_needAudioCap.store(1);
    // 45 blocks make a packet: eleven fetches of four blocks and one more block.
    for (int i = 0; i < 11; ++i) ASSERT_EQ(ring.Fetch(out.data(), 256, 1000), 0);
    ASSERT_EQ(ring.Fetch(out.data(), 64, 1000), 192);
    ASSERT_TRUE(eventually([] { return audio_probe::count() == 1; }));
    const auto packet = audio_probe::packets()[0];
    ASSERT_EQ(packet.bytes.size(), plumet::audio::kPacketBytes);
    EXPECT_EQ(packet.time(), static_cast<uint32_t>(packet.number()) * 2880u);
    auto sample = [&](size_t frame, int channel) {
        const size_t at = 12 + frame * 4 + channel * 2;
        return static_cast<int16_t>(packet.bytes[at] | (packet.bytes[at + 1] << 8));
    };
    struct Case {
        size_t frame;
        int channel;
        int16_t expected;
    } cases[] = {{0, 0, 32767}, {1, 0, -32767}, {2, 0, 32767}, {3, 0, -32767}, {4, 0, 16383},
                 {0, 1, 0},     {128, 1, 16383}, {255, 1, 32639}, {256, 1, 0},  {2816, 0, 32767}, {2879, 0, 16383}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(sample(c.frame, c.channel), c.expected);
    }
    ring.setAudioPauseFlag(true);
    ASSERT_EQ(ring.Fetch(out.data(), 256, 1000), 0);
    EXPECT_EQ(ring.QueuedBlocks(), 0u);
}

// A live share never lets its sound fall behind: a stretch the fetches leave out (the engine read it away behind
// the recording) and a packet that waited too long go unsent, their numbers passed over, so that the terminal counts
// them lost and keeps its time; the share's end leaves nothing of it for the next one.
// Each packet tells when its first frame played, by the recording's clock, however late it was fetched; without a
// clock (none noted yet, or cleared with the ring) it tells none.
TEST(AudioRingBufferQueue, EachPacketTellsWhenItsFirstFramePlayed) {
    ProbeScope probe;
    constexpr uint32_t kPacket = AudioRingBuffer::kPacketFrames;
    AudioRingBuffer ring(8, 48000);
    ring.setAudioPauseFlag(false);
    g_needAudioCap.store(1);
    const std::vector<float> frames(4 * kPacket * 2, 0.25f);
    std::vector<float> out(kPacket * 2);
    ASSERT_EQ(ring.Store(frames.data(), 3 * kPacket, 0), AudioRingBuffer::kOK);
    ASSERT_GE(ring.Fetch(out.data(), kPacket, 0), 0);
    // The frame after the third packet was recorded at 5 s: the second packet began 120 ms before, the third 60.
    ring.NoteRecorded(3 * kPacket, 5000000, 48000);
    ASSERT_GE(ring.Fetch(out.data(), kPacket, kPacket), 0);
    ASSERT_GE(ring.Fetch(out.data(), kPacket, 2 * kPacket), 0);
    ASSERT_TRUE(eventually([] { return audio_probe::count() == 3; }));
    const auto got = audio_probe::packets();
    EXPECT_EQ(got[0].playedMs, 0u) << "fetched before the recording's clock was known";
    EXPECT_EQ(got[1].playedMs, 4880u);
    EXPECT_EQ(got[2].playedMs, 4940u);
    ring.Clear();
    ASSERT_EQ(ring.Store(frames.data(), kPacket, 0), AudioRingBuffer::kOK);
    ASSERT_GE(ring.Fetch(out.data(), kPacket, 0), 0);
    ASSERT_TRUE(eventually([] { return audio_probe::count() == 4; }));
    EXPECT_EQ(audio_probe::packets()[3].playedMs, 0u) << "a cleared ring's clock is a new recording's";
}

TEST(AudioRingBufferQueue, SoundTooLateOrLeftOutGoesUnsentAndItsNumbersArePassedOver) {
    ProbeScope probe;
    g_needAudioCap.store(1);
    AudioRingBuffer ring(8, 1 << 20);
    ring.setAudioPauseFlag(false);
    const uint32_t packet = AudioRingBuffer::kPacketFrames;
    std::vector<float> out(2 * packet);
    // Fetches of a whole packet from time `at`, stored first.
    const auto fetch = [&](int64_t at) {
        const std::vector<float> in = Frames(at, packet);
        ASSERT_EQ(ring.Store(in.data(), packet, at), AudioRingBuffer::kOK);
        ASSERT_GE(ring.Fetch(out.data(), packet, at), 0);
    };
    ASSERT_NO_FATAL_FAILURE(fetch(0));
    ASSERT_TRUE(eventually([] { return audio_probe::count() == 1; }));
    const uint16_t first = audio_probe::packets()[0].number();
    // Half a packet, then ten packets' time left out, then a whole one: the half's whole blocks and the time go
    // unsent, and the next packet's number passes over as many packets as they make, to the nearest.
    const std::vector<float> half = Frames(packet, packet / 2);
    ASSERT_EQ(ring.Store(half.data(), packet / 2, packet), AudioRingBuffer::kOK);
    ASSERT_GE(ring.Fetch(out.data(), packet / 2, packet), 0);
    ASSERT_NO_FATAL_FAILURE(fetch(11 * packet + packet / 2));
    ASSERT_TRUE(eventually([] { return audio_probe::count() == 2; }));
    const uint64_t left = packet / 2 / AudioRingBuffer::kBlockFrames * AudioRingBuffer::kBlockFrames + 10 * packet;
    const auto second = static_cast<uint16_t>(first + 1 + (left + packet / 2) / packet);
    EXPECT_EQ(audio_probe::packets()[1].number(), second) << "the left-out time passed over";
    EXPECT_EQ(audio_probe::packets()[1].time(), static_cast<uint32_t>(second) * packet);
    EXPECT_EQ(ring.DroppedFrames(), left);
    // A packet that waited longer than the bound goes unsent; the next one in time goes, its number one further.
    ring.setMostLateMs(0);
    ASSERT_NO_FATAL_FAILURE(fetch(12 * packet + packet / 2));
    ASSERT_TRUE(eventually([&] { return ring.DroppedFrames() == left + packet; }));
    ring.setMostLateMs(AudioRingBuffer::kMostLateMs);
    ASSERT_NO_FATAL_FAILURE(fetch(13 * packet + packet / 2));
    ASSERT_TRUE(eventually([] { return audio_probe::count() == 3; }));
    EXPECT_EQ(audio_probe::packets()[2].number(), static_cast<uint16_t>(second + 2));
    // The share's end: half a packet of it is left (at a quarter of full scale); the next share's first packet
    // (at half of it) holds none of it.
    const std::vector<float> quarter(packet, 0.25f), halfScale(2 * packet, 0.5f);
    ASSERT_EQ(ring.Store(quarter.data(), packet / 2, 14 * packet + packet / 2), AudioRingBuffer::kOK);
    ASSERT_GE(ring.Fetch(out.data(), packet / 2, 14 * packet + packet / 2), 0);
    ring.setAudioPauseFlag(true);
    ring.setAudioPauseFlag(false);
    ASSERT_EQ(ring.Store(halfScale.data(), packet, 15 * packet), AudioRingBuffer::kOK);
    ASSERT_GE(ring.Fetch(out.data(), packet, 15 * packet), 0);
    ASSERT_TRUE(eventually([] { return audio_probe::count() == 4; }));
    const auto next = audio_probe::packets()[3].channel(0);
    EXPECT_EQ(next.front(), 16383)        << "the packet begins with the next share's first frame";
}

struct Engine {
    PulseServer pulse;
    ss_context* context = nullptr;
    ss_device_info output{}, monitor{};
    Engine() {
        ResetSharedSoundContext();
        if (!pulse.ok() || ss_open(&context) != SS_OK) return;
        ss_device_by_name(context, SS_OUTPUT, nullptr, &output);
        ss_device_by_name(context, SS_INPUT, output.monitor, &monitor);
    }
    ~Engine() {
        ss_close(context);
        ResetSharedSoundContext();
    }
};

TEST(AudioThruEngineLive, SendsTheToneOfTheDefaultOutput) {
    VELKARO_REQUIRE_PULSE();
    Engine env;
    ASSERT_TRUE(env.pulse.ok()) << env.pulse.error();
    velkaro::testkit::TempDir dir;
    ASSERT_TRUE(velkaro::testkit::writeToneWav(dir.file("tone.wav"), 1000, 48000, 2, 20.0));
    auto playback = env.pulse.play(dir.file("tone.wav"));
    AudioThruEngine engine;
    engine.Start();  // no devices yet: nothing
    EXPECT_FALSE(engine.IsRunning());
    engine.SetDevices(env.monitor.index, env.output.index);
    EXPECT_EQ(engine.GetInputDevice().LayerName(), env.pulse.monitor());
    EXPECT_EQ(engine.GetOutputNchnls(), 2);
    ProbeScope probe;
    engine.setAudioPauseFlag(false);
    engine.Start();
    ASSERT_TRUE(engine.IsRunning());
    EXPECT_EQ(engine.GetThruOffset(), 128);
    EXPECT_TRUE(eventually([] { return audio_probe::count() >= 8; }, 10000));
    // The recording and the sending each have a thread of their own, named for a host that counts its threads.
    EXPECT_NE(velkaro::testkit::threadNamed("audio_thru"), 0);
    EXPECT_NE(velkaro::testkit::threadNamed("audio_send"), 0);
    // A larger buffer sends every frame of each fetch.
    engine.SetBufferSize(512);
    EXPECT_TRUE(engine.IsRunning());
    EXPECT_EQ(engine.GetThruOffset(), 1024);
    const size_t before = audio_probe::count();
    EXPECT_TRUE(eventually([&] { return audio_probe::count() >= before + 8; }, 10000));
    EXPECT_TRUE(engine.Stop());
    EXPECT_FALSE(engine.Stop());
    EXPECT_EQ(velkaro::testkit::threadNamed("audio_thru"), 0) << "the recording ends with the stop";
    audio_probe::stop();
    const auto got = audio_probe::packets();
    ASSERT_GE(got.size(), 16u);
    for (size_t i = 1; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        // One on from the packet before, or past the numbers of what the loopback left out as too late (a loaded
        // machine's): never back, never the same.
        const auto step = static_cast<uint16_t>(got[i].number() - got[i - 1].number());
        EXPECT_TRUE(step >= 1 && step < 0x8000) << got[i - 1].number() << " then " << got[i].number();
        EXPECT_EQ(got[i].time(), static_cast<uint32_t>(got[i].number()) * 2880u);
    }
    for (size_t i : {before - 2, got.size() - 2}) EXPECT_GT(audio_probe::tone1k(got[i]), 0.9) << i;
    // Each packet tells when it played: before it was handed over, and in the first recording a packet's length
    // after each one before it in a run of consecutive numbers, without drifting (some ms either way: the server's
    // latency is measured at each read, late on a loaded machine).
    for (size_t i = 0, run = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(got[i].playedMs, 0u);
        EXPECT_LE(got[i].playedMs, got[i].handedMs);
        EXPECT_LT(got[i].handedMs - got[i].playedMs, 1000u);
        if (i == 0 || static_cast<uint16_t>(got[i].number() - got[i - 1].number()) != 1) run = i;
        if (i != run && i + 1 < before) {
            EXPECT_NEAR(static_cast<double>(got[i].playedMs) - static_cast<double>(got[run].playedMs),
                        static_cast<double>(i - run) * 60.0, 40.0);
        }
    }
}

// A tone on the centre of a 5.1 output alone reaches both sides of what is sent.
TEST(AudioThruEngineLive, SendsTheCentreOfASurroundOutput) {
    VELKARO_REQUIRE_PULSE();
    ResetSharedSoundContext();
    PulseServer pulse(PulseServer::Options{48000, 6, "s16le", "surround", audio_probe::kSurround51});
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    velkaro::testkit::TempDir dir;
    std::vector<double> tones(6, 0);
    tones[audio_probe::kSurroundCentre] = 1000;
    ASSERT_TRUE(velkaro::testkit::writeChannelTonesWav(dir.file("centre.wav"), 48000, tones, 20.0));
    auto playback = pulse.play(dir.file("centre.wav"), "", audio_probe::kSurround51);
    ss_context* context = SharedSoundContext();
    ASSERT_NE(context, nullptr);
    ss_device_info output{}, monitor{};
    ASSERT_EQ(ss_device_by_name(context, SS_OUTPUT, nullptr, &output), SS_OK);
    ASSERT_EQ(ss_device_by_name(context, SS_INPUT, output.monitor, &monitor), SS_OK);
    ProbeScope probe;
    {
        AudioThruEngine engine;
        engine.SetDevices(monitor.index, output.index);
        EXPECT_EQ(engine.GetInputDevice().mFormat.channelsPerFrame, 2u);  // recorded as its stereo fold
        EXPECT_EQ(engine.GetOutputNchnls(), 6);
        engine.setAudioPauseFlag(false);
        engine.Start();
        ASSERT_TRUE(engine.IsRunning());
        EXPECT_TRUE(eventually([] { return audio_probe::count() >= 8; }, 10000));
    }
    audio_probe::stop();
    const auto got = audio_probe::packets();
    ASSERT_GE(got.size(), 8u);
    for (int side : {0, 1}) EXPECT_GT(audio_probe::tone1k(got[got.size() - 2], side), 0.9) << side;
    ResetSharedSoundContext();
}

TEST(AudioThruEngineLive, DevicesRatesAndFailures) {
    VELKARO_REQUIRE_PULSE();
    Engine env;
    ASSERT_TRUE(env.pulse.ok()) << env.pulse.error();
    AudioDevice out(env.output.index, false);
    EXPECT_EQ(out.CountChannels(), 2);
    EXPECT_EQ(out.SetSampleRate(44100), 0);
    EXPECT_EQ(out.mFormat.sampleRate, 48000.0);  // whatever is asked
    EXPECT_TRUE(out.IsVolumeAvailableForMaster());
    out.SetVolumeScalar(0.25);
    EXPECT_NEAR(out.GetVolumeScalar(), 0.25, 1e-3);
    EXPECT_NEAR(out.GetVolumeDB(), 60 * std::log10(0.25), 0.05);
    char name[64];
    EXPECT_STRNE(out.GetName(name, sizeof(name)), "");
    AudioDevice none;
    EXPECT_EQ(none.CountChannels(), 0);
    EXPECT_EQ(none.GetVolumeScalar(), 0.0);
    EXPECT_STREQ(none.GetName(name, sizeof(name)), "");
    AudioDeviceList outputs(false), inputs(true);
    ASSERT_EQ(outputs.GetList().size(), 1u);
    EXPECT_EQ(outputs.GetList()[0].mID, env.output.index);
    ASSERT_EQ(inputs.GetList().size(), 1u);

    // A stream that cannot open (the device went away) leaves the engine stopped.
    AudioThruEngine engine;
    engine.SetDevices(env.monitor.index, env.output.index);
    ASSERT_TRUE(env.pulse.addNullSink("other", 48000, 2));
    ASSERT_EQ(env.pulse.pactl({"unload-module", "module-null-sink"}), 0);
    engine.Start();
    EXPECT_FALSE(engine.IsRunning());
}

TEST(LoopbackControllerDefaults, BufferSizeItemsAndTheDefaultsFile) {
    struct Case {
        long saved;
        int item;
    } cases[] = {{64, 0}, {128, 1}, {256, 2}, {512, 3}, {1024, 4}, {2048, 5}, {300, 0}, {0, 0}, {4096, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        EXPECT_EQ(AppController::BufferSizeItem(c.saved), c.item);
    }
    velkaro::testkit::TempDir dir;
    LoopbackDefaults defaults(dir.file("defaults"));
    EXPECT_EQ(defaults.integerForKey("2ch Buffer Size", 64), 64);
    defaults.setInteger("2ch Buffer Size", 512);
    defaults.setString("2ch Output Device", "Speakers\nwith a break");
    ASSERT_TRUE(defaults.synchronize());
    LoopbackDefaults again(dir.file("defaults"));
    EXPECT_EQ(again.integerForKey("2ch Buffer Size", 64), 512);
    EXPECT_EQ(again.stringForKey("2ch Output Device"), "Speakers with a break");
    velkaro::testkit::writeFile(dir.file("bad"), "2ch Buffer Size=12x\n");
    EXPECT_EQ(LoopbackDefaults(dir.file("bad")).integerForKey("2ch Buffer Size", 64), 64);
    EXPECT_FALSE(LoopbackDefaults(dir.file("missing/defaults")).synchronize());
}

TEST(LoopbackControllerSwitch, NoLoopbackOutputOnLinux) {
    VELKARO_REQUIRE_PULSE();
    Engine env;
    ASSERT_TRUE(env.pulse.ok()) << env.pulse.error();
    ASSERT_TRUE(env.pulse.addNullSink("second", 44100, 2));
    AudioSwitch sw;
    const AudioDeviceID before = sw.getCurrentlySelectedDeviceID(kAudioTypeOutput);
    EXPECT_EQ(before, env.output.index);
    sw.switchAudioTodefault();  // no "Soundflower (2ch)": nothing changes
    EXPECT_EQ(sw.getCurrentlySelectedDeviceID(kAudioTypeOutput), before);
    EXPECT_EQ(sw.getCurrentlySelectedDeviceID(kAudioTypeSystemOutput), before);
    EXPECT_EQ(sw.getRequestedDeviceID("Soundflower (2ch)", kAudioTypeOutput), kAudioDeviceUnknown);
    const AudioDeviceID second = sw.getRequestedDeviceID("second", kAudioTypeOutput);
    ASSERT_NE(second, kAudioDeviceUnknown);
    EXPECT_EQ(sw.getDeviceType(second), kAudioTypeOutput);
    EXPECT_EQ(sw.getNextDeviceID(before, kAudioTypeOutput), second);
    EXPECT_EQ(sw.getNextDeviceID(second, kAudioTypeOutput), before);  // the last wraps to the first
    ASSERT_TRUE(sw.setDevice(second, kAudioTypeOutput));
    std::string text;
    ASSERT_EQ(env.pulse.pactl({"get-default-sink"}, &text), 0);
    EXPECT_EQ(text, "second\n");
    EXPECT_FALSE(sw.setDevice(4242, kAudioTypeOutput));
    EXPECT_EQ(sw.getDeviceType(4242), kAudioTypeUnknown);
    struct Case {
        ASDeviceType type;
        const char* name;
    } names[] = {{kAudioTypeInput, "input"}, {kAudioTypeOutput, "output"}, {kAudioTypeSystemOutput, "system"},
                 {kAudioTypeUnknown, "unknown"}};
    for (const auto& c : names) EXPECT_STREQ(AudioSwitch::deviceTypeName(c.type), c.name);
}

// The engine records only between the capture's start and its close, for a terminal that takes sound: before,
// after and without sound no stream of the process is open on the sound server, and no recording thread runs.
TEST(LoopbackControllerLive, RecordsOnlyWhileSharingWithSoundAndFollowsTheDefaultOutput) {
    VELKARO_REQUIRE_PULSE();
    Engine env;
    ASSERT_TRUE(env.pulse.ok()) << env.pulse.error();
    ASSERT_TRUE(env.pulse.addNullSink("second", 48000, 2));
    velkaro::testkit::TempDir dir;
    velkaro::testkit::writeFile(dir.file("defaults"), "2ch Buffer Size=512\n");
    AppController* controller = AppController::getAudioInstance();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(AppController::getAudioInstance(), controller);
    controller->setDefaultsPath(dir.file("defaults"));
    controller->start();
    EXPECT_EQ(controller->loopbackName(), env.pulse.monitor());
    ASSERT_NE(gThruEngine2.load(), nullptr);
    EXPECT_EQ(gThruEngine2.load()->GetBufferSize(), 512u);
    EXPECT_EQ(gThruEngine16.load(), nullptr);
    const pid_t self = getpid();
    // The capture's start and close reach the controller's thread in order; a task run there after them sees both.
    auto settled = [&] { controller->runOnControllerThread([] {}); };
    auto recording = [&] {
        return controller->engineRunning() && env.pulse.RecordStreamsOf(self) == 1 &&
               velkaro::testkit::threadNamed("audio_thru") != 0;
    };
    // The recording's device, read on the controller's thread, which sets it (a repeated notice of the default
    // output attaches it again there at any time).
    auto recordedFrom = [&] {
        std::string name;
        controller->runOnControllerThread([&] { name = gThruEngine2.load()->GetInputDevice().LayerName(); });
        return name;
    };
    auto quiet = [&] {
        return !controller->engineRunning() && env.pulse.RecordStreamsOf(self) == 0 &&
               velkaro::testkit::threadNamed("audio_thru") == 0;
    };
    EXPECT_TRUE(quiet()) << "recording before any share";

    // The screen capture's start and close resume and pause the sending, and the recording with it.
    ScreenShootManager::setAudioControl(controller);
    velkaro::testkit::TempDir toneDir;
    ASSERT_TRUE(velkaro::testkit::writeToneWav(toneDir.file("tone.wav"), 1000, 48000, 2, 20.0));
    auto playback = env.pulse.play(toneDir.file("tone.wav"));
    ProbeScope probe;
    controller->setAudioPauseFlag(false);
    settled();
    EXPECT_TRUE(recording());
    EXPECT_TRUE(eventually([] { return audio_probe::count() >= 3; }, 10000));
    controller->setAudioPauseFlag(true);
    settled();
    EXPECT_TRUE(quiet()) << "recording after the share";

    // A new default output while nothing records: the next share records its monitor.
    ASSERT_TRUE(env.pulse.setDefaultSink("second"));
    EXPECT_TRUE(eventually([&] { return controller->loopbackName() == "second.monitor"; }, 5000));
    settled();
    EXPECT_TRUE(quiet()) << "a new default output started a recording";
    controller->setAudioPauseFlag(false);
    settled();
    EXPECT_TRUE(recording());
    EXPECT_EQ(recordedFrom(), "second.monitor");
    // A new default output during a share re-attaches the recording to its monitor.
    ASSERT_TRUE(env.pulse.setDefaultSink(env.pulse.sink()));
    EXPECT_TRUE(eventually([&] { return controller->loopbackName() == env.pulse.monitor(); }, 5000));
    settled();
    EXPECT_TRUE(recording());
    EXPECT_EQ(recordedFrom(), env.pulse.monitor());
    controller->setAudioPauseFlag(true);

    // The terminal's policy comes once the share runs, and the capture tells its start again: a terminal that
    // takes no sound ends the recording, one that takes sound starts it again.
    controller->setAudioPauseFlag(false);
    settled();
    EXPECT_TRUE(recording());
    g_needAudioCap.store(0);
    controller->setAudioPauseFlag(false);
    settled();
    EXPECT_TRUE(quiet()) << "recording for a terminal that takes no sound";
    g_needAudioCap.store(1);
    controller->setAudioPauseFlag(false);
    settled();
    EXPECT_TRUE(recording());
    controller->applicationWillTerminate();
    EXPECT_TRUE(quiet());
    LoopbackDefaults written(dir.file("defaults"));
    EXPECT_EQ(written.integerForKey("2ch Buffer Size", 0), 512);
    ScreenShootManager::setAudioControl(nullptr);
}

}  // namespace
