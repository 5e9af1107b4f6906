// The colour-space library's processor functions on this machine, over the shared detection.
#include <cpuid.h>
#include <gtest/gtest.h>
#include <string.h>
#include <xmmintrin.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "colorspace_api.h"
#include "testkit/fake_cpu.h"
#include "x86_cpu_flags.h"

namespace {

std::string vendor_of_this_machine() {
    uint32_t a = 0, r[3] = {};
    x86_cpu_cpuid(0, &a, &r[0], &r[2], &r[1]);
    return std::string(reinterpret_cast<const char*>(r), 12);
}

TEST(CpuFunctions, ThisMachine) {
    EXPECT_NE(x86_cpu_cpuid_test(), 0);
    const int flags = x86_cpu_detect();
    EXPECT_EQ(flags & 0x68, 0x68);  // every x86-64 processor: MMX, SSE, SSE2
    uint32_t a = 0, b = 0, c = 0, d = 0;
    x86_cpu_cpuid(0, &a, &b, &c, &d);
    EXPECT_GT(a, 0u);
    x86_cpu_cpuid(1, nullptr, nullptr, nullptr, &d);
    EXPECT_NE(d & (1u << 23), 0u);
    uint32_t lo = 0, hi = 0;
    x86_cpu_xgetbv(0, &lo, &hi);
    if (flags & 0x400000) {
        EXPECT_EQ(lo & 6, 6u);
    }
    x86_cpu_xgetbv(0, nullptr, nullptr);
    x86_cpu_emms();
    x86_cpu_sfence();
    // The misaligned mode goes on only where this processor's MXCSR mask has bit 17; elsewhere MXCSR is kept.
    const uint32_t mask = velkaro_x86::native_mxcsr_mask();
    const uint32_t before = _mm_getcsr();
    x86_cpu_mask_misalign_sse();
    const uint32_t after = _mm_getcsr();
    std::printf("[ processor ] %s, MXCSR mask 0x%X: misaligned SSE mode %s\n", vendor_of_this_machine().c_str(), mask,
                (mask & (1u << 17)) ? "available, switched on" : "not available, MXCSR kept");
    EXPECT_EQ(after, velkaro_x86::misaligned_mxcsr(before, mask));
    _mm_setcsr(before);
    int calls = 0;
    x86_stack_align(
        [](void* n, void* b2, void* c2) {
            EXPECT_EQ(b2, nullptr);
            EXPECT_EQ(c2, reinterpret_cast<void*>(3));
            ++*static_cast<int*>(n);
        },
        &calls, nullptr, reinterpret_cast<void*>(3));
    EXPECT_EQ(calls, 1);
}

// XGETBV of a register the processor lacks faults; the function answers zeros instead. The AVX2 answer is the
// compiler's own on this machine.
TEST(CpuFunctions, XgetbvAndAvx2OnThisMachine) {
    std::printf("[ processor ] %s\n", velkaro::testkit::ThisProcessor().c_str());
    uint32_t lo = 1, hi = 1;
    x86_cpu_xgetbv(7, &lo, &hi);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0u);
    // Register 1 exists where leaf 0xD sub-leaf 1 (beyond x86_cpu_cpuid, which asks sub-leaf 0) has EAX bit 2.
    unsigned a = 0, b = 0, c = 0, d = 0;
    bool xinuse = false;
    if (__get_cpuid_max(0, nullptr) >= 0xD) {
        __cpuid_count(0xD, 1, a, b, c, d);
        xinuse = (a & 4) != 0;
    }
    lo = hi = 1;
    x86_cpu_xgetbv(1, &lo, &hi);
    std::printf("[ processor ] XGETBV register 1 %s\n", xinuse ? "present" : "absent: answered with zeros");
    if (!xinuse) {
        EXPECT_EQ(lo, 0u);
        EXPECT_EQ(hi, 0u);
    }
    __builtin_cpu_init();
    const bool avx2 = velkaro_x86::native_has_avx2();
    EXPECT_EQ(avx2, __builtin_cpu_supports("avx2") != 0);
    std::printf("[ processor ] AVX2 %s\n", avx2 ? "present: the AVX2 rows run" : "absent: the SSE rows run");
}

TEST(CpuFunctions, ConcurrentFirstConversionsAgree) {
    // Cached answers and row pointers are written by whichever thread comes first, always with the same value.
    std::vector<std::thread> threads;
    std::vector<std::vector<uint8_t>> outs(6, std::vector<uint8_t>(64 * 8 * 3 / 2));
    const std::vector<uint8_t> src(64 * 8 * 4, 90);
    for (size_t t = 0; t < outs.size(); ++t) {
        threads.emplace_back(
            [&, t] { colorspace_convert_to_i420(t % 2 ? 12 : 2, src.data(), outs[t].data(), 64, 8, 64, 64); });
    }
    for (auto& th : threads) th.join();
    for (size_t t = 2; t < outs.size(); ++t) EXPECT_EQ(outs[t], outs[t % 2]);
}

}  // namespace
