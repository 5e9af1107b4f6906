// Compares capability sets made of arbitrary bytes: the remote, local and common records come straight from the
// input (zero-padded), so every count may exceed its array.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include "kelto_call_mediaservice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t callType = 0;
    int32_t useLocal = 0;
    if (size >= 8) {
        memcpy(&callType, data, 4);
        memcpy(&useLocal, data + 4, 4);
        data += 8;
        size -= 8;
    }
    auto sets = std::make_unique<_MediaCapSet[]>(3);
    memset(sets.get(), 0, 3 * sizeof(_MediaCapSet));
    memcpy(sets.get(), data, size < 3 * sizeof(_MediaCapSet) ? size : 3 * sizeof(_MediaCapSet));
    Media_CompCapSet(callType % 4, useLocal % 3, &sets[0], &sets[1], &sets[2]);
    return 0;
}
