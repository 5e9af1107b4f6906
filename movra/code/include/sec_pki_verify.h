#ifndef TAMSEC_SEC_PKI_VERIFY_H
#define TAMSEC_SEC_PKI_VERIFY_H
/*
 * Certificate chain validation of a PKI object against its context's trust store, cross-CA certificates and CRLs:
 * the store context (the working record of one validation, also handed to the verify callback), the chain
 * verifier's phases (chain from the peer's list, completion from the trust store, top of the chain, extensions,
 * revocation, signatures and validity times), the CRL stores of contexts (loaded CRLs) and objects (in-band CRLs),
 * revocation checking with CRL scoring, delta and indirect CRLs and CRL path validation, and the verify result
 * texts.
 *
 * Locks: SEC_PKI_objValidateCertChain holds the context's trust-CA (write), CRL (read) and cross-CA (write) locks
 * for the whole verification, the verify callback included. WARNING: a callback that calls a function taking one
 * of these locks of the same context (a load, a removal, a listing, another validation) is refused: that call
 * fails (-1 or null) instead of deadlocking. Calls on other contexts are fine.
 *
 * WARNING (depth): an object whose verify depth was never set (SEC_PKI_objSetVerifyDepth / SEC_PKI_ctxSetVerifyDepth)
 * validates with depth 0: the peer's intermediate certificates are not used and the trust store is not asked, so a
 * chain whose end entity is not self-issued ends in result 20 ("unable to get local issuer certificate"). Set the
 * depth (9 is usual) before validating.
 */
#include <stdint.h>

#include "sec_crl.h"
#include "sec_list.h"
#include "sec_pki_ctx.h"
#include "sec_pki_extnd.h"
#include "sec_pki_store.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Verify result codes (iError, SEC_PKI_objGetVerifyResult; texts by SEC_PKI_verifyResultDescString) ------ */

#define SEC_PKI_V_OK 0
#define SEC_PKI_V_ERR_UNABLE_TO_GET_ISSUER_CERT 2
#define SEC_PKI_V_ERR_UNABLE_TO_GET_CRL 3
#define SEC_PKI_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY 6
#define SEC_PKI_V_ERR_CERT_SIGNATURE_FAILURE 7
#define SEC_PKI_V_ERR_CRL_SIGNATURE_FAILURE 8
#define SEC_PKI_V_ERR_CERT_NOT_YET_VALID 9
#define SEC_PKI_V_ERR_CERT_HAS_EXPIRED 10
#define SEC_PKI_V_ERR_CRL_NOT_YET_VALID 11
#define SEC_PKI_V_ERR_CRL_HAS_EXPIRED 12
#define SEC_PKI_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD 13
#define SEC_PKI_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD 14
#define SEC_PKI_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD 15
#define SEC_PKI_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD 16
#define SEC_PKI_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT 18
#define SEC_PKI_V_ERR_SELF_SIGNED_CERT_IN_CHAIN 19
#define SEC_PKI_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY 20
#define SEC_PKI_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE 21
#define SEC_PKI_V_ERR_CERT_REVOKED 23
#define SEC_PKI_V_ERR_INVALID_CA 24
#define SEC_PKI_V_ERR_PATH_LENGTH_EXCEEDED 25
#define SEC_PKI_V_ERR_INVALID_PURPOSE 26
#define SEC_PKI_V_ERR_UNABLE_TO_GET_CRL_ISSUER 33
#define SEC_PKI_V_ERR_UNHANDLED_CRITICAL_EXTENSION 34
#define SEC_PKI_V_ERR_KEYUSAGE_NO_CRL_SIGN 35
#define SEC_PKI_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION 36
#define SEC_PKI_V_ERR_INVALID_EXTENSION 41
#define SEC_PKI_V_ERR_DIFFERENT_CRL_SCOPE 44
#define SEC_PKI_V_ERR_CRL_PATH_VALIDATION_ERROR 45

/* All revocation reasons of a reason-flags value. */
#define SEC_PKI_ALL_REASONS 0x807FU

/* CRL cache flags (uiCrlFlags) set at load. */
#define SEC_PKI_CRL_FLAG_DELTA_WITHOUT_NUMBER 0x80
#define SEC_PKI_CRL_FLAG_FRESHEST 0x1000

/* CRL file types. */
#define SEC_PKI_CRL_FILETYPE_PEM 1
#define SEC_PKI_CRL_FILETYPE_ASN1 2

/* ---- Store context ----------------------------------------------------------------------------------------- */

typedef int32_t (*SEC_PKI_CHECK_ISSUED_CB)(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_PKI_X509_CERT_EXTND_S* cert,
                                           SEC_PKI_X509_CERT_EXTND_S* issuer);
typedef int32_t (*SEC_PKI_CHECK_REVOCATION_CB)(SEC_PKI_X509_STORE_CTX_S* ctx);
typedef int32_t (*SEC_PKI_GET_CRL_CB)(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S** crl, X509_CRL_S** delta,
                                      SEC_PKI_X509_CERT_EXTND_S* cert, SEC_List_S* crls);
typedef int32_t (*SEC_PKI_CHECK_CRL_CB)(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S* crl);
typedef int32_t (*SEC_PKI_CERT_CRL_CB)(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S* crl,
                                       SEC_PKI_X509_CERT_EXTND_S* cert);
typedef void (*SEC_PKI_STORE_CTX_CLEANUP_CB)(SEC_PKI_X509_STORE_CTX_S* ctx);

/* The working record of one validation: zero it, SEC_PKI_X509_storeCtxInit, verify, SEC_PKI_X509_storeCtxCleanUp.
 * Borrowed: the trust store, the end entity, the peer list, the object's CRL list. Owned: the parameters, the
 * chain (one reference per entry), the CRL issuer found through the trust store. */
struct SEC_PKI_X509_STORE_CTX_S {
    SEC_PKI_STORE_S* pstStore;
    SEC_PKI_X509_CERT_EXTND_S* pstLeafCert;
    SEC_List_S* pstUntrusted;
    SEC_PKI_VERIFY_PARAM_S* pstParam;
    SEC_PKI_VERIFY_CB pfVerifyCb;
    void* pvAppData;
    void* pvObjHandle;
    SEC_PKI_CHECK_ISSUED_CB pfCheckIssued;
    SEC_PKI_CHECK_REVOCATION_CB pfCheckRevocation;
    SEC_PKI_GET_CRL_CB pfGetCrl;
    SEC_PKI_CHECK_CRL_CB pfCheckCrl;
    SEC_PKI_CERT_CRL_CB pfCertCrl;
    SEC_PKI_STORE_CTX_CLEANUP_CB pfCleanup;
    int32_t iLastUntrusted;
    SEC_List_S* pstChain;
    int32_t iErrorDepth;
    int32_t iError;
    int32_t iCrossCaPos;
    int32_t iCrlMode;
    SEC_PKI_X509_CERT_EXTND_S* pstCurrentCert;
    SEC_PKI_X509_CERT_EXTND_S* pstCurrentIssuer;
    SEC_PKI_X509_CERT_EXTND_S* pstStoreCrlIssuer;
    X509_CRL_S* pstCurrentCrl;
    X509_CRL_S* pstCurrentBaseCrl;
    SEC_PKI_X509_CERT_EXTND_S* pstCrlIssuer;
    struct SEC_PKI_X509_STORE_CTX_S* pstParent;
    int32_t iCrlScore;
    uint32_t uiCurrentReasons;
    SEC_List_S* pstObjCrlList;
    SEC_List_S* pstBaseCrlsByDepth;
    int32_t iAppError;
};

/* 0 with the record set up (errors -1, cross-CA position -1, default checks and callback, application result 1,
 * new parameters); -1 with (13, 1001) when the parameters cannot be allocated, or for a null record. */
TAMSEC_MOVRA_API int32_t SEC_PKI_X509_storeCtxInit(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_PKI_STORE_S* store,
                                                   SEC_PKI_X509_CERT_EXTND_S* leaf, SEC_List_S* untrusted);
/* Calls pfCleanup when set, drops the chain's references and the CRL issuer's, frees the parameters; null is
 * ignored. */
TAMSEC_MOVRA_API void SEC_PKI_X509_storeCtxCleanUp(SEC_PKI_X509_STORE_CTX_S* ctx);
/* 1 after inheriting the named parameter set ("default" or "IKE") into the record's parameters; 0 when unknown. */
TAMSEC_MOVRA_API int32_t SEC_PKI_X509_storeCtxSetDefault(SEC_PKI_X509_STORE_CTX_S* ctx, const char* name);
/* Replaces the verify callback (whatever is given). */
TAMSEC_MOVRA_API void SEC_PKI_X509_storeCtxSetVerify_cb(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_PKI_VERIFY_CB callback);
/* The current error; -1 for null. */
TAMSEC_MOVRA_API int32_t SEC_PKI_X509_storeCtxGetError(const SEC_PKI_X509_STORE_CTX_S* ctx);
/* The chain index of the current error; -1 for null. */
TAMSEC_MOVRA_API int32_t SEC_PKI_X509_storeCtxGetErrorDepth(const SEC_PKI_X509_STORE_CTX_S* ctx);
/* The certificate under examination (borrowed); null for null. */
TAMSEC_MOVRA_API SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_X509_storeCtxGetCurrentCert(const SEC_PKI_X509_STORE_CTX_S* ctx);
/* The chain index of the cross-CA certificate; -1 for null or none. */
TAMSEC_MOVRA_API int32_t SEC_PKI_X509_storeCtxGetCrossCaPos(const SEC_PKI_X509_STORE_CTX_S* ctx);
/* The base CRL in use for the certificate under examination (borrowed); null for null. */
TAMSEC_MOVRA_API X509_CRL_S* SEC_PKI_X509_storeCtxGetCurrentBaseCRL(const SEC_PKI_X509_STORE_CTX_S* ctx);
/* The object's connection handle; null for null and inside a CRL path validation. */
TAMSEC_MOVRA_API void* SEC_PKI_X509_storeCtxGetObjHandle(const SEC_PKI_X509_STORE_CTX_S* ctx);
/* 0 after setting the application verify result; -1 for null. */
TAMSEC_MOVRA_API int32_t SEC_PKI_X509_storeCtxSetAppError(SEC_PKI_X509_STORE_CTX_S* ctx, int32_t error);

/* ---- Chain verification ------------------------------------------------------------------------------------ */

/* 1 valid (errors possibly accepted by the callback), 0 rejected, -1 failure while forming the chain, -2 memory
 * failure or missing issuer data afterwards. The callback sees every error (ok 0) and every verified certificate,
 * top first (ok 1). */
TAMSEC_MOVRA_API int32_t SEC_PKI_X509_verifyChain(SEC_PKI_X509_STORE_CTX_S* ctx);
/* 1 when cert is issued by issuer and the issuer may sign certificates; -2 memory failure; else 0. */
TAMSEC_MOVRA_API int32_t SEC_PKI_check_issued(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_PKI_X509_CERT_EXTND_S* cert,
                                              SEC_PKI_X509_CERT_EXTND_S* issuer);
/* 1 when cert is inside its validity period at the verification time (the ends included) or the callback accepted
 * the error (9, 10, 13, 14); 0 otherwise. */
TAMSEC_MOVRA_API int32_t SEC_PKI_check_cert_time(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_PKI_X509_CERT_EXTND_S* cert);
/* A new zeroed parameter record with inheritance flags 1 (free with tamsec_free); null with (13, 1001). */
TAMSEC_MOVRA_API SEC_PKI_VERIFY_PARAM_S* SEC_PKI_verifyParamNew(void);
/* Inherits src into dest by the inheritance flags (0x01 default, 0x02 overwrite, 0x04 reset flags, 0x08 locked,
 * 0x10 once): 1; nothing done for a null argument (also 1). */
TAMSEC_MOVRA_API int32_t SEC_PKI_X509_verifyParamInherit(SEC_PKI_VERIFY_PARAM_S* dest,
                                                         const SEC_PKI_VERIFY_PARAM_S* src);
/* The candidate list cut for chain building: candidates from the first whose key usage forbids certificate
 * signing, or after the one that reached the store context's depth (counted in *counter), are released. The list,
 * or null when nothing is left (the list then freed). */
TAMSEC_MOVRA_API SEC_List_S* SEC_PKI_check_KeyUsage_list(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_List_S* candidates,
                                                         int32_t* counter);

/* ---- Object level ------------------------------------------------------------------------------------------ */

/* Validates the peer's chain (X509_CERT_S list, end entity first; the caller keeps it) with the object's verify
 * parameters, or with flags (1..1023) instead of its flags when non-zero. 0 valid: the verify result is 0, a copy of
 * the end entity becomes the peer certificate in use and enters the context's peer cache. -1 otherwise: (13, 3001)
 * arguments, (13, 3006) flags, (13, 3016) empty or uncopyable list, (13, 2006) rejected (the verify result holds the
 * code, never 0), (13, 4022). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objValidateCertChain(SEC_PKI_OBJ_S* obj, SEC_List_S* certificates, uint32_t flags);
/* 0 after storing the callback and its application data; -1 with (13, 3001) for a null object or callback. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objSetVerify(SEC_PKI_OBJ_S* obj, SEC_PKI_VERIFY_CB callback, void* appData);
/* The last validation's result (0 valid, a result code, -1 none yet); -1 with (14, 3001) for null. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetVerifyResult(SEC_PKI_OBJ_S* obj);
/* 0 with the application verify result (1 before any validation and after a success); -1 for null arguments. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetAppVerifyResult(SEC_PKI_OBJ_S* obj, int32_t* result);
/* 0 with a new copy of the peer certificate in use (X509_freeCert); -1 with (13, 3001) for null arguments, -1
 * without reason when there is none yet or the copy fails. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetPeerCertInUse(SEC_PKI_OBJ_S* obj, X509_CERT_S** cert);
/* 0 after storing the connection handle; -1 with (193, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objSetHandle(SEC_PKI_OBJ_S* obj, void* handle);
/* The connection handle; null with (194, 3001) for null. */
TAMSEC_MOVRA_API void* SEC_PKI_objGetHandle(SEC_PKI_OBJ_S* obj);

/* ---- Revocation -------------------------------------------------------------------------------------------- */

/* The revocation check of the chain (the end entity, or every certificate with CRL_CHECK_ALL): 1 or 0. */
TAMSEC_MOVRA_API int32_t SEC_PKI_check_revocation(SEC_PKI_X509_STORE_CTX_S* ctx);
/* The certificate at iErrorDepth against its CRLs until all reasons are covered or a pass adds none (then error 3
 * goes to the callback): 1 or 2 pass, 0 fail. */
TAMSEC_MOVRA_API int32_t SEC_PKI_check_cert_forCRL(SEC_PKI_X509_STORE_CTX_S* ctx);
/* The best-scoring CRL of crls for cert (ties keep the earlier) and its delta: 1 found, 0 none, -2 memory. */
TAMSEC_MOVRA_API int32_t SEC_PKI_get_crl(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S** crl, X509_CRL_S** delta,
                                         SEC_PKI_X509_CERT_EXTND_S* cert, SEC_List_S* crls);
/* The score of crl for cert (0 unusable), its issuer and the reasons it adds; -2 memory failure. */
TAMSEC_MOVRA_API int32_t SEC_PKI_getCrlScore(SEC_PKI_X509_STORE_CTX_S* ctx, SEC_PKI_X509_CERT_EXTND_S** issuer,
                                             uint32_t* reasons, X509_CRL_S* crl, SEC_PKI_X509_CERT_EXTND_S* cert);
/* The delta CRL of base in crls with valid times (score gains 0x002), or *delta untouched: 1, or -2. */
TAMSEC_MOVRA_API int32_t SEC_PKI_getDeltaCrl(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S** delta, int32_t* score,
                                             X509_CRL_S* base, SEC_PKI_X509_CERT_EXTND_S* cert, SEC_List_S* crls);
/* Validates a CRL (issuer key usage, scope, CRL path, IDP, times, signature): 1, 0 refused, -2 memory. */
TAMSEC_MOVRA_API int32_t SEC_PKI_x509_validateCRL(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S* crl);
/* The CRL's thisUpdate and nextUpdate at the verification time, with (notify 1) or without the callback: 1, 0, -2.
 * A nextUpdate that does not convert reports 16. */
TAMSEC_MOVRA_API int32_t SEC_PKI_check_crl_time(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S* crl, int32_t notify);
/* The certificate's status in the CRL: 1 not revoked, 2 removed from the CRL, 0 refused (23 revoked, 36 critical,
 * 3 a serial the CRL cannot look up). */
TAMSEC_MOVRA_API int32_t SEC_PKI_cert_crl(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S* crl,
                                          SEC_PKI_X509_CERT_EXTND_S* cert);
/* The chain certificate, from the top down, whose subject names the CRL's issuer; null (*status -2 on memory). */
TAMSEC_MOVRA_API SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_find_crl(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S* crl,
                                                             int32_t* status);
/* -2 for -2, 0x7301000E or an internal error on the ring; else value. */
TAMSEC_MOVRA_API int32_t SEC_PKI_checkMallocFailure(int32_t value);
/* A new date-time (tamsec_free) of a 15-character GeneralizedTime YYYYMMDDHHMMSSZ of a possible date; null
 * otherwise (*status -2 when out of memory). */
TAMSEC_MOVRA_API SEC_DATETIME_S* SEC_PKI_GenTimeToDateTime_ex(const SEC_AsnOcts_S* time, int32_t* status);
/* The text of a verify result code; "Unknown Error" for 0, 1, 17, negative and above 45. Never null. */
TAMSEC_MOVRA_API const char* SEC_PKI_verifyResultDescString(int32_t code);

/* ---- CRL stores -------------------------------------------------------------------------------------------- */

/* Adds the CRL of a file (type 1 PEM, 2 DER) to the context's CRL store: 0, or -1 with (90, 3001), (90, 5001),
 * (102, 5017) PEM above the limit, (102, 5003) no CRL, (102, 5005) the same CRL present, (137, 5011). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxLoadCrlFile(SEC_PKI_CTX_S* ctx, const char* fileName, uint32_t fileType);
/* With crl: adds that CRL object itself (the store owns it after success; the caller after failure); without:
 * SEC_PKI_ctxLoadCrlFile. (299, 3001) for a null context. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxLoadCrlFile_ex(SEC_PKI_CTX_S* ctx, const char* fileName, uint32_t fileType,
                                                   X509_CRL_S* crl);
/* Adds the CRL of a buffer to the context's store: 0, or -1 with (91, 3001) or the load's reasons. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxLoadCrlBuffer(SEC_PKI_CTX_S* ctx, const uint8_t* buffer, uint32_t length,
                                                  uint32_t fileType);
/* Adds the CRL of a buffer to the object's in-band CRLs: 0, or -1 with (94, 3001) or the load's reasons. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objLoadCrlBuffer(SEC_PKI_OBJ_S* obj, const uint8_t* buffer, uint32_t length,
                                                  uint32_t fileType);
/* Removes every CRL of the issuer (with that CRL number when one is given): 0, or -1 with (96, 3001), (160, 5008). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxRemoveCrl(SEC_PKI_CTX_S* ctx, SEC_NAME_S* issuer, SEC_BIGINT_S* crlNumber);
/* The same on the object's in-band CRLs: (161, 3001), (160, 5008). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objRemoveCrl(SEC_PKI_OBJ_S* obj, SEC_NAME_S* issuer, SEC_BIGINT_S* crlNumber);
/* Removes every in-band CRL: 0, or -1 with (162, 3001), (162, 5010) none. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objRemoveAllCrl(SEC_PKI_OBJ_S* obj);
/* 0 and copies of the context's CRLs, newest first (free with X509CRL_free, then the list record); -1 with
 * (107, 3001), (107, 5010), (107, 1001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetAllCRL(SEC_PKI_CTX_S* ctx, SEC_List_S** crls);
/* The same for the object's in-band CRLs: (159, ...). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetAllCRL(SEC_PKI_OBJ_S* obj, SEC_List_S** crls);
/* A copy of the base CRL of the context's store that applies to cert; null with (186, 3001), (186, 5012) none
 * stored, (186, 5013) none applies, (186, 3029), (186, 5009). */
TAMSEC_MOVRA_API X509_CRL_S* SEC_PKI_ctxGetBaseCRLbyCert(SEC_PKI_CTX_S* ctx, X509_CERT_S* cert);
/* The delta CRL: (188, ...), 5014 none. */
TAMSEC_MOVRA_API X509_CRL_S* SEC_PKI_ctxGetDeltaCRLbyCert(SEC_PKI_CTX_S* ctx, X509_CERT_S* cert);
/* The base CRL from the store of the object's context: (191, ...). */
TAMSEC_MOVRA_API X509_CRL_S* SEC_PKI_objGetCtxBaseCRLbyCert(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert);
/* The delta CRL from the store of the object's context: (189, ...). */
TAMSEC_MOVRA_API X509_CRL_S* SEC_PKI_objGetCtxDeltaCRLbyCert(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert);
/* The base CRL from the object's in-band CRLs: (190, ...). */
TAMSEC_MOVRA_API X509_CRL_S* SEC_PKI_objGetBaseCRLbyCert(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert);
/* The delta CRL from the object's in-band CRLs: (192, ...). */
TAMSEC_MOVRA_API X509_CRL_S* SEC_PKI_objGetDeltaCRLbyCert(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert);
/* The best score of a CRL of crls for cert (0 none) and *crl the chosen one (borrowed); -2 with (187, 1001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_get_cert_crl(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S** crl,
                                              SEC_PKI_X509_CERT_EXTND_S* cert, SEC_List_S* crls);
/* 0 when a delta CRL for cert was chosen (*crl, borrowed), else -1 ((185, 5015/5016/1001) on memory). */
TAMSEC_MOVRA_API int32_t SEC_PKI_get_cert_delta_crl(SEC_PKI_X509_STORE_CTX_S* ctx, X509_CRL_S** crl,
                                                    SEC_PKI_X509_CERT_EXTND_S* cert, SEC_List_S* crls);
/* Frees every CRL of the list and the list; null is ignored. */
TAMSEC_MOVRA_API void SEC_PKI_freeCRLStore(SEC_List_S* crls);

#ifdef __cplusplus
}
#endif

#endif
