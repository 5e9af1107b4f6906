#pragma once
// The default devices of the computer and the devices by name and type, over the sound layer. On Linux no
// virtual loopback output is installed: looking for one finds nothing and changes nothing (the loopback engine
// records the default output's monitor instead).
#include <cstddef>

#include "AudioDevice.h"
#include "plumet/plumet_export.h"

typedef enum {
    kAudioTypeUnknown = 0,
    kAudioTypeInput = 1,
    kAudioTypeOutput = 2,
    kAudioTypeSystemOutput = 3,
} ASDeviceType;

// Exported: the macOS-branch program switches the output through it when it quits.
class PLUMET_API AudioSwitch {
public:
    // The loopback output's name that the switch looks for.
    static constexpr const char* kLoopbackOutputName = "Soundflower (2ch)";

    // Make the loopback output the default output; without it (always on Linux) change nothing, told once at
    // information level.
    void switchAudioTodefault();
    void switchAudioToSounderFlower();
    // The device of that type whose name (shown or the layer's) is `name`; kAudioDeviceUnknown when none.
    AudioDeviceID getRequestedDeviceID(const char* name, ASDeviceType type);
    // The default input (1), output (2) or system output (3: the default output on Linux).
    AudioDeviceID getCurrentlySelectedDeviceID(ASDeviceType type);
    void showCurrentlySelectedDeviceID(ASDeviceType type);
    // Makes the device the default of that type; false when it is unknown.
    bool setDevice(AudioDeviceID id, ASDeviceType type);
    // The shown name of a device (an output first, else an input), at most 255 bytes; empty when unknown.
    void getDeviceName(AudioDeviceID id, char* buf, size_t size);
    // 2 when an output has that id, else 1 when an input has it, else 0 (ids are counted per side).
    ASDeviceType getDeviceType(AudioDeviceID id);
    bool isAnOutputDevice(AudioDeviceID id);
    bool isAnInputDevice(AudioDeviceID id);
    // "input", "output", "system", else "unknown".
    static const char* deviceTypeName(ASDeviceType type);
    // The device of that type after `current` in the list, the first when current is the last or absent.
    AudioDeviceID getNextDeviceID(AudioDeviceID current, ASDeviceType type);
    // Prints "<name> (<type>)" for every device of that type.
    void showAllDevices(ASDeviceType type);
};
