// Sockets of the OS adapter, run on real loopback sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "hidden_proc.h"
#include "kelto_os_socket.h"

namespace {

// A socket closed when the test ends, whatever path it takes.
class Fd {
public:
    // Takes ownership of the descriptor. A negative value, such as the -1 of a failed ZORP_Socket,
    // counts as holding nothing and is not closed.
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    // Two copies would each close the same descriptor number, so ownership stays with one object.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes what is held before it takes the new descriptor, so reset(-1) closes a socket early,
    // as the port test does to free its port.
    void reset(int fd) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// A loopback listener on an ephemeral port.
uint16_t listenOnLoopback(Fd& listener, int family = AF_INET) {
    listener.reset(ZORP_Socket(family, SOCK_STREAM, 0));
    if (listener.get() < 0) {
        return 0;
    }
    // The storage type is large and aligned enough for the address of either family, so one buffer
    // serves both branches.
    struct sockaddr_storage address;
    // The zeroed bytes leave the port at 0, which tells the kernel to pick a free one. Tests that
    // run side by side therefore don't compete for a fixed port.
    memset(&address, 0, sizeof(address));
    socklen_t length;
    if (family == AF_INET) {
        auto* in = reinterpret_cast<struct sockaddr_in*>(&address);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(*in);
    } else {
        auto* in6 = reinterpret_cast<struct sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_loopback;
        length = sizeof(*in6);
    }
    if (ZORP_Bind(listener.get(), reinterpret_cast<struct sockaddr*>(&address), length) != 0 ||
        ZORP_Listen(listener.get(), 4) != 0) {
        return 0;
    }
    // The length is read as the buffer's capacity and then overwritten with the size used, so it
    // goes back to the full size before the call.
    length = sizeof(address);
    if (ZORP_GetSockName(listener.get(), reinterpret_cast<struct sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    // The kernel reports the port in network byte order, hence the swap.
    return family == AF_INET ? ntohs(reinterpret_cast<struct sockaddr_in*>(&address)->sin_port)
                             : ntohs(reinterpret_cast<struct sockaddr_in6*>(&address)->sin6_port);
}

// True when an interface that is up carries ::1. A failed query gives false, so the IPv6 test is
// then skipped and does not fail on a machine without IPv6.
bool loopbackHasIpv6() {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    bool found = false;
    for (struct ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // The order of the checks matters: an interface entry may have no address at all, and the
        // cast to sockaddr_in6 is valid only once the family is known.
        if (it->ifa_addr != nullptr && it->ifa_addr->sa_family == AF_INET6 && (it->ifa_flags & IFF_UP) != 0 &&
            IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<struct sockaddr_in6*>(it->ifa_addr)->sin6_addr)) {
            found = true;
        }
    }
    freeifaddrs(list);
    return found;
}

// Descriptor n is bit n % 32 of word n / 32. So 33 is bit 1 of word 1 (value 2), 0 is bit 0 of
// word 0 (value 1) and 1023 is bit 31 of word 31 (0x80000000).
TEST(OsSocket, DescriptorSetBitsFollowTheWordLayout) {
    ZORP_FD_SET_S set;
    // Starting from all ones shows that the zeroes come from ZORP_FD_ZERO and not from memory that
    // happened to be clear.
    memset(&set, 0xFF, sizeof(set));
    ZORP_FD_ZERO(&set);
    for (uint32_t word : set.fds_bits) {
        EXPECT_EQ(word, 0u);
    }
    ZORP_FD_SET(33, &set);
    EXPECT_EQ(set.fds_bits[1], 2u);
    EXPECT_NE(ZORP_FD_ISSET(33, &set), 0);
    // 32 shares word 1 with 33, so this catches a query that tests the whole word and not the
    // single bit.
    EXPECT_EQ(ZORP_FD_ISSET(32, &set), 0);
    ZORP_FD_SET(0, &set);
    ZORP_FD_SET(1023, &set);
    EXPECT_EQ(set.fds_bits[0], 1u);
    EXPECT_EQ(set.fds_bits[31], 0x80000000u);
    ZORP_FD_CLR(33, &set);
    EXPECT_EQ(ZORP_FD_ISSET(33, &set), 0);
    EXPECT_EQ(set.fds_bits[1], 0u);

    // A copy of the whole set is compared after each call, so a stray write to any word shows up.
    // 1024 is the first number past the end, and -1 covers the negative side.
    ZORP_FD_SET_S before = set;
    for (int outside : {1024, 5000, -1}) {
        SCOPED_TRACE(outside);
        ZORP_FD_SET(outside, &set);
        ZORP_FD_CLR(outside, &set);
        EXPECT_EQ(memcmp(&before, &set, sizeof(set)), 0);
        EXPECT_EQ(ZORP_FD_ISSET(outside, &set), 0);
    }
    ZORP_FD_ZERO(&set);
    EXPECT_EQ(ZORP_FD_ISSET(0, &set), 0);
    // A null set is ignored by the three calls that write, and the query answers 0 as for a bit
    // that is not set.
    ZORP_FD_ZERO(nullptr);
    ZORP_FD_SET(3, nullptr);
    ZORP_FD_CLR(3, nullptr);
    EXPECT_EQ(ZORP_FD_ISSET(3, nullptr), 0);
}

// The failure value differs from call to call: many give -1, some give 0 and those that return a
// pointer give null. Callers depend on the exact value, so a change to one of them is a change of
// interface.
TEST(OsSocket, NullArgumentsGiveTheirFixedValues) {
    EXPECT_EQ(ZORP_InitSocket(), 1);
    ZORP_DInitSocket();
    // A real socket is used so that the null pointer is what the calls object to, not the
    // descriptor.
    Fd s(ZORP_Socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_GE(s.get(), 0);
    char buffer[16];
    socklen_t length = sizeof(buffer);
    EXPECT_EQ(ZORP_Bind(s.get(), nullptr, 16), -1);
    EXPECT_EQ(ZORP_Connect(s.get(), nullptr, 16), -1);
    EXPECT_EQ(ZORP_ConnectAdd6(s.get(), AF_INET, nullptr, 1), -1);
    EXPECT_EQ(ZORP_Send(s.get(), nullptr, 1, 0), -1);
    EXPECT_EQ(ZORP_Recv(s.get(), nullptr, 1, 0), -1);
    // With a null buffer these two return 0, while ZORP_Send and ZORP_Recv above return -1.
    EXPECT_EQ(ZORP_Sendto(s.get(), nullptr, 1, 0, nullptr, 0), 0);
    EXPECT_EQ(ZORP_Recvfrom(s.get(), nullptr, 1, 0, nullptr, nullptr), 0);
    EXPECT_EQ(ZORP_GetSockName(s.get(), nullptr, &length), -1);
    EXPECT_EQ(ZORP_GetSockName(s.get(), reinterpret_cast<struct sockaddr*>(buffer), nullptr), -1);
    EXPECT_EQ(ZORP_GetPeerName(s.get(), nullptr, &length), -1);
    EXPECT_EQ(ZORP_GetSockOpt(s.get(), SOL_SOCKET, SO_TYPE, nullptr, &length), -1);
    EXPECT_EQ(ZORP_GetSockOpt(s.get(), SOL_SOCKET, SO_TYPE, buffer, nullptr), -1);
    EXPECT_EQ(ZORP_SetSockOpt(s.get(), SOL_SOCKET, SO_REUSEADDR, nullptr, 4), -1);
    // Null gives 0, which differs from the 0xFFFFFFFF that unreadable text gives in the address
    // text test.
    EXPECT_EQ(ZORP_InetAddr(nullptr), 0u);
    // 0 is also the answer for text that is no address. A null text or a null destination is thus
    // reported as bad input and not as an unknown family, which is -1.
    EXPECT_EQ(ZORP_Inet_Pton(AF_INET, nullptr, buffer), 0);
    EXPECT_EQ(ZORP_Inet_Pton(AF_INET, "1.2.3.4", nullptr), 0);
    EXPECT_EQ(ZORP_Inet_Ntop(AF_INET, nullptr, buffer, sizeof(buffer)), nullptr);
    EXPECT_EQ(ZORP_Inet_Ntop(AF_INET, buffer, nullptr, 16), nullptr);
    EXPECT_EQ(ZORP_GetHostName(nullptr, 10), -1);
    EXPECT_EQ(ZORP_GetHostByName(nullptr), nullptr);
    EXPECT_EQ(ZORP_GetHostByName(""), nullptr);
    EXPECT_EQ(ZORP_GetHostByName_S("localhost", nullptr, nullptr, 0, nullptr, nullptr), -1);
    EXPECT_EQ(ZORP_GetAddrInfo("127.0.0.1", nullptr, nullptr, nullptr), -1);
    // These two calls return nothing to compare; the check is that they come back from a null
    // list.
    ZORP_FreeAddrInfo(nullptr);
    zorpAddrInfoSwapNameAndAddr(nullptr);
    EXPECT_EQ(ZORP_IsLocalIp6(AF_INET, nullptr), 0);
}

TEST(OsSocket, AddressTextsConvertBothWays) {
    EXPECT_EQ(KELTO_Socket_Get_AF_INET6(), AF_INET6);
    struct Case {
        const char* text;
        int type;
    };
    // A type of -1 means the text is not a complete numeric address. Host names are not looked up,
    // the short form "1.2.3" is refused, and so is a trailing space.
    const Case cases[] = {
        {"10.0.0.1", AF_INET}, {"::1", AF_INET6}, {"fe80::1:2", AF_INET6}, {"::ffff:1.2.3.4", AF_INET6},
        {"localhost", -1},     {"1.2.3", -1},     {"256.1.1.1", -1},       {"", -1},
        {"1.2.3.4 ", -1},      {":::", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZORP_TestIpType(c.text), c.type);
    }
    EXPECT_EQ(ZORP_TestIpType(nullptr), -1);

    // The result is in network byte order, ready to be stored in s_addr; ZORP_InetNtoa below takes
    // the same order.
    EXPECT_EQ(ZORP_InetAddr("127.0.0.1"), htonl(0x7F000001));
    EXPECT_EQ(ZORP_InetAddr("no address"), 0xFFFFFFFFu);
    EXPECT_STREQ(ZORP_InetNtoa(htonl(0xC0A80102)), "192.168.1.2");

    unsigned char v6[16];
    EXPECT_EQ(ZORP_Inet_Pton(AF_INET6, "2001:db8::5", v6), 1);
    // The failed conversions here and on the next line must leave v6 alone, since the text check
    // further down still expects the address from the first call. 0 stands for bad text and -1 for
    // an unknown family.
    EXPECT_EQ(ZORP_Inet_Pton(AF_INET6, "2001:db8::g", v6), 0);
    EXPECT_EQ(ZORP_Inet_Pton(12345, "1.2.3.4", v6), -1);
    char text[INET6_ADDRSTRLEN];
    // On success the destination pointer itself is returned, so pointers are compared here and the
    // text separately.
    EXPECT_EQ(ZORP_Inet_Ntop(AF_INET6, v6, text, sizeof(text)), text);
    EXPECT_STREQ(text, "2001:db8::5");
    // Four bytes can't hold the eleven characters and the terminator, and the call gives null.
    EXPECT_EQ(ZORP_Inet_Ntop(AF_INET6, v6, text, 4), nullptr);
}

TEST(OsSocket, TcpOnLoopbackConnectsSendsSelectsAndReceives) {
    Fd listener;
    uint16_t port = listenOnLoopback(listener);
    ASSERT_NE(port, 0);
    EXPECT_EQ(kelto_set_socketport_no_inherit(listener.get()), 0);
    // The flag is read back with fcntl itself, so the check does not rest on the return value of
    // the adapter alone.
    EXPECT_NE(fcntl(listener.get(), F_GETFD) & FD_CLOEXEC, 0);

    Fd client(ZORP_Socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_GE(client.get(), 0);
    // Address and port are both passed in host byte order here. The connect finishes before anyone
    // accepts, because the kernel queues the connection on the listener; one thread can therefore
    // play both sides.
    ASSERT_EQ(ZORP_ConnectAdd(client.get(), INADDR_LOOPBACK, port), 0);
    struct sockaddr_in peer;
    socklen_t peerLength = sizeof(peer);
    Fd server(ZORP_Accept(listener.get(), reinterpret_cast<struct sockaddr*>(&peer), &peerLength));
    ASSERT_GE(server.get(), 0);

    socklen_t length = sizeof(peer);
    ASSERT_EQ(ZORP_GetPeerName(client.get(), reinterpret_cast<struct sockaddr*>(&peer), &length), 0);
    EXPECT_EQ(ntohs(peer.sin_port), port);
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    int one = 1;
    EXPECT_EQ(ZORP_SetSockOpt(client.get(), IPPROTO_TCP, 1 /* TCP_NODELAY */, &one, sizeof(one)), 0);
    int got = 0;
    socklen_t gotLength = sizeof(got);
    EXPECT_EQ(ZORP_GetSockOpt(client.get(), IPPROTO_TCP, 1, &got, &gotLength), 0);
    // A nonzero value counts as on; the exact number is left open.
    EXPECT_NE(got, 0);

    // Nothing to read yet: select times out and leaves the set empty.
    ZORP_FD_SET_S readSet;
    ZORP_FD_ZERO(&readSet);
    ZORP_FD_SET(server.get(), &readSet);
    // The second member is in microseconds, so this waits 20 ms.
    struct timeval tv = {0, 20000};
    // The first argument is the highest descriptor plus one, not a count of descriptors.
    EXPECT_EQ(ZORP_Select(server.get() + 1, &readSet, nullptr, nullptr, &tv), 0);
    EXPECT_EQ(ZORP_FD_ISSET(server.get(), &readSet), 0);

    EXPECT_EQ(ZORP_Send(client.get(), "hello", 5, 0), 5);
    // Loopback delivery may lag the send on a loaded machine: wait for the data before counting ready sets.
    ZORP_FD_ZERO(&readSet);
    ZORP_FD_SET(server.get(), &readSet);
    // On Linux select may write the remaining time back into the timeval, and it replaces the sets
    // with its results. Both are therefore filled again before each call.
    tv = {5, 0};
    ASSERT_EQ(ZORP_Select(server.get() + 1, &readSet, nullptr, nullptr, &tv), 1);
    ZORP_FD_ZERO(&readSet);
    ZORP_FD_SET(server.get(), &readSet);
    ZORP_FD_SET(listener.get(), &readSet);
    ZORP_FD_SET_S writeSet;
    ZORP_FD_ZERO(&writeSet);
    ZORP_FD_SET(client.get(), &writeSet);
    tv = {5, 0};
    int top = std::max({server.get(), listener.get(), client.get()}) + 1;
    // The 2 is made up of the server, which has unread data, and the client, whose send buffer has
    // room. The listener has no connection waiting and must be cleared from the set.
    EXPECT_EQ(ZORP_Select(top, &readSet, &writeSet, nullptr, &tv), 2);
    EXPECT_NE(ZORP_FD_ISSET(server.get(), &readSet), 0);
    EXPECT_EQ(ZORP_FD_ISSET(listener.get(), &readSet), 0);
    EXPECT_NE(ZORP_FD_ISSET(client.get(), &writeSet), 0);

    // A count beyond the set's 1,024 descriptors is cut to the set.
    ZORP_FD_ZERO(&readSet);
    ZORP_FD_SET(server.get(), &readSet);
    tv = {5, 0};
    EXPECT_EQ(ZORP_Select(5000, &readSet, nullptr, nullptr, &tv), 1);
    EXPECT_NE(ZORP_FD_ISSET(server.get(), &readSet), 0);

    // Recv adds no terminator. The zeroed buffer supplies one after the five bytes, which the
    // string comparison needs.
    char buffer[16] = {};
    EXPECT_EQ(ZORP_Recv(server.get(), buffer, sizeof(buffer), 0), 5);
    EXPECT_STREQ(buffer, "hello");

    int nonBlocking = 1;
    // All five bytes have been read by now, so without non-blocking mode the next Recv would wait
    // forever.
    EXPECT_EQ(ZORP_IoctlSocket(server.get(), FIONBIO, &nonBlocking), 0);
    EXPECT_EQ(ZORP_Recv(server.get(), buffer, sizeof(buffer), 0), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);

    EXPECT_EQ(ZORP_CloseSocket(client.get()), 0);
    client.reset(-1);
    // 0 is the end of the stream after the peer has closed, unlike the -1 that an open but idle
    // connection gave above.
    EXPECT_EQ(ZORP_Recv(server.get(), buffer, sizeof(buffer), 0), 0);
}

TEST(OsSocket, ConnectAdd6TakesAHostOrderIpv4Address) {
    Fd listener;
    uint16_t port = listenOnLoopback(listener);
    ASSERT_NE(port, 0);
    Fd client(ZORP_Socket(AF_INET, SOCK_STREAM, 0));
    // The IPv4 address is passed by pointer and in host byte order. ZORP_IsLocalIp6 also takes an
    // AF_INET address by pointer but expects network order, so the two can't share a variable.
    uint32_t loopback = INADDR_LOOPBACK;
    ASSERT_EQ(ZORP_ConnectAdd6(client.get(), AF_INET, &loopback, port), 0);
    Fd server(ZORP_Accept(listener.get(), nullptr, nullptr));
    EXPECT_GE(server.get(), 0);
}

TEST(OsSocket, ConnectAdd6ConnectsToAnIpv6Address) {
    if (!loopbackHasIpv6()) {
        GTEST_SKIP() << "no IPv6 loopback address here";
    }
    Fd listener;
    uint16_t port = listenOnLoopback(listener, AF_INET6);
    ASSERT_NE(port, 0);
    Fd client(ZORP_Socket(AF_INET6, SOCK_STREAM, 0));
    // An IPv6 address is a plain byte sequence already in network order, so nothing is swapped;
    // the port is still given in host order.
    ASSERT_EQ(ZORP_ConnectAdd6(client.get(), AF_INET6, &in6addr_loopback, port), 0);
    Fd server(ZORP_Accept(listener.get(), nullptr, nullptr));
    EXPECT_GE(server.get(), 0);
    EXPECT_EQ(ZORP_IsLocalIp6(AF_INET6, &in6addr_loopback), 1);
}

TEST(OsSocket, UdpDatagramsTravelOverLoopback) {
    Fd receiver(ZORP_Socket(AF_INET, SOCK_DGRAM, 0));
    Fd sender(ZORP_Socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_GE(receiver.get(), 0);
    ASSERT_GE(sender.get(), 0);
    struct sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(ZORP_Bind(receiver.get(), reinterpret_cast<struct sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    // This fills in the port that the kernel chose at bind, and the same structure then serves as
    // the destination of the send.
    ASSERT_EQ(ZORP_GetSockName(receiver.get(), reinterpret_cast<struct sockaddr*>(&address), &length), 0);

    // The sender was never bound; the kernel gives it a port of its own on the first send.
    EXPECT_EQ(ZORP_Sendto(sender.get(), "ping", 4, 0, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)),
              4);
    // Four of the eight bytes are filled, and the zeroes behind them end the string.
    char buffer[8] = {};
    struct sockaddr_in from;
    socklen_t fromLength = sizeof(from);
    EXPECT_EQ(ZORP_Recvfrom(receiver.get(), buffer, sizeof(buffer), 0, reinterpret_cast<struct sockaddr*>(&from),
                            &fromLength),
              4);
    EXPECT_STREQ(buffer, "ping");
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    // The receiver is still open here, which keeps its port in the UDP table. The port has to be
    // converted to host order first.
    EXPECT_EQ(ZORP_PortStat(ntohs(address.sin_port), ZORP_PORTSTAT_UDP), 1);
}

TEST(OsSocket, PortStatFindsListeningPortsAndRejectsBadArguments) {
    EXPECT_EQ(ZORP_PortStat(0, ZORP_PORTSTAT_TCP), -1);
    // 0x10000 has no bits set in its low 16, so it comes down to port 0 and is refused in the same
    // way.
    EXPECT_EQ(ZORP_PortStat(0x10000, ZORP_PORTSTAT_TCP), -1);
    EXPECT_EQ(ZORP_PortStat(80, 3), -1);
    EXPECT_EQ(ZORP_PortStat(80, 0), -1);

    Fd listener;
    uint16_t port = listenOnLoopback(listener);
    ASSERT_NE(port, 0);
    EXPECT_EQ(ZORP_PortStat(port, ZORP_PORTSTAT_TCP), 1);
    // The high bits of the argument are ignored.
    EXPECT_EQ(ZORP_PortStat(0x30000u | port, ZORP_PORTSTAT_TCP), 1);
    // No connection was ever made to this port, so closing the listener leaves no lingering entry
    // behind and the port reads as free.
    listener.reset(-1);
    EXPECT_EQ(ZORP_PortStat(port, ZORP_PORTSTAT_TCP), 0);
}

TEST(OsSocket, PortStatWithoutConnectionTablesFails) {
    // Nothing is known about the port: that is a failure, not a free port.
    int rc = kelto_test::runWithoutProc([] {
        // The outcome travels back as an int, 0 for success, so that the caller can tell a failed
        // check from kCannotHideProc, which leads to a skip.
        return ZORP_PortStat(80, ZORP_PORTSTAT_TCP) == -1 && ZORP_PortStat(53, ZORP_PORTSTAT_UDP) == -1 ? 0 : 1;
    });
    if (rc == kelto_test::kCannotHideProc) {
        GTEST_SKIP() << "no privilege to hide /proc here";
    }
    EXPECT_EQ(rc, 0);
}

TEST(OsSocket, LocalAddressesAreThoseOfInterfacesThatAreUp) {
    // This call takes the address in network byte order.
    EXPECT_EQ(ZORP_IsLocalIp(htonl(INADDR_LOOPBACK)), 1);
    EXPECT_EQ(ZORP_IsLocalIp(htonl(0xCB007107)), 0);  // 203.0.113.7, a documentation address
    uint32_t v4 = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(ZORP_IsLocalIp6(AF_INET, &v4), 1);
    uint32_t other = htonl(0xCB007107);
    EXPECT_EQ(ZORP_IsLocalIp6(AF_INET, &other), 0);
    unsigned char doc6[16];
    ASSERT_EQ(inet_pton(AF_INET6, "2001:db8::7", doc6), 1);
    EXPECT_EQ(ZORP_IsLocalIp6(AF_INET6, doc6), 0);
    // An unknown family gives 0 although v4 holds a local address, so the family is checked and
    // not ignored.
    EXPECT_EQ(ZORP_IsLocalIp6(12345, &v4), 0);
}

TEST(OsSocket, HostQueriesPassToTheSystem) {
    char name[256] = {};
    EXPECT_EQ(ZORP_GetHostName(name, sizeof(name)), 0);
    EXPECT_NE(name[0], '\0');

    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // Both flags forbid name lookups. The test needs no name server, and the text further down
    // that is no address fails at once with EAI_NONAME.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    struct addrinfo* list = nullptr;
    ASSERT_EQ(ZORP_GetAddrInfo("127.0.0.1", "8080", &hints, &list), 0);
    ASSERT_NE(list, nullptr);
    // This pointer into the list is kept across the swap call below, which shows that the socket
    // address is still intact at the same place.
    const auto* in = reinterpret_cast<const struct sockaddr_in*>(list->ai_addr);
    EXPECT_EQ(ntohs(in->sin_port), 8080);
    zorpAddrInfoSwapNameAndAddr(list);
    EXPECT_EQ(ntohs(in->sin_port), 8080);
    ZORP_FreeAddrInfo(list);

    // Any non-null start value would do: a null afterwards can then come only from the call. It is
    // never freed.
    list = reinterpret_cast<struct addrinfo*>(&hints);  // cleared on failure
    EXPECT_EQ(ZORP_GetAddrInfo("not an address", nullptr, &hints, &list), EAI_NONAME);
    EXPECT_EQ(list, nullptr);
}

TEST(OsSocket, NoInheritFailsForABadDescriptor) { EXPECT_EQ(kelto_set_socketport_no_inherit(-1), -1); }

}  // namespace
