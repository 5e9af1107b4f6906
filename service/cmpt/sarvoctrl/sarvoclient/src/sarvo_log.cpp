// The projection client's four log files over Pennor, sorted by module tag, and the replaceable trace function.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "httptrans/http_log.h"
#include "httptrans/kelto_http.h"
#include "logrotate/log_rotate.h"
#include "pennor/Pennor.h"
#include "sarvo_internal.h"

namespace {

constexpr uint32_t kLogCount = 4;
constexpr uint32_t kMaxPathLen = 228;
constexpr uint32_t kMaxSizeKB = 10240;

struct LogFile {
    const char* tag;
    const char* fileName;
    const char* startedText;
};

constexpr LogFile kLogs[kLogCount] = {
    {"DATA", "kelto_sarvoclient.log", "log started, handle:%d"},
    {"CONTROL", "kelto_sarvoclient_control.log", "control log started, handle:%d"},
    {"HTTP", "kelto_sarvoclient_http.log", "http log started, handle:%d"},
    {"API", "kelto_sarvoclient_api.log", "api log started, handle:%d"},
};

// Read by every thread that logs, changed only by the log functions.
std::atomic<int> g_aiLogMode[kLogCount];
std::atomic<SARVO_LOG_FUNC> g_SarvoClientLogCallBack{SarvoClient_Trace};
std::atomic<bool> g_quietPoll{false};

bool Muted(const char* module, uint32_t level) {
    if (level < SARVO_LOG_INF || !g_quietPoll.load(std::memory_order_relaxed) || module == nullptr) return false;
    return std::strcmp(module, "DATA") == 0 || std::strcmp(module, "HTTP") == 0;
}

}  // namespace

void SarvoLogSetQuietPoll(bool quiet) { g_quietPoll.store(quiet, std::memory_order_relaxed); }

void SarvoClient_Trace(const char* module, uint32_t level, const char* function, const char* file, int32_t line,
                       const char* format, va_list args) {
    if (module == nullptr || format == nullptr) return;
    for (uint32_t i = 0; i < kLogCount; ++i) {
        int handle = g_aiLogMode[i].load();
        if (handle != 0 && std::strstr(module, kLogs[i].tag) != nullptr) {
            Pennor_Outputf(handle, module, level, function, file, line, format, args);
            return;
        }
    }
}

void SarvoLogWrite(const char* module, uint32_t level, const char* function, const char* file, int32_t line,
                   const char* format, ...) {
    if (Muted(module, level)) return;
    va_list args;
    va_start(args, format);
    g_SarvoClientLogCallBack.load()(module, level, function, file, line, format, args);
    va_end(args);
}

bool SarvoCM_IsLogStart() {
    for (auto& handle : g_aiLogMode) {
        if (handle.load() == 0) return false;
    }
    return true;
}

int SarvoCM_GetLogHandle(uint32_t index) { return index < kLogCount ? g_aiLogMode[index].load() : 0; }

uint32_t SarvoCM_SetLogHandle(uint32_t index, int handle) {
    if (index >= kLogCount) return SARVO_ERR;
    g_aiLogMode[index].store(handle);
    return SARVO_OK;
}

uint32_t SarvoCM_LogStart(uint32_t level, uint32_t maxSizeKB, uint32_t fileCount, const char* path) {
    if (path == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "input logpath is NULL");
        return SARVO_ERR;
    }
    for (auto& handle : g_aiLogMode) {
        if (handle.load() != 0) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "log already configed");
            return SARVO_ERR;
        }
    }
    size_t pathLen = std::strlen(path);
    if (pathLen == 0 || pathLen > kMaxPathLen) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "config param error");
        return SARVO_ERR;
    }
    // The trace function must write to the files from here on, or the start lines go nowhere.
    g_SarvoClientLogCallBack.store(SarvoClient_Trace);
    for (uint32_t i = 0; i < kLogCount; ++i) {
        char filePath[260];
        std::snprintf(filePath, sizeof(filePath), "%s%s%s", path, path[pathLen - 1] == '/' ? "" : "/",
                      kLogs[i].fileName);
        PennorLogParam param{};
        param.fileName = filePath;
        param.maxSizeKB = static_cast<int32_t>(maxSizeKB);
        param.fileCount = static_cast<int32_t>(fileCount);
        param.printLevel = level;
        int handle = Pennor_StartLog(&param);
        g_aiLogMode[i].store(handle);
        SARVO_LOG(kLogs[i].tag, SARVO_LOG_INF, kLogs[i].startedText, handle);
    }
    return SARVO_OK;
}

void SarvoCM_UpdateLogParams(uint32_t level, uint32_t maxSizeKB) {
    if (maxSizeKB > kMaxSizeKB) maxSizeKB = kMaxSizeKB;
    for (uint32_t i = 0; i < kLogCount; ++i) {
        int handle = g_aiLogMode[i].load();
        if (handle != 0) {
            Pennor_SetPrintLevel(handle, level);
            Pennor_SetMaxSizeKB(handle, maxSizeKB);
            SARVO_LOG(kLogs[i].tag, SARVO_LOG_INF, "log[%u]'s params is updated to [level:%u maxsizeKB:%u KB] ", i,
                      level, maxSizeKB);
        } else {
            SARVO_LOG_DATA(SARVO_LOG_WAR, "log[%u]'s index is invalid[%d], can not upd its params ", i, handle);
        }
    }
}

// The HTTP transport's log that the log start opened: it ends with the client's logs.
std::atomic<bool> g_httpLogStarted{false};

void SarvoCM_LogStop() {
    for (auto& slot : g_aiLogMode) {
        int handle = slot.exchange(0);
        if (handle != 0) Pennor_CloseLog(handle);
    }
    if (g_httpLogStarted.exchange(false)) HTTP_LogExit();
}

extern "C" {

SARVO_API uint32_t kelto_sarvo_client_set_log_params(uint32_t level, uint32_t maxSizeKB, uint32_t fileCount,
                                                     const char* path) {
    if (fileCount < 1 || fileCount > 128 || level > SARVO_LOG_DBG || path == nullptr || path[0] == '\0' ||
        std::strlen(path) > kMaxPathLen) {
        SARVO_LOG_API(SARVO_LOG_ERR, "invalid param level:%u count:%u path:%p", level, fileCount,
                      static_cast<const void*>(path));
        return SARVO_ERR_INVALID_PARAM;
    }
    if (SarvoCM_IsLogStart()) {
        SarvoCM_UpdateLogParams(level, maxSizeKB);
        return SARVO_OK;
    }
    SarvoCM_LogStart(level, maxSizeKB, fileCount, path);
    uint32_t mediaRet = SarvoCM_SetMediaLogParams(1, level, maxSizeKB, fileCount, path);
    if (mediaRet != SARVO_OK) SARVO_LOG_API(SARVO_LOG_ERR, "set media log fail: 0x%x", mediaRet);
    if (kelto_http_setlog(3, static_cast<uint32_t>(logrotate::LimitsOf(logrotate::Log::kHttpTransport).maxBytes >> 20),
                          path) != 0) {
        SARVO_LOG_API(SARVO_LOG_ERR, "set httptrans log error");
        return SARVO_ERR_INVALID_PARAM;
    }
    g_httpLogStarted = true;
    SARVO_LOG_API(SARVO_LOG_INF, "kelto_http_setlog OK");
    return SARVO_OK;
}

SARVO_API uint32_t kelto_sarvo_client_log_start(uint32_t level, uint32_t maxSizeKB, uint32_t fileCount,
                                                const char* path) {
    return kelto_sarvo_client_set_log_params(level, maxSizeKB, fileCount, path);
}

SARVO_API void kelto_sarvo_client_register_logfun(SARVO_LOG_FUNC func) {
    if (func != nullptr) g_SarvoClientLogCallBack.store(func);
}

SARVO_API uint32_t kelto_sarvo_client_log_stop(void) {
    SarvoCM_LogStop();
    return SARVO_OK;
}

}  // extern "C"
