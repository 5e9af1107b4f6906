#ifndef TAMSEC_SEC_PKI_LOCAL_H
#define TAMSEC_SEC_PKI_LOCAL_H
/*
 * The local store of a PKI context or object: the certificates by which this side identifies itself, each with
 * its private key and an optional URL, as one default entry and further entries in load order; and the chains of
 * local certificates to their trust anchors.
 *
 * Identity is the SHA-1 fingerprint of a certificate: the default is never also a further entry and no further
 * entry is there twice. An object's store starts as a sharing copy of its context's (certificates and keys by
 * reference count, URLs copied) and follows the context only through SEC_PKI_objSyncWithContext; an object's
 * functions take the locks of its context. Public functions clear the calling thread's error ring first and
 * push (function code << 16) | reason on failure (sec_pki_error.h). A private key handed out is an independent
 * copy (with its domain parameters) that the caller frees with CRYPT_PKEY_free; key material read from files is
 * wiped before it is freed, and no key bytes are logged.
 */
#include <stdint.h>

#include "sec_list.h"
#include "sec_name.h"
#include "sec_pki_cert_key.h"
#include "sec_pki_ctx.h"
#include "sec_pki_extnd.h"
#include "sec_x509.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Loaders ----------------------------------------------------------------------------------------------- */
/* Each loads a certificate with its key (types and passwords as SEC_PKI_Load_cert_and_key_from_buffers reads
 * them; with SEC_PKI_IGNORE_PVT_KEY in the options word the key arguments may be null/0 and no key is kept) and
 * an optional URL (null and 0, or both given), as the default entry (replacing the previous default) or as a
 * further entry. 0, or -1 with the store unchanged: (17, 3001) bad arguments; (59, 4054) the certificate is
 * already in the store (further: default or list; default: list); (59, 4006/4037/4028/4030 ...) the pair does
 * not load or does not match; (59, 1001) memory; files: (56, 4015) or (56, 4027) unreadable. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxLoadDfltLocalCertAndKeyBuffer(
    SEC_PKI_CTX_S* ctx, const uint8_t* certBuffer, uint32_t certLength, uint32_t certType, const uint8_t* certPassword,
    uint32_t certPasswordLength, const uint8_t* keyBuffer, uint32_t keyLength, uint32_t keyType,
    const uint8_t* keyPassword, uint32_t keyPasswordLength, const uint8_t* url, uint32_t urlLength);
/* As SEC_PKI_ctxLoadDfltLocalCertAndKeyBuffer, as a further entry. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxLoadLocalCertAndKeyBuffer(
    SEC_PKI_CTX_S* ctx, const uint8_t* certBuffer, uint32_t certLength, uint32_t certType, const uint8_t* certPassword,
    uint32_t certPasswordLength, const uint8_t* keyBuffer, uint32_t keyLength, uint32_t keyType,
    const uint8_t* keyPassword, uint32_t keyPasswordLength, const uint8_t* url, uint32_t urlLength);
/* As SEC_PKI_ctxLoadDfltLocalCertAndKeyBuffer, into the object's store (the object's options word). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objLoadDfltLocalCertAndKeyBuffer(
    SEC_PKI_OBJ_S* obj, const uint8_t* certBuffer, uint32_t certLength, uint32_t certType, const uint8_t* certPassword,
    uint32_t certPasswordLength, const uint8_t* keyBuffer, uint32_t keyLength, uint32_t keyType,
    const uint8_t* keyPassword, uint32_t keyPasswordLength, const uint8_t* url, uint32_t urlLength);
/* As SEC_PKI_objLoadDfltLocalCertAndKeyBuffer, as a further entry. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objLoadLocalCertAndKeyBuffer(
    SEC_PKI_OBJ_S* obj, const uint8_t* certBuffer, uint32_t certLength, uint32_t certType, const uint8_t* certPassword,
    uint32_t certPasswordLength, const uint8_t* keyBuffer, uint32_t keyLength, uint32_t keyType,
    const uint8_t* keyPassword, uint32_t keyPasswordLength, const uint8_t* url, uint32_t urlLength);
/* As SEC_PKI_ctxLoadDfltLocalCertAndKeyBuffer from a certificate file and a key file. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxLoadDfltLocalCertAndKeyFile(SEC_PKI_CTX_S* ctx, const char* certFile,
                                                                uint32_t certType, const uint8_t* certPassword,
                                                                uint32_t certPasswordLength, const char* keyFile,
                                                                uint32_t keyType, const uint8_t* keyPassword,
                                                                uint32_t keyPasswordLength, const uint8_t* url,
                                                                uint32_t urlLength);
/* As SEC_PKI_ctxLoadDfltLocalCertAndKeyFile, as a further entry. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxLoadLocalCertAndKeyFile(SEC_PKI_CTX_S* ctx, const char* certFile,
                                                            uint32_t certType, const uint8_t* certPassword,
                                                            uint32_t certPasswordLength, const char* keyFile,
                                                            uint32_t keyType, const uint8_t* keyPassword,
                                                            uint32_t keyPasswordLength, const uint8_t* url,
                                                            uint32_t urlLength);
/* As SEC_PKI_ctxLoadDfltLocalCertAndKeyFile, into the object's store. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objLoadDfltLocalCertAndKeyFile(SEC_PKI_OBJ_S* obj, const char* certFile,
                                                                uint32_t certType, const uint8_t* certPassword,
                                                                uint32_t certPasswordLength, const char* keyFile,
                                                                uint32_t keyType, const uint8_t* keyPassword,
                                                                uint32_t keyPasswordLength, const uint8_t* url,
                                                                uint32_t urlLength);
/* As SEC_PKI_objLoadDfltLocalCertAndKeyFile, as a further entry. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objLoadLocalCertAndKeyFile(SEC_PKI_OBJ_S* obj, const char* certFile,
                                                            uint32_t certType, const uint8_t* certPassword,
                                                            uint32_t certPasswordLength, const char* keyFile,
                                                            uint32_t keyType, const uint8_t* keyPassword,
                                                            uint32_t keyPasswordLength, const uint8_t* url,
                                                            uint32_t urlLength);

/* ---- Look-ups and removal ---------------------------------------------------------------------------------- */

/* *cert = a copy of the default certificate (X509_freeCert). 0, or -1 with (22, 3001), (22, 4005) no default,
 * (22, 4014) copy failed. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetDfltLocalCert(SEC_PKI_CTX_S* ctx, X509_CERT_S** cert);
/* As SEC_PKI_ctxGetDfltLocalCert for the object, code 23. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetDfltLocalCert(SEC_PKI_OBJ_S* obj, X509_CERT_S** cert);
/* *key = an independent copy (with DSA/EC domain parameters) of the private key stored with cert, default
 * included (CRYPT_PKEY_free). 0, or -1 with (44, 3001), (44, 4055) no such certificate, (44, 4062) no key kept,
 * (64, 1002/1003/1004) the copy failed. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetPvtKeyByCert(SEC_PKI_CTX_S* ctx, X509_CERT_S* cert, SEC_PKEY_S** key);
/* As SEC_PKI_ctxGetPvtKeyByCert for the object; bad arguments (45, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetPvtKeyByCert(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert, SEC_PKEY_S** key);
/* *url = a new buffer with a copy of the URL stored with cert (SEC_PKI_freeDataBuf). 0, or -1 with (120, 3001),
 * (120, 4055) no such certificate, (120, 4053) no URL, (64, 1001) memory. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetURLByCert(SEC_PKI_CTX_S* ctx, X509_CERT_S* cert, SEC_PKI_DATA_BUF_S** url);
/* As SEC_PKI_ctxGetURLByCert for the object; bad arguments (121, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetURLByCert(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert, SEC_PKI_DATA_BUF_S** url);
/* Empties the default entry; 0 also when there was none, -1 with (106, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxRemoveDefaultCert(SEC_PKI_CTX_S* ctx);
/* As SEC_PKI_ctxRemoveDefaultCert for the object, code 105. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objRemoveDefaultCert(SEC_PKI_OBJ_S* obj);
/* Removes the entry (default or further) whose certificate has this issuer and serial number. 0, or -1 with
 * (119, 3001), (119, 4052) not found, (119, 1001) memory. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxRemoveLocalCert(SEC_PKI_CTX_S* ctx, SEC_NAME_S* issuer, SEC_BIGINT_S* serial);
/* As SEC_PKI_ctxRemoveLocalCert for the object. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objRemoveLocalCert(SEC_PKI_OBJ_S* obj, SEC_NAME_S* issuer, SEC_BIGINT_S* serial);

/* ---- Store services (no error clearing, no locks: the caller holds the local-store lock) ------------------- */

/* A new empty store, or null (logged). */
TAMSEC_MOVRA_API SEC_PKI_LOCAL_STORE_S* SEC_PKI_createLocalStore(void);
/* Empties the default, frees every further entry, the list and the store; null is ignored. */
TAMSEC_MOVRA_API void SEC_PKI_freeLocalStore(SEC_PKI_LOCAL_STORE_S* store);
/* Drops the entry's certificate and key references, frees its URL and zeroes the entry; the record stays. */
TAMSEC_MOVRA_API void SEC_PKI_freeCertKeyUrl(SEC_PKI_CERT_KEY_URL_S* entry);
/* SEC_PKI_freeCertKeyUrl and frees the record (the list free function); null is ignored. */
TAMSEC_MOVRA_API void SEC_PKI_freeCertKeyUrl_list(void* entry);
/* Empties destination, then moves source's certificate, key, URL and fingerprint into it; source no longer owns
 * them (its fields are left as they were). */
TAMSEC_MOVRA_API void SEC_PKI_storeCertificate(SEC_PKI_CERT_KEY_URL_S* destination, SEC_PKI_CERT_KEY_URL_S* source);
/* Makes destination a sharing copy of source (one more reference of certificate and key, the URL copied). 0, or
 * -1 with (12, 1001) and destination zeroed. */
TAMSEC_MOVRA_API int32_t SEC_PKI_copy_cert_key_URL(SEC_PKI_CERT_KEY_URL_S* destination,
                                                   SEC_PKI_CERT_KEY_URL_S source);
/* Fills the empty store *destination with a sharing copy of source (default, then every further entry in order).
 * 0, or -1 with (12, 1001) and *destination left empty. */
TAMSEC_MOVRA_API int32_t SEC_PKI_copyLocalStore(SEC_PKI_LOCAL_STORE_S** destination,
                                                const SEC_PKI_LOCAL_STORE_S* source);
/* *key = a copy of the private key stored with cert in the store (as SEC_PKI_ctxGetPvtKeyByCert). 0 or -1. */
TAMSEC_MOVRA_API int32_t SEC_PKI_cmp_and_get_PrvKey(SEC_PKI_LOCAL_STORE_S* store, X509_CERT_S* cert,
                                                    SEC_PKEY_S** key);
/* 0 when cert has this issuer name and serial number, -1 when not (or either is missing), -2 with (119, 1001)
 * when the names cannot be compared for lack of memory. */
TAMSEC_MOVRA_API int32_t SEC_PKI_cert_issuerName_SN_cmp(X509_CERT_S* cert, const SEC_NAME_S* issuer,
                                                        const SEC_BIGINT_S* serial);
/* 0 when the object and its context are present and flags lie in 1..31; else -1 (logged). */
TAMSEC_MOVRA_API int32_t SEC_PKI_validate_sync_parameter(SEC_PKI_OBJ_S* obj, uint32_t flags);
/* Brings the object's local store up to date with its context's, the caller holding the context's local-store
 * lock for writing: the default follows the context's unless the object lists that certificate among its further
 * entries (or the context has none); with 0x04 the context's further entries the object lacks are added, and
 * nothing the object loaded itself is removed. 0, or -1 with the object's store as it was: (170, 1001),
 * (174, 1001), (169, 1001) then (174, 2009). */
TAMSEC_MOVRA_API int32_t SEC_PKI_sync_local_store(SEC_PKI_OBJ_S* obj, uint32_t flags);

/* ---- Local certificate chains ------------------------------------------------------------------------------ */

/* *certs = a new list of copies of every local certificate of the context: the default first, then the further
 * entries in load order (free with SEC_LIST_deleteAll and X509_freeCert, then tamsec_free). 0, or -1 with
 * (76, 3001), (78, 3028) none, (78, 3011), (78, 4014), (78, 3019). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetAllLocalCert(SEC_PKI_CTX_S* ctx, SEC_List_S** certs);
/* As SEC_PKI_ctxGetAllLocalCert for the object; bad arguments (77, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetAllLocalCert(SEC_PKI_OBJ_S* obj, SEC_List_S** certs);
/* *chains = one chain per local certificate of the object, in the order of SEC_PKI_objGetAllLocalCert, each the
 * certificate and its issuers from the context's trust store, as copies (SEC_PKI_freeCertChainList). 0, or -1
 * with (80, 3001), (154, 3028) no local certificate, (80, 3011), (80, 3019), or the chain builder's. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetAllLocalCertChain(SEC_PKI_OBJ_S* obj, SEC_List_S** chains);
/* *chain = cert (which need not be a local certificate) and its issuers from the trust store of the object's
 * context, as copies. 0, or -1 with (97, 3001), (97, 3029), or the chain builder's. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetLocalCertChainByCert(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert,
                                                            SEC_List_S** chain);
/* The chain builder, taking no lock and leaving the error ring clear on success. source 0: a trust store
 * (SEC_PKI_STORE_S, its trust-CA lock held by the caller) gives copies of the CAs above cert; source 1: a
 * SEC_List_S of X509_CERT_S gives the caller's own certificates (one more reference each), each issuer found from
 * the start of the list and used once, until a self-issued one. *chain starts with a copy of cert; a certificate
 * without issuers gives a chain of one. 0, or -1 with (79, 1001), (79, 3011), (79, 3019), (99, 3011/3019). */
TAMSEC_MOVRA_API int32_t SEC_PKI_getChainForCert(void* source, SEC_PKI_X509_CERT_EXTND_S* cert, SEC_List_S** chain,
                                                 int32_t sourceSwitch);

#ifdef __cplusplus
}
#endif

#endif
