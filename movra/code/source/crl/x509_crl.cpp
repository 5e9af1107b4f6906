// Certificate revocation lists: records and codec (the received bytes are kept, so a decoded CRL re-encodes and
// verifies over exactly what its issuer signed), setters and getters, revoked entries, extension lists with the
// CRL and entry rules, status queries, validity at a date, signing and verification.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "sec_algtable.h"
#include "sec_cid.h"
#include "sec_common.h"
#include "sec_crl.h"
#include "sec_error.h"
#include "sec_hash.h"
#include "sec_log.h"
#include "sec_pki_error.h"
#include "sec_x509.h"
#include "tamsec_osal.h"
#include "../pkcs/pkcs_internal.h"
#include "../x509_received.h"

namespace {

using movra_pkcs::freeWith;
using movra_pkcs::zeroed;

// Longest serial, in bytes, that X509CRL_addCert stores or that the status queries look up. The
// check counts raw bytes, leading zeros included, so 20 bytes pass and 21 are refused.
constexpr uint32_t kMaxSerial = 20;
// One place for each kind that isCrlKind accepts. Since duplicates are refused, a valid list
// cannot be longer. The cids array in crlExtensionsValid has this size, so a new kind in isCrlKind
// needs a higher limit here.
constexpr uint32_t kMaxCrlExtensions = 7;
// Matches the four kinds of isEntryKind in the same way, and sizes the cids array of
// x509CRL_checkEntryExtension.
constexpr uint32_t kMaxEntryExtensions = 4;
// Size of the stack buffer that receives a new signature in X509CRL_sign_ex. The length goes in
// with the buffer and comes back as the length in use.
constexpr uint32_t kMaxSignature = 516;
// SM2 is set apart in signing and verification: its digest comes from X509_createSignatureData,
// which also takes the key, instead of a plain hash of the bytes.
constexpr uint32_t kSm2 = CID_SM2DSA;
constexpr uint32_t kErrDuplicate = 0x73010015U;
constexpr uint32_t kErrExcessNodes = 0x73010019U;
constexpr uint32_t kErrInvalidData = 0x7301000FU;
constexpr uint32_t kErrInvalidDate = 0x73010026U;
constexpr uint32_t kErrConvert = 0x73010007U;
constexpr uint32_t kErrInvalidExtension = 0x73010027U;
constexpr uint32_t kErrListOperation = 0x7301003DU;
constexpr uint32_t kErrOidMismatch = 0x73010041U;
constexpr uint32_t kErrVerify = 0x73010045U;
constexpr uint32_t kErrSign = 0x73010046U;
constexpr uint32_t kErrFileWrite = 0x7301001DU;

void report(uint32_t code) {
    SEC_reportError(__FILE__, __LINE__, code, 0, 0);
}

// ---- Received bytes --------------------------------------------------------------------------------------------

void forget(X509_CRL_S* crl) {
    movra_received::forget(crl);
    crl->uiReceivedRevoked = 0;
}

// Entries in the revoked list, where a missing list and an empty one both give 0. The decoder
// stores this number and forgetIfChanged compares against it, so both sides have to count in the
// same way.
uint32_t revokedCount(const X509_CRL_S* crl) {
    const SEC_List_S* list = crl->tbsCertList == nullptr ? nullptr : crl->tbsCertList->revokedCertificates;
    return list == nullptr ? 0 : static_cast<uint32_t>(list->count);
}

// The received bytes stand for the fields only while the revoked list keeps the entries they were decoded with.
void forgetIfChanged(X509_CRL_S* crl) {
    // Catches edits made on the bare list, such as X509CRL_delCert, which has no CRL at hand to
    // mark as changed. A CRL decoded with 5 entries that now has 4 loses its received bytes here.
    // An edit that leaves the count alone, such as a sort, goes unnoticed and has to call changing
    // itself.
    if (crl->pucReceived != nullptr && revokedCount(crl) != crl->uiReceivedRevoked) {
        forget(crl);
    }
}

// A changed CRL is encoded and verified from its fields again.
X509_CRLINFO_S* changing(X509_CRL_S* crl) {
    // Drops the received bytes and returns the fields to edit. Setters call it once their
    // arguments have passed, and the list operations once the edit has succeeded, so that the next
    // encoding is built from the new fields. The result is null when the CRL has no to-be-signed
    // part, which callers rule out beforehand.
    if (crl == nullptr) {
        return nullptr;
    }
    forget(crl);
    return crl->tbsCertList;
}

// Declared early because the decoding check below needs it.
SEC_DATETIME_S* timeToDate(const SEC_TIME_S* time);

// What a decoded CRL may not carry: a version other than v2 (1), or update times that are no dates.
uint32_t badVersionOrTime(const X509_CRL_S* crl) {
    const X509_CRLINFO_S* info = crl->tbsCertList;
    uint32_t refused = 0;
    if (info == nullptr) {
        refused = SEC_ERR_DECODE_FAILED;
    } else if (info->version != nullptr && *info->version != 1) {
        // An absent version means v1 and passes. A version that is present must hold 1, so an
        // explicitly encoded 0 is refused as well.
        refused = SEC_ERR_INVALID_VERSION;
    } else {
        // Each time is converted just to see whether it is a date, and the result is freed at
        // once. A missing time is skipped: the template makes nextUpdate optional, while
        // thisUpdate is mandatory there.
        for (const SEC_TIME_S* time : {info->thisUpdate, info->nextUpdate}) {
            SEC_DATETIME_S* date = time == nullptr ? nullptr : timeToDate(time);
            if (time != nullptr && date == nullptr) {
                refused = kErrInvalidDate;
            }
            tamsec_free(date);
        }
    }
    // The precise reason goes to the error report, and the ASN.1 decoder gets its own general
    // failure code.
    if (refused != 0) {
        report(refused);
        return SEC_ASN_DECODE_FAILED;
    }
    return 0;
}

// Decode hook of the CRL item. It decodes through decodeKeeping with badVersionOrTime as the extra
// check, then records how many revoked entries came in, which is the reference forgetIfChanged
// uses later.
uint32_t decodeCrlKind(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                       uint32_t depth) {
    if (value != nullptr) {
        // The cache is not part of the ASN.1 template, so the template decoder does not set it. It
        // is cleared before decoding starts because freeCrlKind passes this pointer to
        // X509CRL_freeEx.
        static_cast<X509_CRL_S*>(value)->pstCrlCache = nullptr;
    }
    uint32_t result =
        movra_received::decodeKeeping<X509_CRL_S>(buffer, value, bytesDecoded, entry, depth, badVersionOrTime);
    if (result == 0) {
        auto* crl = static_cast<X509_CRL_S*>(value);
        crl->uiReceivedRevoked = revokedCount(crl);
    }
    return result;
}

// Encode hook of the CRL item. The entry count is checked first, so that received bytes which no
// longer match the revoked list are dropped before encodeKept can use them.
uint32_t encodeCrlKind(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (value != nullptr) {
        forgetIfChanged(static_cast<X509_CRL_S*>(value));
    }
    return movra_received::encodeKept<X509_CRL_S>(buffer, value, entry, depth);
}

// Free hook of the CRL item. The received bytes and the cache lie outside the template, so they
// are released here, before the sequence routine frees the templated fields and the record itself
// can go.
void freeCrlKind(void* value, const ASN_TEMPL_S* entry) {
    if (value != nullptr) {
        auto* crl = static_cast<X509_CRL_S*>(value);
        forget(crl);
        X509CRL_freeEx(crl->pstCrlCache);
        crl->pstCrlCache = nullptr;
    }
    g_stAsnFuncSeq.free(value, entry);
}

// Installed in X509_CRL_S_item, so these hooks also run for CRLs nested in the sequence and set
// items below, not just for a CRL coded on its own.
const ASN_FUNC_S kCrlFuncs = {encodeCrlKind, decodeCrlKind, freeCrlKind};

// The serial is embedded in the record (no ASN_POINTER), so it is reached as
// &entry->userCertificate and has no null state. The date and the extension list are separate
// allocations.
const ASN_TEMPL_S kRevokedTempl[] = {
    {&stAsnItemSignedBigInt, 0, ASN_UNTAGGED, 0, offsetof(X509_REVOKED_S, userCertificate), 0, nullptr},
    {&SEC_TIME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_REVOKED_S, revocationDate), 0, nullptr},
    {&SeqOf_SEC_EXTN_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL, offsetof(X509_REVOKED_S, crlEntryExtensions),
     0, nullptr},
};
const ASN_TEMPL_S kRevokedElement = {&X509_REVOKED_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
// The order of the rows is the order of the fields in the DER, and the row count is repeated in
// X509_CRLINFO_S_item, so a change here has to be made there too. The extensions are wrapped in an
// explicit tag 0, which tells them apart from the optional revoked list before them.
const ASN_TEMPL_S kCrlInfoTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL, offsetof(X509_CRLINFO_S, version), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_CRLINFO_S, signature), 0, nullptr},
    {&SEC_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_CRLINFO_S, issuer), 0, nullptr},
    {&SEC_TIME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_CRLINFO_S, thisUpdate), 0, nullptr},
    {&SEC_TIME_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL, offsetof(X509_CRLINFO_S, nextUpdate), 0, nullptr},
    {&SeqOf_X509_REVOKED_S_item, 0, ASN_UNTAGGED, ASN_POINTER | ASN_OPTIONAL,
     offsetof(X509_CRLINFO_S, revokedCertificates), 0, nullptr},
    {&SeqOf_SEC_EXTN_S_item, 0, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(X509_CRLINFO_S, crlExtensions), 0,
     nullptr},
};
// The outer signatureAlgorithm repeats the signature field of the inner part. X509CRL_setSignAlgId
// writes both, and signChecks refuses to sign when their OIDs differ.
const ASN_TEMPL_S kCrlTempl[] = {
    {&X509_CRLINFO_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_CRL_S, tbsCertList), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(X509_CRL_S, signatureAlgorithm), 0, nullptr},
    {&stAsnItemBits, 0, ASN_UNTAGGED, 0, offsetof(X509_CRL_S, signatureValue), 0, nullptr},
};
const ASN_TEMPL_S kCrlElement = {&X509_CRL_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

// Has the signature of a list free callback, so that deleteAt and SEC_LIST_deleteCurrent can
// release a whole entry, its date and extensions included.
void freeRevoked(void* entry) {
    freeWith(entry, &X509_REVOKED_S_item);
}

void freeExtension(void* extension) {
    freeWith(extension, &SEC_EXTN_S_item);
}

// The revocation date or update time of a record as a new date-time, or null.
SEC_DATETIME_S* timeToDate(const SEC_TIME_S* time) {
    if (time == nullptr || time->value == nullptr) {
        return nullptr;
    }
    // The choice tag picks the parser, since a UTCTime and a GeneralizedTime write the year
    // differently. The caller frees the result with tamsec_free.
    return time->choiceId == SEC_TIME_UTC ? SEC_UTCTimeToDateTime(time->value) : SEC_GenTimeToDateTime(time->value);
}

// The check of a date given to a setter: one the family's date comparison can handle.
bool comparableDate(const SEC_DATETIME_S* date) {
    // The reference is an arbitrary valid date, 1999-01-01 01:01:00. Just whether the comparison
    // succeeds matters here; which date comes first is ignored, and 0 means the comparison failed.
    SEC_DATETIME_S reference{};
    reference.uwYear = 1999;
    reference.ucMonth = 1;
    reference.ucDay = 1;
    reference.ucHour = 1;
    reference.ucMinute = 1;
    int32_t difference = 0;
    return SEC_compareDates(date, &reference, &difference) != 0;
}

// Replaces *slot with a Time of date: 0, kErrInvalidDate or kErrConvert (the slot then empty).
uint32_t setTime(const SEC_DATETIME_S* date, SEC_TIME_S** slot) {
    // The date is checked before the old time is freed, so a date that cannot be compared leaves
    // the slot as it was.
    if (!comparableDate(date)) {
        report(kErrInvalidDate);
        return kErrInvalidDate;
    }
    X509_freeTime(*slot);
    *slot = X509_createTime(date);
    if (*slot == nullptr) {
        report(kErrConvert);
        return kErrConvert;
    }
    return 0;
}

// Skips leading zero bytes and hands back a view into the value's own buffer, with nothing copied.
// For 00 00 12 34 it yields 12 34 with length 2; for a value of zeros alone the length is 0.
bool significant(const SEC_BIGINT_S* value, const uint8_t** bytes, uint32_t* length) {
    uint32_t start = 0;
    while (start < value->uiLength && value->aVal[start] == 0) {
        ++start;
    }
    *bytes = value->aVal + start;
    *length = value->uiLength - start;
    return true;
}

bool sameSerial(const SEC_BIGINT_S* a, const SEC_BIGINT_S* b) {
    return SEC_cmpBigIntCRL(a, b) == 0;
}

// Linear search by serial with the list's own cursor. On a match the cursor stays on the entry
// found, and X509CRL_delCert relies on this when it deletes the current element right after the
// search.
X509_REVOKED_S* findRevoked(SEC_List_S* list, const SEC_BIGINT_S* serial) {
    if (list == nullptr) {
        return nullptr;
    }
    for (auto* entry = static_cast<X509_REVOKED_S*>(SEC_LIST_first(list)); entry != nullptr;
         entry = static_cast<X509_REVOKED_S*>(SEC_LIST_next(list))) {
        if (sameSerial(&entry->userCertificate, serial)) {
            return entry;
        }
    }
    return nullptr;
}

// The extension's OID as the library's numeric id, or 0 when there is no extension or no OID data.
// The id is what the kind, criticality and duplicate checks work with.
uint32_t cidOfExtension(const SEC_EXTN_S* extension) {
    return extension == nullptr || extension->extnID.pucData == nullptr
               ? 0
               : SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&extension->extnID));
}

// The extension kinds allowed at CRL level. X509CRL_addExtn applies this to a new extension and
// crlExtensionsValid applies it again at signing, which also covers lists that came from decoding.
bool isCrlKind(uint32_t cid) {
    switch (cid) {
        case CID_CE_CRLNUMBER:
        case CID_CE_ISSUINGDISTRIBUTIONPOINT:
        case CID_CE_DELTACRLINDICATOR:
        case CID_CE_FRESHESTCRL:
        case CID_CE_AUTHORITYKEYIDENTIFIER:
        case CID_CE_ISSUERALTNAME:
        case CID_PE_AUTHORITYINFOACCESS:
            return true;
        default:
            return false;
    }
}

// The extension kinds allowed on a single revoked entry. None of them is allowed at CRL level, and
// the reverse holds too.
bool isEntryKind(uint32_t cid) {
    return cid == CID_CE_CERTIFICATEISSUER || cid == CID_CE_INVALIDITYDATE || cid == CID_CE_CRLREASONS ||
           cid == CID_CE_HOLDINSTRUCTIONCODE;
}

// An absent critical field counts as not critical, as the ASN.1 default for extensions says.
// Nonzero values are reduced to 1 for x509extn_checkCriticality.
uint32_t criticalOf(const SEC_EXTN_S* extension) {
    return extension->critical != nullptr && *extension->critical != 0 ? 1 : 0;
}

// The CRL-level rule at signing: count, criticality, kinds, each once, not both freshest CRL and delta.
bool crlExtensionsValid(SEC_List_S* list) {
    if (list == nullptr || list->count == 0) {
        return true;
    }
    // This has to come before the criticality check, which writes one id per element into cids and
    // knows nothing of the array's size.
    if (list->count > static_cast<int32_t>(kMaxCrlExtensions)) {
        return false;
    }
    uint32_t cids[kMaxCrlExtensions] = {};
    if (X509CRL_checkExtnCriticality(list, cids) != 0) {
        return false;
    }
    bool freshest = false;
    bool delta = false;
    for (int32_t i = 0; i < list->count; ++i) {
        if (!isCrlKind(cids[i])) {
            return false;
        }
        // Compares with the earlier ids, so a repeated kind is found at its second appearance.
        for (int32_t k = 0; k < i; ++k) {
            if (cids[k] == cids[i]) {
                return false;
            }
        }
        freshest = freshest || cids[i] == CID_CE_FRESHESTCRL;
        delta = delta || cids[i] == CID_CE_DELTACRLINDICATOR;
    }
    // A freshest-CRL extension points from a complete CRL to its deltas, so it has no place in a
    // CRL that is itself a delta.
    return !(freshest && delta);
}

// Checks the content of an entry extension, not just its kind. x509CRL_checkEntryExtension has
// already applied isEntryKind, so the last branch handles the invalidity date and nothing else.
bool entryValueValid(const SEC_EXTN_S* extension, uint32_t cid) {
    if (cid == CID_CE_CERTIFICATEISSUER) {
        return true;
    }
    void* value = X509Extn_extractContent(extension);
    if (value == nullptr) {
        return false;
    }
    bool ok = false;
    if (cid == CID_CE_CRLREASONS) {
        int32_t reason = *static_cast<SEC_AsnInt*>(value);
        // The reason codes of X.509 run from 0 to 10 with 7 left unused, so 6 and 8 pass while 7
        // and 11 are refused.
        ok = reason >= 0 && reason <= 10 && reason != 7;
        // The extracted value belongs to this function, and its release depends on the kind: a
        // plain integer goes to tamsec_free, while the OID and the time are octet records that own
        // a data buffer and go to SEC_freeAsnOcts.
        tamsec_free(value);
    } else if (cid == CID_CE_HOLDINSTRUCTIONCODE) {
        uint32_t hold = SEC_getCID(static_cast<SEC_AsnOid_S*>(value));
        ok = hold == CID_HOLDINSTRUCTION_NONE || hold == CID_HOLDINSTRUCTION_CALLISSUER ||
             hold == CID_HOLDINSTRUCTION_REJECT;
        SEC_freeAsnOcts(static_cast<SEC_AsnOcts_S*>(value));
    } else {
        // The invalidity date has to be a GeneralizedTime that converts to a date. The conversion
        // result serves as the test and is then freed.
        SEC_DATETIME_S* date = SEC_GenTimeToDateTime(static_cast<SEC_AsnOcts_S*>(value));
        ok = date != nullptr;
        tamsec_free(date);
        SEC_freeAsnOcts(static_cast<SEC_AsnOcts_S*>(value));
    }
    return ok;
}

// Length of a list for the index and limit checks. A null list or a negative count gives 0, so
// callers can compare the result unsigned without testing for null first.
uint32_t countOf(const SEC_List_S* list) {
    return list == nullptr || list->count < 0 ? 0 : static_cast<uint32_t>(list->count);
}

// Removes the element at index, freeing it; the list record goes with its last element. 0, kBadArgument for no
// list or an empty one, kErrInvalidData for an index out of range.
uint32_t deleteAt(SEC_List_S** slot, uint32_t index, SEC_LIST_FREE_FUNC freeElement) {
    SEC_List_S* list = *slot;
    if (list == nullptr || list->count <= 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (index >= countOf(list)) {
        return kErrInvalidData;
    }
    // Besides the null test, this call moves the list's cursor to the element, which the deletion
    // on the next step acts upon.
    if (SEC_LIST_getIndexNode(static_cast<int32_t>(index), list) == nullptr) {
        return kErrInvalidData;
    }
    SEC_LIST_deleteCurrent(list, freeElement);
    // An absent list is how the records express "none", since the template marks these lists as
    // optional. Removing the record with its last element keeps an empty sequence out of the
    // encoding.
    if (list->count == 0) {
        tamsec_free(list);
        *slot = nullptr;
    }
    return 0;
}

// Removes the first extension of the given kind. It finds the position and hands it to deleteAt,
// which also disposes of an emptied list. An id without an OID is reported and refused, a missing
// list is a bad argument, and a kind not in the list gives kErrInvalidData.
uint32_t deleteByCid(SEC_List_S** slot, uint32_t cid) {
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(cid));
    if (oid == nullptr || oid->uiLength == 0) {
        report(SEC_ERR_INVALID_CID);
        return SEC_ERR_INVALID_CID;
    }
    SEC_List_S* list = *slot;
    if (list == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t index = 0;
    for (auto* e = static_cast<SEC_EXTN_S*>(SEC_LIST_first(list)); e != nullptr;
         e = static_cast<SEC_EXTN_S*>(SEC_LIST_next(list)), ++index) {
        if (cidOfExtension(e) == cid) {
            return deleteAt(slot, index, freeExtension);
        }
    }
    return kErrInvalidData;
}

// Shared by the CRL-level and entry-level getters. The result still belongs to the list, so the
// caller must not free it.
SEC_EXTN_S* extensionAt(SEC_List_S* list, uint32_t index) {
    if (list == nullptr || index >= countOf(list)) {
        return nullptr;
    }
    return static_cast<SEC_EXTN_S*>(SEC_LIST_getIndexNode(static_cast<int32_t>(index), list));
}

// Two's-complement order of big-endian serials.
int compareSerials(const SEC_BIGINT_S* a, const SEC_BIGINT_S* b) {
    // The top bit of the first byte is the sign, as in a DER INTEGER: 80 is -128 and 00 80 is
    // +128. Different signs settle the order at once, before lengths are looked at.
    const bool negA = a->uiLength != 0 && (a->aVal[0] & 0x80) != 0;
    const bool negB = b->uiLength != 0 && (b->aVal[0] & 0x80) != 0;
    if (negA != negB) {
        return negA ? -1 : 1;
    }
    // Drop sign-extension bytes (00 for non-negative, FF followed by a byte with the top bit set for negative).
    const uint8_t fill = negA ? 0xFF : 0x00;
    // A leading byte is dropped only if the next byte still shows the same sign. 00 00 05 shrinks
    // to 05, but 00 80 stays whole, because 80 alone would be negative. The s + 1 bound keeps the
    // last byte, so zero remains a single 00.
    auto trim = [fill](const SEC_BIGINT_S* v, uint32_t* start) {
        uint32_t s = 0;
        while (s + 1 < v->uiLength && v->aVal[s] == fill && ((v->aVal[s + 1] & 0x80) != 0) == (fill == 0xFF)) {
            ++s;
        }
        *start = s;
        return v->uiLength - s;
    };
    uint32_t sa = 0;
    uint32_t sb = 0;
    const uint32_t la = trim(a, &sa);
    const uint32_t lb = trim(b, &sb);
    // After trimming, length decides between numbers of the same sign. 00 80 (128) against 7F
    // (127) gives 1, while FF 7F (-129) against 80 (-128) gives -1.
    if (la != lb) {
        // A longer non-negative number is larger; a longer negative one is smaller.
        return (la > lb) != negA ? 1 : -1;
    }
    // With equal sign and length, unsigned byte order is also numeric order, for negatives too: FE
    // (-2) sorts before FF (-1). Two empty values are equal, and memcmp is not called for them.
    int r = la == 0 ? 0 : std::memcmp(a->aVal + sa, b->aVal + sb, la);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// The sort passes pointers to the list's data pointers, hence the double indirection before the
// entry is reached.
int sortBySerial(const void* a, const void* b) {
    const auto* x = *static_cast<X509_REVOKED_S* const*>(a);
    const auto* y = *static_cast<X509_REVOKED_S* const*>(b);
    return compareSerials(&x->userCertificate, &y->userCertificate);
}

int sortByDate(const void* a, const void* b) {
    const auto* x = *static_cast<X509_REVOKED_S* const*>(a);
    const auto* y = *static_cast<X509_REVOKED_S* const*>(b);
    SEC_DATETIME_S* dx = timeToDate(x->revocationDate);
    SEC_DATETIME_S* dy = timeToDate(y->revocationDate);
    int result = 1;
    if (dx != nullptr && dy != nullptr) {
        int32_t difference = 0;
        // SEC_compareDates answers 1 for equal, 2 when the first date is earlier and 3 when it is
        // later. The switch turns this into the 0, -1, 1 of a sort callback, giving oldest first.
        // The validity and signing checks below read the same codes.
        switch (SEC_compareDates(dx, dy, &difference)) {
            case 1:
                result = 0;
                break;
            case 2:
                result = -1;
                break;
            case 3:
                result = 1;
                break;
            default:
                report(kErrConvert);
                result = 0;
                break;
        }
    }
    tamsec_free(dx);
    tamsec_free(dy);
    return result;
}

// Shared body of the two public sorts. An absent or empty list is refused as a bad argument, and a
// failed sort is reported and leaves the CRL's list pointer as it was.
uint32_t sortRevoked(X509_CRL_S* crl, SEC_LIST_SORT_FUNC compare) {
    X509_CRLINFO_S* info = crl == nullptr ? nullptr : crl->tbsCertList;
    if (info == nullptr || info->revokedCertificates == nullptr || info->revokedCertificates->count == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    SEC_List_S* sorted = SEC_LIST_sort(info->revokedCertificates, compare);
    if (sorted == nullptr) {
        report(kErrListOperation);
        return kErrListOperation;
    }
    // Sorting changes the order of the entries but not their number, so forgetIfChanged could not
    // notice it. Without this call the CRL would still encode in its received order.
    changing(crl);
    info->revokedCertificates = sorted;
    return 0;
}

// The DER of the to-be-signed part: the received bytes when the CRL is unchanged, else a new encoding (*owned).
const uint8_t* tbsBytes(X509_CRL_S* crl, uint32_t* length, uint8_t** owned) {
    *owned = nullptr;
    // The count check comes first, so that received bytes which no longer match the revoked list
    // are not used.
    forgetIfChanged(crl);
    if (crl->pucReceived != nullptr) {
        *length = crl->uiTbsLength;
        // This points into the CRL's own buffer, at the inner part of the received DER. It must
        // not be freed, and it is valid only until the received bytes are forgotten. *owned stays
        // null in this case, so the caller can free *owned either way.
        return crl->pucReceived + crl->uiTbsOffset;
    }
    *owned = AllEncode(crl->tbsCertList, length, &X509_CRLINFO_S_item, 0);
    return *owned;
}

// True when an algorithm identifier is present and its OID has data. signChecks and X509CRL_encode
// use it to refuse a CRL whose algorithm was not set.
bool hasOid(const SEC_ALG_IDENTIFIER_S* id) {
    return id != nullptr && id->algorithm.pucData != nullptr && id->algorithm.uiLength != 0;
}

uint32_t algCid(const SEC_ALG_IDENTIFIER_S* id) {
    return SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&id->algorithm));
}

// Tells signChecks whether a CRL without a version breaks the rule that extensions need v2. It
// walks the nodes directly and so leaves the list's cursor where it was.
bool anyEntryHasExtensions(SEC_List_S* revoked) {
    if (revoked == nullptr) {
        return false;
    }
    for (SEC_ListNode_S* node = revoked->first; node != nullptr; node = node->next) {
        const auto* entry = static_cast<const X509_REVOKED_S*>(node->data);
        if (entry != nullptr && countOf(entry->crlEntryExtensions) != 0) {
            return true;
        }
    }
    return false;
}

// Everything that must hold before a CRL is signed, checked without changing it. On success *hash
// and *asym carry the two halves of the signature algorithm, which X509CRL_sign_ex needs next. The
// cheap structural tests come first, the key, date and entry checks after them.
uint32_t signChecks(const SEC_PKEY_S* key, X509_CRL_S* crl, uint32_t* hash, uint32_t* asym) {
    X509_CRLINFO_S* info = crl == nullptr ? nullptr : crl->tbsCertList;
    if (info == nullptr || key == nullptr || !hasOid(crl->signatureAlgorithm) || !hasOid(info->signature) ||
        info->issuer == nullptr || info->thisUpdate == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // With a version present it must be v2. Without one the CRL is v1, which has no extensions, so
    // one extension on the CRL or on an entry is enough to refuse it.
    if (info->version != nullptr ? *info->version != 1
                                 : (countOf(info->crlExtensions) != 0 || anyEntryHasExtensions(info->revokedCertificates))) {
        return SEC_ERR_INVALID_VERSION;
    }
    // Lengths are compared first, so that memcmp stays within both OIDs. Only the OIDs are
    // compared, not the parameters.
    if (crl->signatureAlgorithm->algorithm.uiLength != info->signature->algorithm.uiLength ||
        std::memcmp(crl->signatureAlgorithm->algorithm.pucData, info->signature->algorithm.pucData,
                    info->signature->algorithm.uiLength) != 0) {
        return kErrOidMismatch;
    }
    if (!crlExtensionsValid(info->crlExtensions)) {
        return kErrInvalidExtension;
    }
    const uint32_t cid = algCid(crl->signatureAlgorithm);
    *asym = CRYPT_getAsymFromSignId(cid);
    *hash = CRYPT_getHashFromSignId(cid);
    // The id must be a known signature algorithm, must name an asymmetric part, and that part must
    // suit the type of the key. An RSA signature id with an EC key, for instance, stops here.
    if (CRYPT_isValidAlgId(cid, CRYPT_ALG_KIND_SIGN) != 1 || *asym == 0 ||
        SEC_matchAsymIdWithKeyType(key, static_cast<int32_t>(*asym)) != 0) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    SEC_DATETIME_S* thisUpdate = timeToDate(info->thisUpdate);
    SEC_DATETIME_S* nextUpdate = info->nextUpdate == nullptr ? nullptr : timeToDate(info->nextUpdate);
    // A missing nextUpdate is accepted, but one that is present and does not convert is not.
    bool datesOk = thisUpdate != nullptr && (info->nextUpdate == nullptr || nextUpdate != nullptr);
    if (datesOk && nextUpdate != nullptr) {
        int32_t difference = 0;
        const int order = SEC_compareDates(thisUpdate, nextUpdate, &difference);
        // thisUpdate may equal nextUpdate (1) or precede it (2). A later thisUpdate (3) or a
        // failed comparison makes the dates invalid.
        datesOk = order == 1 || order == 2;
    }
    tamsec_free(thisUpdate);
    tamsec_free(nextUpdate);
    if (!datesOk) {
        return kErrInvalidDate;
    }
    if (info->revokedCertificates != nullptr) {
        for (SEC_ListNode_S* node = info->revokedCertificates->first; node != nullptr; node = node->next) {
            const auto* entry = static_cast<const X509_REVOKED_S*>(node->data);
            // Entries can arrive by decoding, without the checks of X509CRL_addCert, so their
            // extensions are examined again before they are signed.
            if (countOf(entry->crlEntryExtensions) != 0 &&
                x509CRL_checkEntryExtension(entry->crlEntryExtensions) != 0) {
                return kErrInvalidExtension;
            }
        }
    }
    return 0;
}

}  // namespace

extern "C" {

// In these items 16 is the universal ASN.1 tag of SEQUENCE and 17 that of SET, with 0x20 as the
// constructed bit. The number before the size is the count of template rows and has to follow the
// tables above.
const ASN_ITEM_S X509_REVOKED_S_item = {kRevokedTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3, sizeof(X509_REVOKED_S)};
const ASN_ITEM_S SeqOf_X509_REVOKED_S_item = {&kRevokedElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                              sizeof(SEC_List_S)};
const ASN_ITEM_S X509_CRLINFO_S_item = {kCrlInfoTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 7, sizeof(X509_CRLINFO_S)};
const ASN_ITEM_S X509_CRL_S_item = {kCrlTempl, &kCrlFuncs, 0, 0x20, 16, 3, sizeof(X509_CRL_S)};
const ASN_ITEM_S SeqOf_X509_CRL_S_item = {&kCrlElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1, sizeof(SEC_List_S)};
const ASN_ITEM_S SetOf_X509_CRL_S_item = {&kCrlElement, &g_stAsnFuncSetOf, 0, 0x20, 17, 1, sizeof(SEC_List_S)};

// ---- Creation, codec and files -------------------------------------------------------------------------------

X509_CRL_S* X509CRL_create(void) {
    // Gives a CRL with one reference and an empty to-be-signed part. With no version it counts as
    // v1, and algorithm, issuer and thisUpdate have to be set before it can be signed or encoded.
    auto* crl = zeroed<X509_CRL_S>();
    if (crl == nullptr) {
        return nullptr;
    }
    crl->tbsCertList = zeroed<X509_CRLINFO_S>();
    if (crl->tbsCertList == nullptr) {
        ASN_Free(crl);
        return nullptr;
    }
    crl->refCount = 1;
    return crl;
}

// Decodes one CRL from the start of the buffer. *used is 0 after a failure and otherwise the
// number of bytes the CRL took, so a caller can find data that follows it. The result carries one
// reference, to be given back through X509CRL_free.
X509_CRL_S* X509CRL_decode(const uint8_t* der, int32_t length, uint32_t* used) {
    uint32_t consumed = 0;
    if (used != nullptr) {
        *used = 0;
    }
    if (der == nullptr || length <= 0) {
        return nullptr;
    }
    auto* crl = static_cast<X509_CRL_S*>(AllDecode(der, static_cast<uint32_t>(length), &consumed, &X509_CRL_S_item, 0));
    if (crl == nullptr) {
        return nullptr;
    }
    crl->refCount = 1;
    if (used != nullptr) {
        *used = consumed;
    }
    return crl;
}

// Refuses a CRL that lacks a mandatory part, the signature included, so a CRL that was built but
// not signed yields null without a report. A failure of the encoder itself is reported. The caller
// frees the bytes with tamsec_free.
uint8_t* X509CRL_encode(X509_CRL_S* crl, uint32_t* length) {
    X509_CRLINFO_S* info = crl == nullptr ? nullptr : crl->tbsCertList;
    if (info == nullptr || length == nullptr || !hasOid(crl->signatureAlgorithm) || !hasOid(info->signature) ||
        crl->signatureValue.pucData == nullptr || info->issuer == nullptr || info->thisUpdate == nullptr) {
        return nullptr;
    }
    uint8_t* der = AllEncode(crl, length, &X509_CRL_S_item, 0);
    if (der == nullptr) {
        report(SEC_ERR_ENCODE_FAILED);
    }
    return der;
}

X509_CRL_S* X509_dupCRL(X509_CRL_S* crl) {
    auto* copy = crl == nullptr ? nullptr : static_cast<X509_CRL_S*>(AllDup(crl, &X509_CRL_S_item, 0));
    if (copy != nullptr) {
        // The copy starts with a single reference of its own, however many the source has.
        copy->refCount = 1;
    }
    return copy;
}

void X509CRL_free(X509_CRL_S* crl) {
    if (crl == nullptr) {
        return;
    }
    // fetch_sub returns the count from before the decrement. With 2 holders it returns 2 and the
    // CRL stays; the last holder gets 1 and goes on to free it. A count of 0 leads to the free as
    // well.
    if (std::atomic_ref<int32_t>(crl->refCount).fetch_sub(1) > 1) {
        return;
    }
    freeWith(crl, &X509_CRL_S_item);
}

// Releases the CRL cache record with its parsed extensions. freeCrlKind calls it when a CRL is
// freed, and a null cache is accepted because a CRL need not have one.
void X509CRL_freeEx(SEC_PKI_CRL_CACHE_S* cache) {
    if (cache == nullptr) {
        return;
    }
    X509Extn_freeAKID(cache->pstAkid);
    X509CRLExtn_freeIDP(cache->pstIdp);
    tamsec_free(cache->pstDeltaCrlIndicator);
    tamsec_free(cache->pstCrlNumber);
    tamsec_free(cache);
}

uint32_t X509CRL_save(const char* fileName, X509_CRL_S* crl) {
    if (fileName == nullptr || crl == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t length = 0;
    uint8_t* der = X509CRL_encode(crl, &length);
    if (der == nullptr) {
        return SEC_ERR_ENCODE_FAILED;
    }
    uint32_t written = SEC_saveDERCodeToFile(der, length, fileName);
    tamsec_free(der);
    // A short write counts as a failure, since a truncated DER file could not be decoded again.
    return written == length ? 0 : kErrFileWrite;
}

X509_CRL_S* X509CRL_read(const char* fileName, int32_t* bytesRead) {
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    if (fileName == nullptr) {
        return nullptr;
    }
    uint8_t* data = nullptr;
    uint32_t length = SEC_readDERCodeFromFile(&data, fileName);
    if (length == 0 || data == nullptr) {
        tamsec_free(data);
        return nullptr;
    }
    uint32_t used = 0;
    // The decoded CRL does not depend on the file buffer, which is freed right after this call
    // whether or not decoding worked.
    X509_CRL_S* crl = X509CRL_decode(data, static_cast<int32_t>(length), &used);
    tamsec_free(data);
    if (crl == nullptr) {
        report(SEC_ERR_DECODE_FAILED);
        return nullptr;
    }
    // This is the length of the CRL, not of the file: a 500-byte CRL in a 510-byte file gives 500.
    if (bytesRead != nullptr) {
        *bytesRead = static_cast<int32_t>(used);
    }
    return crl;
}

// ---- Setters -------------------------------------------------------------------------------------------------

uint32_t X509CRL_setVersion(uint32_t version, X509_CRL_S* crl) {
    if (crl == nullptr || crl->tbsCertList == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (version > 1) {
        return SEC_ERR_INVALID_VERSION;
    }
    X509_CRLINFO_S* info = changing(crl);
    // v1 is expressed by leaving the field out, so version 0 removes it. Writing a 0 instead would
    // produce a CRL that badVersionOrTime refuses on decoding.
    if (version == 0) {
        tamsec_free(info->version);
        info->version = nullptr;
        return 0;
    }
    if (info->version == nullptr) {
        info->version = zeroed<SEC_AsnInt>();
        if (info->version == nullptr) {
            return SEC_ERR_MEMORY_ALLOCATION_FAILED;
        }
    }
    *info->version = 1;
    return 0;
}

uint32_t X509CRL_setSignAlgId(SEC_ALG_IDENTIFIER_S* algId, X509_CRL_S* crl) {
    if (algId == nullptr || crl == nullptr || crl->tbsCertList == nullptr || !hasOid(algId)) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Two separate copies, because the inner and outer fields are freed independently. Both are
    // made before anything is touched, so a failed copy leaves the CRL with its old algorithm and
    // received bytes.
    SEC_ALG_IDENTIFIER_S* inner = SEC_dupAlgorithmIdentifier(algId);
    SEC_ALG_IDENTIFIER_S* outer = SEC_dupAlgorithmIdentifier(algId);
    if (inner == nullptr || outer == nullptr) {
        X509_freeAlgId(inner);
        X509_freeAlgId(outer);
        report(SEC_ERR_DATA_COPY_FAILED);
        return SEC_ERR_DATA_COPY_FAILED;
    }
    X509_CRLINFO_S* info = changing(crl);
    X509_freeAlgId(info->signature);
    X509_freeAlgId(crl->signatureAlgorithm);
    info->signature = inner;
    crl->signatureAlgorithm = outer;
    return 0;
}

uint32_t X509CRL_setIssuer(SEC_NAME_S* issuer, X509_CRL_S* crl) {
    if (issuer == nullptr || crl == nullptr || crl->tbsCertList == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Copied before the old name is freed, so it also works when the caller passes the CRL's own
    // issuer as obtained from X509CRL_getIssuer.
    SEC_NAME_S* copy = SEC_dupName(issuer);
    if (copy == nullptr) {
        report(SEC_ERR_DATA_COPY_FAILED);
        return SEC_ERR_DATA_COPY_FAILED;
    }
    X509_CRLINFO_S* info = changing(crl);
    X509_freeName(info->issuer);
    info->issuer = copy;
    return 0;
}

uint32_t X509CRL_setThisUpdate(const SEC_DATETIME_S* date, X509_CRL_S* crl) {
    if (date == nullptr || crl == nullptr || crl->tbsCertList == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return setTime(date, &changing(crl)->thisUpdate);
}

uint32_t X509CRL_setNextUpdate(const SEC_DATETIME_S* date, X509_CRL_S* crl) {
    if (date == nullptr || crl == nullptr || crl->tbsCertList == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return setTime(date, &changing(crl)->nextUpdate);
}

// ---- Getters -------------------------------------------------------------------------------------------------

uint32_t X509CRL_getVersion(const X509_CRL_S* crl) {
    if (crl == nullptr || crl->tbsCertList == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return crl->tbsCertList->version == nullptr ? 0 : static_cast<uint32_t>(*crl->tbsCertList->version);
}

// The name stays the property of the CRL: the caller must not free it, and X509CRL_setIssuer
// invalidates it. The getters for the algorithm and the two lists hand out internal pointers in
// the same way.
SEC_NAME_S* X509CRL_getIssuer(const X509_CRL_S* crl) {
    return crl == nullptr || crl->tbsCertList == nullptr ? nullptr : crl->tbsCertList->issuer;
}

SEC_ALG_IDENTIFIER_S* X509CRL_getSignAlgorithmID(const X509_CRL_S* crl) {
    return crl == nullptr || crl->tbsCertList == nullptr ? nullptr : crl->tbsCertList->signature;
}

SEC_List_S* X509CRL_getRevokedCertificates(const X509_CRL_S* crl) {
    return crl == nullptr || crl->tbsCertList == nullptr ? nullptr : crl->tbsCertList->revokedCertificates;
}

SEC_List_S* X509CRL_getExtns(const X509_CRL_S* crl) {
    return crl == nullptr || crl->tbsCertList == nullptr ? nullptr : crl->tbsCertList->crlExtensions;
}

// Unlike the getters above it, this builds a new date-time which the caller frees. Null means
// either that the field is missing, which is reported here, or that it does not convert.
SEC_DATETIME_S* X509CRL_extractThisUpdate(const X509_CRL_S* crl) {
    const SEC_TIME_S* time = crl == nullptr || crl->tbsCertList == nullptr ? nullptr : crl->tbsCertList->thisUpdate;
    if (time == nullptr) {
        report(kErrInvalidData);
        return nullptr;
    }
    return timeToDate(time);
}

// Works like X509CRL_extractThisUpdate, but here the field is optional, so a report of invalid
// data can simply mean that the CRL names no next update.
SEC_DATETIME_S* X509CRL_extractNextUpdate(const X509_CRL_S* crl) {
    const SEC_TIME_S* time = crl == nullptr || crl->tbsCertList == nullptr ? nullptr : crl->tbsCertList->nextUpdate;
    if (time == nullptr) {
        report(kErrInvalidData);
        return nullptr;
    }
    return timeToDate(time);
}

// ---- Revoked entries -----------------------------------------------------------------------------------------

uint32_t X509CRL_addCert(const SEC_BIGINT_S* serial, const SEC_DATETIME_S* date, SEC_List_S* extensions,
                         X509_CRL_S* crl) {
    if (serial == nullptr || date == nullptr || crl == nullptr || crl->tbsCertList == nullptr ||
        serial->uiLength == 0 || serial->uiLength > kMaxSerial) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    X509_CRLINFO_S* info = crl->tbsCertList;
    // Serials are compared without leading zeros, so 00 12 is a duplicate of 12. The search covers
    // the whole list, which makes adding many entries quadratic.
    if (findRevoked(info->revokedCertificates, serial) != nullptr) {
        return kErrDuplicate;
    }
    if (!comparableDate(date)) {
        report(kErrInvalidDate);
        return kErrInvalidDate;
    }
    const uint32_t extensionCount = countOf(extensions);
    if (extensionCount > kMaxEntryExtensions) {
        return kErrExcessNodes;
    }
    if (extensionCount != 0 && x509CRL_checkEntryExtension(extensions) != 0) {
        return kErrInvalidExtension;
    }
    auto* entry = zeroed<X509_REVOKED_S>();
    if (entry == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    entry->revocationDate = X509_createTime(date);
    if (entry->revocationDate == nullptr) {
        freeRevoked(entry);
        report(kErrConvert);
        return kErrConvert;
    }
    if (SEC_cpyBigInt(&entry->userCertificate, serial) != 0) {
        freeRevoked(entry);
        return SEC_ERR_DATA_COPY_FAILED;
    }
    if (extensionCount != 0) {
        entry->crlEntryExtensions = SEC_dupExtensions(extensions);
        if (entry->crlEntryExtensions == nullptr) {
            freeRevoked(entry);
            return SEC_ERR_DATA_COPY_FAILED;
        }
    }
    // Remembers whether the list record was made by this call. If adding the entry then fails,
    // only such a new record is removed, and a list that was there before stays.
    bool created = false;
    if (info->revokedCertificates == nullptr) {
        info->revokedCertificates = SEC_LIST_new(sizeof(X509_REVOKED_S));
        if (info->revokedCertificates == nullptr) {
            freeRevoked(entry);
            return SEC_ERR_MEMORY_ALLOCATION_FAILED;
        }
        created = true;
    }
    if (SEC_LIST_addElement(info->revokedCertificates, entry, SEC_LIST_POS_AFTER_CURRENT) != 0) {
        freeRevoked(entry);
        if (created) {
            tamsec_free(info->revokedCertificates);
            info->revokedCertificates = nullptr;
        }
        return kErrListOperation;
    }
    changing(crl);
    // Entry extensions need a v2 CRL, a rule signChecks enforces, so the version is raised here
    // without the caller asking for it.
    if (extensionCount != 0) {
        X509CRL_setVersion(1, crl);
    }
    return 0;
}

// Works on a bare list and therefore cannot mark the CRL as changed; the entry count shows the
// deletion at the next encoding or verification. The list record stays even when its last entry
// goes, unlike in X509CRL_delRevokedByIndex.
uint32_t X509CRL_delCert(const SEC_BIGINT_S* serial, SEC_List_S* revoked) {
    if (serial == nullptr || revoked == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (findRevoked(revoked, serial) == nullptr) {
        return kErrInvalidData;
    }
    // Deletes the entry on which findRevoked has just left the cursor, so no other list call may
    // come between the two.
    SEC_LIST_deleteCurrent(revoked, freeRevoked);
    return 0;
}

uint32_t X509CRL_delRevokedByIndex(X509_CRL_S* crl, uint32_t index) {
    if (crl == nullptr || crl->tbsCertList == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t r = deleteAt(&crl->tbsCertList->revokedCertificates, index, freeRevoked);
    if (r == 0) {
        changing(crl);
    }
    return r;
}

X509_REVOKED_S* X509CRL_getRevoked(X509_CRL_S* crl, const SEC_BIGINT_S* serial) {
    if (crl == nullptr || crl->tbsCertList == nullptr || serial == nullptr) {
        return nullptr;
    }
    return findRevoked(crl->tbsCertList->revokedCertificates, serial);
}

// The entry stays in the list and belongs to it. Indexes follow the present order, so a sort or a
// deletion can make an index refer to another entry.
X509_REVOKED_S* X509CRL_getRevokedByIndex(X509_CRL_S* crl, uint32_t index) {
    SEC_List_S* list = X509CRL_getRevokedCertificates(crl);
    if (list == nullptr || index >= countOf(list)) {
        return nullptr;
    }
    return static_cast<X509_REVOKED_S*>(SEC_LIST_getIndexNode(static_cast<int32_t>(index), list));
}

uint32_t X509CRL_sortRevokedListBySN(X509_CRL_S* crl) {
    return sortRevoked(crl, sortBySerial);
}

uint32_t X509CRL_sortRevokedListByDate(X509_CRL_S* crl) {
    return sortRevoked(crl, sortByDate);
}

// Equality test for serials that ignores leading zero bytes: 00 01 23 and 01 23 give 0. The sign
// of the result follows the length first and then the bytes, read as unsigned. A null argument
// gives -1, so it does not match anything. Sorting uses compareSerials instead, which respects the
// sign bit.
int32_t SEC_cmpBigIntCRL(const SEC_BIGINT_S* a, const SEC_BIGINT_S* b) {
    if (a == nullptr || b == nullptr) {
        return -1;
    }
    const uint8_t* pa = nullptr;
    const uint8_t* pb = nullptr;
    uint32_t la = 0;
    uint32_t lb = 0;
    significant(a, &pa, &la);
    significant(b, &pb, &lb);
    if (la != lb) {
        return static_cast<int32_t>(la) - static_cast<int32_t>(lb);
    }
    return la == 0 ? 0 : std::memcmp(pa, pb, la);
}

// ---- Extension lists -----------------------------------------------------------------------------------------

uint32_t X509CRL_addExtn(SEC_EXTN_S* extension, X509_CRL_S* crl) {
    X509_CRLINFO_S* info = crl == nullptr ? nullptr : crl->tbsCertList;
    if (extension == nullptr || info == nullptr || info->version == nullptr || *info->version != 1) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The critical field must be present, even when it says not critical; a missing one is refused
    // here although criticalOf would read it as 0.
    if (extension->extnID.pucData == nullptr || extension->critical == nullptr) {
        return kErrInvalidExtension;
    }
    const uint32_t cid = cidOfExtension(extension);
    if (!isCrlKind(cid) || x509extn_checkCriticality(cid, criticalOf(extension)) != 0) {
        return kErrInvalidExtension;
    }
    if (countOf(info->crlExtensions) >= kMaxCrlExtensions) {
        return kErrExcessNodes;
    }
    if (X509_getExtnFromList(info->crlExtensions, cid) != nullptr) {
        return kErrDuplicate;
    }
    SEC_EXTN_S* copy = SEC_dupExtension(extension);
    if (copy == nullptr) {
        report(SEC_ERR_DATA_COPY_FAILED);
        return SEC_ERR_DATA_COPY_FAILED;
    }
    // Same undo rule as in X509CRL_addCert: a list record made by this call is removed again if
    // the extension cannot be added.
    bool created = false;
    if (info->crlExtensions == nullptr) {
        info->crlExtensions = SEC_LIST_new(sizeof(SEC_EXTN_S));
        if (info->crlExtensions == nullptr) {
            freeExtension(copy);
            return SEC_ERR_MEMORY_ALLOCATION_FAILED;
        }
        created = true;
    }
    if (SEC_LIST_addElement(info->crlExtensions, copy, SEC_LIST_POS_AFTER_CURRENT) != 0) {
        freeExtension(copy);
        if (created) {
            tamsec_free(info->crlExtensions);
            info->crlExtensions = nullptr;
        }
        return kErrListOperation;
    }
    changing(crl);
    return 0;
}

// Returns -1 with a report when the CRL has no extension list, so a caller that wants a plain
// number has to treat -1 as none.
int32_t X509CRL_getExtnCount(X509_CRL_S* crl) {
    SEC_List_S* list = X509CRL_getExtns(crl);
    if (list == nullptr) {
        report(kErrInvalidData);
        return -1;
    }
    return list->count;
}

SEC_EXTN_S* X509CRL_getExtnByCID(X509_CRL_S* crl, uint32_t cid) {
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(cid));
    if (oid == nullptr || oid->uiLength == 0) {
        report(SEC_ERR_INVALID_CID);
        return nullptr;
    }
    return X509_getExtnFromList(X509CRL_getExtns(crl), cid);
}

SEC_EXTN_S* X509CRL_getExtnByIndex(X509_CRL_S* crl, uint32_t index) {
    return extensionAt(X509CRL_getExtns(crl), index);
}

uint32_t X509CRL_delExtnByIndex(X509_CRL_S* crl, uint32_t index) {
    if (crl == nullptr || crl->tbsCertList == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t r = deleteAt(&crl->tbsCertList->crlExtensions, index, freeExtension);
    if (r == 0) {
        // Called after success only, so an index that was refused does not cost the CRL its
        // received bytes.
        changing(crl);
    }
    return r;
}

uint32_t X509CRL_delExtnByCID(X509_CRL_S* crl, uint32_t cid) {
    if (crl == nullptr || crl->tbsCertList == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t r = deleteByCid(&crl->tbsCertList->crlExtensions, cid);
    if (r == 0) {
        changing(crl);
    }
    return r;
}

SEC_List_S* X509CRL_getEntryExtns(X509_CRL_S* crl, const SEC_BIGINT_S* serial) {
    X509_REVOKED_S* entry = X509CRL_getRevoked(crl, serial);
    if (entry == nullptr) {
        report(kErrInvalidData);
        return nullptr;
    }
    // Null here means that the entry exists but has no extensions. It comes without a report,
    // which is how it differs from an unknown serial.
    return entry->crlEntryExtensions;
}

int32_t X509CRL_getEntryExtnCount(X509_REVOKED_S* entry) {
    if (entry == nullptr || entry->crlEntryExtensions == nullptr) {
        report(kErrInvalidData);
        return -1;
    }
    return entry->crlEntryExtensions->count;
}

SEC_EXTN_S* X509CRL_getEntryExtnByCID(X509_REVOKED_S* entry, uint32_t cid) {
    return entry == nullptr ? nullptr : X509_getExtnFromList(entry->crlEntryExtensions, cid);
}

SEC_EXTN_S* X509CRL_getEntryExtnByIndex(X509_REVOKED_S* entry, uint32_t index) {
    return entry == nullptr ? nullptr : extensionAt(entry->crlEntryExtensions, index);
}

uint32_t X509CRL_delEntryExtnByIndex(X509_REVOKED_S* entry, uint32_t index) {
    return entry == nullptr ? SEC_ERR_INVALID_ARGUMENT : deleteAt(&entry->crlEntryExtensions, index, freeExtension);
}

uint32_t X509CRL_delEntryExtnByCID(X509_REVOKED_S* entry, uint32_t cid) {
    return entry == nullptr ? SEC_ERR_INVALID_ARGUMENT : deleteByCid(&entry->crlEntryExtensions, cid);
}

// Checks the critical flag of each extension against its kind and, when cids is given, fills in
// the ids in list order. cids needs one place per element, so callers limit the count first. It
// stops at the first failure, which leaves the later places unfilled. A null list passes.
uint32_t X509CRL_checkExtnCriticality(SEC_List_S* extensions, uint32_t* cids) {
    if (extensions == nullptr) {
        return 0;
    }
    uint32_t i = 0;
    for (SEC_ListNode_S* node = extensions->first; node != nullptr; node = node->next, ++i) {
        const auto* extension = static_cast<const SEC_EXTN_S*>(node->data);
        if (extension == nullptr || extension->extnID.pucData == nullptr) {
            return kErrInvalidExtension;
        }
        const uint32_t cid = cidOfExtension(extension);
        if (cids != nullptr) {
            cids[i] = cid;
        }
        if (x509extn_checkCriticality(cid, criticalOf(extension)) != 0) {
            return kErrInvalidExtension;
        }
    }
    return 0;
}

// The rule for the extensions of one entry: at most four, correct criticality, permitted kinds, no
// repeats and valid values. Used when an entry is added and again at signing. A null list has
// nothing to refuse and gives 0.
uint32_t x509CRL_checkEntryExtension(SEC_List_S* extensions) {
    const uint32_t count = countOf(extensions);
    if (count > kMaxEntryExtensions) {
        return kErrInvalidExtension;
    }
    // Sized by the limit just checked, which keeps the writes of X509CRL_checkExtnCriticality
    // within the array.
    uint32_t cids[kMaxEntryExtensions] = {};
    if (X509CRL_checkExtnCriticality(extensions, cids) != 0) {
        return kErrInvalidExtension;
    }
    uint32_t i = 0;
    for (SEC_ListNode_S* node = extensions == nullptr ? nullptr : extensions->first; node != nullptr;
         node = node->next, ++i) {
        if (!isEntryKind(cids[i])) {
            return kErrInvalidExtension;
        }
        for (uint32_t k = 0; k < i; ++k) {
            if (cids[k] == cids[i]) {
                return kErrInvalidExtension;
            }
        }
        if (!entryValueValid(static_cast<const SEC_EXTN_S*>(node->data), cids[i])) {
            return kErrInvalidExtension;
        }
    }
    return 0;
}

// ---- Status, dates, signatures ---------------------------------------------------------------------------------

int32_t X509_retCertStatus(X509_REVOKED_S* entry, SEC_DATETIME_S* date) {
    if (entry == nullptr) {
        return -3;
    }
    if (date != nullptr) {
        std::memset(date, 0, sizeof(SEC_DATETIME_S));
    }
    SEC_DATETIME_S* revoked = timeToDate(entry->revocationDate);
    if (revoked == nullptr) {
        report(kErrInvalidDate);
        return -2;
    }
    if (date != nullptr) {
        *date = *revoked;
    }
    tamsec_free(revoked);
    // Looked up separately so that an entry without a reason code gives -2 and is not confused
    // with reason 0, unspecified.
    if (X509_getExtnFromList(entry->crlEntryExtensions, CID_CE_CRLREASONS) == nullptr) {
        return -2;
    }
    const int32_t reason = X509CRLExtn_getRevReason(entry->crlEntryExtensions);
    return reason >= 0 ? reason : -2;
}

// Status of a serial in a CRL: -1 for bad arguments or a CRL without a revoked list, otherwise the
// result of X509_retCertStatus. A serial that is not found goes there as a null entry and gives
// -3, with *date left as it was.
int32_t X509CRL_queryCertStatus(X509_CRL_S* crl, const SEC_BIGINT_S* serial, SEC_DATETIME_S* date) {
    if (crl == nullptr || crl->tbsCertList == nullptr || serial == nullptr || date == nullptr ||
        serial->uiLength == 0 || crl->tbsCertList->revokedCertificates == nullptr) {
        return -1;
    }
    if (serial->uiLength > kMaxSerial) {
        report(kErrInvalidData);
        return -1;
    }
    X509_REVOKED_S* entry = findRevoked(crl->tbsCertList->revokedCertificates, serial);
    return X509_retCertStatus(entry, date);
}

// The query for a CRL that lists certificates of several issuers. *issuer must be null or a name
// the caller owns on entry, because it is freed when a new issuer is found. The caller owns the
// name it holds afterwards.
int32_t X509_queryIndirectCrlCertStatus(X509_CRL_S* crl, const SEC_BIGINT_S* serial, SEC_DATETIME_S* date,
                                        SEC_NAME_S** issuer) {
    if (crl == nullptr || crl->tbsCertList == nullptr || serial == nullptr || date == nullptr || issuer == nullptr ||
        serial->uiLength == 0 || crl->tbsCertList->revokedCertificates == nullptr) {
        return -1;
    }
    if (serial->uiLength > kMaxSerial) {
        report(kErrInvalidData);
        return -1;
    }
    SEC_List_S* list = crl->tbsCertList->revokedCertificates;
    for (SEC_ListNode_S* node = list->first; node != nullptr; node = node->next) {
        auto* entry = static_cast<X509_REVOKED_S*>(node->data);
        // In an indirect CRL a certificate issuer applies to its entry and to those after it until
        // another one appears. With entries A (issuer X), B and C (issuer Y), a search for B ends
        // with *issuer set to X. That is why the issuer is updated before the serial is compared,
        // also for entries that do not match.
        SEC_EXTN_S* certIssuer = X509_getExtnFromList(entry->crlEntryExtensions, CID_CE_CERTIFICATEISSUER);
        if (certIssuer != nullptr) {
            auto* names = static_cast<SEC_List_S*>(X509Extn_extractContent(certIssuer));
            SEC_NAME_S* directory = nullptr;
            for (SEC_ListNode_S* n = names == nullptr ? nullptr : names->first; n != nullptr && directory == nullptr;
                 n = n->next) {
                const auto* name = static_cast<const SEC_GEN_NAME_S*>(n->data);
                if (name != nullptr && name->choiceId == SEC_GEN_NAME_DIRECTORY) {
                    // The name is copied because the general-name list it sits in is freed right
                    // after the loop. The loop ends at the first directory name that copies.
                    directory = SEC_dupName(static_cast<SEC_NAME_S*>(name->value));
                }
            }
            X509_freeGeneralNameList(names);
            if (directory != nullptr) {
                X509_freeName(*issuer);
                *issuer = directory;
            }
        }
        if (sameSerial(&entry->userCertificate, serial)) {
            return X509_retCertStatus(entry, date);
        }
    }
    // Not listed. *issuer may still have been replaced on the way and then holds the last issuer
    // seen.
    return -3;
}

// Returns 0 when the date lies within the update period, 1 when it lies outside, kErrInvalidDate
// when a date cannot be converted or compared, and kErrInvalidData when thisUpdate has been
// reached but there is no nextUpdate to give an end.
uint32_t X509CRL_validateDate(X509_CRL_S* crl, const SEC_DATETIME_S* date) {
    if (crl == nullptr || date == nullptr || crl->tbsCertList == nullptr || crl->tbsCertList->thisUpdate == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    SEC_DATETIME_S* thisUpdate = timeToDate(crl->tbsCertList->thisUpdate);
    const bool hasNext = crl->tbsCertList->nextUpdate != nullptr;
    SEC_DATETIME_S* nextUpdate = hasNext ? timeToDate(crl->tbsCertList->nextUpdate) : nullptr;
    uint32_t result = kErrInvalidDate;
    int32_t difference = 0;
    const int first = thisUpdate == nullptr ? 0 : SEC_compareDates(thisUpdate, date, &difference);
    const int second = nextUpdate == nullptr ? 0 : SEC_compareDates(nextUpdate, date, &difference);
    if (first != 0 && (!hasNext || second != 0)) {
        // Code 3 means thisUpdate is later than the date, so the CRL is not yet in force. This is
        // decided before nextUpdate is considered.
        if (first == 3) {
            result = 1;
        } else if (!hasNext) {
            result = kErrInvalidData;
        } else {
            // Code 2 means nextUpdate has passed. Both ends belong to the period: from 1 to 31
            // January, the 31st at exactly the nextUpdate time gives 0 and one second later gives
            // 1.
            result = second == 2 ? 1 : 0;
        }
    }
    tamsec_free(thisUpdate);
    tamsec_free(nextUpdate);
    return result;
}

uint32_t X509CRL_sign(const SEC_PKEY_S* key, X509_CRL_S* crl) {
    return X509CRL_sign_ex(key, crl, 0);
}

uint32_t X509CRL_sign_ex(const SEC_PKEY_S* key, X509_CRL_S* crl, uint32_t mode) {
    // The mode is a flag of 0 or 1 that ends up in bit 16 of the signature type for elliptic-curve
    // keys; X509CRL_sign passes 0.
    if (mode > 1) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t hash = 0;
    uint32_t asym = 0;
    uint32_t r = signChecks(key, crl, &hash, &asym);
    if (r != 0) {
        return r;
    }
    // The signature covers the fields as they are now.
    forget(crl);
    uint32_t tbsLength = 0;
    // Encoded straight from the inner part. Since the received bytes were dropped above, a later
    // X509CRL_encode builds the CRL from these same fields, and the signature fits what is sent
    // out.
    uint8_t* tbs = AllEncode(crl->tbsCertList, &tbsLength, &X509_CRLINFO_S_item, 0);
    if (tbs == nullptr) {
        report(SEC_ERR_ENCODE_FAILED);
        return SEC_ERR_ENCODE_FAILED;
    }
    uint8_t digest[64] = {};
    uint32_t digestLength = sizeof(digest);
    // For SM2 the digest depends on the key as well as on the bytes, so the key goes in here.
    // X509CRL_verify makes the same distinction, and the two have to stay in step.
    r = asym == kSm2 ? X509_createSignatureData(key, hash, tbs, tbsLength, digest, &digestLength)
                     : CRYPT_digest_sf(hash, tbs, tbsLength, digest, &digestLength);
    tamsec_free(tbs);
    uint8_t signature[kMaxSignature] = {};
    uint32_t signatureLength = sizeof(signature);
    if (r == 0) {
        const uint32_t keyKind = CRYPT_PKEY_type(key);
        uint32_t type = asym;
        // For other keys, such as RSA, the mode has no effect and the type is the bare algorithm
        // id. With mode 1 an EC key gets the id with 0x10000 added.
        if (keyKind == CID_ECKEY || keyKind == CID_ECKEY_WAPI || asym == kSm2) {
            type |= mode << 16;
        }
        r = CRYPT_signData_ex(key, digest, digestLength, signature, &signatureLength, type, hash);
    }
    if (r != 0) {
        report(r);
        return kErrSign;
    }
    // The old signature is replaced only once the new one exists and has its own memory, so a
    // failure up to here leaves the previous signature value in the CRL.
    auto* copy = static_cast<uint8_t*>(ASN_Malloc(signatureLength + 1));
    if (copy == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    std::memcpy(copy, signature, signatureLength);
    tamsec_free(crl->signatureValue.pucData);
    crl->signatureValue.pucData = copy;
    // A BIT STRING is measured in bits, so a 64-byte signature is stored as 512.
    crl->signatureValue.uiBitCount = 8 * signatureLength;
    return 0;
}

uint32_t X509CRL_verify(const SEC_PKEY_S* key, X509_CRL_S* crl) {
    X509_CRLINFO_S* info = crl == nullptr ? nullptr : crl->tbsCertList;
    if (key == nullptr || info == nullptr || crl->signatureValue.pucData == nullptr ||
        crl->signatureValue.uiBitCount == 0 || !hasOid(info->signature) || info->issuer == nullptr ||
        info->thisUpdate == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint8_t* owned = nullptr;
    uint32_t tbsLength = 0;
    // For a decoded and unchanged CRL these are the issuer's own bytes. Encoding the fields again
    // could differ from them in detail and make a good signature fail.
    const uint8_t* tbs = tbsBytes(crl, &tbsLength, &owned);
    if (tbs == nullptr) {
        report(SEC_ERR_ENCODE_FAILED);
        return SEC_ERR_ENCODE_FAILED;
    }
    const uint32_t cid = algCid(info->signature);
    const uint32_t hash = CRYPT_getHashFromSignId(cid);
    // Bits are rounded up to whole bytes: 512 gives 64 and 513 would give 65.
    const uint32_t sigLength = (crl->signatureValue.uiBitCount + 7) / 8;
    uint32_t r = 0;
    if (CRYPT_getAsymFromSignId(cid) == kSm2) {
        uint8_t digest[64] = {};
        uint32_t digestLength = sizeof(digest);
        r = X509_createSignatureData(key, hash, tbs, tbsLength, digest, &digestLength);
        if (r == 0) {
            r = CRYPT_verifyData_ex(key, digest, digestLength, crl->signatureValue.pucData, sigLength, kSm2, 0);
        }
    } else {
        r = CRYPT_verify(hash, key, tbs, tbsLength, crl->signatureValue.pucData, sigLength);
    }
    // Null when the received bytes were used, since those still belong to the CRL.
    tamsec_free(owned);
    if (r != 0) {
        // Both the cause from the crypto layer and the general verification error are reported,
        // but the caller sees kErrVerify whatever the cause was.
        report(r);
        report(kErrVerify);
        return kErrVerify;
    }
    return 0;
}

}  // extern "C"

