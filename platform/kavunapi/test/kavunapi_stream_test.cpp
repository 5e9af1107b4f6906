// The kavun stream and file calls of the HTTP transport's tunnel manager: a non-blocking loopback TCP exchange
// with the tunnel's own numbers (level 0xFFFF, buffer options, control request 0x8004667E, -35 would-block), and
// the file calls over a temporary file.
#include "kavunapi.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testkit/tempdir.h"

namespace {

TEST(KavunStream, NonBlockingExchangeWithTheTunnelNumbers) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);

    const int fd = kavun_socket(2, 1, 0);
    ASSERT_GT(fd, 0);
    int32_t on = 1;
    ASSERT_EQ(kavun_ioctl(fd, KAVUN_FIONBIO, &on), 0);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(kavun_ioctl(fd, 0x1234, &on), -1);
    EXPECT_EQ(errno, EINVAL);
    int32_t size = 65536;
    EXPECT_EQ(kavun_setsockopt(fd, KAVUN_SOL_SOCKET, KAVUN_SO_RCVBUF, &size, 4), 0);
    EXPECT_EQ(kavun_setsockopt(fd, KAVUN_SOL_SOCKET, KAVUN_SO_SNDBUF, &size, 4), 0);
    int32_t got = 0;
    socklen_t gotLen = sizeof got;
    ASSERT_EQ(kavun_getsockopt(fd, KAVUN_SOL_SOCKET, KAVUN_SO_SNDBUF, &got, &gotLen), 0);
    EXPECT_GE(got, 65536) << "the system's send buffer was set";
    EXPECT_EQ(kavun_setsockopt(fd, KAVUN_SOL_SOCKET, 0x0004, &size, 4), -1);
    EXPECT_EQ(errno, ENOPROTOOPT);

    const int rc = kavun_connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    EXPECT_TRUE(rc == 0 || errno == EINPROGRESS);
    uint32_t writeSet[KAVUN_SET_BYTES / 4] = {};
    writeSet[fd / 32] |= 0x80000000u >> (fd % 32);
    timeval wait{5, 0};
    ASSERT_EQ(kavun_select(fd + 1, nullptr, writeSet, nullptr, &wait), 1);
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    char buffer[16];
    EXPECT_EQ(kavun_recv(fd, buffer, sizeof buffer, 0), KAVUN_EWOULDBLOCK);
    EXPECT_EQ(kavun_send(fd, "ping", 4, 0), 4);
    ASSERT_EQ(recv(peer, buffer, sizeof buffer, 0), 4);
    ASSERT_EQ(send(peer, "pong", 4, 0), 4);
    uint32_t readSet[KAVUN_SET_BYTES / 4] = {};
    readSet[fd / 32] |= 0x80000000u >> (fd % 32);
    ASSERT_EQ(kavun_select(fd + 1, readSet, nullptr, nullptr, &wait), 1);
    ASSERT_EQ(kavun_recv(fd, buffer, sizeof buffer, 0), 4);
    EXPECT_EQ(std::string(buffer, 4), "pong");
    close(peer);
    EXPECT_EQ(kavun_select(fd + 1, readSet, nullptr, nullptr, &wait), 1);
    EXPECT_EQ(kavun_recv(fd, buffer, sizeof buffer, 0), 0) << "the peer closed";
    EXPECT_EQ(kavun_close(fd), 0);
    EXPECT_EQ(kavun_send(fd, "x", 1, 0), -1);
    close(listener);
}

TEST(KavunFiles, RoundTripAndErrorNumber) {
    velkaro::testkit::TempDir dir;
    const std::string path = dir.file("f.bin");
    void* file = kavun_fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(kavun_fwrite("abcdef", 1, 6, file), 6);
    EXPECT_EQ(kavun_ftell(file), 6);
    EXPECT_EQ(kavun_fclose(file), 0);
    file = kavun_fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(kavun_fseek(file, 2, 0), 0);
    char out[8] = {};
    EXPECT_EQ(kavun_fread(out, 1, 8, file), 4);
    EXPECT_STREQ(out, "cdef");
    EXPECT_EQ(kavun_fclose(file), 0);
    struct stat st {};
    EXPECT_EQ(kavun_stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 6);
    EXPECT_EQ(kavun_access(path.c_str()), 0);
    EXPECT_EQ(kavun_mkdir(dir.file("sub").c_str(), 0700), 0);
    EXPECT_EQ(kavun_access(dir.file("missing").c_str()), -1);
    EXPECT_EQ(kavun_file_geterrno(), ENOENT);
    EXPECT_EQ(kavun_fopen(dir.file("no/such").c_str(), "rb"), nullptr);
    EXPECT_EQ(kavun_file_geterrno(), ENOENT);
    EXPECT_EQ(kavun_fopen(nullptr, "rb"), nullptr);
    EXPECT_EQ(kavun_fclose(nullptr), -1);
    EXPECT_EQ(kavun_fread(nullptr, 1, 1, nullptr), 0);
    EXPECT_EQ(kavun_stat(path.c_str(), nullptr), -1);
}

TEST(KavunLibrary, TheTwentyTunnelCallsResolveByName) {
    void* lib = dlopen(VELKARO_OUT_DIR "/libkavunapi.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"kavun_socket", "kavun_close", "kavun_bind", "kavun_connect", "kavun_ioctl", "kavun_select", "kavun_send",
          "kavun_recv", "kavun_setsockopt", "kavun_getsockopt", "kavun_fopen", "kavun_fclose", "kavun_fread",
          "kavun_fwrite", "kavun_fseek", "kavun_ftell", "kavun_mkdir", "kavun_stat", "kavun_access",
          "kavun_file_geterrno"}) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    dlclose(lib);
}

}  // namespace
