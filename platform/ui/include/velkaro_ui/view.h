#pragma once
// Owner-drawn windows: a device context over QPainter, a view window that turns Qt's paint, mouse, key,
// size and leave events into the window messages of its CWnd (sent at once, on the GUI thread), a real
// QScrollBar as its native vertical bar, and tool tips.
#include <string>

#include "velkaro_ui/cstring.h"
#include "velkaro_ui/gdi.h"
#include "velkaro_ui/window.h"

class QPainter;
class QScrollBar;

namespace ui {

using COLORREF = uint32_t;
// A colour as 0x00BBGGRR.
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// Messages of owner-drawn windows.
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_NCMOUSELEAVE = 0x02A2;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
// Mouse-message key flags (wParam).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
// Virtual keys.
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_DOWN = 0x28;
// System metrics of the vertical bar: width and arrow height.
constexpr int SM_CXVSCROLL_PX = 17;
constexpr int SM_CYVSCROLL_PX = 17;

// Point parameters: x in the low and y in the high 16 bits, both signed.
constexpr LPARAM MAKELPARAM(int x, int y) {
    return static_cast<LPARAM>(static_cast<uint32_t>((x & 0xFFFF) | ((y & 0xFFFF) << 16)));
}
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<int16_t>(l & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }

// A font by pixel size and weight; the family is the skin's ("DejaVu Sans" with a CJK fallback).
struct FontSpec {
    int pixelSize;
    bool bold;
};

// Text layout flags of CDC::DrawText.
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_VCENTER = 0x04;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_NOPREFIX = 0x800;

// A device context: drawing calls on a QPainter the caller owns.
class VELKARO_UI_API CDC {
public:
    explicit CDC(QPainter* painter) : painter_(painter) {}
    QPainter* painter() const { return painter_; }
    void FillSolidRect(const RECT& r, COLORREF colour);
    // A one-pixel line; dotted draws every other pixel.
    void DrawLine(int x0, int y0, int x1, int y1, COLORREF colour, bool dotted = false);
    // Text in the rectangle: single line, left aligned, optionally vertically centred and cut with "…".
    void DrawText(const std::wstring& text, const RECT& r, const FontSpec& font, COLORREF colour, UINT flags);
    // The image scaled into the rectangle; an image that did not load draws nothing.
    void DrawImage(const Image& image, int x, int y, int width, int height);

private:
    QPainter* painter_;
};

// An owner-drawn child window with an optional real vertical scroll bar at its right edge. Paint sends
// WM_PAINT with wParam the CDC* of an off-screen image that is then copied to the window; mouse, wheel,
// key, size and leave events are sent as their window messages with client coordinates; moves and leaves
// over the scroll bar are sent as WM_NCMOUSEMOVE (screen coordinates) and WM_NCMOUSELEAVE; scrolling the
// bar sends WM_VSCROLL.
class VELKARO_UI_API CView : public CWnd {
public:
    const char* GetRuntimeClassName() const override { return "CView"; }
    // Creates the window in parent's client area; FALSE when it exists or OnCreate refused.
    BOOL CreateView(CWnd* parent, const RECT& rect, bool vscroll);
    // The client rectangle (the window minus a visible scroll bar).
    void GetClientRect(RECT* rect) const;
    // The vertical bar: range, page, line step and position (clamped to 0 .. GetScrollLimit()). The bar shows
    // only while the range passes the page (there is something to scroll), and the client rectangle is the
    // whole window while it does not.
    void SetScrollRange(int minimum, int maximum);
    void SetScrollPage(int page);
    void SetScrollLine(int line);
    int GetScrollPos() const;
    void SetScrollPos(int pos);
    // The largest position: maximum - page, at least 0.
    int GetScrollLimit() const;
    int GetScrollPage() const;
    int GetScrollLine() const;
    bool HasVScroll() const;
    // The native bar (null without one).
    QScrollBar* GetScrollBar() const;
    // Schedules a repaint / repaints at once.
    void Invalidate(bool erase = true);
    void UpdateWindow();
    void SetFocus();
    // A tool tip with text at the client point / none.
    void ShowTip(const std::wstring& text, POINT at);
    void HideTip();
};

}  // namespace ui
