// The soak's checks against made-up runs: the memory goal over medians, and the error lines of logs that rotate
// between two looks.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "soak_checks.h"
#include "testkit/tempdir.h"

namespace {

namespace fs = std::filesystem;
using velkaro::soak::GrowthOf;
using velkaro::soak::LogErrors;
using velkaro::soak::WindowsFor;

void Append(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

std::string Lines(const std::string& word, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "[12:00:00][Inf][" + word + " " + std::to_string(i) + "] nothing wrong\n";
    return out;
}

TEST(SoakMemory, TheWindowsFollowTheRunsLength) {
    struct Case {
        int cycles, window;
        bool enough;
    } cases[] = {{1000, 100, true}, {5000, 100, true}, {100, 10, true}, {40, 5, true},
                 {20, 5, true},     {10, 5, true},     {9, 5, false},   {1, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycles);
        const auto w = WindowsFor(c.cycles);
        EXPECT_EQ(c.window, w.window);
        EXPECT_EQ(c.enough, w.enough);
    }
}

// Readings that swing by 15 % from one cycle to the next: single readings would cross a 5 % threshold by chance,
// the medians of the two windows only when the run really grows.
TEST(SoakMemory, MediansSeeGrowthThroughTheNoiseOfSingleReadings) {
    const double swing[] = {0.90, 1.15, 1.00, 1.08, 0.95, 1.12, 0.88, 1.02, 0.93, 1.15};
    struct Case {
        const char* name;
        double growth;  // over the whole run
        bool over;
    } cases[] = {{"flat", 0.0, false}, {"slow leak", 0.10, true}, {"2 %", 0.02, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> run;
        for (int i = 0; i < 200; ++i) run.push_back(100e6 * (1 + c.growth * i / 199.0) * swing[i % 10]);
        const auto g = GrowthOf(run);
        ASSERT_TRUE(g.checked);
        EXPECT_EQ(c.over, g.percent >= 5.0) << g.percent << " %";
        // What single readings would have said: the last against the first.
        if (!c.over) {
            EXPECT_GE(100 * (run.back() / run.front() - 1), 5.0) << "a case singles get wrong";
        }
    }
    EXPECT_FALSE(GrowthOf(std::vector<double>(9, 1.0)).checked) << "too short a run compares nothing";
}

// The roads of the warm-up, fed one by one, until the heap has settled: their number, or 0 when it never does.
int WarmUpRoads(const std::function<double(int)>& heapAfter) {
    std::vector<double> readings;
    while (static_cast<int>(readings.size()) < velkaro::soak::kMaxWarmupCycles) {
        readings.push_back(heapAfter(static_cast<int>(readings.size()) + 1));
        if (velkaro::soak::SettlingOf(readings).settled) return static_cast<int>(readings.size());
    }
    return 0;
}

// The warm-up ends once the heap has stopped growing, however long its caches take to fill, and never for a heap
// that keeps growing; a short run after it compares settled readings only. The client's own heap (measured by
// the soak) grows by about 40 KB a road at first, less and less, and stays at about 8.4 MB from road 50 on: a run
// of 40 cycles compared from its first cycle read +6.5 %.
TEST(SoakMemory, TheWarmUpEndsOnceTheHeapHasSettled) {
    const auto client = [](int road) {
        const double filled = std::min(road, 50) / 50.0;
        return 7.35e6 + 1.05e6 * (1 - (1 - filled) * (1 - filled));
    };
    const double swing[] = {0.90, 1.15, 1.00, 1.08, 0.95, 1.12, 0.88, 1.02, 0.93, 1.15};
    struct Case {
        const char* name;
        std::function<double(int)> heap;
        int fewest, most;  // roads of the warm-up; 0, 0 when it never ends
    } cases[] = {
        {"flat", [](int) { return 8e6; }, 20, 20},
        {"flat, swinging by 15 %", [&](int road) { return 8e6 * swing[road % 10]; }, 20, 20},
        {"the client's caches filling", client, 40, 70},
        {"a leak of 40 KB a road", [](int road) { return 8e6 + 40e3 * road; }, 0, 0},
        {"caches, then a leak of 40 KB a road", [&](int road) { return client(road) + 40e3 * road; }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int roads = WarmUpRoads(c.heap);
        EXPECT_GE(roads, c.fewest);
        EXPECT_LE(roads, c.most);
    }
    // After the client's warm-up, a run of 40 cycles is flat; from the first road on it read over 5 %.
    const int warm = WarmUpRoads(client);
    std::vector<double> run, fromTheStart;
    for (int cycle = 1; cycle <= 40; ++cycle) {
        run.push_back(client(warm + cycle));
        fromTheStart.push_back(client(cycle));
    }
    EXPECT_LT(GrowthOf(run).percent, 1.0);
    EXPECT_GE(GrowthOf(fromTheStart).percent, 5.0);
    // The same run with 40 KB kept at every cycle is over.
    for (int cycle = 1; cycle <= 40; ++cycle) run[static_cast<size_t>(cycle - 1)] += 40e3 * cycle;
    EXPECT_GE(GrowthOf(run).percent, 5.0);
}

TEST(SoakLogs, ErrorLinesAreSeenOnceAcrossRotations) {
    velkaro::testkit::TempDir dir;
    const std::string log = dir.file("kelto_sarvoclient.log");
    const std::string backup = dir.file("kelto_sarvoclient_1.log");
    LogErrors errors;
    Append(log, Lines("start", 5) + "[12:00:01][Err][start] E0\n");
    EXPECT_EQ(1u, errors.New(dir.path()).size());
    EXPECT_TRUE(errors.New(dir.path()).empty()) << "nothing new";

    // A line being written is taken once it is whole.
    Append(log, "[12:00:01][Err][late] E1 half");
    EXPECT_TRUE(errors.New(dir.path()).empty());
    Append(log, " and the rest\n");
    auto seen = errors.New(dir.path());
    ASSERT_EQ(1u, seen.size());
    EXPECT_NE(std::string::npos, seen[0].find("E1 half and the rest"));

    // Lines written just before the rotation stay in the file that becomes the backup; the new file under the old
    // name grows past the old one's length before the next look.
    Append(log, Lines("before", 3) + "[12:00:01][Err][before] E2\n");
    fs::rename(log, backup);
    Append(log, "[ERROR] E3 in the new file\n" + Lines("after", 40));
    seen = errors.New(dir.path());
    ASSERT_EQ(2u, seen.size()) << (seen.empty() ? "" : seen[0]);
    std::string both = seen[0] + "\n" + seen[1];
    EXPECT_NE(std::string::npos, both.find("E2")) << both;
    EXPECT_NE(std::string::npos, both.find("E3")) << both;
    EXPECT_EQ(std::string::npos, both.find("E0")) << "an old line again";

    // A second rotation moves the backup on; nothing is told twice.
    fs::rename(backup, dir.file("kelto_sarvoclient_2.log"));
    fs::rename(log, backup);
    Append(log, Lines("third", 2));
    EXPECT_TRUE(errors.New(dir.path()).empty());

    // A file written anew in place (truncated, then longer than before) is read from its start.
    {
        std::ofstream out(backup, std::ios::binary | std::ios::trunc);
        out << "[12:00:01][Err][anew] E4\n" << Lines("anew", 60);
    }
    seen = errors.New(dir.path());
    ASSERT_EQ(1u, seen.size());
    EXPECT_NE(std::string::npos, seen[0].find("E4"));
}

}  // namespace
