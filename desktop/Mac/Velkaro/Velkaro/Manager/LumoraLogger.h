#pragma once
// The program's log: files "Velkaro-XXXXXX.log" (six upper-case hexadecimal digits of a fresh UUID) in
// <support folder>/log, rolling at 1,048,576 bytes, ten archived files kept. Ordinary entries ("<INFO>")
// are queued and written by the logger's own thread; error entries ("<ERROR>") are written before the
// call returns. A line:
//   yyyy-MM-dd HH:mm:ss:SSS <process>[<pid>:<thread>] [<file>:<line> <function>] <level> <message>
// An archived file carries the user extended attribute "user.velkaro.archived"; where the file system has
// none, a hidden side file ".<name>.archived" marks it.
//
// A folder that cannot be made or written loses the lines; nothing else fails.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "logrotate/log_rotate.h"

// Level flags of the entries.
enum : int {
    VKLogFlagPerf = 1,
    VKLogFlagError = 2,
    VKLogFlagWarn = 4,
    VKLogFlagInfo = 8,
    VKLogFlagDebug = 16,
};

struct LumoraLoggerOptions {
    std::string folder;  // the log folder, made when missing
    std::function<std::chrono::system_clock::time_point()> clock;  // default: the system clock
    std::function<std::string()> uuid;  // the text form of a fresh UUID; default: a random one
    uint64_t maximumFileSize = logrotate::LimitsOf(logrotate::Log::kMacProgram).maxBytes;
    size_t maximumNumberOfLogFiles = logrotate::LimitsOf(logrotate::Log::kMacProgram).backups;
};

class LumoraLogger {
public:
    // Makes the program's one logger, in the support folder's "log", when there is none; later calls do
    // nothing. It lives until the process ends.
    static void initLog();
    // The logger entries go to (null before initLog).
    static LumoraLogger* shared();
    // Installs another logger as the shared one (tests); returns the one it replaces. Not owned.
    static LumoraLogger* setShared(LumoraLogger* logger);

    explicit LumoraLogger(LumoraLoggerOptions options);
    // Writes what is queued, then stops the thread.
    ~LumoraLogger();
    LumoraLogger(const LumoraLogger&) = delete;
    LumoraLogger& operator=(const LumoraLogger&) = delete;

    // One entry; file is a path (its folder and extension are dropped). An error entry is written before
    // this returns, the others are queued.
    void log(int flag, const char* file, int line, const char* function, std::string message);
    // Waits until everything queued before the call is written.
    void flush();

    // The file lines go to now; empty when none could be made.
    std::string currentLogFilePath();
    const std::string& folder() const { return options_.folder; }

    // The level tag of a flag: 1 "<PERF>", 2 "<ERROR>", 4 "<WARN>", 8 "<INFO>", other "<DEBUG>".
    static const char* levelTag(int flag);
    // True for a name "Velkaro-" followed by six upper-case hexadecimal digits.
    static bool isLogFileName(const std::string& name);
    // The archived mark of a file (extended attribute, or the side file).
    static bool isArchived(const std::string& path);

private:
    struct Entry {
        int flag;
        std::chrono::system_clock::time_point time;
        long thread;
        std::string file;
        int line;
        std::string function;
        std::string message;
        uint64_t seq;
    };
    void run();
    void write(const Entry& e);
    bool ensureFile();
    std::string newFile();
    void archive(const std::string& path);
    void prune();

    LumoraLoggerOptions options_;
    std::string processName_;
    int pid_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::deque<Entry> queue_;
    uint64_t nextSeq_ = 1;
    uint64_t writtenSeq_ = 0;
    bool stop_ = false;
    std::string currentShown_;  // current_ as last written, under the mutex
    // Writer thread only (and the set-up before it starts).
    std::string current_;
    int fd_ = -1;
    std::thread thread_;
};

// An entry to the shared logger, printf-style (nothing before initLog).
void LumoraLog(int flag, const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// "log" in the program's texts: an ordinary entry; VKLogWarn: a warning; VKLogError: an error entry.
#define VKLog(...) LumoraLog(VKLogFlagInfo, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define VKLogWarn(...) LumoraLog(VKLogFlagWarn, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define VKLogError(...) LumoraLog(VKLogFlagError, __FILE__, __LINE__, __func__, __VA_ARGS__)
