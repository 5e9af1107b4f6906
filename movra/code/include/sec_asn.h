#ifndef TAMSEC_SEC_ASN_H
#define TAMSEC_SEC_ASN_H
/*
 * The PKI library's DER codec: value records of the primitive types, item templates that describe constructed
 * records, the generic driver (AllEncode, AllDecode, AllFree, AllDup), the expanding buffer with its tag and length
 * coders, and the stand-alone primitive coders and value helpers.
 *
 * Encoders return the number of bytes written, or SEC_ASN_ENCODE_FAILED (0x73010017). Decoders return 0, or
 * SEC_ASN_DECODE_FAILED (0x73010011), and add the bytes they consumed to their counter. A failed decode leaves no
 * allocation behind. Memory failures also push (55 << 16) | 1001 on the calling thread's PKI error ring.
 * Item records, templates and kind tables are read-only and may be shared by any number of threads; a value is
 * used by one thread at a time.
 */
#include <stddef.h>
#include <stdint.h>

#include "sec_bigint.h"
#include "sec_cid.h"
#include "sec_list.h"

#ifndef TAMSEC_MOVRA_API
#define TAMSEC_MOVRA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define SEC_ASN_ENCODE_FAILED 0x73010017U
#define SEC_ASN_DECODE_FAILED 0x73010011U
/* BDecLen's result for the indefinite form; BDecTag's for a read error. */
#define SEC_ASN_INDEFINITE_LEN 0xFFFFFFFFU
#define SEC_ASN_NO_TAG 0xFFFFFFFFU

/* ---- Value records ----------------------------------------------------------------------------------------- */

typedef int32_t SEC_AsnInt;
typedef uint8_t SEC_AsnBool; /* 0 or 1 */
typedef uint8_t SEC_AsnNull; /* never examined */

/* OCTET STRING, every character string and both time types. Decoded data is followed by one zero byte that the
 * length does not count. SEC_AsnOid_S (sec_cid.h) has the same layout. */
typedef struct {
    uint32_t uiLength;
    uint8_t* pucData;
} SEC_AsnOcts_S;

/* BIT STRING: bit 0 is the top bit of the first byte; uiDecodedLen is the content length of the last decode less
 * one (informational). */
typedef struct {
    uint32_t uiBitCount;
    uint8_t* pucData;
    uint32_t uiDecodedLen;
} SEC_AsnBits_S;

/* An OBJECT IDENTIFIER being built from arcs: the first arc and the list of the others from the second on. */
typedef struct SEC_OID_ARC_NODE_S {
    struct SEC_OID_ARC_NODE_S* pstNext;
    uint64_t ulArc;
} SEC_OID_ARC_NODE_S;

typedef struct {
    SEC_OID_ARC_NODE_S* pstSecond;
    uint64_t ulFirst;
} SEC_OID_ARCS_S;

/* ---- Expanding buffer -------------------------------------------------------------------------------------- */

/* One segment of a chain: written backwards from its block's end, read forwards. */
typedef struct ExpBuf {
    uint8_t* dataStart;
    uint8_t* dataEnd;
    uint8_t* readPos;
    struct ExpBuf* next; /* following segment in reading order */
    struct ExpBuf* prev; /* preceding segment in reading order (the newer one while writing backwards) */
    uint8_t* blockStart;
    uint8_t* blockEnd;
    uint32_t readError;  /* set by a read past the end of the data */
    uint32_t writeError; /* set by a failed write, and while the chain is in read mode */
} ExpBuf;

/* The codec's buffer: the expanding buffer's operations, each called with bufInfo, which points at seg. */
typedef struct GenBuf {
    uint8_t (*getByte)(void* handle);
    uint8_t* (*getSeg)(void* handle, uint32_t* length);
    uint32_t (*copy)(uint8_t* destination, void* handle, uint32_t length);
    void (*skip)(void* handle, uint32_t length);
    uint8_t (*peekByte)(void* handle);
    uint8_t* (*peekSeg)(void* handle, uint32_t* length);
    uint32_t (*peekCopy)(uint8_t* destination, void* handle, uint32_t length);
    void (*putByteRvs)(void* handle, uint8_t byte);
    void (*putSegRvs)(void* handle, const uint8_t* data, uint32_t length);
    uint32_t (*readError)(void* handle);
    uint32_t (*setWriteError)(void* handle, uint16_t value);
    uint32_t (*writeError)(void* handle);
    void (*resetInReadMode)(void* handle);
    uint32_t (*remBytes)(void* handle);
    void* bufInfo;
    ExpBuf* seg;
} GenBuf;

/* A new zeroed segment without block / with a zeroed 1024-byte block positioned for backwards writing; null after
 * pushing the memory error. */
TAMSEC_MOVRA_API ExpBuf* ExpBufAllocBuf(void);
TAMSEC_MOVRA_API ExpBuf* ExpBufAllocBufAndData(void);

/* Makes segment a read view of the caller's bytes (not copied, not freed); 0, or -1 for a null segment. */
TAMSEC_MOVRA_API int ExpBufInstallDataInBuf(ExpBuf* segment, uint8_t* data, uint32_t length);

/* Empties segment for backwards writing (read error set, write error clear). */
TAMSEC_MOVRA_API void ExpBufResetInWriteRvsMode(ExpBuf* segment);

/* Puts the handle's segment and every following one in read mode; the handle is left on the last segment. */
TAMSEC_MOVRA_API void ExpBufResetInReadMode(ExpBuf** handle);

/* The first segment (in reading order) of segment's chain; null for null. */
TAMSEC_MOVRA_API ExpBuf* ExpBufListFirstBuf(ExpBuf* segment);

/* Reading through a handle: the byte at the read position (0 and the read error set at the end of the data). */
TAMSEC_MOVRA_API uint8_t ExpBufGetByte(ExpBuf** handle);

/* Up to *length bytes within the current segment (*length cut to what it holds); null and 0 when none. */
TAMSEC_MOVRA_API uint8_t* ExpBufGetSeg(ExpBuf** handle, uint32_t* length);

/* Moves the handle to the chain's first segment, then copies up to length bytes; the count copied (read error
 * set when short). */
TAMSEC_MOVRA_API uint32_t ExpBufCopy(uint8_t* destination, ExpBuf** handle, uint32_t length);

/* Advances by length bytes (read error set when fewer remain). */
TAMSEC_MOVRA_API void ExpBufSkip(ExpBuf** handle, uint32_t length);

/* As the reading forms without advancing; a short peek copy sets no error. */
TAMSEC_MOVRA_API uint8_t ExpBufPeekByte(ExpBuf** handle);
TAMSEC_MOVRA_API uint8_t* ExpBufPeekSeg(ExpBuf** handle, uint32_t* length);
TAMSEC_MOVRA_API uint32_t ExpBufPeekCopy(uint8_t* destination, ExpBuf** handle, uint32_t length);

/* Writing backwards: the byte / the bytes (order kept) just before the data; new segments are linked in front.
 * Ignored while the write error is set; a failed allocation sets it. */
TAMSEC_MOVRA_API void ExpBufPutByteRvs(ExpBuf** handle, uint8_t byte);
TAMSEC_MOVRA_API void ExpBufPutSegRvs(ExpBuf** handle, const uint8_t* data, uint32_t length);

/* The current segment's flags (1 for a null handle). */
TAMSEC_MOVRA_API uint32_t ExpBufReadError(ExpBuf** handle);
TAMSEC_MOVRA_API uint32_t ExpBufWriteError(ExpBuf** handle);

/* Sets the current segment's write error to value; 0, or 0xFFFFFFFF for a null handle or segment. */
TAMSEC_MOVRA_API uint32_t ExpBufSetWriteError(ExpBuf** handle, uint16_t value);

/* Bytes between the read position and the current segment's data end. */
TAMSEC_MOVRA_API uint32_t ExpGetRemBytes(ExpBuf** handle);

/* Releases the segment record only / the record and its wiped block / every segment of the chain with its block.
 * Null is ignored. */
TAMSEC_MOVRA_API void ExpBufFreeBuf(ExpBuf* segment);
TAMSEC_MOVRA_API void ExpBufFreeBufAndData(ExpBuf* segment);
TAMSEC_MOVRA_API void ExpBufFreeBufAndDataList(ExpBuf* segment);

/* Binds genBuf to segment's chain. */
TAMSEC_MOVRA_API void PutExpBufInGenBuf(ExpBuf* segment, GenBuf* genBuf);

/* A new GenBuf (free with tamsec_free) bound to segment in *genBuf; null after pushing the memory error. */
TAMSEC_MOVRA_API void ExpBuftoGenBuf(ExpBuf* segment, GenBuf** genBuf);

/* A zeroed block (free with ASN_Free); null after pushing the memory error, also for size 0. */
TAMSEC_MOVRA_API void* ASN_Malloc(uint32_t size);
TAMSEC_MOVRA_API void ASN_Free(void* block);

/* ---- Tags and lengths -------------------------------------------------------------------------------------- */
/* A tag is held as a u32 with its encoded bytes left-aligned (first byte in bits 24 to 31). */

/* Writes the tag backwards: its size (1 to 5), or SEC_ASN_ENCODE_FAILED above 268,435,455. */
TAMSEC_MOVRA_API uint32_t DEncTag(GenBuf* buffer, uint8_t tagClass, uint8_t form, uint32_t tagNum);

/* Writes a minimal definite length backwards: its size (1 to 5), or SEC_ASN_ENCODE_FAILED for a null buffer. */
TAMSEC_MOVRA_API uint32_t BEncDefLen(GenBuf* buffer, uint32_t length);

/* Reads one tag (at most three bytes after the first); SEC_ASN_NO_TAG after a read error. */
TAMSEC_MOVRA_API uint32_t BDecTag(GenBuf* buffer, uint32_t* bytesDecoded);

/* The next tag without consuming it; 0 at the end of the data; SEC_ASN_NO_TAG after a read error. */
TAMSEC_MOVRA_API uint32_t BDecTagPeek(GenBuf* buffer);

/* A definite length within the remaining input and the size limit, SEC_ASN_INDEFINITE_LEN for 80, or
 * SEC_ASN_DECODE_FAILED. */
TAMSEC_MOVRA_API uint32_t BDecLen(GenBuf* buffer, uint32_t* bytesDecoded);

/* ---- Item templates ---------------------------------------------------------------------------------------- */

#define ASN_UNTAGGED 0
#define ASN_EXPLICIT 1
#define ASN_IMPLICIT 2
#define ASN_CONTENT_ONLY 0x40 /* tagMode bit of the synthetic top-level entry; also the option of the driver */

#define ASN_OPTIONAL 0x08
#define ASN_DEFAULT 0x10
#define ASN_ANY_BY_INT 0x20
#define ASN_ANY_BY_OID 0x40
#define ASN_POINTER 0x80
#define ASN_ZERO_ABSENT 0x100

typedef struct ASN_TEMPL_S ASN_TEMPL_S;

/* The three operations of a kind (see the file comment for results). For ANY entries value is the parent
 * record. */
typedef uint32_t (*ASN_ENCODE_FUNC)(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
typedef uint32_t (*ASN_DECODE_FUNC)(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                                    uint32_t depth);
typedef void (*ASN_FREE_FUNC)(void* value, const ASN_TEMPL_S* entry);

typedef struct {
    ASN_ENCODE_FUNC encode;
    ASN_DECODE_FUNC decode;
    ASN_FREE_FUNC free;
} ASN_FUNC_S;

/* One per ASN.1 type. templ: the fields, alternatives or the single element entry (ASN_TEMPL_S), or the map rows
 * of an ANY (ASN_ANY_MAP_S); null for primitives. size: the value record's size. */
typedef struct {
    const void* templ;
    const ASN_FUNC_S* funcs;
    uint8_t tagClass; /* 0x00, or 0x40 for an application-tagged CHOICE */
    uint8_t tagForm;  /* 0x00 primitive, 0x20 constructed */
    uint8_t tagNum;   /* universal tag number; 0 for CHOICE and ANY */
    uint8_t count;
    uint32_t size;
} ASN_ITEM_S;

/* One per field, alternative or list element. offset: of the field in the parent record (for a CHOICE
 * alternative: of its value or pointer in the CHOICE record; for ANY: of the pointer to the value); keyOffset
 * (ANY only): of the OBJECT IDENTIFIER or 32-bit integer that selects the type. */
struct ASN_TEMPL_S {
    const ASN_ITEM_S* item;
    uint32_t tagNum;
    uint16_t tagMode;
    uint16_t flags;
    uint32_t offset;
    uint32_t keyOffset;
    const void* deflt;
};

/* One row of an ANY DEFINED BY map: the key (an OID-table row or record whose first part is the OID, or the
 * integer) and the value type's entry. */
typedef struct {
    union {
        const SEC_AsnOid_S* oid;
        uintptr_t num;
    } key;
    const ASN_TEMPL_S* entry;
} ASN_ANY_MAP_S;

/* A CHOICE record begins with the alternative's position in its template. */
typedef struct {
    uint32_t choiceId;
} ASN_CHOICE_HEAD_S;

/* Kind tables (read-only data). */
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncSeq;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncSet;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncChoice;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncSeqOf;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncSetOf;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncAsnAny;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncOct;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnSafeFuncOct;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncBits;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncInt;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncEnum;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncBigInt;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncSignedBigInt;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncBool;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncNull;
TAMSEC_MOVRA_API extern const ASN_FUNC_S g_stAsnFuncAnyTlv;

/* Primitive items (universal tag in the name's comment); the octets items hold SEC_AsnOcts_S values. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemInt;          /* 2, SEC_AsnInt */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemEnum;         /* 10 written by the encoder, SEC_AsnInt */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemBigInt;       /* 2, SEC_BIGINT_S magnitude */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemSignedBigInt; /* 2, SEC_BIGINT_S two's complement */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemBool;         /* 1 */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemNull;         /* 5 */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemBits;         /* 3, SEC_AsnBits_S */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemOct;          /* 4 */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnSafeItemOct;      /* 4, wiped before release */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemOid;          /* 6 */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemUTF8Str;      /* 12, checked */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemNumeric;      /* 18, checked */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemPrintable;    /* 19, checked */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemTeleTex;      /* 20 */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemIA5Str;       /* 22, checked */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemUTCTime;      /* 23 */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemGenTime;      /* 24 */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemVisible;      /* 26, checked */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemUniversal;    /* 28 */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemBMPStr;       /* 30 */

/* The ANY target entry of NULL parameters (also used for the older HMAC identifiers). */
TAMSEC_MOVRA_API extern const ASN_TEMPL_S AsnNull_any_templ;

/* A value kept as it came: a SEC_AsnOcts_S holding one whole TLV (tag, length and contents), written back
 * unchanged. An ANY map row keyed by &g_stAsnAnyOtherKey with AsnAnyTlv_any_templ takes every identifier the
 * other rows do not name, so values of types this library does not know survive a decode and a re-encode. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S stAsnItemAnyTlv;
TAMSEC_MOVRA_API extern const ASN_TEMPL_S AsnAnyTlv_any_templ;
TAMSEC_MOVRA_API extern const SEC_AsnOid_S g_stAsnAnyOtherKey;

/* The parameters of a NULL kind that a decoded value carried no parameters for point here: such a value encodes
 * again without them. Never written or freed. */
TAMSEC_MOVRA_API extern const SEC_AsnNull g_stAsnNullAbsent;

/* Values of absent DEFAULT fields: INTEGER 0 and 1, BOOLEAN FALSE. */
TAMSEC_MOVRA_API extern const SEC_AsnInt g_iAsnIntDeflt0;
TAMSEC_MOVRA_API extern const SEC_AsnInt g_iAsnIntDeflt1;
TAMSEC_MOVRA_API extern const SEC_AsnBool g_cAsnBoolDefltFalse;

/* ---- Driver ------------------------------------------------------------------------------------------------ */

/* The DER encoding of value (a new buffer with one zero byte after the data; free with tamsec_free) and its
 * length in *length. option 0 is the ordinary call; ASN_CONTENT_ONLY (0x40) leaves out the value's own tag and
 * length. Null (and *length 0) on failure or for a null argument. */
TAMSEC_MOVRA_API uint8_t* AllEncode(void* value, uint32_t* length, const ASN_ITEM_S* item, uint32_t option);

/* A new value of item->size decoded from input (release with AllFree, then tamsec_free); *bytesDecoded the bytes
 * used (trailing bytes are not examined). With ASN_CONTENT_ONLY input holds the bare content. Null and
 * *bytesDecoded 0 on failure, for a null argument or an input longer than the decode size limit. */
TAMSEC_MOVRA_API void* AllDecode(const uint8_t* input, uint32_t length, uint32_t* bytesDecoded,
                                 const ASN_ITEM_S* item, uint32_t option);

/* Releases what value owns (not value's own block). Null value or item, or an item without free: nothing. */
TAMSEC_MOVRA_API void AllFree(void* value, const ASN_ITEM_S* item, uint32_t option);

/* A new independent copy (encoded and decoded again, DEFAULT fields filled); null on failure. */
TAMSEC_MOVRA_API void* AllDup(void* value, const ASN_ITEM_S* item, uint32_t option);

/* Reads the tag and length of an outer element and of its first inner element, stores their sizes in *inner and
 * *outer, and returns the inner content length; 0 when either is indefinite or does not decode. */
TAMSEC_MOVRA_API uint32_t DGetEncodeCertInfoBufLen(GenBuf* buffer, int32_t* inner, int32_t* outer);

/* The HMAC CID an older identifier names (six rows), else 0. */
TAMSEC_MOVRA_API SEC_CID SEC_getKDFAlgID_byOldOID(const SEC_AsnOid_S* oid);

/* The kind operations (reached through the kind tables; exported for object layers in other libraries). */
TAMSEC_MOVRA_API uint32_t DEncSeqSet(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API uint32_t DDecSeq(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                                  uint32_t depth);
TAMSEC_MOVRA_API uint32_t DDecSet(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                                  uint32_t depth);
TAMSEC_MOVRA_API void freeSeqSet(void* value, const ASN_TEMPL_S* entry);
TAMSEC_MOVRA_API uint32_t DEncChoice(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API uint32_t DDecChoice(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                                     uint32_t depth);
TAMSEC_MOVRA_API void FreeChoice(void* value, const ASN_TEMPL_S* entry);
TAMSEC_MOVRA_API uint32_t DEncSeqOf(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API uint32_t DEncSetOf(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API uint32_t DDecOf(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                                 uint32_t depth);
TAMSEC_MOVRA_API void FreeOf(void* value, const ASN_TEMPL_S* entry);
TAMSEC_MOVRA_API uint32_t DEncAsnAnyDef(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API uint32_t DDecAsnAnyDef(GenBuf* buffer, void* value, uint32_t* bytesDecoded,
                                        const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API void FreeAsnAnyDef(void* value, const ASN_TEMPL_S* entry);

/* 1 when tag starts the value of entry, else 0. */
TAMSEC_MOVRA_API int checkTag(uint32_t tag, const ASN_TEMPL_S* entry, uint32_t depth);

/* Fills absent DEFAULT pointer fields with copies of their defaults; fails (SEC_ASN_DECODE_FAILED) for a missing
 * mandatory pointer field or a failed copy. */
TAMSEC_MOVRA_API uint32_t setDefaults(void* value, const ASN_TEMPL_S* entry);

/* Primitive kind operations. */
TAMSEC_MOVRA_API uint32_t DEncInt(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API uint32_t DDecInt(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                                  uint32_t depth);
TAMSEC_MOVRA_API uint32_t DEncEnum(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API uint32_t DDecEnum(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                                   uint32_t depth);
TAMSEC_MOVRA_API void freeInt(void* value, const ASN_TEMPL_S* entry);
TAMSEC_MOVRA_API uint32_t DEncBigInt(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API uint32_t DDecBigInt(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                                     uint32_t depth);
TAMSEC_MOVRA_API uint32_t DEncSignedBigInt(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API uint32_t DDecSignedBigInt(GenBuf* buffer, void* value, uint32_t* bytesDecoded,
                                           const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API void freeBigInt(void* value, const ASN_TEMPL_S* entry);
TAMSEC_MOVRA_API uint32_t DEncBool(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API uint32_t DDecBool(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                                   uint32_t depth);
TAMSEC_MOVRA_API void freeBool(void* value, const ASN_TEMPL_S* entry);
TAMSEC_MOVRA_API uint32_t DEncNull(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API uint32_t DDecNull(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                                   uint32_t depth);
TAMSEC_MOVRA_API void freeNull(void* value, const ASN_TEMPL_S* entry);
TAMSEC_MOVRA_API uint32_t DEncAnyTlv(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API uint32_t DDecAnyTlv(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                                     uint32_t depth);
TAMSEC_MOVRA_API uint32_t DEncOct(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API uint32_t DDecOct(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                                  uint32_t depth);
TAMSEC_MOVRA_API void freeOct(void* value, const ASN_TEMPL_S* entry);
TAMSEC_MOVRA_API void freeSafeOct(void* value, const ASN_TEMPL_S* entry);
TAMSEC_MOVRA_API uint32_t DEncBits(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth);
TAMSEC_MOVRA_API uint32_t DDecBits(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                                   uint32_t depth);
TAMSEC_MOVRA_API void freeBits(void* value, const ASN_TEMPL_S* entry);

/* ---- Lists of the object layer ----------------------------------------------------------------------------- */

/* Empties list (no nodes, count 0) and records the element size. */
TAMSEC_MOVRA_API void AsnListInit(SEC_List_S* list, int32_t elementSize);

/* A new node after / before the current node, or at the head (also on an empty list), made current; the address
 * of its element slot for the caller to fill, or null (no current node for Add and Insert; no memory, reported
 * 0x73010048). */
TAMSEC_MOVRA_API void** AsnListAdd(SEC_List_S* list);
TAMSEC_MOVRA_API void** AsnListInsert(SEC_List_S* list);
TAMSEC_MOVRA_API void** AsnListPrepend(SEC_List_S* list);

/* Unlinks and frees the current node, not its element; the next node becomes current. */
TAMSEC_MOVRA_API void AsnListRemove(SEC_List_S* list);

/* A new list (free with AsnListFree) sharing list's elements in compare's order (compare gets pointers to two
 * element pointers), its current node the last; null for an empty list, one above the maximum sort count, or when
 * memory or the initialisation lock fails (reported). */
TAMSEC_MOVRA_API SEC_List_S* AsnListSort(SEC_List_S* list, SEC_LIST_SORT_FUNC compare);

/* ---- Stand-alone primitive coders (universal tags; content forms write or read the content only) ------------ */

/* INTEGER held in 32 bits: minimal two's complement content. */
TAMSEC_MOVRA_API uint32_t BEncAsnInt(GenBuf* buffer, SEC_AsnInt value);
TAMSEC_MOVRA_API uint32_t BEncAsnIntContent(GenBuf* buffer, SEC_AsnInt value);
TAMSEC_MOVRA_API uint32_t BDecAsnInt(GenBuf* buffer, SEC_AsnInt* value, uint32_t* bytesDecoded);

/* 1 to 4 content bytes, sign-extended; other lengths fail. */
TAMSEC_MOVRA_API uint32_t BDecAsnIntContent(GenBuf* buffer, uint32_t tag, uint32_t length, SEC_AsnInt* value,
                                            uint32_t* bytesDecoded);

/* Unsigned 32-bit INTEGER: 1 to 5 content bytes, a leading 00 where the top bit would be set. */
TAMSEC_MOVRA_API uint32_t BEncUAsnInt(GenBuf* buffer, uint32_t value);
TAMSEC_MOVRA_API uint32_t BDecUAsnInt(GenBuf* buffer, uint32_t* value, uint32_t* bytesDecoded);

/* ENUMERATED (tag 0A). */
TAMSEC_MOVRA_API uint32_t BEncAsnEnum(GenBuf* buffer, SEC_AsnInt value);
TAMSEC_MOVRA_API uint32_t BDecAsnEnum(GenBuf* buffer, SEC_AsnInt* value, uint32_t* bytesDecoded);

/* Unsigned big INTEGER (magnitude; a leading 00 added where needed; length 0 encodes 00; above 516 fails). */
TAMSEC_MOVRA_API uint32_t EncodeBigInt(GenBuf* buffer, const SEC_BIGINT_S* value);
TAMSEC_MOVRA_API uint32_t EncodeBigIntContent(GenBuf* buffer, const SEC_BIGINT_S* value);

/* Leading 00 bytes dropped; more than 516 significant bytes fail (PKI error 4001 pushed). */
TAMSEC_MOVRA_API uint32_t DecodeBigInt(GenBuf* buffer, SEC_BIGINT_S* value, uint32_t* bytesDecoded);
TAMSEC_MOVRA_API uint32_t DecodeBigIntContent(GenBuf* buffer, uint32_t tag, uint32_t length, SEC_BIGINT_S* value,
                                              uint32_t* bytesDecoded);

/* Signed big INTEGER: the record's 1 to 516 bytes as content (no tag, no length). */
TAMSEC_MOVRA_API uint32_t EncodeSignedBigInt(GenBuf* buffer, const SEC_BIGINT_S* value);

/* Keeps the sign byte of a positive number; more than 516 bytes fail. */
TAMSEC_MOVRA_API uint32_t DecodeSignedBigInt(GenBuf* buffer, SEC_BIGINT_S* value, uint32_t* bytesDecoded);
TAMSEC_MOVRA_API uint32_t DecodeSignedBigIntContent(GenBuf* buffer, uint32_t tag, uint32_t length,
                                                    SEC_BIGINT_S* value, uint32_t* bytesDecoded);

/* BOOLEAN: TRUE written FF; any non-zero byte decodes as TRUE (1); the length must be 1. */
TAMSEC_MOVRA_API uint32_t BEncAsnBool(GenBuf* buffer, SEC_AsnBool value);
TAMSEC_MOVRA_API uint32_t BDecAsnBool(GenBuf* buffer, SEC_AsnBool* value, uint32_t* bytesDecoded);

/* NULL: 05 00; the decoders require length 0. */
TAMSEC_MOVRA_API uint32_t BEncAsnNull(GenBuf* buffer);
TAMSEC_MOVRA_API uint32_t BDecAsnNull(GenBuf* buffer, uint32_t* bytesDecoded);
TAMSEC_MOVRA_API uint32_t BDecAsnNullContent(GenBuf* buffer, uint32_t tag, uint32_t length, uint32_t* bytesDecoded);

/* OCTET STRING (tag 04) / its bytes only; both fail when the buffer records a write error. */
TAMSEC_MOVRA_API uint32_t BEncAsnOcts(GenBuf* buffer, const SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API uint32_t BEncAsnOctsContent(GenBuf* buffer, const SEC_AsnOcts_S* value);

/* Tag 04 or constructed 24 / content of either form (tag tells which); value receives a new block. */
TAMSEC_MOVRA_API uint32_t BDecAsnOcts(GenBuf* buffer, SEC_AsnOcts_S* value, uint32_t* bytesDecoded);
TAMSEC_MOVRA_API uint32_t BDecAsnOctsContent(GenBuf* buffer, uint32_t tag, uint32_t length, SEC_AsnOcts_S* value,
                                             uint32_t* bytesDecoded, uint32_t depth);

/* Collects the segments of a constructed string of length (or SEC_ASN_INDEFINITE_LEN) on the process-wide
 * segment stack. WARNING: only under the initialisation lock, as BDecAsnOctsContent calls it. */
TAMSEC_MOVRA_API uint32_t FillOctetStringStk(GenBuf* buffer, uint32_t length, uint32_t* bytesDecoded,
                                             uint32_t depth);

/* OBJECT IDENTIFIER (tag 06); the decoders require a definite, non-zero length. */
TAMSEC_MOVRA_API uint32_t BEncAsnOid(GenBuf* buffer, const SEC_AsnOid_S* value);
TAMSEC_MOVRA_API uint32_t BDecAsnOid(GenBuf* buffer, SEC_AsnOid_S* value, uint32_t* bytesDecoded);
TAMSEC_MOVRA_API uint32_t BDecAsnOidContent(GenBuf* buffer, uint32_t tag, uint32_t length, SEC_AsnOid_S* value,
                                            uint32_t* bytesDecoded);

/* BIT STRING content: the unused-bit count, then the bytes. WARNING: the encoder clears unused bits of a string
 * of at most 8 bits and makes an all-zero string one zero bit, in the caller's value. */
TAMSEC_MOVRA_API uint32_t BEncAsnBitsContent(GenBuf* buffer, SEC_AsnBits_S* value);
TAMSEC_MOVRA_API uint32_t BDecAsnBitsContent(GenBuf* buffer, uint32_t tag, uint32_t length, SEC_AsnBits_S* value,
                                             uint32_t* bytesDecoded);

/* Content bytes the arcs need; 0 for fewer than two arcs or more than the object size limit of arcs. */
TAMSEC_MOVRA_API uint32_t EncodedOidLen(const SEC_OID_ARCS_S* arcs);

/* Writes the content bytes into oid's block (at least EncodedOidLen bytes) and sets its length. */
TAMSEC_MOVRA_API void BuildEncodedOid(const SEC_OID_ARCS_S* arcs, SEC_AsnOid_S* oid);

/* ---- Values (0, or 0x73010021 for a null argument unless said otherwise) ------------------------------------ */

/* Copies the integer. */
TAMSEC_MOVRA_API uint32_t SEC_cpyAsnInt(SEC_AsnInt* destination, const SEC_AsnInt* source);

/* New copies (free with tamsec_free); null on null or no memory. */
TAMSEC_MOVRA_API SEC_AsnInt* SEC_dupAsnInt(const SEC_AsnInt* source);
TAMSEC_MOVRA_API void FreeAsnInt(SEC_AsnInt* value);
TAMSEC_MOVRA_API uint32_t SEC_cpyAsnBool(SEC_AsnBool* destination, const SEC_AsnBool* source);
TAMSEC_MOVRA_API uint32_t SEC_cpyAsnNull(SEC_AsnNull* destination, const SEC_AsnNull* source);
TAMSEC_MOVRA_API SEC_AsnBool* SEC_dupAsnBool(const SEC_AsnBool* source);
TAMSEC_MOVRA_API SEC_AsnNull* SEC_dupAsnNull(const SEC_AsnNull* source);

/* A new SEC_AsnOcts_S holding a copy of the value bytes; null for length 0 or above 516, or no memory. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* SEC_BigIntToAsnOcts(const SEC_BIGINT_S* value);

/* A new zeroed SEC_BIGINT_S holding a copy; null for no data, above 516 bytes or no memory. */
TAMSEC_MOVRA_API SEC_BIGINT_S* SEC_AsnOctsToBigInt(const SEC_AsnOcts_S* value);

/* destination gets a new copy of source's bytes (source without data: empty destination, 0); 0x73010048 for data
 * of length 0 or no memory (destination then empty). WARNING: destination's old bytes are not released. */
TAMSEC_MOVRA_API uint32_t SEC_cpyAsnOcts(SEC_AsnOcts_S* destination, const SEC_AsnOcts_S* source);

/* A new value with a copy (empty for a source without data); null on null or no memory. */
TAMSEC_MOVRA_API SEC_AsnOcts_S* SEC_dupAsnOcts(const SEC_AsnOcts_S* source);

/* 0 when equal; 1 when either is null or the lengths differ; else the byte comparison. */
TAMSEC_MOVRA_API int SEC_cmpAsnOcts(const SEC_AsnOcts_S* a, const SEC_AsnOcts_S* b);

/* 1 when lengths and bytes are equal, else 0. */
TAMSEC_MOVRA_API int AsnOctsEquiv(const SEC_AsnOcts_S* a, const SEC_AsnOcts_S* b);

/* Releases the bytes and clears the pointer / releases the bytes and the value. Null is ignored. */
TAMSEC_MOVRA_API void FreeAsnOcts(SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API void SEC_freeAsnOcts(SEC_AsnOcts_S* value);

/* As the octets forms, for OBJECT IDENTIFIERs. */
TAMSEC_MOVRA_API uint32_t SEC_cpyAsnOid(SEC_AsnOid_S* destination, const SEC_AsnOid_S* source);
TAMSEC_MOVRA_API SEC_AsnOid_S* SEC_dupAsnOid(const SEC_AsnOid_S* source);
TAMSEC_MOVRA_API void SEC_freeAsnOid(SEC_AsnOid_S* value);

/* 1 when lengths and bytes are equal, else 0 (a record without data also reports 0x73010021). */
TAMSEC_MOVRA_API int SEC_compareOid(const SEC_AsnOid_S* a, const SEC_AsnOid_S* b);

/* Set, clear or read bit n; ignored (0 when read) at or beyond the bit count or without data. */
TAMSEC_MOVRA_API void SEC_SetAsnBit(SEC_AsnBits_S* bits, uint32_t n);
TAMSEC_MOVRA_API void SEC_ClrAsnBit(SEC_AsnBits_S* bits, uint32_t n);
TAMSEC_MOVRA_API int SEC_GetAsnBit(const SEC_AsnBits_S* bits, uint32_t n);

/* 1 when equal (the last byte compared in its significant bits only), else 0, also for null. */
TAMSEC_MOVRA_API int SEC_cmpAsnBits(const SEC_AsnBits_S* a, const SEC_AsnBits_S* b);

/* destination gets the count and a new copy of the bytes; 0x73010048 for no memory. */
TAMSEC_MOVRA_API uint32_t SEC_cpyAsnBits(SEC_AsnBits_S* destination, const SEC_AsnBits_S* source);

/* A new value with a copy (empty without data or bits); null on null or no memory. */
TAMSEC_MOVRA_API SEC_AsnBits_S* SEC_dupAsnBits(const SEC_AsnBits_S* source);

/* Releases the bytes / the bytes and the value. Null is ignored. */
TAMSEC_MOVRA_API void FreeAsnBits(SEC_AsnBits_S* value);
TAMSEC_MOVRA_API void SEC_freeAsnBits(SEC_AsnBits_S* value);

/* ---- Character checks of the checked string types (0 valid, -1 invalid; null or no data invalid) ----------- */

/* Letters, digits, space and ' ( ) + , - . / : = ? / bytes below 0x80 / digits and space. */
TAMSEC_MOVRA_API int SEC_chkPrintableString(const SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API int SEC_checkIA5String(const SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API int SEC_chkNumericString(const SEC_AsnOcts_S* value);

/* Bytes up to 0x7E except ESC; an empty value is valid. */
TAMSEC_MOVRA_API int chkVisibleString(const SEC_AsnOcts_S* value);

/* 1 when well-formed by the six UTF-8 lead-byte rows (empty is valid), else 0. */
TAMSEC_MOVRA_API int SEC_isValidUTF8String(const SEC_AsnOcts_S* value);

/* ---- Character strings and times ---------------------------------------------------------------------------- */

/* The string and time values are octets values. */
typedef SEC_AsnOcts_S SEC_PrintableString_S;
typedef SEC_AsnOcts_S SEC_IA5String_S;
typedef SEC_AsnOcts_S SEC_UTF8String_S;
typedef SEC_AsnOcts_S SEC_AsnBMPString_S;
typedef SEC_AsnOcts_S SEC_GeneralizedTime_S;
typedef SEC_AsnOcts_S SEC_UTCTime_S;

/* One 16-bit code unit of a zero-terminated wide string (characters up to U+FFFF). */
typedef uint16_t SEC_WCHAR;

/* Conversions to and from zero-terminated wide strings; the output is new (free with tamsec_free), and null after
 * any failure. UTF-8 bytes (zero-terminated) to wide: 0; -1 null argument or longer than the object size limit;
 * -2 no memory; -3 malformed sequence; -4 a character of four bytes or more. */
TAMSEC_MOVRA_API int SEC_cvtUTF8towchar(const uint8_t* utf8, SEC_WCHAR** wide);

/* A UTF8String value to wide: as SEC_cvtUTF8towchar; an empty value gives just the terminator; -1 for null
 * arguments, -2 for no memory. */
TAMSEC_MOVRA_API int SEC_cvtUTF8String2wchar(const SEC_UTF8String_S* value, SEC_WCHAR** wide);

/* Wide to UTF-8 (zero-terminated): 0; -1 null argument or longer than the object size limit; -2 no memory; -3 a
 * lone surrogate unit (D800 to DFFF). */
TAMSEC_MOVRA_API int SEC_cvtWchar2UTF8(const SEC_WCHAR* wide, uint8_t** utf8);

/* A BMPString (big-endian 16-bit units) to wide: 0; -1 null argument or no memory; -2 odd length. */
TAMSEC_MOVRA_API int SEC_cvtBMPString2wchar(const SEC_AsnBMPString_S* value, SEC_WCHAR** wide);

/* A UniversalString (big-endian 32-bit characters) to wide: 0; -1 null argument, no data or longer than the
 * object size limit; -2 length not a multiple of 4; -4 no memory; -5 a character above U+FFFF. */
TAMSEC_MOVRA_API int SEC_cvtUniversalString2wchar(const SEC_AsnOcts_S* value, SEC_WCHAR** wide);

/* YYYYMMDDHHMMSSZ / YYMMDDHHMMSSZ (YY below 50 is 20YY) to a new record (free with tamsec_free); null for another
 * form (reported 0x73010026) or a date the family's date comparison refuses (reported 0x73010007). */
TAMSEC_MOVRA_API SEC_DATETIME_S* SEC_GenTimeToDateTime(const SEC_GeneralizedTime_S* value);
TAMSEC_MOVRA_API SEC_DATETIME_S* SEC_UTCTimeToDateTime(const SEC_UTCTime_S* value);

/* A new 15-byte GeneralizedTime (year below 10000) / 13-byte UTCTime (years 1950 to 2049) text, no terminating
 * zero stored (free with SEC_freeGeneralizedTime / SEC_freeUTCTime); null (reported 0x73010007) for a date outside
 * or one the date comparison refuses. WARNING: SEC_DateTimeToUTCTime zeroes the record's 16-bit field. */
TAMSEC_MOVRA_API SEC_GeneralizedTime_S* SEC_DateTimeToGenTime(const SEC_DATETIME_S* date);
TAMSEC_MOVRA_API SEC_UTCTime_S* SEC_DateTimeToUTCTime(SEC_DATETIME_S* date);

/* 1 equal, 2 first earlier, 3 first later, *difference (may be null) first minus second in seconds; 0 when either
 * is null or does not convert. */
TAMSEC_MOVRA_API int SEC_compareGenTime(const SEC_GeneralizedTime_S* first, const SEC_GeneralizedTime_S* second,
                                        int32_t* difference);

/* As SEC_cpyAsnOcts and SEC_dupAsnOcts. */
TAMSEC_MOVRA_API uint32_t SEC_cpyGenTime(SEC_GeneralizedTime_S* destination, const SEC_GeneralizedTime_S* source);
TAMSEC_MOVRA_API SEC_GeneralizedTime_S* SEC_dupGenTime(const SEC_GeneralizedTime_S* source);

/* Release the bytes and the value (SEC_freeAsnOcts). Null is ignored. */
TAMSEC_MOVRA_API void SEC_freeUTF8String(SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API void SEC_freeBMPString(SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API void SEC_freeUniversalString(SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API void SEC_freePrintableString(SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API void SEC_freeIA5String(SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API void SEC_freeNumericString(SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API void SEC_freeVisibleString(SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API void SEC_freeTeletexString(SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API void SEC_freeGeneralizedTime(SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API void SEC_freeUTCTime(SEC_AsnOcts_S* value);

/* Stand-alone coders of the remaining string types and the times (universal tag; the decoders take the primitive
 * or constructed form and give value a new block). Only the PrintableString pair checks its characters. */
TAMSEC_MOVRA_API uint32_t BEncPrintableString(GenBuf* buffer, const SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API uint32_t BDecPrintableString(GenBuf* buffer, SEC_AsnOcts_S* value, uint32_t* bytesDecoded);
TAMSEC_MOVRA_API uint32_t BEncTeletexString(GenBuf* buffer, const SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API uint32_t BDecTeletexString(GenBuf* buffer, SEC_AsnOcts_S* value, uint32_t* bytesDecoded);
TAMSEC_MOVRA_API uint32_t BEncVideotexString(GenBuf* buffer, const SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API uint32_t BDecVideotexString(GenBuf* buffer, SEC_AsnOcts_S* value, uint32_t* bytesDecoded);
TAMSEC_MOVRA_API uint32_t BEncUTCTime(GenBuf* buffer, const SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API uint32_t BDecUTCTime(GenBuf* buffer, SEC_AsnOcts_S* value, uint32_t* bytesDecoded);
TAMSEC_MOVRA_API uint32_t BEncGeneralizedTime(GenBuf* buffer, const SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API uint32_t BDecGeneralizedTime(GenBuf* buffer, SEC_AsnOcts_S* value, uint32_t* bytesDecoded);
TAMSEC_MOVRA_API uint32_t BEncGraphicString(GenBuf* buffer, const SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API uint32_t BDecGraphicString(GenBuf* buffer, SEC_AsnOcts_S* value, uint32_t* bytesDecoded);
TAMSEC_MOVRA_API uint32_t BEncISO646String(GenBuf* buffer, const SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API uint32_t BDecISO646String(GenBuf* buffer, SEC_AsnOcts_S* value, uint32_t* bytesDecoded);
TAMSEC_MOVRA_API uint32_t BEncGeneralString(GenBuf* buffer, const SEC_AsnOcts_S* value);
TAMSEC_MOVRA_API uint32_t BDecGeneralString(GenBuf* buffer, SEC_AsnOcts_S* value, uint32_t* bytesDecoded);

#ifdef __cplusplus
}
#endif

#endif
