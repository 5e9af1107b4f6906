// OS adapter: files and directories. Thin checks in front of the system's calls; the adapter's own logic is the
// recursive directory creation, the file copy, the canonical path and the status record.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "kelto_os_file.h"
#include "kelto_os_mem.h"

namespace {

bool emptyPath(const char* path) { return path == nullptr || path[0] == '\0'; }

void fillStat(const struct stat& st, ZORP_STAT_S* out) {
    memset(out, 0, sizeof(*out));
    out->dev = static_cast<uint32_t>(st.st_dev);
    out->ino = static_cast<uint64_t>(st.st_ino);
    out->mode = static_cast<uint16_t>(st.st_mode);
    out->nlink = static_cast<uint16_t>(st.st_nlink);
    out->uid = static_cast<uint32_t>(st.st_uid);
    out->gid = static_cast<uint32_t>(st.st_gid);
    out->size = static_cast<int64_t>(st.st_size);
    out->atime = static_cast<int64_t>(st.st_atim.tv_sec);
    out->mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
    out->ctime = static_cast<int64_t>(st.st_ctim.tv_sec);
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

int mkdirAll(const char* path, mode_t mode) {
    if (strcmp(path, ".") == 0 || strcmp(path, "..") == 0) {
        return 0;
    }
    if (strpbrk(path, "/\\") == nullptr) {
        // A single name: nothing to create.
        return 0;
    }
    std::string prefix;
    if (isSeparator(path[0])) {
        prefix = "/";
    }
    const char* p = path;
    while (*p != '\0') {
        while (isSeparator(*p)) {
            ++p;
        }
        const char* begin = p;
        while (*p != '\0' && !isSeparator(*p)) {
            ++p;
        }
        if (p == begin) {
            break;
        }
        prefix.append(begin, static_cast<size_t>(p - begin));
        prefix.push_back('/');
        // An existing prefix is expected; only the final state decides the result.
        (void)ZORP_MkDir(prefix.c_str(), mode);
    }
    // The walk ignores failures on the way; what counts is whether the whole path is a directory now.
    struct stat st;
    if (stat(prefix.c_str(), &st) != 0) {
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    return 0;
}

// Writes the whole block, continuing short writes and repeating interrupted ones.
bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

int copyFile(const char* from, const char* to) {
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return -1;
    }
    struct stat src;
    if (fstat(in, &src) != 0) {
        close(in);
        return -1;
    }
    // Opened without truncation first: copying a file onto itself must not empty it. Only the permission bits
    // travel: a copy of a set-user-id or set-group-id program must not run with its owner's rights.
    int out = open(to, O_RDWR | O_CREAT | O_CLOEXEC, src.st_mode & 0777);
    if (out < 0) {
        close(in);
        return -1;
    }
    struct stat dst;
    int refused = 0;
    if (fstat(out, &dst) != 0) {
        refused = errno;
    } else if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        refused = EINVAL;
    } else if (S_ISREG(dst.st_mode) && ftruncate(out, 0) != 0) {
        // Only a regular file has a length to cut; a device or pipe is written as it is, as O_TRUNC would.
        refused = errno;
    }
    if (refused != 0) {
        close(out);
        close(in);
        errno = refused;
        return -1;
    }
    int result = 0;
    char block[512];
    for (;;) {
        ssize_t n = read(in, block, sizeof(block));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result = -1;
            break;
        }
        if (n == 0) {
            break;
        }
        if (!writeAll(out, block, static_cast<size_t>(n))) {
            result = -1;
            break;
        }
    }
    int saved = errno;
    if (close(out) != 0 && result == 0) {
        result = -1;
        saved = errno;
    }
    close(in);
    errno = saved;
    return result;
}

std::mutex g_readDirLock;

}  // namespace

extern "C" {

// ---- Paths and directories ----

int ZORP_MkDir(const char* path, mode_t mode) { return emptyPath(path) ? -1 : mkdir(path, mode); }

int ZORP_MkDir_P(const char* path, mode_t mode) {
    if (emptyPath(path)) {
        return -1;
    }
    try {
        return mkdirAll(path, mode);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
}

int ZORP_RmDir(const char* path) { return emptyPath(path) ? -1 : rmdir(path); }
int ZORP_ChDir(const char* path) { return emptyPath(path) ? -1 : chdir(path); }
int ZORP_Remove(const char* path) { return emptyPath(path) ? -1 : remove(path); }
int ZORP_Access(const char* path, int mode) { return emptyPath(path) ? -1 : access(path, mode); }

int ZORP_Rename(const char* from, const char* to) { return (emptyPath(from) || emptyPath(to)) ? -1 : rename(from, to); }

char* ZORP_GetCwd(char* buffer, size_t size) { return buffer == nullptr ? nullptr : getcwd(buffer, size); }

int ZORP_RelPath(const char* path, char* buffer, size_t size) {
    if (path == nullptr || buffer == nullptr) {
        return 1;
    }
    // The allocating form: a fixed area would have to hold PATH_MAX bytes here.
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) {
        return 1;
    }
    size_t length = strlen(resolved);
    int result = 1;
    if (size > length && kelto_strncpy_s(buffer, size, resolved, length) == 0) {
        result = 0;
    }
    free(resolved);
    return result;
}

DIR* ZORP_OpenDir(const char* path) { return path == nullptr ? nullptr : opendir(path); }
struct dirent* ZORP_ReadDir(DIR* dir) {
    return dir == nullptr ? nullptr : readdir(dir);
}

int ZORP_ReadDir_S(DIR* dir, struct dirent* entry, struct dirent** result) {
    if (dir == nullptr) {
        return -1;
    }
    if (entry == nullptr || result == nullptr) {
        return EINVAL;
    }
    // readdir on one listing from several threads is not safe; the copy is made under one lock.
    std::lock_guard<std::mutex> guard(g_readDirLock);
    int saved = errno;
    errno = 0;
    struct dirent* next = readdir(dir);
    if (next == nullptr) {
        int error = errno;
        errno = saved;
        *result = nullptr;
        return error;
    }
    size_t nameLength = strnlen(next->d_name, sizeof(entry->d_name));
    if (nameLength >= sizeof(entry->d_name)) {
        errno = saved;
        *result = nullptr;
        return ENAMETOOLONG;
    }
    entry->d_ino = next->d_ino;
    entry->d_off = next->d_off;
    entry->d_reclen = next->d_reclen;
    entry->d_type = next->d_type;
    memcpy(entry->d_name, next->d_name, nameLength + 1);
    *result = entry;
    errno = saved;
    return 0;
}

int ZORP_CloseDir(DIR* dir) { return dir == nullptr ? -1 : closedir(dir); }
int ZORP_DirFd(DIR* dir) { return dir == nullptr ? -1 : dirfd(dir); }
long ZORP_TellDir(DIR* dir) { return dir == nullptr ? -1 : telldir(dir); }

void ZORP_RewindDir(DIR* dir) {
    if (dir != nullptr) {
        rewinddir(dir);
    }
}

void ZORP_SeekDir(DIR* dir, long position) {
    if (dir != nullptr) {
        seekdir(dir, position);
    }
}

int ZORP_ScanDir(const char* path, struct dirent*** list, int (*filter)(const struct dirent*),
                 int (*compare)(const struct dirent**, const struct dirent**)) {
    if (path == nullptr || list == nullptr) {
        return -1;
    }
    return scandir(path, list, filter, compare);
}

void ZORP_DestoryNameList(struct dirent** list, int count) {
    if (list == nullptr) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        free(list[i]);
        list[i] = nullptr;
    }
    free(list);
}

int ZORP_Alphasort(const struct dirent** a, const struct dirent** b) {
    if (a == nullptr) {
        return -1;
    }
    if (b == nullptr) {
        return 1;
    }
    return alphasort(a, b);
}

int ZORP_Versionsort(const struct dirent** a, const struct dirent** b) {
    if (a == nullptr) {
        return -1;
    }
    if (b == nullptr) {
        return 1;
    }
    return 78;  // not offered
}

// ---- Streams ----

FILE* ZORP_Fopen(const char* path, const char* mode) {
    return (emptyPath(path) || emptyPath(mode)) ? nullptr : fopen(path, mode);
}

int ZORP_Fclose(FILE* stream) { return stream == nullptr ? -1 : fclose(stream); }
int ZORP_Fflush(FILE* stream) { return stream == nullptr ? -1 : fflush(stream); }
int ZORP_Fgetc(FILE* stream) { return stream == nullptr ? -1 : fgetc(stream); }
int ZORP_Feof(FILE* stream) { return stream == nullptr ? -1 : feof(stream); }
int ZORP_Ferror(FILE* stream) { return stream == nullptr ? -1 : ferror(stream); }
int ZORP_Fileno(FILE* stream) { return stream == nullptr ? -1 : fileno(stream); }
long ZORP_Ftell(FILE* stream) { return stream == nullptr ? -1 : ftell(stream); }
int ZORP_Fputc(int c, FILE* stream) { return stream == nullptr ? -1 : fputc(c, stream); }

char* ZORP_Fgets(char* buffer, int size, FILE* stream) {
    return (buffer == nullptr || stream == nullptr) ? nullptr : fgets(buffer, size, stream);
}

int ZORP_Fputs(const char* text, FILE* stream) {
    return (text == nullptr || stream == nullptr) ? -1 : fputs(text, stream);
}

size_t ZORP_Fread(void* buffer, size_t size, size_t count, FILE* stream) {
    return (buffer == nullptr || stream == nullptr) ? 0 : fread(buffer, size, count, stream);
}

size_t ZORP_Fwrite(const void* buffer, size_t size, size_t count, FILE* stream) {
    return (buffer == nullptr || stream == nullptr) ? 0 : fwrite(buffer, size, count, stream);
}

int ZORP_Fseek(FILE* stream, long offset, int origin) { return stream == nullptr ? -1 : fseek(stream, offset, origin); }

int ZORP_Fgetpos(FILE* stream, fpos_t* position) {
    return (stream == nullptr || position == nullptr) ? -1 : fgetpos(stream, position);
}

int ZORP_Fsetpos(FILE* stream, const fpos_t* position) {
    return (stream == nullptr || position == nullptr) ? -1 : fsetpos(stream, position);
}

void ZORP_Rewind(FILE* stream) {
    if (stream != nullptr) {
        rewind(stream);
    }
}

void ZORP_Clearerr(FILE* stream) {
    if (stream != nullptr) {
        clearerr(stream);
    }
}

FILE* ZORP_TmpFile(void) { return tmpfile(); }

int ZORP_Fprintf(FILE* stream, const char* format, ...) {
    if (stream == nullptr || emptyPath(format)) {
        return -1;
    }
    va_list args;
    va_start(args, format);
    int n = vfprintf(stream, format, args);
    va_end(args);
    return n;
}

int ZORP_Printf(const char* format, ...) {
    if (format == nullptr) {
        return -1;
    }
    va_list args;
    va_start(args, format);
    int n = vprintf(format, args);
    va_end(args);
    return n;
}

// ---- Descriptors ----

int ZORP_Open(const char* path, int flags, mode_t mode) { return emptyPath(path) ? -1 : open(path, flags, mode); }
int ZORP_Creat(const char* path, mode_t mode) { return emptyPath(path) ? -1 : creat(path, mode); }

ssize_t ZORP_Read(int fd, void* buffer, size_t length) { return buffer == nullptr ? -1 : read(fd, buffer, length); }

ssize_t ZORP_Write(int fd, const void* buffer, size_t length) {
    return buffer == nullptr ? -1 : write(fd, buffer, length);
}

int ZORP_Close(int fd) { return close(fd); }
int ZORP_CloseHandle(int fd) { return close(fd); }
off_t ZORP_LSeek(int fd, off_t offset, int origin) { return lseek(fd, offset, origin); }
int ZORP_Ftruncate(int fd, off_t length) { return ftruncate(fd, length); }
int ZORP_Ioctl(int fd, unsigned long request, void* argument) { return ioctl(fd, request, argument); }

int ZORP_Fcntl(int fd, int command, ...) {
    // As the C library does: the optional argument travels as one word, an int or a pointer.
    va_list args;
    va_start(args, command);
    void* argument = va_arg(args, void*);
    va_end(args);
    return fcntl(fd, command, argument);
}

// ---- Status ----

int ZORP_Stat(const char* path, ZORP_STAT_S* status) {
    if (path == nullptr || status == nullptr) {
        return -1;
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        return -1;
    }
    fillStat(st, status);
    return 0;
}

int ZORP_FStat(int fd, ZORP_STAT_S* status) {
    if (status == nullptr) {
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return -1;
    }
    fillStat(st, status);
    return 0;
}

int ZORP_GetFileSize(const char* path, uint32_t* size) {
    if (emptyPath(path) || size == nullptr) {
        return -1;
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        return 1;
    }
    *size = static_cast<uint32_t>(st.st_size);
    return 0;
}

int ZORP_CopyFile(const char* from, const char* to) {
    if (emptyPath(from) || emptyPath(to)) {
        return -1;
    }
    return copyFile(from, to);
}

}  // extern "C"
