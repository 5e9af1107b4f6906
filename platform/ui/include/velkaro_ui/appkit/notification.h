#pragma once
// A synchronous notification centre: a posted notification reaches every observer of its name (and the
// observers of every name) on the posting thread before postNotification returns. A notification carries
// a name and an object of any type, often a Dictionary of values.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "velkaro_ui/win_types.h"

namespace appkit {

// Values by key, each of any copyable type. A key lacking, or holding another type, reads as null.
class Dictionary {
public:
    template <class T>
    void set(const std::string& key, T value) {
        values_[key] = std::any(std::move(value));
    }
    template <class T>
    const T* get(const std::string& key) const {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    // The value, or fallback when the key lacks or holds another type.
    template <class T>
    T value(const std::string& key, T fallback) const {
        const T* v = get<T>(key);
        return v ? *v : fallback;
    }
    bool contains(const std::string& key) const { return values_.count(key) != 0; }
    size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& [k, v] : values_) out.push_back(k);
        return out;
    }

private:
    std::map<std::string, std::any> values_;
};

struct Notification {
    std::string name;
    std::any object;  // empty: the notification has no object

    bool hasObject() const { return object.has_value(); }
    // The object as T, or null when there is none or it is another type.
    template <class T>
    const T* objectAs() const {
        return std::any_cast<T>(&object);
    }
};

// Observers by name and the posting of notifications to them.
class VELKARO_UI_API NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter* defaultCenter();

    // Adds an observer of name (empty: every name) identified by the observer pointer, which is not
    // dereferenced. An observer may observe a name more than once; each registration is called.
    void addObserver(const void* observer, const std::string& name, Handler handler);
    // Removes every registration of the observer, or those of one name (any thread). A post under way
    // calls no handler removed before it reached it.
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);

    // Calls the registered handlers in registration order on this thread. A handler may add or remove
    // observers: one removed meanwhile is not called, one added meanwhile waits for the next post.
    void postNotification(const std::string& name, std::any object = std::any());

    // The registrations for name (empty: those of every name).
    size_t observerCount(const std::string& name) const;

private:
    struct Entry {
        uint64_t id;
        const void* observer;
        std::string name;
        Handler handler;
    };
    std::vector<Entry> entries_;
    uint64_t nextId_ = 1;
};

}  // namespace appkit
