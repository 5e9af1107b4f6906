// The builders of general names and extension values from entry trees, and their refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "asn_test_util.h"
#include "sec_cid.h"
#include "sec_extn.h"
#include "sec_gen_name.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

// One node of an entry tree written as a literal. An initializer_list merely refers to a temporary
// array, so a Spec must be turned into real entries within the expression that creates it, as the
// Entries constructor does.
struct Spec {
    int32_t kind;
    const char* text;
    int32_t stringType;
    std::initializer_list<Spec> children;
};

// A list of entries from specs; freed with the holder.
SEC_List_S* buildEntries(std::initializer_list<Spec> specs) {
    // The list holds pointers to entries, hence the element size of one pointer.
    SEC_List_S* list = SEC_LIST_new(sizeof(void*));
    for (const Spec& spec : specs) {
        // Children are built first, depth first, because the parent takes the finished list. An
        // empty child list becomes nullptr, not a list with no elements, so {55, nullptr, 0, {}}
        // yields an entry with neither text nor children.
        SEC_List_S* children = spec.children.size() != 0 ? buildEntries(spec.children) : nullptr;
        X509_COMMON_DATA_S* entry = X509_createCommonData(spec.kind, spec.text, children, spec.stringType);
        EXPECT_NE(entry, nullptr);
        SEC_LIST_addElement(list, entry, SEC_LIST_POS_END);
    }
    return list;
}

// Owns an entry tree for the length of a scope. The implicit copy would share the list pointer and
// free the tree twice, so cases are built in place and loops take them by reference.
struct Entries {
    explicit Entries(std::initializer_list<Spec> specs) : list(buildEntries(specs)) {}
    ~Entries() {
        // A parent entry with no text is put over the list, so that one X509_freeCommonData call
        // can release the top-level entries together with their children.
        X509_COMMON_DATA_S holder = {0, nullptr, list, 0};
        // The parent goes on the heap because it is itself handed over to be freed; the local
        // holder just supplies its field values.
        auto* top = static_cast<X509_COMMON_DATA_S*>(ASN_Malloc(sizeof(X509_COMMON_DATA_S)));
        *top = holder;
        X509_freeCommonData(top);
    }
    SEC_List_S* list;
};

// Consumes the name: it is encoded first and then freed, so callers must not use it afterwards.
// Null gives "<null>", which lets one string comparison cover both a refusal and the exact DER.
std::string encodedName(SEC_GEN_NAME_S* name) {
    std::string hex = name != nullptr ? encodeHex(name, &SEC_GEN_NAME_S_item) : "<null>";
    X509_freeGeneralName(name);
    return hex;
}

}  // namespace

TEST(ExtensionBuilders, GeneralNamesFromEntries) {
    struct Case {
        const char* label;
        Entries entries;
        const char* der;  // "<null>" when refused
    };
    Case cases[] = {
        {"dns", Entries{{17, "a.org", 7, {}}}, "82 05 61 2E 6F 72 67"},
        {"dns not IA5", Entries{{17, "a.org", 3, {}}}, "<null>"},
        {"mail", Entries{{16, "u@a", 7, {}}}, "81 03 75 40 61"},
        {"uri", Entries{{20, "http://a/", 7, {}}}, "86 09 68 74 74 70 3A 2F 2F 61 2F"},
        {"ip", Entries{{18, "010.1.2.3", 7, {}}}, "87 04 0A 01 02 03"},
        {"ip out of range", Entries{{18, "10.0.0.256", 7, {}}}, "<null>"},
        {"registered id", Entries{{19, "1.2.840.113549", 0, {}}}, "88 06 2A 86 48 86 F7 0D"},
        {"registered id arc too large", Entries{{19, "1.2.3.2147483647", 0, {}}}, "<null>"},
        {"registered id 2147483646", Entries{{19, "1.2.2147483646", 0, {}}}, "88 06 2A 87 FF FF FF 7E"},
        {"registered id with blank", Entries{{19, "1.2. 3", 0, {}}}, "<null>"},
        {"registered id one arc", Entries{{19, "1", 0, {}}}, "<null>"},
        {"permanent id", Entries{{21, nullptr, 0, {{22, "id-1", 3, {}}, {23, "1.2.3", 0, {}}}}},
         "A0 18 06 08 2B 06 01 05 05 07 08 03 A0 0C 30 0A 0C 04 69 64 2D 31 06 02 2A 03"},
        {"permanent id, later child replaces",
         Entries{{21, nullptr, 0, {{22, "x", 3, {}}, {23, "1.2.3", 0, {}}, {22, "id-1", 3, {}}}}},
         "A0 18 06 08 2B 06 01 05 05 07 08 03 A0 0C 30 0A 0C 04 69 64 2D 31 06 02 2A 03"},
        {"permanent id other child", Entries{{21, nullptr, 0, {{22, "id-1", 3, {}}, {17, "a", 7, {}}}}}, "<null>"},
        {"edi party", Entries{{13, nullptr, 0, {{15, "Party", 1, {}}, {14, "Assigner", 3, {}}}}},
         "A5 15 A0 0A 0C 08 41 73 73 69 67 6E 65 72 A1 07 13 05 50 61 72 74 79"},
        {"edi two party names", Entries{{13, nullptr, 0, {{15, "A", 1, {}}, {15, "B", 1, {}}}}}, "<null>"},
        {"edi bad printable", Entries{{13, nullptr, 0, {{15, "a@b", 1, {}}}}}, "<null>"},
        {"x400", Entries{{0, nullptr, 0, {{1, "x", 1, {}}}}}, "<null>"},
        {"other kind", Entries{{54, "1.2.3", 0, {}}}, "<null>"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(encodedName(X509_createGeneralName(c.entries.list)), c.der);
    }
    EXPECT_EQ(X509_createGeneralName(nullptr), nullptr);
    // Kind 19 works through an entry list, but the form taking text and length refuses it, even
    // for well-formed text.
    EXPECT_EQ(X509_createGeneralName_ex(19, "1.2.3", 5), nullptr);
    SEC_List_S* children = SEC_LIST_new(sizeof(void*));
    EXPECT_EQ(X509_createCommonData(17, "a", children, 7), nullptr);  // a text or children, not both
    // The refused call leaves the list with its caller. It has no elements, so freeing the list
    // head is enough.
    tamsec_free(children);

    // Names that differ only in letter case are different names.
    SEC_GEN_NAME_S* lower = X509_createGeneralName_ex(X509_GEN_NAME_KIND_DNS, "a.org", 5);
    SEC_GEN_NAME_S* upper = X509_createGeneralName_ex(X509_GEN_NAME_KIND_DNS, "A.org", 5);
    EXPECT_NE(X509_compareGeneralName(lower, upper), 0);
    X509_freeGeneralName(lower);
    X509_freeGeneralName(upper);

    // The string types 0 and 4 must come back unchanged from the getters below.
    Entries edi{{14, "Assigner", 0, {}}, {15, "Party", 4, {}}};
    X509_EDI_PARTYNAME_S* party = X509Extn_createEDIPartyName(edi.list);
    ASSERT_NE(party, nullptr);
    // 99 matches neither expected type, so a getter that leaves the output untouched is noticed.
    // The assigner check starts from the 4 left by the party check and must see it become 0.
    uint32_t type = 99;
    SEC_AsnOcts_S* text = X509Extn_getPartyName(party, &type);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(type, 4U);
    EXPECT_NE(X509Extn_getNameAssigner(party, &type), nullptr);
    EXPECT_EQ(type, 0U);
    X509Extn_freeEDIPartyName(party);
    // The party name is the mandatory part of an EDI party name; an assigner alone is not enough.
    Entries assignerOnly{{14, "Assigner", 0, {}}};
    EXPECT_EQ(X509Extn_createEDIPartyName(assignerOnly.list), nullptr);
}

TEST(ExtensionBuilders, DistributionPointsAndInformationAccess) {
    // This list is used again after the distribution point name built from it is freed, and is
    // released separately at the end, so X509Extn_createDPN must not take it over.
    SEC_List_S* uris = SEC_LIST_new(sizeof(void*));
    SEC_LIST_addElement(uris, X509_createGeneralName_ex(X509_GEN_NAME_KIND_URI, "http://c/", 9), SEC_LIST_POS_END);
    X509_DPN_S* name = X509Extn_createDPN(X509_DPN_FULL_NAME, uris);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(X509Extn_createDPN(2, uris), nullptr);
    EXPECT_EQ(X509Extn_createDPN(X509_DPN_FULL_NAME, nullptr), nullptr);
    // Reasons alone do not make a distribution point: with neither a name nor the third argument
    // the call is refused.
    EXPECT_EQ(X509Extn_createDP(nullptr, 0x60000000, nullptr), nullptr);

    X509_DP_S* point = X509Extn_createDP(name, 0x60000000, nullptr);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(X509Extn_getReasonFromDistPoint(point), 0);  // nothing decoded yet
    // The 32-bit reasons value is written as four octets, highest first, after a count of zero
    // unused bits: 0x60000000 becomes 81 05 00 60 00 00 00. In the top octet 0x60 sets bits 1 and
    // 2, counted from the highest.
    EXPECT_EQ(encodeHex(point, &X509_DP_S_item),
              "30 16 A0 0D A0 0B 86 09 68 74 74 70 3A 2F 2F 63 2F 81 05 00 60 00 00 00");
    // Decoded, the reasons report their first octet.
    Decoded decoded(hex("30 13 A0 0D A0 0B 86 09 68 74 74 70 3A 2F 2F 63 2F 81 02 05 60"), &X509_DP_S_item);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(X509Extn_getReasonFromDistPoint(decoded.as<X509_DP_S>()), 0x60);
    // With two octets the first stays in the low byte and the second goes above it: 60 80 reads as
    // 0x60 | 0x80 << 8 = 0x8060. The decoder also takes a point holding nothing but reasons, which
    // the builder refuses.
    Decoded twoOctets(hex("30 05 81 03 00 60 80"), &X509_DP_S_item);
    ASSERT_TRUE(twoOctets.ok());
    EXPECT_EQ(X509Extn_getReasonFromDistPoint(twoOctets.as<X509_DP_S>()), 0x8060);
    // Reasons of 0 leave the field out of the encoding altogether, and the getter then returns -1,
    // unlike the 0 it gives for reasons that are set but not decoded. The same name serves a
    // second point here, so it stays with the test and is freed after both.
    X509_DP_S* noReasons = X509Extn_createDP(name, 0, nullptr);
    ASSERT_NE(noReasons, nullptr);
    EXPECT_EQ(X509Extn_getReasonFromDistPoint(noReasons), -1);
    EXPECT_EQ(encodeHex(noReasons, &X509_DP_S_item), "30 0F A0 0D A0 0B 86 09 68 74 74 70 3A 2F 2F 63 2F");
    X509Extn_freeDistPoint(noReasons);
    X509Extn_freeDistPoint(point);
    X509Extn_freeDistPointName(name);

    // Access methods accept only their alternatives.
    SEC_NAME_S* dirName = nullptr;
    {
        X509_DN_ENTRY_S cn = {CID_AT_COMMONNAME, "CA", 3};
        dirName = X509_createDN(1, &cn);
        ASSERT_NE(dirName, nullptr);
    }
    // The general name does not take over dirName; each is freed on its own below, directory
    // first.
    SEC_GEN_NAME_S* directory = X509_createGenNameFromName(dirName);
    SEC_GEN_NAME_S* dns = X509_createGeneralName_ex(X509_GEN_NAME_KIND_DNS, "ocsp.a", 6);
    SEC_GEN_NAME_S* uri = X509_createGeneralName_ex(X509_GEN_NAME_KIND_URI, "http://o/", 9);
    struct Case {
        const char* label;
        // 0 is the authority side and 1 the subject side. CRL rows do not pass it to their
        // builder, but it still picks the extension identifier, so they keep it at 0.
        int32_t kind;
        bool crl;
        int32_t method;
        SEC_GEN_NAME_S* location;
        bool accepted;
    } cases[] = {
        {"ocsp uri", 0, false, CID_AD_OCSP, uri, true},
        {"ocsp dns", 0, false, CID_AD_OCSP, dns, false},
        {"ca issuers directory", 0, false, CID_AD_CAISSUERS, directory, true},
        {"ca issuers directory, CRL", 0, true, CID_AD_CAISSUERS, directory, true},
        {"ocsp uri, CRL", 0, true, CID_AD_OCSP, uri, false},
        {"repository under authority", 0, false, CID_AD_CAREPOSITORY, uri, false},
        {"repository under subject", 1, false, CID_AD_CAREPOSITORY, directory, true},
        {"time stamping dns", 1, false, CID_AD_TIMESTAMPING, dns, true},
        {"bad kind", 2, false, CID_AD_OCSP, uri, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The row is const while the list takes a plain pointer, so the method is copied to a
        // local that outlives the list's use of it.
        int32_t method = c.method;
        SEC_List_S methods = {};
        SEC_List_S locations = {};
        SEC_LIST_addElement(&methods, &method, SEC_LIST_POS_END);
        SEC_LIST_addElement(&locations, c.location, SEC_LIST_POS_END);
        SEC_List_S* result = c.crl ? X509CRLExtn_createAuthorityInfoAccess(&methods, &locations)
                                   : X509Extn_createInfoAccess(c.kind, &methods, &locations);
        EXPECT_EQ(result != nullptr, c.accepted);
        if (result != nullptr) {
            SEC_EXTN_S* extn =
                X509_createExtn(c.kind == 0 ? CID_PE_AUTHORITYINFOACCESS : CID_PE_SUBJECTINFOACCESS, 0, result);
            ASSERT_NE(extn, nullptr);
            // Extraction gives a list of its own, so back, extn and result each need their own
            // free. The subject variant of the free function is used for both kinds.
            auto* back = static_cast<SEC_List_S*>(X509Extn_extractContent(extn));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->count, 1);
            X509Extn_freeSubjInfoAccess(back);
            X509_freeExtension(extn);
        }
        // Reached with null for refused rows as well.
        X509Extn_freeAuthorityInfoAccess(result);
        // The elements are a local integer and names shared with later rows, so the lists must be
        // emptied without freeing what they point to.
        SEC_LIST_deleteAllAfterSort(&methods);
        SEC_LIST_deleteAllAfterSort(&locations);
    }
    SEC_List_S none = {};
    // Methods and locations pair up by position; here there are 0 methods against 1 location.
    EXPECT_EQ(X509Extn_createInfoAccess(0, &none, uris), nullptr);  // lists of different lengths
    X509_freeGeneralName(directory);
    X509_freeGeneralName(dns);
    X509_freeGeneralName(uri);
    X509_freeName(dirName);
    X509_freeGeneralNameList(uris);
}

TEST(ExtensionBuilders, PolicyInformation) {
    // The qualifiers are encoded in entry order, CPS first. Inside the notice the order is fixed
    // instead: organization and numbers come before the explicit text, although the text is the
    // first child. The number 2147483646 encodes as 02 04 7F FF FF FE.
    Entries full{{54, "1.2.3.4", 0, {}},
                 {59, "http://a/cps", 7, {}},
                 {55, nullptr, 0, {{56, "Text", 3, {}}, {57, "Org", 7, {}}, {58, "1,2,2147483646", 0, {}}}}};
    X509_POLICY_INFO_S* policy = X509Extn_createPolicyInformation(full.list);
    ASSERT_NE(policy, nullptr);
    EXPECT_EQ(encodeHex(policy, &X509_POLICY_INFO_S_item),
              "30 4A 06 03 2A 03 04 30 43 30 18 06 08 2B 06 01 05 05 07 02 01 16 0C 68 74 74 70 3A 2F 2F 61 2F 63 "
              "70 73 30 27 06 08 2B 06 01 05 05 07 02 02 30 1B 30 13 16 03 4F 72 67 30 0C 02 01 01 02 01 02 02 04 "
              "7F FF FF FE 0C 04 54 65 78 74");
    // The notice is the last qualifier because its entry came last. The cast depends on that,
    // since the CPS qualifier holds a different type.
    auto* notice = static_cast<X509_USER_NOTICE_S*>(
        static_cast<X509_POLICY_QUAL_INFO_S*>(policy->policyQualifiers->last->data)->qualifier);
    uint32_t type = 99;
    EXPECT_NE(X509Extn_getExplicitText(notice, &type), nullptr);
    EXPECT_EQ(type, static_cast<uint32_t>(X509_DISPLAY_UTF8));
    X509_POLICY_INFO_S* copy = SEC_dupPolicyInformation(policy);
    ASSERT_NE(copy, nullptr);
    // Comparing the DER checks the duplicate's nested qualifiers too, not just its top-level
    // fields.
    EXPECT_EQ(encodeHex(copy, &X509_POLICY_INFO_S_item), encodeHex(policy, &X509_POLICY_INFO_S_item));
    X509Extn_freePolicyInfo(copy);
    X509Extn_freePolicyInfo(policy);

    // A policy needs an identifier, and an organization needs notice numbers with it. A notice
    // without children does not cause a refusal. Explicit text passes here with types 4 and 5 and
    // fails with 1. The bmp row supplies its text as UTF-8 bytes. Number 2147483647 is refused,
    // while 2147483646 was accepted above.
    struct Case {
        const char* label;
        Entries entries;
        bool accepted;
    } cases[] = {
        {"identifier only", Entries{{54, "1.2.3", 0, {}}}, true},
        {"last identifier counts", Entries{{54, "1.2.3", 0, {}}, {54, "1.2.4", 0, {}}}, true},
        {"empty notice skipped", Entries{{54, "1.2.3", 0, {}}, {55, nullptr, 0, {}}}, true},
        {"CPS only", Entries{{59, "http://a/", 7, {}}}, false},
        {"arc 2147483647", Entries{{54, "1.2.3.2147483647", 0, {}}}, false},
        {"CPS not IA5", Entries{{54, "1.2.3", 0, {}}, {59, "http://a/", 3, {}}}, false},
        {"organization without numbers", Entries{{54, "1.2.3", 0, {}}, {55, nullptr, 0, {{57, "Org", 7, {}}}}}, false},
        {"two explicit texts", Entries{{54, "1.2.3", 0, {}}, {55, nullptr, 0, {{56, "A", 7, {}}, {56, "B", 7, {}}}}},
         false},
        {"visible text", Entries{{54, "1.2.3", 0, {}}, {55, nullptr, 0, {{56, "Visible", 5, {}}}}}, true},
        {"bmp text", Entries{{54, "1.2.3", 0, {}}, {55, nullptr, 0, {{56, "\xC3\xA9t\xC3\xA9", 4, {}}}}}, true},
        {"printable text type", Entries{{54, "1.2.3", 0, {}}, {55, nullptr, 0, {{56, "A", 1, {}}}}}, false},
        {"number 2147483647",
         Entries{{54, "1.2.3", 0, {}}, {55, nullptr, 0, {{57, "O", 7, {}}, {58, "2147483647", 0, {}}}}}, false},
        {"number list with a gap",
         Entries{{54, "1.2.3", 0, {}}, {55, nullptr, 0, {{57, "O", 7, {}}, {58, "1,,2", 0, {}}}}}, false},
        {"other kind", Entries{{54, "1.2.3", 0, {}}, {17, "a", 7, {}}}, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        X509_POLICY_INFO_S* built = X509Extn_createPolicyInformation(c.entries.list);
        EXPECT_EQ(built != nullptr, c.accepted);
        X509Extn_freePolicyInfo(built);
    }
    // Starts with "0" and appends 1 to 47, which makes 48 numbers, the most a notice may carry.
    std::string many = "0";
    for (int i = 1; i < 48; ++i) {
        many += "," + std::to_string(i);
    }
    Entries fortyEight{{54, "1.2.3", 0, {}}, {55, nullptr, 0, {{57, "O", 7, {}}, {58, many.c_str(), 0, {}}}}};
    X509_POLICY_INFO_S* built = X509Extn_createPolicyInformation(fortyEight.list);
    EXPECT_NE(built, nullptr);
    X509Extn_freePolicyInfo(built);
    // The 49th number goes over the limit. Appending may move the string's buffer, so a second
    // holder is built from a fresh c_str().
    many += ",48";
    Entries fortyNine{{54, "1.2.3", 0, {}}, {55, nullptr, 0, {{57, "O", 7, {}}, {58, many.c_str(), 0, {}}}}};
    EXPECT_EQ(X509Extn_createPolicyInformation(fortyNine.list), nullptr);

    // Mappings of CID pairs.
    int32_t issuer = CID_ANYEXTENDEDKEYUSAGE;
    int32_t subject = CID_KP_SERVERAUTH;
    SEC_List_S issuers = {};
    SEC_List_S subjects = {};
    // Two empty lists are refused although their lengths agree, and so is one issuer against no
    // subject just below.
    EXPECT_EQ(X509Extn_createPolicyMappings(&issuers, &subjects), nullptr);
    SEC_LIST_addElement(&issuers, &issuer, SEC_LIST_POS_END);
    EXPECT_EQ(X509Extn_createPolicyMappings(&issuers, &subjects), nullptr);
    SEC_LIST_addElement(&subjects, &subject, SEC_LIST_POS_END);
    SEC_List_S* mappings = X509Extn_createPolicyMappings(&issuers, &subjects);
    ASSERT_NE(mappings, nullptr);
    // Points into mappings, so it is not freed separately and must not be used once the list is
    // gone.
    auto* mapping = static_cast<X509_POLICY_MAPPING_S*>(mappings->first->data);
    EXPECT_EQ(X509Extn_getIssuerDomainPolicy(mapping), CID_ANYEXTENDEDKEYUSAGE);
    EXPECT_EQ(X509Extn_getSubjectDomainPolicy(mapping), CID_KP_SERVERAUTH);
    SEC_EXTN_S* extn = X509_createExtn(CID_CE_POLICYMAPPINGS, 0, mappings);
    ASSERT_NE(extn, nullptr);
    // The extension does not take over the mappings, which need their own free.
    X509_freeExtension(extn);
    X509Extn_freePolicyMappings(mappings);
    SEC_LIST_deleteAllAfterSort(&issuers);
    SEC_LIST_deleteAllAfterSort(&subjects);
}

TEST(ExtensionBuilders, SubjectDirectoryAttributes) {
    // Here an entry's kind is the attribute's CID and its children are the values. For text values
    // the parent and child string types agree. Gender is accepted in lower case, and citizenship
    // may list several countries.
    Entries good{{CID_PDA_DATEOFBIRTH, nullptr, 0, {{0, "19900101120000Z", 0, {}}}},
                 {CID_PDA_PLACEOFBIRTH, nullptr, 3, {{0, "Ville", 3, {}}}},
                 {CID_PDA_GENDER, nullptr, 1, {{0, "f", 1, {}}}},
                 {CID_PDA_COUNTRYOFCITIZENSHIP, nullptr, 1, {{0, "FR", 1, {}}, {0, "DE", 1, {}}}},
                 {CID_PDA_COUNTRYOFRESIDENCE, nullptr, 1, {{0, "DE", 1, {}}}}};
    SEC_List_S* attributes = X509Extn_createSubjectDirAttr(good.list);
    ASSERT_NE(attributes, nullptr);
    // Five entries give five attributes: the two citizenships are values of one attribute, not two
    // attributes.
    EXPECT_EQ(attributes->count, 5);
    SEC_EXTN_S* extn = X509_createExtn(CID_CE_SUBJECTDIRECTORYATTRIBUTES, 0, attributes);
    ASSERT_NE(extn, nullptr);
    auto* back = static_cast<SEC_List_S*>(X509Extn_extractContent(extn));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(encodeHex(back, &SeqOf_SEC_ATTR_S_item), encodeHex(attributes, &SeqOf_SEC_ATTR_S_item));
    X509Extn_freeSubjectDirAttr(back);
    X509_freeExtension(extn);
    SEC_List_S* copy = SEC_dupAttributesSyntax(attributes);
    ASSERT_NE(copy, nullptr);
    X509Extn_freeSubjectDirAttr(copy);
    X509Extn_freeSubjectDirAttr(attributes);

    // Most rows break one rule each. The bad date has 15 characters like the good one, so it fails
    // on its last character and not on length. In the last row a valid gender precedes a bad one:
    // one bad entry refuses the whole list, with no partial result.
    struct Case {
        const char* label;
        Entries entries;
    } refused[] = {
        {"gender X", Entries{{CID_PDA_GENDER, nullptr, 1, {{0, "X", 1, {}}}}}},
        {"gender as UTF8", Entries{{CID_PDA_GENDER, nullptr, 3, {{0, "F", 3, {}}}}}},
        {"country of 3 letters", Entries{{CID_PDA_COUNTRYOFRESIDENCE, nullptr, 1, {{0, "FRA", 1, {}}}}}},
        {"date without Z", Entries{{CID_PDA_DATEOFBIRTH, nullptr, 0, {{0, "199001011200001", 0, {}}}}}},
        {"place type differs", Entries{{CID_PDA_PLACEOFBIRTH, nullptr, 3, {{0, "Ville", 1, {}}}}}},
        {"two places", Entries{{CID_PDA_PLACEOFBIRTH, nullptr, 3, {{0, "A", 3, {}}, {0, "B", 3, {}}}}}},
        {"other attribute", Entries{{CID_AT_COMMONNAME, nullptr, 1, {{0, "A", 1, {}}}}}},
        {"second entry bad",
         Entries{{CID_PDA_GENDER, nullptr, 1, {{0, "M", 1, {}}}}, {CID_PDA_GENDER, nullptr, 1, {{0, "Q", 1, {}}}}}},
    };
    for (Case& c : refused) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(X509Extn_createSubjectDirAttr(c.entries.list), nullptr);
    }
    // Empty braces still create a list, one with no elements, so this covers an empty list and not
    // a null one.
    Entries none{};
    EXPECT_EQ(X509Extn_createSubjectDirAttr(none.list), nullptr);
}
