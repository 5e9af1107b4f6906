// Deadlines of ZORP_SemTimedWait that the system itself would refuse or that lie beyond the clock's range.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <limits>
#include <thread>

#include "kelto_os_adapter.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class SemDeadline : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ZORP_SemInit(&sem, 0, 0), 0); }
    void TearDown() override { EXPECT_EQ(ZORP_SemDestroy(&sem), 0); }
    ZORP_SEM_S sem;
};

TEST_F(SemDeadline, NanosecondsOutOfRangeAreRefusedAtOnce) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const struct {
        const char* what;
        timespec deadline;
    } cases[] = {
        {"one second's worth", {now.tv_sec + 2, 1000000000L}},
        {"far above", {now.tv_sec + 2, 5000000000L}},
        {"negative", {now.tv_sec + 2, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto start = Clock::now();
        EXPECT_EQ(ZORP_SemTimedWait(&sem, &c.deadline), EINVAL);
        EXPECT_LT(Clock::now() - start, 1s);
    }
    // The count is untouched.
    EXPECT_EQ(ZORP_SemTryWait(&sem), EAGAIN);
}

TEST_F(SemDeadline, DeadlineBeyondTheClockWaitsWithoutLimit) {
    const timespec never{std::numeric_limits<time_t>::max(), 0};
    ASSERT_EQ(ZORP_SemPost(&sem), 0);
    EXPECT_EQ(ZORP_SemTimedWait(&sem, &never), 0);

    std::thread poster([this] {
        std::this_thread::sleep_for(20ms);
        ZORP_SemPost(&sem);
    });
    EXPECT_EQ(ZORP_SemTimedWait(&sem, &never), 0);
    poster.join();

    // Far, but within range: an ordinary timed wait.
    timespec far{};
    clock_gettime(CLOCK_REALTIME, &far);
    far.tv_sec += 100L * 365 * 86400;
    ASSERT_EQ(ZORP_SemPost(&sem), 0);
    EXPECT_EQ(ZORP_SemTimedWait(&sem, &far), 0);
}

}  // namespace
