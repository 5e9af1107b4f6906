// CRC-16/XMODEM: polynomial 0x1021, not reflected, no final inversion.
#include <array>

#include "publiclib/zorp_crc.h"

namespace {

// Entry i is the remainder of the single byte i, worked out at compile time. For i = 1, seven
// shifts give 0x8000 and the eighth gives 0x11021, stored as 0x1021.
constexpr std::array<uint16_t, 256> makeTable() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            // Bits above 15 may pile up in c; the test ignores them and the cast below drops them.
            c = (c & 0x8000u) ? ((c << 1) ^ 0x1021u) : (c << 1);
        }
        table[i] = static_cast<uint16_t>(c);
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = makeTable();

}  // namespace

// Feeding *out back in as running continues over split data. Zero length returns running
// unchanged, but data must still not be null.
extern "C" ZORP_RESULT ZORP_CRC_Accumulate_16(uint16_t running, const void* data, size_t length, uint16_t* out) {
    if (data == nullptr || out == nullptr) {
        return ZORP_CRC_ERR_PARA;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    uint16_t value = running;
    for (size_t i = 0; i < length; ++i) {
        value = static_cast<uint16_t>((value << 8) ^ kTable[((value >> 8) ^ p[i]) & 0xFFu]);
    }
    *out = value;
    return ZORP_CRC_OK;
}

extern "C" ZORP_RESULT ZORP_CRC_16(const void* data, size_t length, uint16_t* out) {
    return ZORP_CRC_Accumulate_16(0, data, length, out);
}
