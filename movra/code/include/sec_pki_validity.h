#ifndef TAMSEC_SEC_PKI_VALIDITY_H
#define TAMSEC_SEC_PKI_VALIDITY_H
/*
 * Validity-period reports of the PKI library: for each certificate of a file or buffer, or for a CRL, whether a
 * time (or now), moved ahead by an offset, lies inside its period, and how far it is from both ends. No context is
 * needed; failures push (81 << 16) | reason (certificates), (82 << 16) | reason (CRLs) or (300 << 16) | reason
 * (SEC_PKI_getCRLInfo) on the calling thread's error ring (sec_pki_error.h).
 */
#include <stdint.h>

#include "sec_crl.h"
#include "sec_list.h"
#include "tamsec_osal.h"

#ifndef TAMSEC_MOVRA_API
#define TAMSEC_MOVRA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of a certificate (CRL codes are one higher for 9/10 → 11/12 and 44/45 → 46/47). */
#define SEC_PKI_VALIDITY_OK 0
#define SEC_PKI_VALIDITY_CERT_NOT_YET_VALID 9
#define SEC_PKI_VALIDITY_CERT_EXPIRED 10
#define SEC_PKI_VALIDITY_CERT_BAD_NOT_BEFORE 44
#define SEC_PKI_VALIDITY_CERT_BAD_NOT_AFTER 45

/* One certificate's report: the result code, the seconds from the start of validity to the checked time
 * (negative before it) and from the checked time to the end (negative after it). */
typedef struct {
    int32_t iResult;
    int64_t lSecsSinceStart;
    int64_t lSecsToEnd;
} SEC_PKI_VALIDITY_RESULT_S;

/* 0 when results is given and the type and password suit (PFX: 1 to 255 bytes; others: a length below 256),
 * else -1 (nothing pushed). */
TAMSEC_MOVRA_API int32_t SEC_PKI_CertFile_VerPar(uint32_t fileType, const uint8_t* password, uint32_t passwordLength,
                                                 SEC_List_S** results);

/* Reports every certificate of the file (PEM, DER or PFX as SEC_PKI_readCertFromFile reads it) against time (null:
 * the system time) plus offset seconds: *results is a new list of SEC_PKI_VALIDITY_RESULT_S in file order (free
 * the records with tamsec_free, the list with SEC_LIST_deleteAll and tamsec_free). 0 when every certificate is
 * inside its period; -1 with the list kept and (81, 3031) when one is not; -1 with *results null and (81, 3001)
 * bad arguments, (81, 4015) unreadable file, (81, 4006) no certificate, (81, 4025) a signature above 4096 bits,
 * (81, 3033) no system time, (81, 1001) memory. */
TAMSEC_MOVRA_API int32_t SEC_PKI_VerifyCertFileTime(const char* fileName, uint32_t fileType, const uint8_t* password,
                                                    uint32_t passwordLength, const SEC_DATETIME_S* time, int64_t offset,
                                                    SEC_List_S** results);

/* As SEC_PKI_VerifyCertFileTime for a buffer of length bytes. */
TAMSEC_MOVRA_API int32_t SEC_PKI_VerifyCertBufTime(const uint8_t* buffer, uint32_t length, uint32_t fileType,
                                                   const uint8_t* password, uint32_t passwordLength,
                                                   const SEC_DATETIME_S* time, int64_t offset, SEC_List_S** results);

/* Reports the CRL of the file (PEM 1 or DER 2) against time (null: the system time) plus offset: *results is a
 * new list of one SEC_PKI_VALIDITY_RESULT_S (codes 0, 11, 12, 46, 47; no nextUpdate gives 47). 0 inside; -1 with
 * the list kept and (82, 3032) outside; -1 with *results null and (82, 3001) bad arguments, (82, 5001) unreadable
 * file, (82, 5002) no CRL, (82, 3033) no system time, (82, 1001) memory. */
TAMSEC_MOVRA_API int32_t SEC_PKI_VerifyCRLFileTime(const char* fileName, uint32_t fileType, const SEC_DATETIME_S* time,
                                                   int64_t offset, SEC_List_S** results);

/* As SEC_PKI_VerifyCRLFileTime for a buffer of length bytes. */
TAMSEC_MOVRA_API int32_t SEC_PKI_VerifyCRLBufTime(const uint8_t* buffer, uint32_t length, uint32_t fileType,
                                                  const SEC_DATETIME_S* time, int64_t offset, SEC_List_S** results);

/* Loads the CRL of a file (PEM when it holds "-----BEGIN", else DER) into *crl (free with X509CRL_free) and its type
 * into *fileType; mode 1 also fills *result against the system time (a non-zero iResult when outside or on any
 * failure). 0 once loaded, whatever the check found; -1 with (300, 3001) bad arguments, (300, 5001) unreadable,
 * (300, 5017) a PEM file above the PEM limit (logged), (300, 5002) no CRL. */
TAMSEC_MOVRA_API int32_t SEC_PKI_getCRLInfo(const char* fileName, uint32_t mode, uint32_t* fileType, X509_CRL_S** crl,
                                            SEC_PKI_VALIDITY_RESULT_S* result);

/* Fills *result for one period (start, end; either may be null) at time plus offset: 0 inside; not-yet-valid (9,
 * or 11 for a CRL) and expired (10, or 12) codes, expired set last; 44/46 when the start cannot be compared (the
 * seconds stay 0), 45/47 when the end cannot. crl selects the CRL codes. */
TAMSEC_MOVRA_API void SEC_PKI_VerifyTime_validity_checker(const SEC_DATETIME_S* time, const SEC_DATETIME_S* start,
                                                          const SEC_DATETIME_S* end, int64_t offset, int32_t crl,
                                                          SEC_PKI_VALIDITY_RESULT_S* result);

#ifdef __cplusplus
}
#endif

#endif
