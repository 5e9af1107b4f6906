// SRTP of the encoder's packets: once switched on, the RTP and RTCP handed to the packet callback are protected,
// and libsrtp2 (a session the test makes from the same key) unprotects them back into the plain stream.
#include <gtest/gtest.h>
#include <srtp2/srtp.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "vimo_test_pictures.h"
#include "vimo_video.h"

namespace {

using namespace std::chrono_literals;

// The callback fills this under lock and the test body waits on changed, so the two may run on
// different threads.
struct Sink {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> packets;
} g_sink;

// Copies the bytes, so a packet outlives the call and can later be unprotected in place. A nonzero
// rtcp marks an RTCP packet.
void OnPacket(uint64_t, uint32_t rtcp, uint8_t* data, uint32_t length, int32_t) {
    std::lock_guard<std::mutex> hold(g_sink.lock);
    g_sink.packets.emplace_back(rtcp, std::vector<uint8_t>(data, data + length));
    g_sink.changed.notify_all();
}

// The lengths must agree with libsrtp2's default policies, which the peer uses: 30 bytes of key (a
// 16-byte AES key and a 14-byte salt), a 20-byte authentication key and a 10-byte tag.
_VIMO_V_SRTP_PARAMS Record() {
    _VIMO_V_SRTP_PARAMS p{};
    p.uiCipherType = 1;
    p.uiCipherKeyLen = 30;
    p.uiAuthType = 3;
    p.uiAuthKeyLen = 20;
    p.uiAuthTagLen = 10;
    for (uint8_t i = 0; i < 32; ++i) p.aucKey[i] = static_cast<uint8_t>(3 * i + 1);
    p.uiReserved = 1;
    p.window_size = 4096;
    return p;
}

TEST(VimoSrtp, EncoderPacketsAreProtected) {
    tagMMVENGINELOGPARAMS log{};
    ASSERT_EQ(VIMO_V_Engine_Init(&log), VIMO_V_OK);
    VIMO_V_HANDLE capture = 0, encoder = 0;
    ASSERT_EQ(VIMO_V_Capture_Create(&capture, nullptr, 0), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Encoder_Create(&encoder, 1, 0), VIMO_V_OK);
    ASSERT_TRUE(vimotest::Configure(encoder, 320, 180, 66, 1));
    const _VIMO_V_SRTP_PARAMS record = Record();
    // The refused calls come first; the good record must still be accepted after them.
    EXPECT_EQ(VIMO_V_Encoder_SetSrtpParams(encoder, 1, nullptr), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Encoder_SetSrtpParams(0x7777, 1, &record), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Decoder_SetSrtpParams(0x7777, 1, &record), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Decoder_SetSrtcpParams(0x7777, 0, nullptr), VIMO_V_ERR_HANDLE);
    _VIMO_V_SRTP_PARAMS refused = record;
    refused.uiCipherType = 77;
    EXPECT_EQ(VIMO_V_Encoder_SetSrtpParams(encoder, 1, &refused), VIMO_V_ERR_PARAM);
    // Both protections go on before the callback is set and the encoder starts. A plain packet in
    // the sink would fail authentication in the loop at the end.
    ASSERT_EQ(VIMO_V_Encoder_SetSrtpParams(encoder, 1, &record), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Encoder_SetSrtcpParams(encoder, 1, &record), VIMO_V_OK);
    {
        // The sink is global, so packets of an earlier run in the same process would otherwise be
        // counted here.
        std::lock_guard<std::mutex> hold(g_sink.lock);
        g_sink.packets.clear();
    }
    ASSERT_EQ(VIMO_V_Encoder_SetPktCallBack(encoder, 1, OnPacket), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Encoder_Start(encoder), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Capture_Connect(capture, encoder), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Capture_Start(capture), VIMO_V_OK);
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> picture = vimotest::Picture(320, 180, i);
        VIMO_V_FRAME f{VIMO_V_FORMAT_I420, 320, 180, picture.data(), static_cast<uint32_t>(picture.size())};
        ASSERT_EQ(VIMO_V_Capture_InputData(capture, &f), VIMO_V_OK);
        // Slightly longer than the 33 ms frame time of the 30 frames a second that Configure sets.
        std::this_thread::sleep_for(40ms);
    }
    {
        std::unique_lock<std::mutex> hold(g_sink.lock);
        // Waits for RTCP only, for at most 10 seconds; the count at the end checks that RTP came
        // too. The predicate runs with the lock held.
        ASSERT_TRUE(g_sink.changed.wait_for(hold, 10s, [] {
            bool rtcp = false;
            for (const auto& p : g_sink.packets) rtcp |= p.first != 0;
            return rtcp;
        }));
    }
    VIMO_V_Encoder_SetPktCallBack(encoder, 1, nullptr);
    // Switching off takes a null record, which switching on refuses.
    EXPECT_EQ(VIMO_V_Encoder_SetSrtpParams(encoder, 0, nullptr), VIMO_V_OK);
    VIMO_V_Capture_Delete(capture);
    VIMO_V_Encoder_Delete(encoder);
    VIMO_V_Engine_Exit();

    uint8_t key[32];
    // The policy wants a pointer to mutable bytes, so it gets a copy of the const record's key.
    memcpy(key, record.aucKey, sizeof key);
    srtp_policy_t policy;
    memset(&policy, 0, sizeof policy);
    srtp_crypto_policy_set_rtp_default(&policy.rtp);
    srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
    // Matches whatever SSRC the encoder chose, so the test need not know it.
    policy.ssrc.type = ssrc_any_inbound;
    policy.key = key;
    policy.window_size = 4096;
    srtp_t peer = nullptr;
    ASSERT_EQ(srtp_create(&peer, &policy), srtp_err_status_ok);
    size_t rtp = 0, rtcp = 0;
    std::lock_guard<std::mutex> hold(g_sink.lock);
    // Packets are unprotected in arrival order and in place. Only len shrinks, not the vector, so
    // the header bytes checked below are the decrypted packet's.
    for (auto& [isRtcp, bytes] : g_sink.packets) {
        int len = static_cast<int>(bytes.size());
        const srtp_err_status_t ret =
            isRtcp != 0 ? srtp_unprotect_rtcp(peer, bytes.data(), &len) : srtp_unprotect(peer, bytes.data(), &len);
        EXPECT_EQ(ret, srtp_err_status_ok);
        if (isRtcp != 0) {
            ++rtcp;
            EXPECT_EQ(bytes[1], 200);  // the sender report in clear again
        } else {
            ++rtp;
            // The top two bits hold the RTP version, 2.
            EXPECT_EQ(bytes[0] & 0xC0, 0x80);
        }
    }
    EXPECT_GE(rtp, 1u);
    EXPECT_GE(rtcp, 1u);
    srtp_dealloc(peer);
}

}  // namespace
