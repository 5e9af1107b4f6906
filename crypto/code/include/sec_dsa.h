#ifndef TAMSEC_SEC_DSA_H
#define TAMSEC_SEC_DSA_H
/*
 * DSA and finite-field Diffie-Hellman specifics: the DER (r, s) signature codec shared by DSA, ECDSA and SM2, the
 * built-in Diffie-Hellman groups and the record interface tamsec_dh_*. Numbers of the record interface are word
 * arrays of the big-number layer (129 words, tamsec_bn_new).
 */
#include <stdint.h>

#include "sec_pkey.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- DER (r, s) codec -------------------------------------------------------------------------------------- */

/* Writes a DER length (one byte below 128, else 0x80 + n and n bytes); the bytes written. */
TAMSEC_CRYPTO_API uint32_t tamsecDsaSig_putLen(uint8_t* out, uint32_t length);
/* Reads a DER length at *position of available bytes into *value (at most 4096), advancing *position: 1, or 0
 * when it runs past the bytes or is too large. */
TAMSEC_CRYPTO_API int tamsecDsaSig_getLen(const uint8_t* bytes, uint32_t* value, uint32_t available,
                                          uint32_t* position);
/* SEQUENCE { INTEGER r, INTEGER s } of byte strings below 128 bytes each; a zero byte goes before
 * a value whose top bit is set (flag bit 0 clear); flag bit 1 checks *derLength as the room. 0, or 1 refused. */
TAMSEC_CRYPTO_API uint32_t tamsecDsaSig_encodetoSign(const uint8_t* r, uint32_t rLength, const uint8_t* s,
                                                     uint32_t sLength, uint8_t* der, uint32_t* derLength,
                                                     uint32_t flags);
/* r and s of a DER signature as byte strings: flag bit 0 keeps a leading zero byte, bit 1 checks the room in
 * *rLength and *sLength. 1 decoded; 0 malformed (trailing bytes, empty or long integers, lengths past the end). */
TAMSEC_CRYPTO_API int tamsecDsaSig_decodetoRandS(uint8_t* r, uint32_t* rLength, uint8_t* s, uint32_t* sLength,
                                                 const uint8_t* der, uint32_t length, uint32_t flags);

/* ---- Diffie-Hellman ---------------------------------------------------------------------------------------- */

/* Fills para with built-in group index: 0 and 1 the 768- and 1024-bit groups of RFC 2409, 2 to 5 the 1536- to
 * 4096-bit groups of RFC 3526; g = 2, q empty. 0, or 0xFFFFFFFF (logged) for a null record or another index. */
TAMSEC_CRYPTO_API uint32_t CRYPT_createDHParams(DH_PARA_S* para, int32_t index);

/* Record of the tamsec_dh_* interface: p, g, public and private value and q (owned numbers, null when absent),
 * and the private value's length in bits (0: bits of p minus 1). */
typedef struct {
    uint32_t* p;
    uint32_t* g;
    uint32_t* pub_key;
    uint32_t* priv_key;
    uint32_t* q;
    uint64_t length;
} TAMSEC_DH_S;

/* Result bits of tamsec_dh_check. */
#define TAMSEC_DH_P_NOT_PRIME 1U
#define TAMSEC_DH_P_NOT_SAFE_PRIME 2U
#define TAMSEC_DH_UNABLE_TO_CHECK_GENERATOR 4U
#define TAMSEC_DH_UNSUITABLE_GENERATOR 8U

/* A new zeroed record, or null (logged). */
TAMSEC_CRYPTO_API TAMSEC_DH_S* tamsec_dh_new(void);
/* Wipes and frees the numbers and the record; null is ignored. */
TAMSEC_CRYPTO_API void tamsec_dh_free(TAMSEC_DH_S* dh);
/* Sets the public value (and a new private value when there is none): 0, 0x73010021 without p or g, 1 failed. */
TAMSEC_CRYPTO_API uint32_t tamsec_dh_generate_key(TAMSEC_DH_S* dh);
/* The shared value with peer in its shortest big-endian form into out (room: bytes of p) and *outLength: 0,
 * 0x73010021 arguments, 0x73010053 no private value, 0x73020001 peer outside 2..p-2, 1 failed. */
TAMSEC_CRYPTO_API uint32_t tamsec_dh_compute_key(const TAMSEC_DH_S* dh, const uint32_t* peer, uint8_t* out,
                                                 uint32_t* outLength);
/* (bits of p + 7) / 8 into *size: 0, or 0x73010021. */
TAMSEC_CRYPTO_API uint32_t tamsec_dh_size(const TAMSEC_DH_S* dh, uint32_t* size);
/* The TAMSEC_DH_* bits into *result: 0, 0x73010021 arguments, 1 when a primality test fails to run. */
TAMSEC_CRYPTO_API uint32_t tamsec_dh_check(const TAMSEC_DH_S* dh, uint32_t* result);
/* 1 probable prime, 0 composite, -1 error. */
TAMSEC_CRYPTO_API int tamsec_BN_is_prime(const uint32_t* number);

#ifdef __cplusplus
}
#endif

#endif
