// Decodes arbitrary bytes as SCEP pkiMessages and inner contents: the attribute readers, content extraction with
// a fixed CA key, signature checks and the codec family.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "scep_fuzz_pki.h"
#include "sec_key_enc.h"
#include "sec_scep.h"
#include "tamsec_osal.h"

namespace {

// Puts one input through two independent stages. The first decodes it as a whole message, opens
// its content with the fixed CA key and verifies it against the first certificate it carries; the
// second decodes the same bytes directly as each of four inner contents and encodes them again. In
// both, a numeric tag says which structure a void pointer holds, so casts and release calls must
// follow that tag. The CA certificate and key are decoded once and shared by later runs.
struct Fixed {
    X509_CERT_S* ca = nullptr;
    SEC_PKEY_S* key = nullptr;
    Fixed() {
        uint32_t used = 0;
        ca = X509_decodeCert(movra_fuzz::kScepCaCert, sizeof(movra_fuzz::kScepCaCert), &used);
        key = SEC_decodePrivKey(CID_RSA, movra_fuzz::kScepCaKey, sizeof(movra_fuzz::kScepCaKey), &used);
    }
};

// The type must be the one reported with the content, since it alone selects the cast. An unlisted
// type, such as the initial 0, releases nothing.
void freeContent(void* content, uint32_t type) {
    switch (type) {
        case SCEP_MSG_CERTREP:
            PKCS7_freeSignedData(static_cast<PKCS7_SIGNED_S*>(content));
            break;
        case SCEP_MSG_PKCSREQ:
            PKCS10_freeCertReq(static_cast<PKCS10_REQ_S*>(content));
            break;
        case SCEP_MSG_GETCERTINITIAL:
            SCEP_freeCertPollReq(static_cast<SCEP_CERTPOLLREQ_S*>(content));
            break;
        case SCEP_MSG_GETCERT:
            SCEP_freeCertQuery(static_cast<SEC_ISSUER_AND_SERIAL_S*>(content));
            break;
        case SCEP_MSG_GETCRL:
            SCEP_freeCRLQuery(static_cast<SCEP_CRLQUERY_S*>(content));
            break;
        default:
            break;
    }
}

// Releases each object the readers return, while sd itself stays with the caller, who frees it
// afterwards.
void signedReaders(PKCS7_SIGNED_S* sd) {
    X509_freeCert(SCEP_getCert(sd));
    X509CRL_free(SCEP_getCRL(sd));
    PKCS7_freeCertList(SCEP_extractCertList(sd));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixed fixed;
    const auto length = static_cast<uint32_t>(size);
    uint32_t used = 0;
    PKCS7_MSG_S* message = SCEP_decodeSCEPMsg(data, length, &used);
    if (message != nullptr) {
        uint32_t n = 0;
        (void)SCEP_getMsgType(message);
        (void)SCEP_getStatus(message);
        (void)SCEP_getReason(message);
        (void)SCEP_getSenderNonce(message, &n);
        (void)SCEP_getRecipientNonce(message, &n);
        (void)SCEP_getTID(message, &n);
        uint32_t type = 0;
        // The last argument is the parity of the input length: 300 bytes pass 0, 301 pass 1. Both
        // settings are reached without spending an input byte.
        void* content = SCEP_extractContentFromMsg_int(message, fixed.key, X509_getIssuerName(fixed.ca),
                                                       X509_getSN(fixed.ca), &type, static_cast<int32_t>(size & 1));
        // Only this type holds a PKCS7_SIGNED_S; the cast would misread the others.
        if (type == SCEP_MSG_CERTREP && content != nullptr) {
            signedReaders(static_cast<PKCS7_SIGNED_S*>(content));
        }
        freeContent(content, type);
        SEC_List_S* certs = PKCS7_extractCertList(message);
        if (certs != nullptr && certs->first != nullptr) {
            // The signer is borrowed from the list, so the list is freed only after the
            // verification.
            auto* signer = static_cast<X509_CERT_S*>(certs->first->data);
            SEC_BIGINT_S* serial = X509_getSN(signer);
            // The serial is dereferenced in the call below, so a certificate without one is
            // skipped.
            if (serial != nullptr) {
                (void)SCEP_verifyMsg(message, certs, X509_getIssuerName(signer), X509_getIssuerName(fixed.ca),
                                     fixed.key, *serial, *X509_getSN(fixed.ca));
            }
        }
        PKCS7_freeCertList(certs);
        SCEP_freeSCEPMsg(message);
    }
    for (uint32_t kind : {2U, 8U, 9U, 10U}) {
        void* value = scep_decode(data, length, &used, kind);
        if (value == nullptr) {
            continue;
        }
        uint32_t outLength = 0;
        // The encoding is released without being compared; the step only exercises the encoder.
        tamsec_free(scep_encode(value, &outLength, kind));
        switch (kind) {
            case 2:
                signedReaders(static_cast<PKCS7_SIGNED_S*>(value));
                PKCS7_freeSignedData(static_cast<PKCS7_SIGNED_S*>(value));
                break;
            case 8:
                SCEP_freeCertQuery(static_cast<SEC_ISSUER_AND_SERIAL_S*>(value));
                break;
            case 9:
                SCEP_freeCRLQuery(static_cast<SCEP_CRLQUERY_S*>(value));
                break;
            // Of the four kinds in the loop, only 10 gets here.
            default:
                SCEP_freeCertPollReq(static_cast<SCEP_CERTPOLLREQ_S*>(value));
                break;
        }
    }
    return 0;
}
