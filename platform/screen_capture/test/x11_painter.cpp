// Paints through xcb; every request is followed by a round trip in Sync, so a picture taken afterwards sees it.
#include "x11_painter.h"

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <stdio.h>

#include <cstdlib>

namespace velkaro::testkit {

// Paints test pictures on an X display over one xcb connection and reads back the cursor the
// server shows. The constructor opens conn_ and finds the first screen, and the painting methods
// then send requests for that screen's root or for window ids handed out here, ending in Sync. The
// other methods use conn_ and screen_ unchecked, so ok() has to be true first. Cursors are set
// through separate connections, because a cursor's fate depends on whether its maker is still
// connected. Makers that stay are kept in makers_ until the destructor closes them.
X11Painter::X11Painter(const std::string& display) : display_(display) {
    conn_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(conn_) != 0) {
        xcb_disconnect(conn_);
        conn_ = nullptr;
        return;
    }
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
}

X11Painter::~X11Painter() {
    for (xcb_connection_t* maker : makers_) xcb_disconnect(maker);
    if (conn_ != nullptr) xcb_disconnect(conn_);
}

void X11Painter::FillRoot(uint32_t rgb) {
    xcb_change_window_attributes(conn_, screen_->root, XCB_CW_BACK_PIXEL, &rgb);
    // A new background pixel alone repaints nothing, so the clear makes it visible. Width and
    // height 0 extend the cleared area to the window's right and bottom edges.
    xcb_clear_area(conn_, 0, screen_->root, 0, 0, 0, 0);
    Sync();
}

uint32_t X11Painter::Window(int x, int y, int width, int height, uint32_t rgb) {
    const xcb_window_t window = xcb_generate_id(conn_);
    // The values must stand in the order of their mask bits: background pixel first, then
    // override-redirect. The 1 keeps a window manager from moving or framing the window, so it
    // appears exactly where asked.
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
    // The set operation replaces any earlier bounding shape, and unsorted ordering lets callers
    // list rectangles freely. An empty list leaves an empty shape, so nothing of the window shows
    // although it stays mapped.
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
    // The position is relative to parent. With no attributes given the child has no background, so
    // the server paints nothing of its own there and the picture stays as it was.
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, child, parent, 10, 10, 20, 20, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(conn_, child);
    Sync();
    return child;
}

void X11Painter::SetClass(uint32_t window, const std::string& cls) {
    // Both terminators belong to the property, so the length comes from the string and not from a
    // search for a NUL: "ab" gives 6 bytes.
    const std::string value = cls + '\0' + cls + '\0';
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(value.size()), value.data());
    Sync();
}

void X11Painter::Focus(uint32_t window) {
    // The window has to be viewable, or the server refuses the request. If it later stops being
    // viewable, the focus passes to its closest viewable ancestor.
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
    // No source window makes the move unconditional, and the root as destination makes x and y
    // absolute rather than relative to the present position.
    xcb_warp_pointer(conn_, XCB_NONE, screen_->root, 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
    Sync();
}

void X11Painter::RootCursor(uint16_t glyph, bool makerStays) {
    xcb_connection_t* maker = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(maker) != 0) {
        xcb_disconnect(maker);
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(maker)).data;
    static const char kFont[] = "cursor";
    const xcb_font_t font = xcb_generate_id(maker);
    xcb_open_font(maker, font, sizeof kFont - 1, kFont);
    const xcb_cursor_t cursor = xcb_generate_id(maker);
    // The font holds each shape followed by its mask, so glyph 68 is drawn with 69 as its mask.
    // The three zeros are the black foreground, the three 0xFFFF the white background.
    xcb_create_glyph_cursor(maker, cursor, font, font, glyph, static_cast<uint16_t>(glyph + 1), 0, 0, 0, 0xFFFF,
                            0xFFFF, 0xFFFF);
    xcb_change_window_attributes(maker, screen->root, XCB_CW_CURSOR, &cursor);
    // The root window still refers to the cursor, so giving up the id here does not take it off
    // the screen. This must come after the attribute change, which needs the id.
    xcb_free_cursor(maker, cursor);
    xcb_close_font(maker, font);
    // A window of the maker's, which goes with it: its end tells that the server has let the maker go.
    const xcb_window_t witness = xcb_generate_id(maker);
    xcb_create_window(maker, XCB_COPY_FROM_PARENT, witness, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // A round trip on the maker's own connection: conn_ may name the witness only once the server
    // has created it, and requests of two connections have no fixed order between them.
    std::free(xcb_get_input_focus_reply(maker, xcb_get_input_focus(maker), nullptr));
    if (makerStays) {
        makers_.push_back(maker);
        return;
    }
    const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // The event must be selected, and the selection carried out, before the maker disconnects.
    // Otherwise the witness could vanish unreported and the loop below would wait for good.
    xcb_change_window_attributes(conn_, witness, XCB_CW_EVENT_MASK, &structure);
    Sync();
    xcb_disconnect(maker);
    // Other events are read and dropped. A null event means that conn_ itself has failed, which
    // ends the wait too.
    while (xcb_generic_event_t* event = xcb_wait_for_event(conn_)) {
        const bool gone = (event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
                          reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == witness;
        std::free(event);
        if (gone) break;
    }
}

std::optional<X11Painter::Cursor> X11Painter::ShownCursor(int* error) {
    // XFixes wants a client to announce its version before any other request; the answer itself is
    // not needed.
    std::free(xcb_xfixes_query_version_reply(conn_, xcb_xfixes_query_version(conn_, 4, 0), nullptr));
    xcb_generic_error_t* e = nullptr;
    xcb_xfixes_get_cursor_image_reply_t* r =
        xcb_xfixes_get_cursor_image_reply(conn_, xcb_xfixes_get_cursor_image(conn_), &e);
    if (error != nullptr) *error = e != nullptr ? e->error_code : 0;
    std::free(e);
    if (r == nullptr) return std::nullopt;
    const uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(r);
    // The pixels lie inside the reply, so they are copied before it is freed.
    Cursor c{r->width, r->height, r->xhot, r->yhot, std::vector<uint32_t>(image, image + r->width * r->height),
             r->cursor_serial};
    std::free(r);
    return c;
}

std::optional<X11Painter::Cursor> X11Painter::ShownCursorOfAGoneMaker() {
    std::vector<xcb_connection_t*> places;
    int error = 0;
    std::optional<Cursor> shown = ShownCursor(&error);
    // Only an access error is worth another try. Each new connection stays open during the search,
    // since closing it would free its place for the next one to take again; 32 bounds the search.
    while (!shown && error == XCB_ACCESS && places.size() < 32) {
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        if (xcb_connection_has_error(c) != 0) {
            xcb_disconnect(c);
            break;
        }
        places.push_back(c);
        shown = ShownCursor(&error);
    }
    for (xcb_connection_t* c : places) xcb_disconnect(c);
    return shown;
}

void X11Painter::Sync() {
    xcb_flush(conn_);
    // The server handles one connection's requests in order, so this reply arrives only after all
    // earlier ones are done. Which window has the focus is of no interest.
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
    // A failed run may already have written part of a frame, so its bytes are dropped and callers
    // see either the whole output or nothing.
    if (pclose(pipe) != 0) grabbed.clear();
    return grabbed;
}

}  // namespace velkaro::testkit
