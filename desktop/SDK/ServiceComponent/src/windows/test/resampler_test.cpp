// The resampler: its counts, status codes, memory modes and control, the ×2 kernel's exact values, and the
// 44.1 → 48 kHz path beside sox's.
#include "AudioResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/program.h"
#include "testkit/pulse.h"
#include "testkit/tempdir.h"

namespace {

struct Instance {
    SRC_Handle h = nullptr;
    uint32_t status = 0xFFFFFFFF;
    Instance(uint32_t in, uint32_t out) {
        SRC_Params p{0, nullptr, 0, in, out};
        h = SRC_Create(&SRC_FXNS, &p, &status);
    }
    ~Instance() { SRC_Delete(h); }
};

std::vector<int16_t> Sine(double freq, int rate, size_t n, double amp = 10000) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * freq * i / rate)));
    return v;
}

TEST(ResamplerCounts, EachRateGivesTheExpectedBlock) {
    struct Case {
        uint32_t in, out;
        int32_t n, expected;
    } cases[] = {
        {SRC_RATE_16000, SRC_RATE_48000, 160, 480}, {SRC_RATE_8000, SRC_RATE_48000, 80, 480},
        {SRC_RATE_32000, SRC_RATE_48000, 320, 480}, {SRC_RATE_96000, SRC_RATE_48000, 960, 480},
        {SRC_RATE_44100, SRC_RATE_48000, 441, 480}, {SRC_RATE_22050, SRC_RATE_48000, 441, 960},
        {SRC_RATE_48000, SRC_RATE_16000, 480, 160}, {SRC_RATE_48000, SRC_RATE_32000, 480, 320},
        {SRC_RATE_48000, SRC_RATE_8000, 480, 80},   {SRC_RATE_32000, SRC_RATE_8000, 320, 80},
        {SRC_RATE_8000, SRC_RATE_32000, 80, 320},   {SRC_RATE_48000, SRC_RATE_96000, 480, 960},
        {SRC_RATE_16000, SRC_RATE_8000, 160, 80},   {SRC_RATE_44100, SRC_RATE_22050, 441 * 2, 441},
        {SRC_RATE_32000, SRC_RATE_44100, 7, 10},  // quotient 1: the ×1.5 kernel, ⌊3n / 2⌋
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out) + " n " + std::to_string(c.n));
        Instance inst(c.in, c.out);
        ASSERT_EQ(inst.status, SRC_OK);
        std::vector<int16_t> in = Sine(440, 48000, static_cast<size_t>(c.n));
        std::vector<int16_t> out(4096, 0x5555);
        int32_t count = -1;
        for (int round = 0; round < 3; ++round) {
            ASSERT_EQ(SRC_Process(inst.h, in.data(), c.n, c.in, out.data(), &count, c.out), SRC_OK);
            EXPECT_EQ(count, c.expected);
        }
        EXPECT_EQ(out[static_cast<size_t>(c.expected)], 0x5555);  // nothing written past the count
        EXPECT_EQ(SRC_OutputCount(c.in, c.out, c.n), c.expected);
    }
}

TEST(ResamplerErrors, EachRefusalHasItsCode) {
    uint32_t status = 0;
    SRC_Params p{0, nullptr, 0, SRC_RATE_44100, SRC_RATE_48000};
    EXPECT_EQ(SRC_Create(&SRC_FXNS, &p, nullptr), nullptr);
    EXPECT_EQ(SRC_Create(nullptr, &p, &status), nullptr);
    EXPECT_EQ(status, SRC_ERR_NULL_PTR);
    EXPECT_EQ(SRC_Create(&SRC_FXNS, nullptr, &status), nullptr);
    EXPECT_EQ(status, SRC_ERR_NULL_PTR);
    SRC_Fxns noMagic = SRC_FXNS;
    noMagic.magic = 0;
    EXPECT_EQ(SRC_Create(&noMagic, &p, &status), nullptr);
    EXPECT_EQ(status, SRC_ERR_MAGIC);
    struct Case {
        uint32_t in, out, expected;
    } creates[] = {
        {7, SRC_RATE_48000, SRC_ERR_RATE},                     // 11,025 Hz has no index
        {SRC_RATE_48000, 7, SRC_ERR_RATE},
        {SRC_RATE_48000, SRC_RATE_48000, SRC_ERR_SAME_RATE},
        {SRC_RATE_8000, SRC_RATE_96000, SRC_ERR_NO_FILTER},   // quotient 12
        {SRC_RATE_8000, SRC_RATE_44100, SRC_ERR_NO_FILTER},   // quotient 5
    };
    for (const auto& c : creates) {
        SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out));
        Instance inst(c.in, c.out);
        EXPECT_EQ(inst.h, nullptr);
        EXPECT_EQ(inst.status, c.expected);
    }

    Instance frac(SRC_RATE_22050, SRC_RATE_48000);
    ASSERT_EQ(frac.status, SRC_OK);
    std::vector<int16_t> in(2048), out(4096);
    int32_t count = 7;
    EXPECT_EQ(SRC_Process(frac.h, in.data(), 220, SRC_RATE_22050, out.data(), &count, SRC_RATE_48000), SRC_ERR_COUNT);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(SRC_Process(frac.h, in.data(), 0, SRC_RATE_22050, out.data(), &count, SRC_RATE_48000), SRC_ERR_COUNT);
    EXPECT_EQ(SRC_Process(frac.h, nullptr, 441, SRC_RATE_22050, out.data(), &count, SRC_RATE_48000), SRC_ERR_NULL_PTR);
    EXPECT_EQ(SRC_Process(frac.h, in.data(), 441, SRC_RATE_22050, nullptr, &count, SRC_RATE_48000), SRC_ERR_NULL_PTR);
    EXPECT_EQ(SRC_Process(frac.h, in.data(), 441, SRC_RATE_22050, out.data(), nullptr, SRC_RATE_48000), SRC_ERR_NULL_PTR);
    EXPECT_EQ(SRC_Process(nullptr, in.data(), 441, SRC_RATE_22050, out.data(), &count, SRC_RATE_48000), SRC_ERR_NULL_PTR);
    EXPECT_EQ(SRC_Process(frac.h, in.data(), 441, 9, out.data(), &count, SRC_RATE_48000), SRC_ERR_RATE);
    EXPECT_EQ(SRC_Process(frac.h, in.data(), 441, SRC_RATE_48000, out.data(), &count, SRC_RATE_48000), SRC_ERR_SAME_RATE);
    // Another pair re-prepares the instance; an impossible one is refused.
    EXPECT_EQ(SRC_Process(frac.h, in.data(), 80, SRC_RATE_8000, out.data(), &count, SRC_RATE_96000), SRC_ERR_NO_FILTER);
    EXPECT_EQ(SRC_Process(frac.h, in.data(), 80, SRC_RATE_8000, out.data(), &count, SRC_RATE_48000), SRC_OK);
    EXPECT_EQ(count, 480);

    Instance down2(SRC_RATE_16000, SRC_RATE_8000);
    EXPECT_EQ(SRC_Process(down2.h, in.data(), 161, SRC_RATE_16000, out.data(), &count, SRC_RATE_8000), SRC_ERR_COUNT);
    Instance down3(SRC_RATE_48000, SRC_RATE_32000);
    EXPECT_EQ(SRC_Process(down3.h, in.data(), 481, SRC_RATE_48000, out.data(), &count, SRC_RATE_32000), SRC_ERR_COUNT);

    // A block that is no instance of ours.
    alignas(8) unsigned char fake[128] = {};
    EXPECT_EQ(SRC_FXNS.process(reinterpret_cast<SRC_Handle>(fake), in.data(), 441, SRC_RATE_44100, out.data(), &count,
                               SRC_RATE_48000),
              SRC_ERR_MAGIC);
    SRC_Status st{};
    EXPECT_EQ(SRC_FXNS.control(reinterpret_cast<SRC_Handle>(fake), 0, &st), SRC_ERR_MAGIC);
}

TEST(ResamplerMemory, CallerStateBlocksAndControl) {
    alignas(8) static unsigned char block[SRC_STATE_SIZE + 8];
    struct Case {
        void* addr;
        uint32_t size, mode, expected;
    } cases[] = {
        {block, SRC_STATE_SIZE, 1, SRC_OK},
        {nullptr, SRC_STATE_SIZE, 1, SRC_ERR_NULL_PTR},
        {block, SRC_STATE_SIZE - 1, 1, SRC_ERR_STATE_SIZE},
        {block + 4, SRC_STATE_SIZE, 1, SRC_ERR_ALIGN},
        {block, SRC_STATE_SIZE, 2, SRC_ERR_MEM_MODE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        SRC_Params p{c.size, c.addr, c.mode, SRC_RATE_16000, SRC_RATE_48000};
        uint32_t status = 1;
        SRC_Handle h = SRC_Create(&SRC_FXNS, &p, &status);
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(h != nullptr, c.expected == SRC_OK);
        if (h == nullptr) continue;
        SRC_MemRec recs[2];
        EXPECT_EQ(SRC_FXNS.free(h, recs), 1);  // the caller's block is the caller's to free
        SRC_Status st{};
        ASSERT_EQ(SRC_Control(h, SRC_CMD_GET_STATE, &st), SRC_OK);
        EXPECT_EQ(st.stateAddr, block);
        EXPECT_EQ(st.stateSize, SRC_STATE_SIZE);
        SRC_Delete(h);
    }

    Instance inst(SRC_RATE_8000, SRC_RATE_16000);
    ASSERT_EQ(inst.status, SRC_OK);
    SRC_MemRec recs[2];
    EXPECT_EQ(SRC_FXNS.numAlloc(), 2);
    EXPECT_EQ(SRC_FXNS.moved, nullptr);
    SRC_Params p{0, nullptr, 0, SRC_RATE_8000, SRC_RATE_16000};
    ASSERT_EQ(SRC_FXNS.alloc(&p, recs), 2);
    EXPECT_EQ(recs[1].size, SRC_STATE_REC_SIZE);
    EXPECT_EQ(recs[1].alignment, 8u);
    EXPECT_EQ(recs[1].space, 17u);
    EXPECT_EQ(recs[1].attrs, 1u);
    SRC_Status st{};
    ASSERT_EQ(SRC_Control(inst.h, SRC_CMD_GET_PARAMS, &st), SRC_OK);
    EXPECT_EQ(st.memMode, 0u);
    EXPECT_EQ(st.inRate, SRC_RATE_8000);
    EXPECT_EQ(st.outRate, SRC_RATE_16000);
    EXPECT_EQ(SRC_Control(inst.h, 4, &st), SRC_ERR_COMMAND);
    EXPECT_EQ(SRC_Control(inst.h, 0, nullptr), SRC_ERR_NULL_PTR);
    EXPECT_EQ(SRC_Control(nullptr, 0, &st), SRC_ERR_NULL_PTR);
    SRC_Status bad{0, 0, 0, block, 100};
    EXPECT_EQ(SRC_Control(inst.h, SRC_CMD_SET_STATE, &bad), SRC_ERR_STATE_SIZE);
    bad = {0, 0, 0, block + 4, SRC_STATE_SIZE};
    EXPECT_EQ(SRC_Control(inst.h, SRC_CMD_SET_STATE, &bad), SRC_ERR_ALIGN);
    bad = {0, 0, 0, nullptr, SRC_STATE_SIZE};
    EXPECT_EQ(SRC_Control(inst.h, SRC_CMD_SET_STATE, &bad), SRC_ERR_NULL_PTR);

    // The history carries over between calls; a reset forgets it, and so does an external state (used for one
    // call only).
    std::vector<int16_t> ones(40, 1000), out(200), first(200), again(200);
    int32_t n = 0;
    ASSERT_EQ(SRC_Process(inst.h, ones.data(), 40, SRC_RATE_8000, first.data(), &n, SRC_RATE_16000), SRC_OK);
    ASSERT_EQ(SRC_Process(inst.h, ones.data(), 40, SRC_RATE_8000, out.data(), &n, SRC_RATE_16000), SRC_OK);
    EXPECT_NE(out, first);
    ASSERT_EQ(SRC_Control(inst.h, SRC_CMD_RESET, &st), SRC_OK);
    ASSERT_EQ(SRC_Process(inst.h, ones.data(), 40, SRC_RATE_8000, again.data(), &n, SRC_RATE_16000), SRC_OK);
    EXPECT_EQ(again, first);
    SRC_Status ext{0, 0, 0, block, SRC_STATE_SIZE};
    ASSERT_EQ(SRC_Control(inst.h, SRC_CMD_SET_STATE, &ext), SRC_OK);
    ASSERT_EQ(SRC_Process(inst.h, ones.data(), 40, SRC_RATE_8000, again.data(), &n, SRC_RATE_16000), SRC_OK);
    EXPECT_EQ(again, first);
    ASSERT_EQ(SRC_Process(inst.h, ones.data(), 40, SRC_RATE_8000, again.data(), &n, SRC_RATE_16000), SRC_OK);
    EXPECT_NE(again, first);  // the internal history went on
}

TEST(ResamplerKernels, TimesTwoIsExactAndSaturates) {
    struct Case {
        int16_t in;
        int16_t even, odd;
    } cases[] = {{1000, 1006, 1008}, {-1000, -1006, -1008}, {32767, 32767, 32767}, {-32768, -32768, -32768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Instance inst(SRC_RATE_8000, SRC_RATE_16000);
        std::vector<int16_t> in(200, c.in), out(400);
        int32_t n = 0;
        ASSERT_EQ(SRC_Process(inst.h, in.data(), 200, SRC_RATE_8000, out.data(), &n, SRC_RATE_16000), SRC_OK);
        ASSERT_EQ(n, 400);
        for (int i = 100; i < 400; i += 2) {
            ASSERT_EQ(out[i], c.even) << i;
            ASSERT_EQ(out[i + 1], c.odd) << i;
        }
    }
    // Blocks passed in order give what one long block gives.
    const auto sine = Sine(1000, 8000, 240);
    Instance whole(SRC_RATE_8000, SRC_RATE_16000), parts(SRC_RATE_8000, SRC_RATE_16000);
    std::vector<int16_t> a(480), b(480);
    int32_t n = 0;
    ASSERT_EQ(SRC_Process(whole.h, sine.data(), 240, SRC_RATE_8000, a.data(), &n, SRC_RATE_16000), SRC_OK);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(SRC_Process(parts.h, sine.data() + 80 * i, 80, SRC_RATE_8000, b.data() + 160 * i, &n, SRC_RATE_16000),
                  SRC_OK);
    }
    EXPECT_EQ(a, b);
}

// The tone's share of the block's energy, 1 minus that being what images and noise add.
double Purity(const std::vector<int16_t>& v, size_t from, size_t n, int rate, double freq) {
    return velkaro::testkit::tonePower(reinterpret_cast<const short*>(v.data() + from), n, rate, freq);
}

TEST(ResamplerKernels, EveryKernelKeepsATone) {
    struct Case {
        uint32_t in, out;
        int rateIn, rateOut, block;
    } cases[] = {
        {SRC_RATE_16000, SRC_RATE_48000, 16000, 48000, 160}, {SRC_RATE_8000, SRC_RATE_48000, 8000, 48000, 80},
        {SRC_RATE_32000, SRC_RATE_48000, 32000, 48000, 320}, {SRC_RATE_96000, SRC_RATE_48000, 96000, 48000, 960},
        {SRC_RATE_8000, SRC_RATE_32000, 8000, 32000, 80},    {SRC_RATE_48000, SRC_RATE_32000, 48000, 32000, 480},
        {SRC_RATE_8000, SRC_RATE_16000, 8000, 16000, 80},    {SRC_RATE_48000, SRC_RATE_96000, 48000, 96000, 480},
        {SRC_RATE_48000, SRC_RATE_16000, 48000, 16000, 480}, {SRC_RATE_32000, SRC_RATE_8000, 32000, 8000, 320},
        {SRC_RATE_48000, SRC_RATE_8000, 48000, 8000, 480},   {SRC_RATE_22050, SRC_RATE_48000, 22050, 48000, 441},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rateIn) + " -> " + std::to_string(c.rateOut));
        Instance inst(c.in, c.out);
        ASSERT_EQ(inst.status, SRC_OK);
        const auto in = Sine(1000, c.rateIn, static_cast<size_t>(c.block) * 40);
        std::vector<int16_t> out;
        std::vector<int16_t> buf(4096);
        for (int i = 0; i < 40; ++i) {
            int32_t n = 0;
            ASSERT_EQ(SRC_Process(inst.h, in.data() + c.block * i, c.block, c.in, buf.data(), &n, c.out), SRC_OK);
            out.insert(out.end(), buf.begin(), buf.begin() + n);
        }
        // 100 ms after the first half: whole cycles of 1 kHz.
        const size_t n = static_cast<size_t>(c.rateOut / 10);
        EXPECT_GT(Purity(out, out.size() / 2, n, c.rateOut, 1000), 0.9999);
        double energy = 0;
        for (size_t i = out.size() / 2; i < out.size() / 2 + n; ++i) energy += double(out[i]) * out[i];
        EXPECT_NEAR(std::sqrt(2 * energy / n), 10000, 400);  // unity gain within 4 %
    }
}

TEST(ResamplerFractional, Path441To480BesideSox) {
    // Five seconds of a 1 kHz sine at 44.1 kHz, through ours and through sox's very-high-quality rate.
    const int blocks = 500;
    const auto in = Sine(1000, 44100, 441 * blocks, 12000);
    Instance inst(SRC_RATE_44100, SRC_RATE_48000);
    ASSERT_EQ(inst.status, SRC_OK);
    std::vector<int16_t> ours, buf(1024);
    for (int i = 0; i < blocks; ++i) {
        int32_t n = 0;
        ASSERT_EQ(SRC_Process(inst.h, in.data() + 441 * i, 441, SRC_RATE_44100, buf.data(), &n, SRC_RATE_48000),
                  SRC_OK);
        ASSERT_EQ(n, 480);
        ours.insert(ours.end(), buf.begin(), buf.begin() + n);
    }
    const size_t from = 48000, n = 4800;  // one second in, 100 ms
    EXPECT_GT(Purity(ours, from, n, 48000, 1000), 0.9999);  // images and noise at least 40 dB down
    // The strongest frequency lies at 1 kHz, for ours as for sox.
    auto peak = [&](const std::vector<int16_t>& v) {
        double best = 0, bestF = 0;
        for (double f = 500; f <= 1500; f += 10) {
            const double p = Purity(v, from, n, 48000, f);
            if (p > best) best = p, bestF = f;
        }
        return bestF;
    };
    EXPECT_EQ(peak(ours), 1000);
    const std::string sox = velkaro::testkit::findProgram("sox");
    if (sox.empty()) GTEST_SKIP() << "sox is not installed";
    velkaro::testkit::TempDir dir;
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("in.raw"),
                                            std::string(reinterpret_cast<const char*>(in.data()), in.size() * 2)));
    const std::string cmd = sox + " -t raw -r 44100 -e signed -b 16 -c 1 " + dir.file("in.raw") +
                            " -t raw -r 48000 -e signed -b 16 -c 1 " + dir.file("out.raw") + " rate -v";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string raw = velkaro::testkit::readFile(dir.file("out.raw"));
    std::vector<int16_t> theirs(raw.size() / 2);
    std::memcpy(theirs.data(), raw.data(), theirs.size() * 2);
    ASSERT_GT(theirs.size(), from + n);
    EXPECT_EQ(peak(theirs), peak(ours));
    EXPECT_NEAR(static_cast<double>(ours.size()), static_cast<double>(theirs.size()), 48.0);
    // Both carry the same level.
    double eo = 0, et = 0;
    for (size_t i = from; i < from + n; ++i) eo += double(ours[i]) * ours[i], et += double(theirs[i]) * theirs[i];
    EXPECT_NEAR(10 * std::log10(eo / et), 0.0, 0.5);
}

TEST(ResamplerFractional, FullScaleClampsBothWays) {
    // A full-scale square wave overshoots in the interpolation; the result saturates instead of wrapping.
    Instance inst(SRC_RATE_44100, SRC_RATE_48000);
    std::vector<int16_t> in(441), out(480);
    for (size_t i = 0; i < in.size(); ++i) in[i] = (i / 3) % 2 ? -32768 : 32767;
    int32_t n = 0;
    int wrapped = 0;
    for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(SRC_Process(inst.h, in.data(), 441, SRC_RATE_44100, out.data(), &n, SRC_RATE_48000), SRC_OK);
        int minSeen = 0, maxSeen = 0;
        for (int i = 0; i < n; ++i) minSeen = std::min<int>(minSeen, out[i]), maxSeen = std::max<int>(maxSeen, out[i]);
        EXPECT_EQ(maxSeen, 32767);
        EXPECT_EQ(minSeen, -32768);
        (void)wrapped;
    }
}

}  // namespace
