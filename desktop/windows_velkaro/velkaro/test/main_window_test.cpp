// The main window over the real service component and projection client: start-up and shut-down, the
// message table and the notification hop, power and session events, a skin that lacks controls, and the
// terminal search against the fake terminal on loopback.
#include <atomic>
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
#include "framework/MsgItem.h"
#include "kelto_msg.h"
#include "testkit/fake_terminal.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"

using ::testing::HasSubstr;
using ::testing::Not;
using uc::model::VKClient;
using velkaro_win_test::OpenSkin;
using velkaro_win_test::ProgramDir;
using velkaro_win_test::ReadAll;

namespace {

// The message layer's loop the projection client needs, run once per test process.
void EnsureMsgLoop() {
    static std::once_flag once;
    static std::thread loop;
    std::call_once(once, [] {
        if (ZORP_MSGP_IsRuning() != 0) return;
        loop = std::thread([] { ZORP_MSGP_Main(); });
        velkaro::testkit::eventually([] { return ZORP_MSGP_IsRuning() != 0; });
        struct Stop : ::testing::Environment {
            void TearDown() override {
                if (!loop.joinable()) return;
                ZORP_MSGP_Uninit();
                loop.join();
            }
        };
        ::testing::AddGlobalTestEnvironment(new Stop);
    });
}

std::string Utf8(const CString& s) { return WStringToUtf8(s.GetString()); }

std::vector<std::string> Addresses(const std::vector<TerminalItem>& items) {
    std::vector<std::string> out;
    for (const TerminalItem& i : items) out.push_back(i.strAddress + " " + i.strName);
    return out;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::testing::App();
        ui::testing::ClearResponders();
        ui::testing::ClearTrayHistory();
        ASSERT_TRUE(CommonLog::LogFactory::Instance()->InitLog("Velkaro", "Velkaro.log", "log",
                                                               "%d(%-5t)[%5p]<%1c>%m%n", 0));
        EnsureMsgLoop();
        client = VKClient::GetClient();
        ASSERT_TRUE(client->Init(VK_E_PRODUCT_NORMAL));
        UseSkin(ProgramDir() + "Themes/");
        velkaro_win_test::UseLanguage(L"1033");
        bridge = std::make_unique<CPresence>();
    }
    void TearDown() override {
        if (dlg) Close();
        bridge.reset();
        SetAppSkin(nullptr);
        ui::FreeSkin();
        ui::PumpMessages();
        client->UnInit();
    }
    void UseSkin(const std::string& folder) {
        SetAppSkin(OpenSkin(folder));
        ASSERT_NE(GetAppSkin(), nullptr);
    }
    void Open() {
        dlg = std::make_unique<CMainWindowDlg>();
        dlg->SetPresence(bridge.get());
        SetAppMainWnd(dlg.get());
        ASSERT_TRUE(dlg->CreateModeless());
        ui::PumpMessages();
    }
    void Close() {
        dlg->DestroyWindow();
        SetAppMainWnd(nullptr);
        ui::PumpMessages();
        dlg.reset();
    }
    void Click(const wchar_t* name) {
        CtrlBase* c = dlg->Ctrl(name);
        ASSERT_NE(c, nullptr) << Utf8(name);
        dlg->SendMessage(WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(c), 0);
        ui::PumpMessages();
    }
    void Type(const std::wstring& text) {
        ASSERT_TRUE(ui::testing::Type(*dlg, L"IPEditText", text));
        ui::PumpMessages();
    }
    bool Visible(const wchar_t* name) {
        CtrlBase* c = dlg->Ctrl(name);
        return c && c->IsVisible();
    }
    static std::string Log() { return ReadAll(ProgramDir() + "log/Velkaro.log"); }

    VKClient* client = nullptr;
    std::unique_ptr<CPresence> bridge;
    std::unique_ptr<CMainWindowDlg> dlg;
};

// ---- Start-up and shut-down

TEST_F(MainWindowTest, StartsWithObserversPanelTrayAndRecordsAndDetachesOnDestroy) {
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
    dlg->OnTestSearchCodeFailed();
    ui::PumpMessages();
    EXPECT_EQ(dlg->m_nSearchState, 2);
}

}  // namespace
