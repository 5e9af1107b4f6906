// The engines on every built-in curve: G lies on its curve and n x G = O, checked with this library's own
// arithmetic (prime and binary fields); G moved off the curve is refused.
#include <gtest/gtest.h>

#include "compo/asym/rsa/test/rsa_test_keys.h"
#include "sec_ec.h"

using namespace rsa_test;

namespace {

// A public key whose point is the curve's G.
SEC_PKEY_S* generatorKey(uint32_t number) {
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    void* mem = nullptr;
    tamsec_initialized_malloc(&mem, sizeof(SEC_EC_KEY_S));
    auto* rec = static_cast<SEC_EC_KEY_S*>(mem);
    rec->pPara = CRYPT_createECParamsById_ex(number);
    tamsec_initialized_malloc(&mem, sizeof(SEC_EC_POINT_S));
    rec->pPubKey = static_cast<SEC_EC_POINT_S*>(mem);
    *rec->pPubKey = rec->pPara->G;
    rec->ulKeyType = SEC_PKEY_PUBLIC;
    key->ulAlgId = CID_ECKEY;
    key->pKey = rec;
    return key;
}

}  // namespace

TEST(EcEngine, EveryGeneratorHasTheOrder) {
    for (uint32_t number = 1; number <= 22; ++number) {
        if (number == 19) {
            continue;  // not built in
        }
        SCOPED_TRACE(number);
        SEC_PKEY_S* key = generatorKey(number);
        EXPECT_EQ(CRYPT_checkEcPubKey(key, 0), 0u);
        // G moved off the curve is refused.
        auto* q = static_cast<SEC_EC_KEY_S*>(key->pKey)->pPubKey;
        if (q->ulCompressed == 0) {
            q->y.aVal[q->y.uiLength - 1] ^= 1;
            EXPECT_EQ(CRYPT_checkEcPubKey(key, 0), 1u);
        }
        CRYPT_PKEY_free(key);
    }
}
