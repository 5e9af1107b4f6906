#ifndef TAMSEC_SEC_ENGINE_H
#define TAMSEC_SEC_ENGINE_H
/*
 * Cipher engines: the block and stream ciphers under every mode (AES, DES, two- and three-key triple DES,
 * Blowfish, RC2, KASUMI, RC4), as objects of the crypto object model, and the low-level AES and DES interface
 * (tamsec_aes_*, tamsec_des_*). AES, DES, Blowfish and RC2 run on OpenSSL's block functions; KASUMI, RC4 and
 * triple-DES CBCM are implemented here.
 *
 * Engines: ctor clears the key state and sets the class; setKey returns 1 when the key length is accepted, 0
 * otherwise; enc/dec process exactly one block (count 1) and return 1; xtor wipes the key state. A null key is a
 * programming error (callers check first). One engine belongs to one context: engines hold no lock.
 */
#include <stddef.h>
#include <stdint.h>

#include "sec_sys.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Classes -------------------------------------------------------------------------------------------------
 * Block ciphers: tamsecBlkCiph <- tamsecBlkCiphEnc / tamsecBlkCiphDec <- the constants classes (tamsecAesEnc, ...)
 * <- the software engines (tamsecSwAesEnc, ...). Stream ciphers: tamsecStreamCiph <- tamsecSwRc4. */

typedef struct tamsecBlkCiph tamsecBlkCiph;

typedef struct tamsecBlkCiphVTable {
    const void* pParent;                                                                 /* 0 */
    void (*xtor)(tamsecBlkCiph* self);                                                   /* 1: wipes the key state */
    uint32_t (*blkSize)(const tamsecBlkCiph* self);                                      /* 2: bytes */
    void (*reserved)(void);                                                              /* 3: abstract everywhere */
    int (*setKey)(tamsecBlkCiph* self, const uint8_t* key, uint32_t keyLength);          /* 4: 1 accepted, 0 refused */
    int (*crypt)(tamsecBlkCiph* self, uint8_t* out, const uint8_t* in, uint32_t count);  /* 5: calls slot 6 */
    int (*encdec)(tamsecBlkCiph* self, uint8_t* out, const uint8_t* in, uint32_t count); /* 6: enc or dec */
} tamsecBlkCiphVTable;

struct tamsecBlkCiph {
    const tamsecBlkCiphVTable* vtbl;
};

typedef struct tamsecStreamCiph tamsecStreamCiph;

typedef struct tamsecStreamCiphVTable {
    const void* pParent;                                                           /* 0 */
    void (*xtor)(tamsecStreamCiph* self);                                          /* 1 */
    int (*setKey)(tamsecStreamCiph* self, const uint8_t* key, uint32_t keyLength); /* 2: 1 accepted, 0 refused */
    int (*crypt)(tamsecStreamCiph* self, uint8_t* out, const uint8_t* in, uint32_t length); /* 3: 1 */
} tamsecStreamCiphVTable;

struct tamsecStreamCiph {
    const tamsecStreamCiphVTable* vtbl;
};

/* Method tables of the abstract block cipher (and its two directions) and the abstract stream cipher. */
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecBlkCiphVTABLE;
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecBlkCiphEncVTABLE;
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecBlkCiphDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecStreamCiphVTable CP_tamsecStreamCiphVTABLE;

/* Constants classes: blkSize only. */
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecAesEncVTABLE, CP_tamsecAesDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecDesEncVTABLE, CP_tamsecDesDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecDoubleDesEncVTABLE, CP_tamsecDoubleDesDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecTripleDesEncVTABLE, CP_tamsecTripleDesDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecBfEncVTABLE, CP_tamsecBfDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecRc2EncVTABLE, CP_tamsecRc2DecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecKasumiEncVTABLE;

/* Engines. */
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecSwAesEncVTABLE, CP_tamsecSwAesDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecSwDesEncVTABLE, CP_tamsecSwDesDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecSwDoubleDesEncVTABLE, CP_tamsecSwDoubleDesDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecSwTripleDesEncVTABLE, CP_tamsecSwTripleDesDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecSwBfEncVTABLE, CP_tamsecSwBfDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecSwRc2EncVTABLE, CP_tamsecSwRc2DecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecBlkCiphVTable CP_tamsecSwKasumiEncVTABLE;
TAMSEC_CRYPTO_API extern const tamsecStreamCiphVTable CP_tamsecSwRc4VTABLE;

/* ---- Key schedules (the layouts of OpenSSL's AES_KEY, DES_key_schedule, BF_KEY and RC2_KEY) ---------------- */

typedef struct {
    uint32_t rd_key[60];
    int32_t rounds; /* 10, 12 or 14 */
} tamsec_AES_KEY;

typedef struct {
    uint32_t ks[32];
} tamsec_DES_KEY;

typedef struct {
    uint32_t P[18];
    uint32_t S[4 * 256];
} tamsec_BF_KEY;

typedef struct {
    uint32_t data[64];
} tamsec_RC2_KEY;

/* ---- Engine records: the method table, the class constants, then the key state ------------------------------ */

typedef struct {
    const tamsecBlkCiphVTable* vtbl;
    uint32_t uiBlkSize;    /* 16 */
    uint32_t auiKeyLen[3]; /* 16, 24, 32 */
    tamsec_AES_KEY stKey;
} tamsecSwAesEnc, tamsecSwAesDec;

typedef struct {
    const tamsecBlkCiphVTable* vtbl;
    uint32_t uiKeyLen;  /* 8 */
    uint32_t uiBlkSize; /* 8 */
    tamsec_DES_KEY stK1;
} tamsecSwDesEnc, tamsecSwDesDec;

typedef struct {
    const tamsecBlkCiphVTable* vtbl;
    uint32_t uiKeyLen;  /* 16 */
    uint32_t uiBlkSize; /* 8 */
    tamsec_DES_KEY stK1, stK2;
} tamsecSwDoubleDesEnc, tamsecSwDoubleDesDec;

typedef struct {
    const tamsecBlkCiphVTable* vtbl;
    uint32_t uiKeyLen;  /* 24 */
    uint32_t uiBlkSize; /* 8 */
    tamsec_DES_KEY stK1, stK2, stK3;
} tamsecSwTripleDesEnc, tamsecSwTripleDesDec;

typedef struct {
    const tamsecBlkCiphVTable* vtbl;
    uint32_t uiBlkSize; /* 8 */
    tamsec_BF_KEY stKey;
} tamsecSwBfEnc, tamsecSwBfDec;

typedef struct {
    const tamsecBlkCiphVTable* vtbl;
    uint32_t uiBlkSize; /* 8 */
    tamsec_RC2_KEY stKey;
    int32_t iEffKeyBits;
} tamsecSwRc2Enc, tamsecSwRc2Dec;

typedef struct {
    const tamsecBlkCiphVTable* vtbl;
    uint32_t uiKeyLen;  /* 16 */
    uint32_t uiBlkSize; /* 8 */
    uint16_t KLi1[8], KLi2[8], KOi1[8], KOi2[8], KOi3[8], KIi1[8], KIi2[8], KIi3[8];
} tamsecSwKasumiEnc;

typedef struct {
    const tamsecStreamCiphVTable* vtbl;
    uint32_t x, y;
    uint32_t data[256];
} tamsecSwRc4;

/* ---- Engine operations ------------------------------------------------------------------------------------- */

/* Declares one engine class's operations: ctor (no key yet), xtor (wipes the key schedule), blkSize (bytes per
 * block), setKey (1, or 0 for a key length the cipher refuses) and enc or dec of exactly one block (1; out may
 * equal in). WARNING: each call handles one block whatever count says; pass 1 (the two- and three-key DES and
 * KASUMI engines assert it). */
#define TAMSEC_ENGINE_OPS(Cls, op)                                                         \
    TAMSEC_CRYPTO_API void Cls##_ctor(Cls* self);                                          \
    TAMSEC_CRYPTO_API void Cls##_xtor(Cls* self);                                          \
    TAMSEC_CRYPTO_API uint32_t Cls##_blkSize(const Cls* self);                             \
    TAMSEC_CRYPTO_API int Cls##_setKey(Cls* self, const uint8_t* key, uint32_t keyLength); \
    TAMSEC_CRYPTO_API int Cls##_##op(Cls* self, uint8_t* out, const uint8_t* in, uint32_t count);

/* AES: keys of 16, 24 or 32 bytes. */
TAMSEC_ENGINE_OPS(tamsecSwAesEnc, enc)
TAMSEC_ENGINE_OPS(tamsecSwAesDec, dec)
/* DES: exactly 8 bytes; parity bits ignored, weak keys accepted. */
TAMSEC_ENGINE_OPS(tamsecSwDesEnc, enc)
TAMSEC_ENGINE_OPS(tamsecSwDesDec, dec)
/* Two-key triple DES (EDE with K1, K2, K1): exactly 16 bytes. */
TAMSEC_ENGINE_OPS(tamsecSwDoubleDesEnc, enc)
TAMSEC_ENGINE_OPS(tamsecSwDoubleDesDec, dec)
/* Three-key triple DES: exactly 24 bytes. */
TAMSEC_ENGINE_OPS(tamsecSwTripleDesEnc, enc)
TAMSEC_ENGINE_OPS(tamsecSwTripleDesDec, dec)
/* Blowfish: 4 to 56 bytes. */
TAMSEC_ENGINE_OPS(tamsecSwBfEnc, enc)
TAMSEC_ENGINE_OPS(tamsecSwBfDec, dec)
/* RC2: 1 to 128 bytes, expanded with the effective key bits set beforehand. */
TAMSEC_ENGINE_OPS(tamsecSwRc2Enc, enc)
TAMSEC_ENGINE_OPS(tamsecSwRc2Dec, dec)
/* KASUMI (encryption only): exactly 16 bytes. */
TAMSEC_ENGINE_OPS(tamsecSwKasumiEnc, enc)

#undef TAMSEC_ENGINE_OPS

/* Effective key bits for the next setKey (0 or less, or above 1024, count as 1024); 1. */
TAMSEC_CRYPTO_API int tamsecSwRc2Enc_setEffKeyBits(tamsecSwRc2Enc* self, int32_t bits);
TAMSEC_CRYPTO_API int tamsecSwRc2Dec_setEffKeyBits(tamsecSwRc2Dec* self, int32_t bits);

/* RC4: keys of 1 to 256 bytes (1 accepted, else 0); crypt continues the key stream over length bytes (out may
 * equal in); 1. */
TAMSEC_CRYPTO_API void tamsecSwRc4_ctor(tamsecSwRc4* self);
TAMSEC_CRYPTO_API void tamsecSwRc4_xtor(tamsecSwRc4* self);
TAMSEC_CRYPTO_API int tamsecSwRc4_setKey(tamsecSwRc4* self, const uint8_t* key, uint32_t keyLength);
TAMSEC_CRYPTO_API int tamsecSwRc4_crypt(tamsecSwRc4* self, uint8_t* out, const uint8_t* in, uint32_t length);

/* ---- Low-level AES interface --------------------------------------------------------------------------------
 * 0 on success; 0x73010021 for a null key or block pointer or a zero length, 0x7301002C for a key length other
 * than 16, 24 or 32, 0x73020004 for a null schedule. Each refusal logs one line at FATAL. */
TAMSEC_CRYPTO_API uint32_t tamsec_aes_set_enc_key(tamsec_AES_KEY* schedule, const uint8_t* key, uint32_t keyLength);
TAMSEC_CRYPTO_API uint32_t tamsec_aes_set_dec_key(tamsec_AES_KEY* schedule, const uint8_t* key, uint32_t keyLength);
TAMSEC_CRYPTO_API uint32_t tamsec_aes_encrypt(const tamsec_AES_KEY* schedule, const uint8_t* in, uint8_t* out);
TAMSEC_CRYPTO_API uint32_t tamsec_aes_decrypt(const tamsec_AES_KEY* schedule, const uint8_t* in, uint8_t* out);
/* CBC over length bytes. A final partial block is XORed into the chaining value and the whole block encrypted:
 * WARNING: out receives length rounded up to a multiple of 16. iv (16 bytes) receives the last ciphertext block. */
TAMSEC_CRYPTO_API uint32_t tamsec_aes_cbc_encrypt(const tamsec_AES_KEY* schedule, const uint8_t* in, uint8_t* out,
                                                  uint32_t length, uint8_t* iv);
/* CBC decryption of whole blocks (another length gives 0x73010021); iv receives the last ciphertext block. */
TAMSEC_CRYPTO_API uint32_t tamsec_aes_cbc_decrypt(const tamsec_AES_KEY* schedule, const uint8_t* in, uint8_t* out,
                                                  uint32_t length, uint8_t* iv);

/* ---- Low-level DES interface --------------------------------------------------------------------------------
 * Same codes as the AES interface (the key length must be 8; no parity or weak-key check). */
TAMSEC_CRYPTO_API uint32_t tamsec_des_set_key(tamsec_DES_KEY* schedule, const uint8_t* key, uint32_t keyLength);
/* DES-CBC; a final partial block is zero-filled: WARNING: out receives length rounded up to a multiple of 8.
 * iv (8 bytes) receives the last ciphertext block. */
TAMSEC_CRYPTO_API uint32_t tamsec_des_ncbc_encrypt(const tamsec_DES_KEY* schedule, const uint8_t* in, uint8_t* out,
                                                   uint32_t length, uint8_t* iv);
/* Whole blocks only (another length gives 0x73010021). */
TAMSEC_CRYPTO_API uint32_t tamsec_des_ncbc_decrypt(const tamsec_DES_KEY* schedule, const uint8_t* in, uint8_t* out,
                                                   uint32_t length, uint8_t* iv);

/* One 8-byte block each, with the codes above. */
TAMSEC_CRYPTO_API uint32_t tamsec_des_encrypt(const tamsec_DES_KEY* schedule, const uint8_t* in, uint8_t* out);
TAMSEC_CRYPTO_API uint32_t tamsec_des_decrypt(const tamsec_DES_KEY* schedule, const uint8_t* in, uint8_t* out);

/* Triple-DES CBCM: iv1 drives the OFB mask register under ks3, iv2 the CBC chaining; both (8 bytes each) are
 * updated. Encryption zero-fills a final partial block (WARNING: out receives length rounded up to a multiple of
 * 8); decryption takes whole blocks only. 0x73020004 for a null schedule, 0x73010021 for a length of 0 or less
 * or a null pointer; refusals log at ERROR. */
TAMSEC_CRYPTO_API uint32_t tamsec_des_ede3_cbcm_encrypt(const tamsec_DES_KEY* ks1, const tamsec_DES_KEY* ks2,
                                                        const tamsec_DES_KEY* ks3, const uint8_t* in, int32_t length,
                                                        uint8_t* iv1, uint8_t* iv2, uint8_t* out);
TAMSEC_CRYPTO_API uint32_t tamsec_des_ede3_cbcm_decrypt(const tamsec_DES_KEY* ks1, const tamsec_DES_KEY* ks2,
                                                        const tamsec_DES_KEY* ks3, const uint8_t* in, int32_t length,
                                                        uint8_t* iv1, uint8_t* iv2, uint8_t* out);

#ifdef __cplusplus
}
#endif

#endif
