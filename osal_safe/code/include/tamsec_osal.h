#ifndef TAMSEC_OSAL_H
#define TAMSEC_OSAL_H
/*
 * The security family's operating-system layer (libtamsec_osal).
 *
 * The crypto, PKI and HTTPS libraries reach memory, files, sockets, time, threads and locks only through these
 * functions. Unless a comment says otherwise a call returns 0 for success and -1 for failure, and nothing here
 * writes a log. Socket failures are reported as the layer's own negative codes (TAMSEC_SOCKERR_*), directory and
 * path failures as the small system codes of tamsec_getlast_system_error.
 */
#include <dirent.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <time.h>

#ifndef TAMSEC_OSAL_API
#define TAMSEC_OSAL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Shared records ---------------------------------------------------------------------------------------- */

/* The security family's date-time record (12 bytes), shared with the crypto and PKI libraries. */
typedef struct {
    uint16_t uwYear;       /* full year, e.g. 2024 */
    uint8_t ucMonth;       /* 1 to 12 */
    uint8_t ucDay;         /* 1 to 31 */
    uint8_t ucHour;        /* 0 to 23 */
    uint8_t ucMinute;      /* 0 to 59 */
    uint16_t uwMillSecond; /* set to 0 by this layer, otherwise ignored */
    uint8_t ucSecond;      /* 0 to 59 */
    uint8_t aucReserved[3];
} SEC_DATETIME_S;

/* A read-write lock: a heap block holding the platform's lock. */
typedef struct TamsecRwLock* TAMSEC_RWLOCK_HANDLE;

typedef void* (*TAMSEC_THREAD_ENTRY)(void*);

/* Socket error codes of tamsec_get_last_socket_error_map. */
#define TAMSEC_SOCKERR_EINTR (-23)
#define TAMSEC_SOCKERR_EFAULT (-25)
#define TAMSEC_SOCKERR_ENOBUFS (-27)
#define TAMSEC_SOCKERR_ENOTCONN (-28)
#define TAMSEC_SOCKERR_ENOTSOCK (-29)
#define TAMSEC_SOCKERR_EOPNOTSUPP (-30)
#define TAMSEC_SOCKERR_EWOULDBLOCK (-32)
#define TAMSEC_SOCKERR_EMSGSIZE (-33)
#define TAMSEC_SOCKERR_EINVAL (-35)
#define TAMSEC_SOCKERR_OTHER (-39)

/* System error codes of tamsec_getlast_system_error. */
#define TAMSEC_SYSERR_OTHER 0
#define TAMSEC_SYSERR_NOT_FOUND 2
#define TAMSEC_SYSERR_NO_MORE_ENTRIES 18
#define TAMSEC_SYSERR_ALREADY_EXISTS 183

/* Largest block tamsec_malloc hands out (512 MiB). */
#define TAMSEC_MAX_ALLOC 0x20000000UL

/* ---- Memory ------------------------------------------------------------------------------------------------ */

/* Allocates size bytes (0 gives 1 byte), zero-filled, into *out. -1 for a null out, a size above TAMSEC_MAX_ALLOC
 * or no memory (then *out is null). Free with tamsec_free. */
TAMSEC_OSAL_API int tamsec_malloc(void** out, size_t size);
/* As tamsec_malloc, then zero-filled once more; on any failure *out is null and the result -1. */
TAMSEC_OSAL_API int tamsec_initialized_malloc(void** out, size_t size);
/* Frees a block of either allocator; null is ignored. */
TAMSEC_OSAL_API void tamsec_free(void* block);

/* ---- Bounded functions over libvallac ---------------------------------------------------------------------- */

/* A count of 0 returns 0 without looking at the pointers; else 0 when the bounded function succeeded, -1 when not
 * (the destination is then cleared as the bounded function does). */
TAMSEC_OSAL_API int tamsec_memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
TAMSEC_OSAL_API int tamsec_memmove_s(void* dest, size_t destMax, const void* src, size_t count);
TAMSEC_OSAL_API int tamsec_memset_s(void* dest, size_t destMax, int c, size_t count);

/* 0 or -1. */
TAMSEC_OSAL_API int tamsec_strcpy_s(char* dest, size_t destMax, const char* src);
TAMSEC_OSAL_API int tamsec_strcat_s(char* dest, size_t destMax, const char* src);
TAMSEC_OSAL_API int tamsec_strncpy_s(char* dest, size_t destMax, const char* src, size_t count);
TAMSEC_OSAL_API int tamsec_strncat_s(char* dest, size_t destMax, const char* src, size_t count);

/* The bounded formatted functions' own results: the count of characters, or -1 (see libvallac). */
TAMSEC_OSAL_API int tamsec_snprintf_s(char* dest, size_t destMax, size_t count, const char* format, ...);
TAMSEC_OSAL_API int tamsec_vsnprintf_s(char* dest, size_t destMax, size_t count, const char* format, va_list args);
TAMSEC_OSAL_API int tamsec_sprintf_s(char* dest, size_t destMax, const char* format, ...);
TAMSEC_OSAL_API int tamsec_vsprintf_s(char* dest, size_t destMax, const char* format, va_list args);
/* The count of fields assigned, or -1; %c, %s and %[ take a capacity argument after their destination. */
TAMSEC_OSAL_API int tamsec_sscanf_s(const char* buffer, const char* format, ...);

/* ---- Strings ----------------------------------------------------------------------------------------------- */

/* 0 for null. */
TAMSEC_OSAL_API size_t tamsec_strlen(const char* s);

/* -1 when either argument is null; else the system's comparison. */
TAMSEC_OSAL_API int tamsec_strcmp(const char* a, const char* b);
TAMSEC_OSAL_API int tamsec_stricmp(const char* a, const char* b);
TAMSEC_OSAL_API int tamsec_strncmp(const char* a, const char* b, size_t n);
TAMSEC_OSAL_API int tamsec_strnicmp(const char* a, const char* b, size_t n);
TAMSEC_OSAL_API int tamsec_memcmp(const void* a, const void* b, size_t n);

/* Null for null arguments. */
TAMSEC_OSAL_API char* tamsec_strstr(const char* text, const char* pattern);
TAMSEC_OSAL_API char* tamsec_strchr(const char* text, int c);
TAMSEC_OSAL_API char* tamsec_strrchr(const char* text, int c);
/* The first place where pattern occurs in text ignoring case; null when there is none, when the pattern is empty
 * or when either is null. */
TAMSEC_OSAL_API char* tamsec_stristr(const char* text, const char* pattern);

/* The system's functions, unchecked: WARNING: null pointers are not allowed. */
TAMSEC_OSAL_API void* tamsec_memchr(const void* s, int c, size_t n);
TAMSEC_OSAL_API int tamsec_strcasecmp(const char* a, const char* b);
TAMSEC_OSAL_API int tamsec_filename_comparison(const char* a, const char* b);
TAMSEC_OSAL_API int tamsec_atoi(const char* s);
/* Stores the decimal value of text in *value; -1 for null arguments or a negative value, else 0. */
TAMSEC_OSAL_API int tamsec_strtouint32(const char* text, uint32_t* value);
/* Not offered on this platform: returns buffer unchanged. */
TAMSEC_OSAL_API char* tamsec_itoa(int value, char* buffer, int radix);

/* ---- Time -------------------------------------------------------------------------------------------------- */

/* Seconds since 1970 into *seconds; -1 for null or when the clock cannot be read. */
TAMSEC_OSAL_API int tamsec_get_utc_time(time_t* seconds);
/* The current UTC time into *record (millisecond field 0). */
TAMSEC_OSAL_API int tamsec_get_utc_time_ex(SEC_DATETIME_S* record);
/* UTC broken-down time of seconds into *out; returns out, or null for negative seconds or a null out. */
TAMSEC_OSAL_API struct tm* tamsec_gmtime(time_t seconds, struct tm* out);
/* Local broken-down time of seconds into *out. */
TAMSEC_OSAL_API int tamsec_localtime(time_t seconds, struct tm* out);
/* The 24-character text of *tm and a newline into buffer, which holds at least 26 bytes. */
TAMSEC_OSAL_API int tamsec_asctime(const struct tm* tm, char* buffer);
/* Seconds since 1970 of the local broken-down time *tm, for any year: years outside 1971 to 2037 are computed
 * through an equivalent year of the 28-year calendar cycle. *tm receives the normalised fields. A time before
 * 1970 gives *seconds -1 and the result -1. */
TAMSEC_OSAL_API int tamsec_get_mktime(struct tm* tm, time_t* seconds);
/* Compares two records read as UTC (calendar arithmetic, independent of the time zone and daylight saving, any
 * year from 1900; months above 12 carry into the year): 1 equal, 2 a earlier, 3 a later, 0 on error (a null
 * record, a year below 1900, a month of 0); *difference receives a - b in seconds (may be null). */
TAMSEC_OSAL_API int tamsec_comparedates(const SEC_DATETIME_S* a, const SEC_DATETIME_S* b, int32_t* difference);
/* As tamsec_comparedates, with a 64-bit difference. */
TAMSEC_OSAL_API int tamsec_comparedates_ex(const SEC_DATETIME_S* a, const SEC_DATETIME_S* b, int64_t* difference);
/* Clock ticks of a monotonic counter; -1 on failure. */
TAMSEC_OSAL_API long tamsec_tick(void);

/* The same counter as a 64-bit value; then the ticks per second (sysconf), -1 when unknown. */
TAMSEC_OSAL_API int64_t tamsec_tick_ex(void);
TAMSEC_OSAL_API long tamsec_ticks_per_second(void);
TAMSEC_OSAL_API int64_t tamsec_ticks_per_second_ex(void);
/* The offset of local time west of UTC, in seconds. */
TAMSEC_OSAL_API long tamsec_timezone(void);

/* Sleep that many seconds, or milliseconds; a signal may cut either short. */
TAMSEC_OSAL_API void tamsec_sleep(unsigned int seconds);
TAMSEC_OSAL_API void tamsec_sleep_ex(unsigned int milliseconds);

/* ---- Sockets ----------------------------------------------------------------------------------------------- */

/* The system's calls with their own results. */
TAMSEC_OSAL_API int tamsec_socket(int domain, int type, int protocol);
TAMSEC_OSAL_API int tamsec_bind(int s, const struct sockaddr* address, socklen_t length);
TAMSEC_OSAL_API int tamsec_connect(int s, const struct sockaddr* address, socklen_t length);
TAMSEC_OSAL_API int tamsec_setsockopt(int s, int level, int name, const void* value, socklen_t length);
TAMSEC_OSAL_API int tamsec_ioctlsocket(int s, unsigned long request, void* argument);
TAMSEC_OSAL_API int tamsec_select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                                  struct timeval* timeout);
TAMSEC_OSAL_API int tamsec_select_ex(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                                     struct timeval* timeout);
TAMSEC_OSAL_API ssize_t tamsec_send(int s, const void* data, size_t length);
TAMSEC_OSAL_API ssize_t tamsec_recv(int s, void* buffer, size_t length);
TAMSEC_OSAL_API ssize_t tamsec_send_ex(int s, const void* data, size_t length, int flags);
TAMSEC_OSAL_API ssize_t tamsec_recv_ex(int s, void* buffer, size_t length, int flags);
TAMSEC_OSAL_API int tamsec_sockclose(int s);
/* 0 or -1. */
TAMSEC_OSAL_API int tamsec_getsockopt(int s, int level, int name, void* value, socklen_t* length);
/* The path MTU of a connected IPv4 socket (IP_MTU); 0 or -1. */
TAMSEC_OSAL_API int tamsec_getsockmtu(int s, void* value, socklen_t* length);
/* The thread's error number, unmapped. */
TAMSEC_OSAL_API int tamsec_get_last_socket_error(void);
/* Sets the thread's error number to 0. */
TAMSEC_OSAL_API void tamsec_clear_socket_error(void);
/* The thread's error number as a TAMSEC_SOCKERR_* code. */
TAMSEC_OSAL_API int tamsec_get_last_socket_error_map(void);
/* The system's result; when it is 0 or -1, *error (may be null) receives the mapped socket error. */
TAMSEC_OSAL_API ssize_t tamsec_recvfrom(int s, void* buffer, size_t length, int flags, struct sockaddr* from,
                                        socklen_t* fromLength, int* error);
/* As tamsec_recvfrom, for sending. */
TAMSEC_OSAL_API ssize_t tamsec_sendto(int s, const void* data, size_t length, int flags, const struct sockaddr* to,
                                      socklen_t toLength, int* error);
/* As tamsec_recvfrom, but when timeout is given and not zero it first waits that long for the socket to become
 * readable; a time-out gives -1 with *error TAMSEC_SOCKERR_EWOULDBLOCK. Any descriptor value is accepted. */
TAMSEC_OSAL_API ssize_t tamsec_recvfrom_timeout(int s, void* buffer, size_t length, int flags, struct sockaddr* from,
                                                socklen_t* fromLength, const struct timeval* timeout, int* error);

/* ---- Files and directories --------------------------------------------------------------------------------- */

/* -1 for a null or empty path, a null out or a null mode; else opens into *stream. */
TAMSEC_OSAL_API int tamsec_fopen(FILE** stream, const char* path, const char* mode);
TAMSEC_OSAL_API int tamsec_fclose(FILE* stream);
TAMSEC_OSAL_API int tamsec_fflush(FILE* stream);
/* Bytes read or written. */
TAMSEC_OSAL_API size_t tamsec_fread(void* buffer, size_t length, FILE* stream);
/* Bytes written; 0 for a null buffer or stream. */
TAMSEC_OSAL_API size_t tamsec_fwrite(const void* data, size_t length, FILE* stream);
/* Items read. */
TAMSEC_OSAL_API size_t tamsec_fread_ex(void* buffer, size_t size, size_t count, FILE* stream);
/* -1 for null; else fseek or fseeko. */
TAMSEC_OSAL_API int tamsec_fseek(FILE* stream, long offset, int origin);

/* The 64-bit form; -1 for null. */
TAMSEC_OSAL_API int tamsec_fseek64(FILE* stream, int64_t offset, int origin);
/* -1 for null. */
TAMSEC_OSAL_API long tamsec_ftell(FILE* stream);
/* The 64-bit form; -1 for null. */
TAMSEC_OSAL_API int64_t tamsec_ftell64(FILE* stream);
/* -1 (EOF) for null; else fgetc. */
TAMSEC_OSAL_API int tamsec_fgetc(FILE* stream);
/* 0 when a line was read; -1 for a size of 0 or below, null arguments, an error or the end of the file. */
TAMSEC_OSAL_API int tamsec_fgets(char* buffer, int size, FILE* stream);
/* WARNING: 0 when the end of the file was reached, -1 when not (and for null). */
TAMSEC_OSAL_API int tamsec_feof(FILE* stream);
/* 0, or EOF when it fails. */
TAMSEC_OSAL_API int tamsec_ungetc(int c, FILE* stream);
/* The system's formatted output. */
TAMSEC_OSAL_API int tamsec_vfprintf(FILE* stream, const char* format, va_list args);

/* The system's formatted output; the stream is not checked. */
TAMSEC_OSAL_API int tamsec_fprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
TAMSEC_OSAL_API int tamsec_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
/* The size of the file in bytes; -1 for a null or empty path or any failure. */
TAMSEC_OSAL_API long tamsec_filelength(const char* path);

/* The same under other names; the 64-bit forms do not stop at 2 GiB. */
TAMSEC_OSAL_API long tamsec_filelength_ex(const char* path);
TAMSEC_OSAL_API int64_t tamsec_filelength64(const char* path);
TAMSEC_OSAL_API int64_t tamsec_filelength64_ex(const char* path);
/* The path separator, '/'. */
TAMSEC_OSAL_API char file_sep_char(void);
/* Permission flags: bit 2 (4) owner, bit 1 (2) group, bit 0 (1) others, each read, write and execute.
 * tamsec_createdirectory makes the directory with that mode less the bits of mask; the process's file-creation
 * mask is neither used nor changed. */
TAMSEC_OSAL_API int tamsec_createdirectory(const char* path, unsigned int flags, mode_t mask);
/* Sets the path's mode to the flags' mode (mask has no effect); a refusal for lack of privilege counts as success. */
TAMSEC_OSAL_API int tamsec_set_permission(const char* path, unsigned int flags, mode_t mask);
/* -1 for a null path. */
TAMSEC_OSAL_API int tamsec_removedirectory(const char* path);

/* 0, or -1 for a null path or a failure. */
TAMSEC_OSAL_API int tamsec_deletefile(const char* path);
TAMSEC_OSAL_API int tamsec_chmod(const char* path, mode_t mode);
/* Access and modification times; null times set both to now. */
TAMSEC_OSAL_API int tamsec_set_filetime(const char* path, const struct timeval times[2]);
/* The system's calls. */
TAMSEC_OSAL_API int tamsec_rename(const char* from, const char* to);
/* The system's unlink, unchecked. */
TAMSEC_OSAL_API int tamsec_unlink(const char* path);
/* Nothing to do on this platform: 0. */
TAMSEC_OSAL_API int tamsec_set_filesecurityinfo(const char* path, void* info);
/* Opens a directory and reads its first entry (*entry, and its name in *name). When there is none the listing is
 * closed, *listing set to null and the result is -1. */
TAMSEC_OSAL_API int tamsec_opendir(const char* path, DIR** listing, struct dirent** entry, char** name);
/* The same as tamsec_opendir. */
TAMSEC_OSAL_API int tamsec_open_initial_dir(const char* path, DIR** listing, struct dirent** entry, char** name);
/* The next entry; at the end -1 with *error the system error code (18 when the listing simply ended). */
TAMSEC_OSAL_API int tamsec_readdir(DIR* listing, struct dirent** entry, char** name, int* error);
/* Closes a listing; null is ignored; 0. */
TAMSEC_OSAL_API int tamsec_closedir(DIR* listing);

/* Set *entry to null; 0. */
TAMSEC_OSAL_API int tamsec_get_dir_entry(struct dirent** entry);
TAMSEC_OSAL_API int tamsec_free_dir_entry(struct dirent** entry);
/* The absolute, resolved form of path in buffer; null when bufferLength is above 4,097, when the path cannot be
 * resolved (*error receives the system error code) or when the buffer is too small. */
TAMSEC_OSAL_API char* tamsec_fullpath(char* buffer, const char* path, size_t bufferLength, int* error);
/* Allocates (tamsec_malloc) and fills the status of path into *status; free with tamsec_free. */
TAMSEC_OSAL_API int tamsec_get_stat(const char* path, struct stat** status);
/* 0 when the path's status can be read. */
TAMSEC_OSAL_API int tamsec_check_stat(const char* path);
/* 1 for a regular file, else 0. */
TAMSEC_OSAL_API int tamsec_isFile(const struct stat* status);
/* 0 when path begins with '/', else -1 (also for null). */
TAMSEC_OSAL_API int tamsec_check_absolute_path(const char* path);
/* 0 when path, without its trailing '/' characters, names a directory. */
TAMSEC_OSAL_API int tamsec_update_check_directory(const char* path);
/* 0 when directory + "/" + the entry's name names a directory. */
TAMSEC_OSAL_API int tamsec_check_is_dir(const char* directory, const struct dirent* entry);

/* ---- Threads, locks and processes -------------------------------------------------------------------------- */

/* Starts entry(argument) with default attributes. -1 for a null out or a null reserved (which is otherwise
 * ignored). */
TAMSEC_OSAL_API int tamsec_thread_create(pthread_t* thread, TAMSEC_THREAD_ENTRY entry, void* argument, void* reserved);
TAMSEC_OSAL_API int tamsec_thread_create_ex(TAMSEC_THREAD_ENTRY entry, void* argument, pthread_t* thread);
/* Joins the thread. */
TAMSEC_OSAL_API int tamsec_thread_close_ex(pthread_t thread);
/* Cancels the thread. */
TAMSEC_OSAL_API int tamsec_thread_close(pthread_t thread);
/* The calling thread's pthread_t as a number. */
TAMSEC_OSAL_API uintptr_t tamsec_get_thread_id(void);

/* On failure *lock is null. */
TAMSEC_OSAL_API int tamsec_rwlock_create(TAMSEC_RWLOCK_HANDLE* lock);
/* Destroys and frees; -1 (nothing freed) when the platform refuses, e.g. while the lock is held. */
TAMSEC_OSAL_API int tamsec_rwlock_destroy(TAMSEC_RWLOCK_HANDLE lock);

/* 0, or -1 for a null lock or a failure (the try forms also when the lock is taken). */
TAMSEC_OSAL_API int tamsec_rwlock_rdlock(TAMSEC_RWLOCK_HANDLE lock);
TAMSEC_OSAL_API int tamsec_rwlock_tryrdlock(TAMSEC_RWLOCK_HANDLE lock);
TAMSEC_OSAL_API int tamsec_rwlock_wrlock(TAMSEC_RWLOCK_HANDLE lock);
TAMSEC_OSAL_API int tamsec_rwlock_trywrlock(TAMSEC_RWLOCK_HANDLE lock);
TAMSEC_OSAL_API int tamsec_rwlock_unlock(TAMSEC_RWLOCK_HANDLE lock);

/* The library-wide initialisation lock exists from load: creating it always gives 0. It is not recursive. */
TAMSEC_OSAL_API int tamsec_create_atomic_glbInitLock(void);
TAMSEC_OSAL_API int tamsec_acquire_glbInitLock(void);
TAMSEC_OSAL_API int tamsec_release_glbInitLock(void);

/* Condition variables are not offered: 0, nothing done. */
TAMSEC_OSAL_API int tamsec_createCondVar(pthread_cond_t** condition);
TAMSEC_OSAL_API int tamsec_condSignal(pthread_cond_t* condition);
/* Stands in for a wait: releases lock, sleeps one second, takes lock again for writing; 0. */
TAMSEC_OSAL_API int tamsec_condTimedwait(pthread_cond_t* condition, pthread_mutex_t* mutex,
                                         TAMSEC_RWLOCK_HANDLE lock);
/* -1 for null; destroys the condition and frees its block (tamsec_malloc). */
TAMSEC_OSAL_API int tamsec_deleteCondVar(pthread_cond_t* condition);

/* Creates a new named semaphore (exclusively, owner-only access, count 1) into *semaphore. On failure -1 with
 * *error the system error code (183 when the name exists) and *error2 0. */
TAMSEC_OSAL_API int tamsec_opensemaphore(const char* name, sem_t** semaphore, int* error, int* error2);
/* Closes the semaphore and removes its name; -1 for null arguments or a failed close. */
TAMSEC_OSAL_API int tamsec_closesemaphore(const char* name, sem_t* semaphore);

/* Install handler, or ignore the signal; 0, or -1 for a signal that cannot be caught or ignored. */
TAMSEC_OSAL_API int tamsec_interrupt_signal(int signal, void (*handler)(int));
TAMSEC_OSAL_API int tamsec_ignore_interrupt(int signal);

/* The thread's error number as 18 (none), 2 (not found), 183 (exists) or 0 (anything else). */
TAMSEC_OSAL_API int tamsec_getlast_system_error(void);
TAMSEC_OSAL_API char* tamsec_strerror(int error);
TAMSEC_OSAL_API void tamsec_clear_sys_error(void);
/* Ends the process through the system's assertion report when condition is 0. */
TAMSEC_OSAL_API void tamsec_assert(int condition);
/* A constant text naming the layer and its release. */
TAMSEC_OSAL_API const char* tamsec_getOSALVersion(void);

#ifdef __cplusplus
}
#endif

#endif
