/*
 * Keeps one append-mode log file per process, guarded by a single mutex. A host sets folder, level
 * and size limit through small setters that change the shared state, while LogWrite opens the file
 * lazily, so nothing is created until a line passes the level check. Before a line goes out, the
 * running byte count is compared with the limit and the file is rotated when it is reached.
 */
#include "log.h"

#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <mutex>
#include <string>

#include "kelto_mask_keyword.h"
#include "logrotate/log_rotate.h"
#include "logtext/log_text.h"
#include "privatefiles/private_files.h"

namespace callaudio {

namespace {

constexpr logrotate::Limits kLimits = logrotate::LimitsOf(logrotate::Log::kAudioEngine);
// The smallest size a host may set: a few lines of the start stay together.
constexpr uint32_t kMinSizeKB = 64;

struct LogState {
    std::mutex lock;
    std::string folder;
    FILE* file = nullptr;
    uint32_t level = kLogInfo;
    uint64_t maxBytes = kLimits.maxBytes;
    uint64_t written = 0;
    bool enabled = true;
};

LogState& L() {
    static LogState state;
    return state;
}

std::string PathOf(const LogState& s) { return s.folder + "/kelto_call_audio.log"; }

// Opens the file when a folder is known; caller holds the lock.
bool Ensure(LogState& s) {
    if (s.file != nullptr) return true;
    // With no folder yet, or after LogEnable(false), the line is dropped without an error.
    if (s.folder.empty() || !s.enabled) return false;
    const std::string path = PathOf(s);
    s.file = privatefiles::OpenStream(path.c_str(), "a");
    if (s.file == nullptr) return false;
    // Append mode continues an existing file, so the count starts at its present size; starting at
    // 0 would let each restart add another full limit.
    struct stat st {};
    s.written = stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return true;
}

void Rotate(LogState& s) {
    if (s.file != nullptr) fclose(s.file);
    s.file = nullptr;
    // The stream is closed before the files are moved, since an open one would go on writing to
    // the moved file. Ensure then reads the size again.
    logrotate::Rotate(PathOf(s), kLimits.backups, logrotate::Naming::Dotted);
    Ensure(s);
}

} // namespace

void LogSetFolder(const std::string& folder) {
    LogState& s = L();
    std::lock_guard<std::mutex> hold(s.lock);
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    // Trailing slashes are cut first, so "/tmp/a/" after "/tmp/a" counts as no change and keeps
    // the open file.
    if (f == s.folder) return;
    if (s.file != nullptr) fclose(s.file);
    s.file = nullptr;
    s.folder = f;
}

void LogSetLevel(uint32_t level) {
    std::lock_guard<std::mutex> hold(L().lock);
    L().level = level > uint32_t{kLogDebug} ? uint32_t{kLogDebug} : level;
}

void LogSetSizeKB(uint32_t sizeKB) {
    std::lock_guard<std::mutex> hold(L().lock);
    // Widened to 64 bits before multiplying, so a large KB value cannot overflow; 10 becomes 64,
    // which gives 65536 bytes.
    L().maxBytes = uint64_t{sizeKB < kMinSizeKB ? kMinSizeKB : sizeKB} * 1024;
}

void LogEnable(bool on) {
    LogState& s = L();
    std::lock_guard<std::mutex> hold(s.lock);
    s.enabled = on;
    if (!on && s.file != nullptr) {
        fclose(s.file);
        s.file = nullptr;
    }
}

void LogFlush() {
    std::lock_guard<std::mutex> hold(L().lock);
    if (L().file != nullptr) fflush(L().file);
}

void LogClose() {
    LogState& s = L();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.file != nullptr) fclose(s.file);
    // The enabled flag and folder stay, so a later LogWrite opens the file again.
    s.file = nullptr;
}

void LogWrite(LogLevel level, const char* function, const char* format, ...) {
    LogState& s = L();
    std::lock_guard<std::mutex> hold(s.lock);
    if (static_cast<uint32_t>(level) > s.level || !Ensure(s)) return;
    // Checked before writing, so the last line may carry the file past the limit.
    if (s.written >= s.maxBytes) Rotate(s);
    if (s.file == nullptr) return;
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts {};
    localtime_r(&now.tv_sec, &parts);
    static const char* const kNames[] = {"ERROR", "WARN", "INFO", "DEBUG"};
    int n = fprintf(s.file, "%04d-%02d-%02d %02d:%02d:%02d.%03ld [%s] %s: ", parts.tm_year + 1900, parts.tm_mon + 1,
                    parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, now.tv_nsec / 1000000, kNames[level],
                    function);
    std::string text;
    va_list args;
    va_start(args, format);
    int m = logtext::vformat(text, format, args) ? fputs(text.c_str(), s.file) : -1;
    // fputs only promises a non-negative result, so the length comes from the text. A 40-byte
    // prefix and 20-byte text add 61 with the newline.
    m = m >= 0 ? static_cast<int>(text.size()) : -1;
    va_end(args);
    fputc('\n', s.file);
    s.written += static_cast<uint64_t>((n > 0 ? n : 0) + (m > 0 ? m : 0) + 1);
    if (level <= kLogWarn) fflush(s.file);
}

std::string MaskedAddr(const char* addr) {
    char out[KELTO_MASK_IPADDR_LEN] = {};
    if (addr == nullptr || addr[0] == '\0') return std::string();
    if (kelto_filter_ipaddr_str(addr, out, sizeof(out)) != 0) return "***";
    return out;
}

} // namespace callaudio
