#pragma once
// Lazy process-wide objects: made once, under a lock, on the first instance() call; destroyed only by
// destroy(). After the first call instance() costs one pointer test.
#include "brinx/base/base_memleak.h"
#include "brinx/mt/mt_mutex.h"

namespace brinx {

template <class T>
class Singleton_T {
public:
    // The instance pointer, creating the instance on first use; the call site is recorded with the
    // tracked allocation.
    static T*& instance(const char* file, unsigned line, const char* function) {
        T*& p = ptr();
        if (__atomic_load_n(&p, __ATOMIC_ACQUIRE) == nullptr) {
            Guard_T<Mutex> guard(mtx());
            if (p == nullptr) {
                T* made = allocate_push_maybe(allocate_no_mlc<T>(file, line, function), file, line, function);
                __atomic_store_n(&p, made, __ATOMIC_RELEASE);
            }
        }
        return p;
    }

    // Unregisters and deletes the instance; a later instance() makes a new one.
    static void destroy() {
        Guard_T<Mutex> guard(mtx());
        T* p = ptr();
        __atomic_store_n(&ptr(), static_cast<T*>(nullptr), __ATOMIC_RELEASE);
        destroy_pop_maybe(p, __FILE__, __LINE__, "destroy");
        destroy_no_mlc(p, __FILE__, __LINE__, "destroy");
    }

    // Lives until process exit; its first use is guarded by the language's static initialisation.
    static Mutex& mtx() {
        static Mutex m;
        return m;
    }
    static T*& ptr() {
        static T* p = nullptr;
        return p;
    }
};

}  // namespace brinx
