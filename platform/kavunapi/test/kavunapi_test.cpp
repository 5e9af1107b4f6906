// The kavun socket calls: loopback UDP, the most-significant-bit-first set layout of kavun_select with its
// limits, time-outs and error codes.
#include "kavunapi.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>
#include <unistd.h>

namespace {

struct Set {
    uint32_t words[KAVUN_SET_BYTES / 4] = {};
    void Add(int fd) { words[fd / 32] |= 0x80000000u >> (fd % 32); }
    bool Has(int fd) const { return (words[fd / 32] & (0x80000000u >> (fd % 32))) != 0; }
};

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

class Kavun : public ::testing::Test {
protected:
    void SetUp() override {
        for (int& fd : fds_) {
            fd = kavun_socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
            ASSERT_GT(fd, 0);
            sockaddr_in a = Loopback(0);
            ASSERT_EQ(kavun_bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        }
        socklen_t len = sizeof to_;
        ASSERT_EQ(getsockname(fds_[1], reinterpret_cast<sockaddr*>(&to_), &len), 0);
    }
    void TearDown() override {
        for (int fd : fds_) EXPECT_EQ(kavun_close(fd), 0);
    }
    int fds_[2] = {-1, -1};
    sockaddr_in to_{};
};

TEST_F(Kavun, DatagramsThroughSelect) {
    const int buf = 65536;
    EXPECT_EQ(kavun_setsockopt(fds_[1], SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf), 0);
    Set read;
    read.Add(fds_[0]);
    read.Add(fds_[1]);
    timeval none{0, 0};
    EXPECT_EQ(kavun_select(fds_[1] + 1, read.words, nullptr, nullptr, &none), 0);
    EXPECT_FALSE(read.Has(fds_[0]));

    ASSERT_EQ(kavun_sendto(fds_[0], "rtp!", 4, 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_), 4);
    read = Set();
    read.Add(fds_[0]);
    read.Add(fds_[1]);
    Set write;
    write.Add(fds_[0]);
    Set error;
    memset(error.words, 0xFF, sizeof error.words);
    timeval wait{5, 0};
    EXPECT_EQ(kavun_select(fds_[1] + 1, read.words, write.words, error.words, &wait), 2);
    EXPECT_TRUE(read.Has(fds_[1]));
    EXPECT_FALSE(read.Has(fds_[0]));
    EXPECT_TRUE(write.Has(fds_[0]));
    for (uint32_t w : error.words) EXPECT_EQ(w, 0u);

    char got[8] = {};
    sockaddr_in from{};
    socklen_t len = sizeof from;
    EXPECT_EQ(kavun_recvfrom(fds_[1], got, sizeof got, 0, reinterpret_cast<sockaddr*>(&from), &len), 4);
    EXPECT_STREQ(got, "rtp!");
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

TEST_F(Kavun, RefusedArguments) {
    Set read;
    EXPECT_EQ(kavun_select(-1, read.words, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(kavun_select(KAVUN_SET_LIMIT + 1, read.words, nullptr, nullptr, nullptr), -1);
    // A descriptor that is not open.
    int closed = kavun_socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GT(closed, 0);
    kavun_close(closed);
    read.Add(closed);
    timeval none{0, 0};
    EXPECT_EQ(kavun_select(closed + 1, read.words, nullptr, nullptr, &none), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(kavun_close(closed), -1);
    EXPECT_EQ(kavun_strerror(EBADF), EBADF);
    EXPECT_EQ(kavun_strerror(0), 0);
    EXPECT_LT(kavun_sendto(closed, "x", 1, 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_), 0);
}

TEST(KavunLibrary, TheEightCallsResolveByName) {
    void* lib = dlopen(VELKARO_OUT_DIR "/libkavunapi.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"kavun_socket", "kavun_close", "kavun_bind", "kavun_select", "kavun_sendto",
                             "kavun_recvfrom", "kavun_setsockopt", "kavun_strerror"}) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    dlclose(lib);
}

}  // namespace
