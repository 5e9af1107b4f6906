#ifndef TAMSEC_SEC_OCSP_H
#define TAMSEC_SEC_OCSP_H
/*
 * OCSP requests and responses of the PKI library (RFC 6960): the records and items, certificate identifiers
 * (CertID), building, signing, reading and checking requests; building, signing and wrapping basic responses on the
 * responder side, reading and checking them (signature, responder, nonce, freshness) on the client side. No
 * transport: callers send and receive the DER.
 *
 * Results are 0 or a 0x7301xxxx / 0x7309xxxx code (logged with SEC_reportError where the function comment says
 * "logged"); builders return a new record or null; getters return pointers into their argument. Failed
 * allocations also push the PKI memory error. Records are used by one thread at a time.
 */
#include <stdint.h>

#include "sec_alg_id.h"
#include "sec_asn.h"
#include "sec_common.h"
#include "sec_extn.h"
#include "sec_gen_name.h"
#include "sec_list.h"
#include "sec_name.h"
#include "sec_pkey.h"
#include "sec_pubkey_info.h"
#include "sec_x509.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OCSP_ERR_INVALID_REQUEST 0x73090001U
#define OCSP_ERR_REQUEST_EXISTS 0x73090003U
#define OCSP_ERR_INVALID_RESPONSE 0x73090002U
#define OCSP_ERR_RESPONSE_EXISTS 0x73090004U

/* Response statuses (4 unused), certificate statuses and responder id kinds. */
#define OCSP_RESP_SUCCESSFUL 0
#define OCSP_RESP_MALFORMED_REQUEST 1
#define OCSP_RESP_INTERNAL_ERROR 2
#define OCSP_RESP_TRY_LATER 3
#define OCSP_RESP_SIG_REQUIRED 5
#define OCSP_RESP_UNAUTHORIZED 6
#define OCSP_CERT_GOOD 0
#define OCSP_CERT_REVOKED 1
#define OCSP_CERT_UNKNOWN 2
#define OCSP_RESPID_BY_NAME 0
#define OCSP_RESPID_BY_KEY 1

/* CertID: the hash algorithm (the OID alone when built here), the issuer's name and key hashes and the serial. */
typedef struct {
    SEC_ALG_IDENTIFIER_S* hashAlgorithm;
    SEC_AsnOcts_S issuerNameHash;
    SEC_AsnOcts_S issuerKeyHash;
    SEC_BIGINT_S serialNumber;
} OCSP_CERT_ID_S;

/* Request: the CertID and [0] EXPLICIT extensions (a list of SEC_EXTN_S, optional). */
typedef struct {
    OCSP_CERT_ID_S* reqCert;
    SEC_List_S* singleRequestExtensions;
} OCSP_SINGLE_REQ_S;

/* TBSRequest: [0] version (DEFAULT 0), [1] requestorName, the list of OCSP_SINGLE_REQ_S (null until the first is
 * added) and [2] request extensions. */
typedef struct {
    SEC_AsnInt* version;
    SEC_GEN_NAME_S* requestorName;
    SEC_List_S* requestList;
    SEC_List_S* requestExtensions;
} OCSP_TBSREQ_S;

/* Signature: the algorithm, the signature bits and [0] EXPLICIT certificates (a list of X509_CERT_S). */
typedef struct {
    SEC_ALG_IDENTIFIER_S* signatureAlgorithm;
    SEC_AsnBits_S signature;
    SEC_List_S* certs;
} OCSP_SIG_S;

/* OCSPRequest: the TBSRequest and the [0] EXPLICIT optional signature. */
typedef struct {
    OCSP_TBSREQ_S* tbsRequest;
    OCSP_SIG_S* optionalSignature;
} OCSP_REQUEST_S;

/* ServiceLocator: the issuer Name and the locator (a list of X509_ACCESS_DESC_S); the value of the
 * service-locator extension (CID_PKIX_OCSP_SERVICE_LOCATOR), built and read through the extension layer. */
typedef struct {
    SEC_NAME_S* issuer;
    SEC_List_S* locator;
} OCSP_SERV_LOCATOR_S;

/* ResponseBytes: the response type OID and the DER of the response. */
typedef struct {
    SEC_AsnOcts_S responseType;
    SEC_AsnOcts_S response;
} OCSP_RESP_BYTES_S;

/* OCSPResponse: the status (ENUMERATED) and [0] EXPLICIT optional response bytes. */
typedef struct {
    SEC_AsnInt responseStatus;
    OCSP_RESP_BYTES_S* responseBytes;
} OCSP_RESP_S;

/* ResponderID: choiceId 0 byName ([1] EXPLICIT SEC_NAME_S), 1 byKey ([2] EXPLICIT OCTET STRING, SHA-1 key hash). */
typedef struct {
    uint32_t choiceId;
    void* value;
} OCSP_RESPID_S;

/* RevokedInfo: the revocation time (GeneralizedTime text) and [0] EXPLICIT optional CRLReason. */
typedef struct {
    SEC_AsnOcts_S revocationTime;
    SEC_AsnInt* revocationReason;
} OCSP_REV_INFO_S;

/* CertStatus: choiceId 0 good, 1 revoked (value an OCSP_REV_INFO_S), 2 unknown (implicit tags [0] to [2]). */
typedef struct {
    uint32_t choiceId;
    void* value;
} OCSP_CERT_STATUS_S;

/* SingleResponse: CertID, status, thisUpdate, [0] EXPLICIT optional nextUpdate (no data when absent) and [1]
 * EXPLICIT extensions. */
typedef struct {
    OCSP_CERT_ID_S* certID;
    OCSP_CERT_STATUS_S* certStatus;
    SEC_AsnOcts_S thisUpdate;
    SEC_AsnOcts_S nextUpdate;
    SEC_List_S* singleExtensions;
} OCSP_SINGLE_RESP_S;

/* ResponseData: [0] version (DEFAULT 0), the responder id, producedAt, the list of OCSP_SINGLE_RESP_S and [1]
 * EXPLICIT response extensions. */
typedef struct {
    SEC_AsnInt* version;
    OCSP_RESPID_S* responderID;
    SEC_AsnOcts_S producedAt;
    SEC_List_S* responses;
    SEC_List_S* responseExtensions;
} OCSP_RESP_DATA_S;

/* BasicOCSPResponse: the data, the signature algorithm, the signature bits and [0] EXPLICIT certificates. */
typedef struct {
    OCSP_RESP_DATA_S* tbsResponseData;
    SEC_ALG_IDENTIFIER_S* signatureAlgorithm;
    SEC_AsnBits_S signature;
    SEC_List_S* certs;
} OCSP_BASIC_RESP_S;

/* Items of the records above and of the request and response lists. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S OCSP_REQUEST_S_item;
/* See OCSP_REQUEST_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S OCSP_TBSREQ_S_item;
/* See OCSP_REQUEST_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S OCSP_SINGLE_REQ_S_item;
/* See OCSP_REQUEST_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_OCSP_SINGLE_REQ_S_item;
/* See OCSP_REQUEST_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S OCSP_CERT_ID_S_item;
/* See OCSP_REQUEST_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S OCSP_SIG_S_item;
/* See OCSP_REQUEST_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S OCSP_SERV_LOCATOR_S_item;
/* See OCSP_REQUEST_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S OCSP_RESP_S_item;
/* See OCSP_REQUEST_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S OCSP_RESP_BYTES_S_item;
/* See OCSP_REQUEST_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S OCSP_BASIC_RESP_S_item;
/* See OCSP_REQUEST_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S OCSP_RESP_DATA_S_item;
/* See OCSP_REQUEST_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S OCSP_RESPID_S_item;
/* See OCSP_REQUEST_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S OCSP_SINGLE_RESP_S_item;
/* See OCSP_REQUEST_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_OCSP_SINGLE_RESP_S_item;
/* See OCSP_REQUEST_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S OCSP_CERT_STATUS_S_item;
/* See OCSP_REQUEST_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S OCSP_REV_INFO_S_item;

/* ---- Building ---------------------------------------------------------------------------------------------- */

/* A new request of version 0 with an empty TBSRequest; null for another version (0x73010037 logged). Free with
 * OCSP_freeOCSPReq. */
TAMSEC_MOVRA_API OCSP_REQUEST_S* OCSP_createOCSPReq(int32_t version);
/* A new CertID of serial under issuer with hashId (MD5, SHA-1, SHA-224/256/384/512, SM3): the digests of the
 * issuer's subject DER and of its key bits. Null on failure (0x7301003f or 0x7301001f logged). */
TAMSEC_MOVRA_API OCSP_CERT_ID_S* OCSP_createCertID(const SEC_BIGINT_S* serial, X509_CERT_S* issuer, uint32_t hashId);
/* A new single request holding a new CertID; null for a null argument, an issuer without subject or key, a hash
 * that is no digest (0x73010020 logged) or on failure. Free with OCSP_freeSingleReq. */
TAMSEC_MOVRA_API OCSP_SINGLE_REQ_S* OCSP_createSingleReq(const SEC_BIGINT_S* serial, X509_CERT_S* issuer,
                                                         uint32_t hashId);
/* Replaces the single request's extensions by a copy of a non-empty list of service-locator extensions: 0;
 * 0x73010021 null or empty; 0x73010027 (logged) another kind; 0x7301000f (logged) an unreadable element;
 * 0x7301000e when the copy fails (the field then empty). */
TAMSEC_MOVRA_API uint32_t OCSP_setExtnsToSingleReq(SEC_List_S* extensions, OCSP_SINGLE_REQ_S* single);
/* Appends a copy of single unless a request with the same issuer hashes and serial is there: 0; 0x73010021;
 * 0x73090003 (logged) for a duplicate; 0x7301000e / 0x7301003d (logged) on failure. */
TAMSEC_MOVRA_API uint32_t OCSP_addSingleReqToOCSPReq(OCSP_SINGLE_REQ_S* single, OCSP_REQUEST_S* req);
/* As OCSP_addSingleReqToOCSPReq, adopting single itself on success (the caller keeps it on failure). */
TAMSEC_MOVRA_API uint32_t OCSP_addSingleReqToOCSPReq_ex(OCSP_SINGLE_REQ_S* single, OCSP_REQUEST_S* req);
/* The body of the two: copy 1 copies, any other value adopts. */
TAMSEC_MOVRA_API uint32_t OCSP_addSingleReqToOCSPReq_int(OCSP_SINGLE_REQ_S* single, OCSP_REQUEST_S* req,
                                                         uint32_t copy);
/* Replaces the requestor name by a copy: 0; 0x73010021; 0x7301000e when the copy fails. */
TAMSEC_MOVRA_API uint32_t OCSP_setRequestorToOCSPReq(SEC_GEN_NAME_S* requestor, OCSP_REQUEST_S* req);
/* Replaces the request extensions by a copy of a list of nonce and acceptable-responses extensions: 0;
 * 0x73010021 null; 0x7301000f (logged) empty; 0x73010027 (logged) another kind or an unreadable element;
 * 0x7301000e when the copy fails. */
TAMSEC_MOVRA_API uint32_t OCSP_setReqExtnsToOCSPReq(SEC_List_S* extensions, OCSP_REQUEST_S* req);
/* Signs the TBSRequest with privKey and hashId (RSA: MD5, SHA-1, SHA-256/384/512; DSA and EC: SHA-1), replacing
 * an earlier signature, and adds a copy of certs (may be null; an empty list adds none): 0; 0x73010021 missing
 * parts or no single request; 0x73010020 (logged) another pair; 0x73010017 (logged); 0x73010046 (logged) signing
 * failed; 0x7301000e (logged) when a non-empty certificate list cannot be copied (the request then unsigned). */
TAMSEC_MOVRA_API uint32_t OCSP_signOCSPReq(uint32_t hashId, const SEC_PKEY_S* privKey, SEC_List_S* certs,
                                           OCSP_REQUEST_S* req);
/* Appends a copy of cert to a signed request's certificates: 0; 0x73010021 unsigned request or a certificate
 * without signature; 0x7301000e / 0x7301003d on failure. */
TAMSEC_MOVRA_API uint32_t OCSP_addCertToOCSPReq(OCSP_REQUEST_S* req, X509_CERT_S* cert);

/* ---- Reading and checking ---------------------------------------------------------------------------------- */

/* 0 when the signature verifies with pubKey; 0x73010021 missing parts; 0x73010020 (logged) an unknown or
 * hash-less algorithm, or one for another key type than pubKey's; 0x73010017 (logged); 0x73010045 (logged). */
TAMSEC_MOVRA_API uint32_t OCSP_verifyOCSPReq(OCSP_REQUEST_S* req, const SEC_PKEY_S* pubKey);
/* The version (0 when absent); 0x73010021 for a null request or TBSRequest. */
TAMSEC_MOVRA_API uint32_t OCSP_getVerFromOCSPReq(const OCSP_REQUEST_S* req);
/* 0 when the version is absent or 0; 0x73010037 (logged) otherwise; 0x73010021 for null. */
TAMSEC_MOVRA_API uint32_t OCSP_checkRequestVersion(const OCSP_REQUEST_S* req);
/* The requestor name; null when absent (0x7301003f logged). */
TAMSEC_MOVRA_API SEC_GEN_NAME_S* OCSP_getRequestorFromOCSPReq(const OCSP_REQUEST_S* req);
/* The single request at index (from 0); null at or beyond the count. */
TAMSEC_MOVRA_API OCSP_SINGLE_REQ_S* OCSP_getSingleReqFromOCSPReq(OCSP_REQUEST_S* req, uint32_t index);
/* The CertID's serial; null when absent or empty (0x73010036 logged). */
TAMSEC_MOVRA_API SEC_BIGINT_S* OCSP_getSerialNumFromSingleReq(OCSP_SINGLE_REQ_S* single);
/* 0 when the CertID names issuer (hashes by the CertID's own algorithm); 0x73010021; 0x73010029 (logged) no
 * subject; 0x7301001f (logged) a hash fails; 0x73010038 (logged) another issuer. */
TAMSEC_MOVRA_API uint32_t OCSP_checkSingleReqIssuer(X509_CERT_S* issuer, const OCSP_SINGLE_REQ_S* single);
/* The single request's extensions; null when absent (0x73010027 logged). */
TAMSEC_MOVRA_API SEC_List_S* OCSP_getExtnsFromSingleReq(const OCSP_SINGLE_REQ_S* single);
/* The request extensions; null when absent (0x73010027 logged). */
TAMSEC_MOVRA_API SEC_List_S* OCSP_getReqExtnsFromOCSPReq(const OCSP_REQUEST_S* req);
/* The signature's certificates; null when unsigned, or signed without certificates (0x73010005 logged). */
TAMSEC_MOVRA_API SEC_List_S* OCSP_getSignCertListFromOCSPReq(const OCSP_REQUEST_S* req);

/* ---- Codec, copies, release and key hashes ----------------------------------------------------------------- */

/* DER of a request (new buffer, free with tamsec_free) and *length; null on failure. */
TAMSEC_MOVRA_API uint8_t* OCSP_encodeOCSPReq(OCSP_REQUEST_S* req, uint32_t* length);
/* A new request decoded from der, *used the bytes read; null on failure. */
TAMSEC_MOVRA_API OCSP_REQUEST_S* OCSP_decodeOCSPReq(const uint8_t* der, uint32_t length, uint32_t* used);
/* Frees the request and all it owns; null is ignored. */
TAMSEC_MOVRA_API void OCSP_freeOCSPReq(OCSP_REQUEST_S* req);
/* See OCSP_freeOCSPReq. */
TAMSEC_MOVRA_API void OCSP_freeSingleReq(OCSP_SINGLE_REQ_S* single);
/* Deep copies (null for null or on failure). */
TAMSEC_MOVRA_API OCSP_REQUEST_S* OCSP_dupRequest(OCSP_REQUEST_S* req);
/* See OCSP_dupRequest. */
TAMSEC_MOVRA_API OCSP_TBSREQ_S* OCSP_dupTBSReq(OCSP_TBSREQ_S* tbs);
/* See OCSP_dupRequest (a list of OCSP_SINGLE_REQ_S). */
TAMSEC_MOVRA_API SEC_List_S* OCSP_dupTBSReqList(SEC_List_S* list);
/* See OCSP_dupRequest. */
TAMSEC_MOVRA_API OCSP_SINGLE_REQ_S* OCSP_dupSingleRequest(OCSP_SINGLE_REQ_S* single);
/* See OCSP_dupRequest. */
TAMSEC_MOVRA_API OCSP_CERT_ID_S* OCSP_dupCertID(OCSP_CERT_ID_S* certId);
/* See OCSP_dupRequest. */
TAMSEC_MOVRA_API OCSP_SIG_S* OCSP_dupSig(OCSP_SIG_S* sig);
/* See OCSP_dupRequest (a list of X509_CERT_S; reference counts not set). */
TAMSEC_MOVRA_API SEC_List_S* OCSP_dupCertList(SEC_List_S* list);
/* A deep copy of a service locator; null on failure. */
TAMSEC_MOVRA_API OCSP_SERV_LOCATOR_S* SEC_dupServLocator(OCSP_SERV_LOCATOR_S* locator);
/* Frees a service locator and all it owns; null is ignored. */
TAMSEC_MOVRA_API void FreeServLocator(OCSP_SERV_LOCATOR_S* locator);

/* The digest hashId of a key BIT STRING's value bytes (RFC 6960 key hash): new buffer (free with tamsec_free) and
 * *length; null without bits, for a hash without size or when the digest fails (0x7301001f logged). */
TAMSEC_MOVRA_API uint8_t* ocsp_calcKeyHash_ex(const SEC_AsnBits_S* keyBits, uint32_t hashId, uint32_t* length);
/* The digest of a SubjectPublicKeyInfo's DER content (no outer tag and length); as ocsp_calcKeyHash_ex
 * (0x73010017 logged when it does not encode). */
TAMSEC_MOVRA_API uint8_t* ocsp_calcKeyHash(SEC_PUBKEY_INFO_S* info, uint32_t hashId, uint32_t* length);

/* ---- Responses: building (responder side) ------------------------------------------------------------------ */

/* A new basic response of version 0 with empty data; null for another version (0x73010037 logged). Free with
 * OCSP_freeBasicResp. */
TAMSEC_MOVRA_API OCSP_BASIC_RESP_S* OCSP_createBasicResp(int32_t version);
/* A new single response answering single: a copy of its CertID, status 0 good / 1 revoked (revocationTime not
 * later than thisUpdate; reason stored for 0..10 but 7) / 2 unknown, and thisUpdate. Null on any failure. */
TAMSEC_MOVRA_API OCSP_SINGLE_RESP_S* OCSP_createSingleResp(const OCSP_SINGLE_REQ_S* single, uint32_t status,
                                                           const SEC_DATETIME_S* revocationTime, int32_t reason,
                                                           const SEC_DATETIME_S* thisUpdate);
/* Sets nextUpdate, strictly later than thisUpdate: 0; 0x73010021; 0x73010026 (logged). */
TAMSEC_MOVRA_API uint32_t OCSP_setNextUpdToSingleResp(const SEC_DATETIME_S* nextUpdate, OCSP_SINGLE_RESP_S* single);
/* Replaces the single extensions by a copy of archive-cutoff and CRL-reference extensions: 0; 0x73010021;
 * 0x7301000f (logged) empty; 0x73010027 (logged) another kind; 0x7301000e. */
TAMSEC_MOVRA_API uint32_t OCSP_setExtnsToSingleResp(SEC_List_S* extensions, OCSP_SINGLE_RESP_S* single);
/* Appends a copy of single unless one with the same issuer hashes and serial is there: 0; 0x73010021;
 * 0x73090004 (logged); 0x73010048 / 0x7301003d (logged). */
TAMSEC_MOVRA_API uint32_t OCSP_addSingleRespToBasicResp(OCSP_SINGLE_RESP_S* single, OCSP_BASIC_RESP_S* basic);
/* Replaces the response extensions by a copy of nonce extensions: 0; 0x73010021; 0x7301000f empty; 0x73010027
 * (logged); 0x7301000e. */
TAMSEC_MOVRA_API uint32_t OCSP_setRespExtnsToBasicResp(SEC_List_S* extensions, OCSP_BASIC_RESP_S* basic);
/* A new responder id: type 0 a copy of the Name value, 1 the SHA-1 of the public key value's bits. Null for
 * another type or on failure. Free with OCSP_freeRespId. */
TAMSEC_MOVRA_API OCSP_RESPID_S* OCSP_createRespId(uint32_t type, void* value);
/* Sets the basic response's responder id as OCSP_createRespId: 0; 0x73010021; the builder's code on failure
 * (the id then absent). */
TAMSEC_MOVRA_API uint32_t OCSP_addRespIdToBasicResp(OCSP_BASIC_RESP_S* basic, uint32_t type, void* value);
/* Sets producedAt and signs the data with privKey and hashId by the request signing table, replacing signature and
 * certificates (a copy of certs; an empty list adds none): 0; 0x73010021 (missing parts, invalid date);
 * 0x73010020 (logged when the hash is no digest) for a pair outside the table, nothing changed; 0x73010017;
 * 0x73010046; 0x7301000e (logged) when a non-empty certs cannot be copied, nothing changed. */
TAMSEC_MOVRA_API uint32_t OCSP_signBasicResp(uint32_t hashId, const SEC_PKEY_S* privKey, SEC_List_S* certs,
                                             OCSP_BASIC_RESP_S* basic, const SEC_DATETIME_S* producedAt);
/* Appends a copy of cert to a signed basic response's certificates: as OCSP_addCertToOCSPReq. */
TAMSEC_MOVRA_API uint32_t OCSP_addCertToBasicResp(OCSP_BASIC_RESP_S* basic, X509_CERT_S* cert);
/* A new OCSPResponse: status 0 wraps the DER of a signed basic response with responses (type CID_PKIX_OCSP_BASIC
 * only); another status gives OCSP_createErrorResp. Null otherwise. Free with OCSP_freeOCSPResp. */
TAMSEC_MOVRA_API OCSP_RESP_S* OCSP_createOCSPResp(uint32_t status, uint32_t responseType, OCSP_BASIC_RESP_S* basic);
/* A new OCSPResponse of status 1, 2, 3, 5 or 6 without response bytes; null (0x73010021 logged) otherwise. */
TAMSEC_MOVRA_API OCSP_RESP_S* OCSP_createErrorResp(uint32_t status);

/* ---- Responses: reading and checking (client side) --------------------------------------------------------- */

/* The response status; 7 for null or for status 0 without response bytes. */
TAMSEC_MOVRA_API uint32_t OCSP_getRespStatusFromOCSPResp(const OCSP_RESP_S* resp);
/* The response bytes (their first field the type OID); null when absent. */
TAMSEC_MOVRA_API OCSP_RESP_BYTES_S* OCSP_getRespTypeFromOCSPResp(const OCSP_RESP_S* resp);
/* A new basic response decoded from the response bytes of type id-pkix-ocsp-basic (its certificates with
 * reference count 1); null for another type (0x73090002 logged), no bytes or when decoding fails. */
TAMSEC_MOVRA_API OCSP_BASIC_RESP_S* OCSP_extractBasicRespFromOCSPResp(const OCSP_RESP_S* resp);
/* 0 when the signature verifies with signer's key; 0x73010021; 0x7301003a (logged) no key; 0x73010017;
 * 0x73010020 (logged) an unknown or hash-less algorithm or one for another key type; 0x73010045 (logged). */
TAMSEC_MOVRA_API uint32_t OCSP_verifyBasicResp(OCSP_BASIC_RESP_S* basic, const X509_CERT_S* signer);
/* The certificates, or null. */
TAMSEC_MOVRA_API SEC_List_S* OCSP_getSignCertListFromBasicResp(const OCSP_BASIC_RESP_S* basic);
/* The version (0 when absent); 0x73010021 for null. */
TAMSEC_MOVRA_API uint32_t OCSP_getVersionFromBasicResp(const OCSP_BASIC_RESP_S* basic);
/* 0 when the version is absent or 0; 0x73010037 otherwise; 0x73010021 for null. */
TAMSEC_MOVRA_API uint32_t OCSP_checkBasicRespVersion(const OCSP_BASIC_RESP_S* basic);
/* The responder id kind (0 byName, 1 byKey); 2 when there is none. */
TAMSEC_MOVRA_API uint32_t OCSP_getResponderTypeFromBasicResp(const OCSP_BASIC_RESP_S* basic);
/* The responder id value (SEC_NAME_S or SEC_AsnOcts_S key hash); null (0x73010021 or 0x73010032 logged). */
TAMSEC_MOVRA_API void* OCSP_getResponderIdFromBasicResp(const OCSP_BASIC_RESP_S* basic);
/* A new date of producedAt (free with tamsec_free); null (0x73010026 logged). */
TAMSEC_MOVRA_API SEC_DATETIME_S* OCSP_extractProducedAtFromBasicResp(const OCSP_BASIC_RESP_S* basic);
/* The response extensions; null when absent (0x73010027 logged). */
TAMSEC_MOVRA_API SEC_List_S* OCSP_getRespExtnsFromBasicResp(const OCSP_BASIC_RESP_S* basic);
/* The first single response for serial under issuer (by the key hash of each CertID's own algorithm); null when
 * none (0x73090002 / 0x7301000f logged for a malformed list). */
TAMSEC_MOVRA_API OCSP_SINGLE_RESP_S* OCSP_getSingleRespFromBasicResp(OCSP_BASIC_RESP_S* basic,
                                                                     const SEC_BIGINT_S* serial,
                                                                     const X509_CERT_S* issuer);
/* The CertID's serial; null when missing. */
TAMSEC_MOVRA_API SEC_BIGINT_S* OCSP_getSerialNumFromSingleResp(OCSP_SINGLE_RESP_S* single);
/* As OCSP_checkSingleReqIssuer for a single response. */
TAMSEC_MOVRA_API uint32_t OCSP_checkSingleRespIssuer(const OCSP_SINGLE_RESP_S* single, X509_CERT_S* issuer);
/* The status (0 good, 1 revoked, 2 unknown); 3 when there is none. */
TAMSEC_MOVRA_API uint32_t OCSP_getCertStatusFromSingleResp(const OCSP_SINGLE_RESP_S* single);
/* The RevokedInfo of a revoked status, else null. */
TAMSEC_MOVRA_API OCSP_REV_INFO_S* OCSP_getRevInfoFromSingleResp(const OCSP_SINGLE_RESP_S* single);
/* New dates of thisUpdate / nextUpdate (free with tamsec_free); null (0x73010026 logged; also for an absent
 * nextUpdate). */
TAMSEC_MOVRA_API SEC_DATETIME_S* OCSP_extractThisUpdFromSingleResp(const OCSP_SINGLE_RESP_S* single);
/* See OCSP_extractThisUpdFromSingleResp. */
TAMSEC_MOVRA_API SEC_DATETIME_S* OCSP_extractNextUpdFromSingleResp(const OCSP_SINGLE_RESP_S* single);
/* The single extensions, or null. */
TAMSEC_MOVRA_API SEC_List_S* OCSP_getExtnsFromSingleResp(const OCSP_SINGLE_RESP_S* single);
/* A new date of the revocation time; null on failure. */
TAMSEC_MOVRA_API SEC_DATETIME_S* OCSP_extractRevTimeFromRevInfo(const OCSP_REV_INFO_S* info);
/* The reason (borrowed); null when absent. */
TAMSEC_MOVRA_API SEC_AsnInt* OCSP_getRevReasonFromRevInfo(const OCSP_REV_INFO_S* info);
/* 0 when request and response carry the same nonce; 0x73010021; 0x73010024; 0x7301000f / 0x7301001a /
 * 0x73010040 (logged). */
TAMSEC_MOVRA_API uint32_t OCSP_checkNonce(const OCSP_REQUEST_S* req, const OCSP_BASIC_RESP_S* basic);
/* 0 when the single response answers the single request (serial and issuer key hash) and is fresh: thisUpdate not
 * in the future and at most tolerance seconds old, nextUpdate (when present) not past; 0x73010021; 0x73010044
 * (logged); 0x73010026; 0x73090002 (logged); 0x73010048 when the clock cannot be read. */
TAMSEC_MOVRA_API uint32_t OCSP_validateResp(const OCSP_SINGLE_REQ_S* req, const OCSP_SINGLE_RESP_S* resp,
                                            uint32_t tolerance);
/* 0 when the responder id designates responder (byKey: SHA-1 of its key bits; byName: its subject); 0x73010021;
 * 0x7301001f, 0x7301003b, 0x73010029, 0x7301003e, 0x73010032 (logged). */
TAMSEC_MOVRA_API uint32_t OCSP_checkBasicRespResponderId(const OCSP_BASIC_RESP_S* basic, const X509_CERT_S* responder);

/* ---- Responses: codec, copies and release ------------------------------------------------------------------ */

/* DER of a response (new buffer) and *length; null on failure. */
TAMSEC_MOVRA_API uint8_t* OCSP_encodeOCSPResp(OCSP_RESP_S* resp, uint32_t* length);
/* A new response decoded from der, *used the bytes read; null on failure. */
TAMSEC_MOVRA_API OCSP_RESP_S* OCSP_decodeOCSPResp(const uint8_t* der, uint32_t length, uint32_t* used);
/* DER of a responder id; null on failure. */
TAMSEC_MOVRA_API uint8_t* OCSP_encodeRespId(OCSP_RESPID_S* id, uint32_t* length);
/* A new responder id decoded from der; null on failure. */
TAMSEC_MOVRA_API OCSP_RESPID_S* OCSP_decodeRespId(const uint8_t* der, uint32_t length, uint32_t* used);
/* Frees; null is ignored. */
TAMSEC_MOVRA_API void OCSP_freeOCSPResp(OCSP_RESP_S* resp);
/* See OCSP_freeOCSPResp. */
TAMSEC_MOVRA_API void OCSP_freeBasicResp(OCSP_BASIC_RESP_S* basic);
/* See OCSP_freeOCSPResp. */
TAMSEC_MOVRA_API void OCSP_freeSingleResp(OCSP_SINGLE_RESP_S* single);
/* See OCSP_freeOCSPResp. */
TAMSEC_MOVRA_API void OCSP_freeRespId(OCSP_RESPID_S* id);
/* Deep copies (null for null or on failure). */
TAMSEC_MOVRA_API OCSP_RESP_S* OCSP_dupOCSPResponse(OCSP_RESP_S* resp);
/* See OCSP_dupOCSPResponse. */
TAMSEC_MOVRA_API OCSP_BASIC_RESP_S* OCSP_dupBasicResp(OCSP_BASIC_RESP_S* basic);
/* See OCSP_dupOCSPResponse. */
TAMSEC_MOVRA_API OCSP_SINGLE_RESP_S* OCSP_dupSingleResp(OCSP_SINGLE_RESP_S* single);
/* See OCSP_dupOCSPResponse. */
TAMSEC_MOVRA_API OCSP_RESPID_S* OCSP_dupRespID(OCSP_RESPID_S* id);
/* See OCSP_dupOCSPResponse. */
TAMSEC_MOVRA_API OCSP_RESP_DATA_S* OCSP_dupRespData(OCSP_RESP_DATA_S* data);
/* See OCSP_dupOCSPResponse (a list of OCSP_SINGLE_RESP_S). */
TAMSEC_MOVRA_API SEC_List_S* OCSP_dupRespDataList(SEC_List_S* list);
/* See OCSP_dupOCSPResponse. */
TAMSEC_MOVRA_API OCSP_RESP_BYTES_S* OCSP_dupResponseBytes(OCSP_RESP_BYTES_S* bytes);
/* See OCSP_dupOCSPResponse. */
TAMSEC_MOVRA_API OCSP_REV_INFO_S* OCSP_dupRevokedInfo(OCSP_REV_INFO_S* info);
/* See OCSP_dupOCSPResponse. */
TAMSEC_MOVRA_API OCSP_CERT_STATUS_S* SEC_dupCertStatus(OCSP_CERT_STATUS_S* status);
/* See OCSP_dupOCSPResponse (a list of X509_CERT_S). */
TAMSEC_MOVRA_API SEC_List_S* OCSP_dupBasicRespList(SEC_List_S* certs);

#ifdef __cplusplus
}
#endif

#endif
