// The client object: the one client, Init and UnInit over the real projection client in a folder of the test's
// own (settings, support folder, record store, logs), the failures Init tolerates and those that end it, the
// dongle edition, settings before and after Init, and a connection through the client's managers against the
// fake terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>

#include "VKClientImpl.h"
#include "brinx/base/base_func.h"
#include "fake_dongle.h"
#include "plumet/KELTOManager.h"
#include "plumet/Profile.h"
#include "plumet/ScreenShootManager.h"
#include "plumet/USBcontrol.h"
#include "pump_fixture.h"
#include "CallControlMgrImpl.h"
#include "WebControlChannelMgrImpl.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/fake_terminal_web.h"
#include "testkit/fake_terminal_https.h"
#include "testkit/tempdir.h"
#include "testkit/threads.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"

using davo::framework::MsgItem;
using uc::model::VKClient;
using uc::model::VKClientImpl;
using uc::model::keltomanager::KELTOManager;
namespace fd = velkaro::testkit::fake_dongle;
namespace fs = std::filesystem;

namespace {

// The process's home. Under CTest every case runs in a process of its own with a fresh support folder (the base
// framework works the folder out once per process); the race check runs all cases in one process, where the
// folder and its files are shared, so no case relies on what another left or left out.
const std::string& Home() {
    static velkaro::testkit::TempDir* home = [] {
        auto* dir = new velkaro::testkit::TempDir;
        setenv("HOME", dir->path().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        return dir;
    }();
    return home->path();
}

std::string Support() {
    Home();
    return brinx::getApplicationSupportPath().str();
}

void WriteSettings(const std::string& text) {
    fs::create_directories(fs::path(Support()).parent_path());
    ::mkdir(Support().c_str(), 0700);
    ASSERT_TRUE(velkaro::testkit::writeFile(Support() + "/VKConfig.ini", text));
}

VKClientImpl* Client() {
    Home();
    return static_cast<VKClientImpl*>(VKClient::GetClient());
}

// The host of the client runs the message layer's loop and ends the projection client, as a program would.
class ClientStartup : public ::testing::Test {
protected:
    void SetUp() override {
        Home();
        pumptest::EnsureMsgLoop();
        kelto_sarvo_client_test_mode();
        fd::Reset();
    }
    void TearDown() override {
        Client()->UnInit();
        kelto_sarvo_client_uninit();
        g_ProductType = VK_E_PRODUCT_NORMAL;
        USBcontrol::releaseInstance();
        // The settings of a case go with it.
        fs::remove(Support() + "/VKConfig.ini");
        CIniFileAdapter::LoadConfigFile();
    }
};

TEST_F(ClientStartup, OneClientForEveryCallerAndNothingMadeBeforeInit) {
    VKClient* client = Client();
    ASSERT_NE(nullptr, client);
    EXPECT_EQ(client, VKClient::GetClient());
    EXPECT_EQ(nullptr, client->keltoManager);
    EXPECT_EQ(nullptr, client->connectionMgr);
    EXPECT_EQ(nullptr, client->recordMgr);
    EXPECT_EQ(nullptr, client->webControlChannelMgr);
    EXPECT_EQ(nullptr, client->callControlMgr);
    EXPECT_TRUE(client->UnInit()) << "UnInit of a client never started does nothing";
    EXPECT_FALSE(KELTOManager::IsRunning());
    EXPECT_EQ(0, client->getCurrentSystemVersion()) << "no Windows version here";
    EXPECT_TRUE(std::regex_match(client->GetClientVersion(), std::regex(R"(v\d+\.\d+\.\d+\.\d+)")));
    // The settings before Init: the defaults, and setters that change nothing.
    EXPECT_EQ("8544", client->GetYeltPort());
    EXPECT_FALSE(client->SetYeltPort("9000"));
    EXPECT_EQ("8544", client->GetYeltPort());
    EXPECT_FALSE(client->GetAccelerateStatus());
}

TEST_F(ClientStartup, InitStartsEverythingOnceAndCyclesWithUnInit) {
    WriteSettings("[YELT]\nyelt-port=7000\n");
    VKClientImpl* client = Client();
    ASSERT_TRUE(client->Init(VK_E_PRODUCT_NORMAL));
    EXPECT_TRUE(client->Initialised());
    EXPECT_TRUE(KELTOManager::IsRunning());
    EXPECT_EQ(client, KELTOManager::DispatchClient());
    ASSERT_NE(nullptr, client->connectionMgr);
    ASSERT_NE(nullptr, client->recordMgr);
    ASSERT_NE(nullptr, client->webControlChannelMgr);
    ASSERT_NE(nullptr, client->callControlMgr);
    ASSERT_NE(nullptr, client->ConfigManager());
    EXPECT_EQ(client, client->connectionMgr->client);
    EXPECT_EQ(client, client->webControlChannelMgr->client);
    EXPECT_EQ(client, client->callControlMgr->client);

    EXPECT_TRUE(fs::exists(Support() + "/velkaro.db"));
    uc::model::Record record;
    record.ipAddress = "127.0.0.9";
    record.deviceName = "Room";
    EXPECT_TRUE(client->recordMgr->AddRecord(record));

    // Settings read from the file and written back to it.
    EXPECT_EQ("7000", client->GetYeltPort());
    EXPECT_TRUE(client->SetYeltAddress("yelt.example.test"));
    EXPECT_EQ("yelt.example.test", client->GetYeltAddress());
    EXPECT_NE(std::string::npos, velkaro::testkit::readFile(Support() + "/VKConfig.ini").find("yelt.example.test"));

    // A second Init makes nothing new.
    auto* connection = client->connectionMgr;
    auto* pump = client->keltoManager;
    EXPECT_TRUE(client->Init(VK_E_PRODUCT_NORMAL));
    EXPECT_EQ(connection, client->connectionMgr);
    EXPECT_EQ(pump, client->keltoManager);

    // The client stops and starts again, as often as asked.
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        EXPECT_TRUE(client->UnInit());
        EXPECT_FALSE(client->Initialised());
        EXPECT_FALSE(KELTOManager::IsRunning());
        ASSERT_TRUE(client->Init(VK_E_PRODUCT_NORMAL));
        EXPECT_TRUE(KELTOManager::IsRunning());
        uc::model::Record stored;
        EXPECT_TRUE(client->recordMgr->GetRecordByAddress("127.0.0.9", stored)) << "the records survive";
        EXPECT_EQ("Room", stored.deviceName);
    }
    EXPECT_FALSE(g_isForceCIFflag.load());
    EXPECT_NE(std::string::npos, pumptest::ServiceLog().find("{Init} ENTER"));
}

// A host's end leaves no thread of the client's: the screen capture and the sound loopback controller it started end
// with the client, and a capture asked for later starts again.
TEST_F(ClientStartup, TheClientsEndEndsTheScreenCaptureAndItsSoundThreads) {
    VKClientImpl* client = Client();
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(client->Init(VK_E_PRODUCT_NORMAL));
        ASSERT_NE(nullptr, ScreenShootManager::sharedInstance());
        // A thread takes its name once it runs.
        EXPECT_TRUE(velkaro::testkit::eventually([] { return velkaro::testkit::threadNamed("vk_capture") != 0; }));
        if (cycle == 0) {
            EXPECT_TRUE(velkaro::testkit::eventually([] { return velkaro::testkit::threadNamed("audio_ctrl") != 0; }));
        }
        EXPECT_TRUE(client->UnInit());
        EXPECT_EQ(0, velkaro::testkit::threadNamed("vk_capture"));
        EXPECT_EQ(0, velkaro::testkit::threadNamed("vk_capture_tick"));
        EXPECT_EQ(0, velkaro::testkit::threadNamed("audio_ctrl"));
    }
}

TEST_F(ClientStartup, ARecordStoreThatCannotOpenIsToleratedAndLogged) {
    // A folder where the database file belongs: the store cannot open it.
    fs::remove(Support() + "/velkaro.db");
    fs::create_directories(Support() + "/velkaro.db");
    VKClientImpl* client = Client();
    ASSERT_TRUE(client->Init(VK_E_PRODUCT_NORMAL));
    std::vector<uc::model::Record> records;
    EXPECT_EQ(-1, client->recordMgr->GetAllRecordList(records));
    EXPECT_NE(std::string::npos, pumptest::ServiceLog().find("InitializeSysData failed"));
    fs::remove(Support() + "/velkaro.db");
}

TEST_F(ClientStartup, TheDongleEditionNeedsItsDongle) {
    VKClientImpl* client = Client();
    fd::SetPresent(false);
    EXPECT_FALSE(client->Init(VK_E_PRODUCT_USB_DONGLE));
    EXPECT_FALSE(client->Initialised());
    EXPECT_FALSE(KELTOManager::IsRunning());
    EXPECT_EQ(VK_E_PRODUCT_USB_DONGLE, g_ProductType);
    EXPECT_NE(std::string::npos, pumptest::ServiceLog().find("{Init} USBcontrol::getInstance failed"));
    EXPECT_NE(nullptr, client->connectionMgr) << "what the failed Init made stays";
    USBcontrol::releaseInstance();

    fd::Reset();
    ASSERT_TRUE(client->Init(VK_E_PRODUCT_USB_DONGLE));
    EXPECT_TRUE(fd::IsOpen());
    EXPECT_TRUE(KELTOManager::IsRunning());
    ASSERT_TRUE(client->UnInit());
    EXPECT_FALSE(fd::IsOpen()) << "the connection manager's UnInit releases the dongle";
}

// The support folder holds the connection history, the settings and the logs: it is the user's alone whoever made
// it first (a logger, or an earlier version that left it open to others), and so is the history.
TEST_F(ClientStartup, TheOrdinaryEditionNeverTouchesTheDongleAndMakesAPrivateSupportFolder) {
    fd::SetPresent(false);
    fs::create_directories(Support());
    ::chmod(Support().c_str(), 0755);
    ASSERT_TRUE(Client()->Init(VK_E_PRODUCT_NORMAL));
    EXPECT_EQ(0, fd::OpenCount());
    struct stat st {};
    ASSERT_EQ(0, ::stat(Support().c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    ASSERT_EQ(0, ::stat((Support() + "/velkaro.db").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

// The program's observer: moves items to the test's thread, which runs them as a main thread would.
class Observer : public uc::model::connection::ConnectionUiObserver {
public:
    bool OnConnectionNotification(void* item) override {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(static_cast<MsgItem*>(item));
        return true;
    }
    void Drain(uc::model::connection::ConnectionMgr& manager) {
        for (;;) {
            MsgItem* item = nullptr;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (queue_.empty()) return;
                item = queue_.front();
                queue_.pop_front();
            }
            manager.HandleConnectionNotify(item);
        }
    }
    ~Observer() override {
        for (MsgItem* item : queue_) delete item;
    }

private:
    std::mutex mutex_;
    std::deque<MsgItem*> queue_;
};

class Results : public sigslot::has_slots {
public:
    void Connect(bool ok, tagVK_ERROR_ID id) { connect = std::to_string(ok) + " " + std::to_string(id); }
    void Verify(bool ok, tagVK_ERROR_ID id, uint32_t) { verify = std::to_string(ok) + " " + std::to_string(id); }
    void Disconnect(bool ok, tagVK_ERROR_ID) { disconnected = ok; }
    std::string connect;
    std::string verify;
    bool disconnected = false;
};

TEST_F(ClientStartup, TheClientsConnectionManagerReachesTheTerminal) {
    velkaro::testkit::TempDir pkiDir;
    velkaro::testkit::TlsTestPki pki(pkiDir.path());
    const velkaro::testkit::TlsIdentity identity = pki.issue("terminal", {"localhost"}, {"127.0.0.1"});
    velkaro::testkit::FakeTerminalHttpsConfig config;
    config.version = "2.0";
    config.password = "4711";
    velkaro::testkit::FakeTerminalHttps https(identity, config);
    velkaro::testkit::FakeTerminalControl control;
    WriteSettings("[CONNECTION]\ntcp-port=" + std::to_string(control.port()) +
                  "\nhttps-port=" + std::to_string(https.port()) + "\n");

    VKClientImpl* client = Client();
    ASSERT_TRUE(client->Init(VK_E_PRODUCT_NORMAL));
    auto& manager = *client->connectionMgr;
    Observer observer;
    Results results;
    manager.observer = &observer;
    manager.ClientConnectResultSignal.connect(&results, &Results::Connect);
    manager.VerifyResultSignal.connect(&results, &Results::Verify);
    manager.ClientDisconnectResultSignal.connect(&results, &Results::Disconnect);
    auto until = [&](const std::function<bool()>& done) {
        return velkaro::testkit::eventually([&] {
            observer.Drain(manager);
            return done();
        }, 10000);
    };
    uc::model::Terminal terminal;
    terminal.ipAddress = "127.0.0.1";
    terminal.terminalName = "Room";
    ASSERT_TRUE(manager.ConnectTerminal(terminal));
    ASSERT_TRUE(until([&] { return !results.connect.empty(); }));
    EXPECT_EQ("1 0", results.connect);
    EXPECT_EQ("2.0", CConfigManager::_solutionVersion.load()) << "the terminal's version reaches the policy";
    ASSERT_TRUE(manager.VerifyConnection("4711"));
    ASSERT_TRUE(until([&] { return !results.verify.empty(); }));
    EXPECT_EQ("1 0", results.verify);
    ASSERT_TRUE(manager.DisconnectTermianl());
    ASSERT_TRUE(until([&] { return results.disconnected; }));
    manager.DisconObserver();
    client->UnInit();
    observer.Drain(manager);
    ScreenShootManager::destory();
    CConfigManager::_solutionVersion.store("3.0");
}

// The program's side of the three managers: each item goes to the main thread and back to the manager that
// handed it out.
class MainThread : public uc::model::connection::ConnectionUiObserver,
                   public uc::model::webchannel::WebControlChannelUiObserver,
                   public uc::model::webchannel::CallControlUiObserver {
public:
    explicit MainThread(VKClient& client) : client_(client) {
        client.connectionMgr->observer = this;
        client.webControlChannelMgr->observer = this;
        client.callControlMgr->observer = this;
    }
    ~MainThread() override {
        client_.connectionMgr->DisconObserver();
        client_.webControlChannelMgr->DisconObserver();
        client_.callControlMgr->DisconObserver();
        for (auto& [kind, item] : queue_) delete static_cast<MsgItem*>(item);
    }
    bool OnConnectionNotification(void* item) override { return Put(0, item); }
    bool OnWebControlChannelNotification(void* item) override { return Put(1, item); }
    bool OnCallControlNotification(void* item) override { return Put(2, item); }
    // Runs the queued items on this thread until done() holds.
    bool Until(const std::function<bool()>& done, int ms = 10000) {
        return velkaro::testkit::eventually([&] {
            for (;;) {
                std::pair<int, void*> next;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (queue_.empty()) break;
                    next = queue_.front();
                    queue_.pop_front();
                }
                if (next.first == 0) client_.connectionMgr->HandleConnectionNotify(next.second);
                if (next.first == 1) client_.webControlChannelMgr->HandleWebControlChannelNotify(next.second);
                if (next.first == 2) client_.callControlMgr->HandleCallControlNotify(next.second);
            }
            return done();
        }, ms);
    }

private:
    bool Put(int kind, void* item) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.emplace_back(kind, item);
        return true;
    }
    VKClient& client_;
    std::mutex mutex_;
    std::deque<std::pair<int, void*>> queue_;
};

class RemoteControl : public sigslot::has_slots {
public:
    void Connect(bool ok, tagVK_ERROR_ID) { connected = ok ? 1 : -1; }
    void Verify(bool ok, tagVK_ERROR_ID, uint32_t) { verified = ok ? 1 : -1; }
    void Create(bool ok, tagVK_ERROR_ID id) { created = ok && id == 0 ? 1 : -1; }
    void Mailbox(tagVK_MAILBOX_DATA) { ++mailboxes; }
    void CallResponse(tagVK_CALL_RESPONSE response, tagVK_MAILBOX_DATA) {
        ++responses;
        lastResponse = response;
    }
    int connected = 0, verified = 0, created = 0, mailboxes = 0, responses = 0;
    tagVK_CALL_RESPONSE lastResponse;
};

// A "3.0" terminal hands out its control session id with the authentication; the client's web control channel
// logs in with it, and the web and call requests reach the terminal's web interface; a call response in the
// terminal's mailbox goes to the call control manager alone.
TEST_F(ClientStartup, RemoteControlThroughTheClientUsesTheTerminalsControlSessionId) {
    const std::string address = pumptest::OwnLoopbackAddress(3);
    // The web control channel talks to port 443, which needs root.
    const int error = pumptest::BindError(address, 443);
    if (error == EACCES || error == EPERM) GTEST_SKIP() << "port 443 needs root";
    ASSERT_EQ(0, error) << address << ": " << std::strerror(error);
    velkaro::testkit::TempDir pkiDir;
    velkaro::testkit::TlsTestPki pki(pkiDir.path());
    const velkaro::testkit::TlsIdentity identity = pki.issue("terminal", {"localhost"}, {address});
    velkaro::testkit::FakeTerminalHttpsConfig config;
    config.address = address;
    config.version = "3.0";
    config.password = "9182";
    config.controlId = "CtrlSession-0123456789abcdefghi";  // 31 characters, as terminals hand out
    velkaro::testkit::FakeTerminalHttps https(identity, config);
    velkaro::testkit::FakeTerminalControl control(address);
    control.setCipher(config.key, config.iv, config.serial);
    velkaro::testkit::FakeTerminalWebConfig webConfig;
    webConfig.address = address;
    webConfig.port = 443;
    webConfig.password = config.controlId;
    velkaro::testkit::FakeTerminalWeb web(identity, webConfig);
    velkaro::testkit::FakeMailbox mailbox;
    mailbox.callResult = 0;
    mailbox.siteNum = 7;
    web.setMailbox(mailbox);
    WriteSettings("[CONNECTION]\ntcp-port=" + std::to_string(control.port()) +
                  "\nhttps-port=" + std::to_string(https.port()) + "\n");

    VKClientImpl* client = Client();
    ASSERT_TRUE(client->Init(VK_E_PRODUCT_NORMAL));
    RemoteControl seen;
    client->connectionMgr->ClientConnectResultSignal.connect(&seen, &RemoteControl::Connect);
    client->connectionMgr->VerifyResultSignal.connect(&seen, &RemoteControl::Verify);
    client->webControlChannelMgr->VirtualRemoteControlChannelCreateResultSignal.connect(&seen, &RemoteControl::Create);
    client->webControlChannelMgr->MailBoxDataSignal.connect(&seen, &RemoteControl::Mailbox);
    client->callControlMgr->CallResponseResultSignal.connect(&seen, &RemoteControl::CallResponse);
    MainThread main(*client);
    auto* webManager = static_cast<uc::model::webchannel::WebControlChannelMgrImpl*>(
        dynamic_cast<uc::model::webchannel::WebControlChannelMgrImpl*>(client->webControlChannelMgr));
    ASSERT_NE(nullptr, webManager);

    EXPECT_FALSE(client->webControlChannelMgr->CreateVirtualRemoteControlChannel(address)) << "no session id yet";
    uc::model::Terminal terminal;
    terminal.ipAddress = address;
    terminal.terminalName = "Room";
    ASSERT_TRUE(client->connectionMgr->ConnectTerminal(terminal));
    ASSERT_TRUE(main.Until([&] { return seen.connected != 0; }));
    ASSERT_EQ(1, seen.connected);
    ASSERT_TRUE(client->connectionMgr->VerifyConnection("9182"));
    ASSERT_TRUE(main.Until([&] { return seen.verified != 0 && webManager->HasControlSessionId(); }));
    ASSERT_EQ(1, seen.verified);

    ASSERT_TRUE(client->webControlChannelMgr->CreateVirtualRemoteControlChannel(address));
    ASSERT_TRUE(main.Until([&] { return seen.created != 0; }));
    EXPECT_EQ(1, seen.created);
    EXPECT_EQ("api", web.lastUser());
    EXPECT_EQ(config.controlId, web.lastPassword());

    EXPECT_TRUE(client->webControlChannelMgr->MicControl(true));
    EXPECT_TRUE(client->callControlMgr->Call("5551234"));
    ASSERT_TRUE(main.Until([&] { return web.count("WEB_OpenMicAPI") == 1 && web.count("WEB_CallNumberAPI") == 1; }));
    EXPECT_NE(std::string::npos, web.requestsOf("WEB_CallNumberAPI").back().body.find("5551234"));

    // The channel's keep-alive reads the mailbox, which holds a call response.
    ASSERT_TRUE(main.Until([&] { return seen.responses >= 1; }));
    EXPECT_TRUE(seen.lastResponse.callResult);
    EXPECT_EQ(0, seen.mailboxes) << "a call response is the call control manager's alone";

    EXPECT_TRUE(client->webControlChannelMgr->CloseVirtualRemoteControlChannel(address));
    ASSERT_TRUE(client->connectionMgr->DisconnectTermianl());
    client->UnInit();
    ScreenShootManager::destory();
    pumptest::ExpectNoSecretInLogs({config.controlId});
}

// The client, its globals and the SDK facade's functions are the library's public interface.
TEST(ClientStartupLibrary, ExportsTheClientAndItsGlobals) {
    const std::string symbols = pumptest::ExportedSymbols();
    ASSERT_FALSE(symbols.empty());
    for (const char* name : {"uc::model::VKClient::GetClient()", " g_ProductType", " g_isForceCIFflag", " g_WINSystemType",
                             " g_shareCapture"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::string::npos, symbols.find(name));
    }
    for (const char* name : {"setServerInfo", "connectTerm", "sendAuxReq", "stopAuxReq", "disconnectTerm",
                             "collectLogReport", "registerMsgHandler"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::string::npos, symbols.find(std::string(" T ") + name + "\n")) << "an unmangled C function";
    }
    EXPECT_EQ(std::string::npos, symbols.find("VKClientImpl::Init")) << "the implementation stays hidden";
    EXPECT_EQ(std::string::npos, symbols.find("CVelkaroSDK::ConnectReq")) << "the facade's class stays hidden";
}

}  // namespace
