// The cursor, hover and leave tracking, the work area, SetWindowPos on fixed-size and z-order-kept windows,
// and a dialog's activation and move messages, on the offscreen platform.
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "velkaro_ui/desktop.h"
#include "velkaro_ui/mouse.h"
#include "velkaro_ui/screen.h"
#include "velkaro_ui/window.h"
#include "velkaro_ui_testing/ui_testing.h"

using namespace ui;

namespace {

// Records the mouse and activation messages it receives.
class Recorder : public CDialog {
public:
    Recorder() : CDialog(100) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_MOUSEHOVER || message == WM_MOUSELEAVE || message == WM_MOUSEMOVE ||
            message == WM_ACTIVATE) {
            seen.push_back({message, wParam});
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    int Count(UINT message) const {
        int n = 0;
        for (const auto& m : seen) n += m.first == message ? 1 : 0;
        return n;
    }
    std::vector<std::pair<UINT, WPARAM>> seen;
};

class VelkaroUiMouseTest : public ::testing::Test {
protected:
    void SetUp() override { ui::testing::App(); }
    void TearDown() override {
        SetScreenSizeOverride(-1, -1);
        PumpMessages();
    }
};

TEST_F(VelkaroUiMouseTest, CursorAndWorkArea) {
    ASSERT_EQ(SetCursorPos(123, 45), TRUE);
    POINT p{};
    ASSERT_EQ(GetCursorPos(&p), TRUE);
    EXPECT_EQ(p.x, 123);
    EXPECT_EQ(p.y, 45);
    EXPECT_EQ(GetCursorPos(nullptr), FALSE);

    RECT area{};
    ASSERT_EQ(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0), TRUE);
    EXPECT_GT(area.right - area.left, 0);
    EXPECT_GT(area.bottom - area.top, 0);
    SetScreenSizeOverride(640, 480);
    ASSERT_EQ(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0), TRUE);
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.right, 640);
    EXPECT_EQ(area.bottom, 480);
    // A screen of size 0, a null record and another action are refused.
    SetScreenSizeOverride(0, 0);
    EXPECT_EQ(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0), FALSE);
    SetScreenSizeOverride(-1, -1);
    EXPECT_EQ(SystemParametersInfoW(SPI_GETWORKAREA, 0, nullptr, 0), FALSE);
    EXPECT_EQ(SystemParametersInfoW(0x2A, 0, &area, 0), FALSE);
}

TEST_F(VelkaroUiMouseTest, HoverOnceInsideAndLeaveOncePerRequest) {
    Recorder d;
    ASSERT_TRUE(d.CreateModeless());
    QWidget* w = d.GetWidget();
    w->resize(200, 100);
    w->move(300, 200);
    PumpMessages();
    // The pointer arriving gives WM_MOUSEMOVE.
    ui::testing::PointerEnter(w, 10, 10);
    ui::testing::PointerMove(w, 12, 10);
    EXPECT_GE(d.Count(WM_MOUSEMOVE), 1);

    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, d.GetSafeHwnd(), 1};
    // Outside the window no hover comes; once the cursor rests inside, one does.
    SetCursorPos(10, 10);
    ASSERT_EQ(TrackMouseEvent(&track), TRUE);
    QTest::qWait(30);
    PumpMessages();
    EXPECT_EQ(d.Count(WM_MOUSEHOVER), 0);
    SetCursorPos(350, 250);
    QTest::qWait(30);
    PumpMessages();
    EXPECT_EQ(d.Count(WM_MOUSEHOVER), 1);
    QTest::qWait(30);
    PumpMessages();
    EXPECT_EQ(d.Count(WM_MOUSEHOVER), 1) << "once per request";
    ui::testing::PointerLeave(w);
    ui::testing::PointerLeave(w);
    PumpMessages();
    EXPECT_EQ(d.Count(WM_MOUSELEAVE), 1);
    // A cancelled request gives nothing.
    ASSERT_EQ(TrackMouseEvent(&track), TRUE);
    TRACKMOUSEEVENT cancel{sizeof(TRACKMOUSEEVENT), TME_CANCEL | TME_HOVER | TME_LEAVE, d.GetSafeHwnd(), 0};
    ASSERT_EQ(TrackMouseEvent(&cancel), TRUE);
    QTest::qWait(30);
    ui::testing::PointerLeave(w);
    PumpMessages();
    EXPECT_EQ(d.Count(WM_MOUSEHOVER), 1);
    EXPECT_EQ(d.Count(WM_MOUSELEAVE), 1);

    // Child windows, null records and windows that are gone are refused.
    CWnd child;
    ASSERT_TRUE(child.Create(&d, 20, 20));
    track.hwndTrack = child.GetSafeHwnd();
    EXPECT_EQ(TrackMouseEvent(&track), FALSE);
    EXPECT_EQ(TrackMouseEvent(nullptr), FALSE);
    child.DestroyWindow();
    const HWND gone = d.GetSafeHwnd();
    // A request still pending dies with its window.
    track.hwndTrack = gone;
    ASSERT_EQ(TrackMouseEvent(&track), TRUE);
    d.DestroyWindow();
    QTest::qWait(20);
    PumpMessages();
    EXPECT_EQ(TrackMouseEvent(&track), FALSE);
}

TEST_F(VelkaroUiMouseTest, DialogsHearTheirActivation) {
    Recorder d;
    ASSERT_TRUE(d.CreateModeless());
    QWidget* w = d.GetWidget();
    QApplication::setActiveWindow(w);
    PumpMessages();
    Recorder other;
    ASSERT_TRUE(other.CreateModeless());
    QApplication::setActiveWindow(other.GetWidget());
    PumpMessages();
    ASSERT_FALSE(d.seen.empty());
    EXPECT_EQ(d.seen.back(), std::make_pair(WM_ACTIVATE, WA_INACTIVE));
    bool active = false;
    for (const auto& m : d.seen) active = active || m == std::make_pair(WM_ACTIVATE, WA_ACTIVE);
    EXPECT_TRUE(active);
    other.DestroyWindow();
    d.DestroyWindow();
}

TEST_F(VelkaroUiMouseTest, SetWindowPosResizesFixedSizeWindowsAndKeepsTheOrderOnRequest) {
    CWnd top;
    ASSERT_TRUE(top.Create(nullptr, 100, 60));
    QWidget* w = top.GetWidget();
    w->setFixedSize(100, 60);
    EXPECT_EQ(SetWindowPos(top.GetSafeHwnd(), nullptr, 5, -40, 150, 90, 0), TRUE);
    EXPECT_EQ(w->size(), QSize(150, 90));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "still fixed";
    EXPECT_EQ(w->pos(), QPoint(5, -40));
    // With SWP_NOZORDER even an order the layer cannot give is ignored rather than refused.
    HWND below = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
    EXPECT_EQ(SetWindowPos(top.GetSafeHwnd(), below, 7, 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER), TRUE);
    EXPECT_EQ(w->pos(), QPoint(7, 8));
    EXPECT_EQ(SetWindowPos(top.GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER), TRUE);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    top.DestroyWindow();
}

}  // namespace
