#ifndef VIMO_COLORSPACE_INTERNAL_H
#define VIMO_COLORSPACE_INTERNAL_H
// Internals shared by the colour-space library's files.
#include <libyuv/row.h>
#include <stddef.h>
#include <stdint.h>

#include <array>
#include <atomic>

namespace vimo_cs {

// Conversion tables of the generic I420-to-ARGB driver, indexed by the sample value.
extern const std::array<int32_t, 256> mapYc;
extern const std::array<int32_t, 256> mapUcb;
extern const std::array<int32_t, 256> mapUcg;
extern const std::array<int32_t, 256> mapVcr;
extern const std::array<int32_t, 256> mapVcg;

// True when x86_cpu_detect() has `bit`; the answer is cached in `cache` (initially -1) on first use. Concurrent
// first calls store the same value.
bool cpu_has(std::atomic<int>& cache, uint32_t bit);
// True when the processor and the system support AVX2 (libyuv's 256-bit rows), and AVX2 is allowed.
bool cpu_has_avx2();
// Allows AVX2 (the default) or keeps cpu_has_avx2() false, so that the SSE forms can be checked on an AVX2
// processor too.
void allow_avx2(bool allowed);

// The Part's integer rows of the generic ARGB path: Y per pixel, chroma from the upper-left pixel of a pair.
void argb_to_y_row(const uint8_t* argb, uint8_t* y, int width);
void argb_to_uv_row(const uint8_t* argb, uint8_t* u, uint8_t* v, int width);

// RGB24 (B, G, R; bottom row first) to I420 for whole 2 x 2 blocks, strides honoured. The vector form gives
// the same bytes and needs a width that is a multiple of 16.
void rgb24_to_I420_c(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u, int u_stride, uint8_t* v,
                     int v_stride, int width, int height);
// The vector rows themselves: SSSE3 (avx2 false) or AVX2; width a multiple of 16, the processor able to run them.
void rgb24_to_I420_simd(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u, int u_stride,
                        uint8_t* v, int v_stride, int width, int height, bool avx2);
void rgb24_to_I420_sse2(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u, int u_stride,
                        uint8_t* v, int v_stride, int width, int height);

// ARGB to I420 with AVX2, reading each row pair once; libyuv's bytes. The processor must run AVX2; any width.
void argb_to_i420_avx2(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u, int u_stride,
                       uint8_t* v, int v_stride, int width, int height);

// YUY2 (uyvy false) or UYVY to I420 with AVX2, reading each row pair once; libyuv's bytes. The processor must run
// AVX2; any even width.
void packed422_to_i420_avx2(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u, int u_stride,
                            uint8_t* v, int v_stride, int width, int height, bool uyvy);

// Rounded average of two rows: dst[i] = (top[i] + top[i + stride] + 1) >> 1; width a multiple of 16.
void HalfRow_SSE2(const uint8_t* top, ptrdiff_t stride, uint8_t* dst, int width);
// 2 x 2 box: dst[i] = (a + b + c + d + 2) >> 2 over columns 2i, 2i + 1 of two rows; dst_width a multiple of 16.
void ScaleRowDown2Box_SSE2(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int dst_width);

// The same rows for AVX2 processors; any multiple of 16.
void HalfRow_AVX2(const uint8_t* top, ptrdiff_t stride, uint8_t* dst, int width);
void ScaleRowDown2Box_AVX2(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int dst_width);

// The 2 x 2 box over any count: SSE2 for whole groups of 16, libyuv's C row for the rest; the same bytes.
void ScaleRowDown2Box_SSE2_tail(const uint8_t* src, ptrdiff_t stride, uint8_t* dst, int dst_width);

// Row-function pointers of the I422 and I444 vector drivers, set before use (always to the same value).
using HalfRowFn = void (*)(const uint8_t*, ptrdiff_t, uint8_t*, int);
using ScaleRowDown2Fn = void (*)(const uint8_t*, ptrdiff_t, uint8_t*, int);
extern std::atomic<HalfRowFn> HalfRow;
extern std::atomic<ScaleRowDown2Fn> ScaleRowDown2;

// Both chroma planes of a planar frame halved vertically: pair(row, stride, out, count) for each row pair and
// last(row, 0, out, count) for an odd last row.
using ChromaRowFn = void (*)(const uint8_t* row, ptrdiff_t stride, uint8_t* out, int count);
void halve_chroma(const uint8_t* src_u, int src_u_stride, const uint8_t* src_v, int src_v_stride, uint8_t* dst_u,
                  int dst_u_stride, uint8_t* dst_v, int dst_v_stride, int height, int count, ChromaRowFn pair,
                  ChromaRowFn last);

// Odd last chroma rows: copied (I422), or boxed with itself, that is averaged in pairs within the row (I444).
void copy_chroma_row(const uint8_t* row, ptrdiff_t stride, uint8_t* out, int count);
void box_chroma_row_alone(const uint8_t* row, ptrdiff_t stride, uint8_t* out, int count);

// I420 to a packed format, one libyuv I422 row per output row with the BT.601 constants; with flip the bottom
// source row comes first and an unpaired last source row (no chroma row of its own) is skipped.
using I422RowFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, const libyuv::YuvConstants*, int);
void i420_to_packed_rows(I422RowFn row, const uint8_t* y, int y_stride, const uint8_t* u, int u_stride,
                         const uint8_t* v, int v_stride, uint8_t* dst, int dst_stride, int width, int height,
                         bool flip);

// memcpy_s(dst, dst_size, src, count) with the same results; the copy itself by copy_bytes.
int copy_plane_s(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t count);
// Copies n bytes between buffers that do not overlap with ordinary (cached) vector stores.
void copy_bytes(uint8_t* dst, const uint8_t* src, size_t n);

// The chroma sample count the I422 and I444 drivers write per row.
int planar_chroma_count(int width, int src_u_stride, int src_v_stride, int dst_u_stride, int dst_v_stride,
                        bool full_width_source);

}  // namespace vimo_cs

#endif
