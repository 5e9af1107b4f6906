// The access-server dialog, its tip dialog and the server test the main window runs from it: the entries
// it accepts, the keys, the probe of a host name and the look-up of the probe code, against a recording
// connection manager and against the real projection client with the fake access server.
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "pump_fixture.h"
#include "recording_connection.h"
#include "testkit/fake_access_server.h"
#include "testkit/fakedns.h"
#include "testkit/loopback.h"
#include "testkit/tls_server.h"

#include <QWidget>

using ::testing::HasSubstr;
using ::testing::Not;
using velkaro_win_test::Lang;
using velkaro_win_test::MainWindowTest;
using velkaro_win_test::RecordingConnection;
using velkaro_win_test::TextOf;
using velkaro_win_test::Utf8;

namespace {

// The Win32 WM_SYSKEYDOWN message, which Windows sends for a key pressed while Alt is held. With
// the F4 key code below it makes up Alt+F4; plain keys use WM_KEYDOWN instead.
constexpr UINT kWmSysKeyDown = 0x0104;
constexpr WPARAM kVkF4 = 0x73;


// A name the dialog does not know also reads as not shown. An expectation of false therefore
// passes on a misspelled name too, so pair it with a check that expects the same name shown.
bool Shown(CSkinDialog& d, const wchar_t* name) {
    CtrlBase* c = d.Ctrl(name);
    return c && c->IsVisible();
}

// As with Shown, a missing control counts as disabled, so an expectation of false alone does not
// prove that the control exists.
bool Enabled(CSkinDialog& d, const wchar_t* name) {
    CtrlBase* c = d.Ctrl(name);
    return c && c->IsEnabled();
}

// Works in two modes. OpenRecording opens the window and then puts a recording connection manager
// in place of the real one, so a test plays the server's answers itself. StartServer followed by
// Open keeps the real manager and talks to a fake server on loopback. In both modes the scripts
// run inside the modal dialog, through RunDialog or a responder set by hand.
class YeltConfigTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be asked
        // for here before going on with a half-built fixture.
        if (HasFatalFailure()) return;
        // The settings file the client saves into.
        const std::string ini = brinx::getApplicationSupportPath().str() + "/VKConfig.ini";
        // Written only when absent, so a file that the base SetUp left there keeps its contents.
        if (!std::filesystem::exists(ini)) velkaro::testkit::writeFile(ini, "[YELT]\n");
    }
    // The order matters. The real manager goes back in first, because the recording one is a
    // member of this fixture and must not stay in use past it. The fake server goes last, so that
    // it is still there while the base tears the window and client down.
    void TearDown() override {
        if (HasFailure()) {
            const std::string log = Log();
            // Prints the last 8000 characters of the log. The size is compared first because the
            // subtraction is unsigned: a log of 500 characters would otherwise wrap to a huge
            // offset and make substr throw.
            std::cerr << log.substr(log.size() > 8000 ? log.size() - 8000 : 0) << "\n";
        }
        // Null unless OpenRecording ran, in which case there is nothing to put back.
        if (real) SwapConnectionManager(real);
        MainWindowTest::TearDown();
        server.reset();
    }
    // The fixture's name server on loopback knows "yelt.test" as 127.0.0.1.
    void UseFakeDns() {
        velkaro::testkit::DnsReply reply;
        velkaro::testkit::DnsRecord a;
        a.name = "yelt.test";
        // Type 1 is the DNS A record. The same number keys the question below, so queries of
        // another type for this name do not get this reply.
        a.type = 1;
        a.data = velkaro::testkit::dnsA("127.0.0.1");
        reply.answers.push_back(a);
        loopbackDns->set("yelt.test", 1, reply);
    }
    // The settings go in before Open, so the window starts up with them. The swap comes after it,
    // so whatever Open itself starts, such as the start-up probe of a host name, goes to the real
    // manager and is missing from the recording.
    void OpenRecording(const std::string& address = "127.0.0.1", const std::string& port = "8544") {
        client->SetYeltAddress(address);
        client->SetYeltPort(port);
        Open();
        // Has to be read before the swap, since TearDown needs the real pointer to restore it.
        real = client->connectionMgr;
        SwapConnectionManager(&recording);
    }
    // The certificate covers both the host name and the loopback address, so tests can reach the
    // server either way. Call this before Open when the settings need the server's port, which is
    // known only once the server runs.
    void StartServer() {
        pki = std::make_unique<velkaro::testkit::TlsTestPki>(pkiDir.path());
        server = std::make_unique<velkaro::testkit::FakeAccessServer>(
            pki->issue("yelt", {"yelt.test"}, {"127.0.0.1"}));
    }
    // Runs the main window's access-server dialog with script as its responder; the script (or the flow it
    // starts) ends the dialog. Returns the dialog's result.
    intptr_t RunDialog(const std::function<void(CYELTConfigDlg&)>& script) {
        // The responder holds its own copy of the script, but what the script captures by
        // reference still belongs to the test. A later RunDialog or SetResponder for the same
        // class name puts a new script in its place.
        ui::testing::SetResponder("CYELTConfigDlg",
                                  [script](CDialog& d) { script(static_cast<CYELTConfigDlg&>(d)); });
        // Runs the main window's own dialog object, not a fresh one. Answers sent to the main
        // window therefore reach it, and members such as m_strTip carry over from one run to the
        // next.
        return dlg->m_YeltConfigDlg.DoModal();
    }
    // Both fields are cleared first, because the dialog opens filled with the stored server. An
    // empty argument thus leaves its field empty.
    static void Enter(CYELTConfigDlg& d, const std::wstring& address, const std::wstring& port) {
        d.Ctrl(L"EditCtrl14")->ClearText();
        d.Ctrl(L"EditCtrl15")->ClearText();
        if (!address.empty()) d.Ctrl(L"EditCtrl14")->SetText(address.c_str());
        if (!port.empty()) d.Ctrl(L"EditCtrl15")->SetText(port.c_str());
    }
    // Sends the button-up message with the control's pointer, as a mouse click on Save would. The
    // pump then runs what the press posted, so callers can check the outcome at once.
    static void Confirm(CYELTConfigDlg& d) {
        d.SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(d.Ctrl(L"Button113")), 0);
        ui::PumpMessages();
    }
    // Hands the key straight to the dialog's filter and dispatches nothing afterwards. TRUE means
    // the dialog consumed the key, FALSE that it would go on to normal handling.
    static BOOL Key(CYELTConfigDlg& d, UINT message, WPARAM vk) {
        MSG msg{d.GetSafeHwnd(), message, vk, 0};
        return d.PreTranslateMessage(&msg);
    }
    // A hidden tip reads as an empty string, so comparing with "" checks that no tip is on view,
    // whatever text the control still holds.
    static std::string Tip(CYELTConfigDlg& d) { return Shown(d, L"Static149") ? Utf8(TextOf(d, L"Static149")) : ""; }
    static std::string L8(const wchar_t* key) { return Utf8(Lang(key)); }

    RecordingConnection recording;
    // Set by OpenRecording alone; TearDown takes a non-null value as the sign that a swap has to
    // be undone.
    uc::model::connection::ConnectionMgr* real = nullptr;
    // Declared ahead of the key material and the server: members are destroyed in reverse order,
    // so the directory outlives both.
    velkaro::testkit::TempDir pkiDir;
    std::unique_ptr<velkaro::testkit::TlsTestPki> pki;
    std::unique_ptr<velkaro::testkit::FakeAccessServer> server;
};

// The accepted range is 1 to 65534, so 65535 is refused as well as 0. The look-up uses the parsed
// number while the setting keeps the raw text: "8544x" is looked up at 8544 and stored as "8544x".
TEST_F(YeltConfigTest, PortsAreReadAsTheirLeadingNumberAndStoredAsTyped) {
    OpenRecording("127.0.0.1", "7000");
    struct Case {
        std::wstring port;
        int accepted;  // the port the test looks up at; 0: refused with the invalid-port tip
    } cases[] = {
        {L"0", 0},      {L"65535", 0},  {L"70000", 0},  {L"-1", 0},     {L"abc", 0},   {L"99999999999", 0},
        {L"1", 1},      {L"65534", 65534}, {L"8544x", 8544}, {L"+80", 80}, {L" 80", 80}, {L"8a", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(CString(c.port.c_str())));
        // The recording collects over all the cases, so each one compares with the count it
        // started from.
        const size_t lookups = recording.lookups.size();
        // An accepted entry stays stored for the next case. After "65534" is accepted, for
        // example, the "8544x" case starts with "65534" and must still find it there while its own
        // test runs.
        const std::string before = client->GetYeltPort();
        std::string tip;
        bool testing = false;
        std::string storedWhileTesting;
        const intptr_t result = RunDialog([&](CYELTConfigDlg& d) {
            Enter(d, L"127.0.0.1", c.port);
            Confirm(d);
            // Read inside the script, while the dialog is still open; the checks that need its
            // result follow after DoModal returns.
            tip = Tip(d);
            testing = d.m_bTesting;
            storedWhileTesting = client->GetYeltPort();
            if (testing) {
                // The server answers the probe code: the entries are stored, and the dialog closes by itself.
                auto* answer = new uc::model::SearchProjectionCodeResult;
                // The dialog takes a Result of 3 as a passed test; the tests of a failure further
                // down send 1.
                answer->Result = 3;
                dlg->SendMessage(WM_MAIN_SEARCH_CODE_RESULT, reinterpret_cast<WPARAM>(answer), 0);
                // Fires the closing timer by hand, so a case does not have to wait out the real
                // second.
                dlg->SendMessage(WM_TIMER, TIMER_YELT_DIALOG_CLOSE, 0);
            } else {
                // A refused entry leaves the dialog open, so the script has to end it or DoModal
                // would not return.
                d.EndDialog(IDCANCEL);
            }
        });
        EXPECT_EQ(result, testing ? IDOK : IDCANCEL);
        if (c.accepted == 0) {
            EXPECT_EQ(tip, L8(L"MAIN_STC_YELT_INVALID_PORT_TIP"));
            EXPECT_EQ(recording.lookups.size(), lookups) << "nothing posted";
            EXPECT_EQ(client->GetYeltPort(), before) << "nothing stored";
        } else {
            EXPECT_TRUE(testing);
            EXPECT_EQ(tip, L8(L"MAIN_STC_YELT_CONFIGING_TIP"));
            EXPECT_EQ(storedWhileTesting, before) << "not stored before the server answered";
            EXPECT_EQ(client->GetYeltPort(), WStringToUtf8(c.port)) << "stored as typed";
            ASSERT_EQ(recording.lookups.size(), lookups + 1) << "an IPv4 address is looked up at once";
            EXPECT_EQ(recording.lookups.back().uiServerPort, static_cast<uint32_t>(c.accepted));
            EXPECT_STREQ(recording.lookups.back().acProjectionCode, kYeltProbeCode);
        }
    }
    EXPECT_TRUE(recording.probes.empty());
    // The settings began with port 7000, so the number logged here comes from the entry "8544x"
    // and shows that the parsed value was used.
    EXPECT_THAT(Log(), HasSubstr("nPort : 8544"));
}

// Only a plain dotted IPv4 address skips the probe. The broadcast address is handled like a host
// name even though it is dotted. A name of 300 characters is still probed, but with an empty
// server field, not with a shortened name that could belong to another host.
TEST_F(YeltConfigTest, AddressesAreProbedWhenNotDottedIpv4) {
    OpenRecording();
    struct Case {
        const char* name;
        std::wstring address;
        bool probed;
        std::string field;  // the request's server field
    } cases[] = {
        {"dotted IPv4", L"127.0.0.9", false, "127.0.0.9"},
        {"host name", L"yelt.test", true, "yelt.test"},
        {"broadcast reads as a name", L"255.255.255.255", true, "255.255.255.255"},
        {"IPv6", L"::1", true, "::1"},
        {"300 characters", std::wstring(300, L'a'), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t probes = recording.probes.size();
        const size_t lookups = recording.lookups.size();
        RunDialog([&](CYELTConfigDlg& d) {
            Enter(d, c.address, L"8544");
            Confirm(d);
            // Both buttons are locked while the test runs, so the script ends the dialog directly.
            EXPECT_FALSE(Enabled(d, L"Button113"));
            EXPECT_FALSE(Enabled(d, L"Button111"));
            d.EndDialog(IDCANCEL);
        });
        // Closing the dialog does not take the running test back: the flag stays set, as no answer
        // has come in.
        EXPECT_TRUE(dlg->m_bTestingSearchCode);
        EXPECT_EQ(client->GetYeltAddress(), "127.0.0.1") << "closed before the server answered: nothing stored";
        if (c.probed) {
            ASSERT_EQ(recording.probes.size(), probes + 1);
            EXPECT_EQ(recording.lookups.size(), lookups) << "the look-up waits for the probe's answer";
            EXPECT_EQ(std::string(recording.probes.back().acServerAddress), c.field);
            EXPECT_STREQ(recording.probes.back().acUrlPath, "yelt/wireless-projection-code/detect");
            EXPECT_EQ(recording.probes.back().uiServerPort, 8544u);
        } else {
            EXPECT_EQ(recording.probes.size(), probes);
            ASSERT_EQ(recording.lookups.size(), lookups + 1);
            EXPECT_EQ(std::string(recording.lookups.back().acServerIp), c.field);
        }
    }
}

// Two values are kept apart here: the bridge holds the address the probe reached, which look-ups
// use, and the client's setting keeps the name the user typed.
TEST_F(YeltConfigTest, AResolvedAddressServesLaterLookUpsAndTheSettingKeepsTheName) {
    OpenRecording();
    RunDialog([&](CYELTConfigDlg& d) {
        Enter(d, L"yelt.test", L"8544");
        Confirm(d);
        ASSERT_EQ(recording.probes.size(), 1u);
        // The probe's answer names the address it reached.
        bridge->OnYeltHttpDetectResultSignal({0, 0, "", "127.0.0.9", 0});
        // No pump is needed before this check, because the look-up is made within the bridge's
        // call.
        ASSERT_EQ(recording.lookups.size(), 1u);
        EXPECT_STREQ(recording.lookups[0].acServerIp, "127.0.0.9");
        EXPECT_STREQ(recording.lookups[0].acProjectionCode, kYeltProbeCode);
        // The server answers the probe code: success, and the dialog closes itself after a second.
        auto* answer = new uc::model::SearchProjectionCodeResult;
        answer->Result = 3;
        dlg->SendMessage(WM_MAIN_SEARCH_CODE_RESULT, reinterpret_cast<WPARAM>(answer), 0);
        EXPECT_TRUE(d.m_bConfigOk);
        EXPECT_EQ(Tip(d), L8(L"YELT_TIP_DLG_STC_SUCCESS_TIP"));
        EXPECT_EQ(Utf8(TextOf(d, L"Button113")), L8(L"MAIN_BTN_CONFIRM"));
        dlg->SendMessage(WM_TIMER, TIMER_YELT_DIALOG_CLOSE, 0);
    });
    // Checked after the dialog has closed: the resolved address has to outlast it for the later
    // look-ups.
    EXPECT_EQ(bridge->m_strYeltAddress, L"127.0.0.9");
    EXPECT_EQ(client->GetYeltAddress(), "yelt.test");
    // A second probe answer without a test waiting for it starts nothing.
    bridge->OnYeltHttpDetectResultSignal({0, 0, "", "127.0.0.9", 0});
    // Still the one look-up of the test. Without this rule a stray probe answer would search for
    // the probe code outside any server test.
    EXPECT_EQ(recording.lookups.size(), 1u);
    // A typed code is looked up at the resolved address.
    dlg->Ctrl(L"IPEditText")->SetText(L"480517");
    Click(L"Button31");
    ASSERT_EQ(recording.lookups.size(), 2u);
    EXPECT_STREQ(recording.lookups[1].acServerIp, "127.0.0.9");
    EXPECT_STREQ(recording.lookups[1].acProjectionCode, "480517");
    // Tells a look-up of the user's own code from one of the server test, so its answer is not
    // taken for a test result.
    EXPECT_FALSE(dlg->m_bTestingSearchCode);
}

// A server that fails its test is kept nowhere: closing the dialog leaves the stored server the one in use and the
// one the dialog shows next time, and a typed code is looked up there.
TEST_F(YeltConfigTest, AFailedTestStoresNothingAndClosingLeavesTheServerAsItWas) {
    OpenRecording("127.0.0.1", "8544");
    struct Case {
        const char* name;
        bool escape;
    } cases[] = {{"closed by its button", false}, {"closed by Escape", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tip;
        // Set directly instead of through RunDialog, because here the dialog is opened by the menu
        // message. That way the main window's own handling after the dialog closes is part of the
        // test.
        ui::testing::SetResponder("CYELTConfigDlg", [&](CDialog& base) {
            auto& d = static_cast<CYELTConfigDlg&>(base);
            Enter(d, L"127.0.0.9", L"9000");
            Confirm(d);
            EXPECT_EQ(client->GetYeltAddress(), "127.0.0.1") << "nothing stored while it is tested";
            auto* answer = new uc::model::SearchProjectionCodeResult;
            answer->Result = 1;
            dlg->SendMessage(WM_MAIN_SEARCH_CODE_RESULT, reinterpret_cast<WPARAM>(answer), 0);
            tip = Tip(d);
            if (c.escape) {
                EXPECT_TRUE(Key(d, ui::WM_KEYDOWN, ui::VK_ESCAPE));
            } else {
                d.SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(d.Ctrl(L"Button111")), 0);
            }
        });
        // The dialog is modal, so this call returns only after the script has closed it; the tip
        // is filled in by then.
        dlg->SendMessage(WM_MENU_ITEM_CLICK, MENU_ID_YELT_CONFIG, 0);
        EXPECT_EQ(tip, L8(L"YELT_TIP_DLG_STC_FAILURE_TIP"));
        EXPECT_EQ(client->GetYeltAddress(), "127.0.0.1");
        EXPECT_EQ(client->GetYeltPort(), "8544");
        // Opened again, it shows the stored server.
        std::string address, port;
        // Replaces the first script, whose entries would otherwise be typed and tested again on
        // this second opening.
        ui::testing::SetResponder("CYELTConfigDlg", [&](CDialog& base) {
            auto& d = static_cast<CYELTConfigDlg&>(base);
            address = Utf8(TextOf(d, L"EditCtrl14"));
            port = Utf8(TextOf(d, L"EditCtrl15"));
            EXPECT_TRUE(Key(d, ui::WM_KEYDOWN, ui::VK_ESCAPE));
        });
        dlg->SendMessage(WM_MENU_ITEM_CLICK, MENU_ID_YELT_CONFIG, 0);
        EXPECT_EQ(address, "127.0.0.1");
        EXPECT_EQ(port, "8544");
        // A typed code goes to the stored server, not to the one that failed.
        dlg->Ctrl(L"IPEditText")->SetText(L"480517");
        Click(L"Button31");
        ASSERT_FALSE(recording.lookups.empty());
        EXPECT_STREQ(recording.lookups.back().acServerIp, "127.0.0.1");
        EXPECT_EQ(recording.lookups.back().uiServerPort, 8544u);
        EXPECT_STREQ(recording.lookups.back().acProjectionCode, "480517");
        // Back to the list for the next round.
        auto* answer = new uc::model::SearchProjectionCodeResult;
        answer->Result = 1;
        dlg->SendMessage(WM_MAIN_SEARCH_CODE_RESULT, reinterpret_cast<WPARAM>(answer), 0);
        // The looked-up road fails, then the typed input's.
        dlg->SendMessage(WM_MAIN_CONNECT_RSP, 1, 0);
        dlg->SendMessage(WM_MAIN_CONNECT_RSP, 1, 0);
        // The failure view appears once both ways of connecting have failed. Its button leads back
        // to the search view, which the next round needs in order to start from the same state.
        ASSERT_TRUE(Visible(L"UIForm38"));
        Click(L"Button5");
        ASSERT_TRUE(Visible(L"UIForm4"));
    }
}

// The request itself is turned down here, so no answer will ever arrive to end the test. The
// refusal has to end it, or the dialog would stay locked with its buttons disabled.
TEST_F(YeltConfigTest, ALookUpRefusedAtOnceEndsTheTestAsFailed) {
    OpenRecording();
    recording.acceptLookup = false;
    struct Case {
        const char* name;
        std::wstring address;
        bool acceptProbe;
    } cases[] = {
        {"dotted address", L"127.0.0.9", true},
        {"probe refused too", L"yelt.test", false},
        {"after the probe's answer", L"yelt.test", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recording.acceptProbe = c.acceptProbe;
        const size_t lookups = recording.lookups.size();
        const intptr_t result = RunDialog([&](CYELTConfigDlg& d) {
            Enter(d, c.address, L"8544");
            Confirm(d);
            // True only in the third case. A dotted address is looked up within Confirm, and a
            // refused probe falls through to the look-up at once, so both have already raised the
            // count. An accepted probe is still waiting and gets its answer here: a failed one
            // without an address, after which the look-up is tried all the same.
            if (d.GetSafeHwnd() && recording.lookups.size() == lookups) {
                bridge->OnYeltHttpDetectResultSignal({1, 0, "", "", 0});
                ui::PumpMessages();
            }
        });
        // Zero is neither IDOK nor IDCANCEL, so the caller can tell this ending from a save and
        // from a cancel.
        EXPECT_EQ(result, 0) << "ended by the failed test";
        EXPECT_EQ(recording.lookups.size(), lookups + 1) << "the look-up was tried";
        EXPECT_FALSE(dlg->m_bIsSearchingCode);
        // The reason is kept in the dialog object, which has already closed, and is shown the next
        // time it opens.
        EXPECT_EQ(dlg->m_YeltConfigDlg.m_strTip, Lang(L"MAIN_STC_STATUS_DETECTING_YELT_FAIL"));
        EXPECT_TRUE(Visible(L"UIForm4")) << "the search view";
    }
    // Opened again, the dialog tells why.
    std::string tip;
    RunDialog([&](CYELTConfigDlg& d) {
        tip = Tip(d);
        EXPECT_TRUE(Enabled(d, L"Button113"));
        d.SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(d.Ctrl(L"Button111")), 0);
    });
    EXPECT_EQ(tip, L8(L"MAIN_STC_STATUS_DETECTING_YELT_FAIL"));
    EXPECT_TRUE(dlg->m_YeltConfigDlg.m_strTip.IsEmpty()) << "emptied by the close button";
}

TEST_F(YeltConfigTest, EmptyEntriesClearTheSettingsAndMissingPortIsRefused) {
    OpenRecording("yelt.test", "8544");
    const size_t mark = Log().size();
    // The start-up probe of the name is not what this test is about.
    bridge->SetAppFBYeltDetectFlag(0);
    std::string tip;
    // An address without a port is an error with a tip of its own, different from the one for a
    // port out of range. Nothing is stored and the main window is not told.
    intptr_t result = RunDialog([&](CYELTConfigDlg& d) {
        EXPECT_EQ(Utf8(TextOf(d, L"EditCtrl14")), "yelt.test");
        EXPECT_EQ(Utf8(TextOf(d, L"EditCtrl15")), "8544");
        Enter(d, L"yelt.test", L"");
        Confirm(d);
        tip = Tip(d);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(tip, L8(L"MAIN_STC_YELT_EMPTY_PORT_TIP"));
    EXPECT_EQ(client->GetYeltPort(), "8544");
    EXPECT_THAT(LogSince(mark), Not(HasSubstr("{CMainWindowDlg::OnSaveYeltConfig} ENTER")));

    // Both fields empty is a valid entry that means no server. It is stored without a test, and
    // the dialog ends itself with IDOK, which is why this script does not call EndDialog.
    result = RunDialog([&](CYELTConfigDlg& d) {
        Enter(d, L"", L"");
        Confirm(d);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(client->GetYeltAddress(), "");
    EXPECT_EQ(client->GetYeltPort(), "");
    // Delivers what is still queued for the main window, so that its log line is there for the
    // next check.
    ui::PumpMessages();
    EXPECT_THAT(LogSince(mark), HasSubstr("{CMainWindowDlg::OnSaveYeltConfig} ENTER")) << "the owner is told all the same";
    EXPECT_TRUE(recording.probes.empty());
    EXPECT_TRUE(recording.lookups.empty());

    // The dialog opened with empty settings explains itself.
    RunDialog([&](CYELTConfigDlg& d) {
        tip = Tip(d);
        EXPECT_TRUE(Key(d, ui::WM_KEYDOWN, ui::VK_ESCAPE));
    });
    EXPECT_EQ(tip, L8(L"MAIN_STC_YELT_CONFIG_TIP_DESC"));
}

TEST_F(YeltConfigTest, KeysWhileTestingAndNot) {
    OpenRecording();
    // Not testing: Enter confirms (here the refused port), the window's close request closes.
    std::string tip;
    intptr_t result = RunDialog([&](CYELTConfigDlg& d) {
        // Port 0 makes the effect of Enter visible through the tip without starting a server test,
        // which would change how the later keys are handled.
        Enter(d, L"127.0.0.9", L"0");
        EXPECT_TRUE(Key(d, ui::WM_KEYDOWN, ui::VK_RETURN));
        tip = Tip(d);
        EXPECT_FALSE(Key(d, kWmSysKeyDown, kVkF4)) << "left to the window system";
        d.SendMessage(ui::WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(tip, L8(L"MAIN_STC_YELT_INVALID_PORT_TIP"));
    EXPECT_EQ(result, IDCANCEL);

    // Testing: Alt+F4 and the close request are ignored, Enter is swallowed, Escape closes.
    bool stillOpen = false;
    result = RunDialog([&](CYELTConfigDlg& d) {
        Enter(d, L"127.0.0.9", L"8544");
        Confirm(d);
        // The keys below behave differently only while a test runs; without one, the close request
        // would end the dialog.
        ASSERT_TRUE(d.m_bTesting);
        EXPECT_TRUE(Key(d, kWmSysKeyDown, kVkF4));
        d.SendMessage(ui::WM_CLOSE, 0, 0);
        ui::PumpMessages();
        EXPECT_TRUE(Key(d, ui::WM_KEYDOWN, ui::VK_RETURN));
        ui::PumpMessages();
        // Taken after the ignored keys and before Escape. The null check comes first because a
        // dialog that had closed may no longer have a widget.
        stillOpen = d.GetWidget() != nullptr && d.GetWidget()->isVisible();
        EXPECT_TRUE(Key(d, ui::WM_KEYDOWN, ui::VK_ESCAPE));
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, IDCANCEL);
    // The first dialog's port 0 was refused, so the one look-up is that of Confirm in the second
    // dialog. A second would mean that Enter had started another test.
    EXPECT_EQ(recording.lookups.size(), 1u) << "the swallowed Enter started nothing";
}

TEST_F(YeltConfigTest, AStartUpProbeStillRunningHoldsTheConfirmButton) {
    OpenRecording();
    // Set by hand to imitate a running probe. The stored address is dotted, so no real one is
    // under way that could clear the flag in between.
    bridge->bIsAppFBYeltDetect = 1;
    RunDialog([&](CYELTConfigDlg& d) {
        EXPECT_FALSE(Enabled(d, L"Button113"));
        EXPECT_EQ(Tip(d), L8(L"MAIN_STC_YELT_CONFIGING_TIP"));
        // The probe's answer (or the 12 s time-out) gives the dialog back.
        bridge->bIsAppFBYeltDetect = 0;
        // Sent after the flag is down, so the dialog finds no probe running when it is told to
        // unlock.
        dlg->SendMessage(WM_MAIN_DETECT_SERVER_RESULT, 0, 0);
        EXPECT_TRUE(Enabled(d, L"Button113"));
        EXPECT_EQ(Tip(d), "");
        d.EndDialog(IDCANCEL);
    });
    // These texts are matched character for character, spelling included; changing the logged
    // wording breaks both checks.
    EXPECT_THAT(Log(), HasSubstr("FBYELTDetectFlag is:1;pls wait a minutes "));
    EXPECT_THAT(Log(), HasSubstr("Kill YELT Detect Timer,Becuese Kelto Response Or YELT Detect Timer Trigger "));
}

// ---- Against the projection client and the fake access server

TEST_F(YeltConfigTest, TheServerTestSucceedsOrFailsAgainstTheAccessServer) {
    StartServer();
    // With no stored address there is no start-up probe, so the probe count of zero checked in
    // every round holds from the beginning.
    client->SetYeltAddress("");
    Open();
    const size_t mark = Log().size();
    const std::wstring port = Utf8ToWString(std::to_string(server->port()));
    struct Case {
        const char* name;
        int status;
        bool closedPort;
        // Success means that the server gave a proper answer to the probe code, not that it knows
        // the code. Refusing it with 401 therefore passes, while 423, 500 and a closed port fail.
        bool success;
    } cases[] = {
        {"code unknown", 200, false, true},
        {"code refused", 401, false, true},
        {"code locked", 423, false, false},
        {"server error", 500, false, false},
        {"nobody listening", 200, true, false},
    };
    // Lives to the end of the test, over the whole loop that uses its port.
    const velkaro::testkit::RefusedPort refused;
    const int closed = refused.port();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->setLookupAnswer(c.status, c.status == 200 ? "resultCode=602070001&numRemainingAttempts=4" : "");
        // The server counts over all rounds, so each round expects one more than it found here.
        const int lookups = server->lookups();
        const std::string addressBefore = client->GetYeltAddress();
        const std::string portBefore = client->GetYeltPort();
        // Names the picture of the outcome. The 200 and 401 rounds both give "success" and the
        // closed port gives "failure"; 423 and 500 give an empty name and take no picture.
        const std::string shot = c.closedPort ? "failure" : (c.success ? "success" : "");
        bool done = false;
        bool ok = false;
        const intptr_t result = RunDialog([&](CYELTConfigDlg& d) {
            Enter(d, L"127.0.0.1", c.closedPort ? Utf8ToWString(std::to_string(closed)) : port);
            if (c.status == 200 && !c.closedPort) ui::testing::Screenshot(d, "input");
            Confirm(d);
            if (c.status == 200 && !c.closedPort) ui::testing::Screenshot(d, "testing");
            // The answer comes over a real connection, so the script waits for the test to end.
            // The result is kept and asserted after the dialog has closed, where a time-out shows
            // as false.
            done = Until([&] { return !d.m_bTesting; });
            ok = d.m_bConfigOk;
            EXPECT_TRUE(Enabled(d, L"Button113"));
            EXPECT_TRUE(Enabled(d, L"Button111"));
            EXPECT_EQ(Tip(d), ok ? L8(L"YELT_TIP_DLG_STC_SUCCESS_TIP") : L8(L"YELT_TIP_DLG_STC_FAILURE_TIP"));
            if (!shot.empty()) ui::testing::Screenshot(d, shot);
            // A success closes the dialog after a second by itself.
            if (!ok) d.EndDialog(IDCANCEL);
        });
        ASSERT_TRUE(done);
        EXPECT_EQ(ok, c.success);
        EXPECT_EQ(result, c.success ? IDOK : IDCANCEL);
        // Only a server that answered is kept; a failed test stores nothing.
        if (c.success) {
            EXPECT_EQ(client->GetYeltAddress(), "127.0.0.1");
            EXPECT_EQ(client->GetYeltPort(), WStringToUtf8(port));
        } else {
            // By now the earlier rounds have stored the working server, so the closed-port round
            // also proves that an unreachable port does not replace a good one.
            EXPECT_EQ(client->GetYeltAddress(), addressBefore);
            EXPECT_EQ(client->GetYeltPort(), portBefore);
        }
        // With a closed port no request reaches the fake server, so there is no new look-up to
        // count.
        if (!c.closedPort) {
            ASSERT_EQ(server->lookups(), lookups + 1);
            // The probe code "907384" in Base64.
            EXPECT_THAT(server->requests().back().header("Authorization"), HasSubstr("Basic OTA3Mzg0"));
        }
        EXPECT_FALSE(dlg->m_bIsSearchingCode);
        EXPECT_EQ(server->probes(), 0) << "a dotted address is not probed";
    }
    // The test's look-ups go the way a connect's would not: no connect was started.
    EXPECT_THAT(LogSince(mark), Not(HasSubstr("{CMainWindowDlg::BeginConnectToEndPoint} ENTER")));
}

TEST_F(YeltConfigTest, AHostNameIsProbedAtStartUpAndInTheTest) {
    StartServer();
    UseFakeDns();
    client->SetYeltAddress("yelt.test");
    client->SetYeltPort(std::to_string(server->port()));
    // A refused code still counts as a server that works, so the test in the dialog below
    // succeeds.
    server->setLookupAnswer(401, "");
    // Taken before Open, because the start-up probe is logged while the window opens.
    const size_t mark = Log().size();
    Open();
    EXPECT_THAT(LogSince(mark), HasSubstr("Set bIsAppFBYeltDetect = 1")) << "the start-up probe";
    // Waits for both sides: the server has seen the probe and the client has handled the end of
    // it. Either one alone could hold while the other is still on its way.
    ASSERT_TRUE(Until([&] { return bridge->bIsAppFBYeltDetect == 0 && server->probes() == 1; }));
    EXPECT_EQ(server->probes(), 1);
    EXPECT_EQ(server->lookups(), 0) << "the start-up probe looks nothing up";
    const std::wstring resolved = bridge->m_strYeltAddress;
    EXPECT_EQ(resolved, L"127.0.0.1");
    EXPECT_EQ(client->GetYeltAddress(), "yelt.test");

    bool ok = false;
    RunDialog([&](CYELTConfigDlg& d) {
        // Nothing is typed first: the dialog opens with the stored name and port, and these are
        // what gets tested.
        Confirm(d);
        Until([&] { return !d.m_bTesting; });
        ok = d.m_bConfigOk;
        if (!ok) d.EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(ok);
    // One probe from the start-up and one from the dialog's test. The test does not reuse the
    // address resolved earlier, and only it goes on to a look-up.
    EXPECT_EQ(server->probes(), 2);
    EXPECT_EQ(server->lookups(), 1);
}

// The dialog opens with the keyboard on Save, which Return presses. While the start-up test keeps Save disabled the
// address field has it instead, and a Return there is kept: the save runs once that test has ended.
TEST_F(YeltConfigTest, SaveHasTheKeyboardAndAReturnDuringTheStartUpTestSavesOnceItEnds) {
    OpenRecording();
    bool onSave = false;
    RunDialog([&](CYELTConfigDlg& d) {
        // focusWidget gives the child that holds the focus within this dialog, so the check does
        // not depend on the dialog being the active window.
        onSave = d.GetWidget()->focusWidget() == d.Ctrl(L"Button113")->widget();
        d.EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(onSave);

    // Raised only after the first run, which needs Save enabled to find the focus on it.
    bridge->SetAppFBYeltDetectFlag(1);
    const size_t lookups = recording.lookups.size();
    size_t lookupsWhileWaiting = 0;
    std::string tipWhileWaiting;
    RunDialog([&](CYELTConfigDlg& d) {
        EXPECT_FALSE(Enabled(d, L"Button113"));
        EXPECT_EQ(d.GetWidget()->focusWidget(), d.Ctrl(L"EditCtrl14")->widget()) << "not on the close button";
        Enter(d, L"127.0.0.9", L"8544");
        // TRUE although nothing starts yet: the key is consumed and the wish to save is remembered
        // until the start-up test is over.
        EXPECT_TRUE(Key(d, ui::WM_KEYDOWN, ui::VK_RETURN));
        ui::PumpMessages();
        lookupsWhileWaiting = recording.lookups.size();
        tipWhileWaiting = Tip(d);
        // The start-up test ends.
        bridge->SetAppFBYeltDetectFlag(0);
        dlg->SendMessage(WM_MAIN_DETECT_SERVER_RESULT, 0, 0);
        // The remembered save runs from the message loop, so the check below needs this pump.
        ui::PumpMessages();
        EXPECT_TRUE(d.m_bTesting) << "the save's own test runs";
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(lookupsWhileWaiting, lookups) << "nothing tested while the start-up test waits";
    EXPECT_EQ(tipWhileWaiting, L8(L"MAIN_STC_YELT_CONFIGING_TIP"));
    // Exactly one more: the single Return leads to a single test, with the entries typed while
    // waiting.
    ASSERT_EQ(recording.lookups.size(), lookups + 1);
    EXPECT_STREQ(recording.lookups.back().acServerIp, "127.0.0.9");
    EXPECT_EQ(recording.lookups.back().uiServerPort, 8544u);
}

TEST_F(YeltConfigTest, AStartUpProbeAnsweredLateStartsNoLookUp) {
    StartServer();
    UseFakeDns();
    client->SetYeltAddress("yelt.test");
    client->SetYeltPort(std::to_string(server->port()));
    // Holds the answer back long enough for the time-out sent below to come first.
    server->setProbeDelays({3000});
    Open();
    const size_t mark = Log().size();
    // Without a probe under way the time-out would have nothing to end, and the test would pass
    // without proving anything.
    ASSERT_EQ(bridge->bIsAppFBYeltDetect, 1);
    // The 12 s wait is over before the answer.
    dlg->SendMessage(WM_TIMER, TIMER_YELT_DETECT, 0);
    EXPECT_EQ(bridge->bIsAppFBYeltDetect, 0);
    // The log line shows that the late answer did arrive and was dropped. Checking for zero
    // look-ups before that would prove nothing.
    ASSERT_TRUE(Until([&] { return server->probes() == 1 && LogSince(mark).find("no server test awaits the answer") !=
                                                                  std::string::npos; }));
    // Gives a look-up wrongly started by the answer the chance to show up before the count is
    // checked.
    ui::PumpMessages();
    EXPECT_EQ(server->lookups(), 0);
    EXPECT_FALSE(dlg->m_bIsSearchingCode);
}

TEST_F(YeltConfigTest, TheTipDialogInBothVariants) {
    Open();
    for (bool success : {true, false}) {
        SCOPED_TRACE(success);
        struct Click {
            const wchar_t* button;
            intptr_t result;
        } clicks[] = {{L"Button114", IDCANCEL}, {success ? L"Button116" : L"Button115", IDOK}};
        // Each variant runs twice, because a press ends the dialog. Button114 cancels in both,
        // while the confirming button is Button116 after a success and Button115 after a failure.
        for (const Click& k : clicks) {
            CYeltTipDlg& tip = dlg->m_yeltTipDlg;
            // Set before DoModal, as the script already finds the controls of the chosen variant
            // on view.
            tip.m_bSuccess = success;
            ui::testing::SetResponder("CYeltTipDlg", [&](CDialog& d) {
                auto& t = static_cast<CYeltTipDlg&>(d);
                EXPECT_EQ(Shown(t, L"Static152"), success);
                EXPECT_EQ(Shown(t, L"Static151"), !success);
                EXPECT_EQ(Shown(t, L"Button116"), success);
                EXPECT_EQ(Shown(t, L"Button115"), !success);
                EXPECT_EQ(Shown(t, L"Button117"), !success);
                EXPECT_EQ(Utf8(TextOf(t, L"Static153")),
                          L8(success ? L"YELT_TIP_DLG_STC_SUCCESS_TIP" : L"YELT_TIP_DLG_STC_FAILURE_TIP"));
                EXPECT_EQ(Utf8(TextOf(t, L"Static154")), L8(success ? L"YELT_TIP_DLG_STC_TIP_SUCCESS_DESC"
                                                                     : L"YELT_TIP_DLG_STC_TIP_FAILURE_DESC"));
                ui::testing::Screenshot(t, success ? "success" : "failure");
                t.SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(t.Ctrl(k.button)), 0);
            });
            EXPECT_EQ(tip.DoModal(), k.result);
        }
    }
    // The loop ended with the failure variant, so m_bSuccess is still false here and Button117,
    // which only that variant shows, is on view. Reversing the order of the loop would break this
    // last part.
    ui::testing::SetResponder("CYeltTipDlg", [](CDialog& d) {
        auto& t = static_cast<CYeltTipDlg&>(d);
        t.SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(t.Ctrl(L"Button117")), 0);
    });
    EXPECT_EQ(dlg->m_yeltTipDlg.DoModal(), IDCANCEL) << "the failure variant's cancel";
}

}  // namespace
