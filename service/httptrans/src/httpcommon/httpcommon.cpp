// Shared helpers of the transport: texts, files, URLs, Base64, header lists, mutexes, threads and the state.
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base64code/base64_code.h"
#include "httptrans/http_common.h"
#include "httptrans/http_log.h"
#include "kelto_os_mem.h"

namespace {

std::atomic<uint32_t> g_sdkState{HTTP_SDK_STATE_IDLE};

struct ThreadStart {
    HTTP_THREAD_ROUTINE routine;
    void* argument;
};

void* http_thread_create_func(void* record) {
    auto* start = static_cast<ThreadStart*>(record);
    const HTTP_THREAD_ROUTINE routine = start->routine;
    void* argument = start->argument;
    std::free(start);
    return routine(argument);
}

}  // namespace

extern "C" uint32_t HTTP_GetSDKState(void) {
    return g_sdkState.load();
}

extern "C" void HTTP_SetSDKState(uint32_t state) {
    g_sdkState.store(state);
}

// ---- Texts and memory ----------------------------------------------------------------------------------------------

extern "C" char* HTTP_strdup(const char* text) {
    HTTP_LOG(HTTP_LOG_DEBUG, "Enter HTTP_strdup");
    if (text == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "NULL == str !");
        return nullptr;
    }
    const size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "malloc failed!!!");
        return nullptr;
    }
    std::memcpy(copy, text, n + 1);
    HTTP_LOG(HTTP_LOG_DEBUG, "Leave HTTP_strdup");
    return copy;
}

extern "C" void* HTTP_memdup(const void* bytes, size_t length) {
    HTTP_LOG(HTTP_LOG_DEBUG, "Enter HTTP_memdup");
    if (bytes == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "NULL == str !");
        return nullptr;
    }
    auto* copy = static_cast<char*>(length < SIZE_MAX ? std::malloc(length + 1) : nullptr);
    if (copy == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "malloc failed!!!");
        return nullptr;
    }
    std::memcpy(copy, bytes, length);
    copy[length] = '\0';
    HTTP_LOG(HTTP_LOG_DEBUG, "Leave HTTP_memdup");
    return copy;
}

// ---- Files and paths -----------------------------------------------------------------------------------------------

extern "C" int HTTP_FileExists(const char* path) {
    HTTP_LOG(HTTP_LOG_DEBUG, "Enter HTTP_FileExists");
    if (path == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "NULL == path !");
        return 0;
    }
    const size_t length = std::strlen(path);
    if (length > MAX_PATH_MEM_LEN) {
        HTTP_LOG(HTTP_LOG_ERROR, "MAX_PATH_MEM_LEN < pathLength, pathLength: %d !", static_cast<int>(length));
        return 0;
    }
    const int rc = access(path, F_OK);
    if (rc != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "access failed ret = %d path=%s", rc, path);
        return 0;
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "Leave HTTP_FileExists");
    return 1;
}

extern "C" int HTTP_FilePathExists(const char* path) {
    HTTP_LOG(HTTP_LOG_DEBUG, "Enter HTTP_FilePathExists");
    if (path == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "NULL == pcPath !");
        return 0;
    }
    if (std::strlen(path) > MAX_PATH_MEM_LEN) {
        HTTP_LOG(HTTP_LOG_ERROR, "MAX_PATH_MEM_LEN < pathLength !");
        return 0;
    }
    char folder[MAX_PATH_MEM_LEN + 1] = {0};
    HTTP_ParseFileName(path, folder, sizeof(folder), nullptr, 0);
    if (folder[0] == '\0') {
        HTTP_LOG(HTTP_LOG_ERROR, "NULL == filePath !");
        return 0;
    }
    const int exists = HTTP_FileExists(folder);
    HTTP_LOG(HTTP_LOG_DEBUG, "Leave HTTP_FilePathExists");
    return exists;
}

namespace {

// A bounded copy of length characters; an empty text when it does not fit.
void boundedCopy(char* dest, size_t destSize, const char* src, size_t length) {
    if (dest == nullptr || destSize == 0) {
        return;
    }
    if (length >= destSize) {
        dest[0] = '\0';
        return;
    }
    std::memcpy(dest, src, length);
    dest[length] = '\0';
}

}  // namespace

extern "C" void HTTP_ParseFileName(const char* path, char* folder, size_t folderSize, char* name, size_t nameSize) {
    // A missing buffer counts as "not given"; a given buffer with size 0 stops the call.
    if (path == nullptr || (folder != nullptr && folderSize == 0) || (name != nullptr && nameSize == 0)) {
        return;
    }
    char copy[MAX_PATH_MEM_LEN + 1] = {0};
    const size_t length = std::strlen(path);
    if (length > MAX_PATH_MEM_LEN) {
        return;
    }
    std::memcpy(copy, path, length);
    if (std::strpbrk(copy, "\\/") == nullptr && folder != nullptr) {
        return;
    }
    for (char* p = copy; *p != '\0'; ++p) {
        if (*p == '\\') {
            *p = '/';
        }
    }
    const char* last = std::strrchr(copy, '/');
    if (last == nullptr) {
        boundedCopy(name, nameSize, copy, length);
        return;
    }
    boundedCopy(name, nameSize, last + 1, std::strlen(last + 1));
    boundedCopy(folder, folderSize, copy, static_cast<size_t>(last - copy));
}

extern "C" FILE* HTTP_FOpen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    return std::fopen(path, mode);
}

extern "C" int HTTP_Remove(const char* path) {
    const int rc = path != nullptr ? std::remove(path) : -1;
    if (rc != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "remove fail");
    }
    return rc;
}

// ---- URLs and addresses --------------------------------------------------------------------------------------------

extern "C" int HTTP_ParseUrl(const char* url, const char** start, const char** host, const char** path) {
    const char* hostStart = nullptr;
    const char* pathStart = nullptr;
    if (url != nullptr) {
        const size_t length = std::strlen(url);
        hostStart = url;
        // The scheme ends at the first ":" followed by "//" whose position plus 2 lies before the end.
        for (const char* colon = std::strchr(url, ':'); colon != nullptr; colon = std::strchr(colon + 1, ':')) {
            const size_t at = static_cast<size_t>(colon - url);
            if (std::strncmp(colon + 1, "//", 2) == 0 && at + 2 < length) {
                hostStart = colon + 3;
                break;
            }
        }
        pathStart = std::strchr(hostStart, '/');
        if (pathStart == nullptr) {
            pathStart = url + length;
            HTTP_LOG(HTTP_LOG_ERROR, "url not contain absolute path !");
        }
    }
    if (start != nullptr) {
        *start = url;
    }
    if (host != nullptr) {
        *host = hostStart;
    }
    if (path != nullptr) {
        *path = pathStart;
    }
    return 0;
}

extern "C" int HTTP_IsIpV4Address(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    // The scan alone would take blanks, signs and numbers that wrap past 32 bits: only digits and dots, at most
    // three digits a number.
    int digits = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p >= '0' && *p <= '9') {
            if (++digits > 3) {
                return 0;
            }
        } else if (*p == '.') {
            digits = 0;
        } else {
            return 0;
        }
    }
    unsigned int a = 0;
    unsigned int b = 0;
    unsigned int c = 0;
    unsigned int d = 0;
    int consumed = 0;
    if (std::sscanf(text, "%u.%u.%u.%u%n", &a, &b, &c, &d, &consumed) != 4) {
        return 0;
    }
    if (a > 255 || b > 255 || c > 255 || d > 255) {
        return 0;
    }
    return static_cast<size_t>(consumed) == std::strlen(text) ? 1 : 0;
}

// ---- Base64 --------------------------------------------------------------------------------------------------------

extern "C" char HTTP_Base2Char(uint8_t value) {
    return base64code::kAlphabet[value & 63];
}

extern "C" uint8_t HTTP_Char2Base(char character) {
    const int value = base64code::Value(static_cast<unsigned char>(character));
    return value < 0 ? 64 : static_cast<uint8_t>(value);
}

extern "C" size_t HTTP_GetEncodeBase64Length(const uint8_t* bytes, size_t count) {
    if (bytes == nullptr || count == 0) {
        return 0;
    }
    return 4 * ((count + 2) / 3) + 1;
}

extern "C" size_t HTTP_GetDecodeBase64Length(const char* text, size_t* textLength) {
    if (text == nullptr || textLength == nullptr || text[0] == '\0') {
        return 0;
    }
    const size_t length = std::strlen(text);
    *textLength = length;
    size_t result = (length / 4) * 3 + 1;
    if (length >= 3) {
        if (text[length - 1] == '=') {
            --result;
            if (text[length - 2] == '=') {
                --result;
            }
        }
    }
    return result;
}

extern "C" size_t HTTP_Base64Encode(char* out, size_t outSize, const uint8_t* bytes, size_t count) {
    const size_t need = HTTP_GetEncodeBase64Length(bytes, count);
    if (need == 0) {
        if (out != nullptr && outSize > 0) {
            out[0] = '\0';
        }
        return 0;
    }
    if (out == nullptr || outSize < need) {
        return need;
    }
    base64code::EncodeInto(bytes, count, out);
    out[need - 1] = '\0';
    return need;
}

extern "C" size_t HTTP_Base64Decode(uint8_t* out, size_t outSize, const char* text) {
    size_t textLength = 0;
    const size_t need = HTTP_GetDecodeBase64Length(text, &textLength);
    if (need == 0 || out == nullptr || outSize < need) {
        return need;
    }
    // The system's one rule (base64code), with the blanks a terminal's text may carry between the characters.
    static constexpr base64code::Rules kRules{base64code::kWhiteSpace};
    size_t o = 0;
    const bool ok = base64code::Decode(std::string_view(text, textLength), kRules, [&](uint8_t b) {
        // The length counts whole groups; skipped characters can only make the data shorter.
        if (o + 1 < outSize) out[o++] = b;
    });
    if (!ok) {
        out[0] = 0;
        return 0;
    }
    out[o] = 0;
    return need;
}

// ---- Header list ---------------------------------------------------------------------------------------------------

extern "C" HTTP_HEAD_LIST_S* HTTP_HeadlistAppend(HTTP_HEAD_LIST_S* list, const char* name, const char* value) {
    HTTP_LOG(HTTP_LOG_DEBUG, "Enter HTTP_HeadlistAppend");
    auto* item = static_cast<HTTP_HEAD_LIST_S*>(std::calloc(1, sizeof(HTTP_HEAD_LIST_S)));
    if (item == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "malloc failed!!!");
        return nullptr;
    }
    item->pcHeadType = HTTP_strdup(name);
    item->pcHeadValue = HTTP_strdup(value);
    if (item->pcHeadType == nullptr || item->pcHeadValue == nullptr) {
        std::free(item->pcHeadType);
        std::free(item->pcHeadValue);
        std::free(item);
        return nullptr;
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "Leave HTTP_HeadlistAppend");
    if (list == nullptr) {
        return item;
    }
    HTTP_HEAD_LIST_S* last = list;
    while (last->pstNext != nullptr) {
        last = last->pstNext;
    }
    last->pstNext = item;
    return list;
}

extern "C" void HTTP_HeadlistFreeAll(HTTP_HEAD_LIST_S* list) {
    while (list != nullptr) {
        HTTP_HEAD_LIST_S* next = list->pstNext;
        std::free(list->pcHeadType);
        std::free(list->pcHeadValue);
        std::free(list);
        list = next;
    }
}

// ---- Mutexes -------------------------------------------------------------------------------------------------------

extern "C" HTTP_MUTEX_HANDLE HTTP_MutexCreate(void) {
    auto* mutex = static_cast<pthread_mutex_t*>(std::calloc(1, sizeof(pthread_mutex_t)));
    if (mutex == nullptr) {
        return nullptr;
    }
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) {
        std::free(mutex);
        return nullptr;
    }
    const bool ok = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                    pthread_mutex_init(mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    if (!ok) {
        std::free(mutex);
        return nullptr;
    }
    return mutex;
}

extern "C" void HTTP_MutexFree(HTTP_MUTEX_HANDLE mutex) {
    if (mutex != nullptr && pthread_mutex_destroy(static_cast<pthread_mutex_t*>(mutex)) == 0) {
        std::free(mutex);
    }
}

extern "C" int HTTP_MutexLock(HTTP_MUTEX_HANDLE mutex) {
    if (mutex == nullptr || pthread_mutex_lock(static_cast<pthread_mutex_t*>(mutex)) != 0) {
        return HTTP_ERR_MUTEX_LOCK;
    }
    return 0;
}

extern "C" int HTTP_MutexUnlock(HTTP_MUTEX_HANDLE mutex) {
    if (mutex == nullptr || pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex)) != 0) {
        return HTTP_ERR_MUTEX_UNLOCK;
    }
    return 0;
}

// ---- Threads and time ----------------------------------------------------------------------------------------------

extern "C" HTTP_THREAD_HANDLE HTTP_ThreadCreate(HTTP_THREAD_ROUTINE routine, void* argument) {
    HTTP_LOG(HTTP_LOG_DEBUG, "Enter HTTP_ThreadCreate");
    if (routine == nullptr) {
        return nullptr;
    }
    auto* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
    if (start == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "malloc fail !");
        return nullptr;
    }
    start->routine = routine;
    start->argument = argument;
    pthread_t thread{};
    if (pthread_create(&thread, nullptr, http_thread_create_func, start) != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "thread create fail!");
        std::free(start);
        return nullptr;
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "Leave HTTP_ThreadCreate");
    static_assert(sizeof(pthread_t) <= sizeof(void*), "a thread id fits a handle");
    return reinterpret_cast<HTTP_THREAD_HANDLE>(thread);
}

extern "C" void HTTP_ThreadCloseHandle(HTTP_THREAD_HANDLE* thread) {
    if (thread == nullptr || *thread == nullptr) {
        return;
    }
    pthread_detach(reinterpret_cast<pthread_t>(*thread));
    *thread = nullptr;
}

extern "C" void http_GetCurTime(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    if (localtime_r(&now.tv_sec, &local) == nullptr) {
        buffer[0] = '\0';
        return;
    }
    std::snprintf(buffer, size, "%d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000));
}

extern "C" int HTTP_GetTrue(void) {
    return 1;
}
