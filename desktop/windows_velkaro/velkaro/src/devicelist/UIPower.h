#pragma once
// The observer pair items and trees talk through: a subject keeps, per event id, the observers to notify.
#include <cstdint>
#include <list>
#include <map>

namespace UIPower {

class ISubject;

class IObserver {
public:
    virtual ~IObserver() = default;
    virtual void OnNotify(uint32_t event, ISubject* subject, void* first, void* second) = 0;
};

class ISubject {
public:
    virtual ~ISubject() = default;
    // 0 for a null observer; an observer already attached to the event is not added twice (1).
    int Attach(uint32_t event, IObserver* observer) {
        if (!observer) return 0;
        auto& list = observers_[event];
        for (IObserver* o : list) {
            if (o == observer) return 1;
        }
        list.push_back(observer);
        return 1;
    }
    // Removes the first matching entry (1); 0 when the event or the observer is unknown.
    int Detach(uint32_t event, IObserver* observer) {
        auto it = observers_.find(event);
        if (!observer || it == observers_.end()) return 0;
        for (auto o = it->second.begin(); o != it->second.end(); ++o) {
            if (*o == observer) {
                it->second.erase(o);
                return 1;
            }
        }
        return 0;
    }
    // Calls every observer of the event in attach order; an exception ends the notification silently.
    void Notify(uint32_t event, void* first, void* second) {
        auto it = observers_.find(event);
        if (it == observers_.end()) return;
        std::list<IObserver*> copy = it->second;
        try {
            for (IObserver* o : copy) o->OnNotify(event, this, first, second);
        } catch (...) {
        }
    }
    size_t ObserverCount(uint32_t event) const {
        auto it = observers_.find(event);
        return it == observers_.end() ? 0 : it->second.size();
    }

private:
    std::map<uint32_t, std::list<IObserver*>> observers_;
};

}  // namespace UIPower
