// WPKI: the domain-information value (flags, root CA name, extension reference and its digest), the profile's
// builders, the usage mask of certificates per usage bit, and extension lists without critical extensions.
#include <gtest/gtest.h>

#include <string>

#include "asn_test_util.h"
#include "cert_test_util.h"
#include "openssl_files.h"
#include "sec_cid.h"
#include "sec_error.h"
#include "sec_key_enc.h"
#include "sec_wpki.h"
#include "sec_x509_extn.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

struct InfoDeleter {
    void operator()(WPKI_DOMAIN_INFO_S* info) const { WPKI_freeDomainInfo(info); }
};
using Info = std::unique_ptr<WPKI_DOMAIN_INFO_S, InfoDeleter>;

const uint8_t kData[] = {'w', 'p', 'k', 'i'};

SEC_NAME_S* rootName() {
    X509_DN_ENTRY_S entries[] = {{CID_AT_COUNTRYNAME, "DE", 1}, {CID_AT_COMMONNAME, "Root", 3}};
    return X509_createDN(2, entries);
}

// The bit string is one octet with 7 unused bits, so the flag is its top bit: 80 when set, 00 when
// clear, and the field is written in both cases. Read back, that bit comes out as the top bit of a
// 32-bit word, 0x80000000. A null record gives 0xFFFFFFFF, which differs from both.
TEST(WpkiDomainInfo, FlagsEncodeAsOneBit) {
    Info set(WPKIExtn_createDomainInfo(WPKI_DOMAIN_FLAG, nullptr, nullptr, nullptr, 0, 0));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(encodeHex(set.get(), &WPKI_DOMAIN_INFO_S_item), "30 04 03 02 07 80");
    EXPECT_EQ(WPKI_getDomainInfoFlag(set.get()), 0x80000000U);
    Info clear(WPKIExtn_createDomainInfo(0, nullptr, nullptr, nullptr, 0, 0));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(encodeHex(clear.get(), &WPKI_DOMAIN_INFO_S_item), "30 04 03 02 07 00");
    EXPECT_EQ(WPKI_getDomainInfoFlag(clear.get()), 0U);
    EXPECT_EQ(WPKI_getDomainInfoFlag(nullptr), 0xFFFFFFFFU);
    // No reference: any data passes.
    EXPECT_EQ(clear->extnRef, nullptr);
    EXPECT_EQ(WPKI_verifyExtnDigest(clear.get(), kData, sizeof(kData)), 1U);
    // An empty input fails even here, where there is no digest to compare with.
    EXPECT_EQ(WPKI_verifyExtnDigest(clear.get(), kData, 0), 0U);
    EXPECT_EQ(WPKI_getURLFromDomainInfo(clear.get()), nullptr);
}

// The flag rows show that the top bit is the one flag accepted: 1 and 0xC0000000 both contain
// another bit. The other rows show that URL, data, digest algorithm and length come together or
// not at all, and that the algorithm has to be a digest.
TEST(WpkiDomainInfo, RefusesPartialInput) {
    struct Case {
        const char* name;
        uint32_t flags;
        const char* url;
        const uint8_t* data;
        uint32_t digest;
        uint32_t length;
    };
    const Case cases[] = {
        {"flag bit 0", 1, nullptr, nullptr, 0, 0},
        {"flags 0xC0000000", 0xC0000000U, nullptr, nullptr, 0, 0},
        {"URL without data", 0, "http://wpki.example", nullptr, CID_SHA1, 4},
        {"data without URL", 0, nullptr, kData, CID_SHA1, 4},
        {"digest alone", 0, nullptr, nullptr, CID_SHA1, 0},
        {"no digest", 0, "http://wpki.example", kData, 0, 4},
        {"not a digest", 0, "http://wpki.example", kData, CID_RSA, 4},
        {"length 0", 0, "http://wpki.example", kData, CID_SHA1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WPKIExtn_createDomainInfo(c.flags, nullptr, c.url, c.data, c.digest, c.length), nullptr);
    }
}

TEST(WpkiDomainInfo, ReferenceDigestAndExtension) {
    SEC_NAME_S* name = rootName();
    ASSERT_NE(name, nullptr);
    for (uint32_t digest : {static_cast<uint32_t>(CID_SHA1), static_cast<uint32_t>(CID_SHA256)}) {
        SCOPED_TRACE(digest);
        Info info(WPKIExtn_createDomainInfo(WPKI_DOMAIN_FLAG, name, "http://wpki.example/x", kData, digest,
                                            sizeof(kData)));
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(WPKI_getURLFromDomainInfo(info.get())), "http://wpki.example/x");
        EXPECT_EQ(X509_compareName(WPKI_getRCAName(info.get()), name), 0U);
        // The record holds its own copy of the name, so the caller still frees the one passed in.
        EXPECT_NE(WPKI_getRCAName(info.get()), name);
        EXPECT_EQ(WPKI_verifyExtnDigest(info.get(), kData, sizeof(kData)), 1U);
        const uint8_t other[] = {'w', 'p', 'k', 'I'};
        EXPECT_EQ(WPKI_verifyExtnDigest(info.get(), other, sizeof(other)), 0U);
        EXPECT_EQ(WPKI_verifyExtnDigest(info.get(), kData, 3), 0U);
        // SHA-1 is the DEFAULT: left out of the encoding, filled in again on decoding.
        std::string der = encodeHex(info.get(), &WPKI_DOMAIN_INFO_S_item);
        EXPECT_EQ(der.find("06 05 2B 0E 03 02 1A"), std::string::npos) << der;
        bool sha256Written = der.find("06 09 60 86 48 01 65 03 04 02 01") != std::string::npos;
        EXPECT_EQ(sha256Written, digest == CID_SHA256) << der;

        // As a certificate extension through the extension layer.
        SEC_EXTN_S* extension = X509_createExtn(CID_CE_DOMAININFO, 0, info.get());
        ASSERT_NE(extension, nullptr);
        // The extracted record is separate from the extension, which is freed before the record is
        // used.
        Info back(static_cast<WPKI_DOMAIN_INFO_S*>(X509Extn_extractContent(extension)));
        X509_freeExtension(extension);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(encodeHex(back.get(), &WPKI_DOMAIN_INFO_S_item), der);
        // Present after decoding even for SHA-1, whose identifier is missing from the bytes.
        ASSERT_NE(back->extnRef->extnDigest->digestAlg, nullptr);
        EXPECT_EQ(X509_getCIDFromAlgId(back->extnRef->extnDigest->digestAlg), static_cast<int32_t>(digest));
        EXPECT_EQ(WPKI_verifyExtnDigest(back.get(), kData, sizeof(kData)), 1U);
        EXPECT_EQ(WPKI_getDomainInfoFlag(back.get()), 0x80000000U);
    }
    X509_freeName(name);
}

// Counting entries from the front picks the case: the first five are accepted, a count of 6 brings
// in the common name and is refused. The domain component at index 6 is accepted by itself; an
// empty name and a locality are not.
TEST(WpkiNames, ProfileAttributesOnly) {
    X509_DN_ENTRY_S entries[] = {{CID_AT_COUNTRYNAME, "DE", 1},      {CID_AT_ORGANIZATIONNAME, "Org", 3},
                                 {CID_AT_ORGANIZATIONALUNITNAME, "Unit", 3}, {CID_AT_SERIALNUMBER, "12", 1},
                                 {CID_AT_STATEORPROVINCENAME, "BE", 3},     {CID_AT_COMMONNAME, "cn", 3},
                                 {CID_DOMAINCOMPONENT, "example", 7}};
    SEC_NAME_S* five = WPKI_createDN(5, entries);
    EXPECT_NE(five, nullptr);
    X509_freeName(five);
    SEC_NAME_S* dc = WPKI_createDN(1, &entries[6]);
    EXPECT_NE(dc, nullptr);
    X509_freeName(dc);
    EXPECT_EQ(WPKI_createDN(6, entries), nullptr);
    EXPECT_EQ(WPKI_createDN(0, entries), nullptr);
    X509_DN_ENTRY_S locality[] = {{CID_AT_LOCALITYNAME, "Berlin", 3}};
    EXPECT_EQ(WPKI_createDN(1, locality), nullptr);
}

// A static character array, since the suite takes the script as a template argument and a string
// literal cannot be one. The PEM files are intermediate; the tests load rsa.der and ec.der.
constexpr char kScript[] =
    "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem && "
    "openssl rsa -in rsa.pem -traditional -outform DER -out rsa.der && "
    "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem && "
    "openssl ec -in ec.pem -outform DER -out ec.der";

const char* kCaTrue = "30 03 01 01 FF";
const char* kCrlDp = "30 1D 30 1B A0 19 A0 17 86 15 68 74 74 70 3A 2F 2F 63 72 6C 2E 65 78 61 6D 70 6C 65 2F 78";

class WpkiCerts : public OpensslSuite<kScript> {
protected:
    static Key key(const std::string& name, SEC_CID cid) { return privateKeyFromDer(file(name + ".der"), cid); }

    // A v3 certificate with a serial of serialBytes bytes (0x11 each), the signature algorithm and key, through
    // the profile builder or, for algorithms outside it, the plain one.
    static Cert build(uint32_t serialBytes, SEC_CID signCid, const SEC_PKEY_S* pub, bool profile = true,
                      uint32_t version = 2) {
        // One name serves as issuer and subject, which makes the certificate self-issued and lets
        // it be verified with its own key once signed with the matching private key.
        SEC_NAME_S* name = rootName();
        SEC_DATETIME_S from{};
        from.uwYear = 2025;
        from.ucMonth = 1;
        from.ucDay = 1;
        SEC_DATETIME_S to = from;
        to.uwYear = 2035;
        SEC_VALIDITY_S* validity = X509_createValidity(&from, &to);
        SEC_ALG_IDENTIFIER_S* alg = X509_createAlgId(signCid, nullptr);
        SEC_BIGINT_S serial{};
        serial.uiLength = serialBytes;
        for (uint32_t i = 0; i < serialBytes; ++i) {
            // 0x11 is non-zero with the top bit clear, so the serial encodes in exactly
            // serialBytes bytes, without a padding byte.
            serial.aVal[i] = 0x11;
        }
        // Version counts from zero, so the default 2 is v3. The plain builder takes combinations
        // that the profile builder refuses, such as SHA-256 with RSA or v2.
        X509_CERT_S* cert = profile ? WPKI_createCert(version, &serial, alg, name, validity, name, pub)
                                    : X509_createCert(version, &serial, alg, name, validity, name, pub);
        // The parts are freed whether or not a certificate came out; a finished certificate
        // therefore has to keep copies. A refusal reaches the caller as a null Cert, which tests
        // compare with nullptr.
        X509_freeAlgId(alg);
        X509_freeValidity(validity);
        X509_freeName(name);
        return Cert(cert);
    }
};

struct UsageCase {
    const char* name;
    uint32_t serialBytes;
    SEC_CID signature;
    // Extensions: key usage octet (0 none), basic constraints (0 none, 1 non-critical, 2 critical), EKU with
    // serverAuth (0 none, 1 clientAuth only, 2 serverAuth), CRL distribution points (0 none, 1, 2 critical).
    uint8_t keyUsage;
    int basic;
    int eku;
    int crlDp;
    uint32_t mask;
};

// The plain certificate fits usages 1, 2, 4 and 8 (0x0F), and the rows show what a property takes
// away. A 9-byte serial drops 1 and 2, an EKU without serverAuth drops 4. Key usage 0xA0 (0x80
// signature, 0x20 encipherment) drops 2 and gives 0x0D; 0xC0 (0x80 signature, 0x40
// non-repudiation) drops 1 and 4 and gives 0x0A. The CA row reaches 0x10 with critical basic
// constraints and loses the other four. SHA-256 or critical CRL points leave nothing.
TEST_F(WpkiCerts, UsageMaskPerBit) {
    Key rsa = key("rsa", CID_RSA);
    ASSERT_NE(rsa, nullptr);
    const UsageCase cases[] = {
        {"no extensions", 8, CID_SHA1WITHRSA, 0, 0, 0, 0, 0x0F},
        {"serial of 9 bytes", 9, CID_SHA1WITHRSA, 0, 0, 0, 0, 0x0C},
        {"SHA-256 with RSA", 8, CID_SHA256WITHRSAENCRYPTION, 0, 0, 0, 0, 0},
        {"critical CRL points", 8, CID_SHA1WITHRSA, 0, 0, 0, 2, 0},
        {"non-critical CRL points", 8, CID_SHA1WITHRSA, 0, 0, 0, 1, 0x0F},
        {"CA, critical", 8, CID_SHA1WITHRSA, 0x06, 2, 0, 0, 0x10},
        {"CA, not critical", 8, CID_SHA1WITHRSA, 0x06, 1, 0, 0, 0},
        {"signature and encipherment", 8, CID_SHA1WITHRSA, 0xA0, 0, 0, 0, 0x0D},
        {"signature and non-repudiation", 8, CID_SHA1WITHRSA, 0xC0, 0, 0, 0, 0x0A},
        {"EKU without serverAuth", 8, CID_SHA1WITHRSA, 0, 0, 1, 0, 0x0B},
        {"EKU with serverAuth", 8, CID_SHA1WITHRSA, 0, 0, 2, 0, 0x0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool profile = c.signature != CID_SHA256WITHRSAENCRYPTION;
        Cert cert = build(c.serialBytes, c.signature, rsa.get(), profile);
        ASSERT_NE(cert, nullptr);
        if (c.keyUsage != 0) {
            uint32_t usage = c.keyUsage;
            SEC_EXTN_S* extension = X509_createExtn(CID_CE_KEYUSAGE, 1, &usage);
            ASSERT_EQ(WPKI_addExtnToCert(extension, cert.get()), 0U);
            X509_freeExtension(extension);
        }
        if (c.basic != 0) {
            // The extension object ends with this block, before the usage is read; the certificate
            // has to hold its own copy.
            Extension basic(CID_CE_BASICCONSTRAINTS, c.basic == 2, kCaTrue);
            ASSERT_EQ(WPKI_addExtnToCert(&basic.record, cert.get()), 0U);
        }
        if (c.eku != 0) {
            Extension eku(CID_CE_EXTKEYUSAGE, false,
                          c.eku == 2 ? "30 0A 06 08 2B 06 01 05 05 07 03 01" : "30 0A 06 08 2B 06 01 05 05 07 03 02");
            ASSERT_EQ(WPKI_addExtnToCert(&eku.record, cert.get()), 0U);
        }
        if (c.crlDp != 0) {
            Extension points(CID_CE_CRLDISTRIBUTIONPOINTS, c.crlDp == 2, kCrlDp);
            // Added through the general function, because WPKI_addExtnToCert refuses a critical
            // CRL distribution points extension.
            ASSERT_EQ(X509_addExtnToCert(&points.record, cert.get()), 0U);
        }
        EXPECT_EQ(WPKI_getCertUsage(cert.get()), c.mask);
        for (uint32_t bit = 1; bit <= 16; bit <<= 1) {
            SCOPED_TRACE(bit);
            EXPECT_EQ(WPKI_validateCertUsage(cert.get(), bit), (c.mask & bit) != 0 ? 1U : 0U);
        }
        // A request for several usages passes when the certificate has every one of them. A
        // request for 0 is refused, so the row's own mask passes unless it is 0. No row has 0x1F:
        // the CA usage does not occur with the other four.
        EXPECT_EQ(WPKI_validateCertUsage(cert.get(), c.mask), c.mask != 0 ? 1U : 0U);
        EXPECT_EQ(WPKI_validateCertUsage(cert.get(), 0x1F), c.mask == 0x1F ? 1U : 0U);
    }
    EXPECT_EQ(WPKI_getCertUsage(nullptr), 0U);
    Cert plain = build(8, CID_SHA1WITHRSA, rsa.get());
    EXPECT_EQ(WPKI_validateCertUsage(plain.get(), 0), 0U);
    // 32 lies beyond the five usage bits; no bits and an unknown bit are both refused.
    EXPECT_EQ(WPKI_validateCertUsage(plain.get(), 32), 0U);
}

// 0x88 (0x80 signature, 0x08 agreement) keeps usage 1 and drops 2, giving 0x0D; 0xA0 (0x20
// encipherment) drops both, giving 0x0C, where an RSA key kept 1. Signature alone drops nothing.
TEST_F(WpkiCerts, EcKeyUsages) {
    Key ec = key("ec", CID_ECKEY);
    ASSERT_NE(ec, nullptr);
    // digitalSignature with keyAgreement suits usage 1 for an EC key; keyEncipherment does not.
    const struct {
        uint32_t usage;
        uint32_t mask;
    } cases[] = {{0x88, 0x0D}, {0xA0, 0x0C}, {0x80, 0x0F}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usage);
        Cert cert = build(4, CID_ECDSAWITHSHA1, ec.get());
        ASSERT_NE(cert, nullptr);
        uint32_t usage = c.usage;
        SEC_EXTN_S* extension = X509_createExtn(CID_CE_KEYUSAGE, 1, &usage);
        ASSERT_EQ(WPKI_addExtnToCert(extension, cert.get()), 0U);
        X509_freeExtension(extension);
        EXPECT_EQ(WPKI_getCertUsage(cert.get()), c.mask);
    }
}

TEST_F(WpkiCerts, BuildersRefuseWhatLiesOutside) {
    Key rsa = key("rsa", CID_RSA);
    ASSERT_NE(rsa, nullptr);
    EXPECT_EQ(build(8, CID_SHA256WITHRSAENCRYPTION, rsa.get()), nullptr);
    // Serials end at 20 bytes, and version 1, which is v2, is not part of the profile; v1 (0) and
    // v3 (2) are.
    EXPECT_EQ(build(21, CID_SHA1WITHRSA, rsa.get()), nullptr);
    EXPECT_EQ(build(8, CID_SHA1WITHRSA, rsa.get(), true, 1), nullptr);
    EXPECT_NE(build(8, CID_SHA1WITHRSA, rsa.get(), true, 0), nullptr);
    EXPECT_NE(build(20, CID_SHA1WITHRSA, rsa.get()), nullptr);

    Cert cert = build(8, CID_SHA1WITHRSA, rsa.get());
    ASSERT_NE(cert, nullptr);
    Extension criticalDp(CID_CE_CRLDISTRIBUTIONPOINTS, true, kCrlDp);
    EXPECT_EQ(WPKI_addExtnToCert(&criticalDp.record, cert.get()), SEC_ERR_INVALID_EXTENSION);
    // An identifier outside the profile is refused even when it is not critical.
    Extension unknown("06 03 2A 03 04", "05 00");
    unknown.critical = 0;
    EXPECT_EQ(WPKI_addExtnToCert(&unknown.record, cert.get()), SEC_ERR_INVALID_EXTENSION);
    EXPECT_EQ(WPKI_addExtnToCert(nullptr, cert.get()), SEC_ERR_INVALID_ARGUMENT);
    Extension dp(CID_CE_CRLDISTRIBUTIONPOINTS, false, kCrlDp);
    EXPECT_EQ(WPKI_addExtnToCert(&dp.record, cert.get()), 0U);
    Extension basic(CID_CE_BASICCONSTRAINTS, true, kCaTrue);
    EXPECT_EQ(WPKI_addExtnToCert(&basic.record, cert.get()), 0U);

    // Signing: the profile's certificate signs and verifies; unique ids or v2 are refused.
    EXPECT_EQ(WPKI_signCertificate(cert.get(), rsa.get()), 0U);
    // The certificate carries the public half of the key that signed it, so its own key verifies
    // it.
    Key pub(X509_extractPublicKey(cert.get()));
    EXPECT_EQ(X509_verifySignature(cert.get(), pub.get()), 0U);
    const uint8_t uid[] = {1, 2};
    // Set after the successful signing above, so the refusal below comes from the unique id alone.
    ASSERT_EQ(X509_setSubjectUID(uid, sizeof(uid), cert.get()), 0U);
    EXPECT_EQ(WPKI_signCertificate(cert.get(), rsa.get()), SEC_ERR_INVALID_ARGUMENT);
    Cert v2 = build(8, CID_SHA1WITHRSA, rsa.get(), false, 1);
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(WPKI_signCertificate(v2.get(), rsa.get()), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(WPKI_signCertificate(nullptr, rsa.get()), SEC_ERR_INVALID_ARGUMENT);
}

TEST_F(WpkiCerts, DeleteExtensionAndLists) {
    Key rsa = key("rsa", CID_RSA);
    ASSERT_NE(rsa, nullptr);
    Cert cert = build(8, CID_SHA1WITHRSA, rsa.get());
    ASSERT_NE(cert, nullptr);
    // The failures tell causes apart: SEC_ERR_INVALID_ARGUMENT while the certificate has no
    // extension list, SEC_ERR_INVALID_DATA when the list lacks the extension, and
    // SEC_ERR_INVALID_CID for an unknown identifier.
    EXPECT_EQ(X509_deleteExtn(CID_CE_KEYUSAGE, cert.get()), SEC_ERR_INVALID_ARGUMENT);
    Extension basic(CID_CE_BASICCONSTRAINTS, true, kCaTrue);
    Extension dp(CID_CE_CRLDISTRIBUTIONPOINTS, false, kCrlDp);
    ASSERT_EQ(WPKI_addExtnToCert(&basic.record, cert.get()), 0U);
    ASSERT_EQ(WPKI_addExtnToCert(&dp.record, cert.get()), 0U);

    // Lists: one with a critical extension is neither written nor read.
    uint32_t length = 0;
    EXPECT_EQ(WPKI_encodeExtnList(cert->tbsCertificate->extensions, &length), nullptr);
    // The general encoder writes the list that WPKI_encodeExtnList refused, which supplies bytes
    // for testing the reader's own refusal. One critical entry refuses the list as a whole; the
    // non-critical one beside it is not returned alone.
    uint8_t* withCritical = AllEncode(cert->tbsCertificate->extensions, &length, &SeqOf_SEC_EXTN_S_item, 0);
    ASSERT_NE(withCritical, nullptr);
    uint32_t used = 0;
    EXPECT_EQ(WPKI_decodeExtnList(withCritical, length, &used), nullptr);
    tamsec_free(withCritical);

    EXPECT_EQ(X509_deleteExtn(CID_CE_BASICCONSTRAINTS, cert.get()), 0U);
    EXPECT_EQ(cert->tbsCertificate->extensions->count, 1);
    EXPECT_EQ(X509_deleteExtn(CID_CE_BASICCONSTRAINTS, cert.get()), SEC_ERR_INVALID_DATA);
    EXPECT_EQ(X509_deleteExtn(CID_UNKNOWN, cert.get()), SEC_ERR_INVALID_CID);
    uint8_t* der = WPKI_encodeExtnList(cert->tbsCertificate->extensions, &length);
    ASSERT_NE(der, nullptr);
    SEC_List_S* back = WPKI_decodeExtnList(der, length, &used);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(used, length);
    EXPECT_EQ(back->count, 1);
    X509_freeExtensionList(back);
    tamsec_free(der);
    EXPECT_EQ(X509_deleteExtn(CID_CE_CRLDISTRIBUTIONPOINTS, cert.get()), 0U);
    // Removing the last extension removes the list too: the pointer becomes null and no empty list
    // stays in the certificate.
    EXPECT_EQ(cert->tbsCertificate->extensions, nullptr);
    EXPECT_EQ(X509_deleteExtn(CID_CE_KEYUSAGE, nullptr), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(WPKI_encodeExtnList(nullptr, &length), nullptr);

    // A decoded certificate that loses an extension no longer encodes as it was received.
    Cert signedCert = build(8, CID_SHA1WITHRSA, rsa.get());
    ASSERT_EQ(WPKI_addExtnToCert(&dp.record, signedCert.get()), 0U);
    ASSERT_EQ(WPKI_signCertificate(signedCert.get(), rsa.get()), 0U);
    uint8_t* certDer = X509_encodeCert(signedCert.get(), &length);
    Cert decoded(X509_decodeCert(certDer, length, &used));
    // The input is released before the decoded certificate is used, so the latter must not depend
    // on that buffer.
    tamsec_free(certDer);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(X509_deleteExtn(CID_CE_CRLDISTRIBUTIONPOINTS, decoded.get()), 0U);
    uint32_t shorter = 0;
    uint8_t* after = X509_encodeCert(decoded.get(), &shorter);
    // Bytes kept from decoding would give the same length again; a shorter result shows that the
    // certificate was encoded anew without the extension.
    EXPECT_LT(shorter, length);
    tamsec_free(after);
}

}  // namespace
