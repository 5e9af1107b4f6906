#pragma once
// The painter's picture, shared with the demonstration's test: four solid blocks around a grey band in which a
// white square moves from side to side. Blocks take the top two fifths and the bottom two fifths of the screen,
// each half as wide as it; the band takes the middle fifth.
#include <cstdint>

namespace velkaro::demo {

struct PatternBlock {
    const char* name;
    // Left edge and width in tenths of the screen's width, top edge and height in fifths of its height.
    int left, top, width, height;
    uint32_t rgb;
};

inline constexpr PatternBlock kBlocks[] = {
    {"top-left red", 0, 0, 5, 2, 0xE03030},
    {"top-right green", 5, 0, 5, 2, 0x30C040},
    {"bottom-left blue", 0, 3, 5, 2, 0x3050E0},
    {"bottom-right yellow", 5, 3, 5, 2, 0xE0D030},
};
// The band behind the square and the square.
inline constexpr uint32_t kBandRgb = 0x404040;
inline constexpr uint32_t kSquareRgb = 0xFFFFFF;
// The square crosses the screen in this time, then comes back.
inline constexpr int kCrossingMs = 2000;

}  // namespace velkaro::demo
