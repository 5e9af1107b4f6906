// Byte order, a 16-bit random value and the header-extension stamping of outgoing SVC packets.
#include "cv_rtp_util.h"

#include <mutex>

#include "commonlib/kelto_crypt.h"

namespace {

constexpr uint8_t kExtensionBit = 0x10;
constexpr uint32_t kFixedHeader = 12;
// Bytes of a stamped element: header, flags, sequence number, 4 untouched bytes, byte total.
constexpr uint32_t kStampedElementBytes = 12;
constexpr uint8_t kMinStampedL = kStampedElementBytes - 2;

// Shared by every channel and stream of the process; the single caller holds the SVC send lock.
uint16_t usSeq = 0;
uint32_t totalsendbyte = 0;
std::once_flag seqOnce;

}  // namespace

uint32_t MVcheckCPUendian() { return 0; }

uint32_t MVhtonl(uint32_t value) { return __builtin_bswap32(value); }
uint32_t MVntohl(uint32_t value) { return __builtin_bswap32(value); }
uint16_t MVhtons(uint16_t value) { return __builtin_bswap16(value); }
uint16_t MVntohs(uint16_t value) { return __builtin_bswap16(value); }

void assignUWord16ToBuf(uint8_t* buffer, uint16_t value) {
    buffer[0] = static_cast<uint8_t>(value >> 8);
    buffer[1] = static_cast<uint8_t>(value);
}

void assignUWord32ToBuf(uint8_t* buffer, uint32_t value) {
    buffer[0] = static_cast<uint8_t>(value >> 24);
    buffer[1] = static_cast<uint8_t>(value >> 16);
    buffer[2] = static_cast<uint8_t>(value >> 8);
    buffer[3] = static_cast<uint8_t>(value);
}

uint16_t MVReadUWord16(const uint8_t* buffer) { return static_cast<uint16_t>((buffer[0] << 8) | buffer[1]); }

uint32_t MVReadUWord32(const uint8_t* buffer) {
    return (static_cast<uint32_t>(buffer[0]) << 24) | (static_cast<uint32_t>(buffer[1]) << 16) |
           (static_cast<uint32_t>(buffer[2]) << 8) | buffer[3];
}

uint16_t getRandom() {
    uint8_t bytes[2] = {0, 0};
    if (KELTO_CPYPT_RealRandom(bytes, sizeof bytes) != 0) return 0;
    return MVReadUWord16(bytes);
}

void VIMO_ProcessRtpHeader(uint8_t* packet, uint32_t length, uint32_t identifier) {
    std::call_once(seqOnce, [] { usSeq = getRandom(); });
    if (packet == nullptr || length < kFixedHeader || (packet[0] & kExtensionBit) == 0) return;
    const uint32_t profile = kFixedHeader + 4u * (packet[0] & 0x0F);
    if (length < profile + 4 || packet[profile] != 0xBE || packet[profile + 1] != 0xDE) return;
    int32_t remaining = static_cast<uint16_t>(MVReadUWord16(packet + profile + 2) * 4u);
    uint32_t offset = profile + 4;
    // The walk is bounded by the packet as well as by the extension's own length, which comes from the wire.
    while (remaining > 0 && offset < length) {
        const uint8_t header = packet[offset];
        const uint8_t elementL = header & 0x0F;
        if (static_cast<uint32_t>(header >> 4) == identifier) {
            // Shorter elements would be stamped past their end (into the next element or the payload).
            if (elementL < kMinStampedL || length - offset < kStampedElementBytes) return;
            uint8_t* element = packet + offset;
            element[1] |= 0x01;
            assignUWord16ToBuf(element + 2, usSeq);
            usSeq = static_cast<uint16_t>(usSeq + 1);
            totalsendbyte += length;
            assignUWord32ToBuf(element + 8, totalsendbyte);
            return;
        }
        offset += elementL + 2u;
        remaining -= elementL + 2;
    }
}
