// Locks, the monitor's delayed notifications, singletons, reference counting and the locked containers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "brinx/mt/mt_map.h"
#include "brinx/mt/mt_mutex.h"
#include "brinx/mt/mt_queue.h"
#include "brinx/mt/mt_safe.h"
#include "brinx/util/util_shared.h"
#include "brinx/util/util_singleton.h"
#include "testkit/timing.h"

namespace brinx {
namespace {

using Clock = std::chrono::steady_clock;
using Guard = Guard_T<Monitor<Mutex>>;

using velkaro::testkit::eventually;
using velkaro::testkit::msSince;

TEST(Mutex, TryLockAndGuard) {
    Mutex m;
    {
        Guard_T<Mutex> g(m);
        EXPECT_TRUE(g.held());
        std::thread([&] { EXPECT_FALSE(m.tryLock()); }).join();
    }
    EXPECT_TRUE(m.tryLock());
    EXPECT_TRUE(m.willUnlock());
    m.unlock();
}

// Waiters that each wait once and count themselves when woken.
struct Waiters {
    Monitor<Mutex> mon;
    int waiting = 0;
    std::atomic<int> woke{0};
    std::vector<std::thread> threads;

    explicit Waiters(int n) {
        for (int i = 0; i < n; ++i) {
            threads.emplace_back([this] {
                Guard g(mon);
                ++waiting;
                mon.wait();
                ++woke;
            });
        }
        EXPECT_TRUE(eventually([&] {
            Guard g(mon);
            return waiting == static_cast<int>(threads.size());
        }));
    }
    ~Waiters() {
        {
            Guard g(mon);
            mon.notifyAll();
        }
        for (auto& t : threads) t.join();
    }
};

TEST(Monitor, NotificationsAreDeliveredWhenTheGuardGoes) {
    Waiters w(5);
    {
        Guard g(w.mon);
        w.mon.notify();
        w.mon.notify();
        w.mon.notify();
        // Nothing is signalled while the notifier still holds the monitor.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(0, w.woke.load());
    }
    EXPECT_TRUE(eventually([&] { return w.woke == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(3, w.woke.load());

    // A guard released without any notify signals nobody.
    { Guard g(w.mon); }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(3, w.woke.load());

    // notifyAll after notify wakes everybody left.
    {
        Guard g(w.mon);
        w.mon.notify();
        w.mon.notifyAll();
        w.mon.notify();
    }
    EXPECT_TRUE(eventually([&] { return w.woke == 5; }));
}

TEST(Monitor, PendingNotificationsGoOutWhenTheHolderStartsToWait) {
    Waiters w(2);
    {
        Guard g(w.mon);
        w.mon.notify();
        EXPECT_FALSE(w.mon.timedWait(Time::milliSeconds(150)));
    }
    // One waiter took the signal; on a loaded machine it may get the mutex only after this thread let it go.
    EXPECT_TRUE(eventually([&] { return w.woke == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1, w.woke.load());
}

TEST(Monitor, TimedWait) {
    Monitor<Mutex> mon;
    {
        Guard g(mon);
        auto t0 = Clock::now();
        EXPECT_FALSE(mon.timedWait(Time::milliSeconds(100)));
        EXPECT_GE(msSince(t0), 95);
    }
    std::atomic<bool> waiting{false};
    std::thread notifier([&] {
        ASSERT_TRUE(eventually([&] { return waiting.load(); }));
        Guard g(mon);
        mon.notify();
    });
    {
        Guard g(mon);
        waiting = true;
        auto t0 = Clock::now();
        EXPECT_TRUE(mon.timedWait(Time::seconds(10)));
        EXPECT_LT(msSince(t0), 5000);
    }
    notifier.join();
}

struct Slow {
    static std::atomic<int> made;
    Slow() {
        ++made;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
};
std::atomic<int> Slow::made{0};

TEST(Singleton, MadeOnceUnderARaceAndAgainAfterDestroy) {
    Slow::made = 0;
    std::atomic<bool> go{false};
    std::vector<Slow*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            seen[i] = Singleton_T<Slow>::instance(__FILE__, __LINE__, "race");
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(1, Slow::made.load());
    for (Slow* p : seen) EXPECT_EQ(seen[0], p);
    EXPECT_EQ(seen[0], Singleton_T<Slow>::ptr());

    Singleton_T<Slow>::destroy();
    EXPECT_EQ(nullptr, Singleton_T<Slow>::ptr());
    Singleton_T<Slow>::instance(__FILE__, __LINE__, "again");
    EXPECT_EQ(2, Slow::made.load());
    Singleton_T<Slow>::destroy();
}

struct Counted : Shared {
    static int alive;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    int value = 5;
};
int Counted::alive = 0;

TEST(Handle, CountsReferencesAndDeletesWithTheLast) {
    Counted::alive = 0;
    {
        Handle<Counted> a(new Counted);
        EXPECT_EQ(1, a->__GetRef());
        Handle<Counted> b = a;
        EXPECT_EQ(2, a->__GetRef());
        b = a.get();  // the object already held: nothing changes
        EXPECT_EQ(2, a->__GetRef());
        Handle<Shared> base(a);
        EXPECT_EQ(3, a->__GetRef());
        b = new Counted;
        EXPECT_EQ(2, Counted::alive);
        EXPECT_EQ(2, a->__GetRef());
        a = nullptr;
        base = nullptr;
        EXPECT_EQ(1, Counted::alive);
    }
    EXPECT_EQ(0, Counted::alive);
}

TEST(Handle, EmptyUseThrowsNullHandleException) {
    Handle<Counted> h;
    EXPECT_FALSE(h);
    EXPECT_THROW(h->value++, NullHandleException);
    try {
        (void)h->value;
    } catch (const NullHandleException& e) {
        EXPECT_STREQ("operator->", e.func());
    }
}

struct Plain {
    static int alive;
    Plain() { ++alive; }
    ~Plain() { --alive; }
    int value = 9;
};
int Plain::alive = 0;

TEST(SharedPtr, SharesOneObject) {
    Plain::alive = 0;
    {
        Plain* raw = new Plain;
        SharedPtr<Plain> a(raw);
        SharedPtr<Plain> b = a;
        EXPECT_EQ(a.Handle<SharedObj<Plain>>::get(), b.Handle<SharedObj<Plain>>::get());
        SharedObj<Plain>* holder = a.Handle<SharedObj<Plain>>::get();
        a = raw;  // the pointer already held keeps the same holder
        EXPECT_EQ(holder, a.Handle<SharedObj<Plain>>::get());
        EXPECT_EQ(1, Plain::alive);
        EXPECT_EQ(9, b->value);
        a = nullptr;
        EXPECT_EQ(1, Plain::alive);
        b = nullptr;
        EXPECT_EQ(0, Plain::alive);
        EXPECT_THROW(b->value++, NullHandleException);
        SharedPtr<Plain> empty;
        EXPECT_THROW((void)*empty, NullHandleException);
        b = new Plain;
        EXPECT_EQ(1, Plain::alive);
    }
    EXPECT_EQ(0, Plain::alive);
}

TEST(MtMap, LookUpsOnMissingKeys) {
    mt::map<int, std::string> m;
    m.put(2, "two");
    m.put(1, "one");
    m.put(2, "TWO");
    std::string out = "untouched";
    EXPECT_FALSE(m.get(7, out));
    EXPECT_EQ("untouched", out);
    EXPECT_TRUE(m.get(2, out));
    EXPECT_EQ("TWO", out);
    EXPECT_EQ("", m.at(7));
    EXPECT_EQ(0u, m.erase(7));
    std::list<std::string> values;
    m.getValueList(values);
    EXPECT_EQ((std::list<std::string>{"one", "TWO"}), values);
    m.unsafe_at(3) = "three";
    EXPECT_EQ("three", m.at(3));
    EXPECT_EQ(1u, m.erase(3));
    m.clear();
    EXPECT_TRUE(m.empty());

    mt::map<int, Pointer<int>> pointers;
    EXPECT_EQ(nullptr, pointers.at(1).get());
}

TEST(MtQueue, GetWaitsOnceWithinItsSpan) {
    mt::queue<std::string> q;
    std::string out;
    auto t0 = Clock::now();
    EXPECT_FALSE(q.get(out, Time::milliSeconds(100)));
    long long waited = msSince(t0);
    EXPECT_GE(waited, 95);
    EXPECT_LT(waited, 2000);

    q.put("a");
    q.put("b");
    EXPECT_TRUE(q.get(out, Time::milliSeconds(100)));
    EXPECT_EQ("a", out);
    EXPECT_EQ(1u, q.size());
    EXPECT_TRUE(q.get(out, Time()));
    EXPECT_EQ("b", out);
}

TEST(MtQueue, PutDuringTheWaitHandsTheElementOver) {
    mt::queue<int> q;
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        q.put(17);
    });
    int out = 0;
    auto t0 = Clock::now();
    EXPECT_TRUE(q.get(out, Time::seconds(10)));
    EXPECT_LT(msSince(t0), 5000);
    EXPECT_EQ(17, out);
    producer.join();
}

TEST(MtQueue, ClearReleasesEveryWaiter) {
    mt::queue<int> q;
    std::atomic<int> returnedFalse{0};
    std::vector<std::thread> getters;
    for (int i = 0; i < 3; ++i) {
        getters.emplace_back([&] {
            int out = 0;  // get swaps it into the queue's element
            if (!q.get(out, Time::seconds(30))) ++returnedFalse;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto t0 = Clock::now();
    q.clear();
    for (auto& t : getters) t.join();
    EXPECT_LT(msSince(t0), 5000);
    EXPECT_EQ(3, returnedFalse.load());
}

TEST(MtSafe, EachIncrementIsOneLockedStep) {
    mt::Safe<long long> counter;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 10000; ++k) ++counter;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(40000, counter.get());
    EXPECT_EQ(40000, counter++);
    EXPECT_EQ(40001, static_cast<long long>(counter));
}

}  // namespace
}  // namespace brinx
