#ifndef KELTO_OS_PROCESS_H
#define KELTO_OS_PROCESS_H
/*
 * OS adapter: process control, signal sets and masks, the system-control hook through which tasks announce their
 * thread ids, and run statistics read from the "/proc" file system.
 */
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include "kelto_os_base.h"

KELTO_OS_BEGIN_DECLS

/* ---- Process control ---- */

/* The process id. */
KELTO_OS_API pid_t ZORP_GetPID(void);
/* Ends the process at once with status, without running exit handlers or flushing streams. */
KELTO_OS_API void ZORP_Exit(int status);

/* The system's kill, system, fork, wait, waitpid, execv, execvp and reboot. */
KELTO_OS_API int ZORP_Kill(pid_t pid, int signal);
KELTO_OS_API int ZORP_System(const char* command);
KELTO_OS_API pid_t ZORP_Fork(void);
KELTO_OS_API pid_t ZORP_Wait(int* status);
KELTO_OS_API pid_t ZORP_Waitpid(pid_t pid, int* status, int options);
KELTO_OS_API int ZORP_Execv(const char* path, char* const arguments[]);
KELTO_OS_API int ZORP_Execvp(const char* file, char* const arguments[]);
KELTO_OS_API int ZORP_Reboot(int how);
/* Not offered: 0. */
KELTO_OS_API int ZORP_CreateProcess(void);

/* ---- Signals ----
 * The adapter's signal set is one 32-bit word: signal n (1 to 32) is bit n - 1. Calls that reach the system
 * convert it to and from the system's set (signals the C library reserves for itself are left out there). */

typedef uint32_t ZORP_SIGSET_T;

/* All bits clear or set: 0, or -1 for null. */
KELTO_OS_API int ZORP_SigEmptySet(ZORP_SIGSET_T* set);
KELTO_OS_API int ZORP_SigFillSet(ZORP_SIGSET_T* set);

/* Sets or clears the signal's bit (signals outside 1 to 32 change nothing): 0, or -1 for null. */
KELTO_OS_API int ZORP_SigAddSet(ZORP_SIGSET_T* set, int signal);
KELTO_OS_API int ZORP_SigDelSet(ZORP_SIGSET_T* set, int signal);
/* 1 or 0 (0 for signals outside 1 to 32); -1 for null. */
KELTO_OS_API int ZORP_SigIsMember(const ZORP_SIGSET_T* set, int signal);

/* The system's sigaction and pthread_kill. */
KELTO_OS_API int ZORP_SigAction(int signal, const struct sigaction* action, struct sigaction* oldAction);
KELTO_OS_API int ZORP_PthreadKill(pthread_t thread, int signal);

/* -1 for a null set; else sigprocmask / pthread_sigmask (oldSet may be null). */
KELTO_OS_API int ZORP_SigProcmask(int how, const ZORP_SIGSET_T* set, ZORP_SIGSET_T* oldSet);
KELTO_OS_API int ZORP_PthreadSigmask(int how, const ZORP_SIGSET_T* set, ZORP_SIGSET_T* oldSet);

/* -1 for a null set (ZORP_SigWait: also for a null signal out); else sigpending, sigsuspend, sigwait. */
KELTO_OS_API int ZORP_SigPending(ZORP_SIGSET_T* set);
KELTO_OS_API int ZORP_SigSuspend(const ZORP_SIGSET_T* set);
KELTO_OS_API int ZORP_SigWait(const ZORP_SIGSET_T* set, int* signal);

/* Not offered: 0 when set and information are given, -1 otherwise; nothing waits. */
KELTO_OS_API int ZORP_SigWaitInfo(const ZORP_SIGSET_T* set, siginfo_t* information);
KELTO_OS_API int ZORP_SigTimedWait(const ZORP_SIGSET_T* set, siginfo_t* information, const struct timespec* timeout);
/* Not offered: -1. */
KELTO_OS_API int ZORP_SigQueue(pid_t pid, int signal, const union sigval value);
/* Installs handler with the system's signal: 0. */
KELTO_OS_API int ZORP_Signal(int signal, void (*handler)(int));

/* ---- System-control hook ---- */

typedef void (*ZORP_SYSCTRL_REGTASKTID_FUNC)(const char* taskName, uint32_t threadId);

/* Stores the function (null removes it): 0. Meant to be set once at start-up; it is read without a lock. */
KELTO_OS_API int ZORP_SYSCTRL_RegSysCtrlRegTaskTid(ZORP_SYSCTRL_REGTASKTID_FUNC function);
/* Calls the stored function; without one prints "ZORP_SysCtrlRegTaskTid <name>, thread id is <id>". */
KELTO_OS_API void ZORP_SysCtrlRegTaskTid(const char* taskName, uint32_t threadId);

/* ---- Run statistics ----
 * Results: 0 success, 1 memory or scanning failure, 2 "/proc" cannot be read, 3 a null argument. Failures print
 * their reason on standard output. Each call that measures a share blocks its caller for one second. */

#define ZORP_RUN_OK 0
#define ZORP_RUN_ERR_SCAN 1
#define ZORP_RUN_ERR_PROC 2
#define ZORP_RUN_ERR_PARAM 3

/* One process: command name (at most 17 characters) and one value (processor share in hundredths of a percent,
 * or virtual plus resident size). */
typedef struct tagZORP_PROC_STAT_S {
    char name[20];
    uint32_t value;
} ZORP_PROC_STAT_S;

/* Thread states of ZORP_PROC_THREAD_S. */
#define ZORP_THREAD_RUNNING 0  /* R */
#define ZORP_THREAD_SLEEPING 1 /* S */
#define ZORP_THREAD_DISK 2     /* D */
#define ZORP_THREAD_OTHER 3
#define ZORP_THREAD_STOPPED 4 /* T */
#define ZORP_THREAD_PAGING 5  /* W */

typedef struct tagZORP_PROC_THREAD_S {
    uint32_t id;
    uint32_t state;
} ZORP_PROC_THREAD_S;

/* Processor load of the whole system over one second, in hundredths of a percent (0 to 10,000). */
KELTO_OS_API uint32_t ZORP_OS_GetCPUBusyRateAll(uint32_t* rate);
/* Every process's share of processor time over one second (hundredths of a percent) as a new array in *list
 * (freed with ZORP_MemFreeD) of *count records. */
KELTO_OS_API uint32_t ZORP_OS_GetCPUBusyRate(ZORP_PROC_STAT_S** list, uint32_t* count);
/* Total and free memory in kB, and for every process the sum of its virtual size and resident size fields as a
 * new array in *list (freed with ZORP_MemFreeD) of *count records. *list must hold null on entry (else 3). */
KELTO_OS_API uint32_t ZORP_OS_GetMEMAllocRate(uint32_t* total, uint32_t* free, uint32_t* count,
                                              ZORP_PROC_STAT_S** list);
/* The threads of the named process as a new array in *list (freed with ZORP_MemFreeD) of *count records. */
KELTO_OS_API uint32_t ZORP_OS_GetProcThread(const char* processName, uint32_t* count, ZORP_PROC_THREAD_S** list);

KELTO_OS_END_DECLS

#endif
