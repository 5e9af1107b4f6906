#pragma once
// The program's own log: the log4cpp category "Velkaro" writing to "log/Velkaro.log" in the user's data folder
// (beside the service component's logs, where Collect logs packs them), and the scope object that writes a
// routine's ENTER and LEAVE lines.
#include <sstream>
#include <string>

#include <log4cpp/Category.hh>
#include <log4cpp/Priority.hh>

#include "brinx/base/base_type_str.h"

namespace CommonLog {

// Where the program's logs go, with a final "/": the user's data folder (the one the settings are in,
// ~/.local/share/<program>/), which is the user's own and writable where the program folder is neither; empty
// when there is no data folder (then there is no log file).
std::string LogRoot();

// The one log factory of the process; making it creates the folder "log" in LogRoot().
class LogFactory {
public:
    // The instance, made on first use under a mutex and registered with the leak checker; never deleted.
    static LogFactory* Instance();
    // Attaches a rolling file appender (2 MiB, 2 backups, appending, mode 0600) named fileName on
    // <LogRoot()><folder>/<fileName> to the category once, sets its pattern layout and its level
    // (section "GUI", key "loglevel" of "./log_config.ini"; 600 when absent or negative), then writes the
    // banner and the level line at INFO. A file removed since it was attached is made again. The integer is
    // unused. Returns true.
    bool InitLog(const std::string& category, const std::string& fileName, const std::string& folder,
                 const std::string& pattern, int unused);
    LogFactory();
};

// Writes "{<name>} ENTER " at INFO when made and "{<name>} LEAVE " when it ends, also by an exception.
class FunctionTrace {
public:
    FunctionTrace(const char* name, log4cpp::Category& category);
    ~FunctionTrace();
    FunctionTrace(const FunctionTrace&) = delete;
    FunctionTrace& operator=(const FunctionTrace&) = delete;

private:
    std::string name_;
    log4cpp::Category& category_;
};

// The program's category, after making sure the factory (and so the folder) exists.
log4cpp::Category& Log();

// One message line: collects what is streamed into it and writes it at the end of the statement, with its
// control characters escaped (the texts come from terminals and servers; a line break would forge a line).
class Line {
public:
    Line(log4cpp::Category& category, log4cpp::Priority::Value priority) : category_(category), priority_(priority) {}
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    template <class T>
    Line& operator<<(const T& value) {
        stream_ << value;
        return *this;
    }

private:
    log4cpp::Category& category_;
    log4cpp::Priority::Value priority_;
    std::ostringstream stream_;
};

}  // namespace CommonLog

// A traced routine: VK_TRACE("CClass::Method");
#define VK_TRACE(name) CommonLog::FunctionTrace vk_function_trace_(name, CommonLog::Log())
// A message line "{<name>} <text>" where text is a stream expression ("a" << n << brinx::iwstr(w)).
#define VK_LOG_INFO(name, text) CommonLog::Line(CommonLog::Log(), log4cpp::Priority::INFO) << "{" << name << "} " << text
#define VK_LOG_ERROR(name, text) \
    CommonLog::Line(CommonLog::Log(), log4cpp::Priority::ERROR) << "{" << name << "} " << text
