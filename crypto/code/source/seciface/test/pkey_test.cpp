// The public-key object, the key blob holder, the operation front ends' argument rules, the DER (r, s) codec, the
// identifier maps, the checked forms and the digital envelope.
#include <gtest/gtest.h>

#include <cstring>

#include "compo/asym/rsa/test/rsa_test_keys.h"
#include "sec_algtable.h"
#include "sec_cipher.h"
#include "sec_rsa.h"
#include "test/log_capture.h"
#include "testkit/vectorfile.h"

using namespace rsa_test;

namespace {

// The pair is generated on the first call and then shared by each test that asks for it, so no
// test may free it or change its fields. Tests that need a damaged or partial key build or copy
// their own.
SEC_PKEY_S* pair1024() {
    static SEC_PKEY_S* key = generate(1024);
    return key;
}

// Shared in the same way as the 1024-bit pair. Its modulus takes 256 bytes, which is where the
// signature and encrypted-key lengths of 256 in the tests come from.
SEC_PKEY_S* pair2048() {
    static SEC_PKEY_S* key = generate(2048);
    return key;
}

// Matches on part of a line, so callers give just the text they care about. They create a
// LogCapture before the calls whose output they want to find.
bool hasLine(const std::string& text) {
    for (const std::string& l : tamsec_test::g_lines) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A DSA or DH key with optional parameters (p of 128 bytes, q of 20).
SEC_PKEY_S* dsaKey(uint32_t kind, bool withPara) {
    // The caller owns the result and releases it with CRYPT_PKEY_free. DSA and DH keys use the
    // same record here, so the kind given at the end is the only difference between them.
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    void* mem = nullptr;
    tamsec_initialized_malloc(&mem, sizeof(SEC_DSA_KEY_S));
    auto* rec = static_cast<SEC_DSA_KEY_S*>(mem);
    rec->ulKeyType = SEC_PKEY_PAIR;
    rec->y = big({1, 2, 3});
    rec->x = big({4, 5});
    if (withPara) {
        void* p = nullptr;
        tamsec_initialized_malloc(&p, sizeof(DSA_PARA_S));
        auto* para = static_cast<DSA_PARA_S*>(p);
        // The lead bytes 0xC5 and 0xB7 have their top bit set, so p counts as exactly 1024 bits
        // and q as 160. The size tests rely on both.
        para->p = big(Bytes(128, 0xC5));
        para->q = big(Bytes(20, 0xB7));
        para->g = big({2});
        rec->pPara = para;
    }
    key->ulAlgId = kind;
    key->pKey = rec;
    return key;
}

// An EC key on a prime curve whose p has the given length (the numbers need not form a real curve here).
SEC_PKEY_S* ecKey(uint32_t kind, uint32_t pLen, uint8_t pointByte, bool withCofactor) {
    // The caller owns the key. The y coordinate is fixed, so two keys built with the same
    // pointByte hold equal points even when their curves differ, which the comparison tests use.
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    void* mem = nullptr;
    tamsec_initialized_malloc(&mem, sizeof(SEC_EC_KEY_S));
    auto* rec = static_cast<SEC_EC_KEY_S*>(mem);
    rec->ulKeyType = SEC_PKEY_PAIR;
    tamsec_initialized_malloc(&mem, sizeof(EC_PARA_S));
    rec->pPara = static_cast<EC_PARA_S*>(mem);
    // Field type 1 means the prime in field.p is used; with type 2 the size is read from field.f2m
    // instead, as SizesByKind shows.
    rec->pPara->ulFieldType = 1;
    // A lead byte of 0xFF keeps the bit length at pLen * 8, so 32 gives a 256-bit curve.
    rec->pPara->field.p = big(Bytes(pLen, 0xFF));
    rec->pPara->order = big(Bytes(pLen, 0xEE));
    if (withCofactor) {
        // The cofactor is a separate allocation behind a pointer, so a parameter copy has to
        // duplicate it and not just carry the pointer over.
        tamsec_initialized_malloc(&mem, sizeof(SEC_BIGINT_S));
        rec->pPara->pCofactor = static_cast<SEC_BIGINT_S*>(mem);
        *rec->pPara->pCofactor = big({1});
    }
    tamsec_initialized_malloc(&mem, sizeof(SEC_EC_POINT_S));
    rec->pPubKey = static_cast<SEC_EC_POINT_S*>(mem);
    rec->pPubKey->x = big({pointByte});
    rec->pPubKey->y = big({9});
    tamsec_initialized_malloc(&mem, sizeof(SEC_BIGINT_S));
    rec->pPrivKey = static_cast<SEC_BIGINT_S*>(mem);
    *rec->pPrivKey = big({7});
    key->ulAlgId = kind;
    key->pKey = rec;
    return key;
}

}  // namespace

TEST(PkeyObject, LifeCycleAndReferences) {
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    ASSERT_NE(key, nullptr);
    // A new key starts with one reference and kind 0, which means that no algorithm has been set
    // yet.
    EXPECT_EQ(key->ulRefCount, 1u);
    EXPECT_EQ(CRYPT_PKEY_type(key), 0u);
    CRYPT_PKEY_free(key);
    CRYPT_PKEY_free(nullptr);
    // The error code comes back through the same return value as the kind, so a caller has to tell
    // the two apart by value.
    EXPECT_EQ(CRYPT_PKEY_type(nullptr), 0x73010021u);
    // Count 2: the first free only lowers it.
    key = dsaKey(CID_DH, true);
    // The count is raised by hand to stand for a second holder. Reading the key after the first
    // free is valid only because that call stops at count 1; the second one releases it.
    key->ulRefCount = 2;
    CRYPT_PKEY_free(key);
    EXPECT_EQ(key->ulRefCount, 1u);
    EXPECT_NE(key->pKey, nullptr);
    CRYPT_PKEY_free(key);
    // Kinds 37 and 40 are left untouched by free and refused elsewhere.
    tamsec_test::LogCapture log;
    for (uint32_t kind : {37u, 40u}) {
        // This key lives on the stack and its pKey points at the log object, neither of which may
        // be released. The destructor must therefore turn away on the kind before it follows the
        // pointer or lowers the count.
        SEC_PKEY_S odd{kind, reinterpret_cast<void*>(&log), 1};
        CRYPT_PKEY_keyDestructor(&odd, 0);
        EXPECT_EQ(odd.ulRefCount, 1u);
        EXPECT_EQ(odd.ulAlgId, kind);
        EXPECT_EQ(CRYPT_PKEY_privORpub(&odd), 0x73010020u);
        EXPECT_EQ(CRYPT_PKEY_bits(&odd), 0u);
        EXPECT_EQ(CRYPT_PKEY_checkParam(&odd), 0u);
        uint8_t buf[8] = {};
        uint32_t len = 0;
        // The two kinds are refused with different codes: 37 as an operation that is not
        // supported, 40 as an algorithm that is not valid.
        EXPECT_EQ(CRYPT_pubKeyEncrypt(&odd, buf, 1, 0, buf, &len), kind == 37 ? 0x73020002u : 0x73010020u);
    }
    EXPECT_TRUE(hasLine("2:CRYPT_PKEY_free : Invalid key"));
}

TEST(PkeyObject, SizesByKind) {
    SEC_PKEY_S* ec = ecKey(CID_ECKEY, 32, 1, false);
    SEC_PKEY_S* dsa = dsaKey(CID_DSA, true);
    SEC_PKEY_S* dh = dsaKey(CID_DH, true);
    // An EC signature size is twice the field length plus 8 bytes of DER overhead: 2 * 32 + 8 =
    // 72. DSA uses the length of q in the same way, 2 * 20 + 8 = 48, while RSA gives the modulus
    // length.
    EXPECT_EQ(CRYPT_PKEY_sign_size(ec), 72u);
    EXPECT_EQ(CRYPT_PKEY_sign_size(dsa), 48u);
    EXPECT_EQ(CRYPT_PKEY_sign_size(pair2048()), 256u);
    // DH cannot sign, so its signature size is 0, although CRYPT_PKEY_size still reports the 128
    // bytes of p.
    EXPECT_EQ(CRYPT_PKEY_sign_size(dh), 0u);
    EXPECT_EQ(CRYPT_PKEY_bits(ec), 256u);
    EXPECT_EQ(CRYPT_PKEY_bits(dsa), 1024u);
    EXPECT_EQ(CRYPT_PKEY_size(dh), 128u);
    EXPECT_EQ(CRYPT_PKEY_privORpub(ec), 3u);
    // Binary field: m bits.
    static_cast<SEC_EC_KEY_S*>(ec->pKey)->pPara->ulFieldType = 2;
    static_cast<SEC_EC_KEY_S*>(ec->pKey)->pPara->field.f2m.ulM = 163;
    EXPECT_EQ(CRYPT_PKEY_bits(ec), 163u);
    // 163 bits round up to 21 bytes, so the size is 50. The order still has 32 bytes here, which
    // shows that the field decides the size and not the order.
    EXPECT_EQ(CRYPT_PKEY_sign_size(ec), 2u * 21 + 8);
    CRYPT_PKEY_free(ec);
    CRYPT_PKEY_free(dsa);
    CRYPT_PKEY_free(dh);
}

TEST(PkeyObject, CopiesAndParameters) {
    // DSA copy: no parameters until copyParam.
    SEC_PKEY_S* dsa = dsaKey(CID_DSA, true);
    SEC_PKEY_S* copy = CRYPT_PKEY_new();
    ASSERT_EQ(CRYPT_PKEY_copy(dsa, copy), 0u);
    // The copy succeeds but leaves the parameters behind, so checkParam gives 0 and the bit
    // length, which comes from p, is 0 too.
    EXPECT_EQ(CRYPT_PKEY_checkParam(copy), 0u);
    EXPECT_EQ(CRYPT_PKEY_bits(copy), 0u);
    // The comparison returns 0 for equal and 1 for different, and it looks at the key values
    // alone, so the missing parameters do not matter.
    EXPECT_EQ(CRYPT_PKEY_cmp(dsa, copy), 0u);
    ASSERT_EQ(CRYPT_PKEY_copyParam(dsa, copy), 0u);
    EXPECT_EQ(CRYPT_PKEY_bits(copy), 1024u);
    EXPECT_EQ(CRYPT_PKEY_cmpParam(dsa, copy), 0u);
    SEC_PKEY_S* scratch = CRYPT_PKEY_new();
    // A public-only copy is refused for DSA. The scratch key serves again as the target of the
    // next failing copy and is freed at the end.
    EXPECT_EQ(CRYPT_PKEY_copyPubKey(dsa, scratch), 0x73010020u);
    // RSA public and private copies.
    SEC_PKEY_S* pub = CRYPT_PKEY_new();
    ASSERT_EQ(CRYPT_PKEY_copyPubKey(pair1024(), pub), 0u);
    // The result tells which halves are present: 1 for public, 2 for private and 3 for both.
    EXPECT_EQ(CRYPT_PKEY_privORpub(pub), 1u);
    SEC_PKEY_S* prv = CRYPT_PKEY_new();
    ASSERT_EQ(CRYPT_PKEY_copyPrivKey(pair1024(), prv), 0u);
    EXPECT_EQ(CRYPT_PKEY_privORpub(prv), 2u);
    // Here 1 means that the halves match, the opposite sense to CRYPT_PKEY_cmp, where 0 means
    // equal.
    EXPECT_EQ(CRYPT_PKEY_checkKeyPair(pub, prv), 1u);
    // The source holds only the public half, so there is no private part to copy and the call
    // reports an invalid key.
    EXPECT_EQ(CRYPT_PKEY_copyPrivKey(pub, scratch), 0x73020001u);
    // RSA keys have no parameters; EC and DSA are different kinds.
    EXPECT_EQ(CRYPT_PKEY_copyParam(pub, prv), 0x73020002u);
    EXPECT_EQ(CRYPT_PKEY_getAlgParams(pub), nullptr);
    SEC_PKEY_S* ec = ecKey(CID_ECKEY, 32, 1, true);
    EXPECT_EQ(CRYPT_PKEY_copyParam(ec, dsa), 0x7301003Cu);
    // EC keys: equal points on different curves compare equal; the parameters tell them apart.
    SEC_PKEY_S* ec2 = ecKey(CID_ECKEY, 48, 1, false);
    EXPECT_EQ(CRYPT_PKEY_cmp(ec, ec2), 0u);
    EXPECT_EQ(CRYPT_PKEY_cmpParam(ec, ec2), 1u);
    ASSERT_EQ(CRYPT_PKEY_setAlgParams(ec2, CRYPT_PKEY_getAlgParams(ec)), 0u);
    EXPECT_EQ(CRYPT_PKEY_cmpParam(ec, ec2), 0u);
    // The cofactor must be a copy of its own. If both keys held the same pointer, freeing them one
    // after the other would release it twice.
    EXPECT_NE(static_cast<SEC_EC_KEY_S*>(ec2->pKey)->pPara->pCofactor,
              static_cast<SEC_EC_KEY_S*>(ec->pKey)->pPara->pCofactor);
    SEC_PKEY_S* ecPub = CRYPT_PKEY_new();
    ASSERT_EQ(CRYPT_PKEY_copyPubKey(ec, ecPub), 0u);
    EXPECT_EQ(CRYPT_PKEY_privORpub(ecPub), 1u);
    // The public copy gives the same 0 here as the DSA copy that had no parameters.
    EXPECT_EQ(CRYPT_PKEY_checkParam(ecPub), 0u);
    SEC_PKEY_S* ecCopy = CRYPT_PKEY_new();
    ASSERT_EQ(CRYPT_PKEY_copy(ec, ecCopy), 0u);
    EXPECT_EQ(CRYPT_PKEY_cmp(ec, ecCopy), 0u);
    // A copy over a key that holds one replaces it in place.
    ASSERT_EQ(CRYPT_PKEY_copy(pair1024(), ecCopy), 0u);
    EXPECT_EQ(CRYPT_PKEY_cmp(pair1024(), ecCopy), 0u);
    EXPECT_EQ(CRYPT_PKEY_cmp(pair1024(), pair2048()), 1u);
    // Comparing keys of different kinds gives the plain answer 1 and not an error code.
    EXPECT_EQ(CRYPT_PKEY_cmp(pub, ec), 1u);
    // Each key made in this test is released once. The shared pairs are left out on purpose, since
    // later tests still use them.
    for (SEC_PKEY_S* k : {dsa, copy, pub, prv, ec, ec2, ecPub, ecCopy, scratch}) {
        CRYPT_PKEY_free(k);
    }
}

TEST(PkeyObject, CheckKeyPair) {
    // A second key of the same size is needed so that a mismatch has to be found from the numbers
    // and not from differing lengths.
    SEC_PKEY_S* other = generate(1024);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(CRYPT_PKEY_checkKeyPairEx(pair1024(), pair1024()), 1u);
    EXPECT_EQ(CRYPT_PKEY_checkKeyPairEx(pair1024(), other), 0u);
    EXPECT_EQ(CRYPT_PKEY_checkKeyPairEx(pair1024(), pair2048()), 0u);
    // The pair checks answer only 1 or 0, so a null key reads as a mismatch and not as an argument
    // error.
    EXPECT_EQ(CRYPT_PKEY_checkKeyPair(nullptr, other), 0u);
    // DH pairs have no signature object.
    SEC_PKEY_S* dh = dsaKey(CID_DH, true);
    EXPECT_EQ(CRYPT_PKEY_checkKeyPairEx(dh, dh), 0u);
    CRYPT_PKEY_free(dh);
    CRYPT_PKEY_free(other);
}

TEST(PkeyBlob, HolderParts) {
    tamsecAsymKey h;
    tamsecAsymKey_ctor(&h);
    EXPECT_EQ(h.ulType, 3u);
    const uint8_t pub[] = {1, 2, 3}, prv[] = {4, 5};
    ASSERT_EQ(tamsecAsymKey_makePair(&h, pub, 3, prv, 2), 1);
    // Each part is stored behind a two-byte length: 2 + 3 + 2 + 2 = 9.
    EXPECT_EQ(h.ulLen, 9u);
    EXPECT_EQ(tamsecAsymKey_makePair(&h, pub, 3, prv, 2), 0);  // already holds one
    // The error starts at 9 so that the 0 expected below proves that the call wrote it.
    uint32_t len = 0, err = 9;
    const uint8_t* p = tamsecAsymKey_getPubKeyIdx(&h, &len, &err);
    EXPECT_EQ(err, 0u);
    EXPECT_EQ(Bytes(p, p + len), Bytes(pub, pub + 3));
    p = tamsecAsymKey_getPrvKeyIdx(&h, &len, &err);
    EXPECT_EQ(Bytes(p, p + len), Bytes(prv, prv + 2));
    // The type alone decides what may be read. The private bytes are still in the buffer, but a
    // holder marked 1 (public) refuses to give them out, and one marked 2 (private) refuses the
    // public part.
    h.ulType = 1;
    EXPECT_EQ(tamsecAsymKey_getPrvKeyIdx(&h, &len, &err), nullptr);
    EXPECT_EQ(err, 0x73020001u);
    h.ulType = 2;
    EXPECT_EQ(tamsecAsymKey_getPubKeyIdx(&h, &len, &err), nullptr);
    EXPECT_EQ(err, 0x73020001u);
    tamsecAsymKey_getPubKeyIdx(nullptr, &len, &err);
    // A null holder is reported as 1 through the error output, not with one of the 0x73 codes.
    EXPECT_EQ(err, 1u);
    tamsecAsymKey_xtor(&h);
    EXPECT_EQ(h.pBuf, nullptr);
    // Totals above 65,535 are refused rather than cut to 16 bits.
    Bytes big(65531, 1);
    tamsecAsymKey_ctor(&h);
    // The two parts and their prefixes need 40000 + 40000 + 4 = 80004 bytes. Cut to 16 bits that
    // would be 14468, far less than the data to be written.
    EXPECT_EQ(tamsecAsymKey_makePair(&h, big.data(), 40000, big.data(), 40000), 0);
    // 65531 + 4 is exactly 65535, the largest total that fits, and the empty private part still
    // takes its two-byte length.
    EXPECT_EQ(tamsecAsymKey_makePair(&h, big.data(), 65531, big.data(), 0), 1);
    tamsecAsymKey_xtor(&h);
    // Number encodings.
    uint8_t buf[8];
    EXPECT_EQ(encodeUInt16(buf, 0x1234), 2u);
    uint32_t v = 0;
    EXPECT_EQ(decodeUInt16(&v, buf), 2u);
    EXPECT_EQ(v, 0x1234u);
    const uint8_t num[] = {9, 8, 7};
    // The return value counts the length prefix as well, 2 + 3 = 5, so it can be used to step to
    // the next field. On decoding, v receives only the 3 bytes of payload.
    EXPECT_EQ(encodeBigInt(buf, num, 3), 5u);
    uint8_t back[SEC_BIGINT_MAX_LEN];
    EXPECT_EQ(decodeBigInt(back, &v, buf), 5u);
    EXPECT_EQ(v, 3u);
}

TEST(PkeyOps, ArgumentRules) {
    SEC_PKEY_S* key = pair1024();
    uint8_t buf[512] = {1};
    uint32_t len = 0;
    EXPECT_EQ(CRYPT_pubKeyEncrypt(nullptr, buf, 1, 0, buf, &len), 0x73010021u);
    EXPECT_EQ(CRYPT_pubKeyEncrypt(key, buf, 1, 0, buf, nullptr), 0x73010021u);
    // The kind is valid but there is no key record behind it, which is reported as an invalid key
    // and not as a null argument.
    SEC_PKEY_S empty{CID_RSA, nullptr, 1};
    EXPECT_EQ(CRYPT_pubKeyEncrypt(&empty, buf, 1, 0, buf, &len), 0x73020001u);
    SEC_PKEY_S* dsa = dsaKey(CID_DSA, true);
    EXPECT_EQ(CRYPT_pubKeyEncrypt(dsa, buf, 1, 0, buf, &len), 0x73020002u);
    // Signatures of kinds without a signature object (DH), and the streaming calls' context rules.
    SEC_PKEY_S* dh = dsaKey(CID_DH, true);
    EXPECT_EQ(CRYPT_sign(CID_SHA1, dh, buf, 1, buf, &len), 0x73020002u);
    // The context starts as a non-null pointer that must not be followed. The null check after the
    // failed Init then proves that Init cleared it.
    tamsecAsymSigVriCtx* ctx = reinterpret_cast<tamsecAsymSigVriCtx*>(buf);
    EXPECT_EQ(CRYPT_signInit(&ctx, dh, CID_SHA1), 0x73020002u);
    CRYPT_PKEY_free(dh);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(CRYPT_signUpdate(nullptr, buf, 1), 0x73020004u);
    // An update with no data succeeds even without a context; the missing context is reported only
    // when there is data to process.
    EXPECT_EQ(CRYPT_signUpdate(nullptr, buf, 0), 0u);
    EXPECT_EQ(CRYPT_signFinal(nullptr, buf, &len), 0x73020004u);
    EXPECT_EQ(CRYPT_verifyFinal(&ctx, buf, 1), 0x73020004u);
    // Signature types.
    EXPECT_EQ(CRYPT_validateSigAlgType(key, CID_DSA), 0x73010020u);
    EXPECT_EQ(CRYPT_validateSigAlgType(dsa, CID_SM2DSA), 0x73010020u);
    // A signature type composed with an extra value must be accepted on an RSA key just like plain
    // CID_RSA.
    EXPECT_EQ(CRYPT_validateSigAlgType(key, CRYPT_SIG_TYPE(CID_RSA, 4)), 0u);
    SEC_PKEY_S* ec = ecKey(CID_ECDH, 32, 1, false);
    // SM2 signatures are accepted on a key of the ECDH kind: the check asks for an EC key, not for
    // one particular EC identifier.
    EXPECT_EQ(CRYPT_validateSigAlgType(ec, CID_SM2DSA), 0u);
    EXPECT_EQ(CRYPT_validateSigAlgType(nullptr, CID_RSA), 0x73010021u);
    EXPECT_EQ(CRYPT_signData_ex(dsa, buf, 20, buf, &len, CID_SM2DSA, CID_SHA1), 0x73010020u);
    EXPECT_EQ(CRYPT_signData_ex(key, buf, 20, buf, &len, CID_DSA, CID_SHA1), 0x73010020u);
    // The RSA key checks: a 4104-bit modulus, a 9-byte exponent above 3072 bits.
    RsaNumbers k;
    // 513 bytes with the top bit set give 513 * 8 = 4104 bits.
    k.n = Bytes(513, 0xC1);
    k.e = {1, 0, 1};
    SEC_PKEY_S* huge = makeKey(k);
    EXPECT_EQ(CRYPT_pubKeyEncrypt(huge, buf, 1, 0, buf, &len), 0x73020001u);
    CRYPT_PKEY_free(huge);
    // The modulus is now 4096 bits, so this time the refusal comes from the 9-byte exponent.
    k.n = Bytes(512, 0xC1);
    k.e = Bytes(9, 1);
    huge = makeKey(k);
    EXPECT_EQ(CRYPT_pubKeyEncrypt(huge, buf, 1, 0, buf, &len), 0x73020001u);
    CRYPT_PKEY_free(huge);
    // The same 9-byte exponent passes with 384 * 8 = 3072 bits, so the exponent limit applies only
    // above that size.
    k.n = Bytes(384, 0xC1);
    huge = makeKey(k);
    EXPECT_EQ(CRYPT_pubKeyEncrypt(huge, buf, 1, 0, buf, &len), 0u);
    CRYPT_PKEY_free(huge);
    // The modulus is 0x1000 and the exponent 0x1001. Both have 13 bits, so only a comparison of
    // the values, not of the lengths, finds that the exponent is too large.
    k.n = {0x10, 0};
    k.e = {0x10, 1};
    huge = makeKey(k);
    EXPECT_EQ(TAMSEC_CRYPT_checkBits(huge), 0x73020001u);
    CRYPT_PKEY_free(huge);
    CRYPT_PKEY_free(dsa);
    CRYPT_PKEY_free(ec);
}

TEST(PkeyOps, StreamingAndCheckedForms) {
    SEC_PKEY_S* key = pair1024();
    // The message is signed in two pieces and verified in one, so the signature must not depend on
    // how the updates were split.
    const Bytes part1 = {'h', 'e', 'l'}, part2 = {'l', 'o'}, whole = {'h', 'e', 'l', 'l', 'o'};
    tamsecAsymSigVriCtx* ctx = nullptr;
    ASSERT_EQ(CRYPT_signInit(&ctx, key, CID_SHA256), 0u);
    EXPECT_EQ(CRYPT_signUpdate(ctx, part1.data(), 3), 0u);
    EXPECT_EQ(CRYPT_signUpdate(ctx, part2.data(), 2), 0u);
    Bytes sig(128);
    uint32_t len = 128;
    ASSERT_EQ(CRYPT_signFinal(&ctx, sig.data(), &len), 0u);
    EXPECT_EQ(CRYPT_verify(CID_SHA256, key, whole.data(), 5, sig.data(), len), 0u);
    ASSERT_EQ(CRYPT_verifyInit(&ctx, key, CID_SHA256), 0u);
    EXPECT_EQ(CRYPT_verifyUpdate(ctx, whole.data(), 5), 0u);
    // One flipped bit must make the verification return 1, the answer for a wrong signature. The
    // context is released and cleared in that case too.
    sig[0] ^= 0x80;
    EXPECT_EQ(CRYPT_verifyFinal(&ctx, sig.data(), len), 1u);
    EXPECT_EQ(ctx, nullptr);
    // The empty message: Init and Final only.
    uint32_t emptyLen = 128;
    ASSERT_EQ(CRYPT_sign(CID_SHA1, key, nullptr, 0, sig.data(), &emptyLen), 0u);
    EXPECT_EQ(CRYPT_verify(CID_SHA1, key, nullptr, 0, sig.data(), emptyLen), 0u);
    // Checked signatures: too little room gives 1 (streaming) or 0x73010021 (digest) and writes nothing.
    Bytes small(127, 0x77);
    // One byte less than the 128 a 1024-bit key needs. The 0x77 filling shows whether anything was
    // written before the refusal.
    uint32_t smallLen = 127;
    EXPECT_EQ(CRYPT_sign_sf(CID_SHA1, key, whole.data(), 5, small.data(), &smallLen), 1u);
    EXPECT_EQ(small, Bytes(127, 0x77));
    uint8_t digest[20] = {};
    EXPECT_EQ(CRYPT_signData_sf(key, digest, 20, small.data(), &smallLen, CID_RSA, CID_SHA1), 0x73010021u);
    EXPECT_EQ(small, Bytes(127, 0x77));
    // A length of zero counts as a bad argument, unlike a length that is merely too small, which
    // gives 1.
    smallLen = 0;
    EXPECT_EQ(CRYPT_sign_sf(CID_SHA1, key, whole.data(), 5, small.data(), &smallLen), 0x73010021u);
    uint32_t room = 128;
    ASSERT_EQ(CRYPT_signData_sf(key, digest, 20, sig.data(), &room, CID_RSA, CID_SHA1), 0u);
    EXPECT_EQ(CRYPT_verifyData(key, digest, 20, sig.data(), room, CID_SHA1), 0u);
    EXPECT_EQ(CRYPT_verifyData(key, digest, 20, sig.data(), 0, CID_SHA1), 0x73010021u);
    // Checked encryption forms.
    tamsec_test::LogCapture log;
    Bytes out(128);
    uint32_t outLen = 127;
    EXPECT_EQ(CRYPT_pubKeyEncrypt_sf(key, whole.data(), 5, 0, out.data(), &outLen), 0x73010021u);
    EXPECT_TRUE(hasLine("CRYPT_pubKeyEncrypt_sf: pulCLen or pKey is invalid"));
    outLen = 128;
    ASSERT_EQ(CRYPT_pubKeyEncrypt_sf(key, whole.data(), 5, 0, out.data(), &outLen), 0u);
    Bytes plain(128);
    // The room needed is the modulus length and not the length of the result: 100 bytes are
    // refused although the plaintext has only 5.
    uint32_t plainLen = 100;
    EXPECT_EQ(CRYPT_privKeyDecrypt_sf(key, out.data(), outLen, 0, plain.data(), &plainLen), 0x73010021u);
    plainLen = 128;
    ASSERT_EQ(CRYPT_privKeyDecrypt_sf(key, out.data(), outLen, 0, plain.data(), &plainLen), 0u);
    EXPECT_EQ(plainLen, 5u);
    // The lengths carry the room in and the size out, so they are set again before each call.
    outLen = 128;
    ASSERT_EQ(CRYPT_privKeyEncrypt_sf(key, whole.data(), 5, 0, out.data(), &outLen), 0u);
    plainLen = 128;
    ASSERT_EQ(CRYPT_pubKeyDecrypt_sf(key, out.data(), outLen, 0, plain.data(), &plainLen), 0u);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + plainLen), whole);
}

TEST(PkeyDer, Codec) {
    // The top bit of r is set, so DER needs a zero byte in front to keep the number positive; s
    // needs none.
    const Bytes r = {0x80, 1, 2}, s = {0x05};
    uint8_t out[300];
    uint32_t len = sizeof(out);
    ASSERT_EQ(CRYPT_signEnc_ex(out, &len, r.data(), 3, s.data(), 1), 0u);
    // The integers take 2 + 4 and 2 + 1 bytes, so the sequence holds 9 bytes and the whole
    // encoding is 11 long.
    EXPECT_EQ(Bytes(out, out + len), (Bytes{0x30, 0x09, 0x02, 0x04, 0x00, 0x80, 1, 2, 0x02, 0x01, 0x05}));
    uint8_t rr[128], ss[128];
    uint32_t rl = 0, sl = 0;
    // The _ex form strips the zero byte and gives back the original 3 bytes, while the plain form
    // returns the integer as encoded, with 4.
    ASSERT_EQ(CRYPT_signDec_ex(out, len, rr, &rl, ss, &sl), 0u);
    EXPECT_EQ(Bytes(rr, rr + rl), r);
    ASSERT_EQ(CRYPT_signDec(out, len, rr, &rl, ss, &sl), 0u);
    EXPECT_EQ(rl, 4u);  // with the zero byte
    // Room checks of the _sf forms.
    rl = 3;
    sl = 1;
    // The last argument chooses the form to size for. With 1 the integer keeps its zero byte and
    // needs 4 bytes, so 3 are too few; with 0 the stripped 3 bytes fit.
    EXPECT_EQ(CRYPT_signDec_sf(out, len, rr, &rl, ss, &sl, 1), 1u);
    rl = 3;
    EXPECT_EQ(CRYPT_signDec_sf(out, len, rr, &rl, ss, &sl, 0), 0u);
    // With 0 the zero byte is added and 11 bytes are needed. With 1 the numbers go in as given, so
    // 2 + 5 + 3 = 10 is enough and 9 is not. Other values of the flag are refused as arguments.
    uint32_t tight = 10;
    EXPECT_EQ(CRYPT_signEnc_sf(out, &tight, r.data(), 3, s.data(), 1, 0), 1u);
    tight = 9;
    EXPECT_EQ(CRYPT_signEnc_sf(out, &tight, r.data(), 3, s.data(), 1, 1), 1u);
    tight = 10;
    EXPECT_EQ(CRYPT_signEnc_sf(out, &tight, r.data(), 3, s.data(), 1, 1), 0u);
    EXPECT_EQ(CRYPT_signEnc_sf(out, &tight, r.data(), 3, s.data(), 1, 2), 0x73010021u);
    // Long integers: 127 bytes pass, 128 do not; the sequence takes a longer length form.
    Bytes r127(127, 0x11);
    len = sizeof(out);
    ASSERT_EQ(CRYPT_signEnc(out, &len, r127.data(), 127, r127.data(), 127), 0u);
    // The content is 2 * (2 + 127) = 258 bytes, more than one length byte can express, so 0x82
    // announces two. With the 4-byte header the total is 262.
    EXPECT_EQ(out[1], 0x82);
    EXPECT_EQ(len, 262u);
    ASSERT_EQ(CRYPT_signEnc(out, &len, r127.data(), 64, r127.data(), 64), 0u);
    // Two integers of 64 bytes give 132 bytes of content, which is above 127 but fits one extra
    // length byte, hence 0x81.
    EXPECT_EQ(out[1], 0x81);
    ASSERT_EQ(CRYPT_signDec(out, len, rr, &rl, ss, &sl), 0u);
    EXPECT_EQ(rl, 64u);
    ASSERT_EQ(CRYPT_signEnc(out, &len, r127.data(), 127, r127.data(), 127), 0u);
    ASSERT_EQ(CRYPT_signDec(out, len, rr, &rl, ss, &sl), 0u);
    EXPECT_EQ(rl, 127u);
    Bytes r128(128, 0x11);
    // 128 is the first length that would need the long form inside the integer itself, and the
    // encoder does not accept it.
    EXPECT_EQ(CRYPT_signEnc(out, &len, r128.data(), 128, s.data(), 1), 1u);
    // Malformed: trailing bytes, short, wrong tags, length past the end.
    Bytes good = {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x02};
    Bytes trailing = good;
    trailing.push_back(0);
    // Each entry breaks one rule of the good encoding. In the last one r has length zero while s
    // is lengthened to two bytes, so the outer length still adds up and only the empty integer can
    // cause the refusal.
    Bytes cases[] = {trailing,
                     {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01},
                     {0x31, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x02},
                     {0x30, 0x06, 0x03, 0x01, 0x01, 0x02, 0x01, 0x02},
                     {0x30, 0x06, 0x02, 0x05, 0x01, 0x02, 0x01, 0x02},
                     {0x30, 0x06, 0x02, 0x00, 0x02, 0x02, 0x01, 0x02}};
    for (const Bytes& c : cases) {
        SCOPED_TRACE(velkaro::testkit::toHex(c));
        EXPECT_EQ(CRYPT_signDec(c.data(), static_cast<uint32_t>(c.size()), rr, &rl, ss, &sl), 1u);
    }
    // A single byte cannot hold a tag and a length, so it is refused as a bad argument, whereas
    // malformed content gives 1.
    EXPECT_EQ(CRYPT_signDec(good.data(), 1, rr, &rl, ss, &sl), 0x73010021u);
    EXPECT_EQ(CRYPT_signDec(good.data(), 8, rr, &rl, ss, &sl), 0u);
}

TEST(PkeyMaps, Identifiers) {
    // 0 means that there is no mapping. Identifier 62 names a hash but no key algorithm, so it has
    // to be left out of the table below.
    EXPECT_EQ(CRYPT_getAsymFromSignId(62), 0u);
    EXPECT_EQ(CRYPT_getHashFromSignId(62), 43u);
    EXPECT_EQ(CRYPT_getSignFromHashAndAsymId(34, 42), 0u);
    EXPECT_EQ(CRYPT_getSignFromHashAndAsymId(39, 43), 0u);
    struct Row {
        uint32_t sign, hash, asym;
    } rows[] = {{52, 40, 34},  {53, 41, 34},  {54, 41, 34},  {55, 41, 35},  {56, 41, 35},
                {57, 41, 36},  {58, 42, 36},  {59, 43, 36},  {60, 44, 36},  {61, 45, 36},
                {63, 43, 34},  {64, 44, 34},  {65, 45, 34},  {292, 290, 296}, {293, 41, 296},
                {294, 43, 296}, {321, 42, 35}, {322, 43, 35}, {66, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sign);
        EXPECT_EQ(CRYPT_getHashFromSignId(r.sign), r.hash);
        EXPECT_EQ(CRYPT_getAsymFromSignId(r.sign), r.asym);
        // 54 and 56 share their hash and key algorithm with 53 and 55, so the reverse map can
        // return only one of each pair, the lower one. Rows without an algorithm have no reverse
        // entry.
        if (r.asym != 0 && r.sign != 54 && r.sign != 56) {
            EXPECT_EQ(CRYPT_getSignFromHashAndAsymId(r.asym, r.hash), r.sign);
        }
    }
}

TEST(PkeySymmetric, CheckedForms) {
    const uint8_t key[16] = {1}, iv[16] = {2};
    Bytes data(40, 3), out(200);
    // The checked form asks for 128 bytes beyond the input, whatever the cipher really adds. Here
    // the output is only 48 bytes, 40 padded up to the next full block.
    uint32_t len = 40 + 127;
    EXPECT_EQ(CRYPT_encrypt_sf(CID_AES128_CBC, key, 16, iv, 16, data.data(), 40, out.data(), &len), 0x73010021u);
    len = 40 + 128;
    ASSERT_EQ(CRYPT_encrypt_sf(CID_AES128_CBC, key, 16, iv, 16, data.data(), 40, out.data(), &len), 0u);
    EXPECT_EQ(len, 48u);
    Bytes plain(100);
    // Decryption asks for as much room as there is ciphertext, 48 bytes, even though only 40 come
    // out once the padding is removed.
    uint32_t plainLen = 47;
    EXPECT_EQ(CRYPT_decrypt_sf(CID_AES128_CBC, key, 16, iv, 16, out.data(), 48, plain.data(), &plainLen),
              0x73010021u);
    plainLen = 48;
    ASSERT_EQ(CRYPT_decrypt_sf(CID_AES128_CBC, key, 16, iv, 16, out.data(), 48, plain.data(), &plainLen), 0u);
    EXPECT_EQ(plainLen, 40u);
    void* ctx = nullptr;
    ASSERT_EQ(CRYPT_encryptInit(&ctx, CID_AES128_CBC, key, 16, iv, 16), 0u);
    uint32_t room = 40 + 14;  // input + block - 2
    EXPECT_EQ(CRYPT_encryptUpdate_sf(ctx, data.data(), 40, out.data(), &room), 0x73010021u);
    // The limit is input + block - 1 = 55. The refused call before must leave the context
    // untouched, since this one goes on with it.
    room = 40 + 15;
    EXPECT_EQ(CRYPT_encryptUpdate_sf(ctx, data.data(), 40, out.data(), &room), 0u);
    // The final step asks for a flat 128 bytes. A refusal must not release the context, because
    // the next call finishes with the same one.
    room = 127;
    EXPECT_EQ(CRYPT_encryptFinal_sf(&ctx, out.data(), &room), 0x73010021u);
    room = 128;
    EXPECT_EQ(CRYPT_encryptFinal_sf(&ctx, out.data(), &room), 0u);
}

TEST(PkeyEnvelope, SealAndOpen) {
    SEC_PKEY_S* key = pair2048();
    SEC_PKEY_S* keys[] = {key};
    const uint8_t iv[16] = {9};
    Bytes data(100, 0x61), ct(300);
    uint32_t ctLen = static_cast<uint32_t>(ct.size());
    // The seal call allocates the encrypted key and the caller releases it with tamsec_free. With
    // one recipient, the address of this pointer serves as an array of one.
    uint8_t* encKey = nullptr;
    uint32_t encLen = 0;
    ASSERT_EQ(CRYPT_seal(CID_AES128_CBC, 1, keys, iv, 16, data.data(), 100, ct.data(), &ctLen, &encKey, &encLen), 0u);
    EXPECT_EQ(encLen, 256u);
    // 100 bytes are padded to seven blocks of 16, which is 112.
    EXPECT_EQ(ctLen, 112u);
    Bytes plain(300);
    uint32_t plainLen = static_cast<uint32_t>(plain.size());
    ASSERT_EQ(CRYPT_open(CID_AES128_CBC, key, encKey, encLen, iv, 16, ct.data(), ctLen, plain.data(), &plainLen), 0u);
    plain.resize(plainLen);
    EXPECT_EQ(plain, data);
    // One byte less than the ciphertext. The buffer was cut to 100 bytes above, so the refusal has
    // to come before anything is written.
    plainLen = ctLen - 1;
    EXPECT_EQ(CRYPT_open_sf(CID_AES128_CBC, key, encKey, encLen, iv, 16, ct.data(), ctLen, plain.data(), &plainLen),
              0x73010021u);
    // A changed encrypted key does not open.
    encKey[10] ^= 1;
    plainLen = 300;
    plain.resize(300);
    // Only failure is required here, not a particular code.
    EXPECT_NE(CRYPT_open(CID_AES128_CBC, key, encKey, encLen, iv, 16, ct.data(), ctLen, plain.data(), &plainLen), 0u);
    tamsec_free(encKey);
    // Algorithm and argument rules.
    void* ctx = nullptr;
    // The outputs start as null so that the checks below can show that a failed Init leaves no
    // allocated key behind.
    uint8_t* keysOut[3] = {};
    uint32_t lens[3] = {};
    EXPECT_EQ(CRYPT_sealInit(&ctx, CID_AES128_CBC, 0, keys, iv, 16, keysOut, lens), 0x73010021u);
    // Only one key is in the array, so the count has to be refused before the entries are read.
    EXPECT_EQ(CRYPT_sealInit(&ctx, CID_AES128_CBC, 1048576, keys, iv, 16, keysOut, lens), 0x73010021u);
    for (uint32_t alg : {uint32_t{CID_RC4}, 307u, uint32_t{CID_AES128_GCM}, 7u}) {
        EXPECT_EQ(CRYPT_sealInit(&ctx, alg, 1, keys, iv, 16, keysOut, lens), 0x73010020u) << alg;
    }
    // The null entry follows a valid key, so work may already have been done for the first
    // recipient when the error is found. All three outputs must still end up null.
    SEC_PKEY_S* three[] = {key, nullptr, key};
    EXPECT_EQ(CRYPT_sealInit(&ctx, CID_AES128_CBC, 3, three, iv, 16, keysOut, lens), 0x73010021u);
    for (uint8_t* k : keysOut) {
        EXPECT_EQ(k, nullptr);
    }
    SEC_PKEY_S* dsa = dsaKey(CID_DSA, true);
    SEC_PKEY_S* dsaKeys[] = {dsa};
    EXPECT_EQ(CRYPT_sealInit(&ctx, CID_AES128_CBC, 1, dsaKeys, iv, 16, keysOut, lens), 0x73020002u);
    CRYPT_PKEY_free(dsa);
    const uint8_t one = 1;
    for (uint32_t alg : {30u, 31u}) {
        EXPECT_EQ(CRYPT_openInit(&ctx, alg, key, &one, 1, iv, 16), 0x73010020u);
    }
    // One byte less than the input plus 128, the same margin that CRYPT_encrypt_sf asks for.
    uint32_t small = 99 + 127;
    EXPECT_EQ(CRYPT_seal_sf(CID_AES128_CBC, 1, keys, iv, 16, data.data(), 99, ct.data(), &small, keysOut, lens),
              0x73010021u);
}

TEST(PkeyGen, FrontEndRules) {
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    RSA_PARA_S para{};
    para.ulBits = 1024;
    para.exponent = big({1, 0, 1});
    // The request only points to the parameters, so para has to outlive each call that uses it.
    SEC_KEYGEN_REQ_S req{37, &para};
    // 37 and 40 get the same two codes as in the encryption front end: not supported and not
    // valid.
    EXPECT_EQ(CRYPT_genKeyPair(&req, key), 0x73020002u);
    req.ulAlgId = 40;
    EXPECT_EQ(CRYPT_genKeyPair(&req, key), 0x73010020u);
    req.ulAlgId = CID_RSA;
    req.pPara = nullptr;
    EXPECT_EQ(CRYPT_genKeyPair(&req, key), 0x73010021u);
    EXPECT_EQ(CRYPT_genDHPara(), 0x73020002u);
    CRYPT_PKEY_free(key);
    // Agreement argument rules (the exchanges themselves come with their algorithms).
    SEC_PKEY_S* dh = dsaKey(CID_DH, true);
    SEC_PKEY_S* ec = ecKey(CID_ECKEY, 32, 1, false);
    uint8_t secret[64];
    uint32_t secretLen = 64;
    // Both sides of an agreement must be of the same kind; a DH key with an EC key is refused as a
    // wrong algorithm.
    EXPECT_EQ(CRYPT_computeDHKey(dh, ec, secret, &secretLen), 0x73010020u);
    EXPECT_EQ(CRYPT_computeDHKey(dh, nullptr, secret, &secretLen), 0x73010021u);
    // The keys are acceptable here, so it is the last argument, 2, that causes the refusal.
    EXPECT_EQ(CRYPT_computeECDHKey_ex(ec, ec, secret, &secretLen, 2), 0x73010021u);
    EXPECT_EQ(CRYPT_computeECDHKey(ec, dh, secret, &secretLen), 0x73010020u);
    // The flag is global to the process, so it is switched off first and on last, which leaves it
    // at 1 for the tests that follow.
    TAMSEC_CRYPT_dhConstTimeOff();
    EXPECT_EQ(g_tamsecDhFlag, 0u);
    TAMSEC_CRYPT_dhConstTimeOn();
    EXPECT_EQ(g_tamsecDhFlag, 1u);
    CRYPT_PKEY_free(dh);
    CRYPT_PKEY_free(ec);
}
