// Any bytes through the WAV reader of the played files.
#include <stddef.h>
#include <stdint.h>

#include "wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    callaudio::WavSound sound;
    if (callaudio::ParseWav(data, size, &sound) == callaudio::WavRead::kOk) callaudio::ToMono8k(sound);
    return 0;
}
