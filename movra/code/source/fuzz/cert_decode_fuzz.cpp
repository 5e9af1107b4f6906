// Decodes arbitrary bytes as a certificate, a certificate list, an AlgorithmIdentifier and extensions. A decoded
// certificate must write back exactly the bytes it was read from; its encoding from the fields must decode again
// and give the same bytes a second time; the getters and verification must not fail badly on what decoded.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sec_alg_id.h"
#include "sec_extn.h"
#include "sec_x509.h"
#include "tamsec_osal.h"

namespace {

// Encodes value with item, decodes that and encodes again: the two encodings must agree.
void fieldsRoundTrip(void* value, const ASN_ITEM_S* item) {
    uint32_t length = 0;
    uint8_t* encoded = AllEncode(value, &length, item, 0);
    if (encoded == nullptr) {
        return;
    }
    uint32_t used = 0;
    void* again = AllDecode(encoded, length, &used, item, 0);
    if (again == nullptr || used != length) {
        std::abort();  // What we encode must decode.
    }
    uint32_t length2 = 0;
    uint8_t* encoded2 = AllEncode(again, &length2, item, 0);
    if (encoded2 == nullptr || length2 != length || std::memcmp(encoded, encoded2, length) != 0) {
        std::abort();  // DER is canonical: a second round gives the same bytes.
    }
    tamsec_free(encoded2);
    AllFree(again, item, 0);
    tamsec_free(again);
    tamsec_free(encoded);
}

void roundTrip(const uint8_t* data, size_t size, const ASN_ITEM_S* item) {
    uint32_t used = 0;
    void* value = AllDecode(data, static_cast<uint32_t>(size), &used, item, 0);
    if (value != nullptr) {
        fieldsRoundTrip(value, item);
        AllFree(value, item, 0);
        tamsec_free(value);
    }
}

void certificate(const uint8_t* data, size_t size) {
    uint32_t used = 0;
    X509_CERT_S* cert = X509_decodeCert(data, static_cast<uint32_t>(size), &used);
    if (cert == nullptr) {
        return;
    }
    uint32_t length = 0;
    uint8_t* received = X509_encodeCert(cert, &length);
    if (received == nullptr || length != used || std::memcmp(received, data, used) != 0) {
        std::abort();  // A decoded certificate writes back what it was read from.
    }
    tamsec_free(received);
    tamsec_free(X509_extractNotBefore(cert));
    tamsec_free(X509_extractNotAfter(cert));
    SEC_PKEY_S* key = X509_extractPublicKey(cert);
    if (key != nullptr) {
        (void)X509_verifySignature(cert, key);
        CRYPT_PKEY_free(key);
    }
    uint8_t* print = X509_genCertFingerPrint(cert, CID_SHA256, &length);
    tamsec_free(print);
    X509_CERT_S* copy = SEC_dupCertificate(cert);
    if (copy == nullptr) {
        std::abort();  // The received bytes always copy.
    }
    X509_forgetReceivedBytes(copy);
    fieldsRoundTrip(copy, &X509_CERT_S_item);
    X509_freeCert(copy);
    X509_freeCert(cert);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) {
        return 0;
    }
    certificate(data, size);
    roundTrip(data, size, &SeqOf_X509_CERT_S_item);
    roundTrip(data, size, &X509_CERTINFO_S_item);
    roundTrip(data, size, &SEC_ALG_IDENTIFIER_S_item);
    roundTrip(data, size, &SeqOf_SEC_EXTN_S_item);
    roundTrip(data, size, &SEC_ISSUER_AND_SERIAL_S_item);
    return 0;
}
