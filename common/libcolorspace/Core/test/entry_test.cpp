// The entry points: format codes, the I420 layout, size results, odd sizes and bad input with buffers sized
// exactly by the layout.
#include <gtest/gtest.h>

#include "colorspace_api.h"
#include "colorspace_test_util.h"

using namespace cs_test;

namespace {

TEST(EntryPoints, ArgbFrameFillsTheThreePlanes) {
    const std::vector<uint8_t> src = random_bytes(64 * 2 * 4, 1);
    std::vector<uint8_t> dst(192, 0xEE);
    EXPECT_EQ(colorspace_convert_to_i420(12, src.data(), dst.data(), 64, 2, 64, 64), 192u);
    // 128 Y bytes, 32 U bytes at 128 and 32 V bytes at 160: every byte was written (none kept the 0xEE mark in
    // all three planes at once is unlikely, so compare against the generic driver's planes instead).
    std::vector<uint8_t> y(128), u(32), v(32);
    ASSERT_EQ(convert_argb_to_i420_x86(src.data(), 256, y.data(), 64, u.data(), 32, v.data(), 32, 64, 2) == -1
                  ? convert_argb_to_i420(src.data(), 256, y.data(), 64, u.data(), 32, v.data(), 32, 64, 2)
                  : 0,
              0);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 128), y);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin() + 128, dst.begin() + 160), u);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin() + 160, dst.end()), v);
}

TEST(EntryPoints, SizeResultsForEveryCode) {
    const std::vector<uint8_t> src = random_bytes(64 * 4 * 4, 2);
    std::vector<uint8_t> dst(1024, 0xEE);
    for (int32_t code : {0, 1, 2, 3, 5, 8, 9, 12, 13, 15, 16, 99, -1}) {
        SCOPED_TRACE(code);
        std::vector<uint8_t> d(64 * 2 + 2 * 32, 0xEE);
        EXPECT_EQ(colorspace_convert_to_i420(code, src.data(), d.data(), 64, 2, 64, 64), 192u);
    }
    // A destination stride of 65 with height 4: 4 * 32 * 3.
    std::vector<uint8_t> d65(65 * 4 + 2 * (65 * 4 / 4));
    EXPECT_EQ(colorspace_convert_to_i420(12, src.data(), d65.data(), 64, 4, 64, 65), 384u);
    for (int32_t code : {7, 8, 9, 10, 11, 12, 13, 99}) {
        std::vector<uint8_t> out(8 * 4 * 4, 0xEE);
        const std::vector<uint8_t> frame = random_bytes(8 * 4 * 3 / 2, 3);
        EXPECT_EQ(colorspace_convert_from_i420(code, frame.data(), out.data(), 8, 4, 8, 8), code == 8 ? 96u : 128u)
            << code;
    }
}

TEST(EntryPoints, CodesWithoutConversionWriteNothing) {
    const std::vector<uint8_t> src = random_bytes(64 * 2 * 4, 4);
    std::vector<uint8_t> dst(192, 0xEE);
    EXPECT_EQ(colorspace_convert_to_i420(5, src.data(), dst.data(), 64, 2, 64, 64), 192u);
    EXPECT_EQ(dst, std::vector<uint8_t>(192, 0xEE));
    const std::vector<uint8_t> frame = random_bytes(16 * 4 * 3 / 2, 5);
    std::vector<uint8_t> out(16 * 4 * 4, 0xEE);
    for (int32_t code : {9, 10, 11}) {
        EXPECT_EQ(colorspace_convert_from_i420(code, frame.data(), out.data(), 16, 4, 16, 16), 256u);
        EXPECT_EQ(out, std::vector<uint8_t>(16 * 4 * 4, 0xEE));
    }
}

TEST(EntryPoints, ArgbCodesSevenAndTwelveGiveTheSameBytes) {
    for (uint32_t w : {4u, 16u, 40u}) {
        const std::vector<uint8_t> frame = random_bytes(w * 6 * 3 / 2, 6 + w);
        std::vector<uint8_t> a(w * 6 * 4), b(w * 6 * 4, 1);
        colorspace_convert_from_i420(7, frame.data(), a.data(), w, 6, w, w);
        colorspace_convert_from_i420(12, frame.data(), b.data(), w, 6, w, w);
        EXPECT_EQ(a, b) << w;
    }
}

TEST(EntryPoints, Rgb24RoundTripKeepsRowOrder) {
    // A picture whose rows differ strongly: grey levels by row, stored bottom row first.
    const uint32_t w = 32, h = 8;
    std::vector<uint8_t> rgb(w * h * 3);
    for (uint32_t r = 0; r < h; ++r) {
        for (uint32_t x = 0; x < w * 3; ++x) rgb[r * w * 3 + x] = static_cast<uint8_t>(20 + 25 * r);
    }
    std::vector<uint8_t> i420(w * h * 3 / 2);
    colorspace_convert_to_i420(8, rgb.data(), i420.data(), w, h, w, w);
    // Y row 0 is the top of the picture: the last row in memory (the brightest).
    EXPECT_GT(i420[0], i420[(h - 1) * w]);
    std::vector<uint8_t> back(w * h * 3);
    colorspace_convert_from_i420(8, i420.data(), back.data(), w, h, w, w);
    for (uint32_t r = 0; r < h; ++r) EXPECT_NEAR(back[r * w * 3], rgb[r * w * 3], 3) << "row " << r;
}

// Every size and stride from the edge list, with buffers of exactly the layout's size: ASan reports any access
// outside them. Rows and columns outside the whole pairs keep their bytes.
TEST(EntryPoints, SmallAndOddSizesStayInsideTheLayout) {
    const uint32_t sizes[] = {0, 1, 2, 15, 16, 17};
    for (int32_t code : {2, 3, 8, 12, 15, 16}) {
        for (uint32_t w : sizes) {
            for (uint32_t h : sizes) {
                for (uint32_t extra : {0u, 1u, 3u}) {
                    SCOPED_TRACE(::testing::Message() << "code " << code << " " << w << "x" << h << " +" << extra);
                    const uint32_t s = w + extra;
                    const size_t bpp = code == 2 || code == 3 ? 2 : (code == 8 ? 3 : 4);
                    const size_t area = static_cast<size_t>(w) * h;
                    size_t src_size = static_cast<size_t>(s) * bpp * h;
                    if (code == 15) src_size = area * 3 / 2 + static_cast<size_t>(w / 2) * h;
                    if (code == 16) src_size = 3 * area;
                    const std::vector<uint8_t> src = random_bytes(src_size, w * 100 + h);
                    const I420Layout l{code >= 15 ? w : s, h};
                    std::vector<uint8_t> dst(code >= 15 ? area + 2 * (area / 4) : l.total(), 0xEE);
                    const uint32_t r = colorspace_convert_to_i420(code, src.empty() ? nullptr : src.data(),
                                                                  dst.empty() ? nullptr : dst.data(), w, h, s, s);
                    EXPECT_EQ(r, h * (s / 2) * 3);
                    if (code < 15 && w > 0 && h > 1 && (w & 1)) {
                        // The odd last column of every converted Y row keeps its byte.
                        EXPECT_EQ(dst[w - 1], 0xEE);
                    }
                }
            }
        }
    }
    for (int32_t code : {7, 8, 12, 13}) {
        for (uint32_t w : sizes) {
            for (uint32_t h : sizes) {
                for (uint32_t extra : {0u, 1u, 3u}) {
                    SCOPED_TRACE(::testing::Message() << "code " << code << " " << w << "x" << h << " +" << extra);
                    const uint32_t s = w + extra;
                    const size_t bpp = code == 8 ? 3 : 4;
                    const I420Layout l{s, h};
                    const std::vector<uint8_t> src = random_bytes(l.total(), w * 7 + h);
                    std::vector<uint8_t> dst(static_cast<size_t>(s) * bpp * h, 0xEE);
                    const uint32_t r = colorspace_convert_from_i420(code, src.empty() ? nullptr : src.data(),
                                                                    dst.empty() ? nullptr : dst.data(), w, h, s, s);
                    EXPECT_EQ(r, static_cast<uint32_t>(w * h * bpp));
                }
            }
        }
    }
}

TEST(EntryPoints, StridesBelowTheWidthOrNullBuffersConvertNothing) {
    const std::vector<uint8_t> src = random_bytes(64 * 4 * 4, 9);
    std::vector<uint8_t> dst(64 * 4 * 2, 0xEE);
    EXPECT_EQ(colorspace_convert_to_i420(12, src.data(), dst.data(), 64, 4, 32, 64), 384u);  // source stride
    EXPECT_EQ(colorspace_convert_to_i420(12, src.data(), dst.data(), 64, 4, 64, 32), 192u);  // destination stride
    EXPECT_EQ(dst, std::vector<uint8_t>(64 * 4 * 2, 0xEE));
    EXPECT_EQ(colorspace_convert_to_i420(12, nullptr, dst.data(), 64, 4, 64, 64), 384u);
    EXPECT_EQ(colorspace_convert_to_i420(12, src.data(), nullptr, 64, 4, 64, 64), 384u);
    EXPECT_EQ(colorspace_convert_from_i420(12, nullptr, dst.data(), 8, 4, 8, 8), 128u);
    EXPECT_EQ(colorspace_convert_from_i420(12, src.data(), nullptr, 8, 4, 8, 8), 128u);
    EXPECT_EQ(colorspace_convert_from_i420(12, src.data(), dst.data(), 8, 4, 8, 4), 128u);
    EXPECT_EQ(dst, std::vector<uint8_t>(64 * 4 * 2, 0xEE));
    colorspace_init();
}

}  // namespace
