#pragma once
// A double-ended queue with a monitor: put wakes one waiting get, clear wakes them all.
#include <deque>
#include <utility>

#include "brinx/mt/mt_mutex.h"

namespace brinx::mt {

template <class T>
class queue : noncopyable {
public:
    // Appends at the back; one waiting get is woken when the guard goes.
    void put(const T& item) {
        Guard_T<Monitor<Mutex>> g(mon_);
        q_.push_back(item);
        mon_.notify();
    }

    // Takes the front element into out (by exchanging contents). When the queue is empty it waits once,
    // at most span: a wake-up that finds the queue still empty returns false before the span has passed.
    bool get(T& out, const Time& span) {
        Guard_T<Monitor<Mutex>> g(mon_);
        if (q_.empty()) mon_.timedWait(span);
        if (q_.empty()) return false;
        using std::swap;
        swap(out, q_.front());
        q_.pop_front();
        return true;
    }

    // Removes everything and wakes every waiting get (they return false).
    void clear() {
        Guard_T<Monitor<Mutex>> g(mon_);
        q_.clear();
        mon_.notifyAll();
    }

    size_t size() const {
        Guard_T<Monitor<Mutex>> g(mon_);
        return q_.size();
    }
    bool empty() const {
        Guard_T<Monitor<Mutex>> g(mon_);
        return q_.empty();
    }

private:
    std::deque<T> q_;
    mutable Monitor<Mutex> mon_;
};

}  // namespace brinx::mt
