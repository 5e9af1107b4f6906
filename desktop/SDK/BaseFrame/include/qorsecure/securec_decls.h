/*
 * Declarations of the bounded memory, string and formatted functions.
 * WARNING: no include guard on purpose: securec.h includes this at global scope with C linkage and
 * qorsecure.h inside the scope qor, so one translation unit may see both. Include those headers, not this one.
 *
 * Result codes: 0 success, 22 a null pointer, 34 a capacity of 0 or above the limit (or a count above it, or a
 * destination too small), 54 overlapping source and destination. Byte capacities run from 1 to 0x7FFFFFFF,
 * wide capacities (in characters) from 1 to 0x3FFFFFFF.
 * On an error memcpy_s/wmemcpy_s/memmove_s zero-fill the whole destination, the string functions set its first
 * character to the terminator and memset_s fills up to the capacity; an invalid capacity or a null destination
 * leaves the destination untouched.
 */

/* Memory. */
VALLAC_API int memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
VALLAC_API int memset_s(void* dest, size_t destMax, int c, size_t count);
/* As memcpy_s, but the ranges may overlap. */
VALLAC_API int memmove_s(void* dest, size_t destMax, const void* src, size_t count);

/* As memcpy_s and memmove_s over wide characters; destMax and count in characters. */
VALLAC_API int wmemcpy_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count);
VALLAC_API int wmemmove_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count);

/* Strings: copies. */
VALLAC_API int strcpy_s(char* strDest, size_t destMax, const char* strSrc);
VALLAC_API int wcscpy_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc);

/* Copies at most count characters and always terminates; a count of 0 gives the empty string. */
VALLAC_API int strncpy_s(char* strDest, size_t destMax, const char* strSrc, size_t count);
VALLAC_API int wcsncpy_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc, size_t count);

/* Strings: appends. The destination must hold a terminator within destMax, else 22. */
VALLAC_API int strcat_s(char* strDest, size_t destMax, const char* strSrc);
VALLAC_API int wcscat_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc);

/* Appends at most count characters of strSrc and always terminates. */
VALLAC_API int strncat_s(char* strDest, size_t destMax, const char* strSrc, size_t count);
VALLAC_API int wcsncat_s(wchar_t* strDest, size_t destMax, const wchar_t* strSrc, size_t count);

/* Tokens: as strtok_r. Returns null at the end of the text or when strDelimit or context is null. */
VALLAC_API char* strtok_s(char* strToken, const char* strDelimit, char** context);
VALLAC_API wchar_t* wcstok_s(wchar_t* strToken, const wchar_t* strDelimit, wchar_t** context);

/* Formatted output: the count of characters written without the terminator, or -1 (destination cleared).
 * The library's own formatter: flags " #+-0", width and precision (also as *), sizes h, l (the platform's long),
 * ll and I64 (64-bit), I32, w; conversions d i u o x X p c C s S Z e E f g G. Exponents always have three digits.
 * %n, %a and any unknown conversion reject the whole format. %p prints the pointer's full width in upper-case
 * hexadecimal. In the wide forms %c and %s take wide arguments unless h is given, %C and %S 8-bit ones unless
 * l or w is given; 8-bit and wide text are converted through the LC_CTYPE locale.
 * WARNING: L changes nothing: %Lf takes a double, not a long double. */
VALLAC_API int sprintf_s(char* strDest, size_t destMax, const char* format, ...);
VALLAC_API int vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList);

/* Writes at most count characters. When count is below destMax and the text is longer, the first count
 * characters stay, terminated, and the result is -1; when count is at least destMax, a text that does not fit
 * clears the destination and gives -1. A count above 0x7FFFFFFE gives -1. */
VALLAC_API int snprintf_s(char* strDest, size_t destMax, size_t count, const char* format, ...);
VALLAC_API int vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList);

/* The wide forms of sprintf_s and vsprintf_s; destMax in characters. */
VALLAC_API int swprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, ...);
VALLAC_API int vswprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, va_list argList);

/* Formatted input: the count of fields assigned, or -1 when the input ended before any directive completed,
 * for null arguments, an empty input string, a null target pointer or a failed %-literal match (such as %%).
 * %c, %s and %[ take a capacity argument (unsigned int, in target elements) after their destination; a field
 * that does not fit empties the target and ends the scan without an error. Integer targets: int, h short,
 * hh char, l long, ll and I64 64-bit, p a pointer; floating targets: float, l or L double (not long double).
 * In the wide forms %c, %s and %[ fill wide targets unless h is given (%C and %S: 8-bit unless l or w).
 * The file forms leave a file positioned after the last character used; a UTF-8 byte-order mark at the
 * position where a scan starts is skipped. */
VALLAC_API int sscanf_s(const char* buffer, const char* format, ...);
VALLAC_API int vsscanf_s(const char* buffer, const char* format, va_list argList);
VALLAC_API int swscanf_s(const wchar_t* buffer, const wchar_t* format, ...);
VALLAC_API int vswscanf_s(const wchar_t* buffer, const wchar_t* format, va_list argList);
VALLAC_API int scanf_s(const char* format, ...);
VALLAC_API int vscanf_s(const char* format, va_list argList);
VALLAC_API int wscanf_s(const wchar_t* format, ...);
VALLAC_API int vwscanf_s(const wchar_t* format, va_list argList);
VALLAC_API int fscanf_s(FILE* stream, const char* format, ...);
VALLAC_API int vfscanf_s(FILE* stream, const char* format, va_list argList);
VALLAC_API int fwscanf_s(FILE* stream, const wchar_t* format, ...);
VALLAC_API int vfwscanf_s(FILE* stream, const wchar_t* format, va_list argList);
/* Reads one line from standard input without its newline; null on failure or when the line does not fit. */
VALLAC_API char* gets_s(char* buffer, size_t destMax);

/* The library's banner ("<name> 1.2") into buffer with strcpy_s rules, and 0x0102 into versionOut;
 * either pointer may be null. */
VALLAC_API void getQorVallacVersion(char* buffer, int bufferLength, unsigned short* versionOut);
