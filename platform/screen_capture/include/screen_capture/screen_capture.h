#ifndef SCREEN_CAPTURE_SCREEN_CAPTURE_H
#define SCREEN_CAPTURE_SCREEN_CAPTURE_H
/* Pictures of the screen for the device layers, over X11: the root window, a part of it (the primary monitor) or
 * one window as rows of 4-byte pixels in blue, green, red, unused order, optionally with the mouse cursor drawn in. MIT-SHM is used when the
 * server offers it (one shared segment, reused while it is large enough), plain GetImage otherwise. X11 only:
 * without an X server (or on Wayland without X) the display cannot be opened.
 *
 * A display handle is used by one thread at a time. */
#include <stddef.h>
#include <stdint.h>

#define SCREEN_CAPTURE_API __attribute__((visibility("default")))

#define SC_OK 0
#define SC_ERR_ARGUMENT 1   /* a null handle or output */
#define SC_ERR_NO_DISPLAY 2 /* no X display could be opened, or it is not a 24/32-bit true-colour screen */
#define SC_ERR_NO_WINDOW 3  /* the window does not exist (or is not on this screen) */
#define SC_ERR_CAPTURE 4    /* the server refused the picture (for example a window that is not viewable) */
#define SC_ERR_NO_MEMORY 5

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sc_display sc_display;

/* One picture: width × height pixels, rows stride bytes apart (stride = width × 4), blue, green, red, unused.
 * The pixels belong to the display handle and stay valid until its next capture or its close. */
typedef struct sc_picture {
    const uint8_t* pixels;
    uint32_t width;
    uint32_t height;
    uint32_t stride;
} sc_picture;

/* A part of the screen in pixels of the root window: x, y its top left corner. */
typedef struct sc_rect {
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
} sc_rect;

/* Opens the X display of that name (null: $DISPLAY). Null when none can be opened or its screen is not
 * true colour with 32-bit pixels; then *error (when given) holds the reason. */
SCREEN_CAPTURE_API sc_display* sc_open(const char* name, int* error);
/* Closes the display and frees its shared segment and buffers. Null is ignored. */
SCREEN_CAPTURE_API void sc_close(sc_display* display);
/* The size of the display's screen (its root window). SC_OK or SC_ERR_ARGUMENT. */
SCREEN_CAPTURE_API int sc_screen_size(sc_display* display, uint32_t* width, uint32_t* height);
/* Takes the picture of the window (0: the root window, the whole screen) at its current size; with withCursor
 * set, the cursor image (premultiplied ARGB from XFixes) is blended in at the pointer position minus its hot
 * spot, clipped to the picture, as the server shows it. The server gives the image of a cursor whose maker has gone
 * (such as the root window's cursor that `xsetroot -cursor_name` leaves) only to a client in the maker's empty place
 * among its clients: the display opens connections of its own until one takes it and keeps it (at most eight) until
 * it is closed; where none can, the server's standard arrow (left_ptr of its cursor font) is drawn at the pointer
 * instead. An empty image of no cursor, which the server gives between two pictures of an animated one, keeps the
 * last image drawn. SC_OK, or one of the errors above; out is untouched on failure. */
SCREEN_CAPTURE_API int sc_capture(sc_display* display, uint32_t window, int withCursor, sc_picture* out);
/* The primary monitor: of the monitors the X server tells (RandR 1.5) the one marked primary, else the first; the
 * whole screen where the server tells none (no RandR, or no monitor active). Within the screen. What the device
 * layers share and the programs' frame round the shared screen both ask this. SC_OK or SC_ERR_ARGUMENT. */
SCREEN_CAPTURE_API int sc_primary_monitor(sc_display* display, sc_rect* out);
/* Takes the picture of that part of the screen (out->width × out->height is its size), as sc_capture takes the root
 * window's: kept-out windows painted over with the part's own pixels, the cursor (with withCursor set) drawn in at
 * its place, clipped to the part. SC_ERR_ARGUMENT for a null argument or a part not wholly on the screen. */
SCREEN_CAPTURE_API int sc_capture_area(sc_display* display, const sc_rect* area, int withCursor, sc_picture* out);
/* Windows of this process that mark the screen for its user alone, such as a frame drawn round the shared screen,
 * and must not show in the pictures. X11 cannot leave a window out of a picture of the screen, so the capture
 * paints over them: where the bounding shape of a viewable kept-out window covers a picture, the picture gets the
 * nearest pixels of its own that no such window covers (a strip along the screen's edge repeats the pixels just
 * inside it; what lies under the window is never seen). A window that is not viewable, or no longer exists,
 * changes nothing. The list is the process's, for every display handle; the cursor is drawn after. Any thread.
 * sc_keep_out of a window already kept out, or sc_let_in of one that is not, does nothing; 0 is ignored. */
SCREEN_CAPTURE_API void sc_keep_out(uint32_t window);
/* Lets the window into the pictures again. */
SCREEN_CAPTURE_API void sc_let_in(uint32_t window);
/* Whether the window is kept out (1) or not (0). */
SCREEN_CAPTURE_API int sc_is_kept_out(uint32_t window);
/* Whether the display's pictures travel through MIT-SHM (1) or plain GetImage (0). */
SCREEN_CAPTURE_API int sc_uses_shm(sc_display* display);
/* A short English text for a result code; never null. */
SCREEN_CAPTURE_API const char* sc_strerror(int code);

#ifdef __cplusplus
}
#endif

#endif
