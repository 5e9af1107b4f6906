// The terminal session against the fake terminal's HTTPS side: the handshakes of the three terminal generations,
// wrong passwords, a locked terminal, the refused certificate, answers read as the terminals write them, and no
// secret in any log file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "qen_http_client.h"
#include "qen_netb_dns.h"
#include "sarvo_ctrl.h"
#include "sarvo_https_client.h"
#include "sarvo_session.h"
#include "sarvo_test_support.h"
#include "sarvo_trust.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/fake_terminal_https.h"
#include "testkit/fakedns.h"
#include "testkit/http_server.h"
#include "testkit/loopback.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"

namespace {

using sarvotest::Events;
using velkaro::testkit::FakeTerminalControl;
using velkaro::testkit::FakeTerminalHttps;
using velkaro::testkit::FakeTerminalHttpsConfig;
using velkaro::testkit::TempDir;
using velkaro::testkit::TlsIdentity;
using velkaro::testkit::TlsTestPki;

class SarvoSession : public sarvotest::TerminalClientTest {
protected:
    void SetUp() override {
        SarvoSessionSetTimerPeriods(5000, 100);
        StartClient(3);
    }
    void TearDown() override {
        StopClient();
        SarvoSessionSetTimerPeriods(5000, 500);
    }
    void Connect(const FakeTerminalHttps& terminal, uint16_t ctrlPort) {
        sarvotest::ConnectTerminal(terminal.port(), ctrlPort);
    }
    void Auth(const char* password, const char* user = "admin") { sarvotest::Authenticate(password, user); }
    // A newer terminal's session, its channel under the outcome's key: up to the connect result.
    void ConnectNewer(const FakeTerminalHttps& terminal, FakeTerminalControl& control,
                      const FakeTerminalHttpsConfig& config) {
        control.setCipher(config.key, config.iv, config.serial);
        Connect(terminal, control.port());
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    }
    void Leave() {
        tagSARVO_S_CONNECTDEV_INFO info{};
        std::snprintf(info.dev_addr, sizeof info.dev_addr, "127.0.0.1");
        ASSERT_EQ(SARVO_OK, kelto_sarvo_disconnect_dev(&info));
    }
    // The error lines of the answers' readers: a key left out is theirs to note, the caller's to judge.
    static std::vector<std::string> ReaderErrors(const std::string& logs) {
        return sarvotest::ErrorLines(logs, "sarvo_https_answer.cpp");
    }
};

struct Generation {
    const char* name;
    const char* version;
    const char* how;  // "password", "none" (no password) or "tempkey"
};

class SarvoSessionNewer : public SarvoSession, public ::testing::WithParamInterface<Generation> {};

TEST_P(SarvoSessionNewer, ReachesTheConnectedState) {
    const Generation& g = GetParam();
    FakeTerminalHttpsConfig config;
    config.version = g.version;
    config.siteNameBase64 = "Salle \xc3\xa9t\xc3\xa9";
    if (std::strcmp(g.how, "none") == 0) config.password.clear();
    if (std::strcmp(g.how, "tempkey") == 0) config.tempKey = "K7Q2";
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    control.setCipher(config.key, config.iv, config.serial);
    const uint32_t offMain = SarvoCtrlStatusChangesOffMain();
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
    EXPECT_EQ(0, control.connections()) << "a newer terminal's channel waits for the outcome";
    auto info = Events::Get().Of(SARVO_E_C_EVT_TEMINAL_INFO);
    ASSERT_EQ(1u, info.size());
    tagSARVO_S_TERMINAL_INFO record;
    std::memcpy(&record, info[0].data.data(), sizeof record);
    EXPECT_STREQ(g.version, record.sarvo_sln_version);
    EXPECT_STREQ("Salle \xc3\xa9t\xc3\xa9", record.dev_name) << "the Base64 name wins";
    EXPECT_EQ(0u, record.verify_mode);
    EXPECT_EQ(1u, record.is_support_remote_ctrl);
    if (std::strcmp(g.how, "none") == 0) {
        ASSERT_EQ(SARVO_OK, kelto_sarvo_no_password_connect());
    } else {
        Auth(std::strcmp(g.how, "tempkey") == 0 ? "K7Q2" : "1234");
    }
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
    auto auth = Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0];
    EXPECT_EQ(0u, auth.param1);
    EXPECT_EQ(3u, auth.param2) << "the terminal's retry count";
    auto session = Events::Get().Of(SARVO_E_C_EVT_CTRL_SESSION_INFO);
    ASSERT_EQ(1u, session.size());
    EXPECT_EQ(config.controlId, std::string(reinterpret_cast<const char*>(session[0].data.data())));
    // The channel opened after the outcome, encrypted under the answer's key: connect and the first heartbeat.
    ASSERT_TRUE(control.waitFor(20000));
    ASSERT_TRUE(control.waitFor(20003));
    EXPECT_EQ(0u, control.badBytes());
    auto frames = control.frames();
    EXPECT_TRUE(frames[0].encrypted);
    EXPECT_EQ(config.serial, frames[0].serial);
    EXPECT_EQ(config.transmitId, frames[0].ident);
    if (std::strcmp(g.version, "3.0") == 0) {
        EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
    } else {
        // A "2.0" terminal then takes the media adapter's local capabilities (528 bytes) and stays connected.
        ASSERT_TRUE(control.waitFor(20004));
        for (const auto& f : control.frames()) {
            if (f.id == 20004) {
                EXPECT_EQ(528u, f.payload.size());
            }
        }
        EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
    }
    EXPECT_EQ(offMain, SarvoCtrlStatusChangesOffMain()) << "only sarvo_main changes the connection's state";
    // Order of the events: 15, 3, 16, 6.
    std::vector<uint32_t> order;
    for (const auto& e : Events::Get().All()) order.push_back(e.id);
    std::vector<uint32_t> expected = {SARVO_E_C_EVT_TEMINAL_INFO, SARVO_E_C_EVT_CONNECT_STATUS,
                                      SARVO_E_C_EVT_CTRL_SESSION_INFO, SARVO_E_C_EVT_AUTH_RESULT};
    ASSERT_GE(order.size(), expected.size());
    EXPECT_EQ(expected, std::vector<uint32_t>(order.begin(), order.begin() + 4));
    // One kept-alive TLS connection carried every request.
    EXPECT_EQ(1, terminal.connections());
    auto actions = terminal.actions();
    ASSERT_GE(actions.size(), 3u);
    EXPECT_EQ("WEB_RequestSessionID", actions[0]);
    EXPECT_EQ(std::strcmp(g.how, "none") == 0 ? "WEB_RequestNoPswIn" : "WEB_RequestCertificate", actions[1]);
    EXPECT_EQ("WEB_QueryAuthResult", actions[2]);
    auto requests = terminal.requests();
    EXPECT_EQ("VELKARO", requests[0].header("TermType"));
    EXPECT_FALSE(requests[0].header("User-Agent").empty());
    EXPECT_EQ(config.sessionId, requests[1].header("SessionID"));
    // No password, key or session id in any log file.
    std::string logs = Logs();
    for (const std::string& secret : {std::string("1234\""), std::string("K7Q2"), config.key, config.iv,
                                      config.sessionId, config.newSessionId, config.transmitId, config.controlId}) {
        EXPECT_EQ(std::string::npos, logs.find(secret)) << secret;
    }
    // Optional keys left out and a poll before the outcome are normal: nothing of it is an error.
    EXPECT_THAT(ReaderErrors(logs), ::testing::IsEmpty());
    // Nor is a connect under way, which is how a socket that does not block starts one.
    EXPECT_EQ(std::string::npos, logs.find("ZORP_Connect failed"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, SarvoSessionNewer,
                         ::testing::Values(Generation{"v3_password", "3.0", "password"},
                                           Generation{"v3_no_password", "3.0", "none"},
                                           Generation{"v3_temp_key", "3.0", "tempkey"},
                                           Generation{"v2_password", "2.0", "password"},
                                           Generation{"v2_no_password", "2.0", "none"},
                                           Generation{"v2_temp_key", "2.0", "tempkey"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A listener whose accept queue is full: a connect to it stays pending (its SYNs are dropped) until the queue is
// drained. It stands for a terminal whose control channel opens slowly.
class FullListener {
public:
    FullListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(fd_, 0) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
            ADD_FAILURE() << "no listener";
            return;
        }
        port_ = ntohs(a.sin_port);
        filler_ = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "no filler";
    }
    ~FullListener() {
        if (filler_ >= 0) close(filler_);
        if (fd_ >= 0) close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    int filler_ = -1;
    uint16_t port_ = 0;
};

// The positive outcome opens the control channel on the main thread: while that channel is slow to open, the
// library's socket thread goes on serving every other HTTPS session. Before, it opened the channel itself and an
// answer of another session waited up to the channel's 5 s.
TEST_F(SarvoSession, AnAnswerIsReadWhileTheControlChannelOpensSlowly) {
    FakeTerminalHttpsConfig config;
    FakeTerminalHttps terminal(*identity_, config);
    velkaro::testkit::HttpServer other(
        [](velkaro::testkit::HttpConnection& c) {
            velkaro::testkit::HttpRequest request;
            while (c.readRequest(&request)) c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        },
        identity_);
    std::unique_ptr<FullListener> control = std::make_unique<FullListener>();
    Connect(terminal, control->port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    Auth("1234");
    // Event 16 comes right before the control channel is opened.
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CTRL_SESSION_INFO));
    CHttpsClient side;
    ASSERT_EQ(0u, side.Init());
    std::atomic<bool> answered{false};
    ASSERT_EQ(1u, side.SubscribeEvent(
                      HTTP_EVENT_RECEIVE,
                      [](uint32_t, void* flag, int state) {
                          if (state == QEN_HTTP_RCV_COMPLETE) static_cast<std::atomic<bool>*>(flag)->store(true);
                          return 0;
                      },
                      &answered));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0u, SarvoTrustCreateSession(&side, SarvoPeerKind::Terminal));
    const std::string url = "https://127.0.0.1:" + std::to_string(other.port());
    ASSERT_EQ(0u, side.Connect(url.c_str(), 20000));
    ASSERT_EQ(0u, side.SetRequestLine("GET", (url + "/").c_str(), "HTTP/1.1"));
    ASSERT_EQ(0u, side.Send(nullptr, 0));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return answered.load(); }, 20000));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ socket thread ] another session's request answered in %lld ms while the channel opened\n",
                static_cast<long long>(ms));
    // The channel is still opening: its outcome (event 6) has not come.
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT).empty());
    side.UnInit();
    control.reset();  // the connect fails now: the outcome is reported and the connection closes
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
    EXPECT_NE(0u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0].param1);
    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
}

// The fixture plays a terminal that drives the shared screen: in a share this client asked for, its input reaches
// the host only when its session answer announced remote support, the field left out counting as announced.
TEST_F(SarvoSession, TerminalInputNeedsTheRemoteSupportOfTheSessionAnswer) {
    ASSERT_EQ(SARVO_OK, kelto_register_hid_recv_func(sarvotest::InputRecords::Receive));
    const struct {
        const char* name;
        int supportRemote;
        bool taken;
    } cases[] = {{"announced", 1, true}, {"refused", 0, false}, {"not said", -1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Events::Get().Clear();
        sarvotest::InputRecords::Clear();
        FakeTerminalHttpsConfig config;
        config.supportRemote = c.supportRemote;
        FakeTerminalHttps terminal(*identity_, config);
        FakeTerminalControl control;
        const uint32_t offMain = SarvoCtrlStatusChangesOffMain();
        ConnectNewer(terminal, control, config);
        Auth("1234");
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
        ASSERT_TRUE(control.waitFor(20003));
        // The share request of this client went out (the share pipeline itself needs the media service, which
        // this fixture does not start); the terminal answers and takes the share.
        SarvoShareAskPreparing();
        ASSERT_TRUE(SarvoShareAskRequest());
        ASSERT_TRUE(control.sendCmd(21010, 0, 0, 0));
        ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
        ASSERT_TRUE(control.sendData(36102, std::vector<uint8_t>(204, 7)));
        ASSERT_TRUE(control.sendCmd(21014, 0, 1, 0));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE));
        EXPECT_EQ(c.taken ? 1u : 0u, sarvotest::InputRecords::All().size());
        // The start of sending (21006) came on the control channel; the main thread took it.
        EXPECT_EQ(offMain, SarvoCtrlStatusChangesOffMain()) << "only sarvo_main changes the connection's state";
        Leave();
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS));
        ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    }
}

TEST_F(SarvoSession, OldTerminalSpeaksThePlainControlProtocol) {
    FakeTerminalHttpsConfig config;
    config.version = "";
    config.siteName = "Old Room";
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_TEMINAL_INFO));
    tagSARVO_S_TERMINAL_INFO record;
    std::memcpy(&record, Events::Get().Of(SARVO_E_C_EVT_TEMINAL_INFO)[0].data.data(), sizeof record);
    EXPECT_STREQ("", record.sarvo_sln_version);
    EXPECT_STREQ("Old Room", record.dev_name) << "read from the escaped text";
    EXPECT_EQ(2u, record.aux_send_status) << "not given: 2";
    // The channel opens at once, plain, with the session id read at offset 40.
    ASSERT_TRUE(control.waitFor(20000));
    auto frames = control.frames();
    EXPECT_FALSE(frames[0].encrypted);
    EXPECT_EQ(config.sessionId, frames[0].ident);
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS).empty()) << "event 3 waits for the terminal";
    ASSERT_TRUE(control.sendCmd(21000, 1, 0, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
    // The password outcome comes over the control channel: refused.
    Auth("1234");
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return terminal.lastPassword() == "1234"; }));
    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_VERIFYING; }));
    ASSERT_TRUE(control.sendCmd(21001, 0, 5, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
    EXPECT_EQ(5u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0].param1);
    EXPECT_TRUE(control.waitPeerClosed()) << "a refused outcome closes the connection";
    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    // Accepted: the capability exchange needs the media adapter, which this build does not carry.
    Events::Get().Clear();
    Connect(terminal, control.port());
    ASSERT_TRUE(control.waitFor(20000, 2));
    ASSERT_TRUE(control.sendCmd(21000, 1, 0, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    Auth("1234");
    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_VERIFYING; }));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return terminal.actions().size() >= 4; }));
    ASSERT_TRUE(control.sendCmd(21001, 1, 0, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS));
    EXPECT_EQ(7u, Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS)[0].param1);
}

TEST_F(SarvoSession, WrongPasswordKeepsTheSessionThenTheTerminalLocks) {
    FakeTerminalHttpsConfig config;
    config.retries = 2;
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    Auth("wrong \"one\"\\");
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
    auto first = Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0];
    EXPECT_EQ(3u, first.param1);
    EXPECT_EQ(1u, first.param2) << "attempts left, from params";
    EXPECT_EQ("wrong \"one\"\\", terminal.lastPassword()) << "escaped on the way, whole at the terminal";
    Auth("still wrong");
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT, 2));
    auto second = Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[1];
    EXPECT_EQ(14u, second.param1) << "locked";
    EXPECT_EQ(255u, second.param2);
    // The session was closed: a new connect is accepted (not "not free").
    Events::Get().Clear();
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
    // Wrong passwords and the lock are the terminal's answers, no fault of the client's; a poll still posted when
    // the lock closed the session is dropped, not failed.
    EXPECT_THAT(sarvotest::ErrorLines(Logs()), ::testing::IsEmpty());
}

TEST_F(SarvoSession, TheTerminalForgetsALoginWhenTheClientLeaves) {
    FakeTerminalHttpsConfig config;
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    control.onClientGone([&] { terminal.endLogin(); });
    auto polls = [&] {
        size_t n = 0;
        for (const auto& action : terminal.actions()) n += action == "WEB_QueryAuthResult" ? 1 : 0;
        return n;
    };
    ConnectNewer(terminal, control, config);
    Auth("1234");
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
    ASSERT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0].param1);
    ASSERT_TRUE(control.waitFor(20003));
    EXPECT_TRUE(terminal.loggedIn());
    Leave();
    ASSERT_TRUE(control.waitPeerClosed());
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return !terminal.loggedIn(); })) << "the channel's end ends it";
    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    // The next stay with a wrong password: its polls find no outcome left over from the first one.
    Events::Get().Clear();
    ConnectNewer(terminal, control, config);
    const size_t before = polls();
    Auth("not the password");
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
    EXPECT_EQ(3u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0].param1);
    auto letIn = [] {
        for (const auto& e : Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)) {
            if (e.param1 == 0) return true;
        }
        return false;
    };
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return polls() >= before + 2 || letIn(); }));
    EXPECT_FALSE(letIn()) << "the first stay's login let the second one in";
    EXPECT_FALSE(terminal.loggedIn());
}

TEST_F(SarvoSession, LeavingBeforeTheOutcomeHasNoChannelToQuit) {
    // A newer terminal's channel opens with the password's outcome: a cancel before it closes the session only.
    FakeTerminalHttpsConfig config;
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    ConnectNewer(terminal, control, config);
    Leave();
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS)[0].param1);
    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    EXPECT_EQ(0, control.connections());
    EXPECT_THAT(sarvotest::ErrorLines(Logs()), ::testing::IsEmpty()) << "a cancel is no failure";
}

TEST_F(SarvoSession, PasswordFillingItsFieldIsRefusedLocally) {
    tagSARVO_S_AUTH_INFO auth{};
    std::snprintf(auth.user_name, sizeof auth.user_name, "admin");
    std::memset(auth.user_pwd, 'p', sizeof auth.user_pwd);
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, kelto_sarvo_auth(&auth));
    std::memset(auth.user_pwd, 0, sizeof auth.user_pwd);
    std::memset(auth.user_pwd, 'p', sizeof auth.user_pwd - 1);
    char escaped[512];
    EXPECT_TRUE(SarvoJsonEscape(auth.user_pwd, escaped, sizeof escaped));
    EXPECT_EQ(std::string(64, 'p'), escaped) << "an ordinary password goes out as it is";
}

TEST_F(SarvoSession, UnreachableTerminalFailsTheConnect) {
    // A port nobody listens on: the data connection fails, event 3 carries 1, and the client is free again.
    const velkaro::testkit::RefusedPort refused;
    tagSARVO_S_CONNECTDEV_INFO info{};
    std::snprintf(info.dev_addr, sizeof info.dev_addr, "127.0.0.1");
    info.ctrl_port = 1;
    info.data_port = static_cast<uint32_t>(refused.port());
    ASSERT_EQ(SARVO_OK, kelto_sarvo_connect_dev(&info));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS, 1, 15000));
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    // Authentication without a session fails without reaching anyone.
    Auth("1234");
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
    EXPECT_NE(0u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0].param1);
}

TEST_F(SarvoSession, AnswerWithoutSuccessPrefixFailsWithItsOwnCode) {
    FakeTerminalHttpsConfig config;
    config.sessionOverride = "<html>busy</html>";
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1) << "never a stale 0";
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_TEMINAL_INFO).empty());
}

TEST_F(SarvoSession, PollsWithoutOutcomeEndWithTheVerifyTimer) {
    // The terminal takes the password but never gives the outcome: the 100 ms poll goes on until the verify timer
    // (shortened here) closes the connection and reports event 6 with 1.
    SarvoSessionSetTimerPeriods(800, 100);
    FakeTerminalHttpsConfig config;
    config.pendingPolls = 1000000;
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    Auth("1234");
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
    auto auth = Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0];
    EXPECT_EQ(1u, auth.param1);
    EXPECT_EQ(255u, auth.param2);
    size_t polls = 0;
    for (const auto& action : terminal.actions()) polls += action == "WEB_QueryAuthResult" ? 1 : 0;
    EXPECT_GE(polls, 2u) << "polled until then";
    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    EXPECT_EQ(0, control.connections());
    // A poll answered before the outcome is the normal wait, no error of the answer's reader.
    const std::string logs = Logs();
    EXPECT_THAT(ReaderErrors(logs), ::testing::IsEmpty());
    EXPECT_THAT(logs, ::testing::HasSubstr("response authresult no result"));
}

// A prompt left open makes the client poll for the outcome again and again: a poll that gets the answer the one
// before got is carried out without its lines (in the client's log and the HTTPS library's), and the outcome that
// ends the polls is logged.
TEST_F(SarvoSession, APollThatGetsTheAnswerBeforeIsNotLoggedAgain) {
    SarvoSessionSetTimerPeriods(10000, 50);
    FakeTerminalHttpsConfig config;
    config.pendingPolls = 40;
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    ConnectNewer(terminal, control, config);
    Auth("1234");
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0].param1);
    size_t polls = 0;
    for (const auto& action : terminal.actions()) polls += action == "WEB_QueryAuthResult" ? 1 : 0;
    ASSERT_GE(polls, 41u);
    const std::string logs = Logs();
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = logs.find(text); at != std::string::npos; at = logs.find(text, at + 1)) ++n;
        return n;
    };
    // Its first answer, then nothing until the outcome.
    EXPECT_EQ(count("response authresult no result"), 1u);
    EXPECT_LE(count("QEN_HTTP_ClientSendHead"), 6u) << "requests written of " << polls + 2;
    EXPECT_LE(count("msgId: 0x2d"), 6u);
    EXPECT_NE(logs.find("AuthResult: 0"), std::string::npos);
    EXPECT_THAT(sarvotest::ErrorLines(logs), ::testing::IsEmpty());
    // A new series of polls (the next login) logs its first answers again.
    Leave();
    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    Events::Get().Clear();
    terminal.endLogin();
    ConnectNewer(terminal, control, config);
    Auth("1234");
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
    const std::string again = Logs();
    size_t n = 0;
    for (size_t at = again.find("response authresult no result"); at != std::string::npos;
         at = again.find("response authresult no result", at + 1))
        ++n;
    EXPECT_EQ(n, 2u);
}

TEST_F(SarvoSession, ARefusedPasswordFreeEntryEndsTheSession) {
    // The refusal is the end of this session: polls stop, the connection closes and the client is free, so that
    // the next connect (or the projection code asked for after 36) is not "not free".
    for (uint32_t error : {5u, 36u}) {
        SCOPED_TRACE(error);
        Events::Get().Clear();
        FakeTerminalHttpsConfig config;
        config.noPasswordError = static_cast<int>(error);
        FakeTerminalHttps terminal(*identity_, config);
        FakeTerminalControl control;
        Connect(terminal, control.port());
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
        ASSERT_EQ(SARVO_OK, kelto_sarvo_no_password_connect());
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
        EXPECT_EQ(error, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0].param1);
        ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
        Events::Get().Clear();
        Connect(terminal, control.port());
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
        EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1) << "not 9: the client was free";
        tagSARVO_S_CONNECTDEV_INFO dev{};
        ASSERT_EQ(SARVO_OK, kelto_sarvo_disconnect_dev(&dev));
        ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    }
}

// A terminal that dies on the password: the lost connection ends the wait for its answer at once, and the request
// gets one result, not a second one when the verify timer runs out.
TEST_F(SarvoSession, ATerminalDyingDuringTheAuthenticationGivesOneResult) {
    SarvoSessionSetTimerPeriods(800, 100);
    FakeTerminalHttpsConfig config;
    config.dieOnCertificate = true;
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    Auth("1234");
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0].param1);
    // The main thread is free again at once: a request after it is served before the 5 s answer time-out.
    uint32_t timeout = 0;
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_get_cfg(SARVO_D_CFG_CONNECTION_TIMEOUT, &timeout, sizeof(timeout)));
    EXPECT_LT(velkaro::testkit::msSince(asked), 4000) << "the main thread waited for an answer that cannot come";
    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    // Past the verify timer's 800 ms: still one result.
    EXPECT_FALSE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT, 2, 1500));
    // The close cut the certificate request short: an error.
    bool cutLogged = false;
    for (const std::string& line : sarvotest::ErrorLines(Logs())) cutLogged |= line.find("Data Http connect InterRupt") != std::string::npos;
    EXPECT_TRUE(cutLogged);
}

// A terminal closes the kept-alive data connection once it has stood idle a while: a normal event, logged as such,
// and the connection is made again for the next request.
TEST_F(SarvoSession, TheTerminalClosingAnIdleConnectionIsNoError) {
    FakeTerminalHttpsConfig config;
    config.idleCloseMs = 1500;
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    ConnectNewer(terminal, control, config);
    Auth("1234");
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0].param1);
    ASSERT_TRUE(velkaro::testkit::eventually(
        [&] { return Logs().find("Data Http connect InterRupt") != std::string::npos; }, 20000));
    const std::string logs = Logs();
    EXPECT_NE(logs.find("(idle, closed by the terminal)"), std::string::npos);
    EXPECT_THAT(sarvotest::ErrorLines(logs), ::testing::IsEmpty());
    EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus()) << "the connection itself goes on";
}

// A terminal lost while the password is checked ends the authentication at once wherever the loss falls: on a
// request before its answer, just after an answer, or between two polls (the next finds the terminal gone). One
// failure is reported each time, long before the verify timer (5 s), and the client is free again.
TEST_F(SarvoSession, ATerminalLostWhileThePasswordIsCheckedIsReportedAtOnce) {
    struct Case {
        const char* name;
        const char* action;
        bool answered;
        int nth;
    } cases[] = {
        {"password unanswered", "WEB_RequestCertificate", false, 1},
        {"password answered", "WEB_RequestCertificate", true, 1},
        {"first poll unanswered", "WEB_QueryAuthResult", false, 1},
        {"first poll answered", "WEB_QueryAuthResult", true, 1},
        {"outcome poll unanswered", "WEB_QueryAuthResult", false, 2},
        {"outcome answered", "WEB_QueryAuthResult", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Events::Get().Clear();
        FakeTerminalHttpsConfig config;  // the outcome at the second poll
        FakeTerminalHttps terminal(*identity_, config);
        FakeTerminalControl control;
        std::atomic<int> seen{0};
        std::atomic<bool> died{false};
        std::chrono::steady_clock::time_point diedAt{};
        terminal.onExchange([&](const std::string& action, bool answered) {
            if (action != c.action) return;
            if (!answered) ++seen;
            if (answered != c.answered || seen.load() != c.nth || died.exchange(true)) return;
            diedAt = std::chrono::steady_clock::now();
            terminal.die();
            control.die();
        });
        ConnectNewer(terminal, control, config);
        ASSERT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
        Auth("1234");
        // The authentication the caller waits for ends with its own result, a failure (a channel that cannot open
        // after the outcome also fails the connect status).
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT, 1, 10000));
        ASSERT_TRUE(died.load());
        EXPECT_LT(velkaro::testkit::msSince(diedAt), 4000) << "reported by the verify timer, not by the loss";
        EXPECT_NE(0u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0].param1);
        ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
        // No timer is left to report a second result.
        EXPECT_EQ(nullptr, g_stSarvoSession.verifyTimer.load());
        EXPECT_EQ(nullptr, g_stSarvoSession.authResultTimer.load());
        EXPECT_LE(Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT).size(), 1u);
    }
}

// The user cancels while a poll for the outcome is on its way (a terminal or a machine slow to answer): the poll
// is given up for the cancel, and its answer, which comes once the client has closed, is nobody's failure.
TEST_F(SarvoSession, ACancelWhileAPollIsOnItsWayIsNoError) {
    FakeTerminalHttpsConfig config;
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    std::atomic<int> polls{0};
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    terminal.onExchange([&](const std::string& action, bool answered) {
        if (action != "WEB_QueryAuthResult" || answered || ++polls != 3) return;
        held = true;
        velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }, 10000);
        released = true;
    });
    ConnectNewer(terminal, control, config);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_no_password_connect());
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return held.load(); }));
    Leave();
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return released.load(); }));
    // The data session's end is the last the client hears of it.
    g_stSarvoSession.pDataHttpsClient->WaitForStops();
    EXPECT_THAT(sarvotest::ErrorLines(Logs()), ::testing::IsEmpty());
}

TEST_F(SarvoSession, CommandsCountAsHeartbeatOnlyWhenTheOutcomeSaysSo) {
    for (int cmdAsHb : {-1, 0, 1}) {
        SCOPED_TRACE(cmdAsHb);
        Events::Get().Clear();
        FakeTerminalHttpsConfig config;
        config.cmdAsHeartbeat = cmdAsHb;
        FakeTerminalHttps terminal(*identity_, config);
        FakeTerminalControl control;
        control.setCipher(config.key, config.iv, config.serial);
        Connect(terminal, control.port());
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
        Auth("1234");
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
        EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0].param1);
        EXPECT_EQ(cmdAsHb == 1 ? 1u : 0u, g_stSarvoSession.cmdAsHB.load());
        tagSARVO_S_CONNECTDEV_INFO info{};
        std::snprintf(info.dev_addr, sizeof info.dev_addr, "127.0.0.1");
        ASSERT_EQ(SARVO_OK, kelto_sarvo_disconnect_dev(&info));
        ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    }
}

TEST_F(SarvoSession, OverLongKeyOrBadSerialRefusesTheOutcome) {
    for (const char* bad : {"key", "serial"}) {
        SCOPED_TRACE(bad);
        Events::Get().Clear();
        FakeTerminalHttpsConfig config;
        if (std::strcmp(bad, "key") == 0) config.key += "X";
        if (std::strcmp(bad, "serial") == 0) config.serial = 100;
        FakeTerminalHttps terminal(*identity_, config);
        FakeTerminalControl control;
        Connect(terminal, control.port());
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
        Auth("1234");
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS, 2));
        EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[1].param1);
        // The authentication the caller waits for ends with it.
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
        EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0].param1);
        EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_CTRL_SESSION_INFO).empty());
        EXPECT_EQ(0, control.connections()) << "no channel with a key the terminal did not mean";
        // The close runs before the next connect is taken.
        ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == 0; }));
    }
}

// The fixture plays an impostor on another port of a terminal that was pinned, as on the compatible port the
// service component tries after a failed connect: one terminal, one pin, so it is refused and gets nothing.
TEST_F(SarvoSession, AnImpostorOnAnotherPortOfAPinnedTerminalIsRefused) {
    FakeTerminalHttpsConfig config;
    FakeTerminalControl control;
    FakeTerminalHttps terminal(*identity_, config);
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
    Leave();
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS));
    const std::string pins = velkaro::testkit::readFile(dir_.file("pins"));
    FakeTerminalHttps impostor(*other_, config);
    ASSERT_NE(terminal.port(), impostor.port());
    Events::Get().Clear();
    Connect(impostor, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(SARVO_ERR_PEER_CERT, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
    EXPECT_TRUE(impostor.actions().empty()) << "not one request reached it";
    EXPECT_NE(std::string::npos, Logs().find("differs from the one pinned"));
    EXPECT_EQ(pins, velkaro::testkit::readFile(dir_.file("pins"))) << "the impostor is not pinned";
    // The terminal itself still answers on its own port.
    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    Events::Get().Clear();
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
}

// A terminal that accepts TCP and never starts TLS: while the client waits on it, the configuration is read at
// once, the connect fails at the configured time-out, and a good terminal is reached right after.
TEST_F(SarvoSession, AStalledTerminalHoldsNeitherTheCallerNorTheNextConnect) {
    uint32_t timeout = 4000;
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_CONNECTION_TIMEOUT, &timeout));
    std::atomic<bool> release{false};
    velkaro::testkit::HttpServer stalled(
        [&](velkaro::testkit::HttpConnection&) { velkaro::testkit::eventually([&] { return release.load(); }, 20000); });
    FakeTerminalControl control;
    auto t0 = std::chrono::steady_clock::now();
    sarvotest::ConnectTerminal(stalled.port(), control.port());
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return stalled.connections() > 0; }));
    const auto read0 = std::chrono::steady_clock::now();
    uint32_t value = 0;
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_get_cfg(SARVO_D_CFG_CONNECTION_TIMEOUT, &value, sizeof(value)));
    EXPECT_EQ(timeout, value);
    EXPECT_LT(velkaro::testkit::msSince(read0), 1000) << "the read waited for the connect";
    // Nor does a write, of an item kept in the record or of one the media part is told of.
    const auto write0 = std::chrono::steady_clock::now();
    uint32_t quality = 2;
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_MEDIA_DATA_ENC_QUALITY, &quality));
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_CLIENT_NAME, "meeting room laptop"));
    EXPECT_LT(velkaro::testkit::msSince(write0), 1000) << "the write waited for the connect";
    char name[256] = {};
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_get_cfg(SARVO_D_CFG_CLIENT_NAME, name, sizeof(name)));
    EXPECT_STREQ("meeting room laptop", name);
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS, 1, 15000));
    EXPECT_NE(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
    EXPECT_GE(velkaro::testkit::msSince(t0), 3900);
    release = true;

    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }));
    Events::Get().Clear();
    FakeTerminalHttpsConfig config;
    FakeTerminalHttps terminal(*identity_, config);
    t0 = std::chrono::steady_clock::now();
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
    EXPECT_LT(velkaro::testkit::msSince(t0), 3000) << "the stalled terminal delayed the next one";
}

// A request posted while the main thread waits on a terminal that stalls (its name never resolved, TLS never
// finished, or the session request never answered) is carried out at once, not after the configured time-out:
// the stalled connect is given up, its connection closed and its failure reported, and nothing of it reaches the
// next connection.
enum class Stall { Resolution, Handshake, Answer };
enum class Request { Disconnect, ConnectElsewhere, Uninit };
struct StalledCase {
    const char* name;
    Stall stall;
    Request request;
};
void PrintTo(const StalledCase& c, std::ostream* os) { *os << c.name; }

class SarvoSessionStalled : public SarvoSession, public ::testing::WithParamInterface<StalledCase> {
protected:
    void TearDown() override {
        SarvoSession::TearDown();
        SarvoSessionSetAnswerWaitMs(5000);
        kelto_dns_set_server_port(0);
        kelto_dns_set_file_paths("/etc/resolv.conf", "/var");
    }
};

TEST_P(SarvoSessionStalled, ARequestPostedMeanwhileIsCarriedOutAtOnce) {
    const StalledCase& c = GetParam();
    // Far beyond what the test waits for its events: a request carried out only at the time-out fails the waits.
    uint32_t timeout = 30000;
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_cfg(SARVO_D_CFG_CONNECTION_TIMEOUT, &timeout));
    SarvoSessionSetAnswerWaitMs(30000);
    // The resolution's own wait is 6 s whatever the time-out (three silent servers outlast it): its rows wait less.
    const int promptMs = c.stall == Stall::Resolution ? 3000 : 5000;
    std::atomic<int> peerClosed{0};
    velkaro::testkit::HttpServer stalled(
        [&](velkaro::testkit::HttpConnection& connection) {
            if (c.stall == Stall::Answer) {
                velkaro::testkit::HttpRequest request;
                connection.readRequest(&request, 30000);
            }
            if (connection.waitPeerClosed(30000)) ++peerClosed;
        },
        c.stall == Stall::Answer ? identity_ : nullptr);
    FakeTerminalControl control;
    velkaro::testkit::FakeDnsServer dns;
    velkaro::testkit::DnsReply silent;
    silent.silent = true;
    if (c.stall == Stall::Resolution) {
        ASSERT_EQ(0u, kelto_dns_set_file_paths(dir_.file("resolv.conf").c_str(), dir_.path().c_str()));
        ASSERT_TRUE(velkaro::testkit::writeFile(dir_.file("resolv.conf"), "nameserver 127.0.0.1\nnameserver 127.0.0.1\nnameserver 127.0.0.1\n"));
        kelto_dns_set_server_port(dns.port());
        dns.set("stalled.test", 1, silent);
        dns.set("stalled.test", 28, silent);
        tagSARVO_S_CONNECTDEV_INFO info{};
        std::snprintf(info.dev_addr, sizeof info.dev_addr, "stalled.test");
        info.ctrl_port = control.port();
        info.data_port = static_cast<uint32_t>(stalled.port());
        ASSERT_EQ(SARVO_OK, kelto_sarvo_connect_dev(&info));
        ASSERT_TRUE(velkaro::testkit::eventually([&] { return dns.queryCount("stalled.test", 28) > 0; }));
    } else if (c.stall == Stall::Answer) {
        sarvotest::ConnectTerminal(stalled.port(), control.port());
        ASSERT_TRUE(velkaro::testkit::eventually([&] { return !stalled.requests().empty(); }));
        EXPECT_NE(std::string::npos, stalled.requests()[0].target.find("WEB_RequestSessionID"));
    } else {
        sarvotest::ConnectTerminal(stalled.port(), control.port());
        ASSERT_TRUE(velkaro::testkit::eventually([&] { return stalled.connections() > 0; }));
    }
    const auto t0 = std::chrono::steady_clock::now();
    switch (c.request) {
        case Request::Disconnect: {
            Leave();
            ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS, 1, promptMs));
            EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS)[0].param1);
            // The connect's failure first, then the disconnect, as when the connect had failed by itself.
            std::vector<uint32_t> order;
            for (const auto& e : Events::Get().All()) {
                if (e.id == SARVO_E_C_EVT_CONNECT_STATUS || e.id == SARVO_E_C_EVT_DISCONNECT_STATUS) {
                    order.push_back(e.id);
                }
            }
            EXPECT_EQ((std::vector<uint32_t>{SARVO_E_C_EVT_CONNECT_STATUS, SARVO_E_C_EVT_DISCONNECT_STATUS}), order);
            EXPECT_NE(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
            EXPECT_EQ(SARVO_STATUS_FREE, SarvoCtrlGetStatus());
            break;
        }
        case Request::ConnectElsewhere: {
            FakeTerminalHttpsConfig config;
            FakeTerminalHttps terminal(*identity_, config);
            Connect(terminal, control.port());
            ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS, 2, promptMs));
            auto results = Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS);
            EXPECT_NE(0u, results[0].param1) << "the stalled connect is reported failed";
            EXPECT_EQ(0u, results[1].param1) << "the good terminal is reached";
            // The stalled attempt's close, queued behind the new connect, leaves the new connection as it is: a
            // further connect finds the client busy.
            Connect(terminal, control.port());
            ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS, 3));
            EXPECT_EQ(SARVO_ERR_NOT_FREE, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[2].param1);
            EXPECT_NE(SARVO_STATUS_FREE, SarvoCtrlGetStatus());
            Leave();
            ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS));
            break;
        }
        case Request::Uninit:
            EXPECT_EQ(SARVO_OK, kelto_sarvo_client_uninit());
            EXPECT_LT(velkaro::testkit::msSince(t0), promptMs) << "uninit waited for the stalled terminal";
            break;
    }
    // The stalled terminal's connection is closed, not left to its own end.
    if (c.stall != Stall::Resolution) {
        EXPECT_TRUE(velkaro::testkit::eventually([&] { return peerClosed.load() == 1; }, promptMs));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, SarvoSessionStalled,
    ::testing::Values(StalledCase{"DisconnectDuringResolution", Stall::Resolution, Request::Disconnect},
                      StalledCase{"ConnectElsewhereDuringResolution", Stall::Resolution, Request::ConnectElsewhere},
                      StalledCase{"UninitDuringResolution", Stall::Resolution, Request::Uninit},
                      StalledCase{"DisconnectDuringHandshake", Stall::Handshake, Request::Disconnect},
                      StalledCase{"DisconnectDuringAnswer", Stall::Answer, Request::Disconnect},
                      StalledCase{"ConnectElsewhereDuringHandshake", Stall::Handshake, Request::ConnectElsewhere},
                      StalledCase{"ConnectElsewhereDuringAnswer", Stall::Answer, Request::ConnectElsewhere},
                      StalledCase{"UninitDuringHandshake", Stall::Handshake, Request::Uninit},
                      StalledCase{"UninitDuringAnswer", Stall::Answer, Request::Uninit}),
    [](const ::testing::TestParamInfo<StalledCase>& info) { return std::string(info.param.name); });

// A pin file that does not parse refuses the terminal as an unreadable one does, before any request, and keeps
// every byte of the file. The connect tells that the store cannot be read, not that the certificate changed.
TEST_F(SarvoSession, APinFileThatDoesNotParseRefusesAndStaysAsItIs) {
    const std::string broken = "127.0.0.1 0123456789abcdef\n";
    ASSERT_TRUE(velkaro::testkit::writeFile(dir_.file("pins"), broken));
    FakeTerminalHttpsConfig config;
    FakeTerminalControl control;
    FakeTerminalHttps terminal(*identity_, config);
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(SARVO_ERR_PIN_STORE_READ, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
    EXPECT_TRUE(terminal.actions().empty());
    EXPECT_EQ(broken, velkaro::testkit::readFile(dir_.file("pins")));
    EXPECT_NE(std::string::npos, Logs().find("does not parse at line 1"));
}

bool Free() { return velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; }); }

// The fixture plays terminals whose TLS offers one thing only. Nothing below TLS 1.2 is spoken: a terminal that
// knows no newer TLS than 1.1 gets no handshake, so no request and never the password. ECDHE with AES-GCM or
// ChaCha20-Poly1305 is offered first; the static-RSA suites behind them still reach a terminal that has nothing
// else. (The server echoes what it reads: no answer the client takes.)
TEST_F(SarvoSession, TlsBelow12IsNotSpokenAndForwardSecrecyComesFirst) {
    SarvoSessionSetAnswerWaitMs(300);
    for (const velkaro::testkit::TlsOffer& c : velkaro::testkit::TlsOffersOfOneThing()) {
        SCOPED_TRACE(c.name);
        Events::Get().Clear();
        velkaro::testkit::TlsServerOptions options;
        options.minVersion = c.minVersion;
        options.maxVersion = c.maxVersion;
        options.ciphers = c.ciphers;
        velkaro::testkit::TlsServer server(*identity_, options);
        FakeTerminalControl control;
        sarvotest::ConnectTerminal(server.port(), control.port());
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS, 1, 20000));
        EXPECT_NE(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
        ASSERT_TRUE(server.waitHandshakes(1));
        if (c.negotiated == nullptr) {
            EXPECT_EQ(0, server.handshakes());
            EXPECT_EQ(0u, server.bytesReceived()) << "not one request reached it";
        } else {
            EXPECT_EQ(1, server.handshakes());
            EXPECT_EQ("TLSv1.2", server.lastVersion());
            EXPECT_EQ(c.negotiated, server.lastCipher());
            EXPECT_GT(server.bytesReceived(), 0u) << "the session request went out";
        }
        ASSERT_TRUE(Free());
    }
    SarvoSessionSetAnswerWaitMs(5000);
}

// The host changes the cipher list from a thread of its own while the client connects, as the JSON service does: the
// main thread changes it between requests, so that every connect reads one list whole, and the last list set
// decides the connect after it. The fixture's server takes what the client prefers.
TEST_F(SarvoSession, ACipherListChangedWhileConnectingHoldsForTheNextConnect) {
    SarvoSessionSetAnswerWaitMs(300);
    velkaro::testkit::TlsServerOptions options;
    options.maxVersion = 0x0303;
    options.ciphers = "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384";
    velkaro::testkit::TlsServer server(*identity_, options);
    FakeTerminalControl control;
    std::atomic<bool> done{false};
    std::thread host([&] {
        // Lists of many lengths, so that each change frees and allocates; a few hundred a second, which the
        // main thread's queue holds while a connect keeps it busy.
        for (uint32_t round = 0; !done.load(); ++round) {
            tagSARVO_S_CIPHER_LIST list{};
            list.uiSize = 2 + round % 100;
            list.aCipherList[0] = round % 2 == 0 ? 0x0300C02Fu : 0x0300C030u;
            list.aCipherList[1] = round % 2 == 0 ? 0x0300C030u : 0x0300C02Fu;
            for (uint32_t i = 2; i < list.uiSize; ++i) list.aCipherList[i] = 0x03000035u;
            EXPECT_EQ(SARVO_OK, kelto_sarvo_client_set_cipher(&list));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        Events::Get().Clear();
        sarvotest::ConnectTerminal(server.port(), control.port());
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS, 1, 20000));
        ASSERT_TRUE(Free());
    }
    done = true;
    host.join();
    tagSARVO_S_CIPHER_LIST last{};
    last.uiSize = 1;
    last.aCipherList[0] = 0x0300C030u;
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_cipher(&last));
    Events::Get().Clear();
    const int before = server.handshakes();
    sarvotest::ConnectTerminal(server.port(), control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS, 1, 20000));
    ASSERT_TRUE(server.waitHandshakes(before + 1));
    EXPECT_EQ("ECDHE-RSA-AES256-GCM-SHA384", server.lastCipher());
    ASSERT_TRUE(Free());
    SarvoSessionSetAnswerWaitMs(5000);
}

// The fixture plays a terminal that answers the session request in something that is not HTTP/1.x with a
// three-digit code, or with a status outside 2xx in front of a body that would parse: no session is taken from it
// and nothing more is asked of it. The request fails when the answer comes, not when the answer's wait runs out,
// and a refused status is logged.
TEST_F(SarvoSession, AnAnswerThatIsNotHttp1Or2xxIsRefusedAtOnce) {
    SarvoSessionSetAnswerWaitMs(20000);
    const struct {
        const char* statusLine;
        bool taken;
        const char* logged;  // what the log says of it
    } cases[] = {
        {"HTXP/9 abc", false, nullptr},
        {"HTTP/9 200 OK", false, nullptr},
        {"HTTP/1.1 20 OK", false, nullptr},
        {"HTTP/1.1 2000 OK", false, nullptr},
        {"ICY 200 OK", false, nullptr},
        {"POST / HTTP/1.1", false, nullptr},
        {"HTTP/1.1 404 Not Found", false, "status 404"},
        {"HTTP/1.1 500 Internal Server Error", false, "status 500"},
        {"HTTP/1.1 401 Unauthorized", false, "status 401"},
        {"HTTP/1.1 199 Early", false, "status 199"},
        {"HTTP/1.0 200 OK", true, nullptr},
        {"HTTP/1.1 200 Fine", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statusLine);
        Events::Get().Clear();
        FakeTerminalHttpsConfig config;
        config.sessionStatusLine = c.statusLine;
        FakeTerminalHttps terminal(*identity_, config);
        FakeTerminalControl control;
        const auto start = std::chrono::steady_clock::now();
        Connect(terminal, control.port());
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS, 1, 30000));
        const uint32_t result = Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1;
        if (c.taken) {
            EXPECT_EQ(0u, result);
            EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_TEMINAL_INFO).size());
            Leave();
            ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS));
        } else {
            EXPECT_LT(velkaro::testkit::msSince(start), 8000) << "the answer's wait ran out first";
            EXPECT_NE(0u, result);
            EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_TEMINAL_INFO).empty()) << "the answer was read";
            EXPECT_EQ(std::vector<std::string>{"WEB_RequestSessionID"}, terminal.actions());
            EXPECT_EQ(0, control.connections());
        }
        if (c.logged != nullptr) {
            EXPECT_NE(std::string::npos, Logs().find(c.logged)) << Logs();
        }
        ASSERT_TRUE(Free());
    }
    SarvoSessionSetAnswerWaitMs(5000);
}

// The fixture plays a terminal whose identifiers hold line ends: in the client's later request headers they would
// add headers of the terminal's choosing. The connect fails (2 for the session id, 1 for the outcome's ids), and no
// request of the client carries a header the terminal made.
TEST_F(SarvoSession, IdentifiersWithControlCharactersAreRefused) {
    const struct {
        const char* name;
        const char* version;
        const char* sessionId;
        const char* newSessionId;
        const char* controlId;
        uint32_t result;  // of event 3
        bool atOutcome;   // refused with the password's outcome, not with the session
    } cases[] = {
        {"session id with CR LF", "3.0", "AB\r\nX-Injected: 1", nullptr, nullptr, 2, false},
        {"session id with LF", "3.0", "AB\nX-Injected: 1", nullptr, nullptr, 2, false},
        {"session id with a tab", "2.0", "AB\tCD", nullptr, nullptr, 2, false},
        {"older terminal's session id", "", "S0123456789\r\nX-Injected: 1abcde", nullptr, nullptr, 2, false},
        {"new session id", "3.0", nullptr, "N01\r\nX-Injected: 1", nullptr, 1, true},
        {"control id", "3.0", nullptr, nullptr, "C01\r\nX-Injected: 1", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Events::Get().Clear();
        FakeTerminalHttpsConfig config;
        config.version = c.version;
        if (c.sessionId != nullptr) config.sessionId = c.sessionId;
        if (c.newSessionId != nullptr) config.newSessionId = c.newSessionId;
        if (c.controlId != nullptr) config.controlId = c.controlId;
        FakeTerminalHttps terminal(*identity_, config);
        FakeTerminalControl control;
        control.setCipher(config.key, config.iv, config.serial);
        Connect(terminal, control.port());
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
        if (c.atOutcome) {
            EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
            Auth("1234");
            ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS, 2));
            EXPECT_EQ(c.result, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[1].param1);
            EXPECT_EQ(0, control.connections()) << "no channel opened";
        } else {
            EXPECT_EQ(c.result, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
            // The user tries the password anyway: nothing goes to the terminal.
            Auth("1234");
            ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
        }
        ASSERT_TRUE(Free());
        for (const auto& request : terminal.requests()) {
            EXPECT_FALSE(request.hasHeader("X-Injected")) << request.head;
        }
        EXPECT_NE(std::string::npos, Logs().find("refused: it holds a control character"));
    }
}

// Addresses that are no terminal's, typed or decoded from a projection code, are never connected to: the connect
// fails at once with 31 and the log says why.
TEST_F(SarvoSession, OnlyAUnicastAddressIsConnectedTo) {
    FakeTerminalHttps terminal(*identity_, FakeTerminalHttpsConfig{});
    FakeTerminalControl control;
    const struct {
        const char* address;
        const char* why;
    } cases[] = {
        // Only addresses the system never sends a TCP packet to, or the local host: without the check, no packet
        // of the test would leave the loopback either.
        {"239.182.130.78", "a multicast address"},  {"255.255.255.255", "the broadcast address"},
        {"0.0.0.0", "the unspecified address"},     {"ff02::1", "a multicast address"},
        {"::", "the unspecified address"},          {"::ffff:224.0.0.1", "a multicast address"},
        {"::ffff:0.0.0.0", "the unspecified address"},
        {"127.255.255.255", "the broadcast address of a network of this computer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Events::Get().Clear();
        tagSARVO_S_CONNECTDEV_INFO info{};
        std::snprintf(info.dev_addr, sizeof info.dev_addr, "%s", c.address);
        info.ctrl_port = control.port();
        info.data_port = static_cast<uint32_t>(terminal.port());
        ASSERT_EQ(SARVO_OK, kelto_sarvo_connect_dev(&info));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
        EXPECT_EQ(SARVO_ERR_NOT_UNICAST, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
        EXPECT_NE(std::string::npos, Logs().find(std::string("refused: ") + c.why)) << c.why;
        ASSERT_TRUE(Free());
    }
    EXPECT_EQ(0, terminal.connections());
    // A unicast address is still reached.
    Events::Get().Clear();
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
}

// The fixture plays an impostor reached under the v4-mapped spelling of a pinned terminal's address: it is the
// same address, so the same pin decides, and the impostor gets nothing.
TEST_F(SarvoSession, AnotherSpellingOfAPinnedAddressMeetsItsPin) {
    FakeTerminalHttpsConfig config;
    FakeTerminalControl control;
    FakeTerminalHttps terminal(*identity_, config);
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    ASSERT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
    Leave();
    ASSERT_TRUE(Free());
    const std::string pins = velkaro::testkit::readFile(dir_.file("pins"));
    FakeTerminalHttps impostor(*other_, config);
    for (const char* spelling : {"::ffff:127.0.0.1", "::FFFF:127.0.0.1", "0:0:0:0:0:ffff:7f00:1"}) {
        SCOPED_TRACE(spelling);
        Events::Get().Clear();
        tagSARVO_S_CONNECTDEV_INFO info{};
        std::snprintf(info.dev_addr, sizeof info.dev_addr, "%s", spelling);
        info.ctrl_port = control.port();
        info.data_port = static_cast<uint32_t>(impostor.port());
        ASSERT_EQ(SARVO_OK, kelto_sarvo_connect_dev(&info));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
        EXPECT_EQ(SARVO_ERR_PEER_CERT, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
        EXPECT_TRUE(impostor.actions().empty()) << "not one request reached it";
        ASSERT_TRUE(Free());
    }
    EXPECT_EQ(pins, velkaro::testkit::readFile(dir_.file("pins"))) << "no pin of another spelling was added";
    // The genuine terminal under the mapped spelling is the pinned one.
    Events::Get().Clear();
    tagSARVO_S_CONNECTDEV_INFO info{};
    std::snprintf(info.dev_addr, sizeof info.dev_addr, "::ffff:127.0.0.1");
    info.ctrl_port = control.port();
    info.data_port = static_cast<uint32_t>(terminal.port());
    ASSERT_EQ(SARVO_OK, kelto_sarvo_connect_dev(&info));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
}

// The pin store is a file of the user's, which anything may have taken the place of: a folder, a pipe nobody
// writes, a link to a device that never ends, a file far larger than a pin file. Each is refused as a store that
// cannot be read (41, not a changed certificate) at once, nothing reaches the terminal, and the client goes on: a
// disconnect is answered and the genuine terminal is reached once the store is a file again.
TEST_F(SarvoSession, APinStoreThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string path = dir_.file("pins");
    const struct {
        const char* name;
        std::function<bool()> make;
    } cases[] = {
        {"a folder", [&] { return ::mkdir(path.c_str(), 0700) == 0; }},
        {"a pipe", [&] { return ::mkfifo(path.c_str(), 0600) == 0; }},
        {"a link to /dev/zero", [&] { return ::symlink("/dev/zero", path.c_str()) == 0; }},
        {"a file of 2 MiB", [&] { return velkaro::testkit::writeFile(path, std::string(2 << 20, 'a')); }},
    };
    FakeTerminalHttpsConfig config;
    FakeTerminalControl control;
    FakeTerminalHttps terminal(*identity_, config);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path);
        ASSERT_TRUE(c.make());
        Events::Get().Clear();
        Connect(terminal, control.port());
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
        EXPECT_EQ(SARVO_ERR_PIN_STORE_READ, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
        EXPECT_TRUE(terminal.actions().empty());
        Leave();
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS));
        ASSERT_TRUE(Free());
    }
    EXPECT_NE(std::string::npos, Logs().find("is not a regular file"));
    EXPECT_NE(std::string::npos, Logs().find("is larger than a pin file can be"));
    std::filesystem::remove_all(path);
    Events::Get().Clear();
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
}

// A pin file written by another editor (CR LF line ends, a byte-order mark) holds the same pins: the genuine
// terminal is reached, an impostor at its address is refused. A line that truly does not parse still refuses.
TEST_F(SarvoSession, APinFileFromAnotherEditorHoldsTheSamePins) {
    FakeTerminalHttpsConfig config;
    FakeTerminalControl control;
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalHttps impostor(*other_, config);
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    ASSERT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
    Leave();
    ASSERT_TRUE(Free());
    std::string line = velkaro::testkit::readFile(dir_.file("pins"));
    ASSERT_FALSE(line.empty());
    line.pop_back();  // its line feed
    const std::string other = "10.9.8.7 " + std::string(64, 'e');
    const struct {
        const char* name;
        std::string text;
        bool parses;
    } cases[] = {
        {"CR LF", other + "\r\n" + line + "\r\n", true},
        {"byte-order mark", "\xEF\xBB\xBF" + line + "\n", true},
        {"both", "\xEF\xBB\xBF" + other + "\r\n" + line + "\r\n", true},
        {"a lone CR inside a line", line.substr(0, 20) + "\r" + line.substr(20) + "\n", false},
        {"a byte-order mark in the middle", other + "\n\xEF\xBB\xBF" + line + "\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(velkaro::testkit::writeFile(dir_.file("pins"), c.text));
        for (FakeTerminalHttps* peer : {&terminal, &impostor}) {
            Events::Get().Clear();
            Connect(*peer, control.port());
            ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
            const bool genuine = peer == &terminal;
            EXPECT_EQ(!c.parses ? SARVO_ERR_PIN_STORE_READ : genuine ? 0u : SARVO_ERR_PEER_CERT,
                      Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1)
                << (genuine ? "the terminal" : "the impostor");
            Leave();
            ASSERT_TRUE(Free());
        }
        EXPECT_TRUE(impostor.actions().empty());
    }
}

}  // namespace

namespace {

TEST(SarvoTlsTrust, Setting) {
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, kelto_sarvo_set_tls_trust(nullptr, nullptr, 2));
    std::string longPath(4096, 'a');
    EXPECT_EQ(SARVO_ERR_INVALID_PARAM, kelto_sarvo_set_tls_trust(longPath.c_str(), nullptr, 0));
    EXPECT_EQ(SARVO_OK, kelto_sarvo_set_tls_trust("/etc/ca.pem", "/tmp/pins", 0));
    EXPECT_EQ("/etc/ca.pem", SarvoTrustCaFile());
    EXPECT_EQ("/tmp/pins", SarvoTrustPinFile());
    EXPECT_FALSE(SarvoTrustPinning()) << "a CA file replaces pinning";
    EXPECT_EQ(SARVO_OK, kelto_sarvo_set_tls_trust(nullptr, nullptr, 1));
    EXPECT_TRUE(SarvoTrustCheckOff());
    EXPECT_EQ(SARVO_OK, kelto_sarvo_set_tls_trust(nullptr, nullptr, 0));
    EXPECT_TRUE(SarvoTrustPinning());
    EXPECT_NE(std::string::npos, SarvoTrustPinFile().find("/peer_pins")) << "the default lives in the support folder";
}

}  // namespace
