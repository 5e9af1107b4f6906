// The whole X screen read with GetImage (or by xwd) and written as PNG; a window's own picture; the screen's background painted; the pointer's image.
#include <png.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unordered_map>

#include "testkit/child.h"
#include "testkit/program.h"
#include "testkit/tempdir.h"
#include "testkit/user_road.h"
#include "x_connect.h"

namespace velkaro::testkit {

// Pixels lie row by row, three bytes each: at width 100, the point 2,1 starts at byte (1 * 100 +
// 2) * 3 = 306. The result is 0xRRGGBB. A point outside gives 0, the same as black, so a caller to
// whom that matters must check the bounds first.
uint32_t ScreenImage::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
}

// Counts the pixels of each colour and keeps the highest count on the way, so no second pass is
// needed. A picture without pixels gives 1, the share of a one-coloured one, which also avoids a
// division by zero.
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

// The tolerance holds for each channel by itself and is inclusive: for 0x102030 and a tolerance of
// 2, 0x122030 counts and 0x132030 does not. The parameter hides the member of the same name, hence
// this->rgb.
size_t ScreenImage::CountNear(uint32_t rgb, int tolerance) const {
    const int want[3] = {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF)};
    size_t count = 0;
    for (size_t i = 0; i + 2 < this->rgb.size(); i += 3) {
        bool near = true;
        for (int c = 0; c < 3; ++c) near = near && std::abs(static_cast<int>(this->rgb[i + c]) - want[c]) <= tolerance;
        count += near ? 1 : 0;
    }
    return count;
}

namespace {

// A rectangle of a drawable of the root's depth (24-bit colour in 32-bit pixels, what the tests' Xvfb gives) read
// with GetImage; empty when it cannot be read. The whole screen when drawable is 0.
ScreenImage GrabDrawable(const std::string& display, uint32_t drawable) {
    ScreenImage out;
    xcb_connection_t* conn = ConnectToDisplay(display);
    if (conn == nullptr) return out;
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    int bpp = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth) bpp = f.data->bits_per_pixel;
    }
    const xcb_drawable_t from = drawable != 0 ? drawable : screen->root;
    // The size comes from the server, so the request for the image below covers the drawable
    // exactly. For a window that has gone the reply is null and the picture stays empty.
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, from), nullptr);
    xcb_get_image_reply_t* r = nullptr;
    // Together these conditions fix the bytes of a pixel as blue, green, red and one unused. The
    // copying loop depends on that order; a display of another format gives an empty picture
    // instead of wrong colours.
    if (g && g->depth == 24 && screen->root_depth == 24 && bpp == 32 &&
        setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) {
        r = xcb_get_image_reply(conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, from, 0, 0, g->width, g->height, ~0u),
                                nullptr);
    }
    if (r) {
        const uint8_t* data = xcb_get_image_data(r);
        const size_t length = static_cast<size_t>(xcb_get_image_data_length(r));
        const size_t pixels = static_cast<size_t>(g->width) * g->height;
        // The sizes are set once the data is known to cover the pixels, so a width of 0 is how
        // callers see that nothing was read.
        if (length >= pixels * 4) {
            out.width = g->width;
            out.height = g->height;
            out.rgb.resize(pixels * 3);
            for (size_t i = 0; i < pixels; ++i) {
                // The least significant byte comes first: the pixel 0x00112233 lies in memory as
                // 33 22 11 00, so red is at offset 2.
                out.rgb[3 * i] = data[4 * i + 2];
                out.rgb[3 * i + 1] = data[4 * i + 1];
                out.rgb[3 * i + 2] = data[4 * i];
            }
        }
        // The caller owns an XCB reply and releases it with free, not delete. The pixel data lies
        // inside the reply, so this comes after the copying.
        std::free(r);
    }
    std::free(g);
    xcb_disconnect(conn);
    return out;
}

// The caller makes sure that four bytes follow at. The cast to uint8_t keeps a byte above 0x7F
// from being sign-extended into the upper bits. The bytes 00 00 01 02 give 258.
uint32_t Big32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// A colour channel of a true-colour pixel by its mask, in 8 bits.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
    // An empty mask has no set bit for the loop below to stop at.
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    const uint32_t max = mask >> shift;
    // Stretches a channel of fewer bits to 0..255. For the mask 0xF800 the shift is 11 and max is
    // 31: a value of 31 gives 255 and one of 16 gives 131.
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

ScreenImage GrabScreen(const std::string& display) { return GrabDrawable(display, 0); }

// Zero must be caught here, because GrabDrawable takes it for the whole screen.
ScreenImage GrabWindow(const std::string& display, uint32_t window) {
    return window != 0 ? GrabDrawable(display, window) : ScreenImage{};
}

// Decodes the bytes of an xwd file without trusting the sizes they state: the checks come before
// the loops and keep the loops' indexes inside the string. What fails them gives an empty picture.
ScreenImage ReadXwd(const std::string& bytes) {
    ScreenImage out;
    // The header: 25 big-endian 32-bit fields, then the window's name up to its size.
    if (bytes.size() < 100) return out;
    // The 100 bytes checked above cover the fields 0 to 24, and the highest one read here is 19.
    const auto field = [&](int i) { return Big32(bytes, static_cast<size_t>(i) * 4); };
    const uint32_t headerSize = field(0), version = field(1), format = field(2), width = field(4), height = field(5);
    const uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12), visualClass = field(13);
    const uint32_t red = field(14), green = field(15), blue = field(16), colours = field(19);
    // Version 7, a Z pixmap of 24 or 32 bits a pixel, true or direct colour.
    if (version != 7 || format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) || (visualClass != 4 && visualClass != 5))
        return out;
    // The pixels follow the header and the colour map, whose entries take 12 bytes each. A header
    // of 107 bytes with 256 colours puts them at 107 + 3072 = 3179.
    const size_t data = static_cast<size_t>(headerSize) + static_cast<size_t>(colours) * 12;
    const size_t bytesPerPixel = bitsPerPixel / 8;
    // A line may be padded beyond its pixels, so it may be longer than width * bytesPerPixel but
    // not shorter. The loops step by bytesPerLine for the same reason.
    if (width == 0 || height == 0 || bytesPerLine < width * bytesPerPixel ||
        bytes.size() < data + static_cast<size_t>(bytesPerLine) * height) {
        return out;
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = data + static_cast<size_t>(y) * bytesPerLine + x * bytesPerPixel;
            uint32_t pixel = 0;
            for (size_t b = 0; b < bytesPerPixel; ++b) {
                const uint32_t byte = static_cast<uint8_t>(bytes[at + b]);
                // Builds the number the masks apply to, whatever the file's byte order: the bytes
                // 33 22 11 00 give 0x00112233 when the order is 0, and 0x33221100 otherwise.
                pixel |= byteOrder == 0 ? byte << (8 * b) : byte << (8 * (bytesPerPixel - 1 - b));
            }
            uint8_t* rgb = &out.rgb[(static_cast<size_t>(y) * width + x) * 3];
            rgb[0] = Channel(pixel, red);
            rgb[1] = Channel(pixel, green);
            rgb[2] = Channel(pixel, blue);
        }
    }
    return out;
}

// Reads the screen through another program, so its result can be held against GrabScreen's. The
// picture is empty when xwd is not installed, no display is named or xwd does not end with 0.
ScreenImage GrabScreenWithXwd(const std::string& display, const std::string& folder) {
    const std::string xwd = findProgram("xwd");
    if (xwd.empty() || display.empty()) return {};
    const std::string file = folder + "/screen.xwd";
    Child child(xwd, {"-root", "-silent", "-display", display, "-out", file}, {});
    if (child.Wait(kRoadWaitMs) != 0) return {};
    ScreenImage out = ReadXwd(readFile(file));
    std::remove(file.c_str());
    return out;
}

// Compares the window's own picture with the part of the screen where it should be. An empty
// string means that at most allowed pixels differ; otherwise the text says what is wrong. Points
// of the rectangle beyond the screen read as 0 and so differ from whatever is not black.
std::string PictureDifference(const ScreenImage& screen, const ScreenRect& at, const ScreenImage& own,
                              size_t allowed) {
    if (screen.width <= 0 || own.width <= 0) return "no picture";
    if (own.width != at.w || own.height != at.h) return "the window's own picture is not of its size";
    size_t differ = 0;
    std::string first;
    for (int y = 0; y < at.h; ++y) {
        for (int x = 0; x < at.w; ++x) {
            const uint32_t a = screen.At(at.x + x, at.y + y), b = own.At(x, y);
            if (a == b) continue;
            // The first difference alone is put into words; the later ones are just counted.
            if (differ++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, " (the first at %d,%d of the window: %06X, not %06X)", x, y, a, b);
                first = text;
            }
        }
    }
    if (differ <= allowed) return "";
    return std::to_string(differ) + " of " + std::to_string(static_cast<size_t>(at.w) * at.h) + " pixels differ" + first;
}

// The image must hold width * height * 3 bytes, since the rows are handed to libpng as pointers
// into it. True means that the encoding finished and the file was closed without an error.
bool WritePng(const ScreenImage& image, const std::string& path) {
    if (image.width <= 0 || image.height <= 0) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Changed after setjmp: kept in memory for the jump back.
    volatile bool ok = false;
    // libpng reports an error by jumping back here with a value other than 0. The block is then
    // skipped, ok stays false, and the cleanup below runs as it does after a success.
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
    // fclose stands first so that the file is closed even when the encoding failed. It also writes
    // out what is still buffered, so a full disk can show here.
    return std::fclose(f) == 0 && ok;
}

// Paints the rest first and the areas after it in their order, so a later area covers an earlier
// one where they overlap. False means that the display could not be reached.
bool PaintBackground(const std::string& display, const std::vector<PaintedArea>& areas, uint32_t rest) {
    xcb_connection_t* conn = ConnectToDisplay(display);
    if (conn == nullptr) return false;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    // A picture of the whole screen as the root's background: the server keeps it when this client goes.
    const xcb_pixmap_t pixmap = xcb_generate_id(conn);
    xcb_create_pixmap(conn, screen->root_depth, pixmap, screen->root, screen->width_in_pixels, screen->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(conn);
    xcb_create_gc(conn, gc, pixmap, XCB_GC_FOREGROUND, &rest);
    const xcb_rectangle_t all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    xcb_poly_fill_rectangle(conn, pixmap, gc, 1, &all);
    for (const PaintedArea& a : areas) {
        const xcb_rectangle_t r{static_cast<int16_t>(a.x), static_cast<int16_t>(a.y), static_cast<uint16_t>(a.w),
                                static_cast<uint16_t>(a.h)};
        if (!a.checker) {
            xcb_change_gc(conn, gc, XCB_GC_FOREGROUND, &a.rgb);
            xcb_poly_fill_rectangle(conn, pixmap, gc, 1, &r);
            continue;
        }
        // A tile of 2 x 2 pixels, laid from the area's top-left.
        const xcb_pixmap_t tile = xcb_generate_id(conn);
        xcb_create_pixmap(conn, screen->root_depth, tile, screen->root, 2, 2);
        const xcb_gcontext_t tiled = xcb_generate_id(conn);
        xcb_create_gc(conn, tiled, tile, XCB_GC_FOREGROUND, &a.rgb);
        const xcb_rectangle_t whole{0, 0, 2, 2};
        // The tile is filled with rgb first, then the cells 1,0 and 0,1 take the other colour,
        // which leaves rgb at 0,0 and 1,1.
        xcb_poly_fill_rectangle(conn, tile, tiled, 1, &whole);
        xcb_change_gc(conn, tiled, XCB_GC_FOREGROUND, &a.other);
        const xcb_rectangle_t others[2] = {{1, 0, 1, 1}, {0, 1, 1, 1}};
        xcb_poly_fill_rectangle(conn, tile, tiled, 2, others);
        // The values must stand in the order of their mask bits, lowest first, whatever the order
        // of the names in the mask. With the origin at the area's corner, its first pixel has the
        // colour rgb even when x or y is odd.
        const uint32_t values[] = {XCB_FILL_STYLE_TILED, tile, static_cast<uint32_t>(a.x), static_cast<uint32_t>(a.y)};
        xcb_change_gc(conn, tiled, XCB_GC_FILL_STYLE | XCB_GC_TILE | XCB_GC_TILE_STIPPLE_ORIGIN_X |
                                       XCB_GC_TILE_STIPPLE_ORIGIN_Y, values);
        xcb_poly_fill_rectangle(conn, pixmap, tiled, 1, &r);
        xcb_free_gc(conn, tiled);
        xcb_free_pixmap(conn, tile);
    }
    xcb_change_window_attributes(conn, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    // Setting the background does not repaint what is on the screen; clearing does. A width and
    // height of 0 reach to the root's far edges.
    xcb_clear_area(conn, 1, screen->root, 0, 0, 0, 0);
    xcb_free_gc(conn, gc);
    xcb_free_pixmap(conn, pixmap);
    // A round trip: the server answers after it has handled the requests sent before, so the
    // background is in place when this function returns.
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    xcb_disconnect(conn);
    return true;
}

// Tells from the mean colour of a patch how a fine red and blue checker was scaled down. The patch
// must lie inside the picture, because points outside read as black and would darken the mean.
std::string FineColourFault(const ScreenImage& picture, const ScreenRect& patch, bool averaged) {
    if (patch.x < 0 || patch.y < 0 || patch.w <= 0 || patch.h <= 0 || patch.x + patch.w > picture.width ||
        patch.y + patch.h > picture.height)
        return "the picture does not hold the patch";
    double red = 0, green = 0, blue = 0;
    for (int y = patch.y; y < patch.y + patch.h; ++y) {
        for (int x = patch.x; x < patch.x + patch.w; ++x) {
            const uint32_t v = picture.At(x, y);
            red += v >> 16 & 0xFF;
            green += v >> 8 & 0xFF;
            blue += v & 0xFF;
        }
    }
    const double n = static_cast<double>(patch.w) * patch.h;
    red /= n;
    green /= n;
    blue /= n;
    // Averaged: red and blue alike (about 128 each); from one pixel: the red one's colour (blue near none).
    const bool ok = averaged ? std::abs(red - blue) < 40 && red > 80 : red - blue > 120;
    // An even red and blue checker averages about 128, 0, 128: the difference is 0 and red is
    // above 80. One red pixel gives 255, 0, 0, a difference of 255. The green limit turns down
    // white and grey, which have red and blue alike too.
    if (ok && green < 60) return "";
    char text[128];
    std::snprintf(text, sizeof text, "the checker shows red %.0f, green %.0f, blue %.0f (%s wanted)", red, green, blue,
                  averaged ? "each block's mean, purple" : "one pixel's, red");
    return text;
}

std::optional<PointerImage> PointerImageOf(const std::string& display) {
    xcb_connection_t* conn = ConnectToDisplay(display);
    if (conn == nullptr) return std::nullopt;
    std::optional<PointerImage> out;
    // A client has to state its XFIXES version before it uses the extension's other requests. The
    // reply itself is not needed.
    free(xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 4, 0), nullptr));
    // The server refuses the image of a cursor whose maker has gone while that maker's place among its clients is
    // empty: connections of the kit's own are made, one at a time, until one takes that place.
    std::vector<xcb_connection_t*> places;
    for (;;) {
        xcb_generic_error_t* error = nullptr;
        xcb_xfixes_get_cursor_image_reply_t* r =
            xcb_xfixes_get_cursor_image_reply(conn, xcb_xfixes_get_cursor_image(conn), &error);
        const bool refused = error != nullptr && error->error_code == XCB_ACCESS;
        free(error);
        if (r != nullptr) {
            const uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(r);
            const int length = xcb_xfixes_get_cursor_image_cursor_image_length(r);
            // The copy below reads width * height values, so a shorter reply leaves the result
            // empty.
            if (length >= r->width * r->height) {
                out = PointerImage{r->x, r->y, r->width, r->height, r->xhot, r->yhot,
                                   std::vector<uint32_t>(image, image + r->width * r->height)};
            }
            free(r);
            break;
        }
        // The connections stay open while the search goes on: a closed one would free its place
        // for the next to take again. An error other than the refusal, or 32 connections without
        // success, ends the search.
        xcb_connection_t* place = refused && places.size() < 32 ? ConnectToDisplay(display) : nullptr;
        if (place == nullptr) break;
        places.push_back(place);
    }
    for (xcb_connection_t* place : places) xcb_disconnect(place);
    xcb_disconnect(conn);
    return out;
}

}  // namespace velkaro::testkit
