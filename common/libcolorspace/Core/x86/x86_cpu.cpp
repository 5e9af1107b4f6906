// The colour-space library's processor functions, over the CPUID helper it shares with the decoder.
#include "colorspace_api.h"
#include "colorspace_internal.h"
#include "x86_cpu_flags.h"

namespace vimo_cs {

// A cache of -1 means not asked yet; afterwards it holds the masked flag and bit is no longer
// looked at, so each cache must serve one bit only. Threads that race on the first call compute
// and store the same value, which is why relaxed order is enough.
bool cpu_has(std::atomic<int>& cache, uint32_t bit) {
    int v = cache.load(std::memory_order_relaxed);
    if (v == -1) {
        v = static_cast<int>(static_cast<uint32_t>(x86_cpu_detect()) & bit);
        cache.store(v, std::memory_order_relaxed);
    }
    return v != 0;
}

namespace {
std::atomic<bool> avx2_allowed{true};
}  // namespace

// Takes effect from the next cpu_has_avx2 call. The detected result is cached separately, so AVX2
// can be turned off and on again without a new detection.
void allow_avx2(bool allowed) { avx2_allowed.store(allowed, std::memory_order_relaxed); }

bool cpu_has_avx2() {
    // Tested before the cache, so that a filled cache cannot override the switch.
    if (!avx2_allowed.load(std::memory_order_relaxed)) return false;
    static std::atomic<int> cache{-1};
    int v = cache.load(std::memory_order_relaxed);
    if (v == -1) {
        v = velkaro_x86::native_has_avx2() ? 1 : 0;
        cache.store(v, std::memory_order_relaxed);
    }
    return v != 0;
}

}  // namespace vimo_cs

extern "C" {

COLORSPACE_API int x86_cpu_detect(void) { return static_cast<int>(velkaro_x86::detect(velkaro_x86::native_source())); }

// Any output pointer may be null: all four registers land in a local array first, and only the
// wanted ones are copied out.
COLORSPACE_API void x86_cpu_cpuid(uint32_t leaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx, uint32_t* edx) {
    uint32_t r[4];
    velkaro_x86::native_cpuid(leaf, &r[0], &r[1], &r[2], &r[3]);
    if (eax) *eax = r[0];
    if (ebx) *ebx = r[1];
    if (ecx) *ecx = r[2];
    if (edx) *edx = r[3];
}

COLORSPACE_API void x86_cpu_xgetbv(uint32_t reg, uint32_t* lo, uint32_t* hi) {
    uint32_t l = 0, h = 0;
    velkaro_x86::native_xgetbv(reg, &l, &h);
    if (lo) *lo = l;
    if (hi) *hi = h;
}

COLORSPACE_API int x86_cpu_cpuid_test(void) { return velkaro_x86::native_has_cpuid() ? 1 : 0; }

COLORSPACE_API void x86_cpu_emms(void) { velkaro_x86::native_emms(); }

COLORSPACE_API void x86_cpu_sfence(void) { velkaro_x86::native_sfence(); }

COLORSPACE_API void x86_cpu_mask_misalign_sse(void) { velkaro_x86::native_mask_misalign_sse(); }

COLORSPACE_API void x86_stack_align(void (*fn)(void*, void*, void*), void* a, void* b, void* c) {
    // The x86-64 calling convention keeps the stack 16-byte aligned at every call.
    fn(a, b, c);
}

}  // extern "C"
