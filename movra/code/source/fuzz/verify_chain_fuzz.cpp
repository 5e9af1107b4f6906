// Validates a chain of fuzzed certificates (DER, one after the other, end entity first) against a fixed trust
// store: the PKITS trust anchor and its CRL when python3-cryptography-vectors is installed, and whatever
// certificate of the input is self-signed loaded as a trusted CA first when the first byte says so. The first byte
// also picks the verify flags; every result is allowed, crashes and leaks are not.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sec_pki_verify.h"
#include "tamsec_osal.h"

namespace {

std::string readAll(const char* path) {
    std::string bytes;
    if (FILE* file = std::fopen(path, "rb")) {
        char buffer[4096];
        size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
            bytes.append(buffer, count);
        }
        std::fclose(file);
    }
    return bytes;
}

const std::string& anchor() {
    static const std::string bytes = readAll(
        "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/certs/TrustAnchorRootCertificate.crt");
    return bytes;
}

const std::string& anchorCrl() {
    static const std::string bytes =
        readAll("/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/crls/TrustAnchorRootCRL.crl");
    return bytes;
}

int32_t acceptSome(int32_t ok, SEC_PKI_X509_STORE_CTX_S* store, void* /*appData*/) {
    // Accept time errors, so that fuzzed chains reach the later phases.
    int32_t error = SEC_PKI_X509_storeCtxGetError(store);
    return ok != 0 || error == 9 || error == 10 || error == 3 ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536) {
        return 0;
    }
    uint8_t control = data[0];
    SEC_PKI_CTX_S* ctx = SEC_PKI_ctxNew();
    if (ctx == nullptr) {
        return 0;
    }
    if (!anchor().empty()) {
        SEC_PKI_ctxLoadTrustCACertificateBuffer(ctx, reinterpret_cast<const uint8_t*>(anchor().data()),
                                                static_cast<uint32_t>(anchor().size()), SEC_PKI_FILETYPE_ASN1, nullptr,
                                                0, 1);
        SEC_PKI_ctxLoadCrlBuffer(ctx, reinterpret_cast<const uint8_t*>(anchorCrl().data()),
                                 static_cast<uint32_t>(anchorCrl().size()), SEC_PKI_CRL_FILETYPE_ASN1);
    }
    SEC_List_S* chain = SEC_LIST_new(sizeof(void*));
    size_t at = 1;
    while (chain != nullptr && at < size && chain->count < 6) {
        uint32_t used = 0;
        X509_CERT_S* cert = X509_decodeCert(data + at, static_cast<uint32_t>(size - at), &used);
        if (cert == nullptr || used == 0) {
            X509_freeCert(cert);
            break;
        }
        SEC_LIST_addElement(chain, cert, SEC_LIST_POS_END);
        at += used;
    }
    if (chain != nullptr && chain->count > 0) {
        if ((control & 0x40) != 0) {
            uint32_t length = 0;
            uint8_t* top = X509_encodeCert(static_cast<X509_CERT_S*>(chain->last->data), &length);
            if (top != nullptr) {
                SEC_PKI_ctxLoadTrustCACertificateBuffer(ctx, top, length, SEC_PKI_FILETYPE_ASN1, nullptr, 0, 0);
                tamsec_free(top);
            }
        }
        SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx);
        if (obj != nullptr) {
            SEC_PKI_objSetVerifyDepth(obj, 9);
            if ((control & 0x80) != 0) {
                SEC_PKI_objSetVerify(obj, acceptSome, nullptr);
            }
            uint32_t flags = SEC_PKI_VERIFY_FLAG_CRL_CHECK * ((control >> 0) & 1) |
                             SEC_PKI_VERIFY_FLAG_CRL_CHECK_ALL * ((control >> 1) & 1) |
                             SEC_PKI_VERIFY_FLAG_EXTENDED_CRL * ((control >> 2) & 1) |
                             SEC_PKI_VERIFY_FLAG_CROSS_CA * ((control >> 3) & 1) |
                             SEC_PKI_VERIFY_FLAG_USE_DELTAS * ((control >> 4) & 1);
            SEC_PKI_objValidateCertChain(obj, chain, flags);
            SEC_PKI_objGetVerifyResult(obj);
            SEC_PKI_objFree(obj);
        }
    }
    if (chain != nullptr) {
        SEC_LIST_deleteAll(chain, [](void* c) { X509_freeCert(static_cast<X509_CERT_S*>(c)); });
        tamsec_free(chain);
    }
    SEC_PKI_ctxFree(ctx);
    return 0;
}
