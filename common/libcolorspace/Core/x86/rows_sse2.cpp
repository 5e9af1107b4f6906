// Own SSE2 rows where the installed libyuv has none; each gives exactly the bytes of its C formula.
#include <emmintrin.h>
#include <libyuv/scale_row.h>

#include "colorspace_internal.h"

namespace vimo_cs {

std::atomic<HalfRowFn> HalfRow{nullptr};
std::atomic<ScaleRowDown2Fn> ScaleRowDown2{nullptr};

void HalfRow_SSE2(const uint8_t* top, ptrdiff_t stride, uint8_t* dst, int width) {
    for (int x = 0; x < width; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + stride + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_avg_epu8(a, b));
    }
}

void ScaleRowDown2Box_SSE2(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int dst_width) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i two = _mm_set1_epi16(2);
    for (int x = 0; x < dst_width; x += 16) {
        __m128i sums[2];
        for (int half = 0; half < 2; ++half) {
            const uint8_t* p = src + 2 * x + 16 * half;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride));
            // Even and odd bytes of both rows as 16-bit lanes, summed exactly, then (sum + 2) >> 2.
            const __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a, low), _mm_srli_epi16(a, 8)),
                                            _mm_add_epi16(_mm_and_si128(b, low), _mm_srli_epi16(b, 8)));
            sums[half] = _mm_srli_epi16(_mm_add_epi16(s, two), 2);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(sums[0], sums[1]));
    }
}

void ScaleRowDown2Box_SSE2_tail(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int dst_width) {
    const int bulk = dst_width & ~15;
    if (bulk > 0) ScaleRowDown2Box_SSE2(src, stride, dst, bulk);
    if (dst_width > bulk) libyuv::ScaleRowDown2Box_C(src + 2 * bulk, stride, dst + bulk, dst_width - bulk);
}

}  // namespace vimo_cs
