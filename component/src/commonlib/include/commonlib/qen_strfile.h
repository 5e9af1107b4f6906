#ifndef COMMONLIB_QEN_STRFILE_H
#define COMMONLIB_QEN_STRFILE_H
/*
 * The text sink: formatted text and bytes appended to a growable memory buffer or to a file. Calls that report
 * success return 1, failures 0. A sink belongs to one thread at a time.
 */
#include <stdint.h>

#ifndef COMMONLIB_API
#define COMMONLIB_API __attribute__((visibility("default")))
#endif

#define QEN_STRFILE_MEMORY 0U
#define QEN_STRFILE_FILE 1U

/* kind: QEN_STRFILE_MEMORY or QEN_STRFILE_FILE; length: characters written so far; handle: the memory buffer
 * (char*, a zero-terminated text of length characters) or the open FILE*; capacity: bytes of the memory buffer. */
typedef struct tagQEN_STRFILE_S {
    uint32_t kind;
    uint32_t length;
    void* handle;
    uint32_t capacity;
} QEN_STRFILE_S;

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Opening and closing ---- */

/* A new memory sink holding an empty text in a buffer of capacity bytes (0 means 1024); null when memory runs
 * out. */
COMMONLIB_API QEN_STRFILE_S* QEN_STRFILEOpen(uint32_t capacity);
/* A memory sink that takes over the heap string text (allocated with the OS adapter's allocator) as its text:
 * length its length, capacity 0. A later append moves the text into a buffer of its own first. Null for null. */
COMMONLIB_API QEN_STRFILE_S* QEN_STRFILEOpenEx(char* text);
/* A file sink on path opened for binary writing (the file is truncated); null when it cannot be opened. */
COMMONLIB_API QEN_STRFILE_S* QEN_STRFILEFOpen(const char* path);
/* File sink: closes the file. Memory sink: overwrites the text with zero bytes and releases the buffer. Then
 * releases the record. Null is ignored. */
COMMONLIB_API void QEN_STRFILEClose(QEN_STRFILE_S* sink);

/* ---- Appending ---- */

/* Appends formatted text (printf formats). A memory sink grows by 256 bytes at a time until the text fits.
 * Returns the number of characters appended; 0 for a null sink or format, a failed write, a format the formatter
 * refuses, or when memory runs out (the text stays as it was). */
COMMONLIB_API int QEN_STRFILEPrintf(QEN_STRFILE_S* sink, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
/* Appends count bytes. A memory sink never grows here: the bytes are copied only when room (capacity - length)
 * is greater than count, and no terminator is added. 1 on success, 0 on failure (null arguments, no room, a failed
 * write). A count of 0 succeeds. */
COMMONLIB_API int QEN_STRFILEWriteBin(QEN_STRFILE_S* sink, const void* bytes, uint32_t count);

/* ---- State ---- */

/* Memory sink: replaces the buffer with an empty one of capacity bytes (the old text is wiped and dropped); 1, or
 * 0 when memory runs out (then the sink has no buffer, length 0 and capacity 0). A file sink or null gives 1 and
 * changes nothing. */
COMMONLIB_API int QEN_STRFILEReSize(QEN_STRFILE_S* sink, uint32_t capacity);
/* The characters written so far; 0 for null. */
COMMONLIB_API uint32_t QEN_STRFILETell(const QEN_STRFILE_S* sink);
/* The text of a memory sink (owned by the sink); null for a file sink or null. */
COMMONLIB_API char* QEN_STRFILEBuffer(const QEN_STRFILE_S* sink);
/* File sink: flushes the file. Memory sink: empties the text (length 0) so the next text starts at the beginning.
 * 1 on success, 0 for null or a failed flush. */
COMMONLIB_API int QEN_STRFILEFlush(QEN_STRFILE_S* sink);

#ifdef __cplusplus
}
#endif

#endif
