#ifndef TAMSEC_SEC_PKI_CTX_H
#define TAMSEC_SEC_PKI_CTX_H
/*
 * The PKI library's store layer: library start-up, the one-way switch to multithreaded use, PKI contexts (the
 * shared configuration of one security user: trust store, local and pre-shared certificates, peer cache, verify
 * parameters, options) and PKI objects (one per connection, a snapshot of their context kept in step by
 * SEC_PKI_objSyncWithContext), their names, options and verify parameters, and the lock model.
 *
 * Calling order: SEC_PKI_libraryInit once; SEC_PKI_enable_multithread before the first context for multithreaded
 * use; SEC_PKI_ctxNew; SEC_PKI_objNew per connection; SEC_PKI_objFree and SEC_PKI_ctxFree in either order (the
 * context lives until its last reference goes); SEC_PKI_thread_cleanup in each thread before it ends.
 *
 * Every exported SEC_PKI_ function clears the calling thread's error ring first (and gives up with -1 or null,
 * nothing pushed, when it cannot) and pushes (function code << 16) | reason on failure (sec_pki_error.h).
 * With multithreading on, each context owns nine read-write locks, taken in the fixed order of the lock table;
 * a lock call that fails makes the operation fail (-1). Objects have no locks: one object is used by one thread
 * at a time.
 */
#include <stdint.h>

#include "sec_list.h"
#include "sec_pkey.h"
#include "sec_sys.h"
#include "sec_x509.h"
#include "tamsec_osal.h"

#ifndef TAMSEC_MOVRA_API
#define TAMSEC_MOVRA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Lock table -------------------------------------------------------------------------------------------- */

#define SEC_PKI_LOCK_CTX 0          /* reference count and lifetime; held through the set-up of a new object */
#define SEC_PKI_LOCK_VERIFY_PARAM 1 /* the context's verify parameters */
#define SEC_PKI_LOCK_LOCAL_STORE 2  /* the local store and the references objects share with it */
#define SEC_PKI_LOCK_TRUST_CA 3     /* the trusted CAs of the trust store */
#define SEC_PKI_LOCK_CROSS_CA 4     /* the cross-CA list of the trust store */
#define SEC_PKI_LOCK_CRL 5          /* the CRL list of the trust store; objects' in-band CRLs while released */
#define SEC_PKI_LOCK_OPTIONS 6      /* the context's options word */
#define SEC_PKI_LOCK_PEER_CACHE 7   /* the peer cache and its capacity */
#define SEC_PKI_LOCK_PRESHARED 8    /* the pre-shared store and the references objects share with it */
#define SEC_PKI_LOCK_COUNT 9

#define SEC_PKI_LOCK_READ 1
#define SEC_PKI_LOCK_WRITE 2
#define SEC_PKI_LOCK_RELEASE 3

/* Options bit read by the certificate-and-key loaders: private keys are not loaded. */
#define SEC_PKI_IGNORE_PVT_KEY 0x1

/* Synchronisation flags of SEC_PKI_objSyncWithContext (any combination of 1..31). */
#define SEC_PKI_SYNC_DFLT_LOCAL_CERT 0x01
#define SEC_PKI_SYNC_VERIFY_PARAM 0x02
#define SEC_PKI_SYNC_LOCAL_CERT_LIST 0x04
#define SEC_PKI_SYNC_DFLT_PRESHARED_CERT 0x08
#define SEC_PKI_SYNC_PRESHARED_CERT_LIST 0x10

/* Verify flags (values 1..1023). */
#define SEC_PKI_VERIFY_FLAG_USE_TIME 0x001
#define SEC_PKI_VERIFY_FLAG_CRL_CHECK 0x002
#define SEC_PKI_VERIFY_FLAG_CRL_CHECK_ALL 0x004
#define SEC_PKI_VERIFY_FLAG_USE_DELTAS 0x008
#define SEC_PKI_VERIFY_FLAG_CRL_CHECK_CROSS_CA 0x010
#define SEC_PKI_VERIFY_FLAG_IGNORE_CRITICAL 0x040
#define SEC_PKI_VERIFY_FLAG_CROSS_CA 0x080
#define SEC_PKI_VERIFY_FLAG_EXTENDED_CRL 0x100
#define SEC_PKI_VERIFY_FLAG_INBAND_CRL 0x200
#define SEC_PKI_VERIFY_FLAG_ALL 0x3FF

/* Reasons of the context and object functions (texts through SEC_PKI_get_error_string). */
#define SEC_PKI_ERR_CREATE_LOCAL_STORE 2001
#define SEC_PKI_ERR_NAME_NOT_SET 2002
#define SEC_PKI_ERR_BUFFER_TOO_SMALL 2003
#define SEC_PKI_ERR_DEPTH_NOT_SET 2008
#define SEC_PKI_ERR_COPY_LOCAL_STORE 2009
#define SEC_PKI_ERR_COPY_PRESHARED_LIST 2010
#define SEC_PKI_ERR_INVALID_ARGS 3001
#define SEC_PKI_ERR_INVALID_TIME 3002
#define SEC_PKI_ERR_NO_FLAG_SET 3003
#define SEC_PKI_ERR_TIME_NOT_SET 3004
#define SEC_PKI_ERR_CREATE_LOCK 3005
#define SEC_PKI_ERR_INVALID_FLAG 3006

/* ---- Records ----------------------------------------------------------------------------------------------- */

/* Extended certificate (a reference-counted certificate with cached values); defined with its own functions. */
typedef struct SEC_PKI_X509_CERT_EXTND_S SEC_PKI_X509_CERT_EXTND_S;
/* The trusted-CA tree and map of a trust store; defined with the trust store's functions. */
typedef struct SEC_PKI_CA_STORE_S SEC_PKI_CA_STORE_S;

/* One local identity: certificate and key (one reference each), an owned URL copy, the SHA-1 fingerprint. */
typedef struct {
    SEC_PKI_X509_CERT_EXTND_S* pstExtndCert;
    SEC_PKEY_S* pstPrivKey;
    uint8_t* pucURL;
    uint32_t uiURLLen;
    uint8_t aucCertHash[20];
} SEC_PKI_CERT_KEY_URL_S;

/* Local store: the default entry (all zero when none) and further entries (null until the first). */
typedef struct {
    SEC_PKI_CERT_KEY_URL_S stDfltCertKeyURL;
    SEC_List_S* pstCertKeyURLList;
} SEC_PKI_LOCAL_STORE_S;

/* One pre-shared peer certificate (one reference) and its SHA-1 fingerprint. */
typedef struct {
    SEC_PKI_X509_CERT_EXTND_S* pstExtndCert;
    uint8_t aucCertHash[20];
} SEC_PKI_PRESHARED_CERT_S;

/* Pre-shared store: the default certificate (none while pstExtndCert is null) and further ones (null until the
 * first). */
typedef struct {
    SEC_PKI_PRESHARED_CERT_S stDfltPreSharedCert;
    SEC_List_S* pstPreSharedCertList;
} SEC_PKI_PRESHARED_STORE_S;

/* Trust store: trusted CAs, cross-CA certificates, CRLs. */
typedef struct {
    SEC_PKI_CA_STORE_S* pstCAStore;
    SEC_List_S* pstCrossCAList;
    SEC_List_S* pstCrlList;
} SEC_PKI_STORE_S;

/* Verify parameters: a set name (zero in contexts and objects), the verification time (unset while its year is
 * 0), verify flags, inheritance flags, depth (-1 unset) and purpose (0 none). Copied as a whole. */
typedef struct {
    char acName[20];
    SEC_DATETIME_S stVerifyTime;
    uint32_t uiFlags;
    uint32_t uiInheritFlags;
    int32_t iDepth;
    int32_t iPurpose;
} SEC_PKI_VERIFY_PARAM_S;

/* PKI context; created by SEC_PKI_ctxNew, never written by callers. */
typedef struct {
    TAMSEC_RWLOCK_HANDLE apvLocks[SEC_PKI_LOCK_COUNT];
    uint8_t* pcName;
    uint32_t uiNameLen;
    int32_t iOptions;
    SEC_PKI_LOCAL_STORE_S* pstLocalStore;
    SEC_PKI_VERIFY_PARAM_S stVerifyParam;
    SEC_PKI_STORE_S* pstStore;
    SEC_PKI_PRESHARED_STORE_S* pstPreSharedStore;
    SEC_List_S* pstPeerCache;
    int32_t iPeerCacheSize;
    int32_t iRefCount;
} SEC_PKI_CTX_S;

/* The store context of one validation (sec_pki_verify.h). */
typedef struct SEC_PKI_X509_STORE_CTX_S SEC_PKI_X509_STORE_CTX_S;

/* Verify callback: ok 0 after an error was recorded in the store context (non-zero accepts it and validation goes
 * on), ok 1 after a certificate passed its signature and time checks (zero stops); the application data given
 * with the callback. */
typedef int32_t (*SEC_PKI_VERIFY_CB)(int32_t ok, SEC_PKI_X509_STORE_CTX_S* storeContext, void* appData);

/* PKI object; created by SEC_PKI_objNew, never written by callers. */
typedef struct {
    SEC_PKI_CTX_S* pstCtx;
    uint8_t* pcName;
    uint32_t uiNameLen;
    int32_t iOptions;
    SEC_PKI_LOCAL_STORE_S* pstLocalStore;
    SEC_PKI_VERIFY_PARAM_S stVerifyParam;
    X509_CERT_S* pstLocalCertInUse;
    SEC_List_S* pstInbandCrlList;
    SEC_PKI_PRESHARED_STORE_S* pstPreSharedStore;
    int32_t iVerifyResult;
    X509_CERT_S* pstPeerCertInUse;
    void* pvVerifyAppData;
    void* pvConnHandle;
    SEC_PKI_VERIFY_CB pfVerifyCb;
    int32_t iAppVerifyResult;
} SEC_PKI_OBJ_S;

/* ---- Library ----------------------------------------------------------------------------------------------- */

/* Registers the PKI error texts (row "PKI", 1000..9999) once, under the library-wide initialisation lock. 0, or
 * -1 when that lock cannot be taken. */
TAMSEC_MOVRA_API int32_t SEC_PKI_libraryInit(void);
/* SEC_PKI_libraryInit without the lock; 0. */
TAMSEC_MOVRA_API int32_t SEC_PKI_libraryInit_int(void);
/* Nothing to undo: the registration stays. */
TAMSEC_MOVRA_API void SEC_PKI_libraryFini(void);
/* Nothing to undo: the registration stays. */
TAMSEC_MOVRA_API void SEC_PKI_libraryFini_int(void);
/* Switches the library to multithreaded use, once and for good (the error-ring and log locks are made): call it
 * before the first context. 0 (also when already on), or -1. */
TAMSEC_MOVRA_API int32_t SEC_PKI_enable_multithread(void);
/* SEC_PKI_enable_multithread without the initialisation lock. */
TAMSEC_MOVRA_API int32_t SEC_PKI_enable_multithread_int(void);
/* Does nothing: multithreading stays on. */
TAMSEC_MOVRA_API void SEC_PKI_free_multithread(void);
/* Does nothing: multithreading stays on. */
TAMSEC_MOVRA_API void SEC_PKI_free_multithread_int(void);

/* With multithreading on: count new read-write locks (all or none: -1 leaves them null); otherwise nothing. 0 or
 * -1. */
TAMSEC_MOVRA_API int32_t SEC_PKI_lock_create(TAMSEC_RWLOCK_HANDLE* locks, uint32_t count);
/* With multithreading on: destroys the count locks and nulls them; otherwise nothing. */
TAMSEC_MOVRA_API void SEC_PKI_lock_free(TAMSEC_RWLOCK_HANDLE* locks, uint32_t count);
/* Takes lock index for reading (mode 1) or writing (2), or releases it (3); other modes do nothing. Without
 * multithreading, or for a context made before it (no locks), nothing is done. 0, or -1 (logged) when the lock
 * call fails or index is not below count: the caller must then give up the operation. */
TAMSEC_MOVRA_API int32_t SEC_PKI_lock_handler(TAMSEC_RWLOCK_HANDLE* locks, uint32_t count, uint32_t mode,
                                              uint32_t index);

/* ---- Contexts ---------------------------------------------------------------------------------------------- */

/* A new context (reference count 1, empty stores, depth -1, peer cache capacity 10, nine locks with
 * multithreading on), or null (pushed with code 11: 1001 memory, 3005 locks, 2001 local store). */
TAMSEC_MOVRA_API SEC_PKI_CTX_S* SEC_PKI_ctxNew(void);
/* Drops the caller's reference; the last reference (this or the last object's) frees the context and everything
 * it owns, each store under its lock. Null is ignored. */
TAMSEC_MOVRA_API void SEC_PKI_ctxFree(SEC_PKI_CTX_S* context);
/* Drops one reference of the context *holder; the last one frees it and nulls *holder. Null is ignored. */
TAMSEC_MOVRA_API void SEC_PKI_freeContextattribute(SEC_PKI_CTX_S** holder);
/* Sets the name (1 to 256 bytes, any values, copied). 0, or -1 with (11, 3001) for bad arguments, (11, 1001)
 * when memory is short (the context is then without a name). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxSetName(SEC_PKI_CTX_S* context, const uint8_t* name, uint32_t length);
/* Copies the name (no terminator) into buffer; *length receives the name length first. 0, or -1 with (11, 3001)
 * for bad arguments, (11, 2002) without a name, (11, 2003) when bufferLength is smaller than the name. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetName(const SEC_PKI_CTX_S* context, uint8_t* buffer, uint32_t bufferLength,
                                            uint32_t* length);
/* Stores the options word under the options lock; objects made later take it. 0, or -1 with (293, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxSetOptions(SEC_PKI_CTX_S* context, int32_t options);
/* Reads the options word under the options lock. 0, or -1 with (294, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetOptions(SEC_PKI_CTX_S* context, int32_t* options);

/* ---- Objects ----------------------------------------------------------------------------------------------- */

/* A new object of the context (one more context reference), a snapshot of the context's local and pre-shared
 * stores, verify parameters and options; verify result -1, application verify result 1. Null with (12, 3001)
 * for a null context, (12, 1001) memory, (203, 2001/1001/2009/2010) for a failed set-up step. */
TAMSEC_MOVRA_API SEC_PKI_OBJ_S* SEC_PKI_objNew(SEC_PKI_CTX_S* context);
/* Brings the object up to date with its context: 0x01/0x04 local store, 0x08/0x10 pre-shared store, 0x02 verify
 * parameters (overwritten whole). 0, or -1 with (158, 3001) for a null object, flags outside 1..31 or an object
 * without context; a failed step leaves earlier steps applied. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objSyncWithContext(SEC_PKI_OBJ_S* object, uint32_t flags);
/* Frees the object and what it owns and drops its context reference (freeing the context when it was the last).
 * Null is ignored. */
TAMSEC_MOVRA_API void SEC_PKI_objFree(SEC_PKI_OBJ_S* object);
/* As SEC_PKI_ctxSetName, with function code 12. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objSetName(SEC_PKI_OBJ_S* object, const uint8_t* name, uint32_t length);
/* As SEC_PKI_ctxGetName, with function code 12. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetName(const SEC_PKI_OBJ_S* object, uint8_t* buffer, uint32_t bufferLength,
                                            uint32_t* length);
/* Stores the object's options word. 0, or -1 with (295, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objSetOptions(SEC_PKI_OBJ_S* object, int32_t options);
/* Reads the object's options word. 0, or -1 with (296, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetOptions(const SEC_PKI_OBJ_S* object, int32_t* options);

/* ---- Verify parameters ------------------------------------------------------------------------------------- */

/* ORs flags (1..1023) into the context's verify flags under lock 1. 0, or -1 with (1, 3001) null context,
 * (1, 3006) flags outside 1..1023. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxSetVerifyParam(SEC_PKI_CTX_S* context, uint32_t flags);
/* Clears flags (1..1023) from the context's verify flags under lock 1. 0, or -1 with (2, 3001), (2, 3006). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxClearVerifyParam(SEC_PKI_CTX_S* context, uint32_t flags);
/* *flags = the context's verify flags. 0, or -1 with (3, 3001) null argument, (3, 3003) no flag set. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetVerifyParam(SEC_PKI_CTX_S* context, uint32_t* flags);
/* Sets the context's verification time after checking it (an X.509 Time must be made of it). 0, or -1 with
 * (4, 3001) null argument, (4, 3002) invalid time. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxSetTime(SEC_PKI_CTX_S* context, const SEC_DATETIME_S* time);
/* *time = a new copy of the context's verification time (tamsec_free). 0, or -1 with (5, 3001), (5, 3004) time
 * not set, (5, 1001) memory. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetTime(SEC_PKI_CTX_S* context, SEC_DATETIME_S** time);
/* Sets the context's verify depth (0 to 65535) under lock 1. 0, or -1 with (86, 3001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxSetVerifyDepth(SEC_PKI_CTX_S* context, uint32_t depth);
/* *depth = the context's verify depth. 0, or -1 with (87, 3001), (87, 2008) depth not set. */
TAMSEC_MOVRA_API int32_t SEC_PKI_ctxGetVerifyDepth(SEC_PKI_CTX_S* context, int32_t* depth);
/* As SEC_PKI_ctxSetVerifyParam on the object (code 6, no lock). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objSetVerifyParam(SEC_PKI_OBJ_S* object, uint32_t flags);
/* As SEC_PKI_ctxClearVerifyParam on the object (code 7, no lock). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objClearVerifyParam(SEC_PKI_OBJ_S* object, uint32_t flags);
/* As SEC_PKI_ctxGetVerifyParam on the object (code 8). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetVerifyParam(const SEC_PKI_OBJ_S* object, uint32_t* flags);
/* As SEC_PKI_ctxSetTime on the object (code 9). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objSetTime(SEC_PKI_OBJ_S* object, const SEC_DATETIME_S* time);
/* As SEC_PKI_ctxGetTime on the object (code 10). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetTime(const SEC_PKI_OBJ_S* object, SEC_DATETIME_S** time);
/* Sets the object's verify depth (0 to 2^31 - 1). 0, or -1 with (88, 3001) null object or negative depth. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objSetVerifyDepth(SEC_PKI_OBJ_S* object, int32_t depth);
/* *depth = the object's verify depth. 0, or -1 with (89, 3001), (89, 2008). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetVerifyDepth(const SEC_PKI_OBJ_S* object, int32_t* depth);
/* Copies the whole record; nulls are ignored. */
TAMSEC_MOVRA_API void SEC_PKI_copyVerifyParam(SEC_PKI_VERIFY_PARAM_S* destination,
                                              const SEC_PKI_VERIFY_PARAM_S* source);
/* 0 when every field of the date-time lies in its calendar range (month 1 to 12, a day of that month, hour,
 * minute and second) and an X.509 Time can be made of it (UTCTime before 2050, GeneralizedTime from 2050), else
 * -1 (also for null). */
TAMSEC_MOVRA_API int32_t SEC_PKI_checkTime(const SEC_DATETIME_S* time);
/* Copies the 12 bytes of time into the record's verification time; nulls are ignored. */
TAMSEC_MOVRA_API void SEC_PKI_setTime(SEC_PKI_VERIFY_PARAM_S* param, const SEC_DATETIME_S* time);
/* 0 when the record's verification time is set (year not 0), else -1. */
TAMSEC_MOVRA_API int32_t SEC_PKI_checkTimeIsSet(SEC_PKI_VERIFY_PARAM_S param);

#ifdef __cplusplus
}
#endif

#endif
