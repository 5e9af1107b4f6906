// GeneralNames: every alternative through OpenSSL-made DER, builders and the iPAddress conversion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "sec_gen_name.h"
#include "tamsec_osal.h"
#include "test_folder.h"

using namespace movra_test;

namespace {

// Turns an OpenSSL ASN.1 configuration into DER bytes. An empty result means that openssl failed,
// so callers assert that it is not empty before decoding.
std::vector<uint8_t> generate(const std::string& config) {
    // A test may call this more than once, as the one for unknown other-name types does in its
    // loop; the counter gives each call its own files.
    static int counter = 0;
    std::string base = testFolder() + "/gn_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                       std::to_string(++counter);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before openssl reads it.
    std::ofstream(base + ".cnf") << config;
    std::string command = "openssl asn1parse -genconf '" + base + ".cnf' -out '" + base + ".der' -noout >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    std::ifstream in(base + ".der", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The numbers after IMPLICIT and EXPLICIT are the context tags of GeneralName. The directory name
// is EXPLICIT because Name is a CHOICE, whose own tag must stay visible; the strings inside the
// EDI party name are wrapped for the same reason. Tag 3 is absent here and is tried in
// RefusedAlternatives.
const char* kAllAlternatives = R"(asn1 = SEQUENCE:names
[names]
other = IMPLICIT:0,SEQUENCE:other
mail = IMPLICIT:1,IA5STRING:user@example.org
dns = IMPLICIT:2,IA5STRING:www.example.org
dir = EXPLICIT:4,SEQUENCE:dirname
edi = IMPLICIT:5,SEQUENCE:edi
uri = IMPLICIT:6,IA5STRING:http://example.org/ca.crl
ip4 = IMPLICIT:7,FORMAT:HEX,OCTETSTRING:C0A80001
ip6 = IMPLICIT:7,FORMAT:HEX,OCTETSTRING:20010DB8000000000000000000000001
rid = IMPLICIT:8,OID:1.2.3.4
[other]
type = OID:1.3.6.1.5.5.7.8.3
value = EXPLICIT:0,SEQUENCE:permanent
[permanent]
v = UTF8String:id-42
a = OID:1.2.3.5
[dirname]
rdn = SET:rdn
[rdn]
a = SEQUENCE:cn
[cn]
t = OID:commonName
v = UTF8String:Dir
[edi]
assigner = EXPLICIT:0,UTF8String:Assigner
party = EXPLICIT:1,PRINTABLESTRING:Party
)";

TEST(GeneralName, EveryAlternativeRoundTrips) {
    std::vector<uint8_t> der = generate(kAllAlternatives);
    ASSERT_FALSE(der.empty());
    Decoded names(der, &SeqOf_SEC_GEN_NAME_S_item);
    ASSERT_TRUE(names.ok());
    SEC_List_S* list = names.as<SEC_List_S>();
    // This must stop the test on a mismatch, because the loop below indexes the nine expected
    // entries by list position.
    ASSERT_EQ(list->count, 9);
    // choiceId equals the context tag number. 3 is missing because the input has no x400Address,
    // and 7 stands twice for the IPv4 and the IPv6 address.
    const uint32_t expected[] = {0, 1, 2, 4, 5, 6, 7, 7, 8};
    int i = 0;
    for (SEC_ListNode_S* node = list->first; node != nullptr; node = node->next, ++i) {
        EXPECT_EQ(static_cast<SEC_GEN_NAME_S*>(node->data)->choiceId, expected[i]) << i;
    }
    EXPECT_EQ(names.reencoded(), toHex(der.data(), static_cast<uint32_t>(der.size())));

    // The copy is a list of its own and is freed separately, while the decoded list stays with the
    // Decoded object. Comparing first with first must give 0; comparing the other-name with the
    // registered ID at the end must not.
    SEC_List_S* copy = SEC_dupGeneralNames(list);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(X509_compareGeneralName(static_cast<SEC_GEN_NAME_S*>(copy->first->data),
                                      static_cast<SEC_GEN_NAME_S*>(list->first->data)),
              0);
    EXPECT_NE(X509_compareGeneralName(static_cast<SEC_GEN_NAME_S*>(copy->first->data),
                                      static_cast<SEC_GEN_NAME_S*>(list->last->data)),
              0);
    X509_freeGeneralNameList(copy);
}

// An other-name of a type without a row of its own (here a UPN and a made-up type) is kept with its type and the
// value as it came: the list around it reads, re-encodes unchanged and compares.
TEST(GeneralName, OtherNamesOfUnknownTypesAreKept) {
    struct Case {
        const char* conf;
        const char* type;   // hex of the type OID
        const char* value;  // hex of the kept value: the TLV inside [0]
    };
    const Case cases[] = {
        {"t = OID:1.3.6.1.4.1.311.20.2.3\nv = EXPLICIT:0,UTF8String:room7@example.org", "2B 06 01 04 01 82 37 14 02 03",
         "0C 11 72 6F 6F 6D 37 40 65 78 61 6D 70 6C 65 2E 6F 72 67"},
        {"t = OID:1.2.3.4\nv = EXPLICIT:0,SEQUENCE:s\n[s]\ni = INTEGER:7\nb = BOOLEAN:TRUE", "2A 03 04",
         "30 06 02 01 07 01 01 FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf);
        // The case text is appended last, inside section [o], so it can supply the type and value
        // and also open further sections such as [s]. The other-name follows the DNS name in the
        // list, which is why it is read from list->last.
        std::vector<uint8_t> der = generate(std::string("asn1 = SEQUENCE:n\n[n]\nd = IMPLICIT:2,IA5STRING:room.example\n"
                                                        "o = IMPLICIT:0,SEQUENCE:o\n[o]\n") + c.conf + "\n");
        ASSERT_FALSE(der.empty());
        Decoded names(der, &SeqOf_SEC_GEN_NAME_S_item);
        ASSERT_TRUE(names.ok());
        auto* list = names.as<SEC_List_S>();
        ASSERT_EQ(list->count, 2);
        auto* other = static_cast<SEC_GEN_NAME_S*>(list->last->data);
        ASSERT_EQ(other->choiceId, static_cast<uint32_t>(SEC_GEN_NAME_OTHER));
        auto* value = static_cast<SEC_OTHER_NAME_S*>(other->value);
        EXPECT_EQ(toHex(value->typeId.pucData, value->typeId.uiLength), c.type);
        // For a type without a row, value points to an octet string holding the raw TLV, not to a
        // decoded structure.
        auto* kept = static_cast<SEC_AsnOcts_S*>(value->value);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(toHex(kept->pucData, kept->uiLength), c.value);
        EXPECT_EQ(names.reencoded(), toHex(der.data(), static_cast<uint32_t>(der.size())));
        SEC_List_S* copy = SEC_dupGeneralNames(list);
        ASSERT_NE(copy, nullptr);
        // Comparing encodings checks the whole copied list, including the raw octets of the
        // unknown type.
        EXPECT_EQ(encodeHex(copy, &SeqOf_SEC_GEN_NAME_S_item), names.reencoded());
        X509_freeGeneralNameList(copy);
    }
}

TEST(GeneralName, RefusedAlternatives) {
    // An x400Address that is no ORAddress fails the whole list.
    std::vector<uint8_t> x400 = generate("asn1 = SEQUENCE:n\n[n]\nx = IMPLICIT:3,SEQUENCE:x\n[x]\na = NULL\n");
    ASSERT_FALSE(x400.empty());
    EXPECT_FALSE(Decoded(x400, &SeqOf_SEC_GEN_NAME_S_item).ok());
    // The encoder is tried separately with a hand-built name: an X400 choice with no value gives
    // null instead of bytes.
    SEC_GEN_NAME_S x400Name = {SEC_GEN_NAME_X400, nullptr};
    uint32_t length = 0;
    EXPECT_EQ(X509_encodeGeneralName(&x400Name, &length), nullptr);
}

TEST(GeneralName, IpAddressesCarryRawOctets) {
    struct Case {
        const char* text;
        const char* expected;  // "" for refused
    } cases[] = {
        {"192.168.0.1", "87 04 C0 A8 00 01"},
        {"0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0", "87 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"32.1.13.184.0.0.0.0.0.0.0.0.0.0.0.1", "87 10 20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 01"},
        {"256.1.1.1", ""},
        {"1.2.3", ""},
        {"1..2.3", ""},
        {"1.2.3.4.5", ""},
        {"1.2.3.a", ""},
        {"0001.2.3.4", ""},
        {"2001:db8::1", ""},
        {"1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.256", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SEC_GEN_NAME_S* name = X509_createGeneralName_ex(X509_GEN_NAME_KIND_IP, c.text,
                                                         static_cast<uint32_t>(std::strlen(c.text)));
        if (c.expected[0] == '\0') {
            EXPECT_EQ(name, nullptr);
            continue;
        }
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(encodeHex(name, &SEC_GEN_NAME_S_item), c.expected);
        X509_freeGeneralName(name);
    }
    uint32_t values[4] = {};
    EXPECT_EQ(X509_parseIp("10.20.30.40", 12, values), 0);  // the length may count the NUL
    EXPECT_EQ(values[3], 40U);
    EXPECT_EQ(X509_parseIp("10.20.30.", 9, values), -1);
    // This helper gives the four address octets alone, without the 87 04 header that encoding a
    // whole general name adds.
    SEC_AsnOcts_S* octets = x509_setIPAddress("1.2.3.4", 0);
    ASSERT_NE(octets, nullptr);
    EXPECT_EQ(toHex(octets->pucData, octets->uiLength), "01 02 03 04");
    SEC_freeAsnOcts(octets);
}

TEST(GeneralName, TextAndNameBuilders) {
    struct Case {
        int32_t kind;
        const char* text;
        const char* expected;
    } cases[] = {
        {X509_GEN_NAME_KIND_RFC822, "a@b", "81 03 61 40 62"},
        {X509_GEN_NAME_KIND_DNS, "ex.org", "82 06 65 78 2E 6F 72 67"},
        {X509_GEN_NAME_KIND_URI, "http://x", "86 08 68 74 74 70 3A 2F 2F 78"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SEC_GEN_NAME_S* name = X509_createGeneralName_ex(c.kind, c.text, static_cast<uint32_t>(std::strlen(c.text)));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(encodeHex(name, &SEC_GEN_NAME_S_item), c.expected);
        X509_freeGeneralName(name);
    }
    // An unsupported kind is refused even with usable text, and a supported kind is refused when
    // the length is zero or the text is null.
    EXPECT_EQ(X509_createGeneralName_ex(19, "1.2.3", 5), nullptr);
    EXPECT_EQ(X509_createGeneralName_ex(X509_GEN_NAME_KIND_DNS, "x", 0), nullptr);
    EXPECT_EQ(X509_createGeneralName_ex(X509_GEN_NAME_KIND_DNS, nullptr, 1), nullptr);

    X509_DN_ENTRY_S cn = {CID_AT_COMMONNAME, "Dir", X509_STRING_UTF8};
    SEC_NAME_S* name = X509_createDN(1, &cn);
    ASSERT_NE(name, nullptr);
    SEC_GEN_NAME_S* directory = X509_createGenNameFromName(name);
    // The name is freed before the general name is used, so the checks below depend on directory
    // holding its own copy.
    X509_freeName(name);
    ASSERT_NE(directory, nullptr);
    // The lengths add up from the inside: the OID and the string take 5 octets each, giving 0A;
    // each enclosing header adds 2, giving 0C, 0E and finally 10. A4 is the explicit tag 4 around
    // the complete Name.
    EXPECT_EQ(encodeHex(directory, &SEC_GEN_NAME_S_item), "A4 10 30 0E 31 0C 30 0A 06 03 55 04 03 0C 03 44 69 72");
    uint32_t length = 0;
    uint8_t* der = X509_encodeGeneralName(directory, &length);
    ASSERT_NE(der, nullptr);
    uint32_t used = 0;
    SEC_GEN_NAME_S* back = X509_decodeGeneralName(der, length, &used);
    // The buffer is released before the decoded name is compared, so back must not point into it.
    tamsec_free(der);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(X509_compareGeneralName(back, directory), 0);
    SEC_GEN_NAME_S* copy = SEC_dupGeneralName(back);
    EXPECT_EQ(X509_compareGeneralName(copy, directory), 0);
    X509_freeGeneralName(copy);
    X509_freeGeneralName(back);
    X509_freeGeneralName(directory);
    // Two null names do not count as equal: the result is -1, not 0.
    EXPECT_EQ(X509_compareGeneralName(nullptr, nullptr), -1);
}

}  // namespace
