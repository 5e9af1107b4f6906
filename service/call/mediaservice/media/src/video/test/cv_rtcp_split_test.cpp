// The RTCP parsers (length, padding and fixed-part checks per type, blocks per type) and the per-SSRC split in both
// forms: report blocks, SDES/BYE, feedback joining its stream or making new packets, the limits, and the Zeph
// summary of TMMBR/TMMBN entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "cv_rtcp.h"
#include "cv_rtp_util.h"
#include "wirebytes/wire_bytes.h"
#include "mmv_test_support.h"
#include "rtcp_test_support.h"

namespace {

using namespace rtcptest;

Bytes ReportBlock(uint32_t ssrc) {
    Bytes b;
    Put32(b, ssrc);
    for (int i = 0; i < 5; ++i) Put32(b, 0x01010101u * (i + 1));
    return b;
}

Bytes Sr(uint32_t sender, const std::vector<uint32_t>& reports) {
    Bytes b = {static_cast<uint8_t>(0x80 | reports.size()), 200, 0, 0};
    Put32(b, sender);
    for (int i = 0; i < 5; ++i) Put32(b, 0xA0A0A0A0u + i);
    for (uint32_t r : reports) {
        Bytes rb = ReportBlock(r);
        b.insert(b.end(), rb.begin(), rb.end());
    }
    return Finish(b);
}

Bytes Rr(uint32_t sender, const std::vector<uint32_t>& reports) {
    Bytes b = {static_cast<uint8_t>(0x80 | reports.size()), 201, 0, 0};
    Put32(b, sender);
    for (uint32_t r : reports) {
        Bytes rb = ReportBlock(r);
        b.insert(b.end(), rb.begin(), rb.end());
    }
    return Finish(b);
}

Bytes Sdes(uint32_t ssrc) {
    Bytes b = {0x81, 202, 0, 0};
    Put32(b, ssrc);
    b.insert(b.end(), {1, 4, 'V', 'I', 'M', 'O', 0, 0});
    return Finish(b);
}

Bytes Bye(uint32_t ssrc) {
    Bytes b = {0x81, 203, 0, 0};
    Put32(b, ssrc);
    return Finish(b);
}

Bytes Nack(uint32_t media) {
    Bytes b = {0x81, 205, 0, 0};
    Put32(b, 0x11111111u);
    Put32(b, media);
    Put32(b, 0x00050000u);
    return Finish(b);
}

// An FCI entry of TMMBR/TMMBN: SSRC, exponent 6 bits, mantissa 17 bits, overhead 9 bits.
Bytes TmmbEntry(uint32_t ssrc, uint32_t exponent, uint32_t mantissa, uint32_t overhead = 40) {
    Bytes b;
    Put32(b, ssrc);
    Put32(b, (exponent << 26) | (mantissa << 9) | overhead);
    return b;
}

Bytes Feedback(uint8_t type, uint8_t fmt, const std::vector<Bytes>& entries) {
    Bytes b = {static_cast<uint8_t>(0x80 | fmt), type, 0, 0};
    Put32(b, 0x11111111u);
    Put32(b, 0);
    for (const Bytes& e : entries) b.insert(b.end(), e.begin(), e.end());
    return Finish(b);
}

Bytes Tmmbr(const std::vector<Bytes>& entries, uint8_t fmt = 3) { return Feedback(205, fmt, entries); }

Bytes Arq(uint32_t ssrc, bool ownForm, uint16_t len = 48) {
    Bytes b(std::max<size_t>(len, 44), 0x33);
    if (ownForm) {
        b[0] = 1, b[1] = 'A', b[2] = 'R', b[3] = 'Q';
    } else {
        b[0] = 0x80, b[1] = 207;
    }
    assignUWord16ToBuf(&b[4], len);
    assignUWord32ToBuf(&b[40], ssrc);
    b.resize(std::max<size_t>(len, 6));
    return b;
}

struct SplitResult {
    uint32_t ret;
    uint8_t count;
    std::vector<_RTCP_PACKET> packets;
    _RTCP_FBTMMBR_INFO info;
};

std::unique_ptr<SplitResult> Split(const Bytes& compound, uint32_t capacity = 20, bool zeph = false) {
    auto r = std::make_unique<SplitResult>();
    r->packets.assign(capacity == 0 ? 1 : capacity, _RTCP_PACKET{});
    r->count = 0xEE;  // left alone on failure
    r->info = {};
    Bytes exact = compound;  // exact size: reads past it show under ASan
    r->ret = zeph ? VIMO_ParseRtcpToSingleStreamForZeph(exact.data(), static_cast<uint32_t>(exact.size()),
                                                        r->packets.data(), &r->count, capacity, &r->info)
                  : VIMO_ParseRtcpToSingleStream(exact.data(), static_cast<uint32_t>(exact.size()), r->packets.data(),
                                                 &r->count, capacity);
    return r;
}

Bytes Data(const _RTCP_PACKET& p) { return Bytes(p.aucData, p.aucData + p.usLen); }

// The SR's 28 bytes with one report block, RC 1 and length 12.
Bytes SrWithOne(uint32_t sender, uint32_t report) {
    Bytes b = Sr(sender, {report});
    return b;
}

class RtcpSplit : public mmvtest::MmvTest {};

TEST_F(RtcpSplit, SrWithTwoReportsGivesOnePacketPerSsrc) {
    const auto r = Split(Cat({Sr(0x1000, {0xA1, 0xA2}), Sdes(0x1000), Bye(0x1000)}));
    ASSERT_EQ(r->ret, 0u);
    ASSERT_EQ(r->count, 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r->packets[i].uiSsrc, 0xA1u + i);
        EXPECT_EQ(Data(r->packets[i]), Cat({SrWithOne(0x1000, 0xA1 + i), Sdes(0x1000), Bye(0x1000)}));
        EXPECT_EQ(r->packets[i].aucData[0], 0x81);
        EXPECT_EQ(wirebytes::Reader(r->packets[i].aucData + 2, 2).be16(), 12);
    }
}

TEST_F(RtcpSplit, FeedbackMakesAPacketFromTheSenderPartOrJoinsItsStream) {
    // RR with RC 0, then a TMMBR for S (mantissa 1000, exponent 10: 1,024 kbit/s).
    const Bytes entry = TmmbEntry(0x5555, 10, 1000);
    auto r = Split(Cat({Rr(0x1000, {}), Sdes(0x1000), Bye(0x1000), Tmmbr({entry})}));
    ASSERT_EQ(r->ret, 0u);
    ASSERT_EQ(r->count, 1);
    EXPECT_EQ(r->packets[0].uiSsrc, 0x5555u);
    Bytes tmmbrBlock = Tmmbr({entry});
    EXPECT_EQ(Data(r->packets[0]), Cat({Rr(0x1000, {}), Sdes(0x1000), Bye(0x1000), tmmbrBlock}));
    EXPECT_EQ(r->packets[0].usLen, 8 + 16 + 8 + 20);

    // A TMMBR and a NACK for an SSRC with a report block join that packet; FIR of a new SSRC makes a new one.
    r = Split(Cat({Sr(0x1000, {0xA1, 0xA2}), Tmmbr({TmmbEntry(0xA2, 3, 125000)}), Nack(0xA2),
                   Feedback(206, 4, {TmmbEntry(0xB7, 0, 0)})}));
    ASSERT_EQ(r->count, 3);
    EXPECT_EQ(Data(r->packets[0]), SrWithOne(0x1000, 0xA1));
    EXPECT_EQ(Data(r->packets[1]), Cat({SrWithOne(0x1000, 0xA2), Tmmbr({TmmbEntry(0xA2, 3, 125000)}), Nack(0xA2)}));
    EXPECT_EQ(r->packets[2].uiSsrc, 0xB7u);
    EXPECT_EQ(Data(r->packets[2]), Cat({Sr(0x1000, {}), Feedback(206, 4, {TmmbEntry(0xB7, 0, 0)})}));
}

TEST_F(RtcpSplit, TmmbrRateDecoding) {
    const struct {
        uint32_t exponent, mantissa, kbit;
    } cases[] = {{10, 1000, 1024}, {3, 125000, 1000}, {0, 999, 0}, {0, 131071, 131}, {31, 1, 2147483}, {14, 131071, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exponent * 1000000 + c.mantissa);
        Bytes e = TmmbEntry(7, c.exponent, c.mantissa, 511);
        const uint64_t bps = static_cast<uint32_t>(uint64_t{c.mantissa} << c.exponent);
        EXPECT_EQ(VIMO_DecodeTmmbrRate(e.data()), bps / 1000);
        if (c.kbit != 0) {
            EXPECT_EQ(VIMO_DecodeTmmbrRate(e.data()), c.kbit);
        }
    }
}

TEST_F(RtcpSplit, CompoundsThatDeliverNothing) {
    EXPECT_EQ(Split(Tmmbr({TmmbEntry(1, 1, 1)}))->count, 0);  // no SR or RR
    EXPECT_EQ(Split(Cat({Sr(1, {}), Sdes(1)}))->count, 0);   // only the template
    EXPECT_EQ(Split({})->count, 0);
    // An SR whose length does not match RC: no report blocks; the NACK still makes its packet.
    Bytes bad = Sr(1, {0xA1, 0xA2});
    bad[0] = 0x83;
    const auto r = Split(Cat({bad, Nack(0xC3)}));
    ASSERT_EQ(r->count, 1);
    EXPECT_EQ(r->packets[0].uiSsrc, 0xC3u);
}

TEST_F(RtcpSplit, ParseStopsAtBadPacketsAndDeliversWhatCameBefore) {
    Bytes padZero = Nack(0xA1);
    padZero[0] |= 0x20;
    padZero.back() = 0;
    Bytes padBeyond = Nack(0xA1);
    padBeyond[0] |= 0x20;
    padBeyond.back() = 200;
    Bytes notArq = {1, 'A', 'R', 'X', 0, 48};
    Bytes longer = Nack(0xA1);
    longer[3] = 40;
    const struct {
        const char* name;
        Bytes bad;
        const char* log;
    } cases[] = {
        {"padding count 0", padZero, "vallidPktlen(16) beyond pktLen(16) !"},
        {"padding beyond the packet", padBeyond, "beyond pktLen(16) !"},
        {"first byte 1 without ARQ", notArq, "RFC Version error too !"},
        {"length beyond the compound", longer, "pktLen(164) beyond maxPktLen(32) !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mmvtest::ClearLines();
        const auto r = Split(Cat({Sr(1, {0xA1}), c.bad, Nack(0xA1)}));
        EXPECT_EQ(r->ret, 0u);
        ASSERT_EQ(r->count, 1);
        EXPECT_EQ(Data(r->packets[0]), SrWithOne(1, 0xA1));  // the NACK after the bad packet is not read
        EXPECT_TRUE(mmvtest::Logged(c.log));
    }
    // Version bits 0 end the parse silently.
    Bytes v0 = Nack(0xA1);
    v0[0] = 0x01;
    EXPECT_EQ(Split(Cat({Sr(1, {0xA1}), v0}))->count, 1);
}

TEST_F(RtcpSplit, ZeroLengthFailsTheSplit) {
    const auto r = Split(Cat({Sr(1, {0xA1}), Arq(9, true, 0)}));
    EXPECT_EQ(r->ret, 1u);
    EXPECT_EQ(r->count, 0xEE);
    EXPECT_TRUE(mmvtest::Logged("VIMO_ParseARQPacket RecvPacketLen : 0"));
}

TEST_F(RtcpSplit, ParserTable) {
    Bytes padded = Tmmbr({TmmbEntry(5, 1, 1)});  // 20 bytes + 4 padding
    padded.insert(padded.end(), {0, 0, 0, 4});
    padded[0] |= 0x20;
    padded = Finish(padded);
    Bytes truncatedFci = Tmmbr({});
    truncatedFci.insert(truncatedFci.end(), {0, 0, 0, 5});
    truncatedFci = Finish(truncatedFci);  // 12 + 4: not whole entries
    Bytes shortNack = {0x81, 205, 0, 1, 0, 0, 0, 1};                               // no media SSRC
    Bytes shortSr = {0x80, 200, 0, 1, 0, 0, 0, 1};                                 // no sender info
    Bytes shortArq = Arq(9, false, 40);                                            // no SSRC at 40..43
    Bytes rcMismatch = Rr(1, {2, 3});
    rcMismatch[0] = 0x81;
    Bytes pli = Feedback(206, 1, {});
    Bytes otherFb = Feedback(205, 15, {TmmbEntry(1, 1, 1)});
    std::vector<Bytes> tooMany;
    for (int i = 0; i < 31; ++i) tooMany.push_back(TmmbEntry(100 + i, 1, 1));
    std::vector<uint32_t> reports31;
    for (uint32_t i = 0; i < 31; ++i) reports31.push_back(200 + i);
    const struct {
        const char* name;
        Bytes packet;
        uint32_t ret;
        uint8_t blocks;
        uint8_t type;
    } cases[] = {
        {"padded TMMBR", padded, 0, 1, 205},
        {"FCI not whole entries", truncatedFci, 0, 0, 205},
        {"NACK without media SSRC", shortNack, 1, 0, 205},
        {"SR without sender info", shortSr, 1, 0, 200},
        {"ARQ without SSRC", shortArq, 1, 0, 207},
        {"ARQ, own form", Arq(9, true), 0, 1, 207},
        {"ARQ, type 207", Arq(9, false), 0, 1, 207},
        {"RC not matching the length", rcMismatch, 0, 1, 201},
        {"PLI", pli, 0, 0, 206},
        {"other RTPFB format", otherFb, 0, 0, 205},
        {"31 TMMBR entries", Tmmbr(tooMany), 0, 30, 205},
        {"31 report blocks", Sr(1, reports31), 0, 30, 200},
        {"SDES", Sdes(3), 0, 1, 202},
        {"header cut", Bytes{0x80, 200, 0}, 1, 0, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<_RTCP_BLOCK> blocks(30);
        Bytes p = c.packet;
        uint16_t len = 0;
        uint8_t count = 0;
        const uint32_t maxLen = static_cast<uint32_t>(p.size());
        uint32_t ret = 0;
        switch (c.type) {
            case 200: ret = VIMO_ParseSRPacket(p.data(), &len, blocks.data(), &count, 30, maxLen); break;
            case 201: ret = VIMO_ParseRRPacket(p.data(), &len, blocks.data(), &count, 30, maxLen); break;
            case 202: ret = VIMO_ParseSDESPacket(p.data(), &len, blocks.data(), &count, maxLen); break;
            case 205: ret = VIMO_ParseFBPacket(p.data(), &len, blocks.data(), &count, 30, maxLen); break;
            case 206: ret = VIMO_ParsePSFBPacket(p.data(), &len, blocks.data(), &count, 30, maxLen); break;
            default: ret = VIMO_ParseARQPacket(p.data(), &len, blocks.data(), &count, maxLen); break;
        }
        EXPECT_EQ(ret, c.ret);
        EXPECT_EQ(count, c.blocks);
        if (ret == 0) {
            EXPECT_EQ(len, p.size());
        }
        for (uint8_t i = 0; i < count; ++i) EXPECT_EQ(blocks[i].ucType, c.type);
    }
}

TEST_F(RtcpSplit, BlockContents) {
    std::vector<_RTCP_BLOCK> blocks(30);
    uint16_t len = 0;
    uint8_t count = 0;
    Bytes fb = Tmmbr({TmmbEntry(0xAB, 3, 125000), TmmbEntry(0xCD, 10, 1000)}, 4);
    ASSERT_EQ(VIMO_ParseFBPacket(fb.data(), &len, blocks.data(), &count, 30, 1500), 0u);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(blocks[1].uiSsrc, 0xCDu);
    EXPECT_EQ(blocks[1].ucFmt, 4);
    EXPECT_EQ(blocks[1].uiBitRate, 1024u);
    EXPECT_EQ(blocks[0].uiBitRate, 1000u);
    EXPECT_EQ(blocks[1].usLen, 20);
    EXPECT_EQ(Bytes(blocks[1].aucData, blocks[1].aucData + 20), Tmmbr({TmmbEntry(0xCD, 10, 1000)}, 4));
    Bytes rr = Rr(0x77, {0x99});
    count = 0;
    ASSERT_EQ(VIMO_ParseRRPacket(rr.data(), &len, blocks.data(), &count, 30, 1500), 0u);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(Bytes(blocks[0].aucData, blocks[0].aucData + blocks[0].usLen), Rr(0x77, {}));
    EXPECT_EQ(Bytes(blocks[1].aucData, blocks[1].aucData + blocks[1].usLen), rr);
    EXPECT_EQ(blocks[1].uiSsrc, 0x99u);
    Bytes arq = Arq(0xFEED, true, 52);
    count = 0;
    ASSERT_EQ(VIMO_ParseARQPacket(arq.data(), &len, blocks.data(), &count, 100), 0u);
    EXPECT_EQ(len, 52);
    EXPECT_EQ(blocks[0].uiSsrc, 0xFEEDu);
    EXPECT_EQ(blocks[0].usLen, 52);
}

TEST_F(RtcpSplit, LimitsAndCapacity) {
    std::vector<uint32_t> reports;
    for (uint32_t i = 0; i < 5; ++i) reports.push_back(0xA0 + i);
    EXPECT_EQ(Split(Sr(1, reports), 3)->count, 2);  // capacity - 1
    EXPECT_EQ(Split(Sr(1, reports), 1)->count, 0);
    EXPECT_EQ(Split(Sr(1, reports), 0)->count, 0);
    // New packets for feedback only while n + 1 stays within the capacity.
    EXPECT_EQ(Split(Cat({Sr(1, {0xA0}), Nack(0xB0), Nack(0xB1), Nack(0xB2)}), 3)->count, 2);
    // Two blocks of a new SSRC in one kind make two packets.
    const auto r = Split(Cat({Rr(1, {}), Nack(0xB0), Nack(0xB0)}));
    ASSERT_EQ(r->count, 2);
    EXPECT_EQ(r->packets[1].uiSsrc, 0xB0u);
    // Appends stop at 1,500 bytes: a large SDES fits the template once, not with the report block.
    Bytes bigSdes = {0x81, 202, 0, 0};
    bigSdes.resize(1480, 0);
    bigSdes = Finish(bigSdes);
    const auto big = Split(Cat({Rr(1, {0xA1}), bigSdes}));
    ASSERT_EQ(big->count, 1);
    EXPECT_EQ(big->packets[0].usLen, 32);
}

TEST_F(RtcpSplit, SeveralReportsAndByes) {
    // The last BYE is kept; a second SR adds its report blocks; the RR pass follows the SR pass.
    const auto r = Split(Cat({Sr(1, {0xA1}), Bye(0x51), Sr(2, {0xA2}), Bye(0x52), Rr(3, {0xA3})}));
    ASSERT_EQ(r->ret, 0u);
    ASSERT_EQ(r->count, 3);
    EXPECT_EQ(Data(r->packets[0]), Cat({SrWithOne(1, 0xA1), Bye(0x52)}));
    EXPECT_EQ(Data(r->packets[1]), Cat({SrWithOne(2, 0xA2), Bye(0x52)}));
    EXPECT_EQ(Data(r->packets[2]), Cat({Rr(3, {0xA3}), Bye(0x52)}));
}

TEST_F(RtcpSplit, ZephCollectsTmmbrAndTmmbn) {
    const auto r = Split(Cat({Sr(1, {0xA1}), Tmmbr({TmmbEntry(0xA1, 10, 1000), TmmbEntry(0xA2, 3, 125000),
                                                  TmmbEntry(0xA3, 0, 8000)}),
                              Nack(0xA1), Tmmbr({TmmbEntry(0xA1, 1, 1000)}, 4)}),
                         20, true);
    ASSERT_EQ(r->ret, 0u);
    ASSERT_EQ(r->count, 1);
    EXPECT_EQ(Data(r->packets[0]), Cat({SrWithOne(1, 0xA1), Nack(0xA1)}));
    EXPECT_EQ(r->info.ucTmmbrNum, 3);
    EXPECT_EQ(r->info.ucTmmbnNum, 1);
    EXPECT_EQ(r->info.astTmmbr[0].uiSsrc, 0xA1u);
    EXPECT_EQ(r->info.astTmmbr[0].uiBitRate, 1024u);
    EXPECT_EQ(r->info.astTmmbr[1].uiBitRate, 1000u);
    EXPECT_EQ(r->info.astTmmbr[2].uiBitRate, 8u);
    EXPECT_EQ(r->info.astTmmbn[0].uiBitRate, 2u);
    // 26 entries: 25 in the summary.
    std::vector<Bytes> entries;
    for (int i = 0; i < 26; ++i) entries.push_back(TmmbEntry(100 + i, 0, 1000));
    const auto many = Split(Cat({Rr(1, {}), Tmmbr(entries)}), 20, true);
    EXPECT_EQ(many->info.ucTmmbrNum, 25);
    EXPECT_EQ(many->info.astTmmbr[24].uiSsrc, 124u);
    EXPECT_EQ(many->info.ucTmmbnNum, 0);
    EXPECT_EQ(many->count, 0);
}

}  // namespace
