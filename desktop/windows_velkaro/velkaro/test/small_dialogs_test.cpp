// The update notice, the one- and two-button messages and the disconnect question, run modally on the
// offscreen platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "SarvoUpdateDlg.h"
#include "SarvoWarningDlg.h"
#include "SarvoWarningDlgTwo.h"
#include "TipDialog.h"
#include "commonutil/commonlog/CommonLog.h"
#include "dialog_fixture.h"
#include "velkaro_ui/desktop.h"

using namespace velkaro_win_test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The program log, and what a step added to it.
class LoggedDialogTest : public SkinDialogTest {
protected:
    void SetUp() override {
        SkinDialogTest::SetUp();
        CommonLog::LogFactory::Instance()->InitLog("Velkaro", "Velkaro.log", "log", "%d(%-5t)[%5p]<%1c>%m%n", 0);
        ui::testing::ClearOpenedUrls();
        mark_ = ReadAll(LogPath()).size();
    }
    static std::string LogPath() { return CommonLog::LogRoot() + "log/Velkaro.log"; }
    // The lines written since the last call (or SetUp).
    std::string NewLog() {
        std::string all = ReadAll(LogPath());
        std::string added = all.size() > mark_ ? all.substr(mark_) : std::string();
        mark_ = all.size();
        return added;
    }
    size_t mark_ = 0;
};

CString Tip(CSkinDialog& d, const wchar_t* name) {
    CtrlBase* c = d.Ctrl(name);
    return c ? CString(c->widget()->toolTip().toStdWString()) : CString(L"<missing>");
}

std::string Utf8(const std::wstring& w) { return QString::fromStdWString(w).toStdString(); }

// The text as it reads: without the breaks a label may wrap at.
std::wstring Read(const CString& shown) {
    std::wstring out;
    for (wchar_t c : shown.str()) {
        if (c != L'\u200B') out.push_back(c);
    }
    return out;
}

// ---- Update notice

class UpdateDialogTest : public LoggedDialogTest {};

TEST_F(UpdateDialogTest, ShowsTheVersionThroughThePackFormatOnly) {
    struct Case {
        const wchar_t* lang;
        const wchar_t* version;
        const wchar_t* shown;
        const char* shot;
    };
    // The host the update button opens, then the whole download address, are shown under the version, before the
    // user decides.
    const Case cases[] = {
        {L"1033", L"v2.1.0.7",
         L"A new version is available: v2.1.0.7\nThe update opens dl.example.test\n"
         L"It is downloaded from https://dl.example.test/setup.exe",
         ""},
        // Conversions in the version are text, never formats.
        {L"1033", L"%s%n",
         L"A new version is available: %s%n\nThe update opens dl.example.test\n"
         L"It is downloaded from https://dl.example.test/setup.exe",
         nullptr},
        {L"1033", L"%d%x%%%ls",
         L"A new version is available: %d%x%%%ls\nThe update opens dl.example.test\n"
         L"It is downloaded from https://dl.example.test/setup.exe",
         nullptr},
        {L"2052", L"\u7248\u672C 3.0",
         L"\u53D1\u73B0\u65B0\u7248\u672C\uFF1A\u7248\u672C 3.0\n\u5C06\u6253\u5F00\uFF1Adl.example.test\n"
         L"\u4E0B\u8F7D\u5730\u5740\uFF1Ahttps://dl.example.test/setup.exe",
         "zh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.version));
        UseLanguage(c.lang);
        CSarvoUpdateDlg dlg;
        dlg.m_strVersion = c.version;
        dlg.m_strFilePath = L"https://dl.example.test/setup.exe";
        ui::testing::SetResponder("CSarvoUpdateDlg", [&](CDialog& d) {
            auto& u = static_cast<CSarvoUpdateDlg&>(d);
            EXPECT_EQ(Read(TextOf(u, L"Static15")), c.shown);
            EXPECT_EQ(Read(Tip(u, L"Static15")), c.shown);
            EXPECT_TRUE(u.Ctrl(L"UIForm19")->IsVisible());
            if (c.shot) {
                EXPECT_FALSE(ui::testing::Screenshot(d, c.shot).empty());
            }
            EXPECT_TRUE(ui::testing::Click(d, L"Button9"));
        });
        dlg.DoModal();
        EXPECT_THAT(NewLog(), HasSubstr("{CSarvoUpdateDlg::InitLangResource} m_strVersion = " + Utf8(c.version)));
    }
}

// The longest address a notice carries (255 characters, one word without blanks) is shown whole: the label wraps
// it and its lines fit the label.
TEST_F(UpdateDialogTest, TheLongestDownloadAddressIsShownWhole) {
    std::wstring address = L"https://dl.example.test/";
    while (address.size() < 255) address += L"velkaro-setup-";
    address.resize(255);
    CSarvoUpdateDlg dlg;
    dlg.m_strVersion = L"v9.9.9.9";
    dlg.m_strFilePath = address.c_str();
    ui::testing::SetResponder("CSarvoUpdateDlg", [&](CDialog& d) {
        auto& u = static_cast<CSarvoUpdateDlg&>(d);
        EXPECT_THAT(Read(TextOf(u, L"Static15")), HasSubstr(address));
        auto* label = qobject_cast<QLabel*>(u.Ctrl(L"Static15")->widget());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->wordWrap());
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "no line cut off";
        EXPECT_FALSE(ui::testing::Screenshot(d, "long-address").empty());
        EXPECT_TRUE(ui::testing::Click(d, L"Button16"));
    });
    dlg.DoModal();
}

TEST_F(UpdateDialogTest, TextsAndTheButtonsThatEndIt) {
    for (const wchar_t* button : {L"Button9", L"Button16"}) {
        SCOPED_TRACE(Utf8(button));
        CSarvoUpdateDlg dlg;
        ui::testing::SetResponder("CSarvoUpdateDlg", [&](CDialog& d) {
            auto& u = static_cast<CSarvoUpdateDlg&>(d);
            EXPECT_EQ(TextOf(u, L"Static11"), L"Update available");
            EXPECT_EQ(TextOf(u, L"Button17"), L"Check for updates");
            EXPECT_EQ(TextOf(u, L"Button16"), L"Cancel");
            EXPECT_EQ(Tip(u, L"Button9"), L"Close");
            // No version: the message line stays as the skin has it.
            EXPECT_EQ(TextOf(u, L"Static15"), L"");
            EXPECT_EQ(d.SendMessage(WM_SM_LBUTTONUP, 0, 0), -1);
            EXPECT_TRUE(ui::testing::Click(d, button));
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_THAT(NewLog(), Not(HasSubstr("m_strVersion = ")));
    }
}

// The terminal plays an attacker with the address it hands out: only an https address with a host, no user before
// it and nothing hidden in it is opened; any other is neither shown (it would read as what it is not) nor opened,
// and the notice says why, before and after the click.
TEST_F(UpdateDialogTest, DownloadLocationOpensOnlyHttpsAddressesAndSaysWhyNot) {
    const std::wstring notHttps = L"This address is not opened: it is not an https address.";
    const std::wstring userInfo =
        L"This address is not opened: it names a user before its host, which hides where it leads.";
    const std::wstring hidden = L"This address is not opened: it holds hidden characters that change how it reads.";
    struct Case {
        const wchar_t* location;
        std::wstring said;  // empty: opened
        const char* logged;
    };
    const Case cases[] = {
        {L"https://dl.example.test/velkaro/setup-2.1.exe", L"", nullptr},
        {L"https://127.0.0.1:8443/pkg?v=2&token=Tk9sEcReT", L"", nullptr},
        // Plain http: anyone on the way could change what is fetched.
        {L"http://127.0.0.1:8080/pkg?v=2&token=Tk9sEcReT", notHttps, "not an https address"},
        {L"HTTP://dl.example.test/setup.exe", notHttps, "not an https address"},
        {L"https://dl.example.test/a#Tk9sEcReT", L"", nullptr},
        {L"file:///etc/passwd?Tk9sEcReT", notHttps, "not an https address"},
        {L"HTTPS://Dl.Example.TEST/x", L"", nullptr},
        {L"/usr/bin/xterm", notHttps, "not an https address"},
        {L"C:\\Windows\\System32\\cmd.exe", notHttps, "not an https address"},
        {L"file:///etc/passwd", notHttps, "not an https address"},
        {L"javascript:alert(1)", notHttps, "not an https address"},
        {L"setup/velkaro.exe", notHttps, "not an https address"},
        {L"//dl.example.test/setup.exe", notHttps, "not an https address"},
        {L"http://", notHttps, "not an https address"},
        {L"ftp://dl.example.test/setup.exe", notHttps, "not an https address"},
        {L"https://dl.example.test/a b", notHttps, "not an https address"},
        {L" https://dl.example.test/", notHttps, "not an https address"},
        // Read as updates.example.com, opened as evil.example.
        {L"https://updates.example.com@evil.example/setup.run", userInfo, "it names a user before its host"},
        {L"https://updates.example.com:Tk9sEcReT@evil.example/setup.run", userInfo, "it names a user before its host"},
        // A right-to-left override shows the address reversed.
        {L"https://evil.example/\u202Enur.tes/moc.elpmaxe.setadpu", hidden, "it holds control or direction characters"},
        {L"https://dl.example.test/%E2%80%AEexe.pkg", hidden, "it holds control or direction characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.location));
        ui::testing::ClearOpenedUrls();
        CSarvoUpdateDlg dlg;
        dlg.m_strVersion = L"v2.1";
        dlg.m_strFilePath = c.location;
        ui::testing::SetResponder("CSarvoUpdateDlg", [&](CDialog& d) {
            auto& u = static_cast<CSarvoUpdateDlg&>(d);
            const std::wstring before = Read(TextOf(u, L"Static15"));
            if (c.said.empty()) {
                EXPECT_THAT(before, HasSubstr(L"\nThe update opens "));
            } else {
                // Why, and nothing of the address.
                EXPECT_EQ(before, L"A new version is available: v2.1\n" + c.said);
            }
            EXPECT_TRUE(ui::testing::Click(d, L"Button17"));
            ui::PumpMessages();
            // The notice stays up after the update button, whatever became of the address, and still says why.
            EXPECT_TRUE(u.IsModalRunning());
            EXPECT_EQ(Read(TextOf(u, L"Static15")), before);
            EXPECT_TRUE(ui::testing::Click(d, L"Button16"));
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        std::string log = NewLog();
        // The log shows the location without its query or fragment, and without a user before its host.
        // A character that changes how the line reads is written as its number.
        std::string shown = Utf8(c.location).substr(0, Utf8(c.location).find_first_of("?#"));
        if (const size_t at = shown.find('@'); at != std::string::npos) shown.erase(8, at - 7);
        if (const size_t at = shown.find("\xE2\x80\xAE"); at != std::string::npos) shown.replace(at, 3, "\\u202E");
        EXPECT_THAT(log, HasSubstr("{CSarvoUpdateDlg::OnSMLButtonUp} strFilePath = " + shown + "\n"));
        EXPECT_THAT(log, Not(HasSubstr("Tk9sEcReT")));
        if (c.said.empty()) {
            EXPECT_EQ(ui::testing::OpenedUrls(), std::vector<std::wstring>{c.location});
            EXPECT_THAT(log, Not(HasSubstr("ignored")));
        } else {
            EXPECT_TRUE(ui::testing::OpenedUrls().empty());
            EXPECT_THAT(log, HasSubstr(std::string("[ERROR]<Velkaro>{CSarvoUpdateDlg::OnSMLButtonUp} download location "
                                                   "ignored, ") + c.logged + ": " + shown));
        }
    }
}

// A notice without an address, and an address the desktop does not open: the button says so in the notice.
TEST_F(UpdateDialogTest, AButtonThatOpensNothingSaysWhy) {
    struct Case {
        const wchar_t* location;
        bool openerTakes;
        const wchar_t* said;
    } cases[] = {
        {L"", true, L"No download address came with this notice."},
        {L"https://dl.example.test/setup.exe", false, L"The desktop could not open the address."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.location));
        if (!c.openerTakes) ui::SetUrlOpener([](const std::wstring&) { return false; });
        CSarvoUpdateDlg dlg;
        dlg.m_strVersion = L"v2.1";
        dlg.m_strFilePath = c.location;
        ui::testing::SetResponder("CSarvoUpdateDlg", [&](CDialog& d) {
            auto& u = static_cast<CSarvoUpdateDlg&>(d);
            EXPECT_THAT(Read(TextOf(u, L"Static15")), Not(HasSubstr(c.said)));
            EXPECT_TRUE(ui::testing::Click(d, L"Button17"));
            ui::PumpMessages();
            EXPECT_TRUE(u.IsModalRunning());
            EXPECT_THAT(Read(TextOf(u, L"Static15")), HasSubstr(std::wstring(L"\n") + c.said));
            EXPECT_TRUE(ui::testing::Click(d, L"Button9"));
        });
        dlg.DoModal();
        ui::testing::App();  // the test support's opener again
        std::string log = NewLog();
        EXPECT_THAT(log, HasSubstr("strFilePath = "));
        EXPECT_THAT(log, Not(HasSubstr("ignored")));
    }
}

// ---- One-button message

class WarningDialogTest : public LoggedDialogTest {};

TEST_F(WarningDialogTest, ShowsItsTextTopmostAndAnswersByButton) {
    struct Case {
        bool owner;
        const wchar_t* button;
        intptr_t result;
    };
    const Case cases[] = {{false, L"Button17", IDOK}, {true, L"Button9", IDCANCEL}};
    const wchar_t* text = L"Connection failed: %s%n <b>not bold</b> \u8FDE\u63A5\u5931\u8D25";
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.button));
        CWnd owner;
        if (c.owner) {
            ASSERT_TRUE(owner.Create(nullptr, 600, 400));
        }
        CSarvoWarningDlg dlg(c.owner ? &owner : nullptr);
        dlg.SetTipContent(text);
        ui::testing::SetResponder("CSarvoWarningDlg", [&](CDialog& d) {
            auto& w = static_cast<CSarvoWarningDlg&>(d);
            EXPECT_EQ(TextOf(w, L"Static15"), text);
            // Reasons may carry names from outside: shown as they stand, never as markup.
            auto* label = qobject_cast<QLabel*>(w.Ctrl(L"Static15")->widget());
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_EQ(TextOf(w, L"Static11"), L"Information");
            EXPECT_EQ(TextOf(w, L"Button17"), L"OK");
            EXPECT_EQ(Tip(w, L"Button9"), L"Close");
            EXPECT_TRUE(d.GetWidget()->windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_TRUE(d.GetWidget()->isVisible());
            EXPECT_EQ(d.GetWidget()->size(), QSize(360, 210));
            if (!c.owner) {
                EXPECT_FALSE(ui::testing::Screenshot(d).empty());
            }
            EXPECT_EQ(d.SendMessage(WM_SM_LBUTTONUP, 0, 0), -1);
            EXPECT_TRUE(ui::testing::Click(d, c.button));
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        if (c.owner) owner.DestroyWindow();
    }
}

// ---- Two-button question

class TwoButtonDialogTest : public SkinDialogTest {};

TEST_F(TwoButtonDialogTest, TextsAndAnswers) {
    struct Case {
        const wchar_t* button;
        intptr_t result;
    };
    const Case cases[] = {{L"Button17", IDOK}, {L"Button18", IDCANCEL}, {L"Button9", IDCANCEL}};
    // One member object across runs, as its owner keeps it.
    CSarvoWarningDlgTwo dlg;
    dlg.m_strTipContent = L"Restart now to use the new settings? %s%n";
    bool shot = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.button));
        ui::testing::SetResponder("CSarvoWarningDlgTwo", [&](CDialog& d) {
            auto& w = static_cast<CSarvoWarningDlgTwo&>(d);
            EXPECT_EQ(TextOf(w, L"Static15"), L"Restart now to use the new settings? %s%n");
            EXPECT_EQ(TextOf(w, L"Static11"), L"Information");
            EXPECT_EQ(TextOf(w, L"Button17"), L"OK");
            EXPECT_EQ(TextOf(w, L"Button18"), L"Cancel");
            EXPECT_EQ(Tip(w, L"Button9"), L"Close");
            EXPECT_FALSE(d.GetWidget()->windowFlags() & Qt::WindowStaysOnTopHint);
            if (!shot) {
                EXPECT_FALSE(ui::testing::Screenshot(d).empty());
            }
            shot = true;
            EXPECT_EQ(d.SendMessage(WM_SM_LBUTTONUP, 0, 0), -1);
            EXPECT_TRUE(ui::testing::Click(d, c.button));
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
    }
}

// ---- Disconnect question

class DisconnectTipDialogTest : public SkinDialogTest {};

TEST_F(DisconnectTipDialogTest, OnlyTheDisconnectButtonConfirmsAndMarksTheUsersDisconnect) {
    struct Case {
        const wchar_t* button;
        intptr_t result;
        int mark;
    };
    const Case cases[] = {{L"Button15", IDOK, 1}, {L"Button16", IDCANCEL, 7}, {L"Button9", IDCANCEL, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.button));
        int disconnectByUser = 7;  // untouched unless the user confirms
        CTipDialog dlg(nullptr, &disconnectByUser);
        dlg.SetTipContent(L"Disconnect from this device?");
        ui::testing::SetResponder("CTipDialog", [&](CDialog& d) {
            auto& t = static_cast<CTipDialog&>(d);
            EXPECT_EQ(TextOf(t, L"Static11"), L"Disconnect");
            EXPECT_EQ(TextOf(t, L"Static15"), L"Disconnect from this device?");
            EXPECT_EQ(TextOf(t, L"Button15"), L"Disconnect from the device");
            EXPECT_EQ(TextOf(t, L"Button16"), L"Cancel");
            EXPECT_EQ(TextOf(t, L"Button17"), L"OK");
            EXPECT_EQ(Tip(t, L"Button9"), L"Close");
            EXPECT_EQ(d.SendMessage(WM_SM_LBUTTONUP, 0, 0), -1);
            // The confirm button has no action of its own.
            EXPECT_EQ(d.SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(t.Ctrl(L"Button17")), 0), 0);
            EXPECT_TRUE(t.IsModalRunning());
            EXPECT_EQ(disconnectByUser, 7);
            EXPECT_TRUE(ui::testing::Click(d, c.button));
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(disconnectByUser, c.mark);
    }
}

TEST_F(DisconnectTipDialogTest, SharingQuestionInBothLanguages) {
    struct Case {
        const wchar_t* lang;
        const wchar_t* key;
        const char* shot;
    };
    const Case cases[] = {{L"1033", L"MAIN_STC_DISCONNECT_SHAREE_TIP", ""},
                          {L"2052", L"MAIN_STC_DISCONNECT_CONNECT_TIP", "zh"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.lang));
        UseLanguage(c.lang);
        CString question = LangResManager::Instance()->GetText(c.key);
        ASSERT_FALSE(question.IsEmpty());
        CTipDialog dlg;  // no owner flag: the disconnect button still confirms
        dlg.SetTipContent(question);
        ui::testing::SetResponder("CTipDialog", [&](CDialog& d) {
            auto& t = static_cast<CTipDialog&>(d);
            EXPECT_EQ(TextOf(t, L"Static15"), question);
            EXPECT_TRUE(t.Ctrl(L"UIForm26")->IsVisible());
            EXPECT_FALSE(ui::testing::Screenshot(d, c.shot).empty());
            EXPECT_TRUE(ui::testing::Click(d, L"Button15"));
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
    }
}

}  // namespace
