// Certificate extensions: every extension of an openssl-made certificate decodes to its kind's value and
// re-encodes byte for byte; the builders, getters and refusals of the extension values.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "openssl_tool.h"
#include "sec_cid.h"
#include "sec_extn.h"
#include "sec_gen_name.h"
#include "sec_pubkey_info.h"
#include "sec_x509_extn.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

// The test expectations depend on this text: the ext section has 17 extensions, 5 of them
// critical, and the alt section has 8 names. The empty section none serves the certificate without
// extensions. Two extensions are given by OID with their DER written out. An extension added here
// also needs a case in itemOf and new counts.
const char* kExtensionConfig = R"([req]
distinguished_name = dn
[dn]
[none]
[ext]
basicConstraints = critical,CA:TRUE,pathlen:2
keyUsage = critical,digitalSignature,keyCertSign,cRLSign
extendedKeyUsage = serverAuth,clientAuth,codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
subjectAltName = @alt
issuerAltName = URI:http://issuer.example.org/
certificatePolicies = 1.2.3.4,@policy
policyConstraints = critical,requireExplicitPolicy:1,inhibitPolicyMapping:2
inhibitAnyPolicy = critical,3
policyMappings = 1.2.3.4:1.2.3.5
nameConstraints = critical,permitted;DNS:.example.org,excluded;IP:192.168.0.0/255.255.0.0
crlDistributionPoints = crldp
authorityInfoAccess = OCSP;URI:http://ocsp.example.org/,caIssuers;URI:http://ca.example.org/ca.crt
subjectInfoAccess = caRepository;URI:http://repo.example.org/
2.5.29.16 = DER:3022800F32303234303130313030303030305A810F32303330303130313030303030305A
2.5.29.9=DER:301F301D06082B060105050709013111180F31393930303130313132303030305A
[alt]
DNS.1 = www.example.org
IP.1 = 192.168.0.1
IP.2 = 2001:db8::1
email.1 = user@example.org
URI.1 = http://example.org/
dirName.1 = dir
RID.1 = 1.2.3.4
otherName.1 = 1.3.6.1.5.5.7.8.3;SEQUENCE:permanent
[permanent]
v = UTF8String:id-42
a = OID:1.2.3.5
[dir]
CN = Dir Name
[policy]
policyIdentifier = 1.3.6.1.4.1.99999.1
CPS.1 = http://example.org/cps
userNotice.1 = @notice
[notice]
explicitText = "Explicit text"
organization = "Example Org"
noticeNumbers = 1, 2, 3
[crldp]
fullname = URI:http://crl.example.org/ca.crl
reasons = keyCompromise, CACompromise
CRLissuer = dirName:dir
)";

// The content of the TLV at bytes[*pos]; *pos moves past it, *tag receives its tag.
Bytes readTlv(const Bytes& bytes, size_t* pos, uint8_t* tag) {
    // Reads one TLV with a single-byte tag. The header bytes are read through at(), which throws
    // when the input ends early.
    size_t at = *pos;
    *tag = bytes.at(at);
    size_t length = bytes.at(at + 1);
    at += 2;
    if (length >= 0x80) {
        // In the long form the low seven bits give the number of length bytes, which follow with
        // the highest first. For example 82 01 2C means two bytes, so the length is 0x012C, or
        // 300.
        size_t count = length & 0x7F;
        length = 0;
        while (count-- > 0) {
            length = (length << 8) | bytes.at(at++);
        }
    }
    *pos = at + length;
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(*pos));
}

// The TLVs of a SEQUENCE's content.
std::vector<Bytes> elements(const Bytes& content, std::vector<uint8_t>* tags = nullptr) {
    // Each entry keeps its own header, so it can be handed to a decoder or to contentOf. When tags
    // is given, it grows in step with the result and the two share indexes. Empty content gives an
    // empty vector.
    std::vector<Bytes> out;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t start = pos;
        uint8_t tag = 0;
        readTlv(content, &pos, &tag);
        out.emplace_back(content.begin() + static_cast<std::ptrdiff_t>(start),
                         content.begin() + static_cast<std::ptrdiff_t>(pos));
        if (tags != nullptr) {
            tags->push_back(tag);
        }
    }
    return out;
}

// Strips the header of the first TLV; bytes after it are ignored.
Bytes contentOf(const Bytes& tlv) {
    size_t pos = 0;
    uint8_t tag = 0;
    return readTlv(tlv, &pos, &tag);
}

// A self-signed EC certificate with every extension kind, and its extension list and SubjectPublicKeyInfo.
struct OpensslCert {
    // All three members stay empty when openssl gives no certificate, and SetUp detects this
    // through the extensions.
    Bytes der;
    Bytes extensions;  // SEQUENCE OF Extension
    Bytes spki;
};

// Has openssl make the certificate and cuts out the two parts the tests need with the small reader
// above, so that the expected bytes do not come from the decoder under test.
OpensslCert makeCert() {
    std::string config = base("ext.cnf");
    // The temporary stream is closed at the end of this statement, so the configuration is
    // complete on disk before openssl reads it.
    std::ofstream(config) << kExtensionConfig;
    Bytes cert = openssl("cert", "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout '" +
                                     base("key.pem") + "' -subj /CN=Extensions -days 30 -config '" + config +
                                     "' -extensions ext -outform DER -out OUT");
    OpensslCert out;
    if (cert.empty()) {
        return out;
    }
    out.der = cert;
    // A certificate is a SEQUENCE of the signed part, the algorithm and the signature; element 0
    // is the part that holds the fields.
    std::vector<Bytes> outer = elements(contentOf(cert));
    std::vector<uint8_t> tags;
    std::vector<Bytes> tbs = elements(contentOf(outer.at(0)), &tags);
    for (size_t i = 0; i < tbs.size(); ++i) {
        // The extensions are optional and stand under the explicit tag 3, so they are found by tag
        // and not by index. Taking the content removes that wrapper and leaves the SEQUENCE with
        // its header.
        if (tags[i] == 0xA3) {
            out.extensions = contentOf(tbs[i]);
        }
    }
    // The fields before it are version, serial number, signature algorithm, issuer, validity and
    // subject, which puts the key at index 6. This counts on the version being written, as it is
    // in a v3 certificate.
    out.spki = tbs.at(6);
    return out;
}

// Frees the decoded list from a destructor, so it is released even when a fatal assertion ends a
// test early. The fixture's plain list pointer refers to the same list and must not be freed.
struct ListHolder {
    SEC_List_S* list = nullptr;
    ~ListHolder() { X509_freeExtensionList(list); }
};

// Maps an extension kind to the ASN.1 description of its decoded value, which encodeHex, AllDup
// and AllFree need. Both alternative names share one description, and so do both information
// access kinds. An unknown kind gives null, which the round-trip test reports as a failure.
const ASN_ITEM_S* itemOf(int32_t cid) {
    switch (cid) {
        case CID_CE_BASICCONSTRAINTS:
            return &X509_BASIC_CONSTRAINT_S_item;
        case CID_CE_KEYUSAGE:
            return &stAsnItemBits;
        case CID_CE_EXTKEYUSAGE:
            return &SeqOf_SEC_AsnOid_item;
        case CID_CE_SUBJECTKEYIDENTIFIER:
            return &stAsnItemOct;
        case CID_CE_AUTHORITYKEYIDENTIFIER:
            return &X509_AKID_S_item;
        case CID_CE_SUBJECTALTNAME:
        case CID_CE_ISSUERALTNAME:
            return &SeqOf_SEC_GEN_NAME_S_item;
        case CID_CE_CERTIFICATEPOLICIES:
            return &SeqOf_X509_POLICY_INFO_S_item;
        case CID_CE_POLICYCONSTRAINTS:
            return &X509_POLICY_CONSTRAINT_S_item;
        case CID_CE_INHIBITANYPOLICY:
            return &stAsnItemInt;
        case CID_CE_POLICYMAPPINGS:
            return &SeqOf_X509_POLICY_MAPPING_S_item;
        case CID_CE_NAMECONSTRAINTS:
            return &X509_NAME_CONSTRAINT_S_item;
        case CID_CE_CRLDISTRIBUTIONPOINTS:
            return &SeqOf_X509_DP_S_item;
        case CID_PE_AUTHORITYINFOACCESS:
        case CID_PE_SUBJECTINFOACCESS:
            return &SeqOf_X509_ACCESS_DESC_S_item;
        case CID_CE_PRIVATEKEYUSAGEPERIOD:
            return &X509_PRIVKEY_VALIDITY_S_item;
        case CID_CE_SUBJECTDIRECTORYATTRIBUTES:
            return &SeqOf_SEC_ATTR_S_item;
        default:
            return nullptr;
    }
}

std::string hexOf(const SEC_AsnOcts_S& octets) { return toHex(octets.pucData, octets.uiLength); }

// A null gives an empty text, so a missing field shows up as a failed comparison and not as a
// crash.
std::string textOf(const SEC_AsnOcts_S* octets) {
    return octets != nullptr ? std::string(reinterpret_cast<const char*>(octets->pucData), octets->uiLength) : "";
}

}  // namespace

// The extension list of an openssl-made certificate, decoded.
class OpensslExtensions : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so each has a new certificate and key. A fatal failure
    // here keeps the test body from running, which lets the tests use list without checking it.
    void SetUp() override {
        cert = makeCert();
        ASSERT_FALSE(cert.extensions.empty());
        holder.list = X509_decodeExtnList(cert.extensions.data(), static_cast<uint32_t>(cert.extensions.size()), &used);
        ASSERT_NE(holder.list, nullptr);
        list = holder.list;
    }
    OpensslCert cert;
    ListHolder holder;
    SEC_List_S* list = nullptr;
    // The number of bytes the last decoding consumed. Some tests pass it to further decoders, so
    // it describes the extension list just until then.
    uint32_t used = 0;
};

TEST_F(OpensslExtensions, EveryKindRoundTrips) {
    // The decoder must have consumed the whole input; a smaller number would mean bytes left over
    // at the end.
    EXPECT_EQ(used, cert.extensions.size());
    EXPECT_EQ(list->count, 17);
    uint32_t length = 0;
    uint8_t* again = X509_encodeExtnList(list, &length);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(toHex(again, length), toHex(cert.extensions.data(), static_cast<uint32_t>(cert.extensions.size())));
    tamsec_free(again);

    // Each value is decoded, encoded again and compared with the bytes stored in its extension,
    // then the same is done with a deep copy. Copy and original are freed separately, so memory
    // shared between them would be released twice.
    for (SEC_ListNode_S* node = list->first; node != nullptr; node = node->next) {
        auto* extn = static_cast<SEC_EXTN_S*>(node->data);
        int32_t cid = X509_getCIDFromExtn(extn);
        // Adds the kind to the message of a failure inside the loop, which otherwise would not
        // tell which of the 17 extensions it came from.
        SCOPED_TRACE(cid);
        const ASN_ITEM_S* item = itemOf(cid);
        ASSERT_NE(item, nullptr);
        void* value = X509Extn_extractContent(extn);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(encodeHex(value, item), hexOf(extn->extnValue));
        void* copy = AllDup(value, item, 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(encodeHex(copy, item), hexOf(extn->extnValue));
        AllFree(copy, item, 0);
        tamsec_free(copy);
        AllFree(value, item, 0);
        tamsec_free(value);
    }

    // Criticality as written, and the CA answer of the list.
    EXPECT_EQ(X509Extn_getCritical(X509_getExtnFromList(list, CID_CE_BASICCONSTRAINTS)), 1);
    EXPECT_EQ(X509Extn_getCritical(X509_getExtnFromList(list, CID_CE_EXTKEYUSAGE)), 0);
    EXPECT_EQ(X509_getExtnFromList(list, CID_CE_CRLNUMBER), nullptr);
    EXPECT_EQ(X509_isCAByExtnList(list), 1);

    auto* constraints = static_cast<X509_BASIC_CONSTRAINT_S*>(
        X509Extn_extractContent(X509_getExtnFromList(list, CID_CE_BASICCONSTRAINTS)));
    ASSERT_NE(constraints, nullptr);
    EXPECT_EQ(X509_getPathLen(constraints), 2);
    X509Extn_freeBasicConstraints(constraints);

    auto* usage = static_cast<SEC_AsnBits_S*>(X509Extn_extractContent(X509_getExtnFromList(list, CID_CE_KEYUSAGE)));
    ASSERT_NE(usage, nullptr);
    // The mask constants have the layout of the first content byte: digitalSignature is 0x80,
    // keyCertSign 0x04 and cRLSign 0x02, together 0x86.
    EXPECT_EQ(usage->pucData[0], X509_KU_DIGITAL_SIGNATURE | X509_KU_KEY_CERT_SIGN | X509_KU_CRL_SIGN);
    SEC_freeAsnBits(usage);

    auto* eku = static_cast<SEC_List_S*>(X509Extn_extractContent(X509_getExtnFromList(list, CID_CE_EXTKEYUSAGE)));
    ASSERT_NE(eku, nullptr);
    // The purposes each permit some key usages, and the answer is the union of these, limited to
    // the mask given first. With 0xFF nothing is cut off, and the three sets join to 0xB8.
    EXPECT_EQ(X509Extn_getEffectiveKeyUsages(0xFF, eku), 0xB8 | 0x88 | 0x80);
    X509Extn_freeExtendedKeyUsage(eku);

    // The subject key identifier is the SHA-1 of the whole subjectPublicKey content; the authority's the same.
    SEC_PUBKEY_INFO_S* info = X509_decodePubKeyInfo(cert.spki.data(), static_cast<uint32_t>(cert.spki.size()), &used);
    ASSERT_NE(info, nullptr);
    SEC_PKEY_S* key = X509_extractPublicKeyFromInfo(info);
    // The key is used after the info it was taken from is gone, so it must not point into it.
    X509_freePubKeyInfo(info);
    ASSERT_NE(key, nullptr);
    auto* skid =
        static_cast<SEC_AsnOcts_S*>(X509Extn_extractContent(X509_getExtnFromList(list, CID_CE_SUBJECTKEYIDENTIFIER)));
    ASSERT_NE(skid, nullptr);
    SEC_AsnOcts_S* ours = X509Extn_createSKID_ex(key, X509_KID_METHOD_SHA1);
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(hexOf(*ours), hexOf(*skid));
    X509_AKID_S* akid = X509Extn_extractAKID(list);
    ASSERT_NE(akid, nullptr);
    // When a key identifier is present, the getter answers with the address of the AKID itself.
    // The result is therefore borrowed and must not be freed on its own.
    EXPECT_EQ(X509Extn_getKIDFromAKID(akid), akid);
    EXPECT_EQ(hexOf(akid->keyIdentifier), hexOf(*skid));
    // With no serial and no issuer names the built value holds just the key identifier, the same
    // shape that keyid:always gives here.
    X509_AKID_S* built = X509Extn_createAKID_ex(nullptr, nullptr, key, X509_KID_METHOD_SHA1);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(X509_compareAkid(built, akid), 0);
    X509Extn_freeAKID(built);
    X509Extn_freeAKID(akid);
    SEC_freeAsnOcts(ours);
    SEC_freeAsnOcts(skid);
    CRYPT_PKEY_free(key);
}

TEST_F(OpensslExtensions, DecodedValuesAnswerTheirGetters) {
    auto* policies =
        static_cast<SEC_List_S*>(X509Extn_extractContent(X509_getExtnFromList(list, CID_CE_CERTIFICATEPOLICIES)));
    ASSERT_NE(policies, nullptr);
    ASSERT_EQ(policies->count, 2);
    // The configuration lists a bare policy first and the one with qualifiers second, so the last
    // node is the interesting one. Within it the CPS pointer precedes the user notice.
    auto* policy = static_cast<X509_POLICY_INFO_S*>(policies->last->data);
    ASSERT_NE(policy->policyQualifiers, nullptr);
    ASSERT_EQ(policy->policyQualifiers->count, 2);
    auto* cps = static_cast<X509_POLICY_QUAL_INFO_S*>(policy->policyQualifiers->first->data);
    EXPECT_EQ(textOf(static_cast<SEC_AsnOcts_S*>(cps->qualifier)), "http://example.org/cps");
    auto* notice = static_cast<X509_USER_NOTICE_S*>(
        static_cast<X509_POLICY_QUAL_INFO_S*>(policy->policyQualifiers->last->data)->qualifier);
    // The start value 99 is outside the range of the four DisplayText choices, so the check
    // against 3 also proves that the getter wrote the type.
    uint32_t type = 99;
    EXPECT_EQ(textOf(X509Extn_getExplicitText(notice, &type)), "Explicit text");
    EXPECT_LE(type, 3U);
    EXPECT_EQ(textOf(X509Extn_getOrganizationText(notice, &type)), "Example Org");
    // The numbers belong to the notice and are released with the policies below; the pointer is
    // not valid after that.
    SEC_List_S* numbers = X509Extn_getNoticeNumbers(notice);
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers->count, 3);
    EXPECT_EQ(*static_cast<SEC_AsnInt*>(numbers->last->data), 3);
    X509Extn_freeCertPolicies(policies);

    auto* constraints = static_cast<X509_POLICY_CONSTRAINT_S*>(
        X509Extn_extractContent(X509_getExtnFromList(list, CID_CE_POLICYCONSTRAINTS)));
    ASSERT_NE(constraints, nullptr);
    EXPECT_EQ(X509Extn_getExplicitPolicy(constraints), 1);
    EXPECT_EQ(X509Extn_getInhibitPolicy(constraints), 2);
    X509Extn_freePolicyConstraints(constraints);

    auto* mappings =
        static_cast<SEC_List_S*>(X509Extn_extractContent(X509_getExtnFromList(list, CID_CE_POLICYMAPPINGS)));
    ASSERT_NE(mappings, nullptr);
    EXPECT_EQ(X509Extn_getIssuerDomainPolicy(static_cast<X509_POLICY_MAPPING_S*>(mappings->first->data)), 0);
    EXPECT_EQ(X509Extn_getIssuerDomainPolicy(nullptr), -1);
    X509Extn_freePolicyMappings(mappings);

    auto* names = static_cast<X509_NAME_CONSTRAINT_S*>(
        X509Extn_extractContent(X509_getExtnFromList(list, CID_CE_NAMECONSTRAINTS)));
    ASSERT_NE(names, nullptr);
    ASSERT_NE(X509Extn_getPermittedSubTree(names), nullptr);
    auto* subtree = static_cast<X509_GEN_SUBTREE_S*>(X509Extn_getPermittedSubTree(names)->first->data);
    EXPECT_EQ(subtree->base->choiceId, static_cast<uint32_t>(SEC_GEN_NAME_DNS));
    ASSERT_NE(subtree->minimum, nullptr);  // the DEFAULT is filled in
    EXPECT_EQ(*subtree->minimum, 0);
    ASSERT_NE(X509Extn_getExcludedSubTree(names), nullptr);
    X509Extn_freeNameConstraint(names);

    auto* points =
        static_cast<SEC_List_S*>(X509Extn_extractContent(X509_getExtnFromList(list, CID_CE_CRLDISTRIBUTIONPOINTS)));
    ASSERT_NE(points, nullptr);
    auto* point = static_cast<X509_DP_S*>(points->first->data);
    ASSERT_NE(X509Extn_getDPNFromDistPoint(point), nullptr);
    EXPECT_EQ(X509Extn_getDPNFromDistPoint(point)->choiceId, static_cast<uint32_t>(X509_DPN_FULL_NAME));
    // The reasons come as the first byte of the bit string: bit 1 is 0x40 and bit 2 is 0x20,
    // together 0x60.
    EXPECT_EQ(X509Extn_getReasonFromDistPoint(point), 0x60);  // keyCompromise and cACompromise
    ASSERT_NE(X509Extn_getCRLIssuerFromDistPoint(point), nullptr);
    // A full issuer name attached by the CRL layer is released with the points.
    X509Extn_getDPNFromDistPoint(point)->fullIssuerName = SEC_dupName(static_cast<SEC_NAME_S*>(
        static_cast<SEC_GEN_NAME_S*>(X509Extn_getCRLIssuerFromDistPoint(point)->first->data)->value));
    X509Extn_freeCRLDistPoint(points);

    auto* access =
        static_cast<SEC_List_S*>(X509Extn_extractContent(X509_getExtnFromList(list, CID_PE_AUTHORITYINFOACCESS)));
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->count, 2);
    // The copy is released first and the original after it, so neither may depend on the other's
    // memory.
    SEC_List_S* accessCopy = SEC_dupAuthorityInfoAccessSyntax(access);
    ASSERT_NE(accessCopy, nullptr);
    X509Extn_freeAuthorityInfoAccess(accessCopy);
    X509Extn_freeAuthorityInfoAccess(access);

    auto* period = static_cast<X509_PRIVKEY_VALIDITY_S*>(
        X509Extn_extractContent(X509_getExtnFromList(list, CID_CE_PRIVATEKEYUSAGEPERIOD)));
    ASSERT_NE(period, nullptr);
    // Unlike the getters that lend a part of the value, this call makes a new date that the caller
    // frees with tamsec_free.
    SEC_DATETIME_S* notAfter = X509Extn_extractNotAfter(period);
    ASSERT_NE(notAfter, nullptr);
    EXPECT_EQ(notAfter->uwYear, 2030);
    tamsec_free(notAfter);
    X509Extn_freePrivateKeyUsage(period);

    auto* alt = static_cast<SEC_List_S*>(X509Extn_extractContent(X509_getExtnFromList(list, CID_CE_SUBJECTALTNAME)));
    ASSERT_NE(alt, nullptr);
    // One DNS name, two addresses, a mail address, a URI, a directory name, a registered ID and an
    // otherName.
    EXPECT_EQ(alt->count, 8);
    X509_freeGeneralNameList(alt);
}

TEST(Extensions, CreatedExtensionsAndTheCriticalityRule) {
    // DER drops trailing zero bits and states how many bits of the last byte are unused. So 0xA0,
    // binary 1010 0000, has 5 unused bits and gives 03 02 05 A0. The ninth usage, mask 0x100,
    // becomes the top bit of a second byte: 0x180 gives 80 80 with 7 unused bits. A mask of 0x200
    // lies beyond the nine usages and is refused.
    struct Case {
        uint32_t mask;
        const char* der;  // "" for refused
    } usages[] = {
        {0xA0, "03 02 05 A0"},     {0x86, "03 02 01 86"},     {0x00, "03 02 07 00"}, {0x01, "03 02 00 01"},
        {0x180, "03 03 07 80 80"}, {0x100, "03 03 07 00 80"}, {0x200, ""},
    };
    for (const Case& c : usages) {
        SCOPED_TRACE(c.mask);
        uint32_t mask = c.mask;
        SEC_EXTN_S* extn = X509_createExtn(CID_CE_KEYUSAGE, 1, &mask);
        if (c.der[0] == '\0') {
            EXPECT_EQ(extn, nullptr);
            continue;
        }
        ASSERT_NE(extn, nullptr);
        EXPECT_EQ(hexOf(extn->extnValue), c.der);
        EXPECT_EQ(X509_getCIDFromExtn(extn), CID_CE_KEYUSAGE);
        X509_freeExtension(extn);
    }

    // The path length -1 means absent, so the DER holds nothing but the CA flag. The flag itself
    // accepts 0 or 1, and 2 is refused.
    X509_BASIC_CONSTRAINT_S* constraints = X509Extn_createBasicConstraint(1, -1);
    ASSERT_NE(constraints, nullptr);
    EXPECT_EQ(X509_getPathLen(constraints), -1);
    EXPECT_EQ(encodeHex(constraints, &X509_BASIC_CONSTRAINT_S_item), "30 03 01 01 FF");
    EXPECT_EQ(X509Extn_createBasicConstraint(2, 0), nullptr);
    X509_NAME_CONSTRAINT_S* nameConstraints = nullptr;
    {
        SEC_GEN_NAME_S* dns = X509_createGeneralName_ex(X509_GEN_NAME_KIND_DNS, ".example.org", 12);
        // A subtree takes a minimum of 0 and no maximum, given as -1. The minimum is the default
        // and is not written: the 12 letters of the name take 14 bytes with their header, hence 30
        // 0E. A minimum of 1 or a maximum of 0 gives null.
        X509_GEN_SUBTREE_S* subtree = X509Extn_createGeneralSubTree(dns, 0, -1);
        ASSERT_NE(subtree, nullptr);
        EXPECT_EQ(encodeHex(subtree, &X509_GEN_SUBTREE_S_item), "30 0E 82 0C 2E 65 78 61 6D 70 6C 65 2E 6F 72 67");
        EXPECT_EQ(X509Extn_createGeneralSubTree(dns, 1, -1), nullptr);
        EXPECT_EQ(X509Extn_createGeneralSubTree(dns, 0, 0), nullptr);
        SEC_List_S* permitted = SEC_LIST_new(sizeof(void*));
        ASSERT_EQ(SEC_LIST_addElement(permitted, subtree, SEC_LIST_POS_END), 0U);
        nameConstraints = X509Extn_createNameConstraints(permitted, nullptr);
        ASSERT_NE(nameConstraints, nullptr);
        EXPECT_EQ(X509Extn_createNameConstraints(nullptr, nullptr), nullptr);
        // nameConstraints is used further down, after the list, its subtree and the name are
        // released, so it must not refer to any of them.
        AllFree(permitted, &SeqOf_X509_GEN_SUBTREE_S_item, 0);
        tamsec_free(permitted);
        X509_freeGeneralName(dns);
    }

    // The rule: name constraints must be critical, key identifiers must not; other kinds take either flag.
    EXPECT_EQ(X509_createExtn(CID_CE_NAMECONSTRAINTS, 0, nameConstraints), nullptr);
    SEC_EXTN_S* named = X509_createExtn(CID_CE_NAMECONSTRAINTS, 1, nameConstraints);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(X509Extn_getCritical(named), 1);
    // The octets point at a string literal, so keyId must not go through a function that frees its
    // contents.
    SEC_AsnOcts_S keyId = {3, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("\x01\x02\x03"))};
    EXPECT_EQ(X509_createExtn(CID_CE_SUBJECTKEYIDENTIFIER, 1, &keyId), nullptr);
    // The check answers 1 for a flag that breaks the rule and 0 for one that is accepted.
    // Inhibit-any-policy with flag 0 is a breach, while basic constraints pass with either flag.
    EXPECT_EQ(x509extn_checkCriticality(CID_CE_INHIBITANYPOLICY, 0), 1);
    EXPECT_EQ(x509extn_checkCriticality(CID_CE_BASICCONSTRAINTS, 0), 0);
    EXPECT_EQ(x509extn_checkCriticality(CID_CE_BASICCONSTRAINTS, 1), 0);
    EXPECT_EQ(x509extn_checkCriticality(CID_KP_SERVERAUTH, 1), 0);  // within the range, in neither column
    EXPECT_EQ(x509extn_checkCriticality(CID_PKIX_OCSP_NONCE, 1), 0);
    SEC_EXTN_S* basic = X509_createExtn(CID_CE_BASICCONSTRAINTS, 0, constraints);
    ASSERT_NE(basic, nullptr);
    SEC_EXTN_S* skid = X509_createExtn(CID_CE_SUBJECTKEYIDENTIFIER, 0, &keyId);
    ASSERT_NE(skid, nullptr);
    EXPECT_EQ(hexOf(skid->extnValue), "04 03 01 02 03");

    // An extension without the BOOLEAN decodes with the flag set to 0; the list is the CA's.
    SEC_List_S* list = SEC_LIST_new(sizeof(void*));
    // From here the list owns the three extensions, and freeing it at the end releases them. The
    // identifier goes first, so the first decoded element is the one with the flag left out.
    ASSERT_EQ(SEC_LIST_addElement(list, skid, SEC_LIST_POS_END), 0U);
    ASSERT_EQ(SEC_LIST_addElement(list, basic, SEC_LIST_POS_END), 0U);
    ASSERT_EQ(SEC_LIST_addElement(list, named, SEC_LIST_POS_END), 0U);
    uint32_t length = 0;
    uint8_t* der = X509_encodeExtnList(list, &length);
    ASSERT_NE(der, nullptr);
    uint32_t used = 0;
    SEC_List_S* decoded = X509_decodeExtnList(der, length, &used);
    tamsec_free(der);
    ASSERT_NE(decoded, nullptr);
    auto* first = static_cast<SEC_EXTN_S*>(decoded->first->data);
    // The encoding omits a false flag because it is the default, yet the decoder must supply the
    // member, so that it can be read and changed without a null check.
    ASSERT_NE(first->critical, nullptr);
    EXPECT_EQ(X509Extn_getCritical(first), 0);
    // The flag accepts 0 or 1. The value 2 is answered with an error code, and the next call shows
    // that the extension can still be set.
    EXPECT_EQ(X509Extn_setCritical(2, first), 0x73010021U);
    EXPECT_EQ(X509Extn_setCritical(1, first), 0U);
    EXPECT_EQ(X509Extn_getCritical(first), 1);
    EXPECT_EQ(X509Extn_getCritical(nullptr), -1);
    EXPECT_EQ(X509_isCAByExtnList(decoded), 1);
    X509_freeExtensionList(decoded);
    X509_freeExtensionList(list);
    X509Extn_freeBasicConstraints(constraints);
    X509Extn_freeNameConstraint(nameConstraints);
}

TEST(Extensions, CaAnswerFollowsTheMandatoryCheck) {
    X509_BASIC_CONSTRAINT_S* endEntity = X509Extn_createBasicConstraint(0, -1);
    SEC_EXTN_S* basic = X509_createExtn(CID_CE_BASICCONSTRAINTS, 1, endEntity);
    ASSERT_NE(basic, nullptr);
    // Not being a CA is the default and the path length is absent, so the SEQUENCE is empty. The
    // answer about the CA must then come from the default and not from a stored byte.
    EXPECT_EQ(hexOf(basic->extnValue), "30 00");
    SEC_AsnOcts_S keyId = {1, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("\x07"))};
    SEC_List_S* withBasic = SEC_LIST_new(sizeof(void*));
    SEC_List_S* without = SEC_LIST_new(sizeof(void*));
    ASSERT_EQ(SEC_LIST_addElement(withBasic, basic, SEC_LIST_POS_END), 0U);
    ASSERT_EQ(SEC_LIST_addElement(without, X509_createExtn(CID_CE_SUBJECTKEYIDENTIFIER, 0, &keyId), SEC_LIST_POS_END),
              0U);
    // The answer has three values: 1 for a CA, 0 for basic constraints that say no, and -1 when
    // nothing can be told, as with a missing extension or a null list.
    EXPECT_EQ(X509_isCAByExtnList(withBasic), 0);
    EXPECT_EQ(X509_isCAByExtnList(without), -1);
    EXPECT_EQ(X509_isCAByExtnList(nullptr), -1);
    // With the mandatory check off, the answer is 1 for both lists, even the one whose basic
    // constraints say no. The setting belongs to no list or certificate, so it outlasts the call
    // and has to be set back for later checks.
    EXPECT_EQ(X509_setCABasicConstraintMandatoryCheck(0), 0U);
    EXPECT_EQ(X509_isCAByExtnList(without), 1);
    EXPECT_EQ(X509_isCAByExtnList(withBasic), 1);
    EXPECT_EQ(X509_setCABasicConstraintMandatoryCheck(5), 1U);
    // A value that does not decode (or has bytes after it) cannot tell.
    FreeAsnOcts(&basic->extnValue);
    // The old content is freed first, and the new content comes from ASN_Malloc because the list
    // frees it later. The bytes 30 00 are a complete empty SEQUENCE; the two that follow make the
    // value malformed. The length is given as 4 since the literal contains zero bytes.
    basic->extnValue.pucData = static_cast<uint8_t*>(ASN_Malloc(4));
    std::memcpy(basic->extnValue.pucData, "\x30\x00\x00\x00", 4);
    basic->extnValue.uiLength = 4;
    EXPECT_EQ(X509Extn_extractContent(basic), nullptr);
    EXPECT_EQ(X509_isCAByExtnList(withBasic), -1);
    X509_freeExtensionList(withBasic);
    X509_freeExtensionList(without);
    X509Extn_freeBasicConstraints(endEntity);

    // A kind without value type is a silent null.
    SEC_EXTN_S noCheck = {};
    SEC_cpyAsnOid(reinterpret_cast<SEC_AsnOid_S*>(&noCheck.extnID), SEC_getOID(CID_PKIX_OCSP_NOCHECK));
    uint8_t null[] = {0x05, 0x00};
    // The value points at a local array, so just the copied OID is freed at the end. Passing the
    // whole extension to X509_freeExtension would release stack memory.
    noCheck.extnValue = {2, null};
    EXPECT_EQ(X509Extn_extractContent(&noCheck), nullptr);
    FreeAsnOcts(&noCheck.extnID);
}

TEST(Extensions, SpecialValueRules) {
    // An alternative name extension needs at least one name, so an empty list gives no extension.
    // The list has no nodes, and freeing its header is enough.
    SEC_List_S* empty = SEC_LIST_new(sizeof(void*));
    EXPECT_EQ(X509_createExtn(CID_CE_SUBJECTALTNAME, 0, empty), nullptr);
    tamsec_free(empty);

    SEC_BIGINT_S number = {};
    // A CRL number may take up to 20 octets, so 21 is refused on length alone. The number 256
    // takes the two octets 01 00 and is encoded as 02 02 01 00.
    number.uiLength = 21;
    EXPECT_EQ(X509_createExtn(CID_CE_CRLNUMBER, 0, &number), nullptr);
    number.uiLength = 2;
    number.aVal[0] = 0x01;
    number.aVal[1] = 0x00;
    SEC_EXTN_S* crlNumber = X509_createExtn(CID_CE_CRLNUMBER, 0, &number);
    ASSERT_NE(crlNumber, nullptr);
    EXPECT_EQ(hexOf(crlNumber->extnValue), "02 02 01 00");
    X509_freeExtension(crlNumber);

    SEC_AsnOcts_S hold = {};
    // The OID is copied into hold, which must be freed before it is filled again below. A hold
    // instruction OID is accepted, while a key purpose OID is refused for this extension although
    // it is well formed.
    SEC_cpyAsnOid(reinterpret_cast<SEC_AsnOid_S*>(&hold), SEC_getOID(CID_HOLDINSTRUCTION_CALLISSUER));
    SEC_EXTN_S* holdCode = X509_createExtn(CID_CE_HOLDINSTRUCTIONCODE, 0, &hold);
    ASSERT_NE(holdCode, nullptr);
    X509_freeExtension(holdCode);
    FreeAsnOcts(&hold);
    SEC_cpyAsnOid(reinterpret_cast<SEC_AsnOid_S*>(&hold), SEC_getOID(CID_KP_SERVERAUTH));
    EXPECT_EQ(X509_createExtn(CID_CE_HOLDINSTRUCTIONCODE, 0, &hold), nullptr);
    FreeAsnOcts(&hold);

    SEC_DATETIME_S date = {2024, 2, 29, 12, 30, 0, 0, {0, 0, 0}};
    SEC_EXTN_S* invalidity = X509_createExtn(CID_CE_INVALIDITYDATE, 0, &date);
    ASSERT_NE(invalidity, nullptr);
    // The first two bytes are the tag and length of the GeneralizedTime, and the 15 characters
    // after them are the time. The date is a leap day, which must pass the date check; month 0
    // further down must not.
    EXPECT_EQ(textOf(&invalidity->extnValue).substr(2), "20240229123000Z");
    auto* decoded = static_cast<SEC_AsnOcts_S*>(X509Extn_extractContent(invalidity));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(textOf(decoded), "20240229123000Z");
    SEC_freeAsnOcts(decoded);
    X509_freeExtension(invalidity);
    SEC_DATETIME_S bad = {2023, 0, 1, 0, 0, 0, 0, {0, 0, 0}};
    EXPECT_EQ(X509_createExtn(CID_CE_INVALIDITYDATE, 0, &bad), nullptr);

    SEC_AsnInt reason = 1;
    SEC_EXTN_S* reasonCode = X509_createExtn(CID_CE_CRLREASONS, 0, &reason);
    ASSERT_NE(reasonCode, nullptr);
    // The reason is written as ENUMERATED, tag 0A, although it is given as a plain integer.
    EXPECT_EQ(hexOf(reasonCode->extnValue), "0A 01 01");
    X509_freeExtension(reasonCode);
    EXPECT_EQ(X509_createExtn(CID_PKIX_OCSP_NOCHECK, 0, &reason), nullptr);
}

TEST(ExtensionValues, ConstraintsUsagesAndPeriods) {
    SEC_DATETIME_S before = {2024, 1, 1, 0, 0, 0, 0, {0, 0, 0}};
    SEC_DATETIME_S after = {2030, 1, 1, 0, 0, 0, 0, {0, 0, 0}};
    // Either end of the period may be absent. With just the end given, the DER holds one element
    // under tag 1: 15 characters make 81 0F, and with this header 17 bytes, or 0x11.
    X509_PRIVKEY_VALIDITY_S* onlyAfter = X509Extn_createPrivKeyValidity(nullptr, &after);
    ASSERT_NE(onlyAfter, nullptr);
    EXPECT_EQ(X509Extn_extractNotBefore(onlyAfter), nullptr);
    EXPECT_EQ(encodeHex(onlyAfter, &X509_PRIVKEY_VALIDITY_S_item),
              "30 11 81 0F 32 30 33 30 30 31 30 31 30 30 30 30 30 30 5A");
    X509Extn_freePrivateKeyUsage(onlyAfter);
    // A period that ends before it starts is refused, and so is one with neither end.
    EXPECT_EQ(X509Extn_createPrivKeyValidity(&after, &before), nullptr);
    EXPECT_EQ(X509Extn_createPrivKeyValidity(nullptr, nullptr), nullptr);
    X509_PRIVKEY_VALIDITY_S* both = X509Extn_createPrivKeyValidity(&before, &after);
    ASSERT_NE(both, nullptr);
    SEC_DATETIME_S* back = X509Extn_extractNotBefore(both);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->uwYear, 2024);
    tamsec_free(back);
    X509Extn_freePrivateKeyUsage(both);

    EXPECT_EQ(X509Extn_createPolicyConstraints(-1, -1), nullptr);
    // Here -1 stands for an absent field, while 0 is a real count that has to be written. So the
    // first field leaves no bytes and the second gives 81 01 00.
    X509_POLICY_CONSTRAINT_S* policy = X509Extn_createPolicyConstraints(-1, 0);
    ASSERT_NE(policy, nullptr);
    EXPECT_EQ(X509Extn_getExplicitPolicy(policy), -1);
    EXPECT_EQ(X509Extn_getInhibitPolicy(policy), 0);
    EXPECT_EQ(encodeHex(policy, &X509_POLICY_CONSTRAINT_S_item), "30 03 81 01 00");
    X509Extn_freePolicyConstraints(policy);

    int32_t server = CID_KP_SERVERAUTH;
    int32_t code = CID_KP_CODESIGNING;
    int32_t ike = CID_KP_IPSECIKE;
    SEC_List_S* cids = SEC_LIST_new(sizeof(void*));
    SEC_LIST_addElement(cids, &server, SEC_LIST_POS_END);
    SEC_LIST_addElement(cids, &code, SEC_LIST_POS_END);
    SEC_List_S* eku = X509Extn_createExtendedKeyUsage(cids);
    ASSERT_NE(eku, nullptr);
    EXPECT_EQ(X509Extn_getEffectiveKeyUsages(0xFF, eku), 0xB8);
    // The purposes permit 0xB8 and the mask 0x04 has no bit in common with it, so the answer is 0.
    // That differs from the -1 given below for an empty or null list.
    EXPECT_EQ(X509Extn_getEffectiveKeyUsages(0x04, eku), 0);
    EXPECT_EQ(encodeHex(eku, &SeqOf_SEC_AsnOid_item),
              "30 14 06 08 2B 06 01 05 05 07 03 01 06 08 2B 06 01 05 05 07 03 03");
    SEC_List_S* ekuCopy = SEC_dupExtKeyUsageExtension(eku);
    ASSERT_NE(ekuCopy, nullptr);
    X509Extn_freeExtendedKeyUsage(ekuCopy);
    X509Extn_freeExtendedKeyUsage(eku);
    // One purpose the builder does not accept makes it refuse the whole list, including the two
    // that passed before.
    SEC_LIST_addElement(cids, &ike, SEC_LIST_POS_END);
    EXPECT_EQ(X509Extn_createExtendedKeyUsage(cids), nullptr);
    // The elements are addresses of local variables, so the nodes are removed without freeing the
    // data. The empty list is then used for the refusals, and its header is freed last.
    SEC_LIST_deleteAllAfterSort(cids);
    EXPECT_EQ(X509Extn_createExtendedKeyUsage(cids), nullptr);
    EXPECT_EQ(X509Extn_getEffectiveKeyUsages(0xFF, cids), -1);
    EXPECT_EQ(X509Extn_getEffectiveKeyUsages(0xFF, nullptr), -1);
    tamsec_free(cids);
}

TEST(ExtensionValues, KeyIdentifierMethods) {
    const uint8_t data[] = {'a', 'b', 'c'};
    uint32_t length = 0;
    // The full method gives the whole 20-byte SHA-1 of the data. The short one keeps the last 8
    // bytes and replaces their top four bits with 0100: the hash of abc ends in 78 50 C2 6C 9C D0
    // D8 9D, so the identifier starts with 48. A method number of 2 is refused.
    uint8_t* full = X509Extn_generateKID(data, 3, X509_KID_METHOD_SHA1, &length);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(toHex(full, length), "A9 99 3E 36 47 06 81 6A BA 3E 25 71 78 50 C2 6C 9C D0 D8 9D");
    uint8_t* shortId = X509Extn_generateKID(data, 3, X509_KID_METHOD_SHORT, &length);
    ASSERT_NE(shortId, nullptr);
    EXPECT_EQ(toHex(shortId, length), "48 50 C2 6C 9C D0 D8 9D");
    EXPECT_EQ(X509Extn_generateKID(data, 3, 2, &length), nullptr);
    tamsec_free(full);
    tamsec_free(shortId);

    // Serial and issuer names come together; something must be given.
    SEC_BIGINT_S serial = {};
    serial.uiLength = 1;
    serial.aVal[0] = 5;
    SEC_List_S* names = SEC_LIST_new(sizeof(void*));
    SEC_LIST_addElement(names, X509_createGeneralName_ex(X509_GEN_NAME_KIND_URI, "http://ca/", 10), SEC_LIST_POS_END);
    EXPECT_EQ(X509Extn_createAKID_input_validation(&serial, nullptr, nullptr), -1);
    EXPECT_EQ(X509Extn_createAKID_input_validation(nullptr, names, nullptr), -1);
    EXPECT_EQ(X509Extn_createAKID_input_validation(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(X509Extn_createAKID_input_validation(&serial, names, nullptr), 0);
    EXPECT_EQ(X509Extn_createAKID(nullptr, nullptr, nullptr, 0), nullptr);
    // Without a key the value has no key identifier, and the getter for it answers null. The
    // issuer names stand under tag 1 and the serial under tag 2: the 10 letters of the URI give 86
    // 0A, the wrapper A1 0C, and with 82 01 05 the total is 17 bytes, or 0x11.
    X509_AKID_S* akid = X509Extn_createAKID(&serial, names, nullptr, 0);
    ASSERT_NE(akid, nullptr);
    EXPECT_EQ(X509Extn_getKIDFromAKID(akid), nullptr);
    EXPECT_EQ(X509Extn_getSNFromAKID(akid)->aVal[0], 5);
    EXPECT_EQ(encodeHex(akid, &X509_AKID_S_item), "30 11 A1 0C 86 0A 68 74 74 70 3A 2F 2F 63 61 2F 82 01 05");
    X509_AKID_S* copy = SEC_dupAuthorityKeyIdentifier(akid);
    EXPECT_EQ(X509_compareAkid(akid, copy), 0);
    EXPECT_EQ(X509_compareAkid(akid, nullptr), -1);
    X509Extn_freeAKID(copy);
    X509Extn_freeAKID(akid);
    X509_freeGeneralNameList(names);

    // Method 1 of a real key: 8 bytes under the type field 0100.
    std::string keyFile = base("key.pem");
    // Two commands run in one call: the first makes the key file and the second writes its public
    // half as DER. The && keeps the second from running when the first fails.
    Bytes spki =
        openssl("spki", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out '" + keyFile +
                            "' 2>/dev/null && openssl pkey -in '" + keyFile + "' -pubout -outform DER -out OUT");
    ASSERT_FALSE(spki.empty());
    uint32_t used = 0;
    SEC_PUBKEY_INFO_S* info = X509_decodePubKeyInfo(spki.data(), static_cast<uint32_t>(spki.size()), &used);
    ASSERT_NE(info, nullptr);
    SEC_PKEY_S* key = X509_extractPublicKeyFromInfo(info);
    X509_freePubKeyInfo(info);
    ASSERT_NE(key, nullptr);
    SEC_AsnOcts_S* id = X509Extn_createSKID_ex(key, X509_KID_METHOD_SHORT);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->uiLength, 8U);
    // The low four bits of the first byte come from the hash and change with each new key, so they
    // are masked out before the type field is compared.
    EXPECT_EQ(id->pucData[0] & 0xF0, 0x40);
    SEC_freeAsnOcts(id);
    EXPECT_EQ(X509Extn_createSKID_ex(key, 7), nullptr);
    CRYPT_PKEY_free(key);

    // An RSA key's RSAPublicKey without its SEQUENCE header.
    keyFile = base("rsa.pem");
    spki = openssl("rsa", "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out '" + keyFile +
                              "' 2>/dev/null && openssl pkey -in '" + keyFile + "' -pubout -outform DER -out OUT");
    ASSERT_FALSE(spki.empty());
    info = X509_decodePubKeyInfo(spki.data(), static_cast<uint32_t>(spki.size()), &used);
    ASSERT_NE(info, nullptr);
    key = X509_extractPublicKeyFromInfo(info);
    X509_freePubKeyInfo(info);
    ASSERT_NE(key, nullptr);
    id = X509Extn_createSKID(key, X509_KID_METHOD_SHORT);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->uiLength, 8U);
    EXPECT_EQ(id->pucData[0] & 0xF0, 0x40);
    SEC_freeAsnOcts(id);
    CRYPT_PKEY_free(key);
}

TEST(Extensions, KeyUsageWithBitsOnlyInThePaddingEncodesStably) {
    // 03 02 02 01: six bits, the one set bit lies in the unused part. Cleared, the value is all zero.
    SEC_EXTN_S extn = {};
    SEC_cpyAsnOid(reinterpret_cast<SEC_AsnOid_S*>(&extn.extnID), SEC_getOID(CID_CE_KEYUSAGE));
    uint8_t value[] = {0x03, 0x02, 0x02, 0x01};
    extn.extnValue = {sizeof(value), value};
    // With two unused bits the valid part of the byte is its upper six, so the mask is 0xFC and
    // the value 0x01 becomes 0. A zero value is written with one used bit, hence 7 unused ones.
    auto* bits = static_cast<SEC_AsnBits_S*>(X509Extn_extractContent(&extn));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(encodeHex(bits, &stAsnItemBits), "03 02 07 00");
    // The second encoding must equal the first, which shows that encoding does not leave the value
    // in a different state.
    EXPECT_EQ(encodeHex(bits, &stAsnItemBits), "03 02 07 00");
    SEC_freeAsnBits(bits);
    // The value bytes are a local array; the copied OID is the part to release.
    FreeAsnOcts(&extn.extnID);
}

TEST_F(OpensslExtensions, CertificateLookUpsAndTheCaTest) {
    X509_CERT_S* x509 = X509_decodeCert(cert.der.data(), static_cast<uint32_t>(cert.der.size()), &used);
    ASSERT_NE(x509, nullptr);
    EXPECT_EQ(X509_getExtnCount(x509), 17);
    SEC_EXTN_S* usage = X509_getExtnByCID(x509, CID_CE_KEYUSAGE);
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(X509_getCIDFromExtn(usage), CID_CE_KEYUSAGE);
    EXPECT_EQ(X509_getExtnByCID(x509, CID_CE_FRESHESTCRL), nullptr);
    // A CID of 0 names no extension, and the look-up answers null as it does for an absent kind or
    // a null certificate.
    EXPECT_EQ(X509_getExtnByCID(x509, 0), nullptr);
    EXPECT_EQ(X509_getExtnByCID(nullptr, CID_CE_KEYUSAGE), nullptr);
    EXPECT_EQ(X509_isCACert(x509), 1);
    // basicConstraints, keyUsage, policyConstraints, inhibitAnyPolicy and nameConstraints are critical.
    SEC_List_S* critical = X509_getExtnByCriticalFlag(x509, 1);
    ASSERT_NE(critical, nullptr);
    EXPECT_EQ(critical->count, 5);
    X509_freeExtensionList(critical);
    SEC_List_S* plain = X509_getExtnByCriticalFlag(x509, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->count, 12);
    X509_freeExtensionList(plain);
    X509_freeCert(x509);

    // Without extensions: the mandatory check cannot tell, and with the check off every certificate is a CA.
    Bytes bare = openssl("bare", "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout '" +
                                     base("bare.pem") + "' -subj /CN=Bare -days 30 -config '" + base("ext.cnf") +
                                     "' -extensions none -outform DER -out OUT");
    ASSERT_FALSE(bare.empty());
    x509 = X509_decodeCert(bare.data(), static_cast<uint32_t>(bare.size()), &used);
    ASSERT_NE(x509, nullptr);
    // A certificate without extensions gives -1 and not 0, so a caller must not use the count as a
    // loop limit without looking at its sign.
    EXPECT_EQ(X509_getExtnCount(x509), -1);
    EXPECT_EQ(X509_getExtnByCriticalFlag(x509, 0), nullptr);
    EXPECT_EQ(X509_isCACert(x509), -1);
    // The setting holds for all certificates, so it is switched back on before the test ends. A
    // null certificate gives -1 even while the check is off.
    X509_setCABasicConstraintMandatoryCheck(0);
    EXPECT_EQ(X509_isCACert(x509), 1);
    EXPECT_EQ(X509_isCACert(nullptr), -1);
    X509_setCABasicConstraintMandatoryCheck(1);
    X509_freeCert(x509);
}

namespace {

// The DER of openssl's extension value of cid.
std::string opensslValue(SEC_List_S* list, int32_t cid) {
    // The placeholder differs from the one builtValue uses, so an extension missing on both sides
    // can't pass as equal.
    SEC_EXTN_S* extn = X509_getExtnFromList(list, static_cast<uint32_t>(cid));
    return extn != nullptr ? hexOf(extn->extnValue) : "<absent>";
}

// The DER of the extension value our builders give, freeing the value with its item.
std::string builtValue(int32_t cid, uint32_t critical, void* value, const ASN_ITEM_S* item) {
    // Takes over the value when an item is given. A failed builder passes null, which comes out as
    // the failure text, so the comparison reports it and no caller has to check the builder's
    // result.
    SEC_EXTN_S* extn = value != nullptr ? X509_createExtn(static_cast<uint32_t>(cid), critical, value) : nullptr;
    std::string hexValue = extn != nullptr ? hexOf(extn->extnValue) : "<failed>";
    X509_freeExtension(extn);
    // The hex text is made before this point, so the value can go. Values that are local integers
    // come without an item and are left alone.
    if (value != nullptr && item != nullptr) {
        AllFree(value, item, 0);
        tamsec_free(value);
    }
    return hexValue;
}

// A list of CIDs as the builders expect it, with nodes pointing into the vector. The vector must
// therefore not grow or move after construction, and the object is not meant to be copied. The
// destructor removes the nodes, and the vector releases the integers.
struct IntList {
    explicit IntList(std::initializer_list<int32_t> values) : storage(values) {
        for (int32_t& value : storage) {
            SEC_LIST_addElement(&list, &value, SEC_LIST_POS_END);
        }
    }
    ~IntList() { SEC_LIST_deleteAllAfterSort(&list); }
    std::vector<int32_t> storage;
    SEC_List_S list = {};
};

// A GeneralNames list of the names, taken over.
SEC_List_S* namesOf(std::initializer_list<SEC_GEN_NAME_S*> names) {
    SEC_List_S* list = SEC_LIST_new(sizeof(void*));
    for (SEC_GEN_NAME_S* name : names) {
        // A non-fatal check is used because a fatal one can't appear in a function that returns a
        // value.
        EXPECT_NE(name, nullptr);
        SEC_LIST_addElement(list, name, SEC_LIST_POS_END);
    }
    return list;
}

SEC_GEN_NAME_S* textName(int32_t kind, const char* text) {
    return X509_createGeneralName_ex(kind, text, static_cast<uint32_t>(std::strlen(text)));
}

// Puts the children last so that a leaf can leave them out; the library call takes them before the
// string type.
X509_COMMON_DATA_S* entry(int32_t kind, const char* text, int32_t stringType, SEC_List_S* children = nullptr) {
    return X509_createCommonData(kind, text, children, stringType);
}

SEC_List_S* entries(std::initializer_list<X509_COMMON_DATA_S*> items) {
    SEC_List_S* list = SEC_LIST_new(sizeof(void*));
    for (X509_COMMON_DATA_S* item : items) {
        SEC_LIST_addElement(list, item, SEC_LIST_POS_END);
    }
    return list;
}

// Hangs the list under a temporary root entry, so that one call releases the whole tree: the root,
// the list and the entries with their children.
void freeEntries(SEC_List_S* list) { X509_freeCommonData(entry(0, nullptr, 0, list)); }

// The builder's string type for the DisplayText choice openssl wrote.
int32_t stringTypeOf(uint32_t displayChoice) {
    // openssl decides itself how to store the texts of a user notice. The test reads its choice
    // and asks the builder for the same one, since another string type would give another tag and
    // the bytes would differ.
    switch (displayChoice) {
        case X509_DISPLAY_IA5:
            return X509_STRING_IA5;
        case X509_DISPLAY_VISIBLE:
            return 5;
        case X509_DISPLAY_BMP:
            return X509_STRING_BMP;
        default:
            return X509_STRING_UTF8;
    }
}

}  // namespace

// Values built here encode as openssl wrote the same extensions.
TEST_F(OpensslExtensions, BuiltValuesEncodeAsOpensslWroteThem) {
    EXPECT_EQ(
        builtValue(CID_CE_BASICCONSTRAINTS, 1, X509Extn_createBasicConstraint(1, 2), &X509_BASIC_CONSTRAINT_S_item),
        opensslValue(list, CID_CE_BASICCONSTRAINTS));
    uint32_t usage = X509_KU_DIGITAL_SIGNATURE | X509_KU_KEY_CERT_SIGN | X509_KU_CRL_SIGN;
    // The mask is a local variable, hence the null item; the same holds for the integer of
    // inhibitAnyPolicy.
    EXPECT_EQ(builtValue(CID_CE_KEYUSAGE, 1, &usage, nullptr), opensslValue(list, CID_CE_KEYUSAGE));
    IntList purposes{CID_KP_SERVERAUTH, CID_KP_CLIENTAUTH, CID_KP_CODESIGNING};
    EXPECT_EQ(
        builtValue(CID_CE_EXTKEYUSAGE, 0, X509Extn_createExtendedKeyUsage(&purposes.list), &SeqOf_SEC_AsnOid_item),
        opensslValue(list, CID_CE_EXTKEYUSAGE));
    EXPECT_EQ(
        builtValue(CID_CE_POLICYCONSTRAINTS, 1, X509Extn_createPolicyConstraints(1, 2), &X509_POLICY_CONSTRAINT_S_item),
        opensslValue(list, CID_CE_POLICYCONSTRAINTS));
    SEC_AsnInt skip = 3;
    EXPECT_EQ(builtValue(CID_CE_INHIBITANYPOLICY, 1, &skip, nullptr), opensslValue(list, CID_CE_INHIBITANYPOLICY));
    SEC_DATETIME_S before = {2024, 1, 1, 0, 0, 0, 0, {0, 0, 0}};
    SEC_DATETIME_S after = {2030, 1, 1, 0, 0, 0, 0, {0, 0, 0}};
    EXPECT_EQ(builtValue(CID_CE_PRIVATEKEYUSAGEPERIOD, 0, X509Extn_createPrivKeyValidity(&before, &after),
                         &X509_PRIVKEY_VALIDITY_S_item),
              opensslValue(list, CID_CE_PRIVATEKEYUSAGEPERIOD));
    // The attribute is a small tree: an entry for its type, with a child that holds the date text.
    // The tree is the builder's input and not its result, so the test frees it after the
    // comparison.
    SEC_List_S* birth = entries({entry(CID_PDA_DATEOFBIRTH, nullptr, 0, entries({entry(0, "19900101120000Z", 0)}))});
    EXPECT_EQ(
        builtValue(CID_CE_SUBJECTDIRECTORYATTRIBUTES, 0, X509Extn_createSubjectDirAttr(birth), &SeqOf_SEC_ATTR_S_item),
        opensslValue(list, CID_CE_SUBJECTDIRECTORYATTRIBUTES));
    freeEntries(birth);

    // Alternative names of every kind openssl wrote.
    X509_DN_ENTRY_S cn = {CID_AT_COMMONNAME, "Dir Name", X509_STRING_UTF8};
    SEC_NAME_S* dirName = X509_createDN(1, &cn);
    SEC_List_S* rid = entries({entry(19, "1.2.3.4", 0)});
    // The parent entry holds the identifier text first and the assigner's OID second, the order of
    // v and a in the configuration.
    SEC_List_S* permanent = entries({entry(21, nullptr, 0, entries({entry(22, "id-42", 3), entry(23, "1.2.3.5", 0)}))});
    // The names are a SEQUENCE, so they have to follow the order of the alt section for the bytes
    // to match. builtValue frees this list with its names, while the entry trees and dirName stay
    // with the test; dirName is needed again for the CRL issuer.
    SEC_List_S* alt =
        namesOf({textName(X509_GEN_NAME_KIND_DNS, "www.example.org"), textName(X509_GEN_NAME_KIND_IP, "192.168.0.1"),
                 textName(X509_GEN_NAME_KIND_IP, "32.1.13.184.0.0.0.0.0.0.0.0.0.0.0.1"),
                 textName(X509_GEN_NAME_KIND_RFC822, "user@example.org"),
                 textName(X509_GEN_NAME_KIND_URI, "http://example.org/"), X509_createGenNameFromName(dirName),
                 X509_createGeneralName(rid), X509_createGeneralName(permanent)});
    EXPECT_EQ(builtValue(CID_CE_SUBJECTALTNAME, 0, alt, &SeqOf_SEC_GEN_NAME_S_item),
              opensslValue(list, CID_CE_SUBJECTALTNAME));
    freeEntries(rid);
    freeEntries(permanent);
    SEC_List_S* issuerAlt = namesOf({textName(X509_GEN_NAME_KIND_URI, "http://issuer.example.org/")});
    EXPECT_EQ(builtValue(CID_CE_ISSUERALTNAME, 0, issuerAlt, &SeqOf_SEC_GEN_NAME_S_item),
              opensslValue(list, CID_CE_ISSUERALTNAME));

    // Information access.
    IntList authorityMethods{CID_AD_OCSP, CID_AD_CAISSUERS};
    SEC_List_S* authorityPlaces = namesOf({textName(X509_GEN_NAME_KIND_URI, "http://ocsp.example.org/"),
                                           textName(X509_GEN_NAME_KIND_URI, "http://ca.example.org/ca.crt")});
    // Methods and places are matched by position. The builder's result is freed inside builtValue,
    // so just the places remain to be released here.
    EXPECT_EQ(builtValue(CID_PE_AUTHORITYINFOACCESS, 0,
                         X509Extn_createInfoAccess(X509_INFO_ACCESS_AUTHORITY, &authorityMethods.list, authorityPlaces),
                         &SeqOf_X509_ACCESS_DESC_S_item),
              opensslValue(list, CID_PE_AUTHORITYINFOACCESS));
    X509_freeGeneralNameList(authorityPlaces);
    IntList subjectMethods{CID_AD_CAREPOSITORY};
    SEC_List_S* subjectPlaces = namesOf({textName(X509_GEN_NAME_KIND_URI, "http://repo.example.org/")});
    EXPECT_EQ(builtValue(CID_PE_SUBJECTINFOACCESS, 0,
                         X509Extn_createInfoAccess(X509_INFO_ACCESS_SUBJECT, &subjectMethods.list, subjectPlaces),
                         &SeqOf_X509_ACCESS_DESC_S_item),
              opensslValue(list, CID_PE_SUBJECTINFOACCESS));
    X509_freeGeneralNameList(subjectPlaces);

    // The distribution point without its reasons, which openssl writes in their shortest form.
    SEC_List_S* crlNames = namesOf({textName(X509_GEN_NAME_KIND_URI, "http://crl.example.org/ca.crl")});
    SEC_List_S* crlIssuer = namesOf({X509_createGenNameFromName(dirName)});
    X509_DPN_S* pointName = X509Extn_createDPN(X509_DPN_FULL_NAME, crlNames);
    // The 0 stands for no reasons, so the field is left out of the DER.
    X509_DP_S* point = X509Extn_createDP(pointName, 0, crlIssuer);
    ASSERT_NE(point, nullptr);
    auto* theirs =
        static_cast<SEC_List_S*>(X509Extn_extractContent(X509_getExtnFromList(list, CID_CE_CRLDISTRIBUTIONPOINTS)));
    ASSERT_NE(theirs, nullptr);
    auto* theirPoint = static_cast<X509_DP_S*>(theirs->first->data);
    // Empties the decoded reasons so that both points are encoded without them and the remaining
    // fields can be compared byte for byte.
    FreeAsnBits(&theirPoint->reasons);
    EXPECT_EQ(encodeHex(point, &X509_DP_S_item), encodeHex(theirPoint, &X509_DP_S_item));
    X509Extn_freeCRLDistPoint(theirs);
    // The point is freed before the parts it was built from, and each part is freed separately;
    // dirName goes last because it was used for two lists.
    X509Extn_freeDistPoint(point);
    X509Extn_freeDistPointName(pointName);
    X509_freeGeneralNameList(crlNames);
    X509_freeGeneralNameList(crlIssuer);
    X509_freeName(dirName);

    // The second policy with its CPS pointer and user notice, in the display-text types openssl chose.
    auto* policies =
        static_cast<SEC_List_S*>(X509Extn_extractContent(X509_getExtnFromList(list, CID_CE_CERTIFICATEPOLICIES)));
    ASSERT_NE(policies, nullptr);
    auto* notice = static_cast<X509_USER_NOTICE_S*>(
        static_cast<X509_POLICY_QUAL_INFO_S*>(
            static_cast<X509_POLICY_INFO_S*>(policies->last->data)->policyQualifiers->last->data)
            ->qualifier);
    // Both types are copied out as integers before the builder's input is put together, so the
    // entries below do not point into the decoded policies.
    int32_t textType = stringTypeOf(notice->explicitText->choiceId);
    int32_t organizationType = stringTypeOf(notice->noticeRef->organization->choiceId);
    SEC_List_S* first = entries({entry(54, "1.2.3.4", 0)});
    // The second policy is a tree: its OID, the CPS pointer, and a notice with organization,
    // numbers and text. The notice numbers are passed as one text, 1,2,3, and must come out as the
    // three integers openssl wrote.
    SEC_List_S* second =
        entries({entry(54, "1.3.6.1.4.1.99999.1", 0), entry(59, "http://example.org/cps", X509_STRING_IA5),
                 entry(55, nullptr, 0,
                       entries({entry(57, "Example Org", organizationType), entry(58, "1,2,3", 0),
                                entry(56, "Explicit text", textType)}))});
    SEC_List_S* ours = SEC_LIST_new(sizeof(void*));
    SEC_LIST_addElement(ours, X509Extn_createPolicyInformation(first), SEC_LIST_POS_END);
    SEC_LIST_addElement(ours, X509Extn_createPolicyInformation(second), SEC_LIST_POS_END);
    // This call frees the list of policies it is given. The two entry trees and openssl's decoded
    // policies are separate and are released afterwards.
    EXPECT_EQ(builtValue(CID_CE_CERTIFICATEPOLICIES, 0, ours, &SeqOf_X509_POLICY_INFO_S_item),
              opensslValue(list, CID_CE_CERTIFICATEPOLICIES));
    freeEntries(first);
    freeEntries(second);
    X509Extn_freeCertPolicies(policies);
}
