// Cancel, disconnect and the terminal dropping the connection: the status tables, the texts shown, the dialogs
// ended, the return to the search page with the records reloaded, the disconnect results arriving through the
// service component's signals and the bridge, and the whole road against the fake terminal on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/fake_terminal_https.h"
#include "testkit/tls_server.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using namespace velkaro_win_test;

class DisconnectTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Open();
        // Every warning is answered and remembered.
        ui::testing::SetResponder("CSarvoWarningDlg", [this](CDialog& d) {
            warnings.push_back(static_cast<CSarvoWarningDlg&>(d).m_strTipContent);
            d.EndDialog(IDOK);
        });
    }
    // A view of a connect under way or a connection: the search page hidden, the given page shown.
    void ShowPage(const wchar_t* page) {
        for (const wchar_t* key : {L"UIForm4", L"UIForm40", L"UIForm5"}) dlg->Ctrl(key)->ShowControl(false);
        for (const wchar_t* key : {page, L"UIForm6", L"Button6", L"cancel"}) dlg->Ctrl(key)->ShowControl(true);
    }
    bool OnSearchPage() {
        for (const wchar_t* key : {L"UIForm4", L"UIForm40", L"UIForm5"}) {
            if (dlg->Ctrl(key)->widget()->isHidden()) return false;
        }
        for (const wchar_t* key : {L"ConnectingForm", L"UIForm9", L"UIForm38", L"UIForm6", L"Button6", L"cancel"}) {
            if (!dlg->Ctrl(key)->widget()->isHidden()) return false;
        }
        return dlg->Ctrl(L"TitleName")->GetText() == Lang(L"MAIN_STC_TITLE");
    }
    void AddRecord(const char* address, const char* name) {
        uc::model::Record record;
        record.ipAddress = address;
        record.deviceName = name;
        ASSERT_TRUE(client->recordMgr->AddRecord(record));
    }
    std::vector<CString> warnings;
};

TEST_F(DisconnectTest, CancelAsksForADropUnlessACodeLookupRunsOrNothingIsUnderWay) {
    struct Case {
        int32_t status;
        bool searchingCode;
        int32_t after;
        const char* logged;
    };
    const Case cases[] = {
        {SARVO_STATUS_CONNECTING, false, SARVO_STATUS_CANCELING, "m_bIsSearchingCode = 0"},
        {SARVO_STATUS_VERIFYING, false, SARVO_STATUS_CANCELING, "m_bIsSearchingCode = 0"},
        {SARVO_STATUS_CONNECT, false, SARVO_STATUS_CANCELING, "m_bIsSearchingCode = 0"},
        {SARVO_STATUS_SEND, false, SARVO_STATUS_CANCELING, "m_bIsSearchingCode = 0"},
        // The lookup's answer goes on with the connect.
        {SARVO_STATUS_CONNECTING, true, SARVO_STATUS_CONNECTING, "m_bIsSearchingCode = 1"},
        // A second press finds the cancel under way.
        {SARVO_STATUS_CANCELING, false, SARVO_STATUS_CANCELING,
         "m_nCurStatus =4is Not SARVO_STATUS_CANCELING Or SARVO_STATUS_FREE"},
        {SARVO_STATUS_FREE, false, SARVO_STATUS_FREE,
         "m_nCurStatus =0is Not SARVO_STATUS_CANCELING Or SARVO_STATUS_FREE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.searchingCode);
        dlg->m_nCurStatus = c.status;
        dlg->m_bIsSearchingCode = c.searchingCode;
        dlg->m_SarvoPassWordDlg.m_nErrorMode = 36;
        const size_t mark = Log().size();
        EXPECT_EQ(dlg->SendMessage(WM_MAIN_CANCEL_CONNECT, 0, 0), 0);
        EXPECT_EQ(dlg->m_nCurStatus, c.after);
        EXPECT_EQ(dlg->m_SarvoPassWordDlg.m_nErrorMode, 3);
        EXPECT_THAT(LogSince(mark), HasSubstr(c.logged));
    }
}

TEST_F(DisconnectTest, CancelOnTheFailurePageOfALockedCodeGoesBack) {
    dlg->m_bYeltLocked = true;
    dlg->ConnecttingFailedView();
    ASSERT_FALSE(dlg->Ctrl(L"UIForm38")->widget()->isHidden());
    Click(L"cancel");
    EXPECT_TRUE(OnSearchPage());
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_FREE);
}

TEST_F(DisconnectTest, DisconnectButtonFollowsTheStatus) {
    struct Case {
        int32_t status;
        int32_t after;
    };
    const Case cases[] = {
        {SARVO_STATUS_FREE, SARVO_STATUS_FREE},
        {SARVO_STATUS_CONNECT, SARVO_STATUS_DISCONNECTING},
        {SARVO_STATUS_CONNECTING, SARVO_STATUS_CANCELING},
        {SARVO_STATUS_VERIFYING, SARVO_STATUS_CANCELING},
        {SARVO_STATUS_CANCELING, SARVO_STATUS_CANCELING},
        {SARVO_STATUS_DISCONNECTING, SARVO_STATUS_DISCONNECTING},
        {SARVO_STATUS_SEND, SARVO_STATUS_DISCONNECTING},
        {SARVO_STATUS_SENDING, SARVO_STATUS_DISCONNECTING},
        {SARVO_STATUS_STOPPING, SARVO_STATUS_DISCONNECTING},
        {42, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        dlg->m_nCurStatus = c.status;
        const size_t mark = Log().size();
        dlg->SendMessage(WM_MAIN_DISCONNECT_BTN, 0, 0);
        EXPECT_EQ(dlg->m_nCurStatus, c.after);
        const std::string log = LogSince(mark);
        EXPECT_THAT(log, HasSubstr("m_nCurStatus = " + std::to_string(c.status)));
        const std::string invalid = "Invalid status = " + std::to_string(c.status);
        if (c.after == c.status) {
            EXPECT_THAT(log, HasSubstr(invalid));
        } else {
            EXPECT_THAT(log, Not(HasSubstr(invalid)));
        }
    }
}

TEST_F(DisconnectTest, DisconnectResultByStatus) {
    struct Case {
        const char* name;
        int32_t status;
        bool lastVerifyWrong;
        int byUser;
        int32_t error;
        int32_t after;
        bool searchPage;
        const wchar_t* warningKey;  // null: no warning
    };
    const Case cases[] = {
        {"nothing awaited", SARVO_STATUS_FREE, false, 0, 7, SARVO_STATUS_FREE, false, nullptr},
        {"the wrong-password drop", SARVO_STATUS_CONNECTING, true, 0, 7, SARVO_STATUS_CONNECTING, false, nullptr},
        {"a cancel, whatever its error", SARVO_STATUS_CANCELING, false, 0, 7, SARVO_STATUS_FREE, true, nullptr},
        {"a confirmed disconnect", SARVO_STATUS_DISCONNECTING, false, 1, 7, SARVO_STATUS_FREE, true, nullptr},
        {"a clean disconnect", SARVO_STATUS_DISCONNECTING, false, 0, 0, SARVO_STATUS_FREE, true, nullptr},
        {"an unasked failure", SARVO_STATUS_CONNECT, false, 0, 7, SARVO_STATUS_FREE, true,
         L"MAIN_STC_ERROR_CONNECT_INTERUPT"},
        {"an unasked failure while connecting", SARVO_STATUS_CONNECTING, false, 0, 1, SARVO_STATUS_FREE, true,
         L"MAIN_STC_ERROR_CONNECT_FAIL"},
        {"an unknown error", SARVO_STATUS_SEND, false, 0, 17, SARVO_STATUS_FREE, true, L"MAIN_STC_ERROR_BUTT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowPage(L"UIForm9");
        dlg->m_nCurStatus = c.status;
        dlg->m_SarvoPassWordDlg.m_bLastVerifyWrong = c.lastVerifyWrong;
        dlg->m_IsDisConnByUI = c.byUser;
        dlg->m_auxState = 1;
        warnings.clear();
        dlg->PostMessage(WM_MAIN_DISCONNECT_RSP, static_cast<WPARAM>(c.error), 0);
        ui::PumpMessages();
        EXPECT_EQ(dlg->m_nCurStatus, c.after);
        EXPECT_EQ(dlg->m_auxState, 0);
        EXPECT_EQ(OnSearchPage(), c.searchPage);
        EXPECT_EQ(dlg->m_IsDisConnByUI, 0) << "cleared by the result it marked";
        if (c.warningKey) {
            EXPECT_THAT(warnings, ::testing::ElementsAre(Lang(c.warningKey)));
        } else {
            EXPECT_THAT(warnings, ::testing::IsEmpty());
        }
    }
}

TEST_F(DisconnectTest, TerminalDropClosesTheConnectDialogAndShowsTheFailurePageOrTheSearchPage) {
    dlg->m_SarvoPassWordDlg.m_strDeviceName = L"Room 4";
    dlg->m_SarvoPassWordDlg.m_strAddress = L"127.0.0.61";
    // Nothing to drop: logged only.
    size_t mark = Log().size();
    dlg->SendMessage(WM_MAIN_DISCONNECT_IND, 7, 0);
    EXPECT_THAT(LogSince(mark), HasSubstr("m_nCurStatus = 0 is  SARVO_STATUS_FREE"));
    EXPECT_TRUE(dlg->Ctrl(L"UIForm38")->widget()->isHidden());

    struct Case {
        int32_t error;
        bool failurePage;
    };
    for (const Case c : {Case{7, true}, Case{0, false}}) {
        SCOPED_TRACE(c.error);
        ShowPage(L"ConnectingForm");
        dlg->m_nCurStatus = SARVO_STATUS_VERIFYING;
        warnings.clear();
        int opened = 0;
        // The terminal drops the connection while the password dialog is on screen.
        ui::testing::SetResponder("CSarvoConnecttingDlg", [&](CDialog&) {
            ++opened;
            dlg->PostMessage(WM_MAIN_DISCONNECT_IND, static_cast<WPARAM>(c.error), 0);
        });
        EXPECT_EQ(dlg->m_SarvoPassWordDlg.DoModal(), 0) << "ended by the drop";
        ui::PumpMessages();
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_FREE);
        if (c.failurePage) {
            EXPECT_FALSE(dlg->Ctrl(L"UIForm38")->widget()->isHidden());
            EXPECT_EQ(TextOf(*dlg, L"UIForm38.Static65"), Lang(L"MAIN_STC_ERROR_CONNECT_INTERUPT"));
            EXPECT_EQ(TextOf(*dlg, L"UIForm38.Static67"), L"Room 4");
            EXPECT_EQ(TextOf(*dlg, L"UIForm38.Static69"), L"127.0.0.61");
            EXPECT_THAT(warnings, ::testing::IsEmpty());
        } else {
            EXPECT_TRUE(OnSearchPage());
            EXPECT_THAT(warnings, ::testing::ElementsAre(Lang(L"MAIN_STC_ERROR_TIP_DISCONNECTE")));
        }
    }
}

TEST_F(DisconnectTest, ResultsArriveThroughTheServiceSignalsAndTheBridge) {
    // A confirmed disconnect of a connected terminal whose result carries an error: no failure text.
    dlg->m_nCurStatus = SARVO_STATUS_CONNECT;
    ShowPage(L"UIForm9");
    ui::testing::SetResponder("CTipDialog", [](CDialog& d) { ASSERT_TRUE(ui::testing::Click(d, L"Button15")); });
    Click(L"Button6");
    EXPECT_EQ(dlg->m_IsDisConnByUI, 1);
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_DISCONNECTING);
    // Records stored meanwhile show once the page is back.
    AddRecord("127.0.0.62", "Hall");
    client->connectionMgr->ClientDisconnectResultSignal(false, VK_E_ERROR_CONNECT_INTERUPT);
    ui::PumpMessages();
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_FREE);
    EXPECT_EQ(dlg->m_IsDisConnByUI, 0);
    EXPECT_TRUE(OnSearchPage());
    EXPECT_THAT(warnings, ::testing::IsEmpty());
    // Cases run in one process share the store: the newest record comes first.
    ASSERT_FALSE(dlg->m_vecRecords.empty());
    EXPECT_EQ(Addresses(dlg->m_vecRecords).front(), "127.0.0.62 Hall");
    EXPECT_EQ(Addresses(dlg->m_pDeviceListDlg->m_historyList), Addresses(dlg->m_vecRecords));

    // The terminal's own drop while sharing.
    dlg->m_nCurStatus = SARVO_STATUS_SEND;
    ShowPage(L"UIForm9");
    client->connectionMgr->ServerDisconnectNotifySignal(true, VK_E_ERROR_SUCCESS);
    ui::PumpMessages();
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_FREE);
    EXPECT_TRUE(OnSearchPage());
    EXPECT_THAT(warnings, ::testing::ElementsAre(Lang(L"MAIN_STC_ERROR_TIP_DISCONNECTE")));
}

// Nothing is connected, so the service component refuses the disconnect at once and no result will ever come:
// the window does not stay in status 4 or 5, it goes back to the search page with the failure shown. A result that
// comes in time stops the wait; one that comes late finds the window free.
TEST_F(DisconnectTest, ARefusedDisconnectTimesOutBackToTheSearchPageWithTheFailure) {
    dlg->m_nDisconnectWaitMs = 200;
    struct Case {
        const char* name;
        int32_t status;
        UINT message;
        int32_t waiting;
    };
    const Case cases[] = {
        {"disconnect", SARVO_STATUS_CONNECT, WM_MAIN_DISCONNECT_BTN, SARVO_STATUS_DISCONNECTING},
        {"disconnect while connecting", SARVO_STATUS_CONNECTING, WM_MAIN_DISCONNECT_BTN, SARVO_STATUS_CANCELING},
        {"cancel", SARVO_STATUS_VERIFYING, WM_MAIN_CANCEL_CONNECT, SARVO_STATUS_CANCELING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowPage(L"UIForm9");
        dlg->m_nCurStatus = c.status;
        dlg->m_IsDisConnByUI = 1;
        warnings.clear();
        const size_t mark = Log().size();
        dlg->SendMessage(c.message, 0, 0);
        EXPECT_EQ(dlg->m_nCurStatus, c.waiting);
        EXPECT_THAT(LogSince(mark), HasSubstr("failed")) << "the manager refused";
        ASSERT_TRUE(Until([&] { return dlg->m_nCurStatus == SARVO_STATUS_FREE; }));
        EXPECT_TRUE(OnSearchPage());
        EXPECT_THAT(warnings, ::testing::ElementsAre(Lang(L"MAIN_STC_ERROR_SYSTEM_ABNORMITY")));
        EXPECT_EQ(dlg->m_IsDisConnByUI, 0);
        // The result that finally comes finds nothing awaited.
        const size_t late = Log().size();
        dlg->SendMessage(WM_MAIN_DISCONNECT_RSP, 0, 0);
        EXPECT_THAT(LogSince(late), HasSubstr("m_nCurStatus = 0 is  SARVO_STATUS_FREE"));
    }

    // The end of the wait acts only while the window still waits: after a result, or once another road (a new
    // connect) has taken over, a tick changes nothing.
    dlg->m_nDisconnectWaitMs = 60000;
    warnings.clear();
    for (int32_t status : {SARVO_STATUS_FREE, SARVO_STATUS_CONNECTING, SARVO_STATUS_CONNECT}) {
        SCOPED_TRACE(status);
        dlg->m_nCurStatus = status;
        dlg->SendMessage(WM_TIMER, TIMER_DISCONNECT_WAIT, 0);
        EXPECT_EQ(dlg->m_nCurStatus, status);
    }
    EXPECT_THAT(warnings, ::testing::IsEmpty());
    dlg->m_nCurStatus = SARVO_STATUS_FREE;
}

TEST_F(DisconnectTest, BackButtonReturnsToTheSearchPageAndLeavesTheStatus) {
    dlg->m_SarvoPassWordDlg.m_nErrorMode = 23;
    dlg->m_SarvoPassWordDlg.m_bInputFromBox = true;
    dlg->m_nCurStatus = SARVO_STATUS_FREE;
    Type(L"127.0.0.63");
    ShowPage(L"ConnectingForm");
    dlg->ConnecttingFailedView();
    AddRecord("127.0.0.64", "Lab");
    Click(L"Button5");
    EXPECT_TRUE(OnSearchPage());
    for (const wchar_t* key : {L"Button4", L"Button5", L"Animate8"}) {
        EXPECT_TRUE(dlg->Ctrl(key)->widget()->isHidden()) << Utf8(key);
    }
    EXPECT_TRUE(dlg->Ctrl(L"IPEditText")->GetText().IsEmpty());
    EXPECT_EQ(dlg->m_SarvoPassWordDlg.m_nErrorMode, 3);
    EXPECT_FALSE(dlg->m_SarvoPassWordDlg.m_bInputFromBox);
    ASSERT_FALSE(dlg->m_vecRecords.empty());
    EXPECT_EQ(Addresses(dlg->m_vecRecords).front(), "127.0.0.64 Lab");
}

TEST_F(DisconnectTest, ConnectedPageTipLinesFollowTheSavedLanguage) {
    LangResManager* lang = LangResManager::Instance();
    const std::wstring saved = lang->ReadLangCode();
    for (const wchar_t* code : {L"1033", L"2052"}) {
        SCOPED_TRACE(Utf8(code));
        lang->WriteLangCode(code);
        dlg->SendMessage(WM_SM_RELOADSKIN, 1, 0);
        const bool english = std::wstring(code) == L"1033";
        for (const wchar_t* key : {L"Static130", L"Static131", L"Static137"}) {
            EXPECT_EQ(dlg->Ctrl(key)->widget()->isHidden(), english) << Utf8(key);
        }
        for (const wchar_t* key : {L"Static138", L"Static139", L"Static140"}) {
            EXPECT_EQ(dlg->Ctrl(key)->widget()->isHidden(), !english) << Utf8(key);
        }
    }
    lang->WriteLangCode(saved);
}

// ---- Against the fake terminal

// A "3.0" terminal (HTTPS side and encrypted control channel) on loopback, which the settings' ports lead to for
// the life of the case.
class DisconnectRoadTest : public DisconnectTest {
protected:
    void SetUp() override {
        DisconnectTest::SetUp();
        config.version = "3.0";
        config.password = "1234";
        https = std::make_unique<velkaro::testkit::FakeTerminalHttps>(identity, config);
        control.setCipher(config.key, config.iv, config.serial);
        savedPorts = {gProfile.httpsPort, gProfile.tcpPort};
        gProfile.httpsPort = https->port();
        gProfile.tcpPort = control.port();
        auto* m = client->connectionMgr;
        m->ClientConnectResultSignal.connect(&results, &ConnectionResults::Connect);
        m->VerifyResultSignal.connect(&results, &ConnectionResults::Verify);
    }
    void TearDown() override {
        DisconnectTest::TearDown();
        gProfile.httpsPort = savedPorts.first;
        gProfile.tcpPort = savedPorts.second;
    }
    // Connects as the connect flow would, up to the verifying status; with verify, through to connected. The
    // window is out of the bridge's way meanwhile: the connect flow's own answers are not what these tests are
    // about.
    void Connect(bool verify) {
        uc::model::Terminal terminal;
        terminal.ipAddress = "127.0.0.1";
        SetAppMainWnd(nullptr);
        ASSERT_TRUE(client->connectionMgr->ConnectTerminal(terminal));
        ASSERT_TRUE(Pump([&] { return results.connect != 0; }));
        ASSERT_EQ(results.connect, 1);
        if (verify) {
            ASSERT_TRUE(client->connectionMgr->VerifyConnection("1234"));
            ASSERT_TRUE(Pump([&] { return results.verify != 0; }));
            ASSERT_EQ(results.verify, 1);
        }
        // What the bridge posted meanwhile went to no window.
        ui::PumpMessages();
        SetAppMainWnd(dlg.get());
        dlg->m_nCurStatus = verify ? SARVO_STATUS_CONNECT : SARVO_STATUS_VERIFYING;
        ShowPage(verify ? L"UIForm9" : L"ConnectingForm");
    }
    template <class Pred>
    bool Pump(Pred done) {
        return velkaro::testkit::eventually(
            [&] {
                ui::PumpMessages();
                return done();
            },
            8000);
    }
    // Waits for the disconnect to reach the window: the status back at 0.
    bool UntilFree() {
        return velkaro::testkit::eventually(
            [&] {
                ui::PumpMessages();
                return dlg->m_nCurStatus == SARVO_STATUS_FREE;
            },
            8000);
    }

    velkaro::testkit::TempDir pkiDir;
    velkaro::testkit::TlsTestPki pki{pkiDir.path()};
    velkaro::testkit::TlsIdentity identity = pki.issue("terminal", {"localhost"}, {"127.0.0.1"});
    velkaro::testkit::FakeTerminalHttpsConfig config;
    std::unique_ptr<velkaro::testkit::FakeTerminalHttps> https;
    velkaro::testkit::FakeTerminalControl control;
    std::pair<int32_t, int32_t> savedPorts;
    velkaro_win_test::ConnectionResults results;
};

TEST_F(DisconnectRoadTest, ConfirmedDisconnectOfAConnectedTerminalReturnsToTheSearchPage) {
    Connect(true);
    ui::testing::SetResponder("CTipDialog", [](CDialog& d) { ASSERT_TRUE(ui::testing::Click(d, L"Button15")); });
    Click(L"Button6");
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_DISCONNECTING);
    ASSERT_TRUE(UntilFree());
    EXPECT_TRUE(OnSearchPage());
    EXPECT_THAT(warnings, ::testing::IsEmpty());
    EXPECT_TRUE(control.waitPeerClosed());
}

TEST_F(DisconnectRoadTest, CancelWhileVerifyingDropsTheConnectWithoutAFailureText) {
    Connect(false);
    const size_t mark = Log().size();
    Click(L"cancel");
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_CANCELING);
    ASSERT_TRUE(UntilFree());
    EXPECT_THAT(LogSince(mark), Not(HasSubstr("CancelConnect failed")));
    EXPECT_TRUE(OnSearchPage());
    EXPECT_THAT(warnings, ::testing::IsEmpty());
}

TEST_F(DisconnectRoadTest, ALostControlChannelEndsTheConnectionWithTheInterruptedText) {
    Connect(true);
    const size_t mark = Log().size();
    // The terminal goes away: the client reports it as a disconnect nobody asked for.
    control.closeConnection();
    ASSERT_TRUE(UntilFree());
    EXPECT_THAT(LogSince(mark), HasSubstr("Client Disconnect, result = 1,errorcode =7"));
    EXPECT_TRUE(OnSearchPage());
    EXPECT_THAT(warnings, ::testing::ElementsAre(Lang(L"MAIN_STC_ERROR_CONNECT_INTERUPT")));
}

}  // namespace
