// Decodes arbitrary bytes as OCSP requests and responses (and service-locator values): what decodes encodes,
// decodes and encodes again to the same bytes, is copied, read and checked against the certificates it carries.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_round_trip.h"
#include "sec_ocsp.h"
#include "tamsec_osal.h"

using movra_fuzz::roundTrip;

namespace {

void response(const uint8_t* data, size_t size) {
    uint32_t used = 0;
    OCSP_RESP_S* resp = OCSP_decodeOCSPResp(data, static_cast<uint32_t>(size), &used);
    if (resp == nullptr) {
        return;
    }
    (void)OCSP_getRespStatusFromOCSPResp(resp);
    OCSP_BASIC_RESP_S* basic = OCSP_extractBasicRespFromOCSPResp(resp);
    if (basic != nullptr) {
        SEC_List_S* certs = OCSP_getSignCertListFromBasicResp(basic);
        auto* cert = certs == nullptr || certs->first == nullptr ? nullptr : static_cast<X509_CERT_S*>(certs->first->data);
        if (cert != nullptr) {
            (void)OCSP_verifyBasicResp(basic, cert);
            (void)OCSP_checkBasicRespResponderId(basic, cert);
            OCSP_SINGLE_RESP_S* single = OCSP_getSingleRespFromBasicResp(basic, X509_getSN(cert), cert);
            (void)OCSP_checkSingleRespIssuer(single, cert);
        }
        tamsec_free(OCSP_extractProducedAtFromBasicResp(basic));
        OCSP_freeBasicResp(basic);
    }
    OCSP_freeOCSPResp(resp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) {
        return 0;
    }
    roundTrip(data, size, &OCSP_REQUEST_S_item);
    roundTrip(data, size, &OCSP_SERV_LOCATOR_S_item);
    roundTrip(data, size, &OCSP_RESP_S_item);
    roundTrip(data, size, &OCSP_BASIC_RESP_S_item);
    response(data, size);
    uint32_t used = 0;
    OCSP_REQUEST_S* req = OCSP_decodeOCSPReq(data, static_cast<uint32_t>(size), &used);
    if (req == nullptr) {
        return 0;
    }
    OCSP_REQUEST_S* copy = OCSP_dupRequest(req);
    (void)OCSP_checkRequestVersion(req);
    (void)OCSP_getVerFromOCSPReq(req);
    for (uint32_t i = 0; OCSP_getSingleReqFromOCSPReq(req, i) != nullptr && i < 8; ++i) {
        (void)OCSP_getSerialNumFromSingleReq(OCSP_getSingleReqFromOCSPReq(req, i));
    }
    SEC_List_S* certs = OCSP_getSignCertListFromOCSPReq(req);
    if (certs != nullptr && certs->first != nullptr) {
        auto* cert = static_cast<X509_CERT_S*>(certs->first->data);
        SEC_PKEY_S* key = X509_extractPublicKey(cert);
        if (key != nullptr) {
            (void)OCSP_verifyOCSPReq(req, key);
            OCSP_SINGLE_REQ_S* single = OCSP_getSingleReqFromOCSPReq(req, 0);
            if (single != nullptr) {
                (void)OCSP_checkSingleReqIssuer(cert, single);
            }
            CRYPT_PKEY_free(key);
        }
    }
    OCSP_freeOCSPReq(copy);
    OCSP_freeOCSPReq(req);
    return 0;
}
