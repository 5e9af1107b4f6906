#pragma once
// Allocation with a call site, and the process-wide register of tracked allocations. The register is
// off as delivered: push and pop then cost one test each and take no lock.
#include <atomic>
#include <cstddef>
#include <iosfwd>
#include <map>
#include <new>
#include <type_traits>
#include <utility>

#include "brinx/base/base_exception.h"
#include "brinx/base/base_export.h"
#include "brinx/util/util_noncopyable.h"

// Allocate like the plain operator new; the call site only names the caller. The matching delete
// frees the memory when a constructor throws during such an allocation.
BRINX_API void* operator new(std::size_t size, const char* file, unsigned line, const char* function);
BRINX_API void operator delete(void* p, const char* file, unsigned line, const char* function) noexcept;

namespace brinx {

class dumper;
class Mutex;
struct MemLeakCheckerAccess;

// The process-wide register behind the tracked new and delete; one instance, safe to use from any thread.
class BRINX_API MemLeakChecker : noncopyable {
public:
    // The instance pointer, creating the instance (off) on first use.
    static MemLeakChecker*& instance();
    // Deletes the instance without a report; the next instance() makes a fresh one.
    static void destroy();

    // Registers p with its call site while checking; does nothing otherwise. A second push of the same
    // address keeps only the last call site.
    void push(void* p, const char* file, unsigned line, const char* function);
    // False for a null p; true without a look-up while off; while checking, true when p was registered
    // (it is removed) and false when it was not (a "[NOTICE] not found pointer" line goes to the console).
    bool pop(void* p, const char* file, unsigned line, const char* function);

    // The report: what is registered, counted per call site.
    void dump(std::ostream& os) const;
    void dump(dumper& d) const;

private:
    friend struct MemLeakCheckerAccess;
    MemLeakChecker();
    ~MemLeakChecker();

    // Nothing in the system switches the register on; tests and tools reach these through
    // MemLeakCheckerAccess.
    void start();
    // Ends checking, logs the report when the framework logger's information switch is on, and deletes
    // the instance.
    void stop();
    void dumpOn() { tracing_ = true; }
    void dumpOff() { tracing_ = false; }

    static Mutex& mtxInstance();

    std::map<void*, Current>* table_;
    std::atomic<bool> checking_;
    std::atomic<bool> tracing_;
};

// Allocates a T with the call-site operator new and constructs it from args; frees the memory and
// rethrows when the constructor throws. Does not register.
template <class T, class... Args>
T* allocate_no_mlc(const char* file, unsigned line, const char* function, Args&&... args) {
    return new (file, line, function) T(std::forward<Args>(args)...);
}

// The address of the whole object, which is what gets registered, also for a base-class pointer.
template <class T>
void* mlc_address(T* p) {
    if constexpr (std::is_polymorphic_v<T>) {
        return dynamic_cast<void*>(p);
    } else {
        return const_cast<void*>(static_cast<const void*>(p));
    }
}

template <class T>
T* allocate_push_maybe(T* p, const char* file, unsigned line, const char* function) {
    if (p != nullptr) MemLeakChecker::instance()->push(mlc_address(p), file, line, function);
    return p;
}

template <class T>
T* allocate(const char* file, unsigned line, const char* function) {
    return allocate_push_maybe(allocate_no_mlc<T>(file, line, function), file, line, function);
}

// Unregisters p; does not free it.
template <class T>
void destroy_pop_maybe(T* p, const char* file, unsigned line, const char* function) {
    if (p != nullptr) MemLeakChecker::instance()->pop(mlc_address(p), file, line, function);
}

template <class T>
void destroy_pop(T* p, const char* file, unsigned line, const char* function) {
    destroy_pop_maybe(p, file, line, function);
}

// Deletes p and sets it to null; does not unregister.
template <class T>
void destroy_no_mlc(T*& p, const char*, unsigned, const char*) {
    if (p != nullptr) {
        delete p;
        p = nullptr;
    }
}

// Unregisters p, deletes it as an array and sets it to null.
template <class T>
void destroy_a(T*& p, const char* file, unsigned line, const char* function) {
    if (p != nullptr) {
        MemLeakChecker::instance()->pop(static_cast<void*>(p), file, line, function);
        delete[] p;
        p = nullptr;
    }
}

}  // namespace brinx
