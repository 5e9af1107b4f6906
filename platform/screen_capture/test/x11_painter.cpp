// Paints through xcb; every request is followed by a round trip in Sync, so a picture taken afterwards sees it.
#include "x11_painter.h"

#include <xcb/shape.h>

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

void X11Painter::Shape(uint32_t window, const std::vector<std::array<int, 4>>& rectangles) {
    std::vector<xcb_rectangle_t> rects;
    for (const auto& r : rectangles) {
        rects.push_back(xcb_rectangle_t{static_cast<int16_t>(r[0]), static_cast<int16_t>(r[1]),
                                        static_cast<uint16_t>(r[2]), static_cast<uint16_t>(r[3])});
    }
    xcb_shape_rectangles(conn_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                         static_cast<uint32_t>(rects.size()), rects.data());
    Sync();
}

void X11Painter::Map(uint32_t window) {
    xcb_map_window(conn_, window);
    Sync();
}

void X11Painter::Raise(uint32_t window) {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(conn_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    Sync();
}

void X11Painter::Unmap(uint32_t window) {
    xcb_unmap_window(conn_, window);
    Sync();
}

void X11Painter::Destroy(uint32_t window) {
    xcb_destroy_window(conn_, window);
    Sync();
}

uint32_t X11Painter::Child(uint32_t parent) {
    const xcb_window_t child = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, child, parent, 10, 10, 20, 20, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(conn_, child);
    Sync();
    return child;
}

void X11Painter::SetClass(uint32_t window, const std::string& cls) {
    const std::string value = cls + '\0' + cls + '\0';
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(value.size()), value.data());
    Sync();
}

void X11Painter::Focus(uint32_t window) {
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    Sync();
}

void X11Painter::SetActive(uint32_t window) {
    static const char kName[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, sizeof kName - 1, kName), nullptr);
    if (atom == nullptr) return;
    if (window == 0) {
        xcb_delete_property(conn_, screen_->root, atom->atom);
    } else {
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, screen_->root, atom->atom, XCB_ATOM_WINDOW, 32, 1, &window);
    }
    std::free(atom);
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
