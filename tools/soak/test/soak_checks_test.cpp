// The soak's checks against made-up runs: the memory goal over medians, and the error lines of logs that rotate
// between two looks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
        int cycles, warmup, window;
        bool enough;
    } cases[] = {{1000, 100, 100, true}, {5000, 100, 100, true}, {100, 20, 10, true}, {50, 10, 5, true},
                 {20, 4, 5, true},       {14, 2, 5, true},       {11, 2, 5, false}, {1, 0, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycles);
        const auto w = WindowsFor(c.cycles);
        EXPECT_EQ(c.warmup, w.warmup);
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
        // What single readings would have said: the last against the one after the warm-up.
        if (!c.over) {
            EXPECT_GE(100 * (run.back() / run[WindowsFor(200).warmup] - 1), 5.0) << "a case singles get wrong";
        }
    }
    EXPECT_FALSE(GrowthOf(std::vector<double>(11, 1.0)).checked) << "too short a run compares nothing";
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
