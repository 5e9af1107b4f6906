// The primary screen, window regions, the tool style and one-colour windows of the UI layer, on the offscreen
// platform.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "velkaro_ui/desktop.h"
#include "velkaro_ui/screen.h"
#include "velkaro_ui/window.h"
#include "velkaro_ui_testing/ui_testing.h"

using namespace ui;

namespace {

// Checks the Win32-style screen, region and window calls of the UI layer on Qt's offscreen
// platform, reading results back through the layer's own getters and through the QWidget behind a
// window. The fixture starts the application before a test; afterwards it drops the faked screen
// size and drains the message queue, so that neither leaks into the next test. The window tests
// create a modeless dialog, keep its HWND, change the window step by step, then destroy it and
// call again with the stale handle, which must be refused. Steps within a test build on each
// other, so their order matters.
class VelkaroUiScreenTest : public ::testing::Test {
protected:
    void SetUp() override { ui::testing::App(); }
    void TearDown() override {
        // Negative values take the override away. Zero would not do, since a size of 0 is itself
        // an override that stands for no usable screen.
        SetScreenSizeOverride(-1, -1);
        PumpMessages();
    }
};

TEST_F(VelkaroUiScreenTest, ScreenSizeAndDesktopRectangle) {
    // The offscreen platform's own screen.
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYSCREEN), 0);
    struct Case {
        int cx, cy;
        BOOL rectOk;
    };
    // A size counts only when both sides are positive: 1280x0 must read as 0 by 0 in the metrics,
    // not as 1280 wide.
    const Case cases[] = {{1920, 1080, TRUE}, {1024, 768, TRUE}, {0, 0, FALSE}, {1280, 0, FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy));
        SetScreenSizeOverride(c.cx, c.cy);
        const bool sized = c.cx > 0 && c.cy > 0;
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), sized ? c.cx : 0);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), sized ? c.cy : 0);
        EXPECT_EQ(GetSystemMetrics(2), 0) << "another index";
        // The rectangle starts with ones so that the zeros expected below prove that the call
        // wrote it, even where it returns FALSE.
        RECT rc{1, 1, 1, 1};
        EXPECT_EQ(GetClientRect(GetDesktopWindow(), &rc), c.rectOk);
        EXPECT_EQ(rc.left, 0);
        EXPECT_EQ(rc.top, 0);
        EXPECT_EQ(rc.right, sized ? c.cx : 0);
        EXPECT_EQ(rc.bottom, sized ? c.cy : 0);
        // The desktop window's rectangle on the screen is the primary screen's, where it lies.
        RECT placed{1, 1, 1, 1};
        EXPECT_EQ(ui::GetWindowRect(GetDesktopWindow(), &placed), c.rectOk);
        EXPECT_EQ(placed.left, 0);
        EXPECT_EQ(placed.top, 0);
        EXPECT_EQ(placed.right, sized ? c.cx : 0);
        EXPECT_EQ(placed.bottom, sized ? c.cy : 0);
    }
    EXPECT_EQ(GetClientRect(GetDesktopWindow(), nullptr), FALSE);
    EXPECT_EQ(ui::GetWindowRect(GetDesktopWindow(), nullptr), FALSE);
    RECT rc{};
    // A made-up handle that belongs to no window has to be refused, not followed as a pointer.
    EXPECT_EQ(GetClientRect(reinterpret_cast<HWND>(static_cast<intptr_t>(0x7777)), &rc), FALSE);
    CWnd w;
    ASSERT_TRUE(w.Create(nullptr, 120, 80));
    EXPECT_EQ(GetClientRect(w.GetSafeHwnd(), &rc), TRUE);
    EXPECT_EQ(rc.right, 120);
    EXPECT_EQ(rc.bottom, 80);
    EXPECT_EQ(ui::GetWindowRect(reinterpret_cast<HWND>(static_cast<intptr_t>(0x7777)), &rc), FALSE);
    w.MoveWindow(30, 40, 120, 80);
    EXPECT_EQ(ui::GetWindowRect(w.GetSafeHwnd(), &rc), TRUE);
    RECT own{};
    w.GetWindowRect(&own);
    // The free function and the window's own method must agree on the left edge and the width; no
    // absolute position is assumed here.
    EXPECT_EQ(rc.left, own.left);
    EXPECT_EQ(rc.right - rc.left, own.right - own.left);
}

TEST_F(VelkaroUiScreenTest, RegionsCombine) {
    // Cutting the inner rectangle out of the outer one leaves a frame 3 pixels thick: 3..96 by
    // 3..46 is the hole in 0..99 by 0..49.
    HRGN band = CreateRectRgn(0, 0, 100, 50);
    HRGN inside = CreateRectRgn(3, 3, 97, 47);
    // The destination is also the first source, so the result must be worked out before the old
    // content is replaced. A frame cannot be one rectangle, hence COMPLEXREGION.
    EXPECT_EQ(CombineRgn(band, band, inside, RGN_DIFF), COMPLEXREGION);
    struct Point {
        int x, y;
        bool in;
    };
    // Right and bottom edges are exclusive. The hole ends at x = 97, so 96 is still hole and 97 is
    // frame again, while x = 100 is already outside the outer rectangle.
    const Point points[] = {{0, 0, true},    {2, 25, true},  {3, 25, false}, {96, 25, false}, {97, 25, true},
                            {99, 49, true},  {100, 25, false}, {50, 2, true}, {50, 3, false},  {50, 47, true},
                            {50, 46, false}, {50, 50, false}, {-1, 0, false}};
    for (const Point& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(PtInRegion(band, p.x, p.y), p.in);
    }
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(out, inside, inside, RGN_DIFF), NULLREGION);
    EXPECT_EQ(CombineRgn(out, band, inside, RGN_AND), NULLREGION);
    // Frame and hole together make up the full 100 by 50 rectangle again, and the result must be
    // reported as one simple rectangle, not as the pieces it came from.
    EXPECT_EQ(CombineRgn(out, band, inside, RGN_OR), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(out, 50, 25));
    // Here the destination is the second source. The full rectangle XOR the frame leaves just the
    // hole, so (50, 25) is in and (0, 0) is out.
    EXPECT_EQ(CombineRgn(out, band, out, RGN_XOR), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(out, 50, 25));
    EXPECT_FALSE(PtInRegion(out, 0, 0));
    EXPECT_EQ(CombineRgn(out, band, inside, 9), ERROR);
    EXPECT_EQ(CombineRgn(nullptr, band, inside, RGN_OR), ERROR);
    EXPECT_EQ(CombineRgn(out, nullptr, inside, RGN_OR), ERROR);
    HRGN inverted = CreateRectRgn(10, 10, 5, 5);
    // Swapped corners are not put in order: 7 lies between 5 and 10, yet the region holds no such
    // point.
    EXPECT_FALSE(PtInRegion(inverted, 7, 7));
    EXPECT_FALSE(PtInRegion(nullptr, 0, 0));
    // Combining takes no ownership, so the sources and the destination are all still the test's to
    // delete.
    for (HRGN r : {band, inside, out, inverted}) EXPECT_EQ(DeleteRgn(r), TRUE);
    EXPECT_EQ(DeleteRgn(nullptr), FALSE);
}

TEST_F(VelkaroUiScreenTest, AWindowShowsOnlyItsRegion) {
    CDialog d(251);
    ASSERT_TRUE(d.CreateModeless());
    d.MoveWindow(0, 0, 60, 40);
    HWND h = d.GetSafeHwnd();
    EXPECT_EQ(GetWindowRgnCopy(h), nullptr) << "no region yet";
    HRGN band = CreateRectRgn(0, 0, 60, 40);
    HRGN inside = CreateRectRgn(3, 3, 57, 37);
    CombineRgn(band, band, inside, RGN_DIFF);
    // The combined region keeps no tie to its source, so the inner one can go at once.
    DeleteRgn(inside);
    EXPECT_EQ(SetWindowRgn(h, band, TRUE), TRUE);  // the window's from now on
    // The getter hands out a copy that the test must delete; the region given to the window stays
    // with the window.
    HRGN shown = GetWindowRgnCopy(h);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(PtInRegion(shown, 1, 1));
    EXPECT_FALSE(PtInRegion(shown, 30, 20));
    // The bounding rectangle shows only that the frame reaches all four edges; the hole is proved
    // by the point test above.
    EXPECT_EQ(d.GetWidget()->mask().boundingRect(), QRect(0, 0, 60, 40));
    DeleteRgn(shown);
    // An empty region shows nothing at all.
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(SetWindowRgn(h, empty, TRUE), TRUE);
    // The mask is asked whether it misses the window's area, not whether it is empty: to Qt an
    // empty mask means no mask, which would show the whole window.
    EXPECT_FALSE(d.GetWidget()->mask().intersects(QRect(0, 0, 60, 40)));
    HRGN none = GetWindowRgnCopy(h);
    EXPECT_FALSE(PtInRegion(none, 0, 0));
    DeleteRgn(none);
    // Null gives the whole window back.
    EXPECT_EQ(SetWindowRgn(h, nullptr, TRUE), TRUE);
    EXPECT_TRUE(d.GetWidget()->mask().isEmpty());
    d.DestroyWindow();
    HRGN kept = CreateRectRgn(0, 0, 5, 5);
    EXPECT_EQ(SetWindowRgn(h, kept, TRUE), FALSE);
    EXPECT_EQ(DeleteRgn(kept), TRUE) << "a refused region stays the caller's";
    EXPECT_EQ(GetWindowRgnCopy(h), nullptr);
}

TEST_F(VelkaroUiScreenTest, ToolStyleStackingAndShowingWithoutFocus) {
    CDialog d(251);
    ASSERT_TRUE(d.CreateModeless());
    QWidget* w = d.GetWidget();
    HWND h = d.GetSafeHwnd();
    EXPECT_EQ(GetStyleEx(h), 0u);
    // The second argument names the bits to take away, the third the bits to add.
    EXPECT_EQ(ModifyStyleEx(h, 0, WS_EX_TOOLWINDOW), TRUE);
    EXPECT_EQ(w->windowType(), Qt::Tool);
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    // Changing the flags of a QWidget hides it, so the layer has to show it again itself.
    EXPECT_TRUE(w->isVisible()) << "a visible window stays visible";
    EXPECT_EQ(GetStyleEx(h), WS_EX_TOOLWINDOW);
    // Stacking keeps the tool type.
    EXPECT_EQ(SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), TRUE);
    EXPECT_EQ(GetStyleEx(h), WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    EXPECT_EQ(SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), TRUE);
    EXPECT_EQ(GetStyleEx(h), WS_EX_TOOLWINDOW);
    EXPECT_EQ(w->windowType(), Qt::Tool);
    EXPECT_TRUE(w->isVisible());
    // Placed and shown without taking the focus.
    d.ShowWindow(SW_HIDE);
    EXPECT_EQ(SetWindowPos(h, HWND_TOPMOST, 5, 6, 70, 30, SWP_SHOWWINDOW | SWP_NOACTIVATE), TRUE);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(w->geometry(), QRect(5, 6, 70, 30));
    // The topmost bit set through SetWindowPos can be taken away here as a style, and without the
    // tool bit the widget is a plain dialog again.
    EXPECT_EQ(ModifyStyleEx(h, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0), TRUE);
    EXPECT_EQ(w->windowType(), Qt::Dialog);
    EXPECT_EQ(GetStyleEx(h), 0u);
    EXPECT_EQ(ModifyStyleEx(h, 0, 0x100), FALSE) << "another bit";
    CWnd child;
    ASSERT_TRUE(child.Create(&d, 10, 10));
    EXPECT_EQ(ModifyStyleEx(child.GetSafeHwnd(), 0, WS_EX_TOOLWINDOW), FALSE);
    d.DestroyWindow();
    EXPECT_EQ(ModifyStyleEx(h, 0, WS_EX_TOOLWINDOW), FALSE);
    // A window that is gone reads as 0, the same as a live one without styles, so 0 alone does not
    // tell them apart.
    EXPECT_EQ(GetStyleEx(h), 0u);
}

// A frame over the desktop for the user's eyes alone: the pointer goes through it, no window manager takes it,
// it never takes the focus, and the screen capture leaves it out; each style and the affinity undone again.
TEST_F(VelkaroUiScreenTest, AWindowThePointerGoesThroughTakesNoFocusAndCanBeLeftOutOfTheCapture) {
    CDialog d(251);
    ASSERT_TRUE(d.CreateModeless());
    QWidget* w = d.GetWidget();
    HWND h = d.GetSafeHwnd();
    struct Case {
        DWORD style;
        bool through, bypass, noFocus;
    };
    // WS_EX_TRANSPARENT by itself also keeps the window manager and the focus away, as the second
    // row shows. The last row proves that all of it is undone.
    const Case cases[] = {
        {WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, false, false, true},
        {WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, true, true, true},
        {WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT, true, true, true},
        {WS_EX_TOOLWINDOW, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // All three bits are removed before the row's own are added, so no row depends on the one
        // before. A bit in both arguments ends up set, as WS_EX_TOOLWINDOW does here.
        EXPECT_EQ(ModifyStyleEx(h, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT, c.style), TRUE);
        EXPECT_EQ(GetStyleEx(h), c.style);
        EXPECT_EQ(w->windowType(), Qt::Tool);
        EXPECT_EQ(w->windowFlags().testFlag(Qt::WindowTransparentForInput), c.through);
        EXPECT_EQ(w->windowFlags().testFlag(Qt::X11BypassWindowManagerHint), c.bypass);
        EXPECT_EQ(w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus), c.noFocus);
        EXPECT_EQ(w->testAttribute(Qt::WA_ShowWithoutActivating), c.noFocus);
        EXPECT_TRUE(w->isVisible());
    }
    // Stacking keeps the styles; a window that never takes the focus is not given it by a show either.
    EXPECT_EQ(ModifyStyleEx(h, 0, WS_EX_NOACTIVATE | WS_EX_TRANSPARENT), TRUE);
    // SWP_NOACTIVATE is left out on purpose of the check: showing without activation must follow
    // from the style alone.
    EXPECT_EQ(SetWindowPos(h, HWND_TOPMOST, 0, 0, 50, 40, SWP_SHOWWINDOW), TRUE);
    EXPECT_EQ(GetStyleEx(h), WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT);
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowTransparentForInput));

    // A start value that is no answer proves that WDA_NONE, which is 0, was really written.
    DWORD affinity = 7;
    EXPECT_EQ(GetWindowDisplayAffinity(h, &affinity), TRUE);
    EXPECT_EQ(affinity, WDA_NONE);
    EXPECT_EQ(SetWindowDisplayAffinity(h, WDA_EXCLUDEFROMCAPTURE), TRUE);
    EXPECT_EQ(GetWindowDisplayAffinity(h, &affinity), TRUE);
    EXPECT_EQ(affinity, WDA_EXCLUDEFROMCAPTURE);
    EXPECT_EQ(SetWindowDisplayAffinity(h, WDA_EXCLUDEFROMCAPTURE), TRUE) << "twice is once";
    EXPECT_EQ(SetWindowDisplayAffinity(h, WDA_MONITOR), FALSE) << "not supported";
    EXPECT_EQ(GetWindowDisplayAffinity(h, &affinity), TRUE);
    EXPECT_EQ(affinity, WDA_EXCLUDEFROMCAPTURE) << "a refused affinity changes nothing";
    EXPECT_EQ(SetWindowDisplayAffinity(h, WDA_NONE), TRUE);
    EXPECT_EQ(GetWindowDisplayAffinity(h, &affinity), TRUE);
    EXPECT_EQ(affinity, WDA_NONE);
    EXPECT_EQ(GetWindowDisplayAffinity(h, nullptr), FALSE);
    CWnd child;
    ASSERT_TRUE(child.Create(&d, 10, 10));
    EXPECT_EQ(SetWindowDisplayAffinity(child.GetSafeHwnd(), WDA_EXCLUDEFROMCAPTURE), FALSE);
    d.DestroyWindow();
    EXPECT_EQ(SetWindowDisplayAffinity(h, WDA_EXCLUDEFROMCAPTURE), FALSE);
    EXPECT_EQ(GetWindowDisplayAffinity(h, &affinity), FALSE);
}

TEST_F(VelkaroUiScreenTest, FillWindowPaintsTheWholeArea) {
    CDialog d(251);
    ASSERT_TRUE(d.CreateModeless());
    d.MoveWindow(0, 0, 40, 20);
    // Red sits in the lowest byte: 243 is 0xF3, 159 is 0x9F and 59 is 0x3B, which gives 0x3B9FF3.
    EXPECT_EQ(RGB(243, 159, 59), 0x3B9FF3u);
    EXPECT_EQ(FillWindow(d.GetSafeHwnd(), RGB(243, 159, 59)), TRUE);
    PumpMessages();
    const QImage picture = d.GetWidget()->grab().toImage();
    // Two opposite corners and the middle; (39, 19) is the last pixel of a 40 by 20 window.
    for (QPoint p : {QPoint(0, 0), QPoint(20, 10), QPoint(39, 19)}) {
        EXPECT_EQ(picture.pixelColor(p), QColor(243, 159, 59)) << p.x() << "," << p.y();
    }
    HWND h = d.GetSafeHwnd();
    d.DestroyWindow();
    EXPECT_EQ(FillWindow(h, 0), FALSE);
}

}  // namespace
