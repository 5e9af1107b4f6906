// The road kit's thread record against a program of its own: what the record holds when main returns and at the end
// once a program has ended every thread before main returned, in its static teardown, or not at all; that a thread
// told to stop that is still on its way out is waited for, one nobody stopped is listed; that a program that calls
// exit in main has no record of main's return, and an exit without teardown writes none.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testkit/child.h"
#include "testkit/tempdir.h"
#include "testkit/threads.h"

namespace {

using velkaro::testkit::Child;
using velkaro::testkit::TempDir;

// The threads of a record: how many, whether the main one and the probe's own are among them, and the list.
struct Listed {
    size_t count = 0;
    bool main = false;
    bool leftBehind = false;
    std::string text;
};

Listed List(const std::vector<std::string>& threads, pid_t pid) {
    Listed l;
    l.count = threads.size();
    for (const std::string& line : threads) {
        l.main = l.main || line.rfind(std::to_string(pid) + " ", 0) == 0;
        l.leftBehind = l.leftBehind || line.find(" left-behind") != std::string::npos;
        l.text += line + "\n";
    }
    return l;
}

TEST(ThreadRecord, ListsTheThreadsLeftWhenMainReturnsAndAfterTheTeardown) {
    struct Case {
        const char* how;
        size_t atMain;  // none when main did not return
        size_t atEnd;   // none when no record is written
    } cases[] = {{"join", 1, 1},  {"static", 2, 1}, {"leave", 2, 2},
                 {"asked", 1, 1}, {"quit", 0, 1},   {"exit", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TempDir dir;
        const std::string record = dir.file("threads.txt");
        Child probe(THREAD_RECORD_PROBE, {c.how}, velkaro::testkit::threadRecordEnvironment(record));
        const pid_t pid = probe.pid();
        ASSERT_EQ(0, probe.Wait(30000));
        struct Point {
            const char* when;
            std::optional<std::vector<std::string>> threads;
            size_t expected;
        } points[] = {{"at main's return", velkaro::testkit::readThreadRecordAtMain(record), c.atMain},
                      {"at the end", velkaro::testkit::readThreadRecord(record), c.atEnd}};
        for (const Point& p : points) {
            SCOPED_TRACE(p.when);
            ASSERT_EQ(p.expected > 0, p.threads.has_value()) << "a record only of a point the program reached";
            if (!p.threads) continue;
            const Listed l = List(*p.threads, pid);
            EXPECT_EQ(p.expected, l.count) << l.text;
            EXPECT_TRUE(l.main) << "the main thread is listed";
            EXPECT_EQ(p.expected > 1, l.leftBehind) << l.text;
        }
    }
}

}  // namespace
