// Absolute timers, their pattern checks, timer groups, clocks and shared memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelto_os_adapter.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Runs absolute timers, timer groups, clock calls and shared memory against the real clock and the
// timer service. Callbacks record what fired in lock-protected lists, and the tests wait on those
// lists with a time limit, then check count, order and content. The timer fixtures stop the
// service after each test, so no timer reaches the next one. The helper here builds time patterns
// in which, unlike in the usual struct tm, the year is written in full, months start at 1 and -1
// matches any value.
struct tm pattern(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year;
    t.tm_mon = month;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// A field is valid if it is -1 or in its range, and the upper limit of the day depends on month
// and year. 2000 is a leap year and 2100 isn't, so the century rule is covered as well.
TEST(AbsPattern, ValidityTable) {
    struct Case {
        const char* what;
        struct tm t;
        int valid;
    };
    const Case cases[] = {
        {"all wildcards", pattern(-1, -1, -1, -1, -1, -1), 1},
        {"plain date", pattern(2024, 5, 17, 13, 45, 59), 1},
        {"year 1969", pattern(1969, 1, 1, 0, 0, 0), 0},
        {"year 1970", pattern(1970, 1, 1, 0, 0, 0), 1},
        {"month 13", pattern(2024, 13, 1, 0, 0, 0), 0},
        {"month 0", pattern(2024, 0, 1, 0, 0, 0), 0},
        {"hour 24", pattern(-1, -1, -1, 24, 0, 0), 0},
        {"minute 60", pattern(-1, -1, -1, 0, 60, 0), 0},
        {"second 60", pattern(-1, -1, -1, 0, 0, 60), 0},
        {"hour -2", pattern(-1, -1, -1, -2, 0, 0), 0},
        {"day 0", pattern(2024, 1, 0, 0, 0, 0), 0},
        {"29 Feb 2019", pattern(2019, 2, 29, 0, 0, 0), 0},
        {"29 Feb 2020", pattern(2020, 2, 29, 0, 0, 0), 1},
        {"29 Feb 1900-less wildcard year", pattern(-1, 2, 29, 0, 0, 0), 1},
        {"29 Feb 2100", pattern(2100, 2, 29, 0, 0, 0), 0},
        {"29 Feb 2000", pattern(2000, 2, 29, 0, 0, 0), 1},
        {"31 Apr", pattern(2024, 4, 31, 0, 0, 0), 0},
        {"31 with wildcard month", pattern(2024, -1, 31, 0, 0, 0), 1},
        {"32 with wildcard month", pattern(2024, -1, 32, 0, 0, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(YOX_IsSysTimeValid(&c.t), c.valid);
    }
    EXPECT_EQ(YOX_IsSysTimeValid(nullptr), 0);
    EXPECT_EQ(Max_date(2023, 2), 28);
    EXPECT_EQ(Max_date(2024, 2), 29);
    // Unknown parts give the largest possible day: February without a year has 29 days, a month of
    // -1 has 31. A pattern is thus refused only if no date could match it.
    EXPECT_EQ(Max_date(-1, 2), 29);
    EXPECT_EQ(Max_date(2023, 11), 30);
    EXPECT_EQ(Max_date(2023, 12), 31);
    EXPECT_EQ(Max_date(2023, -1), 31);
}

// Collects the labels of fired timers. The lock guards both vectors, which grow together, so an
// index means the same event in each.
struct Events {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> list;
    std::vector<int> seconds;  // local second at each event

    // The clock is read before the lock is taken, so waiting for the lock doesn't shift the
    // recorded second.
    void add(const std::string& e) {
        time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        std::lock_guard<std::mutex> g(lock);
        list.push_back(e);
        seconds.push_back(local.tm_sec);
        cv.notify_all();
    }
    // Returns true at once if n events are already there, and false if the limit passes first. The
    // condition is checked again after each wake-up, so a spurious one does no harm.
    bool waitFor(size_t n, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, limit, [&] { return list.size() >= n; });
    }
    // Takes the lock itself, so it must not be called while the caller holds it: std::mutex can't
    // be locked twice by one thread.
    size_t size() {
        std::lock_guard<std::mutex> g(lock);
        return list.size();
    }
};

// The timer callback gets a single pointer, which the tests use for the label. The recorder is
// therefore reached through this global.
Events* g_events = nullptr;
void record(void* arg) { g_events->add(static_cast<const char*>(arg)); }

class AbsTimer : public ::testing::Test {
protected:
    void SetUp() override { g_events = &events; }
    void TearDown() override {
        // The service has to stop before the pointer is cleared, since record dereferences
        // g_events without a check. The stop also disposes of timers that a test didn't free.
        ZORP_StopTimerTask();
        g_events = nullptr;
    }
    Events events;
};

// 22 is EINVAL on Linux. The calls return it directly, while creation returns a null handle and
// puts it in errno.
TEST_F(AbsTimer, StartRefusesBadPatternsAndHandles) {
    ZORP_ABSTIMER_HANDLE t = ZORP_CreateAbsTimerM(record, ZORP_TIMER_MODE_ONESHOT);
    ASSERT_NE(t, nullptr);
    // All rows use the same valid handle, so a 22 comes from the pattern alone. 29 Feb 2020 is
    // accepted although it lies in the past: a start checks whether the date can exist, not
    // whether it is still to come.
    const struct {
        const char* what;
        struct tm p;
        int result;
    } cases[] = {
        {"month 13", pattern(-1, 13, -1, -1, -1, -1), 22},    {"hour 24", pattern(-1, -1, -1, 24, -1, -1), 22},
        {"year 1969", pattern(1969, -1, -1, -1, -1, -1), 22}, {"29 Feb 2019", pattern(2019, 2, 29, -1, -1, -1), 22},
        {"29 Feb 2020", pattern(2020, 2, 29, -1, -1, -1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZORP_StartAbsTimer(t, &c.p, nullptr), c.result);
    }
    struct tm any = pattern(-1, -1, -1, -1, -1, -1);
    int local = 0;
    EXPECT_EQ(ZORP_StartAbsTimer(nullptr, &any, nullptr), 22);
    // The address of a local variable is a non-null handle that no create call returned. It has to
    // be refused, not used as a timer.
    EXPECT_EQ(ZORP_StartAbsTimer(&local, &any, nullptr), 22);
    EXPECT_EQ(ZORP_StartAbsTimer(t, nullptr, nullptr), 22);
    void* arg = nullptr;
    // The handle is valid here, so the refusal comes from the null pointers.
    EXPECT_EQ(ZORP_StopAbsTimer_SafeEx(t, nullptr, nullptr, nullptr), 22);
    EXPECT_EQ(ZORP_StopAbsTimer_Safe(nullptr, nullptr, nullptr), 22);
    EXPECT_EQ(ZORP_StopAbsTimer_SafeEx(&local, nullptr, nullptr, &arg), 22);
    EXPECT_EQ(ZORP_FreeAbsTimer(&local), 22);
    EXPECT_EQ(ZORP_FreeAbsTimer(t), 0);
    // Once freed, a handle is refused by a second free and by a start alike.
    EXPECT_EQ(ZORP_FreeAbsTimer(t), 22);
    EXPECT_EQ(ZORP_StartAbsTimer(t, &any, nullptr), 22);
    // Cleared first, so that the 22 below must come from the create call.
    errno = 0;
    EXPECT_EQ(ZORP_CreateAbsTimerM(nullptr, 0), nullptr);
    EXPECT_EQ(errno, 22);
}

// After a stop and a restart of the service a handle of the first run names no timer of the new table.
TEST_F(AbsTimer, HandleOfAnEarlierRunIsRefused) {
    ZORP_ABSTIMER_HANDLE old = ZORP_CreateAbsTimerM(record, ZORP_TIMER_MODE_ONESHOT);
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(ZORP_StopTimerTask(), 0);
    ZORP_ABSTIMER_HANDLE fresh = ZORP_CreateAbsTimerM(record, ZORP_TIMER_MODE_ONESHOT);
    ASSERT_NE(fresh, nullptr);
    // If the two were equal, the old handle would start or free the new timer.
    EXPECT_NE(fresh, old);
    struct tm any = pattern(-1, -1, -1, -1, -1, -1);
    EXPECT_EQ(ZORP_StartAbsTimer(old, &any, nullptr), 22);
    EXPECT_EQ(ZORP_FreeAbsTimer(old), 22);
    EXPECT_EQ(ZORP_FreeAbsTimer(fresh), 0);
}

TEST_F(AbsTimer, OneShotWildcardFiresOnce) {
    ZORP_ABSTIMER_HANDLE t = ZORP_CreateAbsTimerM(record, ZORP_TIMER_MODE_ONESHOT);
    ASSERT_NE(t, nullptr);
    struct tm any = pattern(-1, -1, -1, -1, -1, -1);
    ASSERT_EQ(ZORP_StartAbsTimer(t, &any, (void*)"once"), 0);
    ASSERT_TRUE(events.waitFor(1, 3000ms));
    // Timers are checked about once a second, so 1300 ms covers at least one more check. A timer
    // that was still armed would add a second event, because every second matches.
    std::this_thread::sleep_for(1300ms);
    EXPECT_EQ(events.size(), 1u);
    // It can be started again.
    ASSERT_EQ(ZORP_StartAbsTimer(t, &any, (void*)"again"), 0);
    ASSERT_TRUE(events.waitFor(2, 3000ms));
}

TEST_F(AbsTimer, PeriodicMatchesEverySecondOfThePattern) {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // Two seconds ahead leaves time to create and start both timers first. The remainder handles
    // the change of minute: 59 + 2 gives second 1.
    int target = (local.tm_sec + 2) % 60;
    ZORP_ABSTIMER_HANDLE every = ZORP_CreateAbsTimerM(record, ZORP_TIMER_MODE_PERIODIC);
    ZORP_ABSTIMER_HANDLE atSecond = ZORP_CreateAbsTimerM(record, ZORP_TIMER_MODE_PERIODIC);
    ASSERT_NE(every, nullptr);
    ASSERT_NE(atSecond, nullptr);
    struct tm any = pattern(-1, -1, -1, -1, -1, -1);
    struct tm onlySecond = pattern(-1, -1, -1, -1, -1, target);
    ASSERT_EQ(ZORP_StartAbsTimer(every, &any, (void*)"every"), 0);
    ASSERT_EQ(ZORP_StartAbsTimer(atSecond, &onlySecond, (void*)"second"), 0);
    auto deadline = Clock::now() + 6s;
    bool sawSecond = false;
    int everyCount = 0;
    while ((!sawSecond || everyCount < 2) && Clock::now() < deadline) {
        // Waits for one event more than there are now, at most 500 ms, so the deadline is looked
        // at regularly. It comes before the lock is taken, as size and waitFor both lock it
        // themselves.
        events.waitFor(events.size() + 1, 500ms);
        std::lock_guard<std::mutex> g(events.lock);
        // The whole list is scanned again in each round, so the count has to restart at zero.
        everyCount = 0;
        for (size_t i = 0; i < events.list.size(); ++i) {
            everyCount += events.list[i] == "every";
            if (events.list[i] == "second") {
                sawSecond = true;
                // Checked about once a second: it fires within a second of its match.
                EXPECT_LE((events.seconds[i] - target + 60) % 60, 2);
            }
        }
    }
    EXPECT_TRUE(sawSecond);
    EXPECT_GE(everyCount, 2);
}

// Blocks the service with a relative timer whose callback sleeps 2.5 seconds, and starts a
// one-shot meanwhile. When the service catches up on the missed seconds, several of them match,
// yet the one-shot may fire for the first only, while the periodic timer fires for each.
TEST_F(AbsTimer, StalledThreadFiresOneShotOnlyOnce) {
    ZORP_ABSTIMER_HANDLE every = ZORP_CreateAbsTimerM(record, ZORP_TIMER_MODE_PERIODIC);
    ZORP_ABSTIMER_HANDLE once = ZORP_CreateAbsTimerM(record, ZORP_TIMER_MODE_ONESHOT_FREE);
    ASSERT_NE(every, nullptr);
    ASSERT_NE(once, nullptr);
    struct tm any = pattern(-1, -1, -1, -1, -1, -1);
    ASSERT_EQ(ZORP_StartAbsTimer(every, &any, (void*)"every"), 0);
    ASSERT_TRUE(events.waitFor(1, 3000ms));  // the absolute timers have had a pass

    // Static, so that the lambda can use it without a capture; only a lambda without captures
    // converts to a plain function pointer. It keeps its value between runs of the test and is
    // therefore reset below.
    static std::atomic<bool> stalling{false};
    stalling = false;
    ASSERT_EQ(ZORP_StartRelTimer_Simple(
                  0,
                  [](void*) {
                      stalling = true;
                      std::this_thread::sleep_for(2500ms);
                      stalling = false;
                  },
                  nullptr),
              0);
    // Waiting until the callback has begun makes sure that the one-shot is started within the
    // stall.
    while (!stalling) {
        std::this_thread::sleep_for(1ms);
    }
    size_t before = events.size();
    ASSERT_EQ(ZORP_StartAbsTimer(once, &any, (void*)"once"), 0);
    while (stalling) {
        std::this_thread::sleep_for(5ms);
    }
    // Three more events are one "once" and at least two "every": a window of 2.5 seconds holds at
    // least two changes of second.
    ASSERT_TRUE(events.waitFor(before + 3, 2000ms));
    std::this_thread::sleep_for(50ms);
    // Stopped before the lock is taken, because record needs the same lock to add its event.
    ASSERT_EQ(ZORP_StopTimerTask(), 0);
    std::lock_guard<std::mutex> g(events.lock);
    int onceCount = 0, everyCount = 0;
    // Begins at the count taken during the stall, so events from before it don't matter.
    for (size_t i = before; i < events.list.size(); ++i) {
        onceCount += events.list[i] == "once";
        everyCount += events.list[i] == "every";
    }
    EXPECT_EQ(onceCount, 1);
    EXPECT_GE(everyCount, 2);  // every second of the stalled window matches
}

TEST_F(AbsTimer, ModeTwoFreesItselfAndStopReportsDone) {
    ZORP_ABSTIMER_HANDLE gone = ZORP_CreateAbsTimerM(record, ZORP_TIMER_MODE_ONESHOT_FREE);
    ZORP_ABSTIMER_HANDLE kept = ZORP_CreateAbsTimerM(record, ZORP_TIMER_MODE_PERIODIC);
    struct tm any = pattern(-1, -1, -1, -1, -1, -1);
    // A valid pattern in the past: the start succeeds but no second ever matches, so the timer
    // stays armed until it is stopped.
    struct tm never = pattern(1999, 1, 1, 0, 0, 0);
    ASSERT_EQ(ZORP_StartAbsTimer(gone, &any, (void*)"gone"), 0);
    ASSERT_EQ(ZORP_StartAbsTimer(kept, &never, (void*)"kept"), 0);
    ASSERT_TRUE(events.waitFor(1, 3000ms));
    auto deadline = Clock::now() + 2s;
    int r = 0;
    while ((r = ZORP_FreeAbsTimer(gone)) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(r, 22);
    void* arg = nullptr;
    std::this_thread::sleep_for(30ms);  // the start has been carried out
    // The stop hands back the argument given at the start, here "kept", and has record called with
    // "done" as a report that the timer is stopped. The label "kept" itself must not appear among
    // the events.
    ASSERT_EQ(ZORP_StopAbsTimer_SafeEx(kept, record, (void*)"done", &arg), 0);
    EXPECT_STREQ(static_cast<const char*>(arg), "kept");
    ASSERT_TRUE(events.waitFor(2, 2000ms));
    std::lock_guard<std::mutex> g(events.lock);
    EXPECT_EQ(events.list, (std::vector<std::string>{"gone", "done"}));
}

// The pattern matches every second and the wait is longer than one check, so without the free at
// least one event would be there.
TEST_F(AbsTimer, FreedTimerNeverFires) {
    ZORP_ABSTIMER_HANDLE t = ZORP_CreateAbsTimerM(record, ZORP_TIMER_MODE_PERIODIC);
    struct tm any = pattern(-1, -1, -1, -1, -1, -1);
    ASSERT_EQ(ZORP_StartAbsTimer(t, &any, (void*)"x"), 0);
    ASSERT_EQ(ZORP_FreeAbsTimer(t), 0);
    std::this_thread::sleep_for(1300ms);
    EXPECT_EQ(events.size(), 0u);
}

// ---- Timer groups ----

std::mutex g_groupLock;
// Pairs of item index and user value, in the order of the calls. Access needs g_groupLock, as the
// callbacks come from the timer service while the test reads.
std::vector<std::pair<uint32_t, uintptr_t>> g_groupCalls;
void groupCallback(uint32_t index, uintptr_t value) {
    std::lock_guard<std::mutex> g(g_groupLock);
    g_groupCalls.emplace_back(index, value);
}
size_t groupCallCount() {
    std::lock_guard<std::mutex> g(g_groupLock);
    return g_groupCalls.size();
}

// The call list is global and outlives a test, so it is emptied before each one. Stopping the
// service doesn't release a group; each test frees its own.
class TimerGroup : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> g(g_groupLock);
        g_groupCalls.clear();
    }
    void TearDown() override { ZORP_StopTimerTask(); }
};

// Each misuse has its own code. A stop tells a null group from an invalid one, while a start
// reports BAD_GROUP for both.
TEST_F(TimerGroup, ArgumentCodes) {
    ZORP_TIMER_GRP_S* group = nullptr;
    EXPECT_EQ(ZORP_InitReltimerGrp(nullptr, 2, groupCallback), ZORP_TMRGRP_INIT_NULL_OUT);
    EXPECT_EQ(ZORP_InitReltimerGrp(&group, ZORP_TIMER_MAX_NUM + 1, groupCallback), ZORP_TMRGRP_INIT_TOO_MANY);
    EXPECT_EQ(ZORP_InitReltimerGrp(&group, 2, nullptr), ZORP_TMRGRP_INIT_NULL_CALLBACK);
    ASSERT_EQ(ZORP_InitReltimerGrp(&group, 2, groupCallback), 0u);
    ASSERT_NE(group, nullptr);

    EXPECT_EQ(ZORP_StartRelTimerofGrp(nullptr, 0, 10, 0, 0), ZORP_TMRGRP_START_BAD_GROUP);
    // A group of two has the indexes 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(ZORP_StartRelTimerofGrp(group, 2, 10, 0, 0), ZORP_TMRGRP_START_BAD_INDEX);
    EXPECT_EQ(ZORP_StartRelTimerofGrp(group, 0, 10, 0, 2), ZORP_TMRGRP_START_BAD_FLAG);
    EXPECT_EQ(ZORP_StopRelTimerofGrp(nullptr, 0), ZORP_TMRGRP_STOP_NULL_GROUP);
    EXPECT_EQ(ZORP_StopRelTimerofGrp(group, 5), ZORP_TMRGRP_STOP_BAD_INDEX);
    EXPECT_EQ(ZORP_StopRelTimerofGrp(group, 1), ZORP_TMRGRP_STOP_NOT_RUNNING);
    EXPECT_EQ(ZORP_FreeRelTimerGrp(nullptr), ZORP_TMRGRP_FREE_NULL_GROUP);

    // With valid at 0 the group counts as unusable and even the free refuses it. The field has to
    // be set back to 1, or the last free couldn't release the group.
    group->valid = 0;
    EXPECT_EQ(ZORP_StartRelTimerofGrp(group, 0, 10, 0, 0), ZORP_TMRGRP_START_BAD_GROUP);
    EXPECT_EQ(ZORP_StopRelTimerofGrp(group, 0), ZORP_TMRGRP_STOP_BAD_GROUP);
    EXPECT_EQ(ZORP_FreeRelTimerGrp(group), ZORP_TMRGRP_FREE_BAD_GROUP);
    group->valid = 1;
    EXPECT_EQ(ZORP_FreeRelTimerGrp(group), 0u);

    ZORP_TimeoutFuncOfGrp(nullptr);  // nothing happens
}

// Stopping the timer service takes the items' timers with it: the group can still be freed, a stop finds the
// item not running, and a start really starts a timer again.
TEST_F(TimerGroup, AfterTheServiceStopped) {
    ZORP_TIMER_GRP_S* group = nullptr;
    ASSERT_EQ(ZORP_InitReltimerGrp(&group, 3, groupCallback), 0u);
    ASSERT_EQ(ZORP_StartRelTimerofGrp(group, 0, 20, 1, 1), 0u);
    ASSERT_EQ(ZORP_StartRelTimerofGrp(group, 1, 20, 2, 1), 0u);
    ASSERT_EQ(ZORP_StartRelTimerofGrp(group, 2, 20, 3, 1), 0u);
    ASSERT_EQ(ZORP_StopTimerTask(), 0);

    EXPECT_EQ(ZORP_StopRelTimerofGrp(group, 1), ZORP_TMRGRP_STOP_NOT_RUNNING);
    EXPECT_EQ(group->items[1].running, 0u);
    {
        // Removes calls made before the service stopped, so the count below covers only the
        // restarted item.
        std::lock_guard<std::mutex> g(g_groupLock);
        g_groupCalls.clear();
    }
    // Item 0 was running when the service stopped and nobody stopped it since. The start must
    // notice that its timer is gone; treating the item as already running would return 0 without
    // any call ever coming.
    ASSERT_EQ(ZORP_StartRelTimerofGrp(group, 0, 20, 0xF00D, 1), 0u);
    EXPECT_EQ(group->items[0].running, 1u);
    auto deadline = Clock::now() + 3s;
    while (groupCallCount() < 2 && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GE(groupCallCount(), 2u) << "the restarted item fires";
    EXPECT_EQ(ZORP_FreeRelTimerGrp(group), 0u);
}

// Nothing touches the item between the service stop and the free, so the free itself has to cope
// with an item whose timer no longer exists.
TEST_F(TimerGroup, GroupFreedAfterTheServiceStopped) {
    ZORP_TIMER_GRP_S* group = nullptr;
    ASSERT_EQ(ZORP_InitReltimerGrp(&group, 2, groupCallback), 0u);
    ASSERT_EQ(ZORP_StartRelTimerofGrp(group, 1, 50, 0, 0), 0u);
    ASSERT_EQ(ZORP_StopTimerTask(), 0);
    EXPECT_EQ(ZORP_FreeRelTimerGrp(group), 0u);
}

TEST_F(TimerGroup, ItemsRunPeriodicallyUntilStopped) {
    ZORP_TIMER_GRP_S* group = nullptr;
    ASSERT_EQ(ZORP_InitReltimerGrp(&group, 3, groupCallback), 0u);
    ASSERT_EQ(ZORP_StartRelTimerofGrp(group, 2, 20, 0xBEEF, 1), 0u);
    EXPECT_EQ(group->items[2].running, 1u);
    // Already running: nothing changes.
    ASSERT_EQ(ZORP_StartRelTimerofGrp(group, 2, 500, 0xCAFE, 0), 0u);
    EXPECT_EQ(group->items[2].periodMs, 20u);
    EXPECT_EQ(group->items[2].userValue, 0xBEEFu);

    auto deadline = Clock::now() + 3s;
    while (groupCallCount() < 3 && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(groupCallCount(), 3u);
    ASSERT_EQ(ZORP_StopRelTimerofGrp(group, 2), 0u);
    EXPECT_EQ(group->items[2].running, 0u);
    std::this_thread::sleep_for(30ms);  // a call already due may still land
    size_t after = groupCallCount();
    // Five periods of 20 ms, enough for a timer that was still running to show itself.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(groupCallCount(), after);
    {
        std::lock_guard<std::mutex> g(g_groupLock);
        // A value of 0xCAFE here would mean that the second start had taken effect after all.
        for (const auto& c : g_groupCalls) {
            EXPECT_EQ(c.first, 2u);
            EXPECT_EQ(c.second, 0xBEEFu);
        }
    }
    EXPECT_EQ(ZORP_StopRelTimerofGrp(group, 2), ZORP_TMRGRP_STOP_NOT_RUNNING);
    ASSERT_EQ(ZORP_StartRelTimerofGrp(group, 0, 20, 1, 0), 0u);
    ASSERT_EQ(ZORP_StopTimerTask(), 0);  // pending work settles before the group goes
    EXPECT_EQ(ZORP_FreeRelTimerGrp(group), 0u);  // its timer went with the service: nothing left to fail
}

// With the limit at one timer, the relative timer created first uses up the only place. The group
// itself can still be made, since an item needs its timer only at the start. After the failure the
// item isn't marked as running, and the group can be freed.
TEST_F(TimerGroup, StartFailsWhenNoTimerCanBeMade) {
    ZORP_TMRSetMaxReltmNum(1);
    ZORP_TIMER_GRP_S* group = nullptr;
    ASSERT_EQ(ZORP_InitReltimerGrp(&group, 1, groupCallback), 0u);
    ZORP_RELTIMER_HANDLE hog = ZORP_CreateRelTimerM([](void*) {}, 1, __LINE__, __FILE__);
    ASSERT_NE(hog, nullptr);
    EXPECT_EQ(ZORP_StartRelTimerofGrp(group, 0, 10, 0, 0), ZORP_TMRGRP_START_TIMER_FAILED);
    EXPECT_EQ(group->items[0].running, 0u);
    EXPECT_EQ(ZORP_FreeRelTimerGrp(group), 0u);
    // The relative timer is never freed by its handle; it goes with the service.
    ZORP_StopTimerTask();
    // The limit outlives the stop of the service and would make later tests fail to create their
    // timers.
    ZORP_TMRSetMaxReltmNum(ZORP_TIMER_MAX_NUM);
}

// ---- Clocks, calendar, shared memory ----

TEST(OsClock, WallClockAndRunTime) {
    uint64_t ms = ZORP_GetSystemTime();
    time_t now = time(nullptr);
    EXPECT_NEAR(static_cast<double>(ms / 1000), static_cast<double>(now), 2.0);
    EXPECT_NEAR(ZORP_GetSysTimeSec(), static_cast<double>(now), 2.0);
    struct tm utc {};
    uint32_t secs = ZORP_GetTime(&utc);
    EXPECT_NEAR(secs, static_cast<double>(now), 2.0);
    struct tm expected {};
    // The expected date is built from the returned seconds, not from the earlier reading, so a
    // change of second between the two calls can't cause a mismatch.
    time_t s = secs;
    gmtime_r(&s, &expected);
    // Here tm_year counts from 1900 as in the C library, unlike the full years in the timer
    // patterns.
    EXPECT_EQ(utc.tm_year, expected.tm_year);
    EXPECT_EQ(utc.tm_yday, expected.tm_yday);
    EXPECT_NEAR(ZORP_GetTime(nullptr), static_cast<double>(now), 2.0);

    uint32_t before = ZORP_GetSysRunTime();
    uint32_t beforeSec = ZORP_GetSysRunTimeSec();
    EXPECT_NE(before, 0u);
    std::this_thread::sleep_for(60ms);
    // Unsigned subtraction stays right across the wrap: from 0xFFFFFFF0 to 0x2C it gives 0x3C,
    // which is 60 ms.
    uint32_t elapsed = ZORP_GetSysRunTime() - before;  // wraps like the clock itself
    EXPECT_GE(elapsed, 55u);
    EXPECT_LT(elapsed, 2000u);
    // The millisecond clock is the second clock cut to 32 bits.
    uint32_t fromSeconds = static_cast<uint32_t>(uint64_t{beforeSec} * 1000);
    EXPECT_LT(static_cast<uint32_t>(before - fromSeconds), 2000u);

    timeval tv{};
    EXPECT_EQ(ZORP_GetTimeOfDay(nullptr, nullptr), 0);
    EXPECT_EQ(ZORP_GetTimeOfDay(&tv, nullptr), 0);
    EXPECT_NEAR(static_cast<double>(tv.tv_sec), static_cast<double>(now), 2.0);
}

TEST(OsClock, CalendarCalls) {
    time_t t = 86400 * 365;  // 1971-01-01 00:00:00 UTC
    struct tm out {};
    EXPECT_EQ(ZORP_GmTime_S(&out, &t), 0);
    EXPECT_EQ(out.tm_year, 71);
    EXPECT_EQ(out.tm_yday, 0);
    EXPECT_EQ(ZORP_GmTime_S(nullptr, &t), -1);
    EXPECT_EQ(ZORP_GmTime_S(&out, nullptr), -1);
    EXPECT_EQ(ZORP_LocalTime_S(&out, nullptr), -1);
    EXPECT_EQ(ZORP_LocalTime_S(&out, &t), 0);
    // The record was filled by the local time call, so converting it back gives the same instant
    // in whatever time zone the machine uses.
    EXPECT_EQ(ZORP_MkTime(&out), t);
    EXPECT_EQ(ZORP_MkTime(nullptr), 0);
    EXPECT_EQ(ZORP_LocalTime(nullptr), nullptr);
    EXPECT_EQ(ZORP_GmTime(nullptr), nullptr);
    ASSERT_NE(ZORP_GmTime(&t), nullptr);
    EXPECT_EQ(ZORP_GmTime(&t)->tm_year, 71);

    struct tm g {};
    gmtime_r(&t, &g);
    char buf[64];
    EXPECT_EQ(ZORP_AscTime_S(&g, buf), 0);
    // The fixed format pads the day with a blank and ends with a line feed. With the terminator it
    // takes 26 bytes, so the buffer has to be at least that large.
    EXPECT_STREQ(buf, "Fri Jan  1 00:00:00 1971\n");
    EXPECT_STREQ(ZORP_AscTime(&g), "Fri Jan  1 00:00:00 1971\n");
    EXPECT_EQ(ZORP_AscTime_S(nullptr, buf), -1);
    EXPECT_EQ(ZORP_AscTime(nullptr), nullptr);
    EXPECT_EQ(ZORP_CTime_S(&t, buf), 0);
    EXPECT_EQ(ZORP_CTime_S(&t, nullptr), -1);
    EXPECT_EQ(ZORP_CTime(nullptr), nullptr);
    // The return value counts the characters without the terminator, 10 for "1971-01-01".
    EXPECT_EQ(ZORP_StrFtime(buf, sizeof buf, "%Y-%m-%d", &g), 10u);
    EXPECT_STREQ(buf, "1971-01-01");
    EXPECT_EQ(ZORP_StrFtime(buf, sizeof buf, "", &g), 0u);
    EXPECT_EQ(ZORP_StrFtime(nullptr, sizeof buf, "%Y", &g), 0u);
    EXPECT_EQ(ZORP_StrFtime(buf, sizeof buf, "%Y", nullptr), 0u);

    // tzset fills the global timezone with seconds west of UTC. The adapter reports minutes: five
    // hours west is 18000 / 60 = 300.
    tzset();
    EXPECT_EQ(ZORP_GetTimezone(), static_cast<int>(timezone / 60));
    ZORP_Random();
}

TEST(OsClock, SetSysTimeRefusesInvalidRecords) {
    // Only refusals are tried: a valid record would set this machine's clock.
    struct tm bad = pattern(2024, 13, 1, 0, 0, 0);
    EXPECT_EQ(ZORP_SetSysTime(&bad), -1);
    // An hour of -1 is fine in a timer pattern, but a clock can't be set to a wildcard, so this
    // call refuses it.
    struct tm wildcard = pattern(2024, 1, 1, -1, 0, 0);
    EXPECT_EQ(ZORP_SetSysTime(&wildcard), -1);
    EXPECT_EQ(ZORP_SetSysTime(nullptr), -1);
}

// The System V calls fail whatever they are given, though a key can still be made from an existing
// path. The POSIX calls are tried with a real object.
TEST(OsShm, SystemVNotOfferedPosixWorks) {
    EXPECT_EQ(ZORP_ShmGet(1234, 4096, 0), -1);
    EXPECT_EQ(ZORP_ShmAt(1, nullptr, 0), nullptr);
    EXPECT_EQ(ZORP_ShmDt(nullptr), -1);
    EXPECT_EQ(ZORP_ShmCtl(1, 0, nullptr), -1);
    EXPECT_EQ(ZORP_Ftok(nullptr, 1), -1);
    EXPECT_NE(ZORP_Ftok("/", 1), -1);
    EXPECT_EQ(ZORP_ShmOpen(nullptr, O_RDWR, 0600), -1);
    EXPECT_EQ(ZORP_ShmUnLink(nullptr), -1);
    EXPECT_EQ(ZORP_MUnMap(nullptr, 10), -1);

    // The process id keeps test runs at the same time apart. With O_EXCL the open fails if the
    // name already exists, so the test never works on a foreign object.
    std::string name = "/kelto_os_shm_" + std::to_string(getpid());
    int fd = ZORP_ShmOpen(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    // A new object has size zero, and touching a mapped page beyond its end raises SIGBUS, so it
    // gets its size before it is used.
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    void* map = ZORP_MMap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    // Seven bytes are the six letters and the terminator, which the string comparison below needs.
    std::memcpy(map, "shared", 7);
    // A second, read-only mapping of the same object. It sees the text written through the first
    // one because both are MAP_SHARED.
    void* again = ZORP_MMapWin(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(again, MAP_FAILED);
    EXPECT_STREQ(static_cast<const char*>(again), "shared");
    EXPECT_EQ(ZORP_MUnMapWin(again, 4096), 0);
    EXPECT_EQ(ZORP_MUnMap(map, 4096), 0);
    close(fd);
    EXPECT_EQ(ZORP_ShmUnLink(name.c_str()), 0);
    // The first call removed the name, so the second finds nothing and fails.
    EXPECT_EQ(ZORP_ShmUnLink(name.c_str()), -1);
}

}  // namespace
