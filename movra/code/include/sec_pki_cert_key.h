#ifndef TAMSEC_SEC_PKI_CERT_KEY_H
#define TAMSEC_SEC_PKI_CERT_KEY_H
/*
 * Certificate-and-key pairs of the PKI store layer and services on single certificates: the argument rules every
 * certificate-and-key loader applies, loading a pair from buffers or files with its checks, the pair checks, the
 * CA test and the URIs of a certificate's CRL distribution points. Public functions clear the calling thread's
 * error ring first and push (function code << 16) | reason on failure (sec_pki_error.h). Key buffers are wiped
 * before they are freed.
 */
#include <stdint.h>

#include "sec_list.h"
#include "sec_pki_ctx.h"
#include "sec_pki_extnd.h"
#include "sec_x509.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The certificate-and-key input of the loaders: key and certificate buffers (for the file loaders first the file
 * names, replaced by the buffers read), their lengths and file types, passwords and an optional URL. */
typedef struct {
    uint8_t* pucKey;
    uint32_t uiKeyLen;
    uint8_t* pucCert;
    uint32_t uiCertLen;
    uint32_t uiCertType;
    uint8_t* pucCertPasswd;
    uint32_t uiCertPasswdLen;
    uint32_t uiKeyType;
    uint8_t* pucKeyPasswd;
    uint32_t uiKeyPasswdLen;
    uint8_t* pucURL;
    uint32_t uiURLLen;
} SEC_PKI_CERT_KEY_INPUT_S;

/* A counted byte string (the data owned). */
typedef struct {
    uint8_t* pucData;
    uint32_t uiDataLen;
} SEC_PKI_DATA_BUF_S;

/* Frees the data and the record; null is ignored. */
TAMSEC_MOVRA_API void SEC_PKI_freeDataBuf(SEC_PKI_DATA_BUF_S* buffer);

/* The password rules of a pair: certificate PFX 1 to 255 bytes with a password, other certificate types at most
 * 255; key PFX a password of 1 to 255 bytes, PEM at most 255 when a password is given (options bit 0: key rules
 * skipped, logged). 0 or -1, nothing pushed. */
TAMSEC_MOVRA_API int32_t SEC_PKI_cert_key_common_validation(uint32_t certType, uint32_t keyType,
                                                            const uint8_t* certPassword, uint32_t certPasswordLength,
                                                            const uint8_t* keyPassword, uint32_t keyPasswordLength,
                                                            int32_t options);
/* Buffers present with non-zero lengths and valid types (the key ones skipped with options bit 0). 0 or -1. */
TAMSEC_MOVRA_API int32_t SEC_PKI_cert_key_buffer_validation(const uint8_t* certBuffer, uint32_t certLength,
                                                            uint32_t certType, const uint8_t* keyBuffer,
                                                            uint32_t keyLength, uint32_t keyType, int32_t options);
/* File names present and valid types (the key ones skipped with options bit 0). 0 or -1. */
TAMSEC_MOVRA_API int32_t SEC_PKI_cert_key_file_validation(const char* certFile, uint32_t certType, const char* keyFile,
                                                          uint32_t keyType, int32_t options);
/* -1 when exactly one of URL and length is absent (null with a length, or a URL of length 0), else 0. */
TAMSEC_MOVRA_API int32_t SEC_PKI_URL_int_validation(const uint8_t* url, uint32_t length);

/* Loads the pair of the input's buffers into *entry (zeroed first): the first certificate, checked (RSA, DSA or
 * EC key, signature at most 4096 bits), and, unless options bit 0, the key of the certificate's algorithm, which
 * must match. 0, or -1 with the entry emptied: (59, 4006) no certificate, (59, reason) then (59, 4006 or 4037) a
 * failed check, (59, 4028) no key, (59, 4030) a key of another certificate. */
TAMSEC_MOVRA_API int32_t SEC_PKI_Load_cert_and_key_from_buffers(SEC_PKI_CERT_KEY_INPUT_S* input,
                                                                SEC_PKI_CERT_KEY_URL_S* entry, int32_t options);
/* Replaces the file names in the input's certificate and key fields by the files' contents (PEM lengths count
 * the terminator; free with tamsec_free, the key after wiping it). 0, or -1 with (56, 4015) or (56, 4027); with
 * options bit 0 only the certificate file is read. */
TAMSEC_MOVRA_API int32_t SEC_PKI_readDERCodesFromFiles(SEC_PKI_CERT_KEY_INPUT_S* input, int32_t options);

/* 0 when the key file belongs to the certificate file (every check of the local store). -1 with (17, 3001) for
 * bad arguments, else the loaders' pushes. */
TAMSEC_MOVRA_API int32_t SEC_PKI_CheckPrivateKeyFile(const char* certFile, uint32_t certType,
                                                     const uint8_t* certPassword, uint32_t certPasswordLength,
                                                     const char* keyFile, uint32_t keyType, const uint8_t* keyPassword,
                                                     uint32_t keyPasswordLength);
/* As SEC_PKI_CheckPrivateKeyFile for buffers (left untouched). */
TAMSEC_MOVRA_API int32_t SEC_PKI_CheckPrivateKeyBuffer(const uint8_t* certBuffer, uint32_t certLength,
                                                       uint32_t certType, const uint8_t* certPassword,
                                                       uint32_t certPasswordLength, const uint8_t* keyBuffer,
                                                       uint32_t keyLength, uint32_t keyType, const uint8_t* keyPassword,
                                                       uint32_t keyPasswordLength);

/* 0 when the certificate may act as a CA: v3 with basic constraints cA TRUE, or v1/v2. -1 with (115, 3001) null,
 * (115, 4051) not a CA, (115, 4004) an unknown version. */
TAMSEC_MOVRA_API int32_t SEC_PKI_isCACert(X509_CERT_S* cert);

/* The URIs of the certificate's CRL distribution points (full names only) in a new list of SEC_PKI_DATA_BUF_S, in
 * order (free with SEC_LIST_deleteAll and SEC_PKI_freeDataBuf, then tamsec_free). 0, or -1 with (110, 3001),
 * (110, 4045) no extension, (110, 4043) nothing in it, (110, 4046) an empty URI, (110, 1001), then (110, 4044). */
TAMSEC_MOVRA_API int32_t SEC_PKI_extractCDPFromCert(X509_CERT_S* cert, SEC_List_S** uris);

#ifdef __cplusplus
}
#endif

#endif
