// Extended certificates over openssl-made certificates with chosen extensions: the cache rules, references and
// copies, key checks, and the buffer readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn_test_util.h"
#include "openssl_files.h"
#include "sec_cid.h"
#include "sec_pki_error.h"
#include "sec_pki_extnd.h"
#include "sec_pki_file.h"
#include "tamsec_osal.h"

namespace {

uint32_t lastPair() {
    uint32_t newest = SEC_PKI_getlast_error();
    while (SEC_PKI_getlast_error() != 0) {
    }
    return newest;
}

// Certificates signed by one CA key, each with the extensions of its section in ext.cnf.
constexpr char kScript[] =
    "printf '"
    "[ca]\\nbasicConstraints=critical,CA:true,pathlen:2\\nkeyUsage=critical,keyCertSign,cRLSign\\n"
    "subjectKeyIdentifier=hash\\n"
    "[leaf]\\nbasicConstraints=CA:false\\nkeyUsage=digitalSignature,keyEncipherment\\n"
    "extendedKeyUsage=serverAuth,clientAuth,OCSPSigning,1.2.3.4\\nsubjectAltName=critical,DNS:leaf.test\\n"
    "subjectKeyIdentifier=hash\\nauthorityKeyIdentifier=keyid\\n"
    "[odd]\\nbasicConstraints=CA:false,pathlen:2\\nkeyUsage=keyAgreement,decipherOnly\\n"
    "certificatePolicies=critical,1.2.3.5\\nfreshestCRL=URI:http://crl.test/delta.crl\\n"
    "[none]\\nsubjectKeyIdentifier=none\\n"
    "' > ext.cnf && "
    "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=ca -days 9 -extensions ca -config ext.cnf "
    "-out ca.pem 2>/dev/null || "
    "(printf '[req]\\ndistinguished_name=dn\\n[dn]\\n' >> ext.cnf && "
    "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=ca -days 9 -extensions ca -config ext.cnf "
    "-out ca.pem) && "
    "mk() { openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout $1.key -subj /CN=$1 "
    "-config ext.cnf -out $1.csr && openssl x509 -req -in $1.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 9 "
    "$2 -out $1.pem; } && "
    "mk leaf '-extfile ext.cnf -extensions leaf' && mk odd '-extfile ext.cnf -extensions odd' && mk v1 '' && "
    "openssl x509 -req -in leaf.csr -signkey leaf.key -days 9 -out again.pem && "
    "cat leaf.pem ca.pem > chain.pem && openssl x509 -in leaf.pem -outform DER -out leaf.der && "
    "openssl x509 -in leaf.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' > leaf.sha1";

class PkiExtnd : public movra_test::OpensslSuite<kScript> {
protected:
    // The extended certificate of a PEM file's first certificate, cache filled.
    static SEC_PKI_X509_CERT_EXTND_S* load(const std::string& name) {
        std::string text = files_->file(name);
        SEC_PKI_X509_CERT_EXTND_S* extnd =
            SEC_PKI_loadCert(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(text.size() + 1),
                             SEC_PKI_FILETYPE_PEM, nullptr, 0);
        if (extnd != nullptr && SEC_PKI_x509_cacheExtns(extnd) != 0) {
            SEC_PKI_X509_freeCertExtended(extnd);
            return nullptr;
        }
        return extnd;
    }
};

struct Extnd {
    SEC_PKI_X509_CERT_EXTND_S* p;
    explicit Extnd(SEC_PKI_X509_CERT_EXTND_S* e) : p(e) {}
    ~Extnd() { SEC_PKI_X509_freeCertExtended(p); }
    Extnd(const Extnd&) = delete;
    Extnd& operator=(const Extnd&) = delete;
};

TEST_F(PkiExtnd, CacheRules) {
    struct Case {
        const char* file;
        uint32_t flags;
        int32_t pathLen;
        uint32_t keyUsage;
        uint32_t xKeyUsage;
        bool skid, akid;
    } cases[] = {
        {"ca.pem", SEC_PKI_EXFLAG_BCONS | SEC_PKI_EXFLAG_KUSAGE | SEC_PKI_EXFLAG_CA | SEC_PKI_EXFLAG_SI, 2, 0x06, 0,
         true, false},
        {"leaf.pem", SEC_PKI_EXFLAG_BCONS | SEC_PKI_EXFLAG_KUSAGE | SEC_PKI_EXFLAG_XKUSAGE, -1, 0xA0,
         SEC_PKI_XKU_SSL_SERVER | SEC_PKI_XKU_SSL_CLIENT | SEC_PKI_XKU_OCSP_SIGN, true, true},
        {"odd.pem",
         SEC_PKI_EXFLAG_BCONS | SEC_PKI_EXFLAG_KUSAGE | SEC_PKI_EXFLAG_INVALID | SEC_PKI_EXFLAG_CRITICAL |
             SEC_PKI_EXFLAG_FRESHEST,
         0, 0x8008, 0, true, true},  // openssl adds both key identifiers by default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Extnd e(load(c.file));
        ASSERT_NE(e.p, nullptr) << std::hex << lastPair();
        EXPECT_EQ(e.p->uiExFlags, c.flags | SEC_PKI_EXFLAG_SET);
        EXPECT_EQ(e.p->iPathLen, c.pathLen);
        EXPECT_EQ(e.p->uiKeyUsage, c.keyUsage);
        EXPECT_EQ(e.p->uiXKeyUsage, c.xKeyUsage);
        EXPECT_EQ(e.p->pstSkid != nullptr, c.skid);
        EXPECT_EQ(e.p->pstAkid != nullptr, c.akid);
        EXPECT_EQ(SEC_PKI_x509_cacheExtns(e.p), 0);  // filled once
    }
    // openssl's SHA-1 fingerprint.
    Extnd leaf(load("leaf.pem"));
    ASSERT_NE(leaf.p, nullptr);
    std::string hex = movra_test::toHex(leaf.p->aucCertHash, 20);
    std::string plain;
    for (char ch : hex) {
        if (ch != ' ') {
            plain += ch;
        }
    }
    EXPECT_EQ(plain + "\n", files_->file("leaf.sha1"));
    EXPECT_EQ(SEC_PKI_x509_cacheExtns(nullptr), -2);
}

TEST_F(PkiExtnd, VersionOneReadsNoExtension) {
    Extnd e(load("v1.pem"));
    ASSERT_NE(e.p, nullptr);
    if (X509_getVersion(e.p->pstCert) != 0) {
        GTEST_SKIP() << "this openssl writes version 3 certificates without extensions";
    }
    EXPECT_EQ(e.p->uiExFlags, static_cast<uint32_t>(SEC_PKI_EXFLAG_V1 | SEC_PKI_EXFLAG_SET));
    EXPECT_EQ(e.p->iPathLen, 0);
}

TEST_F(PkiExtnd, ReferencesCopiesAndKeys) {
    Extnd leaf(load("leaf.pem"));
    ASSERT_NE(leaf.p, nullptr);
    EXPECT_EQ(SEC_PKI_X509_refCertExtnd(leaf.p), leaf.p);
    EXPECT_EQ(leaf.p->iRefCount, 2);
    SEC_PKI_X509_freeCertExtended(leaf.p);
    EXPECT_EQ(leaf.p->iRefCount, 1);

    Extnd copy(SEC_PKI_X509_dupCertExtnd(leaf.p));
    ASSERT_NE(copy.p, nullptr);
    EXPECT_NE(copy.p->pstCert, leaf.p->pstCert);
    EXPECT_EQ(copy.p->uiExFlags, leaf.p->uiExFlags);
    EXPECT_EQ(SEC_PKI_x509_cert_compare(copy.p, leaf.p), 0);
    ASSERT_NE(copy.p->pstAkid, nullptr);

    Extnd shared(SEC_PKI_X509_createCertExtnd(leaf.p->pstCert));
    ASSERT_NE(shared.p, nullptr);
    EXPECT_EQ(shared.p->pstCert, leaf.p->pstCert);
    EXPECT_EQ(leaf.p->pstCert->refCount, 2);
    Extnd deep(SEC_PKI_X509_createCertExtndDup(leaf.p->pstCert));
    ASSERT_NE(deep.p, nullptr);
    EXPECT_NE(deep.p->pstCert, leaf.p->pstCert);
    EXPECT_EQ(SEC_PKI_X509_createCertExtnd(nullptr), nullptr);
    EXPECT_EQ(lastPair(), (25U << 16) | 3001U);

    SEC_PKEY_S* pub = SEC_PKI_X509_getPubKeyExtnd(leaf.p);
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(pub->ulAlgId, static_cast<uint32_t>(CID_ECKEY));
    EXPECT_EQ(SEC_PKI_X509_getPubKeyExtnd(leaf.p), pub);  // kept
    CRYPT_PKEY_free(pub);
    CRYPT_PKEY_free(pub);

    std::string leafKey = files_->file("leaf.key");
    std::string oddKey = files_->file("odd.key");
    SEC_PKEY_S* own =
        SEC_PKI_loadKeyFromBuffer(reinterpret_cast<const uint8_t*>(leafKey.c_str()),
                                  static_cast<uint32_t>(leafKey.size()), SEC_PKI_FILETYPE_PEM, nullptr, 0, 0);
    SEC_PKEY_S* other =
        SEC_PKI_loadKeyFromBuffer(reinterpret_cast<const uint8_t*>(oddKey.c_str()),
                                  static_cast<uint32_t>(oddKey.size()), SEC_PKI_FILETYPE_PEM, nullptr, 0, 0);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(SEC_PKI_check_key_cert_match(leaf.p, own), 0);
    EXPECT_NE(SEC_PKI_check_key_cert_match(leaf.p, other), 0);
    CRYPT_PKEY_free(own);
    CRYPT_PKEY_free(other);

    Extnd again(load("again.pem"));
    Extnd odd(load("odd.pem"));
    ASSERT_NE(again.p, nullptr);
    ASSERT_NE(odd.p, nullptr);
    EXPECT_EQ(SEC_PKI_x509_check_same_pubkey(leaf.p->pstCert, again.p->pstCert), 0);
    EXPECT_EQ(SEC_PKI_x509_check_same_pubkey(leaf.p->pstCert, odd.p->pstCert), 1);
    EXPECT_EQ(SEC_PKI_x509_check_same_pubkey(leaf.p->pstCert, nullptr), -1);
    EXPECT_NE(SEC_PKI_x509_cert_compare(leaf.p, again.p), 0);
}

TEST_F(PkiExtnd, KeyTypesAndSignatureSize) {
    Extnd leaf(load("leaf.pem"));
    Extnd ca(load("ca.pem"));
    ASSERT_NE(leaf.p, nullptr);
    EXPECT_EQ(SEC_PKI_cert_type(leaf.p, 0), 0);
    EXPECT_EQ(SEC_PKI_cert_type(ca.p, 0), 0);
    EXPECT_EQ(SEC_PKI_cert_type(leaf.p, CID_DSA), 0);
    EXPECT_EQ(SEC_PKI_cert_type(leaf.p, CID_MD5), -1);
    EXPECT_EQ(SEC_PKI_check_cert(leaf.p), 0);
    // A signature of 4097 bits (the check counts bits, not validity).
    uint32_t saved = leaf.p->pstCert->signatureValue.uiBitCount;
    leaf.p->pstCert->signatureValue.uiBitCount = 4097;
    EXPECT_EQ(SEC_PKI_check_cert(leaf.p), -1);
    EXPECT_EQ(lastPair(), (138U << 16) | 4025U);
    leaf.p->pstCert->signatureValue.uiBitCount = 4096;
    EXPECT_EQ(SEC_PKI_check_cert(leaf.p), 0);
    leaf.p->pstCert->signatureValue.uiBitCount = saved;
}

TEST_F(PkiExtnd, BufferReaders) {
    std::string chain = files_->file("chain.pem");
    SEC_List_S* list =
        SEC_PKI_getExtndCertFromBuffer(reinterpret_cast<const uint8_t*>(chain.c_str()),
                                       static_cast<uint32_t>(chain.size() + 1), SEC_PKI_FILETYPE_PEM, nullptr, 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);
    Extnd leaf(load("leaf.pem"));
    auto* first = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(SEC_LIST_getData(SEC_LIST_firstNode(list)));
    ASSERT_EQ(SEC_PKI_x509_cacheExtns(first), 0);
    EXPECT_EQ(SEC_PKI_x509_cert_compare(first, leaf.p), 0);
    EXPECT_EQ(first->pstCert->refCount, 1);
    SEC_LIST_deleteAll(list,
                       [](void* e) { SEC_PKI_X509_freeCertExtended(static_cast<SEC_PKI_X509_CERT_EXTND_S*>(e)); });
    tamsec_free(list);

    std::string der = files_->file("leaf.der");
    Extnd one(SEC_PKI_loadCert(reinterpret_cast<const uint8_t*>(der.data()), static_cast<uint32_t>(der.size()),
                               SEC_PKI_FILETYPE_ASN1, nullptr, 0));
    ASSERT_NE(one.p, nullptr);
    ASSERT_EQ(SEC_PKI_x509_cacheExtns(one.p), 0);
    EXPECT_EQ(SEC_PKI_x509_cert_compare(one.p, leaf.p), 0);

    const uint8_t junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    EXPECT_EQ(SEC_PKI_getExtndCertFromBuffer(junk, sizeof(junk), SEC_PKI_FILETYPE_ASN1, nullptr, 0), nullptr);
    EXPECT_EQ(lastPair(), (19U << 16) | 4001U);
    EXPECT_EQ(SEC_PKI_loadCert(junk, sizeof(junk), SEC_PKI_FILETYPE_PEM, nullptr, 0), nullptr);
    EXPECT_EQ(lastPair(), (19U << 16) | 4001U);
}

TEST(PkiExtndInputs, ValidationAndErrorClassification) {
    int holder = 0;
    const char* name = "file.pem";
    const std::string pw256(256, 'p');
    const auto* pw = reinterpret_cast<const uint8_t*>("pw");
    struct Case {
        const char* name;
        const void* holder;
        const void* cert;
        uint32_t length, type;
        const uint8_t* password;
        uint32_t passwordLength, isBuffer;
        int32_t result;
    } cases[] = {
        {"file", &holder, name, 0, SEC_PKI_FILETYPE_PEM, nullptr, 0, 0, 0},
        {"buffer of 0", &holder, name, 0, SEC_PKI_FILETYPE_PEM, nullptr, 0, 1, -1},
        {"no holder", nullptr, name, 4, SEC_PKI_FILETYPE_PEM, nullptr, 0, 1, -1},
        {"type 3", &holder, name, 4, 3, nullptr, 0, 1, -1},
        {"PFX without password", &holder, name, 4, SEC_PKI_FILETYPE_PFX, nullptr, 0, 1, -1},
        {"PFX password", &holder, name, 4, SEC_PKI_FILETYPE_PFX, pw, 2, 1, 0},
        {"password of 256", &holder, name, 4, SEC_PKI_FILETYPE_ASN1, reinterpret_cast<const uint8_t*>(pw256.data()),
         256, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SEC_PKI_clear_error();
        EXPECT_EQ(sec_pki_validate_inputs(c.holder, c.cert, c.length, c.type, c.password, c.passwordLength, c.isBuffer),
                  c.result);
        EXPECT_EQ(lastPair(), c.result == 0 ? 0U : ((130U << 16) | 3001U));
    }
    SEC_PKI_push_error(7, SEC_PKI_ERR_MALLOC_FAILS);
    EXPECT_EQ(SEC_PKI_Handle_Internal_Error(0), -1);
    EXPECT_EQ(SEC_PKI_Handle_Internal_Error(0x7301003EU), 0);
    EXPECT_EQ(SEC_PKI_Handle_Internal_Error(0x73010045U), 0);
    EXPECT_EQ(SEC_PKI_Handle_Internal_Error(0x73010011U), -1);
}

}  // namespace
