// Any bytes as an RTCP compound an SVC encoder hands over: both classifications walk it within its length.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "mmv_svc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> compound(data, data + size);  // exact size, so ASan sees any overread
    uint32_t fir = 0, error = 0;
    const uint32_t tmmbr = CheckTmmbrPacket(compound.data(), static_cast<uint32_t>(compound.size()), &fir);
    CheckErrorPacket(compound.data(), static_cast<uint32_t>(compound.size()), &error);
    if (tmmbr > 1 || error > 1) __builtin_trap();
    return 0;
}
