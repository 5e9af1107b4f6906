// OCSP responses: single and basic responses on the responder side (building, responder ids, signing, wrapping
// and error answers) and on the client side (reading, signature, responder, nonce and freshness checks).
#include <cstring>

#include "ocsp_internal.h"
#include "sec_algtable.h"
#include "sec_error.h"
#include "sec_hash.h"
#include "sec_key_enc.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"
#include "x509_extn_internal.h"

using namespace movra_ocsp;
using movra_x509::freeWithItem;

namespace {

// Serves both ends of an OCSP answer. A responder builds single responses, adds copies of them to
// a basic response, sets responder id and extensions, signs, and wraps the DER in an outer
// response; signing follows all changes to the response data, because the signature covers its
// DER. A client decodes the outer response, extracts the basic one and runs separate checks on
// signature, responder, nonce and single response, none of which calls the others. Functions named
// extract return new objects for the caller to free, while getters of records return pointers into
// the response.
#define LOGGED(code) logged((code), __LINE__)

constexpr uint32_t kInvalidMode = 0x73010032U;
constexpr uint32_t kKeyFailed = 0x7301003AU;
// Stands for a response whose status can't be told; it lies beyond the statuses of the OCSP
// standard, which end at 6.
constexpr uint32_t kNoStatus = 7;
// Lies just past good (0), revoked (1) and unknown (2), so it can't be taken for a real status.
constexpr uint32_t kNoCertStatus = 3;
constexpr uint32_t kNoResponder = 2;
// The CRL reason codes run from 0 to 10 with 7 left unassigned, so a range test alone would let 7
// through.
constexpr int32_t kUnusedReason = 7;
constexpr int32_t kLastReason = 10;
// The size of a SHA-1 digest, the hash that OCSP fixes for a responder id by key.
constexpr uint32_t kKeyHashSize = 20;

template <typename T>
T* zeroed() {
    return static_cast<T*>(ASN_Malloc(sizeof(T)));
}

// The fixed reference date the builders compare a date with, to learn whether it is one.
bool validDate(const SEC_DATETIME_S* date) {
    SEC_DATETIME_S reference{};
    reference.uwYear = 2000;
    reference.ucMonth = 1;
    reference.ucDay = 1;
    reference.ucHour = 1;
    reference.ucMinute = 1;
    reference.ucSecond = 1;
    // Only result 0 refuses the date; whether it lies before or after the reference does not
    // matter.
    return date != nullptr && SEC_compareDates(date, &reference, nullptr) != 0;
}

// A date as GeneralizedTime text into *out (the old value freed): false on failure.
bool setTime(SEC_AsnOcts_S* out, const SEC_DATETIME_S* date) {
    // The conversion comes first, so a date that cannot be converted leaves the old value in *out.
    SEC_GeneralizedTime_S* text = SEC_DateTimeToGenTime(date);
    if (text == nullptr) {
        return false;
    }
    FreeAsnOcts(out);
    *out = *text;
    // Frees the wrapper only; its bytes now belong to *out.
    tamsec_free(text);
    return true;
}

// The caller frees the date with tamsec_free. A missing time and an unreadable one both give null,
// and log set to false leaves the reporting of that to the caller.
SEC_DATETIME_S* dateOf(const SEC_AsnOcts_S& text, bool log) {
    SEC_DATETIME_S* date = text.pucData == nullptr ? nullptr : SEC_GenTimeToDateTime(&text);
    if (date == nullptr && log) {
        LOGGED(SEC_ERR_INVALID_DATE_TIME);
    }
    return date;
}

OCSP_RESP_DATA_S* dataOf(const OCSP_BASIC_RESP_S* basic) { return basic == nullptr ? nullptr : basic->tbsResponseData; }

bool certReady(const X509_CERT_S* cert) {
    return cert != nullptr && cert->tbsCertificate != nullptr && cert->tbsCertificate->subjectPublicKeyInfo != nullptr;
}

// The choiceId tells the real type behind the untyped value and must still be the one it was
// stored with, so this has to run before a new choice is written. Clearing value afterwards
// prevents a second release.
void freeRespIdValue(OCSP_RESPID_S* id) {
    if (id->value == nullptr) {
        return;
    }
    if (id->choiceId == OCSP_RESPID_BY_NAME) {
        X509_freeName(static_cast<SEC_NAME_S*>(id->value));
    } else {
        SEC_freeAsnOcts(static_cast<SEC_AsnOcts_S*>(id->value));
    }
    id->value = nullptr;
}

// The responder id value of type for value into id: 0 or the code (logged).
uint32_t buildRespIdValue(OCSP_RESPID_S* id, uint32_t type, void* value) {
    // For a name, value is a SEC_NAME_S that is duplicated; otherwise it is a public key, and what
    // gets stored is the SHA-1 of its encoding. The field id->value must be null on entry; it is
    // null again after a failure, so the caller has nothing inside id to free.
    if (type == OCSP_RESPID_BY_NAME) {
        id->value = SEC_dupName(static_cast<SEC_NAME_S*>(value));
        id->choiceId = type;
        return id->value == nullptr ? LOGGED(SEC_ERR_DATA_COPY_FAILED) : 0;
    }
    uint32_t length = 0;
    uint8_t* der = SEC_encodePubKey(static_cast<const SEC_PKEY_S*>(value), &length);
    if (der == nullptr) {
        return LOGGED(SEC_ERR_ENCODE_FAILED);
    }
    uint8_t digest[kKeyHashSize] = {};
    uint32_t digestLength = sizeof(digest);
    uint32_t rc = CRYPT_digest(CID_SHA1, der, length, digest, &digestLength);
    tamsec_free(der);
    if (rc != 0) {
        return LOGGED(SEC_ERR_CREATE_DIGEST_FAILED);
    }
    SEC_AsnOcts_S view = {digestLength, digest};
    id->value = SEC_dupAsnOcts(&view);
    id->choiceId = type;
    return id->value == nullptr ? SEC_ERR_MEMORY_ALLOCATION_FAILED : 0;
}

// A missing CertID matches nothing, not even another missing one. This is the duplicate test of
// OCSP_addSingleRespToBasicResp, and needs both issuer hashes and the serial to agree.
bool sameCertId(const OCSP_CERT_ID_S* a, const OCSP_CERT_ID_S* b) {
    return a != nullptr && b != nullptr && sameOcts(a->issuerKeyHash, b->issuerKeyHash) &&
           sameOcts(a->issuerNameHash, b->issuerNameHash) && sameSerial(a->serialNumber, b->serialNumber);
}

// The first extension of the nonce OID in a list: code 0 and *found, else the code (logged).
uint32_t findNonce(SEC_List_S* extensions, const SEC_AsnOid_S* oid, const SEC_EXTN_S** found) {
    if (extensions->count <= 0) {
        return LOGGED(SEC_ERR_INVALID_DATA);
    }
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(extensions); node != nullptr;
         node = SEC_LIST_getNextNode(extensions, node)) {
        auto* extension = static_cast<const SEC_EXTN_S*>(SEC_LIST_getData(node));
        if (extension == nullptr) {
            break;
        }
        if (extension->extnID.uiLength == oid->uiLength &&
            std::memcmp(extension->extnID.pucData, oid->pucData, oid->uiLength) == 0) {
            *found = extension;
            return 0;
        }
    }
    return LOGGED(SEC_ERR_EXTENSION_NOT_AVAILABLE);
}

}  // namespace

extern "C" {

// ---- Building ---------------------------------------------------------------------------------------------------

OCSP_BASIC_RESP_S* OCSP_createBasicResp(int32_t version) {
    // Version 0 is the v1 of the standard. The result has no responder id, responses or signature
    // yet, and OCSP_createOCSPResp refuses it until all three are there.
    if (version != 0) {
        LOGGED(SEC_ERR_INVALID_VERSION);
        return nullptr;
    }
    auto* basic = zeroed<OCSP_BASIC_RESP_S>();
    auto* data = zeroed<OCSP_RESP_DATA_S>();
    auto* number = zeroed<SEC_AsnInt>();
    if (basic == nullptr || data == nullptr || number == nullptr) {
        tamsec_free(basic);
        tamsec_free(data);
        tamsec_free(number);
        return nullptr;
    }
    data->version = number;
    basic->tbsResponseData = data;
    return basic;
}

// For a revoked certificate the revocation time is required; for other statuses it and the reason
// are ignored. The caller owns the result, whose CertID repeats the hashes and serial of the
// request, so that a client can match the two.
OCSP_SINGLE_RESP_S* OCSP_createSingleResp(const OCSP_SINGLE_REQ_S* single, uint32_t status,
                                          const SEC_DATETIME_S* revocationTime, int32_t reason,
                                          const SEC_DATETIME_S* thisUpdate) {
    if (single == nullptr || single->reqCert == nullptr || status > OCSP_CERT_UNKNOWN ||
        (status == OCSP_CERT_REVOKED && revocationTime == nullptr) || !validDate(thisUpdate)) {
        return nullptr;
    }
    if (status == OCSP_CERT_REVOKED) {
        // Results 1 and 2 pass; 3, which OCSP_setNextUpdToSingleResp reads as later, does not, so
        // a revocation can't be dated after thisUpdate.
        int compared = SEC_compareDates(revocationTime, thisUpdate, nullptr);
        if (compared != 1 && compared != 2) {
            return nullptr;
        }
    }
    auto* resp = zeroed<OCSP_SINGLE_RESP_S>();
    auto* certStatus = zeroed<OCSP_CERT_STATUS_S>();
    if (resp == nullptr || certStatus == nullptr) {
        tamsec_free(resp);
        tamsec_free(certStatus);
        return nullptr;
    }
    // Attached at once, so that from here OCSP_freeSingleResp releases every part made so far.
    resp->certStatus = certStatus;
    certStatus->choiceId = status;
    bool ok = true;
    if (status == OCSP_CERT_REVOKED) {
        auto* info = zeroed<OCSP_REV_INFO_S>();
        certStatus->value = info;
        ok = info != nullptr && setTime(&info->revocationTime, revocationTime);
        // A reason outside 0 to 10, or equal to 7, is left out and is no error: -1 gives a revoked
        // status without a reason, 1 gives one with it.
        if (ok && reason >= 0 && reason <= kLastReason && reason != kUnusedReason) {
            info->revocationReason = zeroed<SEC_AsnInt>();
            ok = info->revocationReason != nullptr;
            if (ok) {
                *info->revocationReason = reason;
            }
        }
    }
    // The CertID is a copy of the request's.
    if (ok) {
        resp->certID = OCSP_dupCertID(single->reqCert);
        ok = resp->certID != nullptr || (LOGGED(SEC_ERR_DATA_COPY_FAILED), false);
    }
    ok = ok && setTime(&resp->thisUpdate, thisUpdate);
    if (!ok) {
        OCSP_freeSingleResp(resp);
        return nullptr;
    }
    return resp;
}

// Compares with the thisUpdate that OCSP_createSingleResp has stored. The new time has to be
// strictly later: an equal one is refused, and so is any when thisUpdate can't be read.
uint32_t OCSP_setNextUpdToSingleResp(const SEC_DATETIME_S* nextUpdate, OCSP_SINGLE_RESP_S* single) {
    if (nextUpdate == nullptr || single == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    SEC_DATETIME_S* thisUpdate = dateOf(single->thisUpdate, false);
    bool later = thisUpdate != nullptr && SEC_compareDates(nextUpdate, thisUpdate, nullptr) == 3;
    tamsec_free(thisUpdate);
    if (!later || !setTime(&single->nextUpdate, nextUpdate)) {
        return LOGGED(SEC_ERR_INVALID_DATE_TIME);
    }
    return 0;
}

// Set these before the single response is added to a basic one, because
// OCSP_addSingleRespToBasicResp stores a copy that later changes do not reach. A refused list
// leaves the earlier extensions in place.
uint32_t OCSP_setExtnsToSingleResp(SEC_List_S* extensions, OCSP_SINGLE_RESP_S* single) {
    if (extensions == nullptr || single == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (extensions->count <= 0) {
        return LOGGED(SEC_ERR_INVALID_DATA);
    }
    static constexpr SEC_CID kAllowed[] = {CID_PKIX_OCSP_ARCHIVE_CUTOFF, CID_PKIX_OCSP_CRL};
    uint32_t rc = checkExtensions(extensions, kAllowed, 2, SEC_ERR_INVALID_EXTENSION);
    return rc != 0 ? rc : replaceExtensions(&single->singleExtensions, extensions);
}

// Appends a copy, so the caller still owns and frees single. An incomplete record is refused, and
// a second answer for the same CertID gives OCSP_ERR_RESPONSE_EXISTS.
uint32_t OCSP_addSingleRespToBasicResp(OCSP_SINGLE_RESP_S* single, OCSP_BASIC_RESP_S* basic) {
    OCSP_RESP_DATA_S* data = dataOf(basic);
    if (single == nullptr || single->certID == nullptr || single->certID->hashAlgorithm == nullptr ||
        single->certStatus == nullptr || single->thisUpdate.pucData == nullptr || single->thisUpdate.uiLength == 0 ||
        data == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (data->responses == nullptr) {
        data->responses = SEC_LIST_new(sizeof(OCSP_SINGLE_RESP_S));
        if (data->responses == nullptr) {
            return LOGGED(SEC_ERR_LIST_OPERATION_FAILED);
        }
    } else {
        for (SEC_ListNode_S* node = SEC_LIST_firstNode(data->responses); node != nullptr;
             node = SEC_LIST_getNextNode(data->responses, node)) {
            auto* present = static_cast<OCSP_SINGLE_RESP_S*>(SEC_LIST_getData(node));
            if (present != nullptr && sameCertId(present->certID, single->certID)) {
                return LOGGED(OCSP_ERR_RESPONSE_EXISTS);
            }
        }
    }
    OCSP_SINGLE_RESP_S* copy = OCSP_dupSingleResp(single);
    if (copy == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    if (SEC_LIST_addElement(data->responses, copy, SEC_LIST_POS_END) != 0) {
        OCSP_freeSingleResp(copy);
        return LOGGED(SEC_ERR_LIST_OPERATION_FAILED);
    }
    return 0;
}

uint32_t OCSP_setRespExtnsToBasicResp(SEC_List_S* extensions, OCSP_BASIC_RESP_S* basic) {
    OCSP_RESP_DATA_S* data = dataOf(basic);
    if (extensions == nullptr || data == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (extensions->count <= 0) {
        return SEC_ERR_INVALID_DATA;
    }
    static constexpr SEC_CID kAllowed[] = {CID_PKIX_OCSP_NONCE};
    uint32_t rc = checkExtensions(extensions, kAllowed, 1, SEC_ERR_INVALID_EXTENSION);
    return rc != 0 ? rc : replaceExtensions(&data->responseExtensions, extensions);
}

// The value is a SEC_NAME_S for an id by name and a SEC_PKEY_S for one by key; a wrong pairing
// can't be detected, as the pointer is untyped.
OCSP_RESPID_S* OCSP_createRespId(uint32_t type, void* value) {
    if (value == nullptr || type > OCSP_RESPID_BY_KEY) {
        return nullptr;
    }
    auto* id = zeroed<OCSP_RESPID_S>();
    if (id != nullptr && buildRespIdValue(id, type, value) != 0) {
        tamsec_free(id);
        id = nullptr;
    }
    return id;
}

uint32_t OCSP_addRespIdToBasicResp(OCSP_BASIC_RESP_S* basic, uint32_t type, void* value) {
    OCSP_RESP_DATA_S* data = dataOf(basic);
    if (data == nullptr || value == nullptr || type > OCSP_RESPID_BY_KEY) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (data->responderID == nullptr) {
        data->responderID = zeroed<OCSP_RESPID_S>();
        if (data->responderID == nullptr) {
            return SEC_ERR_MEMORY_ALLOCATION_FAILED;
        }
    }
    freeRespIdValue(data->responderID);
    uint32_t rc = buildRespIdValue(data->responderID, type, value);
    if (rc != 0) {
        // The old value is already gone, so the empty record is dropped too. OCSP_signBasicResp
        // then refuses the response until a responder id is set again.
        OCSP_freeRespId(data->responderID);
        data->responderID = nullptr;
    }
    return rc;
}

// Sets producedAt, signs the DER of the response data and installs signature, algorithm and
// certificates together. It needs a responder id, and a later change to the response data breaks
// the signature. Any failure leaves the response as it was before the call.
uint32_t OCSP_signBasicResp(uint32_t hashId, const SEC_PKEY_S* privKey, SEC_List_S* certs, OCSP_BASIC_RESP_S* basic,
                            const SEC_DATETIME_S* producedAt) {
    OCSP_RESP_DATA_S* data = dataOf(basic);
    if (privKey == nullptr || !validDate(producedAt) || data == nullptr || data->responderID == nullptr ||
        data->responderID->value == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (CRYPT_isValidAlgId(hashId, CRYPT_ALG_KIND_DIGEST) != 1) {
        return LOGGED(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    }
    // The algorithm is chosen before anything changes, so a refused pair leaves the response as it was.
    uint32_t signatureId = signatureOf(hashId, CRYPT_PKEY_type(privKey));
    if (signatureId == 0) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    SEC_List_S* certCopy = nullptr;
    if (certs != nullptr && certs->count > 0 && (certCopy = copyCerts(certs)) == nullptr) {
        return LOGGED(SEC_ERR_DATA_COPY_FAILED);
    }
    SEC_ALG_IDENTIFIER_S* algorithm = X509_createAlgId(signatureId, nullptr);
    // The old time is set aside and the field emptied, because setTime would otherwise free it and
    // a failure could not bring it back. The new time must be in place before encoding, as it is
    // signed too.
    SEC_AsnOcts_S previous = data->producedAt;
    data->producedAt = SEC_AsnOcts_S{};
    uint32_t rc = algorithm == nullptr ? SEC_ERR_DATA_COPY_FAILED : 0;
    if (rc == 0 && !setTime(&data->producedAt, producedAt)) {
        rc = SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    uint32_t derLength = 0;
    uint8_t* der = rc == 0 ? AllEncode(data, &derLength, &OCSP_RESP_DATA_S_item, 0) : nullptr;
    if (rc == 0 && der == nullptr) {
        rc = LOGGED(SEC_ERR_ENCODE_FAILED);
    }
    uint8_t* signature = nullptr;
    uint32_t sigLength = 0;
    if (rc == 0) {
        rc = signDer(hashId, privKey, der, derLength, &signature, &sigLength);
    }
    tamsec_free(der);
    // The one rollback for the failures above; rc guards each step, so what was not made is still
    // null or empty here.
    if (rc != 0) {
        FreeAsnOcts(&data->producedAt);
        data->producedAt = previous;
        X509_freeAlgId(algorithm);
        freeCerts(certCopy);
        return rc;
    }
    // No step from here on reports a failure, so old parts are replaced only when the full set of
    // new ones exists.
    FreeAsnOcts(&previous);
    X509_freeAlgId(basic->signatureAlgorithm);
    basic->signatureAlgorithm = algorithm;
    FreeAsnBits(&basic->signature);
    basic->signature = SEC_AsnBits_S{8 * sigLength, signature, 0};
    freeCerts(basic->certs);
    basic->certs = certCopy;
    return 0;
}

// Comes after OCSP_signBasicResp, since signing replaces the certificate list. The signature still
// holds, as the list is not part of the signed data.
uint32_t OCSP_addCertToBasicResp(OCSP_BASIC_RESP_S* basic, X509_CERT_S* cert) {
    if (basic == nullptr || cert == nullptr || basic->signature.pucData == nullptr ||
        cert->signatureValue.pucData == nullptr || cert->signatureValue.uiBitCount == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return addCert(&basic->certs, cert);
}

// Accepts the five error statuses of the standard. OCSP_RESP_SUCCESSFUL is refused, because a
// successful answer must carry response bytes and this one has none.
OCSP_RESP_S* OCSP_createErrorResp(uint32_t status) {
    if (status != OCSP_RESP_MALFORMED_REQUEST && status != OCSP_RESP_INTERNAL_ERROR && status != OCSP_RESP_TRY_LATER &&
        status != OCSP_RESP_SIG_REQUIRED && status != OCSP_RESP_UNAUTHORIZED) {
        LOGGED(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    auto* resp = zeroed<OCSP_RESP_S>();
    if (resp != nullptr) {
        resp->responseStatus = static_cast<SEC_AsnInt>(status);
    }
    return resp;
}

// A status other than success yields a bare error answer, and basic is not read. For success,
// basic must already be signed and hold a responder id and at least one single response. It stays
// with the caller, because only its DER goes into the result.
OCSP_RESP_S* OCSP_createOCSPResp(uint32_t status, uint32_t responseType, OCSP_BASIC_RESP_S* basic) {
    if (responseType != CID_PKIX_OCSP_BASIC || (status == OCSP_RESP_SUCCESSFUL && basic == nullptr)) {
        return nullptr;
    }
    if (status != OCSP_RESP_SUCCESSFUL) {
        return OCSP_createErrorResp(status);
    }
    const OCSP_RESP_DATA_S* data = dataOf(basic);
    if (data == nullptr || data->responderID == nullptr || data->responses == nullptr || data->responses->count <= 0 ||
        basic->signatureAlgorithm == nullptr || basic->signature.pucData == nullptr || basic->signature.uiBitCount == 0) {
        return nullptr;
    }
    uint32_t length = 0;
    uint8_t* der = AllEncode(basic, &length, &OCSP_BASIC_RESP_S_item, 0);
    if (der == nullptr) {
        LOGGED(SEC_ERR_ENCODE_FAILED);
        return nullptr;
    }
    auto* resp = zeroed<OCSP_RESP_S>();
    auto* bytes = zeroed<OCSP_RESP_BYTES_S>();
    const SEC_AsnOid_S* oid = SEC_getOID(CID_PKIX_OCSP_BASIC);
    if (resp == nullptr || bytes == nullptr || oid == nullptr ||
        SEC_cpyAsnOid(reinterpret_cast<SEC_AsnOid_S*>(&bytes->responseType), oid) != 0) {
        tamsec_free(der);
        tamsec_free(resp);
        tamsec_free(bytes);
        return nullptr;
    }
    // The DER moves into the result without a copy, so it is not freed here.
    bytes->response = SEC_AsnOcts_S{length, der};
    resp->responseStatus = OCSP_RESP_SUCCESSFUL;
    resp->responseBytes = bytes;
    return resp;
}

// ---- Reading and checking -----------------------------------------------------------------------------------------

uint32_t OCSP_getRespStatusFromOCSPResp(const OCSP_RESP_S* resp) {
    // A successful status without response bytes contradicts itself and is reported as kNoStatus,
    // so a caller who sees success can go on to the bytes.
    if (resp == nullptr || (resp->responseStatus == OCSP_RESP_SUCCESSFUL && resp->responseBytes == nullptr)) {
        return kNoStatus;
    }
    return static_cast<uint32_t>(resp->responseStatus);
}

OCSP_RESP_BYTES_S* OCSP_getRespTypeFromOCSPResp(const OCSP_RESP_S* resp) {
    return resp == nullptr ? nullptr : resp->responseBytes;
}

// Decodes the inner response into a new object that the caller releases with OCSP_freeBasicResp.
// It reads structure only; signature, responder and dates are left to the check functions.
OCSP_BASIC_RESP_S* OCSP_extractBasicRespFromOCSPResp(const OCSP_RESP_S* resp) {
    const OCSP_RESP_BYTES_S* bytes = resp == nullptr ? nullptr : resp->responseBytes;
    if (bytes == nullptr || bytes->response.pucData == nullptr || bytes->response.uiLength == 0) {
        return nullptr;
    }
    // Only a basic response is read as one.
    if (SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&bytes->responseType)) != CID_PKIX_OCSP_BASIC) {
        LOGGED(OCSP_ERR_INVALID_RESPONSE);
        return nullptr;
    }
    uint32_t used = 0;
    auto* basic = static_cast<OCSP_BASIC_RESP_S*>(
        AllDecode(bytes->response.pucData, bytes->response.uiLength, &used, &OCSP_BASIC_RESP_S_item, 0));
    if (basic != nullptr && basic->certs != nullptr) {
        for (SEC_ListNode_S* node = SEC_LIST_firstNode(basic->certs); node != nullptr;
             node = SEC_LIST_getNextNode(basic->certs, node)) {
            // Sets the reference count of a decoded certificate to one, for the single owner it
            // has: this list.
            static_cast<X509_CERT_S*>(SEC_LIST_getData(node))->refCount = 1;
        }
    }
    return basic;
}

// Encodes the response data again and verifies it with the signer's key. The answer covers the
// signature alone: whether the signer is the named responder is for
// OCSP_checkBasicRespResponderId, and freshness for OCSP_validateResp.
uint32_t OCSP_verifyBasicResp(OCSP_BASIC_RESP_S* basic, const X509_CERT_S* signer) {
    if (dataOf(basic) == nullptr || basic->signatureAlgorithm == nullptr || basic->signature.pucData == nullptr ||
        !certReady(signer)) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    SEC_PKEY_S* key = X509_extractPublicKey(signer);
    if (key == nullptr) {
        return LOGGED(kKeyFailed);
    }
    uint32_t length = 0;
    uint8_t* der = AllEncode(basic->tbsResponseData, &length, &OCSP_RESP_DATA_S_item, 0);
    uint32_t rc = der == nullptr ? LOGGED(SEC_ERR_ENCODE_FAILED)
                                 : verifyDer(basic->signatureAlgorithm, key, der, length, basic->signature);
    tamsec_free(der);
    CRYPT_PKEY_free(key);
    return rc;
}

SEC_List_S* OCSP_getSignCertListFromBasicResp(const OCSP_BASIC_RESP_S* basic) {
    return basic == nullptr ? nullptr : basic->certs;
}

// A missing version stands for the default 0.
uint32_t OCSP_getVersionFromBasicResp(const OCSP_BASIC_RESP_S* basic) {
    const OCSP_RESP_DATA_S* data = dataOf(basic);
    if (data == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return data->version == nullptr ? 0 : static_cast<uint32_t>(*data->version);
}

uint32_t OCSP_checkBasicRespVersion(const OCSP_BASIC_RESP_S* basic) {
    const OCSP_RESP_DATA_S* data = dataOf(basic);
    if (data == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return data->version == nullptr || *data->version == 0 ? 0 : SEC_ERR_INVALID_VERSION;
}

uint32_t OCSP_getResponderTypeFromBasicResp(const OCSP_BASIC_RESP_S* basic) {
    const OCSP_RESP_DATA_S* data = dataOf(basic);
    return data == nullptr || data->responderID == nullptr ? kNoResponder : data->responderID->choiceId;
}

// The type behind the pointer follows OCSP_getResponderTypeFromBasicResp: a SEC_NAME_S by name, a
// SEC_AsnOcts_S with the key hash by key. It still belongs to the response.
void* OCSP_getResponderIdFromBasicResp(const OCSP_BASIC_RESP_S* basic) {
    const OCSP_RESP_DATA_S* data = dataOf(basic);
    if (data == nullptr || data->responderID == nullptr) {
        LOGGED(SEC_ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    if (data->responderID->choiceId > OCSP_RESPID_BY_KEY) {
        LOGGED(kInvalidMode);
        return nullptr;
    }
    return data->responderID->value;
}

SEC_DATETIME_S* OCSP_extractProducedAtFromBasicResp(const OCSP_BASIC_RESP_S* basic) {
    const OCSP_RESP_DATA_S* data = dataOf(basic);
    return data == nullptr ? nullptr : dateOf(data->producedAt, true);
}

SEC_List_S* OCSP_getRespExtnsFromBasicResp(const OCSP_BASIC_RESP_S* basic) {
    const OCSP_RESP_DATA_S* data = dataOf(basic);
    if (data == nullptr) {
        return nullptr;
    }
    if (data->responseExtensions == nullptr) {
        LOGGED(SEC_ERR_INVALID_EXTENSION);
    }
    return data->responseExtensions;
}

// Finds the answer for one certificate by its serial and the hash of the issuer's key;
// OCSP_checkSingleRespIssuer compares the name hash as well. The result stays owned by basic, and
// null can mean bad input, no match or a broken entry.
OCSP_SINGLE_RESP_S* OCSP_getSingleRespFromBasicResp(OCSP_BASIC_RESP_S* basic, const SEC_BIGINT_S* serial,
                                                    const X509_CERT_S* issuer) {
    OCSP_RESP_DATA_S* data = dataOf(basic);
    if (data == nullptr || data->responses == nullptr || !certReady(issuer) || serial == nullptr) {
        return nullptr;
    }
    if (data->responses->count <= 0) {
        LOGGED(SEC_ERR_INVALID_DATA);
        return nullptr;
    }
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(data->responses); node != nullptr;
         node = SEC_LIST_getNextNode(data->responses, node)) {
        auto* single = static_cast<OCSP_SINGLE_RESP_S*>(SEC_LIST_getData(node));
        const OCSP_CERT_ID_S* id = single == nullptr ? nullptr : single->certID;
        int32_t hashId = id == nullptr ? 0 : X509_getCIDFromAlgId(id->hashAlgorithm);
        if (id == nullptr || id->hashAlgorithm == nullptr) {
            LOGGED(OCSP_ERR_INVALID_RESPONSE);
            return nullptr;
        }
        // The serial is compared first, so the key is hashed only for entries that can still
        // match. An entry whose algorithm isn't known is passed over, not treated as an error.
        if (!sameSerial(id->serialNumber, *serial) || hashId <= 0) {
            continue;
        }
        SEC_AsnOcts_S key{};
        bool match = keyHash(issuer->tbsCertificate->subjectPublicKeyInfo->subjectPublicKey,
                             static_cast<uint32_t>(hashId), &key) &&
                     sameOcts(key, id->issuerKeyHash);
        FreeAsnOcts(&key);
        if (match) {
            return single;
        }
    }
    return nullptr;
}

SEC_BIGINT_S* OCSP_getSerialNumFromSingleResp(OCSP_SINGLE_RESP_S* single) {
    return single == nullptr || single->certID == nullptr ? nullptr : &single->certID->serialNumber;
}

uint32_t OCSP_checkSingleRespIssuer(const OCSP_SINGLE_RESP_S* single, X509_CERT_S* issuer) {
    const OCSP_CERT_ID_S* id = single == nullptr ? nullptr : single->certID;
    if (!certReady(issuer) || id == nullptr || id->hashAlgorithm == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return checkIssuer(id, issuer);
}

uint32_t OCSP_getCertStatusFromSingleResp(const OCSP_SINGLE_RESP_S* single) {
    return single == nullptr || single->certStatus == nullptr ? kNoCertStatus : single->certStatus->choiceId;
}

// The value points to a revocation record only for the revoked choice, so the choice is tested
// before the cast.
OCSP_REV_INFO_S* OCSP_getRevInfoFromSingleResp(const OCSP_SINGLE_RESP_S* single) {
    if (single == nullptr || single->certStatus == nullptr || single->certStatus->choiceId != OCSP_CERT_REVOKED) {
        return nullptr;
    }
    return static_cast<OCSP_REV_INFO_S*>(single->certStatus->value);
}

SEC_DATETIME_S* OCSP_extractThisUpdFromSingleResp(const OCSP_SINGLE_RESP_S* single) {
    return single == nullptr ? nullptr : dateOf(single->thisUpdate, true);
}

// nextUpdate is optional, so null can mean that the responder gave none; that case is logged too.
SEC_DATETIME_S* OCSP_extractNextUpdFromSingleResp(const OCSP_SINGLE_RESP_S* single) {
    return single == nullptr ? nullptr : dateOf(single->nextUpdate, true);
}

SEC_List_S* OCSP_getExtnsFromSingleResp(const OCSP_SINGLE_RESP_S* single) {
    return single == nullptr ? nullptr : single->singleExtensions;
}

SEC_DATETIME_S* OCSP_extractRevTimeFromRevInfo(const OCSP_REV_INFO_S* info) {
    return info == nullptr ? nullptr : dateOf(info->revocationTime, false);
}

SEC_AsnInt* OCSP_getRevReasonFromRevInfo(const OCSP_REV_INFO_S* info) {
    return info == nullptr ? nullptr : info->revocationReason;
}

// Compares the whole extension values byte for byte. Both sides must have an extension list: if
// the responder sent none, the result is SEC_ERR_INVALID_ARGUMENT, and a list with other
// extensions only gives SEC_ERR_EXTENSION_NOT_AVAILABLE, so neither ends as a match.
uint32_t OCSP_checkNonce(const OCSP_REQUEST_S* req, const OCSP_BASIC_RESP_S* basic) {
    const OCSP_RESP_DATA_S* data = dataOf(basic);
    if (req == nullptr || req->tbsRequest == nullptr || req->tbsRequest->requestExtensions == nullptr ||
        data == nullptr || data->responseExtensions == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const SEC_AsnOid_S* oid = SEC_getOID(CID_PKIX_OCSP_NONCE);
    if (oid == nullptr) {
        return SEC_ERR_INVALID_CID;
    }
    const SEC_EXTN_S* asked = nullptr;
    const SEC_EXTN_S* answered = nullptr;
    uint32_t rc = findNonce(req->tbsRequest->requestExtensions, oid, &asked);
    if (rc == 0) {
        rc = findNonce(data->responseExtensions, oid, &answered);
    }
    if (rc != 0) {
        return rc;
    }
    return sameOcts(asked->extnValue, answered->extnValue) ? 0 : LOGGED(SEC_ERR_NONCE_MISMATCH);
}

// Checks that resp answers req, by serial and issuer key hash, and that it is current. The
// tolerance is the greatest age of thisUpdate allowed, in the unit in which SEC_compareDates_ex
// gives the difference; it applies even if nextUpdate is still ahead.
uint32_t OCSP_validateResp(const OCSP_SINGLE_REQ_S* req, const OCSP_SINGLE_RESP_S* resp, uint32_t tolerance) {
    const OCSP_CERT_ID_S* asked = req == nullptr ? nullptr : req->reqCert;
    const OCSP_CERT_ID_S* answered = resp == nullptr ? nullptr : resp->certID;
    if (asked == nullptr || answered == nullptr || asked->serialNumber.uiLength == 0 ||
        answered->serialNumber.uiLength == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (!sameSerial(asked->serialNumber, answered->serialNumber) ||
        !sameOcts(asked->issuerKeyHash, answered->issuerKeyHash)) {
        return LOGGED(SEC_ERR_REQUEST_RESPONSE_MISMATCH);
    }
    SEC_DATETIME_S* now = SEC_sysTime();
    if (now == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    SEC_DATETIME_S* thisUpdate = dateOf(resp->thisUpdate, false);
    SEC_DATETIME_S* nextUpdate = nullptr;
    uint32_t rc = 0;
    int64_t age = 0;
    if (thisUpdate == nullptr) {
        rc = SEC_ERR_INVALID_DATE_TIME;
    } else {
        int compared = SEC_compareDates_ex(now, thisUpdate, &age);
        // With a tolerance of 300 an age of 300 passes and 301 is refused. A thisUpdate in the
        // future is refused as well, whatever the tolerance.
        if ((compared != 1 && compared != 3) || age < 0 || static_cast<uint64_t>(age) > tolerance) {
            rc = LOGGED(OCSP_ERR_INVALID_RESPONSE);
        }
    }
    // Without a nextUpdate the age test above is the only limit. With one, it must not lie before
    // now.
    if (rc == 0 && resp->nextUpdate.pucData != nullptr) {
        nextUpdate = dateOf(resp->nextUpdate, false);
        if (nextUpdate == nullptr) {
            rc = OCSP_ERR_INVALID_RESPONSE;
        } else {
            int compared = SEC_compareDates(nextUpdate, now, nullptr);
            if (compared != 1 && compared != 3) {
                rc = LOGGED(OCSP_ERR_INVALID_RESPONSE);
            }
        }
    }
    tamsec_free(now);
    tamsec_free(thisUpdate);
    tamsec_free(nextUpdate);
    return rc;
}

// Matches the certificate against whichever form of responder id the response uses. Only the id is
// compared; OCSP_verifyBasicResp checks the signature with the same certificate.
uint32_t OCSP_checkBasicRespResponderId(const OCSP_BASIC_RESP_S* basic, const X509_CERT_S* responder) {
    const OCSP_RESP_DATA_S* data = dataOf(basic);
    if (data == nullptr || data->responderID == nullptr || !certReady(responder) ||
        responder->tbsCertificate->subjectPublicKeyInfo->subjectPublicKey.pucData == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const OCSP_RESPID_S* id = data->responderID;
    if (id->choiceId == OCSP_RESPID_BY_KEY) {
        SEC_AsnOcts_S key{};
        // SHA-1 is fixed by the standard for this id, whatever hash the CertIDs use.
        if (!keyHash(responder->tbsCertificate->subjectPublicKeyInfo->subjectPublicKey, CID_SHA1, &key)) {
            return LOGGED(SEC_ERR_HASHING_FAILED);
        }
        bool same = id->value != nullptr && sameOcts(key, *static_cast<const SEC_AsnOcts_S*>(id->value));
        FreeAsnOcts(&key);
        return same ? 0 : LOGGED(SEC_ERR_PUBLIC_KEY_MISMATCH);
    }
    if (id->choiceId == OCSP_RESPID_BY_NAME) {
        const SEC_NAME_S* subject = responder->tbsCertificate->subject;
        if (subject == nullptr) {
            return LOGGED(SEC_ERR_INVALID_ISSUER_NAME);
        }
        return X509_compareName(subject, static_cast<const SEC_NAME_S*>(id->value)) == 0
                   ? 0
                   : LOGGED(SEC_ERR_NAME_MISMATCH);
    }
    return LOGGED(kInvalidMode);
}

// ---- Codec, copies and release ------------------------------------------------------------------------------------

uint8_t* OCSP_encodeOCSPResp(OCSP_RESP_S* resp, uint32_t* length) { return AllEncode(resp, length, &OCSP_RESP_S_item, 0); }

// Reads the outer layer only; the basic response stays as octets until
// OCSP_extractBasicRespFromOCSPResp decodes it.
OCSP_RESP_S* OCSP_decodeOCSPResp(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<OCSP_RESP_S*>(AllDecode(der, length, used, &OCSP_RESP_S_item, 0));
}

uint8_t* OCSP_encodeRespId(OCSP_RESPID_S* id, uint32_t* length) { return AllEncode(id, length, &OCSP_RESPID_S_item, 0); }

OCSP_RESPID_S* OCSP_decodeRespId(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<OCSP_RESPID_S*>(AllDecode(der, length, used, &OCSP_RESPID_S_item, 0));
}

void OCSP_freeOCSPResp(OCSP_RESP_S* resp) { freeWithItem(resp, &OCSP_RESP_S_item); }
void OCSP_freeBasicResp(OCSP_BASIC_RESP_S* basic) { freeWithItem(basic, &OCSP_BASIC_RESP_S_item); }
// A single response added to a basic one was copied, so the original still needs this call.
void OCSP_freeSingleResp(OCSP_SINGLE_RESP_S* single) { freeWithItem(single, &OCSP_SINGLE_RESP_S_item); }
void OCSP_freeRespId(OCSP_RESPID_S* id) { freeWithItem(id, &OCSP_RESPID_S_item); }

// Defines a duplicator that follows the item template, so the copy is released on its own. The
// type and item must belong together, since the casts would hide a mismatch.
#define DUP(function, type, item)                                                          \
    type* function(type* value) {                                                          \
        return value == nullptr ? nullptr : static_cast<type*>(AllDup(value, &(item), 0)); \
    }

// The two list variants take a SEC_List_S, whose element type is known only through the SeqOf
// item.
DUP(OCSP_dupOCSPResponse, OCSP_RESP_S, OCSP_RESP_S_item)
DUP(OCSP_dupBasicResp, OCSP_BASIC_RESP_S, OCSP_BASIC_RESP_S_item)
DUP(OCSP_dupSingleResp, OCSP_SINGLE_RESP_S, OCSP_SINGLE_RESP_S_item)
DUP(OCSP_dupRespID, OCSP_RESPID_S, OCSP_RESPID_S_item)
DUP(OCSP_dupRespData, OCSP_RESP_DATA_S, OCSP_RESP_DATA_S_item)
DUP(OCSP_dupRespDataList, SEC_List_S, SeqOf_OCSP_SINGLE_RESP_S_item)
DUP(OCSP_dupResponseBytes, OCSP_RESP_BYTES_S, OCSP_RESP_BYTES_S_item)
DUP(OCSP_dupRevokedInfo, OCSP_REV_INFO_S, OCSP_REV_INFO_S_item)
DUP(SEC_dupCertStatus, OCSP_CERT_STATUS_S, OCSP_CERT_STATUS_S_item)
DUP(OCSP_dupBasicRespList, SEC_List_S, SeqOf_X509_CERT_S_item)

}  // extern "C"
