#include "Manager/LumoraLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <vector>

#include "Manager/VKSupportFileManager.h"
#include "logtext/log_text.h"
#include "velkaro_ui/appkit/application.h"
#include "privatefiles/private_files.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "Velkaro-";
constexpr const char* kArchivedAttribute = "user.velkaro.archived";

std::atomic<LumoraLogger*> g_shared{nullptr};

std::string randomUuid() {
    std::random_device rd;
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
    const uint64_t hi = gen(), lo = gen();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>((hi & 0x0FFF) | 0x4000),
                  static_cast<unsigned>(((lo >> 48) & 0x3FFF) | 0x8000),
                  static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
    return buf;
}

std::string sideMarker(const std::string& path) {
    const fs::path p(path);
    return (p.parent_path() / ("." + p.filename().string() + ".archived")).string();
}

// The creation time where the file system keeps one, else the last change.
struct timespec creationTime(const std::string& path) {
    struct statx stx = {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) == 0) {
        const struct statx_timestamp& t = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_mtime;
        return {static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)};
    }
    return {0, 0};
}

struct LogFile {
    std::string path;
    struct timespec created;
};

// The log files of the folder, newest first.
std::vector<LogFile> logFiles(const std::string& folder) {
    std::vector<LogFile> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!LumoraLogger::isLogFileName(it->path().filename().string()) || !it->is_regular_file(ec)) continue;
        files.push_back({it->path().string(), creationTime(it->path().string())});
    }
    std::sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) {
        if (a.created.tv_sec != b.created.tv_sec) return a.created.tv_sec > b.created.tv_sec;
        if (a.created.tv_nsec != b.created.tv_nsec) return a.created.tv_nsec > b.created.tv_nsec;
        return a.path > b.path;
    });
    return files;
}

std::string baseName(const char* file) {
    std::string s = file ? file : "";
    const size_t slash = s.rfind('/');
    if (slash != std::string::npos) s = s.substr(slash + 1);
    const size_t dot = s.rfind('.');
    if (dot != std::string::npos && dot > 0) s.resize(dot);
    return s;
}

}  // namespace

void LumoraLogger::initLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (g_shared.load()) return;
        LumoraLoggerOptions options;
        const std::string support = PathUtil::applicationSupportDir();
        options.folder = support.empty() ? std::string() : support + "/log";
        g_shared = new LumoraLogger(std::move(options));  // lives until the process ends
    });
}

LumoraLogger* LumoraLogger::shared() { return g_shared.load(); }

LumoraLogger* LumoraLogger::setShared(LumoraLogger* logger) { return g_shared.exchange(logger); }

LumoraLogger::LumoraLogger(LumoraLoggerOptions options) : options_(std::move(options)) {
    if (!options_.clock) options_.clock = [] { return std::chrono::system_clock::now(); };
    if (!options_.uuid) options_.uuid = randomUuid;
    processName_ = appkit::ProcessInfo::processInfo()->processName();
    pid_ = static_cast<int>(getpid());
    prune();
    thread_ = std::thread([this] { run(); });
}

LumoraLogger::~LumoraLogger() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (fd_ >= 0) close(fd_);
}

void LumoraLogger::log(int flag, const char* file, int line, const char* function, std::string message) {
    Entry e{flag, options_.clock(), static_cast<long>(gettid()), baseName(file), line,
            function ? function : "", std::move(message), 0};
    std::unique_lock<std::mutex> lock(mutex_);
    if (stop_) return;
    e.seq = nextSeq_++;
    const uint64_t seq = e.seq;
    queue_.push_back(std::move(e));
    wake_.notify_one();
    if (flag == VKLogFlagError) written_.wait(lock, [&] { return writtenSeq_ >= seq; });
}

void LumoraLogger::flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t seq = nextSeq_ - 1;
    written_.wait(lock, [&] { return writtenSeq_ >= seq || stop_; });
}

std::string LumoraLogger::currentLogFilePath() {
    flush();
    std::lock_guard<std::mutex> lock(mutex_);
    return currentShown_;
}

void LumoraLogger::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping with nothing left
        Entry e = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        write(e);
        lock.lock();
        currentShown_ = current_;
        writtenSeq_ = e.seq;
        written_.notify_all();
    }
}

const char* LumoraLogger::levelTag(int flag) {
    switch (flag) {
    case VKLogFlagPerf: return "<PERF>";
    case VKLogFlagError: return "<ERROR>";
    case VKLogFlagWarn: return "<WARN>";
    case VKLogFlagInfo: return "<INFO>";
    default: return "<DEBUG>";
    }
}

bool LumoraLogger::isLogFileName(const std::string& name) {
    const size_t n = std::char_traits<char>::length(kPrefix);
    if (name.size() < n + 6 || name.compare(0, n, kPrefix) != 0) return false;
    return std::all_of(name.begin() + n, name.begin() + n + 6,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

bool LumoraLogger::isArchived(const std::string& path) {
    if (getxattr(path.c_str(), kArchivedAttribute, nullptr, 0) >= 0) return true;
    std::error_code ec;
    return fs::exists(sideMarker(path), ec);
}

void LumoraLogger::archive(const std::string& path) {
    if (setxattr(path.c_str(), kArchivedAttribute, "1", 1, 0) == 0) return;
    // No user attributes here (tmpfs, some network file systems): the side file stands for it.
    const int fd = privatefiles::Open(sideMarker(path).c_str(), O_WRONLY | O_CREAT);
    if (fd >= 0) close(fd);
}

void LumoraLogger::prune() {
    if (options_.folder.empty()) return;
    std::vector<LogFile> files = logFiles(options_.folder);
    if (!files.empty() && !isArchived(files.front().path)) files.erase(files.begin());
    for (size_t i = options_.maximumNumberOfLogFiles; i < files.size(); ++i) {
        std::error_code ec;
        fs::remove(files[i].path, ec);
        fs::remove(sideMarker(files[i].path), ec);
    }
}

std::string LumoraLogger::newFile() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string id = options_.uuid();
        if (id.size() < 6) continue;
        for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string path = options_.folder + "/" + kPrefix + id.substr(0, 6) + ".log";
        const int fd = privatefiles::Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND);
        if (fd < 0) {
            if (errno == EEXIST) continue;  // a name in use: draw again
            return std::string();
        }
        fd_ = fd;
        return path;
    }
    return std::string();
}

bool LumoraLogger::ensureFile() {
    if (fd_ >= 0) return true;
    if (options_.folder.empty()) return false;
    if (!privatefiles::MakeFolders(options_.folder)) return false;
    const std::vector<LogFile> files = logFiles(options_.folder);
    if (!files.empty()) {
        const std::string& newest = files.front().path;
        struct stat st = {};
        const bool usable = !isArchived(newest) && stat(newest.c_str(), &st) == 0 &&
                            static_cast<uint64_t>(st.st_size) < options_.maximumFileSize;
        if (usable) {
            fd_ = open(newest.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd_ >= 0) {
                current_ = newest;
                return true;
            }
        }
        if (!isArchived(newest)) archive(newest);
    }
    current_ = newFile();
    if (current_.empty()) return false;
    prune();
    return true;
}

void LumoraLogger::write(const Entry& e) {
    if (!ensureFile()) return;
    const std::time_t secs = std::chrono::system_clock::to_time_t(e.time);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(e.time.time_since_epoch()).count() % 1000);
    std::tm local = {};
    localtime_r(&secs, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char millis[8];
    std::snprintf(millis, sizeof millis, ":%03ld", ms < 0 ? 0L : ms);
    std::string line = std::string(stamp) + millis;
    line += " " + processName_ + "[" + std::to_string(pid_) + ":" + std::to_string(e.thread) + "] [" + e.file + ":" +
            std::to_string(e.line) + " " + e.function + "] " + levelTag(e.flag) + " " + e.message;
    if (line.empty() || line.back() != '\n') line += '\n';
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        done += static_cast<size_t>(n);
    }
    const off_t size = lseek(fd_, 0, SEEK_END);
    if (size >= 0 && static_cast<uint64_t>(size) >= options_.maximumFileSize) {
        archive(current_);
        close(fd_);
        fd_ = -1;
        current_.clear();
    }
}

void LumoraLog(int flag, const char* file, int line, const char* function, const char* format, ...) {
    LumoraLogger* logger = LumoraLogger::shared();
    if (!logger || !format) return;
    // Arguments carry terminal names and server answers: escaped, so that a message stays on its line.
    std::string message;
    va_list args;
    va_start(args, format);
    logtext::vformat(message, format, args);
    va_end(args);
    logger->log(flag, file, line, function, std::move(message));
}
