// Enrolment (PKCSReq) and polling (GetCertInitial), the CertRep handling shared with GetCert and GetCRL, the
// signature check of replies and the request data of the counter-based queries.
#include <cstdio>
#include <cstring>

#include "scep_internal.h"
#include "sec_extn.h"
#include "sec_hash.h"
#include "sec_pubkey_info.h"
#include "sec_rand.h"
#include "sec_sys.h"

namespace movra_scep {

namespace {

constexpr uint32_t kFnHandleCert = 38;
constexpr uint32_t kFnVerify = 39;
constexpr uint32_t kFnReqData = 42;
constexpr uint32_t kFnEnroll = 46;
constexpr uint32_t kFnEnrollPre = 47;
constexpr uint32_t kFnEnrollMsg = 48;
constexpr uint32_t kFnKeyUsage = 50;
constexpr uint32_t kFnExtKeyUsage = 51;
constexpr uint32_t kFnPoll = 52;
constexpr uint32_t kFnPollPre = 53;
constexpr uint32_t kFnPollMsg = 54;
constexpr uint32_t kFnFreeEnroll = 55;
constexpr uint32_t kFnEnrollParams = 59;
constexpr uint32_t kFnNonce = 61;
constexpr uint32_t kFnExtractCert = 62;
constexpr uint32_t kFnExtractCrl = 63;
constexpr uint32_t kFnCertStatus = 64;
constexpr uint32_t kFnCrlStatus = 65;
constexpr uint32_t kFnEnrollStatus = 66;
constexpr uint32_t kFnCreateReq = 72;
constexpr uint32_t kFnPresence = 75;
constexpr uint32_t kFnCertList = 79;

const char* const g_acReasonErrStringScep[] = {
    "Unrecognized or unsupported algorithm identifier",
    "Integrity check failed",
    "Transaction not permitted or supported",
    "Message created time field was not close enough to current system time",
    "No certificate could be identified matching the provided criteria",
    "Message type not set or erroneous",
};

const uint32_t g_stScepExtKeyMap[][2] = {
    {1, CID_KP_SERVERAUTH},      {2, CID_KP_CLIENTAUTH},   {4, CID_KP_CODESIGNING},
    {8, CID_KP_EMAILPROTECTION}, {16, CID_KP_TIMESTAMPING}, {32, CID_KP_OCSPSIGNING},
};

void noFree(void*) {}

bool drawNonce(uint8_t* nonce, uint32_t function) {
    if (CRYPT_random(nonce, TAMSEC_SCEP_NONCE_SIZE) != 0) {
        push(function, 56100);
        push(function, 56052);
        return false;
    }
    return true;
}

bool shortKeyForSha512(TAMSEC_SCEP_OBJ_S* object) {
    return object->digestAlg == CID_SHA512 && CRYPT_PKEY_bits(object->stCertKey.pstPrivatekey) <= 512;
}

void storeFailInfo(PKCS7_MSG_S* message, TAMSEC_SCEP_RESP_S* response) {
    const uint32_t reason = SCEP_getReason(message);
    response->failInfo = reason;
    if (reason <= 5) {
        SCEP_TRACE(2, "SCEP request refused: %s", g_acReasonErrStringScep[reason]);
    } else {
        SCEP_TRACE(2, "SCEP request refused with unknown failInfo %u", reason);
    }
}

// The status checks of g_stVerifyExtractResp: true when the reply may be opened.
bool statusAccepted(uint32_t type, uint32_t status) {
    switch (type) {
        case TAMSEC_SCEP_REQ_GETCRL:
            if (status != SCEP_STATUS_SUCCESS) {
                push(kFnCrlStatus, 56078);
                return false;
            }
            return true;
        case TAMSEC_SCEP_REQ_GETCERT:
            if (status != SCEP_STATUS_SUCCESS) {
                push(kFnCertStatus, 56068);
                return false;
            }
            return true;
        default:
            if (status == SCEP_STATUS_FAILURE || status == SCEP_STATUS_INVALID) {
                push(kFnEnrollStatus, 56085);
                return false;
            }
            return true;
    }
}

int32_t extractCertList(PKCS7_SIGNED_S* signedData, TAMSEC_SCEP_RESP_S* response) {
    SEC_List_S* list = SEC_LIST_new(static_cast<int32_t>(sizeof(X509_CERT_S)));
    if (list == nullptr) {
        push(kFnCertList, 55001);
        return -1;
    }
    for (SEC_ListNode_S* node = signedData->certificates == nullptr ? nullptr : signedData->certificates->first;
         node != nullptr; node = node->next) {
        auto* entry = static_cast<PKCS7_CERT_S*>(node->data);
        X509_CERT_S* copy = entry == nullptr ? nullptr : SEC_dupCertificate(entry->cert);
        if (copy == nullptr) {
            freeCertList(list);
            push(kFnCertList, 56009);
            return -1;
        }
        if (SEC_LIST_addElement(list, copy, SEC_LIST_POS_END) != 0) {
            X509_freeCert(copy);
            freeCertList(list);
            push(kFnCertList, 55001);
            return -1;
        }
    }
    if (list->count == 0) {
        freeCertList(list);
        push(kFnCertList, 56064);
        return -1;
    }
    response->respKind = TAMSEC_SCEP_RESP_CERT_LIST;
    response->data = list;
    return 0;
}

int32_t extractCert(PKCS7_SIGNED_S* signedData, TAMSEC_SCEP_RESP_S* response) {
    SEC_ListNode_S* first = signedData->certificates == nullptr ? nullptr : signedData->certificates->first;
    auto* entry = first == nullptr ? nullptr : static_cast<PKCS7_CERT_S*>(first->data);
    X509_CERT_S* copy = entry == nullptr ? nullptr : SEC_dupCertificate(entry->cert);
    if (copy == nullptr) {
        push(kFnExtractCert, 56064);
        return -1;
    }
    response->respKind = TAMSEC_SCEP_RESP_CERT;
    response->data = copy;
    return 0;
}

int32_t extractCrl(PKCS7_SIGNED_S* signedData, TAMSEC_SCEP_RESP_S* response) {
    X509_CRL_S* crl = SCEP_getCRL(signedData);
    if (crl == nullptr) {
        push(kFnExtractCrl, 56081);
        return -1;
    }
    response->respKind = TAMSEC_SCEP_RESP_CRL;
    response->data = crl;
    return 0;
}

// The messages of polling and enrolment go to the RA encryption certificate (or the CA) signed by the client.
PKCS7_MSG_S* envelopeRequest(TAMSEC_SCEP_OBJ_S* object, void* content, uint32_t type,
                             const TAMSEC_SCEP_REQ_DATA_S& record) {
    return SCEP_createEnvAndSignReq(content, type, recipientCert(object), clientCert(object), record.acTransId,
                                    record.aucSenderNonce, TAMSEC_SCEP_NONCE_SIZE, object->stCertKey.pstPrivatekey,
                                    object->digestAlg, CID_RSA, object->cipherAlg);
}

SEC_EXTN_S* extKeyUsageExtension(uint32_t flags, uint32_t critical) {
    SEC_List_S* cids = SEC_LIST_new(static_cast<int32_t>(sizeof(uint32_t)));
    if (cids == nullptr) {
        push(kFnExtKeyUsage, 55001);
        return nullptr;
    }
    for (const auto& row : g_stScepExtKeyMap) {
        if ((flags & row[0]) != 0 &&
            SEC_LIST_addElement(cids, const_cast<uint32_t*>(&row[1]), SEC_LIST_POS_END) != 0) {
            SEC_LIST_deleteAll(cids, noFree);
            tamsec_free(cids);
            push(kFnExtKeyUsage, 55001);
            return nullptr;
        }
    }
    SEC_List_S* value = X509Extn_createExtendedKeyUsage(cids);
    SEC_LIST_deleteAll(cids, noFree);
    tamsec_free(cids);
    if (value == nullptr) {
        push(kFnExtKeyUsage, 56076);
        return nullptr;
    }
    SEC_EXTN_S* extension = X509_createExtn(CID_CE_EXTKEYUSAGE, critical, value);
    X509Extn_freeExtendedKeyUsage(value);
    if (extension == nullptr) {
        push(kFnExtKeyUsage, 56075);
    }
    return extension;
}

PKCS10_REQ_S* createCertReq(TAMSEC_SCEP_OBJ_S* object, const TAMSEC_SCEP_ENROLL_REQ_S* input,
                            SEC_EXTN_S* keyUsage, SEC_EXTN_S* extKeyUsage) {
    PKCS10_REQ_S* request = PKCS10_createCertReq(0, input->subject, input->publicKey);
    if (request == nullptr) {
        push(kFnCreateReq, 56072);
        return nullptr;
    }
    auto add = (object->options & TAMSEC_SCEP_OPT_SCEP_EXTN_REQ) != 0 ? PKCS10_addExtnEx : PKCS10_addExtn;
    uint32_t failure = 0;
    if (input->challengePassword != nullptr &&
        PKCS10_addChallengePwd(request, input->challengePassword, input->challengePasswordLength) != 0) {
        failure = 56094;
    } else if (keyUsage != nullptr && add(request, keyUsage) != 0) {
        failure = 56095;
    } else if (extKeyUsage != nullptr && add(request, extKeyUsage) != 0) {
        failure = 56096;
    }
    for (SEC_ListNode_S* node = input->extensions == nullptr ? nullptr : input->extensions->first;
         failure == 0 && node != nullptr; node = node->next) {
        if (node->data == nullptr || add(request, static_cast<SEC_EXTN_S*>(node->data)) != 0) {
            failure = 56097;
        }
    }
    if (failure == 0 &&
        PKCS10_signCertReq(request, input->privateKey, static_cast<int32_t>(object->digestAlg)) != 0) {
        failure = 56098;
    }
    if (failure != 0) {
        PKCS10_freeCertReq(request);
        push(kFnCreateReq, failure);
        return nullptr;
    }
    return request;
}

// The transaction id of an enrolment: the uppercase hex digest of the request's SubjectPublicKeyInfo.
bool enrollmentTid(TAMSEC_SCEP_OBJ_S* object, PKCS10_REQ_S* request, char* tid) {
    uint32_t length = 0;
    uint8_t* der = X509_encodePubKeyInfo(request->certificationRequestInfo->subjectPKInfo, &length);
    if (der == nullptr) {
        push(kFnEnrollMsg, 56074);
        return false;
    }
    uint8_t md[64];
    uint32_t mdLength = sizeof(md);
    const uint32_t r = CRYPT_digest(object->digestAlg, der, length, md, &mdLength);
    tamsec_free(der);
    if (r != 0) {
        push(kFnEnrollMsg, 56073);
        return false;
    }
    std::memset(tid, 0, TAMSEC_SCEP_TID_SIZE);
    for (uint32_t i = 0; i < mdLength; ++i) {
        if (tamsec_snprintf_s(tid + 2 * i, TAMSEC_SCEP_TID_SIZE - 2 * i, 2, "%02X", md[i]) < 0) {
            push(kFnEnrollMsg, 55004);
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t verifyScepMsgSignature(TAMSEC_SCEP_OBJ_S* object, PKCS7_MSG_S* message) {
    X509_CERT_S* signer = object->raSignCert != nullptr ? object->raSignCert : object->caCert;
    SEC_List_S* list = SEC_LIST_new(static_cast<int32_t>(sizeof(X509_CERT_S)));
    if (list == nullptr || SEC_LIST_addElement(list, signer, SEC_LIST_POS_END) != 0) {
        tamsec_free(list);
        push(kFnVerify, 55001);
        return -1;
    }
    X509_CERT_S* own = clientCert(object);
    SEC_BIGINT_S* signerSerial = X509_getSN(signer);
    SEC_BIGINT_S* ownSerial = X509_getSN(own);
    const SEC_BIGINT_S empty{};
    const uint32_t r = signerSerial == nullptr
                           ? SEC_ERR_INVALID_ARGUMENT
                           : SCEP_verifyMsg(message, list, X509_getIssuerName(signer), X509_getIssuerName(own),
                                            object->stCertKey.pstPrivatekey, *signerSerial,
                                            ownSerial == nullptr ? empty : *ownSerial);
    SEC_LIST_deleteAll(list, noFree);
    tamsec_free(list);
    if (r != 0) {
        push(kFnVerify, 56065);
        return -1;
    }
    return 0;
}

int32_t createReqData(TAMSEC_SCEP_REQ_DATA_S* record, uint32_t requestType) {
    if (!drawNonce(record->aucSenderNonce, kFnReqData)) {
        return -1;
    }
    if (lockHandler(g_pvSCEPLocks, 3, kWrite, 1) != 0) {
        return -1;
    }
    const uint32_t value = ++g_uiVar;
    lockHandler(g_pvSCEPLocks, 3, kRelease, 1);
    std::memset(record->acTransId, 0, sizeof(record->acTransId));
    if (std::snprintf(record->acTransId, sizeof(record->acTransId), "%02X%02X%02X%02X", value & 0xFF,
                      (value >> 8) & 0xFF, (value >> 16) & 0xFF, (value >> 24) & 0xFF) != 8) {
        push(kFnReqData, 56100);
        return -1;
    }
    record->reqType = requestType;
    return 0;
}

int32_t handleCertResponse(TAMSEC_SCEP_OBJ_S* object, const uint8_t* body, uint32_t length,
                           TAMSEC_SCEP_RESP_S* response, const TAMSEC_SCEP_REQ_DATA_S* record) {
    if (body == nullptr || length == 0) {
        push(kFnHandleCert, 56001);
        return -1;
    }
    if (clientCert(object) == nullptr || object->caCert == nullptr) {
        push(kFnHandleCert, 56069);
        return -1;
    }
    uint32_t used = 0;
    PKCS7_MSG_S* message = SCEP_decodeSCEPMsg(body, length, &used);
    if (message == nullptr) {
        push(kFnHandleCert, 56058);
        return -1;
    }
    // Nonce, type and signature are checked before the status is believed.
    uint32_t nonceLength = 0;
    uint8_t* nonce = SCEP_getRecipientNonce(message, &nonceLength);
    int32_t r = 0;
    if (nonce == nullptr) {
        push(kFnNonce, 56062);
        r = -1;
    } else if (SCEP_compareNonce(nonce, nonceLength, record->aucSenderNonce, TAMSEC_SCEP_NONCE_SIZE) != 0) {
        push(kFnNonce, 56063);
        r = -1;
    } else if (SCEP_getMsgType(message) != SCEP_MSG_CERTREP) {
        push(kFnNonce, 56061);
        r = -1;
    } else if (verifyScepMsgSignature(object, message) != 0) {
        r = -1;
    }
    if (r != 0) {
        SCEP_freeSCEPMsg(message);
        return -1;
    }
    const uint32_t status = SCEP_getStatus(message);
    if (!statusAccepted(record->reqType, status)) {
        storeFailInfo(message, response);
        SCEP_freeSCEPMsg(message);
        return -1;
    }
    if (record->reqType == TAMSEC_SCEP_REQ_ENROLL && status == SCEP_STATUS_PENDING) {
        SCEP_freeSCEPMsg(message);
        response->respKind = TAMSEC_SCEP_RESP_PENDING;
        response->data = nullptr;
        return 0;
    }
    X509_CERT_S* own = clientCert(object);
    uint32_t type = 0;
    auto* signedData = static_cast<PKCS7_SIGNED_S*>(
        SCEP_extractContentFromMsg_int(message, object->stCertKey.pstPrivatekey, X509_getIssuerName(own),
                                       X509_getSN(own), &type, 1));
    SCEP_freeSCEPMsg(message);
    if (signedData == nullptr) {
        push(kFnHandleCert, 56060);
        return -1;
    }
    if ((object->options & TAMSEC_SCEP_OPT_ALL_CERTS) != 0 && record->reqType != TAMSEC_SCEP_REQ_GETCRL) {
        r = extractCertList(signedData, response);
    } else if (record->reqType == TAMSEC_SCEP_REQ_GETCRL) {
        r = extractCrl(signedData, response);
    } else {
        r = extractCert(signedData, response);
    }
    PKCS7_freeSignedData(signedData);
    return r;
}

}  // namespace movra_scep

using namespace movra_scep;

extern "C" {

int32_t TAMSEC_SCEP_ObjClientDoEnrollCertReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                             const TAMSEC_SCEP_ENROLL_REQ_S* input,
                                             TAMSEC_SCEP_ENROLL_CERT_OBJ_S** enrollObj, PKCS10_REQ_S** request) {
    if (!opening("TAMSEC_SCEP_ObjClientDoEnrollCertReq")) {
        return -1;
    }
    if (object == nullptr || requestId == 0 || input == nullptr || enrollObj == nullptr || request == nullptr) {
        push(kFnPresence, 56001);
        return -1;
    }
    if (input->publicKey == nullptr || input->privateKey == nullptr || input->subject == nullptr ||
        input->extKeyUsage > 63 || input->keyUsage >= 512) {
        push(kFnEnrollPre, 56087);
        return -1;
    }
    if (clientCert(object) == nullptr || object->caCert == nullptr) {
        push(kFnEnrollPre, 56069);
        return -1;
    }
    if (object->digestAlg == CID_SHA512 &&
        (CRYPT_PKEY_bits(object->stCertKey.pstPrivatekey) <= 512 || CRYPT_PKEY_bits(input->privateKey) <= 512)) {
        push(kFnEnrollPre, 56099);
        return -1;
    }
    if (input->extKeyUsage != 0 && input->extKeyUsageCritical > 1) {
        push(kFnEnrollParams, 56083);
        return -1;
    }
    if ((input->challengePassword == nullptr) != (input->challengePasswordLength == 0)) {
        push(kFnEnrollParams, 56088);
        return -1;
    }
    if (CRYPT_PKEY_type(input->publicKey) != CID_RSA || CRYPT_PKEY_type(input->privateKey) != CID_RSA) {
        push(kFnEnrollParams, 56084);
        return -1;
    }
    if (CRYPT_PKEY_checkKeyPairEx(input->publicKey, input->privateKey) != 1) {
        push(kFnEnrollParams, 56082);
        return -1;
    }
    SEC_EXTN_S* keyUsage = nullptr;
    SEC_EXTN_S* extKeyUsage = nullptr;
    if (input->keyUsage != 0) {
        uint32_t mask = input->keyUsage;
        keyUsage = X509_createExtn(CID_CE_KEYUSAGE, 1, &mask);
        if (keyUsage == nullptr) {
            push(kFnKeyUsage, 56075);
            return -1;
        }
    }
    if (input->extKeyUsage != 0) {
        extKeyUsage = extKeyUsageExtension(input->extKeyUsage, input->extKeyUsageCritical);
        if (extKeyUsage == nullptr) {
            X509_freeExtension(keyUsage);
            return -1;
        }
    }
    PKCS10_REQ_S* req = createCertReq(object, input, keyUsage, extKeyUsage);
    X509_freeExtension(keyUsage);
    X509_freeExtension(extKeyUsage);
    if (req == nullptr) {
        return -1;
    }
    TAMSEC_SCEP_REQ_DATA_S record{};
    record.reqType = TAMSEC_SCEP_REQ_ENROLL;
    PKCS7_MSG_S* message = nullptr;
    if (drawNonce(record.aucSenderNonce, kFnEnrollMsg) && enrollmentTid(object, req, record.acTransId)) {
        message = envelopeRequest(object, req, SCEP_MSG_PKCSREQ, record);
        if (message == nullptr) {
            push(kFnEnrollMsg, 56057);
        }
    }
    if (message == nullptr) {
        PKCS10_freeCertReq(req);
        return -1;
    }
    const int32_t built = createHttpUrlBuff(object, message, kPrefixPkiOperation,
                                            static_cast<uint32_t>(sizeof(kPrefixPkiOperation) - 1));
    SCEP_freeSCEPMsg(message);
    if (built != 0) {
        PKCS10_freeCertReq(req);
        return -1;
    }
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(TAMSEC_SCEP_ENROLL_CERT_OBJ_S)) != 0) {
        PKCS10_freeCertReq(req);
        push(kFnEnroll, 55001);
        return -1;
    }
    auto* enrollment = static_cast<TAMSEC_SCEP_ENROLL_CERT_OBJ_S*>(block);
    enrollment->subject = SEC_dupName(input->subject);
    if (enrollment->subject == nullptr) {
        tamsec_free(enrollment);
        PKCS10_freeCertReq(req);
        push(kFnEnroll, 56077);
        return -1;
    }
    std::memcpy(enrollment->acTransId, record.acTransId, sizeof(record.acTransId));
    if (storeSendReq(object, requestId, &record) != 0) {
        X509_freeName(enrollment->subject);
        tamsec_free(enrollment);
        PKCS10_freeCertReq(req);
        push(kFnEnroll, 56071);
        return -1;
    }
    *enrollObj = enrollment;
    *request = req;
    return 0;
}

int32_t TAMSEC_SCEP_ObjClientDoGetCertInitialReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                                 TAMSEC_SCEP_ENROLL_CERT_OBJ_S* enrollObj) {
    if (!opening("TAMSEC_SCEP_ObjClientDoGetCertInitialReq")) {
        return -1;
    }
    if (requestId == 0 || object == nullptr || enrollObj == nullptr || enrollObj->subject == nullptr) {
        push(kFnPollPre, 56001);
        return -1;
    }
    if (clientCert(object) == nullptr || object->caCert == nullptr) {
        push(kFnPollPre, 56069);
        return -1;
    }
    if (shortKeyForSha512(object)) {
        push(kFnPollPre, 56099);
        return -1;
    }
    TAMSEC_SCEP_REQ_DATA_S record{};
    record.reqType = TAMSEC_SCEP_REQ_ENROLL;
    if (!drawNonce(record.aucSenderNonce, kFnPollMsg)) {
        return -1;
    }
    enrollObj->acTransId[TAMSEC_SCEP_TID_SIZE - 1] = 0;
    std::memcpy(record.acTransId, enrollObj->acTransId, sizeof(record.acTransId));
    SCEP_CERTPOLLREQ_S* poll = SCEP_createCertPollReq(X509_getIssuerName(recipientCert(object)), enrollObj->subject);
    PKCS7_MSG_S* message = poll == nullptr ? nullptr : envelopeRequest(object, poll, SCEP_MSG_GETCERTINITIAL, record);
    SCEP_freeCertPollReq(poll);
    if (message == nullptr) {
        push(kFnPollMsg, 56057);
        return -1;
    }
    return sendPkiOperation(object, requestId, message, &record, kFnPoll, 56071);
}

void TAMSEC_SCEP_freeEnrollCertObj(TAMSEC_SCEP_ENROLL_CERT_OBJ_S* enrollObj) {
    if (!opening("TAMSEC_SCEP_freeEnrollCertObj")) {
        return;
    }
    if (enrollObj == nullptr) {
        push(kFnFreeEnroll, 56001);
        return;
    }
    X509_freeName(enrollObj->subject);
    tamsec_free(enrollObj);
}

}  // extern "C"
