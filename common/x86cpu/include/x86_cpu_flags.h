#ifndef VELKARO_X86_CPU_FLAGS_H
#define VELKARO_X86_CPU_FLAGS_H
// Processor-capability detection, one library (libx86_cpu_flags) for every library with processor-specific paths:
// the H.264 decoder, the colour-space library, the crypto library and the capture's conversion. Each caller
// exports the answer under its own names, if at all.
#include <stdint.h>

#define X86_CPU_FLAGS_API __attribute__((visibility("default")))

namespace velkaro_x86 {

// Capability bits, one numbering for every caller.
enum : uint32_t {
    kCacheLine32 = 0x1,
    kCacheLine64 = 0x2,
    kMmx = 0x8,
    kMmxExt = 0x10,
    kSse = 0x20,
    kSse2 = 0x40,
    kSse2Slow = 0x80,
    kSse2Fast = 0x100,
    kSse3 = 0x200,
    kSsse3 = 0x400,
    kShuffleFast = 0x800,
    kSse41 = 0x2000,
    kSse42 = 0x4000,
    kSseMisalign = 0x8000,
    kLzcnt = 0x10000,
    kSlowBitScan = 0x100000,
    kSlowAtom = 0x200000,
    kAvx = 0x400000,
};

// What the detection asks of the processor; tests hand in a table of their own.
struct CpuidSource {
    // True when the CPUID instruction exists.
    bool (*has_cpuid)(void* ctx);
    // Runs CPUID with the leaf (sub-leaf 0) into regs[0..3] = EAX, EBX, ECX, EDX.
    void (*cpuid)(void* ctx, uint32_t leaf, uint32_t regs[4]);
    // Runs XGETBV for the register into low and high words.
    void (*xgetbv)(void* ctx, uint32_t reg, uint32_t* lo, uint32_t* hi);
    // Allows misaligned SSE operands on this thread (MXCSR bit 17) where the processor's MXCSR mask has the bit;
    // true when the mode is on afterwards, false when MXCSR was left as it was.
    bool (*mask_misalign)(void* ctx);
    void* ctx;
};

// The flag word for the processor that `src` describes.
X86_CPU_FLAGS_API uint32_t detect(const CpuidSource& src);

// What the fast paths ask beyond the flag word, with no side effect on the processor: leaf 1 ECX, leaf 7 EBX and
// ECX (zero where leaf 0 reports no leaf 7: an Intel processor answers a leaf above its highest with the highest
// one's values), and whether the system saves the YMM state (AVX with OSXSAVE, XCR0 bits 1 and 2).
struct Extensions {
    uint32_t ecx1;
    uint32_t ebx7;
    uint32_t ecx7;
    bool ymm;
};
X86_CPU_FLAGS_API Extensions extensions(const CpuidSource& src);
// AVX2 usable: leaf 7 EBX bit 5 with the YMM state saved.
X86_CPU_FLAGS_API bool has_avx2(const CpuidSource& src);

// The real processor.
X86_CPU_FLAGS_API const CpuidSource& native_source();
X86_CPU_FLAGS_API bool native_has_cpuid();
X86_CPU_FLAGS_API void native_cpuid(uint32_t leaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx, uint32_t* edx);
// Both words 0 where XGETBV would fault: the system has not enabled it, or the register is neither XCR0 nor an
// XINUSE (register 1) the processor reports.
X86_CPU_FLAGS_API void native_xgetbv(uint32_t reg, uint32_t* lo, uint32_t* hi);
// MXCSR with the misaligned-SSE bit (17) set when `mask` allows it, else `mxcsr` unchanged: loading a reserved
// bit faults, and only processors with the mode have bit 17 in their mask.
X86_CPU_FLAGS_API uint32_t misaligned_mxcsr(uint32_t mxcsr, uint32_t mask);
// The MXCSR mask that FXSAVE reports (its documented default, 0xFFBF, where it reports 0).
X86_CPU_FLAGS_API uint32_t native_mxcsr_mask();
// Switches the misaligned-SSE mode on for this thread where the processor has it; true when it is on.
X86_CPU_FLAGS_API bool native_mask_misalign_sse();
// has_avx2 of this processor.
X86_CPU_FLAGS_API bool native_has_avx2();
// The EMMS instruction: leaves the MMX state for x87 code.
X86_CPU_FLAGS_API void native_emms();
// The SFENCE instruction: orders the stores before it, non-temporal ones too.
X86_CPU_FLAGS_API void native_sfence();

}  // namespace velkaro_x86

#endif
