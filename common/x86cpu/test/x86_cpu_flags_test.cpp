// Processor detection: the flag table on made-up processors (vendor and model rules, cache line, AVX with
// XGETBV, AVX2 and the MXCSR switch).
#include <gtest/gtest.h>

#include "testkit/fake_cpu.h"
#include "x86_cpu_flags.h"

namespace {

using velkaro::testkit::FakeCpu;

uint32_t detect(FakeCpu& f) { return velkaro_x86::detect(f.source()); }

constexpr uint32_t kMmxBit = 1u << 23, kSseBit = 1u << 25, kSse2Bit = 1u << 26;

FakeCpu intel(uint32_t family_model_eax, uint32_t ecx1, uint32_t edx1, uint32_t ebx1 = 0) {
    FakeCpu f;
    f.leaves[0] = {13, 0, 0, 0};
    f.vendor("GenuineIntel");
    f.leaves[1] = {family_model_eax, ebx1, ecx1, edx1};
    f.leaves[0x80000000u] = {0x80000008u, 0, 0, 0};
    return f;
}

TEST(CpuDetect, NothingWithoutCpuidBasicLeavesOrMmx) {
    FakeCpu none;
    none.hasCpuid = false;
    EXPECT_EQ(detect(none), 0u);
    FakeCpu no_leaves = intel(0x600, 0, kMmxBit);
    no_leaves.leaves[0][0] = 0;
    EXPECT_EQ(detect(no_leaves), 0u);
    FakeCpu no_mmx = intel(0x600, ~0u, kSseBit | kSse2Bit);
    EXPECT_EQ(detect(no_mmx), 0u);
}

TEST(CpuDetect, LeafOneBits) {
    // Family 15 (not 6): no model rules; CLFLUSH line size 8 * 8 = 64 in EBX bits 8-15.
    FakeCpu f = intel(0xF00, (1u << 0) | (1u << 9) | (1u << 19), kMmxBit | kSseBit | kSse2Bit, 8u << 8);
    EXPECT_EQ(detect(f), 0x2u | 0x8 | 0x10 | 0x20 | 0x40 | 0x100 | 0x200 | 0x400 | 0x800 | 0x2000);
    FakeCpu sse42 = intel(0xF00, 1u << 20, kMmxBit, 8u << 8);
    EXPECT_EQ(detect(sse42), 0x8u | 0x4000);  // no cache-line detection with SSE4.2
}

TEST(CpuDetect, AvxNeedsXgetbv) {
    FakeCpu f = intel(0xF00, (1u << 27) | (1u << 28), kMmxBit, 4u << 8);
    f.xcr0 = 0x6;
    EXPECT_EQ(detect(f), 0x8u | 0x400000 | 0x1);
    f.xcr0 = 0x2;
    EXPECT_EQ(detect(f), 0x8u | 0x1);
    FakeCpu only_avx = intel(0xF00, 1u << 28, kMmxBit, 4u << 8);
    only_avx.xcr0 = 0x6;
    EXPECT_EQ(detect(only_avx), 0x8u | 0x1);
}

TEST(CpuDetect, IntelFamilySixModels) {
    struct Case {
        uint32_t model;
        uint32_t want_extra;
        bool keeps_sse2;
    };
    const Case cases[] = {{9, 0, false}, {13, 0, false},    {14, 0, false},     {28, 0x200000 | 0x100000, true},
                          {22, 0, true}, {23, 0x800, true}, {0x2A, 0x800, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // Model ((EAX >> 12) & 0xF0) | ((EAX >> 4) & 0xF), family 6.
        const uint32_t eax = 0x600 | ((c.model & 0xF0) << 12) | ((c.model & 0xF) << 4);
        FakeCpu f = intel(eax, 1u << 0, kMmxBit | kSseBit | kSse2Bit, 8u << 8);
        const uint32_t base = 0x2u | 0x8 | 0x10 | 0x20;
        EXPECT_EQ(detect(f), base | (c.keeps_sse2 ? 0x40 | 0x200 : 0) | c.want_extra);
    }
}

TEST(CpuDetect, AmdExtendedLeaf) {
    FakeCpu f;
    f.mxcsrMask = 0x2FFFFu;  // with bit 17, as an AMD processor with the misaligned mode reports
    f.leaves[0] = {1, 0, 0, 0};
    f.vendor("AuthenticAMD");
    f.leaves[1] = {0xF00, 0, 0, kMmxBit | kSseBit | kSse2Bit};
    f.leaves[0x80000000u] = {0x80000001u, 0, 0, 0};
    f.leaves[0x80000001u] = {0, 0, (1u << 6) | (1u << 7), 1u << 22};
    // SSE4a: LZCNT, shuffle fast, SSE2 fast; ECX bit 7: misaligned SSE, with MXCSR switched.
    EXPECT_EQ(detect(f), 0x8u | 0x10 | 0x20 | 0x40 | 0x10000 | 0x800 | 0x100 | 0x8000);
    EXPECT_EQ(f.misalignCalls, 1);
    EXPECT_EQ(f.mxcsr, 0x1F80u | (1u << 17));
    // Announced in CPUID but kept out of the MXCSR mask (the default mask 0xFFBF, as under some hypervisors):
    // MXCSR stays as it was and the flag is not set.
    FakeCpu masked = f;
    masked.mxcsr = 0x1F80u;
    masked.mxcsrMask = 0xFFBFu;
    EXPECT_EQ(detect(masked), 0x8u | 0x10 | 0x20 | 0x40 | 0x10000 | 0x800 | 0x100);
    EXPECT_EQ(masked.misalignCalls, 2);
    EXPECT_EQ(masked.mxcsr, 0x1F80u);
    f.leaves[0x80000001u] = {0, 0, 0, 0};
    EXPECT_EQ(detect(f), 0x8u | 0x10 | 0x20 | 0x40 | 0x80 | 0x100000);  // SSE2 slow, slow bit scan
    f.leaves[1] = {0xF00, 0, 0, kMmxBit};
    f.leaves[0x80000001u] = {0, 0, 0, 1u << 22};
    EXPECT_EQ(detect(f), 0x8u | 0x10 | 0x100000);  // MMX extensions from the extended leaf, no SSE2
    f.leaves[0x80000000u] = {0x80000000u, 0, 0, 0};
    EXPECT_EQ(detect(f), 0x8u);  // no extended leaves above 0x80000000: nothing AMD-specific
}

TEST(CpuDetect, IntelNeverTouchesMxcsr) {
    // Intel has no misaligned-SSE mode and no bit 17 in its MXCSR mask: loading it would fault. Even a leaf
    // 0x80000001 with ECX bit 7 set is not read as the AMD mode.
    FakeCpu f = intel(0x606A0, (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20), kMmxBit | kSseBit | kSse2Bit);
    f.mxcsrMask = 0xFFFFu;
    f.leaves[0x80000001u] = {0, 0, 1u << 7, 0};
    EXPECT_EQ(detect(f) & 0x8000, 0u);
    EXPECT_EQ(f.misalignCalls, 0);
    EXPECT_EQ(f.mxcsr, 0x1F80u);
}

TEST(CpuDetect, MisalignedModeOnlyWhereTheMaskAllowsIt) {
    struct Case {
        uint32_t mxcsr, mask, want;
    };
    const Case cases[] = {
        {0x1F80u, 0x2FFFFu, 0x21F80u},   // AMD with the mode
        {0x1F80u, 0xFFFFu, 0x1F80u},     // Intel: bit 17 reserved
        {0x1F80u, 0xFFBFu, 0x1F80u},     // the default mask where FXSAVE reports none
        {0x21F80u, 0x2FFFFu, 0x21F80u},  // already on
        {0x9FC0u, 0xFFFFu, 0x9FC0u},     // other bits (FTZ, DAZ) kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(velkaro_x86::misaligned_mxcsr(c.mxcsr, c.mask), c.want);
    }
}

// The two makes the suite runs on: the flag word, the extensions the fast paths read and the MXCSR switch.
TEST(CpuDetect, BothMakes) {
    struct Case {
        FakeCpu cpu;
        uint32_t flags;
        int misalignCalls;
        uint32_t mxcsrAfter;
    };
    constexpr uint32_t kCommon = 0x8u | 0x10 | 0x20 | 0x40 | 0x100 | 0x200 | 0x400 | 0x800 | 0x2000 | 0x4000 | 0x400000;
    Case cases[] = {
        // SSE4a (LZCNT) and the misaligned mode, which goes on: the mask has bit 17.
        {velkaro::testkit::AmdEpyc(), kCommon | 0x8000 | 0x10000, 1, 0x21F80u},
        // Family 6 model 0x6A: shuffle fast as every model above 22; SSE4.2, so no cache-line look-up.
        {velkaro::testkit::IntelXeon(), kCommon, 0, 0x1F80u},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.cpu.name);
        EXPECT_EQ(detect(c.cpu), c.flags);
        EXPECT_EQ(c.cpu.misalignCalls, c.misalignCalls);
        EXPECT_EQ(c.cpu.mxcsr, c.mxcsrAfter);
        EXPECT_TRUE(velkaro_x86::has_avx2(c.cpu.source()));
        EXPECT_EQ(c.cpu.misalignCalls, c.misalignCalls) << "the AVX2 question must not touch MXCSR";
        const velkaro_x86::Extensions e = velkaro_x86::extensions(c.cpu.source());
        EXPECT_TRUE(e.ymm);
        EXPECT_EQ(e.ebx7, c.cpu.leaves[7][1]);
        EXPECT_EQ(e.ecx7, c.cpu.leaves[7][2]);
    }
}

// AVX2 needs leaf 7 to exist, its bit, AVX with OSXSAVE and the system saving the YMM state; the AVX-512 state
// (XCR0 bits 5 to 7) does not matter to it.
TEST(CpuDetect, Avx2NeedsLeafSevenAndTheYmmState) {
    struct Case {
        const char* what;
        void (*change)(FakeCpu&);
        bool avx2;
        bool avx;
        int xgetbvCalls;
    };
    const Case cases[] = {
        {"as it comes", [](FakeCpu&) {}, true, true, 2},
        {"AVX-512 state off (XCR0 7)", [](FakeCpu& f) { f.xcr0 = 0x7; }, true, true, 2},
        {"no YMM state (XCR0 3)", [](FakeCpu& f) { f.xcr0 = 0x3; }, false, false, 2},
        {"no OSXSAVE", [](FakeCpu& f) { f.setBit(1, 2, 27, false); }, false, false, 0},
        {"no AVX", [](FakeCpu& f) { f.setBit(1, 2, 28, false); }, false, false, 0},
        {"no AVX2 bit", [](FakeCpu& f) { f.setBit(7, 1, 5, false); }, false, true, 2},
        // A processor whose highest leaf is 6 answers leaf 7 with leaf 6's values (Intel) or zeros (AMD): never read.
        {"highest leaf 6", [](FakeCpu& f) { f.leaves[0][0] = 6; }, false, true, 2},
    };
    for (FakeCpu (*make)() : {velkaro::testkit::AmdEpyc, velkaro::testkit::IntelXeon}) {
        for (const Case& c : cases) {
            FakeCpu f = make();
            SCOPED_TRACE(f.name + ": " + c.what);
            c.change(f);
            EXPECT_EQ(velkaro_x86::has_avx2(f.source()), c.avx2);
            EXPECT_EQ((detect(f) & velkaro_x86::kAvx) != 0, c.avx);
            EXPECT_EQ(f.xgetbvCalls, c.xgetbvCalls);
        }
    }
}

TEST(CpuDetect, CacheLineFromExtendedLeafAndDescriptors) {
    FakeCpu ext = intel(0xF00, 0, kMmxBit);
    ext.leaves[0x80000006u] = {0, 0, 32, 0};
    EXPECT_EQ(detect(ext), 0x8u | 0x1);
    EXPECT_EQ(ext.leaf2Calls, 0);

    FakeCpu desc = intel(0xF00, 0, kMmxBit);
    desc.leaves[0x80000000u] = {0x80000004u, 0, 0, 0};  // no leaf 0x80000006
    // Leaf 2 run twice (low byte 2); EAX's own low byte is skipped; EBX has its top bit set (ignored).
    desc.leaves[2] = {0x0A0A0A02u, 0x8000002Cu, 0x0Cu, 0x41u};
    EXPECT_EQ(detect(desc), 0x8u | 0x1);
    EXPECT_EQ(desc.leaf2Calls, 2);
    desc.leaves[2] = {0x00002C01u, 0, 0, 0};
    EXPECT_EQ(detect(desc), 0x8u | 0x2);
    // A zero byte inside a register is in both lists (their terminating 0) and counts as 64.
    desc.leaves[2] = {0x0A000A01u, 0, 0, 0};
    EXPECT_EQ(detect(desc), 0x8u | 0x1);  // the last byte looked at (0x0A, the top one) decides
    desc.leaves[2] = {0x000A0001u, 0, 0, 0};
    EXPECT_EQ(detect(desc), 0x8u | 0x1);
    desc.leaves[2] = {0x00000001u, 0x0A00u, 0, 0};
    EXPECT_EQ(detect(desc), 0x8u | 0x1);
    desc.leaves[2] = {0x01u, 0, 0, 0x22u};
    EXPECT_EQ(detect(desc), 0x8u | 0x2);
    FakeCpu amd_no_cache;
    amd_no_cache.leaves[0] = {1, 0, 0, 0};
    amd_no_cache.vendor("AuthenticAMD");
    amd_no_cache.leaves[1] = {0, 8u << 8, 0, kMmxBit};
    EXPECT_EQ(detect(amd_no_cache) & 0x3, 0u);
}

}  // namespace
