#ifndef TAMSEC_SEC_PEM_H
#define TAMSEC_SEC_PEM_H
/*
 * PEM text of PKI objects: "-----BEGIN <label>-----", the Base64 of the DER in 64-character lines (optionally
 * encrypted under a password with the traditional "Proc-Type: 4,ENCRYPTED" and "DEK-Info: <cipher>,<IV>" headers
 * and the MD5 password-to-key derivation), "-----END <label>-----". One table row per object kind gives the label
 * and the DER coder. Kinds whose DER coder this library does not carry yet are refused (reported 0x730A0001, with a
 * log line naming the kind) instead of being read wrongly.
 *
 * Failures are reported with SEC_reportError (0x730A0001 invalid object type, 0x730A0002 invalid process type,
 * 0x730A0003 invalid PEM format, 0x73010011 decode failed, 0x73010017 encode failed, 0x73010020 invalid algorithm,
 * 0x73010021 invalid argument, 0x73010023 invalid Base64); the functions then return null. Texts and buffers
 * handed out are new (tamsec_free); decoded objects are freed with their kind's free function (X509_freeCert for
 * certificates, X509CRL_free for CRLs, CRYPT_PKEY_free for the three key kinds, PKCS8_freePrivKey and
 * PKCS8_freeEncryptedPrivKey for the PKCS#8 kinds, X509_freePubKeyInfo for the public-key kind, PKCS7_freePKCS7Msg for PKCS#7; PEM_freeObject picks it
 * by kind). Buffers that held key material are wiped before they are freed. All functions are reentrant.
 */
#include <stdint.h>

#include "sec_crl.h"
#include "sec_list.h"

#ifndef TAMSEC_MOVRA_API
#define TAMSEC_MOVRA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Object kinds (objType) and their labels. */
#define PEM_OBJTYPE_CERTIFICATE 0           /* "CERTIFICATE", X509_CERT_S */
#define PEM_OBJTYPE_X509_CRL 1              /* "X509 CRL", X509_CRL_S */
#define PEM_OBJTYPE_PKCS10_REQUEST 2        /* "PKCS10 REQUEST", PKCS10_REQ_S */
#define PEM_OBJTYPE_OCSP_REQUEST 3          /* "OCSP REQUEST", OCSP_REQUEST_S */
#define PEM_OBJTYPE_OCSP_RESPONSE 4         /* "OCSP RESEPONSE" (spelled so), OCSP_RESP_S */
#define PEM_OBJTYPE_PRIVATE_KEY 5           /* "PRIVATE KEY", PKCS8_PRIVKEY_S */
#define PEM_OBJTYPE_ENCRYPTED_PRIVATE_KEY 6 /* "ENCRYPTED PRIVATE KEY", PKCS8_ENCRYPTED_PRIVKEY_S */
#define PEM_OBJTYPE_SUBJECT_PUBLICKEY 7     /* "X509-SUBJECT-PUBLICKEY", SEC_PUBKEY_INFO_S */
#define PEM_OBJTYPE_PKCS7 8                 /* "PKCS7", PKCS7_MSG_S */
#define PEM_OBJTYPE_RSA_PRIVATE_KEY 9       /* "RSA PRIVATE KEY", SEC_PKEY_S of kind 34 (PKCS#1) */
#define PEM_OBJTYPE_DSA_PRIVATE_KEY 10      /* "DSA PRIVATE KEY", SEC_PKEY_S of kind 35 */
#define PEM_OBJTYPE_EC_PRIVATE_KEY 11       /* "EC PRIVATE KEY", SEC_PKEY_S of kind 36 (RFC 5915) */
/* Check_PEMobjtype's answer for no or an unknown label. */
#define PEM_OBJTYPE_UNKNOWN 12

/* Process types of PEM_encode. */
#define PEM_PROCTYPE_PLAIN 1
#define PEM_PROCTYPE_ENCRYPTED 2

/* Result codes of the PEM module. */
#define SEC_PEM_ERR_INVALID_OBJECT_TYPE 0x730A0001U
#define SEC_PEM_ERR_INVALID_PROCESS_TYPE 0x730A0002U

/* Default and largest limit of the length-checked decoders. */
#define PEM_DEFAULT_MAX_SIZE 262144U
#define PEM_LARGEST_MAX_SIZE 524288000U

/* PEM text of obj (of kind objType): procType 1 plain, 2 encrypted with the symmetric cipher cipherCid (CBC or
 * ECB block ciphers, RC4) under the password (1 to 65,535 bytes), a random IV and the MD5 key derivation. New
 * NUL-terminated text (tamsec_free), or null: nothing reported for a null obj; 0x730A0001 for objType above 11 or
 * a kind without codec here; 0x730A0002 for another procType; 0x73010023 when the kind's encoder gives nothing;
 * 0x73010020 for a cipher without block size or name; 0x73010021 for a missing or over-long password; 0x73010017
 * when Base64, key derivation or encryption fails. */
TAMSEC_MOVRA_API char* PEM_encode(void* obj, uint32_t objType, uint32_t procType, uint32_t cipherCid,
                                  const char* password, uint32_t passwordLength);

/* The object of the first PEM block of text, which must be of kind objType ("-----BEGIN USER <label>-----" is
 * read as <label>); an encrypted block needs the password. New object, or null: nothing reported for a null or
 * over-long text (above 524,288,000 characters) or a text without BEGIN line; 0x730A0001 for another kind,
 * objType above 11 or a kind without codec here; 0x730A0003 for broken headers or END line; 0x73010023 for a
 * broken Base64 body; nothing reported for a bad IV text or a missing password; the cipher's code for a failed
 * decryption (wrong password); 0x73010011 when the DER does not decode. */
TAMSEC_MOVRA_API void* PEM_decode(const char* text, uint32_t objType, const char* password, uint32_t passwordLength);

/* Frees an object PEM_decode gave for objType with that kind's free function; null is ignored. */
TAMSEC_MOVRA_API void PEM_freeObject(void* obj, uint32_t objType);

/* All certificates of the list (X509_CERT_S) as consecutive plain "CERTIFICATE" blocks in a new text; null for
 * a null or empty list or when one fails to encode. */
TAMSEC_MOVRA_API char* pem_encodeCertList(SEC_List_S* certificates);

/* A new list of the X509_CERT_S of every "CERTIFICATE" block of text, in text order (free the elements with
 * X509_freeCert); null when there is none, or when a block does not decode (0x73010048 reported when memory is
 * short). */
TAMSEC_MOVRA_API SEC_List_S* pem_decodeCertList(const char* text);

/* pem_decodeCertList over a buffer of length bytes (NUL-terminated or not); null for a length of 0 or above the
 * limit of TAMSEC_setPemMaxSize (logged). */
TAMSEC_MOVRA_API SEC_List_S* pem_decodeCertList_withLen(const char* buffer, uint32_t length);

/* The CRL of the first "X509 CRL" block of a buffer of length bytes (NUL-terminated or not; free with
 * X509CRL_free); null for a length of 0 or above the limit of TAMSEC_setPemMaxSize (logged), or as PEM_decode. */
TAMSEC_MOVRA_API X509_CRL_S* pem_decodeCRL_withLen(const char* buffer, uint32_t length, const char* password,
                                                   uint32_t passwordLength);

/* PEM_decode over a buffer of length bytes (NUL-terminated or not); null for a length of 0 or above the limit of
 * TAMSEC_setPemMaxSize (logged). */
TAMSEC_MOVRA_API void* pem_decodeWithLen(const char* buffer, uint32_t length, uint32_t objType, const char* password,
                                         uint32_t passwordLength);

/* 1 and *position at the first "-----BEGIN <label of objType>" of text; 0 for null arguments, objType above 11
 * or no such line. */
TAMSEC_MOVRA_API int PEM_findObjectPos(const char* text, const char** position, uint32_t objType);

/* The kind (0 to 11) of the first BEGIN line of text, its label compared over each table label's length in table
 * order (so "CERTIFICATE REQUEST" gives 0; "USER " before the label is skipped); 12 when there is no BEGIN line,
 * and 12 with 0x730A0001 reported for a null text or an unknown label. */
TAMSEC_MOVRA_API uint32_t Check_PEMobjtype(const char* text);

/* buffer itself when its byte length - 1 is NUL, else a new NUL-terminated copy of the length bytes (free with
 * tamsec_free when it differs from buffer); null for a null buffer, a length of 0 or no memory. */
TAMSEC_MOVRA_API const char* PEM_bufStrCheckAndAlloc(const char* buffer, uint32_t length);

/* The limit of the length-checked decoders: sizes up to 262,144 set 262,144; 0, or 0xFFFFFFFF (logged, limit
 * unchanged) for a size above 524,288,000. Meant to be set once at start-up. */
TAMSEC_MOVRA_API uint32_t TAMSEC_setPemMaxSize(uint32_t size);
/* The current limit of the length-checked decoders. */
TAMSEC_MOVRA_API uint32_t TAMSEC_getPemMaxSize(void);

#ifdef __cplusplus
}
#endif

#endif
