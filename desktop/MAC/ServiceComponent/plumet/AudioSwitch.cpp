#include "AudioSwitch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plumet_log.h"
#include "system_sound/system_sound.h"

namespace {

int KindOf(ASDeviceType type) { return type == kAudioTypeInput ? SS_INPUT : SS_OUTPUT; }

std::vector<ss_device_info> List(int kind) {
    std::vector<ss_device_info> devices;
    ss_context* c = SharedSoundContext();
    size_t count = 0;
    if (c == nullptr || ss_list_devices(c, kind, nullptr, 0, &count) != SS_OK) return devices;
    devices.resize(count);
    if (ss_list_devices(c, kind, devices.data(), devices.size(), &count) != SS_OK) count = 0;
    devices.resize(std::min(count, devices.size()));
    return devices;
}

bool Find(int kind, AudioDeviceID id, ss_device_info* out) {
    ss_context* c = SharedSoundContext();
    return c != nullptr && ss_device_by_index(c, kind, id, out) == SS_OK;
}

}  // namespace

void AudioSwitch::switchAudioTodefault() {
    const AudioDeviceID loopback = getRequestedDeviceID(kLoopbackOutputName, kAudioTypeOutput);
    if (loopback == kAudioDeviceUnknown) {
        // No such output is ever installed here: the loopback records the default output's monitor, and a missing
        // monitor is what its attachment warns of. Told once, at information level.
        static std::atomic<bool> told{false};
        if (!told.exchange(true)) {
            plumet::LogInfo("AudioSwitch::switchAudioTodefault",
                            std::string("Could not find an audio device named ") + kLoopbackOutputName +
                                " of type output.  Nothing was changed (the loopback records the default output's "
                                "monitor)");
        }
        return;
    }
    setDevice(loopback, kAudioTypeOutput);
}

void AudioSwitch::switchAudioToSounderFlower() { switchAudioTodefault(); }

AudioDeviceID AudioSwitch::getRequestedDeviceID(const char* name, ASDeviceType type) {
    if (name == nullptr) return kAudioDeviceUnknown;
    for (const auto& d : List(KindOf(type))) {
        if (std::strcmp(d.description, name) == 0 || std::strcmp(d.name, name) == 0) return d.index;
    }
    return kAudioDeviceUnknown;
}

AudioDeviceID AudioSwitch::getCurrentlySelectedDeviceID(ASDeviceType type) {
    ss_context* c = SharedSoundContext();
    ss_device_info d{};
    if (c == nullptr || type == kAudioTypeUnknown || ss_device_by_name(c, KindOf(type), nullptr, &d) != SS_OK) {
        return kAudioDeviceUnknown;
    }
    return d.index;
}

void AudioSwitch::showCurrentlySelectedDeviceID(ASDeviceType type) {
    char name[256];
    getDeviceName(getCurrentlySelectedDeviceID(type), name, sizeof(name));
    std::printf("%s\n", name);
}

bool AudioSwitch::setDevice(AudioDeviceID id, ASDeviceType type) {
    ss_device_info d{};
    if (type == kAudioTypeUnknown || !Find(KindOf(type), id, &d)) return false;
    return ss_set_default_device(SharedSoundContext(), KindOf(type), d.name) == SS_OK;
}

void AudioSwitch::getDeviceName(AudioDeviceID id, char* buf, size_t size) {
    if (buf == nullptr || size == 0) return;
    buf[0] = '\0';
    ss_device_info d{};
    if (Find(SS_OUTPUT, id, &d) || Find(SS_INPUT, id, &d)) std::snprintf(buf, size, "%s", d.description);
}

ASDeviceType AudioSwitch::getDeviceType(AudioDeviceID id) {
    ss_device_info d{};
    if (Find(SS_OUTPUT, id, &d)) return kAudioTypeOutput;
    if (Find(SS_INPUT, id, &d)) return kAudioTypeInput;
    return kAudioTypeUnknown;
}

bool AudioSwitch::isAnOutputDevice(AudioDeviceID id) { return getDeviceType(id) == kAudioTypeOutput; }

bool AudioSwitch::isAnInputDevice(AudioDeviceID id) { return getDeviceType(id) == kAudioTypeInput; }

const char* AudioSwitch::deviceTypeName(ASDeviceType type) {
    switch (type) {
        case kAudioTypeInput: return "input";
        case kAudioTypeOutput: return "output";
        case kAudioTypeSystemOutput: return "system";
        default: return "unknown";
    }
}

AudioDeviceID AudioSwitch::getNextDeviceID(AudioDeviceID current, ASDeviceType type) {
    const auto devices = List(KindOf(type));
    if (devices.empty()) return kAudioDeviceUnknown;
    for (size_t i = 0; i + 1 < devices.size(); ++i) {
        if (devices[i].index == current) return devices[i + 1].index;
    }
    return devices.front().index;
}

void AudioSwitch::showAllDevices(ASDeviceType type) {
    for (const auto& d : List(KindOf(type))) std::printf("%s (%s)\n", d.description, deviceTypeName(type));
}
