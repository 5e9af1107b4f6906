#pragma once
// What this processor offers the crypto library's fast paths, read once. Every fast path sits behind one of these
// and falls back to the portable code without it.
namespace tamsec_cpu {

struct Caps {
    bool aesNi;    // AES and PCLMULQDQ with SSE4.1 and SSSE3
    bool avx2;     // AVX2 and BMI2 with the system's YMM state enabled
    bool vaes;     // 256-bit AES forms, on top of aesNi and avx2
    bool vpclmul;  // 256-bit carry-less multiply, on top of aesNi and avx2
    bool shaNi;    // SHA-256 instructions with SSE4.1 and SSSE3
};

const Caps& caps();

}  // namespace tamsec_cpu
