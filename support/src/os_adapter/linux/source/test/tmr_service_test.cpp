// The timer service started with a caller's thread attributes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelto_os_adapter.h"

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
