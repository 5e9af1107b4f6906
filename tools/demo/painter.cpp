// velkaro-demo-painter: paints the demonstration's moving picture (demo_pattern.h) on the X display of DISPLAY
// until interrupted. Every part is a window whose background the server paints itself; only the square moves.
// Prints "painting WxH" once the picture is up.
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "demo_pattern.h"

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

}  // namespace

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "velkaro-demo-painter: cannot open the display\n");
        xcb_disconnect(c);
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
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
