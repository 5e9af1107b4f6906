// Process calls, signal sets and masks, the system-control hook and the run statistics of the OS adapter.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hidden_proc.h"
#include "kelto_os_mem.h"
#include "kelto_os_process.h"
#include "testkit/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(OsProcess, ProcessCallsPassToTheSystem) {
    EXPECT_EQ(ZORP_GetPID(), getpid());
    EXPECT_EQ(ZORP_CreateProcess(), 0);

    pid_t child = ZORP_Fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ZORP_Exit(7);
    }
    int status = 0;
    ASSERT_EQ(ZORP_Waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);

    child = ZORP_Fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pause();
        _exit(0);
    }
    EXPECT_EQ(ZORP_Kill(child, SIGTERM), 0);
    ASSERT_EQ(ZORP_Wait(&status), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    status = ZORP_System("exit 3");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);

    child = ZORP_Fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char* const arguments[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("exit 5"),
                                   nullptr};
        ZORP_Execvp("sh", arguments);
        _exit(99);
    }
    ASSERT_EQ(ZORP_Waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 5);
    char* const none[] = {nullptr};
    EXPECT_EQ(ZORP_Execv("/no/such/program", none), -1);
}

TEST(OsProcess, ExitSkipsExitHandlersAndStreamBuffers) {
    EXPECT_EXIT(
        {
            atexit([] { fputs("handler ran", stderr); });
            fputs("buffered", stdout);
            ZORP_Exit(4);
        },
        testing::ExitedWithCode(4), "^$");
}

TEST(OsSignal, SetsAreOneWordWithSignalNAtBitNMinusOne) {
    ZORP_SIGSET_T set = 0x1234;
    EXPECT_EQ(ZORP_SigEmptySet(&set), 0);
    EXPECT_EQ(set, 0u);
    EXPECT_EQ(ZORP_SigAddSet(&set, 1), 0);
    EXPECT_EQ(set, 1u);
    EXPECT_EQ(ZORP_SigAddSet(&set, 32), 0);
    EXPECT_EQ(set, 0x80000001u);
    for (int outside : {33, 0, -1, 64}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(ZORP_SigAddSet(&set, outside), 0);
        EXPECT_EQ(set, 0x80000001u);
        EXPECT_EQ(ZORP_SigDelSet(&set, outside), 0);
        EXPECT_EQ(set, 0x80000001u);
        EXPECT_EQ(ZORP_SigIsMember(&set, outside), 0);
    }
    EXPECT_EQ(ZORP_SigIsMember(&set, 1), 1);
    EXPECT_EQ(ZORP_SigIsMember(&set, 2), 0);
    EXPECT_EQ(ZORP_SigDelSet(&set, 1), 0);
    EXPECT_EQ(set, 0x80000000u);
    EXPECT_EQ(ZORP_SigFillSet(&set), 0);
    EXPECT_EQ(set, 0xFFFFFFFFu);

    EXPECT_EQ(ZORP_SigEmptySet(nullptr), -1);
    EXPECT_EQ(ZORP_SigFillSet(nullptr), -1);
    EXPECT_EQ(ZORP_SigAddSet(nullptr, 1), -1);
    EXPECT_EQ(ZORP_SigDelSet(nullptr, 1), -1);
    EXPECT_EQ(ZORP_SigIsMember(nullptr, 1), -1);
    EXPECT_EQ(ZORP_SigProcmask(SIG_BLOCK, nullptr, nullptr), -1);
    EXPECT_EQ(ZORP_PthreadSigmask(SIG_BLOCK, nullptr, nullptr), -1);
    EXPECT_EQ(ZORP_SigPending(nullptr), -1);
    EXPECT_EQ(ZORP_SigSuspend(nullptr), -1);
    int signal = 0;
    EXPECT_EQ(ZORP_SigWait(nullptr, &signal), -1);
    EXPECT_EQ(ZORP_SigWait(&set, nullptr), -1);
}

TEST(OsSignal, CallsThatAreNotOfferedWaitForNothing) {
    ZORP_SIGSET_T set = 0;
    siginfo_t info;
    struct timespec timeout = {10, 0};
    EXPECT_EQ(ZORP_SigWaitInfo(&set, &info), 0);
    EXPECT_EQ(ZORP_SigWaitInfo(nullptr, &info), -1);
    EXPECT_EQ(ZORP_SigWaitInfo(&set, nullptr), -1);
    EXPECT_EQ(ZORP_SigTimedWait(&set, &info, &timeout), 0);
    EXPECT_EQ(ZORP_SigTimedWait(&set, nullptr, &timeout), -1);
    union sigval value;
    value.sival_int = 1;
    EXPECT_EQ(ZORP_SigQueue(getpid(), SIGUSR1, value), -1);
}

std::atomic<int> g_caught{0};

TEST(OsSignal, MasksPendingSignalsAndWaitingMeetTheSystem) {
    // Runs in a thread of its own so that the mask changes do not outlive the test.
    std::thread worker([] {
        ZORP_SIGSET_T usr1 = 0;
        ZORP_SigAddSet(&usr1, SIGUSR1);
        ZORP_SIGSET_T old = 0xDEAD;
        ASSERT_EQ(ZORP_PthreadSigmask(SIG_BLOCK, &usr1, &old), 0);
        EXPECT_EQ(ZORP_SigIsMember(&old, SIGUSR1), 0);
        ZORP_SIGSET_T now = 0;
        ASSERT_EQ(ZORP_PthreadSigmask(SIG_BLOCK, &usr1, &now), 0);
        EXPECT_EQ(ZORP_SigIsMember(&now, SIGUSR1), 1);

        ASSERT_EQ(ZORP_PthreadKill(pthread_self(), SIGUSR1), 0);
        ZORP_SIGSET_T pending = 0;
        ASSERT_EQ(ZORP_SigPending(&pending), 0);
        EXPECT_EQ(ZORP_SigIsMember(&pending, SIGUSR1), 1);
        int signal = 0;
        ASSERT_EQ(ZORP_SigWait(&usr1, &signal), 0);
        EXPECT_EQ(signal, SIGUSR1);
        ASSERT_EQ(ZORP_SigPending(&pending), 0);
        EXPECT_EQ(ZORP_SigIsMember(&pending, SIGUSR1), 0);
    });
    worker.join();

    g_caught = 0;
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = [](int) { g_caught.fetch_add(1); };
    struct sigaction previous;
    ASSERT_EQ(ZORP_SigAction(SIGUSR2, &action, &previous), 0);
    ASSERT_EQ(raise(SIGUSR2), 0);
    EXPECT_EQ(g_caught.load(), 1);
    EXPECT_EQ(ZORP_Signal(SIGUSR2, [](int) { g_caught.fetch_add(10); }), 0);
    ASSERT_EQ(raise(SIGUSR2), 0);
    EXPECT_EQ(g_caught.load(), 11);
    ASSERT_EQ(ZORP_SigAction(SIGUSR2, &previous, nullptr), 0);

    ZORP_SIGSET_T none = 0;
    ZORP_SIGSET_T old = 0;
    EXPECT_EQ(ZORP_SigProcmask(SIG_BLOCK, &none, &old), 0);
}

std::string g_hookName;
uint32_t g_hookTid = 0;

TEST(OsSysCtrl, TaskAnnouncementsReachTheRegisteredHookOrStandardOutput) {
    testing::internal::CaptureStdout();
    ZORP_SysCtrlRegTaskTid("msg", 42);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ZORP_SysCtrlRegTaskTid msg, thread id is 42\n");

    EXPECT_EQ(ZORP_SYSCTRL_RegSysCtrlRegTaskTid([](const char* name, uint32_t tid) {
                  g_hookName = name;
                  g_hookTid = tid;
              }),
              0);
    testing::internal::CaptureStdout();
    ZORP_SysCtrlRegTaskTid("timer", 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_hookName, "timer");
    EXPECT_EQ(g_hookTid, 7u);
    EXPECT_EQ(ZORP_SYSCTRL_RegSysCtrlRegTaskTid(nullptr), 0);
}

TEST(OsRunStat, NullArgumentsGive3AtOnce) {
    testing::internal::CaptureStdout();
    auto start = Clock::now();
    EXPECT_EQ(ZORP_OS_GetCPUBusyRateAll(nullptr), 3u);
    uint32_t count = 0;
    ZORP_PROC_STAT_S* list = nullptr;
    EXPECT_EQ(ZORP_OS_GetCPUBusyRate(nullptr, &count), 3u);
    EXPECT_EQ(ZORP_OS_GetCPUBusyRate(&list, nullptr), 3u);
    uint32_t total = 0;
    uint32_t free = 0;
    EXPECT_EQ(ZORP_OS_GetMEMAllocRate(nullptr, &free, &count, &list), 3u);
    ZORP_PROC_STAT_S stale;
    ZORP_PROC_STAT_S* notNull = &stale;
    EXPECT_EQ(ZORP_OS_GetMEMAllocRate(&total, &free, &count, &notNull), 3u);
    ZORP_PROC_THREAD_S* threads = nullptr;
    EXPECT_EQ(ZORP_OS_GetProcThread(nullptr, &count, &threads), 3u);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("(null),(null) \n"), std::string::npos);
}

TEST(OsRunStat, WithoutProcEveryStatisticGives2AtOnce) {
    velkaro::testkit::TempDir dir;
    const std::string out = dir.file("stdout");
    int rc = kelto_test::runWithoutProc(
        [] {
            auto start = Clock::now();
            uint32_t rate = 0;
            if (ZORP_OS_GetCPUBusyRateAll(&rate) != 2) {
                return 1;
            }
            ZORP_PROC_STAT_S* list = nullptr;
            uint32_t count = 0;
            if (ZORP_OS_GetCPUBusyRate(&list, &count) != 2 || list != nullptr) {
                return 2;
            }
            uint32_t total = 0;
            uint32_t free = 0;
            if (ZORP_OS_GetMEMAllocRate(&total, &free, &count, &list) != 2 || list != nullptr) {
                return 3;
            }
            ZORP_PROC_THREAD_S* threads = nullptr;
            if (ZORP_OS_GetProcThread("init", &count, &threads) != 2 || threads != nullptr) {
                return 4;
            }
            // A call that had measured would have slept its second.
            return Clock::now() - start < std::chrono::seconds(1) ? 0 : 5;
        },
        out.c_str());
    if (rc == kelto_test::kCannotHideProc) {
        GTEST_SKIP() << "no privilege to hide /proc here";
    }
    EXPECT_EQ(rc, 0);
    const std::string text = velkaro::testkit::readFile(out);
    for (const char* line : {"ZORP_OS_GetCPUBusyRateAll,Open proc file system failed \n",
                             "ZORP_OS_GetCPUBusyRate,Open proc file system failed \n",
                             "ZORP_OS_GetMEMAllocRate,Open proc file system failed \n",
                             "Can not find this process: init\n"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(text.find(line), std::string::npos) << text;
    }
}

// Keeps one processor busy until told to stop.
class Spinner {
public:
    Spinner()
        : thread_([this] {
              while (!stop_.load(std::memory_order_relaxed)) {
              }
          }) {}
    ~Spinner() {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The processors /proc/stat counts ("cpuN" lines), which the system rate is shared out over.
unsigned statProcessors() {
    std::ifstream in("/proc/stat");
    unsigned count = 0;
    for (std::string line; std::getline(in, line);) {
        count += line.size() > 3 && line.compare(0, 3, "cpu") == 0 && std::isdigit(static_cast<unsigned char>(line[3]));
    }
    return count;
}

// With one processor kept busy during the second, the system's rate is at least half of that processor's
// share: a loaded machine only raises it.
TEST(OsRunStat, SystemLoadIsMeasuredOverOneSecond) {
    const unsigned processors = statProcessors();
    ASSERT_GT(processors, 0u);
    Spinner spin;
    uint32_t rate = 123456;
    auto start = Clock::now();
    ASSERT_EQ(ZORP_OS_GetCPUBusyRateAll(&rate), 0u);
    auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_GE(rate, 10000u / processors / 2);
    EXPECT_LE(rate, 10000u);
}

// The command name of this process as the kernel records it, and a unique one set for the test.
class ProcessName {
public:
    ProcessName() {
        prctl(PR_GET_NAME, old_);
        snprintf(name_, sizeof(name_), "osb%d", static_cast<int>(getpid()));
        prctl(PR_SET_NAME, name_);
    }
    ~ProcessName() { prctl(PR_SET_NAME, old_); }
    const char* get() const { return name_; }

private:
    char old_[17] = {};
    char name_[17] = {};
};

TEST(OsRunStat, PerProcessShareSeesABusyProcess) {
    ProcessName name;
    Spinner spin;
    ZORP_PROC_STAT_S* list = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(ZORP_OS_GetCPUBusyRate(&list, &count), 0u);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(count, 0u);
    const ZORP_PROC_STAT_S* self = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_LT(strlen(list[i].name), sizeof(list[i].name));
        if (strcmp(list[i].name, name.get()) == 0) {
            self = &list[i];
        }
    }
    ASSERT_NE(self, nullptr);
    // A spinning thread shows a share above 0 however loaded the machine is; how large depends on the load, so
    // only the bounds are checked.
    EXPECT_GT(self->value, 0u);
    EXPECT_LE(self->value, 10000u);
    ZORP_MemFreeD(list, __LINE__, __FILE__);
}

TEST(OsRunStat, MemoryTotalsAndPerProcessSizes) {
    ProcessName name;
    uint32_t total = 0;
    uint32_t free = 0;
    uint32_t count = 0;
    ZORP_PROC_STAT_S* list = nullptr;
    ASSERT_EQ(ZORP_OS_GetMEMAllocRate(&total, &free, &count, &list), 0u);
    // The total is the system's, in KB, as /proc/meminfo gives it.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    unsigned long long memTotal = 0;
    while (meminfo >> key && key != "MemTotal:") {
        meminfo.ignore(256, '\n');
    }
    meminfo >> memTotal;
    ASSERT_GT(memTotal, 0u);
    EXPECT_EQ(total, memTotal);
    EXPECT_LE(free, total);
    ASSERT_NE(list, nullptr);
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (strcmp(list[i].name, name.get()) == 0) {
            found = true;
            EXPECT_GT(list[i].value, 0u);
        }
    }
    EXPECT_TRUE(found);
    ZORP_MemFreeD(list, __LINE__, __FILE__);
}

TEST(OsRunStat, ThreadsOfANamedProcess) {
    ProcessName name;
    std::atomic<bool> stop{false};
    std::atomic<int> ready{0};
    std::vector<pid_t> tids(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            tids[i] = static_cast<pid_t>(syscall(SYS_gettid));
            ready.fetch_add(1);
            while (!stop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    while (ready.load() < 2) {
        std::this_thread::yield();
    }
    uint32_t count = 0;
    ZORP_PROC_THREAD_S* list = nullptr;
    ASSERT_EQ(ZORP_OS_GetProcThread(name.get(), &count, &list), 0u);
    ASSERT_NE(list, nullptr);
    std::vector<pid_t> seen;
    for (uint32_t i = 0; i < count; ++i) {
        seen.push_back(static_cast<pid_t>(list[i].id));
        EXPECT_LE(list[i].state, 5u);
    }
    ZORP_MemFreeD(list, __LINE__, __FILE__);
    stop.store(true);
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), getpid()), seen.end());
    for (pid_t tid : tids) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), tid), seen.end());
    }

    testing::internal::CaptureStdout();
    EXPECT_EQ(ZORP_OS_GetProcThread("no-such-process-here", &count, &list), 2u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can not find this process: no-such-process-here\n");
}

TEST(OsRunStat, NamesCutByTheKernelMatchOnTheirFirst15Characters) {
    char old[17] = {};
    prctl(PR_GET_NAME, old);
    char cut[16];
    snprintf(cut, sizeof(cut), "q%014d", static_cast<int>(getpid()));
    prctl(PR_SET_NAME, cut);
    const std::string longer = std::string(cut) + "-and-more";
    uint32_t count = 0;
    ZORP_PROC_THREAD_S* list = nullptr;
    uint32_t rc = ZORP_OS_GetProcThread(longer.c_str(), &count, &list);
    prctl(PR_SET_NAME, old);
    ASSERT_EQ(rc, 0u);
    ASSERT_NE(list, nullptr);
    bool self = false;
    for (uint32_t i = 0; i < count; ++i) {
        self = self || static_cast<pid_t>(list[i].id) == getpid();
    }
    EXPECT_TRUE(self);
    ZORP_MemFreeD(list, __LINE__, __FILE__);
}

}  // namespace
