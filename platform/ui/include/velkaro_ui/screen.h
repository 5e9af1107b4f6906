#pragma once
// The primary screen and what a window drawn along its edges needs: the screen's size and place, the desktop
// window's rectangle, window regions (a window shows only inside its region), the tool-window style (no
// taskbar entry, no focus, no pointer), its place above the others and outside the screen capture, and a
// window painted in one colour. The primary screen is the monitor the screen capture shares (on X11 its primary
// monitor, from RandR; one monitor, the whole screen, without RandR; Qt's primary screen where there is no X11).
// When the screens change (a monitor added, removed, moved or made primary) every top-level window is posted
// WM_DISPLAYCHANGE.
//
// Threads: GUI thread only, except the region operations, which touch no window.
#include "velkaro_ui/win_types.h"

namespace ui {

// GetSystemMetrics indexes.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
// The primary screen's width (SM_CXSCREEN) or height (SM_CYSCREEN) in pixels, from Qt's primary screen;
// 0 without a screen, for a screen of size 0 or for another index.
VELKARO_UI_API int GetSystemMetrics(int index);

// SystemParametersInfoW actions.
constexpr UINT SPI_GETWORKAREA = 0x0030;
// SPI_GETWORKAREA: the primary screen's work area (the screen less panels and docks, QScreen's available
// geometry; the whole screen under SetScreenSizeOverride) into the RECT that param points to. FALSE for a
// null param, no screen or another action.
VELKARO_UI_API BOOL SystemParametersInfoW(UINT action, UINT unused, void* param, UINT unusedFlags);

// Monitors: each of Qt's screens (on X11 a RandR monitor). A handle names one until the screens change; a
// stale one is refused.
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
// MonitorFromWindow and MonitorFromPoint: what a window or a point on no monitor gives.
constexpr DWORD MONITOR_DEFAULTTONULL = 0x00000000;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 0x00000001;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 0x00000002;
constexpr DWORD MONITORINFOF_PRIMARY = 0x00000001;
struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;  // the monitor on the screen
    RECT rcWork;     // its work area: the monitor less the panels and docks on it (the EWMH work area's part of it)
    DWORD dwFlags;   // MONITORINFOF_PRIMARY for Qt's primary screen
};
// The monitor that holds most of the window (its centre for one that lies on none), by flags for a window on
// none; null for a handle that is not live, without a screen, or for MONITOR_DEFAULTTONULL and no monitor. A
// child window's is its top-level window's.
VELKARO_UI_API HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
// The monitor that holds the point, by flags for a point on none (the nearest is the one whose edge is closest).
VELKARO_UI_API HMONITOR MonitorFromPoint(POINT point, DWORD flags);
// The monitor's rectangle and work area; FALSE (info untouched) for a null info, a cbSize below the record's
// size or a handle that no longer names a monitor. Under SetScreenSizeOverride the primary monitor is that size
// at 0, 0, its work area the whole of it.
VELKARO_UI_API BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
// The work area of the monitor that holds most of the window (MONITOR_DEFAULTTONEAREST): what a menu or a
// dialog of that window is kept inside. FALSE (rect zeroed) as MonitorFromWindow.
VELKARO_UI_API BOOL GetWorkAreaOfWindow(HWND hwnd, RECT* rect);
// The work area of the monitor nearest the point (a menu popped up there).
VELKARO_UI_API BOOL GetWorkAreaAtPoint(POINT point, RECT* rect);

// Whether enough of a window's title bar, of that width with its top-left corner at (x, y), lies on one of the
// screens for the user to grab it: a place kept from a screen that has gone since is not one to open a window at.
VELKARO_UI_API bool TitleBarReachable(int x, int y, int width);

// The desktop window: a handle no window of the table has; GetClientRect gives the primary screen.
VELKARO_UI_API HWND GetDesktopWindow();
// The window's client rectangle: {0, 0, width, height} of a live window or of the primary screen for the
// desktop window. FALSE (rect zeroed) for another handle, a null rect or no screen.
VELKARO_UI_API BOOL GetClientRect(HWND hwnd, RECT* rect);
// The window's rectangle on the screen: the primary screen's for the desktop window (which need not start at 0, 0:
// another monitor may lie left of or above it), CWnd::GetWindowRect for a live window. FALSE (rect zeroed) for
// another handle, a null rect or no screen.
VELKARO_UI_API BOOL GetWindowRect(HWND hwnd, RECT* rect);

// Posted to every top-level window when the screens change: wParam the bits per pixel (24), lParam the primary
// screen's width in its low word and its height in its high word.
constexpr UINT WM_DISPLAYCHANGE = 0x007E;

// Regions: handles of heap records, freed by DeleteRgn unless SetWindowRgn took them.
struct HRGN__;
using HRGN = HRGN__*;
// CombineRgn modes and results.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
// A rectangle [left, right) x [top, bottom); an inverted one is empty. Never null.
VELKARO_UI_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
// dest = a <mode> b (a and b may be dest). ERROR for a null region or an unknown mode, else the kind of
// the result (NULLREGION, SIMPLEREGION for one rectangle, COMPLEXREGION).
VELKARO_UI_API int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
// Frees a region the caller still owns; FALSE for null.
VELKARO_UI_API BOOL DeleteRgn(HRGN region);
// Whether the point lies in the region (false for null).
VELKARO_UI_API bool PtInRegion(HRGN region, int x, int y);
// Makes the region the window's shape (QWidget::setMask): only its pixels are shown and take the mouse
// (none for an empty region).
// On success the window owns the region (do not free it); null gives back the whole window. FALSE for a
// handle that is not live (the region stays the caller's).
VELKARO_UI_API BOOL SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
// The window's region (within the window) as a new region the caller frees, or null when it has none
// (or is not live).
VELKARO_UI_API HRGN GetWindowRgnCopy(HWND hwnd);

// Extended styles.
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
// Changes a top-level window's extended style: WS_EX_TOOLWINDOW makes it a frameless tool window with no
// taskbar entry (Qt::Tool); WS_EX_TOPMOST as SetWindowPos with HWND_TOPMOST; WS_EX_NOACTIVATE: it never takes
// the keyboard focus, not even when shown or clicked; WS_EX_TRANSPARENT: the pointer goes through it to what
// lies beneath (an empty input shape), and as nothing of it can be clicked, moved or closed it is no window
// manager's (override-redirect) and never takes the focus either; such a window with WS_EX_TOPMOST goes back
// above every other window whenever another is shown or raised. A visible window stays visible. FALSE for a
// handle that is not live, a child window or another bit.
VELKARO_UI_API BOOL ModifyStyleEx(HWND hwnd, DWORD remove, DWORD add);
// The extended style bits above that the window has now (0 for a handle that is not live).
VELKARO_UI_API DWORD GetStyleEx(HWND hwnd);

// Display affinities.
constexpr DWORD WDA_NONE = 0x00000000;
constexpr DWORD WDA_MONITOR = 0x00000001;
constexpr DWORD WDA_EXCLUDEFROMCAPTURE = 0x00000011;
// WDA_EXCLUDEFROMCAPTURE leaves a top-level window out of the pictures the screen capture takes of this
// process's display (libscreen_capture paints over it with the pixels beside it, sc_keep_out), WDA_NONE lets it
// in again. FALSE for a handle that is not live, a child window, or WDA_MONITOR and other values (not
// supported: nothing is changed).
VELKARO_UI_API BOOL SetWindowDisplayAffinity(HWND hwnd, DWORD affinity);
// The window's affinity into *affinity; FALSE for a handle that is not live or a null affinity.
VELKARO_UI_API BOOL GetWindowDisplayAffinity(HWND hwnd, DWORD* affinity);

// Colours as 0x00BBGGRR.
using COLORREF = DWORD;
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
// Paints the window's whole area in the colour from now on (its background, as a paint handler filling
// the client area with a solid brush would). FALSE for a handle that is not live.
VELKARO_UI_API BOOL FillWindow(HWND hwnd, COLORREF colour);

// ---- Seen by the test support

// Makes GetSystemMetrics and the desktop window answer this primary-screen size (at 0, 0) instead of the
// screen's (a resolution change, a screen of size 0); a negative width gives the real screen back. Any thread.
VELKARO_UI_API void SetScreenSizeOverride(int cx, int cy);

}  // namespace ui
