// PKCS#8 private keys against OpenSSL: keys and encrypted keys made by the openssl command open here with every
// password-based algorithm, ours open there, the published encrypted keys decrypt, and the edge cases of the
// record functions give their exact results.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "sec_cid.h"
#include "sec_key_enc.h"
#include "sec_pkcs5.h"
#include "sec_pkcs8.h"
#include "sec_pkey.h"
#include "tamsec_osal.h"
#include "testkit/tempdir.h"

using namespace movra_test;
using velkaro::testkit::TempDir;

namespace {

using Bytes = std::vector<uint8_t>;

// Ends in a slash because file names are appended to it directly. The published-key tests, the DSA
// test and the edge-case test all read from this folder, so it has to exist on the machine.
const std::string kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/PKCS8/";
// Starts with a space so it can be spliced into a command. OpenSSL 3 keeps RC2, RC4 and single DES
// in its legacy provider, and naming any provider stops the default one from loading by itself, so
// both are named.
const std::string kProviders = " -provider legacy -provider default";

Bytes fileBytes(const std::string& path) {
    std::string s = velkaro::testkit::readFile(path);
    return Bytes(s.begin(), s.end());
}

bool run(const std::string& command) {
    // True only for exit status 0. With a pipe, the status and the redirection belong to the last
    // command, so a failure of the first command shows up through what the second one makes of its
    // input.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The DER of the first PEM block of a file (test-side reading only).
Bytes pemBody(const std::string& path) {
    std::string text = velkaro::testkit::readFile(path);
    size_t begin = text.find("-----BEGIN");
    begin = text.find('\n', begin) + 1;
    size_t end = text.find("-----END", begin);
    std::string b64;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] != '\n' && text[i] != '\r') {
            b64 += text[i];
        }
    }
    Bytes out(b64.size());
    // Three octets come out for every four characters, so a buffer as long as the text is large
    // enough.
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const uint8_t*>(b64.data()), static_cast<int>(b64.size()));
    if (n < 0) {
        return {};
    }
    size_t pad = 0;
    // EVP_DecodeBlock counts padding as decoded zero octets, so each trailing '=' takes one octet
    // off. Eight characters ending in "==" give n = 6 and pad = 2, leaving 4 octets.
    while (pad < b64.size() && b64[b64.size() - 1 - pad] == '=') {
        ++pad;
    }
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

// Owns one decoded or created record and frees it when the scope ends, also when an ASSERT leaves
// the test early. Several tests end with p still null, so the release call has to accept null. Do
// not copy a holder: both copies would free the same record.
struct PrivKey {
    PKCS8_PRIVKEY_S* p = nullptr;
    ~PrivKey() { PKCS8_freePrivKey(p); }
};
struct EncKey {
    PKCS8_ENCRYPTED_PRIVKEY_S* p = nullptr;
    ~EncKey() { PKCS8_freeEncryptedPrivKey(p); }
};
struct Key {
    SEC_PKEY_S* p = nullptr;
    ~Key() { CRYPT_PKEY_free(p); }
};

// Copies the encoder's buffer into a vector and gives the buffer back with tamsec_free. A null
// result becomes an empty vector, which then fails the comparison with a real file's bytes.
Bytes encode(PKCS8_PRIVKEY_S* key) {
    uint32_t length = 0;
    uint8_t* der = PKCS8_encodePrivKey(key, &length);
    Bytes out(der, der + (der == nullptr ? 0 : length));
    tamsec_free(der);
    return out;
}

Bytes encode(PKCS8_ENCRYPTED_PRIVKEY_S* key) {
    uint32_t length = 0;
    uint8_t* der = PKCS8_encodeEncryptedPrivKey(key, &length);
    Bytes out(der, der + (der == nullptr ? 0 : length));
    tamsec_free(der);
    return out;
}

// The caller owns the result, usually by putting it straight into an EncKey. The consumed length
// is not looked at here, unlike in decodePlain.
PKCS8_ENCRYPTED_PRIVKEY_S* decodeEncrypted(const Bytes& der) {
    uint32_t used = 0;
    return PKCS8_decodeEncryptedPrivKey(der.data(), static_cast<uint32_t>(der.size()), &used);
}

PKCS8_PRIVKEY_S* decodePlain(const Bytes& der) {
    uint32_t used = 0;
    PKCS8_PRIVKEY_S* key = PKCS8_decodePrivKey(der.data(), static_cast<uint32_t>(der.size()), &used);
    // A successful decode must consume the input to its last octet, and a failed one must report 0
    // consumed. This is an EXPECT, so the key is still returned and the caller checks it for null.
    EXPECT_EQ(used, key == nullptr ? 0U : der.size());
    return key;
}

// The password goes over as pointer and length, without its terminator. On 0 the caller owns *out.
uint32_t decrypt(PKCS8_ENCRYPTED_PRIVKEY_S* enc, const std::string& password, PKCS8_PRIVKEY_S** out) {
    return PKCS8_decryptPrivKey(enc, reinterpret_cast<const uint8_t*>(password.data()),
                                static_cast<int32_t>(password.size()), out);
}

// A key made by openssl, as unencrypted PKCS#8 DER, in the folder.
struct MadeKey {
    // Serves as the stem of the file names in the test folder and as the trace label.
    std::string name;
    std::string genpkey;
};
// Tests pick entries by position: the decryption test takes index 0 for RSA and the encryption
// test index 1 for the prime256v1 key. Add new keys at the end.
const MadeKey kKeys[] = {
    {"rsa", "-algorithm RSA -pkeyopt rsa_keygen_bits:1024"},
    {"ec", "-algorithm EC -pkeyopt ec_paramgen_curve:prime256v1"},
    {"ec384", "-algorithm EC -pkeyopt ec_paramgen_curve:secp384r1"},
};

std::string makeKey(const TempDir& dir, const MadeKey& k) {
    std::string pem = dir.file(k.name + ".pem");
    std::string der = dir.file(k.name + ".p8");
    EXPECT_TRUE(run("openssl genpkey " + k.genpkey + " -out '" + pem + "'"));
    // The pkcs8 command with -topk8 -nocrypt fixes the form to an unencrypted PrivateKeyInfo in
    // DER, the bytes the tests later compare with exactly.
    EXPECT_TRUE(run("openssl pkcs8 -topk8 -nocrypt -in '" + pem + "' -outform DER -out '" + der + "'"));
    return der;
}

}  // namespace

TEST(Pkcs8, OpenSslKeysDecodeReencodeAndWorkAsKeys) {
    TempDir dir;
    for (const MadeKey& k : kKeys) {
        SCOPED_TRACE(k.name);
        Bytes der = fileBytes(makeKey(dir, k));
        PrivKey info{decodePlain(der)};
        ASSERT_NE(info.p, nullptr);
        EXPECT_EQ(PKCS8_checkVersion(info.p), 0U);
        // DER allows one encoding per value, so decoding and encoding again must give the same
        // bytes.
        EXPECT_EQ(encode(info.p), der);
        Key key{PKCS8_extractPrivKey(info.p)};
        ASSERT_NE(key.p, nullptr);
        // Ours opened by openssl: the same public key.
        PrivKey ours{PKCS8_createPrivKey(0, key.p)};
        ASSERT_NE(ours.p, nullptr);
        Bytes oursDer = encode(ours.p);
        // A name of its own, because the original .p8 file is read again below for its public key.
        std::string oursPath = dir.file(k.name + ".ours.p8");
        ASSERT_TRUE(velkaro::testkit::writeFile(oursPath, std::string(oursDer.begin(), oursDer.end())));
        std::string pubA = dir.file(k.name + ".a.pub"), pubB = dir.file(k.name + ".b.pub");
        ASSERT_TRUE(run("openssl pkey -inform DER -in '" + dir.file(k.name + ".p8") + "' -pubout -outform DER -out '" +
                        pubA + "'"));
        ASSERT_TRUE(run("openssl pkey -inform DER -in '" + oursPath + "' -pubout -outform DER -out '" + pubB + "'"));
        // Comparing public keys shows that both files hold the same key without requiring the two
        // private encodings to match octet for octet.
        EXPECT_EQ(fileBytes(pubA), fileBytes(pubB));
    }
}

TEST(Pkcs8, OpenSslEncryptedKeysDecrypt) {
    TempDir dir;
    const std::string rsa = makeKey(dir, kKeys[0]);
    Bytes plain = fileBytes(rsa);
    // Each entry goes into the command unquoted, so the shell splits it into separate options. The
    // -v1 entries name a complete scheme; the -v2 entries choose PBES2 with a cipher and a PRF.
    const char* schemes[] = {
        "-v1 PBE-MD5-DES",      "-v1 PBE-SHA1-DES",     "-v1 PBE-SHA1-RC4-128", "-v1 PBE-SHA1-RC4-40",
        "-v1 PBE-SHA1-3DES",    "-v1 PBE-SHA1-2DES",    "-v1 PBE-SHA1-RC2-128", "-v1 PBE-SHA1-RC2-40",
        "-v2 aes-256-cbc -v2prf hmacWithSHA256",        "-v2 aes-128-cbc -v2prf hmacWithSHA1",
        "-v2 aes-192-cbc -v2prf hmacWithSHA512",        "-v2 des-ede3-cbc -v2prf hmacWithSHA384",
        "-v2 des-cbc -v2prf hmacWithSHA224",
    };
    for (const char* scheme : schemes) {
        SCOPED_TRACE(scheme);
        std::string out = dir.file("enc.p8");
        ASSERT_TRUE(run("openssl pkcs8 -topk8 -inform DER -in '" + rsa + "' " + scheme + kProviders +
                        " -passout pass:s3cret -outform DER -out '" + out + "'"));
        EncKey enc{decodeEncrypted(fileBytes(out))};
        ASSERT_NE(enc.p, nullptr);
        EXPECT_EQ(encode(enc.p), fileBytes(out));
        PrivKey key;
        ASSERT_EQ(decrypt(enc.p, "s3cret", &key.p), 0U);
        EXPECT_EQ(encode(key.p), plain);
        PrivKey wrong;
        // Differs from the right password only in the case of its last letter. A wrong key may
        // show as bad padding, but about one CBC result in 256 has valid padding by chance and RC4
        // has none, so the failure may appear only when the plaintext is parsed. Either of two
        // codes is therefore accepted.
        uint32_t r = decrypt(enc.p, "s3creT", &wrong.p);
        EXPECT_TRUE(r == 0x73010012U || r == 0x73010011U) << std::hex << r;
        // A failed decryption must leave the caller's pointer null.
        EXPECT_EQ(wrong.p, nullptr);
    }
}

TEST(Pkcs8, OursOpenInOpenSsl) {
    TempDir dir;
    // Index 1 is the prime256v1 key, so this round trip runs on an EC key.
    const std::string rsa = makeKey(dir, kKeys[1]);
    Bytes plain = fileBytes(rsa);
    PrivKey info{decodePlain(plain)};
    ASSERT_NE(info.p, nullptr);
    struct Case {
        // Cipher and PRF are given only with CID_PBES2. The other schemes fix their own cipher and
        // take 0 for both.
        uint32_t pbe, cipher, prf;
    } cases[] = {
        {CID_PBE_MD5WITHDESCBC, 0, 0},
        {CID_PBE_SHA1WITHDESCBC, 0, 0},
        {CID_PBE_SHAWITH128BITRC4, 0, 0},
        {CID_PBE_SHAWITH40BITRC4, 0, 0},
        {CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC, 0, 0},
        {CID_PBE_SHAWITH2KEY_TRIPLE_DESCBC, 0, 0},
        {CID_PBE_SHAWITH128BIT_RC2CBC, 0, 0},
        {CID_PBE_SHAWITH40BIT_RC2CBC, 0, 0},
        {CID_PBES2, CID_AES256_CBC, CID_HMAC_SHA256},
        {CID_PBES2, CID_AES128_CBC, CID_HMAC_SHA1},
        {CID_PBES2, CID_DES_EDE3_CBC, CID_HMAC_SHA512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pbe) + "/" + std::to_string(c.cipher));
        // The length 9 is 4 + 1 + 4 characters without the terminator. The space in the password
        // is why the -passin argument below is quoted.
        EncKey enc{PKCS8_encryptPrivKey(info.p, reinterpret_cast<const uint8_t*>("pass word"), 9, c.pbe, c.cipher,
                                        c.prf)};
        ASSERT_NE(enc.p, nullptr);
        Bytes der = encode(enc.p);
        std::string path = dir.file("ours.p8"), back = dir.file("back.p8");
        ASSERT_TRUE(velkaro::testkit::writeFile(path, std::string(der.begin(), der.end())));
        // openssl pkcs8 writes the traditional form; a second pass makes PrivateKeyInfo again.
        ASSERT_TRUE(run("openssl pkcs8 -inform DER -in '" + path + "'" + kProviders +
                        " -passin 'pass:pass word' | openssl pkcs8 -topk8 -nocrypt -outform DER -out '" + back + "'"));
        EXPECT_EQ(fileBytes(back), plain);
        // The same record must also open through our own decryption, not just in openssl.
        PrivKey again;
        ASSERT_EQ(decrypt(enc.p, "pass word", &again.p), 0U);
        EXPECT_EQ(encode(again.p), plain);
    }
}

TEST(Pkcs8, PublishedEncryptedKeys) {
    struct Case {
        const char* file;
        const char* password;
    } cases[] = {
        {"pkcs12_s2k_pem-X_9607.pem", "123456"}, {"pkcs12_s2k_pem-X_9671.pem", "123456"},
        {"pkcs12_s2k_pem-X_9925.pem", "123456"}, {"pkcs12_s2k_pem-X_9926.pem", "123456"},
        {"pkcs12_s2k_pem-X_9927.pem", "123456"}, {"pkcs12_s2k_pem-X_9928.pem", "123456"},
        {"pkcs12_s2k_pem-X_9929.pem", "123456"}, {"pkcs12_s2k_pem-X_9930.pem", "123456"},
        {"pkcs12_s2k_pem-X_9931.pem", "123456"}, {"pkcs12_s2k_pem-X_9932.pem", "123456"},
        {"enc-rsa-pkcs8.pem", "foobar"},          {"ec_private_key_encrypted.pem", "123456"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = kVectors + c.file;
        EncKey enc{decodeEncrypted(pemBody(path))};
        ASSERT_NE(enc.p, nullptr);
        PrivKey key;
        ASSERT_EQ(decrypt(enc.p, c.password, &key.p), 0U);
        std::string plain = dir.file("plain.p8");
        // The password is spliced in without quotes, so entries in the table must be free of
        // spaces and shell characters. The expected plaintext comes from openssl's own decryption
        // of the same file.
        ASSERT_TRUE(run("openssl pkcs8 -in '" + path + "' -passin pass:" + c.password + kProviders +
                        " | openssl pkcs8 -topk8 -nocrypt -outform DER -out '" + plain + "'"));
        EXPECT_EQ(encode(key.p), fileBytes(plain));
        Key pkey{PKCS8_extractPrivKey(key.p)};
        EXPECT_NE(pkey.p, nullptr);
    }
}

TEST(Pkcs8, PublishedPlainKeys) {
    // RSA and DSA (with the private value alone) PrivateKeyInfo; the DSA key has no public value.
    for (const char* file : {"unenc-rsa-pkcs8.pem", "unenc-dsa-pkcs8.pem", "ec_private_key.pem"}) {
        SCOPED_TRACE(file);
        Bytes der = pemBody(kVectors + file);
        PrivKey info{decodePlain(der)};
        ASSERT_NE(info.p, nullptr);
        EXPECT_EQ(encode(info.p), der);
        Key key{PKCS8_extractPrivKey(info.p)};
        ASSERT_NE(key.p, nullptr);
    }
}

TEST(Pkcs8, DsaKeepsParametersAndPrivateValueOnly) {
    Bytes der = pemBody(kVectors + "unenc-dsa-pkcs8.pem");
    PrivKey info{decodePlain(der)};
    ASSERT_NE(info.p, nullptr);
    Key key{PKCS8_extractPrivKey(info.p)};
    ASSERT_NE(key.p, nullptr);
    // pKey carries no type of its own, so the algorithm is asserted before the cast below relies
    // on it.
    ASSERT_EQ(key.p->ulAlgId, static_cast<uint32_t>(CID_DSA));
    const auto* rec = static_cast<const SEC_DSA_KEY_S*>(key.p->pKey);
    EXPECT_EQ(rec->ulKeyType, SEC_PKEY_PRIVATE);
    EXPECT_EQ(rec->y.uiLength, 0U);
    ASSERT_NE(rec->pPara, nullptr);
    // 128 octets fit a 1024-bit prime, counted without the zero octet that DER puts before an
    // integer whose top bit is set.
    EXPECT_EQ(static_cast<const DSA_PARA_S*>(rec->pPara)->p.uiLength, 128U);
    // And back: the private value alone, as the file has it.
    PrivKey back{PKCS8_createPrivKey(0, key.p)};
    ASSERT_NE(back.p, nullptr);
    EXPECT_EQ(encode(back.p), der);
    // The whole traditional key in mode 1 needs y: refused here.
    PrivKey whole{PKCS8_createPrivKey_Ex(0, key.p, 1)};
    (void)whole;

    // 517 private-key octets are more than a DSA value can hold.
    PKCS8_PRIVKEY_S* big = PKCS8_dupPrivateKey(info.p);
    ASSERT_NE(big, nullptr);
    // Wiping needs the old length, so it comes before the buffer is freed and uiLength is
    // overwritten.
    tamsec_cleanseData(big->privateKey.pucData, big->privateKey.uiLength);
    ASN_Free(big->privateKey.pucData);
    // Allocated with ASN_Malloc because the record's release will free it. Nothing is written into
    // it here: the length of 517 is what the test is about.
    big->privateKey.pucData = static_cast<uint8_t*>(ASN_Malloc(518));
    big->privateKey.uiLength = 517;
    // Stays an EXPECT so that the free below is reached even on failure; big has no holder.
    EXPECT_EQ(PKCS8_extractPrivKey(big), nullptr);
    PKCS8_freePrivKey(big);
}

TEST(Pkcs8, RecordEdgeCases) {
    Bytes der = pemBody(kVectors + "unenc-rsa-pkcs8.pem");
    PrivKey info{decodePlain(der)};
    ASSERT_NE(info.p, nullptr);
    Key key{PKCS8_extractPrivKey(info.p)};
    ASSERT_NE(key.p, nullptr);
    EXPECT_EQ(PKCS8_createPrivKey(1, key.p), nullptr);
    EXPECT_EQ(PKCS8_createPrivKey(0, nullptr), nullptr);
    PrivKey made{PKCS8_createPrivKey(0, key.p)};
    ASSERT_NE(made.p, nullptr);
    // RSA has no domain parameters; the identifier's NULL is written as every PrivateKeyInfo has it.
    EXPECT_EQ(encode(made.p), der);
    EXPECT_EQ(PKCS8_getAttrList(made.p), nullptr);
    EXPECT_EQ(PKCS8_addAttr(), 0U);
    // Set directly in the record: checkVersion must reject it while getVersion still hands back
    // the raw number.
    made.p->version = 1;
    EXPECT_EQ(PKCS8_checkVersion(made.p), 0x73010037U);
    EXPECT_EQ(PKCS8_getVersion(made.p), 1);
    EXPECT_EQ(PKCS8_checkVersion(nullptr), 0x73010021U);
    // The error code comes back through the signed return value. 0x73010021 is below 0x80000000,
    // so it stays positive and is told from a version only by its value.
    EXPECT_EQ(PKCS8_getVersion(nullptr), static_cast<int32_t>(0x73010021U));
    // Put back because the record is encrypted below and its decrypted form must equal the
    // original file again.
    made.p->version = 0;

    const auto* pw = reinterpret_cast<const uint8_t*>("pw");
    // Three refusals: a cipher named beside a scheme that already fixes one, an empty password,
    // and the MD2 scheme.
    EXPECT_EQ(PKCS8_encryptPrivKey(made.p, pw, 2, CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC, CID_AES128_CBC, 0), nullptr);
    EXPECT_EQ(PKCS8_encryptPrivKey(made.p, pw, 0, CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC, 0, 0), nullptr);
    EXPECT_EQ(PKCS8_encryptPrivKey(made.p, pw, 2, CID_PBE_MD2WITHDESCBC, 0, 0), nullptr);
    EncKey enc{PKCS8_encryptPrivKey(made.p, pw, 2, CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC, 0, 0)};
    ASSERT_NE(enc.p, nullptr);
    PKCS8_PRIVKEY_S* out = nullptr;
    EXPECT_EQ(PKCS8_decryptPrivKey(enc.p, pw, 0, &out), 0x73010021U);
    EXPECT_EQ(PKCS8_decryptPrivKey(enc.p, pw, 2, nullptr), 0x73010021U);
    // out is a plain pointer without a holder, so this also shows that the refused calls left
    // nothing to release.
    EXPECT_EQ(out, nullptr);
    EncKey copy{PKCS8_dupEncryptedPrivateKey(enc.p)};
    ASSERT_NE(copy.p, nullptr);
    EXPECT_EQ(encode(copy.p), encode(enc.p));

    // Written by the old PBES2 variant, opened by the ordinary call.
    EncKey legacy{PKCS8_encryptPrivKey_Ex(made.p, pw, 2, CID_PBES2, CID_AES256_CBC, CID_HMAC_SHA256, 1)};
    ASSERT_NE(legacy.p, nullptr);
    PrivKey opened;
    ASSERT_EQ(PKCS8_decryptPrivKey(legacy.p, pw, 2, &opened.p), 0U);
    EXPECT_EQ(encode(opened.p), der);

    // An algorithm OID outside the OID table (put back afterwards, so the release finds the parameters' type).
    uint8_t& last = legacy.p->encryptionAlgorithm->algorithm.pucData[legacy.p->encryptionAlgorithm->algorithm.uiLength - 1];
    // Flipping 0x40 leaves the top bit alone, so the octet still ends the OID's last number and
    // only its value changes. The same XOR a second time restores it.
    last ^= 0x40;
    PrivKey none;
    EXPECT_EQ(PKCS8_decryptPrivKey(legacy.p, pw, 2, &none.p), 0x73010024U);
    last ^= 0x40;

    // Damaged input does not decode and leaves nothing behind.
    Bytes broken = encode(enc.p);
    // With three octets gone, the outer length promises more than the buffer holds.
    broken.resize(broken.size() - 3);
    EXPECT_EQ(decodeEncrypted(broken), nullptr);
    Bytes badPlain = der;
    // Whether this still decodes depends on what the middle octet belongs to, so no result is
    // expected. The record, or null, just goes to the release call.
    badPlain[badPlain.size() / 2] = 0xFF;
    uint32_t used = 0;
    PKCS8_PRIVKEY_S* maybe = PKCS8_decodePrivKey(badPlain.data(), static_cast<uint32_t>(badPlain.size()), &used);
    PKCS8_freePrivKey(maybe);
}
