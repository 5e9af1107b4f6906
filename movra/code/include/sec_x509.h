#ifndef TAMSEC_SEC_X509_H
#define TAMSEC_SEC_X509_H
/*
 * X.509 certificates of the PKI library (RFC 5280): the certificate records and their codec, getters,
 * construction and setters, signing with its checks, signature verification, fingerprints and name hashes,
 * issuer-and-serial values and simple certificate lists.
 *
 * A decoded certificate keeps the bytes it was read from: it encodes as those bytes, and its signature and
 * fingerprint are taken over them, so certificates in non-DER form, or with identifiers this library cannot
 * write back, keep verifying exactly as they were signed. The setters, X509_addExtnToCert and signing drop the
 * kept bytes; after that the certificate is encoded from its fields.
 * WARNING: code that changes the fields of a decoded certificate directly, not through those functions, must
 * call X509_forgetReceivedBytes, or the certificate keeps encoding as it was received.
 *
 * A certificate's fields are changed by one thread at a time; refCount is counted atomically, so that threads
 * may reference and free a certificate they share (validating at once). The two switches are process-wide words
 * meant for start-up.
 */
#include <stdint.h>

#include "sec_alg_id.h"
#include "sec_extn.h"
#include "sec_name.h"
#include "sec_pkey.h"
#include "sec_pubkey_info.h"
#include "sec_validity.h"

#ifdef __cplusplus
extern "C" {
#endif

/* TBSCertificate. version: 0 v1, 1 v2, 2 v3 (always set after decoding); the unique ids have bit count 0 and no
 * data when absent; extensions: a list of SEC_EXTN_S, null when absent. */
typedef struct {
    SEC_AsnInt* version;
    SEC_BIGINT_S serialNumber;
    SEC_ALG_IDENTIFIER_S* signature;
    SEC_NAME_S* issuer;
    SEC_VALIDITY_S* validity;
    SEC_NAME_S* subject;
    SEC_PUBKEY_INFO_S* subjectPublicKeyInfo;
    SEC_AsnBits_S issuerUniqueID;
    SEC_AsnBits_S subjectUniqueID;
    SEC_List_S* extensions;
} X509_CERTINFO_S;

/* Certificate. refCount and the received bytes are not encoded: pucReceived holds the whole certificate as it
 * was decoded (null for one built in memory), its to-be-signed part at uiTbsOffset for uiTbsLength bytes. */
typedef struct {
    X509_CERTINFO_S* tbsCertificate;
    SEC_ALG_IDENTIFIER_S* signatureAlgorithm;
    SEC_AsnBits_S signatureValue;
    int32_t refCount;
    uint8_t* pucReceived;
    uint32_t uiReceivedLength;
    uint32_t uiTbsOffset;
    uint32_t uiTbsLength;
} X509_CERT_S;

/* IssuerAndSerialNumber. */
typedef struct {
    SEC_NAME_S* issuer;
    SEC_BIGINT_S serialNumber;
} SEC_ISSUER_AND_SERIAL_S;

/* ---- Items ------------------------------------------------------------------------------------------------- */

/* Item of X509_CERT_S; its decoder keeps the received bytes and its encoder writes them back. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_CERT_S_item;
/* Item of X509_CERTINFO_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_CERTINFO_S_item;
/* Item of SEC_ISSUER_AND_SERIAL_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SEC_ISSUER_AND_SERIAL_S_item;
/* Item of a certificate list: a SEC_List_S of X509_CERT_S pointers (SEQUENCE OF Certificate). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_X509_CERT_S_item;

/* ---- Codec ------------------------------------------------------------------------------------------------- */

/* DER of a certificate (the received bytes of a decoded one); new buffer (free with tamsec_free), *length; null on
 * failure. */
TAMSEC_MOVRA_API uint8_t* X509_encodeCert(X509_CERT_S* cert, uint32_t* length);
/* A new certificate (refCount 1) decoded from der, *used the bytes read; null on failure (0x73010011 reported).
 * Only the form is checked (tags, lengths, mandatory fields, the maps of names and algorithm parameters). */
TAMSEC_MOVRA_API X509_CERT_S* X509_decodeCert(const uint8_t* der, uint32_t length, uint32_t* used);
/* DER of a certificate list (SEQUENCE OF Certificate); as X509_encodeCert. */
TAMSEC_MOVRA_API uint8_t* X509_encodeCertList(SEC_List_S* list, uint32_t* length);
/* A new list decoded from der (its certificates have refCount 0); null on failure. Free with
 * SEC_LIST_deleteAll(list, X509_freeCert) and tamsec_free, or AllFree with SeqOf_X509_CERT_S_item. */
TAMSEC_MOVRA_API SEC_List_S* X509_decodeCertList(const uint8_t* der, uint32_t length, uint32_t* used);
/* A serial number alone as a signed INTEGER; as X509_encodeCert. */
TAMSEC_MOVRA_API uint8_t* X509_encodeSN(SEC_BIGINT_S* serial, uint32_t* length);
/* A new serial number (free with tamsec_free) from a signed INTEGER; null on failure. */
TAMSEC_MOVRA_API SEC_BIGINT_S* X509_decodeSN(const uint8_t* der, uint32_t length, uint32_t* used);

/* ---- Copies, references and release ------------------------------------------------------------------------ */

/* A deep copy (refCount 1; the received bytes copied too); null for null or on failure. */
TAMSEC_MOVRA_API X509_CERT_S* SEC_dupCertificate(X509_CERT_S* cert);
/* Adds one to refCount and returns cert (null for null). */
TAMSEC_MOVRA_API X509_CERT_S* SEC_refCertificate(X509_CERT_S* cert);
/* Takes one from refCount while it is above 1; frees the whole certificate at 1 or less. Null is ignored. */
TAMSEC_MOVRA_API void X509_freeCert(X509_CERT_S* cert);
/* A deep copy of an extension (free with AllFree and tamsec_free); null for null or on failure. */
TAMSEC_MOVRA_API SEC_EXTN_S* SEC_dupExtension(SEC_EXTN_S* extension);
/* A deep copy of a whole extension list (free with AllFree(list, &SeqOf_SEC_EXTN_S_item, 0) and tamsec_free);
 * null for null or on failure. */
TAMSEC_MOVRA_API SEC_List_S* SEC_dupExtensions(SEC_List_S* extensions);
/* A deep copy of a SubjectPublicKeyInfo; null for null or on failure. */
TAMSEC_MOVRA_API SEC_PUBKEY_INFO_S* SEC_dupSubjectPublicKeyInfo(SEC_PUBKEY_INFO_S* info);
/* Frees the value and all it owns; null is ignored. */
TAMSEC_MOVRA_API void X509_freeIssuerAndSerial(SEC_ISSUER_AND_SERIAL_S* value);
/* Drops the received bytes of a decoded certificate, so that it encodes, verifies and fingerprints from its
 * fields; null is ignored. */
TAMSEC_MOVRA_API void X509_forgetReceivedBytes(X509_CERT_S* cert);

/* ---- Getters (borrowed results unless said otherwise) ------------------------------------------------------ */

/* The version 0, 1 or 2; 0x73010021 when the certificate, its tbsCertificate or its version is missing. */
TAMSEC_MOVRA_API uint32_t X509_getVersion(const X509_CERT_S* cert);
/* The serial number; null when the certificate or its tbsCertificate is missing. */
TAMSEC_MOVRA_API SEC_BIGINT_S* X509_getSN(X509_CERT_S* cert);
/* The outer signatureAlgorithm; null as X509_getSN. */
TAMSEC_MOVRA_API SEC_ALG_IDENTIFIER_S* X509_getSignAlgId(X509_CERT_S* cert);
/* The subject Name; null as X509_getSN. */
TAMSEC_MOVRA_API SEC_NAME_S* X509_getSubjectName(X509_CERT_S* cert);
/* The issuer Name; null as X509_getSN. */
TAMSEC_MOVRA_API SEC_NAME_S* X509_getIssuerName(X509_CERT_S* cert);
/* The issuer unique id (bit count 0 when absent); null as X509_getSN. */
TAMSEC_MOVRA_API SEC_AsnBits_S* X509_getIssuerUID(X509_CERT_S* cert);
/* The subject unique id (bit count 0 when absent); null as X509_getSN. */
TAMSEC_MOVRA_API SEC_AsnBits_S* X509_getSubjectUID(X509_CERT_S* cert);
/* A new date of notBefore (free with tamsec_free); null when missing, or after reporting 0x73010007 when the time
 * does not convert. */
TAMSEC_MOVRA_API SEC_DATETIME_S* X509_extractNotBefore(const X509_CERT_S* cert);
/* As X509_extractNotBefore, for notAfter. */
TAMSEC_MOVRA_API SEC_DATETIME_S* X509_extractNotAfter(const X509_CERT_S* cert);
/* A new public key of the certificate (free with CRYPT_PKEY_free); null when missing, or after reporting
 * 0x73010011 for key bits that do not decode exactly. */
TAMSEC_MOVRA_API SEC_PKEY_S* X509_extractPublicKey(const X509_CERT_S* cert);

/* ---- Construction and setters ------------------------------------------------------------------------------ */

/* A new unsigned certificate (refCount 1) of version 0..2, a serial of 1..20 bytes, deep copies of the algorithm,
 * names and validity, and the SubjectPublicKeyInfo of pubKey; the outer signatureAlgorithm gets the OID alone.
 * Null for a null argument, a bad version or serial, or on failure. */
TAMSEC_MOVRA_API X509_CERT_S* X509_createCert(uint32_t version, const SEC_BIGINT_S* serial,
                                              SEC_ALG_IDENTIFIER_S* signAlg, SEC_NAME_S* issuer,
                                              SEC_VALIDITY_S* validity, SEC_NAME_S* subject, const SEC_PKEY_S* pubKey);
/* 0; 0x73010021 for a version above 2 or no tbsCertificate; 0x73010048 without memory. */
TAMSEC_MOVRA_API uint32_t X509_setVersion(uint32_t version, X509_CERT_S* cert);
/* Copies a serial of 1..20 bytes: 0, else 0x73010021. */
TAMSEC_MOVRA_API uint32_t X509_setSN(const SEC_BIGINT_S* serial, X509_CERT_S* cert);
/* Replace the Name by a deep copy: 0; 0x73010021 for null; 0x7301000e (reported) when the copy fails, the field
 * then empty. */
TAMSEC_MOVRA_API uint32_t X509_setSubjectName(SEC_NAME_S* name, X509_CERT_S* cert);
/* See X509_setSubjectName. */
TAMSEC_MOVRA_API uint32_t X509_setIssuerName(SEC_NAME_S* name, X509_CERT_S* cert);
/* Replace the unique id by a copy of length bytes (bit count 8 x length): 0; 0x73010021 for null; 0x73010048 for
 * length 0 or no memory. */
TAMSEC_MOVRA_API uint32_t X509_setIssuerUID(const uint8_t* bytes, uint32_t length, X509_CERT_S* cert);
/* See X509_setIssuerUID. */
TAMSEC_MOVRA_API uint32_t X509_setSubjectUID(const uint8_t* bytes, uint32_t length, X509_CERT_S* cert);
/* Appends a deep copy of extension to a v3 certificate: 0; 0x73010021 otherwise; 0x7301000e when the copy fails;
 * 0x73010048 when the list cannot be made or extended. */
TAMSEC_MOVRA_API uint32_t X509_addExtnToCert(SEC_EXTN_S* extension, X509_CERT_S* cert);

/* ---- Signing and verification ------------------------------------------------------------------------------ */

/* Signs the certificate with privKey by its outer signature algorithm, after the checks below; the old signature
 * is replaced and the kept received bytes dropped. 0; 0x73010021 for missing parts; 0x73010020 for an algorithm
 * that is no signature or does not suit the key; 0x7301003f for a missing subject or empty issuer, or an empty
 * subject without a subject alternative name; 0x7301001a for an empty subject without extensions; 0x73010037
 * when the version forbids the extensions, unique ids or the empty subject; 0x73010014 for two extensions of one
 * kind (every OID outside the OID table counts as one kind); 0x73010027 for 50 or more extensions, a criticality
 * the kind forbids, a subject alternative name that is not critical or empty where the subject is empty, name
 * constraints outside a CA, or keyCertSign without a CA; 0x73010041 when the inner and outer algorithms differ;
 * 0x73010017 when the to-be-signed part does not encode; 0x73010046 when signing fails. */
TAMSEC_MOVRA_API uint32_t X509_signCertificate(X509_CERT_S* cert, const SEC_PKEY_S* privKey);
/* As X509_signCertificate; mode 0 or 1 (1 passes the signer's EC/SM2 hint bit), else 0x73010021 (reported). */
TAMSEC_MOVRA_API uint32_t X509_signCertificate_ex(X509_CERT_S* cert, const SEC_PKEY_S* privKey, uint32_t mode);
/* 0 when the key's kind is the public-key algorithm's (or the algorithm is SM2 and the key EC), else
 * 0x73010020. */
TAMSEC_MOVRA_API uint32_t SEC_matchAsymIdWithKeyType(const SEC_PKEY_S* key, int32_t asymId);
/* The SM2 digest of data: hash over Z (of key, with the standard's default user id) and data, into out (room for
 * the digest), *outLength its size: 0 or the failing step's code. */
TAMSEC_MOVRA_API uint32_t X509_createSignatureData(const SEC_PKEY_S* key, uint32_t hashId, const uint8_t* data,
                                                   uint32_t length, uint8_t* out, uint32_t* outLength);
/* 0 when the signature verifies with the issuer's public key; 0x73010021 for null arguments or (with the
 * algorithm-identifier check on) different inner and outer algorithms; 0x73010017 when a built certificate does
 * not encode; 0x73010045 when the signature does not verify. */
TAMSEC_MOVRA_API uint32_t X509_verifySignature(X509_CERT_S* cert, const SEC_PKEY_S* issuerPubKey);
/* 0 when privKey belongs to the certificate's public key; 0x7301003c otherwise; 0x73010021 for null. */
TAMSEC_MOVRA_API uint32_t X509_checkPrivateKey(const X509_CERT_S* cert, const SEC_PKEY_S* privKey);
/* Non-zero switches the inner/outer algorithm-identifier check of X509_verifySignature on (the initial state),
 * 0 off. */
TAMSEC_MOVRA_API void TAMSEC_X509_setCertAlgIdCheck(uint32_t flag);

/* ---- Digests (new buffer of the digest's size, free with tamsec_free; *length set only on success) --------- */

/* Digest hashId of the whole certificate (the received bytes of a decoded one); null on failure (0x73010020
 * reported for a hashId that is no digest). */
TAMSEC_MOVRA_API uint8_t* X509_genCertFingerPrint(X509_CERT_S* cert, uint32_t hashId, uint32_t* length);
/* Digest of a Name's DER; null on failure (0x73010008 reported when the digest fails). */
TAMSEC_MOVRA_API uint8_t* X509_calcNameHash(SEC_NAME_S* name, uint32_t hashId, uint32_t* length);
/* Digest of an IssuerAndSerialNumber's DER (issuer present, serial not empty); as X509_calcNameHash. */
TAMSEC_MOVRA_API uint8_t* X509_calcIssuerAndSerialHash(SEC_ISSUER_AND_SERIAL_S* value, uint32_t hashId,
                                                       uint32_t* length);

/* ---- Certificate lists (SEC_List_S of X509_CERT_S) --------------------------------------------------------- */

/* Appends a deep copy: 0; 0x73010021 for null; 0x7301000e when the copy fails; 0x73010048 when the list refuses
 * it. */
TAMSEC_MOVRA_API uint32_t X509_addCertToList(X509_CERT_S* cert, SEC_List_S* list);
/* Deletes and frees every certificate whose issuer equals name: the number deleted; -1 for null or an empty
 * list. */
TAMSEC_MOVRA_API int32_t X509_delCertByName(const SEC_NAME_S* name, SEC_List_S* list);
/* Deletes and frees every certificate with that serial: as X509_delCertByName. */
TAMSEC_MOVRA_API int32_t X509_delCertBySN(const SEC_BIGINT_S* serial, SEC_List_S* list);
/* The first certificate whose issuer equals name; borrowed; null when none, for null or an empty list. */
TAMSEC_MOVRA_API X509_CERT_S* X509_searchByName(SEC_List_S* list, const SEC_NAME_S* name);
/* The first certificate with that issuer and serial; borrowed; null as X509_searchByName. */
TAMSEC_MOVRA_API X509_CERT_S* X509_searchByIssuerAndSerial(SEC_List_S* list, const SEC_NAME_S* issuer,
                                                           const SEC_BIGINT_S* serial);
/* 0 when both serials have the same length and bytes, else -1 (also for null). */
TAMSEC_MOVRA_API int32_t X509_compareSN(const SEC_BIGINT_S* a, const SEC_BIGINT_S* b);
/* 0 when issuers and serials are equal; 0x73010038 otherwise; 0x73010021 when a certificate or its
 * tbsCertificate is missing. */
TAMSEC_MOVRA_API uint32_t X509_compareIssuerAndSerial(const X509_CERT_S* a, const X509_CERT_S* b);

/* Kept for compatibility: no check points exist; both do nothing and return -1. */
TAMSEC_MOVRA_API int32_t TAMSEC_AR_enableCheckPointSupport(void);
/* See TAMSEC_AR_enableCheckPointSupport. */
TAMSEC_MOVRA_API int32_t TAMSEC_AR_disableCheckPointSupport(void);

#ifdef __cplusplus
}
#endif

#endif
