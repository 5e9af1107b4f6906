// The share's timeline: nothing without the variable, one whole line per step from many threads with it, and keys
// that follow a unit's bytes. Each case that reads the variable runs in a child process of its own, since the
// library asks for it once per process.
#include "share_timeline.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/tempdir.h"

namespace {

// Runs fn in a child process with VELKARO_SHARE_TIMELINE set to path (unset when empty); fn's result is the exit
// status.
int InChild(const std::string& path, int (*fn)()) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (path.empty()) {
            unsetenv("VELKARO_SHARE_TIMELINE");
        } else {
            setenv("VELKARO_SHARE_TIMELINE", path.c_str(), 1);
        }
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

constexpr int kThreads = 8;
constexpr int kSteps = 400;

TEST(ShareTimeline, NothingWithoutTheVariable) {
    EXPECT_EQ(InChild("",
                      [] {
                          velkaro_timeline::Note("grabbed", 0);
                          velkaro_timeline::NoteAt("encoded", 7, 9);
                          return velkaro_timeline::On() ? 1 : 0;
                      }),
              0);
}

TEST(ShareTimeline, OneWholeLinePerStepFromManyThreads) {
    velkaro::testkit::TempDir dir;
    const std::string path = dir.path() + "/timeline";
    ASSERT_EQ(InChild(path,
                      [] {
                          if (!velkaro_timeline::On()) return 1;
                          std::vector<std::thread> threads;
                          for (int t = 0; t < kThreads; ++t) {
                              threads.emplace_back([t] {
                                  for (int i = 0; i < kSteps; ++i) {
                                      velkaro_timeline::Note(t % 2 ? "encoded" : "sending",
                                                             static_cast<uint64_t>(t) * 1000000 + i);
                                  }
                              });
                          }
                          for (std::thread& th : threads) th.join();
                          velkaro_timeline::NoteAt("received", 42, 12345);
                          return 0;
                      }),
              0);
    std::ifstream in(path);
    std::string line;
    std::map<uint64_t, uint64_t> lastByThread;
    int lines = 0;
    bool sawGiven = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string step, rest;
        unsigned long long key = 0, micros = 0;
        ASSERT_TRUE(fields >> step >> key >> micros) << line;
        EXPECT_FALSE(fields >> rest) << line;
        ++lines;
        if (step == "received") {
            sawGiven = key == 42 && micros == 12345;
            continue;
        }
        const uint64_t thread = key / 1000000;
        EXPECT_EQ(step, thread % 2 ? "encoded" : "sending") << line;
        // Each thread's own steps come in order and with a clock that never goes back.
        EXPECT_GE(micros, lastByThread[thread]) << line;
        lastByThread[thread] = micros;
    }
    EXPECT_EQ(lines, kThreads * kSteps + 1);
    EXPECT_TRUE(sawGiven);
}

TEST(ShareTimeline, KeysFollowTheUnitsBytes) {
    std::vector<uint8_t> unit(100000);
    for (size_t i = 0; i < unit.size(); ++i) unit[i] = static_cast<uint8_t>(i * 7 + 3);
    const uint64_t key = velkaro_timeline::KeyOf(unit.data(), unit.size());
    EXPECT_NE(key, 0u);
    EXPECT_EQ(key, velkaro_timeline::KeyOf(std::vector<uint8_t>(unit).data(), unit.size()));
    struct Case {
        const char* what;
        size_t at;  // the byte changed, or the length when shorter
        bool length;
    };
    const Case cases[] = {{"first byte", 0, false},          {"64th byte", 63, false},
                          {"last byte", 99999, false},       {"64th from the end", 100000 - 64, false},
                          {"one byte shorter", 99999, true}, {"half the length", 50000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> other = unit;
        if (c.length) {
            other.resize(c.at);
        } else {
            other[c.at] ^= 1;
        }
        EXPECT_NE(velkaro_timeline::KeyOf(other.data(), other.size()), key);
    }
    // Short units, down to none, have keys too.
    for (size_t n : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 129u}) {
        SCOPED_TRACE(n);
        EXPECT_NE(velkaro_timeline::KeyOf(unit.data(), n), 0u);
        if (n > 0) {
            EXPECT_NE(velkaro_timeline::KeyOf(unit.data(), n), velkaro_timeline::KeyOf(unit.data(), n - 1));
        }
    }
}

}  // namespace
