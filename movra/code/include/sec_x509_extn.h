#ifndef TAMSEC_SEC_X509_EXTN_H
#define TAMSEC_SEC_X509_EXTN_H
/*
 * The extensions of a certificate: look-up by kind and by critical flag, the count, and the CA test that signing
 * and chain validation rely on. Look-ups return borrowed extensions and do not move the list's cursor.
 */
#include <stdint.h>

#include "sec_extn.h"
#include "sec_x509.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The first extension of the certificate whose OID is cid's (borrowed); null for null, a certificate without
 * extension list, a CID without OID, or none. */
TAMSEC_MOVRA_API SEC_EXTN_S* X509_getExtnByCID(X509_CERT_S* cert, uint32_t cid);

/* A new list of copies of every extension whose critical flag equals flag (0 or not 0; an unset flag counts 0);
 * null when none matches or on failure. Free with X509_freeExtensionList. */
TAMSEC_MOVRA_API SEC_List_S* X509_getExtnByCriticalFlag(X509_CERT_S* cert, uint32_t flag);

/* The number of extensions; -1 when the certificate, its tbsCertificate or its extension list is missing. */
TAMSEC_MOVRA_API int32_t X509_getExtnCount(const X509_CERT_S* cert);

/* 1 when the certificate is a CA by its basic constraints (cA TRUE), 0 when they say it is not (cA FALSE or
 * absent), -1 when it cannot tell (null certificate or tbsCertificate, no extensions, no basic constraints, or
 * basic constraints that do not decode, reported 0x73010011). While the CA basic-constraint mandatory check is
 * off (X509_setCABasicConstraintMandatoryCheck) every certificate counts as a CA: 1. */
TAMSEC_MOVRA_API int32_t X509_isCACert(const X509_CERT_S* cert);

#ifdef __cplusplus
}
#endif

#endif
