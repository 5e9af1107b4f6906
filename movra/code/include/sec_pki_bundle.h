#ifndef TAMSEC_SEC_PKI_BUNDLE_H
#define TAMSEC_SEC_PKI_BUNDLE_H
/*
 * Certificate bundles of the PKI store layer: a list of certificates and CRLs that travels as one DER value, a
 * SEQUENCE of [0] IMPLICIT Certificate and [1] IMPLICIT CertificateList entries. Certificates are added at the
 * head (the newest first), CRLs at the tail (the newest last), each as a private copy with its SHA-1 hash so the
 * same one is not added twice. Entries of a decoded bundle carry no hash (a later equal object is not detected).
 * Certificates and CRLs keep the bytes they came in, so a decoded bundle's objects verify exactly as signed.
 *
 * Public functions clear the calling thread's error rings first and push (function code << 16) | reason on
 * failure (sec_pki_error.h): create 176, entry 177 (182 for a CRL's hash), add certificate 178, add CRL 179, get
 * CRLs 180, get certificates 181, encode 183, decode 184. A bundle is used by one thread at a time.
 */
#include <stdint.h>

#include "sec_asn.h"
#include "sec_crl.h"
#include "sec_list.h"
#include "sec_x509.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SEC_PKI_BUNDLE_CERT 0
#define SEC_PKI_BUNDLE_CRL 1
#define SEC_PKI_BUNDLE_HASH_LEN 20

/* One entry: choiceId 0 a certificate (X509_CERT_S), 1 a CRL (X509_CRL_S), owned; aucHash the SHA-1 of the
 * object's DER (not encoded; zero in a decoded entry). */
typedef struct {
    uint32_t choiceId;
    void* pstCertOrCrl;
    uint8_t aucHash[SEC_PKI_BUNDLE_HASH_LEN];
} SEC_CERT_CRL_S;

/* Item of a bundle: a SEC_List_S of SEC_CERT_CRL_S pointers (SEQUENCE OF the tagged entries). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_SEC_CERT_CRL_S_item;

/* A new bundle holding copies of cert and crl (either may be null, not both); null on failure ((176, 3001) for
 * neither). Free with SEC_PKI_freeCertBundle. */
TAMSEC_MOVRA_API SEC_List_S* SEC_PKI_createCertBundle(X509_CERT_S* cert, X509_CRL_S* crl);

/* Adds a copy of cert at the head: 0; -1 with (178, 3001) for null, (178, 4016) when an entry with the same
 * hash is there, (178, 1001) on failure. */
TAMSEC_MOVRA_API int32_t SEC_PKI_addCertToCertBundle(SEC_List_S* bundle, X509_CERT_S* cert);

/* Adds a copy of crl at the tail: 0; -1 with (179, 3001) for null, (179, 5005) when an entry with the same hash
 * is there, (179, 1001) on failure. */
TAMSEC_MOVRA_API int32_t SEC_PKI_addCrlToCertBundle(SEC_List_S* bundle, X509_CRL_S* crl);

/* A new list of the bundle's certificates in the reverse of the bundle's order (the oldest added first),
 * shared: each reference count raised; free each with X509_freeCert and the list with tamsec_free. Null with
 * (181, 3001) for an empty or null bundle, (181, 4060) when it holds no certificate. */
TAMSEC_MOVRA_API SEC_List_S* SEC_PKI_GetCertsFromCertBundle(SEC_List_S* bundle);

/* A new list of the bundle's CRLs in the bundle's order, shared as above (free each with X509CRL_free). Null with
 * (180, 3001) for an empty or null bundle, (180, 5012) when it holds no CRL. */
TAMSEC_MOVRA_API SEC_List_S* SEC_PKI_GetCrlsFromCertBundle(SEC_List_S* bundle);

/* The DER of a bundle (new buffer, free with tamsec_free) and *length; null with (183, 3001) or (183, 4058). */
TAMSEC_MOVRA_API uint8_t* SEC_PKI_encodeCertBundle(SEC_List_S* bundle, uint32_t* length);

/* A new bundle decoded from buffer (objects with reference count 1, no hashes), *used the bytes read; null with
 * (184, 3001) for a null buffer, length 0 or null used, (184, 4059) for input that does not decode (an entry tag
 * other than [0] and [1] included). */
TAMSEC_MOVRA_API SEC_List_S* SEC_PKI_decodeCertBundle(const uint8_t* buffer, uint32_t length, uint32_t* used);

/* Frees every entry with its object (a shared object only loses a reference), then the list; null is ignored. */
TAMSEC_MOVRA_API void SEC_PKI_freeCertBundle(SEC_List_S* bundle);

#ifdef __cplusplus
}
#endif

#endif
