#include "testkit/freed_memory.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

// The sanitizers' allocator interface; absent (null) in a build without them.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*)) __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));
}

namespace velkaro::testkit {

namespace {

// Set only while a watch lives; the hook reads them from every thread that frees.
std::atomic<const char*> g_marker{nullptr};
std::atomic<size_t> g_markerSize{0};
std::atomic<int> g_hits{0};

void onMalloc(const volatile void*, size_t) {}

void onFree(const volatile void* p) {
    const char* marker = g_marker.load(std::memory_order_acquire);
    if (marker == nullptr || p == nullptr) return;
    const size_t size = __sanitizer_get_allocated_size(p);
    const size_t n = g_markerSize.load(std::memory_order_relaxed);
    if (size >= n && memmem(const_cast<const void*>(p), size, marker, n) != nullptr) g_hits.fetch_add(1);
}

bool installed() {
    static bool ok = [] {
        return __sanitizer_install_malloc_and_free_hooks != nullptr && __sanitizer_get_allocated_size != nullptr &&
               __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    }();
    return ok;
}

// The marker lives outside the heap, so that the watch's own copy is never freed while it watches.
char g_markerText[256];

}  // namespace

bool FreedMarkerWatch::available() { return installed(); }

FreedMarkerWatch::FreedMarkerWatch(std::string_view marker) {
    installed();
    const size_t n = marker.size() < sizeof g_markerText ? marker.size() : sizeof g_markerText - 1;
    std::memcpy(g_markerText, marker.data(), n);
    g_hits.store(0);
    g_markerSize.store(n, std::memory_order_relaxed);
    g_marker.store(n != 0 ? g_markerText : nullptr, std::memory_order_release);
}

FreedMarkerWatch::~FreedMarkerWatch() { g_marker.store(nullptr, std::memory_order_release); }

int FreedMarkerWatch::hits() const { return g_hits.load(); }

}  // namespace velkaro::testkit
