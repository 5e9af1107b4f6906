#pragma once
// The service component's log lines: "{<operation>} <text>" in the shared category "QorQX", at INFO, WARN or ERROR.
#include <log4cpp/Category.hh>

#include <string>

#include "davocommon/LogFactory.h"
#include "logtext/log_text.h"

namespace plumet {

inline log4cpp::Category& Log() {
    davo::util::LogFactory::Instance();
    return davo::util::LogFactory::GetLogInstance("QorQX");
}

// Texts carry names and answers of terminals: their control characters are escaped, one line stays one line.
inline void LogInfo(const char* operation, const std::string& text) {
    Log().info("{%s} %s", operation, logtext::escaped(text).c_str());
}

inline void LogWarn(const char* operation, const std::string& text) {
    Log().warn("{%s} %s", operation, logtext::escaped(text).c_str());
}

inline void LogError(const char* operation, const std::string& text) {
    Log().error("{%s} %s", operation, logtext::escaped(text).c_str());
}

}  // namespace plumet
