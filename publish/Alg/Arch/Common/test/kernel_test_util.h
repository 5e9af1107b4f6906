#ifndef QOR264D_KERNEL_TEST_UTIL_H
#define QOR264D_KERNEL_TEST_UTIL_H
// Shared pieces of the kernel tests: a portable kernel table, random samples and the clipping helpers of the
// standard's formulas.
#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "Qor264D_kernels.h"

namespace qor264_test {

inline Qor264D_arch_state portable_table() {
    Qor264D_arch_state arch;
    memset(&arch, 0, sizeof arch);
    init_arch(&arch, 0);
    return arch;
}

inline int Clip1(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int Clip3(int lo, int hi, int v) { return v < lo ? lo : (v > hi ? hi : v); }

// Sample patterns: random, and the extremes that drive the filters to their clipping limits.
enum class Pattern { Random, Extreme, Flat };

inline void fill_pattern(std::vector<uint8_t>& buf, Pattern pattern, std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> bit(0, 1);
    const uint8_t flat = static_cast<uint8_t>(byte(rng));
    for (auto& b : buf) {
        switch (pattern) {
            case Pattern::Random:
                b = static_cast<uint8_t>(byte(rng));
                break;
            case Pattern::Extreme:
                b = bit(rng) ? 255 : 0;
                break;
            case Pattern::Flat:
                b = flat;
                break;
        }
    }
}

}  // namespace qor264_test

#endif
