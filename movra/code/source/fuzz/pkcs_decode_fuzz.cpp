// Decodes arbitrary bytes as the PKCS objects read from outside (PKCS#8 keys plain and encrypted, the
// password-based parameters); what decodes is encoded and decoded again and must give the same encoding. An
// encrypted key is also put through decryption with a fixed password, which must fail or give a key cleanly.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "sec_asn.h"
#include "sec_pkcs5.h"
#include "sec_pkcs8.h"
#include "tamsec_osal.h"

namespace {

void roundTrip(const uint8_t* data, size_t size, const ASN_ITEM_S* item) {
    uint32_t used = 0;
    void* value = AllDecode(data, static_cast<uint32_t>(size), &used, item, 0);
    if (value == nullptr) {
        return;
    }
    uint32_t length = 0;
    uint8_t* first = AllEncode(value, &length, item, 0);
    if (first != nullptr) {
        uint32_t usedAgain = 0;
        void* again = AllDecode(first, length, &usedAgain, item, 0);
        if (again == nullptr) {
            std::abort();
        }
        uint32_t secondLength = 0;
        uint8_t* second = AllEncode(again, &secondLength, item, 0);
        if (second == nullptr || secondLength != length || std::memcmp(first, second, length) != 0) {
            std::abort();
        }
        tamsec_free(second);
        AllFree(again, item, 0);
        tamsec_free(again);
        tamsec_free(first);
    }
    AllFree(value, item, 0);
    tamsec_free(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    for (const ASN_ITEM_S* item : {&PKCS8_PRIVKEY_S_item, &PKCS8_ENCRYPTED_PRIVKEY_S_item, &PKCS5_PBES2PARAM_S_item,
                                   &PKCS5_PBKDF2PARAM_S_item, &PKCS5_PBES1PARAM_S_item}) {
        roundTrip(data, size, item);
    }
    uint32_t used = 0;
    PKCS8_ENCRYPTED_PRIVKEY_S* enc = PKCS8_decodeEncryptedPrivKey(data, static_cast<uint32_t>(size), &used);
    if (enc != nullptr) {
        PKCS8_PRIVKEY_S* key = nullptr;
        if (PKCS8_decryptPrivKey(enc, reinterpret_cast<const uint8_t*>("fuzz"), 4, &key) == 0) {
            PKCS8_freePrivKey(key);
        }
        PKCS8_freeEncryptedPrivKey(enc);
    }
    PKCS8_PRIVKEY_S* plain = PKCS8_decodePrivKey(data, static_cast<uint32_t>(size), &used);
    if (plain != nullptr) {
        CRYPT_PKEY_free(PKCS8_extractPrivKey(plain));
        PKCS8_freePrivKey(plain);
    }
    return 0;
}
