#pragma once
// The computer's sound devices as the loopback engine sees them, over the sound layer: one side (input or output)
// of one device, and the list of all devices of a side. Device ids are the layer's indexes, unique per side;
// kAudioDeviceUnknown means none.
#include <cstdint>
#include <string>
#include <vector>

struct ss_device_info;

typedef uint32_t AudioDeviceID;
constexpr AudioDeviceID kAudioDeviceUnknown = 0xFFFFFFFFu;

// A stream format: what the engine records of a device.
struct AudioStreamFormat {
    double sampleRate = 0;
    uint32_t formatId = 0;  // the layer's sample format (SS_FORMAT_FLOAT32 for the engine's streams)
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
};

class AudioDevice {
public:
    AudioDevice() = default;
    AudioDevice(AudioDeviceID id, bool isInput) { Init(id, isInput); }

    // Stores both; for a known id reads the safety offset, the buffer size and the stream format of that side.
    void Init(AudioDeviceID id, bool isInput);
    bool Valid() const { return mID != kAudioDeviceUnknown; }
    // Re-reads the stream format (the device's channels, at most two of an input: more are recorded folded into
    // stereo; 32-bit float samples at the rate the engine runs).
    void UpdateFormat();
    // The block size the engine's stream reads, in frames.
    void SetBufferSize(uint32_t frames);
    // Sets the stream's rate to 48,000 Hz whatever rate is passed (the server converts). 0, or the layer's code.
    int SetSampleRate(double rate);
    // Whether the device has a volume for all channels together, or per channel.
    bool IsVolumeAvailableForMaster() const;
    bool IsVolumeAvailableForChannels() const;
    // The volume, 0..1; nothing for an unknown device.
    void SetVolumeScalar(double scalar);
    // The volume as a scalar or in decibels; 0 without a device.
    double GetVolumeScalar() const;
    double GetVolumeDB() const;
    // The channels of the device on its side (0 on failure).
    int CountChannels() const;
    // The device's name as shown to people, NUL-terminated within len bytes; empty on failure.
    char* GetName(char* buf, uint32_t len) const;
    // The layer's name of the device (how streams address it).
    const std::string& LayerName() const { return mLayerName; }

    AudioDeviceID mID = kAudioDeviceUnknown;
    bool mIsInput = false;
    uint32_t mSafetyOffset = 0;
    uint32_t mBufferSizeFrames = 64;
    AudioStreamFormat mFormat;

private:
    // The layer's description of the device; false when it is unknown or gone.
    bool Info(ss_device_info* info) const;
    std::string mLayerName;
};

class AudioDeviceList {
public:
    struct Device {
        char mName[64];
        AudioDeviceID mID;
    };
    typedef std::vector<Device> DeviceList;

    explicit AudioDeviceList(bool inputs);
    // Lists every device of the side again.
    void BuildList();
    DeviceList& GetList() { return mDevices; }

private:
    bool mInputs;
    DeviceList mDevices;
};

// The process's connection to the sound server, opened on first use and again after the server went away;
// null when there is none.
struct ss_context;
ss_context* SharedSoundContext();
// Drops the connection (the next use reconnects).
void ResetSharedSoundContext();
