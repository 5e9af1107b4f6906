// Any bytes as a received RTCP compound, split in both forms into any number of slots (first byte: capacity).
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "cv_rtcp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t capacity = data[0] % 32;
    std::vector<uint8_t> compound(data + 1, data + size);  // exact size, so ASan sees any overread
    std::vector<_RTCP_PACKET> out(capacity == 0 ? 1 : capacity);
    uint8_t count = 0;
    VIMO_ParseRtcpToSingleStream(compound.data(), static_cast<uint32_t>(compound.size()), out.data(), &count,
                                 capacity);
    if (count >= (capacity == 0 ? 1 : capacity)) __builtin_trap();
    _RTCP_FBTMMBR_INFO info{};
    count = 0;
    VIMO_ParseRtcpToSingleStreamForZeph(compound.data(), static_cast<uint32_t>(compound.size()), out.data(), &count,
                                        capacity, &info);
    if (count >= (capacity == 0 ? 1 : capacity) || info.ucTmmbrNum > 25 || info.ucTmmbnNum > 25) __builtin_trap();
    return 0;
}
