// GeneralName: records and items, builders from texts and Names, the iPAddress text conversion, codec,
// comparison and copies.
#include <cstring>

#include "sec_common.h"
#include "sec_error.h"
#include "sec_gen_name.h"
#include "sec_oraddr.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"
#include "x509_extn_internal.h"

namespace {

const ASN_TEMPL_S kPermanentTempl[] = {
    {&stAsnItemUTF8Str, 0, ASN_UNTAGGED, 0, offsetof(X509_PERMANENT_IDENTIFIER_S, identifierValue), 0, nullptr},
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(X509_PERMANENT_IDENTIFIER_S, assigner), 0, nullptr},
};
const ASN_TEMPL_S kPermanentAny = {&X509_PERMANENT_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

const ASN_TEMPL_S kEdiTempl[] = {
    {&X509_DIRECTORY_STRING_S_item, 0, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL,
     offsetof(X509_EDI_PARTYNAME_S, nameAssigner), 0, nullptr},
    {&X509_DIRECTORY_STRING_S_item, 1, ASN_EXPLICIT, ASN_POINTER, offsetof(X509_EDI_PARTYNAME_S, partyName), 0,
     nullptr},
};

constexpr uint32_t kValue = offsetof(SEC_GEN_NAME_S, value);
const ASN_TEMPL_S kGenNameTempl[] = {
    {&SEC_OTHER_NAME_S_item, 0, ASN_IMPLICIT, ASN_POINTER, kValue, 0, nullptr},
    {&stAsnItemIA5Str, 1, ASN_IMPLICIT, ASN_POINTER, kValue, 0, nullptr},
    {&stAsnItemIA5Str, 2, ASN_IMPLICIT, ASN_POINTER, kValue, 0, nullptr},
    {&SEC_OR_ADDR_S_item, 3, ASN_IMPLICIT, ASN_POINTER, kValue, 0, nullptr},
    {&SEC_NAME_S_item, 4, ASN_EXPLICIT, ASN_POINTER, kValue, 0, nullptr},
    {&X509_EDI_PARTYNAME_S_item, 5, ASN_IMPLICIT, ASN_POINTER, kValue, 0, nullptr},
    {&stAsnItemIA5Str, 6, ASN_IMPLICIT, ASN_POINTER, kValue, 0, nullptr},
    {&stAsnItemOct, 7, ASN_IMPLICIT, ASN_POINTER, kValue, 0, nullptr},
    {&stAsnItemOid, 8, ASN_IMPLICIT, ASN_POINTER, kValue, 0, nullptr},
};
const ASN_TEMPL_S kGenNameElement = {&SEC_GEN_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_ITEM_S kOtherNameAnyItem = {SEC_OTHER_NAME_S_ASNANY_map, &g_stAsnFuncAsnAny, 0, 0, 0, 2, sizeof(void*)};
const ASN_TEMPL_S kOtherNameTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(SEC_OTHER_NAME_S, typeId), 0, nullptr},
    {&kOtherNameAnyItem, 0, ASN_EXPLICIT, ASN_ANY_BY_OID, offsetof(SEC_OTHER_NAME_S, value),
     offsetof(SEC_OTHER_NAME_S, typeId), nullptr},
};

}  // namespace

extern "C" {

ASN_ANY_MAP_S SEC_OTHER_NAME_S_ASNANY_map[] = {
    {{SEC_getOID(CID_ON_PERMANENTIDENTIFIER)}, &kPermanentAny},
    // Other types of other-name are kept as they came.
    {{&g_stAsnAnyOtherKey}, &AsnAnyTlv_any_templ},
};

const ASN_ITEM_S X509_PERMANENT_IDENTIFIER_S_item = {kPermanentTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                                     sizeof(X509_PERMANENT_IDENTIFIER_S)};
const ASN_ITEM_S X509_EDI_PARTYNAME_S_item = {kEdiTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                              sizeof(X509_EDI_PARTYNAME_S)};
const ASN_ITEM_S SEC_OTHER_NAME_S_item = {kOtherNameTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(SEC_OTHER_NAME_S)};
const ASN_ITEM_S SEC_GEN_NAME_S_item = {kGenNameTempl, &g_stAsnFuncChoice, 0, 0x20, 0, 9, sizeof(SEC_GEN_NAME_S)};
const ASN_ITEM_S SeqOf_SEC_GEN_NAME_S_item = {&kGenNameElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                              sizeof(SEC_List_S)};

}  // extern "C"

static_assert(offsetof(SEC_GEN_NAME_S, value) == 8, "a CHOICE's value follows its 32-bit position");
static_assert(offsetof(SEC_OTHER_NAME_S, typeId) == 0, "the other-name leads with its type");

namespace {

SEC_GEN_NAME_S* newGeneralName(uint32_t choice, void* value) {
    auto* name = static_cast<SEC_GEN_NAME_S*>(ASN_Malloc(sizeof(SEC_GEN_NAME_S)));
    if (name != nullptr) {
        name->choiceId = choice;
        name->value = value;
    }
    return name;
}

// Reads count dotted decimal bytes (1 to 3 digits, at most 255) from text into octets; false otherwise.
bool dottedBytes(const char* text, size_t length, uint32_t count, uint8_t* octets) {
    uint32_t group = 0;
    uint32_t digits = 0;
    uint32_t value = 0;
    for (size_t i = 0; i <= length; ++i) {
        char c = i < length ? text[i] : '.';
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<uint32_t>(c - '0');
            if (++digits > 3 || value > 255) {
                return false;
            }
        } else if (c == '.') {
            if (digits == 0 || group >= count) {
                return false;
            }
            octets[group++] = static_cast<uint8_t>(value);
            digits = 0;
            value = 0;
        } else {
            return false;
        }
    }
    return group == count;
}

}  // namespace

extern "C" {

int X509_parseIp(const char* text, uint32_t length, uint32_t* values) {
    if (text == nullptr || values == nullptr) {
        return -1;
    }
    // The length may count the terminating NUL.
    size_t used = strnlen(text, length);
    uint8_t octets[4];
    if (!dottedBytes(text, used, 4, octets)) {
        return -1;
    }
    for (int i = 0; i < 4; ++i) {
        values[i] = octets[i];
    }
    return 0;
}

SEC_AsnOcts_S* x509_setIPAddress(const char* text, int isIPv6) {
    if (text == nullptr) {
        return nullptr;
    }
    uint32_t count = isIPv6 != 0 ? 16 : 4;
    uint8_t octets[16];
    if (!dottedBytes(text, strnlen(text, 1025), count, octets)) {
        return nullptr;
    }
    SEC_AsnOcts_S source = {count, octets};
    return SEC_dupAsnOcts(&source);
}

int X509_checkAndSetIPAddress(const char* text, SEC_GEN_NAME_S* generalName) {
    if (text == nullptr || generalName == nullptr) {
        return -1;
    }
    size_t length = strnlen(text, 1025);
    if (length == 0 || length > 1024) {
        return -1;
    }
    size_t dots = 0;
    for (size_t i = 0; i < length; ++i) {
        dots += text[i] == '.' ? 1 : 0;
    }
    if (dots != 3 && dots != 15) {
        return -1;
    }
    // Both forms carry their raw octets: 4 for IPv4, 16 for IPv6, as name matching compares them.
    SEC_AsnOcts_S* octets = x509_setIPAddress(text, dots == 15 ? 1 : 0);
    if (octets == nullptr) {
        return -1;
    }
    generalName->choiceId = SEC_GEN_NAME_IP;
    generalName->value = octets;
    return 0;
}

SEC_GEN_NAME_S* X509_createGeneralName_ex(int32_t kind, const char* text, uint32_t length) {
    if (text == nullptr || length == 0) {
        return nullptr;
    }
    uint32_t choice = 0;
    switch (kind) {
        case X509_GEN_NAME_KIND_RFC822: choice = SEC_GEN_NAME_RFC822; break;
        case X509_GEN_NAME_KIND_DNS: choice = SEC_GEN_NAME_DNS; break;
        case X509_GEN_NAME_KIND_URI: choice = SEC_GEN_NAME_URI; break;
        case X509_GEN_NAME_KIND_IP: {
            SEC_GEN_NAME_S* name = newGeneralName(SEC_GEN_NAME_IP, nullptr);
            if (name != nullptr && X509_checkAndSetIPAddress(text, name) != 0) {
                tamsec_free(name);
                name = nullptr;
            }
            return name;
        }
        default: return nullptr;
    }
    SEC_AsnOcts_S* copy = x509_setStringToAsnOcts(length, text);
    SEC_GEN_NAME_S* name = copy != nullptr ? newGeneralName(choice, copy) : nullptr;
    if (name == nullptr) {
        SEC_freeAsnOcts(copy);
    }
    return name;
}

SEC_GEN_NAME_S* X509_createGenNameFromName(SEC_NAME_S* name) {
    SEC_NAME_S* copy = SEC_dupName(name);
    SEC_GEN_NAME_S* generalName = copy != nullptr ? newGeneralName(SEC_GEN_NAME_DIRECTORY, copy) : nullptr;
    if (generalName == nullptr) {
        X509_freeName(copy);
    }
    return generalName;
}

SEC_GEN_NAME_S* X509Extn_setNameToGeneralName(SEC_NAME_S* name) {
    return X509_createGenNameFromName(name);
}

uint8_t* X509_encodeGeneralName(SEC_GEN_NAME_S* generalName, uint32_t* length) {
    return AllEncode(generalName, length, &SEC_GEN_NAME_S_item, 0);
}

SEC_GEN_NAME_S* X509_decodeGeneralName(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<SEC_GEN_NAME_S*>(AllDecode(der, length, used, &SEC_GEN_NAME_S_item, 0));
}

int X509_compareGeneralName(SEC_GEN_NAME_S* a, SEC_GEN_NAME_S* b) {
    return movra_x509::compareEncodings(a, b, &SEC_GEN_NAME_S_item);
}

void X509_freeGeneralName(SEC_GEN_NAME_S* generalName) {
    if (generalName != nullptr) {
        AllFree(generalName, &SEC_GEN_NAME_S_item, 0);
        tamsec_free(generalName);
    }
}

void X509_freeGeneralNameList(SEC_List_S* generalNames) {
    if (generalNames != nullptr) {
        AllFree(generalNames, &SeqOf_SEC_GEN_NAME_S_item, 0);
        tamsec_free(generalNames);
    }
}

SEC_GEN_NAME_S* SEC_dupGeneralName(SEC_GEN_NAME_S* generalName) {
    return static_cast<SEC_GEN_NAME_S*>(AllDup(generalName, &SEC_GEN_NAME_S_item, 0));
}

SEC_List_S* SEC_dupGeneralNames(SEC_List_S* generalNames) {
    return static_cast<SEC_List_S*>(AllDup(generalNames, &SeqOf_SEC_GEN_NAME_S_item, 0));
}

SEC_OTHER_NAME_S* SEC_dupOther_Name(SEC_OTHER_NAME_S* otherName) {
    return static_cast<SEC_OTHER_NAME_S*>(AllDup(otherName, &SEC_OTHER_NAME_S_item, 0));
}

X509_EDI_PARTYNAME_S* SEC_dupEDIPartyName(X509_EDI_PARTYNAME_S* ediPartyName) {
    return static_cast<X509_EDI_PARTYNAME_S*>(AllDup(ediPartyName, &X509_EDI_PARTYNAME_S_item, 0));
}

X509_PERMANENT_IDENTIFIER_S* SEC_dupPermanentIdentifier(X509_PERMANENT_IDENTIFIER_S* identifier) {
    return static_cast<X509_PERMANENT_IDENTIFIER_S*>(AllDup(identifier, &X509_PERMANENT_IDENTIFIER_S_item, 0));
}

SEC_List_S* SEC_dupRelativeDistinguishedNames(SEC_List_S* rdn) {
    return SEC_dupRelativeDistinguishedName(rdn);
}

}  // extern "C"

// ---- Shared helpers ------------------------------------------------------------------------------------------

namespace movra_x509 {

namespace {
constexpr size_t kMaxOidText = 8388608;
constexpr uint32_t kMaxArc = 2147483646U;
}  // namespace

SEC_AsnOcts_S* x509_BuildOID(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    size_t length = strnlen(text, kMaxOidText + 1);
    if (length == 0 || length > kMaxOidText) {
        return nullptr;
    }
    SEC_OID_ARCS_S arcs = {nullptr, 0};
    SEC_OID_ARC_NODE_S* tail = nullptr;
    bool ok = true;
    uint32_t count = 0;
    size_t i = 0;
    while (ok && i <= length) {
        // One arc: digits up to the next dot or the end; an empty arc or any other character fails.
        uint64_t value = 0;
        size_t digits = 0;
        while (i < length && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<uint64_t>(text[i] - '0');
            ok = ok && value <= kMaxArc;
            ++digits;
            ++i;
        }
        if (digits == 0 || (i < length && text[i] != '.') || (i + 1 == length && text[i] == '.')) {
            ok = false;
            break;
        }
        ++i;
        if (!ok) {
            break;
        }
        if (count++ == 0) {
            arcs.ulFirst = value;
            ok = value <= 2;
            continue;
        }
        SEC_OID_ARC_NODE_S* node = nullptr;
        if (tamsec_malloc(reinterpret_cast<void**>(&node), sizeof(SEC_OID_ARC_NODE_S)) != 0 || node == nullptr) {
            sec_pki_movra_error_push();
            ok = false;
            break;
        }
        node->pstNext = nullptr;
        node->ulArc = value;
        (tail == nullptr ? arcs.pstSecond : tail->pstNext) = node;
        tail = node;
    }
    // Arcs below 40 under roots 0 and 1 only: the first two share one sub-identifier.
    if (ok && arcs.pstSecond != nullptr && arcs.ulFirst < 2 && arcs.pstSecond->ulArc >= 40) {
        ok = false;
    }
    SEC_AsnOcts_S* oid = nullptr;
    uint32_t needed = ok ? EncodedOidLen(&arcs) : 0;
    if (needed != 0) {
        oid = static_cast<SEC_AsnOcts_S*>(ASN_Malloc(sizeof(SEC_AsnOcts_S)));
        uint8_t* bytes = oid != nullptr ? static_cast<uint8_t*>(ASN_Malloc(needed + 1)) : nullptr;
        if (bytes == nullptr) {
            tamsec_free(oid);
            oid = nullptr;
        } else {
            oid->pucData = bytes;
            BuildEncodedOid(&arcs, reinterpret_cast<SEC_AsnOid_S*>(oid));
            if (oid->uiLength == 0) {
                SEC_freeAsnOcts(oid);
                oid = nullptr;
            }
        }
    }
    while (arcs.pstSecond != nullptr) {
        SEC_OID_ARC_NODE_S* next = arcs.pstSecond->pstNext;
        tamsec_free(arcs.pstSecond);
        arcs.pstSecond = next;
    }
    return oid;
}

X509_DIRECTORY_STRING_S* x509_createDirectoryString(const X509_COMMON_DATA_S* entry) {
    if (entry == nullptr || entry->text == nullptr || entry->stringType < X509_STRING_TELETEX ||
        entry->stringType > X509_STRING_BMP) {
        return nullptr;
    }
    SEC_AsnOcts_S* text = x509_setStringToAsnOcts(static_cast<uint32_t>(strnlen(entry->text, 102401)), entry->text);
    if (text == nullptr || (entry->stringType == X509_STRING_PRINTABLE && SEC_chkPrintableString(text) != 0) ||
        (entry->stringType == X509_STRING_UTF8 && SEC_isValidUTF8String(text) != 1)) {
        SEC_freeAsnOcts(text);
        return nullptr;
    }
    auto* value = static_cast<X509_DIRECTORY_STRING_S*>(ASN_Malloc(sizeof(X509_DIRECTORY_STRING_S)));
    if (value == nullptr) {
        SEC_freeAsnOcts(text);
        return nullptr;
    }
    value->choiceId = static_cast<uint32_t>(entry->stringType);
    value->text = text;
    return value;
}

void x509_freeDirectoryString(X509_DIRECTORY_STRING_S* value) {
    freeWithItem(value, &X509_DIRECTORY_STRING_S_item);
}

SEC_AsnOcts_S* X509_getDirectoryString(const X509_DIRECTORY_STRING_S* value, uint32_t* stringType) {
    if (value == nullptr || value->choiceId > X509_STRING_BMP) {
        return nullptr;
    }
    if (stringType != nullptr) {
        *stringType = value->choiceId;
    }
    return value->text;
}

void freeWithItem(void* value, const ASN_ITEM_S* item) {
    if (value != nullptr) {
        AllFree(value, item, 0);
        tamsec_free(value);
    }
}

int compareEncodings(void* a, void* b, const ASN_ITEM_S* item) {
    if (a == nullptr || b == nullptr) {
        return -1;
    }
    uint32_t lengthA = 0;
    uint32_t lengthB = 0;
    uint8_t* derA = AllEncode(a, &lengthA, item, 0);
    uint8_t* derB = AllEncode(b, &lengthB, item, 0);
    int result = -1;
    if (derA != nullptr && derB != nullptr && lengthA == lengthB) {
        result = std::memcmp(derA, derB, lengthA);
    }
    tamsec_free(derA);
    tamsec_free(derB);
    return result;
}

}  // namespace movra_x509

// ---- Builder input and the general-name builders ---------------------------------------------------------------

namespace {

using movra_x509::freeWithItem;

const X509_COMMON_DATA_S* firstEntry(const SEC_List_S* entries) {
    return entries != nullptr && entries->first != nullptr
               ? static_cast<const X509_COMMON_DATA_S*>(entries->first->data)
               : nullptr;
}

SEC_GEN_NAME_S* ediPartyGeneralName(const X509_COMMON_DATA_S* entry) {
    X509_EDI_PARTYNAME_S* edi = X509Extn_createEDIPartyName(entry->children);
    SEC_GEN_NAME_S* name = edi != nullptr ? newGeneralName(SEC_GEN_NAME_EDI_PARTY, edi) : nullptr;
    if (name == nullptr) {
        X509Extn_freeEDIPartyName(edi);
    }
    return name;
}

SEC_GEN_NAME_S* registeredIdName(const X509_COMMON_DATA_S* entry) {
    SEC_AsnOcts_S* oid = movra_x509::x509_BuildOID(entry->text);
    SEC_GEN_NAME_S* name = oid != nullptr ? newGeneralName(SEC_GEN_NAME_REGISTERED_ID, oid) : nullptr;
    if (name == nullptr) {
        SEC_freeAsnOcts(oid);
    }
    return name;
}

// Sets the permanent identifier's field from one child; false for another kind or a failed conversion.
bool setPermanentField(X509_PERMANENT_IDENTIFIER_S* identifier, const X509_COMMON_DATA_S* child) {
    if (child == nullptr || child->text == nullptr) {
        return false;
    }
    SEC_AsnOcts_S* value = nullptr;
    SEC_AsnOcts_S* target = nullptr;
    if (child->kind == X509_COMMON_KIND_PERMANENT_VALUE) {
        value = x509_setStringToAsnOcts(static_cast<uint32_t>(strnlen(child->text, 102401)), child->text);
        if (value != nullptr && SEC_isValidUTF8String(value) != 1) {
            SEC_freeAsnOcts(value);
            value = nullptr;
        }
        target = &identifier->identifierValue;
    } else if (child->kind == X509_COMMON_KIND_PERMANENT_ASSIGNER) {
        value = movra_x509::x509_BuildOID(child->text);
        target = &identifier->assigner;
    }
    if (value == nullptr) {
        return false;
    }
    // A later child of the same kind replaces the earlier one.
    FreeAsnOcts(target);
    *target = *value;
    tamsec_free(value);
    return true;
}

SEC_GEN_NAME_S* permanentIdName(const X509_COMMON_DATA_S* entry) {
    if (entry->children == nullptr) {
        return nullptr;
    }
    auto* identifier =
        static_cast<X509_PERMANENT_IDENTIFIER_S*>(ASN_Malloc(sizeof(X509_PERMANENT_IDENTIFIER_S)));
    auto* other = static_cast<SEC_OTHER_NAME_S*>(ASN_Malloc(sizeof(SEC_OTHER_NAME_S)));
    bool ok = identifier != nullptr && other != nullptr;
    for (SEC_ListNode_S* node = entry->children->first; ok && node != nullptr; node = node->next) {
        ok = setPermanentField(identifier, static_cast<const X509_COMMON_DATA_S*>(node->data));
    }
    // Both fields are written: a permanent identifier lacking one would not encode.
    ok = ok && identifier->identifierValue.pucData != nullptr && identifier->assigner.pucData != nullptr &&
         SEC_cpyAsnOid(reinterpret_cast<SEC_AsnOid_S*>(&other->typeId), SEC_getOID(CID_ON_PERMANENTIDENTIFIER)) == 0;
    SEC_GEN_NAME_S* name = ok ? newGeneralName(SEC_GEN_NAME_OTHER, other) : nullptr;
    if (name == nullptr) {
        freeWithItem(identifier, &X509_PERMANENT_IDENTIFIER_S_item);
        if (other != nullptr) {
            FreeAsnOcts(&other->typeId);
            tamsec_free(other);
        }
        return nullptr;
    }
    other->value = identifier;
    return name;
}

}  // namespace

extern "C" {

X509_COMMON_DATA_S* X509_createCommonData(int32_t kind, const char* text, SEC_List_S* children, int32_t stringType) {
    if (text != nullptr && children != nullptr) {
        return nullptr;
    }
    auto* entry = static_cast<X509_COMMON_DATA_S*>(ASN_Malloc(sizeof(X509_COMMON_DATA_S)));
    if (entry == nullptr) {
        return nullptr;
    }
    if (text != nullptr) {
        size_t length = strlen(text);
        entry->text = static_cast<char*>(ASN_Malloc(static_cast<uint32_t>(length + 1)));
        if (entry->text == nullptr) {
            tamsec_free(entry);
            return nullptr;
        }
        std::memcpy(entry->text, text, length);
    }
    entry->kind = kind;
    entry->children = children;
    entry->stringType = stringType;
    return entry;
}

void X509_freeCommonData(X509_COMMON_DATA_S* entry) {
    if (entry == nullptr) {
        return;
    }
    if (entry->children != nullptr) {
        for (SEC_ListNode_S* node = entry->children->first; node != nullptr; node = node->next) {
            X509_freeCommonData(static_cast<X509_COMMON_DATA_S*>(node->data));
            node->data = nullptr;
        }
        SEC_LIST_deleteAll(entry->children, nullptr);
        tamsec_free(entry->children);
    }
    tamsec_free(entry->text);
    tamsec_free(entry);
}

SEC_GEN_NAME_S* X509_createGeneralName(SEC_List_S* entries) {
    const X509_COMMON_DATA_S* entry = firstEntry(entries);
    if (entry == nullptr) {
        return nullptr;
    }
    switch (entry->kind) {
        case X509_COMMON_KIND_EDI_PARTY: return ediPartyGeneralName(entry);
        case X509_GEN_NAME_KIND_RFC822:
        case X509_GEN_NAME_KIND_DNS:
        case X509_GEN_NAME_KIND_URI:
            if (entry->text == nullptr || entry->stringType != X509_STRING_IA5) {
                return nullptr;
            }
            return X509_createGeneralName_ex(entry->kind, entry->text, static_cast<uint32_t>(strlen(entry->text)));
        case X509_GEN_NAME_KIND_IP:
            return entry->text != nullptr
                       ? X509_createGeneralName_ex(entry->kind, entry->text, static_cast<uint32_t>(strlen(entry->text)))
                       : nullptr;
        case X509_COMMON_KIND_REGISTERED_ID: return registeredIdName(entry);
        case X509_COMMON_KIND_PERMANENT_ID: return permanentIdName(entry);
        case X509_GEN_NAME_KIND_X400: {
            SEC_OR_ADDR_S* address = X509Extn_createORAddress(entries);
            SEC_GEN_NAME_S* name = address != nullptr ? newGeneralName(SEC_GEN_NAME_X400, address) : nullptr;
            if (name == nullptr && address != nullptr) {
                AllFree(address, &SEC_OR_ADDR_S_item, 0);
                tamsec_free(address);
            }
            return name;
        }
        default: return nullptr;
    }
}

X509_EDI_PARTYNAME_S* X509Extn_createEDIPartyName(SEC_List_S* entries) {
    if (entries == nullptr || entries->first == nullptr) {
        return nullptr;
    }
    auto* edi = static_cast<X509_EDI_PARTYNAME_S*>(ASN_Malloc(sizeof(X509_EDI_PARTYNAME_S)));
    bool ok = edi != nullptr;
    for (SEC_ListNode_S* node = entries->first; ok && node != nullptr; node = node->next) {
        const auto* entry = static_cast<const X509_COMMON_DATA_S*>(node->data);
        X509_DIRECTORY_STRING_S** slot = nullptr;
        if (entry != nullptr && entry->kind == X509_COMMON_KIND_EDI_ASSIGNER) {
            slot = &edi->nameAssigner;
        } else if (entry != nullptr && entry->kind == X509_COMMON_KIND_EDI_PARTY_NAME) {
            slot = &edi->partyName;
        }
        ok = slot != nullptr && *slot == nullptr;
        if (ok) {
            *slot = movra_x509::x509_createDirectoryString(entry);
            ok = *slot != nullptr;
        }
    }
    if (!ok || edi->partyName == nullptr) {
        X509Extn_freeEDIPartyName(edi);
        return nullptr;
    }
    return edi;
}

SEC_AsnOcts_S* X509Extn_getPartyName(const X509_EDI_PARTYNAME_S* ediPartyName, uint32_t* stringType) {
    return ediPartyName != nullptr ? movra_x509::X509_getDirectoryString(ediPartyName->partyName, stringType)
                                   : nullptr;
}

SEC_AsnOcts_S* X509Extn_getNameAssigner(const X509_EDI_PARTYNAME_S* ediPartyName, uint32_t* stringType) {
    return ediPartyName != nullptr ? movra_x509::X509_getDirectoryString(ediPartyName->nameAssigner, stringType)
                                   : nullptr;
}

void X509Extn_freeEDIPartyName(X509_EDI_PARTYNAME_S* ediPartyName) {
    freeWithItem(ediPartyName, &X509_EDI_PARTYNAME_S_item);
}

}  // extern "C"
