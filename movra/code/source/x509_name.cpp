// X.509 names and attributes: records, templates and maps, building, reading and comparing.
#include <cctype>
#include <cstring>

#include "sec_common.h"
#include "sec_crmf.h"
#include "sec_error.h"
#include "sec_extn.h"
#include "sec_name.h"
#include "sec_pki_error.h"
#include "sec_pkcs7.h"
#include "sec_validity.h"
#include "tamsec_osal.h"
#include "x509_received.h"

namespace {

// ---- Templates ------------------------------------------------------------------------------------------------

const ASN_TEMPL_S kDirStrTempl[] = {
    {&stAsnItemTeleTex, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_DIRECTORY_STRING_S, text), 0, nullptr},
    {&stAsnItemPrintable, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_DIRECTORY_STRING_S, text), 0, nullptr},
    {&stAsnItemUniversal, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_DIRECTORY_STRING_S, text), 0, nullptr},
    {&stAsnItemUTF8Str, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_DIRECTORY_STRING_S, text), 0, nullptr},
    {&stAsnItemBMPStr, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_DIRECTORY_STRING_S, text), 0, nullptr},
};

// The row order is the choice number: 0 is IA5String and 1 is DirectoryString.
// X509_createPKCS9StrAttrTypeAndValue writes these numbers into choiceId, and attributesEqual and
// textOfAttribute test them, so moving a row means changing all three.
const ASN_TEMPL_S kPkcs9Templ[] = {
    {&stAsnItemIA5Str, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS9_STRING_S, u), 0, nullptr},
    {&X509_DIRECTORY_STRING_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(PKCS9_STRING_S, u), 0, nullptr},
};

// ANY targets of the attribute maps.
const ASN_TEMPL_S kX520Any = {&X520_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
// Offset 0 with ASN_POINTER makes the ANY slot itself the pointer to the value. For a mapped type,
// the void* in an attribute must therefore be cast to exactly the structure named by its row's
// item.
const ASN_TEMPL_S kDirStrAny = {&X509_DIRECTORY_STRING_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kPrintableAny = {&stAsnItemPrintable, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kIA5Any = {&stAsnItemIA5Str, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kPkcs9Any = {&PKCS9_STRING_S_Item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kUTF8Any = {&stAsnItemUTF8Str, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
// The values of the certificate-request controls and registration information.
const ASN_TEMPL_S kPubInfoAny = {&CRMF_PUBLICATION_INFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kArchiveOptsAny = {&CRMF_ARCHIVE_OPTS_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kCertIdAny = {&CRMF_CERT_ID_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kPubKeyInfoAny = {&SEC_PUBKEY_INFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kCertRequestAny = {&CRMF_CERT_REQ_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

// SET OF value types of Attribute values.
#define SET_OF(name, element)                                                                    \
    const ASN_TEMPL_S name##Element = {&(element), 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr}; \
    const ASN_ITEM_S name##Item = {&name##Element, &g_stAsnFuncSetOf, 0, 0x20, 17, 1, sizeof(SEC_List_S)}; \
    const ASN_TEMPL_S name##Any = {&name##Item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr}

// Each use defines three constants. kSetOfGenTime, for example, yields kSetOfGenTimeElement,
// kSetOfGenTimeItem and kSetOfGenTimeAny: the element, the SET OF around it (universal tag 17),
// and the pointer template that SEC_ATTR_S_ASNANY_map refers to.
SET_OF(kSetOfGenTime, stAsnItemGenTime);
SET_OF(kSetOfDirStr, X509_DIRECTORY_STRING_S_item);
SET_OF(kSetOfPrintable, stAsnItemPrintable);
SET_OF(kSetOfBMP, stAsnItemBMPStr);
SET_OF(kSetOfOcts, stAsnItemOct);
SET_OF(kSetOfOid, stAsnItemOid);
SET_OF(kSetOfInt, stAsnItemInt);
SET_OF(kSetOfTime, SEC_TIME_S_item);
SET_OF(kSetOfSignerInfo, PKCS7_SIGNER_INFO_S_item);
SET_OF(kSetOfExtensions, SeqOf_SEC_EXTN_S_item);

// The ANY items below need the row counts of the maps, and the static_asserts after each map tie
// these numbers to the arrays. A new row must raise the count here or the build stops. The type
// limits a map to 255 rows.
constexpr uint8_t kAtvRows = 34;
constexpr uint8_t kAttrRows = 22;

// One element template serves both the SET OF that forms an RDN and the plain SEQUENCE OF
// attributes, because only the list around the attribute differs.
const ASN_TEMPL_S kAtvElement = {&SEC_ATTR_TYPE_AND_VALUE_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kRdnElement = {&SetOf_SEC_ATTR_TYPE_AND_VALUE_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
// A name is a CHOICE with a single alternative, the RDN sequence, which is why X509_createDN sets
// choiceId to 0.
const ASN_TEMPL_S kNameTempl[] = {
    {&SeqOf_SetOf_SEC_ATTR_TYPE_AND_VALUE_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(SEC_NAME_S, rdnSequence), 0,
     nullptr},
};

// The attribute types whose value is a DirectoryString name (the X520 name types).
constexpr SEC_CID kNameTypes[] = {CID_AT_NAME,         CID_AT_SURNAME,          CID_AT_GIVENNAME,
                                  CID_AT_INITIALS,     CID_AT_GENERATIONQUALIFIER, CID_AT_COMMONNAME,
                                  CID_AT_LOCALITYNAME, CID_AT_STATEORPROVINCENAME, CID_AT_ORGANIZATIONNAME,
                                  CID_AT_ORGANIZATIONALUNITNAME, CID_AT_TITLE, CID_AT_PSEUDONYM};

// Decides both how X509_createAttrTypeAndValue builds a value and how textOfAttribute reads it, so
// a type added to kNameTypes changes both sides together. Its value must then really be stored as
// a directory string, since the readers cast without a further check.
bool isNameType(SEC_CID cid) {
    for (SEC_CID t : kNameTypes) {
        if (t == cid) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

// The position of a row in kDirStrTempl becomes choiceId, and the code compares that number
// directly with the X509_STRING_ constants 0 to 4. Rows and constants must stay in the same order.
const ASN_ITEM_S X509_DIRECTORY_STRING_S_item = {kDirStrTempl, &g_stAsnFuncChoice, 0, 0x20, 0, 5,
                                                 sizeof(X509_DIRECTORY_STRING_S)};
// Shares the template of X509_DIRECTORY_STRING_S, whose offsets are taken from that structure, so
// the two need the same layout. attributesEqual relies on this too when it hands X520_NAME_S
// values to dirStrEqual.
const ASN_ITEM_S X520_NAME_S_item = {kDirStrTempl, &g_stAsnFuncChoice, 0, 0x20, 0, 5, sizeof(X520_NAME_S)};
const ASN_ITEM_S PKCS9_STRING_S_Item = {kPkcs9Templ, &g_stAsnFuncChoice, 0, 0x20, 0, 2, sizeof(PKCS9_STRING_S)};

// The row chosen by the attribute's OID fixes the type behind the value pointer. Adding a row also
// makes keptAsItCame answer false for that OID, so attributesEqual then needs a branch for it:
// without one the type reaches the default case, and two identical attributes compare as
// different.
ASN_ANY_MAP_S SEC_ATTR_TYPE_AND_VALUE_S_ASNANY_map[] = {
    {{SEC_getOID(CID_AT_NAME)}, &kX520Any},
    {{SEC_getOID(CID_AT_SURNAME)}, &kX520Any},
    {{SEC_getOID(CID_AT_GIVENNAME)}, &kX520Any},
    {{SEC_getOID(CID_AT_INITIALS)}, &kX520Any},
    {{SEC_getOID(CID_AT_GENERATIONQUALIFIER)}, &kX520Any},
    {{SEC_getOID(CID_AT_COMMONNAME)}, &kX520Any},
    {{SEC_getOID(CID_AT_LOCALITYNAME)}, &kX520Any},
    {{SEC_getOID(CID_AT_STATEORPROVINCENAME)}, &kX520Any},
    {{SEC_getOID(CID_AT_ORGANIZATIONNAME)}, &kX520Any},
    {{SEC_getOID(CID_AT_ORGANIZATIONALUNITNAME)}, &kX520Any},
    {{SEC_getOID(CID_AT_TITLE)}, &kX520Any},
    {{SEC_getOID(CID_AT_PSEUDONYM)}, &kX520Any},
    {{SEC_getOID(CID_AT_STREETADDRESS)}, &kX520Any},
    {{SEC_getOID(CID_AT_BUSINESSCATEGORY)}, &kX520Any},
    {{SEC_getOID(CID_AT_POSTALCODE)}, &kX520Any},
    {{SEC_getOID(CID_JD_LOCALITYNAME)}, &kX520Any},
    {{SEC_getOID(CID_JD_STATEORPROVINCENAME)}, &kX520Any},
    {{SEC_getOID(CID_AT_SERIALNUMBER)}, &kPrintableAny},
    {{SEC_getOID(CID_AT_DNQUALIFIER)}, &kPrintableAny},
    {{SEC_getOID(CID_AT_COUNTRYNAME)}, &kPrintableAny},
    {{SEC_getOID(CID_JD_COUNTRYNAME)}, &kPrintableAny},
    {{SEC_getOID(CID_DOMAINCOMPONENT)}, &kIA5Any},
    {{SEC_getOID(CID_EMAILADDRESS)}, &kIA5Any},
    {{SEC_getOID(CID_UNSTRUCTURED_NAME)}, &kPkcs9Any},
    {{SEC_getOID(CID_UNSTRUCTURED_ADDRESS)}, &kDirStrAny},
    {{SEC_getOID(CID_REGCTRL_REGTOKEN)}, &kUTF8Any},
    {{SEC_getOID(CID_REGCTRL_AUTHENTICATOR)}, &kUTF8Any},
    {{SEC_getOID(CID_REGINFO_UTF8PAIRS)}, &kUTF8Any},
    {{SEC_getOID(CID_REGCTRL_PKIPUBLICATIONINFO)}, &kPubInfoAny},
    {{SEC_getOID(CID_REGCTRL_PKIARCHIVEOPTIONS)}, &kArchiveOptsAny},
    {{SEC_getOID(CID_REGCTRL_OLDCERTID)}, &kCertIdAny},
    {{SEC_getOID(CID_REGCTRL_PROTOCOLENCRKEY)}, &kPubKeyInfoAny},
    {{SEC_getOID(CID_REGINFO_CERTREQ)}, &kCertRequestAny},
    // Any other attribute (description, organizationIdentifier, ...) is kept as it came.
    {{&g_stAsnAnyOtherKey}, &AsnAnyTlv_any_templ},
};
// Adding or dropping a row without changing kAtvRows would make the item describe a table of
// another length than the array has.
static_assert(sizeof(SEC_ATTR_TYPE_AND_VALUE_S_ASNANY_map) / sizeof(ASN_ANY_MAP_S) == kAtvRows, "rows");

// Attributes here carry a set of values, so each row leads to a SET OF list and not to a single
// value as in the map above. This map has no row for other types.
ASN_ANY_MAP_S SEC_ATTR_S_ASNANY_map[] = {
    {{SEC_getOID(CID_PDA_DATEOFBIRTH)}, &kSetOfGenTimeAny},
    {{SEC_getOID(CID_PDA_PLACEOFBIRTH)}, &kSetOfDirStrAny},
    {{SEC_getOID(CID_CHALLENGE_PWD_ATTR)}, &kSetOfDirStrAny},
    {{SEC_getOID(CID_PDA_GENDER)}, &kSetOfPrintableAny},
    {{SEC_getOID(CID_PDA_COUNTRYOFCITIZENSHIP)}, &kSetOfPrintableAny},
    {{SEC_getOID(CID_PDA_COUNTRYOFRESIDENCE)}, &kSetOfPrintableAny},
    {{SEC_getOID(CID_MESSAGETYPE)}, &kSetOfPrintableAny},
    {{SEC_getOID(CID_TRANSID)}, &kSetOfPrintableAny},
    {{SEC_getOID(CID_PKISTATUS)}, &kSetOfPrintableAny},
    {{SEC_getOID(CID_FAILINFO)}, &kSetOfPrintableAny},
    {{SEC_getOID(CID_FRIENDLYNAME)}, &kSetOfBMPAny},
    {{SEC_getOID(CID_LOCALKEYID)}, &kSetOfOctsAny},
    {{SEC_getOID(CID_PKCS9_AT_MESSAGEDIGEST)}, &kSetOfOctsAny},
    {{SEC_getOID(CID_PKCS9_AT_RANDOMNONCE)}, &kSetOfOctsAny},
    {{SEC_getOID(CID_RECIPIENTNONCE)}, &kSetOfOctsAny},
    {{SEC_getOID(CID_SENDERNONCE)}, &kSetOfOctsAny},
    {{SEC_getOID(CID_PKCS9_AT_CONTENTTYPE)}, &kSetOfOidAny},
    {{SEC_getOID(CID_PKCS9_AT_SEQUENCENUMBER)}, &kSetOfIntAny},
    {{SEC_getOID(CID_PKCS9_AT_SIGNINGTIME)}, &kSetOfTimeAny},
    {{SEC_getOID(CID_PKCS9_AT_COUNTERSIGNATURE)}, &kSetOfSignerInfoAny},
    {{SEC_getOID(CID_EXTENSIONREQUEST)}, &kSetOfExtensionsAny},
    {{SEC_getOID(CID_EXTENSIONREQ)}, &kSetOfExtensionsAny},
};
static_assert(sizeof(SEC_ATTR_S_ASNANY_map) / sizeof(ASN_ANY_MAP_S) == kAttrRows, "rows");

}  // extern "C"

namespace {
// The size is that of a pointer because the field this item describes holds only the address of
// the value; the structure behind it depends on the row.
const ASN_ITEM_S kAtvAnyItem = {SEC_ATTR_TYPE_AND_VALUE_S_ASNANY_map, &g_stAsnFuncAsnAny, 0, 0, 0, kAtvRows,
                                sizeof(void*)};
const ASN_ITEM_S kAttrAnyItem = {SEC_ATTR_S_ASNANY_map, &g_stAsnFuncAsnAny, 0, 0, 0, kAttrRows, sizeof(void*)};
// The second offset in the value row names the field whose OID selects the map row. The type
// stands before the value, as in the encoded SEQUENCE, so it is known by the time the value has to
// be interpreted.
const ASN_TEMPL_S kAtvTemplFull[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(SEC_ATTR_TYPE_AND_VALUE_S, type), 0, nullptr},
    {&kAtvAnyItem, 0, ASN_UNTAGGED, ASN_ANY_BY_OID, offsetof(SEC_ATTR_TYPE_AND_VALUE_S, value),
     offsetof(SEC_ATTR_TYPE_AND_VALUE_S, type), nullptr},
};
// Works as the template above does, but selects from the SET OF map, so values points to a list
// even when the attribute has one value.
const ASN_TEMPL_S kAttrTemplFull[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(SEC_ATTR_S, type), 0, nullptr},
    {&kAttrAnyItem, 0, ASN_UNTAGGED, ASN_ANY_BY_OID, offsetof(SEC_ATTR_S, values), offsetof(SEC_ATTR_S, type), nullptr},
};
}  // namespace

extern "C" {

// In these items 16 is the universal tag of SEQUENCE and 17 that of SET, with 0x20 as the
// constructed bit. The CHOICE items carry 0 because a CHOICE has no tag of its own and shows that
// of the chosen alternative.
const ASN_ITEM_S SEC_ATTR_TYPE_AND_VALUE_S_item = {kAtvTemplFull, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                                   sizeof(SEC_ATTR_TYPE_AND_VALUE_S)};
const ASN_ITEM_S SetOf_SEC_ATTR_TYPE_AND_VALUE_S_item = {&kAtvElement, &g_stAsnFuncSetOf, 0, 0x20, 17, 1,
                                                         sizeof(SEC_List_S)};
// A distinguished name nests three levels: this SEQUENCE OF holds RDNs, each RDN is a SET OF, and
// each member of that set is a type and value pair. The list nodes met in firstRdn therefore point
// to further lists, not to attributes.
const ASN_ITEM_S SeqOf_SetOf_SEC_ATTR_TYPE_AND_VALUE_S_item = {&kRdnElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                               sizeof(SEC_List_S)};
const ASN_ITEM_S SeqOf_SEC_ATTR_TYPE_AND_VALUE_S_item = {&kAtvElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                         sizeof(SEC_List_S)};
const ASN_ITEM_S SEC_NAME_S_item = {kNameTempl, &g_stAsnFuncChoice, 0, 0x20, 0, 1, sizeof(SEC_NAME_S)};
const ASN_ITEM_S SEC_ATTR_S_item = {kAttrTemplFull, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(SEC_ATTR_S)};

}  // extern "C"

// The position takes four bytes and the pointer after it is aligned to eight, which leaves four
// bytes of padding. The check stops a build in which the pointers would lie elsewhere.
static_assert(offsetof(X509_DIRECTORY_STRING_S, text) == 8 && offsetof(PKCS9_STRING_S, u) == 8 &&
                  offsetof(SEC_NAME_S, rdnSequence) == 8,
              "a CHOICE's value follows its 32-bit position");
static_assert(offsetof(SEC_ATTR_TYPE_AND_VALUE_S, type) == 0 && offsetof(SEC_ATTR_S, type) == 0,
              "attributes lead with their type");

namespace {

// ---- Building ---------------------------------------------------------------------------------------------------

uint32_t maximumLength(SEC_CID cid) {
    // The limits count bytes, not characters, because X509_createDN compares them with strlen. In
    // UTF-8 an accented Latin letter such as U+00C9 takes two of the 64 bytes of a common name.
    switch (cid) {
        case CID_AT_NAME: return 32768;
        case CID_AT_SURNAME: return 40;
        case CID_AT_GIVENNAME:
        case CID_AT_DNQUALIFIER: return 16;
        case CID_AT_INITIALS: return 5;
        case CID_AT_GENERATIONQUALIFIER: return 3;
        case CID_AT_COMMONNAME:
        case CID_AT_ORGANIZATIONNAME:
        case CID_AT_ORGANIZATIONALUNITNAME:
        case CID_AT_TITLE:
        case CID_AT_SERIALNUMBER: return 64;
        case CID_AT_LOCALITYNAME:
        case CID_AT_STATEORPROVINCENAME:
        case CID_AT_PSEUDONYM:
        case CID_DOMAINCOMPONENT:
        case CID_EMAILADDRESS: return 128;
        case CID_AT_COUNTRYNAME: return 2;
        case CID_UNSTRUCTURED_NAME:
        case CID_UNSTRUCTURED_ADDRESS: return 255;
        // Zero doubles as the mark of an unsupported type: X509_createDN asks for a length of at
        // least 1 and at most this value, which no text can then meet.
        default: return 0;
    }
}

// Fills a DirectoryString with the text as alternative stringType (0 to 4); PrintableString and UTF8String
// texts are checked. Takes the text over on success.
int X509_createDirAttrTypeAndValue(uint32_t stringType, X509_DIRECTORY_STRING_S* directoryString, SEC_AsnOcts_S* text) {
    // On any failure the text is left untouched and still belongs to the caller, who has to free
    // it.
    if (stringType > X509_STRING_BMP || directoryString == nullptr || text == nullptr) {
        return -1;
    }
    // The two checks report success differently: SEC_chkPrintableString with 0 and
    // SEC_isValidUTF8String with 1. The remaining alternatives are stored without a look at their
    // bytes.
    if ((stringType == X509_STRING_PRINTABLE && SEC_chkPrintableString(text) != 0) ||
        (stringType == X509_STRING_UTF8 && SEC_isValidUTF8String(text) != 1)) {
        return -1;
    }
    directoryString->choiceId = stringType;
    directoryString->text = text;
    return 0;
}

// On success the new structure owns the text; on null the caller still does. Both callers depend
// on this when they free their copy after a failure.
X509_DIRECTORY_STRING_S* newDirectoryString(uint32_t stringType, SEC_AsnOcts_S* text) {
    auto* dir = static_cast<X509_DIRECTORY_STRING_S*>(ASN_Malloc(sizeof(X509_DIRECTORY_STRING_S)));
    if (dir != nullptr && X509_createDirAttrTypeAndValue(stringType, dir, text) != 0) {
        // Only the outer block is released here, since the text was not taken over.
        tamsec_free(dir);
        dir = nullptr;
    }
    return dir;
}

// ---- Comparison ----------------------------------------------------------------------------------------------

bool sameIgnoringCase(const uint8_t* a, const uint8_t* b, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        // std::tolower is defined only for values of unsigned char and EOF, which the uint8_t
        // elements meet even for bytes from 0x80 up.
        if (std::tolower(a[i]) != std::tolower(b[i])) {
            return false;
        }
    }
    return true;
}

// A missing operand makes the result false, even when both are missing, so two absent values do
// not count as equal.
bool bytesEqual(const SEC_AsnOcts_S* a, const SEC_AsnOcts_S* b) {
    return a != nullptr && b != nullptr && SEC_cmpAsnOcts(a, b) == 0;
}

// Unlike preparedEqual this folds case byte by byte and keeps every space, so "a b" and "a  b"
// differ already by their length.
bool caseInsensitiveEqual(const SEC_AsnOcts_S* a, const SEC_AsnOcts_S* b) {
    return a != nullptr && b != nullptr && a->uiLength == b->uiLength && a->pucData != nullptr &&
           b->pucData != nullptr && sameIgnoringCase(a->pucData, b->pucData, a->uiLength);
}

// ---- Prepared comparison -------------------------------------------------------------------------------------
// Directory strings compare as RFC 5280 (section 7.1) asks through RFC 4518: whatever string type each side was
// written in, characters that carry nothing are left out, white space is SPACE, case is folded, and leading,
// trailing and repeated spaces do not count. A CA that moved from PrintableString to UTF8String, or wrote a name
// in another case, still issues the same name.

constexpr uint32_t kSpace = 0x20;

// Code points of text written in string type type (the choice numbers, 7 for IA5String); false when the bytes
// are not of that form. out has room for text->uiLength code points.
bool decodeText(uint32_t type, const SEC_AsnOcts_S* text, uint32_t* out, uint32_t* count) {
    // Every code point uses up at least one input byte, so the output index cannot pass n and the
    // loops need no bounds check on out.
    const uint8_t* p = text->pucData;
    const uint32_t n = text->uiLength;
    uint32_t at = 0;
    switch (type) {
        case X509_STRING_TELETEX:  // read as Latin-1, as the issuers that still write it mean it
        case X509_STRING_PRINTABLE:
        case X509_STRING_IA5:
            for (uint32_t i = 0; i < n; ++i) {
                out[at++] = p[i];
            }
            break;
        case X509_STRING_UNIVERSAL:
            // UniversalString uses four bytes per character, most significant first. A length such
            // as 6 would make the last round read past the end, so it is refused before the loop.
            if (n % 4 != 0) {
                return false;
            }
            for (uint32_t i = 0; i < n; i += 4) {
                out[at++] = (uint32_t{p[i]} << 24) | (uint32_t{p[i + 1]} << 16) | (uint32_t{p[i + 2]} << 8) | p[i + 3];
            }
            break;
        case X509_STRING_BMP:
            // BMPString uses two bytes per character, high byte first, so 00 41 becomes 0x41. An
            // odd length would leave half a character and is refused.
            if (n % 2 != 0) {
                return false;
            }
            for (uint32_t i = 0; i < n; i += 2) {
                out[at++] = (uint32_t{p[i]} << 8) | p[i + 1];
            }
            break;
        case X509_STRING_UTF8:
            for (uint32_t i = 0; i < n;) {
                uint32_t c = p[i];
                // The lead byte tells how many continuation bytes follow, from none to three. The
                // value 4 marks a byte that cannot start a character, such as a stray continuation
                // byte.
                uint32_t more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
                // n - i bytes are left including the lead byte, so more must be smaller than that.
                // A lone C3 at the end has more = 1 and n - i = 1 and is refused before p[i + 1]
                // is read.
                if (more == 4 || more >= n - i) {
                    return false;
                }
                // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one,
                // two or three followers. For C3 89 this leaves 3, and the loop then forms (3 <<
                // 6) | 9 = 0xC9.
                c = more == 0 ? c : c & (0x3F >> more);
                for (uint32_t k = 1; k <= more; ++k) {
                    if ((p[i + k] & 0xC0) != 0x80) {
                        return false;
                    }
                    c = (c << 6) | (p[i + k] & 0x3F);
                }
                out[at++] = c;
                i += more + 1;
            }
            break;
        default:
            // An unknown type is a failure and not an empty text, so preparedText returns null and
            // the values count as different.
            return false;
    }
    *count = at;
    return true;
}

// RFC 4518 section 2.2: 0 for a code point mapped to nothing, SPACE for white space, else the code point.
uint32_t mapped(uint32_t c) {
    // White space has to be tested first: 0x09 to 0x0D and 0x85 also lie inside the control ranges
    // below and would otherwise vanish, joining the words on either side instead of separating
    // them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
        c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000) {
        return kSpace;
    }
    // Control characters, the soft hyphen, zero-width and direction marks, variation selectors and
    // the byte order mark are dropped, so a name with an invisible U+200B inside a word compares
    // equal to the one without it.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x34F || c == 0x1806 ||
        (c >= 0x180B && c <= 0x180E) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2060 && c <= 0x2064) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFFC) {
        return 0;
    }
    return c;
}

// Simple case folding of the Latin, Greek and Cyrillic letters.
uint32_t folded(uint32_t c) {
    // In these blocks the small letter lies 0x20 above the capital, so 'A' 0x41 becomes 0x61 and
    // 0x410 becomes 0x430. 0xD7 is the multiplication sign and 0x3A2 is unassigned, so neither has
    // a small form.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    // The Cyrillic capitals before 0x410 have their small letters 0x50 higher: 0x401 becomes
    // 0x451.
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    if (c == 0x130) {
        return 'i';
    }
    // The small form of this letter lies in Latin-1, outside the neighbouring pairs treated below.
    if (c == 0x178) {
        return 0xFF;
    }
    // The final sigma is folded to the ordinary small sigma, which is also what the capital 0x3A3
    // becomes, so all three forms agree.
    if (c == 0x3C2) {
        return 0x3C3;
    }
    // Extended Latin letters mostly come in pairs of capital and small, but the parity of the
    // capital changes between ranges: 0x100 pairs with 0x101, while 0x139 pairs with 0x13A. The
    // gaps at 0x138 and 0x149 are letters without a partner here.
    bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((evenUpper && c % 2 == 0) || (oddUpper && c % 2 == 1)) {
        return c + 1;
    }
    return c;
}

// A text of string type type prepared for comparison (a new block of *count code points), or null when the
// bytes are not of their type or memory is short.
uint32_t* preparedText(uint32_t type, const SEC_AsnOcts_S* text, uint32_t* count) {
    // Null data is accepted only with length 0, as an empty text. The length limit is applied
    // before the length enters the size calculation.
    if (text == nullptr || (text->pucData == nullptr && text->uiLength != 0) ||
        text->uiLength > SEC_getMaxMovraBuffSize()) {
        return nullptr;
    }
    // The extra element keeps the request above zero bytes for an empty text, so that null can
    // mean failure alone. The caller owns the returned block.
    auto* out = static_cast<uint32_t*>(ASN_Malloc((text->uiLength + 1) * sizeof(uint32_t)));
    uint32_t decoded = 0;
    if (out == nullptr || !decodeText(type, text, out, &decoded)) {
        tamsec_free(out);
        return nullptr;
    }
    // The result is written over the decoded input. That works because at never runs ahead of i: a
    // space is written only after at least one input space was skipped, which leaves room for it.
    uint32_t at = 0;
    bool pendingSpace = false;
    for (uint32_t i = 0; i < decoded; ++i) {
        uint32_t c = folded(mapped(out[i]));
        if (c == 0) {
            continue;
        }
        if (c == kSpace) {
            // A space is only remembered, and written when another character follows. Leading ones
            // are forgotten because at is still 0, runs shrink to one, and trailing ones are never
            // written: "  ACME   Corp " becomes "acme corp".
            pendingSpace = at > 0;
            continue;
        }
        if (pendingSpace) {
            out[at++] = kSpace;
            pendingSpace = false;
        }
        out[at++] = c;
    }
    *count = at;
    return out;
}

// Each side is decoded by its own type, so "ACME" as PrintableString equals 00 61 00 63 00 6D 00
// 65 as BMPString. If either side cannot be prepared the result is false, even for identical
// bytes.
bool preparedEqual(uint32_t typeA, const SEC_AsnOcts_S* a, uint32_t typeB, const SEC_AsnOcts_S* b) {
    uint32_t countA = 0;
    uint32_t countB = 0;
    uint32_t* x = preparedText(typeA, a, &countA);
    uint32_t* y = preparedText(typeB, b, &countB);
    // Two texts that are empty after preparation are equal; in that case the count test alone
    // decides and memcmp is not called.
    bool equal = x != nullptr && y != nullptr && countA == countB &&
                 (countA == 0 || std::memcmp(x, y, countA * sizeof(uint32_t)) == 0);
    tamsec_free(x);
    tamsec_free(y);
    return equal;
}

// The range test keeps a choice number outside the five alternatives from reaching decodeText,
// where 7 would be read as IA5String.
bool dirStrEqual(const X509_DIRECTORY_STRING_S* a, const X509_DIRECTORY_STRING_S* b) {
    return a != nullptr && b != nullptr && a->choiceId <= X509_STRING_BMP && b->choiceId <= X509_STRING_BMP &&
           preparedEqual(a->choiceId, a->text, b->choiceId, b->text);
}

// The string type of a kept TLV's tag, or -1 for a value that is no directory string.
int32_t stringTypeOfTag(uint8_t tag) {
    // These are the universal ASN.1 tags of the five DirectoryString alternatives. IA5String, tag
    // 0x16, is not one of them, so such a value is compared byte for byte.
    switch (tag) {
        case 0x14: return X509_STRING_TELETEX;
        case 0x13: return X509_STRING_PRINTABLE;
        case 0x1C: return X509_STRING_UNIVERSAL;
        case 0x0C: return X509_STRING_UTF8;
        case 0x1E: return X509_STRING_BMP;
        default: return -1;
    }
}

// Values of attribute types outside the map are kept whole: a directory string among them compares prepared,
// anything else byte for byte.
bool keptValuesEqual(const SEC_AsnOcts_S* a, const SEC_AsnOcts_S* b) {
    if (a == nullptr || b == nullptr || a->pucData == nullptr || b->pucData == nullptr) {
        return false;
    }
    size_t contentA = 0;
    size_t contentB = 0;
    bool indefinite = false;
    size_t headerA = movra_received::parseHeader(a->pucData, a->uiLength, &contentA, &indefinite);
    // The header and its content must fill the buffer exactly. With trailing bytes, an indefinite
    // length or a header that cannot be read, the value is not treated as text. This flag is
    // settled before the second parse reuses indefinite.
    bool plainA = headerA != 0 && !indefinite && headerA + contentA == a->uiLength;
    size_t headerB = movra_received::parseHeader(b->pucData, b->uiLength, &contentB, &indefinite);
    bool plainB = headerB != 0 && !indefinite && headerB + contentB == b->uiLength;
    int32_t typeA = plainA ? stringTypeOfTag(a->pucData[0]) : -1;
    int32_t typeB = plainB ? stringTypeOfTag(b->pucData[0]) : -1;
    // Both sides must be directory strings for a prepared comparison. Mixed with any other value,
    // only identical bytes count as equal.
    if (typeA < 0 || typeB < 0) {
        return bytesEqual(a, b);
    }
    // These are views into the kept buffers and must not be freed. For 0C 04 41 43 4D 45 the
    // header is 2 bytes and the content 4, so the view covers the last four bytes, "ACME".
    SEC_AsnOcts_S textA = {static_cast<uint32_t>(contentA), a->pucData + headerA};
    SEC_AsnOcts_S textB = {static_cast<uint32_t>(contentB), b->pucData + headerB};
    return preparedEqual(static_cast<uint32_t>(typeA), &textA, static_cast<uint32_t>(typeB), &textB);
}

// Answers from the map itself, so it follows the choice of the row that typed the value. The
// fallback row is passed over because its key is a marker and not the OID of an attribute.
bool keptAsItCame(const SEC_AsnOcts_S& type) {
    for (const ASN_ANY_MAP_S& row : SEC_ATTR_TYPE_AND_VALUE_S_ASNANY_map) {
        const SEC_AsnOid_S* oid = row.key.oid;
        if (oid != &g_stAsnAnyOtherKey && oid != nullptr && oid->uiLength == type.uiLength &&
            std::memcmp(oid->pucData, type.pucData, type.uiLength) == 0) {
            return false;
        }
    }
    return true;
}

// Covers every type whose map row is kX520Any, which is five more than isNameType knows. A new
// kX520Any row must be added here or to kNameTypes, or attributesEqual will not compare it.
bool isDirectoryNameType(SEC_CID cid) {
    return isNameType(cid) || cid == CID_AT_STREETADDRESS || cid == CID_AT_BUSINESSCATEGORY ||
           cid == CID_AT_POSTALCODE || cid == CID_JD_LOCALITYNAME || cid == CID_JD_STATEORPROVINCENAME;
}

bool attributesEqual(const SEC_ATTR_TYPE_AND_VALUE_S* a, const SEC_ATTR_TYPE_AND_VALUE_S* b) {
    // The types must match before any value is looked at, since the branches below cast both
    // values to the structure that belongs to the type of a.
    if (a == nullptr || b == nullptr || a->value == nullptr || b->value == nullptr ||
        SEC_cmpAsnOcts(&a->type, &b->type) != 0) {
        return false;
    }
    // This test must come before the casts below: outside the map the value is a raw encoding with
    // its tag and length, not a typed structure.
    if (keptAsItCame(a->type)) {
        return keptValuesEqual(static_cast<const SEC_AsnOcts_S*>(a->value), static_cast<const SEC_AsnOcts_S*>(b->value));
    }
    // The OID structure only borrows the bytes of the attribute and needs no release.
    SEC_AsnOid_S oid = {a->type.uiLength, a->type.pucData};
    SEC_CID cid = SEC_getCID(&oid);
    if (isDirectoryNameType(cid)) {
        return dirStrEqual(static_cast<const X520_NAME_S*>(a->value), static_cast<const X520_NAME_S*>(b->value));
    }
    // These pointers are meaningful only for types stored as a bare octet string. The cases for
    // unstructured name and address ignore them and cast the values again.
    const auto* x = static_cast<const SEC_AsnOcts_S*>(a->value);
    const auto* y = static_cast<const SEC_AsnOcts_S*>(b->value);
    switch (cid) {
        case CID_AT_DNQUALIFIER:
        case CID_AT_COUNTRYNAME:
        case CID_JD_COUNTRYNAME:
        case CID_AT_SERIALNUMBER:
            // Both sides have the same fixed type, but preparation still levels case and spacing,
            // so "us" equals "US".
            return preparedEqual(X509_STRING_PRINTABLE, x, X509_STRING_PRINTABLE, y);
        case CID_DOMAINCOMPONENT:
        case CID_EMAILADDRESS:
            // Here case alone is ignored, while spaces count and the lengths must agree.
            return caseInsensitiveEqual(x, y);
        case CID_UNSTRUCTURED_NAME: {
            const auto* p = static_cast<const PKCS9_STRING_S*>(a->value);
            const auto* q = static_cast<const PKCS9_STRING_S*>(b->value);
            if (p->choiceId == 0 && q->choiceId == 0) {
                return caseInsensitiveEqual(p->u.ia5String, q->u.ia5String);
            }
            if (p->choiceId == 1 && q->choiceId == 1) {
                return dirStrEqual(p->u.directoryString, q->u.directoryString);
            }
            // One side is IA5String and the other a DirectoryString. They are sorted out by choice
            // number so that the comparison below needs to be written only once, whichever side
            // came first.
            const PKCS9_STRING_S* ia5 = p->choiceId == 0 ? p : q;
            const PKCS9_STRING_S* dir = p->choiceId == 0 ? q : p;
            return dir->choiceId == 1 && dir->u.directoryString != nullptr &&
                   dir->u.directoryString->choiceId <= X509_STRING_BMP &&
                   preparedEqual(X509_STRING_IA5, ia5->u.ia5String, dir->u.directoryString->choiceId,
                                 dir->u.directoryString->text);
        }
        case CID_UNSTRUCTURED_ADDRESS:
            return dirStrEqual(static_cast<const X509_DIRECTORY_STRING_S*>(a->value),
                               static_cast<const X509_DIRECTORY_STRING_S*>(b->value));
        default:
            // A mapped type without a rule above, such as the certificate request controls, never
            // compares as equal.
            return false;
    }
}

// 0 when the RDNs hold equal attributes pairwise in order, 1 when not, 0x73010021 for null or different counts.
uint32_t x509_compareRelativeDistName(const SEC_List_S* a, const SEC_List_S* b) {
    // Callers only test for a nonzero result, so a different number of attributes counts as a
    // mismatch to them just as an unequal attribute does.
    if (a == nullptr || b == nullptr || a->count != b->count) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const SEC_ListNode_S* x = a->first;
    const SEC_ListNode_S* y = b->first;
    uint16_t matched = 0;
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
        if (!attributesEqual(static_cast<const SEC_ATTR_TYPE_AND_VALUE_S*>(x->data),
                             static_cast<const SEC_ATTR_TYPE_AND_VALUE_S*>(y->data))) {
            return 1;
        }
        ++matched;
    }
    // The loop ends with the shorter chain, so the number of pairs seen is checked against the
    // stated count. Two empty RDNs match with 0 pairs.
    return matched == static_cast<uint16_t>(a->count) ? 0 : 1;
}

// The name itself must not be null. A missing RDN sequence counts as an empty one, here and in
// firstRdn, so the two helpers agree for a name without content.
int32_t rdnCount(const SEC_NAME_S* name) {
    return name->rdnSequence != nullptr ? name->rdnSequence->count : 0;
}

const SEC_ListNode_S* firstRdn(const SEC_NAME_S* name) {
    return name->rdnSequence != nullptr ? name->rdnSequence->first : nullptr;
}

// ---- Reading --------------------------------------------------------------------------------------------------

SEC_AsnOcts_S* textOfDirectoryString(const X509_DIRECTORY_STRING_S* dir, uint32_t* stringType) {
    // stringType is written only when the choice is valid, so callers should not read it after a
    // null result. The text returned still belongs to the directory string and must not be freed.
    if (dir == nullptr || dir->choiceId > X509_STRING_BMP) {
        return nullptr;
    }
    *stringType = dir->choiceId;
    return dir->text;
}

// cid has to be the attribute's own type, because it alone decides how the value pointer is cast.
// The result points into the attribute and lives only as long as it does.
SEC_AsnOcts_S* textOfAttribute(const SEC_ATTR_TYPE_AND_VALUE_S* attribute, SEC_CID cid, uint32_t* stringType) {
    if (attribute->value == nullptr) {
        return nullptr;
    }
    if (isNameType(cid) || cid == CID_UNSTRUCTURED_ADDRESS) {
        return textOfDirectoryString(static_cast<const X509_DIRECTORY_STRING_S*>(attribute->value), stringType);
    }
    switch (cid) {
        case CID_AT_DNQUALIFIER:
        case CID_AT_COUNTRYNAME:
        case CID_AT_SERIALNUMBER:
            *stringType = X509_STRING_PRINTABLE;
            return static_cast<SEC_AsnOcts_S*>(attribute->value);
        case CID_DOMAINCOMPONENT:
        case CID_EMAILADDRESS:
            *stringType = X509_STRING_IA5;
            return static_cast<SEC_AsnOcts_S*>(attribute->value);
        case CID_UNSTRUCTURED_NAME: {
            const auto* p = static_cast<const PKCS9_STRING_S*>(attribute->value);
            // The IA5String alternative has no inner choice number to report, so its type is set
            // here; the other alternative takes it from the directory string inside.
            if (p->choiceId == 0) {
                *stringType = X509_STRING_IA5;
                return p->u.ia5String;
            }
            return p->choiceId == 1 ? textOfDirectoryString(p->u.directoryString, stringType) : nullptr;
        }
        default:
            return nullptr;
    }
}

SEC_CID typeOf(const SEC_ATTR_TYPE_AND_VALUE_S* attribute) {
    SEC_AsnOid_S oid = {attribute->type.uiLength, attribute->type.pucData};
    return SEC_getCID(&oid);
}

}  // namespace

extern "C" {

SEC_AsnOcts_S* x509_setStringToAsnOcts(uint32_t length, const char* text) {
    // Accepts 1 to 102400 bytes. The text is taken by length, so it needs no terminating zero.
    if (text == nullptr || length == 0 || length > 102400) {
        return nullptr;
    }
    // The cast only fits the text into a source structure for the duplication; the caller gets a
    // new block to free.
    SEC_AsnOcts_S source = {length, reinterpret_cast<uint8_t*>(const_cast<char*>(text))};
    return SEC_dupAsnOcts(&source);
}

void x509_freePKCS9Str(PKCS9_STRING_S* value) {
    AllFree(value, &PKCS9_STRING_S_Item, 0);
}

PKCS9_STRING_S* X509_createPKCS9StrAttrTypeAndValue(uint32_t stringType, uint32_t length, const char* text) {
    // Allowed are the five DirectoryString types and IA5String, so the unused numbers 5 and 6 are
    // refused.
    if (stringType > X509_STRING_BMP && stringType != X509_STRING_IA5) {
        return nullptr;
    }
    SEC_AsnOcts_S* copy = x509_setStringToAsnOcts(length, text);
    auto* value = static_cast<PKCS9_STRING_S*>(ASN_Malloc(sizeof(PKCS9_STRING_S)));
    // Both allocations are made before either is checked, so whichever succeeded is released when
    // the other failed.
    if (copy == nullptr || value == nullptr) {
        SEC_freeAsnOcts(copy);
        tamsec_free(value);
        return nullptr;
    }
    if (stringType == X509_STRING_IA5) {
        if (SEC_checkIA5String(copy) != 0) {
            SEC_freeAsnOcts(copy);
            tamsec_free(value);
            return nullptr;
        }
        value->choiceId = 0;
        value->u.ia5String = copy;
        return value;
    }
    value->choiceId = 1;
    // From here the copy belongs to the directory string, unless the call fails; then it is still
    // ours and is freed below.
    value->u.directoryString = newDirectoryString(stringType, copy);
    if (value->u.directoryString == nullptr) {
        SEC_freeAsnOcts(copy);
        tamsec_free(value);
        return nullptr;
    }
    return value;
}

SEC_ATTR_TYPE_AND_VALUE_S* X509_createAttrTypeAndValue(uint32_t cid, uint32_t stringType, uint32_t length,
                                                       const char* text) {
    // The accepted types are tested by number, so this range depends on the numbering of the CID
    // constants. A cid that passes but matches no branch below leaves value null and is refused as
    // well.
    if (length == 0 || text == nullptr || !((cid >= 156 && cid <= 172) || cid == 305 || cid == 306)) {
        return nullptr;
    }
    const SEC_AsnOid_S* oid = SEC_getOID(cid);
    if (oid == nullptr) {
        return nullptr;
    }
    void* value = nullptr;
    const ASN_ITEM_S* valueItem = nullptr;
    // The PKCS #9 builder makes its own copy of the text, which is why this case stays apart from
    // the shared copy in the other branch.
    if (cid == CID_UNSTRUCTURED_NAME) {
        value = X509_createPKCS9StrAttrTypeAndValue(stringType, length, text);
        valueItem = &PKCS9_STRING_S_Item;
    } else {
        SEC_AsnOcts_S* copy = x509_setStringToAsnOcts(length, text);
        if (copy == nullptr) {
            return nullptr;
        }
        if (isNameType(cid) || cid == CID_UNSTRUCTURED_ADDRESS) {
            value = newDirectoryString(stringType, copy);
            valueItem = &X509_DIRECTORY_STRING_S_item;
        } else if (cid == CID_AT_DNQUALIFIER || cid == CID_AT_SERIALNUMBER || cid == CID_AT_COUNTRYNAME) {
            // These types exist only as PrintableString, so any other stringType is refused and
            // not converted. A country must be exactly two bytes long: "DE" passes, "DEU" does
            // not.
            bool ok = stringType == X509_STRING_PRINTABLE && SEC_chkPrintableString(copy) == 0 &&
                      (cid != CID_AT_COUNTRYNAME || length == 2);
            value = ok ? copy : nullptr;
            valueItem = &stAsnItemPrintable;
        } else if (cid == CID_DOMAINCOMPONENT || cid == CID_EMAILADDRESS) {
            value = stringType == X509_STRING_IA5 && SEC_checkIA5String(copy) == 0 ? copy : nullptr;
            valueItem = &stAsnItemIA5Str;
        }
        // A null value means no branch took the copy over, so it still has to be freed here. When
        // value is set it either is the copy or owns it.
        if (value == nullptr) {
            SEC_freeAsnOcts(copy);
        }
    }
    if (value == nullptr) {
        return nullptr;
    }
    auto* attribute = static_cast<SEC_ATTR_TYPE_AND_VALUE_S*>(ASN_Malloc(sizeof(SEC_ATTR_TYPE_AND_VALUE_S)));
    // Until the OID is copied the attribute is incomplete, so on failure the value is released
    // through valueItem, the item that matches its real structure, and not through the attribute's
    // own template.
    if (attribute == nullptr || SEC_cpyAsnOid(reinterpret_cast<SEC_AsnOid_S*>(&attribute->type), oid) != 0) {
        AllFree(value, valueItem, 0);
        tamsec_free(value);
        tamsec_free(attribute);
        return nullptr;
    }
    attribute->value = value;
    return attribute;
}

void X509_freeAttrTypeAndValue(SEC_ATTR_TYPE_AND_VALUE_S* attribute) {
    if (attribute != nullptr) {
        // AllFree releases what hangs below the attribute; the block itself is freed separately
        // after it, so the order cannot be swapped.
        AllFree(attribute, &SEC_ATTR_TYPE_AND_VALUE_S_item, 0);
        tamsec_free(attribute);
    }
}

void X509_freeName(SEC_NAME_S* name) {
    if (name != nullptr) {
        AllFree(name, &SEC_NAME_S_item, 0);
        tamsec_free(name);
    }
}

SEC_NAME_S* X509_createDN(uint32_t count, const X509_DN_ENTRY_S* entries) {
    // A count of 0 is valid, even without entries, and yields a name with an empty RDN sequence.
    if (count > 65535 || (count != 0 && entries == nullptr)) {
        return nullptr;
    }
    // All string types are checked before anything is allocated, so a bad entry at the end costs
    // no cleanup. Valid are 0 to 4 and 7.
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].stringType > X509_STRING_IA5 || entries[i].stringType == 5 || entries[i].stringType == 6) {
            return nullptr;
        }
    }
    auto* name = static_cast<SEC_NAME_S*>(ASN_Malloc(sizeof(SEC_NAME_S)));
    auto* rdns = static_cast<SEC_List_S*>(ASN_Malloc(sizeof(SEC_List_S)));
    if (name == nullptr || rdns == nullptr) {
        tamsec_free(name);
        tamsec_free(rdns);
        return nullptr;
    }
    AsnListInit(rdns, sizeof(SEC_List_S));
    name->choiceId = 0;
    // The list is attached before the first entry is added, so from here X509_freeName releases
    // everything built so far whenever a later entry fails.
    name->rdnSequence = rdns;
    for (uint32_t i = 0; i < count; ++i) {
        const X509_DN_ENTRY_S& entry = entries[i];
        size_t length = entry.value != nullptr ? std::strlen(entry.value) : 0;
        uint32_t maximum = maximumLength(entry.cid);
        SEC_ATTR_TYPE_AND_VALUE_S* attribute = nullptr;
        // A missing, empty, overlong or unsupported value leaves attribute null, which makes the
        // whole name fail below; entries are not skipped. Country "USA" has length 3 against a
        // maximum of 2 and ends the call.
        if (length >= 1 && length <= maximum) {
            attribute = X509_createAttrTypeAndValue(entry.cid, entry.stringType, static_cast<uint32_t>(length),
                                                    entry.value);
        }
        // Each entry gets an RDN of its own, so names built here have one attribute per RDN, in
        // the order of the entries.
        auto* rdn = static_cast<SEC_List_S*>(attribute != nullptr ? ASN_Malloc(sizeof(SEC_List_S)) : nullptr);
        if (rdn != nullptr) {
            AsnListInit(rdn, sizeof(SEC_ATTR_TYPE_AND_VALUE_S));
        }
        // The attribute has not become part of the RDN on this path, so both are freed one by one.
        // A null attribute also ends up here, because no list was allocated for it.
        if (rdn == nullptr || SEC_LIST_addElement(rdn, attribute, SEC_LIST_POS_END) != 0) {
            X509_freeAttrTypeAndValue(attribute);
            tamsec_free(rdn);
            X509_freeName(name);
            return nullptr;
        }
        if (SEC_LIST_addElement(rdns, rdn, SEC_LIST_POS_END) != 0) {
            // The attribute already belongs to the RDN, so it is freed through the list and must
            // not be freed again by itself.
            AllFree(rdn, &SetOf_SEC_ATTR_TYPE_AND_VALUE_S_item, 0);
            tamsec_free(rdn);
            X509_freeName(name);
            return nullptr;
        }
    }
    return name;
}

SEC_AsnOcts_S* X509_getAttrFromName(uint32_t cid, const SEC_NAME_S* name, uint32_t* stringType) {
    if (name == nullptr || stringType == nullptr || cid >= CID_COUNT || SEC_getOID(cid) == nullptr) {
        return nullptr;
    }
    // Returns the first match from the start of the name, and looks only at the first attribute of
    // each RDN. The text found belongs to the name.
    for (const SEC_ListNode_S* node = firstRdn(name); node != nullptr; node = node->next) {
        const auto* rdn = static_cast<const SEC_List_S*>(node->data);
        // An RDN without a first attribute ends the search with null, even if a later RDN holds
        // the wanted type.
        if (rdn == nullptr || rdn->first == nullptr || rdn->first->data == nullptr) {
            return nullptr;
        }
        const auto* attribute = static_cast<const SEC_ATTR_TYPE_AND_VALUE_S*>(rdn->first->data);
        if (typeOf(attribute) == cid) {
            return textOfAttribute(attribute, cid, stringType);
        }
    }
    return nullptr;
}

// The type of the attribute is not checked, so the caller must pass one whose value is a directory
// string.
SEC_AsnOcts_S* X520_getAttrFromName(const SEC_ATTR_TYPE_AND_VALUE_S* attribute, uint32_t* stringType) {
    if (attribute == nullptr || stringType == nullptr) {
        return nullptr;
    }
    return textOfDirectoryString(static_cast<const X509_DIRECTORY_STRING_S*>(attribute->value), stringType);
}

SEC_ATTR_TYPE_AND_VALUE_S* X509_getAttrFromNameByIndex(const SEC_NAME_S* name, uint32_t index) {
    if (name == nullptr) {
        return nullptr;
    }
    uint32_t at = 0;
    // The index counts RDNs from 0, not attributes, and gives the first attribute of that RDN. An
    // index past the end returns null. The attribute remains part of the name.
    for (const SEC_ListNode_S* node = firstRdn(name); node != nullptr; node = node->next, ++at) {
        if (at == index) {
            const auto* rdn = static_cast<const SEC_List_S*>(node->data);
            return rdn != nullptr && rdn->first != nullptr ? static_cast<SEC_ATTR_TYPE_AND_VALUE_S*>(rdn->first->data)
                                                           : nullptr;
        }
    }
    return nullptr;
}

// Takes the type from the attribute itself, for callers that walk a name by index and do not know
// it beforehand.
SEC_AsnOcts_S* X509_getDataFromAttr(const SEC_ATTR_TYPE_AND_VALUE_S* attribute, uint32_t* stringType) {
    if (attribute == nullptr || stringType == nullptr) {
        return nullptr;
    }
    return textOfAttribute(attribute, typeOf(attribute), stringType);
}

uint8_t* X509_encodeName(SEC_NAME_S* name, uint32_t* length) {
    return AllEncode(name, length, &SEC_NAME_S_item, 0);
}

SEC_NAME_S* X509_decodeName(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<SEC_NAME_S*>(AllDecode(der, length, used, &SEC_NAME_S_item, 0));
}

SEC_NAME_S* SEC_dupName(SEC_NAME_S* name) {
    return static_cast<SEC_NAME_S*>(AllDup(name, &SEC_NAME_S_item, 0));
}

SEC_List_S* SEC_dupRelativeDistinguishedName(SEC_List_S* rdn) {
    return static_cast<SEC_List_S*>(AllDup(rdn, &SetOf_SEC_ATTR_TYPE_AND_VALUE_S_item, 0));
}

// Duplicates only the list of RDNs, without the name structure around it.
SEC_List_S* SEC_dupRDNSequence(SEC_NAME_S* name) {
    if (name == nullptr) {
        return nullptr;
    }
    return static_cast<SEC_List_S*>(AllDup(name->rdnSequence, &SeqOf_SetOf_SEC_ATTR_TYPE_AND_VALUE_S_item, 0));
}

SEC_ATTR_TYPE_AND_VALUE_S* SEC_dupAttributeTypeAndValue(SEC_ATTR_TYPE_AND_VALUE_S* attribute) {
    return static_cast<SEC_ATTR_TYPE_AND_VALUE_S*>(AllDup(attribute, &SEC_ATTR_TYPE_AND_VALUE_S_item, 0));
}

SEC_ATTR_S* SEC_dupAttribute(SEC_ATTR_S* attribute) {
    return static_cast<SEC_ATTR_S*>(AllDup(attribute, &SEC_ATTR_S_item, 0));
}

uint32_t X509_compareName(const SEC_NAME_S* a, const SEC_NAME_S* b) {
    // A different number of RDNs is reported as an invalid argument and not as a mismatch, so
    // callers must treat every nonzero result as different. Two names without RDNs are equal.
    if (a == nullptr || b == nullptr || rdnCount(a) != rdnCount(b)) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const SEC_ListNode_S* x = firstRdn(a);
    const SEC_ListNode_S* y = firstRdn(b);
    for (int32_t i = 0; i < rdnCount(a); ++i, x = x->next, y = y->next) {
        // The count drives the loop, so the null tests catch a chain shorter than its count, and
        // they return before the loop step would follow a null node.
        if (x == nullptr || y == nullptr ||
            x509_compareRelativeDistName(static_cast<const SEC_List_S*>(x->data),
                                         static_cast<const SEC_List_S*>(y->data)) != 0) {
            return SEC_ERR_NAME_MISMATCH;
        }
    }
    return 0;
}

// The RDNs may stand in another order here: each one of a looks for an equal one anywhere in b, so
// C, O, CN matches CN, O, C, which X509_compareName rejects. Within an RDN the order of attributes
// still counts.
uint32_t X509_compareName_ex(const SEC_NAME_S* a, const SEC_NAME_S* b) {
    if (a == nullptr || b == nullptr || rdnCount(a) != rdnCount(b)) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    int32_t found = 0;
    for (const SEC_ListNode_S* x = firstRdn(a); x != nullptr; x = x->next) {
        for (const SEC_ListNode_S* y = firstRdn(b); y != nullptr; y = y->next) {
            if (x509_compareRelativeDistName(static_cast<const SEC_List_S*>(x->data),
                                             static_cast<const SEC_List_S*>(y->data)) == 0) {
                ++found;
                // Stopping at the first match lets each RDN of a add at most 1 to found, so found
                // cannot exceed the count it is compared with below.
                break;
            }
        }
    }
    return found == rdnCount(a) ? 0 : SEC_ERR_NAME_MISMATCH;
}

}  // extern "C"
