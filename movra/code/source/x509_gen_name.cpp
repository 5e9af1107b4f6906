// GeneralName: records and items, builders from texts and Names, the iPAddress text conversion, codec,
// comparison and copies.
#include <cstring>

#include "sec_common.h"
#include "sec_error.h"
#include "sec_gen_name.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"

namespace {

// The x400Address alternative: its value type comes with the ORAddress layer; until then a GeneralName holding
// one is refused both ways rather than read wrongly.
uint32_t refuseEncode(GenBuf*, void*, const ASN_TEMPL_S*, uint32_t) {
    return SEC_ASN_ENCODE_FAILED;
}
uint32_t refuseDecode(GenBuf*, void*, uint32_t*, const ASN_TEMPL_S*, uint32_t) {
    return SEC_ASN_DECODE_FAILED;
}
void freeNothing(void*, const ASN_TEMPL_S*) {}
const ASN_FUNC_S kRefused = {refuseEncode, refuseDecode, freeNothing};
const ASN_ITEM_S kX400Item = {nullptr, &kRefused, 0, 0x20, 16, 0, sizeof(void*)};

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
    {&kX400Item, 3, ASN_IMPLICIT, ASN_POINTER, kValue, 0, nullptr},
    {&SEC_NAME_S_item, 4, ASN_EXPLICIT, ASN_POINTER, kValue, 0, nullptr},
    {&X509_EDI_PARTYNAME_S_item, 5, ASN_IMPLICIT, ASN_POINTER, kValue, 0, nullptr},
    {&stAsnItemIA5Str, 6, ASN_IMPLICIT, ASN_POINTER, kValue, 0, nullptr},
    {&stAsnItemOct, 7, ASN_IMPLICIT, ASN_POINTER, kValue, 0, nullptr},
    {&stAsnItemOid, 8, ASN_IMPLICIT, ASN_POINTER, kValue, 0, nullptr},
};
const ASN_TEMPL_S kGenNameElement = {&SEC_GEN_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_ITEM_S kOtherNameAnyItem = {SEC_OTHER_NAME_S_ASNANY_map, &g_stAsnFuncAsnAny, 0, 0, 0, 1, sizeof(void*)};
const ASN_TEMPL_S kOtherNameTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(SEC_OTHER_NAME_S, typeId), 0, nullptr},
    {&kOtherNameAnyItem, 0, ASN_EXPLICIT, ASN_ANY_BY_OID, offsetof(SEC_OTHER_NAME_S, value),
     offsetof(SEC_OTHER_NAME_S, typeId), nullptr},
};

}  // namespace

extern "C" {

ASN_ANY_MAP_S SEC_OTHER_NAME_S_ASNANY_map[] = {
    {{SEC_getOID(CID_ON_PERMANENTIDENTIFIER)}, &kPermanentAny},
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
    if (a == nullptr || b == nullptr) {
        return -1;
    }
    uint32_t lengthA = 0;
    uint32_t lengthB = 0;
    uint8_t* derA = X509_encodeGeneralName(a, &lengthA);
    uint8_t* derB = X509_encodeGeneralName(b, &lengthB);
    int result = -1;
    if (derA != nullptr && derB != nullptr && lengthA == lengthB) {
        result = std::memcmp(derA, derB, lengthA);
    }
    tamsec_free(derA);
    tamsec_free(derB);
    return result;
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
