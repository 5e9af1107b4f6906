// The connect page: what each connect state shows, the terminal's name and address, the error lines, the
// conference state, the buttons' delegate calls and the two animations.
#include <gtest/gtest.h>

#include <set>

#include "Common/CommonUIKIT/CommonUIKIT.h"
#include "Common/CommonUIKIT/Palette.h"
#include "Model/ErrorcodeTransform.h"
#include "Model/StateManager.h"
#include "View/ConnectView.h"
#include "View/ConnectViewController.h"
#include "mac_fixture.h"
#include "velkaro_ui/appkit/strings.h"

namespace {

using appkit::LocalizedString;
using appkit::MakeRect;

// Each test gets a fresh controller, page and window from this fixture, while the state manager is
// a single shared instance that outlives them. That is why the connect state is put back to idle
// both before and after a test.
class ConnectViewTest : public mactest::MacTest {
protected:
    void SetUp() override {
        MacTest::SetUp();
        RegisterCommonUIKIT();
        // A state left by an earlier test would otherwise decide what this page shows and which
        // delegate call its button makes.
        StateManager::instance()->setConnectState(VKConnectStateIdle);
        auto t = std::make_shared<VKTerminal>();
        t->setTerminalName("Room 1");
        t->setIpAddress("10.0.0.5");
        controller.setConnectTerminal(t);
        view = controller.connectView();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use view
        // without checking it for null.
        ASSERT_NE(view, nullptr);
        window = std::make_unique<appkit::Window>(MakeRect(0, 0, view->frame().width(), view->frame().height()));
        window->setContentView(view);
        window->makeKeyAndOrderFront();
    }
    // The window is released before the base fixture shuts down, and view must not be used after
    // that, since it points into what the window owned.
    void TearDown() override {
        StateManager::instance()->setConnectState(VKConnectStateIdle);
        window.reset();
        MacTest::TearDown();
    }
    // Shows a state as the root window controller does: the state manager first, then the page.
    void show(int32_t state) {
        // Both steps are needed: the page draws the state it is passed, but the cancel/disconnect
        // handler and the conference update go by the state manager. Setting only one would leave
        // the picture and the button's behaviour in disagreement.
        StateManager::instance()->setConnectState(state);
        controller.updateViewWithState(state);
    }
    // Waits until pred holds or ms milliseconds have passed, and returns false on a timeout.
    // Messages are pumped before each check because the animation timers tick through the message
    // loop; a plain sleep would leave the counters standing still.
    bool pump(const std::function<bool()>& pred, int ms = 3000) {
        return velkaro::testkit::eventually([&] {
            ui::PumpMessages();
            return pred();
        }, ms);
    }

    // Members are destroyed in reverse order of declaration, so the controller, declared first,
    // outlives the window that holds its view.
    ConnectViewController controller;
    ConnectView* view = nullptr;
    std::unique_ptr<appkit::Window> window;  // goes first: it owns the view
};

// What the table of states sets, as one comparable row. A hidden line reads as "(hidden)".
struct Shown {
    // The rows of the state table and shown() fill this struct by position, so a new or moved
    // field has to be changed in both, or values of the same type silently swap meaning. "cd" is
    // the cancel-or-disconnect button and "ret" the return button.
    bool onConnect, failure, success, reconnect, reconnectEnabled, cd, cdEnabled, ret, statusBg;
    // Compared exactly, which works because the expected positions are whole numbers: 80 on the
    // connecting page, 65 once the page has moved on.
    double infoY;
    std::string cdTitle, title, sharingTitle, shareEnd, terminalState;
    bool operator==(const Shown&) const = default;
};

// Folds visibility into the text, so one string comparison covers both. The text a hidden label
// still holds is deliberately lost, as it doesn't matter to the user.
std::string visibleText(appkit::View* v, const std::string& text) { return v->isHidden() ? "(hidden)" : text; }

// Takes a snapshot by value, so a result taken earlier can be compared with the page after a later
// state change. The button's title and the page title are read even if hidden, which is why the
// 107 row expects a disconnect title on a button that isn't shown.
Shown shown(ConnectView& v) {
    return Shown{!v.onConnectView()->isHidden(),
                 !v.connectFailureView()->isHidden(),
                 !v.connectSuccessView()->isHidden(),
                 !v.reConnectButton()->isHidden(),
                 v.reConnectButton()->isEnabled(),
                 !v.cancelOrDisconnectButton()->isHidden(),
                 v.cancelOrDisconnectButton()->isEnabled(),
                 !v.returnButton()->isHidden(),
                 !v.connectStatusBgView()->isHidden(),
                 v.connectDevInfoView()->frame().minY(),
                 v.cancelOrDisconnectButton()->title(),
                 v.connectTitleLabel()->stringValue(),
                 visibleText(v.connectSharingTitleLabel(), v.connectSharingTitleLabel()->stringValue()),
                 visibleText(v.shareEndDiscInfoLabel(), v.shareEndDiscInfoLabel()->stringValue()),
                 v.connectMeetingLabel()->stringValue()};
}

// gtest finds this by argument lookup and prints both sides of a failed comparison with it. The
// first row, state 101, starts as "{connect 1 failure 0 success 0 reconnect 0/1 cd 1/1 return 0 bg
// 0 y 80".
std::ostream& operator<<(std::ostream& o, const Shown& s) {
    return o << "{connect " << s.onConnect << " failure " << s.failure << " success " << s.success << " reconnect "
             << s.reconnect << "/" << s.reconnectEnabled << " cd " << s.cd << "/" << s.cdEnabled << " return " << s.ret
             << " bg " << s.statusBg << " y " << s.infoY << " '" << s.cdTitle << "' '" << s.title << "' '"
             << s.sharingTitle << "' '" << s.shareEnd << "' '" << s.terminalState << "'}";
}

// Until the terminal has let the user in nothing says "connected", Cancel works while the entry waits, a
// failure page is headed as one, the share-end message shows only once a share has ended, and while the
// screen is shared the terminal's state says it shows it.
TEST_F(ConnectViewTest, EachStateShowsItsPanelsButtonsAndTitles) {
    const std::string cancel = LocalizedString("VELKARO_BTN_CANCEL");
    const std::string disconnect = LocalizedString("VELKARO_BTN_CANCEL_CONNECT");
    const std::string connecting = LocalizedString("VELKARO_LB_CONNECTTING");
    const std::string connected = LocalizedString("VELKARO_LB_CONNECT");
    const std::string notConnected = LocalizedString("VELKARO_LB_CONNECT_FAILED");
    const std::string waiting = LocalizedString("VELKARO_LB_CONNECT_WAIT_VERIFY");
    const std::string verifying = LocalizedString("VELKARO_LB_CONNECT_VERIFYING");
    const std::string success = LocalizedString("VELKARO_LB_CONNECT_SUCCESS");
    const std::string sharing = LocalizedString("VELKARO_LB_CONNECT_SHARING");
    const std::string ended = LocalizedString("VELKARO_ST_SHAREEND_DISCONNECT_MES");
    const std::string idle = LocalizedString("VELKARO_ST_CONNECT_FREE");
    const std::string presenting = LocalizedString("VELKARO_ST_CONNECT_PRESENTING");
    const std::string hidden = "(hidden)";
    // In the order the road goes through them; each row's "unchanged" parts come from the row before.
    struct Case {
        int32_t state;
        // What a row expects depends on its place. State 104 occurs three times: the share-end
        // message is hidden the first time, shown after 106, and hidden again after a new 101.
        // Likewise 107 and 109 still read "presenting" because 106 came before them. Reordering
        // rows therefore changes the right answers.
        Shown expect;
    } cases[] = {
        {101, {true, false, false, false, true, true, true, false, false, 80, cancel, connecting, hidden, hidden, idle}},
        {102, {true, false, false, false, true, true, true, false, false, 80, cancel, connecting, waiting, hidden, idle}},
        {103, {true, false, false, false, true, true, true, false, false, 80, cancel, connecting, verifying, hidden, idle}},
        {104, {false, false, true, false, true, true, true, false, true, 65, disconnect, connected, success, hidden, idle}},
        {106, {false, false, true, false, true, true, true, false, true, 65, disconnect, connected, sharing, hidden, presenting}},
        {104, {false, false, true, false, true, true, true, false, true, 65, disconnect, connected, success, ended, idle}},
        {106, {false, false, true, false, true, true, true, false, true, 65, disconnect, connected, sharing, hidden, presenting}},
        {107, {false, true, false, true, true, false, true, true, false, 65, disconnect, notConnected, hidden, hidden, presenting}},
        {109, {false, true, false, true, false, false, true, true, false, 65, disconnect, notConnected, hidden, hidden, presenting}},
        {101, {true, false, false, false, true, true, true, false, false, 80, cancel, connecting, hidden, hidden, idle}},
        {104, {false, false, true, false, true, true, true, false, true, 65, disconnect, connected, success, hidden, idle}},
    };
    // Keeps the first picture of each state. Without it the later visits to 101, 104 and 106 would
    // write to the same name again, and the 104 picture would depend on which row came last.
    std::set<int32_t> pictured;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        show(c.state);
        EXPECT_EQ(shown(*view), c.expect);
        if (pictured.insert(c.state).second)
            ui::testing::ScreenshotWidget(window->widget(), "ConnectViewController-" + std::to_string(c.state));
    }
    // The loop ended on 104, so this checks the connected look without showing the state again.
    // The next two pairs go to 101 and back, to prove that the picture is switched in both
    // directions.
    EXPECT_EQ(view->cancelOrDisconnectButton()->normalImage().name(), "btn_disconnect_default");
    show(101);
    EXPECT_EQ(view->cancelOrDisconnectButton()->normalImage().name(), "btn_Secondary_default");
    show(104);
    EXPECT_EQ(view->cancelOrDisconnectButton()->normalImage().name(), "btn_disconnect_default");
    EXPECT_EQ(view->cancelOrDisconnectButton()->attributedTitle().color, palette::kDisconnect);
}

// The texts with a count read right for one as well as for more.
TEST_F(ConnectViewTest, CountsReadRightForOne) {
    for (const char* key : {"VELKARO_ST_CONNECT_INFO_PASSWORD_ERROR_EX", "VELKARO_ST_CONNECT_INFO_PASSWORD_EXPIRE_EX",
                            "VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_ERROR_EX",
                            "VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_EXPIRE_EX", "VELKARO_CODESTR_VK_E_ERROR_CONNECT_14"}) {
        SCOPED_TRACE(key);
        const std::string one = appkit::StringWithFormatArgs(LocalizedString(key), 1);
        // Guards the check below: a text that dropped its count would contain none of the plural
        // phrases and pass for the wrong reason.
        EXPECT_NE(one.find('1'), std::string::npos) << one;
        // A substring search is enough, since "1 attempt" doesn't contain "1 attempts" but the
        // faulty form does.
        for (const char* plural : {"1 attempts", "1 minutes", "1 times", "1 tries"})
            EXPECT_EQ(one.find(plural), std::string::npos) << one;
    }
}

TEST_F(ConnectViewTest, StatesWithoutARowOnlyEnableTheReconnectButton) {
    // 105 and 108 lie inside the range of connect states yet have no row of their own; the others
    // lie outside it, at its edges, below zero or far above.
    for (int32_t other : {105, 108, 100, 0, -1, 110, 2003}) {
        SCOPED_TRACE(other);
        // 109 is the one row that leaves the reconnect button disabled, so only from here can the
        // enabling be seen.
        show(109);
        Shown before = shown(*view);
        // If the button were already enabled, the comparison below would hold even if the state
        // did nothing at all.
        ASSERT_FALSE(before.reconnectEnabled);
        show(other);
        // The expected page is the earlier snapshot with this single field changed, so any other
        // difference, in panels, titles or position, fails the test.
        before.reconnectEnabled = true;
        EXPECT_EQ(shown(*view), before);
    }
    // These states keep the panels that were there, so the connected page is shown first to give
    // the pictures something to stand on.
    show(104);
    show(105);
    ui::testing::ScreenshotWidget(window->widget(), "ConnectViewController-105");
    show(108);
    ui::testing::ScreenshotWidget(window->widget(), "ConnectViewController-108");
}

// The name and its caption are hidden together when the name is empty or contains the English or
// Chinese "unknown device" text anywhere in it. Long names and names with markup are shown as they
// are.
TEST_F(ConnectViewTest, TheNameShowsOnlyWhenItIsWorthShowing) {
    struct Case {
        std::string name;
        bool shown;
    } cases[] = {{"", false},
                 {"Unknown device", false},
                 {"An Unknown device here", false},
                 {"未知设备", false},
                 {"会议室未知设备1", false},
                 {"unknown device", true},  // the check is case-sensitive
                 {std::string(300, 'x'), true},
                 {"<b>Room</b><script>x</script>", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 30));
        auto t = std::make_shared<VKTerminal>();
        t->setTerminalName(c.name);
        t->setIpAddress("192.168.0.7");
        controller.setConnectTerminal(t);
        t->setTerminalName("changed after");  // the page keeps its own copy
        show(101);
        EXPECT_EQ(!view->connectDeviceNameLabel()->isHidden(), c.shown);
        EXPECT_EQ(!view->connectTerminalNameLabel()->isHidden(), c.shown);
        // The label is filled even when it is hidden, so text and visibility have to be checked
        // apart.
        EXPECT_EQ(view->connectDeviceNameLabel()->stringValue(), c.name);
        EXPECT_EQ(view->connectDeviceNameLabel()->toolTip(), c.name);
        EXPECT_EQ(view->connectTerminalNameLabel()->stringValue(), LocalizedString("VELKARO_ST_DEVICE_NAME"));
        EXPECT_EQ(view->connectTerminalIPLabel()->stringValue(), "192.168.0.7");
        EXPECT_EQ(view->connectTerminalIPLabel()->toolTip(), "192.168.0.7");
    }
    // A null terminal is accepted and counts as having no name, so the name line goes away.
    controller.setConnectTerminal(nullptr);
    show(101);
    EXPECT_TRUE(view->connectDeviceNameLabel()->isHidden());
}

TEST_F(ConnectViewTest, ProjectionCodeErrorsUseTheirTextsWithCounts) {
    auto fmt = [](const char* key, int n) { return appkit::StringWithFormatArgs(LocalizedString(key), n); };
    const std::string expired = LocalizedString("VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_EXPIRE");
    const std::string wrong = LocalizedString("VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_ERROR");
    struct Case {
        int32_t type;
        // Unsigned, so that a value such as 0x80000000 can be passed. Read as a signed 32-bit
        // number it would be negative and slip through a check for "less than 10"; the page must
        // show the plain text for it. For type 2003 the counts 1 and 9 use the counted text, while
        // 0 and 10 do not.
        uint32_t count;
        std::string text;
    } cases[] = {
        {2003, 0, expired},
        {2003, 1, fmt("VELKARO_CODESTR_VK_E_ERROR_CONNECT_14", 1)},
        {2003, 9, fmt("VELKARO_CODESTR_VK_E_ERROR_CONNECT_14", 9)},
        {2003, 10, expired},
        {2003, 150, expired},
        {2003, 0x80000000u, expired},
        {23, 0, expired},
        {23, 255, expired},
        {23, 4, fmt("VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_EXPIRE_EX", 4)},
        {3, 255, wrong},
        {3, 0, wrong},
        {3, 2, fmt("VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_ERROR_EX", 2)},
        {15, 2, ErrorcodeTransform::stringFromErrorcode(15)},
        {-1, 2, ErrorcodeTransform::stringFromErrorcode(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.count));
        controller.updateErrorCodeInProjectionCode(c.type, c.count);
        EXPECT_EQ(view->errorcodeLabel()->stringValue(), c.text);
        EXPECT_EQ(view->errorcodeLabel()->toolTip(), c.text);
        // A percent sign left in the text would mean a placeholder that was never filled in.
        EXPECT_EQ(c.text.find('%'), std::string::npos);
        // Types 15 and -1 are left out because their texts come straight from the code and ignore
        // the count. For 23 with 4, the text must contain "4".
        if (c.count >= 1 && c.count <= 9 && c.type != 15 && c.type != -1) {
            EXPECT_NE(c.text.find(std::to_string(c.count)), std::string::npos);
        }
    }
    // This path takes no count, so 2003 gets its general text here, unlike in the table above.
    for (int32_t code : {15, 40, 2001, 2003, -1, 99999}) {
        SCOPED_TRACE(code);
        controller.updateErrorWitnCodeInController(code);
        EXPECT_EQ(view->errorcodeLabel()->stringValue(), ErrorcodeTransform::stringFromErrorcode(code));
    }
}

TEST_F(ConnectViewTest, TheConferenceStateSetsItsLineAndShowsTheCurrentStateAgain) {
    // Gives the page a current state, which the conference update then shows again.
    show(104);
    struct Case {
        int32_t conf;
        std::string text;
        // Depends on the row before: conference state 2 changes the text but not the icon, so it
        // expects the icon after 1 and none after 0. The unknown value 7 must leave both alone,
        // which is why it follows a row with the same result.
        bool icon;
    } cases[] = {{1, LocalizedString("VELKARO_ST_CONNECT_MEETING"), true},
                 {2, LocalizedString("VELKARO_ST_CONNECT_BUTT"), true},  // the icon as it was
                 {7, LocalizedString("VELKARO_ST_CONNECT_BUTT"), true},  // ignored
                 {0, LocalizedString("VELKARO_ST_CONNECT_FREE"), false},
                 {2, LocalizedString("VELKARO_ST_CONNECT_BUTT"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf);
        // Showing 104 enables this button, so disabling it by hand makes the repeated display
        // visible: if it is enabled afterwards, the state really was applied again.
        view->reConnectButton()->setEnabled(false);
        controller.updateConnectViewWithServerConfState(c.conf);
        EXPECT_EQ(view->connectMeetingLabel()->stringValue(), c.text);
        EXPECT_EQ(!view->confStateImageView()->isHidden(), c.icon);
        EXPECT_TRUE(view->reConnectButton()->isEnabled());  // the state was shown again
    }
}

// Writes each delegate call down as a word, so a test can compare which calls came, how often and
// in what order with a single vector.
class Recorder : public ConnectViewControllerDelegate {
public:
    std::vector<std::string> calls;
    void cancelButtonShouldClickedInConnectView(ConnectView&) override { calls.push_back("cancel"); }
    void disconnectButtonShouldClickedInConnectView(ConnectView&) override { calls.push_back("disconnect"); }
    void returnButtonShouldClickedInConnectView(ConnectView&) override { calls.push_back("return"); }
    void reconnectButtonShouldClickedInConnectView(ConnectView&) override { calls.push_back("reconnect"); }
    void sharingButtonShouldClickedInConnectView(ConnectView&) override { calls.push_back("share"); }
};

TEST_F(ConnectViewTest, ButtonsReachTheDelegateByState) {
    Recorder r;
    struct Case {
        int32_t state;
        std::vector<std::string> calls;
    } cases[] = {{100, {"cancel"}}, {101, {"cancel"}}, {102, {"cancel"}}, {103, {"cancel"}}, {108, {"cancel"}},
                 {104, {"disconnect"}}, {106, {"disconnect"}}, {105, {}}, {107, {}}, {109, {}}};
    // The controller is handed a plain pointer to a local object, so the delegate is set back to
    // null before the recorder goes out of scope.
    controller.setDelegate(&r);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        r.calls.clear();
        // Only the state manager is set and the page is left as it was, which proves that the
        // handler picks cancel, disconnect or nothing from the manager and not from the button's
        // title.
        StateManager::instance()->setConnectState(c.state);
        controller.onCancelOrDisconnectButtonClicked();
        EXPECT_EQ(r.calls, c.calls);
    }
    r.calls.clear();
    // 107 is a state in which both the return and the reconnect button are shown and enabled; 104
    // below does the same for disconnecting.
    show(107);
    view->returnButton()->performClick();
    view->reConnectButton()->performClick();
    show(104);
    view->shareButton()->performClick();
    view->cancelOrDisconnectButton()->performClick();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"return", "reconnect", "share", "disconnect"}));
    EXPECT_NE(Log().find("current state 104"), std::string::npos);

    // Without a delegate every press is dropped.
    controller.setDelegate(nullptr);
    // The recorder stays alive and empty, so a call that still reached it would show up. The state
    // is still 104, in which the last press would otherwise record "disconnect".
    r.calls.clear();
    view->returnButton()->performClick();
    view->shareButton()->performClick();
    controller.onCancelOrDisconnectButtonClicked();
    EXPECT_TRUE(r.calls.empty());
}

TEST_F(ConnectViewTest, TheConnectingAnimationRestartsWithOneTimer) {
    ConnectAnimationView* a = view->connectAnimationView();
    a->startSearchAnimation();
    // Lets the counter move off zero first; otherwise the reset after the restart couldn't be told
    // from a counter that never ran.
    ASSERT_TRUE(pump([] { return ConnectAnimationView::frameCounter() >= 2; }));
    a->startSearchAnimation();
    // No messages are pumped between the restart and this check, so no tick can get in and the
    // value is exactly 0.
    EXPECT_EQ(ConnectAnimationView::frameCounter(), 0);
    EXPECT_TRUE(a->isAnimating());
    // One timer: after a few ticks the counter has moved by about as many ticks as passed, not twice that.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(pump([] { return ConnectAnimationView::frameCounter() >= 5; }));
    // Only a lower bound is checked, so a slow machine can't fail it. If ticks are 100 ms apart,
    // one timer needs about 500 ms to reach 5, while two timers would get there in about 250 ms.
    EXPECT_GE(velkaro::testkit::msSince(t0), 400);
    // 25 frames: back to 0 after 24.
    ASSERT_TRUE(pump([] { return ConnectAnimationView::frameCounter() == 24; }, 5000));
    ASSERT_TRUE(pump([] { return ConnectAnimationView::frameCounter() == 0; }, 1000));
    a->stopSearchAnimation();
    EXPECT_FALSE(a->isAnimating());
    const int last = ConnectAnimationView::frameCounter();
    for (int i = 0; i < 3; ++i) {
        // Slept time alone proves nothing: a timer left running would only move the counter when
        // messages are pumped, so each round waits and then pumps.
        std::this_thread::sleep_for(std::chrono::milliseconds(110));
        ui::PumpMessages();
    }
    EXPECT_EQ(ConnectAnimationView::frameCounter(), last);  // stopped, the last frame kept

    // The page starts and stops it by state.
    show(101);
    // Both 101 and 103 run the animation, but 102 between them stops it, so the sequence tests
    // starting and stopping in turn.
    EXPECT_TRUE(a->isAnimating());
    show(102);
    EXPECT_FALSE(a->isAnimating());
    show(103);
    EXPECT_TRUE(a->isAnimating());
    show(107);
    EXPECT_FALSE(a->isAnimating());
}

TEST_F(ConnectViewTest, TheSharingAnimationStepsThroughFiveFramesWhileSharing) {
    SharingAnimationView* a = view->sharingAnimationView();
    EXPECT_EQ(a->currentImage().name(), "icon_success");
    show(106);
    EXPECT_TRUE(a->onSharing());
    EXPECT_TRUE(view->shareButton()->isSharing());
    // Nothing has been pumped since the state was shown, so the first frame must be set by the
    // start itself and not by the first tick.
    EXPECT_EQ(SharingAnimationView::frameCounter(), 1);
    EXPECT_EQ(a->currentImage().name(), "icon_shared_1");
    ASSERT_TRUE(pump([] { return SharingAnimationView::frameCounter() == 5; }));
    EXPECT_EQ(a->currentImage().name(), "icon_shared_5");
    // This counter runs from 1 to 5 and wraps to 1, matching the picture names; the connecting
    // animation counts from 0 to 24.
    ASSERT_TRUE(pump([] { return SharingAnimationView::frameCounter() == 1; }, 1000));
    show(106);  // a restart keeps one timer
    EXPECT_TRUE(a->isAnimating());
    // Leaving the sharing state has to undo all of it: the timer, the share button's look and the
    // picture, which returns to the success icon.
    show(104);
    EXPECT_FALSE(a->onSharing());
    EXPECT_FALSE(a->isAnimating());
    EXPECT_FALSE(view->shareButton()->isSharing());
    EXPECT_EQ(a->currentImage().name(), "icon_success");
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        // A frame missing from the resources would give a null image, which the counter checks
        // above wouldn't notice.
        EXPECT_FALSE(appkit::Image::Named("icon_shared_" + std::to_string(i)).isNull());
    }
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(appkit::Image::Named("Loading_" + std::to_string(i)).isNull());
    }
}

// Checks the page as it is built, before any state has been shown.
TEST_F(ConnectViewTest, TheShareEndMessageMarksTheDisconnectButtonsTitle) {
    EXPECT_EQ(view->shareEndDiscInfoLabel()->stringValue(), LocalizedString("VELKARO_ST_SHAREEND_DISCONNECT_MES"));
    // The marked part comes from the same key as the button's title in the connected states, so
    // the message names the button by the words the user sees on it.
    EXPECT_EQ(view->shareEndRedPart(), LocalizedString("VELKARO_BTN_CANCEL_CONNECT"));
    EXPECT_EQ(view->connectingLabel()->stringValue(), LocalizedString("VELKARO_BTN_CONNECTING"));
    EXPECT_TRUE(view->confStateImageView()->isHidden());
    EXPECT_EQ(view->reConnectButton()->normalImage().name(), "btn_positive_default");
    EXPECT_EQ(view->shareButton()->normalImage().name(), "btn_share_default");
}

}  // namespace
