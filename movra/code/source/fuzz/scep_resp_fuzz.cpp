// Hands arbitrary bytes to the SCEP client as the answer of each request type, on an object with its client
// certificate and CA loaded; the first byte picks the request type and the content type.
#include <cstdint>
#include <cstring>
#include <string>

#include "scep_fuzz_pki.h"
#include "sec_error.h"
#include "sec_key_enc.h"
#include "tamsec_scep.h"

namespace {

// Plays both ends of an exchange without a network: the transport callback reports success without
// sending, then the input after its first byte is handed back as the answer. The first byte
// selects the request and sets the options and content type. One client object serves all runs, so
// options and other state in it can carry over. A request has to be accepted under an id before
// the answer is delivered under the same id.
int32_t accept(void*, uint32_t, const char*, uint32_t, uint32_t, TAMSEC_SCEP_TRANSPORT_S*) {
    return 0;
}

// Returns 0 whatever the certificate, so the outcome never depends on a fingerprint.
int32_t approve(TAMSEC_SCEP_OBJ_S*, uint32_t, X509_CERT_S*, void*) {
    return 0;
}

// The callback owns the extra certificates it is given and must free them.
void dropExtra(TAMSEC_SCEP_OBJ_S*, SEC_List_S* extra, void*) {
    PKCS7_freeCertList(extra);
}

struct Client {
    // The object is created with this member's address, so the transport lives in the same static
    // Client.
    TAMSEC_SCEP_TRANSPORT_S transport{0, nullptr, accept};
    TAMSEC_SCEP_OBJ_S* object = nullptr;
    X509_CERT_S* ca = nullptr;
    X509_CERT_S* cert = nullptr;
    SEC_PKEY_S* key = nullptr;
    SEC_PKEY_S* reqKey = nullptr;

    Client() {
        // The library is initialised before the object is created, and algorithms, certificates
        // and callbacks are set before any request.
        TAMSEC_SCEP_Library_Init();
        object = TAMSEC_SCEP_ObjNew(&transport);
        uint32_t used = 0;
        ca = X509_decodeCert(movra_fuzz::kScepCaCert, sizeof(movra_fuzz::kScepCaCert), &used);
        cert = X509_decodeCert(movra_fuzz::kScepClientCert, sizeof(movra_fuzz::kScepClientCert), &used);
        key = SEC_decodePrivKey(CID_RSA, movra_fuzz::kScepClientKey, sizeof(movra_fuzz::kScepClientKey), &used);
        TAMSEC_SCEP_ObjSetAlgo(object, CID_SHA256, CID_DES_EDE3_CBC);
        TAMSEC_SCEP_ObjLoadClientCertKey(object, cert, key);
        TAMSEC_SCEP_CA_RA_CERTS_S input{nullptr, ca};
        TAMSEC_SCEP_ObjLoadCARACert(object, &input);
        TAMSEC_SCEP_ObjSetFingerPrintCB(object, approve, nullptr);
        TAMSEC_SCEP_ObjSetExtraCertsCB(object, dropExtra, nullptr);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Client client;
    static uint32_t id = 0;
    if (size == 0) {
        return 0;
    }
    const uint8_t selector = data[0];
    // Incremented before use, so the first request has id 1 and successive runs use different ids.
    ++id;
    int32_t sent = -1;
    // The remainder overlaps the flag bits tested below: 0x80 is 128, which leaves 2, a CA request
    // with the extra-certificates option set.
    switch (selector % 7) {
        case 0:
            sent = TAMSEC_SCEP_ObjClientDoGetCACapsReq(client.object, id, nullptr, 0);
            break;
        case 1:
        case 2:
            if ((selector & 0x80) != 0) {
                TAMSEC_SCEP_ObjSetOptions(client.object, TAMSEC_SCEP_OPT_EXTRA_CA_CERTS);
            } else {
                // Cleared explicitly because the shared object would otherwise keep the option
                // from an earlier run.
                TAMSEC_SCEP_ObjClearOptions(client.object, TAMSEC_SCEP_OPT_EXTRA_CA_CERTS);
            }
            sent = TAMSEC_SCEP_ObjClientDoGetCAReq(client.object, id, nullptr, 0);
            break;
        case 3:
            sent = TAMSEC_SCEP_ObjClientDoGetNextCAReq(client.object, id, nullptr, 0);
            break;
        case 4:
            sent = TAMSEC_SCEP_ObjClientDoGetCertReq(client.object, id, X509_getIssuerName(client.ca),
                                                     X509_getSN(client.ca));
            break;
        case 5:
            sent = TAMSEC_SCEP_ObjClientDoGetCrlReq(client.object, id, nullptr, X509_getSN(client.ca));
            break;
        // Remainder 6. The subject is borrowed from the client certificate, so it is not freed
        // here.
        default: {
            TAMSEC_SCEP_ENROLL_CERT_OBJ_S enrolment{};
            std::strcpy(enrolment.acTransId, "FUZZ");
            enrolment.subject = X509_getSubjectName(client.cert);
            sent = TAMSEC_SCEP_ObjClientDoGetCertInitialReq(client.object, id, &enrolment);
            break;
        }
    }
    // Without an accepted request there is nothing for the answer to match.
    if (sent != 0) {
        return 0;
    }
    if ((selector & 0x40) != 0) {
        TAMSEC_SCEP_ObjSetOptions(client.object, TAMSEC_SCEP_OPT_ALL_CERTS);
    } else {
        TAMSEC_SCEP_ObjClearOptions(client.object, TAMSEC_SCEP_OPT_ALL_CERTS);
    }
    // The type comes from the selector, not the body, so the two may disagree.
    const char* type = (selector & 0x20) != 0 ? "application/x-x509-ca-cert" : "application/x-x509-ca-ra-cert";
    // Zeroed so that the release below has defined fields to read even if handling fails early.
    TAMSEC_SCEP_RESP_S response{};
    // A one-byte input gives an empty body of length 0.
    TAMSEC_SCEP_ObjClientHandleResp(client.object, id, data + 1, static_cast<uint32_t>(size - 1), type, &response);
    TAMSEC_SCEP_FreeRespMsg(response.respKind, response.data);
    // Keeps errors raised by this answer from reaching the next run.
    TAMSEC_clear_error();
    return 0;
}
