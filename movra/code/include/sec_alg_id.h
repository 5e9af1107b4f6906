#ifndef TAMSEC_SEC_ALG_ID_H
#define TAMSEC_SEC_ALG_ID_H
/*
 * AlgorithmIdentifier of the PKI library: the algorithm OID and its parameter value, whose type the OID chooses
 * through SEC_ALG_IDENTIFIER_S_ASNANY_map (NULL for digests, HMACs and the RSA, DSA, ECDSA and SM2 signatures;
 * domain parameters for DSA, DH and EC keys; an OCTET STRING IV for the DES and AES modes). Present parameters
 * under an OID outside the map make the enclosing value fail to decode; absent ones are never looked up.
 */
#include <stdint.h>

#include "sec_asn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An AlgorithmIdentifier: the OID content octets and the decoded parameter value (null when absent): a
 * SEC_AsnNull, DSA_PARA_S, DH_PARA_S, EC_PARA_S or SEC_AsnOcts_S by the map. */
typedef struct {
    SEC_AsnOcts_S algorithm;
    void* parameters;
} SEC_ALG_IDENTIFIER_S;

/* The parameter map (rows keyed by the crypto library's OID-table rows; the first matching row wins). */
TAMSEC_MOVRA_API extern ASN_ANY_MAP_S SEC_ALG_IDENTIFIER_S_ASNANY_map[];
/* Item of SEC_ALG_IDENTIFIER_S (SEQUENCE). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SEC_ALG_IDENTIFIER_S_item;

/* A new AlgorithmIdentifier of the CID's OID with a deep copy of params (read as the map's type for that OID;
 * null for none); the caller keeps params. Null for an unknown CID, parameters the map cannot code, or on
 * failure. Free with X509_freeAlgId. */
TAMSEC_MOVRA_API SEC_ALG_IDENTIFIER_S* X509_createAlgId(uint32_t cid, void* params);
/* A deep copy (null for null or on failure). */
TAMSEC_MOVRA_API SEC_ALG_IDENTIFIER_S* SEC_dupAlgorithmIdentifier(SEC_ALG_IDENTIFIER_S* algId);
/* Frees the record and everything it owns; null is ignored. */
TAMSEC_MOVRA_API void X509_freeAlgId(SEC_ALG_IDENTIFIER_S* algId);
/* CID of the algorithm OID: 0 for an OID outside the OID table, -1 for null. */
TAMSEC_MOVRA_API int32_t X509_getCIDFromAlgId(const SEC_ALG_IDENTIFIER_S* algId);
/* The parameter value (borrowed), null for null or when absent. */
TAMSEC_MOVRA_API void* X509_getParamFromAlgId(const SEC_ALG_IDENTIFIER_S* algId);
/* 1 when both algorithm OIDs are equal in length and bytes, else 0 (also for null). */
TAMSEC_MOVRA_API int sec_cmpAlgId(const SEC_ALG_IDENTIFIER_S* a, const SEC_ALG_IDENTIFIER_S* b);

#ifdef __cplusplus
}
#endif

#endif
