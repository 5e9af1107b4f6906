// Certificate bundles from outside: the first byte picks the form of the rest, a DER bundle of certificates and
// CRLs, or a CA file as the TLS layer reads one (PEM text, DER, or PFX with the password "fuzz"). What is read goes
// into a new bundle, entry by entry, and into a TLS context's store: a repeated certificate or CRL is refused by
// both, and only it; the new bundle encodes, decodes and gives its certificates back in the order they were added.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sec_pki_bundle.h"
#include "sec_pki_file.h"
#include "tamsec_osal.h"
#include "tamsec_ssl/tamsec_ssl.h"
#include "testkit/fuzz_scratch.h"

namespace {

// Takes certificates and CRLs from two kinds of source, a decoded bundle (derBundle) or a scratch
// file given to the CA file reader (caFile), and puts them through one routine, rebundle. That
// routine remembers the DER bytes of what it has added, predicts from them which additions must be
// refused, and compares the library's answers with the prediction. The objects passed to rebundle
// stay owned by its caller, which frees them after it returns. A failed check traps, also in
// builds with NDEBUG, so the fuzzer keeps the input as a crash.
#define check(condition)                                                                             \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            std::fprintf(stderr, "cert_bundle_fuzz:%d: %s does not hold\n", __LINE__, #condition); \
            __builtin_trap();                                                                        \
        }                                                                                            \
    } while (0)

// Takes ownership of bytes: they are copied into the string and then freed. Null gives an empty
// string, which rebundle reads as "has no encoding".
std::string der(uint8_t* bytes, uint32_t length) {
    std::string out = bytes == nullptr ? std::string() : std::string(reinterpret_cast<char*>(bytes), length);
    tamsec_free(bytes);
    return out;
}

std::string certDer(X509_CERT_S* cert) {
    uint32_t length = 0;
    return der(X509_encodeCert(cert, &length), length);
}

std::string crlDer(X509_CRL_S* crl) {
    uint32_t length = 0;
    return der(X509CRL_encode(crl, &length), length);
}

void freeCerts(SEC_List_S* list) {
    if (list != nullptr) {
        SEC_LIST_deleteAll(list, [](void* c) { X509_freeCert(static_cast<X509_CERT_S*>(c)); });
        tamsec_free(list);
    }
}

void freeCrls(SEC_List_S* list) {
    if (list != nullptr) {
        SEC_LIST_deleteAll(list, [](void* c) { X509CRL_free(static_cast<X509_CRL_S*>(c)); });
        tamsec_free(list);
    }
}

// A lookup that also records: for A, B, A it answers false, false, true, and known then holds A
// and B. A new entry goes to the end, so a caller can take it back with pop_back.
bool seen(std::vector<std::string>& known, const std::string& bytes) {
    for (const auto& k : known) {
        if (k == bytes) return true;
    }
    known.push_back(bytes);
    return false;
}

// Every certificate and CRL into a new bundle and every certificate into a TLS store, then the bundle through its
// codec.
void rebundle(const std::vector<X509_CERT_S*>& certs, const std::vector<X509_CRL_S*>& crls) {
    // The store is borrowed from ctx and not released on its own. If it is null, the store checks
    // are skipped and the bundle checks still run.
    TAMSEC_SSL_CTX_S* ctx = SSL_ctxNew(SSL_clientMethod());
    TAMSEC_X509_STORE_S* store = SSL_ctxGetCertStore(ctx);
    SEC_List_S* bundle = nullptr;
    // Kept apart because the store may decline a certificate that the bundle accepted, so the two
    // can expect different repeats.
    std::vector<std::string> added, stored;
    std::vector<std::string> order;
    for (X509_CERT_S* cert : certs) {
        const std::string bytes = certDer(cert);
        if (bytes.empty()) continue;
        const bool repeated = seen(added, bytes);
        if (bundle == nullptr) {
            // The first usable certificate creates the bundle. It cannot be a repeat, since
            // nothing was recorded before it.
            bundle = SEC_PKI_createCertBundle(cert, nullptr);
            check(bundle != nullptr);
        } else {
            // Both sides are booleans: a new certificate must give 0 and a repeated one anything
            // but 0.
            check((SEC_PKI_addCertToCertBundle(bundle, cert) == 0) == !repeated);
        }
        if (!repeated) order.push_back(bytes);
        X509_CERT_EXTENDED_S* extended = store != nullptr ? X509_createCertExtnd(cert) : nullptr;
        if (extended != nullptr) {
            const int result = X509_storeAddCert(store, extended);
            const bool again = seen(stored, bytes);
            check(again ? result == -1 : result != -1);
            // seen has already recorded this certificate, but only result 1 counts as stored. For
            // another result the entry is taken back; otherwise a later copy would be expected to
            // give -1 although the store does not hold the first.
            if (result != 1 && !again) stored.pop_back();
            X509_freeCertExtended(extended);
        }
    }
    std::vector<std::string> crlBytes;
    for (X509_CRL_S* crl : crls) {
        const std::string bytes = crlDer(crl);
        if (bytes.empty()) continue;
        const bool repeated = seen(crlBytes, bytes);
        // Still null here when no certificate was added, so the first CRL has to create the
        // bundle.
        if (bundle == nullptr) {
            bundle = SEC_PKI_createCertBundle(nullptr, crl);
            check(bundle != nullptr);
        } else {
            check((SEC_PKI_addCrlToCertBundle(bundle, crl) == 0) == !repeated);
        }
    }
    // Released before the early return below, so input with nothing usable does not leak the
    // context.
    SSL_ctxFree(ctx);
    if (bundle == nullptr) return;
    // Repeats must not add entries: certificates A, B, A and CRLs X, X give 2 + 1 = 3.
    check(bundle->count == static_cast<int32_t>(order.size() + crlBytes.size()));
    SEC_List_S* back = SEC_PKI_GetCertsFromCertBundle(bundle);
    // A bundle holding only CRLs must give null here, not an empty list.
    check((back != nullptr) == !order.empty());
    if (back != nullptr) {
        size_t i = 0;
        for (SEC_ListNode_S* at = back->first; at != nullptr; at = at->next, ++i) {
            // The index test comes first, so a surplus entry traps instead of reading past order;
            // the check after the loop catches a list that is too short.
            check(i < order.size() && certDer(static_cast<X509_CERT_S*>(at->data)) == order[i]);
        }
        check(i == order.size());
    }
    uint32_t length = 0;
    uint8_t* encoded = SEC_PKI_encodeCertBundle(bundle, &length);
    check(encoded != nullptr);
    uint32_t used = 0;
    SEC_List_S* decoded = SEC_PKI_decodeCertBundle(encoded, length, &used);
    check(decoded != nullptr && used == length && decoded->count == bundle->count);
    tamsec_free(encoded);
    SEC_PKI_freeCertBundle(decoded);
    SEC_PKI_freeCertBundle(bundle);
    // Freed after the bundle, so the certificates in this list have to outlive the bundle they
    // came from.
    freeCerts(back);
}

void derBundle(const uint8_t* data, uint32_t size) {
    uint32_t used = 0;
    SEC_List_S* bundle = SEC_PKI_decodeCertBundle(data, size, &used);
    if (bundle == nullptr) return;
    check(used <= size);
    std::vector<X509_CERT_S*> certs;
    std::vector<X509_CRL_S*> crls;
    // The vectors borrow the entries' pointers, so the bundle must stay alive until rebundle is
    // done.
    for (SEC_ListNode_S* at = bundle->first; at != nullptr; at = at->next) {
        auto* entry = static_cast<SEC_CERT_CRL_S*>(at->data);
        if (entry->choiceId == SEC_PKI_BUNDLE_CERT) certs.push_back(static_cast<X509_CERT_S*>(entry->pstCertOrCrl));
        else crls.push_back(static_cast<X509_CRL_S*>(entry->pstCertOrCrl));
    }
    rebundle(certs, crls);
    // Taken before the bundle is freed and released after it, so the CRLs must survive on the
    // list's own hold.
    SEC_List_S* shared = SEC_PKI_GetCrlsFromCertBundle(bundle);
    SEC_PKI_freeCertBundle(bundle);
    freeCrls(shared);
}

void caFile(const uint8_t* data, uint32_t size, uint32_t type) {
    // Static, so one path serves the whole process; opening it with "wb" drops the previous input.
    static const velkaro::testkit::FuzzScratchFile file("cert_bundle_fuzz");
    FILE* f = std::fopen(file.path.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    SEC_List_S* list = nullptr;
    if (SEC_PKI_readCertFromFile(file.path.c_str(), type, reinterpret_cast<const uint8_t*>("fuzz"), 4, &list) != 0) {
        // A failed read must leave no list behind, as nothing on this path would free it.
        check(list == nullptr);
        return;
    }
    std::vector<X509_CERT_S*> certs;
    for (SEC_ListNode_S* at = list != nullptr ? list->first : nullptr; at != nullptr; at = at->next) {
        certs.push_back(static_cast<X509_CERT_S*>(at->data));
    }
    rebundle(certs, {});
    freeCerts(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // At least the selector byte is needed. The upper limit counts that byte too, so the payload
    // is at most 65535 bytes.
    if (size < 1 || size > 65536) return 0;
    const auto length = static_cast<uint32_t>(size - 1);
    // Only the low two bits count: 0x07 & 3 is 3, which reaches the PFX case.
    switch (data[0] & 3) {
        case 0:
            derBundle(data + 1, length);
            break;
        case 1:
            caFile(data + 1, length, SEC_PKI_FILETYPE_PEM);
            break;
        case 2:
            caFile(data + 1, length, SEC_PKI_FILETYPE_ASN1);
            break;
        default:
            caFile(data + 1, length, SEC_PKI_FILETYPE_PFX);
            break;
    }
    return 0;
}
