#pragma once
// The shared log of the service stack: one log4cpp category, "QorQX", writing to a rolling file
// "QorQX.log" in the folder "log" of the user's support folder, set up once per process; and the scope
// object that writes a function's entry and exit lines to it.
#include <string>

#include "davocommon/davocommon_export.h"
#include "brinx/util/util_noncopyable.h"

namespace log4cpp {
class Category;
}

namespace davo::util {

// One per process (Instance()); constructing it sets the shared log up.
class DAVOCOMMON_API LogFactory : brinx::noncopyable {
public:
    // Sets up the shared category: makes the folder "log" in the support folder (one level) and calls
    // InitializeLogInstance("QorQX", "QorQX.log", "log", "%d(%-5t)[%5p]%m%n", -1). Never throws; a set-up
    // that fails leaves the category unconfigured.
    LogFactory();
    ~LogFactory();

    // The process's instance, made (and so the log set up) on the first call. Safe from any thread.
    static LogFactory* Instance();
    // Deletes the instance; the category keeps its appender and level. A later Instance sets up again.
    static void Destroy();

    // The log4cpp category of that name (made by log4cpp when new). Static, so that it can also be
    // called through the instance pointer.
    static log4cpp::Category& GetLogInstance(const std::string& category);

    // Configures one category: when it has no appender named fileName yet, adds a rolling file appender of
    // that name (3 MiB per file, 2 backups, appending, mode 0600) and switches its additivity off; gives
    // the appender a new pattern layout; sets the level (-1: "loglevel" of section "Service" of
    // "./log_config.ini", 600 when missing); writes the banner at INFO. The file lies in folder, taken
    // inside the support folder when relative. Returns true; false only when the support folder is
    // unknown and folder is relative (nothing is configured then).
    static bool InitializeLogInstance(const std::string& category, const std::string& fileName, const std::string& folder,
                               const std::string& pattern, int level);
};

// Writes "{<function>} ENTER " at INFO to the category when made and "{<function>} LEAVE " when it goes,
// setting the log up first when nothing did yet. Both pointers are kept, not copied: pass literals.
class DAVOCOMMON_API FunctionEntryTrace : brinx::noncopyable {
public:
    FunctionEntryTrace(const char* function, const char* category);
    ~FunctionEntryTrace();

private:
    const char* function_;
    const char* category_;
};

}  // namespace davo::util
