// The sound server side: the PulseAudio sources and sinks, their volumes and mutes, change notices, and blocking
// 8 kHz mono streams for capture and play-back. Every call answers an MMA_* code; MMA_ERR_DEVICE when the server
// cannot be reached (the next call tries again).
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

struct pa_simple;

namespace callaudio {

struct SoundDevice {
    std::string name;        // the server's name, used to open streams
    std::string description; // what a user reads
    uint32_t index = 0;      // the server's index
};

// The device lists in the server's order; input = sources (monitors included), output = sinks.
int32_t SoundList(bool input, std::vector<SoundDevice>* devices);
// Volume 0..100 of the device at position listIndex of its list.
int32_t SoundSetVolume(bool input, uint32_t listIndex, uint32_t percent);
int32_t SoundGetVolume(bool input, uint32_t listIndex, uint32_t* percent);
// Mute of a device by name; an empty name means the server's default source or sink.
int32_t SoundSetMute(bool input, const std::string& name, bool mute);
int32_t SoundGetMute(bool input, const std::string& name, bool* mute);
// Calls onChange(input) on the server's thread when a source or sink comes or goes. Null stops watching.
void SoundWatch(std::function<void(bool input)> onChange);
// Disconnects from the server.
void SoundShutdown();

// A blocking stream of 16-bit mono samples at 8 kHz (or the rate given) on one device ("" = the default).
class SoundStream {
public:
    SoundStream() = default;
    ~SoundStream() { Close(); }
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    int32_t Open(bool capture, const std::string& device, uint32_t rate, uint32_t channels, uint32_t frameMs);
    bool IsOpen() const { return m_stream != nullptr; }
    bool Read(int16_t* samples, size_t count);
    bool Write(const int16_t* samples, size_t count);
    // Ends the stream; play-back waits until what was written has played.
    void Close();
    // Ends the stream at once, dropping what was written and not yet played.
    void Discard();

private:
    pa_simple* m_stream = nullptr;
    bool m_capture = false;
};

} // namespace callaudio
