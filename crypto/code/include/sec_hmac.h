#ifndef TAMSEC_SEC_HMAC_H
#define TAMSEC_SEC_HMAC_H
/*
 * HMAC (RFC 2104) over the eight hashes: classes following the hash object contract, the CRYPT_hmac* interface by
 * HMAC algorithm identifier (CID_HMAC_SHA256, ...), and plain functions for SHA-224/256/384/512 and SM3.
 * Keys are wiped from every state once it is primed and when a context is destroyed.
 */
#include <stdint.h>

#include "sec_hash.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An HMAC object: two owned hash objects, primed with K0 ^ ipad and K0 ^ opad. */
typedef struct {
    const tamsecHashVTable* vtbl;
    tamsecHash* inner;
    tamsecHash* outer;
} tamsecHmac;

/* Class functions, one family per hash: ctor (1, or 0 when memory runs out), setKey, append, hash (1),
 * hashSize and xtor (wipes and frees both hash objects). */
#define TAMSEC_HMAC_CLASS_DECL(Name)                                                                    \
    TAMSEC_CRYPTO_API extern const tamsecHashVTable CP_tamsecHmac##Name##VTABLE;                        \
    TAMSEC_CRYPTO_API int tamsecHmac##Name##_ctor(tamsecHmac* self);                                    \
    TAMSEC_CRYPTO_API void tamsecHmac##Name##_setKey(tamsecHmac* self, const uint8_t* key, uint64_t length); \
    TAMSEC_CRYPTO_API int tamsecHmac##Name##_append(tamsecHmac* self, const uint8_t* data, uint64_t length); \
    TAMSEC_CRYPTO_API int tamsecHmac##Name##_hash(tamsecHmac* self, uint8_t* out);                      \
    TAMSEC_CRYPTO_API uint32_t tamsecHmac##Name##_hashSize(const tamsecHmac* self);                     \
    TAMSEC_CRYPTO_API void tamsecHmac##Name##_xtor(tamsecHmac* self);

TAMSEC_HMAC_CLASS_DECL(Md4)
TAMSEC_HMAC_CLASS_DECL(Md5)
TAMSEC_HMAC_CLASS_DECL(Sha1)
TAMSEC_HMAC_CLASS_DECL(Sha224)
TAMSEC_HMAC_CLASS_DECL(Sha256)
TAMSEC_HMAC_CLASS_DECL(Sha384)
TAMSEC_HMAC_CLASS_DECL(Sha512)
TAMSEC_HMAC_CLASS_DECL(Sm3)

/* ---- Interface by algorithm identifier --------------------------------------------------------------------- */

typedef struct {
    tamsecHmac* pHmac; /* owned */
    uint32_t uiAlgId;
} tamsecHmacCtx;

typedef uint32_t (*TAMSEC_HMAC_CREATOR)(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength);

typedef struct {
    uint32_t uiCid;
    TAMSEC_HMAC_CREATOR pfCreator;
} TAMSEC_HMAC_ROW_S;

/* ctor empties a context. setUp hands it an HMAC object from tamsec_malloc (never null), which it then owns; xtor
 * wipes and frees that object and leaves the context empty. */
TAMSEC_CRYPTO_API void tamsecHmacCtx_ctor(tamsecHmacCtx* ctx);
TAMSEC_CRYPTO_API void tamsecHmacCtx_setUp(tamsecHmacCtx* ctx, tamsecHmac* hmac);
TAMSEC_CRYPTO_API void tamsecHmacCtx_xtor(tamsecHmacCtx* ctx);

/* Creators of g_hmac_table: a new keyed context from tamsec_malloc in *ctx (algId set); 0, or 0x73010048 when
 * memory runs out (nothing left allocated). The key is not checked: CRYPT_hmacInit does that. */
TAMSEC_CRYPTO_API uint32_t Hmac_Md4_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength);
TAMSEC_CRYPTO_API uint32_t Hmac_Fast_Md5_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength);
TAMSEC_CRYPTO_API uint32_t Hmac_Fast_Sha1_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength);
TAMSEC_CRYPTO_API uint32_t Hmac_Sha224_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength);
TAMSEC_CRYPTO_API uint32_t Hmac_Sha256_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength);
TAMSEC_CRYPTO_API uint32_t Hmac_Sha384_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength);
TAMSEC_CRYPTO_API uint32_t Hmac_Sha512_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength);
TAMSEC_CRYPTO_API uint32_t Hmac_SM3_creat(tamsecHmacCtx** ctx, const uint8_t* key, uint32_t keyLength);

/* Rows 277, 46, 47, 48, 49, 50, 51, 291, then {0, null}. */
TAMSEC_CRYPTO_API extern const TAMSEC_HMAC_ROW_S g_hmac_table[9];

/* A null key with length 0 is the empty key. 0x73010020 for an id without a row. */
TAMSEC_CRYPTO_API uint32_t CRYPT_hmacInit(tamsecHmacCtx** ctx, uint32_t algId, const uint8_t* key, uint32_t keyLength);
TAMSEC_CRYPTO_API uint32_t CRYPT_hmacUpdate(tamsecHmacCtx* ctx, const uint8_t* data, uint32_t length);
/* Writes CRYPT_HMAC_size bytes (unchecked: see _sf), destroys the context and clears *ctx. */
TAMSEC_CRYPTO_API uint32_t CRYPT_hmacFinal(tamsecHmacCtx** ctx, uint8_t* mac, uint32_t* macLength);
/* Init, update and final in one call. */
TAMSEC_CRYPTO_API uint32_t CRYPT_hmac(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* data,
                                      uint32_t length, uint8_t* mac, uint32_t* macLength);

/* Tag bytes of an HMAC id, and the hash id it is built on; 0 for an unknown id. */
TAMSEC_CRYPTO_API uint32_t CRYPT_HMAC_size(uint32_t algId);
TAMSEC_CRYPTO_API uint32_t CRYPT_HMAC_hashType(uint32_t hmacId);

/* *macLength holds the buffer size on entry. */
TAMSEC_CRYPTO_API uint32_t CRYPT_hmac_sf(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* data,
                                         uint32_t length, uint8_t* mac, uint32_t* macLength);
TAMSEC_CRYPTO_API uint32_t CRYPT_hmacFinal_sf(tamsecHmacCtx** ctx, uint8_t* mac, uint32_t* macLength);

/* ---- Plain functions --------------------------------------------------------------------------------------- */

typedef struct {
    tamsecSha256State inner;
    tamsecSha256State outer;
} tamsecHmacSha256Ctx, tamsecHmacSha224Ctx;

typedef struct {
    tamsecSha512State inner;
    tamsecSha512State outer;
} tamsecHmacSha512Ctx, tamsecHmacSha384Ctx;

typedef struct {
    tamsecSm3State inner;
    tamsecSm3State outer;
} tamsecHmacSm3Ctx;

/* init: 0x73020004 for a null context, 0x73010021 for a null key with a length; update and final as the
 * checked hash functions. The states are spent after final. */
#define TAMSEC_HMAC_PLAIN_DECL(name, Ctx)                                                                   \
    TAMSEC_CRYPTO_API uint32_t tamsec_hmac_##name##_init(Ctx* ctx, const uint8_t* key, uint32_t keyLength); \
    TAMSEC_CRYPTO_API uint32_t tamsec_hmac_##name##_update(Ctx* ctx, const uint8_t* data, uint32_t length); \
    TAMSEC_CRYPTO_API uint32_t tamsec_hmac_##name##_final(Ctx* ctx, uint8_t* mac);

TAMSEC_HMAC_PLAIN_DECL(sha224, tamsecHmacSha224Ctx)
TAMSEC_HMAC_PLAIN_DECL(sha256, tamsecHmacSha256Ctx)
TAMSEC_HMAC_PLAIN_DECL(sha384, tamsecHmacSha384Ctx)
TAMSEC_HMAC_PLAIN_DECL(sha512, tamsecHmacSha512Ctx)
TAMSEC_HMAC_PLAIN_DECL(sm3, tamsecHmacSm3Ctx)

#ifdef __cplusplus
}
#endif

#endif
