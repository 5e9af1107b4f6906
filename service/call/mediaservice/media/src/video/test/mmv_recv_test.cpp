// The receive thread on the scripted engine: the sender check with the loose bits, RTP and RTCP to the decoder
// only while it is started, the multi-stream paths (short and foreign datagrams, unknown SSRCs, per-stream
// delivery, the Zeph TMMBR answer with its TMMBN and event 31), and the thread itself on loopback sockets.

#include <atomic>
#include <chrono>
#include <thread>

#include "cv_rtcp_compose.h"
#include "mmv_test_support.h"

namespace {

using namespace mmvtest;
using velkaro::testkit::FakeVimoCalls;
using velkaro::testkit::FakeVimoClearCalls;
using velkaro::testkit::FakeVimoFail;

std::mutex g_lock;
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> g_events;

int32_t OnEvent(MMV_HANDLE, uint32_t uiEvent, void*, void* pData, uint32_t uiLength) {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto* bytes = static_cast<const uint8_t*>(pData);
    g_events.emplace_back(uiEvent, bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + uiLength)
                                                    : std::vector<uint8_t>{});
    return 0;
}

sockaddr_in Address(const char* ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

std::vector<uint8_t> Rtp(uint32_t ssrc, uint16_t seq, size_t size = 40) {
    std::vector<uint8_t> p(size, 0x11);
    p[0] = 0x80;
    p[1] = 96;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    p[8] = static_cast<uint8_t>(ssrc >> 24);
    p[9] = static_cast<uint8_t>(ssrc >> 16);
    p[10] = static_cast<uint8_t>(ssrc >> 8);
    p[11] = static_cast<uint8_t>(ssrc);
    return p;
}

class MmvRecv : public MmvTest {
protected:
    void SetUp() override {
        MmvTest::SetUp();
        std::lock_guard<std::mutex> hold(g_lock);
        g_events.clear();
    }
    void TearDown() override {
        for (void* h : channels_) static_cast<tagMMV*>(h)->pstMediaSocket = nullptr;
        MmvTest::TearDown();
    }
    // A started ordinary channel whose remote pair is the loopback receivers of pair.
    tagMMV* Receiving(LoopbackPair& pair) {
        tagMMV* mmv = Channel();
        mmv->hDecChannel = 0x88;
        mmv->uiStartedStatus = 8;
        mmv->bDecStarted.store(1);
        mmv->enMediaType = MMV_VIDEO;
        mmv->enCaptureType = MMV_CAPTURE_CAMERA;
        mmv->pstMediaSocket = &pair.socks;
        mmv->bSocketByCaller = 1;
        return mmv;
    }
    // Hands one datagram to the RTP (or RTCP) step as the thread would after reading it.
    void Feed(tagMMV* mmv, const std::vector<uint8_t>& bytes, const sockaddr_in& from, bool rtcp = false) {
        memset(ctx_.aucBuf, 0, sizeof ctx_.aucBuf);
        memcpy(ctx_.aucBuf, bytes.data(), std::min(bytes.size(), sizeof ctx_.aucBuf));
        const int32_t len = static_cast<int32_t>(bytes.size());
        if (rtcp)
            MmvRecvRtcpDatagram(mmv, ctx_, len, from);
        else
            MmvRecvRtpDatagram(mmv, ctx_, len, from, 0);
    }
    MmvRecvContext ctx_;
};

TEST_F(MmvRecv, SenderCheckWithLooseBits) {
    Start();
    LoopbackPair pair;
    tagMMV* mmv = Receiving(pair);
    const sockaddr_in rtp = pair.socks.stRemoteRtp, rtcp = pair.socks.stRemoteRtcp;
    sockaddr_in otherPort = rtp;
    otherPort.sin_port = htons(static_cast<uint16_t>(ntohs(rtp.sin_port) + 10));
    const sockaddr_in otherIp = Address("10.1.2.3", ntohs(rtp.sin_port));
    struct Case {
        const char* name;
        uint32_t option;
        int32_t result;
        sockaddr_in from;
        bool rtcpKind;
        bool ok;
    } cases[] = {
        {"exact rtp", 0, 40, rtp, false, true},
        {"exact rtcp", 0, 40, rtcp, true, true},
        {"rtcp from the rtp port", 0, 40, rtp, true, false},
        {"other port", 0, 40, otherPort, false, false},
        {"other port, loose port", 65536, 40, otherPort, false, true},
        {"other ip", 0, 40, otherIp, false, false},
        {"other ip, loose port", 65536, 40, otherIp, false, false},
        {"other ip, loose ip", 131072, 40, otherIp, false, true},
        {"empty, both loose", 196608, 0, rtp, false, false},
        {"read error", 196608, -1, rtp, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mmv->uiOption = c.option;
        EXPECT_EQ(MmvRecvSenderOk(mmv, c.result, c.from, c.rtcpKind), c.ok);
    }
}

TEST_F(MmvRecv, OrdinaryChannelFeedsOnlyAStartedDecoder) {
    Start();
    LoopbackPair pair;
    tagMMV* mmv = Receiving(pair);
    Feed(mmv, Rtp(5, 1), pair.socks.stRemoteRtp);
    Feed(mmv, std::vector<uint8_t>{0x81, 201, 0, 1, 0, 0, 0, 5}, pair.socks.stRemoteRtcp, true);
    auto calls = FakeVimoCalls("VIMO_V_Decoder_InputPacket");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{0x88, 40, 0}));
    EXPECT_EQ(calls[0].record, Rtp(5, 1));
    EXPECT_EQ(calls[1].args, (std::vector<uint64_t>{0x88, 8, 1}));
    EXPECT_EQ(ctx_.uiRtpReadCount, 1u);

    // From elsewhere, or while stopped: dropped.
    FakeVimoClearCalls();
    Feed(mmv, Rtp(5, 2), Address("10.0.0.9", 5000));
    mmv->bDecStarted.store(0);
    Feed(mmv, Rtp(5, 3), pair.socks.stRemoteRtp);
    Feed(mmv, std::vector<uint8_t>{0x81, 201, 0, 1, 0, 0, 0, 5}, pair.socks.stRemoteRtcp, true);
    EXPECT_TRUE(FakeVimoCalls().empty());
    EXPECT_EQ(ctx_.uiRtpReadCount, 3u);
}

TEST_F(MmvRecv, MultiStreamRtpByStream) {
    Start();
    LoopbackPair pair;
    tagMMV* mmv = Receiving(pair);
    mmv->bSvc = 1;
    mmv->astSvcDownStream[2].uiSsrc = 700;
    mmv->astSvcDownStream[2].hDecChannel = 0x70;
    mmv->astSvcDownStream[2].bDecStarted = 1;
    mmv->astSvcDownStream[5].uiSsrc = 800;
    mmv->astSvcDownStream[5].hDecChannel = 0x80;
    const sockaddr_in from = pair.socks.stRemoteRtp;

    Feed(mmv, Rtp(700, 1), from);
    Feed(mmv, Rtp(800, 1), from);  // not started
    Feed(mmv, Rtp(900, 1), from);  // no stream
    auto bad = Rtp(700, 2);
    bad[0] = 0x40;
    Feed(mmv, bad, from);
    auto cut = Rtp(700, 3);
    cut.resize(11);
    Feed(mmv, cut, from);  // shorter than a header
    auto one = Rtp(700, 4);
    one[0] = 1;  // kept beside version-2 packets
    Feed(mmv, one, from);

    const auto calls = FakeVimoCalls("VIMO_V_Decoder_InputPacket");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args[0], 0x70u);
    EXPECT_EQ(calls[1].record, one);
    EXPECT_EQ(mmv->astSvcDownStream[2].uiRtpInCount, 2u);
    EXPECT_EQ(mmv->astSvcDownStream[5].uiRtpNotStartCount, 1u);
    EXPECT_EQ(mmv->uiSvcSsrcDropCount.load(), 1u);
    EXPECT_TRUE(Logged("SRTPINFO ssrc(900) Drop, count(1)"));
    EXPECT_TRUE(Logged("index(5) not start, ssrc:800, count:1"));

    // SRTP on without a session for the stream: dropped.
    mmv->bSvcSrtpRecv = 1;
    FakeVimoClearCalls();
    Feed(mmv, Rtp(700, 9), from);
    Feed(mmv, Rtp(999, 9), from);
    EXPECT_TRUE(FakeVimoCalls().empty());
}

TEST_F(MmvRecv, MultiStreamRtcpSplitPerStream) {
    Start();
    LoopbackPair pair;
    tagMMV* mmv = Receiving(pair);
    mmv->bSvc = 1;
    mmv->uiSvcMode = 1;
    mmv->astSvcUpStream[1].uiSsrc = 100;
    mmv->astSvcUpStream[1].hRtcpChannel = 0x10;
    mmv->astSvcUpStream[1].bRtcpStarted = 1;
    mmv->astSvcDownStream[0].uiSsrc = 700;
    mmv->astSvcDownStream[0].hDecChannel = 0x70;
    mmv->astSvcDownStream[0].bDecStarted = 1;
    // A TMMBR for up-stream 100 and a PLI from stream 700 about it, in one compound.
    _RTCP_TMMBR_INFO entry{100, 500};
    uint8_t compound[400];
    uint32_t length = 0;
    ASSERT_EQ(VIMO_ComposeTMMBRStream(700, &entry, 1, compound, &length), 0u);
    Feed(mmv, std::vector<uint8_t>(compound, compound + length), pair.socks.stRemoteRtcp, true);
    std::vector<uint64_t> targets;
    for (const auto& c : FakeVimoCalls("VIMO_V_Decoder_InputPacket")) {
        targets.push_back(c.args[0]);
        EXPECT_EQ(c.args[2], 1u);
    }
    EXPECT_FALSE(targets.empty());
    for (uint64_t t : targets) EXPECT_TRUE(t == 0x10 || t == 0x70);
    EXPECT_NE(std::find(targets.begin(), targets.end(), 0x10u), targets.end());

    // Garbage: the split refuses and nothing is delivered.
    FakeVimoClearCalls();
    Feed(mmv, std::vector<uint8_t>{0x80, 200, 0xff, 0xff, 1, 2, 3, 4}, pair.socks.stRemoteRtcp, true);
    EXPECT_TRUE(FakeVimoCalls().empty());

    // SRTCP on without a session: dropped, except an ARQ packet which is not protected.
    mmv->bSvcSrtpRecv = 1;
    ClearLines();
    Feed(mmv, std::vector<uint8_t>(compound, compound + length), pair.socks.stRemoteRtcp, true);
    EXPECT_TRUE(Logged("VIMO_SrtpUnprotectRtcp fail"));
    EXPECT_TRUE(FakeVimoCalls().empty());
}

TEST_F(MmvRecv, ZephTmmbrAnswerAndEvent31) {
    struct Case {
        uint32_t rate, deduct, expected;
    } cases[] = {{500, 100, 400}, {120, 100, 63}, {80, 100, 63}, {2000, 0, 2000}};
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        LoopbackPair pair;
        tagMMV* mmv = Receiving(pair);
        mmv->pfnEventCallback.store(OnEvent);
        mmv->bSvc = 1;
        mmv->uiSvcMode = 2;
        mmv->uiAuxRateDeduct = c.deduct;
        mmv->astSvcUpStream[0].uiSsrc = 11;
        mmv->astSvcUpStream[0].uiWidth = 640;
        mmv->astSvcUpStream[0].uiHeight = 360;
        mmv->astSvcUpStream[2].uiSsrc = 33;
        mmv->astSvcUpStream[2].uiWidth = 1280;
        mmv->astSvcUpStream[2].uiHeight = 720;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            g_events.clear();
        }
        _RTCP_TMMBR_INFO entry{7, c.rate};
        uint8_t compound[400];
        uint32_t length = 0;
        ASSERT_EQ(VIMO_ComposeTMMBRStream(1234, &entry, 1, compound, &length), 0u);
        Feed(mmv, std::vector<uint8_t>(compound, compound + length), pair.socks.stRemoteRtcp, true);
        {
            std::lock_guard<std::mutex> hold(g_lock);
            ASSERT_EQ(g_events.size(), 1u);
            EXPECT_EQ(g_events[0].first, static_cast<uint32_t>(MMV_RECV_SVC_TMMBR));
            ASSERT_EQ(g_events[0].second.size(), 4u);
            uint32_t value = 0;
            memcpy(&value, g_events[0].second.data(), 4);
            EXPECT_EQ(value, c.expected);
        }
        // The TMMBN went to the remote RTCP address, sent for the largest up-stream (SSRC 33).
        const auto sent = pair.rtcp.Take(1, 2000);
        ASSERT_EQ(sent.size(), 1u);
        const std::string& p = sent[0];
        bool tmmbn = false;
        for (size_t at = 0; at + 12 <= p.size();) {
            const auto* b = reinterpret_cast<const uint8_t*>(p.data()) + at;
            if (b[1] == 205 && (b[0] & 0x1f) == 4) {
                tmmbn = true;
                EXPECT_EQ((uint32_t(b[4]) << 24 | b[5] << 16 | b[6] << 8 | b[7]), 33u);
            }
            at += 4 + 4 * (size_t(b[2]) << 8 | b[3]);
        }
        EXPECT_TRUE(tmmbn);
    }
}

std::atomic<int> g_fired{0};
void OnResend(void*) { g_fired.fetch_add(1); }

// A TMMBN alone stops the resend timer of the Zeph mode and sends nothing.
TEST_F(MmvRecv, ZephTmmbnStopsTheResendTimer) {
    Start();
    LoopbackPair pair;
    tagMMV* mmv = Receiving(pair);
    mmv->pfnEventCallback.store(OnEvent);
    mmv->bSvc = 1;
    mmv->uiSvcMode = 2;
    ZORP_RELTIMER_HANDLE timer = ZORP_CreateRelTimer(OnResend, 0);
    ASSERT_NE(timer, nullptr);
    g_fired = 0;
    ASSERT_EQ(ZORP_StartRelTimer(timer, 300, nullptr), 0);
    mmv->hTmmbrResendTimer = timer;
    _RTCP_TMMBN_INFO entry{7, 500};
    uint8_t compound[400];
    uint32_t length = 0;
    ASSERT_EQ(VIMO_ComposeTMMBNStream(1234, &entry, 1, compound, &length), 0u);
    Feed(mmv, std::vector<uint8_t>(compound, compound + length), pair.socks.stRemoteRtcp, true);
    EXPECT_TRUE(Logged("recv tmmbn, stop hTmmbrResendTimer!"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(g_fired.load(), 0);
    EXPECT_TRUE(pair.rtcp.Take(1, 100).empty());
    {
        std::lock_guard<std::mutex> hold(g_lock);
        EXPECT_TRUE(g_events.empty());
    }
    mmv->hTmmbrResendTimer = nullptr;
    ZORP_FreeRelTimer(timer);
}

TEST_F(MmvRecv, ThreadOnLoopback) {
    Start();
    // The channel's own pair bound on loopback; the far end sends from its own pair.
    int far[2] = {socket(AF_INET, SOCK_DGRAM, 0), socket(AF_INET, SOCK_DGRAM, 0)};
    sockaddr_in farAddr[2];
    for (int i = 0; i < 2; ++i) {
        farAddr[i] = Address("127.0.0.1", 0);
        ASSERT_EQ(bind(far[i], reinterpret_cast<sockaddr*>(&farAddr[i]), sizeof farAddr[i]), 0);
        socklen_t len = sizeof farAddr[i];
        getsockname(far[i], reinterpret_cast<sockaddr*>(&farAddr[i]), &len);
    }
    tagMMVMEDIASOCKET socks{};
    sockaddr_in own[2];
    int fds[2];
    for (int i = 0; i < 2; ++i) {
        fds[i] = socket(AF_INET, SOCK_DGRAM, 0);
        own[i] = Address("127.0.0.1", 0);
        ASSERT_EQ(bind(fds[i], reinterpret_cast<sockaddr*>(&own[i]), sizeof own[i]), 0);
        socklen_t len = sizeof own[i];
        getsockname(fds[i], reinterpret_cast<sockaddr*>(&own[i]), &len);
    }
    socks.iRtpSock = fds[0];
    socks.iRtcpSock = fds[1];
    socks.stRemoteRtp = farAddr[0];
    socks.stRemoteRtcp = farAddr[1];
    tagMMV* mmv = Channel();
    mmv->hDecChannel = 0x88;
    mmv->bDecStarted.store(1);
    mmv->enMediaType = MMV_AUX;
    mmv->pstMediaSocket = &socks;
    mmv->bSocketByCaller = 1;
    ASSERT_TRUE(MmvStartRecvThread(mmv));
    struct StopAtEnd {
        tagMMV* mmv;
        ~StopAtEnd() {
            if (mmv != nullptr) MmvStopRecvThread(mmv);
        }
    } stopper{mmv};
    auto waitCalls = [](size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (FakeVimoCalls("VIMO_V_Decoder_InputPacket").size() < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return FakeVimoCalls("VIMO_V_Decoder_InputPacket");
    };
    // The first wake-up with the RTP read count at 0 sends the aux keep-alive to both far sockets.
    const uint8_t rr[8] = {0x80, 201, 0, 1, 0, 0, 0, 5};
    sendto(far[1], rr, sizeof rr, 0, reinterpret_cast<sockaddr*>(&own[1]), sizeof own[1]);
    auto calls = waitCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[2], 1u);
    for (int i = 0; i < 2; ++i) {
        pollfd p{far[i], POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 2000), 1);
        uint8_t got[64];
        ASSERT_EQ(recv(far[i], got, sizeof got, 0), 12);
        EXPECT_EQ(got[0], 0x80);
        EXPECT_EQ(got[1], 0x78);
    }
    const auto packet = Rtp(5, 1);
    // From another port: dropped; from the far RTP socket: taken.
    sendto(far[1], packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&own[0]), sizeof own[0]);
    sendto(far[0], packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&own[0]), sizeof own[0]);
    calls = waitCalls(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    calls = FakeVimoCalls("VIMO_V_Decoder_InputPacket");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].args[2], 0u);
    EXPECT_EQ(calls[1].record, packet);

    const auto begin = std::chrono::steady_clock::now();
    MmvStopRecvThread(mmv);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
    EXPECT_EQ(mmv->hRecvThreadSem, nullptr);
    stopper.mmv = nullptr;
    EXPECT_TRUE(Logged("VideoDecoderRecvThread(decoder channel:88)"));
    mmv->pstMediaSocket = nullptr;
    for (int fd : {far[0], far[1], fds[0], fds[1]}) close(fd);

    // Without a socket pair the thread ends at once, posting its semaphore.
    ASSERT_TRUE(MmvStartRecvThread(mmv));
    MmvStopRecvThread(mmv);
    EXPECT_TRUE(Logged("err>VideoDecoderRecvThread err:pstMmv->pstMediaSocket is null"));
    EXPECT_EQ(VideoDecoderRecvThread(nullptr), nullptr);
}

}  // namespace
