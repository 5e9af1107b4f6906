// Fields rewritten in place, a 16-bit random value and the header-extension stamping of outgoing SVC packets.
#include "cv_rtp_util.h"

#include <mutex>

#include "commonlib/kelto_crypt.h"
#include "wirebytes/wire_bytes.h"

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

void assignUWord16ToBuf(uint8_t* buffer, uint16_t value) { wirebytes::Writer(buffer, 2).be16(value); }

void assignUWord32ToBuf(uint8_t* buffer, uint32_t value) { wirebytes::Writer(buffer, 4).be32(value); }

uint16_t getRandom() {
    uint8_t bytes[2] = {0, 0};
    if (KELTO_CPYPT_RealRandom(bytes, sizeof bytes) != 0) return 0;
    return wirebytes::Reader(bytes, sizeof bytes).be16();
}

void VIMO_ProcessRtpHeader(uint8_t* packet, uint32_t length, uint32_t identifier) {
    std::call_once(seqOnce, [] { usSeq = getRandom(); });
    if (packet == nullptr || length < kFixedHeader || (packet[0] & kExtensionBit) == 0) return;
    const uint32_t profile = kFixedHeader + 4u * (packet[0] & 0x0F);
    wirebytes::Reader extension(packet, length);
    extension.seek(profile);
    if (extension.be16() != 0xBEDE) return;
    int32_t remaining = static_cast<uint16_t>(extension.be16() * 4u);
    if (!extension.ok()) return;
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
            totalsendbyte += length;
            wirebytes::Writer stamp(element + 2, kStampedElementBytes - 2);
            stamp.be16(usSeq);
            stamp.skip(4);
            stamp.be32(totalsendbyte);
            usSeq = static_cast<uint16_t>(usSeq + 1);
            return;
        }
        offset += elementL + 2u;
        remaining -= elementL + 2;
    }
}
