// The crypto library's choice of fast paths on both makes of processor (made up through the test kit's tables),
// and on this one against the compiler's own detection. The forms themselves are checked against the portable
// ones in the tests beside them, each on the processors that run it.
#include "compo/cpu/cpu_caps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compo/hash/sha256_blocks.h"
#include "compo/hash/sha512_blocks.h"
#include "compo/sym/aes_runs.h"
#include "compo/sym/gcm_core.h"
#include "testkit/fake_cpu.h"

namespace {

using tamsec_aes::Isa;
using velkaro::testkit::FakeCpu;

const char* nameOf(Isa isa) { return isa == Isa::Vaes ? "256-bit AES" : isa == Isa::AesNi ? "AES-NI" : "portable"; }

struct Want {
    bool aesNi, avx2, vaes, vpclmul, shaNi;
    Isa best;
};

void expectCaps(const tamsec_cpu::Caps& got, const Want& want) {
    EXPECT_EQ(got.aesNi, want.aesNi);
    EXPECT_EQ(got.avx2, want.avx2);
    EXPECT_EQ(got.vaes, want.vaes);
    EXPECT_EQ(got.vpclmul, want.vpclmul);
    EXPECT_EQ(got.shaNi, want.shaNi);
    EXPECT_EQ(tamsec_aes::bestFor(got), want.best);
}

TEST(CpuCaps, BothMakes) {
    struct Case {
        const char* what;
        FakeCpu (*make)();
        void (*change)(FakeCpu&);
        Want want;
    };
    auto same = [](FakeCpu&) {};
    const Case cases[] = {
        // No VAES or VPCLMULQDQ: the 128-bit forms with SHA-NI and the AVX2 SHA-512.
        {"as it comes", velkaro::testkit::AmdEpyc, same, {true, true, false, false, true, Isa::AesNi}},
        // A later EPYC with the 256-bit AES and carry-less forms, still without AVX-512: they are VEX-encoded.
        {"with VAES and VPCLMULQDQ",
         velkaro::testkit::AmdEpyc,
         [](FakeCpu& f) {
             f.setBit(7, 2, 9);
             f.setBit(7, 2, 10);
         },
         {true, true, true, true, true, Isa::Vaes}},
        {"as it comes", velkaro::testkit::IntelXeon, same, {true, true, true, true, true, Isa::Vaes}},
        // A system that keeps the AVX-512 state off takes nothing away from the 256-bit forms.
        {"AVX-512 state off",
         velkaro::testkit::IntelXeon,
         [](FakeCpu& f) { f.xcr0 = 0x7; },
         {true, true, true, true, true, Isa::Vaes}},
        // Without the YMM state only the 128-bit instructions remain.
        {"no YMM state",
         velkaro::testkit::IntelXeon,
         [](FakeCpu& f) { f.xcr0 = 0x3; },
         {true, false, false, false, true, Isa::AesNi}},
        {"no OSXSAVE",
         velkaro::testkit::AmdEpyc,
         [](FakeCpu& f) { f.setBit(1, 2, 27, false); },
         {true, false, false, false, true, Isa::AesNi}},
        {"no BMI2",
         velkaro::testkit::IntelXeon,
         [](FakeCpu& f) { f.setBit(7, 1, 8, false); },
         {true, false, false, false, true, Isa::AesNi}},
        {"no PCLMULQDQ",
         velkaro::testkit::IntelXeon,
         [](FakeCpu& f) { f.setBit(1, 2, 1, false); },
         {false, true, false, false, true, Isa::Portable}},
        {"no AES",
         velkaro::testkit::AmdEpyc,
         [](FakeCpu& f) { f.setBit(1, 2, 25, false); },
         {false, true, false, false, true, Isa::Portable}},
        {"no SSE4.1",
         velkaro::testkit::IntelXeon,
         [](FakeCpu& f) { f.setBit(1, 2, 19, false); },
         {false, true, false, false, false, Isa::Portable}},
        // A highest leaf of 6: leaf 7 is never read, whatever the processor would answer there.
        {"highest leaf 6",
         velkaro::testkit::IntelXeon,
         [](FakeCpu& f) { f.leaves[0][0] = 6; },
         {true, false, false, false, false, Isa::AesNi}},
    };
    for (const Case& c : cases) {
        FakeCpu f = c.make();
        c.change(f);
        SCOPED_TRACE(f.name + ": " + c.what);
        expectCaps(tamsec_cpu::capsOf(f.source()), c.want);
        EXPECT_EQ(f.misalignCalls, 0) << "the crypto library never touches MXCSR";
    }
}

TEST(CpuCaps, ThisMachine) {
    const tamsec_cpu::Caps& caps = tamsec_cpu::caps();
    __builtin_cpu_init();
    const bool sse = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    const bool aesNi = sse && __builtin_cpu_supports("aes") && __builtin_cpu_supports("pclmul");
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    EXPECT_EQ(caps.aesNi, aesNi);
    EXPECT_EQ(caps.avx2, avx2);
    EXPECT_EQ(caps.vaes, aesNi && avx2 && __builtin_cpu_supports("vaes"));
    EXPECT_EQ(caps.vpclmul, aesNi && avx2 && __builtin_cpu_supports("vpclmulqdq"));
    EXPECT_EQ(caps.shaNi, sse && __builtin_cpu_supports("sha"));
    EXPECT_EQ(tamsec_aes::best(), tamsec_aes::bestFor(caps));
    std::printf("[ processor ] %s\n", velkaro::testkit::ThisProcessor().c_str());
    std::printf("[ processor ] AES runs: %s; GHASH: %s; SHA-256: %s; SHA-512: %s\n", nameOf(tamsec_aes::best()),
                !tamsec_gcm::available()      ? "portable"
                : tamsec_gcm::wideAvailable() ? "256-bit carry-less multiply"
                                              : "128-bit carry-less multiply",
                tamsec_sha256::shaNiAvailable() ? "SHA-NI" : "portable",
                tamsec_sha512::avx2Available() ? "AVX2" : "portable");
}

}  // namespace
