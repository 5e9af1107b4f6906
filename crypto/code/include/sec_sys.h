#ifndef TAMSEC_SEC_SYS_H
#define TAMSEC_SEC_SYS_H
/*
 * The crypto library's runtime: the multithread switch of the error machinery, the per-thread record tree,
 * memory wiping and byte helpers, the tick timer, the object-model root, system time, version and debug switch.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "tamsec_osal.h"

#ifndef TAMSEC_CRYPTO_API
#define TAMSEC_CRYPTO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Multithread switch ------------------------------------------------------------------------------------ */

/* Lock types of TAMSEC_lock_handler. */
#define TAMSEC_LOCK_READ 1
#define TAMSEC_LOCK_WRITE 2
#define TAMSEC_LOCK_RELEASE 3

/* Turns on locking of the error machinery (reference counted); -1 when the lock cannot be created. Start-up only:
 * takes no lock itself. */
TAMSEC_CRYPTO_API int TAMSEC_enable_multithread(void);
/* Undoes one TAMSEC_enable_multithread; the last one destroys the lock. Without a prior enable: nothing. */
TAMSEC_CRYPTO_API void TAMSEC_free_multithread(void);
/* Takes (TAMSEC_LOCK_READ, TAMSEC_LOCK_WRITE) or releases (TAMSEC_LOCK_RELEASE) locks[index]; the caller keeps
 * index below count. A null array or another type does nothing; a failing lock call is logged and swallowed. */
TAMSEC_CRYPTO_API void TAMSEC_lock_handler(TAMSEC_RWLOCK_HANDLE* locks, int count, int type, int index);

/* ---- Per-thread record tree -------------------------------------------------------------------------------- */

#define TAMSEC_ERR_STACK_SIZE 40

/* One thread's error ring, a node of a height-balanced tree keyed by thread id. */
typedef struct TAMSEC_ERR_STACK_NODE_S {
    int32_t iHeight;   /* a leaf has 1 */
    uintptr_t ulThreadId;
    struct TAMSEC_ERR_STACK_NODE_S* pstRight; /* greater or equal ids */
    struct TAMSEC_ERR_STACK_NODE_S* pstLeft;  /* smaller ids */
    int32_t iTop;           /* newest slot, -1 when empty */
    int32_t iClearSuppress; /* while non-zero TAMSEC_clear_error leaves the ring alone */
    uint32_t auiErrCode[TAMSEC_ERR_STACK_SIZE];
} TAMSEC_ERR_STACK_NODE_S;

/* Inserts a record for threadId (firstError in slot 0 when non-zero) and returns the new root. When allocation
 * fails *allocFailed is set to 1 and the tree is returned unchanged. Duplicates are not refused. */
TAMSEC_CRYPTO_API TAMSEC_ERR_STACK_NODE_S* TAMSEC_insert_thread_stack(TAMSEC_ERR_STACK_NODE_S* root,
                                                                      uintptr_t threadId, uint32_t firstError,
                                                                      int* allocFailed);
/* The record of threadId, or null. */
TAMSEC_CRYPTO_API TAMSEC_ERR_STACK_NODE_S* TAMSEC_search_thread_stack(TAMSEC_ERR_STACK_NODE_S* root,
                                                                      uintptr_t threadId);
/* Removes and frees the record of threadId if present; returns the new root. */
TAMSEC_CRYPTO_API TAMSEC_ERR_STACK_NODE_S* TAMSEC_delete_thread_stack(TAMSEC_ERR_STACK_NODE_S* root,
                                                                      uintptr_t threadId);
/* Frees every record. */
TAMSEC_CRYPTO_API void TAMSEC_delete_tree(TAMSEC_ERR_STACK_NODE_S* root);

/* ---- Memory and bytes -------------------------------------------------------------------------------------- */

/* Overwrites buffer with a data-dependent pattern that the optimiser cannot remove. */
TAMSEC_CRYPTO_API void tamsec_cleanseData(void* buffer, size_t length);
/* dest[i] = a[i] ^ b[i]; dest may equal a or b. No pointer may be null. */
TAMSEC_CRYPTO_API void tamsec_memxor(uint8_t* dest, const uint8_t* a, const uint8_t* b, size_t length);
/* Rotates buffer left by rotate bytes in place; rotate must not exceed size. */
TAMSEC_CRYPTO_API void tamsec_memrotate(uint8_t* buffer, size_t size, size_t rotate);
/* count x size zeroed bytes (free with tamsec_free); null when the product is 0, above 32 bits, or memory is short. */
TAMSEC_CRYPTO_API void* SEC_memCalloc(uint32_t count, uint32_t size);

/* ---- Files, time, version and debug switch ----------------------------------------------------------------- */

/* tamsec_fopen: the opened stream or null. */
TAMSEC_CRYPTO_API FILE* SEC_vfsFopen(const char* path, const char* mode);
/* The current UTC time into *date: 0, 0x73010021 for null, 0x73010007 (reported) when the clock fails. */
TAMSEC_CRYPTO_API uint32_t SEC_GetSysTime(SEC_DATETIME_S* date);

/* The library's version text (static), and that text printed on the standard output. */
TAMSEC_CRYPTO_API const char* SEC_getCryptoVersion(void);
TAMSEC_CRYPTO_API void SEC_displayCryptoVersion(void);

/* 0 or 1; 1 also sets the log level to DBG. Above 1 reports 0x73010032 and changes nothing. */
TAMSEC_CRYPTO_API void SEC_setDebugSwitch(uint32_t value);
TAMSEC_CRYPTO_API uint32_t SEC_getDebugSwitch(void);
TAMSEC_CRYPTO_API void SEC_showDebugSwitch(void);

/* ---- Tick timer -------------------------------------------------------------------------------------------- */

typedef struct {
    uint64_t ulTimeOutSec;
    uint64_t ulStartTick;
    uint64_t ulTimeOutTicks;
} tamsecTimer;

/* Zeroes the timer; 0. */
TAMSEC_CRYPTO_API int tamsecTimer_ctor(tamsecTimer* timer);
TAMSEC_CRYPTO_API void tamsecTimer_setTimerTime(tamsecTimer* timer, uint64_t seconds);
TAMSEC_CRYPTO_API void tamsecTimer_setTimerTime2(tamsecTimer* timer, uint64_t ticks);
/* 1 when started, 0 (logged) when the tick cannot be read. */
TAMSEC_CRYPTO_API int tamsecTimer_startTimer(tamsecTimer* timer);
/* Sets *expired to 1 when more than the time-out has passed, else 0; returns 1, or 0 (logged, *expired untouched)
 * when the tick cannot be read. */
TAMSEC_CRYPTO_API int tamsecTimer_isTimerExpired(tamsecTimer* timer, int* expired);

/* ---- Object root ------------------------------------------------------------------------------------------- */

/* The body of every abstract method slot: stops the process. */
TAMSEC_CRYPTO_API void Object_abstract(void);
/* 1 when classTable is the object's method table or one of its parents (slot 0 of each table), else 0. */
TAMSEC_CRYPTO_API int Object_isKindOf__(const void* object, const void* classTable);

#ifdef __cplusplus
}
#endif

#endif
