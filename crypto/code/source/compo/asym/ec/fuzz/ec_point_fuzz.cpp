// The EC point decoder and the DER (r, s) decoder on outside bytes: any input is decoded or refused, and a decoded
// point encodes back within the input's length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sec_dsa.h"
#include "sec_ec.h"
#include "tamsec_osal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(data, data + size);  // exact size, so a read past the end is caught
    const auto length = static_cast<uint32_t>(size);
    SEC_EC_POINT_S* point = CRYPT_octsToECPoint(in.data(), length);
    if (point != nullptr) {
        uint32_t outLength = 0;
        uint8_t* out = CRYPT_ecPointToOcts(point, &outLength);
        if (out == nullptr || outLength > size) {
            __builtin_trap();
        }
        tamsec_free(out);
        tamsec_free(point);
    }
    uint8_t r[128], s[128];
    uint32_t rLength = sizeof(r), sLength = sizeof(s);
    (void)tamsecDsaSig_decodetoRandS(r, &rLength, s, &sLength, in.data(), length, 2);
    return 0;
}
