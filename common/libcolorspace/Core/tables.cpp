// Conversion tables of the generic I420-to-ARGB driver (BT.601, limited range, 8-bit fixed point).
#include "colorspace_internal.h"

namespace vimo_cs {
namespace {

constexpr std::array<int32_t, 256> make(int32_t factor, int32_t offset) {
    std::array<int32_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = factor * (v - offset);
    return t;
}

}  // namespace

const std::array<int32_t, 256> mapYc = make(298, 16);
const std::array<int32_t, 256> mapUcb = make(516, 128);
const std::array<int32_t, 256> mapUcg = make(-100, 128);
const std::array<int32_t, 256> mapVcr = make(409, 128);
const std::array<int32_t, 256> mapVcg = make(-208, 128);

}  // namespace vimo_cs
