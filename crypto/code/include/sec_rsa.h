#ifndef TAMSEC_SEC_RSA_H
#define TAMSEC_SEC_RSA_H
/*
 * RSA specifics: the process-wide switches, conversion helpers of RSA key records, the RSA public-key blob
 * (16-bit bits, then e and n each as a 16-bit length and big-endian bytes), the PKCS#1 v1.5 helpers and the
 * DigestInfo parser. Results are 0 or a 0x73MMxxxx code unless a comment says otherwise.
 */
#include <stdint.h>

#include "sec_pkey.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Switches ---------------------------------------------------------------------------------------------- */

/* Bits of g_tamsecRsaFlag (0 at load): 1 blinding off, 2 constant-time private operations off, 4 private
 * operations may fall back to d when CRT values are missing, 8 constant time off in key generation. */
#define TAMSEC_RSA_FLAG_NO_BLINDING 1U
#define TAMSEC_RSA_FLAG_NO_CONSTTIME 2U
#define TAMSEC_RSA_FLAG_PRVEXP 4U
#define TAMSEC_RSA_FLAG_KEYGEN_NO_CONSTTIME 8U
/* The switch word, read at each operation; set it through the functions below. */
TAMSEC_CRYPTO_API extern uint32_t g_tamsecRsaFlag;
/* Most candidates the filter may reject per prime; 0 no bound. */
TAMSEC_CRYPTO_API extern uint32_t g_uiMaxRSARetryCount;

/* Blinding and constant-time private operations off (bits 1 and 2) or back on. */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_rsaBlindingAndConstTimeOff(void);
/* Blinding and constant-time private operations back on (the default). */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_rsaBlindingAndConstTimeOn(void);
/* Allow (bit 4) or forbid the fallback through d for keys without CRT values. */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_enableRsaSignWithPrvExp(void);
/* Forbid the fallback through d again (the default). */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_disableRsaSignWithPrvExp(void);
/* Constant time in key generation and prime tests off (bit 8) or back on. */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_rsaKeygenConstTimeOff(void);
/* Constant time in key generation back on (the default). */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_rsaKeygenConstTimeOn(void);

/* ---- Key records ------------------------------------------------------------------------------------------- */

/* Copies the eight numbers of src into a new block of dest: 0, 0x73010048 memory, 0x73010021 null. */
TAMSEC_CRYPTO_API uint32_t rsa_copyPrivateCRT(const SEC_RSA_KEY_S* src, SEC_RSA_KEY_S* dest);
/* Copies n and e into a new two-number block of dest: 0, 0x73010048, 0x73010021. */
TAMSEC_CRYPTO_API uint32_t rsa_copyPub(const SEC_RSA_KEY_S* src, SEC_RSA_KEY_S* dest);
/* 0 when all eight numbers compare equal, else non-zero. */
TAMSEC_CRYPTO_API uint32_t rsa_cmpPrivateCRT(const SEC_RSA_KEY_S* a, const SEC_RSA_KEY_S* b);
/* 0 when n and e compare equal, else non-zero. */
TAMSEC_CRYPTO_API uint32_t rsa_cmpPublic(const SEC_RSA_KEY_S* a, const SEC_RSA_KEY_S* b);

/* Fixed-width layouts of rsa_cvtPKey: every number right-aligned with leading zero bytes. */
typedef struct {
    uint64_t bits;
    uint8_t modulus[512];
    uint8_t exponent[512];
} RSA_PUBKEY_FIXED_S;
typedef struct {
    uint64_t bits;
    uint8_t p[256];
    uint8_t q[256];
    uint8_t dP[256];
    uint8_t dQ[256];
    uint8_t qInv[256];
} RSA_PRVKEY_FIXED_S;
/* The key in a fixed-width layout: type 1 RSA_PUBKEY_FIXED_S, type 2 RSA_PRVKEY_FIXED_S (dP and dQ computed from
 * d when missing): 0, or 0x73020001 for null arguments, another type or numbers too long for the fields. */
TAMSEC_CRYPTO_API uint32_t rsa_cvtPKey(const SEC_RSA_KEY_S* key, void* out, uint32_t type);

/* ---- RSA public-key blob ----------------------------------------------------------------------------------- */

/* Fills key (id 34, key type 1) from a blob whose length is not known. WARNING: reads as far as the blob's own
 * length fields say; decode outside data with CRYPT_RSAPubKeyDecode_ex. 0x73010021 null, 0x73010048 memory,
 * 0x7302000A exponent length, 0x7302000B modulus length. What key held before is not released. */
TAMSEC_CRYPTO_API uint32_t CRYPT_RSAPubKeyDecode(SEC_PKEY_S* key, const uint8_t* blob);
/* As CRYPT_RSAPubKeyDecode within length bytes (at least 16; every field must lie inside). */
TAMSEC_CRYPTO_API uint32_t CRYPT_RSAPubKeyDecode_ex(SEC_PKEY_S* key, const uint8_t* blob, uint32_t length);
/* A new blob of an RSA key in *blob (free with tamsec_free) and its length: 0x73010021 null, 0x7302000C not RSA,
 * 0x7302000D no key record, 0x73020001 numbers above 516 bytes, 0x73010048 memory. */
TAMSEC_CRYPTO_API uint32_t CRYPT_RSAPubKeyEncode(const SEC_PKEY_S* key, uint32_t* length, uint8_t** blob);

/* ---- PKCS#1 v1.5 and DigestInfo ----------------------------------------------------------------------------- */

/* Block type 1 of data in the k-byte block: 0, 0x7301002C for k <= 10, 0x73020006 for data above k - 11. */
TAMSEC_CRYPTO_API uint32_t rsa_padPKCSType1(uint8_t* block, uint32_t k, const uint8_t* data, uint32_t length);
/* The message of a block-type-2 block into out (room k - 11) and *length: 0, or 1 for null arguments or any bad
 * block (one answer for every fault). */
TAMSEC_CRYPTO_API uint32_t rsa_unPadPKCSType2(const uint8_t* block, uint32_t k, uint8_t* out, uint32_t* length);
/* The DigestInfo prefix of hash id 1..5 (SHA-1, SHA-256, SHA-384, SHA-512, MD5) in *prefix and its length; 0
 * (logged) for other ids. */
TAMSEC_CRYPTO_API uint32_t tamsec_getHeaderBytes(uint32_t hashId, const uint8_t** prefix);
/* Parses a DigestInfo of hash id 1..5: 0 and the digest's position and length, or -1 (logged). Flag bit 0 accepts
 * an old SHA-384 and bit 1 an old SHA-512 encoding whose outer length byte says 0x31. */
TAMSEC_CRYPTO_API int SEC_decodeDigestInfo(const uint8_t* data, uint32_t length, const uint8_t** digest,
                                           uint32_t* digestLength, uint32_t hashId, uint32_t flags);
/* The content of a SEQUENCE with a one-byte length: 0, or -1 (logged). */
TAMSEC_CRYPTO_API int SEC_decodeSeq(const uint8_t* data, uint32_t length, const uint8_t** content,
                                    uint32_t* contentLength);

#ifdef __cplusplus
}
#endif

#endif
