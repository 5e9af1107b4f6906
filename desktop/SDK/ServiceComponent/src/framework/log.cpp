#include <log4cpp/Category.hh>

#include "davocommon/LogFactory.h"
#include "internal.h"
#include "logtext/log_text.h"

namespace davo::framework::detail {

namespace {
log4cpp::Category& category() { return util::LogFactory::Instance()->GetLogInstance("QorQX"); }
// The text may carry what a plug-in or a peer sent: escaped, so that it cannot start a line of its own.
std::string line(const char* operation, const std::string& text) {
    return std::string("{") + operation + "} " + logtext::escaped(text);
}
}  // namespace

void logError(const char* operation, const std::string& text) { category().error(line(operation, text)); }
void logInfo(const char* operation, const std::string& text) { category().info(line(operation, text)); }
void logDebug(const char* operation, const std::string& text) { category().debug(line(operation, text)); }
void logReport(const char* operation, const std::string& text) {
    category().error(std::string("{") + operation + "} " + text);
}

}  // namespace davo::framework::detail
