#include "Manager/BuiltInAudioSwitch.h"

#include "Manager/LumoraLogger.h"

int BuiltInAudioSwitch::switchAudioTodefault() {
    const char* tried = nullptr;
    for (const char* name : {"Built-in Output", "内建输出"}) {
        tried = name;
        const AudioDeviceID id = getRequestedDeviceID(name, kAudioTypeOutput);
        if (id == kAudioDeviceUnknown) continue;
        if (!setDevice(id, kAudioTypeOutput)) {
            // Found but refused by the sound server: still nothing changed.
            VKLogError("Could not set the %s device \"%s\".  Nothing was changed.", "output", name);
            return 1;
        }
        VKLog("%s audio device set to \"%s\"", "output", name);
        return 0;
    }
    // Most computers here have neither: a fact of the machine, not a fault of the program.
    VKLogWarn("Could not find an audio device named \"%s\" of type %s.  Nothing was changed.", tried, "output");
    return 1;
}
