// PKITS (python3-cryptography-vectors x509/PKITS_data): every test of the sections this library processes gives the
// outcome its name says, with a fixed verification time, depth 9 and CRL checking of every chain certificate. The
// chain of each test is built from the test data by issuer name: every certificate whose subject names the issuer
// of one already taken goes into the peer's list, the trust anchor into the trust store, and every CRL whose issuer
// is named by one of them into the context's CRL store.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "sec_gen_name.h"
#include "sec_pki_check.h"
#include "sec_pki_error.h"
#include "sec_pki_file.h"
#include "sec_pki_verify.h"
#include "test_folder.h"
#include "testkit/tempdir.h"

namespace {

// The trailing slash matters, because folder and file names are appended directly. If the package
// is missing, the listing comes back empty and the test is skipped.
const std::string kData = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/";

// One row of the table. The name does two jobs: it builds the file name, so
// "ValidCertificatePathTest1" reads certs/ValidCertificatePathTest1EE.crt, and its beginning gives
// the expected outcome. It must therefore match the test data to the letter.
struct PkitsCase {
    // Appears in the failure trace and has no influence on the run.
    const char* section;
    const char* name;  // the end entity is certs/<name>EE.crt
    // Added to the flags that all rows share; 0 where a row needs nothing more.
    uint32_t extraFlags;
    const char* note;  // non-null: this library's rules give another outcome (the verify result below), and why
    // Compared when note is set. In the other rows it is ignored, and the name decides.
    int32_t result;
};

// Set by the 4.15 rows alone, the ones that are about delta CRLs.
constexpr uint32_t kDeltas = SEC_PKI_VERIFY_FLAG_USE_DELTAS;

// Sections 4.8 to 4.13 (policies, name constraints) are not processed by this library: a critical extension of
// theirs gives 34. They are not listed.
const PkitsCase kCases[] = {
    {"4.1.1", "ValidCertificatePathTest1", 0, nullptr, 0},
    {"4.1.2", "InvalidCASignatureTest2", 0, nullptr, 0},
    {"4.1.3", "InvalidEESignatureTest3", 0, nullptr, 0},
    {"4.1.4", "ValidDSASignaturesTest4", 0, nullptr, 0},
    {"4.1.5", "ValidDSAParameterInheritanceTest5", 0, nullptr, 0},
    {"4.1.6", "InvalidDSASignatureTest6", 0, nullptr, 0},
    {"4.2.1", "InvalidCAnotBeforeDateTest1", 0, nullptr, 0},
    {"4.2.2", "InvalidEEnotBeforeDateTest2", 0, nullptr, 0},
    {"4.2.3", "Validpre2000UTCnotBeforeDateTest3", 0, nullptr, 0},
    {"4.2.4", "ValidGeneralizedTimenotBeforeDateTest4", 0, nullptr, 0},
    {"4.2.5", "InvalidCAnotAfterDateTest5", 0, nullptr, 0},
    {"4.2.6", "InvalidEEnotAfterDateTest6", 0, nullptr, 0},
    {"4.2.7", "Invalidpre2000UTCEEnotAfterDateTest7", 0, nullptr, 0},
    {"4.2.8", "ValidGeneralizedTimenotAfterDateTest8", 0, nullptr, 0},
    {"4.3.1", "InvalidNameChainingTest1", 0, nullptr, 0},
    {"4.3.2", "InvalidNameChainingOrderTest2", 0, nullptr, 0},
    {"4.3.3", "ValidNameChainingWhitespaceTest3", 0, nullptr, 0},
    {"4.3.4", "ValidNameChainingWhitespaceTest4", 0, nullptr, 0},
    {"4.3.5", "ValidNameChainingCapitalizationTest5", 0, nullptr, 0},
    {"4.3.6", "ValidNameUIDsTest6", 0, nullptr, 0},
    {"4.3.7", "ValidRFC3280MandatoryAttributeTypesTest7", 0, nullptr, 0},
    {"4.3.8", "ValidRFC3280OptionalAttributeTypesTest8", 0, nullptr, 0},
    {"4.3.9", "ValidUTF8StringEncodedNamesTest9", 0, nullptr, 0},
    {"4.3.10", "ValidRolloverfromPrintableStringtoUTF8StringTest10", 0, nullptr, 0},
    {"4.3.11", "ValidUTF8StringCaseInsensitiveMatchTest11", 0, nullptr, 0},
    {"4.4.1", "InvalidMissingCRLTest1", 0, nullptr, 0},
    {"4.4.2", "InvalidRevokedCATest2", 0, nullptr, 0},
    {"4.4.3", "InvalidRevokedEETest3", 0, nullptr, 0},
    {"4.4.4", "InvalidBadCRLSignatureTest4", 0, nullptr, 0},
    {"4.4.5", "InvalidBadCRLIssuerNameTest5", 0, nullptr, 0},
    {"4.4.6", "InvalidWrongCRLTest6", 0, nullptr, 0},
    {"4.4.7", "ValidTwoCRLsTest7", 0, nullptr, 0},
    {"4.4.8", "InvalidUnknownCRLEntryExtensionTest8", 0, nullptr, 0},
    {"4.4.9", "InvalidUnknownCRLExtensionTest9", 0, nullptr, 0},
    {"4.4.10", "InvalidUnknownCRLExtensionTest10", 0, nullptr, 0},
    {"4.4.11", "InvalidOldCRLnextUpdateTest11", 0, nullptr, 0},
    {"4.4.12", "Invalidpre2000CRLnextUpdateTest12", 0, nullptr, 0},
    {"4.4.13", "ValidGeneralizedTimeCRLnextUpdateTest13", 0, nullptr, 0},
    {"4.4.14", "ValidNegativeSerialNumberTest14", 0, nullptr, 0},
    {"4.4.15", "InvalidNegativeSerialNumberTest15", 0, nullptr, 0},
    {"4.4.16", "ValidLongSerialNumberTest16", 0, nullptr, 0},
    {"4.4.17", "ValidLongSerialNumberTest17", 0, nullptr, 0},
    {"4.4.18", "InvalidLongSerialNumberTest18", 0, nullptr, 0},
    {"4.4.19", "ValidSeparateCertificateandCRLKeysTest19", 0, nullptr, 0},
    {"4.4.20", "InvalidSeparateCertificateandCRLKeysTest20", 0, nullptr, 0},
    {"4.4.21", "InvalidSeparateCertificateandCRLKeysTest21", 0, nullptr, 0},
    {"4.5.1", "ValidBasicSelfIssuedOldWithNewTest1", 0, nullptr, 0},
    {"4.5.2", "InvalidBasicSelfIssuedOldWithNewTest2", 0, nullptr, 0},
    {"4.5.3", "ValidBasicSelfIssuedNewWithOldTest3", 0, nullptr, 0},
    {"4.5.4", "ValidBasicSelfIssuedNewWithOldTest4", 0, nullptr, 0},
    {"4.5.5", "InvalidBasicSelfIssuedNewWithOldTest5", 0, nullptr, 0},
    {"4.5.6", "ValidBasicSelfIssuedCRLSigningKeyTest6", 0, nullptr, 0},
    {"4.5.7", "InvalidBasicSelfIssuedCRLSigningKeyTest7", 0, nullptr, 0},
    {"4.5.8", "InvalidBasicSelfIssuedCRLSigningKeyTest8", 0, nullptr, 0},
    {"4.6.1", "InvalidMissingbasicConstraintsTest1", 0, nullptr, 0},
    {"4.6.2", "InvalidcAFalseTest2", 0, nullptr, 0},
    {"4.6.3", "InvalidcAFalseTest3", 0, nullptr, 0},
    {"4.6.4", "ValidbasicConstraintsNotCriticalTest4", 0, nullptr, 0},
    {"4.6.5", "InvalidpathLenConstraintTest5", 0, nullptr, 0},
    {"4.6.6", "InvalidpathLenConstraintTest6", 0, nullptr, 0},
    {"4.6.7", "ValidpathLenConstraintTest7", 0, nullptr, 0},
    {"4.6.8", "ValidpathLenConstraintTest8", 0, nullptr, 0},
    {"4.6.9", "InvalidpathLenConstraintTest9", 0, nullptr, 0},
    {"4.6.10", "InvalidpathLenConstraintTest10", 0, nullptr, 0},
    {"4.6.11", "InvalidpathLenConstraintTest11", 0, nullptr, 0},
    {"4.6.12", "InvalidpathLenConstraintTest12", 0, nullptr, 0},
    {"4.6.13", "ValidpathLenConstraintTest13", 0, nullptr, 0},
    {"4.6.14", "ValidpathLenConstraintTest14", 0, nullptr, 0},
    {"4.6.15", "ValidSelfIssuedpathLenConstraintTest15", 0, nullptr, 0},
    {"4.6.16", "InvalidSelfIssuedpathLenConstraintTest16", 0, nullptr, 0},
    {"4.6.17", "ValidSelfIssuedpathLenConstraintTest17", 0, nullptr, 0},
    {"4.7.1", "InvalidkeyUsageCriticalkeyCertSignFalseTest1", 0, nullptr, 0},
    {"4.7.2", "InvalidkeyUsageNotCriticalkeyCertSignFalseTest2", 0, nullptr, 0},
    {"4.7.3", "ValidkeyUsageNotCriticalTest3", 0, nullptr, 0},
    {"4.7.4", "InvalidkeyUsageCriticalcRLSignFalseTest4", 0, nullptr, 0},
    {"4.7.5", "InvalidkeyUsageNotCriticalcRLSignFalseTest5", 0, nullptr, 0},
    {"4.14.1", "ValiddistributionPointTest1", 0, nullptr, 0},
    {"4.14.2", "InvaliddistributionPointTest2", 0, nullptr, 0},
    {"4.14.3", "InvaliddistributionPointTest3", 0, nullptr, 0},
    {"4.14.4", "ValiddistributionPointTest4", 0, nullptr, 0},
    {"4.14.5", "ValiddistributionPointTest5", 0, nullptr, 0},
    {"4.14.6", "InvaliddistributionPointTest6", 0, nullptr, 0},
    {"4.14.7", "ValiddistributionPointTest7", 0, nullptr, 0},
    {"4.14.8", "InvaliddistributionPointTest8", 0, nullptr, 0},
    {"4.14.9", "InvaliddistributionPointTest9", 0, nullptr, 0},
    {"4.14.10", "ValidNoissuingDistributionPointTest10", 0, nullptr, 0},
    {"4.14.11", "InvalidonlyContainsUserCertsTest11", 0, nullptr, 0},
    {"4.14.12", "InvalidonlyContainsCACertsTest12", 0, nullptr, 0},
    {"4.14.13", "ValidonlyContainsCACertsTest13", 0, nullptr, 0},
    {"4.14.14", "InvalidonlyContainsAttributeCertsTest14", 0, nullptr, 0},
    {"4.14.15", "InvalidonlySomeReasonsTest15", 0, nullptr, 0},
    {"4.14.16", "InvalidonlySomeReasonsTest16", 0, nullptr, 0},
    {"4.14.17", "InvalidonlySomeReasonsTest17", 0, nullptr, 0},
    {"4.14.18", "ValidonlySomeReasonsTest18", 0, nullptr, 0},
    {"4.14.19", "ValidonlySomeReasonsTest19", 0, nullptr, 0},
    {"4.14.20", "InvalidonlySomeReasonsTest20", 0, nullptr, 0},
    {"4.14.21", "InvalidonlySomeReasonsTest21", 0, nullptr, 0},
    {"4.14.22", "ValidIDPwithindirectCRLTest22", 0, nullptr, 0},
    {"4.14.23", "InvalidIDPwithindirectCRLTest23", 0, nullptr, 0},
    {"4.14.24", "ValidIDPwithindirectCRLTest24", 0, nullptr, 0},
    {"4.14.25", "ValidIDPwithindirectCRLTest25", 0, nullptr, 0},
    {"4.14.26", "InvalidIDPwithindirectCRLTest26", 0, nullptr, 0},
    {"4.14.27", "InvalidcRLIssuerTest27", 0, nullptr, 0},
    {"4.14.28", "ValidcRLIssuerTest28", 0, nullptr, 0},
    {"4.14.29", "ValidcRLIssuerTest29", 0, nullptr, 0},
    {"4.14.30", "ValidcRLIssuerTest30", 0,
     "the CRL issuer's own certificate is covered by its own CRL, a CRL path inside a CRL path: 45", 45},
    {"4.14.31", "InvalidcRLIssuerTest31", 0, nullptr, 0},
    {"4.14.32", "InvalidcRLIssuerTest32", 0, nullptr, 0},
    {"4.14.33", "ValidcRLIssuerTest33", 0, nullptr, 0},
    {"4.14.34", "InvalidcRLIssuerTest34", 0, nullptr, 0},
    {"4.14.35", "InvalidcRLIssuerTest35", 0, nullptr, 0},
    {"4.15.1", "InvaliddeltaCRLIndicatorNoBaseTest1", kDeltas, nullptr, 0},
    {"4.15.2", "ValiddeltaCRLTest2", kDeltas, nullptr, 0},
    {"4.15.3", "InvaliddeltaCRLTest3", kDeltas, nullptr, 0},
    {"4.15.4", "InvaliddeltaCRLTest4", kDeltas, nullptr, 0},
    {"4.15.5", "ValiddeltaCRLTest5", kDeltas, nullptr, 0},
    {"4.15.6", "InvaliddeltaCRLTest6", kDeltas, nullptr, 0},
    {"4.15.7", "ValiddeltaCRLTest7", kDeltas, nullptr, 0},
    {"4.15.8", "ValiddeltaCRLTest8", kDeltas, nullptr, 0},
    {"4.15.9", "InvaliddeltaCRLTest9", kDeltas, nullptr, 0},
    {"4.15.10", "InvaliddeltaCRLTest10", kDeltas, nullptr, 0},
    {"4.16.1", "ValidUnknownNotCriticalCertificateExtensionTest1", 0, nullptr, 0},
    {"4.16.2", "InvalidUnknownCriticalCertificateExtensionTest2", 0, nullptr, 0},
};

// A decoded certificate with its file name. The name is needed later to find the trust anchor, to
// leave out end entities and to remember what has been taken. The suite owns the certificate and
// frees it at the end.
struct Named {
    std::string file;
    X509_CERT_S* cert;
};

// Lists a folder by running ls into a file in the test folder and splitting that file at the
// newlines. A missing folder gives an empty vector, not a failure, which is what lets the suite
// skip.
std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> names;
    std::string out = movra_test::testFolder() + "/pkits_list.txt";
    // The single quotes keep a path with spaces in one piece; error text from ls is discarded
    // because the exit status already tells.
    std::string command = "ls '" + folder + "' > '" + out + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        return names;
    }
    std::string text = velkaro::testkit::readFile(out);
    size_t start = 0;
    // A name counts once its newline is found. ls ends every name with one, so the last name is
    // not lost.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        names.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return names;
}

// Reads one DER certificate. A missing or empty file gives null, as does one the decoder refuses,
// so callers have a single check to make. The caller frees the result.
X509_CERT_S* readCert(const std::string& path) {
    std::string der = velkaro::testkit::readFile(path);
    uint32_t used = 0;
    return der.empty() ? nullptr
                       : X509_decodeCert(reinterpret_cast<const uint8_t*>(der.data()), static_cast<uint32_t>(der.size()),
                                         &used);
}

// Decodes the whole collection once, then run() picks from it for each row. The decoded objects
// are shared between rows, so run() may lend the certificates to a chain but must not free them,
// and it gives the context copies of the CRLs.
class PkitsSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const std::string& file : listFolder(kData + "certs")) {
            // The length test comes first because size() - 4 would wrap around for a shorter name
            // and make substr throw.
            if (file.size() > 4 && file.substr(file.size() - 4) == ".crt") {
                X509_CERT_S* cert = readCert(kData + "certs/" + file);
                if (cert != nullptr) {
                    certs_.push_back({file, cert});
                }
            }
        }
        // There is no filter on the extension here: whatever doesn't decode as a CRL is dropped by
        // the null check.
        for (const std::string& file : listFolder(kData + "crls")) {
            std::string der = velkaro::testkit::readFile(kData + "crls/" + file);
            X509_CRL_S* crl = X509CRL_decode(reinterpret_cast<const uint8_t*>(der.data()),
                                             static_cast<int32_t>(der.size()), nullptr);
            if (crl != nullptr) {
                crls_.push_back({file, crl});
            }
        }
    }
    static void TearDownTestSuite() {
        for (auto& named : certs_) {
            X509_freeCert(named.cert);
        }
        for (auto& [file, crl] : crls_) {
            X509CRL_free(crl);
        }
        // Cleared after freeing so that no stale pointers stay behind in the static vectors.
        certs_.clear();
        crls_.clear();
    }

    // The outcome of one test: the validation's result and verify result.
    std::pair<int32_t, int32_t> run(const PkitsCase& c, std::string* trace) {
        // The end entity is decoded anew for this row and freed at the end of run(), unlike the
        // other chain certificates, which belong to certs_.
        X509_CERT_S* endEntity = readCert(kData + "certs/" + c.name + "EE.crt");
        if (endEntity == nullptr) {
            *trace = "no end entity";
            // -9 is neither 0 nor -1, so the row fails whichever outcome it expects, and a missing
            // file can't pass for a refused chain.
            return {-9, -9};
        }
        X509_CERT_S* anchor = nullptr;
        // The anchor is found by file name. It is kept apart because it belongs in the trust store
        // and not in the peer's list.
        for (auto& named : certs_) {
            if (named.file == "TrustAnchorRootCertificate.crt") {
                anchor = named.cert;
            }
        }
        // The peer's list: the end entity, then by name every certificate that issued one taken or issues the CRLs
        // its distribution points name.
        std::vector<X509_CERT_S*> chain = {endEntity};
        // File names already in the chain. Without it a self-issued certificate, whose issuer is
        // its own subject, would be added again and again.
        std::set<std::string> taken;
        // Appends every certificate with the given subject. Several can match, for example the old
        // and new key of one CA; all go in, and choosing between them is left to the validation
        // under test.
        auto take = [&](const SEC_NAME_S* subject) {
            for (auto& named : certs_) {
                // A comparison result of 0 means equal names. End entities are left out so that
                // those of other tests don't drift into this chain.
                if (named.cert == anchor || named.file.find("EE.crt") != std::string::npos ||
                    taken.count(named.file) != 0 || X509_compareName(X509_getSubjectName(named.cert), subject) != 0) {
                    continue;
                }
                taken.insert(named.file);
                chain.push_back(named.cert);
                *trace += named.file + " ";
            }
        };
        // The chain grows while it is walked, so the loop uses an index: push_back may move the
        // elements and would invalidate an iterator. For an end entity under one CA, step 0 adds
        // the CA, and step 1 looks for the CA's issuer, the anchor, which is passed over. The
        // limit of 16 is tested between steps, so one step can go beyond it.
        for (size_t i = 0; i < chain.size() && chain.size() < 16; ++i) {
            take(X509_getIssuerName(chain[i]));
            SEC_List_S* points = nullptr;
            // 1 means that distribution points were found, and then the list has to be freed
            // below.
            if (SEC_PKI_getCDPFromCert(chain[i], &points) == 1) {
                for (SEC_ListNode_S* at = points->first; at != nullptr; at = at->next) {
                    auto* point = static_cast<X509_DP_S*>(at->data);
                    // A point without a CRL issuer has a null list here, and the loop is passed
                    // over.
                    for (SEC_ListNode_S* n = point->cRLIssuer != nullptr ? point->cRLIssuer->first : nullptr; n != nullptr;
                         n = n->next) {
                        auto* name = static_cast<SEC_GEN_NAME_S*>(n->data);
                        // The value's type depends on the kind of name. It is a SEC_NAME_S for a
                        // directory name, so the cast below is valid under this check alone.
                        if (name->choiceId == SEC_GEN_NAME_DIRECTORY) {
                            // The issuer of an indirect CRL need not lie on the path from the end
                            // entity to the anchor, so following issuer names would miss its
                            // certificate.
                            take(static_cast<SEC_NAME_S*>(name->value));
                        }
                    }
                }
                X509Extn_freeCRLDistPoint(points);
            }
        }
        SEC_PKI_CTX_S* ctx = SEC_PKI_ctxNew();
        // The trust store is loaded from encoded bytes, so the file is read again although the
        // anchor is already decoded.
        std::string anchorDer = velkaro::testkit::readFile(kData + "certs/TrustAnchorRootCertificate.crt");
        EXPECT_EQ(SEC_PKI_ctxLoadTrustCACertificateBuffer(ctx, reinterpret_cast<const uint8_t*>(anchorDer.data()),
                                                          static_cast<uint32_t>(anchorDer.size()), SEC_PKI_FILETYPE_ASN1,
                                                          nullptr, 0, 0),
                  0);
        // A second list with the anchor added: the CRLs it issued are needed, while the peer's
        // list must stay without it.
        std::vector<X509_CERT_S*> named = chain;
        named.push_back(anchor);
        for (auto& [file, crl] : crls_) {
            for (X509_CERT_S* cert : named) {
                if (X509_compareName(X509CRL_getIssuer(crl), X509_getSubjectName(cert)) == 0) {
                    // The context keeps the CRL it is given, so it gets a copy and the original
                    // stays usable for later rows. If loading fails the copy is still ours and is
                    // freed here.
                    X509_CRL_S* copy = X509_dupCRL(crl);
                    if (SEC_PKI_ctxLoadCrlFile_ex(ctx, nullptr, 0, copy) != 0) {
                        X509CRL_free(copy);
                    } else {
                        *trace += file + " ";
                    }
                    // One match is enough. When several certificates share the issuer's name,
                    // going on would load the same CRL again.
                    break;
                }
            }
        }
        // Loading may have left errors behind; the validation starts with an empty queue.
        SEC_PKI_clear_error();
        SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx);
        SEC_PKI_objSetVerifyDepth(obj, 9);
        // A fixed time, midnight on 2020-06-01, keeps the outcomes the same whenever the test
        // runs. It goes with SEC_PKI_VERIFY_FLAG_USE_TIME below.
        SEC_DATETIME_S at = {};
        at.uwYear = 2020;
        at.ucMonth = 6;
        at.ucDay = 1;
        SEC_PKI_objSetTime(obj, &at);
        SEC_PKI_objSetVerifyParam(obj, SEC_PKI_VERIFY_FLAG_USE_TIME | SEC_PKI_VERIFY_FLAG_CRL_CHECK |
                                           SEC_PKI_VERIFY_FLAG_CRL_CHECK_ALL | SEC_PKI_VERIFY_FLAG_EXTENDED_CRL |
                                           c.extraFlags);
        // The list borrows the certificates. The end entity goes in first, and the others follow
        // in the order they were found.
        SEC_List_S* list = SEC_LIST_new(sizeof(void*));
        for (X509_CERT_S* cert : chain) {
            SEC_LIST_addElement(list, cert, SEC_LIST_POS_END);
        }
        int32_t rc = SEC_PKI_objValidateCertChain(obj, list, 0);
        // Has to be read before the object is freed. It gives the reason, where the return value
        // merely says whether the chain was accepted.
        int32_t result = SEC_PKI_objGetVerifyResult(obj);
        // The dummy free function removes the nodes and leaves the certificates alone: they belong
        // to certs_ or, for the end entity, are freed below.
        SEC_LIST_deleteAll(list, SEC_PKI_Dummy_List_Free);
        tamsec_free(list);
        // The object was made from the context, so it goes first; the end entity it validated is
        // freed after both.
        SEC_PKI_objFree(obj);
        SEC_PKI_ctxFree(ctx);
        X509_freeCert(endEntity);
        return {rc, result};
    }

    // Static because SetUpTestSuite is static and fills them once for all rows; inline lets them
    // be defined inside the class.
    static inline std::vector<Named> certs_;
    static inline std::vector<std::pair<std::string, X509_CRL_S*>> crls_;
};

// Runs all rows in one test. The checks are EXPECT and not ASSERT, so a failing row is reported
// with its section and name and the remaining rows still run.
TEST_F(PkitsSuite, EveryApplicableTestGivesItsNamedOutcome) {
    if (certs_.empty()) {
        GTEST_SKIP() << "python3-cryptography-vectors is not installed";
    }
    for (const PkitsCase& c : kCases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.name);
        SEC_PKI_clear_error();
        std::string trace;
        auto [rc, result] = run(c, &trace);
        // A row with a note leaves the naming rule aside. For 4.14.30 the name begins with
        // "Valid", yet -1 and verify result 45 are expected.
        if (c.note != nullptr) {
            EXPECT_EQ(rc, -1) << c.note;
            EXPECT_EQ(result, c.result) << c.note;
            continue;
        }
        // rfind with position 0 can match at the very beginning and nowhere else.
        // "InvalidCASignatureTest2" starts differently, so it gives npos and counts as invalid.
        bool valid = std::string(c.name).rfind("Valid", 0) == 0;
        EXPECT_EQ(rc, valid ? 0 : -1) << "verify result " << result << " (" << SEC_PKI_verifyResultDescString(result)
                                      << ") with " << trace;
        if (!valid) {
            // -1 alone could also come from a call that went wrong before judging the chain. A
            // positive verify result shows that a reason for the refusal was recorded.
            EXPECT_GT(result, 0);
        }
    }
}

}  // namespace
