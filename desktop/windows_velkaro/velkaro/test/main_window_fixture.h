#pragma once
// The main window over the real service component and projection client, in the test's own HOME: the client
// initialised, the shipped skin and the English pack, a bridge, and the window made modeless and registered
// as the application's main window.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plumet/Profile.h"
#include "plumet/ServiceModel.h"

#include "MainWindowDlg.h"
#include "Presence.h"
#include "Velkaro.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/commonlog/CommonLog.h"
#include "dialog_fixture.h"
#include "kelto_msg.h"
#include "pump_fixture.h"
#include "qen_netb_dns.h"
#include "testkit/fakedns.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"

namespace velkaro_win_test {

using uc::model::VKClient;

inline std::string Utf8(const CString& s) { return WStringToUtf8(s.GetString()); }

// Pumps the GUI thread's messages until done holds; false when ms pass first.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 15000) {
    return velkaro::testkit::eventually(
        [&] {
            ui::PumpMessages();
            return done();
        },
        ms);
}

// The connection manager's results that the connect flow would handle, taken by a test that connects with the
// window out of the bridge's way (so that the window only sees what the test is about).
class ConnectionResults : public sigslot::has_slots {
public:
    void Connect(bool ok, tagVK_ERROR_ID error) { connect = ok ? 1 : -static_cast<int>(error) - 1; }
    void Verify(bool ok, tagVK_ERROR_ID error, uint32_t) { verify = ok ? 1 : -static_cast<int>(error) - 1; }
    void Disconnect(bool ok, tagVK_ERROR_ID) { disconnect = ok ? 1 : -1; }
    // 0 no answer yet, 1 success, otherwise minus the error minus one.
    int connect = 0;
    int verify = 0;
    int disconnect = 0;
};

inline std::vector<std::string> Addresses(const std::vector<TerminalItem>& items) {
    std::vector<std::string> out;
    for (const TerminalItem& i : items) out.push_back(i.strAddress + " " + i.strName);
    return out;
}

class MainWindowTest : public ::testing::Test {
protected:
    // The pump thread reads the client's manager as it dispatches: a swap in mid-run is an atomic store.
    void SwapConnectionManager(uc::model::connection::ConnectionMgr* manager) {
        std::atomic_ref<uc::model::connection::ConnectionMgr*>(client->connectionMgr)
            .store(manager, std::memory_order_release);
    }
    static constexpr const char* kLoopbackAccessServer = "127.0.0.1";
    static constexpr const char* kLoopbackAccessPort = "1";
    void SetUp() override {
        // The service component's settings and records go to this test's own folder.
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_STATE_HOME");
        ui::testing::App();
        ui::testing::ClearResponders();
        ui::testing::ClearTrayHistory();
        ASSERT_TRUE(CommonLog::LogFactory::Instance()->InitLog("Velkaro", "Velkaro.log", "log",
                                                               "%d(%-5t)[%5p]<%1c>%m%n", 0));
        // Absent engines leave the media service without them.
        pumptest::KeepVideoEngineMapped();
        pumptest::EnsureMsgLoopToTheEnd();
        client = VKClient::GetClient();
        ASSERT_TRUE(client->Init(VK_E_PRODUCT_NORMAL));
        // As after a first start, but with the access server on loopback, where nothing answers: the default
        // server is a name, looked up at every start and for every typed code. A name a test stores (or the
        // default one, in a test of the first start) is asked of a name server on loopback that knows none.
        UseLoopbackNameServer();
        client->SetYeltUnicode("1");
        client->SetYeltAddress(kLoopbackAccessServer);
        client->SetYeltPort(kLoopbackAccessPort);
        UseSkin(ProgramDir() + "Themes/");
        velkaro_win_test::UseLanguage(L"1033");
        bridge = std::make_unique<CPresence>();
    }
    void TearDown() override {
        if (dlg) Close();
        // A restart asked for by a test must not reach a later one's exit.
        theApp.m_bRestartApp = false;
        bridge.reset();
        SetAppSkin(nullptr);
        ui::FreeSkin();
        ui::PumpMessages();
        client->UnInit();
        kelto_dns_set_server_port(0);
        kelto_dns_set_file_paths("/etc/resolv.conf", "/var");
        QEN_NETB_DnsCleanBuffer();
        loopbackDns.reset();
    }
    // The projection client's resolver asks a name server on loopback that knows no name.
    void UseLoopbackNameServer() {
        loopbackDns = std::make_unique<velkaro::testkit::FakeDnsServer>();
        ASSERT_TRUE(velkaro::testkit::writeFile(dnsDir.file("resolv.conf"), "nameserver 127.0.0.1\n"));
        ASSERT_EQ(kelto_dns_set_file_paths(dnsDir.file("resolv.conf").c_str(), dnsDir.path().c_str()), 0u);
        kelto_dns_set_server_port(loopbackDns->port());
        QEN_NETB_DnsCleanBuffer();
    }
    void UseSkin(const std::string& folder) {
        SetAppSkin(OpenSkin(folder));
        ASSERT_NE(GetAppSkin(), nullptr);
    }
    void Open() {
        dlg = std::make_unique<CMainWindowDlg>();
        // Failure pages at once: the connecting page's least time has a test of its own.
        dlg->m_nMinConnectingMs = 0;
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
    static bool Until(const std::function<bool()>& done, int ms = 15000) { return PumpUntil(done, ms); }
    static std::string Log() { return ReadAll(CommonLog::LogRoot() + "log/Velkaro.log"); }
    // The log written after mark (a size of Log() taken before).
    static std::string LogSince(size_t mark) {
        std::string log = Log();
        return mark < log.size() ? log.substr(mark) : std::string();
    }

    velkaro::testkit::TempDir home;
    velkaro::testkit::TempDir dnsDir;
    std::unique_ptr<velkaro::testkit::FakeDnsServer> loopbackDns;
    VKClient* client = nullptr;
    std::unique_ptr<CPresence> bridge;
    std::unique_ptr<CMainWindowDlg> dlg;
};

inline CString Lang(const wchar_t* key) { return LangResManager::Instance()->GetText(key); }

}  // namespace velkaro_win_test
