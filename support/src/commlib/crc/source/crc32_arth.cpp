// CRC-32, reflected, polynomial 0xEDB88320, started from the caller's value and never inverted.
#include <array>

#include "publiclib/zorp_crc.h"

namespace {

constexpr std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            // Reflected order: the lowest bit leaves first, so the shift goes right and the test
            // is on bit 0.
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        }
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();
// Stops the build if the polynomial or the shift direction is changed.
static_assert(kTable[1] == 0x77073096u, "the table of zlib and Ethernet");

}  // namespace

// For the usual zlib value the caller starts with 0xFFFFFFFF and inverts the final result; chained
// calls in between pass the value on as it is.
extern "C" ZORP_RESULT ZORP_CRC_Accumulate_32(uint32_t running, const void* data, size_t length, uint32_t* out) {
    if (data == nullptr || out == nullptr) {
        return ZORP_CRC_ERR_PARA;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t value = running;
    for (size_t i = 0; i < length; ++i) {
        value = (value >> 8) ^ kTable[(value ^ p[i]) & 0xFFu];
    }
    *out = value;
    return ZORP_CRC_OK;
}

// Starting from 0, leading zero bytes leave the value at 0, so they do not affect the result.
extern "C" ZORP_RESULT ZORP_CRC_32(const void* data, size_t length, uint32_t* out) {
    return ZORP_CRC_Accumulate_32(0, data, length, out);
}
