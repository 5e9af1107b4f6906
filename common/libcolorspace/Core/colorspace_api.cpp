// The three entry points: the I420 layout, format dispatch (vectorised driver first, generic on -1) and the
// size results.
#include "colorspace_api.h"

#include <limits.h>
#include <stddef.h>

namespace {

using ToI420 = int (*)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int);
using FromI420 = int (*)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*, int, int, int);
using Planar = int (*)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*, int, uint8_t*, int,
                       uint8_t*, int, int, int);

// Every size the drivers see fits an int even after multiplying by 4 bytes per pixel.
constexpr uint32_t kMaxDimension = INT_MAX / 4;

// The I420 frame of luma stride S and height H, and how many whole row pairs of a frame `width` wide fit it
// without a chroma row running past its plane (odd strides make the chroma rows longer than a quarter plane).
struct Layout {
    size_t y_size;
    size_t chroma_plane;  // (S * H) / 4
    int chroma_stride;    // (S + 1) / 2
    int rows;             // even number of rows to convert

    Layout(uint32_t stride, uint32_t height, uint32_t width) {
        y_size = static_cast<size_t>(stride) * height;
        chroma_plane = y_size / 4;
        chroma_stride = static_cast<int>((stride + 1) / 2);
        size_t pairs = height / 2;
        const size_t row_bytes = width / 2;
        while (pairs > 0 && (pairs - 1) * static_cast<size_t>(chroma_stride) + row_bytes > chroma_plane) --pairs;
        rows = static_cast<int>(2 * pairs);
    }
};

bool usable(uint32_t width, uint32_t height, uint32_t stride_a, uint32_t stride_b) {
    return width >= 2 && height >= 2 && width <= kMaxDimension && height <= kMaxDimension &&
           stride_a <= kMaxDimension && stride_b <= kMaxDimension && stride_a >= width && stride_b >= width;
}

void packed_to_i420(ToI420 vector, ToI420 generic, int bpp, const uint8_t* src, uint8_t* dst, uint32_t width,
                    uint32_t height, uint32_t src_stride, uint32_t dst_stride) {
    if (!usable(width, height, src_stride, dst_stride)) return;
    const Layout l(dst_stride, height, width);
    if (l.rows == 0) return;
    uint8_t* y = dst;
    uint8_t* u = dst + l.y_size;
    uint8_t* v = u + l.chroma_plane;
    const int sstride = static_cast<int>(src_stride) * bpp;
    const int w = static_cast<int>(width & ~1u);
    const int ys = static_cast<int>(dst_stride);
    // RGB24 is stored bottom row first: the rows to convert are the last ones in memory.
    const uint8_t* first = bpp == 3 ? src + static_cast<size_t>(height - l.rows) * sstride : src;
    if (vector && vector(first, sstride, y, ys, u, l.chroma_stride, v, l.chroma_stride, w, l.rows) != -1) return;
    generic(first, sstride, y, ys, u, l.chroma_stride, v, l.chroma_stride, w, l.rows);
}

void planar_to_i420(Planar vector, Planar generic, bool full_chroma, const uint8_t* src, uint8_t* dst, uint32_t width,
                    uint32_t height) {
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) return;
    const size_t area = static_cast<size_t>(width) * height;
    if (area > INT_MAX) return;
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height & ~1u);
    if (h == 0) return;
    const uint8_t* sy = src;
    const uint8_t* su = src + area;
    const uint8_t* sv = full_chroma ? src + 2 * area : src + area * 3 / 2;
    const int schroma = full_chroma ? w : w / 2;
    uint8_t* dy = dst;
    uint8_t* du = dst + area;
    uint8_t* dv = dst + area * 5 / 4;
    // The luma copy is width * h bytes; an odd last row is left out with its missing chroma partner.
    if (vector && vector(sy, w, su, schroma, sv, schroma, dy, w, du, w / 2, dv, w / 2, w, h) != -1) return;
    generic(sy, w, su, schroma, sv, schroma, dy, w, du, w / 2, dv, w / 2, w, h);
}

void i420_to_packed(FromI420 vector, FromI420 generic, int bpp, const uint8_t* src, uint8_t* dst, uint32_t width,
                    uint32_t height, uint32_t src_stride, uint32_t dst_stride) {
    if (!usable(width, height, src_stride, dst_stride)) return;
    const Layout l(src_stride, height, width);
    if (l.rows == 0) return;
    const uint8_t* y = src;
    const uint8_t* u = src + l.y_size;
    const uint8_t* v = u + l.chroma_plane;
    const int dstride = static_cast<int>(dst_stride) * bpp;
    const int w = static_cast<int>(width & ~1u);
    const int ys = static_cast<int>(src_stride);
    // RGB24 goes out bottom row first: the converted rows are the last ones in memory.
    uint8_t* first = bpp == 3 ? dst + static_cast<size_t>(height - l.rows) * dstride : dst;
    if (vector && vector(y, ys, u, l.chroma_stride, v, l.chroma_stride, first, dstride, w, l.rows) != -1) return;
    generic(y, ys, u, l.chroma_stride, v, l.chroma_stride, first, dstride, w, l.rows);
}

}  // namespace

extern "C" {

COLORSPACE_API void colorspace_init(void) {}

COLORSPACE_API uint32_t colorspace_convert_to_i420(int32_t format, const uint8_t* src, uint8_t* dst, uint32_t width,
                                                   uint32_t height, uint32_t src_stride, uint32_t dst_stride) {
    const uint32_t result = height * (dst_stride / 2) * 3;
    if (!src || !dst) return result;
    switch (format) {
        case 2:
            packed_to_i420(convert_yuy2_to_i420_x86, convert_yuy2_to_i420, 2, src, dst, width, height, src_stride,
                           dst_stride);
            break;
        case 3:
            packed_to_i420(convert_uyvy_to_i420_x86, convert_uyvy_to_i420, 2, src, dst, width, height, src_stride,
                           dst_stride);
            break;
        case 8:
            packed_to_i420(convert_rgb24_to_i420_x86, convert_rgb24_to_i420, 3, src, dst, width, height, src_stride,
                           dst_stride);
            break;
        case 12:
            packed_to_i420(convert_argb_to_i420_x86, convert_argb_to_i420, 4, src, dst, width, height, src_stride,
                           dst_stride);
            break;
        case 15:
            planar_to_i420(convert_i422_to_i420_x86, convert_i422_to_i420, false, src, dst, width, height);
            break;
        case 16:
            planar_to_i420(nullptr, convert_i444_to_i420, true, src, dst, width, height);
            break;
        default:
            break;
    }
    return result;
}

COLORSPACE_API uint32_t colorspace_convert_from_i420(int32_t format, const uint8_t* src, uint8_t* dst, uint32_t width,
                                                     uint32_t height, uint32_t src_stride, uint32_t dst_stride) {
    const uint32_t result = width * height * (format == 8 ? 3 : 4);
    if (!src || !dst) return result;
    switch (format) {
        case 7:
        case 12:
            i420_to_packed(convert_i420_to_argb_x86, convert_i420_to_argb, 4, src, dst, width, height, src_stride,
                           dst_stride);
            break;
        case 8:
            i420_to_packed(convert_i420_to_rgb24_x86, convert_i420_to_rgb24, 3, src, dst, width, height, src_stride,
                           dst_stride);
            break;
        case 13:
            i420_to_packed(convert_i420_to_rgba_x86, convert_i420_to_rgba, 4, src, dst, width, height, src_stride,
                           dst_stride);
            break;
        default:
            break;
    }
    return result;
}

}  // extern "C"
