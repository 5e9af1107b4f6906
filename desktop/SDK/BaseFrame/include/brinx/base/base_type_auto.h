#pragma once
// AutoPtr<T>: an owned, zero-terminated heap array returned by the C-string conversions. The function
// that allocates the array registers it with the leak checker; AutoPtr unregisters it when it frees it.
// A null AutoPtr stands for "no text". Ownership moves with the object; it is never shared.
#include <cstddef>
#include <utility>

#include "brinx/base/base_memleak.h"

namespace brinx {

template <class T>
class AutoPtr {
public:
    AutoPtr() : p_(nullptr) {}
    // Takes ownership of an array made with new T[].
    explicit AutoPtr(T* p) : p_(p) {}
    AutoPtr(AutoPtr&& other) noexcept : p_(other.release()) {}
    AutoPtr& operator=(AutoPtr&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    AutoPtr(const AutoPtr&) = delete;
    AutoPtr& operator=(const AutoPtr&) = delete;
    ~AutoPtr() { reset(); }

    T* get() const { return p_; }
    T& operator[](size_t i) const { return p_[i]; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator!() const { return p_ == nullptr; }
    bool is_null() const { return p_ == nullptr; }

    // Hands the array to the caller, who frees it with delete[].
    T* release() { return std::exchange(p_, nullptr); }
    void reset(T* p = nullptr) {
        T* old = std::exchange(p_, p);
        if (old != nullptr) {
            MemLeakChecker::instance()->pop(old, "desktop/SDK/BaseFrame/include/brinx/base/base_type_auto", 46,
                                            "~AutoPtr");
            delete[] old;
        }
    }

private:
    T* p_;
};

}  // namespace brinx
