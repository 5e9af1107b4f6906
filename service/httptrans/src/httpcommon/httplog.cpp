// The transport log: one file with one backup, levels 1 to 4, rotation by size, one lock round every line.
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "httptrans/http_common.h"
#include "httptrans/http_log.h"
#include "logrotate/log_rotate.h"
#include "logtext/log_text.h"
#include "privatefiles/private_files.h"

namespace {

constexpr size_t kMaxFolder = 235;
constexpr uint32_t kMaxSizeMiB = 50;
constexpr const char* kLogName = "kelto_http.log";
constexpr const char* kLevelNames[] = {"", "ERROR", "WARNING", "INFO", "DEBUG"};

std::atomic<uint32_t> g_level{0};
// The log's one recursive lock, made once and kept for the life of the process so that a line logged while the log
// stops never meets a freed lock.
HTTP_MUTEX_HANDLE logLock() {
    static HTTP_MUTEX_HANDLE lock = HTTP_MutexCreate();
    return lock;
}
// Guarded by logLock().
FILE* g_file = nullptr;
long g_maxSize = 0;
char g_folder[260] = {0};

std::string joinPath(const char* folder, const char* name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + name;
}

// Closes the full log, keeps it as the backup and opens a new one; a code when the log cannot go on.
uint32_t rotate() {
    FILE* old = g_file;
    g_file = nullptr;
    if (std::fclose(old) != 0) {
        return HTTP_LOG_ERR_NOT_OPEN;
    }
    if (std::strlen(g_folder) > kMaxFolder) {
        return HTTP_LOG_ERR_NOT_OPEN;
    }
    const std::string log = joinPath(g_folder, kLogName);
    if (!logrotate::Rotate(log, 1, logrotate::Naming::Numbered)) {  // into kelto_http_1.log
        return HTTP_LOG_ERR_NOT_OPEN;
    }
    g_file = privatefiles::OpenStream(log.c_str(), "w+b");
    return g_file != nullptr ? 0 : HTTP_LOG_ERR_CREATE;
}

const char* baseName(const char* path) {
    if (path == nullptr) {
        return "";
    }
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    return name;
}

}  // namespace

extern "C" uint32_t HTTP_LogInit(uint32_t level, uint32_t sizeMiB, const char* folder) {
    HTTP_MUTEX_HANDLE lock = logLock();
    HTTP_MutexLock(lock);
    uint32_t rc = 0;
    if (g_file != nullptr) {
        rc = 0;
    } else if (level == 0) {
        g_level.store(0);
    } else if (folder == nullptr) {
        rc = HTTP_LOG_ERR_NULL_FOLDER;
    } else {
        if (sizeMiB > kMaxSizeMiB) {
            sizeMiB = kMaxSizeMiB;
        }
        if (level > HTTP_LOG_DEBUG) {
            level = HTTP_LOG_ERROR;
        }
        const size_t length = std::strlen(folder);
        if (length > kMaxFolder) {
            rc = HTTP_LOG_ERR_FOLDER_TOO_LONG;
        } else if (length == 0) {
            rc = HTTP_LOG_ERR_FOLDER_EMPTY;
        } else {
            const std::string path = joinPath(folder, kLogName);
            FILE* file = std::fopen(path.c_str(), "r+b");
            if (file != nullptr) {
                std::fseek(file, 0, SEEK_END);
                std::fputs("\r\n", file);
            } else {
                file = privatefiles::OpenStream(path.c_str(), "w+b");
            }
            if (file == nullptr) {
                rc = HTTP_LOG_ERR_CREATE;
            } else {
                g_file = file;
                g_maxSize = static_cast<long>(sizeMiB) * 1048576L;
                std::memcpy(g_folder, folder, length + 1);
                g_level.store(level);
            }
        }
    }
    HTTP_MutexUnlock(lock);
    return rc;
}

extern "C" uint32_t HTTP_LogPrint(uint32_t level, const char* file, int line, const char* function,
                                  const char* format, ...) {
    if (level > g_level.load()) {
        return 0;
    }
    HTTP_MUTEX_HANDLE lock = logLock();
    HTTP_MutexLock(lock);
    if (g_file == nullptr) {
        HTTP_MutexUnlock(lock);
        return HTTP_LOG_ERR_NOT_OPEN;
    }
    const unsigned long process = static_cast<unsigned long>(getpid());
    const unsigned long thread = static_cast<unsigned long>(pthread_self());
    const long position = std::ftell(g_file);
    if (position < 0 || position >= g_maxSize) {
        const uint32_t rc = rotate();
        if (rc != 0) {
            HTTP_MutexUnlock(lock);
            return rc;
        }
    }
    char now[64] = {0};
    http_GetCurTime(now, sizeof(now));
    if (now[0] == '\0') {
        HTTP_MutexUnlock(lock);
        return HTTP_LOG_ERR_NOT_OPEN;
    }
    const char* levelName = level >= 1 && level <= 4 ? kLevelNames[level] : "";
    std::fprintf(g_file, "%s [P:%04lu/T:%04lu] [%s] [%s:%d  %s()] ---", now, process, thread, levelName,
                 baseName(file), line, function != nullptr ? function : "");
    if (format != nullptr) {
        // Escaped: arguments carry answers from the network, which must not start lines of their own.
        std::string text;
        va_list args;
        va_start(args, format);
        if (logtext::vformat(text, format, args)) std::fputs(text.c_str(), g_file);
        va_end(args);
    }
    std::fputs("\r\n", g_file);
    std::fflush(g_file);
    HTTP_MutexUnlock(lock);
    return 0;
}

extern "C" void HTTP_Flushlog(void) {
    HTTP_MUTEX_HANDLE lock = logLock();
    HTTP_MutexLock(lock);
    if (g_file != nullptr) {
        std::fflush(g_file);
    }
    HTTP_MutexUnlock(lock);
}

extern "C" uint32_t HTTP_LogExit(void) {
    HTTP_MUTEX_HANDLE lock = logLock();
    HTTP_MutexLock(lock);
    if (g_file != nullptr) {
        std::fclose(g_file);
        g_file = nullptr;
    }
    g_level.store(0);
    HTTP_MutexUnlock(lock);
    return 0;
}
