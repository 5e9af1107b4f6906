#ifndef TAMSEC_SEC_HASH_H
#define TAMSEC_SEC_HASH_H
/*
 * Message digests: the hash object contract, the eight hash classes (MD4, MD5, SHA-1, SHA-224, SHA-256, SHA-384,
 * SHA-512, SM3), their exported cores and checked plain functions, and the CRYPT_digest* interface by algorithm
 * identifier (CID_MD5, CID_SHA256, ...). Results are 0 or a 0x73MMxxxx code unless said otherwise.
 */
#include <stddef.h>
#include <stdint.h>

#include "sec_cid.h"
#include "sec_objmodel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The hash object contract ------------------------------------------------------------------------------ */

typedef struct tamsecHash tamsecHash;

/* Method table of every hash-like class; slots in this order. */
typedef struct tamsecHashVTable {
    const void* pParent;                                        /* 0 */
    void (*xtor)(tamsecHash* self);                             /* 1: wipes the state, frees owned parts */
    uint32_t (*hashSize)(const tamsecHash* self);               /* 2: digest bytes */
    int (*append)(tamsecHash* self, const uint8_t* data, uint64_t length); /* 3: 1 */
    int (*cpyContext)(tamsecHash* self, const tamsecHash* src); /* 4: 1, 0 for a null source */
    int (*hash)(tamsecHash* self, uint8_t* out);                /* 5: 1; the state is spent afterwards */
    void (*Transform)(tamsecHash* self, const uint8_t* block);  /* 6: one compression, not counted */
    void (*FinalRaw)(tamsecHash* self, uint8_t* out);           /* 7: the chaining value, big-endian */
    int (*reset)(tamsecHash* self);                             /* 8: 1 */
    void (*reserved)(void);                                     /* 9: tamsecBlkHash's slot, never implemented */
} tamsecHashVTable;

struct tamsecHash {
    const tamsecHashVTable* vtbl;
};

/* Method tables of the two base classes and the eight hash classes; every object made by a ctor or creator points
 * at one of them. */
TAMSEC_CRYPTO_API extern const tamsecHashVTable CP_tamsecHashVTABLE;
TAMSEC_CRYPTO_API extern const tamsecHashVTable CP_tamsecBlkHashVTABLE;
TAMSEC_CRYPTO_API extern const tamsecHashVTable CP_tamsecMd4VTABLE;
TAMSEC_CRYPTO_API extern const tamsecHashVTable CP_tamsecMd5VTABLE;
TAMSEC_CRYPTO_API extern const tamsecHashVTable CP_tamsecSha1VTABLE;
TAMSEC_CRYPTO_API extern const tamsecHashVTable CP_tamsecSha224VTABLE;
TAMSEC_CRYPTO_API extern const tamsecHashVTable CP_tamsecSha256VTABLE;
TAMSEC_CRYPTO_API extern const tamsecHashVTable CP_tamsecSha384VTABLE;
TAMSEC_CRYPTO_API extern const tamsecHashVTable CP_tamsecSha512VTABLE;
TAMSEC_CRYPTO_API extern const tamsecHashVTable CP_tamsecSm3VTABLE;

/* ---- State records ----------------------------------------------------------------------------------------- */

typedef struct {
    uint32_t count[2]; /* message bytes, low word first */
    uint32_t hash[8];
    uint32_t wbuf[16];
} tamsecSha256State;

typedef struct {
    uint64_t count[2];
    uint64_t hash[8];
    uint64_t wbuf[16];
} tamsecSha512State;

typedef tamsecSha256State tamsecSm3State;

typedef struct {
    const tamsecHashVTable* vtbl;
    uint32_t count[2]; /* bytes, low word first */
    uint32_t A, B, C, D;
    uint8_t buffer[64];
} tamsecMd4;

typedef struct {
    const tamsecHashVTable* vtbl;
    uint32_t A, B, C, D;
    uint32_t Nl, Nh; /* bits */
    uint32_t data[16];
    uint32_t num;
} tamsecMd5;

typedef struct {
    uint32_t h0, h1, h2, h3, h4;
    uint32_t Nl, Nh; /* bits */
    uint8_t buffer[64];
    uint32_t num;
} tamsecSha1State;

typedef struct {
    const tamsecHashVTable* vtbl;
    tamsecSha1State st;
} tamsecSha1;

typedef struct {
    const tamsecHashVTable* vtbl;
    tamsecSha256State st;
} tamsecSha256, tamsecSha224;

typedef struct {
    const tamsecHashVTable* vtbl;
    tamsecSha512State st;
} tamsecSha512, tamsecSha384;

typedef struct {
    const tamsecHashVTable* vtbl;
    tamsecSm3State st;
} tamsecSm3;

/* Constructors for objects that live inside other records: set the table and the initial state. */
TAMSEC_CRYPTO_API void tamsecMd4_ctor(tamsecMd4* self);
TAMSEC_CRYPTO_API void tamsecMd5_ctor(tamsecMd5* self);
TAMSEC_CRYPTO_API void tamsecSha1_ctor(tamsecSha1* self);
TAMSEC_CRYPTO_API void tamsecSha224_ctor(tamsecSha224* self);
TAMSEC_CRYPTO_API void tamsecSha256_ctor(tamsecSha256* self);
TAMSEC_CRYPTO_API void tamsecSha384_ctor(tamsecSha384* self);
TAMSEC_CRYPTO_API void tamsecSha512_ctor(tamsecSha512* self);
TAMSEC_CRYPTO_API void tamsecSm3_ctor(tamsecSm3* self);

/* ---- Cores ------------------------------------------------------------------------------------------------- */

/* Unchecked cores under the classes and the plain functions (nothing is checked, null crashes). _set starts a
 * state; _upd adds any number of bytes; _fin pads, writes the digest (28, 32, 48, 64 or 32 bytes) and leaves the
 * state spent until the next _set. Trans, process and Transform compress one 64-byte block without counting it;
 * block_data_order compresses blocks consecutive 64-byte blocks into a chaining value. */
TAMSEC_CRYPTO_API void tamsecSha224_set(tamsecSha256State* state);
TAMSEC_CRYPTO_API void tamsecSha256_set(tamsecSha256State* state);
TAMSEC_CRYPTO_API void tamsecSha256_upd(tamsecSha256State* state, const uint8_t* data, uint64_t length);
TAMSEC_CRYPTO_API void tamsecSha224_fin(tamsecSha256State* state, uint8_t* out);
TAMSEC_CRYPTO_API void tamsecSha256_fin(tamsecSha256State* state, uint8_t* out);
TAMSEC_CRYPTO_API void tamsecSha256_Trans(tamsecSha256State* state, const uint8_t* block);
TAMSEC_CRYPTO_API void tamsecSha384_set(tamsecSha512State* state);
TAMSEC_CRYPTO_API void tamsecSha512_set(tamsecSha512State* state);
TAMSEC_CRYPTO_API void tamsecSha512_upd(tamsecSha512State* state, const uint8_t* data, uint64_t length);
TAMSEC_CRYPTO_API void tamsecSha384_fin(tamsecSha512State* state, uint8_t* out);
TAMSEC_CRYPTO_API void tamsecSha512_fin(tamsecSha512State* state, uint8_t* out);
TAMSEC_CRYPTO_API void tamsecSm3_set(tamsecSm3State* state);
TAMSEC_CRYPTO_API void tamsecSm3_upd(tamsecSm3State* state, const uint8_t* data, uint64_t length);
TAMSEC_CRYPTO_API void tamsecSm3_fin(tamsecSm3State* state, uint8_t* out);
TAMSEC_CRYPTO_API void tamsecMd4_process__(tamsecMd4* self, const uint8_t* block);
TAMSEC_CRYPTO_API void tamsec_md5_block_data_order(uint32_t* chain, const uint8_t* data, size_t blocks);
TAMSEC_CRYPTO_API void tamsec_MD5_Transform__(uint32_t* chain, const uint8_t* block);
TAMSEC_CRYPTO_API void tamsec_sha1_block_data_order__(uint32_t* chain, const uint8_t* data, size_t blocks);
TAMSEC_CRYPTO_API void tamsec_SHA1_Transform__(uint32_t* chain, const uint8_t* block);
TAMSEC_CRYPTO_API void tamsecSha1_init__(tamsecSha1State* state);

/* Checked plain functions. init: 0x73010021 for a null state; update/final: 0x73020004 for a null state,
 * 0x73010021 for null data with a length or a null digest. The state is spent after final. */
TAMSEC_CRYPTO_API uint32_t tamsec_sha224_init(tamsecSha256State* state);
TAMSEC_CRYPTO_API uint32_t tamsec_sha224_update(tamsecSha256State* state, const uint8_t* data, uint32_t length);
TAMSEC_CRYPTO_API uint32_t tamsec_sha224_final(tamsecSha256State* state, uint8_t* digest);
TAMSEC_CRYPTO_API uint32_t tamsec_sha256_init(tamsecSha256State* state);
TAMSEC_CRYPTO_API uint32_t tamsec_sha256_update(tamsecSha256State* state, const uint8_t* data, uint32_t length);
TAMSEC_CRYPTO_API uint32_t tamsec_sha256_final(tamsecSha256State* state, uint8_t* digest);
TAMSEC_CRYPTO_API uint32_t tamsec_sha384_init(tamsecSha512State* state);
TAMSEC_CRYPTO_API uint32_t tamsec_sha384_update(tamsecSha512State* state, const uint8_t* data, uint32_t length);
TAMSEC_CRYPTO_API uint32_t tamsec_sha384_final(tamsecSha512State* state, uint8_t* digest);
TAMSEC_CRYPTO_API uint32_t tamsec_sha512_init(tamsecSha512State* state);
TAMSEC_CRYPTO_API uint32_t tamsec_sha512_update(tamsecSha512State* state, const uint8_t* data, uint32_t length);
TAMSEC_CRYPTO_API uint32_t tamsec_sha512_final(tamsecSha512State* state, uint8_t* digest);
TAMSEC_CRYPTO_API uint32_t tamsec_sm3_init(tamsecSm3State* state);
TAMSEC_CRYPTO_API uint32_t tamsec_sm3_update(tamsecSm3State* state, const uint8_t* data, uint32_t length);
TAMSEC_CRYPTO_API uint32_t tamsec_sm3_final(tamsecSm3State* state, uint8_t* digest);

/* ---- Digest interface -------------------------------------------------------------------------------------- */

typedef struct {
    uint32_t uiAlgId;
    tamsecHash* pHash; /* owned */
} tamsecHashCtx;

typedef uint32_t (*TAMSEC_HASH_CREATOR)(tamsecHashCtx** ctx, uint32_t algId);

/* ctor empties a context. setup hands the context an object from tamsec_malloc (never null), which it then owns;
 * xtor destroys and frees that object and leaves the context empty. */
TAMSEC_CRYPTO_API void tamsecHashCtx_ctor(tamsecHashCtx* ctx);
TAMSEC_CRYPTO_API void tamsecHashCtx_setup(tamsecHashCtx* ctx, tamsecHash* hash);
TAMSEC_CRYPTO_API void tamsecHashCtx_xtor(tamsecHashCtx* ctx);

/* Creators of g_hash_table. */
TAMSEC_CRYPTO_API uint32_t MD4_creat(tamsecHashCtx** ctx, uint32_t algId);
TAMSEC_CRYPTO_API uint32_t Fast_MD5_creat(tamsecHashCtx** ctx, uint32_t algId);
TAMSEC_CRYPTO_API uint32_t Fast_SHA1_creat(tamsecHashCtx** ctx, uint32_t algId);
TAMSEC_CRYPTO_API uint32_t SHA224_creat(tamsecHashCtx** ctx, uint32_t algId);
TAMSEC_CRYPTO_API uint32_t SHA256_creat(tamsecHashCtx** ctx, uint32_t algId);
TAMSEC_CRYPTO_API uint32_t SHA384_creat(tamsecHashCtx** ctx, uint32_t algId);
TAMSEC_CRYPTO_API uint32_t SHA512_creat(tamsecHashCtx** ctx, uint32_t algId);
TAMSEC_CRYPTO_API uint32_t SM3_creat(tamsecHashCtx** ctx, uint32_t algId);

typedef struct {
    uint32_t uiCid;
    TAMSEC_HASH_CREATOR pfCreator;
} TAMSEC_HASH_ROW_S;

/* Rows 276, 40, 41, 42, 43, 44, 45, 290, then {0, null}. */
TAMSEC_CRYPTO_API extern const TAMSEC_HASH_ROW_S g_hash_table[9];

/* A new context in *ctx (a context already there is overwritten, not freed); 0x73010020 for an unknown id. */
TAMSEC_CRYPTO_API uint32_t CRYPT_digestInit(tamsecHashCtx** ctx, uint32_t algId);
TAMSEC_CRYPTO_API uint32_t CRYPT_digestUpdate(tamsecHashCtx* ctx, const uint8_t* data, uint32_t length);
/* Writes CRYPT_MD_size bytes (the buffer is not checked: see _sf), destroys the context and clears *ctx. */
TAMSEC_CRYPTO_API uint32_t CRYPT_digestFinal(tamsecHashCtx** ctx, uint8_t* digest, uint32_t* digestLength);
/* Destroys the context and clears *ctx; a null ctx or *ctx is logged and ignored. */
TAMSEC_CRYPTO_API void CRYPT_digestFree(tamsecHashCtx** ctx);
/* Init, update and final in one call. */
TAMSEC_CRYPTO_API uint32_t CRYPT_digest(uint32_t algId, const uint8_t* data, uint32_t length, uint8_t* digest,
                                        uint32_t* digestLength);
/* As CRYPT_digestFinal, but the context stays: follow with CRYPT_digestReset or CRYPT_digestFree. */
TAMSEC_CRYPTO_API uint32_t CRYPT_ctxdigestFinal(tamsecHashCtx** ctx, uint8_t* digest, uint32_t* digestLength);
/* Starts the context's message again: 0, or 0x73010021 for null. */
TAMSEC_CRYPTO_API uint32_t CRYPT_digestReset(tamsecHashCtx* ctx);

/* SHA-1 and SHA-256 contexts only: one compression over 64 bytes, and the raw chaining value. */
TAMSEC_CRYPTO_API uint32_t CRYPT_digestTransform(tamsecHashCtx* ctx, const uint8_t* block);
TAMSEC_CRYPTO_API uint32_t CRYPT_digestFinalRaw(tamsecHashCtx* ctx, uint8_t* out);
/* 1 when copied, 0 for null contexts or different algorithms. */
TAMSEC_CRYPTO_API int CRYPT_HashCtxCopy(tamsecHashCtx* dst, tamsecHashCtx* src);

/* Digest and block bytes of an algorithm, 0 for an unknown id; CRYPT_HASH_ALG gives *algId when it is a known
 * hash, else 0 (also for null). */
TAMSEC_CRYPTO_API uint32_t CRYPT_MD_size(uint32_t algId);
TAMSEC_CRYPTO_API uint32_t CRYPT_MD_blockSize(uint32_t algId);
TAMSEC_CRYPTO_API uint32_t CRYPT_HASH_ALG(const uint32_t* algId);
/* 1 and the index of the first row with algId (rows read until a null creator), else 0. */
TAMSEC_CRYPTO_API int get_hash_alg_idx(uint32_t* index, const TAMSEC_HASH_ROW_S* table, uint32_t algId);

/* *digestLength holds the buffer size on entry and must be at least the digest size. */
TAMSEC_CRYPTO_API uint32_t CRYPT_digest_sf(uint32_t algId, const uint8_t* data, uint32_t length, uint8_t* digest,
                                           uint32_t* digestLength);
TAMSEC_CRYPTO_API uint32_t CRYPT_digestFinal_sf(tamsecHashCtx** ctx, uint8_t* digest, uint32_t* digestLength);

#ifdef __cplusplus
}
#endif

#endif
