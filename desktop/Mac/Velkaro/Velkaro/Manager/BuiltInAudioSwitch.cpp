#include "Manager/BuiltInAudioSwitch.h"

#include <cstdio>

int BuiltInAudioSwitch::switchAudioTodefault() {
    const char* tried = nullptr;
    for (const char* name : {"Built-in Output", "内建输出"}) {
        tried = name;
        const AudioDeviceID id = getRequestedDeviceID(name, kAudioTypeOutput);
        if (id == kAudioDeviceUnknown) continue;
        if (!setDevice(id, kAudioTypeOutput)) {
            // Found but refused by the sound server: still nothing changed.
            std::printf("Could not set the %s device \"%s\".  Nothing was changed.\n", "output", name);
            std::fflush(stdout);
            return 1;
        }
        std::printf("%s audio device set to \"%s\"\n", "output", name);
        std::fflush(stdout);
        return 0;
    }
    std::printf("Could not find an audio device named \"%s\" of type %s.  Nothing was changed.\n", tried, "output");
    std::fflush(stdout);
    return 1;
}
