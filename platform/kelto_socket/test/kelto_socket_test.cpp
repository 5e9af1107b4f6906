// The Grell tunnel socket calls: loopback UDP with the type of service applied, the 132-byte sets and their
// limits, select, sub-tunnel and tunnel bookkeeping across init and uninit, and the 22 names by dlsym.
#include "kelto_socket.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Drives the socket wrappers over real loopback sockets and checks the results, the bit layout of
// the sets and the state tied to init. The datagram test sends from one bound socket to another,
// whose port it has to ask for because the kernel picks it. The tunnel test is one long sequence:
// it starts with no init open, and each step builds on what the library kept from the steps
// before. The last test loads the shared object and looks the names up there.
sockaddr_in Loopback() {
    // The port stays zero, so bind() lets the kernel pick a free one and parallel runs do not
    // collide.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A failure comes back as a negative number, so callers need one ASSERT_GE(fd, 0) for both steps.
// param may be null, which asks for a socket without special settings.
int BoundSocket(const TSOCKET_PARAM* param) {
    const int fd = tsocket_socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP, param);
    if (fd < 0) return fd;
    sockaddr_in a = Loopback();
    if (tsocket_bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    return fd;
}

// Global because the log callback is a plain function pointer with no context argument; a test
// that reads it must clear it first.
std::vector<std::string> g_logs;
void OnLog(int, const char* text) { g_logs.push_back(text); }

TEST(KeltoSocket, DatagramsWithTheirTypeOfService) {
    const TSOCKET_PARAM param{1, 0x88};
    const int a = BoundSocket(&param);
    const int b = BoundSocket(nullptr);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    int tos = 0;
    socklen_t len = sizeof tos;
    // Asks the kernel directly instead of a wrapper, so the check shows what the socket really
    // carries.
    ASSERT_EQ(getsockopt(a, IPPROTO_IP, IP_TOS, &tos, &len), 0);
    EXPECT_EQ(tos, 0x88);

    sockaddr_in to{};
    len = sizeof to;
    ASSERT_EQ(tsocket_getsockname(b, reinterpret_cast<sockaddr*>(&to), &len), 0);
    EXPECT_NE(to.sin_port, 0);
    uint32_t read[TSOCKET_SET_BYTES / 4];
    tsocket_fd_zero(read);
    tsocket_fd_set(b, read);
    // A zero timeout makes select a poll: nothing has been sent yet, so it returns 0 at once and
    // takes b out of the set.
    timeval none{0, 0};
    EXPECT_EQ(tsocket_select(b + 1, read, nullptr, nullptr, &none), 0);
    EXPECT_EQ(tsocket_fd_isset(b, read), 0);

    ASSERT_EQ(tsocket_sendto(a, "grell", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 5);
    // select rewrites its set, so both descriptors must be put in again before the next call.
    tsocket_fd_set(a, read);
    tsocket_fd_set(b, read);
    // Five seconds is only an upper bound; the call returns as soon as the datagram is there.
    timeval wait{5, 0};
    // The first argument is one past the highest descriptor, whichever of the two that is. The
    // result counts ready descriptors: b has data, a has none, so 1.
    EXPECT_EQ(tsocket_select((a > b ? a : b) + 1, read, nullptr, nullptr, &wait), 1);
    EXPECT_EQ(tsocket_fd_isset(b, read), 1);
    EXPECT_EQ(tsocket_fd_isset(a, read), 0);
    // Eight zero bytes for a five-byte datagram: the sixth stays zero and ends the string for the
    // comparison below.
    char got[8] = {};
    EXPECT_EQ(tsocket_recvfrom(b, got, sizeof got, 0, nullptr, nullptr), 5);
    EXPECT_STREQ(got, "grell");
    const int size = 1 << 16;
    EXPECT_EQ(tsocket_setsockopt(b, SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
    EXPECT_EQ(tsocket_close(a), 0);
    EXPECT_EQ(tsocket_close(b), 0);
    EXPECT_EQ(tsocket_close(b), -1);
    EXPECT_EQ(tsocket_getlasterror(EBADF), EBADF);
}

TEST(KeltoSocket, ModesAndTypeOfServiceRefusals) {
    const TSOCKET_PARAM mode3{3, 0};
    const int fd = tsocket_socket(AF_INET, SOCK_DGRAM, 0, &mode3);
    ASSERT_GE(fd, 0);
    tsocket_close(fd);
    // 1 and 3 are accepted as the first field, while 2 is refused with EINVAL.
    const TSOCKET_PARAM bad{2, 0};
    EXPECT_EQ(tsocket_socket(AF_INET, SOCK_DGRAM, 0, &bad), -1);
    EXPECT_EQ(errno, EINVAL);
    uint32_t set[TSOCKET_SET_BYTES / 4];
    // The set is deliberately left unfilled: the count is expected to be refused before the set
    // matters.
    EXPECT_EQ(tsocket_select(TSOCKET_SET_LIMIT + 1, set, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(KeltoSocket, SetsKeepTheirBounds) {
    // One word more than a set needs. It keeps its 0xAB filling unless a call writes past the end.
    uint32_t set[TSOCKET_SET_BYTES / 4 + 1];
    memset(set, 0xAB, sizeof set);
    tsocket_fd_zero(set);
    for (size_t i = 0; i < TSOCKET_SET_BYTES / 4; ++i) EXPECT_EQ(set[i], 0u);
    EXPECT_EQ(set[TSOCKET_SET_BYTES / 4], 0xABABABABu);  // nothing past the set
    // 132 bytes hold 1056 bits, so 1055 is the last descriptor that fits and 1056 the first that
    // does not. 31 and 32 lie on either side of a word boundary.
    const struct {
        int fd;
        bool held;
    } cases[] = {{0, true}, {31, true}, {32, true}, {1055, true}, {1056, false}, {-1, false}, {100000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fd);
        tsocket_fd_set(c.fd, set);
        EXPECT_EQ(tsocket_fd_isset(c.fd, set), c.held ? 1 : 0);
        tsocket_fd_clr(c.fd, set);
        EXPECT_EQ(tsocket_fd_isset(c.fd, set), 0);
    }
    // 33 is 32 + 1, so bit 1 of word 1 is set, which makes that word 2. This relies on the loop
    // having cleared every bit it set.
    tsocket_fd_set(33, set);
    EXPECT_EQ(set[1], 2u);
    EXPECT_EQ(set[TSOCKET_SET_BYTES / 4], 0xABABABABu);
    tsocket_fd_set(1, nullptr);
    tsocket_fd_zero(nullptr);
    EXPECT_EQ(tsocket_fd_isset(1, nullptr), 0);
}

TEST(KeltoSocket, SubTunnelsAndTunnelsFollowInit) {
    // Expects no init to be open, so a test that runs earlier in this process must not leave one
    // behind.
    EXPECT_EQ(tsocket_uninit(), -1);
    EXPECT_EQ(tsocket_grell_start_sub_tunnel(0), -1);  // before init
    EXPECT_EQ(tsocket_grell_bind_tunnel(0x88, 2), -1);
    ASSERT_EQ(tsocket_init(), 0);
    // Inits are counted: this second one needs its own uninit before the state is dropped.
    ASSERT_EQ(tsocket_init(), 0);
    // Valid indexes run from 0 to TSOCKET_SUB_TUNNELS - 1; these are the nearest values outside.
    for (int index : {-1, TSOCKET_SUB_TUNNELS}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(tsocket_grell_start_sub_tunnel(index), -1);
        EXPECT_EQ(tsocket_grell_stop_sub_tunnel(index), -1);
    }
    EXPECT_EQ(tsocket_grell_start_sub_tunnel(2), 0);
    // Starting twice succeeds but is not counted: the first stop ends it and the second finds
    // nothing to stop.
    EXPECT_EQ(tsocket_grell_start_sub_tunnel(2), 0);
    EXPECT_EQ(tsocket_grell_stop_sub_tunnel(2), 0);
    EXPECT_EQ(tsocket_grell_stop_sub_tunnel(2), -1);

    EXPECT_EQ(tsocket_grell_get_tunnel_bufsize(0x88), 0);
    EXPECT_EQ(tsocket_grell_bind_tunnel(0x88, 2), 0);
    EXPECT_EQ(tsocket_grell_get_tunnel_bufsize(0x88), 2 * 65536);
    // Binding again replaces the earlier size. The size is a count of 65536-byte units held
    // between 1 and 16: 2 gives 131072, 0 is raised to 1, and 1000 is cut to 16.
    EXPECT_EQ(tsocket_grell_bind_tunnel(0x88, 0), 0);
    EXPECT_EQ(tsocket_grell_get_tunnel_bufsize(0x88), 65536);
    EXPECT_EQ(tsocket_grell_bind_tunnel(0x28, 1000), 0);
    EXPECT_EQ(tsocket_grell_get_tunnel_bufsize(0x28), 16 * 65536);
    EXPECT_EQ(tsocket_grell_unbind_tunnel(0x88), 0);
    EXPECT_EQ(tsocket_grell_unbind_tunnel(0x88), -1);
    EXPECT_EQ(tsocket_grell_get_tunnel_bufsize(0x88), 0);

    // Left running on purpose, so that the stop after the last uninit can show that it was
    // dropped.
    EXPECT_EQ(tsocket_grell_start_sub_tunnel(5), 0);
    EXPECT_EQ(tsocket_uninit(), 0);  // one init left: kept
    EXPECT_EQ(tsocket_grell_get_tunnel_bufsize(0x28), 16 * 65536);
    EXPECT_EQ(tsocket_uninit(), 0);  // the last: dropped
    EXPECT_EQ(tsocket_grell_get_tunnel_bufsize(0x28), 0);
    EXPECT_EQ(tsocket_grell_stop_sub_tunnel(5), -1);
}

TEST(KeltoSocket, LogOutputAndLevel) {
    g_logs.clear();
    EXPECT_EQ(tsocket_register_log_output(OnLog), 0);
    EXPECT_EQ(tsocket_set_log_level(3), 0);
    // The type of service is an IPv4 option: an IPv6 socket is made without it, and nothing is refused.
    const TSOCKET_PARAM param{1, 0x10};
    const int fd = tsocket_socket(AF_INET6, SOCK_DGRAM, 0, &param);
    ASSERT_GE(fd, 0);
    // Starts at a value other than 0x10, so a call that writes nothing cannot look like a match.
    int tos = -1;
    socklen_t len = sizeof tos;
    EXPECT_FALSE(getsockopt(fd, IPPROTO_IP, IP_TOS, &tos, &len) == 0 && tos == 0x10);
    tsocket_close(fd);
    EXPECT_TRUE(g_logs.empty());
    // The callback and the level outlive this test inside the library, so both are put back.
    tsocket_register_log_output(nullptr);
    tsocket_set_log_level(0);
}

TEST(KeltoSocketLibrary, TheTwentyTwoCallsResolveByName) {
    // RTLD_NOW resolves the library's undefined functions here, so a missing dependency fails the
    // load and not a later call.
    void* lib = dlopen(VELKARO_OUT_DIR "/libkelto_socket.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const char* const names[] = {
        "tsocket_register_log_output", "tsocket_set_log_level", "tsocket_init", "tsocket_uninit",
        "tsocket_socket", "tsocket_close", "tsocket_bind", "tsocket_select", "tsocket_sendto", "tsocket_recvfrom",
        "tsocket_setsockopt", "tsocket_getlasterror", "tsocket_fd_zero", "tsocket_fd_set", "tsocket_fd_clr",
        "tsocket_fd_isset", "tsocket_getsockname", "tsocket_grell_start_sub_tunnel",
        "tsocket_grell_stop_sub_tunnel", "tsocket_grell_bind_tunnel", "tsocket_grell_unbind_tunnel",
        "tsocket_grell_get_tunnel_bufsize"};
    // Guards the list itself, so a name dropped from it by mistake is noticed.
    EXPECT_EQ(sizeof names / sizeof names[0], 22u);
    for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

}  // namespace
