// The machine-wide port lock: whichever user makes its file first, every other user can take it after them.
#include "testkit/loopback.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace velkaro::testkit {
namespace {

TEST(PortLock, AnotherUserTakesTheLockTheFirstUserMade) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    // A port number no other test locks, its file made here by this user (root).
    const int port = 60000 + static_cast<int>(getpid() % 5000);
    const std::string path = "/tmp/velkaro-port-" + std::to_string(port) + ".lock";
    std::remove(path.c_str());
    {
        PortLock first(port);
        ASSERT_TRUE(first.held()) << first.error();
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The second user: nobody.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        PortLock second(port);
        if (!second.held()) std::fprintf(stderr, "%s\n", second.error().c_str());
        _exit(second.held() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::remove(path.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second user could not take the lock";
}

}  // namespace
}  // namespace velkaro::testkit
