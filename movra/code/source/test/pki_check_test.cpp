// Issuance, key identifier, key usage and distribution point tests on openssl-made certificates, the PKITS name
// chaining (4.3) and self-issued (4.5) certificates, and IDP and CRL entry flags on hand-made values.
#include <gtest/gtest.h>

#include <cstring>

#include "pki_store_test.h"
#include "sec_crl.h"
#include "sec_extn.h"
#include "sec_gen_name.h"

namespace {

using movra_test::StoreSuite;

class PkiCheck : public StoreSuite {
protected:
    // The setters take no context, so a switch changed in one test would carry over into the next.
    // Putting them back here lets a test leave them in any state, even after a failed ASSERT.
    void TearDown() override {
        SEC_PKI_setCAKeyUsageMandatoryCheck(1);
        SEC_PKI_EnableKeyUsageCheckForV1Cert(0);
        StoreSuite::TearDown();
    }
};

// Result 0 means issued and -1 not. The names have to match; key identifiers, and the issuer name
// and serial in the authority key identifier, count only where present. So i1 by r2 fails on the
// key identifier though the name fits, while i3, which has none, passes with r2.
TEST_F(PkiCheck, IssuedByNamesAndKeyIdentifiers) {
    struct Case {
        const char* subject;
        const char* issuer;
        int32_t issued;
    } cases[] = {
        {"l1", "i1", 0},
        {"i1", "r", 0},
        {"i11", "i1", 0},
        {"l1", "i2", -1},    // another name
        {"i1", "r2", -1},    // the name fits, the key identifier does not
        {"i3", "r", 0},      // no authority key identifier: the name decides
        {"i3", "r2", 0},
        {"l1", "i1c", 0},    // issuer named in other case and spacing, same key
        {"i1", "i1", -1},    // not self-issued
        {"r", "r", 0},       // self-signed
        {"full", "r", 0},    // key identifier, issuer name and serial all fit
        {"full", "rx", -1},  // r's key, but another serial
        {"v1", "v1", 0},
        {"x", "y", 0},
        {"y", "x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subject) + " by " + c.issuer);
        EXPECT_EQ(SEC_PKI_X509_checkIssued(extnd(c.subject), extnd(c.issuer)), c.issued);
    }
    EXPECT_EQ(SEC_PKI_X509_checkIssued(nullptr, extnd("r")), -1);
    EXPECT_EQ(SEC_PKI_X509_checkIssued(extnd("r"), nullptr), -1);
    // Neither a mismatch nor a null argument pushes an error; the caller has just the return
    // value.
    EXPECT_EQ(ring(), std::vector<uint32_t>{});
}

// With an indicator, a real match comes back as -1 with the indicator at 1, so -1 alone does not
// mean a mismatch: i1 against r gives 0 without an indicator, and -1 and 1 with one. A mismatch
// gives -1 and 0, and nothing to compare gives 0 and 0. A caller that passes an indicator has to
// read both values.
TEST_F(PkiCheck, KeyIdentifierIndicator) {
    struct Case {
        const char* subject;
        const char* issuer;
        int32_t plain;
        int32_t withIndicator;
        int32_t indicator;
    } cases[] = {
        {"i1", "r", 0, -1, 1},     // a matching key identifier is a counted match
        {"full", "r", 0, -1, 1},   // identifier, serial and issuer name
        {"i3", "r", 0, 0, 0},      // nothing to compare
        {"i1", "r2", -1, -1, 0},   // a mismatch leaves the indicator alone
        {"full", "rx", -1, -1, 0},
        {"x", "y", 0, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subject) + " against " + c.issuer);
        EXPECT_EQ(SEC_PKI_checkKeyids(extnd(c.subject), extnd(c.issuer), nullptr), c.plain);
        // Fresh for each row, because a mismatch does not write it and a 1 from the row before
        // would remain.
        int32_t indicator = 0;
        EXPECT_EQ(SEC_PKI_checkKeyids(extnd(c.subject), extnd(c.issuer), &indicator), c.withIndicator);
        EXPECT_EQ(indicator, c.indicator);
    }
}

// The check returns 0 for a fit, 30 when the key identifiers differ and 31 when the issuer name or
// serial does. The last argument switches the issuer and serial part on: rx, which has r's key,
// gives 31 with 1 and 0 with 0.
TEST_F(PkiCheck, AuthorityKeyIdentifierFit) {
    X509_AKID_S* full = extnd("full")->pstAkid;
    ASSERT_NE(full, nullptr);
    ASSERT_NE(full->authorityCertIssuer, nullptr);
    ASSERT_NE(full->authorityCertSerialNumber, nullptr);
    EXPECT_EQ(SEC_PKI_X509_check_akid(cert("r"), extnd("r")->pstSkid, full, 1), 0);
    EXPECT_EQ(SEC_PKI_X509_check_akid(cert("r2"), extnd("r2")->pstSkid, full, 1), 30);
    EXPECT_EQ(SEC_PKI_X509_check_akid(cert("rx"), extnd("rx")->pstSkid, full, 1), 31);  // r's key, other serial
    EXPECT_EQ(SEC_PKI_X509_check_akid(cert("rx"), extnd("rx")->pstSkid, full, 0), 0);
    EXPECT_EQ(SEC_PKI_X509_check_akid(cert("r2"), nullptr, full, 0), 0);
    EXPECT_EQ(SEC_PKI_X509_check_akid(cert("r"), extnd("r")->pstSkid, nullptr, 1), 0);
    // Issuer names holding only a URI count as a fit and as a match.
    X509_AKID_S uriOnly = {};
    uriOnly.authorityCertIssuer = SEC_LIST_new(sizeof(void*));
    SEC_GEN_NAME_S* uri = X509_createGeneralName_ex(X509_GEN_NAME_KIND_URI, "http://ca.test/", 15);
    ASSERT_NE(uri, nullptr);
    ASSERT_EQ(SEC_LIST_addElement(uriOnly.authorityCertIssuer, uri, SEC_LIST_POS_END), 0U);
    EXPECT_EQ(SEC_PKI_X509_check_akid(cert("r"), extnd("r")->pstSkid, &uriOnly, 1), 0);
    SEC_PKI_X509_CERT_EXTND_S* subject = extnd("i3");
    ASSERT_EQ(subject->pstAkid, nullptr);
    // The suite's certificate borrows a structure on the stack. i3 serves for this because it has
    // no identifier of its own that would be overwritten and lost.
    subject->pstAkid = &uriOnly;
    int32_t indicator = 0;
    EXPECT_EQ(SEC_PKI_checkKeyids(subject, extnd("r"), &indicator), -1);
    EXPECT_EQ(indicator, 1);
    EXPECT_EQ(SEC_PKI_checkKeyids(subject, extnd("r"), nullptr), 0);
    // Must come before the list is freed and before the suite frees the certificate, which would
    // still point at the stack structure.
    subject->pstAkid = nullptr;
    X509_freeGeneralNameList(uriOnly.authorityCertIssuer);
    // compareAkid() answers 1 for equal and 0 for different, the reverse of the checks above. Two
    // absent values are equal; one present and one absent are not.
    EXPECT_EQ(SEC_PKI_compareAkid(full, extnd("full")->pstAkid), 1);
    EXPECT_EQ(SEC_PKI_compareAkid(full, extnd("i1")->pstAkid), 0);
    EXPECT_EQ(SEC_PKI_compareAkid(nullptr, nullptr), 1);
    EXPECT_EQ(SEC_PKI_compareAkid(full, nullptr), 0);
    EXPECT_EQ(SEC_PKI_compareIdp(nullptr, nullptr), 1);
}

// ku has a key usage without certificate signing and fails under either setting. nku fails with 32
// only while the check is mandatory, when a missing key usage is an error. A version 1 certificate
// needs both switches on to fail: mandatory 1 with v1 1 gives 32, and the two other mixes tested
// give 0.
TEST_F(PkiCheck, KeyUsageSwitches) {
    struct Case {
        const char* issuer;
        int32_t mandatory;
        int32_t v1;
        int32_t result;
    } cases[] = {
        {"r", 1, 0, 0},     {"ku", 1, 0, 32},  {"ku", 0, 0, 32},  {"nku", 1, 0, 32}, {"nku", 0, 0, 0},
        {"v1", 1, 0, 0},    {"v1", 1, 1, 32},  {"v1", 0, 1, 0},   {"r", 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.issuer << " mandatory " << c.mandatory << " v1 " << c.v1);
        SEC_PKI_setCAKeyUsageMandatoryCheck(c.mandatory);
        SEC_PKI_EnableKeyUsageCheckForV1Cert(c.v1);
        EXPECT_EQ(SEC_PKI_check_KeyUsage(extnd(c.issuer)), c.result);
    }
    EXPECT_EQ(SEC_PKI_check_KeyUsage(nullptr), -1);
    // The loop ends with both switches on, so the usual values are put back before the combined
    // check.
    SEC_PKI_setCAKeyUsageMandatoryCheck(1);
    SEC_PKI_EnableKeyUsageCheckForV1Cert(0);
    EXPECT_EQ(SEC_PKI_X509_checkIssued_withkeyUsage(extnd("l1"), extnd("i1")), 0);
    EXPECT_EQ(SEC_PKI_X509_checkIssued_withkeyUsage(extnd("l1"), extnd("i2")), -1);
    EXPECT_EQ(SEC_PKI_X509_checkIssued_withkeyUsage(nullptr, extnd("i1")), -1);
    // A certificate of the data-signing CA: issued, but the issuer may not sign certificates.
    ASSERT_TRUE(openssl("ca -batch -config ca.cnf -cert ku.pem -keyfile ku.key -in l2.csr -startdate 20200101000000Z "
                        "-enddate 20400101000000Z -extensions leaf -notext -out byku.pem"));
    std::string text = bytes("byku.pem");
    SEC_PKI_X509_CERT_EXTND_S* byKu = SEC_PKI_loadCert(reinterpret_cast<const uint8_t*>(text.c_str()),
                                                       static_cast<uint32_t>(text.size() + 1), SEC_PKI_FILETYPE_PEM,
                                                       nullptr, 0);
    ASSERT_NE(byKu, nullptr);
    // The plain issuance test ignores key usage and passes; the combined one turns the 32 that ku
    // gets into -1.
    EXPECT_EQ(SEC_PKI_X509_checkIssued(byKu, extnd("ku")), 0);
    EXPECT_EQ(SEC_PKI_X509_checkIssued_withkeyUsage(byKu, extnd("ku")), -1);
    SEC_PKI_X509_freeCertExtended(byKu);
    // A version 1 issuer passes while the version 1 switch is off, and fails (no key usage) once it is on.
    EXPECT_EQ(SEC_PKI_X509_checkIssued_withkeyUsage(extnd("v1"), extnd("v1")), 0);
    SEC_PKI_EnableKeyUsageCheckForV1Cert(1);
    EXPECT_EQ(SEC_PKI_X509_checkIssued_withkeyUsage(extnd("v1"), extnd("v1")), -1);
}

TEST_F(PkiCheck, DistributionPointsOfACertificate) {
    SEC_List_S* points = nullptr;
    // Success is 1 here, not 0, and the list that comes back is the caller's to free with
    // X509Extn_freeCRLDistPoint().
    ASSERT_EQ(SEC_PKI_getCDPFromCert(cert("cdp"), &points), 1);
    ASSERT_EQ(points->count, 3);
    auto point = [&](int index) { return static_cast<X509_DP_S*>(SEC_LIST_getIndexNode_ex(index, 0, points)); };
    // The first relative name completes under its own CRL issuer, the second under the certificate's issuer.
    ASSERT_NE(point(0)->distributionPoint->fullIssuerName, nullptr);
    ASSERT_NE(point(1)->distributionPoint->fullIssuerName, nullptr);
    EXPECT_EQ(X509_compareName(point(0)->distributionPoint->fullIssuerName, X509_getSubjectName(cert("n1"))), 0U);
    EXPECT_EQ(X509_compareName(point(1)->distributionPoint->fullIssuerName, X509_getSubjectName(cert("n2"))), 0U);
    EXPECT_EQ(point(2)->distributionPoint->fullIssuerName, nullptr);
    // The relative name stays with its point.
    EXPECT_NE(point(1)->distributionPoint->value, nullptr);
    EXPECT_EQ(SEC_PKI_setDpname(point(1)->distributionPoint, X509_getIssuerName(cert("cdp"))), 1);

    X509_DPN_S* full = point(2)->distributionPoint;  // URI, then directory name "Dir Point"
    X509_DPN_S* relative = point(1)->distributionPoint;
    EXPECT_EQ(SEC_PKI_IdpCheckDp(full, full), 1);
    EXPECT_EQ(SEC_PKI_IdpCheckDp(relative, relative), 1);
    EXPECT_EQ(SEC_PKI_IdpCheckDp(relative, point(0)->distributionPoint), 0);
    EXPECT_EQ(SEC_PKI_IdpCheckDp(relative, full), 0);
    // A null first argument, meaning no name to hold the point against, sets no limit and so
    // counts as met.
    EXPECT_EQ(SEC_PKI_IdpCheckDp(nullptr, full), 1);
    // A relative name whose full name is the second (directory) name of a full-name list, after a URI, meets it.
    X509_DPN_S dirRelative = {X509_DPN_RELATIVE_NAME, nullptr, nullptr};
    auto* second = static_cast<SEC_GEN_NAME_S*>(full->value->last->data);
    // value is a SEC_NAME_S only under the directory choice, so the kind is asserted before the
    // cast.
    ASSERT_EQ(second->choiceId, static_cast<uint32_t>(SEC_GEN_NAME_DIRECTORY));
    dirRelative.fullIssuerName = static_cast<SEC_NAME_S*>(second->value);
    EXPECT_EQ(SEC_PKI_IdpCheckDp(&dirRelative, full), 1);
    EXPECT_EQ(SEC_PKI_IdpCheckDp(full, &dirRelative), 1);
    // A relative name that was not completed to a full one cannot be compared, so it does not meet
    // full from either side.
    X509_DPN_S unresolved = {X509_DPN_RELATIVE_NAME, nullptr, nullptr};
    EXPECT_EQ(SEC_PKI_IdpCheckDp(&unresolved, full), 0);
    EXPECT_EQ(SEC_PKI_IdpCheckDp(full, &unresolved), 0);
    // Two full-name lists sharing one URI meet; with no name in common they do not.
    SEC_List_S* uris = SEC_LIST_new(sizeof(void*));
    SEC_List_S* others = SEC_LIST_new(sizeof(void*));
    auto addUri = [](SEC_List_S* list, const char* text) {
        SEC_GEN_NAME_S* name = X509_createGeneralName_ex(X509_GEN_NAME_KIND_URI, text,
                                                         static_cast<uint32_t>(std::strlen(text)));
        ASSERT_NE(name, nullptr);
        SEC_LIST_addElement(list, name, SEC_LIST_POS_END);
    };
    addUri(uris, "http://b.test/x.crl");
    addUri(uris, "http://a.test/c.crl");
    addUri(others, "http://c.test/y.crl");
    X509_DPN_S sharing = {X509_DPN_FULL_NAME, uris, nullptr};
    X509_DPN_S apart = {X509_DPN_FULL_NAME, others, nullptr};
    EXPECT_EQ(SEC_PKI_IdpCheckDp(&sharing, full), 1);
    EXPECT_EQ(SEC_PKI_IdpCheckDp(&apart, full), 0);
    X509_freeGeneralNameList(uris);
    X509_freeGeneralNameList(others);
    // full and relative point into this list, so it is freed after the last comparison.
    X509Extn_freeCRLDistPoint(points);

    EXPECT_EQ(SEC_PKI_getCDPFromCert(cert("l1"), &points), -1);
    EXPECT_EQ(SEC_PKI_getCDPFromCert(nullptr, &points), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{});
}

TEST_F(PkiCheck, CrlIssuerOfADistributionPoint) {
    ASSERT_TRUE(openssl("ca -gencrl -config ca.cnf -cert i1.pem -keyfile i1.key -crldays 30 -out i1.crl.pem"));
    // openssl ca writes the CRL as PEM, and X509CRL_decode() takes DER.
    ASSERT_TRUE(openssl("crl -in i1.crl.pem -outform DER -out i1.crl"));
    std::string der = bytes("i1.crl");
    X509_CRL_S* crl = X509CRL_decode(reinterpret_cast<const uint8_t*>(der.data()), static_cast<int32_t>(der.size()),
                                     nullptr);
    ASSERT_NE(crl, nullptr);
    SEC_List_S* points = nullptr;
    ASSERT_EQ(SEC_PKI_getCDPFromCert(cert("cdp"), &points), 1);
    auto* withIssuer = static_cast<X509_DP_S*>(points->first->data);  // CRL issuer "CRL Issuer"
    auto* without = static_cast<X509_DP_S*>(points->first->next->data);
    // A point that names no CRL issuer relies on the score: with the issuer name bit the CRL is
    // accepted, with score 0 it is not. A point that names one has to be met by name, so the bit
    // does not help when i1 issued the CRL.
    EXPECT_EQ(SEC_PKI_crlIdpCheckCrlIssuer(without, crl, SEC_PKI_CRL_SCORE_ISSUER_NAME), 1);
    EXPECT_EQ(SEC_PKI_crlIdpCheckCrlIssuer(without, crl, 0), 0);
    EXPECT_EQ(SEC_PKI_crlIdpCheckCrlIssuer(withIssuer, crl, SEC_PKI_CRL_SCORE_ISSUER_NAME), 0);  // i1 issued it
    X509Extn_freeCRLDistPoint(points);
    X509CRL_free(crl);
}

TEST(PkiCheckValues, IdpFlags) {
    SEC_AsnBool yes = 1;
    SEC_AsnBool no = 0;
    SEC_BIGINT_S number = {};
    // The top three bits of 0x60 are 0, 1, 1, so with a bit count of 3 the reasons numbered 1 and
    // 2 are set.
    uint8_t reasons[1] = {0x60};
    // An absent optional field is a null pointer, and a present one points to yes or no. Presence
    // of the extension gives 0x1, then user adds 0x4, CA 0x8, attribute 0x10, indirect 0x20 and
    // some reasons 0x40. User and CA together contradict each other and also raise 0x2, 0xF in
    // all. A field that is false adds nothing, so user with CA at no is 0x5.
    struct Case {
        const char* name;
        SEC_AsnBool* user;
        SEC_AsnBool* ca;
        SEC_AsnBool* attribute;
        SEC_AsnBool* indirect;
        bool someReasons;
        bool deltaWithoutNumber;
        uint32_t flags;
    } cases[] = {
        {"present only", nullptr, nullptr, nullptr, nullptr, false, false, 0x1},
        {"user and CA", &yes, &yes, nullptr, nullptr, false, false, 0x1 | 0x2 | 0x4 | 0x8},
        {"user", &yes, &no, nullptr, nullptr, false, false, 0x1 | 0x4},
        {"attribute, indirect", nullptr, nullptr, &yes, &yes, false, false, 0x1 | 0x10 | 0x20},
        {"some reasons", nullptr, nullptr, nullptr, &no, true, false, 0x1 | 0x40},
        {"delta without number", nullptr, nullptr, nullptr, nullptr, false, true, 0x1 | 0x2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X509_IDP_S idp = {};
        idp.onlyContainsUserCerts = c.user;
        idp.onlyContainsCACerts = c.ca;
        idp.onlyContainsAttributeCerts = c.attribute;
        idp.indirectCRL = c.indirect;
        if (c.someReasons) {
            idp.onlySomeReasons.uiBitCount = 3;
            idp.onlySomeReasons.pucData = reasons;
        }
        SEC_PKI_CRL_CACHE_S cache = {};
        if (c.deltaWithoutNumber) {
            cache.pstDeltaCrlIndicator = &number;
        }
        SEC_PKI_cacheIdpFlags(&cache, &idp);
        EXPECT_EQ(cache.uiIdpFlags, c.flags);
    }
    SEC_PKI_CRL_CACHE_S cache = {};
    // Without the extension not even the presence bit is set.
    SEC_PKI_cacheIdpFlags(&cache, nullptr);
    EXPECT_EQ(cache.uiIdpFlags, 0U);
}

TEST(PkiCheckValues, CriticalEntryExtensionFlagsTheCrl) {
    struct Case {
        const char* name;
        uint32_t cid;
        uint32_t critical;
        uint32_t flags;
    } cases[] = {
        {"critical reason", CID_CE_CRLREASONS, 1, SEC_PKI_CRL_FLAG_CRITICAL},
        {"plain reason", CID_CE_CRLREASONS, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X509_CRL_S* crl = X509CRL_create();
        ASSERT_NE(crl, nullptr);
        SEC_PKI_CRL_CACHE_S cache = {};
        crl->pstCrlCache = &cache;
        SEC_PKI_x509_checkCRLEntryExtension(crl);
        EXPECT_EQ(cache.uiCrlFlags, 0U);  // no revoked entries
        SEC_AsnInt reason = 1;
        SEC_EXTN_S* extn = X509_createExtn(c.cid, 0, &reason);
        ASSERT_NE(extn, nullptr);
        ASSERT_EQ(X509Extn_setCritical(c.critical, extn), 0U);
        X509_REVOKED_S entry = {};
        entry.crlEntryExtensions = SEC_LIST_new(sizeof(void*));
        SEC_LIST_addElement(entry.crlEntryExtensions, extn, SEC_LIST_POS_END);
        SEC_List_S revoked = {};
        SEC_LIST_addElement(&revoked, &entry, SEC_LIST_POS_END);
        crl->tbsCertList->revokedCertificates = &revoked;
        SEC_PKI_x509_checkCRLEntryExtension(crl);
        EXPECT_EQ(cache.uiCrlFlags, c.flags);
        // The revoked list and the cache are stack objects, so both are detached before
        // X509CRL_free() can reach them.
        crl->tbsCertList->revokedCertificates = nullptr;
        crl->pstCrlCache = nullptr;
        // The dummy callback frees nothing, as the one entry is on the stack; deleteAll() is still
        // needed for the list node. The extension was allocated, so the next call gives it a real
        // free.
        SEC_LIST_deleteAll(&revoked, SEC_PKI_Dummy_List_Free);
        SEC_LIST_deleteAll(entry.crlEntryExtensions,
                           [](void* e) { X509_freeExtension(static_cast<SEC_EXTN_S*>(e)); });
        tamsec_free(entry.crlEntryExtensions);
        X509CRL_free(crl);
    }
}

// PKITS name chaining (4.3) and self-issued (4.5) certificates: issuance by name and key identifier, and the
// chains the trust store builds for the end entities.
const std::string kPkits = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/certs/";

// Each certificate that load() returns stays in loaded_ until TearDown(), so tests use the
// pointers without freeing them. The trust store in ctx_ is filled separately, from the files,
// through trust().
class PkiCheckPkits : public ::testing::Test {
protected:
    void SetUp() override {
        if (velkaro::testkit::readFile(kPkits + "GoodCACert.crt").empty()) {
            GTEST_SKIP() << "python3-cryptography-vectors is not installed";
        }
        SEC_PKI_clear_error();
        ctx_ = SEC_PKI_ctxNew();
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override {
        SEC_PKI_ctxFree(ctx_);
        for (auto& [name, extnd] : loaded_) {
            SEC_PKI_X509_freeCertExtended(extnd);
        }
    }
    SEC_PKI_X509_CERT_EXTND_S* load(const std::string& name) {
        // A name is loaded once and later calls return the same object. A failed load is kept as
        // nullptr, so it is reported once and not tried again.
        if (loaded_.count(name) == 0) {
            std::string der = velkaro::testkit::readFile(kPkits + name + ".crt");
            loaded_[name] = SEC_PKI_loadCert(reinterpret_cast<const uint8_t*>(der.data()),
                                             static_cast<uint32_t>(der.size()), SEC_PKI_FILETYPE_ASN1, nullptr, 0);
            EXPECT_NE(loaded_[name], nullptr) << name;
            if (loaded_[name] != nullptr) {
                EXPECT_EQ(SEC_PKI_x509_cacheExtns(loaded_[name]), 0) << name;
            }
        }
        return loaded_[name];
    }
    int32_t trust(const std::string& name) {
        return SEC_PKI_ctxLoadTrustCACertificateFile(ctx_, (kPkits + name + ".crt").c_str(), SEC_PKI_FILETYPE_ASN1,
                                                     nullptr, 0, 0);
    }

    SEC_PKI_CTX_S* ctx_ = nullptr;
    std::map<std::string, SEC_PKI_X509_CERT_EXTND_S*> loaded_;
};

TEST_F(PkiCheckPkits, NameChainingAndSelfIssuedChains) {
    struct Case {
        const char* test;
        const char* endEntity;
        std::vector<const char*> cas;       // loaded in this order
        std::vector<const char*> chain;     // expected issuer chain of the end entity, empty: none
    } cases[] = {
        {"4.3.1", "InvalidNameChainingTest1EE", {"TrustAnchorRootCertificate", "GoodCACert"}, {}},
        {"4.3.2", "InvalidNameChainingOrderTest2EE", {"TrustAnchorRootCertificate", "NameOrderingCACert"}, {}},
        {"4.3.3", "ValidNameChainingWhitespaceTest3EE", {"TrustAnchorRootCertificate", "GoodCACert"},
         {"GoodCACert", "TrustAnchorRootCertificate"}},
        {"4.3.4", "ValidNameChainingWhitespaceTest4EE", {"GoodCACert", "TrustAnchorRootCertificate"},
         {"GoodCACert", "TrustAnchorRootCertificate"}},
        {"4.3.5", "ValidNameChainingCapitalizationTest5EE", {"TrustAnchorRootCertificate", "GoodCACert"},
         {"GoodCACert", "TrustAnchorRootCertificate"}},
        {"4.3.6", "ValidNameUIDsTest6EE", {"TrustAnchorRootCertificate", "UIDCACert"},
         {"UIDCACert", "TrustAnchorRootCertificate"}},
        {"4.5.1", "ValidBasicSelfIssuedOldWithNewTest1EE",
         {"TrustAnchorRootCertificate", "BasicSelfIssuedNewKeyCACert", "BasicSelfIssuedNewKeyOldWithNewCACert"},
         {"BasicSelfIssuedNewKeyOldWithNewCACert", "BasicSelfIssuedNewKeyCACert", "TrustAnchorRootCertificate"}},
        {"4.5.1 reversed", "ValidBasicSelfIssuedOldWithNewTest1EE",
         {"BasicSelfIssuedNewKeyOldWithNewCACert", "BasicSelfIssuedNewKeyCACert", "TrustAnchorRootCertificate"},
         {"BasicSelfIssuedNewKeyOldWithNewCACert", "BasicSelfIssuedNewKeyCACert", "TrustAnchorRootCertificate"}},
        {"4.5.3", "ValidBasicSelfIssuedNewWithOldTest3EE",
         {"TrustAnchorRootCertificate", "BasicSelfIssuedOldKeyCACert", "BasicSelfIssuedOldKeyNewWithOldCACert"},
         {"BasicSelfIssuedOldKeyNewWithOldCACert", "BasicSelfIssuedOldKeyCACert", "TrustAnchorRootCertificate"}},
        {"4.5.4", "ValidBasicSelfIssuedNewWithOldTest4EE",
         {"BasicSelfIssuedOldKeyNewWithOldCACert", "TrustAnchorRootCertificate", "BasicSelfIssuedOldKeyCACert"},
         {"BasicSelfIssuedOldKeyCACert", "TrustAnchorRootCertificate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.test) + " " + c.endEntity);
        // A fresh context for each row keeps the CAs of the row before from completing a chain.
        // ctx_ is assigned again at once, so TearDown() frees only the last one.
        SEC_PKI_ctxFree(ctx_);
        ctx_ = SEC_PKI_ctxNew();
        for (const char* ca : c.cas) {
            ASSERT_EQ(trust(ca), 0) << ca;
            // Checked after each addition instead of at the end, so a broken store is traced to
            // the CA that broke it.
            StoreSuite::checkInvariants(ctx_->pstStore->pstCAStore);
        }
        int32_t error = 0;
        // The chain begins with the issuer, not the end entity, and ends at the root. When no
        // issuer is found the chain is empty while error is still expected to be 0.
        SEC_List_S* chain = SEC_PKI_GetChain_to_TopNode_Cert(ctx_->pstStore->pstCAStore, load(c.endEntity), 1, &error);
        EXPECT_EQ(error, 0);
        std::vector<std::string> names;
        for (SEC_ListNode_S* at = chain != nullptr ? chain->first : nullptr; at != nullptr; at = at->next) {
            uint32_t length = 0;
            // Certificates are told apart by their SHA-1 fingerprint of 20 bytes, because a
            // self-issued certificate shares its name with the CA and the name would not say which
            // was found. The question mark stays for a certificate that is not among the row's
            // CAs.
            uint8_t* hash = X509_genCertFingerPrint(static_cast<X509_CERT_S*>(at->data), CID_SHA1, &length);
            std::string found = "?";
            for (const char* ca : c.cas) {
                if (std::memcmp(hash, load(ca)->aucCertHash, 20) == 0) {
                    found = ca;
                }
            }
            tamsec_free(hash);
            names.push_back(found);
        }
        // Both sides hold std::string, so texts are compared and not addresses. A null chain
        // leaves names empty, which matches a row without an expected chain.
        EXPECT_EQ(names, std::vector<std::string>(c.chain.begin(), c.chain.end()));
        if (chain == nullptr) {
            uint32_t newest = SEC_PKI_getlast_error();
            EXPECT_EQ(newest, (47U << 16) | 3015U);
        }
        if (chain != nullptr) {
            // The chain is the caller's: its elements are released first, then the list head.
            SEC_LIST_deleteAll(chain, [](void* e) { X509_freeCert(static_cast<X509_CERT_S*>(e)); });
            tamsec_free(chain);
        }
        SEC_PKI_clear_error();
    }
}

}  // namespace
