#ifndef TAMSEC_SEC_PUBKEY_INFO_H
#define TAMSEC_SEC_PUBKEY_INFO_H
/*
 * SubjectPublicKeyInfo of the PKI library: the public-key AlgorithmIdentifier (RSA with NULL, DSA, DH and EC
 * with their domain parameters), the record and its codec, built from and turned back into SEC_PKEY_S keys.
 */
#include <stdint.h>

#include "sec_asn.h"
#include "sec_pkey.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A public-key AlgorithmIdentifier: the OID content octets and the parameter value chosen by the OID (NULL,
 * DSA_PARA_S, DH_PARA_S or EC_PARA_S; null when absent). */
typedef struct {
    SEC_AsnOcts_S algorithm;
    void* parameters;
} SEC_ALG_PUB_IDENTIFIER_S;

/* SubjectPublicKeyInfo: the algorithm and the key bits (the key encoding of sec_key_enc.h). */
typedef struct {
    SEC_ALG_PUB_IDENTIFIER_S* algorithm;
    SEC_AsnBits_S subjectPublicKey;
} SEC_PUBKEY_INFO_S;

/* The parameter map of SEC_ALG_PUB_IDENTIFIER_S (5 rows) and the items. */
TAMSEC_MOVRA_API extern ASN_ANY_MAP_S SEC_ALG_PUB_IDENTIFIER_S_ASNANY_map[];
/* Item of SEC_ALG_PUB_IDENTIFIER_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SEC_ALG_PUB_IDENTIFIER_S_item;
/* Item of SEC_PUBKEY_INFO_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SEC_PUBKEY_INFO_S_item;

/* A new SubjectPublicKeyInfo of a public key (RSA; DSA, DH and EC with copies of their parameters); null for
 * other kinds, a key without its public part or on failure. Free with X509_freePubKeyInfo. */
TAMSEC_MOVRA_API SEC_PUBKEY_INFO_S* X509_createPubKeyInfo(const SEC_PKEY_S* key);
/* DER of a SubjectPublicKeyInfo (new buffer, *length); null on failure. */
TAMSEC_MOVRA_API uint8_t* X509_encodePubKeyInfo(SEC_PUBKEY_INFO_S* info, uint32_t* length);
/* A new SubjectPublicKeyInfo decoded from input, *used the bytes read; null on failure. */
TAMSEC_MOVRA_API SEC_PUBKEY_INFO_S* X509_decodePubKeyInfo(const uint8_t* input, uint32_t length, uint32_t* used);
/* Frees the record and everything it owns; null is ignored. */
TAMSEC_MOVRA_API void X509_freePubKeyInfo(SEC_PUBKEY_INFO_S* info);
/* The algorithm of a SubjectPublicKeyInfo (borrowed), null for null. */
TAMSEC_MOVRA_API SEC_ALG_PUB_IDENTIFIER_S* X509_getAlgIdFromPubKeyInfo(const SEC_PUBKEY_INFO_S* info);
/* A new public key from a SubjectPublicKeyInfo, with the algorithm's parameters installed (not for RSA); the key
 * bits must be used exactly. Null on failure (0x73010011 reported for bad key bits). Free with CRYPT_PKEY_free. */
TAMSEC_MOVRA_API SEC_PKEY_S* X509_extractPublicKeyFromInfo(const SEC_PUBKEY_INFO_S* info);

#ifdef __cplusplus
}
#endif

#endif
