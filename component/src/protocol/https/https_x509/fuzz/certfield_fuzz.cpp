// Arbitrary bytes decoded as a certificate; every field id (and the first invalid one) read from what decodes.
#include <cstddef>
#include <cstdint>

#include <sec_x509.h>

#include "qen_https_x509.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t used = 0;
    X509_CERT_S* cert = X509_decodeCert(data, static_cast<uint32_t>(size), &used);
    if (cert == nullptr) {
        return 0;
    }
    for (uint32_t id = 0; id <= 51; ++id) {
        QEN_HTTPS_CERT_FIELD_S* field = nullptr;
        if (QEN_HTTPS_GetFieldFromCert(cert, id, &field) == 0) {
            uint8_t* bytes = nullptr;
            uint32_t length = 0;
            (void)QEN_HTTPS_GetFieldData(field, nullptr, nullptr, &bytes, &length);
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < length; ++i) {
                sum = static_cast<uint8_t>(sum + bytes[i]);
            }
            QEN_HTTPS_DestroyField(field);
        }
    }
    X509_freeCert(cert);
    return 0;
}
