// The merge of per-stream RTCP into one compound (report blocks united, first SDES/BYE/NACK, TMMBR/TMMBN by SSRC
// with the bandwidth table, FIR, ARQ, output order and room) and the TMMBR/TMMBN compounds with their encoding.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <vector>

#include "cv_rtcp_compose.h"
#include "cv_rtp_util.h"
#include "wirebytes/wire_bytes.h"
#include "mmv_test_support.h"
#include "testkit/pcap.h"
#include "testkit/tempdir.h"
#include "rtcp_test_support.h"

namespace {

using namespace rtcptest;

Bytes Sr(uint32_t sender, const std::vector<uint32_t>& reports) {
    Bytes b = {static_cast<uint8_t>(0x80 | reports.size()), 200, 0, 0};
    Put32(b, sender);
    for (int i = 0; i < 5; ++i) Put32(b, sender + i);
    for (uint32_t r : reports) {
        Put32(b, r);
        for (int i = 0; i < 5; ++i) Put32(b, r * 16 + i);
    }
    return Finish(b);
}

Bytes Rr(uint32_t sender, const std::vector<uint32_t>& reports) {
    Bytes b = {static_cast<uint8_t>(0x80 | reports.size()), 201, 0, 0};
    Put32(b, sender);
    for (uint32_t r : reports) {
        Put32(b, r);
        for (int i = 0; i < 5; ++i) Put32(b, r * 16 + i);
    }
    return Finish(b);
}

Bytes Simple(uint8_t first, uint8_t type, uint32_t ssrc, uint32_t extraWords = 0) {
    Bytes b = {first, type, 0, 0};
    Put32(b, ssrc);
    for (uint32_t i = 0; i < extraWords; ++i) Put32(b, ssrc + i);
    return Finish(b);
}

Bytes Tmmb(uint8_t fmt, const std::vector<std::pair<uint32_t, uint32_t>>& entries, uint8_t type = 205) {
    Bytes b = {static_cast<uint8_t>(0x80 | fmt), type, 0, 0};
    Put32(b, 0x42);
    Put32(b, 0);
    for (auto [ssrc, kbit] : entries) {
        uint8_t e[8];
        VIMO_EncodeTmmbrEntry(e, ssrc, kbit);
        b.insert(b.end(), e, e + 8);
    }
    return Finish(b);
}

_RTCP_PACKET Stream(const Bytes& b) {
    _RTCP_PACKET p{};
    p.usLen = static_cast<uint16_t>(b.size());
    memcpy(p.aucData, b.data(), b.size());
    return p;
}

struct Merged {
    Bytes out;
    _RTCP_TMMBR_INFO table[24];
};

Merged Merge(const std::vector<Bytes>& streams, uint32_t maxOut = 1500, uint32_t initial = 0) {
    std::vector<_RTCP_PACKET> packets;
    for (const Bytes& s : streams) packets.push_back(Stream(s));
    Merged m{};
    Bytes out(maxOut + 16, 0xEE);
    uint32_t len = initial;
    EXPECT_EQ(VIMO_ComposeOneTrackRtcp(packets.data(), static_cast<uint8_t>(packets.size()), out.data(), &len, maxOut,
                                       m.table),
              0u);
    m.out.assign(out.begin(), out.begin() + len);
    return m;
}

class RtcpCompose : public mmvtest::MmvTest {};

TEST_F(RtcpCompose, ReportBlocksOfAllStreamsInOneSr) {
    const Bytes sdes1 = Simple(0x81, 202, 1, 2), sdes3 = Simple(0x81, 202, 3, 2);
    const Merged m = Merge({Cat({Sr(1, {0xA1}), sdes1}), Cat({Sr(2, {0xA2}), Simple(0x81, 202, 2, 2)}),
                            Cat({Sr(3, {0xA3}), sdes3})});
    ASSERT_EQ(m.out.size(), 100u + sdes3.size());
    Bytes expected = Sr(3, {0xA3, 0xA2, 0xA1});  // sender part of the last stream, its report first
    EXPECT_EQ(Bytes(m.out.begin(), m.out.begin() + 100), expected);
    EXPECT_EQ(m.out[0], 0x83);
    EXPECT_EQ(wirebytes::Reader(&m.out[2], 2).be16(), 24);
    EXPECT_EQ(Bytes(m.out.begin() + 100, m.out.end()), sdes3);
}

TEST_F(RtcpCompose, PartsInOrderAndFirstOfEachKind) {
    const Bytes nack1 = Simple(0x81, 205, 7, 2), nack2 = Simple(0x81, 205, 8, 2);
    const Bytes bye = Simple(0x81, 203, 2);
    const Bytes arq1 = [] {
        Bytes a(48, 0x33);
        a[0] = 1, a[1] = 'A', a[2] = 'R', a[3] = 'Q';
        assignUWord16ToBuf(&a[4], 48);
        return a;
    }();
    const Bytes app = Simple(0x80, 204, 9, 1);
    const Merged m = Merge({Cat({Rr(1, {0xB1}), nack1, Tmmb(3, {{0xB1, 500}}), app, Tmmb(4, {{0xC1, 10}, {0xC2, 20}})}),
                            Cat({Rr(2, {0xB2}), bye, nack2, Tmmb(3, {{0xB2, 1000}}), Tmmb(3, {{0xB2, 64}}),
                                 Tmmb(4, {{0xC3, 30}}), Tmmb(4, {{0xC1, 40}}), Tmmb(1, {}, 206) /* PLI */,
                                 Tmmb(4, {{0xD1, 0}}, 206), arq1, Tmmb(4, {{0xD2, 0}}, 206)})});
    const Bytes tmmbr = Tmmb(3, {{0xB2, 1000}, {0xB1, 500}});
    // TMMBN: stream 2 is read first, so {C3} is taken whole and {C1, 40} joins; stream 1's two-entry packet is
    // not a single entry.
    const Bytes tmmbn = Tmmb(4, {{0xC3, 30}, {0xC1, 40}});
    const Bytes fir = Tmmb(4, {{0xD1, 0}, {0xD2, 0}}, 206);
    EXPECT_EQ(m.out, Cat({Rr(2, {0xB2, 0xB1}), bye, nack2, tmmbr, tmmbn, fir, arq1}));
    EXPECT_EQ(m.table[0].uiSsrc, 0xB2u);
    EXPECT_EQ(m.table[0].uiBitRate, 1000u);
    EXPECT_EQ(m.table[1].uiSsrc, 0xB1u);
    EXPECT_EQ(m.table[1].uiBitRate, 500u);
    EXPECT_EQ(m.table[2].uiSsrc, 0u);
}

TEST_F(RtcpCompose, RoomAndMalformedInput) {
    // The RR does not fit after the SR: only the SR; nothing later is tried.
    const Bytes sr = Sr(1, {0xA1});
    Merged m = Merge({Cat({sr, Rr(1, {0xA2}), Simple(0x81, 202, 1, 2)})}, 52 + 31);
    EXPECT_EQ(m.out, sr);
    // Without an SR the parts follow the caller's length.
    m = Merge({Simple(0x81, 202, 1, 2)}, 1500, 4);
    EXPECT_EQ(m.out.size(), 4u + 16);
    // Malformed packets abandon the merge: the caller's length stays.
    Bytes zeroArq = {1, 'A', 'R', 'Q', 0, 0, 0, 0};
    Bytes beyond = Simple(0x81, 202, 1, 2);
    beyond[3] = 50;
    Bytes shortSr = {0x80, 200, 0, 1, 0, 0, 0, 1};
    const struct {
        const char* name;
        Bytes bad;
    } cases[] = {{"version 0", {0x00, 200, 0, 0}}, {"ARQ of length 0", zeroArq}, {"length beyond", beyond},
                 {"SR without sender info", shortSr}, {"1 without ARQ", {1, 'X', 'Y', 'Z'}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m = Merge({Sr(5, {0xA5}), Cat({Sr(1, {}), c.bad})}, 1500, 0);
        EXPECT_TRUE(m.out.empty());
    }
    EXPECT_TRUE(mmvtest::Logged("VIMO_ComposeARQPacket remainLen : 8"));
}

TEST_F(RtcpCompose, BandwidthTableAndSsrcListLimits) {
    std::vector<Bytes> streams;
    for (uint32_t i = 0; i < 20; ++i) streams.push_back(Tmmb(3, {{0x100 + i, 100 + i}}));
    Merged m = Merge(streams);
    // Ten SSRCs at most in the TMMBR: the first packet and nine more.
    EXPECT_EQ(m.out.size(), 12u + 8 * 10);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(m.table[i].uiSsrc, 0x100u + 19 - i);
    EXPECT_EQ(m.table[10].uiSsrc, 0u);
    // A full table keeps its entries; an SSRC already there gets the new rate.
    _RTCP_TMMBR_INFO table[24];
    for (uint32_t i = 0; i < 24; ++i) table[i] = {i + 1, 5};
    const Bytes one = Tmmb(3, {{99, 1000}});
    saveTmmbrInfo(one.data(), table, 99);
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(table[i].uiSsrc, i + 1);
    const Bytes mine = Tmmb(3, {{7, 1000}});
    saveTmmbrInfo(mine.data(), table, 7);
    EXPECT_EQ(table[6].uiBitRate, 1000u);
}

TEST_F(RtcpCompose, TmmbrEncoding) {
    uint8_t e[8];
    VIMO_EncodeTmmbrEntry(e, 0x01020304, 1000);
    EXPECT_EQ(wirebytes::Reader(e, 4).be32(), 0x01020304u);
    EXPECT_EQ(e[4] >> 2, 3);
    EXPECT_EQ(((wirebytes::Reader(e + 4, 4).be32() >> 9) & 0x1FFFF), 125000u);
    EXPECT_EQ(wirebytes::Reader(e + 4, 4).be32() & 0x1FF, 0u);
    VIMO_EncodeTmmbrEntry(e, 1, 100);
    EXPECT_EQ(e[4] >> 2, 0);
    EXPECT_EQ(((wirebytes::Reader(e + 4, 4).be32() >> 9) & 0x1FFFF), 100000u);
    // Decode of encode within the mantissa's precision, over random rates and the edges.
    std::mt19937 rng(60);
    std::vector<uint32_t> rates = {0, 1, 131, 132, 4294967, 4294966};
    for (int i = 0; i < 2000; ++i) rates.push_back(rng() % 4294968);
    for (uint32_t kbit : rates) {
        SCOPED_TRACE(kbit);
        VIMO_EncodeTmmbrEntry(e, 1, kbit);
        const uint32_t exponent = e[4] >> 2;
        const uint64_t bps = uint64_t{kbit} * 1000;
        const uint64_t back = uint64_t{(wirebytes::Reader(e + 4, 4).be32() >> 9) & 0x1FFFF} << exponent;
        EXPECT_LE(back, bps);
        EXPECT_LT(bps - back, uint64_t{1} << exponent);
        EXPECT_EQ(VIMO_DecodeTmmbrRate(e), static_cast<uint32_t>(back / 1000));
    }
}

TEST_F(RtcpCompose, TmmbrAndTmmbnCompounds) {
    std::vector<_RTCP_TMMBR_INFO> entries = {{0x0A0B0C0D, 1000}};
    uint8_t out[kRtcpMaxStreamBytes];
    uint32_t len = 0;
    ASSERT_EQ(VIMO_ComposeTMMBRStream(0x11223344, entries.data(), 1, out, &len), 0u);
    ASSERT_EQ(len, 44u);
    const Bytes expected = {0x80, 201, 0, 1, 0x11, 0x22, 0x33, 0x44,                        // RR
                            0x81, 202, 0, 3, 0x11, 0x22, 0x33, 0x44, 1, 4, 'V', 'I', 'M', 'O', 0, 0,  // SDES
                            0x83, 205, 0, 4, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0,             // TMMBR
                            0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0xD0, 0x90, 0x00};
    EXPECT_EQ(Bytes(out, out + len), expected);
    entries.assign(25, {5, 64});
    ASSERT_EQ(VIMO_ComposeTMMBNStream(9, entries.data(), 25, out, &len), 0u);
    EXPECT_EQ(len, kRtcpMaxStreamBytes);
    EXPECT_EQ(out[24], 0x84);
    EXPECT_EQ(wirebytes::Reader(out + 26, 2).be16(), (12 + 200) / 4 - 1);
    entries.push_back({6, 64});
    len = 7;
    EXPECT_EQ(VIMO_ComposeTMMBRStream(9, entries.data(), 26, out, &len), 1u);
    EXPECT_EQ(len, 7u);
}

}  // namespace

namespace {

// tshark reads the composer's output (TMMBR and TMMBN compounds, a merge) as well-formed RTCP with the fields
// given: exponent 3 and mantissa 125,000 for 1,000 kbit/s, CNAME "VIMO", one SR with every report block.
TEST_F(RtcpCompose, TsharkReadsTheCompounds) {
    if (system("command -v tshark >/dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
    std::vector<std::pair<bool, Bytes>> packets;
    uint8_t out[kRtcpMaxStreamBytes];
    uint32_t len = 0;
    const std::vector<_RTCP_TMMBR_INFO> one = {{0x0A0B0C0D, 1000}};
    ASSERT_EQ(VIMO_ComposeTMMBRStream(0x11223344, one.data(), 1, out, &len), 0u);
    packets.emplace_back(true, Bytes(out, out + len));
    const std::vector<_RTCP_TMMBN_INFO> three = {{1, 100}, {2, 64}, {3, 4000000}};
    ASSERT_EQ(VIMO_ComposeTMMBNStream(0x11223344, three.data(), 3, out, &len), 0u);
    packets.emplace_back(true, Bytes(out, out + len));
    uint8_t sdes[32];
    uint32_t sdesLen = 0;
    buildSDES(sdes, &sdesLen, 1, "VIMO");
    const Merged m = Merge({Cat({Sr(1, {0xA1}), Bytes(sdes, sdes + sdesLen), Tmmb(3, {{0xA1, 500}})}),
                            Cat({Sr(2, {0xA2}), Simple(0x81, 203, 2), Simple(0x81, 205, 2, 2), Tmmb(4, {{0xA2, 64}}),
                                 Tmmb(4, {{0xB7, 0}}, 206)})});
    packets.emplace_back(true, m.out);

    velkaro::testkit::TempDir dir;
    const std::string capture = dir.path() + "/rtcp.pcap";
    velkaro::testkit::WritePcap(capture, packets, 40000);
    const std::string decode = "tshark -r " + capture + " -d udp.port==40001,rtcp";
    EXPECT_EQ(velkaro::testkit::Output(decode + " -Y '_ws.malformed || _ws.expert.severity >= error' 2>/dev/null"), "");
    EXPECT_EQ(velkaro::testkit::Output(decode + " -Y 'frame.number == 1' -T fields -e rtcp.rtpfb.tmmbr.fci.exp -e "
                                                "rtcp.rtpfb.tmmbr.fci.mantissa -e rtcp.sdes.text 2>/dev/null"),
              "3\t125000\tVIMO\n");
    EXPECT_EQ(velkaro::testkit::Output(decode + " -Y 'frame.number == 2' -T fields -e rtcp.rtpfb.fmt -e "
                                                "rtcp.rtpfb.tmmbr.fci.exp -e rtcp.rtpfb.tmmbr.fci.mantissa 2>/dev/null"),
              "4\t0,0,15\t100000,64000,122070\n");
    EXPECT_EQ(velkaro::testkit::Output(decode + " -Y 'frame.number == 3' -T fields -e rtcp.pt -e rtcp.rc -e "
                                                "rtcp.rtpfb.tmmbr.fci.ssrc 2>/dev/null"),
              "200,202,203,205,205,205,206\t2\t0x000000a1,0x000000a2\n");
}

}  // namespace
