#ifndef TAMSEC_SEC_CMAC_H
#define TAMSEC_SEC_CMAC_H
/*
 * Block-cipher MACs: CMAC (NIST SP 800-38B) over AES and three-key triple DES, AES-XCBC-MAC (RFC 3566), each as a
 * class following the hash object contract with a CRYPT_cmac* / CRYPT_xcbc* interface shaped like CRYPT_hmac*, and a
 * plain AES-XCBC over a caller's record that takes keys of any length (RFC 4434, AES-XCBC-PRF-128).
 * Tags are one full cipher block (16 bytes for AES, 8 for triple DES); truncation is the caller's business.
 * Results are 0 or a 0x73MMxxxx code unless said otherwise. A context is used by one thread at a time.
 */
#include <stdint.h>

#include "sec_cid.h"
#include "sec_hash.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Classes ----------------------------------------------------------------------------------------------- */

/* A CMAC object. X holds the running CBC value XOR the current block; after an append that filled a block that
 * block stays unencrypted in X (pos 0) until more data shows it is not the last one. */
typedef struct {
    const tamsecHashVTable* vtbl;
    uint8_t K1[16];
    uint8_t K2[16];
    uint8_t X[64];
    uint8_t Y[64];
    uint8_t* Rb; /* owned; 8-byte block */
    uint32_t RbLen;
    void* cipher;  /* owned block-cipher encryptor */
    int32_t fresh; /* -1: nothing appended since keying or the last tag */
    uint32_t pos;  /* bytes of the current block absorbed */
} tamsecCmacAes, tamsecCmacTDes;

/* Method tables of AES-CMAC and triple-DES CMAC, following the hash object contract (hash writes the tag). */
TAMSEC_CRYPTO_API extern const tamsecHashVTable CP_tamsecCmacAesVTABLE;
TAMSEC_CRYPTO_API extern const tamsecHashVTable CP_tamsecCmacTDesVTABLE;

/* ctor → 1, or 0 when memory runs out (allocates the encryptor); setUp stores the reduction constant (at most 8
 * bytes) → 1 or 0; setKey derives the subkeys → 1, or 0x7301002C (logged) for a length the cipher refuses; append → 1;
 * hash writes one block and readies the object for the next message under the same key → 1; xtor wipes and frees
 * what the object owns. */
#define TAMSEC_CMAC_CLASS_DECL(Name)                                                                                   \
    TAMSEC_CRYPTO_API int tamsecCmac##Name##_ctor(tamsecCmac##Name* self);                                             \
    TAMSEC_CRYPTO_API int tamsecCmac##Name##_setUp(tamsecCmac##Name* self, const uint8_t* rb, uint32_t rbLen);         \
    TAMSEC_CRYPTO_API uint32_t tamsecCmac##Name##_setKey(tamsecCmac##Name* self, const uint8_t* key, uint64_t length); \
    TAMSEC_CRYPTO_API int tamsecCmac##Name##_append(tamsecCmac##Name* self, const uint8_t* data, uint64_t length);     \
    TAMSEC_CRYPTO_API int tamsecCmac##Name##_hash(tamsecCmac##Name* self, uint8_t* out);                               \
    TAMSEC_CRYPTO_API uint32_t tamsecCmac##Name##_hashSize(const tamsecCmac##Name* self);                              \
    TAMSEC_CRYPTO_API void tamsecCmac##Name##_xtor(tamsecCmac##Name* self);

TAMSEC_CMAC_CLASS_DECL(Aes)
TAMSEC_CMAC_CLASS_DECL(TDes)

/* An XCBC object; the AES encryptor it uses belongs to its context. */
typedef struct {
    const tamsecHashVTable* vtbl;
    uint8_t K1[16];
    uint8_t K2[16];
    uint8_t K3[16];
    uint8_t X[64];
    uint8_t Y[64];
    void* cipher; /* AES encryptor, not owned */
    int32_t fresh;
    uint32_t pos;
} tamsecXcbc;

/* Method table of AES-XCBC-MAC, following the hash object contract. */
TAMSEC_CRYPTO_API extern const tamsecHashVTable CP_tamsecXcbcVTABLE;

/* ctor → 1; setUp re-initialises and binds the encryptor → 1; setKey → 1, or 0x7301002C (logged) unless 16 bytes;
 * append, hash, hashSize (16) and xtor (leaves the encryptor alone) as for CMAC. */
TAMSEC_CRYPTO_API int tamsecXcbc_ctor(tamsecXcbc* self);
TAMSEC_CRYPTO_API int tamsecXcbc_setUp(tamsecXcbc* self, void* aesEncryptor);
TAMSEC_CRYPTO_API uint32_t tamsecXcbc_setKey(tamsecXcbc* self, const uint8_t* key, uint64_t length);
TAMSEC_CRYPTO_API int tamsecXcbc_append(tamsecXcbc* self, const uint8_t* data, uint64_t length);
TAMSEC_CRYPTO_API int tamsecXcbc_hash(tamsecXcbc* self, uint8_t* out);
TAMSEC_CRYPTO_API uint32_t tamsecXcbc_hashSize(const tamsecXcbc* self);
TAMSEC_CRYPTO_API void tamsecXcbc_xtor(tamsecXcbc* self);

/* ---- Contexts and creators --------------------------------------------------------------------------------- */

typedef struct {
    tamsecCmacAes* pCmac; /* owned; its class tells AES from triple DES */
} tamsecCmacCtx;

typedef struct {
    tamsecXcbc* pXcbc; /* owned */
    void* pCipher;     /* owned AES encryptor */
} tamsecXcbcCtx;

/* _ctor clears the pointers; _setUp binds (a null object stops the process); _xtor destroys and frees what the
 * context owns (not the context record itself). */
TAMSEC_CRYPTO_API void tamsecCmacCtx_ctor(tamsecCmacCtx* ctx);
TAMSEC_CRYPTO_API void tamsecCmacCtx_setUp(tamsecCmacCtx* ctx, tamsecCmacAes* cmac);
TAMSEC_CRYPTO_API void tamsecCmacCtx_xtor(tamsecCmacCtx* ctx);
TAMSEC_CRYPTO_API void tamsecXcbcCtx_ctor(tamsecXcbcCtx* ctx);
TAMSEC_CRYPTO_API void tamsecXcbcCtx_setUp(tamsecXcbcCtx* ctx, tamsecXcbc* xcbc, void* aesEncryptor);
TAMSEC_CRYPTO_API void tamsecXcbcCtx_xtor(tamsecXcbcCtx* ctx);

typedef uint32_t (*TAMSEC_CMAC_CREATOR)(tamsecCmacCtx** ctx, const uint8_t* key, uint32_t keyLength);
typedef uint32_t (*TAMSEC_XCBC_CREATOR)(tamsecXcbcCtx** ctx, const uint8_t* key, uint32_t keyLength);

typedef struct {
    uint32_t uiCid;
    TAMSEC_CMAC_CREATOR pfCreator;
} TAMSEC_CMAC_ROW_S;

typedef struct {
    uint32_t uiCid;
    TAMSEC_XCBC_CREATOR pfCreator;
} TAMSEC_XCBC_ROW_S;

/* A keyed context in *ctx: 0, 0x73010048 when memory runs out, or setKey's 0x7301002C; *ctx is untouched on failure. */
TAMSEC_CRYPTO_API uint32_t Cmac_AES_creat(tamsecCmacCtx** ctx, const uint8_t* key, uint32_t keyLength);
TAMSEC_CRYPTO_API uint32_t Cmac_TDES_creat(tamsecCmacCtx** ctx, const uint8_t* key, uint32_t keyLength);
TAMSEC_CRYPTO_API uint32_t Xcbc_AES_creat(tamsecXcbcCtx** ctx, const uint8_t* key, uint32_t keyLength);

/* Rows 278, 279, then {0, null}; and 282, then {0, null}. */
TAMSEC_CRYPTO_API extern const TAMSEC_CMAC_ROW_S g_cmac_table[3];
TAMSEC_CRYPTO_API extern const TAMSEC_XCBC_ROW_S g_xcbc_table[2];

/* ---- CMAC interface (CID_CMAC_AES: 16, 24 or 32-byte keys; CID_CMAC_TDES: 24-byte keys) ------------------- */

/* A new context in *ctx. 0x73010021 for a null ctx or key (even with length 0), 0x73010020 for another id, else the
 * creator's result. */
TAMSEC_CRYPTO_API uint32_t CRYPT_cmacInit(tamsecCmacCtx** ctx, uint32_t algId, const uint8_t* key, uint32_t keyLength);
/* 0x73020004 for a null context, 0x73010021 for null data with a length (null with length 0 is an empty append). */
TAMSEC_CRYPTO_API uint32_t CRYPT_cmacUpdate(tamsecCmacCtx* ctx, const uint8_t* data, uint32_t length);
/* Writes CRYPT_CMAC_size bytes (the buffer is not checked: see _sf), destroys the context and clears *ctx.
 * 0x73010021 for a null argument, 0x73020004 for a null *ctx; neither is logged. */
TAMSEC_CRYPTO_API uint32_t CRYPT_cmacFinal(tamsecCmacCtx** ctx, uint8_t* mac, uint32_t* macLength);
/* Init, update and final in one call. */
TAMSEC_CRYPTO_API uint32_t CRYPT_cmac(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* data,
                                      uint32_t length, uint8_t* mac, uint32_t* macLength);
/* 16 for CID_CMAC_AES, 8 for CID_CMAC_TDES, else 0. */
TAMSEC_CRYPTO_API uint32_t CRYPT_CMAC_size(uint32_t algId);

/* As above; *macLength holds the buffer size on entry and must cover the tag, else 0x73010021. */
TAMSEC_CRYPTO_API uint32_t CRYPT_cmac_sf(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* data,
                                         uint32_t length, uint8_t* mac, uint32_t* macLength);
TAMSEC_CRYPTO_API uint32_t CRYPT_cmacFinal_sf(tamsecCmacCtx** ctx, uint8_t* mac, uint32_t* macLength);

/* ---- XCBC interface (CID_XCBC_AES, 16-byte keys) ----------------------------------------------------------- */
/* As the CMAC interface: Init makes a new context in *ctx (0x73010021 for a null ctx or key, 0x73010020 for
 * another id); Update refuses a null context (0x73020004) and null data with a length; Final writes 16 bytes
 * (unchecked: see _sf), destroys the context and clears *ctx (0x73010021 for a null argument, 0x73020004 for a
 * null *ctx); CRYPT_xcbc does all three. */
TAMSEC_CRYPTO_API uint32_t CRYPT_xcbcInit(tamsecXcbcCtx** ctx, uint32_t algId, const uint8_t* key, uint32_t keyLength);
TAMSEC_CRYPTO_API uint32_t CRYPT_xcbcUpdate(tamsecXcbcCtx* ctx, const uint8_t* data, uint32_t length);
TAMSEC_CRYPTO_API uint32_t CRYPT_xcbcFinal(tamsecXcbcCtx** ctx, uint8_t* mac, uint32_t* macLength);
TAMSEC_CRYPTO_API uint32_t CRYPT_xcbc(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* data,
                                      uint32_t length, uint8_t* mac, uint32_t* macLength);
/* 16 for CID_XCBC_AES, else 0. */
TAMSEC_CRYPTO_API uint32_t CRYPT_XCBC_size(uint32_t algId);
/* *macLength holds the buffer size on entry and must be at least 16, else 0x73010021. */
TAMSEC_CRYPTO_API uint32_t CRYPT_xcbc_sf(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* data,
                                         uint32_t length, uint8_t* mac, uint32_t* macLength);
/* The _sf form of CRYPT_xcbcFinal: *macLength holds the buffer size on entry and must be at least 16, else
 * 0x73010021. */
TAMSEC_CRYPTO_API uint32_t CRYPT_xcbcFinal_sf(tamsecXcbcCtx** ctx, uint8_t* mac, uint32_t* macLength);

/* ---- Plain AES-XCBC (RFC 4434 keys) ------------------------------------------------------------------------ */

typedef struct {
    uint8_t K1[16];
    uint8_t K2[16];
    uint8_t K3[16];
    uint8_t X[64];
    uint8_t Y[64];
    uint32_t rdKey[60]; /* expanded AES-128 key under K1 */
    uint32_t rounds;
    int32_t fresh;
    uint32_t pos;
} tamsecAesXcbcState;

/* Keys the caller's record: 16-byte keys as given, shorter ones padded with zeros, longer ones replaced by their
 * AES-XCBC-MAC under the zero key. 0x73020004 for a null state, 0x73010021 for a null key, 0x7301002C for length 0;
 * each is logged. */
TAMSEC_CRYPTO_API uint32_t tamsec_aes_xcbc_init(tamsecAesXcbcState* state, const uint8_t* key, uint32_t keyLength);
/* 0x73020004 for a null state, 0x73010021 for null data with a length. */
TAMSEC_CRYPTO_API uint32_t tamsec_aes_xcbc_update(tamsecAesXcbcState* state, const uint8_t* data, uint32_t length);
/* Writes 16 bytes; the record is ready for the next message under the same key. 0x73020004 for a null state,
 * 0x73010021 for a null mac. WARNING: the record keeps the key schedule: wipe it when done. */
TAMSEC_CRYPTO_API uint32_t tamsec_aes_xcbc_final(tamsecAesXcbcState* state, uint8_t* mac);

#ifdef __cplusplus
}
#endif

#endif
