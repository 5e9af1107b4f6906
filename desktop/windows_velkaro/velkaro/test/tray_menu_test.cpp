// The main window in the tray and above the top screen edge, the system menu and its choices, and the ways
// the program ends, over the real service component on Qt's offscreen platform.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

// First: the service component's headers use words Qt's headers define.
#include "MainMenuDlg.h"
#include "MainWindowDlg.h"
#include "Velkaro.h"
#include "main_window_fixture.h"
#include "velkaro_ui/desktop.h"
#include "velkaro_ui/mouse.h"
#include "velkaro_ui/screen.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include "brinx/base/base_func.h"
#include "private_profile/private_profile.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using namespace velkaro_win_test;

// ---- The slide maths

TEST(TopEdgeSlideTest, TenStepsUpLeaveOneRowAndFourStepsDownEndAtZero) {
    for (int h : {2, 3, 10, 11, 19, 100, 467, 500, 1081}) {
        SCOPED_TRACE(h);
        // Up from top 0: H is the bottom minus one.
        const int height = h - 1;
        int top = 0;
        for (int step = 1; step <= 10; ++step) {
            const int next = CMainWindowDlg::SlideUpTop(top, step, height);
            EXPECT_LE(next, top) << step;
            top = next;
        }
        EXPECT_EQ(top + h, 1) << "one pixel row stays on the screen";
        // Down from there: the start S is the top.
        const int start = top;
        for (int step = 1; step <= 4; ++step) {
            const int next = CMainWindowDlg::SlideDownTop(top, step, start);
            EXPECT_GE(next, top) << step;
            top = next;
        }
        EXPECT_EQ(top, 0);
    }
    // One row worked through: H 499 gives steps of 49 and a last one of 58; S -499 gives 124 and 127.
    std::vector<int> up;
    int top = 0;
    for (int step = 1; step <= 10; ++step) up.push_back(top = CMainWindowDlg::SlideUpTop(top, step, 499));
    EXPECT_THAT(up, ElementsAre(-49, -98, -147, -196, -245, -294, -343, -392, -441, -499));
    std::vector<int> down;
    for (int step = 1; step <= 4; ++step) down.push_back(top = CMainWindowDlg::SlideDownTop(top, step, -499));
    EXPECT_THAT(down, ElementsAre(-375, -251, -127, 0));
    // A window already partly above the edge starts from where it is.
    EXPECT_EQ(CMainWindowDlg::SlideUpTop(-20, 1, 479), -67);
    EXPECT_EQ(CMainWindowDlg::SlideDownTop(-3, 4, -3), 0);
}

// ---- The main window

class TrayTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        savedVersion = g_nSystemVersion;
        // The program folder's log is the process's: earlier tests' lines come before this mark.
        logStart = Log().size();
    }
    void TearDown() override {
        g_nSystemVersion = savedVersion;
        theApp.m_bRestartApp = false;
        ui::SetScreenSizeOverride(-1, -1);
        MainWindowTest::TearDown();
    }
    RECT Rect() {
        RECT r{};
        dlg->GetWindowRect(&r);
        return r;
    }
    // Puts the main window at (x, y) with its size kept.
    void Place(int x, int y) {
        ASSERT_TRUE(ui::SetWindowPos(dlg->GetSafeHwnd(), nullptr, x, y, 0, 0, ui::SWP_NOSIZE | ui::SWP_NOZORDER));
        const RECT r = Rect();
        ASSERT_EQ(r.left, x);
        ASSERT_EQ(r.top, y);
    }
    bool Wait(const std::function<bool()>& done, int ms = 5000) {
        return velkaro::testkit::eventually([&] {
            ui::PumpMessages();
            return done();
        }, ms);
    }
    // Docks the window at the top edge and lets it slide up with the cursor away from it.
    void SlideUp() {
        Place(40, 0);
        ui::SetCursorPos(799, 599);
        dlg->SendMessage(WM_MOUSELEAVE, 0, 0);
        ASSERT_TRUE(Wait([&] { return dlg->m_bIsFrameHided; }));
    }
    std::vector<int> MenuIds() {
        std::vector<int> ids;
        for (int row = 0; row < dlg->m_menuDlg.m_nItemCount; ++row) ids.push_back(dlg->m_menuDlg.ItemIdAt(row));
        return ids;
    }
    int savedVersion = 0;
    size_t logStart = 0;
};

TEST_F(TrayTest, ADockedWindowSlidesUpToOneRowAndComesDownOnHover) {
    Open();
    const RECT before = Rect();
    const int height = before.bottom - before.top;
    ASSERT_GT(height, 10);
    const auto start = std::chrono::steady_clock::now();
    SlideUp();
    const auto took = std::chrono::steady_clock::now() - start;
    RECT r = Rect();
    EXPECT_EQ(r.bottom, 1) << "one pixel row left on the screen";
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.bottom - r.top, height);
    EXPECT_FALSE(dlg->m_bFrameHiding);
    EXPECT_EQ(dlg->m_nSlideStep, 1);
    // Ten ticks of 5 ms at least.
    EXPECT_GE(took, std::chrono::milliseconds(45));
    EXPECT_THAT(LogSince(logStart), HasSubstr("{CMainWindowDlg::OnTimer} m_bIsFrameHided =0"));

    // The cursor on the remaining row and a hover: four steps down to exactly 0.
    ui::SetCursorPos(60, 0);
    dlg->SendMessage(WM_MOUSEHOVER, 0, 0);
    EXPECT_FALSE(dlg->m_bIsFrameHided);
    EXPECT_TRUE(dlg->m_bFrameShowing);
    ASSERT_TRUE(Wait([&] { return !dlg->m_bFrameShowing; }));
    r = Rect();
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, height);
    EXPECT_EQ(dlg->m_nSlideStep, 1);

    // With the cursor inside, the watch keeps it down; once outside it slides up again.
    dlg->SendMessage(WM_MOUSELEAVE, 0, 0);
    ui::SetCursorPos(60, 20);
    for (int i = 0; i < 3; ++i) dlg->SendMessage(WM_TIMER, TIMER_CURSOR_WATCH, 0);
    EXPECT_FALSE(dlg->m_bFrameHiding);
    ui::SetCursorPos(799, 599);
    ASSERT_TRUE(Wait([&] { return dlg->m_bIsFrameHided; }));
    EXPECT_EQ(Rect().bottom, 1);
}

TEST_F(TrayTest, AWindowBelowTheTopEdgeNeverSlides) {
    Open();
    for (int top : {1, 50}) {
        SCOPED_TRACE(top);
        Place(30, top);
        ui::SetCursorPos(799, 599);
        dlg->SendMessage(WM_MOUSELEAVE, 0, 0);
        for (int i = 0; i < 3; ++i) dlg->SendMessage(WM_TIMER, TIMER_CURSOR_WATCH, 0);
        // Past a whole slide's time.
        QTest::qWait(150);
        ui::PumpMessages();
        EXPECT_FALSE(dlg->m_bFrameHiding);
        EXPECT_FALSE(dlg->m_bIsFrameHided);
        EXPECT_EQ(Rect().top, top);
    }
}

TEST_F(TrayTest, HoverAndLeaveReachTheWindowThroughTracking) {
    Open();
    Place(40, 0);
    QWidget* w = dlg->GetWidget();
    // A move asks for tracking; the cursor resting inside gives the hover, leaving gives the slide.
    ui::SetCursorPos(60, 10);
    ui::testing::PointerEnter(w, 20, 10);
    ui::testing::PointerMove(w, 20, 12);
    EXPECT_TRUE(dlg->m_bMouseTracking);
    ui::SetCursorPos(799, 599);
    ui::testing::PointerLeave(w);
    ASSERT_TRUE(Wait([&] { return dlg->m_bIsFrameHided; }));
    // Back over the row: a move and a hover bring it down.
    ui::SetCursorPos(60, 0);
    ui::testing::PointerEnter(w, 20, w->height() - 1);
    ASSERT_TRUE(Wait([&] { return !dlg->m_bIsFrameHided && !dlg->m_bFrameShowing; }));
    EXPECT_EQ(Rect().top, 0);
    // Tracking a window that is gone is refused.
    ui::TRACKMOUSEEVENT track{sizeof(ui::TRACKMOUSEEVENT), ui::TME_HOVER, nullptr, 1};
    EXPECT_FALSE(ui::TrackMouseEvent(&track));
    EXPECT_FALSE(ui::TrackMouseEvent(nullptr));
}

TEST_F(TrayTest, WithoutATrayOnTheDesktopMinimiseAndCloseKeepTheWindowWithinReach) {
    // Hidden with no icon to click, the window would be lost: it is minimised instead, and stays open.
    ui::testing::SetDesktopTray(false);
    Open();
    client->SetCloseButtonAction(static_cast<tagCLOSE_BUTTON_ACTION>(1));
    for (const wchar_t* button : {L"minBtn", L"btnClose"}) {
        SCOPED_TRACE(button == std::wstring(L"minBtn") ? "minimise" : "close");
        Click(button);
        EXPECT_TRUE(dlg->IsIconic());
        EXPECT_TRUE(dlg->IsWindowVisible());
        EXPECT_NE(dlg->GetSafeHwnd(), nullptr);
        dlg->ShowWindow(SW_RESTORE);
        EXPECT_FALSE(dlg->IsIconic());
    }
    EXPECT_THAT(LogSince(logStart), HasSubstr("{CMainWindowDlg::Tray} no system tray, minimize"));
    ui::testing::SetDesktopTray(true);
}

TEST_F(TrayTest, TrayHidesAndALeftClickBringsTheWindowBackWithoutHidingAgain) {
    Open();
    const HWND hwnd = dlg->GetSafeHwnd();
    ui::testing::ClearTrayHistory();
    // Hiding: the icon exists already, so the addition is refused quietly.
    Click(L"minBtn");
    EXPECT_FALSE(dlg->IsWindowVisible());
    EXPECT_TRUE(ui::testing::TrayHistory().empty());
    ui::TrayIconRecord icon{};
    ASSERT_TRUE(ui::testing::FindTrayIcon(hwnd, 240, &icon));
    EXPECT_EQ(icon.tip, L"Velkaro");
    EXPECT_THAT(LogSince(logStart), HasSubstr("{CMainWindowDlg::Tray} ENTER"));
    ASSERT_TRUE(ui::testing::ClickTray(hwnd, 240));
    ui::PumpMessages();
    EXPECT_TRUE(dlg->IsWindowVisible());
    EXPECT_FALSE(dlg->m_bShownByTray) << "not hidden above the edge: no slide";
    EXPECT_THAT(LogSince(logStart), HasSubstr("{CMainWindowDlg::OnTrayClicked} m_bIsFrameHided = 0"));

    // Hidden above the edge, then to the tray: a left click restores it and slides it down.
    SlideUp();
    Click(L"minBtn");
    EXPECT_FALSE(dlg->IsWindowVisible());
    // Its slide while hidden (one that leaves it where it is) runs out first.
    ASSERT_TRUE(Wait([&] { return !dlg->m_bFrameHiding; }));
    EXPECT_EQ(Rect().bottom, 1);
    ASSERT_TRUE(ui::testing::ClickTray(hwnd, 240));
    ui::PumpMessages();
    EXPECT_TRUE(dlg->IsWindowVisible());
    EXPECT_TRUE(dlg->m_bShownByTray);
    ASSERT_TRUE(Wait([&] { return !dlg->m_bFrameShowing; }));
    EXPECT_EQ(Rect().top, 0);
    // The cursor has not been inside yet: neither a leave nor the watch hides it.
    ui::SetCursorPos(799, 599);
    dlg->SendMessage(WM_MOUSELEAVE, 0, 0);
    for (int i = 0; i < 3; ++i) dlg->SendMessage(WM_TIMER, TIMER_CURSOR_WATCH, 0);
    ui::PumpMessages();
    EXPECT_FALSE(dlg->m_bIsFrameHided);
    EXPECT_FALSE(dlg->m_bFrameHiding);
    // Once it has been inside, leaving hides it again.
    ui::SetCursorPos(60, 10);
    dlg->SendMessage(WM_TIMER, TIMER_CURSOR_WATCH, 0);
    EXPECT_FALSE(dlg->m_bShownByTray);
    ui::SetCursorPos(799, 599);
    ASSERT_TRUE(Wait([&] { return dlg->m_bIsFrameHided; }));

    // Other mouse messages of the icon change nothing.
    for (UINT message : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONDBLCLK, WM_MBUTTONUP}) {
        EXPECT_EQ(dlg->SendMessage(WM_MAIN_TRAY, 240, message), 0);
    }
    EXPECT_TRUE(dlg->m_bIsFrameHided);
    EXPECT_FALSE(dlg->m_menuDlg.IsWindowVisible());
}

TEST_F(TrayTest, ALeftClickDuringTheSlideOfAHideBringsTheWindowBackToStay) {
    Open();
    const HWND hwnd = dlg->GetSafeHwnd();
    // Docked and shown: hiding to the tray slides it up while hidden; the icon is clicked before that ends.
    Place(40, 0);
    Click(L"minBtn");
    EXPECT_FALSE(dlg->IsWindowVisible());
    ASSERT_TRUE(ui::testing::ClickTray(hwnd, 240));
    ui::PumpMessages();
    EXPECT_TRUE(dlg->IsWindowVisible());
    ASSERT_TRUE(Wait([&] { return !dlg->m_bFrameShowing && !dlg->m_bFrameHiding; }));
    EXPECT_EQ(Rect().top, 0);
    // The slide that was cut off does not come back to hide the window it no longer hides.
    EXPECT_FALSE(Wait([&] { return dlg->m_bIsFrameHided || dlg->m_bFrameHiding; }, 500));
    EXPECT_EQ(Rect().top, 0);
    // Hidden again while it is still sliding down: one slide up, to its hidden place.
    ui::SetCursorPos(60, 10);
    dlg->SendMessage(WM_TIMER, TIMER_CURSOR_WATCH, 0);
    SlideUp();
    ASSERT_TRUE(ui::testing::ClickTray(hwnd, 240));
    ui::PumpMessages();
    ASSERT_TRUE(dlg->m_bFrameShowing);
    Click(L"minBtn");
    ASSERT_TRUE(Wait([&] { return !dlg->m_bFrameHiding; }));
    EXPECT_FALSE(dlg->m_bFrameShowing);
    EXPECT_TRUE(dlg->m_bIsFrameHided);
    EXPECT_EQ(Rect().bottom, 1);
}

TEST_F(TrayTest, ADockedWindowStaysWhileItsOwnMenuOrModalDialogIsOpenAndSlidesOnceItCloses) {
    Open();
    Place(40, 0);
    CMainMenuDlg& menu = dlg->m_menuDlg;
    const auto leaveAndWatch = [&] {
        ui::SetCursorPos(799, 599);
        dlg->SendMessage(WM_MOUSELEAVE, 0, 0);
        for (int i = 0; i < 3; ++i) dlg->SendMessage(WM_TIMER, TIMER_CURSOR_WATCH, 0);
        return dlg->m_bFrameHiding || dlg->m_bIsFrameHided;
    };
    // The pointer goes from the settings button to the menu, off the window: it stays while the menu is up.
    Click(L"SettingBtn");
    ASSERT_TRUE(menu.IsWindowVisible());
    EXPECT_FALSE(leaveAndWatch()) << "slid away from its own menu";
    EXPECT_EQ(Rect().top, 0);
    // The menu closes without a choice: the watch brings the slide.
    menu.SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    ASSERT_TRUE(Wait([&] { return dlg->m_bIsFrameHided; }));

    // Down again; About is chosen from the menu and opens centred on the window, which stays while it is open.
    ui::SetCursorPos(60, 0);
    dlg->SendMessage(WM_MOUSEHOVER, 0, 0);
    ASSERT_TRUE(Wait([&] { return !dlg->m_bFrameShowing; }));
    ASSERT_EQ(Rect().top, 0);
    Click(L"SettingBtn");
    ASSERT_TRUE(menu.IsWindowVisible());
    EXPECT_FALSE(leaveAndWatch());
    RECT about{};
    bool slidDuringAbout = true;
    ui::testing::SetResponder("CSarvoAboutDlg", [&](CDialog& d) {
        d.GetWindowRect(&about);
        slidDuringAbout = leaveAndWatch();
        d.EndDialog(IDOK);
    });
    const std::vector<int> ids = MenuIds();
    const auto row = std::find(ids.begin(), ids.end(), MENU_ID_ABOUT) - ids.begin();
    // The choice as the menu makes it: posted to the window, the menu gone at once.
    menu.SendMessage(WM_SM_CONTROL_NOTIFY, reinterpret_cast<WPARAM>(menu.m_pList), row);
    EXPECT_FALSE(menu.IsWindowVisible());
    ui::PumpMessages();
    EXPECT_FALSE(slidDuringAbout) << "slid away from its own dialog";
    EXPECT_GE(about.top, 0) << "About placed off the screen";
    ASSERT_TRUE(Wait([&] { return dlg->m_bIsFrameHided; })) << "the slide comes once the dialog is closed";
    EXPECT_EQ(Rect().bottom, 1);

    // A window of its own that is not modal (the log collection's, Settings') holds the slide off as well.
    ui::SetCursorPos(60, 0);
    dlg->SendMessage(WM_MOUSEHOVER, 0, 0);
    ASSERT_TRUE(Wait([&] { return !dlg->m_bFrameShowing; }));
    ASSERT_TRUE(dlg->m_warningDlg.CreateModeless());
    EXPECT_FALSE(leaveAndWatch()) << "slid away from its own wait window";
    dlg->m_warningDlg.DestroyWindow();
    ASSERT_TRUE(Wait([&] { return dlg->m_bIsFrameHided; }));
    bool slidDuringSettings = true;
    ui::testing::SetResponder("CBasicSettingDlg", [&](CDialog& d) {
        slidDuringSettings = leaveAndWatch();
        d.EndDialog(IDCANCEL);
    });
    ui::SetCursorPos(60, 0);
    dlg->SendMessage(WM_MOUSEHOVER, 0, 0);
    ASSERT_TRUE(Wait([&] { return !dlg->m_bFrameShowing; }));
    dlg->SendMessage(WM_MENU_ITEM_CLICK, MENU_ID_SETTING, 0);
    EXPECT_FALSE(slidDuringSettings) << "slid away from its own settings";
}

// ---- The window's place

// The kept place in the user's data folder.
std::string PlaceFile() { return std::string(brinx::getApplicationSupportPath().c_str()) + "/MainWindow.ini"; }

std::string PlaceValue(const char* key) {
    char text[32] = {};
    GetPrivateProfileStringA("PLACE", key, "", text, sizeof text, PlaceFile().c_str());
    return text;
}

TEST_F(TrayTest, TheWindowComesUpWhereTheUserLeftItElseInTheMiddleAndNeverDockedByItself) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        const char* file;  // null: none
        bool middle;
        int x, y;
    };
    const Case cases[] = {
        {"no place kept", nullptr, true, 0, 0},
        {"a place kept", "[PLACE]\nx=100\ny=50\n", false, 100, 50},
        {"docked at the top edge", "[PLACE]\nx=200\ny=0\n", false, 200, 0},
        {"off every screen", "[PLACE]\nx=5000\ny=5000\n", true, 0, 0},
        {"only its right end on the screen", "[PLACE]\nx=-330\ny=10\n", true, 0, 0},
        {"not numbers", "[PLACE]\nx=left\ny=10\n", true, 0, 0},
        {"one number", "[PLACE]\nx=100\n", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(std::filesystem::path(PlaceFile()).parent_path());
        std::filesystem::remove(PlaceFile());
        if (c.file) std::ofstream(PlaceFile()) << c.file;
        Open();
        const RECT r = Rect();
        if (c.middle) {
            EXPECT_NEAR((r.left + r.right) / 2, screen.left() + screen.width() / 2, 1);
            EXPECT_GT(r.top, 0) << "a window at the top edge is docked";
        } else {
            EXPECT_EQ(r.left, c.x);
            EXPECT_EQ(r.top, c.y);
        }
        Close();
    }
}

TEST_F(TrayTest, ClosingKeepsThePlaceAndASlidWindowIsKeptDocked) {
    Open();
    Place(123, 45);
    Close();
    EXPECT_EQ(PlaceValue("x"), "123");
    EXPECT_EQ(PlaceValue("y"), "45");
    Open();
    EXPECT_EQ(Rect().left, 123);
    EXPECT_EQ(Rect().top, 45);
    SlideUp();
    Close();
    EXPECT_EQ(PlaceValue("x"), "40");
    EXPECT_EQ(PlaceValue("y"), "0") << "kept where it rests when down";
}

// The left button pressed on the title, moved by (dx, dy) and released, as the skin's widgets get it.
void DragTitle(CMainWindowDlg& dlg, int dx, int dy) {
    QWidget* title = dlg.Ctrl(L"TitleName")->widget();
    const QPoint local(30, 20);
    const QPoint from = title->mapToGlobal(local);
    const QPoint to = from + QPoint(dx, dy);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(title, &press);
    QMouseEvent move(QEvent::MouseMove, local, local, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(title, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(title, &release);
    ui::PumpMessages();
}

TEST_F(TrayTest, TheTitleDragsTheWindowItsButtonsDoNotAndATopEdgeReachedDocksIt) {
    Open();
    Place(300, 200);
    // Without a window manager to take the move, the window follows the pointer.
    DragTitle(*dlg, -120, 80);
    EXPECT_EQ(Rect().left, 180);
    EXPECT_EQ(Rect().top, 280);
    EXPECT_EQ(PlaceValue("x"), "180") << "kept at once";
    EXPECT_EQ(PlaceValue("y"), "280");
    // A press on a button of the title bar is the button's: the window stays.
    QWidget* close = dlg->Ctrl(L"SettingBtn")->widget();
    QTest::mousePress(close, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(close, QPoint(60, 60));
    QTest::mouseRelease(close, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    ui::PumpMessages();
    if (dlg->m_menuDlg.IsWindowVisible()) dlg->m_menuDlg.ShowWindow(SW_HIDE);
    EXPECT_EQ(Rect().left, 180);
    EXPECT_EQ(Rect().top, 280);
    // Pushed past the top edge it docks at exactly 0, and slides away once the pointer leaves.
    DragTitle(*dlg, 0, -400);
    EXPECT_EQ(Rect().top, 0);
    EXPECT_EQ(PlaceValue("y"), "0");
    ui::SetCursorPos(799, 599);
    dlg->SendMessage(WM_MOUSELEAVE, 0, 0);
    ASSERT_TRUE(Wait([&] { return dlg->m_bIsFrameHided; }));
}

TEST_F(TrayTest, ASecondStartBringsTheWindowBackFromAboveTheTopEdge) {
    Open();
    SlideUp();
    ASSERT_TRUE(theApp.StartSingleInstance());
    SetAppMainWnd(dlg.get());
    EXPECT_FALSE(CVelkaroApp().StartSingleInstance());
    EXPECT_TRUE(Wait([&] { return !dlg->m_bIsFrameHided && !dlg->m_bFrameShowing && Rect().top == 0; }));
    EXPECT_TRUE(dlg->m_bShownByTray) << "it stays until the pointer has been on it";
    theApp.StopSingleInstance();
}

TEST_F(TrayTest, TheMenuPopsUpAtTheCursorOrTheButtonInsideTheWorkArea) {
    ui::SetScreenSizeOverride(800, 600);
    Open();
    CMainMenuDlg& menu = dlg->m_menuDlg;
    ASSERT_TRUE(menu.GetSafeHwnd());
    EXPECT_FALSE(menu.IsWindowVisible()) << "made hidden with the main window";
    RECT client{};
    ASSERT_TRUE(ui::GetClientRect(menu.GetSafeHwnd(), &client));
    const int width = client.right;
    const int height = 30 * 5 + 1;
    struct Case {
        POINT cursor;
        POINT expected;
    };
    const Case cases[] = {
        {{100, 120}, {100, 120}},
        {{799, 599}, {799 - width, 599 - height}},
        {{799, 120}, {799 - width, 120}},
        {{100, 599}, {100, 599 - height}},
        {{800 - width, 600 - height}, {800 - width, 600 - height}},
        // From a point outside the work area (a tray on a panel along an edge) the menu lies wholly inside it.
        {{900, 700}, {800 - width, 600 - height}},
        {{100, -20}, {100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cursor.x) + "," + std::to_string(c.cursor.y));
        ui::SetCursorPos(c.cursor.x, c.cursor.y);
        dlg->SendMessage(WM_MAIN_TRAY, 240, WM_RBUTTONUP);
        ui::PumpMessages();
        EXPECT_TRUE(menu.IsWindowVisible());
        RECT r{};
        menu.GetWindowRect(&r);
        EXPECT_EQ(r.left, c.expected.x);
        EXPECT_EQ(r.top, c.expected.y);
        EXPECT_EQ(r.bottom - r.top, height);
        EXPECT_EQ(r.right - r.left, width);
        menu.SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
        EXPECT_FALSE(menu.IsWindowVisible());
    }
    ui::testing::Screenshot(menu);

    // The settings button: the menu at its top-right corner, left or up where it would leave the area.
    CtrlBase* button = dlg->Ctrl(L"SettingBtn");
    ASSERT_NE(button, nullptr);
    RECT b{};
    button->GetRect(&b);
    for (POINT at : {POINT{10, 10}, POINT{790 - b.right, 500}, POINT{10, 590}}) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        Place(at.x, at.y);
        Click(L"SettingBtn");
        POINT corner{at.x + b.right, at.y + b.top};
        POINT expected = corner;
        if (corner.x + width > 800) expected.x -= width;
        if (corner.y + height > 600) expected.y -= height;
        RECT r{};
        menu.GetWindowRect(&r);
        EXPECT_TRUE(menu.IsWindowVisible());
        EXPECT_EQ(r.left, expected.x);
        EXPECT_EQ(r.top, expected.y);
        EXPECT_THAT(LogSince(logStart), HasSubstr("{CMainWindowDlg::CalMenuShowPonit} ENTER"));
        menu.SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    }
    // The point maths alone, against the menu's own size.
    EXPECT_EQ(dlg->CalMenuShowPonit(POINT{0, 0}).x, 0);
    EXPECT_EQ(dlg->CalMenuShowPonit(POINT{799, 0}).x, 799 - width);
}

TEST_F(TrayTest, TheMenuHasFiveEntriesAndTheCompositionOneOnlyOnVersionSeven) {
    Open();
    CMainMenuDlg& menu = dlg->m_menuDlg;
    ASSERT_NE(menu.m_pList, nullptr);
    EXPECT_THAT(MenuIds(), ElementsAre(MENU_ID_SETTING, MENU_ID_YELT_CONFIG, MENU_ID_LOGCOLLECT, MENU_ID_ABOUT,
                                       MENU_ID_EXIT));
    const std::vector<const wchar_t*> keys = {L"MAIN_STC_MENU_SETTING", L"MAIN_STC_MENU_YELT_CONFIG",
                                              L"MAIN_STC_MENU_LOGCOLLECT", L"MAIN_STC_MENU_ABOUT",
                                              L"MAIN_STC_MENU_EXIT"};
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(menu.m_pList->GetItem(row), Lang(keys[row]));
        EXPECT_FALSE(Lang(keys[row]).IsEmpty());
        EXPECT_TRUE(menu.m_pList->HasItemIcon(row)) << "its picture from the image folder";
    }
    EXPECT_EQ(menu.m_pList->GetItemHeight(), 30);
    ui::SetCursorPos(10, 10);
    dlg->SendMessage(WM_MAIN_TRAY, 240, WM_RBUTTONUP);
    RECT r{};
    menu.GetWindowRect(&r);
    EXPECT_EQ(r.bottom - r.top, 151);

    // Windows 7: the composition entry after the access-server one, by the flag, one at a time.
    g_nSystemVersion = 7;
    dlg->SendMessage(WM_MENU_ITEM_CLICK, MENU_ID_AERO_OPEN, 0);
    EXPECT_THAT(LogSince(logStart), HasSubstr("Change Menu To AeroOpen"));
    EXPECT_TRUE(dlg->m_bKeepComposition);
    EXPECT_THAT(MenuIds(), ElementsAre(1, 9, MENU_ID_AERO_CLOSE, 8, 7, 6));
    EXPECT_TRUE(menu.m_pList->HasItemIcon(2));
    dlg->SendMessage(WM_MENU_ITEM_CLICK, MENU_ID_AERO_CLOSE, 0);
    EXPECT_THAT(LogSince(logStart), HasSubstr("Change Menu To AeroClose"));
    EXPECT_FALSE(dlg->m_bKeepComposition);
    EXPECT_THAT(MenuIds(), ElementsAre(1, 9, MENU_ID_AERO_OPEN, 8, 7, 6));
    EXPECT_FALSE(menu.m_pList->HasItemIcon(2));
    EXPECT_EQ(menu.m_pList->GetItem(2), Lang(L"MAIN_STC_MENU_ENABLE_AERO"));
    menu.PopupAtPoint(10, 10);
    menu.GetWindowRect(&r);
    EXPECT_EQ(r.bottom - r.top, 181);
    ui::testing::Screenshot(menu, "windows7");
}

// The menu alone, with an owner that records what it is told.
class RecordingOwner : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_MENU_ITEM_CLICK || message == WM_MENU_CANCEL) {
            received.push_back({message, static_cast<intptr_t>(wParam)});
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<std::pair<UINT, intptr_t>> received;
};

class MainMenuTest : public SkinDialogTest {};

TEST_F(MainMenuTest, AClickedEntryGoesToTheOwnerAndTheMenuHides) {
    RecordingOwner owner;
    ASSERT_TRUE(owner.Create(nullptr));
    CMainMenuDlg menu(&owner);
    ASSERT_TRUE(menu.CreateModeless());
    menu.PopupAtPoint(50, 60);
    ui::PumpMessages();
    auto* list = qobject_cast<QListWidget*>(ui::testing::FindWidget(menu, L"SysMenu"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 5);
    // A real click on the fourth row (About).
    const QRect row = list->visualItemRect(list->item(3));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    ui::PumpMessages();
    EXPECT_THAT(owner.received, ElementsAre(std::make_pair(WM_MENU_ITEM_CLICK, intptr_t{MENU_ID_ABOUT})));
    EXPECT_FALSE(menu.IsWindowVisible());

    // Every row by the kit's notification; a row that is not there, or another control, changes nothing.
    owner.received.clear();
    std::vector<std::pair<UINT, intptr_t>> expected;
    const intptr_t ids[] = {1, 9, 8, 7, 6};
    for (int r = 0; r < 5; ++r) {
        menu.PopupAtPoint(50, 60);
        menu.SendMessage(WM_SM_CONTROL_NOTIFY, reinterpret_cast<WPARAM>(menu.m_pList), r);
        expected.push_back({WM_MENU_ITEM_CLICK, ids[r]});
        EXPECT_FALSE(menu.IsWindowVisible());
    }
    menu.PopupAtPoint(50, 60);
    menu.SendMessage(WM_SM_CONTROL_NOTIFY, reinterpret_cast<WPARAM>(menu.m_pList), 5);
    menu.SendMessage(WM_SM_CONTROL_NOTIFY, reinterpret_cast<WPARAM>(menu.m_pList), -1);
    EXPECT_TRUE(menu.IsWindowVisible());
    menu.SendMessage(WM_SM_CONTROL_NOTIFY, 0, 0);
    menu.SendMessage(WM_SM_CONTROL_NOTIFY, reinterpret_cast<WPARAM>(menu.GetFrameControl()), 0);
    ui::PumpMessages();
    EXPECT_THAT(owner.received, ElementsAreArray(expected));

    // Losing activation or a cancel hides it without a choice; the cancel is passed on.
    owner.received.clear();
    menu.PopupAtPoint(50, 60);
    menu.SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(menu.IsWindowVisible());
    menu.SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(menu.IsWindowVisible());
    menu.PopupAtPoint(50, 60);
    menu.SendMessage(WM_MENU_CANCEL, 0, 7);
    EXPECT_FALSE(menu.IsWindowVisible());
    ui::PumpMessages();
    EXPECT_THAT(owner.received, ElementsAre(std::make_pair(WM_MENU_CANCEL, intptr_t{-1})));
    // The animation messages arrive without a tween to act on.
    for (UINT m : {WM_TWEEN_MOVE_STEP, WM_TWEEN_FADE_STEP, WM_TWEEN_MOVE_END, WM_TWEEN_FADE_END}) {
        EXPECT_EQ(menu.SendMessage(m, 0, 0), 0);
    }
    menu.DestroyWindow();
    owner.DestroyWindow();
}

TEST_F(MainMenuTest, WithoutItsFormTheMenuWindowIsRefused) {
    // A skin folder without the menu's form.
    velkaro::testkit::TempDir folder;
    const std::string dir = folder.path() + "/";
    { std::ofstream(dir + "Main.skn") << ""; }
    SetAppSkin(OpenSkin(dir));
    ASSERT_NE(GetAppSkin(), nullptr);
    CMainMenuDlg menu(nullptr);
    EXPECT_FALSE(menu.CreateModeless());
    EXPECT_EQ(menu.GetSafeHwnd(), nullptr);
    menu.InitMenuItem();
    EXPECT_EQ(menu.m_nItemCount, 0);
}

// ---- The menu's choices and the ways the program ends

TEST_F(TrayTest, MenuChoicesOpenTheirDialogsAndOthersAreIgnored) {
    Open();
    // Settings: a modal dialog of the main window, made anew at each opening; chosen again while it is open (from
    // the tray's menu) it only comes to the front, no second one opens.
    int settings = 0;
    HWND shown = nullptr;
    ui::testing::SetResponder("CBasicSettingDlg", [&](CDialog& d) {
        ++settings;
        EXPECT_EQ(d.GetParent(), static_cast<CWnd*>(dlg.get()));
        EXPECT_TRUE(ui::IsModalOver(dlg->GetSafeHwnd()));
        EXPECT_NE(d.GetSafeHwnd(), shown) << "a new window each time";
        shown = d.GetSafeHwnd();
        dlg->SendMessage(WM_MENU_ITEM_CLICK, MENU_ID_SETTING, 0);
        EXPECT_TRUE(d.IsWindowVisible());
        d.EndDialog(IDCANCEL);
    });
    dlg->SendMessage(WM_MENU_ITEM_CLICK, MENU_ID_SETTING, 0);
    EXPECT_EQ(settings, 1);
    EXPECT_FALSE(ui::IsWindow(shown));
    dlg->SendMessage(WM_MENU_ITEM_CLICK, MENU_ID_SETTING, 0);
    EXPECT_EQ(settings, 2);
    EXPECT_THAT(LogSince(logStart), HasSubstr("{CMainWindowDlg::ShowSettingDlg} ENTER"));
    // About: a modal dialog of the main window.
    int abouts = 0;
    ui::testing::SetResponder("CSarvoAboutDlg", [&](CDialog& d) {
        ++abouts;
        d.EndDialog(IDOK);
    });
    dlg->SendMessage(WM_MENU_ITEM_CLICK, MENU_ID_ABOUT, 0);
    EXPECT_EQ(abouts, 1);
    // The high word is not part of the id; ids without an action change nothing.
    dlg->SendMessage(WM_MENU_ITEM_CLICK, 0x10000 | MENU_ID_ABOUT, 0);
    EXPECT_EQ(abouts, 2);
    for (WPARAM id : {WPARAM{0}, WPARAM{2}, WPARAM{4}, WPARAM{5}, WPARAM{12}, WPARAM{0xFFFF}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(dlg->SendMessage(WM_MENU_ITEM_CLICK, id, 0), 0);
    }
    EXPECT_EQ(abouts, 2);
    EXPECT_TRUE(dlg->IsWindowVisible());
    EXPECT_FALSE(theApp.m_bRestartApp);
    // The access-server entry runs its dialog.
    int yeltDialogs = 0;
    ui::testing::SetResponder("CYELTConfigDlg", [&](CDialog& d) {
        ++yeltDialogs;
        d.EndDialog(IDCANCEL);
    });
    dlg->SendMessage(WM_MENU_ITEM_CLICK, MENU_ID_YELT_CONFIG, 0);
    EXPECT_THAT(LogSince(logStart), HasSubstr("{CMainWindowDlg::ShowYeltConfigDlg} ENTER"));
    EXPECT_EQ(yeltDialogs, 1);
}

TEST_F(TrayTest, TheEnglishEntryAndARestartRequestCloseTheWindowForARestart) {
    Open();
    const std::string codeFile = SettingsFile("language.txt");
    const std::string saved = ReadAll(codeFile);
    LangResManager::Instance()->m_strCurLangCode = L"2052";
    dlg->SendMessage(WM_MENU_ITEM_CLICK, MENU_ID_ENGLISH, 0);
    EXPECT_EQ(LangResManager::Instance()->m_strCurLangCode, L"1033");
    EXPECT_EQ(LangResManager::Instance()->ReadLangCode(), L"1033");
    EXPECT_THAT(LogSince(logStart), HasSubstr("LangCode=[ 1033]"));
    EXPECT_TRUE(theApp.m_bRestartApp);
    EXPECT_TRUE(dlg->IsWindowVisible()) << "the close is posted";
    ui::PumpMessages();
    EXPECT_FALSE(dlg->IsWindowVisible()) << "the run ended";

    // The settings dialog's request.
    Close();
    theApp.m_bRestartApp = false;
    Open();
    dlg->PostMessage(WM_MAIN_RESTART_APP, 0, 0);
    ui::PumpMessages();
    EXPECT_TRUE(theApp.m_bRestartApp);
    EXPECT_FALSE(dlg->IsWindowVisible());
    std::ofstream(codeFile, std::ios::trunc) << saved;
}

TEST_F(TrayTest, TheCloseButtonHidesToTheTrayOnlyWhenThatWasChosen) {
    Open();
    // 1 hides; anything else exits.
    client->SetCloseButtonAction(static_cast<tagCLOSE_BUTTON_ACTION>(1));
    const size_t start = Log().size();
    Click(L"btnClose");
    EXPECT_FALSE(dlg->IsWindowVisible());
    EXPECT_THAT(LogSince(start), Not(HasSubstr("{CMainWindowDlg::OnStatusDisconnectBtn} ENTER")));
    ui::TrayIconRecord icon{};
    EXPECT_TRUE(ui::testing::FindTrayIcon(dlg->GetSafeHwnd(), 240, &icon));
    for (int action : {0, 2, 7}) {
        SCOPED_TRACE(action);
        Close();
        Open();
        client->SetCloseButtonAction(static_cast<tagCLOSE_BUTTON_ACTION>(action));
        const size_t mark = Log().size();
        Click(L"btnClose");
        EXPECT_THAT(LogSince(mark), HasSubstr("{CMainWindowDlg::ExitVelkaroProgram} ENTER"));
        EXPECT_THAT(LogSince(mark), Not(HasSubstr("{CMainWindowDlg::Tray} ENTER")));
        EXPECT_FALSE(dlg->IsWindowVisible());
    }
    // The icon goes with the window.
    const HWND hwnd = dlg->GetSafeHwnd();
    Close();
    EXPECT_FALSE(ui::testing::FindTrayIcon(hwnd, 240, &icon));
}

TEST_F(TrayTest, ExitWhileSharingStopsTheShareThenDisconnectsAndClosesHalfASecondLater) {
    Open();
    struct Case {
        int32_t status;
        bool stops;
        int32_t after;
        // Whether a disconnect is asked: not without a connection, nor when its end is under way already.
        bool disconnects = true;
    };
    const Case cases[] = {
        {SARVO_STATUS_SEND, true, SARVO_STATUS_DISCONNECTING},
        {SARVO_STATUS_CONNECT, false, SARVO_STATUS_DISCONNECTING},
        {SARVO_STATUS_CONNECTING, false, SARVO_STATUS_CANCELING},
        {SARVO_STATUS_FREE, false, SARVO_STATUS_FREE, false},
        {SARVO_STATUS_CANCELING, false, SARVO_STATUS_CANCELING, false},
        {SARVO_STATUS_DISCONNECTING, false, SARVO_STATUS_DISCONNECTING, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        dlg->ShowWindow(SW_SHOW);
        dlg->m_nCurStatus = c.status;
        dlg->m_auxState = 1;
        dlg->m_mailBoxData.auxSend = true;
        const size_t mark = Log().size();
        const auto start = std::chrono::steady_clock::now();
        dlg->SendMessage(WM_MENU_ITEM_CLICK, MENU_ID_EXIT, 0);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(500));
        EXPECT_LT(took, std::chrono::milliseconds(5000));
        EXPECT_FALSE(dlg->IsWindowVisible());
        EXPECT_EQ(dlg->m_nCurStatus, c.after);
        const std::string log = LogSince(mark);
        const size_t stop = log.find("{CMainWindowDlg::ExitVelkaroProgram} stop send aux");
        const size_t disconnect = log.find("{CMainWindowDlg::OnStatusDisconnectBtn} ENTER");
        if (!c.disconnects) {
            // Leaving without a connection to end is no error.
            EXPECT_THAT(log, Not(HasSubstr("[ERROR]")));
            EXPECT_EQ(disconnect, std::string::npos);
            ui::PumpMessages();
            continue;
        }
        ASSERT_NE(disconnect, std::string::npos);
        if (c.stops) {
            ASSERT_NE(stop, std::string::npos);
            EXPECT_LT(stop, disconnect);
            EXPECT_EQ(dlg->m_auxState, 0);
            EXPECT_FALSE(dlg->m_mailBoxData.auxSend);
        } else {
            EXPECT_EQ(stop, std::string::npos);
            EXPECT_EQ(dlg->m_auxState, 1);
        }
        ui::PumpMessages();
    }
}

}  // namespace
