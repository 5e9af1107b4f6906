// The tone meter and the WAV files of the sound tests.
#include "testkit/tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "testkit/tempdir.h"

namespace velkaro::testkit {
namespace {

// Interleaved frames of a sine on every channel.
std::vector<int16_t> Sine(double hz, int rate, int channels, double seconds, double level = 0.3) {
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<int16_t> out(frames * static_cast<size_t>(channels));
    for (size_t f = 0; f < frames; ++f) {
        const auto v = static_cast<int16_t>(std::lround(level * 32767 * std::sin(2 * M_PI * hz * f / rate)));
        for (int c = 0; c < channels; ++c) out[f * channels + c] = v;
    }
    return out;
}

TEST(ToneMeter, FindsTheFrequencyOfACleanTone) {
    struct Case {
        double hz;
        int rate, channels;
    };
    for (const Case& c :
         {Case{1000, 48000, 2}, Case{440, 48000, 2}, Case{3000, 48000, 1}, Case{997, 44100, 2}, Case{250, 16000, 1}}) {
        SCOPED_TRACE(c.hz);
        ToneMeter meter(c.rate);
        const std::vector<int16_t> sound = Sine(c.hz, c.rate, c.channels, 2.0);
        // Fed in chunks that do not fall on the blocks.
        for (size_t at = 0; at < sound.size(); at += 1234 * c.channels) {
            meter.Add(sound.data() + at, std::min<size_t>(1234, (sound.size() - at) / c.channels), c.channels);
        }
        const ToneReading r = meter.reading();
        EXPECT_NEAR(r.hz, c.hz, c.hz / 1000);
        EXPECT_GT(r.purity, 0.98);
        EXPECT_NEAR(r.seconds, 2.0, 0.11);
    }
}

TEST(ToneMeter, SilenceNoiseAndGaps) {
    ToneMeter silent(48000);
    const std::vector<int16_t> quiet(96000, 0);
    silent.Add(quiet.data(), quiet.size() / 2, 2);
    EXPECT_EQ(silent.reading().hz, 0);
    EXPECT_EQ(silent.reading().seconds, 0);

    // Noise has no clean tone, whatever frequency its crossings give.
    ToneMeter noisy(48000);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(-10000, 10000);
    std::vector<int16_t> noise(96000);
    for (auto& s : noise) s = static_cast<int16_t>(sample(random));
    noisy.Add(noise.data(), noise.size(), 1);
    EXPECT_LT(noisy.reading().purity, 0.1);

    // A tone broken by 10 ms gaps every 60 ms: the frequency holds, the purity drops.
    ToneMeter broken(48000);
    std::vector<int16_t> tone = Sine(1000, 48000, 1, 2.0);
    for (size_t i = 0; i < tone.size(); ++i) {
        if (i % 2880 < 480) tone[i] = 0;
    }
    broken.Add(tone.data(), tone.size(), 1);
    EXPECT_NEAR(broken.reading().hz, 1000, 5);
    EXPECT_LT(broken.reading().purity, 0.9);

    // Cleared, it starts again.
    broken.clear();
    EXPECT_EQ(broken.reading().hz, 0);
}

TEST(ToneWav, WrittenAndReadBack) {
    TempDir dir;
    ASSERT_TRUE(writeToneWav(dir.file("t.wav"), 1000, 48000, 2, 0.5, 0.25));
    WavSound wav;
    ASSERT_TRUE(readWav(dir.file("t.wav"), &wav));
    EXPECT_EQ(wav.rate, 48000);
    EXPECT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.samples.size(), 48000u);
    ToneMeter meter(wav.rate);
    meter.Add(wav.samples.data(), wav.samples.size() / 2, 2);
    EXPECT_NEAR(meter.reading().hz, 1000, 1);
    EXPECT_EQ(wavHeader(48000, 2, 0).size(), 44u);

    // What is no 16-bit PCM WAV file is refused.
    struct Bad {
        const char* name;
        std::string bytes;
    };
    std::string floatWav = wavHeader(48000, 2, 4);
    floatWav[20] = 3;  // format 3: float
    floatWav += std::string(4, '\0');
    for (const Bad& b : {Bad{"empty", ""}, Bad{"text", "hello, this is no sound file"}, Bad{"float samples", floatWav},
                         Bad{"no data chunk", wavHeader(8000, 1, 0).substr(0, 36)}}) {
        SCOPED_TRACE(b.name);
        std::ofstream(dir.file("bad.wav"), std::ios::binary | std::ios::trunc) << b.bytes;
        WavSound none;
        EXPECT_FALSE(readWav(dir.file("bad.wav"), &none));
        EXPECT_TRUE(none.samples.empty());
    }
    EXPECT_FALSE(readWav(dir.file("missing.wav"), &wav));
}

}  // namespace
}  // namespace velkaro::testkit
