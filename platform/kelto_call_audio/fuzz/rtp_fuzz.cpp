// Any bytes through the RTP reader, as a channel's socket hands them over.
#include <stddef.h>
#include <stdint.h>

#include "rtp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    callaudio::RtpHeader header;
    if (callaudio::ParseRtp(data, size, &header) == callaudio::RtpParse::kOk) {
        // The payload the reader points at must lie inside the packet.
        if (header.payloadOffset + header.payloadLength > size) __builtin_trap();
    }
    return 0;
}
