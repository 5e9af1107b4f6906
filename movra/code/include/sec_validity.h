#ifndef TAMSEC_SEC_VALIDITY_H
#define TAMSEC_SEC_VALIDITY_H
/*
 * Certificate times of the PKI library: Time (UTCTime or GeneralizedTime) and Validity, their items, builders
 * from date-time records, copies and release.
 */
#include <stdint.h>

#include "sec_asn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SEC_TIME_UTC 0
#define SEC_TIME_GENERALIZED 1

/* Time: the alternative (SEC_TIME_UTC or SEC_TIME_GENERALIZED) and the time text. */
typedef struct {
    uint32_t choiceId;
    SEC_AsnOcts_S* value;
} SEC_TIME_S;

/* Validity: both times. */
typedef struct {
    SEC_TIME_S* notBefore;
    SEC_TIME_S* notAfter;
} SEC_VALIDITY_S;

/* Items of Time (CHOICE) and Validity (SEQUENCE). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SEC_TIME_S_item;
/* See SEC_TIME_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SEC_VALIDITY_S_item;

/* A new Time of date: UTCTime before 2050, GeneralizedTime from 2050 on; null on a failed conversion. */
TAMSEC_MOVRA_API SEC_TIME_S* X509_createTime(const SEC_DATETIME_S* date);
/* A new Validity of two dates (equal dates accepted); null, 0x73010007 reported, when notBefore is later than
 * notAfter or the dates cannot be compared. */
TAMSEC_MOVRA_API SEC_VALIDITY_S* X509_createValidity(const SEC_DATETIME_S* notBefore, const SEC_DATETIME_S* notAfter);
/* Deep copies (null on failure or for null). */
TAMSEC_MOVRA_API SEC_TIME_S* SEC_dupTime(SEC_TIME_S* time);
/* See SEC_dupTime. */
TAMSEC_MOVRA_API SEC_VALIDITY_S* SEC_dupValidity(SEC_VALIDITY_S* validity);
/* Free the value and all it owns; null is ignored. */
TAMSEC_MOVRA_API void X509_freeTime(SEC_TIME_S* time);
/* See X509_freeTime. */
TAMSEC_MOVRA_API void X509_freeValidity(SEC_VALIDITY_S* validity);

#ifdef __cplusplus
}
#endif

#endif
