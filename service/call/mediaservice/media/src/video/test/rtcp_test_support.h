// Building blocks of RTCP packets for the packet-layer tests.
#ifndef KELTO_CALL_VIDEO_RTCP_TEST_SUPPORT_H
#define KELTO_CALL_VIDEO_RTCP_TEST_SUPPORT_H

#include <stdint.h>

#include <vector>

#include "cv_rtp_util.h"

namespace rtcptest {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// Fixes the RTCP length field (words - 1) of a packet built in b.
inline Bytes Finish(Bytes b) {
    assignUWord16ToBuf(&b[2], static_cast<uint16_t>(b.size() / 4 - 1));
    return b;
}

inline Bytes Cat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace rtcptest

#endif
