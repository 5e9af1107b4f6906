/*
 * Writes sine tones as 16-bit PCM WAV files, reads such files back, and measures which tone a run
 * of samples holds and how pure it is. The writers build the whole file in memory, header first.
 * ToneMeter cuts what it is fed into mono blocks of 100 ms and takes a frequency from each block
 * that is loud enough. A reading is the median of those frequencies, and tonePower then tells how
 * much of the kept blocks lies at it.
 */
#include "testkit/tone.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace velkaro::testkit {

namespace {

void PutLe(std::string& bytes, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The step through uint8_t stops a byte of 0x80 or more from being sign-extended over the higher
// bits. The caller sees to it that at + n lies within bytes.
uint32_t GetLe(const std::string& bytes, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
}

// A minute of 100 ms blocks.
constexpr size_t kKeptBlocks = 600;

}  // namespace

std::string wavHeader(int rate, int channels, uint32_t dataBytes) {
    std::string bytes = "RIFF";
    // The RIFF size leaves out its own eight bytes: of the 44 header bytes, 36 are counted, plus
    // the data.
    PutLe(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    PutLe(bytes, 16, 4);
    PutLe(bytes, 1, 2);
    PutLe(bytes, static_cast<uint32_t>(channels), 2);
    PutLe(bytes, static_cast<uint32_t>(rate), 4);
    // Bytes a second, then bytes a frame: 48000 Hz in stereo gives 192000 and 4.
    PutLe(bytes, static_cast<uint32_t>(rate * channels * 2), 4);
    PutLe(bytes, static_cast<uint32_t>(channels * 2), 2);
    PutLe(bytes, 16, 2);
    bytes += "data";
    PutLe(bytes, dataBytes, 4);
    return bytes;
}

bool writeToneWav(const std::string& path, double frequency, int rate, int channels, double seconds, double amplitude) {
    return writeChannelTonesWav(path, rate, std::vector<double>(static_cast<size_t>(std::max(channels, 0)), frequency),
                                seconds, amplitude);
}

bool writeChannelTonesWav(const std::string& path, int rate, const std::vector<double>& frequencies, double seconds,
                          double amplitude) {
    const auto channels = static_cast<uint32_t>(frequencies.size());
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    const uint32_t dataBytes = frames * channels * 2;
    std::string bytes = wavHeader(rate, static_cast<int>(channels), dataBytes);
    bytes.reserve(bytes.size() + dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        for (const double frequency : frequencies) {
            // A frequency of zero or less leaves its channel silent. The amplitude is a share of
            // full scale and must stay within 1 for the sample to fit 16 bits.
            const double v = frequency > 0 ? amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * i / rate) : 0.0;
            PutLe(bytes, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))), 2);
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool readWav(const std::string& path, WavSound* sound) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
    int rate = 0, channels = 0, bits = 0, format = 0;
    // Walks the chunks in file order. The format must come before the data: a data chunk met first
    // finds format still 0 and is refused.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = GetLe(bytes, at + 4, 4);
        const size_t body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= bytes.size()) {
            format = static_cast<int>(GetLe(bytes, body, 2));
            channels = static_cast<int>(GetLe(bytes, body + 2, 2));
            rate = static_cast<int>(GetLe(bytes, body + 4, 4));
            bits = static_cast<int>(GetLe(bytes, body + 14, 2));
        } else if (id == "data") {
            if (format != 1 || bits != 16 || channels < 1 || rate < 1) return false;
            // A data size larger than what the file holds is cut to the bytes present, and an odd
            // last byte is dropped.
            const size_t n = std::min<size_t>(size, bytes.size() - body) / 2;
            sound->rate = rate;
            sound->channels = channels;
            sound->samples.resize(n);
            for (size_t i = 0; i < n; ++i) sound->samples[i] = static_cast<int16_t>(GetLe(bytes, body + 2 * i, 2));
            return true;
        }
        // Chunks are padded to an even length: a body of 5 bytes is followed by one pad byte, so
        // the next chunk starts 14 bytes after this one.
        at = body + size + (size & 1);
    }
    return false;
}

// Goertzel's algorithm: the share of the samples' energy that lies at one frequency, about 1 for a
// pure tone and near 0 for a distant one. A sine of amplitude A over N samples has power (A*N/2)^2
// and energy A^2*N/2, so 2 * power / (N * energy) comes to 1, whatever the loudness.
double tonePower(const short* samples, size_t count, int rate, double frequency) {
    if (samples == nullptr || count == 0) return 0.0;
    const double w = 2.0 * M_PI * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0, energy = 0;
    for (size_t i = 0; i < count; ++i) {
        const double x = samples[i];
        energy += x * x;
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Silence has no energy to divide by.
    if (energy <= 0) return 0.0;
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * power / (static_cast<double>(count) * energy);
}

ToneMeter::ToneMeter(int rate) : rate_(rate) { block_.reserve(static_cast<size_t>(rate) / 10); }

// The channels are averaged into one, so a tone in one of two channels counts at half its height.
// A block left part full waits for the next call, so the sizes of the pieces fed do not matter.
void ToneMeter::Add(const int16_t* frames, size_t count, int channels) {
    if (frames == nullptr || channels < 1) return;
    const size_t blockFrames = static_cast<size_t>(rate_) / 10;
    for (size_t f = 0; f < count; ++f) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) sum += frames[f * static_cast<size_t>(channels) + c];
        block_.push_back(static_cast<int16_t>(sum / channels));
        if (block_.size() == blockFrames) Block();
    }
}

void ToneMeter::Block() {
    double energy = 0;
    for (const int16_t s : block_) energy += static_cast<double>(s) * s;
    const double rms = std::sqrt(energy / static_cast<double>(block_.size()));
    // One hundredth of full scale. A quieter block adds neither a frequency nor time to the
    // reading.
    if (rms >= 327.67) {
        // The periods between rising zero crossings (each placed between its two samples); those near their median
        // give the frequency, so that a gap or a click in the block does not.
        std::vector<double> periods;
        double last = -1;
        for (size_t i = 1; i < block_.size(); ++i) {
            // Samples of -100 and then 300 put the crossing 100 / 400 = 0.25 of a sample after the
            // first. The divisor is above zero, as the first sample is negative and the second is
            // not.
            if (block_[i - 1] < 0 && block_[i] >= 0) {
                const double at = static_cast<double>(i - 1) +
                                  static_cast<double>(-block_[i - 1]) / static_cast<double>(block_[i] - block_[i - 1]);
                // The first crossing has none before it (last is still -1) and so gives no period.
                if (last >= 0) periods.push_back(at - last);
                last = at;
            }
        }
        double sum = 0;
        int near = 0;
        if (!periods.empty()) {
            std::vector<double> sorted = periods;
            std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
            const double median = sorted[sorted.size() / 2];
            for (const double p : periods) {
                // With periods of 48, 48, 20 and 48 at 48000 Hz the median is 48 and the 20 is
                // left out, which gives 3 * 48000 / 144 = 1000 Hz.
                if (p >= 0.9 * median && p <= 1.1 * median) {
                    sum += p;
                    ++near;
                }
            }
        }
        if (near > 0 && sum > 0) {
            hz_.push_back(near * static_cast<double>(rate_) / sum);
            ++blocks_;
            if (kept_.size() < kKeptBlocks) {
                kept_.push_back(block_);
            } else {
                // Once full, kept_ is a ring and keptFrom_ is its oldest block, which is
                // overwritten. Purity thus covers the latest minute, while hz_ and blocks_ go on
                // over everything since the last clear.
                kept_[keptFrom_] = block_;
                keptFrom_ = (keptFrom_ + 1) % kKeptBlocks;
            }
        }
    }
    block_.clear();
}

ToneReading ToneMeter::reading() const {
    ToneReading r;
    if (hz_.empty()) return r;
    std::vector<double> sorted = hz_;
    std::sort(sorted.begin(), sorted.end());
    r.hz = sorted[sorted.size() / 2];
    // The median block: the one where the tone starts, or one with a click in it, leaves it as it is.
    std::vector<double> purity;
    for (const auto& block : kept_) purity.push_back(tonePower(block.data(), block.size(), rate_, r.hz));
    // purity is not empty here: a block enters hz_ and kept_ together, and clear empties both.
    std::nth_element(purity.begin(), purity.begin() + static_cast<long>(purity.size() / 2), purity.end());
    r.purity = purity[purity.size() / 2];
    r.seconds = static_cast<double>(blocks_) / 10.0;
    return r;
}

void ToneMeter::clear() {
    block_.clear();
    hz_.clear();
    kept_.clear();
    keptFrom_ = 0;
    blocks_ = 0;
}

}  // namespace velkaro::testkit
