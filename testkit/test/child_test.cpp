// A program run beside the test: its environment, its own process group, its output in a file, and the waits.
#include "testkit/child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "testkit/cpu_share.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/xvfb.h"

namespace velkaro::testkit {
namespace {

// A read error (a folder, a /proc file of a process that ended after the open) is an empty text, never an
// exception out of the stream's buffer that would end the test program.
TEST(TestFiles, WhatCannotBeReadIsEmpty) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a.txt"), std::string("one\0two", 7)));
    EXPECT_EQ(std::string("one\0two", 7), readFile(dir.file("a.txt")));
    EXPECT_EQ("", readFile(dir.file("missing")));
    EXPECT_EQ("", readFile(dir.path()));
}

TEST(ChildProcess, OwnGroupOutputFileAndEnvironment) {
    setenv("CHILD_TEST_GONE", "there", 1);
    TempDir dir;
    const std::string out = dir.file("out.txt");
    ChildOptions o;
    o.ownGroup = true;
    o.outputFile = out;
    Child c("/bin/sh",
            {"-c", "echo \"out:$CHILD_TEST_SET\"; echo \"err:${CHILD_TEST_GONE-unset}\" >&2; ps -o pgid= -p $$"},
            {"CHILD_TEST_SET=set", "CHILD_TEST_GONE"}, o);
    ASSERT_TRUE(c.started());
    const pid_t pid = c.pid();
    EXPECT_EQ(c.Wait(30000), 0);
    EXPECT_FALSE(c.started());
    // Once reaped, the status stays for later asks.
    EXPECT_EQ(c.Poll(), 0);
    const std::string text = readFile(out);
    EXPECT_NE(text.find("out:set\n"), std::string::npos) << text;
    EXPECT_NE(text.find("err:unset\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(pid)), std::string::npos) << text;
    unsetenv("CHILD_TEST_GONE");
}

// A test killed at its time-out takes what it started with it: nothing is left holding an address or a display for
// the tests after it. A test process starts it and is killed; the orphan comes to this test, which reaps it.
TEST(ChildProcess, EndsWithTheTestThatStartedItHoweverThatEnds) {
    const std::vector<std::pair<std::string, std::function<pid_t()>>> starts = {
        {"a program", [] { return (new Child("/bin/sh", {"-c", "exec sleep 600"}, {}))->pid(); }},
        {"Xvfb", [] { return Xvfb::available() ? (new Xvfb(64, 64))->pid() : -1; }},
    };
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const auto& [what, start] : starts) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t test = fork();
        ASSERT_GE(test, 0);
        if (test == 0) {
            close(fds[0]);
            const pid_t started = start();
            if (write(fds[1], &started, sizeof started) != sizeof started) _exit(1);
            for (;;) pause();
        }
        close(fds[1]);
        pid_t started = -1;
        const bool told = read(fds[0], &started, sizeof started) == sizeof started;
        close(fds[0]);
        kill(test, SIGKILL);
        waitpid(test, nullptr, 0);
        ASSERT_TRUE(told) << what;
        if (started <= 0) continue;  // not installed
        int status = 0;
        const bool ended = eventually([&] { return waitpid(started, &status, WNOHANG) == started; }, 30000);
        if (!ended) {
            kill(started, SIGKILL);
            waitpid(started, nullptr, 0);
        }
        EXPECT_TRUE(ended) << what << " outlived the test that started it";
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(ChildProcess, PollNeitherWaitsNorStops) {
    Child c("/bin/sh", {"-c", "exec sleep 600"}, {});
    ASSERT_TRUE(c.started());
    EXPECT_EQ(c.Poll(), std::nullopt);
    EXPECT_EQ(c.Poll(), std::nullopt);
    EXPECT_TRUE(c.started());
    c.Stop();
}

TEST(ChildProcess, OneThatNeverStartedReapsNoOtherChild) {
    Child other("/bin/sh", {"-c", "exit 3"}, {});
    ASSERT_TRUE(other.started());
    // Ended, not yet reaped.
    ASSERT_TRUE(eventually([&] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(other.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == other.pid();
    }, 30000));
    ChildOptions o;
    o.outputFile = "/nonexistent-folder/out.txt";
    Child never("/bin/true", {}, {}, o);
    EXPECT_FALSE(never.started());
    EXPECT_EQ(never.Poll(), std::nullopt);
    EXPECT_EQ(never.Wait(100), -1);
    EXPECT_EQ(other.Wait(30000), 3);
}

// A read-only folder holds for the child and what it starts, root included, and only for it: the test and the
// rest of the system write there as before, and the folder's files stay readable and runnable.
TEST(ChildProcess, ReadOnlyFoldersHoldForTheChildAlone) {
    std::string why;
    if (!CanMakeReadOnlyFolders(&why)) GTEST_SKIP() << why;
    TempDir dir;
    std::filesystem::create_directories(dir.file("program"));
    std::filesystem::create_directories(dir.file("free"));
    ASSERT_TRUE(writeFile(dir.file("program/tool.sh"), "echo ran\n"));
    ChildOptions o;
    o.readOnlyFolders = {dir.file("program")};
    Child c("/bin/sh",
            {"-c", "sh " + dir.file("program/tool.sh") + "; touch " + dir.file("program/new") +
                       " 2>/dev/null || echo refused; touch " + dir.file("free/new") + " && echo free; sh -c 'touch " +
                       dir.file("program/grandchild") + " 2>/dev/null' || echo refused-too"},
            {}, o);
    ASSERT_TRUE(c.started());
    EXPECT_EQ(c.Wait(30000), 0) << c.output();
    EXPECT_EQ(c.outputLines(), (std::vector<std::string>{"ran", "refused", "free", "refused-too"})) << c.output();
    EXPECT_FALSE(std::filesystem::exists(dir.file("program/new")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("program/grandchild")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("free/new")));
    ASSERT_TRUE(writeFile(dir.file("program/after"), "")) << "the test's own view stays writable";
}

}  // namespace
}  // namespace velkaro::testkit

namespace velkaro::testkit {
namespace {

// A process that would take a whole core gets no more than its share, both ways the share is made: a quota where a
// group can be made, and pinned beside busy loops.
TEST(CpuShareOfACore, ABusyProcessGetsNoMoreThanItsShare) {
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pinned" : "as the system allows");
        if (pinned) setenv("VELKARO_CPU_SHARE", "pinned", 1);
        {
            CpuShare share(0.2);
            SCOPED_TRACE(share.How());
            if (pinned) {
                EXPECT_EQ(share.How().find("pinned"), 0u) << share.How();
            }
            Child busy("/bin/sh", {"-c", "while :; do :; done"}, {});
            ASSERT_TRUE(share.Confine(busy.pid())) << share.error();
            const double before = CpuSecondsOf(busy.pid()).value_or(-1);
            const auto t0 = std::chrono::steady_clock::now();
            // Over a second and a half it gets about 0.3 s of a core.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            const double used = CpuSecondsOf(busy.pid()).value_or(-1) - before;
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            EXPECT_LT(used, 0.45 * wall) << used << " s of CPU in " << wall << " s";
            busy.Stop();
        }
        unsetenv("VELKARO_CPU_SHARE");
    }
}

}  // namespace
}  // namespace velkaro::testkit
