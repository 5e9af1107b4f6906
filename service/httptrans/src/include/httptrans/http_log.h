#ifndef HTTPTRANS_HTTP_LOG_H
#define HTTPTRANS_HTTP_LOG_H
/*
 * The transport's own text log "kelto_http.log" in a folder the caller names, with one backup "kelto_http_1.log".
 * Until HTTP_LogInit every line is dropped. Any thread may log; lines never interleave and the file is flushed
 * after every line. The log's lock is the innermost lock of the transport: it is taken after the manager's lock,
 * never before it.
 */
#include <stdint.h>

#ifndef HTTPTRANS_API
#define HTTPTRANS_API __attribute__((visibility("default")))
#endif

/* Levels: 1 ERROR, 2 WARNING, 3 INFO, 4 DEBUG; a line is written when its level is at most the configured one. */
#define HTTP_LOG_ERROR 1U
#define HTTP_LOG_WARNING 2U
#define HTTP_LOG_INFO 3U
#define HTTP_LOG_DEBUG 4U

/* Results. */
#define HTTP_LOG_ERR_NULL_FOLDER 3U
#define HTTP_LOG_ERR_CREATE 12U
#define HTTP_LOG_ERR_NOT_OPEN 13U
#define HTTP_LOG_ERR_FOLDER_TOO_LONG 35U
#define HTTP_LOG_ERR_FOLDER_EMPTY 36U

/* A line with the caller's file, line and function. */
#define HTTP_LOG(level, ...) HTTP_LogPrint((level), __FILE__, __LINE__, __func__, __VA_ARGS__)

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the log: level 1 to 4 (another non-zero value becomes 1; 0 switches the log off), size in MiB (at most
 * 50; 0 rotates before every line), folder (at most 235 characters). A log already open is left as it is (0).
 * 0, or 3 null folder, 35 folder too long, 36 empty folder, 12 the file cannot be created. An existing file is
 * appended to after an empty line. */
HTTPTRANS_API uint32_t HTTP_LogInit(uint32_t level, uint32_t sizeMiB, const char* folder);
/* Writes one line (time, process and thread, level name, source file's base name, line and function, then the
 * message, CR LF), rotating the file first when it has reached the maximum size. 0 when written or filtered,
 * 13 no open file, a failed rotation or no local time, 12 the new file cannot be created. */
HTTPTRANS_API uint32_t HTTP_LogPrint(uint32_t level, const char* file, int line, const char* function,
                                     const char* format, ...) __attribute__((format(printf, 5, 6)));
/* Flushes the file. */
HTTPTRANS_API void HTTP_Flushlog(void);
/* Closes the file; the level becomes 0. Always 0. */
HTTPTRANS_API uint32_t HTTP_LogExit(void);

#ifdef __cplusplus
}
#endif

#endif
