#ifndef TAMSEC_SEC_EC_H
#define TAMSEC_SEC_EC_H
/*
 * Elliptic-curve parameters and points as callers see them: the built-in named curves by number (1 to 11 the
 * X9.62 binary curves c2pnb163v1 .. c2tnb431r1, 12 to 18 the X9.62 prime curves prime192v1 .. prime256v1, 19 the
 * WAPI curve, 20 the SM2 curve, 21 secp384r1, 22 secp521r1), the X9.62 / SEC 1 octet forms of points, and copy
 * and comparison of points and curve records.
 */
#include <stdint.h>

#include "sec_pkey.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new record of curve number (free with CRYPT_freeECParams) without a cofactor; null for 0, numbers above 22,
 * a curve whose parameters are not built in (19) or when memory is short (logged). */
TAMSEC_CRYPTO_API EC_PARA_S* CRYPT_createECParamsById(uint32_t number);
/* As CRYPT_createECParamsById, with the curve's cofactor. */
TAMSEC_CRYPTO_API EC_PARA_S* CRYPT_createECParamsById_ex(uint32_t number);
/* Frees the cofactor and the record and sets *para to null; null is ignored. */
TAMSEC_CRYPTO_API void CRYPT_freeECParams(EC_PARA_S** para);
/* The point's octet form (02/03 and x for a compressed point, 04, x and y otherwise, each coordinate
 * right-aligned in the width of the longer one) in a new buffer (tamsec_free) and *outLength; null (logged) for
 * null arguments, coordinates of 517 bytes or more, or memory. */
TAMSEC_CRYPTO_API uint8_t* CRYPT_ecPointToOcts(const SEC_EC_POINT_S* point, uint32_t* outLength);
/* A new point (tamsec_free) of an octet form 02, 03 or 04; null (logged) for other forms, coordinates above 516
 * bytes or memory. A 04 form of odd content length ignores its last octet. The point is not checked against any
 * curve. */
TAMSEC_CRYPTO_API SEC_EC_POINT_S* CRYPT_octsToECPoint(const uint8_t* octets, uint32_t length);
/* Copies x and y (not the compressed flag): 0, or 0x73010021 for null. */
TAMSEC_CRYPTO_API uint32_t crypt_copyECPoint(const SEC_EC_POINT_S* src, SEC_EC_POINT_S* dest);
/* 0 when x and y are equal by value (flags ignored), 1 otherwise, 0x73010021 for null. */
TAMSEC_CRYPTO_API uint32_t crypt_cmpECPoint(const SEC_EC_POINT_S* a, const SEC_EC_POINT_S* b);
/* 0 when both records describe the same curve (field, a, b, G, order and cofactor; the curve id and G's form are
 * not compared), 1 otherwise or for null (logged). */
TAMSEC_CRYPTO_API uint32_t crypt_ecCmpParam(const EC_PARA_S* a, const EC_PARA_S* b);

/* ---- Key checks ---------------------------------------------------------------------------------------------- */

/* Checks Q as a public key on the prime curve para: not (0, 0), coordinates below p, on the curve, n x Q at
 * infinity, and with isPair 1 d x G = Q for the private part of holder. 0 valid, 1 invalid (logged), or the error
 * of reading the private part. */
TAMSEC_CRYPTO_API uint32_t CRYPT_checkEcPrimePubKey(const EC_PARA_S* para, const SEC_EC_POINT_S* q, uint32_t isPair,
                                                    const tamsecAsymKey* holder);
/* The same for a binary curve (coordinates within the degree instead of below p; compressed points refused). */
TAMSEC_CRYPTO_API uint32_t CRYPT_checkEc2PbPubKey(const EC_PARA_S* para, const SEC_EC_POINT_S* q, uint32_t isPair,
                                                  const tamsecAsymKey* holder);
/* Checks an EC key's public point on its curve (isPair 1: against its private value as well): 0, 1, or an error
 * code (0x73010021 null, 0x73020001 not an EC key with parameters and a point). */
TAMSEC_CRYPTO_API uint32_t CRYPT_checkEcPubKey(const SEC_PKEY_S* key, uint32_t isPair);
/* CRYPT_checkEcPubKey with isPair 1 for a key pair, 0 otherwise. */
TAMSEC_CRYPTO_API uint32_t CRYPT_checkECKey(const SEC_PKEY_S* key);

#ifdef __cplusplus
}
#endif

#endif
