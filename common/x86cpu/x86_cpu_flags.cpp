// Processor-capability detection: the CPUID feature bits, vendor and model quirks and the cache-line size.
#include "x86_cpu_flags.h"

#include <cpuid.h>
#include <string.h>

namespace velkaro_x86 {
namespace {

bool contains(const uint8_t* list, size_t n, uint8_t b) {
    for (size_t i = 0; i < n; ++i) {
        if (list[i] == b) return true;
    }
    return false;
}

// Cache-line size from the leaf-2 descriptor bytes. Each list keeps its terminating zero, so a zero byte inside
// a register counts as a 64-byte descriptor, as on the processors this was tuned for.
uint32_t cache_line_from_descriptors(const CpuidSource& src) {
    static const uint8_t k32[] = {0x0A, 0x0C, 0x41, 0x42, 0x43, 0x44, 0x45, 0x82, 0x83, 0x84, 0x85, 0};
    static const uint8_t k64[] = {0x22, 0x23, 0x25, 0x29, 0x2C, 0x46, 0x47, 0x49, 0x60, 0x66, 0x67,
                                  0x68, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7C, 0x7F, 0x86, 0x87, 0};
    uint32_t cache = 0;
    uint32_t rounds = 0;
    uint32_t done = 0;
    do {
        uint32_t r[4];
        src.cpuid(src.ctx, 2, r);
        rounds = r[0] & 0xFF;
        r[0] &= ~0xFFu;
        for (uint32_t v : r) {
            if (v >> 31) continue;
            while (v) {
                const uint8_t b = v & 0xFF;
                if (contains(k64, sizeof k64, b)) {
                    cache = 64;
                } else if (contains(k32, sizeof k32, b)) {
                    cache = 32;
                }
                v >>= 8;
            }
        }
    } while (++done < rounds);
    return cache;
}

bool saves_ymm(const CpuidSource& src, uint32_t ecx1) {
    if ((ecx1 & (3u << 27)) != (3u << 27)) return false;
    uint32_t lo = 0, hi = 0;
    src.xgetbv(src.ctx, 0, &lo, &hi);
    return (lo & 6) == 6;
}

}  // namespace

uint32_t detect(const CpuidSource& src) {
    if (!src.has_cpuid(src.ctx)) return 0;
    uint32_t r[4];
    src.cpuid(src.ctx, 0, r);
    if (r[0] == 0) return 0;
    char vendor[13];
    memcpy(vendor, &r[1], 4);
    memcpy(vendor + 4, &r[3], 4);
    memcpy(vendor + 8, &r[2], 4);
    vendor[12] = 0;
    const bool amd = strcmp(vendor, "AuthenticAMD") == 0;
    const bool intel = strcmp(vendor, "GenuineIntel") == 0;
    const bool cyrix = strcmp(vendor, "CyrixInstead") == 0;

    uint32_t l1[4];
    src.cpuid(src.ctx, 1, l1);
    const uint32_t eax1 = l1[0], ebx1 = l1[1], ecx1 = l1[2], edx1 = l1[3];
    if (!(edx1 & (1u << 23))) return 0;
    uint32_t cpu = kMmx;
    if (edx1 & (1u << 25)) cpu |= kMmxExt | kSse;
    if (edx1 & (1u << 26)) cpu |= kSse2;
    if (ecx1 & (1u << 0)) cpu |= kSse3;
    if (ecx1 & (1u << 9)) cpu |= kSsse3;
    if (ecx1 & (1u << 19)) cpu |= kSse41;
    if (ecx1 & (1u << 20)) cpu |= kSse42;
    if (saves_ymm(src, ecx1)) cpu |= kAvx;
    if (cpu & kSsse3) cpu |= kSse2Fast;
    if (cpu & kSse41) cpu |= kShuffleFast;

    src.cpuid(src.ctx, 0x80000000u, r);
    const uint32_t max_ext = r[0];
    if (amd && max_ext > 0x80000000u) {
        uint32_t e[4];
        src.cpuid(src.ctx, 0x80000001u, e);
        const uint32_t ecx = e[2], edx = e[3];
        if (edx & (1u << 22)) cpu |= kMmxExt;
        if (cpu & kSse2) {
            if (ecx & (1u << 6)) {
                cpu |= kLzcnt | kShuffleFast | kSse2Fast;
                cpu &= ~kSlowBitScan;
            } else {
                cpu |= kSse2Slow | kSlowBitScan;
            }
            // The flag only where the mode really went on: a processor (or a hypervisor) may announce it in
            // CPUID and still keep bit 17 out of the MXCSR mask.
            if ((ecx & (1u << 7)) && src.mask_misalign(src.ctx)) cpu |= kSseMisalign;
        } else {
            cpu |= kSlowBitScan;
        }
    }

    if (intel) {
        const uint32_t family = ((eax1 >> 8) & 0xF) + ((eax1 >> 20) & 0xFF);
        const uint32_t model = ((eax1 >> 12) & 0xF0) | ((eax1 >> 4) & 0xF);
        if (family == 6) {
            if (model == 9 || model == 13 || model == 14) {
                cpu &= ~(kSse2 | kSse3);
            } else if (model == 28) {
                cpu |= kSlowAtom | kSlowBitScan;
            } else if (model > 22) {
                cpu |= kShuffleFast;
            }
        }
    }

    if ((intel || cyrix) && !(cpu & kSse42)) {
        uint32_t cache = ((ebx1 >> 8) & 0xFF) * 8;
        if (cache == 0 && max_ext > 0x80000005u) {
            uint32_t e[4];
            src.cpuid(src.ctx, 0x80000006u, e);
            cache = e[2] & 0xFF;
        }
        if (cache == 0) cache = cache_line_from_descriptors(src);
        if (cache == 64) {
            cpu |= kCacheLine64;
        } else if (cache == 32) {
            cpu |= kCacheLine32;
        }
    }
    return cpu;
}

Extensions extensions(const CpuidSource& src) {
    Extensions e{0, 0, 0, false};
    if (!src.has_cpuid(src.ctx)) return e;
    uint32_t r[4];
    src.cpuid(src.ctx, 0, r);
    const uint32_t max_leaf = r[0];
    if (max_leaf < 1) return e;
    src.cpuid(src.ctx, 1, r);
    e.ecx1 = r[2];
    e.ymm = saves_ymm(src, e.ecx1);
    if (max_leaf >= 7) {
        src.cpuid(src.ctx, 7, r);
        e.ebx7 = r[1];
        e.ecx7 = r[2];
    }
    return e;
}

bool has_avx2(const CpuidSource& src) {
    const Extensions e = extensions(src);
    return e.ymm && (e.ebx7 & (1u << 5)) != 0;
}

bool native_has_cpuid() {
    // Every x86-64 processor has CPUID; the EFLAGS.ID toggle is the test for older ones.
    uint64_t before = 0, after = 0;
    // The pushes stay below the red zone a leaf function may keep its locals in.
    __asm__ volatile(
        "addq $-128, %%rsp\n\t"
        "pushfq\n\t"
        "popq %%rax\n\t"
        "movq %%rax, %0\n\t"
        "xorq $0x200000, %%rax\n\t"
        "pushq %%rax\n\t"
        "popfq\n\t"
        "pushfq\n\t"
        "popq %%rax\n\t"
        "movq %%rax, %1\n\t"
        "pushq %0\n\t"
        "popfq\n\t"
        "subq $-128, %%rsp\n\t"
        : "=&r"(before), "=&r"(after)
        :
        : "rax", "cc", "memory");
    return ((before ^ after) & 0x200000) != 0;
}

void native_cpuid(uint32_t leaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx, uint32_t* edx) {
    uint32_t a, b, c, d;
    __cpuid_count(leaf, 0, a, b, c, d);
    *eax = a;
    *ebx = b;
    *ecx = c;
    *edx = d;
}

void native_xgetbv(uint32_t reg, uint32_t* lo, uint32_t* hi) {
    // XGETBV faults unless the system enabled it (OSXSAVE, leaf 1 ECX bit 27) and the register exists: XCR0
    // always, register 1 where leaf 0xD sub-leaf 1 EAX bit 2 says so (not on every processor of either make).
    *lo = 0;
    *hi = 0;
    uint32_t a, b, c, d;
    __cpuid_count(1, 0, a, b, c, d);
    if (!(c & (1u << 27))) return;
    if (reg == 1) {
        __cpuid_count(0, 0, a, b, c, d);
        if (a < 0xD) return;
        __cpuid_count(0xD, 1, a, b, c, d);
        if (!(a & (1u << 2))) return;
    } else if (reg != 0) {
        return;
    }
    __asm__ volatile("xgetbv" : "=a"(a), "=d"(d) : "c"(reg));
    *lo = a;
    *hi = d;
}

uint32_t misaligned_mxcsr(uint32_t mxcsr, uint32_t mask) {
    constexpr uint32_t kMisalign = 1u << 17;
    return (mask & kMisalign) ? mxcsr | kMisalign : mxcsr;
}

uint32_t native_mxcsr_mask() {
    alignas(16) uint8_t area[512] = {};
    __asm__ volatile("fxsave %0" : "=m"(area));
    uint32_t mask = 0;
    memcpy(&mask, area + 28, sizeof mask);
    return mask ? mask : 0xFFBFu;
}

bool native_mask_misalign_sse() {
    uint32_t mxcsr = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    const uint32_t want = misaligned_mxcsr(mxcsr, native_mxcsr_mask());
    if (want != mxcsr) __asm__ volatile("ldmxcsr %0" : : "m"(want));
    return (want & (1u << 17)) != 0;
}

bool native_has_avx2() { return has_avx2(native_source()); }

void native_emms() { __asm__ volatile("emms" ::: "memory"); }

void native_sfence() { __asm__ volatile("sfence" ::: "memory"); }

namespace {
bool src_has(void*) { return native_has_cpuid(); }
void src_cpuid(void*, uint32_t leaf, uint32_t regs[4]) { native_cpuid(leaf, &regs[0], &regs[1], &regs[2], &regs[3]); }
void src_xgetbv(void*, uint32_t reg, uint32_t* lo, uint32_t* hi) { native_xgetbv(reg, lo, hi); }
bool src_mask(void*) { return native_mask_misalign_sse(); }
}  // namespace

const CpuidSource& native_source() {
    static const CpuidSource s{src_has, src_cpuid, src_xgetbv, src_mask, nullptr};
    return s;
}

}  // namespace velkaro_x86
