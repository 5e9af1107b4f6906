// What leaves an encoder: each frame of the projection stream goes to the application's send function, each RTP
// and RTCP packet of an ordinary channel to the channel's sockets. Runs on engine threads without a lock; the
// counters it writes are atomics, each written by one callback of one encoder.
#include <arpa/inet.h>
#include <string.h>
#include <time.h>

#include "kelto_mask_keyword.h"
#include "media_sock.h"
#include "mmv_internal.h"

namespace {

constexpr uint32_t kVideoSlot = 1;
constexpr uint64_t kSlowSendMs = 200;

tagMMV* ChannelOf(uint64_t user) { return reinterpret_cast<tagMMV*>(static_cast<uintptr_t>(user)); }

uint64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// The EC packet: 0x40 0x61, six zero bytes, then the SSRC of the packet it precedes as it stands there.
void SendEcPacket(int fd, const sockaddr_in& to, uint32_t ssrc) {
    uint8_t ec[12] = {0x40, 0x61, 0, 0, 0, 0, 0, 0};
    memcpy(ec + 8, &ssrc, sizeof ssrc);
    MediaSendTo(kVideoSlot, fd, ec, sizeof ec, 0, reinterpret_cast<const sockaddr*>(&to), 16);
}

// Sends one packet of a kind whose packets so far number `number`, with an EC packet ahead of every 100th when
// the switch is on; gives the send's result and the milliseconds it took.
int32_t SendCounted(int fd, const sockaddr_in& to, uint8_t* packet, uint32_t length, uint32_t number, uint32_t rtcp,
                    uint64_t* took) {
    if (number % 100 == 0) {
        const uint32_t ssrc = VideoGetSsrc(packet, length, rtcp);
        if (fd != -1 && g_bSendEcPktInStream.load() != 0) SendEcPacket(fd, to, ssrc);
    }
    const uint64_t before = NowMs();
    const int32_t ret = MediaSendTo(kVideoSlot, fd, packet, length, 0, reinterpret_cast<const sockaddr*>(&to), 16);
    *took = NowMs() - before;
    return ret;
}

void SendRtcp(tagMMV* mmv, const tagMMVMEDIASOCKET* socks, uint8_t* packet, uint32_t length) {
    uint64_t took = 0;
    sockaddr_in rtp{}, rtcp{};
    MmvRemoteAddrs(socks, &rtp, &rtcp);
    const int32_t ret = SendCounted(socks->iRtcpSock, rtcp, packet, length, mmv->uiRtcpSendCount.load(), 1, &took);
    if (took > kSlowSendMs) MMV_LOG_INFO("RTCP sendto use %llu ms iRet:%d", static_cast<unsigned long long>(took), ret);
    if (ret < 0) MMV_LOG_ERR("err>SendRtcp  -- iRet:%d, sendto", ret);
    mmv->uiRtcpSendCount.fetch_add(1);
}

void SendRtp(tagMMV* mmv, const tagMMVMEDIASOCKET* socks, uint8_t* packet, uint32_t length) {
    const uint32_t number = mmv->uiRtpSendCount.load();
    uint64_t took = 0;
    sockaddr_in rtp{}, rtcp{};
    MmvRemoteAddrs(socks, &rtp, &rtcp);
    const int32_t ret = SendCounted(socks->iRtpSock, rtp, packet, length, number, 0, &took);
    const bool slow = took > kSlowSendMs;
    const bool periodic = number % 500 == 0;
    if (slow || periodic) {
        char address[64];
        MmvMaskedAddress(rtp, address, sizeof address);
        const int port = ntohs(rtp.sin_port);
        if (slow) MMV_LOG_INFO("RTP sendto use %llu ms", static_cast<unsigned long long>(took));
        if (periodic) MMV_LOG_INFO("%s", CaptureTypeText(mmv->enCaptureType));
        MMV_LOG_INFO("send no:%d,len:%d,ip:%s,port:%d, iRet:%d", static_cast<int>(number), static_cast<int>(length),
                     address, port, ret);
    }
    mmv->uiRtpSendCount.fetch_add(1);
    if (ret < 0) {
        const uint32_t errors = mmv->uiRtpSendErrCount.fetch_add(1);
        if (errors % 200 == 0)
            MMV_LOG_ERR("err>SendRtp  -- iRet:%d, sendto Num:%u\243\254sendto err Num:%u", ret, number, errors);
    }
}

}  // namespace

void MmvMaskedAddress(const sockaddr_in& addr, char* out, uint32_t size) {
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    if (kelto_filter_ipaddr_str(text, out, size) != 0) snprintf(out, size, "*");
}

void HookEncoderOutput(uint64_t ullUser, uint32_t uiPoint, VIMO_V_FRAME* pstFrame) {
    if (uiPoint != VIMO_V_HOOK_ENCODER_OUTPUT || pstFrame == nullptr) {
        MMV_LOG_ERR("pstFrame or ePID NULL!");
        return;
    }
    tagMMV* mmv = ChannelOf(ullUser);
    if (mmv == nullptr || mmv->pfnSarvoAuxSend == nullptr) {
        MMV_LOG_ERR("pstMmv or SendCallback NULL!");
        return;
    }
    // 9000 ticks a frame whatever the real timing; the first frame since the hook was registered carries 0.
    tagSarvoCM_S_ENC_HOOK_PARAM param{0, pstFrame->uiWidth, pstFrame->uiHeight, 0, 0};
    uint64_t capturedMs = 0;
    if (VIMO_V_Encoder_GetHighExtAttribute(mmv->hEncChannel, VIMO_V_ENCODER_HOOK_CAPTURED_MS, &capturedMs) == 0)
        param.uiCapturedMs = static_cast<uint32_t>(capturedMs);
    const uint32_t count = mmv->uiHookFrameCount.load();
    param.uiTimeStamp = count == 0 ? 0 : mmv->uiHookTimeStamp.load() + 9000;
    mmv->uiHookTimeStamp.store(param.uiTimeStamp);
    mmv->uiHookFrameCount.store(count + 1);
    // A stopping capture: the frame is dropped, its time stamp is used up.
    if (mmv->bCaptureThreadExit.load() != 0) return;
    if (mmv->pfnSarvoAuxSend(pstFrame->pData, pstFrame->uiLength, &param, nullptr) != 0)
        MMV_LOG_ERR("https send Sarvo AuxData err!");
    if ((count + 1) % 500 == 0) MMV_LOG_INFO("FmeCnt:%u, DLen:%u", count + 1, pstFrame->uiLength);
}

void VideoEncoderSendProc(uint64_t ullUser, uint32_t uiRtcp, uint8_t* pucPktBuf, uint32_t uiPktLen, int32_t iExtra) {
    (void)iExtra;
    tagMMV* mmv = ChannelOf(ullUser);
    const tagMMVMEDIASOCKET* socks = mmv != nullptr ? mmv->pstMediaSocket : nullptr;
    if (mmv == nullptr || socks == nullptr || pucPktBuf == nullptr) {
        MMV_LOG_ERR("err>pstMmv(%x),pstMediaSocket or pucPktBuf(%x) is null",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(mmv)),
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(pucPktBuf)));
        return;
    }
    if (uiRtcp != 0)
        SendRtcp(mmv, socks, pucPktBuf, uiPktLen);
    else
        SendRtp(mmv, socks, pucPktBuf, uiPktLen);
}

void VideoEncoderVirtualProc(uint64_t, uint32_t, uint8_t*, uint32_t, int32_t) {}

uint32_t VideoGrellGetSockLen(uint64_t ullUser) {
    const tagMMV* mmv = ChannelOf(ullUser);
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>pstMmv(%x) is null", 0u);
        return 0;
    }
    const int32_t size = MediaGrellGetTunnelBufSize(mmv->enCaptureType == MMV_CAPTURE_DATA ? 2 : 1);
    return size > 0 ? static_cast<uint32_t>(size) : 0;
}

uint32_t RegisterLocalTmmbrCallback(tagMMV* pstMmv) {
    const uint64_t user = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pstMmv));
    const int32_t ret = VIMO_V_Engine_SetMsgCallback(user, VIMO_V_MSG_BITRATE_REPORT, 0, NotifyFromVIMO);
    if (ret != 0) {
        MMV_LOG_ERR("VIMO_V_Engine_SetMsgCallback  VIMO_V_MSG_BITRATE_REPORT err : %d", ret);
        return 1;
    }
    MMV_LOG_INFO("VIMO_V_Engine_SetMsgCallback  VIMO_V_MSG_BITRATE_REPORT OK");
    return 0;
}

uint32_t VideoGetSsrc(const uint8_t* pucPktBuf, uint32_t uiPktLen, uint32_t bRtcp) {
    if (pucPktBuf == nullptr) {
        MMV_LOG_ERR("pucPktBuf(%x) is null ssrc is 0", 0u);
        return 0;
    }
    uint32_t ssrc = 0;
    if (bRtcp != 0) {
        if (uiPktLen < 8) {
            MMV_LOG_ERR("RTCP uiPktLen(%u) < 8 ssrc is 0", uiPktLen);
            return 0;
        }
        memcpy(&ssrc, pucPktBuf + 4, sizeof ssrc);
    } else {
        if (uiPktLen < 12) {
            MMV_LOG_ERR("RTP uiPktLen(%u) < 12 ssrc is 0", uiPktLen);
            return 0;
        }
        memcpy(&ssrc, pucPktBuf + 8, sizeof ssrc);
    }
    return ssrc;
}
