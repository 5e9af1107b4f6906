// SM2 encryption, signatures and Z on the SM2 curve: sizes, round trips, refused ciphertexts and the Z rules.
#include <gtest/gtest.h>

#include <cstring>

#include "compo/asym/rsa/test/rsa_test_keys.h"
#include "sec_ec.h"
#include "sec_hash.h"
#include "sec_sm2.h"
#include "test/log_capture.h"

using namespace rsa_test;

namespace {

// Exercises the library's SM2 functions against themselves with newly generated keys, so the
// checks rest on sizes, round trips, repeatability and exact error codes, not on stored vectors.
// Damaged input and unsuitable keys are tried beside the good cases. Two codes recur: 0x73010021
// for a bad argument and 0x73010020 for a refused hash algorithm, while 1 stands for a failed
// operation such as a mismatch. The key exchange test runs both parties in one process, and the
// last test repeats the main operations on a binary curve.
constexpr uint32_t kSm2Curve = 20;

// The caller frees the key. The check is EXPECT because ASSERT needs a function that returns void.
// The parameters come from the _ex call, whose record includes the cofactor that SM2 encryption
// and key exchange insist on.
SEC_PKEY_S* sm2Key() {
    EC_PARA_S* para = CRYPT_createECParamsById_ex(kSm2Curve);
    SEC_KEYGEN_REQ_S req{CID_ECKEY, para};
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    EXPECT_EQ(CRYPT_genKeyPair(&req, key), 0u);
    CRYPT_freeECParams(&para);
    return key;
}

// Matches any part of a captured line, so text around the message does not matter.
bool hasLine(const std::string& text) {
    for (const std::string& l : tamsec_test::g_lines) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(Sm2Encryption, SizesRoundTripsAndRefusals) {
    SEC_PKEY_S* key = sm2Key();
    const Bytes msg(19, 0x6D);
    for (uint32_t compress : {0u, 1u}) {
        SCOPED_TRACE(compress);
        uint32_t size = 0;
        ASSERT_EQ(CRYPT_sm2PkeaGetOutputSize(key, CID_SM3, 19, compress, &size), 0u);
        // C1 is 1 + 32 bytes compressed or 1 + 64 uncompressed; with 19 message bytes and a
        // 32-byte C3 this makes 84 or 116.
        EXPECT_EQ(size, compress == 1 ? 84u : 116u);
        Bytes ct(size);
        uint32_t ctLen = size;
        ASSERT_EQ(CRYPT_sm2PkeaEncrypt(key, CID_SM3, CID_SM3, msg.data(), 19, compress, ct.data(), &ctLen), 0u);
        EXPECT_EQ(ctLen, size);
        // The compressed marker depends on the random point, so 0x02 and 0x03 are both accepted;
        // any other value is compared with 0x02 and fails.
        EXPECT_EQ(ct[0], compress == 1 ? (ct[0] == 0x03 ? 0x03 : 0x02) : 0x04);
        Bytes plain(size, 0xEE);
        uint32_t plainLen = size;
        ASSERT_EQ(CRYPT_sm2PkeaDecrypt(key, CID_SM3, CID_SM3, ct.data(), ctLen, plain.data(), &plainLen), 0u);
        EXPECT_EQ(Bytes(plain.begin(), plain.begin() + plainLen), msg);
        // A changed byte in C2 or C3 fails with the hash comparison and writes nothing.
        const uint32_t c1 = compress == 1 ? 33 : 65;
        // For the uncompressed form these are offset 68, inside C2, and offset 115, the last byte
        // of C3.
        for (uint32_t at : {c1 + 3, ctLen - 1}) {
            tamsec_test::LogCapture log;
            Bytes bad = ct;
            bad[at] ^= 0x01;
            // The filler makes a stray write visible: after the refused decryption each byte must
            // still be 0xEE.
            Bytes out(size, 0xEE);
            uint32_t outLen = size;
            EXPECT_EQ(CRYPT_sm2PkeaDecrypt(key, CID_SM3, CID_SM3, bad.data(), ctLen, out.data(), &outLen), 1u);
            EXPECT_EQ(out, Bytes(size, 0xEE));
            EXPECT_TRUE(hasLine("Hash Comparison failed"));
        }
        // The checked forms want room for the whole result.
        uint32_t small = size - 1;
        EXPECT_EQ(CRYPT_sm2PkeaEncrypt_sf(key, CID_SM3, CID_SM3, msg.data(), 19, compress, ct.data(), &small),
                  0x73010021u);
        // One byte less than the 19-byte message needs.
        small = 18;
        EXPECT_EQ(CRYPT_sm2PkeaDecrypt_sf(key, CID_SM3, CID_SM3, ct.data(), ctLen, plain.data(), &small), 0x73010021u);
    }
    // Other hashes for KDF and C3.
    Bytes ct(200);
    uint32_t ctLen = 200;
    ASSERT_EQ(CRYPT_sm2PkeaEncrypt(key, CID_SHA256, CID_SHA512, msg.data(), 19, 0, ct.data(), &ctLen), 0u);
    // The C3 hash decides the length, 64 bytes for SHA-512, and the KDF hash does not: 148 in
    // total.
    EXPECT_EQ(ctLen, 65u + 19 + 64);
    Bytes plain(200);
    uint32_t plainLen = 200;
    EXPECT_EQ(CRYPT_sm2PkeaDecrypt(key, CID_SHA256, CID_SHA512, ct.data(), ctLen, plain.data(), &plainLen), 0u);
    // A different KDF hash is a valid choice but yields another key stream, so the failure is a
    // mismatch with code 1 and not an algorithm error.
    EXPECT_EQ(CRYPT_sm2PkeaDecrypt(key, CID_SHA1, CID_SHA512, ct.data(), ctLen, plain.data(), &plainLen), 1u);
    EXPECT_EQ(CRYPT_sm2PkeaEncrypt(key, CID_MD5, CID_SM3, msg.data(), 19, 0, ct.data(), &ctLen), 0x73010020u);
    // Refused inputs.
    Bytes bad = ct;
    // Not one of the point markers 0x02, 0x03 and 0x04, so this is an argument error, unlike the
    // point off the curve below, which returns 1.
    bad[0] = 0x06;
    EXPECT_EQ(CRYPT_sm2PkeaDecrypt(key, CID_SM3, CID_SM3, bad.data(), ctLen, plain.data(), &plainLen), 0x73010021u);
    // 65 bytes are exactly C1, which leaves nothing for C2 and C3.
    EXPECT_EQ(CRYPT_sm2PkeaDecrypt(key, CID_SM3, CID_SM3, ct.data(), 32 + 32 + 1, plain.data(), &plainLen), 1u);
    bad = ct;
    bad[10] ^= 0x40;  // C1 off the curve
    EXPECT_EQ(CRYPT_sm2PkeaDecrypt(key, CID_SM3, CID_SM3, bad.data(), ctLen, plain.data(), &plainLen), 1u);
    // An empty message is refused, and so is a compression flag other than 0 or 1 in the next
    // call.
    EXPECT_EQ(CRYPT_sm2PkeaEncrypt(key, CID_SM3, CID_SM3, msg.data(), 0, 0, ct.data(), &ctLen), 0x73010021u);
    EXPECT_EQ(CRYPT_sm2PkeaEncrypt(key, CID_SM3, CID_SM3, msg.data(), 19, 2, ct.data(), &ctLen), 0x73010021u);
    EXPECT_EQ(CRYPT_sm2PkeaEncrypt(key, CID_SM3, CID_MD5_SHA1, msg.data(), 19, 0, ct.data(), &ctLen), 0x73010020u);
    // A curve record without cofactor is refused.
    SEC_PKEY_S* noCofactor = CRYPT_PKEY_new();
    ASSERT_EQ(CRYPT_PKEY_copy(key, noCofactor), 0u);
    // Made without _ex, so this record has no cofactor. It is set on a copy, which leaves the
    // original key usable for the rest of the test.
    EC_PARA_S* plainPara = CRYPT_createECParamsById(kSm2Curve);
    ASSERT_EQ(CRYPT_PKEY_setAlgParams(noCofactor, plainPara), 0u);
    EXPECT_EQ(CRYPT_sm2PkeaEncrypt(noCofactor, CID_SM3, CID_SM3, msg.data(), 19, 0, ct.data(), &ctLen), 0x73010021u);
    CRYPT_freeECParams(&plainPara);
    CRYPT_PKEY_free(noCofactor);
    // A fixed k gives the same ciphertext twice.
    SEC_BIGINT_S k{};
    k.uiLength = 1;
    k.aVal[0] = 7;
    Bytes a(116), b(116);
    uint32_t la = 116, lb = 116;
    ASSERT_EQ(CRYPT_sm2PkeaEncrypt_test(key, CID_SM3, CID_SM3, msg.data(), 19, 0, a.data(), &la, &k), 0u);
    ASSERT_EQ(CRYPT_sm2PkeaEncrypt_test(key, CID_SM3, CID_SM3, msg.data(), 19, 0, b.data(), &lb, &k), 0u);
    EXPECT_EQ(a, b);
    CRYPT_PKEY_free(key);
}

TEST(Sm2Signature, SignVerifyAndFixedRandom) {
    SEC_PKEY_S* key = sm2Key();
    const uint8_t id[] = "1234567812345678";
    uint8_t z[32];
    uint32_t zLen = 0;
    ASSERT_EQ(CRYPT_sm2GenZ(CID_SM3, key, id, 16, z, &zLen), 0u);
    EXPECT_EQ(zLen, 32u);
    // The digest to sign covers Z followed by the message, so the test builds it by hand from the
    // 32 bytes of Z.
    Bytes input(z, z + 32);
    const Bytes msg = {'m', 's', 'g'};
    input.insert(input.end(), msg.begin(), msg.end());
    uint8_t e[32];
    uint32_t eLen = 0;
    ASSERT_EQ(CRYPT_digest(CID_SM3, input.data(), static_cast<uint32_t>(input.size()), e, &eLen), 0u);
    // The longest DER signature on this curve: two integers of at most 33 bytes with 2 header
    // bytes each, plus 2 for the sequence, 72 in all.
    Bytes sig(72);
    uint32_t sigLen = 72;
    ASSERT_EQ(CRYPT_signData_ex(key, e, 32, sig.data(), &sigLen, CID_SM2DSA, CID_SM3), 0u);
    EXPECT_EQ(CRYPT_verifyData_ex(key, e, 32, sig.data(), sigLen, CID_SM2DSA, CID_SM3), 0u);
    // One flipped bit must make verification fail. It is flipped back afterwards because the steps
    // below sign the same e.
    e[0] ^= 1;
    EXPECT_EQ(CRYPT_verifyData_ex(key, e, 32, sig.data(), sigLen, CID_SM2DSA, CID_SM3), 1u);
    e[0] ^= 1;
    // The known-answer form: a fixed random value gives the same signature twice.
    SEC_BIGINT_S k{};
    k.uiLength = 2;
    // Big-endian bytes, so k is 0x1234 = 4660.
    k.aVal[0] = 0x12;
    k.aVal[1] = 0x34;
    Bytes s1(72), s2(72);
    uint32_t l1 = 72, l2 = 72;
    ASSERT_EQ(CRYPT_sm2SignData_test(key, e, 32, s1.data(), &l1, CID_SM2DSA, CID_SM3, &k), 0u);
    ASSERT_EQ(CRYPT_sm2SignData_test(key, e, 32, s2.data(), &l2, CID_SM2DSA, CID_SM3, &k), 0u);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(CRYPT_verifyData_ex(key, e, 32, s1.data(), l1, CID_SM2DSA, CID_SM3), 0u);
    // An ECDH-kind key signs through type 296 as well; a DSA key does not.
    SEC_PKEY_S* ecdh = CRYPT_PKEY_new();
    ASSERT_EQ(CRYPT_PKEY_copy(key, ecdh), 0u);
    ASSERT_EQ(CRYPT_PKEY_copyParam(key, ecdh), 0u);
    // Only the algorithm identifier is changed; the key material and curve stay those of the
    // copied key.
    ecdh->ulAlgId = CID_ECDH;
    sigLen = 72;
    EXPECT_EQ(CRYPT_signData_ex(ecdh, e, 32, sig.data(), &sigLen, CID_SM2DSA, CID_SM3), 0u);
    CRYPT_PKEY_free(ecdh);
    CRYPT_PKEY_free(key);
}

TEST(Sm2Z, IdentityAndHashRules) {
    SEC_PKEY_S* key = sm2Key();
    uint8_t z[32];
    uint32_t zLen = 0;
    // The standard stores the identity length in bits in a 16-bit field. 8191 bytes are 65528 bits
    // and fit, while 8192 bytes are 65536 bits and do not.
    Bytes id(8191, 'a');
    EXPECT_EQ(CRYPT_sm2GenZ(CID_SM3, key, id.data(), 8191, z, &zLen), 0u);
    id.push_back('a');
    EXPECT_EQ(CRYPT_sm2GenZ(CID_SM3, key, id.data(), 8192, z, &zLen), 0x73010021u);
    EXPECT_EQ(CRYPT_sm2GenZ(CID_SHA1, key, id.data(), 16, z, &zLen), 0x73010020u);
    EXPECT_EQ(CRYPT_sm2GenZ(CID_SHA256, key, id.data(), 16, z, &zLen), 0u);
    EXPECT_EQ(CRYPT_sm2GenZ(CID_SM3, key, nullptr, 0, z, &zLen), 0u);  // the empty identity
    // A null identity is accepted with length 0 only; with length 3 it is an argument error.
    EXPECT_EQ(CRYPT_sm2GenZ(CID_SM3, key, nullptr, 3, z, &zLen), 0x73010021u);
    // The _sf form reads zLen as the room available, and SM3 needs 32 bytes.
    zLen = 31;
    EXPECT_EQ(CRYPT_sm2GenZ_sf(CID_SM3, key, id.data(), 16, z, &zLen), 0x73010021u);
    zLen = 32;
    EXPECT_EQ(CRYPT_sm2GenZ_sf(CID_SM3, key, id.data(), 16, z, &zLen), 0u);
    SEC_PKEY_S* prvOnly = CRYPT_PKEY_new();
    ASSERT_EQ(CRYPT_PKEY_copyPrivKey(key, prvOnly), 0u);
    // Z covers the public key, so a key with just its private half is refused as an invalid key.
    EXPECT_EQ(CRYPT_sm2GenZ(CID_SM3, prvOnly, id.data(), 16, z, &zLen), 0x73020001u);
    CRYPT_PKEY_free(prvOnly);
    CRYPT_PKEY_free(key);
}

TEST(Sm2KeyExchange, TwoPartiesAgreeAndConfirm) {
    SEC_PKEY_S* a = sm2Key();
    SEC_PKEY_S* b = sm2Key();
    SEC_PKEY_S* aPub = CRYPT_PKEY_new();
    SEC_PKEY_S* bPub = CRYPT_PKEY_new();
    ASSERT_EQ(CRYPT_PKEY_copyPubKey(a, aPub), 0u);
    // The peer key needs the curve record as well as the point, because CRYPT_sm2KepGenKey refuses
    // a key without parameters.
    ASSERT_EQ(CRYPT_PKEY_copyParam(a, aPub), 0u);
    ASSERT_EQ(CRYPT_PKEY_copyPubKey(b, bPub), 0u);
    ASSERT_EQ(CRYPT_PKEY_copyParam(b, bPub), 0u);
    const uint8_t ida[] = "ALICE123@YAHOO.COM", idb[] = "BILL456@YAHOO.COM";
    uint8_t za[32], zb[32];
    uint32_t zl = 0;
    // The lengths 18 and 17 leave out the terminating zero of each string.
    ASSERT_EQ(CRYPT_sm2GenZ(CID_SM3, a, ida, 18, za, &zl), 0u);
    ASSERT_EQ(CRYPT_sm2GenZ(CID_SM3, b, idb, 17, zb, &zl), 0u);
    tamsecSm2KeyXchg* ca = nullptr;
    tamsecSm2KeyXchg* cb = nullptr;
    SEC_EC_POINT_S* ra = nullptr;
    SEC_EC_POINT_S* rb = nullptr;
    ASSERT_EQ(CRYPT_sm2KepInit(&ca, a, CID_SM3, CID_SM3, &ra), 0u);
    ASSERT_EQ(CRYPT_sm2KepInit(&cb, b, CID_SM3, CID_SM3, &rb), 0u);
    // Confirmation calls before the key are refused.
    uint8_t h[32];
    uint32_t hl = 32;
    // Selector 2 is valid for generating, so the refusal comes from the state: no shared point
    // exists yet.
    EXPECT_EQ(CRYPT_sm2KepGenHash(ca, 2, h, &hl), 0x73020004u);
    Bytes ka(16), kb(16);
    // a acts as the initiator, so za comes first in both structures. What differs between the
    // sides is the context, the peer's public key and the peer's R.
    SEC_SM2_KEP_ARGS_S argsA{ca, za, 32, zb, 32, bPub, rb};
    SEC_SM2_KEP_ARGS_S argsB{cb, za, 32, zb, 32, aPub, ra};
    // A peer R off the curve is refused and the context stays ready.
    SEC_EC_POINT_S badR = *rb;
    badR.y.aVal[badR.y.uiLength - 1] ^= 1;
    SEC_SM2_KEP_ARGS_S bad{ca, za, 32, zb, 32, bPub, &badR};
    EXPECT_EQ(CRYPT_sm2KepGenKey(&bad, ka.data(), 16), 1u);
    // Uses the same context as the refused call, which shows that the failure did not use it up.
    ASSERT_EQ(CRYPT_sm2KepGenKey(&argsA, ka.data(), 16), 0u);
    ASSERT_EQ(CRYPT_sm2KepGenKey(&argsB, kb.data(), 16), 0u);
    EXPECT_EQ(ka, kb);
    // Responder's SB checked by the initiator; initiator's SA checked by the responder; a changed value fails.
    uint8_t sb[32], sa[32];
    // The start value 9 is neither of the two possible results, so the checks prove that the
    // function wrote one.
    uint32_t sbl = 32, sal = 32, result = 9;
    ASSERT_EQ(CRYPT_sm2KepGenHash(cb, 0, sb, &sbl), 0u);
    ASSERT_EQ(CRYPT_sm2KepVerifyHash(ca, 1, sb, sbl, &result), 0u);
    EXPECT_EQ(result, 1u);
    ASSERT_EQ(CRYPT_sm2KepGenHash(ca, 2, sa, &sal), 0u);
    ASSERT_EQ(CRYPT_sm2KepVerifyHash(cb, 3, sa, sal, &result), 0u);
    EXPECT_EQ(result, 1u);
    sa[5] ^= 1;
    EXPECT_EQ(CRYPT_sm2KepVerifyHash(cb, 3, sa, sal, &result), 1u);
    // The earlier success left 1 here, so this shows that a failed check resets it.
    EXPECT_EQ(result, 0u);
    // Selector 2 belongs to generating; verification takes 1 and 3.
    EXPECT_EQ(CRYPT_sm2KepVerifyHash(cb, 2, sa, sal, &result), 0x73010021u);
    uint32_t small = 31;
    EXPECT_EQ(CRYPT_sm2KepGenHash_sf(ca, 2, sa, &small), 0x73010021u);
    CRYPT_sm2KepRemove(&ca);
    CRYPT_sm2KepRemove(&cb);
    EXPECT_EQ(ca, nullptr);
    CRYPT_sm2KepRemove(nullptr);
    // The R points belong to the caller and are not released together with the contexts.
    tamsec_free(ra);
    tamsec_free(rb);
    // A key without cofactor in its curve record cannot start an exchange.
    SEC_PKEY_S* plain = CRYPT_PKEY_new();
    ASSERT_EQ(CRYPT_PKEY_copy(a, plain), 0u);
    EC_PARA_S* noCofactor = CRYPT_createECParamsById(20);
    CRYPT_PKEY_setAlgParams(plain, noCofactor);
    // A refused init writes neither ca nor ra, so there is nothing to remove after these two
    // calls.
    EXPECT_EQ(CRYPT_sm2KepInit(&ca, plain, CID_SM3, CID_SM3, &ra), 0x73020001u);
    EXPECT_EQ(CRYPT_sm2KepInit(&ca, a, CID_MD5, CID_SM3, &ra), 0x73010020u);
    CRYPT_freeECParams(&noCofactor);
    for (SEC_PKEY_S* k : {a, b, aPub, bPub, plain}) {
        CRYPT_PKEY_free(k);
    }
}

// The same operations on a binary curve (c2pnb163v1, cofactor 2): compressed C1 cannot be decrypted there.
TEST(Sm2Binary, EncryptionSignatureAndExchange) {
    EC_PARA_S* para = CRYPT_createECParamsById_ex(1);
    SEC_KEYGEN_REQ_S req{CID_ECKEY, para};
    SEC_PKEY_S* a = CRYPT_PKEY_new();
    SEC_PKEY_S* b = CRYPT_PKEY_new();
    ASSERT_EQ(CRYPT_genKeyPair(&req, a), 0u);
    ASSERT_EQ(CRYPT_genKeyPair(&req, b), 0u);
    CRYPT_freeECParams(&para);
    const Bytes msg(19, 0x42);
    uint32_t size = 0;
    ASSERT_EQ(CRYPT_sm2PkeaGetOutputSize(a, CID_SM3, 19, 0, &size), 0u);
    // A coordinate of 163 bits takes 21 bytes, so the total is 1 + 42 + 19 + 32 = 94.
    EXPECT_EQ(size, 1u + 2 * 21 + 19 + 32);
    Bytes ct(size), plain(size);
    uint32_t ctLen = size, plainLen = size;
    ASSERT_EQ(CRYPT_sm2PkeaEncrypt(a, CID_SM3, CID_SM3, msg.data(), 19, 0, ct.data(), &ctLen), 0u);
    ASSERT_EQ(CRYPT_sm2PkeaDecrypt(a, CID_SM3, CID_SM3, ct.data(), ctLen, plain.data(), &plainLen), 0u);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + plainLen), msg);
    // The length is room on entry and result on return, so it is set again before the next
    // encryption.
    ctLen = size;
    ASSERT_EQ(CRYPT_sm2PkeaEncrypt(a, CID_SM3, CID_SM3, msg.data(), 19, 1, ct.data(), &ctLen), 0u);
    EXPECT_TRUE(ct[0] == 0x02 || ct[0] == 0x03);
    // Encryption can write the compressed form, but recovering y from it is not supported on this
    // curve, so decryption returns 1.
    EXPECT_EQ(CRYPT_sm2PkeaDecrypt(a, CID_SM3, CID_SM3, ct.data(), ctLen, plain.data(), &plainLen), 1u);
    uint8_t e[32] = {5};
    // Two integers of at most 21 bytes with their headers need 48 bytes, so 60 is enough.
    Bytes sig(60);
    uint32_t sigLen = 60;
    ASSERT_EQ(CRYPT_signData_ex(a, e, 32, sig.data(), &sigLen, CID_SM2DSA, CID_SM3), 0u);
    EXPECT_EQ(CRYPT_verifyData_ex(a, e, 32, sig.data(), sigLen, CID_SM2DSA, CID_SM3), 0u);
    tamsecSm2KeyXchg* ca = nullptr;
    tamsecSm2KeyXchg* cb = nullptr;
    SEC_EC_POINT_S* ra = nullptr;
    SEC_EC_POINT_S* rb = nullptr;
    ASSERT_EQ(CRYPT_sm2KepInit(&ca, a, CID_SM3, CID_SM3, &ra), 0u);
    ASSERT_EQ(CRYPT_sm2KepInit(&cb, b, CID_SM3, CID_SM3, &rb), 0u);
    // The exchange takes Z as plain bytes, so any values serve as long as both sides pass the same
    // ones in the same order.
    const uint8_t za[32] = {1}, zb[32] = {2};
    Bytes ka(24), kb(24);
    // Full key pairs serve as peer keys here; the key step asks for the public part and tolerates
    // a private one.
    SEC_SM2_KEP_ARGS_S argsA{ca, za, 32, zb, 32, b, rb};
    SEC_SM2_KEP_ARGS_S argsB{cb, za, 32, zb, 32, a, ra};
    ASSERT_EQ(CRYPT_sm2KepGenKey(&argsA, ka.data(), 24), 0u);
    ASSERT_EQ(CRYPT_sm2KepGenKey(&argsB, kb.data(), 24), 0u);
    // With cofactor 2 the multiplication by h has a real effect here, and both sides must apply it
    // to arrive at the same key.
    EXPECT_EQ(ka, kb);
    CRYPT_sm2KepRemove(&ca);
    CRYPT_sm2KepRemove(&cb);
    tamsec_free(ra);
    tamsec_free(rb);
    CRYPT_PKEY_free(a);
    CRYPT_PKEY_free(b);
}
