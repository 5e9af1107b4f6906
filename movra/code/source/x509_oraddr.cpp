// ORAddress values: records and items, the builder from the general-name builder's input with the standard's
// size bounds, frees and copies.
#include <cstring>

#include "sec_error.h"
#include "sec_oraddr.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"

namespace {

// Describes one slot that holds a pointer to an element: offset 0, no tag of its own, nothing
// optional. SEQUENCE OF and SET OF items use it for their list elements, and the extension
// attribute map uses it for the value a type selects.
#define POINTER_ELEMENT(name, element) \
    const ASN_TEMPL_S name = {&(element), 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr}

// One offset serves every item built on kNumericOrPrintable: country, administration domain,
// private domain, delivery country and postal code. Each of those structs must therefore keep
// value where X509_CountryName_S has it.
constexpr uint32_t kChoiceValue = offsetof(X509_CountryName_S, value);

// NumericString or PrintableString: the CHOICE of every name part that may be either.
const ASN_TEMPL_S kNumericOrPrintable[] = {
    {&stAsnItemNumeric, 0, ASN_UNTAGGED, ASN_POINTER, kChoiceValue, 0, nullptr},
    {&stAsnItemPrintable, 0, ASN_UNTAGGED, ASN_POINTER, kChoiceValue, 0, nullptr},
};

// The field offsets are taken from X509_PERSONAL_NAME_S for both expansions, so the teletex record
// must have the same layout. Surname, tag 0, is the one mandatory part; newPersonalName enforces
// that when building.
#define PERSONAL_NAME_TEMPL(name, string)                                                                      \
    const ASN_TEMPL_S name[] = {                                                                              \
        {&(string), 0, ASN_IMPLICIT, 0, offsetof(X509_PERSONAL_NAME_S, surname), 0, nullptr},                 \
        {&(string), 1, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(X509_PERSONAL_NAME_S, givenName), 0, nullptr},    \
        {&(string), 2, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(X509_PERSONAL_NAME_S, initials), 0, nullptr},     \
        {&(string), 3, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(X509_PERSONAL_NAME_S, generationQualifier), 0,    \
         nullptr},                                                                                            \
    }
PERSONAL_NAME_TEMPL(kPersonalNameTempl, stAsnItemPrintable);
PERSONAL_NAME_TEMPL(kTeletexPersonalNameTempl, stAsnItemTeleTex);

POINTER_ELEMENT(kPrintableElement, stAsnItemPrintable);
POINTER_ELEMENT(kTeletexElement, stAsnItemTeleTex);
POINTER_ELEMENT(kOctsElement, stAsnItemOct);
POINTER_ELEMENT(kDomainAttrElement, X509_DomainDefinedAttribute_S_item);
POINTER_ELEMENT(kTeletexDomainAttrElement, TeletexDomainDefinedAttribute_item);
POINTER_ELEMENT(kExtensionAttrElement, X509_ExtensionAttribute_S_item);

// The nine rows must match the count 9 in StandardAttributes_item. The first two rows add no tag
// because the country and administration domain items carry their own application tags 1 and 2.
// The private domain is tagged explicitly because it is a CHOICE, and ASN.1 does not allow a
// CHOICE to take an implicit tag. Strings without ASN_POINTER are embedded in the record, so they
// are filled in place.
const ASN_TEMPL_S kStandardTempl[] = {
    {&X509_CountryName_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL, offsetof(StandardAttributes, countryName),
     0, nullptr},
    {&X509_AdministrationDomainName_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL,
     offsetof(StandardAttributes, administrationDomainName), 0, nullptr},
    {&stAsnItemNumeric, 0, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(StandardAttributes, networkAddress), 0, nullptr},
    {&stAsnItemPrintable, 1, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(StandardAttributes, terminalIdentifier), 0, nullptr},
    {&X509_PrivateDomainName_S_item, 2, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL,
     offsetof(StandardAttributes, privateDomainName), 0, nullptr},
    {&stAsnItemPrintable, 3, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(StandardAttributes, organizationName), 0, nullptr},
    {&stAsnItemNumeric, 4, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(StandardAttributes, numericUserIdentifier), 0,
     nullptr},
    {&X509_PERSONAL_NAME_S_item, 5, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(StandardAttributes, personalName),
     0, nullptr},
    {&SeqOf_OrganizationalUnitName_item, 6, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL,
     offsetof(StandardAttributes, organizationalUnitNames), 0, nullptr},
};

// Type and value are both mandatory and untagged, so their order alone tells them apart. Both
// expansions use the offsets of X509_DomainDefinedAttribute_S, which ties the teletex record to
// the same layout.
#define DOMAIN_ATTR_TEMPL(name, string)                                                                   \
    const ASN_TEMPL_S name[] = {                                                                         \
        {&(string), 0, ASN_UNTAGGED, 0, offsetof(X509_DomainDefinedAttribute_S, type), 0, nullptr},      \
        {&(string), 0, ASN_UNTAGGED, 0, offsetof(X509_DomainDefinedAttribute_S, value), 0, nullptr},     \
    }
DOMAIN_ATTR_TEMPL(kDomainAttrTempl, stAsnItemPrintable);
DOMAIN_ATTR_TEMPL(kTeletexDomainAttrTempl, stAsnItemTeleTex);

// SET types are written in tag order: PrintableString (13) before TeletexString (14); TeletexString before the
// SEQUENCE of lines (30).
const ASN_TEMPL_S kPdsTempl[] = {
    {&stAsnItemPrintable, 0, ASN_UNTAGGED, ASN_OPTIONAL, offsetof(X509_PDS_PARAMETER_S, printableString), 0, nullptr},
    {&stAsnItemTeleTex, 0, ASN_UNTAGGED, ASN_OPTIONAL, offsetof(X509_PDS_PARAMETER_S, teletexString), 0, nullptr},
};
const ASN_TEMPL_S kPostalTempl[] = {
    {&stAsnItemTeleTex, 0, ASN_UNTAGGED, ASN_OPTIONAL, offsetof(X509_UNFRMAT_POSTAL_ADDR_S, teletexString), 0, nullptr},
    {&SeqOf_SEC_PrintableString_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL,
     offsetof(X509_UNFRMAT_POSTAL_ADDR_S, printableAddress), 0, nullptr},
};
// Only the sub-address is optional. Both parts are numeric strings, so the context tags 0 and 1
// are what separates them.
const ASN_TEMPL_S kE163Templ[] = {
    {&stAsnItemNumeric, 0, ASN_IMPLICIT, 0, offsetof(X509_ExtendedNetworkAddressSeq_S, number), 0, nullptr},
    {&stAsnItemNumeric, 1, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(X509_ExtendedNetworkAddressSeq_S, subAddress), 0,
     nullptr},
};
// A SET OF octet strings (universal tag 17), used only for the network addresses of a presentation
// address.
const ASN_ITEM_S kOctsSetItem = {&kOctsElement, &g_stAsnFuncSetOf, 0, 0x20, 17, 1, sizeof(SEC_List_S)};
// The three selectors may be absent, but the address set under tag 3 may not. buildPresentation
// follows this by always taking its last child as the network address.
const ASN_TEMPL_S kPresentationTempl[] = {
    {&stAsnItemOct, 0, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(SEC_PRESENTATION_ADDRESS_S, pSelector), 0,
     nullptr},
    {&stAsnItemOct, 1, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(SEC_PRESENTATION_ADDRESS_S, sSelector), 0,
     nullptr},
    {&stAsnItemOct, 2, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(SEC_PRESENTATION_ADDRESS_S, tSelector), 0,
     nullptr},
    {&kOctsSetItem, 3, ASN_EXPLICIT, ASN_POINTER, offsetof(SEC_PRESENTATION_ADDRESS_S, nAddresses), 0, nullptr},
};
// The row order gives the choiceId values buildNetworkAddress writes: 0 for the E.163 sequence, 1
// for the presentation address. The first is an untagged SEQUENCE, and the second has its SEQUENCE
// tag replaced by context tag 0, so a reader can tell them apart.
const ASN_TEMPL_S kNetworkTempl[] = {
    {&X509_ExtendedNetworkAddressSeq_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_EXTND_NW_ADDR_S, value), 0,
     nullptr},
    {&SEC_PRESENTATION_ADDRESS_S_item, 0, ASN_IMPLICIT, ASN_POINTER, offsetof(X509_EXTND_NW_ADDR_S, value), 0,
     nullptr},
};

// ANY targets of the extension attribute map.
POINTER_ELEMENT(kTeletexAny, stAsnItemTeleTex);
// The map finds this item for type 4, whose value newPersonalName allocates as
// X509_PERSONAL_NAME_S. That works because both personal name templates use the same offsets.
POINTER_ELEMENT(kTeletexPersonalNameAny, X509_TEL_PERSONAL_NAME_S_item);
POINTER_ELEMENT(kTeletexUnitsAny, SeqOf_TeletexOrganizationalUnitName_item);
POINTER_ELEMENT(kDeliveryCountryAny, X509_PHY_DELIVERY_COUNTRY_NAME_S_item);
POINTER_ELEMENT(kPostalCodeAny, X509_POSTAL_CODE_S_item);
POINTER_ELEMENT(kPdsAny, X509_PDS_PARAMETER_S_item);
POINTER_ELEMENT(kPostalAddressAny, X509_UNFRMAT_POSTAL_ADDR_S_item);
POINTER_ELEMENT(kNetworkAny, X509_EXTND_NW_ADDR_S_item);
POINTER_ELEMENT(kIntAny, stAsnItemInt);

// Types 1 to 23 without 6 make 22. The number is also the row count of the ANY item, so a row
// added to the map needs a change here; the static_assert below the items stops the build if the
// two differ.
constexpr uint8_t kExtensionTypes = 22;
// The templates of this item are map rows rather than fields, and the value it describes is a bare
// pointer, hence the size of a void*.
const ASN_ITEM_S kExtensionAnyItem = {X509_ExtensionAttribute_S_ASNANY_map, &g_stAsnFuncAsnAny, 0, 0, 0,
                                      kExtensionTypes, sizeof(void*)};
// The last offset of the second row points at extensionAttributeType, the integer that selects the
// map row for the value. The type must therefore be set before the value is handled through this
// item, freeing included.
const ASN_TEMPL_S kExtensionAttrTempl[] = {
    {&stAsnItemInt, 0, ASN_IMPLICIT, 0, offsetof(X509_ExtensionAttribute_S, extensionAttributeType), 0, nullptr},
    {&kExtensionAnyItem, 1, ASN_EXPLICIT, ASN_ANY_BY_INT, offsetof(X509_ExtensionAttribute_S, extensionAttributeValue),
     offsetof(X509_ExtensionAttribute_S, extensionAttributeType), nullptr},
};

// Only the standard attributes are mandatory, which is why X509Extn_createORAddress refuses to
// return an address without them. The other two lists are left null when absent.
const ASN_TEMPL_S kOrAddrTempl[] = {
    {&StandardAttributes_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(SEC_OR_ADDR_S, builtInStandardAttributes), 0,
     nullptr},
    {&SeqOf_X509_DomainDefinedAttribute_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL,
     offsetof(SEC_OR_ADDR_S, builtInDomainDefinedAttributes), 0, nullptr},
    {&SetOf_X509_ExtensionAttribute_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL,
     offsetof(SEC_OR_ADDR_S, extensionAttributes), 0, nullptr},
};

// Used only by the copy function for teletex domain-defined attributes. The extension attribute
// map has no row for that list, so it cannot occur as the value of an extension attribute here.
const ASN_ITEM_S kTeletexDomainAttrsItem = {&kTeletexDomainAttrElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                            sizeof(SEC_List_S)};

}  // namespace

extern "C" {

// Serves two map rows, types 1 and 7, since both hold a single PrintableString behind a pointer.
const ASN_TEMPL_S CommonName_any_templ = {&stAsnItemPrintable, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

// Each row ties an attribute type to the item of its value. buildAttributeValue returns a plain
// void*, so what it allocates for a type must be what this row describes; otherwise frees and
// copies would walk the wrong layout. Rows 10 to 15 and 17 to 21 share one item, and 6 has no row.
const ASN_ANY_MAP_S X509_ExtensionAttribute_S_ASNANY_map[] = {
    {{.num = 1}, &CommonName_any_templ},  {{.num = 2}, &kTeletexAny},
    {{.num = 3}, &kTeletexAny},           {{.num = 4}, &kTeletexPersonalNameAny},
    {{.num = 5}, &kTeletexUnitsAny},      {{.num = 7}, &CommonName_any_templ},
    {{.num = 8}, &kDeliveryCountryAny},   {{.num = 9}, &kPostalCodeAny},
    {{.num = 10}, &kPdsAny},              {{.num = 11}, &kPdsAny},
    {{.num = 12}, &kPdsAny},              {{.num = 13}, &kPdsAny},
    {{.num = 14}, &kPdsAny},              {{.num = 15}, &kPdsAny},
    {{.num = 16}, &kPostalAddressAny},    {{.num = 17}, &kPdsAny},
    {{.num = 18}, &kPdsAny},              {{.num = 19}, &kPdsAny},
    {{.num = 20}, &kPdsAny},              {{.num = 21}, &kPdsAny},
    {{.num = 22}, &kNetworkAny},          {{.num = 23}, &kIntAny},
};

// 0x40 is the application tag class, so the CHOICE is wrapped in application tag 1. The
// administration domain does the same with tag 2, which lets the two optional fields be told apart
// although their contents look alike.
const ASN_ITEM_S X509_CountryName_S_item = {kNumericOrPrintable, &g_stAsnFuncChoice, 0x40, 0x20, 1, 2,
                                            sizeof(X509_CountryName_S)};
const ASN_ITEM_S X509_AdministrationDomainName_S_item = {kNumericOrPrintable, &g_stAsnFuncChoice, 0x40, 0x20, 2, 2,
                                                         sizeof(X509_AdministrationDomainName_S)};
// No tag here: the choice is identified by its contents or by the explicit tag of the field that
// holds it.
const ASN_ITEM_S X509_PrivateDomainName_S_item = {kNumericOrPrintable, &g_stAsnFuncChoice, 0, 0x20, 0, 2,
                                                  sizeof(X509_PrivateDomainName_S)};
const ASN_ITEM_S X509_PHY_DELIVERY_COUNTRY_NAME_S_item = {kNumericOrPrintable, &g_stAsnFuncChoice, 0, 0x20, 0, 2,
                                                          sizeof(X509_PHY_DELIVERY_COUNTRY_NAME_S)};
const ASN_ITEM_S X509_POSTAL_CODE_S_item = {kNumericOrPrintable, &g_stAsnFuncChoice, 0, 0x20, 0, 2,
                                            sizeof(X509_POSTAL_CODE_S)};
// The count 4 has to equal the rows PERSONAL_NAME_TEMPL makes. The same holds for the count before
// the size in the other SEQUENCE, SET and CHOICE items.
const ASN_ITEM_S X509_PERSONAL_NAME_S_item = {kPersonalNameTempl, &g_stAsnFuncSet, 0, 0x20, 17, 4,
                                              sizeof(X509_PERSONAL_NAME_S)};
const ASN_ITEM_S X509_TEL_PERSONAL_NAME_S_item = {kTeletexPersonalNameTempl, &g_stAsnFuncSet, 0, 0x20, 17, 4,
                                                  sizeof(X509_TEL_PERSONAL_NAME_S)};
const ASN_ITEM_S SeqOf_OrganizationalUnitName_item = {&kPrintableElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                      sizeof(SEC_List_S)};
// Has the same content as the organizational unit item, yet kept as its own symbol so the postal
// address template and its list builder can name the type they mean.
const ASN_ITEM_S SeqOf_SEC_PrintableString_S_item = {&kPrintableElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                     sizeof(SEC_List_S)};
const ASN_ITEM_S SeqOf_TeletexOrganizationalUnitName_item = {&kTeletexElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                             sizeof(SEC_List_S)};
const ASN_ITEM_S StandardAttributes_item = {kStandardTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 9,
                                            sizeof(StandardAttributes)};
const ASN_ITEM_S X509_DomainDefinedAttribute_S_item = {kDomainAttrTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                                       sizeof(X509_DomainDefinedAttribute_S)};
const ASN_ITEM_S TeletexDomainDefinedAttribute_item = {kTeletexDomainAttrTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                                       sizeof(TeletexDomainDefinedAttribute)};
const ASN_ITEM_S SeqOf_X509_DomainDefinedAttribute_S_item = {&kDomainAttrElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                             sizeof(SEC_List_S)};
const ASN_ITEM_S X509_ExtensionAttribute_S_item = {kExtensionAttrTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                                   sizeof(X509_ExtensionAttribute_S)};
// A SET OF, unlike the domain-defined attributes, so the order of the extension attributes carries
// no meaning in ASN.1.
const ASN_ITEM_S SetOf_X509_ExtensionAttribute_S_item = {&kExtensionAttrElement, &g_stAsnFuncSetOf, 0, 0x20, 17, 1,
                                                         sizeof(SEC_List_S)};
const ASN_ITEM_S X509_PDS_PARAMETER_S_item = {kPdsTempl, &g_stAsnFuncSet, 0, 0x20, 17, 2, sizeof(X509_PDS_PARAMETER_S)};
const ASN_ITEM_S X509_UNFRMAT_POSTAL_ADDR_S_item = {kPostalTempl, &g_stAsnFuncSet, 0, 0x20, 17, 2,
                                                    sizeof(X509_UNFRMAT_POSTAL_ADDR_S)};
const ASN_ITEM_S X509_ExtendedNetworkAddressSeq_S_item = {kE163Templ, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                                          sizeof(X509_ExtendedNetworkAddressSeq_S)};
const ASN_ITEM_S SEC_PRESENTATION_ADDRESS_S_item = {kPresentationTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 4,
                                                    sizeof(SEC_PRESENTATION_ADDRESS_S)};
const ASN_ITEM_S X509_EXTND_NW_ADDR_S_item = {kNetworkTempl, &g_stAsnFuncChoice, 0, 0x20, 0, 2,
                                              sizeof(X509_EXTND_NW_ADDR_S)};
const ASN_ITEM_S SEC_OR_ADDR_S_item = {kOrAddrTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3, sizeof(SEC_OR_ADDR_S)};

}  // extern "C"

// Without this, a map and a row count that drifted apart would make lookups miss rows or run past
// the end.
static_assert(sizeof(X509_ExtensionAttribute_S_ASNANY_map) / sizeof(ASN_ANY_MAP_S) == kExtensionTypes, "rows");
// Both kinds of CHOICE keep the value pointer at the same offset, so a change to one struct alone
// fails to build.
static_assert(offsetof(X509_EXTND_NW_ADDR_S, value) == offsetof(X509_CountryName_S, value), "CHOICE layout");

// ---- Builder --------------------------------------------------------------------------------------------------

namespace {

// Values of stringType in the builder's input. They say which ASN.1 string the caller wants; the
// text itself is an ordinary zero-terminated string in each case.
constexpr uint32_t kStringTeletex = 0;
constexpr uint32_t kStringPrintable = 1;
constexpr uint32_t kStringNumeric = X509_ORADDR_STRING_NUMERIC;
// One entry for each of the nine fields of StandardAttributes. The limit counts entries, not
// distinct kinds, so a repeated kind uses up a place as well.
constexpr int32_t kMaxStandardEntries = 9;
// Shared limit for personal name parts, organizational units, domain-defined attributes and the
// parts of a presentation address.
constexpr int32_t kMaxParts = 4;
constexpr int32_t kMaxExtensionAttributes = 256;
constexpr int32_t kMaxPostalLines = 6;

// Character sets of the texts.
enum class Chars { Printable, Numeric, Any };

// A failure carrying the code to report.
struct Failed {
    // A SEC_ERR value. It reaches the error report either unchanged through reporting, or by way
    // of buildExtensions, which reports it and throws a general one.
    uint32_t code;
};

// The location passed is that of this helper, so it is the code that tells failures apart.
void report(uint32_t code) { SEC_reportError(__FILE__, __LINE__, code, 0, 0); }

// Works in two steps: AllFree goes through the value by its item, then the block itself is
// released. The value must therefore be a heap block of its own, never a field embedded in a
// record, and the item must be the one that describes it. Null is accepted, which lets cleanup
// code pass fields that were not filled.
void freeWith(void* value, const ASN_ITEM_S* item) {
    if (value != nullptr) {
        AllFree(value, item, 0);
        tamsec_free(value);
    }
}

// Gives null both for a missing node and for a node without data, so callers need one test for the
// two cases.
const X509_COMMON_DATA_S* entryOf(SEC_ListNode_S* node) {
    return node == nullptr ? nullptr : static_cast<const X509_COMMON_DATA_S*>(node->data);
}

const X509_COMMON_DATA_S* firstOf(const SEC_List_S* list) {
    return list == nullptr ? nullptr : entryOf(list->first);
}

// A missing list counts as empty, so the size checks of the builders also cover null. The count is
// taken from the list header, not by walking the nodes.
int32_t countOf(const SEC_List_S* list) { return list == nullptr ? 0 : list->count; }

// The checkers return 0 when the text fits. Any stands for texts with no character check, such as
// teletex strings, where only the length matters.
bool charsFit(const SEC_AsnOcts_S& text, Chars chars) {
    switch (chars) {
        case Chars::Printable: return SEC_chkPrintableString(&text) == 0;
        case Chars::Numeric: return SEC_chkNumericString(&text) == 0;
        default: return true;
    }
}

// Copies the entry's text into slot (replacing an earlier value) when it has min..max characters of the set.
bool setText(SEC_AsnOcts_S* slot, const char* text, Chars chars, uint32_t min, uint32_t max) {
    // A missing text is a failure, not an empty value, and leaves the slot as it was.
    if (text == nullptr) {
        return false;
    }
    // Looking at max + 1 characters is enough to see that a text is too long without scanning all
    // of it. With max 16, a text of 20 characters gives 17, which is over the limit.
    size_t length = strnlen(text, max + 1);
    // The separate test for zero keeps empty strings out even if a caller were to pass a min of 0.
    if (length < min || length > max || length == 0) {
        return false;
    }
    // The view borrows the caller's text without copying. The const_cast is needed because
    // SEC_AsnOcts_S has a non-const pointer.
    SEC_AsnOcts_S view = {static_cast<uint32_t>(length), reinterpret_cast<uint8_t*>(const_cast<char*>(text))};
    if (!charsFit(view, chars)) {
        return false;
    }
    // The copy is made before the old value is freed, so a failed copy leaves the slot intact.
    SEC_AsnOcts_S copy{};
    if (SEC_cpyAsnOcts(&copy, &view) != 0) {
        return false;
    }
    // Releases what the slot held before. The slot must start out zeroed or hold a valid value;
    // the builders rely on ASN_Malloc giving zeroed records for this.
    FreeAsnOcts(slot);
    *slot = copy;
    return true;
}

// A new numeric-or-printable CHOICE from the entry: string type 1 printable, 6 numeric, each with its bounds.
X509_CountryName_S* newChoice(const X509_COMMON_DATA_S* entry, uint32_t printableMin, uint32_t printableMax,
                              uint32_t numericMin, uint32_t numericMax) {
    // Every type other than printable is treated as numeric here, so callers first check the entry
    // with numericOrPrintable.
    bool printable = entry->stringType == static_cast<int32_t>(kStringPrintable);
    auto* choice = static_cast<X509_CountryName_S*>(ASN_Malloc(sizeof(X509_CountryName_S)));
    SEC_AsnOcts_S text{};
    bool ok = choice != nullptr && (printable ? setText(&text, entry->text, Chars::Printable, printableMin, printableMax)
                                              : setText(&text, entry->text, Chars::Numeric, numericMin, numericMax));
    // The value block is allocated only once the text has passed. The record then takes over the
    // text's buffer by plain assignment, so text must not be freed on the success path.
    auto* value = ok ? static_cast<SEC_AsnOcts_S*>(ASN_Malloc(sizeof(SEC_AsnOcts_S))) : nullptr;
    // A null value stands for any of the failures above: no memory for the choice, a text that
    // does not fit, or no memory for the value. One cleanup path covers them all.
    if (value == nullptr) {
        FreeAsnOcts(&text);
        tamsec_free(choice);
        return nullptr;
    }
    *value = text;
    // The ids are row numbers in kNumericOrPrintable: numeric is row 0 and printable row 1.
    // Reordering that table would change what they mean.
    choice->choiceId = printable ? 1 : 0;
    choice->value = value;
    return choice;
}

// Used in two ways: buildStandardEntry skips an entry that fails this test, while
// buildAttributeValue rejects it.
bool numericOrPrintable(const X509_COMMON_DATA_S* entry) {
    return entry->stringType == static_cast<int32_t>(kStringPrintable) ||
           entry->stringType == static_cast<int32_t>(kStringNumeric);
}

// Turns the null that newChoice returns into the exception the other builders use. The reason is
// lost on the way: a failed allocation is also reported as invalid data.
X509_CountryName_S* required(X509_CountryName_S* made) {
    if (made == nullptr) {
        throw Failed{SEC_ERR_INVALID_DATA};
    }
    return made;
}

// The country item also serves the administration and private domain values passed in here. Its
// templates are the same, and the differing outer tag plays no part in freeing.
void freeChoice(X509_CountryName_S* choice) { freeWith(choice, &X509_CountryName_S_item); }

// Replaces *slot by a new CHOICE built from the entry.
void setChoice(X509_CountryName_S** slot, X509_CountryName_S* made) {
    // Checked before the old value is freed, so a throw leaves the slot owning what it had.
    required(made);
    freeChoice(*slot);
    *slot = made;
}

// A personal name from its part entries (kinds 25 to 28), each of stringType (others skipped) and printable.
X509_PERSONAL_NAME_S* newPersonalName(const SEC_List_S* parts, int32_t stringType) {
    // Catches a missing list as well as an empty one, which makes parts safe to dereference in the
    // loop.
    if (countOf(parts) < 1) {
        throw Failed{SEC_ERR_INVALID_DATA};
    }
    if (countOf(parts) > kMaxParts) {
        throw Failed{SEC_ERR_EXCESS_NODES_IN_LIST};
    }
    auto* name = static_cast<X509_PERSONAL_NAME_S*>(ASN_Malloc(sizeof(X509_PERSONAL_NAME_S)));
    if (name == nullptr) {
        throw Failed{SEC_ERR_MEMORY_ALLOCATION_FAILED};
    }
    bool ok = true;
    for (SEC_ListNode_S* node = parts->first; ok && node != nullptr; node = node->next) {
        const X509_COMMON_DATA_S* part = entryOf(node);
        // Parts of another string type are passed over without error. If that leaves no surname,
        // the check after the loop still rejects the name.
        if (part == nullptr || part->stringType != stringType) {
            continue;
        }
        // A part given twice replaces the earlier text, since setText frees the old value. A kind
        // that is not a name part ends the loop and fails the whole name.
        switch (part->kind) {
            case X509_ORADDR_KIND_SURNAME: ok = setText(&name->surname, part->text, Chars::Printable, 1, 40); break;
            case X509_ORADDR_KIND_GENERATION:
                ok = setText(&name->generationQualifier, part->text, Chars::Printable, 1, 3);
                break;
            case X509_ORADDR_KIND_INITIALS: ok = setText(&name->initials, part->text, Chars::Printable, 1, 5); break;
            case X509_ORADDR_KIND_GIVEN_NAME: ok = setText(&name->givenName, part->text, Chars::Printable, 1, 16); break;
            default: ok = false;
        }
    }
    // An untouched surname still has a null data pointer, which is how a missing one is noticed.
    // For example, a list with just a given name and initials is refused here.
    if (!ok || name->surname.pucData == nullptr) {
        freeWith(name, &X509_PERSONAL_NAME_S_item);
        throw Failed{SEC_ERR_INVALID_DATA};
    }
    return name;
}

// A new list of 1 to 4 strings from the entries' texts (all of stringType, min..max characters of chars).
SEC_List_S* newStrings(const SEC_List_S* entries, int32_t stringType, Chars chars, uint32_t max, int32_t maxCount,
                       const ASN_ITEM_S* item) {
    // The bounds are checked before anything is allocated, so these throws need no cleanup.
    // maxCount is up to the caller: 4 for organizational units, 6 for postal lines.
    if (countOf(entries) < 1) {
        throw Failed{SEC_ERR_INVALID_DATA};
    }
    if (countOf(entries) > maxCount) {
        throw Failed{SEC_ERR_EXCESS_NODES_IN_LIST};
    }
    SEC_List_S* list = SEC_LIST_new(sizeof(SEC_AsnOcts_S));
    if (list == nullptr) {
        throw Failed{SEC_ERR_MEMORY_ALLOCATION_FAILED};
    }
    for (SEC_ListNode_S* node = entries->first; node != nullptr; node = node->next) {
        const X509_COMMON_DATA_S* entry = entryOf(node);
        auto* text = static_cast<SEC_AsnOcts_S*>(ASN_Malloc(sizeof(SEC_AsnOcts_S)));
        // The order matters: the allocation and the entry must be known to exist before stringType
        // and text are read. An entry of another type fails the list here, whereas newPersonalName
        // skips it.
        bool ok = text != nullptr && entry != nullptr && entry->stringType == stringType &&
                  setText(text, entry->text, chars, 1, max);
        // Until the list accepts it, the string belongs to this function; afterwards it belongs to
        // the list. On failure it is therefore freed separately, and the list then releases only
        // the strings added earlier. The item is passed in for this cleanup alone.
        if (!ok || SEC_LIST_addElement(list, text, SEC_LIST_POS_END) != 0) {
            if (text != nullptr) {
                FreeAsnOcts(text);
                tamsec_free(text);
            }
            freeWith(list, item);
            throw Failed{SEC_ERR_INVALID_DATA};
        }
    }
    return list;
}

// Fills one field from one entry. A repeated kind replaces the earlier value. Failures throw and
// leave the record for buildStandard to free, so each case must keep it in a state that can be
// freed.
void buildStandardEntry(StandardAttributes* standard, const X509_COMMON_DATA_S* entry) {
    switch (entry->kind) {
        case X509_ORADDR_KIND_COUNTRY:
            // An entry of any other string type is ignored, leaving the field as it is. This is
            // unlike a bad text, which fails the whole address.
            if (numericOrPrintable(entry)) {
                // A country is either two printable characters or three digits: "US" as printable
                // gives choiceId 1, "840" as numeric gives choiceId 0, while "840" marked
                // printable is refused for its length.
                setChoice(&standard->countryName, newChoice(entry, 2, 2, 3, 3));
            }
            return;
        case X509_ORADDR_KIND_ADMIN_DOMAIN:
            if (numericOrPrintable(entry)) {
                setChoice(&standard->administrationDomainName, newChoice(entry, 1, 16, 1, 16));
            }
            return;
        case X509_ORADDR_KIND_PRIVATE_DOMAIN:
            if (numericOrPrintable(entry)) {
                setChoice(&standard->privateDomainName, newChoice(entry, 1, 16, 1, 16));
            }
            return;
        case X509_ORADDR_KIND_NETWORK_ADDRESS:
            // The string type of the entry is not consulted for this field or the other plain
            // strings. The field itself fixes the character set.
            if (!setText(&standard->networkAddress, entry->text, Chars::Numeric, 1, 16)) {
                throw Failed{SEC_ERR_INVALID_DATA};
            }
            return;
        case X509_ORADDR_KIND_TERMINAL_ID:
            if (!setText(&standard->terminalIdentifier, entry->text, Chars::Printable, 1, 24)) {
                throw Failed{SEC_ERR_INVALID_DATA};
            }
            return;
        case X509_ORADDR_KIND_ORGANIZATION:
            if (!setText(&standard->organizationName, entry->text, Chars::Printable, 1, 64)) {
                throw Failed{SEC_ERR_INVALID_DATA};
            }
            return;
        case X509_ORADDR_KIND_NUMERIC_USER_ID:
            if (!setText(&standard->numericUserIdentifier, entry->text, Chars::Numeric, 1, 32)) {
                throw Failed{SEC_ERR_INVALID_DATA};
            }
            return;
        case X509_ORADDR_KIND_PERSONAL_NAME: {
            // The new name is complete before the old one is freed. Should building it throw, the
            // record still owns the old name and it is freed once, with the record.
            X509_PERSONAL_NAME_S* name = newPersonalName(entry->children, static_cast<int32_t>(kStringPrintable));
            freeWith(standard->personalName, &X509_PERSONAL_NAME_S_item);
            standard->personalName = name;
            return;
        }
        case X509_ORADDR_KIND_OU_NAMES: {
            // As with the personal name, the list is built first and swapped in afterwards.
            SEC_List_S* units = newStrings(entry->children, static_cast<int32_t>(kStringPrintable), Chars::Printable, 32,
                                           kMaxParts, &SeqOf_OrganizationalUnitName_item);
            freeWith(standard->organizationalUnitNames, &SeqOf_OrganizationalUnitName_item);
            standard->organizationalUnitNames = units;
            return;
        }
        default: throw Failed{SEC_ERR_INVALID_DATA};
    }
}

StandardAttributes* buildStandard(const SEC_List_S* entries) {
    // Only a missing list is refused. An empty one gives a record with no fields set, which is
    // valid since every standard attribute is optional.
    if (entries == nullptr) {
        throw Failed{SEC_ERR_INVALID_DATA};
    }
    if (entries->count > kMaxStandardEntries) {
        throw Failed{SEC_ERR_EXCESS_NODES_IN_LIST};
    }
    auto* standard = static_cast<StandardAttributes*>(ASN_Malloc(sizeof(StandardAttributes)));
    if (standard == nullptr) {
        throw Failed{SEC_ERR_MEMORY_ALLOCATION_FAILED};
    }
    // The builders called from here clean up their own partial results, so this handler has just
    // the record and its finished fields to free before passing the failure on.
    try {
        for (SEC_ListNode_S* node = entries->first; node != nullptr; node = node->next) {
            const X509_COMMON_DATA_S* entry = entryOf(node);
            if (entry == nullptr) {
                throw Failed{SEC_ERR_INVALID_DATA};
            }
            buildStandardEntry(standard, entry);
        }
    } catch (const Failed&) {
        freeWith(standard, &StandardAttributes_item);
        throw;
    }
    return standard;
}

// Each entry gives one attribute: its own text is the type, and the text of its first child is the
// value. Further children are not looked at.
SEC_List_S* buildDomainDefined(const SEC_List_S* entries) {
    if (countOf(entries) < 1) {
        throw Failed{SEC_ERR_NULL_POINTER_ENCOUNTERED};
    }
    if (countOf(entries) > kMaxParts) {
        throw Failed{SEC_ERR_EXCESS_NODES_IN_LIST};
    }
    SEC_List_S* list = SEC_LIST_new(sizeof(X509_DomainDefinedAttribute_S));
    if (list == nullptr) {
        throw Failed{SEC_ERR_MEMORY_ALLOCATION_FAILED};
    }
    for (SEC_ListNode_S* node = entries->first; node != nullptr; node = node->next) {
        const X509_COMMON_DATA_S* entry = entryOf(node);
        const X509_COMMON_DATA_S* value = entry == nullptr ? nullptr : firstOf(entry->children);
        if (value == nullptr) {
            freeWith(list, &SeqOf_X509_DomainDefinedAttribute_S_item);
            throw Failed{SEC_ERR_INVALID_DATA};
        }
        auto* attribute =
            static_cast<X509_DomainDefinedAttribute_S*>(ASN_Malloc(sizeof(X509_DomainDefinedAttribute_S)));
        // Both strings must be marked printable. The type may have up to 8 characters and the
        // value up to 128.
        bool ok = attribute != nullptr && entry->stringType == static_cast<int32_t>(kStringPrintable) &&
                  value->stringType == static_cast<int32_t>(kStringPrintable) &&
                  setText(&attribute->type, entry->text, Chars::Printable, 1, 8) &&
                  setText(&attribute->value, value->text, Chars::Printable, 1, 128);
        if (!ok || SEC_LIST_addElement(list, attribute, SEC_LIST_POS_END) != 0) {
            // The attribute is not in the list yet, so it is freed on its own, along with any type
            // text already set. A failed allocation arrives here as null, which the free function
            // accepts.
            x509_FreeDomainDefinedAttribute(attribute);
            freeWith(list, &SeqOf_X509_DomainDefinedAttribute_S_item);
            throw Failed{SEC_ERR_LIST_OPERATION_FAILED};
        }
    }
    return list;
}

// The string type of each entry picks the member it fills, so the entries may come in any order.
// Two entries of the same type are accepted, and the later one wins.
X509_PDS_PARAMETER_S* buildPds(const SEC_List_S* entries) {
    if (countOf(entries) < 1 || countOf(entries) > 2) {
        throw Failed{SEC_ERR_INVALID_DATA};
    }
    auto* pds = static_cast<X509_PDS_PARAMETER_S*>(ASN_Malloc(sizeof(X509_PDS_PARAMETER_S)));
    if (pds == nullptr) {
        throw Failed{SEC_ERR_MEMORY_ALLOCATION_FAILED};
    }
    for (SEC_ListNode_S* node = entries->first; node != nullptr; node = node->next) {
        const X509_COMMON_DATA_S* entry = entryOf(node);
        bool ok = false;
        if (entry != nullptr && entry->stringType == static_cast<int32_t>(kStringPrintable)) {
            ok = setText(&pds->printableString, entry->text, Chars::Printable, 1, 16);
        } else if (entry != nullptr && entry->stringType == static_cast<int32_t>(kStringTeletex)) {
            ok = setText(&pds->teletexString, entry->text, Chars::Any, 1, 16);
        }
        // Covers a null entry, a numeric or unknown string type, and a text outside 1 to 16
        // characters.
        if (!ok) {
            freeWith(pds, &X509_PDS_PARAMETER_S_item);
            throw Failed{SEC_ERR_INVALID_DATA};
        }
    }
    return pds;
}

// The entry must not be null. It suits map rows whose value is a single string behind a pointer,
// and also supplies the parts of a presentation address.
SEC_AsnOcts_S* newString(const X509_COMMON_DATA_S* entry, uint32_t stringType, Chars chars, uint32_t min,
                         uint32_t max) {
    auto* text = static_cast<SEC_AsnOcts_S*>(ASN_Malloc(sizeof(SEC_AsnOcts_S)));
    if (text == nullptr || entry->stringType != static_cast<int32_t>(stringType) ||
        !setText(text, entry->text, chars, min, max)) {
        // Releasing the block is enough here, because setText leaves the string empty when it
        // fails.
        tamsec_free(text);
        throw Failed{SEC_ERR_INVALID_DATA};
    }
    return text;
}

// Takes one or two children in any order: one with children of its own gives the printable lines,
// one without gives the teletex text. Two of the same form are refused.
X509_UNFRMAT_POSTAL_ADDR_S* buildPostalAddress(const SEC_List_S* children) {
    if (countOf(children) < 1) {
        throw Failed{SEC_ERR_NULL_POINTER_ENCOUNTERED};
    }
    if (countOf(children) > 2) {
        throw Failed{SEC_ERR_EXCESS_NODES_IN_LIST};
    }
    auto* address = static_cast<X509_UNFRMAT_POSTAL_ADDR_S*>(ASN_Malloc(sizeof(X509_UNFRMAT_POSTAL_ADDR_S)));
    if (address == nullptr) {
        throw Failed{SEC_ERR_MEMORY_ALLOCATION_FAILED};
    }
    try {
        for (SEC_ListNode_S* node = children->first; node != nullptr; node = node->next) {
            const X509_COMMON_DATA_S* child = entryOf(node);
            if (child == nullptr) {
                throw Failed{SEC_ERR_NULL_POINTER_ENCOUNTERED};
            }
            if (child->children != nullptr) {
                // Tested before building, because assigning a second list over the first would
                // lose the pointer to it.
                if (address->printableAddress != nullptr) {
                    throw Failed{SEC_ERR_INVALID_DATA};
                }
                // Up to six lines of 1 to 30 characters, each marked printable.
                address->printableAddress = newStrings(child->children, static_cast<int32_t>(kStringPrintable),
                                                       Chars::Printable, 30, kMaxPostalLines,
                                                       &SeqOf_SEC_PrintableString_S_item);
            } else if (child->stringType != static_cast<int32_t>(kStringTeletex) ||
                       address->teletexString.pucData != nullptr ||
                       !setText(&address->teletexString, child->text, Chars::Any, 1, 30)) {
                throw Failed{SEC_ERR_INVALID_DATA};
            }
        }
    } catch (const Failed&) {
        freeWith(address, &X509_UNFRMAT_POSTAL_ADDR_S_item);
        throw;
    }
    return address;
}

// The position of a child decides its meaning. The last one is the network address, and those
// before it are the P, S and T selectors in that order. Four children fill everything; two give a
// P selector and an address; a single one gives just the address.
SEC_PRESENTATION_ADDRESS_S* buildPresentation(const SEC_List_S* children) {
    if (countOf(children) < 1) {
        throw Failed{SEC_ERR_NULL_POINTER_ENCOUNTERED};
    }
    // This limit also protects the selectors array: with at most four children and the last
    // handled apart, index reaches 2 at most.
    if (countOf(children) > kMaxParts) {
        throw Failed{SEC_ERR_EXCESS_NODES_IN_LIST};
    }
    auto* address = static_cast<SEC_PRESENTATION_ADDRESS_S*>(ASN_Malloc(sizeof(SEC_PRESENTATION_ADDRESS_S)));
    if (address == nullptr) {
        throw Failed{SEC_ERR_MEMORY_ALLOCATION_FAILED};
    }
    SEC_AsnOcts_S** selectors[] = {&address->pSelector, &address->sSelector, &address->tSelector};
    try {
        int32_t index = 0;
        for (SEC_ListNode_S* node = children->first; node != nullptr; node = node->next, ++index) {
            const X509_COMMON_DATA_S* child = entryOf(node);
            if (child == nullptr || child->kind != X509_ORADDR_KIND_PRESENTATION_ADDRESS) {
                throw Failed{SEC_ERR_INVALID_DATA};
            }
            bool last = node->next == nullptr;
            // A child without text keeps a place open. To give an S selector but no P selector,
            // the first child is left without text, the second carries the S value and the third
            // the address.
            if (!last && child->text == nullptr) {
                continue;
            }
            // Passing the child's own string type makes the type test in newString always succeed,
            // so any type is accepted and only the length counts.
            SEC_AsnOcts_S* value = newString(child, static_cast<uint32_t>(child->stringType), Chars::Any, 1, 0xFFFF);
            if (!last) {
                *selectors[index] = value;
                continue;
            }
            // The string is still owned locally while the list is created and filled, so it is
            // freed here on failure. The list, if it was created, already hangs on the address and
            // goes with it in the handler below.
            address->nAddresses = SEC_LIST_new(sizeof(SEC_AsnOcts_S));
            if (address->nAddresses == nullptr || SEC_LIST_addElement(address->nAddresses, value, SEC_LIST_POS_END) != 0) {
                FreeAsnOcts(value);
                tamsec_free(value);
                throw Failed{SEC_ERR_LIST_OPERATION_FAILED};
            }
        }
    } catch (const Failed&) {
        freeWith(address, &SEC_PRESENTATION_ADDRESS_S_item);
        throw;
    }
    return address;
}

X509_EXTND_NW_ADDR_S* buildNetworkAddress(const SEC_List_S* children) {
    // Exactly one child is allowed, because it stands for the chosen alternative.
    if (countOf(children) != 1) {
        throw Failed{countOf(children) == 0 ? SEC_ERR_NULL_POINTER_ENCOUNTERED : SEC_ERR_EXCESS_NODES_IN_LIST};
    }
    const X509_COMMON_DATA_S* child = firstOf(children);
    auto* address = static_cast<X509_EXTND_NW_ADDR_S*>(ASN_Malloc(sizeof(X509_EXTND_NW_ADDR_S)));
    if (address == nullptr || child == nullptr) {
        tamsec_free(address);
        throw Failed{SEC_ERR_NULL_POINTER_ENCOUNTERED};
    }
    try {
        // The kind of the child selects the alternative. For an E.163 address the number is its
        // own text and the sub-address is the text of its first child, if there is one.
        if (child->kind == X509_ORADDR_KIND_E163_ADDRESS) {
            auto* e163 =
                static_cast<X509_ExtendedNetworkAddressSeq_S*>(ASN_Malloc(sizeof(X509_ExtendedNetworkAddressSeq_S)));
            if (e163 == nullptr) {
                throw Failed{SEC_ERR_MEMORY_ALLOCATION_FAILED};
            }
            // The empty sequence is attached before its fields are filled, so that a failure below
            // frees it together with the address.
            address->choiceId = 0;
            address->value = e163;
            const X509_COMMON_DATA_S* sub = firstOf(child->children);
            // The number needs 1 to 15 digits and the sub-address, when given, 1 to 40. Only the
            // number's string type is checked.
            if (child->stringType != static_cast<int32_t>(kStringNumeric) ||
                !setText(&e163->number, child->text, Chars::Numeric, 1, 15) ||
                (sub != nullptr && !setText(&e163->subAddress, sub->text, Chars::Numeric, 1, 40))) {
                throw Failed{SEC_ERR_INVALID_DATA};
            }
        } else if (child->kind == X509_ORADDR_KIND_PRESENTATION_ADDRESS) {
            address->choiceId = 1;
            // buildPresentation frees its own partial result when it throws, so nothing is left
            // over for this function but the address.
            address->value = buildPresentation(child->children);
        } else {
            throw Failed{SEC_ERR_INVALID_DATA};
        }
    } catch (const Failed&) {
        freeWith(address, &X509_EXTND_NW_ADDR_S_item);
        throw;
    }
    return address;
}

SEC_AsnInt* buildTerminalType(const char* text) {
    // Accepts a single digit from 3 to 8. The second character is read only when the first is a
    // digit in range, so an empty text is never read past its end. "7" gives 7, while "12" and "9"
    // are refused.
    if (text == nullptr || text[0] < '3' || text[0] > '8' || text[1] != '\0') {
        throw Failed{SEC_ERR_INVALID_DATA};
    }
    auto* value = static_cast<SEC_AsnInt*>(ASN_Malloc(sizeof(SEC_AsnInt)));
    if (value == nullptr) {
        throw Failed{SEC_ERR_MEMORY_ALLOCATION_FAILED};
    }
    *value = text[0] - '0';
    return value;
}

// The extension attribute type a builder kind makes (29 to 50 give 1 to 23, leaving out 6); 0 for other kinds.
int32_t attributeType(int32_t kind) {
    // Zero is no valid type, so buildExtensions can use it as the sign of an unknown kind.
    if (kind < X509_ORADDR_KIND_FIRST_EXTENSION || kind > X509_ORADDR_KIND_LAST_EXTENSION) {
        return 0;
    }
    // Kinds are consecutive while types have a gap at 6, so everything from the sixth kind on
    // moves up by one. Kind 33 gives 5, kind 34 gives 6 and then 7, and kind 50 gives 22 and then
    // 23.
    int32_t type = kind - X509_ORADDR_KIND_FIRST_EXTENSION + 1;
    return type >= 6 ? type + 1 : type;
}

// The value of one extension attribute entry by the type it makes.
void* buildAttributeValue(const X509_COMMON_DATA_S* entry, int32_t type) {
    // Used by types 8 and 9, which expect their text in a single child instead of in the entry
    // itself.
    const X509_COMMON_DATA_S* child = firstOf(entry->children);
    // Every case must return the structure that the map row of the same type describes, as the
    // void* result keeps no type of its own.
    switch (type) {
        case 1: return newString(entry, kStringPrintable, Chars::Printable, 1, 64);
        case 2:
        case 3: return newString(entry, kStringTeletex, Chars::Any, 1, 64);
        case 4: return newPersonalName(entry->children, static_cast<int32_t>(kStringTeletex));
        case 5:
            return newStrings(entry->children, static_cast<int32_t>(kStringTeletex), Chars::Any, 64, kMaxParts,
                              &SeqOf_TeletexOrganizationalUnitName_item);
        case 7: return newString(entry, kStringPrintable, Chars::Printable, 1, 16);
        case 8:
            if (child == nullptr || countOf(entry->children) != 1 || !numericOrPrintable(child)) {
                throw Failed{SEC_ERR_INVALID_DATA};
            }
            return required(newChoice(child, 2, 2, 3, 3));
        case 9:
            if (child == nullptr || countOf(entry->children) != 1 || !numericOrPrintable(child)) {
                throw Failed{SEC_ERR_INVALID_DATA};
            }
            return required(newChoice(child, 1, 16, 1, 16));
        case 16: return buildPostalAddress(entry->children);
        case 22: return buildNetworkAddress(entry->children);
        case 23: return buildTerminalType(entry->text);
        // Given the values attributeType can return, this leaves types 10 to 15 and 17 to 21, the
        // rows that use the PDS item.
        default: return buildPds(entry->children);
    }
}

SEC_List_S* buildExtensions(const SEC_List_S* entries) {
    // The attributes lie one level deeper than the list suggests: the first entry must be of the
    // extensions kind, and its children are the attributes. Entries after the first are not read.
    const X509_COMMON_DATA_S* holder = firstOf(entries);
    if (holder == nullptr || holder->kind != X509_ORADDR_KIND_EXTENSIONS || countOf(holder->children) < 1) {
        throw Failed{SEC_ERR_NULL_POINTER_ENCOUNTERED};
    }
    if (countOf(holder->children) > kMaxExtensionAttributes) {
        throw Failed{SEC_ERR_EXCESS_NODES_IN_LIST};
    }
    SEC_List_S* list = SEC_LIST_new(sizeof(X509_ExtensionAttribute_S));
    if (list == nullptr) {
        throw Failed{SEC_ERR_MEMORY_ALLOCATION_FAILED};
    }
    for (SEC_ListNode_S* node = holder->children->first; node != nullptr; node = node->next) {
        const X509_COMMON_DATA_S* entry = entryOf(node);
        // A null entry and an unknown kind both give type 0, and then nothing is allocated. The
        // null attribute is turned into a failure inside the try block, where the list is cleaned
        // up.
        int32_t type = entry == nullptr ? 0 : attributeType(entry->kind);
        auto* attribute = type == 0 ? nullptr
                                    : static_cast<X509_ExtensionAttribute_S*>(ASN_Malloc(sizeof(X509_ExtensionAttribute_S)));
        try {
            if (attribute == nullptr) {
                throw Failed{SEC_ERR_INVALID_ARGUMENT};
            }
            // Set before the value is built, because freeing the attribute uses the type to find
            // out what the value is.
            attribute->extensionAttributeType = type;
            attribute->extensionAttributeValue = buildAttributeValue(entry, type);
            if (SEC_LIST_addElement(list, attribute, SEC_LIST_POS_AFTER_CURRENT) != 0) {
                throw Failed{SEC_ERR_LIST_OPERATION_FAILED};
            }
        } catch (const Failed& failed) {
            // The attribute has not been taken into the list when this runs, so freeing both does
            // not release it twice.
            x509_FreeExtensionAttribute(attribute);
            freeWith(list, &SetOf_X509_ExtensionAttribute_S_item);
            // The specific cause is reported first, and the general code then goes up for
            // reporting to record. A postal code that is too long thus gives invalid data followed
            // by invalid argument. When the cause is already the general code, it is not reported
            // twice.
            if (failed.code != SEC_ERR_INVALID_ARGUMENT) {
                report(failed.code);
            }
            throw Failed{SEC_ERR_INVALID_ARGUMENT};
        }
    }
    return list;
}

// Runs a part builder, reporting its failure code; null on failure.
template <typename Build>
auto reporting(Build build) -> decltype(build()) {
    // Marks the edge between the throwing builders and the C interface: a Failed must not leave an
    // extern "C" function called from C. The builder has to return a pointer, since null is the
    // failure value.
    try {
        return build();
    } catch (const Failed& failed) {
        report(failed.code);
        return nullptr;
    }
}

}  // namespace

extern "C" {

SEC_OR_ADDR_S* X509Extn_createORAddress(SEC_List_S* entries) {
    // The input is nested: the first entry holds the components as children, and each component
    // holds its own entries in the same way. The result belongs to the caller, and the input is
    // only read.
    const X509_COMMON_DATA_S* x400 = firstOf(entries);
    const SEC_List_S* components = x400 == nullptr ? nullptr : x400->children;
    const X509_COMMON_DATA_S* first = firstOf(components);
    if (first == nullptr) {
        report(SEC_ERR_NULL_POINTER_ENCOUNTERED);
        return nullptr;
    }
    // Returns null without reporting an error, unlike the missing component above.
    if (first->children == nullptr) {
        return nullptr;
    }
    auto* address = static_cast<SEC_OR_ADDR_S*>(ASN_Malloc(sizeof(SEC_OR_ADDR_S)));
    if (address == nullptr) {
        return nullptr;
    }
    // The walk counts down for every component but the standard attributes, which lift the count out of reach.
    int64_t remaining = components->count;
    const X509_COMMON_DATA_S* last = nullptr;
    bool ok = true;
    for (SEC_ListNode_S* node = components->first; ok && node != nullptr; node = node->next) {
        const X509_COMMON_DATA_S* component = entryOf(node);
        // A component without children ends the walk but is not an error in itself. What was built
        // so far is still judged by the checks after the loop.
        if (component == nullptr || component->children == nullptr) {
            break;
        }
        // Recorded for unknown kinds too, since the final check asks which component the walk
        // ended on.
        last = component;
        if (component->kind == X509_ORADDR_KIND_STANDARD) {
            remaining = INT64_MAX;
            // A second set of standard attributes is skipped, not merged or swapped in. The same
            // goes for the other two kinds, although their repeats still count down.
            if (address->builtInStandardAttributes == nullptr) {
                address->builtInStandardAttributes = x509CRLExtn_createBuiltInSAttr(component->children);
                ok = address->builtInStandardAttributes != nullptr;
            }
            continue;
        }
        if (component->kind == X509_ORADDR_KIND_DOMAIN_DEFINED && address->builtInDomainDefinedAttributes == nullptr) {
            address->builtInDomainDefinedAttributes = reporting([&] { return buildDomainDefined(component->children); });
            ok = address->builtInDomainDefinedAttributes != nullptr;
        } else if (component->kind == X509_ORADDR_KIND_EXTENSIONS && address->extensionAttributes == nullptr) {
            address->extensionAttributes = x509CRLExtn_createExtAttr(component->children);
            ok = address->extensionAttributes != nullptr;
        }
        // Rejects a list in which the count runs out before standard attributes appear. With
        // domain-defined and extension components alone, remaining goes 2, 1, 0 and fails; with
        // domain-defined followed by standard, it goes 2, 1 and is then lifted.
        if (ok && --remaining == 0) {
            report(SEC_ERR_INVALID_ARGUMENT);
            ok = false;
        }
    }
    // The standard attributes are required: a walk that ended before any leaves no value to encode.
    if (ok && address->builtInStandardAttributes == nullptr) {
        report(SEC_ERR_INVALID_ARGUMENT);
        ok = false;
    }
    // An unknown kind is tolerated unless the walk ended on it: unknown followed by standard gives
    // an address, while standard followed by unknown gives null, without a report. All that was
    // built is freed with the address.
    if (!ok || last == nullptr ||
        (last->kind != X509_ORADDR_KIND_STANDARD && last->kind != X509_ORADDR_KIND_DOMAIN_DEFINED &&
         last->kind != X509_ORADDR_KIND_EXTENSIONS)) {
        freeWith(address, &SEC_OR_ADDR_S_item);
        return nullptr;
    }
    return address;
}

// Exported on its own and also called by the address builder. A null result has already been
// reported, so the caller need not report it again.
StandardAttributes* x509CRLExtn_createBuiltInSAttr(SEC_List_S* entries) {
    return reporting([&] { return buildStandard(entries); });
}

// Expects the children of the extensions component, whose first entry must again be of the
// extensions kind, not the attribute entries directly.
SEC_List_S* x509CRLExtn_createExtAttr(SEC_List_S* entries) {
    return reporting([&] { return buildExtensions(entries); });
}

X509_PDS_PARAMETER_S* x509CRLExtn_createPDSParameter(SEC_List_S* entries) {
    return reporting([&] { return buildPds(entries); });
}

// Releases the value according to the attribute's type, so the type must be intact. Null is
// accepted; buildExtensions relies on that for unknown kinds.
void x509_FreeExtensionAttribute(X509_ExtensionAttribute_S* attribute) {
    freeWith(attribute, &X509_ExtensionAttribute_S_item);
}

// Accepts null, and also an attribute with only one of its texts set, as buildDomainDefined may
// pass it.
void x509_FreeDomainDefinedAttribute(X509_DomainDefinedAttribute_S* attribute) {
    freeWith(attribute, &X509_DomainDefinedAttribute_S_item);
}

// The item drives the copy, and the cast from void* hides a mismatch from the compiler, so type
// and item must be paired with care. Null in gives null out.
#define DUP(function, type, item)                                                          \
    type* function(type* value) {                                                          \
        return value == nullptr ? nullptr : static_cast<type*>(AllDup(value, &(item), 0)); \
    }

// Several of these functions take and return a plain SEC_List_S. There the item is the only thing
// that says what the elements are, so a list must go to the function for its own kind.
DUP(SEC_dupORAddress1, SEC_OR_ADDR_S, SEC_OR_ADDR_S_item)
DUP(SEC_dupStandardAttributes, StandardAttributes, StandardAttributes_item)
DUP(SEC_dupCountryName1, X509_CountryName_S, X509_CountryName_S_item)
DUP(SEC_dupAdministrationDomainName1, X509_AdministrationDomainName_S, X509_AdministrationDomainName_S_item)
DUP(SEC_dupPrivateDomainName1, X509_PrivateDomainName_S, X509_PrivateDomainName_S_item)
DUP(SEC_dupPersonalName1, X509_PERSONAL_NAME_S, X509_PERSONAL_NAME_S_item)
DUP(SEC_dupOrganizationalUnitNames1, SEC_List_S, SeqOf_OrganizationalUnitName_item)
DUP(SEC_dupDomainDefinedAttribute, X509_DomainDefinedAttribute_S, X509_DomainDefinedAttribute_S_item)
DUP(SEC_dupDomainDefinedAttributes, SEC_List_S, SeqOf_X509_DomainDefinedAttribute_S_item)
DUP(SEC_dupExtensionAttribute1, X509_ExtensionAttribute_S, X509_ExtensionAttribute_S_item)
DUP(SEC_dupExtensionAttributes1, SEC_List_S, SetOf_X509_ExtensionAttribute_S_item)
DUP(SEC_dupTeletexPersonalName1, X509_TEL_PERSONAL_NAME_S, X509_TEL_PERSONAL_NAME_S_item)
DUP(SEC_dupTeletexOrganizationUnitNames, SEC_List_S, SeqOf_TeletexOrganizationalUnitName_item)
DUP(SEC_dupTeletexDomainDefinedAttribute1, TeletexDomainDefinedAttribute, TeletexDomainDefinedAttribute_item)
DUP(SEC_dupTeletexDomainDefinedAttributes1, SEC_List_S, kTeletexDomainAttrsItem)
DUP(SEC_dupPhysicalDeliveryCountryName1, X509_PHY_DELIVERY_COUNTRY_NAME_S, X509_PHY_DELIVERY_COUNTRY_NAME_S_item)
DUP(SEC_dupPostalCode1, X509_POSTAL_CODE_S, X509_POSTAL_CODE_S_item)
DUP(SEC_dupPDSParameter1, X509_PDS_PARAMETER_S, X509_PDS_PARAMETER_S_item)
DUP(SEC_dupUnformattedPostalAddress1, X509_UNFRMAT_POSTAL_ADDR_S, X509_UNFRMAT_POSTAL_ADDR_S_item)
DUP(SEC_dupUnformattedPostalAddressSeqOf1, SEC_List_S, SeqOf_SEC_PrintableString_S_item)
DUP(SEC_dupExtendedNetworkAddress1, X509_EXTND_NW_ADDR_S, X509_EXTND_NW_ADDR_S_item)
DUP(SEC_dupExtendedNetworkAddressSeq1, X509_ExtendedNetworkAddressSeq_S, X509_ExtendedNetworkAddressSeq_S_item)

}  // extern "C"
