// The frame around the shared screen: the band along the primary screen, its stacking by version code,
// keep-awake while it exists, the slide-show watch against windows on an Xvfb of the test's own, and the
// composition switch.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "DeskRimDlg.h"
#include "MainWindowMessage.h"
#include "Velkaro.h"
#include "commonutil/commonlog/CommonLog.h"
#include "program_folder.h"
#include "testkit/timing.h"
#include "testkit/xvfb.h"
#include "velkaro_ui/awake.h"
#include "velkaro_ui_testing/ui_testing.h"
#include "x11_painter.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using velkaro::testkit::X11Painter;
using velkaro::testkit::Xvfb;

namespace {

// Stands for the main window: keeps the slide-show messages it is posted.
class Owner : public CWnd {
public:
    // Messages the frame posts arrive here when the message loop runs, so a test pumps before it
    // reads got. The wParam is kept in order of arrival: 1 for a show that started, 0 for one that
    // ended. Each message still goes on to CWnd.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_MAIN_PPT_FULLSCREEN) got.push_back(wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<WPARAM> got;
};

// Returns the entire log file. A caller that wants just what one step wrote takes the size
// beforehand and cuts there, as the composition test does.
std::string Log() { return velkaro_win_test::ReadAll(CommonLog::LogRoot() + "log/Velkaro.log"); }

class DeskRimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::testing::App();
        ASSERT_TRUE(CommonLog::LogFactory::Instance()->InitLog("Velkaro", "Velkaro.log", "log",
                                                               "%d(%-5t)[%5p]<%1c>%m%n", 0));
        // The pixel positions in the tests below are worked out from this size.
        ui::SetScreenSizeOverride(1280, 720);
        // No foreground window unless a test starts its X server.
        unsetenv("DISPLAY");
        // The Wayland test sets this variable and leaves it set, so it is cleared here before the
        // next test.
        unsetenv("WAYLAND_DISPLAY");
        g_nSystemVersion = 0;
        // A global that outlives the frame: without this a value left by one test would reach the
        // next.
        m_isPPTFullScreen = 0;
        ASSERT_TRUE(owner.Create(nullptr, 10, 10));
    }
    void TearDown() override {
        // The frame goes before its owner because it was given a pointer to it and can still post
        // the end of a show while being destroyed. The pump then handles what is left in the
        // queue.
        frame.reset();
        owner.DestroyWindow();
        ui::PumpMessages();
        ui::SetScreenSizeOverride(-1, -1);
        g_nSystemVersion = 0;
    }
    void Show() {
        frame = std::make_unique<CDeskRimDlg>(&owner);
        ASSERT_TRUE(frame->CreateModeless());
        ui::PumpMessages();
    }
    // Runs one check of the watch at once instead of waiting for the real timer. SendMessage
    // returns after the check is done; the pump then delivers what the check posted to the owner.
    void Tick() {
        frame->SendMessage(WM_TIMER, CDeskRimDlg::TIMER_PPT_CHECK, 0);
        ui::PumpMessages();
    }
    // The band as the screen shows it: the frame's picture through its region, over a grey desktop.
    void SaveScreenPicture(const std::string& name) {
        QWidget* w = frame->GetWidget();
        QImage screen(w->size(), QImage::Format_RGB32);
        screen.fill(QColor(90, 90, 96));
        QPainter painter(&screen);
        // The grabbed picture fills the whole window rectangle. Clipping to the mask leaves the
        // grey visible wherever the region has its hole.
        painter.setClipRegion(w->mask());
        painter.drawPixmap(0, 0, w->grab());
        painter.end();
        // With the variable unset or empty the picture lands under the current directory, for
        // example ./screenshots/CDeskRimDlg-band.png.
        const char* build = std::getenv("VELKARO_BUILD_DIR");
        const std::filesystem::path dir = std::filesystem::path(build && *build ? build : ".") / "screenshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(screen.save(QString::fromStdString((dir / ("CDeskRimDlg-" + name + ".png")).string())));
    }

    Owner owner;
    // Declared after owner, so it is also destroyed first if TearDown has not already released it.
    std::unique_ptr<CDeskRimDlg> frame;
};

TEST_F(DeskRimTest, ABandAlongThePrimaryScreenTopmostUnlessVersion10) {
    for (int version : {0, 6, 7, 10, 11}) {
        SCOPED_TRACE(version);
        // Set before Show so the frame is created under this version. Of the five values 10 alone
        // gives a frame that is not topmost; 11 is topmost again.
        g_nSystemVersion = version;
        Show();
        QWidget* w = frame->GetWidget();
        EXPECT_EQ(w->geometry(), QRect(0, 0, 1280, 720));
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->windowType(), Qt::Tool) << "no taskbar entry";
        EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_EQ(static_cast<bool>(w->windowFlags() & Qt::WindowStaysOnTopHint), version != 10);
        // For the user alone: clicks and keys go through it to what lies beneath, no window manager takes it,
        // and the terminal is sent the screen without it.
        EXPECT_TRUE(w->windowFlags() & Qt::WindowTransparentForInput);
        EXPECT_TRUE(w->windowFlags() & Qt::X11BypassWindowManagerHint);
        EXPECT_TRUE(w->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        // Comparing with both bits together demands both; a plain non-zero test would pass with
        // one of them.
        EXPECT_EQ(GetStyleEx(frame->GetSafeHwnd()) & (WS_EX_TRANSPARENT | WS_EX_NOACTIVATE),
                  WS_EX_TRANSPARENT | WS_EX_NOACTIVATE);
        // Starts at a value other than the expected one, so the check below passes only if the
        // call really fills it in.
        DWORD affinity = WDA_NONE;
        EXPECT_EQ(GetWindowDisplayAffinity(frame->GetSafeHwnd(), &affinity), TRUE);
        EXPECT_EQ(affinity, WDA_EXCLUDEFROMCAPTURE);
        HRGN band = GetWindowRgnCopy(frame->GetSafeHwnd());
        ASSERT_NE(band, nullptr);
        struct Point {
            int x, y;
            bool in;
        };
        // The band is three pixels thick. On 1280 by 720 it covers x 0 to 2 and 1277 to 1279, y 0
        // to 2 and 717 to 719. The points sit in pairs on both sides of each inner edge: 1277 is
        // in, 1276 is out.
        const Point points[] = {{0, 0, true},     {2, 360, true},    {3, 360, false},    {640, 2, true},
                                {640, 3, false},  {1277, 360, true}, {1276, 360, false}, {640, 717, true},
                                {640, 716, false}, {640, 360, false}, {1279, 719, true}};
        for (const Point& p : points) EXPECT_EQ(PtInRegion(band, p.x, p.y), p.in) << p.x << "," << p.y;
        DeleteRgn(band);
        EXPECT_EQ(w->grab().toImage().pixelColor(1, 1), QColor(243, 159, 59));
        EXPECT_NE(KeepAwakeState(), KeepAwake::None) << "held (or, without a bus, recorded) while the frame exists";
        EXPECT_EQ(frame->m_nPPTTimer, CDeskRimDlg::TIMER_PPT_CHECK);
        if (version == 0) SaveScreenPicture("band");
        // Released before the next round, since Show builds the new frame before the assignment
        // destroys the old one, and two would then exist at once.
        frame.reset();
        EXPECT_EQ(KeepAwakeState(), KeepAwake::None) << "released with the frame";
    }
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("{CDeskRimDlg::OnCreate} start ppt check timer "));
    EXPECT_THAT(log, HasSubstr("{CDeskRimDlg::OnDestroy} kill ppt check timer "));
    // A message still in the queue would not be in got yet, so the queue is emptied before the
    // list is called empty.
    ui::PumpMessages();
    EXPECT_TRUE(owner.got.empty()) << "no show, no message";
}

// When the screens change the band goes round the primary screen as it is then: the share sends that one.
TEST_F(DeskRimTest, AChangeOfTheScreensPlacesTheBandRoundThePrimaryScreenAgain) {
    Show();
    QWidget* w = frame->GetWidget();
    EXPECT_EQ(w->geometry(), QRect(0, 0, 1280, 720));
    ui::SetScreenSizeOverride(1600, 900);
    // The new size is in place before the message is sent. As in Windows, lParam carries the width
    // in the low word and the height in the high word, here 1600 and 900.
    frame->SendMessage(WM_DISPLAYCHANGE, 24, (900 << 16) | 1600);
    ui::PumpMessages();
    EXPECT_EQ(w->geometry(), QRect(0, 0, 1600, 900));
    HRGN band = GetWindowRgnCopy(frame->GetSafeHwnd());
    ASSERT_NE(band, nullptr);
    // The inner edges move with the screen: 1600 - 3 = 1597 and 900 - 3 = 897. Both points lie
    // outside the old 1280 by 720 area, so a window resized without a new region would fail here.
    EXPECT_TRUE(PtInRegion(band, 1597, 450));
    EXPECT_FALSE(PtInRegion(band, 1596, 450));
    EXPECT_TRUE(PtInRegion(band, 800, 897));
    EXPECT_FALSE(PtInRegion(band, 800, 896));
    DeleteRgn(band);
    EXPECT_TRUE(w->isVisible());
    EXPECT_THAT(Log(), HasSubstr("the screens changed: the frame goes round the primary one"));
}

TEST_F(DeskRimTest, AScreenOfSizeZeroShowsNothingButTheShareStillKeepsAwake) {
    // Set before Show, so the frame meets the empty size during its creation and not through a
    // later screen change.
    ui::SetScreenSizeOverride(0, 0);
    Show();
    QWidget* w = frame->GetWidget();
    EXPECT_FALSE(w->mask().intersects(QRect(QPoint(0, 0), w->size()))) << "no pixel of the frame shows";
    EXPECT_NE(KeepAwakeState(), KeepAwake::None);
    EXPECT_EQ(frame->m_nPPTTimer, CDeskRimDlg::TIMER_PPT_CHECK);
    EXPECT_THAT(Log(), HasSubstr("the primary screen has no size: no frame is drawn"));
}

class DeskRimWatchTest : public DeskRimTest {
protected:
    void SetUp() override {
        // The base clears DISPLAY, so it has to run before the test's own server is put there.
        DeskRimTest::SetUp();
        // A skip leaves SetUp here and the test body does not run, but TearDown does; x and xvfb
        // are then still null and resetting them does nothing.
        if (!Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps adds it)";
        xvfb = std::make_unique<Xvfb>(800, 600);
        ASSERT_TRUE(xvfb->ok()) << xvfb->error();
        setenv("DISPLAY", xvfb->display().c_str(), 1);
        x = std::make_unique<X11Painter>(xvfb->display());
        ASSERT_TRUE(x->ok());
        show = x->Window(0, 0, 800, 600, 0x000000);
        x->SetClass(show, "screenClass");
        editor = x->Window(100, 100, 300, 200, 0xFFFFFF);
        x->SetClass(editor, "screenClassic");  // a class that only starts like the show's
    }
    void TearDown() override {
        // The frame is destroyed while the X server still runs. The painter, a client of that
        // server, goes next and the server after it.
        DeskRimTest::TearDown();
        x.reset();
        xvfb.reset();
        unsetenv("DISPLAY");
    }
    std::unique_ptr<Xvfb> xvfb;
    std::unique_ptr<X11Painter> x;
    uint32_t show = 0;
    uint32_t editor = 0;
};

TEST_F(DeskRimWatchTest, AShowAlreadyFullScreenIsReportedOnceAfterASecond) {
    x->Focus(show);
    // Taken before Show, so the time of creating the frame counts too and can only lengthen the
    // measured wait.
    const auto start = std::chrono::steady_clock::now();
    Show();
    // This test leaves the check to the real timer. The condition pumps on each try because
    // neither the timer nor the posted message gets through without the message loop.
    ASSERT_TRUE(velkaro::testkit::eventually(
        [&] {
            ui::PumpMessages();
            return !owner.got.empty();
        },
        5000));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The bound is 900 and not 1000 ms to leave room for a timer that fires slightly early.
    EXPECT_GE(waited.count(), 900) << "the watch runs once a second";
    EXPECT_EQ(m_isPPTFullScreen, 1);
    // Three more checks with the show still in front must add nothing to the list.
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_THAT(owner.got, ElementsAre(1u)) << "one message per start";
    EXPECT_THAT(Log(), HasSubstr("PowerPoint has full srceen, at timer!  m_isPPTFullScreen = 1"));
}

TEST_F(DeskRimWatchTest, EachChangeIsReportedOnceAndTheEndAtDestruction) {
    x->Focus(editor);
    Show();
    struct Step {
        const char* what;
        uint32_t focus;
        uint32_t active;  // the window manager's active window, 0 none
        // Everything received since the start, not just this step's share, so a repeated, missing
        // or misplaced message shows up.
        std::vector<WPARAM> got;
    };
    // A step that changes nothing repeats the list before it. Losing focus altogether counts as
    // the end of the show. In the last step the editor has the focus but the active window is the
    // show, and a 1 is expected: the window manager's word goes before the focus.
    const Step steps[] = {
        {"another window", editor, 0, {}},
        {"the show", show, 0, {1}},
        {"the show still", show, 0, {1}},
        {"back to the other window", editor, 0, {1, 0}},
        {"the show again", show, 0, {1, 0, 1}},
        {"no window focused", 0, 0, {1, 0, 1, 0}},
        {"the window manager names the show", editor, show, {1, 0, 1, 0, 1}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        x->Focus(s.focus);
        x->SetActive(s.active);
        Tick();
        EXPECT_EQ(owner.got, s.got);
    }
    // Another timer's message is not the watch's.
    x->SetActive(0);
    // The last report was a start and the editor is now in front, so a real check would post a 0.
    // The count staying at five proves that timer 99 triggers none.
    x->Focus(editor);
    frame->SendMessage(WM_TIMER, 99, 0);
    ui::PumpMessages();
    EXPECT_EQ(owner.got.size(), 5u);
    // Ending the share during the show tells the end.
    x->Focus(show);
    // No check runs between the focus change and this line, so the sixth message, a 0, comes from
    // the destruction itself.
    frame.reset();
    ui::PumpMessages();
    EXPECT_THAT(owner.got, ElementsAre(1u, 0u, 1u, 0u, 1u, 0u));
    EXPECT_EQ(m_isPPTFullScreen, 0);
    const std::string log = Log();
    // The text has to match the log letter for letter, spelling included.
    EXPECT_THAT(log, HasSubstr("PowerPoint has cancle full srceen, m_isPPTFullScreen = 0"));
    EXPECT_THAT(log, HasSubstr("PowerPoint has cancle full srceen, Becuse screenshare cancle"));
}

TEST_F(DeskRimWatchTest, OnWaylandTheWatchStaysQuiet) {
    x->Focus(show);
    // The show has the focus and DISPLAY is set, just as in the test that expects a report; this
    // variable is the one difference.
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    Show();
    for (int i = 0; i < 3; ++i) Tick();
    // No start was reported, so the destruction has no end to tell either.
    frame.reset();
    ui::PumpMessages();
    EXPECT_TRUE(owner.got.empty());
}

TEST_F(DeskRimTest, CompositionIsSwitchedOnlyOnWindows7) {
    Show();
    struct Case {
        int version;
        const char* logged;
    };
    const Case cases[] = {
        {0, "Not Win7 , So Return; current System Type Is :0"},
        {10, "Not Win7 , So Return; current System Type Is :10"},
        // This system never loads the composition library, so the switch only logs its absence.
        {7, "{CVelkaroApp::SetWin7AeroOpen} m_hDWMDll is NULL ,Set Aero Open Fail"},
    };
    // One frame serves all three cases: the version is changed while it exists and has to be
    // honoured at each call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        g_nSystemVersion = c.version;
        for (bool open : {true, false}) {
            // Opening and closing expect the same logged line, and the open call writes it first.
            // Without the cut at this size the close call would pass on the earlier text.
            const size_t before = Log().size();
            if (open) {
                frame->SetWin7AeroOpen();
            } else {
                frame->SetWin7AeroClose();
            }
            const std::string log = Log().substr(before);
            const std::string name = open ? "{CDeskRimDlg::SetWin7AeroOpen}" : "{CDeskRimDlg::SetWin7AeroClose}";
            EXPECT_THAT(log, HasSubstr(name + " ENTER"));
            EXPECT_THAT(log, HasSubstr(name + " LEAVE"));
            // For version 7 the close call too is expected to log the line of
            // CVelkaroApp::SetWin7AeroOpen, so both directions end in that one function.
            EXPECT_THAT(log, HasSubstr(c.logged));
        }
    }
}

}  // namespace
