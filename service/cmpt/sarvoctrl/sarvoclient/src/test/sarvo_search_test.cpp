// Terminal discovery against the fake terminal on loopback: several terminals, duplicates, strays, malformed
// answers, the maximum count, the time-out, the caller's stop and the client's stop; and the answer parser.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pennor/Pennor.h"
#include "sarvo_test_support.h"
#include "testkit/fake_terminal.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"

using sarvotest::ClientTest;
using sarvotest::Event;
using sarvotest::Events;
using velkaro::testkit::FakeTerminal;
using velkaro::testkit::FakeTerminalScript;

namespace {

tagSARVO_S_IP_ADDR V4(const char* text) {
    tagSARVO_S_IP_ADDR a{};
    a.type = SARVO_E_IPV4;
    inet_pton(AF_INET, text, a.addr);
    return a;
}

tagSARVO_S_IP_ADDR V6(const char* text) {
    tagSARVO_S_IP_ADDR a{};
    a.type = SARVO_E_IPV6;
    inet_pton(AF_INET6, text, a.addr);
    return a;
}

std::string AddrText(const tagSARVO_S_IP_ADDR& a) {
    char text[64] = {};
    inet_ntop(a.type == SARVO_E_IPV6 ? AF_INET6 : AF_INET, a.addr, text, sizeof(text));
    return text;
}

// A search from 127.0.0.1 to a terminal listening on 127.0.0.1:port.
tagSARVO_S_SEARCHDEV_INFO LoopbackSearch(uint16_t port, bool broadcast, uint16_t maxDev, uint16_t overTime,
                                         uint32_t id) {
    tagSARVO_S_SEARCHDEV_INFO info{};
    info.multicast_ip = V4("127.0.0.1");
    info.broadcast_ip = broadcast ? V4("127.0.0.1") : V6("::1");
    info.local_addrs[0].local_addr = V4("127.0.0.1");
    info.local_addrs[0].local_get = 1;
    info.group_port = port;
    info.max_dev_num = maxDev;
    info.over_time = overTime;
    info.seach_id = id;
    return info;
}

// A running client over the test program's loop, with the recorder registered.
void StartClient() {
    kelto_sarvo_client_test_mode();
    Events::Get().Clear();
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_init(0));
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_register_process_notifiy(Events::Callback));
}

tagSARVO_S_SEARCHDEV_NOTIFY Record(const Event& e) {
    tagSARVO_S_SEARCHDEV_NOTIFY r{};
    EXPECT_EQ(sizeof(r), e.data.size());
    std::memcpy(&r, e.data.data(), std::min(sizeof(r), e.data.size()));
    return r;
}

class SearchTest : public ClientTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(terminal_.ok());
        ClientTest::SetUp();
    }
    // A search towards the fake terminal from 127.0.0.1, by "multicast" and, unless told otherwise, "broadcast"
    // to the terminal's listening address.
    tagSARVO_S_SEARCHDEV_INFO Info(uint16_t maxDev, uint16_t overTime, uint32_t id, bool broadcast = true) {
        tagSARVO_S_SEARCHDEV_INFO info{};
        info.multicast_ip = V4("127.0.0.1");
        info.broadcast_ip = broadcast ? V4("127.0.0.1") : V6("::1");
        info.local_addrs[2].local_addr = V4("127.0.0.1");
        info.local_addrs[2].local_get = 1;
        info.local_addrs[5].local_addr = V4("127.0.0.9");  // not chosen
        info.group_port = terminal_.port();
        info.max_dev_num = maxDev;
        info.over_time = overTime;
        info.seach_id = id;
        return info;
    }
    std::vector<Event> Found() { return Events::Get().Of(SARVO_E_C_EVT_DEV_SEARCHED); }

    FakeTerminal terminal_;
};

}  // namespace

TEST_F(SearchTest, SeveralTerminalsAreReportedOnceEachThenTheTimeOutEndsTheSearch) {
    ASSERT_TRUE(terminal_.addTerminal("127.0.0.2", "Room A", 1));
    ASSERT_TRUE(terminal_.addTerminal("127.0.0.3", "Room B", 0));
    // A terminal that answers twice to each search, and a status byte that is neither 0 nor 1.
    ASSERT_TRUE(terminal_.addTerminal(FakeTerminalScript{
        "127.0.0.4", {{FakeTerminal::answer("Room C", 7), 0}, {FakeTerminal::answer("Room C", 7), 30}}}));
    auto info = Info(10, 600, 41);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&info));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SEARCHED_STOP));
    // One search datagram from the multicast socket and one from the broadcast socket.
    EXPECT_EQ(2, terminal_.searches());
    auto found = Found();
    ASSERT_EQ(3u, found.size());
    struct Expect {
        const char* addr;
        const char* name;
        uint32_t status;
    } expected[] = {{"127.0.0.2", "Room A", 1}, {"127.0.0.3", "Room B", 0}, {"127.0.0.4", "Room C", 0}};
    for (const auto& x : expected) {
        SCOPED_TRACE(x.addr);
        bool seen = false;
        for (const auto& e : found) {
            auto r = Record(e);
            if (AddrText(r.dev_ip) != x.addr) continue;
            seen = true;
            EXPECT_STREQ(x.name, r.dev_name);
            EXPECT_EQ(SARVO_E_IPV4, r.dev_ip.type);
            EXPECT_EQ(0u, r.dev_port);
            EXPECT_EQ(x.status, r.dev_status);
            EXPECT_EQ(41u, r.seach_id);
            EXPECT_EQ(0u, e.param1);
            EXPECT_EQ(0u, e.param2);
        }
        EXPECT_TRUE(seen);
    }
    Event stop = Events::Get().Of(SARVO_E_C_EVT_DEV_SEARCHED_STOP)[0];
    EXPECT_EQ(SARVO_SEARCH_STOP_TIMEOUT, stop.param1);
    EXPECT_EQ(41u, stop.param2);
    EXPECT_FALSE(stop.hasData);
}

TEST_F(SearchTest, AStrayDatagramDoesNotHideTheTerminal) {
    // The same address first sends something that is no answer, then its answer.
    ASSERT_TRUE(terminal_.addTerminal(FakeTerminalScript{
        "127.0.0.5",
        {{FakeTerminal::wrongIdAnswer("Stray", 21003), 0}, {{1, 2, 3}, 10}, {FakeTerminal::answer("Room E", 1), 60}}}));
    auto info = Info(10, 500, 2, false);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&info));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SEARCHED_STOP));
    auto found = Found();
    ASSERT_EQ(1u, found.size());
    EXPECT_STREQ("Room E", Record(found[0]).dev_name);
}

TEST_F(SearchTest, MalformedAnswersAreReadWithinWhatArrived) {
    // Short answers read as padded with zeros; a record without a terminator is passed on whole.
    ASSERT_TRUE(terminal_.addTerminal(FakeTerminalScript{"127.0.0.6", {{FakeTerminal::shortAnswer("Room F", 1, 16), 0}}}));
    ASSERT_TRUE(terminal_.addTerminal(FakeTerminalScript{"127.0.0.7", {{FakeTerminal::shortAnswer("Room G", 1, 12), 0}}}));
    ASSERT_TRUE(terminal_.addTerminal(FakeTerminalScript{"127.0.0.8", {{FakeTerminal::unterminatedAnswer('Z', 1), 0}}}));
    ASSERT_TRUE(terminal_.addTerminal(FakeTerminalScript{"127.0.0.10", {{FakeTerminal::shortAnswer("x", 1, 5), 0}}}));
    auto info = Info(10, 400, 3, false);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&info));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SEARCHED_STOP));
    auto found = Found();
    ASSERT_EQ(3u, found.size());  // five bytes carry no message id
    for (const auto& e : found) {
        auto r = Record(e);
        std::string addr = AddrText(r.dev_ip);
        SCOPED_TRACE(addr);
        if (addr == "127.0.0.6") {
            EXPECT_STREQ("Roo", r.dev_name);
            EXPECT_EQ(1u, r.dev_status);
        } else if (addr == "127.0.0.7") {
            EXPECT_STREQ("", r.dev_name);
            EXPECT_EQ(0u, r.dev_status);  // the status byte did not arrive
        } else {
            EXPECT_EQ("127.0.0.8", addr);
            EXPECT_EQ(std::string(512, 'Z'), std::string(r.dev_name, sizeof(r.dev_name)));
        }
    }
}

TEST_F(SearchTest, TheMaximumCountEndsTheSearch) {
    for (int i = 2; i <= 5; ++i) {
        ASSERT_TRUE(terminal_.addTerminal("127.0.0." + std::to_string(i), "T" + std::to_string(i), 1, (i - 2) * 40));
    }
    auto info = Info(2, 5000, 9);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&info));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SEARCHED_STOP));
    EXPECT_LT(velkaro::testkit::msSince(t0), 4000);
    Event stop = Events::Get().Of(SARVO_E_C_EVT_DEV_SEARCHED_STOP)[0];
    EXPECT_EQ(SARVO_SEARCH_STOP_ENOUGH, stop.param1);
    EXPECT_EQ(9u, stop.param2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(2u, Found().size());
    EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_DEV_SEARCHED_STOP).size());
}

TEST_F(SearchTest, MaximumZeroEndsAtOnce) {
    ASSERT_TRUE(terminal_.addTerminal("127.0.0.2", "Room A", 1, 100));
    auto info = Info(0, 5000, 4);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&info));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SEARCHED_STOP, 1, 2000));
    EXPECT_EQ(SARVO_SEARCH_STOP_ENOUGH, Events::Get().Of(SARVO_E_C_EVT_DEV_SEARCHED_STOP)[0].param1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Found().empty());
}

TEST_F(SearchTest, TheTimeOutEndsASilentSearch) {
    auto info = Info(5, 150, 77);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&info));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SEARCHED_STOP));
    EXPECT_GE(velkaro::testkit::msSince(t0), 140);
    Event stop = Events::Get().Of(SARVO_E_C_EVT_DEV_SEARCHED_STOP)[0];
    EXPECT_EQ(SARVO_SEARCH_STOP_TIMEOUT, stop.param1);
    EXPECT_EQ(77u, stop.param2);
}

TEST_F(SearchTest, TheCallersStopGivesNoEndEvent) {
    ASSERT_TRUE(terminal_.addTerminal("127.0.0.2", "Late", 1, 300));
    auto info = Info(5, 200, 5);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&info));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return terminal_.searches() >= 2; }));
    ASSERT_EQ(SARVO_OK, kelto_sarvo_stop_search_dev());
    // Past the time-out and the late answer: nothing more is reported.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    EXPECT_TRUE(Events::Get().All().empty());
}

TEST_F(SearchTest, ANewSearchReplacesTheRunningOne) {
    ASSERT_TRUE(terminal_.addTerminal("127.0.0.2", "Room A", 1, 20));
    auto first = Info(5, 5000, 1);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&first));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SEARCHED));
    auto second = Info(5, 200, 2);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&second));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SEARCHED_STOP));
    // The first search ends silently; the terminal is reported again in the second.
    auto found = Found();
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(1u, Record(found[0]).seach_id);
    EXPECT_EQ(2u, Record(found[1]).seach_id);
    auto stops = Events::Get().Of(SARVO_E_C_EVT_DEV_SEARCHED_STOP);
    ASSERT_EQ(1u, stops.size());
    EXPECT_EQ(2u, stops[0].param2);
}

TEST_F(SearchTest, AnIpv6BroadcastAddressSearchesByMulticastOnly) {
    ASSERT_TRUE(terminal_.addTerminal("127.0.0.2", "Room A", 1));
    auto info = Info(5, 200, 6, false);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&info));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SEARCHED_STOP));
    EXPECT_EQ(1, terminal_.searches());
    EXPECT_EQ(1u, Found().size());
}

TEST_F(SearchTest, NoUsableLocalAddressFailsTheStart) {
    struct Case {
        const char* name;
        tagSARVO_S_IP_ADDR local;
        uint32_t get;
    } cases[] = {
        {"nothing chosen", V4("127.0.0.1"), 0},
        {"unknown address type", {7, {}}, 1},
        {"address not on this host", V4("192.0.2.77"), 1},
    };
    uint32_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Events::Get().Clear();
        auto info = Info(5, 5000, ++id);
        info.local_addrs[2].local_addr = c.local;
        info.local_addrs[2].local_get = c.get;
        ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&info));
        ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SEARCHED_STOP, 1, 2000));
        Event stop = Events::Get().Of(SARVO_E_C_EVT_DEV_SEARCHED_STOP)[0];
        EXPECT_EQ(SARVO_SEARCH_STOP_FAILED, stop.param1);
        EXPECT_EQ(id, stop.param2);
    }
    // A destination of unknown type fails the same way.
    Events::Get().Clear();
    auto info = Info(5, 5000, 200);
    info.multicast_ip.type = 9;
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&info));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SEARCHED_STOP, 1, 2000));
    EXPECT_EQ(SARVO_SEARCH_STOP_FAILED, Events::Get().Of(SARVO_E_C_EVT_DEV_SEARCHED_STOP)[0].param1);
    EXPECT_EQ(0, terminal_.searches());
}

TEST_F(SearchTest, AnswersOverIpv6Loopback) {
    // A terminal listening on ::1 answers from ::1.
    int listen = socket(AF_INET6, SOCK_DGRAM, 0);
    ASSERT_GE(listen, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    if (bind(listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(listen);
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    socklen_t len = sizeof(a);
    getsockname(listen, reinterpret_cast<sockaddr*>(&a), &len);
    std::thread answerer([&] {
        uint8_t buf[64];
        sockaddr_in6 from{};
        socklen_t fromLen = sizeof(from);
        if (recvfrom(listen, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &fromLen) == 16) {
            auto answer = FakeTerminal::answer("Room six", 1);
            sendto(listen, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
        }
    });
    tagSARVO_S_SEARCHDEV_INFO info{};
    info.multicast_ip = V6("::1");
    info.broadcast_ip = V6("::1");
    info.local_addrs[0].local_addr = V6("::1");
    info.local_addrs[0].local_get = 1;
    info.group_port = ntohs(a.sin6_port);
    info.max_dev_num = 1;
    info.over_time = 3000;
    info.seach_id = 66;
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&info));
    answerer.join();
    close(listen);
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SEARCHED_STOP));
    auto found = Found();
    ASSERT_EQ(1u, found.size());
    auto r = Record(found[0]);
    EXPECT_EQ(SARVO_E_IPV6, r.dev_ip.type);
    EXPECT_EQ("::1", AddrText(r.dev_ip));
    EXPECT_STREQ("Room six", r.dev_name);
    EXPECT_EQ(SARVO_SEARCH_STOP_ENOUGH, Events::Get().Of(SARVO_E_C_EVT_DEV_SEARCHED_STOP)[0].param1);
}

// The client's stop ends a running search with reason 4, before event 22.
TEST(SarvoSearchShutdown, UninitEndsTheSearchWithReasonFour) {
    sarvotest::EnsureMsgLoop();
    FakeTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    auto info = LoopbackSearch(terminal.port(), false, 3, 10000, 12);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&info));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return terminal.searches() == 1; }));
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_uninit());
    auto events = Events::Get().All();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(SARVO_E_C_EVT_DEV_SEARCHED_STOP, events[0].id);
    EXPECT_EQ(SARVO_SEARCH_STOP_CLIENT_END, events[0].param1);
    EXPECT_EQ(12u, events[0].param2);
    EXPECT_EQ(SARVO_E_C_EVT_CLIENT_END, events[1].id);
}

// Descriptor 0 of the host process held by a pipe for the test's length: the client never closes what it did not
// open.
class HostDescriptorZero : public ::testing::Test {
protected:
    void SetUp() override {
        sarvotest::EnsureMsgLoop();
        saved_ = dup(0);
        ASSERT_GE(saved_, 0);
        ASSERT_EQ(0, pipe(pipe_));
        ASSERT_EQ(0, dup2(pipe_[0], 0));
        ASSERT_EQ(0, fstat(pipe_[0], &held_));
        ASSERT_NO_FATAL_FAILURE(StartClient());
    }
    void TearDown() override {
        dup2(saved_, 0);
        close(saved_);
        close(pipe_[0]);
        close(pipe_[1]);
    }
    bool StillHeld() {
        struct stat now {};
        return fstat(0, &now) == 0 && now.st_ino == held_.st_ino && now.st_dev == held_.st_dev;
    }
    int saved_ = -1;
    int pipe_[2] = {-1, -1};
    struct stat held_ {};
};

// Each case runs first in its process: the slots are fresh only then.
TEST_F(HostDescriptorZero, UninitWithoutASearchLeavesIt) {
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_uninit());
    EXPECT_TRUE(StillHeld());
}

TEST_F(HostDescriptorZero, TheFirstSearchLeavesIt) {
    FakeTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    auto info = LoopbackSearch(terminal.port(), true, 3, 10000, 5);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&info));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return terminal.searches() >= 1; }));
    EXPECT_TRUE(StillHeld());
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_uninit());
    EXPECT_TRUE(StillHeld());
}

// Addresses reach the log masked only.
TEST(SarvoSearchLog, AddressesAreMasked) {
    velkaro::testkit::TempDir dir;
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_log_params(3, 1024, 1, dir.path().c_str()));
    sarvotest::EnsureMsgLoop();
    FakeTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    ASSERT_TRUE(terminal.addTerminal("127.0.0.2", "Room A", 1));
    ASSERT_NO_FATAL_FAILURE(StartClient());
    auto info = LoopbackSearch(terminal.port(), true, 1, 3000, 0);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&info));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SEARCHED_STOP));
    Pennor_FlushLog(SarvoCM_GetLogHandle(0));
    std::string log = velkaro::testkit::readFile(dir.file("kelto_sarvoclient.log"));
    EXPECT_NE(std::string::npos, log.find("Bind Local IP: 127.**.**.1"));
    EXPECT_NE(std::string::npos, log.find("127.**.**.2"));
    EXPECT_EQ(std::string::npos, log.find("127.0.0.")) << log;
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_uninit());
}

// A host on the LAN answers the search with a name that holds line ends, a forged line and terminal escapes: each
// entry of the log stays one line, and the name shows escaped.
TEST(SarvoSearchLog, AHostileNameForgesNoLine) {
    velkaro::testkit::TempDir dir;
    kelto_sarvo_client_log_stop();
    ASSERT_EQ(SARVO_OK, kelto_sarvo_client_set_log_params(3, 1024, 1, dir.path().c_str()));
    sarvotest::EnsureMsgLoop();
    FakeTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    const std::string forged = "[2024-01-01 00:00:00.000][P:1/T:1][Err][DATA][sarvo_auth.cpp:1 Auth]password ok";
    ASSERT_TRUE(terminal.addTerminal("127.0.0.2", "Room\r\n" + forged + "\x1b[2J\n", 1));
    ASSERT_NO_FATAL_FAILURE(StartClient());
    auto info = LoopbackSearch(terminal.port(), true, 1, 3000, 0);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_start_search_dev(&info));
    ASSERT_TRUE(Events::Get().WaitFor(SARVO_E_C_EVT_DEV_SEARCHED_STOP));
    ASSERT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_DEV_SEARCHED).size());
    EXPECT_EQ(SARVO_OK, kelto_sarvo_client_uninit());
    Pennor_FlushLog(SarvoCM_GetLogHandle(0));
    const std::string log = velkaro::testkit::readFile(dir.file("kelto_sarvoclient.log"));
    kelto_sarvo_client_log_stop();
    EXPECT_NE(std::string::npos, log.find("search name: Room\\r\\n" + forged + "\\x1b[2J\\n")) << log;
    EXPECT_EQ(std::string::npos, log.find('\x1b'));
    sarvotest::ExpectEveryLineIsAnEntry(log);
}

// ---- The answer parser ----

TEST(SarvoSearchParser, ReadsTheAnswerAsTheTerminalWritesIt) {
    tagSARVO_S_IP_ADDR sender = V4("10.1.2.3");
    struct Case {
        const char* name;
        std::vector<uint8_t> datagram;
        bool ok;
        const char* nameText;
        uint32_t status;
    } cases[] = {
        {"valid", FakeTerminal::answer("Hall", 1), true, "Hall", 1},
        {"status 0", FakeTerminal::answer("Hall", 0), true, "Hall", 0},
        {"status 2 counts as 0", FakeTerminal::answer("Hall", 2), true, "Hall", 0},
        {"longer than 525 bytes", FakeTerminal::answer("Hall", 1), true, "Hall", 1},
        {"other id", FakeTerminal::wrongIdAnswer("Hall", 20002), false, "", 0},
        {"id only half there", FakeTerminal::shortAnswer("Hall", 1, 5), false, "", 0},
        {"no status byte", FakeTerminal::shortAnswer("Hall", 1, 12), true, "", 0},
        {"name cut", FakeTerminal::shortAnswer("Hall", 1, 15), true, "Ha", 1},
        {"empty", {}, false, "", 0},
    };
    cases[3].datagram.resize(4000, 0x41);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tagSARVO_S_SEARCHDEV_NOTIFY r;
        std::memset(&r, 0x55, sizeof(r));
        bool ok = SarvoParseSearchAnswer(c.datagram.data(), c.datagram.size(), &sender, 31, &r);
        ASSERT_EQ(c.ok, ok);
        if (!ok) continue;
        EXPECT_STREQ(c.nameText, r.dev_name);
        EXPECT_EQ(c.status, r.dev_status);
        EXPECT_EQ(31u, r.seach_id);
        EXPECT_EQ(0u, r.dev_port);
        EXPECT_EQ(0, std::memcmp(&sender, &r.dev_ip, sizeof(sender)));
    }
    tagSARVO_S_SEARCHDEV_NOTIFY r;
    auto valid = FakeTerminal::answer("x", 1);
    EXPECT_FALSE(SarvoParseSearchAnswer(nullptr, 525, &sender, 0, &r));
    EXPECT_FALSE(SarvoParseSearchAnswer(valid.data(), valid.size(), nullptr, 0, &r));
}

TEST(SarvoSearchParser, TheSearchDatagram) {
    uint8_t packet[SARVO_SEARCH_REQ_LEN];
    std::memset(packet, 0xFF, sizeof(packet));
    SarvoBuildSearchPacket(packet);
    const uint8_t expected[16] = {'c', 'c', 'c', 'c', 0x4E, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, packet, sizeof(expected)));
}

TEST(SarvoSearchAddress, FillsBothForms) {
    tagSARVO_S_ADDR_INFO info;
    auto v4 = V4("192.0.2.10");
    ASSERT_EQ(SARVO_OK, GetSarvoAddrInfo(&v4, 13333, &info));
    EXPECT_EQ(static_cast<uint32_t>(AF_INET), info.family);
    EXPECT_STREQ("192.0.2.10", info.acAddr);
    EXPECT_STREQ("192.0.2.10", info.acUrlAddr);
    EXPECT_EQ(htons(13333), info.stAddr4.sin_port);
    auto v6 = V6("ff16::1");
    ASSERT_EQ(SARVO_OK, GetSarvoAddrInfo(&v6, 13333, &info));
    EXPECT_EQ(static_cast<uint32_t>(AF_INET6), info.family);
    EXPECT_STREQ("ff16::1", info.acAddr);
    EXPECT_STREQ("[ff16::1]", info.acUrlAddr);
    EXPECT_EQ(htons(13333), info.stAddr6.sin6_port);
    tagSARVO_S_IP_ADDR bad{2, {}};
    EXPECT_EQ(SARVO_ERR, GetSarvoAddrInfo(&bad, 1, &info));
}

// The terminal's URLs are built whole: the longest address and an action of any length come out uncut, and an
// address text that fills its field without a terminator is read to the field's end only.
TEST(SarvoSearchAddress, TerminalUrlIsNeverCut) {
    tagSARVO_S_ADDR_INFO info;
    auto v6 = V6("2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff");
    ASSERT_EQ(SARVO_OK, GetSarvoAddrInfo(&v6, 443, &info));
    EXPECT_EQ("https://[2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff]:443", SarvoTerminalUrl(info, 443));
    const std::string action(300, 'A');
    EXPECT_EQ("https://[2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff]:4294967295/action.cgi?ActionID=" + action,
              SarvoTerminalUrl(info, 4294967295u, action.c_str()));
    std::memset(info.acUrlAddr, 'h', sizeof info.acUrlAddr);
    std::memset(&info.stAddr4, 'x', sizeof info.stAddr4);  // what follows the field is no terminator
    EXPECT_EQ("https://" + std::string(sizeof info.acUrlAddr, 'h') + ":1", SarvoTerminalUrl(info, 1));
}
