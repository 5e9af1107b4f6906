// The process-wide registry of loggers, and its teardown at exit.
#include <mutex>
#include <string>
#include <vector>

#include "pennor_internal.h"

namespace pennor {

// Keeps the loggers in two lists, the live ones found by name or number and the retired ones that
// wait to be reopened, and owns the objects in both. This flag is true from the load of the
// library until teardown, and callers test it before they use the registry. The methods that touch
// the lists or the current logger hold pennorMutex, which is recursive, so they may call each
// other and the loggers' own locking methods.
std::atomic<bool> g_bLogManagerInit{false};

namespace {

// Alive from load to exit; its destructor tears the registry down so later calls return at once.
struct Lifetime {
    // Until this has run the flag is false, so a Pennor_Open from an earlier static initializer
    // returns null.
    Lifetime() { g_bLogManagerInit.store(true); }
    ~Lifetime() { LogManager::instance()->teardown(); }
} g_lifetime;

}  // namespace

}  // namespace pennor

// An entry in either list owns its logger. Names are unique in list, as PutLogPtr sees to, but may
// repeat in retired.
struct LogManager::Entries {
    struct Entry {
        int number;
        Pennor* logger;
        std::string name;
    };
    std::vector<Entry> list;
    // Loggers closed for good while other threads may still hold them; the number is the one they last had.
    std::vector<Entry> retired;
};

LogManager* LogManager::m_instance = nullptr;

LogManager* LogManager::instance() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Never deleted: loggers may still be asked for during exit.
        m_instance = new LogManager();
        m_instance->m_entries = new Entries();
    });
    return m_instance;
}

// Takes ownership of logger. If the name exists, a different object passed in is deleted and the
// earlier number returned, so callers must not go on using their own pointer. Names are compared
// as written, without resolving paths.
int LogManager::PutLogPtr(const char* name, Pennor* logger) {
    if (name == nullptr || logger == nullptr) {
        return 0;
    }
    Locker lock(pennor::pennorMutex());
    for (const auto& e : m_entries->list) {
        if (e.name == name) {
            if (e.logger != logger) {
                delete logger;
            }
            return e.number;
        }
    }
    // Numbers only count up, so a reopened logger gets a new one and an old number does not lead
    // to another logger. 0 is kept for failure.
    const int number = ++m_lastNumber;
    m_entries->list.push_back({number, logger, name});
    return number;
}

Pennor* LogManager::GetLogPtr(const char* name, int* number) {
    Locker lock(pennor::pennorMutex());
    if (number != nullptr) {
        *number = -1;
    }
    if (name == nullptr) {
        return nullptr;
    }
    for (const auto& e : m_entries->list) {
        if (e.name == name) {
            if (number != nullptr) {
                *number = e.number;
            }
            return e.logger;
        }
    }
    return nullptr;
}

Pennor* LogManager::GetLogPtr(int number) {
    Locker lock(pennor::pennorMutex());
    for (const auto& e : m_entries->list) {
        if (e.number == number) {
            return e.logger;
        }
    }
    return nullptr;
}

void LogManager::DelLogPtr(int number) {
    Locker lock(pennor::pennorMutex());
    auto& list = m_entries->list;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->number == number) {
            Pennor* logger = it->logger;
            // The pointer was copied out first, since erase invalidates the entry.
            list.erase(it);
            delete logger;
            break;
        }
    }
    // Cleared whether or not the number was found; deletion by name clears it only when it is the
    // logger being deleted.
    m_current = nullptr;
}

void LogManager::DelLogPtr(Pennor* logger) {
    Locker lock(pennor::pennorMutex());
    auto& list = m_entries->list;
    for (auto it = list.begin(); it != list.end(); ++it) {
        // Only compares addresses, so a pointer that is not registered is neither read nor
        // deleted.
        if (it->logger == logger) {
            list.erase(it);
            delete logger;
            break;
        }
    }
    m_current = nullptr;
}

void LogManager::DelLogPtr(const char* name) {
    if (name == nullptr) {
        return;
    }
    Locker lock(pennor::pennorMutex());
    auto& list = m_entries->list;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->name == name) {
            Pennor* logger = it->logger;
            if (m_current == logger) {
                m_current = nullptr;
            }
            list.erase(it);
            delete logger;
            break;
        }
    }
}

// Takes the logger out of the live list without freeing it; false means it was not there. Its name
// is then free for a new logger.
bool LogManager::RetireLogPtr(Pennor* logger) {
    if (logger == nullptr) {
        return false;
    }
    Locker lock(pennor::pennorMutex());
    auto& list = m_entries->list;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->logger != logger) {
            continue;
        }
        if (m_current == logger) {
            m_current = nullptr;
        }
        m_entries->retired.push_back(std::move(*it));
        list.erase(it);
        // Closes the file and frees the line buffer, so a retired logger costs little more than
        // its object. Other Pennor types can only be paused.
        if (auto* impl = dynamic_cast<PennorImpl*>(logger)) {
            impl->CloseForGood();
        } else {
            logger->Pause();
        }
        return true;
    }
    return false;
}

// Hands the first match over to the caller, who owns it until PutLogPtr registers it again. Only a
// PennorImpl qualifies, because it has Reopen.
PennorImpl* LogManager::TakeRetiredLogPtr(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    Locker lock(pennor::pennorMutex());
    auto& retired = m_entries->retired;
    for (auto it = retired.begin(); it != retired.end(); ++it) {
        auto* impl = dynamic_cast<PennorImpl*>(it->logger);
        if (impl != nullptr && it->name == name) {
            retired.erase(it);
            return impl;
        }
    }
    return nullptr;
}

bool LogManager::IsLogExist(const char* name) {
    int number = -1;
    return GetLogPtr(name, &number) != nullptr;
}

void LogManager::SetCurrentLog(int number) {
    Locker lock(pennor::pennorMutex());
    // An unknown number leaves no current logger.
    m_current = GetLogPtr(number);
}

void LogManager::SetCurrentLog(Pennor* logger) {
    Locker lock(pennor::pennorMutex());
    m_current = logger;
}

Pennor* LogManager::GetCurrentLogPtr() {
    Locker lock(pennor::pennorMutex());
    return m_current;
}

void LogManager::addRef() {
    Locker lock(pennor::pennorMutex());
    ++m_refs;
}

// The count stops at zero, and reaching zero frees nothing; loggers live until they are deleted or
// teardown runs.
void LogManager::release() {
    Locker lock(pennor::pennorMutex());
    if (m_refs > 0) {
        --m_refs;
    }
}

void LogManager::destroy() {}

void LogManager::teardown() {
    Locker lock(pennor::pennorMutex());
    // Cleared before the first delete, so calls that test the flag from now on return without
    // touching a logger.
    pennor::g_bLogManagerInit.store(false);
    for (auto& e : m_entries->list) {
        delete e.logger;
    }
    m_entries->list.clear();
    for (auto& e : m_entries->retired) {
        delete e.logger;
    }
    // The emptied lists themselves stay, so a late lookup finds nothing instead of reading freed
    // memory.
    m_entries->retired.clear();
    m_current = nullptr;
}
