// The receive thread of a channel: RTP and RTCP from the channel's sockets, checked for their sender, to the
// channel's decoder; on multi-stream channels with SRTP removal per SSRC, the RTCP split per stream and the TMMBR
// answer of the Zeph packet mode; keep-alive packets on second-video channels.
#include <arpa/inet.h>
#include <string.h>

#include "cv_rtcp.h"
#include "cv_rtcp_compose.h"
#include "cv_srtp.h"
#include "media_sock.h"
#include "mmv_svc.h"
#include "wirebytes/wire_bytes.h"

std::atomic<uint64_t> g_printRecvFormTimeCount{0};

namespace {

constexpr uint32_t kVideoSlot = MEDIA_SOCK_VIDEO;
constexpr uint32_t kLooseIp = 131072, kLoosePort = 65536;
constexpr uint32_t kMaxSplit = 20;

// Counts one event and tells whether its value before was a multiple of every (the log thinning).
bool Thinned(uint32_t& counter, uint32_t every) { return counter++ % every == 0; }

// The remote address pair as it stands now (the media thread may replace it while this thread runs).
void RemotePair(const tagMMV* mmv, sockaddr_in* rtp, sockaddr_in* rtcp) {
    *rtp = sockaddr_in{};
    *rtcp = sockaddr_in{};
    if (mmv->pstMediaSocket != nullptr) MmvRemoteAddrs(mmv->pstMediaSocket, rtp, rtcp);
}

}  // namespace

bool MmvRecvSenderOk(const tagMMV* pstMmv, int32_t iResult, const sockaddr_in& from, bool bRtcp) {
    if (iResult <= 0) return false;
    sockaddr_in rtp{}, rtcp{};
    RemotePair(pstMmv, &rtp, &rtcp);
    if ((pstMmv->uiOption & kLooseIp) == 0 && from.sin_addr.s_addr != rtp.sin_addr.s_addr) return false;
    const uint16_t port = bRtcp ? rtcp.sin_port : rtp.sin_port;
    if ((pstMmv->uiOption & kLoosePort) == 0 && from.sin_port != port) return false;
    return true;
}

void VideoSvcDecoderRecvRtpPacket(tagMMV* pstMmv, MmvRecvContext& ctx, uint8_t* pucBuf, int32_t iLen) {
    (void)ctx;
    // Shorter than an RTP header: no SSRC to read.
    if (iLen < 12) return;
    // The media thread does not release a stream while its decoder is fed.
    std::lock_guard<std::recursive_mutex> hold(pstMmv->svcLock);
    if ((pucBuf[0] & 0x80) == 0 && pucBuf[0] != 1) return;
    wirebytes::Reader head(pucBuf, static_cast<size_t>(iLen));
    head.skip(8);
    const uint32_t ssrc = head.be32();
    if (pstMmv->bSvcSrtpRecv == 1) {
        uint32_t block;
        if (pstMmv->uiSvcMode == kSvcModeZeph) {
            block = VIMO_SrtpGetRecv(ssrc);
        } else {
            block = 24;
            for (uint32_t k = 0; k < 24; ++k)
                if (pstMmv->astSvcDownStream[k].uiSsrc == ssrc) {
                    block = k;
                    break;
                }
            if (block == 24) return;
        }
        if (VIMO_SrtpUnprotectById(block, pucBuf, &iLen) != 0) return;
    }
    MmvSvcDownStream* slot = nullptr;
    uint32_t index = 0;
    for (uint32_t k = 0; k < 24; ++k)
        if (pstMmv->astSvcDownStream[k].uiSsrc == ssrc) {
            slot = &pstMmv->astSvcDownStream[k];
            index = k;
            break;
        }
    if (slot == nullptr) {
        const uint32_t before = pstMmv->uiSvcSsrcDropCount.fetch_add(1);
        if (before % 200 == 0) MMV_TRACE_INFO("SRTPINFO ssrc(%u) Drop, count(%u)", ssrc, before + 1);
        return;
    }
    if (slot->bDecStarted != 0 && slot->hDecChannel != 0) {
        if (Thinned(slot->uiRtpInCount, 800))
            MMV_TRACE_INFO("svc_rtp_decode input packet, index:%u, decssrc:%u, count:%u", index, ssrc,
                           slot->uiRtpInCount);
        const int32_t ret = VIMO_V_Decoder_InputPacket(slot->hDecChannel, pucBuf, static_cast<uint32_t>(iLen), 0);
        if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Decoder_InputPacket error(ret:%d) for rtp", ret);
    } else if (Thinned(slot->uiRtpNotStartCount, 200)) {
        MMV_TRACE_INFO("index(%u) not start, ssrc:%u, count:%u", index, ssrc, slot->uiRtpNotStartCount);
    }
}

// The TMMBR answer of the Zeph mode: a TMMBN for the requests, then event 31 with the rate asked for.
void SVCSendTmmbnPacket(tagMMV* pstMmv, MmvRecvContext& ctx, const _RTCP_FBTMMBR_INFO& info) {
    const uint32_t n = info.ucTmmbrNum;
    const uint32_t m = n < 24 ? n : 24;
    for (uint32_t i = 0; i < m; ++i)
        MMV_TRACE_INFO("send tmmbn:ssrc(%u), tmmbn(%u)", info.astTmmbr[i].uiSsrc, info.astTmmbr[i].uiBitRate);
    _RTCP_TMMBN_INFO list[24];
    memset(list, 0, sizeof list);
    uint32_t count = 0;
    for (uint32_t i = 0; i < m; ++i)
        if (info.astTmmbr[i].uiSsrc != 0) {
            list[count].uiSsrc = info.astTmmbr[i].uiSsrc;
            list[count].uiBitRate = info.astTmmbr[i].uiBitRate;
            ++count;
        }
    if (count == 0) {
        MMV_TRACE_INFO("uiTmmbnCount is 0");
    } else if (pstMmv->pstMediaSocket == nullptr) {
        MMV_LOG_ERR("err>socket is null");
    } else {
        uint32_t length = 0;
        VIMO_ComposeTMMBNStream(SvcLargestUpStreamSsrc(pstMmv), list, static_cast<uint8_t>(m), ctx.aucTmmbn, &length);
        if (pstMmv->bSvcSrtpSend != 0) {
            int32_t len = static_cast<int32_t>(length);
            const uint32_t ret = VIMO_SrtpProtectRtcp(ctx.aucTmmbn, &len, sizeof ctx.aucTmmbn);
            if (ret != 0)
                MMV_LOG_ERR("VIMO_SrtpProtectRtcp fail, iResult:%d !", ret);
            else
                length = static_cast<uint32_t>(len);
        }
        sockaddr_in rtp{}, rtcp{};
        RemotePair(pstMmv, &rtp, &rtcp);
        const int32_t sent = MediaSendTo(kVideoSlot, pstMmv->pstMediaSocket->iRtcpSock, ctx.aucTmmbn, length, 0,
                                         reinterpret_cast<const sockaddr*>(&rtcp), sizeof rtcp);
        if (sent < 0)
            MMV_TRACE_INFO("err>SendRtcp  -- iRet:%d, sendto", sent);
        else
            MMV_TRACE_INFO("send tmmbn success!");
    }
    for (uint32_t i = 0; i < m; ++i)
        MMV_TRACE_INFO("ssrc[%u]:TMMBR(%u)", info.astTmmbr[i].uiSsrc, info.astTmmbr[i].uiBitRate);
    const uint32_t entries = n < kRtcpMaxTmmbrEntries ? n : kRtcpMaxTmmbrEntries;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t rate = info.astTmmbr[i].uiBitRate;
        if (info.astTmmbr[i].uiSsrc == 0 || rate == 0) continue;
        ZORP_MutexLock(g_hSvcModifyMmv);
        const uint32_t deduct = pstMmv->uiAuxRateDeduct;
        uint32_t value = rate > deduct ? rate - deduct : 0;
        if (value < 63) value = 63;
        MMV_TRACE_INFO("MMV_RECV_SVC_TMMBR SvcRecvTmmbr(%u) ModifyArsMaxBR(%u) to TmmbrBandwidth(%u)", rate, deduct,
                       value);
        ZORP_MutexUnLock(g_hSvcModifyMmv);
        MmvRaiseEvent(pstMmv, MMV_RECV_SVC_TMMBR, &value, sizeof value);
        break;
    }
}

namespace {

// One stream's part of a split compound to its decoder when that is started, counted either way.
void StreamRtcp(VIMO_V_HANDLE decoder, bool started, uint32_t& inCount, uint32_t& dropCount, uint32_t index,
                uint32_t ssrc, const _RTCP_PACKET& packet) {
    if (started && decoder != 0) {
        if (Thinned(inCount, 800))
            MMV_TRACE_INFO("svc_rtcp_decode input packet, index:%u, ssrc:%u, count:%u", index, ssrc, inCount);
        const int32_t r = VIMO_V_Decoder_InputPacket(decoder, packet.aucData, packet.usLen, 1);
        if (r != 0) MMV_LOG_ERR("err>VIMO_V_Decoder_InputPacket error(ret:%d) for rtp", r);
    } else if (Thinned(dropCount, 200)) {
        MMV_TRACE_INFO("ssrc(%u), svcIndex(%u) len(%u), count:(%u), not start", ssrc, index, packet.usLen, dropCount);
    }
}

}  // namespace

void VideoSvcDecoderRecvRtcpPacket(tagMMV* pstMmv, MmvRecvContext& ctx, uint8_t* pucBuf, int32_t iLen) {
    // The media thread does not release a stream while its decoders are fed.
    std::lock_guard<std::recursive_mutex> hold(pstMmv->svcLock);
    uint8_t count = 0;
    const bool arq = iLen >= 4 && memcmp(pucBuf + 1, "ARQ", 3) == 0;
    if (!arq && pstMmv->bSvcSrtpRecv == 1) {
        const uint32_t before = static_cast<uint32_t>(iLen);
        const uint32_t ret = VIMO_SrtpUnprotectRtcp(pucBuf, &iLen);
        if (ret != 0) {
            MMV_LOG_ERR("VIMO_SrtpUnprotectRtcp fail, buflen:%u, ret:%u", before, ret);
            return;
        }
        if (iLen >= 1501 || iLen < 0) {
            MMV_LOG_ERR("rtcpBufLen not right, rtcpBufLen:%d", iLen);
            return;
        }
    }
    memset(&ctx.stFeedback, 0, sizeof ctx.stFeedback);
    const bool zeph = pstMmv->uiSvcMode == kSvcModeZeph;
    const uint32_t ret =
        zeph ? VIMO_ParseRtcpToSingleStreamForZeph(pucBuf, static_cast<uint32_t>(iLen), ctx.astSplit, &count,
                                                   kMaxSplit, &ctx.stFeedback)
             : VIMO_ParseRtcpToSingleStream(pucBuf, static_cast<uint32_t>(iLen), ctx.astSplit, &count, kMaxSplit);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_ParseRtcpToSingleStream error(ret:%d)", ret);
        return;
    }
    if (zeph && iLen >= 2 && pucBuf[1] == 200) {
        for (auto& slot : pstMmv->astSvcDownStream) {
            if (slot.hDecChannel == 0 || slot.bDecStarted == 0) continue;
            const int32_t r = VIMO_V_Decoder_InputPacket(slot.hDecChannel, pucBuf, static_cast<uint32_t>(iLen), 1);
            if (r != 0) MMV_LOG_ERR("err>VIMO_V_Decoder_InputPacket error(ret:%d) for rtp", r);
        }
    }
    uint32_t lastSlot = 0;
    for (uint32_t i = 0; i < count && i < kMaxSplit; ++i) {
        const _RTCP_PACKET& packet = ctx.astSplit[i];
        const uint32_t ssrc = packet.uiSsrc;
        bool done = false;
        for (uint32_t k = 0; k < 4 && !done; ++k) {
            MmvSvcUpStream& up = pstMmv->astSvcUpStream[k];
            if (up.uiSsrc != ssrc) continue;
            done = true;
            StreamRtcp(up.hRtcpChannel, up.bRtcpStarted != 0, up.uiRtcpInCount, up.uiRtcpNotStartCount, k, ssrc,
                       packet);
        }
        for (uint32_t k = 0; k < 24 && !done; ++k) {
            MmvSvcDownStream& down = pstMmv->astSvcDownStream[k];
            if (down.uiSsrc != ssrc) continue;
            done = true;
            lastSlot = k;
            StreamRtcp(down.hDecChannel, down.bDecStarted != 0, down.uiRtcpInCount, down.uiRtcpDropCount, k, ssrc,
                       packet);
        }
        if (!done) {
            MmvSvcDownStream& down = pstMmv->astSvcDownStream[lastSlot];
            if (Thinned(down.uiRtcpDropCount, 200))
                MMV_TRACE_INFO("DownStream ssrc(%u) not right, len(%u),count:(%u), discard ", ssrc, packet.usLen,
                               down.uiRtcpDropCount);
        }
    }
    if (!zeph) return;
    if (ctx.stFeedback.ucTmmbrNum != 0) SVCSendTmmbnPacket(pstMmv, ctx, ctx.stFeedback);
    if (ctx.stFeedback.ucTmmbnNum != 0) SvcTmmbnReceived(pstMmv);
}

void MmvRecvRtpDatagram(tagMMV* pstMmv, MmvRecvContext& ctx, int32_t iResult, const sockaddr_in& from,
                        uint64_t ullUseMs) {
    const uint32_t countBefore = ctx.uiRtpReadCount++;
    const uint64_t timed = g_printRecvFormTimeCount.fetch_add(1) + 1;
    if (ullUseMs >= 201) {
        MMV_TRACE_INFO("PRINT_USETIME ERR use (%llu) ms recv (%d)Bytes", static_cast<unsigned long long>(ullUseMs),
                       iResult);
    } else if (timed >= 800) {
        MMV_TRACE_INFO("PRINT_USETIME INF use (%llu) ms recv (%d)Bytes", static_cast<unsigned long long>(ullUseMs),
                       iResult);
        g_printRecvFormTimeCount.store(0);
    }
    if (countBefore % (pstMmv->bSvc != 0 ? 1500 : 500) == 0) {
        char text[64] = {};
        MmvMaskedAddress(from, text, sizeof text);
        MMV_LOG_INFO("%s", CaptureTypeText(pstMmv->enCaptureType));
        MMV_LOG_INFO("recv no:%d, len:%d, ip:%s, port:%d", ctx.uiRtpReadCount, iResult, text, ntohs(from.sin_port));
    }
    if (!MmvRecvSenderOk(pstMmv, iResult, from, false)) {
        if (ctx.uiRtpReadCount % 500 == 0) MMV_LOG_INFO("rtp ip addr port detected warning!");
        return;
    }
    if (pstMmv->bSvc == 0) {
        if (pstMmv->bDecStarted.load() != 0)
            EngineDecoderInputPacket(pstMmv->hDecChannel, ctx.aucBuf, static_cast<uint32_t>(iResult), 0);
        return;
    }
    VideoSvcDecoderRecvRtpPacket(pstMmv, ctx, ctx.aucBuf, iResult);
}

void MmvRecvRtcpDatagram(tagMMV* pstMmv, MmvRecvContext& ctx, int32_t iResult, const sockaddr_in& from) {
    if (!MmvRecvSenderOk(pstMmv, iResult, from, true)) return;
    if (pstMmv->bSvc == 0) {
        if (pstMmv->bDecStarted.load() != 0)
            EngineDecoderInputPacket(pstMmv->hDecChannel, ctx.aucBuf, static_cast<uint32_t>(iResult), 1);
        return;
    }
    VideoSvcDecoderRecvRtcpPacket(pstMmv, ctx, ctx.aucBuf, iResult);
}

namespace {

int32_t ReadDatagram(int fd, MmvRecvContext& ctx, sockaddr_in* from) {
    memset(ctx.aucBuf, 0, sizeof ctx.aucBuf);
    memset(from, 0, sizeof *from);
    socklen_t fromLen = sizeof *from;
    return MediaRecvfrom(kVideoSlot, fd, ctx.aucBuf, sizeof ctx.aucBuf, 0, reinterpret_cast<sockaddr*>(from),
                         &fromLen);
}

}  // namespace

void* VideoDecoderRecvThread(void* pArg) {
    auto* mmv = static_cast<tagMMV*>(pArg);
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>VideoDecoderRecvThread err:pstMmv  is null");
        return nullptr;
    }
    tagMMVMEDIASOCKET* sock = mmv->pstMediaSocket;
    void* sets = nullptr;
    auto ctx = std::make_unique<MmvRecvContext>();
    if (sock == nullptr) {
        MMV_LOG_ERR("err>VideoDecoderRecvThread err:pstMmv->pstMediaSocket is null");
    } else {
        MMV_LOG_INFO("VideoDecoderRecvThread(%p)hRecvThread(%x)", static_cast<void*>(mmv),
                     static_cast<uint32_t>(mmv->hRecvThread));
        MMV_LOG_INFO("%s", CaptureTypeText(mmv->enCaptureType));
        if ((mmv->uiOption & kLooseIp) != 0) MMV_LOG_INFO("using loose ip nego");
        if ((mmv->uiOption & kLoosePort) != 0) MMV_LOG_INFO("using loose port nego");
        sets = MediaAllocSets(kVideoSlot);
        if (sets == nullptr) MMV_LOG_ERR("pvSets is null!");
    }
    if (sets != nullptr) {
        const int maxFd = sock->iRtpSock > sock->iRtcpSock ? sock->iRtpSock : sock->iRtcpSock;
        while (mmv->bRecvThreadExit.load() == 0) {
            MediaFdZero(kVideoSlot, sets);
            MediaFdSet(kVideoSlot, sets, sock->iRtpSock);
            MediaFdSet(kVideoSlot, sets, sock->iRtcpSock);
            timeval timeout{0, 5000};
            const int32_t ready = MediaSelect(kVideoSlot, maxFd + 1, sets, nullptr, nullptr, &timeout);
            if (ready == 0) continue;
            if (ready < 0) {
                MMV_LOG_ERR("err>select, result(%d)", ready);
                MmvSleepMs(5);
                continue;
            }
            sockaddr_in from{};
            if (MediaCheckSets(kVideoSlot, sock->iRtpSock, sets) != 0) {
                const uint64_t start = ZORP_GetSystemTime();
                const int32_t got = ReadDatagram(sock->iRtpSock, *ctx, &from);
                MmvRecvRtpDatagram(mmv, *ctx, got, from, ZORP_GetSystemTime() - start);
            }
            if (MediaCheckSets(kVideoSlot, sock->iRtcpSock, sets) != 0) {
                const int32_t got = ReadDatagram(sock->iRtcpSock, *ctx, &from);
                MmvRecvRtcpDatagram(mmv, *ctx, got, from);
            }
            if (ctx->uiRtpReadCount % 100 == 0 && mmv->enMediaType == MMV_AUX) MMVSendEmptyPacket(sock);
        }
        ZORP_MemFreeD(sets, __LINE__, __FILE__);
        MMV_LOG_INFO("%s", CaptureTypeText(mmv->enCaptureType));
        MMV_LOG_INFO("VideoDecoderRecvThread(decoder channel:%x)", static_cast<uint32_t>(mmv->hDecChannel));
    }
    ctx.reset();
    // The last touch of the record: after the post the close may free it.
    auto* sem = static_cast<ZORP_SEM_S*>(mmv->hRecvThreadSem);
    if (sem != nullptr) ZORP_SemPost(sem);
    return nullptr;
}

bool MmvStartRecvThread(tagMMV* pstMmv) {
    return MmvStartWorkerThread(&pstMmv->hRecvThread, &pstMmv->hRecvThreadSem, pstMmv->bRecvThreadExit,
                                VideoDecoderRecvThread, pstMmv, "VideoDecoderRecvThread");
}

void MmvStopRecvThread(tagMMV* pstMmv) {
    MmvStopWorkerThread(&pstMmv->hRecvThread, &pstMmv->hRecvThreadSem, pstMmv->bRecvThreadExit, "hRecvThread");
}
