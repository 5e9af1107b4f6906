// Bands on the helper threads: each band once, side by side while a use lives, callers at once, and no helper
// once the last use has ended.
#include "side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The threads that ran one call's bands; each band once, and all done when the call returned.
std::set<std::thread::id> RunOnce(size_t count) {
    std::vector<std::atomic<int>> runs(count);
    std::atomic<size_t> finished{0};
    std::mutex lock;
    std::set<std::thread::id> threads;
    velkaro::SideBySide(count, [&](size_t i) {
        ++runs[i];
        {
            std::lock_guard<std::mutex> hold(lock);
            threads.insert(std::this_thread::get_id());
        }
        std::this_thread::yield();
        ++finished;
    });
    EXPECT_EQ(finished.load(), count);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    return threads;
}

TEST(SideBySide, EveryBandRunsOnceWithOrWithoutHelpers) {
    for (const bool used : {false, true}) {
        std::unique_ptr<velkaro::SideBySideUse> use;
        if (used) use = std::make_unique<velkaro::SideBySideUse>();
        for (size_t count : {0u, 1u, 2u, 5u, 40u}) {
            SCOPED_TRACE(std::to_string(count) + (used ? " bands, helpers in use" : " bands, no use"));
            const std::set<std::thread::id> threads = RunOnce(count);
            if (!used && count > 0) {
                EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
            }
        }
    }
    EXPECT_EQ(velkaro::SideBySideHelpers(), 0u) << "helpers left after the last use";
}

// Each band waits until every band has begun: they run at the same time, on as many threads. The helpers of two
// uses are the same ones, and they end with the last use.
TEST(SideBySide, BandsRunAtTheSameTimeWhileTheHelpersAreInUse) {
    auto first = std::make_unique<velkaro::SideBySideUse>();
    const velkaro::SideBySideUse second;
    const size_t helpers = velkaro::SideBySideHelpers();
    if (helpers == 0) GTEST_SKIP() << "one processor: no helper threads";
    const size_t count = std::min<size_t>(helpers + 1, 4);
    std::mutex lock;
    std::condition_variable all;
    size_t begun = 0;
    std::set<std::thread::id> threads;
    std::atomic<size_t> met{0};
    velkaro::SideBySide(count, [&](size_t) {
        std::unique_lock<std::mutex> hold(lock);
        ++begun;
        threads.insert(std::this_thread::get_id());
        all.notify_all();
        if (all.wait_for(hold, std::chrono::seconds(30), [&] { return begun == count; })) ++met;
    });
    EXPECT_EQ(met.load(), count);
    EXPECT_EQ(threads.size(), count);
    first.reset();
    EXPECT_EQ(velkaro::SideBySideHelpers(), helpers) << "a use is left";
}

// Callers on several threads at once, while uses begin and end beside them: each call's bands all run, once,
// before it returns.
TEST(SideBySide, CallersAtOnceEachGetAllTheirBands) {
    constexpr size_t kCallers = 6, kCalls = 200, kBands = 4;
    std::atomic<size_t> wrong{0};
    std::atomic<bool> done{false};
    std::thread churn([&] {
        while (!done.load()) const velkaro::SideBySideUse use;
    });
    std::vector<std::thread> callers;
    for (size_t c = 0; c < kCallers; ++c) {
        callers.emplace_back([&] {
            const velkaro::SideBySideUse use;
            for (size_t call = 0; call < kCalls; ++call) {
                std::atomic<int> runs[kBands] = {};
                velkaro::SideBySide(kBands, [&](size_t i) { ++runs[i]; });
                for (const std::atomic<int>& r : runs) wrong += r.load() == 1 ? 0 : 1;
            }
        });
    }
    for (std::thread& t : callers) t.join();
    done = true;
    churn.join();
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_EQ(velkaro::SideBySideHelpers(), 0u);
}

}  // namespace
