// Password-based key derivation over the PKI library's PBKDF2. The old form derived from a password built into
// the library; it is kept as a refusing symbol so that nothing derives from a secret anyone can read.
#include "commonlib/kelto_crypt.h"
#include "sec_cid.h"
#include "sec_error.h"
#include "sec_pkcs5.h"
#include "sec_sys.h"

namespace {

constexpr uint32_t kModePbkdf2 = 1;

void wipe(uint8_t* key, uint32_t keyLength) {
    if (key != nullptr && keyLength != 0) {
        tamsec_cleanseData(key, keyLength);
        for (uint32_t i = 0; i < keyLength; ++i) {
            key[i] = 0;
        }
    }
}

}  // namespace

extern "C" uint32_t kelto_pkcs5_derivekey(const uint8_t* /*salt*/, uint32_t /*saltLength*/, int32_t /*iterations*/,
                                          uint32_t keyLength, uint8_t* key) {
    encrypt_log("kelto_pkcs5_derivekey: refused, the built-in password is gone; use kelto_pkcs5_derivekey_ex");
    wipe(key, keyLength);
    return SEC_ERR_INVALID_ARGUMENT;
}

extern "C" uint32_t kelto_pkcs5_derivekey_ex(const uint8_t* salt, uint32_t saltLength, int32_t iterations,
                                             uint32_t keyLength, const uint8_t* password, uint32_t passwordLength,
                                             uint8_t* key) {
    const uint32_t r = PKCS5_deriveKey(CID_HMAC_SHA256, kModePbkdf2, password, passwordLength, salt, saltLength,
                                       iterations, keyLength, key);
    if (r != 0) {
        encrypt_log("kelto_pkcs5_derivekey_ex: key derivation failed (0x%08x)", r);
        wipe(key, keyLength);
    }
    return r;
}
