#ifndef TAMSEC_SEC_PKCS7_H
#define TAMSEC_SEC_PKCS7_H
/*
 * PKCS#7 messages of the PKI library (RFC 2315): the typed message record and its ContentInfo form, data, signed
 * data with signer infos, authenticated attributes, certificates and CRLs, signing and verification; enveloped
 * and signed-and-enveloped data (RSA key transport), digested data and encrypted data (with a key or a password).
 *
 * Status results are 0 or a 0x73MMxxxx code; failures are logged with their text (SEC_reportError). Records
 * handed in to the add and create functions are copied; getters return borrowed pointers. A message is used by one
 * thread at a time (the verify functions move list cursors).
 */
#include <stdint.h>

#include "sec_alg_id.h"
#include "sec_asn.h"
#include "sec_crl.h"
#include "sec_name.h"
#include "sec_pkey.h"
#include "sec_x509.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ------------------------------------------------------------------------------------------------ */

/* The message: content type (CID_PKCS7_SIMPLEDATA .. CID_PKCS7_ENCRYPTEDDATA) and its record (SEC_AsnOcts_S for
 * data); the content key and plain content of enveloping are never encoded and are wiped when freed. */
typedef struct {
    uint32_t contentType;
    void* content;
    uint8_t* contentKey;
    uint32_t contentKeyLength;
    uint32_t contentKeyAlg;
    uint32_t plainContentLength;
    uint8_t* plainContent;
} PKCS7_MSG_S;

/* ContentInfo: the type OID and [0] EXPLICIT content (null when absent). */
typedef struct {
    SEC_AsnOid_S contentType;
    void* content;
} PKCS7_CONTENT_INFO_S;

/* ExtendedCertificateOrCertificate: 0 certificate, 1 the [0] IMPLICIT alternative (read as a certificate). */
typedef struct {
    uint32_t choiceId;
    X509_CERT_S* cert;
} PKCS7_CERT_S;

/* SignerInfo. */
typedef struct {
    SEC_AsnInt version;
    SEC_ISSUER_AND_SERIAL_S* issuerAndSerialNumber;
    SEC_ALG_IDENTIFIER_S* digestAlgorithm;
    SEC_List_S* authenticatedAttributes;
    SEC_ALG_IDENTIFIER_S* digestEncryptionAlgorithm;
    SEC_AsnOcts_S encryptedDigest;
    SEC_List_S* unauthenticatedAttributes;
} PKCS7_SIGNER_INFO_S;

/* SignedData: digest algorithms, the inner ContentInfo, [0] certificates (PKCS7_CERT_S), [1] CRLs (X509_CRL_S)
 * and the signer infos. */
typedef struct {
    SEC_AsnInt version;
    SEC_List_S* digestAlgorithms;
    PKCS7_CONTENT_INFO_S* contentInfo;
    SEC_List_S* certificates;
    SEC_List_S* crls;
    SEC_List_S* signerInfos;
} PKCS7_SIGNED_S;

/* The same SignedData whose certificates keep the order they arrived in (read and written as a SEQUENCE OF). */
typedef PKCS7_SIGNED_S PKCS7_SIGNED_SCEP_S;

/* EncryptedContentInfo: inner type, cipher or PBE algorithm with its parameters, [0] IMPLICIT ciphertext. */
typedef struct {
    SEC_AsnOid_S contentType;
    SEC_ALG_IDENTIFIER_S* contentEncryptionAlgorithm;
    SEC_AsnOcts_S encryptedContent;
} PKCS7_ENCRYPTED_INFO_S;

/* RecipientInfo (version 0): the recipient's issuer and serial, the key-transport algorithm (the recipient key's
 * OID) and the encrypted content key. */
typedef struct {
    SEC_AsnInt version;
    SEC_ISSUER_AND_SERIAL_S* issuerAndSerialNumber;
    SEC_ALG_IDENTIFIER_S* keyEncryptionAlgorithm;
    SEC_AsnOcts_S encryptedKey;
} PKCS7_RECIPIENT_S;

/* EnvelopedData (version 0): recipient infos (SET OF) and the encrypted content. */
typedef struct {
    SEC_AsnInt version;
    SEC_List_S* recipientInfos;
    PKCS7_ENCRYPTED_INFO_S* encryptedContentInfo;
} PKCS7_ENVELOPED_S;

/* SignedAndEnvelopedData (version 1): recipients, digest algorithms, the encrypted content, [0] certificates,
 * [1] CRLs and signer infos whose signatures are encrypted with the content key. */
typedef struct {
    SEC_AsnInt version;
    SEC_List_S* recipientInfos;
    SEC_List_S* digestAlgorithms;
    PKCS7_ENCRYPTED_INFO_S* encryptedContentInfo;
    SEC_List_S* certificates;
    SEC_List_S* crls;
    SEC_List_S* signerInfos;
} PKCS7_SIGN_ENVELOPED_S;

/* EncryptedData (version 0). */
typedef struct {
    SEC_AsnInt version;
    PKCS7_ENCRYPTED_INFO_S* encryptedContentInfo;
} PKCS7_ENCRYPTED_S;

/* DigestedData (version 0). */
typedef struct {
    SEC_AsnInt version;
    SEC_ALG_IDENTIFIER_S* digestAlgorithm;
    PKCS7_CONTENT_INFO_S* contentInfo;
    SEC_AsnOcts_S digest;
} PKCS7_DIGESTED_S;

/* The ContentInfo parameter map (content records by type OID). */
TAMSEC_MOVRA_API extern ASN_ANY_MAP_S PKCS7_CONTENT_INFO_S_ASNANY_map[];
/* Item of PKCS7_CONTENT_INFO_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS7_CONTENT_INFO_S_item;
/* Item of PKCS7_MSG_S: written and read as a ContentInfo. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS7_MSG_S_item;
/* Item of PKCS7_MSG_S whose signed data keeps its certificates' order. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS7_MSG_SCEP_S_item;
/* Item of PKCS7_CERT_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS7_CERT_S_item;
/* Item of PKCS7_SIGNER_INFO_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS7_SIGNER_INFO_S_item;
/* Item of PKCS7_SIGNED_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS7_SIGNED_S_item;
/* Item of PKCS7_SIGNED_SCEP_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS7_SIGNED_SCEP_S_item;
/* Item of PKCS7_ENCRYPTED_INFO_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS7_ENCRYPTED_INFO_S_item;
/* Item of PKCS7_ENCRYPTED_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS7_ENCRYPTED_S_item;
/* Item of PKCS7_RECIPIENT_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS7_RECIPIENT_S_item;
/* Item of PKCS7_ENVELOPED_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS7_ENVELOPED_S_item;
/* Item of PKCS7_SIGN_ENVELOPED_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS7_SIGN_ENVELOPED_S_item;
/* Item of PKCS7_DIGESTED_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S PKCS7_DIGESTED_S_item;
/* The kinds of the two message items. */
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncP7Msg;
/* See g_stAsnFuncP7Msg. */
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncP7_SCEPMsg;

/* ---- Messages and content ----------------------------------------------------------------------------------- */

/* A new data message holding a copy of the bytes (both non-zero); null otherwise. Free with PKCS7_freePKCS7Msg. */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_createSimple(const uint8_t* data, uint32_t length);
/* A new message holding a deep copy of content of the type (263..268; another type reported 0x73010021); the
 * third argument is ignored. Null for null content or on failure. */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_createPKCS7Msg(void* content, uint32_t contentType, uint32_t unused);
/* A new message with the same type and a deep copy of the content (no key or plain content); null on failure
 * (0x7301000E reported). */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_dupPKCS7Msg(PKCS7_MSG_S* message);
/* Frees the content, wipes and frees the key and plain content, frees the record; null is ignored. */
TAMSEC_MOVRA_API void PKCS7_freePKCS7Msg(PKCS7_MSG_S* message);
/* As PKCS7_freePKCS7Msg, leaving the record itself allocated (emptied). */
TAMSEC_MOVRA_API void PKCS7_FreeP7(PKCS7_MSG_S* message);
/* The content (borrowed) and *contentType; null (0x73010021 reported) for a missing message or content. */
TAMSEC_MOVRA_API void* PKCS7_getContent(PKCS7_MSG_S* message, uint32_t* contentType);
/* The content type, or -1 for null. */
TAMSEC_MOVRA_API int32_t PKCS7_getContentType(const PKCS7_MSG_S* message);
/* The octets of a data message (borrowed); null (0x73010021 reported) for another type. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* PKCS7_getDataFromSimpleData(PKCS7_MSG_S* message);
/* For signed and digested data: a new message of the inner ContentInfo; null for other types or no inner
 * content (0x73010007 reported when the conversion fails). */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_extractContentFromPKCS7Msg(PKCS7_MSG_S* message);
/* The content's version for types 264..268; 0x73010021 as the value otherwise. */
TAMSEC_MOVRA_API int32_t PKCS7_getVersion(const PKCS7_MSG_S* message);
/* The DER ContentInfo of a message (a new buffer, *length); null on failure. */
TAMSEC_MOVRA_API uint8_t* PKCS7_encodePKCS7Msg(PKCS7_MSG_S* message, uint32_t* length);
/* A new message decoded from a DER ContentInfo (every SET OF in DER order), *used the bytes read; null on failure. */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_decodePKCS7Msg(const uint8_t* der, uint32_t length, uint32_t* used);
/* As PKCS7_decodePKCS7Msg; signed data keeps its certificates in the order they arrived. */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_decodePKCS7_SCEPMsg(const uint8_t* der, uint32_t length, uint32_t* used);
/* A new ContentInfo of a message (deep copy); for null a ContentInfo of type data without content. */
TAMSEC_MOVRA_API PKCS7_CONTENT_INFO_S* pkcs7_convPKCS7TOContInfo(PKCS7_MSG_S* message);
/* A new message of a ContentInfo (deep copy); null for an unknown type (0x73010033 reported for CID 0) or no
 * content. */
TAMSEC_MOVRA_API PKCS7_MSG_S* pkcs7_convContInfoTOPKCS7(PKCS7_CONTENT_INFO_S* contentInfo);
/* As pkcs7_convContInfoTOPKCS7 with signed data copied as PKCS7_SIGNED_SCEP_S. */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_convSCEP_ContInfoTOPKCS7(PKCS7_CONTENT_INFO_S* contentInfo);
/* The content-only encoding of the message's content (the data bytes for data, else the contents octets of the
 * record's SEQUENCE): a new buffer and *length; null on failure. */
TAMSEC_MOVRA_API uint8_t* pkcs7_encodeDataPKCS7(PKCS7_MSG_S* message, uint32_t* length);
/* Decodes content-only bytes as the message's content type into its content (replacing any): 0, 0x73010021 for
 * another type, 0x73010011 when they do not decode. */
TAMSEC_MOVRA_API uint32_t pkcs7_decodeDataPKCS7(const uint8_t* data, uint32_t length, PKCS7_MSG_S* message);

/* ---- Signed data -------------------------------------------------------------------------------------------- */

/* A new signed-data message (version must be 1, else 0x73010037 reported) around a copy of inner, or around a
 * ContentInfo of type data without content for a detached signature (inner null). Null on failure. */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_createSigned(int32_t version, PKCS7_MSG_S* inner);
/* A new signer info (version 1) with copies of issuer and serial and the digest and key algorithm OIDs; null
 * (0x73010021 reported) for bad arguments, a digest that is no hash or a key CID outside 34..39 and SM2. */
TAMSEC_MOVRA_API PKCS7_SIGNER_INFO_S* PKCS7_createSignerInfo(int32_t version, uint32_t digestAlg, uint32_t keyAlg,
                                                             SEC_NAME_S* issuer, const SEC_BIGINT_S* serial);
/* Adds an authenticated attribute holding a copy of value (by type: contentType an OID, signingTime a
 * SEC_TIME_S, sequenceNumber a SEC_AsnInt, others SEC_AsnOcts_S): 0, 0x73010021 (also for the countersignature
 * type), 0x73010024, 0x7301000E, 0x7301003D. */
TAMSEC_MOVRA_API uint32_t PKCS7_addAuthAttrToSignerInfo(uint32_t type, void* value, PKCS7_SIGNER_INFO_S* signer);
/* As PKCS7_addAuthAttrToSignerInfo for the unauthenticated attributes; countersignature (a signed
 * PKCS7_SIGNER_INFO_S) accepted. */
TAMSEC_MOVRA_API uint32_t PKCS7_addUnauthAttrToSignerInfo(uint32_t type, void* value, PKCS7_SIGNER_INFO_S* signer);
/* Signs a copy of the signer info with the private key over its authenticated attributes (contentType and
 * messageDigest of the inner content added when absent) and adds it and its digest algorithm to the signed data.
 * 0; 0x73010021; 0x73020005 key type; 0x73010020 digest; 0x73010003 messageDigest without contentType;
 * 0x73010007; 0x73010017; 0x73010046 signing; 0x7301003D. The message is unchanged on failure. */
TAMSEC_MOVRA_API uint32_t PKCS7_addSignerInfo(PKCS7_SIGNER_INFO_S* signer, const SEC_PKEY_S* key,
                                              PKCS7_MSG_S* message);
/* Adds a copy of a certificate to the signed data: 0, 0x73010021, 0x7301000E, 0x7301003D. */
TAMSEC_MOVRA_API uint32_t PKCS7_addCert(X509_CERT_S* cert, PKCS7_MSG_S* message);
/* Adds a copy of a CRL to the signed data: 0, 0x73010021, 0x7301000E, 0x7301003D. */
TAMSEC_MOVRA_API uint32_t PKCS7_addCrl(X509_CRL_S* crl, PKCS7_MSG_S* message);
/* A new list of copies of the signed data's certificates in list order (free with PKCS7_freeCertList); null
 * without certificates or on failure. */
TAMSEC_MOVRA_API SEC_List_S* PKCS7_extractCertList(PKCS7_MSG_S* message);
/* Frees each certificate and the list; null is ignored. */
TAMSEC_MOVRA_API void PKCS7_freeCertList(SEC_List_S* list);
/* The CRL list (borrowed); null (0x73010021 reported) for another type. */
TAMSEC_MOVRA_API SEC_List_S* PKCS7_getCrlList(PKCS7_MSG_S* message);
/* The signer infos (borrowed), null for other types. */
TAMSEC_MOVRA_API SEC_List_S* PKCS7_getSignerInfoList(PKCS7_MSG_S* message);
/* The authenticated attributes (borrowed) or null. */
TAMSEC_MOVRA_API SEC_List_S* PKCS7_getAuthAttrList(const PKCS7_SIGNER_INFO_S* signer);
/* The unauthenticated attributes (borrowed) or null. */
TAMSEC_MOVRA_API SEC_List_S* PKCS7_getUnAuthAttrList(const PKCS7_SIGNER_INFO_S* signer);
/* The signer's issuer and serial (borrowed) or null. */
TAMSEC_MOVRA_API SEC_ISSUER_AND_SERIAL_S* PKCS7_getIssuerAndSNFromSigner(const PKCS7_SIGNER_INFO_S* signer);
/* The signer's version; 0x73010021 as the value for null. */
TAMSEC_MOVRA_API int32_t PKCS7_getSignerVersion(const PKCS7_SIGNER_INFO_S* signer);
/* The CID of the digest algorithm; 0x73010021 for null; 0 (0x73010024 reported) for an OID without CID. */
TAMSEC_MOVRA_API uint32_t PKCS7_getDigestAlgFromSignerInfo(const PKCS7_SIGNER_INFO_S* signer);
/* As PKCS7_getDigestAlgFromSignerInfo, for the signature algorithm. */
TAMSEC_MOVRA_API uint32_t PKCS7_getDigestEncAlgFromSignerInfo(const PKCS7_SIGNER_INFO_S* signer);
/* Verifies the signer info of issuer and serial with the matching certificate of certs: the messageDigest
 * attribute against the content and the signature over the DER SET OF the authenticated attributes (or over
 * the data bytes without attributes). A message without content (detached) is refused with 0x73010021: nothing
 * would check the content. Signed-and-enveloped data needs the recipient's issuer, serial and private key to
 * decrypt signature and content. 0; 0x73010021; 0x73010003; 0x73010013 digest mismatch; 0x73010024;
 * 0x73010049; 0x73010045. */
TAMSEC_MOVRA_API uint32_t PKCS7_verifySignature(PKCS7_MSG_S* message, SEC_List_S* certs, SEC_NAME_S* issuer,
                                                const SEC_BIGINT_S* serial, SEC_NAME_S* recipientIssuer,
                                                const SEC_BIGINT_S* recipientSerial, const SEC_PKEY_S* privateKey);
/* Verifies every signer info in list order: 0 (also for none); 0x73010045 at the first failure; 0x73010021. */
TAMSEC_MOVRA_API uint32_t PKCS7_verifyAllSignature(PKCS7_MSG_S* message, SEC_List_S* certs,
                                                   SEC_NAME_S* recipientIssuer, const SEC_BIGINT_S* recipientSerial,
                                                   const SEC_PKEY_S* privateKey);
/* Frees a signer info; null is ignored. */
TAMSEC_MOVRA_API void PKCS7_freeSignerInfo(PKCS7_SIGNER_INFO_S* signer);
/* Frees a signed-data record; null is ignored. */
TAMSEC_MOVRA_API void PKCS7_freeSignedData(PKCS7_SIGNED_S* signedData);
/* DER of a bare SignedData (new buffer, *length); null on failure. */
TAMSEC_MOVRA_API uint8_t* PKCS7_encodeSigned(PKCS7_SIGNED_S* signedData, uint32_t* length);
/* A new SignedData decoded from DER, *used the bytes read; null on failure. */
TAMSEC_MOVRA_API PKCS7_SIGNED_S* PKCS7_decodeSigned(const uint8_t* der, uint32_t length, uint32_t* used);
/* Deep copy of a signer info; null on failure. */
TAMSEC_MOVRA_API PKCS7_SIGNER_INFO_S* PKCS7_dupSignerInfo(PKCS7_SIGNER_INFO_S* signer);
/* Deep copy of a signed-data record; null on failure. */
TAMSEC_MOVRA_API PKCS7_SIGNED_S* PKCS7_dupSignedData(PKCS7_SIGNED_S* signedData);
/* Deep copy keeping the certificates' order; null on failure. */
TAMSEC_MOVRA_API PKCS7_SIGNED_SCEP_S* PKCS7_dupScepSignedData(PKCS7_SIGNED_SCEP_S* signedData);

/* ---- Enveloped data ------------------------------------------------------------------------------------------ */

/* A new enveloped-data message (version 0) of the inner content under a fresh random content key (kept in the
 * message, never encoded) and IV (unless ECB); without inner message no key is made and no recipient can be
 * added. Null (0x73010021 reported) for another version or a cipher that cannot envelope (RC2, Blowfish, AEAD and
 * counter modes, CIDs 6 to 9), or on failure. */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_createEnveloped(int32_t version, uint32_t cipher, PKCS7_MSG_S* inner);
/* Adds a recipient: the content key encrypted to the certificate's RSA public key (PKCS#1 v1.5). 0; 0x73010021
 * (version, arguments, no content key); 0x73050001 when the recipient info cannot be built; 0x73010048. */
TAMSEC_MOVRA_API uint32_t PKCS7_addRecipient(int32_t version, X509_CERT_S* cert, PKCS7_MSG_S* message);
/* A new message of the decrypted content for the recipient of issuer and serial with its private key; null
 * (0x73010021 no such recipient, 0x73010012 wrong key or data, 0x73010011 undecodable plaintext) on failure. The
 * content key and plaintext are wiped. */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_openEnveloped(PKCS7_MSG_S* message, const SEC_PKEY_S* privateKey,
                                                 SEC_NAME_S* issuer, const SEC_BIGINT_S* serial);
/* The recipient infos (borrowed) of an enveloped message, else null. */
TAMSEC_MOVRA_API SEC_List_S* PKCS7_getRecipInfoList(PKCS7_MSG_S* message);
/* The recipient's issuer and serial (borrowed) or null. */
TAMSEC_MOVRA_API SEC_ISSUER_AND_SERIAL_S* PKCS7_getIssuerAndSNFromRecip(const PKCS7_RECIPIENT_S* recipient);
/* The recipient's version; 0x73010021 as the value for null. */
TAMSEC_MOVRA_API int32_t PKCS7_getRecipVersion(const PKCS7_RECIPIENT_S* recipient);
/* The CID of the key-transport algorithm; 0x73010021 for null; 0 (0x73010024 reported) for an unknown OID. */
TAMSEC_MOVRA_API uint32_t PKCS7_getKeyEncAlgFromRecipInfo(const PKCS7_RECIPIENT_S* recipient);
/* Frees a recipient info; null is ignored. */
TAMSEC_MOVRA_API void PKCS7_freeRecipInfo(PKCS7_RECIPIENT_S* recipient);
/* Frees an enveloped-data record; null is ignored. */
TAMSEC_MOVRA_API void PKCS7_freeEnvelopedData(PKCS7_ENVELOPED_S* enveloped);
/* DER of a bare EnvelopedData; null on failure. */
TAMSEC_MOVRA_API uint8_t* PKCS7_encodeEnveloped(PKCS7_ENVELOPED_S* enveloped, uint32_t* length);
/* A new EnvelopedData decoded from DER; null on failure. */
TAMSEC_MOVRA_API PKCS7_ENVELOPED_S* PKCS7_decodeEnveloped(const uint8_t* der, uint32_t length, uint32_t* used);
/* Deep copy of an enveloped-data record; null on failure. */
TAMSEC_MOVRA_API PKCS7_ENVELOPED_S* PKCS7_dupEnvelopedData(PKCS7_ENVELOPED_S* enveloped);

/* A new signed-and-enveloped message (version 1): the inner content encrypted under a fresh content key and IV,
 * its plaintext kept (wiped when freed, never encoded) for the signers. Recipients with PKCS7_addRecipient,
 * signers (without attributes; 0x73050002 otherwise) with PKCS7_addSignerInfo, checked by PKCS7_verifySignature
 * with the recipient's issuer, serial and private key. Null (0x73010021 reported) for another version or cipher,
 * or on failure. */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_createSignedAndEnveloped(int32_t version, uint32_t cipher, PKCS7_MSG_S* inner);
/* Frees a signed-and-enveloped record; null is ignored. */
TAMSEC_MOVRA_API void PKCS7_freeSignedAndEnvelopedData(PKCS7_SIGN_ENVELOPED_S* data);
/* DER of a bare SignedAndEnvelopedData; null on failure. */
TAMSEC_MOVRA_API uint8_t* PKCS7_encodeSignEnveloped(PKCS7_SIGN_ENVELOPED_S* data, uint32_t* length);
/* A new SignedAndEnvelopedData decoded from DER; null on failure. */
TAMSEC_MOVRA_API PKCS7_SIGN_ENVELOPED_S* PKCS7_decodeSignEnveloped(const uint8_t* der, uint32_t length,
                                                                  uint32_t* used);
/* Deep copy of a signed-and-enveloped record; null on failure. */
TAMSEC_MOVRA_API PKCS7_SIGN_ENVELOPED_S* PKCS7_dupSignedAndEnvelopedData(PKCS7_SIGN_ENVELOPED_S* data);

/* ---- Digested and encrypted data ---------------------------------------------------------------------------- */

/* A new digested-data message (version 0) of the inner content with the hash; null (0x73010021 reported) for
 * another version, a digest that is no hash or no inner content. */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_createDigested(int32_t version, uint32_t digestAlg, PKCS7_MSG_S* inner);
/* 0 when the digest matches the inner content; 0x73010013 when not; 0x73010021. */
TAMSEC_MOVRA_API uint32_t PKCS7_verifyDigest(PKCS7_MSG_S* message);
/* A new encrypted-data message (version 0): the inner content encrypted with the caller's key under the cipher
 * (PKCS#5 padding, a random IV as parameters unless ECB); null on failure. */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_createEncrypted(int32_t version, const uint8_t* key, int32_t keyLength,
                                                   uint32_t cipher, PKCS7_MSG_S* inner);
/* A new message of the decrypted inner content; null on failure (0x73010012 reported when decryption fails). The
 * plaintext is wiped. */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_decryptEncrypted(PKCS7_MSG_S* message, const uint8_t* key, int32_t keyLength);
/* A new encrypted-data message whose content is encrypted under a password with the PBE algorithm (one of the
 * eight PBE CIDs, fresh random parameters); null on failure. */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_createPBEncrypted(int32_t version, const uint8_t* password,
                                                     int32_t passwordLength, uint32_t pbeAlg, PKCS7_MSG_S* inner);
/* A new message of the content decrypted with the password (PBE or PBES2 parameters as found); null on failure
 * (0x73010012 reported when decryption fails, 0x73010011 when the plaintext does not decode). */
TAMSEC_MOVRA_API PKCS7_MSG_S* PKCS7_decryptPBEncrypted(PKCS7_MSG_S* message, const uint8_t* password,
                                                      int32_t passwordLength);
/* Frees a digested-data record; null is ignored. */
TAMSEC_MOVRA_API void PKCS7_freeDigestedData(PKCS7_DIGESTED_S* digested);
/* Frees an encrypted-data record; null is ignored. */
TAMSEC_MOVRA_API void PKCS7_freeEncryptedData(PKCS7_ENCRYPTED_S* encrypted);
/* DER of a bare DigestedData; null on failure. */
TAMSEC_MOVRA_API uint8_t* PKCS7_encodeDigested(PKCS7_DIGESTED_S* digested, uint32_t* length);
/* DER of a bare EncryptedData; null on failure. */
TAMSEC_MOVRA_API uint8_t* PKCS7_encodeEncrypted(PKCS7_ENCRYPTED_S* encrypted, uint32_t* length);
/* A new DigestedData decoded from DER; null on failure. */
TAMSEC_MOVRA_API PKCS7_DIGESTED_S* PKCS7_decodeDigested(const uint8_t* der, uint32_t length, uint32_t* used);
/* A new EncryptedData decoded from DER; null on failure. */
TAMSEC_MOVRA_API PKCS7_ENCRYPTED_S* PKCS7_decodeEncrypted(const uint8_t* der, uint32_t length, uint32_t* used);
/* Deep copy of a digested-data record; null on failure. */
TAMSEC_MOVRA_API PKCS7_DIGESTED_S* PKCS7_dupDigestedData(PKCS7_DIGESTED_S* digested);
/* Deep copy of an encrypted-data record; null on failure. */
TAMSEC_MOVRA_API PKCS7_ENCRYPTED_S* PKCS7_dupEncryptedData(PKCS7_ENCRYPTED_S* encrypted);

#ifdef __cplusplus
}
#endif

#endif
