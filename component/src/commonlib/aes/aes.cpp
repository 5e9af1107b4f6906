// The cipher table and the indexed and AES-256-CBC calls over the security family's one-shot cipher.
#include <cstring>

#include "../encrypt/crypt_internal.h"
#include "commonlib/kelto_crypt.h"
#include "sec_algtable.h"
#include "sec_cid.h"
#include "sec_cipher.h"

namespace {

constexpr uint32_t kCipherTable[] = {CID_AES256_CBC, CID_DES_EDE3_CBC, CID_AES128_CBC};
constexpr uint32_t kPkcs7 = 1U << 16;

}  // namespace

namespace commonlib {

uint32_t cipherId(uint32_t index) {
    return index < sizeof(kCipherTable) / sizeof(kCipherTable[0]) ? kCipherTable[index] : 0;
}

bool cipherAlgorithm(uint32_t index, uint32_t* algorithm) {
    const uint32_t id = cipherId(index);
    *algorithm = id | kPkcs7;
    return id != 0;
}

}  // namespace commonlib

extern "C" uint32_t KELTO_CPYPT_Encrypt(uint32_t index, const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                                        uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                        uint32_t* outLength) {
    uint32_t algorithm = 0;
    if (!commonlib::cipherAlgorithm(index, &algorithm)) {
        return KELTO_CRYPT_ERR_PARAM;
    }
    return CRYPT_encrypt(algorithm, key, keyLength, iv, ivLength, in, inLength, out, outLength);
}

extern "C" uint32_t KELTO_CPYPT_Decrypt(uint32_t index, const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                                        uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                        uint32_t* outLength) {
    uint32_t algorithm = 0;
    if (!commonlib::cipherAlgorithm(index, &algorithm)) {
        return KELTO_CRYPT_ERR_PARAM;
    }
    const uint32_t rc = CRYPT_decrypt(algorithm, key, keyLength, iv, ivLength, in, inLength, out, outLength);
    if (rc != 0 && outLength != nullptr) {
        // The family zeroes what it wrote before refusing; the length must not point at it either.
        *outLength = 0;
    }
    return rc;
}

extern "C" uint32_t KELTO_CRYPT_GetkeyLen(uint32_t index) {
    const uint32_t id = commonlib::cipherId(index);
    return id != 0 ? CRYPT_SYM_keyLen(id) : 0;
}

extern "C" uint32_t KELTO_CRYPT_GetivLen(uint32_t index) {
    const uint32_t id = commonlib::cipherId(index);
    return id != 0 ? CRYPT_SYM_ivLen(id) : 0;
}

extern "C" uint32_t KELTO_CRYPT_GetblockSize(uint32_t index) {
    const uint32_t id = commonlib::cipherId(index);
    return id != 0 ? CRYPT_SYM_blockSize(id) : 0;
}

extern "C" uint32_t KELTO_AES_CBC_Encrypt(const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                                          uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                          uint32_t* outLength) {
    return KELTO_CPYPT_Encrypt(KELTO_CIPHER_AES256_CBC, key, keyLength, iv, ivLength, in, inLength, out, outLength);
}

extern "C" uint32_t KELTO_AES_CBC_Decrypt(const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                                          uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                          uint32_t* outLength) {
    return KELTO_CPYPT_Decrypt(KELTO_CIPHER_AES256_CBC, key, keyLength, iv, ivLength, in, inLength, out, outLength);
}

extern "C" uint32_t KELTO_AES_CBC_GetkeyLen(void) {
    return CRYPT_SYM_keyLen(CID_AES256_CBC);
}

extern "C" uint32_t KELTO_AES_CBC_GetivLen(void) {
    return CRYPT_SYM_ivLen(CID_AES256_CBC);
}

extern "C" uint32_t KELTO_AES_CBC_GetblockSize(void) {
    return CRYPT_SYM_blockSize(CID_AES256_CBC);
}
