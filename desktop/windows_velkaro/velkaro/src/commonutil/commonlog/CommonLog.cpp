// The program's log through log4cpp.
#include "commonutil/commonlog/CommonLog.h"

#include <errno.h>
#include <unistd.h>

#include <log4cpp/PatternLayout.hh>
#include <log4cpp/RollingFileAppender.hh>

#include "brinx/base/base_func.h"
#include "brinx/base/base_memleak.h"
#include "logtext/log_text.h"
#include "commonutil/Singleton.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/Constants.h"
#include "logrotate/log_rotate.h"
#include "private_profile/private_profile.h"
#include "privatefiles/private_files.h"

namespace CommonLog {

namespace {
constexpr const char* kCategory = "Velkaro";
constexpr size_t kMaxFileSize = logrotate::LimitsOf(logrotate::Log::kWindowsProgram).maxBytes;
constexpr unsigned kBackups = logrotate::LimitsOf(logrotate::Log::kWindowsProgram).backups;
constexpr int kDefaultLevel = 600;
}  // namespace

std::string LogRoot() {
    const brinx::String support = brinx::getApplicationSupportPath();
    return support.empty() ? std::string() : support.str() + "/";
}

LogFactory::LogFactory() {
    // A folder that exists already is fine; one that cannot be made only costs the lines. At the first start the
    // data folder itself may not be there yet: it is made the user's alone, whoever comes first.
    if (!LogRoot().empty()) privatefiles::MakeFolders(LogRoot() + "log");
}

LogFactory* LogFactory::Instance() {
    return LazySingleton<LogFactory>(
        [] { return brinx::allocate<LogFactory>(__FILE__, __LINE__, "CommonLog::LogFactory::Instance"); });
}

bool LogFactory::InitLog(const std::string& categoryName, const std::string& fileName, const std::string& folder,
                         const std::string& pattern, int) {
    log4cpp::Category& category = log4cpp::Category::getInstance(categoryName);
    log4cpp::Appender* appender = category.getAppender(fileName);
    // Without a data folder of the user's there is no file: never one beside the program.
    if (!appender && LogRoot().empty()) return true;
    const std::string path = LogRoot() + folder + "/" + fileName;
    if (!appender) {
        privatefiles::MakeFoldersOf(path);
        appender = new log4cpp::RollingFileAppender(fileName, path, kMaxFileSize, kBackups, true, privatefiles::kFileMode);
        category.setAdditivity(false);
        category.addAppender(appender);  // the category owns it
    } else if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
        // The file (or its folder) was removed under the open log, whose lines would go nowhere: it starts again
        // where the log is.
        privatefiles::MakeFoldersOf(path);
        appender->reopen();
    }
    auto* layout = new log4cpp::PatternLayout();
    layout->setConversionPattern(pattern);
    appender->setLayout(layout);

    int level = static_cast<int>(GetPrivateProfileIntA("GUI", "loglevel", -1, "./log_config.ini"));
    // A negative level is no priority: it would silence every line, errors included.
    if (level < 0) level = kDefaultLevel;
    category.setPriority(level);

    category.infoStream() << "************************************  Welcome to use Velkaro(" << VELKARO_VERSION << "  "
                          << __DATE__ << " " << __TIME__ << "), enjoy it!  ************************************";
    category.infoStream() << "<" << categoryName << "> " << fileName << " (log priority = " << level << ")";
    return true;
}

log4cpp::Category& Log() {
    LogFactory::Instance();
    return log4cpp::Category::getInstance(kCategory);
}

Line::~Line() {
    try {
        if (category_.isPriorityEnabled(priority_)) category_.log(priority_, logtext::escaped(stream_.str()));
    } catch (...) {
        // A line that cannot be written is lost; the statement that logged it goes on.
    }
}

FunctionTrace::FunctionTrace(const char* name, log4cpp::Category& category) : name_(name ? name : ""), category_(category) {
    category_.infoStream() << "{" << name_ << "} ENTER ";
}

FunctionTrace::~FunctionTrace() {
    try {
        category_.infoStream() << "{" << name_ << "} LEAVE ";
    } catch (...) {
        // A destructor that runs during unwinding must not throw.
    }
}

}  // namespace CommonLog
