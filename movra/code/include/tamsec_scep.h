#ifndef TAMSEC_SCEP_CLIENT_H
#define TAMSEC_SCEP_CLIENT_H
/*
 * The SCEP client: an object per CA that builds GetCACaps, GetCACert, GetNextCACert, PKCSReq, GetCertInitial,
 * GetCert and GetCRL requests, hands each request text to the application's send callback under the
 * application's request id, and opens the answer the application hands back (TAMSEC_SCEP_ObjClientHandleResp)
 * into a response record. The library opens no connection.
 *
 * Public operations return 0 or -1 (null for TAMSEC_SCEP_ObjNew). Each first clears the thread's error ring and
 * requires TAMSEC_SCEP_Library_Init; each failing step pushes (function number << 16) | code (codes 55001-55004,
 * 56001-56103, texts by TAMSEC_SCEP_get_error_string). A lock that cannot be taken fails the operation.
 * Challenge passwords, private keys and key file buffers are wiped and never logged.
 *
 * The request store of outstanding requests (TAMSEC_SCEP_insertReqData ...) is process-wide: a request id must be
 * unique across all objects while its request is outstanding.
 */
#include <stdint.h>

#include "sec_crl.h"
#include "sec_list.h"
#include "sec_name.h"
#include "sec_pkcs10.h"
#include "sec_pkcs7.h"
#include "sec_pkey.h"
#include "sec_pki_extnd.h"
#include "sec_x509.h"
#include "tamsec_map.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Codes ---------------------------------------------------------------------------------------------------- */

#define TAMSEC_SCEP_ERR_MALLOC 55001U
#define TAMSEC_SCEP_ERR_MEMCPY 55002U
#define TAMSEC_SCEP_ERR_STRNCPY 55003U
#define TAMSEC_SCEP_ERR_SNPRINTF 55004U
/* 56001 + n - 1 is the n-th code of the list in TAMSEC_SCEP_get_error_string's table. */
#define TAMSEC_SCEP_ERR_INVALID_ARGS 56001U

#define TAMSEC_SCEP_ENABLE_MULTITHREAD 1

/* Request types. */
#define TAMSEC_SCEP_REQ_GETCRL 1U
#define TAMSEC_SCEP_REQ_GETCERT 2U
#define TAMSEC_SCEP_REQ_ENROLL 3U
#define TAMSEC_SCEP_REQ_GETCACERT 4U
#define TAMSEC_SCEP_REQ_GETCACAPS 5U
#define TAMSEC_SCEP_REQ_GETNEXTCA 6U

/* Response kinds. */
#define TAMSEC_SCEP_RESP_CRL 1U
#define TAMSEC_SCEP_RESP_CERT 2U
#define TAMSEC_SCEP_RESP_CA_CERT 3U
#define TAMSEC_SCEP_RESP_CA_RA_CERTS 4U
#define TAMSEC_SCEP_RESP_CA_CAPS 5U
#define TAMSEC_SCEP_RESP_PENDING 6U
#define TAMSEC_SCEP_RESP_CERT_LIST 7U

/* Options. */
#define TAMSEC_SCEP_OPT_SCEP_EXTN_REQ 1U
#define TAMSEC_SCEP_OPT_ALL_CERTS 2U
#define TAMSEC_SCEP_OPT_EXTRA_CA_CERTS 4U

#define TAMSEC_SCEP_TID_SIZE 132
#define TAMSEC_SCEP_NONCE_SIZE 16
#define TAMSEC_SCEP_DEBUG_BUF_SIZE 13312
#define TAMSEC_SCEP_URL_BUF_SIZE 8192
#define TAMSEC_SCEP_STRING_POS_SIZE 2

/* ---- Records -------------------------------------------------------------------------------------------------- */

typedef struct TAMSEC_SCEP_OBJ_S TAMSEC_SCEP_OBJ_S;
typedef struct TAMSEC_SCEP_TRANSPORT_S TAMSEC_SCEP_TRANSPORT_S;

/* The send callback: (user data, request id, NUL-terminated request text (borrowed until the next request of the
 * object), its length, 1, the transport record) -> 0 when handed over. */
typedef int32_t (*TAMSEC_SCEP_SEND_CB)(void* userData, uint32_t requestId, const char* text, uint32_t length,
                                       uint32_t constant, TAMSEC_SCEP_TRANSPORT_S* transport);
/* The debug callback: (object, text, length with the NUL, 0, user data); the result is ignored. */
typedef int32_t (*TAMSEC_SCEP_DEBUG_MSG_CB)(TAMSEC_SCEP_OBJ_S* object, const char* text, uint32_t length,
                                            uint32_t zero, void* userData);
/* The fingerprint callback: (object, request id, CA certificate, user data) -> 0 accepts the CA. */
typedef int32_t (*TAMSEC_SCEP_FINGERPRINT_CB)(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId, X509_CERT_S* caCert,
                                              void* userData);
/* The extra-certificates callback: (object, list of X509_CERT_S that the callback now owns, user data). */
typedef void (*TAMSEC_SCEP_EXTRA_CERTS_CB)(TAMSEC_SCEP_OBJ_S* object, SEC_List_S* extraCerts, void* userData);

/* The application's transport record; it must outlive the object. */
struct TAMSEC_SCEP_TRANSPORT_S {
    uintptr_t reserved; /* not read by the library */
    void* userData;
    TAMSEC_SCEP_SEND_CB sendCb;
};

/* One outstanding request. */
typedef struct {
    uint32_t reqType;
    char acTransId[TAMSEC_SCEP_TID_SIZE];
    uint8_t aucSenderNonce[TAMSEC_SCEP_NONCE_SIZE];
} TAMSEC_SCEP_REQ_DATA_S;

/* The result of a response: kind, request type, failInfo (5 unless a CertRep failed) and data (free with
 * TAMSEC_SCEP_FreeRespMsg). */
typedef struct {
    uint32_t respKind;
    uint32_t reqType;
    uint32_t failInfo;
    void* data;
} TAMSEC_SCEP_RESP_S;

/* The data of kinds 3 and 4: the RA certificates (null for kind 3) and the CA certificate. */
typedef struct {
    SEC_List_S* raCerts;
    X509_CERT_S* caCert;
} TAMSEC_SCEP_CA_RESP_S;

/* Input of TAMSEC_SCEP_ObjLoadCARACert: RA certificates (null or empty allowed) and the CA certificate. */
typedef struct {
    SEC_List_S* raCerts;
    X509_CERT_S* caCert;
} TAMSEC_SCEP_CA_RA_CERTS_S;

/* A CA fingerprint (16 or 20 bytes: MD5 or SHA-1 of the CA certificate's DER). */
typedef struct {
    uint8_t aucFingerPrint[64];
    uint32_t uiLength;
} TAMSEC_SCEP_FINGERPRINT_S;

/* The client certificate and key. */
typedef struct {
    SEC_PKI_X509_CERT_EXTND_S* pstCert;
    SEC_PKEY_S* pstPrivatekey;
} TAMSEC_SCEP_CERT_KEY_S;

/* Files of TAMSEC_SCEP_ObjLoadClientCertKeyFile (types 1 PEM, 2 DER, 4 PKCS#12). */
typedef struct {
    const char* certFile;
    uint32_t certType;
    const uint8_t* certPassword;
    uint32_t certPasswordLength;
    const char* keyFile;
    uint32_t keyType;
    const uint8_t* keyPassword;
    uint32_t keyPasswordLength;
} TAMSEC_SCEP_CERT_KEY_FILE_S;

/* Buffers of TAMSEC_SCEP_ObjLoadClientCertKeyBuf. */
typedef struct {
    const uint8_t* certBuffer;
    uint32_t certLength;
    uint32_t certType;
    const uint8_t* certPassword;
    uint32_t certPasswordLength;
    const uint8_t* keyBuffer;
    uint32_t keyLength;
    uint32_t keyType;
    const uint8_t* keyPassword;
    uint32_t keyPasswordLength;
} TAMSEC_SCEP_CERT_KEY_BUF_S;

/* Input of an enrolment. */
typedef struct {
    SEC_NAME_S* subject;
    SEC_PKEY_S* publicKey;
    SEC_PKEY_S* privateKey;
    SEC_List_S* extensions; /* SEC_EXTN_S, optional */
    uint32_t keyUsage;      /* below 512, 0 none */
    uint32_t extKeyUsage;   /* flags 1..32, at most 63, 0 none */
    uint32_t extKeyUsageCritical;
    const uint8_t* challengePassword;
    uint32_t challengePasswordLength;
} TAMSEC_SCEP_ENROLL_REQ_S;

/* The enrolment object: the transaction id and a copy of the subject; the input of polling. */
typedef struct {
    char acTransId[TAMSEC_SCEP_TID_SIZE];
    SEC_NAME_S* subject;
} TAMSEC_SCEP_ENROLL_CERT_OBJ_S;

/* The client object (created and freed by the library). */
struct TAMSEC_SCEP_OBJ_S {
    TAMSEC_SCEP_CERT_KEY_S stCertKey;
    uint32_t reqIdCount;
    uint32_t reqIdCapacity;
    uint32_t* reqIds;
    uint32_t digestAlg;
    uint32_t cipherAlg;
    uint8_t aucFingerPrint[64];
    uint32_t fingerPrintLength;
    TAMSEC_SCEP_FINGERPRINT_CB fingerPrintCb;
    void* fingerPrintUserData;
    X509_CERT_S* raSignCert;
    X509_CERT_S* raEncCert;
    X509_CERT_S* caCert;
    uint32_t maxCaRaCerts;
    TAMSEC_SCEP_EXTRA_CERTS_CB extraCertsCb;
    void* extraCertsUserData;
    char acCertDesc[4][228]; /* 128-byte serial text, then 100-byte label-and-name text */
    char acDigestDesc[30];
    char acCipherDesc[70];
    TAMSEC_SCEP_DEBUG_MSG_CB debugCb;
    void* debugUserData;
    char* reqDebugBuf;
    char* respDebugBuf;
    TAMSEC_SCEP_TRANSPORT_S* transport;
    char* urlBuf;
    uint32_t urlBufSize;
    void* locks[2]; /* 0 request ids, 1 debug callback */
    uint32_t options;
};

/* ---- Key map store (process-wide) ----------------------------------------------------------------------------- */

/* Stores a copy of the record and value under the id: 0; 0xFFFFFFFF with (20, 56001) null record, (20, 55001)
 * memory, (20, 56031) store full (524,256 requests), (20, 56027) duplicate id. */
TAMSEC_MOVRA_API uint32_t TAMSEC_SCEP_insertReqData(uint32_t requestId, const TAMSEC_SCEP_REQ_DATA_S* record,
                                                    void* value);
/* Copies the record (and the value when asked): 0; 0xFFFFFFFF with (22, 56029) no store, (22, 56028) unknown id. */
TAMSEC_MOVRA_API uint32_t TAMSEC_SCEP_getReqData(uint32_t requestId, TAMSEC_SCEP_REQ_DATA_S* out, void** value);
/* Removes the id: 0; 0xFFFFFFFF with (21, 56029) no store, (21, 56028) unknown id. */
TAMSEC_MOVRA_API uint32_t TAMSEC_SCEP_removeReqData(uint32_t requestId);
/* Deletes the whole store; the next insertion makes a new one. */
TAMSEC_MOVRA_API void TAMSEC_SCEP_deleteAllReqData(void);
/* Sets the store's free function for values: 0; 0xFFFFFFFF with (24, 56029) while there is no store. */
TAMSEC_MOVRA_API uint32_t TAMSEC_SCEP_setFreeDataFunc(TAMSEC_MAP_FREE_FUNC function);
/* Test and inspection seam: the store's map (null while there is none). Not locked. */
TAMSEC_MOVRA_API TAMSEC_MAP_S* TAMSEC_SCEP_getStoreMap(void);

/* ---- Library and object --------------------------------------------------------------------------------------- */

/* 0 once the library is initialised (multithread always on, error texts registered); a second call changes
 * nothing. */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_Library_Init(void);
/* 0; changes nothing. */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_Library_Fini(void);
/* 0 when initialised, -1 otherwise; pushes nothing. */
TAMSEC_MOVRA_API int32_t TAMSEC_isScepLibInitialized(void);
/* The text of a code (the low 16 bits count); "Unknown" outside the table. Needs no initialisation. */
TAMSEC_MOVRA_API const char* TAMSEC_SCEP_get_error_string(uint32_t code, uint32_t argument);

/* A new object over the transport record (required); null on failure. Free with TAMSEC_SCEP_ObjFree. */
TAMSEC_MOVRA_API TAMSEC_SCEP_OBJ_S* TAMSEC_SCEP_ObjNew(TAMSEC_SCEP_TRANSPORT_S* transport);
/* Frees the object, its certificates and key, and forgets its outstanding requests. */
TAMSEC_MOVRA_API void TAMSEC_SCEP_ObjFree(TAMSEC_SCEP_OBJ_S* object);
/* Digest 40, 41, 43, 45 (56002) and cipher 2, 3, 15 (56003). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjSetAlgo(TAMSEC_SCEP_OBJ_S* object, uint32_t digest, uint32_t cipher);
/* The algorithms set (0 while unset). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjGetAlgo(TAMSEC_SCEP_OBJ_S* object, uint32_t* digest, uint32_t* cipher);
/* A 16- or 20-byte CA fingerprint (56001 otherwise). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjSetFingerPrint(TAMSEC_SCEP_OBJ_S* object,
                                                       const TAMSEC_SCEP_FINGERPRINT_S* fingerPrint);
/* The fingerprint set (56001 when none). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjGetFingerPrint(TAMSEC_SCEP_OBJ_S* object,
                                                       TAMSEC_SCEP_FINGERPRINT_S* fingerPrint);
/* The callback that approves a CA whose fingerprint does not match. */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjSetFingerPrintCB(TAMSEC_SCEP_OBJ_S* object,
                                                         TAMSEC_SCEP_FINGERPRINT_CB callback, void* userData);
/* The callback that receives the extra certificates of a long CA/RA answer (option 4). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjSetExtraCertsCB(TAMSEC_SCEP_OBJ_S* object,
                                                        TAMSEC_SCEP_EXTRA_CERTS_CB callback, void* userData);
/* The debug callback that objects created afterwards copy. */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_setDebugMsgCB(TAMSEC_SCEP_DEBUG_MSG_CB callback, void* userData);
/* The object's debug callback. */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjSetDebugMsgCB(TAMSEC_SCEP_OBJ_S* object, TAMSEC_SCEP_DEBUG_MSG_CB callback,
                                                      void* userData);
/* ORs option bits (value 1 to 4). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjSetOptions(TAMSEC_SCEP_OBJ_S* object, uint32_t value);
/* Clears option bits (value 1 to 4). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjClearOptions(TAMSEC_SCEP_OBJ_S* object, uint32_t value);
/* The most certificates of a CA/RA answer under option 4 (not 0, not 0xFFFFFFFF); 1000 at creation. */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjSetMaxRACACerts(TAMSEC_SCEP_OBJ_S* object, uint32_t count);

/* Appends an id to the object's list (doubling it): 0, -1 (34, 55001). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjInsertReqId(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId);
/* Removes an id keeping the order of the others: 0, -1 when absent ((35, 56048) pushed). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjDeleteReqId(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId);
/* 0 and *index (may be null) when the id is listed; -1 with (35, 56048) otherwise. */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjSearchReqId(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId, uint32_t* index);

/* ---- CA operations -------------------------------------------------------------------------------------------- */

/* Sends GetCACaps with the CA identifier (optional, below 256 bytes, percent-encoded). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjClientDoGetCACapsReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                                             const uint8_t* caIdent, uint32_t caIdentLength);
/* Sends GetCACert with the CA identifier (percent-encoded). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjClientDoGetCAReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                                         const uint8_t* caIdent, uint32_t caIdentLength);
/* Sends GetNextCACert with the CA identifier (percent-encoded). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjClientDoGetNextCAReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                                             const uint8_t* caIdent, uint32_t caIdentLength);
/* Loads an accepted CA certificate and up to two RA certificates (all or nothing). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjLoadCARACert(TAMSEC_SCEP_OBJ_S* object, TAMSEC_SCEP_CA_RA_CERTS_S* certs);
/* Frees a TAMSEC_SCEP_CA_RESP_S and everything it holds; null is ignored. */
TAMSEC_MOVRA_API void TAMSEC_SCEP_ObjFreeGetCARespMsg(TAMSEC_SCEP_CA_RESP_S* record);

/* ---- Client certificate and key -------------------------------------------------------------------------------- */

/* Loads the RSA client certificate and its key from files (the key buffer is wiped). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjLoadClientCertKeyFile(TAMSEC_SCEP_OBJ_S* object,
                                                              const TAMSEC_SCEP_CERT_KEY_FILE_S* files);
/* Loads them from buffers. */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjLoadClientCertKeyBuf(TAMSEC_SCEP_OBJ_S* object,
                                                             const TAMSEC_SCEP_CERT_KEY_BUF_S* buffers);
/* Stores copies of a certificate and its private key. */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjLoadClientCertKey(TAMSEC_SCEP_OBJ_S* object, X509_CERT_S* cert,
                                                          SEC_PKEY_S* privateKey);
/* Copies of the loaded certificate (X509_freeCert) and key (CRYPT_PKEY_free). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjGetClientCertKey(TAMSEC_SCEP_OBJ_S* object, X509_CERT_S** cert,
                                                         SEC_PKEY_S** privateKey);
/* Frees the pair and sets both members to null; null is ignored. */
TAMSEC_MOVRA_API void TAMSEC_SCEP_freeClientCertKey(TAMSEC_SCEP_CERT_KEY_S* pair);

/* ---- Enrolment and queries ------------------------------------------------------------------------------------ */

/* Sends a PKCSReq: on success *enrollObj (TAMSEC_SCEP_freeEnrollCertObj) and *request (PKCS10_freeCertReq). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjClientDoEnrollCertReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                                              const TAMSEC_SCEP_ENROLL_REQ_S* input,
                                                              TAMSEC_SCEP_ENROLL_CERT_OBJ_S** enrollObj,
                                                              PKCS10_REQ_S** request);
/* Sends GetCertInitial for a pending enrolment under a new request id. */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjClientDoGetCertInitialReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                                                  TAMSEC_SCEP_ENROLL_CERT_OBJ_S* enrollObj);
/* Sends GetCert for issuer and serial. */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjClientDoGetCertReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                                           SEC_NAME_S* issuer, SEC_BIGINT_S* serial);
/* Sends GetCRL for issuer (null: the CA's subject) and serial. */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjClientDoGetCrlReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                                          SEC_NAME_S* issuer, SEC_BIGINT_S* serial);
/* Frees an enrolment object (56001 for null). */
TAMSEC_MOVRA_API void TAMSEC_SCEP_freeEnrollCertObj(TAMSEC_SCEP_ENROLL_CERT_OBJ_S* enrollObj);

/* ---- Transport and responses ----------------------------------------------------------------------------------- */

/* Opens the answer of an outstanding request into *response (content type used for GetCACert only); the id is
 * forgotten whatever the result. */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjClientHandleResp(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                                         const uint8_t* body, uint32_t length,
                                                         const char* contentType, TAMSEC_SCEP_RESP_S* response);
/* Forgets a request whose exchange failed (error: any non-zero value). */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjClientHandleError(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                                          uint32_t error);
/* Forgets every outstanding request of the object. */
TAMSEC_MOVRA_API int32_t TAMSEC_SCEP_ObjFreeAllRequest(TAMSEC_SCEP_OBJ_S* object);
/* Frees the data of a response record by its kind; null data is only logged. */
TAMSEC_MOVRA_API void TAMSEC_SCEP_FreeRespMsg(uint32_t kind, void* data);

#ifdef __cplusplus
}
#endif

#endif
