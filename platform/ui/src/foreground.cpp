// The foreground window's class through xcb: EWMH's active window, else the input focus.
#include "velkaro_ui/foreground.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "internal.h"

namespace ui {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The window manager's _NET_ACTIVE_WINDOW, or XCB_WINDOW_NONE when there is none (no window manager, or
// nothing active).
xcb_window_t ActiveWindow(xcb_connection_t* c, xcb_window_t root) {
    const xcb_atom_t active = detail::InternAtom(c, "_NET_ACTIVE_WINDOW", true);
    if (active == XCB_ATOM_NONE) return XCB_WINDOW_NONE;
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, active, XCB_ATOM_WINDOW, 0, 1), nullptr), &std::free);
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return XCB_WINDOW_NONE;
    return *static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
}

xcb_window_t FocusWindow(xcb_connection_t* c) {
    Reply<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    // None and PointerRoot name no window of a client.
    if (!r || r->focus == XCB_INPUT_FOCUS_POINTER_ROOT || r->focus == XCB_WINDOW_NONE) return XCB_WINDOW_NONE;
    return r->focus;
}

// WM_CLASS is "instance\0class\0": the class part, or "" when the window has none.
std::string ClassOf(xcb_connection_t* c, xcb_window_t w) {
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr),
        &std::free);
    if (!r || r->format != 8) return "";
    const char* value = static_cast<const char*>(xcb_get_property_value(r.get()));
    const size_t length = static_cast<size_t>(xcb_get_property_value_length(r.get()));
    const void* end = std::memchr(value, '\0', length);
    if (end == nullptr) return "";
    const size_t at = static_cast<size_t>(static_cast<const char*>(end) - value) + 1;
    if (at >= length) return "";
    return std::string(value + at, strnlen(value + at, length - at));
}

// The class of the window or of its nearest ancestor with one (focus often lies on an inner window).
std::string ClassUpwards(xcb_connection_t* c, xcb_window_t w, xcb_window_t root) {
    for (int depth = 0; w != XCB_WINDOW_NONE && w != root && depth < 32; ++depth) {
        std::string cls = ClassOf(c, w);
        if (!cls.empty()) return cls;
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr), &std::free);
        if (!tree) break;
        w = tree->parent;
    }
    return "";
}

std::string ForegroundClass() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0') return "";
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return "";
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display, &screenNumber);
    std::string cls;
    if (xcb_connection_has_error(c) == 0) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
        if (it.rem > 0) {
            const xcb_window_t root = it.data->root;
            xcb_window_t w = ActiveWindow(c, root);
            if (w == XCB_WINDOW_NONE) w = FocusWindow(c);
            cls = ClassUpwards(c, w, root);
        }
    }
    xcb_disconnect(c);
    return cls;
}

}  // namespace

int GetForegroundClassNameA(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    const std::string cls = ForegroundClass();
    const size_t n = std::min(cls.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, cls.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace ui
