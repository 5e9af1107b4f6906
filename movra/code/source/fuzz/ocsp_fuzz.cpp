// Decodes arbitrary bytes as OCSP requests and responses (and service-locator values): what decodes encodes,
// decodes and encodes again to the same bytes, is copied, read and checked against the certificates it carries.
// The same bytes are also read as a request followed by its response, which are then matched.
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

// A request and the response to it, as a client holds them: the first two bytes give the request's length. The
// nonces are compared, and each single request is looked up in the response under the certificate the responder
// sent, checked for freshness, and its status read.
void pair(const uint8_t* data, size_t size) {
    if (size < 2) {
        return;
    }
    const size_t length = static_cast<size_t>(data[0]) << 8 | data[1];
    if (length > size - 2) {
        return;
    }
    uint32_t used = 0;
    OCSP_REQUEST_S* req = OCSP_decodeOCSPReq(data + 2, static_cast<uint32_t>(length), &used);
    OCSP_RESP_S* resp = req == nullptr ? nullptr
                                       : OCSP_decodeOCSPResp(data + 2 + length, static_cast<uint32_t>(size - 2 - length),
                                                             &used);
    OCSP_BASIC_RESP_S* basic = resp == nullptr ? nullptr : OCSP_extractBasicRespFromOCSPResp(resp);
    if (basic != nullptr) {
        (void)OCSP_checkNonce(req, basic);
        SEC_List_S* certs = OCSP_getSignCertListFromBasicResp(basic);
        auto* issuer = certs == nullptr || certs->first == nullptr ? nullptr : static_cast<X509_CERT_S*>(certs->first->data);
        for (uint32_t i = 0; i < 8 && issuer != nullptr; ++i) {
            OCSP_SINGLE_REQ_S* singleReq = OCSP_getSingleReqFromOCSPReq(req, i);
            SEC_BIGINT_S* serial = singleReq == nullptr ? nullptr : OCSP_getSerialNumFromSingleReq(singleReq);
            if (serial == nullptr) {
                break;
            }
            OCSP_SINGLE_RESP_S* single = OCSP_getSingleRespFromBasicResp(basic, serial, issuer);
            if (single == nullptr) {
                continue;
            }
            (void)OCSP_validateResp(singleReq, single, 0xFFFFFFFFu);
            (void)OCSP_getCertStatusFromSingleResp(single);
            tamsec_free(OCSP_extractRevTimeFromRevInfo(OCSP_getRevInfoFromSingleResp(single)));
            tamsec_free(OCSP_extractThisUpdFromSingleResp(single));
            tamsec_free(OCSP_extractNextUpdFromSingleResp(single));
        }
        OCSP_freeBasicResp(basic);
    }
    OCSP_freeOCSPResp(resp);
    OCSP_freeOCSPReq(req);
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
    pair(data, size);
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
