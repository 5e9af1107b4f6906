#pragma once
// Tones for the sound tests: WAV files written and read (16-bit PCM, interleaved), the power of one frequency in a
// block of samples, and a meter that finds the frequency of the tone in a stream of sound and how clean it is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velkaro::testkit {

// The 44-byte header of a 16-bit PCM WAV file holding dataBytes of samples.
std::string wavHeader(int rate, int channels, uint32_t dataBytes);

// Writes a WAV file of a sine of that frequency on every channel, amplitude 0..1 of full scale; returns false when
// the file cannot be written.
bool writeToneWav(const std::string& path, double frequency, int rate, int channels, double seconds,
                  double amplitude = 0.5);
// The same with a tone of its own on each channel (one frequency per channel, in the file's channel order; 0 leaves
// that channel silent).
bool writeChannelTonesWav(const std::string& path, int rate, const std::vector<double>& frequencies, double seconds,
                          double amplitude = 0.5);

// A 16-bit PCM WAV file read whole; false (and nothing set) when it is not one.
struct WavSound {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
};
bool readWav(const std::string& path, WavSound* sound);

// The relative power of one frequency in mono samples (Goertzel), normalised by the block's total power: near 1
// for a pure tone at that frequency, near 0 when it is absent.
double tonePower(const short* samples, size_t count, int rate, double frequency);

// What a tone meter found: the median of the frequencies of the blocks that held sound (0 when none did), the median
// share of a block's power at that frequency (1 for a clean tone; gaps, noise and distortion throughout lower it),
// and how much sound the blocks held.
struct ToneReading {
    double hz = 0;
    double purity = 0;
    double seconds = 0;
};

// Measures a tone block by block (100 ms): each block's frequency from the spacing of its zero crossings, its
// purity at the median frequency of all blocks. Blocks below a hundredth of full scale count as silence.
class ToneMeter {
public:
    explicit ToneMeter(int rate);
    // Interleaved frames; the channels are averaged.
    void Add(const int16_t* frames, size_t count, int channels);
    ToneReading reading() const;
    void clear();

private:
    void Block();

    int rate_;
    std::vector<int16_t> block_;
    std::vector<double> hz_;
    // The blocks that held sound, kept for the purity at the final frequency (at most the last minute of them).
    std::vector<std::vector<int16_t>> kept_;
    size_t keptFrom_ = 0;
    size_t blocks_ = 0;
};

}  // namespace velkaro::testkit
