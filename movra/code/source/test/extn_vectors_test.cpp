// The extensions of published certificates (python3-cryptography-vectors: x509/custom and PKITS): every value of
// a kind this library reads decodes and encodes to the received bytes, except the listed negatives.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "openssl_tool.h"
#include "sec_cid.h"
#include "sec_extn.h"
#include "sec_x509_extn.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

// Both tests read from below this folder. Where it does not exist, filesIn returns an empty list
// and the tests skip instead of failing.
const std::string kX509 = "/usr/lib/python3/dist-packages/cryptography_vectors/x509";

// Returns bare file names without the folder, so callers put the path in front again. A folder
// that cannot be opened gives an empty list, the same result as a folder with no matching file.
std::vector<std::string> filesIn(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            // The strict size check keeps the subtraction from wrapping below zero and leaves out
            // a file named by the suffix alone. For "a.pem" and ".pem" the comparison starts at 5
            // - 4 = 1.
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    // readdir gives no fixed order; sorting makes the order of checks and of reported failures
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// The value's item for the kinds whose decoded value re-encodes through one item.
const ASN_ITEM_S* valueItem(int32_t cid) {
    // Each item must describe the structure that X509Extn_extractContent returns for that CID,
    // because checkCertificate both encodes and frees the value through it. A CID without a row
    // gives null, and its extension is passed over without being counted.
    static const std::map<int32_t, const ASN_ITEM_S*> items = {
        {CID_CE_SUBJECTKEYIDENTIFIER, &stAsnItemOct},
        {CID_CE_AUTHORITYKEYIDENTIFIER, &X509_AKID_S_item},
        {CID_CE_KEYUSAGE, &stAsnItemBits},
        {CID_CE_PRIVATEKEYUSAGEPERIOD, &X509_PRIVKEY_VALIDITY_S_item},
        {CID_CE_CERTIFICATEPOLICIES, &SeqOf_X509_POLICY_INFO_S_item},
        {CID_CE_POLICYMAPPINGS, &SeqOf_X509_POLICY_MAPPING_S_item},
        {CID_CE_SUBJECTALTNAME, &SeqOf_SEC_GEN_NAME_S_item},
        {CID_CE_ISSUERALTNAME, &SeqOf_SEC_GEN_NAME_S_item},
        {CID_CE_SUBJECTDIRECTORYATTRIBUTES, &SeqOf_SEC_ATTR_S_item},
        {CID_CE_BASICCONSTRAINTS, &X509_BASIC_CONSTRAINT_S_item},
        {CID_CE_NAMECONSTRAINTS, &X509_NAME_CONSTRAINT_S_item},
        {CID_CE_POLICYCONSTRAINTS, &X509_POLICY_CONSTRAINT_S_item},
        {CID_CE_CRLDISTRIBUTIONPOINTS, &SeqOf_X509_DP_S_item},
        {CID_CE_FRESHESTCRL, &SeqOf_X509_DP_S_item},
        {CID_CE_EXTKEYUSAGE, &SeqOf_SEC_AsnOid_item},
        {CID_CE_INHIBITANYPOLICY, &stAsnItemInt},
        {CID_PE_AUTHORITYINFOACCESS, &SeqOf_X509_ACCESS_DESC_S_item},
        {CID_PE_SUBJECTINFOACCESS, &SeqOf_X509_ACCESS_DESC_S_item},
    };
    auto found = items.find(cid);
    return found != items.end() ? found->second : nullptr;
}

// One Outcome gathers the results of all certificates in a test, so the totals and refusals are
// judged once at the end.
struct Outcome {
    int values = 0;                 // extension values decoded and re-encoded
    std::set<std::string> refused;  // "file:cid" of values that did not decode
};

void checkCertificate(const std::string& label, const Bytes& der, Outcome* outcome) {
    uint32_t used = 0;
    X509_CERT_S* cert = X509_decodeCert(der.data(), static_cast<uint32_t>(der.size()), &used);
    // Neither counter changes here, so a decoder that refused whole certificates would show only
    // in the tests' minimum counts of values.
    if (cert == nullptr) {
        return;  // the certificate layer's negatives
    }
    SEC_List_S* extensions = cert->tbsCertificate->extensions;
    // A certificate without extensions has a null list, and the loop then runs zero times.
    for (SEC_ListNode_S* node = extensions != nullptr ? extensions->first : nullptr; node != nullptr;
         node = node->next) {
        auto* extn = static_cast<SEC_EXTN_S*>(node->data);
        int32_t cid = X509_getCIDFromExtn(extn);
        const ASN_ITEM_S* item = valueItem(cid);
        if (item == nullptr) {
            continue;
        }
        SCOPED_TRACE(label + ":" + std::to_string(cid));
        void* value = X509Extn_extractContent(extn);
        if (value == nullptr) {
            outcome->refused.insert(label + ":" + std::to_string(cid));
            continue;
        }
        ++outcome->values;
        // The comparison is with the content of extnValue as received, so a value that decodes but
        // encodes differently fails. EXPECT rather than ASSERT lets the frees below still run
        // after a mismatch.
        EXPECT_EQ(encodeHex(value, item), toHex(extn->extnValue.pucData, extn->extnValue.uiLength));
        // The value is released in two steps: its contents through the item it was decoded with,
        // then the outer block.
        AllFree(value, item, 0);
        tamsec_free(value);
    }
    X509_freeCert(cert);
}

}  // namespace

TEST(ExtensionVectors, CustomCertificates) {
    std::string custom = kX509 + "/custom";
    std::vector<std::string> names = filesIn(custom, ".pem");
    if (names.empty()) {
        GTEST_SKIP() << "python3-cryptography-vectors is not installed";
    }
    // One shell run turns every PEM certificate into DER beside the test's files.
    std::string folder = base("der");
    // sed drops the BEGIN and END lines, leaving only the base64 body for openssl. A sample x.pem
    // becomes x.der in the test's folder, and mkdir -p lets a repeated run reuse that folder.
    std::string command = "mkdir -p '" + folder + "' && for f in '" + custom + "'/*.pem; do sed '/-----/d' \"$f\" | " +
                          "openssl base64 -d -out '" + folder + "'/$(basename \"$f\" .pem).der; done";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Outcome outcome;
    for (const std::string& name : names) {
        // Samples named as CRLs are not certificates. The rfind call with position 0 is a prefix
        // test, and the second condition catches the mark further inside a name.
        if (name.rfind("crl_", 0) == 0 || name.find("_crl") != std::string::npos) {
            continue;
        }
        // The 4 is the length of ".pem". The stem also becomes the label, so CID 178 refused in
        // cp_invalid.pem is recorded as "cp_invalid:178", the form used in the expected set.
        std::string stem = name.substr(0, name.size() - 4);
        checkCertificate(stem, readFile(folder + "/" + stem + ".der"), &outcome);
    }
    // The lower bound keeps the test from passing when few or no values were reached.
    EXPECT_GT(outcome.values, 80);
    // The negatives among the samples, and values outside what this library reads.
    const std::set<std::string> expected = {
        // A policy qualifier other than CPS and user notice: the qualifier map has no row for it.
        "cp_invalid:178",
    };
    // The sets are compared in both directions: this loop reports a refusal that is not listed,
    // the next one a listed negative that now decodes.
    for (const std::string& refused : outcome.refused) {
        EXPECT_TRUE(expected.count(refused) != 0) << "refused: " << refused;
    }
    for (const std::string& wanted : expected) {
        EXPECT_TRUE(outcome.refused.count(wanted) != 0) << "not refused: " << wanted;
    }
}

TEST(ExtensionVectors, PkitsCertificates) {
    std::string folder = kX509 + "/PKITS_data/certs";
    std::vector<std::string> names = filesIn(folder, ".crt");
    if (names.empty()) {
        GTEST_SKIP() << "python3-cryptography-vectors is not installed";
    }
    Outcome outcome;
    for (const std::string& name : names) {
        // These files go to the decoder as they are, with no PEM step, and the label keeps the
        // .crt suffix.
        checkCertificate(name, readFile(folder + "/" + name), &outcome);
    }
    EXPECT_GT(outcome.values, 1000);
    // There is no list of accepted negatives here, so any refused value fails the test.
    // ADD_FAILURE does not stop the loop, so one run names them all.
    for (const std::string& refused : outcome.refused) {
        ADD_FAILURE() << "refused: " << refused;
    }
}
