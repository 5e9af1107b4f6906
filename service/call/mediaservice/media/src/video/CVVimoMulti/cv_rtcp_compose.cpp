// The merge of the SVC streams' RTCP into one compound and the TMMBR/TMMBN compounds. Every packet of the streams'
// RTCP is checked against its compound and its type's fixed part before a field is read.
#include "cv_rtcp_compose.h"

#include <string.h>

#include "cv_rtp_util.h"
#include "media_log.h"
#include "wirebytes/wire_bytes.h"

#define CV_TRACE_INFO(...) MEDIA_LOG(MEDIA_LOG_VIDEO_TRACE, MediaLogLevel::Info, __VA_ARGS__)

namespace {

enum : uint8_t { kSR = 200, kRR = 201, kSDES = 202, kBYE = 203, kRTPFB = 205, kPSFB = 206, kARQ = 207 };
constexpr uint32_t kHead = 12;
constexpr uint32_t kEntry = 8;

// A merge buffer with its capacity.
template <uint32_t N>
struct Part {
    uint8_t data[N];
    uint32_t len = 0;
    bool Fits(uint32_t more) const { return len + more <= N; }
    void Add(const uint8_t* bytes, uint32_t n) {
        memcpy(data + len, bytes, n);
        len += n;
    }
    void SetLengthField() { assignUWord16ToBuf(data + 2, static_cast<uint16_t>(len / 4 - 1)); }
};

struct SsrcList {
    uint32_t ssrc[kRtcpMaxSsrcList];
    uint32_t num = 0;
    bool Has(uint32_t s) const {
        for (uint32_t i = 0; i < num; ++i)
            if (ssrc[i] == s) return true;
        return false;
    }
};

struct Merge {
    Part<500> sr, rr, nack, tmmbr, tmmbn, fir;
    Part<200> sdes, bye;
    Part<1000> arq;
    SsrcList tmmbrList, tmmbnList;
};

// Bytes of a feedback packet up to its last whole FCI entry (padding and stray bytes left out).
uint32_t FeedbackBody(const uint8_t* packet, uint32_t pktLen) {
    uint32_t valid = pktLen;
    if ((packet[0] & 0x20) != 0) {
        const uint8_t pad = packet[pktLen - 1];
        if (pad == 0 || pad > pktLen - kHead) return kHead;
        valid = pktLen - pad;
    }
    return kHead + (valid - kHead) / kEntry * kEntry;
}

// SR and RR: the first one met gives the sender part (RC 0); consistent ones add their report blocks.
template <uint32_t N>
void MergeReport(Part<N>& part, const uint8_t* packet, uint32_t pktLen, uint32_t senderPart) {
    if (part.len == 0) {
        part.Add(packet, senderPart);
        part.data[0] = 0x80;
        part.SetLengthField();
    }
    const uint32_t reports = packet[0] & 0x1F;
    if (pktLen != senderPart + 24 * reports) return;
    for (uint32_t i = 0; i < reports && part.Fits(24); ++i) {
        part.Add(packet + senderPart + 24 * i, 24);
        part.data[0] = static_cast<uint8_t>(0x80 + (part.len - senderPart) / 24);
        part.SetLengthField();
    }
}

// TMMBR/TMMBN and FIR: the first packet whole (its whole entries), later single-entry ones by their entry. The
// SSRC list (TMMBR/TMMBN only) keeps one entry per SSRC.
template <uint32_t N>
bool MergeEntries(Part<N>& part, const uint8_t* packet, uint32_t pktLen, SsrcList* list, bool firstAnySize) {
    const uint32_t body = FeedbackBody(packet, pktLen);
    const bool single = body == kHead + kEntry && (pktLen == 20 || pktLen == 24);
    const uint32_t ssrc = body > kHead ? wirebytes::Reader(packet + kHead, body - kHead).be32() : 0;
    if (part.len == 0) {
        if (!(single || (firstAnySize && body > kHead)) || !part.Fits(body)) return false;
        if (list != nullptr && list->Has(ssrc)) return false;
        part.Add(packet, body);
        part.data[0] &= static_cast<uint8_t>(~0x20);
    } else {
        if (!single || !part.Fits(kEntry)) return false;
        if (list != nullptr && (list->Has(ssrc) || list->num >= kRtcpMaxSsrcList)) return false;
        part.Add(packet + kHead, kEntry);
    }
    if (list != nullptr && list->num < kRtcpMaxSsrcList) list->ssrc[list->num++] = ssrc;
    part.SetLengthField();
    return true;
}

template <uint32_t N>
void TakeFirst(Part<N>& part, const uint8_t* packet, uint32_t pktLen) {
    if (part.len == 0 && part.Fits(pktLen)) part.Add(packet, pktLen);
}

// One RTCP packet of a stream's compound; false abandons the merge.
bool MergeOne(Merge& m, const uint8_t* packet, uint32_t left, uint32_t* pktLen, _RTCP_TMMBR_INFO* table) {
    const bool arqForm = packet[0] == 1 && left >= 4 && memcmp(packet + 1, "ARQ", 3) == 0;
    if ((packet[0] & 0x80) == 0 && !arqForm) return false;
    if (left < 4) return false;
    const uint8_t type = arqForm ? static_cast<uint8_t>(kARQ) : packet[1];
    wirebytes::Reader head(packet, left);
    if (type == kARQ) {
        head.skip(4);
        *pktLen = head.be16();  // 0 when the packet ends before it
    } else {
        head.skip(2);
        *pktLen = static_cast<uint16_t>((head.be16() + 1u) * 4u);
    }
    if (*pktLen == 0) {
        CV_TRACE_INFO("VIMO_ComposeARQPacket remainLen : %u", left);
        return false;
    }
    if (*pktLen > left) return false;
    const uint32_t len = *pktLen;
    const uint8_t fmt = packet[0] & 0x1F;
    switch (type) {
        case kSR:
            if (len < 28) return false;
            MergeReport(m.sr, packet, len, 28);
            break;
        case kRR:
            if (len < 8) return false;
            MergeReport(m.rr, packet, len, 8);
            break;
        case kSDES:
            TakeFirst(m.sdes, packet, len);
            break;
        case kBYE:
            TakeFirst(m.bye, packet, len);
            break;
        case kRTPFB:
            if (len < kHead) return false;
            if (fmt == 1) {
                TakeFirst(m.nack, packet, len);
            } else if (fmt == 3) {
                if (MergeEntries(m.tmmbr, packet, len, &m.tmmbrList, false)) {
                    saveTmmbrInfo(packet, table, wirebytes::Reader(packet + kHead, len - kHead).be32());
                }
            } else if (fmt == 4) {
                MergeEntries(m.tmmbn, packet, len, &m.tmmbnList, true);
            }
            break;
        case kPSFB:
            if (len < kHead) return false;
            if (fmt == 4) MergeEntries(m.fir, packet, len, nullptr, true);
            break;
        case kARQ:
            if (m.arq.Fits(len)) m.arq.Add(packet, len);
            break;
        default:
            break;  // APP and unknown types are not carried
    }
    return true;
}

template <uint32_t N>
bool Emit(const Part<N>& part, uint8_t* out, uint32_t* written, uint32_t maxOut) {
    if (part.len == 0) return true;
    if (*written + part.len > maxOut) return false;
    memcpy(out + *written, part.data, part.len);
    *written += part.len;
    return true;
}

void BuildFeedback(uint8_t* buffer, uint32_t* len, uint8_t fmt, uint32_t ssrc, const _RTCP_TMMBR_INFO* entries,
                   uint8_t n) {
    uint8_t* p = buffer + *len;
    wirebytes::Writer w(p, kHead);
    w.u8(static_cast<uint8_t>(0x80 | fmt));
    w.u8(kRTPFB);
    w.be16(static_cast<uint16_t>((kHead + kEntry * n) / 4 - 1));
    w.be32(ssrc);
    w.be32(0);
    for (uint8_t i = 0; i < n; ++i) VIMO_EncodeTmmbrEntry(p + kHead + kEntry * i, entries[i].uiSsrc, entries[i].uiBitRate);
    *len += kHead + kEntry * n;
}

uint32_t ComposeStream(uint8_t fmt, uint32_t ssrc, const _RTCP_TMMBR_INFO* entries, uint8_t n, uint8_t* out,
                       uint32_t* outLen) {
    if (n > kRtcpMaxStreamEntries || out == nullptr || outLen == nullptr || (entries == nullptr && n != 0)) return 1;
    uint32_t len = 0;
    buildRR(out, &len, ssrc);
    buildSDES(out, &len, ssrc, "VIMO");
    BuildFeedback(out, &len, fmt, ssrc, entries, n);
    *outLen = len;
    return 0;
}

}  // namespace

void VIMO_EncodeTmmbrEntry(uint8_t* entry, uint32_t ssrc, uint32_t kbit) {
    const uint32_t bps = kbit * 1000u;
    uint32_t exponent = 0;
    while (exponent < 15 && (0x1FFFFu << exponent) < bps) ++exponent;  // 0x1FFFF << 15 covers every 32-bit rate
    wirebytes::Writer w(entry, kEntry);
    w.be32(ssrc);
    w.be32((exponent << 26) | ((bps >> exponent) << 9));
}

void saveTmmbrInfo(const uint8_t* tmmbrPacket, _RTCP_TMMBR_INFO* table, uint32_t ssrc) {
    if (tmmbrPacket == nullptr || table == nullptr) return;
    const uint32_t rate = VIMO_DecodeTmmbrRate(tmmbrPacket + kHead);
    _RTCP_TMMBR_INFO* free = nullptr;
    for (uint32_t i = 0; i < kRtcpBandwidthEntries; ++i) {
        if (table[i].uiSsrc == ssrc) {
            table[i].uiBitRate = rate;
            return;
        }
        if (table[i].uiSsrc == 0 && free == nullptr) free = &table[i];
    }
    if (free != nullptr) *free = {ssrc, rate};
}

uint32_t VIMO_ComposeOneTrackRtcp(const _RTCP_PACKET* packets, uint8_t count, uint8_t* out, uint32_t* outLen,
                                  uint32_t maxOut, _RTCP_TMMBR_INFO* table) {
    if (packets == nullptr || out == nullptr || outLen == nullptr) return 0;
    // One merge's buffers (some 4 kB), kept per thread instead of on the RTCP send thread's stack.
    thread_local Merge m;
    m = Merge{};
    const uint32_t n = count < kRtcpMaxMergedPackets ? count : kRtcpMaxMergedPackets;
    for (uint32_t i = n; i-- > 0;) {
        const _RTCP_PACKET& stream = packets[i];
        const uint32_t total = stream.usLen < kRtcpMaxPacketBytes ? stream.usLen : kRtcpMaxPacketBytes;
        for (uint32_t at = 0; at < total;) {
            uint32_t pktLen = 0;
            if (!MergeOne(m, stream.aucData + at, total - at, &pktLen, table)) return 0;
            at += pktLen;
        }
    }
    uint32_t written = *outLen;
    if (m.sr.len != 0) {
        if (m.sr.len > maxOut) return 0;
        written = 0;
    }
    (void)(Emit(m.sr, out, &written, maxOut) && Emit(m.rr, out, &written, maxOut) &&
           Emit(m.sdes, out, &written, maxOut) && Emit(m.bye, out, &written, maxOut) &&
           Emit(m.nack, out, &written, maxOut) && Emit(m.tmmbr, out, &written, maxOut) &&
           Emit(m.tmmbn, out, &written, maxOut) && Emit(m.fir, out, &written, maxOut) &&
           Emit(m.arq, out, &written, maxOut));
    *outLen = written;
    return 0;
}

uint32_t VIMO_ComposeTMMBRStream(uint32_t ssrc, const _RTCP_TMMBR_INFO* entries, uint8_t n, uint8_t* out,
                                 uint32_t* outLen) {
    return ComposeStream(3, ssrc, entries, n, out, outLen);
}

uint32_t VIMO_ComposeTMMBNStream(uint32_t ssrc, const _RTCP_TMMBN_INFO* entries, uint8_t n, uint8_t* out,
                                 uint32_t* outLen) {
    return ComposeStream(4, ssrc, entries, n, out, outLen);
}

void buildRR(uint8_t* buffer, uint32_t* outLen, uint32_t ssrc) {
    wirebytes::Writer w(buffer, 8);
    w.u8(0x80);
    w.u8(kRR);
    w.be16(1);
    w.be32(ssrc);
    *outLen = 8;
}

void buildSDES(uint8_t* buffer, uint32_t* len, uint32_t ssrc, const char* cname) {
    const size_t textLen = strnlen(cname, 255);
    // At least one zero after the item (the end of the item list), then up to a whole word.
    const uint32_t end = (10 + static_cast<uint32_t>(textLen) + 1 + 3) & ~3u;
    wirebytes::Writer w(buffer + *len, end);
    w.u8(0x81);
    w.u8(kSDES);
    // The length field counts the whole packet, header included (words - 1), as RTCP requires.
    w.be16(static_cast<uint16_t>(end / 4 - 1));
    w.be32(ssrc);
    w.u8(1);  // CNAME
    w.u8(static_cast<uint8_t>(textLen));
    w.bytes(cname, textLen);
    w.zeros(end - w.offset());
    *len += end;
}

void buildTMMBR(uint8_t* buffer, uint32_t* len, uint32_t ssrc, const _RTCP_TMMBR_INFO* entries, uint8_t n) {
    BuildFeedback(buffer, len, 3, ssrc, entries, n);
}

void buildTMMBN(uint8_t* buffer, uint32_t* len, uint32_t ssrc, const _RTCP_TMMBN_INFO* entries, uint8_t n) {
    BuildFeedback(buffer, len, 4, ssrc, entries, n);
}
