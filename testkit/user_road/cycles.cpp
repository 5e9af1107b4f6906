// Many whole roads in one run of a program, and what its memory did over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "testkit/timing.h"
#include "testkit/user_road.h"

namespace velkaro::testkit {

namespace {

// The resident size of a process in bytes, 0 when it cannot be read.
double ResidentBytes(pid_t pid) {
    // For a process that is gone the file does not open and the loop is not entered, so the answer
    // is 0.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        unsigned long long kb = 0;
        // The blank in the format takes the tabs and spaces before the number. The kernel counts
        // in units of 1024 bytes: VmRSS: 2048 kB comes back as 2097152.
        if (std::sscanf(line.c_str(), "VmRSS: %llu kB", &kb) == 1) return static_cast<double>(kb) * 1024;
    }
    return 0;
}

// Drops the warm-up cycles from the front. A run that stopped within the warm-up gives an empty
// list, which the statistics below turn into 0.
std::vector<double> After(const std::vector<double>& values, int warmup) {
    if (warmup >= static_cast<int>(values.size())) return {};
    return std::vector<double>(values.begin() + warmup, values.end());
}

// The standard deviation of values round their least-squares line.
double Scatter(const std::vector<double>& values) {
    const size_t n = values.size();
    // Through two points the line fits exactly, and n - 2 below would divide by zero.
    if (n < 3) return 0;
    double meanX = (static_cast<double>(n) - 1) / 2, meanY = 0;
    for (double v : values) meanY += v;
    meanY /= static_cast<double>(n);
    const double slope = LeastSquaresSlope(values);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        // The fitted line runs through the two means. For 0, 3, 0 the slope is 0 and the mean 1,
        // the distances are -1, 2, -1, and the result is the root of 6 / 1, about 2.45.
        const double r = values[i] - (meanY + slope * (static_cast<double>(i) - meanX));
        sum += r * r;
    }
    return std::sqrt(sum / static_cast<double>(n - 2));
}

// How far the resident size came over the cycles after the warm-up: the median of the last ten less that of the
// first ten, so that a cycle read while the connection's threads were still letting go of their memory counts for
// no more than itself.
double ResidentGrowth(const CycleMemory& m) {
    std::vector<double> run = After(m.rss, m.warmup);
    if (run.size() < 2) return 0;
    // At most half of the run, so that the two groups do not overlap: 7 cycles compare the last 3
    // with the first 3, 20 or more compare ten with ten.
    const size_t n = std::min<size_t>(10, run.size() / 2);
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        // With an even count this is the upper of the two middle values.
        return v[v.size() / 2];
    };
    return median(std::vector<double>(run.end() - static_cast<std::ptrdiff_t>(n), run.end())) -
           median(std::vector<double>(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(n)));
}

}  // namespace

// The change per cycle, with the cycle's index as x. For 10, 12, 14 the means are 1 and 12, num is
// 2 + 0 + 2 = 4, den is 2 and the slope 2. From two values on den is above zero.
double LeastSquaresSlope(const std::vector<double>& values) {
    const size_t n = values.size();
    if (n < 2) return 0;
    const double meanX = (static_cast<double>(n) - 1) / 2;
    double meanY = 0;
    for (double v : values) meanY += v;
    meanY /= static_cast<double>(n);
    double num = 0, den = 0;
    for (size_t i = 0; i < n; ++i) {
        const double dx = static_cast<double>(i) - meanX;
        num += dx * (values[i] - meanY);
        den += dx * dx;
    }
    return num / den;
}

std::string CycleMemory::Summary() const {
    // Negative when the run broke off during the warm-up; it is then printed as 0, and the tests
    // on size() below keep heap[warmup] within the list.
    const int run = static_cast<int>(heap.size()) - warmup;
    long long total = 0, longest = 0;
    for (long long t : ms) {
        total += t;
        longest = std::max(longest, t);
    }
    char line[640];
    std::snprintf(line, sizeof line,
                  "%d cycles after a warm-up of %d (%s): heap in use %.2f -> %.2f MB, %+.2f KB per cycle (scatter "
                  "%.1f KB); resident %.1f -> %.1f MB, %+.2f KB per cycle, %+.1f MB from the first ten to the last ten "
                  "(medians); %.1f s in all, %lld ms per cycle, the longest %lld ms",
                  std::max(run, 0), warmup, complete ? "complete" : "incomplete",
                  heap.size() > static_cast<size_t>(warmup) ? heap[warmup] / 1048576.0 : 0,
                  heap.empty() ? 0 : heap.back() / 1048576.0, heapSlope / 1024, heapScatter / 1024,
                  rss.size() > static_cast<size_t>(warmup) ? rss[warmup] / 1048576.0 : 0,
                  rss.empty() ? 0 : rss.back() / 1048576.0, rssSlope / 1024, ResidentGrowth(*this) / 1048576.0,
                  static_cast<double>(total) / 1000,
                  ms.empty() ? 0 : total / static_cast<long long>(ms.size()), longest);
    return line;
}

// Calls cycle with 1, 2 and so on, warm-up included, and stops at the first that fails. The three
// lists grow together, so one index means the same cycle in each.
CycleMemory RunCycles(UserRoad& road, int warmup, int cycles, const std::function<void(int)>& cycle) {
    CycleMemory m;
    m.warmup = warmup;
    for (int n = 1; n <= warmup + cycles; ++n) {
        const auto t0 = std::chrono::steady_clock::now();
        cycle(n);
        // A fatal assertion leaves just the callback, not this loop, so it has to be asked for
        // here.
        if (::testing::Test::HasFatalFailure()) {
            ADD_FAILURE() << "cycle " << n << " did not go through";
            break;
        }
        const auto heap = road.HeapInUse();
        if (!heap) {
            ADD_FAILURE() << "the program's probe tells no heap after cycle " << n;
            break;
        }
        // Taken after the heap probe, so the probe's time is part of the cycle's.
        m.ms.push_back(msSince(t0));
        m.heap.push_back(static_cast<double>(*heap));
        m.rss.push_back(ResidentBytes(road.pid()));
        // As it goes: a long run's progress shows in its output.
        std::printf("cycle %3d%s: heap %9.0f KB, resident %9.0f KB, %5lld ms\n", n, n <= warmup ? " (warm-up)" : "",
                    m.heap.back() / 1024, m.rss.back() / 1024, m.ms.back());
        std::fflush(stdout);
    }
    m.complete = static_cast<int>(m.heap.size()) == warmup + cycles;
    m.heapSlope = LeastSquaresSlope(After(m.heap, warmup));
    m.rssSlope = LeastSquaresSlope(After(m.rss, warmup));
    m.heapScatter = Scatter(After(m.heap, warmup));
    ::testing::Test::RecordProperty("heap_bytes_per_cycle", std::to_string(std::lround(m.heapSlope)));
    ::testing::Test::RecordProperty("resident_bytes_per_cycle", std::to_string(std::lround(m.rssSlope)));
    ::testing::Test::RecordProperty("heap_scatter_bytes", std::to_string(std::lround(m.heapScatter)));
    return m;
}

CycleMemory ExpectFlatHeap(UserRoad& road, const std::function<void(int)>& cycle) {
    // A longer day by hand: VELKARO_ROAD_CYCLES cycles after the warm-up.
    const char* asked = std::getenv("VELKARO_ROAD_CYCLES");
    // Unset, not a number, zero or negative: the usual count stands.
    const int cycles = asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : kHeapCycles;
    const CycleMemory m = RunCycles(road, kHeapWarmUp, cycles, cycle);
    std::printf("%s\n", m.Summary().c_str());
    EXPECT_TRUE(m.complete) << m.Summary();
    // A run cut short has failed already; its slopes, from few cycles or none, would say nothing.
    if (m.complete) {
        EXPECT_LT(m.heapSlope, kMaxHeapBytesPerCycle) << "the heap grows with each connection: " << m.Summary();
        EXPECT_LT(ResidentGrowth(m), kMaxResidentGrowthBytes)
            << "the resident size grows with the connections: " << m.Summary();
        EXPECT_LT(m.rssSlope, kMaxResidentBytesPerCycle)
            << "the resident size grows with each connection: " << m.Summary();
    }
    return m;
}

const char* FlatHeapSkipReason() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return "a long day's heap is measured in the optimized build: a sanitizer's allocator keeps what is freed aside "
           "and slows each cycle down";
#else
    if (DesktopFromEnvironment()) return "a long day's heap is measured once, without a window manager";
    return nullptr;
#endif
}

}  // namespace velkaro::testkit
