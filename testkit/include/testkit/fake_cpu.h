#pragma once
// A made-up processor for the code that reads CPUID, XGETBV and MXCSR: its leaves, XCR0 and MXCSR mask as tables,
// handed to the detection through velkaro_x86::CpuidSource, and the two machines every processor-dependent path is
// checked for: an AMD EPYC with AVX2 and no AVX-512 (nor VAES or VPCLMULQDQ), and an Intel Xeon with AVX-512
// (F, DQ, CD, BW, VL, VBMI), VAES, VPCLMULQDQ and SHA-NI.
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "x86_cpu_flags.h"

namespace velkaro::testkit {

struct FakeCpu {
    std::string name;
    bool hasCpuid = true;
    std::map<uint32_t, std::array<uint32_t, 4>> leaves;  // EAX, EBX, ECX, EDX of sub-leaf 0
    uint32_t xcr0 = 0;
    uint32_t mxcsrMask = 0xFFFFu;
    uint32_t mxcsr = 0x1F80u;  // what MXCSR holds on the thread that runs the detection
    int misalignCalls = 0;
    int leaf2Calls = 0;
    int xgetbvCalls = 0;

    // Leaf 0's EBX, EDX, ECX from the 12 letters; the highest leaf kept (1 when there was none).
    void vendor(const char* twelveLetters);
    // Sets (or clears) bit `bit` of register `reg` (0 EAX ... 3 EDX) of the leaf.
    void setBit(uint32_t leaf, int reg, int bit, bool on = true);
    // The table behind the detection's questions; valid while this object lives and is not moved.
    velkaro_x86::CpuidSource source();
};

// An AMD EPYC (family 23, as this project's build machines have been): SSE4a, misaligned SSE with bit 17 in the
// MXCSR mask, AVX2, AES-NI, PCLMULQDQ and SHA-NI, the system saving the YMM state (XCR0 7).
FakeCpu AmdEpyc();
// An Intel Xeon (family 6 model 0x6A): AVX-512 F/DQ/CD/BW/VL/VBMI, VAES, VPCLMULQDQ, SHA-NI, AES-NI, AVX2, the
// system saving the opmask and ZMM state too (XCR0 0xE7); no misaligned-SSE mode, MXCSR mask 0xFFFF.
FakeCpu IntelXeon();

// The processor this test runs on, in words ("AuthenticAMD, family 23 model 1: avx2 sha_ni ..."), for the line a
// processor-dependent test prints.
std::string ThisProcessor();

}  // namespace velkaro::testkit
