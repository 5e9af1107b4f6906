// The main window's controller answering the service's notifications: verify, connect, disconnect and
// terminal-disconnect results against the states, the terminal's information, sharing and the mark, the
// mailbox, the upgrade notice, the start-up Yelt server test with its persisted flag and 10 s check, and
// the projection-code results.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gmock/gmock.h>

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Model/ErrorcodeTransform.h"
#include "root_fixture.h"
#include "testkit/fake_access_server.h"
#include "testkit/tls_server.h"
#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/screen.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using velkaro::testkit::eventually;

namespace {

using namespace roottest;

// Adds to RootTest what these cases share: a timed run of the main loop, the main screen's
// rectangle and the mark's expected one, and a way into a running share. The cases post
// notifications by hand in place of the terminal and read the outcome from State(), the pages, the
// recorded warnings and the log.
class RootNotificationsTest : public RootTest {
protected:
    // Runs the main loop for ms.
    static void PumpFor(int ms) {
        // The deadline is on the steady clock, so a change of the system time neither shortens nor
        // stretches the wait. Messages are pumped about every 10 ms, which lets main-loop timers
        // fire meanwhile. The cases use it mostly to give something time to happen that must not,
        // where eventually() has no condition to wait for.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            ui::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Without a primary screen this gives an empty rectangle instead of following a null pointer.
    static appkit::Rect Screen() {
        QScreen* s = QGuiApplication::primaryScreen();
        if (!s) return {};
        const QRect g = s->geometry();
        return appkit::MakeRect(g.x(), g.y(), g.width(), g.height());
    }
    // The mark's frame while shown: the main screen grown by 2 points on every side.
    static appkit::Rect Grown() {
        // The origin moves by 2 and the size grows by 4, 2 for either side: a screen of 1600 x 900
        // at 0,0 gives a mark at -2,-2 of 1604 x 904.
        const appkit::Rect s = Screen();
        return appkit::MakeRect(s.minX() - 2, s.minY() - 2, s.width() + 4, s.height() + 4);
    }
    // Reaches the share through the terminal's own notice instead of setting the state, because
    // the notice is what brings up the mark and takes the display sleep assertion. An ASSERT that
    // fails here returns from this helper alone; the calling case runs on with the failure
    // recorded.
    void Sharing() {
        OnConnectPage("127.0.0.90", "Lab", VKConnectStateShareRequested);
        PostBare(VKServerSendAuxNotify);
        ASSERT_EQ(State(), VKConnectStateSharing);
        ASSERT_TRUE(root->sharingBoundWindowCtrl()->isVisible());
        ASSERT_NE(root->displaySleepAssertion(), 0u);
    }
};

TEST_F(RootNotificationsTest, NotificationsWithoutTheirDictionaryAreLoggedAndIgnored) {
    // Notifications whose handlers need a dictionary. VKServerSendAuxNotify, VKServerStopAuxNotify
    // and VKConnectCodeStyleNotify are absent because they carry none: other cases post them bare
    // and expect them to work.
    const char* names[] = {VKSearchResultNotify, VKClientConnectResultNotify, VKClientDisconnectResultNotify,
                           VKServerDisconnectNotify, VKVerifyResultNotify, VKClientSendAuxResultNotify,
                           VKClientStopAuxResultNotify, VKClientSendDataResultNotify, VKUpgradeInfoNotify,
                           VKServerConfStateNotify, VKTerminalSolutionVersionResultNotify, MailBoxDataNotify,
                           CallResponseResultNotify, VKTSearchCodeResultNotify, VKTHTTPDetectResultNotify};
    // The share and the running search are there to be disturbed: a handler that went on without
    // its dictionary could take the mark down or end the search, and the checks after the inner
    // loop would see it.
    Sharing();
    root->updateSearchViewWithOnSearch(true);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        for (int32_t s : {VKConnectStateConnecting, VKConnectStateVerifying, VKConnectStateSharing}) {
            SetState(s);
            // The log grows through the whole case, so its length is noted before each pair of
            // posts. Without that, a line written for an earlier name or state would satisfy the
            // checks for this one.
            const size_t mark = Log().size();
            PostBare(name);
            // Another object than a dictionary counts as none.
            appkit::NotificationCenter::defaultCenter()->postNotification(name, std::string("not a dictionary"));
            EXPECT_EQ(State(), s);
            EXPECT_THAT(LogSince(mark), HasSubstr("Invalid param : "));
            EXPECT_THAT(LogSince(mark), HasSubstr(" is null."));
        }
        EXPECT_TRUE(root->sharingBoundWindowCtrl()->isVisible());
        EXPECT_TRUE(searchPage().onSearching());
        EXPECT_THAT(Warnings(), IsEmpty());
    }
}

// The same error takes a different road by connection kind. Errors 3 and 23 end a code connection
// on the failure page with the code's own error line, while a direct connection shows no error on
// the page because a reconnection will ask again. Error 16 ends both alike. lastVerifyResult
// becomes 1 for a direct or code error 3, 2 for 23, and 0 otherwise.
TEST_F(RootNotificationsTest, VerifyResultsByErrorAndConnectionKind) {
    struct Case {
        const char* name;
        bool success;
        uint32_t error;
        bool byCode;
        int32_t state;
        int32_t lastVerifyResult;
        int32_t pageError;       // -1: none shown
        int32_t projectionType;  // -1: none shown
    } cases[] = {
        {"success", true, 0, false, 104, 0, -1, -1},
        {"needs a password", false, 36, false, 102, 0, -1, -1},
        {"wrong code", false, 3, true, 107, 1, -1, 3},
        {"expired code", false, 23, true, 107, 2, -1, 23},
        {"wrong password", false, 3, false, 103, 1, -1, -1},
        {"expired password", false, 23, false, 103, 2, -1, -1},
        {"another error", false, 16, false, 107, 0, 16, -1},
        {"another error by code", false, 16, true, 107, 0, 16, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A controller per case, so that the retry count, the last verify result and the entry
        // alert read below come from this case's notifications and not from the one before.
        root = std::make_unique<RootWindowController>();
        OnConnectPage("127.0.0.91", "Lab", VKConnectStateConnecting);
        // The flag lives in the StateManager singleton and outlives the controller, so it is set
        // in both directions for each case; left alone, a direct case after a code case would be
        // judged as a code connection.
        StateManager::instance()->setConnectCodeStyle(c.byCode);
        Post(VKClientConnectResultNotify, Result(true, 0));
        ASSERT_TRUE(root->connectAlert() && root->connectAlert()->isVisible());
        // The terminal answers the attempt without password made at the connect result that it needs the
        // password: the entry waits.
        Post(VKVerifyResultNotify, Verify(false, 36, 255));
        // Error 36 in answer to the attempt without password is no failure: the state stays at
        // connected and the alert stays open for the user.
        ASSERT_EQ(State(), VKConnectStateConnected);
        ASSERT_TRUE(root->connectAlert()->isVisible());
        TypePassword(*root->connectAlert(), "secret-771");
        root->connectAlert()->onOkButtonAction();
        ASSERT_EQ(State(), VKConnectStateVerifying);
        // Stored on the terminal explicitly, so that the later check for an empty password proves
        // a wipe and cannot pass merely because nothing was stored.
        connectPage().connectTerminal()->setPassword("secret-771");
        const size_t mark = Log().size();
        const std::string errorBefore = ErrorText();
        // The count 4 differs from the 255 of the answer before, so retryCount() shows that this
        // result was taken, whether it was a success or a failure.
        Post(VKVerifyResultNotify, Verify(c.success, c.error, 4));
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(root->retryCount(), 4u);
        EXPECT_EQ(root->lastVerifyResult(), c.lastVerifyResult);
        // At most one of the two columns is set. "wrong code" has pageError -1 and projectionType
        // 3, so the code's text for type 3 with 4 attempts is expected; "another error" has
        // pageError 16 and gets the plain text for 16. With both at -1 the line must still read as
        // it did before the result.
        const std::string errorShown = c.pageError >= 0        ? ErrorTextFor(c.pageError)
                                       : c.projectionType >= 0 ? CodeErrorTextFor(c.projectionType, 4)
                                                               : errorBefore;
        EXPECT_EQ(ErrorText(), errorShown);
        EXPECT_EQ(connectPage().connectTerminal()->password(), "") << "the password is wiped after every result";
        // The program closed the entry alert: nothing goes back to the terminal for it.
        EXPECT_FALSE(root->connectAlert()->isVisible());
        const std::string log = LogSince(mark);
        EXPECT_THAT(log, Not(HasSubstr("ConnectAuth Close Nomal")));
        EXPECT_THAT(log, HasSubstr(c.success ? "Verify Result Success" : "Verify Result Failure"));
        EXPECT_THAT(log, HasSubstr("error = " + std::to_string(c.error) + ", retrycount = 4"));
        // Searches the whole log and not just the part since the mark, because the password was
        // typed and submitted before the mark was taken.
        EXPECT_THAT(Log(), Not(HasSubstr("secret-771")));
        // A successful verify writes the terminal to the stored records under its address. The
        // record is removed again because it would outlast the controller and be found by later
        // cases that use the same address.
        if (c.success) {
            auto record = ServiceAPI::fetchRecordWithIPAddress("127.0.0.91");
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->terminalName(), "Lab");
            ServiceAPI::removeRecordWithIPAddress("127.0.0.91");
        }
    }
}

// A rejected password on a direct connection: the reconnection after 2.0 s leads to the password entry
// again with its error line and the attempts left.
TEST_F(RootNotificationsTest, AWrongPasswordReconnectsAndAsksAgainWithTheAttemptsLeft) {
    // Starts in the verifying state with no name. The terminal's information then reports an empty
    // name too, which hides the name; the alert opened after the reconnection has to follow that.
    OnConnectPage("127.0.0.92", "", VKConnectStateVerifying);
    Post(VKTerminalSolutionVersionResultNotify, TerminalInfo("2.0", "", 0));
    EXPECT_TRUE(root->isConnectNameHide());
    Post(VKVerifyResultNotify, Verify(false, 3, 2));
    // The delayed call runs on the main loop, so the condition pumps messages itself each time it
    // is tried. The limit of 8 s leaves ample room over the 2.0 s delay on a slow machine.
    ASSERT_TRUE(eventually([&] {
        ui::PumpMessages();
        return Log().find("Trigger delay connect.") != std::string::npos;
    }, 8000));
    // The delayed connect does not move the state by itself; it is the connect result posted next
    // that brings it back to connected and opens the entry again.
    EXPECT_EQ(State(), VKConnectStateVerifying);
    Post(VKClientConnectResultNotify, Result(true, 0));
    EXPECT_EQ(State(), VKConnectStateConnected);
    ASSERT_NE(root->connectAlert(), nullptr);
    // The alert without its name row, telling of the wrong password with 2 attempts left.
    EXPECT_TRUE(root->connectAlert()->terminalNameLabel()->isHidden());
    // The 2 comes from the verify result posted before the reconnection, so the count and the kind
    // of error have to survive the new connection for the alert to name them.
    EXPECT_EQ(root->connectAlert()->connectInfoLabel()->stringValue(),
              appkit::StringWithFormatArgs(appkit::LocalizedString("VELKARO_ST_CONNECT_INFO_PASSWORD_ERROR_EX"), 2u));
}

// The attempt without password goes out at the connect result, and the user types a password meanwhile. A
// terminal that holds that attempt's outcome answers only the password: its answer is taken, whatever the
// attempt still waits for. A refusal of the attempt itself (coming late) is left aside.
TEST_F(RootNotificationsTest, TheAnswerToTheTypedPasswordIsTakenWhileTheAttemptWithoutOneWaits) {
    struct Case {
        const char* name;
        std::vector<std::pair<bool, uint32_t>> results;  // in the order they arrive
        int32_t state;
        int32_t lastVerifyResult;
        bool reconnects;
    } cases[] = {
        {"wrong password", {{false, 3}}, VKConnectStateVerifying, 1, true},
        {"expired password", {{false, 23}}, VKConnectStateVerifying, 2, true},
        {"the right one", {{true, 0}}, VKConnectStateVerified, 0, false},
        {"the attempt's refusal first", {{false, 36}, {false, 3}}, VKConnectStateVerifying, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root = std::make_unique<RootWindowController>();
        OnConnectPage("127.0.0.93", "Room 9", VKConnectStateConnecting);
        const size_t mark = Log().size();
        Post(VKClientConnectResultNotify, Result(true, 0));
        // Makes sure the attempt without password really went out and was accepted. Without it no
        // answer would be outstanding, and the case would not exercise two requests waiting at
        // once.
        ASSERT_THAT(LogSince(mark), HasSubstr("requestVerifyWithoutPassword] <INFO> SDK method invoke result -> 1"));
        ASSERT_TRUE(root->connectAlert() && root->connectAlert()->isVisible());
        TypePassword(*root->connectAlert(), "4321");
        root->connectAlert()->onOkButtonAction();
        ASSERT_EQ(State(), VKConnectStateVerifying);
        // In the last case the 36 is taken as the answer to the attempt and changes nothing, then
        // the 3 counts as the answer to the password and sets lastVerifyResult to 1. In the first
        // case the 3 comes alone and is still taken for the password, though the attempt has had
        // no answer.
        for (const auto& [success, error] : c.results) Post(VKVerifyResultNotify, Verify(success, error, 2));
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(root->lastVerifyResult(), c.lastVerifyResult);
        if (c.reconnects) {
            EXPECT_TRUE(eventually([&] {
                ui::PumpMessages();
                return LogSince(mark).find("Trigger delay connect.") != std::string::npos;
            }, 8000)) << "the wrong password's road: a new connection for the next try";
            // Nothing answers there: that connect's result comes to this case, not to the next one's attempt.
            EXPECT_TRUE(eventually([&] {
                ui::PumpMessages();
                const std::string since = LogSince(mark);
                // The second search starts at the reconnection, so the connect result posted by
                // hand earlier in the case does not count. Before the reconnection is logged this
                // position is npos, a find from there gives npos as well, and the condition stays
                // false.
                const size_t reconnect = since.find("Trigger delay connect.");
                return since.find("OnVKClientConnectResultNotify] <INFO> Enter", reconnect) != std::string::npos;
            }, 30000)) << "the new connection's result";
        } else {
            // For the accepted password the page itself must picture success, not just the state:
            // ShownState() compares the visible views, the titles and the buttons.
            EXPECT_EQ(ShownState(), VKConnectStateVerified);
        }
        root.reset();
        ServiceAPI::removeRecordWithIPAddress("127.0.0.93");
    }
}

// Any other answer to the attempt without password ends it, before the user typed or after: the terminal refused
// the connection, or no longer answers. The entry goes and the failure page tells why; nothing waits for a
// password the ended session could only fail.
TEST_F(RootNotificationsTest, ARefusedAttemptWithoutPasswordEndsOnTheFailurePage) {
    // Together with the case before, this draws the line between answers that come while the
    // attempt without password waits: 36 is left aside, 3 and 23 belong to the typed password and
    // reconnect, and other errors such as 5 and 1 end the connection even when a password was
    // typed.
    struct Case {
        const char* name;
        uint32_t error;
        bool typedFirst;
    } cases[] = {
        {"refused", 5, false},
        {"refused after the password was typed", 5, true},
        {"the terminal gone", 1, false},
        {"the terminal gone after the password was typed", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root = std::make_unique<RootWindowController>();
        OnConnectPage("127.0.0.93", "Room 9", VKConnectStateConnecting);
        Post(VKClientConnectResultNotify, Result(true, 0));
        ASSERT_TRUE(root->connectAlert() && root->connectAlert()->isVisible());
        if (c.typedFirst) {
            TypePassword(*root->connectAlert(), "4321");
            root->connectAlert()->onOkButtonAction();
            ASSERT_EQ(State(), VKConnectStateVerifying);
        }
        // Taken after the password was submitted, so that the check on the log covers just what
        // the result itself causes.
        const size_t mark = Log().size();
        Post(VKVerifyResultNotify, Verify(false, c.error, 255));
        EXPECT_EQ(State(), VKConnectStateFailed);
        EXPECT_EQ(ShownState(), VKConnectStateFailed);
        EXPECT_EQ(ErrorText(), ErrorTextFor(static_cast<int32_t>(c.error)));
        EXPECT_FALSE(root->connectAlert()->isVisible());
        EXPECT_THAT(LogSince(mark), Not(HasSubstr("ConnectAuth Close Nomal")));
        // A wrong password would leave one delayed call pending here. A reconnection after this
        // failure would take the user off the page that explains it.
        EXPECT_EQ(root->pendingDelayedCalls(), 0u) << "no reconnection";
    }
}

// A lock ends the attempt whichever request it answers: the attempt without password still waits, and the
// failure page tells of the lock.
TEST_F(RootNotificationsTest, ALockEndsTheAttemptWhileTheAttemptWithoutPasswordWaits) {
    OnConnectPage("127.0.0.94", "Room 9", VKConnectStateConnecting);
    Post(VKClientConnectResultNotify, Result(true, 0));
    ASSERT_TRUE(root->connectAlert() && root->connectAlert()->isVisible());
    TypePassword(*root->connectAlert(), "4321");
    root->connectAlert()->onOkButtonAction();
    Post(VKVerifyResultNotify, Verify(false, 14, 255));
    // The state is failed and not code-locked. ShownState() tells the two apart by the Reconnect
    // button, enabled for the first and disabled for the second, so the check after this one also
    // proves that the user can still reconnect.
    EXPECT_EQ(State(), VKConnectStateFailed);
    EXPECT_EQ(ShownState(), VKConnectStateFailed);
    EXPECT_EQ(ErrorText(), ErrorTextFor(14));
    EXPECT_FALSE(root->connectAlert()->isVisible());
}

// A connect result that comes when nobody waits for it any more (the page has failed, the user went back,
// the code is locked): a connection it made is ended at once, so that the service is free for the next
// connect; a failure or a state that still holds a connection changes nothing.
TEST_F(RootNotificationsTest, AConnectionNobodyWaitsForIsEnded) {
    // Whether the connection is ended depends on state and result together: idle, failed and
    // code-locked end a successful one, a failed result has nothing to end, and cancelling,
    // verified and sharing leave the connection alone.
    struct Case {
        int32_t state;
        bool success;
        bool ended;
    } cases[] = {
        {VKConnectStateIdle, true, true},         {VKConnectStateFailed, true, true},
        {VKConnectStateCodeLocked, true, true},   {VKConnectStateFailed, false, false},
        {VKConnectStateCancelling, true, false},  {VKConnectStateVerified, true, false},
        {VKConnectStateSharing, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SCOPED_TRACE(c.success);
        root = std::make_unique<RootWindowController>();
        OnConnectPage("127.0.0.95", "Room", c.state);
        const size_t mark = Log().size();
        // The states were set by hand and no connection exists, so the effect can be seen only in
        // the log, where the disconnect request leaves its name. The state must stay as it was in
        // every row, the ended ones included.
        Post(VKClientConnectResultNotify, Result(c.success, c.success ? 0 : 1));
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(LogSince(mark).find("requestDisconnect]") != std::string::npos, c.ended) << LogSince(mark);
        root.reset();
    }
}

// The failure page ends the attempt: a reconnection still pending after a wrong password does not come.
TEST_F(RootNotificationsTest, AConnectFailureCancelsThePendingReconnection) {
    OnConnectPage("127.0.0.96", "Room", VKConnectStateVerifying);
    Post(VKVerifyResultNotify, Verify(false, 3, 2));
    // Proves that the wrong password did schedule a reconnection; otherwise the zero at the end
    // would hold without anything having been cancelled.
    ASSERT_EQ(root->pendingDelayedCalls(), 1u);
    Post(VKClientConnectResultNotify, Result(false, 9));
    EXPECT_EQ(State(), VKConnectStateFailed);
    EXPECT_EQ(root->pendingDelayedCalls(), 0u);
}

// The interruption is warned of when three things meet: an error other than 0, a disconnect the
// user did not ask for, and one of the states 102, 104, 105 or 106. Thus 104 with 7 warns, while
// 104 with 0, 104 with 7 after the user's own disconnect, and 101 with 7 stay silent. The clean-up
// is the same in every row.
TEST_F(RootNotificationsTest, DisconnectResultsByState) {
    struct Case {
        int32_t state;
        uint32_t error;
        bool manual;
        bool warns;
    } cases[] = {
        {104, 7, false, true}, {102, 7, false, true},  {105, 7, false, true}, {106, 7, false, true},
        {104, 7, true, false}, {104, 0, false, false}, {101, 7, false, false}, {108, 7, false, false},
        {109, 7, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SCOPED_TRACE(c.error);
        SCOPED_TRACE(c.manual);
        root = std::make_unique<RootWindowController>();
        // The recorded warnings belong to the fixture and not to the controller, so a new
        // controller does not empty them.
        Warnings().clear();
        // The share is started first and the state overwritten afterwards. That way the mark, the
        // assertion and the mailbox's share flag are present in every row, also in states that
        // would not have them, and the checks below show that the result clears them.
        Sharing();
        StateManager::instance()->vkMailBoxData()->setAuxSend(true);
        SetState(c.state);
        // The search is switched on right before the result, so finding it off afterwards is the
        // result's doing. The dictionary says success even with error 7: the warning follows from
        // the error code, not from the success flag.
        auto result = [&] {
            root->updateSearchViewWithOnSearch(true);
            Post(VKClientDisconnectResultNotify, Result(true, c.error));
        };
        // In the manual rows the fixture answers the confirmation with OK before the result is
        // posted, so the result is the expected end of the user's own request.
        if (c.manual) {
            root->disconnectButtonShouldClickedInConnectView(connectView());
            result();
        } else {
            // The result arrives while the confirmation is still open.
            whileConfirming.push_back(result);
            // Returns after the modal run has ended. The queued result runs inside it and closes
            // the confirmation, and the fixture then gives no answer, since the window is no
            // longer visible; so the disconnect was never confirmed by the user.
            root->disconnectButtonShouldClickedInConnectView(connectView());
        }
        EXPECT_EQ(State(), VKConnectStateIdle);
        EXPECT_TRUE(root->isSearchPageShown());
        EXPECT_FALSE(searchPage().onSearching());
        EXPECT_FALSE(root->sharingBoundWindowCtrl()->isVisible());
        EXPECT_EQ(root->displaySleepAssertion(), 0u);
        EXPECT_FALSE(StateManager::instance()->vkMailBoxData()->auxSend());
        EXPECT_EQ(root->auxState(), 0);
        EXPECT_FALSE(root->confirmAuth()->isVisible());
        if (c.warns) {
            EXPECT_THAT(Warnings(), ElementsAre(appkit::LocalizedString("VELKARO_CODESTR_VK_E_ERROR_CONNECT_INTERUPT")));
        } else {
            EXPECT_THAT(Warnings(), IsEmpty());
        }
    }
}

// The terminal ending the connection: with an error the failure shows while the state is idle; either way
// the mark goes and the display may sleep again.
TEST_F(RootNotificationsTest, ATerminalDisconnectAlwaysHidesTheMarkAndReleasesTheAssertion) {
    struct Case {
        uint32_t error;
        bool searchPage;
    } cases[] = {{6, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        root = std::make_unique<RootWindowController>();
        Warnings().clear();
        Sharing();
        const size_t mark = Log().size();
        // The counter runs on over both rows, so the check compares with its value before the
        // click.
        const int asked = confirmations;
        // The terminal ends it while the disconnect confirmation is open.
        whileConfirming.push_back([&] { Post(VKServerDisconnectNotify, Result(true, c.error)); });
        root->disconnectButtonShouldClickedInConnectView(connectView());
        EXPECT_EQ(confirmations, asked + 1);
        // Idle even when the failure page is showing: the connection is gone, so the state no
        // longer holds one, and the page keeps the reason in view on its own.
        EXPECT_EQ(State(), VKConnectStateIdle);
        EXPECT_FALSE(root->confirmAuth()->isVisible());
        EXPECT_FALSE(root->sharingBoundWindowCtrl()->isVisible());
        EXPECT_EQ(root->displaySleepAssertion(), 0u);
        EXPECT_EQ(root->isSearchPageShown(), c.searchPage);
        if (c.searchPage) {
            EXPECT_THAT(Warnings(), ElementsAre(appkit::LocalizedString("VELKARO_ST_DISCONNECT_AWAENING_MESSAGE")));
            EXPECT_THAT(LogSince(mark), HasSubstr("Server Disconnect Succeed"));
        } else {
            // ShownState() finds no picture for idle and falls back to the first one that matches
            // the visible views, which is how it can answer failed while State() is idle.
            EXPECT_EQ(ShownState(), VKConnectStateFailed);
            EXPECT_EQ(ErrorText(), ErrorTextFor(static_cast<int32_t>(c.error)));
            EXPECT_THAT(Warnings(), IsEmpty());
            EXPECT_THAT(LogSince(mark), HasSubstr("Server Disconnect Fail"));
        }
    }
}

// A reported name replaces the listed one, taken literally even if it looks like markup; an empty
// one keeps what was listed. The name is hidden when nothing was reported and the listed name is
// empty or a placeholder. The placeholder also counts inside a longer name, as the third row
// shows, while "Lab" stays visible.
TEST_F(RootNotificationsTest, TheTerminalsNameAndVersion) {
    struct Case {
        const char* listed;
        const char* reported;
        bool nameHidden;
        const char* nameAfter;
    } cases[] = {
        {"", "", true, ""},
        {"未知设备", "", true, "未知设备"},
        {"会议室 未知设备 2", "", true, "会议室 未知设备 2"},
        {"Unknown device", "", true, "Unknown device"},
        {"Lab", "", false, "Lab"},
        {"Lab", "Lab", false, "Lab"},
        {"Lab", "Board Room", false, "Board Room"},
        {"", "<b>Room</b>", false, "<b>Room</b>"},
    };
    auto stored = std::make_shared<VKTerminal>();
    stored->setIpAddress("127.0.0.93");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        SCOPED_TRACE(c.reported);
        stored->setTerminalName(c.listed);
        // Stored again for each row under the same address, so that the record starts with the
        // listed name and the last check proves that the terminal's information updated the record
        // too, not just the terminal on the page.
        ASSERT_TRUE(ServiceAPI::addNewRecord(stored));
        OnConnectPage("127.0.0.93", c.listed, VKConnectStateConnecting);
        Post(VKTerminalSolutionVersionResultNotify, TerminalInfo("3.0", c.reported, 1));
        EXPECT_EQ(root->isConnectNameHide(), c.nameHidden);
        EXPECT_EQ(root->verifyMode(), 1);
        EXPECT_EQ(StateManager::instance()->solutionVersion(), "3.0");
        EXPECT_EQ(connectPage().connectTerminal()->version(), "3.0");
        EXPECT_EQ(connectPage().connectTerminal()->terminalName(), c.nameAfter);
        auto record = ServiceAPI::fetchRecordWithIPAddress("127.0.0.93");
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->terminalName(), c.nameAfter);
    }
    ServiceAPI::removeRecordWithIPAddress("127.0.0.93");
}

// An empty reported version: no verify without password and no upgrade request; one never reported asks
// for both.
TEST_F(RootNotificationsTest, AnEmptyVersionSkipsTheRequestsThatNeedOne) {
    // What decides is whether a version was reported at all: a report with an empty version holds
    // the requests back, and no report lets them go out.
    for (bool reportedEmpty : {true, false}) {
        SCOPED_TRACE(reportedEmpty);
        root = std::make_unique<RootWindowController>();
        OnConnectPage("127.0.0.94", "Lab", VKConnectStateConnecting);
        if (reportedEmpty) Post(VKTerminalSolutionVersionResultNotify, TerminalInfo("", "Lab", 0));
        const size_t mark = Log().size();
        Post(VKClientConnectResultNotify, Result(true, 0));
        // Both results are posted after the mark, so the log searched below covers requests made
        // at the connect result as well as those made after the successful verify.
        Post(VKVerifyResultNotify, Verify(true, 0, 255));
        const std::string log = LogSince(mark);
        // Compares "not found" with reportedEmpty, so one line checks both directions: with an
        // empty report the request must be missing, without a report it must be there.
        EXPECT_EQ(log.find("requestVerifyWithoutPassword") == std::string::npos, reportedEmpty) << log;
        EXPECT_EQ(log.find("requestUpgradeInfo") == std::string::npos, reportedEmpty) << log;
        ServiceAPI::removeRecordWithIPAddress("127.0.0.94");
    }
}

TEST_F(RootNotificationsTest, ACodeConnectionMovesToVerifying) {
    OnConnectPage("127.0.0.95", "Lab", VKConnectStateConnecting);
    // No connect result is posted here: the notice alone takes the state from connecting to
    // verifying and marks the connection as made by code.
    PostBare(VKConnectCodeStyleNotify);
    EXPECT_EQ(State(), VKConnectStateVerifying);
    EXPECT_TRUE(StateManager::instance()->connectCodeStyle());
    EXPECT_TRUE(root->isConnectPageShown());
}

TEST_F(RootNotificationsTest, TheMarkFollowsThePresentationAndTheScreensSize) {
    OnConnectPage("127.0.0.96", "Lab", VKConnectStateShareRequested);
    PostBare(VKServerSendAuxNotify);
    EXPECT_EQ(State(), VKConnectStateSharing);
    EXPECT_EQ(ShownState(), VKConnectStateSharing);
    SharingMarkWindowController* mark = root->sharingBoundWindowCtrl();
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(MarkWindow().frame(), Grown());
    EXPECT_EQ(MarkWindow().level(), 1001);
    // The assertion's number is kept to tell a redraw from a mark left alone: a redraw takes a new
    // assertion and so changes the number.
    const uint32_t first = root->displaySleepAssertion();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(root->rectForCompare(), RootRect{}) << "stored only by a redraw while sharing";

    // Repeated while sharing: the first time the size differs from the stored zero, then it is unchanged.
    PostBare(VKServerSendAuxNotify);
    // The stored rectangle is still zero and differs from the screen, so this second notice
    // redraws, takes a new assertion and stores the screen. The third finds the stored rectangle
    // equal and does nothing.
    const uint32_t second = root->displaySleepAssertion();
    EXPECT_NE(second, first);
    const appkit::Rect s = Screen();
    EXPECT_EQ(root->rectForCompare(), (RootRect{float(s.minX()), float(s.minY()), float(s.width()), float(s.height())}));
    PostBare(VKServerSendAuxNotify);
    EXPECT_EQ(root->displaySleepAssertion(), second) << "same screen: the mark is left as it is";
    EXPECT_TRUE(mark->isVisible());

    PostBare(VKServerStopAuxNotify);
    EXPECT_EQ(State(), VKConnectStateVerified);
    EXPECT_FALSE(mark->isVisible());
    EXPECT_EQ(root->displaySleepAssertion(), 0u);
    // The controller's own number is zero already; this asks the mark's class for its number as
    // well, which would still be set if one of the redraws had left an assertion behind.
    EXPECT_FALSE(AssertionHeld()) << "at most one assertion was held, and it went with the mark";
}

// The screens changing while sharing take the mark round the main screen as it is then, which the share sends;
// they change nothing while not sharing.
TEST_F(RootNotificationsTest, TheMarkGoesRoundTheMainScreenWhenTheScreensChange) {
    // A scope guard: its deleter puts the real screen size back however the case ends, also when
    // an ASSERT returns early, since the override would otherwise reach later cases. It holds an
    // allocated int because unique_ptr does not call its deleter for a null pointer.
    const std::unique_ptr<int, void (*)(int*)> realScreen(new int(0), [](int* p) {
        ui::SetScreenSizeOverride(-1, -1);
        delete p;
    });
    OnConnectPage("127.0.0.97", "Lab", VKConnectStateVerified);
    PostBare(appkit::ApplicationDidChangeScreenParametersNotification);
    EXPECT_FALSE(root->sharingBoundWindowCtrl()->isVisible());
    EXPECT_FALSE(AssertionHeld());

    // The share starts on the real screen and the override comes after it, so the new frame can
    // come only from handling the change notification.
    Sharing();
    ui::SetScreenSizeOverride(1600, 900);
    PostBare(appkit::ApplicationDidChangeScreenParametersNotification);
    EXPECT_TRUE(root->sharingBoundWindowCtrl()->isVisible());
    // 1600 x 900 at 0,0, grown by 2 on each side. The rectangle kept for comparison, checked
    // below, is the screen without that growth.
    EXPECT_EQ(MarkWindow().frame(), appkit::MakeRect(-2, -2, 1604, 904));
    EXPECT_EQ(MarkWindow().level(), 1001);
    EXPECT_EQ(root->rectForCompare(), (RootRect{0, 0, 1600, 900}));
    EXPECT_TRUE(AssertionHeld());

    PostBare(VKServerStopAuxNotify);
    EXPECT_FALSE(root->sharingBoundWindowCtrl()->isVisible());
    EXPECT_FALSE(AssertionHeld()) << "one assertion, gone with the mark";
}

// The stop's result ends the share the user stopped, the mark round the screen with it (the terminal may never
// say it stopped); a failed stop leaves both.
TEST_F(RootNotificationsTest, TheStopsResultEndsTheShareAndItsMark) {
    OnConnectPage("127.0.0.99", "Lab", VKConnectStateShareRequested);
    PostBare(VKServerSendAuxNotify);
    SharingMarkWindowController* mark = root->sharingBoundWindowCtrl();
    ASSERT_TRUE(mark->isVisible());
    // A failed stop means that the terminal is still being sent to, so the mark has to stay: it is
    // what tells the user that the screen is shared.
    Post(VKClientStopAuxResultNotify, Result(false, 1));
    EXPECT_EQ(State(), VKConnectStateSharing);
    EXPECT_TRUE(mark->isVisible());
    Post(VKClientStopAuxResultNotify, Result(true, 0));
    EXPECT_EQ(State(), VKConnectStateVerified);
    EXPECT_EQ(ShownState(), VKConnectStateVerified);
    EXPECT_FALSE(mark->isVisible());
    EXPECT_EQ(root->displaySleepAssertion(), 0u);
    EXPECT_FALSE(AssertionHeld());
    // The terminal's own stop notice arriving late changes nothing more.
    PostBare(VKServerStopAuxNotify);
    EXPECT_EQ(State(), VKConnectStateVerified);
    EXPECT_FALSE(mark->isVisible());
}

// The three results differ in what they touch. A failed start returns to verified with a warning,
// a successful start moves to sharing without the mark, and a failed data result warns but leaves
// the share running.
TEST_F(RootNotificationsTest, ShareResults) {
    OnConnectPage("127.0.0.97", "Lab", VKConnectStateShareRequested);
    Post(VKClientSendAuxResultNotify, Result(false, 16));
    EXPECT_EQ(State(), VKConnectStateVerified);
    EXPECT_THAT(Warnings(), ElementsAre(ErrorcodeTransform::stringFromErrorcode(16)));
    SetState(VKConnectStateShareRequested);
    Post(VKClientSendAuxResultNotify, Result(true, 0));
    EXPECT_EQ(State(), VKConnectStateSharing);
    EXPECT_FALSE(root->sharingBoundWindowCtrl()->isVisible()) << "the mark waits for the terminal";
    Warnings().clear();
    Post(VKClientSendDataResultNotify, Result(true, 0));
    EXPECT_THAT(Warnings(), IsEmpty());
    Post(VKClientSendDataResultNotify, Result(false, 13));
    EXPECT_THAT(Warnings(), ElementsAre(ErrorcodeTransform::stringFromErrorcode(13)));
    EXPECT_EQ(State(), VKConnectStateSharing);
}

TEST_F(RootNotificationsTest, TheWindowHidesASecondAfterTheShareStartsWhenSetTo) {
    root->showWindow();
    for (bool hides : {false, true}) {
        SCOPED_TRACE(hides);
        // Brings the window back to its normal size for each round, so that a miniaturized window
        // is this round's doing.
        root->rootWindow()->widget()->showNormal();
        ServiceAPI::setIsWindowHiddenOnShare(hides);
        OnConnectPage("127.0.0.98", "Lab", VKConnectStateVerified);
        // Read before the notice is posted: the measured time then includes the whole delay and
        // cannot come out shorter than it.
        const auto posted = std::chrono::steady_clock::now();
        PostBare(VKServerSendAuxNotify);
        PumpFor(700);
        EXPECT_FALSE(root->rootWindow()->isMiniaturized());
        if (!hides) {
            // 700 ms and 600 ms make 1.3 s, well past the second after which the window would
            // hide, so a window still open shows that the setting was respected.
            PumpFor(600);
            EXPECT_FALSE(root->rootWindow()->isMiniaturized());
            continue;
        }
        ASSERT_TRUE(eventually([&] {
            ui::PumpMessages();
            return root->rootWindow()->isMiniaturized();
        }, 5000));
        // The bound lies 50 ms under the second, which leaves room for a timer that fires slightly
        // early, and still rules out a window hidden at once.
        EXPECT_GE(std::chrono::steady_clock::now() - posted, std::chrono::milliseconds(950));
    }
}

TEST_F(RootNotificationsTest, MailboxUpgradeAndConferenceState) {
    for (const char* name : {MailBoxDataNotify, CallResponseResultNotify}) {
        SCOPED_TRACE(name);
        auto box = std::make_shared<VKMailBoxData>();
        box->setMic(true);
        box->setCallState(name == MailBoxDataNotify ? 2 : 3);
        box->setAuxSend(true);
        Dictionary d;
        d.set(VKNotifyKeyMailBoxData, box);
        Post(name, d);
        const auto& stored = StateManager::instance()->vkMailBoxData();
        ASSERT_NE(stored, nullptr);
        // Compares the addresses: if the controller kept the posted object itself, a later change
        // by its sender would change the stored state without a notification.
        EXPECT_NE(stored.get(), box.get()) << "kept as a copy";
        EXPECT_TRUE(stored->mic());
        EXPECT_EQ(stored->callState(), box->callState());
        EXPECT_TRUE(stored->auxSend());
    }
    Dictionary upgrade;
    upgrade.set(VKNotifyKeyVersion, std::string("Velkaro 7.3.0 (build 1877)"));
    upgrade.set(VKNotifyKeyLocation, std::string("https://downloads.example.invalid/7.3.0"));
    const size_t mark = Log().size();
    // Version and address have to arrive in the alert and in the log exactly as posted, with the
    // spaces and brackets of the version.
    Post(VKUpgradeInfoNotify, upgrade);
    ASSERT_NE(root->upgradeAlert(), nullptr);
    EXPECT_TRUE(root->upgradeAlert()->isVisible());
    EXPECT_EQ(root->upgradeAlert()->versionName(), "Velkaro 7.3.0 (build 1877)");
    EXPECT_EQ(root->upgradeAlert()->openUrl(), "https://downloads.example.invalid/7.3.0");
    EXPECT_THAT(LogSince(mark), HasSubstr("Get UpgradeInfo, versionName: Velkaro 7.3.0 (build 1877) , url : "
                                          "https://downloads.example.invalid/7.3.0"));
}

TEST_F(RootNotificationsTest, SearchResultsReachThePageOnlyWhileItSearches) {
    auto found = std::make_shared<VKTerminal>();
    found->setIpAddress("127.0.0.99");
    Dictionary d;
    d.set(VKNotifyKeyStopped, false);
    d.set(VKNotifyKeyInfo, found);
    const size_t mark = Log().size();
    Post(VKSearchResultNotify, d);
    EXPECT_EQ(ResultCount(), 0u);
    EXPECT_THAT(LogSince(mark), HasSubstr("SearchView is not onsearching"));
    root->updateSearchViewWithOnSearch(true);
    Post(VKSearchResultNotify, d);
    // The same terminal is posted twice and counts twice: this path does not merge equal
    // addresses.
    Post(VKSearchResultNotify, d);
    EXPECT_EQ(ResultCount(), 2u);
    // The closing notice carries no terminal, just the stopped flag. It ends the search and keeps
    // what was found.
    Dictionary stopped;
    stopped.set(VKNotifyKeyStopped, true);
    Post(VKSearchResultNotify, stopped);
    EXPECT_FALSE(searchPage().onSearching());
    EXPECT_EQ(ResultCount(), 2u);
}

// The first terminal a search finds opens the found group; closed by the user, it stays closed for the next.
TEST_F(RootNotificationsTest, TheFirstFoundTerminalOpensItsGroup) {
    root->updateSearchViewWithOnSearch(true);
    CustomOutlineView* outline = searchPage().searchResultController()->outlineView();
    ASSERT_NE(outline, nullptr);
    // Looks the group up again at each call instead of keeping a pointer, so a group item the
    // model may have replaced in between is not used. The returned pointer is owned by the model,
    // and null means that there is no such group.
    auto foundGroup = [&] {
        for (const auto& g : *SearchResultModel::instance()->terminalGroupArrayDataSource()) {
            if (g->group()->groupId() == "200") return g.get();
        }
        return static_cast<OutlineViewItem*>(nullptr);
    };
    ASSERT_NE(foundGroup(), nullptr);
    EXPECT_FALSE(outline->isItemExpanded(foundGroup()));
    PostFound("127.0.0.97", "Room A");
    EXPECT_TRUE(outline->isItemExpanded(foundGroup()));
    EXPECT_NE(outline->rowForItem((*SearchResultModel::instance()->dataSource())["200"].front().get()), -1)
        << "the found terminal has a row";
    outline->collapseItem(foundGroup());
    // Only the first result may open the group. If later ones did too, the list would spring open
    // under a user who had just closed it.
    PostFound("127.0.0.98", "Room B");
    EXPECT_FALSE(outline->isItemExpanded(foundGroup()));
}

// ---- Projection-code results

TEST_F(RootNotificationsTest, CodeResultsBySaveFlagAndStartUpTest) {
    // While a server setting is being saved the result becomes just a tip: 0 and 3 count as
    // success, 9 as failure, and nothing is connected. Otherwise 0 connects to the address in the
    // answer and 3, 9 and 14 to the code typed before; without a typed code there is nothing to
    // connect to. 14 also sets the lock flag.
    struct Case {
        const char* name;
        uint32_t result;
        bool saving;
        const char* typed;  // the code typed before, "" for none
        int tipsShown;
        bool tipSuccess;
        const char* connectsTo;  // null: nothing is connected
        bool lockFlag;
    } cases[] = {
        {"0 while saving", 0, true, "123456", 1, true, nullptr, false},
        {"3 while saving", 3, true, "123456", 1, true, nullptr, false},
        {"9 while saving", 9, true, "123456", 1, false, nullptr, false},
        {"0 connects to the answer", 0, false, "123456", 0, false, "127.0.0.100", false},
        {"3 connects to the code", 3, false, "123456", 0, false, "123456", false},
        {"9 connects to the code", 9, false, "123456", 0, false, "123456", false},
        {"9 with no code typed", 9, false, "", 0, false, nullptr, false},
        {"14 connects to the code and locks", 14, false, "123456", 0, false, "123456", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root = std::make_unique<RootWindowController>();
        // Connecting by the code is what makes the controller remember it. The attempt that this
        // starts is ended at once, and the state and terminal are reset below, so a connection
        // seen later comes from the posted result.
        if (*c.typed) {
            root->connectWithYeltAddress(c.typed);
            ServiceAPI::requestDisconnect();
        }
        SetState(VKConnectStateIdle);
        connectPage().setConnectTerminal(nullptr);
        // The tips show in the settings window.
        yelt::openYeltWindow(root->rootWindow());
        // A result outside saving must not touch the tip, so its text is kept here for the
        // comparison.
        const std::string tipBefore = yelt::yeltWindCtr()->tipLable()->stringValue();
        root->yeltController()->setIsYeltSaveFlag(c.saving);
        const size_t mark = Log().size();
        Post(VKTSearchCodeResultNotify, CodeResult(c.result, "127.0.0.100", 2, 61));
        const std::string tip = yelt::yeltWindCtr()->tipLable()->stringValue();
        if (c.tipsShown) {
            EXPECT_EQ(tip, appkit::LocalizedString(c.tipSuccess ? "VELKARO_ST_YELT_SUC_TIP" : "VELKARO_ST_YELT_FAIL_TIP"));
        } else {
            EXPECT_EQ(tip, tipBefore);
        }
        yelt::yeltWindCtr()->close();
        // The save flag is used up by one result whatever its code; left set, the next real code
        // search would show a tip instead of connecting.
        EXPECT_FALSE(root->yeltController()->getIsYeltSaveFlag());
        EXPECT_FALSE(root->isYeltDetectTest());
        EXPECT_EQ(root->isFaild14Error(), c.lockFlag);
        EXPECT_EQ(root->remainTime(), 2);
        EXPECT_EQ(root->remainLocktime(), 2) << "61 s is a started second minute";
        if (c.connectsTo) {
            EXPECT_EQ(State(), VKConnectStateConnecting);
            ASSERT_NE(connectPage().connectTerminal(), nullptr);
            // Run through the same parsing as typed input, since the terminal holds the parsed
            // form and the typed code need not look the same.
            EXPECT_EQ(connectPage().connectTerminal()->ipAddress(), ServiceAPI::requestParseInputInfo(c.connectsTo));
        } else {
            EXPECT_EQ(State(), VKConnectStateIdle);
            EXPECT_EQ(connectPage().connectTerminal(), nullptr);
        }
        if (!*c.typed && !c.saving) {
            EXPECT_THAT(LogSince(mark), HasSubstr("inputStr.length < 0"));
        }
        EXPECT_THAT(LogSince(mark), Not(HasSubstr("123456")));
        ServiceAPI::requestDisconnect();
    }
}

// The access server names no device's address: the failure page says why, and nothing is connected to, neither
// that address nor the typed code.
TEST_F(RootNotificationsTest, ACodeResultNamingNoDevicesAddressIsSaidAndConnectsNothing) {
    root->connectWithYeltAddress("654321");
    ServiceAPI::requestDisconnect();
    SetState(VKConnectStateConnecting);
    connectPage().setConnectTerminal(nullptr);
    Post(VKTSearchCodeResultNotify, CodeResult(31, "", 0, 0));
    EXPECT_EQ(State(), VKConnectStateFailed);
    EXPECT_EQ(ErrorText(), ErrorTextFor(31));
    // Pins the text to its own string. The check before it compares two results of the same
    // lookup, and would pass too if 31 had no text of its own and both sides fell back to another.
    EXPECT_EQ(ErrorTextFor(31), appkit::LocalizedString("VELKARO_CODESTR_VK_E_ERROR_NOT_UNICAST_ADDRESS"));
    EXPECT_EQ(connectPage().connectTerminal(), nullptr) << "nothing connected";
}

// The attempts left that the code search reported show once, at the next connect failure.
TEST_F(RootNotificationsTest, TheRemainingAttemptsShowOnceAtTheNextFailure) {
    root->connectWithYeltAddress("654321");
    // Result 3 reports 4 attempts left and still connects to the typed code, so the count has to
    // wait until that connection fails.
    Post(VKTSearchCodeResultNotify, CodeResult(3, "", 4, 0));
    ASSERT_EQ(State(), VKConnectStateConnecting);
    Post(VKClientConnectResultNotify, Result(false, 2));
    EXPECT_EQ(State(), VKConnectStateFailed);
    // The connect error was 2, but the page shows the code's text with the 4 attempts. Showing it
    // sets the count to zero, and the second failure with the same error then gets the plain text
    // for 2.
    EXPECT_EQ(ErrorText(), CodeErrorTextFor(23, 4));
    EXPECT_EQ(root->remainTime(), 0);
    SetState(VKConnectStateConnecting);
    Post(VKClientConnectResultNotify, Result(false, 2));
    EXPECT_EQ(ErrorText(), ErrorTextFor(2)) << "the attempts left show once";
}

// The attempts left belong to the code's own connection: once it stands, or once the user connects another way,
// a later failure shows its own error, not the code's count.
TEST_F(RootNotificationsTest, TheRemainingAttemptsGoWithTheCodesConnection) {
    struct Case {
        const char* name;
        bool codeConnected;  // the code's connection stood (and was left) before the next connect
        int how;             // the next connect: 0 from the list, 1 a typed address, 2 Reconnect
    } cases[] = {
        {"connected by the code, then the list", true, 0},
        {"connected by the code, then a typed address", true, 1},
        {"connected by the code, then Reconnect", true, 2},
        {"the list before the code's connection answered", false, 0},
        {"a typed address before the code's connection answered", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root = std::make_unique<RootWindowController>();
        root->connectWithYeltAddress("654321");
        // Stores 5 attempts left and connects to the address in the answer. From here the count
        // must be dropped, either by the successful connect result below or by the user's next
        // connect.
        Post(VKTSearchCodeResultNotify, CodeResult(0, "127.0.0.95", 5, 0));
        ASSERT_EQ(State(), VKConnectStateConnecting);
        if (c.codeConnected) {
            Post(VKClientConnectResultNotify, Result(true, 0));
            ASSERT_EQ(State(), VKConnectStateConnected);
            ServiceAPI::requestDisconnect();
            // Reconnect belongs to the failure page, so that row continues from the failed state;
            // the list and the typed address start from idle.
            SetState(c.how == 2 ? VKConnectStateFailed : VKConnectStateIdle);
        }
        if (c.how == 0) {
            auto listed = std::make_shared<VKTerminal>();
            listed->setIpAddress("127.0.0.96");
            listed->setTerminalName("Listed");
            root->searchViewConnectWithTerminal(searchPage().searchView(), listed);
        } else if (c.how == 1) {
            root->searchViewConnectWithIPAddress(searchPage().searchView(), "127.0.0.96");
        } else {
            root->reconnectButtonShouldClickedInConnectView(connectView());
        }
        ASSERT_EQ(State(), VKConnectStateConnecting);
        Post(VKClientConnectResultNotify, Result(false, 2));
        EXPECT_EQ(State(), VKConnectStateFailed);
        // With the 5 attempts still stored, this failure would show the code's text for a
        // connection that had nothing to do with the code.
        EXPECT_EQ(ErrorText(), ErrorTextFor(2));
        EXPECT_EQ(root->remainTime(), 0);
        ServiceAPI::requestDisconnect();
    }
}

// ---- The start-up server test

class YeltStartUpTest : public RootNotificationsTest {
protected:
    // The fixture is constructed before SetUp runs, so SetUp sees this and makes no controller.
    // The start-up test begins when the controller is made, and these cases must first set the
    // stored flag, the server address or the delay.
    YeltStartUpTest() { makeController = false; }
};

TEST_F(YeltStartUpTest, WithoutAServerTheTestStopsAndTheFlagLeftByAnEarlierRunShowsTheFailureLook) {
    for (bool leftOver : {false, true}) {
        SCOPED_TRACE(leftOver);
        appkit::UserDefaults::standardUserDefaults()->setBool(leftOver, RootWindowController::kAppFBYeltDetectKey);
        // Shortens the check from the 10.0 s that SetUp puts in. It has to be set before the
        // controller is made, because the start-up test and its check begin there.
        RootWindowController::detectCheckDelay() = 0.3;
        const size_t mark = Log().size();
        root = std::make_unique<RootWindowController>();
        EXPECT_FALSE(root->isYeltDetectTest());
        EXPECT_FALSE(root->yeltController()->yeltDetectState());
        EXPECT_THAT(LogSince(mark), HasSubstr("TestYeltHTTPDetectReq Domain is NULL ,so stop "));
        // Half of the 0.3 s delay: the failure look must not show yet, which proves that it comes
        // from the delayed check and not from making the controller.
        PumpFor(150);
        EXPECT_FALSE(yelt::isHideSaveBtn());
        // Without a flag left over the condition is true at once, as there is nothing to wait for.
        // The pump after it then takes that round past 0.3 s (150 ms and 400 ms), so a missing
        // failure look means that the check ran and found nothing.
        ASSERT_TRUE(eventually([&] {
            ui::PumpMessages();
            return yelt::isHideSaveBtn() || !leftOver;
        }, 5000));
        PumpFor(400);
        EXPECT_EQ(yelt::isHideSaveBtn(), leftOver) << "the failure look comes only for a flag left over";
        EXPECT_EQ(appkit::UserDefaults::standardUserDefaults()->boolForKey(RootWindowController::kAppFBYeltDetectKey),
                  leftOver) << "the check does not clear the flag";
    }
}

// The start-up test through the real service: the persisted flag is set while it runs and its answer (here
// a failure: the address names no server the projection client can find) ends it and clears the flag.
TEST_F(YeltStartUpTest, TheStartUpTestRunsThroughTheServiceAndItsAnswerEndsIt) {
    velkaro::testkit::TempDir pkiDir;
    velkaro::testkit::TlsTestPki pki{pkiDir.path()};
    velkaro::testkit::FakeAccessServer server(pki.issue("yelt", {"yelt.test"}, {"127.0.0.1"}));
    // Address and port go in before the controller is made, since an empty address at that moment
    // stops the test before it sends a request.
    ASSERT_TRUE(ServiceAPI::SetYeltAddress("127.0.0.1"));
    ASSERT_TRUE(ServiceAPI::SetYeltPort(std::to_string(server.port())));
    // An old value that the answer has to replace: the comparison with detectYeltIP() at the end
    // would fail if the stored string were left as it was.
    appkit::UserDefaults::standardUserDefaults()->setString("left by an earlier run", RootWindowController::kHttpDetectYeltIPKey);
    root = std::make_unique<RootWindowController>();
    EXPECT_TRUE(root->isYeltDetectTest());
    EXPECT_TRUE(root->yeltController()->yeltDetectState());
    EXPECT_TRUE(appkit::UserDefaults::standardUserDefaults()->boolForKey(RootWindowController::kAppFBYeltDetectKey));
    EXPECT_EQ(ServiceAPI::getHttpDetectYeltAddress().value_or(""), "127.0.0.1");
    EXPECT_EQ(ServiceAPI::getHttpDetectYeltPort().value_or(""), std::to_string(server.port()));
    // Opened while the test runs, the window shows the test's tip until the answer brings the normal look.
    yelt::openYeltWindow(root->rootWindow());
    yelt* window = yelt::yeltWindCtr();
    EXPECT_FALSE(window->tipLable()->isHidden());
    ASSERT_TRUE(eventually([&] {
        ui::PumpMessages();
        return !root->isYeltDetectTest();
    }, 15000)) << Log();
    EXPECT_FALSE(root->yeltController()->yeltDetectState());
    EXPECT_TRUE(window->tipLable()->isHidden());
    EXPECT_FALSE(window->okButton()->isHidden());
    window->close();
    EXPECT_FALSE(appkit::UserDefaults::standardUserDefaults()->boolForKey(RootWindowController::kAppFBYeltDetectKey));
    EXPECT_EQ(appkit::UserDefaults::standardUserDefaults()->stringForKey(RootWindowController::kHttpDetectYeltIPKey),
              root->detectYeltIP());
    EXPECT_THAT(Log(), HasSubstr("httpyeltdetect ip adderss : " + root->detectYeltIP()));
    // Gives a wrongly started code lookup time to reach the server before its counter is read.
    PumpFor(300);
    EXPECT_EQ(server.lookups(), 0) << "a failed start-up test asks for no code";
    ServiceAPI::SetYeltAddress("");
}

// A successful start-up answer names the server every code connection then uses, and asks for no code.
TEST_F(YeltStartUpTest, ASuccessfulStartUpAnswerIsKeptForCodeConnections) {
    ASSERT_TRUE(ServiceAPI::SetYeltAddress("127.0.0.1"));
    ASSERT_TRUE(ServiceAPI::SetYeltPort("1"));
    root = std::make_unique<RootWindowController>();
    ASSERT_TRUE(root->isYeltDetectTest());
    const size_t mark = Log().size();
    // The answer is posted by hand right after the start, so the outcome does not depend on what
    // the configured address replies.
    Post(VKTHTTPDetectResultNotify, DetectResult(0, "127.0.0.102"));
    EXPECT_FALSE(root->isYeltDetectTest());
    EXPECT_EQ(root->detectYeltIP(), "127.0.0.102");
    EXPECT_EQ(appkit::UserDefaults::standardUserDefaults()->stringForKey(RootWindowController::kHttpDetectYeltIPKey),
              "127.0.0.102");
    EXPECT_EQ(ServiceAPI::getHttpDetectYeltAddress().value_or(""), "127.0.0.102");
    EXPECT_THAT(LogSince(mark), Not(HasSubstr("testSearchProjectionCode")));
    ServiceAPI::SetYeltAddress("");
    root.reset();
    // Lets messages still queued on the main loop run now that the controller is gone, instead of
    // leaving them for the next case.
    ui::PumpMessages();
}

// Outside the start-up test a detect answer goes on to the test search with the fixed code.
TEST_F(YeltStartUpTest, ALaterDetectAnswerRunsTheTestSearch) {
    // Made while no server is configured, so the start-up test stops at once and the answers below
    // count as later ones. Setting the address first would start the test, and the first answer
    // would end that instead of going on to the search.
    root = std::make_unique<RootWindowController>();
    // The configured server on loopback: the test search goes there when the detection failed.
    ASSERT_TRUE(ServiceAPI::SetYeltAddress("127.0.0.103"));
    ASSERT_TRUE(ServiceAPI::SetYeltPort("8544"));
    struct Case {
        uint32_t code;
        const char* detectAddress;
    } cases[] = {{0, "127.0.0.101"}, {1, "127.0.0.103"}};
    // Code 0 takes the address from the answer. Code 1 comes with an empty address, and the search
    // falls back to the configured 127.0.0.103. The port is the configured 8544 both times, since
    // the answer carries none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const size_t mark = Log().size();
        Post(VKTHTTPDetectResultNotify, DetectResult(c.code, c.code == 0 ? "127.0.0.101" : ""));
        EXPECT_EQ(ServiceAPI::getHttpDetectYeltAddress().value_or(""), c.detectAddress);
        EXPECT_EQ(ServiceAPI::getHttpDetectYeltPort().value_or(""), "8544");
        EXPECT_THAT(LogSince(mark), HasSubstr("testSearchProjectionCode in " + std::string(c.detectAddress)));
        if (c.code != 0) {
            EXPECT_THAT(LogSince(mark), HasSubstr("yeltDlg http detect fail ,begin go old way"));
        }
    }
    ServiceAPI::SetYeltAddress("");
}

}  // namespace
