// The media log table. The entries are read by every logging thread while the host's calls switch them, so each
// is an atomic; switching off closes a logger for good, and the logging library keeps the object, so a statement
// that has just read the handle still calls a live logger (which writes nothing).
#include "media_log.h"
#include "logtext/log_text.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>

namespace {

constexpr uint32_t kLogCount = 3;
constexpr uint32_t kMaxSizeCapKb = 10240;
constexpr int32_t kDefaultLevel = 2;

const char* const kFileNames[kLogCount] = {"kelto_audio.log", "kelto_video.log", "kelto_videotrace.log"};
const char* const kTags[kLogCount] = {"KeltoAudio", "KeltoVideo", "KeltoVideoTrace"};

std::atomic<Pennor*> g_apLogHandle[kLogCount];
std::atomic<LogPrintFunc> g_apLogFunc[kLogCount];
std::atomic<int32_t> g_aeLogMode[kLogCount];

// Level numbers of the two paths: the host's function and Pennor.
constexpr uint32_t kHostLevel[] = {3, 4, 6, 7};
constexpr uint32_t kPennorLevel[] = {0, 1, 2, 3};

}  // namespace

Pennor* MediaLogGetHandle(uint32_t index) { return index < kLogCount ? g_apLogHandle[index].load() : nullptr; }

LogPrintFunc MediaLogGetFunc(uint32_t index) { return index < kLogCount ? g_apLogFunc[index].load() : nullptr; }

int32_t MediaLogGetMode(uint32_t index) { return index < kLogCount ? g_aeLogMode[index].load() : 0; }

const char* MediaLogGetTag(uint32_t index) { return index < kLogCount ? kTags[index] : nullptr; }

int32_t MediaLogSwitch(uint32_t index, bool on, const char* folder, uint32_t max_size_kb, int32_t file_count,
                       int32_t level, int32_t pause, LogPrintFunc func, int32_t mode) {
    if (index >= kLogCount) return -1;
    if (!on) {
        Pennor* logger = g_apLogHandle[index].exchange(nullptr);
        Pennor_Release(logger);
        g_apLogFunc[index].store(nullptr);
        return 0;
    }
    if (mode == 1) {
        g_aeLogMode[index].store(1);
        g_apLogFunc[index].store(func);
        return 0;
    }
    g_aeLogMode[index].store(0);
    if (!folder || !*folder) return -1;
    Pennor* logger = g_apLogHandle[index].load();
    if (logger) {
        // An open logger keeps its file, size and count; only level and pause apply.
        if (level != -1) logger->SetPrintLevel(static_cast<uint32_t>(level));
        if (pause == 1) {
            logger->Pause();
        } else if (pause != -1) {
            logger->Resume();
        }
        return 0;
    }
    std::string path = folder;
    if (path.back() != '/') path += '/';
    path += kFileNames[index];
    logger = Pennor_Open(path.c_str());
    if (!logger) return 0;
    logger->SetMaxSizeKB(max_size_kb);
    logger->SetFileCount(file_count);
    logger->SetPrintLevel(static_cast<uint32_t>(level == -1 ? kDefaultLevel : level));
    g_apLogHandle[index].store(logger);
    return 0;
}

int32_t MediaLogUpdateParams(uint32_t index, int32_t level, uint32_t max_size_kb) {
    if (index >= kLogCount) return -1;
    if (g_aeLogMode[index].load() == 1) return 0;
    Pennor* logger = g_apLogHandle[index].load();
    if (!logger) return -1;
    logger->SetPrintLevel(static_cast<uint32_t>(level));
    logger->SetMaxSizeKB(max_size_kb > kMaxSizeCapKb ? kMaxSizeCapKb : max_size_kb);
    return 0;
}

void MediaLogFlushLogToFile(uint32_t index) {
    Pennor* logger = MediaLogGetHandle(index);
    if (logger) logger->FlushLogToFile();
}

void MediaLogPrint(uint32_t index, MediaLogLevel level, const char* function, const char* file, int line,
                   const char* format, ...) {
    if (index >= kLogCount || !format) return;
    const int lv = static_cast<int>(level);
    va_list args;
    va_start(args, format);
    const LogPrintFunc func = MediaLogGetFunc(index);
    if (MediaLogGetMode(index) == 1 && func) {
        // WriteLog takes its arguments as "...": the text is formatted here and handed over through "%s".
        char text[4096];
        logtext::vformat(text, sizeof text, format, args);
        const _LogBasicInfo info = {"%s", kTags[index], function ? function : "", line, kHostLevel[lv]};
        WriteLog(func, &info, text);
    } else if (Pennor* logger = MediaLogGetHandle(index)) {
        logger->TraceOutV("", function ? function : "", file ? file : "", line, kPennorLevel[lv], format, args);
    }
    va_end(args);
}
