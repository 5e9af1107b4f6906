// Decoders of outside RSA data: the DigestInfo parser (every hash id and compatibility flag), the checked RSA
// public-key blob decoder and the DER (r, s) decoder. Any input is parsed or refused; a parse stays inside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sec_pkey.h"
#include "sec_rsa.h"
#include "tamsec_osal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so reading one byte past the input is caught.
    std::vector<uint8_t> in(data, data + size);
    const auto length = static_cast<uint32_t>(size);
    for (uint32_t hashId = 0; hashId <= 6; ++hashId) {
        for (uint32_t flags = 0; flags <= 3; ++flags) {
            const uint8_t* digest = nullptr;
            uint32_t digestLength = 0;
            if (SEC_decodeDigestInfo(in.data(), length, &digest, &digestLength, hashId, flags) == 0 &&
                (digest < in.data() || digest + digestLength > in.data() + size)) {
                __builtin_trap();
            }
        }
    }
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    if (key != nullptr && CRYPT_RSAPubKeyDecode_ex(key, in.data(), length) == 0) {
        uint8_t* blob = nullptr;
        uint32_t blobLength = 0;
        if (CRYPT_RSAPubKeyEncode(key, &blobLength, &blob) != 0 || blobLength > size) {
            __builtin_trap();
        }
        tamsec_free(blob);
    }
    CRYPT_PKEY_free(key);
    uint8_t r[128], s[128];
    uint32_t rLength = 0, sLength = 0;
    (void)CRYPT_signDec(in.data(), length, r, &rLength, s, &sLength);
    (void)CRYPT_signDec_ex(in.data(), length, r, &rLength, s, &sLength);
    return 0;
}
