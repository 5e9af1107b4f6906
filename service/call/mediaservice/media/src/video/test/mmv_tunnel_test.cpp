// Socket pairs opened before a channel (port ranges, busy ports, the top of the port space, refusals), the empty
// packet, the socket type switch, the Grell sub-tunnel calls on ordinary sockets, and the keep-alive schedule and
// thread against an injected sleep.
#include <chrono>
#include <thread>

#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using namespace std::chrono_literals;

// A held UDP port on loopback (busy for others).
struct Held {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    explicit Held(uint16_t port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Held() { close(fd); }
    bool ok = false;
};

// A run of count free even-aligned loopback ports.
uint16_t FreeRun(uint16_t count) {
    for (uint16_t base = 42000; base < 60000; base = static_cast<uint16_t>(base + 100)) {
        bool free = true;
        for (uint16_t p = base; p < base + count && free; ++p) free = Held(p).ok;
        if (free) return base;
    }
    return 0;
}

tagMMVPREOPENPARAMS PreOpen(uint16_t port, uint32_t range, const char* addr = "127.0.0.1") {
    tagMMVPREOPENPARAMS params{};
    snprintf(params.acAddr, sizeof params.acAddr, "%s", addr);
    params.usPort = port;
    params.ulFixed = 127;
    params.ulPortRange = range;
    params.uiMainVideo = 1;
    return params;
}

uint16_t PortOf(const sockaddr_in& a) { return ntohs(a.sin_port); }

class MmvTunnel : public MmvTest {
protected:
    void TearDown() override {
        g_pfnMmvSleepMs.store(nullptr);
        MmvTest::TearDown();
    }
};

TEST_F(MmvTunnel, PreOpenedPairs) {
    Start();
    const uint16_t base = FreeRun(6);
    ASSERT_NE(base, 0);
    {
        SCOPED_TRACE("the first pair of the range");
        void* pair = nullptr;
        tagMMVPREOPENPARAMS params = PreOpen(base, 20);
        ASSERT_EQ(MMVPreOpen(&pair, &params), MMV_RESULT_OK);
        const auto* socks = static_cast<tagMMVMEDIASOCKET*>(pair);
        EXPECT_EQ(params.usPort, base);
        EXPECT_EQ(PortOf(socks->stLocalRtp), base);
        EXPECT_EQ(PortOf(socks->stLocalRtcp), base + 1);
        EXPECT_EQ(socks->stLocalRtp.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
        EXPECT_FALSE(Held(base).ok);  // bound
        EXPECT_EQ(MMVPostClose(pair), MMV_RESULT_OK);
        EXPECT_TRUE(Held(base).ok);  // closed again
    }
    {
        SCOPED_TRACE("a busy RTCP port: the next pair of a range of 5 (offsets 0 and 2)");
        Held busy(static_cast<uint16_t>(base + 1));
        ASSERT_TRUE(busy.ok);
        void* pair = nullptr;
        tagMMVPREOPENPARAMS params = PreOpen(base, 5);
        ASSERT_EQ(MMVPreOpen(&pair, &params), MMV_RESULT_OK);
        EXPECT_EQ(params.usPort, base + 2);
        EXPECT_TRUE(Logged("err>rtcp bind error:ret(-1), close rtp socket"));
        EXPECT_TRUE(Held(base).ok);  // the RTP socket of the failed pair was closed
        EXPECT_TRUE(Logged("for:2"));
        EXPECT_FALSE(Logged("for:4"));
        EXPECT_EQ(MMVPostClose(pair), MMV_RESULT_OK);
    }
    {
        SCOPED_TRACE("every pair busy: 1, nothing handed out");
        Held a(base), b(static_cast<uint16_t>(base + 2));
        void* pair = nullptr;
        tagMMVPREOPENPARAMS params = PreOpen(base, 4);
        EXPECT_EQ(MMVPreOpen(&pair, &params), MMV_RESULT_FAIL);
        EXPECT_EQ(pair, nullptr);
        EXPECT_TRUE(Logged("MMVPreOpen err:no port can be used"));
        EXPECT_TRUE(Logged("err>rtp bind error:ret(-1), close rtcp socket"));
    }
}

TEST_F(MmvTunnel, PreOpenLimitsAndRefusals) {
    void* pair = nullptr;
    tagMMVPREOPENPARAMS params = PreOpen(40000, 2);
    EXPECT_EQ(MMVPreOpen(&pair, &params), MMV_RESULT_UNINIT);
    EXPECT_EQ(MMVPostClose(nullptr), MMV_RESULT_UNINIT);
    Start();
    struct Case {
        const char* name;
        tagMMVPREOPENPARAMS params;
        int32_t result;
        const char* log;
    } cases[] = {
        {"range 1 tries nothing", PreOpen(40000, 1), MMV_RESULT_FAIL, "MMVPreOpen err:no port can be used"},
        {"range 0", PreOpen(40000, 0), MMV_RESULT_BAD_ARGUMENT, "param is invalid!"},
        {"negative range", PreOpen(40000, 0xFFFFFFFFu), MMV_RESULT_BAD_ARGUMENT, "param is invalid!"},
        {"empty address", PreOpen(40000, 2, ""), MMV_RESULT_BAD_ARGUMENT, "param is invalid!"},
        // The top pair only: no wrap to ports 0 and 1 (which would bind anywhere and report port 0).
        {"top of the port space", PreOpen(65534, 4), MMV_RESULT_OK, "for:0"},
        {"last port alone", PreOpen(65535, 4), MMV_RESULT_FAIL, "MMVPreOpen err:no port can be used"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLines();
        pair = nullptr;
        const bool topFree = Held(65534).ok && Held(65535).ok;
        if (std::string(c.name) == "top of the port space" && !topFree) continue;
        EXPECT_EQ(MMVPreOpen(&pair, &c.params), c.result);
        EXPECT_TRUE(Logged(c.log));
        EXPECT_FALSE(Logged("for:2"));
        if (pair != nullptr) {
            EXPECT_EQ(c.params.usPort, 65534);
            EXPECT_EQ(MMVPostClose(pair), MMV_RESULT_OK);
        }
    }
    EXPECT_EQ(MMVPreOpen(nullptr, &params), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(MMVPreOpen(&pair, nullptr), MMV_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(MMVPostClose(nullptr), MMV_RESULT_NULL_CHANNEL);
    EXPECT_TRUE(Logged("hPMMV is null!"));
}

TEST_F(MmvTunnel, EmptyPacketAndSocketType) {
    Start();
    LoopbackPair pair;
    Receiver& rtp = pair.rtp;
    Receiver& rtcp = pair.rtcp;
    tagMMVMEDIASOCKET& socks = pair.socks;
    MMVSendEmptyPacket(&socks);
    const std::string empty("\x80\x78\0\0\0\0\0\0\0\0\0\0", 12);
    EXPECT_EQ(rtp.Take(1), std::vector<std::string>{empty});
    EXPECT_EQ(rtcp.Take(1), std::vector<std::string>{empty});
    MMVSendEmptyPacket(nullptr);
    EXPECT_TRUE(Logged("hPMMV is null!"));
    // Ordinary sockets: the sub-tunnel calls do nothing and succeed, in any order.
    EXPECT_EQ(MMVInitTunnel(0), MMV_RESULT_OK);
    EXPECT_EQ(MMVGrellUninitSubTunnel(), MMV_RESULT_OK);
    EXPECT_EQ(MMVGrellInitSubTunnel(), MMV_RESULT_OK);
    EXPECT_EQ(MMVGrellBindSubTunnel(1, 3), MMV_RESULT_OK);
    EXPECT_FALSE(Logged("grell"));
    EXPECT_EQ(MMVSetRecvMultiplexMode(1, 2, 3, 4), MMV_RESULT_OK);
}

TEST_F(MmvTunnel, KeepAliveSchedule) {
    struct Case {
        uint32_t interval;
        std::vector<uint32_t> wantSeconds;  // send times within the first 46 s
    } cases[] = {
        {5, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
             17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 35, 40, 45}},
        {15, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
              16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        MmvKeepAliveState state;
        std::vector<uint32_t> sent;
        for (uint32_t tick = 0; tick < 46 * 20 + 1; ++tick)
            if (MmvKeepAliveTick(state, c.interval * 1000 / 50)) sent.push_back(tick);
        std::vector<uint32_t> want;
        for (uint32_t s : c.wantSeconds) want.push_back(s * 20);
        EXPECT_EQ(sent, want);
    }
    MmvKeepAliveState top;
    top.slow = true;
    top.tick = UINT32_MAX;
    EXPECT_FALSE(MmvKeepAliveTick(top, 100));  // UINT32_MAX is no multiple of 100
    EXPECT_EQ(top.tick, UINT32_MAX % 100 + 1);
}

std::atomic<uint32_t> g_slept{0};
void FastSleep(uint32_t ms) {
    g_slept.fetch_add(ms);
    std::this_thread::sleep_for(100us);
}

TEST_F(MmvTunnel, KeepAliveThread) {
    Start();
    LoopbackPair pair;
    Receiver& rtp = pair.rtp;
    tagMMVMEDIASOCKET& socks = pair.socks;
    tagMMV* mmv = Channel();
    mmv->pstMediaSocket = &socks;
    mmv->bSocketByCaller = 1;  // the test's own pair
    {
        SCOPED_TRACE("no interval: no thread");
        mmvStartRTPKeepAliveThread(mmv);
        EXPECT_EQ(mmv->hKeepAliveThread, 0u);
    }
    g_slept.store(0);
    g_pfnMmvSleepMs.store(FastSleep);
    mmv->uiKeepAliveInterval = 5;
    mmvStartRTPKeepAliveThread(mmv);
    ASSERT_NE(mmv->hKeepAliveThread, 0u);
    const pthread_t first = mmv->hKeepAliveThread;
    mmvStartRTPKeepAliveThread(mmv);  // runs already
    EXPECT_EQ(mmv->hKeepAliveThread, first);
    // 31 packets in the first 30 s of the injected clock, then one per 5 s.
    const auto packets = rtp.Take(33, 5000);
    EXPECT_EQ(packets.size(), 33u);
    EXPECT_GE(g_slept.load(), 35u * 1000 - 100);
    mmvStopRTPKeepAliveThread(mmv);
    EXPECT_EQ(mmv->hKeepAliveThread, 0u);
    EXPECT_EQ(mmv->bKeepAliveExit.load(), 1u);
    rtp.Take(1000, 50);
    EXPECT_TRUE(rtp.Take(1, 100).empty());  // stopped
    mmvStopRTPKeepAliveThread(mmv);         // stopped already
}

}  // namespace
