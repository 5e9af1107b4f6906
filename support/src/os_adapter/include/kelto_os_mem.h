#ifndef KELTO_OS_MEM_H
#define KELTO_OS_MEM_H
/*
 * OS adapter basics: memory with the caller's origin, the thread's last error, the operation-history ring,
 * string helpers, UTF-8 / wide / locale conversions and the kelto_ forms of the bounded functions.
 */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

#include "kelto_os_base.h"

KELTO_OS_BEGIN_DECLS

/* ---- Memory ----
 * line and file name the caller's source position; they are accepted and not used. */

/* malloc; null on failure. */
KELTO_OS_API void* ZORP_MemMallocD(size_t size, int line, const char* file);
/* malloc, then every byte set to fill; null on failure. */
KELTO_OS_API void* ZORP_MemMallocS(size_t size, unsigned char fill, int line, const char* file);
/* free; null is allowed. */
KELTO_OS_API void ZORP_MemFreeD(void* ptr, int line, const char* file);
/* Frees *pptr and sets it to null; a null pptr does nothing. */
KELTO_OS_API void ZORP_MemFreeSetNullD(void** pptr, int line, const char* file);
/* Aligned allocation is not offered: always null. */
KELTO_OS_API void* ZORP_MemAlignD(void);
/* memcmp. */
KELTO_OS_API int ZORP_MemCmp(const void* a, const void* b, size_t length);

#define ZORP_MemMalloc(size) ZORP_MemMallocD((size), __LINE__, __FILE__)
#define ZORP_MemFree(ptr) ZORP_MemFreeD((ptr), __LINE__, __FILE__)

/* ---- Errors ---- */

/* The calling thread's errno. */
KELTO_OS_API int ZORP_GetLastErr(void);
/* Sets the calling thread's errno. */
KELTO_OS_API void ZORP_SetLastErr(int error);
/* errno as well: sockets report through errno here. */
KELTO_OS_API int ZORP_GetLastSocketErr(void);
/* The system's text for error (strerror). WARNING: static storage of the system library. */
KELTO_OS_API char* ZORP_StrError(int error);
/* Writes the text for error into buffer (XSI strerror_r); 0, or the system's error number
 * (22 for a null buffer or size 0, 34 when the text was cut to fit). */
KELTO_OS_API int ZORP_StrError_S(char* buffer, size_t size, int error);

/* ---- Operation history: one process-wide ring of 512 records ---- */

#define ZORP_OPERATE_HISTORY_NUM 512
#define ZORP_OPERATE_NONE 0 /* free slot, skipped by the dump */
#define ZORP_OPERATE_CREATETM 1
#define ZORP_OPERATE_DELETETM 2

/* Exactly 52 bytes; supplied by the caller and copied as a block. */
typedef struct tagZORP_OPERATE_REC_S {
    uint32_t operation; /* ZORP_OPERATE_*; other values print as "undefined" */
    uint32_t time;      /* in units of 10 ms */
    uint32_t threadId;
    char threadName[32]; /* zero-terminated */
    uint32_t param1;
    uint32_t param2;
} ZORP_OPERATE_REC_S;

/* Clears the ring and its counter; 0. */
KELTO_OS_API int ZORP_InitOperateHistory(void);
/* Copies one record into the next slot, wrapping after 512. A null record does nothing.
 * WARNING: no lock; concurrent adds may overwrite one another. */
KELTO_OS_API void ZORP_AddOperateRec(const ZORP_OPERATE_REC_S* record);
/* Writes the ring as text, newest first, into buffer (at most size - 1 characters and a terminator);
 * the result carries no information (0). */
KELTO_OS_API int ZORP_DumpOperateHistory(char* buffer, size_t size);

/* ---- String helpers: thin calls of the C library (only ZORP_StrLen checks its argument) ---- */

/* strlen; 0 for null. */
KELTO_OS_API size_t ZORP_StrLen(const char* s);
KELTO_OS_API int ZORP_StrCmp(const char* a, const char* b);
KELTO_OS_API int ZORP_StrNCmp(const char* a, const char* b, size_t n);
KELTO_OS_API int ZORP_StriCmp(const char* a, const char* b);
KELTO_OS_API int ZORP_StriNCmp(const char* a, const char* b, size_t n);
KELTO_OS_API char* ZORP_StrStr(const char* haystack, const char* needle);
KELTO_OS_API char* ZORP_StrChr(const char* s, int c);
KELTO_OS_API char* ZORP_StrrChr(const char* s, int c);
/* strdup: the copy is freed with ZORP_MemFreeD. */
KELTO_OS_API char* ZORP_StrDup(const char* s);

/* strtol and strtoul, unchecked. */
KELTO_OS_API long ZORP_Strtol(const char* s, char** end, int base);
KELTO_OS_API unsigned long ZORP_Strtoul(const char* s, char** end, int base);

/* atoi and atof, unchecked. */
KELTO_OS_API int ZORP_StrToInt(const char* s);
KELTO_OS_API float ZORP_StrToFloat(const char* s);

/* tolower and toupper: c is an unsigned char value or EOF. */
KELTO_OS_API int ZORP_CharToLower(int c);
KELTO_OS_API int ZORP_CharToUpper(int c);

/* Convert s in place and return it; null gives null. */
KELTO_OS_API char* ZORP_StrToUper(char* s);
KELTO_OS_API char* ZORP_StrToLower(char* s);
/* Signed decimal text of value into buffer, which must hold 12 bytes; returns buffer. */
KELTO_OS_API char* ZORP_IntToStr(int value, char* buffer);
/* value as "%f" into at most 11 bytes of buffer; a longer text leaves buffer empty; returns buffer. */
KELTO_OS_API char* ZORP_FloatToStr(char* buffer, float value);
/* value in base 16, 8 or otherwise 10 into min(size, 12) bytes; the length, or -1 when size is 0 or
 * the text does not fit. */
KELTO_OS_API int ZORP_Ultostr(char* buffer, size_t size, uint32_t value, int base);
/* strtol in base 0 into *out; 0 when at least one digit was read and the value fits 32 bits, else 1
 * (errno then 0). Null s or out gives 1. */
KELTO_OS_API int ZORP_StrToInt32(const char* s, int32_t* out);
/* A new string of s and the strings after it; the list ends at a null pointer or at the first empty
 * string. Null when memory runs out. Freed with ZORP_MemFreeD. */
KELTO_OS_API char* ZORP_StrConcat(const char* s, ...);
/* kelto_strtok_s. */
KELTO_OS_API char* ZORP_StrTok_S(char* token, const char* delimiters, char** context);

/* ---- Character sets ----
 * Every function returning a string returns a new zero-terminated block owned by the caller and freed with
 * KELTO_StrMemFree; null for a null argument or a failed allocation. */

/* Validating UTF-8 decoder: broken, over-long or unknown sequences skip one byte and decoding goes on. */
KELTO_OS_API wchar_t* KELTO_Utf8ToUnicodeW(const char* utf8);
/* As KELTO_Utf8ToUnicodeW, but each decoded code value is written as its non-zero bytes, low byte first. */
KELTO_OS_API char* KELTO_Utf8ToUnicodeA(const char* utf8);
/* UTF-8 encoding of wide text (1 to 6 bytes per code point). */
KELTO_OS_API char* KELTO_UnicodeToUtf8(const wchar_t* wide);
/* Wide text to the locale's multibyte encoding; null when a character has no form there.
 * WARNING: sets the process's LC_CTYPE to the environment's locale (setlocale with ""). */
KELTO_OS_API char* KELTO_UnicodeToLocale(const wchar_t* wide);
/* Locale text to wide text; null when the text is invalid there. WARNING: sets LC_CTYPE as above. */
KELTO_OS_API wchar_t* KELTO_LocaleToUnicodeW(const char* text);
/* Locale text to UTF-8 (through wide text). WARNING: sets LC_CTYPE as above. */
KELTO_OS_API char* KELTO_LocaleToUtf8(const char* text);
/* UTF-8 to locale text (through wide text). WARNING: sets LC_CTYPE as above. */
KELTO_OS_API char* KELTO_Utf8ToLocale(const char* utf8);
/* Frees a string returned by the functions above; null is allowed. */
KELTO_OS_API void KELTO_StrMemFree(void* s);
/* Cuts UTF-8 text copied into a fixed buffer at a character boundary: 0 when a zero byte lies within capacity
 * (nothing changed); otherwise the character that covers the last byte is replaced by the terminator and the
 * result is 1. A null buffer or capacity 0 gives 1. */
KELTO_OS_API int KELTO_Utf8Check(char* buffer, size_t capacity);

/* Simple helpers, without validation of continuation bytes. */
/* Decodes one character (1 to 6 bytes by its lead byte) into *out and returns its byte length; 0 for null
 * arguments or when a zero byte cuts the sequence short. A stray byte decodes as its own value. */
KELTO_OS_API int utf8_to_unicode(const char* text, wchar_t* out);
/* Encodes one code point at out and returns the position after it; null for a null out. */
KELTO_OS_API char* unicode_to_utf8(wchar_t code, char* out);
/* Upper bound of the wide characters of utf8 (0 for null). */
KELTO_OS_API int get_unicode_strlen(const char* utf8);
/* Byte length of the UTF-8 form of wide (0 for null). */
KELTO_OS_API int get_utf8_strlen(const wchar_t* wide);

/* A new zero-terminated converted copy (free with ZORP_MemFreeD); null for null or when memory runs out. */
KELTO_OS_API wchar_t* utf8Str_to_unicodeStr(const char* utf8);
KELTO_OS_API char* unicodeStr_to_utf8Str(const wchar_t* wide);

/* ---- Bounded functions ----
 * Pass their arguments unchanged to the member of libvallac without the kelto_ prefix and return its result. */
KELTO_OS_API int kelto_memset_s(void* dest, size_t destMax, int c, size_t count);
KELTO_OS_API int kelto_memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
KELTO_OS_API int kelto_wmemcpy_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count);
KELTO_OS_API int kelto_memmove_s(void* dest, size_t destMax, const void* src, size_t count);
KELTO_OS_API int kelto_wmemmove_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count);
KELTO_OS_API int kelto_strcpy_s(char* strDest, size_t destMax, const char* strSrc);
KELTO_OS_API int kelto_wcscpy_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc);
KELTO_OS_API int kelto_strncpy_s(char* strDest, size_t destMax, const char* strSrc, size_t count);
KELTO_OS_API int kelto_wcsncpy_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc, size_t count);
KELTO_OS_API int kelto_strcat_s(char* strDest, size_t destMax, const char* strSrc);
KELTO_OS_API int kelto_wcscat_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc);
KELTO_OS_API int kelto_strncat_s(char* strDest, size_t destMax, const char* strSrc, size_t count);
KELTO_OS_API int kelto_wcsncat_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc, size_t count);
KELTO_OS_API char* kelto_strtok_s(char* strToken, const char* strDelimit, char** context);
KELTO_OS_API wchar_t* kelto_wcstok_s(wchar_t* strToken, const wchar_t* strDelimit, wchar_t** context);
KELTO_OS_API void kelto_getQorVallacVersion(char* buffer, int bufferLength, unsigned short* versionOut);

/* Formatted output and input: the variadic forms collect their arguments and call the list form. */
KELTO_OS_API int kelto_sprintf_s(char* strDest, size_t destMax, const char* format, ...);
KELTO_OS_API int kelto_swprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, ...);
KELTO_OS_API int kelto_vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList);
KELTO_OS_API int kelto_vswprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, va_list argList);
KELTO_OS_API int kelto_snprintf_s(char* strDest, size_t destMax, size_t count, const char* format, ...);
KELTO_OS_API int kelto_vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList);
KELTO_OS_API int kelto_scanf_s(const char* format, ...);
KELTO_OS_API int kelto_wscanf_s(const wchar_t* format, ...);
KELTO_OS_API int kelto_vscanf_s(const char* format, va_list argList);
KELTO_OS_API int kelto_vwscanf_s(const wchar_t* format, va_list argList);
KELTO_OS_API int kelto_fscanf_s(FILE* stream, const char* format, ...);
KELTO_OS_API int kelto_fwscanf_s(FILE* stream, const wchar_t* format, ...);
KELTO_OS_API int kelto_vfscanf_s(FILE* stream, const char* format, va_list argList);
KELTO_OS_API int kelto_vfwscanf_s(FILE* stream, const wchar_t* format, va_list argList);
KELTO_OS_API int kelto_sscanf_s(const char* buffer, const char* format, ...);
KELTO_OS_API int kelto_swscanf_s(const wchar_t* buffer, const wchar_t* format, ...);
KELTO_OS_API int kelto_vsscanf_s(const char* buffer, const char* format, va_list argList);
KELTO_OS_API int kelto_vswscanf_s(const wchar_t* buffer, const wchar_t* format, va_list argList);
KELTO_OS_API char* kelto_gets_s(char* buffer, size_t destMax);

/* Kept for compatibility: the same as the forms without the suffix. */
KELTO_OS_API int kelto_sprintf_s_forLLT(char* strDest, size_t destMax, const char* format, ...);
KELTO_OS_API int kelto_swprintf_s_forLLT(wchar_t* strDest, size_t destMax, const wchar_t* format, ...);
KELTO_OS_API int kelto_snprintf_s_forLLT(char* strDest, size_t destMax, size_t count, const char* format, ...);
KELTO_OS_API int kelto_scanf_s_forLLT(const char* format, ...);
KELTO_OS_API int kelto_wscanf_s_forLLT(const wchar_t* format, ...);
KELTO_OS_API int kelto_fscanf_s_forLLT(FILE* stream, const char* format, ...);
KELTO_OS_API int kelto_fwscanf_s_forLLT(FILE* stream, const wchar_t* format, ...);
KELTO_OS_API int kelto_sscanf_s_forLLT(const char* buffer, const char* format, ...);
KELTO_OS_API int kelto_swscanf_s_forLLT(const wchar_t* buffer, const wchar_t* format, ...);

/* The adapter's own: source (up to its terminator, at most sourceLength characters) converted into buffer.
 * 22 when bufferSize or sourceLength is 0 or a pointer is null; 34 (buffer[0] cleared) when bufferSize is
 * below the length + 1; else 0. */
KELTO_OS_API int kelto_strToLower_s(char* buffer, size_t bufferSize, const char* source, size_t sourceLength);
KELTO_OS_API int kelto_strToUpper_s(char* buffer, size_t bufferSize, const char* source, size_t sourceLength);

KELTO_OS_END_DECLS

#endif
