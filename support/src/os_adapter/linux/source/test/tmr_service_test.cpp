// The timer service started with a caller's thread attributes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

}  // namespace
