#ifndef TAMSEC_SEC_KEY_ENC_H
#define TAMSEC_SEC_KEY_ENC_H
/*
 * Key encodings of the PKI library: the subjectPublicKey content of RSA, DSA, DH and EC keys, the traditional
 * private encodings (PKCS#1 RSAPrivateKey, the DSA private key SEQUENCE, RFC 5915 ECPrivateKey, a bare DH
 * INTEGER), and the DSA, DH and EC domain parameters of AlgorithmIdentifiers (RFC 3279). Keys are the crypto
 * library's SEC_PKEY_S objects; what a function hands out is new and belongs to the caller.
 */
#include <stdint.h>

#include "sec_asn.h"
#include "sec_pkey.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The subjectPublicKey content of key (RSAPublicKey; INTEGER y for DSA and DH; the point octets for EC kinds 36
 * and 39) in a new buffer (tamsec_free), its length in *length; null and *length 0 for null arguments, a key
 * without its public part or another kind. */
TAMSEC_MOVRA_API uint8_t* SEC_encodePubKey(const SEC_PKEY_S* key, uint32_t* length);

/* A new public key of kind cid (34, 35, 36, 38, 39; no domain parameters) from its subjectPublicKey content;
 * *used the bytes read. Null on failure (0x73010021 reported for other kinds, 0x73010011 for bad input,
 * 0x73010048 for memory). */
TAMSEC_MOVRA_API SEC_PKEY_S* SEC_decodePubKey(uint32_t cid, const uint8_t* input, uint32_t length, uint32_t* used);

/* The content octets of SEC_encodePubKey's output with its first tag and length removed (new buffer, *length);
 * null for empty content or failure. */
TAMSEC_MOVRA_API uint8_t* encodePubKeyCtnt(const SEC_PKEY_S* key, uint32_t* length);

/* The traditional private encoding of key in a new buffer (*length): RSAPrivateKey version 0, the DSA SEQUENCE
 * version 0 (needs parameters), INTEGER x for DH, ECPrivateKey version 1 with [0] parameters and [1] the public
 * point when present. Null for null arguments, a key without its private part or another kind. */
TAMSEC_MOVRA_API uint8_t* SEC_encodePrivKey(const SEC_PKEY_S* key, uint32_t* length);

/* A new private key of kind cid from its traditional encoding; *used the bytes read. Null on failure
 * (0x73010020 reported for other kinds, 0x73010011 bad input, 0x73010048 memory; nothing reported when *used
 * held 123 before the call). */
TAMSEC_MOVRA_API SEC_PKEY_S* SEC_decodePrivKey(uint32_t cid, const uint8_t* input, uint32_t length, uint32_t* used);

/* The built-in curve number (1 to 22) of a named-curve CID, 0 when the curve is not supported. */
TAMSEC_MOVRA_API uint32_t getGIDFromCID(uint32_t cid);

/* New copies of parameter records (tamsec_free); null for null or when memory is short. */
TAMSEC_MOVRA_API DSA_PARA_S* SEC_dupDSAPara(const DSA_PARA_S* params);
/* As SEC_dupDSAPara for DH parameters. */
TAMSEC_MOVRA_API DH_PARA_S* SEC_dupDHPara(const DH_PARA_S* params);
/* A new copy of an EC record with its own cofactor copy (free with CRYPT_freeECParams); null on failure. */
TAMSEC_MOVRA_API EC_PARA_S* SEC_dupECPara(const EC_PARA_S* params);
/* Frees the cofactor of an EC record and clears the pointer (the record belongs to its holder); null ignored. */
TAMSEC_MOVRA_API void freeECPara(EC_PARA_S* params);
/* Nothing to release: DH parameters hold no pointers. */
TAMSEC_MOVRA_API void freeDHPara(DH_PARA_S* params);

/* EcpkParameters of params: NULL for an all-zero record, the named curve's OID, or explicit ECParameters (prime
 * or characteristic-two field with trinomial or pentanomial basis). New buffer (*length), null on failure. */
TAMSEC_MOVRA_API uint8_t* SEC_encodeECParaDer(const EC_PARA_S* params, uint32_t* length);
/* Fills *params (zeroed first; its cofactor is new, release with freeECPara) from EcpkParameters; *used the bytes
 * read. 0, or 0x73010011 (reported) for bad input, unsupported curves, a Gaussian basis or out-of-range values. */
TAMSEC_MOVRA_API uint32_t SEC_decodeECParaDer(EC_PARA_S* params, const uint8_t* input, uint32_t length,
                                              uint32_t* used);
/* Dss-Parms (p, q, g) of params in a new buffer (*length); null on failure. */
TAMSEC_MOVRA_API uint8_t* SEC_encodeDSAParaDer(const DSA_PARA_S* params, uint32_t* length);
/* Fills *params from Dss-Parms; 0 or 0x73010011 (reported). */
TAMSEC_MOVRA_API uint32_t SEC_decodeDSAParaDer(DSA_PARA_S* params, const uint8_t* input, uint32_t length,
                                               uint32_t* used);
/* X9.42 DomainParameters (p, g, q) of params in a new buffer (*length); j and validationParms are never written. */
TAMSEC_MOVRA_API uint8_t* SEC_encodeDHParaDer(const DH_PARA_S* params, uint32_t* length);
/* Fills *params from DomainParameters, skipping j and validationParms; 0 or 0x73010011 (reported). */
TAMSEC_MOVRA_API uint32_t SEC_decodeDHParaDer(DH_PARA_S* params, const uint8_t* input, uint32_t length,
                                              uint32_t* used);

/* Codec hooks of the parameter kinds (untagged fields only): encoders write value backwards into buffer and
 * return the bytes written (0x73010017 on failure); decoders read one value, add the bytes read to *bytesDecoded
 * and return 0 (0x73010011 on failure). */
TAMSEC_MOVRA_API uint32_t encodeECPara(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
/* See encodeECPara. */
TAMSEC_MOVRA_API uint32_t decodeECPara(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                                       uint32_t depth);
/* See encodeECPara. */
TAMSEC_MOVRA_API uint32_t encodeDHPara(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
/* See encodeECPara. */
TAMSEC_MOVRA_API uint32_t decodeDHPara(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                                       uint32_t depth);
/* See encodeECPara (Dss-Parms). */
TAMSEC_MOVRA_API uint32_t encodeDSAPara(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
/* See encodeECPara (Dss-Parms). */
TAMSEC_MOVRA_API uint32_t decodeDSAPara(GenBuf* buffer, void* value, uint32_t* bytesDecoded,
                                        const ASN_TEMPL_S* entry, uint32_t depth);

/* Kind tables and items of the parameter records (EC_PARA_S, DH_PARA_S). */
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncEC_PARA_S;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncDH_PARA_S;
/* Items of EC_PARA_S (EcpkParameters) and DH_PARA_S (DomainParameters). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S EC_PARA_S_item;
/* See EC_PARA_S_item. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S DH_PARA_S_item;
/* Item of DSA_PARA_S (Dss-Parms). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S DSA_PARA_S_item;
/* The ANY targets of the three parameter kinds (pointer entries), used by the AlgorithmIdentifier maps. */
TAMSEC_MOVRA_API extern const ASN_TEMPL_S EC_PARA_S_any_templ;
/* See EC_PARA_S_any_templ. */
TAMSEC_MOVRA_API extern const ASN_TEMPL_S DH_PARA_S_any_templ;
/* See EC_PARA_S_any_templ. */
TAMSEC_MOVRA_API extern const ASN_TEMPL_S DSA_PARA_S_any_templ;

#ifdef __cplusplus
}
#endif

#endif
