// The whole X screen read with GetImage and written as PNG.
#include <png.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "testkit/user_road.h"
#include "x_connect.h"

namespace velkaro::testkit {

uint32_t ScreenImage::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
}

double ScreenImage::DominantShare() const {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (pixels == 0) return 1;
    std::unordered_map<uint32_t, size_t> counts;
    size_t most = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const uint32_t v = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
        most = std::max(most, ++counts[v]);
    }
    return static_cast<double>(most) / static_cast<double>(pixels);
}

ScreenImage GrabScreen(const std::string& display) {
    ScreenImage out;
    xcb_connection_t* conn = ConnectToDisplay(display);
    if (conn == nullptr) return out;
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    // Only 24-bit colour in 32-bit pixels (what the tests' Xvfb gives) is read.
    int bpp = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth) bpp = f.data->bits_per_pixel;
    }
    xcb_get_image_reply_t* r = nullptr;
    if (screen->root_depth == 24 && bpp == 32 && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) {
        r = xcb_get_image_reply(conn,
                                xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                              screen->width_in_pixels, screen->height_in_pixels, ~0u),
                                nullptr);
    }
    if (r) {
        const uint8_t* data = xcb_get_image_data(r);
        const size_t length = static_cast<size_t>(xcb_get_image_data_length(r));
        const size_t pixels = static_cast<size_t>(screen->width_in_pixels) * screen->height_in_pixels;
        if (length >= pixels * 4) {
            out.width = screen->width_in_pixels;
            out.height = screen->height_in_pixels;
            out.rgb.resize(pixels * 3);
            for (size_t i = 0; i < pixels; ++i) {
                out.rgb[3 * i] = data[4 * i + 2];
                out.rgb[3 * i + 1] = data[4 * i + 1];
                out.rgb[3 * i + 2] = data[4 * i];
            }
        }
        std::free(r);
    }
    xcb_disconnect(conn);
    return out;
}

bool WritePng(const ScreenImage& image, const std::string& path) {
    if (image.width <= 0 || image.height <= 0) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Changed after setjmp: kept in memory for the jump back.
    volatile bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < image.height; ++y) {
            png_write_row(png, image.rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width) * 3);
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(f) == 0 && ok;
}

}  // namespace velkaro::testkit
