// RTCP parsers and the per-SSRC split of received compounds. Every field is read only after the packet's length
// (and the type's fixed part) is known to hold it, and every copy is bounded by the 1,500-byte blocks.
#include <string.h>

#include <memory>

#include "cv_rtcp.h"
#include "cv_rtp_util.h"
#include "media_log.h"
#include "wirebytes/wire_bytes.h"

#define CV_LOG_ERR(...) MEDIA_LOG(MEDIA_LOG_VIDEO, MediaLogLevel::Error, __VA_ARGS__)
#define CV_TRACE_ERR(...) MEDIA_LOG(MEDIA_LOG_VIDEO_TRACE, MediaLogLevel::Error, __VA_ARGS__)
#define CV_TRACE_INFO(...) MEDIA_LOG(MEDIA_LOG_VIDEO_TRACE, MediaLogLevel::Info, __VA_ARGS__)

namespace {

enum : uint8_t { kSR = 200, kRR = 201, kSDES = 202, kBYE = 203, kAPP = 204, kRTPFB = 205, kPSFB = 206, kARQ = 207 };
enum : uint8_t { kFmtNack = 1, kFmtTmmbr = 3, kFmtTmmbn = 4, kFmtFir = 4 };
constexpr uint32_t kSenderPart = 28;
constexpr uint32_t kReceiverPart = 8;
constexpr uint32_t kReportBlock = 24;
constexpr uint32_t kFeedbackHead = 12;
constexpr uint32_t kFciEntry = 8;
constexpr uint32_t kArqMinLen = 44;

// The RTCP length in bytes, (words + 1) * 4 as a 16-bit value; 1 when it exceeds maxLen.
uint32_t HeaderLength(const uint8_t* packet, uint16_t* len, uint32_t maxLen) {
    if (maxLen < 4) {
        CV_TRACE_ERR("pktLen(%u) beyond maxPktLen(%u) !", 4u, maxLen);
        return 1;
    }
    wirebytes::Reader head(packet, maxLen);
    head.skip(2);
    const uint16_t pktLen = static_cast<uint16_t>((head.be16() + 1u) * 4u);
    if (pktLen > maxLen) {
        CV_TRACE_ERR("pktLen(%u) beyond maxPktLen(%u) !", static_cast<uint32_t>(pktLen), maxLen);
        return 1;
    }
    *len = pktLen;
    return 0;
}

// The length without padding; 1 when the padding count is 0 or beyond the packet.
uint32_t ValidLength(const uint8_t* packet, uint16_t pktLen, uint32_t* valid) {
    *valid = pktLen;
    if ((packet[0] & 0x20) == 0) return 0;
    const uint8_t pad = pktLen > 0 ? packet[pktLen - 1] : 0;
    if (pad == 0 || pad > pktLen) {
        CV_TRACE_ERR("vallidPktlen(%u) beyond pktLen(%u) !", static_cast<uint32_t>(pktLen - pad),
                     static_cast<uint32_t>(pktLen));
        return 1;
    }
    *valid = pktLen - pad;
    return 0;
}

// Header length, padding and the type's fixed part in one.
uint32_t CheckedLength(const uint8_t* packet, uint16_t* len, uint32_t maxLen, uint32_t minLen, uint32_t* valid) {
    uint16_t pktLen = 0;
    if (HeaderLength(packet, &pktLen, maxLen) != 0 || ValidLength(packet, pktLen, valid) != 0) return 1;
    if (*valid < minLen) {
        CV_TRACE_ERR("vallidPktlen(%u) below the fixed part(%u) !", *valid, minLen);
        return 1;
    }
    *len = pktLen;
    return 0;
}

void SetBlock(_RTCP_BLOCK* block, uint8_t type, uint8_t fmt, uint32_t ssrc, const uint8_t* head, uint32_t headLen,
              const uint8_t* tail, uint32_t tailLen) {
    block->ucType = type;
    block->ucFmt = fmt;
    block->uiSsrc = ssrc;
    block->uiBitRate = 0;
    block->usLen = static_cast<uint16_t>(headLen + tailLen);
    memcpy(block->aucData, head, headLen);
    if (tailLen > 0) memcpy(block->aucData + headLen, tail, tailLen);
}

// SR and RR: the sender (receiver) part as block 0, then one block per report block.
uint32_t ParseReport(uint8_t type, uint32_t part, const uint8_t* packet, uint16_t* len, _RTCP_BLOCK* blocks,
                     uint8_t* count, uint8_t maxBlocks, uint32_t maxLen) {
    uint32_t valid = 0;
    if (CheckedLength(packet, len, maxLen, part, &valid) != 0) return 1;
    if (maxBlocks == 0) return 0;
    SetBlock(&blocks[0], type, 0, 0, packet, part, nullptr, 0);
    blocks[0].aucData[0] = 0x80;
    assignUWord16ToBuf(blocks[0].aucData + 2, static_cast<uint16_t>(part / 4 - 1));
    *count = 1;
    const uint32_t reports = packet[0] & 0x1F;
    if (reports == 0 || valid != part + kReportBlock * reports) return 0;
    for (uint32_t i = 0; i < reports && *count < maxBlocks; ++i) {
        const uint8_t* report = packet + part + kReportBlock * i;
        _RTCP_BLOCK* block = &blocks[*count];
        SetBlock(block, type, 0, wirebytes::Reader(report, kReportBlock).be32(), packet, part, report, kReportBlock);
        block->aucData[0] = 0x81;
        assignUWord16ToBuf(block->aucData + 2, static_cast<uint16_t>((part + kReportBlock) / 4 - 1));
        ++*count;
    }
    return 0;
}

// One block per 8-byte FCI entry (TMMBR, TMMBN, FIR): the 12-byte head with length 4, then the entry.
void FciBlocks(uint8_t type, uint8_t fmt, const uint8_t* packet, uint32_t valid, _RTCP_BLOCK* blocks, uint8_t* count,
               uint8_t maxBlocks) {
    if ((valid - kFeedbackHead) % kFciEntry != 0) return;
    for (uint32_t at = kFeedbackHead; at < valid && *count < maxBlocks; at += kFciEntry) {
        _RTCP_BLOCK* block = &blocks[*count];
        SetBlock(block, type, fmt, wirebytes::Reader(packet + at, kFciEntry).be32(), packet, kFeedbackHead, packet + at,
                 kFciEntry);
        assignUWord16ToBuf(block->aucData + 2, 4);
        if (type == kRTPFB) block->uiBitRate = VIMO_DecodeTmmbrRate(packet + at);
        if (type != kRTPFB) block->ucFmt = 0;
        ++*count;
    }
}

// Work area of one split: large, so one per thread, kept between compounds (never on the stack).
struct WorkArea {
    _RTCP_BLOCK sr[kRtcpMaxBlocksPerKind];
    _RTCP_BLOCK rr[kRtcpMaxBlocksPerKind];
    _RTCP_BLOCK fb[kRtcpMaxBlocksPerKind];
    _RTCP_BLOCK psfb[kRtcpMaxBlocksPerKind];
    _RTCP_BLOCK arq[kRtcpMaxBlocksPerKind];
    _RTCP_BLOCK tmmb[kRtcpMaxBlocksPerKind];  // Zeph mode
    _RTCP_BLOCK temp[kRtcpMaxBlocksPerKind];
    _RTCP_BLOCK sdes;
    _RTCP_BLOCK bye;
    uint8_t srNum, rrNum, fbNum, psfbNum, arqNum, tmmbNum;
    _RTCP_PACKET work[kRtcpMaxWorkPackets];
};

WorkArea& ThreadWorkArea() {
    thread_local std::unique_ptr<WorkArea> area;
    if (!area) area = std::make_unique<WorkArea>();
    area->srNum = area->rrNum = area->fbNum = area->psfbNum = area->arqNum = area->tmmbNum = 0;
    area->sdes.usLen = 0;
    area->bye.usLen = 0;
    return *area;
}

// Appends `block` to a kind's list while the list holds fewer than 30.
void Append(_RTCP_BLOCK* list, uint8_t* num, const _RTCP_BLOCK& block) {
    if (*num >= kRtcpMaxBlocksPerKind) return;
    list[*num] = block;
    ++*num;
}

// A report packet after the first of its kind adds its report blocks; the first one's sender part stays the
// template.
uint32_t ParseReportInto(bool sr, const uint8_t* packet, uint16_t* len, uint32_t maxLen, WorkArea& w) {
    _RTCP_BLOCK* list = sr ? w.sr : w.rr;
    uint8_t* num = sr ? &w.srNum : &w.rrNum;
    uint8_t got = 0;
    const uint32_t ret = sr ? VIMO_ParseSRPacket(packet, len, w.temp, &got, kRtcpMaxBlocksPerKind, maxLen)
                            : VIMO_ParseRRPacket(packet, len, w.temp, &got, kRtcpMaxBlocksPerKind, maxLen);
    if (ret != 0) return ret;
    for (uint8_t i = (*num == 0 ? 0 : 1); i < got; ++i) Append(list, num, w.temp[i]);
    return 0;
}

bool AppendBytes(_RTCP_PACKET& packet, const uint8_t* data, uint32_t len) {
    if (len == 0 || packet.usLen + len > kRtcpMaxPacketBytes) return false;
    memcpy(packet.aucData + packet.usLen, data, len);
    packet.usLen = static_cast<uint16_t>(packet.usLen + len);
    return true;
}

// Feedback of one kind: to the last report packet of its SSRC, or to a new packet made from the template.
void DistributeKind(WorkArea& w, uint32_t* n, uint32_t capacity, const _RTCP_BLOCK* blocks, uint8_t num) {
    uint32_t match[kRtcpMaxBlocksPerKind];
    const uint32_t known = *n;
    for (uint8_t b = 0; b < num; ++b) {
        match[b] = 0;
        for (uint32_t p = 1; p < known; ++p)
            if (w.work[p].uiSsrc == blocks[b].uiSsrc) match[b] = p;
    }
    for (uint8_t b = 0; b < num; ++b) {
        const _RTCP_BLOCK& block = blocks[b];
        if (match[b] != 0) {
            AppendBytes(w.work[match[b]], block.aucData, block.usLen);
            continue;
        }
        if (*n + 1 > capacity || *n >= kRtcpMaxWorkPackets || w.work[0].usLen + block.usLen > kRtcpMaxPacketBytes)
            continue;
        _RTCP_PACKET& made = w.work[*n];
        made = w.work[0];
        made.uiSsrc = block.uiSsrc;
        AppendBytes(made, block.aucData, block.usLen);
        ++*n;
    }
}

// One pass over the SR (or RR) blocks; delivers after the packets already in out.
void BuildPass(WorkArea& w, const _RTCP_BLOCK* reports, uint8_t num, _RTCP_PACKET* out, uint32_t* delivered,
               uint32_t capacity) {
    uint32_t n = 0;
    for (; n < num; ++n) {
        w.work[n].uiSsrc = reports[n].uiSsrc;
        w.work[n].usLen = reports[n].usLen;
        memcpy(w.work[n].aucData, reports[n].aucData, reports[n].usLen);
    }
    for (uint32_t p = 0; p < n; ++p) {
        AppendBytes(w.work[p], w.sdes.aucData, w.sdes.usLen);
        AppendBytes(w.work[p], w.bye.aucData, w.bye.usLen);
    }
    DistributeKind(w, &n, capacity, w.fb, w.fbNum);
    DistributeKind(w, &n, capacity, w.psfb, w.psfbNum);
    DistributeKind(w, &n, capacity, w.arq, w.arqNum);
    for (uint32_t p = 1; p < n && *delivered + 1 < capacity; ++p) {
        _RTCP_PACKET& slot = out[*delivered];
        slot.uiSsrc = w.work[p].uiSsrc;
        slot.usLen = w.work[p].usLen;
        memcpy(slot.aucData, w.work[p].aucData, w.work[p].usLen);
        ++*delivered;
    }
}

uint32_t Split(const uint8_t* compound, uint32_t length, _RTCP_PACKET* out, uint8_t* count, uint32_t capacity,
               _RTCP_FBTMMBR_INFO* info) {
    if ((compound == nullptr && length != 0) || out == nullptr || count == nullptr) return 1;
    WorkArea& w = ThreadWorkArea();
    uint32_t at = 0;
    while (at < length) {
        const uint8_t* packet = compound + at;
        const uint32_t left = length - at;
        uint16_t pktLen = 0;
        uint32_t ret = 0;
        if ((packet[0] & 0x80) != 0) {
            if (left < 2) break;
            uint8_t got = 0;
            switch (packet[1]) {
                case kSR:
                case kRR:
                    ret = ParseReportInto(packet[1] == kSR, packet, &pktLen, left, w);
                    break;
                case kSDES:
                    ret = VIMO_ParseSDESPacket(packet, &pktLen, &w.sdes, &got, left);
                    break;
                case kBYE:
                    // Only the last BYE is kept: the block holds one packet's bytes and their length.
                    ret = VIMO_ParseBYEPacket(packet, &pktLen, left);
                    if (ret == 0 && pktLen <= kRtcpMaxPacketBytes) {
                        SetBlock(&w.bye, kBYE, 0, 0, packet, pktLen, nullptr, 0);
                    }
                    break;
                case kRTPFB:
                    ret = VIMO_ParseFBPacket(packet, &pktLen, w.temp, &got, kRtcpMaxBlocksPerKind, left);
                    for (uint8_t i = 0; ret == 0 && i < got; ++i) {
                        const bool tmmb = w.temp[i].ucFmt == kFmtTmmbr || w.temp[i].ucFmt == kFmtTmmbn;
                        if (info != nullptr && tmmb) {
                            Append(w.tmmb, &w.tmmbNum, w.temp[i]);
                        } else {
                            Append(w.fb, &w.fbNum, w.temp[i]);
                        }
                    }
                    break;
                case kPSFB:
                    ret = VIMO_ParsePSFBPacket(packet, &pktLen, w.temp, &got, kRtcpMaxBlocksPerKind, left);
                    for (uint8_t i = 0; ret == 0 && i < got; ++i) Append(w.psfb, &w.psfbNum, w.temp[i]);
                    break;
                case kARQ:
                    ret = VIMO_ParseARQPacket(packet, &pktLen, w.temp, &got, left);
                    if (ret == 0 && got == 1) Append(w.arq, &w.arqNum, w.temp[0]);
                    break;
                case kAPP:
                default:
                    ret = VIMO_ParseAPPPacket(packet, &pktLen, left);
                    break;
            }
        } else if (packet[0] == 1) {
            if (left < 4 || memcmp(packet + 1, "ARQ", 3) != 0) {
                CV_LOG_ERR("RFC Version error too !");
                break;
            }
            uint8_t got = 0;
            ret = VIMO_ParseARQPacket(packet, &pktLen, w.temp, &got, left);
            if (ret == 0 && got == 1) Append(w.arq, &w.arqNum, w.temp[0]);
        } else {
            break;
        }
        if (ret == 1) {
            CV_LOG_ERR("1 == ret !");
            break;
        }
        if (pktLen == 0) {
            CV_TRACE_INFO("VIMO_ParseARQPacket RecvPacketLen : %u", 0u);
            return 1;
        }
        at += pktLen;
    }

    if (info != nullptr) {
        for (uint8_t i = 0; i < w.tmmbNum; ++i) {
            const bool tmmbr = w.tmmb[i].ucFmt == kFmtTmmbr;
            uint8_t& num = tmmbr ? info->ucTmmbrNum : info->ucTmmbnNum;
            if (num >= kRtcpMaxTmmbrEntries) continue;
            _RTCP_FBTMMBR_ENTRY& entry = tmmbr ? info->astTmmbr[num] : info->astTmmbn[num];
            entry.uiSsrc = w.tmmb[i].uiSsrc;
            entry.uiBitRate = w.tmmb[i].uiBitRate;
            ++num;
        }
    }
    uint32_t delivered = 0;
    if (w.srNum > 0) BuildPass(w, w.sr, w.srNum, out, &delivered, capacity);
    if (w.rrNum > 0) BuildPass(w, w.rr, w.rrNum, out, &delivered, capacity);
    *count = static_cast<uint8_t>(delivered);
    return 0;
}

}  // namespace

uint32_t VIMO_DecodeTmmbrRate(const uint8_t* entry) {
    const uint32_t exponent = entry[4] >> 2;
    const uint32_t mantissa = ((entry[4] & 0x03u) << 15) | (static_cast<uint32_t>(entry[5]) << 7) | (entry[6] >> 1);
    return (mantissa << (exponent % 32)) / 1000;
}

uint32_t VIMO_ParseSRPacket(const uint8_t* packet, uint16_t* len, _RTCP_BLOCK* blocks, uint8_t* count,
                            uint8_t maxBlocks, uint32_t maxLen) {
    return ParseReport(kSR, kSenderPart, packet, len, blocks, count, maxBlocks, maxLen);
}

uint32_t VIMO_ParseRRPacket(const uint8_t* packet, uint16_t* len, _RTCP_BLOCK* blocks, uint8_t* count,
                            uint8_t maxBlocks, uint32_t maxLen) {
    return ParseReport(kRR, kReceiverPart, packet, len, blocks, count, maxBlocks, maxLen);
}

uint32_t VIMO_ParseSDESPacket(const uint8_t* packet, uint16_t* len, _RTCP_BLOCK* blocks, uint8_t* count,
                              uint32_t maxLen) {
    if (HeaderLength(packet, len, maxLen) != 0) return 1;
    if (*len <= kRtcpMaxPacketBytes) {
        SetBlock(&blocks[0], kSDES, 0, 0, packet, *len, nullptr, 0);
        *count = 1;
    }
    return 0;
}

uint32_t VIMO_ParseBYEPacket(const uint8_t* packet, uint16_t* len, uint32_t maxLen) {
    return HeaderLength(packet, len, maxLen);
}

uint32_t VIMO_ParseAPPPacket(const uint8_t* packet, uint16_t* len, uint32_t maxLen) {
    return HeaderLength(packet, len, maxLen);
}

uint32_t VIMO_ParseFBPacket(const uint8_t* packet, uint16_t* len, _RTCP_BLOCK* blocks, uint8_t* count,
                            uint8_t maxBlocks, uint32_t maxLen) {
    uint32_t valid = 0;
    if (CheckedLength(packet, len, maxLen, kFeedbackHead, &valid) != 0) return 1;
    const uint8_t fmt = packet[0] & 0x1F;
    if (fmt == kFmtNack) {
        if (maxBlocks == 0 || *len > kRtcpMaxPacketBytes) return 0;
        wirebytes::Reader media(packet, *len);
        media.skip(8);
        SetBlock(&blocks[0], kRTPFB, kFmtNack, media.be32(), packet, *len, nullptr, 0);
        *count = 1;
    } else if (fmt == kFmtTmmbr || fmt == kFmtTmmbn) {
        FciBlocks(kRTPFB, fmt, packet, valid, blocks, count, maxBlocks);
    }
    return 0;
}

uint32_t VIMO_ParsePSFBPacket(const uint8_t* packet, uint16_t* len, _RTCP_BLOCK* blocks, uint8_t* count,
                              uint8_t maxBlocks, uint32_t maxLen) {
    uint32_t valid = 0;
    if (CheckedLength(packet, len, maxLen, kFeedbackHead, &valid) != 0) return 1;
    if ((packet[0] & 0x1F) == kFmtFir) FciBlocks(kPSFB, kFmtFir, packet, valid, blocks, count, maxBlocks);
    return 0;
}

uint32_t VIMO_ParseARQPacket(const uint8_t* packet, uint16_t* len, _RTCP_BLOCK* blocks, uint8_t* count,
                             uint32_t maxLen) {
    if (maxLen < 6) {
        CV_TRACE_ERR("pktLen(%u) beyond maxPktLen(%u) !", 6u, maxLen);
        return 1;
    }
    wirebytes::Reader head(packet, maxLen);
    head.skip(4);
    const uint16_t pktLen = head.be16();
    if (pktLen > maxLen) {
        CV_TRACE_ERR("pktLen(%u) beyond maxPktLen(%u) !", static_cast<uint32_t>(pktLen), maxLen);
        return 1;
    }
    *len = pktLen;
    if (pktLen == 0) return 0;
    if (pktLen < kArqMinLen) {
        CV_TRACE_ERR("vallidPktlen(%u) below the fixed part(%u) !", static_cast<uint32_t>(pktLen), kArqMinLen);
        return 1;
    }
    if (pktLen > kRtcpMaxPacketBytes) return 0;
    head.seek(40);
    SetBlock(&blocks[0], kARQ, 0, head.be32(), packet, pktLen, nullptr, 0);
    *count = 1;
    return 0;
}

uint32_t VIMO_ParseRtcpToSingleStream(const uint8_t* compound, uint32_t length, _RTCP_PACKET* out, uint8_t* count,
                                      uint32_t capacity) {
    return Split(compound, length, out, count, capacity, nullptr);
}

uint32_t VIMO_ParseRtcpToSingleStreamForZeph(const uint8_t* compound, uint32_t length, _RTCP_PACKET* out,
                                             uint8_t* count, uint32_t capacity, _RTCP_FBTMMBR_INFO* info) {
    if (info == nullptr) return 1;
    return Split(compound, length, out, count, capacity, info);
}
