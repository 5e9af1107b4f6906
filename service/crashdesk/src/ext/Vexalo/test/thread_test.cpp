// The reporter's mutex, scoped lock, bound events, worker thread and timing functions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Vexalo/ReporterThread.h"
#include "testkit/timing.h"

namespace {

using Vexalo::ReporterMutex;
using Vexalo::ReporterMutexLock;
using Vexalo::TheadNodifyEvent;
using Vexalo::Thread;

// Needs a second real thread, because a recursive mutex lets its owner in again and so cannot show
// exclusion to the owner itself. The other thread must stay out after the first Unlock and get in
// after the second.
TEST(VexaloMutex, RecursiveAndExclusive) {
    ReporterMutex mutex;
    mutex.Lock();
    mutex.Lock();  // the same thread enters again
    std::atomic<bool> entered{false};
    std::thread other([&] {
        ReporterMutexLock lock(&mutex);
        entered = true;
    });
    // The pause gives the other thread time to reach the lock. If it is scheduled late the check
    // below still passes, so a slow machine cannot fail this test falsely.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
    mutex.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered) << "entered twice, left once";
    mutex.Unlock();
    // Joining first makes the last check certain rather than a matter of timing.
    other.join();
    EXPECT_TRUE(entered);
}

TEST(VexaloMutex, CopiesHoldNothing) {
    ReporterMutex mutex;
    ReporterMutex copy(mutex);
    copy.Lock();  // does nothing
    copy.Unlock();
    copy = mutex;
    mutex.Lock();
    std::thread other([&] { copy.Lock(); });  // would block if it held the same section
    // Getting past this join is the proof: if the copy shared the section held here, the test
    // would hang instead of failing an expectation.
    other.join();
    mutex.Unlock();
}

// Whether another thread is kept out of the mutex; when it is, this thread leaves it `held` times to let the
// other through and then enters it as often again.
bool blocksOther(ReporterMutex& mutex, int held) {
    std::atomic<bool> got{false};
    std::thread other([&] {
        mutex.Lock();
        got = true;
        mutex.Unlock();
    });
    // The verdict is fixed here, before the mutex is given up, since `got` becomes true later in
    // either case.
    const bool blocked = !velkaro::testkit::eventually([&] { return got.load(); }, 100);
    if (blocked) {
        // `held` has to match the caller's real number of entries, because the other thread gets
        // in only when the recursion count reaches zero and the join below waits for it.
        for (int i = 0; i < held; ++i) mutex.Unlock();
    }
    // The join stands between leaving and entering again. Entering first could shut the other
    // thread out once more, and the join would then never return.
    other.join();
    if (blocked) {
        for (int i = 0; i < held; ++i) mutex.Lock();
    }
    return blocked;
}

TEST(VexaloMutexLock, UnlocksOnceAndRelocks) {
    ReporterMutex mutex;
    {
        ReporterMutexLock lock(&mutex);
        EXPECT_TRUE(blocksOther(mutex, 1));
        lock.Unlock();
        lock.Unlock();  // once only
        EXPECT_FALSE(blocksOther(mutex, 0));
        lock.Lock();
        // Had this entered a second time, the count would be 2 and the single Unlock made by the
        // helper for `held` = 1 would not let the other thread through.
        lock.Lock();  // once only
        EXPECT_TRUE(blocksOther(mutex, 1));
    }
    EXPECT_FALSE(blocksOther(mutex, 0)) << "the destructor left it once";
    {
        ReporterMutexLock lock(&mutex);
        lock.Unlock();
    }  // an unlocked lock does not leave a second time (that would fail on an unowned mutex)
    EXPECT_FALSE(blocksOther(mutex, 0));

    // A lock without a mutex, whether default built, copied or given null, must accept Lock and
    // Unlock and do nothing.
    ReporterMutexLock none;
    none.Lock();
    none.Unlock();
    ReporterMutexLock copy(none);
    copy.Lock();
    ReporterMutexLock null(nullptr);
    null.Lock();
    {
        ReporterMutexLock held(&mutex);
        ReporterMutexLock other;
        held = other;  // an assigned lock holds nothing: it leaves first
        EXPECT_FALSE(blocksOther(mutex, 0));
    }
}

TEST(VexaloEvents, BindCloneRelease) {
    int calls = 0;
    TheadNodifyEvent event;
    EXPECT_FALSE(event.bound());
    Thread thread;
    event(thread);  // unbound: nothing
    // Copying and assigning carry the binding along, so the three objects reach the same counter
    // and give 3 calls. Releasing one later leaves the others bound.
    event.bind([&calls](Thread&) { ++calls; });
    TheadNodifyEvent copy(event);
    TheadNodifyEvent assigned;
    assigned = copy;
    event(thread);
    copy(thread);
    assigned(thread);
    EXPECT_EQ(calls, 3);
    event.release();
    EXPECT_FALSE(event.bound());
    EXPECT_TRUE(copy.bound());
    copy = event;
    EXPECT_FALSE(copy.bound());
}

// Stages are added from the worker thread, so add() takes the mutex. The tests read `seen`
// directly, but after the run has been waited for.
struct Recorder {
    std::vector<std::string> seen;
    std::mutex mutex;
    void add(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(what);
    }
};

class CountingThread : public Thread {
public:
    explicit CountingThread(Recorder& recorder) : recorder_(recorder) {}
    // Stopping and waiting must happen in this destructor. Once the base destructor runs, `block`,
    // `recorder_` and the overrides are gone, and a run still going would use them.
    ~CountingThread() override {
        RequestStop();
        Wait(win32::INFINITE);
    }
    std::atomic<bool> block{false};

protected:
    bool Run() override {
        recorder_.add("run");
        while (block && !IsStopRequested()) win32::WaitForSingleObject(WakeUpHandle(), 1000);
        return true;
    }
    void AfterRun() override { recorder_.add("after"); }

private:
    Recorder& recorder_;
};

TEST(VexaloThread, RunsTheStagesInOrder) {
    Recorder recorder;
    // The global hooks are static and outlive this test, while the lambdas capture the local
    // recorder by reference; hence the two releases further down.
    Thread::GlobalStartHook.bind([&](Thread&) { recorder.add("global start"); });
    Thread::GlobalEndHook.bind([&](Thread&) { recorder.add("global end"); });
    {
        CountingThread thread(recorder);
        thread.OnBegin.bind([&](Thread&) { recorder.add("begin"); });
        thread.OnBeforeRun.bind([&](Thread&) { recorder.add("before"); });
        thread.OnAfterRun.bind([&](Thread&) { recorder.add("after event"); });
        // Records whether the thread still counts as running while OnEnd is called. The expected
        // list says it does, so an OnEnd handler cannot take IsRunning() for a sign of a further
        // run.
        thread.OnEnd.bind([&](Thread& t) { recorder.add(t.IsRunning() ? "end while running" : "end"); });
        EXPECT_TRUE(thread.Start());
        EXPECT_TRUE(thread.Wait(5000));
        EXPECT_TRUE(thread.IsFinished());
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_NE(thread.ThreadId(), 0u);
        EXPECT_NE(thread.ThreadId(), Vexalo::ThreadCurrentId());
    }
    Thread::GlobalStartHook.release();
    Thread::GlobalEndHook.release();
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"global start", "begin", "before", "run", "after event", "after",
                                                        "end while running", "global end"}));
}

TEST(VexaloThread, StartWhileRunningStartsNothing) {
    Recorder recorder;
    CountingThread thread(recorder);
    thread.block = true;
    EXPECT_TRUE(thread.Start());
    // Start() may return before the new thread reports itself running, so the state is polled.
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return thread.IsRunning(); }));
    const win32::DWORD id = thread.ThreadId();
    EXPECT_TRUE(thread.Start());
    EXPECT_EQ(thread.ThreadId(), id);
    EXPECT_FALSE(thread.Wait(50));
    thread.RequestStop();
    EXPECT_TRUE(thread.Wait(5000));
    EXPECT_TRUE(thread.HasWakeUps());
    // Two entries, "run" and "after": the second Start() returned true but added no run. The
    // restart below brings the total to 4.
    EXPECT_EQ(recorder.seen.size(), 2u);

    // Restart after the run ended: a new thread.
    thread.block = false;
    EXPECT_TRUE(thread.Start());
    EXPECT_FALSE(thread.IsStopRequested());
    EXPECT_TRUE(thread.Wait(5000));
    EXPECT_EQ(recorder.seen.size(), 4u);
}

TEST(VexaloThread, ThrowingStageEndsTheRunAndAllowsARestart) {
    Thread thread;
    std::atomic<int> runs{0};
    // The exception is thrown on the worker thread and must be caught there. Wait() still
    // succeeds, IsFinished() stays false, and the second Start() raises `runs` to 2.
    thread.OnBegin.bind([&](Thread&) {
        ++runs;
        throw std::runtime_error("stage failed");
    });
    EXPECT_TRUE(thread.Start());
    EXPECT_TRUE(thread.Wait(5000));
    EXPECT_FALSE(thread.IsFinished()) << "the stages after the throw were skipped";
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.Start());
    EXPECT_TRUE(thread.Wait(5000));
    EXPECT_EQ(runs.load(), 2);
}

TEST(VexaloThread, DestructionWaitsForTheRun) {
    // Declared outside the scope so that it outlives the thread and can be read after the
    // destructor has returned.
    std::atomic<bool> ended{false};
    {
        Thread thread;
        thread.OnBeforeRun.bind([&](Thread& t) {
            // Ends only on request, and later than the 2,000 ms an impatient owner would wait.
            while (!t.IsStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(2200));
            ended = true;
        });
        EXPECT_TRUE(thread.Start());
        // The run must have begun before the scope closes, so that the destructor meets a live
        // thread; it has to request the stop itself, as the handler loops until then.
        ASSERT_TRUE(velkaro::testkit::eventually([&] { return thread.IsRunning(); }));
    }
    EXPECT_TRUE(ended);
}

TEST(VexaloThread, IdleAndCopiedObjects) {
    Thread never;
    EXPECT_FALSE(never.Wait(0));
    EXPECT_FALSE(never.IsRunning());
    EXPECT_FALSE(never.HasWakeUps());
    EXPECT_NE(never.WakeUpHandle(), nullptr);
    int calls = 0;
    never.OnEnd.bind([&](Thread&) { ++calls; });
    Thread copy(never);
    EXPECT_EQ(copy.WakeUpHandle(), nullptr);
    EXPECT_TRUE(copy.OnEnd.bound());
    copy.RequestStop();  // no semaphore: only the flag and the count
    EXPECT_TRUE(copy.IsStopRequested());
    // A copy lacks the wake-up handle but can still run, and its copied OnEnd binding counts into
    // the same `calls`.
    EXPECT_TRUE(copy.Start());
    EXPECT_TRUE(copy.Wait(5000));
    EXPECT_EQ(calls, 1);
    Thread assigned;
    assigned = never;
    EXPECT_TRUE(assigned.OnEnd.bound());
    // Assignment takes over the bindings but leaves the target the handle it was constructed with.
    EXPECT_NE(assigned.WakeUpHandle(), nullptr);
}

TEST(VexaloTiming, ClocksAdvance) {
    const win32::DWORD tick = Vexalo::ThreadTickCount();
    const int64_t us = Vexalo::ThreadMicroseconds();
    Vexalo::ThreadSleep(30);
    EXPECT_GE(Vexalo::ThreadTickCount() - tick, 25u);
    const int64_t elapsed = Vexalo::ThreadMicroseconds() - us;
    EXPECT_GE(elapsed, 25000);
    // The two bounds also catch a wrong unit: 30 ms is 30,000 microseconds, whereas 30 in
    // milliseconds falls below the lower bound and 30,000,000 in nanoseconds exceeds the upper
    // one.
    EXPECT_LT(elapsed, 5000000);
}

}  // namespace
