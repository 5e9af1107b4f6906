#ifndef TAMSEC_SEC_RAND_H
#define TAMSEC_SEC_RAND_H
/*
 * Random generation: CRYPT_random and the numbers drawn from it, behind which stand the ANSI X9.31 generator (AES-128,
 * seeded from the operating system at CRYPT_libraryInit) and, once switched on with TAMSEC_CRYPT_enable_drbg(1), the
 * SP 800-90A default DRBG (sec_drbg.h). Also the X9.31 seed, state-file and entropy functions and the FIPS 140-1
 * statistical test of random output.
 *
 * Start-up as the common library does it: CRYPT_libraryInit, TAMSEC_CRYPT_enableDrbgMultithread,
 * TAMSEC_CRYPT_rand_init (Hash_DRBG over SHA-256), TAMSEC_CRYPT_enable_drbg(1).
 */
#include <stddef.h>
#include <stdint.h>

#include "sec_bigint.h"
#include "sec_engine.h"
#include "sec_sys.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Byte generator classes ------------------------------------------------------------------------------- */

typedef struct tamsecByteGenerator tamsecByteGenerator;

typedef struct tamsecByteGeneratorVTable {
    const void* pParent;                                                  /* 0 */
    void (*xtor)(tamsecByteGenerator* self);                              /* 1 */
    int (*gen)(tamsecByteGenerator* self, uint8_t* out, uint32_t length); /* 2: 1, or 0 on failure */
} tamsecByteGeneratorVTable;

struct tamsecByteGenerator {
    const tamsecByteGeneratorVTable* vtbl;
};

/* The date-time source: SHA-1 of the time in seconds and the thread id, stretched to the length asked. */
typedef struct {
    const tamsecByteGeneratorVTable* vtbl;
} tamsecSwDt;

/* The ANSI X9.31 (A.2.4) generator over a block cipher (AES encryption) and a date-time source. */
typedef struct {
    const tamsecByteGeneratorVTable* vtbl;
    tamsecByteGenerator* pDt; /* not owned */
    tamsecBlkCiph* pCipher;   /* not owned */
    uint64_t ulBlkSize;       /* 16 for AES; 0 when no cipher was given */
    uint8_t aucV[32];         /* the seed; the first ulBlkSize bytes take part */
    uint8_t aucDT[32];        /* the current date-time vector */
} tamsecAnsix931;

/* Method tables of the abstract byte generator, the clock date-time source and the X9.31 generator. */
TAMSEC_CRYPTO_API extern const tamsecByteGeneratorVTable CP_tamsecByteGeneratorVTABLE;
TAMSEC_CRYPTO_API extern const tamsecByteGeneratorVTable CP_tamsecSwDtVTABLE;
TAMSEC_CRYPTO_API extern const tamsecByteGeneratorVTable CP_tamsecAnsix931VTABLE;

/* The date-time source reading the system clock; it owns nothing. */
TAMSEC_CRYPTO_API void tamsecSwDt_ctor(tamsecSwDt* self);
/* 1, or 0 when the clock cannot be read. */
TAMSEC_CRYPTO_API int tamsecSwDt_gen(tamsecSwDt* self, uint8_t* out, uint32_t length);
/* Stores cipher and date-time source, clears V and DT, takes the block size from the cipher and fills DT from the
 * source. A null cipher or source is logged (and generation then fails). Passing another date-time source is how
 * the published X9.31 vectors are checked. */
TAMSEC_CRYPTO_API void tamsecAnsix931_ctor(tamsecAnsix931* self, tamsecBlkCiph* cipher, tamsecByteGenerator* dt);
/* Wipes V and DT; the cipher and the date-time source stay the caller's. */
TAMSEC_CRYPTO_API void tamsecAnsix931_xtor(tamsecAnsix931* self);
/* 1 on success (length 0 too), 0 for a null out, no cipher, or a failing date-time source. Serialised with the
 * other X9.31 operations. */
TAMSEC_CRYPTO_API int tamsecAnsix931_gen(tamsecAnsix931* self, uint8_t* out, uint32_t length);
/* Copies length (16, 24 or 32) bytes over the start of V. */
TAMSEC_CRYPTO_API void tamsecAnsix931_setSeed(tamsecAnsix931* self, const uint8_t* seed, uint32_t length);
/* Copies the 32 bytes of V and stores 32 in *outLength: 32, or 0 (logged) for a null pointer. */
TAMSEC_CRYPTO_API uint32_t tamsecAnsix931_getSeed(tamsecAnsix931* self, uint8_t* out, uint32_t* outLength);

/* ---- Generators and routing --------------------------------------------------------------------------------- */

/* The current generator: null until CRYPT_libraryInit, then the X9.31 generator. */
TAMSEC_CRYPTO_API extern tamsecByteGenerator* g_tamsec_pRng;

typedef struct {
    uint32_t uiCid;
    uint32_t (*pfCreator)(void);
} TAMSEC_RNG_ROW_S;

/* {CID_RNG_SW, Ansix931Rng_creat}, {0, null}. */
TAMSEC_CRYPTO_API extern const TAMSEC_RNG_ROW_S g_rng_table[2];

/* Sets up the X9.31 generator once, whatever the number of threads calling; 0 always. */
TAMSEC_CRYPTO_API uint32_t CRYPT_libraryInit(void);
/* The work of CRYPT_libraryInit: 0, or 1 when the generator could not be seeded (it then refuses to generate). */
TAMSEC_CRYPTO_API uint32_t RNGinit(void);
/* Makes the X9.31 generator current; 1. */
TAMSEC_CRYPTO_API uint32_t Ansix931Rng_creat(void);
/* 1: CRYPT_random draws from the default DRBG (instantiate it first); 0: from the X9.31 generator. 0, or 1 for a
 * mode above 1 (nothing changed). */
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_enable_drbg(uint32_t mode);
/* Creates the lock that keeps a switch of the source out of a draw in progress: 0, 1 on failure. */
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_enableDrbgSwitchLock(void);
/* Destroys that lock; nothing when there is none. */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_finiDrbgSwitchLock(void);
/* Creates the lock of the default DRBG once: 0, 1 on failure. */
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_enableDrbgMultithread(void);
/* Destroys that lock; nothing when there is none. */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_finiDrbgMultithread(void);

/* ---- Random bytes and numbers ----------------------------------------------------------------------------- */

/* length random bytes: 0, 0x73010021 for a null buffer, a zero length or a generator failure, or the DRBG's code. */
TAMSEC_CRYPTO_API uint32_t CRYPT_random(uint8_t* buffer, uint32_t length);
/* A uniformly drawn r with min <= r < max (min and max the smaller and greater bound) into *result: 0,
 * 0x73010021 for null arguments, an empty bound or equal bounds, CRYPT_random's code when it fails. */
TAMSEC_CRYPTO_API uint32_t CRYPT_randRange(const SEC_BIGINT_S* low, const SEC_BIGINT_S* high, SEC_BIGINT_S* result);
/* A random number in 0 .. n-1; 0 on any failure (n = 0 fails). */
TAMSEC_CRYPTO_API uint32_t SEC_Rand(uint32_t n);
/* As SEC_Rand; *error receives 0 or the failure code. A null error pointer gives 0. */
TAMSEC_CRYPTO_API uint32_t SEC_Rand_ex(uint32_t n, uint32_t* error);

/* ---- X9.31 seed, state and entropy -------------------------------------------------------------------------
 * These work on the X9.31 generator in either routing mode; 0x7301004E when another generator is current. */

/* 16, 24 or 32 bytes go over the start of V; shorter seeds are right-aligned with zeros to the next of these
 * sizes; longer ones use their first 32 bytes. 0x73010021 for a null seed. */
TAMSEC_CRYPTO_API uint32_t CRYPT_randSeed(const uint8_t* seed, uint32_t length);
/* A static 262-byte area holding V in its first 32 bytes (do not free); null when another generator is current.
 * WARNING: V is generator state; keep it as secret as a key. */
TAMSEC_CRYPTO_API uint8_t* CRYPT_getRandState(void);
/* V from the first 32 bytes of state. 0x73010021 for null. */
TAMSEC_CRYPTO_API uint32_t CRYPT_setRandState(const uint8_t* state);
/* Writes the 262-byte state file (V, then zeros), readable and writable by its owner only: 0 or -1. */
TAMSEC_CRYPTO_API int CRYPT_saveRandState(const char* path);
/* Reads up to 262 bytes (missing bytes count as zero) and sets V: CRYPT_setRandState's result, or -1. */
TAMSEC_CRYPTO_API int CRYPT_loadRandState(const char* path);
/* Mixes data into the SHA-1 entropy pool and re-keys the generator from it: 0, 0x73010021 for null or empty. */
TAMSEC_CRYPTO_API uint32_t CRYPT_addEntropy(const uint8_t* data, uint32_t length);
/* The FIPS 140-1 monobit, poker, runs and long-run tests over all bits (meant for 2,500 bytes): 0 passed, -1
 * failed or null data. */
TAMSEC_CRYPTO_API int CRYPT_testRand(const uint8_t* data, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif
