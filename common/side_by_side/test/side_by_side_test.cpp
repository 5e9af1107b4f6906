// Bands on the helper threads: each band once, side by side, and callers at once.
#include "side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(SideBySide, EveryBandRunsOnceAndTheCallReturnsWhenAllAreDone) {
    for (size_t count : {0u, 1u, 2u, 5u, 40u}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(count);
        std::atomic<size_t> finished{0};
        velkaro::SideBySide(count, [&](size_t i) {
            ++runs[i];
            std::this_thread::yield();
            ++finished;
        });
        EXPECT_EQ(finished.load(), count);
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    }
}

// Each band waits until every band has begun: they run at the same time, on as many threads.
TEST(SideBySide, BandsRunAtTheSameTime) {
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
}

// Callers on several threads at once: each call's bands all run, once, before it returns.
TEST(SideBySide, CallersAtOnceEachGetAllTheirBands) {
    constexpr size_t kCallers = 6, kCalls = 200, kBands = 4;
    std::atomic<size_t> wrong{0};
    std::vector<std::thread> callers;
    for (size_t c = 0; c < kCallers; ++c) {
        callers.emplace_back([&] {
            for (size_t call = 0; call < kCalls; ++call) {
                std::atomic<int> runs[kBands] = {};
                velkaro::SideBySide(kBands, [&](size_t i) { ++runs[i]; });
                for (const std::atomic<int>& r : runs) wrong += r.load() == 1 ? 0 : 1;
            }
        });
    }
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0u);
}

}  // namespace
