// RSA key generation, padding modes, signatures, switches, codecs and the public-key blob.
#include <gtest/gtest.h>

#include <cstring>

#include "compo/asym/rsa/test/rsa_test_keys.h"
#include "sec_bigint.h"
#include "sec_hash.h"
#include "sec_rsa.h"
#include "test/log_capture.h"

using namespace rsa_test;

namespace {

// Keys made once: generation of 2048 bits takes a moment under the sanitizers.
struct Keys {
    SEC_PKEY_S* k1024 = generate(1024);
    SEC_PKEY_S* k2048 = generate(2048);
    SEC_PKEY_S* k1025 = generate(1025);
};
Keys& keys() {
    static Keys k;
    return k;
}

bool hasLine(const std::string& text) {
    for (const std::string& l : tamsec_test::g_lines) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

Bytes encrypt(const SEC_PKEY_S* key, const Bytes& m, uint32_t padding, uint32_t* rc) {
    Bytes out(512);
    uint32_t len = 0;
    const uint8_t none = 0;  // an empty message still comes with a buffer
    *rc = CRYPT_pubKeyEncrypt(key, m.empty() ? &none : m.data(), static_cast<uint32_t>(m.size()), padding,
                              out.data(), &len);
    out.resize(len);
    return out;
}

Bytes decrypt(const SEC_PKEY_S* key, const Bytes& c, uint32_t padding, uint32_t* rc) {
    Bytes out(512, 0xEE);
    uint32_t len = 0;
    *rc = CRYPT_privKeyDecrypt(key, c.data(), static_cast<uint32_t>(c.size()), padding, out.data(), &len);
    out.resize(*rc == 0 ? len : 512);
    return out;
}

// block^e mod n: a ciphertext that decrypts to exactly this block, to build blocks the checks must refuse.
Bytes rawPublic(const SEC_PKEY_S* key, const Bytes& block) {
    Bytes out(512);
    uint32_t len = 0;
    EXPECT_EQ(CRYPT_pubKeyEncrypt(key, block.data(), static_cast<uint32_t>(block.size()), CRYPT_PAD_NONE, out.data(),
                                  &len),
              0u);
    out.resize(len);
    return out;
}

}  // namespace

TEST(RsaKeyGen, CommonLibraryRequest) {
    SEC_PKEY_S* key = keys().k1024;
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ulAlgId, static_cast<uint32_t>(CID_RSA));
    EXPECT_EQ(key->ulRefCount, 1u);
    EXPECT_EQ(CRYPT_PKEY_bits(key), 1024u);
    EXPECT_EQ(CRYPT_PKEY_privORpub(key), 3u);
    // e travels as four bytes; p and q are 64 bytes each with p > q; n has exactly 1024 bits.
    EXPECT_EQ(number(key, SEC_RSA_E), (Bytes{0, 1, 0, 1}));
    Bytes p = number(key, SEC_RSA_P), q = number(key, SEC_RSA_Q), n = number(key, SEC_RSA_N);
    EXPECT_EQ(p.size(), 64u);
    EXPECT_EQ(q.size(), 64u);
    EXPECT_GT(p, q);
    EXPECT_EQ(bitsOf(n), 1024u);
    // d x e = 1 (mod lambda): a round trip through every padding proves it.
    uint32_t rc = 1;
    Bytes c = encrypt(key, {1, 2, 3}, CRYPT_PAD_PKCS1, &rc);
    ASSERT_EQ(rc, 0u);
    EXPECT_EQ(decrypt(key, c, CRYPT_PAD_PKCS1, &rc), (Bytes{1, 2, 3}));
    EXPECT_EQ(CRYPT_PKEY_checkKeyPairEx(key, key), 1u);
}

TEST(RsaKeyGen, SizesAndExponents) {
    struct Case {
        uint32_t bits;
        Bytes e;
        uint32_t rc;
    } cases[] = {
        {9, {1, 0, 1}, 0x7301002Cu},   {4097, {1, 0, 1}, 0x7301002Cu}, {0, {1, 0, 1}, 0x7301003Au},
        {512, {2}, 1u},                {512, {0}, 1u},                 {64, Bytes(8, 0xFF), 1u},
        {512, Bytes(513, 1), 0x7301002Cu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        RSA_PARA_S para{};
        para.ulBits = c.bits;
        para.exponent = big(c.e);
        SEC_KEYGEN_REQ_S req{CID_RSA, &para};
        SEC_PKEY_S* key = CRYPT_PKEY_new();
        EXPECT_EQ(CRYPT_genKeyPair(&req, key), c.rc);
        EXPECT_EQ(key->pKey, nullptr);
        CRYPT_PKEY_free(key);
    }
    // The smallest size: both primes come from 25..31; equal primes fail with 0x7301002C.
    for (int i = 0; i < 6; ++i) {
        RSA_PARA_S para{};
        para.ulBits = 10;
        para.exponent = big({3});
        SEC_KEYGEN_REQ_S req{CID_RSA, &para};
        SEC_PKEY_S* key = CRYPT_PKEY_new();
        const uint32_t rc = CRYPT_genKeyPair(&req, key);
        EXPECT_TRUE(rc == 0 || rc == 0x7301002Cu || rc == 1u) << rc;
        if (rc == 0) {
            EXPECT_EQ(bitsOf(number(key, SEC_RSA_N)), 10u);
        }
        CRYPT_PKEY_free(key);
    }
}

TEST(RsaKeyGen, ExponentLogAndRetryBound) {
    tamsec_test::LogCapture log;
    RSA_PARA_S para{};
    para.ulBits = 256;
    para.exponent = big({2});
    SEC_KEYGEN_REQ_S req{CID_RSA, &para};
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    EXPECT_EQ(CRYPT_genKeyPair(&req, key), 1u);
    EXPECT_TRUE(hasLine("__tamsec_Rsa_keyGen : Invalid exponent value"));
    EXPECT_TRUE(hasLine("1:tamsecRsaKeyGen_newKeyPair : Core Keygen Algo failed"));
    // e = 3 rejects about half the primes; a bound of 1 ends the generation at the first rejection, so over a few
    // tries at least one fails with 1, and with the bound 0 every try succeeds.
    para.exponent = big({3});
    TAMSEC_CRYPT_setRsaKeyGenRetryCount(1);
    EXPECT_EQ(TAMSEC_CRYPT_getRsaKeyGenRetryCount(), 1u);
    int failures = 0;
    for (int i = 0; i < 16; ++i) {
        SEC_PKEY_S* k = CRYPT_PKEY_new();
        failures += CRYPT_genKeyPair(&req, k) == 1 ? 1 : 0;
        CRYPT_PKEY_free(k);
    }
    EXPECT_GT(failures, 0);
    TAMSEC_CRYPT_setRsaKeyGenRetryCount(0);
    for (int i = 0; i < 4; ++i) {
        SEC_PKEY_S* k = CRYPT_PKEY_new();
        EXPECT_EQ(CRYPT_genKeyPair(&req, k), 0u);
        CRYPT_PKEY_free(k);
    }
    CRYPT_PKEY_free(key);
}

TEST(RsaKeyGen, CallbackForms) {
    RSA_PARA_S para{};
    para.ulBits = 512;
    para.exponent = big({1, 0, 1});
    SEC_KEYGEN_REQ_S req{CID_RSA, &para};
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    int calls = 0;
    auto cb = [](int stage, void* app) -> int {
        EXPECT_EQ(stage, 0);
        ++*static_cast<int*>(app);
        return 0;
    };
    EXPECT_EQ(CRYPT_genKeyPair_ex(&req, key, cb, 3601, &calls), 1u);
    EXPECT_EQ(key->pKey, nullptr);
    EXPECT_EQ(CRYPT_genKeyPair_ex(&req, key, cb, 1, &calls), 0u);
    EXPECT_EQ(CRYPT_PKEY_bits(key), 512u);
    CRYPT_PKEY_free(key);
    // Interval 0 ticks: the callback runs between candidates once a tick has passed.
    key = CRYPT_PKEY_new();
    EXPECT_EQ(CRYPT_genKeyPair_ex2(&req, key, cb, 0, &calls), 0u);
    CRYPT_PKEY_free(key);
    // Only RSA has callback generation.
    DSA_PARA_S dsa{};
    SEC_KEYGEN_REQ_S dsaReq{CID_DSA, &dsa};
    key = CRYPT_PKEY_new();
    EXPECT_EQ(CRYPT_genKeyPair_ex(&dsaReq, key, cb, 1, &calls), 0x73020002u);
    CRYPT_PKEY_free(key);
}

TEST(RsaEncrypt, RoundTripsEveryPadding) {
    SEC_PKEY_S* key = keys().k2048;
    ASSERT_NE(key, nullptr);
    const Bytes msgs[] = {{}, {0x42}, Bytes(100, 0x5A)};
    for (uint32_t padding : {CRYPT_PAD_PKCS1, CRYPT_PAD_PKCS1_2, CRYPT_PAD_SSL, CRYPT_PAD_OAEP_SHA1,
                             CRYPT_PAD_OAEP_SHA256, CRYPT_PAD_OAEP_SHA512}) {
        for (const Bytes& m : msgs) {
            SCOPED_TRACE(std::to_string(padding) + "/" + std::to_string(m.size()));
            uint32_t rc = 1;
            Bytes c = encrypt(key, m, padding, &rc);
            ASSERT_EQ(rc, 0u);
            EXPECT_EQ(c.size(), 256u);
            EXPECT_EQ(decrypt(key, c, padding, &rc), m);
            EXPECT_EQ(rc, 0u);
        }
    }
    // No padding: the block is the data, left-filled with zeros.
    uint32_t rc = 1;
    Bytes c = encrypt(key, {7, 8}, CRYPT_PAD_NONE, &rc);
    ASSERT_EQ(rc, 0u);
    Bytes plain = decrypt(key, c, CRYPT_PAD_NONE, &rc);
    ASSERT_EQ(plain.size(), 256u);
    EXPECT_EQ(plain[254], 7);
    EXPECT_EQ(plain[255], 8);
}

TEST(RsaEncrypt, LimitsAndCodes) {
    SEC_PKEY_S* key = keys().k1024;
    uint32_t rc = 0;
    encrypt(key, Bytes(117, 1), CRYPT_PAD_PKCS1, &rc);
    EXPECT_EQ(rc, 0u);
    encrypt(key, Bytes(118, 1), CRYPT_PAD_PKCS1, &rc);
    EXPECT_EQ(rc, 0x73020006u);
    encrypt(key, Bytes(513, 1), CRYPT_PAD_PKCS1, &rc);
    EXPECT_EQ(rc, 0x73010025u);
    decrypt(key, Bytes(513, 1), CRYPT_PAD_PKCS1, &rc);
    EXPECT_EQ(rc, 0x73020006u);
    encrypt(key, {1}, CRYPT_PAD_OAEP_SHA512, &rc);  // 2 x 64 + 1 > 127
    EXPECT_EQ(rc, 0x7301002Cu);
    encrypt(key, {1}, 3, &rc);
    EXPECT_EQ(rc, 0x73020003u);
    Bytes out(512);
    uint32_t len = 0;
    EXPECT_EQ(CRYPT_privKeyEncrypt(key, out.data(), 1, CRYPT_PAD_SSL, out.data(), &len), 0x73020003u);
    EXPECT_EQ(CRYPT_pubKeyDecrypt(key, out.data(), 1, CRYPT_PAD_OAEP_SHA1, out.data(), &len), 0x73020003u);
    // A ciphertext not below the modulus.
    Bytes big(128, 0xFF);
    decrypt(key, big, CRYPT_PAD_PKCS1, &rc);
    EXPECT_EQ(rc, 0x7302000Eu);
}

TEST(RsaEncrypt, BadBlocksGiveOneAnswerAndWriteNothing) {
    SEC_PKEY_S* key = keys().k1024;
    const uint32_t k = 128;
    auto block = [&](uint8_t b0, uint8_t b1, uint32_t padLen, uint8_t fill) {
        Bytes b(k, 0x33);
        b[0] = b0;
        b[1] = b1;
        for (uint32_t i = 0; i < padLen; ++i) {
            b[2 + i] = fill;
        }
        b[2 + padLen] = 0;
        return b;
    };
    struct Case {
        const char* what;
        Bytes block;
    } cases[] = {
        {"first byte", block(1, 2, 8, 0x11)},
        {"block type 1", block(0, 1, 8, 0xFF)},
        {"seven padding bytes", block(0, 2, 7, 0x11)},
        {"no separator", Bytes(k, 0x44)},
    };
    cases[3].block[0] = 0;
    cases[3].block[1] = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t rc = 0;
        Bytes ct = rawPublic(key, c.block);
        Bytes out = decrypt(key, ct, CRYPT_PAD_PKCS1, &rc);
        EXPECT_EQ(rc, 0x73020003u);
        EXPECT_EQ(out, Bytes(512, 0xEE));  // untouched
        Bytes plain(k - 11);
        uint32_t len = 0;
        EXPECT_EQ(rsa_unPadPKCSType2(c.block.data(), k, plain.data(), &len), 1u);
    }
    // Eight padding bytes are enough; SSL blocks need eight 03 bytes before the separator.
    uint32_t rc = 1;
    decrypt(key, rawPublic(key, block(0, 2, 8, 0x11)), CRYPT_PAD_PKCS1, &rc);
    EXPECT_EQ(rc, 0u);
    decrypt(key, rawPublic(key, block(0, 2, 8, 0x11)), CRYPT_PAD_SSL, &rc);
    EXPECT_EQ(rc, 0x73020003u);
    decrypt(key, rawPublic(key, block(0, 2, 8, 0x03)), CRYPT_PAD_SSL, &rc);
    EXPECT_EQ(rc, 0u);
    // OAEP: a first byte other than zero, a wrong label hash and a missing separator all give status 1.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        Bytes ct = encrypt(key, {9, 9}, CRYPT_PAD_OAEP_SHA1, &rc);
        Bytes raw(512);
        uint32_t len = 0;
        ASSERT_EQ(CRYPT_privKeyDecrypt(key, ct.data(), k, CRYPT_PAD_NONE, raw.data(), &len), 0u);
        raw.resize(len);
        if (variant == 0) {
            raw[0] = 1;
        } else {
            raw[variant == 1 ? 1 + 20 + 20 + 3 : 127] ^= 0x01;  // corrupt masked data
        }
        Bytes bad = rawPublic(key, raw);
        Bytes out = decrypt(key, bad, CRYPT_PAD_OAEP_SHA1, &rc);
        EXPECT_EQ(rc, 1u);
        EXPECT_EQ(out, Bytes(512, 0xEE));
    }
}

TEST(RsaSign, Pkcs1HashesAndSsl) {
    SEC_PKEY_S* key = keys().k1024;
    const Bytes msg = {'a', 'b', 'c'};
    for (uint32_t hash : {CID_SHA1, CID_SHA256, CID_SHA384, CID_SHA512, CID_MD5}) {
        SCOPED_TRACE(hash);
        Bytes sig(128);
        uint32_t len = 128;
        ASSERT_EQ(CRYPT_sign(hash, key, msg.data(), 3, sig.data(), &len), 0u);
        EXPECT_EQ(len, 128u);
        EXPECT_EQ(CRYPT_verify(hash, key, msg.data(), 3, sig.data(), len), 0u);
        EXPECT_EQ(CRYPT_verify(hash, key, msg.data(), 2, sig.data(), len), 1u);
        sig[5] ^= 1;
        EXPECT_EQ(CRYPT_verify(hash, key, msg.data(), 3, sig.data(), len), 1u);
    }
    // SHA-224 and SM3 have no DigestInfo prefix: signing fails.
    for (uint32_t hash : {CID_SHA224, CID_SM3}) {
        Bytes sig(128);
        uint32_t len = 128;
        EXPECT_EQ(CRYPT_sign(hash, key, msg.data(), 3, sig.data(), &len), 1u);
    }
    // The 36-byte SSL digest is padded as it is.
    Bytes digest(36, 0x24), sig(128);
    uint32_t len = 0;
    ASSERT_EQ(CRYPT_sign_ssl(key, digest.data(), 36, sig.data(), &len), 0u);
    EXPECT_EQ(CRYPT_verify_ssl(key, digest.data(), 36, sig.data(), len), 0u);
    Bytes raw(128);
    uint32_t rawLen = 0;
    ASSERT_EQ(CRYPT_pubKeyDecrypt(key, sig.data(), len, CRYPT_PAD_PKCS1, raw.data(), &rawLen), 0u);
    raw.resize(rawLen);
    EXPECT_EQ(raw, digest);
}

TEST(RsaSign, PssOddSizesAndSalts) {
    SEC_PKEY_S* key = keys().k1025;
    ASSERT_NE(key, nullptr);
    uint8_t digest[32] = {1, 2, 3};
    const uint32_t type = CRYPT_SIG_TYPE(CID_RSA, CRYPT_SIG_SCHEME_PSS);
    Bytes sig(129);
    uint32_t len = 0;
    ASSERT_EQ(CRYPT_signData_ex(key, digest, 32, sig.data(), &len, type, CID_SHA256), 0u);
    EXPECT_EQ(len, 129u);
    // emLen is one byte shorter than the signature: the block's first byte is zero.
    Bytes em(129);
    uint32_t emLen = 0;
    ASSERT_EQ(CRYPT_pubKeyDecrypt(key, sig.data(), len, CRYPT_PAD_NONE, em.data(), &emLen), 0u);
    EXPECT_EQ(em[0], 0);
    EXPECT_EQ(em[128], 0xBC);
    EXPECT_EQ(CRYPT_verifyData_ex(key, digest, 32, sig.data(), len, type, CID_SHA256), 0u);
    // The default salt is as long as it can be: emLen - hLen - 2.
    EXPECT_EQ(CRYPT_verifyData_ex_withSalt(key, digest, 32, sig.data(), len, type, CID_SHA256, 128 - 32 - 2), 0u);
    EXPECT_EQ(CRYPT_verifyData_ex_withSalt(key, digest, 32, sig.data(), len, type, CID_SHA256, 20), 1u);
    // Two signatures differ (fresh salt); a changed digest fails.
    Bytes sig2(129);
    ASSERT_EQ(CRYPT_signData_ex(key, digest, 32, sig2.data(), &len, type, CID_SHA256), 0u);
    EXPECT_NE(sig, sig2);
    digest[0] ^= 1;
    EXPECT_EQ(CRYPT_verifyData_ex(key, digest, 32, sig.data(), len, type, CID_SHA256), 1u);
    // A scheme other than 0 and 4 is refused.
    EXPECT_EQ(CRYPT_verifyData_ex(key, digest, 32, sig.data(), len, CRYPT_SIG_TYPE(CID_RSA, 2), CID_SHA256),
              0x73010020u);
    EXPECT_EQ(CRYPT_signData_ex(key, digest, 32, sig.data(), &len, CRYPT_SIG_TYPE(CID_RSA, 2), CID_SHA256),
              0x73010032u);
}

TEST(RsaSwitches, BlindingConstTimeAndFallback) {
    SEC_PKEY_S* key = keys().k1024;
    const Bytes msg = {1, 2, 3, 4};
    Bytes ref(128);
    uint32_t len = 0;
    ASSERT_EQ(CRYPT_sign(CID_SHA256, key, msg.data(), 4, ref.data(), &len), 0u);
    // Deterministic signatures do not depend on blinding or constant time.
    TAMSEC_CRYPT_rsaBlindingAndConstTimeOff();
    EXPECT_EQ(g_tamsecRsaFlag & 3u, 3u);
    Bytes sig(128);
    ASSERT_EQ(CRYPT_sign(CID_SHA256, key, msg.data(), 4, sig.data(), &len), 0u);
    EXPECT_EQ(sig, ref);
    TAMSEC_CRYPT_rsaBlindingAndConstTimeOn();
    EXPECT_EQ(g_tamsecRsaFlag & 3u, 0u);
    // A private key of n, e and d only signs through d when allowed.
    RsaNumbers k;
    k.n = number(key, SEC_RSA_N);
    k.e = number(key, SEC_RSA_E);
    k.d = number(key, SEC_RSA_D);
    SEC_PKEY_S* dOnly = makeKey(k, SEC_PKEY_PRIVATE);
    EXPECT_EQ(CRYPT_sign(CID_SHA256, dOnly, msg.data(), 4, sig.data(), &len), 0x73020001u);
    TAMSEC_CRYPT_enableRsaSignWithPrvExp();
    ASSERT_EQ(CRYPT_sign(CID_SHA256, dOnly, msg.data(), 4, sig.data(), &len), 0u);
    EXPECT_EQ(sig, ref);
    TAMSEC_CRYPT_disableRsaSignWithPrvExp();
    CRYPT_PKEY_free(dOnly);
    TAMSEC_CRYPT_rsaKeygenConstTimeOff();
    SEC_PKEY_S* fast = generate(512);
    EXPECT_NE(fast, nullptr);
    CRYPT_PKEY_free(fast);
    TAMSEC_CRYPT_rsaKeygenConstTimeOn();
    EXPECT_EQ(g_tamsecRsaFlag, 0u);
}

TEST(RsaDigestInfo, Parser) {
    const uint8_t* prefix = nullptr;
    ASSERT_EQ(tamsec_getHeaderBytes(3, &prefix), 19u);
    Bytes info(prefix, prefix + 19);
    info.resize(19 + 48, 0xAB);
    const uint8_t* d = nullptr;
    uint32_t dLen = 0;
    ASSERT_EQ(SEC_decodeDigestInfo(info.data(), static_cast<uint32_t>(info.size()), &d, &dLen, 3, 3), 0);
    EXPECT_EQ(dLen, 48u);
    EXPECT_EQ(d, info.data() + 19);
    // The old SHA-384 form: outer length 0x31 over 67 bytes; accepted only with flag bit 0 and hash id 3.
    Bytes old = info;
    old[1] = 0x31;
    EXPECT_EQ(SEC_decodeDigestInfo(old.data(), 67, &d, &dLen, 3, 1), 0);
    EXPECT_EQ(SEC_decodeDigestInfo(old.data(), 67, &d, &dLen, 3, 2), -1);
    // Without the NULL parameters: accepted; extra bytes after NULL: refused.
    const uint8_t noNull[] = {0x30, 0x1f, 0x30, 0x07, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x04, 0x14,
                              1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,
                              14,   15,   16,   17,   18,   19,   20};
    EXPECT_EQ(SEC_decodeDigestInfo(noNull, sizeof(noNull), &d, &dLen, 1, 3), 0);
    EXPECT_EQ(dLen, 20u);
    const uint8_t extra[] = {0x30, 0x23, 0x30, 0x0b, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x05, 0x00,
                             0x00, 0x00, 0x04, 0x14, 1,    2,    3,    4,    5,    6,    7,    8,    9,
                             10,   11,   12,   13,   14,   15,   16,   17,   18,   19,   20};
    EXPECT_EQ(SEC_decodeDigestInfo(extra, sizeof(extra), &d, &dLen, 1, 3), -1);
    // Wrong hash, truncated input, wrong tag.
    EXPECT_EQ(SEC_decodeDigestInfo(info.data(), static_cast<uint32_t>(info.size()), &d, &dLen, 2, 3), -1);
    EXPECT_EQ(SEC_decodeDigestInfo(info.data(), 30, &d, &dLen, 3, 3), -1);
    info[0] = 0x31;
    EXPECT_EQ(SEC_decodeDigestInfo(info.data(), static_cast<uint32_t>(info.size()), &d, &dLen, 3, 3), -1);
    EXPECT_EQ(tamsec_getHeaderBytes(6, &prefix), 0u);
}

TEST(RsaCodec, BlobsAndConversions) {
    // Public blob: 2 + (2 + 3) + (2 + 128) = 137 bytes.
    RsaNumbers k;
    k.n = number(keys().k1024, SEC_RSA_N);
    k.e = {1, 0, 1};
    SEC_PKEY_S* pub = makeKey(k);
    uint8_t* blob = nullptr;
    uint32_t len = 0;
    ASSERT_EQ(CRYPT_RSAPubKeyEncode(pub, &len, &blob), 0u);
    EXPECT_EQ(len, 137u);
    SEC_PKEY_S* back = CRYPT_PKEY_new();
    ASSERT_EQ(CRYPT_RSAPubKeyDecode_ex(back, blob, len), 0u);
    EXPECT_EQ(CRYPT_PKEY_cmp(pub, back), 0u);
    EXPECT_EQ(CRYPT_PKEY_privORpub(back), 1u);
    CRYPT_PKEY_free(back);
    back = CRYPT_PKEY_new();
    EXPECT_EQ(CRYPT_RSAPubKeyDecode(back, blob), 0u);
    CRYPT_PKEY_free(back);
    // Checked decoding refuses short blobs and lengths reaching past the end.
    back = CRYPT_PKEY_new();
    EXPECT_EQ(CRYPT_RSAPubKeyDecode_ex(back, blob, 15), 0x73010021u);
    EXPECT_EQ(CRYPT_RSAPubKeyDecode_ex(back, blob, 136), 0x7302000Bu);
    Bytes bad(blob, blob + len);
    bad[2] = 0x01;  // exponent length 259
    EXPECT_EQ(CRYPT_RSAPubKeyDecode_ex(back, bad.data(), len), 0x7302000Au);
    EXPECT_EQ(back->pKey, nullptr);
    tamsec_free(blob);
    CRYPT_PKEY_free(back);
    // Encoding refuses other kinds and keys without a record.
    SEC_PKEY_S* empty = CRYPT_PKEY_new();
    EXPECT_EQ(CRYPT_RSAPubKeyEncode(empty, &len, &blob), 0x7302000Cu);
    empty->ulAlgId = CID_RSA;
    EXPECT_EQ(CRYPT_RSAPubKeyEncode(empty, &len, &blob), 0x7302000Du);
    empty->ulAlgId = 0;
    CRYPT_PKEY_free(empty);
    CRYPT_PKEY_free(pub);
    // A 513-byte number cannot be encoded for an operation.
    RsaNumbers longD = k;
    longD.d = Bytes(513, 1);
    longD.p = {7};
    SEC_PKEY_S* bad2 = makeKey(longD, SEC_PKEY_PRIVATE);
    Bytes out(512);
    EXPECT_EQ(CRYPT_privKeyDecrypt(bad2, out.data(), 128, CRYPT_PAD_PKCS1, out.data(), &len), 0x73020001u);
    CRYPT_PKEY_free(bad2);
    // Fixed-width layouts; dP and dQ filled from d when missing.
    SEC_PKEY_S* pair = keys().k1024;
    RSA_PRVKEY_FIXED_S fixedPrv{};
    ASSERT_EQ(rsa_cvtPKey(rsaRecord(pair), &fixedPrv, 2), 0u);
    Bytes dp = number(pair, SEC_RSA_DP);
    EXPECT_EQ(Bytes(fixedPrv.dP + 256 - dp.size(), fixedPrv.dP + 256), dp);
    RsaNumbers noCrt;
    noCrt.n = number(pair, SEC_RSA_N);
    noCrt.e = number(pair, SEC_RSA_E);
    noCrt.d = number(pair, SEC_RSA_D);
    noCrt.p = number(pair, SEC_RSA_P);
    noCrt.q = number(pair, SEC_RSA_Q);
    noCrt.qInv = number(pair, SEC_RSA_QINV);
    SEC_PKEY_S* partial = makeKey(noCrt, SEC_PKEY_PRIVATE);
    RSA_PRVKEY_FIXED_S fixed2{};
    ASSERT_EQ(rsa_cvtPKey(rsaRecord(partial), &fixed2, 2), 0u);
    EXPECT_EQ(std::memcmp(fixed2.dP, fixedPrv.dP, 256), 0);
    EXPECT_EQ(std::memcmp(fixed2.dQ, fixedPrv.dQ, 256), 0);
    // The same key without CRT values still decrypts: dP and dQ come from d.
    uint32_t rc = 1;
    Bytes c = encrypt(pair, {5}, CRYPT_PAD_PKCS1, &rc);
    EXPECT_EQ(decrypt(partial, c, CRYPT_PAD_PKCS1, &rc), Bytes{5});
    CRYPT_PKEY_free(partial);
    RSA_PUBKEY_FIXED_S fixedPub{};
    ASSERT_EQ(rsa_cvtPKey(rsaRecord(pair), &fixedPub, 1), 0u);
    EXPECT_EQ(fixedPub.bits, 1024u);
    EXPECT_EQ(fixedPub.exponent[511], 1);
    EXPECT_EQ(rsa_cvtPKey(rsaRecord(pair), &fixedPub, 3), 0x73020001u);
}
