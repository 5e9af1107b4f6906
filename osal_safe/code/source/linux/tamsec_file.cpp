// Files and directories.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tamsec_internal.h"
#include "tamsec_osal.h"

namespace tamsec_osal {

int mapSystemError(int error) {
    switch (error) {
        case 0:
            return TAMSEC_SYSERR_NO_MORE_ENTRIES;
        case ENOENT:
            return TAMSEC_SYSERR_NOT_FOUND;
        case EEXIST:
            return TAMSEC_SYSERR_ALREADY_EXISTS;
        default:
            return TAMSEC_SYSERR_OTHER;
    }
}

}  // namespace tamsec_osal

namespace {

// Room for a resolved path and its terminator.
constexpr size_t kFullPathArea = 4097;

mode_t modeOfFlags(unsigned int flags) {
    mode_t mode = 0;
    if (flags & 4U) {
        mode |= S_IRWXU;
    }
    if (flags & 2U) {
        mode |= S_IRWXG;
    }
    if (flags & 1U) {
        mode |= S_IRWXO;
    }
    return mode;
}

bool isDirectory(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

template <class Offset, class Seek, class Tell>
Offset lengthOf(const char* path, Seek seek, Tell tell) {
    if (path == nullptr || path[0] == '\0') {
        return -1;
    }
    FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        return -1;
    }
    Offset length = -1;
    if (seek(stream, 0, SEEK_END) == 0) {
        length = tell(stream);
    }
    std::fclose(stream);
    return length < 0 ? -1 : length;
}

int openDirectory(const char* path, DIR** listing, struct dirent** entry, char** name) {
    if (path == nullptr || listing == nullptr || entry == nullptr || name == nullptr) {
        return -1;
    }
    DIR* dir = opendir(path);
    *listing = dir;
    if (dir == nullptr) {
        return -1;
    }
    struct dirent* first = readdir(dir);
    if (first == nullptr) {
        closedir(dir);
        *listing = nullptr;
        return -1;
    }
    *entry = first;
    *name = first->d_name;
    return 0;
}

}  // namespace

extern "C" {

int tamsec_fopen(FILE** stream, const char* path, const char* mode) {
    if (stream == nullptr || path == nullptr || path[0] == '\0' || mode == nullptr) {
        return -1;
    }
    *stream = std::fopen(path, mode);
    return *stream == nullptr ? -1 : 0;
}

int tamsec_fclose(FILE* stream) {
    if (stream == nullptr) {
        return -1;
    }
    return std::fclose(stream) == 0 ? 0 : -1;
}

int tamsec_fflush(FILE* stream) {
    if (stream == nullptr) {
        return -1;
    }
    return std::fflush(stream) == 0 ? 0 : -1;
}

size_t tamsec_fread(void* buffer, size_t length, FILE* stream) {
    if (buffer == nullptr || stream == nullptr) {
        return 0;
    }
    return std::fread(buffer, 1, length, stream);
}

size_t tamsec_fwrite(const void* data, size_t length, FILE* stream) {
    if (data == nullptr || stream == nullptr) {
        return 0;
    }
    return std::fwrite(data, 1, length, stream);
}

size_t tamsec_fread_ex(void* buffer, size_t size, size_t count, FILE* stream) {
    if (buffer == nullptr || stream == nullptr) {
        return 0;
    }
    return std::fread(buffer, size, count, stream);
}

int tamsec_fseek(FILE* stream, long offset, int origin) {
    if (stream == nullptr) {
        return -1;
    }
    return std::fseek(stream, offset, origin);
}

int tamsec_fseek64(FILE* stream, int64_t offset, int origin) {
    if (stream == nullptr) {
        return -1;
    }
    return fseeko(stream, static_cast<off_t>(offset), origin);
}

long tamsec_ftell(FILE* stream) {
    if (stream == nullptr) {
        return -1;
    }
    return std::ftell(stream);
}

int64_t tamsec_ftell64(FILE* stream) {
    if (stream == nullptr) {
        return -1;
    }
    return ftello(stream);
}

int tamsec_fgetc(FILE* stream) {
    if (stream == nullptr) {
        return -1;
    }
    return std::fgetc(stream);
}

int tamsec_fgets(char* buffer, int size, FILE* stream) {
    if (buffer == nullptr || size <= 0 || stream == nullptr) {
        return -1;
    }
    return std::fgets(buffer, size, stream) == nullptr ? -1 : 0;
}

int tamsec_feof(FILE* stream) {
    if (stream == nullptr) {
        return -1;
    }
    return std::feof(stream) != 0 ? 0 : -1;
}

int tamsec_ungetc(int c, FILE* stream) {
    if (stream == nullptr) {
        return EOF;
    }
    return std::ungetc(c, stream) == EOF ? EOF : 0;
}

int tamsec_vfprintf(FILE* stream, const char* format, va_list args) {
    return std::vfprintf(stream, format, args);
}

int tamsec_fprintf(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(stream, format, args);
    va_end(args);
    return n;
}

int tamsec_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vprintf(format, args);
    va_end(args);
    return n;
}

long tamsec_filelength(const char* path) {
    return lengthOf<long>(path, std::fseek, std::ftell);
}

long tamsec_filelength_ex(const char* path) {
    return tamsec_filelength(path);
}

int64_t tamsec_filelength64(const char* path) {
    return lengthOf<int64_t>(path, fseeko, ftello);
}

int64_t tamsec_filelength64_ex(const char* path) {
    return tamsec_filelength64(path);
}

char file_sep_char(void) {
    return '/';
}

int tamsec_createdirectory(const char* path, unsigned int flags, mode_t mask) {
    if (path == nullptr) {
        return -1;
    }
    // The process's file-creation mask belongs to the whole program and its other threads: it is left alone.
    // mkdir gives at most the mode (less the process mask); chmod then sets it exactly.
    mode_t mode = modeOfFlags(flags) & ~mask & 0777;
    if (mkdir(path, mode) != 0) {
        return -1;
    }
    return chmod(path, mode) == 0 ? 0 : -1;
}

int tamsec_set_permission(const char* path, unsigned int flags, mode_t /*mask*/) {
    if (path == nullptr) {
        return -1;
    }
    // chmod ignores the file-creation mask, so the mask has no effect here.
    if (chmod(path, modeOfFlags(flags)) == 0 || errno == EPERM) {
        return 0;
    }
    return -1;
}

int tamsec_removedirectory(const char* path) {
    if (path == nullptr) {
        return -1;
    }
    return rmdir(path) == 0 ? 0 : -1;
}

int tamsec_deletefile(const char* path) {
    if (path == nullptr) {
        return -1;
    }
    return unlink(path) == 0 ? 0 : -1;
}

int tamsec_chmod(const char* path, mode_t mode) {
    if (path == nullptr) {
        return -1;
    }
    return chmod(path, mode) == 0 ? 0 : -1;
}

int tamsec_set_filetime(const char* path, const struct timeval times[2]) {
    if (path == nullptr) {
        return -1;
    }
    return utimes(path, times) == 0 ? 0 : -1;
}

int tamsec_rename(const char* from, const char* to) {
    return std::rename(from, to);
}

int tamsec_unlink(const char* path) {
    return unlink(path);
}

int tamsec_set_filesecurityinfo(const char* /*path*/, void* /*info*/) {
    return 0;
}

int tamsec_opendir(const char* path, DIR** listing, struct dirent** entry, char** name) {
    return openDirectory(path, listing, entry, name);
}

int tamsec_open_initial_dir(const char* path, DIR** listing, struct dirent** entry, char** name) {
    return openDirectory(path, listing, entry, name);
}

int tamsec_readdir(DIR* listing, struct dirent** entry, char** name, int* error) {
    if (listing == nullptr || entry == nullptr || name == nullptr || error == nullptr) {
        return -1;
    }
    errno = 0;
    struct dirent* next = readdir(listing);
    if (next == nullptr) {
        *error = tamsec_osal::mapSystemError(errno);
        return -1;
    }
    *entry = next;
    *name = next->d_name;
    return 0;
}

int tamsec_closedir(DIR* listing) {
    if (listing != nullptr) {
        closedir(listing);
    }
    return 0;
}

int tamsec_get_dir_entry(struct dirent** entry) {
    if (entry != nullptr) {
        *entry = nullptr;
    }
    return 0;
}

int tamsec_free_dir_entry(struct dirent** entry) {
    if (entry != nullptr) {
        *entry = nullptr;
    }
    return 0;
}

char* tamsec_fullpath(char* buffer, const char* path, size_t bufferLength, int* error) {
    if (buffer == nullptr || path == nullptr || bufferLength > kFullPathArea) {
        return nullptr;
    }
    char resolved[kFullPathArea] = {};
    if (realpath(path, resolved) == nullptr) {
        if (error != nullptr) {
            *error = tamsec_osal::mapSystemError(errno);
        }
        return nullptr;
    }
    size_t length = std::strlen(resolved);
    if (length + 1 > bufferLength) {
        return nullptr;
    }
    std::memcpy(buffer, resolved, length + 1);
    return buffer;
}

int tamsec_get_stat(const char* path, struct stat** status) {
    if (path == nullptr || status == nullptr) {
        return -1;
    }
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(struct stat)) != 0) {
        *status = nullptr;
        return -1;
    }
    if (stat(path, static_cast<struct stat*>(block)) != 0) {
        tamsec_free(block);
        *status = nullptr;
        return -1;
    }
    *status = static_cast<struct stat*>(block);
    return 0;
}

int tamsec_check_stat(const char* path) {
    struct stat status;
    if (path == nullptr) {
        return -1;
    }
    return stat(path, &status) == 0 ? 0 : -1;
}

int tamsec_isFile(const struct stat* status) {
    return status != nullptr && S_ISREG(status->st_mode) ? 1 : 0;
}

int tamsec_check_absolute_path(const char* path) {
    return path != nullptr && path[0] == '/' ? 0 : -1;
}

int tamsec_update_check_directory(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        return -1;
    }
    try {
        std::string trimmed(path);
        // The root keeps its one "/".
        while (trimmed.size() > 1 && trimmed.back() == '/') {
            trimmed.pop_back();
        }
        return isDirectory(trimmed.c_str()) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int tamsec_check_is_dir(const char* directory, const struct dirent* entry) {
    if (directory == nullptr || entry == nullptr) {
        return -1;
    }
    try {
        std::string full = std::string(directory) + "/" + entry->d_name;
        return isDirectory(full.c_str()) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

}  // extern "C"
