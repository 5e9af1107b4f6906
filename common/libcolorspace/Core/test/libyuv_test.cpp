// The conversions against libyuv's whole-frame functions, pixel for pixel where the arithmetic is libyuv's, and
// the generic drivers against their own formulas and within 2 levels of libyuv.
#include <gtest/gtest.h>
#include <libyuv.h>

#include <algorithm>
#include <array>

#include "colorspace_api.h"
#include "colorspace_internal.h"
#include "colorspace_test_util.h"

using namespace cs_test;

namespace {

struct Size {
    uint32_t w, h;
};
// Widths and heights are even, so the chroma planes are exactly w * h / 4 bytes and the frames
// have no unpaired row or column. Widths 40 and 200 are not multiples of 16, so block-wise rows
// also have a remainder to handle.
const Size kSizes[] = {{16, 2}, {16, 16}, {32, 8}, {40, 6}, {64, 36}, {200, 10}, {640, 12}};

// Reference planes without padding, for even sizes. packed() joins them in the order Y, U, V, the
// layout the entry points use, so that one vector comparison covers a whole frame: 16x2 gives 32 +
// 8 + 8 = 48 bytes.
struct Planes {
    std::vector<uint8_t> y, u, v;
    Planes(uint32_t w, uint32_t h) : y(w * h), u(w * h / 4), v(w * h / 4) {}
    std::vector<uint8_t> packed() const {
        std::vector<uint8_t> f = y;
        f.insert(f.end(), u.begin(), u.end());
        f.insert(f.end(), v.begin(), v.end());
        return f;
    }
};

using ToI420 = int (*)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int);

// One packed source format. The entry point takes its strides in pixels and libyuv takes them in
// bytes, so bpp both sizes the source and converts the stride for the reference call.
struct ToCase {
    const char* name;
    int32_t code;
    int bpp;
    ToI420 libyuv_fn;
};

class ToI420VsLibyuv : public ::testing::TestWithParam<ToCase> {};

TEST_P(ToI420VsLibyuv, PixelForPixel) {
    // The flag is ignored because the helper has already switched the library's AVX2 permission
    // before each call. libyuv selects its rows by its own detection, so the reference does not
    // depend on that switch.
    for_each_vector_form([&](bool) {
        const ToCase c = GetParam();
        for (const Size& s : kSizes) {
            SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
            const std::vector<uint8_t> src = random_bytes(s.w * s.h * c.bpp, s.w + s.h);
            std::vector<uint8_t> ours(s.w * s.h * 3 / 2);
            // The result is the I420 size computed from the destination stride: 16x2 gives 2 * 8 *
            // 3 = 48, the size of the buffer above.
            EXPECT_EQ(colorspace_convert_to_i420(c.code, src.data(), ours.data(), s.w, s.h, s.w, s.w),
                      s.h * (s.w / 2) * 3);
            Planes ref(s.w, s.h);
            ASSERT_EQ(c.libyuv_fn(src.data(), static_cast<int>(s.w * c.bpp), ref.y.data(), s.w, ref.u.data(), s.w / 2,
                                  ref.v.data(), s.w / 2, s.w, s.h),
                      0);
            EXPECT_EQ(ours, ref.packed());
        }
    });
}

// The lambda turns the case name into the test's suffix, so a failure names the format instead of
// an index.
INSTANTIATE_TEST_SUITE_P(Formats, ToI420VsLibyuv,
                         ::testing::Values(ToCase{"YUY2", 2, 2, libyuv::YUY2ToI420},
                                           ToCase{"UYVY", 3, 2, libyuv::UYVYToI420},
                                           ToCase{"ARGB", 12, 4, libyuv::ARGBToI420}),
                         [](const ::testing::TestParamInfo<ToCase>& info) { return info.param.name; });

TEST(PlanarVsLibyuv, I422AndI444PixelForPixel) {
    for_each_vector_form([&](bool) {
        for (const Size& s : kSizes) {
            SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
            const size_t area = s.w * s.h;
            for (int32_t code : {15, 16}) {
                // Samples in one chroma plane: I422 halves the width only, I444 halves nothing.
                // For 16x2 that is 16 or 32 samples, and the source holds two such planes after
                // the luma.
                const size_t chroma = code == 15 ? area / 2 : area;
                const std::vector<uint8_t> src = random_bytes(area + 2 * chroma, code + s.w);
                std::vector<uint8_t> ours(area * 3 / 2);
                // Both strides are passed as 0 and a full conversion is still expected: the planar
                // codes have to take their plane strides from the width. The size result would
                // follow the stride, so it is not checked here.
                colorspace_convert_to_i420(code, src.data(), ours.data(), s.w, s.h, 0, 0);
                Planes ref(s.w, s.h);
                const int cs = code == 15 ? s.w / 2 : s.w;
                const auto fn = code == 15 ? libyuv::I422ToI420 : libyuv::I444ToI420;
                ASSERT_EQ(fn(src.data(), s.w, src.data() + area, cs, src.data() + area + chroma, cs, ref.y.data(), s.w,
                             ref.u.data(), s.w / 2, ref.v.data(), s.w / 2, s.w, s.h),
                          0);
                EXPECT_EQ(ours, ref.packed()) << "code " << code;
            }
        }
    });
}

TEST(PlanarVsLibyuv, VectorAndGenericI422GiveTheSameBytes) {
    for_each_vector_form([&](bool) {
        // Width 64, height 4, 16-byte aligned planes: the vector driver runs (on SSE2) and equals the generic one.
        alignas(16) uint8_t su[32 * 4], sv[32 * 4], du1[32 * 2], dv1[32 * 2], du2[32 * 2], dv2[32 * 2];
        // One random block supplies both chroma planes (128 bytes each) and then 256 bytes of
        // luma, which is why sy starts at offset 256.
        const std::vector<uint8_t> rnd = random_bytes(2 * 32 * 4 + 64 * 4, 77);
        memcpy(su, rnd.data(), sizeof su);
        memcpy(sv, rnd.data() + sizeof su, sizeof sv);
        std::vector<uint8_t> y1(64 * 4 * 3 / 2), y2(64 * 4 * 3 / 2);
        const uint8_t* sy = rnd.data() + 2 * 32 * 4;
        // The _x86 driver may decline with -1, so the 0 is checked as well: without it the
        // comparisons below could run on planes that were never written.
        EXPECT_EQ(convert_i422_to_i420_x86(sy, 64, su, 32, sv, 32, y1.data(), 64, du1, 32, dv1, 32, 64, 4), 0);
        EXPECT_EQ(convert_i422_to_i420(sy, 64, su, 32, sv, 32, y2.data(), 64, du2, 32, dv2, 32, 64, 4), 0);
        EXPECT_EQ(memcmp(du1, du2, sizeof du1), 0);
        EXPECT_EQ(memcmp(dv1, dv2, sizeof dv1), 0);
        EXPECT_EQ(memcmp(y1.data(), y2.data(), 64 * 4), 0);
        // An anchor to the formula itself, since two drivers with the same mistake would still
        // agree with each other. Samples 10 and 21 average to (10 + 21 + 1) >> 1 = 16.
        EXPECT_EQ(du1[0], (su[0] + su[32] + 1) >> 1);
        // I444 chroma has the luma's width, so these planes are 64 bytes wide. The V plane is
        // taken 64 bytes further into the random block, which makes it differ from U, so that
        // swapped planes would show.
        alignas(16) uint8_t s4u[64 * 4], s4v[64 * 4];
        memcpy(s4u, rnd.data(), sizeof s4u);
        memcpy(s4v, rnd.data() + 64, sizeof s4v);
        EXPECT_EQ(convert_i444_to_i420_x86(sy, 64, s4u, 64, s4v, 64, y1.data(), 64, du1, 32, dv1, 32, 64, 4), 0);
        EXPECT_EQ(convert_i444_to_i420(sy, 64, s4u, 64, s4v, 64, y2.data(), 64, du2, 32, dv2, 32, 64, 4), 0);
        EXPECT_EQ(memcmp(du1, du2, sizeof du1), 0);
        EXPECT_EQ(memcmp(dv1, dv2, sizeof dv1), 0);
        EXPECT_EQ(du1[0], (s4u[0] + s4u[1] + s4u[64] + s4u[65] + 2) >> 2);
        // Misaligned chroma or a count that is not a multiple of 16: declined, nothing written.
        memset(du1, 0xEE, sizeof du1);
        // The first call shifts the U source off its 16-byte alignment. The second keeps the
        // alignment but has a width of 48, hence 24 chroma samples per row, which is not a
        // multiple of 16.
        EXPECT_EQ(convert_i422_to_i420_x86(sy, 64, su + 1, 32, sv, 32, y1.data(), 64, du1, 32, dv1, 32, 64, 4), -1);
        EXPECT_EQ(convert_i422_to_i420_x86(sy, 48, su, 32, sv, 32, y1.data(), 48, du1, 32, dv1, 32, 48, 4), -1);
        EXPECT_EQ(du1[0], 0xEE);
    });
}

TEST(PlanarVsLibyuv, I444OddHeightAveragesTheLastRowInPairs) {
    const uint8_t sy[4 * 3] = {};
    // The first two rows are zero, so the third row alone determines du[2] and du[3]. It has no
    // partner: boxing it with itself gives (2 * (a + b) + 2) >> 2, which equals (a + b + 1) >> 1.
    // The pairs 10, 21 and 100, 200 become 16 and 150.
    const uint8_t su[4 * 3] = {0, 0, 0, 0, 0, 0, 0, 0, 10, 21, 100, 200};
    const uint8_t sv[4 * 3] = {};
    uint8_t dy[4 * 3 * 3 / 2], du[2 * 2], dv[2 * 2];
    ASSERT_EQ(convert_i444_to_i420(sy, 4, su, 4, sv, 4, dy, 4, du, 2, dv, 2, 4, 3), 0);
    EXPECT_EQ(du[2], (10 + 21 + 1) >> 1);
    EXPECT_EQ(du[3], (100 + 200 + 1) >> 1);
}

using FromI420 = int (*)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*, int, int, int);

// One packed destination format. flip marks a format whose bottom row is stored first; the test
// then asks libyuv for the same order through a negative height.
struct FromCase {
    const char* name;
    int32_t code;
    int bpp;
    FromI420 libyuv_fn;
    bool flip;
};

class FromI420VsLibyuv : public ::testing::TestWithParam<FromCase> {};

// Widths of 8 and more run the vectorised drivers (on SSSE3), whose rows are libyuv's.
TEST_P(FromI420VsLibyuv, PixelForPixel) {
    for_each_vector_form([&](bool) {
        const FromCase c = GetParam();
        for (const Size& s : kSizes) {
            SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
            Planes in(s.w, s.h);
            in.y = random_bytes(in.y.size(), s.w);
            in.u = random_bytes(in.u.size(), s.h);
            in.v = random_bytes(in.v.size(), s.w * s.h);
            const std::vector<uint8_t> frame = in.packed();
            std::vector<uint8_t> ours(s.w * s.h * c.bpp), ref(s.w * s.h * c.bpp);
            colorspace_convert_from_i420(c.code, frame.data(), ours.data(), s.w, s.h, s.w, s.w);
            // The planes go to libyuv separately with strides s.w and s.w / 2, while the entry
            // point finds the same planes inside one packed frame. Equality therefore also checks
            // the plane offsets that it derives.
            ASSERT_EQ(c.libyuv_fn(in.y.data(), s.w, in.u.data(), s.w / 2, in.v.data(), s.w / 2, ref.data(), s.w * c.bpp,
                                  s.w, c.flip ? -static_cast<int>(s.h) : static_cast<int>(s.h)),
                      0);
            EXPECT_EQ(ours, ref);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Formats, FromI420VsLibyuv,
                         ::testing::Values(FromCase{"ARGB", 12, 4, libyuv::I420ToARGB, false},
                                           FromCase{"RGBA", 13, 4, libyuv::I420ToRGBA, false},
                                           FromCase{"RGB24", 8, 3, libyuv::I420ToRGB24, true}),
                         [](const ::testing::TestParamInfo<FromCase>& info) { return info.param.name; });

// ---- Generic drivers: their own formulas ----

int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Neutral chroma of 128 cancels the colour terms, leaving (298 * (128 - 16) + 128) >> 8 = 33504 >>
// 8 = 130 for the three colour bytes. Alpha is set to 255. A 2x2 frame is a single row pair
// sharing one U and one V sample.
TEST(GenericDrivers, GreyI420GivesArgb130) {
    const uint8_t y[4] = {128, 128, 128, 128}, u[1] = {128}, v[1] = {128};
    uint8_t out[16];
    ASSERT_EQ(convert_i420_to_argb(y, 2, u, 1, v, 1, out, 8, 2, 2), 0);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(out[4 * p], 130);
        EXPECT_EQ(out[4 * p + 1], 130);
        EXPECT_EQ(out[4 * p + 2], 130);
        EXPECT_EQ(out[4 * p + 3], 255);
    }
}

TEST(GenericDrivers, I420ToArgbHonoursStridesAndMatchesItsFormula) {
    // Each stride exceeds its row by a different amount (27 for 20 luma bytes, 13 for 10 chroma
    // bytes, 92 for 80 output bytes). A driver that used the width, or derived one stride from
    // another, would read or write the wrong place.
    const int w = 20, h = 6, ys = 27, cs = 13, ds = 4 * w + 12;
    const std::vector<uint8_t> y = random_bytes(ys * h, 1), u = random_bytes(cs * h / 2, 2),
                               v = random_bytes(cs * h / 2, 3);
    std::vector<uint8_t> out(ds * h, 0xEE), ref(w * h * 4);
    ASSERT_EQ(convert_i420_to_argb(y.data(), ys, u.data(), cs, v.data(), cs, out.data(), ds, w, h), 0);
    // libyuv on the same strided planes.
    libyuv::I420ToARGB(y.data(), ys, u.data(), cs, v.data(), cs, ref.data(), w * 4, w, h);
    for (int r = 0; r < h; ++r) {
        for (int x = 0; x < w; ++x) {
            // Two rows and two columns share a chroma sample, so the integer divisions select it:
            // the pixel at row 3, column 5 uses chroma row 1, column 2.
            const int Y = y[r * ys + x], U = u[(r / 2) * cs + x / 2], V = v[(r / 2) * cs + x / 2];
            const int c = 298 * (Y - 16);
            const uint8_t* px = &out[r * ds + 4 * x];
            // Bytes are stored as blue, green, red, alpha. The added 128 rounds before the shift
            // by 8, and the clamp is needed because the sum can leave the byte range: Y 16 with U
            // 0 gives -258, stored as 0, and Y 255 with V 255 gives 481, stored as 255.
            ASSERT_EQ(px[0], clamp255((c + 516 * (U - 128) + 128) >> 8));
            ASSERT_EQ(px[1], clamp255((c - 100 * (U - 128) - 208 * (V - 128) + 128) >> 8));
            ASSERT_EQ(px[2], clamp255((c + 409 * (V - 128) + 128) >> 8));
            ASSERT_EQ(px[3], 255);
            for (int k = 0; k < 4; ++k) ASSERT_NEAR(px[k], ref[(r * w + x) * 4 + k], 2) << "x " << x << " r " << r;
        }
        // The 12 padding bytes after each row must keep their mark, which shows that the driver
        // advances by the stride but writes just the picture's width.
        for (int x = 4 * w; x < ds; ++x) ASSERT_EQ(out[r * ds + x], 0xEE);
    }
    // Too small a destination stride, or one row: refused without writing.
    std::vector<uint8_t> small(4 * w * h, 0xEE);
    // A stride of 79 is one byte short of a 20-pixel row, and a height of 1 contains no row pair.
    // The shared buffer is compared after both calls, so either one writing would show.
    EXPECT_EQ(convert_i420_to_argb(y.data(), ys, u.data(), cs, v.data(), cs, small.data(), 4 * w - 1, w, h), -1);
    EXPECT_EQ(convert_i420_to_argb(y.data(), ys, u.data(), cs, v.data(), cs, small.data(), 4 * w, w, 1), -1);
    EXPECT_EQ(small, std::vector<uint8_t>(4 * w * h, 0xEE));
}

TEST(GenericDrivers, ArgbToI420TakesChromaFromTheUpperLeftPixel) {
    // The source stride is one pixel longer than the row, so reading the rows as if they were
    // contiguous would shift the picture from the second row on.
    const int w = 8, h = 4, ss = 4 * w + 4;
    const std::vector<uint8_t> src = random_bytes(ss * h, 11);
    std::vector<uint8_t> y(w * h), u(w * h / 4), v(w * h / 4);
    ASSERT_EQ(convert_argb_to_i420(src.data(), ss, y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h), 0);
    for (int r = 0; r < h; ++r) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &src[r * ss + 4 * x];
            // The weights 25, 129 and 66 apply to blue, green and red. White gives (220 * 255 +
            // 128) >> 8 = 219, plus 16 makes 235; black gives 16.
            EXPECT_EQ(y[r * w + x], ((25 * p[0] + 129 * p[1] + 66 * p[2] + 128) >> 8) + 16);
            if (r % 2 == 0 && x % 2 == 0) {
                // Each set of chroma weights sums to zero, so a grey pixel yields 128 in both
                // planes. Pure blue yields (112 * 255 + 128) >> 8 = 112, hence U = 240. The other
                // three pixels of the block have no influence.
                EXPECT_EQ(u[(r / 2) * (w / 2) + x / 2], ((112 * p[0] - 74 * p[1] - 38 * p[2] + 128) >> 8) + 128);
                EXPECT_EQ(v[(r / 2) * (w / 2) + x / 2], ((112 * p[2] - 94 * p[1] - 18 * p[0] + 128) >> 8) + 128);
            }
        }
    }
    // Within a few levels of libyuv (which averages each 2 x 2 block for chroma): luma within 2.
    std::vector<uint8_t> ry(w * h), ru(w * h / 4), rv(w * h / 4);
    libyuv::ARGBToI420(src.data(), ss, ry.data(), w, ru.data(), w / 2, rv.data(), w / 2, w, h);
    // libyuv's chroma is produced because its function needs the planes, but it is not compared:
    // in random content the upper-left pixel can lie far from the mean of its block.
    for (int i = 0; i < w * h; ++i) EXPECT_NEAR(y[i], ry[i], 2);
}

// The RGB24 formula, written directly: rows bottom-up, chroma as the rounded mean of four shifted terms.
void rgb24_reference(const std::vector<uint8_t>& src, int ss, int w, int h, std::vector<uint8_t>& y,
                     std::vector<uint8_t>& u, std::vector<uint8_t>& v) {
    for (int r = 0; r < h; ++r) {
        // Picture row 0 is the last row in memory, so with h = 8 it is read from memory row 7. The
        // output planes are written top row first.
        const uint8_t* row = &src[(h - 1 - r) * ss];
        for (int x = 0; x < w; ++x) {
            const int b = row[3 * x], g = row[3 * x + 1], rr = row[3 * x + 2];
            y[r * w + x] = static_cast<uint8_t>(((25 * b + 129 * g + 66 * rr + 128) >> 8) + 16);
        }
    }
    for (int r = 0; r < h; r += 2) {
        for (int x = 0; x < w; x += 2) {
            int su = 0, sv = 0;
            for (int k = 0; k < 4; ++k) {
                // k / 2 selects the row and k % 2 the column of the block. As the source is stored
                // bottom-up, the second picture row lies one stride before the first in memory.
                const uint8_t* p = &src[(h - 1 - r - k / 2) * ss + 3 * (x + k % 2)];
                // Each term is rounded and shifted before it is summed. Summing first and shifting
                // once can give another value, so the order is part of the result that the drivers
                // must reproduce.
                su += (112 * p[0] - 74 * p[1] - 38 * p[2] + 128) >> 8;
                sv += (112 * p[2] - 94 * p[1] - 18 * p[0] + 128) >> 8;
            }
            // 512 is four times the offset of 128, and the shift divides by four while dropping
            // the fraction: a sum of -3 gives 509 >> 2 = 127. A term lies between -112 and 112, so
            // the stored value stays within 16 to 240 and the cast loses nothing.
            u[(r / 2) * (w / 2) + x / 2] = static_cast<uint8_t>((su + 512) >> 2);
            v[(r / 2) * (w / 2) + x / 2] = static_cast<uint8_t>((sv + 512) >> 2);
        }
    }
}

TEST(GenericDrivers, Rgb24ToI420HonoursStridesAndMatchesItsFormula) {
    for (int w : {2, 8, 16, 32, 48, 100}) {
        const int h = 8, ss = 3 * w + 5;
        SCOPED_TRACE(w);
        const std::vector<uint8_t> src = random_bytes(ss * h, w);
        std::vector<uint8_t> y(w * h), u(w * h / 4), v(w * h / 4), ry(w * h), ru(w * h / 4), rv(w * h / 4);
        rgb24_reference(src, ss, w, h, ry, ru, rv);
        ASSERT_EQ(convert_rgb24_to_i420(src.data(), ss, y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h), 0);
        EXPECT_EQ(y, ry);
        EXPECT_EQ(u, ru);
        EXPECT_EQ(v, rv);
        std::vector<uint8_t> y2(w * h), u2(w * h / 4), v2(w * h / 4);
        const int vr =
            convert_rgb24_to_i420_x86(src.data(), ss, y2.data(), w, u2.data(), w / 2, v2.data(), w / 2, w, h);
        // Widths 16, 32 and 48 must be converted, while 2, 8 and 100 must be declined. The planes
        // are compared only after a conversion, because a declined call leaves them at zero.
        EXPECT_EQ(vr, w % 16 == 0 ? 0 : -1);
        if (vr == 0) {
            EXPECT_EQ(y2, ry);
            EXPECT_EQ(u2, ru);
            EXPECT_EQ(v2, rv);
        }
        // Against libyuv (top-first, so flipped by a negative height): within 2 levels.
        std::vector<uint8_t> ly(w * h), lu(w * h / 4), lv(w * h / 4);
        // The tolerance of 2 absorbs differences in fixed-point arithmetic. The exact bytes are
        // settled by the comparison with the reference above.
        libyuv::RGB24ToI420(src.data(), ss, ly.data(), w, lu.data(), w / 2, lv.data(), w / 2, w, -h);
        for (int i = 0; i < w * h; ++i) ASSERT_NEAR(y[i], ly[i], 2);
        for (int i = 0; i < w * h / 4; ++i) {
            ASSERT_NEAR(u[i], lu[i], 2);
            ASSERT_NEAR(v[i], lv[i], 2);
        }
    }
}

TEST(GenericDrivers, PackedGenericEqualsVectorised) {
    for_each_vector_form([&](bool) {
        // YUY2 and UYVY: the generic path uses libyuv's C rows, the vector path its SIMD rows: the same bytes.
        const int w = 48, h = 6;
        const std::vector<uint8_t> src = random_bytes(w * 2 * h, 5);
        for (bool uyvy : {false, true}) {
            std::vector<uint8_t> a(w * h * 3 / 2), b(w * h * 3 / 2);
            const auto gen = uyvy ? convert_uyvy_to_i420 : convert_yuy2_to_i420;
            const auto vec = uyvy ? convert_uyvy_to_i420_x86 : convert_yuy2_to_i420_x86;
            // All three planes live in one buffer. For 48x6 the luma takes 288 bytes, U starts at
            // 288 and V at 288 * 5 / 4 = 360, for 432 bytes in total.
            ASSERT_EQ(
                gen(src.data(), 2 * w, a.data(), w, a.data() + w * h, w / 2, a.data() + w * h * 5 / 4, w / 2, w, h), 0);
            ASSERT_EQ(
                vec(src.data(), 2 * w, b.data(), w, b.data() + w * h, w / 2, b.data() + w * h * 5 / 4, w / 2, w, h), 0);
            EXPECT_EQ(a, b);
        }
    });
}

TEST(VectorDrivers, DeclineExactlyOnTheirConditions) {
    const std::vector<uint8_t> src = random_bytes(64 * 4 * 4, 8);
    std::vector<uint8_t> d(64 * 4 * 4, 0xEE);
    uint8_t* y = d.data();
    uint8_t* u = d.data() + 256;
    uint8_t* v = d.data() + 320;
    const std::vector<uint8_t> untouched = d;
    // Width 4 (and anything below 16) takes the generic path for YUY2, UYVY and ARGB; below 8 for the I420 ones.
    EXPECT_EQ(convert_yuy2_to_i420_x86(src.data(), 8, y, 4, u, 2, v, 2, 4, 4), -1);
    EXPECT_EQ(convert_uyvy_to_i420_x86(src.data(), 8, y, 4, u, 2, v, 2, 15, 4), -1);
    EXPECT_EQ(convert_argb_to_i420_x86(src.data(), 16, y, 4, u, 2, v, 2, 4, 4), -1);
    EXPECT_EQ(convert_argb_to_i420_x86(nullptr, 64, y, 16, u, 8, v, 8, 16, 4), -1);
    EXPECT_EQ(convert_argb_to_i420_x86(src.data(), 64, y, 16, u, 8, v, 8, 16, 0), -1);
    EXPECT_EQ(convert_i420_to_argb_x86(src.data(), 4, src.data(), 2, src.data(), 2, d.data(), 16, 4, 4), -1);
    EXPECT_EQ(convert_i420_to_rgba_x86(src.data(), 4, src.data(), 2, src.data(), 2, d.data(), 16, 7, 4), -1);
    EXPECT_EQ(convert_i420_to_rgba_x86(src.data(), 8, src.data(), 4, nullptr, 4, d.data(), 32, 8, 4), -1);
    EXPECT_EQ(convert_i420_to_rgb24_x86(src.data(), 8, src.data(), 4, src.data(), 4, d.data(), 24, 8, 0), -1);
    EXPECT_EQ(convert_rgb24_to_i420_x86(src.data(), 60, y, 20, u, 10, v, 10, 20, 4), -1);
    // This has to come before the next call, which may really convert and write into the same
    // buffer.
    EXPECT_EQ(d, untouched);
    const int flags = x86_cpu_detect();
    const int vr = convert_argb_to_i420_x86(src.data(), 64, y, 16, u, 8, v, 8, 16, 4);
    // The 16x4 frame meets the size and pointer conditions, so the outcome depends on the
    // processor flag alone.
    EXPECT_EQ(vr, (flags & 0x400) ? 0 : -1);
}

}  // namespace

namespace {

TEST(GenericDrivers, Rgb24VectorEqualsFormulaOnExtremes) {
    const int w = 64, h = 4, ss = 3 * w;
    for (int pattern = 0; pattern < 4; ++pattern) {
        std::vector<uint8_t> src(ss * h);
        for (size_t i = 0; i < src.size(); ++i) {
            // The patterns are black, white, alternating black and white pixels (i / 3 is the
            // pixel index), and full blue with the other two bytes zero. They push the sums to
            // their limits: the white luma sum is 220 * 255 + 128 = 56228, which would wrap in
            // signed 16-bit arithmetic, and blue takes U to 240.
            src[i] = pattern == 0   ? 0
                     : pattern == 1 ? 255
                     : pattern == 2 ? ((i / 3) % 2 ? 255 : 0)
                                    : (i % 3 == 0 ? 255 : 0);
        }
        std::vector<uint8_t> y(w * h), u(w * h / 4), v(w * h / 4), ry(w * h), ru(w * h / 4), rv(w * h / 4);
        rgb24_reference(src, ss, w, h, ry, ru, rv);
        ASSERT_EQ(convert_rgb24_to_i420_x86(src.data(), ss, y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h), 0);
        EXPECT_EQ(y, ry) << pattern;
        EXPECT_EQ(u, ru) << pattern;
        EXPECT_EQ(v, rv) << pattern;
    }
}

}  // namespace

namespace {

// Both vector forms of the RGB24 rows (SSSE3 and, where the processor has it, AVX2) give the formula's bytes.
TEST(GenericDrivers, Rgb24BothVectorFormsEqualTheFormula) {
    // 48 is a multiple of 16 but not of 32, so the AVX2 form must also cope with a half-size
    // remainder. The 9 extra stride bytes keep source rows from being contiguous.
    const int w = 48, h = 6, ss = 3 * w + 9;
    const std::vector<uint8_t> src = random_bytes(ss * h, 99);
    std::vector<uint8_t> ry(w * h), ru(w * h / 4), rv(w * h / 4);
    rgb24_reference(src, ss, w, h, ry, ru, rv);
    for (bool avx2 : {false, true}) {
        // The rows follow the avx2 argument and expect a processor able to run them, so the test
        // has to ask first; calling them on another processor would fault.
        if (avx2 && !vimo_cs::cpu_has_avx2()) continue;
        std::vector<uint8_t> y(w * h), u(w * h / 4), v(w * h / 4);
        vimo_cs::rgb24_to_I420_simd(src.data(), ss, y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h, avx2);
        EXPECT_EQ(y, ry) << avx2;
        EXPECT_EQ(u, ru) << avx2;
        EXPECT_EQ(v, rv) << avx2;
    }
}

}  // namespace

namespace {

// The own rows against their formulas, at widths with and without a 32-sample remainder.
TEST(OwnRows, HalfAndBoxRowsEqualTheirFormulas) {
    for (int width : {16, 32, 48, 64, 80, 144}) {
        SCOPED_TRACE(width);
        // The box row reads 2 * width bytes from each of the two rows, which sets the minimum
        // stride; the averaging row uses just the first width bytes of each.
        const int stride = 2 * width + 16;
        const std::vector<uint8_t> src = random_bytes(2 * stride, width);
        std::vector<uint8_t> half_want(width), box_want(width);
        for (int x = 0; x < width; ++x) {
            half_want[x] = static_cast<uint8_t>((src[x] + src[stride + x] + 1) >> 1);
            box_want[x] = static_cast<uint8_t>(
                (src[2 * x] + src[2 * x + 1] + src[stride + 2 * x] + src[stride + 2 * x + 1] + 2) >> 2);
        }
        std::vector<uint8_t> out(width);
        vimo_cs::HalfRow_SSE2(src.data(), stride, out.data(), width);
        EXPECT_EQ(out, half_want);
        vimo_cs::ScaleRowDown2Box_SSE2(src.data(), stride, out.data(), width);
        EXPECT_EQ(out, box_want);
        // Three samples fewer leave a count that is no multiple of 16: 13 is handled by the C row
        // alone, 141 as 8 groups of 16 plus 13. The last three bytes of out are excluded from the
        // comparison.
        vimo_cs::ScaleRowDown2Box_SSE2_tail(src.data(), stride, out.data(), width - 3);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 3),
                  std::vector<uint8_t>(box_want.begin(), box_want.end() - 3));
        // This skips the rest of the iteration for the current width, so checks that do not need
        // AVX2 have to stand above it.
        if (!vimo_cs::cpu_has_avx2()) continue;
        vimo_cs::HalfRow_AVX2(src.data(), stride, out.data(), width);
        EXPECT_EQ(out, half_want);
        vimo_cs::ScaleRowDown2Box_AVX2(src.data(), stride, out.data(), width);
        EXPECT_EQ(out, box_want);
    }
}

}  // namespace

namespace {

// The packed vector drivers against libyuv's whole-frame functions (its own dispatch) and against libyuv's C rows
// row pair by row pair (the portable reference), over widths around every vector block, odd widths and heights,
// strides beyond the picture, and frames of random, extreme and near-extreme bytes. Nothing outside the planes
// changes.
TEST(VectorDrivers, PackedDriversGiveLibyuvBytes) {
    for_each_vector_form([&](bool) {
        // Gives the formats one shape, so that a single loop can drive them. uv_row also takes the
        // stride, because it reads the row below to average chroma vertically, whereas y_row
        // handles one row at a time.
        struct Format {
            const char* name;
            int bpp;
            int (*ours)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int);
            int (*theirs)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int);
            void (*uv_row)(const uint8_t*, int, uint8_t*, uint8_t*, int);
            void (*y_row)(const uint8_t*, uint8_t*, int);
        };
        const Format formats[] = {
            {"ARGB", 4, convert_argb_to_i420_x86, libyuv::ARGBToI420, libyuv::ARGBToUVRow_C, libyuv::ARGBToYRow_C},
            {"YUY2", 2, convert_yuy2_to_i420_x86, libyuv::YUY2ToI420, libyuv::YUY2ToUVRow_C, libyuv::YUY2ToYRow_C},
            {"UYVY", 2, convert_uyvy_to_i420_x86, libyuv::UYVYToI420, libyuv::UYVYToUVRow_C, libyuv::UYVYToYRow_C},
        };
        struct Size {
            int w, h, extra;  // extra: pixels of stride beyond the width
        };
        const Size sizes[] = {{16, 2, 0}, {17, 3, 1}, {31, 4, 0},  {32, 2, 0},  {33, 5, 3},   {63, 2, 0},   {64, 6, 0},
                              {65, 2, 7}, {96, 4, 0}, {127, 3, 0}, {130, 4, 2}, {1920, 4, 0}, {1366, 2, 10}};
        uint32_t seed = 3;
        for (const Format& f : formats) {
            for (const Size& s : sizes) {
                for (int content = 0; content < 3; ++content) {
                    SCOPED_TRACE(::testing::Message()
                                 << f.name << " " << s.w << "x" << s.h << " +" << s.extra << " " << content);
                    const int stride = (s.w + s.extra) * f.bpp;
                    std::vector<uint8_t> src = random_bytes(static_cast<size_t>(stride) * s.h, seed++);
                    for (uint8_t& b : src) {
                        // Content 0 stays random. Content 1 maps each byte to 0 or 255 by its
                        // lowest bit. Content 2 stays within 4 of either end: 7 becomes 255 - 2 =
                        // 253 and 8 becomes 3. Such values expose saturation and rounding errors
                        // that random bytes may seldom reach.
                        if (content == 1) b = (b & 1) ? 255 : 0;
                        if (content == 2) b = static_cast<uint8_t>(b % 2 ? 255 - b % 5 : b % 5);
                    }
                    // Chroma sizes round up, because an odd last column or row still has a sample
                    // in libyuv's output. A 17x3 frame has ys = 22, cs = 9 + 3 = 12 and ch = 2.
                    const int ys = s.w + 5, cs = (s.w + 1) / 2 + 3, ch = (s.h + 1) / 2;
                    const size_t ysize = static_cast<size_t>(ys) * s.h, csize = static_cast<size_t>(cs) * ch;
                    // The three buffers start with the same mark, so comparing them whole also
                    // covers the padding: a stray write into it by one side would make them
                    // differ.
                    std::vector<uint8_t> ours(ysize + 2 * csize, 0xA5), theirs = ours, rows = ours;
                    auto planes = [&](std::vector<uint8_t>& b) {
                        return std::array<uint8_t*, 3>{b.data(), b.data() + ysize, b.data() + ysize + csize};
                    };
                    const auto o = planes(ours), t = planes(theirs), r = planes(rows);
                    ASSERT_EQ(0, f.ours(src.data(), stride, o[0], ys, o[1], cs, o[2], cs, s.w, s.h));
                    ASSERT_EQ(0, f.theirs(src.data(), stride, t[0], ys, t[1], cs, t[2], cs, s.w, s.h));
                    // Whole row pairs only. With an odd height the last luma row and the last
                    // chroma row of this reference keep the 0xA5 mark.
                    for (int i = 0; i + 1 < s.h; i += 2) {
                        const uint8_t* row = src.data() + static_cast<size_t>(i) * stride;
                        f.uv_row(row, stride, r[1] + (i / 2) * cs, r[2] + (i / 2) * cs, s.w);
                        f.y_row(row, r[0] + i * ys, s.w);
                        f.y_row(row + stride, r[0] + (i + 1) * ys, s.w);
                    }
                    // libyuv's whole-frame functions also convert an odd last row, which the drivers leave alone.
                    if (s.h % 2 != 0) {
                        // Takes the last luma row, and below it the last chroma row of U and V,
                        // from our output into libyuv's, which removes them from that comparison.
                        // The check against rows still covers them: it expects the mark there, so
                        // a driver that touched the unpaired row would fail.
                        std::copy(ours.begin() + static_cast<ptrdiff_t>(s.h - 1) * ys,
                                  ours.begin() + static_cast<ptrdiff_t>(s.h) * ys,
                                  theirs.begin() + static_cast<ptrdiff_t>(s.h - 1) * ys);
                        for (int p = 1; p < 3; ++p)
                            std::copy(planes(ours)[p] + (ch - 1) * cs, planes(ours)[p] + ch * cs,
                                      planes(theirs)[p] + (ch - 1) * cs);
                    }
                    ASSERT_EQ(rows, ours);
                    ASSERT_EQ(theirs, ours);
                }
            }
        }
    });
}

}  // namespace
