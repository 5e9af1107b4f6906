// The SRTP blocks against libsrtp2 as the peer (a session the test makes from the same key): protect and
// unprotect both ways for RTP and RTCP, replayed and altered packets, the MKI in the RFC 3711 position, block
// look-up, the last sequence number, re-created sessions, and the receive statistics with the roll-over estimate.
#include <gtest/gtest.h>
#include <srtp2/srtp.h>

#include <vector>

#include "cv_rtp_util.h"
#include "cv_srtp.h"
#include "mmv_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Length in bytes of the authentication tag of the default libsrtp policies (80-bit HMAC-SHA1).
// The sizes below build on it: a 1000-byte packet becomes 1010 bytes without an MKI.
constexpr uint32_t kTag = 10;

// Builds the one key set that both sides use. The 30 key bytes are a 16-byte AES key followed by a
// 14-byte salt, and uiMkiLen 0 leaves the MKI out of the packets.
_VIMO_V_SRTP_PARAMS Params(uint32_t mkiLen = 0) {
    _VIMO_V_SRTP_PARAMS p{};
    p.uiCipherType = 1;
    p.uiCipherKeyLen = 30;
    p.uiAuthType = 3;
    p.uiAuthKeyLen = 20;
    p.uiAuthTagLen = kTag;
    for (uint8_t i = 0; i < 32; ++i) p.aucKey[i] = static_cast<uint8_t>(0x40 + i);
    p.uiMkiLen = mkiLen;
    for (uint8_t i = 0; i < 16; ++i) p.aucMki[i] = static_cast<uint8_t>(0xD0 + i);
    p.window_size = 4096;
    return p;
}

// The peer: a plain libsrtp2 session from the same key.
struct Peer {
    // Stays null when srtp_create fails, which is why the destructor tests it before srtp_dealloc.
    srtp_t session = nullptr;
    uint8_t key[32];
    // An inbound peer unprotects what the code under test sends, an outbound one protects what it
    // receives. The wildcard SSRC type lets one session serve whatever SSRC a test picks. The key
    // comes from Params(), so both ends derive the same session keys.
    explicit Peer(bool inbound) {
        const _VIMO_V_SRTP_PARAMS p = Params();
        memcpy(key, p.aucKey, sizeof key);
        srtp_policy_t policy;
        memset(&policy, 0, sizeof policy);
        srtp_crypto_policy_set_rtp_default(&policy.rtp);
        srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
        policy.ssrc.type = inbound ? ssrc_any_inbound : ssrc_any_outbound;
        policy.key = key;
        policy.window_size = 4096;
        // Lets a sequence number be protected a second time instead of being refused as a repeat.
        policy.allow_repeat_tx = 1;
        EXPECT_EQ(srtp_create(&session, &policy), srtp_err_status_ok);
    }
    ~Peer() {
        if (session != nullptr) srtp_dealloc(session);
    }
};

// Makes a packet of size bytes followed by room zero bytes, into which protect writes its trailer.
// The content depends only on the arguments, so a test can call it again with the same ones to get
// the expected plain text. size must be at least 12, the fixed header.
Bytes Rtp(uint32_t ssrc, uint16_t sn, uint32_t size, uint32_t room = 0) {
    Bytes b(size + room, 0);
    b[0] = 0x80;
    b[1] = 96;
    assignUWord16ToBuf(&b[2], sn);
    assignUWord32ToBuf(&b[4], 0x12345678u + sn);
    assignUWord32ToBuf(&b[8], ssrc);
    for (uint32_t i = 12; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7);
    return b;
}

// send is 1 for the sending direction and 0 for the receiving one; the result is 0 on success.
uint32_t Enable(uint32_t send, uint32_t mkiLen) {
    const _VIMO_V_SRTP_PARAMS params = Params(mkiLen);
    return VIMO_EnableSvcSrtp(&params, send);
}

// The sessions and blocks belong to the process, so each test starts from a fresh init and must
// give everything back. TearDown runs in the opposite order: first both directions are disabled
// while the lock still exists, then the lock goes, then the module, and the base fixture last.
class Srtp : public mmvtest::MmvTest {
protected:
    void SetUp() override {
        MmvTest::SetUp();
        ASSERT_EQ(VIMO_SvcSrtpInit(), 0u);
        ASSERT_EQ(VIMO_SvcSrtpLockInit(), 0u);
    }
    void TearDown() override {
        VIMO_DisableSvcSrtp(1);
        VIMO_DisableSvcSrtp(0);
        VIMO_SvcSrtpLockUninit();
        VIMO_SvcSrtpUninit();
        MmvTest::TearDown();
    }
};

// A look-up returns the block already held by the SSRC, or else claims a free one. An index equal
// to the number of blocks (4 for sending, 24 for receiving) means that no block was found.
TEST_F(Srtp, BlockLookUp) {
    ASSERT_EQ(Enable(1, 0), 0u);
    const uint32_t ssrcs[] = {0xA, 0xB, 0xC, 0xD, 0xE};
    // The first four SSRCs take blocks 0 to 3; the fifth finds none left, and its answer 4 is the
    // "no block" value.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(VIMO_SrtpGetSend(ssrcs[i]), i);
    EXPECT_EQ(VIMO_SrtpGetSend(0xA), 0u);
    EXPECT_EQ(VIMO_SrtpGetSend(0), 4u);
    // SSRCs 100 to 123 fill all 24 receive blocks, so 123 lands in block 23, as the log line below
    // says. Receiving was not enabled here: the look-up does not need a session.
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(VIMO_SrtpGetRecv(100 + i), i);
    EXPECT_EQ(VIMO_SrtpGetRecv(200), 24u);
    EXPECT_EQ(VIMO_SrtpGetRecv(0), 24u);
    EXPECT_TRUE(mmvtest::Logged("SRTPINFO set RecvStat(23) ssrc to 123"));
    EXPECT_TRUE(mmvtest::Logged("find free srtp block for ssrc(11) index(1)"));
    EXPECT_TRUE(mmvtest::Logged("SRTPINFO set window_size to (4096)"));
    VIMO_DisableSvcSrtp(0);
    EXPECT_EQ(VIMO_SrtpGetRecv(200), 0u);  // disabling gave the blocks back
}

TEST_F(Srtp, RtpBothWaysWithTheLibraryAsPeer) {
    ASSERT_EQ(Enable(1, 0), 0u);
    ASSERT_EQ(Enable(0, 0), 0u);
    Peer receiver(true), sender(false);
    const uint32_t block = VIMO_SrtpGetSend(0x5151);
    EXPECT_EQ(VIMO_SrtpGetLastSendSn(0x5151), kSrtpNoSn);
    const Bytes plain = Rtp(0x5151, 513, 1000);
    // Protect works in place, so the buffer needs exactly the tag's 10 bytes beyond the 1000 of
    // the packet. len goes in as the plain length and comes back as the protected one.
    Bytes packet = Rtp(0x5151, 513, 1000, kTag);
    int32_t len = 1000;
    ASSERT_EQ(VIMO_SrtpProtectById(block, packet.data(), &len, static_cast<uint32_t>(packet.size())), 0u);
    EXPECT_EQ(len, 1010);
    EXPECT_EQ(VIMO_SrtpGetLastSendSn(0x5151), 513u);
    // Unprotect overwrites its buffer, so the peer gets a copy.
    Bytes copy = packet;
    int32_t peerLen = len;
    ASSERT_EQ(srtp_unprotect(receiver.session, copy.data(), &peerLen), srtp_err_status_ok);
    EXPECT_EQ(Bytes(copy.begin(), copy.begin() + peerLen), plain);

    // The peer protects; the receive block unprotects; replayed and altered packets fail with 9 and 7.
    Bytes in = Rtp(0x6161, 7, 300, SRTP_MAX_TRAILER_LEN);
    int32_t inLen = 300;
    ASSERT_EQ(srtp_protect(sender.session, in.data(), &inLen), srtp_err_status_ok);
    const uint32_t recv = VIMO_SrtpGetRecv(0x6161);
    // Each attempt gets its own copy of the protected bytes: the first call decrypts in place, and
    // the replay has to present the same ciphertext again.
    Bytes first = in;
    int32_t firstLen = inLen;
    ASSERT_EQ(VIMO_SrtpUnprotectById(recv, first.data(), &firstLen), 0u);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + firstLen), Rtp(0x6161, 7, 300));
    Bytes again = in;
    int32_t againLen = inLen;
    // The library's status is handed through: 9 is srtp_err_status_replay_fail, 7 further down is
    // srtp_err_status_auth_fail.
    EXPECT_EQ(VIMO_SrtpUnprotectById(recv, again.data(), &againLen), 9u);
    Bytes later = Rtp(0x6161, 8, 300, SRTP_MAX_TRAILER_LEN);
    int32_t laterLen = 300;
    ASSERT_EQ(srtp_protect(sender.session, later.data(), &laterLen), srtp_err_status_ok);
    // Byte 40 lies in the encrypted payload, behind the 12-byte header, so the packet still parses
    // and only the tag check can reject it.
    later[40] ^= 1;
    EXPECT_EQ(VIMO_SrtpUnprotectById(recv, later.data(), &laterLen), 7u);
    const _VIMO_SRTP_RECV_STAT stat = VIMO_SrtpGetRecvStat(recv);
    // Failed packets count as received too: one good, one replayed and one altered packet give 3
    // received and 2 errors, with one error in each of the two counters.
    EXPECT_EQ(stat.uiRecvPkt, 3u);
    EXPECT_EQ(stat.uiRecvErrPkt, 2u);
    EXPECT_EQ(stat.auiErr[0], 1u);
    EXPECT_EQ(stat.auiErr[1], 1u);
    EXPECT_TRUE(mmvtest::Logged("ERR(9) index(0)"));
}

TEST_F(Srtp, RefusalsAndRoom) {
    Bytes packet = Rtp(1, 1, 100, 64);
    int32_t len = 100;
    EXPECT_EQ(VIMO_SrtpProtectById(0, packet.data(), &len, 164), 1u);  // no session yet
    EXPECT_TRUE(mmvtest::Logged("NULL == srtp"));
    // 4 and 24 are the "no block" results of the look-ups. Passing them on unchecked is allowed
    // and yields error 1.
    EXPECT_EQ(VIMO_SrtpProtectById(4, packet.data(), &len, 164), 1u);
    EXPECT_TRUE(mmvtest::Logged("fail to get send block: no free block"));
    EXPECT_EQ(VIMO_SrtpUnprotectById(24, packet.data(), &len), 1u);
    EXPECT_TRUE(mmvtest::Logged("fail to get recv block: no free block"));
    EXPECT_EQ(VIMO_SrtpProtectRtcp(packet.data(), &len, 164), 1u);
    EXPECT_TRUE(mmvtest::Logged("NULL == g_srtp_send_session"));
    EXPECT_EQ(VIMO_SrtpUnprotectRtcp(packet.data(), &len), 1u);
    EXPECT_EQ(VIMO_SrtpGetLastSendSn(9), kSrtpNoSn);
    EXPECT_EQ(VIMO_SrtpReinitSendSession(0x777), 1u);

    ASSERT_EQ(Enable(1, 4), 0u);
    ASSERT_EQ(Enable(0, 4), 0u);
    len = 100;
    // Needed are 100 + 4 (MKI) + 10 (tag) = 114 bytes, offered are 113.
    EXPECT_EQ(VIMO_SrtpProtectById(0, packet.data(), &len, 100 + kTag + 3), 1u);  // no room for the MKI
    // 25 bytes, one below the smallest packet that can hold header, MKI and tag. The refusal must
    // leave the length as it was.
    Bytes tiny(12 + 4 + kTag - 1, 0x80);
    int32_t tinyLen = static_cast<int32_t>(tiny.size());
    EXPECT_EQ(VIMO_SrtpUnprotectById(0, tiny.data(), &tinyLen), 1u);  // shorter than header + MKI + tag
    EXPECT_EQ(tinyLen, static_cast<int32_t>(tiny.size()));
}

// The library peer has no MKI configured, so the test cuts the MKI out of packets going to the
// peer and inserts it into packets coming from it.
TEST_F(Srtp, MkiStandsBeforeTheTag) {
    ASSERT_EQ(Enable(1, 4), 0u);
    ASSERT_EQ(Enable(0, 4), 0u);
    Peer receiver(true), sender(false);
    const uint32_t block = VIMO_SrtpGetSend(0x99);
    Bytes packet = Rtp(0x99, 1, 990, 14);
    int32_t len = 990;
    // Encryption keeps the length, so the layout is 0 to 989 packet, 990 to 993 MKI, 994 to 1003
    // tag.
    ASSERT_EQ(VIMO_SrtpProtectById(block, packet.data(), &len, static_cast<uint32_t>(packet.size())), 0u);
    ASSERT_EQ(len, 1004);
    EXPECT_EQ(Bytes(packet.begin() + 990, packet.begin() + 994), (Bytes{0xD0, 0xD1, 0xD2, 0xD3}));
    // Without the MKI the peer authenticates it.
    Bytes plain(packet.begin(), packet.begin() + 990);
    // Closing the gap keeps the tag valid, because RFC 3711 does not include the MKI in the
    // authenticated part.
    plain.insert(plain.end(), packet.begin() + 994, packet.begin() + 1004);
    int32_t plainLen = 1000;
    ASSERT_EQ(srtp_unprotect(receiver.session, plain.data(), &plainLen), srtp_err_status_ok);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + plainLen), Rtp(0x99, 1, 990));

    // The peer's packet with the MKI put before its tag: removed before the library sees it.
    Bytes in = Rtp(0x42, 5, 990, SRTP_MAX_TRAILER_LEN);
    int32_t inLen = 990;
    ASSERT_EQ(srtp_protect(sender.session, in.data(), &inLen), srtp_err_status_ok);
    ASSERT_EQ(inLen, 1000);
    // Offset 990 is where the peer's tag begins. The unused trailer room behind it moves along and
    // is excluded by inLen.
    in.insert(in.begin() + 990, {0xD0, 0xD1, 0xD2, 0xD3});
    inLen = 1004;
    ASSERT_EQ(VIMO_SrtpUnprotectById(VIMO_SrtpGetRecv(0x42), in.data(), &inLen), 0u);
    EXPECT_EQ(inLen, 990);

    // RTCP: the MKI follows the SRTCP index, before the tag.
    Bytes rtcp = {0x80, 201, 0, 1, 0, 0, 0, 0x42};
    // Exactly the room needed: 8 bytes of RTCP, 4 of SRTCP index, 4 of MKI and 10 of tag, 26 in
    // all.
    rtcp.resize(8 + 4 + 4 + kTag);
    int32_t rtcpLen = 8;
    ASSERT_EQ(VIMO_SrtpProtectRtcp(rtcp.data(), &rtcpLen, static_cast<uint32_t>(rtcp.size())), 0u);
    ASSERT_EQ(rtcpLen, 8 + 4 + 4 + static_cast<int32_t>(kTag));
    EXPECT_EQ(Bytes(rtcp.begin() + 12, rtcp.begin() + 16), (Bytes{0xD0, 0xD1, 0xD2, 0xD3}));
    Bytes peerRtcp(rtcp.begin(), rtcp.begin() + 12);
    peerRtcp.insert(peerRtcp.end(), rtcp.begin() + 16, rtcp.end());
    int32_t peerRtcpLen = static_cast<int32_t>(peerRtcp.size());
    ASSERT_EQ(srtp_unprotect_rtcp(receiver.session, peerRtcp.data(), &peerRtcpLen), srtp_err_status_ok);
    EXPECT_EQ(peerRtcpLen, 8);
}

TEST_F(Srtp, RtcpBothWays) {
    ASSERT_EQ(Enable(1, 0), 0u);
    ASSERT_EQ(Enable(0, 0), 0u);
    Peer receiver(true), sender(false);
    Bytes rtcp = {0x80, 201, 0, 1, 0, 0, 0, 0x42};
    // SRTCP adds a 4-byte index on top of the trailer that SRTP may need.
    rtcp.resize(8 + SRTP_MAX_TRAILER_LEN + 4);
    int32_t len = 8;
    ASSERT_EQ(VIMO_SrtpProtectRtcp(rtcp.data(), &len, static_cast<uint32_t>(rtcp.size())), 0u);
    Bytes copy = rtcp;
    int32_t copyLen = len;
    ASSERT_EQ(srtp_unprotect_rtcp(receiver.session, copy.data(), &copyLen), srtp_err_status_ok);
    EXPECT_EQ(copyLen, 8);
    Bytes in = {0x80, 201, 0, 1, 0, 0, 0, 0x43};
    in.resize(8 + SRTP_MAX_TRAILER_LEN + 4);
    int32_t inLen = 8;
    ASSERT_EQ(srtp_protect_rtcp(sender.session, in.data(), &inLen), srtp_err_status_ok);
    // Taken before the unprotect below, which overwrites the protected bytes.
    Bytes replay = in;
    int32_t replayLen = inLen;
    ASSERT_EQ(VIMO_SrtpUnprotectRtcp(in.data(), &inLen), 0u);
    EXPECT_EQ(inLen, 8);
    EXPECT_EQ(VIMO_SrtpUnprotectRtcp(replay.data(), &replayLen), 9u);
    EXPECT_TRUE(mmvtest::Logged("srtp_unprotect rtcp fail"));
}

// The estimate compares each sequence number with the highest so far. 65000 starts at roll-over 0;
// 10 lies more than half the range below it, so the counter wrapped and the index is 65536 + 10 =
// 65546. 65010 is then a late packet from before the wrap and moves nothing; 20 advances to 65536
// + 20 = 65556.
TEST_F(Srtp, RollOverEstimate) {
    ASSERT_EQ(Enable(0, 0), 0u);
    const uint32_t block = VIMO_SrtpGetRecv(0x31);
    const struct {
        uint16_t sn;
        uint32_t roc, maxSn;
        uint64_t index;
    } steps[] = {{65000, 0, 65000, 0}, {10, 1, 10, 65546}, {65010, 1, 10, 65546}, {20, 1, 20, 65556}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.sn);
        Bytes junk = Rtp(0x31, s.sn, 100);  // fails authentication; the statistics count it anyway
        int32_t len = 100;
        EXPECT_EQ(VIMO_SrtpUnprotectById(block, junk.data(), &len), 7u);
        const _VIMO_SRTP_RECV_STAT stat = VIMO_SrtpGetRecvStat(block);
        EXPECT_EQ(stat.uiMyRoc, s.roc);
        EXPECT_EQ(stat.uiRecvMaxSn, s.maxSn);
        EXPECT_EQ(stat.ullRocResult, s.index);
        EXPECT_EQ(stat.uiRecvSn, s.sn);
    }
    // 49 is 0x31 in decimal.
    EXPECT_TRUE(mmvtest::Logged("SRTPINFO ssrc(49) FIRST(0) index(0) myroc(0) recv_max_sn(65000)"));
    EXPECT_TRUE(mmvtest::Logged("ROC(0) index(0) myroc(1)"));
    // Disabling clears the statistics; the SSRC's next first packet starts over.
    VIMO_DisableSvcSrtp(0);
    EXPECT_EQ(VIMO_SrtpGetRecvStat(block).uiRecvPkt, 0u);
    ASSERT_EQ(Enable(0, 0), 0u);
    Bytes junk = Rtp(0x31, 3, 100);
    int32_t len = 100;
    VIMO_SrtpUnprotectById(VIMO_SrtpGetRecv(0x31), junk.data(), &len);
    // 3 is below the former maximum of 20, so it can only become the maximum if the old state is
    // gone.
    EXPECT_EQ(VIMO_SrtpGetRecvStat(0).uiRecvMaxSn, 3u);
    EXPECT_EQ(VIMO_SrtpGetRecvStat(0).uiMyRoc, 0u);
}

TEST_F(Srtp, ReinitSendSession) {
    ASSERT_EQ(Enable(1, 0), 0u);
    // A first SSRC occupies block 0, so the re-creation below concerns block 1 and a mix-up of the
    // two would show.
    EXPECT_EQ(VIMO_SrtpGetSend(0x10), 0u);
    EXPECT_EQ(VIMO_SrtpGetSend(0x20), 1u);
    Bytes packet = Rtp(0x20, 77, 100, kTag);
    int32_t len = 100;
    ASSERT_EQ(VIMO_SrtpProtectById(1, packet.data(), &len, 110), 0u);
    EXPECT_EQ(VIMO_SrtpGetLastSendSn(0x20), 77u);
    EXPECT_EQ(VIMO_SrtpReinitSendSession(0x20), 0u);
    EXPECT_TRUE(mmvtest::Logged("VIMO_SrtpReinitSendSession Ssrc(32) ok"));
    // The block was given back: the next look-up of the SSRC takes the first free block, with no number yet.
    EXPECT_EQ(VIMO_SrtpGetLastSendSn(0x20), kSrtpNoSn);
    // Block 0 is still held by 0x10, which makes 1 the first free one again.
    EXPECT_EQ(VIMO_SrtpGetSend(0x20), 1u);
    Bytes again = Rtp(0x20, 78, 100, kTag);
    len = 100;
    EXPECT_EQ(VIMO_SrtpProtectById(1, again.data(), &len, 110), 0u);  // the new session works
}

}  // namespace
