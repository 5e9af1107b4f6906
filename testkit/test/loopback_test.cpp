// The port lock: another local user can neither block it nor fail it through a file (the old shared place in the
// system's temporary folder filled with a pipe, a file of theirs or a lock they hold), and a port another process
// listens on is told as not the caller's.
#include "testkit/loopback.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace velkaro::testkit {
namespace {

constexpr uid_t kNobody = 65534;

// Runs work in a child process of another user (nobody) that signals over the pipe once it has done its part and
// then stays until killed; the child's pid, or -1.
pid_t AsAnotherUser(const std::function<bool()>& work) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        const char done = work() ? '1' : '0';
        (void)!write(ready[1], &done, 1);
        for (;;) pause();
    }
    close(ready[1]);
    char done = 0;
    const bool ok = child > 0 && read(ready[0], &done, 1) == 1 && done == '1';
    close(ready[0]);
    if (!ok && child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

// Whether a PortLock of port is held within ms, taken in a child process of this user (so that a lock that blocks
// for good ends the child, not the test); its message when not.
bool LockedWithin(int port, int ms, std::string* why) {
    int out[2];
    if (pipe(out) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        PortLock lock(port);
        const std::string text = lock.held() ? std::string("held") : lock.error();
        (void)!write(out[1], text.data(), text.size());
        _exit(lock.held() ? 0 : 1);
    }
    close(out[1]);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        *why = "the lock was not had within " + std::to_string(ms) + " ms";
        close(out[0]);
        return false;
    }
    char text[512] = {};
    const ssize_t n = read(out[0], text, sizeof text - 1);
    close(out[0]);
    *why = n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class PortLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    }
    void TearDown() override {
        if (other_ > 0) {
            kill(other_, SIGKILL);
            waitpid(other_, nullptr, 0);
        }
        std::remove(shared_.c_str());
    }
    // A port number no other test locks.
    const int port_ = 60000 + static_cast<int>(getpid() % 5000);
    // Where every user's runs once shared the lock.
    const std::string shared_ = "/tmp/velkaro-port-" + std::to_string(port_) + ".lock";
    pid_t other_ = -1;
};

// Another user puts a pipe, a file of theirs only they may read, or a file whose lock they hold where the runs of
// every user once met: the lock is had at once all the same.
TEST_F(PortLockTest, AnotherUserCannotBlockOrFailItThroughAFile) {
    const std::string path = shared_;
    const struct {
        const char* what;
        std::function<bool()> obstacle;
    } cases[] = {
        {"a pipe", [path] { return mkfifo(path.c_str(), 0666) == 0; }},
        {"a file only they can read", [path] { return close(open(path.c_str(), O_CREAT | O_WRONLY, 0600)) == 0; }},
        {"a lock they hold", [path] {
             const int fd = open(path.c_str(), O_CREAT | O_RDONLY, 0644);
             fchmod(fd, 0644);
             return fd >= 0 && flock(fd, LOCK_EX) == 0;  // kept open until the process is killed
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(path.c_str());
        other_ = AsAnotherUser(c.obstacle);
        ASSERT_GT(other_, 0) << "the other user could not set up " << c.what;
        std::string why;
        EXPECT_TRUE(LockedWithin(port_, 20000, &why)) << why;
        kill(other_, SIGKILL);
        waitpid(other_, nullptr, 0);
        other_ = -1;
    }
}

// A port another user's process listens on is not the caller's: the lock says so at once, with the reason.
TEST_F(PortLockTest, APortAnotherUserListensOnIsToldAsTaken) {
    const int port = port_;
    other_ = AsAnotherUser([port] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 1) == 0;
    });
    ASSERT_GT(other_, 0);
    std::string why;
    EXPECT_FALSE(LockedWithin(port_, 20000, &why));
    EXPECT_NE(why.find("taken by another process"), std::string::npos) << why;
}

// Whichever user locks the port first, another user takes the lock of their own after them, in their own folder.
TEST_F(PortLockTest, AnotherUserTakesTheLockWhileTheFirstUserHoldsIt) {
    PortLock first(port_);
    ASSERT_TRUE(first.held()) << first.error();
    char pattern[] = "/tmp/velkaro-nobody-run.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string runtime = pattern;
    ASSERT_EQ(chown(runtime.c_str(), kNobody, kNobody), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        PortLock second(port_);
        if (!second.held()) std::fprintf(stderr, "%s\n", second.error().c_str());
        _exit(second.held() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::remove((runtime + "/velkaro-port-" + std::to_string(port_) + ".lock").c_str());
    rmdir(runtime.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second user could not take the lock";
}

// Runs of one user exclude each other: a second lock of the port is had once the first goes.
TEST(PortLock, RunsOfOneUserTakeItInTurn) {
    const int port = 55000 + static_cast<int>(getpid() % 5000);
    std::string why;
    {
        PortLock first(port);
        ASSERT_TRUE(first.held()) << first.error();
        EXPECT_FALSE(LockedWithin(port, 300, &why)) << "a second lock while the first is held";
    }
    EXPECT_TRUE(LockedWithin(port, 20000, &why)) << why;
}

}  // namespace
}  // namespace velkaro::testkit
