// One logger per id, made on the first request with the settings of the configuration file.
#include <ace/Recursive_Thread_Mutex.h>

#include <exception>
#include <map>
#include <string>

#include "brinx/cfg/cfg_file.h"
#include "brinx/log/logger.h"
#include "brinx/util/util_singleton.h"
#include "log/framework_log.h"

namespace brinx {

// The loggers by id. The lock admits again the thread that holds it: a logger that is being made can
// itself be asked for while it reads the configuration (the pml reader reports on "BRINX" before it
// throws), and that request then finds it already marked initialised.
class LoggerFactoryImpl : noncopyable {
public:
    loggerImpl& get(const std::string& id) {
        {
            ACE_Guard<ACE_Recursive_Thread_Mutex> guard(mtx_);
            auto it = loggers_.find(id);
            if (it != loggers_.end() && it->second.inited()) return it->second;
        }
        // The configuration is made before the map's lock is taken: making it holds the configuration's
        // lock while the parser reports on "BRINX", which takes the map's lock, so the other order
        // deadlocks against a thread that reads the configuration.
        std::exception_ptr failure;
        if (!ConfigFile::loading()) {
            try {
                ConfigFile::instance();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        ACE_Guard<ACE_Recursive_Thread_Mutex> guard(mtx_);
        loggerImpl& log = loggers_[id];
        if (log.inited()) return log;
        if (failure) {
            // Default settings from now on; this first caller learns why.
            log.initDefaults(id);
            std::rethrow_exception(failure);
        }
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

logger& frameworkLogger() {
    try {
        return logger_factory::instance("BRINX");
    } catch (...) {
        // A configuration that does not decode leaves the logger with its defaults; the framework logs on.
        return logger_factory::instance("BRINX");
    }
}

}  // namespace brinx
