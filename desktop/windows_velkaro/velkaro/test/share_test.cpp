// Sharing from the main window over the real service component with a connection manager that refuses
// every request at once in place of the real one, driven by the result and indication messages: the button in every status,
// the question when the terminal already shows a share, results and indications in every status, the
// frame rebuilt on a resolution change, hide-on-share and the full-screen notice; and the whole road with the
// real manager: a share captured from an Xvfb screen reaching the fake terminal, stopped and started again.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DeskRimDlg.h"
#include "main_window_fixture.h"
#include "pump_fixture.h"
#include "testkit/child.h"
#include "testkit/xvfb.h"
#include "velkaro_ui/screen.h"
#include "x11_painter.h"

// After the service component's headers: Qt's keywords would clash with their signal declarations.
#include <QImage>
#include <QWidget>

using ::testing::HasSubstr;
using ::testing::Not;
using velkaro_win_test::ConnectionResults;
using velkaro_win_test::Lang;
using velkaro_win_test::MainWindowTest;

namespace {

// Counts overlapping finds too, because the search resumes one character after the last hit: "aa"
// is found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Opens the main window with the real connection manager, then swaps in one that refuses. A test
// sets the view and status by hand, sends or posts a message, and reads the status, the controls,
// the log and the collected warnings.
class ShareTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A fixed screen size keeps the frame's measurements independent of the machine running
        // the tests.
        ui::SetScreenSizeOverride(1280, 720);
        // Every failure text goes to a warning dialog; each showing is counted with its text.
        ui::testing::SetResponder("CSarvoWarningDlg", [this](CDialog& d) {
            warnings.push_back(static_cast<CSarvoWarningDlg&>(d).m_strTipContent);
            d.EndDialog(IDOK);
        });
        // The window is opened while the real manager is still in place; the swap comes after it.
        Open();
        real = client->connectionMgr;
        client->connectionMgr = &refusing;
        // Leaves what was logged while opening out of the first NewLog.
        mark = Log().size();
    }
    void TearDown() override {
        // The real manager is the one the window detaches from.
        if (real) client->connectionMgr = real;
        MainWindowTest::TearDown();
        // Changed back after the base class has taken the window down, so the window keeps one
        // screen size to its end.
        ui::SetScreenSizeOverride(-1, -1);
    }
    // The log written since the last call.
    std::string NewLog() {
        std::string log = Log();
        // The min matters when the log is shorter than the mark: substr would throw for a start
        // beyond the end, while this gives an empty string.
        std::string fresh = log.substr(std::min(mark, log.size()));
        // Moves on even when the caller ignores the result; the tests use such calls to drop the
        // log of their own preparations.
        mark = log.size();
        return fresh;
    }
    // Posts and then pumps, so the handler and whatever it posted in turn have been worked off
    // when this returns.
    void Post(UINT message, WPARAM wParam = 0) {
        ASSERT_TRUE(dlg->PostMessage(message, wParam, 0));
        ui::PumpMessages();
    }
    // The connected view as the connect flow leaves it.
    void ConnectedView() {
        // Sets controls and status by hand, with no connection behind them. It leaves m_auxState
        // and an existing frame alone, so a test that loops has to deal with those itself.
        dlg->HideMainWindowView();
        for (const wchar_t* key : {L"UIForm9", L"UIForm10", L"Button3", L"UIForm6", L"Button6"}) {
            dlg->Ctrl(key)->ShowControl(true, 0, 0);
        }
        for (const wchar_t* key : {L"cancel", L"Button4", L"Button5"}) dlg->Ctrl(key)->ShowControl(false, 0, 0);
        dlg->Ctrl(L"Static8")->SetText(L"Board Room");
        dlg->Ctrl(L"Static9")->SetText(L"127.0.0.51");
        dlg->m_nCurStatus = SARVO_STATUS_CONNECT;
        ui::PumpMessages();
    }
    // Asks for the buttons, the status text and the frame together, so a view that has switched
    // halfway does not pass.
    bool SharingViewShown() {
        return Visible(L"Animate9") && Visible(L"StopShare") && !Visible(L"UIForm10") && !Visible(L"Button3") &&
               TextOf(L"Static4") == Lang(L"MAIN_STC_STATUS_SHARING") && dlg->m_pDeskRimDlg != nullptr;
    }
    // Not the plain opposite of SharingViewShown: a half-switched view fails both.
    bool ConnectedViewShown() {
        return !Visible(L"Animate9") && !Visible(L"StopShare") && Visible(L"UIForm10") && Visible(L"Button3") &&
               TextOf(L"Static4") == Lang(L"MAIN_STC_STATUS_CONNECTED") && dlg->m_pDeskRimDlg == nullptr;
    }
    // Hides the free function of the same name inside the tests, which therefore write out the
    // namespace to read another dialog's text.
    CString TextOf(const wchar_t* name) { return velkaro_win_test::TextOf(*dlg, name); }

    pumptest::Connection refusing;
    // Null means there is nothing to put back: before the swap in SetUp, and after a derived
    // fixture has restored the manager itself.
    uc::model::connection::ConnectionMgr* real = nullptr;
    // Offset into the log up to which NewLog has already read.
    size_t mark = 0;
    // Fills up over the whole test; loops that expect a certain number clear it between rounds.
    std::vector<CString> warnings;
};

// The tables below cross these nine statuses with each message, so the refused combinations are
// covered as well as the accepted ones.
const int32_t kAllStatuses[] = {SARVO_STATUS_FREE,      SARVO_STATUS_CONNECT,       SARVO_STATUS_CONNECTING,
                                SARVO_STATUS_VERIFYING, SARVO_STATUS_CANCELING,     SARVO_STATUS_DISCONNECTING,
                                SARVO_STATUS_SEND,      SARVO_STATUS_SENDING,       SARVO_STATUS_STOPPING};

// ---- The button

TEST_F(ShareTest, AStartTheManagerRefusesEndsAsError12WithItsText) {
    ConnectedView();
    // SendMessage runs the button's handler to its end before returning, while posted messages
    // wait for the pump below. That makes the state between request and answer visible.
    dlg->SendMessage(WM_MAIN_SEND_STOP_BTN, 0, 0);
    // The refusal is posted: the request is outstanding when the button returns.
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_SENDING);
    EXPECT_TRUE(warnings.empty());
    ui::PumpMessages();
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_CONNECT);
    EXPECT_THAT(warnings, ::testing::ElementsAre(Lang(L"MAIN_STC_ERROR_SEND_AUX_FAIL")));
    const std::string log = NewLog();
    // The values logged at the click: 1 is the connected status, and an aux state of 0 means that
    // no question comes first.
    EXPECT_THAT(log, HasSubstr("m_nCurStatus = 1, m_auxState = 0"));
    EXPECT_THAT(log, HasSubstr("{CPresence::SendAuxReq} SendAux failed"));
    EXPECT_FALSE(dlg->m_pDeskRimDlg) << "no share, no frame";
}

TEST_F(ShareTest, AStopTheManagerRefusesGoesBackToSharingAndTheButtonWorksAgain) {
    ConnectedView();
    Post(WM_MAIN_AUX_SEND_IND);  // the terminal started a share of this computer
    ASSERT_EQ(dlg->m_nCurStatus, SARVO_STATUS_SEND);
    // Set by hand so that the checks below can see the stop request clear them.
    dlg->m_mailBoxData.auxSend = true;
    dlg->m_auxState = 1;
    // The second round shows that a failed stop leaves the button usable; had the status stuck at
    // stopping, the click would only log an invalid status.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        dlg->SendMessage(WM_MAIN_SEND_STOP_BTN, 0, 0);
        EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_STOPPING);
        // Both are cleared as soon as the request goes out, before its answer is known.
        EXPECT_FALSE(dlg->m_mailBoxData.auxSend);
        EXPECT_EQ(dlg->m_auxState, 0);
        ui::PumpMessages();
        EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_SEND);
        const std::string log = NewLog();
        EXPECT_THAT(log, HasSubstr("{CPresence::StopAuxReq} StopAux failed"));
        EXPECT_THAT(log, HasSubstr("the share was not stopped"));
        EXPECT_THAT(log, Not(HasSubstr("Invalid status=")));
    }
    EXPECT_TRUE(SharingViewShown()) << "the share goes on";
    EXPECT_TRUE(warnings.empty()) << "a failed stop shows no text";
}

TEST_F(ShareTest, TheButtonInEveryOtherStatusOnlyLogs) {
    // The nine statuses without connected and sharing, the two in which the button does something.
    for (int32_t status : {SARVO_STATUS_FREE, SARVO_STATUS_CONNECTING, SARVO_STATUS_VERIFYING, SARVO_STATUS_CANCELING,
                           SARVO_STATUS_DISCONNECTING, SARVO_STATUS_SENDING, SARVO_STATUS_STOPPING}) {
        SCOPED_TRACE(status);
        dlg->m_nCurStatus = status;
        dlg->SendMessage(WM_MAIN_SEND_STOP_BTN, 0, 0);
        // Gives a wrongly sent request the chance to deliver its result, which would then change
        // the status or add a warning.
        ui::PumpMessages();
        EXPECT_EQ(dlg->m_nCurStatus, status);
        const std::string log = NewLog();
        EXPECT_THAT(log, HasSubstr("Invalid status=" + std::to_string(status)));
        EXPECT_THAT(log, Not(HasSubstr("SendAux")));
        EXPECT_THAT(log, Not(HasSubstr("StopAux")));
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ShareTest, ATerminalShowingAnotherShareAsksFirst) {
    struct Case {
        const char* version;
        int32_t auxState;
        const wchar_t* answer;  // the button clicked in the question, null when none is asked
        bool requested;
    };
    // The question needs both version 3.0 and an aux state of 1. Version 2.0 or an empty one goes
    // straight to the request, and so does 3.0 with an aux state of 0.
    const Case cases[] = {
        {"3.0", 1, L"Button18", false},  // cancel
        {"3.0", 1, L"Button9", false},   // close
        {"3.0", 1, L"Button17", true},   // confirm
        {"3.0", 0, nullptr, true},
        {"2.0", 1, nullptr, true},
        {"", 1, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " aux " + std::to_string(c.auxState));
        ConnectedView();
        // Set anew each round, because ConnectedView touches neither the version nor the aux
        // state.
        dlg->m_strSolutionVersion = c.version;
        dlg->m_auxState = c.auxState;
        int asked = 0;
        CString question;
        ui::testing::SetResponder("CSarvoWarningDlgTwo", [&](CDialog& d) {
            ++asked;
            question = velkaro_win_test::TextOf(static_cast<CSkinDialog&>(d), L"Static15");
            ASSERT_TRUE(ui::testing::Click(d, c.answer));
        });
        dlg->SendMessage(WM_MAIN_SEND_STOP_BTN, 0, 0);
        EXPECT_EQ(asked, c.answer ? 1 : 0);
        if (c.answer) {
            EXPECT_EQ(question, Lang(L"MAIN_STC_WARNINT_TERMINAL_SENDING"));
        }
        // Read before the pump: afterwards the refusal would have brought a requested start back
        // to connected, and the two outcomes would look alike.
        EXPECT_EQ(dlg->m_nCurStatus, c.requested ? SARVO_STATUS_SENDING : SARVO_STATUS_CONNECT);
        ui::PumpMessages();
        EXPECT_EQ(Count(NewLog(), "SendAux failed"), c.requested ? 1u : 0u);
        // Each round that sent a request leaves the refusal's warning behind.
        warnings.clear();
    }
}

TEST_F(ShareTest, ASecondClickWhileTheRequestIsOutstandingOnlyLogs) {
    ConnectedView();
    dlg->SendMessage(WM_MAIN_SEND_STOP_BTN, 0, 0);
    dlg->SendMessage(WM_MAIN_SEND_STOP_BTN, 0, 0);
    // 7 is the number of the sending status, which the first click left and the second one finds.
    EXPECT_THAT(NewLog(), HasSubstr("Invalid status=7"));
    ui::PumpMessages();
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_CONNECT);
    // One warning for two clicks: the second click sent no request of its own.
    EXPECT_EQ(warnings.size(), 1u);
}

// ---- Indications and results in every status

TEST_F(ShareTest, StartAndStopIndicationsInEveryStatus) {
    struct Case {
        UINT message;
        int32_t from;
        int32_t to;
        // None means the indication is accepted but the view already fits; Refused means it is
        // logged and changes nothing.
        enum { None, Sharing, Connected, Refused } view;
    };
    std::vector<Case> cases;
    for (int32_t s : kAllStatuses) {
        // start1 holds where no share is shown yet, start2 where one is. A start indication builds
        // the sharing view for start1 and leaves it for start2; a stop does the reverse.
        const bool start1 = s == SARVO_STATUS_CONNECT || s == SARVO_STATUS_SENDING;
        const bool start2 = s == SARVO_STATUS_SEND || s == SARVO_STATUS_STOPPING;
        // While sending, a start indication leads to the sharing status and view. While stopping
        // it also leads back to sharing, but the view is still up and stays untouched.
        cases.push_back({WM_MAIN_AUX_SEND_IND, s, start1 || start2 ? SARVO_STATUS_SEND : s,
                         start1 ? Case::Sharing : start2 ? Case::None : Case::Refused});
        // While stopping, a stop indication brings back the connected view. While sending it only
        // sets the status to connected, since no sharing view was built.
        cases.push_back({WM_MAIN_AUX_STOP_IND, s, start1 || start2 ? SARVO_STATUS_CONNECT : s,
                         start2 ? Case::Connected : start1 ? Case::None : Case::Refused});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE((c.message == WM_MAIN_AUX_SEND_IND ? "start in " : "stop in ") + std::to_string(c.from));
        ConnectedView();
        // The stop cases that change the view start from the sharing view.
        if (c.message == WM_MAIN_AUX_STOP_IND && c.view == Case::Connected) Post(WM_MAIN_AUX_SEND_IND);
        // Taken before the message, so the cases that must not touch the view can compare the
        // frame with what was there.
        const bool sharingBefore = dlg->m_pDeskRimDlg != nullptr;
        // The screen keeps the size saved: a repeated start indication does not rebuild the frame.
        dlg->m_nShareScreenWidth = 1280;
        dlg->m_nShareScreenHeight = 720;
        // Written last, because ConnectedView and the indication above set a status of their own.
        dlg->m_nCurStatus = c.from;
        NewLog();
        Post(c.message);
        EXPECT_EQ(dlg->m_nCurStatus, c.to);
        const std::string log = NewLog();
        switch (c.view) {
        case Case::Sharing: EXPECT_TRUE(SharingViewShown()); break;
        case Case::Connected: EXPECT_TRUE(ConnectedViewShown()); break;
        case Case::None: EXPECT_EQ(dlg->m_pDeskRimDlg != nullptr, sharingBefore) << "the view is not touched"; break;
        case Case::Refused:
            EXPECT_THAT(log, HasSubstr("is not SARVO_STATUS_SEND and SARVO_STATUS_CONNECT"));
            EXPECT_EQ(dlg->m_pDeskRimDlg != nullptr, sharingBefore);
            break;
        }
        // ConnectedView does not remove a frame, so without this the next case would begin with
        // one left over.
        dlg->HideDeskRim();
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ShareTest, ResultsInEveryStatus) {
    struct Case {
        UINT message;
        WPARAM error;
        int32_t from;
        int32_t to;
        bool text;
    };
    std::vector<Case> cases;
    for (int32_t s : kAllStatuses) {
        // A failed start ends in connected from whatever status and shows its text.
        cases.push_back({WM_MAIN_SEND_AUX_RESULT, 12, s, SARVO_STATUS_CONNECT, true});
        // Success moves nothing by itself; the status changes with the indication that follows.
        cases.push_back({WM_MAIN_SEND_AUX_RESULT, 0, s, s, false});
        // A failed stop means the share goes on, so the status becomes sharing, and without a
        // text.
        cases.push_back({WM_MAIN_STOP_AUX_RESULT, 7, s, SARVO_STATUS_SEND, false});
        cases.push_back({WM_MAIN_STOP_AUX_RESULT, 0, s, s, false});
        // A data failure ends only a start that is under way; in the other statuses the text is
        // shown and the status stays.
        cases.push_back({WM_MAIN_SEND_DATA_RESULT, 12, s, s == SARVO_STATUS_SENDING ? SARVO_STATUS_CONNECT : s, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.message) + " error " + std::to_string(c.error) + " in " + std::to_string(c.from));
        warnings.clear();
        dlg->m_nCurStatus = c.from;
        Post(c.message, c.error);
        EXPECT_EQ(dlg->m_nCurStatus, c.to);
        EXPECT_EQ(warnings.size(), c.text ? 1u : 0u);
        // The count is checked with EXPECT, which lets the test run on, so the empty case has to
        // be kept from the index.
        if (c.text && !warnings.empty()) {
            EXPECT_EQ(warnings[0], Lang(L"MAIN_STC_ERROR_SEND_AUX_FAIL"));
        }
    }
    // Unknown and extreme error ids still end a start and show a text.
    for (WPARAM error : {WPARAM{17}, WPARAM{0x7FFFFFFF}, ~WPARAM{0}}) {
        SCOPED_TRACE(error);
        warnings.clear();
        dlg->m_nCurStatus = SARVO_STATUS_SENDING;
        // The last id has all bits set, which a signed type reads as -1. Here one text has to
        // appear; which one is left open.
        Post(WM_MAIN_SEND_AUX_RESULT, error);
        EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_CONNECT);
        EXPECT_EQ(warnings.size(), 1u);
    }
}

// ---- Views, the frame and the tray

TEST_F(ShareTest, SharingViewFrameAndBackToConnected) {
    ConnectedView();
    ui::testing::Screenshot(*dlg, "sharing-connected");
    // The status a click on the button would have left, set directly because the refusing manager
    // would end a real request.
    dlg->m_nCurStatus = SARVO_STATUS_SENDING;
    Post(WM_MAIN_AUX_SEND_IND);
    ASSERT_TRUE(SharingViewShown());
    EXPECT_EQ(TextOf(L"TitleName"), Lang(L"MAIN_STC_TITLE_CONNECTED"));
    EXPECT_TRUE(ui::IsWindow(dlg->m_pDeskRimDlg->GetSafeHwnd()));
    EXPECT_THAT(NewLog(), HasSubstr("{CDeskRimDlg::SetWin7AeroClose} Not Win7 , So Return; current System Type Is :0"));
    ui::testing::Screenshot(*dlg, "sharing");
    // Copied now because the dialog's pointer is null once the share has stopped, while the handle
    // can still be asked about.
    const HWND frame = dlg->m_pDeskRimDlg->GetSafeHwnd();
    Post(WM_MAIN_AUX_STOP_IND);
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_CONNECT);
    EXPECT_TRUE(ConnectedViewShown());
    EXPECT_FALSE(ui::IsWindow(frame)) << "the frame goes with the share";
    EXPECT_THAT(NewLog(), HasSubstr("{CDeskRimDlg::SetWin7AeroOpen} Not Win7"));
    ui::testing::Screenshot(*dlg, "sharing-stopped");
    // With the composition kept on, neither switch is asked for.
    dlg->m_bKeepComposition = true;
    Post(WM_MAIN_AUX_SEND_IND);
    Post(WM_MAIN_AUX_STOP_IND);
    // Covers the start and the stop together, as both were logged since the last NewLog.
    EXPECT_THAT(NewLog(), Not(HasSubstr("Aero")));
}

// The keyboard on the share button stays there when the share starts and stops: it goes to the button shown in its
// place, never on to the next one (Disconnect).
TEST_F(ShareTest, TheKeyboardStaysOnTheShareButtonAcrossStartAndStop) {
    ConnectedView();
    QWidget* window = dlg->GetWidget();
    window->activateWindow();
    dlg->Ctrl(L"Button3")->SetFocus();
    ui::PumpMessages();
    // Without the keyboard on the share button to begin with, the checks below would say nothing
    // about where it moves.
    ASSERT_EQ(window->focusWidget(), dlg->Ctrl(L"Button3")->widget());
    dlg->m_nCurStatus = SARVO_STATUS_SENDING;
    Post(WM_MAIN_AUX_SEND_IND);
    ASSERT_TRUE(SharingViewShown());
    // On a mismatch the name of the widget holding the keyboard is printed.
    EXPECT_EQ(window->focusWidget(), dlg->Ctrl(L"StopShare")->widget())
        << (window->focusWidget() ? window->focusWidget()->objectName().toStdString() : "none");
    Post(WM_MAIN_AUX_STOP_IND);
    ASSERT_TRUE(ConnectedViewShown());
    EXPECT_EQ(window->focusWidget(), dlg->Ctrl(L"Button3")->widget());
    // The keyboard elsewhere stays where it is.
    dlg->Ctrl(L"Button6")->SetFocus();
    ui::PumpMessages();
    Post(WM_MAIN_AUX_SEND_IND);
    EXPECT_EQ(window->focusWidget(), dlg->Ctrl(L"Button6")->widget());
    Post(WM_MAIN_AUX_STOP_IND);
}

TEST_F(ShareTest, TheFrameIsRebuiltWhenTheScreenSizeChanges) {
    ConnectedView();
    Post(WM_MAIN_AUX_SEND_IND);
    ASSERT_EQ(dlg->m_nCurStatus, SARVO_STATUS_SEND);
    ASSERT_NE(dlg->m_pDeskRimDlg, nullptr);
    EXPECT_EQ(dlg->m_nShareScreenWidth, 0) << "saved only by a repeated start indication";
    // Follows the dialog's pointer at each call, so it measures the frame that exists then, not
    // one that was replaced.
    auto frameRect = [this] {
        RECT r{};
        dlg->m_pDeskRimDlg->GetWindowRect(&r);
        return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
    };
    struct Step {
        int cx, cy;
        bool rebuilt;
        // Set where the saved size was not 0 and differs from the new one; a rebuild from a saved
        // 0 happens without the log line.
        bool logged;
    };
    // Each step starts from the size the last one saved. From 1920x1080 to 1920x1200 the height
    // alone is enough for a rebuild. 0x0 is saved like any size, so 1024x768 after it rebuilds
    // without a log line.
    const Step steps[] = {
        {1280, 720, true, false},  // the first repeat: the saved size was 0
        {1280, 720, false, false}, // unchanged
        {1920, 1080, true, true},  {1920, 1200, true, true}, {0, 0, true, true},  // a screen of size 0
        {1024, 768, true, false},  // saved 0 again
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.cx) + "x" + std::to_string(s.cy));
        ui::SetScreenSizeOverride(s.cx, s.cy);
        const HWND before = dlg->m_pDeskRimDlg->GetSafeHwnd();
        NewLog();
        Post(WM_MAIN_AUX_SEND_IND);
        EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_SEND);
        ASSERT_NE(dlg->m_pDeskRimDlg, nullptr);
        // A rebuilt frame is a new window, so the handle tells whether it was replaced.
        EXPECT_EQ(dlg->m_pDeskRimDlg->GetSafeHwnd() != before, s.rebuilt);
        // When the frame was replaced, the old window must be gone, or two frames would be on the
        // screen.
        EXPECT_FALSE(ui::IsWindow(before) && s.rebuilt);
        EXPECT_EQ(NewLog().find("Has Change Screen Resolution") != std::string::npos, s.logged);
        EXPECT_EQ(dlg->m_nShareScreenWidth, s.cx);
        EXPECT_EQ(dlg->m_nShareScreenHeight, s.cy);
        if (s.cx > 0) {
            EXPECT_EQ(frameRect(), std::to_string(s.cx) + "x" + std::to_string(s.cy));
        }
    }
}

TEST_F(ShareTest, HideOnShareGoesToTheTrayAndStoppingDoesNotComeBack) {
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide);
        // Set before the start indication, since the flag in the window is compared with it right
        // after the share begins.
        client->SetIsWindowHiddenOnShare(hide);
        ConnectedView();
        NewLog();
        Post(WM_MAIN_AUX_SEND_IND);
        EXPECT_EQ(dlg->m_bToHideWhenSend, hide);
        std::string log = NewLog();
        // to_string turns the bool into a number, so the log is searched for 0 or 1.
        EXPECT_THAT(log, HasSubstr("m_bToHideWhenSend = " + std::to_string(hide)));
        EXPECT_EQ(Count(log, "{CMainWindowDlg::Tray} ENTER"), hide ? 1u : 0u);
        if (hide) {
            EXPECT_FALSE(dlg->IsWindowVisible());
        }
        Post(WM_MAIN_AUX_STOP_IND);
        // Stopping must not go through Tray again, whichever way the flag was set.
        EXPECT_THAT(NewLog(), Not(HasSubstr("{CMainWindowDlg::Tray}")));
    }
}

TEST_F(ShareTest, TheFullScreenNoticeIsForwardedAndItsRefusalOnlyLogged) {
    // 5 is neither on nor off, yet it has to appear in the log unchanged.
    for (WPARAM on : {WPARAM{1}, WPARAM{0}, WPARAM{5}}) {
        SCOPED_TRACE(on);
        Post(WM_MAIN_PPT_FULLSCREEN, on);
        const std::string log = NewLog();
        EXPECT_THAT(log, HasSubstr("OnNotifyPPTFullScrenn : wParam" + std::to_string(on)));
        // Not connected: the terminal cannot be told.
        EXPECT_THAT(log, HasSubstr("{CPresence::NotifyPPTIsFullScreen} NotifyPPTIsFullScreen failed"));
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ShareTest, ClosingTheWindowWhileSharingTakesTheFrameAlong) {
    ConnectedView();
    Post(WM_MAIN_AUX_SEND_IND);
    ASSERT_NE(dlg->m_pDeskRimDlg, nullptr);
    // Fetched before Close, after which the window can no longer be asked for its frame.
    const HWND frame = dlg->m_pDeskRimDlg->GetSafeHwnd();
    Close();
    EXPECT_FALSE(ui::IsWindow(frame));
}

}  // namespace

// ---- The whole road against the fake terminal

namespace {

// A loopback address, so the exchange with the terminal stays on this machine.
constexpr const char* kTerminalAddress = "127.0.0.61";
// The terminal gets it through its environment and the client through VerifyConnection; both have
// to use the same value.
constexpr const char* kPassword = "Share-Pass-4417";
// The Xvfb screen's colour and a block on its top-left quarter, which the terminal's pictures must show.
constexpr uint32_t kScreenRgb = 0x3070C0;
// Far enough from the screen colour for the tolerance of 24 used below: red is 224 here and 48
// there, blue 32 against 192.
constexpr uint32_t kBlockRgb = 0xE0A020;

// Replaces the refusing manager with the real one again and runs the fake terminal as a child
// process. An X server of its own supplies a screen with known colours, so the received picture
// can be checked pixel by pixel.
class ShareTerminalTest : public ShareTest {
protected:
    void SetUp() override {
        if (!velkaro::testkit::Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed";
        // The screen the client captures; the window itself stays on Qt's offscreen platform.
        xvfb = std::make_unique<velkaro::testkit::Xvfb>(640, 480);
        ASSERT_TRUE(xvfb->ok()) << xvfb->error();
        // Has to be set before the base class opens the window and before a capture looks for its
        // screen.
        setenv("DISPLAY", xvfb->display().c_str(), 1);
        painter = std::make_unique<velkaro::testkit::X11Painter>(xvfb->display());
        ASSERT_TRUE(painter->ok());
        painter->FillRoot(kScreenRgb);
        // 320x240 at the origin of a 640x480 screen is exactly its top-left quarter.
        painter->Window(0, 0, 320, 240, kBlockRgb);
        ShareTest::SetUp();
        // The real manager from here.
        client->connectionMgr = real;
        // Tells the base class's TearDown that the manager is already back in its place.
        real = nullptr;
        frames = work.file("frames");
        std::filesystem::create_directories(frames);
        std::filesystem::create_directories(work.file("terminal"));
        // Checked before use, because building a string from a null pointer is undefined.
        const char* build = std::getenv("VELKARO_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        terminal = std::make_unique<velkaro::testkit::Child>(
            std::string(build) + "/tests/fake_terminal_share",
            std::vector<std::string>{"--address", kTerminalAddress, "--frames", frames, "--work", work.file("terminal"),
                                     "--pictures", "3"},
            std::vector<std::string>{std::string("VELKARO_DEMO_PASSWORD=") + kPassword});
        // The ports are known only once the terminal has printed them, so the profile below cannot
        // be filled earlier.
        const std::string ports = terminal->WaitLine("ports:", 20000);
        ASSERT_FALSE(ports.empty()) << terminal->output();
        // Reads the number after "key=": for "control" it skips eight characters, the seven of the
        // name and the equals sign, and atoi stops at the first character that is not a digit. A
        // missing key gives 0.
        auto port = [&](const std::string& key) {
            const size_t at = ports.find(key + "=");
            return at == std::string::npos ? 0 : std::atoi(ports.c_str() + at + key.size() + 1);
        };
        // Multicast and broadcast are both pointed at the terminal's single address, so neither
        // goes out to the network.
        gProfile.multicastIpv4Address = kTerminalAddress;
        gProfile.broadcastIpv4Address = kTerminalAddress;
        gProfile.groupPort = port("discovery");
        gProfile.tcpPort = port("control");
        gProfile.httpsPort = port("https");
        auto* m = client->connectionMgr;
        // The results object collects the manager's answers apart from the window, which lets a
        // test wait for them while the window is detached.
        m->ClientConnectResultSignal.connect(&results, &ConnectionResults::Connect);
        m->VerifyResultSignal.connect(&results, &ConnectionResults::Verify);
        m->ClientDisconnectResultSignal.connect(&results, &ConnectionResults::Disconnect);
    }
    void TearDown() override {
        // The window and its manager go first, while the terminal and the screen they use still
        // exist. The painter goes before the X server it draws on.
        ShareTest::TearDown();
        terminal.reset();
        painter.reset();
        xvfb.reset();
        unsetenv("DISPLAY");
    }
    // Pumps the window's messages until done, at most ms.
    bool PumpUntil(const std::function<bool()>& done, int ms) {
        return velkaro::testkit::eventually(
            [&] {
                // Pumped before each look at the condition, because the status changes only when a
                // message is delivered.
                ui::PumpMessages();
                return done();
            },
            ms);
    }
    // Connects and authenticates as the connect flow would, with the window out of the bridge's way; the
    // window is then in the connected view with the terminal's version.
    void ConnectAndVerify() {
        // Keeps the answers to connect and verify away from the window, which did not start them
        // and is set up by hand below.
        SetAppMainWnd(nullptr);
        ASSERT_TRUE(client->connectionMgr->ConnectTerminal(
            uc::model::Terminal{SARVO_E_IPV4, kTerminalAddress, "Velkaro Demo Room", 0, 0, 0}));
        // 0 stands for no answer yet. Waiting for any answer and checking for 1 afterwards lets a
        // refusal fail at once instead of after 20 seconds.
        ASSERT_TRUE(PumpUntil([&] { return results.connect != 0; }, 20000)) << terminal->output();
        ASSERT_EQ(results.connect, 1);
        ASSERT_TRUE(client->connectionMgr->VerifyConnection(kPassword));
        ASSERT_TRUE(PumpUntil([&] { return results.verify != 0; }, 20000));
        ASSERT_EQ(results.verify, 1);
        // The window must receive messages again before a share starts, since its status follows
        // the indications.
        SetAppMainWnd(dlg.get());
        dlg->HideMainWindowView();
        for (const wchar_t* key : {L"UIForm9", L"UIForm10", L"Button3", L"UIForm6", L"Button6"}) {
            dlg->Ctrl(key)->ShowControl(true, 0, 0);
        }
        for (const wchar_t* key : {L"cancel", L"Button4", L"Button5"}) dlg->Ctrl(key)->ShowControl(false, 0, 0);
        dlg->Ctrl(L"Static8")->SetText(L"Velkaro Demo Room");
        dlg->Ctrl(L"Static9")->SetText(L"127.0.0.61");
        // Taken from the connection rather than set by hand, because the share button decides by
        // it whether to ask first.
        dlg->m_strSolutionVersion = client->connectionMgr->GetSolutionVersion();
        dlg->m_nCurStatus = SARVO_STATUS_CONNECT;
        ui::PumpMessages();
    }

    std::unique_ptr<velkaro::testkit::Xvfb> xvfb;
    std::unique_ptr<velkaro::testkit::X11Painter> painter;
    velkaro::testkit::TempDir work;
    std::string frames;
    std::unique_ptr<velkaro::testkit::Child> terminal;
    // The manager's signals are connected to this object, so it has to live as long as they can
    // fire; the fixture keeps it past TearDown.
    ConnectionResults results;
};

TEST_F(ShareTerminalTest, SharesTheScreenToTheTerminalAndStops) {
    ConnectAndVerify();
    EXPECT_EQ(dlg->m_strSolutionVersion, "3.0");
    // Clicks the control itself, so the way from the button to its message is covered too.
    Click(L"Button3");
    // Sharing is reached only through the terminal's answer, so this wait covers the whole
    // exchange.
    ASSERT_TRUE(PumpUntil([&] { return dlg->m_nCurStatus == SARVO_STATUS_SEND; }, 20000))
        << "status " << dlg->m_nCurStatus << "\n" << terminal->output();
    EXPECT_TRUE(Visible(L"StopShare"));
    EXPECT_TRUE(Visible(L"Animate9"));
    ASSERT_NE(dlg->m_pDeskRimDlg, nullptr);
    ui::testing::Screenshot(*dlg, "sharing-terminal");
    // The terminal decodes what the client captured from the X screen.
    const std::string third = frames + "/frame-002.png";
    // Waits only for the file to appear; it is opened further down, after the terminal has been
    // stopped.
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(third); }, 30000)) << terminal->output();
    // The slide-show notice reaches the connected terminal.
    Post(WM_MAIN_PPT_FULLSCREEN, 1);
    Post(WM_MAIN_PPT_FULLSCREEN, 0);
    // The counterpart of the unconnected test, where the same notice logs this failure.
    EXPECT_THAT(NewLog(), Not(HasSubstr("NotifyPPTIsFullScreen failed")));
    Click(L"StopShare");
    ASSERT_TRUE(PumpUntil([&] { return dlg->m_nCurStatus == SARVO_STATUS_CONNECT; }, 20000))
        << "status " << dlg->m_nCurStatus;
    EXPECT_TRUE(Visible(L"Button3"));
    EXPECT_FALSE(Visible(L"StopShare"));
    EXPECT_EQ(dlg->m_pDeskRimDlg, nullptr);
    // And once more: the button works again after a stop.
    Click(L"Button3");
    ASSERT_TRUE(PumpUntil([&] { return dlg->m_nCurStatus == SARVO_STATUS_SEND; }, 20000));
    Click(L"StopShare");
    ASSERT_TRUE(PumpUntil([&] { return dlg->m_nCurStatus == SARVO_STATUS_CONNECT; }, 20000));
    // Detached again, so the disconnect's answer goes to the results and does not change the
    // window.
    SetAppMainWnd(nullptr);
    ASSERT_TRUE(client->connectionMgr->DisconnectTermianl());
    ASSERT_TRUE(PumpUntil([&] { return results.disconnect != 0; }, 20000));
    // Stopped before the picture is read, so the terminal is no longer writing to it.
    terminal->Stop();
    const QImage picture(QString::fromStdString(third));
    ASSERT_FALSE(picture.isNull());
    // Kept beside the screenshots: what the terminal showed.
    const std::filesystem::path shots = std::filesystem::path(std::getenv("VELKARO_BUILD_DIR")) / "screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(picture.save(QString::fromStdString((shots / "CMainWindowDlg-sharing-received.png").string())));
    // The points sampled below are screen coordinates and fit only a picture that was not scaled.
    ASSERT_EQ(picture.size(), QSize(640, 480));
    // 80,60 lies inside the 320x240 block; 480,360 is the middle of the bottom-right quarter,
    // where the plain screen colour shows.
    for (const auto& [x, y, rgb] : {std::tuple{80, 60, kBlockRgb}, std::tuple{480, 360, kScreenRgb}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        const QColor seen = picture.pixelColor(x, y);
        // The shift is done before the mask: for the block, 0xE0A020 gives 0xE0, or 224. The
        // tolerance of 24 allows for colour shifts from coding and decoding the picture.
        EXPECT_NEAR(seen.red(), static_cast<int>(rgb >> 16 & 0xFF), 24);
        EXPECT_NEAR(seen.green(), static_cast<int>(rgb >> 8 & 0xFF), 24);
        EXPECT_NEAR(seen.blue(), static_cast<int>(rgb & 0xFF), 24);
    }
    EXPECT_TRUE(warnings.empty());
}

// The menu's exit while the screen is shared: the stop goes out first, then the disconnect, and the window
// closes half a second later; the terminal's answers arrive after that.
TEST_F(ShareTerminalTest, ExitWhileSharingStopsThenDisconnectsAndTheTerminalLetsGo) {
    ConnectAndVerify();
    Click(L"Button3");
    ASSERT_TRUE(PumpUntil([&] { return dlg->m_nCurStatus == SARVO_STATUS_SEND; }, 20000))
        << "status " << dlg->m_nCurStatus << "\n" << terminal->output();
    // Drops the log of connecting and sharing, so the positions searched for below belong to the
    // exit.
    NewLog();
    const auto start = std::chrono::steady_clock::now();
    dlg->SendMessage(WM_MENU_ITEM_CLICK, MENU_ID_EXIT, 0);
    // The exit waits inside its handler, so SendMessage itself takes the half second.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(dlg->IsWindowVisible());
    // Still disconnecting: the terminal's answer has not been worked off when the handler returns.
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_DISCONNECTING);
    const std::string log = NewLog();
    const size_t stop = log.find("{CMainWindowDlg::ExitVelkaroProgram} stop send aux");
    // The 8 is the status the disconnect found, which shows that the stop request had already
    // changed it from sharing.
    const size_t disconnect = log.find("{CMainWindowDlg::OnStatusDisconnectBtn} m_nCurStatus = 8");
    ASSERT_NE(stop, std::string::npos) << log;
    ASSERT_NE(disconnect, std::string::npos) << log;
    // Positions in the same log text, so the smaller one was written first.
    EXPECT_LT(stop, disconnect);
    // The window is closed by now, so the answer is read from the results object connected to the
    // manager's signal.
    ASSERT_TRUE(PumpUntil([&] { return results.disconnect != 0; }, 20000)) << terminal->output();
    EXPECT_EQ(results.disconnect, 1);
    terminal->Stop();
}

}  // namespace
