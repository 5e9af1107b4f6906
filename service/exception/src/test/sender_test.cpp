// The sender against a websocket listener on 127.0.0.1:7681. Each test loads a private copy of the library, so
// each has its own queue and its own (single) sender thread.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support.h"
#include "testkit/timing.h"
#include "testkit/wslistener.h"

namespace {

using exception_test::blankTime;
using exception_test::LibraryCopy;
using velkaro::testkit::msSince;
using velkaro::testkit::WsListener;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 7681;

// Only the protocol is set here and the other fields keep their defaults.
// RefusedHandshakeSendsNothing changes one more field to force a mismatch.
WsListener::Expect expected() {
    WsListener::Expect e;
    e.protocol = "kelto_exception_protocol";
    return e;
}

class ExceptionSender : public ::testing::Test {
protected:
    // A skip or a fatal failure here keeps the test body from running, but gtest still calls
    // TearDown, and lib_ already exists because it is built with the fixture.
    void SetUp() override {
        if (!exception_test::listenerPortUnavailable().empty())
            GTEST_SKIP() << exception_test::listenerPortUnavailable();
        ASSERT_TRUE(lib_.loaded());
        api().setLogPath((lib_.folder() + "/").c_str());
    }
    // Tests that unload the library leave function pointers that must not be called any more,
    // hence the loaded() test. Where a test has already called uninit, this is a second call, so
    // uninit has to accept being repeated.
    void TearDown() override {
        if (lib_.loaded()) api().uninit();
    }
    const exception_test::Api& api() const { return lib_.api(); }
    // The time uninit takes, in milliseconds.
    long long timedUninit() {
        // A steady clock keeps a change of the system time from distorting the measured limit.
        const auto t0 = Clock::now();
        api().uninit();
        return msSince(t0);
    }

    // gtest builds a new fixture object for each test, which is what gives each test its fresh
    // copy. A listener is local to the test body, so it is gone before TearDown runs.
    LibraryCopy lib_;
};

TEST_F(ExceptionSender, ListenerReceivesOneTextMessagePerRecordInOrder) {
    WsListener listener(kPort, expected());
    api().raiseNull("p", "f", "m");
    api().raiseRange("p", 3, "f", "m");
    api().raiseServer("s", 7);
    api().raiseComponent("c", 9);
    api().raiseInterface("p", 4, "f", "m");
    api().raiseReturn(5, "f", "m");
    ASSERT_TRUE(listener.waitMessages(6, 10000));
    // The comparison is on exact text: members in alphabetical order, no spaces, a closing
    // newline, and type running from 0 to 5 in the order of the raises above. Only the time is
    // blanked. From here on the name hides the function expected().
    const std::vector<std::string> expected = {
        "{\"function\":\"f\",\"module\":\"m\",\"param\":\"p\",\"time\":\"@\",\"type\":0}\n",
        "{\"function\":\"f\",\"module\":\"m\",\"param\":\"p\",\"range\":3,\"time\":\"@\",\"type\":1}\n",
        "{\"reason\":7,\"stage\":\"s\",\"time\":\"@\",\"type\":2}\n",
        "{\"code\":9,\"module\":\"c\",\"time\":\"@\",\"type\":3}\n",
        "{\"code\":4,\"function\":\"f\",\"module\":\"m\",\"param\":\"p\",\"time\":\"@\",\"type\":4}\n",
        "{\"code\":5,\"function\":\"f\",\"module\":\"m\",\"time\":\"@\",\"type\":5}\n",
    };
    std::vector<std::string> got;
    for (const std::string& m : listener.messages()) got.push_back(blankTime(m));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(listener.binaryMessages(), 0);

    const std::vector<WsListener::Handshake> handshakes = listener.handshakes();
    // A single handshake for six records shows that they share one connection.
    ASSERT_EQ(handshakes.size(), 1u);
    EXPECT_EQ(handshakes[0].path, "/");
    EXPECT_EQ(handshakes[0].host, "127.0.0.1");
    EXPECT_EQ(handshakes[0].origin, "127.0.0.1");
    EXPECT_EQ(handshakes[0].protocol, "kelto_exception_protocol");
    EXPECT_TRUE(handshakes[0].accepted);
}

TEST_F(ExceptionSender, WithoutListenerRaisesNeverBlock) {
    const auto t0 = Clock::now();
    // 600 records are more than the 500 the queue keeps, so this also covers raising into a full
    // queue.
    for (int i = 0; i < 600; ++i) api().raiseReturn(i, "f", "m");
    EXPECT_LT(msSince(t0), 5000);
    // The thread waits for nothing; a stop still wakes it at once.
    EXPECT_LT(timedUninit(), 1000);
}

TEST_F(ExceptionSender, QueueKeepsTheNewest500) {
    // The listener takes the connection but answers the handshake only once every record is queued.
    WsListener listener(kPort, expected(), true);
    // One record goes first, and the pause gives the sender thread time to start and reach the
    // unanswered handshake before the rest pile up.
    api().raiseReturn(0, "f", "m");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 1; i < 600; ++i) api().raiseReturn(i, "f", "m");
    listener.resume();
    ASSERT_TRUE(listener.waitMessages(3, 10000));
    const std::vector<std::string> got = listener.messages();
    // Records 0 to 599 make 600, and keeping the newest 500 drops 0 to 99, so the first three
    // received carry codes 100, 101 and 102. Record 0 is dropped too, so it must still be in the
    // queue while the handshake is pending.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blankTime(got[i]), "{\"code\":" + std::to_string(100 + i) +
                                         ",\"function\":\"f\",\"module\":\"m\",\"time\":\"@\",\"type\":5}\n");
    }
}

TEST_F(ExceptionSender, TextsOf4096BytesOrMoreAreDropped) {
    WsListener listener(kPort, expected());
    // An empty parameter measures everything in a record except the parameter text, including the
    // time and the closing newline. The sums below rely on the time having the same width in each
    // record.
    api().raiseNull("", "f", "m");
    ASSERT_TRUE(listener.waitMessages(1, 10000));
    const size_t base = listener.messages()[0].size();
    // If base were 95, this would be 4000 letters for a record of 4095 bytes, the largest that is
    // sent. The next string is one letter longer and reaches 4096.
    const std::string fits(4095 - base, 'a');
    const std::string tooLong(4096 - base, 'b');
    api().raiseNull(fits.c_str(), "f", "m");
    api().raiseNull(tooLong.c_str(), "f", "m");
    api().raiseNull("after", "f", "m");
    ASSERT_TRUE(listener.waitMessages(3, 10000));
    // The pause lets a wrongly sent extra message arrive before the exact count is checked. The
    // record "after" shows that a dropped one does not stop those behind it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<std::string> got = listener.messages();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].size(), 4095u);
    EXPECT_NE(got[1].find(fits), std::string::npos);
    EXPECT_NE(got[2].find("\"param\":\"after\""), std::string::npos);
}

TEST_F(ExceptionSender, StopEndsTheThreadPromptly) {
    WsListener listener(kPort, expected());
    api().raiseComponent("c", 1);
    ASSERT_TRUE(listener.waitMessages(1, 10000));
    // The sender is connected and idle at this point, so this measures how fast a waiting thread
    // is woken.
    EXPECT_LT(timedUninit(), 1000);
    // The context is destroyed with the thread, which closes the connection.
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return listener.openConnections() == 0; }, 5000));
}

TEST_F(ExceptionSender, NothingIsSentAfterTheListenerCloses) {
    WsListener listener(kPort, expected());
    api().raiseComponent("c", 1);
    ASSERT_TRUE(listener.waitMessages(1, 10000));
    ASSERT_TRUE(listener.closeConnections());
    api().raiseComponent("c", 2);
    api().raiseComponent("c", 3);
    // Both raises return normally although the connection is gone. The second of waiting leaves
    // time for a late message or a new connection to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(listener.messages().size(), 1u);
    EXPECT_EQ(listener.handshakes().size(), 1u) << "there is no reconnection";
    EXPECT_LT(timedUninit(), 1000);
}

TEST_F(ExceptionSender, RefusedHandshakeSendsNothing) {
    WsListener::Expect other = expected();
    other.origin = "example.invalid";
    WsListener listener(kPort, other);
    api().raiseComponent("c", 1);
    // A refused handshake brings no message to wait for, so the test polls the list of handshakes,
    // which records refused ones as well.
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return !listener.handshakes().empty(); }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(listener.handshakes()[0].accepted);
    EXPECT_TRUE(listener.messages().empty());
    EXPECT_LT(timedUninit(), 1000);
}

TEST_F(ExceptionSender, RaisesFromSeveralThreadsArriveInEachThreadsOrder) {
    WsListener listener(kPort, expected());
    constexpr int kThreads = 4;
    constexpr int kEach = 3;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            // The temporary string lives only until the call returns, so the library has to take
            // its text during the call.
            for (int i = 0; i < kEach; ++i) api().raiseRange(("t" + std::to_string(t)).c_str(), i, "f", "m");
        });
    }
    // Joining comes before the first fatal assertion, because leaving the test with a joinable
    // std::thread would end the process.
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(listener.waitMessages(kThreads * kEach, 15000));
    std::vector<int> next(kThreads, 0);
    for (const std::string& m : listener.messages()) {
        const size_t at = m.find("\"param\":\"t");
        ASSERT_NE(at, std::string::npos) << m;
        // The searched text is 10 characters long, so the thread's digit sits at offset 10. One
        // digit is enough while kThreads is at most 10.
        const int t = m[at + 10] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << m;
        // next[t] is the range value due from thread t. Records of different threads may mix
        // freely, but each thread's own must come as 0, 1, 2.
        EXPECT_NE(m.find("\"range\":" + std::to_string(next[t]) + ","), std::string::npos) << m;
        ++next[t];
    }
    EXPECT_EQ(next, std::vector<int>(kThreads, kEach));
}

TEST_F(ExceptionSender, UninitWhileSendingThenUnload) {
    WsListener listener(kPort, expected());
    for (int i = 0; i < 50; ++i) api().raiseReturn(i, "f", "m");
    ASSERT_TRUE(listener.waitMessages(2, 10000));
    EXPECT_LT(timedUninit(), 1000);
    EXPECT_TRUE(lib_.unload());
    // Fewer than 50 messages shows that uninit drops what is still queued instead of sending it
    // first. The count must then stay the same after the unload.
    const size_t received = listener.messages().size();
    EXPECT_LT(received, 50u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(listener.messages().size(), received);
}

TEST_F(ExceptionSender, LoadRaiseUninitUnloadTwice) {
    api().raiseServer("s", 1);
    api().catchException(R"({"type":2,"time":"T"})");
    api().uninit();
    EXPECT_TRUE(lib_.unload());

    // The second copy has another file name, so it starts with new state even though the first was
    // loaded in the same process.
    LibraryCopy again;
    ASSERT_TRUE(again.loaded());
    again.api().setLogPath((again.folder() + "/").c_str());
    again.api().raiseServer("s", 2);
    again.api().uninit();
    EXPECT_TRUE(again.unload());
}

TEST_F(ExceptionSender, UnloadWithoutUninitStopsTheThread) {
    WsListener listener(kPort, expected());
    api().raiseServer("s", 1);
    ASSERT_TRUE(listener.waitMessages(1, 10000));
    const auto t0 = Clock::now();
    // dlclose itself has to end the sender thread here, since a thread still running in unmapped
    // library code would crash the process.
    EXPECT_TRUE(lib_.unload());
    EXPECT_LT(msSince(t0), 1000);
}

}  // namespace
