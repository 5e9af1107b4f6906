#pragma once
// What this processor offers the crypto library's fast paths, read once. Every fast path sits behind one of these
// and falls back to the portable code without it.
namespace velkaro_x86 {
struct CpuidSource;
}

namespace tamsec_cpu {

struct Caps {
    bool aesNi;    // AES and PCLMULQDQ with SSE4.1 and SSSE3
    bool avx2;     // AVX2 and BMI2 with the system's YMM state enabled
    bool vaes;     // 256-bit AES forms, on top of aesNi and avx2
    bool vpclmul;  // 256-bit carry-less multiply, on top of aesNi and avx2
    bool shaNi;    // SHA-256 instructions with SSE4.1 and SSSE3
};

// The offer of the processor that `src` describes; none of the forms needs the AVX-512 state.
Caps capsOf(const velkaro_x86::CpuidSource& src);
// This processor's, decided on first use.
const Caps& caps();

}  // namespace tamsec_cpu
