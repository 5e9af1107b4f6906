// Extension values not built from general names: constraints, usages, policies, key identifiers and subject
// directory attributes.
#include <cstring>

#include "sec_common.h"
#include "sec_error.h"
#include "sec_extn.h"
#include "sec_hash.h"
#include "sec_key_enc.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"
#include "x509_extn_internal.h"

using movra_x509::freeWithItem;

namespace {

// Builds, reads, copies and releases the values that travel inside extensions, apart from those
// made of general names. Static templates and items first describe the ASN.1 shape of each value;
// encoding, decoding, copying and release are all driven by them. The builders allocate a record,
// fill it step by step, and on failure release the partial result and return null. Ownership moves
// along with each step, so a helper that fails either frees what it was given or leaves it to its
// caller, and the two must not be confused. The reading functions mostly hand out pointers into an
// existing value.
constexpr uint32_t kConvertFailed = 0x73010007U;
constexpr uint32_t kDigestFailed = 0x73010008U;
constexpr uint32_t kInvalidData = 0x7301000FU;
constexpr uint32_t kEncodeFailed = 0x73010017U;

void report(uint32_t code) { SEC_reportError(__FILE__, __LINE__, code, 0, 0); }

// Describes a list element or an open-type value that is reached through a pointer at offset 0.
// The lists built here hold pointers, which is why SEC_LIST_new gets sizeof(void*).
#define POINTER_ELEMENT(name, element) \
    const ASN_TEMPL_S name = {&(element), 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr}

// Both fields are pointers so that absence can be expressed: a null cA means the default FALSE,
// and a null pathLenConstraint means no limit. DER leaves a FALSE cA out of the encoding.
const ASN_TEMPL_S kBasicTempl[] = {
    {&stAsnItemBool, 0, ASN_UNTAGGED, ASN_POINTER | ASN_DEFAULT, offsetof(X509_BASIC_CONSTRAINT_S, cA), 0,
     &g_cAsnBoolDefltFalse},
    {&stAsnItemInt, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL, offsetof(X509_BASIC_CONSTRAINT_S, pathLenConstraint),
     0, nullptr},
};
// The two times sit inline, so a field counts as absent when its pucData is null, which is what
// X509Extn_extractNotBefore and X509Extn_extractNotAfter test. The implicit tags 0 and 1 tell the
// times apart, since both have the same type and either may be missing.
const ASN_TEMPL_S kPrivKeyValidityTempl[] = {
    {&stAsnItemGenTime, 0, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(X509_PRIVKEY_VALIDITY_S, notBefore), 0, nullptr},
    {&stAsnItemGenTime, 1, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(X509_PRIVKEY_VALIDITY_S, notAfter), 0, nullptr},
};
// Both numbers are optional integers, so without the tags 0 and 1 a lone one could not be told
// from the other. A null pointer means absent and differs from a stored 0.
const ASN_TEMPL_S kPolicyConstraintTempl[] = {
    {&stAsnItemInt, 0, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL,
     offsetof(X509_POLICY_CONSTRAINT_S, requireExplicitPolicy), 0, nullptr},
    {&stAsnItemInt, 1, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL,
     offsetof(X509_POLICY_CONSTRAINT_S, inhibitPolicyMapping), 0, nullptr},
};
// The four alternatives of the choice use this same field; choiceId in the record says which
// string type the text has.
constexpr uint32_t kDisplayValue = offsetof(X509_DISPLAY_TEXT_S, text);
const ASN_TEMPL_S kDisplayTextTempl[] = {
    {&stAsnItemIA5Str, 0, ASN_UNTAGGED, ASN_POINTER, kDisplayValue, 0, nullptr},
    {&stAsnItemVisible, 0, ASN_UNTAGGED, ASN_POINTER, kDisplayValue, 0, nullptr},
    {&stAsnItemBMPStr, 0, ASN_UNTAGGED, ASN_POINTER, kDisplayValue, 0, nullptr},
    {&stAsnItemUTF8Str, 0, ASN_UNTAGGED, ASN_POINTER, kDisplayValue, 0, nullptr},
};
// Neither field is optional, so a reference needs both an organization and numbers; userNotice
// refuses one without the other.
const ASN_TEMPL_S kNoticeRefTempl[] = {
    {&X509_DISPLAY_TEXT_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_NOTICE_REFERENCE_S, organization), 0,
     nullptr},
    {&SeqOf_SEC_AsnInt_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_NOTICE_REFERENCE_S, noticeNumbers), 0,
     nullptr},
};
const ASN_TEMPL_S kUserNoticeTempl[] = {
    {&X509_NOTICE_REFERENCE_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL,
     offsetof(X509_USER_NOTICE_S, noticeRef), 0, nullptr},
    {&X509_DISPLAY_TEXT_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL, offsetof(X509_USER_NOTICE_S, explicitText),
     0, nullptr},
};
POINTER_ELEMENT(kCpsAny, stAsnItemIA5Str);
POINTER_ELEMENT(kUserNoticeAny, X509_USER_NOTICE_S_item);
// The 2 counts the entries of X509_POLICY_QUAL_INFO_S_ASNANY_map, so a further qualifier type
// needs both changed.
const ASN_ITEM_S kQualifierAnyItem = {
    X509_POLICY_QUAL_INFO_S_ASNANY_map, &g_stAsnFuncAsnAny, 0, 0, 0, 2, sizeof(void*)};
// The qualifier's type depends on policyQualifierId: the second row carries that field's offset,
// and the map turns the OID into a template. A qualifier in a record whose OID is not set
// therefore cannot be released through this item, a case that newQualifier handles itself.
const ASN_TEMPL_S kQualInfoTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(X509_POLICY_QUAL_INFO_S, policyQualifierId), 0, nullptr},
    {&kQualifierAnyItem, 0, ASN_UNTAGGED, ASN_ANY_BY_OID | ASN_OPTIONAL, offsetof(X509_POLICY_QUAL_INFO_S, qualifier),
     offsetof(X509_POLICY_QUAL_INFO_S, policyQualifierId), nullptr},
};
const ASN_TEMPL_S kPolicyInfoTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(X509_POLICY_INFO_S, policyIdentifier), 0, nullptr},
    {&SeqOf_X509_POLICY_QUAL_INFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL,
     offsetof(X509_POLICY_INFO_S, policyQualifiers), 0, nullptr},
};
const ASN_TEMPL_S kMappingTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(X509_POLICY_MAPPING_S, issuerDomainPolicy), 0, nullptr},
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(X509_POLICY_MAPPING_S, subjectDomainPolicy), 0, nullptr},
};
// The key identifier is stored inline and is absent when its pucData is null; issuer and serial
// number are pointers and absent when null. The tags 0, 1 and 2 keep the three optional fields
// apart.
const ASN_TEMPL_S kAkidTempl[] = {
    {&stAsnItemOct, 0, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(X509_AKID_S, keyIdentifier), 0, nullptr},
    {&SeqOf_SEC_GEN_NAME_S_item, 1, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL,
     offsetof(X509_AKID_S, authorityCertIssuer), 0, nullptr},
    {&stAsnItemSignedBigInt, 2, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL,
     offsetof(X509_AKID_S, authorityCertSerialNumber), 0, nullptr},
};
POINTER_ELEMENT(kPolicyInfoElement, X509_POLICY_INFO_S_item);
POINTER_ELEMENT(kQualInfoElement, X509_POLICY_QUAL_INFO_S_item);
POINTER_ELEMENT(kMappingElement, X509_POLICY_MAPPING_S_item);
POINTER_ELEMENT(kOidElement, stAsnItemOid);
POINTER_ELEMENT(kIntElement, stAsnItemInt);
POINTER_ELEMENT(kAttrElement, SEC_ATTR_S_item);

}  // namespace

extern "C" {

// The OIDs come from calls made while static objects are set up, so code that runs earlier, from
// another static initialiser, could still find empty entries.
ASN_ANY_MAP_S X509_POLICY_QUAL_INFO_S_ASNANY_map[] = {
    {{SEC_getOID(CID_QT_CPS)}, &kCpsAny},
    {{SEC_getOID(CID_QT_UNOTICE)}, &kUserNoticeAny},
};

// In these items the number before the size equals the count of template rows: 2 here, 4 for the
// display text, 3 for the authority key identifier. Adding a row to a template means raising it.
const ASN_ITEM_S X509_BASIC_CONSTRAINT_S_item = {
    kBasicTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(X509_BASIC_CONSTRAINT_S)};
const ASN_ITEM_S X509_PRIVKEY_VALIDITY_S_item = {kPrivKeyValidityTempl,          &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                                 sizeof(X509_PRIVKEY_VALIDITY_S)};
const ASN_ITEM_S X509_POLICY_CONSTRAINT_S_item = {kPolicyConstraintTempl,          &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                                  sizeof(X509_POLICY_CONSTRAINT_S)};
const ASN_ITEM_S X509_DISPLAY_TEXT_S_item = {kDisplayTextTempl,          &g_stAsnFuncChoice, 0, 0x20, 0, 4,
                                             sizeof(X509_DISPLAY_TEXT_S)};
const ASN_ITEM_S X509_NOTICE_REFERENCE_S_item = {
    kNoticeRefTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(X509_NOTICE_REFERENCE_S)};
const ASN_ITEM_S X509_USER_NOTICE_S_item = {kUserNoticeTempl,          &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                            sizeof(X509_USER_NOTICE_S)};
const ASN_ITEM_S X509_POLICY_QUAL_INFO_S_item = {
    kQualInfoTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(X509_POLICY_QUAL_INFO_S)};
const ASN_ITEM_S X509_POLICY_INFO_S_item = {kPolicyInfoTempl,          &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                            sizeof(X509_POLICY_INFO_S)};
const ASN_ITEM_S X509_POLICY_MAPPING_S_item = {
    kMappingTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(X509_POLICY_MAPPING_S)};
const ASN_ITEM_S X509_AKID_S_item = {kAkidTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3, sizeof(X509_AKID_S)};
const ASN_ITEM_S SeqOf_X509_POLICY_INFO_S_item = {&kPolicyInfoElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                  sizeof(SEC_List_S)};
const ASN_ITEM_S SeqOf_X509_POLICY_QUAL_INFO_S_item = {&kQualInfoElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                       sizeof(SEC_List_S)};
const ASN_ITEM_S SeqOf_X509_POLICY_MAPPING_S_item = {&kMappingElement,  &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                     sizeof(SEC_List_S)};
const ASN_ITEM_S SeqOf_SEC_AsnOid_item = {&kOidElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1, sizeof(SEC_List_S)};
const ASN_ITEM_S SeqOf_SEC_AsnInt_item = {&kIntElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1, sizeof(SEC_List_S)};
const ASN_ITEM_S SeqOf_SEC_ATTR_S_item = {&kAttrElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1, sizeof(SEC_List_S)};

}  // extern "C"

namespace {

// The builders test or release fields they have not set, as addQualifier does with
// policyQualifiers, so they depend on ASN_Malloc returning zeroed memory.
template <typename T>
T* allocate() {
    return static_cast<T*>(ASN_Malloc(sizeof(T)));
}

// Accepts a null element and answers false, so a failed allocation can be passed straight in. On
// false the element still belongs to the caller, who has to free it.
bool append(SEC_List_S* list, void* element) {
    return element != nullptr && SEC_LIST_addElement(list, element, SEC_LIST_POS_END) == 0;
}

SEC_AsnInt* newInt(int32_t value) {
    auto* number = allocate<SEC_AsnInt>();
    if (number != nullptr) {
        *number = value;
    }
    return number;
}

// Moves a new octets value into an inline field (the value's record is released).
void moveInto(SEC_AsnOcts_S* field, SEC_AsnOcts_S* value) {
    *field = *value;
    // The bytes now belong to field, so only the record may go; SEC_freeAsnOcts here would leave
    // field pointing at freed memory. Bytes that field held before are not released, so a caller
    // that may overwrite a value frees it first.
    tamsec_free(value);
}

// Fails for a CID without an entry in the OID table. The OID is copied because field is later
// freed together with its record, while the table's entry has to stay.
bool setOid(SEC_AsnOcts_S* field, SEC_CID cid) {
    const SEC_AsnOid_S* oid = SEC_getOID(cid);
    return oid != nullptr && SEC_cpyAsnOid(reinterpret_cast<SEC_AsnOid_S*>(field), oid) == 0;
}

SEC_AsnOcts_S* newOid(SEC_CID cid) {
    auto* oid = allocate<SEC_AsnOcts_S>();
    if (oid != nullptr && !setOid(oid, cid)) {
        tamsec_free(oid);
        return nullptr;
    }
    return oid;
}

// Looks at no more than limit + 1 characters, so even a huge text is measured at bounded cost.
// With a limit of 102400 a longer text gives 102401, which callers recognise as too long; null
// gives 0, the same as an empty text.
size_t textLength(const char* text, size_t limit) { return text != nullptr ? strnlen(text, limit + 1) : 0; }

// The text of entry as new octets (1..102400 bytes), or null.
SEC_AsnOcts_S* copyText(const X509_COMMON_DATA_S* entry) {
    if (entry == nullptr || entry->text == nullptr) {
        return nullptr;
    }
    // An empty text arrives here as 0 and an overlong one as 102401; refusing both is left to
    // x509_setStringToAsnOcts.
    return x509_setStringToAsnOcts(static_cast<uint32_t>(textLength(entry->text, 102400)), entry->text);
}

// UTF-8 text as big-endian 16-bit units.
SEC_AsnOcts_S* bmpText(const char* text) {
    SEC_WCHAR* wide = nullptr;
    if (SEC_cvtUTF8towchar(reinterpret_cast<const uint8_t*>(text), &wide) != 0 || wide == nullptr) {
        return nullptr;
    }
    size_t units = 0;
    // The converted text ends with a zero unit and comes without a length, so the units are
    // counted first.
    while (wide[units] != 0) {
        ++units;
    }
    SEC_AsnOcts_S* value = nullptr;
    // 51200 units of 2 bytes make 102400 bytes, the limit that also holds for the other string
    // types. An empty text stays null.
    if (units != 0 && units <= 51200) {
        value = allocate<SEC_AsnOcts_S>();
        uint8_t* bytes =
            value != nullptr ? static_cast<uint8_t*>(ASN_Malloc(static_cast<uint32_t>(2 * units + 1))) : nullptr;
        if (bytes == nullptr) {
            tamsec_free(value);
            value = nullptr;
        } else {
            // High byte first, as BMPString requires: U+00E9 is written as 00 E9.
            for (size_t i = 0; i < units; ++i) {
                bytes[2 * i] = static_cast<uint8_t>(wide[i] >> 8);
                bytes[2 * i + 1] = static_cast<uint8_t>(wide[i]);
            }
            value->pucData = bytes;
            value->uiLength = static_cast<uint32_t>(2 * units);
        }
    }
    // Released on the good and the failed path alike; value is still null if the text was refused
    // or memory ran out.
    tamsec_free(wide);
    return value;
}

// A DisplayText of the entry's string type: 3 UTF8String, 4 BMPString (from UTF-8 text), 5 VisibleString, 7
// IA5String; each checked.
X509_DISPLAY_TEXT_S* x509_createDisplayText(const X509_COMMON_DATA_S* entry) {
    if (entry == nullptr || entry->text == nullptr) {
        return nullptr;
    }
    uint32_t choice = 0;
    SEC_AsnOcts_S* text = nullptr;
    // The supported cases set the choice and leave text null if it is refused, so the code after
    // the switch handles refusals in one place. choice uses the numbering of the DisplayText
    // alternatives, not that of stringType.
    switch (entry->stringType) {
        case X509_STRING_UTF8:
            choice = X509_DISPLAY_UTF8;
            text = copyText(entry);
            // This check answers 1 for valid text, while the VisibleString and IA5String checks
            // below answer 0, so the comparisons are not interchangeable.
            if (text != nullptr && SEC_isValidUTF8String(text) != 1) {
                SEC_freeAsnOcts(text);
                text = nullptr;
            }
            break;
        case X509_STRING_BMP:
            choice = X509_DISPLAY_BMP;
            // The UTF-8 source is limited here, before any conversion; bmpText then limits the
            // converted size separately.
            text = textLength(entry->text, 102400) <= 102400 ? bmpText(entry->text) : nullptr;
            break;
        case 5:
            choice = X509_DISPLAY_VISIBLE;
            text = copyText(entry);
            if (text != nullptr && chkVisibleString(text) != 0) {
                SEC_freeAsnOcts(text);
                text = nullptr;
            }
            break;
        case X509_STRING_IA5:
            choice = X509_DISPLAY_IA5;
            text = copyText(entry);
            if (text != nullptr && SEC_checkIA5String(text) != 0) {
                SEC_freeAsnOcts(text);
                text = nullptr;
            }
            break;
        default:
            return nullptr;
    }
    // On success display takes over text; if the record cannot be allocated, the text is freed
    // instead. A refused text also ends in the branch below, with nothing allocated.
    auto* display = text != nullptr ? allocate<X509_DISPLAY_TEXT_S>() : nullptr;
    if (display == nullptr) {
        SEC_freeAsnOcts(text);
        return nullptr;
    }
    display->choiceId = choice;
    display->text = text;
    return display;
}

// Comma-separated decimal numbers 0..2147483646 (each at most 16 characters, at most 48 of them) as a list of
// integers; null otherwise.
SEC_List_S* noticeNumbers(const char* text) {
    constexpr size_t kMaxText = 102400;
    constexpr size_t kMaxDigits = 16;
    constexpr int32_t kMaxCount = 48;
    size_t length = textLength(text, kMaxText);
    if (length == 0 || length > kMaxText) {
        return nullptr;
    }
    SEC_List_S* numbers = SEC_LIST_new(sizeof(void*));
    bool ok = numbers != nullptr;
    size_t start = 0;
    // Trace for "1,23": the first pass reads 1 and stops at the comma, start becomes 2, the second
    // pass reads 23 up to the end, start becomes 5 and the loop ends. The test is <= because of a
    // trailing comma: in "1," the second pass starts at 2, equal to the length, finds no digit and
    // refuses the text.
    while (ok && start <= length) {
        size_t end = start;
        uint64_t value = 0;
        while (end < length && text[end] >= '0' && text[end] <= '9') {
            // Digits after the 16th are counted but not added, so value stays below 10^16 and
            // cannot overflow 64 bits; the length test below then refuses the number.
            value = end - start < kMaxDigits ? value * 10 + static_cast<uint64_t>(text[end] - '0') : value;
            ++end;
        }
        // The list's count is tested before adding, so a 48th number passes with 47 in the list
        // and a 49th fails. Leading zeros count towards the 16 characters. Spaces, signs and empty
        // places between commas are refused as well.
        ok = end > start && end - start <= kMaxDigits && value <= 2147483646U && (end == length || text[end] == ',') &&
             numbers->count < kMaxCount;
        if (ok) {
            SEC_AsnInt* number = newInt(static_cast<int32_t>(value));
            ok = append(numbers, number);
            if (!ok) {
                tamsec_free(number);
            }
        }
        start = end + 1;
    }
    if (!ok) {
        freeWithItem(numbers, &SeqOf_SEC_AsnInt_item);
        return nullptr;
    }
    return numbers;
}

// A user notice from kinds 56 (explicit text), 57 (organization) and 58 (numbers), each at most once.
X509_USER_NOTICE_S* userNotice(const SEC_List_S* children) {
    auto* notice = allocate<X509_USER_NOTICE_S>();
    // The reference is collected on the stack because its two parts may come in either order, and
    // the notice gets one only when both are there.
    X509_NOTICE_REFERENCE_S reference = {nullptr, nullptr};
    bool ok = notice != nullptr;
    for (SEC_ListNode_S* node = children->first; ok && node != nullptr; node = node->next) {
        const auto* child = static_cast<const X509_COMMON_DATA_S*>(node->data);
        if (child == nullptr) {
            ok = false;
        } else if (child->kind == X509_COMMON_KIND_EXPLICIT_TEXT && notice->explicitText == nullptr) {
            notice->explicitText = x509_createDisplayText(child);
            ok = notice->explicitText != nullptr;
        } else if (child->kind == X509_COMMON_KIND_NOTICE_ORG && reference.organization == nullptr) {
            reference.organization = x509_createDisplayText(child);
            ok = reference.organization != nullptr;
        } else if (child->kind == X509_COMMON_KIND_NOTICE_NUMBERS && reference.noticeNumbers == nullptr) {
            reference.noticeNumbers = noticeNumbers(child->text);
            ok = reference.noticeNumbers != nullptr;
        } else {
            // Reached for an unknown kind and also for a second entry of a kind already taken,
            // since the branches above ask for an empty field.
            ok = false;
        }
    }
    // A notice may do without a reference, but a reference with just one of its two parts fails
    // the notice.
    bool started = reference.organization != nullptr || reference.noticeNumbers != nullptr;
    ok = ok && (!started || (reference.organization != nullptr && reference.noticeNumbers != nullptr));
    if (ok && started) {
        notice->noticeRef = allocate<X509_NOTICE_REFERENCE_S>();
        ok = notice->noticeRef != nullptr;
        if (ok) {
            *notice->noticeRef = reference;
            // The heap record now owns both parts. Clearing the local copy keeps the AllFree below
            // from releasing them while the notice still points to them.
            reference = {nullptr, nullptr};
        }
    }
    // AllFree releases the contents but not the block, which suits a record on the stack;
    // freeWithItem would try to free the block too.
    AllFree(&reference, &X509_NOTICE_REFERENCE_S_item, 0);
    if (!ok) {
        x509_freeUserNotice(notice);
        return nullptr;
    }
    return notice;
}

// Takes over qualifier whatever happens: it ends up in the new record or is freed. A null
// qualifier gives null, so the result of a failed step can be passed in directly. The template any
// must describe the type that belongs to id.
X509_POLICY_QUAL_INFO_S* newQualifier(SEC_CID id, void* qualifier, const ASN_TEMPL_S& any) {
    auto* info = qualifier != nullptr ? allocate<X509_POLICY_QUAL_INFO_S>() : nullptr;
    if (info == nullptr || !setOid(&info->policyQualifierId, id)) {
        tamsec_free(info);
        if (qualifier != nullptr) {
            // The record was never completed, so its item cannot be used to find the qualifier's
            // type; any.item releases the contents, and the block follows on the next line.
            AllFree(qualifier, any.item, 0);
            tamsec_free(qualifier);
        }
        return nullptr;
    }
    info->qualifier = qualifier;
    return info;
}

// Takes over qualifier as well. The list is created with the first qualifier, so a policy without
// any keeps a null pointer and the optional field is left out of its encoding.
bool addQualifier(X509_POLICY_INFO_S* policy, X509_POLICY_QUAL_INFO_S* qualifier) {
    if (qualifier == nullptr) {
        return false;
    }
    if (policy->policyQualifiers == nullptr) {
        policy->policyQualifiers = SEC_LIST_new(sizeof(void*));
    }
    if (policy->policyQualifiers == nullptr || !append(policy->policyQualifiers, qualifier)) {
        x509_freePolicyQualInfo(qualifier);
        return false;
    }
    return true;
}

// One policy entry; false fails the whole policy.
bool addPolicyEntry(X509_POLICY_INFO_S* policy, const X509_COMMON_DATA_S* entry) {
    switch (entry->kind) {
        case X509_COMMON_KIND_POLICY_ID: {
            SEC_AsnOcts_S* oid = movra_x509::x509_BuildOID(entry->text);
            if (oid == nullptr) {
                return false;
            }
            // Releases an identifier set by an earlier entry, since moveInto overwrites the field
            // without freeing it. With several identifiers the last one stays.
            FreeAsnOcts(&policy->policyIdentifier);
            moveInto(&policy->policyIdentifier, oid);
            return true;
        }
        case X509_COMMON_KIND_CPS: {
            // A string type other than IA5 leaves uri null; newQualifier and addQualifier pass
            // that on as false, which fails the whole policy.
            SEC_AsnOcts_S* uri = entry->stringType == X509_STRING_IA5 ? copyText(entry) : nullptr;
            if (uri != nullptr && SEC_checkIA5String(uri) != 0) {
                SEC_freeAsnOcts(uri);
                uri = nullptr;
            }
            return addQualifier(policy, newQualifier(CID_QT_CPS, uri, kCpsAny));
        }
        case X509_COMMON_KIND_USER_NOTICE:
            // A user notice without children adds nothing and does not fail the policy.
            if (entry->children == nullptr || entry->children->first == nullptr) {
                return true;
            }
            return addQualifier(policy, newQualifier(CID_QT_UNOTICE, userNotice(entry->children), kUserNoticeAny));
        default:
            return false;
    }
}

// The CIDs behind a list of pointers to 32-bit CIDs, or -1 for a missing element.
int32_t cidAt(const SEC_ListNode_S* node) {
    // Both users refuse the -1: isExtendedKeyUsage finds no match for it, and the policy mappings
    // ask for a value above 0.
    const auto* cid = node != nullptr ? static_cast<const int32_t*>(node->data) : nullptr;
    return cid != nullptr ? *cid : -1;
}

// Only these purposes can go into a list made by X509Extn_createExtendedKeyUsage. To support
// another, add it here, and give it a case in allowedKeyUsages if it permits key usages.
constexpr SEC_CID kExtendedKeyUsages[] = {CID_ANYEXTENDEDKEYUSAGE, CID_KP_SERVERAUTH,      CID_KP_CLIENTAUTH,
                                          CID_KP_CODESIGNING,      CID_KP_EMAILPROTECTION, CID_KP_TIMESTAMPING,
                                          CID_KP_OCSPSIGNING};

bool isExtendedKeyUsage(int32_t cid) {
    for (SEC_CID known : kExtendedKeyUsages) {
        if (static_cast<int32_t>(known) == cid) {
            return true;
        }
    }
    return false;
}

// Key usages that fit a purpose, in the mask's bit order from 0x80, digitalSignature, downwards.
// 0xB8 is 0x80 + 0x20 + 0x10 + 0x08: digitalSignature, keyEncipherment, dataEncipherment and
// keyAgreement. 0xE8 has nonRepudiation, 0x40, in place of dataEncipherment. A purpose without a
// case adds no bits.
uint32_t allowedKeyUsages(SEC_CID purpose) {
    switch (purpose) {
        case CID_KP_SERVERAUTH:
            return 0xB8;
        case CID_KP_CLIENTAUTH:
            return 0x88;
        case CID_KP_CODESIGNING:
            return 0x80;
        case CID_KP_EMAILPROTECTION:
            return 0xE8;
        case CID_KP_TIMESTAMPING:
        case CID_KP_OCSPSIGNING:
            return 0xC0;
        default:
            return 0;
    }
}

// ---- Subject directory attributes --------------------------------------------------------------------------

bool isDigits(const char* text, size_t count) {
    // Reads count characters without looking for the end of the text, so the caller has to check
    // the length first.
    for (size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// One value of an attribute from a child entry; null when the value is refused.
void* attributeValue(SEC_CID cid, const X509_COMMON_DATA_S* entry, const X509_COMMON_DATA_S* child) {
    if (child == nullptr || child->text == nullptr) {
        return nullptr;
    }
    size_t length = textLength(child->text, 102400);
    switch (cid) {
        case CID_PDA_DATEOFBIRTH:
            // The form is fourteen digits and a Z, as in a GeneralizedTime without fractions. The
            // length test comes first because isDigits and the index 14 rely on it.
            return length == 15 && isDigits(child->text, 14) && child->text[14] == 'Z' ? copyText(child) : nullptr;
        case CID_PDA_PLACEOFBIRTH:
            return child->stringType == entry->stringType ? movra_x509::x509_createDirectoryString(child) : nullptr;
        case CID_PDA_GENDER:
            // strchr also finds the terminating zero of its string, so without the length test an
            // empty text would pass as a gender.
            return length == 1 && std::strchr("MFmf", child->text[0]) != nullptr ? copyText(child) : nullptr;
        case CID_PDA_COUNTRYOFCITIZENSHIP:
        case CID_PDA_COUNTRYOFRESIDENCE: {
            SEC_AsnOcts_S* country = length == 2 ? copyText(child) : nullptr;
            if (country != nullptr && SEC_chkPrintableString(country) != 0) {
                SEC_freeAsnOcts(country);
                country = nullptr;
            }
            return country;
        }
        default:
            return nullptr;
    }
}

void freeAttributeValue(SEC_CID cid, void* value) {
    // A place of birth is a DirectoryString record around its text, while the other values are
    // plain octets, so the release has to follow the attribute's kind.
    if (cid == CID_PDA_PLACEOFBIRTH) {
        movra_x509::x509_freeDirectoryString(static_cast<X509_DIRECTORY_STRING_S*>(value));
    } else {
        SEC_freeAsnOcts(static_cast<SEC_AsnOcts_S*>(value));
    }
}

SEC_ATTR_S* directoryAttribute(const X509_COMMON_DATA_S* entry) {
    if (entry == nullptr || entry->children == nullptr || entry->children->first == nullptr) {
        return nullptr;
    }
    auto cid = static_cast<SEC_CID>(entry->kind);
    const auto* first = static_cast<const X509_COMMON_DATA_S*>(entry->children->first->data);
    // Settles the rules for the attribute as a whole before anything is allocated, so these
    // returns need no clean-up. A place of birth takes exactly one value, and an unsupported kind
    // is refused.
    switch (cid) {
        case CID_PDA_DATEOFBIRTH:
            break;
        case CID_PDA_PLACEOFBIRTH:
            if (entry->children->count != 1) {
                return nullptr;
            }
            break;
        case CID_PDA_GENDER:
        case CID_PDA_COUNTRYOFCITIZENSHIP:
        case CID_PDA_COUNTRYOFRESIDENCE:
            if (entry->stringType != X509_STRING_PRINTABLE || first == nullptr ||
                first->stringType != X509_STRING_PRINTABLE) {
                return nullptr;
            }
            break;
        default:
            return nullptr;
    }
    auto* attribute = allocate<SEC_ATTR_S>();
    if (attribute == nullptr) {
        return nullptr;
    }
    attribute->values = SEC_LIST_new(sizeof(void*));
    // The type is set before any value is added, and the clean-up below depends on this order: a
    // missing type then implies an empty list.
    bool ok = attribute->values != nullptr && setOid(&attribute->type, cid);
    for (SEC_ListNode_S* node = entry->children->first; ok && node != nullptr; node = node->next) {
        void* value = attributeValue(cid, entry, static_cast<const X509_COMMON_DATA_S*>(node->data));
        ok = append(attribute->values, value);
        // A value that append did not take is freed here; a refused value is null and has nothing
        // to free.
        if (!ok && value != nullptr) {
            freeAttributeValue(cid, value);
        }
    }
    if (!ok) {
        if (attribute->type.pucData == nullptr) {
            // Without its type the item cannot tell how to free the values: none were added.
            if (attribute->values != nullptr) {
                SEC_LIST_deleteAll(attribute->values, nullptr);
                tamsec_free(attribute->values);
            }
            tamsec_free(attribute);
        } else {
            X509_freeAttribute(attribute);
        }
        return nullptr;
    }
    return attribute;
}

// ---- Key identifiers ------------------------------------------------------------------------------------------

SEC_AsnOcts_S* keyIdentifierOf(const SEC_PKEY_S* key, uint32_t method, uint32_t fullEncoding) {
    if (key == nullptr || method > X509_KID_METHOD_SHORT) {
        return nullptr;
    }
    uint32_t length = 0;
    // fullEncoding chooses what is hashed: the whole encoded public key or only its content. The
    // two give different identifiers for one key, so a subject and an authority identifier agree
    // only if both were made with the same choice and the same method.
    uint8_t* encoding = fullEncoding != 0 ? SEC_encodePubKey(key, &length) : encodePubKeyCtnt(key, &length);
    if (encoding == nullptr || length == 0) {
        tamsec_free(encoding);
        report(kEncodeFailed);
        return nullptr;
    }
    uint32_t idLength = 0;
    uint8_t* id = X509Extn_generateKID(encoding, length, method, &idLength);
    tamsec_free(encoding);
    if (id == nullptr) {
        report(kDigestFailed);
        return nullptr;
    }
    auto* value = allocate<SEC_AsnOcts_S>();
    if (value == nullptr) {
        tamsec_free(id);
        return nullptr;
    }
    value->pucData = id;
    value->uiLength = idLength;
    return value;
}

}  // namespace

extern "C" {

// ---- Constraints and usages -----------------------------------------------------------------------------------

X509_BASIC_CONSTRAINT_S* X509Extn_createBasicConstraint(uint32_t cA, int32_t pathLen) {
    if (cA > 1) {
        return nullptr;
    }
    auto* value = allocate<X509_BASIC_CONSTRAINT_S>();
    if (value == nullptr) {
        return nullptr;
    }
    SEC_AsnBool flag = static_cast<SEC_AsnBool>(cA);
    value->cA = SEC_dupAsnBool(&flag);
    bool ok = value->cA != nullptr;
    // A negative pathLen means no limit and leaves the field absent. 0 is a real limit and is
    // stored: no further intermediate CA may follow.
    if (ok && pathLen >= 0) {
        value->pathLenConstraint = newInt(pathLen);
        ok = value->pathLenConstraint != nullptr;
    }
    if (!ok) {
        X509Extn_freeBasicConstraints(value);
        return nullptr;
    }
    return value;
}

// -1 stands for no limit, matching the negative number that X509Extn_createBasicConstraint takes
// for it. A null argument gives -1 too.
int32_t X509_getPathLen(const X509_BASIC_CONSTRAINT_S* basicConstraints) {
    if (basicConstraints == nullptr || basicConstraints->pathLenConstraint == nullptr) {
        return -1;
    }
    return *basicConstraints->pathLenConstraint;
}

X509_PRIVKEY_VALIDITY_S* X509Extn_createPrivKeyValidity(const SEC_DATETIME_S* notBefore,
                                                        const SEC_DATETIME_S* notAfter) {
    // RFC 5280 wants at least one of the two times.
    if (notBefore == nullptr && notAfter == nullptr) {
        return nullptr;
    }
    if (notBefore != nullptr && notAfter != nullptr) {
        int order = SEC_compareDates(notBefore, notAfter, nullptr);
        // The order of the dates can only be judged when both are given. An answer other than 1 or
        // 2 refuses the pair before anything is converted.
        if (order != 1 && order != 2) {
            report(kConvertFailed);
            return nullptr;
        }
    }
    SEC_GeneralizedTime_S* before = notBefore != nullptr ? SEC_DateTimeToGenTime(notBefore) : nullptr;
    SEC_GeneralizedTime_S* after = notAfter != nullptr ? SEC_DateTimeToGenTime(notAfter) : nullptr;
    auto* period = allocate<X509_PRIVKEY_VALIDITY_S>();
    // A null time is a failure only if the caller gave that date; otherwise it just means absent.
    // period does not hold the converted times yet, so they are freed one by one.
    if (period == nullptr || (notBefore != nullptr && before == nullptr) || (notAfter != nullptr && after == nullptr)) {
        SEC_freeGeneralizedTime(before);
        SEC_freeGeneralizedTime(after);
        tamsec_free(period);
        return nullptr;
    }
    if (before != nullptr) {
        moveInto(&period->notBefore, before);
    }
    if (after != nullptr) {
        moveInto(&period->notAfter, after);
    }
    return period;
}

SEC_DATETIME_S* X509Extn_extractNotBefore(const X509_PRIVKEY_VALIDITY_S* period) {
    if (period == nullptr || period->notBefore.pucData == nullptr) {
        return nullptr;
    }
    return SEC_GenTimeToDateTime(&period->notBefore);
}

SEC_DATETIME_S* X509Extn_extractNotAfter(const X509_PRIVKEY_VALIDITY_S* period) {
    if (period == nullptr || period->notAfter.pucData == nullptr) {
        return nullptr;
    }
    return SEC_GenTimeToDateTime(&period->notAfter);
}

X509_POLICY_CONSTRAINT_S* X509Extn_createPolicyConstraints(int32_t requireExplicitPolicy,
                                                           int32_t inhibitPolicyMapping) {
    // A negative number means absent. With both absent the sequence would be empty, which RFC 5280
    // does not allow.
    if (requireExplicitPolicy < 0 && inhibitPolicyMapping < 0) {
        return nullptr;
    }
    auto* value = allocate<X509_POLICY_CONSTRAINT_S>();
    if (value == nullptr) {
        return nullptr;
    }
    bool ok = true;
    if (requireExplicitPolicy >= 0) {
        value->requireExplicitPolicy = newInt(requireExplicitPolicy);
        ok = value->requireExplicitPolicy != nullptr;
    }
    if (ok && inhibitPolicyMapping >= 0) {
        value->inhibitPolicyMapping = newInt(inhibitPolicyMapping);
        ok = value->inhibitPolicyMapping != nullptr;
    }
    if (!ok) {
        X509Extn_freePolicyConstraints(value);
        return nullptr;
    }
    return value;
}

// -1 tells an absent field from a stored 0, which means that the requirement applies at once, with
// no certificates skipped.
int32_t X509Extn_getExplicitPolicy(const X509_POLICY_CONSTRAINT_S* constraints) {
    return constraints != nullptr && constraints->requireExplicitPolicy != nullptr ? *constraints->requireExplicitPolicy
                                                                                   : -1;
}

int32_t X509Extn_getInhibitPolicy(const X509_POLICY_CONSTRAINT_S* constraints) {
    return constraints != nullptr && constraints->inhibitPolicyMapping != nullptr ? *constraints->inhibitPolicyMapping
                                                                                  : -1;
}

SEC_List_S* X509Extn_createExtendedKeyUsage(SEC_List_S* cids) {
    if (cids == nullptr || cids->first == nullptr) {
        return nullptr;
    }
    SEC_List_S* oids = SEC_LIST_new(sizeof(void*));
    bool ok = oids != nullptr;
    for (SEC_ListNode_S* node = cids->first; ok && node != nullptr; node = node->next) {
        int32_t cid = cidAt(node);
        // A CID outside the supported purposes leaves oid null, append refuses it and the whole
        // list is dropped, so one bad entry fails the call.
        SEC_AsnOcts_S* oid = isExtendedKeyUsage(cid) ? newOid(static_cast<SEC_CID>(cid)) : nullptr;
        ok = append(oids, oid);
        if (!ok) {
            SEC_freeAsnOcts(oid);
        }
    }
    if (!ok) {
        X509Extn_freeExtendedKeyUsage(oids);
        return nullptr;
    }
    return oids;
}

// Joins the usages allowed by the listed purposes, then keeps those that the mask also has. Mask
// 0xC0 with serverAuth and codeSigning: 0xB8 | 0x80 = 0xB8, and 0xC0 & 0xB8 = 0x80. A result of 0
// means that nothing fits, while -1 means that there was no list to judge by.
int32_t X509Extn_getEffectiveKeyUsages(uint32_t keyUsageMask, SEC_List_S* ekuList) {
    if (ekuList == nullptr || ekuList->first == nullptr) {
        return -1;
    }
    uint32_t allowed = 0;
    for (SEC_ListNode_S* node = ekuList->first; node != nullptr; node = node->next) {
        const auto* oid = static_cast<const SEC_AsnOid_S*>(node->data);
        allowed |= oid != nullptr ? allowedKeyUsages(SEC_getCID(oid)) : 0;
    }
    return static_cast<int32_t>(keyUsageMask & allowed);
}

// ---- Policies -----------------------------------------------------------------------------------------------

X509_POLICY_INFO_S* X509Extn_createPolicyInformation(SEC_List_S* entries) {
    if (entries == nullptr || entries->first == nullptr) {
        return nullptr;
    }
    auto* policy = allocate<X509_POLICY_INFO_S>();
    bool ok = policy != nullptr;
    for (SEC_ListNode_S* node = entries->first; ok && node != nullptr; node = node->next) {
        const auto* entry = static_cast<const X509_COMMON_DATA_S*>(node->data);
        ok = entry != nullptr && addPolicyEntry(policy, entry);
    }
    // Entries may come in any order, so only after the loop is it known whether an identifier was
    // given; a policy without one is refused. ok is tested first because policy may be null.
    if (!ok || policy->policyIdentifier.pucData == nullptr) {
        X509Extn_freePolicyInfo(policy);
        return nullptr;
    }
    return policy;
}

SEC_List_S* X509Extn_createPolicyMappings(SEC_List_S* issuerCids, SEC_List_S* subjectCids) {
    // The lists are paired by position, the first issuer policy with the first subject policy and
    // so on, so their counts must agree and must not be 0.
    if (issuerCids == nullptr || subjectCids == nullptr || issuerCids->count != subjectCids->count ||
        issuerCids->count == 0) {
        return nullptr;
    }
    SEC_List_S* mappings = SEC_LIST_new(sizeof(void*));
    bool ok = mappings != nullptr;
    SEC_ListNode_S* issuer = issuerCids->first;
    SEC_ListNode_S* subject = subjectCids->first;
    for (; ok && issuer != nullptr && subject != nullptr; issuer = issuer->next, subject = subject->next) {
        int32_t issuerCid = cidAt(issuer);
        int32_t subjectCid = cidAt(subject);
        auto* mapping = issuerCid > 0 && subjectCid > 0 ? allocate<X509_POLICY_MAPPING_S>() : nullptr;
        // append comes last in the chain, so a mapping that failed at some step is not in the list
        // and has to be freed on its own. If it were in the list already, releasing the list would
        // free it again.
        ok = mapping != nullptr && setOid(&mapping->issuerDomainPolicy, static_cast<SEC_CID>(issuerCid)) &&
             setOid(&mapping->subjectDomainPolicy, static_cast<SEC_CID>(subjectCid)) && append(mappings, mapping);
        if (!ok) {
            // Releases this one mapping; X509Extn_freePolicyMappings below releases the list with
            // the mappings added so far.
            X509Extn_freePolicyMappingsSyntaxSeq(mapping);
        }
    }
    if (!ok) {
        X509Extn_freePolicyMappings(mappings);
        return nullptr;
    }
    return mappings;
}

// A decoded mapping may hold a policy OID outside the table, which comes back as 0; -1 is kept for
// a null mapping.
int32_t X509Extn_getIssuerDomainPolicy(const X509_POLICY_MAPPING_S* mapping) {
    return mapping != nullptr
               ? static_cast<int32_t>(SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&mapping->issuerDomainPolicy)))
               : -1;
}

int32_t X509Extn_getSubjectDomainPolicy(const X509_POLICY_MAPPING_S* mapping) {
    return mapping != nullptr
               ? static_cast<int32_t>(SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&mapping->subjectDomainPolicy)))
               : -1;
}

// Returns the notice's own text, which the caller must not free and which lives no longer than the
// notice. stringType may be null; it receives the DisplayText choice, not the string type used for
// building, and stays unchanged if there is no text.
SEC_AsnOcts_S* X509Extn_getExplicitText(const X509_USER_NOTICE_S* userNotice, uint32_t* stringType) {
    if (userNotice == nullptr || userNotice->explicitText == nullptr) {
        return nullptr;
    }
    if (stringType != nullptr) {
        *stringType = userNotice->explicitText->choiceId;
    }
    return userNotice->explicitText->text;
}

// The text stays owned by the notice, as with X509Extn_getExplicitText. A notice without a
// reference gives null.
SEC_AsnOcts_S* X509Extn_getOrganizationText(const X509_USER_NOTICE_S* userNotice, uint32_t* stringType) {
    if (userNotice == nullptr || userNotice->noticeRef == nullptr || userNotice->noticeRef->organization == nullptr) {
        return nullptr;
    }
    if (stringType != nullptr) {
        *stringType = userNotice->noticeRef->organization->choiceId;
    }
    return userNotice->noticeRef->organization->text;
}

// The list is part of the notice too; a caller that needs it longer can copy it with
// SEC_dupNoticeReferenceSeqOf.
SEC_List_S* X509Extn_getNoticeNumbers(const X509_USER_NOTICE_S* userNotice) {
    return userNotice != nullptr && userNotice->noticeRef != nullptr ? userNotice->noticeRef->noticeNumbers : nullptr;
}

// ---- Key identifiers ----------------------------------------------------------------------------------------

uint8_t* X509Extn_generateKID(const uint8_t* data, uint32_t length, uint32_t method, uint32_t* outLength) {
    if (data == nullptr || length == 0 || outLength == nullptr || method > X509_KID_METHOD_SHORT) {
        return nullptr;
    }
    uint8_t digest[20];
    uint32_t digestLength = sizeof(digest);
    // The length is checked as well as the result code, since the code below takes bytes from
    // fixed places in a 20-byte digest.
    if (CRYPT_digest(CID_SHA1, data, length, digest, &digestLength) != 0 || digestLength != sizeof(digest)) {
        return nullptr;
    }
    // Method 1 is RFC 5280's second method: the low 60 bits of the digest under the type field 0100.
    const uint8_t* from = method == X509_KID_METHOD_SHA1 ? digest : digest + 12;
    // The short form copies digest bytes 12 to 19, which are 64 bits; the top 4 of them then give
    // way to the type field.
    uint32_t count = method == X509_KID_METHOD_SHA1 ? 20 : 8;
    auto* id = static_cast<uint8_t*>(ASN_Malloc(count));
    if (id == nullptr) {
        return nullptr;
    }
    std::memcpy(id, from, count);
    if (method == X509_KID_METHOD_SHORT) {
        // A first byte of 0x9C becomes 0x0C | 0x40 = 0x4C.
        id[0] = static_cast<uint8_t>((id[0] & 0x0F) | 0x40);
    }
    *outLength = count;
    return id;
}

SEC_AsnOcts_S* X509Extn_createSKID_int(const SEC_PKEY_S* publicKey, uint32_t method, uint32_t fullEncoding) {
    return keyIdentifierOf(publicKey, method, fullEncoding);
}

// Hashes the key content alone, as X509Extn_createAKID does, so these two belong together. The _ex
// forms of both hash the full encoding.
SEC_AsnOcts_S* X509Extn_createSKID(const SEC_PKEY_S* publicKey, uint32_t method) {
    return X509Extn_createSKID_int(publicKey, method, 0);
}

SEC_AsnOcts_S* X509Extn_createSKID_ex(const SEC_PKEY_S* publicKey, uint32_t method) {
    return X509Extn_createSKID_int(publicKey, method, 1);
}

int32_t X509Extn_createAKID_input_validation(const SEC_BIGINT_S* serial, SEC_List_S* issuerNames,
                                             const SEC_PKEY_S* issuerPublicKey) {
    // Issuer names and serial number identify a certificate only together, so one without the
    // other is refused. With neither, the public key has to supply the identifier. 0 means that
    // the combination is usable.
    if ((serial == nullptr) != (issuerNames == nullptr)) {
        return -1;
    }
    return serial == nullptr && issuerPublicKey == nullptr ? -1 : 0;
}

X509_AKID_S* X509Extn_createAKID_int(const SEC_BIGINT_S* serial, SEC_List_S* issuerNames,
                                     const SEC_PKEY_S* issuerPublicKey, uint32_t method, uint32_t fullEncoding) {
    if (X509Extn_createAKID_input_validation(serial, issuerNames, issuerPublicKey) != 0 ||
        (serial != nullptr && serial->uiLength > SEC_BIGINT_MAX_LEN)) {
        return nullptr;
    }
    auto* akid = allocate<X509_AKID_S>();
    bool ok = akid != nullptr;
    if (ok && serial != nullptr) {
        akid->authorityCertSerialNumber = allocate<SEC_BIGINT_S>();
        // The names are duplicated, so the caller keeps its own list and the record can free its
        // copy. If only one of the two allocations succeeds, releasing akid frees that one.
        akid->authorityCertIssuer = SEC_dupGeneralNames(issuerNames);
        ok = akid->authorityCertSerialNumber != nullptr && akid->authorityCertIssuer != nullptr;
        if (ok) {
            *akid->authorityCertSerialNumber = *serial;
        }
    }
    if (ok && issuerPublicKey != nullptr) {
        SEC_AsnOcts_S* id = keyIdentifierOf(issuerPublicKey, method, fullEncoding);
        ok = id != nullptr;
        if (ok) {
            // The identifier's bytes pass to akid and its separate record is freed, so id must not
            // be used afterwards.
            moveInto(&akid->keyIdentifier, id);
        }
    }
    if (!ok) {
        X509Extn_freeAKID(akid);
        return nullptr;
    }
    return akid;
}

X509_AKID_S* X509Extn_createAKID(const SEC_BIGINT_S* serial, SEC_List_S* issuerNames, const SEC_PKEY_S* issuerPublicKey,
                                 uint32_t method) {
    return X509Extn_createAKID_int(serial, issuerNames, issuerPublicKey, method, 0);
}

X509_AKID_S* X509Extn_createAKID_ex(const SEC_BIGINT_S* serial, SEC_List_S* issuerNames,
                                    const SEC_PKEY_S* issuerPublicKey, uint32_t method) {
    return X509Extn_createAKID_int(serial, issuerNames, issuerPublicKey, method, 1);
}

// Returns akid itself, not the identifier, when one is present, so the result must not be released
// separately.
X509_AKID_S* X509Extn_getKIDFromAKID(X509_AKID_S* akid) {
    return akid != nullptr && akid->keyIdentifier.pucData != nullptr ? akid : nullptr;
}

// Hands out a part of akid, as X509Extn_getSNFromAKID does: it is released with akid, and null can
// mean an absent field as well as a null argument.
SEC_List_S* X509Extn_getIssuerFromAKID(const X509_AKID_S* akid) {
    return akid != nullptr ? akid->authorityCertIssuer : nullptr;
}

SEC_BIGINT_S* X509Extn_getSNFromAKID(const X509_AKID_S* akid) {
    return akid != nullptr ? akid->authorityCertSerialNumber : nullptr;
}

// Only a missing extension is reported here, because X509Extn_extractContent reports a value that
// does not decode. The result is a new record, to be released with X509Extn_freeAKID, and does not
// depend on the list.
X509_AKID_S* X509Extn_extractAKID(SEC_List_S* extensions) {
    SEC_EXTN_S* extension = X509_getExtnFromList(extensions, CID_CE_AUTHORITYKEYIDENTIFIER);
    if (extension == nullptr) {
        report(kInvalidData);
        return nullptr;
    }
    return static_cast<X509_AKID_S*>(X509Extn_extractContent(extension));
}

uint8_t* X509_encodeAKID(X509_AKID_S* akid, uint32_t* length) { return AllEncode(akid, length, &X509_AKID_S_item, 0); }

// Equal means the same DER, so two records with the same key identifier still differ if only one
// of them also names the issuer. Null and failed encodings count as different, even null against
// null.
int32_t X509_compareAkid(X509_AKID_S* a, X509_AKID_S* b) {
    return movra_x509::compareEncodings(a, b, &X509_AKID_S_item);
}

// ---- Subject directory attributes -----------------------------------------------------------------------------

SEC_List_S* X509Extn_createSubjectDirAttr(SEC_List_S* entries) {
    if (entries == nullptr || entries->first == nullptr) {
        return nullptr;
    }
    SEC_List_S* attributes = SEC_LIST_new(sizeof(void*));
    bool ok = attributes != nullptr;
    for (SEC_ListNode_S* node = entries->first; ok && node != nullptr; node = node->next) {
        // A refused entry comes back as null and fails the whole call, so the caller gets a list
        // with an attribute for each entry or none at all.
        SEC_ATTR_S* attribute = directoryAttribute(static_cast<const X509_COMMON_DATA_S*>(node->data));
        ok = append(attributes, attribute);
        if (!ok) {
            X509_freeAttribute(attribute);
        }
    }
    if (!ok) {
        X509Extn_freeSubjectDirAttr(attributes);
        return nullptr;
    }
    return attributes;
}

// ---- Release and copies ---------------------------------------------------------------------------------------

void X509Extn_freeBasicConstraints(X509_BASIC_CONSTRAINT_S* value) {
    // freeWithItem releases the nested parts and the block and ignores null, so the builders can
    // call these wrappers on partial results. A wrapper has to name the item of its value's own
    // type: the void pointer parameter means that the compiler cannot notice a wrong one.
    freeWithItem(value, &X509_BASIC_CONSTRAINT_S_item);
}
void X509Extn_freePrivateKeyUsage(X509_PRIVKEY_VALIDITY_S* value) {
    freeWithItem(value, &X509_PRIVKEY_VALIDITY_S_item);
}
void X509Extn_freePolicyConstraints(X509_POLICY_CONSTRAINT_S* value) {
    freeWithItem(value, &X509_POLICY_CONSTRAINT_S_item);
}
void X509Extn_freePolicyInfo(X509_POLICY_INFO_S* value) { freeWithItem(value, &X509_POLICY_INFO_S_item); }
void X509Extn_freeCertPolicies(SEC_List_S* value) { freeWithItem(value, &SeqOf_X509_POLICY_INFO_S_item); }
void X509Extn_freePolicyQualifierInfo(X509_POLICY_QUAL_INFO_S* value) {
    freeWithItem(value, &X509_POLICY_QUAL_INFO_S_item);
}
void X509Extn_freePolicyMappings(SEC_List_S* value) { freeWithItem(value, &SeqOf_X509_POLICY_MAPPING_S_item); }
void X509Extn_freePolicyMappingsSyntaxSeq(X509_POLICY_MAPPING_S* value) {
    freeWithItem(value, &X509_POLICY_MAPPING_S_item);
}
void X509Extn_freeExtendedKeyUsage(SEC_List_S* value) { freeWithItem(value, &SeqOf_SEC_AsnOid_item); }
void X509Extn_freeAKID(X509_AKID_S* value) { freeWithItem(value, &X509_AKID_S_item); }
void X509Extn_freeSubjectDirAttr(SEC_List_S* value) { freeWithItem(value, &SeqOf_SEC_ATTR_S_item); }
void X509_freeAttribute(SEC_ATTR_S* value) { freeWithItem(value, &SEC_ATTR_S_item); }
void x509_freePolicyQualInfo(X509_POLICY_QUAL_INFO_S* value) { freeWithItem(value, &X509_POLICY_QUAL_INFO_S_item); }
void x509_freeUserNotice(X509_USER_NOTICE_S* value) { freeWithItem(value, &X509_USER_NOTICE_S_item); }
// An integer is a single block without nested parts, so no item is needed.
void FreeInteger(void* value) { tamsec_free(value); }

// The copies use the same items as the releases, so a copy is freed with the function for its
// type, here X509Extn_freeBasicConstraints.
X509_BASIC_CONSTRAINT_S* SEC_dupBasicConstraintsSyntax(X509_BASIC_CONSTRAINT_S* value) {
    return static_cast<X509_BASIC_CONSTRAINT_S*>(AllDup(value, &X509_BASIC_CONSTRAINT_S_item, 0));
}
X509_PRIVKEY_VALIDITY_S* SEC_dupPrivateKeyUsagePeriod(X509_PRIVKEY_VALIDITY_S* value) {
    return static_cast<X509_PRIVKEY_VALIDITY_S*>(AllDup(value, &X509_PRIVKEY_VALIDITY_S_item, 0));
}
X509_POLICY_CONSTRAINT_S* SEC_dupPolicyConstraintsSyntax(X509_POLICY_CONSTRAINT_S* value) {
    return static_cast<X509_POLICY_CONSTRAINT_S*>(AllDup(value, &X509_POLICY_CONSTRAINT_S_item, 0));
}
// Takes the whole list of policies, while SEC_dupPolicyInformation takes a single entry of it.
SEC_List_S* SEC_dupCertificatePoliciesSyntax(SEC_List_S* value) {
    return static_cast<SEC_List_S*>(AllDup(value, &SeqOf_X509_POLICY_INFO_S_item, 0));
}
X509_POLICY_INFO_S* SEC_dupPolicyInformation(X509_POLICY_INFO_S* value) {
    return static_cast<X509_POLICY_INFO_S*>(AllDup(value, &X509_POLICY_INFO_S_item, 0));
}
// Copies the list of qualifiers inside one policy, not a list of policies; a list of the other
// sort would be walked with the wrong item.
SEC_List_S* SEC_dupPolicyInformationSeqOf(SEC_List_S* value) {
    return static_cast<SEC_List_S*>(AllDup(value, &SeqOf_X509_POLICY_QUAL_INFO_S_item, 0));
}
X509_POLICY_QUAL_INFO_S* SEC_dupPolicyQualifierInfo(X509_POLICY_QUAL_INFO_S* value) {
    return static_cast<X509_POLICY_QUAL_INFO_S*>(AllDup(value, &X509_POLICY_QUAL_INFO_S_item, 0));
}
X509_USER_NOTICE_S* SEC_dupUserNotice(X509_USER_NOTICE_S* value) {
    return static_cast<X509_USER_NOTICE_S*>(AllDup(value, &X509_USER_NOTICE_S_item, 0));
}
X509_NOTICE_REFERENCE_S* SEC_dupNoticeReference(X509_NOTICE_REFERENCE_S* value) {
    return static_cast<X509_NOTICE_REFERENCE_S*>(AllDup(value, &X509_NOTICE_REFERENCE_S_item, 0));
}
// The list copied here holds the notice numbers, so its elements are integers, not notice
// references.
SEC_List_S* SEC_dupNoticeReferenceSeqOf(SEC_List_S* value) {
    return static_cast<SEC_List_S*>(AllDup(value, &SeqOf_SEC_AsnInt_item, 0));
}
X509_DISPLAY_TEXT_S* SEC_dupDisplayText(X509_DISPLAY_TEXT_S* value) {
    return static_cast<X509_DISPLAY_TEXT_S*>(AllDup(value, &X509_DISPLAY_TEXT_S_item, 0));
}
SEC_List_S* SEC_dupPolicyMappingsSyntax(SEC_List_S* value) {
    return static_cast<SEC_List_S*>(AllDup(value, &SeqOf_X509_POLICY_MAPPING_S_item, 0));
}
X509_POLICY_MAPPING_S* SEC_dupPolicyMappingsSyntaxSeq(X509_POLICY_MAPPING_S* value) {
    return static_cast<X509_POLICY_MAPPING_S*>(AllDup(value, &X509_POLICY_MAPPING_S_item, 0));
}
SEC_List_S* SEC_dupExtKeyUsageExtension(SEC_List_S* value) {
    return static_cast<SEC_List_S*>(AllDup(value, &SeqOf_SEC_AsnOid_item, 0));
}
// Acceptable OCSP response types are a list of OIDs as well, so the extended key usage copy serves
// for them.
SEC_List_S* SEC_dupAcceptableResp(SEC_List_S* value) { return SEC_dupExtKeyUsageExtension(value); }
X509_AKID_S* SEC_dupAuthorityKeyIdentifier(X509_AKID_S* value) {
    return static_cast<X509_AKID_S*>(AllDup(value, &X509_AKID_S_item, 0));
}
SEC_List_S* SEC_dupAttributesSyntax(SEC_List_S* value) {
    return static_cast<SEC_List_S*>(AllDup(value, &SeqOf_SEC_ATTR_S_item, 0));
}

}  // extern "C"
