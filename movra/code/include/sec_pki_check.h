#ifndef TAMSEC_SEC_PKI_CHECK_H
#define TAMSEC_SEC_PKI_CHECK_H
/*
 * Tests on pairs of certificates and on CRL distribution points that chain building, the trust store and CRL
 * selection share: is a certificate issued by another (names, authority and subject key identifiers, serial,
 * issuer name), may the issuer sign certificates (two library-wide key usage switches), does an authority key
 * identifier fit an issuer, do two distribution point names meet, and the CRL-side cache values (IDP flags,
 * unhandled critical entry extensions).
 *
 * None of these functions clears the error ring or pushes a reason. A comparison that fails for lack of memory is
 * told apart from a mismatch by the PKI error ring (SEC_PKI_Handle_Internal_Error) and reported as -2. They change
 * only the caches of what they are given; the caller holds the lock of the store those belong to.
 */
#include <stdint.h>

#include "sec_crl.h"
#include "sec_gen_name.h"
#include "sec_pki_extnd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* IDP flags of SEC_PKI_CRL_CACHE_S.uiIdpFlags. */
#define SEC_PKI_IDP_PRESENT 0x1
#define SEC_PKI_IDP_INVALID 0x2
#define SEC_PKI_IDP_ONLYUSER 0x4
#define SEC_PKI_IDP_ONLYCA 0x8
#define SEC_PKI_IDP_ONLYATTR 0x10
#define SEC_PKI_IDP_INDIRECT 0x20
#define SEC_PKI_IDP_REASONS 0x40

/* CRL cache flag (uiCrlFlags): an entry carries a critical extension other than the certificate issuer. */
#define SEC_PKI_CRL_FLAG_CRITICAL 0x200

/* The CRL score bit "the CRL's issuer is the certificate's issuer". */
#define SEC_PKI_CRL_SCORE_ISSUER_NAME 0x20

/* Verify results of the key usage and key identifier tests. */
#define SEC_PKI_V_ERR_AKID_SKID_MISMATCH 30
#define SEC_PKI_V_ERR_AKID_ISSUER_SERIAL_MISMATCH 31
#define SEC_PKI_V_ERR_KEYUSAGE_NO_CERTSIGN 32

/* ---- Library-wide key usage switches (plain words, read without a lock) ------------------------------------ */

/* Non-zero (the default): an issuer must carry a key usage extension. Zero: one without it passes. */
TAMSEC_MOVRA_API void SEC_PKI_setCAKeyUsageMandatoryCheck(int32_t on);
/* Non-zero: the purpose check of chain validation runs (off by default). */
TAMSEC_MOVRA_API void SEC_PKI_setKeyUsageCheck(int32_t on);
/* Non-zero: the key usage rules apply to version 1 issuers too (off by default: a version 1 issuer passes). */
TAMSEC_MOVRA_API void SEC_PKI_EnableKeyUsageCheckForV1Cert(int32_t on);

/* ---- Issuance ---------------------------------------------------------------------------------------------- */

/* 0 when subject's issuer name equals issuer's subject name and the subject's authority key identifier (if any)
 * is consistent with the issuer (SEC_PKI_checkKeyids); -1 when not or for a null argument; -2 when a comparison
 * failed for lack of memory or a cache could not be filled. Fills both caches. Signatures are not checked. */
TAMSEC_MOVRA_API int32_t SEC_PKI_X509_checkIssued(SEC_PKI_X509_CERT_EXTND_S* subject,
                                                  SEC_PKI_X509_CERT_EXTND_S* issuer);
/* As SEC_PKI_X509_checkIssued, and the issuer may sign certificates (SEC_PKI_check_KeyUsage): 0, -1, -2. */
TAMSEC_MOVRA_API int32_t SEC_PKI_X509_checkIssued_withkeyUsage(SEC_PKI_X509_CERT_EXTND_S* subject,
                                                               SEC_PKI_X509_CERT_EXTND_S* issuer);
/* The subject's cached authority key identifier against the issuer (caches must be filled): its key identifier
 * against the issuer's subject key identifier (when both have data), its serial against the issuer's serial, and
 * the first directory name of its issuer names against the issuer's own issuer name. 0 consistent (or no
 * identifier), -1 a part differs, -2 memory failure.
 * WARNING: with a non-null indicator a counted match sets *indicator to 1 and returns -1 (tell it from a
 * mismatch by the indicator, which the caller sets to 0 first). */
TAMSEC_MOVRA_API int32_t SEC_PKI_checkKeyids(SEC_PKI_X509_CERT_EXTND_S* subject, SEC_PKI_X509_CERT_EXTND_S* issuer,
                                             int32_t* indicator);
/* 0 when the issuer may sign certificates: a version 1 issuer while the version 1 switch is off; a key usage with
 * keyCertSign; no key usage while the mandatory switch is off. 32 otherwise; -1 for null. Cache must be filled. */
TAMSEC_MOVRA_API int32_t SEC_PKI_check_KeyUsage(SEC_PKI_X509_CERT_EXTND_S* issuer);
/* An authority key identifier against an issuer certificate and its subject key identifier (may be null): 0 fits
 * (also for a null identifier); 30 the key identifiers differ; 31 (with checkIssuerSerial non-zero) the serial or
 * the first directory name of the identifier's issuer names differs from the certificate's serial or issuer. */
TAMSEC_MOVRA_API int32_t SEC_PKI_X509_check_akid(X509_CERT_S* issuer, const SEC_AsnOcts_S* issuerSkid,
                                                 X509_AKID_S* akid, int32_t checkIssuerSerial);
/* 1 when both are absent or their DER is equal, 0 otherwise. */
TAMSEC_MOVRA_API int32_t SEC_PKI_compareAkid(X509_AKID_S* a, X509_AKID_S* b);
/* 1 when both are absent or their DER is equal, 0 otherwise. */
TAMSEC_MOVRA_API int32_t SEC_PKI_compareIdp(X509_IDP_S* a, X509_IDP_S* b);

/* ---- Distribution points ----------------------------------------------------------------------------------- */

/* Without CRL issuer names in point: 1 when score holds SEC_PKI_CRL_SCORE_ISSUER_NAME, else 0. With them: 1 when
 * one of their directory names equals the CRL's issuer name, else 0 (also for null point or CRL). */
TAMSEC_MOVRA_API int32_t SEC_PKI_crlIdpCheckCrlIssuer(const X509_DP_S* point, const X509_CRL_S* crl,
                                                      uint32_t score);
/* 1 when the two names meet (either absent; equal computed full names; a full name equal to a directory name of
 * the other's general names; two general-name lists sharing a name), 0 when not, -2 memory failure. A relative
 * name meets only through its computed full name (SEC_PKI_setDpname). */
TAMSEC_MOVRA_API int32_t SEC_PKI_IdpCheckDp(X509_DPN_S* a, X509_DPN_S* b);
/* Fills cache->uiIdpFlags from idp (nothing without either): present, only user/CA/attribute certificates (two or
 * more of these, or a delta indicator without CRL number: invalid), indirect, only some reasons. */
TAMSEC_MOVRA_API void SEC_PKI_cacheIdpFlags(SEC_PKI_CRL_CACHE_S* cache, const X509_IDP_S* idp);
/* For a relative name: its computed full name (fullIssuerName) becomes a copy of issuerName with a copy of the
 * relative RDN appended. 1 done, or nothing to do (null, full name kind, full name already computed); 0 the name
 * copy failed; -2 appending failed. The relative name itself is kept. */
TAMSEC_MOVRA_API int32_t SEC_PKI_setDpname(X509_DPN_S* name, SEC_NAME_S* issuerName);
/* 1 with *points a new list of the certificate's CRL distribution points (X509_DP_S; relative names completed
 * under their CRL issuer's or the certificate's issuer name; free with X509Extn_freeCRLDistPoint); -1 none (no
 * extension, empty, null arguments); -2 memory or decoding failure (nothing stored). */
TAMSEC_MOVRA_API int32_t SEC_PKI_getCDPFromCert(X509_CERT_S* cert, SEC_List_S** points);
/* Sets SEC_PKI_CRL_FLAG_CRITICAL in the CRL cache when an entry carries a critical extension other than the
 * certificate issuer. Nothing for a CRL without cache or revoked entries. */
TAMSEC_MOVRA_API void SEC_PKI_x509_checkCRLEntryExtension(X509_CRL_S* crl);

#ifdef __cplusplus
}
#endif

#endif
