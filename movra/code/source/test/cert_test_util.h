#pragma once
// Owning holders of certificates and keys for the certificate tests.
#include <memory>

#include "sec_pkey.h"
#include "sec_x509.h"

namespace movra_test {

struct CertDeleter {
    void operator()(X509_CERT_S* cert) const { X509_freeCert(cert); }
};
using Cert = std::unique_ptr<X509_CERT_S, CertDeleter>;

struct KeyDeleter {
    void operator()(SEC_PKEY_S* key) const { CRYPT_PKEY_free(key); }
};
using Key = std::unique_ptr<SEC_PKEY_S, KeyDeleter>;

}  // namespace movra_test
