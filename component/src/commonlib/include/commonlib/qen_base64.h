#ifndef COMMONLIB_QEN_BASE64_H
#define COMMONLIB_QEN_BASE64_H
/*
 * Base64 coding with the standard alphabet (A-Z, a-z, 0-9, "+", "/", "=" padding), by the system's one rule
 * (base64code). Encoding writes no line breaks; decoding also takes the URL-safe characters "-" and "_" (the access
 * server's key comes in them) and skips CR, LF and zero bytes.
 *
 * Results come from the OS adapter's allocator and are released with QEN_BASE64Free. No shared state: any thread.
 */
#ifndef COMMONLIB_API
#define COMMONLIB_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Encodes length bytes into a new zero-terminated text in *text and returns its length. A null input, a length of
 * 0 or less, or a failed allocation gives 0 with *text null. Nothing happens when text is null (0). */
COMMONLIB_API int QEN_BASE64Encode(const unsigned char* data, int length, char** text);

/* Decodes exactly length characters into a new buffer in *data (a zero byte follows the bytes) and returns the byte
 * count. A group of n values (2 to 4) gives n - 1 bytes; "=" pads the last group only. A null text, a length of 0
 * or less, a failed allocation, or a text that is not Base64 (a character outside the alphabet, "-", "_", CR, LF
 * and the zero byte; "=" before the last group's padding; a lone value at the end) gives 0 with *data null (the
 * whole text is refused). */
COMMONLIB_API int QEN_BASE64Decode(const char* text, int length, unsigned char** data);

/* Releases a result of the two calls above and sets the caller's pointer to null. result is the address of the
 * caller's pointer (a char** or unsigned char**); null, or a pointer that holds null, is ignored. */
COMMONLIB_API void QEN_BASE64Free(void* result);

#ifdef __cplusplus
}
#endif

#endif
