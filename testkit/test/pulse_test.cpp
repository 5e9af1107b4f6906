// The private PulseAudio server: it starts, owns the default sink, answers pactl, takes a playback and goes away
// with the object.
#include "testkit/pulse.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "testkit/child.h"
#include "testkit/program.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"

namespace velkaro::testkit {
namespace {

// A sound client of the tests with no server to reach (none is set, or the one set has gone) makes nothing in the
// system's temporary folder: its runtime folder is the test process's own, in its home, gone with it. Without it
// each test process's client made a "pulse-" folder there, left behind, and linked it from the home.
TEST(PulseFixture, AClientWithoutAServerLeavesNothingInTheTemporaryFolder) {
    if (findProgram("pactl").empty()) GTEST_SKIP() << "pactl is not installed";
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // The exec puts pactl in the shell's place, so the child waited for is the client itself.
    Child client("/bin/sh", {"-c", "exec pactl info 2>&1"}, {"PULSE_SERVER", "PULSE_COOKIE"});
    // How the client ends is not checked, as it has no server to talk to; only what it leaves
    // behind counts.
    client.Wait(30000);
    std::error_code ec;
    // With the error code given, a folder that does not exist yields an empty loop instead of an
    // exception, and the test passes: nothing was made.
    for (const auto& e : std::filesystem::directory_iterator(std::string(home) + "/.config/pulse", ec)) {
        std::error_code link;
        // Reading a link fails on a plain file or folder, so an error here is the good case;
        // success means the entry points elsewhere.
        const std::filesystem::path to = std::filesystem::read_symlink(e.path(), link);
        EXPECT_TRUE(link) << e.path() << " leads to " << to << ", a folder outside the test's own";
    }
}

TEST(PulseFixture, StartsWithItsNullSinkAsDefaultAndStopsCleanly) {
    VELKARO_REQUIRE_PULSE();
    // Kept outside the inner scope, to look for the folder once the server object is gone.
    std::string folder;
    {
        PulseServer pulse(PulseServer::Options{44100, 2, "s16le", "fixture_sink"});
        ASSERT_TRUE(pulse.ok()) << pulse.error();
        folder = pulse.folder();
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr);
        EXPECT_EQ(pulse.server(), std::getenv("PULSE_SERVER"));
        std::string out;
        ASSERT_EQ(pulse.pactl({"get-default-sink"}, &out), 0);
        EXPECT_EQ(out, "fixture_sink\n");
        // Emptied before each question, so that text of an earlier answer cannot satisfy the next
        // search.
        out.clear();
        ASSERT_EQ(pulse.pactl({"list", "short", "sinks"}, &out), 0);
        EXPECT_NE(out.find("fixture_sink"), std::string::npos) << out;
        EXPECT_NE(out.find("44100Hz"), std::string::npos) << out;
        out.clear();
        ASSERT_EQ(pulse.pactl({"list", "short", "sources"}, &out), 0);
        EXPECT_NE(out.find(pulse.monitor()), std::string::npos) << out;
    }
    EXPECT_EQ(std::getenv("PULSE_SERVER"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A client finding no cookie makes one where it is pointed: the user's home stays as it was.
TEST(PulseFixture, ClientsMakeNoCookieInTheUsersHome) {
    VELKARO_REQUIRE_PULSE();
    TempDir home;
    const char* old = std::getenv("HOME");
    // A copy, because setenv may invalidate the pointer getenv gave; afterwards old is only
    // compared with null.
    const std::string oldHome = old != nullptr ? old : "";
    setenv("HOME", home.path().c_str(), 1);
    {
        PulseServer pulse;
        ASSERT_TRUE(pulse.ok()) << pulse.error();
        EXPECT_EQ(pulse.pactl({"info"}), 0);
        // Looked for while the server lives, since its folder goes with it.
        EXPECT_TRUE(std::filesystem::exists(pulse.folder() + "/cookie"));
    }
    EXPECT_FALSE(std::filesystem::exists(home.file(".config/pulse"))) << home.path();
    EXPECT_EQ(std::getenv("PULSE_COOKIE"), nullptr);
    // A HOME that was not set is removed again, which is not the same as leaving it empty.
    if (old != nullptr) {
        setenv("HOME", oldHome.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

TEST(PulseFixture, SecondSinkMuteAndDefaultChange) {
    VELKARO_REQUIRE_PULSE();
    PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    ASSERT_TRUE(pulse.addNullSink("second", 22050, 6));
    ASSERT_TRUE(pulse.setDefaultSink("second"));
    std::string out;
    ASSERT_EQ(pulse.pactl({"get-default-sink"}, &out), 0);
    EXPECT_EQ(out, "second\n");
    ASSERT_TRUE(pulse.setSinkMute("second", true));
    out.clear();
    ASSERT_EQ(pulse.pactl({"get-sink-mute", "second"}, &out), 0);
    EXPECT_NE(out.find("yes"), std::string::npos) << out;
    EXPECT_FALSE(pulse.setSinkMute("no_such_sink", true));
}

TEST(PulseFixture, TwoServersRunSideBySide) {
    VELKARO_REQUIRE_PULSE();
    PulseServer a;
    ASSERT_TRUE(a.ok()) << a.error();
    PulseServer b(PulseServer::Options{48000, 2, "s16le", "other"});
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_NE(a.server(), b.server());
    std::string out;
    // Asked once b runs with its own default sink "other": the answer must still come from a.
    ASSERT_EQ(a.pactl({"get-default-sink"}, &out), 0);
    EXPECT_EQ(out, "velkaro_null\n");
}

TEST(PulseFixture, ASinkShownByItsDescription) {
    VELKARO_REQUIRE_PULSE();
    PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    for (const char* description : {"Soundflower (2ch)", "Built-in Output", "内建输出"}) {
        SCOPED_TRACE(description);
        // The length in bytes gives each sink a name of its own: described17, described15 and,
        // with four characters of three UTF-8 bytes each, described12.
        const std::string name = "described" + std::to_string(std::string(description).size());
        ASSERT_TRUE(pulse.addNullSink(name, 48000, 2, "s16le", description));
        std::string out;
        ASSERT_EQ(pulse.pactl({"list", "sinks"}, &out), 0);
        // The line break in the search makes sure nothing follows the description, so one with
        // something added fails.
        EXPECT_NE(out.find("Description: " + std::string(description) + "\n"), std::string::npos) << out;
    }
}

TEST(PulseFixture, PlaybackShowsAsASinkInputUntilStopped) {
    VELKARO_REQUIRE_PULSE();
    PulseServer pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();
    TempDir dir;
    // Five seconds of tone, as a very short file could end before pactl gets to list its stream.
    ASSERT_TRUE(writeToneWav(dir.file("tone.wav"), 1000, 48000, 2, 5.0));
    auto playback = pulse.play(dir.file("tone.wav"));
    ASSERT_TRUE(playback.ok());
    EXPECT_TRUE(eventually([&] {
        std::string out;
        return pulse.pactl({"list", "short", "sink-inputs"}, &out) == 0 && !out.empty();
    }));
    // The player must be gone as soon as stop() returns, while the server may take a moment to
    // drop the stream, so only that is polled.
    playback.stop();
    EXPECT_FALSE(playback.running());
    EXPECT_TRUE(eventually([&] {
        std::string out;
        return pulse.pactl({"list", "short", "sink-inputs"}, &out) == 0 && out.empty();
    }));
}

TEST(PulseFixture, ToneHelpers) {
    const int rate = 48000;
    // 4,800 samples at 48 kHz are 0.1 s: 100 whole periods of 1,000 Hz and 300 of 3,000 Hz, so the
    // tone leaves next to nothing at the other frequency.
    std::vector<short> tone(4800), silence(4800, 0);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<short>(10000 * std::sin(2 * M_PI * 1000 * i / rate));
    EXPECT_GT(tonePower(tone.data(), tone.size(), rate, 1000), 0.95);
    EXPECT_LT(tonePower(tone.data(), tone.size(), rate, 3000), 0.01);
    // Exactly 0 for silence: a division by its zero energy would give NaN, which equals nothing
    // and fails here.
    EXPECT_EQ(tonePower(silence.data(), silence.size(), rate, 1000), 0.0);
    EXPECT_EQ(tonePower(nullptr, 10, rate, 1000), 0.0);
    TempDir dir;
    ASSERT_TRUE(writeToneWav(dir.file("t.wav"), 1000, 22050, 1, 0.5));
    // A 44-byte header, then 0.5 s at 22,050 Hz, which is 11,025 mono samples of two bytes: 22,094
    // bytes in all.
    EXPECT_EQ(readFile(dir.file("t.wav")).size(), 44u + 11025u * 2u);
    // The folder "missing" was never made, so the file cannot be opened and the helper must say
    // so.
    EXPECT_FALSE(writeToneWav(dir.file("missing/t.wav"), 1000, 22050, 1, 0.5));
}

}  // namespace
}  // namespace velkaro::testkit
