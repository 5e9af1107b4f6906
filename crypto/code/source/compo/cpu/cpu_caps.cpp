// The processor's offer to the crypto library, from CPUID leaves 1 and 7 over the shared detection helpers.
#include "cpu_caps.h"

#include <cstdint>

#include "x86_cpu_flags.h"

namespace tamsec_cpu {

Caps capsOf(const velkaro_x86::CpuidSource& src) {
    const velkaro_x86::Extensions e = velkaro_x86::extensions(src);
    const bool sse = (e.ecx1 & (1u << 9)) != 0 && (e.ecx1 & (1u << 19)) != 0;  // SSSE3, SSE4.1
    Caps caps{};
    caps.aesNi = sse && (e.ecx1 & (1u << 25)) != 0 && (e.ecx1 & (1u << 1)) != 0;
    // The 256-bit forms are VEX-encoded: the YMM state is all they need of the system.
    caps.avx2 = e.ymm && (e.ebx7 & (1u << 5)) != 0 && (e.ebx7 & (1u << 8)) != 0;
    caps.vaes = caps.aesNi && caps.avx2 && (e.ecx7 & (1u << 9)) != 0;
    caps.vpclmul = caps.aesNi && caps.avx2 && (e.ecx7 & (1u << 10)) != 0;
    caps.shaNi = sse && (e.ebx7 & (1u << 29)) != 0;
    return caps;
}

const Caps& caps() {
    static const Caps detected = capsOf(velkaro_x86::native_source());
    return detected;
}

}  // namespace tamsec_cpu
