#include "testkit/fake_cpu.h"

#include <cpuid.h>

#include <cstdio>
#include <cstring>

namespace velkaro::testkit {

void FakeCpu::vendor(const char* v) {
    uint32_t b, d, c;
    std::memcpy(&b, v, 4);
    std::memcpy(&d, v + 4, 4);
    std::memcpy(&c, v + 8, 4);
    leaves[0] = {leaves.count(0) ? leaves[0][0] : 1u, b, c, d};
}

void FakeCpu::setBit(uint32_t leaf, int reg, int bit, bool on) {
    uint32_t& word = leaves[leaf][static_cast<size_t>(reg)];
    word = on ? word | (1u << bit) : word & ~(1u << bit);
}

velkaro_x86::CpuidSource FakeCpu::source() {
    return {[](void* c) { return static_cast<FakeCpu*>(c)->hasCpuid; },
            [](void* c, uint32_t leaf, uint32_t r[4]) {
                auto* f = static_cast<FakeCpu*>(c);
                if (leaf == 2) ++f->leaf2Calls;
                const auto it = f->leaves.find(leaf);
                for (int i = 0; i < 4; ++i) r[i] = it == f->leaves.end() ? 0 : it->second[static_cast<size_t>(i)];
            },
            [](void* c, uint32_t reg, uint32_t* lo, uint32_t* hi) {
                auto* f = static_cast<FakeCpu*>(c);
                ++f->xgetbvCalls;
                *lo = reg == 0 ? f->xcr0 : 0;
                *hi = 0;
            },
            [](void* c) {
                auto* f = static_cast<FakeCpu*>(c);
                ++f->misalignCalls;
                f->mxcsr = velkaro_x86::misaligned_mxcsr(f->mxcsr, f->mxcsrMask);
                return (f->mxcsr & (1u << 17)) != 0;
            },
            this};
}

namespace {

enum { EAX, EBX, ECX, EDX };

// Leaf 1 EDX of both: FPU ... SSE2 and HTT, as x86-64 processors report it.
constexpr uint32_t kEdx1 = 0x178BFBFFu;

}  // namespace

FakeCpu AmdEpyc() {
    // The leaves of an EPYC 7001 as it answers under a hypervisor.
    FakeCpu f;
    f.name = "AMD EPYC (AVX2, no AVX-512)";
    f.leaves[0] = {0xD, 0, 0, 0};
    f.vendor("AuthenticAMD");
    f.leaves[1] = {0x00800F12u, 0x02100800u, 0xFFF83203u, 0x178BFBFDu};
    f.leaves[7] = {0, 0x209C01ABu, 0, 0};
    f.leaves[0xD] = {0x7, 0x340, 0x340, 0};
    f.leaves[0x80000000u] = {0x80000021u, 0, 0, 0};
    f.leaves[0x80000001u] = {0x00800F12u, 0x40000000u, 0x004003F3u, 0x2FD3FBFDu};
    f.leaves[0x80000006u] = {0x36006400u, 0x56006400u, 0x02006140u, 0x0200C140u};
    f.xcr0 = 0x7;
    f.mxcsrMask = 0x2FFFFu;
    return f;
}

FakeCpu IntelXeon() {
    FakeCpu f;
    f.name = "Intel Xeon (AVX-512, VAES, VPCLMULQDQ, SHA-NI)";
    f.leaves[0] = {0x1B, 0, 0, 0};
    f.vendor("GenuineIntel");
    // SSE3, PCLMULQDQ, SSSE3, FMA, CX16, SSE4.1, SSE4.2, MOVBE, POPCNT, AES, XSAVE, OSXSAVE, AVX, F16C, RDRAND.
    uint32_t ecx1 = 0;
    for (int bit : {0, 1, 9, 12, 13, 19, 20, 22, 23, 25, 26, 27, 28, 29, 30}) ecx1 |= 1u << bit;
    f.leaves[1] = {0x000606A6u, 0x00100800u, ecx1, kEdx1};
    // BMI1, AVX2, BMI2, ERMS, AVX512F, AVX512DQ, RDSEED, ADX, AVX512IFMA, CLFLUSHOPT, CLWB, AVX512CD, SHA, AVX512BW,
    // AVX512VL; ECX: AVX512VBMI, VBMI2, GFNI, VAES, VPCLMULQDQ, VNNI, BITALG, VPOPCNTDQ.
    uint32_t ebx7 = 0, ecx7 = 0;
    for (int bit : {3, 5, 8, 9, 16, 17, 18, 19, 21, 23, 24, 28, 29, 30, 31}) ebx7 |= 1u << bit;
    for (int bit : {1, 6, 8, 9, 10, 11, 12, 14}) ecx7 |= 1u << bit;
    f.leaves[7] = {0, ebx7, ecx7, 0};
    f.leaves[0xD] = {0xE7, 0xA88, 0xA88, 0};
    f.leaves[0x80000000u] = {0x80000008u, 0, 0, 0};
    // LAHF, LZCNT, PREFETCHW; SYSCALL, NX, 1 GB pages, RDTSCP, long mode. ECX bits 6 and 7 are AMD's only.
    f.leaves[0x80000001u] = {0, 0, (1u << 0) | (1u << 5) | (1u << 8),
                             (1u << 11) | (1u << 20) | (1u << 26) | (1u << 27) | (1u << 29)};
    f.leaves[0x80000006u] = {0, 0, 0x01007040u, 0};
    f.xcr0 = 0xE7;
    f.mxcsrMask = 0xFFFFu;
    return f;
}

std::string ThisProcessor() {
    uint32_t a, b, c, d;
    __cpuid_count(0, 0, a, b, c, d);
    char vendor[13] = {};
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    const uint32_t maxLeaf = a;
    __cpuid_count(1, 0, a, b, c, d);
    const uint32_t family = ((a >> 8) & 0xF) + (((a >> 8) & 0xF) == 0xF ? (a >> 20) & 0xFF : 0);
    const uint32_t model = ((a >> 4) & 0xF) | ((a >> 12) & 0xF0);
    const uint32_t ecx1 = c;
    uint32_t ebx7 = 0, ecx7 = 0;
    if (maxLeaf >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        ebx7 = b;
        ecx7 = c;
    }
    uint32_t xcr0 = 0, hi = 0;
    if (ecx1 & (1u << 27)) __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(hi) : "c"(0));
    std::string out =
        std::string(vendor) + ", family " + std::to_string(family) + " model " + std::to_string(model) + ":";
    struct Bit {
        const char* name;
        uint32_t word;
        int bit;
    };
    const Bit bits[] = {{"ssse3", ecx1, 9},      {"sse4_1", ecx1, 19},    {"aes", ecx1, 25},
                        {"pclmulqdq", ecx1, 1},  {"avx", ecx1, 28},       {"avx2", ebx7, 5},
                        {"sha_ni", ebx7, 29},    {"avx512f", ebx7, 16},   {"avx512bw", ebx7, 30},
                        {"avx512vl", ebx7, 31},  {"avx512vbmi", ecx7, 1}, {"vaes", ecx7, 9},
                        {"vpclmulqdq", ecx7, 10}};
    for (const Bit& bit : bits) {
        if (bit.word & (1u << bit.bit)) out.append(" ").append(bit.name);
    }
    char x[16];
    std::snprintf(x, sizeof x, "%X", xcr0);
    return out + ", XCR0 0x" + x;
}

}  // namespace velkaro::testkit
