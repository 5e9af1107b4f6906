// The audio link's receive path: arbitrary bytes fed in arbitrary pieces to the frame reassembly and handlers.
#include <cstddef>
#include <cstdint>

#include "sarvo_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = SarvoAudioInitBasicBlock() == 0;
    if (!ready || size == 0) return 0;
    // The first byte splits the rest into two receives.
    size_t cut = size > 1 ? data[0] % size : 0;
    SarvoAudioLinkFeed(data + 1, cut > 0 ? cut - 1 : 0);
    SarvoAudioLinkFeed(data + cut, size - cut);
    return 0;
}
