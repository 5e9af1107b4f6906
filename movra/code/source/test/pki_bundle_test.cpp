// Certificate bundles over published certificates and CRLs: the order of entries, the DER layout, duplicates,
// shared lists with their reference counts, and the refusals with their exact error pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "asn_test_util.h"
#include "openssl_tool.h"
#include "sec_pki_bundle.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

const std::string kPkits = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/";

// Packs an error the way SEC_PKI_getlast_error() reports it, with the function in the high 16 bits
// and the reason in the low 16: pair(178, 4016) is 0x00B20FB0. A reason above 65535 would spill
// into the function half.
uint32_t pair(uint32_t function, uint32_t reason) { return (function << 16) | reason; }

// Gives each test two certificates and two CRLs that the fixture owns. Tests release what they
// build from them, bundles and extracted lists, and leave the four originals to TearDown().
class PkiBundle : public ::testing::Test {
protected:
    void SetUp() override {
        certA_ = cert("certs/TrustAnchorRootCertificate.crt");
        certB_ = cert("certs/GoodCACert.crt");
        crlA_ = crl("crls/TrustAnchorRootCRL.crl");
        crlB_ = crl("crls/GoodCACRL.crl");
        ASSERT_NE(certA_, nullptr);
        ASSERT_NE(certB_, nullptr);
        ASSERT_NE(crlA_, nullptr);
        ASSERT_NE(crlB_, nullptr);
    }
    void TearDown() override {
        X509_freeCert(certA_);
        X509_freeCert(certB_);
        X509CRL_free(crlA_);
        X509CRL_free(crlB_);
    }

    static X509_CERT_S* cert(const std::string& name) {
        Bytes der = readFile(kPkits + name);
        uint32_t used = 0;
        return X509_decodeCert(der.data(), static_cast<uint32_t>(der.size()), &used);
    }
    static X509_CRL_S* crl(const std::string& name) {
        Bytes der = readFile(kPkits + name);
        uint32_t used = 0;
        return X509CRL_decode(der.data(), static_cast<int32_t>(der.size()), &used);
    }
    static Bytes der(X509_CERT_S* value) {
        uint32_t length = 0;
        uint8_t* bytes = X509_encodeCert(value, &length);
        Bytes out(bytes, bytes + length);
        tamsec_free(bytes);
        return out;
    }
    static Bytes der(X509_CRL_S* value) {
        uint32_t length = 0;
        uint8_t* bytes = X509CRL_encode(value, &length);
        Bytes out(bytes, bytes + length);
        tamsec_free(bytes);
        return out;
    }
    static Bytes encode(SEC_List_S* bundle) {
        // length starts at 0 so that a null result with an untouched length yields an empty
        // vector, which the first test asserts against.
        uint32_t length = 0;
        uint8_t* bytes = SEC_PKI_encodeCertBundle(bundle, &length);
        Bytes out(bytes, bytes + length);
        tamsec_free(bytes);
        return out;
    }
    // Walks from the first node and gives nullptr past the end of the list. Tests read fields off
    // the result directly, so they assert the entry count first.
    static SEC_CERT_CRL_S* at(SEC_List_S* bundle, int index) {
        SEC_ListNode_S* node = SEC_LIST_firstNode(bundle);
        for (int i = 0; i < index && node != nullptr; ++i) {
            node = SEC_LIST_getNextNode(bundle, node);
        }
        return node == nullptr ? nullptr : static_cast<SEC_CERT_CRL_S*>(SEC_LIST_getData(node));
    }

    // These start as nullptr because TearDown() also runs after a failed ASSERT in SetUp(), or
    // before all four have been assigned.
    X509_CERT_S* certA_ = nullptr;
    X509_CERT_S* certB_ = nullptr;
    X509_CRL_S* crlA_ = nullptr;
    X509_CRL_S* crlB_ = nullptr;
};

TEST_F(PkiBundle, EncodesCertificatesFirstAndDecodesBack) {
    SEC_List_S* bundle = SEC_PKI_createCertBundle(certA_, crlA_);
    ASSERT_NE(bundle, nullptr);
    Bytes bytes = encode(bundle);
    ASSERT_FALSE(bytes.empty());
    Bytes certBytes = der(certA_);
    Bytes crlBytes = der(crlA_);
    // 30 len, then the certificate with A0 for 30, then the CRL with A1 for 30.
    EXPECT_EQ(bytes[0], 0x30);
    // Retagging an entry changes one byte and no length, so what exceeds the two encodings is the
    // outer tag and length. For contents of 256 to 65535 bytes that is 30 82 hh ll, 4 bytes. Were
    // the bundle too short, the unsigned subtraction would wrap to a huge value and the ASSERT
    // below would stop before header serves as an index.
    size_t header = bytes.size() - certBytes.size() - crlBytes.size();
    ASSERT_LT(header, 6U);
    EXPECT_EQ(bytes[header], 0xA0);
    EXPECT_TRUE(std::equal(certBytes.begin() + 1, certBytes.end(), bytes.begin() + static_cast<long>(header) + 1));
    EXPECT_EQ(bytes[header + certBytes.size()], 0xA1);
    EXPECT_TRUE(std::equal(crlBytes.begin() + 1, crlBytes.end(), bytes.end() - static_cast<long>(crlBytes.size()) + 1));

    uint32_t used = 0;
    SEC_List_S* back = SEC_PKI_decodeCertBundle(bytes.data(), static_cast<uint32_t>(bytes.size()), &used);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(used, bytes.size());
    ASSERT_EQ(back->count, 2);
    EXPECT_EQ(at(back, 0)->choiceId, static_cast<uint32_t>(SEC_PKI_BUNDLE_CERT));
    EXPECT_EQ(at(back, 1)->choiceId, static_cast<uint32_t>(SEC_PKI_BUNDLE_CRL));
    EXPECT_EQ(der(static_cast<X509_CERT_S*>(at(back, 0)->pstCertOrCrl)), certBytes);
    EXPECT_EQ(der(static_cast<X509_CRL_S*>(at(back, 1)->pstCertOrCrl)), crlBytes);
    EXPECT_EQ(static_cast<X509_CERT_S*>(at(back, 0)->pstCertOrCrl)->refCount, 1);
    EXPECT_EQ(static_cast<X509_CRL_S*>(at(back, 1)->pstCertOrCrl)->refCount, 1);
    EXPECT_EQ(encode(back), bytes);
    // A decoded entry carries no hash: the same certificate is added again.
    const uint8_t zero[SEC_PKI_BUNDLE_HASH_LEN] = {};
    EXPECT_EQ(std::memcmp(at(back, 0)->aucHash, zero, sizeof(zero)), 0);
    // Duplicates are found by the stored hash, so a decoded entry, which has none, is not
    // recognised and the count rises from 2 to 3. In a bundle built by adding, the same call is
    // refused.
    EXPECT_EQ(SEC_PKI_addCertToCertBundle(back, certA_), 0);
    EXPECT_EQ(back->count, 3);
    SEC_PKI_freeCertBundle(back);
    SEC_PKI_freeCertBundle(bundle);
}

TEST_F(PkiBundle, OrderDuplicatesAndSharedLists) {
    SEC_List_S* bundle = SEC_PKI_createCertBundle(certA_, nullptr);
    ASSERT_NE(bundle, nullptr);
    // A new certificate goes in front of those already there, while CRLs go to the end: A becomes
    // B, A, then B, A, CRL A, then B, A, CRL A, CRL B.
    EXPECT_EQ(SEC_PKI_addCertToCertBundle(bundle, certB_), 0);
    EXPECT_EQ(SEC_PKI_addCertToCertBundle(bundle, certA_), -1);
    EXPECT_EQ(SEC_PKI_getlast_error(), pair(178, 4016));
    EXPECT_EQ(SEC_PKI_addCrlToCertBundle(bundle, crlA_), 0);
    EXPECT_EQ(SEC_PKI_addCrlToCertBundle(bundle, crlB_), 0);
    // The copy is another object with the same content, so its refusal shows that duplicates are
    // found by content and not by pointer.
    X509_CRL_S* copy = X509_dupCRL(crlB_);
    EXPECT_EQ(SEC_PKI_addCrlToCertBundle(bundle, copy), -1);
    EXPECT_EQ(SEC_PKI_getlast_error(), pair(179, 5005));
    X509CRL_free(copy);
    // The bundle holds B, A, CRL A, CRL B.
    ASSERT_EQ(bundle->count, 4);
    EXPECT_EQ(der(static_cast<X509_CERT_S*>(at(bundle, 0)->pstCertOrCrl)), der(certB_));
    EXPECT_EQ(der(static_cast<X509_CERT_S*>(at(bundle, 1)->pstCertOrCrl)), der(certA_));
    EXPECT_EQ(der(static_cast<X509_CRL_S*>(at(bundle, 2)->pstCertOrCrl)), der(crlA_));
    EXPECT_EQ(der(static_cast<X509_CRL_S*>(at(bundle, 3)->pstCertOrCrl)), der(crlB_));

    // Certificates come out A, B; CRLs A, B; both shared.
    SEC_List_S* certs = SEC_PKI_GetCertsFromCertBundle(bundle);
    ASSERT_NE(certs, nullptr);
    ASSERT_EQ(certs->count, 2);
    auto* first = static_cast<X509_CERT_S*>(SEC_LIST_getData(SEC_LIST_firstNode(certs)));
    EXPECT_EQ(der(first), der(certA_));
    EXPECT_EQ(first, at(bundle, 1)->pstCertOrCrl);
    // The list points at the bundle's own object, so one reference is the bundle's and one the
    // list's. certA_ is not counted, which shows that the bundle keeps an object apart from the
    // fixture's.
    EXPECT_EQ(first->refCount, 2);
    SEC_List_S* crls = SEC_PKI_GetCrlsFromCertBundle(bundle);
    ASSERT_NE(crls, nullptr);
    ASSERT_EQ(crls->count, 2);
    auto* firstCrl = static_cast<X509_CRL_S*>(SEC_LIST_getData(SEC_LIST_firstNode(crls)));
    EXPECT_EQ(der(firstCrl), der(crlA_));
    EXPECT_EQ(firstCrl->refCount, 2);

    // The lists outlive the bundle.
    SEC_PKI_freeCertBundle(bundle);
    EXPECT_EQ(first->refCount, 1);
    EXPECT_EQ(der(first), der(certA_));
    // deleteAll() passes each element to the callback, which drops the last reference. The list
    // head is a separate allocation and is freed after that.
    SEC_LIST_deleteAll(certs, [](void* cert) { X509_freeCert(static_cast<X509_CERT_S*>(cert)); });
    tamsec_free(certs);
    SEC_LIST_deleteAll(crls, [](void* crl) { X509CRL_free(static_cast<X509_CRL_S*>(crl)); });
    tamsec_free(crls);
}

// The function half of the pair tells which entry point refused, and the reason half why. Each
// check reads the error straight after the call, so it sees that call's pair as the newest.
TEST_F(PkiBundle, RefusalsPushTheirPairs) {
    EXPECT_EQ(SEC_PKI_createCertBundle(nullptr, nullptr), nullptr);
    EXPECT_EQ(SEC_PKI_getlast_error(), pair(176, 3001));
    EXPECT_EQ(SEC_PKI_addCertToCertBundle(nullptr, certA_), -1);
    EXPECT_EQ(SEC_PKI_getlast_error(), pair(178, 3001));
    EXPECT_EQ(SEC_PKI_addCrlToCertBundle(nullptr, crlA_), -1);
    EXPECT_EQ(SEC_PKI_getlast_error(), pair(179, 3001));
    EXPECT_EQ(SEC_PKI_GetCertsFromCertBundle(nullptr), nullptr);
    EXPECT_EQ(SEC_PKI_getlast_error(), pair(181, 3001));
    EXPECT_EQ(SEC_PKI_GetCrlsFromCertBundle(nullptr), nullptr);
    EXPECT_EQ(SEC_PKI_getlast_error(), pair(180, 3001));
    uint32_t length = 0;
    EXPECT_EQ(SEC_PKI_encodeCertBundle(nullptr, &length), nullptr);
    EXPECT_EQ(SEC_PKI_getlast_error(), pair(183, 3001));
    uint32_t used = 0;
    const uint8_t some[] = {0x30, 0x00};
    EXPECT_EQ(SEC_PKI_decodeCertBundle(some, 0, &used), nullptr);
    EXPECT_EQ(SEC_PKI_getlast_error(), pair(184, 3001));

    // One side may be null at creation; a bundle with neither certificate nor CRL is what the
    // first check above refuses.
    SEC_List_S* crlsOnly = SEC_PKI_createCertBundle(nullptr, crlA_);
    ASSERT_NE(crlsOnly, nullptr);
    EXPECT_EQ(SEC_PKI_GetCertsFromCertBundle(crlsOnly), nullptr);
    // Asking for a kind the bundle lacks has a reason of its own, 4060 for certificates and 5012
    // for CRLs, unlike the 3001 for a null bundle.
    EXPECT_EQ(SEC_PKI_getlast_error(), pair(181, 4060));
    SEC_List_S* certsOnly = SEC_PKI_createCertBundle(certA_, nullptr);
    ASSERT_NE(certsOnly, nullptr);
    EXPECT_EQ(SEC_PKI_GetCrlsFromCertBundle(certsOnly), nullptr);
    EXPECT_EQ(SEC_PKI_getlast_error(), pair(180, 5012));

    // An entry tag other than [0] and [1], a cut entry and trailing bytes inside an entry refuse the bundle.
    Bytes good = encode(certsOnly);
    // With one entry, the bytes beyond the certificate's are the outer header, so good[header] is
    // the tag of the entry.
    size_t header = good.size() - der(certA_).size();
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes unknownTag = good;
    unknownTag[header] = 0xA2;
    Bytes universal = good;
    universal[header] = 0x30;
    Bytes cut(good.begin(), good.end() - 1);
    const Case cases[] = {{"[2] entry", unknownTag}, {"SEQUENCE entry", universal}, {"cut", cut}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SEC_PKI_decodeCertBundle(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &used), nullptr);
        EXPECT_EQ(SEC_PKI_getlast_error(), pair(184, 4059));
    }
    // An empty bundle decodes, and has nothing to give.
    SEC_List_S* empty = SEC_PKI_decodeCertBundle(some, 2, &used);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SEC_PKI_GetCertsFromCertBundle(empty), nullptr);
    // An empty bundle gets the same reason as a null one, 3001, and not the 4060 of a bundle that
    // holds only CRLs.
    EXPECT_EQ(SEC_PKI_getlast_error(), pair(181, 3001));
    SEC_PKI_freeCertBundle(empty);
    SEC_PKI_freeCertBundle(crlsOnly);
    SEC_PKI_freeCertBundle(certsOnly);
    SEC_PKI_freeCertBundle(nullptr);
}

}  // namespace
