// velkaro-demo-painter: paints the demonstration's moving picture (demo_pattern.h) on the X display of DISPLAY
// until interrupted. Every part is a window whose background the server paints itself; only the square moves.
//   velkaro-demo-painter [--time-code]
// With --time-code it paints instead, for measuring the share, a busy desktop-like picture that scrolls sideways
// every 10 ms with the time code of time_code.h in its corner, renewed every 2 ms.
// Prints "painting WxH" once the picture is up.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "demo_pattern.h"
#include "testkit/time_code.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

xcb_window_t Window(xcb_connection_t* c, xcb_screen_t* s, int x, int y, int w, int h, uint32_t rgb) {
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {rgb, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, s->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    return window;
}

void Sync(xcb_connection_t* c) {
    xcb_flush(c);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// A desktop-like picture of w x h pixels (0x00RRGGBB): a gradient behind panels of many colours carrying lines
// of "text", the same on every run.
std::vector<uint32_t> BusyPicture(int w, int h) {
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<size_t>(y) * w + x] = static_cast<uint32_t>(40 + 80 * y / h) << 16 |
                                                static_cast<uint32_t>(60 + 60 * x / w) << 8 | 120u;
    uint32_t seed = 20240611;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    for (int panel = 0; panel < 60; ++panel) {
        const int pw = 80 + next(w / 3), ph = 60 + next(h / 3);
        const int px = next(w - pw), py = next(h - ph);
        const uint32_t colour = static_cast<uint32_t>(next(1 << 24));
        const uint32_t ink = (colour ^ 0xFFFFFFu) & 0xFFFFFFu;
        for (int y = py; y < py + ph; ++y) {
            uint32_t* row = &p[static_cast<size_t>(y) * w];
            // Lines of text: 9 of 14 rows inked in runs of word length.
            const bool textRow = (y - py) % 14 < 9 && y - py > 8;
            for (int x = px; x < px + pw; ++x) row[x] = textRow && ((x - px) / 7 + (y - py) / 14) % 5 != 0 &&
                                                                (x * 7 + y * 3) % 11 < 6
                                                            ? ink
                                                            : colour;
        }
    }
    return p;
}

// Uploads rows of a picture into a drawable in requests the server takes.
void PutPicture(xcb_connection_t* c, xcb_drawable_t target, xcb_gcontext_t gc, const std::vector<uint32_t>& p, int w,
                int h, int x) {
    const size_t maxBytes = static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4 - 64;
    const int rows = std::max(1, std::min(h, static_cast<int>(maxBytes / (static_cast<size_t>(w) * 4))));
    for (int y = 0; y < h; y += rows) {
        const int n = std::min(rows, h - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, target, gc, static_cast<uint16_t>(w), static_cast<uint16_t>(n),
                      static_cast<int16_t>(x), static_cast<int16_t>(y), 0, 24,
                      static_cast<uint32_t>(static_cast<size_t>(w) * n * 4),
                      reinterpret_cast<const uint8_t*>(&p[static_cast<size_t>(y) * w]));
    }
}

void Fill(xcb_connection_t* c, xcb_drawable_t target, xcb_gcontext_t gc, uint32_t rgb,
          const std::vector<xcb_rectangle_t>& rects) {
    if (rects.empty()) return;
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &rgb);
    xcb_poly_fill_rectangle(c, target, gc, static_cast<uint32_t>(rects.size()), rects.data());
}

xcb_rectangle_t Rect(int x, int y, int w, int h) {
    return {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
}

// The time-code picture on the root window until interrupted. The corner is drawn off screen and copied in one
// request, so a capture sees either the old code or the new one, never half of each.
int PaintTimeCode(xcb_connection_t* c, xcb_screen_t* s) {
    using velkaro::testkit::TimeCodeEdge;
    const int w = s->width_in_pixels, h = s->height_in_pixels;
    const int codeW = TimeCodeEdge(velkaro::testkit::kTimeCodeColumns, w);
    const int codeH = TimeCodeEdge(velkaro::testkit::kTimeCodeRows, w);
    const xcb_window_t root = s->root;
    const xcb_pixmap_t strip = xcb_generate_id(c), code = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, strip, root, static_cast<uint16_t>(2 * w), static_cast<uint16_t>(h));
    xcb_create_pixmap(c, 24, code, root, static_cast<uint16_t>(codeW), static_cast<uint16_t>(codeH));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t values[] = {0, 0};
    xcb_create_gc(c, gc, root, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
    // The picture twice side by side: any window of the screen's width into the strip is a seamless scroll.
    const std::vector<uint32_t> picture = BusyPicture(w, h);
    PutPicture(c, strip, gc, picture, w, h, 0);
    PutPicture(c, strip, gc, picture, w, h, w);
    Sync(c);

    using clock = std::chrono::steady_clock;
    constexpr auto kCodeEvery = std::chrono::milliseconds(2);
    constexpr int kScrollEveryMs = 10;
    constexpr int kPixelsPerSecond = 240;
    const auto t0 = clock::now();
    auto next = t0;
    long long lastScroll = -1;
    bool announced = false;
    while (g_stop == 0 && xcb_connection_has_error(c) == 0) {
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
        if (ms / kScrollEveryMs != lastScroll) {
            lastScroll = ms / kScrollEveryMs;
            const int offset = static_cast<int>(lastScroll * kScrollEveryMs * kPixelsPerSecond / 1000 % w);
            // Everything but the corner.
            xcb_copy_area(c, strip, root, gc, static_cast<int16_t>(offset + codeW), 0, static_cast<int16_t>(codeW), 0,
                          static_cast<uint16_t>(w - codeW), static_cast<uint16_t>(codeH));
            xcb_copy_area(c, strip, root, gc, static_cast<int16_t>(offset), static_cast<int16_t>(codeH), 0,
                          static_cast<int16_t>(codeH), static_cast<uint16_t>(w), static_cast<uint16_t>(h - codeH));
        }
        const uint32_t value = static_cast<uint32_t>(velkaro::testkit::MonotonicMicros());
        std::vector<xcb_rectangle_t> on;
        for (int row = 0; row < velkaro::testkit::kTimeCodeRows; ++row)
            for (int column = 0; column < velkaro::testkit::kTimeCodeColumns; ++column)
                if (velkaro::testkit::TimeCodeCellOn(value, column, row))
                    on.push_back(Rect(TimeCodeEdge(column, w), TimeCodeEdge(row, w),
                                      TimeCodeEdge(column + 1, w) - TimeCodeEdge(column, w),
                                      TimeCodeEdge(row + 1, w) - TimeCodeEdge(row, w)));
        Fill(c, code, gc, 0x000000, {Rect(0, 0, codeW, codeH)});
        Fill(c, code, gc, 0xFFFFFF, on);
        xcb_copy_area(c, code, root, gc, 0, 0, 0, 0, static_cast<uint16_t>(codeW), static_cast<uint16_t>(codeH));
        Sync(c);
        if (!announced) {
            std::printf("painting %dx%d\n", w, h);
            std::fflush(stdout);
            announced = true;
        }
        next += kCodeEvery;
        const auto now = clock::now();
        if (next < now) next = now;
        std::this_thread::sleep_until(next);
    }
    xcb_disconnect(c);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool timeCode = argc == 2 && std::strcmp(argv[1], "--time-code") == 0;
    if (argc > 2 || (argc == 2 && !timeCode)) {
        std::fprintf(stderr, "usage: velkaro-demo-painter [--time-code]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "velkaro-demo-painter: cannot open the display\n");
        xcb_disconnect(c);
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (timeCode) return PaintTimeCode(c, s);
    const int w = s->width_in_pixels, h = s->height_in_pixels;
    const uint32_t band = velkaro::demo::kBandRgb;
    xcb_change_window_attributes(c, s->root, XCB_CW_BACK_PIXEL, &band);
    xcb_clear_area(c, 0, s->root, 0, 0, 0, 0);
    for (const auto& b : velkaro::demo::kBlocks) {
        const int x0 = w * b.left / 10, x1 = w * (b.left + b.width) / 10;
        const int y0 = h * b.top / 5, y1 = h * (b.top + b.height) / 5;
        Window(c, s, x0, y0, x1 - x0, y1 - y0, b.rgb);
    }
    const int side = h / 5, top = h * 2 / 5;
    const xcb_window_t square = Window(c, s, 0, top, side, side, velkaro::demo::kSquareRgb);
    Sync(c);
    std::printf("painting %dx%d\n", w, h);
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    const int span = w - side, period = 2 * velkaro::demo::kCrossingMs;
    while (g_stop == 0 && xcb_connection_has_error(c) == 0) {
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - t0).count() % period;
        const long long along = ms < velkaro::demo::kCrossingMs ? ms : period - ms;
        const uint32_t x = static_cast<uint32_t>(span * along / velkaro::demo::kCrossingMs);
        xcb_configure_window(c, square, XCB_CONFIG_WINDOW_X, &x);
        Sync(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xcb_disconnect(c);
    return 0;
}
