// ORAddress: the builder over its input trees, every bound with its reported code, the DER of what it builds as
// a GeneralName's x400Address (openssl's asn1parse as the oracle of a full value), decoding back and copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "openssl_tool.h"
#include "sec_error.h"
#include "sec_log.h"
#include "sec_oraddr.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

std::vector<std::string> g_lines;
int keepLine(uint32_t, const char*, uint32_t, const char* text) {
    g_lines.push_back(text);
    return 0;
}

// One input entry: kind, text (null: none), string type and children.
struct In {
    int32_t kind;
    const char* text;
    int32_t type;
    std::vector<In> kids;
};

X509_COMMON_DATA_S* make(const In& in) {
    SEC_List_S* children = nullptr;
    if (!in.kids.empty()) {
        children = SEC_LIST_new(sizeof(X509_COMMON_DATA_S));
        for (const In& kid : in.kids) {
            SEC_LIST_addElement(children, make(kid), SEC_LIST_POS_END);
        }
    }
    // The factory refuses a text together with children, which domain-defined attributes and E.163 numbers with
    // a sub-address need: those get their children set on the record.
    X509_COMMON_DATA_S* entry = X509_createCommonData(in.kind, in.text, in.text == nullptr ? children : nullptr, in.type);
    if (in.text != nullptr) {
        entry->children = children;
    }
    return entry;
}

// The builder's input: a list holding the x400Address entry whose children are the components.
struct Input {
    explicit Input(const std::vector<In>& components) {
        list = SEC_LIST_new(sizeof(X509_COMMON_DATA_S));
        SEC_LIST_addElement(list, make(In{0, nullptr, 0, components}), SEC_LIST_POS_END);
    }
    ~Input() {
        SEC_LIST_deleteAll(list, [](void* entry) { X509_freeCommonData(static_cast<X509_COMMON_DATA_S*>(entry)); });
        tamsec_free(list);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    SEC_List_S* list;
};

void freeAddress(SEC_OR_ADDR_S* address) {
    if (address != nullptr) {
        AllFree(address, &SEC_OR_ADDR_S_item, 0);
        tamsec_free(address);
    }
}

constexpr int32_t P = 1;  // PrintableString
constexpr int32_t T = 0;  // TeletexString
constexpr int32_t N = 6;  // NumericString

In standard(std::vector<In> attributes) { return In{1, nullptr, 0, std::move(attributes)}; }
In extensions(std::vector<In> attributes) { return In{12, nullptr, 0, {In{12, nullptr, 0, std::move(attributes)}}}; }

class OrAddress : public ::testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        TAMSEC_register_report_error_func(SEC_getSECErrorText);
        SEC_setLogCallback(keepLine);
    }
    void TearDown() override {
        SEC_setLogCallback(nullptr);
        TAMSEC_register_report_error_func(nullptr);
    }
    static bool logged(const std::string& text) {
        for (const auto& line : g_lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // The hex of the ORAddress built from components, "<none>" when refused.
    static std::string built(const std::vector<In>& components) {
        Input input(components);
        SEC_OR_ADDR_S* address = X509Extn_createORAddress(input.list);
        if (address == nullptr) {
            return "<none>";
        }
        std::string out = encodeHex(address, &SEC_OR_ADDR_S_item);
        freeAddress(address);
        return out;
    }
};

TEST_F(OrAddress, StandardAttributesAsGeneralName) {
    std::vector<In> components = {standard({{2, "DE", P, {}}, {3, "ADMIN", P, {}}, {7, "Example", P, {}}})};
    const char* expected =
        "30 1A 30 18 61 04 13 02 44 45 62 07 13 05 41 44 4D 49 4E 83 07 45 78 61 6D 70 6C 65";
    EXPECT_EQ(built(components), expected);

    Input input(components);
    SEC_GEN_NAME_S* name = X509_createGeneralName(input.list);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->choiceId, static_cast<uint32_t>(SEC_GEN_NAME_X400));
    uint32_t length = 0;
    uint8_t* der = X509_encodeGeneralName(name, &length);
    ASSERT_NE(der, nullptr);
    std::string hexText = toHex(der, length);
    EXPECT_EQ(hexText, "A3" + std::string(expected).substr(2));
    uint32_t used = 0;
    SEC_GEN_NAME_S* back = X509_decodeGeneralName(der, length, &used);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(X509_compareGeneralName(back, name), 0);
    auto* address = static_cast<SEC_OR_ADDR_S*>(back->value);
    ASSERT_NE(address->builtInStandardAttributes, nullptr);
    ASSERT_NE(address->builtInStandardAttributes->countryName, nullptr);
    EXPECT_EQ(address->builtInStandardAttributes->countryName->choiceId, 1U);
    SEC_GEN_NAME_S* copy = SEC_dupGeneralName(back);
    EXPECT_EQ(X509_compareGeneralName(copy, name), 0);
    X509_freeGeneralName(copy);
    X509_freeGeneralName(back);
    X509_freeGeneralName(name);
    tamsec_free(der);
}

// Everything at once, against the DER openssl's generator makes of the same value.
TEST_F(OrAddress, FullValueMatchesOpenssl) {
    std::vector<In> components = {
        standard({{2, "276", N, {}},
                  {3, "12345", N, {}},
                  {4, "0049301234", N, {}},
                  {5, "TERM1", P, {}},
                  {6, "Private", P, {}},
                  {7, "Example Org", P, {}},
                  {8, "4711", N, {}},
                  {9, nullptr, 0, {{25, "Muster", P, {}}, {28, "Erika", P, {}}, {27, "EM", P, {}}, {26, "Jr", P, {}}}},
                  {53, nullptr, 0, {{0, "Sales", P, {}}, {0, "North", P, {}}}}}),
        In{11, nullptr, 0, {{0, "dtype", P, {{0, "dvalue", P, {}}}}}},
        extensions({{29, "Common", P, {}},
                    {37, nullptr, 0, {{0, "Office", P, {}}, {0, "Buero", T, {}}}},
                    {50, "4", 0, {}},
                    {49, nullptr, 0, {{51, "4930123", N, {{0, "12", N, {}}}}}}}),
    };
    std::string ours = built(components);
    ASSERT_NE(ours, "<none>");
    std::string conf =
        "asn1 = SEQUENCE:or\n"
        "[or]\nstd = SEQUENCE:std\ndda = SEQUENCE:ddas\next = SET:exts\n"
        "[std]\nc = EXPLICIT:1A,NUMERICSTRING:276\nadmd = EXPLICIT:2A,NUMERICSTRING:12345\n"
        "na = IMPLICIT:0,NUMERICSTRING:0049301234\ntid = IMPLICIT:1,PRINTABLESTRING:TERM1\n"
        "prmd = EXPLICIT:2,PRINTABLESTRING:Private\no = IMPLICIT:3,PRINTABLESTRING:Example Org\n"
        "uid = IMPLICIT:4,NUMERICSTRING:4711\npn = IMPLICIT:5,SET:pn\nou = IMPLICIT:6,SEQUENCE:ou\n"
        "[pn]\ns = IMPLICIT:0,PRINTABLESTRING:Muster\ng = IMPLICIT:1,PRINTABLESTRING:Erika\n"
        "i = IMPLICIT:2,PRINTABLESTRING:EM\nq = IMPLICIT:3,PRINTABLESTRING:Jr\n"
        "[ou]\nu1 = PRINTABLESTRING:Sales\nu2 = PRINTABLESTRING:North\n"
        "[ddas]\nd = SEQUENCE:dda\n[dda]\nt = PRINTABLESTRING:dtype\nv = PRINTABLESTRING:dvalue\n"
        "[exts]\ne1 = SEQUENCE:e1\ne2 = SEQUENCE:e2\ne3 = SEQUENCE:e3\ne4 = SEQUENCE:e4\n"
        "[e1]\nt = IMPLICIT:0,INTEGER:1\nv = EXPLICIT:1,PRINTABLESTRING:Common\n"
        "[e2]\nt = IMPLICIT:0,INTEGER:10\nv = EXPLICIT:1,SET:pds\n"
        "[pds]\np = PRINTABLESTRING:Office\nt = T61STRING:Buero\n"
        "[e3]\nt = IMPLICIT:0,INTEGER:23\nv = EXPLICIT:1,INTEGER:4\n"
        "[e4]\nt = IMPLICIT:0,INTEGER:22\nv = EXPLICIT:1,SEQUENCE:e163\n"
        "[e163]\nn = IMPLICIT:0,NUMERICSTRING:4930123\ns = IMPLICIT:1,NUMERICSTRING:12\n";
    std::string confFile = base("oraddr.cnf");
    writeFile(confFile, Bytes(conf.begin(), conf.end()));
    Bytes theirs = openssl("oraddr", "asn1parse -genconf '" + confFile + "' -noout -out OUT");
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(ours, toHex(theirs.data(), static_cast<uint32_t>(theirs.size())));

    // Decoded, copied and encoded again it stays the same; every part copies on its own too.
    uint32_t used = 0;
    auto* address = static_cast<SEC_OR_ADDR_S*>(
        AllDecode(theirs.data(), static_cast<uint32_t>(theirs.size()), &used, &SEC_OR_ADDR_S_item, 0));
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(used, theirs.size());
    SEC_OR_ADDR_S* copy = SEC_dupORAddress1(address);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(encodeHex(copy, &SEC_OR_ADDR_S_item), ours);
    freeAddress(copy);
    StandardAttributes* std = address->builtInStandardAttributes;
    struct Part {
        void* value;
        const ASN_ITEM_S* item;
        void* (*dup)(void*);
    };
    const Part parts[] = {
        {std, &StandardAttributes_item, [](void* v) -> void* { return SEC_dupStandardAttributes(static_cast<StandardAttributes*>(v)); }},
        {std->countryName, &X509_CountryName_S_item,
         [](void* v) -> void* { return SEC_dupCountryName1(static_cast<X509_CountryName_S*>(v)); }},
        {std->administrationDomainName, &X509_AdministrationDomainName_S_item,
         [](void* v) -> void* { return SEC_dupAdministrationDomainName1(static_cast<X509_CountryName_S*>(v)); }},
        {std->privateDomainName, &X509_PrivateDomainName_S_item,
         [](void* v) -> void* { return SEC_dupPrivateDomainName1(static_cast<X509_CountryName_S*>(v)); }},
        {std->personalName, &X509_PERSONAL_NAME_S_item,
         [](void* v) -> void* { return SEC_dupPersonalName1(static_cast<X509_PERSONAL_NAME_S*>(v)); }},
        {std->organizationalUnitNames, &SeqOf_OrganizationalUnitName_item,
         [](void* v) -> void* { return SEC_dupOrganizationalUnitNames1(static_cast<SEC_List_S*>(v)); }},
        {address->builtInDomainDefinedAttributes, &SeqOf_X509_DomainDefinedAttribute_S_item,
         [](void* v) -> void* { return SEC_dupDomainDefinedAttributes(static_cast<SEC_List_S*>(v)); }},
        {address->builtInDomainDefinedAttributes->first->data, &X509_DomainDefinedAttribute_S_item,
         [](void* v) -> void* {
             return SEC_dupDomainDefinedAttribute(static_cast<X509_DomainDefinedAttribute_S*>(v));
         }},
        {address->extensionAttributes, &SetOf_X509_ExtensionAttribute_S_item,
         [](void* v) -> void* { return SEC_dupExtensionAttributes1(static_cast<SEC_List_S*>(v)); }},
        {address->extensionAttributes->first->data, &X509_ExtensionAttribute_S_item,
         [](void* v) -> void* { return SEC_dupExtensionAttribute1(static_cast<X509_ExtensionAttribute_S*>(v)); }},
    };
    for (const auto& part : parts) {
        ASSERT_NE(part.value, nullptr);
        void* made = part.dup(part.value);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(encodeHex(made, part.item), encodeHex(part.value, part.item));
        AllFree(made, part.item, 0);
        tamsec_free(made);
    }
    freeAddress(address);
}

struct Refusal {
    const char* name;
    std::vector<In> components;
    const char* code;  // text of the reported code, "" when none is named
};

TEST_F(OrAddress, BoundsAndRefusals) {
    const std::string longOrganization(65, 'o');
    const Refusal cases[] = {
        {"country of three letters", {standard({{2, "DEU", P, {}}})}, "Invalid data"},
        {"country of two digits", {standard({{2, "27", N, {}}})}, "Invalid data"},
        {"no kind 1", {In{11, nullptr, 0, {{0, "t", P, {{0, "v", P, {}}}}}}, extensions({{29, "c", P, {}}})},
         "Invalid argument"},
        {"five domain-defined attributes",
         {standard({{7, "O", P, {}}}),
          In{11,
             nullptr,
             0,
             {{0, "a", P, {{0, "v", P, {}}}},
              {0, "b", P, {{0, "v", P, {}}}},
              {0, "c", P, {{0, "v", P, {}}}},
              {0, "d", P, {{0, "v", P, {}}}},
              {0, "e", P, {{0, "v", P, {}}}}}}},
         "Excess nodes in list"},
        {"domain type of nine", {standard({{7, "O", P, {}}}), In{11, nullptr, 0, {{0, "ninechars", P, {{0, "v", P, {}}}}}}},
         "List operation failed"},
        {"domain entry without value", {standard({{7, "O", P, {}}}), In{11, nullptr, 0, {{0, "t", P, {}}}}},
         "Invalid data"},
        {"personal name without surname",
         {standard({{9, nullptr, 0, {{28, "Erika", P, {}}, {27, "EM", P, {}}}}})},
         "Invalid data"},
        {"five personal name parts",
         {standard({{9,
                     nullptr,
                     0,
                     {{25, "A", P, {}}, {28, "B", P, {}}, {27, "C", P, {}}, {26, "D", P, {}}, {26, "E", P, {}}}}})},
         "Excess nodes in list"},
        {"ten standard entries",
         {standard({{7, "O", P, {}},
                    {7, "O", P, {}},
                    {7, "O", P, {}},
                    {7, "O", P, {}},
                    {7, "O", P, {}},
                    {7, "O", P, {}},
                    {7, "O", P, {}},
                    {7, "O", P, {}},
                    {7, "O", P, {}},
                    {7, "O", P, {}}})},
         "Excess nodes in list"},
        {"organization of 65", {standard({{7, longOrganization.c_str(), P, {}}})}, "Invalid data"},
        {"terminal type 9", {standard({{7, "O", P, {}}}), extensions({{50, "9", 0, {}}})}, "Invalid argument"},
        {"PDS printable of 17",
         {standard({{7, "O", P, {}}}), extensions({{37, nullptr, 0, {{0, "seventeen chars!!", P, {}}}}})},
         "Invalid data"},
        {"PDS of string type 3", {standard({{7, "O", P, {}}}), extensions({{37, nullptr, 0, {{0, "x", 3, {}}}}})},
         "Invalid data"},
        {"unknown extension kind", {standard({{7, "O", P, {}}}), extensions({{28, "x", P, {}}})}, "Invalid argument"},
        {"postal address without lines", {standard({{7, "O", P, {}}}), extensions({{43, nullptr, 0, {}}})},
         "Null pointer encountered"},
        {"network address without child", {standard({{7, "O", P, {}}}), extensions({{49, nullptr, 0, {}}})},
         "Null pointer encountered"},
        {"five teletex units",
         {standard({{7, "O", P, {}}}),
          extensions({{33, nullptr, 0, {{0, "a", T, {}}, {0, "b", T, {}}, {0, "c", T, {}}, {0, "d", T, {}}, {0, "e", T, {}}}}})},
         "Excess nodes in list"},
        {"component without children first", {In{1, nullptr, 0, {}}}, ""},
        {"last component of kind 5", {standard({{7, "O", P, {}}}), In{5, nullptr, 0, {{0, "x", P, {}}}}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        EXPECT_EQ(built(c.components), "<none>");
        if (c.code[0] != '\0') {
            EXPECT_TRUE(logged(c.code)) << (g_lines.empty() ? std::string("none") : g_lines.back());
        }
    }
    g_lines.clear();
    EXPECT_EQ(X509Extn_createORAddress(nullptr), nullptr);
    EXPECT_TRUE(logged("Null pointer encountered"));
}

TEST_F(OrAddress, AcceptedForms) {
    struct Case {
        const char* name;
        std::vector<In> components;
        const char* expected;
    };
    const Case cases[] = {
        {"numeric country", {standard({{2, "276", N, {}}})}, "30 09 30 07 61 05 12 03 32 37 36"},
        {"country of string type 3 skipped", {standard({{2, "DE", 3, {}}, {7, "O", P, {}}})}, "30 05 30 03 83 01 4F"},
        {"later organization replaces", {standard({{7, "A", P, {}}, {7, "B", P, {}}})}, "30 05 30 03 83 01 42"},
        {"later standard component ignored",
         {standard({{7, "A", P, {}}}), standard({{7, "B", P, {}}})},
         "30 05 30 03 83 01 41"},
        {"terminal type 4",
         {standard({{7, "O", P, {}}}), extensions({{50, "4", 0, {}}})},
         "30 11 30 03 83 01 4F 31 0A 30 08 80 01 17 A1 03 02 01 04"},
        {"PDS parameter: later printable replaces",
         {standard({{7, "O", P, {}}}), extensions({{44, nullptr, 0, {{0, "a", P, {}}, {0, "b", P, {}}}}})},
         "30 13 30 03 83 01 4F 31 0C 30 0A 80 01 11 A1 05 31 03 13 01 62"},
        {"presentation address",
         {standard({{7, "O", P, {}}}), extensions({{49, nullptr, 0, {{52, nullptr, 0, {{52, "p", 7, {}}, {52, "addr", 7, {}}}}}}})},
         "30 1F 30 03 83 01 4F 31 18 30 16 80 01 16 A1 11 A0 0F A0 03 04 01 70 A3 08 31 06 04 04 61 64 64 72"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(built(c.components), c.expected);
    }
}

TEST_F(OrAddress, PartBuildersAndCopies) {
    SEC_List_S* entries = SEC_LIST_new(sizeof(X509_COMMON_DATA_S));
    SEC_LIST_addElement(entries, make(In{0, "Office", P, {}}), SEC_LIST_POS_END);
    SEC_LIST_addElement(entries, make(In{0, "Buero", T, {}}), SEC_LIST_POS_END);
    X509_PDS_PARAMETER_S* pds = x509CRLExtn_createPDSParameter(entries);
    ASSERT_NE(pds, nullptr);
    EXPECT_EQ(encodeHex(pds, &X509_PDS_PARAMETER_S_item), "31 0F 13 06 4F 66 66 69 63 65 14 05 42 75 65 72 6F");
    X509_PDS_PARAMETER_S* copy = SEC_dupPDSParameter1(pds);
    EXPECT_EQ(encodeHex(copy, &X509_PDS_PARAMETER_S_item), encodeHex(pds, &X509_PDS_PARAMETER_S_item));
    for (X509_PDS_PARAMETER_S* value : {pds, copy}) {
        AllFree(value, &X509_PDS_PARAMETER_S_item, 0);
        tamsec_free(value);
    }
    SEC_LIST_deleteAll(entries, [](void* entry) { X509_freeCommonData(static_cast<X509_COMMON_DATA_S*>(entry)); });
    tamsec_free(entries);
    EXPECT_EQ(x509CRLExtn_createPDSParameter(nullptr), nullptr);
    EXPECT_EQ(x509CRLExtn_createExtAttr(nullptr), nullptr);
    EXPECT_EQ(x509CRLExtn_createBuiltInSAttr(nullptr), nullptr);
    EXPECT_EQ(SEC_dupORAddress1(nullptr), nullptr);
    x509_FreeExtensionAttribute(nullptr);
    x509_FreeDomainDefinedAttribute(nullptr);

    // The teletex-side copies, over values decoded from their DER.
    struct Value {
        const char* der;
        const ASN_ITEM_S* item;
        void* (*dup)(void*);
    };
    const Value values[] = {
        {"31 05 80 03 4D 75 73", &X509_TEL_PERSONAL_NAME_S_item,
         [](void* v) -> void* { return SEC_dupTeletexPersonalName1(static_cast<X509_PERSONAL_NAME_S*>(v)); }},
        {"30 03 14 01 61", &SeqOf_TeletexOrganizationalUnitName_item,
         [](void* v) -> void* { return SEC_dupTeletexOrganizationUnitNames(static_cast<SEC_List_S*>(v)); }},
        {"30 06 14 01 74 14 01 76", &TeletexDomainDefinedAttribute_item,
         [](void* v) -> void* {
             return SEC_dupTeletexDomainDefinedAttribute1(static_cast<TeletexDomainDefinedAttribute*>(v));
         }},
        {"13 02 44 45", &X509_PHY_DELIVERY_COUNTRY_NAME_S_item,
         [](void* v) -> void* { return SEC_dupPhysicalDeliveryCountryName1(static_cast<X509_CountryName_S*>(v)); }},
        {"12 05 31 30 31 31 35", &X509_POSTAL_CODE_S_item,
         [](void* v) -> void* { return SEC_dupPostalCode1(static_cast<X509_CountryName_S*>(v)); }},
        {"31 08 14 01 74 30 03 13 01 6C", &X509_UNFRMAT_POSTAL_ADDR_S_item,
         [](void* v) -> void* {
             return SEC_dupUnformattedPostalAddress1(static_cast<X509_UNFRMAT_POSTAL_ADDR_S*>(v));
         }},
        {"30 03 13 01 6C", &SeqOf_SEC_PrintableString_S_item,
         [](void* v) -> void* { return SEC_dupUnformattedPostalAddressSeqOf1(static_cast<SEC_List_S*>(v)); }},
        {"30 03 80 01 31", &X509_EXTND_NW_ADDR_S_item,
         [](void* v) -> void* { return SEC_dupExtendedNetworkAddress1(static_cast<X509_EXTND_NW_ADDR_S*>(v)); }},
        {"30 03 80 01 31", &X509_ExtendedNetworkAddressSeq_S_item,
         [](void* v) -> void* {
             return SEC_dupExtendedNetworkAddressSeq1(static_cast<X509_ExtendedNetworkAddressSeq_S*>(v));
         }},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.der);
        Bytes der = hex(v.der);
        uint32_t used = 0;
        void* value = AllDecode(der.data(), static_cast<uint32_t>(der.size()), &used, v.item, 0);
        ASSERT_NE(value, nullptr);
        void* made = v.dup(value);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(encodeHex(made, v.item), v.der);
        for (void* p : {value, made}) {
            AllFree(p, v.item, 0);
            tamsec_free(p);
        }
    }
    // A list of teletex domain-defined attributes.
    Bytes list = hex("30 08 30 06 14 01 74 14 01 76");
    uint32_t used = 0;
    SEC_List_S* decoded = SEC_LIST_new(sizeof(TeletexDomainDefinedAttribute));
    auto* attribute = static_cast<TeletexDomainDefinedAttribute*>(
        AllDecode(list.data() + 2, 8, &used, &TeletexDomainDefinedAttribute_item, 0));
    ASSERT_NE(attribute, nullptr);
    SEC_LIST_addElement(decoded, attribute, SEC_LIST_POS_END);
    SEC_List_S* copied = SEC_dupTeletexDomainDefinedAttributes1(decoded);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->count, 1);
    SEC_LIST_deleteAll(copied, [](void* a) {
        AllFree(a, &TeletexDomainDefinedAttribute_item, 0);
        tamsec_free(a);
    });
    tamsec_free(copied);
    SEC_LIST_deleteAll(decoded, [](void* a) {
        AllFree(a, &TeletexDomainDefinedAttribute_item, 0);
        tamsec_free(a);
    });
    tamsec_free(decoded);
}

}  // namespace
