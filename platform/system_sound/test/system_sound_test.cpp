// The sound layer against a PulseAudio server of the test's own (testkit/pulse.h).
#include "system_sound/system_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/pulse.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"

namespace {

using velkaro::testkit::PulseServer;

struct Context {
    ss_context* c = nullptr;
    int rc = SS_ERR_FAILED;
    Context() { rc = ss_open(&c); }
    ~Context() { ss_close(c); }
};

TEST(SystemSoundLayer, WithoutAServerEveryOpenFailsClearly) {
    const char* old = std::getenv("PULSE_SERVER");
    const std::string saved = old != nullptr ? old : "";
    velkaro::testkit::TempDir dir;
    setenv("PULSE_SERVER", ("unix:" + dir.file("none")).c_str(), 1);
    ss_context* c = reinterpret_cast<ss_context*>(1);
    EXPECT_EQ(ss_open(&c), SS_ERR_NO_SERVER);
    EXPECT_EQ(c, nullptr);
    if (old != nullptr) setenv("PULSE_SERVER", saved.c_str(), 1); else unsetenv("PULSE_SERVER");
    EXPECT_EQ(ss_open(nullptr), SS_ERR_ARGUMENT);
    ss_close(nullptr);
    ss_record_close(nullptr);
    size_t n = 0;
    ss_device_info d;
    EXPECT_EQ(ss_list_devices(nullptr, SS_OUTPUT, nullptr, 0, &n), SS_ERR_ARGUMENT);
    EXPECT_EQ(ss_device_by_name(nullptr, SS_OUTPUT, nullptr, &d), SS_ERR_ARGUMENT);
    EXPECT_STREQ(ss_strerror(SS_ERR_NO_SERVER), "no sound server");
    EXPECT_STREQ(ss_strerror(99), "unknown error");
    EXPECT_EQ(ss_sample_size(SS_FORMAT_S16), 2u);
    EXPECT_EQ(ss_sample_size(SS_FORMAT_FLOAT32), 4u);
    EXPECT_EQ(ss_sample_size(SS_FORMAT_OTHER), 0u);
}

TEST(SystemSoundLayer, DefaultOutputAndItsMonitor) {
    VELKARO_REQUIRE_PULSE();
    PulseServer pulse(PulseServer::Options{44100, 2, "float32le", "speakers"});
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    Context ctx;
    ASSERT_EQ(ctx.rc, SS_OK);
    ss_device_info out{};
    ASSERT_EQ(ss_device_by_name(ctx.c, SS_OUTPUT, nullptr, &out), SS_OK);
    EXPECT_STREQ(out.name, "speakers");
    EXPECT_STREQ(out.monitor, "speakers.monitor");
    EXPECT_EQ(out.rate, 44100u);
    EXPECT_EQ(out.channels, 2u);
    EXPECT_EQ(out.format, SS_FORMAT_FLOAT32);
    EXPECT_EQ(out.monitor_of, SS_NO_INDEX);
    ss_device_info mon{};
    ASSERT_EQ(ss_device_by_name(ctx.c, SS_INPUT, out.monitor, &mon), SS_OK);
    EXPECT_EQ(mon.monitor_of, out.index);
    ss_device_info byIndex{};
    ASSERT_EQ(ss_device_by_index(ctx.c, SS_OUTPUT, out.index, &byIndex), SS_OK);
    EXPECT_STREQ(byIndex.name, "speakers");
    EXPECT_EQ(ss_device_by_name(ctx.c, SS_OUTPUT, "no_such", &byIndex), SS_ERR_NO_DEVICE);
    EXPECT_EQ(ss_device_by_index(ctx.c, SS_OUTPUT, 4242, &byIndex), SS_ERR_NO_DEVICE);
    EXPECT_EQ(ss_device_by_name(ctx.c, 7, nullptr, &byIndex), SS_ERR_ARGUMENT);
}

TEST(SystemSoundLayer, ListsSetDefaultMuteAndVolume) {
    VELKARO_REQUIRE_PULSE();
    PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    ASSERT_TRUE(pulse.addNullSink("surround", 22050, 6));
    Context ctx;
    ASSERT_EQ(ctx.rc, SS_OK);
    size_t count = 0;
    ASSERT_EQ(ss_list_devices(ctx.c, SS_OUTPUT, nullptr, 0, &count), SS_OK);
    EXPECT_EQ(count, 2u);
    std::vector<ss_device_info> list(1);
    ASSERT_EQ(ss_list_devices(ctx.c, SS_OUTPUT, list.data(), 1, &count), SS_OK);
    EXPECT_EQ(count, 2u);
    list.resize(count);
    ASSERT_EQ(ss_list_devices(ctx.c, SS_OUTPUT, list.data(), list.size(), &count), SS_OK);
    bool found = false;
    for (const auto& d : list) {
        if (std::string(d.name) == "surround") {
            found = true;
            EXPECT_EQ(d.rate, 22050u);
            EXPECT_EQ(d.channels, 6u);
            EXPECT_EQ(d.format, SS_FORMAT_S16);
        }
    }
    EXPECT_TRUE(found);
    ASSERT_EQ(ss_list_devices(ctx.c, SS_INPUT, nullptr, 0, &count), SS_OK);
    EXPECT_EQ(count, 2u);  // the two monitors

    ASSERT_EQ(ss_set_default_device(ctx.c, SS_OUTPUT, "surround"), SS_OK);
    std::string text;
    ASSERT_EQ(pulse.pactl({"get-default-sink"}, &text), 0);
    EXPECT_EQ(text, "surround\n");
    EXPECT_EQ(ss_set_default_device(ctx.c, SS_OUTPUT, "missing"), SS_ERR_NO_DEVICE);

    ss_device_info d{};
    ASSERT_TRUE(pulse.setSinkMute("surround", true));
    ASSERT_EQ(ss_device_by_name(ctx.c, SS_OUTPUT, nullptr, &d), SS_OK);
    EXPECT_EQ(d.muted, 1);
    ASSERT_EQ(ss_set_mute(ctx.c, SS_OUTPUT, nullptr, 0), SS_OK);
    text.clear();
    ASSERT_EQ(pulse.pactl({"get-sink-mute", "surround"}, &text), 0);
    EXPECT_NE(text.find("no"), std::string::npos) << text;

    ASSERT_EQ(pulse.pactl({"set-sink-volume", "surround", "100%"}), 0);
    ASSERT_EQ(ss_device_by_name(ctx.c, SS_OUTPUT, "surround", &d), SS_OK);
    EXPECT_NEAR(d.volume_scalar, 1.0, 1e-3);
    EXPECT_NEAR(d.volume_db, 0.0, 1e-3);
    ASSERT_EQ(ss_set_volume(ctx.c, SS_OUTPUT, "surround", 0.5), SS_OK);
    ASSERT_EQ(ss_device_by_name(ctx.c, SS_OUTPUT, "surround", &d), SS_OK);
    EXPECT_NEAR(d.volume_scalar, 0.5, 1e-3);
    EXPECT_NEAR(d.volume_db, 20 * std::log10(0.125), 0.05);  // the server's volume scale is cubic
    ASSERT_EQ(ss_set_volume(ctx.c, SS_OUTPUT, "surround", 0.0), SS_OK);
    ASSERT_EQ(ss_device_by_name(ctx.c, SS_OUTPUT, "surround", &d), SS_OK);
    EXPECT_EQ(d.volume_scalar, 0.0);
    EXPECT_LE(d.volume_db, -200.0);
}

TEST(SystemSoundLayer, WatchReportsDefaultOutputChangesUntilStopped) {
    VELKARO_REQUIRE_PULSE();
    PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    ASSERT_TRUE(pulse.addNullSink("second", 48000, 2));
    Context ctx;
    ASSERT_EQ(ctx.rc, SS_OK);
    struct Seen {
        std::mutex m;
        std::vector<std::string> names;
    } seen;
    auto fn = [](void* user, const char* name) {
        auto* s = static_cast<Seen*>(user);
        std::lock_guard<std::mutex> lock(s->m);
        s->names.push_back(name);
    };
    auto names = [&] {
        std::lock_guard<std::mutex> lock(seen.m);
        return seen.names;
    };
    ASSERT_EQ(ss_watch_default_output(ctx.c, fn, &seen), SS_OK);
    ASSERT_TRUE(pulse.setDefaultSink("second"));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return !names().empty(); }));
    EXPECT_EQ(names(), std::vector<std::string>{"second"});
    // A change that leaves the default alone (a volume) reports nothing.
    ASSERT_EQ(pulse.pactl({"set-sink-volume", "second", "50%"}), 0);
    ASSERT_TRUE(pulse.setDefaultSink(pulse.sink()));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return names().size() == 2; }));
    EXPECT_EQ(names()[1], pulse.sink());
    ASSERT_EQ(ss_watch_default_output(ctx.c, nullptr, nullptr), SS_OK);
    ASSERT_TRUE(pulse.setDefaultSink("second"));
    // Any report would come within the round trip of one more query.
    ss_device_info d;
    ASSERT_EQ(ss_device_by_name(ctx.c, SS_OUTPUT, nullptr, &d), SS_OK);
    EXPECT_STREQ(d.name, "second");
    EXPECT_EQ(names().size(), 2u);
}

TEST(SystemSoundLayer, RecordsTheMonitorInFixedBlocksWithPositions) {
    VELKARO_REQUIRE_PULSE();
    PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    velkaro::testkit::TempDir dir;
    ASSERT_TRUE(velkaro::testkit::writeToneWav(dir.file("tone.wav"), 1000, 48000, 2, 10.0));
    Context ctx;
    ASSERT_EQ(ctx.rc, SS_OK);
    ss_record* rec = nullptr;
    const ss_stream_spec want{48000, 2, SS_FORMAT_S16};
    ASSERT_EQ(ss_record_open(ctx.c, nullptr, &want, 480, &rec), SS_OK);
    ss_stream_spec got{};
    char name[SS_NAME_SIZE];
    ASSERT_EQ(ss_record_spec(rec, &got, name, sizeof(name)), SS_OK);
    EXPECT_EQ(got.rate, 48000u);
    EXPECT_EQ(got.channels, 2u);
    EXPECT_EQ(got.format, SS_FORMAT_S16);
    EXPECT_EQ(pulse.monitor(), name);
    auto playback = pulse.play(dir.file("tone.wav"));
    ASSERT_TRUE(playback.ok());
    std::vector<short> block(480 * 2);
    std::vector<short> left(480);
    bool heard = false;
    for (uint64_t i = 0; i < 500 && !heard; ++i) {
        uint64_t position = 99;
        ASSERT_EQ(ss_record_read(rec, block.data(), 480, &position), SS_OK);
        ASSERT_EQ(position, i * 480);
        for (size_t f = 0; f < 480; ++f) left[f] = block[2 * f];
        heard = velkaro::testkit::tonePower(left.data(), left.size(), 48000, 1000) > 0.9;
    }
    EXPECT_TRUE(heard);
    EXPECT_EQ(ss_record_read(rec, nullptr, 480, nullptr), SS_ERR_ARGUMENT);
    ss_record_close(rec);
}

// A reader that stops reading finds, once it looks again, how long ago the next frame it reads was recorded: the
// backlog the server kept for it grows as the input plays on, and reading it away brings it back down.
TEST(SystemSoundLayer, ARecordStreamTellsHowFarItsReaderIsBehind) {
    VELKARO_REQUIRE_PULSE();
    PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    Context ctx;
    ASSERT_EQ(ctx.rc, SS_OK);
    ss_record* rec = nullptr;
    const ss_stream_spec want{48000, 2, SS_FORMAT_S16};
    ASSERT_EQ(ss_record_open(ctx.c, nullptr, &want, 480, &rec), SS_OK);
    std::vector<short> block(480 * 2);
    ASSERT_EQ(ss_record_read(rec, block.data(), 480, nullptr), SS_OK);
    uint64_t us = 0;
    // Not read meanwhile: the sound the input played since waits.
    ASSERT_TRUE(velkaro::testkit::eventually(
        [&] { return ss_record_latency(rec, &us) == SS_OK && us >= 400000; }, 30000))
        << us << " µs behind";
    const uint64_t behind = us;
    // Read away at once (as much as was kept, less a little): the reader is near the input again.
    for (uint64_t f = 0; f + 4800 < behind * 48 / 1000; f += 480) ASSERT_EQ(ss_record_read(rec, block.data(), 480, nullptr), SS_OK);
    // The server's count of what waits comes with its next timing report, which a loaded machine may delay: the
    // reader reads on as the loopback does until it comes.
    EXPECT_TRUE(velkaro::testkit::eventually(
        [&] {
            return ss_record_read(rec, block.data(), 480, nullptr) == SS_OK && ss_record_latency(rec, &us) == SS_OK &&
                   us < behind / 2;
        },
        30000))
        << us << " µs behind, " << behind << " µs before reading it away";
    EXPECT_EQ(ss_record_latency(rec, nullptr), SS_ERR_ARGUMENT);
    EXPECT_EQ(ss_record_latency(nullptr, &us), SS_ERR_ARGUMENT);
    ss_record_close(rec);
}

// The amplitude (0..1 of full scale) of one frequency in one channel of interleaved stereo frames.
template <class Sample>
double Amplitude(const std::vector<Sample>& frames, int channel, double hz, double fullScale) {
    const size_t n = frames.size() / 2;
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
        const double v = frames[2 * i + channel] / fullScale;
        re += v * std::cos(2 * M_PI * hz * i / 48000);
        im += v * std::sin(2 * M_PI * hz * i / 48000);
    }
    return 2 * std::sqrt(re * re + im * im) / n;
}

// A 5.1 output with a tone of its own on each channel, and a stereo stream of its monitor: each channel comes out
// on its side (the centre on both) at its share of the usual down-mix, the LFE nowhere; full-scale sound on every
// channel at once stays within full scale.
TEST(SystemSoundLayer, AStereoStreamOfASurroundOutputIsItsFold) {
    VELKARO_REQUIRE_PULSE();
    const std::string surround = "front-left,front-right,rear-left,rear-right,front-center,lfe";
    PulseServer::Options options;
    options.channels = 6;
    options.channelMap = surround;
    PulseServer pulse(options);
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    velkaro::testkit::TempDir dir;
    const std::vector<double> tones = {300, 500, 700, 900, 1100, 100};
    ASSERT_TRUE(velkaro::testkit::writeChannelTonesWav(dir.file("tones.wav"), 48000, tones, 20.0, 0.5));
    ASSERT_TRUE(velkaro::testkit::writeChannelTonesWav(dir.file("loud.wav"), 48000, std::vector<double>(6, 400), 20.0,
                                                       1.0));
    Context ctx;
    ASSERT_EQ(ctx.rc, SS_OK);
    // Reads 100 ms blocks until a block and the one before it hold the tone of hz on the left; that block.
    auto settled = [](ss_record* rec, auto sample, double hz, double fullScale) {
        std::vector<decltype(sample)> block(4800 * 2);
        bool before = false;
        for (int i = 0; i < 200; ++i) {
            if (ss_record_read(rec, block.data(), 4800, nullptr) != SS_OK) break;
            const bool now = Amplitude(block, 0, hz, fullScale) > 0.05;
            if (now && before) return block;
            before = now;
        }
        ADD_FAILURE() << "no steady tone of " << hz << " Hz recorded";
        return std::vector<decltype(sample)>(block.size());
    };

    ss_record* rec = nullptr;
    const ss_stream_spec stereo16{48000, 2, SS_FORMAT_S16};
    ASSERT_EQ(ss_record_open(ctx.c, nullptr, &stereo16, 4800, &rec), SS_OK);
    ss_stream_spec got{};
    ASSERT_EQ(ss_record_spec(rec, &got, nullptr, 0), SS_OK);
    EXPECT_EQ(got.channels, 2u);
    EXPECT_EQ(got.format, SS_FORMAT_S16);
    {
        auto playback = pulse.play(dir.file("tones.wav"), "", surround);
        ASSERT_TRUE(playback.ok());
        const std::vector<int16_t> block = settled(rec, int16_t{}, 300, 32768.0);
        // The louder side sums to one: 1 + 2 × 0.707 on each side of a 5.1 fold.
        const double front = 0.5 / (1 + 2 * M_SQRT1_2), side = front * M_SQRT1_2;
        struct Case {
            const char* channel;
            double hz, left, right;
        } cases[] = {{"front left", 300, front, 0},  {"front right", 500, 0, front}, {"rear left", 700, side, 0},
                     {"rear right", 900, 0, side},   {"centre", 1100, side, side},   {"LFE", 100, 0, 0}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.channel);
            EXPECT_NEAR(Amplitude(block, 0, c.hz, 32768.0), c.left, 0.005);
            EXPECT_NEAR(Amplitude(block, 1, c.hz, 32768.0), c.right, 0.005);
        }
    }
    ss_record_close(rec);

    const ss_stream_spec stereoFloat{48000, 2, SS_FORMAT_FLOAT32};
    ASSERT_EQ(ss_record_open(ctx.c, nullptr, &stereoFloat, 4800, &rec), SS_OK);
    {
        auto playback = pulse.play(dir.file("loud.wav"), "", surround);
        ASSERT_TRUE(playback.ok());
        const std::vector<float> block = settled(rec, float{}, 400, 1.0);
        float peak = 0;
        for (const float v : block) peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, 1.0f);
        EXPECT_GT(peak, 0.95f);
    }
    ss_record_close(rec);
}

TEST(SystemSoundLayer, NativeSpecAndBadRequests) {
    VELKARO_REQUIRE_PULSE();
    PulseServer pulse(PulseServer::Options{22050, 6, "s32le", "wide"});
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    Context ctx;
    ASSERT_EQ(ctx.rc, SS_OK);
    ss_record* rec = nullptr;
    ASSERT_EQ(ss_record_open(ctx.c, nullptr, nullptr, 441, &rec), SS_OK);
    ss_stream_spec got{};
    ASSERT_EQ(ss_record_spec(rec, &got, nullptr, 0), SS_OK);
    EXPECT_EQ(got.rate, 22050u);
    EXPECT_EQ(got.channels, 6u);
    EXPECT_EQ(got.format, SS_FORMAT_S32);
    std::vector<int32_t> data(441 * 6);
    EXPECT_EQ(ss_record_read(rec, data.data(), 441, nullptr), SS_OK);
    ss_record_close(rec);
    const ss_stream_spec badFormat{48000, 2, 9};
    EXPECT_EQ(ss_record_open(ctx.c, nullptr, &badFormat, 64, &rec), SS_ERR_ARGUMENT);
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(ss_record_open(ctx.c, nullptr, nullptr, 0, &rec), SS_ERR_ARGUMENT);
    EXPECT_EQ(ss_record_open(ctx.c, "missing.monitor", nullptr, 64, &rec), SS_ERR_NO_DEVICE);
}

TEST(SystemSoundLayer, ServerGoingAwayBreaksStreamsAndQueries) {
    VELKARO_REQUIRE_PULSE();
    auto pulse = std::make_unique<PulseServer>();
    ASSERT_TRUE(pulse->ok()) << pulse->error();
    Context ctx;
    ASSERT_EQ(ctx.rc, SS_OK);
    ss_record* rec = nullptr;
    ASSERT_EQ(ss_record_open(ctx.c, nullptr, nullptr, 480, &rec), SS_OK);
    ss_hold* hold = nullptr;
    ASSERT_EQ(ss_hold_open(ctx.c, 100, &hold), SS_OK);
    std::vector<short> block(480 * 2);
    ASSERT_EQ(ss_record_read(rec, block.data(), 480, nullptr), SS_OK);
    pulse.reset();
    int rc = SS_OK;
    for (int i = 0; i < 1000 && rc == SS_OK; ++i) rc = ss_record_read(rec, block.data(), 480, nullptr);
    EXPECT_EQ(rc, SS_ERR_IO);
    ss_record_close(rec);
    ss_device_info d;
    EXPECT_EQ(ss_device_by_name(ctx.c, SS_OUTPUT, nullptr, &d), SS_ERR_NO_SERVER);
    // A hold of a server that went away ends as any other; none is taken any more.
    ss_hold_close(hold);
    EXPECT_EQ(ss_hold_open(ctx.c, 100, &hold), SS_ERR_NO_SERVER);
    EXPECT_EQ(hold, nullptr);
}

// How far ahead of what it plays the default output has rendered, in microseconds, as the server tells it (-1 when
// it cannot be asked).
long long RenderedAheadUs(const PulseServer& pulse) {
    std::string sinks;
    if (pulse.pactl({"list", "sinks"}, &sinks) != 0) return -1;
    const size_t at = sinks.find("Latency: ");
    return at == std::string::npos ? -1 : std::atoll(sinks.c_str() + at + 9);
}

// An idle null output renders two whole seconds ahead, and a lower buffer asked for then holds only what it
// renders after them: a share begun within those seconds would record nothing of them. A hold of an output that
// plays nothing takes effect at once.
TEST(SystemSoundLayer, AHoldOfAnIdleOutputTakesEffectAtOnce) {
    VELKARO_REQUIRE_PULSE();
    PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    Context ctx;
    ASSERT_EQ(ctx.rc, SS_OK);
    long long ahead = -1;
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return (ahead = RenderedAheadUs(pulse)) > 1000000; }, 10000))
        << "the idle output rendered " << ahead << " us ahead";
    ss_hold* hold = nullptr;
    ASSERT_EQ(ss_hold_open(ctx.c, 100, &hold), SS_OK);
    ahead = RenderedAheadUs(pulse);
    EXPECT_GE(ahead, 0);
    EXPECT_LT(ahead, 300000) << "us rendered ahead once held";
    ss_hold_close(hold);
}

// Behind a player with the server's default buffers the output renders two seconds ahead as soon as it has them,
// and a recording of its monitor begun then gets nothing of those seconds. With the output held, a recording begun
// while the player plays gets its sound at once.
TEST(SystemSoundLayer, AHeldOutputGivesARecordingBegunLaterTheSoundAtOnce) {
    VELKARO_REQUIRE_PULSE();
    PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    velkaro::testkit::TempDir dir;
    ASSERT_TRUE(velkaro::testkit::writeToneWav(dir.file("tone.wav"), 1000, 48000, 2, 30.0));
    Context ctx;
    ASSERT_EQ(ctx.rc, SS_OK);
    ss_hold* hold = reinterpret_cast<ss_hold*>(1);
    EXPECT_EQ(ss_hold_open(ctx.c, 0, &hold), SS_ERR_ARGUMENT);
    EXPECT_EQ(hold, nullptr);
    EXPECT_EQ(ss_hold_open(nullptr, 100, &hold), SS_ERR_ARGUMENT);
    EXPECT_EQ(ss_hold_open(ctx.c, 100, nullptr), SS_ERR_ARGUMENT);
    ss_hold_close(nullptr);

    // The output's streams (-1 when the server cannot be asked).
    const auto streams = [&] {
        std::string inputs;
        if (pulse.pactl({"list", "short", "sink-inputs"}, &inputs) != 0) return -1L;
        return static_cast<long>(std::count(inputs.begin(), inputs.end(), '\n'));
    };
    ASSERT_EQ(ss_hold_open(ctx.c, 100, &hold), SS_OK);
    EXPECT_EQ(streams(), 1) << "the hold is a stream of the output";
    // A player's own start (its two seconds of buffer filled before it plays) may take a loaded machine a second
    // or more, which the clock below would count: the hold has three players to show it by.
    long long best = -1;
    for (int attempt = 0; attempt < 3 && (best < 0 || best >= 1000); ++attempt) {
        auto playback = pulse.play(dir.file("tone.wav"));
        ASSERT_TRUE(playback.ok());
        ASSERT_TRUE(velkaro::testkit::eventually([&] { return streams() == 2; }, 10000)) << "the player's stream";
        const auto opened = std::chrono::steady_clock::now();
        ss_record* rec = nullptr;
        const ss_stream_spec want{48000, 2, SS_FORMAT_S16};
        ASSERT_EQ(ss_record_open(ctx.c, nullptr, &want, 480, &rec), SS_OK);
        std::vector<short> block(480 * 2), left(480);
        bool heard = false;
        for (int i = 0; i < 1000 && !heard; ++i) {
            ASSERT_EQ(ss_record_read(rec, block.data(), 480, nullptr), SS_OK);
            for (size_t f = 0; f < 480; ++f) left[f] = block[2 * f];
            heard = velkaro::testkit::tonePower(left.data(), left.size(), 48000, 1000) > 0.9;
        }
        ASSERT_TRUE(heard);
        const long long ms = velkaro::testkit::msSince(opened);
        best = best < 0 ? ms : std::min(best, ms);
        ss_record_close(rec);
        playback.stop();
        ASSERT_TRUE(velkaro::testkit::eventually([&] { return streams() == 1; }, 10000)) << "the player ended";
    }
    // Within a second, where an output left alone gives the first block after about two.
    EXPECT_LT(best, 1000);
    ss_hold_close(hold);
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return streams() == 0; }, 10000)) << "the hold's stream ended";
}

}  // namespace
