#ifndef TAMSEC_SEC_DRBG_H
#define TAMSEC_SEC_DRBG_H
/*
 * Deterministic random bit generators of SP 800-90A (CTR_DRBG over AES, Hash_DRBG and HMAC_DRBG over SHA-1 and
 * SHA-2) behind one context, with a continuous test on every output and entropy block, periodic known-answer
 * self-tests and an error state. One default context serves the process through TAMSEC_CRYPT_rand_*; further
 * contexts come from TAMSEC_CRYPT_drbg_new and are serialised by their owner.
 *
 * Results are 0 or a code: 0x73010021 for a bad argument and the 0x7302xxxx codes below.
 */
#include <stddef.h>
#include <stdint.h>

#include "sec_engine.h"
#include "sec_sys.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Codes ------------------------------------------------------------------------------------------------- */

#define TAMSEC_DRBG_ERR_HEALTH_CHECK 0x73020014U     /* health check failed */
#define TAMSEC_DRBG_ERR_ENTROPY 0x73020015U          /* instantiate: entropy not obtained */
#define TAMSEC_DRBG_ERR_NONCE 0x73020016U            /* instantiate: nonce not obtained */
#define TAMSEC_DRBG_ERR_INSTANTIATE 0x73020017U      /* instantiate: mechanism failed */
#define TAMSEC_DRBG_ERR_UNSUPPORTED 0x73020018U      /* init: unsupported type */
#define TAMSEC_DRBG_ERR_INIT 0x73020019U             /* init: mechanism initialisation failed */
#define TAMSEC_DRBG_ERR_PERS_TOO_LONG 0x7302001AU    /* instantiate: personalization string too long */
#define TAMSEC_DRBG_ERR_NOT_INITIALISED 0x7302001BU  /* instantiate: no mechanism */
#define TAMSEC_DRBG_ERR_INST_IN_ERROR 0x7302001CU    /* instantiate: context in error state */
#define TAMSEC_DRBG_ERR_ALREADY_INST 0x7302001DU     /* instantiate: already instantiated */
#define TAMSEC_DRBG_ERR_GEN_IN_ERROR 0x7302001EU     /* generate: context in error state */
#define TAMSEC_DRBG_ERR_GEN_NOT_INST 0x7302001FU     /* generate: not instantiated */
#define TAMSEC_DRBG_ERR_REQUEST_TOO_LONG 0x73020020U /* generate: request above the maximum */
#define TAMSEC_DRBG_ERR_ADDIN_TOO_LONG 0x73020021U   /* generate, reseed: additional input too long */
#define TAMSEC_DRBG_ERR_RESEED_IN_ERROR 0x73020022U  /* reseed: context in error state */
#define TAMSEC_DRBG_ERR_RESEED_NOT_INST 0x73020023U  /* reseed: not instantiated */
#define TAMSEC_DRBG_ERR_RESEED_ENTROPY 0x73020024U   /* reseed: entropy not obtained */
#define TAMSEC_DRBG_ERR_RESEED 0x73020025U           /* reseed: mechanism failed */
#define TAMSEC_DRBG_ERR_GENERATE 0x73020026U         /* generate: mechanism failed; the context is in error */
#define TAMSEC_DRBG_ERR_ADDIN_CALLBACK 0x73020027U   /* rand_bytes: additional input reported without buffer */

/* ---- Flags, status, limits ----------------------------------------------------------------------------------- */

#define TAMSEC_DRBG_FLAG_CTR_USE_DF 0x1U /* CTR_DRBG uses the derivation function */
#define TAMSEC_DRBG_FLAG_TEST 0x2U       /* known-answer testing: no health checks, entropy blocks or continuous test */

#define TAMSEC_DRBG_IFLAG_QUIET 0x1U         /* failures are not logged */
#define TAMSEC_DRBG_IFLAG_CUSTOM_RESEED 0x2U /* no reseed counter; generate is primed before every request */

#define TAMSEC_DRBG_STATUS_UNINITIALISED 0
#define TAMSEC_DRBG_STATUS_READY 1
#define TAMSEC_DRBG_STATUS_RESEED 2
#define TAMSEC_DRBG_STATUS_ERROR 3

#define TAMSEC_DRBG_MAX_LENGTH 0x7FFFFFF0U
#define TAMSEC_DRBG_MAX_REQUEST 65536U
#define TAMSEC_DRBG_DEFAULT_RESEED_INTERVAL 16777216U
#define TAMSEC_DRBG_DEFAULT_CHECK_INTERVAL 16777216

/* ---- Context ---------------------------------------------------------------------------------------------- */

typedef struct TAMSEC_CRYPT_DRBG_S TAMSEC_CRYPT_DRBG_S;

/* Asks for entropy (or a nonce) of `entropy` bits and min_len..max_len bytes: stores the buffer in *pout and
 * returns its length (0 for failure). The buffer stays the callback's until the cleanup callback gets it back. */
typedef size_t (*TAMSEC_CRYPT_GET_ENTROPY_CB)(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t** pout, int entropy, size_t min_len,
                                              size_t max_len);
typedef void (*TAMSEC_CRYPT_CLEANUP_ENTROPY_CB)(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t* buffer, size_t length);
/* Additional input for TAMSEC_CRYPT_rand_bytes: its length, the buffer in *pout. */
typedef size_t (*TAMSEC_CRYPT_GET_ADIN_CB)(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t** pout);
typedef void (*TAMSEC_CRYPT_CLEANUP_ADIN_CB)(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t* buffer, size_t length);
typedef int (*TAMSEC_CRYPT_RAND_SEED_CB)(TAMSEC_CRYPT_DRBG_S* ctx, const void* buffer, int length);
typedef int (*TAMSEC_CRYPT_RAND_ADD_CB)(TAMSEC_CRYPT_DRBG_S* ctx, const void* buffer, int length, double entropy);

typedef struct {
    tamsec_AES_KEY stKs; /* key schedule of Key */
    uint8_t aucK[32];    /* Key */
    uint8_t aucV[16];
    tamsec_AES_KEY stDfKs; /* derivation function: BCC key schedule */
    uint8_t aucDfKey[32];  /* derivation function: the fixed key 0x00..0x1F */
    uint8_t aucKX[48];     /* derivation function work area */
    uint32_t uiKeyLen;
} TAMSEC_DRBG_CTR_S;

typedef struct {
    uint32_t uiMd; /* digest CID */
    uint8_t aucV[111];
    uint8_t aucC[111];
    uint8_t aucVtmp[111]; /* work block */
} TAMSEC_DRBG_HASH_S;

typedef struct {
    uint32_t uiMd; /* HMAC CID */
    uint8_t aucK[64];
    uint8_t aucV[64];
} TAMSEC_DRBG_HMAC_S;

struct TAMSEC_CRYPT_DRBG_S {
    int32_t iType;
    uint32_t uiFlags;
    uint32_t uiIFlags;
    int32_t iHealthCheckCnt;
    int32_t iHealthCheckInterval;
    int32_t iStrength;
    size_t blockLength;
    size_t maxRequest;
    size_t minEntropy, maxEntropy;
    size_t minNonce, maxNonce;
    size_t maxPers;
    size_t maxAdin;
    uint32_t uiReseedCounter;
    uint32_t uiReseedInterval;
    size_t seedLen;
    int32_t iStatus;
    void* pAppData;
    union {
        TAMSEC_DRBG_CTR_S ctr;
        TAMSEC_DRBG_HASH_S hash;
        TAMSEC_DRBG_HMAC_S hmac;
    } d;
    int (*instantiate)(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* ent, size_t entLen, const uint8_t* nonce,
                       size_t nonceLen, const uint8_t* pers, size_t persLen);
    int (*reseed)(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* ent, size_t entLen, const uint8_t* adin, size_t adinLen);
    int (*generate)(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t* out, size_t outLen, const uint8_t* adin, size_t adinLen);
    int (*uninstantiate)(TAMSEC_CRYPT_DRBG_S* ctx);
    size_t entropyBlockLen;
    TAMSEC_CRYPT_GET_ENTROPY_CB pfGetEntropy;
    TAMSEC_CRYPT_CLEANUP_ENTROPY_CB pfCleanupEntropy;
    TAMSEC_CRYPT_GET_ENTROPY_CB pfGetNonce;
    TAMSEC_CRYPT_CLEANUP_ENTROPY_CB pfCleanupNonce;
    uint8_t aucLastBlock[64];
    int32_t iLastBlockValid;
    TAMSEC_CRYPT_GET_ADIN_CB pfGetAdin;
    TAMSEC_CRYPT_CLEANUP_ADIN_CB pfCleanupAdin;
    TAMSEC_CRYPT_RAND_SEED_CB pfRandSeed;
    TAMSEC_CRYPT_RAND_ADD_CB pfRandAdd;
    uint32_t uiFirstError;
};

typedef struct {
    int32_t iType;
    uint32_t uiFlags;
    const uint8_t* pPers;
    size_t persLen;
    TAMSEC_CRYPT_GET_ENTROPY_CB pfGetEntropy;
    TAMSEC_CRYPT_CLEANUP_ENTROPY_CB pfCleanupEntropy;
    size_t entropyBlockLen;
    TAMSEC_CRYPT_GET_ENTROPY_CB pfGetNonce;
    TAMSEC_CRYPT_CLEANUP_ENTROPY_CB pfCleanupNonce;
    TAMSEC_CRYPT_GET_ADIN_CB pfGetAdin;
    TAMSEC_CRYPT_CLEANUP_ADIN_CB pfCleanupAdin;
    TAMSEC_CRYPT_RAND_SEED_CB pfRandSeed;
    TAMSEC_CRYPT_RAND_ADD_CB pfRandAdd;
    void* pAppData;
    int32_t iReseedInterval; /* 0 keeps the default */
    int32_t iCheckInterval;  /* 0 keeps the default */
} TAMSEC_CRYPT_RAND_INIT_S;

/* ---- Context functions ----------------------------------------------------------------------------------------- */

/* Type 0: an empty context for later TAMSEC_CRYPT_drbg_init; otherwise initialised (null on failure). Free with
 * TAMSEC_CRYPT_drbg_free. */
TAMSEC_CRYPTO_API TAMSEC_CRYPT_DRBG_S* TAMSEC_CRYPT_drbg_new(int32_t type, uint32_t flags);
/* Zeroes the context and sets it up for the mechanism type (a CID: 302-304 CTR, 41-45 Hash, 47-51 HMAC); outside
 * test mode runs the health check. */
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_drbg_init(TAMSEC_CRYPT_DRBG_S* ctx, int32_t type, uint32_t flags);
/* 0; 1 when the context is not uninstantiated; 0x73010021 for a null context or get callback or a block length
 * above 65,536. */
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_drbg_set_callbacks(TAMSEC_CRYPT_DRBG_S* ctx,
                                                           TAMSEC_CRYPT_GET_ENTROPY_CB getEntropy,
                                                           TAMSEC_CRYPT_CLEANUP_ENTROPY_CB cleanupEntropy,
                                                           size_t entropyBlockLen, TAMSEC_CRYPT_GET_ENTROPY_CB getNonce,
                                                           TAMSEC_CRYPT_CLEANUP_ENTROPY_CB cleanupNonce);
/* The same rules for the additional-input, seed and add callbacks (any may be null). */
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_drbg_set_rand_callbacks(TAMSEC_CRYPT_DRBG_S* ctx,
                                                                TAMSEC_CRYPT_GET_ADIN_CB getAdin,
                                                                TAMSEC_CRYPT_CLEANUP_ADIN_CB cleanupAdin,
                                                                TAMSEC_CRYPT_RAND_SEED_CB seed,
                                                                TAMSEC_CRYPT_RAND_ADD_CB add);

/* The caller's pointer, kept and handed back, never freed; null context: nothing, null. The block length in bytes,
 * 0 for null. */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_drbg_set_app_data(TAMSEC_CRYPT_DRBG_S* ctx, void* data);
TAMSEC_CRYPTO_API void* TAMSEC_CRYPT_drbg_get_app_data(const TAMSEC_CRYPT_DRBG_S* ctx);
TAMSEC_CRYPTO_API size_t TAMSEC_CRYPT_drbg_get_blocklength(const TAMSEC_CRYPT_DRBG_S* ctx);
/* Bits; 0x73010021 for a null context. */
TAMSEC_CRYPTO_API int32_t TAMSEC_CRYPT_drbg_get_strength(const TAMSEC_CRYPT_DRBG_S* ctx);
/* A null context or 0 is logged and ignored. */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_drbg_set_check_interval(TAMSEC_CRYPT_DRBG_S* ctx, int32_t interval);
/* As the check interval: a null context or 0 is logged and ignored. */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_drbg_set_reseed_interval(TAMSEC_CRYPT_DRBG_S* ctx, int32_t interval);

/* 0 or a code: 0x73010021 for a null context or null input with a length; a context not set up, in error or
 * already instantiated is refused. pers and adin are optional. */
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_drbg_instantiate(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* pers, size_t persLen);
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_drbg_reseed(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* adin, size_t adinLen);
/* The reseed behind TAMSEC_CRYPT_drbg_reseed; healthCheck asks for a health check first. */
TAMSEC_CRYPTO_API uint32_t CRYPT_drbg_reseed(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* adin, size_t adinLen,
                                             int healthCheck);
/* outLen bytes into out: 0, or 0x73010021 for null arguments with lengths, or a code when the context is not
 * instantiated, in error, fails its periodic health check, or the request or input is too long. */
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_drbg_generate(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t* out, size_t outLen,
                                                      int predictionResistance, const uint8_t* adin, size_t adinLen);
/* Wipes the mechanism state; status 0. 0x73010021 for null. */
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_drbg_uninstantiate(TAMSEC_CRYPT_DRBG_S* ctx);
/* The default context is zeroed and stays; any other is wiped and freed. Null is ignored. */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_drbg_free(TAMSEC_CRYPT_DRBG_S* ctx);
/* Test hook: while n is non-zero every continuous test fails. */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_drbg_stick(int n);
/* The process's default context (never null, never freed). */
TAMSEC_CRYPTO_API TAMSEC_CRYPT_DRBG_S* TAMSEC_CRYPT_get_default_drbg(void);
/* The continuous test of one output block: 1 passed, 0 failed (the caller puts the context in error). */
TAMSEC_CRYPTO_API int TAMSEC_CRYPT_drbg_cprng_test(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* block);

/* ---- The default context ---------------------------------------------------------------------------------------
 * Each takes the DRBG lock (TAMSEC_CRYPT_enableDrbgMultithread) when it exists. Callbacks run with the lock held
 * and must not call these functions. */
/* Sets up the default context from init (mechanism, callbacks, app data, intervals, personalisation string) and
 * instantiates it; 0, or the first failing step's code (0x73010021 for null init). _int is for callers holding the
 * lock already. */
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_rand_init(const TAMSEC_CRYPT_RAND_INIT_S* init);
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_rand_init_int(const TAMSEC_CRYPT_RAND_INIT_S* init);
/* Fills any length in chunks of the maximum request; 1 for a null buffer or a length of 0 or less. */
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_rand_bytes(uint8_t* buffer, int32_t length);

/* 1 when the default context is ready, else 0 (uninitialised or in error). first_error: the code that put it in
 * error, 0 when it is not. strength: its security strength in bits. */
TAMSEC_CRYPTO_API int TAMSEC_CRYPT_rand_status(void);
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_rand_first_error(void);
TAMSEC_CRYPTO_API int32_t TAMSEC_CRYPT_rand_strength(void);
/* Uninstantiates the default context (state wiped). */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_rand_cleanup(void);

/* Pass seed material or additional input to the mechanism's callback; 1 when the mechanism has none. */
TAMSEC_CRYPTO_API int TAMSEC_CRYPT_rand_seed(const void* buffer, int length);
TAMSEC_CRYPTO_API int TAMSEC_CRYPT_rand_add(const void* buffer, int length, double entropy);
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_rand_health_check(void);

/* ---- Self-tests -------------------------------------------------------------------------------------------- */

/* Operations passed to the test callback. */
#define TAMSEC_POST_STARTED 3
#define TAMSEC_POST_SUCCESS 4
#define TAMSEC_POST_FAIL 5
#define TAMSEC_POST_INDUCE_FAIL 6
/* Test kind of the DRBG tests. */
#define TAMSEC_TEST_DRBG 6

typedef int (*TAMSEC_POST_CB)(int operation, int kind, int subId, void* extra);

/* 0 passed, 1 failed (the context enters the error state), 0x73010021 for null. */
TAMSEC_CRYPTO_API uint32_t TAMSEC_CRYPT_drbg_health_check(TAMSEC_CRYPT_DRBG_S* ctx);
/* 1 passed, 0 failed: the full known-answer test and error check of the record for type and flags. */
TAMSEC_CRYPTO_API int TAMSEC_CRYPT_drbg_kat(TAMSEC_CRYPT_DRBG_S* ctx, int32_t type, uint32_t flags);

/* A record of the built-in known-answer table (opaque), by index; null past the last one. */
typedef struct TAMSEC_DRBG_KAT_S TAMSEC_DRBG_KAT_S;
TAMSEC_CRYPTO_API const TAMSEC_DRBG_KAT_S* TAMSEC_CRYPT_drbg_test_record(size_t index);
/* 1 passed, 0 failed (logged, uninstantiated): the known-answer test of record on ctx, which is initialised with the
 * record's type and flags; quick stops after the first output. */
TAMSEC_CRYPTO_API int TAMSEC_CRYPT_drbg_single_kat(TAMSEC_CRYPT_DRBG_S* ctx, const TAMSEC_DRBG_KAT_S* record,
                                                   int quick);

/* 1 or 0: the quick test of the power-up records, and the full test of every record. */
TAMSEC_CRYPTO_API int TAMSEC_CRYPT_selftest_drbg(void);
TAMSEC_CRYPTO_API int TAMSEC_CRYPT_selftest_drbg_all(void);
/* The self-test observer (null: none), told of each test's start, success and failure. */
TAMSEC_CRYPTO_API void TAMSEC_CRYPT_post_set_callback(TAMSEC_POST_CB callback);

/* 1 without a callback, else 1 when the callback returns non-zero, 0 otherwise. */
TAMSEC_CRYPTO_API int TAMSEC_CRYPT_test_started(int kind, int subId, void* extra);
TAMSEC_CRYPTO_API int TAMSEC_CRYPT_test_success(int kind, int subId, void* extra);
TAMSEC_CRYPTO_API int TAMSEC_CRYPT_test_failed(int kind, int subId, void* extra);
TAMSEC_CRYPTO_API int TAMSEC_CRYPT_test_induce_fail(int kind, int subId, void* extra);

#ifdef __cplusplus
}
#endif

#endif
