// PCM WAV files: reading a whole file to play it, and writing a recording as it goes.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace callaudio {

struct WavSound {
    uint32_t rate = 0;
    uint32_t channels = 0;
    std::vector<int16_t> samples; // interleaved
};

enum class WavRead { kOk, kOpen, kNotWav, kNotPcm, kTooLarge };

// Reads a RIFF/WAVE file with 8- or 16-bit PCM (also in the extensible form), 1 or 2 channels, 8 to 48 kHz, of at
// most 64 MiB of samples.
WavRead ReadWav(const std::string& path, WavSound* sound);
// The same from bytes in memory (the fuzz target's way in).
WavRead ParseWav(const uint8_t* data, size_t length, WavSound* sound);

// Mono at 8 kHz from any sound ReadWav accepts (channels averaged, linear interpolation).
std::vector<int16_t> ToMono8k(const WavSound& sound);

// A 16-bit mono WAV being written; the sizes in the header are completed by Close.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::string& path, uint32_t rate);
    bool IsOpen() const { return m_file != nullptr; }
    void Write(const int16_t* samples, size_t count);
    void Close();

private:
    FILE* m_file = nullptr;
    uint32_t m_rate = 0;
    uint64_t m_bytes = 0;
};

} // namespace callaudio
