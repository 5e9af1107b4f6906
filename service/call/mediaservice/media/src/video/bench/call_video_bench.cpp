// Protecting 1200-byte RTP packets through the send blocks (look-up, lock, protect, MKI) against a bare
// srtp_protect loop, and splitting a 20-stream RTCP compound.
#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>
#include <string.h>

#include <vector>

#include "cv_rtcp.h"
#include "cv_rtp_util.h"
#include "cv_srtp.h"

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
BENCHMARK(ThroughBlocks);

void BareLibrary(benchmark::State& state) {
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
    uint8_t buffer[1400];
    uint16_t sn = 0;
    for (auto _ : state) {
        Packet(buffer, sn++);
        int len = 1200;
        benchmark::DoNotOptimize(srtp_protect(session, buffer, &len));
    }
    srtp_dealloc(session);
    srtp_shutdown();
}
BENCHMARK(BareLibrary);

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

}  // namespace

BENCHMARK_MAIN();
