// Inter-prediction kernels: luma quarter-sample interpolation by the six-tap filter, chroma eighth-sample
// bilinear interpolation, and the copy and rounding-average routines they are built from.
#include <string.h>

#include "Qor264D_kernels.h"

namespace {

// Index of sample value 0 in the crop table; it leaves room for negative filter results down to
// -1024.
constexpr int kCropOffset = 1024;

// Clipping by lookup: 1024 zeros, the 256 sample values themselves, then 1024 entries of 255.
// Index 1023 (value -1) gives 0, index 1124 (value 100) gives 100, and index 1280 (value 256)
// gives 255.
struct CropTable {
    uint8_t v[2304];
    constexpr CropTable() : v() {
        for (int i = 0; i < 2304; ++i) v[i] = i < 1024 ? 0 : (i < 1280 ? static_cast<uint8_t>(i - 1024) : 255);
    }
};
// Built at compile time, so the table is ready before any dynamic initialiser runs and needs no
// set-up call.
constexpr CropTable kCrop;

// There is no bounds check, so v must stay within the table. The filters here do: with 8-bit input
// the one-pass filter yields -80 to 335 after its shift, and the centre filter -209 to 464. A
// filter with larger gain or a smaller shift needs this worked out again.
inline uint8_t clip1(int v) { return AVC_CROP_TABLE[v + kCropOffset]; }

// memcpy keeps the access valid at any address; motion vectors point src at arbitrary samples, so
// it is often not word-aligned. Byte order does not matter, since words are just moved or averaged
// byte by byte.
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
inline uint16_t load16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline void store16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }

// (p + q + 1) >> 1 in every byte of a word.
inline uint32_t avg32(uint32_t p, uint32_t q) { return (p | q) - (((p ^ q) >> 1) & 0x7F7F7F7Fu); }
// p | q minus half of p ^ q is the average rounded up: for 3 and 6 it is 7 - (5 >> 1) = 5, the
// same as (3 + 6 + 1) >> 1. The mask drops the bit that the shift brings down from the byte above;
// without it neighbouring samples would disturb each other.
inline uint16_t avg16(uint16_t p, uint16_t q) { return static_cast<uint16_t>((p | q) - (((p ^ q) >> 1) & 0x7F7F)); }

// Copies exactly N samples per row. N must be 2 or a multiple of 4.
template <int N>
void copy_block(uint8_t* dst, const uint8_t* src, int dst_stride, int src_stride, int rows) {
    for (int y = 0; y < rows; ++y) {
        // Width 2 needs its own path, as a 32-bit store would overwrite the two samples to the
        // right of the block.
        if constexpr (N == 2) {
            store16(dst, load16(src));
        } else {
            for (int x = 0; x < N; x += 4) store32(dst + x, load32(src + x));
        }
        dst += dst_stride;
        src += src_stride;
    }
}

// Each operand has its own stride, so a picture block can be averaged with a tightly packed
// scratch plane.
template <int N>
void avg_block(uint8_t* dst, const uint8_t* a, const uint8_t* b, int dst_stride, int a_stride, int b_stride, int rows) {
    for (int y = 0; y < rows; ++y) {
        if constexpr (N == 2) {
            store16(dst, avg16(load16(a), load16(b)));
        } else {
            for (int x = 0; x < N; x += 4) store32(dst + x, avg32(load32(a + x), load32(b + x)));
        }
        dst += dst_stride;
        a += a_stride;
        b += b_stride;
    }
}

// Six-tap sum of E F G H I J with G at p[0] and H at p[step].
inline int tap6(const uint8_t* p, int step) {
    // The weights 1, -5, 20, 20, -5, 1 add up to 32, so callers shift by 5 per pass. Samples from
    // p[-2 * step] to p[3 * step] must be readable. For 8-bit input the sum lies between -2550 and
    // 10710.
    return (p[-2 * step] + p[3 * step]) - 5 * (p[-step] + p[2 * step]) + 20 * (p[0] + p[step]);
}

// Size 16 runs the size-8 filter on its four quarters.
template <int N>
void h_lowpass(uint8_t* dst, const uint8_t* src, int dst_stride, int src_stride) {
    if constexpr (N == 16) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            // Quarters run left to right, then down: quarter 1 starts at (8, 0), quarter 2 at (0,
            // 8).
            const int ox = (quarter & 1) * 8, oy = (quarter >> 1) * 8;
            h_lowpass<8>(dst + ox + oy * dst_stride, src + ox + oy * src_stride, dst_stride, src_stride);
        }
    } else {
        for (int y = 0; y < N; ++y) {
            // Adding 16 rounds to nearest: a flat area of 100 sums to 3200, and 3216 >> 5 is 100
            // again.
            for (int x = 0; x < N; ++x) dst[x] = clip1((tap6(src + x, 1) + 16) >> 5);
            dst += dst_stride;
            src += src_stride;
        }
    }
}

// The same filter with src_stride as the tap distance, so two rows above and three rows below the
// block must be readable.
template <int N>
void v_lowpass(uint8_t* dst, const uint8_t* src, int dst_stride, int src_stride) {
    if constexpr (N == 16) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            const int ox = (quarter & 1) * 8, oy = (quarter >> 1) * 8;
            v_lowpass<8>(dst + ox + oy * dst_stride, src + ox + oy * src_stride, dst_stride, src_stride);
        }
    } else {
        for (int y = 0; y < N; ++y) {
            for (int x = 0; x < N; ++x) dst[x] = clip1((tap6(src + x, src_stride) + 16) >> 5);
            dst += dst_stride;
            src += src_stride;
        }
    }
}

// Centre samples: unclipped horizontal sums of N + 5 rows kept as 16-bit values, then filtered vertically.
template <int N>
void hv_lowpass(uint8_t* dst, int16_t* tmp, const uint8_t* src, int dst_stride, int tmp_stride, int src_stride) {
    if constexpr (N == 16) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            const int ox = (quarter & 1) * 8, oy = (quarter >> 1) * 8;
            // The quarters share tmp one after another; each refills the 8 columns by 13 rows it
            // uses before reading them, so nothing has to survive between calls.
            hv_lowpass<8>(dst + ox + oy * dst_stride, tmp, src + ox + oy * src_stride, dst_stride, tmp_stride,
                          src_stride);
        }
    } else {
        // Starts two rows up because the vertical taps reach that far; row y of the block
        // therefore lands in tmp row y + 2.
        const uint8_t* s = src - 2 * src_stride;
        for (int y = 0; y < N + 5; ++y) {
            // The sum fits 16 bits without clipping. Rounding or clipping here would change the
            // result, as H.264 defines this sample from the unrounded sums.
            for (int x = 0; x < N; ++x) tmp[y * tmp_stride + x] = static_cast<int16_t>(tap6(s + x, 1));
            s += src_stride;
        }
        for (int y = 0; y < N; ++y) {
            for (int x = 0; x < N; ++x) {
                const int16_t* t = tmp + (y + 2) * tmp_stride + x;
                const int sum = (t[-2 * tmp_stride] + t[3 * tmp_stride]) - 5 * (t[-tmp_stride] + t[2 * tmp_stride]) +
                                20 * (t[0] + t[tmp_stride]);
                // Two passes of gain 32 give 1024, hence the single shift by 10: flat 100 becomes
                // 3200, then 102400, and 102912 >> 10 is 100.
                dst[y * dst_stride + x] = clip1((sum + 512) >> 10);
            }
        }
    }
}

// The averages of sizes 16 and 8 go through the 8-wide average; sizes 4 and 2 average in place.
template <int N>
void average(uint8_t* dst, const uint8_t* a, const uint8_t* b, int dst_stride, int a_stride, int b_stride) {
    if constexpr (N >= 8) {
        for (int x = 0; x < N; x += 8) avg_block<8>(dst + x, a + x, b + x, dst_stride, a_stride, b_stride, N);
    } else {
        avg_block<N>(dst, a, b, dst_stride, a_stride, b_stride, N);
    }
}

// N + 5 rows of N samples from two rows above the block, for the vertical filter; column x or x + 1.
template <int N>
void copy_column_block(uint8_t* full, const uint8_t* src, int stride) {
    // The copy is packed with stride N, so the block's own first row sits at full + 2 * N, with
    // two rows above it and three below. For N = 8 that is 13 rows, 104 bytes, and offset 16.
    copy_block<N>(full, src - 2 * stride, N, stride, N + 5);
}

// X and Y are the quarter-sample offsets, 0 to 3. Whole and half positions come straight from a
// copy or one filter; the remaining positions are the rounded average of two neighbouring planes.
// Choices are made at compile time, so each instantiation holds just its own path.
template <int N, int X, int Y>
void qpel_mc(uint8_t* dst, const uint8_t* src, int stride) {
    // Scratch planes: horizontal (b), vertical (h) and centre (j) half samples, the copy of N + 5 source rows for
    // the vertical filter with its integer row in the middle, and the 16-bit sums of the centre filter.
    constexpr int pos = X * 10 + Y;
    // pos reads like the mcXY name: 12 means X = 1, Y = 2. Positions 12 and 32 average the
    // vertical and centre planes, so they skip the horizontal one.
    constexpr bool needs_b = X != 0 && pos != 12 && pos != 32 && pos != 22;
    constexpr bool needs_h =
        (X == 0 && Y != 0) || pos == 11 || pos == 31 || pos == 13 || pos == 33 || pos == 12 || pos == 32;
    constexpr bool needs_j = pos == 21 || pos == 23 || pos == 12 || pos == 32;
    if constexpr (pos == 0) {
        copy_block<N>(dst, src, stride, stride, N);
    } else if constexpr (pos == 20) {
        h_lowpass<N>(dst, src, stride, stride);
    } else if constexpr (pos == 22) {
        int16_t tmp[N * (N + 5)];
        hv_lowpass<N>(dst, tmp, src, stride, N, stride);
    } else if constexpr (pos == 2) {
        uint8_t full[N * (N + 5)];
        copy_column_block<N>(full, src, stride);
        v_lowpass<N>(dst, full + 2 * N, stride, N);
    } else {
        // Planes a position does not use shrink to one element, because C++ has no zero-length
        // arrays.
        uint8_t half_b[needs_b ? N * N : 1];
        uint8_t half_h[needs_h ? N * N : 1];
        uint8_t centre[needs_j ? N * N : 1];
        uint8_t full[needs_h ? N * (N + 5) : 1];
        // The offset is applied just when the full copy exists; otherwise the pointer would run
        // beyond the one-element array.
        uint8_t* const full_mid = full + (needs_h ? 2 * N : 0);
        // At Y = 3 the nearest horizontal half samples are those of the row below, so the source
        // moves down one row.
        if constexpr (needs_b) h_lowpass<N>(half_b, src + (Y == 3 ? stride : 0), N, stride);
        if constexpr (needs_h) {
            // Likewise, at X = 3 the nearest vertical half samples lie in the next column.
            copy_column_block<N>(full, src + (X == 3 ? 1 : 0), stride);
            v_lowpass<N>(half_h, full_mid, N, N);
        }
        if constexpr (needs_j) {
            int16_t tmp[N * (N + 5)];
            // The centre plane takes no shift: it lies midway between both rows and both columns,
            // so the positions on either side use the same samples.
            hv_lowpass<N>(centre, tmp, src, N, N, stride);
        }
        if constexpr (pos == 10 || pos == 30) {
            // Position 10 averages with the integer sample on the left, position 30 with the one
            // on the right.
            average<N>(dst, src + (X == 3 ? 1 : 0), half_b, stride, stride, N);
        } else if constexpr (pos == 1 || pos == 3) {
            // Y = 3 takes the integer row below, which the copy already holds in its three extra
            // rows.
            average<N>(dst, full_mid + (Y == 3 ? N : 0), half_h, stride, N, N);
        } else if constexpr (pos == 11 || pos == 31 || pos == 13 || pos == 33) {
            // The shifts made above pick the right pair: 11 uses the unshifted planes, 31 the
            // right-hand column, 13 the lower row, and 33 both.
            average<N>(dst, half_b, half_h, stride, N, N);
        } else if constexpr (pos == 21 || pos == 23) {
            average<N>(dst, half_b, centre, stride, N, N);
        } else {
            // Remaining here are 12 and 32, told apart by the column chosen for half_h.
            average<N>(dst, half_h, centre, stride, N, N);
        }
    }
}

// Bilinear chroma interpolation of a W-wide block; the weights sum to 64, so nothing is clipped.
template <int W>
void chroma_mc(uint8_t* dst, const uint8_t* src, int stride, int rows, int xfrac, int yfrac) {
    // For xfrac 2 and yfrac 3 the weights are 30, 10, 18 and 6, which add up to 64.
    const int a = (8 - xfrac) * (8 - yfrac);
    const int b = xfrac * (8 - yfrac);
    const int c = (8 - xfrac) * yfrac;
    const int d = xfrac * yfrac;
    // d is nonzero just when both fractions are; this path also reads one extra column and one
    // extra row of src.
    if (d) {
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < W; ++x) {
                dst[x] = static_cast<uint8_t>(
                    (a * src[x] + b * src[x + 1] + c * src[x + stride] + d * src[x + stride + 1] + 32) >> 6);
            }
            dst += stride;
            src += stride;
        }
    } else {
        // At least one fraction is zero here, so at most one of b and c is nonzero and their sum
        // is the weight of the single second sample. With both zero, a is 64 and the block is
        // copied unchanged, though src[x + 1] is still read.
        const int e = b + c;
        const int step = c ? stride : 1;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < W; ++x) dst[x] = static_cast<uint8_t>((a * src[x] + e * src[x + step] + 32) >> 6);
            dst += stride;
            src += stride;
        }
    }
}

}  // namespace

// Points at the entry for -1024, so users must add the offset themselves. A const object at
// namespace scope would have internal linkage; the extern declaration in the included header is
// what lets other sources link to it.
const uint8_t* const AVC_CROP_TABLE = kCrop.v;

// X and Y must be literal digits: they are pasted into the function name and also passed as
// template arguments, which keeps name and position in step.
#define QORDEC_QPEL_DEFINE_POS(N, X, Y)                                                         \
    void qordec_put_h264_qpel##N##_mc##X##Y##_c(uint8_t* dst, const uint8_t* src, int stride) { \
        qpel_mc<N, X, Y>(dst, src, stride);                                                     \
    }
// The signatures have to match those of QORDEC_QPEL_DECLARE in the header. A differing parameter
// list would define a separate overload and leave the declared function undefined at link time.
#define QORDEC_QPEL_DEFINE(N)                                                                                    \
    QORDEC_QPEL_DEFINE_POS(N, 0, 0)                                                                              \
    QORDEC_QPEL_DEFINE_POS(N, 1, 0)                                                                              \
    QORDEC_QPEL_DEFINE_POS(N, 2, 0)                                                                              \
    QORDEC_QPEL_DEFINE_POS(N, 3, 0)                                                                              \
    QORDEC_QPEL_DEFINE_POS(N, 0, 1)                                                                              \
    QORDEC_QPEL_DEFINE_POS(N, 1, 1)                                                                              \
    QORDEC_QPEL_DEFINE_POS(N, 2, 1)                                                                              \
    QORDEC_QPEL_DEFINE_POS(N, 3, 1)                                                                              \
    QORDEC_QPEL_DEFINE_POS(N, 0, 2)                                                                              \
    QORDEC_QPEL_DEFINE_POS(N, 1, 2)                                                                              \
    QORDEC_QPEL_DEFINE_POS(N, 2, 2)                                                                              \
    QORDEC_QPEL_DEFINE_POS(N, 3, 2)                                                                              \
    QORDEC_QPEL_DEFINE_POS(N, 0, 3)                                                                              \
    QORDEC_QPEL_DEFINE_POS(N, 1, 3)                                                                              \
    QORDEC_QPEL_DEFINE_POS(N, 2, 3)                                                                              \
    QORDEC_QPEL_DEFINE_POS(N, 3, 3)                                                                              \
    void qordec_put_h264_qpel##N##_h_lowpass(uint8_t* dst, const uint8_t* src, int dst_stride, int src_stride) { \
        h_lowpass<N>(dst, src, dst_stride, src_stride);                                                          \
    }                                                                                                            \
    void qordec_put_h264_qpel##N##_v_lowpass(uint8_t* dst, const uint8_t* src, int dst_stride, int src_stride) { \
        v_lowpass<N>(dst, src, dst_stride, src_stride);                                                          \
    }                                                                                                            \
    void qordec_put_h264_qpel##N##_hv_lowpass(uint8_t* dst, int16_t* tmp, const uint8_t* src, int dst_stride,    \
                                              int tmp_stride, int src_stride) {                                  \
        hv_lowpass<N>(dst, tmp, src, dst_stride, tmp_stride, src_stride);                                        \
    }                                                                                                            \
    void qordec_put_pixels##N##_c(uint8_t* dst, const uint8_t* src, int stride, int rows) {                      \
        copy_block<N>(dst, src, stride, stride, rows);                                                           \
    }                                                                                                            \
    void qordec_put_pixels##N##_l2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2, int dst_stride,       \
                                   int src1_stride, int src2_stride, int rows) {                                 \
        avg_block<N>(dst, src1, src2, dst_stride, src1_stride, src2_stride, rows);                               \
    }
QORDEC_QPEL_DEFINE(16)
QORDEC_QPEL_DEFINE(8)
QORDEC_QPEL_DEFINE(4)
QORDEC_QPEL_DEFINE(2)
#undef QORDEC_QPEL_DEFINE
#undef QORDEC_QPEL_DEFINE_POS

void qordec_put_h264_chroma_mc8_c(uint8_t* dst, const uint8_t* src, int stride, int rows, int xfrac, int yfrac) {
    chroma_mc<8>(dst, src, stride, rows, xfrac, yfrac);
}
void qordec_put_h264_chroma_mc4_c(uint8_t* dst, const uint8_t* src, int stride, int rows, int xfrac, int yfrac) {
    chroma_mc<4>(dst, src, stride, rows, xfrac, yfrac);
}
void qordec_put_h264_chroma_mc2_c(uint8_t* dst, const uint8_t* src, int stride, int rows, int xfrac, int yfrac) {
    chroma_mc<2>(dst, src, stride, rows, xfrac, yfrac);
}
