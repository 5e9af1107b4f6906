// Connecting and verification: the connect dialog on its own, the main window's connect, terminal
// information and verify results posted directly for every status, and the whole road through the real
// service component and projection client to the fake terminal on loopback.
#include <algorithm>
#include <dlfcn.h>

#include <chrono>
#include <iostream>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plumet/Profile.h"
#include "plumet/ServiceModel.h"

#include "MainWindowDlg.h"
#include "Presence.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/commonlog/CommonLog.h"
#include "dialog_fixture.h"
#include "main_window_fixture.h"
#include "kelto_msg.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/fake_terminal_https.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"
#include "velkaro_ui/system.h"
#include "velkaro_ui/view.h"

#include <QWidget>

using ::testing::HasSubstr;
using ::testing::Not;
using uc::model::VKClient;
using velkaro_win_test::OpenSkin;
using velkaro_win_test::ProgramDir;
using velkaro_win_test::ReadAll;
using velkaro_win_test::Lang;
using velkaro_win_test::MainWindowTest;
using velkaro_win_test::Utf8;

namespace {

// The search goes on one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". Tests count log entries with it, often comparing with a count taken earlier
// because the log grows through the whole test.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// False for a control that does not exist as well as for a hidden one, so a negative check also
// passes on a wrong name. It asks for the control's own hidden flag; a control that is not hidden
// itself counts as shown even inside a hidden form.
bool Shown(CSkinDialog& d, const wchar_t* name) {
    CtrlBase* c = d.Ctrl(name);
    return c && !c->widget()->isHidden();
}

// Types into the dialog's edit and lets the edit-change message arrive.
void TypeInput(CSarvoConnecttingDlg& d, const std::wstring& text) {
    // The edit is cleared first, and for an empty text that is all that happens. Without the pump
    // at the end, the confirm button would still have the state that belongs to the earlier text.
    d.Ctrl(L"EditCtrl4")->ClearText();
    if (!text.empty()) d.Ctrl(L"EditCtrl4")->SetText(text.c_str());
    ui::PumpMessages();
}

// Hands the key straight to the dialog's message filter, so the result does not depend on which
// control has the focus.
void Key(CSarvoConnecttingDlg& d, WPARAM vk) {
    MSG msg{d.GetSafeHwnd(), ui::WM_KEYDOWN, vk, 0};
    d.PreTranslateMessage(&msg);
}

// The main window with the real client, skin and English pack, in this test's own program folder and home.
class ConnectTest : public MainWindowTest {
protected:
    // Responders go first: they hold references to this fixture and to locals of the finished
    // test, which must not be used while the window closes. The code page is put back here so that
    // this also happens when a test stops early.
    void TearDown() override {
        ui::testing::ClearResponders();
        ui::SetAnsiCodePage(0);
        MainWindowTest::TearDown();
    }
    // The dialog is a member of the main window, so this works only after Open(). It is the same
    // object at every showing, and fields set for one showing can last into the next.
    CSarvoConnecttingDlg& Pwd() { return dlg->m_SarvoPassWordDlg; }
    bool Visible(const wchar_t* key) { return Shown(*dlg, key); }
    // Runs responder on each showing of the connect dialog; it must end the dialog.
    void OnDialog(std::function<void(CSarvoConnecttingDlg&)> responder) {
        // The responder is copied into the stored function, but what it captures by reference is
        // not. A test's locals must therefore live until its last showing.
        ui::testing::SetResponder("CSarvoConnecttingDlg", [responder](CDialog& d) {
            responder(static_cast<CSarvoConnecttingDlg&>(d));
        });
    }
    // Counts the warnings and remembers the last text.
    void CountWarnings() {
        // Ending the dialog at once lets the code that raised the warning go on.
        ui::testing::SetResponder("CSarvoWarningDlg", [this](CDialog& d) {
            ++warnings;
            d.EndDialog(IDOK);
        });
    }
    // Tests call this before Open(), so that the window finds the record when it starts.
    void AddRecord(const std::string& address, const std::string& name) {
        uc::model::Record record;
        record.ipAddress = address;
        record.deviceName = name;
        ASSERT_TRUE(client->recordMgr->AddRecord(record));
    }
    std::string RecordName(const std::string& address) {
        uc::model::Record record;
        return client->recordMgr->GetRecordByAddress(address, record) ? record.deviceName : "<none>";
    }

    // Never set back within a test, so checks compare it with a running total.
    int warnings = 0;
};

// ---- The connect dialog

struct TipCase {
    // The first fields are put into the dialog before it opens, the rest is what it must show.
    // Title and label are keys of the language pack, while the tip is the finished text.
    const char* name;
    bool tipShow;
    int errorType;
    int retryCount;
    const wchar_t* title;
    std::wstring tip;
    const wchar_t* label;
    bool masked;
    // The error area is UIForm31 and the normal area UIForm30. Code mode shows neither.
    bool errorArea;
    bool normalArea;
};

// Each case fills the dialog's fields, opens it and checks the texts from inside the responder
// while the dialog is up. The second part repeats this for the layout with and without a device
// name.
TEST_F(ConnectTest, DialogTipsFollowModeAndCount) {
    Open();
    // The attempts left are named only for a usable count: 1, 2 and 4 appear in the text, while 0,
    // 255 and 2^32-1 (which is -1 as an int) give the text without a number. Type 3 means wrong
    // and 36 the code; 23 and also 7 get the expired text. Without the tip flag the plain prompt
    // appears, whatever the count says.
    const std::vector<TipCase> cases = {
        {"plain", false, 3, 2, L"MAIN_STC_DIALOG_STATUS_NORMAL", Lang(L"MAIN_STC_PASSWORD_TIP").str(),
         L"MAIN_STC_PASSWORD", true, false, true},
        {"wrong, no count", true, 3, 0, L"MAIN_STC_DIALOG_STATUS_ABNORMAL", Lang(L"MAIN_STC_PASSWORD_WRONG_TIP").str(),
         L"MAIN_STC_PASSWORD", true, true, false},
        {"wrong, 255", true, 3, 255, L"MAIN_STC_DIALOG_STATUS_ABNORMAL", Lang(L"MAIN_STC_PASSWORD_WRONG_TIP").str(),
         L"MAIN_STC_PASSWORD", true, true, false},
        {"wrong, 2 left", true, 3, 2, L"MAIN_STC_DIALOG_STATUS_ABNORMAL", L"Incorrect password. Attempts left: 2.",
         L"MAIN_STC_PASSWORD", true, true, false},
        // 2^32-1 attempts as the main window stores it.
        {"wrong, 2^32-1", true, 3, static_cast<int>(UINT32_MAX), L"MAIN_STC_DIALOG_STATUS_ABNORMAL",
         Lang(L"MAIN_STC_PASSWORD_WRONG_TIP").str(), L"MAIN_STC_PASSWORD", true, true, false},
        {"expired, 1 left", true, 23, 1, L"MAIN_STC_DIALOG_STATUS_ABNORMAL", L"The password has expired. Attempts left: 1.",
         L"MAIN_STC_PASSWORD", true, true, false},
        {"expired, 255", true, 23, 255, L"MAIN_STC_DIALOG_STATUS_ABNORMAL", Lang(L"MAIN_STC_ERROR_PASSWORD_EXPIRE").str(),
         L"MAIN_STC_PASSWORD", true, true, false},
        {"other mode as expired", true, 7, 4, L"MAIN_STC_DIALOG_STATUS_ABNORMAL",
         L"The password has expired. Attempts left: 4.", L"MAIN_STC_PASSWORD", true, true, false},
        {"code", true, 36, 2, L"MAIN_STC_DIALOG_STATUS_NORMAL", L"", L"MAIN_STC_PROJECTIONCODE", false, false, false},
    };
    for (const TipCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pwd().m_bTipShow = c.tipShow;
        Pwd().m_nErrorType = c.errorType;
        Pwd().m_nRetryCount = c.retryCount;
        Pwd().m_strDeviceAddress = L"Board Room";
        Pwd().m_strDeviceIP = L"127.0.0.9";
        // The checks run only inside the responder. If the dialog never opened they would be
        // skipped unnoticed, so the flag is tested after DoModal.
        bool seen = false;
        OnDialog([&](CSarvoConnecttingDlg& d) {
            seen = true;
            EXPECT_FALSE(d.m_bTipShow) << "shown once";
            EXPECT_EQ(velkaro_win_test::TextOf(d, L"Static11"), Lang(c.title));
            EXPECT_EQ(velkaro_win_test::TextOf(d, L"Static22").str(), c.tip);
            EXPECT_EQ(velkaro_win_test::TextOf(d, L"Static19"), Lang(c.label));
            EXPECT_EQ(velkaro_win_test::TextOf(d, L"Static20"), L"Board Room");
            EXPECT_EQ(velkaro_win_test::TextOf(d, L"Static21"), L"127.0.0.9");
            EXPECT_EQ(Shown(d, L"UIForm31"), c.errorArea);
            EXPECT_EQ(Shown(d, L"UIForm30"), c.normalArea);
            // Checked before anything is typed: an empty edit leaves the confirm button disabled.
            EXPECT_FALSE(d.Ctrl(L"Button20")->IsEnabled());
            TypeInput(d, L"x");
            std::string shot;
            if (std::string(c.name) == "plain") shot = "password";
            if (std::string(c.name) == "wrong, 2 left") shot = "retry-tip";
            if (std::string(c.name) == "expired, 1 left") shot = "expired";
            if (std::string(c.name) == "code") shot = "code-mode";
            if (!shot.empty()) ui::testing::Screenshot(d, shot);
            d.EndDialog(IDCANCEL);
        });
        Pwd().DoModal();
        EXPECT_TRUE(seen);
        EXPECT_FALSE(Pwd().m_bTipShow);
    }
    // A name the terminal did not give: the compact layout without the address row.
    for (const wchar_t* name : {L"", L"Unknown", L"Board Room"}) {
        SCOPED_TRACE(Utf8(name));
        const bool compact = CString(name) != L"Board Room";
        Pwd().m_strDeviceAddress = name;
        OnDialog([&](CSarvoConnecttingDlg& d) {
            EXPECT_EQ(Shown(d, L"Static17"), !compact);
            EXPECT_EQ(Shown(d, L"Static20"), !compact);
            // Without the address row everything below it moves up by 30: the label from 80 to 50,
            // the button from 205 to 175 and the dialog height from 263 to 233. The width does not
            // change.
            EXPECT_EQ(d.Ctrl(L"Static18")->widget()->y(), compact ? 50 : 80);
            EXPECT_EQ(d.Ctrl(L"Button20")->widget()->y(), compact ? 175 : 205);
            EXPECT_EQ(d.GetWidget()->height(), compact ? 233 : 263);
            EXPECT_EQ(d.GetWidget()->width(), 360);
            if (compact && CString(name).IsEmpty()) ui::testing::Screenshot(d, "compact");
            d.EndDialog(IDCANCEL);
        });
        Pwd().DoModal();
    }
    EXPECT_THAT(Log(), HasSubstr("{CSarvoConnecttingDlg::OnSMReloadSkin}  m_bIsConnectByEditBtn = 0"));
}

// What the dialog hands on as the password, and when it lets the user confirm at all. The main window
// has no bridge here, so the bridge keeps what it was given instead of sending it.
TEST_F(ConnectTest, DialogPasswordsAreHandedOnAsTyped) {
    Open();
    dlg->SetPresence(nullptr);
    Pwd().SetPresence(bridge.get());
    // An empty handed text means that the password must arrive exactly as typed; it is filled in
    // only where the edit cuts the text.
    struct Case {
        const char* name;
        std::wstring typed;
        bool enabled;
        std::wstring handed;  // what the terminal is sent: as typed unless said
    };
    // The limit counts UTF-8 bytes, not characters. Thirty letters of two bytes make 60, so only
    // four of the five plain letters fit, although the whole text has just 35 characters. Blanks
    // alone are refused, but blanks around a password stay, and so do dashes, which only code mode
    // removes.
    const std::vector<Case> cases = {
        {"0 characters", L"", false, {}},
        {"blanks only", L"    ", false, {}},
        {"1 character", L"a", true, {}},
        {"64 characters", std::wstring(64, L'p'), true, {}},
        // The terminal takes 64 bytes: the box keeps no more.
        {"65 characters", std::wstring(65, L'q'), true, std::wstring(64, L'q')},
        {"300 characters", std::wstring(300, L'r'), true, std::wstring(64, L'r')},
        // 30 characters of two bytes and five of one in UTF-8: what fits in 64 bytes.
        {"65 bytes", std::wstring(30, L'\u0436') + L"abcde", true, std::wstring(30, L'\u0436') + L"abcd"},
        {"blanks kept", L"  pass word  ", true, {}},
        {"non-ASCII", L"пароль-密码", true, {}},
        {"dashes kept", L"--", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An old value in the bridge shows both outcomes: confirming has to replace it and
        // cancelling has to empty it.
        bridge->m_strTempKey = L"stale";
        dlg->m_nCurStatus = SARVO_STATUS_VERIFYING;
        // Opens the dialog as an expired-password retry, so that the checks below can see the
        // error type go back to 3 and the tip flag be cleared.
        Pwd().m_bTipShow = true;
        Pwd().m_nErrorType = 23;
        intptr_t result = 0;
        OnDialog([&](CSarvoConnecttingDlg& d) {
            TypeInput(d, c.typed);
            EXPECT_EQ(d.Ctrl(L"Button20")->IsEnabled(), c.enabled);
            // Return is pressed even when the button is disabled, because the keyboard must follow
            // the same rule as the button.
            Key(d, ui::VK_RETURN);
            if (!c.enabled) {
                // Swallowed: the dialog is still up.
                EXPECT_TRUE(d.IsModalRunning());
                // A refused Return leaves the dialog open, so Escape is needed for DoModal to
                // return.
                Key(d, ui::VK_ESCAPE);
            }
        });
        result = Pwd().DoModal();
        if (c.enabled) {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(bridge->m_strTempKey.str(), c.handed.empty() ? c.typed : c.handed);
            EXPECT_EQ(Pwd().m_nErrorType, 3);
            // The password must not stay in the dialog object, which lives on for the next
            // showing.
            EXPECT_TRUE(Pwd().m_strInput.IsEmpty());
        } else {
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_TRUE(bridge->m_strTempKey.IsEmpty()) << "closing drops the pending password";
            // The dialog set 3, the cancel it sent then asked for the disconnect.
            EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_CANCELING);
        }
        EXPECT_FALSE(Pwd().m_bTipShow);
    }
    // The start button by a real click.
    OnDialog([&](CSarvoConnecttingDlg& d) {
        ASSERT_TRUE(ui::testing::Type(d, L"EditCtrl4", L"k7Q"));
        // The change message has to arrive before the click, since the button is enabled only by
        // it.
        ui::PumpMessages();
        ASSERT_TRUE(ui::testing::Click(d, L"Button20"));
    });
    EXPECT_EQ(Pwd().DoModal(), IDOK);
    EXPECT_EQ(bridge->m_strTempKey, L"k7Q");
    const std::string log = Log();
    // Checked after all cases, and only for passwords distinctive enough to search for; a single
    // "a" or "--" would turn up in ordinary log text.
    EXPECT_THAT(log, Not(HasSubstr("k7Q")));
    EXPECT_THAT(log, Not(HasSubstr(std::string(64, 'p'))));
    EXPECT_THAT(log, Not(HasSubstr("pass word")));
}

TEST_F(ConnectTest, DialogCloseCancelsAndCodeModeHandsTheCodeOn) {
    Open();
    CountWarnings();
    // Close by the button and by Escape: status 3, values emptied, the cancel sent.
    for (WPARAM how : {WPARAM(0), ui::VK_ESCAPE}) {
        SCOPED_TRACE(how);
        // Status, names and password are filled in first, so that the checks after closing show
        // them changed or emptied by the close and not empty from the start.
        dlg->m_nCurStatus = SARVO_STATUS_CONNECTING;
        bridge->m_strTempKey = L"secret";
        Pwd().m_strDeviceAddress = L"Room";
        Pwd().m_strDeviceIP = L"127.0.0.9";
        // The log keeps the entries of the earlier round, so each round expects one more than it
        // found.
        const size_t cancels = Count(Log(), "{CMainWindowDlg::OnCancelConnect} ENTER");
        OnDialog([&](CSarvoConnecttingDlg& d) {
            if (how == 0) {
                // Stands in for a mouse click: the message carries the pointer of the clicked
                // control.
                d.SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(d.Ctrl(L"Button9")), 0);
            } else {
                Key(d, how);
            }
        });
        EXPECT_EQ(Pwd().DoModal(), IDCANCEL);
        EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_CANCELING);
        EXPECT_TRUE(Pwd().m_strDeviceAddress.IsEmpty());
        EXPECT_TRUE(Pwd().m_strDeviceIP.IsEmpty());
        EXPECT_TRUE(bridge->m_strTempKey.IsEmpty());
        EXPECT_EQ(Count(Log(), "{CMainWindowDlg::OnCancelConnect} ENTER"), cancels + 1);
    }
    // Code mode: dashes removed and the code connected by the ordinary road (no access server here).
    Pwd().m_bTipShow = true;
    // The type alone is not enough for code mode; the tip flag set above has to be on as well, or
    // the plain password prompt would open.
    Pwd().m_nErrorType = 36;
    OnDialog([&](CSarvoConnecttingDlg& d) {
        // Echo mode 0 is QLineEdit::Normal, so the code can be read while it is typed.
        EXPECT_FALSE(d.Ctrl(L"EditCtrl4")->widget()->property("echoMode").toInt() != 0) << "no masking";
        // Dashes only: the warning, the dialog stays with a cleared edit.
        TypeInput(d, L"---");
        Key(d, ui::VK_RETURN);
        // Exactly one also shows that neither of the two closings above raised a warning.
        EXPECT_EQ(warnings, 1);
        EXPECT_TRUE(d.IsModalRunning());
        EXPECT_TRUE(d.Ctrl(L"EditCtrl4")->GetText().IsEmpty());
        // All dashes go, doubled ones too: "12-34--56" becomes "123456", which the main window
        // then takes as its last input and address.
        TypeInput(d, L"12-34--56");
        Key(d, ui::VK_RETURN);
    });
    EXPECT_EQ(Pwd().DoModal(), IDOK);
    EXPECT_EQ(dlg->m_strLastInput, L"123456");
    EXPECT_EQ(dlg->m_curTerminal.strAddress, "123456");
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_CONNECTING);
    EXPECT_EQ(Pwd().m_nErrorType, 36) << "the code road does not reset the mode";
    const std::string log = Log();
    // The entry shows that the code reached the connect step, with stars in its place. The digits
    // must not occur anywhere else in the log either.
    EXPECT_THAT(log, HasSubstr("{CPresence::SetConnectInfo} IP :******"));
    EXPECT_THAT(log, Not(HasSubstr("123456")));
}

// ---- The main window's flows, driven by the messages

TEST_F(ConnectTest, TypedInputIsCheckedNamedAndNeverLoggedAsACode) {
    // Goes through the address box for refused and accepted inputs, then through a row of the
    // device list. Both end on the connecting page.
    AddRecord("127.0.0.61", "Library");
    Open();
    // No bridge: the inputs are not connected to (one connect after another, none cancelled, would
    // leave the client several connects at once); the road tests connect.
    dlg->SetPresence(nullptr);
    CountWarnings();
    struct Case {
        std::wstring typed;
        // Dashes are removed before the check, so "----" is as empty as no input, while "12-34-56"
        // goes on as "123456".
        std::wstring handedOn;  // empty: refused
        std::string name;
    };
    const std::vector<Case> cases = {
        {L"", L"", ""},
        {L"----", L"", ""},
        {L"12-34-56", L"123456", ""},
        {L"127.0.0.61", L"127.0.0.61", "Library"},
        {L"127.0.0.62", L"127.0.0.62", ""},
    };
    int refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(WStringToUtf8(c.typed));
        // An accepted input leaves the status at connecting, so each case starts again from free.
        // The "before" text makes it visible that a refused input does not touch the last one.
        dlg->m_nCurStatus = SARVO_STATUS_FREE;
        dlg->m_strLastInput = L"before";
        dlg->Ctrl(L"IPEditText")->SetText(c.typed.c_str());
        dlg->SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(dlg->Ctrl(L"Button31")), 0);
        if (c.handedOn.empty()) {
            // Compared with a running total, so a warning raised by an accepted input would show
            // up at the next refused one.
            EXPECT_EQ(warnings, ++refused);
            EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_FREE);
            EXPECT_EQ(dlg->m_strLastInput, L"before");
            EXPECT_TRUE(Visible(L"UIForm4"));
            continue;
        }
        EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_CONNECTING);
        EXPECT_EQ(dlg->m_strLastInput, c.handedOn);
        EXPECT_TRUE(Pwd().m_bInputFromBox);
        EXPECT_EQ(dlg->m_curTerminal.strName, c.name);
        EXPECT_FALSE(Visible(L"UIForm4") || Visible(L"UIForm40") || Visible(L"UIForm5"));
        EXPECT_TRUE(Visible(L"ConnectingForm") && Visible(L"cancel"));
        EXPECT_FALSE(Visible(L"Button6") || Visible(L"Button4") || Visible(L"Button5"));
        EXPECT_EQ(Visible(L"ConnectingForm.Static67"), !c.name.empty());
        EXPECT_EQ(Utf8(dlg->Ctrl(L"ConnectingForm.Static69")->GetText()), WStringToUtf8(dlg->m_strRealIP));
        EXPECT_EQ(dlg->Ctrl(L"TitleName")->GetText(), Lang(L"MAIN_STC_TITLE_CONNECTING"));
        EXPECT_TRUE(dlg->Ctrl(L"Animate8")->IsAnimating());
        if (c.name == "Library") ui::testing::Screenshot(*dlg, "connecting");
    }
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("SearchProjectionCode failed, BeginConnectToEndPoint in old way"));
    EXPECT_THAT(log, Not(HasSubstr("123456")));
    // A device row: copied, not freed (the panel keeps it).
    TerminalItem row{"key", "uri", "127.0.0.63", "Hall", 4, 5};
    dlg->SendMessage(WM_MAIN_DEVICE_ACTIVATED, reinterpret_cast<WPARAM>(&row), 0);
    EXPECT_EQ(dlg->m_curTerminal.strKey, "key");
    EXPECT_EQ(dlg->m_curTerminal.nValue2, 5);
    EXPECT_EQ(dlg->m_strLastInput, L"127.0.0.63");
    EXPECT_EQ(dlg->Ctrl(L"ConnectingForm.Static67")->GetText(), L"Hall");
    EXPECT_FALSE(Pwd().m_bLastVerifyWrong);
    ui::testing::Screenshot(*dlg, "connecting-row");
    // A message without a row is ignored.
    EXPECT_EQ(dlg->SendMessage(WM_MAIN_DEVICE_ACTIVATED, 0, 0), 0);
}

// Posts the connect answer in each starting status, and checks the status after it, how many
// password dialogs opened and whether the failure page is shown.
TEST_F(ConnectTest, ConnectResultsByStatus) {
    Open();
    int dialogs = 0;
    OnDialog([&](CSarvoConnecttingDlg& d) {
        ++dialogs;
        // Ending the dialog directly skips its own cancel handling, so the status expected after
        // these cases is verifying and not canceling.
        d.EndDialog(IDCANCEL);
    });
    struct Case {
        int32_t status;
        int32_t error;
        int32_t verifyMode;
        int32_t after;
        int dialogs;
        bool failed;
    };
    // Only connecting and verifying react to the answer; in the other statuses a success and a
    // failure both leave everything as it was. A success moves to verifying and opens the dialog,
    // except in verify mode 1, where no password is asked at this point. Any error tested, known
    // or not, returns to free with the failure page.
    const Case cases[] = {
        {SARVO_STATUS_FREE, 0, 2, SARVO_STATUS_FREE, 0, false},
        {SARVO_STATUS_CONNECT, 0, 2, SARVO_STATUS_CONNECT, 0, false},
        {SARVO_STATUS_CANCELING, 1, 2, SARVO_STATUS_CANCELING, 0, false},
        {SARVO_STATUS_DISCONNECTING, 0, 2, SARVO_STATUS_DISCONNECTING, 0, false},
        {SARVO_STATUS_SEND, 0, 2, SARVO_STATUS_SEND, 0, false},
        {SARVO_STATUS_SENDING, 1, 2, SARVO_STATUS_SENDING, 0, false},
        {SARVO_STATUS_STOPPING, 0, 2, SARVO_STATUS_STOPPING, 0, false},
        {SARVO_STATUS_CONNECTING, 0, 2, SARVO_STATUS_VERIFYING, 1, false},
        {SARVO_STATUS_VERIFYING, 0, 2, SARVO_STATUS_VERIFYING, 1, false},
        {SARVO_STATUS_CONNECTING, 0, 1, SARVO_STATUS_VERIFYING, 0, false},
        {SARVO_STATUS_CONNECTING, 1, 2, SARVO_STATUS_FREE, 0, true},
        {SARVO_STATUS_VERIFYING, 17, 2, SARVO_STATUS_FREE, 0, true},
        {SARVO_STATUS_CONNECTING, 99999, 2, SARVO_STATUS_FREE, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "status " << c.status << ", error " << c.error << ", mode " << c.verifyMode);
        dlg->m_nCurStatus = c.status;
        dlg->m_verifyMode = c.verifyMode;
        // Set to the opposite of what a success must leave, so that the check below sees the
        // change. The failure page is hidden for the same reason.
        dlg->m_bConnectCodeStyle = true;
        dlg->Ctrl(L"UIForm38")->ShowControl(false);
        dialogs = 0;
        dlg->PostMessage(WM_MAIN_CONNECT_RSP, static_cast<WPARAM>(c.error), 0);
        // The posted message is handled in here, and so is the modal dialog it opens; both are
        // over when this returns.
        ui::PumpMessages();
        // The dialog's close sets status 3 itself.
        EXPECT_EQ(dlg->m_nCurStatus, c.after);
        EXPECT_EQ(dialogs, c.dialogs);
        EXPECT_EQ(Visible(L"UIForm38"), c.failed);
        if (c.after == SARVO_STATUS_VERIFYING && c.error == 0) {
            EXPECT_FALSE(dlg->m_bConnectCodeStyle);
        }
    }
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("m_nCurStatus = 5 is not SARVO_STATUS_CONNECTING"));
    EXPECT_THAT(log, HasSubstr("current mode is projection code not show the input password dlg, m_verifyMode = 1"));
    EXPECT_THAT(log, HasSubstr("show_error_mode =1, error_code = 17"));
    EXPECT_THAT(log, HasSubstr("retryCount = 255"));
    // The code-mode dialog goes back to password mode for a new connection.
    dlg->m_nCurStatus = SARVO_STATUS_CONNECTING;
    dlg->m_verifyMode = 2;
    Pwd().m_nErrorMode = 36;
    OnDialog([&](CSarvoConnecttingDlg& d) {
        EXPECT_EQ(d.m_nErrorType, 3);
        d.EndDialog(IDCANCEL);
    });
    dlg->SendMessage(WM_MAIN_CONNECT_RSP, 0, 0);
    EXPECT_THAT(Log(), HasSubstr("not VK_ERROR_NO_PASSWORD_IN_FORBIDDEN"));
    // The connected-style notice in any status.
    for (int32_t status : {SARVO_STATUS_FREE, SARVO_STATUS_SEND}) {
        dlg->m_nCurStatus = status;
        // Cleared before each round, so the notice itself must be what sets it.
        dlg->m_bConnectCodeStyle = false;
        dlg->SendMessage(WM_MAIN_CONNECTED_STYLE_RSP, 0, 0);
        EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_VERIFYING);
        EXPECT_TRUE(dlg->m_bConnectCodeStyle);
    }
}

TEST_F(ConnectTest, TerminalInformationNamesTheTerminalAndItsRecord) {
    AddRecord("127.0.0.64", "Old name");
    Open();
    dlg->m_curTerminal.strAddress = "127.0.0.64";
    // Hidden first, so that the check below proves the handler shows the name.
    dlg->Ctrl(L"ConnectingForm.Static67")->ShowControl(false);
    dlg->Ctrl(L"ConnectingForm.Static66")->ShowControl(false);
    // Allocated on the heap because the message is only posted. After the post the test neither
    // deletes nor reads it.
    auto* info = new uc::model::ConnectionInfo;
    info->solutionVersion = "3.0";
    info->devName = "New name";
    info->verifyMode = 1;
    dlg->PostMessage(WM_MAIN_TERMINAL_INFO_RESULT, reinterpret_cast<WPARAM>(info), 0);
    ui::PumpMessages();
    EXPECT_EQ(dlg->m_strSolutionVersion, "3.0");
    EXPECT_EQ(dlg->m_verifyMode, 1);
    EXPECT_EQ(Pwd().m_strDeviceName, L"New name");
    EXPECT_EQ(dlg->m_curTerminal.strName, "New name");
    EXPECT_EQ(dlg->Ctrl(L"ConnectingForm.Static67")->GetText(), L"New name");
    EXPECT_FALSE(dlg->Ctrl(L"ConnectingForm.Static67")->widget()->isHidden());
    // The record is found by the address of the current terminal, and the name it was stored with
    // is replaced.
    EXPECT_EQ(RecordName("127.0.0.64"), "New name");
    // No name: the shown one stays; a null record is ignored.
    info = new uc::model::ConnectionInfo;
    info->solutionVersion = "2.0";
    dlg->PostMessage(WM_MAIN_TERMINAL_INFO_RESULT, reinterpret_cast<WPARAM>(info), 0);
    dlg->PostMessage(WM_MAIN_TERMINAL_INFO_RESULT, 0, 0);
    ui::PumpMessages();
    EXPECT_EQ(dlg->m_strSolutionVersion, "2.0");
    // Read from a fresh object and not written as a number, so the test follows the default if
    // that changes.
    const auto defaultMode = static_cast<int32_t>(uc::model::ConnectionInfo{}.verifyMode);
    EXPECT_EQ(dlg->m_verifyMode, defaultMode);
    EXPECT_EQ(dlg->m_curTerminal.strName, "New name");
    // The entry names the kept name and not the empty one that came, so the name is settled before
    // it is logged.
    EXPECT_THAT(Log(), HasSubstr("solutionVersion = 2.0, devName = New name, verifyMode = " + std::to_string(defaultMode)));
}

// Posts the verify answer with all the state it depends on set by hand, then checks status, page,
// stored record and password. A wrong password outside code style is missing from the table
// because it starts a reconnect, which the tests with the fake terminal cover.
TEST_F(ConnectTest, VerifyResultsByStatusAndError) {
    Open();
    struct Case {
        const char* name;
        int32_t status;
        int32_t error;
        uint32_t left;
        bool codeStyle;
        bool byCode;
        // What the user entered, an address or a code. It is also the key under which a record
        // would be stored.
        std::wstring input;
        int32_t after;
        bool connectedView;
        bool failedView;
        std::string record;  // the record stored, "" none
    };
    // Errors 0, 2000 and 2001 all count as success. The record depends on how the user came in: an
    // address is stored in password style but not in code style, and a typed code is stored under
    // the code, as "48213" is, but not when it is the single character "7". In code style, errors
    // 3 and 23 go to the failure page like any other error.
    const std::vector<Case> cases = {
        {"outside verifying", SARVO_STATUS_CONNECTING, 0, 0, false, false, L"127.0.0.71", SARVO_STATUS_CONNECTING,
         false, false, ""},
        {"after cancel", SARVO_STATUS_CANCELING, 3, 2, false, false, L"127.0.0.71", SARVO_STATUS_CANCELING, false, false,
         ""},
        {"0", SARVO_STATUS_VERIFYING, 0, 0, false, false, L"127.0.0.72", SARVO_STATUS_CONNECT, true, false, "127.0.0.72"},
        {"2000", SARVO_STATUS_VERIFYING, 2000, 0, false, false, L"127.0.0.73", SARVO_STATUS_CONNECT, true, false,
         "127.0.0.73"},
        {"2001", SARVO_STATUS_VERIFYING, 2001, 0, false, false, L"127.0.0.74", SARVO_STATUS_CONNECT, true, false,
         "127.0.0.74"},
        {"code style, no typed code", SARVO_STATUS_VERIFYING, 0, 0, true, false, L"127.0.0.75", SARVO_STATUS_CONNECT,
         true, false, ""},
        {"typed code", SARVO_STATUS_VERIFYING, 0, 0, true, true, L"48213", SARVO_STATUS_CONNECT, true, false, "48213"},
        {"typed code of 1", SARVO_STATUS_VERIFYING, 0, 0, false, true, L"7", SARVO_STATUS_CONNECT, true, false, ""},
        {"wrong, code style", SARVO_STATUS_VERIFYING, 3, 2, true, false, L"127.0.0.76", SARVO_STATUS_FREE, false, true,
         ""},
        {"expired, code style", SARVO_STATUS_VERIFYING, 23, 1, true, false, L"127.0.0.76", SARVO_STATUS_FREE, false,
         true, ""},
        {"17", SARVO_STATUS_VERIFYING, 17, 0, false, false, L"127.0.0.77", SARVO_STATUS_FREE, false, true, ""},
        {"unknown", SARVO_STATUS_VERIFYING, 123456, UINT32_MAX, false, false, L"127.0.0.77", SARVO_STATUS_FREE, false,
         true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every field is set again for each case, because a success or a failure changes several
        // of them and the next case would inherit that.
        dlg->m_nCurStatus = c.status;
        dlg->m_bConnectCodeStyle = c.codeStyle;
        dlg->m_bConnectByCode = c.byCode;
        dlg->m_curTerminal.strAddress = WStringToUtf8(c.input);
        dlg->m_curTerminal.strName = "Room";
        Pwd().m_strAddress = c.input;
        Pwd().m_strDeviceName = L"Room";
        // Starts as true so that the failure cases can show it being cleared.
        Pwd().m_bLastVerifyWrong = true;
        bridge->m_strTempKey = L"key";
        dlg->Ctrl(L"UIForm9")->ShowControl(false);
        dlg->Ctrl(L"UIForm38")->ShowControl(false);
        // The first parameter carries the error and the second the attempts left. UINT32_MAX,
        // meaning no count, is expected in the log as 255.
        dlg->PostMessage(WM_MAIN_VERIFY_RSP, static_cast<WPARAM>(c.error), static_cast<LPARAM>(c.left));
        ui::PumpMessages();
        EXPECT_EQ(dlg->m_nCurStatus, c.after);
        EXPECT_EQ(Visible(L"UIForm9"), c.connectedView);
        EXPECT_EQ(Visible(L"UIForm38"), c.failedView);
        if (!c.record.empty()) {
            EXPECT_EQ(RecordName(c.record), "Room");
            // The password is no longer needed once the terminal has accepted it.
            EXPECT_TRUE(bridge->m_strTempKey.IsEmpty());
            ASSERT_FALSE(dlg->m_vecRecords.empty());
            // The record just stored has to be first in the reloaded list.
            EXPECT_EQ(dlg->m_vecRecords.front().strAddress, c.record) << "the lists reloaded";
        } else if (c.connectedView) {
            // The connection succeeded but nothing may be stored under this input.
            EXPECT_EQ(RecordName(WStringToUtf8(c.input)), "<none>");
        }
        if (c.failedView) {
            EXPECT_FALSE(Pwd().m_bLastVerifyWrong);
        }
        if (c.connectedView) {
            EXPECT_EQ(dlg->Ctrl(L"Static8")->GetText(), L"Room");
            EXPECT_EQ(dlg->Ctrl(L"Static9")->GetText().str(), c.input);
            EXPECT_TRUE(Visible(L"Button6") && Visible(L"Button3"));
            EXPECT_FALSE(Visible(L"cancel") || Visible(L"StopShare") || Visible(L"Animate9"));
            EXPECT_EQ(dlg->Ctrl(L"TitleName")->GetText(), Lang(L"MAIN_STC_TITLE_CONNECTED"));
        }
    }
    // A late answer after a cancel is no fault.
    EXPECT_THAT(Log(), HasSubstr("[ INFO]<Velkaro>{CMainWindowDlg::OnVerifyRsp} m_nCurStatus = 4 is not "
                                 "SARVO_STATUS_VERIFYING"));
    EXPECT_THAT(Log(), HasSubstr("error_code = 3, m_bConnectCodeStyle = 1, retryCount = 2"));
    EXPECT_THAT(Log(), HasSubstr("error_code = 123456, m_bConnectCodeStyle = 0, retryCount = 255"));

    // 36: the dialog again at once in code mode, with the status kept.
    dlg->m_nCurStatus = SARVO_STATUS_VERIFYING;
    int shown = 0;
    OnDialog([&](CSarvoConnecttingDlg& d) {
        ++shown;
        EXPECT_EQ(d.m_nErrorType, 36);
        EXPECT_EQ(d.m_nRetryCount, 4);
        EXPECT_EQ(velkaro_win_test::TextOf(d, L"Static19"), Lang(L"MAIN_STC_PROJECTIONCODE"));
        d.EndDialog(IDOK);
    });
    // The attempts left travel with the error and have to arrive in the dialog: 4 is expected as
    // its retry count.
    dlg->PostMessage(WM_MAIN_VERIFY_RSP, 36, 4);
    ui::PumpMessages();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_VERIFYING);
}

// ---- The whole road to the fake terminal

class ConnectRoadTest : public ConnectTest {
protected:
    // A failed assertion in the base only returns from the base's own SetUp, so it has to be
    // checked here before going on.
    void SetUp() override {
        ConnectTest::SetUp();
        if (HasFatalFailure()) return;
        // A code-mode showing stays until the verify result, which an older terminal gives after seconds.
        ui::testing::SetModalTimeout(12000);
        pki = std::make_unique<velkaro::testkit::TlsTestPki>(pkiDir.path());
        // The certificate names the current address. A test that changes the address has to issue
        // a new identity before it starts the terminal.
        identity = pki->issue("terminal", {"localhost"}, {address});
    }
    void TearDown() override {
        // Read before the base is torn down, while the log can still be reached. Only the last
        // 12000 characters are printed.
        if (HasFailure()) {
            // The end of the program's log tells which step of the road stopped.
            const std::string log = Log();
            std::cerr << log.substr(log.size() > 12000 ? log.size() - 12000 : 0) << "\n";
        }
        // A test that ends connected is disconnected while the terminal still runs, so that it can
        // answer. The window may be missing if the test failed before Open().
        if (dlg && client->connectionMgr && dlg->m_nCurStatus == SARVO_STATUS_CONNECT) {
            client->connectionMgr->DisconnectTermianl();
            Until([&] { return Count(Log(), "{CPresence::OnClientDisconnectResultSignal}") > 0; });
        }
        ConnectTest::TearDown();
        // The timeout is not part of the fixture and would otherwise stay long for later tests.
        ui::testing::SetModalTimeout(3000);
        // The servers stop last, after the window has been torn down.
        https.reset();
        control.reset();
    }
    // The configuration has to be complete before this call, because both servers are set up from
    // it here. It also has to come before a connect: the ports are known only once the servers
    // exist, and the client finds them through gProfile.
    void StartTerminal() {
        config.address = address;
        https = std::make_unique<velkaro::testkit::FakeTerminalHttps>(identity, config);
        control = std::make_unique<velkaro::testkit::FakeTerminalControl>(address);
        // The control server gets key, iv and serial from the same configuration as the HTTPS
        // server, so the two act as one terminal.
        control->setCipher(config.key, config.iv, config.serial);
        gProfile.tcpPort = control->port();
        gProfile.httpsPort = https->port();
        // Nothing answers there: no retry reaches the terminal another way.
        gProfile.compatibleTcpPort = gProfile.compatibleHttpsPort = 1;
    }
    // The click is handled within this call, but the connection itself goes on afterwards, so
    // callers wait for its result with Until.
    void ConnectByBox() {
        dlg->Ctrl(L"IPEditText")->SetText(W(address).c_str());
        dlg->SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(dlg->Ctrl(L"Button31")), 0);
    }
    static std::wstring W(const std::string& s) { return Utf8ToWString(s); }
    // Disconnects, goes back to the search view as the disconnect flow would, and stops the terminal.
    void DisconnectAndStop() {
        // An earlier round of the same test may have logged a disconnect already, so the wait is
        // for one more entry and not for the first.
        const size_t before = Count(Log(), "{CPresence::OnClientDisconnectResultSignal}");
        // These assertions return only from this helper; callers wrap it in
        // ASSERT_NO_FATAL_FAILURE so that the test stops too.
        ASSERT_TRUE(client->connectionMgr->DisconnectTermianl());
        ASSERT_TRUE(Until([&] { return Count(Log(), "{CPresence::OnClientDisconnectResultSignal}") > before; }));
        dlg->m_nCurStatus = SARVO_STATUS_FREE;
        dlg->RestoreMainView();
        // Stopped only after the disconnect was reported, so the terminal is there to answer it.
        https.reset();
        control.reset();
    }
    // Answers the password showings of the dialog with the passwords of the list, in turn, and closes
    // it when they run out. A code-mode showing (the terminal refused a password-free connection while
    // the password went out) is left to the verify result, which ends it.
    void Answer(std::vector<std::wstring> passwords) {
        // Kept in a member because the responder uses the list long after this call has returned.
        answers = std::move(passwords);
        OnDialog([this](CSarvoConnecttingDlg& d) {
            if (d.m_nErrorType == 36) {
                ++codeShowings;
                return;
            }
            shownTips.push_back(Utf8(velkaro_win_test::TextOf(d, L"Static22")));
            modes.push_back(d.m_nErrorType);
            if (shownTips.size() == 2) ui::testing::Screenshot(d, "retry-tip-live");
            // The number of tips seen so far selects the password. A test that calls Answer for a
            // second round has to clear shownTips first: with one old tip left and a list of one
            // password, the index would be 1 and the dialog would be cancelled.
            const size_t n = shownTips.size() - 1;
            if (n >= answers.size()) {
                d.EndDialog(IDCANCEL);
                return;
            }
            TypeInput(d, answers[n]);
            Key(d, ui::VK_RETURN);
        });
    }

    std::string address = "127.0.0.81";
    // Declared before pki, so the folder is removed only after the object that works in it is
    // destroyed.
    velkaro::testkit::TempDir pkiDir;
    std::unique_ptr<velkaro::testkit::TlsTestPki> pki;
    velkaro::testkit::TlsIdentity identity;
    velkaro::testkit::FakeTerminalHttpsConfig config;
    std::unique_ptr<velkaro::testkit::FakeTerminalHttps> https;
    std::unique_ptr<velkaro::testkit::FakeTerminalControl> control;
    std::vector<std::wstring> answers;
    std::vector<std::string> shownTips;
    int codeShowings = 0;
    std::vector<int> modes;
};

TEST_F(ConnectRoadTest, VersionsConnectAndVerifyWithThePassword) {
    for (const char* version : {"2.0", "3.0"}) {
        SCOPED_TRACE(version);
        // Each version has its own address and certificate. On a shared address the second
        // certificate would be refused as changed.
        address = std::string(version) == "2.0" ? "127.0.0.82" : "127.0.0.83";
        identity = pki->issue(std::string("terminal") + version, {"localhost"}, {address});
        config.version = version;
        config.password = "Rm-4 pw";
        config.siteName = std::string("Room ") + version;
        StartTerminal();
        // The window is opened once and used for both versions, so the second round also shows
        // that nothing of the first gets in its way.
        if (!dlg) Open();
        shownTips.clear();
        Answer({L"Rm-4 pw"});
        ConnectByBox();
        ASSERT_TRUE(Until([&] { return dlg->m_nCurStatus == SARVO_STATUS_CONNECT; })) << dlg->m_nCurStatus;
        EXPECT_EQ(shownTips.size(), 1u);
        // Asks the terminal what it received, which covers the whole way from the edit to the
        // server.
        EXPECT_EQ(https->lastPassword(), "Rm-4 pw");
        EXPECT_EQ(dlg->m_strSolutionVersion, version);
        EXPECT_EQ(dlg->m_curTerminal.strName, config.siteName);
        EXPECT_TRUE(Visible(L"UIForm9"));
        EXPECT_EQ(dlg->Ctrl(L"Static8")->GetText().str(), W(config.siteName));
        EXPECT_TRUE(bridge->m_strTempKey.IsEmpty());
        // The name comes from the terminal during the connection and ends up in the stored record.
        EXPECT_EQ(RecordName(address), config.siteName);
        ui::testing::Screenshot(*dlg, std::string("connected-") + version);
        ASSERT_NO_FATAL_FAILURE(DisconnectAndStop());
    }
    const std::string log = Log();
    // Covers both rounds, including what was logged while disconnecting.
    EXPECT_THAT(log, Not(HasSubstr("Rm-4 pw")));
}

TEST_F(ConnectRoadTest, AWrongPasswordReconnectsAndTheRetryTipShowsTheAttemptsLeft) {
    config.version = "3.0";
    config.password = "right";
    // The terminal allows three attempts, so one wrong password leaves enough for the second
    // answer.
    config.retries = 3;
    StartTerminal();
    Open();
    Answer({L"Wr0ngPw", L"right"});
    ConnectByBox();
    ASSERT_TRUE(Until([&] { return dlg->m_nCurStatus == SARVO_STATUS_CONNECT; })) << dlg->m_nCurStatus;
    // The password showings: the first plain; the later ones come after the drop and reconnect.
    ASSERT_GE(shownTips.size(), 2u) << ::testing::PrintToString(shownTips) << ::testing::PrintToString(modes);
    EXPECT_EQ(shownTips[0], Utf8(Lang(L"MAIN_STC_PASSWORD_TIP")));
    EXPECT_EQ(https->lastPassword(), "right");
    // The reconnect keeps the address the user entered.
    EXPECT_EQ(dlg->m_strLastInput, W(address));
    // One wrong password leads to exactly one automatic reconnect.
    EXPECT_EQ(Count(Log(), "{CMainWindowDlg::WrongPassWordToConnectAgain} ENTER"), 1u);
    EXPECT_THAT(Log(), Not(HasSubstr("Wr0ngPw")));
}

TEST_F(ConnectRoadTest, ARefusalEndsTheSessionSoThatReconnectReachesTheTerminalAgain) {
    // The terminal refuses the password-free entry: the failure page says so, and the session is over, so that
    // Reconnect meets the terminal again instead of "a connection is already in progress".
    config.version = "3.0";
    config.noPasswordError = 5;
    StartTerminal();
    Open();
    int showings = 0;
    // The dialog stays open: the refusal ends it.
    OnDialog([&](CSarvoConnecttingDlg&) { ++showings; });
    ConnectByBox();
    const std::wstring rejected = Lang(L"MAIN_STC_ERROR_CONNECT_REJECT").str();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(Until([&] {
            // The page of the first attempt could still be visible in the second round, so the
            // number of logged errors has to match the attempt as well.
            return Count(Log(), "show_error_mode =") == static_cast<size_t>(attempt) && Visible(L"UIForm38");
        })) << dlg->m_nCurStatus;
        EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_FREE);
        EXPECT_EQ(velkaro_win_test::TextOf(*dlg, L"UIForm38.Static65").str(), rejected);
        EXPECT_EQ(Pwd().GetSafeHwnd(), nullptr) << "the refusal ended the password dialog";
        EXPECT_EQ(Count(Log(), "error_code = 9,"), 0u) << "no connection left behind";
        // Button4 is the reconnect button of the failure page. It is pressed once, after the first
        // refusal, which makes two attempts in all.
        if (attempt == 1) dlg->SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(dlg->Ctrl(L"Button4")), 0);
    }
    const auto actions = https->actions();
    // One session request for each attempt: the second one really reached the terminal and was not
    // turned down within the client.
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "WEB_RequestSessionID"), 2);
    EXPECT_EQ(showings, 2);
}

// A reconnect the terminal refuses at once still shows the connecting page for a moment before the failure page
// comes back, so the user sees that it tried; a cancel in that moment goes back to the search page without it.
TEST_F(ConnectRoadTest, AReconnectRefusedAtOnceShowsTheConnectingPageFirst) {
    config.version = "3.0";
    config.noPasswordError = 5;
    StartTerminal();
    Open();
    // The shortest time the connecting page has to stay, here one second so that it can be
    // measured.
    dlg->m_nMinConnectingMs = 1000;
    ConnectByBox();
    ASSERT_TRUE(Until([&] { return Visible(L"UIForm38"); }));
    // Counts how often a client has begun a session with the terminal, which shows whether a
    // reconnect got there.
    const auto sessions = [&] {
        const auto actions = https->actions();
        return std::count(actions.begin(), actions.end(), "WEB_RequestSessionID");
    };
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "waited for");
        // Cancelled within a moment as long as any refusal takes to come.
        if (cancel) dlg->m_nMinConnectingMs = 120000;
        const auto before = sessions();
        const auto clicked = std::chrono::steady_clock::now();
        dlg->SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(dlg->Ctrl(L"Button4")), 0);
        EXPECT_TRUE(Visible(L"ConnectingForm"));
        EXPECT_FALSE(Visible(L"UIForm38"));
        // Refused: the status says so at once, the page a moment later.
        ASSERT_TRUE(Until([&] { return sessions() > before && dlg->m_nCurStatus == SARVO_STATUS_FREE; }));
        if (cancel) {
            ASSERT_TRUE(Visible(L"ConnectingForm"));
            // By now the status is already free and only the page is waiting. Cancelling in this
            // state must not be logged as an error, so only the log from here on is examined.
            const size_t mark = Log().size();
            dlg->SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(dlg->Ctrl(L"cancel")), 0);
            EXPECT_TRUE(Visible(L"UIForm4"));
            EXPECT_FALSE(Visible(L"ConnectingForm"));
            EXPECT_THAT(LogSince(mark), Not(HasSubstr("[ERROR]")));
            // The held page does not come over the search page later.
            EXPECT_FALSE(Until([&] { return Visible(L"UIForm38"); }, 1500));
            break;
        }
        ASSERT_TRUE(Until([&] { return Visible(L"UIForm38"); }));
        // Measured from just before the click. 950 instead of 1000 leaves 50 ms for a timer that
        // fires a little early.
        EXPECT_GE(velkaro::testkit::msSince(clicked), 950);
        EXPECT_FALSE(Visible(L"ConnectingForm"));
        EXPECT_EQ(velkaro_win_test::TextOf(*dlg, L"UIForm38.Static65").str(), Lang(L"MAIN_STC_ERROR_CONNECT_REJECT").str());
    }
}

// An impostor answers on the address of a terminal met before, with a certificate of its own: the failure page
// says the certificate changed (and how to trust a new one), and no password reaches the impostor.
TEST_F(ConnectRoadTest, AChangedCertificateIsRefusedWithItsOwnText) {
    config.version = "3.0";
    config.password = "right";
    StartTerminal();
    Open();
    Answer({L"right"});
    ConnectByBox();
    // This first connection is needed so that the client knows the terminal's certificate before
    // another one appears on the same address.
    ASSERT_TRUE(Until([&] { return dlg->m_nCurStatus == SARVO_STATUS_CONNECT; })) << dlg->m_nCurStatus;
    ASSERT_NO_FATAL_FAILURE(DisconnectAndStop());

    // Same address and same issuer as before; what differs is the certificate itself.
    identity = pki->issue("impostor", {"localhost"}, {address});
    StartTerminal();
    int showings = 0;
    OnDialog([&](CSarvoConnecttingDlg& d) {
        ++showings;
        d.EndDialog(IDCANCEL);
    });
    ConnectByBox();
    ASSERT_TRUE(Until([&] { return Count(Log(), "show_error_mode =") == 1u && Visible(L"UIForm38"); }))
        << dlg->m_nCurStatus;
    const std::wstring text = velkaro_win_test::TextOf(*dlg, L"UIForm38.Static65").str();
    EXPECT_EQ(text, Lang(L"MAIN_STC_ERROR_CERTIFICATE_CHANGED").str());
    // The text has to name peer_pins, so the user can find what to change when the new certificate
    // is meant.
    EXPECT_NE(text.find(L"peer_pins"), std::wstring::npos);
    EXPECT_EQ(showings, 0) << "no password asked for the impostor";
    // StartTerminal replaced the server object, so this asks the second server only and not the
    // one that received the password earlier.
    EXPECT_TRUE(https->lastPassword().empty());
    EXPECT_EQ(dlg->m_nCurStatus, SARVO_STATUS_FREE);
}

TEST_F(ConnectRoadTest, ATerminalWithoutPasswordLetsTheClientIn) {
    config.version = "3.0";
    config.password = "";
    StartTerminal();
    Open();
    // With an empty list a password showing is cancelled at once, so the connection can succeed
    // only if no password is needed.
    Answer({});
    ConnectByBox();
    ASSERT_TRUE(Until([&] { return dlg->m_nCurStatus == SARVO_STATUS_CONNECT; })) << dlg->m_nCurStatus;
    const auto actions = https->actions();
    EXPECT_THAT(actions, ::testing::Contains("WEB_RequestNoPswIn"));
    // The second request belongs to the way with a password and must not be made here.
    EXPECT_THAT(actions, Not(::testing::Contains("WEB_RequestCertificate")));
}

TEST_F(ConnectRoadTest, ACodeVerifyingTerminalAsksForTheCodeWithoutThePasswordDialog) {
    config.version = "3.0";
    config.verifyMode = 1;
    // The terminal answers the password-free entry with 36, which opens the dialog in code mode.
    // Verify mode 1 has kept the password dialog away before that.
    config.noPasswordError = 36;
    StartTerminal();
    Open();
    bool closed = false;
    OnDialog([&](CSarvoConnecttingDlg& d) {
        EXPECT_EQ(d.m_nErrorType, 36) << "no password showing";
        EXPECT_EQ(velkaro_win_test::TextOf(d, L"Static19"), Lang(L"MAIN_STC_PROJECTIONCODE"));
        ui::testing::Screenshot(d, "code-mode-live");
        closed = true;
        Key(d, ui::VK_ESCAPE);
    });
    ConnectByBox();
    ASSERT_TRUE(Until([&] { return closed; }));
    EXPECT_EQ(dlg->m_verifyMode, 1);
    // Escape cancels the attempt; the terminal's answer to the disconnect may already have ended the cancel.
    EXPECT_TRUE(Until([&] {
        return dlg->m_nCurStatus == SARVO_STATUS_CANCELING ||
               (dlg->m_nCurStatus == SARVO_STATUS_FREE &&
                Log().find("{CMainWindowDlg::OnDisConnectRsp}") != std::string::npos);
    })) << dlg->m_nCurStatus;
    EXPECT_THAT(Log(), HasSubstr("current mode is projection code not show the input password dlg, m_verifyMode = 1"));
    EXPECT_THAT(Log(), HasSubstr("{CMainWindowDlg::OnCancelConnect}"));
}

TEST_F(ConnectRoadTest, PasswordsTravelInTheAnsiCodePage) {
    struct Case {
        unsigned codePage;
        const char* address;
        std::wstring typed;
        // The bytes the terminal has to receive. They are also its configured password, so a wrong
        // encoding already fails at the connect.
        std::string received;
    };
    // The same letter ü is the two bytes C3 BC in UTF-8 and the single byte FC in code page 1252.
    // The Chinese character is only in the first case, because 1252 has no byte for it.
    const std::vector<Case> cases = {
        {0, "127.0.0.84", L"Zürich-密", "Z\xC3\xBCrich-\xE5\xAF\x86"},
        {1252, "127.0.0.85", L"Zürich", "Z\xFC" "rich"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        // Set before the password is typed and sent. TearDown puts the default back, even if the
        // test stops inside the loop.
        ui::SetAnsiCodePage(c.codePage);
        address = c.address;
        identity = pki->issue(std::string("terminal") + c.address, {"localhost"}, {address});
        config.version = "3.0";
        config.password = c.received;
        StartTerminal();
        if (!dlg) Open();
        shownTips.clear();
        Answer({c.typed});
        ConnectByBox();
        ASSERT_TRUE(Until([&] { return dlg->m_nCurStatus == SARVO_STATUS_CONNECT; })) << dlg->m_nCurStatus;
        EXPECT_EQ(https->lastPassword(), c.received);
        EXPECT_TRUE(bridge->m_strTempKey.IsEmpty());
        ASSERT_NO_FATAL_FAILURE(DisconnectAndStop());
    }
}

}  // namespace
