// Any bytes as received SRTP and SRTCP: MKI removal and unprotection through the receive blocks, with and without
// an MKI (first byte), must stay inside the packet.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "cv_srtp.h"

namespace {

_VIMO_V_SRTP_PARAMS Params(uint32_t mkiLen) {
    _VIMO_V_SRTP_PARAMS p{};
    p.uiCipherType = 1;
    p.uiCipherKeyLen = 30;
    p.uiAuthType = 3;
    p.uiAuthKeyLen = 20;
    p.uiAuthTagLen = 10;
    for (uint8_t i = 0; i < 32; ++i) p.aucKey[i] = i;
    p.uiMkiLen = mkiLen;
    p.window_size = 4096;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        VIMO_SvcSrtpInit();
        VIMO_SvcSrtpLockInit();
        return true;
    }();
    (void)started;
    if (size < 1 || size > 4096) return 0;
    static uint32_t current = 99;
    const uint32_t mkiLen = data[0] % 3 == 0 ? 0 : (data[0] % 3) * 4;
    if (mkiLen != current) {
        VIMO_DisableSvcSrtp(0);
        const _VIMO_V_SRTP_PARAMS params = Params(mkiLen);
        VIMO_EnableSvcSrtp(&params, 0);
        current = mkiLen;
    }
    std::vector<uint8_t> rtp(data + 1, data + size);  // exact size, so ASan sees any overrun
    int32_t len = static_cast<int32_t>(rtp.size());
    const uint32_t ssrc = rtp.size() >= 12 ? (static_cast<uint32_t>(rtp[8]) << 24 | rtp[9] << 16 | rtp[10] << 8 | rtp[11]) : 0;
    const uint32_t block = VIMO_SrtpGetRecv(ssrc);
    VIMO_SrtpUnprotectById(block < 24 ? block : data[0] % 25, rtp.data(), &len);
    std::vector<uint8_t> rtcp(data + 1, data + size);
    len = static_cast<int32_t>(rtcp.size());
    VIMO_SrtpUnprotectRtcp(rtcp.data(), &len);
    return 0;
}
