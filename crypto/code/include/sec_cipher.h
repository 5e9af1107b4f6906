#ifndef TAMSEC_SEC_CIPHER_H
#define TAMSEC_SEC_CIPHER_H
/*
 * The symmetric cipher interface: streaming and one-shot encryption and decryption with the block modes and RC4,
 * the context controls, the creators behind them, and the AES-GCM, AES-CCM and AES counter-mode sessions.
 *
 * Algorithm argument: the CID (sec_cid.h) in the low 16 bits, the padding mode in the high 16 bits: 0 ISO/IEC
 * 9797-1 method 2 (0x80 then zeros), 1 PKCS #7, 2 none. 0x1001B is AES-256-CBC with PKCS #7. Padding applies to
 * every block mode: ECB and CBC pad to the cipher block, CFB and OFB to their feedback size.
 *
 * Results are 0 or a 0x73MMxxxx code (sec_error.h); every refusal writes one SEC_log line. Contexts and sessions
 * hold no lock: one thread at a time per context; different contexts are independent.
 */
#include <stdint.h>

#include "sec_symmode.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Streaming encryption and decryption ------------------------------------------------------------------- */

/* A new context in *ctx (only on success). ECB and RC4 take no IV; CBC, CFB and OFB need an IV of one block.
 * 0x73010021 null handle or key, or a missing IV; 0x73010020 unknown algorithm (also AEAD, counter and SCB2 ids,
 * and KASUMI for decryption); 0x7301002C key length; 0x73020003 padding mode 3 or more (ignored for RC4);
 * 0x7301002B IV length; 0x73010048 memory. */
TAMSEC_CRYPTO_API uint32_t CRYPT_encryptInit(void** ctx, uint32_t algId, const uint8_t* key, uint32_t keyLength,
                                             const uint8_t* iv, uint32_t ivLength);
TAMSEC_CRYPTO_API uint32_t CRYPT_decryptInit(void** ctx, uint32_t algId, const uint8_t* key, uint32_t keyLength,
                                             const uint8_t* iv, uint32_t ivLength);

/* Consumes all input and writes what is ready: at most (held + inLength) rounded down to the block, and at most
 * max(1024, inLength) bytes, so a long input can end in part of a block; the rest stays in the context for the next
 * call. WARNING: out must hold inLength plus one block less one byte. Decryption with padding holds back the last
 * complete block until more data or Final. RC4 writes exactly inLength. 0x73010021 null argument; 0x73020004 not a
 * cipher context; decryption also 0x73010048. */
TAMSEC_CRYPTO_API uint32_t CRYPT_encryptUpdate(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                               uint32_t* outLength);
TAMSEC_CRYPTO_API uint32_t CRYPT_decryptUpdate(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                               uint32_t* outLength);

/* For callers that size out exactly: its capacity is inLength, so up to one partial block of output may wait for the
 * next call. 1 (no log line) for a null pointer; 0x73020004 for a non-context; 0x73010048. */
TAMSEC_CRYPTO_API uint32_t CRYPT_encryptUpdate_ssl(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                                   uint32_t* outLength);
TAMSEC_CRYPTO_API uint32_t CRYPT_decryptUpdate_ssl(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                                   uint32_t* outLength);

/* Writes the held bytes and the padding (at most two blocks; 0 for RC4), destroys the context and sets *ctx to
 * null, also when it fails with 0x73010025 (data not a whole number of blocks without padding), 0x73020008
 * (decryption: invalid padding) or 0x73010048. A null argument (0x73010021) or a non-context (0x73020004) leaves
 * the context alone. The output is not size-checked. */
TAMSEC_CRYPTO_API uint32_t CRYPT_encryptFinal(void** ctx, uint8_t* out, uint32_t* outLength);
TAMSEC_CRYPTO_API uint32_t CRYPT_decryptFinal(void** ctx, uint8_t* out, uint32_t* outLength);

/* Init, Update and Final in one: WARNING: out must hold inLength plus one block for encryption, inLength for
 * decryption. Decryption of 0 bytes gives 0x73010025; a null outLength is refused (0x73010021) before anything is
 * written; a decryption refused at Final (bad padding or length) leaves zeros where Update had written plaintext. */
TAMSEC_CRYPTO_API uint32_t CRYPT_encrypt(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                                         uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                         uint32_t* outLength);
TAMSEC_CRYPTO_API uint32_t CRYPT_decrypt(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                                         uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                         uint32_t* outLength);

/* ---- Context controls -------------------------------------------------------------------------------------- */

/* CBC, CFB and OFB contexts: a new chaining value or shift register of one block; buffered data is kept.
 * 0x73010021 otherwise. */
TAMSEC_CRYPTO_API uint32_t CRYPT_setIV(void* ctx, const uint8_t* iv, uint32_t ivLength);
/* CBC contexts: the current chaining value (the last ciphertext block, or the IV) and *outLength = block size; a
 * buffer shorter than a block is left alone with *outLength = 0 (result 0). 0x73010021 otherwise. */
TAMSEC_CRYPTO_API uint32_t CRYPT_getIV(void* ctx, uint8_t* buffer, uint32_t bufferLength, uint32_t* outLength);
/* CFB and OFB contexts: bytes per step and per padding unit, 1 .. block size. WARNING: discards buffered data;
 * call right after Init. On 0x73010048 the context is destroyed and must not be used again. */
TAMSEC_CRYPTO_API uint32_t CRYPT_setFeedbackSize(void* ctx, uint32_t size);
/* The feedback size of a CFB or OFB context, 0 for other block contexts, 0x73010021 for anything else. */
TAMSEC_CRYPTO_API uint32_t CRYPT_getFeedbackSize(void* ctx);
/* RC2 contexts: re-keys with the given effective key bits; discards buffered data. 0x73010021, 0x7301002C, or
 * 0x73010048 (the context is then destroyed). */
TAMSEC_CRYPTO_API uint32_t CRYPT_setEffectiveKeyBits(void* ctx, uint32_t effectiveBits, const uint8_t* key,
                                                     uint32_t keyLength);
/* 1 when ctx is a block or stream cipher context, else 0. */
TAMSEC_CRYPTO_API uint32_t CRYPT_CTX_status(void* ctx);
/* 0, or 0x73020004 for null or another class. */
TAMSEC_CRYPTO_API uint32_t crypt_validateSymCTX(void* ctx);
/* Destroys a context that no Final will end and sets *ctx to null; a null address is ignored. */
TAMSEC_CRYPTO_API void crypt_freeCtx(void** ctx);

/* ---- Creators ---------------------------------------------------------------------------------------------- */

/* Stream creators: (out context, padding mode, key, key length, IV, IV length) -> 0 or 0x73010048, 0x7301002C,
 * 0x7301002B; *ctx is set only on success. ECB members want IV length 0, the others one block. */
typedef uint32_t (*TAMSEC_SYM_CREATOR)(void** ctx, uint32_t paddingMode, const uint8_t* key, uint32_t keyLength,
                                       const uint8_t* iv, uint32_t ivLength);

/* Declare the encryption creators of one algorithm (ECB, CBC, CFB, OFB), then the decryption ones; each follows
 * TAMSEC_SYM_CREATOR above. */
#define TAMSEC_SYM_CREATORS(ALG)                                                                                    \
    TAMSEC_CRYPTO_API uint32_t ALG##_ECB_enc_creat(void**, uint32_t, const uint8_t*, uint32_t, const uint8_t*,    \
                                                   uint32_t);                                                    \
    TAMSEC_CRYPTO_API uint32_t ALG##_CBC_enc_creat(void**, uint32_t, const uint8_t*, uint32_t, const uint8_t*,    \
                                                   uint32_t);                                                    \
    TAMSEC_CRYPTO_API uint32_t ALG##_CFB_enc_creat(void**, uint32_t, const uint8_t*, uint32_t, const uint8_t*,    \
                                                   uint32_t);                                                    \
    TAMSEC_CRYPTO_API uint32_t ALG##_OFB_enc_creat(void**, uint32_t, const uint8_t*, uint32_t, const uint8_t*,    \
                                                   uint32_t);
#define TAMSEC_SYM_DEC_CREATORS(ALG)                                                                                \
    TAMSEC_CRYPTO_API uint32_t ALG##_ECB_dec_creat(void**, uint32_t, const uint8_t*, uint32_t, const uint8_t*,    \
                                                   uint32_t);                                                    \
    TAMSEC_CRYPTO_API uint32_t ALG##_CBC_dec_creat(void**, uint32_t, const uint8_t*, uint32_t, const uint8_t*,    \
                                                   uint32_t);                                                    \
    TAMSEC_CRYPTO_API uint32_t ALG##_CFB_dec_creat(void**, uint32_t, const uint8_t*, uint32_t, const uint8_t*,    \
                                                   uint32_t);                                                    \
    TAMSEC_CRYPTO_API uint32_t ALG##_OFB_dec_creat(void**, uint32_t, const uint8_t*, uint32_t, const uint8_t*,    \
                                                   uint32_t);

TAMSEC_SYM_CREATORS(AES)
TAMSEC_SYM_DEC_CREATORS(AES)
TAMSEC_SYM_CREATORS(DES)
TAMSEC_SYM_DEC_CREATORS(DES)
TAMSEC_SYM_CREATORS(DES2)
TAMSEC_SYM_DEC_CREATORS(DES2)
TAMSEC_SYM_CREATORS(DES3)
TAMSEC_SYM_DEC_CREATORS(DES3)
TAMSEC_SYM_CREATORS(BF)
TAMSEC_SYM_DEC_CREATORS(BF)
TAMSEC_SYM_CREATORS(RC2)
TAMSEC_SYM_DEC_CREATORS(RC2)
TAMSEC_SYM_CREATORS(KASUMI) /* encryption only */

#undef TAMSEC_SYM_CREATORS
#undef TAMSEC_SYM_DEC_CREATORS

/* RC4 for both directions; the padding mode, IV and IV length are ignored. Keys of 1 to 256 bytes. */
TAMSEC_CRYPTO_API uint32_t OPEN_RC4_creat(void** ctx, uint32_t paddingMode, const uint8_t* key, uint32_t keyLength,
                                          const uint8_t* iv, uint32_t ivLength);

/* ---- AEAD and counter-mode sessions ------------------------------------------------------------------------ */

typedef struct {
    uint32_t uiAlgId;     /* CID; low 16 bits used */
    uint32_t uiDirection; /* 0 encrypt, 1 decrypt */
    const uint8_t* pucKey;
    uint32_t uiKeyLen; /* CRYPT_SYM_keyLen of the CID */
} CRYPT_SESSION_INIT_S;

typedef struct {
    tamsecBlkCiph* pCipher; /* AES encryption engine, owned */
    tamsecAead* pMode;      /* GCM or CCM object, owned */
    uint32_t uiDirection;
    uint32_t uiIvSet; /* 1 while a message is under way */
    uint32_t uiMode;  /* 6 GCM, 8 CCM */
} CRYPT_AEAD_CTX_S;

#define CRYPT_DATA_TYPE_WHOLE 0
#define CRYPT_DATA_TYPE_UPDATE 1
#define CRYPT_DATA_TYPE_FINAL 2

typedef struct {
    CRYPT_AEAD_CTX_S* pstCtx;
    int32_t iDataType;  /* CRYPT_DATA_TYPE_* */
    const uint8_t* pucIv; /* read on the first call of a message */
    uint64_t ulIvLen;
    const uint8_t* pucAad; /* this call's AAD, or null */
    uint64_t ulAadLen;
} CRYPT_AEAD_OP_S;

typedef struct {
    tamsecBlkCiph* pCipher; /* AES encryption engine, owned */
    tamsecCtr* pMode;       /* owned */
    uint32_t uiDirection;   /* 0 */
    uint32_t uiIvSet;
} CRYPT_SYM_CTX_S;

typedef struct {
    CRYPT_SYM_CTX_S* pstCtx;
    int32_t iDataType;
    const uint8_t* pucIv;
    uint32_t uiIvLen; /* 16 */
} CRYPT_SYM_OP_S;

typedef uint32_t (*TAMSEC_SESSION_CREATOR)(void** session, const CRYPT_SESSION_INIT_S* init, void* reserved);

/* ---- Creator tables: rows {CID, creator}, ended by {0, null}; looked up by the low 16 bits of the algorithm ---- */

typedef struct {
    uint32_t uiCid;
    TAMSEC_SYM_CREATOR pfCreator;
} TAMSEC_SYM_ROW_S;

typedef struct {
    uint32_t uiCid;
    TAMSEC_SESSION_CREATOR pfCreator;
} TAMSEC_SESSION_ROW_S;

/* 37 encryption rows (with KASUMI and RC4) and 33 decryption rows (no KASUMI). */
TAMSEC_CRYPTO_API extern const TAMSEC_SYM_ROW_S g_sym_enc_table[38];
TAMSEC_CRYPTO_API extern const TAMSEC_SYM_ROW_S g_sym_dec_table[34];

/* 299..301 GCM, 311..313 CCM. */
TAMSEC_CRYPTO_API extern const TAMSEC_SESSION_ROW_S g_aead_enc_table[7];
TAMSEC_CRYPTO_API extern const TAMSEC_SESSION_ROW_S g_aead_dec_table[7];

/* 302..304 counter mode, both tables alike. */
TAMSEC_CRYPTO_API extern const TAMSEC_SESSION_ROW_S g_symop_enc_table[4];
TAMSEC_CRYPTO_API extern const TAMSEC_SESSION_ROW_S g_symop_dec_table[4];

/* Session creators: 0, 0x7301002C, 0x73010048; *session set only on success. */
TAMSEC_CRYPTO_API uint32_t AES_GCM_enc_creat(void** session, const CRYPT_SESSION_INIT_S* init, void* reserved);
TAMSEC_CRYPTO_API uint32_t AES_GCM_dec_creat(void** session, const CRYPT_SESSION_INIT_S* init, void* reserved);
TAMSEC_CRYPTO_API uint32_t AES_CCM_enc_creat(void** session, const CRYPT_SESSION_INIT_S* init, void* reserved);
TAMSEC_CRYPTO_API uint32_t AES_CCM_dec_creat(void** session, const CRYPT_SESSION_INIT_S* init, void* reserved);
TAMSEC_CRYPTO_API uint32_t AES_CTR_creat(void** session, const CRYPT_SESSION_INIT_S* init, void* reserved);

/* An AES-GCM (299..301) or AES-CCM (311..313) session in *session. 0x73010021, 0x7301002C, 0x73010020. */
TAMSEC_CRYPTO_API uint32_t CRYPT_aeadInitSession(CRYPT_AEAD_CTX_S** session, const CRYPT_SESSION_INIT_S* init,
                                                 void* reserved);
/* One call of a message: data type 0 a whole message, 1 a part, 2 the last part (GCM only; CCM messages are single
 * calls). GCM tags: 4, 8, 12..16 bytes through tag; CCM tags: 4, 6, .., 16 bytes written after the ciphertext
 * (encryption: *outLength = inLength + tag length) or read after it (decryption: in holds ciphertext and tag).
 * CCM nonces are 7 to 13 bytes. Returns 0; 1 when the tag does not verify (the plaintext written is zeroed); or a
 * code. WARNING: with GCM data type 1 plaintext is released before the tag is checked: do not use it until the
 * final call returns 0. */
TAMSEC_CRYPTO_API uint32_t CRYPT_aeadOp(const CRYPT_AEAD_OP_S* op, const uint8_t* in, uint64_t inLength,
                                        uint8_t* out, uint64_t* outLength, uint8_t* tag, uint32_t tagLength);
/* As CRYPT_aeadOp with *outLength read first as the capacity of out; too small gives 0x73010021. */
TAMSEC_CRYPTO_API uint32_t CRYPT_aeadOp_sf(const CRYPT_AEAD_OP_S* op, const uint8_t* in, uint64_t inLength,
                                           uint8_t* out, uint64_t* outLength, uint8_t* tag, uint32_t tagLength);
/* Wipes and frees the session; null is ignored. */
TAMSEC_CRYPTO_API void CRYPT_aeadRemoveSession(CRYPT_AEAD_CTX_S* session);

/* An AES counter-mode session (302..304); both directions are the same operation. */
TAMSEC_CRYPTO_API uint32_t CRYPT_symInitSession(CRYPT_SYM_CTX_S** session, const CRYPT_SESSION_INIT_S* init,
                                                void* reserved);
/* *outLength = inLength; calls of data type 1 continue the key stream, 0 and 2 end the message (the next needs a
 * new IV). 0, 1 when the IV cannot be loaded, or 0x73010021 / 0x7301002B. */
TAMSEC_CRYPTO_API uint32_t CRYPT_symOp(const CRYPT_SYM_OP_S* op, const uint8_t* in, uint64_t inLength, uint8_t* out,
                                       uint64_t* outLength);
/* Wipes and frees the session; null is ignored. */
TAMSEC_CRYPTO_API void CRYPT_symRemoveSession(CRYPT_SYM_CTX_S* session);
/* As CRYPT_symRemoveSession, and sets *session to null. */
TAMSEC_CRYPTO_API void CRYPT_symRemoveSession_ex(CRYPT_SYM_CTX_S** session);

#ifdef __cplusplus
}
#endif

#endif
