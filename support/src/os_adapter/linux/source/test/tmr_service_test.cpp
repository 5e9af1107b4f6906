// The timer service started with a caller's thread attributes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelto_os_adapter.h"
#include "testkit/child.h"
#include "testkit/tempdir.h"
#include "testkit/threads.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::atomic<int> g_fired{0};
void count(void*) { ++g_fired; }

bool waitFired(int n) {
    auto deadline = Clock::now() + 5s;
    while (g_fired.load() < n && Clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
    }
    return g_fired.load() >= n;
}

// A detached timer thread cannot be joined: the stop still waits until it has ended and released every timer,
// and the service can start again right after.
TEST(TimerService, StopsADetachedTimerThread) {
    pthread_attr_t attr;
    ASSERT_EQ(ZORP_PthreadAttrInit(&attr), 0);
    ASSERT_EQ(ZORP_PthreadAttrSetdetachstate(&attr, PTHREAD_CREATE_DETACHED), 0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        g_fired = 0;
        pthread_t id{};
        ASSERT_EQ(ZORP_StartTimerTask(&id, &attr), 0);
        ZORP_RELTIMER_HANDLE t = ZORP_CreateRelTimerM(count, ZORP_TIMER_MODE_PERIODIC, __LINE__, __FILE__);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(ZORP_StartRelTimer(t, 0, nullptr), 0);
        ASSERT_TRUE(waitFired(3));
        ASSERT_EQ(ZORP_StopTimerTask(), 0);
        int seen = g_fired.load();
        EXPECT_EQ(ZORP_StartRelTimer(t, 0, nullptr), 22);
        std::this_thread::sleep_for(40ms);
        EXPECT_EQ(g_fired.load(), seen);  // the thread had ended when the stop returned
    }
    ZORP_PthreadAttrDestroy(&attr);

    // The next start without attributes is joinable again.
    g_fired = 0;
    ASSERT_EQ(ZORP_StartRelTimer_Simple(0, count, nullptr), 0);
    ASSERT_TRUE(waitFired(1));
    EXPECT_EQ(ZORP_StopTimerTask(), 0);
}

std::mutex g_orderLock;
std::vector<std::string> g_order;
void note(void* argument) {
    std::lock_guard<std::mutex> g(g_orderLock);
    g_order.emplace_back(static_cast<const char*>(argument));
}

struct Trio {
    ZORP_RELTIMER_HANDLE fifteen, zero, fourteen;
};

// Started from a callback, the three requests are carried out in one pass, so all three count from one tick.
void startTrio(void* argument) {
    auto* t = static_cast<Trio*>(argument);
    ZORP_StartRelTimer(t->fifteen, 15, (void*)"15");
    ZORP_StartRelTimer(t->zero, 0, (void*)"0");
    ZORP_StartRelTimer(t->fourteen, 14, (void*)"14");
}

// 0 and 14 ms round to one tick and fire together, in arming order; 15 ms rounds to two and fires after them
// although it was armed first.
// The timer thread serves the process until its end: a process that returns from main with timers running leaves
// no thread of the timer service behind. Seen in a process of its own (this program started again on this test),
// whose exit is recorded after its teardown.
TEST(TimerService, TheTimerThreadEndsWithTheProcess) {
    if (std::getenv("TIMER_SERVICE_ENDS") != nullptr) {
        ZORP_RELTIMER_HANDLE t = ZORP_CreateRelTimerM(count, ZORP_TIMER_MODE_PERIODIC, __LINE__, __FILE__);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(ZORP_StartRelTimer(t, 10, nullptr), 0);
        ASSERT_TRUE(waitFired(2));
        return;
    }
    velkaro::testkit::TempDir dir;
    const std::string record = dir.file("threads.txt");
    std::vector<std::string> env = velkaro::testkit::threadRecordEnvironment(record);
    env.push_back("TIMER_SERVICE_ENDS=1");
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    velkaro::testkit::Child child(std::string(self, static_cast<size_t>(n)),
                                  {"--gtest_filter=TimerService.TheTimerThreadEndsWithTheProcess"}, env);
    const pid_t pid = child.pid();
    ASSERT_EQ(child.Wait(60000), 0);
    const auto threads = velkaro::testkit::readThreadRecord(record);
    ASSERT_TRUE(threads.has_value()) << "no record of the child's end";
    ASSERT_EQ(1u, threads->size()) << (threads->size() > 1 ? (*threads)[1] : std::string());
    EXPECT_EQ(0u, (*threads)[0].rfind(std::to_string(pid) + " ", 0)) << "the main thread: " << (*threads)[0];
}

TEST(TimerService, PeriodsRoundToTicks) {
    {
        std::lock_guard<std::mutex> g(g_orderLock);
        g_order.clear();
    }
    Trio trio{};
    trio.fifteen = ZORP_CreateRelTimerM(note, ZORP_TIMER_MODE_ONESHOT, __LINE__, __FILE__);
    trio.zero = ZORP_CreateRelTimerM(note, ZORP_TIMER_MODE_ONESHOT, __LINE__, __FILE__);
    trio.fourteen = ZORP_CreateRelTimerM(note, ZORP_TIMER_MODE_ONESHOT, __LINE__, __FILE__);
    ASSERT_NE(trio.fifteen, nullptr);
    ASSERT_NE(trio.zero, nullptr);
    ASSERT_NE(trio.fourteen, nullptr);
    ASSERT_EQ(ZORP_StartRelTimer_Simple(0, startTrio, &trio), 0);
    auto deadline = Clock::now() + 5s;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(g_orderLock);
            if (g_order.size() >= 3 || Clock::now() > deadline) {
                break;
            }
        }
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(ZORP_StopTimerTask(), 0);
    std::lock_guard<std::mutex> g(g_orderLock);
    EXPECT_EQ(g_order, (std::vector<std::string>{"0", "14", "15"}));
}

}  // namespace
