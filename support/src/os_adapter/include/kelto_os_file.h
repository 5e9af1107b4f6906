#ifndef KELTO_OS_FILE_H
#define KELTO_OS_FILE_H
/*
 * OS adapter: files and directories. Buffered streams, descriptors, directory listing, status queries, path
 * creation with all missing parents, file copy and canonical paths.
 *
 * A path is "empty" when it is null or has length 0. Each call checks its pointer and path arguments (giving the
 * fixed value documented below) and then passes straight to the system; a failed call leaves its error number
 * for ZORP_GetLastErr. Nothing logs. All calls are reentrant except ZORP_ReadDir (the system's static entry) and
 * ZORP_Printf / ZORP_Fprintf, which share the system's stream locks.
 */
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include "kelto_os_base.h"

KELTO_OS_BEGIN_DECLS

/* The adapter's file status record, cleared and then filled from the system's status. Times are whole seconds
 * since 1970. */
typedef struct tagZORP_STAT_S {
    uint32_t dev;   /* device */
    uint64_t ino;   /* inode number */
    uint16_t mode;  /* type and permission bits */
    uint16_t nlink; /* link count */
    uint32_t uid;   /* owner */
    uint32_t gid;   /* group */
    int64_t size;   /* bytes */
    int64_t atime;  /* last access */
    int64_t mtime;  /* last modification */
    int64_t ctime;  /* last status change */
} ZORP_STAT_S;

/* ---- Paths and directories ---- */

/* -1 for an empty path; else mkdir. */
KELTO_OS_API int ZORP_MkDir(const char* path, mode_t mode);
/* Creates the path and every missing parent with mode; "/" and "\\" both separate, repeated separators count
 * as one. 0 when the path then exists as a directory (also when it existed before), for "." and "..", and for a
 * single name without separator (which creates nothing); -1 for an empty path, when the directory could not be
 * made, or when memory runs out. */
KELTO_OS_API int ZORP_MkDir_P(const char* path, mode_t mode);

/* -1 for an empty path; else rmdir, chdir, remove, access. */
KELTO_OS_API int ZORP_RmDir(const char* path);
KELTO_OS_API int ZORP_ChDir(const char* path);
KELTO_OS_API int ZORP_Remove(const char* path);
KELTO_OS_API int ZORP_Access(const char* path, int mode);
/* -1 when either path is empty; else rename. */
KELTO_OS_API int ZORP_Rename(const char* from, const char* to);
/* Null for a null buffer; else getcwd. */
KELTO_OS_API char* ZORP_GetCwd(char* buffer, size_t size);
/* The canonical absolute form of path (realpath) copied into buffer: 0, or 1 for a null path, a path the
 * system cannot resolve, or a result that does not fit size bytes with its terminator. */
KELTO_OS_API int ZORP_RelPath(const char* path, char* buffer, size_t size);

/* Null for null; else opendir, readdir. WARNING: ZORP_ReadDir returns the system's per-listing entry. */
KELTO_OS_API DIR* ZORP_OpenDir(const char* path);
KELTO_OS_API struct dirent* ZORP_ReadDir(DIR* dir);
/* The next entry copied into *entry and *result set to entry, or *result null at the end: 0, or an error
 * number (-1 for a null listing, 22 for a null entry or result pointer). Safe for concurrent use. */
KELTO_OS_API int ZORP_ReadDir_S(DIR* dir, struct dirent* entry, struct dirent** result);

/* -1 for null; else closedir, dirfd, telldir. */
KELTO_OS_API int ZORP_CloseDir(DIR* dir);
KELTO_OS_API int ZORP_DirFd(DIR* dir);
KELTO_OS_API long ZORP_TellDir(DIR* dir);

/* Nothing for null; else rewinddir, seekdir. */
KELTO_OS_API void ZORP_RewindDir(DIR* dir);
KELTO_OS_API void ZORP_SeekDir(DIR* dir, long position);
/* -1 when path or list is null; else scandir (the count, or -1). The list is freed with ZORP_DestoryNameList. */
KELTO_OS_API int ZORP_ScanDir(const char* path, struct dirent*** list, int (*filter)(const struct dirent*),
                              int (*compare)(const struct dirent**, const struct dirent**));
/* Frees each of the count entries and clears it, then frees the list; nothing for a null list. */
KELTO_OS_API void ZORP_DestoryNameList(struct dirent** list, int count);
/* -1 when a is null, 1 when b is null; else alphasort. */
KELTO_OS_API int ZORP_Alphasort(const struct dirent** a, const struct dirent** b);
/* Not offered: -1 when a is null, 1 when b is null, otherwise 78. */
KELTO_OS_API int ZORP_Versionsort(const struct dirent** a, const struct dirent** b);

/* ---- Streams ---- */

/* Null when path or mode is empty; else fopen. */
KELTO_OS_API FILE* ZORP_Fopen(const char* path, const char* mode);

/* -1 for a null stream (so ZORP_Feof of null is non-zero); else the system's call. */
KELTO_OS_API int ZORP_Fclose(FILE* stream);
KELTO_OS_API int ZORP_Fflush(FILE* stream);
KELTO_OS_API int ZORP_Fgetc(FILE* stream);
KELTO_OS_API int ZORP_Feof(FILE* stream);
KELTO_OS_API int ZORP_Ferror(FILE* stream);
KELTO_OS_API int ZORP_Fileno(FILE* stream);
KELTO_OS_API long ZORP_Ftell(FILE* stream);
/* -1 for a null stream. */
KELTO_OS_API int ZORP_Fputc(int c, FILE* stream);
/* Null when buffer or stream is null. */
KELTO_OS_API char* ZORP_Fgets(char* buffer, int size, FILE* stream);
/* -1 when text or stream is null. */
KELTO_OS_API int ZORP_Fputs(const char* text, FILE* stream);

/* 0 when buffer or stream is null; else items read or written. */
KELTO_OS_API size_t ZORP_Fread(void* buffer, size_t size, size_t count, FILE* stream);
KELTO_OS_API size_t ZORP_Fwrite(const void* buffer, size_t size, size_t count, FILE* stream);
/* -1 for a null stream; else fseek. */
KELTO_OS_API int ZORP_Fseek(FILE* stream, long offset, int origin);

/* -1 when either pointer is null. */
KELTO_OS_API int ZORP_Fgetpos(FILE* stream, fpos_t* position);
KELTO_OS_API int ZORP_Fsetpos(FILE* stream, const fpos_t* position);

/* Nothing for null. */
KELTO_OS_API void ZORP_Rewind(FILE* stream);
KELTO_OS_API void ZORP_Clearerr(FILE* stream);
/* tmpfile. */
KELTO_OS_API FILE* ZORP_TmpFile(void);
/* -1 for a null stream or an empty format; else vfprintf. */
KELTO_OS_API int ZORP_Fprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
/* -1 for a null format; else vprintf. */
KELTO_OS_API int ZORP_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* ---- Descriptors ---- */

/* -1 for an empty path; else open, creat. */
KELTO_OS_API int ZORP_Open(const char* path, int flags, mode_t mode);
KELTO_OS_API int ZORP_Creat(const char* path, mode_t mode);

/* -1 for a null buffer; else read, write. */
KELTO_OS_API ssize_t ZORP_Read(int fd, void* buffer, size_t length);
KELTO_OS_API ssize_t ZORP_Write(int fd, const void* buffer, size_t length);

/* close. */
KELTO_OS_API int ZORP_Close(int fd);
KELTO_OS_API int ZORP_CloseHandle(int fd);

/* The system's lseek, ftruncate, ioctl. */
KELTO_OS_API off_t ZORP_LSeek(int fd, off_t offset, int origin);
KELTO_OS_API int ZORP_Ftruncate(int fd, off_t length);
KELTO_OS_API int ZORP_Ioctl(int fd, unsigned long request, void* argument);
/* The system's fcntl; the optional third argument is passed on as fcntl takes it (an int or a pointer). */
KELTO_OS_API int ZORP_Fcntl(int fd, int command, ...);

/* ---- Status ---- */

/* Fills *status from stat / fstat: 0, or -1 when a pointer is null or the call fails. */
KELTO_OS_API int ZORP_Stat(const char* path, ZORP_STAT_S* status);
KELTO_OS_API int ZORP_FStat(int fd, ZORP_STAT_S* status);
/* The file's size cut to 32 bits into *size: 0; -1 for an empty path or a null size; 1 when the status cannot
 * be read. */
KELTO_OS_API int ZORP_GetFileSize(const char* path, uint32_t* size);
/* Copies a file, creating or truncating the destination with the source's permission bits (subject to the
 * file-creation mask): 0, or -1 when the source cannot be opened or examined, the destination cannot be made, a
 * read or write fails, or both name the same file (which is left as it was). */
KELTO_OS_API int ZORP_CopyFile(const char* from, const char* to);

KELTO_OS_END_DECLS

#endif
