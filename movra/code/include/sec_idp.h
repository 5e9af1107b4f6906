#ifndef TAMSEC_SEC_IDP_H
#define TAMSEC_SEC_IDP_H
/*
 * The issuing-distribution-point value (X509_IDP_S) and the OCSP CRL identifier (CRL_CID_S) of the CRL layer as
 * the extension layer handles them: encoding, deep copies and comparison.
 */
#include <stdint.h>

#include "sec_crl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The DER of the value (free with tamsec_free), its length in *length; null on failure. */
TAMSEC_MOVRA_API uint8_t* X509_encodeIDP(X509_IDP_S* idp, uint32_t* length);

/* A deep copy (an attached full issuer name is not copied); null on failure. Free with X509CRLExtn_freeIDP. */
TAMSEC_MOVRA_API X509_IDP_S* X509_dupIssuingDistPoint(X509_IDP_S* idp);

/* 0 when the DER of both is equal; the byte comparison's result when they differ; -1 for null, a failed
 * encoding or different lengths. */
TAMSEC_MOVRA_API int32_t X509_compareIdp(X509_IDP_S* a, X509_IDP_S* b);

/* A deep copy of an OCSP CRL identifier; null on failure. Free with FreeCRLID. */
TAMSEC_MOVRA_API CRL_CID_S* SEC_dupCRLID(CRL_CID_S* crlId);

#ifdef __cplusplus
}
#endif

#endif
