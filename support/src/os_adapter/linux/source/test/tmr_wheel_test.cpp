// White-box checks of the timer thread's tick arithmetic and the wheel's near and far lists.
#include "tmr_wheel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kelto_os::timer;

// Periods round half up to 10 ms ticks, with one tick as the least: 14 ms gives 1, 15 ms gives 2,
// and 0 ms still gives 1. The largest period must give 429496730, so adding 5 before dividing may
// not wrap at 32 bits; a wrapped sum of 4 would end up as a single tick.
TEST(TimerTicks, PeriodToTicks) {
    struct Case {
        uint32_t ms, ticks;
    };
    const Case cases[] = {{0, 1},
                          {4, 1},
                          {5, 1},
                          {14, 1},
                          {15, 2},
                          {24, 2},
                          {25, 3},
                          {100, 10},
                          {10235, 1024},
                          {10240, 1024},
                          {20000, 2000},
                          {10300, 1030},
                          {0xFFFFFFFFu, 429496730u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(ticksForPeriod(c.ms), c.ticks);
    }
}

// The low ten bits are the slot, (counter + ticks) mod 1024, while the revolutions above them come
// from the period alone. For 100 and 2000 the sum 2100 holds two revolutions, but the field holds
// 2000 / 1024 = 1.
TEST(TimerTicks, TickFieldHoldsRevolutionsAndSlot) {
    EXPECT_EQ(tickField(0, 1), 1u);
    EXPECT_EQ(tickField(1020, 10), 6u);            // wraps into the next revolution's slot 6
    EXPECT_EQ(tickField(5, 1024), 1024u + 5u);     // a whole revolution: same slot
    EXPECT_EQ(tickField(100, 2000), 1024u + 52u);  // (100 + 2000) mod 1024 = 52
    EXPECT_EQ(tickField(0xFFFFFFFFu, 2), 1u);      // the counter wraps
}

// Each case is one pass of the timer thread: work ends at now, the thread sleeps to the next 10 ms
// boundary after lastWake and wakes at woken. All times are in ms except the sleep, which is in
// microseconds.
TEST(TimerTicks, ClockPassTable) {
    struct Case {
        const char* what;
        uint32_t lastWake;
        // Negative drift is accumulated lateness, positive drift is waking early; a full 10 ms
        // either way is turned into a tick.
        int32_t driftBefore;
        uint32_t now;
        uint32_t woken;
        uint32_t expectSleepUs;
        // Ticks to add to the one that a pass normally stands for, so -1 cancels that one.
        int64_t expectTicks;
        int32_t expectDrift;
    };
    // For the slow pass, 25 ms of work leaves 5 ms to the boundary at 1030 and skips two whole
    // ticks. For lateness of 13, the wake was planned for 1010 and came at 1018, so drift goes
    // from -5 to -13; ten of that becomes a tick and -3 stays.
    const Case cases[] = {
        {"steady pass", 1000, 0, 1002, 1010, 8000, 0, 0},
        {"one ms late", 1000, 0, 1002, 1011, 8000, 0, -1},
        {"lateness reaches 10 ms: one more tick", 1000, -9, 1002, 1011, 8000, 1, 0},
        {"lateness of 13 keeps 3", 1000, -5, 1002, 1018, 8000, 1, -3},
        {"slow pass of 25 ms", 1000, 0, 1025, 1030, 5000, 2, 0},
        {"early wake drops a tick", 1000, 9, 1000, 1009, 10000, -1, 0},
        {"early wake after a slow pass", 1000, 9, 1012, 1019, 8000, 0, 0},
        {"run-time clock wraps", 0xFFFFFFFAu, 0, 0xFFFFFFFCu, 4, 8000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TickClock clock;
        clock.lastWake = c.lastWake;
        clock.drift = c.driftBefore;
        uint32_t sleep = TickClock::sleepUs(c.now, c.lastWake);
        EXPECT_EQ(sleep, c.expectSleepUs);
        EXPECT_EQ(clock.afterWake(c.now, sleep, c.woken), c.expectTicks);
        EXPECT_EQ(clock.drift, c.expectDrift);
        EXPECT_EQ(clock.lastWake, c.woken);
    }
}

// Arms named entries and runs the wheel, recording "name@tick" in firing order.
class WheelRun {
public:
    explicit WheelRun(uint32_t startTick = 0) : wheel_(std::make_unique<Wheel>()) { wheel_->setTickCounter(startTick); }
    ~WheelRun() {
        // The wheel is emptied while the entries still exist: members are destroyed in reverse
        // order, so entries_ goes before wheel_.
        wheel_->clear([](WheelEntry*) {});
    }

    WheelEntry* arm(const std::string& name, uint32_t ms) {
        // Each entry has its own allocation because the wheel is given its address, which must not
        // move when the vector grows.
        entries_.push_back(std::make_unique<Named>());
        Named* n = entries_.back().get();
        n->name = name;
        wheel_->arm(&n->entry, ms);
        return &n->entry;
    }
    void unlink(WheelEntry* e) { wheel_->unlink(e); }
    void run(uint32_t ticks) {
        for (uint32_t i = 0; i < ticks; ++i) {
            // Read before processTick, so that the recorded number is the tick being processed and
            // not the one that follows. The first tick processed is the start value itself.
            uint32_t tick = wheel_->tickCounter();
            wheel_->processTick([&](WheelEntry* e) {
                fired_.push_back(reinterpret_cast<Named*>(e)->name + "@" + std::to_string(tick));
            });
        }
    }
    const std::vector<std::string>& fired() const { return fired_; }
    Wheel& wheel() { return *wheel_; }

private:
    struct Named {
        // Must stay the first member: run() casts the WheelEntry pointer straight back to Named.
        WheelEntry entry;
        std::string name;
    };
    std::unique_ptr<Wheel> wheel_;
    std::vector<std::unique_ptr<Named>> entries_;
    std::vector<std::string> fired_;
};

TEST(TimerWheel, NearTimersFireAtTheirTickInArmingOrder) {
    WheelRun run(7);
    run.arm("a0", 0);
    run.arm("b14", 14);
    run.arm("c15", 15);
    run.arm("d0", 0);
    run.arm("e100", 100);
    // Processes ticks 7 to 26. The shortest timers are due one tick after the counter, at 8, where
    // a0, b14 and d0 keep their arming order.
    run.run(20);
    const std::vector<std::string> expected = {"a0@8", "b14@8", "d0@8", "c15@9", "e100@17"};
    EXPECT_EQ(run.fired(), expected);
}

TEST(TimerWheel, FarTimersFireInDueOrderWhicheverWayArmed) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "in order");
        WheelRun run(3);
        if (reversed) {
            run.arm("y20000", 20000);
            run.arm("z10300", 10300);
            run.arm("x20000", 20000);
        } else {
            run.arm("x20000", 20000);
            run.arm("z10300", 10300);
            run.arm("y20000", 20000);
        }
        run.run(2100);
        // From counter 3, 10300 ms is 1030 ticks and due at 1033, and 20000 ms is due at 2003.
        // Only the two equal periods swap with the arming order.
        std::vector<std::string> expected = {"z10300@1033", reversed ? "y20000@2003" : "x20000@2003",
                                             reversed ? "x20000@2003" : "y20000@2003"};
        EXPECT_EQ(run.fired(), expected);
    }
}

TEST(TimerWheel, FarListKeepsSortedDifferences) {
    WheelRun run(0);
    // All in slot (0 + ticks) mod 1024 = 16: 1040, 3088, 2064 ticks.
    run.arm("late", 30880);
    // Goes in ahead of an entry already in the slot, and the next one goes between the two, so
    // both insert positions are exercised.
    run.arm("early", 10400);
    run.arm("middle", 20640);
    run.run(3100);
    const std::vector<std::string> expected = {"early@1040", "middle@2064", "late@3088"};
    EXPECT_EQ(run.fired(), expected);
}

TEST(TimerWheel, WholeRevolutionFromTheCurrentSlot) {
    WheelRun run(500);
    // The first tick processed is 500, which is this timer's slot, so that pass must only count
    // down a revolution and leave the firing to 1524.
    run.arm("rev", 10240);   // 1024 ticks: the slot of the next tick itself
    run.arm("near", 10230);  // 1023 ticks
    run.run(1030);
    const std::vector<std::string> expected = {"near@1523", "rev@1524"};
    EXPECT_EQ(run.fired(), expected);
}

TEST(TimerWheel, UnlinkingAFarEntryKeepsTheNextOnesDueTime) {
    WheelRun run(0);
    run.arm("first", 10400);                    // 1040 ticks, slot 16
    WheelEntry* gone = run.arm("gone", 20640);  // 2064 ticks, slot 16
    run.arm("last", 30880);                     // 3088 ticks, slot 16
    // Stops between the firing at 1040 and the due tick 2064, so the entry is unlinked when it is
    // next in line with another behind it.
    run.run(1500);
    run.unlink(gone);
    // Covers ticks 1500 to 3199; the pass at 2064 must now fire nothing and the one at 3088 must
    // still fire.
    run.run(1700);
    const std::vector<std::string> expected = {"first@1040", "last@3088"};
    EXPECT_EQ(run.fired(), expected);
}

// The ticks the timer thread may sleep through: up to the first tick that fires something, counting a far
// timer's earlier passes over its slot as quiet; checked against a tick-by-tick run.
TEST(TimerWheel, QuietTicksEndAtTheFirstTickThatFires) {
    struct Case {
        const char* name;
        std::vector<uint32_t> periodsMs;
        // The cap on the answer; without a due timer the result is this limit, or 1023 if that is
        // smaller.
        uint32_t limit;
        uint32_t quiet;
    } cases[] = {
        {"empty", {}, 1000, 1000},
        {"limited", {}, 5, 5},
        {"never a whole revolution", {}, 5000, 1023},
        {"at the earliest one tick on", {0}, 100, 1},
        {"nothing to sleep through", {}, 0, 0},
        {"near", {300}, 100, 30},
        {"nearest counts", {300, 120}, 100, 12},
        {"beyond the limit", {3000}, 99, 99},
        {"far, a revolution away", {10400}, 1023, 1023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WheelRun run(1000);
        for (uint32_t ms : c.periodsMs) run.arm(std::to_string(ms), ms);
        EXPECT_EQ(run.wheel().quietTicks(c.limit), c.quiet);
        // A result below the limit means that a timer ended the quiet stretch, so the tick right
        // after it must fire. With 300 ms armed at 1000, ticks 1000 to 1029 are quiet and 1030
        // fires.
        if (!c.periodsMs.empty() && c.quiet < c.limit) {
            run.run(c.quiet);
            EXPECT_TRUE(run.fired().empty());
            run.run(1);
            EXPECT_FALSE(run.fired().empty());
        }
    }
    // A far timer whose slot comes round once before it is due: quiet until its own pass.
    WheelRun far(0);
    far.arm("far", 10400);  // 1040 ticks, slot 16, one revolution
    // Passes slot 16 once, at tick 16, and leaves the counter at 1000, 40 ticks short of the due
    // tick 1040.
    far.run(1000);
    EXPECT_EQ(far.wheel().quietTicks(1023), 40u);
}

TEST(TimerWheel, CounterWrapsAroundItsThirtyTwoBits) {
    // Sixteen ticks before the counter wraps, so 30 ticks later it reads 14.
    WheelRun run(0xFFFFFFF0u);
    run.arm("across", 300);  // 30 ticks
    run.run(40);
    const std::vector<std::string> expected = {"across@14"};
    EXPECT_EQ(run.fired(), expected);
}

}  // namespace
