#pragma once
// The audio section of "system.txt": every sound device with its driver version, then the speaker and
// microphone volumes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SysInfo.h"

// One audio end point of the newer volume interface.
struct AudioEndpoint {
    bool formFactorKnown = false;
    uint32_t formFactor = 0;  // 1 speakers, 4 microphone
    bool volumeOk = false;
    uint32_t step = 0;
    uint32_t stepCount = 0;
    bool muteOk = false;
    bool mute = false;
};

// One control of a mixer line: its bounds and current value.
struct MixerControl {
    bool ok = false;
    int32_t minimum = 0;
    int32_t maximum = 0;
    uint32_t value = 0;
};

// A mixer line of one kind; found is false when the mixer has no such line.
struct MixerLine {
    bool found = false;
    MixerControl volume;
    MixerControl mute;
};

// One mixer device with its speaker and microphone lines; opened is false when it cannot be opened.
struct MixerDevice {
    bool opened = false;
    MixerLine speaker;
    MixerLine microphone;
};

// Where the volumes come from.
class IAudioVolumes {
public:
    virtual ~IAudioVolumes() = default;
    // The system's version; false when it cannot be told.
    virtual bool GetVersion(uint32_t& major, uint32_t& minor) = 0;
    // Every end point; false when they cannot be listed.
    virtual bool GetEndpoints(std::vector<AudioEndpoint>& endpoints) = 0;
    // Every mixer device, in order.
    virtual std::vector<MixerDevice> GetMixers() = 0;
};

// What a driver-version look-up found.
enum class AudioDriverLookup { NotFound, NoVersion, Found };

// Installs the volume source (null: the version cannot be told, so no volume lines).
void SetAudioVolumes(std::function<std::shared_ptr<IAudioVolumes>()> provider);
// Installs what finds a sound device's driver version by the device's name (null: never found).
void SetAudioDriverVersionProvider(std::function<AudioDriverLookup(const std::wstring& name, std::wstring& version)> provider);

class CAuioInfo : public CSysInfo {
public:
    // Writes the device blocks and the volume blocks and fills AudioType, AudioName and AudioDriverVer (the last
    // device's); false when the management connection or the device query fails, or the end points cannot be read.
    bool GetInformation(SysInfoStream* stream, ReportRecord* record) override;
    // The device's driver-version line and the block's empty line; false when the device's driver is not found.
    bool GetAudioDriverVersion(const std::wstring& name, SysInfoStream* stream);
    // The volume blocks, by the end points on versions 6.0 and 6.1, else by the mixers (speakers first).
    bool GetAudioInfoByWMI2(SysInfoStream* stream);
    bool GetVistaDeviceVolumn(IAudioVolumes& volumes, SysInfoStream* stream);
    bool GetDeviceVolumn(IAudioVolumes& volumes, SysInfoStream* stream, int kind);
    // One block: volume line, mute line, empty line.
    static void PrintVolumeInfo(int64_t volume, SysInfoStream* stream, bool muted, bool speaker);

    // The last driver version read (at most 259 characters).
    std::wstring m_szDriverVersion;
};
