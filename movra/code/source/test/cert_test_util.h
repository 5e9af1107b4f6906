#pragma once
// Owning holders of certificates and keys, and extensions of given DER, for the certificate tests.
#include <memory>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "sec_extn.h"
#include "sec_key_enc.h"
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

// A private key of kind cid decoded from its traditional DER (as text bytes); null when it does not decode.
inline Key privateKeyFromDer(const std::string& der, SEC_CID cid) {
    uint32_t used = 0;
    return Key(SEC_decodePrivKey(cid, reinterpret_cast<const uint8_t*>(der.data()), static_cast<uint32_t>(der.size()),
                                 &used));
}

// An extension of cid holding the given value DER (the bytes are copied by X509_addExtnToCert).
struct Extension {
    Extension(SEC_CID cid, bool isCritical, const std::string& valueHex) : value(hex(valueHex)) {
        const SEC_AsnOid_S* oid = SEC_getOID(cid);
        record.extnID = {oid->uiLength, const_cast<uint8_t*>(oid->pucData)};
        critical = isCritical ? 1 : 0;
        record.critical = &critical;
        record.extnValue = {static_cast<uint32_t>(value.size()), value.data()};
    }
    Extension(const std::string& oidHex, const std::string& valueHex) : oid(hex(oidHex)), value(hex(valueHex)) {
        record.extnID = {static_cast<uint32_t>(oid.size()), oid.data()};
        record.critical = &critical;
        record.extnValue = {static_cast<uint32_t>(value.size()), value.data()};
    }
    Extension(const Extension&) = delete;
    Extension& operator=(const Extension&) = delete;
    std::vector<uint8_t> oid;
    std::vector<uint8_t> value;
    SEC_AsnBool critical = 0;
    SEC_EXTN_S record{};
};

}  // namespace movra_test
