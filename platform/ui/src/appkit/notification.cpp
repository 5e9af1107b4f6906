/*
 * Passes named notifications from a poster to registered handlers, synchronously and on the
 * poster's thread. One mutex guards the entries, but it is released while a handler runs, so a
 * handler may itself add, remove or post.
 */
#include "velkaro_ui/appkit/notification.h"

#include <algorithm>
#include <mutex>

namespace appkit {
namespace {
std::mutex& lock() {
    static std::mutex m;
    return m;
}
}  // namespace

NotificationCenter* NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter();
    return center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, Handler handler) {
    if (!handler) return;
    std::lock_guard<std::mutex> g(lock());
    // The id identifies this one registration: an observer may register several times, even under
    // the same name, and each gets its own call.
    entries_.push_back(Entry{nextId_++, observer, name, std::move(handler)});
}

void NotificationCenter::removeObserver(const void* observer) {
    std::lock_guard<std::mutex> g(lock());
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.observer == observer; }),
                   entries_.end());
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    std::lock_guard<std::mutex> g(lock());
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.observer == observer && e.name == name; }),
                   entries_.end());
}

void NotificationCenter::postNotification(const std::string& name, std::any object) {
    const Notification n{name, std::move(object)};
    // Ids are collected rather than iterators, which a handler changing entries_ would invalidate.
    // An observer added during the post is not called for it.
    std::vector<uint64_t> ids;
    {
        std::lock_guard<std::mutex> g(lock());
        for (const Entry& e : entries_) {
            // An entry with an empty name hears every notification.
            if (e.name.empty() || e.name == name) ids.push_back(e.id);
        }
    }
    for (uint64_t id : ids) {
        Handler handler;
        {
            std::lock_guard<std::mutex> g(lock());
            auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
            if (it == entries_.end()) continue;  // removed by an earlier handler
            // The copy keeps the handler alive after the lock is dropped, even if its entry is
            // removed while it runs.
            handler = it->handler;
        }
        handler(n);
    }
}

size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard<std::mutex> g(lock());
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [&](const Entry& e) { return name.empty() || e.name == name; }));
}

}  // namespace appkit
