// The main window over the real service component and projection client: start-up and shut-down, the
// message table and the notification hop, power and session events, a skin that lacks controls, and the
// terminal search against the fake terminal on loopback.
#include <algorithm>
#include <atomic>
#include <cwctype>
#include <filesystem>
#include <fstream>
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
#include "framework/MsgItem.h"
#include "kelto_msg.h"
#include "testkit/fake_terminal.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"

// After the service component's headers, whose signal header uses words Qt's define.
#include <QApplication>
#include <QImage>
#include <QWidget>

using ::testing::HasSubstr;
using ::testing::Not;
using uc::model::VKClient;
using velkaro_win_test::OpenSkin;
using velkaro_win_test::ProgramDir;
using velkaro_win_test::ReadAll;

namespace {

using namespace velkaro_win_test;

// ---- Start-up and shut-down

TEST_F(MainWindowTest, StartsWithObserversPanelTrayAndRecordsAndDetachesOnDestroy) {
    // The first start.
    client->SetYeltUnicode("");
    client->SetYeltAddress("");
    client->SetYeltPort("");
    for (const char* address : {"127.0.0.21", "127.0.0.22"}) {
        uc::model::Record record;
        record.ipAddress = address;
        record.deviceName = std::string("Room ") + address;
        ASSERT_TRUE(client->recordMgr->AddRecord(record));
    }
    Open();
    EXPECT_EQ(client->connectionMgr->observer, dlg.get());
    EXPECT_EQ(client->webControlChannelMgr->observer, dlg.get());
    EXPECT_EQ(client->callControlMgr->observer, dlg.get());
    EXPECT_EQ(dlg->GetWindowText(), L"Velkaro");
    // First start: an identity of digits, the default address and port.
    const std::string identity = client->GetYeltUnicode();
    EXPECT_FALSE(identity.empty());
    EXPECT_EQ(identity.find_first_not_of("0123456789"), std::string::npos) << identity;
    EXPECT_EQ(client->GetYeltAddress(), DEFAULT_YELT_ADDRESS);
    EXPECT_EQ(client->GetYeltPort(), "8544");
    // The start-up probe looks that name up, at the fixture's name server on loopback.
    EXPECT_TRUE(PumpUntil([&] {
        for (const auto& q : loopbackDns->queries()) {
            if (q.name == DEFAULT_YELT_ADDRESS) return true;
        }
        return false;
    }));
    // The tray icon.
    TrayIconRecord icon{};
    ASSERT_TRUE(ui::testing::FindTrayIcon(dlg->GetSafeHwnd(), 240, &icon));
    EXPECT_EQ(icon.tip, L"Velkaro");
    EXPECT_EQ(icon.callbackMessage, WM_MAIN_TRAY);
    // The device panel, hosted, with the records newest first.
    ASSERT_NE(dlg->m_pDeviceListDlg, nullptr);
    EXPECT_TRUE(ui::IsWindow(dlg->m_pDeviceListDlg->GetSafeHwnd()));
    EXPECT_EQ(dlg->m_pDeviceListDlg->m_nShowMode, 1);
    EXPECT_THAT(Addresses(dlg->m_vecRecords),
                ::testing::ElementsAre("127.0.0.22 Room 127.0.0.22", "127.0.0.21 Room 127.0.0.21"));
    EXPECT_EQ(Addresses(dlg->m_pDeviceListDlg->m_historyList), Addresses(dlg->m_vecRecords));
    EXPECT_EQ(dlg->SendMessage(WM_MAIN_KIT_QUERY, 0, 0), 1);
    const HWND hwnd = dlg->GetSafeHwnd();
    Close();
    EXPECT_EQ(client->connectionMgr->observer, nullptr);
    EXPECT_EQ(client->webControlChannelMgr->observer, nullptr);
    EXPECT_EQ(client->callControlMgr->observer, nullptr);
    EXPECT_FALSE(ui::testing::FindTrayIcon(hwnd, 240, &icon)) << "the icon goes with the window";
    // A later start keeps the identity, even with address and port emptied meanwhile.
    client->SetYeltAddress("");
    client->SetYeltPort("");
    Open();
    EXPECT_EQ(client->GetYeltUnicode(), identity);
    EXPECT_EQ(client->GetYeltAddress(), "");
    EXPECT_EQ(client->GetYeltPort(), "");
}

// ---- The message table

TEST_F(MainWindowTest, HeapRecordsAreFreedByTheirHandlersAndNullOnesIgnored) {
    Open();
    // The upgrade notice opens its dialog; a data-transfer result shows its failure text.
    ui::testing::SetResponder("CSarvoUpdateDlg", [](CDialog& d) { d.EndDialog(IDCANCEL); });
    ui::testing::SetResponder("CSarvoWarningDlg", [](CDialog& d) { d.EndDialog(IDOK); });
    // A look-up answer taken as a server test's: without the access-server dialog it is only logged.
    dlg->m_bTestingSearchCode = true;
    // Each posted record is the handler's, whatever it decides (the sanitizer reports any leak).
    struct Case {
        UINT message;
        std::function<WPARAM()> make;
    };
    const std::vector<Case> cases = {
        {WM_MAIN_SEARCH_TERMINAL_RESULT, [] { return reinterpret_cast<WPARAM>(new TerminalItem); }},
        {WM_MAIN_UPDATE_VERSION_INFO, [] { return reinterpret_cast<WPARAM>(new uc::model::UpgradeInfo{"9", "x"}); }},
        {WM_MAIN_TERMINAL_INFO_RESULT, [] { return reinterpret_cast<WPARAM>(new uc::model::ConnectionInfo); }},
        {WM_MAIN_SEARCH_CODE_RESULT,
         [] { return reinterpret_cast<WPARAM>(new uc::model::SearchProjectionCodeResult); }},
        {WM_MAIN_MAILBOX_DATA_RESULT,
         [] { return reinterpret_cast<WPARAM>(new tagVK_MAILBOX_DATA{true, false, tagVK_WEB_CTRL_CALL_STATE(5), true}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_TRUE(dlg->PostMessage(c.message, c.make(), 0));
        EXPECT_TRUE(dlg->PostMessage(c.message, 0, 0)) << "null";
        ui::PumpMessages();
    }
    EXPECT_TRUE(dlg->m_mailBoxData.mic);
    EXPECT_EQ(dlg->m_mailBoxData.callState, 5);
    EXPECT_TRUE(dlg->m_mailBoxData.auxSend);
    EXPECT_THAT(Log(), HasSubstr("m_mailBoxData.mic = 1, chair = 0, callState = 5, auxSend = 1"));
    // The three notification messages with a null item, and an item the window never handed out.
    for (UINT message : {WM_MAIN_CONNECTION_NOTIFY, WM_MAIN_WEBCHANNEL_NOTIFY, WM_MAIN_CALLCONTROL_NOTIFY}) {
        dlg->SendMessage(message, 0, 0);
    }
    davo::framework::MsgItem foreign;
    dlg->SendMessage(WM_MAIN_CONNECTION_NOTIFY, 0, reinterpret_cast<LPARAM>(&foreign));
    // Messages without a record, in the table's order.
    for (UINT message : {WM_MAIN_CONNECT_RSP, WM_MAIN_VERIFY_RSP, WM_MAIN_DISCONNECT_RSP, WM_MAIN_SEND_AUX_RESULT,
                         WM_MAIN_STOP_AUX_RESULT, WM_MAIN_AUX_SEND_IND, WM_MAIN_AUX_STOP_IND, WM_MAIN_DISCONNECT_IND,
                         WM_MAIN_SEND_DATA_RESULT, WM_MAIN_CONF_STATE, WM_MAIN_CONNECTED_STYLE_RSP,
                         WM_MAIN_SAVE_YELT_CONFIG, WM_MAIN_DETECT_SERVER_RESULT, WM_MAIN_RESTART_APP,
                         WM_MAIN_PPT_FULLSCREEN, WM_MAIN_DEVICE_ACTIVATED, WM_MENU_ITEM_CLICK}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(dlg->SendMessage(message, 0, 0), 0);
    }
}

TEST_F(MainWindowTest, AccessServerTestTimerGivesUpOnceThenStops) {
    // No access server, so no real probe answers in between: the flag stands for a probe still unanswered.
    client->SetYeltUnicode("1");
    client->SetYeltAddress("");
    Open();
    bridge->SetAppFBYeltDetectFlag(1);
    dlg->SendMessage(WM_TIMER, TIMER_YELT_DETECT, 0);
    EXPECT_EQ(bridge->bIsAppFBYeltDetect, 0);
    std::string log = Log();
    EXPECT_THAT(log, HasSubstr("YELT detect failed kelto no response time out, need to show save btn"));
    EXPECT_THAT(log, HasSubstr("{CMainWindowDlg::OnDetectProctionServer}"));
    EXPECT_THAT(log, Not(HasSubstr("YELT Detect  Kelto Has response, So kill Timer")));
    dlg->SendMessage(WM_TIMER, TIMER_YELT_DETECT, 0);
    EXPECT_THAT(Log(), HasSubstr("YELT Detect  Kelto Has response, So kill Timer"));
}

TEST_F(MainWindowTest, NotificationsReachTheManagerAndNoneAfterDestroy) {
    Open();
    // A connection item through the whole hop: pump thread -> window -> manager -> bridge -> window.
    auto* stop = new davo::framework::MsgItem;
    stop->type = davo::framework::MSGTYPE_SEARCH_STOP;
    stop->content = "<reason>1</reason>";
    dlg->SetSearchState(1);
    std::thread([&] { EXPECT_TRUE(dlg->OnConnectionNotification(stop)); }).join();
    ui::PumpMessages();
    ui::PumpMessages();
    EXPECT_EQ(dlg->m_nSearchState, 2) << "the stop reached the search";
    // Items posted but not yet delivered when the window goes are freed with it; items given afterwards
    // are freed by the observer at once (the sanitizer reports a leak or a use after free).
    std::atomic<bool> run{true};
    std::thread pump([&] {
        while (run) {
            dlg->OnConnectionNotification(new davo::framework::MsgItem);
            dlg->OnWebControlChannelNotification(new davo::framework::MsgItem);
            dlg->OnCallControlNotification(new davo::framework::MsgItem);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dlg->DestroyWindow();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run = false;
    pump.join();
    ui::PumpMessages();
    EXPECT_TRUE(dlg->OnConnectionNotification(new davo::framework::MsgItem));
    EXPECT_TRUE(dlg->OnCallControlNotification(nullptr));
    SetAppMainWnd(nullptr);
    dlg.reset();
}

TEST_F(MainWindowTest, SuspendDisconnectsAndALockWhileSharingStopsTheShare) {
    Open();
    ui::testing::InjectPrepareForSleep(true);
    ui::PumpMessages();
    ui::testing::InjectPrepareForSleep(false);
    ui::PumpMessages();
    std::string log = Log();
    EXPECT_THAT(log, HasSubstr("{CMainWindowDlg::WindowProc} SYSTEM  Sleep"));
    EXPECT_THAT(log, HasSubstr("{CMainWindowDlg::OnStatusDisconnectBtn}"));
    EXPECT_THAT(log, HasSubstr("{CMainWindowDlg::WindowProc} SYSTEM  wake"));
    // Locked while connected: nothing; while sharing: the share button's message.
    ui::testing::InjectLockedHint(true);
    dlg->m_nCurStatus = SARVO_STATUS_CONNECT;
    ui::testing::InjectSessionLock();
    ui::PumpMessages();
    EXPECT_THAT(Log(), Not(HasSubstr("{CMainWindowDlg::OnStatusSendAndStopBtn}")));
    dlg->m_nCurStatus = SARVO_STATUS_SEND;
    ui::testing::InjectSessionLock();
    ui::PumpMessages();
    EXPECT_THAT(Log(), HasSubstr("{CMainWindowDlg::OnStatusSendAndStopBtn}"));
    ui::testing::ClearLockedHint();
}

// ---- Skin

TEST_F(MainWindowTest, AFormMissingControlsStillRuns) {
    velkaro::testkit::TempDir skin;
    std::filesystem::copy_file(ProgramDir() + "Themes/Main.skn", skin.file("Main.skn"));
    // Only the search area with its button: every other control is missing.
    std::ofstream(skin.file("Main.dui")) << R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>Main</class><widget class="QWidget" name="Main">
 <property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>200</height></rect></property>
 <widget class="QWidget" name="UIForm4">
  <widget class="QPushButton" name="Button32"/>
 </widget>
</widget><resources/><connections/></ui>
)";
    UseSkin(skin.path() + "/");
    Open();
    EXPECT_NE(dlg->Ctrl(L"Button32"), nullptr);
    EXPECT_EQ(dlg->Ctrl(L"IPEditText"), nullptr);
    EXPECT_THAT(Log(), HasSubstr("control IPEditText missing below UIForm40"));
    Click(L"Button32");
    EXPECT_EQ(dlg->m_nSearchState, 1);
    dlg->PostMessage(WM_MAIN_SEARCH_TERMINAL_RESULT, reinterpret_cast<WPARAM>(new TerminalItem), 0);
    dlg->PostMessage(WM_MAIN_SEARCH_TERMINAL_RESULT, 0, 1);
    dlg->RestoreMainView();
    // The failed test opens the access-server dialog with its tip.
    ui::testing::SetResponder("CYELTConfigDlg", [](CDialog& d) { d.EndDialog(IDCANCEL); });
    dlg->OnTestSearchCodeFailed();
    ui::PumpMessages();
    EXPECT_EQ(dlg->m_nSearchState, 2);
}

// ---- Views and clicks


TEST_F(MainWindowTest, FirstStatesAndTextsOfTheViews) {
    Open();
    struct Case {
        const wchar_t* key;
        bool visible;
        const wchar_t* textKey;  // null: not looked at
    };
    const Case cases[] = {
        {L"UIForm4", true, nullptr},
        {L"Button32", true, L"MAIN_BTN_BEGIN_SEARCH"},
        {L"Animate3", false, nullptr},
        {L"Static112", true, L"MAIN_STC_START_SEARCH"},
        {L"Static113", false, nullptr},
        {L"Static114", false, L"MAIN_STC_NEW_DEVICE"},
        {L"Static115", false, L"MAIN_STC_NEW_DEVICE_UNIT"},
        {L"UIForm40", true, nullptr},
        {L"IPEditText", true, nullptr},
        {L"Button28", false, nullptr},
        {L"Button31", false, nullptr},
        {L"UIForm5", true, nullptr},
        {L"UIForm6", false, nullptr},
        {L"Button6", true, L"MAIN_BTN_DISCONNECT"},
        {L"cancel", true, L"MAIN_BTN_CANCEL_CONNECT"},
        {L"Button4", true, L"MAIN_BTN_RECONNECT"},
        {L"Button5", true, L"MAIN_BTN_BACK"},
        {L"ConnectingForm", false, nullptr},
        {L"ConnectingForm.Static64", true, L"MAIN_STC_STATUS_CONNECTING"},
        {L"ConnectingForm.Static66", true, L"MAIN_STC_CONNECTING_DEVICE_NAME"},
        {L"UIForm9", false, nullptr},
        {L"UIForm10", false, nullptr},
        {L"UIForm11", false, nullptr},
        {L"Button3", false, L"MAIN_BTN_START_SHARE"},
        {L"StopShare", false, L"MAIN_BTN_STOP_SHARE"},
        {L"Static4", true, L"MAIN_STC_STATUS_CONNECTED"},
        {L"Static10", true, L"MAIN_STC_CONNECTED_DEVICE_STATUS_IDLE"},
        {L"UIForm38", false, nullptr},
        {L"UIForm38.Static64", true, L"MAIN_STC_STATUS_CONNECT_FAILED"},
        {L"UIForm38.Static65", true, L"MAIN_STC_ERROR_HAVE_COMMMON"},
        {L"UIForm38.Static66", true, L"MAIN_STC_CONNECT_FAILED_DEVICE_NAME"},
        {L"TitleName", true, L"MAIN_STC_TITLE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.key));
        CtrlBase* ctrl = dlg->Ctrl(c.key);
        ASSERT_NE(ctrl, nullptr);
        // Visible as far as its own flag goes (its view may be hidden).
        EXPECT_EQ(!ctrl->widget()->isHidden(), c.visible);
        if (c.textKey) {
            EXPECT_EQ(ctrl->GetText(), Lang(c.textKey));
        }
    }
    EXPECT_NE(dlg->Ctrl(L"ConnectingForm.Static64"), dlg->Ctrl(L"UIForm38.Static64")) << "one name, two controls";
    EXPECT_FALSE(dlg->Ctrl(L"Animate3")->IsAnimating());
    EXPECT_TRUE(dlg->Ctrl(L"IPEditText")->GetText().IsEmpty()) << "the hint is no text";
}

// The pixels of a picture near the focus mark's colour, within the edge band of width 3 all round.
int MarkPixelsOnTheEdge(const QImage& image) {
    const QColor mark(0xF3, 0x9F, 0x3B);
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (x >= 3 && y >= 3 && x < image.width() - 3 && y < image.height() - 3) continue;
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - mark.red()) < 40 && std::abs(c.green() - mark.green()) < 40 &&
                std::abs(c.blue() - mark.blue()) < 40) {
                ++n;
            }
        }
    }
    return n;
}

// The keyboard's place is plain: a control with the focus (a push button, a picture button, the address box) has a
// ring of the mark's colour along its whole edge; without it, none.
TEST_F(MainWindowTest, TheFocusedControlHasAPlainRing) {
    Open();
    QWidget* window = dlg->GetWidget();
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ui::PumpMessages();
    for (const wchar_t* key : {L"Button32", L"SettingBtn", L"IPEditText"}) {
        SCOPED_TRACE(Utf8(key));
        QWidget* w = dlg->Ctrl(key)->widget();
        ASSERT_TRUE(w->isVisible());
        window->setFocus(Qt::OtherFocusReason);
        ui::PumpMessages();
        ASSERT_FALSE(w->hasFocus());
        const int without = MarkPixelsOnTheEdge(w->grab().toImage());
        w->setFocus(Qt::TabFocusReason);
        ui::PumpMessages();
        ASSERT_TRUE(w->hasFocus());
        const QImage focused = w->grab().toImage();
        ui::testing::ScreenshotWidget(w, "focus-" + Utf8(key));
        EXPECT_EQ(without, 0);
        // Most of the band's outer two rows and columns.
        const int perimeter = 2 * (focused.width() + focused.height());
        EXPECT_GT(MarkPixelsOnTheEdge(focused), perimeter * 3 / 2) << focused.width() << "x" << focused.height();
    }
}

TEST_F(MainWindowTest, ClicksReachTheirOperations) {
    Open();
    // The close button hides to the tray rather than ending the window's run.
    client->SetCloseButtonAction(static_cast<tagCLOSE_BUTTON_ACTION>(1));
    // The connect button with an empty box warns.
    ui::testing::SetResponder("CSarvoWarningDlg", [](CDialog& d) { d.EndDialog(IDOK); });
    struct Case {
        const wchar_t* control;
        const char* logged;
    };
    const Case cases[] = {
        {L"minBtn", "{CMainWindowDlg::Tray}"},
        {L"btnClose", "{CMainWindowDlg::OnCloseBtnClicked}"},
        {L"SettingBtn", "{CMainWindowDlg::CalMenuShowPonit}"},
        {L"cancel", "{CMainWindowDlg::OnCancelConnect}"},
        {L"StopShare", "{CMainWindowDlg::OnStatusSendAndStopBtn}"},
        {L"Button4", "{CMainWindowDlg::BeginConnectToEndPoint}"},
        {L"Button5", "{CMainWindowDlg::BackToMainToMainView}"},
        {L"Button31", "{CMainWindowDlg::OnClickSearchBtnToConnect}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.control));
        EXPECT_THAT(Log(), Not(HasSubstr(c.logged)));
        Click(c.control);
        EXPECT_THAT(Log(), HasSubstr(c.logged));
    }
    EXPECT_EQ(dlg->SendMessage(WM_SM_LBUTTONUP, 0, 0), -1);
    EXPECT_EQ(dlg->SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(dlg->Ctrl(L"Static4")), 0), 0);
    // The disconnect question follows the status; only its OK disconnects.
    struct Tip {
        int32_t status;
        const wchar_t* textKey;
        intptr_t answer;
    };
    const Tip tips[] = {
        {SARVO_STATUS_CONNECT, L"MAIN_STC_DISCONNECT_CONNECT_TIP", IDCANCEL},
        {SARVO_STATUS_CONNECTING, L"MAIN_STC_DISCONNECT_CONNECT_TIP", IDOK},
        {SARVO_STATUS_SEND, L"MAIN_STC_DISCONNECT_SHAREE_TIP", IDOK},
    };
    int disconnects = 0;
    auto count = [] {
        const std::string log = Log();
        int n = 0;
        for (size_t at = log.find("{CMainWindowDlg::OnStatusDisconnectBtn} ENTER"); at != std::string::npos;
             at = log.find("{CMainWindowDlg::OnStatusDisconnectBtn} ENTER", at + 1)) {
            ++n;
        }
        return n;
    };
    for (const Tip& t : tips) {
        SCOPED_TRACE(t.status);
        dlg->m_nCurStatus = t.status;
        CString shown;
        ui::testing::SetResponder("CTipDialog", [&](CDialog& d) {
            shown = static_cast<CTipDialog&>(d).m_strTipContent;
            d.EndDialog(t.answer);
        });
        Click(L"Button6");
        EXPECT_EQ(shown, Lang(t.textKey));
        if (t.answer == IDOK) ++disconnects;
        EXPECT_EQ(count(), disconnects);
    }
}

TEST_F(MainWindowTest, RestoreMainViewShowsTheSearchViewAgain) {
    Open();
    for (const wchar_t* key : {L"UIForm4", L"UIForm40", L"UIForm5"}) dlg->Ctrl(key)->ShowControl(false);
    for (const wchar_t* key : {L"ConnectingForm", L"UIForm6", L"cancel", L"Button6"}) dlg->Ctrl(key)->ShowControl(true);
    dlg->Ctrl(L"Animate8")->StartAnimation();
    uc::model::Record record;
    record.ipAddress = "127.0.0.41";
    record.deviceName = "Later";
    ASSERT_TRUE(client->recordMgr->AddRecord(record));
    dlg->RestoreMainView();
    ui::PumpMessages();
    for (const wchar_t* key : {L"UIForm4", L"UIForm40", L"UIForm5"}) EXPECT_FALSE(dlg->Ctrl(key)->widget()->isHidden());
    for (const wchar_t* key : {L"ConnectingForm", L"UIForm6", L"cancel", L"Button6", L"UIForm9", L"UIForm38"}) {
        EXPECT_TRUE(dlg->Ctrl(key)->widget()->isHidden()) << Utf8(key);
    }
    EXPECT_FALSE(dlg->Ctrl(L"Animate8")->IsAnimating());
    EXPECT_THAT(Addresses(dlg->m_vecRecords), ::testing::ElementsAre("127.0.0.41 Later"));
}

// Every dialog the window runs over itself opens inside it, a margin left on each side: none overhangs the
// 380-pixel window, whatever page it was opened from.
TEST_F(MainWindowTest, EveryDialogOpensInsideTheMainWindow) {
    Open();
    dlg->ShowWindow(SW_SHOWNORMAL);
    ui::PumpMessages();
    RECT main{};
    dlg->GetWindowRect(&main);
    ASSERT_EQ(main.right - main.left, 380);
    struct Case {
        const char* cls;
        std::function<void()> open;
    };
    CSarvoAboutDlg about(dlg.get());
    CSarvoWarningDlg warning(dlg.get());
    const Case cases[] = {
        {"CSarvoAboutDlg", [&] { about.DoModal(); }},
        {"CSarvoWarningDlg", [&] { warning.DoModal(); }},
        {"CSarvoConnecttingDlg", [&] { dlg->m_SarvoPassWordDlg.DoModal(); }},
        {"CTipDialog", [&] { dlg->m_tipDlg.DoModal(); }},
        {"CSarvoUpdateDlg", [&] { dlg->m_updateDlg.DoModal(); }},
        {"CSarvoWarningDlgTwo", [&] { dlg->m_warningDlgTwo.DoModal(); }},
        {"CYELTConfigDlg", [&] { dlg->m_YeltConfigDlg.DoModal(); }},
        {"CYeltTipDlg", [&] { dlg->m_yeltTipDlg.DoModal(); }},
        {"CBasicSettingDlg", [&] { dlg->m_settingDlg.DoModal(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        RECT r{};
        bool shown = false;
        ui::testing::SetResponder(c.cls, [&](CDialog& d) {
            shown = true;
            // Placed as it shows.
            d.GetWidget()->show();
            ui::PumpMessages();
            d.GetWindowRect(&r);
            d.EndDialog(IDCANCEL);
        });
        c.open();
        ASSERT_TRUE(shown);
        EXPECT_GE(r.left, main.left + 8) << r.left << ".." << r.right << " over " << main.left << ".." << main.right;
        EXPECT_LE(r.right, main.right - 8) << r.left << ".." << r.right << " over " << main.left << ".." << main.right;
        EXPECT_GE(r.top, main.top);
        EXPECT_LE(r.bottom, main.bottom);
    }
}

// ---- Terminal search

class MainWindowSearchTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(terminal.ok());
        gProfile.multicastIpv4Address = "127.0.0.1";
        gProfile.broadcastIpv4Address = "127.0.0.1";
        gProfile.groupPort = terminal.port();
        gProfile.searchMaxTerminalNum = 100;
    }
    void Found(const std::string& address, const std::string& name) {
        bridge->OnSearchResultSignal(false, VK_E_SEARCH_STOP_CLIENT_END,
                                     uc::model::Terminal{SARVO_E_IPV4, address, name, 0, 0, 0});
        ui::PumpMessages();
    }
    std::vector<std::string> PanelFound() { return Addresses(dlg->m_pDeviceListDlg->m_newSearchList); }
    std::vector<std::string> PanelRecords() { return Addresses(dlg->m_pDeviceListDlg->m_historyList); }
    // Typed where the test input can type it; CJK and markup are put in as the box's text.
    void Filter(const std::wstring& text) {
        dlg->Ctrl(L"IPEditText")->ClearText();
        ui::PumpMessages();
        const bool plain = std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswalnum(c) && c < 128; });
        if (plain) {
            Type(text);
        } else {
            dlg->Ctrl(L"IPEditText")->SetText(text.c_str());
            ui::PumpMessages();
        }
    }
    velkaro::testkit::FakeTerminal terminal;
};

TEST_F(MainWindowSearchTest, FindsListsFiltersClearsAndStops) {
    const std::string longName(300, 'N');
    const std::vector<std::pair<std::string, std::string>> terminals = {
        {"127.0.0.31", "Board Room"}, {"127.0.0.32", ""}, {"127.0.0.33", longName},
        {"127.0.0.34", "<b>Lab</b> & co"}, {"127.0.0.35", "会议室"}};
    for (const auto& [address, name] : terminals) ASSERT_TRUE(terminal.addTerminal(address, name, 0));
    for (const auto& [address, name] : std::vector<std::pair<std::string, std::string>>{
             {"127.0.0.31", "Board Room"}, {"10.9.9.9", "Lobby"}}) {
        uc::model::Record record;
        record.ipAddress = address;
        record.deviceName = name;
        ASSERT_TRUE(client->recordMgr->AddRecord(record));
    }
    Open();
    Click(L"Button32");
    EXPECT_EQ(dlg->m_nSearchState, 1);
    EXPECT_EQ(dlg->Ctrl(L"Button32")->GetText(), Lang(L"MAIN_BTN_STOP_SEARCH"));
    EXPECT_TRUE(dlg->Ctrl(L"Animate3")->IsAnimating());
    ui::testing::Screenshot(*dlg, "searching");
    ASSERT_TRUE(velkaro::testkit::eventually([&] {
        ui::PumpMessages();
        return dlg->m_vecSearchResult.size() >= terminals.size();
    })) << dlg->m_vecSearchResult.size();
    std::vector<std::string> found = Addresses(dlg->m_vecSearchResult);
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected;
    for (const auto& [address, name] : terminals) expected.push_back(address + " " + name);
    EXPECT_EQ(found, expected);
    // A terminal reported twice is listed twice.
    Found("127.0.0.36", "Twice");
    Found("127.0.0.36", "Twice");
    ASSERT_EQ(dlg->m_vecSearchResult.size(), terminals.size() + 2);
    EXPECT_EQ(PanelFound(), Addresses(dlg->m_vecSearchResult));
    Click(L"Button32");
    EXPECT_EQ(dlg->m_nSearchState, 2);
    EXPECT_EQ(dlg->Ctrl(L"Button32")->GetText(), Lang(L"MAIN_BTN_FINISHED_SEARCH"));
    EXPECT_EQ(dlg->Ctrl(L"Static113")->GetText(), L"7");
    EXPECT_FALSE(dlg->Ctrl(L"Static113")->widget()->isHidden());
    EXPECT_FALSE(dlg->Ctrl(L"Animate3")->IsAnimating());
    // Results after the stop are dropped.
    Found("127.0.0.37", "Late");
    EXPECT_EQ(dlg->m_vecSearchResult.size(), 7u);
    dlg->Ctrl(L"HwndObjTree")->widget()->window()->resize(380, 560);
    dlg->m_pDeviceListDlg->PostMessage(WM_DEVLIST_SET_ALL_FLAG, 0);
    ui::PumpMessages();
    ui::testing::Screenshot(*dlg, "search-results");
    // Filtering by address or name, case-sensitive, in both lists.
    struct Case {
        std::wstring text;
        std::vector<std::string> records;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases = {
        {L"127.0.0.3", {"127.0.0.31 Board Room"},
         {"127.0.0.31 Board Room", "127.0.0.32 ", "127.0.0.33 " + longName, "127.0.0.34 <b>Lab</b> & co",
          "127.0.0.35 会议室", "127.0.0.36 Twice", "127.0.0.36 Twice"}},
        {L"Board", {"127.0.0.31 Board Room"}, {"127.0.0.31 Board Room"}},
        {L"board", {}, {}},
        {L"Lobby", {"10.9.9.9 Lobby"}, {}},
        {L"<b>", {}, {"127.0.0.34 <b>Lab</b> & co"}},
        {L"会议", {}, {"127.0.0.35 会议室"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WStringToUtf8(c.text));
        Filter(c.text);
        EXPECT_EQ(PanelRecords(), c.records);
        std::vector<std::string> panelFound = PanelFound();
        std::vector<std::string> wanted = c.found;
        std::sort(panelFound.begin(), panelFound.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(panelFound, wanted);
        EXPECT_TRUE(Visible(L"Button28") && Visible(L"Button31"));
    }
    Filter(L"Board");
    ui::testing::Screenshot(*dlg, "search-filtered");
    // The clear button restores both lists and hides itself and the connect button.
    Click(L"Button28");
    EXPECT_TRUE(dlg->Ctrl(L"IPEditText")->GetText().IsEmpty());
    EXPECT_EQ(PanelFound(), Addresses(dlg->m_vecSearchResult));
    EXPECT_EQ(PanelRecords(), Addresses(dlg->m_vecRecords));
    EXPECT_FALSE(Visible(L"Button28") || Visible(L"Button31"));
    // A new search starts from an empty found list.
    Click(L"Button32");
    EXPECT_EQ(dlg->m_nSearchState, 1);
    EXPECT_THAT(Addresses(dlg->m_vecSearchResult), Not(::testing::Contains("127.0.0.36 Twice")));
    Click(L"Button32");
    EXPECT_EQ(dlg->m_nSearchState, 2);
}

// A terminal named with a right-to-left override (U+202E "elif-dengis" reads as "signed-file") and a history name
// with isolates: both lists show the controls written out, inert.
TEST_F(MainWindowSearchTest, NamesFromTheNetworkShowTheirDirectionControlsInert) {
    ASSERT_TRUE(terminal.addTerminal("127.0.0.41", "\xE2\x80\xAE" "elif-dengis", 0));
    uc::model::Record record;
    record.ipAddress = "127.0.0.42";
    record.deviceName = "Lab \xE2\x81\xA7" "9\xE2\x81\xA9";
    ASSERT_TRUE(client->recordMgr->AddRecord(record));
    Open();
    Click(L"Button32");
    ASSERT_TRUE(velkaro::testkit::eventually([&] {
        ui::PumpMessages();
        return !dlg->m_vecSearchResult.empty();
    }));
    Click(L"Button32");
    EXPECT_EQ(PanelFound(), (std::vector<std::string>{"127.0.0.41 <U+202E>elif-dengis"}));
    EXPECT_EQ(PanelRecords(), (std::vector<std::string>{"127.0.0.42 Lab <U+2067>9<U+2069>"}));
    dlg->m_pDeviceListDlg->PostMessage(WM_DEVLIST_SET_ALL_FLAG, 0);
    ui::PumpMessages();
    ui::testing::Screenshot(*dlg, "names-inert");
}

TEST_F(MainWindowSearchTest, ASearchThatRunsOutOfTimeEndsFinished) {
    gProfile.searchOverTime = 300;
    Open();
    ui::testing::Screenshot(*dlg, "search-empty");
    Click(L"Button32");
    ASSERT_TRUE(velkaro::testkit::eventually([&] {
        ui::PumpMessages();
        return dlg->m_nSearchState == 2;
    }));
    // The normal end of a search, logged as information.
    EXPECT_THAT(Log(), HasSubstr("[ INFO]<Velkaro>{CMainWindowDlg::OnSearchTeminalResult} Search overtime and stopped."));
    EXPECT_EQ(dlg->Ctrl(L"Static113")->GetText(), L"0");
}

}  // namespace
