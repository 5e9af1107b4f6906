// The engine's own log: vimo_video.log in the folder of the log settings, written by the libraries the engine
// runs (the coder's messages), each line kept when its level is within the settings' level.
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <string>

#include "logrotate/log_rotate.h"
#include "vimo_internal.h"
#include "privatefiles/private_files.h"

namespace vimo {
namespace {

constexpr char kLogName[] = "vimo_video.log";
constexpr uint64_t kDefaultLogBytes = logrotate::LimitsOf(logrotate::Log::kVideoEngine).maxBytes;

struct Log {
    std::mutex lock;
    std::string path;        // empty: no folder, nothing is written
    uint64_t limit = kDefaultLogBytes;
    FILE* file = nullptr;    // opened at the first line
    uint64_t written = 0;
};

// Outlives every thread that might still write; goes with the library when the engine is idle (see the engine's
// registries), when no coder is left to write.
std::atomic<Log*> g_log{nullptr};

Log& L() {
    static Log* log = [] {
        auto* made = new Log;
        g_log = made;
        return made;
    }();
    return *log;
}

__attribute__((destructor)) void FreeLogAtUnload() {
    if (!EngineIdleAtUnload()) return;
    Log* log = g_log.exchange(nullptr);
    if (log == nullptr) return;
    if (log->file != nullptr) fclose(log->file);
    delete log;
}

std::atomic<uint32_t> g_level{0};

void CloseLocked(Log& log) {
    if (log.file != nullptr) fclose(log.file);
    log.file = nullptr;
    log.written = 0;
}

const char* LevelText(uint32_t level) {
    switch (level) {
        case kLogError:
            return "Err";
        case kLogWarning:
            return "War";
        case kLogInfo:
            return "Inf";
        default:
            return "Dbg";
    }
}

}  // namespace

void LogSettings(const tagMMVENGINELOGPARAMS& settings) {
    Log& log = L();
    std::lock_guard<std::mutex> hold(log.lock);
    std::string path(settings.acLogPath, strnlen(settings.acLogPath, sizeof settings.acLogPath));
    if (!path.empty()) {
        if (path.back() != '/') path += '/';
        path += kLogName;
    }
    if (path != log.path) CloseLocked(log);
    log.path = path;
    // The size word is megabytes shifted by 20 with bit 0 set.
    const uint64_t limit = settings.uiLogSize & ~1u;
    log.limit = limit != 0 ? limit : kDefaultLogBytes;
    g_level = settings.uiLogLevel;
}

void LogStop() {
    Log& log = L();
    std::lock_guard<std::mutex> hold(log.lock);
    CloseLocked(log);
    log.path.clear();
    g_level = 0;
}

uint32_t LogLevel() { return g_level.load(); }

void LogWrite(uint32_t level, const char* text) {
    if (level == 0 || level > g_level.load()) return;
    Log& log = L();
    std::lock_guard<std::mutex> hold(log.lock);
    if (log.path.empty()) return;
    if (log.file != nullptr && log.written >= log.limit) {
        // A full log becomes the one backup (vimo_video.log.1) and a new one begins.
        CloseLocked(log);
        logrotate::Rotate(log.path, logrotate::LimitsOf(logrotate::Log::kVideoEngine).backups,
                          logrotate::Naming::Dotted);
    }
    if (log.file == nullptr) {
        log.file = privatefiles::OpenStream(log.path.c_str(), "a");
        if (log.file == nullptr) return;
        fseek(log.file, 0, SEEK_END);
        const long at = ftell(log.file);
        log.written = at > 0 ? static_cast<uint64_t>(at) : 0;
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // One line each, whatever line ends the text brings.
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    // The fields in brackets as the other logs of the system have them, so that a search for error lines finds these.
    const int n = fprintf(log.file, "[%s.%03ld][%s][VIMO] %.*s\n", stamp, static_cast<long>(now.tv_usec / 1000),
                          LevelText(level), static_cast<int>(length), text);
    fflush(log.file);
    if (n > 0) log.written += static_cast<uint64_t>(n);
}

}  // namespace vimo
