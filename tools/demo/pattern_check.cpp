/*
 * Judges a decoded picture by sampling it rather than comparing every pixel. ReadPng fills an
 * RgbPicture, and PatternMismatch then averages the middle of each block in kBlocks through
 * MeanColour and looks for the square through SquareColumn. Differences gather in one string, so a
 * single call reports them all.
 */
#include "pattern_check.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "demo_pattern.h"

namespace velkaro::demo {

bool ReadPng(const std::string& path, RgbPicture* picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    // Set before the buffer is sized: PNG_IMAGE_SIZE depends on the format, and libpng converts to
    // it, so At can count on 3 bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->rgb.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

uint32_t MeanColour(const RgbPicture& p, int x0, int y0, int x1, int y1) {
    long long sum[3] = {0, 0, 0};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) sum[c] += p.At(x, y)[c];
    const long long n = static_cast<long long>(x1 - x0) * (y1 - y0);
    // An empty rectangle gives black instead of dividing by zero.
    if (n <= 0) return 0;
    return static_cast<uint32_t>(sum[0] / n) << 16 | static_cast<uint32_t>(sum[1] / n) << 8 | static_cast<uint32_t>(sum[2] / n);
}

int SquareColumn(const RgbPicture& p) {
    const int y = p.height / 2;
    long long sum = 0, count = 0;
    for (int x = 0; x < p.width; ++x) {
        const uint8_t* px = p.At(x, y);
        if (px[0] > 200 && px[1] > 200 && px[2] > 200) {
            sum += x;
            ++count;
        }
    }
    return count == 0 ? -1 : static_cast<int>(sum / count);
}

std::string PatternMismatch(const RgbPicture& p, int tolerance) {
    if (p.width <= 0 || p.height <= 0) return "an empty picture";
    std::string why;
    for (const auto& b : kBlocks) {
        // Blocks are placed in tenths of the width and fifths of the height, so any picture size
        // works: at width 640, left 3 starts at column 192.
        const int x0 = p.width * b.left / 10, x1 = p.width * (b.left + b.width) / 10;
        const int y0 = p.height * b.top / 5, y1 = p.height * (b.top + b.height) / 5;
        // A quarter is cut from each side, keeping blurred edges out of the mean: of 128 columns
        // the middle 64 count.
        const int mx = (x1 - x0) / 4, my = (y1 - y0) / 4;
        const uint32_t mean = MeanColour(p, x0 + mx, y0 + my, x1 - mx, y1 - my);
        for (int shift : {16, 8, 0}) {
            if (std::abs(static_cast<int>(mean >> shift & 0xFF) - static_cast<int>(b.rgb >> shift & 0xFF)) > tolerance) {
                char line[96];
                std::snprintf(line, sizeof line, "%s is %06X, not %06X; ", b.name, mean, b.rgb);
                why += line;
                // One channel out of tolerance is enough; the message already shows the whole
                // colour.
                break;
            }
        }
    }
    if (SquareColumn(p) < 0) why += "no square on the band; ";
    return why;
}

}  // namespace velkaro::demo
