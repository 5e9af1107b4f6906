// Any bytes as up to 20 per-stream RTCP compounds (first byte: count and output room), merged into one.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "cv_rtcp_compose.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint32_t count = data[0] % 21;
    const uint32_t maxOut = 1 + (static_cast<uint32_t>(data[1]) << 4);
    data += 2;
    size -= 2;
    std::vector<_RTCP_PACKET> packets(count == 0 ? 1 : count);
    // Streams share the input: stream i starts at i-th slice of equal length.
    const size_t slice = count == 0 ? size : size / count;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t n = slice < kRtcpMaxPacketBytes ? slice : kRtcpMaxPacketBytes;
        memcpy(packets[i].aucData, data + i * slice, n);
        packets[i].usLen = static_cast<uint16_t>(n);
    }
    std::vector<uint8_t> out(maxOut);
    uint32_t outLen = 0;
    _RTCP_TMMBR_INFO table[kRtcpBandwidthEntries] = {};
    VIMO_ComposeOneTrackRtcp(packets.data(), static_cast<uint8_t>(count), out.data(), &outLen, maxOut, table);
    if (outLen > maxOut) __builtin_trap();
    return 0;
}
