// The processor's offer to the crypto library, from CPUID leaves 1 and 7 over the shared detection helpers.
#include "cpu_caps.h"

#include <cstdint>

#include "x86_cpu_flags.h"

namespace tamsec_cpu {

namespace {

Caps detect() {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    velkaro_x86::native_cpuid(0, &a, &b, &c, &d);
    const uint32_t maxLeaf = a;
    velkaro_x86::native_cpuid(1, &a, &b, &c, &d);
    const uint32_t ecx1 = c;
    uint32_t ebx7 = 0, ecx7 = 0;
    if (maxLeaf >= 7) {
        velkaro_x86::native_cpuid(7, &a, &b, &c, &d);
        ebx7 = b;
        ecx7 = c;
    }
    const bool sse = (ecx1 & (1u << 9)) != 0 && (ecx1 & (1u << 19)) != 0;  // SSSE3, SSE4.1
    Caps caps{};
    caps.aesNi = sse && (ecx1 & (1u << 25)) != 0 && (ecx1 & (1u << 1)) != 0;
    // The YMM state must be enabled by the system (XCR0 bits 1 and 2); XGETBV answers zeros where it is not usable.
    uint32_t xcr0 = 0, xcr0High = 0;
    velkaro_x86::native_xgetbv(0, &xcr0, &xcr0High);
    const bool ymm = (ecx1 & (1u << 28)) != 0 && (xcr0 & 6u) == 6u;
    caps.avx2 = ymm && (ebx7 & (1u << 5)) != 0 && (ebx7 & (1u << 8)) != 0;
    caps.vaes = caps.aesNi && caps.avx2 && (ecx7 & (1u << 9)) != 0;
    caps.vpclmul = caps.aesNi && caps.avx2 && (ecx7 & (1u << 10)) != 0;
    caps.shaNi = sse && (ebx7 & (1u << 29)) != 0;
    return caps;
}

}  // namespace

const Caps& caps() {
    static const Caps detected = detect();
    return detected;
}

}  // namespace tamsec_cpu
