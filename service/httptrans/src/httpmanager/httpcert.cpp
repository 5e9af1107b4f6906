// Certificate trust for callers that control an OpenSSL context: the CA text table, the verification adapter and
// the certificate/PEM helpers.
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "http_manager_internal.h"
#include "httptrans/http_cert.h"
#include "httptrans/http_log.h"

// Keeps a process-wide table of CA texts and turns OpenSSL's view of a peer's certificates into
// PEM strings that a registered callback can judge. Texts are wrapped in nodes, checked for
// duplicates and linked at the head under one lock; the context helper later takes copies of them,
// parses them and adds them to an SSL_CTX's trust store. During a handshake the adapter converts
// the peer's chain and the store's certificates, passes both arrays to the callback held here and
// returns its answer to OpenSSL. The callback has to be registered before the first handshake,
// because without one the adapter answers 0.
HTTP_VERIFY_FUNC g_HttpVerifyCallbackFunc = nullptr;

namespace {

// The table of CA texts, newest first. The setters are meant for start-up, but a lock costs nothing here and keeps
// a late caller from tearing the list.
struct CaTable {
    // Equals the number of nodes reachable from newest. HTTP_GetCACerts sizes its array from this
    // count and then fills one slot per node without a further bound check, so both fields have to
    // change together under g_caTableLock.
    uint32_t count = 0;
    tagCaSession* newest = nullptr;
};
CaTable g_stCATable;
// A std::mutex cannot be taken twice by one thread. Code that already holds it must call
// findLocked, not HTTP_FindCASession, which would lock again.
std::mutex g_caTableLock;

// Both arrays include their terminating NUL, so sizeof gives 30 here and 27 for kPemEnd.
// HTTP_Cert_i2p_X509 subtracts one wherever it wants the text alone.
constexpr char kPemBegin[] = "-----BEGIN CERTIFICATE-----\r\n";
constexpr char kPemEnd[] = "-----END CERTIFICATE-----\r";

// The node and its text are separate allocations, so both are freed. Neighbours' links are not
// touched: the node must be unlinked already, or never have been in the table.
void freeNode(tagCaSession* node) {
    if (node != nullptr) {
        std::free(node->pucCA);
        std::free(node);
    }
}

bool sameText(const tagCaSession* a, const tagCaSession* b) {
    // Comparing the lengths first keeps memcmp inside both buffers. The comparison is byte for
    // byte, so the same certificate with different line endings counts as a different text.
    return a->ulLen == b->ulLen && std::memcmp(a->pucCA, b->pucCA, a->ulLen) == 0;
}

// The caller holds g_caTableLock. The result is the table's own node, found by walking from the
// newest entry, and not the node passed in.
tagCaSession* findLocked(const tagCaSession* node) {
    for (tagCaSession* at = g_stCATable.newest; at != nullptr; at = at->pstNext) {
        if (sameText(at, node)) {
            return at;
        }
    }
    return nullptr;
}

void freeTexts(char** texts, int count) {
    // The null test sits in the loop condition so that a failed conversion, which leaves no array,
    // can be passed here as it is.
    for (int i = 0; texts != nullptr && i < count; ++i) {
        std::free(texts[i]);
    }
    std::free(texts);
}

// Converts each certificate to PEM into a new array; ones that do not convert are left out and logged. Null when
// the array cannot be made.
char** pemArray(STACK_OF(X509)* certs, int* converted) {
    const int total = sk_X509_num(certs);
    // Zeroed slots matter: when some certificates fail to convert, the unused slots at the end
    // stay null.
    auto** out = static_cast<char**>(std::calloc(static_cast<size_t>(total), sizeof(char*)));
    if (out == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "malloc Unverify failed");
        return nullptr;
    }
    int n = 0;
    for (int i = 0; i < total; ++i) {
        // HTTP_Cert_i2p_X509 writes the slot only on success, so a failure leaves slot n free for
        // the next certificate. With three certificates of which the second fails, slots 0 and 1
        // hold the first and third, and the count is 2.
        if (HTTP_Cert_i2p_X509(sk_X509_value(certs, i), &out[n]) == 1) {
            ++n;
        } else {
            HTTP_LOG(HTTP_LOG_ERROR, "i2p %d err", i);
        }
    }
    *converted = n;
    return out;
}

}  // namespace

// For tests: empties the table.
void http_ClearCATable() {
    std::lock_guard<std::mutex> guard(g_caTableLock);
    while (g_stCATable.newest != nullptr) {
        // The next pointer is read before freeNode, since the node's memory is gone afterwards.
        tagCaSession* next = g_stCATable.newest->pstNext;
        freeNode(g_stCATable.newest);
        g_stCATable.newest = next;
    }
    g_stCATable.count = 0;
}

// ---- CA table --------------------------------------------------------------------------------------------------------

extern "C" tagCaSession* HTTP_CreateCASession(const uint8_t* text, uint32_t length) {
    if (text == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "pucCA is NULL !");
        return nullptr;
    }
    auto* node = static_cast<tagCaSession*>(std::calloc(1, sizeof(tagCaSession)));
    if (node == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "mallpc pstCASession Fail!");
        return nullptr;
    }
    // The extra byte holds a NUL so the text can also be read as a C string. ulLen leaves that
    // byte out, and a length of 0 gives a valid node with an empty text.
    node->pucCA = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
    if (node->pucCA == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "mallpc pucCA Fail!");
        std::free(node);
        return nullptr;
    }
    std::memcpy(node->pucCA, text, length);
    node->pucCA[length] = 0;
    node->ulLen = length;
    return node;
}

// Takes ownership of the node in every case where it is not null: it is linked into the table, or
// freed when it is a duplicate or the table is full. The caller must not use or free it after the
// call, even when the result is 0.
extern "C" uint32_t HTTP_AddCASession(tagCaSession* node) {
    if (node == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "ppazSystemTrustcas is NULL !");
        return HTTP_MGR_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(g_caTableLock);
    // The duplicate check comes before the limit check, so adding a text that is already present
    // succeeds even when the table is full.
    if (findLocked(node) != nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "Duplicate items");
        freeNode(node);
        return 0;
    }
    if (g_stCATable.count >= HTTP_CA_TABLE_MAX) {
        HTTP_LOG(HTTP_LOG_ERROR, "Over the range !");
        freeNode(node);
        return HTTP_MGR_ERR_CA_TABLE;
    }
    // New nodes go in at the head. The old head's back link is set before newest moves, while that
    // node is still reachable through it.
    node->pstPrev = nullptr;
    node->pstNext = g_stCATable.newest;
    if (g_stCATable.newest != nullptr) {
        g_stCATable.newest->pstPrev = node;
    }
    g_stCATable.newest = node;
    ++g_stCATable.count;
    return 0;
}

// Looks for a node with the same text as the one given, which serves only as a search key. The
// result still belongs to the table and must not be freed by the caller; it stays valid until the
// table is cleared.
extern "C" tagCaSession* HTTP_FindCASession(const tagCaSession* node) {
    if (node == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_caTableLock);
    if (g_stCATable.newest == nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "g_stCATable is null");
        return nullptr;
    }
    return findLocked(node);
}

// Adds to the table and does not replace what is there. For the texts A, empty, B the empty one is
// skipped and B ends up ahead of A. An error stops the loop, and the texts added before it stay in
// the table.
extern "C" uint32_t HTTP_SetSystemTrustCAs(const char* const* texts, uint32_t count) {
    if (texts == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "ppazSystemTrustcas is NULL !");
        return HTTP_MGR_ERR_PARAM;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (texts[i] == nullptr || texts[i][0] == '\0') {
            continue;
        }
        tagCaSession* node = HTTP_CreateCASession(reinterpret_cast<const uint8_t*>(texts[i]),
                                                  static_cast<uint32_t>(std::strlen(texts[i])));
        if (node == nullptr) {
            HTTP_LOG(HTTP_LOG_ERROR, "Create CA Session Fail!");
            return HTTP_MGR_ERR_NO_MEMORY;
        }
        const uint32_t rc = HTTP_AddCASession(node);
        if (rc != 0) {
            HTTP_LOG(HTTP_LOG_ERROR, "Add CA Session Fail!");
            return rc;
        }
    }
    return 0;
}

// Hands out copies, newest first, so the caller can use them without the lock. The caller frees
// each string and then the array. The outputs are written only on success, and an empty table is
// reported as an error.
extern "C" uint32_t HTTP_GetCACerts(char*** certs, uint32_t* count) {
    if (certs == nullptr || count == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "getcacerts para err");
        return HTTP_MGR_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(g_caTableLock);
    if (g_stCATable.count == 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "getcacerts has none cert");
        return HTTP_MGR_ERR_CA_TABLE;
    }
    auto** out = static_cast<char**>(std::calloc(g_stCATable.count, sizeof(char*)));
    if (out == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "getcacerts malloc failed");
        return HTTP_MGR_ERR_NO_MEMORY;
    }
    uint32_t n = 0;
    for (const tagCaSession* at = g_stCATable.newest; at != nullptr; at = at->pstNext) {
        auto* copy = static_cast<char*>(std::malloc(static_cast<size_t>(at->ulLen) + 1));
        if (copy == nullptr) {
            HTTP_LOG(HTTP_LOG_ERROR, "getcacerts malloc failed");
            // A text that cannot be copied is passed over and the next one takes its slot, so the
            // returned count can be lower than the table's.
            continue;
        }
        std::memcpy(copy, at->pucCA, at->ulLen);
        copy[at->ulLen] = '\0';
        out[n++] = copy;
    }
    HTTP_LOG(HTTP_LOG_INFO, "getcacerts get %d certs", static_cast<int>(n));
    *certs = out;
    *count = n;
    return 0;
}

// ---- Verification callback -----------------------------------------------------------------------------------------

extern "C" uint32_t HTTP_RegisterVerifyCallback(HTTP_VERIFY_FUNC callback) {
    // Null is refused, so a registered callback can be replaced here but not removed.
    if (callback == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "httpVerifyFunc is NULL !");
        return HTTP_MGR_ERR_PARAM;
    }
    g_HttpVerifyCallbackFunc = callback;
    return 0;
}

// Matches the signature OpenSSL expects of a certificate verification callback: 1 accepts the peer
// and 0 refuses it. The arrays belong to this function and are freed after the callback returns,
// so a callback that wants to keep a text has to copy it.
extern "C" int HTTP_iOS_ssl_app_verify_callback(X509_STORE_CTX* storeContext, void* userData) {
    char** untrusted = nullptr;
    int untrustedCount = 0;
    char** issuers = nullptr;
    int issuerCount = 0;
    if (HTTP_Cert_ParseX509StoreCtx(storeContext, &untrusted, &untrustedCount, &issuers, &issuerCount) != 1) {
        // HTTP_Cert_ParseX509StoreCtx sets its outputs only on paths that return 1, so the
        // pointers are still null here and freeTexts accepts that.
        freeTexts(untrusted, untrustedCount);
        freeTexts(issuers, issuerCount);
        return 0;
    }
    HTTP_LOG(HTTP_LOG_INFO, "HTTP_iOS_ssl_app_verify_callback: unVerifyCertificate num %d, issuers num %d",
             untrustedCount, issuerCount);
    // The pointer is read once, so the null test and the call use the same value. With no callback
    // registered the result is 0 and the handshake fails.
    const HTTP_VERIFY_FUNC callback = g_HttpVerifyCallbackFunc;
    const int result = callback != nullptr ? callback(untrusted, untrustedCount, issuers, issuerCount, userData) : 0;
    HTTP_LOG(HTTP_LOG_INFO, "Verify iRet:%d", result);
    freeTexts(untrusted, untrustedCount);
    freeTexts(issuers, issuerCount);
    return result;
}

extern "C" void HTTP_SSL_CTX_set_cert_verify_callback(SSL_CTX* context, int (*callback)(X509_STORE_CTX*, void*),
                                                      void* userData) {
    // A callback installed this way replaces OpenSSL's own chain verification for the context, so
    // its return value alone decides whether the chain is accepted.
    SSL_CTX_set_cert_verify_callback(context, callback, userData);
}

// ---- Certificates and PEM ------------------------------------------------------------------------------------------

extern "C" char* Tools_String_Code_Base64(const uint8_t* bytes, uint32_t length) {
    if (bytes == nullptr && length > 0) {
        return nullptr;
    }
    // Base64 turns each started group of three bytes into four characters, plus one byte for the
    // NUL: 3 bytes need 5, and 4 bytes need 9. The caller frees the result.
    const size_t size = 4 * ((static_cast<size_t>(length) + 2) / 3) + 1;
    auto* text = static_cast<char*>(std::malloc(size));
    if (text == nullptr) {
        return nullptr;
    }
    HTTP_Base64Encode(text, size, bytes, length);
    return text;
}

// Goes from X509 to DER to base64 to PEM with lines of 64 characters. Returns 1 and gives the
// caller a string to free, or returns 0 and leaves the output pointer untouched, which pemArray
// relies on.
extern "C" int HTTP_Cert_i2p_X509(X509* certificate, char** pem) {
    if (certificate == nullptr || pem == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "para err");
        return 0;
    }
    // A null pointer asks i2d_X509 to allocate the buffer itself, which is why OPENSSL_free
    // releases it and not free.
    unsigned char* der = nullptr;
    const int derLength = i2d_X509(certificate, &der);
    if (derLength <= 0 || der == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "para err");
        return 0;
    }
    char* base64 = Tools_String_Code_Base64(der, static_cast<uint32_t>(derLength));
    OPENSSL_free(der);
    if (base64 == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "base 64 err");
        return 0;
    }
    const size_t base64Length = std::strlen(base64);
    // Reserves two bytes of line ending per line, counting one line more than the full ones. For
    // 100 base64 characters this is 29 + 100 + 4 + 26 + 1 = 160, exactly what is written; for 128
    // characters two bytes stay unused.
    const size_t size = (sizeof(kPemBegin) - 1) + base64Length + (base64Length / 64 + 1) * 2 + (sizeof(kPemEnd) - 1) + 1;
    auto* out = static_cast<char*>(std::malloc(size));
    if (out == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "malloc failed");
        std::free(base64);
        return 0;
    }
    char* at = out;
    std::memcpy(at, kPemBegin, sizeof(kPemBegin) - 1);
    at += sizeof(kPemBegin) - 1;
    for (size_t done = 0; done < base64Length; done += 64) {
        const size_t line = base64Length - done < 64 ? base64Length - done : 64;
        std::memcpy(at, base64 + done, line);
        at += line;
        *at++ = '\r';
        *at++ = '\n';
    }
    std::memcpy(at, kPemEnd, sizeof(kPemEnd));  // with its NUL
    std::free(base64);
    *pem = out;
    return 1;
}

// Fills two PEM arrays: the certificates the peer sent and the ones in the trust store. A missing
// or unconvertible peer chain returns 0, while a store without usable certificates still returns 1
// and leaves the issuer outputs as the caller set them, so those have to start as null and 0.
extern "C" int HTTP_Cert_ParseX509StoreCtx(X509_STORE_CTX* storeContext, char*** untrusted, int* untrustedCount,
                                           char*** issuers, int* issuerCount) {
    if (storeContext == nullptr || untrusted == nullptr || untrustedCount == nullptr || issuers == nullptr ||
        issuerCount == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "para err");
        return 0;
    }
    if (X509_STORE_CTX_get0_cert(storeContext) == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "verify cert is null");
        return 0;
    }
    STACK_OF(X509)* chainView = X509_STORE_CTX_get0_untrusted(storeContext);
    // The duplicate copies only the stack of pointers; the certificates still belong to the
    // context. That is why sk_X509_free is used later and not a call that frees the elements too.
    STACK_OF(X509)* chain = chainView != nullptr ? sk_X509_dup(chainView) : nullptr;
    if (chain == nullptr) {
        HTTP_LOG(HTTP_LOG_WARNING, "no untrusted or get failed");
    }
    const int chainLength = chain != nullptr ? sk_X509_num(chain) : 0;
    HTTP_LOG(HTTP_LOG_INFO, "get untrusted %d", chainLength);
    if (chainLength <= 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "iUnverifyCertsLen:%d <= 0", chainLength);
        sk_X509_free(chain);
        return 0;
    }
    int converted = 0;
    char** chainTexts = pemArray(chain, &converted);
    sk_X509_free(chain);
    if (chainTexts == nullptr) {
        return 0;
    }
    *untrusted = chainTexts;
    *untrustedCount = converted;

    X509_STORE* store = X509_STORE_CTX_get0_store(storeContext);
    STACK_OF(X509_OBJECT)* objects = store != nullptr ? X509_STORE_get0_objects(store) : nullptr;
    if (objects == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "no issuer in store");
        return 1;
    }
    if (sk_X509_OBJECT_num(objects) <= 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "ctx->ctx->objs num is invalid");
        return 1;
    }
    STACK_OF(X509)* certs = sk_X509_new_null();
    for (int i = 0; certs != nullptr && i < sk_X509_OBJECT_num(objects); ++i) {
        // A store can hold revocation lists as well as certificates. For those this call returns
        // null and the entry is left out.
        X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
        if (cert != nullptr) {
            sk_X509_push(certs, cert);
        }
    }
    if (certs == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "malloc Unverify failed");
        return 1;
    }
    int issuersConverted = 0;
    char** issuerTexts = pemArray(certs, &issuersConverted);
    sk_X509_free(certs);
    if (issuerTexts != nullptr) {
        *issuers = issuerTexts;
        *issuerCount = issuersConverted;
    }
    HTTP_LOG(HTTP_LOG_INFO, "issuers are finish");
    return 1;
}

// Tries DER first and then PEM, so callers need not know the format. The caller owns the returned
// X509 and frees it with X509_free.
extern "C" X509* HTTP_Cert_X509_CreateFromBuffer(const uint8_t* bytes, uint32_t length) {
    // The upper limit exists because BIO_new_mem_buf takes the length as an int.
    if (bytes == nullptr || length == 0 || length > 0x7FFFFFFFU) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_Cert_X509_CreateFromBuffer: not pem or der format!");
        return nullptr;
    }
    // d2i_X509 moves the pointer it is given, so it works on a copy and bytes still points at the
    // start for the PEM attempt.
    const unsigned char* at = bytes;
    X509* cert = d2i_X509(nullptr, &at, static_cast<long>(length));
    if (cert != nullptr) {
        return cert;
    }
    BIO* bio = BIO_new_mem_buf(bytes, static_cast<int>(length));
    if (bio == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_Cert_X509_CreateFromBuffer: BIO write error!");
        return nullptr;
    }
    cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (cert == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_Cert_X509_CreateFromBuffer: not pem or der format!");
    }
    return cert;
}

extern "C" int HTTP_Cert_AddCertToSslctx(SSL_CTX* context, const uint8_t* bytes, uint32_t length) {
    if (context == nullptr || bytes == nullptr || length == 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_Cert_AddCertToSslctx: para err");
        return 0;
    }
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    if (store == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_Cert_AddCertToSslctx: store null err");
        return 0;
    }
    X509* cert = HTTP_Cert_X509_CreateFromBuffer(bytes, length);
    if (cert == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_Cert_AddCertToSslctx: create x509 failed!");
        return 0;
    }
    const int added = X509_STORE_add_cert(store, cert);
    // The store takes its own reference when it adds the certificate, so the one held here is
    // dropped on success and on failure alike.
    X509_free(cert);
    if (added != 1) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_Cert_AddCertToSslctx: add ca failed!");
        return 0;
    }
    return 1;
}

// Copies the CA texts out of the table and adds them to the context one by one. A text that cannot
// be parsed or added is logged by HTTP_Cert_AddCertToSslctx and does not keep the others from
// being added.
extern "C" void HTTP_Android_AddTrustCAs(SSL_CTX* context) {
    if (context == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_Android_AddTrustCAs: para err");
        return;
    }
    HTTP_LOG(HTTP_LOG_INFO, "HTTP_Android_AddTrustCAs: start");
    char** texts = nullptr;
    uint32_t count = 0;
    if (HTTP_GetCACerts(&texts, &count) != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_Android_AddTrustCAs: add sdk ca certs failed");
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        HTTP_Cert_AddCertToSslctx(context, reinterpret_cast<const uint8_t*>(texts[i]),
                                  static_cast<uint32_t>(std::strlen(texts[i])));
    }
    freeTexts(texts, static_cast<int>(count));
    HTTP_LOG(HTTP_LOG_INFO, "HTTP_Android_AddTrustCAs: add sdk ca certs ok");
}
