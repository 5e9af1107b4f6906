// The send procedure of every multi-stream encoder: the up-streams' RTP and the down-streams' RTCP are classified,
// stamped, protected per SSRC and sent on the channel's sockets; RTCP carrying TMMBR or TMMBN is queued for the
// channel's RTCP send thread instead. Runs on engine threads, one packet at a time under g_hSvcSendLock.
#include <arpa/inet.h>
#include <string.h>

#include "cv_rtcp.h"
#include "cv_rtp_util.h"
#include "cv_srtp.h"
#include "media_sock.h"
#include "mmv_svc.h"
#include "wirebytes/wire_bytes.h"

namespace {

constexpr uint32_t kVideoSlot = 1;
// Capacity of the copies that both send paths protect. Protection grows the copy in place, so the
// packet and whatever gets appended must fit here together.
constexpr uint32_t kSendBuffer = 2000;
constexpr uint64_t kSlowSendMs = 200;

// The queue of RTCP records for the send thread: pushed at the head, taken whole (under g_hSvcHanderLock).
struct RtcpNode {
    _RTCP_PACKET* pstPacket;
    RtcpNode* pstNext;
    const tagMMV* pstMmv;  // each channel's thread sends only its own
};
RtcpNode* g_RtcpPacketList = nullptr;

std::atomic<uint64_t> g_printSendtoTimeCount{0};

// The parsers' measure of the packet at `at`: its length, 0 when it cannot be measured.
uint32_t Measure(const uint8_t* pkt, uint32_t at, uint32_t len, uint8_t type) {
    uint16_t size = 0;
    _RTCP_BLOCK* blocks = nullptr;
    uint8_t count = 0;
    uint32_t ret = 1;
    const uint32_t left = len - at;
    // Blocks are not wanted, only the length: a capacity of 0 writes none.
    switch (type) {
        case 200: ret = VIMO_ParseSRPacket(pkt + at, &size, blocks, &count, 0, left); break;
        case 201: ret = VIMO_ParseRRPacket(pkt + at, &size, blocks, &count, 0, left); break;
        case 202: {
            // The SDES parser copies the packet into one block: measure by its length field instead.
            if (left < 4) return 0;
            wirebytes::Reader head(pkt + at, left);
            head.skip(2);
            const uint32_t words = head.be16();
            const uint32_t whole = 4 + 4 * words;
            return whole <= left ? whole : 0;
        }
        case 206: ret = VIMO_ParsePSFBPacket(pkt + at, &size, blocks, &count, 0, left); break;
        default: return 0;
    }
    // A size of 0 has to end the callers' walk, since adding it to their offset would loop
    // forever.
    if (ret != 0 || size == 0) {
        MMV_TRACE_INFO("VIMO_ParseSRPacket RecvPacketLen : %u, type : %u", left, type);
        return 0;
    }
    return size;
}

uint64_t NowMs() { return ZORP_GetSystemTime(); }

void SendMarker(int fd, const sockaddr_in& to, const uint8_t* ssrcField) {
    uint8_t marker[12] = {0x40, 0x61, 0, 0, 0, 0, 0, 0};
    memcpy(marker + 8, ssrcField, 4);
    MediaSendTo(kVideoSlot, fd, marker, sizeof marker, 0, reinterpret_cast<const sockaddr*>(&to), 16);
}

void QueueRtcp(const tagMMV* mmv, const uint8_t* pkt, uint32_t len) {
    // Guards the copy into aucData and the narrowing to usLen. A longer packet is neither queued
    // nor sent, as the caller returns either way.
    if (len > kRtcpMaxPacketBytes) return;
    auto* record = static_cast<_RTCP_PACKET*>(ZORP_MemMallocD(sizeof(_RTCP_PACKET), __LINE__, __FILE__));
    if (record == nullptr) {
        MMV_LOG_ERR("err>ZORP_MemMalloc(MMV)");
        return;
    }
    auto* node = static_cast<RtcpNode*>(ZORP_MemMallocD(sizeof(RtcpNode), __LINE__, __FILE__));
    if (node == nullptr) {
        MMV_LOG_ERR("err>ZORP_MemMalloc error");
        ZORP_MemFreeD(record, __LINE__, __FILE__);
        return;
    }
    record->uiSsrc = 0;
    record->usLen = static_cast<uint16_t>(len);
    memcpy(record->aucData, pkt, len);
    node->pstPacket = record;
    node->pstMmv = mmv;
    // The lock covers only the linking; allocation and copying are done before it. It is taken
    // here with g_hSvcSendLock already held, so code holding this lock must not go on to take the
    // send lock.
    ZORP_MutexLock(g_hSvcHanderLock);
    node->pstNext = g_RtcpPacketList;
    g_RtcpPacketList = node;
    ZORP_MutexUnLock(g_hSvcHanderLock);
}

// True (and counted) when down-stream index holds ssrc: a key-frame request for it went out.
bool KeyRequestCounted(tagMMV* mmv, uint32_t index, uint32_t ssrc) {
    // The compare and the increment share one hold, so a thread that needs the same lock cannot
    // reassign the slot between them. The mutex is not recursive: KeyRequests must not be called
    // while it is held.
    std::lock_guard<std::mutex> hold(mmv->svcSsrcLock);
    MmvSvcDownStream& slot = mmv->astSvcDownStream[index];
    if (slot.uiSsrc != ssrc) return false;
    ++slot.uiKeyReqCount;
    return true;
}

uint32_t KeyRequests(tagMMV* mmv, uint32_t index) {
    std::lock_guard<std::mutex> hold(mmv->svcSsrcLock);
    return mmv->astSvcDownStream[index].uiKeyReqCount;
}

void SendSvcRtcp(tagMMV* mmv, const tagMMVMEDIASOCKET* socks, uint32_t index, uint8_t* pkt, uint32_t len) {
    if (len < 8) return;
    uint32_t firSsrc = 0;
    if (CheckTmmbrPacket(pkt, len, &firSsrc) == 1) {
        QueueRtcp(mmv, pkt, len);
        return;
    }
    uint32_t error = 0;
    CheckErrorPacket(pkt, len, &error);
    if (error != 0) return;
    uint8_t buffer[kSendBuffer];
    uint8_t* out = pkt;
    int32_t outLen = static_cast<int32_t>(len);
    // Packets with ARQ in bytes 1 to 3 are sent as they came even with SRTP on. The others are
    // protected in a copy, so the caller's buffer keeps the plain packet.
    if (memcmp(pkt + 1, "ARQ", 3) != 0 && mmv->bSvcSrtpSend != 0) {
        // The compound, the SRTCP index, tag and MKI must fit the buffer; a longer one is dropped.
        if (len > kSendBuffer) return;
        memcpy(buffer, pkt, len);
        if (VIMO_SrtpProtectRtcp(buffer, &outLen, kSendBuffer) != 0) {
            MMV_LOG_ERR("VIMO_SrtpProtectRtcp fail !");
            return;
        }
        out = buffer;
    }
    sockaddr_in rtp{}, rtcp{};
    MmvRemoteAddrs(socks, &rtp, &rtcp);
    // The count is read before this packet is added to it, so a marker precedes packets 0, 100,
    // 200 and so on, on the same socket and to the same address.
    if (mmv->uiRtcpSendCount.load() % 100 == 0 && socks->iRtcpSock > 0 && g_bSendEcPktInStream.load() != 0)
        SendMarker(socks->iRtcpSock, rtcp, pkt + 4);
    const int32_t ret = MediaSendTo(kVideoSlot, socks->iRtcpSock, out, static_cast<uint32_t>(outLen), 0,
                                    reinterpret_cast<const sockaddr*>(&rtcp), 16);
    if (ret < 0) {
        MMV_LOG_ERR("err>SendRtcp  -- iRet:%d, sendto", ret);
    } else if (firSsrc != 0 && KeyRequestCounted(mmv, index, firSsrc)) {
        const uint32_t n = KeyRequests(mmv, index);
        char address[64];
        MmvMaskedAddress(rtcp, address, sizeof address);
        MMV_TRACE_INFO("send RTCP I Key request packet(svcindex:%u,ssrc:%u,no:%d,len:%d,ip:%s,port:%d, iRet:%d)", index,
                       firSsrc, static_cast<int>(n), outLen, address, ntohs(rtcp.sin_port), ret);
    }
    mmv->uiRtcpSendCount.fetch_add(1);
}

void SendSvcRtp(tagMMV* mmv, const tagMMVMEDIASOCKET* socks, uint32_t index, uint8_t* pkt, uint32_t len,
                uint64_t start) {
    if (len < 12) return;
    const uint32_t ssrc = wirebytes::Reader(pkt + 8, 4).be32();
    uint32_t stream = kSvcUpStreams, count = 0;
    {
        // The stream's slot and its count as one: the media thread may be emptying it.
        std::lock_guard<std::mutex> hold(mmv->svcSsrcLock);
        // SSRC 0 never matches, so a slot holding 0 takes no packets. The loop condition ends the
        // search at the first match.
        for (uint32_t k = 0; k < kSvcUpStreams && stream == kSvcUpStreams; ++k)
            if (ssrc != 0 && mmv->astSvcUpStream[k].uiSsrc == ssrc) stream = k;
        // The old value is kept, so a stream's count starts from the number of packets before this
        // one. A packet that later fails protection or sending has still been counted.
        if (stream != kSvcUpStreams) count = mmv->astSvcUpStream[stream].uiSendCount++;
    }
    if (stream == kSvcUpStreams) return;
    // Has to come before protection: the SRTP tag covers the RTP header as well, so a header
    // changed afterwards would fail authentication at the receiver.
    VIMO_ProcessRtpHeader(pkt, len, mmv->uiRtpHdrExtId);
    uint8_t buffer[kSendBuffer];
    uint8_t* out = pkt;
    int32_t outLen = static_cast<int32_t>(len);
    if (mmv->bSvcSrtpSend != 0) {
        if (len > kSendBuffer) return;
        memcpy(buffer, pkt, len);
        // In Zeph mode the protection block follows the packet's SSRC; otherwise it is the
        // encoder's index from the user id, not the slot found above.
        const uint32_t block = mmv->uiSvcMode == kSvcModeZeph ? VIMO_SrtpGetSend(ssrc) : index;
        const uint32_t ret = VIMO_SrtpProtectById(block, buffer, &outLen, kSendBuffer);
        if (ret != 0) {
            MMV_TRACE_INFO("VIMO_SrtpProtect fail, index:%u, result: %d!", index, static_cast<int>(ret));
            return;
        }
        out = buffer;
    }
    sockaddr_in rtp{}, rtcp{};
    MmvRemoteAddrs(socks, &rtp, &rtcp);
    const uint32_t number = mmv->uiRtpSendCount.load();
    if (number % 100 == 0 && socks->iRtpSock > 0 && g_bSendEcPktInStream.load() != 0)
        SendMarker(socks->iRtpSock, rtp, pkt + 8);
    const int32_t ret = MediaSendTo(kVideoSlot, socks->iRtpSock, out, static_cast<uint32_t>(outLen), 0,
                                    reinterpret_cast<const sockaddr*>(&rtp), 16);
    // The start was taken once the send lock was held, so the time covers header work, protection,
    // marker and send but not the wait for the lock.
    const uint64_t took = NowMs() - start;
    if (took > kSlowSendMs) {
        MMV_TRACE_INFO("PRINT_USETIME ERR  index(%d) ssrc(%d) count(%d) use (%llu) ms send (%d)Bytes",
                       static_cast<int>(index), static_cast<int>(ssrc), static_cast<int>(count),
                       static_cast<unsigned long long>(took), outLen);
    } else if (g_printSendtoTimeCount.fetch_add(1) + 1 >= 800) {
        // Reached when 800 fast sends have added up: fetch_add returns 799, and plus 1 meets the
        // limit. Slow sends do not advance the counter.
        MMV_TRACE_INFO("PRINT_USETIME INF index(%d) ssrc(%d) count(%d) use (%llu) ms send (%d)Bytes",
                       static_cast<int>(index), static_cast<int>(ssrc), static_cast<int>(count),
                       static_cast<unsigned long long>(took), outLen);
        g_printSendtoTimeCount.store(0);
    }
    if (number % 1500 == 0) {
        char address[64];
        MmvMaskedAddress(rtp, address, sizeof address);
        MMV_LOG_INFO("%s", CaptureTypeText(mmv->enCaptureType));
        MMV_LOG_INFO("send no:%d,len:%d,ip:%s,port:%d, iRet:%d index(%d) ssrc(%d)", static_cast<int>(number), outLen,
                     address, ntohs(rtp.sin_port), ret, static_cast<int>(index), static_cast<int>(ssrc));
    }
    if (count % 500 == 0)
        MMV_TRACE_INFO("send index(%d) ssrc(%d) count(%d)", static_cast<int>(stream), static_cast<int>(ssrc),
                       static_cast<int>(count));
    mmv->uiRtpSendCount.fetch_add(1);
    if (ret < 0) {
        const uint32_t errors = mmv->uiRtpSendErrCount.fetch_add(1);
        if (errors % 800 == 0) MMV_TRACE_INFO("err>SendRtp  -- iRet:%d, sendto Num:%u", ret, number);
    }
}

}  // namespace

// The upper half carries the channel id plus one, the lower half the stream index: id 2 with index
// 3 gives 3 << 32 | 3. The send procedure hands the upper half unchanged to MmvFindSvcChannel,
// which therefore receives the id plus one.
uint64_t SvcUserId(const tagMMV* pstMmv, uint32_t uiIndex) {
    return static_cast<uint64_t>(pstMmv->uiChannelId + 1) << 32 | uiIndex;
}

// Walks the compound packet by packet until one of them decides. A 28-byte SR followed by a type
// 205 packet with format 3 is measured, stepped over and answered with 1; a packet that cannot be
// measured ends the walk with 0.
uint32_t CheckTmmbrPacket(const uint8_t* pucPkt, uint32_t uiLen, uint32_t* puiFirSsrc) {
    if (pucPkt == nullptr) return 0;
    uint32_t at = 0;
    while (at + 4 <= uiLen) {
        const uint8_t first = pucPkt[at], type = pucPkt[at + 1], fmt = first & 0x1F;
        if ((first & 0x80) == 0 || type < 200 || type > 206) return 0;
        // The first type 205 packet settles the answer: formats 3 and 4 are TMMBR and TMMBN, other
        // transport feedback gives 0.
        if (type == 205) return fmt == 3 || fmt == 4 ? 1 : 0;
        if (type == 203 || type == 204) return 0;
        if (type == 206 && fmt == 4) {
            wirebytes::Reader fir(pucPkt + at, uiLen - at);
            fir.skip(12);
            const uint32_t ssrc = fir.be32();
            // On a FIR that is cut short the output stays as it was, so the caller has to set it
            // to 0 beforehand.
            if (fir.ok() && puiFirSsrc != nullptr) *puiFirSsrc = ssrc;
            return 0;
        }
        const uint32_t size = Measure(pucPkt, at, uiLen, type);
        if (size == 0) return 0;
        at += size;
    }
    return 0;
}

// Only ever raises the flag, so the caller clears it first. A type that is not listed below ends
// the walk and leaves the flag as it was.
void CheckErrorPacket(const uint8_t* pucPkt, uint32_t uiLen, uint32_t* puiError) {
    if (pucPkt == nullptr || puiError == nullptr) return;
    uint32_t at = 0;
    while (at + 4 <= uiLen) {
        const uint8_t first = pucPkt[at], type = pucPkt[at + 1];
        if ((first & 0x80) == 0 || (type != 200 && type != 201 && type != 202 && type != 206)) return;
        const uint32_t size = Measure(pucPkt, at, uiLen, type);
        if (size == 0) return;
        // The first report block's SSRC: at byte 28 of an SR, byte 8 of an RR (when the packet holds one).
        const uint32_t field = type == 200 ? 28 : (type == 201 ? 8 : 0);
        wirebytes::Reader report(pucPkt + at, size);
        report.skip(field);
        // ok() is asked after the read, so a block cut short does not pass for a zero SSRC. An RR
        // with one block and zeros in bytes 8 to 11 sets the flag; one with a report count of 0
        // does not.
        if (field != 0 && (first & 0x1F) != 0 && report.be32() == 0 && report.ok()) {
            *puiError = 1;
            return;
        }
        at += size;
    }
}

// The return value counts copied records, not removed ones. The channel's records are freed in any
// case: with five queued and uiMax 3, the newest three are copied and two discarded. A null pstOut
// discards the lot.
uint32_t SvcTakeQueuedRtcp(tagMMV* pstMmv, _RTCP_PACKET* pstOut, uint32_t uiMax) {
    // Unlinks the channel's nodes in list order (head, the newest, first), then handles them without the lock.
    RtcpNode* mine = nullptr;
    RtcpNode** tail = &mine;
    ZORP_MutexLock(g_hSvcHanderLock);
    // link is the address of the pointer leading to the node, so removing the head or a middle
    // node is the same assignment. After a removal it stays put, because it already leads to the
    // next node.
    for (RtcpNode** link = &g_RtcpPacketList; *link != nullptr;) {
        RtcpNode* node = *link;
        if (node->pstMmv != pstMmv) {
            link = &node->pstNext;
            continue;
        }
        *link = node->pstNext;
        node->pstNext = nullptr;
        *tail = node;
        tail = &node->pstNext;
    }
    ZORP_MutexUnLock(g_hSvcHanderLock);
    uint32_t taken = 0;
    while (mine != nullptr) {
        RtcpNode* next = mine->pstNext;
        if (pstOut != nullptr && taken < uiMax) {
            pstOut[taken].uiSsrc = mine->pstPacket->uiSsrc;
            pstOut[taken].usLen = mine->pstPacket->usLen;
            memcpy(pstOut[taken].aucData, mine->pstPacket->aucData, mine->pstPacket->usLen);
            ++taken;
        }
        ZORP_MemFreeD(mine->pstPacket, __LINE__, __FILE__);
        ZORP_MemFreeD(mine, __LINE__, __FILE__);
        mine = next;
    }
    return taken;
}

void VideoSvcEncoderSendProcAddMutex(uint64_t ullUser, uint32_t uiKind, uint8_t* pucPktBuf, uint32_t uiPktLen,
                                     int32_t iExtra) {
    (void)iExtra;
    // These are plain lock calls, so an added early return has to unlock as well. Holding the lock
    // from the lookup on keeps the sends of different channels in sequence.
    ZORP_MutexLock(g_hSvcSendLock);
    tagMMV* mmv = MmvFindSvcChannel(static_cast<uint32_t>(ullUser >> 32));
    const tagMMVMEDIASOCKET* socks = mmv != nullptr ? mmv->pstMediaSocket : nullptr;
    if (mmv == nullptr || socks == nullptr || pucPktBuf == nullptr) {
        MMV_LOG_ERR("err>Svc pstMmv(%p),pstMediaSocket or pucPktBuf(%p) is null", static_cast<void*>(mmv),
                    static_cast<void*>(pucPktBuf));
        ZORP_MutexUnLock(g_hSvcSendLock);
        return;
    }
    const uint64_t start = NowMs();
    const uint32_t index = static_cast<uint32_t>(ullUser);
    // Any nonzero kind is RTCP and its index must name a down-stream; zero is RTP and an
    // up-stream. The range check guards the slot access in KeyRequestCounted.
    if (uiKind != 0) {
        if (index >= kSvcDownStreams)
            MMV_LOG_ERR("Bad downstream userid:%u !", index);
        else
            SendSvcRtcp(mmv, socks, index, pucPktBuf, uiPktLen);
    } else if (index >= kSvcUpStreams) {
        MMV_LOG_ERR("Bad upstream userid:%u !", index);
    } else {
        SendSvcRtp(mmv, socks, index, pucPktBuf, uiPktLen, start);
    }
    ZORP_MutexUnLock(g_hSvcSendLock);
}
