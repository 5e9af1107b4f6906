#ifndef HTTPTRANS_HTTP_CERT_H
#define HTTPTRANS_HTTP_CERT_H
/*
 * Certificate trust for callers that control an OpenSSL context: a process-wide table of CA certificate texts, a
 * verification callback that sees the peer's chain and the trusted issuers as PEM texts, and certificate/PEM
 * helpers. The transport's own requests use none of these; they trust what their TLS settings name.
 */
#include <stdint.h>

#ifndef HTTPTRANS_API
#define HTTPTRANS_API __attribute__((visibility("default")))
#endif

/* OpenSSL's types, as OpenSSL names them. */
struct x509_st;
struct ssl_ctx_st;
struct x509_store_ctx_st;

/* Result codes beside the manager's 0, 3 and 7. */
#define HTTP_MGR_ERR_CA_TABLE 203U /* the CA table is full or empty */
#define HTTP_CA_TABLE_MAX 1024U

/* Verification decision: the peer's chain (untrusted) and the trusted issuers as PEM texts, their counts and the
 * user value given with the context. 1 accepts, 0 refuses. */
typedef int (*HTTP_VERIFY_FUNC)(char** untrusted, int untrustedCount, char** issuers, int issuerCount,
                                void* userData);

/* One CA text of the table: newer and older neighbour, a NUL-terminated copy of the text and its length. */
typedef struct tagCaSession {
    struct tagCaSession* pstPrev;
    struct tagCaSession* pstNext;
    uint8_t* pucCA;
    uint32_t ulLen;
} tagCaSession;

#ifdef __cplusplus
extern "C" {
#endif

/* ---- CA table (lives for the process, at most 1,024 distinct texts, newest first) ---- */

/* Adds each non-empty text in order (an equal text already in the table is kept once). 0; 3 null array; 7 no
 * memory; 203 the table is full (the texts before stay added). */
HTTPTRANS_API uint32_t HTTP_SetSystemTrustCAs(const char* const* texts, uint32_t count);
/* A new heap array of copies of every text, newest first, in *certs and their number in *count; the caller frees
 * each text and the array with free(). 0; 3 a null argument; 203 empty table; 7 the array could not be made. */
HTTPTRANS_API uint32_t HTTP_GetCACerts(char*** certs, uint32_t* count);
/* A new node holding a NUL-terminated copy of length bytes of text; null for a null text or no memory. */
HTTPTRANS_API tagCaSession* HTTP_CreateCASession(const uint8_t* text, uint32_t length);
/* Gives the node to the table, which owns it whatever the result: 0 added, or 0 with the node freed when an equal
 * text is there already; 3 null node; 203 the table holds 1,024 texts (the node is freed). */
HTTPTRANS_API uint32_t HTTP_AddCASession(tagCaSession* node);
/* The table's node whose text equals the node's (same length and bytes), or null. Do not free it. */
HTTPTRANS_API tagCaSession* HTTP_FindCASession(const tagCaSession* node);

/* ---- Verification callback ---- */

/* Keeps the callback HTTP_iOS_ssl_app_verify_callback asks. 0, or 3 for null (the previous one stays). */
HTTPTRANS_API uint32_t HTTP_RegisterVerifyCallback(HTTP_VERIFY_FUNC callback);
/* OpenSSL's certificate verification callback: hands the peer's chain and the store's certificates as PEM texts
 * to the registered callback and returns its result; 0 (refused) without a callback or when the store context
 * holds no certificate to verify. */
HTTPTRANS_API int HTTP_iOS_ssl_app_verify_callback(struct x509_store_ctx_st* storeContext, void* userData);
/* Installs callback as the context's certificate verification callback (it replaces OpenSSL's chain check). */
HTTPTRANS_API void HTTP_SSL_CTX_set_cert_verify_callback(struct ssl_ctx_st* context,
                                                         int (*callback)(struct x509_store_ctx_st*, void*),
                                                         void* userData);

/* ---- Certificates and PEM ---- */

/* Standard Base64 with "=" padding in a new NUL-terminated text of 4 * ((length + 2) / 3) + 1 bytes (free()); an
 * empty text for length 0; null for null bytes with a positive length or no memory. */
HTTPTRANS_API char* Tools_String_Code_Base64(const uint8_t* bytes, uint32_t length);
/* The certificate as PEM text in *pem (free()): the begin line and CR LF, the Base64 of its DER form in lines of
 * 64 characters each ending CR LF, the end line and a single CR. 1, or 0 (nothing given out). */
HTTPTRANS_API int HTTP_Cert_i2p_X509(struct x509_st* certificate, char** pem);
/* From a store context under verification: the peer's chain as a new array of PEM texts (*untrusted, count in
 * *untrustedCount; certificates that cannot be converted are left out) and the verifying store's certificates the
 * same way (*issuers, *issuerCount; left as the caller set them when the store holds none). Every text and array
 * is freed by the caller. 1 once the first array exists; 0 for a null argument, no certificate under
 * verification or an empty chain. */
HTTPTRANS_API int HTTP_Cert_ParseX509StoreCtx(struct x509_store_ctx_st* storeContext, char*** untrusted,
                                              int* untrustedCount, char*** issuers, int* issuerCount);
/* A certificate (X509_free) read from DER bytes or, failing that, from PEM text; null when neither parses. */
HTTPTRANS_API struct x509_st* HTTP_Cert_X509_CreateFromBuffer(const uint8_t* bytes, uint32_t length);
/* Adds the certificate in bytes (DER or PEM) to the context's trust store: 1 added, 0 not. */
HTTPTRANS_API int HTTP_Cert_AddCertToSslctx(struct ssl_ctx_st* context, const uint8_t* bytes, uint32_t length);
/* Adds every text of the CA table to the context's trust store (failures logged and skipped). */
HTTPTRANS_API void HTTP_Android_AddTrustCAs(struct ssl_ctx_st* context);

#ifdef __cplusplus
}
#endif

#endif
