// The control channel against the fake terminal's control side: opening, the connect answer and time-out, the
// heartbeat and its loss, the disconnects by user and by terminal, split and merged frames and envelopes, and the
// message table's actions.
#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <cstring>
#include <string>
#include <mutex>
#include <thread>

#include "sarvo_ctrl.h"
#include "sarvo_test_support.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"

namespace {

using sarvotest::Events;
using velkaro::testkit::FakeTerminalControl;
using Bytes = std::vector<uint8_t>;

const char kKey[] = "0123456789abcdefghijklmnopqrstuv";
const char kIv[] = "ABCDEFGHIJKLMNOP";
const char kSession[] = "SESSION-0123456789abcdefghijklmnop";  // longer than the block: 31 bytes travel
const char kTransmit[] = "TRANSMIT-42";

tagSARVO_S_ADDR_INFO Loopback(uint16_t port) {
    tagSARVO_S_ADDR_INFO a{};
    a.family = AF_INET;
    std::strcpy(a.acAddr, "127.0.0.1");
    std::strcpy(a.acUrlAddr, "127.0.0.1");
    a.stAddr4.sin_family = AF_INET;
    a.stAddr4.sin_port = htons(port);
    a.stAddr4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

class CtrlChannelTest : public sarvotest::ClientTest {
protected:
    void SetUp() override {
        sarvotest::ClientTest::SetUp();
        ASSERT_TRUE(term_.ok());
        SarvoCtrlSetTimerPeriods(10000, 5000);
    }
    void TearDown() override {
        // Whatever a test left open is closed on the main thread before the client stops.
        SarvoCtrlPostClose();
        velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; });
        SarvoCtrlSetTimerPeriods(10000, 5000);
        sarvotest::ClientTest::TearDown();
    }
    // Opens the channel as the session does for an older terminal (newer: with the authentication's fields).
    void Open(bool newer, uint32_t solution = SARVO_SOLUTION_3_0, bool cmdAsHb = false) {
        tagSARVO_S_ADDR_INFO addr = Loopback(term_.port());
        SarvoCtrlSetTerminal(&addr);
        SarvoCtrlSetSession(kSession, newer, newer ? solution : SARVO_SOLUTION_OLD);
        if (newer) {
            term_.setCipher(kKey, kIv, 7);
            ASSERT_TRUE(SarvoCtrlSetAuth(kTransmit, kKey, kIv, 7, cmdAsHb));
        }
        SarvoCtrlSetStatus(SARVO_STATUS_CONNECTING);
        ASSERT_EQ(SARVO_OK, RequestCtrlConnect());
        ASSERT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_CONNECT));
    }
    static bool Closed() {
        return velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_FREE; });
    }
    FakeTerminalControl term_;
};

TEST_F(CtrlChannelTest, OldTerminalConnectsAndTerminalEndsIt) {
    Open(false);
    auto frames = term_.frames();
    ASSERT_EQ(1u, frames.size());
    EXPECT_FALSE(frames[0].encrypted);
    EXPECT_EQ(std::string(kSession, 31), frames[0].ident);
    std::string name = "appclient default";
    EXPECT_EQ(Bytes(name.c_str(), name.c_str() + name.size() + 1), frames[0].payload);

    ASSERT_TRUE(term_.sendCmd(21000, 1, 0, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);

    ASSERT_TRUE(term_.sendCmd(21005, 0, 9, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEVDISCONNECT_STATUS));
    EXPECT_EQ(9u, Events::Get().Of(SARVO_E_C_EVT_DEVDISCONNECT_STATUS)[0].param1);
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(term_.waitPeerClosed());
    // The close reports nothing itself: no "connection lost" on top of the terminal's end.
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS).empty());
}

TEST_F(CtrlChannelTest, ConnectAnswerRefusedAndConnectTimeOut) {
    Open(false);
    ASSERT_TRUE(term_.sendCmd(21000, 0, 4, 0));  // busy
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_EQ(4u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
    EXPECT_TRUE(Closed());

    SarvoCtrlSetTimerPeriods(10000, 200);
    Events::Get().Clear();
    auto t0 = std::chrono::steady_clock::now();
    Open(false);
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_CONNECT_STATUS));
    EXPECT_GE(velkaro::testkit::msSince(t0), 150);
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_CONNECT_STATUS)[0].param1);
    EXPECT_TRUE(Closed());
}

TEST_F(CtrlChannelTest, NewTerminalEncryptedHeartbeatsKeepItAlive) {
    velkaro::testkit::TempDir dir;
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_log_start(3, 1024, 1, dir.path().c_str()));
    SarvoCtrlSetTimerPeriods(100, 5000);
    Open(true);
    ASSERT_EQ(SARVO_OK, StartSendHeart());
    ASSERT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_HEART, 5));
    for (const auto& f : term_.frames()) {
        EXPECT_TRUE(f.encrypted);
        EXPECT_EQ(7, f.serial);
        EXPECT_EQ(kTransmit, f.ident);
    }
    EXPECT_EQ(0u, term_.badBytes());
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS).empty());
    EXPECT_EQ(SARVO_STATUS_CONNECTING, SarvoCtrlGetStatus());
    // The channel's log shows its messages but never the key, the IV or the identifiers.
    SarvoCtrlPostClose();
    ASSERT_TRUE(Closed());
    kelto_sarvo_client_log_stop();
    std::string log;
    for (const char* name : {"kelto_sarvoclient.log", "kelto_sarvoclient_control.log"}) {
        std::ifstream in(dir.file(name));
        log += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(std::string::npos, log.find("SendAndReceiveMessage Send [20000]"));
    for (const char* secret : {kKey, kIv, "SESSION-0123456789", kTransmit}) {
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
    }
}

// Unanswered heartbeats: three are sent and the third expiry closes the connection without a fourth.
TEST_F(CtrlChannelTest, ThirdMissedHeartbeatCloses) {
    SarvoCtrlSetTimerPeriods(100, 5000);
    term_.setAutoHeartbeat(false);
    Open(true);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(SARVO_OK, StartSendHeart());
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS));
    EXPECT_GE(velkaro::testkit::msSince(t0), 250);
    EXPECT_EQ(7u, Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS)[0].param1);
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(term_.waitPeerClosed());
    EXPECT_EQ(3u, term_.count(SARVO_TCP_CLT2SRV_HEART));
}

// With commands counting as heartbeat, a conference-state command answers the heartbeat.
TEST_F(CtrlChannelTest, CommandsCountAsHeartbeat) {
    SarvoCtrlSetTimerPeriods(100, 5000);
    term_.setAutoHeartbeat(false);
    Open(true, SARVO_SOLUTION_3_0, true);
    ASSERT_EQ(SARVO_OK, StartSendHeart());
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(term_.sendCmd(21014, 0, 1, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS).empty());
    EXPECT_GE(term_.count(SARVO_TCP_CLT2SRV_HEART), 3u);
    EXPECT_GE(Events::Get().Of(SARVO_E_C_EVT_DEV_CONF_STATE).size(), 6u);
}

TEST_F(CtrlChannelTest, DisconnectByUser) {
    Open(true);
    tagSARVO_S_CONNECTDEV_INFO info{};
    ASSERT_EQ(SARVO_OK, kelto_sarvo_disconnect_dev(&info));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS)[0].param1);
    EXPECT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_QUIT));
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(term_.waitPeerClosed());

    // Without a connection the caller still learns the outcome.
    Events::Get().Clear();
    ASSERT_EQ(SARVO_OK, kelto_sarvo_disconnect_dev(&info));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS)[0].param1);
    EXPECT_EQ(1u, term_.count(SARVO_TCP_CLT2SRV_QUIT));
}

// A host without a standard input gives the control socket descriptor 0: it works and is closed like any other.
TEST_F(CtrlChannelTest, AControlSocketOnDescriptorZero) {
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    close(0);
    Open(false);
    const bool took = fcntl(0, F_GETFD) != -1;
    tagSARVO_S_CONNECTDEV_INFO info{};
    ASSERT_EQ(SARVO_OK, kelto_sarvo_disconnect_dev(&info));
    EXPECT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_QUIT));
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(term_.waitPeerClosed());
    const bool freed = fcntl(0, F_GETFD) == -1;
    dup2(saved, 0);
    close(saved);
    EXPECT_TRUE(took);
    EXPECT_TRUE(freed);
}

TEST_F(CtrlChannelTest, TerminalClosingTheSocketIsAConnectionLoss) {
    Open(false);
    term_.closeConnection();
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DISCONNECT_STATUS));
    EXPECT_EQ(7u, Events::Get().Of(SARVO_E_C_EVT_DISCONNECT_STATUS)[0].param1);
    EXPECT_TRUE(Closed());
}

// Frames and envelopes cut across TCP segments are put together; several in one segment are all handled.
TEST_F(CtrlChannelTest, SplitAndMergedOverTcp) {
    Open(false);
    // The upgrade information this client asks for comes in pieces.
    ASSERT_EQ(SARVO_OK, kelto_sarvo_get_upgrade_info(3));
    ASSERT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_UPGRADE_REQ));
    Bytes a = FakeTerminalControl::cmdFrame(21014, 0, 1, 2);
    Bytes b = FakeTerminalControl::dataFrame(31000, Bytes(40, 'v'));
    ASSERT_TRUE(term_.sendRaw(Bytes(a.begin(), a.begin() + 5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    Bytes rest(a.begin() + 5, a.end());
    rest.insert(rest.end(), b.begin(), b.begin() + 20);
    ASSERT_TRUE(term_.sendRaw(rest));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    ASSERT_TRUE(term_.sendRaw(Bytes(b.begin() + 20, b.end())));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_UPGRADE_INFO));
    ASSERT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_DEV_CONF_STATE).size());
    EXPECT_EQ(2u, Events::Get().Of(SARVO_E_C_EVT_DEV_CONF_STATE)[0].param2);
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_UPGRADE_INFO).size());
}

TEST_F(CtrlChannelTest, EnvelopeSplitAndMergedOverTcp) {
    Open(true);
    // The token this client asks for is granted in an envelope that comes in pieces.
    ASSERT_EQ(SARVO_OK, kelto_sarvo_req_aux_token());
    ASSERT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_TOKEN_REQ));
    Bytes one = term_.wrap(FakeTerminalControl::cmdFrame(31002, 0, 5, 0));
    Bytes two = term_.wrap(FakeTerminalControl::cmdFrame(21014, 0, 1, 0));
    Bytes both = one;
    both.insert(both.end(), two.begin(), two.end());
    ASSERT_TRUE(term_.sendRaw(Bytes(both.begin(), both.begin() + 11)));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    ASSERT_TRUE(term_.sendRaw(Bytes(both.begin() + 11, both.end())));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE));
    ASSERT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_DATA_TOKEN_REQ_RESULT).size());
    EXPECT_EQ(5u, Events::Get().Of(SARVO_E_C_EVT_DATA_TOKEN_REQ_RESULT)[0].param1);
}

// The fixture plays a terminal gone wrong: a head stating 65,536 bytes and a frame in plain text on a channel of
// envelopes, then a real frame. The bad bytes are skipped at once, and the real frame is read as it comes.
TEST_F(CtrlChannelTest, ABogusLengthIsSkippedAndTheNextFrameArrivesAtOnce) {
    Open(true);
    Bytes bogus = {'[', '0', '7', ']', 0, 0, 1, 0};
    Bytes plainText = FakeTerminalControl::cmdFrame(21003, 0, 0, 0);
    bogus.insert(bogus.end(), plainText.begin(), plainText.end());
    ASSERT_TRUE(term_.sendRaw(bogus));
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(term_.sendCmd(21014, 0, 1, 5));
    // Two seconds leave room for a loaded machine; a receiver that waits for the bogus length never gets there.
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE, 1, 2000));
    EXPECT_LT(velkaro::testkit::msSince(t0), 2000);
    EXPECT_EQ(5u, Events::Get().Of(SARVO_E_C_EVT_DEV_CONF_STATE)[0].param2);
    EXPECT_NE(SARVO_STATUS_FREE, SarvoCtrlGetStatus()) << "the channel stays open";
}

// A flood of a mebibyte is read at the speed it comes: the frame behind it is not held up for seconds.
TEST_F(CtrlChannelTest, AFloodIsReadAsFastAsItComes) {
    Open(false);
    const Bytes one = FakeTerminalControl::cmdFrame(21003, 0, 0, 0);
    Bytes flood;
    flood.reserve(one.size() * 65536 + one.size());
    for (int i = 0; i < 65536; ++i) flood.insert(flood.end(), one.begin(), one.end());
    const Bytes last = FakeTerminalControl::cmdFrame(21014, 0, 1, 6);
    flood.insert(flood.end(), last.begin(), last.end());
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(term_.sendRaw(flood));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE, 1, 5000));
    // At 4 KB every 50 ms this took thirteen seconds; five leave room for a loaded machine under a sanitizer.
    EXPECT_LT(velkaro::testkit::msSince(t0), 5000);
    EXPECT_EQ(6u, Events::Get().Of(SARVO_E_C_EVT_DEV_CONF_STATE)[0].param2);
}

// The main thread held up (its log function waits) while twice the receive limit arrives: the receive thread stops
// reading until the main thread catches up, and the frame behind the flood is still acted on.
namespace held_main {
std::mutex mutex;
std::condition_variable changed;
bool holding = false, held = false, released = false;
void Log(const char* module, uint32_t level, const char* function, const char* file, int32_t line,
         const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char text[512];
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    sarvotest::LogLines::Capture(module, level, function, file, line, format, args);
    if (std::strstr(text, "cmd [21014") == nullptr || std::strstr(text, "param2 = 99") == nullptr) return;
    std::unique_lock<std::mutex> lock(mutex);
    if (!holding) return;
    held = true;
    changed.notify_all();
    changed.wait(lock, [] { return released; });
}
}  // namespace held_main

TEST_F(CtrlChannelTest, AFloodBehindABusyMainThreadWaitsAndLosesNothing) {
    Open(false);
    sarvotest::LogLines::Clear();
    {
        std::lock_guard<std::mutex> lock(held_main::mutex);
        held_main::holding = true;
        held_main::held = held_main::released = false;
    }
    kelto_sarvo_client_register_logfun(held_main::Log);
    const auto release = [] {
        std::lock_guard<std::mutex> lock(held_main::mutex);
        held_main::released = true;
        held_main::holding = false;
        held_main::changed.notify_all();
    };
    ASSERT_TRUE(term_.sendCmd(21014, 0, 1, 99));
    {
        std::unique_lock<std::mutex> lock(held_main::mutex);
        ASSERT_TRUE(held_main::changed.wait_for(lock, std::chrono::seconds(10), [] { return held_main::held; }));
    }
    const Bytes one = FakeTerminalControl::cmdFrame(21003, 0, 0, 0);
    Bytes flood;
    const size_t count = 2 * (1u << 20) / one.size();
    flood.reserve(one.size() * (count + 1));
    for (size_t i = 0; i < count; ++i) flood.insert(flood.end(), one.begin(), one.end());
    const Bytes last = FakeTerminalControl::cmdFrame(21014, 0, 1, 6);
    flood.insert(flood.end(), last.begin(), last.end());
    // The terminal's send waits in TCP while the client holds back: it goes on its own thread.
    std::thread terminal([&] { EXPECT_TRUE(term_.sendRaw(flood)); });
    const bool backedUp = velkaro::testkit::eventually(
        [] { return sarvotest::LogLines::Count("reading paused") + sarvotest::LogLines::Count("bytes dropped") > 0; },
        10000);
    release();
    terminal.join();
    EXPECT_TRUE(backedUp) << "the flood never filled what may wait";
    EXPECT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE, 2, 10000));
    const auto states = Events::Get().Of(SARVO_E_C_EVT_DEV_CONF_STATE);
    ASSERT_EQ(2u, states.size());
    EXPECT_EQ(99u, states[0].param2);
    EXPECT_EQ(6u, states[1].param2);
    EXPECT_EQ(0u, sarvotest::LogLines::Count("bytes dropped"));
    kelto_sarvo_client_register_logfun(sarvotest::LogLines::Capture);
}

// The fixture plays a terminal that sends input records (36102) whatever the state, and claims a share of its
// own (21010, 21006) whenever it likes: only the records that come while a share runs that this client asked for
// (its share request went out and was answered), after the terminal announced remote support, reach the host's
// receiver. Each reason for dropping the rest is logged once, not once per record.
TEST_F(CtrlChannelTest, TerminalInputReachesTheHostOnlyInTheUsersShareWithRemoteSupport) {
    sarvotest::InputRecords::Clear();
    sarvotest::LogLines::Clear();
    kelto_sarvo_client_register_logfun(sarvotest::LogLines::Capture);
    ASSERT_EQ(SARVO_OK, kelto_register_hid_recv_func(sarvotest::InputRecords::Receive));
    Open(true);
    SarvoCtrlSetStatus(SARVO_STATUS_CONNECT);  // as a positive authentication leaves it
    SarvoCtrlSetRemoteSupport(true);
    uint32_t marker = 0;
    // Input records tagged in their first byte, then a conference-state marker: once the marker's event came, the
    // records before it have been dealt with.
    auto input = [&](uint8_t tag, int times) {
        Bytes record(204, 0);
        record[0] = tag;
        for (int i = 0; i < times; ++i) ASSERT_TRUE(term_.sendData(36102, record));
        ASSERT_TRUE(term_.sendCmd(21014, 0, 1, ++marker));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE, marker));
    };
    // The share request of this client, as the share pipeline sends it after the terminal's codec information.
    auto asked = [] {
        SarvoShareAskPreparing();
        ASSERT_TRUE(SarvoShareAskRequest());
    };
    input(1, 20);                                 // connected, nothing shared
    ASSERT_TRUE(term_.sendCmd(21010, 0, 0, 0));   // a share answer nobody asked for
    ASSERT_TRUE(term_.sendCmd(21006, 0, 0, 0));   // and a start of the terminal's own
    input(2, 20);
    EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus()) << "the terminal started no share";
    asked();
    ASSERT_TRUE(term_.sendCmd(21010, 0, 0, 0));   // the share request answered
    ASSERT_TRUE(term_.sendCmd(21006, 0, 0, 0));   // the terminal shows this computer's screen
    input(3, 1);
    ASSERT_TRUE(term_.sendCmd(21007, 0, 0, 0));   // and stops
    input(4, 20);
    ASSERT_TRUE(term_.sendCmd(21006, 0, 0, 0));   // a start of its own after the share ended
    input(5, 20);
    asked();
    ASSERT_TRUE(term_.sendCmd(21006, 0, 0, 0));
    SarvoCtrlSetRemoteSupport(false);
    input(6, 20);                                 // shared, without remote support
    kelto_sarvo_client_register_logfun(SarvoClient_Trace);
    auto taken = sarvotest::InputRecords::All();
    ASSERT_EQ(1u, taken.size());
    EXPECT_EQ(204u, taken[0].size());
    EXPECT_EQ(3, taken[0][0]);
    EXPECT_EQ(3u, sarvotest::LogLines::Count("terminal input dropped"));
    EXPECT_EQ(1u, sarvotest::LogLines::Count("terminal message 21010 dropped"));
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_SEND_DATA_RESULT).size()) << "only the asked share was answered";
    EXPECT_EQ(2u, Events::Get().Of(SARVO_E_C_EVT_DEV_SHARE_DATA).size()) << "only the asked shares started";
}

// The host's end of the terminal's input (kelto_register_hid_end_func): how often it was told.
std::atomic<int> g_inputEnds{0};
void CountInputEnd() { ++g_inputEnds; }

// Once input went through to the host, the host is told, once, each time its way closes: the terminal stops the
// share, the user stops it, remote support goes, the terminal ends the connection, the connection is lost. A way
// that closes with no input through it tells nothing.
TEST_F(CtrlChannelTest, TheHostIsToldEachTimeTheTerminalsInputEnds) {
    ASSERT_EQ(SARVO_OK, kelto_register_hid_recv_func(sarvotest::InputRecords::Receive));
    ASSERT_EQ(SARVO_OK, kelto_register_hid_end_func(CountInputEnd));
    sarvotest::InputRecords::Clear();
    g_inputEnds = 0;
    uint32_t marker = 0;
    auto open = [&] {
        const size_t connects = term_.count(SARVO_TCP_CLT2SRV_CONNECT);
        Open(true);
        ASSERT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_CONNECT, connects + 1));
        SarvoCtrlSetStatus(SARVO_STATUS_CONNECT);
        SarvoCtrlSetRemoteSupport(true);
    };
    // Input, then a conference-state marker: once its event came, the input before it has been dealt with.
    auto input = [&] {
        ASSERT_TRUE(term_.sendData(36102, Bytes(204, 0)));
        ASSERT_TRUE(term_.sendCmd(21014, 0, 1, ++marker));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE, marker));
    };
    // The user's share, taken by the terminal.
    auto share = [&] {
        SarvoShareAskPreparing();
        ASSERT_TRUE(SarvoShareAskRequest());
        ASSERT_TRUE(term_.sendCmd(21010, 0, 0, 0));
        ASSERT_TRUE(term_.sendCmd(21006, 0, 0, 0));
        ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_SEND; }));
    };
    auto ends = [](int n) { return velkaro::testkit::eventually([n] { return g_inputEnds.load() == n; }); };
    open();
    share();
    ASSERT_TRUE(term_.sendCmd(21007, 0, 0, 0));  // a share without input stops: nothing to tell
    ASSERT_TRUE(velkaro::testkit::eventually([] { return SarvoCtrlGetStatus() == SARVO_STATUS_CONNECT; }));
    input();
    EXPECT_EQ(0, g_inputEnds.load());
    share();
    input();
    ASSERT_TRUE(term_.sendCmd(21007, 0, 0, 0));  // the terminal stops
    EXPECT_TRUE(ends(1)) << g_inputEnds.load();
    share();
    input();
    SarvoShareAskEnd();  // the user stops
    EXPECT_TRUE(ends(2)) << g_inputEnds.load();
    SarvoCtrlSetStatus(SARVO_STATUS_CONNECT);
    share();
    input();
    SarvoCtrlSetRemoteSupport(false);  // remote support goes
    EXPECT_TRUE(ends(3)) << g_inputEnds.load();
    SarvoCtrlSetRemoteSupport(true);
    input();
    ASSERT_TRUE(term_.sendCmd(21005, 0, 9, 0));  // the terminal ends the connection
    ASSERT_TRUE(Closed());
    EXPECT_TRUE(ends(4)) << g_inputEnds.load();
    open();
    share();
    input();
    term_.closeConnection();  // lost
    ASSERT_TRUE(Closed());
    EXPECT_TRUE(ends(5)) << g_inputEnds.load();
    EXPECT_EQ(5u, sarvotest::InputRecords::All().size()) << "only the input in the shares went through";
    kelto_register_hid_end_func(nullptr);
}

TEST_F(CtrlChannelTest, RequestsOnTheChannel) {
    // Without a connection: the share request reports 15, the others are refused silently.
    ASSERT_EQ(SARVO_OK, SarvoPostRequest(SARVO_E_MSG_SHARE_DATA, 0, 0, nullptr, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_SHARE_DATA));
    EXPECT_EQ(15u, Events::Get().Of(SARVO_E_C_EVT_SHARE_DATA)[0].param1);

    Open(true);
    SarvoCtrlSetStatus(SARVO_STATUS_SEND);
    ASSERT_EQ(SARVO_OK, SarvoPostRequest(SARVO_E_MSG_SHARE_DATA, 0, 0, nullptr, 0));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_SHARE_DATA, 2));
    EXPECT_EQ(16u, Events::Get().Of(SARVO_E_C_EVT_SHARE_DATA)[1].param1);

    ASSERT_EQ(SARVO_OK, SarvoPostRequest(SARVO_E_MSG_STOP_SHARE_DATA, 0, 0, nullptr, 0));
    ASSERT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_STOP_SHARE));
    SarvoCtrlSetStatus(SARVO_STATUS_CONNECT);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_get_upgrade_info(3));
    ASSERT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_UPGRADE_REQ));
    ASSERT_EQ(SARVO_OK, kelto_sarvo_req_aux_token());
    ASSERT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_TOKEN_REQ));
    ASSERT_EQ(SARVO_OK, kelto_sarvo_sharing_ppt(1));
    ASSERT_TRUE(term_.waitFor(SARVO_TCP_CLT2SRV_SHARING_PPT));
    for (const auto& f : term_.frames()) {
        if (f.id == SARVO_TCP_CLT2SRV_UPGRADE_REQ) {
            EXPECT_EQ(3, f.param);
        }
        if (f.id == SARVO_TCP_CLT2SRV_SHARING_PPT) {
            EXPECT_EQ(1, f.param);
        }
    }
}

// The message table on its own, buffer by buffer.
class CtrlTableTest : public sarvotest::ClientTest {
protected:
    void TearDown() override {
        SarvoCtrlResetFlags();
        SarvoCtrlSetStatus(SARVO_STATUS_FREE);
        SarvoCtrlSetSession(nullptr, false, SARVO_SOLUTION_UNKNOWN);
        sarvotest::ClientTest::TearDown();
    }
    static void Parse(std::initializer_list<Bytes> frames) {
        Bytes buf;
        for (const auto& f : frames) buf.insert(buf.end(), f.begin(), f.end());
        ParseCtrlReceive(buf.data(), static_cast<int32_t>(buf.size()));
    }
    static Bytes Cmd(uint16_t id, uint16_t param, uint32_t p1, uint32_t p2) {
        return FakeTerminalControl::cmdFrame(id, param, p1, p2);
    }
    static Bytes Data(uint16_t id, const Bytes& d) { return FakeTerminalControl::dataFrame(id, d); }
};

TEST_F(CtrlTableTest, CommandAndDataFramesInOrderAndBufferEnds) {
    tagSARVO_S_APP_VER_INFO ver{};
    ver.sys_type = 0x01020304;
    std::strcpy(ver.app_version, "5.1");
    Bytes verBytes(reinterpret_cast<uint8_t*>(&ver), reinterpret_cast<uint8_t*>(&ver) + sizeof(ver));
    verBytes.resize(400, 'x');  // longer than the record: cut
    // The answers to this client's upgrade and token requests.
    SarvoCtrlExpectUpgrade(true);
    SarvoCtrlExpectToken(true);
    Parse({Cmd(21014, 0, 1, 0), Data(31000, verBytes), Cmd(31002, 0, 6, 0)});
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DATA_TOKEN_REQ_RESULT));
    auto all = Events::Get().All();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(SARVO_E_C_EVT_DEV_CONF_STATE, all[0].id);
    EXPECT_EQ(SARVO_E_C_EVT_UPGRADE_INFO, all[1].id);
    ASSERT_EQ(sizeof(ver), all[1].data.size());
    EXPECT_EQ(0, std::memcmp(&ver, all[1].data.data(), sizeof(ver)));
    EXPECT_EQ(1u, SarvoCtrlConfState());

    // An unknown id, empty upgrade data and a bad magic each end the buffer: what follows is not handled.
    struct Case {
        const char* name;
        Bytes first;
    } cases[] = {{"unknown id", Cmd(21999, 0, 0, 0)},
                 {"empty upgrade data", Data(31000, {})},
                 {"bad magic", Bytes{'x', 'x', 'x', 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Events::Get().Clear();
        SarvoCtrlExpectToken(true);
        Parse({c.first, Cmd(31002, 0, 6, 0)});
        Parse({Cmd(21014, 0, 0, 0)});
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE));
        EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DATA_TOKEN_REQ_RESULT).empty());
    }
}

TEST_F(CtrlTableTest, ShareStatesAndAnswers) {
    // 21006/21007 before the encoder capabilities change nothing.
    SarvoCtrlSetSession("s", true, SARVO_SOLUTION_2_0);
    SarvoCtrlSetStatus(SARVO_STATUS_CONNECT);
    Parse({Cmd(21006, 0, 0, 0), Cmd(21007, 0, 0, 0)});
    // The share request of this client, as the share pipeline sends it after the terminal's codec information.
    auto asked = [] {
        SarvoShareAskPreparing();
        ASSERT_TRUE(SarvoShareAskRequest());
    };
    asked();
    // 21010 of a newer terminal marks the capabilities received; param1 != 0 reports param2 and ends the request.
    Parse({Cmd(21010, 0, 1, 33)});
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_SEND_DATA_RESULT));
    EXPECT_EQ(33u, Events::Get().Of(SARVO_E_C_EVT_SEND_DATA_RESULT)[0].param1);
    EXPECT_EQ(SarvoShareAsk::None, SarvoShareAskState());
    // A start after the refusal is the terminal's own: nothing.
    Parse({Cmd(21006, 0, 0, 0), Cmd(21014, 0, 0, 1)});
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE));
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_DEV_SHARE_DATA).empty());
    EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
    // 21007 while nothing is sent and the terminal is not 3.0: nothing.
    Parse({Cmd(21007, 0, 0, 0)});
    EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
    // A start answers the request alone as well.
    asked();
    Parse({Cmd(21006, 0, 0, 0)});
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SHARE_DATA));
    EXPECT_EQ(SARVO_STATUS_SEND, SarvoCtrlGetStatus());
    EXPECT_EQ(SarvoShareAsk::Sharing, SarvoShareAskState());
    Parse({Cmd(21007, 0, 0, 0)});
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_STOPSHARE_DATA));
    EXPECT_EQ(0u, Events::Get().Of(SARVO_E_C_EVT_DEV_STOPSHARE_DATA)[0].param1);
    EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
    EXPECT_EQ(SarvoShareAsk::None, SarvoShareAskState());
    // The terminal stops a share that runs: event 8 with 1, and the share ends.
    asked();
    Parse({Cmd(21006, 0, 0, 0)});
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SHARE_DATA, 2));
    Parse({Cmd(31003, 0, 0, 0)});
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_STOPSHARE_DATA, 2));
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_DEV_STOPSHARE_DATA)[1].param1);
    EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
    EXPECT_EQ(SarvoShareAsk::None, SarvoShareAskState());
    // Its stop again, once nothing is shared: nothing.
    Parse({Cmd(31003, 0, 0, 0), Cmd(21014, 0, 0, 2)});
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE, 2));
    EXPECT_EQ(2u, Events::Get().Of(SARVO_E_C_EVT_DEV_STOPSHARE_DATA).size());
    EXPECT_EQ(2u, Events::Get().Of(SARVO_E_C_EVT_DEV_SHARE_DATA).size());
}

// The terminal's stop answers (21007) against what this client asked, as a terminal sends them late, repeated and
// unasked: the answer to the user's stop ends the share once, whatever the share had reached; a repeated answer, an
// answer while nothing is shared and the late answer of a stop the client stopped waiting for change nothing, also
// in the next share; while a share runs and no stop was asked, the terminal's stop of sending ends it.
TEST_F(CtrlTableTest, AStopAnswerEndsTheShareOnlyForTheStopItAnswers) {
    // The user's share up to the terminal's start, and the user's stop, as the main thread makes them.
    const auto share = [] {
        SarvoShareAskPreparing();
        ASSERT_TRUE(SarvoShareAskRequest());
        Parse({Cmd(21010, 0, 0, 0), Cmd(21006, 0, 0, 0)});
        ASSERT_EQ(SARVO_STATUS_SEND, SarvoCtrlGetStatus());
    };
    uint32_t serial = 0;
    const auto stop = [&] {
        SarvoShareAskEnd();
        serial = SarvoStopAwait();
    };
    // The bound ran out: the main thread ends the share.
    const auto gaveUp = [&] {
        ASSERT_TRUE(SarvoStopGiveUp(serial));
        SarvoCtrlSetStatus(SARVO_STATUS_CONNECT);
    };
    const Bytes answer = Cmd(21007, 0, 0, 0);
    struct Case {
        const char* name;
        uint32_t solution;
        std::function<void()> before;
        std::vector<Bytes> frames;
        size_t stopped;   // events 8 with 0
        uint32_t status;  // afterwards
    };
    const Case cases[] = {
        {"the answer to the user's stop", SARVO_SOLUTION_2_0, [&] { share(); stop(); }, {answer}, 1,
         SARVO_STATUS_CONNECT},
        {"the answer repeated", SARVO_SOLUTION_2_0, [&] { share(); stop(); }, {answer, answer, answer}, 1,
         SARVO_STATUS_CONNECT},
        {"the answer repeated by a 3.0 terminal", SARVO_SOLUTION_3_0, [&] { share(); stop(); },
         {answer, answer, answer}, 1, SARVO_STATUS_CONNECT},
        {"an answer while nothing is shared", SARVO_SOLUTION_2_0, [] {}, {answer}, 0, SARVO_STATUS_CONNECT},
        {"an answer while nothing is shared, 3.0 terminal", SARVO_SOLUTION_3_0, [] {}, {answer}, 0,
         SARVO_STATUS_CONNECT},
        {"the late answer of a stop given up on, in the next share", SARVO_SOLUTION_2_0,
         [&] { share(); stop(); gaveUp(); share(); }, {answer}, 0, SARVO_STATUS_SEND},
        {"the late answer of a stop given up on, then the next share's own", SARVO_SOLUTION_3_0,
         [&] { share(); stop(); gaveUp(); share(); stop(); }, {answer, answer}, 1, SARVO_STATUS_CONNECT},
        {"a stop pressed twice, both answered", SARVO_SOLUTION_2_0, [&] { share(); stop(); stop(); },
         {answer, answer}, 1, SARVO_STATUS_CONNECT},
        {"the answer after the terminal stopped the share itself", SARVO_SOLUTION_2_0,
         [&] { share(); stop(); Parse({Cmd(31003, 0, 0, 0)}); }, {answer}, 0, SARVO_STATUS_CONNECT},
        {"the answer to the stop of a share not started yet", SARVO_SOLUTION_2_0,
         [&] {
             SarvoShareAskPreparing();
             ASSERT_TRUE(SarvoShareAskRequest());
             SarvoCtrlSetStopMsgPending();
             stop();
         },
         {answer}, 1, SARVO_STATUS_CONNECT},
        {"the terminal stops sending on its own", SARVO_SOLUTION_2_0, [&] { share(); }, {answer}, 1,
         SARVO_STATUS_CONNECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SarvoCtrlResetFlags();
        SarvoCtrlSetSession("s", true, c.solution);
        SarvoCtrlSetStatus(SARVO_STATUS_CONNECT);
        serial = 0;
        ASSERT_NO_FATAL_FAILURE(c.before());
        Events::Get().Clear();
        for (const Bytes& f : c.frames) Parse({f});
        // Everything before the conference state has been reported once its event came.
        Parse({Cmd(21014, 0, 0, 7)});
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE));
        size_t stopped = 0;
        for (const auto& e : Events::Get().Of(SARVO_E_C_EVT_DEV_STOPSHARE_DATA)) stopped += e.param1 == 0 ? 1 : 0;
        EXPECT_EQ(c.stopped, stopped);
        EXPECT_EQ(c.status, SarvoCtrlGetStatus());
        // A stop answered is not given up on afterwards.
        if (serial != 0) {
            EXPECT_FALSE(SarvoStopGiveUp(serial));
        }
    }
    // Nor is one whose connection ended meanwhile: the close forgets it.
    ASSERT_NO_FATAL_FAILURE(share());
    stop();
    SarvoCtrlResetFlags();
    EXPECT_FALSE(SarvoStopGiveUp(serial));
}

// Answers nobody asked for, as a terminal that pushes them: a share answer and start (21010, 21006), codec
// information (21004), a sending token (31002), upgrade information (31000) and a stop of the share while nothing
// is shared (31003) change nothing and report nothing;
// each is taken once as the answer to its request, and a repeat of the answer is the terminal's own again.
TEST_F(CtrlTableTest, AnswersNobodyAskedForChangeNothing) {
    SarvoCtrlSetSession("s", true, SARVO_SOLUTION_3_0);
    SarvoCtrlSetStatus(SARVO_STATUS_CONNECT);
    tagSARVO_S_APP_VER_INFO ver{};
    std::strcpy(ver.download_address, "https://updates.example/velkaro.pkg");
    const Bytes verBytes(reinterpret_cast<uint8_t*>(&ver), reinterpret_cast<uint8_t*>(&ver) + sizeof(ver));
    uint32_t marker = 0;
    auto parse = [&](std::initializer_list<Bytes> frames) {
        std::vector<Bytes> all(frames);
        all.push_back(Cmd(21014, 0, 0, ++marker));
        Bytes buf;
        for (const auto& f : all) buf.insert(buf.end(), f.begin(), f.end());
        ParseCtrlReceive(buf.data(), static_cast<int32_t>(buf.size()));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE, marker));
    };
    const Bytes unasked[] = {Cmd(21010, 0, 0, 0), Cmd(21006, 0, 0, 0), Data(21004, Bytes(80, 0)), Cmd(31002, 0, 0, 0),
                             Data(31000, verBytes), Cmd(21010, 0, 1, 12), Cmd(31003, 0, 0, 0)};
    for (int repeat = 0; repeat < 3; ++repeat) {
        for (const Bytes& frame : unasked) ASSERT_NO_FATAL_FAILURE(parse({frame}));
    }
    EXPECT_EQ(SARVO_STATUS_CONNECT, SarvoCtrlGetStatus());
    EXPECT_EQ(SarvoShareAsk::None, SarvoShareAskState());
    for (uint32_t id : {SARVO_E_C_EVT_SEND_DATA_RESULT, SARVO_E_C_EVT_DEV_SHARE_DATA,
                        SARVO_E_C_EVT_DATA_TOKEN_REQ_RESULT, SARVO_E_C_EVT_UPGRADE_INFO, SARVO_E_C_EVT_AUTH_RESULT,
                        SARVO_E_C_EVT_CONNECT_STATUS, SARVO_E_C_EVT_DEV_STOPSHARE_DATA}) {
        EXPECT_TRUE(Events::Get().Of(id).empty()) << id;
    }
    // Asked, each is taken once; the repeat is dropped.
    SarvoCtrlExpectToken(true);
    SarvoCtrlExpectUpgrade(true);
    ASSERT_NO_FATAL_FAILURE(parse({Cmd(31002, 0, 0, 0), Data(31000, verBytes), Cmd(31002, 0, 0, 0),
                                   Data(31000, verBytes)}));
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_DATA_TOKEN_REQ_RESULT).size());
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_UPGRADE_INFO).size());
}

// The terminal answers the upgrade request (30000) only after its wait ran out, as one that holds the answer back
// for a moment the user is busy: it is dropped and nothing is shown; an answer within the wait is shown once.
TEST_F(CtrlTableTest, AnUpgradeAnswerAfterItsRequestsWaitIsDropped) {
    SarvoCtrlSetSession("s", true, SARVO_SOLUTION_3_0);
    SarvoCtrlSetStatus(SARVO_STATUS_CONNECT);
    tagSARVO_S_APP_VER_INFO ver{};
    std::strcpy(ver.download_address, "https://updates.example/velkaro.pkg");
    const Bytes verBytes(reinterpret_cast<uint8_t*>(&ver), reinterpret_cast<uint8_t*>(&ver) + sizeof(ver));
    const uint32_t wait = SarvoCtrlUpgradeWaitMs();
    EXPECT_EQ(5000u, wait);
    // A wait of nothing: whatever comes after the request comes after its wait.
    SarvoCtrlSetUpgradeWaitMs(0);
    SarvoCtrlExpectUpgrade(true);
    Parse({Data(31000, verBytes), Cmd(21014, 0, 0, 1)});
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE));
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_UPGRADE_INFO).empty());
    // Nor does the late answer count for the next request's wait.
    SarvoCtrlSetUpgradeWaitMs(wait);
    Parse({Data(31000, verBytes), Cmd(21014, 0, 0, 2)});
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE, 2));
    EXPECT_TRUE(Events::Get().Of(SARVO_E_C_EVT_UPGRADE_INFO).empty());
    SarvoCtrlExpectUpgrade(true);
    Parse({Data(31000, verBytes), Data(31000, verBytes), Cmd(21014, 0, 0, 3)});
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_CONF_STATE, 3));
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_UPGRADE_INFO).size());
}

TEST_F(CtrlTableTest, HeartbeatCountingAndDebugCommand) {
    SarvoCtrlSetCmdAsHeartbeat(true);
    SarvoCtrlTakeHeartbeatAnswer();
    SarvoCtrlCountMissedHeartbeat();
    Parse({Cmd(36001, 0, 0, 0)});  // the audio link's heartbeat does not count
    EXPECT_FALSE(SarvoCtrlTakeHeartbeatAnswer());
    Parse({Cmd(21014, 0, 0, 0)});
    EXPECT_TRUE(SarvoCtrlTakeHeartbeatAnswer());
    EXPECT_EQ(1u, SarvoCtrlCountMissedHeartbeat());  // the count was cleared
    SarvoCtrlSetCmdAsHeartbeat(false);
    Parse({Cmd(21014, 0, 0, 0)});
    EXPECT_FALSE(SarvoCtrlTakeHeartbeatAnswer());
    Parse({Cmd(21003, 0, 0, 0)});  // the heartbeat answer always counts
    EXPECT_TRUE(SarvoCtrlTakeHeartbeatAnswer());

    Parse({Data(31004, {1, 0, 0, 0, 2, 0, 0, 0}), Data(31004, {})});
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DBG_CMD_INFO));
    tagSARVO_S_DEBUG_CMD cmd;
    ASSERT_EQ(sizeof(cmd), Events::Get().Of(SARVO_E_C_EVT_DBG_CMD_INFO)[0].data.size());
    std::memcpy(&cmd, Events::Get().Of(SARVO_E_C_EVT_DBG_CMD_INFO)[0].data.data(), sizeof(cmd));
    EXPECT_EQ(1u, cmd.ulCmdType);
    EXPECT_EQ(2u, cmd.ulCmdValue);
}

TEST(SarvoCtrlAuth, FieldsRefusedOutsideTheirSizes) {
    struct Case {
        const char* key;
        const char* iv;
        int32_t serial;
        bool ok;
    } cases[] = {{kKey, kIv, 0, true},          {kKey, kIv, 99, true},
                 {kKey, kIv, 100, false},       {kKey, kIv, -1, false},
                 {"short", kIv, 1, false},      {kKey, "0123456789ABCDEFG", 1, false},
                 {"0123456789abcdefghijklmnopqrstuvw", kIv, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "/" + c.iv + "/" + std::to_string(c.serial));
        EXPECT_EQ(c.ok, SarvoCtrlSetAuth("t", c.key, c.iv, c.serial, false));
    }
}

}  // namespace
