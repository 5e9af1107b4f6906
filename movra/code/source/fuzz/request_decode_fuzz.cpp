// Decodes arbitrary bytes as PKCS#10 requests and certificate bundles, the formats enrolment peers and stores
// hand in: a request encodes back to the bytes it was read from, a bundle to an encoding that decodes and encodes
// again to itself (its entries keep their bytes, its own header may have been longer); what decodes is copied,
// read and (requests) verified, and is released cleanly.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sec_pkcs10.h"
#include "sec_pki_bundle.h"
#include "tamsec_osal.h"

namespace {

void sameBytes(const uint8_t* data, uint32_t used, uint8_t* encoded, uint32_t length) {
    if (encoded == nullptr || length != used || std::memcmp(encoded, data, used) != 0) {
        std::abort();
    }
    tamsec_free(encoded);
}

void request(const uint8_t* data, size_t size) {
    uint32_t used = 0;
    PKCS10_REQ_S* req = PKCS10_decodeCertReq(data, static_cast<int32_t>(size), &used);
    if (req == nullptr) {
        return;
    }
    uint32_t length = 0;
    sameBytes(data, used, PKCS10_encodeCertReq(req, &length), length);
    PKCS10_REQ_S* copy = PKCS10_dupCertReq(req);
    if (copy == nullptr) {
        std::abort();
    }
    (void)PKCS10_verify(copy);
    PKCS10_freeCertReq(copy);
    uint32_t passwordLength = 0;
    (void)PKCS10_getChallengePwd(req, &passwordLength);
    (void)PKCS10_getExtnList(req);
    CRYPT_PKEY_free(PKCS10_extractPubKey(req));
    PKCS10_freeCertReq(req);
}

void bundle(const uint8_t* data, size_t size) {
    uint32_t used = 0;
    SEC_List_S* list = SEC_PKI_decodeCertBundle(data, static_cast<uint32_t>(size), &used);
    if (list == nullptr) {
        return;
    }
    uint32_t length = 0;
    uint8_t* first = SEC_PKI_encodeCertBundle(list, &length);
    if (first == nullptr) {
        std::abort();
    }
    uint32_t usedAgain = 0;
    SEC_List_S* again = SEC_PKI_decodeCertBundle(first, length, &usedAgain);
    if (again == nullptr) {
        std::abort();
    }
    uint32_t secondLength = 0;
    sameBytes(first, length, SEC_PKI_encodeCertBundle(again, &secondLength), secondLength);
    tamsec_free(first);
    SEC_PKI_freeCertBundle(again);
    SEC_List_S* certs = SEC_PKI_GetCertsFromCertBundle(list);
    SEC_List_S* crls = SEC_PKI_GetCrlsFromCertBundle(list);
    SEC_PKI_freeCertBundle(list);
    if (certs != nullptr) {
        SEC_LIST_deleteAll(certs, [](void* cert) { X509_freeCert(static_cast<X509_CERT_S*>(cert)); });
        tamsec_free(certs);
    }
    if (crls != nullptr) {
        SEC_LIST_deleteAll(crls, [](void* crl) { X509CRL_free(static_cast<X509_CRL_S*>(crl)); });
        tamsec_free(crls);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) {
        return 0;
    }
    request(data, size);
    bundle(data, size);
    return 0;
}
