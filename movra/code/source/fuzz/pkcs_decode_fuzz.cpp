// Decodes arbitrary bytes as the PKCS objects and CRLs read from outside (PKCS#8 keys plain and encrypted, the
// password-based parameters, CRLs, PKCS#7 messages, PKCS#12 PFX and bag lists); what decodes is encoded and decoded
// again and must give the same encoding. Encrypted keys and PFX files are also opened with a fixed password, which
// must fail or succeed cleanly.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fuzz_round_trip.h"
#include "sec_asn.h"
#include "sec_crl.h"
#include "sec_pkcs12.h"
#include "sec_pkcs5.h"
#include "sec_pkcs7.h"
#include "sec_pkcs8.h"
#include "tamsec_osal.h"

using movra_fuzz::roundTrip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    for (const ASN_ITEM_S* item : {&PKCS8_PRIVKEY_S_item, &PKCS8_ENCRYPTED_PRIVKEY_S_item, &PKCS5_PBES2PARAM_S_item,
                                   &PKCS5_PBKDF2PARAM_S_item, &PKCS5_PBES1PARAM_S_item, &X509_CRL_S_item,
                                   &PKCS7_MSG_S_item, &PKCS12_PFX_S_item, &SeqOf_PKCS12_SAFEBAG_S_item}) {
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
    PKCS12_PFX_S* pfx = PKCS12_decodePFX(data, static_cast<uint32_t>(size), &used);
    if (pfx != nullptr) {
        const auto* pw = reinterpret_cast<const uint8_t*>("fuzz");
        if (PKCS12_verifyPFXWithPasswd(pfx, pw, 4) == 0 || PKCS12_getIntegrityMode(pfx) == 0) {
            SEC_List_S* safe = PKCS12_extractAuthSafeFromPFX(pfx);
            if (safe != nullptr) {
                SEC_LIST_first(safe);
                for (int32_t i = 0; i < safe->count && safe->curr != nullptr; ++i) {
                    SEC_List_S* bags = PKCS12_getPrivacyMode(static_cast<PKCS7_MSG_S*>(safe->curr->data)) == 2
                                           ? PKCS12_decryptAuthSafe(safe, pw, 4)
                                           : PKCS12_extractBagListFromAuthSafe(safe);
                    if (bags == nullptr) {
                        SEC_LIST_next(safe);
                    }
                    PKCS12_freeBagList(bags);
                }
                PKCS12_freeAuthSafe(safe);
            }
        }
        PKCS12_freePFX(pfx);
    }
    PKCS7_MSG_S* message = PKCS7_decodePKCS7Msg(data, static_cast<uint32_t>(size), &used);
    if (message != nullptr) {
        SEC_List_S* certs = PKCS7_extractCertList(message);
        PKCS7_verifyAllSignature(message, certs, nullptr, nullptr, nullptr);
        PKCS7_freeCertList(certs);
        PKCS7_freePKCS7Msg(message);
    }
    return 0;
}
