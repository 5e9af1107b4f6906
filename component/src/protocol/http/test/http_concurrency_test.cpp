// The handle table, counters and log registrations used from several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "http_internal.h"

namespace {

void NoEvents(uint32_t, void*, uint32_t) {}

// Atomic because the log callback runs on whichever worker thread makes the library log.
std::atomic<uint32_t> g_lines{0};

void CountLine(uint32_t, const char*)
{
    g_lines.fetch_add(1);
}

TEST(HttpConcurrencyTest, SessionsMadeAndReleasedOnManyThreadsGetDistinctHandles)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::vector<std::vector<uint32_t>> live(kThreads);
    std::atomic<int> failures{0};
    QEN_HTTP_StatInit();
    g_lines = 0;
    // Registered before the first thread starts and removed after the last join, so the counter
    // sees only the workers' lines and not those of the releases at the end of the test.
    QEN_HTTP_RegisterLogFuncEx(CountLine);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. Each thread pushes only
        // into its own live[t], so the vectors need no lock.
        threads.emplace_back([t, &live, &failures] {
            for (int round = 0; round < kRounds; ++round) {
                uint32_t handle = 0;
                if (clientCreateSession(&handle, NoEvents, nullptr) != QEN_HTTP_OK) {
                    failures.fetch_add(1);
                    continue;
                }
                HTTP_STAT(HTTP_SEND_CONNECT_NUM);
                // Every fifth session stays until the end, so slots are reused while others are taken.
                if (round % 5 == 0) {
                    live[t].push_back(handle);
                } else if (clientDestroySession(handle) != QEN_HTTP_OK) {
                    failures.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    QEN_HTTP_RegisterLogFuncEx(nullptr);
    EXPECT_EQ(failures.load(), 0);
    std::vector<uint32_t> all;
    for (const auto& handles : live) {
        all.insert(all.end(), handles.begin(), handles.end());
    }
    std::sort(all.begin(), all.end());
    // Sorting puts equal handles side by side, so one pass finds a handle given out twice.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (uint32_t handle : all) {
        EXPECT_EQ(HTTPINST_CheckHandle(handle), 1u);
        EXPECT_EQ(clientDestroySession(handle), QEN_HTTP_OK);
    }
    // 8 threads by 200 rounds make 1600 counts. A lost increment would show as a smaller number.
    EXPECT_EQ(HTTP_GetStat(HTTP_SEND_CONNECT_NUM), static_cast<uint32_t>(kThreads * kRounds));
    // Every release on the threads logged one trace line.
    EXPECT_EQ(g_lines.load(), static_cast<uint32_t>(kThreads * (kRounds - kRounds / 5)));
}

} // namespace
