// The engines on every built-in curve: G lies on its curve and n x G = O, checked with this library's own
// arithmetic (prime and binary fields); G moved off the curve is refused. The binary-field adder (compiled into this
// program too) against OpenSSL's sums, and its refusal of points off the curve.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <cstring>

#include "compo/asym/ec/ec_internal.h"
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

// The engine's record of a built-in binary curve.
tamsec_ec::Curve binaryCurve(uint32_t number) {
    EC_PARA_S* para = CRYPT_createECParamsById_ex(number);
    tamsec_ec::Curve c;
    const SEC_EC2M_FIELD_S& f = para->field.f2m;
    c.fieldType = f.ulBasisType == 1 ? 2 : 3;
    const bool penta = f.ulBasisType == 2;
    for (uint32_t e : {f.ulM, f.ulK1, penta ? f.ulK2 : 0U, penta ? f.ulK3 : 0U, 0U}) {
        c.p[e / 32] |= 1U << (e % 32);
    }
    const std::pair<uint32_t*, const SEC_BIGINT_S*> numbers[] = {
        {c.a, &para->a}, {c.b, &para->b}, {c.gx, &para->G.x}, {c.gy, &para->G.y}, {c.n, &para->order}};
    for (const auto& [words, value] : numbers) {
        tamsec_BN_Decode(words, TAMSEC_BN_MAX_DIGITS, value->aVal, value->uiLength);
    }
    CRYPT_freeECParams(&para);
    return c;
}

// k x G of OpenSSL's named curve as an engine point.
tamsec_ec::Point opensslMultiple(int nid, long k) {
    EC_GROUP* group = EC_GROUP_new_by_curve_name(nid);
    EC_POINT* p = EC_POINT_new(group);
    BIGNUM *bk = BN_new(), *x = BN_new(), *y = BN_new();
    BN_set_word(bk, static_cast<BN_ULONG>(k < 0 ? -k : k));
    EC_POINT_mul(group, p, bk, nullptr, nullptr, nullptr);
    if (k < 0) {
        EC_POINT_invert(group, p, nullptr);
    }
    tamsec_ec::Point out;
    if (EC_POINT_is_at_infinity(group, p) == 0) {
        EC_POINT_get_affine_coordinates(group, p, x, y, nullptr);
        uint8_t buf[64];
        BN_bn2binpad(x, buf, sizeof(buf));
        tamsec_BN_Decode(out.x, TAMSEC_BN_MAX_DIGITS, buf, sizeof(buf));
        BN_bn2binpad(y, buf, sizeof(buf));
        tamsec_BN_Decode(out.y, TAMSEC_BN_MAX_DIGITS, buf, sizeof(buf));
    }
    BN_free(bk);
    BN_free(x);
    BN_free(y);
    EC_POINT_free(p);
    EC_GROUP_free(group);
    return out;
}

bool samePoint(const tamsec_ec::Point& a, const tamsec_ec::Point& b) {
    return std::memcmp(a.x, b.x, sizeof(a.x)) == 0 && std::memcmp(a.y, b.y, sizeof(a.y)) == 0;
}

}  // namespace

// Sums of points of the curve are OpenSSL's; an input off the curve, as a multiple of a base point off the curve
// gives, is refused and the result keeps what it held.
TEST(EcBinaryAdder, AddsPointsOfTheCurveAndRefusesOthers) {
    for (const auto& [number, nid] : {std::pair{1u, NID_X9_62_c2pnb163v1}, std::pair{4u, NID_X9_62_c2tnb191v1}}) {
        SCOPED_TRACE(number);
        const tamsec_ec::Curve c = binaryCurve(number);
        const tamsec_ec::Point p3 = opensslMultiple(nid, 3), p5 = opensslMultiple(nid, 5), infinity;
        tamsec_ec::Point p3Off = p3, gOff;
        p3Off.y[0] ^= 1;
        tamsec_BN_Assign(gOff.x, c.gx, TAMSEC_BN_MAX_DIGITS);
        tamsec_BN_Assign(gOff.y, c.gy, TAMSEC_BN_MAX_DIGITS);
        gOff.y[0] ^= 1;
        tamsec_ec::Curve offG = c;
        tamsec_BN_Assign(offG.gy, gOff.y, TAMSEC_BN_MAX_DIGITS);
        uint32_t seven[TAMSEC_BN_MAX_DIGITS] = {7};
        tamsec_ec::Point sevenGOff;
        ASSERT_TRUE(tamsec_ec::binaryMul(offG, &sevenGOff, seven, gOff));
        struct Case {
            const char* what;
            const tamsec_ec::Point &a, &b;
            bool added;
            tamsec_ec::Point sum;
        } cases[] = {
            {"3G + 5G", p3, p5, true, opensslMultiple(nid, 8)},
            {"3G + 3G", p3, p3, true, opensslMultiple(nid, 6)},
            {"3G - 3G", p3, opensslMultiple(nid, -3), true, infinity},
            {"O + 5G", infinity, p5, true, p5},
            {"3G + O", p3, infinity, true, p3},
            {"off the curve + 5G", p3Off, p5, false, {}},
            {"5G + off the curve", p5, p3Off, false, {}},
            {"G off the curve + 5G", gOff, p5, false, {}},
            {"7 G off the curve + 5G", sevenGOff, p5, false, {}},
        };
        for (const Case& t : cases) {
            SCOPED_TRACE(t.what);
            tamsec_ec::Point r;
            std::memset(r.x, 0xA5, sizeof(r.x));
            std::memset(r.y, 0x5A, sizeof(r.y));
            const tamsec_ec::Point before = r;
            EXPECT_EQ(tamsec_ec::binaryAdd(c, &r, t.a, t.b), t.added);
            EXPECT_TRUE(samePoint(r, t.added ? t.sum : before));
        }
        // The sum may be written over an input.
        tamsec_ec::Point acc = p3;
        ASSERT_TRUE(tamsec_ec::binaryAdd(c, &acc, acc, p5));
        EXPECT_TRUE(samePoint(acc, opensslMultiple(nid, 8)));
    }
}

// On a binary curve a base point off the curve makes the verification of a good signature fail.
TEST(EcBinaryAdder, BasePointOffTheCurveFailsVerification) {
    EC_PARA_S* para = CRYPT_createECParamsById_ex(1);
    SEC_KEYGEN_REQ_S req{CID_ECKEY, para};
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    ASSERT_EQ(CRYPT_genKeyPair(&req, key), 0u);
    CRYPT_freeECParams(&para);
    Bytes digest(32, 0x3E), sig(80);
    uint32_t len = static_cast<uint32_t>(sig.size());
    ASSERT_EQ(CRYPT_signData(key, digest.data(), 32, sig.data(), &len, CID_SHA256), 0u);
    ASSERT_EQ(CRYPT_verifyData(key, digest.data(), 32, sig.data(), len, CID_SHA256), 0u);
    auto* g = &static_cast<SEC_EC_KEY_S*>(key->pKey)->pPara->G;
    g->y.aVal[g->y.uiLength - 1] ^= 1;
    EXPECT_EQ(CRYPT_verifyData(key, digest.data(), 32, sig.data(), len, CID_SHA256), 1u);
    CRYPT_PKEY_free(key);
}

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
