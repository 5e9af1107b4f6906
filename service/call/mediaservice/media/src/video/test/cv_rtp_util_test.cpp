// Byte order helpers and the header-extension stamping of outgoing SVC packets: the walk, the counters shared by
// the process, and packets that must stay untouched (no extension, another profile, short or missing elements).
#include <gtest/gtest.h>

#include <vector>

#include "cv_rtp_util.h"
#include "wirebytes/wire_bytes.h"

namespace {

TEST(CvRtpUtil, ByteOrder) {
    uint8_t buffer[6] = {0, 0, 0, 0, 0, 0xEE};
    assignUWord32ToBuf(buffer, 0xDEADBEEFu);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6), (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF, 0, 0xEE}));
    assignUWord16ToBuf(buffer, 0x0102);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6), (std::vector<uint8_t>{1, 2, 0xBE, 0xEF, 0, 0xEE}));
    EXPECT_EQ(wirebytes::Reader(buffer, 4).be32(), 0x0102BEEFu);
    EXPECT_EQ(wirebytes::Reader(buffer + 2, 2).be16(), 0xBEEF);
}

TEST(CvRtpUtil, RandomValuesVary) {
    // 16 draws all equal would mean the generator is not used (or fails).
    const uint16_t first = getRandom();
    bool varied = false;
    for (int i = 0; i < 16 && !varied; ++i) varied = getRandom() != first;
    EXPECT_TRUE(varied);
}

// An RTP packet with `csrcs` CSRCs and a one-byte header extension made of `elements` (padded to whole words).
std::vector<uint8_t> Packet(uint8_t csrcs, const std::vector<uint8_t>& elements, uint32_t payload = 20,
                            bool extensionBit = true) {
    std::vector<uint8_t> packet(12 + 4u * csrcs, 0);
    packet[0] = static_cast<uint8_t>(0x80 | (extensionBit ? 0x10 : 0) | csrcs);
    packet[1] = 96;
    std::vector<uint8_t> body = elements;
    while (body.size() % 4 != 0) body.push_back(0);
    packet.insert(packet.end(), {0xBE, 0xDE, static_cast<uint8_t>(body.size() / 4 >> 8),
                                 static_cast<uint8_t>(body.size() / 4)});
    packet.insert(packet.end(), body.begin(), body.end());
    packet.insert(packet.end(), payload, 0x55);
    return packet;
}

// Elements: id 1 with L = 1 (3 bytes), then id 3 with L = 10 (12 bytes).
std::vector<uint8_t> TwoElements() {
    std::vector<uint8_t> elements = {0x11, 0xA0, 0xA1, 0x3A};
    for (uint8_t i = 0; i < 11; ++i) elements.push_back(static_cast<uint8_t>(0xC0 + i));
    return elements;
}

// Stamps a packet with id 3 and returns {sequence, total} as found in it.
std::pair<uint16_t, uint32_t> Stamp(std::vector<uint8_t>& packet, uint32_t stampedOffset) {
    VIMO_ProcessRtpHeader(packet.data(), static_cast<uint32_t>(packet.size()), 3);
    return {wirebytes::Reader(&packet[stampedOffset + 2], 2).be16(), wirebytes::Reader(&packet[stampedOffset + 8], 4).be32()};
}

TEST(CvRtpUtil, StampsTheChosenElementWithRunningCounters) {
    for (uint8_t csrcs : {0, 2}) {
        SCOPED_TRACE(static_cast<int>(csrcs));
        std::vector<uint8_t> first = Packet(csrcs, TwoElements(), 1000 - 32 - 4u * csrcs);
        ASSERT_EQ(first.size(), 1000u);
        const uint32_t stamped = 16 + 4u * csrcs + 3;  // the walk skips the 3-byte element
        std::vector<uint8_t> expected = first;
        const auto [seq, total] = Stamp(first, stamped);
        expected[stamped + 1] |= 0x01;
        assignUWord16ToBuf(&expected[stamped + 2], seq);
        assignUWord32ToBuf(&expected[stamped + 8], total);
        EXPECT_EQ(first, expected);  // only the flag bit, the sequence number and the total changed
        EXPECT_EQ(first[stamped + 1], 0xC1);

        std::vector<uint8_t> second = Packet(csrcs, TwoElements(), 500 - 32 - 4u * csrcs);
        const auto [seq2, total2] = Stamp(second, stamped);
        EXPECT_EQ(seq2, static_cast<uint16_t>(seq + 1));
        EXPECT_EQ(total2, total + 500);
    }
}

TEST(CvRtpUtil, UnstampedPacketsStayAndCountersDoNotMove) {
    std::vector<uint8_t> probe = Packet(0, TwoElements());
    const auto [seq, total] = Stamp(probe, 19);

    std::vector<uint8_t> shortElement = {0x11, 0xA0, 0xA1, 0x39};  // id 3 with L = 9: 10 data bytes only
    for (uint8_t i = 0; i < 10; ++i) shortElement.push_back(0xC0);
    std::vector<uint8_t> otherProfile = Packet(0, TwoElements());
    otherProfile[13] = 0xDF;
    std::vector<uint8_t> zeroLength = Packet(0, TwoElements());
    zeroLength[14] = zeroLength[15] = 0;
    std::vector<uint8_t> cut = Packet(0, TwoElements(), 0);  // element ends one byte after the packet
    cut.resize(cut.size() - 2);
    std::vector<uint8_t> longerThanPacket = Packet(0, {0x11, 0xA0, 0xA1}, 0);  // extension claims 255 words
    longerThanPacket[15] = 0xFF;
    std::vector<uint8_t> header = Packet(0, {}, 0);
    header.resize(13);
    const struct {
        const char* name;
        std::vector<uint8_t> packet;
    } cases[] = {
        {"no X bit", Packet(0, TwoElements(), 20, false)},
        {"profile not 0xBEDE", otherProfile},
        {"extension length 0", zeroLength},
        {"no element with the id", Packet(0, {0x11, 0xA0, 0xA1, 0x2A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
        {"id 3 with L below 10", Packet(0, shortElement)},
        {"element cut by the packet's end", cut},
        {"extension longer than the packet", longerThanPacket},
        {"only a fixed header", header},
        {"padding only", Packet(0, {0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> packet = c.packet;  // exact size: any read past it shows under ASan
        VIMO_ProcessRtpHeader(packet.data(), static_cast<uint32_t>(packet.size()), 3);
        EXPECT_EQ(packet, c.packet);
    }
    VIMO_ProcessRtpHeader(nullptr, 100, 3);

    std::vector<uint8_t> next = Packet(0, TwoElements());
    const uint32_t length = static_cast<uint32_t>(next.size());
    const auto [seq2, total2] = Stamp(next, 19);
    EXPECT_EQ(seq2, static_cast<uint16_t>(seq + 1));
    EXPECT_EQ(total2, total + length);
}

}  // namespace
