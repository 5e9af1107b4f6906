#ifndef TAMSEC_SEC_KDF_H
#define TAMSEC_SEC_KDF_H
/*
 * Key derivation: KDF2 (ISO 18033-2, the ANSI X9.63 / SM2 construction) over SHA-1, SHA-2 and SM3, the IEEE 802.16
 * Dot16KDF in its SHA-1 and AES-CMAC forms, PBKDF2 with HMAC-SHA-256 and scrypt. Every function runs on the caller's
 * thread; none keeps state between calls except the process-wide scrypt callback setting.
 */
#include <stdint.h>

#include "sec_cmac.h"
#include "sec_hash.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- KDF2 -------------------------------------------------------------------------------------------------- */

/* Result of the argument checks of the KDF2 and Dot16KDF functions (a bare value, not a 0x73MMxxxx code). */
#define TAMSEC_KDF_INVALID_ARGS 0xFFFFFFFFU

/* Derives outLen bytes from z and the optional sharedInfo: Hash(z || counter || sharedInfo) for counter 1, 2, ...
 * hashId is CID_SHA1, CID_SHA224, CID_SHA256, CID_SHA384, CID_SHA512 or CID_SM3.
 * Returns 0; TAMSEC_KDF_INVALID_ARGS (logged) for a null out, outLen 0, a null z (zLen 0 is fine), a null sharedInfo
 * with sharedInfoLen above 0, or more than (2^32 - 1) digests of output; 0x73010020 (not logged) for another hash id;
 * 0x73010048 (SHA-1) or TAMSEC_KDF_INVALID_ARGS (other hashes) when the copy of z cannot be allocated. */
TAMSEC_CRYPTO_API uint32_t tamsec_KDF2(uint32_t hashId, uint8_t* out, uint64_t outLen, const uint8_t* z, uint64_t zLen,
                                       const uint8_t* sharedInfo, uint64_t sharedInfoLen);
/* tamsec_KDF2 with SHA-1. */
TAMSEC_CRYPTO_API uint32_t KDF2_SHA1(uint8_t* out, uint64_t outLen, const uint8_t* z, uint64_t zLen,
                                     const uint8_t* sharedInfo, uint64_t sharedInfoLen);

/* The derivation record of one hash; it lives on the caller's stack and owns a copy of z (wiped by _xtor). */
typedef struct {
    uint64_t dkLen;
    uint8_t* ssv;
    uint64_t ssvLen;
} tamsecKdf2Sha1, tamsecKdf2Sha224, tamsecKdf2Sha256, tamsecKdf2Sha384, tamsecKdf2Sha512, tamsecKdf2SM3;

/* _ctor clears the record; _setSsv copies z (0, or 0x73010048 when memory runs out); _setDkLen → 0; _derive writes
 * dkLen bytes into out (→ 0; callers check the lengths first); _xtor wipes and frees the copy of z. */
#define TAMSEC_KDF2_RECORD_DECL(Name)                                                                              \
    TAMSEC_CRYPTO_API void tamsecKdf2##Name##_ctor(tamsecKdf2##Name* self);                                        \
    TAMSEC_CRYPTO_API uint32_t tamsecKdf2##Name##_setSsv(tamsecKdf2##Name* self, const uint8_t* z, uint64_t zLen); \
    TAMSEC_CRYPTO_API uint32_t tamsecKdf2##Name##_setDkLen(tamsecKdf2##Name* self, uint64_t dkLen);                \
    TAMSEC_CRYPTO_API uint32_t tamsecKdf2##Name##_derive(tamsecKdf2##Name* self, uint8_t* out,                     \
                                                         const uint8_t* sharedInfo, uint64_t sharedInfoLen);       \
    TAMSEC_CRYPTO_API void tamsecKdf2##Name##_xtor(tamsecKdf2##Name* self);

TAMSEC_KDF2_RECORD_DECL(Sha1)
TAMSEC_KDF2_RECORD_DECL(Sha224)
TAMSEC_KDF2_RECORD_DECL(Sha256)
TAMSEC_KDF2_RECORD_DECL(Sha384)
TAMSEC_KDF2_RECORD_DECL(Sha512)
TAMSEC_KDF2_RECORD_DECL(SM3)

/* ---- IEEE 802.16 Dot16KDF ---------------------------------------------------------------------------------- */

/* The result is the last dkLen bytes of H(0) || H(1) || ... || H(n), n = (dkLen - 1) / block size, with
 * H(i) = SHA-1(I2OSP(i, 4) || astring || I2OSP(8 dkLen, 4) || the last 20 key bytes) (dot16kdf_sha1), or
 * AES-CMAC under the last 16 key bytes of I2OSP(i, 4) || astring || I2OSP(8 dkLen, 4) (dot16kdf_cmac).
 * Returns 0; TAMSEC_KDF_INVALID_ARGS (logged) for dkLen 0 or above 536,870,911, a key shorter than 20 (SHA-1) or 16
 * (CMAC) bytes, or a null result, key or astring (astringLen 0 is fine); dot16kdf_cmac gives 0x73010048 when memory
 * runs out. */
TAMSEC_CRYPTO_API uint32_t dot16kdf_sha1(uint8_t* result, uint64_t dkLen, const uint8_t* key, uint64_t keyLen,
                                         const uint8_t* astring, uint64_t astringLen);
TAMSEC_CRYPTO_API uint32_t dot16kdf_cmac(uint8_t* result, uint64_t dkLen, const uint8_t* key, uint64_t keyLen,
                                         const uint8_t* astring, uint64_t astringLen);

/* The 802.16 derivation record: the block function (owned by the caller), the length and the appended key. */
typedef struct {
    tamsecHash* hash;
    uint64_t dkLen;
    uint8_t key[20];
    uint64_t keyLen;
} tamsecDot16KdfSha1, tamsecDot16KdfCmacAes;

/* _ctor binds the block function and clears the rest; _setSsv copies up to 20 key bytes; _derive → 0 (callers check
 * the lengths first); _xtor wipes the record. */
#define TAMSEC_DOT16_RECORD_DECL(Name, Hash)                                                               \
    TAMSEC_CRYPTO_API void tamsecDot16Kdf##Name##_ctor(tamsecDot16Kdf##Name* self, Hash* hash);            \
    TAMSEC_CRYPTO_API void tamsecDot16Kdf##Name##_setSsv(tamsecDot16Kdf##Name* self, const uint8_t* key,   \
                                                         uint64_t keyLen);                                 \
    TAMSEC_CRYPTO_API void tamsecDot16Kdf##Name##_setDkLen(tamsecDot16Kdf##Name* self, uint64_t dkLen);    \
    TAMSEC_CRYPTO_API uint32_t tamsecDot16Kdf##Name##_derive(tamsecDot16Kdf##Name* self, uint8_t* result,  \
                                                             const uint8_t* astring, uint64_t astringLen); \
    TAMSEC_CRYPTO_API void tamsecDot16Kdf##Name##_xtor(tamsecDot16Kdf##Name* self);

TAMSEC_DOT16_RECORD_DECL(Sha1, tamsecSha1)
TAMSEC_DOT16_RECORD_DECL(CmacAes, tamsecCmacAes)

/* ---- PBKDF2 and scrypt ------------------------------------------------------------------------------------- */

/* PBKDF2 (RFC 8018) with HMAC-SHA-256: dkLen bytes into out. Iterations 0 counts as 1.
 * WARNING: checks nothing; passwd and salt may be null only with length 0, out must hold dkLen bytes. */
TAMSEC_CRYPTO_API void tamsec_PBKDF2_SHA256(const uint8_t* passwd, uint64_t passwdLen, const uint8_t* salt,
                                            uint64_t saltLen, uint64_t iterations, uint8_t* out, uint64_t dkLen);

/* scrypt (RFC 7914): outLen bytes into out. Returns 0, or (checked in this order):
 * 0x73010021 for a null passwd or salt with a length, a null out or outLen 0; 0x73020006 for outLen of
 * (2^32 - 1) x 32 or more; 0x73010021 for p 0, r 0, N below 2 or not a power of two; 1 when N >= 2^(16 r),
 * r x p >= 2^30, or 128 r p or 128 r N would not fit in 64 bits; 0x73010048 when a work block cannot be allocated
 * (every block is limited to 512 MiB, so 128 r N must stay within it). Nothing stays allocated. */
TAMSEC_CRYPTO_API uint32_t tamsec_scrypt(const uint8_t* passwd, uint64_t passwdLen, const uint8_t* salt,
                                         uint64_t saltLen, uint64_t N, uint32_t r, uint32_t p, uint8_t* out,
                                         uint64_t outLen);

/* Progress callback of scrypt: called, on the deriving thread, whenever one lane has run longer than the set
 * duration since its start or the previous call. It cannot stop the derivation. */
typedef void (*TAMSEC_SCRYPT_CB)(void);

/* Sets the process-wide callback and its duration in tamsec_tick clock ticks; a null callback turns the check off.
 * 0, or 0x73010021 (nothing changed) for a callback with duration 0.
 * WARNING: read without a lock: set it before derivations start. */
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_setScryptCallback(TAMSEC_SCRYPT_CB callback, uint32_t duration);

#ifdef __cplusplus
}
#endif

#endif
