// Protecting 1200-byte RTP packets through the send blocks (look-up, lock, protect, MKI) against a bare
// srtp_protect loop, splitting a 20-stream RTCP compound, and a protected packet out of a multi-stream channel
// against one out of an ordinary channel.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "bench_main.h"
#include "cv_rtcp.h"
#include "cv_rtp_util.h"
#include "cv_srtp.h"
#include "mmv_svc.h"

namespace {

_VIMO_V_SRTP_PARAMS Params() {
    _VIMO_V_SRTP_PARAMS p{};
    p.uiCipherType = 1;
    p.uiCipherKeyLen = 30;
    p.uiAuthType = 3;
    p.uiAuthKeyLen = 20;
    p.uiAuthTagLen = 10;
    for (uint8_t i = 0; i < 32; ++i) p.aucKey[i] = i;
    p.uiMkiLen = 4;
    p.window_size = 4096;
    return p;
}

void Packet(uint8_t* b, uint16_t sn) {
    memset(b, 0x5A, 1200);
    b[0] = 0x80;
    b[1] = 96;
    assignUWord16ToBuf(b + 2, sn);
    assignUWord32ToBuf(b + 8, 0xABCD);
}

void ThroughBlocks(benchmark::State& state) {
    VIMO_SvcSrtpInit();
    VIMO_SvcSrtpLockInit();
    const _VIMO_V_SRTP_PARAMS params = Params();
    VIMO_EnableSvcSrtp(&params, 1);
    uint8_t buffer[1400];
    uint16_t sn = 0;
    for (auto _ : state) {
        Packet(buffer, sn++);
        int32_t len = 1200;
        benchmark::DoNotOptimize(VIMO_SrtpProtectById(VIMO_SrtpGetSend(0xABCD), buffer, &len, sizeof buffer));
    }
    VIMO_DisableSvcSrtp(1);
    VIMO_SvcSrtpLockUninit();
    VIMO_SvcSrtpUninit();
}

// A libsrtp2 session protecting outgoing packets with the key of Params(), as the engine makes one.
srtp_t OutboundSession() {
    srtp_init();
    const _VIMO_V_SRTP_PARAMS params = Params();
    uint8_t key[32];
    memcpy(key, params.aucKey, sizeof key);
    srtp_policy_t policy;
    memset(&policy, 0, sizeof policy);
    srtp_crypto_policy_set_rtp_default(&policy.rtp);
    srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
    policy.ssrc.type = ssrc_any_outbound;
    policy.key = key;
    policy.window_size = 4096;
    policy.allow_repeat_tx = 1;
    srtp_t session = nullptr;
    srtp_create(&session, &policy);
    return session;
}

void BareLibrary(benchmark::State& state) {
    srtp_t session = OutboundSession();
    uint8_t buffer[1400];
    uint16_t sn = 0;
    for (auto _ : state) {
        Packet(buffer, sn++);
        int len = 1200;
        benchmark::DoNotOptimize(srtp_protect(session, buffer, &len));
    }
    srtp_dealloc(session);
}

// An SR with 20 report blocks followed by a NACK and a TMMBR per stream.
std::vector<uint8_t> Compound() {
    std::vector<uint8_t> c = {0x80 | 20, 200, 0, 0};
    c.resize(28, 1);
    for (uint32_t s = 0; s < 20; ++s) {
        const size_t at = c.size();
        c.resize(at + 24, 2);
        assignUWord32ToBuf(&c[at], 0x100 + s);
    }
    assignUWord16ToBuf(&c[2], static_cast<uint16_t>(c.size() / 4 - 1));
    for (uint32_t s = 0; s < 20; ++s) {
        const uint8_t nack[16] = {0x81, 205, 0, 3, 0, 0, 0, 1, 0, 0, 1, static_cast<uint8_t>(s), 0, 5, 0, 0};
        c.insert(c.end(), nack, nack + 16);
        const uint8_t tmmbr[20] = {0x83, 205, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, static_cast<uint8_t>(s),
                                   0x0F, 0xD0, 0x90, 0};
        c.insert(c.end(), tmmbr, tmmbr + 20);
    }
    return c;
}

void Split20(benchmark::State& state) {
    const std::vector<uint8_t> compound = Compound();
    std::vector<_RTCP_PACKET> out(20);
    for (auto _ : state) {
        uint8_t count = 0;
        VIMO_ParseRtcpToSingleStream(compound.data(), static_cast<uint32_t>(compound.size()), out.data(), &count, 20);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Split20);

// One 1200-byte RTP packet out of a channel, protected, to a loopback socket: the multi-stream send procedure
// (channel look-up, classification, header stamping, SRTP per SSRC, send) against the ordinary channel's packet
// callback behind the protection the engine applies for it. The ratio of the two is printed.
struct SendBench {
    int sink = -1;
    tagMMVMEDIASOCKET socks{};
    tagMMV* mmv = nullptr;
    SendBench(bool svc) {
        static bool started = [] {
            static char folder[] = "/tmp";
            tagMMVINITPARAMS init{folder};
            return MMVInit(&init) == MMV_RESULT_OK;
        }();
        (void)started;
        sink = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(sink, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(sink, reinterpret_cast<sockaddr*>(&addr), &len);
        socks.iRtpSock = socket(AF_INET, SOCK_DGRAM, 0);
        socks.iRtcpSock = socket(AF_INET, SOCK_DGRAM, 0);
        socks.stRemoteRtp = addr;
        socks.stRemoteRtcp = addr;
        MMV_HANDLE h = nullptr;
        MMVOpenChannel(&h);
        mmv = static_cast<tagMMV*>(h);
        mmv->pstMediaSocket = &socks;
        mmv->bSocketByCaller = 1;
        mmv->enCaptureType = MMV_CAPTURE_CAMERA;
        if (svc) {
            mmv->uiSvcMode = kSvcModeZeph;
            mmv->uiRtpHdrExtId = 1;
            mmv->astSvcUpStream[0].uiSsrc = 0xABCD;
            const _VIMO_V_SRTP_PARAMS params = Params();
            VIMO_EnableSvcSrtp(&params, 1);
            mmv->bSvcSrtpSend = 1;
            SvcStore(mmv->bSvc, 1);
        }
    }
    ~SendBench() {
        if (mmv->bSvcSrtpSend != 0) VIMO_DisableSvcSrtp(1);
        mmv->pstMediaSocket = nullptr;
        MMVCloseChannel(mmv);
        close(socks.iRtpSock);
        close(socks.iRtcpSock);
        close(sink);
    }
    // Empties the sink now and then so the socket buffer never refuses.
    void Drain() {
        uint8_t buf[2048];
        while (recv(sink, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }
};

void SvcSendProcedure(benchmark::State& state) {
    SendBench bench(true);
    uint8_t packet[1400];
    uint16_t sn = 0;
    for (auto _ : state) {
        Packet(packet, sn++);
        VideoSvcEncoderSendProcAddMutex(SvcUserId(bench.mmv, 0), 0, packet, 1200, 0);
        if ((sn & 63) == 0) bench.Drain();
    }
    // Every packet must have been protected and sent, or the case measured a drop.
    if (bench.mmv->uiRtpSendCount.load() != state.iterations()) state.SkipWithError("packets were dropped");
    state.SetItemsProcessed(state.iterations());
}

void SingleStreamPacketCallback(benchmark::State& state) {
    SendBench bench(false);
    srtp_t session = OutboundSession();
    uint8_t packet[1400];
    uint16_t sn = 0;
    const uint64_t user = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(bench.mmv));
    for (auto _ : state) {
        Packet(packet, sn++);
        int len = 1200;
        srtp_protect(session, packet, &len);
        VideoEncoderSendProc(user, 0, packet, static_cast<uint32_t>(len), 0);
        if ((sn & 63) == 0) bench.Drain();
    }
    srtp_dealloc(session);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Pairs: protection through the send blocks against bare libsrtp2; the multi-stream send procedure (ours) against
// the ordinary channel's packet callback behind the engine's protection (peer). The goal for the second is a
// speed ratio of at least 0.8.
int main(int argc, char** argv) {
    velkaro::bench::pair("srtp protect 1200 B", ThroughBlocks, BareLibrary);
    velkaro::bench::pair("protected packet out of a channel", SvcSendProcedure, SingleStreamPacketCallback);
    return velkaro::bench::runAll(argc, argv);
}
