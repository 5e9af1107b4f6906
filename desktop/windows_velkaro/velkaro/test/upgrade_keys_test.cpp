// The upgrade notice (one dialog for notices that arrive while it is open, each notice freed, the download
// locations it opens or refuses), the connected terminal's state, and the Escape and Enter keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "main_window_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using namespace velkaro_win_test;

class UpgradeKeysTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Open();
    }
    // Posts a notice as the bridge does: a heap copy the handler owns.
    void PostNotice(const std::string& version, const std::string& location) {
        ASSERT_TRUE(dlg->PostMessage(WM_MAIN_UPDATE_VERSION_INFO,
                                     reinterpret_cast<WPARAM>(new uc::model::UpgradeInfo{version, location}), 0));
    }
    void PressKey(QWidget* target, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        ui::PumpMessages();
    }
};

TEST_F(UpgradeKeysTest, TwoNoticesShowOneDialogWithTheLatestTexts) {
    int opened = 0;
    CString shownVersion;
    ui::testing::SetResponder("CSarvoUpdateDlg", [&](CDialog& d) {
        auto& update = static_cast<CSarvoUpdateDlg&>(d);
        ++opened;
        shownVersion = TextOf(update, L"Static15");
        EXPECT_FALSE(ui::testing::Screenshot(update).empty());
        // The second notice is handled by the dialog's loop: it only replaces the texts.
        PostNotice("r7.0.0.02", "https://download.velkaro.net/r7.0.0.02");
        ui::PumpMessages();
        EXPECT_EQ(update.m_strVersion, L"r7.0.0.02");
        EXPECT_EQ(update.m_strFilePath, L"https://download.velkaro.net/r7.0.0.02");
        d.EndDialog(IDCANCEL);
    });
    const size_t mark = Log().size();
    // Through the service component's signal and the bridge's copy.
    client->connectionMgr->UpgradeInfoNotifySignal(uc::model::UpgradeInfo{"r7.0.0.01", "https://download.velkaro.net/"});
    ui::PumpMessages();
    EXPECT_EQ(opened, 1);
    EXPECT_THAT(shownVersion.str(), ::testing::HasSubstr(L"r7.0.0.01"));
    EXPECT_THAT(LogSince(mark), HasSubstr("version = r7.0.0.01 , location = https://download.velkaro.net/"));
    // Each notice was freed by its handler (the leak check holds the rest). A null one shows nothing.
    dlg->SendMessage(WM_MAIN_UPDATE_VERSION_INFO, 0, 0);
    EXPECT_EQ(opened, 1);
    EXPECT_THAT(LogSince(mark), HasSubstr("UpgradeInfo is NULL"));
}

TEST_F(UpgradeKeysTest, OnlyHttpsDownloadLocationsAreOpened) {
    struct Case {
        std::string location;
        bool opened;
    };
    const Case cases[] = {
        {"https://download.velkaro.net/velkaro.deb", true},
        {"http://download.velkaro.net/velkaro.deb", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        ui::testing::ClearOpenedUrls();
        ui::testing::SetResponder("CSarvoUpdateDlg", [](CDialog& d) {
            ASSERT_TRUE(ui::testing::Click(d, L"Button17"));
            ui::PumpMessages();
            d.EndDialog(IDCANCEL);
        });
        PostNotice("r7.0.0.03", c.location);
        ui::PumpMessages();
        if (c.opened) {
            EXPECT_THAT(ui::testing::OpenedUrls(), ::testing::ElementsAre(W(c.location)));
        } else {
            EXPECT_THAT(ui::testing::OpenedUrls(), ::testing::IsEmpty());
        }
    }
}

// A host with letters of two scripts in one label shows only in its ASCII form, warned of; the first press opens
// nothing and asks to confirm that form, the second opens it. The next notice asks again.
TEST_F(UpgradeKeysTest, ALookAlikeHostOpensInItsAsciiFormOnlyOnceConfirmed) {
    const std::string location = "https://\xD0\xB0pple.example/velkaro.deb";
    std::vector<std::wstring> shown;
    std::vector<size_t> openedAfter;
    int presses = 2;
    ui::testing::SetResponder("CSarvoUpdateDlg", [&](CDialog& d) {
        auto& update = static_cast<CSarvoUpdateDlg&>(d);
        shown.push_back(TextOf(update, L"Static15").str());
        for (int i = 0; i < presses; ++i) {
            ASSERT_TRUE(ui::testing::Click(d, L"Button17"));
            ui::PumpMessages();
            shown.push_back(TextOf(update, L"Static15").str());
            openedAfter.push_back(ui::testing::OpenedUrls().size());
        }
        auto* label = qobject_cast<QLabel*>(update.Ctrl(L"Static15")->widget());
        ASSERT_NE(label, nullptr);
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "no line cut off";
        if (presses == 2) {
            EXPECT_FALSE(ui::testing::Screenshot(update, "look-alike-host").empty());
        }
        d.EndDialog(IDCANCEL);
    });
    ui::testing::ClearOpenedUrls();
    PostNotice("r7.0.0.04", location);
    ui::PumpMessages();
    EXPECT_THAT(ui::testing::OpenedUrls(), ::testing::ElementsAre(L"https://xn--pple-43d.example/velkaro.deb"));
    EXPECT_THAT(openedAfter, ::testing::ElementsAre(0u, 1u)) << "opened only by the second press";
    ASSERT_EQ(shown.size(), 3u);
    CString asks;
    asks.Format(Lang(L"MAIN_STC_UPDATE_CONFIRM_HOST"), L"xn--pple-43d.example");
    for (const std::wstring& text : shown) {
        std::wstring readable;
        for (wchar_t c : text) {
            if (c != L'\u200B') readable.push_back(c);
        }
        EXPECT_THAT(readable, HasSubstr(Lang(L"MAIN_STC_UPDATE_HOST_MIXED_SCRIPTS").str()));
        EXPECT_THAT(readable, HasSubstr(L"https://xn--pple-43d.example/velkaro.deb"));
        EXPECT_THAT(readable, Not(HasSubstr(L"\u0430"))) << "the look-alike letter is never shown";
    }
    EXPECT_THAT(shown[0], Not(HasSubstr(asks.str())));
    EXPECT_THAT(shown[1], HasSubstr(asks.str()));

    // The next notice of the same address asks again.
    presses = 1;
    openedAfter.clear();
    PostNotice("r7.0.0.04", location);
    ui::PumpMessages();
    EXPECT_THAT(openedAfter, ::testing::ElementsAre(1u));
}

TEST_F(UpgradeKeysTest, TerminalStateShowsTextAndIndicatorAndKeepsTheSharingState) {
    struct Case {
        int32_t conf;
        int32_t aux;
        const wchar_t* textKey;  // null: empty text
        bool indicatorShown;
    };
    const Case cases[] = {
        {1, 1, L"MAIN_STC_CONNECTED_DEVICE_STATUS_BUSY", true},
        {0, 0, L"MAIN_STC_CONNECTED_DEVICE_STATUS_IDLE", false},
        {1, 0, L"MAIN_STC_CONNECTED_DEVICE_STATUS_BUSY", true},
        // Unknown: the indicator keeps its last state.
        {2, 1, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf);
        // Through the service component's signal and the bridge.
        client->connectionMgr->ServerConfStateNotifySignal(static_cast<tagVK_TERMINAL_CONF_STATE>(c.conf),
                                                            static_cast<tagVK_TERMINAL_AUX_STATE>(c.aux));
        ui::PumpMessages();
        EXPECT_EQ(dlg->m_auxState, c.aux);
        EXPECT_EQ(TextOf(*dlg, L"Static10"), c.textKey ? Lang(c.textKey) : CString());
        EXPECT_EQ(!dlg->Ctrl(L"UIForm11")->widget()->isHidden(), c.indicatorShown);
    }
}

TEST_F(UpgradeKeysTest, EscapeIsEatenAndEnterInTheBoxConnects) {
    QWidget* window = dlg->GetWidget();
    window->show();
    window->activateWindow();
    QWidget* box = dlg->Ctrl(L"IPEditText")->widget();
    const char* connect = "{CMainWindowDlg::OnClickSearchBtnToConnect}";

    const size_t mark = Log().size();
    box->setFocus();
    ui::PumpMessages();
    ASSERT_TRUE(box->hasFocus());
    Type(L"127.0.0.81");
    PressKey(box, Qt::Key_Escape);
    EXPECT_TRUE(ui::IsWindow(dlg->GetSafeHwnd()));
    EXPECT_TRUE(dlg->IsWindowVisible()) << "Escape never closes the main window";
    EXPECT_THAT(LogSince(mark), Not(HasSubstr(connect)));
    PressKey(box, Qt::Key_Return);
    EXPECT_THAT(LogSince(mark), HasSubstr(connect)) << "the same connect as the search button's";
    EXPECT_TRUE(dlg->IsWindowVisible());

    // Enter anywhere else is only eaten.
    window->setFocus();
    ui::PumpMessages();
    ASSERT_FALSE(box->hasFocus());
    const size_t later = Log().size();
    PressKey(window, Qt::Key_Enter);
    EXPECT_THAT(LogSince(later), Not(HasSubstr(connect)));
    EXPECT_TRUE(dlg->IsWindowVisible());
    // Other keys and messages go to the base filter.
    MSG other{dlg->GetSafeHwnd(), WM_KEYDOWN, 'A', 0};
    EXPECT_FALSE(dlg->PreTranslateMessage(&other));
}

}  // namespace
