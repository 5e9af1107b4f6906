#pragma once
// For tests: a picture read from a PNG file, and whether it shows the painter's picture (demo_pattern.h): the
// four blocks in their colours, within a tolerance for the encoder's loss, and the white square on the band.
#include <cstdint>
#include <string>
#include <vector>

namespace velkaro::demo {

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top down
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// False when the file cannot be read as a PNG picture.
bool ReadPng(const std::string& path, RgbPicture* picture);

// The mean colour of the rectangle x0..x1, y0..y1 (ends excluded) as 0xRRGGBB.
uint32_t MeanColour(const RgbPicture& p, int x0, int y0, int x1, int y1);

// The mean column of the square's white pixels on the band's middle row; -1 when none is there.
int SquareColumn(const RgbPicture& p);

// Empty when each block's middle is within tolerance of its colour on every channel and the square is on the
// band; otherwise what differs, for a message.
std::string PatternMismatch(const RgbPicture& p, int tolerance);

}  // namespace velkaro::demo
