#pragma once
// An ordered map with its own lock; every operation holds it for its whole duration.
#include <list>
#include <map>

#include "brinx/mt/mt_mutex.h"
#include "brinx/util/util_dumper.h"

namespace brinx::mt {

template <class K, class V>
class map : noncopyable {
public:
    using container_type = std::map<K, V>;

    // The value for key, inserted default-constructed when missing. WARNING: the lock is held only for
    // the look-up; the caller must make sure that no other thread erases or overwrites the entry while
    // it uses the reference (meant for entries that only one thread touches).
    V& unsafe_at(const K& key) {
        Guard_T<Mutex> g(mtx_);
        return m_[key];
    }
    // Inserts or overwrites.
    void put(const K& key, const V& value) {
        Guard_T<Mutex> g(mtx_);
        m_[key] = value;
    }
    // True and the value copied into out when present; false and out unchanged otherwise.
    bool get(const K& key, V& out) const {
        Guard_T<Mutex> g(mtx_);
        auto it = m_.find(key);
        if (it == m_.end()) return false;
        out = it->second;
        return true;
    }
    // A copy of the value, or a default-constructed V when absent.
    V at(const K& key) const {
        Guard_T<Mutex> g(mtx_);
        auto it = m_.find(key);
        return it == m_.end() ? V() : it->second;
    }
    // The number of entries removed: 0 or 1.
    size_t erase(const K& key) {
        Guard_T<Mutex> g(mtx_);
        return m_.erase(key);
    }
    void clear() {
        Guard_T<Mutex> g(mtx_);
        m_.clear();
    }
    size_t size() const {
        Guard_T<Mutex> g(mtx_);
        return m_.size();
    }
    bool empty() const {
        Guard_T<Mutex> g(mtx_);
        return m_.empty();
    }
    // Appends every value in key order.
    void getValueList(std::list<V>& out) const {
        Guard_T<Mutex> g(mtx_);
        for (const auto& kv : m_) out.push_back(kv.second);
    }
    // Entry "brinx::mt::map": one line per element in key order, "key : " and the value's dump.
    void dump(dumper& d) const {
        Guard_T<Mutex> g(mtx_);
        dumper::_Entry e(d, "brinx::mt::map", "@");
        for (const auto& kv : m_) {
            d.indent();
            detail::dumpKey(d, kv.first);
            d.raw(" : ");
            detail::dumpValue(d, kv.second);
        }
    }

private:
    container_type m_;
    mutable Mutex mtx_;
};

}  // namespace brinx::mt
