// Extension values built from general names: name constraints, distribution points and information access.
#include <cstring>

#include "sec_common.h"
#include "sec_gen_name.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"
#include "x509_extn_internal.h"

using movra_x509::freeWithItem;

namespace {

const ASN_TEMPL_S kSubtreeTempl[] = {
    {&SEC_GEN_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_GEN_SUBTREE_S, base), 0, nullptr},
    {&stAsnItemInt, 0, ASN_IMPLICIT, ASN_POINTER | ASN_DEFAULT, offsetof(X509_GEN_SUBTREE_S, minimum), 0,
     &g_iAsnIntDeflt0},
    {&stAsnItemInt, 1, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(X509_GEN_SUBTREE_S, maximum), 0, nullptr},
};
const ASN_TEMPL_S kSubtreeElement = {&X509_GEN_SUBTREE_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kNameConstraintTempl[] = {
    {&SeqOf_X509_GEN_SUBTREE_S_item, 0, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL,
     offsetof(X509_NAME_CONSTRAINT_S, permittedSubtrees), 0, nullptr},
    {&SeqOf_X509_GEN_SUBTREE_S_item, 1, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL,
     offsetof(X509_NAME_CONSTRAINT_S, excludedSubtrees), 0, nullptr},
};

const ASN_TEMPL_S kDpnTempl[] = {
    {&SeqOf_SEC_GEN_NAME_S_item, 0, ASN_IMPLICIT, ASN_POINTER, offsetof(X509_DPN_S, value), 0, nullptr},
    {&SetOf_SEC_ATTR_TYPE_AND_VALUE_S_item, 1, ASN_IMPLICIT, ASN_POINTER, offsetof(X509_DPN_S, value), 0, nullptr},
};
const ASN_TEMPL_S kDpTempl[] = {
    {&X509_DPN_S_item, 0, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(X509_DP_S, distributionPoint), 0, nullptr},
    {&stAsnItemBits, 1, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(X509_DP_S, reasons), 0, nullptr},
    {&SeqOf_SEC_GEN_NAME_S_item, 2, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(X509_DP_S, cRLIssuer), 0,
     nullptr},
};
const ASN_TEMPL_S kDpElement = {&X509_DP_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

const ASN_TEMPL_S kAccessTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(X509_ACCESS_DESC_S, accessMethod), 0, nullptr},
    {&SEC_GEN_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_ACCESS_DESC_S, accessLocation), 0, nullptr},
};
const ASN_TEMPL_S kAccessElement = {&X509_ACCESS_DESC_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

}  // namespace

extern "C" {

const ASN_ITEM_S X509_GEN_SUBTREE_S_item = {kSubtreeTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3, sizeof(X509_GEN_SUBTREE_S)};
const ASN_ITEM_S SeqOf_X509_GEN_SUBTREE_S_item = {&kSubtreeElement,  &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                  sizeof(SEC_List_S)};
const ASN_ITEM_S X509_NAME_CONSTRAINT_S_item = {kNameConstraintTempl,          &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                                sizeof(X509_NAME_CONSTRAINT_S)};
const ASN_ITEM_S X509_DPN_S_item = {kDpnTempl, &g_stAsnFuncChoice, 0, 0x20, 0, 2, sizeof(X509_DPN_S)};
const ASN_ITEM_S X509_DP_S_item = {kDpTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3, sizeof(X509_DP_S)};
const ASN_ITEM_S SeqOf_X509_DP_S_item = {&kDpElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1, sizeof(SEC_List_S)};
const ASN_ITEM_S X509_ACCESS_DESC_S_item = {kAccessTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(X509_ACCESS_DESC_S)};
const ASN_ITEM_S SeqOf_X509_ACCESS_DESC_S_item = {&kAccessElement,   &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                  sizeof(SEC_List_S)};

}  // extern "C"

static_assert(offsetof(X509_DPN_S, value) == 8, "a CHOICE's value follows its 32-bit position");

namespace {

// Appends element to list; false (element not taken) on failure.
bool append(SEC_List_S* list, void* element) {
    return element != nullptr && SEC_LIST_addElement(list, element, SEC_LIST_POS_END) == 0;
}

// An attached full issuer name is not part of the encoding, so the item frees leave it: release it first.
void releaseFullIssuerName(X509_DPN_S* name) {
    if (name != nullptr && name->fullIssuerName != nullptr) {
        X509_freeName(name->fullIssuerName);
        name->fullIssuerName = nullptr;
    }
}

void releaseAttachedNames(SEC_List_S* points) {
    if (points == nullptr) {
        return;
    }
    for (SEC_ListNode_S* node = points->first; node != nullptr; node = node->next) {
        auto* point = static_cast<X509_DP_S*>(node->data);
        if (point != nullptr) {
            releaseFullIssuerName(point->distributionPoint);
        }
    }
}

struct AccessRule {
    SEC_CID method;
    int32_t kind;
    bool crlAllowed;
    uint32_t choices;  // bit n set: GeneralName alternative n accepted
};

constexpr uint32_t bit(uint32_t choice) { return 1U << choice; }

constexpr AccessRule kAccessRules[] = {
    {CID_AD_OCSP, X509_INFO_ACCESS_AUTHORITY, false, bit(SEC_GEN_NAME_URI)},
    {CID_AD_CAISSUERS, X509_INFO_ACCESS_AUTHORITY, true,
     bit(SEC_GEN_NAME_RFC822) | bit(SEC_GEN_NAME_DIRECTORY) | bit(SEC_GEN_NAME_URI)},
    {CID_AD_TIMESTAMPING, X509_INFO_ACCESS_SUBJECT, false,
     bit(SEC_GEN_NAME_RFC822) | bit(SEC_GEN_NAME_DNS) | bit(SEC_GEN_NAME_URI) | bit(SEC_GEN_NAME_IP)},
    {CID_AD_CAREPOSITORY, X509_INFO_ACCESS_SUBJECT, false,
     bit(SEC_GEN_NAME_RFC822) | bit(SEC_GEN_NAME_DIRECTORY) | bit(SEC_GEN_NAME_URI)},
};

const AccessRule* accessRule(SEC_CID method, int32_t kind, bool forCrl) {
    for (const AccessRule& rule : kAccessRules) {
        if (rule.method == method && rule.kind == kind && (!forCrl || rule.crlAllowed)) {
            return &rule;
        }
    }
    return nullptr;
}

X509_ACCESS_DESC_S* newAccessDescription(const AccessRule& rule, SEC_GEN_NAME_S* location) {
    if (location == nullptr || location->choiceId > 31 || (rule.choices & bit(location->choiceId)) == 0) {
        return nullptr;
    }
    auto* description = static_cast<X509_ACCESS_DESC_S*>(ASN_Malloc(sizeof(X509_ACCESS_DESC_S)));
    if (description == nullptr) {
        return nullptr;
    }
    description->accessLocation = SEC_dupGeneralName(location);
    if (description->accessLocation == nullptr ||
        SEC_cpyAsnOid(reinterpret_cast<SEC_AsnOid_S*>(&description->accessMethod), SEC_getOID(rule.method)) != 0) {
        freeWithItem(description, &X509_ACCESS_DESC_S_item);
        return nullptr;
    }
    return description;
}

SEC_List_S* createInfoAccess(int32_t kind, SEC_List_S* methods, SEC_List_S* locations, bool forCrl) {
    if (kind != X509_INFO_ACCESS_AUTHORITY && kind != X509_INFO_ACCESS_SUBJECT) {
        return nullptr;
    }
    int32_t count = methods != nullptr ? methods->count : 0;
    if (count != (locations != nullptr ? locations->count : 0) || count == 0) {
        return nullptr;
    }
    SEC_List_S* result = SEC_LIST_new(sizeof(void*));
    if (result == nullptr) {
        return nullptr;
    }
    SEC_ListNode_S* method = methods->first;
    SEC_ListNode_S* location = locations->first;
    bool ok = true;
    for (; ok && method != nullptr && location != nullptr; method = method->next, location = location->next) {
        const auto* cid = static_cast<const int32_t*>(method->data);
        const AccessRule* rule = cid != nullptr ? accessRule(static_cast<SEC_CID>(*cid), kind, forCrl) : nullptr;
        X509_ACCESS_DESC_S* description =
            rule != nullptr ? newAccessDescription(*rule, static_cast<SEC_GEN_NAME_S*>(location->data)) : nullptr;
        ok = append(result, description);
        if (!ok) {
            freeWithItem(description, &X509_ACCESS_DESC_S_item);
        }
    }
    if (!ok) {
        freeWithItem(result, &SeqOf_X509_ACCESS_DESC_S_item);
        return nullptr;
    }
    return result;
}

}  // namespace

extern "C" {

// ---- Name constraints ----------------------------------------------------------------------------------------

X509_NAME_CONSTRAINT_S* X509Extn_createNameConstraints(SEC_List_S* permitted, SEC_List_S* excluded) {
    if (permitted == nullptr && excluded == nullptr) {
        return nullptr;
    }
    auto* constraints = static_cast<X509_NAME_CONSTRAINT_S*>(ASN_Malloc(sizeof(X509_NAME_CONSTRAINT_S)));
    if (constraints == nullptr) {
        return nullptr;
    }
    if (permitted != nullptr) {
        constraints->permittedSubtrees = SEC_dupGeneralSubtrees(permitted);
    }
    if (excluded != nullptr) {
        constraints->excludedSubtrees = SEC_dupGeneralSubtrees(excluded);
    }
    if ((permitted != nullptr && constraints->permittedSubtrees == nullptr) ||
        (excluded != nullptr && constraints->excludedSubtrees == nullptr)) {
        X509Extn_freeNameConstraint(constraints);
        return nullptr;
    }
    return constraints;
}

X509_GEN_SUBTREE_S* X509Extn_createGeneralSubTree(SEC_GEN_NAME_S* name, int32_t minimum, int32_t maximum) {
    if (name == nullptr || minimum != 0 || maximum >= 0) {
        return nullptr;
    }
    auto* subtree = static_cast<X509_GEN_SUBTREE_S*>(ASN_Malloc(sizeof(X509_GEN_SUBTREE_S)));
    if (subtree == nullptr) {
        return nullptr;
    }
    subtree->base = SEC_dupGeneralName(name);
    subtree->minimum = SEC_dupAsnInt(&g_iAsnIntDeflt0);
    if (subtree->base == nullptr || subtree->minimum == nullptr) {
        X509Extn_freeGeneralSubTree(subtree);
        return nullptr;
    }
    return subtree;
}

SEC_List_S* X509Extn_getPermittedSubTree(const X509_NAME_CONSTRAINT_S* constraints) {
    return constraints != nullptr ? constraints->permittedSubtrees : nullptr;
}

SEC_List_S* X509Extn_getExcludedSubTree(const X509_NAME_CONSTRAINT_S* constraints) {
    return constraints != nullptr ? constraints->excludedSubtrees : nullptr;
}

void X509Extn_freeNameConstraint(X509_NAME_CONSTRAINT_S* constraints) {
    freeWithItem(constraints, &X509_NAME_CONSTRAINT_S_item);
}

void X509Extn_freeGeneralSubTree(X509_GEN_SUBTREE_S* subtree) { freeWithItem(subtree, &X509_GEN_SUBTREE_S_item); }

X509_GEN_SUBTREE_S* SEC_dupGeneralSubtree(X509_GEN_SUBTREE_S* subtree) {
    return static_cast<X509_GEN_SUBTREE_S*>(AllDup(subtree, &X509_GEN_SUBTREE_S_item, 0));
}

SEC_List_S* SEC_dupGeneralSubtrees(SEC_List_S* subtrees) {
    return static_cast<SEC_List_S*>(AllDup(subtrees, &SeqOf_X509_GEN_SUBTREE_S_item, 0));
}

X509_NAME_CONSTRAINT_S* SEC_dupNameConstraintsSyntax(X509_NAME_CONSTRAINT_S* constraints) {
    return static_cast<X509_NAME_CONSTRAINT_S*>(AllDup(constraints, &X509_NAME_CONSTRAINT_S_item, 0));
}

// ---- Distribution points --------------------------------------------------------------------------------------

X509_DPN_S* X509Extn_createDPN(uint32_t kind, SEC_List_S* value) {
    if (value == nullptr || value->count == 0 || kind > X509_DPN_RELATIVE_NAME) {
        return nullptr;
    }
    SEC_List_S* copy =
        kind == X509_DPN_FULL_NAME ? SEC_dupGeneralNames(value) : SEC_dupRelativeDistinguishedName(value);
    auto* name = copy != nullptr ? static_cast<X509_DPN_S*>(ASN_Malloc(sizeof(X509_DPN_S))) : nullptr;
    if (name == nullptr) {
        freeWithItem(copy,
                     kind == X509_DPN_FULL_NAME ? &SeqOf_SEC_GEN_NAME_S_item : &SetOf_SEC_ATTR_TYPE_AND_VALUE_S_item);
        return nullptr;
    }
    name->choiceId = kind;
    name->value = copy;
    return name;
}

X509_DP_S* X509Extn_createDP(X509_DPN_S* name, uint32_t reasons, SEC_List_S* cRLIssuer) {
    if (name == nullptr && cRLIssuer == nullptr) {
        return nullptr;
    }
    auto* point = static_cast<X509_DP_S*>(ASN_Malloc(sizeof(X509_DP_S)));
    if (point == nullptr) {
        return nullptr;
    }
    bool ok = true;
    if (name != nullptr) {
        point->distributionPoint = SEC_dupDistributionPointName(name);
        ok = point->distributionPoint != nullptr;
    }
    if (ok && cRLIssuer != nullptr) {
        point->cRLIssuer = SEC_dupGeneralNames(cRLIssuer);
        ok = point->cRLIssuer != nullptr;
    }
    // No reason bits means every reason: the field stays absent rather than naming none.
    if (ok && reasons != 0) {
        point->reasons.pucData = static_cast<uint8_t*>(ASN_Malloc(4));
        ok = point->reasons.pucData != nullptr;
        if (ok) {
            for (int i = 0; i < 4; ++i) {
                point->reasons.pucData[i] = static_cast<uint8_t>(reasons >> (24 - 8 * i));
            }
            point->reasons.uiBitCount = 32;
        }
    }
    if (!ok) {
        X509Extn_freeDistPoint(point);
        return nullptr;
    }
    return point;
}

X509_DPN_S* X509Extn_getDPNFromDistPoint(const X509_DP_S* point) {
    return point != nullptr ? point->distributionPoint : nullptr;
}

SEC_List_S* X509Extn_getCRLIssuerFromDistPoint(const X509_DP_S* point) {
    return point != nullptr ? point->cRLIssuer : nullptr;
}

int32_t X509Extn_getReasonFromDistPoint(const X509_DP_S* point) {
    if (point == nullptr || point->reasons.pucData == nullptr) {
        return -1;
    }
    const SEC_AsnBits_S& reasons = point->reasons;
    if (reasons.uiDecodedLen == 0) {
        return 0;
    }
    if (reasons.uiDecodedLen == 1) {
        return reasons.pucData[0];
    }
    return reasons.pucData[0] + 256 * reasons.pucData[1];
}

void X509Extn_freeDistPoint(X509_DP_S* point) {
    if (point != nullptr) {
        releaseFullIssuerName(point->distributionPoint);
        freeWithItem(point, &X509_DP_S_item);
    }
}

void X509Extn_freeDistPointName(X509_DPN_S* name) {
    releaseFullIssuerName(name);
    freeWithItem(name, &X509_DPN_S_item);
}

void X509Extn_freeCRLDistPoint(SEC_List_S* points) {
    releaseAttachedNames(points);
    freeWithItem(points, &SeqOf_X509_DP_S_item);
}

X509_DPN_S* SEC_dupDistributionPointName(X509_DPN_S* name) {
    return static_cast<X509_DPN_S*>(AllDup(name, &X509_DPN_S_item, 0));
}

X509_DP_S* SEC_dupDistributionPoint(X509_DP_S* point) {
    return static_cast<X509_DP_S*>(AllDup(point, &X509_DP_S_item, 0));
}

SEC_List_S* SEC_dupCRLDistPointsSyntax(SEC_List_S* points) {
    return static_cast<SEC_List_S*>(AllDup(points, &SeqOf_X509_DP_S_item, 0));
}

SEC_List_S* SEC_dupCRLDistributionPoints(SEC_List_S* points) { return SEC_dupCRLDistPointsSyntax(points); }

// ---- Information access ---------------------------------------------------------------------------------------

SEC_List_S* X509Extn_createInfoAccess(int32_t kind, SEC_List_S* methods, SEC_List_S* locations) {
    return createInfoAccess(kind, methods, locations, false);
}

SEC_List_S* X509CRLExtn_createAuthorityInfoAccess(SEC_List_S* methods, SEC_List_S* locations) {
    return createInfoAccess(X509_INFO_ACCESS_AUTHORITY, methods, locations, true);
}

void X509Extn_freeAuthorityInfoAccess(SEC_List_S* descriptions) {
    freeWithItem(descriptions, &SeqOf_X509_ACCESS_DESC_S_item);
}

void X509Extn_freeSubjInfoAccess(SEC_List_S* descriptions) {
    freeWithItem(descriptions, &SeqOf_X509_ACCESS_DESC_S_item);
}

X509_ACCESS_DESC_S* SEC_dupAccessDescription(X509_ACCESS_DESC_S* description) {
    return static_cast<X509_ACCESS_DESC_S*>(AllDup(description, &X509_ACCESS_DESC_S_item, 0));
}

SEC_List_S* SEC_dupAuthorityInfoAccessSyntax(SEC_List_S* descriptions) {
    return static_cast<SEC_List_S*>(AllDup(descriptions, &SeqOf_X509_ACCESS_DESC_S_item, 0));
}

}  // extern "C"
