#ifndef TAMSEC_SEC_SYMMODE_H
#define TAMSEC_SEC_SYMMODE_H
/*
 * Modes of operation, paddings, buffering filters and cipher contexts: the objects that turn a one-block engine
 * into a cipher over data of any length. Every class follows the object model of sec_objmodel.h: word 0 of a
 * record points to the class's method table, whose slot 0 is the parent's table and slot 1 the destructor.
 * Constructors that allocate return 1, or -1 when memory runs out; xtor wipes and frees what the object owns but
 * never the record itself. None of these objects locks: one context or session, one thread at a time.
 */
#include <stddef.h>
#include <stdint.h>

#include "sec_common.h"
#include "sec_objmodel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Any block cipher engine (tamsecSwAesEnc, ...) and the RC4 engine, seen through their method tables. */
typedef struct tamsecBlkCiph tamsecBlkCiph;
typedef struct tamsecStreamCiph tamsecStreamCiph;

/* ---- Block modes: ECB, CBC, CFB, OFB ------------------------------------------------------------------------ */

typedef struct tamsecOpMode tamsecOpMode;

/* Method table of the block modes. getIv is CBC's own slot and setFeedBackSize that of CFB and OFB; the other
 * classes hold abstract bodies there. */
typedef struct tamsecOpModeVTable {
    const void* pParent;                                                            /* 0 */
    void (*xtor)(tamsecOpMode* self);                                               /* 1 */
    uint32_t (*blkSize)(const tamsecOpMode* self);                                  /* 2: bytes per unit */
    int (*process)(tamsecOpMode* self, uint8_t* out, const uint8_t* in, uint32_t units); /* 3: 1 */
    int (*setIv)(tamsecOpMode* self, const uint8_t* iv, uint32_t length);          /* 4: 1 accepted, 0 refused */
    int (*getIv)(tamsecOpMode* self, uint8_t* buffer, uint32_t length, uint32_t* outLength); /* 5 */
    int (*setFeedBackSize)(tamsecOpMode* self, uint32_t size);                      /* 6: 1 accepted, 0 refused */
} tamsecOpModeVTable;

struct tamsecOpMode {
    const tamsecOpModeVTable* vtbl;
};

typedef struct {
    const tamsecOpModeVTable* vtbl;
    tamsecBlkCiph* pEngine; /* not owned */
} tamsecEcbEnc, tamsecEcbDec;

typedef struct {
    const tamsecOpModeVTable* vtbl;
    tamsecBlkCiph* pEngine;
    uint8_t* pChain; /* one block, owned */
} tamsecCbcEnc, tamsecCbcDec;

typedef struct {
    const tamsecOpModeVTable* vtbl;
    tamsecBlkCiph* pEngine;
    uint8_t* pRegister; /* one block, owned */
    uintptr_t ulFeedback; /* 1 .. block size */
} tamsecCfbEnc, tamsecCfbDec, tamsecOfbEnc, tamsecOfbDec;

/* Method tables of the abstract block mode and of ECB, CBC, CFB and OFB in each direction; the ctors point objects
 * at them. */
TAMSEC_CRYPTO_API extern const tamsecOpModeVTable CP_tamsecOpModeVTABLE;
TAMSEC_CRYPTO_API extern const tamsecOpModeVTable CP_tamsecEcbEncVTABLE;
TAMSEC_CRYPTO_API extern const tamsecOpModeVTable CP_tamsecEcbDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecOpModeVTable CP_tamsecCbcEncVTABLE;
TAMSEC_CRYPTO_API extern const tamsecOpModeVTable CP_tamsecCbcDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecOpModeVTable CP_tamsecCfbEncVTABLE;
TAMSEC_CRYPTO_API extern const tamsecOpModeVTable CP_tamsecCfbDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecOpModeVTable CP_tamsecOfbEncVTABLE;
TAMSEC_CRYPTO_API extern const tamsecOpModeVTable CP_tamsecOfbDecVTABLE;

/* Clearing constructors (nothing allocated) and binding constructors (1, or -1 when memory runs out). The engine
 * must be keyed for the right direction: ECB and CBC decryption run a decryption engine, every other mode an
 * encryption engine. A feedback size of 0 means the engine's block size. */
TAMSEC_CRYPTO_API void tamsecEcbEnc_ctor(tamsecEcbEnc* self);
TAMSEC_CRYPTO_API void tamsecEcbDec_ctor(tamsecEcbDec* self);
TAMSEC_CRYPTO_API int tamsecEcbEnc_setUp(tamsecEcbEnc* self, tamsecBlkCiph* engine);
TAMSEC_CRYPTO_API int tamsecEcbDec_setUp(tamsecEcbDec* self, tamsecBlkCiph* engine);
TAMSEC_CRYPTO_API void tamsecCbcEnc_ctor(tamsecCbcEnc* self);
TAMSEC_CRYPTO_API void tamsecCbcDec_ctor(tamsecCbcDec* self);
TAMSEC_CRYPTO_API int tamsecCbcEnc_ctor1(tamsecCbcEnc* self, tamsecBlkCiph* engine);
TAMSEC_CRYPTO_API int tamsecCbcDec_ctor1(tamsecCbcDec* self, tamsecBlkCiph* engine);
TAMSEC_CRYPTO_API int tamsecCbcEnc_setUp(tamsecCbcEnc* self, tamsecBlkCiph* engine);
TAMSEC_CRYPTO_API int tamsecCbcDec_setUp(tamsecCbcDec* self, tamsecBlkCiph* engine);
TAMSEC_CRYPTO_API void tamsecCfbEnc_ctor(tamsecCfbEnc* self);
TAMSEC_CRYPTO_API void tamsecCfbDec_ctor(tamsecCfbDec* self);
TAMSEC_CRYPTO_API void tamsecOfbEnc_ctor(tamsecOfbEnc* self);
TAMSEC_CRYPTO_API void tamsecOfbDec_ctor(tamsecOfbDec* self);
TAMSEC_CRYPTO_API int tamsecCfbEnc_ctor1(tamsecCfbEnc* self, tamsecBlkCiph* engine, uint32_t feedback);
TAMSEC_CRYPTO_API int tamsecCfbDec_ctor1(tamsecCfbDec* self, tamsecBlkCiph* engine, uint32_t feedback);
TAMSEC_CRYPTO_API int tamsecOfbEnc_ctor1(tamsecOfbEnc* self, tamsecBlkCiph* engine, uint32_t feedback);
TAMSEC_CRYPTO_API int tamsecOfbDec_ctor1(tamsecOfbDec* self, tamsecBlkCiph* engine, uint32_t feedback);
TAMSEC_CRYPTO_API int tamsecCfbEnc_setUp(tamsecCfbEnc* self, tamsecBlkCiph* engine, uint32_t feedback);
TAMSEC_CRYPTO_API int tamsecCfbDec_setUp(tamsecCfbDec* self, tamsecBlkCiph* engine, uint32_t feedback);
TAMSEC_CRYPTO_API int tamsecOfbEnc_setUp(tamsecOfbEnc* self, tamsecBlkCiph* engine, uint32_t feedback);
TAMSEC_CRYPTO_API int tamsecOfbDec_setUp(tamsecOfbDec* self, tamsecBlkCiph* engine, uint32_t feedback);

/* ---- Counter mode ----------------------------------------------------------------------------------------- */

typedef struct tamsecSymOpMode tamsecSymOpMode;

typedef struct tamsecSymOpModeVTable {
    const void* pParent;                                                                 /* 0 */
    void (*xtor)(tamsecSymOpMode* self);                                                 /* 1 */
    uint32_t (*blkSize)(const tamsecSymOpMode* self);                                    /* 2 */
    int (*process)(tamsecSymOpMode* self, uint8_t* out, const uint8_t* in, uint64_t bytes); /* 3: 1 */
    int (*setIv)(tamsecSymOpMode* self, const uint8_t* iv, uint32_t length);             /* 4: 0, -1 refused */
} tamsecSymOpModeVTable;

struct tamsecSymOpMode {
    const tamsecSymOpModeVTable* vtbl;
};

typedef struct {
    const tamsecSymOpModeVTable* vtbl;
    tamsecBlkCiph* pEngine;
    uint8_t* pCounter;     /* one block, owned; the next counter block to encrypt */
    uint8_t aucStream[16]; /* key stream of the last counter block */
    uint32_t uiResidue;    /* key-stream bytes of aucStream already used */
} tamsecCtr;

/* Method tables of the abstract stream mode and of CTR. */
TAMSEC_CRYPTO_API extern const tamsecSymOpModeVTable CP_tamsecSymOpModeVTABLE;
TAMSEC_CRYPTO_API extern const tamsecSymOpModeVTable CP_tamsecCtrVTABLE;

/* The engine must be an encryption engine with a block of at most 16 bytes. */
TAMSEC_CRYPTO_API void tamsecCtr_ctor(tamsecCtr* self);
TAMSEC_CRYPTO_API int tamsecCtr_ctor1(tamsecCtr* self, tamsecBlkCiph* engine);
TAMSEC_CRYPTO_API int tamsecCtr_setUp(tamsecCtr* self, tamsecBlkCiph* engine);
/* Adds one to the bits-bit big-endian counter (bits a multiple of 8 or not; only the low bits of the top byte
 * move then); the counter wraps to zero. */
TAMSEC_CRYPTO_API void ctr_inc(uint8_t* counter, uint32_t bits);

/* ---- Authenticated modes: GCM and CCM ---------------------------------------------------------------------- */

typedef struct tamsecAead tamsecAead;

/* Results of the AEAD slots. */
#define TAMSEC_AEAD_OK 0
#define TAMSEC_AEAD_AAD_AFTER_DATA (-1)
#define TAMSEC_AEAD_TAG_MISMATCH (-3)
#define TAMSEC_AEAD_TOO_LONG (-4)
#define TAMSEC_AEAD_BAD_LENGTH (-5)

/* Slot 7 is genTag in the encryption classes and verifyTag in the decryption classes. */
typedef struct tamsecAeadVTable {
    const void* pParent;                                                              /* 0 */
    void (*xtor)(tamsecAead* self);                                                   /* 1 */
    uint32_t (*blkSize)(const tamsecAead* self);                                      /* 2: 16 */
    int (*process)(tamsecAead* self, uint8_t* out, const uint8_t* in, uint64_t length); /* 3: 0, -4, -5 */
    int (*setIv)(tamsecAead* self, const uint8_t* nonce, uint64_t length);            /* 4: 0, -4, -5 */
    int (*setAad)(tamsecAead* self, const uint8_t* aad, uint64_t length);             /* 5: GCM 0, -1, -4; CCM 1 */
    int (*setLM)(tamsecAead* self, uint32_t L, uint32_t M, uint64_t messageLength);   /* 6: 1 */
    int (*tag)(tamsecAead* self, uint8_t* tag, uint32_t length);                      /* 7: genTag / verifyTag */
} tamsecAeadVTable;

struct tamsecAead {
    const tamsecAeadVTable* vtbl;
};

typedef struct {
    const tamsecAeadVTable* vtbl;
    void* pGcm; /* the GCM state (OpenSSL's GCM128 context), owned */
    tamsecBlkCiph* pEngine;
} tamsecGcmEnc, tamsecGcmDec;

typedef struct {
    const tamsecAeadVTable* vtbl;
    uint64_t aullState[32]; /* the CCM state (OpenSSL's CCM128 context) */
    uint32_t uiL;
    uint32_t uiM;
    uint64_t ullMessageLength;
    uint32_t uiKeyed; /* 1 once setLM has set the state up */
    tamsecBlkCiph* pEngine;
} tamsecCcmEnc, tamsecCcmDec;

/* Method tables of the abstract AEAD mode, its two directions, and GCM and CCM in each direction. */
TAMSEC_CRYPTO_API extern const tamsecAeadVTable CP_tamsecAeadVTABLE;
TAMSEC_CRYPTO_API extern const tamsecAeadVTable CP_tamsecAeadEncVTABLE;
TAMSEC_CRYPTO_API extern const tamsecAeadVTable CP_tamsecAeadDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecAeadVTable CP_tamsecGcmEncVTABLE;
TAMSEC_CRYPTO_API extern const tamsecAeadVTable CP_tamsecGcmDecVTABLE;
TAMSEC_CRYPTO_API extern const tamsecAeadVTable CP_tamsecCcmEncVTABLE;
TAMSEC_CRYPTO_API extern const tamsecAeadVTable CP_tamsecCcmDecVTABLE;

/* Both run on a 16-byte encryption engine. */
TAMSEC_CRYPTO_API void tamsecGcmEnc_ctor(tamsecGcmEnc* self);
TAMSEC_CRYPTO_API void tamsecGcmDec_ctor(tamsecGcmDec* self);
TAMSEC_CRYPTO_API int tamsecGcmEnc_ctor1(tamsecGcmEnc* self, tamsecBlkCiph* engine);
TAMSEC_CRYPTO_API int tamsecGcmDec_ctor1(tamsecGcmDec* self, tamsecBlkCiph* engine);
TAMSEC_CRYPTO_API int tamsecGcmEnc_setUp(tamsecGcmEnc* self, tamsecBlkCiph* engine);
TAMSEC_CRYPTO_API int tamsecGcmDec_setUp(tamsecGcmDec* self, tamsecBlkCiph* engine);
TAMSEC_CRYPTO_API void tamsecCcmEnc_ctor(tamsecCcmEnc* self);
TAMSEC_CRYPTO_API void tamsecCcmDec_ctor(tamsecCcmDec* self);
TAMSEC_CRYPTO_API int tamsecCcmEnc_ctor1(tamsecCcmEnc* self, tamsecBlkCiph* engine);
TAMSEC_CRYPTO_API int tamsecCcmDec_ctor1(tamsecCcmDec* self, tamsecBlkCiph* engine);
TAMSEC_CRYPTO_API int tamsecCcmEnc_setUp(tamsecCcmEnc* self, tamsecBlkCiph* engine);
TAMSEC_CRYPTO_API int tamsecCcmDec_setUp(tamsecCcmDec* self, tamsecBlkCiph* engine);

/* ---- Paddings ---------------------------------------------------------------------------------------------- */

typedef struct tamsecPad tamsecPad;

/* The symmetric paddings' slots. The root class tamsecPad is shared with the public-key paddings, whose tables
 * carry their own operations after slot 1. */
typedef struct tamsecSymPadVTable {
    const void* pParent;         /* 0 */
    void (*xtor)(tamsecPad* self); /* 1 */
    /* 2: writes the padding into unit[dataLength .. unitSize); dataLength < unitSize < 256. */
    void (*PadEncFunc)(tamsecPad* self, uint8_t* unit, uint32_t unitSize, uint32_t dataLength);
    /* 3: 1 and the data length of a validly padded unit, else 0 and unitSize. */
    int (*PadDecFunc)(tamsecPad* self, uint32_t* dataLength, const uint8_t* unit, uint32_t unitSize);
} tamsecSymPadVTable;

struct tamsecPad {
    const void* vtbl;
};

typedef struct {
    const tamsecSymPadVTable* vtbl;
} tamsecpad100, tamsecpadNNN;

/* The root padding class: {Object, abstract destructor}. */
TAMSEC_CRYPTO_API extern const void* const CP_tamsecPadVTABLE[2];

/* pad100 writes 0x80 and then zeros; padNNN writes n bytes of value n (PKCS #7). Decoding rejects a unit that does
 * not end in its padding. */
TAMSEC_CRYPTO_API extern const tamsecSymPadVTable CP_tamsecpad100VTABLE;
TAMSEC_CRYPTO_API extern const tamsecSymPadVTable CP_tamsecpadNNNVTABLE;

/* ISO/IEC 9797-1 method 2: 0x80 then zeros. */
TAMSEC_CRYPTO_API void tamsecPad100EncFunc(tamsecPad* self, uint8_t* unit, uint32_t unitSize, uint32_t dataLength);
TAMSEC_CRYPTO_API int tamsecPad100DecFunc(tamsecPad* self, uint32_t* dataLength, const uint8_t* unit,
                                          uint32_t unitSize);

/* PKCS #7: n bytes of value n. */
TAMSEC_CRYPTO_API void tamsecPadNNNEncFunc(tamsecPad* self, uint8_t* unit, uint32_t unitSize, uint32_t dataLength);
TAMSEC_CRYPTO_API int tamsecPadNNNDecFunc(tamsecPad* self, uint32_t* dataLength, const uint8_t* unit,
                                          uint32_t unitSize);
/* A new padding object for padding mode 0 or 1 (free with xtor and tamsec_free); null for another mode or when
 * memory runs out. */
TAMSEC_CRYPTO_API tamsecPad* GetPad(uint32_t paddingMode);

/* ---- Filters and contexts ---------------------------------------------------------------------------------- */

typedef struct tamsecFilter tamsecFilter;

/* Results of process. */
#define TAMSEC_FILTER_FINISHED 1
#define TAMSEC_FILTER_OUTPUT_FULL 2
#define TAMSEC_FILTER_NEED_INPUT (-2)
#define TAMSEC_FILTER_BAD_PADDING 3
#define TAMSEC_FILTER_BAD_LENGTH 4

typedef struct tamsecFilterVTable {
    const void* pParent;                                                 /* 0 */
    void (*xtor)(tamsecFilter* self);                                    /* 1 */
    void (*setBuf)(tamsecFilter* self, tamsecByteBuf* out, tamsecByteBuf* in); /* 2 */
    int32_t (*process)(tamsecFilter* self);                              /* 3: a status above */
    int (*ifin)(tamsecFilter* self);                                     /* 4: marks the end of input; 1 */
} tamsecFilterVTable;

struct tamsecFilter {
    const tamsecFilterVTable* vtbl;
};

/* Encryption (Es) and decryption (Ds) filter over a block mode. */
typedef struct {
    const tamsecFilterVTable* vtbl;
    tamsecOpMode* pMode;
    tamsecPad* pPad; /* null for padding mode 2 */
    tamsecByteBuf* pIn;
    tamsecByteBuf* pOut;
    tamsecByteBuf stIntIn;  /* ring over pucIntIn */
    tamsecByteBuf stIntOut; /* ring over pucIntOut */
    uint32_t uiEnd;       /* 1 after ifin */
    uint32_t uiUnits;     /* units per run */
    uint8_t* pucIntIn;
    uint8_t* pucIntOut;
    uint32_t uiIntInSize;
    uint32_t uiIntOutSize;
} tamsecBlkCiphEs, tamsecBlkCiphDs;

typedef struct {
    const tamsecFilterVTable* vtbl;
    tamsecStreamCiph* pEngine;
    tamsecByteBuf* pIn;
    tamsecByteBuf* pOut;
    uint32_t uiEnd;
} tamsecStreamCiphCs;

typedef struct {
    const tamsecFilterVTable* vtbl;
    tamsecBlkCiph* pEngine;
    tamsecOpMode* pMode;
    tamsecPad* pPad;
    tamsecFilter* pFilter;
    uint32_t uiUnits;
} tamsecBlkCiphCtx;

typedef struct {
    const tamsecFilterVTable* vtbl;
    tamsecStreamCiph* pEngine;
    tamsecFilter* pFilter;
} tamsecStreamCiphCtx;

/* Method tables of the abstract filter, the block-cipher encryption and decryption filters, the stream-cipher
 * filter and the two contexts built on them. */
TAMSEC_CRYPTO_API extern const tamsecFilterVTable CP_tamsecFilterVTABLE;
TAMSEC_CRYPTO_API extern const tamsecFilterVTable CP_tamsecBlkCiphEsVTABLE;
TAMSEC_CRYPTO_API extern const tamsecFilterVTable CP_tamsecBlkCiphDsVTABLE;
TAMSEC_CRYPTO_API extern const tamsecFilterVTable CP_tamsecStreamCiphCsVTABLE;
TAMSEC_CRYPTO_API extern const tamsecFilterVTable CP_tamsecBlkCiphCtxVTABLE;
TAMSEC_CRYPTO_API extern const tamsecFilterVTable CP_tamsecStreamCiphCtxVTABLE;

/* ctor1 clears; setUp drops what is held, binds mode, padding (may be null) and units per run (at least 1) and
 * allocates the internal storages: 1, or -1 when memory runs out. */
TAMSEC_CRYPTO_API void tamsecBlkCiphEs_ctor1(tamsecBlkCiphEs* self);
TAMSEC_CRYPTO_API void tamsecBlkCiphDs_ctor1(tamsecBlkCiphDs* self);
TAMSEC_CRYPTO_API int tamsecBlkCiphEs_setUp(tamsecBlkCiphEs* self, tamsecOpMode* mode, tamsecPad* pad,
                                            uint32_t units);
TAMSEC_CRYPTO_API int tamsecBlkCiphDs_setUp(tamsecBlkCiphDs* self, tamsecOpMode* mode, tamsecPad* pad,
                                            uint32_t units);
TAMSEC_CRYPTO_API void tamsecStreamCiphCs_ctor1(tamsecStreamCiphCs* self);
TAMSEC_CRYPTO_API int tamsecStreamCiphCs_setUp(tamsecStreamCiphCs* self, tamsecStreamCiph* engine);

/* A context owns its parts; xtor destroys filter, padding, mode and engine, in that order. */
TAMSEC_CRYPTO_API void tamsecBlkCiphCtx_ctor(tamsecBlkCiphCtx* self);
TAMSEC_CRYPTO_API int tamsecBlkCiphCtx_setUp(tamsecBlkCiphCtx* self, tamsecBlkCiph* engine, tamsecOpMode* mode,
                                             tamsecPad* pad, tamsecFilter* filter, uint32_t units);
TAMSEC_CRYPTO_API tamsecBlkCiph* tamsecBlkCiphCtx_blkCiph(const tamsecBlkCiphCtx* self);
TAMSEC_CRYPTO_API tamsecOpMode* tamsecBlkCiphCtx_opMode(const tamsecBlkCiphCtx* self);
TAMSEC_CRYPTO_API tamsecPad* tamsecBlkCiphCtx_pad(const tamsecBlkCiphCtx* self);
TAMSEC_CRYPTO_API tamsecFilter* tamsecBlkCiphCtx_pFilter(const tamsecBlkCiphCtx* self);
TAMSEC_CRYPTO_API uint32_t tamsecBlkCiphCtx_intBufNumBlk(const tamsecBlkCiphCtx* self);
TAMSEC_CRYPTO_API void tamsecStreamCiphCtx_ctor(tamsecStreamCiphCtx* self);
TAMSEC_CRYPTO_API int tamsecStreamCiphCtx_setUp(tamsecStreamCiphCtx* self, tamsecStreamCiph* engine,
                                                tamsecFilter* filter);

/* ---- Context creators -------------------------------------------------------------------------------------- */

/* Build mode, padding, filter and context on a keyed engine; 0, or 0x73010048 (nothing built survives; the
 * engine stays the caller's). On success the context owns the engine. The IV length has been checked by the
 * caller. */
TAMSEC_CRYPTO_API uint32_t ECB_enc_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode);
TAMSEC_CRYPTO_API uint32_t ECB_dec_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode);
TAMSEC_CRYPTO_API uint32_t CBC_enc_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode,
                                                 const uint8_t* iv, uint32_t ivLength);
TAMSEC_CRYPTO_API uint32_t CBC_dec_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode,
                                                 const uint8_t* iv, uint32_t ivLength);
TAMSEC_CRYPTO_API uint32_t CFB_enc_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode,
                                                 const uint8_t* iv, uint32_t ivLength);
TAMSEC_CRYPTO_API uint32_t CFB_dec_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode,
                                                 const uint8_t* iv, uint32_t ivLength);
TAMSEC_CRYPTO_API uint32_t OFB_enc_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode,
                                                 const uint8_t* iv, uint32_t ivLength);
TAMSEC_CRYPTO_API uint32_t OFB_dec_creat_CiphCtx(void** ctx, tamsecBlkCiph* engine, uint32_t paddingMode,
                                                 const uint8_t* iv, uint32_t ivLength);

#ifdef __cplusplus
}
#endif

#endif
