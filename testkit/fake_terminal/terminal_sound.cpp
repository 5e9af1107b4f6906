/*
 * Checks uploaded sound packets, puts them in order and measures them, and writes them to a WAV
 * file if a path was given. Take refuses a bad packet or finds its place in the current run, then
 * passes it to Put for the file, to the tone meters and, if it came in turn, to Play. NewRun ends
 * a run, and the next accepted packet starts another. Counts are kept twice, in total_ for the
 * object's life and in share_ since the last share began. Nothing here takes a lock, so calls must
 * not overlap.
 */
#include "testkit/terminal_sound.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "privatefiles/private_files.h"

namespace velkaro::testkit {

namespace {

// Must equal the length of what wavHeader returns, since Put works out its file offsets from it.
constexpr size_t kWavHeaderBytes = 44;
// Compared with a little-endian read, so the upload begins with the bytes DD CC BB AA.
constexpr uint32_t kMarker = 0xAABBCCDD;

// Reads n bytes, at most 4, lowest first: 34 12 gives 0x1234.
uint32_t Le(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// A header's decimal value; false when it is missing or not a number.
bool Number(const HttpRequest& request, const char* name, uint64_t* value) {
    const std::string text = request.header(name);
    // Signs and spaces are refused along with other non-digits. Ten digits cover all 32-bit values
    // and can't overflow the conversion.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) return false;
    *value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

}  // namespace

// An empty path means no file, and packets are still checked and counted. The first Flush gives
// the file a header for zero frames.
TerminalSound::TerminalSound(std::string wavPath) : wavPath_(std::move(wavPath)) {
    if (wavPath_.empty()) return;
    file_ = privatefiles::OpenStream(wavPath_.c_str(), "w+b");
    if (file_ != nullptr) Flush();
}

TerminalSound::~TerminalSound() {
    if (file_ == nullptr) return;
    Flush();
    std::fclose(file_);
}

// Rewrites the header with the current length and returns to the end of the file. False means the
// file could not be opened, this write failed, or an earlier Put failed, as writeFailed_ is not
// cleared here.
bool TerminalSound::Flush() {
    if (file_ == nullptr) return wavPath_.empty();
    const std::string header = wavHeader(kRate, kChannels, static_cast<uint32_t>(fileFrames_ * kChannels * 2));
    const bool ok = std::fseek(file_, 0, SEEK_SET) == 0 &&
                    std::fwrite(header.data(), 1, header.size(), file_) == header.size() &&
                    std::fseek(file_, 0, SEEK_END) == 0 && std::fflush(file_) == 0;
    return ok && !writeFailed_;
}

std::string TerminalSound::Refuse(const std::string& why) {
    ++total_.malformed;
    ++share_.malformed;
    return why;
}

// Widens a 16-bit number to a place that doesn't wrap, taking the signed distance from the highest
// place so far. With highest_ at 65535, number 2 lies 3 ahead and gets place 65538, while number
// 65533 lies 2 behind. Distances from -32768 to 32767 can be told apart.
int64_t TerminalSound::Place(uint16_t number) const {
    if (!inRun_) return number;
    return highest_ + static_cast<int16_t>(static_cast<uint16_t>(number - static_cast<uint16_t>(highest_)));
}

// Returns "" for a packet that was accepted, late and repeated ones included, else the reason for
// refusing it. All checks come before the run changes, so a refused packet adds to malformed and
// nothing more.
std::string TerminalSound::Take(const HttpRequest& upload, uint64_t arrivedUs) {
    const std::string& body = upload.body;
    // The exact size is what keeps the later reads of header and samples within the body.
    if (body.size() != kMarkerBytes + kPacketBytes) {
        return Refuse("a sound upload of " + std::to_string(body.size()) + " bytes, not " +
                      std::to_string(kMarkerBytes + kPacketBytes));
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    if (Le(bytes, 4) != kMarker) return Refuse("no sound marker");
    uint64_t length = 0, frameNo = 0, stamp = 0;
    if (!Number(upload, "Content-Length", &length) || length != body.size()) {
        return Refuse("Content-Length \"" + upload.header("Content-Length") + "\" for " + std::to_string(body.size()) +
                      " bytes");
    }
    if (!Number(upload, "Time-Stamp", &stamp) || stamp != 0) {
        return Refuse("Time-Stamp \"" + upload.header("Time-Stamp") + "\" on sound, not 0");
    }
    if (!Number(upload, "Frame-No", &frameNo) || frameNo == 0) {
        return Refuse("sound before the first picture (Frame-No \"" + upload.header("Frame-No") + "\")");
    }
    const uint8_t* packet = bytes + kMarkerBytes;
    if (Le(packet, 2) != 0 || Le(packet + 8, 4) != 0) return Refuse("reserved header bytes are not 0");
    const auto number = static_cast<uint16_t>(Le(packet + 2, 2));
    const uint32_t time = Le(packet + 4, 4);
    // Numbers wrap at 2^16 and times at 2^32, but every packet advances both, so their low 16 bits keep step.
    if (static_cast<uint16_t>(time - static_cast<uint32_t>(number) * kFramesPerPacket) != 0) {
        return Refuse("sample time " + std::to_string(time) + " does not belong to number " + std::to_string(number));
    }
    const int64_t place = Place(number);
    if (inRun_) {
        // Unsigned 32-bit arithmetic, so it also holds across a wrap and for a place before
        // first_. It catches times that are wrong by a multiple of 65536, which the check above
        // lets through.
        const uint32_t want = firstTime_ + static_cast<uint32_t>(place - first_) * kFramesPerPacket;
        if (time != want) {
            return Refuse("sample time " + std::to_string(time) + " where " + std::to_string(want) + " belongs");
        }
    }
    const uint8_t* pcm = packet + kHeaderBytes;
    bool play = false;
    if (!inRun_) {
        inRun_ = true;
        first_ = highest_ = place;
        firstTime_ = time;
        play = true;
    } else if (place > highest_) {
        // From highest_ 10 to place 14 the places 11, 12 and 13 are missing, so the gap is 3.
        const uint64_t gap = static_cast<uint64_t>(place - highest_ - 1);
        for (int64_t p = highest_ + 1; p < place; ++p) missing_.insert(p);
        total_.lost += gap;
        share_.lost += gap;
        highest_ = place;
        play = true;
    } else if (missing_.erase(place) != 0) {
        --total_.lost;
        --share_.lost;
        ++total_.late;
        ++share_.late;
    } else if (place < first_) {
        // Older than the run's first packet: out of order, but its place lies before the run's start.
        ++total_.late;
        ++share_.late;
        ++total_.packets;
        ++share_.packets;
        return "";
    } else {
        ++total_.repeated;
        ++share_.repeated;
        return "";
    }
    ++total_.packets;
    ++share_.packets;
    Put(place, pcm);
    const auto* frames = reinterpret_cast<const int16_t*>(pcm);
    tone_.Add(frames, kFramesPerPacket, kChannels);
    shareTone_.Add(frames, kFramesPerPacket, kChannels);
    // A packet behind a later one has missed its turn to play.
    if (play) Play(pcm, arrivedUs);
    return "";
}

// Writes a packet at its place in the file. If packet 0 is followed by packet 3, two packets of
// silence go in between, and a late packet 1 then overwrites its part of that silence.
void TerminalSound::Put(int64_t place, const uint8_t* pcm) {
    if (file_ == nullptr) return;
    const uint64_t at = runBase_ + static_cast<uint64_t>(place - first_) * kFramesPerPacket;
    const size_t frameBytes = kChannels * 2;
    bool ok = true;
    if (at >= fileFrames_) {
        ok = std::fseek(file_, 0, SEEK_END) == 0;
        static const std::vector<uint8_t> silence(kPayloadBytes, 0);
        for (uint64_t f = fileFrames_; ok && f < at; f += kFramesPerPacket) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kFramesPerPacket, at - f)) * frameBytes;
            ok = std::fwrite(silence.data(), 1, n, file_) == n;
        }
    } else {
        ok = std::fseek(file_, static_cast<long>(kWavHeaderBytes + at * frameBytes), SEEK_SET) == 0;
    }
    ok = ok && std::fwrite(pcm, 1, kPayloadBytes, file_) == kPayloadBytes;
    ok = ok && std::fseek(file_, 0, SEEK_END) == 0;
    // Take doesn't report this; the next Flush does. The length below grows even so, which keeps
    // later places right.
    if (!ok) writeFailed_ = true;
    fileFrames_ = std::max<uint64_t>(fileFrames_, at + kFramesPerPacket);
}

void TerminalSound::Play(const uint8_t* pcm, uint64_t arrivedUs) {
    // Each packet plays from its arrival on: the sound keeps no delay of its own, and a computer whose sound clock
    // runs a little faster than the terminal's builds up none either.
    clicks_.Feed(reinterpret_cast<const int16_t*>(pcm), kFramesPerPacket, kChannels, arrivedUs);
}

// The next run's sound follows directly on what is in the file. Places still missing stay counted
// as lost. With shareBegins the share's counts, tone and clicks start afresh, while total_ and
// tone_ go on.
void TerminalSound::NewRun(bool shareBegins) {
    runBase_ = fileFrames_;
    inRun_ = false;
    missing_.clear();
    if (shareBegins) {
        share_ = Counts{};
        shareTone_.clear();
        clicks_.Clear();
    }
    Flush();
}

// Parse reads this wording back, so the two formats must change together.
std::string TerminalSound::Describe(const Counts& counts, const ToneReading& tone) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%.2f s of sound, %llu packets, %llu lost, %llu out of order, %llu repeated, %llu malformed, "
                  "tone %.1f Hz (purity %.3f)",
                  counts.seconds(), static_cast<unsigned long long>(counts.packets),
                  static_cast<unsigned long long>(counts.lost), static_cast<unsigned long long>(counts.late),
                  static_cast<unsigned long long>(counts.repeated), static_cast<unsigned long long>(counts.malformed),
                  tone.hz, tone.purity);
    return text;
}

bool TerminalSound::Parse(const std::string& line, Counts* counts, ToneReading* tone) {
    const size_t end = line.find(" s of sound, ");
    if (end == std::string::npos) return false;
    // Walks back over the number before the unit, so text may stand in front: in "run: 1.50 s of
    // sound, ..." reading starts at the 1.
    size_t start = line.find_last_not_of("0123456789.", end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    double seconds = 0;
    unsigned long long packets = 0, lost = 0, late = 0, repeated = 0, malformed = 0;
    // A line that breaks off may already have changed tone, while counts is written only after all
    // eight values were read.
    if (std::sscanf(line.c_str() + start,
                    "%lf s of sound, %llu packets, %llu lost, %llu out of order, %llu repeated, %llu malformed, "
                    "tone %lf Hz (purity %lf)",
                    &seconds, &packets, &lost, &late, &repeated, &malformed, &tone->hz, &tone->purity) != 8) {
        return false;
    }
    counts->packets = packets;
    counts->lost = lost;
    counts->late = late;
    counts->repeated = repeated;
    counts->malformed = malformed;
    // The seconds follow from the packets.
    return seconds >= 0;
}

}  // namespace velkaro::testkit
