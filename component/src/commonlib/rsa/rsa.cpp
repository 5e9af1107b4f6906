// RSA keys: the forwarded public-key calls and the 1,024-bit key-pair generation.
#include "commonlib/kelto_crypt.h"
#include "sec_cid.h"
#include "sec_error.h"

// Four of these five calls pass their arguments straight to the PKI library and hand back its
// result unchanged. KELTO_CRYPT_genKeyPair does more: it fills in a fixed request, lets the
// library generate into a new record and gives the caller that record only on success.
extern "C" uint32_t KELTO_CRYPT_pubKeyEncrypt_RSA(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength,
                                                  uint32_t padding, uint8_t* out, uint32_t* outLength) {
    return CRYPT_pubKeyEncrypt(key, in, inLength, padding, out, outLength);
}

extern "C" uint32_t KELTO_CRYPT_privKeyDecrypt_RSA(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength,
                                                   uint32_t padding, uint8_t* out, uint32_t* outLength) {
    return CRYPT_privKeyDecrypt(key, in, inLength, padding, out, outLength);
}

extern "C" SEC_PKEY_S* KELTO_CRYPT_PKEY_new(void) {
    return CRYPT_PKEY_new();
}

extern "C" void KELTO_CRYPT_PKEY_free(SEC_PKEY_S* key) {
    CRYPT_PKEY_free(key);
}

extern "C" uint32_t KELTO_CRYPT_genKeyPair(SEC_PKEY_S** key) {
    if (key == nullptr) {
        return KELTO_CRYPT_ERR_PARAM;
    }
    *key = nullptr;
    RSA_PARA_S para{};
    para.ulBits = 1024;
    para.exponent.uiLength = 3;
    // The bytes 01 00 01 read as 0x010001, or 65537, in either byte order.
    para.exponent.aVal[0] = 0x01;
    para.exponent.aVal[1] = 0x00;
    para.exponent.aVal[2] = 0x01;
    SEC_KEYGEN_REQ_S request{};
    request.ulAlgId = CID_RSA;
    request.pPara = &para;
    SEC_PKEY_S* pair = CRYPT_PKEY_new();
    if (pair == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // request points to para in this stack frame, so both must live until the call returns. On
    // failure the record is released here and *key stays null.
    const uint32_t rc = CRYPT_genKeyPair(&request, pair);
    if (rc != 0) {
        CRYPT_PKEY_free(pair);
        return rc;
    }
    *key = pair;
    return 0;
}
