// Own SSE2 and AVX2 rows where the installed libyuv has none; each gives exactly the bytes of its C formula.
#include <immintrin.h>
#include <string.h>
#include <libyuv/scale_row.h>

#include "colorspace_internal.h"

namespace vimo_cs {

// Holds null until a function is stored, so a caller must store before it loads and calls; atomic
// so that one thread may read while another stores.
std::atomic<HalfRowFn> HalfRow{nullptr};
std::atomic<ScaleRowDown2Fn> ScaleRowDown2{nullptr};

// Rounded mean of two rows, (a + b + 1) >> 1: bytes 10 and 13 give 12. It reads and writes whole
// blocks of 16, so width has to be a multiple of 16 or the buffers need room up to the next one:
// width 20 touches 32 bytes of dst and of each row.
void HalfRow_SSE2(const uint8_t* top, ptrdiff_t stride, uint8_t* dst, int width) {
    for (int x = 0; x < width; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + stride + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_avg_epu8(a, b));
    }
}

// Mean of each 2 x 2 block: bytes 10, 11 above 12, 14 give (47 + 2) >> 2 = 12. Sixteen output
// bytes use 32 bytes of each source row, and here too dst_width is rounded up to whole blocks of
// 16.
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
            // Four bytes sum to at most 1020, so adding 2 cannot overflow the lane and the shifted
            // value is at most 255; the pack below therefore never saturates.
            sums[half] = _mm_srli_epi16(_mm_add_epi16(s, two), 2);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(sums[0], sums[1]));
    }
}

__attribute__((target("avx2"))) void HalfRow_AVX2(const uint8_t* top, ptrdiff_t stride, uint8_t* dst, int width) {
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + stride + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_avg_epu8(a, b));
    }
    // The SSE2 row still works in blocks of 16, so the same width rule holds: 48 splits into 32 +
    // 16, while 40 would write up to byte 48.
    if (x < width) HalfRow_SSE2(top + x, stride, dst + x, width - x);
}

__attribute__((target("avx2"))) void ScaleRowDown2Box_AVX2(const uint8_t* src, ptrdiff_t stride, uint8_t* dst,
                                                           int dst_width) {
    // Each pair of neighbours summed by a byte multiply with 1 (at most 510 per 16-bit lane), the two rows added,
    // then (sum + 2) >> 2.
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i two = _mm256_set1_epi16(2);
    int x = 0;
    for (; x + 32 <= dst_width; x += 32) {
        __m256i means[2];
        for (int half = 0; half < 2; ++half) {
            const uint8_t* p = src + 2 * x + 32 * half;
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + stride));
            // maddubs reads its first operand as unsigned and its second as signed, so the pixels
            // have to come first; swapped, a pixel of 200 would count as -56.
            const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(a, ones), _mm256_maddubs_epi16(b, ones));
            means[half] = _mm256_srli_epi16(_mm256_add_epi16(sum, two), 2);
        }
        // The pack works per 128-bit lane; the permute puts the four quarters back in order.
        const __m256i packed = _mm256_packus_epi16(means[0], means[1]);
        // Packed quarters arrive as means[0] low, means[1] low, means[0] high, means[1] high; 0xD8
        // selects 0, 2, 1, 3.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    // The source moves two bytes for each output byte, hence 2 * x here against x for dst.
    if (x < dst_width) ScaleRowDown2Box_SSE2(src + 2 * x, stride, dst + x, dst_width - x);
}

namespace {

__attribute__((target("avx2"))) void copy_bytes_avx2(uint8_t* dst, const uint8_t* src, size_t n) {
    size_t k = 0;
    for (; k + 128 <= n; k += 128) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k + 32));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k + 64));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k + 96));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k + 32), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k + 64), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k + 96), d);
    }
    // Takes the remainder below 128 bytes: n = 300 is two vector passes and 44 bytes here. memcpy
    // requires that the two ranges do not overlap.
    if (k < n) memcpy(dst + k, src + k, n - k);
}

}  // namespace

void copy_bytes(uint8_t* dst, const uint8_t* src, size_t n) {
    if (cpu_has_avx2()) {
        copy_bytes_avx2(dst, src, n);
    } else {
        memcpy(dst, src, n);
    }
}

// Accepts a dst_width that is not a multiple of 16 without touching bytes past it: 37 gives 32 by
// vectors and the last 5 by libyuv's C row, reading from src + 64. A stride of 0 is allowed and
// uses the one row as both.
void ScaleRowDown2Box_SSE2_tail(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int dst_width) {
    const int bulk = dst_width & ~15;
    if (bulk > 0) (cpu_has_avx2() ? ScaleRowDown2Box_AVX2 : ScaleRowDown2Box_SSE2)(src, stride, dst, bulk);
    if (dst_width > bulk) libyuv::ScaleRowDown2Box_C(src + 2 * bulk, stride, dst + bulk, dst_width - bulk);
}

}  // namespace vimo_cs
