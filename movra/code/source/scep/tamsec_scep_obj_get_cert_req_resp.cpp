// GetCert: an issued certificate by issuer and serial; the transaction id comes from the process counter. The
// query path is shared with GetCRL.
#include "scep_internal.h"

namespace movra_scep {

// Builds and sends a query that names one certificate by issuer and serial. The request record is
// created first because its transaction id and sender nonce go into the message, which is built
// with the recipient's and the client's certificates and passed with the record to
// sendPkiOperation. Callers check the certificates and the key beforehand and supply the function
// and error codes to report, which lets GetCert and GetCRL share the path.
int32_t sendIssuerSerialQuery(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId, SEC_NAME_S* issuer,
                              SEC_BIGINT_S* serial, uint32_t requestType, uint32_t function, uint32_t queryFail,
                              uint32_t sendFail) {
    TAMSEC_SCEP_REQ_DATA_S record{};
    if (createReqData(&record, requestType) != 0) {
        return -1;
    }
    SEC_ISSUER_AND_SERIAL_S* query = SCEP_createCertQuery(issuer, serial);
    if (query == nullptr) {
        push(function, queryFail);
        return -1;
    }
    // A request type other than GETCERT is sent as a CRL query.
    const uint32_t messageType = requestType == TAMSEC_SCEP_REQ_GETCERT ? SCEP_MSG_GETCERT : SCEP_MSG_GETCRL;
    PKCS7_MSG_S* message = SCEP_createEnvAndSignReq(
        query, messageType, recipientCert(object), clientCert(object), record.acTransId, record.aucSenderNonce,
        TAMSEC_SCEP_NONCE_SIZE, object->stCertKey.pstPrivatekey, object->digestAlg, CID_RSA, object->cipherAlg);
    // The query is needed only to build the message, so it is freed before the result is tested
    // and both exits are covered.
    SCEP_freeCertQuery(query);
    if (message == nullptr) {
        push(function, 56057);
        return -1;
    }
    return sendPkiOperation(object, requestId, message, &record, function, sendFail);
}

}  // namespace movra_scep

using namespace movra_scep;

extern "C" int32_t TAMSEC_SCEP_ObjClientDoGetCertReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                                     SEC_NAME_S* issuer, SEC_BIGINT_S* serial) {
    constexpr uint32_t kFnChecks = 36;
    constexpr uint32_t kFnGetCert = 37;
    if (!opening("TAMSEC_SCEP_ObjClientDoGetCertReq")) {
        return -1;
    }
    if (object == nullptr || requestId == 0 || issuer == nullptr || serial == nullptr) {
        push(kFnChecks, 56001);
        return -1;
    }
    if (clientCert(object) == nullptr) {
        push(kFnChecks, 56050);
        return -1;
    }
    // A 512-bit RSA modulus has 64 bytes, which a SHA-512 digest alone would fill, leaving no room
    // for the signature padding.
    if (object->digestAlg == CID_SHA512 && CRYPT_PKEY_bits(object->stCertKey.pstPrivatekey) <= 512) {
        push(kFnChecks, 56099);
        return -1;
    }
    if (recipientCert(object) == nullptr) {
        push(kFnChecks, 56051);
        return -1;
    }
    return sendIssuerSerialQuery(object, requestId, issuer, serial, TAMSEC_SCEP_REQ_GETCERT, kFnGetCert, 56053, 56056);
}
