/*
 * Turns WAV bytes into 16-bit samples, brings them down to 8 kHz mono, and writes 16-bit mono
 * recordings. Reading loads the file whole and walks its chunks in memory, so the path and the
 * in-memory entry share one parser; the mono step takes that result and does no I/O. Writing is a
 * sequence of open, any number of writes, and close: the header first goes out with a zero data
 * size and is written again at the end from the byte count kept meanwhile. Until that close, the
 * file on disk still announces no samples.
 */
#include "wav.h"

#include <string.h>

#include <algorithm>

#include "wirebytes/wire_bytes.h"

namespace callaudio {

namespace {

constexpr size_t kMaxDataBytes = 64u << 20;

// Fills the fixed 44-byte header. The RIFF size leaves out its own first 8 bytes, hence 36 +
// dataBytes; at 8000 Hz the byte rate field is 16000, two bytes per sample.
void Header(uint8_t (&h)[44], uint32_t rate, uint32_t dataBytes) {
    wirebytes::Writer w(h, sizeof h);
    w.bytes("RIFF", 4);
    w.le32(36 + dataBytes);
    w.bytes("WAVEfmt ", 8);
    w.le32(16);
    w.le16(1);  // PCM
    w.le16(1);  // mono
    w.le32(rate);
    w.le32(rate * 2);
    w.le16(2);
    w.le16(16);
    w.bytes("data", 4);
    w.le32(dataBytes);
}

} // namespace

// Channels and rate may already be filled in when a later step fails, so sound is usable only
// after kOk.
WavRead ParseWav(const uint8_t* data, size_t length, WavSound* sound) {
    if (length < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0) return WavRead::kNotWav;
    size_t offset = 12;
    bool haveFormat = false;
    uint16_t bits = 0;
    while (offset + 8 <= length) {
        const uint8_t* chunk = data + offset;
        const size_t size = wirebytes::Reader(chunk + 4, 4).le32();
        const size_t body = offset + 8;
        if (size > length - body) {
            // A data chunk cut short (a recording never completed) is read as far as it goes.
            if (memcmp(chunk, "data", 4) != 0) return WavRead::kNotWav;
        }
        const size_t avail = std::min(size, length - body);
        if (memcmp(chunk, "fmt ", 4) == 0) {
            if (avail < 16) return WavRead::kNotWav;
            wirebytes::Reader fmt(data + body, avail);
            uint16_t format = fmt.le16();
            sound->channels = fmt.le16();
            sound->rate = fmt.le32();
            fmt.skip(6);  // byte rate, block align
            bits = fmt.le16();
            if (format == 0xFFFE) {
                // The extensible form names its format by a sub-format GUID whose first two bytes are the tag.
                if (avail < 40) return WavRead::kNotWav;
                // The sub-format sits after the 16 basic bytes, a 2-byte extension size, 2 bytes
                // of valid bits and a 4-byte channel mask: 24 in all.
                fmt.seek(24);
                format = fmt.le16();
            }
            if (format != 1 || (bits != 8 && bits != 16)) return WavRead::kNotPcm;
            if (sound->channels < 1 || sound->channels > 2 || sound->rate < 8000 || sound->rate > 48000) {
                return WavRead::kNotPcm;
            }
            haveFormat = true;
        } else if (memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return WavRead::kNotWav;
            if (avail > kMaxDataBytes) return WavRead::kTooLarge;
            const uint8_t* p = data + body;
            if (bits == 8) {
                sound->samples.resize(avail);
                // 8-bit WAV samples are unsigned around 128: 128 becomes 0, 255 becomes 32512 and
                // 0 becomes -32768.
                for (size_t i = 0; i < avail; ++i) sound->samples[i] = static_cast<int16_t>((p[i] - 128) << 8);
            } else {
                sound->samples.resize(avail / 2);
                wirebytes::Reader pcm(p, avail);
                for (int16_t& sample : sound->samples) sample = static_cast<int16_t>(pcm.le16());
            }
            // Drops an incomplete last frame: 5 stereo samples become 4.
            sound->samples.resize(sound->samples.size() - sound->samples.size() % sound->channels);
            return WavRead::kOk;
        }
        // Chunks are padded to an even length, so a body of 3 bytes moves the offset by 4.
        offset = body + avail + (avail & 1);
    }
    return WavRead::kNotWav;
}

WavRead ReadWav(const std::string& path, WavSound* sound) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return WavRead::kOpen;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
        // The 4096 bytes leave room for headers and other chunks beside the largest data; the
        // check inside the loop bounds the memory used.
        if (bytes.size() > kMaxDataBytes + 4096) {
            fclose(file);
            return WavRead::kTooLarge;
        }
    }
    fclose(file);
    return ParseWav(bytes.data(), bytes.size(), sound);
}

std::vector<int16_t> ToMono8k(const WavSound& sound) {
    std::vector<int16_t> mono;
    if (sound.channels == 0 || sound.rate == 0) return mono;
    const size_t frames = sound.samples.size() / sound.channels;
    std::vector<int16_t> down(frames);
    for (size_t i = 0; i < frames; ++i) {
        int sum = 0;
        for (uint32_t c = 0; c < sound.channels; ++c) sum += sound.samples[i * sound.channels + c];
        down[i] = static_cast<int16_t>(sum / static_cast<int>(sound.channels));
    }
    if (sound.rate == 8000) return down;
    const size_t outFrames = static_cast<size_t>(uint64_t{frames} * 8000 / sound.rate);
    mono.resize(outFrames);
    for (size_t i = 0; i < outFrames; ++i) {
        // At 44100 Hz, output 1 lies at 5.5125: frame 5 weighs 0.4875 and frame 6 weighs 0.5125.
        const double pos = static_cast<double>(i) * sound.rate / 8000.0;
        const size_t a = static_cast<size_t>(pos);
        const size_t b = std::min(a + 1, frames - 1);
        const double f = pos - static_cast<double>(a);
        mono[i] = static_cast<int16_t>(down[a] * (1.0 - f) + down[b] * f);
    }
    return mono;
}

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const std::string& path, uint32_t rate) {
    // Completes a recording still open before its handle is replaced.
    Close();
    m_file = fopen(path.c_str(), "wb");
    if (m_file == nullptr) return false;
    m_rate = rate;
    m_bytes = 0;
    uint8_t h[44];
    Header(h, rate, 0);
    if (fwrite(h, 1, sizeof(h), m_file) != sizeof(h)) {
        fclose(m_file);
        m_file = nullptr;
        return false;
    }
    return true;
}

void WavWriter::Write(const int16_t* samples, size_t count) {
    if (m_file == nullptr) return;
    // The RIFF sizes are 32-bit: a recording stops growing just below 4 GiB.
    if (m_bytes + count * 2 > 0xFFFFFF00ull) return;
    uint8_t buffer[2 * 480];
    while (count > 0) {
        const size_t n = std::min<size_t>(count, 480);
        wirebytes::Writer pcm(buffer, sizeof buffer);
        for (size_t i = 0; i < n; ++i) pcm.le16(static_cast<uint16_t>(samples[i]));
        m_bytes += fwrite(buffer, 1, 2 * n, m_file);
        samples += n;
        count -= n;
    }
}

void WavWriter::Close() {
    if (m_file == nullptr) return;
    uint8_t h[44];
    Header(h, m_rate, static_cast<uint32_t>(m_bytes));
    fseek(m_file, 0, SEEK_SET);
    fwrite(h, 1, sizeof(h), m_file);
    fclose(m_file);
    m_file = nullptr;
}

} // namespace callaudio
