// Certificate revocation lists against OpenSSL and the published CRLs: every PKITS and custom CRL decodes and
// re-encodes byte for byte and verifies exactly where OpenSSL's verification succeeds; CRLs made by `openssl ca
// -gencrl` are queried here, and CRLs built and signed here verify with `openssl crl -CAfile`. The rules of
// building, the status queries, dates and extension values give their exact results.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <dirent.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "openssl_tool.h"
#include "sec_cid.h"
#include "sec_crl.h"
#include "sec_extn.h"
#include "sec_hash.h"
#include "sec_key_enc.h"
#include "sec_name.h"
#include "sec_pkcs8.h"
#include "sec_pubkey_info.h"
#include "sec_x509.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

// Root of the installed vectors; the tests append "PKITS_data/" or "custom/". It must end in a
// slash, because paths are made by plain concatenation.
const std::string kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/";

// Owns one CRL and frees it at the end of the scope, also when an ASSERT leaves a test early.
// Copying is deleted because two owners would release the same reference twice. A refused decode
// leaves p null, and the destructor hands that null to X509CRL_free, which therefore has to accept
// it.
struct Crl {
    X509_CRL_S* p = nullptr;
    Crl() = default;
    explicit Crl(X509_CRL_S* crl) : p(crl) {}
    ~Crl() { X509CRL_free(p); }
    Crl(const Crl&) = delete;
    Crl& operator=(const Crl&) = delete;
};
// Owns one key, public or private. Tests declare it empty and assign p afterwards, so p may still
// be null when the destructor runs.
struct Key {
    SEC_PKEY_S* p = nullptr;
    ~Key() { CRYPT_PKEY_free(p); }
};

// Returns bare file names, not paths, so callers put the directory back in front. A directory that
// can't be opened gives an empty list, not an error; callers that need files must check for that
// themselves. An empty suffix matches every name, "." and ".." included.
std::vector<std::string> filesIn(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // The length is tested first because name.size() - suffix.size() is unsigned and would
            // wrap for a shorter name. For "a.crl" and ".crl" the comparison starts at 5 - 4 = 1.
            // A name equal to the suffix is left out.
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                names.push_back(name);
            }
        }
        closedir(d);
    }
    // readdir gives no fixed order; sorting makes runs and their failure traces repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// The DER of a PEM file (converted by the openssl tool), or the file itself when it is DER.
Bytes derOf(const std::string& path, const std::string& kind) {
    // kind starts with the openssl subcommand that understands the file, such as "crl" or "x509".
    // The path is put in single quotes for the shell, so it must not contain one itself.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".pem") == 0) {
        return openssl("der", kind + " -in '" + path + "' -outform DER -out OUT");
    }
    // Here kind plays no part: the bytes are taken as they are on disk.
    return readFile(path);
}

// Turns the library's buffer into a Bytes value and releases the buffer. A failed encoding comes
// back empty, so tests that go on to use the result check for that or compare it with known bytes.
Bytes encode(X509_CRL_S* crl) {
    uint32_t length = 0;
    uint8_t* der = X509CRL_encode(crl, &length);
    // With a null der the range is null to null, whatever length holds, so nothing is read.
    Bytes out(der, der + (der == nullptr ? 0 : length));
    tamsec_free(der);
    return out;
}

// The caller owns the returned key. The certificate is freed before returning, so the key has to
// live without it. Null means either that the certificate did not decode or that it has no usable
// key of its own, as with a DSA key lacking parameters.
SEC_PKEY_S* publicKeyOfCert(const Bytes& der) {
    uint32_t used = 0;
    X509_CERT_S* cert = X509_decodeCert(der.data(), static_cast<uint32_t>(der.size()), &used);
    if (cert == nullptr) {
        return nullptr;
    }
    SEC_PKEY_S* key = X509_extractPublicKey(cert);
    X509_freeCert(cert);
    return key;
}

// OpenSSL's verdict on a DER CRL and a DER certificate: true when the signature verifies.
bool openSslVerifies(const Bytes& crlDer, const Bytes& certDer) {
    // d2i functions move the pointer they are given past what they read, hence the separate p and
    // q instead of the vectors' own data pointers.
    const uint8_t* p = crlDer.data();
    X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(crlDer.size()));
    const uint8_t* q = certDer.data();
    X509* cert = d2i_X509(nullptr, &q, static_cast<long>(certDer.size()));
    // X509_get0_pubkey lends the key, so it is not freed here, and it gives null for a key OpenSSL
    // can't load. X509_CRL_verify returns 1 for a good signature, 0 for a bad one and a negative
    // value on error; comparing with 1 counts errors as not verified.
    bool ok = crl != nullptr && cert != nullptr && X509_get0_pubkey(cert) != nullptr &&
              X509_CRL_verify(crl, X509_get0_pubkey(cert)) == 1;
    // Both OpenSSL free functions accept null, so a failed parse needs no branch.
    X509_CRL_free(crl);
    X509_free(cert);
    return ok;
}

// Standard output and error of a command line.
std::string allOutput(const std::string& command) {
    // The same file is overwritten by the next call, so the text is read back at once. The exit
    // status is dropped: callers judge by what the tool printed.
    const std::string out = base("all.txt");
    (void)std::system((command + " > '" + out + "' 2>&1").c_str());
    Bytes bytes = readFile(out);
    return std::string(bytes.begin(), bytes.end());
}

// Takes the bytes most significant first and keeps them exactly, leading zeros too: {0x00, 0x7F}
// gives uiLength 2, which the tests on leading zeros rely on. The length is not checked against
// the array, so the over-long serials in the tests are made by setting uiLength directly.
SEC_BIGINT_S serialOf(std::initializer_list<uint8_t> bytes) {
    SEC_BIGINT_S serial{};
    for (uint8_t b : bytes) {
        serial.aVal[serial.uiLength++] = b;
    }
    return serial;
}

// Starts from a zeroed struct, so a field that is not set here is 0 and not stack garbage.
SEC_DATETIME_S dateOf(uint16_t year, uint8_t month, uint8_t day, uint8_t hour = 0, uint8_t minute = 0,
                      uint8_t second = 0) {
    SEC_DATETIME_S date{};
    date.uwYear = year;
    date.ucMonth = month;
    date.ucDay = day;
    date.ucHour = hour;
    date.ucMinute = minute;
    date.ucSecond = second;
    return date;
}

// The value passed is the address of a parameter that is gone after the return, so this relies on
// X509_createExtn encoding it during the call. The 0 makes the extension non-critical. The caller
// owns the result; here it is normally handed straight to listOf.
SEC_EXTN_S* reasonExtension(SEC_AsnInt reason) {
    return X509_createExtn(CID_CE_CRLREASONS, 0, &reason);
}

// Takes over the extensions: they are released with the list by X509_freeExtensionList, and
// callers must not free them one by one. An empty argument list gives an empty list, not null.
SEC_List_S* listOf(std::initializer_list<SEC_EXTN_S*> extensions) {
    SEC_List_S* list = SEC_LIST_new(sizeof(SEC_EXTN_S));
    for (SEC_EXTN_S* e : extensions) {
        // ASSERT macros return without a value and can't be used in a function that returns one,
        // so a null extension is only recorded as a failure.
        EXPECT_NE(e, nullptr);
        SEC_LIST_addElement(list, e, SEC_LIST_POS_END);
    }
    return list;
}

// A CA made by openssl: an RSA key (also as our key object) and its self-signed certificate.
struct TestCa {
    // Paths of the PEM files, not their text; tests paste them into openssl command lines.
    std::string keyPem, certPem;
    Key key;
    // The CA's subject, owned here, which buildCrl sets as the issuer of its CRLs.
    SEC_NAME_S* name = nullptr;
    // If makeCa stopped early, name is still null here. The key member frees itself.
    ~TestCa() { X509_freeName(name); }
};

// Fills the CA through a pointer because ASSERT macros need a void function. A failed ASSERT ends
// only makeCa, not the test, so each caller follows with ASSERT_FALSE(HasFatalFailure()) before
// using the key or name.
void makeCa(TestCa* ca) {
    ca->keyPem = base("ca.key");
    ca->certPem = base("ca.pem");
    // Two commands in one: make the key, then convert it to unencrypted PKCS#8 DER for our
    // decoder. The 2048 bits matter elsewhere: an RSA signature is as long as the modulus, and the
    // test that signs by hand counts on 2048 / 8 = 256 bytes.
    Bytes p8 = openssl("cakey", "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" + ca->keyPem +
                                    "' && openssl pkcs8 -topk8 -nocrypt -in '" + ca->keyPem + "' -outform DER -out OUT");
    ASSERT_FALSE(p8.empty());
    uint32_t used = 0;
    PKCS8_PRIVKEY_S* info = PKCS8_decodePrivKey(p8.data(), static_cast<uint32_t>(p8.size()), &used);
    ASSERT_NE(info, nullptr);
    ca->key.p = PKCS8_extractPrivKey(info);
    PKCS8_freePrivKey(info);
    ASSERT_NE(ca->key.p, nullptr);
    // Self-signed with the same key that our side holds, so a CRL signed with ca->key can be
    // checked by openssl with this file as -CAfile. The backslash keeps the shell from splitting
    // the subject at the space.
    Bytes cert = openssl("cacert", "req -x509 -new -key '" + ca->keyPem + "' -subj /CN=Test\\ CA/O=Velkaro -days 30 -out '" +
                                       ca->certPem + "' && openssl x509 -in '" + ca->certPem + "' -outform DER -out OUT");
    ASSERT_FALSE(cert.empty());
    X509_CERT_S* decoded = X509_decodeCert(cert.data(), static_cast<uint32_t>(cert.size()), &used);
    ASSERT_NE(decoded, nullptr);
    // Copied because the decoded certificate is freed on the next line, while the name is used for
    // as long as the TestCa lives.
    ca->name = SEC_dupName(X509_getSubjectName(decoded));
    X509_freeCert(decoded);
}

// A CRL built here: v1 unless extensions are added, SHA-256 with RSA.
X509_CRL_S* buildCrl(const TestCa& ca) {
    // The result is unsigned, has no entries and belongs to the caller. Tests add what they need
    // and then call X509CRL_sign, since a later change would no longer match the signature.
    X509_CRL_S* crl = X509CRL_create();
    SEC_ALG_IDENTIFIER_S* alg = X509_createAlgId(CID_SHA256WITHRSAENCRYPTION, nullptr);
    EXPECT_EQ(X509CRL_setSignAlgId(alg, crl), 0U);
    // The CRL keeps its own copy of the algorithm: it is encoded and signed long after this one is
    // freed.
    X509_freeAlgId(alg);
    EXPECT_EQ(X509CRL_setIssuer(ca.name, crl), 0U);
    // Fixed dates, not relative to today: the date test checks the edges of exactly this period,
    // 2024-01-01 to 2030-01-01.
    SEC_DATETIME_S thisUpdate = dateOf(2024, 1, 1);
    SEC_DATETIME_S nextUpdate = dateOf(2030, 1, 1);
    EXPECT_EQ(X509CRL_setThisUpdate(&thisUpdate, crl), 0U);
    EXPECT_EQ(X509CRL_setNextUpdate(&nextUpdate, crl), 0U);
    return crl;
}

}  // namespace

// ---- Published CRLs -----------------------------------------------------------------------------------------------

TEST(CrlPublished, PkitsDecodeReencodeAndVerifyAsOpenSslDoes) {
    const std::string dir = kVectors + "PKITS_data/";
    int verified = 0;
    int compared = 0;
    // Without the vectors this loop runs zero times and the counts at the end make the test fail.
    for (const std::string& name : filesIn(dir + "crls", ".crl")) {
        SCOPED_TRACE(name);
        Bytes der = readFile(dir + "crls/" + name);
        uint32_t used = 0;
        Crl crl{X509CRL_decode(der.data(), static_cast<int32_t>(der.size()), &used)};
        ASSERT_NE(crl.p, nullptr);
        // The decoder must consume the whole file; a smaller count would mean trailing bytes were
        // ignored.
        EXPECT_EQ(used, der.size());
        EXPECT_EQ(encode(crl.p), der);
        std::string issuer = name.substr(0, name.size() - 7);  // without "CRL.crl"
        // "GoodCACRL.crl" gives issuer "GoodCA" and so "GoodCACert.crt". The trust anchor's
        // certificate doesn't follow that naming and needs its own case.
        std::string certPath = dir + "certs/" + (issuer == "TrustAnchorRoot" ? "TrustAnchorRootCertificate.crt"
                                                                            : issuer + "Cert.crt");
        Bytes cert = readFile(certPath);
        // No certificate has that name. Such CRLs are paired by issuer name in the next PKITS
        // test.
        if (cert.empty()) {
            continue;
        }
        Key key;
        key.p = publicKeyOfCert(cert);
        if (key.p == nullptr) {
            continue;  // a DSA key inheriting its parameters has no key of its own to check with
        }
        // The vectors include CRLs whose signature must fail, so the expected answer comes from
        // OpenSSL and is not assumed to be success. Note the conventions: ours returns 0 for a
        // good signature.
        const bool expected = openSslVerifies(der, cert);
        EXPECT_EQ(X509CRL_verify(key.p, crl.p) == 0, expected);
        ++compared;
        verified += expected ? 1 : 0;
    }
    // Floors that keep the test from passing on little or no work: one counts the CRLs compared,
    // the other those where verification really succeeded. Without the second, a set where both
    // sides refuse everything would pass.
    EXPECT_GT(compared, 140);
    EXPECT_GT(verified, 140);
}

// Every PKITS CRL is verified here and by OpenSSL with the key of each certificate that names its issuer, and both
// agree on every one of the 173. Certificates and CRLs are paired by issuer name: the file names of the rows below
// do not tell their signer, so a pairing by file name ("<issuer>CRL.crl" with "<issuer>Cert.crt", the test above)
// finds a certificate for 154 of them and leaves the first 19 rows out. A DSA key that inherits its parameters
// (DSAParametersInheritedCACert, which the test above skips) takes them from the DSA CA above it, as a path passes
// them down; OpenSSL gets the same completed key.
struct SignerRow {
    // File name without ".crl".
    const char* crl;
    const char* signer;  // the certificate whose key verifies it; "" for none
    // Only printed when the row's check fails.
    const char* why;
};
// Holds exactly the CRLs whose signer is not the one their file name suggests. The test checks
// this both ways: a CRL off the pattern needs a row, and a row whose CRL follows the pattern
// fails. A new exception in the vectors therefore has to be added here.
const SignerRow kSignersByName[] = {
    {"BasicSelfIssuedCRLSigningKeyCRLCertCRL", "BasicSelfIssuedCRLSigningKeyCACert",
     "the CA's old key signs the CRL that covers its own CRL-signing certificate"},
    {"BasicSelfIssuedOldKeySelfIssuedCertCRL", "BasicSelfIssuedOldKeyCACert",
     "the old key signs the CRL that covers the self-issued new-with-old certificate"},
    {"NameOrderCACRL", "NameOrderingCACert", "the CA's file is named NameOrdering"},
    {"PoliciesP123subsubCAP2P2CRL", "PoliciesP123subsubCAP12P2Cert", "the issuer is subsubCAP12P2"},
    {"SeparateCertificateandCRLKeysCA2CRL", "SeparateCertificateandCRLKeysCA2CRLSigningCert",
     "a CRL-signing certificate of its own signs it"},
    {"SeparateCertificateandCRLKeysCRL", "SeparateCertificateandCRLKeysCRLSigningCert",
     "a CRL-signing certificate of its own signs it"},
    {"TwoCRLsCABadCRL", "", "named for the Two CRLs CA, issued under a name no certificate holds"},
    {"TwoCRLsCAGoodCRL", "TwoCRLsCACert", "one of two CRLs of one CA"},
    {"deltaCRLCA1deltaCRL", "deltaCRLCA1Cert", "a delta CRL of its CA"},
    {"deltaCRLCA2deltaCRL", "deltaCRLCA2Cert", "a delta CRL of its CA"},
    {"deltaCRLCA3deltaCRL", "deltaCRLCA3Cert", "a delta CRL of its CA"},
    {"onlySomeReasonsCA1compromiseCRL", "onlySomeReasonsCA1Cert", "one of a CA's CRLs split by reason"},
    {"onlySomeReasonsCA1otherreasonsCRL", "onlySomeReasonsCA1Cert", "one of a CA's CRLs split by reason"},
    {"onlySomeReasonsCA2CRL1", "onlySomeReasonsCA2Cert", "one of a CA's CRLs split by reason"},
    {"onlySomeReasonsCA2CRL2", "onlySomeReasonsCA2Cert", "one of a CA's CRLs split by reason"},
    {"onlySomeReasonsCA3compromiseCRL", "onlySomeReasonsCA3Cert", "one of a CA's CRLs split by reason"},
    {"onlySomeReasonsCA3otherreasonsCRL", "onlySomeReasonsCA3Cert", "one of a CA's CRLs split by reason"},
    {"onlySomeReasonsCA4compromiseCRL", "onlySomeReasonsCA4Cert", "one of a CA's CRLs split by reason"},
    {"onlySomeReasonsCA4otherreasonsCRL", "onlySomeReasonsCA4Cert", "one of a CA's CRLs split by reason"},
    // Named after a certificate whose key does not sign it: both libraries refuse it under that key.
    {"BadCRLIssuerNameCACRL", "", "issued under a name no certificate holds"},
    {"BadCRLSignatureCACRL", "", "its signature is bad: no key verifies it"},
    {"BasicSelfIssuedCRLSigningKeyCACRL", "BasicSelfIssuedCRLSigningKeyCRLCert",
     "the CA signs its CRLs with a second key, carried by a self-issued certificate"},
    {"BasicSelfIssuedOldKeyCACRL", "BasicSelfIssuedOldKeyNewWithOldCACert",
     "signed with the CA's new key, which the new-with-old certificate carries"},
    {"WrongCRLCACRL", "TrustAnchorRootCertificate", "the trust anchor's CRL filed under another CA"},
};

TEST(CrlPublished, EveryPkitsCrlVerifiesAsOpenSslDoes) {
    const std::string dir = kVectors + "PKITS_data/";
    // One certificate as both libraries decoded it from the same bytes. The pointers are plain and
    // have no destructor, so copying or moving a Signer frees nothing; the loop at the end of the
    // test releases them.
    struct Signer {
        std::string name;
        Bytes der;
        X509_CERT_S* ours;
        X509* theirs;
    };
    std::vector<Signer> certs;
    for (const std::string& file : filesIn(dir + "certs", ".crt")) {
        Signer s{file.substr(0, file.size() - 4), readFile(dir + "certs/" + file), nullptr, nullptr};
        uint32_t used = 0;
        s.ours = X509_decodeCert(s.der.data(), static_cast<uint32_t>(s.der.size()), &used);
        const uint8_t* p = s.der.data();
        s.theirs = d2i_X509(nullptr, &p, static_cast<long>(s.der.size()));
        // Only certificates that both libraries accept take part, so later code needs no null
        // checks on them. In the other case one of the two may still be set, and both are
        // released.
        if (s.ours != nullptr && s.theirs != nullptr) {
            certs.push_back(std::move(s));
        } else {
            X509_freeCert(s.ours);
            X509_free(s.theirs);
        }
    }
    if (certs.empty()) {
        // Missing vectors skip this test instead of failing it.
        GTEST_SKIP() << "python3-cryptography-vectors is not installed";
    }
    // Points into certs, which must not grow after this, as a reallocation would leave the pointer
    // dangling.
    const Signer* dsaCa = nullptr;
    for (const Signer& s : certs) {
        dsaCa = s.name == "DSACACert" ? &s : dsaCa;
    }
    ASSERT_NE(dsaCa, nullptr);
    // Not used for verifying: it shows that the DSA CA's own key is complete before its parameters
    // are lent to another certificate below.
    Key dsaCaKey;
    dsaCaKey.p = X509_extractPublicKey(dsaCa->ours);
    ASSERT_NE(dsaCaKey.p, nullptr);
    int compared = 0;
    std::set<std::string> byName;
    for (const std::string& file : filesIn(dir + "crls", ".crl")) {
        const std::string name = file.substr(0, file.size() - 4);
        SCOPED_TRACE(name);
        Bytes der = readFile(dir + "crls/" + file);
        Crl crl{X509CRL_decode(der.data(), static_cast<int32_t>(der.size()), nullptr)};
        ASSERT_NE(crl.p, nullptr);
        const uint8_t* p = der.data();
        X509_CRL* theirs = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
        ASSERT_NE(theirs, nullptr);
        // Each string collects the names of all certificates whose key verified the CRL, each
        // followed by a space. Comparing strings thus compares the whole set: a second verifying
        // certificate on one side would show.
        std::string oursSigner, theirSigner;
        for (const Signer& s : certs) {
            // Compared for every certificate, matching or not, so that a wrong match and a missed
            // one are both noticed.
            const bool named = X509_NAME_cmp(X509_get_subject_name(s.theirs), X509_CRL_get_issuer(theirs)) == 0;
            // Both pick the same certificates by name.
            EXPECT_EQ(X509_compareName(X509_getSubjectName(s.ours), X509CRL_getIssuer(crl.p)) == 0, named) << s.name;
            if (!named) {
                continue;
            }
            Key key;
            key.p = X509_extractPublicKey(s.ours);
            // Unlike X509_get0_pubkey this returns a reference of our own, freed at the end of the
            // round. It is null for a DSA key without parameters.
            EVP_PKEY* evp = X509_get_pubkey(s.theirs);
            if (key.p == nullptr) {
                // A DSA key without parameters: those of the DSA CA above it.
                SEC_PUBKEY_INFO_S info = *s.ours->tbsCertificate->subjectPublicKeyInfo;
                // The parameters hang from the algorithm, which is itself behind a pointer;
                // copying only info would still change the certificate's own algorithm.
                SEC_ALG_PUB_IDENTIFIER_S algorithm = *info.algorithm;
                algorithm.parameters = dsaCa->ours->tbsCertificate->subjectPublicKeyInfo->algorithm->parameters;
                info.algorithm = &algorithm;
                key.p = X509_extractPublicKeyFromInfo(&info);
                // OpenSSL reads no DSA key without parameters: it gets the completed key.
                EXPECT_EQ(evp, nullptr);
                // Null if the expectation holds, but EXPECT does not stop the test, and evp is
                // about to be overwritten.
                EVP_PKEY_free(evp);
                uint32_t length = 0;
                // The completed key info is encoded to DER and read by d2i_PUBKEY, so both
                // libraries verify with the same key.
                uint8_t* spki = AllEncode(&info, &length, &SEC_PUBKEY_INFO_S_item, 0);
                const uint8_t* q = spki;
                evp = spki == nullptr ? nullptr : d2i_PUBKEY(nullptr, &q, static_cast<long>(length));
                tamsec_free(spki);
            }
            ASSERT_NE(evp, nullptr) << s.name;
            ASSERT_NE(key.p, nullptr) << s.name;
            // Success is 0 here and 1 in the OpenSSL call below.
            if (X509CRL_verify(key.p, crl.p) == 0) {
                oursSigner += s.name + " ";
            }
            if (X509_CRL_verify(theirs, evp) == 1) {
                theirSigner += s.name + " ";
            }
            EVP_PKEY_free(evp);
        }
        X509_CRL_free(theirs);
        EXPECT_EQ(oursSigner, theirSigner);
        ++compared;
        // Removes "CRL" from the end: "GoodCACRL" gives "GoodCA". "onlySomeReasonsCA2CRL1" becomes
        // "onlySomeReasonsCA2C", which matches no certificate, so that CRL needs a row in the
        // table.
        const std::string issuer = name.substr(0, name.size() - 3);
        const std::string byFile = issuer == "TrustAnchorRoot" ? "TrustAnchorRootCertificate" : issuer + "Cert";
        // The added space matches the way signers are collected. A CRL that no key verifies has an
        // empty string and lands here too.
        if (oursSigner != byFile + " ") {
            byName.insert(name);
            const SignerRow* row = nullptr;
            for (const SignerRow& r : kSignersByName) {
                row = name == r.crl ? &r : row;
            }
            // A failure prints the signer that was found, which is what a new row needs.
            EXPECT_NE(row, nullptr) << "signed by " << oursSigner;
            if (row == nullptr) {
                continue;
            }
            // An empty signer stands for an empty set, so no space is added to it.
            EXPECT_EQ(oursSigner, row->signer[0] == '\0' ? std::string() : std::string(row->signer) + " ") << row->why;
        }
    }
    // Catches CRLs that are lost from the vectors or not picked up by the loop.
    EXPECT_EQ(compared, 173);
    // The other direction: a row whose CRL never reached byName is out of date, either because its
    // name now tells the signer or because the CRL is gone.
    for (const SignerRow& r : kSignersByName) {
        EXPECT_EQ(byName.count(r.crl), 1U) << r.crl << " is signed as its file name says";
    }
    for (Signer& s : certs) {
        X509_freeCert(s.ours);
        X509_free(s.theirs);
    }
}

// Dropping an entry from a decoded CRL changes what it encodes to and what its signature is checked over,
// whether the entry is named by serial on the revoked list or by index on the CRL.
TEST(CrlPublished, DroppedEntryIsReencoded) {
    const std::string dir = kVectors + "PKITS_data/";
    const Bytes der = readFile(dir + "crls/GoodCACRL.crl");
    ASSERT_FALSE(der.empty());
    Key key;
    key.p = publicKeyOfCert(readFile(dir + "certs/GoodCACert.crt"));
    ASSERT_NE(key.p, nullptr);
    // One of the two serials in this CRL, and also the one at index 0: both ways of deleting must
    // make the same entry disappear.
    SEC_BIGINT_S serial = serialOf({0x0E});
    for (bool bySerial : {true, false}) {
        SCOPED_TRACE(bySerial ? "X509CRL_delCert" : "X509CRL_delRevokedByIndex");
        Crl crl{X509CRL_decode(der.data(), static_cast<int32_t>(der.size()), nullptr)};
        ASSERT_NE(crl.p, nullptr);
        // Shows that the signature is good before the change, so the failure at the end can only
        // come from the dropped entry.
        ASSERT_EQ(X509CRL_verify(key.p, crl.p), 0U);
        // X509CRL_delCert gets only the list and can't tell the CRL about the change. Encoding and
        // verification must notice it all the same and not go on using the bytes kept from
        // decoding.
        ASSERT_EQ(bySerial ? X509CRL_delCert(&serial, X509CRL_getRevokedCertificates(crl.p))
                           : X509CRL_delRevokedByIndex(crl.p, 0),
                  0U);
        Bytes changed = encode(crl.p);
        ASSERT_FALSE(changed.empty());
        EXPECT_LT(changed.size(), der.size());
        Crl back{X509CRL_decode(changed.data(), static_cast<int32_t>(changed.size()), nullptr)};
        ASSERT_NE(back.p, nullptr);
        EXPECT_EQ(X509CRL_getRevoked(back.p, &serial), nullptr);
        EXPECT_EQ(X509CRL_getRevokedCertificates(back.p)->count, 1);
        // The CRL still carries its old signature, and this is the code X509CRL_verify gives for a
        // signature that does not match.
        EXPECT_EQ(X509CRL_verify(key.p, crl.p), 0x73010045U);
    }
}

TEST(CrlPublished, CustomCrls) {
    const std::string dir = kVectors + "custom/";
    // Refused whole: a version other than v2, a time that is no time, an algorithm whose parameters the map does
    // not know.
    const std::vector<std::string> refused = {"crl_bad_version.pem", "crl_invalid_time.der",
                                              "crl_md2_unknown_crit_entry_ext.pem"};
    // The empty suffix lists the whole directory, since the CRLs here are a mix of .pem and .der;
    // the prefix test below picks them out.
    for (const std::string& name : filesIn(dir, "")) {
        // rfind with position 0 can match only at the start, so this is a "starts with" test.
        if (name.rfind("crl_", 0) != 0) {
            continue;
        }
        SCOPED_TRACE(name);
        Bytes der = derOf(dir + name, "crl -inform " + std::string(name.size() > 4 &&
                                                                          name.compare(name.size() - 4, 4, ".der") == 0
                                                                      ? "DER"
                                                                      : "PEM"));
        ASSERT_FALSE(der.empty());
        uint32_t used = 0;
        Crl crl{X509CRL_decode(der.data(), static_cast<int32_t>(der.size()), &used)};
        // A listed CRL must be refused and any other "crl_" file must round-trip, so a new vector
        // that the decoder rejects shows up as a failure until it is listed.
        if (std::find(refused.begin(), refused.end(), name) != refused.end()) {
            EXPECT_EQ(crl.p, nullptr);
            continue;
        }
        ASSERT_NE(crl.p, nullptr);
        EXPECT_EQ(encode(crl.p), der);
    }
    // The signature pair.
    Bytes cert = derOf(dir + "valid_signature_cert.pem", "x509");
    Key key;
    key.p = publicKeyOfCert(cert);
    ASSERT_NE(key.p, nullptr);
    for (const char* name : {"valid_signature_crl.pem", "invalid_signature_crl.pem"}) {
        SCOPED_TRACE(name);
        Bytes der = derOf(dir + name, "crl");
        Crl crl{X509CRL_decode(der.data(), static_cast<int32_t>(der.size()), nullptr)};
        ASSERT_NE(crl.p, nullptr);
        // "invalid_signature_crl.pem" does contain "valid", at index 2, but rfind from position 0
        // looks only at the start. So 0 is expected for the first name and the mismatch code for
        // the second.
        EXPECT_EQ(X509CRL_verify(key.p, crl.p), std::string(name).rfind("valid", 0) == 0 ? 0U : 0x73010045U);
    }
}

TEST(CrlPublished, ExtensionValues) {
    const std::string dir = kVectors + "custom/";
    {
        Bytes der = derOf(dir + "crl_delta_crl_indicator.pem", "crl");
        Crl crl{X509CRL_decode(der.data(), static_cast<int32_t>(der.size()), nullptr)};
        ASSERT_NE(crl.p, nullptr);
        EXPECT_EQ(X509CRLExtn_isDelta(crl.p), 1);
        // The extracted value belongs to the caller. Inside this block the name hides the base()
        // path helper.
        SEC_BIGINT_S* base = X509CRLExtn_extractDeltaCRLIndicator(X509CRL_getExtns(crl.p));
        ASSERT_NE(base, nullptr);
        tamsec_free(base);
    }
    {
        Bytes der = derOf(dir + "crl_empty.pem", "crl");
        Crl crl{X509CRL_decode(der.data(), static_cast<int32_t>(der.size()), nullptr)};
        ASSERT_NE(crl.p, nullptr);
        // No delta CRL indicator means 0, an ordinary answer and not an error.
        EXPECT_EQ(X509CRLExtn_isDelta(crl.p), 0);
    }
    {
        Bytes der = derOf(dir + "crl_idp_only_ca.pem", "crl");
        Crl crl{X509CRL_decode(der.data(), static_cast<int32_t>(der.size()), nullptr)};
        ASSERT_NE(crl.p, nullptr);
        X509_IDP_S* idp = X509CRLExtn_extractIDP(X509CRL_getExtns(crl.p));
        ASSERT_NE(idp, nullptr);
        EXPECT_EQ(X509CRLExtn_isContainingCACerts(idp), 1);
        EXPECT_EQ(X509CRLExtn_isContainingUserCerts(idp), 0);
        // The decoded value has parts of its own, so it goes to its own free function and not to
        // tamsec_free.
        X509CRLExtn_freeIDP(idp);
    }
    {
        Bytes der = derOf(dir + "crl_idp_fullname_indirect_crl.pem", "crl");
        Crl crl{X509CRL_decode(der.data(), static_cast<int32_t>(der.size()), nullptr)};
        ASSERT_NE(crl.p, nullptr);
        X509_IDP_S* idp = X509CRLExtn_extractIDP(X509CRL_getExtns(crl.p));
        ASSERT_NE(idp, nullptr);
        EXPECT_EQ(X509CRLExtn_isIndirectCRL(idp), 1);
        ASSERT_NE(X509CRLExtn_getDPN(idp), nullptr);
        // choiceId is 0 for the first alternative of DistributionPointName, which is fullName.
        EXPECT_EQ(X509CRLExtn_getDPN(idp)->choiceId, 0U);
        X509CRLExtn_freeIDP(idp);
    }
    {
        Bytes der = derOf(dir + "crl_all_reasons.pem", "crl");
        Crl crl{X509CRL_decode(der.data(), static_cast<int32_t>(der.size()), nullptr)};
        ASSERT_NE(crl.p, nullptr);
        // Every entry's status is its reason code, from the entry extensions.
        SEC_List_S* revoked = X509CRL_getRevokedCertificates(crl.p);
        ASSERT_NE(revoked, nullptr);
        int withReason = 0;
        for (SEC_ListNode_S* node = revoked->first; node != nullptr; node = node->next) {
            auto* entry = static_cast<X509_REVOKED_S*>(node->data);
            SEC_DATETIME_S date{};
            const int32_t status = X509CRL_queryCertStatus(crl.p, &entry->userCertificate, &date);
            // An entry with a reason reports that reason, 0 included; one without reports -2. The
            // query goes by serial, so this holds only while no two entries of the CRL share one.
            EXPECT_EQ(status, X509CRLExtn_getRevReason(entry->crlEntryExtensions) >= 0
                                  ? X509CRLExtn_getRevReason(entry->crlEntryExtensions)
                                  : -2);
            withReason += status >= 0 ? 1 : 0;
            // The struct began zeroed, so a year shows that the revocation date was filled in.
            EXPECT_NE(date.uwYear, 0);
        }
        // Keeps the loop from passing on a CRL whose reasons are not read at all.
        EXPECT_GE(withReason, 9);
    }
}

// ---- Against the openssl tool ------------------------------------------------------------------------------------

TEST(CrlOpenSsl, GencrlIsReadAndQueried) {
    TestCa ca;
    makeCa(&ca);
    ASSERT_FALSE(HasFatalFailure());
    const std::string index = base("index.txt"), conf = base("ca.cnf"), number = base("crlnumber");
    writeFile(index, Bytes{});
    // Lines of the openssl ca database, separated by tabs: status R for revoked, expiry,
    // revocation time with an optional reason, serial in hex, file name, subject. The first has a
    // reason and the second has none, to get both kinds of status.
    std::string line = "R\t301231000000Z\t240315120000Z,keyCompromise\t0A1B\tunknown\t/CN=revoked\n"
                       "R\t301231000000Z\t240316120000Z\t7F\tunknown\t/CN=plain\n";
    writeFile(index, Bytes(line.begin(), line.end()));
    // The tool reads this number as hex, so the CRL number comes out as the two bytes 10 00 and
    // not as decimal one thousand.
    std::string numberText = "1000\n";
    writeFile(number, Bytes(numberText.begin(), numberText.end()));
    // The smallest configuration that gives a v2 CRL: the crlnumber file and the extension section
    // both add CRL extensions.
    std::string cnf = "[ca]\ndefault_ca=d\n[d]\ndatabase=" + index + "\ncrlnumber=" + number +
                      "\ndefault_md=sha256\ndefault_crl_days=30\ncrl_extensions=x\n[x]\n"
                      "authorityKeyIdentifier=keyid:always\n";
    writeFile(conf, Bytes(cnf.begin(), cnf.end()));
    Bytes der = openssl("crl", "ca -gencrl -config '" + conf + "' -keyfile '" + ca.keyPem + "' -cert '" + ca.certPem +
                                   "' -out '" + base("crl.pem") + "' && openssl crl -in '" + base("crl.pem") +
                                   "' -outform DER -out OUT");
    ASSERT_FALSE(der.empty());
    Crl crl{X509CRL_decode(der.data(), static_cast<int32_t>(der.size()), nullptr)};
    ASSERT_NE(crl.p, nullptr);
    // The version field holds the version less one, so 1 means v2.
    EXPECT_EQ(X509CRL_getVersion(crl.p), 1U);
    Key pub;
    pub.p = publicKeyOfCert(openssl("cader", "x509 -in '" + ca.certPem + "' -outform DER -out OUT"));
    ASSERT_NE(pub.p, nullptr);
    EXPECT_EQ(X509CRL_verify(pub.p, crl.p), 0U);
    SEC_BIGINT_S* number1000 = X509CRLExtn_extractCRLNumber(X509CRL_getExtns(crl.p));
    ASSERT_NE(number1000, nullptr);
    EXPECT_EQ(toHex(number1000->aVal, number1000->uiLength), "10 00");
    tamsec_free(number1000);

    // Starts from a date the CRL doesn't contain, so a query that fails to fill it can't go
    // unnoticed.
    SEC_DATETIME_S date = dateOf(1999, 9, 9);
    SEC_BIGINT_S revoked = serialOf({0x0A, 0x1B});
    // 1 is the reason code of keyCompromise from the first database line.
    EXPECT_EQ(X509CRL_queryCertStatus(crl.p, &revoked, &date), 1);
    EXPECT_EQ(date.uwYear, 2024);
    EXPECT_EQ(date.ucDay, 15);
    SEC_BIGINT_S plain = serialOf({0x00, 0x7F});  // leading zero ignored
    // -2 means revoked without a reason; the date is filled in all the same.
    EXPECT_EQ(X509CRL_queryCertStatus(crl.p, &plain, &date), -2);
    EXPECT_EQ(date.ucDay, 16);
    SEC_BIGINT_S absent = serialOf({0x42});
    SEC_DATETIME_S untouched = dateOf(1999, 9, 9);
    // -3 means the serial is not on the list. The caller's date must then stay as it was.
    EXPECT_EQ(X509CRL_queryCertStatus(crl.p, &absent, &untouched), -3);
    EXPECT_EQ(untouched.uwYear, 1999);
}

TEST(CrlOpenSsl, BuiltAndSignedHereVerifiesThere) {
    TestCa ca;
    makeCa(&ca);
    ASSERT_FALSE(HasFatalFailure());
    Crl crl{buildCrl(ca)};
    SEC_DATETIME_S when = dateOf(2024, 2, 2, 10, 30);
    SEC_BIGINT_S a = serialOf({0x01}), b = serialOf({0x02});
    ASSERT_EQ(X509CRL_addCert(&a, &when, nullptr, crl.p), 0U);
    ASSERT_EQ(X509CRL_addCert(&b, &when, nullptr, crl.p), 0U);
    // Signing comes after the entries, because the signature covers them.
    ASSERT_EQ(X509CRL_sign(ca.key.p, crl.p), 0U);
    EXPECT_EQ(X509CRL_getVersion(crl.p), 0U);  // no extensions: v1, no version field
    Bytes v1 = encode(crl.p);
    ASSERT_FALSE(v1.empty());
    writeFile(base("v1.der"), v1);
    std::string out = allOutput("openssl crl -inform DER -in '" + base("v1.der") + "' -CAfile '" + ca.certPem +
                                "' -noout -text");
    EXPECT_NE(out.find("Version 1"), std::string::npos) << out;
    // The tool reports the verdict on standard error and the CRL's text on standard output, which
    // is why allOutput joins the two.
    EXPECT_NE(out.find("verify OK"), std::string::npos) << out;

    // An entry with a reason makes it v2; a CRL number needs v2 first.
    SEC_List_S* reasons = listOf({reasonExtension(1)});
    SEC_BIGINT_S c = serialOf({0x03});
    ASSERT_EQ(X509CRL_addCert(&c, &when, reasons, crl.p), 0U);
    // The CRL has its own copy of the extensions, so the list can go before signing and encoding.
    X509_freeExtensionList(reasons);
    // X509CRL_addCert raised the version by itself because the entry has extensions.
    // X509CRL_addExtn does not do this, so the CRL number below is accepted only after this step.
    EXPECT_EQ(X509CRL_getVersion(crl.p), 1U);
    SEC_BIGINT_S n = serialOf({0x05});
    SEC_EXTN_S* number = X509_createExtn(CID_CE_CRLNUMBER, 0, &n);
    ASSERT_EQ(X509CRL_addExtn(number, crl.p), 0U);
    X509_freeExtension(number);
    // Signed again, because the new entry and the number are not covered by the first signature.
    ASSERT_EQ(X509CRL_sign(ca.key.p, crl.p), 0U);
    writeFile(base("v2.der"), encode(crl.p));
    out = allOutput("openssl crl -inform DER -in '" + base("v2.der") + "' -CAfile '" + ca.certPem + "' -noout -text");
    EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
    // The tool's wording for reason 1, so the reason was encoded as intended and not merely
    // accepted.
    EXPECT_NE(out.find("Key Compromise"), std::string::npos) << out;
    EXPECT_NE(out.find("X509v3 CRL Number"), std::string::npos) << out;

    // Ours decode and verify too, and a changed CRL no longer verifies over its old signature.
    Bytes v2 = encode(crl.p);
    Crl back{X509CRL_decode(v2.data(), static_cast<int32_t>(v2.size()), nullptr)};
    ASSERT_NE(back.p, nullptr);
    Key pub;
    pub.p = publicKeyOfCert(openssl("cader", "x509 -in '" + ca.certPem + "' -outform DER -out OUT"));
    EXPECT_EQ(X509CRL_verify(pub.p, back.p), 0U);
    // back is not signed again, so its signature still covers the entry just removed.
    EXPECT_EQ(X509CRL_delRevokedByIndex(back.p, 0), 0U);
    EXPECT_EQ(X509CRL_verify(pub.p, back.p), 0x73010045U);
}

TEST(CrlVerify, SignatureIsCheckedOverTheBytesReceived) {
    // A CRL whose TBS part carries a BOOLEAN TRUE written as 01 (not DER): re-encoding would write FF and change
    // the signed bytes; verification over the received bytes still succeeds.
    TestCa ca;
    makeCa(&ca);
    ASSERT_FALSE(HasFatalFailure());
    Crl crl{buildCrl(ca)};
    // An extension is refused on a v1 CRL, so the version is raised first.
    ASSERT_EQ(X509CRL_setVersion(1, crl.p), 0U);
    X509_IDP_S* idp = X509CRLExtn_createIDP(0, 1, 0, 0);
    // Made critical on purpose: that writes the BOOLEAN TRUE that is patched below. A non-critical
    // flag is the default and would not be encoded.
    SEC_EXTN_S* extension = X509_createExtn(CID_CE_ISSUINGDISTRIBUTIONPOINT, 1, idp);
    X509CRLExtn_freeIDP(idp);
    ASSERT_NE(extension, nullptr);
    ASSERT_EQ(X509CRL_addExtn(extension, crl.p), 0U);
    X509_freeExtension(extension);
    ASSERT_EQ(X509CRL_sign(ca.key.p, crl.p), 0U);
    Bytes der = encode(crl.p);
    // Re-sign by hand over a TBS with the critical flag written 01: find "01 01 FF" and patch it.
    const uint8_t pattern[] = {0x01, 0x01, 0xFF};
    // The search runs from the front and the TBS part comes first, so signature bytes that happen
    // to match can't be found instead. The flag inside the IDP is no match either: it is written
    // 82 01 FF.
    auto it = std::search(der.begin(), der.end(), std::begin(pattern), std::end(pattern));
    ASSERT_NE(it, der.end());
    *(it + 2) = 0x01;
    // The TBS is the first inner SEQUENCE; sign it again with the CA key through the crypto library.
    auto headerAt = [&der](size_t at, size_t* content) {
        // A length byte below 0x80 is the content length itself, so the header is just tag and
        // length, two bytes.
        if ((der[at + 1] & 0x80) == 0) {
            *content = der[at + 1];
            return size_t{2};
        }
        // Otherwise the low seven bits count the length bytes that follow, most significant first.
        // For 30 82 01 2C that is 2 bytes, a content of 0x012C = 300 and a header of 4.
        const size_t count = der[at + 1] & 0x7Fu;
        *content = 0;
        for (size_t i = 0; i < count; ++i) {
            *content = (*content << 8) | der[at + 2 + i];
        }
        return 2 + count;
    };
    size_t outerContent = 0, tbsContent = 0;
    const size_t header = headerAt(0, &outerContent);
    const size_t tbsLength = headerAt(header, &tbsContent) + tbsContent;
    // What is signed includes the TBS's own tag and length, so the slice starts at its header and
    // not at its content.
    Bytes tbs(der.begin() + static_cast<long>(header), der.begin() + static_cast<long>(header + tbsLength));
    uint8_t signature[516];
    // Goes in as the size of the buffer and comes back as the length of the signature.
    uint32_t signatureLength = sizeof(signature);
    uint8_t digest[32];
    uint32_t digestLength = sizeof(digest);
    ASSERT_EQ(CRYPT_digest(CID_SHA256, tbs.data(), static_cast<uint32_t>(tbs.size()), digest, &digestLength), 0U);
    // Takes the digest, not the message, so the TBS is hashed in a step of its own above.
    ASSERT_EQ(CRYPT_signData_ex(ca.key.p, digest, digestLength, signature, &signatureLength, CID_RSA, CID_SHA256), 0U);
    ASSERT_EQ(signatureLength, 256U);
    // The signature is the last field of a CRL, so its bytes are the last 256. The new one has the
    // same length, so no length field before it needs changing.
    std::copy(signature, signature + 256, der.end() - 256);
    Crl received{X509CRL_decode(der.data(), static_cast<int32_t>(der.size()), nullptr)};
    ASSERT_NE(received.p, nullptr);
    Key pub;
    pub.p = publicKeyOfCert(openssl("cader", "x509 -in '" + ca.certPem + "' -outform DER -out OUT"));
    EXPECT_EQ(X509CRL_verify(pub.p, received.p), 0U);
    // An unchanged CRL is written back as received, the 01 included, and not put into strict DER.
    EXPECT_EQ(encode(received.p), der);
}

// ---- Building rules ------------------------------------------------------------------------------------------------

TEST(CrlBuild, EntryRules) {
    TestCa ca;
    makeCa(&ca);
    ASSERT_FALSE(HasFatalFailure());
    Crl crl{buildCrl(ca)};
    SEC_DATETIME_S when = dateOf(2024, 5, 5);
    SEC_BIGINT_S a = serialOf({0x05});
    ASSERT_EQ(X509CRL_addCert(&a, &when, nullptr, crl.p), 0U);
    // Equal to 05 once leading zeros are ignored, so it counts as a duplicate of the entry above.
    SEC_BIGINT_S same = serialOf({0x00, 0x00, 0x05});
    EXPECT_EQ(X509CRL_addCert(&same, &when, nullptr, crl.p), 0x73010015U);
    SEC_BIGINT_S tooLong{};
    // One byte more than the 20 allowed for a serial number.
    tooLong.uiLength = 21;
    tooLong.aVal[0] = 1;
    EXPECT_EQ(X509CRL_addCert(&tooLong, &when, nullptr, crl.p), 0x73010021U);

    SEC_BIGINT_S b = serialOf({0x06});
    // Reason code 7 is not assigned in the CRLReason enumeration.
    SEC_List_S* seven = listOf({reasonExtension(7)});
    EXPECT_EQ(X509CRL_addCert(&b, &when, seven, crl.p), 0x73010027U);
    X509_freeExtensionList(seven);
    SEC_AsnInt reasons[] = {1, 2, 3, 4, 5};
    // These five also repeat one extension type, yet the code differs from the one for repeats
    // below: the number of extensions is checked first.
    SEC_List_S* five = listOf({reasonExtension(reasons[0]), reasonExtension(reasons[1]), reasonExtension(reasons[2]),
                               reasonExtension(reasons[3]), reasonExtension(reasons[4])});
    EXPECT_EQ(X509CRL_addCert(&b, &when, five, crl.p), 0x73010019U);
    X509_freeExtensionList(five);
    SEC_List_S* twice = listOf({reasonExtension(1), reasonExtension(2)});
    EXPECT_EQ(X509CRL_addCert(&b, &when, twice, crl.p), 0x73010027U);
    X509_freeExtensionList(twice);
    // The refused entries had extensions, but a refused call must not raise the version.
    EXPECT_EQ(X509CRL_getVersion(crl.p), 0U);

    // The only entry deleted: no revoked list, and the encoding leaves it out.
    ASSERT_EQ(X509CRL_sign(ca.key.p, crl.p), 0U);
    // Indexes start at 0, so 1 is already past the only entry.
    EXPECT_EQ(X509CRL_delRevokedByIndex(crl.p, 1), 0x7301000FU);
    EXPECT_EQ(X509CRL_delRevokedByIndex(crl.p, 0), 0U);
    // Removing the last entry removes the list too. The next delete then fails with another code
    // than an index out of range on an existing list.
    EXPECT_EQ(X509CRL_getRevokedCertificates(crl.p), nullptr);
    EXPECT_EQ(X509CRL_delRevokedByIndex(crl.p, 0), 0x73010021U);
    ASSERT_EQ(X509CRL_sign(ca.key.p, crl.p), 0U);
    Bytes der = encode(crl.p);
    Crl back{X509CRL_decode(der.data(), static_cast<int32_t>(der.size()), nullptr)};
    ASSERT_NE(back.p, nullptr);
    EXPECT_EQ(X509CRL_getRevokedCertificates(back.p), nullptr);
    SEC_DATETIME_S date{};
    EXPECT_EQ(X509CRL_queryCertStatus(back.p, &a, &date), -1);  // no revoked list
}

TEST(CrlBuild, CrlExtensionRules) {
    TestCa ca;
    makeCa(&ca);
    ASSERT_FALSE(HasFatalFailure());
    Crl crl{buildCrl(ca)};
    SEC_BIGINT_S n = serialOf({0x01});
    SEC_EXTN_S* number = X509_createExtn(CID_CE_CRLNUMBER, 0, &n);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(X509CRL_addExtn(number, crl.p), 0x73010021U);  // still v1
    ASSERT_EQ(X509CRL_setVersion(1, crl.p), 0U);
    // 1, meaning v2, is the highest version accepted.
    EXPECT_EQ(X509CRL_setVersion(2, crl.p), 0x73010037U);
    ASSERT_EQ(X509CRL_addExtn(number, crl.p), 0U);
    // The same extension type may appear only once in a CRL.
    EXPECT_EQ(X509CRL_addExtn(number, crl.p), 0x73010015U);
    // A critical CRL number, a non-critical IDP: the criticality rule.
    ASSERT_EQ(X509Extn_setCritical(1, number), 0U);
    // This extension would also be a duplicate, but the criticality code is returned, so that
    // check comes before the one for duplicates. Changing number does not touch the copy already
    // in the CRL.
    EXPECT_EQ(X509CRL_addExtn(number, crl.p), 0x73010027U);
    X509_freeExtension(number);
    X509_IDP_S* idp = X509CRLExtn_createIDP(1, 0, 0, 0);
    SEC_EXTN_S* idpExt = X509_createExtn(CID_CE_ISSUINGDISTRIBUTIONPOINT, 1, idp);
    ASSERT_NE(idpExt, nullptr);
    *idpExt->critical = 0;
    EXPECT_EQ(X509CRL_addExtn(idpExt, crl.p), 0x73010027U);
    *idpExt->critical = 1;
    EXPECT_EQ(X509CRL_addExtn(idpExt, crl.p), 0U);
    X509_freeExtension(idpExt);
    X509CRLExtn_freeIDP(idp);
    // The number and the IDP: the refused calls added nothing.
    EXPECT_EQ(X509CRL_getExtnCount(crl.p), 2);
    ASSERT_NE(X509CRL_getExtnByCID(crl.p, CID_CE_ISSUINGDISTRIBUTIONPOINT), nullptr);
    EXPECT_EQ(X509CRL_getExtnByCID(crl.p, CID_CE_FRESHESTCRL), nullptr);

    // Freshest CRL and delta indicator together cannot be signed: put both in by hand past addExtn's own checks.
    SEC_BIGINT_S base = serialOf({0x01});
    SEC_EXTN_S* delta = X509_createExtn(CID_CE_DELTACRLINDICATOR, 1, &base);
    ASSERT_EQ(X509CRL_addExtn(delta, crl.p), 0U);
    X509_freeExtension(delta);
    // The delta indicator alone is no obstacle to signing, so the refusal below is due to the
    // pair.
    ASSERT_EQ(X509CRL_sign(ca.key.p, crl.p), 0U);
    // The certificate is only a carrier: the tool encodes the freshest CRL extension, which is
    // then taken out and put into the CRL.
    Bytes cdp = openssl("cdp", "req -x509 -new -key '" + ca.keyPem + "' -subj /CN=x -days 1 -addext "
                               "'freshestCRL=URI:http://example.test/delta.crl' -outform DER -out OUT");
    ASSERT_FALSE(cdp.empty());
    uint32_t used = 0;
    X509_CERT_S* cert = X509_decodeCert(cdp.data(), static_cast<uint32_t>(cdp.size()), &used);
    ASSERT_NE(cert, nullptr);
    // Duplicated because the extension in the list goes away with the certificate.
    SEC_EXTN_S* freshest = SEC_dupExtension(X509_getExtnFromList(cert->tbsCertificate->extensions, CID_CE_FRESHESTCRL));
    X509_freeCert(cert);
    ASSERT_NE(freshest, nullptr);
    // X509CRL_addExtn accepts the second of the two; the conflict is found only when signing.
    ASSERT_EQ(X509CRL_addExtn(freshest, crl.p), 0U);
    X509_freeExtension(freshest);
    EXPECT_EQ(X509CRL_sign(ca.key.p, crl.p), 0x73010027U);
    EXPECT_EQ(X509CRL_delExtnByCID(crl.p, CID_CE_FRESHESTCRL), 0U);
    // Already gone, so the second call reports not found. Signing works again once the pair is
    // broken up.
    EXPECT_EQ(X509CRL_delExtnByCID(crl.p, CID_CE_FRESHESTCRL), 0x7301000FU);
    EXPECT_EQ(X509CRL_sign(ca.key.p, crl.p), 0U);
    EXPECT_EQ(X509CRL_delExtnByIndex(crl.p, 9), 0x7301000FU);
}

TEST(CrlStatus, IndirectIssuerRule) {
    TestCa ca;
    makeCa(&ca);
    ASSERT_FALSE(HasFatalFailure());
    Crl crl{buildCrl(ca)};
    X509_DN_ENTRY_S xEntry = {CID_AT_COMMONNAME, "Issuer X", 3};
    X509_DN_ENTRY_S yEntry = {CID_AT_COMMONNAME, "Issuer Y", 3};
    SEC_NAME_S* x = X509_createDN(1, &xEntry);
    SEC_NAME_S* y = X509_createDN(1, &yEntry);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    // Makes a critical certificateIssuer extension holding a single directory name. The extension
    // keeps nothing of the list, which is freed before returning, and the name stays with the
    // caller.
    auto issuerExtension = [](SEC_NAME_S* name) {
        SEC_List_S* names = SEC_LIST_new(sizeof(SEC_GEN_NAME_S));
        SEC_LIST_addElement(names, X509_createGenNameFromName(name), SEC_LIST_POS_END);
        SEC_EXTN_S* e = X509_createExtn(CID_CE_CERTIFICATEISSUER, 1, names);
        X509_freeGeneralNameList(names);
        return e;
    };
    SEC_DATETIME_S when = dateOf(2024, 6, 6);
    SEC_BIGINT_S a = serialOf({0x0A}), b = serialOf({0x0B}), c = serialOf({0x0C});
    // The order of the entries is what is tested: a names issuer X, b names none, c names issuer
    // Y. In an indirect CRL an entry without the extension takes the issuer of the entry before
    // it.
    SEC_List_S* first = listOf({issuerExtension(x), reasonExtension(4)});
    SEC_List_S* third = listOf({issuerExtension(y)});
    ASSERT_EQ(X509CRL_addCert(&a, &when, first, crl.p), 0U);
    ASSERT_EQ(X509CRL_addCert(&b, &when, nullptr, crl.p), 0U);
    ASSERT_EQ(X509CRL_addCert(&c, &when, third, crl.p), 0U);
    X509_freeExtensionList(first);
    X509_freeExtensionList(third);
    SEC_NAME_S* issuer = nullptr;
    SEC_DATETIME_S date{};
    EXPECT_EQ(X509_queryIndirectCrlCertStatus(crl.p, &b, &date, &issuer), -2);
    // b has no issuer of its own, so X carries over from a.
    ASSERT_NE(issuer, nullptr);
    EXPECT_EQ(X509_compareName(issuer, x), 0U);
    // c's own extension replaces the issuer carried so far.
    EXPECT_EQ(X509_queryIndirectCrlCertStatus(crl.p, &c, &date, &issuer), -2);
    EXPECT_EQ(X509_compareName(issuer, y), 0U);
    // The reason is still found when another extension stands before it in the entry.
    EXPECT_EQ(X509_queryIndirectCrlCertStatus(crl.p, &a, &date, &issuer), 4);
    EXPECT_EQ(X509_compareName(issuer, x), 0U);
    SEC_BIGINT_S none = serialOf({0x0D});
    EXPECT_EQ(X509_queryIndirectCrlCertStatus(crl.p, &none, &date, &issuer), -3);
    SEC_BIGINT_S big{};
    big.uiLength = 21;
    // A serial that is too long gives -1, not the -3 of a valid serial that isn't listed.
    EXPECT_EQ(X509CRL_queryCertStatus(crl.p, &big, &date), -1);
    X509_freeName(issuer);
    X509_freeName(x);
    X509_freeName(y);
}

TEST(CrlStatus, ValidityDatesAndSorting) {
    TestCa ca;
    makeCa(&ca);
    ASSERT_FALSE(HasFatalFailure());
    Crl crl{buildCrl(ca)};
    // Exactly nextUpdate, which still counts as valid; one second later does not.
    SEC_DATETIME_S at = dateOf(2030, 1, 1);
    EXPECT_EQ(X509CRL_validateDate(crl.p, &at), 0U);
    SEC_DATETIME_S after = dateOf(2030, 1, 1, 0, 0, 1);
    EXPECT_EQ(X509CRL_validateDate(crl.p, &after), 1U);
    SEC_DATETIME_S before = dateOf(2023, 12, 31);
    EXPECT_EQ(X509CRL_validateDate(crl.p, &before), 1U);
    Crl open{X509CRL_create()};
    SEC_DATETIME_S start = dateOf(2024, 1, 1);
    ASSERT_EQ(X509CRL_setThisUpdate(&start, open.p), 0U);
    // Without a nextUpdate the period has no end to check, and that gives an error code, not the 1
    // used for a date outside it.
    EXPECT_EQ(X509CRL_validateDate(open.p, &at), 0x7301000FU);
    EXPECT_EQ(X509CRL_extractNextUpdate(open.p), nullptr);

    // Serials sort in two's complement order, dates by time.
    SEC_BIGINT_S serials[] = {serialOf({0x00, 0xFF}), serialOf({0x80}), serialOf({0x01}), serialOf({0x7F})};
    SEC_DATETIME_S dates[] = {dateOf(2024, 4, 4), dateOf(2024, 1, 1), dateOf(2024, 3, 3), dateOf(2024, 2, 2)};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(X509CRL_addCert(&serials[i], &dates[i], nullptr, crl.p), 0U);
    }
    ASSERT_EQ(X509CRL_sortRevokedListBySN(crl.p), 0U);
    std::vector<std::string> order;
    for (uint32_t i = 0; i < 4; ++i) {
        X509_REVOKED_S* e = X509CRL_getRevokedByIndex(crl.p, i);
        order.push_back(toHex(e->userCertificate.aVal, e->userCertificate.uiLength));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"80", "01", "7F", "00 FF"}));
    // By date the order is January 80, February 7F, March 01, April 00 FF. It differs from the
    // serial order in the middle pair, so a sort that does nothing would be noticed.
    ASSERT_EQ(X509CRL_sortRevokedListByDate(crl.p), 0U);
    order.clear();
    for (uint32_t i = 0; i < 4; ++i) {
        X509_REVOKED_S* e = X509CRL_getRevokedByIndex(crl.p, i);
        order.push_back(toHex(e->userCertificate.aVal, e->userCertificate.uiLength));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"80", "7F", "01", "00 FF"}));
    Crl empty{X509CRL_create()};
    // A CRL without a revoked list is an error to sort, not an empty success.
    EXPECT_EQ(X509CRL_sortRevokedListBySN(empty.p), 0x73010021U);
}

TEST(CrlLifecycle, RefCountSaveAndRead) {
    TestCa ca;
    makeCa(&ca);
    ASSERT_FALSE(HasFatalFailure());
    // A plain pointer, not Crl, because the test releases the two references itself.
    X509_CRL_S* crl = buildCrl(ca);
    ASSERT_EQ(X509CRL_sign(ca.key.p, crl), 0U);
    // Stands for a second owner. The first free must only lower the count, so reading the CRL
    // after it is valid; the free near the end of the test releases it.
    crl->refCount = 2;
    X509CRL_free(crl);
    EXPECT_EQ(crl->refCount, 1);
    const std::string path = base("saved.crl");
    ASSERT_EQ(X509CRL_save(path.c_str(), crl), 0U);
    int32_t bytes = 0;
    Crl read{X509CRL_read(path.c_str(), &bytes)};
    ASSERT_NE(read.p, nullptr);
    // The reader reports how many bytes the file held.
    EXPECT_EQ(static_cast<size_t>(bytes), readFile(path).size());
    EXPECT_EQ(encode(read.p), readFile(path));
    X509CRL_free(crl);
    EXPECT_EQ(X509CRL_read(base("missing.crl").c_str(), &bytes), nullptr);
    // bytes still held the size from the read before, so this shows that a failed read resets it.
    EXPECT_EQ(bytes, 0);
}

// ---- Extension values --------------------------------------------------------------------------------------------

TEST(CrlExtnValues, IdpBuildersAndReaders) {
    // The flags must be 0 or 1.
    EXPECT_EQ(X509CRLExtn_createIDP(2, 0, 0, 0), nullptr);
    X509_IDP_S* idp = X509CRLExtn_createIDP(0, 1, 0, 0);
    ASSERT_NE(idp, nullptr);
    EXPECT_EQ(X509CRLExtn_isContainingCACerts(idp), 1);
    EXPECT_EQ(X509CRLExtn_isContainingUserCerts(idp), 0);
    EXPECT_EQ(X509CRLExtn_isIndirectCRL(idp), 0);
    EXPECT_EQ(X509CRLExtn_isContainingAttrCerts(idp), 0);
    // -1 tells a value without reasons from one with a mask.
    EXPECT_EQ(X509CRLExtn_getReasonsFromIDP(idp), -1);
    // In a BIT STRING the first flag is the highest bit of the first byte, so the reasons sit at
    // the top of the 32-bit mask. The lowest bit names none and is refused.
    EXPECT_EQ(X509CRLExtn_setReasonsToIDP(0x00000001, idp), 0x73010021U);
    ASSERT_EQ(X509CRLExtn_setReasonsToIDP(0x40000000, idp), 0U);
    EXPECT_EQ(toHex(idp->onlySomeReasons.pucData, 4), "40 00 00 00");
    // FALSE flags are DEFAULT and left out; [2] TRUE and [3] the reasons stay.
    EXPECT_EQ(encodeHex(idp, &X509_IDP_S_item), "30 0A 82 01 FF 83 05 00 40 00 00 00");
    X509CRLExtn_freeIDP(idp);

    // onlySomeReasons with two content bytes 60 80.
    Decoded decoded(hex("30 05 83 03 07 60 80"), &X509_IDP_S_item);
    ASSERT_TRUE(decoded.ok());
    // The reader puts the first content byte lowest: 0x60 | (0x80 << 8) = 0x8060.
    // X509CRLExtn_setReasonsToIDP above takes its first byte from the top of the mask, so the two
    // values can't be exchanged directly.
    EXPECT_EQ(X509CRLExtn_getReasonsFromIDP(decoded.as<X509_IDP_S>()), 0x8060);
}

TEST(CrlExtnValues, EntryValueReaders) {
    SEC_List_S* none = listOf({});
    // An empty list reads as "no such extension", not as a failure.
    EXPECT_EQ(X509CRLExtn_getRevReason(none), -1);
    EXPECT_EQ(X509CRLExtn_getHIC(none), -1);
    X509_freeExtensionList(none);
    SEC_AsnOid_S hold{};
    const SEC_AsnOid_S* callIssuer = SEC_getOID(CID_HOLDINSTRUCTION_CALLISSUER);
    hold = *callIssuer;
    SEC_DATETIME_S invalid = dateOf(2023, 7, 8, 9, 10, 11);
    // Three different types together, so each reader has to find its own extension and not just
    // take the first.
    SEC_List_S* list = listOf({reasonExtension(1), X509_createExtn(CID_CE_HOLDINSTRUCTIONCODE, 0, &hold),
                               X509_createExtn(CID_CE_INVALIDITYDATE, 0, &invalid)});
    EXPECT_EQ(X509CRLExtn_getRevReason(list), 1);
    EXPECT_EQ(X509CRLExtn_getHIC(list), 209);
    SEC_DATETIME_S* date = X509CRLExtn_extractInvalidityDate(list);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->uwYear, 2023);
    EXPECT_EQ(date->ucSecond, 11);
    tamsec_free(date);
    // Different entry extensions with valid values pass together; repeats and unassigned reasons
    // are refused in the entry rules test.
    EXPECT_EQ(x509CRL_checkEntryExtension(list), 0U);
    X509_freeExtensionList(list);
}
