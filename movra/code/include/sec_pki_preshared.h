#ifndef TAMSEC_SEC_PKI_PRESHARED_H
#define TAMSEC_SEC_PKI_PRESHARED_H
/*
 * Pre-shared peer certificates: certificates of peers that the application hands over in advance, kept by every
 * PKI context and object as one default certificate and further certificates in load order, and handed back as
 * copies (the default, all, or the one matching a general name).
 *
 * Identity is the SHA-1 fingerprint: no fingerprint is twice in the list, and the default is never also a further
 * certificate. An object's store starts as a sharing copy of its context's and follows it only through
 * SEC_PKI_objSyncWithContext; an object's functions take the pre-shared lock of its context. Public functions
 * clear the calling thread's error ring first and push (function code << 16) | reason on failure. File types and
 * passwords: PEM, ASN1 (DER) or PFX, a PFX with a password of 1 to 255 bytes, others at most 255 bytes.
 */
#include <stdint.h>

#include "sec_gen_name.h"
#include "sec_list.h"
#include "sec_name.h"
#include "sec_pki_ctx.h"
#include "sec_x509.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Loaders ----------------------------------------------------------------------------------------------- */

/* Sets the default from the first certificate of the file (replacing the previous default). 0, or -1 with the old
 * default kept: (130, 3001) bad arguments, (131, 4015) unreadable file, (129, 4006/4037 ...) no usable
 * certificate, (140, 4057) the certificate is a further certificate already. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxLoadDfltPreSharedPeerCertFile(SEC_PKI_CTX_S* ctx, const char* fileName,
                                                                  uint32_t fileType, const uint8_t* password,
                                                                  uint32_t passwordLength);
/* As SEC_PKI_ctxLoadDfltPreSharedPeerCertFile for the object. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objLoadDfltPreSharedPeerCertFile(SEC_PKI_OBJ_S* obj, const char* fileName,
                                                                  uint32_t fileType, const uint8_t* password,
                                                                  uint32_t passwordLength);
/* As SEC_PKI_ctxLoadDfltPreSharedPeerCertFile from a buffer (length not 0). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxLoadDfltPreSharedPeerCertBuffer(SEC_PKI_CTX_S* ctx, const uint8_t* buffer,
                                                                    uint32_t length, uint32_t fileType,
                                                                    const uint8_t* password, uint32_t passwordLength);
/* As SEC_PKI_ctxLoadDfltPreSharedPeerCertBuffer for the object. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objLoadDfltPreSharedPeerCertBuffer(SEC_PKI_OBJ_S* obj, const uint8_t* buffer,
                                                                    uint32_t length, uint32_t fileType,
                                                                    const uint8_t* password, uint32_t passwordLength);
/* Stores every certificate of the file as a further certificate, in order. 0 when all were stored; -1 when one
 * was already there ((140, 4057) each, the others stored anyway) or one failed its check ((141, reason), then
 * (141, 4006/4037): those before it stay stored); (130, 3001), (143, 4015) unreadable, (141, 4024) nothing
 * decodes, (141, 1001) memory. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxLoadPreSharedPeerCertFile(SEC_PKI_CTX_S* ctx, const char* fileName,
                                                              uint32_t fileType, const uint8_t* password,
                                                              uint32_t passwordLength);
/* As SEC_PKI_ctxLoadPreSharedPeerCertFile for the object. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objLoadPreSharedPeerCertFile(SEC_PKI_OBJ_S* obj, const char* fileName,
                                                              uint32_t fileType, const uint8_t* password,
                                                              uint32_t passwordLength);
/* As SEC_PKI_ctxLoadPreSharedPeerCertFile from a buffer (length not 0). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxLoadPreSharedPeerCertBuffer(SEC_PKI_CTX_S* ctx, const uint8_t* buffer,
                                                                uint32_t length, uint32_t fileType,
                                                                const uint8_t* password, uint32_t passwordLength);
/* As SEC_PKI_ctxLoadPreSharedPeerCertBuffer for the object. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objLoadPreSharedPeerCertBuffer(SEC_PKI_OBJ_S* obj, const uint8_t* buffer,
                                                                uint32_t length, uint32_t fileType,
                                                                const uint8_t* password, uint32_t passwordLength);

/* ---- Reading and removal ----------------------------------------------------------------------------------- */

/* *cert = a copy of the default (X509_freeCert). 0, or -1 with (132, 3001), (132, 3038) none, (132, 4022). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetDfltPreSharedPeerCert(SEC_PKI_CTX_S* ctx, X509_CERT_S** cert);
/* As SEC_PKI_ctxGetDfltPreSharedPeerCert for the object, code 133. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetDfltPreSharedPeerCert(SEC_PKI_OBJ_S* obj, X509_CERT_S** cert);
/* *certs = copies of the default, then of the further certificates in order (free with SEC_LIST_deleteAll and
 * X509_freeCert, then tamsec_free). 0, or -1 with (145, 3001), (147, 3039) none, (147, 3011/4022/3013). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetAllPreSharedPeerCert(SEC_PKI_CTX_S* ctx, SEC_List_S** certs);
/* As SEC_PKI_ctxGetAllPreSharedPeerCert for the object; bad arguments (146, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetAllPreSharedPeerCert(SEC_PKI_OBJ_S* obj, SEC_List_S** certs);
/* *cert = a copy of the object's first pre-shared certificate matching name, the default tried first (directory
 * name: the subject; DNS name and IP address: the subject alternative names; other kinds never match). 0, or -1
 * with (166, 3001), (167, 3039) none stored, (167, 4052) no match, (167, 3012) copy failed. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetPreSharedPeerCertByGenName(SEC_PKI_OBJ_S* obj, SEC_GEN_NAME_S* name,
                                                                  X509_CERT_S** cert);
/* Removes the default or further certificate with this issuer and serial number. 0, or -1 with (150, 3001),
 * (149, 4052) not found, (119, 1001) memory. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxRemovePreSharedPeerCert(SEC_PKI_CTX_S* ctx, SEC_NAME_S* issuer,
                                                            SEC_BIGINT_S* serial);
/* As SEC_PKI_ctxRemovePreSharedPeerCert for the object; bad arguments (151, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objRemovePreSharedPeerCert(SEC_PKI_OBJ_S* obj, SEC_NAME_S* issuer,
                                                            SEC_BIGINT_S* serial);
/* Empties the default; 0 also when there was none, -1 with (152, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxRemoveDfltPreSharedPeerCert(SEC_PKI_CTX_S* ctx);
/* As SEC_PKI_ctxRemoveDfltPreSharedPeerCert for the object, code 153. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objRemoveDfltPreSharedPeerCert(SEC_PKI_OBJ_S* obj);

/* ---- Record services (no error clearing, no locks) --------------------------------------------------------- */

/* Drops the record's certificate reference and frees the record (the list free function); null is ignored. */
TAMSEC_MOVRA_API void SEC_PKI_freePreshared_Cert_list(void* record);
/* A new record sharing the certificate (one more reference), fingerprint copied; null with (142, 3001) for a null
 * record or one without certificate, (142, 1001) memory. */
TAMSEC_MOVRA_API void* SEC_PKI_CopyPreshared_Cert_list(const void* record);
/* Brings the object's pre-shared store up to date with its context's, the caller holding the context's pre-shared
 * lock for writing (the rules of SEC_PKI_sync_local_store, with 0x10 for the list). 0, or -1 with the object's
 * store as it was: (171, 1001), (175, 1001), (173, 1001) then (175, 2010); (171, 3001) when the context's store
 * is gone. */
TAMSEC_MOVRA_API int32_t SEC_PKI_sync_pre_shared_store(SEC_PKI_OBJ_S* obj, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif
