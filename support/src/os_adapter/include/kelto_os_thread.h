#ifndef KELTO_OS_THREAD_H
#define KELTO_OS_THREAD_H
/*
 * OS adapter synchronisation and threads: mutexes (with a static initialiser completed on first lock),
 * read-write locks, condition variables, threads and their attributes, sleeping and counting semaphores.
 *
 * Results are the platform's: 0 for success, otherwise the error number the system call returned, unless a
 * function says otherwise; -1 is the adapter's own rejection of a null argument. Nothing here logs.
 */
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <stdint.h>
#include <sys/sem.h>
#include <time.h>

#include "kelto_os_base.h"

KELTO_OS_BEGIN_DECLS

/* ---- Mutexes ---- */

#define ZORP_MUTEX_STATIC_MARK1 0xABBABEEFu
#define ZORP_MUTEX_STATIC_MARK2 0xCDDCCDCFu
#define ZORP_MUTEX_READY_MARK 0xFFFFFFFFu

/* The platform mutex followed by two mark words. */
typedef struct tagZORP_MUTEX_S {
    pthread_mutex_t mutex;
    uint32_t mark1;
    uint32_t mark2;
} ZORP_MUTEX_S;

/* Static definition: "static ZORP_MUTEX_S m = ZORP_MUTEX_INITIALIZER;". The first ZORP_MutexLock or
 * ZORP_MutexTryLock completes it (exactly once, also under concurrent first locks) and sets both marks to
 * all-ones. WARNING: ZORP_MutexUnLock does not complete it: lock such a mutex before anything else. */
#define ZORP_MUTEX_INITIALIZER \
    { PTHREAD_MUTEX_INITIALIZER, ZORP_MUTEX_STATIC_MARK1, ZORP_MUTEX_STATIC_MARK2 }

/* -1 for a null mutex; else pthread_mutex_init's result (attributes may be null). */
KELTO_OS_API int ZORP_MutexInit(ZORP_MUTEX_S* mutex, const pthread_mutexattr_t* attributes);
/* A recursive mutex; -1 for a null mutex or when the attributes cannot be made recursive. */
KELTO_OS_API int ZORP_MutexInitRecursive(ZORP_MUTEX_S* mutex);
/* -1 for null; 0 when destroyed, -1 when the platform refuses (for example while locked). */
KELTO_OS_API int ZORP_MutexDestroy(ZORP_MUTEX_S* mutex);
/* -1 for null or when a statically marked mutex cannot be completed; else the platform's lock result. */
KELTO_OS_API int ZORP_MutexLock(ZORP_MUTEX_S* mutex);
/* As ZORP_MutexLock without waiting: EBUSY when held. */
KELTO_OS_API int ZORP_MutexTryLock(ZORP_MUTEX_S* mutex);
/* -1 for null; else the platform's unlock result. */
KELTO_OS_API int ZORP_MutexUnLock(ZORP_MUTEX_S* mutex);

/* ---- Read-write locks: the platform's calls, no null check ---- */
KELTO_OS_API int KELTO_Pthread_RWLock_Init(pthread_rwlock_t* lock, const pthread_rwlockattr_t* attributes);
KELTO_OS_API int KELTO_Pthread_RWLock_Destroy(pthread_rwlock_t* lock);
KELTO_OS_API int KELTO_Pthread_RWLock_RDLock(pthread_rwlock_t* lock);
KELTO_OS_API int KELTO_Pthread_RWLock_TryRDLock(pthread_rwlock_t* lock);
KELTO_OS_API int KELTO_Pthread_RWLock_WRLock(pthread_rwlock_t* lock);
KELTO_OS_API int KELTO_Pthread_RWLock_TryWRLock(pthread_rwlock_t* lock);
KELTO_OS_API int KELTO_Pthread_RWLock_UnLock(pthread_rwlock_t* lock);

/* ---- Condition variables ---- */

/* 0, or -1 for a null condition or a failure. */
KELTO_OS_API int ZORP_PthreadCondInit(pthread_cond_t* cond, const pthread_condattr_t* attributes);

/* -1 for null; else the platform's result. */
KELTO_OS_API int ZORP_PthreadCondSignal(pthread_cond_t* cond);
KELTO_OS_API int ZORP_PthreadCondBroadcast(pthread_cond_t* cond);
/* -1 when either pointer is null; else the platform's result. The mutex must be locked. */
KELTO_OS_API int ZORP_PthreadCondWait(pthread_cond_t* cond, ZORP_MUTEX_S* mutex);
/* Waits at most microseconds (measured on the monotonic clock): 0 when signalled, ETIMEDOUT when the time ran
 * out, -1 for a null pointer, a time of 0 or any other failure. */
KELTO_OS_API int ZORP_PthreadCondTimedWait(pthread_cond_t* cond, ZORP_MUTEX_S* mutex, uint32_t microseconds);
/* -1 for null; 0 when destroyed, 1 when the platform refuses. */
KELTO_OS_API int ZORP_PthreadCondDestroy(pthread_cond_t* cond);

/* ---- Threads ---- */

typedef pthread_t ZORP_THREAD_ID;
typedef void* (*ZORP_THREAD_FUNC)(void* argument);

/* -1 for a null id out pointer; else pthread_create's result (attributes may be null). */
KELTO_OS_API int ZORP_PthreadCreate(ZORP_THREAD_ID* id, const pthread_attr_t* attributes, ZORP_THREAD_FUNC entry,
                                    void* argument);
/* The same; the second argument is ignored. */
KELTO_OS_API int ZORP_PthreadCreateID(ZORP_THREAD_ID* id, uint32_t ignored, const pthread_attr_t* attributes,
                                      ZORP_THREAD_FUNC entry, void* argument);

/* The calling thread's id (pthread_self). */
KELTO_OS_API ZORP_THREAD_ID ZORP_PthreadSelf(void);
KELTO_OS_API ZORP_THREAD_ID kelto_PthreadSelf(void);
/* The calling thread's id, also stored in *out when out is not null. */
KELTO_OS_API ZORP_THREAD_ID KELTO_GetPthreadSelf(ZORP_THREAD_ID* out);

/* The system's pthread_join, pthread_detach, pthread_cancel and pthread_exit, unchecked. */
KELTO_OS_API int ZORP_PthreadJoin(ZORP_THREAD_ID thread, void** result);
KELTO_OS_API int ZORP_PthreadDetach(ZORP_THREAD_ID thread);
KELTO_OS_API int ZORP_PthreadCancel(ZORP_THREAD_ID thread);
KELTO_OS_API void ZORP_PthreadExit(void* result);
/* Names the calling thread; the system keeps the first 15 bytes. -1 for null. */
KELTO_OS_API int ZORP_PthreadSetName(const char* name);

/* -1 when old is null. */
KELTO_OS_API int ZORP_PthreadSetCancelState(int state, int* old);
KELTO_OS_API int ZORP_PthreadSetCancelType(int type, int* old);

/* Attributes: -1 for null attributes (and, for the getters, a null value pointer). */
KELTO_OS_API int ZORP_PthreadAttrInit(pthread_attr_t* attributes);
KELTO_OS_API int ZORP_PthreadAttrDestroy(pthread_attr_t* attributes);
KELTO_OS_API int ZORP_PthreadAttrSetdetachstate(pthread_attr_t* attributes, int state);
KELTO_OS_API int ZORP_PthreadAttrSetInheritsched(pthread_attr_t* attributes, int inherit);
KELTO_OS_API int ZORP_PthreadAttrSetSchedpolicy(pthread_attr_t* attributes, int policy);
KELTO_OS_API int ZORP_PthreadAttrSetSchedparam(pthread_attr_t* attributes, const struct sched_param* param);
KELTO_OS_API int ZORP_PthreadAttrSetscope(pthread_attr_t* attributes, int scope);
KELTO_OS_API int ZORP_PthreadAttrSetStacksize(pthread_attr_t* attributes, size_t size);
KELTO_OS_API int ZORP_PthreadAttrGetInheritsched(const pthread_attr_t* attributes, int* inherit);
KELTO_OS_API int ZORP_PthreadAttrGetSchedpolicy(const pthread_attr_t* attributes, int* policy);
KELTO_OS_API int ZORP_PthreadAttrGetSchedparam(const pthread_attr_t* attributes, struct sched_param* param);
KELTO_OS_API int ZORP_PthreadAttrGetscope(const pthread_attr_t* attributes, int* scope);
KELTO_OS_API int ZORP_PthreadAttrGetStacksize(const pthread_attr_t* attributes, size_t* size);
KELTO_OS_API int ZORP_PthreadAttrGetStackAddr(const pthread_attr_t* attributes, void** address);
KELTO_OS_API int ZORP_PthreadAttrSetStackAddr(pthread_attr_t* attributes, void* address);

/* The priority bounds of a scheduling policy (SCHED_OTHER, SCHED_FIFO, SCHED_RR); -1 with errno EINVAL for an
 * unknown policy. */
KELTO_OS_API int ZORP_SchedGetPriorityMax(int policy);
KELTO_OS_API int ZORP_SchedGetPriorityMin(int policy);

/* getpriority / setpriority of a process, process group or user (which: PRIO_PROCESS, PRIO_PGRP, PRIO_USER). */
KELTO_OS_API int ZORP_GetPriority(int which, int who);
KELTO_OS_API int ZORP_SetPriority(int which, int who, int priority);

/* The same two under their other names. */
KELTO_OS_API int KELTO_GetPriority(int which, int who);
KELTO_OS_API int KELTO_SetPriority(int which, int who, int priority);

/* Block the calling thread (signals do not cut the sleep short). */
KELTO_OS_API void ZORP_Sleep(uint32_t seconds);
KELTO_OS_API void ZORP_SleepMs(uint32_t milliseconds);
KELTO_OS_API void ZORP_USleep(uint32_t microseconds);

/* ---- Semaphores ---- */

#define ZORP_SEM_VALID 0x3213102u
#define ZORP_SEM_INVALID 0xFFFFFFFFu
#define ZORP_SEM_NAMED_KIND 0x20131230u

/* Unnamed counting semaphore, embedded by value in its user's records. */
typedef struct tagZORP_SEM_S {
    uint32_t valid; /* ZORP_SEM_VALID after ZORP_SemInit, ZORP_SEM_INVALID after ZORP_SemDestroy */
    sem_t sem;
} ZORP_SEM_S;

/* Named semaphore record, made by ZORP_SemOpen and released by ZORP_SemClose. */
typedef struct tagZORP_NAMED_SEM_S {
    uint32_t kind; /* ZORP_SEM_NAMED_KIND */
    sem_t* sem;
} ZORP_NAMED_SEM_S;

/* The fourth argument of ZORP_SemCtl. */
typedef union tagZORP_SEMUN_U {
    int val;
    struct semid_ds* buf;
    unsigned short* array;
} ZORP_SEMUN_U;

/* -1 for null; creates the semaphore with the initial count, marks the record valid (also when the creation
 * failed) and returns 0 or the system's error number. */
KELTO_OS_API int ZORP_SemInit(ZORP_SEM_S* sem, uint32_t ignored, uint32_t initialCount);
KELTO_OS_API int ZORP_SemInitWin(ZORP_SEM_S* sem, uint32_t ignored, uint32_t initialCount);
/* -1 for null, for a record that is not valid (so a second destroy gives -1) or when the system refuses;
 * else marks the record invalid and returns 0. */
KELTO_OS_API int ZORP_SemDestroy(ZORP_SEM_S* sem);
/* -1 for null; waits without limit; 0 or the system's error number. */
KELTO_OS_API int ZORP_SemWait(ZORP_SEM_S* sem);
/* -1 for null; waits at most milliseconds (monotonic clock); 0 when taken, ETIMEDOUT when the time ran out
 * (at once for 0 ms on a count of 0), else the system's error number. */
KELTO_OS_API int ZORP_SemWaitTimeOut(ZORP_SEM_S* sem, uint32_t milliseconds);
/* Waits until the wall-clock deadline: -1 for a null pointer or a deadline already past, EINVAL for nanoseconds
 * outside 0 to 999,999,999; else as ZORP_SemWaitTimeOut for the remaining time. */
KELTO_OS_API int ZORP_SemTimedWait(ZORP_SEM_S* sem, const struct timespec* deadline);

/* -1 for null; adds one; 0 or the system's error number. */
KELTO_OS_API int ZORP_SemPost(ZORP_SEM_S* sem);
KELTO_OS_API int ZORP_SemPostWin(ZORP_SEM_S* sem);

/* Opens or creates (flags as sem_open, mode as given, e.g. 0600) a named semaphore; a new record, or null when
 * the name is null, memory runs out or the system call fails (nothing is kept then). */
KELTO_OS_API ZORP_NAMED_SEM_S* ZORP_SemOpen(const char* name, int flags, uint32_t mode, uint32_t initialCount);
KELTO_OS_API ZORP_NAMED_SEM_S* ZORP_SemOpenWin(const char* name, int flags, uint32_t mode, uint32_t initialCount);
/* -1 for null or when the system refuses; else closes, frees the record and returns 0. */
KELTO_OS_API int ZORP_SemClose(ZORP_NAMED_SEM_S* sem);
/* -1 for a null or empty name; else sem_unlink's result (0 or -1). */
KELTO_OS_API int ZORP_SemUnLink(const char* name);
/* A wait that does not block, on a named record (ZORP_NAMED_SEM_S) or an unnamed one (ZORP_SEM_S), told apart
 * by the first word: -1 for null; 0 when taken, EAGAIN when the count is 0. */
KELTO_OS_API int ZORP_SemTryWait(void* sem);

/* System V semaphore sets: the platform's calls; ZORP_SemOp gives -1 for a null operation list. */
KELTO_OS_API int ZORP_SemGet(key_t key, int count, int flags);
KELTO_OS_API int ZORP_SemOp(int id, struct sembuf* operations, size_t count);
KELTO_OS_API int ZORP_SemCtl(int id, int number, int command, ZORP_SEMUN_U argument);

KELTO_OS_END_DECLS

#endif
