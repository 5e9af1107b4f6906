// RSA against published vectors: FIPS 186 PKCS#1 v1.5 and PSS signature files, the PKCS #1 v2.1 OAEP and PSS
// examples, the OAEP SHA-2 files and the PKCS#1 v1.5 encryption examples.
#include <gtest/gtest.h>

#include <string>

#include "compo/asym/rsa/test/rsa_test_keys.h"
#include "sec_hash.h"
#include "sec_rsa.h"
#include "testkit/vectorfile.h"
#include "testkit/vectoruse.h"

using namespace rsa_test;
using velkaro::testkit::readVectorFile;
using velkaro::testkit::toHex;
using velkaro::testkit::VectorUse;

namespace {

// Replays published RSA vectors through the CRYPT_ calls: signature verification, signing with a
// deterministic scheme or a given salt, and decryption with OAEP and PKCS#1 v1.5 padding. Each
// test reads a file into records or cases, builds a key from the published numbers with makeKey,
// compares outputs and return codes, and frees the key. In the FIPS files the modulus stands in a
// record of its own, so those loops carry n forward and depend on the order of the file. Count and
// non-empty checks keep a test from passing on a file that yields no cases.
const std::string kRsa = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/RSA/";

// An unlisted name gives 0. The callers pass that on as the hash id to CRYPT_digest or CRYPT_sign,
// whose return codes are asserted.
uint32_t hashCid(const std::string& name) {
    if (name == "SHA1") return CID_SHA1;
    if (name == "SHA224") return CID_SHA224;
    if (name == "SHA256") return CID_SHA256;
    if (name == "SHA384") return CID_SHA384;
    if (name == "SHA512") return CID_SHA512;
    return 0;
}

// Runs the FIPS 186 signature-verification file: every record verified with the public key (n, e).
void runSigVer(const std::string& file, uint32_t scheme, size_t* checked) {
    // Scheme 0 stands for PKCS#1 v1.5; any other value takes the PSS branch. The count goes out
    // through a pointer because gtest's ASSERT macros need a function that returns void.
    auto records = readVectorFile(kRsa + "FIPS_186-2/" + file);
    ASSERT_FALSE(records.empty()) << file;
    Bytes n;
    for (const auto& rec : records) {
        VectorUse use(rec);
        // A record without SHAAlg is a group header. Its n holds for the test records after it
        // until another header replaces it, which is why n is declared outside the loop.
        if (!rec.has("SHAAlg")) {
            if (rec.has("n")) {
                n = use.bytes("n");
            }
            use.ignore({"p", "q"});
            continue;
        }
        const uint32_t hash = hashCid(use.text("SHAAlg"));
        RsaNumbers k;
        k.n = n;
        k.e = use.bytes("e");
        use.ignore({"d", "EM with hash moved", "EM with trailer wrong"});  // notes on how the record was made
        Bytes msg = use.bytes("Msg"), sig = use.bytes("S"), salt = use.bytes("SaltVal");
        // Only the first letter decides: a value starting with "P" must verify, and any other must
        // be refused, whatever explanation follows.
        const bool pass = use.text("Result").rfind("P", 0) == 0;
        if (hash == CID_SHA224 && scheme == 0) {
            continue;  // PKCS#1 v1.5 signatures with SHA-224 are not offered
        }
        SCOPED_TRACE(use.where());
        SEC_PKEY_S* key = makeKey(k);
        Bytes digest(64);
        uint32_t dLen = 0;
        // The PSS calls below take this digest, while CRYPT_verify takes the message and hashes it
        // itself. The 64-byte buffer fits the longest digest used here, SHA-512; dLen says how
        // much of it is filled.
        ASSERT_EQ(CRYPT_digest(hash, msg.data(), static_cast<uint32_t>(msg.size()), digest.data(), &dLen), 0u);
        uint32_t rc = 0;
        if (scheme == 0) {
            rc = CRYPT_verify(hash, key, msg.data(), static_cast<uint32_t>(msg.size()), sig.data(),
                              static_cast<uint32_t>(sig.size()));
        } else {
            // Salt "00" in the file means an empty salt.
            const int32_t sLen = salt.size() == 1 && salt[0] == 0 ? 0 : static_cast<int32_t>(salt.size());
            // The salt length is stated exactly here: a 20-byte SaltVal gives sLen 20, and the
            // single zero byte gives 0.
            rc = CRYPT_verifyData_ex_withSalt(key, digest.data(), dLen, sig.data(), static_cast<uint32_t>(sig.size()),
                                              CRYPT_SIG_TYPE(CID_RSA, CRYPT_SIG_SCHEME_PSS), hash, sLen);
            // Any salt length is accepted by default; the result is the same for these records.
            EXPECT_EQ(CRYPT_verifyData_ex(key, digest.data(), dLen, sig.data(), static_cast<uint32_t>(sig.size()),
                                          CRYPT_SIG_TYPE(CID_RSA, CRYPT_SIG_SCHEME_PSS), hash),
                      rc);
        }
        // The exact code matters: a refused signature must give 1, so a call that fails with some
        // other error code fails the test too.
        EXPECT_EQ(rc, pass ? 0u : 1u);
        ++*checked;
        CRYPT_PKEY_free(key);
    }
}

}  // namespace

TEST(RsaVectors, SigVer15) {
    size_t checked = 0;
    runSigVer("SigVer15_186-3.rsp", 0, &checked);
    EXPECT_GT(checked, 300u);
}

TEST(RsaVectors, SigVerPss) {
    size_t checked = 0;
    runSigVer("SigVerPSS_186-3.rsp", CRYPT_SIG_SCHEME_PSS, &checked);
    EXPECT_GT(checked, 400u);
}

// Deterministic PKCS#1 v1.5 signatures, byte for byte. The file gives n, e and d only: the private operation
// takes the path through d, which the fallback switch allows.
TEST(RsaVectors, SigGen15ThroughD) {
    auto records = readVectorFile(kRsa + "FIPS_186-2/SigGen15_186-2.txt");
    ASSERT_FALSE(records.empty());
    // The keys built below hold no primes, so CRYPT_sign relies on this switch. It is turned off
    // after the loop so that the setting does not carry over to later tests.
    TAMSEC_CRYPT_enableRsaSignWithPrvExp();
    Bytes n, e, d;
    size_t checked = 0;
    for (const auto& rec : records) {
        VectorUse use(rec);
        // Records come in three kinds: one with n, one with e and d, and the test records that use
        // the latest of both.
        if (rec.has("n")) {
            n = use.bytes("n");
            continue;
        }
        if (rec.has("d")) {
            e = use.bytes("e");
            d = use.bytes("d");
            continue;
        }
        const uint32_t hash = hashCid(use.text("SHAAlg"));
        Bytes msg = use.bytes("Msg"), want = use.bytes("S");
        if (hash == CID_SHA224) {
            continue;
        }
        SCOPED_TRACE(use.where());
        RsaNumbers k;
        k.n = n;
        k.e = e;
        k.d = d;
        SEC_PKEY_S* key = makeKey(k, SEC_PKEY_PAIR);
        Bytes sig(512);
        // sigLen goes in as the buffer size and comes back as the signature length. Without the
        // resize after signing, the hex comparison would include the unused tail, 384 of 512 bytes
        // for a 1024-bit key.
        uint32_t sigLen = static_cast<uint32_t>(sig.size());
        ASSERT_EQ(CRYPT_sign(hash, key, msg.data(), static_cast<uint32_t>(msg.size()), sig.data(), &sigLen), 0u);
        sig.resize(sigLen);
        EXPECT_EQ(toHex(sig), toHex(want));
        CRYPT_PKEY_free(key);
        ++checked;
    }
    TAMSEC_CRYPT_disableRsaSignWithPrvExp();
    EXPECT_GT(checked, 20u);
}

// The PKCS #1 v2.1 PSS examples: signing with the published salt reproduces the signature; it verifies.
TEST(RsaVectors, PssExamples) {
    auto cases = pkcs1Cases(kRsa + "pkcs-1v2-1d2-vec/pss-vect.txt", "Signature");
    ASSERT_EQ(cases.size(), 60u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        SEC_PKEY_S* key = makeKey(c.key);
        uint8_t digest[20];
        uint32_t dLen = 0;
        ASSERT_EQ(CRYPT_digest(CID_SHA1, c.message.data(), static_cast<uint32_t>(c.message.size()), digest, &dLen), 0u);
        SEC_BIGINT_S salt = big(c.salt);
        Bytes sig(512);
        uint32_t sigLen = static_cast<uint32_t>(sig.size());
        const uint32_t type = CRYPT_SIG_TYPE(CID_RSA, CRYPT_SIG_SCHEME_PSS);
        // PSS normally draws a random salt, which would make the signature differ on each run.
        // Handing in the published salt allows a byte comparison.
        ASSERT_EQ(CRYPT_signData_ex_pss_test(key, digest, dLen, sig.data(), &sigLen, type, CID_SHA1, &salt), 0u);
        sig.resize(sigLen);
        EXPECT_EQ(toHex(sig), toHex(c.result));
        // Verifies the published signature rather than sig, so this check does not depend on the
        // signing result above.
        EXPECT_EQ(CRYPT_verifyData_ex_withSalt(key, digest, dLen, c.result.data(),
                                               static_cast<uint32_t>(c.result.size()), type, CID_SHA1, 20),
                  0u);
        // The same signature with a stated salt length one byte short must be refused, which shows
        // that the length is enforced.
        EXPECT_EQ(CRYPT_verifyData_ex_withSalt(key, digest, dLen, c.result.data(),
                                               static_cast<uint32_t>(c.result.size()), type, CID_SHA1, 19),
                  1u);
        CRYPT_PKEY_free(key);
    }
}

// OAEP: the published ciphertexts decrypt to the messages (encryption draws its own seed; round trips cover it).
TEST(RsaVectors, OaepDecrypt) {
    struct File {
        const char* name;
        uint32_t padding;
        // The expected number of cases; 0 means that only a non-empty file is required.
        size_t count;
    } files[] = {{"pkcs-1v2-1d2-vec/oaep-vect.txt", CRYPT_PAD_OAEP_SHA1, 60},
                 {"oaep-custom/oaep-sha256-sha256.txt", CRYPT_PAD_OAEP_SHA256, 60},
                 {"oaep-custom/oaep-sha512-sha512.txt", CRYPT_PAD_OAEP_SHA512, 0}};
    for (const File& f : files) {
        auto cases = pkcs1Cases(kRsa + f.name, "Encryption");
        ASSERT_FALSE(cases.empty()) << f.name;
        if (f.count != 0) {
            EXPECT_EQ(cases.size(), f.count) << f.name;
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(f.name) + " " + c.heading);
            SEC_PKEY_S* key = makeKey(c.key);
            Bytes out(512);
            uint32_t outLen = 0;
            const uint32_t rc = CRYPT_privKeyDecrypt(key, c.result.data(), static_cast<uint32_t>(c.result.size()),
                                                     f.padding, out.data(), &outLen);
            const uint32_t k = CRYPT_PKEY_size(key);
            const uint32_t hLen = f.padding == CRYPT_PAD_OAEP_SHA512 ? 64 : f.padding == CRYPT_PAD_OAEP_SHA256 ? 32 : 20;
            // OAEP needs k >= 2 * hLen + 2 even for an empty message. A 1024-bit key has k = 128:
            // with SHA-512, 127 < 129 and the key is refused; with SHA-256, 127 < 65 is false and
            // decryption must succeed.
            if (k - 1 < 2 * hLen + 1) {
                EXPECT_EQ(rc, 0x7301002Cu);  // the key is too short for the hash
            } else {
                ASSERT_EQ(rc, 0u);
                out.resize(outLen);
                EXPECT_EQ(toHex(out), toHex(c.message));
            }
            CRYPT_PKEY_free(key);
        }
    }
}

// Only decryption can be compared with the file, since v1.5 encryption pads with random bytes.
TEST(RsaVectors, Pkcs1v15Decrypt) {
    auto cases = pkcs1Cases(kRsa + "pkcs1v15crypt-vectors.txt", "Encryption");
    ASSERT_GT(cases.size(), 100u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        SEC_PKEY_S* key = makeKey(c.key);
        Bytes out(512);
        uint32_t outLen = 0;
        ASSERT_EQ(CRYPT_privKeyDecrypt(key, c.result.data(), static_cast<uint32_t>(c.result.size()), CRYPT_PAD_PKCS1,
                                       out.data(), &outLen),
                  0u);
        out.resize(outLen);
        EXPECT_EQ(toHex(out), toHex(c.message));
        CRYPT_PKEY_free(key);
    }
}
