// The road kit's thread record against a program of its own: what the record holds once a program has ended every
// thread before its exit, in its static teardown, or not at all, and that an exit without teardown writes none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/child.h"
#include "testkit/tempdir.h"
#include "testkit/threads.h"

namespace {

using velkaro::testkit::Child;
using velkaro::testkit::TempDir;

TEST(ThreadRecord, ListsTheThreadsLeftAfterTheTeardown) {
    struct Case {
        const char* how;
        size_t threads;  // none when no record is written
        bool leftBehind;
    } cases[] = {{"join", 1, false}, {"static", 1, false}, {"leave", 2, true}, {"exit", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TempDir dir;
        const std::string record = dir.file("threads.txt");
        Child probe(THREAD_RECORD_PROBE, {c.how}, velkaro::testkit::threadRecordEnvironment(record));
        const pid_t pid = probe.pid();
        ASSERT_EQ(0, probe.Wait(30000));
        const auto threads = velkaro::testkit::readThreadRecord(record);
        ASSERT_EQ(c.threads > 0, threads.has_value()) << "a record only of an exit that tore down";
        if (!threads) continue;
        bool main = false, left = false;
        std::string text;
        for (const std::string& line : *threads) {
            main = main || line.rfind(std::to_string(pid) + " ", 0) == 0;
            left = left || line.find(" left-behind") != std::string::npos;
            text += line + "\n";
        }
        EXPECT_EQ(c.threads, threads->size()) << text;
        EXPECT_TRUE(main) << "the main thread is listed";
        EXPECT_EQ(c.leftBehind, left) << text;
    }
}

}  // namespace
