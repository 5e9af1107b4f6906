// The generic drivers: plain integer conversions used when a vectorised driver declines.
#include <libyuv/convert_argb.h>
#include <libyuv/row.h>
#include <libyuv/scale_row.h>

#include "colorspace_api.h"
#include "colorspace_internal.h"
#include "qorsecure/securec.h"

namespace vimo_cs {

// Bytes 0, 1 and 2 of each pixel are weighted and byte 3 is ignored. The weights add up to 220, so
// white gives (56100 + 128 >> 8) + 16 = 235 and black 16, and no clamp is needed. Pixels go in
// pairs: with an odd width the last output byte is not written.
void argb_to_y_row(const uint8_t* argb, uint8_t* y, int width) {
    for (int x = 0; x + 1 < width; x += 2) {
        for (int k = 0; k < 2; ++k) {
            const uint8_t* p = argb + 4 * (x + k);
            y[x + k] = static_cast<uint8_t>(((25 * p[0] + 129 * p[1] + 66 * p[2] + 128) >> 8) + 16);
        }
    }
}

// Samples only the left pixel of each pair, with no averaging. Each set of weights sums to zero,
// so any grey gives 128. Pure blue gives U = (28688 >> 8) + 128 = 240; the lowest result is 16, so
// the cast never wraps. The shift has to floor negative sums, as an arithmetic right shift does.
void argb_to_uv_row(const uint8_t* argb, uint8_t* u, uint8_t* v, int width) {
    for (int x = 0; x + 1 < width; x += 2) {
        const int b = argb[4 * x], g = argb[4 * x + 1], r = argb[4 * x + 2];
        u[x / 2] = static_cast<uint8_t>(((112 * b - 74 * g - 38 * r + 128) >> 8) + 128);
        v[x / 2] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    }
}

// The source is read from its last row upwards, so the output is vertically flipped. With height 5
// the source rows pair up as 4 and 3, then 2 and 1; source row 0 is not read and output row 4 is
// not written. An odd last column is left out in the same way.
void rgb24_to_I420_c(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u, int u_stride, uint8_t* v,
                     int v_stride, int width, int height) {
    for (int r = 0; r + 1 < height; r += 2) {
        // Output rows r and r + 1 come from the source rows height - 1 - r (lower) and height - 2 - r.
        const uint8_t* lower = src + static_cast<ptrdiff_t>(height - 1 - r) * src_stride;
        const uint8_t* upper = lower - src_stride;
        uint8_t* y0 = y + static_cast<ptrdiff_t>(r) * y_stride;
        uint8_t* y1 = y0 + y_stride;
        uint8_t* uo = u + static_cast<ptrdiff_t>(r / 2) * u_stride;
        uint8_t* vo = v + static_cast<ptrdiff_t>(r / 2) * v_stride;
        for (int x = 0; x + 1 < width; x += 2) {
            int su = 0, sv = 0;
            for (int k = 0; k < 4; ++k) {
                // k walks the 2 x 2 block: 0 and 1 are the lower source row, 2 and 3 the upper,
                // and the low bit picks the column.
                const uint8_t* p = (k < 2 ? lower : upper) + 3 * (x + (k & 1));
                const int b = p[0], g = p[1], rr = p[2];
                (k < 2 ? y0 : y1)[x + (k & 1)] = static_cast<uint8_t>(((25 * b + 129 * g + 66 * rr + 128) >> 8) + 16);
                // Each pixel's term is shifted before it is added, and the vector versions do the
                // same. Shifting the total instead would change bytes: four sums of 255 give 0
                // here, but 1020 >> 8 would give 3.
                su += (112 * b - 74 * g - 38 * rr + 128) >> 8;
                sv += (112 * rr - 94 * g - 18 * b + 128) >> 8;
            }
            // 512 is four times the chroma offset 128, so offset and division by four happen in
            // one step, rounding down: four blue pixels give su = 448 and (448 + 512) >> 2 = 240,
            // and su = -1 gives 127.
            uo[x / 2] = static_cast<uint8_t>((su + 512) >> 2);
            vo[x / 2] = static_cast<uint8_t>((sv + 512) >> 2);
        }
    }
}

// Runs one libyuv row function per output row, with each chroma row serving two luma rows. With
// flip, luma row r goes to output row height - 1 - r. Without it an odd last row is converted as
// well, so five rows need three chroma rows.
void i420_to_packed_rows(I422RowFn row, const uint8_t* y, int y_stride, const uint8_t* u, int u_stride,
                         const uint8_t* v, int v_stride, uint8_t* dst, int dst_stride, int width, int height,
                         bool flip) {
    // Only a flipped odd height loses a row: with height 5 the limit is 4, so k = 0 (r = 4) is
    // skipped and output row 0 keeps its old contents.
    const int pairs_height = flip ? height & ~1 : height;
    for (int k = 0; k < height; ++k) {
        const int r = flip ? height - 1 - k : k;
        if (r >= pairs_height) continue;
        row(y + static_cast<ptrdiff_t>(r) * y_stride, u + static_cast<ptrdiff_t>(r / 2) * u_stride,
            v + static_cast<ptrdiff_t>(r / 2) * v_stride, dst + static_cast<ptrdiff_t>(k) * dst_stride,
            &libyuv::kYuvI601Constants, width);
    }
}

// Halves the height of both chroma planes; count is the number of output bytes per row, and the
// row functions decide what happens horizontally. Height 5 calls pair for rows 0 and 2 and last
// for row 4, giving three output rows.
void halve_chroma(const uint8_t* src_u, int src_u_stride, const uint8_t* src_v, int src_v_stride, uint8_t* dst_u,
                  int dst_u_stride, uint8_t* dst_v, int dst_v_stride, int height, int count, ChromaRowFn pair,
                  ChromaRowFn last) {
    const uint8_t* const srcs[2] = {src_u, src_v};
    uint8_t* const dsts[2] = {dst_u, dst_v};
    const int sstr[2] = {src_u_stride, src_v_stride};
    const int dstr[2] = {dst_u_stride, dst_v_stride};
    for (int p = 0; p < 2; ++p) {
        for (int r = 0; r < height; r += 2) {
            const uint8_t* row = srcs[p] + static_cast<ptrdiff_t>(r) * sstr[p];
            uint8_t* out = dsts[p] + static_cast<ptrdiff_t>(r / 2) * dstr[p];
            if (r + 1 < height) {
                pair(row, sstr[p], out, count);
            } else {
                // No row follows this one, so stride 0 is passed and the function must not look
                // beyond its own row.
                last(row, 0, out, count);
            }
        }
    }
}

// For a lone row whose width is already halved: there is nothing to average with, so it is copied
// and the stride is ignored.
void copy_chroma_row(const uint8_t* row, ptrdiff_t, uint8_t* out, int count) {
    memcpy_s(out, static_cast<size_t>(count), row, static_cast<size_t>(count));
}

// With stride 0 the box filter adds the row to itself, which leaves the rounded mean of two
// neighbours: 10 and 13 give (46 + 2) >> 2 = 12.
void box_chroma_row_alone(const uint8_t* row, ptrdiff_t, uint8_t* out, int count) {
    ScaleRowDown2Box_SSE2_tail(row, 0, out, count);
}

int copy_plane_s(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t count) {
    // memcpy_s decides every refusal (and clears what it clears); a copy it would make is made with plain vector
    // stores, which leave the plane in the cache for whoever reads it next. The C library's copy of a whole plane
    // bypasses the cache from some size on, and its string-move instruction is slow on some processors for some
    // distances between the planes.
    const bool overlap = dst != src && dst < src + count && src < dst + count;
    // The zero-count call asks memcpy_s whether it accepts dst_size without moving a byte; it
    // comes last, after the pointers have been tested. Whatever is caught here is sent on with the
    // real count, so the caller gets memcpy_s's own return code. The overlap test also protects
    // copy_bytes, which needs separate ranges.
    if (count == 0 || count > dst_size || dst == nullptr || src == nullptr || dst == src || overlap ||
        memcpy_s(dst, dst_size, src, 0) != 0) {
        return memcpy_s(dst, dst_size, src, count);
    }
    copy_bytes(dst, src, count);
    return 0;
}

// Chroma bytes to write per row. Width 7 gives 4 from a half-width source but 3 from a full-width
// one, where each output byte needs two source bytes. A source stride of 7 at full width likewise
// allows 3.
int planar_chroma_count(int width, int src_u_stride, int src_v_stride, int dst_u_stride, int dst_v_stride,
                        bool full_width_source) {
    // A row never reaches past its own stride, so odd widths cannot run into the next row or plane.
    int count = full_width_source ? width / 2 : (width + 1) / 2;
    const int src_limit = full_width_source ? 2 : 1;
    for (int s : {src_u_stride / src_limit, src_v_stride / src_limit, dst_u_stride, dst_v_stride}) {
        if (s < count) count = s;
    }
    // A negative stride ends up here as 0, so no chroma is written.
    return count < 0 ? 0 : count;
}

}  // namespace vimo_cs

using namespace vimo_cs;

namespace {

inline uint8_t clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<uint8_t>(v)); }

// Checks pointers and dimensions only; strides are used as the caller gives them.
bool bad_to_i420(const uint8_t* src, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height) {
    return !src || !y || !u || !v || width <= 0 || height <= 0;
}

bool bad_from_i420(const uint8_t* y, const uint8_t* u, const uint8_t* v, const uint8_t* dst, int width, int height) {
    return !y || !u || !v || !dst || width <= 0 || height <= 0;
}

// YUY2 and UYVY: chroma of each row pair by libyuv's C row, Y copied for pixel pairs.
int packed422_to_i420(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u, int u_stride,
                      uint8_t* v, int v_stride, int width, int height, bool uyvy) {
    if (bad_to_i420(src, y, u, v, width, height)) return -1;
    const int pairs_width = width & ~1;
    // Offset of the first luma byte in a four-byte group: YUY2 stores Y U Y V, UYVY stores U Y V
    // Y.
    const int luma = uyvy ? 1 : 0;
    // Rows are taken two at a time, so the last row of an odd height is left unwritten; height 1
    // writes nothing and still returns 0.
    for (int i = 0; i + 1 < height; i += 2) {
        const uint8_t* row = src + static_cast<ptrdiff_t>(i) * src_stride;
        uint8_t* uo = u + static_cast<ptrdiff_t>(i / 2) * u_stride;
        uint8_t* vo = v + static_cast<ptrdiff_t>(i / 2) * v_stride;
        if (uyvy) {
            // src_stride lets the row function reach the second row of the pair, which it averages
            // with the first.
            libyuv::UYVYToUVRow_C(row, src_stride, uo, vo, pairs_width);
        } else {
            libyuv::YUY2ToUVRow_C(row, src_stride, uo, vo, pairs_width);
        }
        for (int k = 0; k < 2; ++k) {
            const uint8_t* r = row + static_cast<ptrdiff_t>(k) * src_stride;
            uint8_t* yo = y + static_cast<ptrdiff_t>(i + k) * y_stride;
            for (int j = 0; j + 1 < width; j += 2) {
                // A pixel pair takes four source bytes: for UYVY and j = 2 the luma comes from
                // bytes 5 and 7.
                yo[j] = r[2 * j + luma];
                yo[j + 1] = r[2 * j + 2 + luma];
            }
        }
    }
    return 0;
}

// Unlike the other checks this one lets height 0 through, which the planar conversions answer with
// success. A negative height is refused, so the later casts to size_t cannot turn it into a huge
// size.
bool bad_planar(const uint8_t* sy, const uint8_t* su, const uint8_t* sv, const uint8_t* dy, const uint8_t* du,
                const uint8_t* dv, int width, int height) {
    return !sy || !su || !sv || !dy || !du || !dv || width <= 0 || height < 0;
}

// Same rounding as the vector average; the sum is formed as int, so 255 + 255 + 1 does not wrap.
void half_row_c(const uint8_t* row, ptrdiff_t stride, uint8_t* out, int count) {
    for (int x = 0; x < count; ++x) out[x] = static_cast<uint8_t>((row[x] + row[x + stride] + 1) >> 1);
}

// The Y plane of a planar frame: one copy of width * height bytes.
int copy_luma(uint8_t* dst_y, size_t dst_size, const uint8_t* src_y, int width, int height) {
    // The plane is copied as one block, so luma rows have to lie exactly width bytes apart in both
    // source and destination. Every memcpy_s error becomes -1.
    return copy_plane_s(dst_y, dst_size, src_y, static_cast<size_t>(width) * static_cast<size_t>(height)) == 0 ? 0 : -1;
}

}  // namespace

extern "C" {

COLORSPACE_API int convert_yuy2_to_i420(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                        int u_stride, uint8_t* v, int v_stride, int width, int height) {
    return packed422_to_i420(src, src_stride, y, y_stride, u, u_stride, v, v_stride, width, height, false);
}

COLORSPACE_API int convert_uyvy_to_i420(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                        int u_stride, uint8_t* v, int v_stride, int width, int height) {
    return packed422_to_i420(src, src_stride, y, y_stride, u, u_stride, v, v_stride, width, height, true);
}

// Chroma comes from the upper row of each pair alone; the lower row contributes only luma.
COLORSPACE_API int convert_argb_to_i420(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                        int u_stride, uint8_t* v, int v_stride, int width, int height) {
    if (bad_to_i420(src, y, u, v, width, height)) return -1;
    for (int i = 0; i + 1 < height; i += 2) {
        const uint8_t* row = src + static_cast<ptrdiff_t>(i) * src_stride;
        argb_to_uv_row(row, u + static_cast<ptrdiff_t>(i / 2) * u_stride, v + static_cast<ptrdiff_t>(i / 2) * v_stride,
                       width);
        argb_to_y_row(row, y + static_cast<ptrdiff_t>(i) * y_stride, width);
        argb_to_y_row(row + src_stride, y + static_cast<ptrdiff_t>(i + 1) * y_stride, width);
    }
    return 0;
}

COLORSPACE_API int convert_rgb24_to_i420(const uint8_t* src, int src_stride, uint8_t* y, int y_stride, uint8_t* u,
                                         int u_stride, uint8_t* v, int v_stride, int width, int height) {
    if (bad_to_i420(src, y, u, v, width, height)) return -1;
    rgb24_to_I420_c(src, src_stride, y, y_stride, u, u_stride, v, v_stride, width, height);
    return 0;
}

COLORSPACE_API int convert_i420_to_argb(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride,
                                        const uint8_t* v, int v_stride, uint8_t* dst, int dst_stride, int width,
                                        int height) {
    if (bad_from_i420(y, u, v, dst, width, height)) return -1;
    // The stride must hold width whole pixels, which also refuses zero and negative strides, and
    // at least one row pair is required.
    if (dst_stride / 4 < width || height < 2) return -1;
    // Rows advance by whole pixels: a stride of 1283 is used as 1280.
    const ptrdiff_t dst_row = static_cast<ptrdiff_t>(dst_stride / 4) * 4;
    for (int i = 0; i + 1 < height; i += 2) {
        const uint8_t* uo = u + static_cast<ptrdiff_t>(i / 2) * u_stride;
        const uint8_t* vo = v + static_cast<ptrdiff_t>(i / 2) * v_stride;
        for (int k = 0; k < 2; ++k) {
            const uint8_t* yr = y + static_cast<ptrdiff_t>(i + k) * y_stride;
            uint8_t* out = dst + (i + k) * dst_row;
            // An odd last column is not written, just as the outer loop leaves out an odd last
            // row.
            for (int j = 0; j < (width & ~1); ++j) {
                const int cu = uo[j / 2], cv = vo[j / 2];
                const int yc = mapYc[yr[j]];
                // The table values carry eight fraction bits, so 128 rounds before the shift. Luma
                // and chroma together can leave 0..255, hence the clamp.
                out[4 * j] = clamp255((yc + mapUcb[cu] + 128) >> 8);
                out[4 * j + 1] = clamp255((yc + mapUcg[cu] + mapVcg[cv] + 128) >> 8);
                out[4 * j + 2] = clamp255((yc + mapVcr[cv] + 128) >> 8);
                out[4 * j + 3] = 255;
            }
        }
    }
    return 0;
}

COLORSPACE_API int convert_i420_to_rgba(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride,
                                        const uint8_t* v, int v_stride, uint8_t* dst, int dst_stride, int width,
                                        int height) {
    if (bad_from_i420(y, u, v, dst, width, height)) return -1;
    i420_to_packed_rows(libyuv::I422ToRGBARow_C, y, y_stride, u, u_stride, v, v_stride, dst, dst_stride, width, height,
                        false);
    return 0;
}

// Writes the rows bottom-up, matching the order convert_rgb24_to_i420 reads them in: luma row 0
// goes to the last output row.
COLORSPACE_API int convert_i420_to_rgb24(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride,
                                         const uint8_t* v, int v_stride, uint8_t* dst, int dst_stride, int width,
                                         int height) {
    if (bad_from_i420(y, u, v, dst, width, height)) return -1;
    i420_to_packed_rows(libyuv::I422ToRGB24Row_C, y, y_stride, u, u_stride, v, v_stride, dst, dst_stride, width, height,
                        true);
    return 0;
}

COLORSPACE_API int convert_i422_to_i420(const uint8_t* src_y, int, const uint8_t* src_u, int src_u_stride,
                                        const uint8_t* src_v, int src_v_stride, uint8_t* dst_y, int, uint8_t* dst_u,
                                        int dst_u_stride, uint8_t* dst_v, int dst_v_stride, int width, int height) {
    if (bad_planar(src_y, src_u, src_v, dst_y, dst_u, dst_v, width, height)) return -1;
    if (height == 0) return 0;
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The limit passed is the size of a whole I420 frame, counted from dst_y: 640 x 480 copies
    // 307200 bytes against a limit of 460800. A failure returns before any chroma is written.
    if (copy_luma(dst_y, area * 3 / 2, src_y, width, height) != 0) return -1;
    const int count = planar_chroma_count(width, src_u_stride, src_v_stride, dst_u_stride, dst_v_stride, false);
    halve_chroma(src_u, src_u_stride, src_v, src_v_stride, dst_u, dst_u_stride, dst_v, dst_v_stride, height, count,
                 half_row_c, copy_chroma_row);
    return 0;
}

COLORSPACE_API int convert_i444_to_i420(const uint8_t* src_y, int, const uint8_t* src_u, int src_u_stride,
                                        const uint8_t* src_v, int src_v_stride, uint8_t* dst_y, int, uint8_t* dst_u,
                                        int dst_u_stride, uint8_t* dst_v, int dst_v_stride, int width, int height) {
    if (bad_planar(src_y, src_u, src_v, dst_y, dst_u, dst_v, width, height)) return -1;
    if (height == 0) return 0;
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (copy_luma(dst_y, area * 3 / 2, src_y, width, height) != 0) return -1;
    const int count = planar_chroma_count(width, src_u_stride, src_v_stride, dst_u_stride, dst_v_stride, true);
    // Full-width chroma is halved in both directions: 2 x 2 boxes for row pairs, and a mean of two
    // neighbours for the last row of an odd height.
    halve_chroma(src_u, src_u_stride, src_v, src_v_stride, dst_u, dst_u_stride, dst_v, dst_v_stride, height, count,
                 ScaleRowDown2Box_SSE2_tail, box_chroma_row_alone);
    return 0;
}

}  // extern "C"
