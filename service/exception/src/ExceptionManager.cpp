// The manager (store and log) and the exported C functions.
#include <json/json.h>

#include <cstdarg>
#include <cstring>
#include <memory>

#include "exception_internal.h"
#include "kelto_exception.h"
#include "kelto_os_thread.h"
#include "logrotate/log_rotate.h"
#include "pennor/Pennor.h"

namespace {

using kelto_exception::BadMember;

constexpr size_t kStoreLimit = 500;
constexpr const char* kLogName = "kelto_exception.log";
constexpr const char* kLogModule = "KeltoException";

class keltoExceptionManager {
public:
    explicit keltoExceptionManager(const std::string& logFile) {
        constexpr logrotate::Limits kLimits = logrotate::LimitsOf(logrotate::Log::kExceptionReports);
        PennorLogParam param{logFile.c_str(), static_cast<int32_t>(kLimits.maxBytes / 1024),
                             static_cast<int32_t>(kLimits.backups), LOG_LEVEL_DBG};
        logger_ = Pennor_StartLog(&param);
    }
    ~keltoExceptionManager() { Pennor_CloseLog(logger_); }
    keltoExceptionManager(const keltoExceptionManager&) = delete;
    keltoExceptionManager& operator=(const keltoExceptionManager&) = delete;

    void raise(const keltoException& record) {
        const std::string text = record.toJson();
        kelto_exception::enqueue(text);
        // The text is an argument, never the format: a caller's per-cent sign is logged as it stands. Arguments
        // reach the log escaped, so the record's own line end is given by the format.
        const size_t length = !text.empty() && text.back() == '\n' ? text.size() - 1 : text.size();
        log("%.*s\n", static_cast<int>(length), text.c_str());
    }

    void store(std::unique_ptr<keltoException> record) {
        if (store_.size() > kStoreLimit) store_.pop_front();
        store_.push_back(std::move(record));
    }

    void fill(std::list<std::string>& texts) const {
        for (const auto& record : store_) texts.push_back(record->toJson());
    }

private:
    void log(const char* format, ...) {
        va_list args;
        va_start(args, format);
        Pennor_Outputf(logger_, kLogModule, LOG_LEVEL_ERR, "", "", 0, format, args);
        va_end(args);
    }

    std::list<std::unique_ptr<keltoException>> store_;
    int logger_ = 0;
};

ZORP_MUTEX_S g_instanceMutex = ZORP_MUTEX_INITIALIZER;
keltoExceptionManager* g_instance = nullptr;
std::string g_logFolder = "./";

keltoExceptionManager* manager(bool create) {
    ZORP_MutexLock(&g_instanceMutex);
    if (!g_instance && create) {
        try {
            kelto_exception::startSender();
            g_instance = new keltoExceptionManager(g_logFolder + kLogName);
        } catch (...) {
            g_instance = nullptr;
        }
    }
    keltoExceptionManager* instance = g_instance;
    ZORP_MutexUnLock(&g_instanceMutex);
    return instance;
}

// Builds the record and hands it to the manager; nothing escapes towards the caller.
template <class Record, class... Args>
void raise(Args... args) {
    try {
        keltoExceptionManager* m = manager(true);
        if (!m) return;
        m->raise(Record(args...));
    } catch (...) {
    }
}

// The strict reader, made once; catch calls come from one thread at a time.
Json::CharReader& reader() {
    static const std::unique_ptr<Json::CharReader> instance = [] {
        Json::CharReaderBuilder builder;
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        return std::unique_ptr<Json::CharReader>(builder.newCharReader());
    }();
    return *instance;
}

// True when a '/' stands outside every string: the start of a comment. The strict reader refuses comments
// before a value but lets one pass between a member's value and the next comma or brace.
bool hasComment(const char* begin, const char* end) {
    bool inString = false;
    for (const char* p = begin; p != end; ++p) {
        if (inString) {
            if (*p == '\\' && p + 1 != end) {
                ++p;
            } else if (*p == '"') {
                inString = false;
            }
        } else if (*p == '"') {
            inString = true;
        } else if (*p == '/') {
            return true;
        }
    }
    return false;
}

// The record a caught text describes, or null when the text is refused.
std::unique_ptr<keltoException> parse(const char* json) {
    Json::Value root;
    std::string errors;
    const char* end = json + std::strlen(json);
    try {
        if (hasComment(json, end) || !reader().parse(json, end, &root, &errors)) return nullptr;
        const Json::Value& type = root["type"];
        int32_t code = 0;
        if (!type.isNull()) {
            if (!type.isInt()) return nullptr;
            code = type.asInt();
        }
        std::unique_ptr<keltoException> record = kelto_exception::makeRecord(code);
        if (record) record->fromJson(root);
        return record;
    } catch (const BadMember&) {
        return nullptr;
    } catch (const Json::Exception&) {
        // Nesting past the limit, or a root that is not an object.
        return nullptr;
    }
}

void uninit() {
    ZORP_MutexLock(&g_instanceMutex);
    keltoExceptionManager* instance = g_instance;
    g_instance = nullptr;
    ZORP_MutexUnLock(&g_instanceMutex);
    if (!instance) return;
    delete instance;
    kelto_exception::stopSender();
}

}  // namespace

extern "C" {

KELTO_EXCEPTION_API void kelto_exception_raise_param_null_ptr(const char* param, const char* function,
                                                              const char* module) {
    raise<keltoNullException>(param, function, module);
}

KELTO_EXCEPTION_API void kelto_exception_raise_param_out_range(const char* param, int range, const char* function,
                                                               const char* module) {
    raise<keltoRangeException>(param, static_cast<int32_t>(range), function, module);
}

KELTO_EXCEPTION_API void kelto_exception_raise_server_reason_code(const char* stage, int reason) {
    raise<keltoServerException>(stage, static_cast<int32_t>(reason));
}

KELTO_EXCEPTION_API void kelto_exception_raise_component_err(const char* module, int code) {
    raise<keltoComponentException>(module, static_cast<int32_t>(code));
}

KELTO_EXCEPTION_API void kelto_exception_raise_interface_err(const char* param, int code, const char* function,
                                                             const char* module) {
    raise<keltoInterfaceException>(param, static_cast<int32_t>(code), function, module);
}

KELTO_EXCEPTION_API void kelto_exception_raise_return_err(int code, const char* function, const char* module) {
    raise<keltoReturnErr>(static_cast<int32_t>(code), function, module);
}

KELTO_EXCEPTION_API void kelto_exception_catch_exception(const char* json) {
    try {
        keltoExceptionManager* m = manager(true);
        if (!m || !json) return;
        std::unique_ptr<keltoException> record = parse(json);
        if (record) m->store(std::move(record));
    } catch (...) {
    }
}

KELTO_EXCEPTION_API void kelto_exception_fill_exceptions(KeltoExceptionTextList* texts) {
    try {
        keltoExceptionManager* m = manager(true);
        if (!m || !texts) return;
        m->fill(*texts);
    } catch (...) {
    }
}

KELTO_EXCEPTION_API void kelto_exception_set_log_path(const char* folder) {
    try {
        g_logFolder = folder ? folder : "";
    } catch (...) {
    }
}

KELTO_EXCEPTION_API void kelto_exception_uninit(void) { uninit(); }

}  // extern "C"

namespace {

// A host that unloads the library, or ends, without kelto_exception_uninit still gets its log closed, its store
// freed and the sender thread stopped before the code goes away.
struct UnloadGuard {
    // The inner call: the exported name may bind to another loaded copy of the library.
    ~UnloadGuard() { uninit(); }
} g_unloadGuard;

}  // namespace
