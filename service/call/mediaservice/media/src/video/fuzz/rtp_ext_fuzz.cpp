// Any bytes as an outgoing RTP packet stamped for any element identifier: every read and write stays in the packet.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "cv_rtp_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> packet(data + 1, data + size);  // exact size, so ASan sees any overrun
    VIMO_ProcessRtpHeader(packet.data(), static_cast<uint32_t>(packet.size()), data[0] & 0x0F);
    return 0;
}
