#ifndef TAMSEC_SEC_COMMON_H
#define TAMSEC_SEC_COMMON_H
/*
 * Common helpers of the security family: process-wide limits, dates, whole DER files, Base64, the circular byte
 * buffer and buffer cursors, integer-to-octet conversion and the PKI component's version.
 */
#include <stddef.h>
#include <stdint.h>

#include "tamsec_osal.h"

#ifndef TAMSEC_CRYPTO_API
#define TAMSEC_CRYPTO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Limits and switches (setters: 0, or -1 and nothing changed) ------------------------------------------- */

/* Flips strict checking and returns the new value (0 off, 1 on). */
TAMSEC_CRYPTO_API uint32_t SEC_toggleStrictCheck(void);
TAMSEC_CRYPTO_API uint32_t SEC_isStrictCheckEnable(void);

/* 1,048,576 to 67,108,864 (default 10,485,760). */
TAMSEC_CRYPTO_API int SEC_setMaxMovraBuffSize(uint32_t size);
TAMSEC_CRYPTO_API uint32_t SEC_getMaxMovraBuffSize(void);

/* 67,108,864 to 536,870,912 (default 524,288,000). */
TAMSEC_CRYPTO_API int SEC_setMaxASNBuffSize(uint32_t size);
TAMSEC_CRYPTO_API uint32_t SEC_getMaxASNBuffSize(void);

/* 10 to 4,095 (default 100). */
TAMSEC_CRYPTO_API int SEC_setMaxStackDepth(uint32_t depth);
TAMSEC_CRYPTO_API uint32_t SEC_getMaxStackDepth(void);
/* 1 to 536,870,910 (default 268,435,456): the largest file SEC_readDERCodeFromFile reads. */
TAMSEC_CRYPTO_API int SEC_setMaxReadFileSize(uint32_t size);
/* 65 to 536,870,912 (default 536,870,912): the largest output buffer of SEC_encodeBase64. */
TAMSEC_CRYPTO_API int SEC_setEnocdeBase64MaxSize(uint32_t size);

/* ---- Dates ------------------------------------------------------------------------------------------------- */

/* A new record with the current UTC time (free with tamsec_free), or null. */
TAMSEC_CRYPTO_API SEC_DATETIME_S* SEC_sysTime(void);

/* 1 equal, 2 first earlier, 3 first later, 0 on error (reported 0x73010021 unless a date is null); *difference
 * (may be null) receives first minus second in seconds. */
TAMSEC_CRYPTO_API int SEC_compareDates(const SEC_DATETIME_S* first, const SEC_DATETIME_S* second, int32_t* difference);
TAMSEC_CRYPTO_API int SEC_compareDates_ex(const SEC_DATETIME_S* first, const SEC_DATETIME_S* second,
                                          int64_t* difference);

/* ---- DER files --------------------------------------------------------------------------------------------- */

/* Writes the bytes to path ("wb"); the count written, or 0 (reported 0x7301001B open, 0x7301001D write). */
TAMSEC_CRYPTO_API uint32_t SEC_saveDERCodeToFile(const uint8_t* data, uint32_t length, const char* path);
/* Reads the whole file into a new buffer (*buffer; two zero bytes follow the data; free with tamsec_free); the
 * length, or 0 with *buffer null (reported 0x7301001B open, 0x73010028 size, 0x7301001C read). */
TAMSEC_CRYPTO_API uint32_t SEC_readDERCodeFromFile(uint8_t** buffer, const char* path);

/* ---- Base64 ------------------------------------------------------------------------------------------------ */

/* One line of text with padding, zero-terminated (free with tamsec_free); null for no data or too much. */
TAMSEC_CRYPTO_API char* SEC_encodeBase64(const uint8_t* data, uint32_t length);
/* The decoded bytes (free with tamsec_free) and their count in *length, by the system's one Base64 rule
 * (base64code): CR, LF and blanks between characters are skipped, and, as a PEM body ends at its END line, decoding
 * ends at the first group that does not begin with a Base64 character and after the padding. Null on a broken
 * group (a character outside the alphabet inside it, padding that is not whole, a lone last character; reported
 * 0x73010023, *length untouched) or when nothing was decoded (reported 0x730A0003, *length 0). */
TAMSEC_CRYPTO_API uint8_t* SEC_decodeBase64(const char* text, uint32_t* length);

/* ---- Version ----------------------------------------------------------------------------------------------- */

/* The library's version text (static, never freed); also logged at DEBUG. */
TAMSEC_CRYPTO_API const char* SEC_getMovraVersion(void);
/* Prints "\r\nMovra version is <version>\r\n" on the standard output. */
TAMSEC_CRYPTO_API void SEC_displayMovraVersion(void);

/* ---- Circular byte buffer and cursors ---------------------------------------------------------------------- */
/* WARNING: a violated invariant or precondition stops the process; no ordinary input reaches one. */

typedef struct {
    uint8_t* pucStorage;
    size_t uiSize;
    size_t uiOffset; /* where the data begins; below uiSize */
    size_t uiLength; /* data bytes; at most uiSize; the data may wrap */
} tamsecByteBuf;

/* Both take over storage (not copied, not freed) holding length data bytes from offset on, wrapping at size. */
TAMSEC_CRYPTO_API void tamsecByteBuf_ctor2(tamsecByteBuf* buffer, uint8_t* storage, size_t size, size_t offset,
                                           size_t length);
TAMSEC_CRYPTO_API void tamsecByteBuf_set(tamsecByteBuf* buffer, uint8_t* storage, size_t size, size_t offset,
                                         size_t length);
/* The readable bytes that lie in one piece. */
TAMSEC_CRYPTO_API void tamsecByteBuf_data(const tamsecByteBuf* buffer, uint8_t** address, size_t* length);
/* The writable bytes that lie in one piece. */
TAMSEC_CRYPTO_API void tamsecByteBuf_room(const tamsecByteBuf* buffer, uint8_t** address, size_t* length);

/* Data bytes and free bytes in all (wrapped included). */
TAMSEC_CRYPTO_API size_t tamsecByteBuf_dlen(const tamsecByteBuf* buffer);
TAMSEC_CRYPTO_API size_t tamsecByteBuf_rlen(const tamsecByteBuf* buffer);
/* Consumes n bytes from the front (n at most the data length). */
TAMSEC_CRYPTO_API void tamsecByteBuf_take(tamsecByteBuf* buffer, size_t n);
/* Marks n bytes written into the room as data (n + data length at most the size). */
TAMSEC_CRYPTO_API void tamsecByteBuf_give(tamsecByteBuf* buffer, size_t n);

/* 1 when there is no data, or no room; else 0. */
TAMSEC_CRYPTO_API int tamsecByteBuf_emp(const tamsecByteBuf* buffer);
TAMSEC_CRYPTO_API int tamsecByteBuf_ful(const tamsecByteBuf* buffer);

typedef struct {
    uint8_t* pucAddr;
    size_t uiSize;
} tamsecOByteBufInd;

typedef struct {
    const uint8_t* pucAddr;
    size_t uiSize;
} tamsecIByteBufInd;

/* Cursors over a flat area: ctor sets the area, addr and size give what is left, advance moves past n bytes (n at
 * most what is left). */
TAMSEC_CRYPTO_API void tamsecOByteBufInd_ctor(tamsecOByteBufInd* cursor, uint8_t* address, size_t size);
TAMSEC_CRYPTO_API uint8_t* tamsecOByteBufInd_addr(const tamsecOByteBufInd* cursor);
TAMSEC_CRYPTO_API size_t tamsecOByteBufInd_size(const tamsecOByteBufInd* cursor);
TAMSEC_CRYPTO_API void tamsecOByteBufInd_advance(tamsecOByteBufInd* cursor, size_t n);
TAMSEC_CRYPTO_API void tamsecIByteBufInd_ctor(tamsecIByteBufInd* cursor, const uint8_t* address, size_t size);
TAMSEC_CRYPTO_API const uint8_t* tamsecIByteBufInd_addr(const tamsecIByteBufInd* cursor);
TAMSEC_CRYPTO_API size_t tamsecIByteBufInd_size(const tamsecIByteBufInd* cursor);
TAMSEC_CRYPTO_API void tamsecIByteBufInd_advance(tamsecIByteBufInd* cursor, size_t n);

/* ---- Integers ---------------------------------------------------------------------------------------------- */

/* value as a big-endian integer of exactly length bytes; the value must fit. */
TAMSEC_CRYPTO_API void uLong_I2OSP(uint8_t* out, uint32_t length, uint64_t value);
TAMSEC_CRYPTO_API uint16_t tamsec_bswap(uint16_t value);

#ifdef __cplusplus
}
#endif

#endif
