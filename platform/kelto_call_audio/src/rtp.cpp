#include "rtp.h"

#include <string.h>

namespace callaudio {

namespace {

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Read32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    Put32(b, v);
    out.insert(out.end(), b, b + 4);
}

} // namespace

RtpParse ParseRtp(const uint8_t* data, size_t length, RtpHeader* header) {
    if (data == nullptr || length < 12) return RtpParse::kShort;
    if ((data[0] >> 6) != 2) return RtpParse::kVersion;
    const bool padding = (data[0] & 0x20) != 0;
    const bool extension = (data[0] & 0x10) != 0;
    const size_t csrcCount = data[0] & 0x0F;
    size_t offset = 12 + 4 * csrcCount;
    if (offset > length) return RtpParse::kBadLength;
    if (extension) {
        if (offset + 4 > length) return RtpParse::kBadLength;
        const size_t words = Read16(data + offset + 2);
        offset += 4 + 4 * words;
        if (offset > length) return RtpParse::kBadLength;
    }
    size_t end = length;
    if (padding) {
        const size_t pad = data[length - 1];
        if (pad == 0 || offset + pad > length) return RtpParse::kBadLength;
        end -= pad;
    }
    header->marker = (data[1] & 0x80) != 0;
    header->payloadType = data[1] & 0x7F;
    header->sequence = Read16(data + 2);
    header->timestamp = Read32(data + 4);
    header->ssrc = Read32(data + 8);
    header->payloadOffset = offset;
    header->payloadLength = end - offset;
    return RtpParse::kOk;
}

size_t WriteRtpHeader(uint8_t* out, uint8_t payloadType, bool marker, uint16_t sequence, uint32_t timestamp,
                      uint32_t ssrc) {
    out[0] = 0x80;
    out[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | (payloadType & 0x7F));
    Put16(out + 2, sequence);
    Put32(out + 4, timestamp);
    Put32(out + 8, ssrc);
    return 12;
}

bool ParseRtcp(const uint8_t* data, size_t length, RtcpInfo* info) {
    if (data == nullptr || length < 8) return false;
    *info = RtcpInfo{};
    size_t offset = 0;
    bool first = true;
    while (offset < length) {
        if (length - offset < 4) return false;
        const uint8_t* p = data + offset;
        if ((p[0] >> 6) != 2) return false;
        const size_t count = p[0] & 0x1F;
        const uint8_t type = p[1];
        const size_t size = (size_t{Read16(p + 2)} + 1) * 4;
        if (size > length - offset) return false;
        // Padding belongs to the last packet of a compound only.
        if ((p[0] & 0x20) != 0 && offset + size != length) return false;
        if (first && type != 200 && type != 201) return false;
        first = false;
        if (type == 200 || type == 201) {
            const size_t head = type == 200 ? 28 : 8;
            if (size < head + 24 * count) return false;
            info->senderSsrc = Read32(p + 4);
            if (type == 200) {
                info->hasSenderReport = true;
                info->ntpMiddle = (Read32(p + 8) << 16) | (Read32(p + 12) >> 16);
                info->packetCount = Read32(p + 20);
                info->octetCount = Read32(p + 24);
            }
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* b = p + head + 24 * i;
                RtcpReportBlock block;
                block.ssrc = Read32(b);
                block.fractionLost = b[4];
                uint32_t lost = (uint32_t{b[5]} << 16) | (uint32_t{b[6]} << 8) | b[7];
                block.cumulativeLost = (lost & 0x800000) ? static_cast<int32_t>(lost | 0xFF000000u)
                                                         : static_cast<int32_t>(lost);
                block.highestSequence = Read32(b + 8);
                block.jitter = Read32(b + 12);
                block.lastSr = Read32(b + 16);
                block.delaySinceLastSr = Read32(b + 20);
                info->blocks.push_back(block);
            }
        } else if (type == 203) {
            info->bye = true;
        }
        offset += size;
    }
    return true;
}

void WriteRtcpReport(std::vector<uint8_t>& out, uint32_t ssrc, const RtcpSenderPart* sender,
                     const RtcpReportBlock* block, const char* cname) {
    const size_t words = (sender != nullptr ? 6 : 1) + (block != nullptr ? 6 : 0);
    out.push_back(static_cast<uint8_t>(0x80 | (block != nullptr ? 1 : 0)));
    out.push_back(sender != nullptr ? 200 : 201);
    out.push_back(static_cast<uint8_t>(words >> 8));
    out.push_back(static_cast<uint8_t>(words));
    Append32(out, ssrc);
    if (sender != nullptr) {
        Append32(out, static_cast<uint32_t>(sender->ntp >> 32));
        Append32(out, static_cast<uint32_t>(sender->ntp));
        Append32(out, sender->rtpTimestamp);
        Append32(out, sender->packetCount);
        Append32(out, sender->octetCount);
    }
    if (block != nullptr) {
        Append32(out, block->ssrc);
        const uint32_t lost = static_cast<uint32_t>(block->cumulativeLost) & 0xFFFFFF;
        Append32(out, (uint32_t{block->fractionLost} << 24) | lost);
        Append32(out, block->highestSequence);
        Append32(out, block->jitter);
        Append32(out, block->lastSr);
        Append32(out, block->delaySinceLastSr);
    }
    // SDES: one chunk with the CNAME item, ended by a zero item and padded to a word.
    const size_t nameLen = cname != nullptr ? strnlen(cname, 255) : 0;
    size_t chunk = 4 + 2 + nameLen + 1;
    chunk = (chunk + 3) & ~size_t{3};
    const size_t sdesWords = chunk / 4;
    out.push_back(0x81);
    out.push_back(202);
    out.push_back(static_cast<uint8_t>(sdesWords >> 8));
    out.push_back(static_cast<uint8_t>(sdesWords));
    const size_t chunkStart = out.size();
    Append32(out, ssrc);
    out.push_back(1);
    out.push_back(static_cast<uint8_t>(nameLen));
    if (nameLen > 0) out.insert(out.end(), cname, cname + nameLen);
    while (out.size() - chunkStart < chunk) out.push_back(0);
}

void WriteRtcpBye(std::vector<uint8_t>& out, uint32_t ssrc) {
    out.push_back(0x81);
    out.push_back(203);
    out.push_back(0);
    out.push_back(1);
    Append32(out, ssrc);
}

} // namespace callaudio
