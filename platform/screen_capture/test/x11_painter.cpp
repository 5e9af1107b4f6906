// Paints through xcb; every request is followed by a round trip in Sync, so a picture taken afterwards sees it.
#include "x11_painter.h"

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

}  // namespace velkaro::testkit
