// The painter's time code read back from luma planes as a decoder hands them out: at the painted size, scaled on
// the way, blurred by the encoder's loss, and torn or too small (read as no code rather than a wrong one).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "testkit/time_code.h"

namespace {

using velkaro::testkit::ReadTimeCode;
using velkaro::testkit::TimeCodeCellOn;
using velkaro::testkit::TimeCodeEdge;

// A width × height luma plane (stride = width) of mid grey with the code painted as the painter paints it at
// paintedWidth, then sampled down to width (nearest pixel); noise adds ±amplitude in a fixed pattern.
std::vector<uint8_t> Plane(uint32_t value, int paintedWidth, int width, int height, int amplitude = 0) {
    const int paintedHeight = paintedWidth * height / width;
    std::vector<uint8_t> painted(static_cast<size_t>(paintedWidth) * paintedHeight, 128);
    for (int row = 0; row < velkaro::testkit::kTimeCodeRows; ++row)
        for (int column = 0; column < velkaro::testkit::kTimeCodeColumns; ++column)
            for (int y = TimeCodeEdge(row, paintedWidth); y < TimeCodeEdge(row + 1, paintedWidth); ++y)
                for (int x = TimeCodeEdge(column, paintedWidth); x < TimeCodeEdge(column + 1, paintedWidth); ++x)
                    painted[static_cast<size_t>(y) * paintedWidth + x] = TimeCodeCellOn(value, column, row) ? 235 : 16;
    std::vector<uint8_t> out(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = painted[static_cast<size_t>(y * paintedHeight / height) * paintedWidth + x * paintedWidth / width] +
                          ((x * 7 + y * 13) % 3 - 1) * amplitude;
            out[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    return out;
}

TEST(TimeCode, ReadsBackAtThePaintedSizeScaledAndThroughNoise) {
    struct Case {
        const char* name;
        int width, height, amplitude;
    } cases[] = {
        {"as painted", 1920, 1080, 0},
        {"scaled to 720p", 1280, 720, 0},
        {"scaled to 640 x 360", 640, 360, 0},
        {"noisy", 1920, 1080, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t value : {0u, 0xFFFFFFFFu, 0x80000001u, 0x12345678u, 0xDEADBEEFu}) {
            const std::vector<uint8_t> plane = Plane(value, 1920, c.width, c.height, c.amplitude);
            uint32_t read = ~value;
            ASSERT_TRUE(ReadTimeCode(plane.data(), c.width, c.width, c.height, &read)) << std::hex << value;
            EXPECT_EQ(value, read);
        }
    }
}

TEST(TimeCode, ATornOrMissingCodeReadsAsNone) {
    const uint32_t value = 0x0F0F1234u;
    uint32_t read = 7;
    // One cell of the first row flipped, as when a capture caught the corner half repainted.
    std::vector<uint8_t> torn = Plane(value, 1920, 1920, 1080);
    for (int y = TimeCodeEdge(0, 1920); y < TimeCodeEdge(1, 1920); ++y)
        for (int x = TimeCodeEdge(5, 1920); x < TimeCodeEdge(6, 1920); ++x) torn[static_cast<size_t>(y) * 1920 + x] ^= 0xFF;
    EXPECT_FALSE(ReadTimeCode(torn.data(), 1920, 1920, 1080, &read));
    // A picture with no code at all (mid grey both rows).
    const std::vector<uint8_t> grey(static_cast<size_t>(1920) * 1080, 128);
    EXPECT_FALSE(ReadTimeCode(grey.data(), 1920, 1920, 1080, &read));
    // Too narrow for the cells, too low for both rows, no plane.
    const std::vector<uint8_t> small = Plane(value, 1920, 1920, 1080);
    EXPECT_FALSE(ReadTimeCode(small.data(), 200, 200, 1080, &read));
    EXPECT_FALSE(ReadTimeCode(small.data(), 1920, 1920, 40, &read));
    EXPECT_FALSE(ReadTimeCode(nullptr, 1920, 1920, 1080, &read));
    EXPECT_EQ(7u, read);
}

}  // namespace
