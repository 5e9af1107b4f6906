// The in-memory queue store: capacities, receipt by exact and lowest type, waits, time-outs and removal.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelto_msg.h"
#include "kelto_os_adapter.h"

// The sanitizers' count of live heap bytes; absent (null) in a build without them.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A queue removed at the end of the test.
struct TestQueue {
    int32_t id = ZORP_MsgGet(0, 1023);
    ~TestQueue() {
        if (id > 0) ZORP_MsgCtl(id, ZORP_MSG_IPC_RMID, nullptr);
    }
};

int32_t Put(int32_t q, int64_t type, const std::string& data) {
    std::vector<unsigned char> buf(8 + data.size());
    memcpy(buf.data(), &type, 8);
    memcpy(buf.data() + 8, data.data(), data.size());
    return ZORP_MsgSnd(q, buf.data(), static_cast<uint32_t>(data.size()), 0);
}

struct Got {
    int32_t rc;
    int64_t type;
    std::string data;
};

Got Take(int32_t q, int64_t type, uint32_t size = 64, uint32_t timeout = 0, int32_t flags = ZORP_MSG_IPC_NOWAIT) {
    std::vector<unsigned char> buf(8 + size, 0);
    Got g{};
    g.rc = ZORP_MsgRcv(q, buf.data(), size, type, timeout, flags);
    if (g.rc >= 0) {
        memcpy(&g.type, buf.data(), 8);
        g.data.assign(reinterpret_cast<char*>(buf.data()) + 8, std::min<uint32_t>(size, g.rc));
    }
    return g;
}

uint64_t Count(int32_t q) {
    ZORP_MSQID_DS_S info;
    memset(&info, 0, sizeof info);
    EXPECT_EQ(0, ZORP_MsgCtl(q, ZORP_MSG_IPC_STAT, &info));
    return info.ullQnum;
}

TEST(MsgQueue, CapacityIsExactAndAFullQueueRefuses) {
    TestQueue q;
    ASSERT_GT(q.id, 0);
    ZORP_MSQID_DS_S info;
    memset(&info, 0, sizeof info);
    ASSERT_EQ(0, ZORP_MsgCtl(q.id, ZORP_MSG_IPC_STAT, &info));
    EXPECT_EQ(10000000u, info.ullQbytes);
    info.ullQbytes = 100;
    ASSERT_EQ(0, ZORP_MsgCtl(q.id, ZORP_MSG_IPC_SET, &info));
    EXPECT_EQ(0, Put(q.id, 1, std::string(60, 'a')));
    EXPECT_EQ(-1, Put(q.id, 1, std::string(41, 'b')));  // one byte over
    EXPECT_EQ(0, Put(q.id, 1, std::string(40, 'c')));   // fills it exactly
    memset(&info, 0, sizeof info);
    ASSERT_EQ(0, ZORP_MsgCtl(q.id, ZORP_MSG_IPC_STAT, &info));
    EXPECT_EQ(100u, info.ullCbytes);
    EXPECT_EQ(2u, info.ullQnum);
}

TEST(MsgQueue, ShortBufferTakesTheWholeMessage) {
    TestQueue q;
    ASSERT_EQ(0, Put(q.id, 3, "0123456789"));
    Got g = Take(q.id, 3, 4);
    EXPECT_EQ(10, g.rc);
    EXPECT_EQ(3, g.type);
    EXPECT_EQ("0123", g.data);
    EXPECT_EQ(0u, Count(q.id));
}

TEST(MsgQueue, LowestTypeThenOldestFirst) {
    TestQueue q;
    ASSERT_EQ(0, Put(q.id, 3, "three"));
    ASSERT_EQ(0, Put(q.id, 1, "one-a"));
    ASSERT_EQ(0, Put(q.id, 1, "one-b"));
    ASSERT_EQ(0, Put(q.id, 9, "nine"));
    EXPECT_EQ("one-a", Take(q.id, -5).data);
    EXPECT_EQ("one-b", Take(q.id, -5).data);
    EXPECT_EQ("three", Take(q.id, -5).data);
    EXPECT_EQ(-1, Take(q.id, -5).rc);  // 9 is above 5
    EXPECT_EQ("nine", Take(q.id, 9).data);
}

TEST(MsgQueue, ExactTypeSkipsOthersAndLeavesThem) {
    TestQueue q;
    ASSERT_EQ(0, Put(q.id, 2, "two"));
    ASSERT_EQ(0, Put(q.id, 7, "seven"));
    Got g = Take(q.id, 7);
    EXPECT_EQ("seven", g.data);
    EXPECT_EQ(7, g.type);
    EXPECT_EQ(1u, Count(q.id));
    EXPECT_EQ("two", Take(q.id, 2).data);
}

// Random traffic of many types and of sizes on both sides of every buffer size the store keeps, taken by exact and
// lowest-type receives, against a plain model of the rules: each message comes back whole, in its order, once.
TEST(MsgQueue, RandomTrafficFollowsTheOrderRules) {
    struct Held {
        int32_t type;
        std::string data;
    };
    TestQueue q;
    std::vector<Held> model;  // arrival order
    uint32_t seed = 4242;
    auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 8; };
    const int32_t types[] = {0, 1, 2, 3, 4, 5, 6, 7, 11, -3};
    const size_t sizes[] = {0, 1, 100, 231, 232, 233, 4152, 4199, 4200, 4201, 9000};
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE(round);
        if (next() % 3 != 0 || model.empty()) {
            const int32_t type = types[next() % (sizeof types / sizeof *types)];
            std::string data(sizes[next() % (sizeof sizes / sizeof *sizes)], '\0');
            for (char& c : data) c = static_cast<char>('a' + next() % 26);
            ASSERT_EQ(0, Put(q.id, type, data));
            model.push_back({type, data});
            continue;
        }
        // Half exact receives (of a type that may be missing), half lowest-type receives from -1 to -5.
        const bool exact = next() % 2 == 0;
        const int64_t want = exact ? types[next() % (sizeof types / sizeof *types)] : -static_cast<int64_t>(1 + next() % 5);
        auto it = model.end();
        if (want > 0) {
            it = std::find_if(model.begin(), model.end(), [&](const Held& h) { return h.type == want; });
        } else if (want < 0) {
            for (auto m = model.begin(); m != model.end(); ++m) {
                const uint32_t t = static_cast<uint32_t>(m->type);
                if (t <= static_cast<uint32_t>(-want) && (it == model.end() || t < static_cast<uint32_t>(it->type))) {
                    it = m;
                }
            }
        }
        const Got g = want == 0 ? Got{-1, 0, {}} : Take(q.id, want, 9000);
        if (it == model.end()) {
            EXPECT_EQ(-1, g.rc) << want;
            continue;
        }
        ASSERT_EQ(static_cast<int32_t>(it->data.size()), g.rc) << want;
        EXPECT_EQ(it->type, g.type);
        EXPECT_EQ(it->data, g.data);
        model.erase(it);
        ASSERT_EQ(model.size(), Count(q.id));
    }
}

// Calls on a queue from several threads while it is removed: each call works on the queue or finds no queue, and
// the queue goes once the last call is done (the address and thread checkers watch the record).
TEST(MsgQueue, CallsRacingARemovalEndCleanly) {
    for (int round = 0; round < 20; ++round) {
        const int32_t id = ZORP_MsgGet(0, 1023);
        ASSERT_GT(id, 0);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                while (!go.load()) std::this_thread::yield();
                for (int k = 0; k < 200; ++k) {
                    if (t % 2 == 0) {
                        Put(id, 1 + k % 5, "racing");
                    } else {
                        Take(id, -5, 64, 1, 0);
                    }
                }
            });
        }
        go = true;
        std::this_thread::yield();
        EXPECT_EQ(0, ZORP_MsgCtl(id, ZORP_MSG_IPC_RMID, nullptr));
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(-1, Put(id, 1, "after"));
    }
}

TEST(MsgQueue, NegativeTypesComeBackSignExtended) {
    TestQueue q;
    ASSERT_EQ(0, Put(q.id, -3, "neg"));
    EXPECT_EQ(-1, Take(q.id, -5).rc);  // as unsigned it is far above 5
    EXPECT_EQ(1u, Count(q.id));
}

TEST(MsgQueue, BadArgumentsAreRefused) {
    TestQueue q;
    unsigned char buf[16] = {};
    EXPECT_EQ(-1, ZORP_MsgRcv(q.id, buf, 8, 0, 0, ZORP_MSG_IPC_NOWAIT));
    EXPECT_EQ(-1, ZORP_MsgRcv(q.id, buf, 8, -6, 0, ZORP_MSG_IPC_NOWAIT));
    EXPECT_EQ(-1, ZORP_MsgRcv(q.id, nullptr, 8, 1, 0, ZORP_MSG_IPC_NOWAIT));
    EXPECT_EQ(-1, ZORP_MsgSnd(q.id, nullptr, 8, 0));
    EXPECT_EQ(-1, ZORP_MsgSnd(0x7fff0000, buf, 8, 0));
    ZORP_MSQID_DS_S info{};
    EXPECT_EQ(-1, ZORP_MsgCtl(q.id, 3, &info));
    EXPECT_EQ(-1, ZORP_MsgCtl(0, ZORP_MSG_IPC_STAT, &info));
    EXPECT_EQ(-1, ZORP_MsgCtl(q.id, ZORP_MSG_IPC_STAT, nullptr));
    EXPECT_EQ(-1, ZORP_MsgGet(-1, 1023));
}

TEST(MsgQueue, KeysFindCreateAndExclude) {
    int32_t a = ZORP_MsgGet(4711, ZORP_MSG_IPC_CREAT);
    ASSERT_GT(a, 0);
    EXPECT_EQ(a, ZORP_MsgGet(4711, 0));
    EXPECT_EQ(a, ZORP_MsgGet(4711, ZORP_MSG_IPC_CREAT));
    EXPECT_EQ(-1, ZORP_MsgGet(4711, ZORP_MSG_IPC_CREAT | ZORP_MSG_IPC_EXCL));
    EXPECT_EQ(-1, ZORP_MsgGet(4712, 0));
    EXPECT_EQ(0, ZORP_MsgCtl(a, ZORP_MSG_IPC_RMID, nullptr));
    EXPECT_EQ(-1, ZORP_MsgGet(4711, 0));
}

TEST(MsgQueue, NoWaitOnEmptyGivesUpAtOnceWithEnomsg) {
    TestQueue q;
    auto t0 = Clock::now();
    ZORP_SetLastErr(0);
    EXPECT_EQ(-1, Take(q.id, -5).rc);
    EXPECT_EQ(ENOMSG, ZORP_GetLastErr());
    EXPECT_LT(MsSince(t0), 1000);
}

TEST(MsgQueue, TimedReceiveWaitsAboutItsTimeOut) {
    TestQueue q;
    auto t0 = Clock::now();
    ZORP_SetLastErr(0);
    EXPECT_EQ(-1, Take(q.id, 12, 64, 200, 0).rc);
    long long ms = MsSince(t0);
    EXPECT_EQ(ENOMSG, ZORP_GetLastErr());
    EXPECT_GE(ms, 180);
    EXPECT_LT(ms, 3000);
}

TEST(MsgQueue, WaitingReceiversWakeForTheirOwnTypes) {
    // Two threads wait on one queue for different reply types, a third for dispatchable types 0 and 5,
    // which a lowest-type receive takes.
    TestQueue q;
    Got a{}, b{}, c{}, d{};
    std::thread ta([&] { a = Take(q.id, 10, 64, 5000, 0); });
    std::thread tb([&] { b = Take(q.id, 14, 64, 5000, 0); });
    std::thread tc([&] { c = Take(q.id, -5, 64, 0, 0); });
    std::thread td([&] { d = Take(q.id, -5, 64, 0, 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto t0 = Clock::now();
    ASSERT_EQ(0, Put(q.id, 14, "for-b"));
    ASSERT_EQ(0, Put(q.id, 10, "for-a"));
    ASSERT_EQ(0, Put(q.id, 0, "prio-0"));
    ASSERT_EQ(0, Put(q.id, 5, "type-5"));
    ta.join();
    tb.join();
    tc.join();
    td.join();
    EXPECT_LT(MsSince(t0), 3000);
    EXPECT_EQ("for-a", a.data);
    EXPECT_EQ("for-b", b.data);
    std::vector<std::string> low{c.data, d.data};
    std::sort(low.begin(), low.end());
    EXPECT_EQ((std::vector<std::string>{"prio-0", "type-5"}), low);
}

// True once the thread sleeps in the kernel (its receive waits on the queue's semaphore).
bool Sleeping(pid_t tid) {
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
}

TEST(MsgQueue, RemovalWhileAReceiverWaitsEndsItsWait) {
    int32_t id = ZORP_MsgGet(0, 1023);
    ASSERT_GT(id, 0);
    int32_t rc = 0;
    int err = 0;
    std::atomic<pid_t> tid{0};
    std::thread t([&] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        unsigned char buf[72];
        rc = ZORP_MsgRcv(id, buf, 64, 1, 0, 0);
        err = ZORP_GetLastErr();
    });
    // The removal must find the receiver inside its wait, however late the thread got going.
    auto t0 = Clock::now();
    while ((tid.load() == 0 || !Sleeping(tid.load())) && MsSince(t0) < 10000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(0, Put(id, 2, "sent while it waits"));  // the queue lives on while a call works on it
    ASSERT_EQ(0, ZORP_MsgCtl(id, ZORP_MSG_IPC_RMID, nullptr));
    t.join();
    EXPECT_EQ(-1, rc);
    EXPECT_EQ(EIDRM, err);
    EXPECT_EQ(-1, Put(id, 1, "late"));  // the id names no queue any more
}

// The bytes the heap hands out now.
double HeapInUse() {
    if (__sanitizer_get_current_allocated_bytes != nullptr) {
        return static_cast<double>(__sanitizer_get_current_allocated_bytes());
    }
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// A thread that only receives whole blocks (a module's thread taking a request now and then) keeps few of their
// buffers: each one it keeps is one the sender, finding none to reuse, allocates anew.
TEST(MsgQueue, AThreadThatOnlyReceivesWholeBlocksKeepsFewOfTheirBuffers) {
    TestQueue q;
    ASSERT_GT(q.id, 0);
    constexpr int kMessages = 64;
    constexpr uint32_t kBlock = 4000;
    std::mutex mutex;
    std::condition_variable taken;
    int received = 0;
    std::thread receiver([&] {
        std::vector<unsigned char> buf(8 + kBlock);
        for (int i = 0; i < kMessages; ++i) {
            if (ZORP_MsgRcv(q.id, buf.data(), kBlock, 1, 0, 0) < 0) break;
            std::lock_guard<std::mutex> lock(mutex);
            ++received;
            taken.notify_all();
        }
    });
    std::vector<unsigned char> buf(8 + kBlock, 0);
    const int64_t type = 1;
    memcpy(buf.data(), &type, 8);
    double afterWarmUp = 0;
    for (int i = 1; i <= kMessages; ++i) {
        ASSERT_EQ(0, ZORP_MsgSnd(q.id, buf.data(), kBlock, 0));
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(taken.wait_for(lock, std::chrono::seconds(30), [&] { return received == i; }));
        if (i == 2 * 8) afterWarmUp = HeapInUse();
    }
    const double grown = HeapInUse() - afterWarmUp;
    receiver.join();
    // One by one the sender reuses what the receiver handed back, a few at a time.
    EXPECT_LT(grown, 2.0 * 8 * 4224) << "the heap grew by " << grown << " bytes over " << kMessages - 16 << " messages";
}

TEST(MsgQueue, AtMost32QueuesLive) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 40; ++i) {
        int32_t id = ZORP_MsgGet(0, 1023);
        if (id < 0) break;
        ids.push_back(id);
    }
    EXPECT_LE(ids.size(), 32u);
    EXPECT_EQ(-1, ZORP_MsgGet(0, 1023));
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(0, ZORP_MsgCtl(ids.back(), ZORP_MSG_IPC_RMID, nullptr));
    ids.pop_back();
    int32_t again = ZORP_MsgGet(0, 1023);
    EXPECT_GT(again, 0);
    ids.push_back(again);
    for (int32_t id : ids) ZORP_MsgCtl(id, ZORP_MSG_IPC_RMID, nullptr);
}

TEST(MsgQueue, IdsRestartFromTheLowestFreeOnceTheCounterIsUsedUp) {
    bool seenHigh = false, wrapped = false;
    for (int i = 0; i < 0x10002 && !wrapped; ++i) {
        int32_t id = ZORP_MsgGet(0, 1023);
        ASSERT_GT(id, 0);
        ASSERT_LE(id, 0xfffe);
        ASSERT_EQ(0, ZORP_MsgCtl(id, ZORP_MSG_IPC_RMID, nullptr));
        if (id > 32) {
            seenHigh = true;
        } else if (seenHigh || i >= 40) {
            wrapped = true;  // passed 0xfffd now, or earlier in this process (a fresh counter passes 32 sooner)
        }
    }
    ASSERT_TRUE(wrapped);
    int32_t a = ZORP_MsgGet(0, 1023);
    int32_t b = ZORP_MsgGet(0, 1023);
    EXPECT_GE(a, 1);
    EXPECT_LE(a, 32);
    EXPECT_GE(b, 1);
    EXPECT_LE(b, 32);
    EXPECT_NE(a, b);
    ZORP_MsgCtl(a, ZORP_MSG_IPC_RMID, nullptr);
    ZORP_MsgCtl(b, ZORP_MSG_IPC_RMID, nullptr);
}

}  // namespace
