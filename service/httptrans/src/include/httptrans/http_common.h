#ifndef HTTPTRANS_HTTP_COMMON_H
#define HTTPTRANS_HTTP_COMMON_H
/*
 * Small shared functions of the HTTP transport: texts and memory, files and paths, URL splitting, IPv4 tests,
 * Base64, the response header list, recursive mutexes, worker threads and the transport state. They keep no state
 * of their own (the transport state aside) and may run on any thread.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifndef HTTPTRANS_API
#define HTTPTRANS_API __attribute__((visibility("default")))
#endif

/* A path holds at most 780 characters; path buffers are 781 bytes. */
#define MAX_PATH_MEM_LEN 780

/* Transport states. */
#define HTTP_SDK_STATE_IDLE 0U
#define HTTP_SDK_STATE_RUNNING 1U
#define HTTP_SDK_STATE_STOPPING 2U

/* Results of the mutex calls. */
#define HTTP_ERR_MUTEX_LOCK 17
#define HTTP_ERR_MUTEX_UNLOCK 18

/* One item of a response header list: name, value and the next item. Items and texts come from malloc and belong
 * to the list. */
typedef struct tagHTTP_HEAD_LIST_S {
    char* pcHeadType;
    char* pcHeadValue;
    struct tagHTTP_HEAD_LIST_S* pstNext;
} HTTP_HEAD_LIST_S;

/* A recursive mutex made by HTTP_MutexCreate. */
typedef void* HTTP_MUTEX_HANDLE;
/* A thread made by HTTP_ThreadCreate (the POSIX thread id). */
typedef void* HTTP_THREAD_HANDLE;
/* The routine of a worker thread. */
typedef void* (*HTTP_THREAD_ROUTINE)(void* argument);

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Transport state ---- */

/* The transport state: 0 not started, 1 running, 2 stopping (freed when the last request ends). */
HTTPTRANS_API uint32_t HTTP_GetSDKState(void);
/* Stores the transport state. */
HTTPTRANS_API void HTTP_SetSDKState(uint32_t state);

/* ---- Texts and memory ---- */

/* A malloc'ed copy of text (free with free), or null for null text or no memory (both logged). */
HTTPTRANS_API char* HTTP_strdup(const char* text);
/* A malloc'ed buffer of length + 1 bytes: the bytes and a NUL; null for null bytes or no memory. */
HTTPTRANS_API void* HTTP_memdup(const void* bytes, size_t length);

/* ---- Files and paths ---- */

/* 1 when the path exists, else 0 (null, a path of 781 characters or more, or missing). */
HTTPTRANS_API int HTTP_FileExists(const char* path);
/* 1 when the folder part of the path exists, else 0; a bare file name or a file directly under "/" gives 0. */
HTTPTRANS_API int HTTP_FilePathExists(const char* path);
/* Splits path at its last "/" or "\" ("\" read as "/") into folder and name (bounded copies, each buffer may be
 * null). Nothing is written for a null path or a size of 0, nor when the path has no separator and a folder buffer
 * is given. */
HTTPTRANS_API void HTTP_ParseFileName(const char* path, char* folder, size_t folderSize, char* name, size_t nameSize);
/* fopen. */
HTTPTRANS_API FILE* HTTP_FOpen(const char* path, const char* mode);
/* remove; a failure is logged. */
HTTPTRANS_API int HTTP_Remove(const char* path);

/* ---- URLs and addresses ---- */

/* Splits url into pointers into the same text: *start the URL, *host just after the first ":" followed by "//"
 * (the beginning when there is none), *path the first "/" at or after the host (the terminating NUL when there is
 * none, logged). The host is not terminated: it runs from *host to *path and keeps a port. Always 0; a null url
 * gives null pointers. Outputs may be null. */
HTTPTRANS_API int HTTP_ParseUrl(const char* url, const char** start, const char** host, const char** path);
/* 1 for a dotted IPv4 address (four numbers of at most 255, nothing after them), else 0. */
HTTPTRANS_API int HTTP_IsIpV4Address(const char* text);

/* ---- Base64 (standard alphabet; nothing in the system calls these) ---- */

/* The character of the value's low six bits. */
HTTPTRANS_API char HTTP_Base2Char(uint8_t value);
/* 0 to 63, or 64 for a character outside the alphabet. */
HTTPTRANS_API uint8_t HTTP_Char2Base(char character);
/* 4 * ceil(count / 3) + 1 (the text with its NUL); 0 for null bytes or a count of 0. */
HTTPTRANS_API size_t HTTP_GetEncodeBase64Length(const uint8_t* bytes, size_t count);
/* The decoded length plus 1 ((L / 4) * 3 + 1, less one for each of up to two final "="); the text length in
 * *textLength. 0 for a null text or out argument or an empty text. */
HTTPTRANS_API size_t HTTP_GetDecodeBase64Length(const char* text, size_t* textLength);
/* The encode length; encodes (NUL-terminated) only when out is non-null and outSize at least that length. With
 * null bytes or a count of 0 the result is 0 and only the NUL is written (when out is given). */
HTTPTRANS_API size_t HTTP_Base64Encode(char* out, size_t outSize, const uint8_t* bytes, size_t count);
/* The decode length; decodes only when out is non-null and outSize at least that length, by the system's one Base64
 * rule (base64code): blanks, tabs and line breaks between characters are skipped, a NUL follows the bytes. A text
 * that is not Base64 (a character outside the alphabet, misplaced padding, a lone last character) gives 0 and an
 * empty text in out. */
HTTPTRANS_API size_t HTTP_Base64Decode(uint8_t* out, size_t outSize, const char* text);

/* ---- Header list ---- */

/* Appends an item with copies of name and value; returns the list's head (the new item for an empty list), or
 * null when an allocation failed (the list is then unchanged). */
HTTPTRANS_API HTTP_HEAD_LIST_S* HTTP_HeadlistAppend(HTTP_HEAD_LIST_S* list, const char* name, const char* value);
/* Frees every item and its texts; null is ignored. */
HTTPTRANS_API void HTTP_HeadlistFreeAll(HTTP_HEAD_LIST_S* list);

/* ---- Mutexes ---- */

/* A new recursive mutex, or null. */
HTTPTRANS_API HTTP_MUTEX_HANDLE HTTP_MutexCreate(void);
/* Destroys the mutex and frees it when the destruction succeeds (a held mutex is kept); null is ignored. */
HTTPTRANS_API void HTTP_MutexFree(HTTP_MUTEX_HANDLE mutex);
/* 0, or 17 for null or a failed lock. */
HTTPTRANS_API int HTTP_MutexLock(HTTP_MUTEX_HANDLE mutex);
/* 0, or 18 for null or a failed unlock. */
HTTPTRANS_API int HTTP_MutexUnlock(HTTP_MUTEX_HANDLE mutex);

/* ---- Threads and time ---- */

/* A new thread running routine(argument); null when it cannot be started (logged). */
HTTPTRANS_API HTTP_THREAD_HANDLE HTTP_ThreadCreate(HTTP_THREAD_ROUTINE routine, void* argument);
/* Detaches the thread; a null pointer is ignored. */
HTTPTRANS_API void HTTP_ThreadCloseHandle(HTTP_THREAD_HANDLE* thread);
/* Writes the local time "YYYY-MM-DD hh:mm:ss.mmm" (bounded, NUL-terminated) when size is non-zero. */
HTTPTRANS_API void http_GetCurTime(char* buffer, size_t size);
/* 1. */
HTTPTRANS_API int HTTP_GetTrue(void);

#ifdef __cplusplus
}
#endif

#endif
