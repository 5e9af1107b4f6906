// The main window's controller: its window and pages, the connection state moved by the user's actions
// (search, connect by address, by code and from the list, reconnect, cancel, disconnect, return, share),
// results ignored in the wrong state, the lock countdown and the order in which an open alert is closed.
#include <QImage>
#include <QWidget>

#include <gmock/gmock.h>

#include "MainMenu/SystemMainMenu.h"
#include "root_fixture.h"
#include "testkit/fake_access_server.h"
#include "testkit/tls_server.h"
#include "velkaro_ui_testing/ui_testing.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using velkaro::testkit::eventually;

namespace {

using namespace roottest;

// The helper returns void because it uses ASSERT_TRUE, which can only leave a void function. A
// failed assertion in it therefore ends the helper and not the test that called it.
class RootWindowTest : public RootTest {
protected:
    // Closes the open alerts one call at a time, checking the order.
    void closeInTurn();
};

// Checks a freshly built controller before anything is posted to it: first the window and its two
// pages, then the starting values, then the registrations in the notification centre.
TEST_F(RootWindowTest, TheWindowLoadsWithTheSearchPageAndObservesEighteenNotifications) {
    RootWindow* window = root->rootWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->backgroundColor(), (appkit::Color{199, 229, 249}));
    EXPECT_TRUE(window->isZoomButtonHidden());
    EXPECT_FALSE(window->widget()->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(root->isSearchPageShown());
    EXPECT_EQ(searchPage().delegate(), root.get());
    EXPECT_EQ(connectPage().delegate(), root.get());
    EXPECT_NE(root->yeltController(), nullptr);
    EXPECT_NE(root->sharingBoundWindowCtrl(), nullptr);
    // 255 is the count before a verify result has been taken in. The wrong-state test further down
    // looks for the same value to prove that a verify result was dropped.
    EXPECT_EQ(root->retryCount(), 255u);
    EXPECT_EQ(root->auxState(), 0);
    EXPECT_EQ(root->rectForCompare(), RootRect{});
    const char* observed[] = {VKSearchResultNotify, VKClientConnectResultNotify, VKClientDisconnectResultNotify,
                              VKServerDisconnectNotify, VKVerifyResultNotify, VKClientSendAuxResultNotify,
                              VKClientStopAuxResultNotify, VKServerSendAuxNotify, VKServerStopAuxNotify,
                              VKClientSendDataResultNotify, VKUpgradeInfoNotify, VKServerConfStateNotify,
                              VKTerminalSolutionVersionResultNotify, VKConnectCodeStyleNotify, MailBoxDataNotify,
                              CallResponseResultNotify, VKTSearchCodeResultNotify, VKTHTTPDetectResultNotify};
    auto* center = appkit::NotificationCenter::defaultCenter();
    // The count must be exactly 1. With 0 a result would never reach the controller, and with 2
    // one post would be handled twice. A notification added to the controller belongs in the array
    // above, and in the count in the test's name.
    for (const char* name : observed) {
        SCOPED_TRACE(name);
        EXPECT_EQ(center->observerCount(name), 1u);
    }
    // The controller does not register for these two names, so a handler added for either of them
    // fails here until this loop is changed.
    for (const char* name : {VirtualRemoteControlChannelCreateResultNotify, SpeakerInitVolumeResultNotify}) {
        EXPECT_EQ(center->observerCount(name), 0u) << name;
    }
    // A controller that goes takes its registrations along.
    root.reset();
    // The centre is shared and outlives the controller, so an entry left behind would point at an
    // object that is gone. After the reset root is null, and nothing below may use it.
    for (const char* name : observed) EXPECT_EQ(center->observerCount(name), 0u) << name;
}

// Runs both outcomes of the close button in one window: first the action already set, which
// minimises, then another action, which quits. In both the close request itself is refused, so the
// window is still there afterwards.
TEST_F(RootWindowTest, TheCloseButtonMinimisesOrQuitsAndTheWindowStaysOpen) {
    root->showWindow();
    RootWindow* window = root->rootWindow();
    ASSERT_TRUE(window->isVisible());
    // The log only grows, so its size before an action marks where that action's lines begin.
    // LogSince(mark) then leaves out whatever earlier steps wrote.
    size_t mark = Log().size();
    EXPECT_FALSE(root->windowShouldClose());
    // QWidget::close() returns false when the close event is ignored. The line before asks the
    // controller directly; this one takes the road through Qt and must get the same answer.
    EXPECT_FALSE(window->widget()->close()) << "the window system's close request is refused";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isMiniaturized());
    EXPECT_THAT(LogSince(mark), HasSubstr("Window Minimize"));
    EXPECT_THAT(LogSince(mark), Not(HasSubstr("Window Close")));
    EXPECT_FALSE(appkit::Application::sharedApplication()->isTerminating());

    // Any other close action quits through the application's quit road (here no loop runs to end).
    window->widget()->showNormal();
    // From here the same request takes the other branch. The window was brought back to normal
    // size first, so that isMiniaturized() below speaks about this second request and not about
    // the first.
    ServiceAPI::setCloseButtonAction(2);
    mark = Log().size();
    // Quitting does not go through closing the window: the request is still refused and the window
    // stays visible, while the application is marked as terminating.
    EXPECT_FALSE(window->widget()->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMiniaturized());
    EXPECT_THAT(LogSince(mark), HasSubstr("Window Close"));
    EXPECT_TRUE(appkit::Application::sharedApplication()->isTerminating());
}

TEST_F(RootWindowTest, TheSearchButtonStartsAndStopsTheSearchFromIdle) {
    // Starting from the failed state shows that the button itself moves the state to idle. If the
    // test began in idle, the check below would pass without that step.
    SetState(VKConnectStateFailed);
    auto found = std::make_shared<VKTerminal>();
    // One terminal is put in the list beforehand, so that a count of 0 after the click can only
    // come from the clearing.
    searchPage().insertDataToSearchResult(found);
    const size_t mark = Log().size();
    root->searchButtonClickedWithSearchView(searchPage().searchView());
    EXPECT_TRUE(searchPage().onSearching());
    EXPECT_EQ(ResultCount(), 0u) << "a new search clears the found terminals";
    EXPECT_EQ(State(), VKConnectStateIdle);
    // The same call both starts and stops: what it does depends on whether a search is running, so
    // the second click ends the search the first one began.
    root->searchButtonClickedWithSearchView(searchPage().searchView());
    EXPECT_FALSE(searchPage().onSearching());
    const std::string log = LogSince(mark);
    // find() gives npos, the largest value there is, for a missing line. A "Start Search" that was
    // never logged therefore fails this comparison too.
    EXPECT_LT(log.find("Start Search"), log.find("Stop Search"));
}

// Input with nothing left in it must stop before the state moves. By code, blanks and dashes do
// not count as content: " - -\t-- " is eight characters long, yet nothing remains once they are
// removed, so it is refused like the empty text.
TEST_F(RootWindowTest, EmptyInputIsRefusedBeforeAnyRequest) {
    struct Case {
        const char* input;
        bool byCode;
    } cases[] = {{"", false}, {"", true}, {"   ", true}, {" - -\t-- ", true}, {"\n", true}};
    for (const Case& c : cases) {
        // The quotes make the blanks of a case visible in a failure message, where "   " and ""
        // would otherwise look alike.
        SCOPED_TRACE(std::string("\"") + c.input + "\"");
        // Warnings pile up over the cases, and ElementsAre below wants exactly one. Without the
        // clearing the second case would already find two.
        Warnings().clear();
        SetState(VKConnectStateIdle);
        const size_t mark = Log().size();
        if (c.byCode) {
            root->searchViewConnectWithYeltAddress(searchPage().searchView(), c.input);
        } else {
            root->searchViewConnectWithIPAddress(searchPage().searchView(), c.input);
        }
        EXPECT_EQ(State(), VKConnectStateIdle);
        EXPECT_TRUE(root->isSearchPageShown());
        EXPECT_THAT(Warnings(), ElementsAre(appkit::LocalizedString("VELKARO_ST_AWAENING_MESSAGE")));
        EXPECT_THAT(LogSince(mark), HasSubstr("Connect failed, because the IP is null"));
        EXPECT_THAT(LogSince(mark), Not(HasSubstr("Connect Terminal By Manual")));
    }
}

// An address with a stored record connects with that record, recognised here by its name. An
// address without one gets a new terminal with an empty name. Everything else, from the state and
// the page to the typed input and the log, must be the same for both.
TEST_F(RootWindowTest, ConnectByAddressTakesTheStoredRecordOrANewTerminal) {
    auto stored = std::make_shared<VKTerminal>();
    stored->setIpAddress("127.0.0.161");
    stored->setTerminalName("Stored Room");
    // The record is kept by the service and not by the controller, so it does not go away with
    // root. The last line of the test removes it again, or later tests would find it.
    ASSERT_TRUE(ServiceAPI::addNewRecord(stored));
    struct Case {
        const char* input;
        const char* name;
    } cases[] = {{"127.0.0.161", "Stored Room"}, {"127.0.0.162", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const size_t mark = Log().size();
        root->connectWithIPAddress(c.input);
        EXPECT_EQ(State(), VKConnectStateConnecting);
        EXPECT_TRUE(root->isConnectPageShown());
        EXPECT_EQ(ShownState(), VKConnectStateConnecting);
        // The lines below dereference the terminal, so a missing one has to stop the test here.
        ASSERT_NE(connectPage().connectTerminal(), nullptr);
        EXPECT_EQ(connectPage().connectTerminal()->ipAddress(), c.input);
        EXPECT_EQ(connectPage().connectTerminal()->terminalName(), c.name);
        // The typed text is kept apart from the terminal's address. The reconnect test relies on
        // this when it gives the two different values.
        EXPECT_EQ(root->inputStr(), c.input);
        EXPECT_EQ(root->lastVerifyResult(), 0);
        EXPECT_FALSE(root->isManualDisconnect());
        EXPECT_THAT(LogSince(mark), HasSubstr("Connect Terminal By Manual"));
        EXPECT_THAT(LogSince(mark), HasSubstr(std::string(c.input) + " Request Connect Success"));
        // Ends the request this case sent, so that the next address does not start with the
        // previous one still open.
        ServiceAPI::requestDisconnect();
    }
    ServiceAPI::removeRecordWithIPAddress("127.0.0.161");
}

// Covers a terminal picked from the list. A null one is logged and leaves the state idle; a real
// one connects, but without the password it still carries.
TEST_F(RootWindowTest, AListedTerminalConnectsWithoutItsPassword) {
    const size_t mark = Log().size();
    root->searchViewConnectWithTerminal(searchPage().searchView(), nullptr);
    EXPECT_THAT(LogSince(mark), HasSubstr("Connect Failure , Terminal is nil"));
    EXPECT_EQ(State(), VKConnectStateIdle);

    auto listed = std::make_shared<VKTerminal>();
    listed->setIpAddress("127.0.0.163");
    listed->setTerminalName("Board Room");
    // A password is set on purpose, so that the empty values below show it was removed and not
    // merely missing from the start.
    listed->setPassword("left-over-secret");
    root->searchViewConnectWithTerminal(searchPage().searchView(), listed);
    EXPECT_EQ(State(), VKConnectStateConnecting);
    EXPECT_TRUE(root->isConnectPageShown());
    ASSERT_NE(connectPage().connectTerminal(), nullptr);
    EXPECT_EQ(connectPage().connectTerminal()->ipAddress(), "127.0.0.163");
    EXPECT_EQ(connectPage().connectTerminal()->password(), "");
    // The clearing reaches the caller's own object, not only the terminal held by the page. Code
    // that passes in a listed terminal must not count on its password afterwards.
    EXPECT_EQ(listed->password(), "");
    const std::string log = LogSince(mark);
    EXPECT_THAT(log, HasSubstr("Connect Terminal By Auto name : Board Room IP : 127.0.0.163"));
    EXPECT_THAT(log, HasSubstr("127.0.0.163 Request Connect Success"));
    EXPECT_THAT(log, Not(HasSubstr("left-over-secret")));
}

// A code goes through the access server with blanks and dashes removed, to the server the last HTTP test
// answered.
TEST_F(RootWindowTest, ACodeGoesToTheAccessServerWithoutBlanksAndDashes) {
    // The order of these three matters: locals are destroyed in reverse, so the server goes first,
    // then the certificates, and last the directory they were made in.
    velkaro::testkit::TempDir pkiDir;
    velkaro::testkit::TlsTestPki pki{pkiDir.path()};
    velkaro::testkit::FakeAccessServer server(pki.issue("yelt", {"yelt.test"}, {"127.0.0.1"}));
    server.setLookupAnswer(200, "IPAddress=127.0.0.164&tmpKey=VGs5VGs5VGs5&resultCode=0&numRemainingAttempts=5");
    ASSERT_TRUE(ServiceAPI::SetYeltAddress("127.0.0.1"));
    // The port is asked from the running server and not written down, so the service has to be
    // pointed at it anew in each run.
    ASSERT_TRUE(ServiceAPI::SetYeltPort(std::to_string(server.port())));
    const size_t mark = Log().size();
    // The input has a blank at each end, a dash, a blank and a tab inside. With all of them
    // removed " 12-34 56\t789 " becomes "123456789", which is what inputStr() must hold and what
    // the request must carry.
    root->connectWithYeltAddress(" 12-34 56\t789 ");
    EXPECT_EQ(root->inputStr(), "123456789");
    EXPECT_EQ(State(), VKConnectStateConnecting);
    EXPECT_TRUE(root->isConnectPageShown());
    // The request is answered outside this call, so the test polls for up to 10 seconds. The
    // requests are read only after a lookup has been counted, and back() needs a list that is not
    // empty.
    ASSERT_TRUE(eventually([&] { return server.lookups() > 0; }, 10000));
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // "123456789" in Base64.
    EXPECT_THAT(requests.back().header("Authorization"), HasSubstr("Basic MTIzNDU2Nzg5"));
    // The answer comes back as a code result: 0 connects to the address it names.
    ASSERT_TRUE(eventually([&] {
        // Messages are pumped on every poll, because a wait that only slept would give the code
        // result no chance to be delivered to the controller. The terminal is checked for null
        // before its address is read.
        ui::PumpMessages();
        return connectPage().connectTerminal() && connectPage().connectTerminal()->ipAddress() == "127.0.0.164";
    }, 10000)) << LogSince(mark);
    // Neither the typed code nor the temporary key from the answer may be written to the log. Both
    // checks read the whole log and not only the part since the mark.
    EXPECT_THAT(Log(), Not(HasSubstr("123456789")));
    EXPECT_THAT(Log(), Not(HasSubstr("VGs5VGs5VGs5")));
    // The address was set on the service, which outlives this test's server, so it is taken back
    // before the server goes.
    ServiceAPI::SetYeltAddress("");
}

// Each result has states in which it counts. Elsewhere the handler must leave state, alerts and
// counters alone, so that a late answer to an earlier request cannot move a newer attempt.
TEST_F(RootWindowTest, ResultsInTheWrongStateAreLoggedAndIgnored) {
    OnConnectPage("127.0.0.165", "Lab", VKConnectStateIdle);
    // Connect results count in 101 and 103 only.
    for (int32_t s : {100, 102, 104, 105, 106, 107, 108, 109}) {
        SCOPED_TRACE(s);
        SetState(s);
        const size_t mark = Log().size();
        // A success and a failure are both posted, since either could move the state: the one
        // towards the password entry, the other towards the failure page.
        Post(VKClientConnectResultNotify, Result(true, 0));
        Post(VKClientConnectResultNotify, Result(false, 4));
        EXPECT_EQ(State(), s);
        EXPECT_EQ(root->connectAlert(), nullptr);
        // The connect handler writes "is not valid." and the verify handler below "is invalid.". A
        // search of the log for one wording does not find the other.
        EXPECT_THAT(LogSince(mark), HasSubstr("State " + std::to_string(s) + " is not valid."));
    }
    // Verify results do not count in 100 and 108.
    for (int32_t s : {100, 108}) {
        SCOPED_TRACE(s);
        SetState(s);
        const size_t mark = Log().size();
        Post(VKVerifyResultNotify, Verify(true, 0, 3));
        EXPECT_EQ(State(), s);
        // The count is still at its starting 255, so the result was dropped before any of its
        // values were taken over.
        EXPECT_EQ(root->retryCount(), 255u);
        EXPECT_THAT(LogSince(mark), HasSubstr("State " + std::to_string(s) + " is invalid."));
    }
    // Disconnect results in 100, 103 and 107 leave the page and state.
    for (int32_t s : {100, 103, 107}) {
        SCOPED_TRACE(s);
        SetState(s);
        root->updateConnectViewState();
        Post(VKClientDisconnectResultNotify, Result(true, 7));
        EXPECT_EQ(State(), s);
        EXPECT_TRUE(root->isConnectPageShown());
        // No warning may appear either: an interruption that belongs to no running connection is
        // not reported to the user.
        EXPECT_THAT(Warnings(), IsEmpty());
    }
}

// Success leads to 102 from both states and failure leads to 107. The page must show the new state
// as well, so ShownState() is compared next to State().
TEST_F(RootWindowTest, TheConnectResultMovesTheState) {
    struct Case {
        int32_t from;
        bool success;
        int32_t to;
    } cases[] = {{101, true, 102}, {103, true, 102}, {101, false, 107}, {103, false, 107}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        SCOPED_TRACE(c.success);
        OnConnectPage("127.0.0.166", "Lab", c.from);
        Post(VKClientConnectResultNotify, Result(c.success, c.success ? 0 : 4));
        EXPECT_EQ(State(), c.to);
        EXPECT_EQ(ShownState(), c.to);
        if (c.success) {
            ASSERT_NE(root->connectAlert(), nullptr);
            EXPECT_TRUE(root->connectAlert()->isVisible());
            // The entry opens with close type 0, which makes a plain close count as the user's own
            // and drops the connection.
            EXPECT_EQ(root->connectAlert()->closeType(), 0);
            EXPECT_FALSE(root->connectAlert()->secureTextFieldView()->isHidden());
            EXPECT_TRUE(root->connectAlert()->connectYeltCodeTextView()->isHidden());
            // The type is changed before closing, so that this close does not count as the user's.
            // With type 0 it would ask for a disconnect in the middle of the table.
            root->connectAlert()->setCloseType(2);
            root->closeAlertWindow();
        } else {
            EXPECT_EQ(ErrorText(), ErrorTextFor(4));
        }
    }
}

// The question comes only when three things meet: state 104, an aux state of 1, and a version that
// is 3.0 or was never reported. With "2.0" in the same place the click shares at once and goes
// from 104 to 105. In 106 the click stops a share and the state stays; in 100, 105, 107 and 109 it
// changes nothing.
TEST_F(RootWindowTest, TheShareButtonAsksFirstOnlyWhenA30TerminalIsAlreadyPresenting) {
    struct Case {
        const char* version;  // null: never reported
        int32_t state;
        uint32_t auxState;
        bool asks;
        int32_t after;
    } cases[] = {
        {"3.0", 104, 1, true, 104},  {nullptr, 104, 1, true, 104}, {"2.0", 104, 1, false, 105},
        {"", 104, 1, false, 105},    {"3.0", 104, 0, false, 105},  {"3.0", 106, 1, false, 106},
        {"3.0", 100, 1, false, 100}, {"3.0", 105, 0, false, 105},  {"3.0", 107, 0, false, 107},
        {"3.0", 109, 0, false, 109},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "(null)");
        SCOPED_TRACE(c.state);
        SCOPED_TRACE(c.auxState);
        // Each row gets a new controller, so no alert or aux state from the row before is left to
        // answer for it.
        root = std::make_unique<RootWindowController>();
        // The version is held by the shared StateManager and would survive the new controller, so
        // it is reset separately. A row with a null version then posts nothing at all.
        StateManager::instance()->setSolutionVersion("");
        if (c.version) Post(VKTerminalSolutionVersionResultNotify, TerminalInfo(c.version, "", 0));
        Dictionary conf;
        conf.set(VKNotifyKeyConfState, uint32_t(1));
        conf.set(VKNotifyKeyAuxState, c.auxState);
        Post(VKServerConfStateNotify, conf);
        SetState(c.state);
        const size_t mark = Log().size();
        // The counter and the answer belong to the fixture and carry over from row to row. A row
        // that asks leaves the counter at 2 and the answer at OK.
        confirmations = 0;
        confirmWithOK = false;
        root->sharingButtonShouldClickedInConnectView(connectView());
        EXPECT_EQ(State(), c.after);
        // The line is logged for each row, also where the click changes nothing, so it proves that
        // the click arrived.
        EXPECT_THAT(LogSince(mark), HasSubstr("_auxState = " + std::to_string(c.auxState) +
                                              ", state = " + std::to_string(c.state)));
        if (!c.asks) {
            EXPECT_EQ(root->sharingConfirmAlert(), nullptr);
            continue;
        }
        ASSERT_NE(root->sharingConfirmAlert(), nullptr);
        EXPECT_EQ(confirmations, 1) << "the case's first click is cancelled";
        EXPECT_FALSE(root->sharingConfirmAlert()->isVisible());
        EXPECT_EQ(root->sharingConfirmAlert()->disconnectLabelStr(),
                  appkit::LocalizedString("VELKARO_WARING_TERMINAL_SENDIONG"));
        // Only the alert kept answers; its OK then shares.
        AShareConfirmAlert other;
        // An OK from an alert the controller does not hold must be ignored, so the state remains
        // verified although the handler was called.
        root->aShareConfirmAuthDidClickOKButton(other);
        EXPECT_EQ(State(), VKConnectStateVerified);
        confirmWithOK = true;
        root->sharingButtonShouldClickedInConnectView(connectView());
        // The counter was not reset in between, so 2 means that the second click asked again: a
        // cancelled question is not remembered as an answer.
        EXPECT_EQ(confirmations, 2);
        EXPECT_EQ(State(), VKConnectStateShareRequested);
        EXPECT_FALSE(root->sharingConfirmAlert()->isVisible());
    }
}

// Stopping takes two steps. The click clears the aux state at once, but the state stays at sharing
// until a successful stop result arrives. A failed result leaves the share running as far as the
// state is concerned.
TEST_F(RootWindowTest, StoppingAShareKeepsTheStateUntilTheResult) {
    OnConnectPage("127.0.0.167", "Lab", VKConnectStateSharing);
    Dictionary conf;
    conf.set(VKNotifyKeyConfState, uint32_t(1));
    conf.set(VKNotifyKeyAuxState, uint32_t(1));
    Post(VKServerConfStateNotify, conf);
    // While this screen is shared the terminal is showing it, whatever its conference state.
    EXPECT_EQ(connectView().connectMeetingLabel()->stringValue(), appkit::LocalizedString("VELKARO_ST_CONNECT_PRESENTING"));
    root->sharingButtonShouldClickedInConnectView(connectView());
    EXPECT_EQ(State(), VKConnectStateSharing);
    EXPECT_EQ(root->auxState(), 0);
    Post(VKClientStopAuxResultNotify, Result(false, 0));
    EXPECT_EQ(State(), VKConnectStateSharing);
    Post(VKClientStopAuxResultNotify, Result(true, 0));
    EXPECT_EQ(State(), VKConnectStateVerified);
    EXPECT_EQ(ShownState(), VKConnectStateVerified);
    // The conference state posted at the start was hidden behind the presenting text. Once the
    // share has ended the label shows it, without a new notification.
    EXPECT_EQ(connectView().connectMeetingLabel()->stringValue(), appkit::LocalizedString("VELKARO_ST_CONNECT_MEETING"));
}

// One row of the table: the state in which the button is pressed, and the key of the question that
// must then be asked.
struct DisconnectCase {
    int32_t state;
    const char* key;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DisconnectCase. Without it the parameter would be printed as raw bytes, which include a pointer
// that can change from run to run.
void PrintTo(const DisconnectCase& c, std::ostream* os) { *os << c.state; }

// One state per test process: the real client answers each case's disconnect and connect requests when it
// does, and on a busy machine a late answer would land in the next case.
class RootWindowDisconnectTest : public RootWindowTest, public ::testing::WithParamInterface<DisconnectCase> {};

// Goes through the whole disconnect: a cancelled question, a confirmed one, the result, and a new
// connect. The upgrade notice is opened first so that there is an alert the confirmed disconnect
// has to close.
TEST_P(RootWindowDisconnectTest, AsksByStateAndItsOkMarksTheDisconnectAsTheUsers) {
    const DisconnectCase& c = GetParam();
    OnConnectPage("127.0.0.168", "Lab", c.state);
    Post(VKUpgradeInfoNotify, [] {
        Dictionary d;
        d.set(VKNotifyKeyVersion, std::string("7.1.0"));
        d.set(VKNotifyKeyLocation, std::string("https://downloads.example.invalid/7.1.0"));
        return d;
    }());
    ASSERT_TRUE(root->upgradeAlert() && root->upgradeAlert()->isVisible());
    // Cancelled, the confirmation leaves everything as it was.
    confirmWithOK = false;
    // The confirmation runs inside this call, so its answer must be set before the click. When the
    // call returns, the question has already been answered.
    root->disconnectButtonShouldClickedInConnectView(connectView());
    ASSERT_NE(root->confirmAuth(), nullptr);
    EXPECT_EQ(root->confirmAuth()->disconnectLabelStr(), appkit::LocalizedString(c.key));
    EXPECT_FALSE(root->isManualDisconnect());
    EXPECT_TRUE(root->upgradeAlert()->isVisible());
    confirmWithOK = true;
    root->disconnectButtonShouldClickedInConnectView(connectView());
    EXPECT_EQ(State(), c.state) << "the state waits for the disconnect result";
    // The mark is set at the OK and not at the result, because the disconnect handler reads it to
    // tell the user's own disconnect from an interruption.
    EXPECT_TRUE(root->isManualDisconnect());
    EXPECT_FALSE(root->upgradeAlert()->isVisible());
    // The interruption the user asked for shows no warning.
    Post(VKClientDisconnectResultNotify, Result(true, 7));
    EXPECT_EQ(State(), VKConnectStateIdle);
    EXPECT_TRUE(root->isSearchPageShown());
    EXPECT_THAT(Warnings(), IsEmpty());
    // A new connect clears the mark again.
    root->connectWithIPAddress("127.0.0.168");
    // A mark left standing would also silence the warning for a real interruption of the new
    // connection.
    EXPECT_FALSE(root->isManualDisconnect());
    ServiceAPI::requestDisconnect();
}

// Gives two tests, one for each question. 106 asks about breaking off the share and 104 about
// breaking off the connection.
INSTANTIATE_TEST_SUITE_P(States, RootWindowDisconnectTest,
                         ::testing::Values(DisconnectCase{106, "VELKARO_LB_SHARING_BREAK_MESSAGE"},
                                           DisconnectCase{104, "VELKARO_LB_CONNECTED_BREAK_MESSAGE"}),
                         [](const ::testing::TestParamInfo<DisconnectCase>& info) {
                             // The returned text becomes the end of the test's name, as in
                             // "/Sharing" for 106. GoogleTest accepts only letters, digits and
                             // underscores there, and each name must be unique.
                             return info.param.state == 106 ? std::string("Sharing") : std::string("Connected");
                         });

TEST_F(RootWindowTest, ReturnShowsTheSearchPageAndReconnectGoesDirectly) {
    OnConnectPage("127.0.0.169", "Lab", VKConnectStateFailed);
    // A running search and some search text are set up first, so that the checks after the return
    // show both being ended and not just never begun.
    root->updateSearchViewWithOnSearch(true);
    searchPage().globalSearchViewController()->searchView()->searchField()->setStringValue("127.0");
    root->returnButtonShouldClickedInConnectView(connectView());
    EXPECT_TRUE(root->isSearchPageShown());
    EXPECT_EQ(State(), VKConnectStateIdle);
    EXPECT_FALSE(searchPage().onSearching());
    EXPECT_EQ(SearchText(), "") << "the search text is cleared";

    // After a connection by code the reconnect takes the typed code straight to the terminal.
    struct Case {
        bool byCode;
        const char* expected;
    } cases[] = {{false, "127.0.0.169"}, {true, "127.0.0.170"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byCode);
        OnConnectPage("127.0.0.169", "Lab", VKConnectStateFailed);
        // The stored address is kept in the user defaults and outlives the controller, so it is
        // emptied for each case. Otherwise an address found earlier could take part in the
        // reconnect.
        appkit::UserDefaults::standardUserDefaults()->setString("", RootWindowController::kHttpDetectYeltIPKey);
        // This connect is only there to fill inputStr(). The terminal is then given another
        // address, so that the typed text and the terminal's address differ and the result tells
        // which one the reconnect used.
        root->connectWithIPAddress("127.0.0.170");
        ServiceAPI::requestDisconnect();
        connectPage().connectTerminal()->setIpAddress("127.0.0.169");
        StateManager::instance()->setConnectCodeStyle(c.byCode);
        // The connect above moved the state to connecting. The reconnect has to start from the
        // failed state, or the check for connecting below would prove nothing.
        SetState(VKConnectStateFailed);
        const size_t mark = Log().size();
        root->reconnectButtonShouldClickedInConnectView(connectView());
        EXPECT_EQ(State(), VKConnectStateConnecting);
        EXPECT_EQ(connectPage().connectTerminal()->ipAddress(), c.expected);
        EXPECT_EQ(root->lastVerifyResult(), 0);
        EXPECT_THAT(LogSince(mark), HasSubstr("Reconnect Button Clicked"));
        // Even with the code style set, the reconnect does not ask the access server a second
        // time.
        EXPECT_THAT(LogSince(mark), Not(HasSubstr("requestConnectYelt")));
        ServiceAPI::requestDisconnect();
    }
}

// A failed verify on a direct connection schedules a new attempt after 2.0 seconds. The first half
// cancels it and waits long enough to see nothing happen. The second half lets it run, which shows
// that the log line searched for does appear.
TEST_F(RootWindowTest, CancelSuppressesThePendingAutomaticReconnection) {
    OnConnectPage("127.0.0.71", "Lab", VKConnectStateVerifying);
    Post(VKVerifyResultNotify, Verify(false, 3, 2));
    EXPECT_EQ(State(), VKConnectStateVerifying) << "a direct connection waits for the reconnection";
    // The handler keeps its own value for the failure: the result posted with 3 gives 1 here, and
    // the one posted with 23 below gives 2. A new connect sets it back to 0.
    EXPECT_EQ(root->lastVerifyResult(), 1);
    const size_t mark = Log().size();
    root->cancelButtonShouldClickedInConnectView(connectView());
    EXPECT_EQ(State(), VKConnectStateCancelling);
    // Past the 2.0 s the reconnection would have taken.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2600);
    // The wait has to pump messages. With sleeping alone a pending reconnection might never get to
    // run, and the missing log line would prove nothing. 2600 ms leaves 600 ms beyond the delay.
    while (std::chrono::steady_clock::now() < until) {
        ui::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_THAT(LogSince(mark), HasSubstr("Cancel Button Clicked"));
    EXPECT_THAT(LogSince(mark), Not(HasSubstr("Trigger delay connect.")));

    // Without the cancel it runs after 2.0 s and leaves the state.
    OnConnectPage("127.0.0.71", "Lab", VKConnectStateVerifying);
    // The time is taken before the post, so the measured span cannot come out shorter than the
    // real delay.
    const auto posted = std::chrono::steady_clock::now();
    Post(VKVerifyResultNotify, Verify(false, 23, 1));
    EXPECT_EQ(root->lastVerifyResult(), 2);
    const size_t again = Log().size();
    ASSERT_TRUE(eventually([&] {
        ui::PumpMessages();
        return LogSince(again).find("Trigger delay connect.") != std::string::npos;
    }, 8000));
    // The limit is 100 ms below the 2.0 seconds, which leaves room for a timer that fires slightly
    // early but still catches a reconnection made at once.
    EXPECT_GE(std::chrono::steady_clock::now() - posted, std::chrono::milliseconds(1900));
    EXPECT_EQ(State(), VKConnectStateVerifying);
}

// While the entry waits for the password, the page's Cancel button (outside the entry) cancels: the entry
// goes without asking anything more, and the disconnect result brings the search page back.
TEST_F(RootWindowTest, CancelWorksWhileTheEntryWaits) {
    root->showWindow();
    OnConnectPage("127.0.0.72", "Lab", VKConnectStateConnecting);
    Post(VKClientConnectResultNotify, Result(true, 0));
    ASSERT_EQ(State(), VKConnectStateConnected);
    ASSERT_TRUE(root->connectAlert() && root->connectAlert()->isVisible());
    // One button serves for cancel and disconnect, so its title is checked as well: before the
    // password is accepted it must say cancel.
    CKHoverButton* cancel = connectView().cancelOrDisconnectButton();
    ASSERT_FALSE(cancel->isHidden());
    EXPECT_EQ(cancel->title(), appkit::LocalizedString("VELKARO_BTN_CANCEL"));
    EXPECT_TRUE(cancel->isEnabled());
    const size_t mark = Log().size();
    // The click goes through the button and not straight to the controller's method, so the link
    // between page and controller is tested too, with the entry still open.
    cancel->performClick();
    EXPECT_EQ(State(), VKConnectStateCancelling);
    EXPECT_FALSE(root->connectAlert()->isVisible());
    const std::string log = LogSince(mark);
    EXPECT_THAT(log, HasSubstr("Cancel Button Clicked"));
    EXPECT_THAT(log, Not(HasSubstr("ConnectAuth Close Nomal"))) << "one disconnect, not a second one from the entry";
    Post(VKClientDisconnectResultNotify, Result(true, 0));
    EXPECT_EQ(State(), VKConnectStateIdle);
    EXPECT_TRUE(root->isSearchPageShown());
    EXPECT_THAT(Warnings(), IsEmpty());
}

// A locked code: the lock time in whole minutes, shown at the failure and then each minute from 99 down;
// at 0 the failure page comes back with its reconnect button.
TEST_F(RootWindowTest, TheLockCountdownShowsTheMinutesFrom99AndEndsOnTheFailurePage) {
    // The seconds are rounded up to whole minutes: 60 gives 1, 61 gives 2, and 9000 / 60 gives
    // 150. The largest signed value gives 35791394.1, so 35791395. Adding 59 to that value in 32
    // signed bits before dividing would overflow, which is why the row is here.
    struct Case {
        uint32_t seconds;
        int32_t minutes;
        int32_t stateAfterFailure;
    } cases[] = {{0, 0, 107}, {1, 1, 109}, {60, 1, 109}, {61, 2, 109}, {9000, 150, 109},
                 {2147483647u, 35791395, 109},
                 // Negative on the wire: no lock time, never about 71.6 million minutes.
                 {2147483648u, 0, 107}, {4294967295u, 0, 107}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        root = std::make_unique<RootWindowController>();
        appkit::UserDefaults::standardUserDefaults()->setString("", RootWindowController::kHttpDetectYeltIPKey);
        root->connectWithYeltAddress("1234 5678");
        // The lock does not change the page yet. It only stores the minutes and lets the connect
        // go on; the failed connect result below then decides between 109, with minutes left, and
        // 107, without.
        Post(VKTSearchCodeResultNotify, CodeResult(14, "", 0, c.seconds));
        EXPECT_TRUE(root->isFaild14Error());
        EXPECT_EQ(root->remainLocktime(), c.minutes);
        EXPECT_EQ(State(), VKConnectStateConnecting) << "the lock connects to the typed code";
        Post(VKClientConnectResultNotify, Result(false, 2));
        EXPECT_EQ(State(), c.stateAfterFailure);
        EXPECT_EQ(ShownState(), c.stateAfterFailure);
        // A lock with time left shows it in place of the connect error.
        EXPECT_EQ(ErrorText(), c.minutes == 0 ? ErrorTextFor(2) : CodeErrorTextFor(2003, static_cast<uint32_t>(c.minutes)));
        // The countdown runs exactly when there are minutes to count, so a lock time of 0 must not
        // start it.
        EXPECT_EQ(root->isLockCountdownRunning(), c.minutes != 0);
        if (c.minutes == 0) continue;
        EXPECT_EQ(ErrorText(), CodeErrorTextFor(2003, static_cast<uint32_t>(c.minutes)));
        // The lock page says what it is: no "connected" heading, no advice about the network.
        EXPECT_EQ(connectView().connectTitleLabel()->stringValue(), appkit::LocalizedString("VELKARO_LB_CONNECT_FAILED"));
        EXPECT_TRUE(connectView().connectSharingTitleLabel()->isHidden());
        EXPECT_THAT(ErrorText(), Not(HasSubstr("network")));
        // Leaves out the row with over 35 million minutes, which would take as many ticks. The row
        // with 150 still runs through the change at 99.
        if (c.minutes > 200) continue;
        // The minutes above 99 are counted without being shown.
        for (int32_t left = c.minutes - 1; left > 0; --left) {
            // The timer's handler is called directly, so a minute passes without waiting. From 150
            // the text stays at 150 while the count falls to 100; at 99 it begins to follow the
            // count.
            root->OnTimer();
            ASSERT_EQ(root->remainLocktime(), left);
            ASSERT_EQ(State(), VKConnectStateCodeLocked);
            ASSERT_EQ(ErrorText(), CodeErrorTextFor(2003, static_cast<uint32_t>(left < 100 ? left : c.minutes)));
        }
        // The last tick, from 1 to 0. For the rows with one minute the loop above does not run at
        // all, and this is their only tick.
        root->OnTimer();
        EXPECT_EQ(root->remainLocktime(), 0);
        EXPECT_FALSE(root->isLockCountdownRunning());
        EXPECT_EQ(State(), VKConnectStateFailed);
        EXPECT_EQ(ShownState(), VKConnectStateFailed);
    }
}

// Opens four alerts on top of each other and closes them from inside the innermost one.
// Confirmations block their caller while they run, so the steps that happen meanwhile are queued
// in whileConfirming beforehand.
TEST_F(RootWindowTest, TheOpenAlertsCloseOneAtATimeInTheirOrder) {
    OnConnectPage("127.0.0.72", "Lab", VKConnectStateConnecting);
    // No attempt without password goes out: nothing is connected, and the service's failed answer to it would end
    // the attempt and close the entry while the confirmations run.
    auto* manager = client->connectionMgr;
    // The manager is taken away only for the one post that opens the entry and is put back right
    // after it, since the rest of the test and the teardown expect the client to have it.
    mactest::SwapManager(client->connectionMgr, nullptr);
    Post(VKClientConnectResultNotify, Result(true, 0));  // the entry alert
    mactest::SwapManager(client->connectionMgr, manager);
    SetState(VKConnectStateVerified);
    Dictionary conf;
    conf.set(VKNotifyKeyConfState, uint32_t(1));
    conf.set(VKNotifyKeyAuxState, uint32_t(1));
    Post(VKServerConfStateNotify, conf);
    // While the share confirmation shows, the upgrade notice comes and the user asks to disconnect; the
    // disconnect confirmation, running inside the share confirmation's run, is where the alerts are closed.
    whileConfirming.push_back([&] {
        Dictionary upgrade;
        upgrade.set(VKNotifyKeyVersion, std::string("7.2"));
        upgrade.set(VKNotifyKeyLocation, std::string("https://downloads.example.invalid/7.2"));
        Post(VKUpgradeInfoNotify, upgrade);
        root->disconnectButtonShouldClickedInConnectView(connectView());
    });
    // The second step runs inside the disconnect confirmation that the first step opens, so the
    // two must be queued in this order.
    whileConfirming.push_back([&] { closeInTurn(); });
    // This call returns only when both confirmations have ended. It opens the share question,
    // which runs the first step, whose disconnect click opens the second question, which runs the
    // closing.
    root->sharingButtonShouldClickedInConnectView(connectView());
    EXPECT_EQ(confirmations, 2);
    EXPECT_TRUE(whileConfirming.empty());
    EXPECT_EQ(State(), VKConnectStateVerified) << "neither confirmation was answered";
    const size_t mark = Log().size();
    // A fifth call finds nothing open and must not log a close for an alert that is already gone.
    root->closeAlertWindow();
    EXPECT_THAT(LogSince(mark), Not(HasSubstr("Window Close")));
}

void RootWindowTest::closeInTurn() {
    // Every alert must exist, since each is dereferenced below. Each of them stays held by the
    // controller after closing, so its visibility can still be asked.
    ASSERT_TRUE(root->confirmAuth() && root->upgradeAlert() && root->connectAlert() && root->sharingConfirmAlert());
    // The closing order, which is also the order of the flags in open and in visible(). The three
    // lists share one index and have to be changed together.
    const char* lines[] = {"ConfirmAuth Window Close", "UpgradeAlert Window Close", "ConnectAlert Window Close",
                           "sharingConfirmAlert Window Close"};
    std::vector<bool> open = {true, true, true, true};
    auto visible = [&] {
        return std::vector<bool>{root->confirmAuth()->isVisible(), root->upgradeAlert()->isVisible(),
                                 root->connectAlert()->isVisible(), root->sharingConfirmAlert()->isVisible()};
    };
    EXPECT_EQ(visible(), open);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(lines[i]);
        const size_t mark = Log().size();
        root->closeAlertWindow();
        open[i] = false;
        // All four flags are compared each time, so closing two alerts at once fails as well.
        // After the second call the expected flags are false, false, true, true.
        EXPECT_EQ(visible(), open);
        EXPECT_THAT(LogSince(mark), HasSubstr(lines[i]));
        // The entry alert closed with close type 0 counts as closed by the user: the connection is dropped.
        EXPECT_EQ(LogSince(mark).find("ConnectAuth Close Nomal") != std::string::npos, i == 2);
    }
}

// A password the service does not send (here: no connection manager) ends the attempt on the failure page at once:
// no answer would ever come to end the verifying page.
TEST_F(RootWindowTest, APasswordNotSentEndsTheAttemptAtOnce) {
    OnConnectPage("127.0.0.73", "Lab", VKConnectStateConnecting);
    Post(VKClientConnectResultNotify, Result(true, 0));
    ASSERT_NE(root->connectAlert(), nullptr);
    TypePassword(*root->connectAlert(), "4321");
    auto* manager = client->connectionMgr;
    // The swap encloses only the OK, so the connect result before it was handled with the manager
    // in place and only the sending fails.
    mactest::SwapManager(client->connectionMgr, nullptr);
    root->connectAlert()->onOkButtonAction();
    mactest::SwapManager(client->connectionMgr, manager);
    EXPECT_EQ(State(), VKConnectStateFailed);
    EXPECT_EQ(ShownState(), VKConnectStateFailed);
    // The failure is shown with the text for code 8, and the entry is closed as well, so the user
    // is left with the failure page and not with a password field.
    EXPECT_EQ(ErrorText(), ErrorTextFor(8));
    EXPECT_FALSE(root->connectAlert()->isVisible());
}

TEST_F(RootWindowTest, TheEntryAlertSendsThePasswordAndItsCodeLookConnectsByCode) {
    OnConnectPage("127.0.0.73", "Lab", VKConnectStateConnecting);
    Post(VKClientConnectResultNotify, Result(true, 0));
    ASSERT_NE(root->connectAlert(), nullptr);
    const size_t mark = Log().size();
    TypePassword(*root->connectAlert(), " pass word ");
    root->connectAlert()->onOkButtonAction();
    EXPECT_EQ(State(), VKConnectStateVerifying);
    EXPECT_THAT(LogSince(mark), HasSubstr("ConnectAuth OK Button Clicked"));
    // The password must not reach the log. The search leaves out the outer blanks, so the text
    // would be found whether or not they were removed.
    EXPECT_THAT(Log(), Not(HasSubstr("pass word")));

    // A terminal entered by code shows the code look, whose close connects by the typed code.
    Post(VKTerminalSolutionVersionResultNotify, TerminalInfo("3.0", "Lab", 1));
    EXPECT_EQ(root->verifyMode(), 1);
    SetState(VKConnectStateConnecting);
    Post(VKClientConnectResultNotify, Result(true, 0));
    // A plain pointer is enough here, as the controller goes on holding the alert, but it must not
    // be kept once root is replaced.
    AConnectAlert* alert = root->connectAlert().get();
    ASSERT_NE(alert, nullptr);
    // The code look has its own close type. It opens with 3 where the password look opens with 0,
    // and its OK leads to a new connect with the typed text.
    EXPECT_EQ(alert->closeType(), 3);
    EXPECT_TRUE(alert->secureTextFieldView()->isHidden());
    EXPECT_TRUE(alert->connectInfoLabel()->isHidden());
    EXPECT_FALSE(alert->connectYeltCodeTextView()->isHidden());
    EXPECT_FALSE(alert->connectYeltLabel()->isHidden());
    alert->connectYeltCodeTextView()->setStringValue("127.0.0.74");
    // Setting the text from code stands in for typing, so the alert is told of the change by hand
    // before OK is pressed.
    alert->controlTextDidChange(*alert->connectYeltCodeTextView());
    alert->onOkButtonAction();
    EXPECT_EQ(State(), VKConnectStateConnecting);
    EXPECT_EQ(root->inputStr(), "127.0.0.74");
}

// Pictures of the window: the search page empty, searching and with results, and the connect page in each
// state it draws.
TEST_F(RootWindowTest, Screenshots) {
    root->showWindow();
    std::vector<std::string> saved;
    // Messages are pumped before each picture so that pending layout and painting are finished.
    // The paths are collected and the files examined together at the end.
    auto shoot = [&](const std::string& name) {
        ui::PumpMessages();
        const std::string path = ui::testing::ScreenshotWidget(root->rootWindow()->widget(), "RootWindowController-" + name);
        EXPECT_FALSE(path.empty()) << name;
        saved.push_back(path);
    };
    root->updateSearchViewWithOnSearch(false);
    shoot("SearchEmpty");
    root->updateSearchViewWithOnSearch(true);
    shoot("Searching");
    // The three results cover a plain name, a name in Chinese characters and an empty name, so
    // that the list is drawn with each of them.
    for (const auto& [address, name] : std::vector<std::pair<std::string, std::string>>{
             {"192.0.2.10", "Board Room"}, {"192.0.2.11", "会议室"}, {"192.0.2.12", ""}}) {
        PostFound(address, name);
    }
    Dictionary stopped;
    stopped.set(VKNotifyKeyStopped, true);
    Post(VKSearchResultNotify, stopped);
    shoot("SearchResults");
    // Counts through the state values and so relies on them following one another without a gap.
    // The number goes into the picture's name, as in "Connect109" for the locked code.
    for (int32_t s = VKConnectStateConnecting; s <= VKConnectStateCodeLocked; ++s) {
        SCOPED_TRACE(s);
        OnConnectPage("192.0.2.10", "Board Room", s);
        // Setting the state alone brings no error text, so the failed and the locked page are
        // given theirs here: the text for code 4, and the lock text with 150 minutes.
        if (s == VKConnectStateFailed) connectPage().updateErrorWitnCodeInController(4);
        if (s == VKConnectStateCodeLocked) connectPage().updateErrorCodeInProjectionCode(2003, 150);
        EXPECT_TRUE(root->isConnectPageShown());
        shoot("Connect" + std::to_string(s));
    }
    for (const std::string& path : saved) {
        SCOPED_TRACE(path);
        QImage picture(QString::fromStdString(path));
        ASSERT_FALSE(picture.isNull());
        // The picture must have the size of the window's whole frame, so one that shows only a
        // part of the window fails.
        EXPECT_EQ(picture.width(), static_cast<int>(root->rootWindow()->frame().width()));
        EXPECT_EQ(picture.height(), static_cast<int>(root->rootWindow()->frame().height()));
    }
}

}  // namespace
