// Parses arbitrary text as IPv4 and IPv6 addresses and checks what each parser promises about its outputs.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "publiclib/zorp_ipparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    uint8_t v4[4];
    uint16_t port4 = 0xABCD;
    std::memset(v4, 0xEE, sizeof v4);
    const ZORP_RESULT r4 = ZORP_Parse_IPV4(text.c_str(), v4, &port4);
    if (r4 != ZORP_IP_OK && r4 != ZORP_IP_WITH_PORT && r4 != ZORP_IP_ERR_FORMAT) {
        std::abort();
    }
    // A failure leaves zeros in both outputs; success without a port leaves the port 0.
    if ((r4 == ZORP_IP_ERR_FORMAT && (port4 != 0 || v4[0] | v4[1] | v4[2] | v4[3])) || (r4 == ZORP_IP_OK && port4 != 0)) {
        std::abort();
    }

    uint8_t v6[16];
    uint16_t port6 = 0xABCD;
    std::memset(v6, 0xEE, sizeof v6);
    const ZORP_RESULT r6 = ZORP_Parse_IPV6(text.c_str(), v6, &port6);
    if (r6 != ZORP_IP_OK && r6 != ZORP_IP_ERR_FORMAT) {
        std::abort();
    }
    // A failure leaves both outputs untouched.
    if (r6 == ZORP_IP_ERR_FORMAT) {
        for (uint8_t b : v6) {
            if (b != 0xEE) {
                std::abort();
            }
        }
        if (port6 != 0xABCD) {
            std::abort();
        }
    }
    return 0;
}
