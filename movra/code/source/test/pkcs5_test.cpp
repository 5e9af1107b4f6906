// Password-based key derivation and encryption: the published PBKDF2 vectors, OpenSSL's PBKDF1, PBKDF2 and
// PKCS#12 derivations as oracles on random inputs, the limits and result codes, the parameter records and their
// codec, every PBE algorithm round trip, the older PBES2 variant and the password-based MAC.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pkcs12.h>
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "sec_cid.h"
#include "sec_hmac.h"
#include "sec_pkcs5.h"
#include "testkit/vectorfile.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kInvalidArgument = 0x73010021U;
constexpr uint32_t kInvalidKeyLength = 0x7301002CU;
constexpr uint32_t kInvalidAlgorithm = 0x73010020U;
constexpr uint32_t kVerifyFailed = 0x7301004AU;
constexpr uint32_t kGetSaltFailed = 0x73040002U;

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// "\0" in the published files stands for a zero byte.
Bytes unescape(const std::string& s) {
    Bytes out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '0') {
            out.push_back(0);
            ++i;
        } else {
            out.push_back(static_cast<uint8_t>(s[i]));
        }
    }
    return out;
}

Bytes derive(uint32_t alg, uint32_t mode, const Bytes& password, const Bytes& salt, int32_t iterations,
             uint32_t length, uint32_t* result = nullptr) {
    Bytes out(length == 0 ? 1 : length);
    uint32_t r = PKCS5_deriveKey(alg, mode, password.data(), static_cast<uint32_t>(password.size()), salt.data(),
                                 static_cast<uint32_t>(salt.size()), iterations, length, out.data());
    if (result != nullptr) {
        *result = r;
    }
    return r == 0 ? out : Bytes{};
}

Bytes randomBytes(std::mt19937& rng, size_t n, uint8_t low = 0, uint8_t high = 255) {
    std::uniform_int_distribution<int> byte(low, high);
    Bytes out(n);
    for (auto& b : out) {
        b = static_cast<uint8_t>(byte(rng));
    }
    return out;
}

const EVP_MD* openSslDigestOfPrf(uint32_t prf) {
    switch (prf) {
        case CID_HMAC_MD5:
            return EVP_md5();
        case CID_HMAC_SHA1:
            return EVP_sha1();
        case CID_HMAC_SHA224:
            return EVP_sha224();
        case CID_HMAC_SHA256:
            return EVP_sha256();
        case CID_HMAC_SHA384:
            return EVP_sha384();
        default:
            return EVP_sha512();
    }
}

const uint32_t kPrfs[] = {CID_HMAC_MD5, CID_HMAC_SHA1, CID_HMAC_SHA224, CID_HMAC_SHA256, CID_HMAC_SHA384,
                          CID_HMAC_SHA512};

}  // namespace

// ---- Published vectors ---------------------------------------------------------------------------------------

TEST(Pbkdf2, Rfc6070Sha1FromFile) {
    auto records = velkaro::testkit::readVectorFile(
        "/usr/lib/python3/dist-packages/cryptography_vectors/KDF/rfc-6070-PBKDF2-SHA1.txt");
    ASSERT_EQ(records.size(), 6U);
    int run = 0;
    for (const auto& rec : records) {
        SCOPED_TRACE(rec.where);
        const int32_t iterations = std::stoi(rec.text("ITERATIONS"));
        // The 16,777,216-iteration row would take minutes under the sanitizers; the others cover the algorithm.
        if (iterations > 100000) {
            continue;
        }
        const uint32_t length = static_cast<uint32_t>(std::stoul(rec.text("LENGTH")));
        EXPECT_EQ(derive(CID_HMAC_SHA1, 1, unescape(rec.text("PASSWORD")), unescape(rec.text("SALT")), iterations,
                         length),
                  rec.bytes("DERIVED_KEY"));
        ++run;
    }
    EXPECT_EQ(run, 5);
}

TEST(Pbkdf2, Rfc7914Sha256) {
    EXPECT_EQ(toHex(derive(CID_HMAC_SHA256, 1, text("passwd"), text("salt"), 1, 64).data(), 64),
              toHex(hex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d"
                        "77ef317c71b845b1e30bd509112041d3a19783")
                        .data(),
                    64));
    EXPECT_EQ(derive(CID_HMAC_SHA256, 1, text("Password"), text("NaCl"), 80000, 64),
              hex("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b317"
                  "6a272bdebba1d078478f62b397f33c8d"));
}

// ---- OpenSSL as the oracle on random inputs -------------------------------------------------------------------

TEST(Pbkdf2, MatchesOpenSslForEveryPrf) {
    std::mt19937 rng(7);
    for (uint32_t prf : kPrfs) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE("prf " + std::to_string(prf) + " round " + std::to_string(round));
            Bytes password = randomBytes(rng, 1 + rng() % 40);
            Bytes salt = randomBytes(rng, 1 + rng() % 24);
            const int iterations = 1 + static_cast<int>(rng() % 50);
            const uint32_t length = 1 + rng() % 150;
            Bytes expected(length);
            ASSERT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                                        static_cast<int>(password.size()), salt.data(),
                                        static_cast<int>(salt.size()), iterations, openSslDigestOfPrf(prf),
                                        static_cast<int>(length), expected.data()),
                      1);
            EXPECT_EQ(derive(prf, 1, password, salt, iterations, length), expected);
        }
    }
}

TEST(Pbkdf1, MatchesOpenSslFirstBlock) {
    // EVP_BytesToKey's first block is PBKDF1: the iterated hash of password and (8-byte) salt.
    std::mt19937 rng(11);
    struct Case {
        uint32_t hash;
        const EVP_MD* md;
        uint32_t length;
    } cases[] = {{CID_MD5, EVP_md5(), 16}, {CID_SHA1, EVP_sha1(), 16}};
    for (const Case& c : cases) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE("hash " + std::to_string(c.hash) + " round " + std::to_string(round));
            Bytes password = randomBytes(rng, 1 + rng() % 30);
            Bytes salt = randomBytes(rng, 8);
            const int iterations = 1 + static_cast<int>(rng() % 40);
            uint8_t key[EVP_MAX_KEY_LENGTH];
            uint8_t iv[EVP_MAX_IV_LENGTH];
            ASSERT_EQ(EVP_BytesToKey(EVP_des_ede3_cbc(), c.md, salt.data(), password.data(),
                                     static_cast<int>(password.size()), iterations, key, iv),
                      24);
            EXPECT_EQ(derive(c.hash, 0, password, salt, iterations, c.length), Bytes(key, key + c.length));
        }
    }
}

TEST(Pkcs12Kdf, MatchesOpenSslForEveryId) {
    std::mt19937 rng(13);
    for (uint32_t id = 1; id <= 3; ++id) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE("id " + std::to_string(id) + " round " + std::to_string(round));
            // Printable passwords: OpenSSL's ASCII form widens each byte with a zero high byte, as we do.
            Bytes password = randomBytes(rng, 1 + rng() % 70, 0x20, 0x7e);
            std::string pw(password.begin(), password.end());
            Bytes salt = randomBytes(rng, 1 + rng() % 80);
            const int iterations = 1 + static_cast<int>(rng() % 30);
            const uint32_t length = 1 + rng() % 90;
            Bytes expected(length);
            ASSERT_EQ(PKCS12_key_gen_asc(pw.c_str(), static_cast<int>(pw.size()), salt.data(),
                                         static_cast<int>(salt.size()), static_cast<int>(id), iterations,
                                         static_cast<int>(length), expected.data(), EVP_sha1()),
                      1);
            Bytes out(length);
            ASSERT_EQ(PKCS5_p12KeyIVGen(CID_SHA1, password.data(), static_cast<uint32_t>(password.size()),
                                        salt.data(), static_cast<uint32_t>(salt.size()), id,
                                        static_cast<uint32_t>(iterations), length, out.data()),
                      0U);
            EXPECT_EQ(out, expected);
        }
    }
}

// ---- Limits and result codes ----------------------------------------------------------------------------------

TEST(DeriveKey, IterationNormalisationAndLimits) {
    Bytes pw = text("pw"), salt = text("salty");
    Bytes standard = derive(CID_HMAC_SHA256, 1, pw, salt, 2048, 32);
    ASSERT_FALSE(standard.empty());
    EXPECT_EQ(derive(CID_HMAC_SHA256, 1, pw, salt, 0, 32), standard);
    EXPECT_EQ(derive(CID_HMAC_SHA256, 1, pw, salt, -5, 32), standard);

    // The check alone is exercised for the largest count: with a zero output length nothing is derived.
    uint32_t r = 0;
    derive(CID_HMAC_SHA256, 1, pw, salt, 134217729, 32, &r);
    EXPECT_EQ(r, kInvalidArgument);
    derive(CID_HMAC_SHA256, 1, pw, salt, 134217728, 0, &r);
    EXPECT_EQ(r, kInvalidArgument);  // refused for the zero length, not for the count
    Bytes p12(8);
    EXPECT_EQ(PKCS5_p12KeyIVGen(CID_SHA1, pw.data(), 2, salt.data(), 5, 1, 134217729, 8, p12.data()),
              kInvalidArgument);
}

TEST(DeriveKey, RefusalTable) {
    struct Case {
        const char* name;
        uint32_t alg;
        uint32_t mode;
        std::string password;
        std::string salt;
        uint32_t length;
        uint32_t expected;
    } cases[] = {
        {"pbkdf1 md5 16", CID_MD5, 0, "pw", "salt", 16, 0},
        {"pbkdf1 md5 17", CID_MD5, 0, "pw", "salt", 17, kInvalidKeyLength},
        {"pbkdf1 sha1 20", CID_SHA1, 0, "pw", "salt", 20, 0},
        {"pbkdf1 sha1 21", CID_SHA1, 0, "pw", "salt", 21, kInvalidKeyLength},
        {"pbkdf1 sha256", CID_SHA256, 0, "pw", "salt", 16, kInvalidArgument},
        {"pbkdf2 65535", CID_HMAC_SHA1, 1, "pw", "salt", 65535, 0},
        {"pbkdf2 65536", CID_HMAC_SHA1, 1, "pw", "salt", 65536, kInvalidKeyLength},
        {"pbkdf2 hash id", CID_SHA256, 1, "pw", "salt", 16, kInvalidArgument},
        {"pbkdf2 sm3 hmac", CID_HMAC_SM3, 1, "pw", "salt", 16, kInvalidArgument},
        {"empty password", CID_HMAC_SHA1, 1, "", "salt", 16, kInvalidArgument},
        {"empty password pbkdf1", CID_SHA1, 0, "", "salt", 16, kInvalidArgument},
        {"empty salt", CID_HMAC_SHA1, 1, "pw", "", 16, kInvalidArgument},
        {"mode 2", CID_HMAC_SHA1, 2, "pw", "salt", 16, kInvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(c.length + 1);
        EXPECT_EQ(PKCS5_deriveKey(c.alg, c.mode, reinterpret_cast<const uint8_t*>(c.password.data()),
                                  static_cast<uint32_t>(c.password.size()),
                                  reinterpret_cast<const uint8_t*>(c.salt.data()),
                                  static_cast<uint32_t>(c.salt.size()), 1, c.length, out.data()),
                  c.expected);
    }
    uint8_t out[8];
    EXPECT_EQ(PKCS5_deriveKey(CID_HMAC_SHA1, 1, nullptr, 2, out, 2, 1, 8, out), kInvalidArgument);
    EXPECT_EQ(PKCS5_deriveKey(CID_HMAC_SHA1, 1, out, 2, out, 2, 1, 8, nullptr), kInvalidArgument);
}

TEST(Pkcs12Kdf, IdsDifferAndPasswordIsWidened) {
    Bytes salt = text("saltsalt");
    Bytes outs[3];
    for (uint32_t id = 1; id <= 3; ++id) {
        outs[id - 1].resize(24);
        ASSERT_EQ(PKCS5_p12KeyIVGen(CID_SHA1, reinterpret_cast<const uint8_t*>("b"), 1, salt.data(), 8, id, 1, 24,
                                    outs[id - 1].data()),
                  0U);
    }
    EXPECT_NE(outs[0], outs[1]);
    EXPECT_NE(outs[1], outs[2]);
    EXPECT_NE(outs[0], outs[2]);
    // A one-byte password b is taken as 00 b 00 00: the first block is SHA-1 of D || S-block || P-block once.
    Bytes input(64, 1);
    for (int i = 0; i < 64; ++i) {
        input.push_back(salt[i % 8]);
    }
    const uint8_t widened[] = {0, 'b', 0, 0};
    for (int i = 0; i < 64; ++i) {
        input.push_back(widened[i % 4]);
    }
    uint8_t digest[20];
    SHA1(input.data(), input.size(), digest);
    EXPECT_EQ(Bytes(outs[0].begin(), outs[0].begin() + 20), Bytes(digest, digest + 20));

    uint8_t out[8];
    const uint8_t pw[] = {'p'};
    struct Case {
        const char* name;
        uint32_t hash, id, iterations, length, passwordLength;
    } cases[] = {{"md5", CID_MD5, 1, 1, 8, 1},  {"id 0", CID_SHA1, 0, 1, 8, 1},  {"id 4", CID_SHA1, 4, 1, 8, 1},
                 {"length 0", CID_SHA1, 1, 1, 0, 1}, {"empty password", CID_SHA1, 1, 1, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PKCS5_p12KeyIVGen(c.hash, pw, c.passwordLength, salt.data(), 8, c.id, c.iterations, c.length, out),
                  kInvalidArgument);
    }
    // Iterations 0 are 2048.
    Bytes zero(8), count(8);
    ASSERT_EQ(PKCS5_p12KeyIVGen(CID_SHA1, pw, 1, salt.data(), 8, 1, 0, 8, zero.data()), 0U);
    ASSERT_EQ(PKCS5_p12KeyIVGen(CID_SHA1, pw, 1, salt.data(), 8, 1, 2048, 8, count.data()), 0U);
    EXPECT_EQ(zero, count);
}

// ---- PBE table --------------------------------------------------------------------------------------------------

TEST(PbeTable, LengthsAndLookups) {
    struct Row {
        uint32_t pbe, cipher, hash, key, iv, block;
    } rows[] = {
        {CID_PBE_MD5WITHDESCBC, CID_DES_CBC, CID_MD5, 8, 8, 8},
        {CID_PBE_SHA1WITHDESCBC, CID_DES_CBC, CID_SHA1, 8, 8, 8},
        {CID_PBE_SHAWITH128BITRC4, CID_RC4, CID_SHA1, 16, 0, 1},
        {CID_PBE_SHAWITH40BITRC4, CID_RC4, CID_SHA1, 5, 0, 1},
        {CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC, CID_DES_EDE3_CBC, CID_SHA1, 24, 8, 8},
        {CID_PBE_SHAWITH2KEY_TRIPLE_DESCBC, CID_DES_EDE_CBC, CID_SHA1, 16, 8, 8},
        {CID_PBE_SHAWITH128BIT_RC2CBC, CID_RC2_CBC, CID_SHA1, 16, 8, 8},
        {CID_PBE_SHAWITH40BIT_RC2CBC, CID_RC2_CBC, CID_SHA1, 5, 8, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pbe);
        EXPECT_EQ(PKCS5_isValidPBEAlg(r.pbe), 1U);
        EXPECT_EQ(PKCS5_getSymAlgFromPBEAlg(r.pbe), r.cipher);
        EXPECT_EQ(PKCS5_getDigestAlgFromPBEAlg(r.pbe), r.hash);
        EXPECT_EQ(PKCS5_pbeAlgKeyLen(r.pbe), r.key);
        EXPECT_EQ(PKCS5_pbeAlgIVLen(r.pbe), r.iv);
        EXPECT_EQ(PKCS5_pbeAlgBlockSize(r.pbe), r.block);
    }
    for (uint32_t other : {uint32_t{CID_PBES2}, uint32_t{CID_PBE_MD2WITHDESCBC}, uint32_t{CID_PBE_SHA1WITHRC2CBC}}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(PKCS5_isValidPBEAlg(other), 0U);
        EXPECT_EQ(PKCS5_getSymAlgFromPBEAlg(other), 0U);
        EXPECT_EQ(PKCS5_getDigestAlgFromPBEAlg(other), 0U);
        EXPECT_EQ(PKCS5_pbeAlgKeyLen(other), 0U);
    }
}

// ---- Parameter records --------------------------------------------------------------------------------------

TEST(Pbes1Param, GeneratedValuesAndCodec) {
    for (int i = 0; i < 20; ++i) {
        PKCS5_PBES1PARAM_S* p = PKCS5_genPBES1Param();
        ASSERT_NE(p, nullptr);
        EXPECT_GE(PKCS5_getIterFromPBES1Param(p), 1000);
        EXPECT_LE(PKCS5_getIterFromPBES1Param(p), 2023);
        EXPECT_EQ(PKCS5_getSaltFromPBES1Param(p)->uiLength, 8U);
        PKCS5_freePBES1Param(p);
    }
    PKCS5_PBES1PARAM_S set{};
    Bytes salt = hex("0102030405060708");
    EXPECT_EQ(PKCS5_setPBES1Param(nullptr, 8, 5, &set), kInvalidArgument);
    EXPECT_EQ(PKCS5_setPBES1Param(salt.data(), 0, 5, &set), kInvalidArgument);
    ASSERT_EQ(PKCS5_setPBES1Param(salt.data(), 8, 2048, &set), 0U);
    EXPECT_EQ(encodeHex(&set, &PKCS5_PBES1PARAM_S_item), "30 0E 04 08 01 02 03 04 05 06 07 08 02 02 08 00");
    PKCS5_PBES1PARAM_S* copy = PKCS5_dupPBES1Param(&set);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->iterationCount, 2048);
    PKCS5_freePBES1Param(copy);
    AllFree(&set, &PKCS5_PBES1PARAM_S_item, 0);
    EXPECT_EQ(PKCS5_getIterFromPBES1Param(nullptr), -1);
}

TEST(Pbes2Param, SetGetAndCodec) {
    PKCS5_PBES2PARAM_S p{};
    Bytes salt = hex("A1A2A3A4A5A6A7A8");
    EXPECT_EQ(PKCS5_setPBES2Param(salt.data(), 8, 1000, 0, CID_SHA256, CID_AES256_CBC, &p), kInvalidArgument);
    EXPECT_EQ(PKCS5_setPBES2Param(salt.data(), 8, 1000, 0, CID_HMAC_SHA256, CID_AES128_ECB, &p), kInvalidArgument);
    ASSERT_EQ(PKCS5_setPBES2Param(salt.data(), 8, 0, 0, CID_HMAC_SHA256, CID_AES256_CBC, &p), 0U);
    EXPECT_EQ(PKCS5_getIterFromPBES2Param(&p), 2048);
    EXPECT_EQ(PKCS5_getDKLenFromPBES2Param(&p), 32);
    ASSERT_NE(PKCS5_getIVFromPBES2Param(&p), nullptr);
    EXPECT_EQ(PKCS5_getIVFromPBES2Param(&p)->uiLength, 16U);
    EXPECT_EQ(SEC_getCID(PKCS5_getPRFOidFromPBES2Param(&p)), CID_HMAC_SHA256);
    EXPECT_EQ(toHex(PKCS5_getSaltFromPBES2Param(&p)->pucData, 8), "A1 A2 A3 A4 A5 A6 A7 A8");
    EXPECT_EQ(SEC_getCID(reinterpret_cast<SEC_AsnOid_S*>(&PKCS5_getAlgSchemeOidFromPBES2Param(&p)->algorithm)),
              CID_AES256_CBC);

    uint32_t length = 0;
    uint8_t* der = PKCS5_EncodePBES2PARAM(&p, &length);
    ASSERT_NE(der, nullptr);
    uint32_t used = 0;
    PKCS5_PBES2PARAM_S* back = PKCS5_DecodePBES2PARAM(der, length, &used);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(used, length);
    EXPECT_EQ(encodeHex(back, &PKCS5_PBES2PARAM_S_item), toHex(der, length));
    PKCS5_PBES2PARAM_S* copy = PKCS5_dupPBES2Param(back);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(encodeHex(copy, &PKCS5_PBES2PARAM_S_item), toHex(der, length));
    PKCS5_freePBES2Param(copy);
    PKCS5_freePBES2Param(back);
    tamsec_free(der);
    AllFree(&p, &PKCS5_PBES2PARAM_S_item, 0);

    EXPECT_EQ(PKCS5_getIterFromPBES2Param(nullptr), -1);
    EXPECT_EQ(PKCS5_getDKLenFromPBES2Param(nullptr), -1);
    EXPECT_EQ(PKCS5_getSaltFromPBES2Param(nullptr), nullptr);
    EXPECT_EQ(PKCS5_getPRFOidFromPBES2Param(nullptr), nullptr);

    PKCS5_PBES2PARAM_S* gen = PKCS5_genPBES2Param(CID_HMAC_SHA1, CID_DES_EDE3_CBC);
    ASSERT_NE(gen, nullptr);
    EXPECT_GE(PKCS5_getIterFromPBES2Param(gen), 1000);
    EXPECT_LE(PKCS5_getIterFromPBES2Param(gen), 2023);
    EXPECT_EQ(PKCS5_getDKLenFromPBES2Param(gen), 24);
    EXPECT_EQ(PKCS5_getSaltFromPBES2Param(gen)->uiLength, 8U);
    PKCS5_freePBES2Param(gen);
    EXPECT_EQ(PKCS5_genPBES2Param(CID_HMAC_SHA1, CID_RC4), nullptr);
}

TEST(Pbkdf2Param, AbsentPrfDecodesAsHmacSha1) {
    // PBKDF2-params { salt 0102030405060708, 2048 } without keyLength and prf, as OpenSSL writes for SHA-1.
    Bytes der = hex("30 0E 04 08 01 02 03 04 05 06 07 08 02 02 08 00");
    uint32_t used = 0;
    PKCS5_PBKDF2PARAM_S* p = PKCS5_DecodePBKDF2PARAM(der.data(), static_cast<uint32_t>(der.size()), &used);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->prf, nullptr);
    EXPECT_EQ(SEC_getCID(reinterpret_cast<SEC_AsnOid_S*>(&p->prf->algorithm)), CID_HMAC_SHA1);
    EXPECT_EQ(p->keyLength, nullptr);
    EXPECT_EQ(p->iterationCount, 2048);
    // hmacWithSHA1 is the DEFAULT, so the encoding leaves it out again.
    EXPECT_EQ(encodeHex(p, &PKCS5_PBKDF2PARAM_S_item), toHex(der.data(), static_cast<uint32_t>(der.size())));
    PKCS5_PBKDF2SALT_S* salt = PKCS5_dupPBKDF2_Salt(p->salt);
    ASSERT_NE(salt, nullptr);
    EXPECT_EQ(salt->choiceId, 0U);
    AllFree(salt, &PKCS5_PBKDF2SALT_S_item, 0);
    tamsec_free(salt);
    AllFree(p, &PKCS5_PBKDF2PARAM_S_item, 0);
    tamsec_free(p);
}

// ---- Encryption and decryption ----------------------------------------------------------------------------------

namespace {

struct PbeOutcome {
    uint32_t result;
    Bytes data;
};

PbeOutcome pbe(bool encrypt, uint32_t alg, const std::string& password, const Bytes& input, void* params,
               uint32_t legacy = 0) {
    Bytes out(input.size() + 16);
    uint32_t length = 0;
    const auto* pw = reinterpret_cast<const uint8_t*>(password.data());
    const auto pwLength = static_cast<uint32_t>(password.size());
    uint32_t r = encrypt ? PKCS5_pbeEncrypt_Ex(alg, pw, pwLength, input.data(), static_cast<uint32_t>(input.size()),
                                               params, out.data(), &length, legacy)
                         : PKCS5_pbeDecrypt(alg, pw, pwLength, input.data(), static_cast<uint32_t>(input.size()),
                                            params, out.data(), &length);
    out.resize(r == 0 ? length : 0);
    return {r, out};
}

}  // namespace

TEST(PbeEncrypt, EveryPbes1FamilyAlgorithmRoundTrips) {
    const uint32_t algs[] = {CID_PBE_MD5WITHDESCBC,        CID_PBE_SHA1WITHDESCBC,
                             CID_PBE_SHAWITH128BITRC4,     CID_PBE_SHAWITH40BITRC4,
                             CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC, CID_PBE_SHAWITH2KEY_TRIPLE_DESCBC,
                             CID_PBE_SHAWITH128BIT_RC2CBC, CID_PBE_SHAWITH40BIT_RC2CBC};
    Bytes plain = text("The quick brown fox jumps over the lazy dog");
    for (uint32_t alg : algs) {
        SCOPED_TRACE(alg);
        PKCS5_PBES1PARAM_S* p = PKCS5_genPBES1Param();
        ASSERT_NE(p, nullptr);
        PbeOutcome enc = pbe(true, alg, "secret", plain, p);
        ASSERT_EQ(enc.result, 0U);
        const uint32_t block = PKCS5_pbeAlgBlockSize(alg);
        EXPECT_EQ(enc.data.size(), block == 1 ? plain.size() : (plain.size() / block + 1) * block);
        EXPECT_NE(enc.data, plain);
        PbeOutcome dec = pbe(false, alg, "secret", enc.data, p);
        ASSERT_EQ(dec.result, 0U);
        EXPECT_EQ(dec.data, plain);
        PbeOutcome wrong = pbe(false, alg, "Secret", enc.data, p);
        EXPECT_TRUE(wrong.result != 0 || wrong.data != plain);
        EXPECT_EQ(pbe(true, alg, "", plain, p).result, kInvalidArgument);
        PKCS5_freePBES1Param(p);
    }
}

TEST(PbeEncrypt, Pbes2MatchesOpenSslAndRoundTrips) {
    struct Case {
        uint32_t cipher;
        const EVP_CIPHER* evp;
    } cases[] = {{CID_DES_CBC, nullptr},
                 {CID_DES_EDE3_CBC, EVP_des_ede3_cbc()},
                 {CID_AES128_CBC, EVP_aes_128_cbc()},
                 {CID_AES192_CBC, EVP_aes_192_cbc()},
                 {CID_AES256_CBC, EVP_aes_256_cbc()}};
    Bytes plain = text("private key bytes, of any length at all");
    Bytes salt = hex("0011223344556677");
    for (const Case& c : cases) {
        for (uint32_t prf : kPrfs) {
            SCOPED_TRACE(std::to_string(c.cipher) + "/" + std::to_string(prf));
            PKCS5_PBES2PARAM_S p{};
            ASSERT_EQ(PKCS5_setPBES2Param(salt.data(), 8, 100, 0, prf, c.cipher, &p), 0U);
            PbeOutcome enc = pbe(true, CID_PBES2, "pass phrase", plain, &p);
            ASSERT_EQ(enc.result, 0U);
            if (c.evp != nullptr) {
                // The oracle: OpenSSL's PBKDF2 and cipher with the same salt, count and IV.
                const int keyLength = EVP_CIPHER_key_length(c.evp);
                Bytes key(static_cast<size_t>(keyLength));
                ASSERT_EQ(PKCS5_PBKDF2_HMAC("pass phrase", 11, salt.data(), 8, 100, openSslDigestOfPrf(prf),
                                            keyLength, key.data()),
                          1);
                EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
                Bytes expected(plain.size() + 32);
                int n1 = 0, n2 = 0;
                ASSERT_EQ(EVP_EncryptInit_ex(ctx, c.evp, nullptr, key.data(), PKCS5_getIVFromPBES2Param(&p)->pucData),
                          1);
                EVP_EncryptUpdate(ctx, expected.data(), &n1, plain.data(), static_cast<int>(plain.size()));
                EVP_EncryptFinal_ex(ctx, expected.data() + n1, &n2);
                EVP_CIPHER_CTX_free(ctx);
                expected.resize(static_cast<size_t>(n1 + n2));
                EXPECT_EQ(enc.data, expected);
            }
            PbeOutcome dec = pbe(false, CID_PBES2, "pass phrase", enc.data, &p);
            ASSERT_EQ(dec.result, 0U);
            EXPECT_EQ(dec.data, plain);
            AllFree(&p, &PKCS5_PBES2PARAM_S_item, 0);
        }
    }
}

TEST(PbeEncrypt, LegacyVariantDecryptsThroughTheFallback) {
    // The older variant reads 1.2.840.113549.2.9 as HMAC-SHA-512 (the table of older identifiers), takes the
    // first PBKDF2 block only and pads with 80 00 ...; the standard attempt fails and the fallback succeeds.
    Bytes salt = hex("0102030405060708");
    Bytes plain = text("legacy encrypted data");
    PKCS5_PBES2PARAM_S p{};
    ASSERT_EQ(PKCS5_setPBES2Param(salt.data(), 8, 10, 0, CID_HMAC_SHA256, CID_AES256_CBC, &p), 0U);
    // A fixed IV: with a random one the standard attempt passes its padding check by chance once in 256 runs.
    SEC_AsnOcts_S* iv = PKCS5_getIVFromPBES2Param(&p);
    std::memset(iv->pucData, 0x11, iv->uiLength);
    PbeOutcome enc = pbe(true, CID_PBES2, "pw", plain, &p, 1);
    ASSERT_EQ(enc.result, 0U);
    PbeOutcome standard = pbe(true, CID_PBES2, "pw", plain, &p, 0);
    EXPECT_NE(enc.data, standard.data);
    // Written with 80 00 padding: the plaintext decrypted under the legacy key shows it.
    Bytes key(32);
    ASSERT_EQ(PKCS5_deriveKey(CID_HMAC_SHA512, 1, reinterpret_cast<const uint8_t*>("pw"), 2, salt.data(), 8, 10, 32,
                              key.data()),
              0U);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes raw(enc.data.size() + 16);
    int n = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), PKCS5_getIVFromPBES2Param(&p)->pucData);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_DecryptUpdate(ctx, raw.data(), &n, enc.data.data(), static_cast<int>(enc.data.size()));
    EVP_CIPHER_CTX_free(ctx);
    ASSERT_EQ(n, 32);
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 21), plain);
    EXPECT_EQ(raw[21], 0x80);
    EXPECT_EQ(raw[31], 0x00);

    PbeOutcome dec = pbe(false, CID_PBES2, "pw", enc.data, &p);
    ASSERT_EQ(dec.result, 0U);
    EXPECT_EQ(dec.data, plain);
    AllFree(&p, &PKCS5_PBES2PARAM_S_item, 0);
}

TEST(PbeEncrypt, RefusedArguments) {
    Bytes plain = text("data");
    PKCS5_PBES1PARAM_S* p = PKCS5_genPBES1Param();
    ASSERT_NE(p, nullptr);
    Bytes out(32);
    uint32_t length = 0;
    EXPECT_EQ(PKCS5_pbeEncrypt(CID_PBE_SHA1WITHDESCBC, reinterpret_cast<const uint8_t*>("pw"), 2, plain.data(), 0, p,
                               out.data(), &length),
              kInvalidArgument);
    EXPECT_EQ(PKCS5_pbeEncrypt(CID_PBE_SHA1WITHDESCBC, nullptr, 2, plain.data(), 4, p, out.data(), &length),
              kInvalidArgument);
    EXPECT_EQ(PKCS5_pbeEncrypt(CID_PBE_MD2WITHDESCBC, reinterpret_cast<const uint8_t*>("pw"), 2, plain.data(), 4, p,
                               out.data(), &length),
              kInvalidAlgorithm);
    EXPECT_EQ(pkcs5_EncryptDecrypt(3, CID_PBE_SHA1WITHDESCBC, reinterpret_cast<const uint8_t*>("pw"), 2,
                                   plain.data(), 4, p, out.data(), &length, 0),
              kInvalidArgument);
    PKCS5_freePBES1Param(p);

    // A PBES2 salt of the other choice fails both variants; the older variant's code is the result.
    PKCS5_PBES2PARAM_S p2{};
    Bytes salt = hex("0102030405060708");
    ASSERT_EQ(PKCS5_setPBES2Param(salt.data(), 8, 10, 0, CID_HMAC_SHA1, CID_AES128_CBC, &p2), 0U);
    auto* kdf = static_cast<PKCS5_PBKDF2PARAM_S*>(p2.keyDerivationFunc->parameters);
    kdf->salt->choiceId = PKCS5_PBKDF2SALT_OTHER_SOURCE;
    EXPECT_EQ(pbe(true, CID_PBES2, "pw", plain, &p2).result, kGetSaltFailed);
    kdf->salt->choiceId = PKCS5_PBKDF2SALT_SPECIFIED;
    *kdf->keyLength = 24;  // not AES-128's key length
    EXPECT_EQ(pbe(true, CID_PBES2, "pw", plain, &p2).result, kInvalidKeyLength);
    AllFree(&p2, &PKCS5_PBES2PARAM_S_item, 0);
}

// ---- Password-based MAC -------------------------------------------------------------------------------------

TEST(PbMac, GenerateVerifyAndMismatch) {
    PKCS5_PBES2PARAM_S p{};
    Bytes salt = hex("0102030405060708");
    ASSERT_EQ(PKCS5_setPBES2Param(salt.data(), 8, 1000, 0, CID_HMAC_SHA256, CID_HMAC_SHA512, &p), 0U);
    EXPECT_EQ(PKCS5_getDKLenFromPBES2Param(&p), 32);
    int32_t macKey = 0;
    EXPECT_EQ(PKCS5_getMacDKLenFromPBES2Param(&p, CID_HMAC_SHA256, &macKey), 0);
    EXPECT_EQ(macKey, 32);
    Bytes data = text("message to protect");
    uint8_t mac[64];
    uint32_t macLength = 0;
    ASSERT_EQ(PKCS5_generateMAC(reinterpret_cast<const uint8_t*>("pw"), 2, data.data(),
                                static_cast<uint32_t>(data.size()), &p, mac, &macLength),
              0U);
    EXPECT_EQ(macLength, 64U);
    // The oracle: HMAC-SHA-512 keyed with PBKDF2-HMAC-SHA-256.
    uint8_t key[32];
    ASSERT_EQ(PKCS5_PBKDF2_HMAC("pw", 2, salt.data(), 8, 1000, EVP_sha256(), 32, key), 1);
    uint8_t expected[64];
    unsigned int expectedLength = 0;
    HMAC(EVP_sha512(), key, 32, data.data(), data.size(), expected, &expectedLength);
    EXPECT_EQ(Bytes(mac, mac + macLength), Bytes(expected, expected + expectedLength));

    EXPECT_EQ(PKCS5_verifyMAC(reinterpret_cast<const uint8_t*>("pw"), 2, &p, data.data(),
                              static_cast<uint32_t>(data.size()), mac, macLength),
              0U);
    EXPECT_EQ(PKCS5_verifyMAC(reinterpret_cast<const uint8_t*>("pw"), 2, &p, data.data(),
                              static_cast<uint32_t>(data.size()), mac, macLength - 1),
              kVerifyFailed);
    mac[3] ^= 1;
    EXPECT_EQ(PKCS5_verifyMAC(reinterpret_cast<const uint8_t*>("pw"), 2, &p, data.data(),
                              static_cast<uint32_t>(data.size()), mac, macLength),
              kVerifyFailed);
    EXPECT_EQ(PKCS5_generateMAC(reinterpret_cast<const uint8_t*>("pw"), 0, data.data(), 4, &p, mac, &macLength),
              kInvalidArgument);
    *static_cast<PKCS5_PBKDF2PARAM_S*>(p.keyDerivationFunc->parameters)->keyLength = 0;
    EXPECT_EQ(PKCS5_generateMAC(reinterpret_cast<const uint8_t*>("pw"), 2, data.data(), 4, &p, mac, &macLength),
              kInvalidKeyLength);
    AllFree(&p, &PKCS5_PBES2PARAM_S_item, 0);
}
