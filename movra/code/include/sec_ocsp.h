#ifndef TAMSEC_SEC_OCSP_H
#define TAMSEC_SEC_OCSP_H
/*
 * OCSP requests of the PKI library (RFC 6960): the records and items, certificate identifiers (CertID), building,
 * signing, reading and checking requests. No transport: callers send and receive the DER.
 *
 * Results are 0 or a 0x7301xxxx / 0x7309xxxx code (logged with SEC_reportError where the function comment says
 * "logged"); builders return a new record or null; getters return pointers into their argument. Failed
 * allocations also push the PKI memory error. Records are used by one thread at a time.
 */
#include <stdint.h>

#include "sec_alg_id.h"
#include "sec_asn.h"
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

/* Items of the records above and of a request list. */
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

#ifdef __cplusplus
}
#endif

#endif
