#ifndef VIMO_COLORSPACE_TEST_UTIL_H
#define VIMO_COLORSPACE_TEST_UTIL_H
// Frames for the colour-space tests: random content and the exact sizes of the entry points' layouts.
#include <gtest/gtest.h>
#include <stdint.h>

#include <cstdio>
#include <random>
#include <vector>

#include "colorspace_internal.h"

namespace cs_test {

inline std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(byte(rng));
    return v;
}

// I420 frame of luma stride S and height H as the entry points lay it out.
struct I420Layout {
    size_t stride, height;
    size_t y_size() const { return stride * height; }
    size_t u_offset() const { return y_size(); }
    size_t v_offset() const { return y_size() + y_size() / 4; }
    size_t chroma_stride() const { return (stride + 1) / 2; }
    size_t total() const { return y_size() + 2 * (y_size() / 4); }
};

// Runs fn(avx2) once with the vector drivers kept to their SSE forms and once more with AVX2 where this processor
// has it, saying which ran; AVX2 is allowed again afterwards.
template <class Fn>
void for_each_vector_form(Fn fn) {
    struct Restore {
        ~Restore() { vimo_cs::allow_avx2(true); }
    } restore;
    vimo_cs::allow_avx2(true);
    const bool avx2 = vimo_cs::cpu_has_avx2();
    std::printf("[ vector forms ] SSE%s\n", avx2 ? " and AVX2" : " only (no AVX2 on this processor)");
    for (bool form : {false, true}) {
        if (form && !avx2) continue;
        vimo_cs::allow_avx2(form);
        SCOPED_TRACE(form ? "AVX2 form" : "SSE form");
        fn(form);
    }
}

}  // namespace cs_test

#endif
