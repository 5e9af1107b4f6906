#ifndef TAMSEC_SEC_PKI_LOOKUP_H
#define TAMSEC_SEC_PKI_LOOKUP_H
/*
 * Certificate lists (SEC_List_S of X509_CERT_S) and chain lists (lists of such chains, end entity first) for
 * callers that pick a local certificate or present a chain: encoding, selection by public-key algorithm, by
 * subject alternative name or by shared public key, end entities, the chain of a certificate from a list,
 * reversal, the self-signed test, name attributes as printable ASCII text, the object's local certificate in use,
 * and look-ups of local certificates by general name.
 *
 * Exported functions clear the thread's error ring first (not SEC_PKI_sortCertChain) and return 0 or -1, pushing
 * (function code << 16) | reason on failure. Lists and certificates handed out are new and belong to the caller
 * (chain lists: SEC_PKI_freeCertChainList). The list utilities work on caller-owned lists, one thread per list.
 */
#include <stdint.h>

#include "sec_gen_name.h"
#include "sec_list.h"
#include "sec_pki_ctx.h"
#include "sec_pki_store.h"
#include "sec_x509.h"

#ifdef __cplusplus
extern "C" {
#endif

/* *buffer the DER of cert (free with tamsec_free), *length its size; encoding must be 0. (15, 3001), (15, 3007). */
TAMSEC_MOVRA_API int32_t SEC_PKI_enCodeCert(X509_CERT_S* cert, uint32_t encoding, uint8_t** buffer, uint32_t* length);
/* *cert decoded from DER (X509_freeCert); encoding must be 0. (16, 3001), (16, 3008). */
TAMSEC_MOVRA_API int32_t SEC_PKI_deCodeCert(const uint8_t* buffer, uint32_t length, uint32_t encoding,
                                            X509_CERT_S** cert);
/* The CID of the certificate's public-key algorithm (34 RSA, 35 DSA, 36 EC ...); -1 without key information. */
TAMSEC_MOVRA_API int32_t SEC_PKI_getAlgId(const X509_CERT_S* cert);
/* Copies of the chains whose first certificate has that key algorithm (34, 35 or 36): (39, 3001), (34, 3016) empty
 * input, (34, 3009) a chain without key information, (34, 3010), (34, 3015) none. */
TAMSEC_MOVRA_API int32_t SEC_PKI_getAllCertChainByAlgId(SEC_List_S* chains, uint32_t algorithm, SEC_List_S** out);
/* Copies of the chains whose first certificate carries the name (1 to 1 MiB bytes) in its subject alternative
 * name: kind 1 rfc822Name and 2 dNSName without regard to ASCII case, 7 iPAddress given as dotted IPv4 text and
 * compared as its four octets. (40, 3001), (36, 3016), (36, 1001), (36, 3010), (36, 3015) none. */
TAMSEC_MOVRA_API int32_t SEC_PKI_getAllCertChainByAltName(SEC_List_S* chains, const uint8_t* name, uint32_t length,
                                                          uint32_t kind, SEC_List_S** out);
/* The first chain whose first certificate shares its public key with later chains, followed by those, as copies;
 * the first chain alone when no two share a key. (41, 3001), (37, 3016), (37, 3010). */
TAMSEC_MOVRA_API int32_t SEC_PKI_getAllCertChainBySamePubKey(SEC_List_S* chains, SEC_List_S** out);
/* Copies of the certificates that are no version 3 CA, in input order: (74, 3001), (74, 3025) none, (74, 4014),
 * (74, 3019). */
TAMSEC_MOVRA_API int32_t SEC_PKI_getAllEndEntityCertFromList(SEC_List_S* certs, SEC_List_S** out);
/* The chain of cert from certs: a copy of cert, then copies of each issuer found in the list (each used once),
 * until a self-issued certificate or no issuer. (98, 3001), (98, 3029), (79, 3013). */
TAMSEC_MOVRA_API int32_t SEC_PKI_getCertChainByCert(SEC_List_S* certs, X509_CERT_S* cert, SEC_List_S** out);
/* A new list sharing the certificates (one more reference each; free as a certificate list) in reverse order:
 * (168, 3001) for a null or empty list, (168, 1001). Does not clear the error ring. */
TAMSEC_MOVRA_API int32_t SEC_PKI_sortCertChain(SEC_List_S* certs, SEC_List_S** out);
/* 0 when subject equals issuer and the signature verifies with the certificate's own key; -1 with (128, 3001),
 * (128, 3036) other names, (128, 4003) no key, (128, 4056) the signature fails, (128, 1001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_isSelfSignedCertificate(X509_CERT_S* cert);
/* *text a new NUL-terminated copy (tamsec_free) of the first value of the attribute (CIDs 156..172, 305, 306) in
 * the subject name, when every character is printable ASCII (0x20..0x7E, tab, line feed, carriage return;
 * BMPString and UniversalString units with zero upper bytes). (112, 3001), (112, 4047) no subject, (111, 4050)
 * absent, (111, 4049) not printable, (111, 1001). */
TAMSEC_MOVRA_API int32_t SEC_PKI_getAttrFromSubjectName(X509_CERT_S* cert, uint32_t cid, char** text);
/* The same for the issuer name: (113, 3001), (113, 4048). */
TAMSEC_MOVRA_API int32_t SEC_PKI_getAttrFromIssuerName(X509_CERT_S* cert, uint32_t cid, char** text);
/* The object keeps a copy of cert as its local certificate in use: (84, 3001), (84, 3012). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objSetlocalCertInUse(SEC_PKI_OBJ_S* obj, X509_CERT_S* cert);
/* *cert a new copy of the object's local certificate in use: (85, 3001), (85, 2007) none set, (85, 3012). */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetlocalCertInUse(SEC_PKI_OBJ_S* obj, X509_CERT_S** cert);
/* *chain the chain (copies; the local certificate first, then its CA chain from the context's trust store) of the
 * object's first local certificate matching the general name: (164, 3001), (165, 3028) none. Takes the
 * local-store lock then the trust-CA lock of the context, both for reading. */
TAMSEC_MOVRA_API int32_t SEC_PKI_objGetLocalCertChainByGenName(SEC_PKI_OBJ_S* obj, SEC_GEN_NAME_S* name,
                                                               SEC_List_S** chain);
/* The first local-store entry (default first, then the list) whose certificate carries the general name (borrowed),
 * or null with (165, 3028). Takes no lock. */
TAMSEC_MOVRA_API SEC_PKI_CERT_KEY_URL_S* SEC_PKI_getLocalCertByGenName(SEC_PKI_LOCAL_STORE_S* local,
                                                                       SEC_GEN_NAME_S* name);
/* 0 when cert carries the general name: a dNSName (ASCII case ignored) or iPAddress (bytes) in its subject
 * alternative name, or a directoryName equal to its subject; -1 otherwise and for other kinds. */
TAMSEC_MOVRA_API int32_t X509_compareGenNameWithCert(X509_CERT_S* cert, SEC_GEN_NAME_S* name);
/* 0 when the subject alternative name has an entry of that kind equal to the value (kinds 1, 2 ignoring ASCII
 * case, 7 as octets), -1 otherwise. */
TAMSEC_MOVRA_API int32_t SEC_PKI_AltNameCompareInCert(X509_CERT_S* cert, const uint8_t* name, uint32_t length,
                                                      uint32_t kind);
/* Upper-case ASCII letters (65..90) lowered; other codes unchanged. */
TAMSEC_MOVRA_API int tamsec_tolower_int(int c);

#ifdef __cplusplus
}
#endif

#endif
