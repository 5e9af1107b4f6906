#pragma once
// The mouse beyond a window's own messages: the cursor position on the screen, hover and leave
// notifications for a top-level window, and a frameless window moved by dragging a part of it.
//
// Threads: GUI thread only.
#include <functional>

#include "velkaro_ui/view.h"
#include "velkaro_ui/win_types.h"

namespace ui {

// Sent, once per tracking request, when the cursor has rested inside the window for the hover time; lParam
// the point in client coordinates (MAKELPARAM).
constexpr UINT WM_MOUSEHOVER = 0x02A1;

// TrackMouseEvent flags.
constexpr DWORD TME_HOVER = 0x00000001;
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_CANCEL = 0x80000000;

struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};

// Asks for WM_MOUSEHOVER (TME_HOVER: posted once the cursor has stayed inside the window's rectangle for
// dwHoverTime milliseconds) and WM_MOUSELEAVE (TME_LEAVE: posted once the cursor leaves the window), each
// posted to the window once per request; TME_CANCEL drops the requests named. A new request replaces the
// earlier one. FALSE, nothing requested, for a null record or a handle that is not a live top-level window.
VELKARO_UI_API BOOL TrackMouseEvent(TRACKMOUSEEVENT* request);

// The cursor in screen coordinates (Qt's cursor); FALSE for a null point or no screen.
VELKARO_UI_API BOOL GetCursorPos(POINT* point);
// Moves the cursor to the screen point; FALSE without a screen.
VELKARO_UI_API BOOL SetCursorPos(int x, int y);

// Makes handle (a part of a frameless top-level window, its title bar) move the window when the user drags it with
// the left button: the window follows the pointer until the button comes up, and then ended runs. Presses its
// children take themselves (its buttons) never start a move; a press on a label of the window that lies over the
// handle (a title text beside the bar rather than in it) starts one as a press on the handle there does. FALSE for a null handle; the handle keeps the
// behaviour until it is destroyed (a second call replaces the first).
VELKARO_UI_API BOOL MoveWindowByDragging(QWidget* handle, std::function<void()> ended);

}  // namespace ui
