#ifndef KELTO_OS_TIMER_H
#define KELTO_OS_TIMER_H
/*
 * OS adapter timers: one timer thread per process, waking on a 10 ms grid, runs every relative and absolute
 * timer callback. It starts with the first timer creation or ZORP_StartTimerTask.
 *
 * Start, stop and free requests from any thread (a timer callback included) are queued and carried out on the
 * timer thread at its next pass, before it processes the next ticks: a timer may still fire once after a stop
 * returned (the stop's done callback marks the moment the stop was carried out). After ZORP_FreeRelTimer or
 * ZORP_FreeAbsTimer returned the handle is invalid and the callback is not started again.
 * Callbacks must return quickly: one that takes more than 100 ms is reported to the debug-trace function.
 */
#include <pthread.h>
#include <stdint.h>
#include <time.h>

#include "kelto_os_base.h"

KELTO_OS_BEGIN_DECLS

/* A timer callback (and a stop's done callback): runs on the timer thread with the argument given at start. */
typedef void (*ZORP_TIMER_PROC_FUNC)(void* argument);
/* Receives the timer service's diagnostic texts. */
typedef void (*ZORP_TIMER_TRACE_FUNC)(const char* text);

/* A timer handle: an opaque value naming one timer, never an address; null for none. Once the timer is freed (or
 * the service stopped) the handle stays invalid, also after its table slot serves a new timer. */
typedef void* ZORP_RELTIMER_HANDLE;
typedef void* ZORP_ABSTIMER_HANDLE;

/* Modes: bit 1 set frees the timer after it fired; bit 0 alone fires once and keeps it; neither is periodic. */
#define ZORP_TIMER_MODE_PERIODIC 0
#define ZORP_TIMER_MODE_ONESHOT 1
#define ZORP_TIMER_MODE_ONESHOT_FREE 2

#define ZORP_TIMER_MAX_NUM 2000 /* timers of one kind that can exist at once (and the default table size) */

/* ---- Service ---- */

/* Starts the timer service unless it runs; the timer thread's id goes to threadOut when not null, attributes
 * (may be null) are used for the thread. 0, the failing step's code (12 for memory), or -1 while the service
 * is shutting down. */
KELTO_OS_API int ZORP_StartTimerTask(pthread_t* threadOut, const pthread_attr_t* attributes);
/* Stops the timer thread and frees every timer; pending requests are carried out first, no callback runs
 * afterwards, every handle becomes invalid, and a later create starts a fresh service. 0, or -1 when no timer
 * thread runs, a stop is already under way, or the caller is the timer thread itself. */
KELTO_OS_API int ZORP_StopTimerTask(void);

/* Table sizes (default 2000); ignored while the service runs. */
KELTO_OS_API void ZORP_TMRSetMaxReltmNum(uint32_t maximum);
KELTO_OS_API void ZORP_TMRSetMaxAbstmNum(uint32_t maximum);
/* Sets (or with null clears) the function receiving diagnostic texts; none by default. */
KELTO_OS_API void ZORP_TimerRegDebugTrace(ZORP_TIMER_TRACE_FUNC function);

/* ---- Relative timers: fire a number of milliseconds after their start, on 10 ms ticks ----
 * A period of p ms takes max(1, (p + 5) / 10) ticks. A periodic timer is re-armed from the tick after the one
 * it fired in, so a 100 ms timer fires about every 110 ms. */

/* A new timer (line and file name the creator, for the slow-callback report); null while the service shuts
 * down or cannot start, at 2000 timers or the table size, for a null callback (errno 22), without memory
 * (errno 12) or without a free slot. */
KELTO_OS_API ZORP_RELTIMER_HANDLE ZORP_CreateRelTimerM(ZORP_TIMER_PROC_FUNC callback, uint8_t mode, uint32_t line,
                                                       const char* file);
#define ZORP_CreateRelTimer(callback, mode) ZORP_CreateRelTimerM((callback), (mode), __LINE__, __FILE__)
/* Arms (or re-arms, with the new period and argument) the timer; 0, 22 for an invalid handle, 12 without memory. */
KELTO_OS_API int ZORP_StartRelTimer(ZORP_RELTIMER_HANDLE timer, uint32_t milliseconds, void* argument);
/* Disarms the timer; then done (when not null) runs on the timer thread with doneArgument. 0, 22 or 12. */
KELTO_OS_API int ZORP_StopRelTimer_Safe(ZORP_RELTIMER_HANDLE timer, ZORP_TIMER_PROC_FUNC done, void* doneArgument);
/* As ZORP_StopRelTimer_Safe; also stores the timer's current argument in *argumentOut (when not null). */
KELTO_OS_API int ZORP_StopRelTimer_SafeEx(ZORP_RELTIMER_HANDLE timer, ZORP_TIMER_PROC_FUNC done, void* doneArgument,
                                          void** argumentOut);
/* Frees the timer: the handle is invalid at once. 0, 22 for an invalid handle, 12 without memory. */
KELTO_OS_API int ZORP_FreeRelTimer(ZORP_RELTIMER_HANDLE timer);
/* Creates a timer that fires once and frees itself, and starts it. 0, -1 while the service shuts down,
 * 22 for a null callback, 12 without memory or timers, or the start's code. */
KELTO_OS_API int ZORP_StartRelTimer_Simple(uint32_t milliseconds, ZORP_TIMER_PROC_FUNC callback, void* argument);

/* ---- Absolute timers: fire when the local wall-clock time matches a pattern, checked about once a second ----
 * The pattern is a struct tm as callers fill it: month from 1 and the full year (2019); -1 in tm_sec, tm_min,
 * tm_hour, tm_mday, tm_mon or tm_year matches any value. Other fields are ignored. */
typedef struct tm ZORP_SYSTIME_S;

/* 1 when every field is -1 or in range (year >= 1970, month 1 to 12, day within the month, hour 0 to 23,
 * minute and second 0 to 59), else 0 (also for null). */
KELTO_OS_API int YOX_IsSysTimeValid(const ZORP_SYSTIME_S* time);
/* Days of the month (1 to 12) in the year: 30 for 4, 6, 9, 11; 29 or 28 for 2 (29 when year is -1 or leap);
 * 31 otherwise (also for a wildcard or out-of-range month). */
KELTO_OS_API int Max_date(int year, int month);

/* As ZORP_CreateRelTimerM (without creator). */
KELTO_OS_API ZORP_ABSTIMER_HANDLE ZORP_CreateAbsTimerM(ZORP_TIMER_PROC_FUNC callback, uint8_t mode);
/* Sets the pattern and argument and arms the timer. 22 for an invalid handle or a pattern failing
 * YOX_IsSysTimeValid, 12 without memory, else 0. */
KELTO_OS_API int ZORP_StartAbsTimer(ZORP_ABSTIMER_HANDLE timer, const ZORP_SYSTIME_S* pattern, void* argument);
/* Disarms the timer, then calls done (when not null). 22 for an invalid handle or while shutting down; 12; 0. */
KELTO_OS_API int ZORP_StopAbsTimer_Safe(ZORP_ABSTIMER_HANDLE timer, ZORP_TIMER_PROC_FUNC done, void* doneArgument);
/* As above; 22 also for a null argumentOut, which receives the timer's current argument. */
KELTO_OS_API int ZORP_StopAbsTimer_SafeEx(ZORP_ABSTIMER_HANDLE timer, ZORP_TIMER_PROC_FUNC done, void* doneArgument,
                                          void** argumentOut);
/* Frees the timer: the handle is invalid at once. 22 for an invalid handle or while shutting down; 12; 0. */
KELTO_OS_API int ZORP_FreeAbsTimer(ZORP_ABSTIMER_HANDLE timer);

/* ---- Timer groups: periodic relative timers addressed by index ----
 * WARNING: a group has no lock of its own; use one group from one thread at a time. */

#define ZORP_TMRGRP_INIT_NULL_OUT 0x20160032u
#define ZORP_TMRGRP_INIT_TOO_MANY 0x20160034u
#define ZORP_TMRGRP_INIT_NO_MEMORY 0x20160036u
#define ZORP_TMRGRP_INIT_NULL_CALLBACK 0x20160037u
#define ZORP_TMRGRP_START_BAD_GROUP 0x20160039u
#define ZORP_TMRGRP_START_BAD_INDEX 0x2016003Bu
#define ZORP_TMRGRP_START_BAD_FLAG 0x2016003Cu
#define ZORP_TMRGRP_START_TIMER_FAILED 0x2016003Du
#define ZORP_TMRGRP_STOP_NULL_GROUP 0x20160040u
#define ZORP_TMRGRP_STOP_BAD_GROUP 0x20160041u
#define ZORP_TMRGRP_STOP_BAD_INDEX 0x20160042u
#define ZORP_TMRGRP_STOP_TIMER_FAILED 0x20160043u
#define ZORP_TMRGRP_STOP_NOT_RUNNING 0x20160044u
#define ZORP_TMRGRP_FREE_NULL_GROUP 0x20160046u
#define ZORP_TMRGRP_FREE_BAD_GROUP 0x20160047u
#define ZORP_TMRGRP_FREE_TIMER_FAILED 0x20160048u

/* Called on the timer thread with the item's index and user value. */
typedef void (*ZORP_TIMER_GRP_FUNC)(uint32_t index, uintptr_t userValue);

typedef struct tagZORP_TIMER_GRP_ITEM_S {
    uint32_t index;
    uintptr_t userValue;
    uint32_t flag; /* 0 or 1, kept; the timer is periodic either way */
    uint32_t periodMs;
    ZORP_RELTIMER_HANDLE timer;
    uint32_t running;
    ZORP_TIMER_GRP_FUNC callback;
} ZORP_TIMER_GRP_ITEM_S;

typedef struct tagZORP_TIMER_GRP_S {
    uint32_t count;
    uint32_t valid; /* 1 */
    ZORP_TIMER_GRP_FUNC callback;
    ZORP_TIMER_GRP_ITEM_S* items;
} ZORP_TIMER_GRP_S;

/* A new group of count stopped items into *groupOut; 0 or a ZORP_TMRGRP_INIT_* code. */
KELTO_OS_API uint32_t ZORP_InitReltimerGrp(ZORP_TIMER_GRP_S** groupOut, uint32_t count, ZORP_TIMER_GRP_FUNC callback);
/* Starts item index as a periodic timer of milliseconds; 0 and nothing changes when it already runs.
 * 0 or a ZORP_TMRGRP_START_* code. */
KELTO_OS_API uint32_t ZORP_StartRelTimerofGrp(ZORP_TIMER_GRP_S* group, uint32_t index, uint32_t milliseconds,
                                              uintptr_t userValue, uint32_t flag);
/* Stops and frees item index's timer; 0 or a ZORP_TMRGRP_STOP_* code. */
KELTO_OS_API uint32_t ZORP_StopRelTimerofGrp(ZORP_TIMER_GRP_S* group, uint32_t index);
/* Frees every item's timer (stopping at the first failure), then the group; 0 or a ZORP_TMRGRP_FREE_* code. */
KELTO_OS_API uint32_t ZORP_FreeRelTimerGrp(ZORP_TIMER_GRP_S* group);
/* The items' timer callback: calls the group callback with the item's index and user value (item is a
 * ZORP_TIMER_GRP_ITEM_S; nothing for null). */
KELTO_OS_API void ZORP_TimeoutFuncOfGrp(void* item);

KELTO_OS_END_DECLS

#endif
