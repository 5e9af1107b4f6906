// The fake terminal's sound side, fed uploads as a client might send them: in order, out of order, repeated, after a
// new run, malformed; the WAV file, the tone and the clicks it gives.
#include "testkit/terminal_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::HttpRequest;
using velkaro::testkit::TempDir;
using velkaro::testkit::TerminalSound;
using velkaro::testkit::WavSound;

constexpr uint32_t kFrames = TerminalSound::kFramesPerPacket;

// The samples of one packet: every frame's two samples from fill(frame within the packet).
template <class Fill>
std::vector<int16_t> Pcm(Fill fill) {
    std::vector<int16_t> pcm(kFrames * 2);
    for (uint32_t f = 0; f < kFrames; ++f) pcm[2 * f] = pcm[2 * f + 1] = fill(f);
    return pcm;
}

// A sound upload as the projection client posts it: the marker, the packet (header with number and time), the
// headers it sends with it.
HttpRequest Upload(uint16_t number, const std::vector<int16_t>& pcm, uint32_t time, int frameNo = 7) {
    std::string body = {
        '\xDD', '\xCC', '\xBB', '\xAA', 0, 0, static_cast<char>(number & 0xFF), static_cast<char>(number >> 8)};
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>(time >> (8 * i)));
    body.append(4, '\0');
    body.append(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
    HttpRequest r;
    r.method = "POST";
    r.target = "/action.cgi?ActionID=WEB_RequestSubmitSarvoAux";
    r.headers = {{"SessionID", "S1"},
                 {"Frame-No", std::to_string(frameNo)},
                 {"Content-Length", std::to_string(body.size())},
                 {"Time-Stamp", "0"},
                 {"Video-Proto", "2"}};
    r.body = body;
    return r;
}

// The packet of a process-wide count n (numbers wrap, times follow the count).
HttpRequest Packet(uint64_t n, const std::vector<int16_t>& pcm) {
    return Upload(static_cast<uint16_t>(n), pcm, static_cast<uint32_t>(n * kFrames));
}

std::vector<int16_t> Constant(int16_t v) {
    return Pcm([v](uint32_t) { return v; });
}

TEST(TerminalSound, CountsGapsLateOnesAndRepeats) {
    struct Case {
        const char* name;
        std::vector<uint64_t> arrivals;
        uint64_t packets, lost, late, repeated;
    };
    const Case cases[] = {
        {"in order", {1, 2, 3, 4}, 4, 0, 0, 0},
        {"one never came", {1, 2, 4, 5}, 4, 1, 0, 0},
        {"two swapped", {1, 3, 2, 4}, 4, 0, 1, 0},
        {"one twice", {1, 2, 2, 3}, 3, 0, 0, 1},
        {"the first again at the end", {1, 2, 3, 1}, 3, 0, 0, 1},
        {"numbers wrap", {65534, 65535, 65536, 65537}, 4, 0, 0, 0},
        {"a gap across the wrap", {65535, 65537}, 2, 1, 0, 0},
        {"older than the first", {5, 4, 6}, 3, 0, 1, 0},
        {"a gap filled late, then repeated", {1, 5, 3, 3, 2}, 4, 1, 2, 1},
        {"a long gap", {10, 1010}, 2, 999, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalSound sound;
        for (const uint64_t n : c.arrivals) EXPECT_EQ(sound.Take(Packet(n, Constant(100)), 0), "") << n;
        EXPECT_EQ(sound.total().packets, c.packets);
        EXPECT_EQ(sound.total().lost, c.lost);
        EXPECT_EQ(sound.total().late, c.late);
        EXPECT_EQ(sound.total().repeated, c.repeated);
        EXPECT_EQ(sound.total().malformed, 0u);
        EXPECT_NEAR(sound.total().seconds(), 0.06 * static_cast<double>(c.packets), 1e-9);
    }
}

TEST(TerminalSound, RefusesWhatIsNoSoundPacketOfTheShare) {
    const std::vector<int16_t> pcm = Constant(1);
    struct Case {
        const char* name;
        HttpRequest upload;
        const char* why;
    };
    std::vector<Case> cases;
    auto edited = [&](const char* name, const char* why, auto edit) {
        HttpRequest r = Packet(3, pcm);
        edit(r);
        cases.push_back({name, r, why});
    };
    edited("a byte short", "a sound upload of 11535 bytes, not 11536", [](HttpRequest& r) {
        r.body.pop_back();
        r.headers[2].second = "11535";
    });
    edited("a byte more", "a sound upload of 11537 bytes", [](HttpRequest& r) {
        r.body.push_back('\0');
        r.headers[2].second = "11537";
    });
    edited("no marker", "no sound marker", [](HttpRequest& r) { r.body[3] = 'A'; });
    edited("a length that is not the body's", "Content-Length \"11535\"",
           [](HttpRequest& r) { r.headers[2].second = "11535"; });
    edited("no length", "Content-Length \"\"", [](HttpRequest& r) { r.headers.erase(r.headers.begin() + 2); });
    edited("a picture's time stamp", "Time-Stamp \"40\" on sound", [](HttpRequest& r) { r.headers[3].second = "40"; });
    edited("before the first picture", "sound before the first picture (Frame-No \"0\")",
           [](HttpRequest& r) { r.headers[1].second = "0"; });
    edited("no frame number", "sound before the first picture (Frame-No \"\")",
           [](HttpRequest& r) { r.headers.erase(r.headers.begin() + 1); });
    edited("reserved bytes set", "reserved header bytes are not 0", [](HttpRequest& r) { r.body[4 + 9] = 1; });
    edited("a time of another number", "sample time 8641 does not belong to number 3", [](HttpRequest& r) {
        r.body[4 + 4] = static_cast<char>(8641 & 0xFF);
        r.body[4 + 5] = static_cast<char>(8641 >> 8);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalSound sound;
        const std::string why = sound.Take(c.upload, 0);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(sound.total().malformed, 1u);
        EXPECT_EQ(sound.total().packets, 0u);
        // The packet that should have come is still welcome.
        EXPECT_EQ(sound.Take(Packet(3, pcm), 0), "");
        EXPECT_EQ(sound.total().packets, 1u);
    }
    // Within a run, a time must follow the run's first: 2,880 for every number, across the wrap of the numbers.
    TerminalSound sound;
    ASSERT_EQ(sound.Take(Packet(65535, pcm), 0), "");
    EXPECT_EQ(sound.Take(Upload(0, pcm, 65536u * kFrames), 0), "");
    const std::string why = sound.Take(Upload(1, pcm, 1u * kFrames), 0);
    EXPECT_NE(why.find("sample time 2880 where"), std::string::npos) << why;
    EXPECT_EQ(sound.total().packets, 2u);
    EXPECT_EQ(sound.total().malformed, 1u);
}

TEST(TerminalSound, ANewRunStartsAnywhereAndTheShareCountsAgain) {
    TerminalSound sound;
    const std::vector<int16_t> pcm = Constant(5);
    for (uint64_t n : {1, 2, 3}) ASSERT_EQ(sound.Take(Packet(n, pcm), 0), "");
    // Unasked: packets between two shares, then a share whose first packets the client never sent.
    sound.NewRun(false);
    for (uint64_t n : {4}) ASSERT_EQ(sound.Take(Packet(n, pcm), 0), "");
    sound.NewRun(true);
    EXPECT_EQ(sound.share().packets, 0u);
    for (uint64_t n : {40, 41, 43}) ASSERT_EQ(sound.Take(Packet(n, pcm), 0), "");
    EXPECT_EQ(sound.share().packets, 3u);
    EXPECT_EQ(sound.share().lost, 1u);
    EXPECT_EQ(sound.total().packets, 7u);
    EXPECT_EQ(sound.total().lost, 1u);
    // The same new share begun twice (its request repeated) changes nothing more.
    sound.NewRun(true);
    sound.NewRun(true);
    EXPECT_EQ(sound.Take(Packet(44, pcm), 0), "");
    EXPECT_EQ(sound.share().packets, 1u);
}

TEST(TerminalSound, TheFileHoldsEachPacketAtItsPlace) {
    TempDir dir;
    const std::string path = dir.file("sound.wav");
    {
        TerminalSound sound(path);
        ASSERT_TRUE(sound.ok());
        // Run one: 10, 12 (11 comes late), 14 (13 never comes).
        for (uint64_t n : {10, 12, 11, 14}) {
            ASSERT_EQ(sound.Take(Packet(n, Constant(static_cast<int16_t>(n))), 0), "");
        }
        // Run two follows it in the file, wherever its numbers start.
        sound.NewRun(true);
        for (uint64_t n : {500, 501}) ASSERT_EQ(sound.Take(Packet(n, Constant(static_cast<int16_t>(n))), 0), "");
        ASSERT_TRUE(sound.Flush());
    }
    WavSound wav;
    ASSERT_TRUE(velkaro::testkit::readWav(path, &wav));
    EXPECT_EQ(wav.rate, 48000);
    EXPECT_EQ(wav.channels, 2);
    const std::vector<int16_t> want = {10, 11, 12, 0, 14, 500, 501};
    ASSERT_EQ(wav.samples.size(), want.size() * kFrames * 2);
    for (size_t p = 0; p < want.size(); ++p) {
        SCOPED_TRACE(p);
        for (size_t i = 0; i < kFrames * 2; i += 997) EXPECT_EQ(wav.samples[p * kFrames * 2 + i], want[p]);
    }
}

TEST(TerminalSound, AFolderItCannotWriteIsTold) {
    TempDir dir;
    TerminalSound sound(dir.file("missing/sound.wav"));
    EXPECT_FALSE(sound.ok());
    EXPECT_EQ(sound.Take(Packet(1, Constant(1)), 0), "");  // still counted
    EXPECT_EQ(sound.total().packets, 1u);
    EXPECT_FALSE(sound.Flush());
}

// A sine continued across packets.
std::vector<int16_t> Sine(uint64_t packet, double hz, double level = 0.3) {
    return Pcm([&](uint32_t f) {
        const double t = static_cast<double>(packet * kFrames + f) / 48000.0;
        return static_cast<int16_t>(std::lround(level * 32767 * std::sin(2 * M_PI * hz * t)));
    });
}

TEST(TerminalSound, MeasuresTheToneOfTheShareAndOfTheWhole) {
    TerminalSound sound;
    for (uint64_t n = 1; n <= 40; ++n) ASSERT_EQ(sound.Take(Packet(n, Sine(n, 1000)), 0), "");
    EXPECT_NEAR(sound.tone().hz, 1000, 0.5);
    EXPECT_GT(sound.tone().purity, 0.99);
    EXPECT_NEAR(sound.tone().seconds, 2.4, 0.1);
    // Sound taken at another rate than 48 kHz shows as another tone: 1,000 Hz at 44.1 kHz read as 48 kHz.
    sound.NewRun(true);
    for (uint64_t n = 100; n <= 140; ++n) ASSERT_EQ(sound.Take(Packet(n, Sine(n, 1000 * 48000.0 / 44100)), 0), "");
    EXPECT_NEAR(sound.shareTone().hz, 1088.4, 0.5);
    // Silence holds no tone.
    TerminalSound quiet;
    for (uint64_t n = 1; n <= 10; ++n) ASSERT_EQ(quiet.Take(Packet(n, Constant(0)), 0), "");
    EXPECT_EQ(quiet.tone().hz, 0);
    EXPECT_EQ(quiet.tone().seconds, 0);
}

TEST(TerminalSound, HearsTheClicksAsPacketsPlayOnArrival) {
    // A click in packet 3 at frame 480 (10 ms in), another in packet 20 at frame 0.
    auto packet = [](uint64_t n) {
        return Pcm([n](uint32_t f) -> int16_t {
            if ((n == 3 && f >= 480 && f < 576) || (n == 20 && f < 96)) return 30000;
            return static_cast<int16_t>(f % 2 == 0 ? 8000 : -8000);
        });
    };
    struct Case {
        const char* name;
        std::vector<uint64_t> arrivalsMs;  // of packets 1..25
        uint64_t clickAtMs[2];
    };
    std::vector<uint64_t> steady, late, burst, fast;
    for (uint64_t n = 1; n <= 25; ++n) {
        steady.push_back(1000 + 60 * n);
        // Packet 3 comes 100 ms late, and the rest with it: each plays when it comes.
        late.push_back(1000 + 60 * n + (n >= 3 ? 100 : 0));
        // All at once: each plays as it comes, over the one before.
        burst.push_back(1000);
        // A computer whose sound runs faster than the terminal's clock (59 ms a packet): no delay builds up.
        fast.push_back(1000 + 59 * n);
    }
    const Case cases[] = {
        {"steady", steady, {1000 + 180 + 10, 1000 + 60 * 20}},
        {"one late", late, {1000 + 280 + 10, 1000 + 60 * 20 + 100}},
        {"a burst", burst, {1000 + 10, 1000}},
        {"a faster clock", fast, {1000 + 177 + 10, 1000 + 59 * 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalSound sound;
        for (uint64_t n = 1; n <= 25; ++n) ASSERT_EQ(sound.Take(Packet(n, packet(n)), c.arrivalsMs[n - 1] * 1000), "");
        ASSERT_EQ(sound.clicks().size(), 2u);
        EXPECT_EQ(sound.clicks()[0], c.clickAtMs[0] * 1000);
        EXPECT_EQ(sound.clicks()[1], c.clickAtMs[1] * 1000);
    }
    // A packet behind a later one missed its turn: its click is not heard; a new share forgets the clicks.
    TerminalSound sound;
    for (uint64_t n : {1, 2, 4, 3}) ASSERT_EQ(sound.Take(Packet(n, packet(n)), 60000 * n), "");
    EXPECT_TRUE(sound.clicks().empty());
    ASSERT_EQ(sound.Take(Packet(20, packet(20)), 0), "");
    EXPECT_EQ(sound.clicks().size(), 1u);
    sound.NewRun(true);
    EXPECT_TRUE(sound.clicks().empty());
}

TEST(TerminalSound, WhatItTellsReadsBack) {
    TerminalSound sound;
    for (uint64_t n : {1, 3, 2, 2, 5}) ASSERT_EQ(sound.Take(Packet(n, Sine(n, 1000)), 0), "");
    EXPECT_NE(sound.Take(Upload(9, Constant(1), 1), 0), "");
    const std::string told = TerminalSound::Describe(sound.total(), sound.tone());
    EXPECT_EQ(told.rfind("0.24 s of sound, 4 packets, 1 lost, 1 out of order, 1 repeated, 1 malformed, tone ", 0), 0u)
        << told;
    TerminalSound::Counts counts;
    velkaro::testkit::ToneReading tone;
    ASSERT_TRUE(TerminalSound::Parse("share stopped: 3 video uploads, 3 pictures decoded; sound: " + told +
                                         "; in step: 2 marks, 2 heard, offset median 1.0 ms, worst 2.0 ms",
                                     &counts, &tone));
    EXPECT_EQ(counts.packets, 4u);
    EXPECT_EQ(counts.lost, 1u);
    EXPECT_EQ(counts.late, 1u);
    EXPECT_EQ(counts.repeated, 1u);
    EXPECT_EQ(counts.malformed, 1u);
    EXPECT_NEAR(tone.hz, sound.tone().hz, 0.05);
    EXPECT_NEAR(tone.purity, sound.tone().purity, 0.0005);
    for (const char* none : {"", "share stopped: 3 video uploads, 3 pictures decoded", "sound: broken s of sound, x"}) {
        SCOPED_TRACE(none);
        EXPECT_FALSE(TerminalSound::Parse(none, &counts, &tone));
    }
}

}  // namespace
