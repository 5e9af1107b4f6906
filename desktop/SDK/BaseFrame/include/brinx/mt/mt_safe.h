#pragma once
// A value with its own mutex: each read and each increment is one locked step (a read followed by an
// increment is two).
#include "brinx/mt/mt_mutex.h"

namespace brinx::mt {

template <class T>
class Safe : noncopyable {
public:
    Safe() : v_() {}
    explicit Safe(const T& v) : v_(v) {}

    T get() const {
        Guard_T<Mutex> g(mtx_);
        return v_;
    }
    operator T() const { return get(); }
    void set(const T& v) {
        Guard_T<Mutex> g(mtx_);
        v_ = v;
    }
    Safe& operator=(const T& v) {
        set(v);
        return *this;
    }
    // Returns the value after the increment.
    T operator++() {
        Guard_T<Mutex> g(mtx_);
        return ++v_;
    }
    // Returns the value before the increment.
    T operator++(int) {
        Guard_T<Mutex> g(mtx_);
        return v_++;
    }

private:
    T v_;
    mutable Mutex mtx_;
};

}  // namespace brinx::mt
