// ARGB (bytes B, G, R, A) to I420 on AVX2 processors, each row pair read once for its two luma rows and its chroma
// row. The bytes are those of libyuv's rows: Y = (66·R + 129·G + 25·B + 4,224) >> 8 per pixel; each chroma sample
// from the 2 x 2 block averaged as the rows do it, the rounded mean of the two rows first and then of the two
// columns, and U = (112·B − 74·G − 38·R + 32,768) >> 8, V = (112·R − 94·G − 18·B + 32,768) >> 8 of that.
#include <immintrin.h>
#include <libyuv/row.h>

#include "bgra_rows_avx2.h"
#include "colorspace_internal.h"

namespace vimo_cs {
namespace {

// The averaged pixels of 8 blocks (16 pixels of each row), in the order of even_pixels.
__attribute__((target("avx2"))) inline __m256i block_means(const uint8_t* upper, const uint8_t* lower) {
    const __m256i first = _mm256_avg_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper)),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower)));
    const __m256i second = _mm256_avg_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + 32)),
                                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + 32)));
    return _mm256_avg_epu8(velkaro_bgra::even_pixels(first, second), velkaro_bgra::odd_pixels(first, second));
}

__attribute__((target("avx2"))) void pair_rows_avx2(const uint8_t* upper, const uint8_t* lower, uint8_t* y0,
                                                    uint8_t* y1, uint8_t* u, uint8_t* v, int width) {
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const uint8_t* a = upper + 4 * x;
        const uint8_t* b = lower + 4 * x;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y0 + x), velkaro_bgra::luma32(a));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y1 + x), velkaro_bgra::luma32(b));
        velkaro_bgra::store_chroma16(block_means(a, b), block_means(a + 64, b + 64), 32768, u + x / 2, v + x / 2);
    }
    // The rest (any width) by libyuv's C rows, whose bytes the vector part repeats.
    if (x < width) {
        libyuv::ARGBToUVRow_C(upper + 4 * x, static_cast<int>(lower - upper), u + x / 2, v + x / 2, width - x);
        libyuv::ARGBToYRow_C(upper + 4 * x, y0 + x, width - x);
        libyuv::ARGBToYRow_C(lower + 4 * x, y1 + x, width - x);
    }
}

}  // namespace

void argb_to_i420_avx2(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u, int u_stride,
                       uint8_t* v, int v_stride, int width, int height) {
    for (int i = 0; i + 1 < height; i += 2) {
        const uint8_t* row = src + static_cast<ptrdiff_t>(i) * src_stride;
        pair_rows_avx2(row, row + src_stride, y + static_cast<ptrdiff_t>(i) * y_stride,
                       y + static_cast<ptrdiff_t>(i + 1) * y_stride, u + static_cast<ptrdiff_t>(i / 2) * u_stride,
                       v + static_cast<ptrdiff_t>(i / 2) * v_stride, width);
    }
}

}  // namespace vimo_cs
