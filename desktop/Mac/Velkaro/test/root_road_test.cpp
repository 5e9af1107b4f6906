// The connection road from the main window's controller through the real service component to the fake
// terminal on loopback: search, pick, entry alert, verify, share, the terminal stopping the share and
// ending the connection, a wrong password twice then the right one, a terminal already presenting, and a
// code through the fake access server.
#include <QLineEdit>
#include <QTest>

#include <cstring>

#include <gmock/gmock.h>

#include "AppDelegate.h"
#include "plumet/Profile.h"
#include "root_fixture.h"
#include "qen_netb_dns.h"
#include "sarvoclient/kelto_sarvo_client.h"
#include "testkit/fake_access_server.h"
#include "testkit/fakedns.h"
#include "testkit/fake_terminal.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/fake_terminal_https.h"
#include "testkit/tls_server.h"
#include "View/Search/SearchViewController.h"
#include "velkaro_ui_testing/ui_testing.h"

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using velkaro::testkit::eventually;

namespace {

using namespace roottest;

// Nothing listens on it.
constexpr int kClosedPort = 1;

// The terminal's codec information (21004) for the client's capabilities.
std::vector<uint8_t> CodecInfo() {
    const uint32_t fields[20] = {2, 85, 64, 90, 15, 1000};
    std::vector<uint8_t> out(sizeof fields);
    std::memcpy(out.data(), fields, sizeof fields);
    return out;
}

class RootRoadTest : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        saved = {gProfile.httpsPort, gProfile.tcpPort};
        savedCompatible = {gProfile.compatibleHttpsPort, gProfile.compatibleTcpPort};
    }
    void TearDown() override {
        ServiceAPI::requestDisconnect();
        ui::PumpMessages();
        RootTest::TearDown();
        gProfile.httpsPort = saved.first;
        gProfile.tcpPort = saved.second;
        gProfile.compatibleHttpsPort = savedCompatible.first;
        gProfile.compatibleTcpPort = savedCompatible.second;
    }
    // Starts the terminal's HTTPS side and control channel and points the client's ports at them.
    void StartTerminal() {
        config.pendingPolls = 0;
        https = std::make_unique<velkaro::testkit::FakeTerminalHttps>(identity, config);
        control.setCipher(config.key, config.iv, config.serial);
        gProfile.httpsPort = https->port();
        gProfile.tcpPort = control.port();
        gProfile.compatibleHttpsPort = gProfile.compatibleTcpPort = kClosedPort;
    }
    bool Until(const std::function<bool()>& done, int ms = 15000) {
        return eventually(
            [&] {
                ui::PumpMessages();
                return done();
            },
            ms);
    }
    bool UntilState(int32_t s, int ms = 15000) {
        return Until([&] { return State() == s; }, ms);
    }
    // Types the password into the entry alert shown now and presses OK.
    void Enter(const std::string& password) {
        ASSERT_TRUE(Until([&] { return root->connectAlert() && root->connectAlert()->isVisible(); }));
        TypePassword(*root->connectAlert(), password);
        root->connectAlert()->onOkButtonAction();
        EXPECT_EQ(State(), VKConnectStateVerifying);
    }
    // The service component's own log.
    static std::string ServiceLog() {
        std::string all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(mactest::ProcessHome().path())) {
            if (e.path().extension() == ".log" && e.path().string().find("/velkaro_mac_app_test/log/") != std::string::npos &&
                e.path().filename().string().rfind("Velkaro-", 0) != 0)
                all += e.path().string() + ":\n" + mactest::ReadAll(e.path().string());
        }
        return all;
    }
    // Waits for count frames of id from the client while the main loop runs (the service's results hop onto
    // it, and some of them send the next frame).
    bool Frames(uint16_t id, size_t count) {
        return Until([&] { return control.count(id) >= count; });
    }
    // The share button in state 104 and the terminal's side of the share: the token, the codec for the
    // capabilities, the share taken and presented.
    void Share() {
        ASSERT_EQ(State(), VKConnectStateVerified);
        const size_t tokens = control.count(30002);
        const size_t capabilities = control.count(20004);
        const size_t requests = control.count(20005);
        root->sharingButtonShouldClickedInConnectView(connectView());
        EXPECT_EQ(State(), VKConnectStateShareRequested);
        ASSERT_TRUE(Frames(30002, tokens + 1)) << ServiceLog();
        ASSERT_TRUE(control.sendCmd(31002, 0, 0, 0));
        ASSERT_TRUE(Frames(20004, capabilities + 1)) << ServiceLog();
        ASSERT_TRUE(control.sendData(21004, CodecInfo()));
        ASSERT_TRUE(Frames(20005, requests + 1)) << ServiceLog();
        ASSERT_TRUE(control.sendCmd(21010, 0, 0, 0));
        ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
        ASSERT_TRUE(UntilState(VKConnectStateSharing)) << Log();
        ASSERT_TRUE(Until([&] { return root->sharingBoundWindowCtrl()->isVisible(); })) << Log();
    }
    size_t Certificates() const {
        const auto actions = https->actions();
        return static_cast<size_t>(std::count(actions.begin(), actions.end(), "WEB_RequestCertificate"));
    }

    velkaro::testkit::TempDir pkiDir;
    velkaro::testkit::TlsTestPki pki{pkiDir.path()};
    velkaro::testkit::TlsIdentity identity = pki.issue("terminal", {"localhost"}, {"127.0.0.1"});
    velkaro::testkit::FakeTerminalHttpsConfig config;
    std::unique_ptr<velkaro::testkit::FakeTerminalHttps> https;
    velkaro::testkit::FakeTerminalControl control;
    std::pair<int32_t, int32_t> saved, savedCompatible;
};

TEST_F(RootRoadTest, SearchPickEnterShareStopAndDisconnect) {
    config.version = "3.0";
    config.password = "1234";
    StartTerminal();
    velkaro::testkit::FakeTerminal discovery;
    ASSERT_TRUE(discovery.ok());
    ASSERT_TRUE(discovery.addTerminal("127.0.0.1", "Board Room", 0));
    gProfile.multicastIpv4Address = "127.0.0.1";
    gProfile.broadcastIpv4Address = "127.0.0.1";
    gProfile.groupPort = discovery.port();
    gProfile.searchMaxTerminalNum = 100;

    root->searchButtonClickedWithSearchView(searchPage().searchView());
    ASSERT_TRUE(searchPage().onSearching());
    ASSERT_TRUE(Until([&] { return FirstFound() != nullptr; })) << Log();
    std::shared_ptr<VKTerminal> picked = FirstFound();
    EXPECT_EQ(picked->terminalName(), "Board Room");
    EXPECT_EQ(picked->ipAddress(), "127.0.0.1");
    root->searchButtonClickedWithSearchView(searchPage().searchView());
    EXPECT_FALSE(searchPage().onSearching());

    root->searchViewConnectWithTerminal(searchPage().searchView(), picked);
    EXPECT_EQ(State(), VKConnectStateConnecting);
    ASSERT_TRUE(UntilState(VKConnectStateConnected)) << Log();
    // However the terminal answers the attempt without password (it refuses it, or holds its outcome until a
    // password comes), the entry waits for the user.
    ASSERT_TRUE(Until([&] { return root->connectAlert() && root->connectAlert()->isVisible(); })) << Log();
    EXPECT_TRUE(Until([&] {
        const auto actions = https->actions();
        return std::count(actions.begin(), actions.end(), "WEB_RequestNoPswIn") > 0;
    })) << Log();
    EXPECT_EQ(State(), VKConnectStateConnected);
    Enter("1234");
    ASSERT_TRUE(UntilState(VKConnectStateVerified)) << Log();
    EXPECT_EQ(ShownState(), VKConnectStateVerified);
    EXPECT_EQ(StateManager::instance()->solutionVersion(), "3.0");
    EXPECT_EQ(https->lastPassword(), "1234");
    ASSERT_TRUE(control.waitConnected());
    // The terminal's own name replaces the one the search gave.
    EXPECT_EQ(connectPage().connectTerminal()->terminalName(), config.siteName);
    auto record = ServiceAPI::fetchRecordWithIPAddress("127.0.0.1");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->terminalName(), config.siteName);

    Share();
    EXPECT_TRUE(root->sharingBoundWindowCtrl()->isVisible());
    EXPECT_EQ(MarkWindow().level(), 1001);
    EXPECT_NE(root->displaySleepAssertion(), 0u);

    // The terminal stops presenting: the mark goes.
    ASSERT_TRUE(control.sendCmd(21007, 0, 0, 0));
    ASSERT_TRUE(UntilState(VKConnectStateVerified)) << Log();
    EXPECT_FALSE(root->sharingBoundWindowCtrl()->isVisible());
    EXPECT_EQ(root->displaySleepAssertion(), 0u);

    // Shared again, then stopped by the user.
    Share();
    const size_t stops = control.count(20006);
    root->sharingButtonShouldClickedInConnectView(connectView());
    EXPECT_EQ(State(), VKConnectStateSharing) << "the state waits for the results";
    ASSERT_TRUE(Frames(20006, stops + 1)) << ServiceLog();
    ASSERT_TRUE(control.sendCmd(21007, 0, 0, 0));
    ASSERT_TRUE(UntilState(VKConnectStateVerified)) << Log();
    ASSERT_TRUE(Until([&] { return !root->sharingBoundWindowCtrl()->isVisible(); }));

    // The user disconnects and confirms.
    root->disconnectButtonShouldClickedInConnectView(connectView());
    ASSERT_NE(root->confirmAuth(), nullptr);
    root->confirmAuth()->onOkButtonAction();
    ASSERT_TRUE(Until([&] { return root->isSearchPageShown(); })) << Log();
    EXPECT_EQ(State(), VKConnectStateIdle);
    EXPECT_THAT(Warnings(), IsEmpty());
    EXPECT_TRUE(control.waitPeerClosed());
    EXPECT_THAT(Log(), Not(HasSubstr("1234\"")));
    ServiceAPI::removeRecordWithIPAddress("127.0.0.1");
}

TEST_F(RootRoadTest, AWrongPasswordTwiceThenTheRightOneAndTheTerminalEndsTheConnection) {
    config.version = "3.0";
    config.password = "1234";
    config.retries = 3;
    StartTerminal();
    root->connectWithIPAddress("127.0.0.1");
    ASSERT_EQ(State(), VKConnectStateConnecting);
    struct Step {
        const char* password;
        uint32_t retriesAfter;
    } steps[] = {{"0000", 2}, {"1111", 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.password);
        ASSERT_TRUE(UntilState(VKConnectStateConnected)) << Log();
        const size_t mark = Log().size();
        Enter(step.password);
        // Refused: the connection is dropped and made again after 2.0 s, and the entry comes back with the
        // wrong-password line and the attempts left.
        ASSERT_TRUE(Until([&] { return LogSince(mark).find("Trigger delay connect.") != std::string::npos; })) << Log();
        ASSERT_TRUE(UntilState(VKConnectStateConnected)) << Log();
        ASSERT_TRUE(root->connectAlert() && root->connectAlert()->isVisible());
        EXPECT_EQ(root->lastVerifyResult(), 1);
        EXPECT_EQ(root->connectAlert()->connectInfoLabel()->stringValue(),
                  appkit::StringWithFormatArgs(appkit::LocalizedString("VELKARO_ST_CONNECT_INFO_PASSWORD_ERROR_EX"),
                                               step.retriesAfter));
    }
    Enter("1234");
    ASSERT_TRUE(UntilState(VKConnectStateVerified)) << Log();
    EXPECT_EQ(Certificates(), 3u);
    EXPECT_EQ(https->retries(), 1);
    EXPECT_TRUE(root->isConnectPageShown());
    const std::string log = Log();
    for (const char* secret : {"0000", "1111", "1234"}) EXPECT_THAT(log, Not(HasSubstr(secret))) << secret;
    EXPECT_THAT(Warnings(), IsEmpty());

    // The terminal ends the connection with its reason: the failure shows while the state goes back to idle.
    ASSERT_TRUE(control.waitConnected());
    ASSERT_TRUE(control.sendCmd(21005, 0, 6, 0));
    ASSERT_TRUE(Until([&] { return Log().find("Server Disconnect Fail") != std::string::npos; })) << Log();
    EXPECT_EQ(State(), VKConnectStateIdle);
    EXPECT_TRUE(root->isConnectPageShown());
    EXPECT_EQ(ShownState(), VKConnectStateFailed);
    EXPECT_EQ(ErrorText(), ErrorTextFor(6));
    EXPECT_FALSE(root->sharingBoundWindowCtrl()->isVisible());
    ServiceAPI::removeRecordWithIPAddress("127.0.0.1");
}

// Quitting while the screen is shared: the terminal is told the share stops and the client quits the
// connection before the program may end; the warning that the connection ended is not put up meanwhile.
TEST_F(RootRoadTest, QuitWhileSharingStopsTheShareAndDisconnectsFirst) {
    config.version = "3.0";
    config.password = "1234";
    StartTerminal();
    root->connectWithIPAddress("127.0.0.1");
    ASSERT_TRUE(UntilState(VKConnectStateConnected)) << Log();
    Enter("1234");
    ASSERT_TRUE(UntilState(VKConnectStateVerified)) << Log();
    ASSERT_TRUE(control.waitConnected());
    Share();

    AppDelegate app;
    app.setRootWindowController(std::shared_ptr<RootWindowHook>(root.get(), [](RootWindowHook*) {}));
    bool done = false;
    ASSERT_TRUE(root->endConnectionBeforeQuit([&] { done = true; }));
    EXPECT_TRUE(root->isQuitting());
    // Asked again meanwhile (a second quit), the program keeps waiting for the same end.
    EXPECT_EQ(app.applicationShouldTerminate(), appkit::TerminateReply::Later);
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(Until([&] { return done; })) << Log();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::duration<double>(RootWindowController::kQuitGrace))
        << "the disconnect result ends the wait, not the time limit";
    std::vector<uint16_t> ids;
    for (const auto& f : control.frames()) {
        if (f.id == 20006 || f.id == 20001) ids.push_back(f.id);
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{20006, 20001})) << "stop-share, then disconnect";
    EXPECT_TRUE(control.waitPeerClosed());
    EXPECT_EQ(State(), VKConnectStateIdle);
    EXPECT_THAT(Warnings(), IsEmpty());
    // Idle, nothing is left to end.
    EXPECT_FALSE(root->endConnectionBeforeQuit([] { ADD_FAILURE() << "nothing to wait for"; }));
    ServiceAPI::removeRecordWithIPAddress("127.0.0.1");
}

// A terminal that already presents another source: its conference state says so, and the share button
// asks before taking over.
TEST_F(RootRoadTest, ATerminalAlreadyPresentingIsAskedAboutFirst) {
    config.version = "3.0";
    config.password = "";
    StartTerminal();
    root->connectWithIPAddress("127.0.0.1");
    // Without a password the attempt without one lets the client in.
    ASSERT_TRUE(UntilState(VKConnectStateVerified)) << Log();
    EXPECT_FALSE(root->connectAlert()->isVisible());
    ASSERT_TRUE(control.waitConnected());
    ASSERT_TRUE(control.sendCmd(21014, 0, 1, 1));
    ASSERT_TRUE(Until([&] { return root->auxState() == 1; })) << Log();
    EXPECT_EQ(connectView().connectMeetingLabel()->stringValue(), appkit::LocalizedString("VELKARO_ST_CONNECT_MEETING"));
    const size_t tokens = control.count(30002);
    whileConfirming.push_back([&] {
        EXPECT_TRUE(root->sharingConfirmAlert()->isVisible());
        EXPECT_EQ(State(), VKConnectStateVerified);
        ui::PumpMessages();
        EXPECT_EQ(control.count(30002), tokens) << "nothing is asked of the terminal before the answer";
        root->sharingConfirmAlert()->onOkButtonAction();
    });
    root->sharingButtonShouldClickedInConnectView(connectView());
    ASSERT_NE(root->sharingConfirmAlert(), nullptr);
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(State(), VKConnectStateShareRequested);
    ASSERT_TRUE(Frames(30002, tokens + 1)) << ServiceLog();
    ServiceAPI::removeRecordWithIPAddress("127.0.0.1");
}

// Codes through the fake access server: found (0) connects to the address it names, refused (3) and locked
// (14) connect to the typed code itself, whose failure shows the attempts left or the lock countdown.
// With an access server set, a typed address connects at once however slow the server is, and a code is looked
// up at the configured server: its address is never probed, so no tested server is known.
TEST_F(RootRoadTest, ATypedAddressSkipsTheAccessServerAndACodeAsksTheConfiguredOne) {
    config.version = "3.0";
    StartTerminal();
    velkaro::testkit::FakeAccessServer server(pki.issue("yelt", {"yelt.test"}, {"127.0.0.1"}));
    server.setLookupDelay(3000);
    server.setLookupAnswer(200, "resultCode=602070001&numRemainingAttempts=2");
    ASSERT_TRUE(ServiceAPI::SetYeltAddress("127.0.0.1"));
    ASSERT_TRUE(ServiceAPI::SetYeltPort(std::to_string(server.port())));
    root->yeltDetectAtAppStart();
    ASSERT_TRUE(Until([&] { return !root->isYeltDetectTest(); })) << Log();
    // Typed into the search field, confirmed with Return.
    QLineEdit* edit = searchPage().globalSearchViewController()->searchView()->searchField()->lineEdit();
    QTest::keyClicks(edit, "127.0.0.1");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(UntilState(VKConnectStateConnected)) << Log();
    EXPECT_EQ(server.lookups(), 0) << "an address never waits for the access server";
    ASSERT_NE(connectPage().connectTerminal(), nullptr);
    EXPECT_EQ(connectPage().connectTerminal()->ipAddress(), "127.0.0.1");
    root->cancelButtonShouldClickedInConnectView(connectView());
    ASSERT_TRUE(UntilState(VKConnectStateIdle)) << Log();
    // A code (the letter code of 127.0.0.2, where nothing answers): looked up at the configured server, no error.
    server.setLookupDelay(0);
    const size_t mark = Log().size();
    root->connectWithYeltAddress("fcaa-aaac k7Q");
    ASSERT_TRUE(Until([&] { return server.lookups() == 1; })) << Log();
    EXPECT_THAT(Log().substr(mark), Not(HasSubstr("<ERROR>")));
    ASSERT_TRUE(UntilState(VKConnectStateFailed, 60000)) << Log();
}

TEST_F(RootRoadTest, CodesThroughTheAccessServer) {
    config.version = "3.0";
    config.password = "1234";
    config.tempKey = "Tk9Tk9Tk9";
    StartTerminal();
    velkaro::testkit::FakeAccessServer server(pki.issue("yelt", {"yelt.test"}, {"127.0.0.1"}));
    ASSERT_TRUE(ServiceAPI::SetYeltAddress("127.0.0.1"));
    ASSERT_TRUE(ServiceAPI::SetYeltPort(std::to_string(server.port())));
    // A server an earlier run found is not asked before this run's test confirmed it: the configured one is.
    appkit::UserDefaults::standardUserDefaults()->setString("127.0.0.9", RootWindowController::kHttpDetectYeltIPKey);

    // 3: refused; the typed code (the letter code of 127.0.0.2, where nothing answers) is tried directly.
    server.setLookupAnswer(200, "resultCode=602070001&numRemainingAttempts=2");
    root->connectWithYeltAddress("fcaa-aaac k7Q");
    EXPECT_EQ(root->inputStr(), "fcaaaaack7Q");
    ASSERT_TRUE(UntilState(VKConnectStateFailed, 60000)) << Log();
    EXPECT_EQ(server.lookups(), 1);
    EXPECT_EQ(ErrorText(), CodeErrorTextFor(23, 2));
    EXPECT_FALSE(root->isLockCountdownRunning());

    // 14: locked for 150 s, three started minutes counted down by the test's ticks.
    server.setLookupAnswer(200, "resultCode=602070004&remainingLockTime=150");
    root->reconnectButtonShouldClickedInConnectView(connectView());
    ServiceAPI::requestDisconnect();
    ui::PumpMessages();
    root->connectWithYeltAddress("fcaaaaack7Q");
    ASSERT_TRUE(UntilState(VKConnectStateCodeLocked, 60000)) << Log();
    EXPECT_EQ(server.lookups(), 2);
    EXPECT_TRUE(root->isLockCountdownRunning());
    EXPECT_EQ(ShownState(), VKConnectStateCodeLocked);
    EXPECT_EQ(ErrorText(), CodeErrorTextFor(2003, 3));
    root->OnTimer();
    EXPECT_EQ(ErrorText(), CodeErrorTextFor(2003, 2));
    root->OnTimer();
    EXPECT_EQ(ErrorText(), CodeErrorTextFor(2003, 1));
    EXPECT_EQ(State(), VKConnectStateCodeLocked);
    root->OnTimer();
    EXPECT_EQ(State(), VKConnectStateFailed);
    EXPECT_FALSE(root->isLockCountdownRunning());

    // 0: found; the client connects to the address the server named.
    server.setLookupAnswer(200, "IPAddress=127.0.0.1&tmpKey=VGs5VGs5VGs5&resultCode=0&numRemainingAttempts=5");
    root->returnButtonShouldClickedInConnectView(connectView());
    root->connectWithYeltAddress("123 456 789");
    ASSERT_TRUE(Until([&] { return State() == VKConnectStateConnected || State() == VKConnectStateVerified; })) << Log();
    EXPECT_EQ(server.lookups(), 3);
    ASSERT_NE(connectPage().connectTerminal(), nullptr);
    EXPECT_EQ(connectPage().connectTerminal()->ipAddress(), "127.0.0.1");
    const std::string log = Log();
    for (const char* secret : {"123456789", "fcaaaaack7Q", "Tk9Tk9Tk9", "VGs5VGs5VGs5"}) {
        EXPECT_THAT(log, Not(HasSubstr(secret))) << secret;
    }
    ServiceAPI::removeRecordWithIPAddress("127.0.0.1");
    ServiceAPI::SetYeltAddress("");
}

// The configured name leads to an impostor on the access server's port, whose certificate is not the one trusted
// under the name (the server met before): the start-up test is refused in its handshake, and a typed code ends on
// the failure page with the text a changed device certificate gets. The impostor gets neither the test's request
// nor the code, nothing is connected to, and the pins stay as they were.
TEST_F(RootRoadTest, AnImpostorBehindTheConfiguredNameGetsNoCodeAndTheUserReadsWhy) {
    velkaro::testkit::FakeAccessServer impostor(pki.issue("impostor", {"yelt.test"}, {"127.0.0.7"}), "127.0.0.7");
    const std::string port = std::to_string(impostor.port());
    velkaro::testkit::TempDir dir;
    const std::string pins = dir.file("peer_pins");
    const std::string pinned = "access/yelt.test:" + port + " " + std::string(64, 'a') + "\n";
    ASSERT_TRUE(velkaro::testkit::writeFile(pins, pinned));
    ASSERT_EQ(kelto_sarvo_set_tls_trust(nullptr, pins.c_str(), 0), 0u);
    velkaro::testkit::FakeDnsServer dns;
    dns.set("yelt.test", 1, velkaro::testkit::dnsAReply("yelt.test", {"127.0.0.7"}));
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("resolv.conf"), "nameserver 127.0.0.1\n"));
    ASSERT_EQ(kelto_dns_set_file_paths(dir.file("resolv.conf").c_str(), dir.path().c_str()), 0u);
    kelto_dns_set_server_port(dns.port());
    QEN_NETB_DnsCleanBuffer();
    ASSERT_TRUE(ServiceAPI::SetYeltAddress("yelt.test"));
    ASSERT_TRUE(ServiceAPI::SetYeltPort(port));
    root->yeltDetectAtAppStart();
    ASSERT_TRUE(Until([&] { return !root->isYeltDetectTest(); }, 40000)) << Log();
    EXPECT_EQ(root->detectYeltIP(), "");
    root->connectWithYeltAddress("246813");
    ASSERT_TRUE(UntilState(VKConnectStateFailed, 40000)) << Log();
    EXPECT_EQ(ErrorText(), ErrorTextFor(VK_E_ERROR_CERTIFICATE_CHANGED));
    EXPECT_TRUE(impostor.requests().empty()) << "the impostor got " << impostor.requests().size() << " requests";
    EXPECT_EQ(velkaro::testkit::readFile(pins), pinned);
    kelto_sarvo_set_tls_trust(nullptr, nullptr, 0);
    kelto_dns_set_server_port(0);
    kelto_dns_set_file_paths("/etc/resolv.conf", "/var");
    QEN_NETB_DnsCleanBuffer();
    ServiceAPI::SetYeltAddress("");
}

}  // namespace
