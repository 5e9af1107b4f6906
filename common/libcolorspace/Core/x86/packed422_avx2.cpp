// YUY2 and UYVY to I420 on AVX2 processors: both rows of a pair are read once for the two luma rows and the chroma
// row, where row-at-a-time code reads each source row twice. The bytes are those of libyuv's rows: luma copied,
// each chroma sample the rounded mean (upper + lower + 1) >> 1 of its two rows.
#include <immintrin.h>
#include <libyuv/row.h>

#include "colorspace_internal.h"

namespace vimo_cs {
namespace {

// One byte of each 16-bit pair of 64 source bytes, in source order: the low bytes, or the high bytes.
__attribute__((target("avx2"))) inline __m256i half_bytes(__m256i first, __m256i second, bool high) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i a = high ? _mm256_srli_epi16(first, 8) : _mm256_and_si256(first, low);
    const __m256i b = high ? _mm256_srli_epi16(second, 8) : _mm256_and_si256(second, low);
    // The pack interleaves the 128-bit halves of its operands; the permute restores their order.
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

__attribute__((target("avx2"))) void pair_rows_avx2(const uint8_t* upper, const uint8_t* lower, uint8_t* y0,
                                                    uint8_t* y1, uint8_t* u, uint8_t* v, int width, bool uyvy) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    // After the final pack each 128-bit half holds U then V of pairs {0-3, 8-11} and {4-7, 12-15}, four at a time.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + 2 * x));
        const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + 2 * x + 32));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + 2 * x));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + 2 * x + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y0 + x), half_bytes(a0, a1, uyvy));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y1 + x), half_bytes(b0, b1, uyvy));
        // U, V, U, V ... of the 16 pairs as 16-bit values, then U bytes and V bytes packed apart.
        const __m256i c0 = _mm256_avg_epu8(a0, b0);
        const __m256i c1 = _mm256_avg_epu8(a1, b1);
        const __m256i uv = uyvy ? _mm256_packus_epi16(_mm256_and_si256(c0, low), _mm256_and_si256(c1, low))
                                : _mm256_packus_epi16(_mm256_srli_epi16(c0, 8), _mm256_srli_epi16(c1, 8));
        const __m256i apart = _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_and_si256(uv, low), _mm256_srli_epi16(uv, 8)), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x / 2), _mm256_castsi256_si128(apart));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x / 2), _mm256_extracti128_si256(apart, 1));
    }
    // The rest (any width) by libyuv's C rows, whose bytes the vector part repeats.
    if (x < width) {
        if (uyvy) {
            libyuv::UYVYToUVRow_C(upper + 2 * x, static_cast<int>(lower - upper), u + x / 2, v + x / 2, width - x);
            libyuv::UYVYToYRow_C(upper + 2 * x, y0 + x, width - x);
            libyuv::UYVYToYRow_C(lower + 2 * x, y1 + x, width - x);
        } else {
            libyuv::YUY2ToUVRow_C(upper + 2 * x, static_cast<int>(lower - upper), u + x / 2, v + x / 2, width - x);
            libyuv::YUY2ToYRow_C(upper + 2 * x, y0 + x, width - x);
            libyuv::YUY2ToYRow_C(lower + 2 * x, y1 + x, width - x);
        }
    }
}

}  // namespace

void packed422_to_i420_avx2(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u, int u_stride,
                            uint8_t* v, int v_stride, int width, int height, bool uyvy) {
    for (int i = 0; i + 1 < height; i += 2) {
        const uint8_t* row = src + static_cast<ptrdiff_t>(i) * src_stride;
        pair_rows_avx2(row, row + src_stride, y + static_cast<ptrdiff_t>(i) * y_stride,
                       y + static_cast<ptrdiff_t>(i + 1) * y_stride, u + static_cast<ptrdiff_t>(i / 2) * u_stride,
                       v + static_cast<ptrdiff_t>(i / 2) * v_stride, width, uyvy);
    }
}

}  // namespace vimo_cs
