#ifndef TAMSEC_SEC_LOG_H
#define TAMSEC_SEC_LOG_H
/*
 * The security family's log: lines go to an application callback or, without one, to a log file filtered by a
 * level. WARNING: never pass keys, passwords or other secrets to these functions; lines are written as given.
 */
#include <stdint.h>
#include <stdio.h>

#ifndef TAMSEC_CRYPTO_API
#define TAMSEC_CRYPTO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define SEC_LOG_DISABLED 0
#define SEC_LOG_FATAL 1
#define SEC_LOG_ERROR 2
#define SEC_LOG_WARNING 3
#define SEC_LOG_INFO 4
#define SEC_LOG_DBG 5
#define SEC_LOG_TRC 6
#define SEC_LOG_ALL 7

/* Size of the one shared line buffer: no line is longer. */
#define SEC_LOG_LINE_MAX 2304

/* Receives every line (no level filter); its result becomes SEC_log's. Called with the log locks held: it must not
 * log through SEC_log. */
typedef int (*SEC_LOG_CB)(uint32_t level, const char* file, uint32_t line, const char* text);
/* Called with the log file when the counted size would pass the maximum. */
typedef void (*SEC_LOG_SIZE_CB)(FILE* file);

/* 0 when written or filtered out (and when no file or callback is set), -1 on failure; with a callback, its
 * result. A level above 7 gives -1. */
TAMSEC_CRYPTO_API int SEC_log(uint32_t level, const char* file, uint32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
/* A header, then length raw bytes of buffer; -1 for a null buffer or a zero length. */
TAMSEC_CRYPTO_API int SEC_logBuf(uint32_t level, const char* file, uint32_t line, const void* buffer,
                                 uint32_t length);
/* The default size handler: does nothing; 0. */
TAMSEC_CRYPTO_API int SEC_logNull(FILE* file);

/* Lines above this level are dropped. The plain form takes the initialisation lock first (nothing happens when
 * that fails); _int is for callers already holding it. */
TAMSEC_CRYPTO_API void SEC_setLogLevel(uint32_t level);
TAMSEC_CRYPTO_API void SEC_setLogLevel_int(uint32_t level);
/* The configured level, or -1 when the initialisation lock fails. */
TAMSEC_CRYPTO_API int SEC_getLogLevel(void);
/* As SEC_getLogLevel without the initialisation lock; 0 when the level lock fails. */
TAMSEC_CRYPTO_API uint32_t SEC_getLogLevel_int(void);
/* Null removes the callback. */
TAMSEC_CRYPTO_API void SEC_setLogCallback(SEC_LOG_CB callback);
/* Null removes the size handler. */
TAMSEC_CRYPTO_API void SEC_setLogSizeHandler(SEC_LOG_SIZE_CB handler);

/* The counted file size at which the size handler is called; 0xFFFFFFFF (no limit) until set. */
TAMSEC_CRYPTO_API void SEC_setLogMaxSize(uint32_t bytes);
TAMSEC_CRYPTO_API uint32_t SEC_getLogMaxSize(void);
/* Single-threaded set-up: opens path for appending as the log file; 0 or -1. */
TAMSEC_CRYPTO_API int SEC_setLogFile(const char* path);
/* Shared by several users: opens path for appending and sets the level; each success must be matched by one
 * SEC_closeLogFile_MTSafe, and the last one closes the file. 0 or -1. */
TAMSEC_CRYPTO_API int SEC_setLogFile_MTSafe(const char* path, uint32_t level);

/* Ends one SEC_setLogFile_MTSafe use; the last one closes the file. 0, or -1 when the initialisation lock fails. */
TAMSEC_CRYPTO_API int SEC_closeLogFile_MTSafe(void);

/* close: closes the log file now, whoever opened it. get: the file in use, or null. setLogFilePointer: logs into
 * an open file of the caller's from now on; SEC_closeLogFile would close it. No lock is taken. */
TAMSEC_CRYPTO_API void SEC_closeLogFile(void);
TAMSEC_CRYPTO_API FILE* SEC_getLogFile(void);
TAMSEC_CRYPTO_API void SEC_setLogFilePointer(FILE* file);
/* Create the log locks once; they live until the process ends. 0 or -1. */
TAMSEC_CRYPTO_API int SEC_initLogLock_int(void);

/* Create the log lock or the level lock under the initialisation lock: 0 or -1. */
TAMSEC_CRYPTO_API int SEC_initLogLock(void);
TAMSEC_CRYPTO_API int SEC_initLogLevelLock(void);
/* Destroy nothing: 0, or -1 when the initialisation lock fails. */
TAMSEC_CRYPTO_API int SEC_freeLogLock(void);

/* Nothing to destroy: the level form answers as SEC_freeLogLock, the _int form always 0. */
TAMSEC_CRYPTO_API int SEC_freeLogLevelLock(void);
TAMSEC_CRYPTO_API int SEC_freeLogLock_int(void);

/* ---- Binary log -------------------------------------------------------------------------------------------- */

typedef void (*TAMSEC_BINLOG_FIXLEN_FUNC)(uint32_t first, uint32_t level, uint32_t type, uint32_t d, uint32_t e,
                                          uint32_t f, uint32_t g, uint32_t h);
typedef void (*TAMSEC_BINLOG_VARLEN_FUNC)(uint32_t first, uint32_t level, uint32_t type, ...);

typedef struct {
    TAMSEC_BINLOG_FIXLEN_FUNC pfFixLenFunc;
    TAMSEC_BINLOG_VARLEN_FUNC pfVarLenFunc;
} TAMSEC_BINLOG_FUNC_S;

/* -1 when the record or either function is null. */
TAMSEC_CRYPTO_API int TAMSEC_BinLog_regLogFunc(const TAMSEC_BINLOG_FUNC_S* functions);

/* -1 for a level above 5; level 5 suppresses every record. */
TAMSEC_CRYPTO_API int TAMSEC_BinLog_setLogLevel(uint32_t level);
TAMSEC_CRYPTO_API uint32_t TAMSEC_BinLog_getLogLevel(void);

/* Each argument 0 or 1 enables record type 0x1, 0x10, 0x100; -1 (nothing changed) when any is above 1. */
TAMSEC_CRYPTO_API int TAMSEC_BinLog_setLogType(uint32_t a, uint32_t b, uint32_t c);
TAMSEC_CRYPTO_API int TAMSEC_BinLog_getLogType(uint32_t* a, uint32_t* b, uint32_t* c);

/* Forward a record that passes the level and type filter: 0; -1 when filtered out. The variable-length form
 * forwards its first three arguments and three more 32-bit values d, e, f. */
TAMSEC_CRYPTO_API int TAMSEC_BinLog_VarParamFunc(uint32_t first, uint32_t level, uint32_t type, ...);
TAMSEC_CRYPTO_API int TAMSEC_BinLog_FixParamFunc(uint32_t first, uint32_t level, uint32_t type, uint32_t d,
                                                 uint32_t e, uint32_t f, uint32_t g, uint32_t h);

#ifdef __cplusplus
}
#endif

#endif
