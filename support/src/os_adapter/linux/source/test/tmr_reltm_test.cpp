// The live timer service: relative timers on the timer thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelto_os_adapter.h"
#include "testkit/threads.h"
#include "tmr_internal.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Collects events from the timer thread; tests wait for a count with a deadline.
class Events {
public:
    void add(const std::string& e) {
        std::lock_guard<std::mutex> g(lock_);
        events_.push_back(e);
        times_.push_back(Clock::now());
        cv_.notify_all();
    }
    bool waitFor(size_t count, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock<std::mutex> g(lock_);
        return cv_.wait_for(g, limit, [&] { return events_.size() >= count; });
    }
    std::vector<std::string> list() {
        std::lock_guard<std::mutex> g(lock_);
        return events_;
    }
    std::vector<Clock::time_point> times() {
        std::lock_guard<std::mutex> g(lock_);
        return times_;
    }
    size_t size() {
        std::lock_guard<std::mutex> g(lock_);
        return events_.size();
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<std::string> events_;
    std::vector<Clock::time_point> times_;
};

Events* g_events = nullptr;

void record(void* arg) { g_events->add(static_cast<const char*>(arg)); }

std::mutex g_traceLock;
std::vector<std::string> g_traces;
void collectTrace(const char* text) {
    std::lock_guard<std::mutex> g(g_traceLock);
    g_traces.emplace_back(text);
}

class RelTimer : public ::testing::Test {
protected:
    void SetUp() override { g_events = &events; }
    void TearDown() override {
        ZORP_StopTimerTask();
        ZORP_TimerRegDebugTrace(nullptr);
        ZORP_TMRSetMaxReltmNum(ZORP_TIMER_MAX_NUM);
        g_events = nullptr;
    }
    ZORP_RELTIMER_HANDLE make(uint8_t mode = ZORP_TIMER_MODE_ONESHOT) {
        ZORP_RELTIMER_HANDLE t = ZORP_CreateRelTimerM(record, mode, __LINE__, __FILE__);
        EXPECT_NE(t, nullptr);
        return t;
    }
    Events events;
};

TEST_F(RelTimer, ServiceStartsOnceAndStops) {
    EXPECT_EQ(ZORP_StopTimerTask(), -1);  // nothing runs yet
    pthread_t first{}, second{};
    ASSERT_EQ(ZORP_StartTimerTask(&first, nullptr), 0);
    ASSERT_EQ(ZORP_StartTimerTask(&second, nullptr), 0);
    EXPECT_TRUE(pthread_equal(first, second));
    EXPECT_EQ(ZORP_StopTimerTask(), 0);
    EXPECT_EQ(ZORP_StopTimerTask(), -1);
}

TEST_F(RelTimer, SamePeriodFiresInStartOrder) {
    ZORP_RELTIMER_HANDLE a = make(), b = make(), c = make();
    ASSERT_EQ(ZORP_StartRelTimer(b, 30, (void*)"b"), 0);
    ASSERT_EQ(ZORP_StartRelTimer(a, 30, (void*)"a"), 0);
    ASSERT_EQ(ZORP_StartRelTimer(c, 30, (void*)"c"), 0);
    ASSERT_TRUE(events.waitFor(3));
    EXPECT_EQ(events.list(), (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(RelTimer, OneShotFiresOnceAndCanBeStartedAgain) {
    ZORP_RELTIMER_HANDLE t = make(ZORP_TIMER_MODE_ONESHOT);
    auto start = Clock::now();
    ASSERT_EQ(ZORP_StartRelTimer(t, 200, (void*)"once"), 0);
    ASSERT_TRUE(events.waitFor(1));
    // Ticks count from the timer thread's tick counter, which lags the clock by as much as the thread was held
    // up before it armed the timer (it catches the ticks up afterwards): allow for a loaded machine.
    EXPECT_GE(Clock::now() - start, 120ms);
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(events.size(), 1u);
    ASSERT_EQ(ZORP_StartRelTimer(t, 10, (void*)"again"), 0);
    ASSERT_TRUE(events.waitFor(2));
    EXPECT_EQ(events.list().back(), "again");
    EXPECT_EQ(ZORP_FreeRelTimer(t), 0);
    EXPECT_EQ(ZORP_FreeRelTimer(t), 22);
}

TEST_F(RelTimer, PeriodicOfHundredMsFiresAboutEveryHundredTen) {
    ZORP_RELTIMER_HANDLE t = make(ZORP_TIMER_MODE_PERIODIC);
    ASSERT_EQ(ZORP_StartRelTimer(t, 100, (void*)"tick"), 0);
    ASSERT_TRUE(events.waitFor(6));
    ASSERT_EQ(ZORP_StopRelTimer_Safe(t, nullptr, nullptr), 0);
    auto times = events.times();
    double mean = std::chrono::duration<double, std::milli>(times[5] - times[1]).count() / 4;
    EXPECT_GT(mean, 100.0);
    EXPECT_LT(mean, 160.0);
}

struct SelfStop {
    ZORP_RELTIMER_HANDLE timer;
    std::atomic<int> calls{0};
    int stopAt;
    bool freeInstead;
};

void selfStopping(void* arg) {
    auto* s = static_cast<SelfStop*>(arg);
    int n = ++s->calls;
    g_events->add("call");
    if (n == s->stopAt) {
        if (s->freeInstead) {
            EXPECT_EQ(ZORP_FreeRelTimer(s->timer), 0);
            EXPECT_EQ(ZORP_StartRelTimer(s->timer, 10, s), 22);  // invalid at once
        } else {
            EXPECT_EQ(ZORP_StopRelTimer_Safe(s->timer, nullptr, nullptr), 0);
        }
    }
}

TEST_F(RelTimer, PeriodicStoppedOrFreedFromItsOwnCallbackEndsAfterThatCall) {
    for (bool freeInstead : {false, true}) {
        SCOPED_TRACE(freeInstead ? "free" : "stop");
        Events local;
        g_events = &local;
        SelfStop s{};
        s.stopAt = 3;
        s.freeInstead = freeInstead;
        s.timer = ZORP_CreateRelTimerM(selfStopping, ZORP_TIMER_MODE_PERIODIC, __LINE__, __FILE__);
        ASSERT_NE(s.timer, nullptr);
        ASSERT_EQ(ZORP_StartRelTimer(s.timer, 20, &s), 0);
        ASSERT_TRUE(local.waitFor(3));
        std::this_thread::sleep_for(100ms);  // several more periods
        EXPECT_EQ(s.calls.load(), 3);
        if (!freeInstead) {
            EXPECT_EQ(ZORP_FreeRelTimer(s.timer), 0);
        }
        // Settle the free before the local events go away.
        ASSERT_EQ(ZORP_StopTimerTask(), 0);
        g_events = &events;
    }
}

TEST_F(RelTimer, CallbackRestartsItselfWithNewPeriod) {
    struct Restart {
        ZORP_RELTIMER_HANDLE t;
        std::atomic<int> n{0};
    };
    static Restart r;
    r.n = 0;
    r.t = ZORP_CreateRelTimerM(
        [](void* arg) {
            auto* rr = static_cast<Restart*>(arg);
            g_events->add("fire");
            if (++rr->n < 3) {
                ZORP_StartRelTimer(rr->t, 10, rr);
            }
        },
        ZORP_TIMER_MODE_ONESHOT, __LINE__, __FILE__);
    ASSERT_NE(r.t, nullptr);
    ASSERT_EQ(ZORP_StartRelTimer(r.t, 10, &r), 0);
    ASSERT_TRUE(events.waitFor(3));
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(r.n.load(), 3);
}

TEST_F(RelTimer, FreedAfterFiringWhenModeTwo) {
    ZORP_RELTIMER_HANDLE t = make(ZORP_TIMER_MODE_ONESHOT_FREE);
    ASSERT_EQ(ZORP_StartRelTimer(t, 10, (void*)"gone"), 0);
    ASSERT_TRUE(events.waitFor(1));
    // The slot is returned right after the callback: poll briefly.
    auto deadline = Clock::now() + 2s;
    int r = 0;
    while ((r = ZORP_StartRelTimer(t, 10, (void*)"again")) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(r, 22);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(events.size(), 1u);  // an "again" accepted before the free still refers to the freed record
}

TEST_F(RelTimer, SimpleTimerFiresOnceAndFreesItself) {
    EXPECT_EQ(ZORP_StartRelTimer_Simple(10, nullptr, nullptr), 22);
    ASSERT_EQ(ZORP_StartRelTimer_Simple(10, record, (void*)"simple"), 0);
    ASSERT_TRUE(events.waitFor(1));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(events.list(), (std::vector<std::string>{"simple"}));
}

TEST_F(RelTimer, InvalidHandlesAreRefused) {
    ZORP_RELTIMER_HANDLE t = make();
    int local = 0;
    const struct {
        const char* what;
        ZORP_RELTIMER_HANDLE handle;
    } cases[] = {
        {"null", nullptr},
        {"outside the table", &local},
        {"inside a slot", static_cast<char*>(t) + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZORP_StartRelTimer(c.handle, 10, nullptr), 22);
        EXPECT_EQ(ZORP_StopRelTimer_Safe(c.handle, nullptr, nullptr), 22);
        EXPECT_EQ(ZORP_FreeRelTimer(c.handle), 22);
    }
    ASSERT_EQ(ZORP_FreeRelTimer(t), 0);
    EXPECT_EQ(ZORP_StartRelTimer(t, 10, nullptr), 22);
    EXPECT_EQ(ZORP_StopRelTimer_Safe(t, nullptr, nullptr), 22);
    errno = 0;
    EXPECT_EQ(ZORP_CreateRelTimerM(nullptr, 0, __LINE__, __FILE__), nullptr);
    EXPECT_EQ(errno, 22);
}

TEST_F(RelTimer, StopRunsDoneCallbackAndReturnsArgument) {
    ZORP_RELTIMER_HANDLE t = make();
    ASSERT_EQ(ZORP_StartRelTimer(t, 5000, (void*)"never"), 0);
    void* arg = nullptr;
    // The start is carried out at the next pass; a sentinel started after it fires only once that has run.
    ASSERT_EQ(ZORP_StartRelTimer_Simple(0, record, (void*)"started"), 0);
    ASSERT_TRUE(events.waitFor(1));
    ASSERT_EQ(ZORP_StopRelTimer_SafeEx(t, record, (void*)"done", &arg), 0);
    EXPECT_STREQ(static_cast<const char*>(arg), "never");
    ASSERT_TRUE(events.waitFor(2));
    EXPECT_EQ(events.list(), (std::vector<std::string>{"started", "done"}));
    EXPECT_EQ(ZORP_FreeRelTimer(t), 0);
}

TEST_F(RelTimer, TwoThousandTimersAtMost) {
    std::vector<ZORP_RELTIMER_HANDLE> timers;
    for (int i = 0; i < ZORP_TIMER_MAX_NUM; ++i) {
        ZORP_RELTIMER_HANDLE t = ZORP_CreateRelTimerM(record, 1, __LINE__, __FILE__);
        ASSERT_NE(t, nullptr) << i;
        timers.push_back(t);
    }
    EXPECT_EQ(ZORP_CreateRelTimerM(record, 1, __LINE__, __FILE__), nullptr);
    EXPECT_EQ(ZORP_StartRelTimer_Simple(10, record, (void*)"x"), 12);
    ASSERT_EQ(ZORP_FreeRelTimer(timers[7]), 0);
    ZORP_RELTIMER_HANDLE again = ZORP_CreateRelTimerM(record, 1, __LINE__, __FILE__);
    EXPECT_NE(again, nullptr);  // in the only free slot, under a handle of its own
    EXPECT_NE(again, timers[7]);
    EXPECT_EQ(ZORP_CreateRelTimerM(record, 1, __LINE__, __FILE__), nullptr);
}

TEST_F(RelTimer, FreedSlotsJoinTheEndOfTheFreeList) {
    ZORP_TMRSetMaxReltmNum(4);
    ZORP_RELTIMER_HANDLE a = make(), b = make(), c = make();
    ASSERT_EQ(ZORP_FreeRelTimer(a), 0);
    ZORP_RELTIMER_HANDLE d = make(), e = make();  // the fourth slot, then a's
    for (ZORP_RELTIMER_HANDLE h : {d, e}) {
        EXPECT_NE(h, a);
        EXPECT_NE(h, b);
        EXPECT_NE(h, c);
    }
    EXPECT_NE(d, e);
    EXPECT_EQ(ZORP_CreateRelTimerM(record, 1, __LINE__, __FILE__), nullptr);
}

// A handle whose timer was freed names no later timer of its slot, nor, after a stop and a restart of the
// service, any timer of the new table.
TEST_F(RelTimer, StaleHandleNamesNoLaterTimer) {
    ZORP_TMRSetMaxReltmNum(2);
    ZORP_RELTIMER_HANDLE old = make();
    ASSERT_EQ(ZORP_FreeRelTimer(old), 0);
    ZORP_RELTIMER_HANDLE other = make(), reused = make();  // the second slot, then old's again
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(ZORP_StartRelTimer(old, 0, (void*)"stale"), 22);
    EXPECT_EQ(ZORP_StopRelTimer_Safe(old, nullptr, nullptr), 22);
    EXPECT_EQ(ZORP_FreeRelTimer(old), 22);
    ASSERT_EQ(ZORP_StartRelTimer(reused, 0, (void*)"reused"), 0);
    ASSERT_TRUE(events.waitFor(1));
    EXPECT_EQ(events.list(), (std::vector<std::string>{"reused"}));
    ASSERT_EQ(ZORP_StopTimerTask(), 0);
    ZORP_RELTIMER_HANDLE fresh = make(), second = make();
    ASSERT_NE(second, nullptr);
    for (ZORP_RELTIMER_HANDLE h : {old, other, reused}) {
        EXPECT_EQ(ZORP_StartRelTimer(h, 0, (void*)"stale"), 22);
        EXPECT_EQ(ZORP_FreeRelTimer(h), 22);
    }
    EXPECT_EQ(ZORP_FreeRelTimer(fresh), 0);
    EXPECT_EQ(ZORP_FreeRelTimer(second), 0);
}

// The table under both timer kinds: slots come back at the end of the free list, each time with a new generation,
// which a handle carries; generations go on over a teardown and a new setup.
TEST(TimerSlots, HandlesCarryTheSlotAndItsGeneration) {
    kelto_os::timer::SlotTable<int> table;
    ASSERT_EQ(table.setup(4), 0);
    int items[6] = {};
    auto* a = table.take(&items[0]);
    table.take(&items[1]);
    table.take(&items[2]);
    void* ha = table.handleOf(a);
    EXPECT_NE(ha, nullptr);
    EXPECT_EQ(table.find(ha), a);
    table.returnSlot(a);
    EXPECT_EQ(table.find(ha), nullptr);
    EXPECT_EQ(table.indexOf(table.take(&items[3])), 3u);
    auto* e = table.take(&items[4]);
    EXPECT_EQ(e, a);  // a's slot, from the end of the list
    EXPECT_EQ(table.find(ha), nullptr);
    void* he = table.handleOf(e);
    EXPECT_NE(he, ha);
    EXPECT_EQ(table.find(he), e);
    EXPECT_EQ(table.find(static_cast<char*>(he) + 1), nullptr);
    table.teardown();
    ASSERT_EQ(table.setup(4), 0);
    auto* f = table.take(&items[5]);
    EXPECT_EQ(table.indexOf(f), 0u);
    EXPECT_EQ(table.find(he), nullptr);
    EXPECT_EQ(table.find(table.handleOf(f)), f);
    table.teardown();
}

TEST_F(RelTimer, TableSizeIsFixedOnceStarted) {
    ZORP_TMRSetMaxReltmNum(3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(ZORP_CreateRelTimerM(record, 1, __LINE__, __FILE__), nullptr);
    }
    EXPECT_EQ(ZORP_CreateRelTimerM(record, 1, __LINE__, __FILE__), nullptr);
    ZORP_TMRSetMaxReltmNum(10);  // ignored: the service runs
    EXPECT_EQ(ZORP_CreateRelTimerM(record, 1, __LINE__, __FILE__), nullptr);
    ASSERT_EQ(ZORP_StopTimerTask(), 0);
    ZORP_TMRSetMaxReltmNum(10);  // taken: the service stopped
    for (int i = 0; i < 10; ++i) {
        EXPECT_NE(ZORP_CreateRelTimerM(record, 1, __LINE__, __FILE__), nullptr) << i;
    }
}

TEST_F(RelTimer, SlowCallbackIsReported) {
    {
        std::lock_guard<std::mutex> g(g_traceLock);
        g_traces.clear();
    }
    ZORP_TimerRegDebugTrace(collectTrace);
    ZORP_RELTIMER_HANDLE t = ZORP_CreateRelTimerM(
        [](void*) {
            std::this_thread::sleep_for(150ms);
            g_events->add("slow");
        },
        ZORP_TIMER_MODE_ONESHOT, 4242, "creator.c");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(ZORP_StartRelTimer(t, 0, nullptr), 0);
    ASSERT_TRUE(events.waitFor(1));
    auto deadline = Clock::now() + 2s;
    std::string found;
    while (found.empty() && Clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> g(g_traceLock);
            for (const auto& s : g_traces) {
                if (s.find("too long") != std::string::npos) {
                    found = s;
                }
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    const std::string prefix = "warning: timer_timeout_proc execution time is too long! timer[creator.c:4242] takes time ";
    ASSERT_EQ(found.rfind(prefix, 0), 0u) << found;
    // About the 150 ms slept; more on a loaded machine.
    EXPECT_GT(std::stoi(found.substr(prefix.size())), 100) << found;
    EXPECT_EQ(found.back(), '\n');
}

TEST_F(RelTimer, InitialisationIsTraced) {
    {
        std::lock_guard<std::mutex> g(g_traceLock);
        g_traces.clear();
    }
    ZORP_TimerRegDebugTrace(collectTrace);
    ASSERT_EQ(ZORP_StartTimerTask(nullptr, nullptr), 0);
    std::lock_guard<std::mutex> g(g_traceLock);
    EXPECT_EQ(g_traces, (std::vector<std::string>{"Timer initialize success.\n"}));
}

TEST_F(RelTimer, StopTaskWithArmedTimersThenRestart) {
    ZORP_RELTIMER_HANDLE p = make(ZORP_TIMER_MODE_PERIODIC);
    ZORP_RELTIMER_HANDLE o = make(ZORP_TIMER_MODE_ONESHOT);
    ZORP_RELTIMER_HANDLE f = make(ZORP_TIMER_MODE_ONESHOT);
    ASSERT_EQ(ZORP_StartRelTimer(p, 10, (void*)"p"), 0);
    ASSERT_EQ(ZORP_StartRelTimer(o, 300, (void*)"o"), 0);
    ASSERT_EQ(ZORP_StartRelTimer(f, 15000, (void*)"f"), 0);
    ASSERT_TRUE(events.waitFor(2));
    ASSERT_EQ(ZORP_StopTimerTask(), 0);
    size_t seen = events.size();
    EXPECT_EQ(ZORP_StartRelTimer(p, 10, nullptr), 22);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(events.size(), seen);
    ZORP_RELTIMER_HANDLE again = make(ZORP_TIMER_MODE_ONESHOT);
    ASSERT_EQ(ZORP_StartRelTimer(again, 10, (void*)"fresh"), 0);
    ASSERT_TRUE(events.waitFor(seen + 1));
    EXPECT_EQ(events.list().back(), "fresh");
}

TEST_F(RelTimer, StopTaskFromTheTimerThreadIsRefused) {
    static std::atomic<int> result{1};
    ASSERT_EQ(ZORP_StartRelTimer_Simple(
                  0,
                  [](void*) {
                      result = ZORP_StopTimerTask();
                      g_events->add("tried");
                  },
                  nullptr),
              0);
    ASSERT_TRUE(events.waitFor(1));
    EXPECT_EQ(result.load(), -1);
}

// Other threads start, stop and free timers while they fire; nothing may be lost or touched after release.
TEST_F(RelTimer, ConcurrentRequestsFromManyThreads) {
    // Churned timers are created, started, sometimes stopped and freed at once: each call answers as documented.
    // Kept timers fire once and free themselves: every one of them fires, exactly once.
    static std::atomic<int> churned{0};
    static std::atomic<int> kept{0};
    churned = 0;
    kept = 0;
    auto countChurned = [](void*) { ++churned; };
    auto countKept = [](void*) { ++kept; };
    constexpr int kWorkers = 6;
    constexpr int kRounds = 150;
    constexpr int kKeptEvery = 10;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([countChurned, countKept, w] {
            for (int i = 0; i < kRounds; ++i) {
                ZORP_RELTIMER_HANDLE t =
                    ZORP_CreateRelTimerM(countChurned, static_cast<uint8_t>(i % 3), __LINE__, __FILE__);
                ASSERT_NE(t, nullptr);
                EXPECT_EQ(ZORP_StartRelTimer(t, static_cast<uint32_t>((i * 7 + w) % 40), nullptr), 0);
                if (i % 4 == 0) {
                    // A self-freeing timer of 0 ms may have fired and gone already.
                    const int r = ZORP_StopRelTimer_Safe(t, nullptr, nullptr);
                    EXPECT_TRUE(r == 0 || r == 22) << r;
                }
                if (i % 5 == 0) {
                    std::this_thread::sleep_for(1ms);
                }
                const int r = ZORP_FreeRelTimer(t);
                EXPECT_TRUE(r == 0 || (r == 22 && i % 3 == ZORP_TIMER_MODE_ONESHOT_FREE)) << r << " mode " << i % 3;
                if (i % kKeptEvery == 0) {
                    EXPECT_EQ(ZORP_StartRelTimer_Simple(static_cast<uint32_t>((i + w) % 40), countKept, nullptr), 0);
                }
            }
        });
    }
    for (auto& th : workers) {
        th.join();
    }
    constexpr int kKept = kWorkers * (kRounds / kKeptEvery);
    const auto deadline = Clock::now() + 5s;
    while (kept.load() < kKept && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(kept.load(), kKept);
    EXPECT_EQ(ZORP_StopTimerTask(), 0);
    const int after = churned.load() + kept.load();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(churned.load() + kept.load(), after) << "no callback after the service stopped";
    EXPECT_EQ(kept.load(), kKept);
}

// A whole revolution of the wheel: the far list, live.
TEST_F(RelTimer, TenSecondTimerUsesTheFarList) {
    ZORP_RELTIMER_HANDLE far = make(ZORP_TIMER_MODE_ONESHOT);
    ZORP_RELTIMER_HANDLE nearer = make(ZORP_TIMER_MODE_ONESHOT);
    auto start = Clock::now();
    ASSERT_EQ(ZORP_StartRelTimer(far, 10240, (void*)"far"), 0);
    ASSERT_EQ(ZORP_StartRelTimer(nearer, 10000, (void*)"near"), 0);
    ASSERT_TRUE(events.waitFor(2, 15000ms));
    auto took = Clock::now() - start;
    EXPECT_EQ(events.list(), (std::vector<std::string>{"near", "far"}));
    EXPECT_GE(took, 10100ms);  // less the lag of the tick counter at arming (see the one-shot test)
    EXPECT_LT(took, 12500ms);
}

// With nothing due for a while the thread sleeps through the empty ticks: an idle process costs no processor
// time. Waking on the 10 ms grid, it would wake some sixty times before the timer is due.
TEST_F(RelTimer, AnIdleThreadSleepsThroughTheTicksWithNothingDue) {
    ZORP_RELTIMER_HANDLE marker = make(), due = make();
    ASSERT_EQ(ZORP_StartRelTimer(marker, 0, (void*)"marker"), 0);
    ASSERT_TRUE(events.waitFor(1));
    const pid_t timerThread = velkaro::testkit::threadNamed("kelto_timer");
    ASSERT_NE(timerThread, 0);
    const long before = velkaro::testkit::voluntarySwitches(timerThread);
    ASSERT_GE(before, 0);
    const auto start = Clock::now();
    ASSERT_EQ(ZORP_StartRelTimer(due, 600, (void*)"due"), 0);
    ASSERT_TRUE(events.waitFor(2));
    EXPECT_GE(Clock::now() - start, 590ms);  // never early
    // The request, the due tick, and the odd wake-up of a loaded machine.
    EXPECT_LE(velkaro::testkit::voluntarySwitches(timerThread) - before, 10);
}

// A request that ends the idle sleep counts from the tick it met, not from the tick the thread fell asleep in.
TEST_F(RelTimer, ARequestMadeWhileTheThreadIdlesCountsFromItsOwnTick) {
    ZORP_RELTIMER_HANDLE later = make(), marker = make(), request = make();
    ASSERT_EQ(ZORP_StartRelTimer(later, 5000, (void*)"later"), 0);
    ASSERT_EQ(ZORP_StartRelTimer(marker, 0, (void*)"marker"), 0);
    ASSERT_TRUE(events.waitFor(1));
    // Time passes with nothing due, so that the thread has slept through ticks when the request reaches it.
    std::this_thread::sleep_for(300ms);
    const auto start = Clock::now();
    ASSERT_EQ(ZORP_StartRelTimer(request, 100, (void*)"request"), 0);
    ASSERT_TRUE(events.waitFor(2));
    EXPECT_GE(Clock::now() - start, 90ms);
    EXPECT_EQ(events.list(), (std::vector<std::string>{"marker", "request"}));
}

}  // namespace

namespace {

// Most programs never stop the service: exiting with the timer thread busy must be clean.
TEST(RelTimerExit, ProcessExitsWhileTimersRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ZORP_RELTIMER_HANDLE t = ZORP_CreateRelTimerM([](void*) {}, ZORP_TIMER_MODE_PERIODIC, __LINE__, __FILE__);
            ZORP_StartRelTimer(t, 0, nullptr);
            std::thread spam([t] {
                for (;;) {
                    ZORP_StartRelTimer(t, 0, nullptr);
                }
            });
            spam.detach();
            std::this_thread::sleep_for(50ms);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
