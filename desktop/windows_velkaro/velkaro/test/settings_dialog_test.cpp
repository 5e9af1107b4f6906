// The settings window over the real service component's settings: the close-button action, hiding while
// sharing, and the language with its restart question.
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BasicSettingDlg.h"
#include "MainWindowMessage.h"
#include "SarvoWarningDlgTwo.h"
#include "main_window_fixture.h"

using ::testing::HasSubstr;

namespace {

using namespace velkaro_win_test;

// Stands for the main window: counts the restart requests it is posted.
class RestartCounter : public CWnd {
public:
    // Counts before handing on, so the base class still gets each message, the restart request
    // included.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_MAIN_RESTART_APP) ++restarts;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Runs on through a whole test, so a test with several rounds compares it with the value it
    // had before the round.
    int restarts = 0;
};

// Puts a counting window where the application's main window would be and keeps the text of
// language.txt, so the tests can change language and file freely and TearDown puts both back.
class SettingsDialogTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(main.Create(nullptr));
        // From here a restart request from the dialog lands in the counter instead of a real main
        // window.
        SetAppMainWnd(&main);
        codeFile = SettingsFile("language.txt");
        savedCode = ReadAll(codeFile);
    }
    void TearDown() override {
        // The unnamed stream is closed at the end of this statement, so the old text is on disk
        // before the language is switched back.
        std::ofstream(codeFile, std::ios::trunc) << savedCode;
        UseLanguage(L"1033");
        // Cleared before the window is destroyed, so the application does not keep a pointer to a
        // window that is gone.
        SetAppMainWnd(nullptr);
        main.DestroyWindow();
        MainWindowTest::TearDown();
    }
    // Runs the dialog modally; inside runs while it is open, before its OK or Cancel.
    intptr_t Run(const std::function<void(CBasicSettingDlg&)>& inside) {
        CBasicSettingDlg settings;
        // Must be registered before DoModal, which returns only after the dialog has been ended
        // from inside.
        ui::testing::SetResponder("CBasicSettingDlg", [&](CDialog& d) { inside(static_cast<CBasicSettingDlg&>(d)); });
        const intptr_t result = settings.DoModal();
        // A restart request is posted, not sent; without this pump the caller would read the
        // counter too early.
        ui::PumpMessages();
        return result;
    }
    // Sends the skin's button-up message with the control's pointer in WPARAM. It is sent, not
    // posted, so the button's handler has run when this returns.
    static void Press(CBasicSettingDlg& d, const wchar_t* name) {
        CtrlBase* c = d.Ctrl(name);
        ASSERT_NE(c, nullptr);
        d.SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(c), 0);
    }
    // A control that is not found reads as unchecked instead of being dereferenced.
    static bool Checked(CBasicSettingDlg& d, const wchar_t* name) { return d.Ctrl(name) && d.Ctrl(name)->IsStateSet(); }

    RestartCounter main;
    std::string codeFile;
    std::string savedCode;
};

TEST_F(SettingsDialogTest, ShowsAndStoresTheCloseActionAndTheHideFlag) {
    struct Case {
        // A plain number rather than the enum, so that values such as 5 can be stored too.
        int32_t stored;
        bool minimiseShown;
        const wchar_t* choose;  // null: confirm as shown
        int32_t storedAfter;
    };
    // Only a stored 1 shows RadioBox8; the other values show RadioBox7. Confirming writes what is
    // shown, so a stored 0 or 5 becomes 2 even when nothing is touched.
    const Case cases[] = {
        {0, false, nullptr, 2}, {1, true, nullptr, 1},        {2, false, nullptr, 2},
        {5, false, nullptr, 2}, {2, false, L"RadioBox8", 1}, {1, true, L"RadioBox7", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        client->SetCloseButtonAction(static_cast<tagCLOSE_BUTTON_ACTION>(c.stored));
        for (bool hide : {false, true}) {
            SCOPED_TRACE(hide);
            client->SetIsWindowHiddenOnShare(hide);
            // Replaces the language question's responder with one that fails the test: with the
            // language untouched, OK must not ask.
            ui::testing::SetResponder("CSarvoWarningDlgTwo", [](CDialog&) { ADD_FAILURE() << "no language change"; });
            const intptr_t result = Run([&](CBasicSettingDlg& d) {
                EXPECT_EQ(Checked(d, L"RadioBox8"), c.minimiseShown);
                EXPECT_EQ(Checked(d, L"RadioBox7"), !c.minimiseShown);
                EXPECT_EQ(Checked(d, L"CheckBox3"), hide);
                // The other radio button is not cleared here; the stored value must follow the one
                // chosen.
                if (c.choose) d.Ctrl(c.choose)->SetState(true);
                // The flag turned the other way.
                d.Ctrl(L"CheckBox3")->SetState(!hide);
                Press(d, L"Button11");
            });
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(static_cast<int32_t>(client->GetCloseButtonAction()), c.storedAfter);
            EXPECT_EQ(client->GetIsWindowHiddenOnShare(), !hide);
            // OK may have changed the action, as from 0 to 2, so the second hide round would
            // otherwise start from the wrong value.
            client->SetCloseButtonAction(static_cast<tagCLOSE_BUTTON_ACTION>(c.stored));
        }
    }
    EXPECT_EQ(main.restarts, 0);
}

TEST_F(SettingsDialogTest, CancelCloseAndMinimiseChangeNothing) {
    // Chosen so that each edit below would show if it were stored: RadioBox7 would give 2, the
    // flag would turn false and the language would leave 1033.
    client->SetCloseButtonAction(static_cast<tagCLOSE_BUTTON_ACTION>(1));
    client->SetIsWindowHiddenOnShare(true);
    // Both buttons have to end the dialog with IDCANCEL.
    for (const wchar_t* button : {L"Button12", L"Button9"}) {
        SCOPED_TRACE(WStringToUtf8(button));
        const intptr_t result = Run([&](CBasicSettingDlg& d) {
            d.Ctrl(L"RadioBox7")->SetState(true);
            d.Ctrl(L"CheckBox3")->SetState(false);
            d.Ctrl(L"ComboBox3")->SetSelectText(L"简体中文");
            // Minimise keeps the dialog open.
            Press(d, L"Button7");
            EXPECT_TRUE(d.IsIconic());
            EXPECT_TRUE(d.IsModalRunning());
            Press(d, button);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(static_cast<int32_t>(client->GetCloseButtonAction()), 1);
        EXPECT_TRUE(client->GetIsWindowHiddenOnShare());
        EXPECT_EQ(LangResManager::Instance()->m_strCurLangCode, L"1033");
    }
    EXPECT_EQ(main.restarts, 0);
}

TEST_F(SettingsDialogTest, ShowsTheCurrentLanguage) {
    struct Case {
        const wchar_t* code;
        const wchar_t* shown;
    };
    // An empty code falls back to the Chinese name, while a code outside the list, 1041, shows no
    // name at all.
    const Case cases[] = {
        {L"1033", L"English"}, {L"2052", L"简体中文"}, {L"", L"简体中文"}, {L"1041", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WStringToUtf8(c.code));
        // Set in memory alone; the dialog takes the language it shows from here.
        LangResManager::Instance()->m_strCurLangCode = c.code;
        Run([&](CBasicSettingDlg& d) {
            EXPECT_EQ(d.m_strLangName, c.shown);
            EXPECT_EQ(TextOf(d, L"ComboBox3"), CString(c.shown));
            CtrlBase* list = d.Ctrl(L"ComboBox3");
            ASSERT_EQ(list->GetItemCount(), 2);
            EXPECT_EQ(list->GetItem(0), CString(L"简体中文"));
            EXPECT_EQ(list->GetItem(1), CString(L"English"));
            Press(d, L"Button12");
        });
    }
}

TEST_F(SettingsDialogTest, AChangedLanguageIsStoredAndRestartsOnlyWhenConfirmed) {
    // The language is stored under either answer; the answer decides only about the restart.
    for (intptr_t answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer);
        LangResManager::Instance()->m_strCurLangCode = L"2052";
        // File and memory both start at 2052, so finding 1033 in both afterwards proves that OK
        // wrote both.
        std::ofstream(codeFile, std::ios::trunc) << "2052";
        CString asked;
        ui::testing::SetResponder("CSarvoWarningDlgTwo", [&](CDialog& d) {
            auto& question = static_cast<CSarvoWarningDlgTwo&>(d);
            asked = question.m_strTipContent;
            // It says what OK does, offers Cancel beside it, and belongs to the settings dialog.
            EXPECT_EQ(TextOf(question, L"Button17"), Lang(L"MAIN_BTN_CONFIRM"));
            EXPECT_EQ(TextOf(question, L"Button18"), Lang(L"MAIN_BTN_CANCEL_CONNECT"));
            EXPECT_TRUE(question.Ctrl(L"Button18")->IsVisible());
            ASSERT_NE(question.GetParent(), nullptr);
            EXPECT_STREQ(question.GetParent()->GetRuntimeClassName(), "CBasicSettingDlg");
            d.EndDialog(answer);
        });
        // Marks the end of the log so far, so a line from the previous round cannot satisfy the
        // check below.
        const size_t mark = Log().size();
        const int before = main.restarts;
        const intptr_t result = Run([&](CBasicSettingDlg& d) {
            d.Ctrl(L"ComboBox3")->SetSelectText(L"English");
            Press(d, L"Button11");
            EXPECT_EQ(d.m_strLangName, L"English");
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(asked, Lang(L"MAIN_STC_SETTING_LANG_RESTART"));
        EXPECT_THAT(asked.str(), HasSubstr(L"Cancel"));
        EXPECT_EQ(LangResManager::Instance()->ReadLangCode(), L"1033");
        EXPECT_EQ(LangResManager::Instance()->m_strCurLangCode, L"1033");
        EXPECT_THAT(LogSince(mark), HasSubstr("{CBasicSettingDlg::SaveLangSetting} LangCode=[ 1033]"));
        // The count carries over between rounds: Cancel leaves it as it was, then OK adds one.
        EXPECT_EQ(main.restarts, before + (answer == IDOK ? 1 : 0));
    }
}

TEST_F(SettingsDialogTest, ANameNotInTheListStoresNothing) {
    CBasicSettingDlg settings;
    ui::testing::SetResponder("CBasicSettingDlg", [&](CDialog& d) {
        auto& s = static_cast<CBasicSettingDlg&>(d);
        // Nothing is selected: the shown text is empty.
        s.Ctrl(L"ComboBox3")->SetSelectText(L"Klingon");
        // Called directly, without OK, so the test sees what saving does while the dialog is still
        // open.
        s.SaveLangSetting(true);
        EXPECT_EQ(s.m_strLangName, L"");
        s.EndDialog(IDCANCEL);
    });
    // Written after the responder is registered but before DoModal runs it, so 2052 is in place
    // when the save is tried.
    std::ofstream(codeFile, std::ios::trunc) << "2052";
    settings.DoModal();
    ui::PumpMessages();
    EXPECT_EQ(LangResManager::Instance()->ReadLangCode(), L"2052");
    EXPECT_EQ(main.restarts, 0);
}

TEST_F(SettingsDialogTest, Screenshots) {
    client->SetCloseButtonAction(static_cast<tagCLOSE_BUTTON_ACTION>(1));
    client->SetIsWindowHiddenOnShare(true);
    for (const wchar_t* code : {L"1033", L"2052"}) {
        // Switched before the dialog is built, so that its texts come up in this language.
        UseLanguage(code);
        Run([&](CBasicSettingDlg& d) {
            EXPECT_FALSE(ui::testing::Screenshot(d, WStringToUtf8(code)).empty());
            // The window title is the same in both languages, unlike the heading checked next.
            EXPECT_EQ(d.GetWindowText(), CString(L"Velkaro"));
            EXPECT_EQ(TextOf(d, L"Static11"), Lang(L"MAIN_STC_MENU_SETTING"));
            Press(d, L"Button12");
        });
    }
}

}  // namespace
