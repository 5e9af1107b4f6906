#pragma once
// The program's variant of the device layer's audio switch: on quit the default output goes back to the
// built-in device.
#include "AudioSwitch.h"

class BuiltInAudioSwitch : public AudioSwitch {
public:
    // Makes the output named "Built-in Output" (else "内建输出") the default output and logs what it set;
    // 0. Without either, logs that nothing was changed and answers 1.
    int switchAudioTodefault();
};
