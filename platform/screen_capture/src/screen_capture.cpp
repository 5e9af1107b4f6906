// Screen pictures over xcb: MIT-SHM into one reused segment when the server offers it, GetImage otherwise;
// the cursor from XFixes blended in on request; the primary monitor from RandR.
#include "screen_capture/screen_capture.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

struct sc_display {
    xcb_connection_t* conn = nullptr;
    xcb_screen_t* screen = nullptr;
    bool shm = false;
    bool xfixes = false;
    bool monitors = false;  // RandR 1.5: the server tells its monitors
    xcb_shm_seg_t seg = 0;
    int shmid = -1;
    uint8_t* shmaddr = nullptr;
    size_t shmsize = 0;
    std::vector<uint8_t> pixels;  // the picture handed out
    std::vector<uint8_t> cover;   // per pixel: 1 under a kept-out window, 2 once painted over
    std::vector<uint32_t> fill;   // the painted pixels whose neighbours are still to be painted
    std::string name;  // the display's name, for the connections that hold a gone cursor maker's place
    // The last cursor image the server gave, drawn again while it gives an empty one (between two images).
    uint32_t lastWidth = 0, lastHeight = 0, lastXhot = 0, lastYhot = 0;
    std::vector<uint32_t> last;
    // The cursor changed since its image was last refused (the server tells each change): only then is it worth
    // trying again to read it.
    bool cursorEvents = false;
    bool retryRefused = true;
    // Connections of our own, each in the place of a client that made a cursor and has gone (see DrawPointer).
    std::vector<xcb_connection_t*> holders;
    // The server's standard arrow, made on the first cursor whose image the server refuses.
    bool arrowMade = false;
    uint32_t arrowWidth = 0, arrowHeight = 0;
    int32_t arrowXhot = 0, arrowYhot = 0;
    std::vector<uint32_t> arrow;  // premultiplied ARGB; empty when the server could not draw it
};

namespace {

// The connect reads the authority file through libXau, whose file name lives in one static buffer: two connects at
// once (the capture thread and the media thread asking the screen's size) race on it.
xcb_connection_t* Connect(const char* name, int* screenNumber) {
    static std::mutex connecting;
    std::lock_guard<std::mutex> one(connecting);
    return xcb_connect(name, screenNumber);
}

xcb_connection_t* ConnectAgain(const sc_display* d) {
    xcb_connection_t* conn = Connect(d->name.empty() ? nullptr : d->name.c_str(), nullptr);
    if (conn != nullptr && xcb_connection_has_error(conn) == 0) return conn;
    if (conn != nullptr) xcb_disconnect(conn);
    return nullptr;
}

void DropSegment(sc_display* d) {
    if (d->shmaddr == nullptr) return;
    xcb_shm_detach(d->conn, d->seg);
    shmdt(d->shmaddr);
    d->shmaddr = nullptr;
    d->shmsize = 0;
}

// A segment of at least size bytes; false when none can be made (the caller falls back to GetImage).
bool EnsureSegment(sc_display* d, size_t size) {
    if (d->shmaddr != nullptr && d->shmsize >= size) return true;
    DropSegment(d);
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    d->seg = xcb_generate_id(d->conn);
    xcb_generic_error_t* error = xcb_request_check(d->conn, xcb_shm_attach_checked(d->conn, d->seg, id, 0));
    // Marked for removal at once: it goes away with the last detach, also when the process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error != nullptr) {
        std::free(error);
        shmdt(addr);
        return false;
    }
    d->shmaddr = static_cast<uint8_t*>(addr);
    d->shmsize = size;
    return true;
}

bool CheckScreen(xcb_connection_t* conn, xcb_screen_t* screen) {
    const xcb_setup_t* setup = xcb_get_setup(conn);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool bpp32 = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it))
        if (it.data->depth == screen->root_depth) bpp32 = it.data->bits_per_pixel == 32;
    if (!bpp32) return false;
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem > 0; xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem > 0; xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id != screen->root_visual) continue;
            return visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual.data->red_mask == 0xFF0000 &&
                   visual.data->green_mask == 0xFF00 && visual.data->blue_mask == 0xFF;
        }
    }
    return false;
}

// Blends the premultiplied ARGB cursor in at (x, y) of the picture, clipped.
void DrawCursor(uint8_t* pixels, uint32_t width, uint32_t height, int32_t x, int32_t y,
                const uint32_t* cursor, uint32_t cw, uint32_t ch) {
    for (uint32_t row = 0; row < ch; ++row) {
        const int64_t py = static_cast<int64_t>(y) + row;
        if (py < 0 || py >= height) continue;
        for (uint32_t col = 0; col < cw; ++col) {
            const int64_t px = static_cast<int64_t>(x) + col;
            if (px < 0 || px >= width) continue;
            const uint32_t argb = cursor[row * cw + col];
            const uint32_t alpha = argb >> 24;
            if (alpha == 0) continue;
            uint8_t* dst = &pixels[(static_cast<size_t>(py) * width + static_cast<size_t>(px)) * 4];
            for (int c = 0; c < 3; ++c) {
                const uint32_t src = (argb >> (8 * c)) & 0xFF;
                dst[c] = static_cast<uint8_t>(std::min<uint32_t>(255, src + (dst[c] * (255 - alpha) + 127) / 255));
            }
        }
    }
}

// The glyph ch of the open font drawn with its origin at (x, y) of a width × height picture: one flag per pixel.
std::vector<uint8_t> GlyphPixels(sc_display* d, xcb_font_t font, uint8_t ch, uint16_t width, uint16_t height,
                                 int16_t x, int16_t y) {
    std::vector<uint8_t> out;
    const xcb_pixmap_t pixmap = xcb_generate_id(d->conn);
    const xcb_gcontext_t gc = xcb_generate_id(d->conn);
    xcb_create_pixmap(d->conn, d->screen->root_depth, pixmap, d->screen->root, width, height);
    const uint32_t black[] = {0, font};
    xcb_create_gc(d->conn, gc, pixmap, XCB_GC_FOREGROUND | XCB_GC_FONT, black);
    const xcb_rectangle_t all{0, 0, width, height};
    xcb_poly_fill_rectangle(d->conn, pixmap, gc, 1, &all);
    const uint32_t white = 0xFFFFFF;
    xcb_change_gc(d->conn, gc, XCB_GC_FOREGROUND, &white);
    const uint8_t item[] = {1, 0, ch};  // one text item: one character, no shift
    xcb_poly_text_8(d->conn, pixmap, gc, x, y, sizeof item, item);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        d->conn, xcb_get_image(d->conn, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, width, height, ~0u), nullptr);
    if (reply != nullptr && static_cast<size_t>(xcb_get_image_data_length(reply)) >= size_t{width} * height * 4) {
        const uint8_t* data = xcb_get_image_data(reply);
        out.resize(size_t{width} * height);
        for (size_t i = 0; i < out.size(); ++i) out[i] = (data[i * 4] | data[i * 4 + 1] | data[i * 4 + 2]) != 0;
    }
    std::free(reply);
    xcb_free_gc(d->conn, gc);
    xcb_free_pixmap(d->conn, pixmap);
    return out;
}

// The server's standard arrow as `XCreateFontCursor` makes it: the shape glyph of its cursor font's left_ptr in
// black over its mask glyph in white, the hot spot at the glyph's origin, sized by the mask.
void MakeArrow(sc_display* d) {
    d->arrowMade = true;
    constexpr uint8_t kLeftPtr = 68, kLeftPtrMask = 69;
    static const char kFont[] = "cursor";
    const xcb_font_t font = xcb_generate_id(d->conn);
    xcb_generic_error_t* error =
        xcb_request_check(d->conn, xcb_open_font_checked(d->conn, font, sizeof kFont - 1, kFont));
    if (error != nullptr) {
        std::free(error);
        return;
    }
    const xcb_char2b_t mask{0, kLeftPtrMask};
    xcb_query_text_extents_reply_t* extents =
        xcb_query_text_extents_reply(d->conn, xcb_query_text_extents(d->conn, font, 1, &mask), nullptr);
    if (extents != nullptr) {
        // The mask's ink reaches from the origin left_side_bearing to the right and ascent up.
        const int32_t left = std::min<int32_t>(extents->overall_left, 0);
        const int32_t right = std::max<int32_t>(extents->overall_right, 0);
        const int32_t up = std::max<int32_t>(extents->overall_ascent, 0);
        const int32_t down = std::max<int32_t>(extents->overall_descent, 0);
        const auto width = static_cast<uint16_t>(right - left), height = static_cast<uint16_t>(up + down);
        const auto x = static_cast<int16_t>(-left), y = static_cast<int16_t>(up);
        if (width > 0 && height > 0 && width <= 64 && height <= 64) {
            const std::vector<uint8_t> shape = GlyphPixels(d, font, kLeftPtr, width, height, x, y);
            const std::vector<uint8_t> under = GlyphPixels(d, font, kLeftPtrMask, width, height, x, y);
            if (!shape.empty() && shape.size() == under.size()) {
                d->arrow.resize(shape.size());
                for (size_t i = 0; i < shape.size(); ++i)
                    d->arrow[i] = under[i] == 0 ? 0 : shape[i] != 0 ? 0xFF000000u : 0xFFFFFFFFu;
                d->arrowWidth = width;
                d->arrowHeight = height;
                d->arrowXhot = x;
                d->arrowYhot = y;
            }
        }
    }
    std::free(extents);
    xcb_close_font(d->conn, font);
}

constexpr size_t kMostHolders = 8;

// The server refuses the image of a cursor whose maker has disconnected as long as that maker's place among the
// server's clients stays empty (the SECURITY extension grants nothing of a client it cannot find), such as the
// root window's cursor `xsetroot -cursor_name` leaves, or an animated one's pictures. A new connection takes the
// lowest empty place: connections of our own are made one at a time until one takes the maker's and the image
// is given, and that one is kept while the display is open. The cursor's image then, null when none is given.
xcb_xfixes_get_cursor_image_reply_t* ImageOfAGoneMaker(sc_display* d) {
    std::vector<xcb_connection_t*> tried;
    xcb_xfixes_get_cursor_image_reply_t* cursor = nullptr;
    while (cursor == nullptr && tried.size() < kMostHolders) {
        xcb_connection_t* holder = ConnectAgain(d);
        if (holder == nullptr) break;
        tried.push_back(holder);
        xcb_generic_error_t* error = nullptr;
        cursor = xcb_xfixes_get_cursor_image_reply(d->conn, xcb_xfixes_get_cursor_image(d->conn), &error);
        const bool refused = error != nullptr && error->error_code == XCB_ACCESS;
        std::free(error);
        if (cursor == nullptr && !refused) break;
    }
    if (cursor != nullptr) {
        // The last one made holds the maker's place; the ones before it took other empty places.
        d->holders.push_back(tried.back());
        tried.pop_back();
        if (d->holders.size() > kMostHolders) {
            xcb_disconnect(d->holders.front());
            d->holders.erase(d->holders.begin());
        }
    }
    for (xcb_connection_t* c : tried) xcb_disconnect(c);
    return cursor;
}

// Whether the server told of a cursor change since the last call (its events are read and dropped).
bool CursorChanged(sc_display* d) {
    if (!d->cursorEvents) return true;
    bool changed = false;
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(d->conn, &xcb_xfixes_id);
    while (xcb_generic_event_t* e = xcb_poll_for_event(d->conn)) {
        if (fixes != nullptr && (e->response_type & 0x7F) == fixes->first_event + XCB_XFIXES_CURSOR_NOTIFY) changed = true;
        std::free(e);
    }
    return changed;
}

// Draws the current cursor at the pointer's place less its hot spot, origin (originX, originY) of the screen lying
// at the picture's top left corner: as the server shows it, also when its maker has gone (ImageOfAGoneMaker). An
// empty image of no cursor (serial 0), which the server gives between two pictures of an animated one, keeps the
// last image; the standard arrow stands in only when the server gives none, so that the room still sees where the
// pointer is.
void DrawPointer(sc_display* d, uint8_t* pixels, uint32_t width, uint32_t height, int32_t originX, int32_t originY) {
    if (CursorChanged(d)) d->retryRefused = true;
    xcb_generic_error_t* error = nullptr;
    xcb_xfixes_get_cursor_image_reply_t* cursor =
        xcb_xfixes_get_cursor_image_reply(d->conn, xcb_xfixes_get_cursor_image(d->conn), &error);
    bool refused = error != nullptr && error->error_code == XCB_ACCESS;
    std::free(error);
    if (cursor == nullptr && refused && d->retryRefused) {
        cursor = ImageOfAGoneMaker(d);
        // Not given even so: tried again once the cursor changes.
        d->retryRefused = cursor != nullptr;
    }
    if (cursor != nullptr) {
        const uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(cursor);
        const int count = xcb_xfixes_get_cursor_image_cursor_image_length(cursor);
        const size_t pixelsOf = size_t{cursor->width} * cursor->height;
        const bool shaped = image != nullptr && count >= static_cast<int>(pixelsOf);
        const bool empty = !shaped || std::all_of(image, image + pixelsOf, [](uint32_t p) { return p == 0; });
        if (shaped && !(empty && cursor->cursor_serial == 0)) {
            d->last.assign(image, image + pixelsOf);
            d->lastWidth = cursor->width;
            d->lastHeight = cursor->height;
            d->lastXhot = cursor->xhot;
            d->lastYhot = cursor->yhot;
        }
        if (!d->last.empty())
            DrawCursor(pixels, width, height, cursor->x - static_cast<int32_t>(d->lastXhot) - originX,
                       cursor->y - static_cast<int32_t>(d->lastYhot) - originY, d->last.data(), d->lastWidth,
                       d->lastHeight);
        std::free(cursor);
        return;
    }
    if (!refused) return;
    if (!d->arrowMade) MakeArrow(d);
    if (d->arrow.empty()) return;
    xcb_query_pointer_reply_t* pointer =
        xcb_query_pointer_reply(d->conn, xcb_query_pointer(d->conn, d->screen->root), nullptr);
    if (pointer != nullptr && pointer->same_screen != 0)
        DrawCursor(pixels, width, height, pointer->root_x - d->arrowXhot - originX,
                   pointer->root_y - d->arrowYhot - originY, d->arrow.data(), d->arrowWidth, d->arrowHeight);
    std::free(pointer);
}

std::mutex g_keptOutMutex;
std::vector<uint32_t> g_keptOut;

struct Area {
    int32_t x0, y0, x1, y1;  // x1, y1 excluded
};

// Where the kept-out windows that are viewable cover the drawable, in its coordinates. The requests of all the
// windows go out at once: one wait for the replies.
std::vector<Area> KeptOutAreas(sc_display* d, xcb_drawable_t drawable) {
    std::vector<uint32_t> windows;
    {
        std::lock_guard<std::mutex> guard(g_keptOutMutex);
        windows = g_keptOut;
    }
    std::vector<Area> out;
    if (windows.empty()) return out;
    struct Ask {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_translate_coordinates_cookie_t origin;
        xcb_shape_get_rectangles_cookie_t shape;
        xcb_get_geometry_cookie_t geometry;
    };
    std::vector<Ask> asks;
    for (uint32_t w : windows) {
        asks.push_back(Ask{xcb_get_window_attributes(d->conn, w), xcb_translate_coordinates(d->conn, w, drawable, 0, 0),
                           xcb_shape_get_rectangles(d->conn, w, XCB_SHAPE_SK_BOUNDING), xcb_get_geometry(d->conn, w)});
    }
    for (const Ask& a : asks) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(d->conn, a.attributes, nullptr);
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(d->conn, a.origin, nullptr);
        xcb_shape_get_rectangles_reply_t* shape = xcb_shape_get_rectangles_reply(d->conn, a.shape, nullptr);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(d->conn, a.geometry, nullptr);
        if (attributes != nullptr && origin != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            const int32_t ox = origin->dst_x, oy = origin->dst_y;
            if (shape != nullptr) {
                // The bounding region, relative to the window's origin (its whole box when it is not shaped).
                const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(shape);
                for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape); ++i)
                    out.push_back(Area{ox + r[i].x, oy + r[i].y, ox + r[i].x + r[i].width, oy + r[i].y + r[i].height});
            } else if (geometry != nullptr) {
                // A server without the shape extension: the window's box.
                const int32_t b = geometry->border_width;
                out.push_back(Area{ox - b, oy - b, ox + geometry->width + b, oy + geometry->height + b});
            }
        }
        std::free(attributes);
        std::free(origin);
        std::free(shape);
        std::free(geometry);
    }
    return out;
}

// Paints the pixels under the areas with the nearest pixels of the picture outside them: the covered pixels next
// to a free one take its colour, those next to them take theirs, and so on inwards, so that each covered pixel gets
// the colour of a free pixel at the fewest steps up, down, left or right. A strip along an edge repeats the pixels
// just inside it; a pixel's own column or row is never searched to its far end (a strip almost as long as the
// screen would get the colour of the one pixel beyond its end). Pixels that no free pixel reaches stay as they are.
void PaintOver(sc_display* d, uint8_t* pixels, uint32_t width, uint32_t height, const std::vector<Area>& areas) {
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    bool any = false;
    for (const Area& a : areas) any = any || (std::min(a.x1, w) > std::max(a.x0, 0) && std::min(a.y1, h) > std::max(a.y0, 0));
    if (!any) return;
    std::vector<uint8_t>& cover = d->cover;
    cover.assign(static_cast<size_t>(width) * height, 0);
    for (const Area& a : areas) {
        const int32_t x0 = std::max(a.x0, 0), x1 = std::min(a.x1, w), y0 = std::max(a.y0, 0), y1 = std::min(a.y1, h);
        for (int32_t y = y0; y < y1; ++y)
            if (x1 > x0) std::memset(&cover[static_cast<size_t>(y) * width + x0], 1, static_cast<size_t>(x1 - x0));
    }
    // The four neighbours of a pixel, or -1 off the picture.
    const auto neighbours = [&](size_t i, int64_t out[4]) {
        const int32_t x = static_cast<int32_t>(i % width), y = static_cast<int32_t>(i / width);
        out[0] = y > 0 ? static_cast<int64_t>(i - width) : -1;
        out[1] = y + 1 < h ? static_cast<int64_t>(i + width) : -1;
        out[2] = x > 0 ? static_cast<int64_t>(i - 1) : -1;
        out[3] = x + 1 < w ? static_cast<int64_t>(i + 1) : -1;
    };
    const auto take = [&](size_t to, size_t from) {
        std::memcpy(&pixels[to * 4], &pixels[from * 4], 4);
        cover[to] = 2;
    };
    std::vector<uint32_t>& next = d->fill;
    next.clear();
    for (const Area& a : areas) {
        const int32_t x0 = std::max(a.x0, 0), x1 = std::min(a.x1, w), y0 = std::max(a.y0, 0), y1 = std::min(a.y1, h);
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                const size_t i = static_cast<size_t>(y) * width + x;
                if (cover[i] != 1) continue;
                int64_t n[4];
                neighbours(i, n);
                for (const int64_t j : n) {
                    if (j >= 0 && cover[static_cast<size_t>(j)] == 0) {
                        take(i, static_cast<size_t>(j));
                        next.push_back(static_cast<uint32_t>(i));
                        break;
                    }
                }
            }
        }
    }
    // One step further in from each pixel painted so far, in the order they were painted.
    for (size_t k = 0; k < next.size(); ++k) {
        int64_t n[4];
        neighbours(next[k], n);
        for (const int64_t j : n) {
            if (j >= 0 && cover[static_cast<size_t>(j)] == 1) {
                take(static_cast<size_t>(j), next[k]);
                next.push_back(static_cast<uint32_t>(j));
            }
        }
    }
}

// A part of a drawable, in its coordinates.
struct Part {
    int32_t x, y;
    uint32_t width, height;
};

// The picture of part of drawable, whose origin lies at (originX, originY) of the screen: kept-out windows painted
// over, then the cursor drawn in on request.
int Capture(sc_display* d, xcb_drawable_t drawable, const Part& part, int32_t originX, int32_t originY,
            bool withCursor, sc_picture* out) {
    const uint32_t width = part.width, height = part.height;
    const size_t size = static_cast<size_t>(width) * height * 4;
    const auto x = static_cast<int16_t>(part.x), y = static_cast<int16_t>(part.y);
    const auto w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(height);

    // Through shared memory the picture stays in the segment (no copy); GetImage's reply is copied out.
    uint8_t* base = nullptr;
    if (d->shm && EnsureSegment(d, size)) {
        xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
            d->conn, xcb_shm_get_image(d->conn, drawable, x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, d->seg, 0),
            nullptr);
        if (reply != nullptr) {
            std::free(reply);
            base = d->shmaddr;
        }
    }
    if (base == nullptr) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            d->conn, xcb_get_image(d->conn, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, w, h, ~0u), nullptr);
        if (reply == nullptr) return SC_ERR_CAPTURE;
        const uint8_t* data = xcb_get_image_data(reply);
        const size_t length = static_cast<size_t>(xcb_get_image_data_length(reply));
        if (length < size) {
            std::free(reply);
            return SC_ERR_CAPTURE;
        }
        try {
            d->pixels.assign(data, data + size);
        } catch (const std::bad_alloc&) {
            std::free(reply);
            return SC_ERR_NO_MEMORY;
        }
        std::free(reply);
        base = d->pixels.data();
    }

    std::vector<Area> areas = KeptOutAreas(d, drawable);
    for (Area& a : areas) a = Area{a.x0 - part.x, a.y0 - part.y, a.x1 - part.x, a.y1 - part.y};
    PaintOver(d, base, width, height, areas);

    if (withCursor && d->xfixes) DrawPointer(d, base, width, height, originX, originY);
    out->pixels = base;
    out->width = width;
    out->height = height;
    out->stride = width * 4;
    return SC_OK;
}

}  // namespace

extern "C" {

void sc_keep_out(uint32_t window) {
    if (window == 0) return;
    std::lock_guard<std::mutex> guard(g_keptOutMutex);
    if (std::find(g_keptOut.begin(), g_keptOut.end(), window) == g_keptOut.end()) g_keptOut.push_back(window);
}

void sc_let_in(uint32_t window) {
    std::lock_guard<std::mutex> guard(g_keptOutMutex);
    g_keptOut.erase(std::remove(g_keptOut.begin(), g_keptOut.end(), window), g_keptOut.end());
}

int sc_is_kept_out(uint32_t window) {
    std::lock_guard<std::mutex> guard(g_keptOutMutex);
    return std::find(g_keptOut.begin(), g_keptOut.end(), window) != g_keptOut.end() ? 1 : 0;
}

sc_display* sc_open(const char* name, int* error) {
    int screenNumber = 0;
    xcb_connection_t* conn = Connect(name, &screenNumber);
    if (conn == nullptr || xcb_connection_has_error(conn) != 0) {
        if (conn != nullptr) xcb_disconnect(conn);
        if (error != nullptr) *error = SC_ERR_NO_DISPLAY;
        return nullptr;
    }
    xcb_screen_t* screen = nullptr;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i)
        if (i == screenNumber) screen = it.data;
    if (screen == nullptr || !CheckScreen(conn, screen)) {
        xcb_disconnect(conn);
        if (error != nullptr) *error = SC_ERR_NO_DISPLAY;
        return nullptr;
    }
    auto* d = new (std::nothrow) sc_display;
    if (d == nullptr) {
        xcb_disconnect(conn);
        if (error != nullptr) *error = SC_ERR_NO_MEMORY;
        return nullptr;
    }
    d->conn = conn;
    d->screen = screen;
    if (name != nullptr) {
        d->name = name;
    } else if (const char* env = std::getenv("DISPLAY")) {
        d->name = env;
    }
    const char* noShm = std::getenv("VELKARO_SCREEN_CAPTURE_NO_SHM");
    if (noShm == nullptr || *noShm == '\0') {
        xcb_shm_query_version_reply_t* shm = xcb_shm_query_version_reply(conn, xcb_shm_query_version(conn), nullptr);
        d->shm = shm != nullptr;
        std::free(shm);
    }
    xcb_xfixes_query_version_reply_t* fixes = xcb_xfixes_query_version_reply(
        conn, xcb_xfixes_query_version(conn, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr);
    d->xfixes = fixes != nullptr;
    // Told of each change of the cursor, so that one whose image was refused is tried again only when it changed.
    if (d->xfixes && fixes->major_version >= 2) {
        xcb_generic_error_t* refused = xcb_request_check(
            conn, xcb_xfixes_select_cursor_input_checked(conn, screen->root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR));
        d->cursorEvents = refused == nullptr;
        std::free(refused);
    }
    std::free(fixes);
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(conn, &xcb_randr_id);
    if (randr != nullptr && randr->present) {
        xcb_randr_query_version_reply_t* version =
            xcb_randr_query_version_reply(conn, xcb_randr_query_version(conn, 1, 5), nullptr);
        d->monitors = version != nullptr && (version->major_version > 1 || version->minor_version >= 5);
        std::free(version);
    }
    if (error != nullptr) *error = SC_OK;
    return d;
}

void sc_close(sc_display* display) {
    if (display == nullptr) return;
    DropSegment(display);
    for (xcb_connection_t* holder : display->holders) xcb_disconnect(holder);
    xcb_disconnect(display->conn);
    delete display;
}

int sc_screen_size(sc_display* display, uint32_t* width, uint32_t* height) {
    if (display == nullptr || width == nullptr || height == nullptr) return SC_ERR_ARGUMENT;
    *width = display->screen->width_in_pixels;
    *height = display->screen->height_in_pixels;
    return SC_OK;
}

int sc_uses_shm(sc_display* display) { return display != nullptr && display->shm ? 1 : 0; }

int sc_capture(sc_display* d, uint32_t window, int withCursor, sc_picture* out) {
    if (d == nullptr || out == nullptr) return SC_ERR_ARGUMENT;
    const xcb_drawable_t drawable = window == 0 ? d->screen->root : window;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(d->conn, xcb_get_geometry(d->conn, drawable), nullptr);
    if (geometry == nullptr) return SC_ERR_NO_WINDOW;
    const uint32_t width = geometry->width;
    const uint32_t height = geometry->height;
    const bool sameRoot = geometry->root == d->screen->root;
    std::free(geometry);
    if (!sameRoot) return SC_ERR_NO_WINDOW;

    // The window's place on the screen, for the cursor.
    int32_t originX = 0;
    int32_t originY = 0;
    if (window != 0 && withCursor) {
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            d->conn, xcb_translate_coordinates(d->conn, drawable, d->screen->root, 0, 0), nullptr);
        if (at == nullptr) return SC_ERR_NO_WINDOW;
        originX = at->dst_x;
        originY = at->dst_y;
        std::free(at);
    }
    return Capture(d, drawable, Part{0, 0, width, height}, originX, originY, withCursor != 0, out);
}

int sc_primary_monitor(sc_display* d, sc_rect* out) {
    if (d == nullptr || out == nullptr) return SC_ERR_ARGUMENT;
    const int32_t screenWidth = d->screen->width_in_pixels, screenHeight = d->screen->height_in_pixels;
    *out = sc_rect{0, 0, static_cast<uint32_t>(screenWidth), static_cast<uint32_t>(screenHeight)};
    if (!d->monitors) return SC_OK;
    xcb_randr_get_monitors_reply_t* reply =
        xcb_randr_get_monitors_reply(d->conn, xcb_randr_get_monitors(d->conn, d->screen->root, 1), nullptr);
    if (reply == nullptr) return SC_OK;
    const xcb_randr_monitor_info_t* chosen = nullptr;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
        if (chosen == nullptr || (it.data->primary && !chosen->primary)) chosen = it.data;
    }
    if (chosen != nullptr) {
        // Within the screen: a picture never reaches beyond the root window.
        const int32_t x0 = std::max<int32_t>(chosen->x, 0), y0 = std::max<int32_t>(chosen->y, 0);
        const int32_t x1 = std::min<int32_t>(chosen->x + chosen->width, screenWidth);
        const int32_t y1 = std::min<int32_t>(chosen->y + chosen->height, screenHeight);
        if (x1 > x0 && y1 > y0)
            *out = sc_rect{x0, y0, static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)};
    }
    std::free(reply);
    return SC_OK;
}

int sc_capture_area(sc_display* d, const sc_rect* area, int withCursor, sc_picture* out) {
    if (d == nullptr || area == nullptr || out == nullptr) return SC_ERR_ARGUMENT;
    const int64_t x1 = static_cast<int64_t>(area->x) + area->width, y1 = static_cast<int64_t>(area->y) + area->height;
    if (area->x < 0 || area->y < 0 || area->width == 0 || area->height == 0 || x1 > d->screen->width_in_pixels ||
        y1 > d->screen->height_in_pixels)
        return SC_ERR_ARGUMENT;
    return Capture(d, d->screen->root, Part{area->x, area->y, area->width, area->height}, area->x, area->y,
                   withCursor != 0, out);
}

const char* sc_strerror(int code) {
    switch (code) {
    case SC_OK: return "success";
    case SC_ERR_ARGUMENT: return "null handle or output";
    case SC_ERR_NO_DISPLAY: return "no X display with a 32-bit true-colour screen";
    case SC_ERR_NO_WINDOW: return "no such window on this screen";
    case SC_ERR_CAPTURE: return "the X server refused the picture";
    case SC_ERR_NO_MEMORY: return "out of memory";
    default: return "unknown result";
    }
}

}  // extern "C"
