// GetNextCACert: the request, and the answer accepted on its signature by the loaded CA or RA.
#include "scep_internal.h"

namespace movra_scep {

namespace {

// Accepts the CA's next certificates from a signed answer. handleGetNextCAResp decodes the
// message, verifies its signature, has innerCertList unwrap the nested PKCS #7 content and then
// builds a record from one certificate or from a CA with its RAs. The certificates inside are not
// looked at before the signature has been verified, and no fingerprint is compared here. The
// request itself goes out through sendCaInfoRequest.
constexpr uint32_t kFnResp = 67;
constexpr uint32_t kFnCaRa = 69;
constexpr uint32_t kFnReq = 70;
constexpr uint32_t kFnSingle = 71;


// The certificate list of the signed answer's inner degenerate signed-data; null with the code pushed.
SEC_List_S* innerCertList(PKCS7_MSG_S* message) {
    // The signed message carries simple data whose octets are themselves an encoded PKCS #7
    // message, so the content is unwrapped first and then decoded a second time.
    PKCS7_MSG_S* inner = PKCS7_extractContentFromPKCS7Msg(message);
    if (inner == nullptr) {
        push(kFnResp, 56093);
        return nullptr;
    }
    SEC_AsnOcts_S* octets = PKCS7_getDataFromSimpleData(inner);
    if (octets == nullptr || octets->pucData == nullptr || octets->uiLength == 0) {
        PKCS7_freePKCS7Msg(inner);
        push(kFnResp, 56091);
        return nullptr;
    }
    uint32_t used = 0;
    PKCS7_MSG_S* degenerate = SCEP_decodeSCEPMsg(octets->pucData, octets->uiLength, &used);
    // octets was obtained from inner, so inner must stay alive until the decode is done.
    PKCS7_freePKCS7Msg(inner);
    if (degenerate == nullptr) {
        push(kFnResp, 56086);
        return nullptr;
    }
    SEC_List_S* list = PKCS7_extractCertList(degenerate);
    PKCS7_freePKCS7Msg(degenerate);
    if (list == nullptr) {
        push(kFnResp, 56040);
    }
    return list;
}

}  // namespace

int32_t handleGetNextCAResp(TAMSEC_SCEP_OBJ_S* object, const uint8_t* body, uint32_t length,
                            TAMSEC_SCEP_RESP_S* response) {
    if (body == nullptr || length == 0) {
        push(kFnResp, 56001);
        return -1;
    }
    if (object->caCert == nullptr) {
        push(kFnResp, 56051);
        return -1;
    }
    uint32_t used = 0;
    PKCS7_MSG_S* message = SCEP_decodeSCEPMsg(body, length, &used);
    if (message == nullptr) {
        push(kFnResp, 56034);
        return -1;
    }
    if (verifyScepMsgSignature(object, message) != 0) {
        PKCS7_freePKCS7Msg(message);
        return -1;
    }
    SEC_List_S* list = innerCertList(message);
    PKCS7_freePKCS7Msg(message);
    if (list == nullptr) {
        return -1;
    }
    // At most three certificates pass: one CA and two RAs.
    if (list->count >= 4) {
        push(kFnResp, 56041);
        freeCertList(list);
        return -1;
    }
    TAMSEC_SCEP_CA_RESP_S* record = nullptr;
    if (list->count < 2) {
        // An empty list gets here too, since its count is 0, and ends with 56089.
        auto* ca = list->first == nullptr ? nullptr : static_cast<X509_CERT_S*>(list->first->data);
        if (ca == nullptr) {
            push(kFnSingle, 56089);
        } else if (checkAlgIdAndKeySize(ca) == 0) {
            if (isCaVersion3WithoutCaFlag(ca)) {
                push(kFnSingle, 56039);
            } else {
                // Puts the list's cursor on its first element and unlinks ca, so that freeing the
                // list below does not free the certificate the record holds. When a check fails
                // before this, ca stays in the list and is freed with it.
                SEC_LIST_first(list);
                SEC_LIST_detachCurrent(list);
                record = newCaResp(nullptr, ca);
                if (record == nullptr) {
                    X509_freeCert(ca);
                    push(kFnSingle, 55001);
                }
            }
        }
        freeCertList(list);
        list = nullptr;
        if (record != nullptr) {
            response->respKind = TAMSEC_SCEP_RESP_CA_CERT;
        }
    } else {
        X509_CERT_S* ca = nullptr;
        // On success ca has left list, so a failure after this must free both; if no CA is found,
        // ca stays null and list still holds every certificate.
        if (findCARAShort(list, &ca) == 0) {
            if (checkAlgIdAndKeySize(ca) == 0 && getCARespValidateRa(ca, list) == 0) {
                record = newCaResp(list, ca);
                if (record == nullptr) {
                    push(kFnCaRa, 55001);
                }
            }
            if (record == nullptr) {
                X509_freeCert(ca);
            }
        }
        if (record == nullptr) {
            freeCertList(list);
        } else {
            response->respKind = TAMSEC_SCEP_RESP_CA_RA_CERTS;
        }
    }
    if (record == nullptr) {
        push(kFnResp, 56033);
        return -1;
    }
    response->reqType = TAMSEC_SCEP_REQ_GETNEXTCA;
    response->data = record;
    return 0;
}

}  // namespace movra_scep

using namespace movra_scep;

extern "C" int32_t TAMSEC_SCEP_ObjClientDoGetNextCAReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                                       const uint8_t* caIdent, uint32_t caIdentLength) {
    if (!opening("TAMSEC_SCEP_ObjClientDoGetNextCAReq")) {
        return -1;
    }
    return sendCaInfoRequest(object, requestId, caIdent, caIdentLength, TAMSEC_SCEP_REQ_GETNEXTCA, kPrefixGetNextCA,
                             kFnReq, 56090);
}
