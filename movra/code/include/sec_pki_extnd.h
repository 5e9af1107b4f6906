#ifndef TAMSEC_SEC_PKI_EXTND_H
#define TAMSEC_SEC_PKI_EXTND_H
/*
 * Extended certificates of the PKI store layer: a reference-counted wrapper over a certificate that caches its
 * SHA-1 fingerprint, extension flags, path length constraint, key usages, key identifiers and public key; and the
 * readers that turn PEM, DER and PFX buffers into them. Extended certificates
 * carry no lock: their counts and caches change under the lock of the store holding them.
 */
#include <stdint.h>

#include "sec_extn.h"
#include "sec_list.h"
#include "sec_pkey.h"
#include "sec_pki_ctx.h"
#include "sec_x509.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Extension flags (uiExFlags). */
#define SEC_PKI_EXFLAG_BCONS 0x1
#define SEC_PKI_EXFLAG_KUSAGE 0x2
#define SEC_PKI_EXFLAG_XKUSAGE 0x4
#define SEC_PKI_EXFLAG_CA 0x10
#define SEC_PKI_EXFLAG_SI 0x20
#define SEC_PKI_EXFLAG_V1 0x40
#define SEC_PKI_EXFLAG_INVALID 0x80
#define SEC_PKI_EXFLAG_SET 0x100
#define SEC_PKI_EXFLAG_CRITICAL 0x200
#define SEC_PKI_EXFLAG_FRESHEST 0x1000

/* Extended key usage bits (uiXKeyUsage). */
#define SEC_PKI_XKU_SSL_SERVER 0x1
#define SEC_PKI_XKU_SSL_CLIENT 0x2
#define SEC_PKI_XKU_SMIME 0x4
#define SEC_PKI_XKU_CODE_SIGN 0x8
#define SEC_PKI_XKU_OCSP_SIGN 0x20
#define SEC_PKI_XKU_TIMESTAMP 0x40
#define SEC_PKI_XKU_IPSEC_IKE 0x80
#define SEC_PKI_XKU_ANYEKU 0x100

/* An extended certificate: the certificate (one reference), whether its signature was checked, the path length
 * (-1 none), extension flags, extended and plain key usages, decoded key identifiers, the SHA-1 fingerprint, the
 * public key (extracted on first request) and the reference count. */
struct SEC_PKI_X509_CERT_EXTND_S {
    X509_CERT_S* pstCert;
    int32_t iSigVerified;
    int32_t iPathLen;
    uint32_t uiExFlags;
    uint32_t uiXKeyUsage;
    uint32_t uiKeyUsage;
    SEC_AsnOcts_S* pstSkid;
    X509_AKID_S* pstAkid;
    uint8_t aucCertHash[20];
    SEC_PKEY_S* pstPubKey;
    int32_t iRefCount;
};

/* A new extended certificate sharing cert (its count raised); null with (25, 3001) for null, (25, 1001). */
TAMSEC_MOVRA_API SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_X509_createCertExtnd(X509_CERT_S* cert);
/* A new extended certificate over a deep copy of cert; null with (25, 3001), (25, 1001) or (25, 4014). */
TAMSEC_MOVRA_API SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_X509_createCertExtndDup(X509_CERT_S* cert);
/* A deep copy (certificate, key identifiers, fingerprint, flags, usages, path length; the public key is extracted
 * again on demand); null on any failure, nothing pushed. */
TAMSEC_MOVRA_API SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_X509_dupCertExtnd(const SEC_PKI_X509_CERT_EXTND_S* extnd);
/* One more reference of the same record (not null). */
TAMSEC_MOVRA_API SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_X509_refCertExtnd(SEC_PKI_X509_CERT_EXTND_S* extnd);
/* Drops one reference; the last frees the certificate reference, key identifiers, public key and record. Null is
 * ignored. */
TAMSEC_MOVRA_API void SEC_PKI_X509_freeCertExtended(SEC_PKI_X509_CERT_EXTND_S* extnd);
/* The public key with one new reference for the caller (CRYPT_PKEY_free), extracted and kept on first request;
 * null without certificate or when it cannot be extracted (logged). */
TAMSEC_MOVRA_API SEC_PKEY_S* SEC_PKI_X509_getPubKeyExtnd(SEC_PKI_X509_CERT_EXTND_S* extnd);
/* Fills the cache once (fingerprint, self-issued, version 1, basic constraints, key usage, key identifiers,
 * extended key usage, critical and freshest-CRL flags): 0, or -2 on failure (the cache stays unfilled). */
TAMSEC_MOVRA_API int32_t SEC_PKI_x509_cacheExtns(SEC_PKI_X509_CERT_EXTND_S* extnd);
/* 0 when the two fingerprints are equal, non-zero otherwise (also for null). */
TAMSEC_MOVRA_API int32_t SEC_PKI_x509_cert_compare(const SEC_PKI_X509_CERT_EXTND_S* a,
                                                   const SEC_PKI_X509_CERT_EXTND_S* b);
/* 0 when both certificates carry the same subjectPublicKey bits, 1 when not, -1 for null. */
TAMSEC_MOVRA_API int32_t SEC_PKI_x509_check_same_pubkey(const X509_CERT_S* a, const X509_CERT_S* b);
/* 0 when algorithm (or, when 0, the certificate's public-key algorithm) is RSA 34, DSA 35 or EC 36; -1 otherwise. */
TAMSEC_MOVRA_API int32_t SEC_PKI_cert_type(SEC_PKI_X509_CERT_EXTND_S* extnd, uint32_t algorithm);
/* 0 when the key type suits and the signature has at most 4096 bits; -1 with (138, reason or 4004) or
 * (138, 4025). */
TAMSEC_MOVRA_API int32_t SEC_PKI_check_cert(SEC_PKI_X509_CERT_EXTND_S* extnd);
/* A new list of X509_CERT_S of a PEM buffer (every block) or a PFX (as SEC_PKI_readCertFromFile reads it, pushing
 * its code 24 pairs); other types null, nothing pushed. */
TAMSEC_MOVRA_API SEC_List_S* SEC_PKI_readCertFromBuffer(const uint8_t* buffer, uint32_t length, uint32_t fileType,
                                                        const uint8_t* password, uint32_t passwordLength);
/* A new list of extended certificates: one for DER, every certificate for PEM (and PFX). Null with (19, 4001)
 * when nothing decodes, (19, 1001) memory. */
TAMSEC_MOVRA_API SEC_List_S* SEC_PKI_getExtndCertFromBuffer(const uint8_t* buffer, uint32_t length, uint32_t fileType,
                                                            const uint8_t* password, uint32_t passwordLength);
/* The argument check of the pre-shared loaders: holder (context or object) and certificate present, a valid file
 * type, a non-zero length for a buffer (isBuffer 1), a PFX password of 1 to 255 bytes or a length below 256.
 * 0, or -1 with (130, 3001). */
TAMSEC_MOVRA_API int32_t sec_pki_validate_inputs(const void* holder, const void* certificate, uint32_t length,
                                                 uint32_t fileType, const uint8_t* password, uint32_t passwordLength,
                                                 uint32_t isBuffer);
/* A new local-store entry sharing the entry's certificate and key, with its own URL copy and the fingerprint;
 * null on failure. */
TAMSEC_MOVRA_API SEC_PKI_CERT_KEY_URL_S* SEC_PKI_X509_refCert_ext(const SEC_PKI_CERT_KEY_URL_S* entry);
/* After a comparison: -1 when the thread's newest error is a memory failure (1001, popped), else 0 for result 0
 * or a "no match" code (0x73010021, 0x7301003B, 0x7301003E, 0x73010045) and -1 for any other. */
TAMSEC_MOVRA_API int32_t SEC_PKI_Handle_Internal_Error(uint32_t result);

/* The extended certificate of the first certificate of a buffer (DER: the one; PEM and PFX: the first of the
 * list), or null (logged; pushes under code 19). Free with SEC_PKI_X509_freeCertExtended. */
TAMSEC_MOVRA_API SEC_PKI_X509_CERT_EXTND_S* SEC_PKI_loadCert(const uint8_t* buffer, uint32_t length, uint32_t fileType,
                                                             const uint8_t* password, uint32_t passwordLength);
/* 0 when key is the private half of the certificate's public key, non-zero otherwise (also for null). */
TAMSEC_MOVRA_API int32_t SEC_PKI_check_key_cert_match(SEC_PKI_X509_CERT_EXTND_S* cert, const SEC_PKEY_S* key);

#ifdef __cplusplus
}
#endif

#endif
