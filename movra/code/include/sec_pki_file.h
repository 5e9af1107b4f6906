#ifndef TAMSEC_SEC_PKI_FILE_H
#define TAMSEC_SEC_PKI_FILE_H
/*
 * Reading certificate and private-key material of the PKI library from files and buffers: PEM text (several
 * certificate blocks, or one key block), one DER certificate or key, and password-integrity PFX files (their
 * SHA-1 MAC is checked on the certificate and the key path alike). The functions keep no state and take no lock; public ones clear the calling thread's error ring first
 * and push (function code << 16) | reason on failure (sec_pki_error.h). Buffers that held key material are wiped
 * before they are freed.
 */
#include <stdint.h>

#include "sec_list.h"
#include "sec_pkey.h"

#ifndef TAMSEC_MOVRA_API
#define TAMSEC_MOVRA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* File types of certificate, key and CRL material. */
#define SEC_PKI_FILETYPE_PEM 1
#define SEC_PKI_FILETYPE_ASN1 2
#define SEC_PKI_FILETYPE_PFX 4

/* Largest password length of certificate and key material. */
#define SEC_PKI_MAX_PASSWD_LEN 255
/* Largest signature (bits of signatureValue) of a certificate read from a file or buffer. */
#define SEC_PKI_MAX_SIGNATURE_BITS 4096

/* 0 for the file types 1, 2 and 4; -1 for any other. */
TAMSEC_MOVRA_API int32_t SEC_PKI_validate_file_type(uint32_t fileType);

/* Reads the whole file into *buffer (free with tamsec_free; two zero bytes follow the data). The byte count, one
 * more for PEM (fileType 1) so that a PEM decoder receives the terminating NUL; 0 with *buffer null when the file
 * is missing, empty, above the largest file size or unreadable. */
TAMSEC_MOVRA_API uint32_t SEC_PKI_readDERCodeFromFile_withFileType(uint8_t** buffer, const char* fileName,
                                                                   uint32_t fileType);

/* Reads every certificate of the file into *certificates: a new list of X509_CERT_S (free the elements with
 * X509_freeCert, the list record with tamsec_free after SEC_LIST_deleteAll). PEM files may hold several
 * certificate blocks (read in order; a text above TAMSEC_setPemMaxSize's limit gives none), DER files one
 * certificate; PFX files need a password of 1 to 255 bytes, other types a length of at most 255. 0, or -1 with
 * nothing stored: (114, 3001) bad arguments, (114, 4015) a missing, empty, too large or unreadable file,
 * (81, 4006) no certificate, (81, 4025) a signature of more than 4096 bits, (81, 1001) memory; for PFX also
 * (24, 4008) not a PFX, (24, 4012) not password integrity or a MAC that does not hold (wrong password, changed
 * file, or a MAC digest other than SHA-1, as in openssl's default export: write with -legacy), (24, 4013) no
 * authenticated safe, (24, 4009) no content opens, (24, 4010) / (24, 4011) a bag or certificate unreadable. The
 * certificates of a PFX are every certificate bag of the first content that opens (a plain content only when it
 * holds certificates). */
TAMSEC_MOVRA_API int32_t SEC_PKI_readCertFromFile(const char* fileName, uint32_t fileType, const uint8_t* password,
                                                  uint32_t passwordLength, SEC_List_S** certificates);

/* The certificates of a buffer as SEC_PKI_readCertFromFile reads them (length counts a PEM text's terminating
 * NUL when it has one); null with the same pushes under code 81 (and 24 for PFX). */
TAMSEC_MOVRA_API SEC_List_S* SEC_PKI_getCertListFromBuff(const uint8_t* buffer, uint32_t length, uint32_t fileType,
                                                         const uint8_t* password, uint32_t passwordLength);

/* A new private key (CRYPT_PKEY_free) from a buffer: PEM text (the first key label found in the order "RSA
 * PRIVATE KEY", "DSA PRIVATE KEY", "ENCRYPTED PRIVATE KEY", "PRIVATE KEY", "EC PRIVATE KEY"; encrypted blocks
 * need the password; at most TAMSEC_setPemMaxSize's limit), a DER key of keyAlgorithm (34 RSA, 35 DSA, 36 EC;
 * PKCS#8 is not read on this path), or a PFX (password 1 to 255 bytes, the MAC checked as for certificates: the
 * first key or shrouded-key bag of the contents in order). Null on failure (most failures push nothing: callers
 * push their own code; PFX failures push the code 24 pairs above, and (65, 1001) when memory runs out). */
TAMSEC_MOVRA_API SEC_PKEY_S* SEC_PKI_loadKeyFromBuffer(const uint8_t* buffer, uint32_t length, uint32_t fileType,
                                                       const uint8_t* password, uint32_t passwordLength,
                                                       uint32_t keyAlgorithm);

#ifdef __cplusplus
}
#endif

#endif
