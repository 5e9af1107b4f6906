// The H.264 decoder's kernels, one case per slot that the processor bindings change: the bound x86 kernel
// ("ours") against the portable kernel of the same slot ("peer"), on the same random blocks inside a picture-like
// plane; then, on processors with AVX2, one case per slot the AVX2 bindings change, named .../avx2, against the
// SSE2/SSSE3 kernel that slot holds without them. Deblocking and transform cases restore their block before each
// call on both sides.
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "Qor264D_kernels.h"
#include "bench_main.h"

namespace {

using velkaro::bench::pair;

constexpr int kStride = 128;
constexpr int kRows = 64;

struct Planes {
    std::vector<uint8_t> src, dst, smooth;
    std::vector<int16_t> coef;
    Planes() : src(kStride * kRows), dst(kStride * kRows), smooth(kStride * kRows), coef(64) {
        std::mt19937 rng(64);
        for (auto& v : src) v = static_cast<uint8_t>(rng());
        dst = src;
        // A step between columns/rows 31 and 32 with low noise, so the deblocking filters work on most lines.
        for (int y = 0; y < kRows; ++y) {
            for (int x = 0; x < kStride; ++x) {
                const int base = (x >= 32 ? 100 : 92) + (y >= 32 ? 6 : 0);
                smooth[y * kStride + x] = static_cast<uint8_t>(base + static_cast<int>(rng() % 5) - 2);
            }
        }
        for (auto& c : coef) c = static_cast<int16_t>(static_cast<int>(rng() % 129) - 64);
    }
};

Planes& planes() {
    static Planes p;
    return p;
}

Qor264D_kernel_table table(bool bound) {
    Qor264D_arch_state arch;
    memset(&arch, 0, sizeof arch);
    init_arch(&arch, bound ? 1 : 0);
    return arch.table;
}

// The detected bindings without their AVX2 forms.
Qor264D_kernel_table sse_table() {
    Qor264D_kernel_table t = table(false);
    const uint32_t flags = Qor264D_cpu_detect() & ~QOR264D_CPU_AVX2;
    Qor264D_InitDeblockFxn(&t, flags);
    Qor264D_InitMcFxn(&t, flags);
    Qor264D_InitIdctFxn(&t, flags);
    Qor264D_InitPredictFxn(&t, flags);
    return t;
}

// Registers one slot; run(table) performs one call of the slot's kernel from the detected table and from peer.
template <class Run>
void slot_case(const std::string& name, const Qor264D_kernel_table& peer, Run run) {
    const Qor264D_kernel_table simd = table(true);
    // Each loop is flattened so that only the kernel's own call remains at every optimisation level: at -O2 the
    // case's lambda would stay a call of its own, a nanosecond that the smallest kernels would be charged with.
    pair(
        name,
        [simd, run](benchmark::State& state) __attribute__((flatten)) {
            for (auto _ : state) run(simd);
        },
        [peer, run](benchmark::State& state) __attribute__((flatten)) {
            for (auto _ : state) run(peer);
        });
}

// The cases of every slot in which the detected table differs from peer; suffix ends each name.
void register_all(const Qor264D_kernel_table& peer, const std::string& suffix) {
    const Qor264D_kernel_table simd = table(true);
    auto changed = [&](int n) {
        return reinterpret_cast<void* const*>(&simd)[n] != reinterpret_cast<void* const*>(&peer)[n];
    };
    auto slot_case = [&](const std::string& name, auto run) { ::slot_case(name + suffix, peer, run); };
    static const char* const kSize[3] = {"16", "8", "4"};
    for (int n = 0; n < 48; ++n) {
        if (!changed(n)) continue;
        const std::string name = std::string("qpel") + kSize[n / 16] + "_mc" + std::to_string(n % 4) +
                                 std::to_string((n % 16) / 4) + "/slot" + std::to_string(n);
        slot_case(name, [n](const Qor264D_kernel_table& t) {
            Planes& p = planes();
            t.qpel[n](p.dst.data() + 24 * kStride + 24, p.src.data() + 20 * kStride + 20, kStride);
            benchmark::ClobberMemory();
        });
    }
    for (int n : {64, 65, 66}) {
        if (!changed(n)) continue;
        slot_case(std::string("chroma_mc") + std::to_string(8 >> (n - 64)) + "_h8/slot" + std::to_string(n),
                  [n](const Qor264D_kernel_table& t) {
                      Planes& p = planes();
                      t.chroma_mc[n - 64](p.dst.data() + 8 * kStride + 8, p.src.data() + 9 * kStride + 9, kStride, 8, 3,
                                          5);
                      benchmark::ClobberMemory();
                  });
    }
    static const char* const kDeblock[8] = {"luma_vedge",        "chroma_vedge",       "luma_hedge",
                                            "chroma_hedge",      "luma_hedge_strong",  "chroma_hedge_strong",
                                            "luma_vedge_strong", "chroma_vedge_strong"};
    for (int n = 67; n <= 74; ++n) {
        if (!changed(n)) continue;
        const bool vertical_edge = n == 67 || n == 68 || n == 73 || n == 74;
        slot_case(std::string("deblock_") + kDeblock[n - 67] + "/slot" + std::to_string(n),
                  [n, vertical_edge](const Qor264D_kernel_table& t) {
                      Planes& p = planes();
                      uint8_t block[24 * 24];
                      const uint8_t* from = p.smooth.data() + 20 * kStride + 20;
                      for (int y = 0; y < 24; ++y) memcpy(block + 24 * y, from + y * kStride, 24);
                      uint8_t* q0 = block + (vertical_edge ? 4 * 24 + 12 : 12 * 24 + 4);
                      static const int8_t tc[4] = {2, 3, 1, 4};
                      void* const* slots = reinterpret_cast<void* const*>(&t);
                      if (n <= 70) {
                          reinterpret_cast<Qor264D_loop_filter_fn>(slots[n])(q0, 24, 40, 12, tc);
                      } else {
                          reinterpret_cast<Qor264D_loop_filter_strong_fn>(slots[n])(q0, 24, 40, 12);
                      }
                      benchmark::DoNotOptimize(block);
                      benchmark::ClobberMemory();
                  });
    }
    for (int n : {75, 76}) {
        if (!changed(n)) continue;
        slot_case(std::string(n == 75 ? "idct4x4_add" : "idct8x8_add") + "/slot" + std::to_string(n),
                  [n](const Qor264D_kernel_table& t) {
                      Planes& p = planes();
                      alignas(16) int16_t block[64];
                      memcpy(block, p.coef.data(), sizeof block);
                      (n == 75 ? t.idct4x4_add : t.idct8x8_add)(p.dst.data() + 8 * kStride + 8, block, kStride);
                      benchmark::ClobberMemory();
                  });
    }
    static const char* const k16[8] = {"v", "h", "dc_slot", "plane", "top_dc", "left_dc", "dc", "128"};
    for (int n = 79; n <= 86; ++n) {
        if (!changed(n) || n == 81) continue;
        slot_case(std::string("pred16x16_") + k16[n - 79] + "/slot" + std::to_string(n),
                  [n](const Qor264D_kernel_table& t) {
                      Planes& p = planes();
                      t.pred16x16[n - 79](p.dst.data() + 16 * kStride + 16, kStride);
                      benchmark::ClobberMemory();
                  });
    }
    static const char* const k8[13] = {"v",       "h",      "dc_slot", "down_left", "down_right", "vertical_right", "horizontal_down",
                                       "vertical_left", "horizontal_up", "128", "left_dc", "top_dc", "dc"};
    for (int n = 87; n <= 99; ++n) {
        if (!changed(n)) continue;
        slot_case(std::string("pred8x8l_") + k8[n - 87] + "/slot" + std::to_string(n),
                  [n](const Qor264D_kernel_table& t) {
                      Planes& p = planes();
                      t.pred8x8l[n - 87](p.dst.data() + 16 * kStride + 16, 1, 1, kStride);
                      benchmark::ClobberMemory();
                  });
    }
    static const char* const k4[9] = {"v", "h", "dc", "down_left", "down_right", "vertical_right", "horizontal_down",
                                      "vertical_left", "horizontal_up"};
    for (int n = 100; n <= 108; ++n) {
        if (!changed(n)) continue;
        slot_case(std::string("pred4x4_") + k4[n - 100] + "/slot" + std::to_string(n),
                  [n](const Qor264D_kernel_table& t) {
                      Planes& p = planes();
                      t.pred4x4[n - 100](p.dst.data() + 16 * kStride + 16, kStride, 3);
                      benchmark::ClobberMemory();
                  });
    }
    static const char* const kChroma[8] = {"dc_slot", "h", "v", "plane", "top_dc", "left_dc", "dc", "128"};
    for (int n = 110; n <= 116; ++n) {
        if (!changed(n)) continue;
        slot_case(std::string("pred_chroma_") + kChroma[n - 109] + "/slot" + std::to_string(n),
                  [n](const Qor264D_kernel_table& t) {
                      Planes& p = planes();
                      t.pred_chroma[n - 109](p.dst.data() + 16 * kStride + 16, p.dst.data() + 40 * kStride + 40,
                                             kStride);
                      benchmark::ClobberMemory();
                  });
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all(table(false), "");
    if (Qor264D_cpu_detect() & QOR264D_CPU_AVX2) register_all(sse_table(), "/avx2");
    return velkaro::bench::runAll(argc, argv);
}
