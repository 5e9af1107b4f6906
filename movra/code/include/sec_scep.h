#ifndef TAMSEC_SEC_SCEP_H
#define TAMSEC_SEC_SCEP_H
/*
 * SCEP messages for both ends of the protocol: the pkiMessage (a signed-data around an enveloped-data, with the
 * SCEP authenticated attributes), the inner request and response contents, the HTTP request text and the typed
 * HTTP responses, transaction ids, nonces and challenge passwords.
 *
 * Builders return new objects or null; readers return their invalid value on failure (32 for message and content
 * types, 4 for a status, 5 for a failure reason, 0 for capability bits). A missing argument that is tested first
 * gives its result without logging; other failures are logged with their text (SEC_reportError) and not pushed,
 * except a failed allocation, which pushes the PKI library's memory error. Everything works on its arguments only,
 * except the process-wide maximum HTTP size (set it before other threads build HTTP texts).
 */
#include <stdint.h>

#include "sec_asn.h"
#include "sec_crl.h"
#include "sec_gen_name.h"
#include "sec_name.h"
#include "sec_pkcs10.h"
#include "sec_pkcs7.h"
#include "sec_pkey.h"
#include "sec_x509.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Message types, HTTP operations and HTTP content types in one numbering. */
typedef enum {
    SCEP_MSG_CERTREP = 3,
    SCEP_MSG_PKCSREQ = 19,
    SCEP_MSG_GETCERTINITIAL = 20,
    SCEP_MSG_GETCERT = 21,
    SCEP_MSG_GETCRL = 22,
    SCEP_OP_GETCACERT = 23,
    SCEP_OP_GETNEXTCACERT = 24,
    SCEP_OP_GETCACAPS = 25,
    SCEP_OP_GETCACERTCHAIN = 26,
    SCEP_OP_PKIOPERATION = 27, /* as a content type: application/x-pki-message */
    SCEP_CT_CA_CERT = 28,
    SCEP_CT_CA_RA_CERT = 29,
    SCEP_CT_TEXT_PLAIN = 30,
    SCEP_CT_CA_RA_CERT_CHAIN = 31,
    SCEP_MSG_INVALID = 32
} SCEP_CODE_E;

/* pkiStatus values. */
#define SCEP_STATUS_SUCCESS 0U
#define SCEP_STATUS_FAILURE 2U
#define SCEP_STATUS_PENDING 3U
#define SCEP_STATUS_INVALID 4U

/* failInfo values. */
#define SCEP_FAIL_BADALG 0U
#define SCEP_FAIL_BADMESSAGECHECK 1U
#define SCEP_FAIL_BADREQUEST 2U
#define SCEP_FAIL_BADTIME 3U
#define SCEP_FAIL_BADCERTID 4U
#define SCEP_FAIL_INVALID 5U

/* Capability bits of GetCACaps, in keyword order. */
#define SCEP_CAP_GETNEXTCACERT 1U
#define SCEP_CAP_POSTPKIOPERATION 2U
#define SCEP_CAP_SHA1 4U
#define SCEP_CAP_RENEWAL 8U
#define SCEP_CAP_SHA256 16U
#define SCEP_CAP_SHA512 32U
#define SCEP_CAP_DES3 64U

/* IssuerAndSubject, the content of GetCertInitial. */
typedef struct {
    SEC_NAME_S* issuer;
    SEC_NAME_S* subject;
} SCEP_CERTPOLLREQ_S;

/* A CRL query: IssuerAndSerialNumber and a SEQUENCE OF DistributionPoint (X509_DP_S list). */
typedef struct {
    SEC_ISSUER_AND_SERIAL_S* issuerAndSerial;
    SEC_List_S* distributionPoints;
} SCEP_CRLQUERY_S;

/* Item of SCEP_CERTPOLLREQ_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SCEP_CERTPOLLREQ_S_item;
/* Item of SCEP_CRLQUERY_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SCEP_CRLQUERY_S_item;

/* ---- Request and response contents ------------------------------------------------------------------------- */

/* A signed PKCS#10 request: both keys RSA, digest 40, 41, 43 or 45, each given extension of its own kind (181,
 * 176, 188); the challenge password (length above 0) is added first, then the extensions in argument order.
 * Null on failure (0x7301000A when the request cannot be created). Free with PKCS10_freeCertReq. */
TAMSEC_MOVRA_API PKCS10_REQ_S* SCEP_createCertReq(SEC_NAME_S* subject, SEC_PKEY_S* publicKey,
                                                  const uint8_t* challengePassword, int32_t passwordLength,
                                                  SEC_PKEY_S* privateKey, SEC_EXTN_S* subjectAltName,
                                                  SEC_EXTN_S* keyUsage, SEC_EXTN_S* extKeyUsage, uint32_t digest);
/* A new IssuerAndSubject holding copies of both names; null on failure (0x7301000E). Free with
 * SCEP_freeCertPollReq. */
TAMSEC_MOVRA_API SCEP_CERTPOLLREQ_S* SCEP_createCertPollReq(SEC_NAME_S* issuer, SEC_NAME_S* subject);
/* A new IssuerAndSerialNumber holding copies; null on failure (0x7301000E). Free with SCEP_freeCertQuery. */
TAMSEC_MOVRA_API SEC_ISSUER_AND_SERIAL_S* SCEP_createCertQuery(SEC_NAME_S* issuer, const SEC_BIGINT_S* serial);
/* The same builder under the GetCRL name. */
TAMSEC_MOVRA_API SEC_ISSUER_AND_SERIAL_S* SCEP_createCRLQuery_Ex(SEC_NAME_S* issuer, const SEC_BIGINT_S* serial);
/* A new CRL query holding copies of all three (all required); null on failure. Free with SCEP_freeCRLQuery. */
TAMSEC_MOVRA_API SCEP_CRLQUERY_S* SCEP_createCRLQuery(SEC_NAME_S* issuer, const SEC_BIGINT_S* serial,
                                                      SEC_List_S* distributionPoints);
/* A degenerate signed-data (no signer, data content without octets) holding copies of the given certificates in
 * argument order (the first required). Null on failure. Free with SCEP_freeCertResp. */
TAMSEC_MOVRA_API PKCS7_SIGNED_S* SCEP_createCertResp(X509_CERT_S* cert, X509_CERT_S* second, X509_CERT_S* third);
/* A degenerate signed-data holding a copy of the CRL. Null on failure. Free with SCEP_freeCRLResp. */
TAMSEC_MOVRA_API PKCS7_SIGNED_S* SCEP_createCRLResp(X509_CRL_S* crl);

/* ---- Envelopes ---------------------------------------------------------------------------------------------- */

/* A request pkiMessage: content (PKCS10_REQ_S for 19, SCEP_CERTPOLLREQ_S for 20, SEC_ISSUER_AND_SERIAL_S for 21 and
 * 22) enveloped to the recipient certificate with the cipher (2, 3, 15), signed with the RSA private key and
 * digest (40, 41, 43, 45) for the signer certificate, which the message carries. The sender nonce is 16 bytes and
 * the transaction id a PrintableString. Null on failure (0x73010020 algorithms, 0x730E0001 message type, the
 * failing step's code otherwise). Free with SCEP_freeSCEPMsg. */
TAMSEC_MOVRA_API PKCS7_MSG_S* SCEP_createEnvAndSignReq(void* content, uint32_t messageType,
                                                       X509_CERT_S* recipientCert, X509_CERT_S* signerCert,
                                                       const char* transactionId, const uint8_t* senderNonce,
                                                       uint32_t senderNonceLength, SEC_PKEY_S* privateKey,
                                                       uint32_t digest, uint32_t keyAlg, uint32_t cipher);
/* A success CertRep (type 3): the PKCS7_MSG_S content (for instance the degenerate signed-data as a signed-data
 * message) enveloped and signed as above, with pkiStatus "0" and the 16-byte recipient nonce; no certificate is
 * carried. Null on failure. Free with SCEP_freeSCEPMsg. */
TAMSEC_MOVRA_API PKCS7_MSG_S* SCEP_createEnvAndSignResp(void* content, uint32_t messageType,
                                                        X509_CERT_S* recipientCert, X509_CERT_S* signerCert,
                                                        const char* transactionId, const uint8_t* senderNonce,
                                                        uint32_t senderNonceLength, const uint8_t* recipientNonce,
                                                        uint32_t recipientNonceLength, SEC_PKEY_S* privateKey,
                                                        uint32_t digest, uint32_t keyAlg, uint32_t cipher);
/* A PENDING (3) or FAILURE (2, failInfo 0..4) CertRep without content, signed for the signer issuer and serial:
 * contentType, an empty messageDigest, messageType, transactionID, pkiStatus, failInfo (failure only),
 * recipientNonce, senderNonce. Null on failure (0x730E0005 status, 0x730E0006 failInfo). */
TAMSEC_MOVRA_API PKCS7_MSG_S* SCEP_createPendFailCertResp(uint32_t pkiStatus, uint32_t failInfo,
                                                          const char* transactionId, const uint8_t* senderNonce,
                                                          uint32_t senderNonceLength, const uint8_t* recipientNonce,
                                                          uint32_t recipientNonceLength, SEC_PKEY_S* privateKey,
                                                          SEC_NAME_S* signerIssuer, const SEC_BIGINT_S* signerSerial,
                                                          uint32_t digest, uint32_t keyAlg);

/* ---- Readers of a pkiMessage (first signer info only) -------------------------------------------------------- */

/* 3, 19, 20, 21 or 22; 32 otherwise. Only decimal digits are read (a text with anything else is invalid). */
TAMSEC_MOVRA_API uint32_t SCEP_getMsgType(PKCS7_MSG_S* message);
/* 0, 2 or 3 of a CertRep; 4 otherwise (also for a text that is not all decimal digits). */
TAMSEC_MOVRA_API uint32_t SCEP_getStatus(PKCS7_MSG_S* message);
/* The failInfo 0..4 of a FAILURE CertRep; 5 otherwise. */
TAMSEC_MOVRA_API uint32_t SCEP_getReason(PKCS7_MSG_S* message);
/* The senderNonce bytes (borrowed) and *length; null when absent (0x7301002D). */
TAMSEC_MOVRA_API uint8_t* SCEP_getSenderNonce(PKCS7_MSG_S* message, uint32_t* length);
/* The recipientNonce bytes (borrowed) and *length; null when absent. */
TAMSEC_MOVRA_API uint8_t* SCEP_getRecipientNonce(PKCS7_MSG_S* message, uint32_t* length);
/* The transactionID bytes (borrowed, not NUL-terminated) and *length; null when absent. */
TAMSEC_MOVRA_API uint8_t* SCEP_getTID(PKCS7_MSG_S* message, uint32_t* length);
/* SCEP_extractContentFromMsg_int with the plain PKCS#7 decoder. */
TAMSEC_MOVRA_API void* SCEP_extractContentFromMsg(PKCS7_MSG_S* message, SEC_PKEY_S* privateKey,
                                                  SEC_NAME_S* recipientIssuer, SEC_BIGINT_S* recipientSerial,
                                                  uint32_t* messageType);
/* The decrypted inner content, *messageType its type (32 on failure): for a CertRep that is not SUCCESS a copy of
 * the outer signed-data (no key needed); for a success CertRep the degenerate PKCS7_SIGNED_S (decoded keeping the
 * certificates' order when useScepDecoder is non-zero); for 19 a PKCS10_REQ_S, 20 a SCEP_CERTPOLLREQ_S, 21 a
 * SEC_ISSUER_AND_SERIAL_S and 22 a SCEP_CRLQUERY_S (a bare IssuerAndSerialNumber reads as a query without
 * distribution points). Null on failure. Free with the type's free function. */
TAMSEC_MOVRA_API void* SCEP_extractContentFromMsg_int(PKCS7_MSG_S* message, SEC_PKEY_S* privateKey,
                                                      SEC_NAME_S* recipientIssuer, SEC_BIGINT_S* recipientSerial,
                                                      uint32_t* messageType, int32_t useScepDecoder);
/* 0 when the signer info of signer issuer and serial verifies with the matching certificate of the list; a
 * CertRep without content (pending, failure) has its signature checked over its authenticated attributes.
 * 0x73010021 for a missing or non-RSA key or missing arguments, 0x73010045 for a bad signature, else the PKCS#7
 * verification's code. */
TAMSEC_MOVRA_API uint32_t SCEP_verifyMsg(PKCS7_MSG_S* message, SEC_List_S* certs, SEC_NAME_S* signerIssuer,
                                         SEC_NAME_S* recipientIssuer, SEC_PKEY_S* privateKey,
                                         SEC_BIGINT_S signerSerial, SEC_BIGINT_S recipientSerial);
/* 0 when the key, a and b are present and the key is RSA; 1 otherwise. */
TAMSEC_MOVRA_API uint32_t SCEP_validateInput(SEC_PKEY_S* key, void* a, void* b);

/* ---- Readers of certificate-only signed-data ----------------------------------------------------------------- */

/* A copy of the first certificate (X509_freeCert); null when none (0x730E000B, 0x73010005). */
TAMSEC_MOVRA_API X509_CERT_S* SCEP_getCert(PKCS7_SIGNED_S* signedData);
/* A copy of the first CRL (X509CRL_free); null when none (0x730E000B). */
TAMSEC_MOVRA_API X509_CRL_S* SCEP_getCRL(PKCS7_SIGNED_S* signedData);
/* A copy of the certificate of issuer and serial; null when none. */
TAMSEC_MOVRA_API X509_CERT_S* SCEP_getCARACert(PKCS7_SIGNED_S* signedData, SEC_NAME_S* issuer,
                                               SEC_BIGINT_S* serial);
/* A new list of copies of every certificate (PKCS7_freeCertList); null when none or on failure. */
TAMSEC_MOVRA_API SEC_List_S* SCEP_extractCertList(PKCS7_SIGNED_S* signedData);
/* Field getters (borrowed; null for a null argument). */
TAMSEC_MOVRA_API SEC_NAME_S* SCEP_getIssuerFromCertPollReq(SCEP_CERTPOLLREQ_S* request);
/* See SCEP_getIssuerFromCertPollReq. */
TAMSEC_MOVRA_API SEC_NAME_S* SCEP_getSubjectFromCertPollReq(SCEP_CERTPOLLREQ_S* request);
/* See SCEP_getIssuerFromCertPollReq. */
TAMSEC_MOVRA_API SEC_NAME_S* SCEP_getIssuerFromCertQuery(SEC_ISSUER_AND_SERIAL_S* query);
/* See SCEP_getIssuerFromCertPollReq. */
TAMSEC_MOVRA_API SEC_BIGINT_S* SCEP_getSNFromCertQuery(SEC_ISSUER_AND_SERIAL_S* query);
/* See SCEP_getIssuerFromCertPollReq; a query without IssuerAndSerialNumber logs 0x73010021. */
TAMSEC_MOVRA_API SEC_NAME_S* SCEP_getIssuerFromCRLQuery(SCEP_CRLQUERY_S* query);
/* See SCEP_getIssuerFromCRLQuery. */
TAMSEC_MOVRA_API SEC_BIGINT_S* SCEP_getSNFromCRLQuery(SCEP_CRLQUERY_S* query);
/* See SCEP_getIssuerFromCertPollReq. */
TAMSEC_MOVRA_API SEC_List_S* SCEP_getCRLDistPoint(SCEP_CRLQUERY_S* query);

/* ---- HTTP layer ---------------------------------------------------------------------------------------------- */

/* The request text "GET "/"POST ", path, "?operation=", the operation name, "&message=" (GET) or "\n" (POST),
 * then the message bytes, without terminator. method 0 GET, 1 POST (operation 27 only); a GET PKIOperation
 * message must be Base64. Null for missing arguments, sizes above the maximum HTTP size, or (logged) a bad
 * pairing, method or operation. Free with SCEP_freeHTTPContent. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* SCEP_createHTTPContent(uint32_t operation, const char* path, uint32_t method,
                                                       const uint8_t* message, uint32_t messageLength);
/* "Content-Type:application/x-pki-message\n\n" and the body (1 byte at least; the whole within the maximum HTTP
 * size). Null otherwise. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* SCEP_createPKIMsgHTTPResp(const uint8_t* body, uint32_t length);
/* The GetCACert answer: the CA alone as DER under application/x-x509-ca-cert, or with an RA certificate a
 * degenerate signed-data of both under application/x-x509-ca-ra-cert. Null on failure. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* SCEP_createCACertResp(X509_CERT_S* caCert, X509_CERT_S* raCert);
/* The GetNextCACert answer under application/x-x509-ca-ra-cert: a pkiMessage-style signed-data whose data content
 * is the DER of a degenerate signed-data holding the new CA certificate and, when given, the RA certificate,
 * signed with the private key (RSA, digest 40/41/43/45) for signerCert, the third argument (the current CA or
 * RA certificate the client already holds). signerCert is required; without one nothing can be signed. Null on
 * failure (0x73010020 algorithms, 0x73010021 arguments). */
TAMSEC_MOVRA_API SEC_AsnOcts_S* SCEP_createNextCACertResp(X509_CERT_S* newCaCert, X509_CERT_S* raCert,
                                                          X509_CERT_S* signerCert, SEC_PKEY_S* privateKey,
                                                          uint32_t digest, uint32_t keyAlg);
/* Every certificate of the list in one degenerate signed-data under application/x-x509-ca-ra-cert-chain. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* SCEP_createCACertChainResp(SEC_List_S* certs);
/* "Content-Type:text/plain\n\n" and the keywords of the set bits (below 128), one "\n" between two; the buffer
 * holds a NUL after the recorded length. Null for bits of 128 or more (0x73010021). */
TAMSEC_MOVRA_API SEC_AsnOcts_S* SCEP_createCACapsResp(uint32_t caps);
/* 27..31 by the prefix after "Content-Type:" (checked in the order 31, 27, 28, 30, 29); 32 otherwise. */
TAMSEC_MOVRA_API uint32_t SCEP_getHTTPContentType(SEC_AsnOcts_S* message);
/* By content type (stored first): 27 a copy of the body (SEC_AsnOcts_S), 28 an X509_CERT_S, 29 a PKCS7_SIGNED_S,
 * 30 a new uint32_t of the capability bits (null when none is present); null otherwise. */
TAMSEC_MOVRA_API void* SCEP_extractContentFromHTTPMsg(SEC_AsnOcts_S* message, uint32_t* contentType);
/* The certificate of a type-28 response; null otherwise. */
TAMSEC_MOVRA_API X509_CERT_S* SCEP_extractCACert(SEC_AsnOcts_S* message);
/* The capability bits of a type-30 response (a keyword counts anywhere in the body); 0 on error. */
TAMSEC_MOVRA_API uint32_t SCEP_getCACaps(SEC_AsnOcts_S* message);
/* 0, or 0xFFFFFFFF for a size outside 1..104,857,600 (the limit is kept). The limit starts at 1,048,576. */
TAMSEC_MOVRA_API uint32_t SCEP_setMaxPKIMsgHTTPSize(uint32_t size);
/* See SCEP_setMaxPKIMsgHTTPSize. */
TAMSEC_MOVRA_API uint32_t SCEP_getMaxPKIMsgHTTPSize(void);

/* ---- Identifiers --------------------------------------------------------------------------------------------- */

/* Base64 of the digest (40, 41, 43, 45) of the RSA public key's PKCS#1 DER: 24, 28, 44 or 88 characters,
 * NUL-terminated (tamsec_free). Null on failure. */
TAMSEC_MOVRA_API char* SCEP_createTID(SEC_PKEY_S* publicKey, uint32_t digest);
/* 16 random bytes (tamsec_free), *length 16; null on failure. */
TAMSEC_MOVRA_API uint8_t* SCEP_generateNonce(uint32_t* length);
/* 0 when equal; 0x73010021 for a null pointer or length 0; 0x73010040 (logged) otherwise. */
TAMSEC_MOVRA_API uint32_t SCEP_compareNonce(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength);
/* length (1..1,048,576) Base64 characters, no NUL (wipe and tamsec_free); null otherwise. */
TAMSEC_MOVRA_API char* SCEP_genChallengePasswd(uint32_t length);

/* ---- Codec family -------------------------------------------------------------------------------------------- */

/* DER of a pkiMessage (new buffer, *length); null on failure. */
TAMSEC_MOVRA_API uint8_t* SCEP_encodeSCEPMsg(PKCS7_MSG_S* message, uint32_t* length);
/* A pkiMessage decoded from DER (*used the bytes read); null on failure. */
TAMSEC_MOVRA_API PKCS7_MSG_S* SCEP_decodeSCEPMsg(const uint8_t* der, uint32_t length, uint32_t* used);
/* Frees a pkiMessage; null is ignored. */
TAMSEC_MOVRA_API void SCEP_freeSCEPMsg(PKCS7_MSG_S* message);
/* DER of a certificate response's signed-data; as SCEP_encodeSCEPMsg. */
TAMSEC_MOVRA_API uint8_t* SCEP_encodeCertResp(PKCS7_SIGNED_S* signedData, uint32_t* length);
/* See SCEP_encodeCertResp. */
TAMSEC_MOVRA_API uint8_t* SCEP_encodeCRLResp(PKCS7_SIGNED_S* signedData, uint32_t* length);
/* A signed-data decoded from DER; as SCEP_decodeSCEPMsg. */
TAMSEC_MOVRA_API PKCS7_SIGNED_S* SCEP_decodeCertResp(const uint8_t* der, uint32_t length, uint32_t* used);
/* See SCEP_decodeCertResp. */
TAMSEC_MOVRA_API PKCS7_SIGNED_S* SCEP_decodeCRLResp(const uint8_t* der, uint32_t length, uint32_t* used);
/* Frees a signed-data; null is ignored. */
TAMSEC_MOVRA_API void SCEP_freeCertResp(PKCS7_SIGNED_S* signedData);
/* See SCEP_freeCertResp. */
TAMSEC_MOVRA_API void SCEP_freeCRLResp(PKCS7_SIGNED_S* signedData);
/* DER of an IssuerAndSerialNumber. */
TAMSEC_MOVRA_API uint8_t* SCEP_encodeCertQuery(SEC_ISSUER_AND_SERIAL_S* query, uint32_t* length);
/* See SCEP_decodeSCEPMsg. */
TAMSEC_MOVRA_API SEC_ISSUER_AND_SERIAL_S* SCEP_decodeCertQuery(const uint8_t* der, uint32_t length, uint32_t* used);
/* Frees an IssuerAndSerialNumber; null is ignored. */
TAMSEC_MOVRA_API void SCEP_freeCertQuery(SEC_ISSUER_AND_SERIAL_S* query);
/* See SCEP_freeCertQuery. */
TAMSEC_MOVRA_API void SCEP_freeCrlQuery_EX(SEC_ISSUER_AND_SERIAL_S* query);
/* Deep copy; null on failure. */
TAMSEC_MOVRA_API SEC_ISSUER_AND_SERIAL_S* SEC_dupIssuerAndSerialNumber_S(SEC_ISSUER_AND_SERIAL_S* query);
/* DER of an IssuerAndSubject. */
TAMSEC_MOVRA_API uint8_t* SCEP_encodeCertPollReq(SCEP_CERTPOLLREQ_S* request, uint32_t* length);
/* See SCEP_decodeSCEPMsg. */
TAMSEC_MOVRA_API SCEP_CERTPOLLREQ_S* SCEP_decodeCertPollReq(const uint8_t* der, uint32_t length, uint32_t* used);
/* Frees an IssuerAndSubject; null is ignored. */
TAMSEC_MOVRA_API void SCEP_freeCertPollReq(SCEP_CERTPOLLREQ_S* request);
/* Deep copy; null on failure. */
TAMSEC_MOVRA_API SCEP_CERTPOLLREQ_S* SEC_dupCertPollReq_S(SCEP_CERTPOLLREQ_S* request);
/* DER of a CRL query. */
TAMSEC_MOVRA_API uint8_t* SCEP_encodeCRLQuery(SCEP_CRLQUERY_S* query, uint32_t* length);
/* See SCEP_decodeSCEPMsg. */
TAMSEC_MOVRA_API SCEP_CRLQUERY_S* SCEP_decodeCRLQuery(const uint8_t* der, uint32_t length, uint32_t* used);
/* Frees a CRL query; null is ignored. */
TAMSEC_MOVRA_API void SCEP_freeCRLQuery(SCEP_CRLQUERY_S* query);
/* Deep copy; null on failure. */
TAMSEC_MOVRA_API SCEP_CRLQUERY_S* SEC_dupCRLQuery_S(SCEP_CRLQUERY_S* query);
/* DER OCTET STRING of an HTTP text. */
TAMSEC_MOVRA_API uint8_t* SCEP_encodeHTTPContent(SEC_AsnOcts_S* content, uint32_t* length);
/* See SCEP_decodeSCEPMsg. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* SCEP_decodeHTTPContent(const uint8_t* der, uint32_t length, uint32_t* used);
/* Frees an HTTP text; null is ignored. */
TAMSEC_MOVRA_API void SCEP_freeHTTPContent(SEC_AsnOcts_S* content);
/* Frees a PKCS#10 request (its challenge password wiped); null is ignored. */
TAMSEC_MOVRA_API void SCEP_freeCertReq(PKCS10_REQ_S* request);
/* DER of value by kind: 0 PKCS#7 message, 1 enveloped-data, 2..4 signed-data, 5 PKCS#10, 6 certificate, 7 OCTET
 * STRING, 8 and 11 IssuerAndSerialNumber, 9 CRL query, 10 IssuerAndSubject. Null (0x73010017 logged for an unknown
 * kind or a failure; nothing for null arguments). */
TAMSEC_MOVRA_API uint8_t* scep_encode(void* value, uint32_t* length, uint32_t kind);
/* A value decoded by kind (0..10; *used set to 0 first). Null (0x73010011 logged) on failure. */
TAMSEC_MOVRA_API void* scep_decode(const uint8_t* der, uint32_t length, uint32_t* used, uint32_t kind);

#ifdef __cplusplus
}
#endif

#endif
