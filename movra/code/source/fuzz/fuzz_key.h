#pragma once
// One RSA key for a whole fuzzing run, made on first use: signatures are checked against it and private-key values
// decrypted with it.
#include <cstdlib>

#include "sec_cid.h"
#include "sec_pkey.h"

namespace movra_fuzz {

inline SEC_PKEY_S* fixedKey() {
    static SEC_PKEY_S* key = [] {
        RSA_PARA_S para = {1024, {3, {0x01, 0x00, 0x01}}};
        SEC_KEYGEN_REQ_S request = {CID_RSA, &para};
        SEC_PKEY_S* made = CRYPT_PKEY_new();
        if (made == nullptr || CRYPT_genKeyPair(&request, made) != 0) {
            std::abort();
        }
        return made;
    }();
    return key;
}

}  // namespace movra_fuzz
