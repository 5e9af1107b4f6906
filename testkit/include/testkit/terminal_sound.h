#pragma once
// The sound a terminal that takes sound receives with the share: every sound upload checked (its headers, the
// marker, the 11,532-byte packet with its number and sample time, 60 ms of 48 kHz 16-bit stereo), the numbers
// followed for gaps, late arrivals and repeats, the sound written to a WAV file at the places its sample times
// give (silence where a packet never came), its tone measured, and its clicks found as a terminal that plays each
// packet the moment it arrives would play them. Link velkaro_fake_terminal_sound.
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "testkit/av_marks.h"
#include "testkit/http_server.h"
#include "testkit/tone.h"

namespace velkaro::testkit {

class TerminalSound {
public:
    static constexpr size_t kMarkerBytes = 4;
    static constexpr size_t kPacketBytes = 11532;
    static constexpr size_t kHeaderBytes = 12;
    static constexpr size_t kPayloadBytes = kPacketBytes - kHeaderBytes;
    static constexpr uint32_t kFramesPerPacket = 2880;
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    struct Counts {
        uint64_t packets = 0;    // taken, each number once
        uint64_t lost = 0;       // numbers not (yet) seen between the first and the highest of a run
        uint64_t late = 0;       // came after a higher number: out of order, placed where they belong
        uint64_t repeated = 0;   // a number taken before
        uint64_t malformed = 0;  // not a sound upload of the form above
        double seconds() const { return static_cast<double>(packets) * kFramesPerPacket / kRate; }
    };

    // wavPath empty: no file is written.
    explicit TerminalSound(std::string wavPath = "");
    ~TerminalSound();
    TerminalSound(const TerminalSound&) = delete;
    TerminalSound& operator=(const TerminalSound&) = delete;

    // False when the WAV file asked for could not be made.
    bool ok() const { return wavPath_.empty() || file_ != nullptr; }
    const std::string& wavPath() const { return wavPath_; }

    // One sound upload and when it arrived (CLOCK_MONOTONIC µs): "" when its packet was taken (a repeat too), else
    // what was wrong with it.
    std::string Take(const HttpRequest& upload, uint64_t arrivedUs);
    // A share begins or ends: the next packet starts a new run of numbers (the counts of the share start again on
    // a begin), and the file is brought up to date.
    void NewRun(bool shareBegins);

    const Counts& total() const { return total_; }
    const Counts& share() const { return share_; }
    ToneReading tone() const { return tone_.reading(); }
    ToneReading shareTone() const { return shareTone_.reading(); }
    // The clicks heard in this share (µs).
    const std::vector<uint64_t>& clicks() const { return clicks_.clicks(); }
    // Writes the sizes into the file's header; false when the file cannot be written.
    bool Flush();
    // One line: seconds, packets, lost, out of order, repeated, malformed, the tone.
    static std::string Describe(const Counts& counts, const ToneReading& tone);
    // Reads what Describe wrote, wherever it stands in a line; false when the line holds none.
    static bool Parse(const std::string& line, Counts* counts, ToneReading* tone);

private:
    // The packet's place in the run: its number unwrapped against the highest one.
    int64_t Place(uint16_t number) const;
    void Put(int64_t place, const uint8_t* pcm);
    void Play(const uint8_t* pcm, uint64_t arrivedUs);
    std::string Refuse(const std::string& why);

    std::string wavPath_;
    FILE* file_ = nullptr;
    bool writeFailed_ = false;
    // Frames in the file: those of the runs before this one, and the end of this one.
    uint64_t runBase_ = 0;
    uint64_t fileFrames_ = 0;
    // The run: whether it has begun, its first and highest place, the first packet's sample time, the places
    // between them not seen yet.
    bool inRun_ = false;
    int64_t first_ = 0;
    int64_t highest_ = 0;
    uint32_t firstTime_ = 0;
    std::set<int64_t> missing_;
    Counts total_;
    Counts share_;
    ToneMeter tone_{kRate};
    ToneMeter shareTone_{kRate};
    velkaro::testkit::ClickFinder clicks_{kRate};
};

}  // namespace velkaro::testkit
