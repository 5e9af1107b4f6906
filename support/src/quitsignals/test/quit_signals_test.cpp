// The quit signals caught into a pipe: each of the three reaches the reader instead of ending the process, the
// first one is told, and released they have their earlier actions again.
#include "quitsignals/quit_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

namespace {

// Whether the descriptor becomes readable within ms.
bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1 && (p.revents & POLLIN) != 0;
}

TEST(QuitSignals, EachOneReachesTheReaderAndTheProcessGoesOn) {
    const int fd = quitsignals::Catch();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(quitsignals::Caught());
    EXPECT_EQ(quitsignals::Catch(), fd) << "caught once";
    EXPECT_EQ(quitsignals::Take(), 0) << "nothing came yet";
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        // From another thread of the process, as the system picks any.
        std::thread([number] { ::kill(::getpid(), number); }).join();
        ASSERT_TRUE(Readable(fd, 10000));
        EXPECT_EQ(quitsignals::Take(), number);
        EXPECT_FALSE(Readable(fd, 0)) << "taken";
    }
    // Two in a row: the first is told.
    ::kill(::getpid(), SIGHUP);
    ::kill(::getpid(), SIGTERM);
    ASSERT_TRUE(Readable(fd, 10000));
    EXPECT_EQ(quitsignals::Take(), SIGHUP);
    quitsignals::Release();
}

int g_seen = 0;
void Seen(int number) { g_seen = number; }

TEST(QuitSignals, ReleasedTheyHaveTheirEarlierActions) {
    struct sigaction mine = {}, saved = {};
    mine.sa_handler = Seen;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(::sigaction(SIGTERM, &mine, &saved), 0);
    const int fd = quitsignals::Catch();
    ASSERT_GE(fd, 0);
    quitsignals::Release();
    EXPECT_FALSE(quitsignals::Caught());
    g_seen = 0;
    ::raise(SIGTERM);
    EXPECT_EQ(g_seen, SIGTERM) << "the action before the catch";
    EXPECT_FALSE(Readable(fd, 0)) << "nothing written once released";
    // Caught again: the same pipe.
    EXPECT_EQ(quitsignals::Catch(), fd);
    ::raise(SIGTERM);
    ASSERT_TRUE(Readable(fd, 10000));
    EXPECT_EQ(quitsignals::Take(), SIGTERM);
    quitsignals::Release();
    ::sigaction(SIGTERM, &saved, nullptr);
}

}  // namespace
