// GetCRL: the CRL of issuer (the CA's subject when none is given) and serial.
#include "scep_internal.h"

using namespace movra_scep;

// Checks the request and hands it to sendIssuerSerialQuery, the path shared with GetCert. A client
// certificate and a CA certificate must both be loaded; the CA is required even when the caller
// names an issuer.
extern "C" int32_t TAMSEC_SCEP_ObjClientDoGetCrlReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                                    SEC_NAME_S* issuer, SEC_BIGINT_S* serial) {
    constexpr uint32_t kFnChecks = 56;
    constexpr uint32_t kFnGetCrl = 57;
    if (!opening("TAMSEC_SCEP_ObjClientDoGetCrlReq")) {
        return -1;
    }
    if (object == nullptr || requestId == 0 || serial == nullptr) {
        push(kFnChecks, 56001);
        return -1;
    }
    if (clientCert(object) == nullptr || object->caCert == nullptr) {
        push(kFnChecks, 56069);
        return -1;
    }
    if (object->digestAlg == CID_SHA512 && CRYPT_PKEY_bits(object->stCertKey.pstPrivatekey) <= 512) {
        push(kFnChecks, 56099);
        return -1;
    }
    // The caCert check above is what allows this fallback; name is not freed here in either case.
    SEC_NAME_S* name = issuer != nullptr ? issuer : X509_getSubjectName(object->caCert);
    return sendIssuerSerialQuery(object, requestId, name, serial, TAMSEC_SCEP_REQ_GETCRL, kFnGetCrl, 56079, 56080);
}
