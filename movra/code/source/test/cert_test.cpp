// X.509 certificates against the openssl tool and published certificates: decoding, re-encoding from the
// fields byte for byte, getters, signatures against the issuer's key (over the bytes received), fingerprints,
// construction, setters and lists.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "cert_test_util.h"
#include "openssl_tool.h"
#include "sec_cid.h"
#include "sec_hash.h"
#include "sec_key_enc.h"
#include "sec_pkey.h"
#include "sec_x509.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

const std::string kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/x509";
const std::string kPkits = kVectors + "/PKITS_data/certs/";

// The DER inside a PEM file (openssl's own reader refuses some of the negative samples).
Bytes pemFile(const std::string& path) {
    std::string out = base("pem.der");
    std::string command = "sed '/-----/d' '" + path + "' | openssl base64 -d -out '" + out + "'";
    return std::system(command.c_str()) == 0 ? readFile(out) : Bytes{};
}

bool exists(const std::string& path) { return !readFile(path).empty(); }

Cert decode(const Bytes& der) {
    uint32_t used = 0;
    Cert cert(X509_decodeCert(der.data(), static_cast<uint32_t>(der.size()), &used));
    if (cert != nullptr) {
        EXPECT_EQ(used, der.size());
    }
    return cert;
}

// The encoding of a certificate made from its fields (the received bytes set aside).
Bytes fieldEncoding(X509_CERT_S* cert) {
    X509_CERT_S* copy = SEC_dupCertificate(cert);
    if (copy == nullptr) {
        return {};
    }
    X509_forgetReceivedBytes(copy);
    uint32_t length = 0;
    uint8_t* der = X509_encodeCert(copy, &length);
    Bytes out = der == nullptr ? Bytes{} : Bytes(der, der + length);
    tamsec_free(der);
    X509_freeCert(copy);
    return out;
}

Bytes encoded(X509_CERT_S* cert) {
    uint32_t length = 0;
    uint8_t* der = X509_encodeCert(cert, &length);
    Bytes out = der == nullptr ? Bytes{} : Bytes(der, der + length);
    tamsec_free(der);
    return out;
}

std::string hexNoSpace(const uint8_t* data, uint32_t length, const char* separator = "") {
    std::string text = toHex(data, length);
    std::string out;
    for (char c : text) {
        if (c == ' ') {
            out += separator;
        } else {
            out += c;
        }
    }
    return out;
}

// ---- Published certificates ---------------------------------------------------------------------------------

// Every PKITS certificate decodes and encodes from its fields to the same bytes; the trust anchor verifies.
TEST(CertPublished, PkitsRoundTrip) {
    DIR* dir = opendir(kPkits.c_str());
    if (dir == nullptr) {
        GTEST_SKIP() << "python3-cryptography-vectors is not installed";
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".crt") {
            names.push_back(name);
        }
    }
    closedir(dir);
    ASSERT_GT(names.size(), 400U);
    uint32_t v1 = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Bytes der = readFile(kPkits + name);
        Cert cert = decode(der);
        ASSERT_NE(cert, nullptr);
        EXPECT_EQ(cert->refCount, 1);
        EXPECT_EQ(encoded(cert.get()), der);
        EXPECT_EQ(fieldEncoding(cert.get()), der);
        v1 += X509_getVersion(cert.get()) == 0 ? 1 : 0;
    }
    EXPECT_EQ(v1, 0U);
}

// Section 4.1 of PKITS: signatures verify, or fail, against their issuers as the names say.
TEST(CertPublished, PkitsSignatures) {
    if (!exists(kPkits + "TrustAnchorRootCertificate.crt")) {
        GTEST_SKIP() << "python3-cryptography-vectors is not installed";
    }
    struct Case {
        const char* subject;
        const char* issuer;
        uint32_t result;
    };
    const Case cases[] = {
        {"TrustAnchorRootCertificate", "TrustAnchorRootCertificate", 0},
        {"GoodCACert", "TrustAnchorRootCertificate", 0},
        {"ValidCertificatePathTest1EE", "GoodCACert", 0},
        {"BadSignedCACert", "TrustAnchorRootCertificate", 0x73010045},
        {"InvalidEESignatureTest3EE", "GoodCACert", 0x73010045},
        {"DSACACert", "TrustAnchorRootCertificate", 0},
        {"ValidDSASignaturesTest4EE", "DSACACert", 0},
        {"DSAParametersInheritedCACert", "DSACACert", 0},
        {"InvalidDSASignatureTest6EE", "DSACACert", 0x73010045},
        {"ValidCertificatePathTest1EE", "TrustAnchorRootCertificate", 0x73010045},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        Cert subject = decode(readFile(kPkits + c.subject + ".crt"));
        Cert issuer = decode(readFile(kPkits + c.issuer + ".crt"));
        ASSERT_NE(subject, nullptr);
        ASSERT_NE(issuer, nullptr);
        Key key(X509_extractPublicKey(issuer.get()));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(X509_verifySignature(subject.get(), key.get()), c.result);
    }

    // 4.1.5: the end entity's DSA key takes its parameters from the issuing CA's issuer.
    Cert ee = decode(readFile(kPkits + "ValidDSAParameterInheritanceTest5EE.crt"));
    Cert ca = decode(readFile(kPkits + "DSAParametersInheritedCACert.crt"));
    Cert top = decode(readFile(kPkits + "DSACACert.crt"));
    ASSERT_TRUE(ee && ca && top);
    EXPECT_EQ(X509_extractPublicKey(ca.get()), nullptr);  // no parameters of its own
    const SEC_PUBKEY_INFO_S* info = ca->tbsCertificate->subjectPublicKeyInfo;
    uint32_t used = 0;
    Key inherited(
        SEC_decodePubKey(CID_DSA, info->subjectPublicKey.pucData, info->subjectPublicKey.uiBitCount / 8, &used));
    ASSERT_NE(inherited, nullptr);
    ASSERT_EQ(
        CRYPT_PKEY_setAlgParams(inherited.get(), top->tbsCertificate->subjectPublicKeyInfo->algorithm->parameters), 0U);
    EXPECT_EQ(X509_verifySignature(ee.get(), inherited.get()), 0U);
}

// Certificates that must decode and ones the maps or checks refuse (a null result, never a crash).
TEST(CertPublished, CustomVariants) {
    if (!exists(kVectors + "/custom/all_supported_names.pem")) {
        GTEST_SKIP() << "python3-cryptography-vectors is not installed";
    }
    struct Case {
        const char* file;
        bool decodes;
        bool sameFromFields;
        const char* why;
    };
    const Case cases[] = {
        {"all_supported_names.pem", true, true, ""},
        {"all_key_usages.pem", true, true, ""},
        {"san_email_dns_ip_dirname_uri.pem", true, true, ""},
        {"cdp_all_reasons.pem", true, true, ""},
        {"cp_user_notice_with_notice_reference.pem", true, true, ""},
        {"extended_key_usage.pem", true, true, ""},
        {"authority_key_identifier.pem", true, true, ""},
        {"nc_permitted_excluded.pem", true, true, ""},
        {"negative_serial.pem", true, true, ""},
        {"post2000utctime.pem", true, true, ""},
        {"valid_signature_cert.pem", true, true, ""},
        {"invalid_signature_cert.pem", true, true, ""},
        {"dsa_selfsigned_ca.pem", true, true, ""},
        // Initials is a name attribute of the attribute map, so this v1 certificate reads here.
        {"unsupported_subject_name.pem", true, true, ""},
        // Explicit curve parameters: the curve seed is not kept, so only the received bytes give the original.
        {"ec_no_named_curve.pem", true, false, ""},
        {"rsa_pss_cert.pem", false, false, "RSASSA-PSS parameters have no row in the parameter map"},
        {"invalid_utf8_common_name.pem", false, false, "a UTF8String common name that is not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes der = pemFile(kVectors + "/custom/" + c.file);
        ASSERT_FALSE(der.empty());
        Cert cert = decode(der);
        ASSERT_EQ(cert != nullptr, c.decodes) << c.why;
        if (cert != nullptr) {
            EXPECT_EQ(encoded(cert.get()), der);
            EXPECT_EQ(fieldEncoding(cert.get()) == der, c.sameFromFields);
        }
    }

    // A v1 certificate without a version field reports version 0.
    Bytes v1 = pemFile(kVectors + "/custom/unsupported_subject_name.pem");
    Cert v1Cert = decode(v1);
    ASSERT_NE(v1Cert, nullptr);
    EXPECT_EQ(X509_getVersion(v1Cert.get()), 0U);
    ASSERT_NE(v1Cert->tbsCertificate->version, nullptr);

    // The two signature files are one and the same self-signed certificate (the issuer of the valid and the
    // invalid CRL of the same names), so both verify with their own key.
    Bytes good = pemFile(kVectors + "/custom/valid_signature_cert.pem");
    Bytes bad = pemFile(kVectors + "/custom/invalid_signature_cert.pem");
    Cert goodCert = decode(good);
    Cert badCert = decode(bad);
    ASSERT_TRUE(goodCert && badCert);
    Key key(X509_extractPublicKey(goodCert.get()));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(X509_verifySignature(goodCert.get(), key.get()), 0U);
    EXPECT_EQ(X509_verifySignature(badCert.get(), key.get()), 0U);
}

// ---- Certificates the openssl tool makes now ----------------------------------------------------------------

struct Made {
    Bytes der;
    std::string pem;
    std::string keyPem;
};

class OpensslChain : public ::testing::Test {
protected:
    static std::string path(const std::string& name) { return base(name); }

    // A key of the given genpkey/param arguments, in PEM.
    static std::string makeKey(const std::string& name, const std::string& args) {
        std::string file = path(name + ".key");
        std::string command = "openssl " + args + " -out '" + file + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? file : std::string();
    }

    // A certificate for key signed by the issuer (self-signed when issuer is empty), with extensions.
    static Made makeCert(const std::string& name, const std::string& key, const std::string& subject,
                         const std::string& issuerCert, const std::string& issuerKey, const std::string& extensions,
                         const std::string& digest = "-sha256") {
        std::string ext = path(name + ".ext");
        writeFile(ext, Bytes(extensions.begin(), extensions.end()));
        std::string pem = path(name + ".pem");
        std::string command;
        if (issuerCert.empty()) {
            command = "openssl req -x509 -new " + digest + " -key '" + key + "' -subj '" + subject +
                      "' -days 400 -set_serial 0x0102A5 -extensions v3 -config '" + ext + "' -out '" + pem + "'";
        } else {
            std::string csr = path(name + ".csr");
            command = "openssl req -new -key '" + key + "' -subj '" + subject + "' -config '" + ext + "' -out '" + csr +
                      "' && openssl x509 -req " + digest + " -in '" + csr + "' -CA '" + issuerCert + "' -CAkey '" +
                      issuerKey + "' -set_serial 0x7F3377 -days 200 -extfile '" + ext + "' -extensions v3 -out '" +
                      pem + "'";
        }
        Made made;
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
            return made;
        }
        made.der = openssl(name, "x509 -in '" + pem + "' -outform DER -out OUT");
        made.pem = pem;
        made.keyPem = key;
        return made;
    }
};

const char* kCaExt =
    "[req]\ndistinguished_name=dn\n[dn]\n[v3]\nbasicConstraints=critical,CA:TRUE\n"
    "keyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\n";
const char* kLeafExt =
    "[req]\ndistinguished_name=dn\n[dn]\n[v3]\nbasicConstraints=CA:FALSE\n"
    "keyUsage=critical,digitalSignature,keyEncipherment\nsubjectKeyIdentifier=hash\n"
    "authorityKeyIdentifier=keyid\nsubjectAltName=DNS:room.example,IP:192.0.2.7,IP:2001:db8::7,email:a@example.org\n";

TEST_F(OpensslChain, GettersVerificationAndFingerprints) {
    std::string caKey = makeKey("ca", "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048");
    std::string midKey = makeKey("mid", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1");
    std::string leafKey = makeKey("leaf", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:secp384r1");
    std::string bigKey = makeKey("big", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:secp521r1");
    std::string dsaParams = makeKey("dsaparam", "genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048");
    std::string dsaKey = makeKey("dsa", "genpkey -paramfile '" + dsaParams + "'");
    ASSERT_FALSE(caKey.empty() || midKey.empty() || leafKey.empty() || bigKey.empty() || dsaKey.empty());

    Made ca = makeCert("ca", caKey, "/C=DE/O=Velkaro Test/CN=Test Root", "", "", kCaExt);
    Made mid = makeCert("mid", midKey, "/C=DE/O=Velkaro Test/CN=Test Intermediate", ca.pem, caKey, kCaExt);
    Made leaf = makeCert("leaf", leafKey, "/C=DE/O=Velkaro Test/CN=room.example", mid.pem, midKey, kLeafExt, "-sha384");
    Made big = makeCert("big", bigKey, "/CN=P-521 leaf", ca.pem, caKey, kLeafExt, "-sha512");
    Made dsa = makeCert("dsa", dsaKey, "/CN=DSA leaf", ca.pem, caKey, kLeafExt);
    Made dsaSelf = makeCert("dsaself", dsaKey, "/CN=DSA root", "", "", kCaExt, "-sha1");
    // openssl signs with DSA and SHA-256 by default: the identifier has its row and carries no parameters.
    Made dsaSha256 = makeCert("dsasha256", dsaKey, "/CN=DSA root", "", "", kCaExt);
    Cert dsa256 = decode(dsaSha256.der);
    ASSERT_NE(dsa256, nullptr);
    EXPECT_EQ(X509_getCIDFromAlgId(X509_getSignAlgId(dsa256.get())), static_cast<int32_t>(CID_DSAWITHSHA256));
    EXPECT_EQ(encoded(dsa256.get()), dsaSha256.der);
    EXPECT_EQ(fieldEncoding(dsa256.get()), dsaSha256.der);
    Key dsaPub(X509_extractPublicKey(dsa256.get()));
    ASSERT_NE(dsaPub, nullptr);
    EXPECT_EQ(X509_verifySignature(dsa256.get(), dsaPub.get()), 0U);
    struct Case {
        const char* name;
        Made* cert;
        Made* issuer;
    };
    const Case cases[] = {{"ca", &ca, &ca},   {"mid", &mid, &ca}, {"leaf", &leaf, &mid},
                          {"big", &big, &ca}, {"dsa", &dsa, &ca}, {"dsaself", &dsaSelf, &dsaSelf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.cert->der.empty());
        Cert cert = decode(c.cert->der);
        Cert issuer = decode(c.issuer->der);
        ASSERT_TRUE(cert && issuer);
        EXPECT_EQ(fieldEncoding(cert.get()), c.cert->der);
        EXPECT_EQ(X509_getVersion(cert.get()), 2U);
        EXPECT_EQ(X509_compareName(X509_getIssuerName(cert.get()), X509_getSubjectName(issuer.get())), 0U);

        std::string text = commandOutput("openssl x509 -in '" + c.cert->pem +
                                         "' -noout -serial -dates -fingerprint -sha256 -dateopt iso_8601");
        ASSERT_FALSE(text.empty());
        const SEC_BIGINT_S* serial = X509_getSN(cert.get());
        EXPECT_NE(text.find("serial=" + hexNoSpace(serial->aVal, serial->uiLength) + "\n"), std::string::npos);
        uint32_t length = 0;
        uint8_t* print = X509_genCertFingerPrint(cert.get(), CID_SHA256, &length);
        ASSERT_NE(print, nullptr);
        EXPECT_NE(text.find("Fingerprint=" + hexNoSpace(print, length, ":") + "\n"), std::string::npos);
        tamsec_free(print);
        SEC_DATETIME_S* notBefore = X509_extractNotBefore(cert.get());
        SEC_DATETIME_S* notAfter = X509_extractNotAfter(cert.get());
        ASSERT_TRUE(notBefore != nullptr && notAfter != nullptr);
        char line[96];
        std::snprintf(line, sizeof(line), "notBefore=%04u-%02u-%02u %02u:%02u:%02uZ", notBefore->uwYear,
                      notBefore->ucMonth, notBefore->ucDay, notBefore->ucHour, notBefore->ucMinute,
                      notBefore->ucSecond);
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        std::snprintf(line, sizeof(line), "notAfter=%04u-%02u-%02u %02u:%02u:%02uZ", notAfter->uwYear,
                      notAfter->ucMonth, notAfter->ucDay, notAfter->ucHour, notAfter->ucMinute, notAfter->ucSecond);
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        tamsec_free(notBefore);
        tamsec_free(notAfter);

        Key issuerKey(X509_extractPublicKey(issuer.get()));
        ASSERT_NE(issuerKey, nullptr);
        EXPECT_EQ(X509_verifySignature(cert.get(), issuerKey.get()), 0U);
        Key ownKey(X509_extractPublicKey(cert.get()));
        ASSERT_NE(ownKey, nullptr);
        if (c.cert != c.issuer) {
            EXPECT_EQ(X509_verifySignature(cert.get(), ownKey.get()), 0x73010045U);
        }
        // One flipped bit of the signature.
        Bytes tampered = c.cert->der;
        tampered[tampered.size() - 5] ^= 0x10;
        Cert broken = decode(tampered);
        ASSERT_NE(broken, nullptr);
        EXPECT_EQ(X509_verifySignature(broken.get(), issuerKey.get()), 0x73010045U);
    }
}

// A certificate signed over a non-DER to-be-signed part verifies over the bytes received; the copy made from its
// fields (now DER) no longer matches the signature, and the fingerprint is that of the received bytes.
TEST_F(OpensslChain, SignatureOverReceivedBytes) {
    std::string caKey = makeKey("ca", "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048");
    ASSERT_FALSE(caKey.empty());
    Made ca = makeCert("ca", caKey, "/CN=Non-DER Root", "", "", kCaExt);
    ASSERT_FALSE(ca.der.empty());
    Cert original = decode(ca.der);
    ASSERT_NE(original, nullptr);
    // The version [0] { INTEGER 2 } gets a long-form length: A0 03 02 01 02 -> A0 04 02 81 01 02.
    Bytes tbs(ca.der.begin() + original->uiTbsOffset, ca.der.begin() + original->uiTbsOffset + original->uiTbsLength);
    ASSERT_EQ(tbs[0], 0x30);
    ASSERT_EQ(tbs[1], 0x82);
    ASSERT_EQ(Bytes(tbs.begin() + 4, tbs.begin() + 9), hex("A0 03 02 01 02"));
    Bytes loose = {0x30, 0x82};
    uint32_t inner = (static_cast<uint32_t>(tbs[2]) << 8 | tbs[3]) + 1;
    loose.push_back(static_cast<uint8_t>(inner >> 8));
    loose.push_back(static_cast<uint8_t>(inner));
    Bytes version = hex("A0 04 02 81 01 02");
    loose.insert(loose.end(), version.begin(), version.end());
    loose.insert(loose.end(), tbs.begin() + 9, tbs.end());

    Bytes keyDer = openssl("cakey", "rsa -in '" + caKey + "' -traditional -outform DER -out OUT");
    uint32_t used = 0;
    Key priv(SEC_decodePrivKey(CID_RSA, keyDer.data(), static_cast<uint32_t>(keyDer.size()), &used));
    ASSERT_NE(priv, nullptr);
    uint8_t signature[512];
    uint32_t sigLength = sizeof(signature);
    ASSERT_EQ(
        CRYPT_sign(CID_SHA256, priv.get(), loose.data(), static_cast<uint32_t>(loose.size()), signature, &sigLength),
        0U);
    Bytes body = loose;
    Bytes alg = hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00");
    body.insert(body.end(), alg.begin(), alg.end());
    body.push_back(0x03);
    body.push_back(0x82);
    body.push_back(static_cast<uint8_t>((sigLength + 1) >> 8));
    body.push_back(static_cast<uint8_t>(sigLength + 1));
    body.push_back(0x00);
    body.insert(body.end(), signature, signature + sigLength);
    Bytes whole = {0x30, 0x82, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    whole.insert(whole.end(), body.begin(), body.end());

    Cert cert = decode(whole);
    ASSERT_NE(cert, nullptr);
    Key pub(X509_extractPublicKey(original.get()));
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(X509_verifySignature(cert.get(), pub.get()), 0U);
    EXPECT_EQ(encoded(cert.get()), whole);
    X509_CERT_S* copy = SEC_dupCertificate(cert.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(X509_verifySignature(copy, pub.get()), 0U);  // the copy keeps the received bytes
    X509_forgetReceivedBytes(copy);
    EXPECT_EQ(X509_verifySignature(copy, pub.get()), 0x73010045U);
    X509_freeCert(copy);

    uint32_t length = 0;
    uint8_t* print = X509_genCertFingerPrint(cert.get(), CID_SHA256, &length);
    ASSERT_NE(print, nullptr);
    uint8_t expected[32];
    uint32_t expectedLength = sizeof(expected);
    ASSERT_EQ(CRYPT_digest(CID_SHA256, whole.data(), static_cast<uint32_t>(whole.size()), expected, &expectedLength),
              0U);
    EXPECT_EQ(toHex(print, length), toHex(expected, expectedLength));
    tamsec_free(print);

    // In a list each certificate keeps its own bytes.
    Bytes list = {0x30, 0x82};
    uint32_t total = static_cast<uint32_t>(whole.size() + ca.der.size());
    list.push_back(static_cast<uint8_t>(total >> 8));
    list.push_back(static_cast<uint8_t>(total));
    list.insert(list.end(), whole.begin(), whole.end());
    list.insert(list.end(), ca.der.begin(), ca.der.end());
    SEC_List_S* certs = X509_decodeCertList(list.data(), static_cast<uint32_t>(list.size()), &used);
    ASSERT_NE(certs, nullptr);
    ASSERT_EQ(certs->count, 2);
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(certs); node != nullptr; node = SEC_LIST_getNextNode(certs, node)) {
        auto* each = static_cast<X509_CERT_S*>(SEC_LIST_getData(node));
        EXPECT_EQ(each->refCount, 0);
        EXPECT_EQ(X509_verifySignature(each, pub.get()), 0U);
    }
    uint32_t listLength = 0;
    uint8_t* again = X509_encodeCertList(certs, &listLength);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Bytes(again, again + listLength), list);
    tamsec_free(again);
    SEC_LIST_deleteAll(certs, [](void* cert) { X509_freeCert(static_cast<X509_CERT_S*>(cert)); });
    tamsec_free(certs);
}

// The algorithm-identifier check: a certificate whose inner algorithm differs from the outer one is refused
// unless the check is off, when the outer algorithm decides.
TEST_F(OpensslChain, AlgorithmIdentifierCheck) {
    std::string caKey = makeKey("ca", "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048");
    Made ca = makeCert("ca", caKey, "/CN=Check Root", "", "", kCaExt);
    Cert cert = decode(ca.der);
    ASSERT_NE(cert, nullptr);
    Key pub(X509_extractPublicKey(cert.get()));
    ASSERT_NE(pub, nullptr);
    // Only the decoded inner identifier changes; the received bytes, and so the signature, stay.
    SEC_AsnOcts_S& inner = cert->tbsCertificate->signature->algorithm;
    const SEC_AsnOid_S* sha384 = SEC_getOID(CID_SHA384WITHRSAENCRYPTION);
    ASSERT_EQ(inner.uiLength, sha384->uiLength);
    uint8_t saved = inner.pucData[inner.uiLength - 1];
    inner.pucData[inner.uiLength - 1] = sha384->pucData[sha384->uiLength - 1];
    EXPECT_EQ(X509_verifySignature(cert.get(), pub.get()), 0x73010021U);
    TAMSEC_X509_setCertAlgIdCheck(0);
    EXPECT_EQ(X509_verifySignature(cert.get(), pub.get()), 0U);
    TAMSEC_X509_setCertAlgIdCheck(1);
    inner.pucData[inner.uiLength - 1] = saved;
    EXPECT_EQ(X509_verifySignature(cert.get(), pub.get()), 0U);
}

// A key algorithm with CID 37 (1.2.156.11235.1.1.2.1) reads, but gives no key; an SM2 certificate openssl signed
// with the standard's default user identity verifies.
TEST_F(OpensslChain, KeyAlgorithmsAndSm2) {
    std::string ecKey = makeKey("ec", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1");
    Made ec = makeCert("ec", ecKey, "/CN=EC", "", "", kCaExt);
    Cert cert = decode(ec.der);
    ASSERT_NE(cert, nullptr);
    SEC_AsnOcts_S& keyOid = cert->tbsCertificate->subjectPublicKeyInfo->algorithm->algorithm;
    const SEC_AsnOid_S* wapi = SEC_getOID(CID_ECKEY_WAPI);
    ASSERT_NE(wapi, nullptr);
    FreeAsnOcts(&keyOid);
    ASSERT_EQ(SEC_cpyAsnOcts(&keyOid, reinterpret_cast<const SEC_AsnOcts_S*>(wapi)), 0U);
    X509_forgetReceivedBytes(cert.get());
    Bytes der = encoded(cert.get());
    Cert patched = decode(der);
    ASSERT_NE(patched, nullptr);
    const SEC_ALG_PUB_IDENTIFIER_S* keyAlg = X509_getAlgIdFromPubKeyInfo(patched->tbsCertificate->subjectPublicKeyInfo);
    EXPECT_EQ(SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&keyAlg->algorithm)), CID_ECKEY_WAPI);
    EXPECT_EQ(X509_extractPublicKey(patched.get()), nullptr);

    std::string sm2Key = makeKey("sm2", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:SM2");
    ASSERT_FALSE(sm2Key.empty());
    Bytes sm2 = openssl("sm2cert", "req -x509 -new -key '" + sm2Key +
                                       "' -sm3 -sigopt distid:1234567812345678 -subj /CN=sm2 -days 10 -outform DER "
                                       "-out OUT");
    Cert sm2Cert = decode(sm2);
    ASSERT_NE(sm2Cert, nullptr);
    EXPECT_EQ(X509_getCIDFromAlgId(X509_getSignAlgId(sm2Cert.get())), CID_SM2DSAWITHSM3);
    Key sm2Pub(X509_extractPublicKey(sm2Cert.get()));
    ASSERT_NE(sm2Pub, nullptr);
    EXPECT_EQ(X509_verifySignature(sm2Cert.get(), sm2Pub.get()), 0U);
    sm2[sm2.size() - 3] ^= 0x01;
    Cert sm2Broken = decode(sm2);
    ASSERT_NE(sm2Broken, nullptr);
    EXPECT_EQ(X509_verifySignature(sm2Broken.get(), sm2Pub.get()), 0x73010045U);
}

// The MD5 name hash of a subject, read as openssl's older subject hash (its first four bytes, little-endian),
// and the serial number coder.
TEST_F(OpensslChain, NameHashAndSerialCoder) {
    std::string key = makeKey("key", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1");
    Made made = makeCert("cert", key, "/C=DE/O=Velkaro Test/CN=Hash Subject", "", "", kCaExt);
    Cert cert = decode(made.der);
    ASSERT_NE(cert, nullptr);
    std::string text = commandOutput("openssl x509 -in '" + made.pem + "' -noout -subject_hash_old");
    ASSERT_FALSE(text.empty());
    uint32_t length = 0;
    uint8_t* hash = X509_calcNameHash(X509_getSubjectName(cert.get()), CID_MD5, &length);
    ASSERT_NE(hash, nullptr);
    ASSERT_EQ(length, 16U);
    char expected[16];
    std::snprintf(expected, sizeof(expected), "%02x%02x%02x%02x\n", hash[3], hash[2], hash[1], hash[0]);
    EXPECT_EQ(text, expected);
    tamsec_free(hash);
    EXPECT_EQ(X509_calcNameHash(X509_getSubjectName(cert.get()), 0, &length), nullptr);

    struct Case {
        const char* der;
        uint32_t length;
    };
    const Case serials[] = {{"02 01 00", 1}, {"02 02 00 80", 2}, {"02 01 FF", 1}, {"02 03 01 02 A5", 3}};
    for (const Case& c : serials) {
        SCOPED_TRACE(c.der);
        Bytes der = hex(c.der);
        uint32_t used = 0;
        SEC_BIGINT_S* serial = X509_decodeSN(der.data(), static_cast<uint32_t>(der.size()), &used);
        ASSERT_NE(serial, nullptr);
        EXPECT_EQ(serial->uiLength, c.length);
        uint32_t outLength = 0;
        uint8_t* out = X509_encodeSN(serial, &outLength);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(toHex(out, outLength), c.der);
        tamsec_free(out);
        tamsec_free(serial);
    }
}

// ---- Construction, setters, lists ---------------------------------------------------------------------------

SEC_NAME_S* makeName(const char* cn) {
    X509_DN_ENTRY_S entries[] = {{CID_AT_COUNTRYNAME, "DE", 1}, {CID_AT_COMMONNAME, cn, 3}};
    return X509_createDN(2, entries);
}

SEC_DATETIME_S date(uint16_t year) {
    SEC_DATETIME_S d{};
    d.uwYear = year;
    d.ucMonth = 3;
    d.ucDay = 4;
    d.ucHour = 5;
    return d;
}

TEST_F(OpensslChain, CreateSettersAndLists) {
    std::string keyFile = makeKey("key", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1");
    Bytes spki = openssl("spki", "pkey -in '" + keyFile + "' -pubout -outform DER -out OUT");
    uint32_t used = 0;
    SEC_PUBKEY_INFO_S* info = X509_decodePubKeyInfo(spki.data(), static_cast<uint32_t>(spki.size()), &used);
    ASSERT_NE(info, nullptr);
    Key pub(X509_extractPublicKeyFromInfo(info));
    X509_freePubKeyInfo(info);
    ASSERT_NE(pub, nullptr);

    SEC_NAME_S* issuer = makeName("Issuer");
    SEC_NAME_S* subject = makeName("Subject");
    SEC_DATETIME_S from = date(2024);
    SEC_DATETIME_S to = date(2051);
    SEC_VALIDITY_S* validity = X509_createValidity(&from, &to);
    SEC_ALG_IDENTIFIER_S* alg = X509_createAlgId(CID_ECDSAWITHSHA256, nullptr);
    ASSERT_TRUE(issuer && subject && validity && alg);
    SEC_BIGINT_S serial{};
    serial.uiLength = 3;
    serial.aVal[0] = 0x01;
    serial.aVal[1] = 0x02;
    serial.aVal[2] = 0x03;

    SEC_BIGINT_S tooLong{};
    tooLong.uiLength = 21;
    EXPECT_EQ(X509_createCert(3, &serial, alg, issuer, validity, subject, pub.get()), nullptr);
    EXPECT_EQ(X509_createCert(2, &tooLong, alg, issuer, validity, subject, pub.get()), nullptr);
    EXPECT_EQ(X509_createCert(2, &serial, alg, nullptr, validity, subject, pub.get()), nullptr);

    Cert cert(X509_createCert(0, &serial, alg, issuer, validity, subject, pub.get()));
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(cert->refCount, 1);
    EXPECT_EQ(cert->pucReceived, nullptr);
    EXPECT_EQ(X509_getVersion(cert.get()), 0U);
    EXPECT_EQ(X509_compareSN(X509_getSN(cert.get()), &serial), 0);
    EXPECT_EQ(sec_cmpAlgId(X509_getSignAlgId(cert.get()), alg), 1);
    EXPECT_EQ(X509_getParamFromAlgId(X509_getSignAlgId(cert.get())), nullptr);
    EXPECT_EQ(X509_compareName(X509_getSubjectName(cert.get()), subject), 0U);
    ASSERT_NE(X509_getIssuerUID(cert.get()), nullptr);
    EXPECT_EQ(X509_getIssuerUID(cert.get())->uiBitCount, 0U);
    SEC_DATETIME_S* notAfter = X509_extractNotAfter(cert.get());
    ASSERT_NE(notAfter, nullptr);
    EXPECT_EQ(notAfter->uwYear, 2051);
    tamsec_free(notAfter);
    Key back(X509_extractPublicKey(cert.get()));
    EXPECT_NE(back, nullptr);

    // A v1 certificate takes no extension; a v3 one does, and encodes and decodes with it.
    uint8_t value[] = {0x30, 0x00};
    SEC_AsnBool critical = 1;
    SEC_EXTN_S extension{};
    const SEC_AsnOid_S* bc = SEC_getOID(CID_CE_BASICCONSTRAINTS);
    extension.extnID = {bc->uiLength, const_cast<uint8_t*>(bc->pucData)};
    extension.critical = &critical;
    extension.extnValue = {sizeof(value), value};
    EXPECT_EQ(X509_addExtnToCert(&extension, cert.get()), 0x73010021U);
    EXPECT_EQ(X509_setVersion(3, cert.get()), 0x73010021U);
    EXPECT_EQ(X509_setVersion(2, cert.get()), 0U);
    EXPECT_EQ(X509_addExtnToCert(&extension, cert.get()), 0U);
    EXPECT_EQ(X509_setSN(&tooLong, cert.get()), 0x73010021U);
    serial.aVal[2] = 0x04;
    EXPECT_EQ(X509_setSN(&serial, cert.get()), 0U);
    uint8_t uid[] = {0xAB, 0xCD};
    EXPECT_EQ(X509_setSubjectUID(uid, 0, cert.get()), 0x73010048U);
    EXPECT_EQ(X509_setSubjectUID(uid, 2, cert.get()), 0U);
    EXPECT_EQ(X509_getSubjectUID(cert.get())->uiBitCount, 16U);
    EXPECT_EQ(X509_setIssuerName(subject, cert.get()), 0U);
    EXPECT_EQ(X509_setSubjectName(issuer, cert.get()), 0U);
    EXPECT_EQ(X509_setSubjectName(nullptr, cert.get()), 0x73010021U);

    EXPECT_TRUE(encoded(cert.get()).empty());  // unsigned: no signature value to write
    uint8_t fakeSignature[] = {0x30, 0x00};
    cert->signatureValue.pucData = fakeSignature;
    cert->signatureValue.uiBitCount = 16;
    Bytes der = encoded(cert.get());
    cert->signatureValue = SEC_AsnBits_S{};
    ASSERT_FALSE(der.empty());
    Cert decoded = decode(der);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(X509_getVersion(decoded.get()), 2U);
    ASSERT_NE(decoded->tbsCertificate->extensions, nullptr);
    EXPECT_EQ(decoded->tbsCertificate->extensions->count, 1);
    SEC_List_S* extensions = SEC_dupExtensions(decoded->tbsCertificate->extensions);
    ASSERT_NE(extensions, nullptr);
    ASSERT_EQ(extensions->count, 1);
    auto* first = static_cast<SEC_EXTN_S*>(SEC_LIST_getData(SEC_LIST_firstNode(extensions)));
    EXPECT_EQ(*first->critical, 1);
    EXPECT_EQ(toHex(first->extnValue.pucData, first->extnValue.uiLength), "30 00");
    SEC_EXTN_S* one = SEC_dupExtension(first);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(encodeHex(one, &SEC_EXTN_S_item), "30 0C 06 03 55 1D 13 01 01 FF 04 02 30 00");
    AllFree(one, &SEC_EXTN_S_item, 0);
    tamsec_free(one);
    AllFree(extensions, &SeqOf_SEC_EXTN_S_item, 0);
    tamsec_free(extensions);
    EXPECT_EQ(SEC_dupExtensions(nullptr), nullptr);
    EXPECT_EQ(X509_compareName(X509_getIssuerName(decoded.get()), subject), 0U);
    EXPECT_EQ(toHex(X509_getSubjectUID(decoded.get())->pucData, 2), "AB CD");
    EXPECT_EQ(X509_compareIssuerAndSerial(decoded.get(), cert.get()), 0U);

    // Reference counts.
    EXPECT_EQ(SEC_refCertificate(cert.get()), cert.get());
    EXPECT_EQ(cert->refCount, 2);
    X509_freeCert(cert.get());
    EXPECT_EQ(cert->refCount, 1);
    EXPECT_EQ(SEC_refCertificate(nullptr), nullptr);

    // Lists.
    SEC_List_S* list = SEC_LIST_new(sizeof(X509_CERT_S));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(X509_delCertByName(issuer, list), -1);
    EXPECT_EQ(X509_addCertToList(cert.get(), list), 0x7301000eU);  // unsigned: it cannot be copied
    EXPECT_EQ(X509_addCertToList(decoded.get(), list), 0U);
    EXPECT_EQ(X509_addCertToList(decoded.get(), list), 0U);
    EXPECT_EQ(X509_addCertToList(nullptr, list), 0x73010021U);
    EXPECT_EQ(list->count, 2);
    EXPECT_NE(X509_searchByName(list, subject), nullptr);
    EXPECT_EQ(X509_searchByName(list, issuer), nullptr);
    EXPECT_NE(X509_searchByIssuerAndSerial(list, subject, &serial), nullptr);
    serial.aVal[2] = 0x05;
    EXPECT_EQ(X509_searchByIssuerAndSerial(list, subject, &serial), nullptr);
    EXPECT_EQ(X509_delCertBySN(&serial, list), 0);
    EXPECT_EQ(X509_delCertByName(issuer, list), 0);
    EXPECT_EQ(X509_delCertByName(subject, list), 2);
    EXPECT_EQ(list->count, 0);
    tamsec_free(list);

    // Hashes of names and issuer-and-serial values.
    uint32_t length = 0;
    uint8_t* nameHash = X509_calcNameHash(subject, CID_SHA1, &length);
    ASSERT_NE(nameHash, nullptr);
    EXPECT_EQ(length, 20U);
    tamsec_free(nameHash);
    SEC_ISSUER_AND_SERIAL_S ias{subject, serial};
    uint8_t* iasHash = X509_calcIssuerAndSerialHash(&ias, CID_SHA256, &length);
    ASSERT_NE(iasHash, nullptr);
    EXPECT_EQ(length, 32U);
    tamsec_free(iasHash);
    ias.serialNumber.uiLength = 0;
    EXPECT_EQ(X509_calcIssuerAndSerialHash(&ias, CID_SHA256, &length), nullptr);
    EXPECT_EQ(X509_genCertFingerPrint(cert.get(), CID_SHA256WITHRSAENCRYPTION, &length), nullptr);

    X509_freeAlgId(alg);
    X509_freeValidity(validity);
    X509_freeName(subject);
    X509_freeName(issuer);
}

// Damaged copies of a published certificate: a null result for what the form forbids, and a reported failure of
// the date getter for a time that does not convert.
TEST(CertCodec, DamagedCertificates) {
    Bytes good = readFile(kPkits + "GoodCACert.crt");
    if (good.empty()) {
        GTEST_SKIP() << "python3-cryptography-vectors is not installed";
    }
    auto find = [&good](const Bytes& pattern) {
        auto at = std::search(good.begin(), good.end(), pattern.begin(), pattern.end());
        return at == good.end() ? std::string::npos : static_cast<size_t>(at - good.begin());
    };
    struct Case {
        const char* name;
        const char* pattern;
        size_t offsetInPattern;
        uint8_t value;
    };
    const Case cases[] = {
        // The signature BIT STRING (03 82 01 01 00 ...) claims 8 unused bits.
        {"unused bits", "03 82 01 01 00", 4, 0x08},
        // The certificate's outer length one byte too short.
        {"short outer length", "30 82", 3, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t at = find(hex(c.pattern));
        ASSERT_NE(at, std::string::npos);
        Bytes bad = good;
        bad[at + c.offsetInPattern] = c.name == std::string("short outer length") ? bad[at + 3] - 1 : c.value;
        uint32_t used = 0;
        EXPECT_EQ(X509_decodeCert(bad.data(), static_cast<uint32_t>(bad.size()), &used), nullptr);
        EXPECT_EQ(used, 0U);
    }

    // countryName 2.5.4.6 become 2.5.4.127, which the attribute map does not know: the certificate reads, keeps the
    // attribute as it came and encodes, from its fields too, to the same bytes.
    {
        Bytes unknown = good;
        size_t at = find(hex("06 03 55 04 06"));
        ASSERT_NE(at, std::string::npos);
        unknown[at + 4] = 0x7F;
        uint32_t used = 0;
        Cert cert(X509_decodeCert(unknown.data(), static_cast<uint32_t>(unknown.size()), &used));
        ASSERT_NE(cert, nullptr);
        EXPECT_EQ(used, unknown.size());
        uint32_t type = 0;
        EXPECT_EQ(X509_getAttrFromName(CID_AT_COUNTRYNAME, X509_getIssuerName(cert.get()), &type), nullptr);
        X509_forgetReceivedBytes(cert.get());
        uint32_t length = 0;
        uint8_t* der = X509_encodeCert(cert.get(), &length);
        ASSERT_NE(der, nullptr);
        EXPECT_EQ(Bytes(der, der + length), unknown);
        tamsec_free(der);
    }

    // notBefore 100101083000Z with a letter for a digit still reads, but gives no date.
    size_t time = find(hex("17 0D 31 30 30 31 30 31"));
    ASSERT_NE(time, std::string::npos);
    Bytes badTime = good;
    badTime[time + 3] = 'X';
    Cert cert = decode(badTime);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(X509_extractNotBefore(cert.get()), nullptr);
    SEC_DATETIME_S* notAfter = X509_extractNotAfter(cert.get());
    ASSERT_NE(notAfter, nullptr);
    EXPECT_EQ(notAfter->uwYear, 2030);
    tamsec_free(notAfter);
}

TEST(CertCodec, RefusalsAndArguments) {
    // Truncated, trailing garbage inside, bad unused bits of the signature, a malformed time.
    const char* bad[] = {
        "30 03 30 01 00",
        "30 00",
        "",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        Bytes der = hex(text);
        uint32_t used = 0;
        EXPECT_EQ(X509_decodeCert(der.empty() ? reinterpret_cast<const uint8_t*>("") : der.data(),
                                  static_cast<uint32_t>(der.size()), &used),
                  nullptr);
    }
    EXPECT_EQ(X509_getVersion(nullptr), 0x73010021U);
    EXPECT_EQ(X509_getSN(nullptr), nullptr);
    EXPECT_EQ(X509_getIssuerUID(nullptr), nullptr);
    EXPECT_EQ(X509_extractPublicKey(nullptr), nullptr);
    EXPECT_EQ(X509_extractNotBefore(nullptr), nullptr);
    EXPECT_EQ(X509_verifySignature(nullptr, nullptr), 0x73010021U);
    EXPECT_EQ(X509_checkPrivateKey(nullptr, nullptr), 0x73010021U);
    EXPECT_EQ(X509_compareSN(nullptr, nullptr), -1);
    EXPECT_EQ(X509_compareIssuerAndSerial(nullptr, nullptr), 0x73010021U);
    EXPECT_EQ(TAMSEC_AR_enableCheckPointSupport(), -1);
    EXPECT_EQ(TAMSEC_AR_disableCheckPointSupport(), -1);
    X509_freeCert(nullptr);
    X509_freeIssuerAndSerial(nullptr);
}

}  // namespace
