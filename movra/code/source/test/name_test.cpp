// X.509 names: building, reading, codec and the comparison rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "sec_name.h"
#include "tamsec_osal.h"
#include "test_folder.h"

using namespace movra_test;

namespace {

// Owns a Name.
struct NameHolder {
    SEC_NAME_S* name;
    explicit NameHolder(SEC_NAME_S* n) : name(n) {}
    ~NameHolder() { X509_freeName(name); }
    // Two holders of one pointer would free the name twice, so copying is ruled out.
    NameHolder(const NameHolder&) = delete;
    NameHolder& operator=(const NameHolder&) = delete;
};

std::string textOf(const SEC_AsnOcts_S* value) {
    // The marker keeps a missing attribute apart from one with an empty value. The text is taken
    // by its stored length, so it need not end in a zero.
    return value == nullptr ? "<none>" : std::string(reinterpret_cast<char*>(value->pucData), value->uiLength);
}

// Has openssl build DER from a configuration text whose asn1 entry names the outermost value, and
// returns the bytes, or an empty vector if the command fails. Callers check for empty first, so a
// missing openssl is not mistaken for a codec error.
std::vector<uint8_t> opensslName(const std::string& sections) {
    // Numbers the files, because one test may call this several times. The test's name is part of
    // the path too, so this works only while a test is running.
    static int counter = 0;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string base = testFolder() + "/name_" + test->name() + "_" +
                       std::to_string(++counter);
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before openssl opens it.
    std::ofstream(base + ".cnf") << sections;
    std::string command = "openssl asn1parse -genconf '" + base + ".cnf' -out '" + base + ".der' -noout >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    std::ifstream in(base + ".der", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The order counts: tests below read the common name at index 2, reverse the array and cut off its
// last entry. Each string type is one the builder accepts for its attribute; CreationRefusals
// shows pairs it does not.
const X509_DN_ENTRY_S kEntries[] = {
    {CID_AT_COUNTRYNAME, "DE", X509_STRING_PRINTABLE},
    {CID_AT_ORGANIZATIONNAME, "Example Org", X509_STRING_UTF8},
    {CID_AT_COMMONNAME, "Test CA", X509_STRING_PRINTABLE},
    {CID_EMAILADDRESS, "ca@example.org", X509_STRING_IA5},
};

TEST(X509Name, BuiltNameMatchesOpenSsl) {
    NameHolder built(X509_createDN(4, kEntries));
    ASSERT_NE(built.name, nullptr);
    // One SET for each entry, in the order of kEntries, because X509_createDN puts every entry
    // into an RDN of its own.
    std::vector<uint8_t> expected = opensslName(
        "asn1 = SEQUENCE:name\n[name]\nc = SET:c\no = SET:o\ncn = SET:cn\ne = SET:e\n"
        "[c]\na = SEQUENCE:c1\n[c1]\nt = OID:countryName\nv = PRINTABLESTRING:DE\n"
        "[o]\na = SEQUENCE:o1\n[o1]\nt = OID:organizationName\nv = UTF8String:Example Org\n"
        "[cn]\na = SEQUENCE:cn1\n[cn1]\nt = OID:commonName\nv = PRINTABLESTRING:Test CA\n"
        "[e]\na = SEQUENCE:e1\n[e1]\nt = OID:emailAddress\nv = IA5STRING:ca@example.org\n");
    ASSERT_FALSE(expected.empty());
    uint32_t length = 0;
    uint8_t* der = X509_encodeName(built.name, &length);
    ASSERT_NE(der, nullptr);
    EXPECT_EQ(toHex(der, length), toHex(expected.data(), static_cast<uint32_t>(expected.size())));

    uint32_t used = 0;
    NameHolder decoded(X509_decodeName(der, length, &used));
    // The buffer goes before decoded is read, so the checks below hold only if the name keeps no
    // pointer into it.
    tamsec_free(der);
    ASSERT_NE(decoded.name, nullptr);
    EXPECT_EQ(used, length);
    EXPECT_EQ(X509_compareName(built.name, decoded.name), 0U);

    // A start value that no string type here uses, so the first check of type cannot pass unless
    // the call wrote it. The results 1, 3 and 7 belong to entries made as PRINTABLE, UTF8 and IA5.
    uint32_t type = 99;
    EXPECT_EQ(textOf(X509_getAttrFromName(CID_AT_COMMONNAME, decoded.name, &type)), "Test CA");
    EXPECT_EQ(type, 1U);
    EXPECT_EQ(textOf(X509_getAttrFromName(CID_AT_ORGANIZATIONNAME, decoded.name, &type)), "Example Org");
    EXPECT_EQ(type, 3U);
    EXPECT_EQ(textOf(X509_getAttrFromName(CID_EMAILADDRESS, decoded.name, &type)), "ca@example.org");
    EXPECT_EQ(type, 7U);
    EXPECT_EQ(textOf(X509_getAttrFromName(CID_AT_COUNTRYNAME, decoded.name, &type)), "DE");
    EXPECT_EQ(X509_getAttrFromName(CID_AT_TITLE, decoded.name, &type), nullptr);
    EXPECT_EQ(X509_getAttrFromName(CID_COUNT, decoded.name, &type), nullptr);

    // The index counts from 0, so 2 is the common name, and 4 is one past the last of the four
    // RDNs.
    SEC_ATTR_TYPE_AND_VALUE_S* third = X509_getAttrFromNameByIndex(decoded.name, 2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(textOf(X520_getAttrFromName(third, &type)), "Test CA");
    EXPECT_EQ(textOf(X509_getDataFromAttr(third, &type)), "Test CA");
    EXPECT_EQ(X509_getAttrFromNameByIndex(decoded.name, 4), nullptr);

    NameHolder copy(SEC_dupName(decoded.name));
    ASSERT_NE(copy.name, nullptr);
    EXPECT_EQ(X509_compareName(copy.name, built.name), 0U);
    SEC_List_S* rdns = SEC_dupRDNSequence(decoded.name);
    ASSERT_NE(rdns, nullptr);
    EXPECT_EQ(rdns->count, 4);
    // Cleanup takes two steps: AllFree releases what the list holds, following the item
    // description, and tamsec_free then releases the list record itself.
    AllFree(rdns, &SeqOf_SetOf_SEC_ATTR_TYPE_AND_VALUE_S_item, 0);
    tamsec_free(rdns);
}

TEST(X509Name, CreationRefusals) {
    struct Case {
        X509_DN_ENTRY_S entry;
        // Each row breaks one rule and is tried as a name of a single entry, so nothing else can
        // cause the refusal. For instance, '*' is outside the PrintableString alphabet, and C3
        // opens a two-byte UTF-8 character that never gets its second byte.
        const char* why;
    } cases[] = {
        {{CID_AT_COUNTRYNAME, "DEU", X509_STRING_PRINTABLE}, "country of 3 letters"},
        {{CID_AT_COMMONNAME, "", X509_STRING_PRINTABLE}, "empty text"},
        {{CID_AT_COMMONNAME, nullptr, X509_STRING_PRINTABLE}, "no text"},
        {{CID_AT_COMMONNAME, "a*b", X509_STRING_PRINTABLE}, "not printable"},
        {{CID_AT_COMMONNAME, "\xC3", X509_STRING_UTF8}, "bad UTF-8"},
        {{CID_AT_COMMONNAME, "x", 5}, "string type 5"},
        {{CID_AT_COMMONNAME, "x", X509_STRING_IA5}, "IA5 for a DirectoryString type"},
        {{CID_EMAILADDRESS, "a@b", X509_STRING_PRINTABLE}, "e-mail not IA5"},
        {{CID_AT_COUNTRYNAME, "DE", X509_STRING_UTF8}, "country not printable"},
        {{CID_AT_STREETADDRESS, "Main St", X509_STRING_UTF8}, "no maximum for the type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(X509_createDN(1, &c.entry), nullptr);
    }
    // One character above the 64 that a common name may have.
    std::string longName(65, 'a');
    X509_DN_ENTRY_S tooLong = {CID_AT_COMMONNAME, longName.c_str(), X509_STRING_UTF8};
    EXPECT_EQ(X509_createDN(1, &tooLong), nullptr);
    longName.pop_back();
    NameHolder sixtyFour(X509_createDN(1, &tooLong));
    EXPECT_NE(sixtyFour.name, nullptr);
    // No entries is a valid request even with a null array and gives the empty SEQUENCE. A null
    // array is refused only when the count says there is something to read, as with 2 further
    // down.
    NameHolder empty(X509_createDN(0, nullptr));
    ASSERT_NE(empty.name, nullptr);
    uint32_t length = 0;
    uint8_t* der = X509_encodeName(empty.name, &length);
    EXPECT_EQ(toHex(der, length), "30 00");
    tamsec_free(der);
    EXPECT_EQ(X509_createDN(2, nullptr), nullptr);
    // kEntries holds four entries, so the count must be refused before the array is walked;
    // otherwise the builder would read past its end.
    EXPECT_EQ(X509_createDN(65536, kEntries), nullptr);

    PKCS9_STRING_S* pkcs9 = X509_createPKCS9StrAttrTypeAndValue(X509_STRING_IA5, 3, "abc");
    ASSERT_NE(pkcs9, nullptr);
    // This choice is numbered separately: IA5 is 0 here, while X509_getAttrFromName reports 7 for
    // an IA5 e-mail address.
    EXPECT_EQ(pkcs9->choiceId, 0U);
    x509_freePKCS9Str(pkcs9);
    tamsec_free(pkcs9);
    EXPECT_EQ(X509_createPKCS9StrAttrTypeAndValue(6, 3, "abc"), nullptr);
    // One byte more than 100 * 1024 = 102400. The temporary string lives until the call returns,
    // so its pointer stays valid throughout.
    EXPECT_EQ(x509_setStringToAsnOcts(102401, std::string(102401, 'a').c_str()), nullptr);
}

TEST(X509Name, PrintableStringsCompareFoldedAndUtf8ByteForByte) {
    // Both sides reduce to "example org": outer spaces are dropped, the double space counts as one
    // and case is ignored.
    X509_DN_ENTRY_S spaced = {CID_AT_ORGANIZATIONNAME, "Example  Org ", X509_STRING_PRINTABLE};
    X509_DN_ENTRY_S plain = {CID_AT_ORGANIZATIONNAME, " example org", X509_STRING_PRINTABLE};
    NameHolder a(X509_createDN(1, &spaced));
    NameHolder b(X509_createDN(1, &plain));
    EXPECT_EQ(X509_compareName(a.name, b.name), 0U);

    // A serial number is a plain PrintableString and not a DirectoryString choice, so this shows
    // that folding reaches such types as well.
    X509_DN_ENTRY_S serial1 = {CID_AT_SERIALNUMBER, "AB12", X509_STRING_PRINTABLE};
    X509_DN_ENTRY_S serial2 = {CID_AT_SERIALNUMBER, "ab12", X509_STRING_PRINTABLE};
    NameHolder s1(X509_createDN(1, &serial1));
    NameHolder s2(X509_createDN(1, &serial2));
    EXPECT_EQ(X509_compareName(s1.name, s2.name), 0U);
}

// Directory strings compare after preparation: whatever string type each side was written in, case and
// insignificant white space fold away; other differences stay.
TEST(X509Name, DirectoryStringsComparePrepared) {
    struct Side {
        uint32_t type;
        // The raw bytes in the encoding that type names, so wide and malformed strings can be
        // written down too.
        const char* hexText;
    };
    struct Case {
        const char* why;
        Side a, b;
        bool equal;
    };
    // Both sides are brought to one sequence of characters before comparing. Teletex C4 is read as
    // Latin-1 and becomes U+00C4, which folds to U+00E4, the character that C3 A4 spells in UTF-8.
    // White space shrinks but does not vanish, so "ab" and "a b" stay different. In the last row
    // the bytes are identical and still unequal, because a string that cannot be prepared matches
    // nothing.
    const Case cases[] = {
        {"UTF8String, case and spaces", {X509_STRING_UTF8, "45 78 61 6D 70 6C 65 20 20 4F 72 67 20"},
         {X509_STRING_UTF8, "20 65 78 61 6D 70 6C 65 20 6F 72 67"}, true},
        {"PrintableString rolled over to UTF8String", {X509_STRING_PRINTABLE, "47 6F 6F 64 20 43 41"},
         {X509_STRING_UTF8, "47 6F 6F 64 20 43 41"}, true},
        {"BMPString and UTF8String", {X509_STRING_BMP, "00 47 00 6F 00 6F 00 64"}, {X509_STRING_UTF8, "67 6F 6F 64"},
         true},
        {"UniversalString and PrintableString", {X509_STRING_UNIVERSAL, "00 00 00 41 00 00 00 42"},
         {X509_STRING_PRINTABLE, "61 62"}, true},
        {"TeletexString as Latin-1 and UTF8String", {X509_STRING_TELETEX, "C4 72 7A 74 65"},
         {X509_STRING_UTF8, "C3 A4 72 7A 74 65"}, true},
        {"non-ASCII letters fold", {X509_STRING_UTF8, "C3 84 D0 96 CE A3"}, {X509_STRING_UTF8, "C3 A4 D0 B6 CF 83"},
         true},
        {"tab and no-break space are spaces", {X509_STRING_UTF8, "61 09 C2 A0 62"}, {X509_STRING_UTF8, "61 20 62"},
         true},
        {"a soft hyphen carries nothing", {X509_STRING_UTF8, "61 C2 AD 62"}, {X509_STRING_UTF8, "61 62"}, true},
        {"inner space still counts", {X509_STRING_UTF8, "61 62"}, {X509_STRING_UTF8, "61 20 62"}, false},
        {"other letters differ", {X509_STRING_UTF8, "47 6F 6F 64"}, {X509_STRING_PRINTABLE, "47 6F 6F 66"}, false},
        {"invalid UTF-8 equals nothing", {X509_STRING_UTF8, "C3"}, {X509_STRING_UTF8, "C3"}, false},
    };
    auto name = [](const Side& side) {
        std::vector<uint8_t> text = hex(side.hexText);
        // The terminating zero is there for the char pointer only; the length passed on leaves it
        // out again with size() - 1.
        text.push_back(0);
        SEC_NAME_S* made = nullptr;
        // Built as TeletexString, which the builder does not check, then given its type: invalid bytes can be
        // tried too.
        SEC_ATTR_TYPE_AND_VALUE_S* attr =
            X509_createAttrTypeAndValue(CID_AT_ORGANIZATIONNAME, X509_STRING_TELETEX, static_cast<uint32_t>(text.size() - 1),
                                        reinterpret_cast<const char*>(text.data()));
        if (attr != nullptr) {
            static_cast<X520_NAME_S*>(attr->value)->choiceId = side.type;
            // A throwaway name with the value "x" supplies the list structure, and its one
            // attribute is then exchanged for the prepared one.
            X509_DN_ENTRY_S one = {CID_AT_ORGANIZATIONNAME, "x", X509_STRING_UTF8};
            made = X509_createDN(1, &one);
            // A name is a list of RDNs and each RDN is a list of attributes, so the attribute sits
            // two levels down.
            auto* rdn = static_cast<SEC_List_S*>(made->rdnSequence->first->data);
            // The old attribute must be freed before its slot is overwritten. From then on the
            // name owns attr, and the caller's NameHolder frees both together.
            X509_freeAttrTypeAndValue(static_cast<SEC_ATTR_TYPE_AND_VALUE_S*>(rdn->first->data));
            rdn->first->data = attr;
        }
        return made;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        NameHolder a(name(c.a));
        NameHolder b(name(c.b));
        ASSERT_NE(a.name, nullptr);
        ASSERT_NE(b.name, nullptr);
        EXPECT_EQ(X509_compareName(a.name, b.name), c.equal ? 0U : 0x7301003EU);
        // Swapping the sides must not change the result, though they differ in string type and
        // length.
        EXPECT_EQ(X509_compareName(b.name, a.name), c.equal ? 0U : 0x7301003EU);
        EXPECT_EQ(X509_compareName_ex(a.name, b.name), c.equal ? 0U : 0x7301003EU);
    }
}

TEST(X509Name, OrderCountsForOneComparisonOnly) {
    // The same four RDNs back to front: X509_compareName pairs them by position and finds a
    // difference, while X509_compareName_ex finds each one wherever it stands.
    X509_DN_ENTRY_S reversed[] = {kEntries[3], kEntries[2], kEntries[1], kEntries[0]};
    NameHolder a(X509_createDN(4, kEntries));
    NameHolder b(X509_createDN(4, reversed));
    EXPECT_EQ(X509_compareName(a.name, b.name), 0x7301003EU);
    EXPECT_EQ(X509_compareName_ex(a.name, b.name), 0U);
    NameHolder shorter(X509_createDN(3, kEntries));
    // A different number of RDNs gives its own code, 0x73010021, also used for a null name.
    // Callers that look only for 0x7301003E would miss these cases.
    EXPECT_EQ(X509_compareName(a.name, shorter.name), 0x73010021U);
    EXPECT_EQ(X509_compareName_ex(a.name, shorter.name), 0x73010021U);
    EXPECT_EQ(X509_compareName(nullptr, a.name), 0x73010021U);
    // Two names without RDNs count as equal, although there is nothing to compare.
    NameHolder e1(X509_createDN(0, nullptr));
    NameHolder e2(X509_createDN(0, nullptr));
    EXPECT_EQ(X509_compareName(e1.name, e2.name), 0U);
}

TEST(X509Name, MultiValuedRdnsAndTypesOutsideTheRules) {
    // One RDN holding O then CN (the shorter encoding sorts first): the CN is not found, as only first
    // attributes are looked at.
    std::vector<uint8_t> der = opensslName(
        "asn1 = SEQUENCE:name\n[name]\nr = SET:r\n[r]\na = SEQUENCE:a\nb = SEQUENCE:b\n"
        "[a]\nt = OID:organizationName\nv = UTF8String:Or\n[b]\nt = OID:commonName\nv = UTF8String:Zed\n");
    // The lengths of the values decide the order. The O attribute has 5 + 4 = 9 bytes of content
    // and the CN 5 + 5 = 10, so 30 09 sorts before 30 0A. With values of equal length the
    // commonName OID 55 04 03 would sort ahead of 55 04 0A, and the CN would be the one found.
    ASSERT_FALSE(der.empty());
    uint32_t used = 0;
    NameHolder multi(X509_decodeName(der.data(), static_cast<uint32_t>(der.size()), &used));
    ASSERT_NE(multi.name, nullptr);
    uint32_t type = 0;
    EXPECT_EQ(X509_getAttrFromName(CID_AT_COMMONNAME, multi.name, &type), nullptr);
    EXPECT_EQ(textOf(X509_getAttrFromName(CID_AT_ORGANIZATIONNAME, multi.name, &type)), "Or");

    // A registration token (UTF8String) decodes but never equals, not even its own copy.
    std::vector<uint8_t> token = opensslName(
        "asn1 = SEQUENCE:name\n[name]\nr = SET:r\n[r]\na = SEQUENCE:a\n"
        "[a]\nt = OID:1.3.6.1.5.5.7.5.1.1\nv = UTF8String:secret\n");
    ASSERT_FALSE(token.empty());
    NameHolder withToken(X509_decodeName(token.data(), static_cast<uint32_t>(token.size()), &used));
    ASSERT_NE(withToken.name, nullptr);
    NameHolder tokenCopy(SEC_dupName(withToken.name));
    ASSERT_NE(tokenCopy.name, nullptr);
    // The copy has succeeded; the result is about the type. Code must therefore not use
    // X509_compareName to check that a name was duplicated if such an attribute may occur.
    EXPECT_EQ(X509_compareName(withToken.name, tokenCopy.name), 0x7301003EU);

    // Types outside the map are kept with their OID and the value as it came, and encode unchanged: a directory
    // string among them compares prepared, anything else byte for byte.
    struct Kept {
        // Pasted in as the end of the configuration, so a value may open sections of its own, as
        // the SEQUENCE row does with [s].
        const char* conf;
        const char* same;   // an equal value in another form
        const char* other;  // a different value
    };
    const Kept kept[] = {
        {"t = OID:description\nv = UTF8String:Room  Seven", "t = OID:description\nv = PRINTABLESTRING:room seven",
         "t = OID:description\nv = UTF8String:Room Eight"},
        {"t = OID:organizationIdentifier\nv = UTF8String:VATDE-123", "t = OID:organizationIdentifier\nv = UTF8String:vatde-123",
         "t = OID:organizationIdentifier\nv = UTF8String:VATDE-124"},
        {"t = OID:1.2.3.4\nv = SEQUENCE:s\n[s]\ni = INTEGER:7", "t = OID:1.2.3.4\nv = SEQUENCE:s\n[s]\ni = INTEGER:7",
         "t = OID:1.2.3.4\nv = SEQUENCE:s\n[s]\ni = INTEGER:8"},
    };
    auto decodeOne = [](const std::string& attribute) {
        std::vector<uint8_t> bytes = opensslName("asn1 = SEQUENCE:name\n[name]\nr = SET:r\n[r]\na = SEQUENCE:a\n[a]\n" +
                                                 attribute + "\n");
        uint32_t consumed = 0;
        // The caller receives the name as a raw pointer and must put it into a NameHolder. The
        // bytes travel along as a copy, for comparison with the re-encoding.
        return std::make_pair(bytes, X509_decodeName(bytes.data(), static_cast<uint32_t>(bytes.size()), &consumed));
    };
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.conf);
        auto [bytes, decoded] = decodeOne(k.conf);
        NameHolder first(decoded);
        ASSERT_NE(first.name, nullptr);
        uint32_t length = 0;
        uint8_t* again = X509_encodeName(first.name, &length);
        EXPECT_EQ(toHex(again, length), toHex(bytes.data(), static_cast<uint32_t>(bytes.size())));
        tamsec_free(again);
        NameHolder copy(SEC_dupName(first.name));
        ASSERT_NE(copy.name, nullptr);
        EXPECT_EQ(X509_compareName(first.name, copy.name), 0U);
        NameHolder same(decodeOne(k.same).second);
        NameHolder other(decodeOne(k.other).second);
        ASSERT_TRUE(same.name != nullptr && other.name != nullptr);
        // For description this sets "Room  Seven" as UTF8String against "room seven" as
        // PrintableString, so type, case and spacing all differ. The SEQUENCE row has the same
        // bytes on both sides, since a value that is no string gets no preparation.
        EXPECT_EQ(X509_compareName(first.name, same.name), 0U);
        // The third form differs in content, such as INTEGER 8 for 7, and must give the ordinary
        // unequal code, not the one for a malformed or missing name.
        EXPECT_EQ(X509_compareName(first.name, other.name), 0x7301003EU);
        EXPECT_EQ(X509_getAttrFromName(CID_AT_COMMONNAME, first.name, &type), nullptr);
    }
}

TEST(X509Name, AttributesWithValueSets) {
    // The two values differ in string type, and DER orders the set by tag: UTF8String 0C comes
    // before PrintableString 13. The re-encoding has to keep that order to match.
    std::vector<uint8_t> der = opensslName(
        "asn1 = SEQUENCE:attr\n[attr]\nt = OID:challengePassword\nv = SET:v\n[v]\na = UTF8String:pw1\n"
        "b = PRINTABLESTRING:pw2\n");
    ASSERT_FALSE(der.empty());
    Decoded attribute(der, &SEC_ATTR_S_item);
    ASSERT_TRUE(attribute.ok());
    ASSERT_NE(attribute.as<SEC_ATTR_S>()->values, nullptr);
    EXPECT_EQ(attribute.as<SEC_ATTR_S>()->values->count, 2);
    EXPECT_EQ(attribute.reencoded(), toHex(der.data(), static_cast<uint32_t>(der.size())));
    SEC_ATTR_S* copy = SEC_dupAttribute(attribute.as<SEC_ATTR_S>());
    ASSERT_NE(copy, nullptr);
    // As with the RDN list, AllFree empties the record and tamsec_free releases it; the original
    // stays with its Decoded object.
    AllFree(copy, &SEC_ATTR_S_item, 0);
    tamsec_free(copy);
}

}  // namespace
