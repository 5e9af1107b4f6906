// Bands on the helper threads: each band once, side by side while a use lives, callers at once, and no helper
// once the last use has ended; as many threads as the processors the program may use.
#include "side_by_side.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testkit/cpu_share.h"
#include "testkit/tempdir.h"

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

// ---- The processors the program may use

// A tree of the files a process's control groups are read from, under root: each name with its text.
void WriteTree(const std::string& root, const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, text] : files) {
        const std::string path = root + name;
        for (size_t slash = path.find('/', root.size() + 1); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            mkdir(path.substr(0, slash).c_str(), 0700);
        }
        ASSERT_TRUE(velkaro::testkit::writeFile(path, text)) << path;
    }
}

TEST(CpuQuota, IsTheTightestOfTheGroupAndItsParentsInEitherVersion) {
    const std::string v2Mount = "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev shared:4 - cgroup2 cgroup2 rw\n";
    const std::string v1Mount =
        "31 25 0:27 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid shared:9 - cgroup cgroup rw,cpu,cpuacct\n"
        "32 25 0:28 / /sys/fs/cgroup/cpuset rw,nosuid shared:10 - cgroup cgroup rw,cpuset\n";
    const std::string v1Dir = "/sys/fs/cgroup/cpu,cpuacct";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        double quota;
    } cases[] = {
        {"v2, the group's own",
         {{"/proc/self/mountinfo", v2Mount},
          {"/proc/self/cgroup", "0::/user.slice/app\n"},
          {"/sys/fs/cgroup/user.slice/app/cpu.max", "20000 100000\n"},
          {"/sys/fs/cgroup/user.slice/cpu.max", "max 100000\n"}},
         0.2},
        {"v2, a parent's",
         {{"/proc/self/mountinfo", v2Mount},
          {"/proc/self/cgroup", "0::/user.slice/app\n"},
          {"/sys/fs/cgroup/user.slice/app/cpu.max", "max 100000\n"},
          {"/sys/fs/cgroup/user.slice/cpu.max", "150000 100000\n"},
          {"/sys/fs/cgroup/cpu.max", "400000 100000\n"}},
         1.5},
        {"v2, none set",
         {{"/proc/self/mountinfo", v2Mount},
          {"/proc/self/cgroup", "0::/app\n"},
          {"/sys/fs/cgroup/app/cpu.max", "max 100000\n"}},
         0},
        {"v1, beside a cpuset and a memory group",
         {{"/proc/self/mountinfo", v1Mount},
          {"/proc/self/cgroup", "7:memory:/x\n6:cpuset:/velkaro\n5:cpu,cpuacct:/velkaro\n"},
          {v1Dir + "/velkaro/cpu.cfs_quota_us", "2000\n"},
          {v1Dir + "/velkaro/cpu.cfs_period_us", "10000\n"},
          {"/sys/fs/cgroup/cpuset/velkaro/cpu.cfs_quota_us", "1000\n"},
          {"/sys/fs/cgroup/cpuset/velkaro/cpu.cfs_period_us", "10000\n"}},
         0.2},
        {"v1, none set",
         {{"/proc/self/mountinfo", v1Mount},
          {"/proc/self/cgroup", "5:cpu,cpuacct:/velkaro\n"},
          {v1Dir + "/velkaro/cpu.cfs_quota_us", "-1\n"},
          {v1Dir + "/velkaro/cpu.cfs_period_us", "100000\n"}},
         0},
        // A container's mount shows its own group as the mount's root.
        {"v1, a container's",
         {{"/proc/self/mountinfo", "40 30 0:27 /docker/abc /sys/fs/cgroup/cpu ro - cgroup cgroup rw,cpu,cpuacct\n"},
          {"/proc/self/cgroup", "5:cpu,cpuacct:/docker/abc\n"},
          {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "250000"},
          {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000"}},
         2.5},
        {"both versions, v1's the tighter",
         {{"/proc/self/mountinfo", v2Mount + v1Mount},
          {"/proc/self/cgroup", "5:cpu,cpuacct:/a\n0::/b\n"},
          {"/sys/fs/cgroup/b/cpu.max", "300000 100000"},
          {v1Dir + "/a/cpu.cfs_quota_us", "50000"},
          {v1Dir + "/a/cpu.cfs_period_us", "100000"}},
         0.5},
        {"files that tell nothing",
         {{"/proc/self/mountinfo", "garbage\n - \n"},
          {"/proc/self/cgroup", "::\n0\n"},
          {"/sys/fs/cgroup/cpu.max", "some text"}},
         0},
        {"no files", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velkaro::testkit::TempDir dir;
        ASSERT_NO_FATAL_FAILURE(WriteTree(dir.path(), c.files));
        EXPECT_DOUBLE_EQ(velkaro::CpuQuotaProcessors(dir.path()), c.quota);
    }
}

// The processors a thread bound to one may use: one, and so no helper thread.
TEST(UsableProcessors, AThreadBoundToOneProcessorUsesOneAndNoHelper) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    size_t usable = 0, helpers = 0;
    std::thread bound([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) return;
        usable = velkaro::UsableProcessors();
        const velkaro::SideBySideUse use;
        helpers = velkaro::SideBySideHelpers();
    });
    bound.join();
    EXPECT_EQ(usable, 1u);
    EXPECT_EQ(helpers, 0u);
    const double quota = velkaro::CpuQuotaProcessors();
    const size_t own = static_cast<size_t>(CPU_COUNT(&all));
    EXPECT_EQ(velkaro::UsableProcessors(), quota > 0 ? std::min(own, static_cast<size_t>(std::ceil(quota))) : own);
}

// A process given a fifth of a processor, as a busy computer or a container leaves it (a quota of its group where
// the system lets the test make one, else pinned beside busy loops): one processor.
TEST(UsableProcessors, AProcessGivenAFifthOfAProcessorUsesOne) {
    velkaro::testkit::CpuShare share(0.2);
    int go[2], answer[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = 0;
        if (read(go[0], &byte, 1) != 1) _exit(1);
        const size_t usable = velkaro::UsableProcessors();
        _exit(write(answer[1], &usable, sizeof usable) == sizeof usable ? 0 : 1);
    }
    const bool confined = share.Confine(child);
    EXPECT_TRUE(confined) << share.error();
    ASSERT_EQ(write(go[1], "g", 1), 1);
    size_t usable = 0;
    EXPECT_EQ(read(answer[0], &usable, sizeof usable), static_cast<ssize_t>(sizeof usable));
    int status = -1;
    waitpid(child, &status, 0);
    for (int fd : {go[0], go[1], answer[0], answer[1]}) close(fd);
    EXPECT_EQ(status, 0);
    if (confined) {
        EXPECT_EQ(usable, 1u) << share.How();
    }
}

}  // namespace
