// Extensions: building an extension from a value, decoding a value by its kind, look-up, the criticality
// rule and the CA answer of basic constraints.
#include <atomic>
#include <cstring>

#include "sec_common.h"
#include "sec_error.h"
#include "sec_crl.h"
#include "sec_extn.h"
#include "sec_pki_error.h"
#include "sec_ocsp.h"
#include "sec_wpki.h"
#include "tamsec_osal.h"
#include "x509_extn_internal.h"

using movra_x509::freeWithItem;

namespace {

// Turns typed values into DER-encoded extension records and back, and answers questions about
// lists of them. One table ties an extension's CID to the item that describes its ASN.1 form, so
// building and reading agree on the type. Building first applies the criticality rules, then
// encodes the value and copies the OID; reading goes from the OID to the CID, then to the table
// and the decoder. The CA answer joins look-up and decoding, and depends on a process-wide flag
// that can change while the program runs.
constexpr uint32_t kDecodeFailed = 0x73010011U;
constexpr uint32_t kBadArgument = 0x73010021U;
constexpr uint32_t kNoMemory = 0x73010048U;

// What an extension kind's value is and how X509_createExtn takes it.
enum class Input { Item, KeyUsage, Date };

// A kind works with X509_createExtn and X509Extn_extractContent only when it has a row of this
// type. For Input::Item, the item also decides which C type the void pointer must point to.
struct ValueKind {
    SEC_CID cid;
    const ASN_ITEM_S* item;
    Input input;
};

// One table serves building and decoding.
const ValueKind kValueKinds[] = {
    {CID_CE_SUBJECTKEYIDENTIFIER, &stAsnItemOct, Input::Item},
    {CID_PKIX_OCSP_NONCE, &stAsnItemOct, Input::Item},
    {CID_CE_AUTHORITYKEYIDENTIFIER, &X509_AKID_S_item, Input::Item},
    {CID_CE_KEYUSAGE, &stAsnItemBits, Input::KeyUsage},
    {CID_CE_PRIVATEKEYUSAGEPERIOD, &X509_PRIVKEY_VALIDITY_S_item, Input::Item},
    {CID_CE_CERTIFICATEPOLICIES, &SeqOf_X509_POLICY_INFO_S_item, Input::Item},
    {CID_CE_POLICYMAPPINGS, &SeqOf_X509_POLICY_MAPPING_S_item, Input::Item},
    {CID_CE_SUBJECTALTNAME, &SeqOf_SEC_GEN_NAME_S_item, Input::Item},
    {CID_CE_ISSUERALTNAME, &SeqOf_SEC_GEN_NAME_S_item, Input::Item},
    {CID_CE_CERTIFICATEISSUER, &SeqOf_SEC_GEN_NAME_S_item, Input::Item},
    {CID_CE_SUBJECTDIRECTORYATTRIBUTES, &SeqOf_SEC_ATTR_S_item, Input::Item},
    {CID_CE_BASICCONSTRAINTS, &X509_BASIC_CONSTRAINT_S_item, Input::Item},
    {CID_CE_NAMECONSTRAINTS, &X509_NAME_CONSTRAINT_S_item, Input::Item},
    {CID_CE_POLICYCONSTRAINTS, &X509_POLICY_CONSTRAINT_S_item, Input::Item},
    {CID_CE_CRLDISTRIBUTIONPOINTS, &SeqOf_X509_DP_S_item, Input::Item},
    {CID_CE_FRESHESTCRL, &SeqOf_X509_DP_S_item, Input::Item},
    {CID_CE_EXTKEYUSAGE, &SeqOf_SEC_AsnOid_item, Input::Item},
    {CID_PKIX_OCSP_RESPONSE, &SeqOf_SEC_AsnOid_item, Input::Item},
    {CID_CE_INHIBITANYPOLICY, &stAsnItemInt, Input::Item},
    {CID_PE_AUTHORITYINFOACCESS, &SeqOf_X509_ACCESS_DESC_S_item, Input::Item},
    {CID_PE_SUBJECTINFOACCESS, &SeqOf_X509_ACCESS_DESC_S_item, Input::Item},
    {CID_CE_CRLNUMBER, &stAsnItemBigInt, Input::Item},
    {CID_CE_ISSUINGDISTRIBUTIONPOINT, &X509_IDP_S_item, Input::Item},
    {CID_PKIX_OCSP_CRL, &CRL_CID_S_item, Input::Item},
    {CID_CE_DELTACRLINDICATOR, &stAsnItemBigInt, Input::Item},
    {CID_CE_CRLREASONS, &stAsnItemEnum, Input::Item},
    {CID_CE_HOLDINSTRUCTIONCODE, &stAsnItemOid, Input::Item},
    {CID_CE_INVALIDITYDATE, &stAsnItemGenTime, Input::Date},
    {CID_PKIX_OCSP_ARCHIVE_CUTOFF, &stAsnItemGenTime, Input::Item},
    {CID_CE_DOMAININFO, &WPKI_DOMAIN_INFO_S_item, Input::Item},
    {CID_PKIX_OCSP_SERVICE_LOCATOR, &OCSP_SERV_LOCATOR_S_item, Input::Item},
};

const ValueKind* valueKind(uint32_t cid) {
    for (const ValueKind& kind : kValueKinds) {
        if (static_cast<uint32_t>(kind.cid) == cid) {
            return &kind;
        }
    }
    return nullptr;
}

// This list and the next take effect only for CIDs inside the range tested by
// x509extn_checkCriticality. A kind in neither, such as basic constraints or key usage, may be
// critical or not.
constexpr SEC_CID kNeverCritical[] = {CID_CE_AUTHORITYKEYIDENTIFIER,
                                      CID_CE_SUBJECTKEYIDENTIFIER,
                                      CID_CE_PRIVATEKEYUSAGEPERIOD,
                                      CID_CE_SUBJECTDIRECTORYATTRIBUTES,
                                      CID_CE_FRESHESTCRL,
                                      CID_PE_AUTHORITYINFOACCESS,
                                      CID_PE_SUBJECTINFOACCESS,
                                      CID_CE_CRLNUMBER,
                                      CID_CE_CRLREASONS,
                                      CID_CE_HOLDINSTRUCTIONCODE,
                                      CID_CE_INVALIDITYDATE};
constexpr SEC_CID kAlwaysCritical[] = {CID_CE_NAMECONSTRAINTS, CID_CE_POLICYCONSTRAINTS, CID_CE_INHIBITANYPOLICY,
                                       CID_CE_ISSUINGDISTRIBUTIONPOINT, CID_CE_DELTACRLINDICATOR};

template <size_t N>
bool listed(const SEC_CID (&cids)[N], uint32_t cid) {
    for (SEC_CID known : cids) {
        if (static_cast<uint32_t>(known) == cid) {
            return true;
        }
    }
    return false;
}

// The CA basic-constraint mandatory check, bit 0 of the flag word.
std::atomic<uint32_t> g_caCheckFlags{1};

// The key-usage mask as a BIT STRING: the first octet holds bits 0x80 (digitalSignature) to 0x01
// (encipherOnly), a second octet 0x80 decipherOnly; trailing zero bits are not counted.
bool keyUsageBits(uint32_t mask, uint8_t* octets, SEC_AsnBits_S* bits) {
    if (mask > 0x1FF) {
        return false;
    }
    octets[0] = static_cast<uint8_t>(mask & 0xFF);
    octets[1] = (mask & X509_KU_DECIPHER_ONLY) != 0 ? 0x80 : 0x00;
    uint32_t count = (mask & X509_KU_DECIPHER_ONLY) != 0 ? 9 : 8;
    // Trace for mask 0x06: the count starts at 8, bit 0x01 is clear so it drops to 7, and bit 0x02
    // is set, which ends the loop. Mask 0x80 shrinks to 1 bit, and the count does not go below 1.
    while (count > 1 && (octets[(count - 1) / 8] & (0x80 >> ((count - 1) % 8))) == 0) {
        --count;
    }
    bits->uiBitCount = count;
    // Points at the caller's buffer, not at a copy, so octets must outlive bits and bits must not
    // be freed.
    bits->pucData = octets;
    bits->uiDecodedLen = 0;
    return true;
}

bool isHoldInstruction(const SEC_AsnOcts_S* oid) {
    SEC_CID cid = SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(oid));
    return cid == CID_HOLDINSTRUCTION_NONE || cid == CID_HOLDINSTRUCTION_CALLISSUER ||
           cid == CID_HOLDINSTRUCTION_REJECT;
}

// The DER of value for its kind, or null (with *length 0).
uint8_t* encodeValue(const ValueKind& kind, void* value, uint32_t* length) {
    *length = 0;
    // The input type decides how value is read: a 32-bit mask for key usage, a SEC_DATETIME_S for
    // the invalidity date, the item's own C type for the rest. The first two return from inside
    // the switch; the checks below it belong to the last.
    switch (kind.input) {
        case Input::KeyUsage: {
            uint8_t octets[2] = {0, 0};
            SEC_AsnBits_S bits = {};
            if (!keyUsageBits(*static_cast<const uint32_t*>(value), octets, &bits)) {
                return nullptr;
            }
            return AllEncode(&bits, length, kind.item, 0);
        }
        case Input::Date: {
            // A date the family's comparison refuses is no date: compare it with a fixed one first.
            const SEC_DATETIME_S reference = {1999, 1, 1, 1, 1, 0, 0, {0, 0, 0}};
            const auto* date = static_cast<const SEC_DATETIME_S*>(value);
            if (SEC_compareDates(date, &reference, nullptr) == 0) {
                return nullptr;
            }
            SEC_GeneralizedTime_S* time = SEC_DateTimeToGenTime(date);
            uint8_t* der = time != nullptr ? AllEncode(time, length, kind.item, 0) : nullptr;
            SEC_freeGeneralizedTime(time);
            return der;
        }
        case Input::Item:
            break;
    }
    // RFC 5280 limits CRL numbers to 20 octets, and the delta CRL indicator carries the number of
    // a base CRL, so both share the limit.
    if ((kind.cid == CID_CE_CRLNUMBER || kind.cid == CID_CE_DELTACRLINDICATOR) &&
        static_cast<const SEC_BIGINT_S*>(value)->uiLength > 20) {
        return nullptr;
    }
    if (kind.cid == CID_CE_HOLDINSTRUCTIONCODE && !isHoldInstruction(static_cast<const SEC_AsnOcts_S*>(value))) {
        return nullptr;
    }
    uint8_t* der = AllEncode(value, length, kind.item, 0);
    // An empty GeneralNames (30 00) names no subject.
    if (der != nullptr && kind.cid == CID_CE_SUBJECTALTNAME && *length < 3) {
        tamsec_free(der);
        der = nullptr;
        *length = 0;
    }
    return der;
}

bool sameOid(const SEC_AsnOcts_S& a, const SEC_AsnOid_S* b) {
    return b != nullptr && a.uiLength == b->uiLength && a.pucData != nullptr &&
           std::memcmp(a.pucData, b->pucData, a.uiLength) == 0;
}

}  // namespace

extern "C" {

// Returns 1 when the flag breaks the rule for this kind, so 0 also covers kinds without a rule or
// outside the range. Authority key identifier, for example, gives 1 with critical 1 and 0 with
// critical 0.
int32_t x509extn_checkCriticality(uint32_t cid, uint32_t critical) {
    if (cid < CID_CE_AUTHORITYKEYIDENTIFIER || cid > CID_CE_INVALIDITYDATE) {
        return 0;
    }
    if (critical != 0 && listed(kNeverCritical, cid)) {
        return 1;
    }
    if (critical == 0 && listed(kAlwaysCritical, cid)) {
        return 1;
    }
    return 0;
}

// The caller keeps value: the extension stores its DER, not the pointer. Null covers a bad flag, a
// broken criticality rule, an unsupported kind, a refused value and lack of memory alike.
SEC_EXTN_S* X509_createExtn(uint32_t cid, uint32_t critical, void* value) {
    if (value == nullptr || critical > 1 || x509extn_checkCriticality(cid, critical) != 0) {
        return nullptr;
    }
    const ValueKind* kind = valueKind(cid);
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(cid));
    if (kind == nullptr || oid == nullptr) {
        return nullptr;
    }
    auto* extn = static_cast<SEC_EXTN_S*>(ASN_Malloc(sizeof(SEC_EXTN_S)));
    if (extn == nullptr) {
        return nullptr;
    }
    SEC_AsnBool flag = static_cast<SEC_AsnBool>(critical);
    extn->critical = SEC_dupAsnBool(&flag);
    uint32_t length = 0;
    uint8_t* der = extn->critical != nullptr ? encodeValue(*kind, value, &length) : nullptr;
    // der is not yet attached to extn, so it is freed on its own; X509_freeExtension then releases
    // the flag and the OID. That call also walks fields nothing has set so far, which needs the
    // block from ASN_Malloc to start zeroed.
    if (der == nullptr || SEC_cpyAsnOid(reinterpret_cast<SEC_AsnOid_S*>(&extn->extnID), oid) != 0) {
        tamsec_free(der);
        X509_freeExtension(extn);
        return nullptr;
    }
    extn->extnValue.pucData = der;
    extn->extnValue.uiLength = length;
    return extn;
}

// The result is a new value of the kind's C type, so the caller must know the kind to cast it and
// to pick the matching release function. An unsupported kind returns null without a report; a
// value that fails to decode returns null with one.
void* X509Extn_extractContent(const SEC_EXTN_S* extn) {
    if (extn == nullptr || extn->extnID.pucData == nullptr) {
        return nullptr;
    }
    const ValueKind* kind = valueKind(SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&extn->extnID)));
    if (kind == nullptr) {
        return nullptr;
    }
    uint32_t used = 0;
    void* value = extn->extnValue.pucData != nullptr
                      ? AllDecode(extn->extnValue.pucData, extn->extnValue.uiLength, &used, kind->item, 0)
                      : nullptr;
    // The value is the whole OCTET STRING: bytes after it are as wrong as a value that does not decode.
    if (value != nullptr && used != extn->extnValue.uiLength) {
        freeWithItem(value, kind->item);
        value = nullptr;
    }
    if (value == nullptr) {
        SEC_reportError(__FILE__, __LINE__, kDecodeFailed, 0, 0);
    }
    return value;
}

int32_t X509Extn_getCritical(const SEC_EXTN_S* extn) {
    if (extn == nullptr) {
        return -1;
    }
    // ASN.1 gives the flag a default of FALSE, so an absent one counts as not critical; -1 is kept
    // for a null extension.
    return extn->critical != nullptr && *extn->critical != 0 ? 1 : 0;
}

uint32_t X509Extn_setCritical(uint32_t flag, SEC_EXTN_S* extn) {
    if (extn == nullptr || flag > 1) {
        return kBadArgument;
    }
    // A decoded extension may carry no flag, since DER leaves default values out, so storage for
    // it is made here when needed.
    if (extn->critical == nullptr) {
        extn->critical = static_cast<SEC_AsnBool*>(ASN_Malloc(sizeof(SEC_AsnBool)));
        if (extn->critical == nullptr) {
            return kNoMemory;
        }
    }
    *extn->critical = static_cast<SEC_AsnBool>(flag);
    return 0;
}

int32_t X509_getCIDFromExtn(const SEC_EXTN_S* extn) {
    if (extn == nullptr) {
        return -1;
    }
    return static_cast<int32_t>(SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&extn->extnID)));
}

SEC_EXTN_S* X509_getExtnFromList(SEC_List_S* extensions, uint32_t cid) {
    // CID 0 stands for an OID outside the table, so asking for it finds nothing.
    const SEC_AsnOid_S* oid = cid != 0 ? SEC_getOID(static_cast<SEC_CID>(cid)) : nullptr;
    if (extensions == nullptr || oid == nullptr) {
        return nullptr;
    }
    for (SEC_ListNode_S* node = extensions->first; node != nullptr; node = node->next) {
        auto* extn = static_cast<SEC_EXTN_S*>(node->data);
        if (extn != nullptr && sameOid(extn->extnID, oid)) {
            // A pointer into the list, valid only as long as the list itself; the first match wins
            // if a kind occurs twice.
            return extn;
        }
    }
    return nullptr;
}

uint8_t* X509_encodeExtnList(SEC_List_S* extensions, uint32_t* length) {
    return AllEncode(extensions, length, &SeqOf_SEC_EXTN_S_item, 0);
}

SEC_List_S* X509_decodeExtnList(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<SEC_List_S*>(AllDecode(der, length, used, &SeqOf_SEC_EXTN_S_item, 0));
}

void X509_freeExtension(SEC_EXTN_S* extn) { freeWithItem(extn, &SEC_EXTN_S_item); }

void X509_freeExtensionList(SEC_List_S* extensions) { freeWithItem(extensions, &SeqOf_SEC_EXTN_S_item); }

int32_t X509_isCAByExtnList(SEC_List_S* extensions) {
    // With the check switched off the answer is 1 for any list, a null one included. Relaxed order
    // is enough because the flag guards no other data.
    if ((g_caCheckFlags.load(std::memory_order_relaxed) & 1U) == 0) {
        return 1;
    }
    if (extensions == nullptr || extensions->count == 0) {
        return -1;
    }
    SEC_EXTN_S* extn = X509_getExtnFromList(extensions, CID_CE_BASICCONSTRAINTS);
    // Here -1 means that the list gives no answer, as distinct from 0, a readable constraint
    // without the CA flag.
    if (extn == nullptr) {
        return -1;
    }
    auto* constraints = static_cast<X509_BASIC_CONSTRAINT_S*>(X509Extn_extractContent(extn));
    if (constraints == nullptr) {
        return -1;
    }
    int32_t isCA = constraints->cA != nullptr && *constraints->cA != 0 ? 1 : 0;
    X509Extn_freeBasicConstraints(constraints);
    return isCA;
}

uint32_t X509_setCABasicConstraintMandatoryCheck(uint32_t flag) {
    if (flag != 0) {
        // fetch_or returns the word from before the change, so the bit is applied again to return
        // the new one. Starting from 1, a call with flag 0 returns 0. The change reaches later CA
        // tests in the whole process, those made while signing included.
        return g_caCheckFlags.fetch_or(1U) | 1U;
    }
    return g_caCheckFlags.fetch_and(~1U) & ~1U;
}

}  // extern "C"
