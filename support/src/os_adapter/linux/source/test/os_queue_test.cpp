// The in-process message queues of the OS adapter: codes, order, blocking and time-outs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kelto_os_queue.h"
#include "testkit/timing.h"

namespace {

using Clock = std::chrono::steady_clock;

using velkaro::testkit::msSince;

// A queue deleted when the test ends.
class TestQueue {
public:
    TestQueue(uint32_t capacity, uint32_t maxLength) {
        EXPECT_EQ(KELTO_QueueCreate("test", capacity, &id_, 0, maxLength), 0u);
    }
    ~TestQueue() {
        if (id_ != 0) {
            KELTO_QueueDelete(id_);
        }
    }
    uint32_t id() const { return id_; }
    uint32_t release() {
        uint32_t id = id_;
        id_ = 0;
        return id;
    }

private:
    uint32_t id_ = 0;
};

TEST(OsQueue, CreateRejectsBadArguments) {
    uint32_t id = 0;
    struct Case {
        const char* what;
        const char* name;
        uint32_t* id;
        uint32_t mode;
        uint32_t maxLength;
        uint32_t code;
    };
    const Case cases[] = {
        {"largest length 0", "q", &id, 0, 0, 0x20050006u},
        {"mode 2", "q", &id, 2, 16, 0x20050007u},
        {"null name", nullptr, &id, 0, 16, 0x20050008u},
        {"null id pointer", "q", nullptr, 1, 16, 0x20050009u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KELTO_QueueCreate(c.name, 4, c.id, c.mode, c.maxLength), c.code);
    }
    EXPECT_EQ(id, 0u);
}

TEST(OsQueue, IdsIncreaseAndAreNeverReused) {
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    ASSERT_EQ(KELTO_QueueCreate("a", 1, &a, 0, 4), 0u);
    ASSERT_EQ(KELTO_QueueCreate("b-with-a-name-longer-than-thirty-two-bytes", 1, &b, 1, 4), 0u);
    EXPECT_GE(a, 1u);
    EXPECT_GT(b, a);
    EXPECT_EQ(KELTO_QueueDelete(a), 0u);
    ASSERT_EQ(KELTO_QueueCreate("c", 1, &c, 0, 4), 0u);
    EXPECT_GT(c, b);
    EXPECT_EQ(KELTO_QueueDelete(a), 0x20050050u);
    EXPECT_EQ(KELTO_QueueDelete(b), 0u);
    EXPECT_EQ(KELTO_QueueDelete(c), 0u);
}

TEST(OsQueue, UnknownQueuesAndBadBuffersGiveTheirCodes) {
    const uint32_t unknown = 0xFFFFu;
    char buffer[8];
    EXPECT_EQ(KELTO_QueueWrite(unknown, "x", 1, 10), 0x20050028u);
    EXPECT_EQ(KELTO_QueueRead(unknown, 10, buffer, sizeof(buffer)), 0x20050014u);
    EXPECT_EQ(KELTO_QueueGetMsgNum(unknown), 0x20050054u);
    EXPECT_EQ(KELTO_QueueDelete(unknown), 0x20050050u);
    EXPECT_EQ(KELTO_QueueDelete(0), 0x20050050u);

    TestQueue q(2, 8);
    EXPECT_EQ(KELTO_QueueWrite(q.id(), nullptr, 1, 10), 0x20050029u);
    EXPECT_EQ(KELTO_QueueWrite(q.id(), "x", 0, 10), 0x2005002Au);
    EXPECT_EQ(KELTO_QueueWrite(q.id(), "123456789", 9, 10), 0x2005002Au);
    EXPECT_EQ(KELTO_QueueWrite(q.id(), "12345678", 8, 10), 0u);
    EXPECT_EQ(KELTO_QueueRead(q.id(), 10, nullptr, 8), 0x20050015u);
    EXPECT_EQ(KELTO_QueueRead(q.id(), 10, buffer, 0), 0x20050016u);
    EXPECT_EQ(KELTO_QueueGetMsgNum(q.id()), 1u);
}

TEST(OsQueue, MessagesComeOutInOrderAndLongOnesAreCut) {
    TestQueue q(4, 16);
    ASSERT_EQ(KELTO_QueueWrite(q.id(), "0123456789", 10, 0), 0u);
    ASSERT_EQ(KELTO_QueueWrite(q.id(), "ab", 2, 0), 0u);
    ASSERT_EQ(KELTO_QueueWrite(q.id(), "xyz", 3, 0), 0u);
    EXPECT_EQ(KELTO_QueueGetMsgNum(q.id()), 3u);

    char buffer[16] = {};
    EXPECT_EQ(KELTO_QueueRead(q.id(), 0, buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(KELTO_QueueGetMsgNum(q.id()), 2u);  // the rest of the long message is gone
    EXPECT_EQ(KELTO_QueueRead(q.id(), 0, buffer, sizeof(buffer)), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    EXPECT_EQ(KELTO_QueueRead(q.id(), 0, buffer, sizeof(buffer)), 3u);
    EXPECT_EQ(std::string(buffer, 3), "xyz");
    EXPECT_EQ(KELTO_QueueGetMsgNum(q.id()), 0u);
}

TEST(OsQueue, ReadOfAnEmptyQueueTimesOut) {
    TestQueue q(2, 8);
    char buffer[8];
    auto start = Clock::now();
    EXPECT_EQ(KELTO_QueueRead(q.id(), 50, buffer, sizeof(buffer)), 0x20050018u);
    long long took = msSince(start);
    EXPECT_GE(took, 45);
    EXPECT_LT(took, 2000);
}

TEST(OsQueue, WriteToAFullQueueTimesOutUntilAReadMakesRoom) {
    TestQueue q(2, 8);
    ASSERT_EQ(KELTO_QueueWrite(q.id(), "1", 1, 100), 0u);
    ASSERT_EQ(KELTO_QueueWrite(q.id(), "2", 1, 100), 0u);
    auto start = Clock::now();
    EXPECT_EQ(KELTO_QueueWrite(q.id(), "3", 1, 100), 0x20050065u);
    long long took = msSince(start);
    EXPECT_GE(took, 95);
    EXPECT_LT(took, 2000);
    EXPECT_EQ(KELTO_QueueGetMsgNum(q.id()), 2u);

    char buffer[8];
    ASSERT_EQ(KELTO_QueueRead(q.id(), 100, buffer, sizeof(buffer)), 1u);
    EXPECT_EQ(KELTO_QueueWrite(q.id(), "3", 1, 100), 0u);
    EXPECT_EQ(KELTO_QueueGetMsgNum(q.id()), 2u);
}

TEST(OsQueue, BlockedReaderIsReleasedByAWriter) {
    TestQueue q(2, 8);
    std::atomic<uint32_t> result{0};
    char buffer[8] = {};
    auto start = Clock::now();
    std::thread reader([&] { result = KELTO_QueueRead(q.id(), 0, buffer, sizeof(buffer)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(result.load(), 0u);  // still waiting
    ASSERT_EQ(KELTO_QueueWrite(q.id(), "wake", 4, 0), 0u);
    reader.join();
    EXPECT_EQ(result.load(), 4u);
    EXPECT_EQ(std::string(buffer, 4), "wake");
    EXPECT_LT(msSince(start), 5000);
}

TEST(OsQueue, EveryBlockedWriterGetsInOnceThereIsRoom) {
    // Two writers wait on a full queue; two reads make room for both, even when both reads come before either
    // writer wakes.
    TestQueue q(2, 8);
    ASSERT_EQ(KELTO_QueueWrite(q.id(), "a", 1, 0), 0u);
    ASSERT_EQ(KELTO_QueueWrite(q.id(), "b", 1, 0), 0u);
    std::atomic<uint32_t> first{1};
    std::atomic<uint32_t> second{1};
    std::thread w1([&] { first = KELTO_QueueWrite(q.id(), "c", 1, 3000); });
    std::thread w2([&] { second = KELTO_QueueWrite(q.id(), "d", 1, 3000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char buffer[8];
    ASSERT_EQ(KELTO_QueueRead(q.id(), 100, buffer, sizeof(buffer)), 1u);
    ASSERT_EQ(KELTO_QueueRead(q.id(), 100, buffer, sizeof(buffer)), 1u);
    auto start = Clock::now();
    w1.join();
    w2.join();
    EXPECT_EQ(first.load(), 0u);
    EXPECT_EQ(second.load(), 0u);
    EXPECT_LT(msSince(start), 2000);
    EXPECT_EQ(KELTO_QueueGetMsgNum(q.id()), 2u);
}

TEST(OsQueue, ManyWritersAndReadersLoseNothing) {
    TestQueue q(3, sizeof(int));
    constexpr int kWriters = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i) {
                int value = w * kEach + i;
                ASSERT_EQ(KELTO_QueueWrite(q.id(), &value, sizeof(value), 0), 0u);
            }
        });
    }
    std::vector<int> seen(kWriters * kEach, 0);
    std::vector<int> lastOf(kWriters, -1);
    for (int n = 0; n < kWriters * kEach; ++n) {
        int value = -1;
        ASSERT_EQ(KELTO_QueueRead(q.id(), 5000, &value, sizeof(value)), sizeof(value));
        ASSERT_GE(value, 0);
        ASSERT_LT(value, kWriters * kEach);
        ++seen[value];
        // Each writer's messages keep their order.
        EXPECT_GT(value, lastOf[value / kEach]);
        lastOf[value / kEach] = value;
    }
    for (auto& t : threads) {
        t.join();
    }
    for (int count : seen) {
        EXPECT_EQ(count, 1);
    }
}

TEST(OsQueue, DeleteReleasesWaitingThreads) {
    TestQueue q(1, 8);
    uint32_t id = q.id();
    std::atomic<uint32_t> result{0};
    std::thread reader([&] {
        char buffer[8];
        result = KELTO_QueueRead(id, 0, buffer, sizeof(buffer));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(KELTO_QueueDelete(q.release()), 0u);
    reader.join();
    EXPECT_EQ(result.load(), 0x20050014u);
    EXPECT_EQ(KELTO_QueueGetMsgNum(id), 0x20050054u);
}

TEST(OsQueue, The65535thQueueOfAProcessFails) {
    // In a child process: the ids used up here are never handed out again.
    EXPECT_EXIT(
        {
            uint32_t id = 0;
            uint32_t last = 0;
            uint32_t rc = 0;
            while ((rc = KELTO_QueueCreate("n", 1, &id, 0, 1)) == 0) {
                last = id;
                KELTO_QueueDelete(id);
            }
            _exit(rc == 0x20050009u && last == 65534u ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
