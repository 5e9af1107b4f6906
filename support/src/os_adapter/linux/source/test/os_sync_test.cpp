// Mutexes, read-write locks, condition variables, threads and semaphores of the OS adapter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kelto_os_adapter.h"
#include "testkit/timing.h"

namespace {

using Clock = std::chrono::steady_clock;

using velkaro::testkit::msSince;

TEST(OsMutex, StaticallyMarkedMutexCompletesOnFirstLock) {
    // The initialiser puts two marks into the mutex. The first lock completes it and sets both
    // marks to 0xFFFFFFFF, so that later locks find it ready.
    static ZORP_MUTEX_S m = ZORP_MUTEX_INITIALIZER;
    EXPECT_EQ(m.mark1, 0xABBABEEFu);
    EXPECT_EQ(m.mark2, 0xCDDCCDCFu);
    EXPECT_EQ(ZORP_MutexLock(&m), 0);
    EXPECT_EQ(m.mark1, 0xFFFFFFFFu);
    EXPECT_EQ(m.mark2, 0xFFFFFFFFu);
    EXPECT_EQ(ZORP_MutexUnLock(&m), 0);
    EXPECT_EQ(ZORP_MutexLock(&m), 0);
    // The same thread already holds the lock. EBUSY shows that a mutex completed this way is not
    // recursive.
    EXPECT_EQ(ZORP_MutexTryLock(&m), EBUSY);
    EXPECT_EQ(ZORP_MutexUnLock(&m), 0);
}

TEST(OsMutex, StaticallyMarkedTryLockCompletesToo) {
    ZORP_MUTEX_S m = ZORP_MUTEX_INITIALIZER;
    // A try lock may also be the first use, so it has to complete the mutex as a plain lock does.
    EXPECT_EQ(ZORP_MutexTryLock(&m), 0);
    EXPECT_EQ(m.mark2, 0xFFFFFFFFu);
    EXPECT_EQ(ZORP_MutexUnLock(&m), 0);
    EXPECT_EQ(ZORP_MutexDestroy(&m), 0);
}

// Many threads lock a fresh marked mutex for the first time at once; a second completion while one of them
// holds it would let two threads in together.
TEST(OsMutex, ConcurrentFirstLocksCompleteOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        // A new mutex for each round, since the first lock, and with it the race, happens once in
        // the life of a mutex.
        ZORP_MUTEX_S m = ZORP_MUTEX_INITIALIZER;
        std::atomic<int> inside{0};
        std::atomic<bool> overlap{false};
        int counter = 0;
        std::barrier sync(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                // The barrier lets all eight threads go together, which makes them meet in the
                // first lock.
                sync.arrive_and_wait();
                ASSERT_EQ(ZORP_MutexLock(&m), 0);
                // fetch_add returns the count from before, so anything but 0 means that another
                // thread is inside as well.
                if (inside.fetch_add(1) != 0) {
                    overlap = true;
                }
                // A plain int on purpose: only the mutex protects it, so increments lost to a
                // broken lock show up in the total.
                ++counter;
                // Giving up the processor while holding the lock gives a second thread time to
                // slip in if exclusion fails.
                std::this_thread::yield();
                inside.fetch_sub(1);
                ASSERT_EQ(ZORP_MutexUnLock(&m), 0);
            });
        }
        // All threads are joined before the counter is read and the mutex destroyed, as they use
        // both by reference.
        for (auto& th : threads) {
            th.join();
        }
        ASSERT_FALSE(overlap) << "round " << round;
        ASSERT_EQ(counter, kThreads);
        ASSERT_EQ(m.mark1, 0xFFFFFFFFu);
        ASSERT_EQ(ZORP_MutexDestroy(&m), 0);
    }
}

TEST(OsMutex, NullArgumentsAndRecursion) {
    EXPECT_EQ(ZORP_MutexLock(nullptr), -1);
    EXPECT_EQ(ZORP_MutexTryLock(nullptr), -1);
    EXPECT_EQ(ZORP_MutexUnLock(nullptr), -1);
    EXPECT_EQ(ZORP_MutexInit(nullptr, nullptr), -1);
    EXPECT_EQ(ZORP_MutexInitRecursive(nullptr), -1);
    EXPECT_EQ(ZORP_MutexDestroy(nullptr), -1);

    ZORP_MUTEX_S r;
    ASSERT_EQ(ZORP_MutexInitRecursive(&r), 0);
    EXPECT_EQ(ZORP_MutexLock(&r), 0);
    // On a mutex that is not recursive this second lock by the same thread would block forever.
    EXPECT_EQ(ZORP_MutexLock(&r), 0);
#if !defined(__SANITIZE_THREAD__)
    // Destroying a held mutex is undefined in POSIX; glibc refuses it, and ThreadSanitizer reports the attempt
    // itself, so the refusal is checked in the other builds only.
    EXPECT_EQ(ZORP_MutexDestroy(&r), -1);  // held: the platform refuses
#endif
    // Two locks need two unlocks; the destroy below succeeds because the count is back at zero.
    EXPECT_EQ(ZORP_MutexUnLock(&r), 0);
    EXPECT_EQ(ZORP_MutexUnLock(&r), 0);
    EXPECT_EQ(ZORP_MutexDestroy(&r), 0);
}

TEST(OsRwLock, ReadersShareWritersExclude) {
    pthread_rwlock_t lock;
    ASSERT_EQ(KELTO_Pthread_RWLock_Init(&lock, nullptr), 0);
    ASSERT_EQ(KELTO_Pthread_RWLock_RDLock(&lock), 0);
    // Another thread is needed to show that readers share the lock. It gives back its own read
    // lock first, so the EBUSY for the writer comes from the lock the main thread still holds.
    std::thread([&] {
        EXPECT_EQ(KELTO_Pthread_RWLock_TryRDLock(&lock), 0);
        EXPECT_EQ(KELTO_Pthread_RWLock_UnLock(&lock), 0);
        EXPECT_EQ(KELTO_Pthread_RWLock_TryWRLock(&lock), EBUSY);
    }).join();
    ASSERT_EQ(KELTO_Pthread_RWLock_UnLock(&lock), 0);
    ASSERT_EQ(KELTO_Pthread_RWLock_WRLock(&lock), 0);
    std::thread([&] { EXPECT_EQ(KELTO_Pthread_RWLock_TryRDLock(&lock), EBUSY); }).join();
    ASSERT_EQ(KELTO_Pthread_RWLock_UnLock(&lock), 0);
    EXPECT_EQ(KELTO_Pthread_RWLock_Destroy(&lock), 0);
}

TEST(OsCond, TimedWaitTimesOutOrWakes) {
    pthread_cond_t cond;
    ZORP_MUTEX_S m;
    ASSERT_EQ(ZORP_PthreadCondInit(&cond, nullptr), 0);
    ASSERT_EQ(ZORP_MutexInit(&m, nullptr), 0);
    EXPECT_EQ(ZORP_PthreadCondInit(nullptr, nullptr), -1);
    EXPECT_EQ(ZORP_PthreadCondSignal(nullptr), -1);
    EXPECT_EQ(ZORP_PthreadCondBroadcast(nullptr), -1);
    EXPECT_EQ(ZORP_PthreadCondWait(&cond, nullptr), -1);
    EXPECT_EQ(ZORP_PthreadCondTimedWait(&cond, nullptr, 1000), -1);

    ASSERT_EQ(ZORP_MutexLock(&m), 0);
    auto start = Clock::now();
    // A wait of 0 gives -1 at once and not ETIMEDOUT, unlike ZORP_SemWaitTimeOut, where 0 is a
    // valid poll.
    EXPECT_EQ(ZORP_PthreadCondTimedWait(&cond, &m, 0), -1);
    EXPECT_LT(msSince(start), 50);
    start = Clock::now();
    // The time is in microseconds, so this is 80 ms. The check below allows 5 ms less, as the two
    // clocks need not agree exactly.
    EXPECT_EQ(ZORP_PthreadCondTimedWait(&cond, &m, 80000), ETIMEDOUT);
    EXPECT_GE(msSince(start), 75);

    bool ready = false;
    // The main thread holds the mutex here, so the signaller can't set ready until the wait below
    // releases it. The signal therefore can't be sent before someone waits.
    std::thread signaller([&] {
        ZORP_MutexLock(&m);
        ready = true;
        ZORP_PthreadCondSignal(&cond);
        ZORP_MutexUnLock(&m);
    });
    int r = 0;
    // A wait may wake without a signal, so the loop goes by ready and not by the return value. A
    // timeout after 10 seconds ends it with r set and the test fails instead of hanging.
    while (!ready && r == 0) {
        r = ZORP_PthreadCondTimedWait(&cond, &m, 10000000);
    }
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(ready);
    // Unlocked before the join: after a timeout the signaller could still be waiting for this
    // mutex and would never finish.
    ZORP_MutexUnLock(&m);
    signaller.join();
    EXPECT_EQ(ZORP_PthreadCondDestroy(&cond), 0);
    EXPECT_EQ(ZORP_PthreadCondDestroy(nullptr), -1);
    ZORP_MutexDestroy(&m);
}

TEST(OsThread, CreateJoinNameAndAttributes) {
    ZORP_THREAD_ID id;
    EXPECT_EQ(ZORP_PthreadCreate(
                  nullptr, nullptr, [](void*) -> void* { return nullptr; }, nullptr),
              -1);
    static int token = 7;
    ASSERT_EQ(ZORP_PthreadCreateID(
                  &id, 99, nullptr,
                  [](void* arg) -> void* {
                      // Linux allows 16 bytes for a thread name with its terminator. The adapter
                      // cuts a longer name to 15 characters, where the system call itself would
                      // refuse it.
                      ZORP_PthreadSetName("a-rather-long-thread-name");
                      char name[32] = {};
                      pthread_getname_np(pthread_self(), name, sizeof name);
                      EXPECT_STREQ(name, "a-rather-long-t");
                      ZORP_THREAD_ID self{};
                      // The id is both returned and stored through the pointer. Thread ids are
                      // compared with pthread_equal because their type is opaque.
                      ZORP_THREAD_ID returned = KELTO_GetPthreadSelf(&self);
                      EXPECT_TRUE(pthread_equal(returned, self));
                      EXPECT_TRUE(pthread_equal(returned, pthread_self()));
                      return arg;
                  },
                  &token),
              0);
    // The thread returns its argument, so getting the address of token back shows that the
    // argument and the result both pass through unchanged.
    void* result = nullptr;
    EXPECT_EQ(ZORP_PthreadJoin(id, &result), 0);
    EXPECT_EQ(result, &token);
    EXPECT_TRUE(pthread_equal(ZORP_PthreadSelf(), kelto_PthreadSelf()));
    EXPECT_EQ(ZORP_PthreadSetName(nullptr), -1);

    pthread_attr_t attr;
    EXPECT_EQ(ZORP_PthreadAttrInit(nullptr), -1);
    ASSERT_EQ(ZORP_PthreadAttrInit(&attr), 0);
    EXPECT_EQ(ZORP_PthreadAttrSetStacksize(&attr, 1 << 20), 0);
    size_t size = 0;
    EXPECT_EQ(ZORP_PthreadAttrGetStacksize(&attr, &size), 0);
    EXPECT_EQ(size, 1u << 20);
    EXPECT_EQ(ZORP_PthreadAttrGetStacksize(&attr, nullptr), -1);
    EXPECT_EQ(ZORP_PthreadAttrSetdetachstate(&attr, PTHREAD_CREATE_DETACHED), 0);
    int scope = -1;
    EXPECT_EQ(ZORP_PthreadAttrGetscope(&attr, &scope), 0);
    EXPECT_EQ(scope, PTHREAD_SCOPE_SYSTEM);
    EXPECT_EQ(ZORP_PthreadAttrGetSchedpolicy(nullptr, &scope), -1);
    alignas(64) static char stack[1 << 16];
    EXPECT_EQ(ZORP_PthreadAttrSetStacksize(&attr, sizeof stack), 0);
    // The address given is the end of the array, where a stack that grows downwards begins. The
    // getter must hand back that same end and not the start.
    EXPECT_EQ(ZORP_PthreadAttrSetStackAddr(&attr, stack + sizeof stack), 0);
    void* top = nullptr;
    EXPECT_EQ(ZORP_PthreadAttrGetStackAddr(&attr, &top), 0);
    EXPECT_EQ(top, stack + sizeof stack);
    EXPECT_EQ(ZORP_PthreadAttrGetStackAddr(&attr, nullptr), -1);
    EXPECT_EQ(ZORP_PthreadAttrDestroy(&attr), 0);
    int old = 0;
    // The pointer for the old state is required: null is refused with -1 even though the state
    // itself is valid.
    EXPECT_EQ(ZORP_PthreadSetCancelState(PTHREAD_CANCEL_ENABLE, nullptr), -1);
    EXPECT_EQ(ZORP_PthreadSetCancelState(PTHREAD_CANCEL_ENABLE, &old), 0);
    EXPECT_GE(ZORP_SchedGetPriorityMax(SCHED_FIFO), ZORP_SchedGetPriorityMin(SCHED_FIFO));
}

TEST(OsThread, SleepsAtLeastTheTime) {
    auto start = Clock::now();
    ZORP_SleepMs(30);
    // Only a lower bound is checked, since a busy machine may wake the thread much later.
    EXPECT_GE(msSince(start), 30);
    start = Clock::now();
    ZORP_USleep(5000);
    EXPECT_GE(msSince(start), 5);
}

TEST(OsSem, WaitTimeOutTakesOrTimesOut) {
    ZORP_SEM_S sem;
    ASSERT_EQ(ZORP_SemInit(&sem, 0, 0), 0);
    EXPECT_EQ(sem.valid, ZORP_SEM_VALID);
    auto start = Clock::now();
    // A timeout of 0 polls: it doesn't wait, but still reports ETIMEDOUT when the count is 0.
    EXPECT_EQ(ZORP_SemWaitTimeOut(&sem, 0), ETIMEDOUT);
    EXPECT_LT(msSince(start), 50);
    start = Clock::now();
    // The timeout is in milliseconds, unlike the microseconds of the condition variable; the check
    // allows 5 ms of slack.
    EXPECT_EQ(ZORP_SemWaitTimeOut(&sem, 60), ETIMEDOUT);
    EXPECT_GE(msSince(start), 55);

    EXPECT_EQ(ZORP_SemPost(&sem), 0);
    // Even with no time to wait, an available count is taken, which the try wait on the next line
    // confirms.
    EXPECT_EQ(ZORP_SemWaitTimeOut(&sem, 0), 0);
    EXPECT_EQ(ZORP_SemTryWait(&sem), EAGAIN);  // the count dropped to 0

    std::thread poster([&] {
        // The delay gives the main thread time to block first, so that the post has to wake a
        // waiter.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ZORP_SemPostWin(&sem);
    });
    EXPECT_EQ(ZORP_SemWaitTimeOut(&sem, 10000), 0);
    poster.join();

    EXPECT_EQ(ZORP_SemPost(&sem), 0);
    EXPECT_EQ(ZORP_SemTryWait(&sem), 0);
    EXPECT_EQ(ZORP_SemPost(&sem), 0);
    EXPECT_EQ(ZORP_SemWait(&sem), 0);

    EXPECT_EQ(ZORP_SemDestroy(&sem), 0);
    // The mark changes on destroy, and a second destroy then gives -1.
    EXPECT_EQ(sem.valid, ZORP_SEM_INVALID);
    EXPECT_EQ(ZORP_SemDestroy(&sem), -1);
}

TEST(OsSem, NullArguments) {
    EXPECT_EQ(ZORP_SemInit(nullptr, 0, 1), -1);
    EXPECT_EQ(ZORP_SemInitWin(nullptr, 0, 1), -1);
    EXPECT_EQ(ZORP_SemDestroy(nullptr), -1);
    EXPECT_EQ(ZORP_SemWait(nullptr), -1);
    // A null semaphore gives -1 and not ETIMEDOUT, so callers can tell a bad argument from a wait
    // that ran out.
    EXPECT_EQ(ZORP_SemWaitTimeOut(nullptr, 1), -1);
    EXPECT_EQ(ZORP_SemPost(nullptr), -1);
    EXPECT_EQ(ZORP_SemTryWait(nullptr), -1);
    EXPECT_EQ(ZORP_SemClose(nullptr), -1);
    EXPECT_EQ(ZORP_SemUnLink(nullptr), -1);
    // An empty name is refused in the same way as null.
    EXPECT_EQ(ZORP_SemUnLink(""), -1);
    EXPECT_EQ(ZORP_SemOpen(nullptr, O_CREAT, 0600, 1), nullptr);
    EXPECT_EQ(ZORP_SemOp(0, nullptr, 1), -1);
    timespec t{};
    EXPECT_EQ(ZORP_SemTimedWait(nullptr, &t), -1);
}

TEST(OsSem, TimedWaitOnWallClockDeadline) {
    ZORP_SEM_S sem;
    ASSERT_EQ(ZORP_SemInit(&sem, 0, 0), 0);
    timespec past{};
    clock_gettime(CLOCK_REALTIME, &past);
    // The deadline is a point in time on the wall clock, not a duration. One that has already
    // passed gives -1, while one that passes during the wait gives ETIMEDOUT.
    past.tv_sec -= 1;
    EXPECT_EQ(ZORP_SemTimedWait(&sem, &past), -1);
    EXPECT_EQ(ZORP_SemTimedWait(&sem, nullptr), -1);

    timespec soon{};
    clock_gettime(CLOCK_REALTIME, &soon);
    soon.tv_nsec += 50 * 1000000L;
    // tv_nsec has to stay below one second, so the excess is carried over: 980,000,000 plus
    // 50,000,000 becomes one second more and 30,000,000.
    if (soon.tv_nsec >= 1000000000L) {
        soon.tv_sec += 1;
        soon.tv_nsec -= 1000000000L;
    }
    auto start = Clock::now();
    EXPECT_EQ(ZORP_SemTimedWait(&sem, &soon), ETIMEDOUT);
    EXPECT_GE(msSince(start), 40);

    ZORP_SemPost(&sem);
    timespec later{};
    clock_gettime(CLOCK_REALTIME, &later);
    later.tv_sec += 5;
    EXPECT_EQ(ZORP_SemTimedWait(&sem, &later), 0);
    EXPECT_EQ(ZORP_SemDestroy(&sem), 0);
}

TEST(OsSem, NamedSemaphoreLifecycle) {
    // The process id keeps test runs going on at the same time from sharing a semaphore.
    std::string name = "/kelto_os_test_" + std::to_string(getpid());
    // A run that died may have left this name behind, and the exclusive creation would then fail.
    // Usually there is nothing to remove, so the result is ignored.
    ZORP_SemUnLink(name.c_str());
    ZORP_NAMED_SEM_S* sem = ZORP_SemOpen(name.c_str(), O_CREAT | O_EXCL, 0600, 1);
    ASSERT_NE(sem, nullptr);
    EXPECT_EQ(sem->kind, ZORP_SEM_NAMED_KIND);
    // A second exclusive creation fails and keeps nothing.
    EXPECT_EQ(ZORP_SemOpenWin(name.c_str(), O_CREAT | O_EXCL, 0600, 1), nullptr);
    EXPECT_EQ(ZORP_SemTryWait(sem), 0);
    EXPECT_EQ(ZORP_SemTryWait(sem), EAGAIN);
    // Opened without O_CREAT, the call finds the existing semaphore, and the zero mode and value
    // play no part.
    ZORP_NAMED_SEM_S* again = ZORP_SemOpen(name.c_str(), 0, 0, 0);
    ASSERT_NE(again, nullptr);
    // The post goes straight to the system handle inside the second record, and the wait through
    // the first record must see it.
    EXPECT_EQ(sem_post(again->sem), 0);
    EXPECT_EQ(ZORP_SemTryWait(sem), 0);  // both records name one semaphore
    EXPECT_EQ(ZORP_SemClose(again), 0);
    EXPECT_EQ(ZORP_SemClose(sem), 0);
    // Closing released the two records but not the name; the name lasts until it is unlinked,
    // which works once.
    EXPECT_EQ(ZORP_SemUnLink(name.c_str()), 0);
    EXPECT_EQ(ZORP_SemUnLink(name.c_str()), -1);
    EXPECT_EQ(ZORP_SemOpen(name.c_str(), 0, 0, 0), nullptr);  // gone
}

TEST(OsSem, SystemVSet) {
    // IPC_PRIVATE creates a new set on each call, so no key can clash with another process.
    int id = ZORP_SemGet(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    if (id < 0) {
        GTEST_SKIP() << "System V semaphores unavailable: " << std::strerror(errno);
    }
    ZORP_SEMUN_U arg{};
    arg.val = 2;
    EXPECT_EQ(ZORP_SemCtl(id, 0, SETVAL, arg), 0);
    // Takes one from semaphore 0 of the set, bringing 2 down to 1. IPC_NOWAIT makes a wrong count
    // fail instead of blocking the test.
    sembuf op{0, -1, IPC_NOWAIT};
    EXPECT_EQ(ZORP_SemOp(id, &op, 1), 0);
    EXPECT_EQ(ZORP_SemCtl(id, 0, GETVAL, arg), 1);
    // A System V set outlives the process that made it, so it has to be removed explicitly.
    EXPECT_EQ(ZORP_SemCtl(id, 0, IPC_RMID, arg), 0);
}

}  // namespace
