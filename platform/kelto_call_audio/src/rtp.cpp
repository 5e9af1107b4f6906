/*
 * Parses and builds the packets of an audio channel with bounds-tracking readers and writers from
 * wirebytes. ParseRtp walks the variable parts of a header from the front and the padding from the
 * back, and what remains between them is the payload. ParseRtcp splits a compound into packets by
 * their length fields and gathers the results in one RtcpInfo. The RTCP writers append to the
 * caller's vector, so a report followed by a BYE forms one compound.
 */
#include "rtp.h"

#include <string.h>

#include "wirebytes/wire_bytes.h"

namespace callaudio {

RtpParse ParseRtp(const uint8_t* data, size_t length, RtpHeader* header) {
    if (data == nullptr || length < 12) return RtpParse::kShort;
    wirebytes::Reader r(data, length);
    const uint8_t first = r.u8();
    if ((first >> 6) != 2) return RtpParse::kVersion;
    const bool padding = (first & 0x20) != 0;
    const bool extension = (first & 0x10) != 0;
    const uint8_t second = r.u8();
    const uint16_t sequence = r.be16();
    const uint32_t timestamp = r.be32();
    const uint32_t ssrc = r.be32();
    // The low four bits count 4-byte entries: a first byte of 0x82 skips 8 bytes, which puts the
    // payload at offset 20.
    if (!r.skip(4 * size_t{first & 0x0Fu})) return RtpParse::kBadLength;  // the CSRC list
    if (extension) {
        r.skip(2);
        const size_t words = r.be16();
        if (!r.skip(4 * words)) return RtpParse::kBadLength;
    }
    const size_t offset = r.offset();
    size_t end = length;
    if (padding) {
        // The last byte gives the padding length, itself included, so 0 is invalid, and more than
        // what is left would make the payload length wrap. With 172 bytes, offset 12 and a pad of
        // 4, the payload is 156 bytes.
        const size_t pad = data[length - 1];
        if (pad == 0 || pad > r.left()) return RtpParse::kBadLength;
        end -= pad;
    }
    // The header is filled only after every check, so a rejected packet leaves the caller's struct
    // unchanged.
    header->marker = (second & 0x80) != 0;
    header->payloadType = second & 0x7F;
    header->sequence = sequence;
    header->timestamp = timestamp;
    header->ssrc = ssrc;
    header->payloadOffset = offset;
    header->payloadLength = end - offset;
    return RtpParse::kOk;
}

size_t WriteRtpHeader(uint8_t* out, uint8_t payloadType, bool marker, uint16_t sequence, uint32_t timestamp,
                      uint32_t ssrc) {
    wirebytes::Writer w(out, 12);
    // Version 2 with padding, extension and CSRC count all zero. The caller must provide 12 bytes
    // at out.
    w.u8(0x80);
    w.u8(static_cast<uint8_t>((marker ? 0x80 : 0) | (payloadType & 0x7F)));
    w.be16(sequence);
    w.be32(timestamp);
    w.be32(ssrc);
    return w.offset();
}

bool ParseRtcp(const uint8_t* data, size_t length, RtcpInfo* info) {
    if (data == nullptr || length < 8) return false;
    *info = RtcpInfo{};
    wirebytes::Reader compound(data, length);
    bool first = true;
    while (compound.left() > 0) {
        // A copy reads the header ahead, so compound still stands at the packet's start when sub
        // takes the whole packet.
        wirebytes::Reader head = compound;
        const uint8_t b0 = head.u8();
        const uint8_t type = head.u8();
        // The field holds the length in words minus one: 12 means 52 bytes, a sender report with
        // one block. The result is at least 4, so the loop always advances.
        const size_t size = (size_t{head.be16()} + 1) * 4;
        if (!head.ok() || (b0 >> 6) != 2) return false;
        const size_t count = b0 & 0x1F;
        const bool last = size == compound.left();
        wirebytes::Reader p = compound.sub(size);
        if (!p.ok()) return false;
        // Padding belongs to the last packet of a compound only.
        if ((b0 & 0x20) != 0 && !last) return false;
        if (first && type != 200 && type != 201) return false;
        first = false;
        if (type == 200 || type == 201) {
            const size_t headBytes = type == 200 ? 28 : 8;
            // Checked once for all blocks, before any is read. Extra bytes after the blocks are
            // accepted.
            if (size < headBytes + 24 * count) return false;
            p.skip(4);
            info->senderSsrc = p.be32();
            if (type == 200) {
                info->hasSenderReport = true;
                const uint32_t ntpHigh = p.be32();
                const uint32_t ntpLow = p.be32();
                // High 0x11223344 and low 0x55667788 give 0x33445566, the form in which a report
                // block's lastSr refers back to this report.
                info->ntpMiddle = (ntpHigh << 16) | (ntpLow >> 16);
                p.skip(4);  // RTP timestamp
                info->packetCount = p.be32();
                info->octetCount = p.be32();
            }
            for (size_t i = 0; i < count; ++i) {
                RtcpReportBlock block;
                block.ssrc = p.be32();
                block.fractionLost = p.u8();
                const uint32_t lost = p.be24();
                // The count is a signed 24-bit number, negative when duplicates outnumber losses:
                // 0xFFFFFE is extended to 0xFFFFFFFE, which is -2.
                block.cumulativeLost = (lost & 0x800000) ? static_cast<int32_t>(lost | 0xFF000000u)
                                                         : static_cast<int32_t>(lost);
                block.highestSequence = p.be32();
                block.jitter = p.be32();
                block.lastSr = p.be32();
                block.delaySinceLastSr = p.be32();
                info->blocks.push_back(block);
            }
        } else if (type == 203) {
            info->bye = true;
        }
    }
    return true;
}

void WriteRtcpReport(std::vector<uint8_t>& out, uint32_t ssrc, const RtcpSenderPart* sender,
                     const RtcpReportBlock* block, const char* cname) {
    // Counts the words after the first: the SSRC plus five words of sender data, and six for a
    // block, so both together give 12.
    const size_t words = (sender != nullptr ? 6 : 1) + (block != nullptr ? 6 : 0);
    wirebytes::Writer w(out);
    w.u8(static_cast<uint8_t>(0x80 | (block != nullptr ? 1 : 0)));
    w.u8(sender != nullptr ? 200 : 201);
    w.be16(static_cast<uint16_t>(words));
    w.be32(ssrc);
    if (sender != nullptr) {
        w.be64(sender->ntp);
        w.be32(sender->rtpTimestamp);
        w.be32(sender->packetCount);
        w.be32(sender->octetCount);
    }
    if (block != nullptr) {
        w.be32(block->ssrc);
        w.u8(block->fractionLost);
        w.be24(static_cast<uint32_t>(block->cumulativeLost) & 0xFFFFFF);
        w.be32(block->highestSequence);
        w.be32(block->jitter);
        w.be32(block->lastSr);
        w.be32(block->delaySinceLastSr);
    }
    // SDES: one chunk with the CNAME item, ended by a zero item and padded to a word.
    const size_t nameLen = cname != nullptr ? strnlen(cname, 255) : 0;
    size_t chunk = 4 + 2 + nameLen + 1;
    // A 10-byte name needs 17 bytes and is rounded up to 20, leaving 4 zeros; a 9-byte name fills
    // 16 exactly with its one ending zero.
    chunk = (chunk + 3) & ~size_t{3};
    w.u8(0x81);
    w.u8(202);
    w.be16(static_cast<uint16_t>(chunk / 4));
    w.be32(ssrc);
    w.u8(1);
    w.u8(static_cast<uint8_t>(nameLen));
    w.bytes(cname, nameLen);
    w.zeros(chunk - 6 - nameLen);
}

// Meant to follow a report in the same vector: ParseRtcp refuses a compound that starts with a
// BYE.
void WriteRtcpBye(std::vector<uint8_t>& out, uint32_t ssrc) {
    wirebytes::Writer w(out);
    w.u8(0x81);
    w.u8(203);
    w.be16(1);
    w.be32(ssrc);
}

} // namespace callaudio
