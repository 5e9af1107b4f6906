// Module type 2 end to end: every HTTPS request and every control-channel socket call of the client goes through
// the dongle's far side, which carries them to the fake terminal over real TLS and TCP. Connect, authenticate
// (old, "2.0" and "3.0" terminals), heartbeats, sends while the receive thread polls, the terminal ending the
// connection, disconnects repeated without leaking a descriptor, and the access server's look-up and detection.
#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "sarvo_ctrl.h"
#include "sarvo_https_client.h"
#include "sarvo_session.h"
#include "sarvo_share.h"
#include "sarvo_test_support.h"
#include "sarvo_trust.h"
#include "sarvo_usb.h"
#include "testkit/fake_access_server.h"
#include "testkit/fake_dongle_tunnel.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/fake_terminal_https.h"
#include "testkit/loopback.h"
#include "testkit/tempdir.h"
#include "testkit/tls_server.h"

namespace {

using sarvotest::Events;
using sarvotest::OpenDescriptors;
using velkaro::testkit::FakeAccessServer;
using velkaro::testkit::FakeDongleTunnel;
using velkaro::testkit::FakeTerminalControl;
using velkaro::testkit::FakeTerminalHttps;
using velkaro::testkit::FakeTerminalHttpsConfig;
using velkaro::testkit::TempDir;
using velkaro::testkit::TlsIdentity;
using velkaro::testkit::TlsTestPki;

uint32_t Deliver(const uint8_t* msg, uint32_t len) {
    return kelto_sarvo_usb_send_to_kelto(reinterpret_cast<const tagSARVO_USB_MSG*>(msg), len);
}

class SarvoUsbSession : public sarvotest::TerminalClientTest {
protected:
    void SetUp() override {
        SarvoSessionSetTimerPeriods(5000, 100);
        // The host registers the dongle's writers before it starts the client.
        tagSARVO_S_USB_WRITE_CALLBACK writers{FakeDongleTunnel::HttpWriter, FakeDongleTunnel::SocketWriter};
        ASSERT_EQ(SARVO_OK, kelto_sarvo_client_register_usb_callback(&writers));
        moduleType_ = 2;
        StartClient(3);
    }
    void TearDown() override {
        SarvoCtrlPostClose();
        velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; });
        StopClient();
        tagSARVO_S_USB_WRITE_CALLBACK none{nullptr, nullptr};
        kelto_sarvo_client_register_usb_callback(&none);
        SetVelkaroModule(0);
        CHttpsClient::SetHttpClientModule(0);
        SarvoCtrlSetTimerPeriods(10000, 5000);
        SarvoSessionSetTimerPeriods(5000, 500);
        SarvoSessionSetAnswerWaitMs(5000);
    }
    void Connect(const FakeTerminalHttps& terminal, uint16_t ctrlPort) {
        sarvotest::ConnectTerminal(terminal.port(), ctrlPort);
    }
    void Auth(const char* password) { sarvotest::Authenticate(password); }
    void Disconnect() {
        tagSARVO_S_CONNECTDEV_INFO info{};
        ASSERT_EQ(SARVO_OK, kelto_sarvo_disconnect_dev(&info));
    }
    static bool Free() {
        return velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; });
    }
    // Destroyed after the client stopped (TearDown).
    FakeDongleTunnel dongle_{Deliver};
};

class SarvoUsbSessionNewer : public SarvoUsbSession, public ::testing::WithParamInterface<const char*> {};

TEST_P(SarvoUsbSessionNewer, ConnectsAuthenticatesAndDisconnectsThroughTheDongle) {
    FakeTerminalHttpsConfig config;
    config.version = GetParam();
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    control.setCipher(config.key, config.iv, config.serial);
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
    Auth("1234");
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0].param1);
    // The channel opened by the dongle, encrypted: connect and the first heartbeat.
    ASSERT_TRUE(control.waitFor(20000));
    ASSERT_TRUE(control.waitFor(20003));
    EXPECT_EQ(0u, control.badBytes());
    EXPECT_TRUE(control.frames()[0].encrypted);
    EXPECT_EQ(config.transmitId, control.frames()[0].ident);
    auto actions = terminal.actions();
    ASSERT_GE(actions.size(), 3u);
    EXPECT_EQ("WEB_RequestSessionID", actions[0]);
    EXPECT_EQ("WEB_RequestCertificate", actions[1]);
    EXPECT_EQ("WEB_QueryAuthResult", actions[2]);
    EXPECT_EQ("1234", terminal.lastPassword());
    EXPECT_GE(dongle_.tlsConnects(), 1);
    // No pinning through the dongle: said so, and no pin written.
    EXPECT_NE(std::string::npos, Logs().find("terminal certificate not checked"));
    // "2.0" then takes the media adapter's local capabilities and stays connected, as "3.0" does.
    if (std::strcmp(GetParam(), "2.0") == 0) {
        ASSERT_TRUE(control.waitFor(20004));
    }
    EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
    Disconnect();
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS)[0].param1);
    EXPECT_TRUE(control.waitFor(20001));
    EXPECT_TRUE(control.waitPeerClosed());
    EXPECT_TRUE(Free());
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return dongle_.openSockets() == 0; }));
    // No key, password or session id in any log file.
    std::string logs = Logs();
    for (const std::string& secret : {std::string("1234\""), config.key, config.iv, config.sessionId,
                                      config.transmitId}) {
        EXPECT_EQ(std::string::npos, logs.find(secret)) << secret;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, SarvoUsbSessionNewer, ::testing::Values("3.0", "2.0"),
                         [](const auto& info) { return std::string(info.param[0] == '3' ? "v3" : "v2"); });

TEST_F(SarvoUsbSession, OldTerminalAndRepeatedConnectsLeakNothing) {
    FakeTerminalHttpsConfig config;
    config.version = "";
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    // Settle the process's descriptors (logs, the TLS server) with one cycle first.
    int before = -1;
    constexpr int kCycles = 100;
    for (int i = 0; i <= kCycles; ++i) {
        SCOPED_TRACE(i);
        Events::Get().Clear();
        Connect(terminal, control.port());
        ASSERT_TRUE(control.waitFor(20000, static_cast<size_t>(i) + 1));
        if (i == 0) {
            EXPECT_FALSE(control.frames()[0].encrypted);
            EXPECT_EQ(config.sessionId, control.frames()[0].ident);
        }
        ASSERT_TRUE(control.sendCmd(21000, 1, 0, 0));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
        ASSERT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
        Disconnect();
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS));
        ASSERT_TRUE(control.waitPeerClosed());
        ASSERT_TRUE(Free());
        ASSERT_TRUE(velkaro::testkit::eventually([&] { return dongle_.openSockets() == 0; }));
        if (i == 0) before = OpenDescriptors();
    }
    EXPECT_EQ(static_cast<size_t>(kCycles) + 1, control.count(20001));
    EXPECT_EQ(static_cast<size_t>(kCycles) + 1, dongle_.countWritten(FakeDongleTunnel::kTcp, 4))
        << "every channel was opened by the dongle";
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return OpenDescriptors() <= before; }))
        << before << " then " << OpenDescriptors();
}

TEST_F(SarvoUsbSession, OldTerminalAuthenticatesOverTheChannel) {
    FakeTerminalHttpsConfig config;
    config.version = "";
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    Connect(terminal, control.port());
    ASSERT_TRUE(control.waitFor(20000));
    ASSERT_TRUE(control.sendCmd(21000, 1, 0, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    Auth("1234");
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return terminal.lastPassword() == "1234"; }));
    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_VERIFYING; }));
    // Refused by the terminal over the channel.
    ASSERT_TRUE(control.sendCmd(21001, 0, 5, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT));
    EXPECT_EQ(5u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0].param1);
    EXPECT_TRUE(control.waitPeerClosed());
    EXPECT_TRUE(Free());
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return dongle_.openSockets() == 0; }));
}

TEST_F(SarvoUsbSession, SendsWhileTheReceiveThreadPollsAndTheTerminalEndingIt) {
    SarvoCtrlSetTimerPeriods(50, 5000);
    FakeTerminalHttpsConfig config;
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    control.setCipher(config.key, config.iv, config.serial);
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    Auth("1234");
    ASSERT_TRUE(control.waitFor(20003));
    // Heartbeats every 50 ms and requests from the caller go out while the receive thread polls every 50 ms and
    // takes the terminal's commands.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(SARVO_OK, kelto_sarvo_req_aux_token());
        ASSERT_TRUE(control.sendCmd(21014, 0, 1, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(control.waitFor(30002, 20));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE, 20));
    EXPECT_GE(control.count(20003), 5u);
    EXPECT_EQ(0u, control.badBytes());
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS).empty());
    // The terminal ends the connection: the dongle answers the receive with -1.
    control.closeConnection();
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS));
    EXPECT_EQ(7u, Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS)[0].param1);
    EXPECT_TRUE(Free());
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return dongle_.openSockets() == 0; }));
    EXPECT_GE(dongle_.countWritten(FakeDongleTunnel::kTcp, 3), 1u) << "the dongle was asked for its error";
}

// Through the dongle the terminal's input goes through the same gate: dropped while nothing is shared and when the
// terminal claims a share of its own (21010, 21006), taken once it shows the share this client asked for, and
// dropped again once the user stopped it, before any answer.
TEST_F(SarvoUsbSession, TerminalInputThroughTheDongleOnlyInTheUsersShare) {
    ASSERT_EQ(SARVO_OK, kelto_register_hid_recv_func(sarvotest::InputRecords::Receive));
    sarvotest::InputRecords::Clear();
    FakeTerminalHttpsConfig config;
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    control.setCipher(config.key, config.iv, config.serial);
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    Auth("1234");
    ASSERT_TRUE(control.waitFor(20003));
    uint32_t marker = 0;
    auto input = [&](uint8_t tag) {
        ASSERT_TRUE(control.sendData(36102, std::vector<uint8_t>(204, tag)));
        ASSERT_TRUE(control.sendCmd(21014, 0, 1, ++marker));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE, marker));
    };
    input(1);
    ASSERT_TRUE(control.sendCmd(21010, 0, 0, 0));
    ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
    input(2);
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DEV_SHARE_DATA).empty());
    // The share request of this client went out (the share pipeline itself needs the media service, which this
    // fixture does not start).
    SarvoShareAskPreparing();
    ASSERT_TRUE(SarvoShareAskRequest());
    ASSERT_TRUE(control.sendCmd(21010, 0, 0, 0));
    ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
    input(3);
    // The user stops: the terminal has not answered yet, and starts again on its own.
    ASSERT_EQ(SARVO_OK, kelto_sarvo_notify_dev_stop_send());
    ASSERT_TRUE(control.waitFor(20006));
    input(4);
    ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
    input(5);
    auto taken = sarvotest::InputRecords::All();
    ASSERT_EQ(1u, taken.size());
    EXPECT_EQ(3, taken[0][0]);
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_DEV_SHARE_DATA).size());
}

// A poll of the outcome gets no answer in time and is given up; the answer it had comes with the next poll's,
// just before it. Each answer is taken for its own request: the late one is dropped, the outcome is read.
TEST_F(SarvoUsbSession, ALateAnswerIsNotTakenForTheNextRequest) {
    FakeTerminalHttpsConfig config;
    config.pendingPolls = 1 << 30;  // the terminal itself never gives the outcome
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    control.setCipher(config.key, config.iv, config.serial);
    SarvoSessionSetAnswerWaitMs(300);
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    Auth("1234");
    ASSERT_TRUE(velkaro::testkit::eventually([&] {
        auto a = terminal.actions();
        return std::count(a.begin(), a.end(), "WEB_QueryAuthResult") >= 1;
    }));
    constexpr uint16_t kOpSend = 13;
    constexpr uint16_t kHandle = 0x2001;
    auto report = [](const std::string& body) {
        return FakeDongleTunnel::httpReport(kHandle, 10, 0, 0, static_cast<uint16_t>(body.size()),
                                            reinterpret_cast<const uint8_t*>(body.data()), body.size());
    };
    const std::string pending = "{\"success\":1,\"data\":{\"pending\":1}}";
    const std::string outcome = FakeTerminalHttps::OutcomeAnswer(config);
    ASSERT_LT(outcome.size(), 1000u);
    dongle_.scriptAnswer(FakeDongleTunnel::kHttp, kOpSend, {});
    dongle_.scriptAnswer(FakeDongleTunnel::kHttp, kOpSend,
                         {FakeDongleTunnel::httpAnswer(kOpSend, 0), FakeDongleTunnel::httpReport(kHandle, 2, 0, 0, 0),
                          report(pending), report(outcome)});
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_AUTH_RESULT, 1, 10000));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_AUTH_RESULT)[0].param1);
    EXPECT_TRUE(control.waitFor(20000)) << "the channel opens with the outcome's key";
    EXPECT_NE(std::string::npos, Logs().find("late answer")) << Logs();
}

// The access server over the dongle: the look-up and the detection borrow the data client, whose requests the
// dongle carries to the fake access server over real TLS, resolving the server's name itself.
TEST_F(SarvoUsbSession, AccessServerLookUpGoesThroughTheDongle) {
    FakeAccessServer server(*identity_);
    auto lookUp = [&](int port) {
        Events::Get().Clear();
        tagSEARCH_PROJECTION_CODE_PARAM param{};
        std::snprintf(param.acProjectionCode, sizeof param.acProjectionCode, "ab@cd$12");
        std::snprintf(param.acUniCode, sizeof param.acUniCode, "uni");
        std::snprintf(param.acServerIp, sizeof param.acServerIp, "127.0.0.1");
        param.uiServerPort = static_cast<uint32_t>(port);
        EXPECT_EQ(SARVO_OK, kelto_sarvo_search_projection_code(&param));
        EXPECT_TRUE(Events::Get().WaitFor(SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT, 1, 20000));
        auto events = Events::Get().Of(SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT);
        return events.empty() ? sarvotest::Event{} : events[0];
    };
    const struct {
        const char* name;
        std::string body;
        uint32_t result;
    } cases[] = {
        {"found", "IPAddress=192.0.2.5&tmpKey=c2VjcmV0LWtleQ==&resultCode=0&numRemainingAttempts=5", 0},
        {"wrong code", "resultCode=602070001&numRemainingAttempts=2", 3},
        {"locked", "resultCode=602070004&remainingLockTime=60", 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setLookupAnswer(200, c.body);
        sarvotest::Event e = lookUp(server.port());
        EXPECT_EQ(c.result, e.param1);
        ASSERT_TRUE(e.hasData);
        if (c.result == 0) {
            tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT r;
            std::memcpy(&r, e.data.data(), sizeof(r));
            EXPECT_STREQ("192.0.2.5", r.acTermIpAddress);
            EXPECT_STREQ("secret-key", r.acTempKey);
        }
    }
    EXPECT_EQ(3, server.lookups());
    EXPECT_GE(dongle_.tlsConnects(), 3);
    auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_NE(std::string::npos, requests[0].header("Authorization").find("Basic YWJAY2QkMTI="));

    // Nobody listens: 1 and no record.
    const velkaro::testkit::RefusedPort refused;
    const int closedPort = refused.port();
    sarvotest::Event e = lookUp(closedPort);
    EXPECT_EQ(1u, e.param1);
    EXPECT_FALSE(e.hasData);

    // The dongle reports a failed receive: 1, not a success without an answer.
    constexpr uint16_t kOpSend = 13;
    dongle_.scriptAnswer(FakeDongleTunnel::kHttp, kOpSend,
                         {FakeDongleTunnel::httpAnswer(kOpSend, 0), FakeDongleTunnel::httpReport(0x2001, 11, 0, 0, 0)});
    e = lookUp(server.port());
    EXPECT_EQ(1u, e.param1);

    // The data client serves the terminal connection afterwards as before.
    FakeTerminalHttps terminal(*identity_, FakeTerminalHttpsConfig{});
    FakeTerminalControl control;
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
}

TEST_F(SarvoUsbSession, AccessServerDetectionGoesThroughTheDongle) {
    FakeAccessServer server(*identity_);
    dongle_.mapHost("yelt.test", "127.0.0.1");  // a name nobody else resolves: only the dongle reaches it
    const velkaro::testkit::RefusedPort refused;
    const int closedPort = refused.port();
    const struct {
        const char* name;
        int port;
        uint32_t result;
        const char* detected;
    } cases[] = {
        {"answers", server.port(), 0, "yelt.test"},
        {"nobody listens", closedPort, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Events::Get().Clear();
        tagSARVO_S_YELT_DETECT_PARAM p{};
        std::snprintf(p.acYeltUrl, sizeof p.acYeltUrl, "yelt/ping");
        std::snprintf(p.acServerDomain, sizeof p.acServerDomain, "yelt.test");
        p.uiServerPort = static_cast<uint32_t>(c.port);
        ASSERT_EQ(SARVO_OK, kelto_sarvo_yelt_detect(&p));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_YELT_DETECT_RESULT, 1, 20000));
        auto e = Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT)[0];
        EXPECT_EQ(c.result, e.param1);
        ASSERT_TRUE(e.hasData);
        tagSARVO_S_CTRL_DETECT_INFO info;
        std::memcpy(&info, e.data.data(), sizeof(info));
        EXPECT_STREQ(c.detected, info.detect_ip);
    }
    // One probe, carried by the dongle (its connect went out as op 6 with the name).
    EXPECT_EQ(1, server.probes());
    auto requests = server.requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_EQ("/yelt/ping", requests[0].target);
    constexpr uint16_t kOpConnect = 6;
    EXPECT_GE(dongle_.countWritten(FakeDongleTunnel::kHttp, kOpConnect), 2u);
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT).size());

    // While a terminal connection holds the data client the detection ends at once, and the connection stays.
    FakeTerminalHttps terminal(*identity_, FakeTerminalHttpsConfig{});
    FakeTerminalControl control;
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    ASSERT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
    Events::Get().Clear();
    tagSARVO_S_YELT_DETECT_PARAM p{};
    std::snprintf(p.acYeltUrl, sizeof p.acYeltUrl, "yelt/ping");
    std::snprintf(p.acServerDomain, sizeof p.acServerDomain, "yelt.test");
    p.uiServerPort = static_cast<uint32_t>(server.port());
    ASSERT_EQ(SARVO_OK, kelto_sarvo_yelt_detect(&p));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_YELT_DETECT_RESULT, 1, 20000));
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_YELT_DETECT_RESULT)[0].param1);
    EXPECT_EQ(1, server.probes());
    EXPECT_NE(SARVO_STATUS_FREE, SarvoCtrlGetStatus());
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS).empty()) << "nothing reported about the connection";
}

// The share upload through the dongle, with the USB path's own counters.
class ShareUploadUsb : public SarvoUsbSession {};

TEST_F(ShareUploadUsb, EveryFifthTimeOutReleasesTheSemaphoreAndThe31stCloses) {
    FakeTerminalHttpsConfig config;
    config.pendingPolls = 0;
    FakeTerminalHttps terminal(*identity_, config);
    FakeTerminalControl control;
    control.setCipher(config.key, config.iv, config.serial);
    Connect(terminal, control.port());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    Auth("1234");
    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_CONNECT; }));
    std::vector<uint8_t> frame(600, 0x41);
    tagSarvoCM_S_ENC_HOOK_PARAM param{0, 0, 0, 0, 90};
    // Frames go out through the dongle, each completed by its report.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(0, SubmitDataFun(frame.data(), 600, &param, nullptr));
    ASSERT_TRUE(terminal.waitUploads(2));
    EXPECT_EQ("1", terminal.uploads()[1].request.header("Frame-No"));
    // From now on the dongle takes every send and never reports it done: each request waits in vain. The fifth,
    // tenth, ... time-out in a row releases the semaphore, so a frame goes out again every fifth drop; the 31st
    // time-out ends the connection.
    constexpr uint16_t kOpSend = 13;
    auto sends = [&] {
        size_t n = 0;
        for (const auto& m : dongle_.written(FakeDongleTunnel::kHttp)) n += (m[2] | m[3] << 8) == kOpSend ? 1 : 0;
        return n;
    };
    size_t before = sends();
    for (int i = 0; i < 40; ++i) dongle_.scriptAnswer(FakeDongleTunnel::kHttp, kOpSend, {});
    SarvoShareSetSendWaitMs(20);
    std::atomic<bool> stop{false};
    std::thread encoder([&] {
        while (!stop.load()) {
            SubmitDataFun(frame.data(), 600, &param, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    bool closed = Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS, 1, 20000);
    stop = true;
    encoder.join();
    SarvoShareSetSendWaitMs(1000);
    ASSERT_TRUE(closed);
    EXPECT_EQ(7u, Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS)[0].param1);
    // The first swallowed frame, then one after each of the time-outs 5, 10, ..., 30.
    EXPECT_EQ(before + 7, sends());
    EXPECT_TRUE(Free());
}

}  // namespace
