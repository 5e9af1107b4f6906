// Certificate and key files made by the openssl command read back through the file and buffer readers, with
// every argument rule and the error pairs they push.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cert_test_util.h"
#include "openssl_files.h"
#include "sec_cid.h"
#include "sec_log.h"
#include "sec_pem.h"
#include "sec_pkcs7.h"
#include "sec_pki_cert_key.h"
#include "sec_pkey.h"
#include "sec_pki_error.h"
#include "sec_pki_file.h"
#include "sec_x509.h"
#include "tamsec_osal.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::writeFile;

uint32_t pair(uint32_t code, uint32_t reason) { return (code << 16) | reason; }

// The pairs on the calling thread's ring, newest first.
std::vector<uint32_t> ring() {
    std::vector<uint32_t> out;
    for (uint32_t value = SEC_PKI_getlast_error(); value != 0; value = SEC_PKI_getlast_error()) {
        out.push_back(value);
    }
    return out;
}

struct CertList {
    SEC_List_S* list = nullptr;
    ~CertList() {
        if (list != nullptr) {
            SEC_LIST_deleteAll(list, [](void* cert) { X509_freeCert(static_cast<X509_CERT_S*>(cert)); });
            tamsec_free(list);
        }
    }
    std::vector<std::string> ders() const {
        std::vector<std::string> out;
        for (SEC_ListNode_S* node = SEC_LIST_firstNode(list); node != nullptr;
             node = SEC_LIST_getNextNode(list, node)) {
            uint32_t length = 0;
            uint8_t* der = X509_encodeCert(static_cast<X509_CERT_S*>(SEC_LIST_getData(node)), &length);
            out.emplace_back(reinterpret_cast<char*>(der), length);
            tamsec_free(der);
        }
        return out;
    }
};

// A root, an intermediate and a leaf made once for the suite: chain.pem (leaf, intermediate, root), each as
// <name>.der, and the leaf's key.
constexpr char kChainScript[] =
    "openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -subj /CN=root -days 30 -out root.pem "
    "-addext basicConstraints=critical,CA:true && "
    "openssl req -newkey rsa:2048 -nodes -keyout inter.key -subj /CN=inter -out inter.csr && "
    "printf 'basicConstraints=critical,CA:true\\n' > ca.ext && "
    "openssl x509 -req -in inter.csr -CA root.pem -CAkey root.key -CAcreateserial -days 30 -extfile ca.ext "
    "-out inter.pem && "
    "openssl ecparam -name prime256v1 -genkey -noout -out leaf.key && "
    "openssl req -new -key leaf.key -subj /CN=leaf -out leaf.csr && "
    "openssl x509 -req -in leaf.csr -CA inter.pem -CAkey inter.key -CAcreateserial -days 30 -out leaf.pem && "
    "cat leaf.pem inter.pem root.pem > chain.pem && "
    "for n in root inter leaf; do openssl x509 -in $n.pem -outform DER -out $n.der; done";

class PkiFile : public movra_test::OpensslSuite<kChainScript> {};

TEST_F(PkiFile, PemChainReadsInFileOrder) {
    CertList certs;
    ASSERT_EQ(SEC_PKI_readCertFromFile(path("chain.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0, &certs.list), 0)
        << std::hex << (ring().empty() ? 0 : ring()[0]);
    ASSERT_NE(certs.list, nullptr);
    EXPECT_EQ(certs.ders(), (std::vector<std::string>{file("leaf.der"), file("inter.der"), file("root.der")}));
    EXPECT_TRUE(ring().empty());

    // Written back as one text, it is openssl's file again.
    char* text = pem_encodeCertList(certs.list);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), file("chain.pem"));
    tamsec_free(text);
}

TEST_F(PkiFile, DerFileHoldsOneCertificate) {
    CertList certs;
    ASSERT_EQ(SEC_PKI_readCertFromFile(path("inter.der").c_str(), SEC_PKI_FILETYPE_ASN1, nullptr, 0, &certs.list), 0);
    EXPECT_EQ(certs.ders(), std::vector<std::string>{file("inter.der")});
    // A PEM file read as DER is no certificate.
    SEC_List_S* none = nullptr;
    EXPECT_EQ(SEC_PKI_readCertFromFile(path("inter.pem").c_str(), SEC_PKI_FILETYPE_ASN1, nullptr, 0, &none), -1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ring(), (std::vector<uint32_t>{pair(81, 4006)}));
}

TEST_F(PkiFile, RefusalsPushTheirPairs) {
    ASSERT_TRUE(writeFile(path("empty.pem"), ""));
    std::string damaged = file("chain.pem");
    damaged[damaged.find("-----END CERTIFICATE-----") - 10] = '*';
    ASSERT_TRUE(writeFile(path("damaged.pem"), damaged));
    ASSERT_TRUE(writeFile(path("keyonly.pem"), file("leaf.key")));
    const std::string pw256(256, 'p');
    struct Case {
        const char* name;
        std::string file;
        uint32_t type;
        const char* password;
        uint32_t passwordLength;
        std::vector<uint32_t> pushed;  // newest first
    } cases[] = {
        {"empty file", "empty.pem", SEC_PKI_FILETYPE_PEM, nullptr, 0, {pair(114, 4015)}},
        {"missing file", "none.pem", SEC_PKI_FILETYPE_PEM, nullptr, 0, {pair(114, 4015)}},
        {"type 3", "chain.pem", 3, nullptr, 0, {pair(114, 3001)}},
        {"type 0", "chain.pem", 0, nullptr, 0, {pair(114, 3001)}},
        {"PEM password of 256", "chain.pem", SEC_PKI_FILETYPE_PEM, pw256.c_str(), 256, {pair(114, 3001)}},
        {"PFX without password", "chain.pem", SEC_PKI_FILETYPE_PFX, nullptr, 0, {pair(114, 3001)}},
        {"PFX empty password", "chain.pem", SEC_PKI_FILETYPE_PFX, "", 0, {pair(114, 3001)}},
        {"PFX password of 256", "chain.pem", SEC_PKI_FILETYPE_PFX, pw256.c_str(), 256, {pair(114, 3001)}},
        {"PEM holding a key only", "keyonly.pem", SEC_PKI_FILETYPE_PEM, nullptr, 0, {pair(81, 4006)}},
        {"damaged block", "damaged.pem", SEC_PKI_FILETYPE_PEM, nullptr, 0, {pair(81, 4006)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SEC_List_S* list = reinterpret_cast<SEC_List_S*>(0x1);
        EXPECT_EQ(SEC_PKI_readCertFromFile(path(c.file).c_str(), c.type, reinterpret_cast<const uint8_t*>(c.password),
                                           c.passwordLength, &list),
                  -1);
        EXPECT_EQ(list, reinterpret_cast<SEC_List_S*>(0x1));
        EXPECT_EQ(ring(), c.pushed);
    }
    EXPECT_EQ(SEC_PKI_readCertFromFile(nullptr, SEC_PKI_FILETYPE_PEM, nullptr, 0, nullptr), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(114, 3001)});
}

TEST_F(PkiFile, SignaturesAbove4096BitsRefuseTheWholeFile) {
    // The root with a 4097-bit and with a 4096-bit signature value (the reader checks the size, not the value).
    const std::string big = movra_test::certPem(movra_test::withSignatureBits(file("root.der"), 4097));
    const std::string limit = movra_test::certPem(movra_test::withSignatureBits(file("root.der"), 4096));
    ASSERT_FALSE(big.empty());
    ASSERT_FALSE(limit.empty());
    ASSERT_TRUE(writeFile(path("big.pem"), file("leaf.pem") + big));
    ASSERT_TRUE(writeFile(path("limit.pem"), file("leaf.pem") + limit));
    SEC_List_S* list = nullptr;
    EXPECT_EQ(SEC_PKI_readCertFromFile(path("big.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0, &list), -1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(81, 4025)});
    CertList certs;
    EXPECT_EQ(SEC_PKI_readCertFromFile(path("limit.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0, &certs.list), 0);
    EXPECT_EQ(certs.ders().size(), 2U);
}

// PFX files of the openssl command: the legacy one (SHA-1 MAC, RC2/3DES) opens, the default one (SHA-256 MAC,
// AES) is refused at the MAC check.
class PkiPfx : public PkiFile {
protected:
    static void SetUpTestSuite() {
        PkiFile::SetUpTestSuite();
        ASSERT_TRUE(openssl("pkcs12 -export -legacy -in chain.pem -inkey leaf.key -passout pass:password -out "
                            "legacy.p12"));
        ASSERT_TRUE(openssl("pkcs12 -export -legacy -nokeys -in chain.pem -passout pass:password -out certs.p12"));
        ASSERT_TRUE(openssl("pkcs12 -export -in chain.pem -inkey leaf.key -passout pass:password -out default.p12"));
    }
    static const uint8_t* pw(const char* text) { return reinterpret_cast<const uint8_t*>(text); }
    static SEC_PKEY_S* key(const std::string& bytes, const char* password) {
        return SEC_PKI_loadKeyFromBuffer(reinterpret_cast<const uint8_t*>(bytes.data()),
                                         static_cast<uint32_t>(bytes.size()), SEC_PKI_FILETYPE_PFX, pw(password),
                                         password != nullptr ? static_cast<uint32_t>(std::strlen(password)) : 0,
                                         0);
    }
};

TEST_F(PkiPfx, LegacyFileGivesItsCertificatesAndKey) {
    CertList certs;
    ASSERT_EQ(SEC_PKI_readCertFromFile(path("legacy.p12").c_str(), SEC_PKI_FILETYPE_PFX, pw("password"), 8,
                                       &certs.list),
              0);
    std::vector<std::string> ders = certs.ders();
    ASSERT_EQ(ders.size(), 3U);
    EXPECT_EQ(ders[0], file("leaf.der"));
    EXPECT_TRUE(ring().empty());

    SEC_PKEY_S* fromPfx = key(file("legacy.p12"), "password");
    ASSERT_NE(fromPfx, nullptr);
    CRYPT_PKEY_free(fromPfx);
    // The key belongs to the first certificate: the pair check loads both from the file.
    EXPECT_EQ(SEC_PKI_CheckPrivateKeyFile(path("legacy.p12").c_str(), SEC_PKI_FILETYPE_PFX, pw("password"), 8,
                                          path("legacy.p12").c_str(), SEC_PKI_FILETYPE_PFX, pw("password"), 8),
              0);
    EXPECT_EQ(SEC_PKI_CheckPrivateKeyFile(path("leaf.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0,
                                          path("legacy.p12").c_str(), SEC_PKI_FILETYPE_PFX, pw("password"), 8),
              0);
}

TEST_F(PkiPfx, RefusalsPushTheirPairs) {
    // The MAC's last byte sits before the salt (04 08 + 8 bytes) and the iteration count (02 02 08 00).
    std::string tampered = file("legacy.p12");
    tampered[tampered.size() - 15] ^= 0x01;
    ASSERT_TRUE(writeFile(path("tampered.p12"), tampered));
    struct Case {
        const char* name;
        const char* file;
        const char* password;
        std::vector<uint32_t> pushed;  // newest first
    } cases[] = {
        {"wrong password", "legacy.p12", "wrong", {pair(81, 4006), pair(24, 4012)}},
        {"changed MAC", "tampered.p12", "password", {pair(81, 4006), pair(24, 4012)}},
        {"SHA-256 MAC of the default export", "default.p12", "password", {pair(81, 4006), pair(24, 4012)}},
        {"not a PFX", "leaf.der", "password", {pair(81, 4006), pair(24, 4008)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SEC_List_S* list = nullptr;
        EXPECT_EQ(SEC_PKI_readCertFromFile(path(c.file).c_str(), SEC_PKI_FILETYPE_PFX, pw(c.password),
                                           static_cast<uint32_t>(std::strlen(c.password)), &list),
                  -1);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(ring(), c.pushed);
        // The key path checks the same MAC: a changed file or a wrong password yields no key.
        EXPECT_EQ(key(file(c.file), c.password), nullptr);
        ring();
    }
    EXPECT_EQ(key(file("legacy.p12"), nullptr), nullptr);
    EXPECT_EQ(key(file("certs.p12"), "password"), nullptr);
    CertList certs;
    EXPECT_EQ(SEC_PKI_readCertFromFile(path("certs.p12").c_str(), SEC_PKI_FILETYPE_PFX, pw("password"), 8,
                                       &certs.list),
              0);
    EXPECT_EQ(certs.ders().size(), 3U);
}

TEST_F(PkiPfx, PublishedFilesOpen) {
    const std::string dir = "/usr/lib/python3/dist-packages/cryptography_vectors/";
    struct Case {
        const char* file;
        const char* password;
        size_t certs;
        bool key;
    } cases[] = {
        {"pkcs12/cert-rc2-key-3des.p12", "cryptography", 1, true},
        {"pkcs12/cert-none-key-none.p12", "cryptography", 1, true},
        {"pkcs12/cert-key-aes256cbc.p12", "cryptography", 1, true},
        {"pkcs12/no-cert-key-aes256cbc.p12", "cryptography", 0, true},
        {"x509/PKITS_data/pkcs12/ValidCertificatePathTest1EE.p12", "password", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = readFile(dir + c.file);
        ASSERT_FALSE(bytes.empty());
        CertList certs;
        EXPECT_EQ(SEC_PKI_readCertFromFile((dir + c.file).c_str(), SEC_PKI_FILETYPE_PFX, pw(c.password),
                                           static_cast<uint32_t>(std::strlen(c.password)), &certs.list),
                  c.certs > 0 ? 0 : -1);
        EXPECT_EQ(certs.ders().size(), c.certs);
        ring();
        SEC_PKEY_S* found = key(bytes, c.password);
        EXPECT_EQ(found != nullptr, c.key);
        CRYPT_PKEY_free(found);
    }
}

TEST_F(PkiFile, Pkcs7PemRowReadsAndWritesOpensslText) {
    ASSERT_TRUE(openssl("crl2pkcs7 -nocrl -certfile chain.pem -out chain.p7"));
    const std::string text = file("chain.p7");
    auto* message = static_cast<PKCS7_MSG_S*>(PEM_decode(text.c_str(), PEM_OBJTYPE_PKCS7, nullptr, 0));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(PKCS7_getContentType(message), static_cast<int32_t>(CID_PKCS7_SIGNEDDATA));
    SEC_List_S* certs = PKCS7_extractCertList(message);
    ASSERT_NE(certs, nullptr);
    EXPECT_EQ(certs->count, 3);
    PKCS7_freeCertList(certs);
    char* ours = PEM_encode(message, PEM_OBJTYPE_PKCS7, 1, 0, nullptr, 0);
    PEM_freeObject(message, PEM_OBJTYPE_PKCS7);
    ASSERT_NE(ours, nullptr);
    ASSERT_EQ(std::string(ours).rfind("-----BEGIN PKCS7-----\n", 0), 0U);
    ASSERT_TRUE(writeFile(path("ours.p7"), ours));
    tamsec_free(ours);
    ASSERT_TRUE(openssl("pkcs7 -in ours.p7 -print_certs -out printed.pem"));
    const std::string printed = file("printed.pem");
    size_t blocks = 0;
    for (size_t at = printed.find("BEGIN CERTIFICATE"); at != std::string::npos;
         at = printed.find("BEGIN CERTIFICATE", at + 1)) {
        ++blocks;
    }
    EXPECT_EQ(blocks, 3U);
}

TEST_F(PkiFile, PemTextAboveTheLimitGivesNoList) {
    std::string padded = file("chain.pem") + std::string(262145, '\n');
    ASSERT_TRUE(writeFile(path("padded.pem"), padded));
    SEC_List_S* list = nullptr;
    EXPECT_EQ(SEC_PKI_readCertFromFile(path("padded.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0, &list), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(81, 4006)});
    ASSERT_EQ(TAMSEC_setPemMaxSize(600000), 0U);
    CertList certs;
    EXPECT_EQ(SEC_PKI_readCertFromFile(path("padded.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0, &certs.list), 0);
    EXPECT_EQ(certs.ders().size(), 3U);
    TAMSEC_setPemMaxSize(0);
}

struct Key {
    SEC_PKEY_S* key = nullptr;
    ~Key() { CRYPT_PKEY_free(key); }
};

Key loadKey(const std::string& bytes, uint32_t type, const char* password, uint32_t algorithm) {
    Key k;
    k.key =
        SEC_PKI_loadKeyFromBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                                  type, reinterpret_cast<const uint8_t*>(password),
                                  password != nullptr ? static_cast<uint32_t>(std::strlen(password)) : 0, algorithm);
    return k;
}

TEST_F(PkiFile, KeysFromBuffersByLabelPriority) {
    ASSERT_TRUE(openssl("rsa -in root.key -traditional -out root.rsa"));
    ASSERT_TRUE(openssl("pkcs8 -topk8 -in leaf.key -v2 aes-256-cbc -passout pass:s3cret -out leaf.p8"));
    ASSERT_TRUE(openssl("ec -in leaf.key -outform DER -out leaf.key.der"));
    const std::string ec = file("leaf.key");
    const std::string rsa = file("root.rsa");
    const std::string pkcs8 = file("root.key");  // openssl's "PRIVATE KEY"
    struct Case {
        const char* name;
        std::string text;
        uint32_t type;
        const char* password;
        uint32_t algorithm;
        uint32_t kind;  // 0: no key
    } cases[] = {
        {"EC block then RSA block", ec + rsa, SEC_PKI_FILETYPE_PEM, nullptr, 0, CID_RSA},
        {"PKCS#8 block then RSA block", pkcs8 + rsa, SEC_PKI_FILETYPE_PEM, nullptr, 0, CID_RSA},
        {"PKCS#8 alone", pkcs8, SEC_PKI_FILETYPE_PEM, nullptr, 0, CID_RSA},
        {"EC alone", ec, SEC_PKI_FILETYPE_PEM, nullptr, 0, CID_ECKEY},
        {"encrypted PKCS#8", file("leaf.p8"), SEC_PKI_FILETYPE_PEM, "s3cret", 0, CID_ECKEY},
        {"encrypted PKCS#8, wrong password", file("leaf.p8"), SEC_PKI_FILETYPE_PEM, "secret", 0, 0},
        {"encrypted PKCS#8, no password", file("leaf.p8"), SEC_PKI_FILETYPE_PEM, nullptr, 0, 0},
        {"certificate only", file("leaf.pem"), SEC_PKI_FILETYPE_PEM, nullptr, 0, 0},
        {"DER EC key as EC", file("leaf.key.der"), SEC_PKI_FILETYPE_ASN1, nullptr, CID_ECKEY, CID_ECKEY},
        {"DER EC key as RSA", file("leaf.key.der"), SEC_PKI_FILETYPE_ASN1, nullptr, CID_RSA, 0},
        {"DER key of algorithm 40", file("leaf.key.der"), SEC_PKI_FILETYPE_ASN1, nullptr, 40, 0},
        {"type 3", ec, 3, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Key k = loadKey(c.text, c.type, c.password, c.algorithm);
        if (c.kind == 0) {
            EXPECT_EQ(k.key, nullptr);
        } else {
            ASSERT_NE(k.key, nullptr);
            EXPECT_EQ(k.key->ulAlgId, c.kind);
        }
    }
    // A text without terminator is read from a copy; one above the PEM limit is refused.
    std::string unterminated = rsa;
    Key fromCopy = loadKey(unterminated, SEC_PKI_FILETYPE_PEM, nullptr, 0);
    EXPECT_NE(fromCopy.key, nullptr);
    Key tooLong = loadKey(rsa + std::string(262145, '\n'), SEC_PKI_FILETYPE_PEM, nullptr, 0);
    EXPECT_EQ(tooLong.key, nullptr);
}

}  // namespace
