#ifndef INPUT_INJECTION_INPUT_INJECTION_H
#define INPUT_INJECTION_INPUT_INJECTION_H
/* Synthetic input for the device layers' replay of the terminal's mouse, keyboard and touch: pointer, buttons,
 * wheel and keys through the X server's XTEST extension (X11 only), touch contacts through a uinput multitouch
 * device (only where /dev/uinput can be written).
 *
 * Keys come as a macOS virtual key code or a Windows virtual-key code; each is mapped to an X keysym and then to
 * the keycode the server's keyboard mapping gives that keysym (read at open). A display handle is used by one
 * thread at a time. */
#include <stdint.h>

#define INPUT_INJECTION_API __attribute__((visibility("default")))

#define II_OK 0
#define II_ERR_ARGUMENT 1   /* a null handle or output, a button outside 1..3, an unknown touch phase */
#define II_ERR_NO_DISPLAY 2 /* no X display could be opened */
#define II_ERR_NO_XTEST 3   /* the server lacks the XTEST extension */
#define II_ERR_NO_KEY 4     /* the key code has no keysym here, or the keyboard mapping has no keycode for it */
#define II_ERR_CONNECTION 5 /* the connection to the server broke */
#define II_ERR_NO_TOUCH 6   /* no touch device: /dev/uinput is missing or cannot be written */
#define II_ERR_TOUCH 7      /* the touch device refused an event (errno tells) */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ii_display ii_display;

/* Opens the X display of that name (null: $DISPLAY) and reads its keyboard and modifier mappings. Null when it
 * cannot be opened or lacks XTEST; then *error (when given) holds the reason. */
INPUT_INJECTION_API ii_display* ii_open(const char* name, int* error);
/* Closes the display. Null is ignored. */
INPUT_INJECTION_API void ii_close(ii_display* display);
/* The size of the display's screen in pixels. II_OK or II_ERR_ARGUMENT. */
INPUT_INJECTION_API int ii_screen_size(ii_display* display, uint32_t* width, uint32_t* height);
/* Moves the pointer to (x, y) in root-window pixels (the server keeps it on the screen). */
INPUT_INJECTION_API int ii_motion(ii_display* display, int32_t x, int32_t y);
/* Presses (down non-zero) or releases button 1 (left), 2 (middle) or 3 (right) where the pointer is. */
INPUT_INJECTION_API int ii_button(ii_display* display, int button, int down);
/* Turns the wheel where the pointer is: one click of button 4 (up, positive) or 5 (down, negative) per line;
 * horizontal lines with buttons 6 (positive) and 7 (negative). 0 lines send nothing. */
INPUT_INJECTION_API int ii_wheel_lines(ii_display* display, int32_t vertical, int32_t horizontal);
/* Turns the wheel by Windows wheel units: one line per whole 120 units (the remainder is dropped), positive up. */
INPUT_INJECTION_API int ii_wheel_units(ii_display* display, int32_t units);
/* Presses or releases the key of a macOS virtual key code (the ANSI layout's codes). II_ERR_NO_KEY when the code
 * has no key here. */
INPUT_INJECTION_API int ii_key_mac(ii_display* display, uint16_t code, int down);
/* Presses or releases the key of a Windows virtual-key code. II_ERR_NO_KEY when the code has no key here. */
INPUT_INJECTION_API int ii_key_win(ii_display* display, uint16_t vk, int down);
/* The X keycode the Windows virtual-key code maps to (0 when none): the stand-in for a scan code. */
INPUT_INJECTION_API uint32_t ii_keycode_win(ii_display* display, uint16_t vk);
/* Whether Num Lock is on (*on 1) or off (0), from the server's modifier state. */
INPUT_INJECTION_API int ii_numlock(ii_display* display, int* on);
/* Whether the pointer's button 1 (left), 2 or 3 is held (*down 1) or not (0). */
INPUT_INJECTION_API int ii_button_held(ii_display* display, int button, int* down);
/* Waits until the server has handled everything sent so far. */
INPUT_INJECTION_API int ii_sync(ii_display* display);

/* ---- Touch contacts (uinput) ---- */

typedef struct ii_touch ii_touch;

#define II_TOUCH_DOWN 0
#define II_TOUCH_MOVE 1
#define II_TOUCH_UP 2

/* Creates a direct-touch multitouch device whose axes span width × height pixels. Null when /dev/uinput is
 * missing or cannot be written (II_ERR_NO_TOUCH) or refuses the device (II_ERR_TOUCH); *error tells. */
INPUT_INJECTION_API ii_touch* ii_touch_open(uint32_t width, uint32_t height, int* error);
/* Removes the device. Null is ignored. */
INPUT_INJECTION_API void ii_touch_close(ii_touch* touch);
/* Sends one contact (slot 0 to 9) going down, moving or going up at (x, y) with a pressure of 0 to 65,535,
 * followed by a synchronisation report. II_OK, II_ERR_ARGUMENT or II_ERR_TOUCH (errno set). */
INPUT_INJECTION_API int ii_touch_contact(ii_touch* touch, int slot, int phase, int32_t x, int32_t y,
                                         int32_t pressure);

/* A short English text for a result code; never null. */
INPUT_INJECTION_API const char* ii_strerror(int code);

#ifdef __cplusplus
}
#endif

#endif
