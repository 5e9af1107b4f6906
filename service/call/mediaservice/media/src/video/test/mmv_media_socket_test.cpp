// The channel's socket pair on loopback: an own pair bound to the local ports (packets leave from them and reach
// the remote RTP and RTCP ports), time-outs and the type of service read back with getsockopt, a pre-opened pair
// taken over and left to its owner, the refusals (a second own pair, addresses that are not IPv4) and the close.
#include <netinet/ip.h>

#include <memory>

#include "mmv_test_support.h"

namespace {

using namespace mmvtest;

// Two consecutive free loopback ports (RTP, RTCP).
uint16_t FreePorts() {
    // The system picks a port for the probe, the low bit is cleared to get an even one, and the
    // pair is then tried with real binds: 40001 becomes 40000, and 40000 and 40001 must both be
    // free.
    for (int attempt = 0; attempt < 50; ++attempt) {
        Receiver probe;
        const uint16_t port = static_cast<uint16_t>(ntohs(probe.addr.sin_port) & ~1);
        close(probe.fd);
        // The number just closed may be given to one of the sockets opened next, so the probe must
        // not keep it as its own.
        probe.fd = -1;
        int a = socket(AF_INET, SOCK_DGRAM, 0), b = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        bool ok = bind(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        addr.sin_port = htons(static_cast<uint16_t>(port + 1));
        ok = ok && bind(b, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(a);
        close(b);
        if (ok && port > 1024) return port;
    }
    // No pair in 50 attempts; the caller has to check for 0 before using the result.
    return 0;
}

uint16_t LocalPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// A failed getsockopt leaves the -1, which matches none of the expected values; the test of the
// pre-opened pair depends on that.
int IntOption(int fd, int level, int option) {
    int value = -1;
    socklen_t len = sizeof value;
    getsockopt(fd, level, option, &value, &len);
    return value;
}

class MmvMediaSocket : public MmvTest {
protected:
    void SetUp() override {
        MmvTest::SetUp();
        params_ = std::make_unique<tagMMVOPENPARAMS>();
        // With all fields zero, pPreOpenSocket is null and SetOtherSocketParam opens a pair of its
        // own; one test sets the pointer to take the other path.
        memset(params_.get(), 0, sizeof *params_);
    }
    // A video channel with the local and remote address taken in.
    tagMMV* Addressed(const char* local, uint16_t localPort, const char* remote, uint16_t remotePort) {
        tagMMV* mmv = Channel();
        mmv->enCaptureType = MMV_CAPTURE_CAMERA;
        snprintf(mmv->acLocalAddr, sizeof mmv->acLocalAddr, "%s", local);
        snprintf(mmv->acRemoteAddr, sizeof mmv->acRemoteAddr, "%s", remote);
        mmv->usLocalPort = localPort;
        mmv->usRemotePort = remotePort;
        return mmv;
    }
    std::unique_ptr<tagMMVOPENPARAMS> params_;
};

TEST_F(MmvMediaSocket, OwnPairOnLoopback) {
    Start();
    Receiver rtpPeer, rtcpPeer;
    const uint16_t remote = ntohs(rtpPeer.addr.sin_port);
    const uint16_t local = FreePorts();
    ASSERT_NE(local, 0);
    tagMMV* mmv = Addressed("127.0.0.1", local, "127.0.0.1", remote);
    mmv->uiQos = 46;
    // SetOtherSocketParam returns 0 for success and 1 for a refusal. Value 4 selects the local
    // side, where the type of service is applied; with 8 it is not.
    ASSERT_EQ(SetOtherSocketParam(mmv, params_.get(), 4), 0u);
    const tagMMVMEDIASOCKET* socks = mmv->pstMediaSocket;
    ASSERT_NE(socks, nullptr);
    EXPECT_EQ(mmv->bSocketByCaller, 0u);
    EXPECT_EQ(LocalPort(socks->iRtpSock), local);
    EXPECT_EQ(LocalPort(socks->iRtcpSock), local + 1);
    EXPECT_EQ(socks->stRemoteRtp.sin_port, htons(remote));
    EXPECT_EQ(socks->stRemoteRtcp.sin_port, htons(static_cast<uint16_t>(remote + 1)));
    EXPECT_EQ(socks->stLocalRtcp.sin_port, htons(static_cast<uint16_t>(local + 1)));
    // The type-of-service byte carries the six-bit QoS value in its upper bits: 46 << 2 = 184.
    EXPECT_EQ(IntOption(socks->iRtpSock, IPPROTO_IP, IP_TOS), 184);
    EXPECT_EQ(IntOption(socks->iRtcpSock, IPPROTO_IP, IP_TOS), 184);
    timeval limit{};
    socklen_t len = sizeof limit;
    getsockopt(socks->iRtcpSock, SOL_SOCKET, SO_RCVTIMEO, &limit, &len);
    EXPECT_EQ(limit.tv_sec, 3);
    // Only checked to be positive, since the kernel adjusts a requested buffer size (Linux doubles
    // it), so the value read back need not be the one set.
    EXPECT_GT(IntOption(socks->iRtpSock, SOL_SOCKET, SO_SNDBUF), 0);
    EXPECT_TRUE(Logged("send rtcp timeout:3"));
    {
        SCOPED_TRACE("packets leave from the bound ports and reach the remote ports");
        // The remote RTCP port is the RTP port plus 1: point the second receiver's address there for the check.
        uint8_t rtp[12] = {0x80, 0x60};
        // 0x80 is protocol version 2 in both headers, and 0xC8 is packet type 200, an RTCP sender
        // report. The different lengths, 12 and 8, let the byte counts below tell the packets
        // apart.
        uint8_t rtcp[8] = {0x80, 0xC8};
        tagMMVMEDIASOCKET* own = mmv->pstMediaSocket;
        const sockaddr_in wantedRtcp = own->stRemoteRtcp;
        own->stRemoteRtcp = rtcpPeer.addr;
        // The send procedure gets its channel as a 64-bit user value. The second argument picks
        // the socket: 0 sends from the RTP port, 1 from the RTCP port.
        const uint64_t user = reinterpret_cast<uintptr_t>(mmv);
        VideoEncoderSendProc(user, 0, rtp, sizeof rtp, 0);
        VideoEncoderSendProc(user, 1, rtcp, sizeof rtcp, 0);
        own->stRemoteRtcp = wantedRtcp;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        pollfd p{rtpPeer.fd, POLLIN, 0};
        // Waiting at most 2 seconds turns a lost packet into a failure; recvfrom alone would
        // block.
        ASSERT_EQ(poll(&p, 1, 2000), 1);
        char buf[64];
        EXPECT_EQ(recvfrom(rtpPeer.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen), 12);
        EXPECT_EQ(ntohs(from.sin_port), local);
        p = {rtcpPeer.fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 2000), 1);
        EXPECT_EQ(recvfrom(rtcpPeer.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen), 8);
        EXPECT_EQ(ntohs(from.sin_port), local + 1);
    }
    {
        SCOPED_TRACE("a second own pair is refused");
        EXPECT_EQ(SetOtherSocketParam(mmv, params_.get(), 4), 1u);
        EXPECT_TRUE(Logged("err>VideoOpenMediaSocket, sockets should not open"));
    }
    {
        SCOPED_TRACE("close: both sockets, the pair stays attached");
        // The return value reads the other way round from SetOtherSocketParam: 1 means the sockets
        // were closed, 0 that there was no pair to close.
        EXPECT_EQ(VideoCloseMediaSocket(mmv), 1u);
        // The pair stays attached with both descriptors at -1, so a later close cannot hit a
        // descriptor number that has since been given to something else.
        EXPECT_EQ(mmv->pstMediaSocket, socks);
        EXPECT_EQ(socks->iRtpSock, -1);
        EXPECT_EQ(socks->iRtcpSock, -1);
        EXPECT_TRUE(Logged("err>VideoCloseMediaSocket, closesocket RTCP"));
    }
    // The record's close frees the pair (LeakSanitizer checks).
}

TEST_F(MmvMediaSocket, QosOnlyForTheLocalSideAndBelow64) {
    Start();
    // 46 on the local side gives 46 * 4 = 184. 64 does not fit in six bits: it is logged and left
    // unset, yet the set-up succeeds. With switch 8, 46 is not applied. A null log means no text
    // is checked.
    struct Case {
        uint32_t qos, sw;
        int tos;
        const char* log;
    } cases[] = {{46, 4, 184, "socket qos: 46"}, {64, 4, 0, "err>qos not right:64"}, {46, 8, 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qos);
        tagMMV* mmv = Addressed("127.0.0.1", 0, "127.0.0.1", 9);
        mmv->uiQos = c.qos;
        ASSERT_EQ(SetOtherSocketParam(mmv, params_.get(), c.sw), 0u);
        EXPECT_EQ(IntOption(mmv->pstMediaSocket->iRtpSock, IPPROTO_IP, IP_TOS), c.tos);
        if (c.log != nullptr) {
            EXPECT_TRUE(Logged(c.log));
        }
    }
    tagMMV* none = Channel();
    // A channel without a pair gets a log line and nothing else.
    VideoSetQos(none);
    EXPECT_TRUE(Logged("err>socket is null"));
}

TEST_F(MmvMediaSocket, PreOpenedPairStaysWithItsOwner) {
    Start();
    // The test owns the pair and its sockets, and the channel only borrows the pointer, so the
    // pair has to outlive the channel.
    auto pair = std::make_unique<tagMMVMEDIASOCKET>();
    pair->iRtpSock = socket(AF_INET, SOCK_DGRAM, 0);
    pair->iRtcpSock = socket(AF_INET, SOCK_DGRAM, 0);
    params_->pPreOpenSocket = pair.get();
    tagMMV* mmv = Addressed("127.0.0.1", 0, "127.0.0.3", 5000);
    // Preset to 1 to show that the set-up resets it to 0.
    mmv->bRecvThreadExit.store(1);
    ASSERT_EQ(SetOtherSocketParam(mmv, params_.get(), 8), 0u);
    EXPECT_EQ(mmv->pstMediaSocket, pair.get());
    EXPECT_EQ(mmv->bSocketByCaller, 1u);
    EXPECT_EQ(mmv->bRecvThreadExit.load(), 0u);
    EXPECT_EQ(pair->stRemoteRtp.sin_port, htons(5000));
    EXPECT_EQ(pair->stRemoteRtcp.sin_port, htons(5001));
    EXPECT_EQ(pair->stRemoteRtcp.sin_addr.s_addr, inet_addr("127.0.0.3"));
    // Freeing the record leaves the pair to its owner.
    mmv->uiOpenSwitch = 0;
    ASSERT_EQ(MMVCloseChannel(mmv), MMV_RESULT_OK);
    // On a closed descriptor getsockopt would fail and IntOption would return -1, so reading
    // SOCK_DGRAM proves that the socket is still open.
    EXPECT_EQ(IntOption(pair->iRtpSock, SOL_SOCKET, SO_TYPE), SOCK_DGRAM);
    close(pair->iRtpSock);
    close(pair->iRtcpSock);
}

TEST_F(MmvMediaSocket, RefusedAddressesAndTheProjectionStream) {
    Start();
    // Addresses must be numeric IPv4 text: host names, even localhost, are refused and not
    // resolved. A refusal returns 1 and leaves no pair attached to the channel.
    struct Case {
        const char* name;
        const char* local;
        const char* remote;
        uint32_t ipv6;
        const char* log;
    } cases[] = {
        {"IPv6 channel", "127.0.0.1", "::1", 1, "err>remote address is not IPv4"},
        {"remote text", "127.0.0.1", "terminal.example", 0, "err>remote address is not IPv4"},
        {"empty remote", "127.0.0.1", "", 0, "err>remote address is not IPv4"},
        {"local text", "localhost", "127.0.0.1", 0, "err>local address is not IPv4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases expect the same text, so a line left over from the previous round would
        // otherwise satisfy the check.
        ClearLines();
        tagMMV* mmv = Addressed(c.local, 0, c.remote, 5000);
        mmv->bIPv6 = c.ipv6;
        EXPECT_EQ(SetOtherSocketParam(mmv, params_.get(), 4), 1u);
        EXPECT_EQ(mmv->pstMediaSocket, nullptr);
        EXPECT_TRUE(Logged(c.log));
    }
    tagMMV* sarvo = Addressed("127.0.0.1", 0, "127.0.0.1", 5000);
    sarvo->enCaptureType = MMV_CAPTURE_SARVO_AUX;
    // Success without a pair: for this capture type pstMediaSocket stays null even though 0 is
    // returned, so code using the pair cannot rely on the result alone.
    EXPECT_EQ(SetOtherSocketParam(sarvo, params_.get(), 4), 0u);
    EXPECT_EQ(sarvo->pstMediaSocket, nullptr);
    EXPECT_TRUE(Logged("sarvo encoder not need socket"));
    EXPECT_EQ(VideoCloseMediaSocket(sarvo), 0u);
    EXPECT_TRUE(Logged("err>VideoCloseMediaSocket, sockets should not close"));
}

}  // namespace
