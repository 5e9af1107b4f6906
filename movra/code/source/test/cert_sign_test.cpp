// Signing certificates: certificates built here and signed with keys the openssl tool made verify with openssl
// and with this library; every check before signing answers its exact code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "cert_test_util.h"
#include "openssl_tool.h"
#include "sec_cid.h"
#include "sec_extn.h"
#include "sec_key_enc.h"
#include "sec_pkey.h"
#include "sec_x509.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

const char* kBasicCa = "30 03 01 01 FF";
const char* kKeyCertSign = "03 02 01 06";
const char* kSanRoom = "30 0E 82 0C 72 6F 6F 6D 2E 65 78 61 6D 70 6C 65";

class CertSigning : public ::testing::Test {
protected:
    // A private key made by openssl: the traditional DER of RSA and EC keys, decoded here.
    static Key privateKey(const std::string& name, SEC_CID cid, const std::string& genArgs, std::string* pem) {
        *pem = base(name + ".key");
        std::string command = "openssl genpkey " + genArgs + " -out '" + *pem + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            return nullptr;
        }
        std::string kind = cid == CID_RSA ? "rsa" : "ec";
        Bytes der =
            openssl(name, kind + " -in '" + *pem + "' -outform DER -out OUT" + (cid == CID_RSA ? " -traditional" : ""));
        uint32_t used = 0;
        return Key(SEC_decodePrivKey(cid, der.data(), static_cast<uint32_t>(der.size()), &used));
    }

    static SEC_NAME_S* name(const char* cn) {
        X509_DN_ENTRY_S entries[] = {{CID_AT_COUNTRYNAME, "DE", 1}, {CID_AT_COMMONNAME, cn, 3}};
        return X509_createDN(cn == nullptr ? 1 : 2, entries);
    }

    // A new unsigned certificate of version, names (subject null: an empty Name), the key's public part.
    static Cert build(uint32_t version, SEC_CID signCid, const char* issuer, const char* subject,
                      const SEC_PKEY_S* key) {
        SEC_NAME_S* issuerName = name(issuer);
        SEC_NAME_S* subjectName = subject == nullptr ? emptyName() : name(subject);
        SEC_DATETIME_S from{};
        from.uwYear = 2025;
        from.ucMonth = 1;
        from.ucDay = 1;
        SEC_DATETIME_S to = from;
        to.uwYear = 2045;
        SEC_VALIDITY_S* validity = X509_createValidity(&from, &to);
        SEC_ALG_IDENTIFIER_S* alg = X509_createAlgId(signCid, nullptr);
        SEC_BIGINT_S serial{};
        serial.uiLength = 2;
        serial.aVal[0] = 0x10;
        serial.aVal[1] = 0x01;
        Cert cert(X509_createCert(version, &serial, alg, issuerName, validity, subjectName, key));
        X509_freeAlgId(alg);
        X509_freeValidity(validity);
        X509_freeName(subjectName);
        X509_freeName(issuerName);
        return cert;
    }

    static SEC_NAME_S* emptyName() {
        Bytes der = hex("30 00");
        uint32_t used = 0;
        return static_cast<SEC_NAME_S*>(AllDecode(der.data(), 2, &used, &SEC_NAME_S_item, 0));
    }

    static std::string writePem(const std::string& name, X509_CERT_S* cert) {
        uint32_t length = 0;
        uint8_t* der = X509_encodeCert(cert, &length);
        if (der == nullptr) {
            return {};
        }
        std::string file = base(name + ".cert.der");
        writeFile(file, Bytes(der, der + length));
        tamsec_free(der);
        std::string pem = base(name + ".cert.pem");
        std::string command = "openssl x509 -inform DER -in '" + file + "' -out '" + pem + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? pem : std::string();
    }
};

// A root (RSA), an intermediate (EC P-256) and a leaf (P-384) built and signed here verify with openssl.
TEST_F(CertSigning, ChainVerifiesWithOpenssl) {
    std::string rootPem, midPem, leafPem;
    Key rootKey = privateKey("root", CID_RSA, "-algorithm RSA -pkeyopt rsa_keygen_bits:2048", &rootPem);
    Key midKey = privateKey("mid", CID_ECKEY, "-algorithm EC -pkeyopt ec_paramgen_curve:prime256v1", &midPem);
    Key leafKey = privateKey("leaf", CID_ECKEY, "-algorithm EC -pkeyopt ec_paramgen_curve:secp384r1", &leafPem);
    ASSERT_TRUE(rootKey && midKey && leafKey);

    Extension ca(CID_CE_BASICCONSTRAINTS, true, kBasicCa);
    Extension usage(CID_CE_KEYUSAGE, true, kKeyCertSign);
    Cert root = build(2, CID_SHA256WITHRSAENCRYPTION, "Signing Root", "Signing Root", rootKey.get());
    Cert mid = build(2, CID_SHA256WITHRSAENCRYPTION, "Signing Root", "Signing Mid", midKey.get());
    ASSERT_TRUE(root && mid);
    for (X509_CERT_S* cert : {root.get(), mid.get()}) {
        ASSERT_EQ(X509_addExtnToCert(&ca.record, cert), 0U);
        ASSERT_EQ(X509_addExtnToCert(&usage.record, cert), 0U);
    }
    Extension san(CID_CE_SUBJECTALTNAME, false, kSanRoom);
    Cert leaf = build(2, CID_ECDSAWITHSHA384, "Signing Mid", "room.example", leafKey.get());
    ASSERT_NE(leaf, nullptr);
    ASSERT_EQ(X509_addExtnToCert(&san.record, leaf.get()), 0U);

    EXPECT_EQ(X509_signCertificate(root.get(), rootKey.get()), 0U);
    EXPECT_EQ(X509_signCertificate(mid.get(), rootKey.get()), 0U);
    // Mode 0: the digest of SHA-384 is cut to the P-256 order's length, as every verifier expects (mode 1 asks the
    // signer to reduce it instead).
    EXPECT_EQ(X509_signCertificate_ex(leaf.get(), midKey.get(), 0), 0U);

    Key rootPub(X509_extractPublicKey(root.get()));
    Key midPub(X509_extractPublicKey(mid.get()));
    ASSERT_TRUE(rootPub && midPub);
    EXPECT_EQ(X509_verifySignature(root.get(), rootPub.get()), 0U);
    EXPECT_EQ(X509_verifySignature(mid.get(), rootPub.get()), 0U);
    EXPECT_EQ(X509_verifySignature(leaf.get(), midPub.get()), 0U);
    EXPECT_EQ(X509_checkPrivateKey(leaf.get(), leafKey.get()), 0U);
    EXPECT_EQ(X509_checkPrivateKey(leaf.get(), midKey.get()), 0x7301003cU);

    std::string rootFile = writePem("root", root.get());
    std::string midFile = writePem("mid", mid.get());
    std::string leafFile = writePem("leaf", leaf.get());
    ASSERT_FALSE(rootFile.empty() || midFile.empty() || leafFile.empty());
    std::string verify = "openssl verify -attime 1893456000 -CAfile '" + rootFile + "' -untrusted '" + midFile + "' '" +
                         leafFile + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(verify.c_str()), 0) << verify;
    // Signed again after a change, the certificate still verifies; the old signature would not.
    SEC_NAME_S* other = name("Other Leaf");
    ASSERT_EQ(X509_setSubjectName(other, leaf.get()), 0U);
    X509_freeName(other);
    EXPECT_EQ(X509_verifySignature(leaf.get(), midPub.get()), 0x73010045U);
    EXPECT_EQ(X509_signCertificate(leaf.get(), midKey.get()), 0U);
    EXPECT_EQ(X509_verifySignature(leaf.get(), midPub.get()), 0U);
}

// The checks before signing, in their order, with their codes.
TEST_F(CertSigning, ChecksBeforeSigning) {
    std::string pem;
    Key rsa = privateKey("rsa", CID_RSA, "-algorithm RSA -pkeyopt rsa_keygen_bits:2048", &pem);
    Key ec = privateKey("ec", CID_ECKEY, "-algorithm EC -pkeyopt ec_paramgen_curve:prime256v1", &pem);
    ASSERT_TRUE(rsa && ec);
    Extension ca(CID_CE_BASICCONSTRAINTS, true, kBasicCa);
    Extension notCa(CID_CE_BASICCONSTRAINTS, true, "30 00");
    Extension usage(CID_CE_KEYUSAGE, true, kKeyCertSign);
    Extension sanCritical(CID_CE_SUBJECTALTNAME, true, kSanRoom);
    Extension sanPlain(CID_CE_SUBJECTALTNAME, false, kSanRoom);
    Extension nameConstraints(CID_CE_NAMECONSTRAINTS, true, "30 0C A0 0A 30 08 82 06 2E 74 65 73 74 31");
    Extension skiCritical(CID_CE_SUBJECTKEYIDENTIFIER, true, "04 02 01 02");
    Extension unknownA("2A 03 04 05", "05 00");
    Extension unknownB("2A 03 04 06", "05 00");

    struct Case {
        const char* name;
        uint32_t version;
        SEC_CID alg;
        const char* subject;
        std::vector<SEC_EXTN_S*> extensions;
        bool ecKey;
        uint32_t mode;
        uint32_t result;
    };
    std::vector<Case> cases = {
        {"plain v3", 2, CID_SHA256WITHRSAENCRYPTION, "Leaf", {}, false, 0, 0},
        {"digest is no signature", 2, CID_SHA256, "Leaf", {}, false, 0, 0x73010020},
        {"RSA algorithm, EC key", 2, CID_SHA256WITHRSAENCRYPTION, "Leaf", {}, true, 0, 0x73010020},
        {"ECDSA algorithm, EC key", 2, CID_ECDSAWITHSHA256, "Leaf", {}, true, 1, 0},
        {"bad mode", 2, CID_SHA256WITHRSAENCRYPTION, "Leaf", {}, false, 2, 0x73010021},
        {"empty subject, critical SAN", 2, CID_SHA256WITHRSAENCRYPTION, nullptr, {&sanCritical.record}, false, 0, 0},
        {"empty subject, SAN not critical",
         2,
         CID_SHA256WITHRSAENCRYPTION,
         nullptr,
         {&sanPlain.record},
         false,
         0,
         0x73010027},
        {"empty subject, no SAN", 2, CID_SHA256WITHRSAENCRYPTION, nullptr, {&ca.record}, false, 0, 0x7301003f},
        {"empty subject, no extensions", 2, CID_SHA256WITHRSAENCRYPTION, nullptr, {}, false, 0, 0x7301001a},
        {"empty subject v1", 0, CID_SHA256WITHRSAENCRYPTION, nullptr, {}, false, 0, 0x73010037},
        {"two equal OIDs",
         2,
         CID_SHA256WITHRSAENCRYPTION,
         "Leaf",
         {&sanPlain.record, &sanPlain.record},
         false,
         0,
         0x73010014},
        {"two OIDs outside the table",
         2,
         CID_SHA256WITHRSAENCRYPTION,
         "Leaf",
         {&unknownA.record, &unknownB.record},
         false,
         0,
         0x73010014},
        {"critical key identifier",
         2,
         CID_SHA256WITHRSAENCRYPTION,
         "Leaf",
         {&skiCritical.record},
         false,
         0,
         0x73010027},
        {"name constraints on a CA",
         2,
         CID_SHA256WITHRSAENCRYPTION,
         "Leaf",
         {&ca.record, &nameConstraints.record},
         false,
         0,
         0},
        {"name constraints, not a CA",
         2,
         CID_SHA256WITHRSAENCRYPTION,
         "Leaf",
         {&notCa.record, &nameConstraints.record},
         false,
         0,
         0x73010027},
        {"name constraints, CA unknown",
         2,
         CID_SHA256WITHRSAENCRYPTION,
         "Leaf",
         {&nameConstraints.record},
         false,
         0,
         0},
        {"keyCertSign without basic constraints",
         2,
         CID_SHA256WITHRSAENCRYPTION,
         "Leaf",
         {&usage.record},
         false,
         0,
         0x73010027},
        {"keyCertSign on a CA", 2, CID_SHA256WITHRSAENCRYPTION, "Leaf", {&ca.record, &usage.record}, false, 0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SEC_PKEY_S* key = c.ecKey ? ec.get() : rsa.get();
        Cert cert = build(c.version, c.alg, "Issuer", c.subject, key);
        ASSERT_NE(cert, nullptr);
        if (!c.extensions.empty()) {
            X509_setVersion(2, cert.get());
            for (SEC_EXTN_S* extension : c.extensions) {
                ASSERT_EQ(X509_addExtnToCert(extension, cert.get()), 0U);
            }
            X509_setVersion(c.version, cert.get());
        }
        uint32_t rc =
            c.mode == 0 ? X509_signCertificate(cert.get(), key) : X509_signCertificate_ex(cert.get(), key, c.mode);
        EXPECT_EQ(rc, c.result);
        EXPECT_EQ(cert->signatureValue.pucData != nullptr, c.result == 0);
        if (c.result == 0) {
            Key pub(X509_extractPublicKey(cert.get()));
            EXPECT_EQ(X509_verifySignature(cert.get(), pub.get()), 0U);
        }
    }
}

TEST_F(CertSigning, VersionExtensionCountAndAlgorithmRules) {
    std::string pem;
    Key rsa = privateKey("rsa", CID_RSA, "-algorithm RSA -pkeyopt rsa_keygen_bits:2048", &pem);
    ASSERT_NE(rsa, nullptr);
    Extension sanPlain(CID_CE_SUBJECTALTNAME, false, kSanRoom);

    // A v1 or v2 certificate with an extension list, or a v1 one with a unique id.
    for (uint32_t version : {0U, 1U}) {
        SCOPED_TRACE(version);
        Cert cert = build(2, CID_SHA256WITHRSAENCRYPTION, "Issuer", "Leaf", rsa.get());
        ASSERT_EQ(X509_addExtnToCert(&sanPlain.record, cert.get()), 0U);
        ASSERT_EQ(X509_setVersion(version, cert.get()), 0U);
        EXPECT_EQ(X509_signCertificate(cert.get(), rsa.get()), 0x73010037U);
    }
    Cert withUid = build(0, CID_SHA256WITHRSAENCRYPTION, "Issuer", "Leaf", rsa.get());
    uint8_t uid[] = {1, 2, 3};
    ASSERT_EQ(X509_setIssuerUID(uid, sizeof(uid), withUid.get()), 0U);
    EXPECT_EQ(X509_signCertificate(withUid.get(), rsa.get()), 0x73010037U);
    ASSERT_EQ(X509_setVersion(1, withUid.get()), 0U);
    EXPECT_EQ(X509_signCertificate(withUid.get(), rsa.get()), 0U);

    // At most 49 extensions: the count is checked before the duplicates.
    std::vector<std::unique_ptr<Extension>> many;
    for (int i = 0; i < 50; ++i) {
        char oid[32];
        std::snprintf(oid, sizeof(oid), "2A 03 04 %02X", i + 1);
        many.push_back(std::make_unique<Extension>(oid, "05 00"));
    }
    Cert full = build(2, CID_SHA256WITHRSAENCRYPTION, "Issuer", "Leaf", rsa.get());
    for (int i = 0; i < 49; ++i) {
        ASSERT_EQ(X509_addExtnToCert(&many[i]->record, full.get()), 0U);
    }
    // Outside the OID table they all count as one kind: the duplicate rule answers first.
    EXPECT_EQ(X509_signCertificate(full.get(), rsa.get()), 0x73010014U);
    ASSERT_EQ(X509_addExtnToCert(&many[49]->record, full.get()), 0U);
    EXPECT_EQ(X509_signCertificate(full.get(), rsa.get()), 0x73010027U);

    // Inner and outer algorithms must agree.
    Cert mismatch = build(2, CID_SHA256WITHRSAENCRYPTION, "Issuer", "Leaf", rsa.get());
    SEC_ALG_IDENTIFIER_S* other = X509_createAlgId(CID_SHA384WITHRSAENCRYPTION, nullptr);
    X509_freeAlgId(mismatch->tbsCertificate->signature);
    mismatch->tbsCertificate->signature = other;
    EXPECT_EQ(X509_signCertificate(mismatch.get(), rsa.get()), 0x73010041U);

    EXPECT_EQ(X509_signCertificate(nullptr, rsa.get()), 0x73010021U);
    EXPECT_EQ(X509_signCertificate(mismatch.get(), nullptr), 0x73010021U);
}

}  // namespace

// SM2 with SM3: a certificate openssl signed verifies here, and one signed here verifies there (both with the
// standard's default user identity).
TEST_F(CertSigning, Sm2BothWays) {
    std::string keyFile = base("sm2.key");
    std::string made = base("sm2.openssl.der");
    std::string command = "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:SM2 -out '" + keyFile +
                          "' && openssl req -x509 -new -key '" + keyFile +
                          "' -sm3 -sigopt distid:1234567812345678 -subj /CN=sm2 -days 10 -outform DER -out '" + made +
                          "'";
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0);
    Bytes der = readFile(made);
    uint32_t used = 0;
    Cert theirs(X509_decodeCert(der.data(), static_cast<uint32_t>(der.size()), &used));
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(X509_getCIDFromAlgId(X509_getSignAlgId(theirs.get())), CID_SM2DSAWITHSM3);
    Key pub(X509_extractPublicKey(theirs.get()));
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(X509_verifySignature(theirs.get(), pub.get()), 0U);

    Bytes keyDer = openssl("sm2key", "ec -in '" + keyFile + "' -outform DER -out OUT");
    Key priv(SEC_decodePrivKey(CID_ECKEY, keyDer.data(), static_cast<uint32_t>(keyDer.size()), &used));
    ASSERT_NE(priv, nullptr);
    Cert ours = build(2, CID_SM2DSAWITHSM3, "sm2", "sm2", priv.get());
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(X509_signCertificate(ours.get(), priv.get()), 0U);
    EXPECT_EQ(X509_verifySignature(ours.get(), pub.get()), 0U);
    std::string pem = writePem("sm2", ours.get());
    ASSERT_FALSE(pem.empty());
    std::string verify = "openssl verify -attime 1893456000 -vfyopt distid:1234567812345678 -CAfile '" + pem + "' '" +
                         pem + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(verify.c_str()), 0) << verify;
}

// DSA with SHA-224 and SHA-256: certificates the openssl tool signed verify here, and one signed here with the
// same key verifies there.
TEST_F(CertSigning, DsaWithSha2BothWays) {
    const std::string params = base("dsa.params"), keyFile = base("dsa.key");
    std::string command = "(openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -pkeyopt "
                          "dsa_paramgen_q_bits:256 -out '" + params + "' && openssl genpkey -paramfile '" + params +
                          "' -out '" + keyFile + "')";
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0);
    Bytes keyDer = openssl("dsakey", "dsa -in '" + keyFile + "' -outform DER -out OUT");
    uint32_t used = 0;
    Key priv(SEC_decodePrivKey(CID_DSA, keyDer.data(), static_cast<uint32_t>(keyDer.size()), &used));
    ASSERT_NE(priv, nullptr);
    struct Case {
        const char* digest;
        SEC_CID cid;
        const char* oid;
    };
    const Case cases[] = {{"sha224", CID_DSAWITHSHA224, "60 86 48 01 65 03 04 03 01"},
                          {"sha256", CID_DSAWITHSHA256, "60 86 48 01 65 03 04 03 02"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digest);
        Bytes der = openssl(std::string("dsa-") + c.digest, "req -x509 -new -key '" + keyFile + "' -" + c.digest +
                                                                " -subj /CN=dsa -days 10 -outform DER -out OUT");
        Cert theirs(X509_decodeCert(der.data(), static_cast<uint32_t>(der.size()), &used));
        ASSERT_NE(theirs, nullptr);
        EXPECT_EQ(X509_getCIDFromAlgId(X509_getSignAlgId(theirs.get())), c.cid);
        Key pub(X509_extractPublicKey(theirs.get()));
        ASSERT_NE(pub, nullptr);
        EXPECT_EQ(X509_verifySignature(theirs.get(), pub.get()), 0U);
        uint32_t length = 0;
        uint8_t* again = X509_encodeCert(theirs.get(), &length);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Bytes(again, again + length), der);
        tamsec_free(again);
        // The last byte of the signature changed: refused.
        der.back() ^= 0x01;
        Cert tampered(X509_decodeCert(der.data(), static_cast<uint32_t>(der.size()), &used));
        ASSERT_NE(tampered, nullptr);
        EXPECT_EQ(X509_verifySignature(tampered.get(), pub.get()), 0x73010045U);

        Cert ours = build(2, c.cid, "dsa", "dsa", pub.get());
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(toHex(X509_getSignAlgId(ours.get())->algorithm.pucData,
                        X509_getSignAlgId(ours.get())->algorithm.uiLength),
                  c.oid);
        EXPECT_EQ(X509_signCertificate(ours.get(), priv.get()), 0U);
        EXPECT_EQ(X509_verifySignature(ours.get(), pub.get()), 0U);
        std::string pem = writePem(std::string("ours-") + c.digest, ours.get());
        ASSERT_FALSE(pem.empty());
        std::string verify = "openssl verify -attime 1893456000 -CAfile '" + pem + "' '" + pem + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(verify.c_str()), 0) << verify;
    }
}
