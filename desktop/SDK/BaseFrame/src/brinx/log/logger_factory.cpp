// One logger per id, made on the first request with the settings of the configuration file.
#include <ace/Recursive_Thread_Mutex.h>

#include <map>
#include <string>

#include "brinx/log/logger.h"
#include "brinx/util/util_singleton.h"

namespace brinx {

// The loggers by id. The lock admits again the thread that holds it: a logger that is being made can
// itself be asked for while it reads the configuration (the pml reader reports on "BRINX" before it
// throws), and that request then finds it already marked initialised.
class LoggerFactoryImpl : noncopyable {
public:
    loggerImpl& get(const std::string& id) {
        ACE_Guard<ACE_Recursive_Thread_Mutex> guard(mtx_);
        loggerImpl& log = loggers_[id];
        log.init(id);
        return log;
    }

private:
    ACE_Recursive_Thread_Mutex mtx_;
    // Node-based: references to the loggers stay valid while others are added. Never emptied.
    std::map<std::string, loggerImpl> loggers_;
};

logger& logger_factory::instance(const std::string& id) {
    return Singleton_T<LoggerFactoryImpl>::instance(__FILE__, __LINE__, "instance")->get(id);
}

}  // namespace brinx
