#ifndef KELTO_OS_TIME_H
#define KELTO_OS_TIME_H
/*
 * OS adapter clocks, calendar, shared memory and memory mapping.
 * Run time (time since the system started) comes from CLOCK_BOOTTIME; it is the clock for time-outs.
 */
#include <stdint.h>
#include <sys/time.h>
#include <sys/types.h>
#include <time.h>

#include "kelto_os_base.h"

KELTO_OS_BEGIN_DECLS

/* ---- Clocks ---- */

/* Wall-clock milliseconds since 1970; 0 when the clock lies before 1970. */
KELTO_OS_API uint64_t ZORP_GetSystemTime(void);
/* Wall-clock seconds since 1970. */
KELTO_OS_API uint32_t ZORP_GetSysTimeSec(void);
/* Wall-clock seconds since 1970; when out is not null it also receives the UTC broken-down time. */
KELTO_OS_API uint32_t ZORP_GetTime(struct tm* out);
/* gettimeofday; 0 (and nothing done) for a null time pointer. */
KELTO_OS_API int ZORP_GetTimeOfDay(struct timeval* time, struct timezone* zone);
/* Milliseconds since the system started, cut to 32 bits (wraps after about 49.7 days); 0 when unreadable. */
KELTO_OS_API uint32_t ZORP_GetSysRunTime(void);
/* Seconds since the system started; 0 when unreadable. */
KELTO_OS_API uint32_t ZORP_GetSysRunTimeSec(void);
/* Minutes west of Greenwich of the local time zone's standard time. */
KELTO_OS_API int ZORP_GetTimezone(void);
/* Sets the kernel's time zone (minutes west), leaving the clock as it is; 0, or -1 (errno) when refused. */
KELTO_OS_API int ZORP_SetTimezone(int minutesWest);
/* Sets the system clock from a record as callers fill it (month from 1, full year): -1 when it fails
 * YOX_IsSysTimeValid or the clock cannot be set, else 0. */
KELTO_OS_API int ZORP_SetSysTime(const struct tm* time);

/* ---- Calendar ---- */

/* Broken-down local or UTC time. WARNING: static storage shared by the process. Null for null. */
KELTO_OS_API struct tm* ZORP_LocalTime(const time_t* seconds);
KELTO_OS_API struct tm* ZORP_GmTime(const time_t* seconds);

/* Reentrant forms: 0, or -1 for a null argument or a failure. */
KELTO_OS_API int ZORP_LocalTime_S(struct tm* out, const time_t* seconds);
KELTO_OS_API int ZORP_GmTime_S(struct tm* out, const time_t* seconds);
/* mktime; 0 for null. */
KELTO_OS_API time_t ZORP_MkTime(struct tm* time);

/* asctime / ctime text. WARNING: static storage shared by the process. Null for null. */
KELTO_OS_API char* ZORP_AscTime(const struct tm* time);
KELTO_OS_API char* ZORP_CTime(const time_t* seconds);

/* Reentrant forms into a buffer of at least 26 bytes: 0, or -1 for a null argument or a failure. */
KELTO_OS_API int ZORP_AscTime_S(const struct tm* time, char* buffer);
KELTO_OS_API int ZORP_CTime_S(const time_t* seconds, char* buffer);
/* strftime; 0 when buffer or time is null or the format null or empty. */
KELTO_OS_API size_t ZORP_StrFtime(char* buffer, size_t size, const char* format, const struct tm* time);
/* random. */
KELTO_OS_API long ZORP_Random(void);

/* ---- Shared memory and mapping ---- */

/* ftok; -1 for a null path. */
KELTO_OS_API key_t ZORP_Ftok(const char* path, int id);

/* System V shared memory is not offered: -1 (ZORP_ShmAt: null). */
KELTO_OS_API int ZORP_ShmGet(key_t key, size_t size, int flags);
KELTO_OS_API void* ZORP_ShmAt(int id, const void* address, int flags);
KELTO_OS_API int ZORP_ShmDt(const void* address);
KELTO_OS_API int ZORP_ShmCtl(int id, int command, void* buffer);
/* shm_open; -1 for a null name. */
KELTO_OS_API int ZORP_ShmOpen(const char* name, int flags, uint32_t mode);
/* -1 for null; else shm_unlink. */
KELTO_OS_API int ZORP_ShmUnLink(const char* name);

/* mmap (MAP_FAILED on failure). */
KELTO_OS_API void* ZORP_MMap(void* address, size_t length, int protection, int flags, int descriptor, off_t offset);
KELTO_OS_API void* ZORP_MMapWin(void* address, size_t length, int protection, int flags, int descriptor, off_t offset);

/* -1 for a null address; else munmap. */
KELTO_OS_API int ZORP_MUnMap(void* address, size_t length);
KELTO_OS_API int ZORP_MUnMapWin(void* address, size_t length);

KELTO_OS_END_DECLS

#endif
