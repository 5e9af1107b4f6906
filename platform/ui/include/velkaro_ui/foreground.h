#pragma once
// The class of the window the user works in: the X11 active window (the window manager's
// _NET_ACTIVE_WINDOW on the root window, else the input focus), the class part of its WM_CLASS (or of
// the nearest ancestor that has one), read through xcb on the display named by DISPLAY. This is the X
// server the user sees, whatever platform Qt itself runs on.
//
// In a Wayland session (WAYLAND_DISPLAY set) the compositor tells no client which window is active, so
// there is no foreground class; nor is there without an X display.
//
// Threads: any thread (each call opens its own connection).
#include "velkaro_ui/win_types.h"

namespace ui {

// Copies the foreground window's class into buffer (cut to size - 1 bytes, always terminated) and returns
// its length; 0 (buffer "") when there is no foreground window or class, no X display, a Wayland session,
// or a null buffer or size 0.
VELKARO_UI_API int GetForegroundClassNameA(char* buffer, int size);

}  // namespace ui
