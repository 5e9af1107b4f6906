#pragma once
// A test client that paints known colours on an X display: the root window's background and solid
// override-redirect windows, and moves the pointer.
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velkaro::testkit {

class X11Painter {
public:
    explicit X11Painter(const std::string& display);
    ~X11Painter();
    X11Painter(const X11Painter&) = delete;
    X11Painter& operator=(const X11Painter&) = delete;

    bool ok() const { return conn_ != nullptr; }
    // Paints the whole root window in 0xRRGGBB.
    void FillRoot(uint32_t rgb);
    // A mapped window of that place, size and colour, drawn above the others; its id.
    uint32_t Window(int x, int y, int width, int height, uint32_t rgb);
    void Destroy(uint32_t window);
    // Only these rectangles of the window show (its bounding shape), each {x, y, width, height} in the window.
    void Shape(uint32_t window, const std::vector<std::array<int, 4>>& rectangles);
    void Map(uint32_t window);
    void Unmap(uint32_t window);
    // Puts the window above its siblings.
    void Raise(uint32_t window);
    // A mapped child window inside parent (10, 10, 20 x 20, no colour of its own); its id.
    uint32_t Child(uint32_t parent);
    // Sets the window's WM_CLASS to "<cls>\0<cls>\0" (the instance and the class).
    void SetClass(uint32_t window, const std::string& cls);
    // Gives the input focus to window; 0 gives it to none.
    void Focus(uint32_t window);
    // Sets the root window's _NET_ACTIVE_WINDOW to window, as a window manager would; 0 removes it.
    void SetActive(uint32_t window);
    // Moves the pointer to (x, y) of the screen.
    void Pointer(int x, int y);
    // Waits until the server has carried out everything asked so far.
    void Sync();

    // A cursor of the X cursor font (glyph, with the glyph after it as its mask, black on white, as
    // XCreateFontCursor makes it) made by a client of its own and set on the root window. With makerStays the
    // client stays connected until the painter goes, as a program's does; otherwise it disconnects at once, as
    // `xsetroot -cursor_name` does.
    void RootCursor(uint16_t glyph, bool makerStays);
    // The current cursor as XFixes tells it: premultiplied ARGB rows and its hot spot; nullopt when the server
    // refuses it, with the X error code in *error.
    struct Cursor {
        int width = 0, height = 0, xhot = 0, yhot = 0;
        std::vector<uint32_t> argb;
        uint32_t serial = 0;  // the server's number of the cursor image (0: none, between two images)
    };
    std::optional<Cursor> ShownCursor(int* error);
    // The same for a cursor whose maker has gone, which the server refuses while the maker's place among its
    // clients is empty: connections of the painter's own are made, one at a time, until one takes that place and
    // the image is given, then closed. nullopt when it is never given.
    std::optional<Cursor> ShownCursorOfAGoneMaker();

private:
    std::string display_;
    xcb_connection_t* conn_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    std::vector<xcb_connection_t*> makers_;
};

// ffmpeg's x11grab of the whole screen of display, without the cursor, as raw pixels of that ffmpeg pixel format
// (bgr0, bgr24, ...); empty when ffmpeg failed.
std::vector<uint8_t> FfmpegGrab(const std::string& display, const std::string& pixelFormat);

}  // namespace velkaro::testkit
