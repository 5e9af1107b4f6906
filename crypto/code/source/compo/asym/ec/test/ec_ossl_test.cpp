// ECDSA and ECDH interoperating with OpenSSL, the oracle, in both directions on P-256, P-384 and binary curves,
// and ECDSA on every built-in curve with every digest.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <string>

#include "compo/asym/rsa/test/rsa_test_keys.h"
#include "sec_ec.h"
#include "sec_hash.h"

using namespace rsa_test;

namespace {

// Ties the library's curve number to OpenSSL's group name. The name also serves as the trace text
// and as the suffix of the parameterised tests.
struct Curve {
    uint32_t number;
    const char* name;
    bool viaEcKey = false;  // EVP keeps the SM2 curve for SM2 signatures: ECDSA on it goes through EC_KEY
};

// GoogleTest finds this by argument-dependent lookup, so a failing parameter prints as its curve
// name instead of raw bytes.
void PrintTo(const Curve& c, std::ostream* os) {
    *os << c.name;
}

// OpenSSL's key with our key's point (and scalar when private).
EVP_PKEY* toOssl(const char* group, const SEC_PKEY_S* key, bool withPrivate) {
    const auto* rec = static_cast<const SEC_EC_KEY_S*>(key->pKey);
    // Builds the uncompressed form 04 || x || y, for P-256 1 + 32 + 32 = 65 octets. The
    // coordinates are copied at their stored lengths, so both must be padded to the field's width
    // and y must be the full coordinate, not a y-bit; OpenSSL refuses a string of another length.
    Bytes point(1 + rec->pPubKey->x.uiLength + rec->pPubKey->y.uiLength);
    point[0] = 0x04;
    std::memcpy(point.data() + 1, rec->pPubKey->x.aVal, rec->pPubKey->x.uiLength);
    std::memcpy(point.data() + 1 + rec->pPubKey->x.uiLength, rec->pPubKey->y.aVal, rec->pPubKey->y.uiLength);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, group, 0);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    BIGNUM* d = nullptr;
    // The scalar is read only on request, so a key holding just a public point can be passed with
    // withPrivate false.
    if (withPrivate) {
        d = BN_bin2bn(rec->pPrivKey->aVal, static_cast<int>(rec->pPrivKey->uiLength), nullptr);
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, d);
    }
    // The builder holds only pointers to the point and to d until this call copies them into
    // params. Both must stay alive up to here, and d can be freed afterwards.
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    // When the import fails pkey stays null, and that is what the caller gets.
    EVP_PKEY_fromdata(ctx, &pkey, withPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    // Wipes the scalar before releasing it; a null d, as in the public case, is accepted.
    BN_clear_free(d);
    return pkey;
}

// Our public key with OpenSSL's point on the curve number.
SEC_PKEY_S* fromOssl(EVP_PKEY* pkey, uint32_t number) {
    // Large enough for the curves used here: c2tnb431r1 has 54-octet coordinates, so its point
    // takes 1 + 2 x 54 = 109 octets.
    uint8_t point[200];
    size_t len = 0;
    EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof(point), &len);
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    void* mem = nullptr;
    tamsec_initialized_malloc(&mem, sizeof(SEC_EC_KEY_S));
    auto* rec = static_cast<SEC_EC_KEY_S*>(mem);
    rec->pPara = CRYPT_createECParamsById_ex(number);
    rec->pPubKey = CRYPT_octsToECPoint(point, static_cast<uint32_t>(len));
    // Only the public half is filled in, so the key can verify or act as the ECDH peer but cannot
    // sign. The record hangs off the key, and callers release just the key.
    rec->ulKeyType = SEC_PKEY_PUBLIC;
    key->ulAlgId = CID_ECKEY;
    key->pKey = rec;
    return key;
}

// OpenSSL's ECDH secret of its own key with the peer's point, in its cofactor mode or not; empty when it fails.
Bytes osslDerive(EVP_PKEY* own, EVP_PKEY* peer, bool cofactorMode) {
    Bytes out(80);
    // Goes in as the buffer's capacity and comes out as the secret's length. The widest field used
    // here, 431 bits, gives 54 octets.
    size_t length = out.size();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(own, nullptr);
    // The order matters: the cofactor mode can be set only after derive_init, and the peer must be
    // set before deriving. The chain stops at the first step that fails.
    const bool done = EVP_PKEY_derive_init(ctx) == 1 &&
                      (!cofactorMode || EVP_PKEY_CTX_set_ecdh_cofactor_mode(ctx, 1) == 1) &&
                      EVP_PKEY_derive_set_peer(ctx, peer) == 1 && EVP_PKEY_derive(ctx, out.data(), &length) == 1;
    EVP_PKEY_CTX_free(ctx);
    out.resize(done ? length : 0);
    return out;
}

// Makes a fresh key pair on the numbered curve. The parameters are freed right after generation
// while the key stays in use, so the key does not depend on them. The check is an EXPECT because
// GoogleTest's ASSERT macros need a function returning void; callers that must stop on failure
// test pKey themselves.
SEC_PKEY_S* generateOn(uint32_t number) {
    EC_PARA_S* para = CRYPT_createECParamsById_ex(number);
    SEC_KEYGEN_REQ_S req{CID_ECKEY, para};
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    EXPECT_EQ(CRYPT_genKeyPair(&req, key), 0u);
    CRYPT_freeECParams(&para);
    return key;
}

// Both are prime curves of cofactor 1.
const Curve kCurves[] = {{18, "prime256v1"}, {21, "secp384r1"}};
// Every built-in curve under OpenSSL's name for it.
const Curve kEveryCurve[] = {
    {1, "c2pnb163v1"},  {2, "c2pnb163v2"},  {3, "c2pnb163v3"},  {4, "c2tnb191v1"},  {5, "c2tnb191v2"},
    {6, "c2tnb191v3"},  {7, "c2tnb239v1"},  {8, "c2tnb239v2"},  {9, "c2tnb239v3"},  {10, "c2tnb359v1"},
    {11, "c2tnb431r1"}, {12, "prime192v1"}, {13, "prime192v2"}, {14, "prime192v3"}, {15, "prime239v1"},
    {16, "prime239v2"}, {17, "prime239v3"}, {18, "prime256v1"}, {20, "SM2", true},  {21, "secp384r1"},
    {22, "secp521r1"}};
// Every digest a signature context takes, shorter and longer than the orders.
const uint32_t kDigests[] = {CID_MD5, CID_SHA1, CID_SHA224, CID_SHA256, CID_SM3, CID_SHA384, CID_SHA512};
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
        // A P-384 signature in DER takes at most 104 octets: r and s need up to 49 octets each
        // with a sign octet, plus 2 for each header and 2 for the sequence. sigLen goes in as the
        // capacity and comes out as the length.
        Bytes sig(120);
        uint32_t sigLen = 120;
        ASSERT_EQ(CRYPT_signData(ours, digest, dLen, sig.data(), &sigLen, CID_SHA256), 0u);
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(theirs, nullptr);
        EVP_PKEY_verify_init(ctx);
        // The two libraries report success differently: OpenSSL returns 1 for a good signature,
        // CRYPT_verifyData returns 0.
        EXPECT_EQ(EVP_PKEY_verify(ctx, sig.data(), sigLen, digest, dLen), 1);
        EVP_PKEY_CTX_free(ctx);
        // A key made by OpenSSL signs; its public half verifies here.
        EVP_PKEY* other = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", c.name);
        ctx = EVP_PKEY_CTX_new(other, nullptr);
        EVP_PKEY_sign_init(ctx);
        // OpenSSL also reads this as the capacity, so it is set to the whole buffer and not to the
        // length of the signature made before.
        size_t theirLen = sig.size();
        ASSERT_EQ(EVP_PKEY_sign(ctx, sig.data(), &theirLen, digest, dLen), 1);
        EVP_PKEY_CTX_free(ctx);
        SEC_PKEY_S* otherPub = fromOssl(other, c.number);
        // Only the public point crosses over, so this verification uses nothing of OpenSSL's
        // private key.
        EXPECT_EQ(CRYPT_verifyData(otherPub, digest, dLen, sig.data(), static_cast<uint32_t>(theirLen), CID_SHA256), 0u);
        CRYPT_PKEY_free(otherPub);
        EVP_PKEY_free(other);
        EVP_PKEY_free(theirs);
        CRYPT_PKEY_free(ours);
    }
}

// A signature made over the whole hash reduced modulo n, as mode 1 signed before, still verifies.
TEST(EcdsaOpenssl, EarlierReducedHashSignaturesStillVerify) {
    SEC_PKEY_S* ours = generateOn(18);
    EVP_PKEY* theirs = toOssl("prime256v1", ours, true);
    ASSERT_NE(theirs, nullptr);
    uint8_t hash[64];
    uint32_t hLen = 0;
    ASSERT_EQ(CRYPT_digest(CID_SHA512, reinterpret_cast<const uint8_t*>("earlier"), 7, hash, &hLen), 0u);
    const auto* para = static_cast<const SEC_EC_KEY_S*>(ours->pKey)->pPara;
    // The hash has 512 bits and n has 256. Taking the whole hash modulo n gives a different number
    // from cutting it to its leftmost 256 bits, which is what OpenSSL would do if handed all 64
    // octets.
    BIGNUM* e = BN_bin2bn(hash, 64, nullptr);
    BIGNUM* n = BN_bin2bn(para->order.aVal, static_cast<int>(para->order.uiLength), nullptr);
    BN_CTX* bctx = BN_CTX_new();
    ASSERT_EQ(BN_nnmod(e, e, n, bctx), 1);
    uint8_t reduced[32];
    // Padded to 32 octets, the width of the order, so OpenSSL signs the reduced value as it
    // stands, without cutting it.
    ASSERT_EQ(BN_bn2binpad(e, reduced, 32), 32);
    Bytes sig(80);
    size_t len = sig.size();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(theirs, nullptr);
    EVP_PKEY_sign_init(ctx);
    ASSERT_EQ(EVP_PKEY_sign(ctx, sig.data(), &len, reduced, 32), 1);
    EVP_PKEY_CTX_free(ctx);
    // The verifier gets the full hash, not the reduced one, so accepting this signature means it
    // did the reduction itself.
    EXPECT_EQ(CRYPT_verifyData(ours, hash, hLen, sig.data(), static_cast<uint32_t>(len), CID_SHA512), 0u);
    // Octet 63 lies outside the leftmost 32, so this flip changes the reduced value but not the
    // truncated one. The refusal shows that the whole hash counts in the reduced reading.
    hash[63] ^= 1;
    EXPECT_EQ(CRYPT_verifyData(ours, hash, hLen, sig.data(), static_cast<uint32_t>(len), CID_SHA512), 1u);
    BN_CTX_free(bctx);
    BN_free(n);
    BN_free(e);
    EVP_PKEY_free(theirs);
    CRYPT_PKEY_free(ours);
}

TEST(EcdhOpenssl, AgreementBothWays) {
    for (const Curve& c : kCurves) {
        SCOPED_TRACE(c.name);
        SEC_PKEY_S* ours = generateOn(c.number);
        EVP_PKEY* theirs = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", c.name);
        SEC_PKEY_S* theirPub = fromOssl(theirs, c.number);
        Bytes z1(80);
        // This length is output only: it goes in as 0 and the call still succeeds. The buffer must
        // therefore be big enough beforehand; P-384 needs 48 of the 80 octets.
        uint32_t l1 = 0;
        ASSERT_EQ(CRYPT_computeECDHKey(ours, theirPub, z1.data(), &l1), 0u);
        z1.resize(l1);
        EVP_PKEY* ourPub = toOssl(c.name, ours, false);
        // Each side combines its own scalar with the other's point, so equal secrets show that
        // both the arithmetic and the octet form of the x-coordinate agree.
        EXPECT_EQ(z1, osslDerive(theirs, ourPub, false));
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
        // On c2tnb431r1 r and s take at most 54 octets each, so with sign octets and headers the
        // DER form stays within 2 + 2 x 57 = 116.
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
        Bytes z1(80);
        uint32_t l1 = 0;
        ASSERT_EQ(CRYPT_computeECDHKey(ours, theirPub, z1.data(), &l1), 0u);
        z1.resize(l1);
        EXPECT_EQ(z1, osslDerive(theirs, ourPub, false));
        // A peer point off the curve is refused before any multiplication.
        auto* q = static_cast<SEC_EC_KEY_S*>(theirPub->pKey)->pPubKey;
        // For a given x, the other y on a binary curve is y + x, which is y with its bits flipped
        // by x. Flipping only the lowest bit therefore leaves the curve unless x is 1. The change
        // is made inside theirPub itself, so this has to be the last use of that key.
        q->y.aVal[q->y.uiLength - 1] ^= 1;
        uint32_t len = 0;
        EXPECT_EQ(CRYPT_computeECDHKey(ours, theirPub, z1.data(), &len), 0x73020001u);
        CRYPT_PKEY_free(theirPub);
        EVP_PKEY_free(theirs);
        EVP_PKEY_free(ourPub);
        CRYPT_PKEY_free(ours);
    }
}

// The cofactor form multiplies by the curve's cofactor too: on curves whose cofactor is above 1 (2, 2, 4 and
// 10080 here) its secret is not the plain one, and it is what OpenSSL's cofactor mode derives, both ways.
TEST(EcdhOpenssl, TheCofactorFormOnCurvesOfCofactorAboveOne) {
    for (const Curve& c : kBinary) {
        SCOPED_TRACE(c.name);
        SEC_PKEY_S* ours = generateOn(c.number);
        EVP_PKEY* theirs = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", c.name);
        ASSERT_NE(theirs, nullptr);
        SEC_PKEY_S* theirPub = fromOssl(theirs, c.number);
        EVP_PKEY* ourPub = toOssl(c.name, ours, false);
        Bytes plain(80), cofactor(80);
        uint32_t plainLength = 0, cofactorLength = 0;
        // The last argument selects the form: 0 for plain, 1 for cofactor.
        ASSERT_EQ(CRYPT_computeECDHKey_ex(ours, theirPub, plain.data(), &plainLength, 0), 0u);
        ASSERT_EQ(CRYPT_computeECDHKey_ex(ours, theirPub, cofactor.data(), &cofactorLength, 1), 0u);
        plain.resize(plainLength);
        cofactor.resize(cofactorLength);
        // With cofactor 2 the shared point is doubled. Its x could stay the same only for a point
        // of order 1 or 3, which a point of large prime order is not, so different secrets are
        // certain and not just likely.
        EXPECT_NE(plain, cofactor);
        EXPECT_EQ(plain, osslDerive(theirs, ourPub, false));
        EXPECT_EQ(cofactor, osslDerive(theirs, ourPub, true));
        EVP_PKEY_free(ourPub);
        EVP_PKEY_free(theirs);
        CRYPT_PKEY_free(theirPub);
        CRYPT_PKEY_free(ours);
    }
}

// Both signing modes sign the leftmost bits of a digest longer than the order (FIPS 186-4, 6.4), as OpenSSL does,
// for every digest; OpenSSL's signatures verify here for every digest length.
class EcdsaEveryCurve : public testing::TestWithParam<Curve> {};

// OpenSSL's ECDSA with the key pair of one of ours.
class Oracle {
public:
    // Sets one of the two handles, and verify and sign choose their route by whether ec_ is set. A
    // failed import leaves both null, which ready() reports, so test that before any other call.
    Oracle(const Curve& c, const SEC_PKEY_S* key) {
        if (!c.viaEcKey) {
            pkey_ = toOssl(c.name, key, true);
            return;
        }
        const auto* rec = static_cast<const SEC_EC_KEY_S*>(key->pKey);
        // The EC_KEY route is fixed to the SM2 curve; setting viaEcKey on another entry would put
        // its point on the wrong curve.
        ec_ = EC_KEY_new_by_curve_name(NID_sm2);
        // Count and value, not two elements: one octet, the uncompressed form's 04, with x and y
        // appended after it.
        Bytes point(1, 0x04);
        point.insert(point.end(), rec->pPubKey->x.aVal, rec->pPubKey->x.aVal + rec->pPubKey->x.uiLength);
        point.insert(point.end(), rec->pPubKey->y.aVal, rec->pPubKey->y.aVal + rec->pPubKey->y.uiLength);
        BIGNUM* d = BN_bin2bn(rec->pPrivKey->aVal, static_cast<int>(rec->pPrivKey->uiLength), nullptr);
        // A constructor cannot return an error, so a refused point or scalar is turned into a null
        // handle.
        if (EC_KEY_oct2key(ec_, point.data(), point.size(), nullptr) != 1 || EC_KEY_set_private_key(ec_, d) != 1) {
            EC_KEY_free(ec_);
            ec_ = nullptr;
        }
        BN_clear_free(d);
    }
    ~Oracle() {
        // Both free functions accept null, so the handle that was not set needs no check.
        EVP_PKEY_free(pkey_);
        EC_KEY_free(ec_);
    }
    // The object owns raw handles; a copy would free them a second time.
    Oracle(const Oracle&) = delete;
    Oracle& operator=(const Oracle&) = delete;

    bool ready() const { return pkey_ != nullptr || ec_ != nullptr; }
    bool verify(const uint8_t* sig, size_t sigLen, const uint8_t* digest, size_t dLen) const {
        if (ec_ != nullptr) {
            // ECDSA_verify returns 1 for a good signature, 0 for a bad one and -1 on error;
            // comparing with 1 counts an error as a refusal. The first argument is ignored by
            // OpenSSL.
            return ECDSA_verify(0, digest, static_cast<int>(dLen), sig, static_cast<int>(sigLen), ec_) == 1;
        }
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey_, nullptr);
        const bool ok = EVP_PKEY_verify_init(ctx) == 1 && EVP_PKEY_verify(ctx, sig, sigLen, digest, dLen) == 1;
        EVP_PKEY_CTX_free(ctx);
        return ok;
    }
    Bytes sign(const uint8_t* digest, size_t dLen) const {
        // The largest case is P-521: r and s take 66 octets each, or 68 with their headers, and
        // the sequence header needs 3 because 136 exceeds 127, so 139 in all.
        Bytes sig(160);
        // Stays 0 unless signing succeeds, so a failure comes back as an empty vector.
        size_t len = 0;
        if (ec_ != nullptr) {
            unsigned int n = static_cast<unsigned int>(sig.size());
            if (ECDSA_sign(0, digest, static_cast<int>(dLen), sig.data(), &n, ec_) == 1) {
                len = n;
            }
        } else {
            EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey_, nullptr);
            // EVP reads this as the capacity. It is set back to 0 on failure because the value
            // could otherwise pass for a signature's length.
            len = sig.size();
            if (EVP_PKEY_sign_init(ctx) != 1 || EVP_PKEY_sign(ctx, sig.data(), &len, digest, dLen) != 1) {
                len = 0;
            }
            EVP_PKEY_CTX_free(ctx);
        }
        sig.resize(len);
        return sig;
    }

private:
    EVP_PKEY* pkey_ = nullptr;
    EC_KEY* ec_ = nullptr;
};

TEST_P(EcdsaEveryCurve, SignaturesAgreeWithOpensslForEveryDigest) {
    const Curve& c = GetParam();
    SEC_PKEY_S* ours = generateOn(c.number);
    ASSERT_NE(ours->pKey, nullptr);
    // Both sides hold the same key pair, so a signature made by either must verify on the other.
    const Oracle theirs(c, ours);
    ASSERT_TRUE(theirs.ready());
    for (uint32_t hash : kDigests) {
        SCOPED_TRACE(hash);
        // Sized for SHA-512, the longest digest in the list.
        uint8_t digest[64];
        uint32_t dLen = 0;
        ASSERT_EQ(CRYPT_digest(hash, reinterpret_cast<const uint8_t*>("every curve"), 11, digest, &dLen), 0u);
        // The digest goes in uncut in both modes. On prime192v1, for example, only the leftmost
        // 192 bits of a SHA-512 digest count, and OpenSSL would refuse a signature over any other
        // value.
        for (uint32_t mode : {0u, 1u}) {
            SCOPED_TRACE(mode);
            Bytes sig(160);
            uint32_t sigLen = static_cast<uint32_t>(sig.size());
            ASSERT_EQ(CRYPT_signData_ex(ours, digest, dLen, sig.data(), &sigLen, CRYPT_SIG_TYPE(CID_ECKEY, mode), hash),
                      0u);
            EXPECT_TRUE(theirs.verify(sig.data(), sigLen, digest, dLen));
        }
        // Only the check of OpenSSL's signature is skipped for these two; signatures made here
        // with them have already been verified above.
        if (hash == CID_MD5 || hash == CID_SM3) {
            // The verifier's path is SHA-1's for MD5 (no order is as short as 160 bits) and SHA-256's for SM3.
            continue;
        }
        const Bytes sig = theirs.sign(digest, dLen);
        ASSERT_FALSE(sig.empty());
        // Covers both sides of the length rule: on P-521 each digest is shorter than the order and
        // is used whole, while on the shorter curves SHA-384 and SHA-512 are cut.
        EXPECT_EQ(CRYPT_verifyData(ours, digest, dLen, sig.data(), static_cast<uint32_t>(sig.size()), hash), 0u);
    }
    CRYPT_PKEY_free(ours);
}

// The curve's name becomes the test's suffix, so names in kEveryCurve must be unique and hold only
// letters, digits and underscores; GoogleTest rejects others when it registers the tests.
INSTANTIATE_TEST_SUITE_P(Curves, EcdsaEveryCurve, testing::ValuesIn(kEveryCurve),
                         [](const testing::TestParamInfo<Curve>& info) { return std::string(info.param.name); });
