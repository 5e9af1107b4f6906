#pragma once
// Owning holders of certificates and keys, and extensions of given DER, for the certificate tests.
#include <memory>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "sec_extn.h"
#include "sec_key_enc.h"
#include "sec_pem.h"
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

// A DER TLV with a definite length.
inline std::string derTlv(uint8_t tag, const std::string& content) {
    std::string out(1, static_cast<char>(tag));
    size_t n = content.size();
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else {
        std::string bytes;
        for (; n != 0; n >>= 8) {
            bytes.insert(bytes.begin(), static_cast<char>(n & 0xFF));
        }
        out += static_cast<char>(0x80 | bytes.size());
        out += bytes;
    }
    return out + content;
}

// The elements of a DER SEQUENCE, each with its tag and length; empty when they run past its end.
inline std::vector<std::string> derParts(const std::string& der) {
    std::vector<std::string> out;
    size_t pos = 1;
    if (der.size() < 2) return out;
    size_t length = static_cast<uint8_t>(der[pos++]);
    if ((length & 0x80) != 0) {
        pos += length & 0x7F;
    }
    while (pos + 2 <= der.size()) {
        size_t start = pos;
        size_t n = static_cast<uint8_t>(der[pos + 1]);
        pos += 2;
        if ((n & 0x80) != 0) {
            size_t count = n & 0x7F;
            n = 0;
            for (size_t i = 0; i < count && pos < der.size(); ++i) {
                n = (n << 8) | static_cast<uint8_t>(der[pos++]);
            }
        }
        pos += n;
        if (pos > der.size()) return {};
        out.push_back(der.substr(start, pos - start));
    }
    return out;
}

// The certificate of that DER with a signature value of that many bits in place of its own (readers check its
// size, not its value, before any signature check); empty when the DER is no three-part certificate.
inline std::string withSignatureBits(const std::string& certDer, size_t bits) {
    const std::vector<std::string> parts = derParts(certDer);
    if (parts.size() != 3) return std::string();
    const size_t bytes = (bits + 7) / 8;
    std::string value(1, static_cast<char>(bytes * 8 - bits));
    value += std::string(bytes, '\x5A');
    return derTlv(0x30, parts[0] + parts[1] + derTlv(0x03, value));
}

// The certificate of that DER as PEM text; empty when it does not decode.
inline std::string certPem(const std::string& der) {
    uint32_t used = 0;
    Cert cert(X509_decodeCert(reinterpret_cast<const uint8_t*>(der.data()), static_cast<uint32_t>(der.size()), &used));
    char* text = cert ? PEM_encode(cert.get(), PEM_OBJTYPE_CERTIFICATE, PEM_PROCTYPE_PLAIN, 0, nullptr, 0) : nullptr;
    std::string out = text != nullptr ? text : "";
    tamsec_free(text);
    return out;
}

}  // namespace movra_test
