// Any bytes through the RTCP compound reader.
#include <stddef.h>
#include <stdint.h>

#include "rtp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    callaudio::RtcpInfo info;
    callaudio::ParseRtcp(data, size, &info);
    return 0;
}
