// The vectorised drivers: libyuv's SIMD rows (AVX2 where the processor has it, else SSE2/SSSE3), or our own AVX2
// rows with libyuv's bytes, behind the feature test and the conditions of each driver.
#include <libyuv/convert_argb.h>
#include <libyuv/row.h>

#include "colorspace_api.h"
#include "colorspace_internal.h"
#include "qorsecure/securec.h"
#include "x86_cpu_flags.h"

using namespace vimo_cs;

namespace {

std::atomic<int> is_support_ssse3{-1};  // ARGB to I420, I420 to ARGB, RGBA and RGB24
std::atomic<int> is_support_mmx{-1};    // RGB24 to I420
std::atomic<int> is_support_ssse2{-1};  // YUY2, UYVY, I422 and I444 to I420

bool any_null(std::initializer_list<const void*> ptrs) {
    for (const void* p : ptrs) {
        if (!p) return true;
    }
    return false;
}

using YRow = void (*)(const uint8_t*, uint8_t*, int);
using UVRow = void (*)(const uint8_t*, int, uint8_t*, uint8_t*, int);

void packed_to_i420(YRow y_row, UVRow uv_row, const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                    int u_stride, uint8_t* v, int v_stride, int width, int height) {
    for (int i = 0; i + 1 < height; i += 2) {
        const uint8_t* row = src + static_cast<ptrdiff_t>(i) * src_stride;
        uv_row(row, src_stride, u + static_cast<ptrdiff_t>(i / 2) * u_stride,
               v + static_cast<ptrdiff_t>(i / 2) * v_stride, width);
        y_row(row, y + static_cast<ptrdiff_t>(i) * y_stride, width);
        y_row(row + src_stride, y + static_cast<ptrdiff_t>(i + 1) * y_stride, width);
    }
}

// The full rows need a width that is a whole number of their SIMD blocks (16 or 32 pixels for these rows);
// the Any rows take any width with the same bytes.
template <typename Row>
Row pick(int width, Row full, Row any) {
    return width % 32 == 0 ? full : any;
}

bool aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// Conditions shared by the I422 and I444 vector drivers.
bool planar_declines(const uint8_t* sy, const uint8_t* su, int sus, const uint8_t* sv, int svs, const uint8_t* dy,
                     uint8_t* du, int dus, uint8_t* dv, int dvs, int width, int height, bool full_width_source) {
    if (!cpu_has(is_support_ssse2, velkaro_x86::kSse2)) return true;
    if (width <= 0 || height <= 0 || any_null({sy, su, sv, dy, du, dv})) return true;
    const int count = (width + 1) / 2;
    if (count % 16 != 0) return true;
    if (!aligned16(su) || !aligned16(sv) || !aligned16(du) || !aligned16(dv)) return true;
    if (sus % 16 || svs % 16 || dus % 16 || dvs % 16) return true;
    // Rows must hold what they are read and written with.
    return planar_chroma_count(width, sus, svs, dus, dvs, full_width_source) != count;
}

}  // namespace

extern "C" {

COLORSPACE_API int convert_argb_to_i420_x86(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                            int u_stride, uint8_t* v, int v_stride, int width, int height) {
    if (!cpu_has(is_support_ssse3, velkaro_x86::kSsse3)) return -1;
    if (width <= 0 || height <= 0 || any_null({src, y, u, v}) || width < 16) return -1;
    if (cpu_has_avx2()) {
        argb_to_i420_avx2(src, src_stride, y, y_stride, u, u_stride, v, v_stride, width, height);
        return 0;
    }
    packed_to_i420(pick(width, libyuv::ARGBToYRow_SSSE3, libyuv::ARGBToYRow_Any_SSSE3),
                   pick(width, libyuv::ARGBToUVRow_SSSE3, libyuv::ARGBToUVRow_Any_SSSE3), src, src_stride, y,
                   y_stride, u, u_stride, v, v_stride, width, height);
    return 0;
}

COLORSPACE_API int convert_yuy2_to_i420_x86(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                            int u_stride, uint8_t* v, int v_stride, int width, int height) {
    if (!cpu_has(is_support_ssse2, velkaro_x86::kSse2)) return -1;
    if (width <= 0 || height <= 0 || any_null({src, y, u, v}) || width < 16) return -1;
    if (cpu_has_avx2()) {
        packed422_to_i420_avx2(src, src_stride, y, y_stride, u, u_stride, v, v_stride, width, height, false);
        return 0;
    }
    packed_to_i420(pick(width, libyuv::YUY2ToYRow_SSE2, libyuv::YUY2ToYRow_Any_SSE2),
                   pick(width, libyuv::YUY2ToUVRow_SSE2, libyuv::YUY2ToUVRow_Any_SSE2),
                   src, src_stride, y, y_stride, u, u_stride, v, v_stride, width, height);
    return 0;
}

COLORSPACE_API int convert_uyvy_to_i420_x86(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                            int u_stride, uint8_t* v, int v_stride, int width, int height) {
    if (!cpu_has(is_support_ssse2, velkaro_x86::kSse2)) return -1;
    if (width <= 0 || height <= 0 || any_null({src, y, u, v}) || width < 16) return -1;
    if (cpu_has_avx2()) {
        packed422_to_i420_avx2(src, src_stride, y, y_stride, u, u_stride, v, v_stride, width, height, true);
        return 0;
    }
    packed_to_i420(pick(width, libyuv::UYVYToYRow_SSE2, libyuv::UYVYToYRow_Any_SSE2),
                   pick(width, libyuv::UYVYToUVRow_SSE2, libyuv::UYVYToUVRow_Any_SSE2),
                   src, src_stride, y, y_stride, u, u_stride, v, v_stride, width, height);
    return 0;
}

COLORSPACE_API int convert_rgb24_to_i420_x86(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                             int u_stride, uint8_t* v, int v_stride, int width, int height) {
    if (!cpu_has(is_support_mmx, velkaro_x86::kMmx)) return -1;
    if (width <= 0 || height <= 0 || any_null({src, y, u, v}) || width % 16 != 0) return -1;
    rgb24_to_I420_sse2(src, src_stride, y, y_stride, u, u_stride, v, v_stride, width, height);
    return 0;
}

COLORSPACE_API int convert_i420_to_argb_x86(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride,
                                            const uint8_t* v, int v_stride, uint8_t* dst, int dst_stride, int width,
                                            int height) {
    if (!cpu_has(is_support_ssse3, velkaro_x86::kSsse3)) return -1;
    if (width <= 0 || height <= 0 || any_null({y, u, v, dst}) || width < 8) return -1;
    i420_to_packed_rows(cpu_has_avx2() ? pick(width, libyuv::I422ToARGBRow_AVX2, libyuv::I422ToARGBRow_Any_AVX2)
                                       : pick(width, libyuv::I422ToARGBRow_SSSE3, libyuv::I422ToARGBRow_Any_SSSE3),
                        y, y_stride, u, u_stride, v, v_stride, dst, dst_stride, width, height, false);
    return 0;
}

COLORSPACE_API int convert_i420_to_rgba_x86(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride,
                                            const uint8_t* v, int v_stride, uint8_t* dst, int dst_stride, int width,
                                            int height) {
    if (!cpu_has(is_support_ssse3, velkaro_x86::kSsse3)) return -1;
    if (width <= 0 || height <= 0 || any_null({y, u, v, dst}) || width < 8) return -1;
    i420_to_packed_rows(cpu_has_avx2() ? pick(width, libyuv::I422ToRGBARow_AVX2, libyuv::I422ToRGBARow_Any_AVX2)
                                       : pick(width, libyuv::I422ToRGBARow_SSSE3, libyuv::I422ToRGBARow_Any_SSSE3),
                        y, y_stride, u, u_stride, v, v_stride, dst, dst_stride, width, height, false);
    return 0;
}

COLORSPACE_API int convert_i420_to_rgb24_x86(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride,
                                             const uint8_t* v, int v_stride, uint8_t* dst, int dst_stride, int width,
                                             int height) {
    if (!cpu_has(is_support_ssse3, velkaro_x86::kSsse3)) return -1;
    if (width <= 0 || height <= 0 || any_null({y, u, v, dst}) || width < 8) return -1;
    i420_to_packed_rows(cpu_has_avx2() ? pick(width, libyuv::I422ToRGB24Row_AVX2, libyuv::I422ToRGB24Row_Any_AVX2)
                                       : pick(width, libyuv::I422ToRGB24Row_SSSE3, libyuv::I422ToRGB24Row_Any_SSSE3),
                        y, y_stride, u, u_stride, v, v_stride, dst, dst_stride, width, height, true);
    return 0;
}

COLORSPACE_API int convert_i422_to_i420_x86(const uint8_t* src_y, int, const uint8_t* src_u, int src_u_stride,
                                            const uint8_t* src_v, int src_v_stride, uint8_t* dst_y, int, uint8_t* dst_u,
                                            int dst_u_stride, uint8_t* dst_v, int dst_v_stride, int width, int height) {
    if (planar_declines(src_y, src_u, src_u_stride, src_v, src_v_stride, dst_y, dst_u, dst_u_stride, dst_v,
                        dst_v_stride, width, height, false)) {
        return -1;
    }
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (copy_plane_s(dst_y, area, src_y, area) != 0) return -1;
    HalfRow.store(cpu_has_avx2() ? HalfRow_AVX2 : HalfRow_SSE2, std::memory_order_relaxed);
    const HalfRowFn half = HalfRow.load(std::memory_order_relaxed);
    halve_chroma(src_u, src_u_stride, src_v, src_v_stride, dst_u, dst_u_stride, dst_v, dst_v_stride, height,
                 (width + 1) / 2, half, copy_chroma_row);
    return 0;
}

COLORSPACE_API int convert_i444_to_i420_x86(const uint8_t* src_y, int, const uint8_t* src_u, int src_u_stride,
                                            const uint8_t* src_v, int src_v_stride, uint8_t* dst_y, int, uint8_t* dst_u,
                                            int dst_u_stride, uint8_t* dst_v, int dst_v_stride, int width, int height) {
    if (planar_declines(src_y, src_u, src_u_stride, src_v, src_v_stride, dst_y, dst_u, dst_u_stride, dst_v,
                        dst_v_stride, width, height, true)) {
        return -1;
    }
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (copy_plane_s(dst_y, area, src_y, area) != 0) return -1;
    ScaleRowDown2.store(cpu_has_avx2() ? ScaleRowDown2Box_AVX2 : ScaleRowDown2Box_SSE2, std::memory_order_relaxed);
    const ScaleRowDown2Fn box = ScaleRowDown2.load(std::memory_order_relaxed);
    halve_chroma(src_u, src_u_stride, src_v, src_v_stride, dst_u, dst_u_stride, dst_v, dst_v_stride, height,
                 (width + 1) / 2, box, box_chroma_row_alone);
    return 0;
}

}  // extern "C"
