// ECDSA and ECDH interoperating with OpenSSL, the oracle, in both directions on P-256, P-384 and binary curves.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include "compo/asym/rsa/test/rsa_test_keys.h"
#include "sec_ec.h"
#include "sec_hash.h"

using namespace rsa_test;

namespace {

struct Curve {
    uint32_t number;
    const char* name;
};

// OpenSSL's key with our key's point (and scalar when private).
EVP_PKEY* toOssl(const char* group, const SEC_PKEY_S* key, bool withPrivate) {
    const auto* rec = static_cast<const SEC_EC_KEY_S*>(key->pKey);
    Bytes point(1 + rec->pPubKey->x.uiLength + rec->pPubKey->y.uiLength);
    point[0] = 0x04;
    std::memcpy(point.data() + 1, rec->pPubKey->x.aVal, rec->pPubKey->x.uiLength);
    std::memcpy(point.data() + 1 + rec->pPubKey->x.uiLength, rec->pPubKey->y.aVal, rec->pPubKey->y.uiLength);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, group, 0);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    BIGNUM* d = nullptr;
    if (withPrivate) {
        d = BN_bin2bn(rec->pPrivKey->aVal, static_cast<int>(rec->pPrivKey->uiLength), nullptr);
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, d);
    }
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &pkey, withPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_clear_free(d);
    return pkey;
}

// Our public key with OpenSSL's point on the curve number.
SEC_PKEY_S* fromOssl(EVP_PKEY* pkey, uint32_t number) {
    uint8_t point[200];
    size_t len = 0;
    EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof(point), &len);
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    void* mem = nullptr;
    tamsec_initialized_malloc(&mem, sizeof(SEC_EC_KEY_S));
    auto* rec = static_cast<SEC_EC_KEY_S*>(mem);
    rec->pPara = CRYPT_createECParamsById_ex(number);
    rec->pPubKey = CRYPT_octsToECPoint(point, static_cast<uint32_t>(len));
    rec->ulKeyType = SEC_PKEY_PUBLIC;
    key->ulAlgId = CID_ECKEY;
    key->pKey = rec;
    return key;
}

SEC_PKEY_S* generateOn(uint32_t number) {
    EC_PARA_S* para = CRYPT_createECParamsById_ex(number);
    SEC_KEYGEN_REQ_S req{CID_ECKEY, para};
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    EXPECT_EQ(CRYPT_genKeyPair(&req, key), 0u);
    CRYPT_freeECParams(&para);
    return key;
}

const Curve kCurves[] = {{18, "prime256v1"}, {21, "secp384r1"}};
// The X9.62 binary curves, on the binary-field engine.
const Curve kBinary[] = {{1, "c2pnb163v1"}, {4, "c2tnb191v1"}, {7, "c2tnb239v1"}, {11, "c2tnb431r1"}};


}  // namespace

TEST(EcdsaOpenssl, SignaturesBothWays) {
    for (const Curve& c : kCurves) {
        SCOPED_TRACE(c.name);
        SEC_PKEY_S* ours = generateOn(c.number);
        EVP_PKEY* theirs = toOssl(c.name, ours, true);
        ASSERT_NE(theirs, nullptr);
        uint8_t digest[32];
        uint32_t dLen = 0;
        ASSERT_EQ(CRYPT_digest(CID_SHA256, reinterpret_cast<const uint8_t*>("ecdsa"), 5, digest, &dLen), 0u);
        Bytes sig(120);
        uint32_t sigLen = 120;
        ASSERT_EQ(CRYPT_signData(ours, digest, dLen, sig.data(), &sigLen, CID_SHA256), 0u);
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(theirs, nullptr);
        EVP_PKEY_verify_init(ctx);
        EXPECT_EQ(EVP_PKEY_verify(ctx, sig.data(), sigLen, digest, dLen), 1);
        EVP_PKEY_CTX_free(ctx);
        // A key made by OpenSSL signs; its public half verifies here.
        EVP_PKEY* other = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", c.name);
        ctx = EVP_PKEY_CTX_new(other, nullptr);
        EVP_PKEY_sign_init(ctx);
        size_t theirLen = sig.size();
        ASSERT_EQ(EVP_PKEY_sign(ctx, sig.data(), &theirLen, digest, dLen), 1);
        EVP_PKEY_CTX_free(ctx);
        SEC_PKEY_S* otherPub = fromOssl(other, c.number);
        EXPECT_EQ(CRYPT_verifyData(otherPub, digest, dLen, sig.data(), static_cast<uint32_t>(theirLen), CID_SHA256), 0u);
        CRYPT_PKEY_free(otherPub);
        EVP_PKEY_free(other);
        EVP_PKEY_free(theirs);
        CRYPT_PKEY_free(ours);
    }
}

TEST(EcdhOpenssl, AgreementBothWays) {
    for (const Curve& c : kCurves) {
        SCOPED_TRACE(c.name);
        SEC_PKEY_S* ours = generateOn(c.number);
        EVP_PKEY* theirs = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", c.name);
        SEC_PKEY_S* theirPub = fromOssl(theirs, c.number);
        Bytes z1(80), z2(80);
        uint32_t l1 = 0;
        ASSERT_EQ(CRYPT_computeECDHKey(ours, theirPub, z1.data(), &l1), 0u);
        z1.resize(l1);
        EVP_PKEY* ourPub = toOssl(c.name, ours, false);
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(theirs, nullptr);
        ASSERT_EQ(EVP_PKEY_derive_init(ctx), 1);
        ASSERT_EQ(EVP_PKEY_derive_set_peer(ctx, ourPub), 1);
        size_t l2 = z2.size();
        ASSERT_EQ(EVP_PKEY_derive(ctx, z2.data(), &l2), 1);
        z2.resize(l2);
        EXPECT_EQ(z1, z2);
        EVP_PKEY_CTX_free(ctx);
        EVP_PKEY_free(ourPub);
        EVP_PKEY_free(theirs);
        CRYPT_PKEY_free(theirPub);
        CRYPT_PKEY_free(ours);
    }
}

TEST(EcBinary, EcdsaAndEcdhWithOpenssl) {
    for (const Curve& c : kBinary) {
        SCOPED_TRACE(c.name);
        SEC_PKEY_S* ours = generateOn(c.number);
        ASSERT_NE(ours->pKey, nullptr);
        EXPECT_EQ(CRYPT_checkECKey(ours), 0u);
        EVP_PKEY* ourPub = toOssl(c.name, ours, false);
        ASSERT_NE(ourPub, nullptr);
        uint8_t digest[32];
        uint32_t dLen = 0;
        ASSERT_EQ(CRYPT_digest(CID_SHA256, reinterpret_cast<const uint8_t*>("binary"), 6, digest, &dLen), 0u);
        Bytes sig(140);
        uint32_t sigLen = 140;
        ASSERT_EQ(CRYPT_signData(ours, digest, dLen, sig.data(), &sigLen, CID_SHA256), 0u);
        EXPECT_EQ(CRYPT_verifyData(ours, digest, dLen, sig.data(), sigLen, CID_SHA256), 0u);
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(ourPub, nullptr);
        EVP_PKEY_verify_init(ctx);
        EXPECT_EQ(EVP_PKEY_verify(ctx, sig.data(), sigLen, digest, dLen), 1);
        EVP_PKEY_CTX_free(ctx);
        EVP_PKEY* theirs = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", c.name);
        ASSERT_NE(theirs, nullptr);
        ctx = EVP_PKEY_CTX_new(theirs, nullptr);
        EVP_PKEY_sign_init(ctx);
        size_t theirLen = sig.size();
        ASSERT_EQ(EVP_PKEY_sign(ctx, sig.data(), &theirLen, digest, dLen), 1);
        EVP_PKEY_CTX_free(ctx);
        SEC_PKEY_S* theirPub = fromOssl(theirs, c.number);
        EXPECT_EQ(CRYPT_verifyData(theirPub, digest, dLen, sig.data(), static_cast<uint32_t>(theirLen), CID_SHA256),
                  0u);
        // ECDH both ways (the cofactor form matches OpenSSL's plain one only when h = 1, so plain here).
        Bytes z1(80), z2(80);
        uint32_t l1 = 0;
        ASSERT_EQ(CRYPT_computeECDHKey(ours, theirPub, z1.data(), &l1), 0u);
        z1.resize(l1);
        ctx = EVP_PKEY_CTX_new(theirs, nullptr);
        ASSERT_EQ(EVP_PKEY_derive_init(ctx), 1);
        ASSERT_EQ(EVP_PKEY_derive_set_peer(ctx, ourPub), 1);
        size_t l2 = z2.size();
        ASSERT_EQ(EVP_PKEY_derive(ctx, z2.data(), &l2), 1);
        z2.resize(l2);
        EXPECT_EQ(z1, z2);
        EVP_PKEY_CTX_free(ctx);
        // A peer point off the curve is refused before any multiplication.
        auto* q = static_cast<SEC_EC_KEY_S*>(theirPub->pKey)->pPubKey;
        q->y.aVal[q->y.uiLength - 1] ^= 1;
        uint32_t len = 0;
        EXPECT_EQ(CRYPT_computeECDHKey(ours, theirPub, z1.data(), &len), 0x73020001u);
        CRYPT_PKEY_free(theirPub);
        EVP_PKEY_free(theirs);
        EVP_PKEY_free(ourPub);
        CRYPT_PKEY_free(ours);
    }
}
