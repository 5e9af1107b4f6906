// The coder's scaling in bands gives the bytes of libyuv's one pass, for ratios that band and those that do not; the
// capture's RGB24 conversion in bands the bytes of the colour-space library's one pass.
#include <gtest/gtest.h>
#include <libyuv/scale.h>

#include <string>
#include <vector>

#include "vimo_internal.h"

namespace {

vimo::I420Frame Sized(uint32_t w, uint32_t h) {
    vimo::I420Frame f;
    f.width = w;
    f.height = h;
    f.data.resize(static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2));
    return f;
}

vimo::I420Frame Busy(uint32_t w, uint32_t h) {
    vimo::I420Frame f = Sized(w, h);
    uint32_t seed = w * 31 + h;
    for (uint8_t& b : f.data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return f;
}

TEST(VimoScale, BandsGiveTheBytesOfOnePass) {
    struct Case {
        uint32_t fw, fh, tw, th;
    };
    const Case cases[] = {
        {1920, 1080, 1280, 720},  // 3 : 2, the policy's 720p of a 1080p screen
        {1920, 1080, 960, 540},   // 2 : 1
        {1920, 1080, 1280, 718},  // no whole periods for four bands: one pass
        {1920, 1200, 1280, 720},  // 5 : 3
        {1280, 720, 1920, 1080},  // larger: one pass
        {2560, 1440, 1920, 1088},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fw) + "x" + std::to_string(c.fh) + " to " + std::to_string(c.tw) + "x" +
                     std::to_string(c.th));
        const vimo::I420Frame from = Busy(c.fw, c.fh);
        vimo::I420Frame banded = Sized(c.tw, c.th), once = Sized(c.tw, c.th);
        vimo::ScaleI420(from, banded, true);
        const uint32_t fcw = (c.fw + 1) / 2, fch = (c.fh + 1) / 2, tcw = (c.tw + 1) / 2, tch = (c.th + 1) / 2;
        const uint8_t* s = from.data.data();
        uint8_t* d = once.data.data();
        libyuv::I420Scale(s, c.fw, s + c.fw * c.fh, fcw, s + c.fw * c.fh + fcw * fch, fcw, c.fw, c.fh, d, c.tw,
                          d + c.tw * c.th, tcw, d + c.tw * c.th + tcw * tch, tcw, c.tw, c.th, libyuv::kFilterBilinear);
        EXPECT_TRUE(banded.data == once.data);
    }
}

TEST(VimoRgb24, BandsGiveTheBytesOfTheLibrarysOnePass) {
    ASSERT_NE(vimo::ColorToI420(), nullptr) << "the colour-space library";
    struct Case {
        uint32_t w, h;
    };
    const Case cases[] = {
        {1920, 1080},  // the vectorised driver, four bands of 270 rows
        {1360, 768},   // 192 rows a band
        {1924, 1082},  // a width the vectorised driver declines: the generic one, bands of 270 and 272 rows
        {1921, 1080},  // an odd side: one pass
        {64, 6},       // too few rows for four bands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        std::vector<uint8_t> rgb(static_cast<size_t>(c.w) * c.h * 3);
        uint32_t seed = c.w * 7 + c.h;
        for (uint8_t& b : rgb) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 16);
        }
        vimo::I420Frame banded = Sized(c.w, c.h), once = Sized(c.w, c.h);
        ASSERT_TRUE(vimo::Rgb24ToI420(rgb.data(), banded, true));
        ASSERT_TRUE(vimo::Rgb24ToI420(rgb.data(), once, false));
        EXPECT_TRUE(banded.data == once.data);
    }
    // One pass is the library's own entry, with the odd last row and column black.
    vimo::I420Frame odd = Sized(5, 3);
    std::vector<uint8_t> white(5 * 3 * 3, 255);
    ASSERT_TRUE(vimo::Rgb24ToI420(white.data(), odd, false));
    EXPECT_EQ(odd.data[0], 235);
    EXPECT_EQ(odd.data[4], 0);
    EXPECT_EQ(odd.data[14], 0);
}

}  // namespace
