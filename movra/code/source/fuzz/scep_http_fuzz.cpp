// Reads arbitrary bytes as SCEP HTTP answers: the content type, the body by type and the capability readers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sec_scep.h"
#include "tamsec_osal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The text is copied so that a reader going past the length is caught.
    std::vector<uint8_t> copy(data, data + size);
    SEC_AsnOcts_S message{static_cast<uint32_t>(size), size == 0 ? nullptr : copy.data()};
    (void)SCEP_getHTTPContentType(&message);
    uint32_t type = 0;
    void* content = SCEP_extractContentFromHTTPMsg(&message, &type);
    if (content != nullptr) {
        switch (type) {
            case SCEP_OP_PKIOPERATION:
                SCEP_freeHTTPContent(static_cast<SEC_AsnOcts_S*>(content));
                break;
            case SCEP_CT_CA_CERT:
                X509_freeCert(static_cast<X509_CERT_S*>(content));
                break;
            case SCEP_CT_CA_RA_CERT:
                PKCS7_freeSignedData(static_cast<PKCS7_SIGNED_S*>(content));
                break;
            default:
                tamsec_free(content);
                break;
        }
    }
    (void)SCEP_getCACaps(&message);
    X509_freeCert(SCEP_extractCACert(&message));
    return 0;
}
