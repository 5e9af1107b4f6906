/*
 * Sets up log4cpp categories that write to rolling files, and keeps one process-wide factory whose
 * construction prepares the shared log. Instance() builds that factory on first use, and its
 * constructor makes the folder and calls InitializeLogInstance, which attaches the appender, sets
 * layout and level and writes a banner. FunctionEntryTrace goes through Instance() too, so a trace
 * can be the first thing that sets the log up. Categories and appenders belong to log4cpp and
 * outlive the factory, which is why a repeated set-up looks for an existing appender first.
 */
#include "davocommon/LogFactory.h"

#include <log4cpp/Category.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/Priority.hh>
#include <log4cpp/RollingFileAppender.hh>

#include <atomic>
#include <string>

#include "brinx/base/base_func.h"
#include "brinx/base/base_memleak.h"
#include "brinx/mt/mt_mutex.h"
#include "davocommon/PathFileUtil.h"
#include "logrotate/log_rotate.h"
#include "private_profile/private_profile.h"
#include "privatefiles/private_files.h"

namespace davo::util {

namespace {

constexpr const char* kCategory = "QorQX";
constexpr const char* kFile = "QorQX.log";
constexpr const char* kFolder = "log";
// Date, thread, level and message, as in "...(thread)[ INFO]text". %5p pads the level to five
// characters, so INFO gets a leading space and the messages line up with those of DEBUG and ERROR.
constexpr const char* kPattern = "%d(%-5t)[%5p]%m%n";
constexpr size_t kMaxFileSize = logrotate::LimitsOf(logrotate::Log::kServiceComponent).maxBytes;
constexpr unsigned kBackups = logrotate::LimitsOf(logrotate::Log::kServiceComponent).backups;
constexpr int kDefaultLevel = log4cpp::Priority::INFO;

// Null before the first Instance() and again after Destroy(). It is written only under
// instanceMutex() but also read without it.
std::atomic<LogFactory*> g_instance{nullptr};

// A local static is constructed on first use, so the mutex is ready even when a static object of
// another source file logs during start-up.
brinx::Mutex& instanceMutex() {
    static brinx::Mutex m;
    return m;
}

// The path is relative to the working folder at the moment of the call, not to the program's
// folder. A missing file, section or key gives kDefaultLevel.
int configuredLevel() {
    return static_cast<int>(GetPrivateProfileIntA("Service", "loglevel", kDefaultLevel, "./log_config.ini"));
}

std::string banner() {
    return std::string("************************************  Welcome to use Velkaro(") + __DATE__ + " " + __TIME__ +
           "), enjoy it!  ************************************";
}

}  // namespace

LogFactory::LogFactory() {
    try {
        const std::string support = brinx::getApplicationSupportPath().str();
        // Without a support folder there is nowhere to put the log; the folder is not guessed.
        // On a fresh account not even the support folder exists: each missing folder is made the user's alone.
        if (!support.empty()) privatefiles::MakeFolders(support + "/" + kFolder);
        InitializeLogInstance(kCategory, kFile, kFolder, kPattern, -1);
    } catch (...) {
        // The process then logs through an unconfigured category.
    }
}

LogFactory::~LogFactory() = default;

// Double-checked locking: once the object exists, callers take no lock. The acquire load pairs
// with the release store below, so a thread that sees the pointer also sees the finished object.
LogFactory* LogFactory::Instance() {
    LogFactory* p = g_instance.load(std::memory_order_acquire);
    if (p != nullptr) return p;
    brinx::Guard_T<brinx::Mutex> guard(instanceMutex());
    // Read again under the lock, since another thread may have created the object while this one
    // waited. Relaxed order is enough here because the mutex already orders the two threads.
    p = g_instance.load(std::memory_order_relaxed);
    if (p == nullptr) {
        // The constructor runs with the mutex held, so nothing it calls may go back through
        // Instance().
        p = brinx::allocate<LogFactory>(__FILE__, __LINE__, "Instance");
        g_instance.store(p, std::memory_order_release);
    }
    return p;
}

// Pointers from earlier Instance() calls must not be used afterwards. A later Instance() builds a
// new factory and runs the set-up again.
void LogFactory::Destroy() {
    brinx::Guard_T<brinx::Mutex> guard(instanceMutex());
    LogFactory* p = g_instance.exchange(nullptr, std::memory_order_acq_rel);
    brinx::destroy_pop(p, __FILE__, __LINE__, "Destroy");
    delete p;
}

log4cpp::Category& LogFactory::GetLogInstance(const std::string& category) {
    return log4cpp::Category::getInstance(category);
}

// May be called repeatedly for one category: the appender is added once, while layout and level
// are replaced and the banner is written each time. Returns false only when a relative folder has
// no support folder to go under.
bool LogFactory::InitializeLogInstance(const std::string& category, const std::string& fileName,
                                       const std::string& folder, const std::string& pattern, int level) {
    log4cpp::Category& cat = GetLogInstance(category);
    // Appenders are found by name, and the name is the bare file name. A second set-up with the
    // same file name therefore keeps the first folder, and each line is still written once.
    log4cpp::Appender* appender = cat.getAppender(fileName);
    if (appender == nullptr) {
        std::string dir = folder;
        if (dir.empty() || dir[0] != '/') {
            const std::string support = brinx::getApplicationSupportPath().str();
            if (support.empty()) return false;
            dir = support + "/" + folder;
        }
        appender = new log4cpp::RollingFileAppender(fileName, dir + "/" + fileName, kMaxFileSize, kBackups, true,
                                                    privatefiles::kFileMode);
        // Without this, each line would also go to the appenders of the parent categories.
        cat.setAdditivity(false);
        // Passing a pointer hands the appender over to the category, which deletes it.
        cat.addAppender(appender);
    }
    log4cpp::PatternLayout* layout = new log4cpp::PatternLayout();
    try {
        layout->setConversionPattern(pattern);
    } catch (...) {
        // A pattern log4cpp refuses keeps its default.
    }
    // The appender takes ownership of the new layout and deletes the one it had.
    appender->setLayout(layout);

    // -1 asks for the level from the settings file; other values are used as given.
    if (level == -1) level = configuredLevel();
    // Set before the banner, which is an INFO line and so obeys the new level: at 300 it is left
    // out, at 600 it is written.
    cat.setPriority(level);
    std::string first = "\n";
    first.append(banner()).append("\n<").append(category).append("> ").append(fileName);
    first.append(" (log priority = ").append(std::to_string(level)).append(")\n");
    cat.info(first);
    return true;
}

// A null function becomes an empty name and a null category the shared one. Calling Instance()
// first makes sure the shared log is set up before the line is written.
FunctionEntryTrace::FunctionEntryTrace(const char* function, const char* category)
    : function_(function ? function : ""), category_(category ? category : kCategory) {
    LogFactory::Instance()->GetLogInstance(category_).info(std::string("{") + function_ + "} ENTER ");
}

FunctionEntryTrace::~FunctionEntryTrace() {
    try {
        LogFactory::Instance()->GetLogInstance(category_).info(std::string("{") + function_ + "} LEAVE ");
    } catch (...) {
        // A destructor never throws.
    }
}

}  // namespace davo::util
