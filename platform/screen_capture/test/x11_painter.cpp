// Paints through xcb; every request is followed by a round trip in Sync, so a picture taken afterwards sees it.
#include "x11_painter.h"

#include <stdio.h>

#include <cstdlib>

namespace velkaro::testkit {

X11Painter::X11Painter(const std::string& display) {
    conn_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(conn_) != 0) {
        xcb_disconnect(conn_);
        conn_ = nullptr;
        return;
    }
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
}

X11Painter::~X11Painter() {
    if (conn_ != nullptr) xcb_disconnect(conn_);
}

void X11Painter::FillRoot(uint32_t rgb) {
    xcb_change_window_attributes(conn_, screen_->root, XCB_CW_BACK_PIXEL, &rgb);
    xcb_clear_area(conn_, 0, screen_->root, 0, 0, 0, 0);
    Sync();
}

uint32_t X11Painter::Window(int x, int y, int width, int height, uint32_t rgb) {
    const xcb_window_t window = xcb_generate_id(conn_);
    const uint32_t values[] = {rgb, 1};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window, screen_->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(conn_, window);
    Sync();
    return window;
}

void X11Painter::Destroy(uint32_t window) {
    xcb_destroy_window(conn_, window);
    Sync();
}

void X11Painter::Pointer(int x, int y) {
    xcb_warp_pointer(conn_, XCB_NONE, screen_->root, 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
    Sync();
}

void X11Painter::Sync() {
    xcb_flush(conn_);
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

std::vector<uint8_t> FfmpegGrab(const std::string& display, const std::string& pixelFormat) {
    const std::string command = "ffmpeg -loglevel error -f x11grab -draw_mouse 0 -i " + display +
                                " -frames:v 1 -pix_fmt " + pixelFormat + " -f rawvideo - 2>/dev/null";
    std::vector<uint8_t> grabbed;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return grabbed;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) grabbed.insert(grabbed.end(), buf, buf + n);
    if (pclose(pipe) != 0) grabbed.clear();
    return grabbed;
}

}  // namespace velkaro::testkit
