#pragma once
// Shared inside the UI layer by the Win32 and the AppKit sides: what a window that marks the screen for the user
// alone, or a tool window, needs beyond its flags (overlay.cpp). GUI thread only.
class QWidget;

namespace ui::detail {

// Keeps a top-level window that no window manager stacks (override-redirect) above every other window: on X11 it
// goes back on top whenever another window of the display is mapped or restacked. Nothing elsewhere.
void KeepAbove(QWidget* w, bool on);
// KeepAbove for a window that no window manager stacks and that asks to stay on top (its Qt flags say both);
// off for any other. After each change of its flags.
void FollowStacking(QWidget* w);
// Leaves the window out of the screen capture's pictures (sc_keep_out), following its native window; undone
// with the widget.
void KeepOutOfCapture(QWidget* w, bool on);
bool KeptOutOfCapture(QWidget* w);
// Keeps a top-level window out of taskbars and pagers (_NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER, set each time
// it is shown), following its native window; undone with the widget. Nothing off X11.
void KeepOffTaskbar(QWidget* w, bool on);
bool KeptOffTaskbar(QWidget* w);
// Gives every window the toolkit makes from now on that is of the screen's visual the screen's default colormap,
// so that a picture of the screen read window by window shows each as the screen does. Once per application;
// nothing off X11.
void UseScreenColormaps();

}  // namespace ui::detail
