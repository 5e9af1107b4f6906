// The exported frame conversions: the per-pixel formulas with truncation and clamping, the 2x2 averaging of
// I420, the chroma limiting on both layouts and the two chained entry points with the settings' limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plumet/ConfigManager.h"
#include "plumet/Profile.h"
#include "pump_fixture.h"

namespace {

struct Pixel {
    const char* name;
    uint8_t b, g, r;
    uint8_t y, u, v;
    uint8_t backB, backG, backR;
};

const Pixel kPixels[] = {
    {"black", 0, 0, 0, 0, 128, 128, 0, 0, 0},     {"white", 255, 255, 255, 255, 127, 127, 253, 255, 253},
    {"blue", 255, 0, 0, 29, 255, 107, 255, 0, 0}, {"green", 0, 255, 0, 149, 43, 21, 0, 255, 0},
    {"red", 0, 0, 255, 76, 84, 255, 0, 0, 255},
};

TEST(ColourConversionTest, PixelsBothWays) {
    for (const Pixel& p : kPixels) {
        SCOPED_TRACE(p.name);
        const uint8_t bgr[3] = {p.b, p.g, p.r};
        uint8_t yuv[3] = {};
        ASSERT_EQ(1, CConfigManager::RGB2YUV444(1, 1, bgr, yuv));
        EXPECT_EQ(p.y, yuv[0]);
        EXPECT_EQ(p.u, yuv[1]);
        EXPECT_EQ(p.v, yuv[2]);
        uint8_t back[3] = {};
        ASSERT_EQ(1, CConfigManager::YUV4442RGB(1, 1, yuv, back));
        if (std::string(p.name) == "black" || std::string(p.name) == "white") {
            EXPECT_EQ(p.backB, back[0]);
            EXPECT_EQ(p.backG, back[1]);
            EXPECT_EQ(p.backR, back[2]);
        }
    }
}

// The back conversion truncates toward zero and clamps each value on its own.
TEST(ColourConversionTest, BackConversionClamps) {
    struct Case {
        uint8_t y, u, v;
        uint8_t b, g, r;
    } cases[] = {
        {0, 0, 255, 0, 0, 177},
        {255, 255, 0, 255, 255, 75},
        {100, 128, 128, 100, 100, 100},
        {10, 129, 127, 11, 10, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "," + std::to_string(c.u) + "," + std::to_string(c.v));
        const uint8_t yuv[3] = {c.y, c.u, c.v};
        uint8_t bgr[3] = {};
        ASSERT_EQ(1, CConfigManager::YUV4442RGB(1, 1, yuv, bgr));
        const int u = c.u - 128, v = c.v - 128;
        auto expect = [](double value) { return value < 0 ? 0 : (value > 255 ? 255 : static_cast<int>(value)); };
        EXPECT_EQ(expect(c.y + 1.772 * u), bgr[0]);
        EXPECT_EQ(expect(c.y - 0.343 * u - 0.714 * v), bgr[1]);
        EXPECT_EQ(expect(c.y + 1.4 * v), bgr[2]);
        EXPECT_EQ(c.b, bgr[0]);
        EXPECT_EQ(c.g, bgr[1]);
        EXPECT_EQ(c.r, bgr[2]);
    }
}

// Blue and green on top, red and white below.
const uint8_t kBlock[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

TEST(ColourConversionTest, I420AveragesEachBlock) {
    uint8_t out[6] = {};
    ASSERT_EQ(1, CConfigManager::RGB2YUV420(2, 2, kBlock, out));
    const uint8_t expected[6] = {29, 149, 76, 255, 127, 127};
    EXPECT_EQ(0, std::memcmp(expected, out, 6));

    // Two blocks side by side: each its own chroma pair, the planes in their places.
    uint8_t wide[24];
    for (int row = 0; row < 2; ++row) {
        std::memcpy(wide + row * 12, kBlock + row * 6, 6);
        std::memset(wide + row * 12 + 6, 0, 6);
    }
    uint8_t out2[12] = {};
    ASSERT_EQ(1, CConfigManager::RGB2YUV420(4, 2, wide, out2));
    const uint8_t expected2[12] = {29, 149, 0, 0, 76, 255, 0, 0, 127, 128, 127, 128};
    EXPECT_EQ(0, std::memcmp(expected2, out2, 12));
}

TEST(ColourConversionTest, NullBuffers) {
    uint8_t buffer[12] = {};
    EXPECT_EQ(0, CConfigManager::RGB2YUV444(2, 2, nullptr, buffer));
    EXPECT_EQ(0, CConfigManager::RGB2YUV444(2, 2, buffer, nullptr));
    EXPECT_EQ(0, CConfigManager::YUV4442RGB(2, 2, nullptr, buffer));
    EXPECT_EQ(0, CConfigManager::YUV4442RGB(2, 2, buffer, nullptr));
    EXPECT_EQ(0, CConfigManager::RGB2YUV420(2, 2, nullptr, buffer));
    EXPECT_EQ(0, CConfigManager::RGB2YUV420(2, 2, buffer, nullptr));
    EXPECT_FALSE(CConfigManager::OnYUV444Process(2, 2, nullptr, 0, 0, 0, 0));
    EXPECT_FALSE(CConfigManager::OnYUV420Process(2, 2, nullptr, 0, 0, 0, 0));
    EXPECT_FALSE(CConfigManager::PreProcess(2, 2, nullptr, buffer));
    EXPECT_FALSE(CConfigManager::PreProcess(2, 2, buffer, nullptr));
    EXPECT_FALSE(CConfigManager::PreProcessRGB2YUV420(2, 2, nullptr, buffer));
    EXPECT_FALSE(CConfigManager::PreProcessRGB2YUV420(2, 2, buffer, nullptr));
    // Empty and negative sizes convert nothing.
    uint8_t untouched[3] = {7, 7, 7};
    EXPECT_EQ(1, CConfigManager::RGB2YUV444(0, 5, buffer, untouched));
    EXPECT_EQ(1, CConfigManager::RGB2YUV420(-2, 2, buffer, untouched));
    EXPECT_TRUE(CConfigManager::PreProcess(-1, -1, buffer, untouched));
    EXPECT_EQ(7, untouched[0]);
}

TEST(ColourConversionTest, Limit444) {
    struct Case {
        const char* name;
        uint8_t y, u, v;
        int32_t uLimit, vLimit, uOffset, vOffset;
        uint8_t outY, outU, outV;
    } cases[] = {
        {"all zero limits", 100, 200, 30, 0, 0, 0, 0, 100, 0, 0},
        {"zero chroma stays", 100, 0, 0, 0, 0, 50, 50, 100, 0, 0},
        {"both above, both offsets", 100, 200, 200, 150, 150, 10, -20, 90, 150, 150},
        {"at the limit stays", 100, 150, 150, 150, 150, 10, 10, 100, 150, 150},
        {"only V above", 100, 100, 200, 150, 150, 10, 5, 105, 100, 150},
        {"luma clamped high", 250, 200, 128, 150, 150, 10, 0, 255, 150, 128},
        {"luma clamped low", 5, 200, 200, 150, 150, -10, 3, 3, 150, 150},
        {"negative limit written as 0", 100, 10, 10, -5, 300, 1, 1, 101, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t frame[3] = {c.y, c.u, c.v};
        ASSERT_TRUE(CConfigManager::OnYUV444Process(1, 1, frame, c.uLimit, c.vLimit, c.uOffset, c.vOffset));
        EXPECT_EQ(c.outY, frame[0]);
        EXPECT_EQ(c.outU, frame[1]);
        EXPECT_EQ(c.outV, frame[2]);
    }
}

TEST(ColourConversionTest, Limit420) {
    struct Case {
        const char* name;
        uint8_t u, v;
        int32_t uLimit, vLimit, uOffset, vOffset;
        uint8_t luma[4];
        uint8_t outU, outV;
    } cases[] = {
        {"neither above", 100, 100, 150, 150, 10, 10, {10, 20, 30, 40}, 100, 100},
        {"U above: top-left moved to all four", 200, 100, 150, 150, 5, 10, {15, 15, 15, 15}, 150, 100},
        {"V above: top-left moved to all four", 100, 200, 150, 150, 5, 7, {17, 17, 17, 17}, 100, 150},
        {"both above add up", 200, 200, 150, 150, 5, 7, {22, 22, 22, 22}, 150, 150},
        {"all zero limits", 127, 127, 0, 0, 0, 0, {10, 10, 10, 10}, 0, 0},
        {"clamped low", 200, 100, 150, 150, -50, 0, {0, 0, 0, 0}, 150, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t frame[6] = {10, 20, 30, 40, c.u, c.v};
        ASSERT_TRUE(CConfigManager::OnYUV420Process(2, 2, frame, c.uLimit, c.vLimit, c.uOffset, c.vOffset));
        EXPECT_EQ(0, std::memcmp(c.luma, frame, 4));
        EXPECT_EQ(c.outU, frame[4]);
        EXPECT_EQ(c.outV, frame[5]);
    }
}

// The chained entry points read the four limiting numbers of the settings.
class ColourConversionSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { std::memcpy(saved_, gProfile.furtherNumbers, sizeof(saved_)); }
    void TearDown() override { std::memcpy(gProfile.furtherNumbers, saved_, sizeof(saved_)); }
    static void Limits(int32_t uLimit, int32_t vLimit, int32_t uOffset, int32_t vOffset) {
        gProfile.furtherNumbers[0] = uLimit;
        gProfile.furtherNumbers[1] = vLimit;
        gProfile.furtherNumbers[2] = uOffset;
        gProfile.furtherNumbers[3] = vOffset;
    }

private:
    int32_t saved_[6] = {};
};

TEST_F(ColourConversionSettingsTest, PreProcess) {
    // Open limits: the round trip of the formulas.
    Limits(255, 255, 0, 0);
    uint8_t out[12] = {};
    ASSERT_TRUE(CConfigManager::PreProcess(2, 2, kBlock, out));
    uint8_t expected[12];
    uint8_t yuv[12];
    CConfigManager::RGB2YUV444(2, 2, kBlock, yuv);
    CConfigManager::YUV4442RGB(2, 2, yuv, expected);
    EXPECT_EQ(0, std::memcmp(expected, out, 12));
    EXPECT_EQ(253, out[9]);  // white comes back as 253, 255, 253
    EXPECT_EQ(255, out[10]);

    // The defaults (all 0): every chroma goes to 0, the luma stays.
    Limits(0, 0, 0, 0);
    const uint8_t white[3] = {255, 255, 255};
    ASSERT_TRUE(CConfigManager::PreProcess(1, 1, white, out));
    const uint8_t y0[3] = {255, 0, 0};
    CConfigManager::YUV4442RGB(1, 1, y0, expected);
    EXPECT_EQ(0, std::memcmp(expected, out, 3));
}

TEST_F(ColourConversionSettingsTest, PreProcessRGB2YUV420) {
    Limits(255, 255, 0, 0);
    std::vector<uint8_t> out(12, 0xEE);
    ASSERT_TRUE(CConfigManager::PreProcessRGB2YUV420(2, 2, kBlock, out.data()));
    const uint8_t expected[6] = {29, 149, 76, 255, 127, 127};
    EXPECT_EQ(0, std::memcmp(expected, out.data(), 6));

    Limits(0, 0, 0, 0);
    ASSERT_TRUE(CConfigManager::PreProcessRGB2YUV420(2, 2, kBlock, out.data()));
    const uint8_t limited[6] = {29, 29, 29, 29, 0, 0};
    EXPECT_EQ(0, std::memcmp(limited, out.data(), 6));

    Limits(100, 200, 20, -5);
    ASSERT_TRUE(CConfigManager::PreProcessRGB2YUV420(2, 2, kBlock, out.data()));
    const uint8_t moved[6] = {49, 49, 49, 49, 100, 127};
    EXPECT_EQ(0, std::memcmp(moved, out.data(), 6));
}

// The conversions are the library's public interface.
TEST(ColourConversionTest, Exported) {
    const std::string symbols = pumptest::ExportedSymbols();
    ASSERT_FALSE(symbols.empty());
    for (const char* name :
         {"CConfigManager::PreProcess(", "CConfigManager::PreProcessRGB2YUV420(", "CConfigManager::RGB2YUV444(",
          "CConfigManager::YUV4442RGB(", "CConfigManager::RGB2YUV420(", "CConfigManager::OnYUV444Process(",
          "CConfigManager::OnYUV420Process("}) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::string::npos, symbols.find(name));
    }
    EXPECT_EQ(std::string::npos, symbols.find("CConfigManager::SetPolicyCapsForScreen("));
}

}  // namespace
