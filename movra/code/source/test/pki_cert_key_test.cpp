// Certificate-and-key pairs and single-certificate services over openssl-made material: the argument rules, pair
// loading and checks from buffers and files, the CA test and CRL distribution point URIs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "openssl_files.h"
#include "sec_pki_cert_key.h"
#include "sec_pki_error.h"
#include "sec_pki_file.h"
#include "tamsec_osal.h"

namespace {

uint32_t pair(uint32_t code, uint32_t reason) { return (code << 16) | reason; }

// The pairs on the ring, newest first, and the ring emptied.
std::vector<uint32_t> ring() {
    std::vector<uint32_t> out;
    // Reading an error also removes it and 0 means none is left, so the loop empties the ring and
    // the next check starts from nothing.
    for (uint32_t value = SEC_PKI_getlast_error(); value != 0; value = SEC_PKI_getlast_error()) {
        out.push_back(value);
    }
    return out;
}

// A named array because OpensslSuite takes it as a template argument, which a string literal
// cannot be. The steps are joined by && so a failed command ends the script. The leaf certificate
// gets one distribution point with a directory name alone and one with two URIs, plain gets
// neither, and v1 is signed without an extension file.
constexpr char kScript[] =
    "printf '[leaf]\\nbasicConstraints=CA:false\\ncrlDistributionPoints=dp1,dp2\\n[dp1]\\nfullname=dirName:dirsec\\n"
    "[dirsec]\\nCN=crl\\n[dp2]\\nfullname=URI:http://x.test/a.crl,URI:http://x.test/b.crl\\n"
    "[plain]\\nbasicConstraints=CA:false\\n[ca]\\nbasicConstraints=critical,CA:true\\n"
    "[req]\\ndistinguished_name=dn\\n[dn]\\n' > ext.cnf && "
    "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=ca -days 9 -extensions ca -config ext.cnf "
    "-out ca.pem && "
    "mk() { openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout $1.key -subj /CN=$1 "
    "-config ext.cnf -out $1.csr && openssl x509 -req -in $1.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 9 "
    "$2 -out $1.pem; } && "
    "mk leaf '-extfile ext.cnf -extensions leaf' && mk plain '-extfile ext.cnf -extensions plain' && mk v1 '' && "
    "openssl ec -in leaf.key -aes256 -passout pass:s3cret -out leaf.enc && "
    "openssl x509 -in leaf.pem -outform DER -out leaf.der && openssl ec -in leaf.key -outform DER -out leaf.kder";

class PkiCertKey : public movra_test::OpensslSuite<kScript> {
protected:
    static std::string path(const std::string& name) { return files_->path(name); }
    static std::string file(const std::string& name) { return files_->file(name); }
    // Every call rewrites tmp.der, which works because the file is read and decoded before the
    // next call. Returns nullptr when openssl fails; a decoded certificate is the caller's to free
    // with X509_freeCert().
    static X509_CERT_S* cert(const std::string& name) {
        std::string der;
        if (!files_->openssl("x509 -in " + name + " -outform DER -out tmp.der")) {
            return nullptr;
        }
        der = file("tmp.der");
        uint32_t used = 0;
        return X509_decodeCert(reinterpret_cast<const uint8_t*>(der.data()), static_cast<uint32_t>(der.size()), &used);
    }
};

// Needs no certificates, so it stands outside the openssl fixture: the validators are given types,
// pointers and lengths alone.
TEST(PkiCertKeyRules, Validators) {
    const auto* pw = reinterpret_cast<const uint8_t*>("pw");
    const std::string long256(256, 'p');
    const auto* pw256 = reinterpret_cast<const uint8_t*>(long256.data());
    // With options 1 the key arguments no longer count: a PFX key without password is refused at 0
    // and accepted at 1. The password of 256 bytes is too long for a certificate or a PEM key, yet
    // passes with a DER key.
    struct Case {
        const char* name;
        uint32_t certType, keyType;
        const uint8_t* certPw;
        uint32_t certPwLen;
        const uint8_t* keyPw;
        uint32_t keyPwLen;
        int32_t options, result;
    } cases[] = {
        {"PEM pair", 1, 1, nullptr, 0, nullptr, 0, 0, 0},
        {"PFX certificate without password", 4, 1, nullptr, 0, nullptr, 0, 0, -1},
        {"PFX certificate with password", 4, 2, pw, 2, nullptr, 0, 0, 0},
        {"certificate password of 256", 1, 1, pw256, 256, nullptr, 0, 0, -1},
        {"PFX key without password", 1, 4, nullptr, 0, nullptr, 0, 0, -1},
        {"PFX key without password, keys ignored", 1, 4, nullptr, 0, nullptr, 0, 1, 0},
        {"PEM key password of 256", 1, 1, nullptr, 0, pw256, 256, 0, -1},
        {"DER key password of 256", 1, 2, nullptr, 0, pw256, 256, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SEC_PKI_cert_key_common_validation(c.certType, c.keyType, c.certPw, c.certPwLen, c.keyPw, c.keyPwLen,
                                                     c.options),
                  c.result);
    }
    const uint8_t data[] = {1};
    EXPECT_EQ(SEC_PKI_cert_key_buffer_validation(data, 1, 1, data, 1, 2, 0), 0);
    EXPECT_EQ(SEC_PKI_cert_key_buffer_validation(data, 0, 1, data, 1, 2, 0), -1);
    EXPECT_EQ(SEC_PKI_cert_key_buffer_validation(data, 1, 1, nullptr, 0, 2, 0), -1);
    // Key type 9 passes because the key side is ignored; with options 0 the missing key alone was
    // refused above.
    EXPECT_EQ(SEC_PKI_cert_key_buffer_validation(data, 1, 1, nullptr, 0, 9, 1), 0);
    EXPECT_EQ(SEC_PKI_cert_key_buffer_validation(data, 1, 3, data, 1, 2, 0), -1);
    EXPECT_EQ(SEC_PKI_cert_key_file_validation("c", 1, "k", 2, 0), 0);
    EXPECT_EQ(SEC_PKI_cert_key_file_validation("c", 1, nullptr, 2, 0), -1);
    EXPECT_EQ(SEC_PKI_cert_key_file_validation("c", 1, nullptr, 2, 1), 0);
    EXPECT_EQ(SEC_PKI_cert_key_file_validation(nullptr, 1, "k", 2, 0), -1);
    // Pointer and length have to agree: both empty or both set pass, one without the other fails.
    EXPECT_EQ(SEC_PKI_URL_int_validation(nullptr, 0), 0);
    EXPECT_EQ(SEC_PKI_URL_int_validation(data, 1), 0);
    EXPECT_EQ(SEC_PKI_URL_int_validation(nullptr, 1), -1);
    EXPECT_EQ(SEC_PKI_URL_int_validation(data, 0), -1);
}

TEST_F(PkiCertKey, PairsFromBuffersAndFiles) {
    const std::string leafPem = file("leaf.pem"), leafKey = file("leaf.key"), leafEnc = file("leaf.enc");
    const std::string plainKey = file("plain.key"), leafDer = file("leaf.der"), leafKder = file("leaf.kder");
    // For PEM, type 1, the length counts the terminating zero that c_str() guarantees, so a text
    // of 900 characters is passed as 901; DER is passed at its exact size. A null password gives
    // length 0 without reaching strlen().
    auto check = [](const std::string& c, uint32_t ct, const std::string& k, uint32_t kt, const char* pw) {
        return SEC_PKI_CheckPrivateKeyBuffer(
            reinterpret_cast<const uint8_t*>(c.c_str()), static_cast<uint32_t>(c.size() + (ct == 1 ? 1 : 0)), ct,
            nullptr, 0, reinterpret_cast<const uint8_t*>(k.c_str()),
            static_cast<uint32_t>(k.size() + (kt == 1 ? 1 : 0)), kt, reinterpret_cast<const uint8_t*>(pw),
            pw != nullptr ? static_cast<uint32_t>(std::strlen(pw)) : 0);
    };
    EXPECT_EQ(check(leafPem, 1, leafKey, 1, nullptr), 0);
    EXPECT_TRUE(ring().empty());
    EXPECT_EQ(check(leafPem, 1, leafEnc, 1, "s3cret"), 0);
    EXPECT_EQ(check(leafDer, 2, leafKder, 2, nullptr), 0);
    EXPECT_EQ(check(leafPem, 1, plainKey, 1, nullptr), -1);
    // Comparing the whole ring shows that the refusal pushed this one pair and the successful
    // checks before it pushed none.
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(59, 4030)});
    EXPECT_EQ(check(leafPem, 1, leafEnc, 1, "wrong"), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(59, 4028)});
    EXPECT_EQ(check(leafKey, 1, leafKey, 1, nullptr), -1);
    // Only the newest pair is compared, so older ones from reading a key as a certificate may lie
    // beneath it; ring() removes them too.
    EXPECT_EQ(ring().front(), pair(59, 4006));
    EXPECT_EQ(check(leafPem, 3, leafKey, 1, nullptr), -1);
    // A bad type is an argument error, reported under function 17 with reason 3001, and not under
    // 59 like the failures above.
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(17, 3001)});

    EXPECT_EQ(
        SEC_PKI_CheckPrivateKeyFile(path("leaf.pem").c_str(), 1, nullptr, 0, path("leaf.key").c_str(), 1, nullptr, 0),
        0);
    EXPECT_EQ(
        SEC_PKI_CheckPrivateKeyFile(path("leaf.pem").c_str(), 1, nullptr, 0, path("none.key").c_str(), 1, nullptr, 0),
        -1);
    // The reason tells which file failed: 4027 for the key, 4015 for the certificate.
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(56, 4027)});
    EXPECT_EQ(
        SEC_PKI_CheckPrivateKeyFile(path("none.pem").c_str(), 1, nullptr, 0, path("leaf.key").c_str(), 1, nullptr, 0),
        -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(56, 4015)});

    // The loader keeps certificate and key in the entry; with keys ignored, the certificate alone.
    SEC_PKI_CERT_KEY_INPUT_S input = {};
    input.pucCert = reinterpret_cast<uint8_t*>(const_cast<char*>(leafPem.c_str()));
    input.uiCertLen = static_cast<uint32_t>(leafPem.size() + 1);
    input.uiCertType = 1;
    input.pucKey = reinterpret_cast<uint8_t*>(const_cast<char*>(leafKey.c_str()));
    input.uiKeyLen = static_cast<uint32_t>(leafKey.size() + 1);
    input.uiKeyType = 1;
    SEC_PKI_CERT_KEY_URL_S entry = {};
    ASSERT_EQ(SEC_PKI_Load_cert_and_key_from_buffers(&input, &entry, 0), 0);
    EXPECT_NE(entry.pstExtndCert, nullptr);
    EXPECT_NE(entry.pstPrivKey, nullptr);
    SEC_PKI_X509_freeCertExtended(entry.pstExtndCert);
    // After a load the entry's certificate and key belong to the test, and each has its own free
    // function.
    CRYPT_PKEY_free(entry.pstPrivKey);
    input.pucKey = nullptr;
    input.uiKeyLen = 0;
    ASSERT_EQ(SEC_PKI_Load_cert_and_key_from_buffers(&input, &entry, SEC_PKI_IGNORE_PVT_KEY), 0);
    // The entry was not cleared between the loads and still held the freed key's address, so
    // nullptr here shows that the loader resets the field when keys are ignored.
    EXPECT_EQ(entry.pstPrivKey, nullptr);
    SEC_PKI_X509_freeCertExtended(entry.pstExtndCert);
}

TEST_F(PkiCertKey, CaTest) {
    X509_CERT_S* ca = cert("ca.pem");
    X509_CERT_S* leaf = cert("plain.pem");
    X509_CERT_S* v1 = cert("v1.pem");
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(leaf, nullptr);
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(SEC_PKI_isCACert(ca), 0);
    // The certificate made without an extension file counts as a CA, while plain.pem is refused
    // for its CA:false. The ring check below also shows that both accepted calls pushed nothing.
    EXPECT_EQ(SEC_PKI_isCACert(v1), 0);
    EXPECT_EQ(SEC_PKI_isCACert(leaf), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(115, 4051)});
    EXPECT_EQ(SEC_PKI_isCACert(nullptr), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(115, 3001)});
    X509_freeCert(ca);
    X509_freeCert(leaf);
    X509_freeCert(v1);
}

TEST_F(PkiCertKey, DistributionPointUris) {
    X509_CERT_S* leaf = cert("leaf.pem");
    X509_CERT_S* plain = cert("plain.pem");
    ASSERT_NE(leaf, nullptr);
    ASSERT_NE(plain, nullptr);
    SEC_List_S* uris = nullptr;
    // The point that holds only a directory name adds nothing to the list; the two URIs of the
    // other come out in the order the certificate has them.
    ASSERT_EQ(SEC_PKI_extractCDPFromCert(leaf, &uris), 0);
    std::vector<std::string> texts;
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(uris); node != nullptr; node = SEC_LIST_getNextNode(uris, node)) {
        auto* buffer = static_cast<SEC_PKI_DATA_BUF_S*>(SEC_LIST_getData(node));
        // Built from pointer and length, so the text does not have to end in a zero.
        texts.emplace_back(reinterpret_cast<char*>(buffer->pucData), buffer->uiDataLen);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"http://x.test/a.crl", "http://x.test/b.crl"}));
    SEC_LIST_deleteAll(uris, [](void* b) { SEC_PKI_freeDataBuf(static_cast<SEC_PKI_DATA_BUF_S*>(b)); });
    tamsec_free(uris);

    // Set to nullptr again because the old list is freed; the check after the call then shows that
    // a refusal leaves no list behind.
    uris = nullptr;
    EXPECT_EQ(SEC_PKI_extractCDPFromCert(plain, &uris), -1);
    EXPECT_EQ(uris, nullptr);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(110, 4045)});
    EXPECT_EQ(SEC_PKI_extractCDPFromCert(nullptr, &uris), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(110, 3001)});
    X509_freeCert(leaf);
    X509_freeCert(plain);
}

}  // namespace
