// The channel's RTP and RTCP socket pair: a pre-opened pair taken over or an own pair created and bound, buffer
// sizes, time-outs and the DSCP marking, and the close of an own pair. Every socket call goes through the video
// slot of the media socket layer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <mutex>

#include "kelto_mask_keyword.h"
#include "media_sock.h"
#include "mmv_internal.h"

namespace {

constexpr uint32_t kVideoSlot = MEDIA_SOCK_VIDEO;
constexpr uint32_t kEncoderBit = 4;
constexpr int kTimeoutSeconds = 3;

// An IPv4 socket address of an address text and a port; false when the text is not an IPv4 address (the pair
// holds IPv4 addresses only).
bool Ipv4Address(const char* text, uint16_t port, sockaddr_in* out) {
    memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(port);
    return inet_pton(AF_INET, text, &out->sin_addr) == 1;
}

// The remote RTP and RTCP addresses (RTCP port: RTP port plus 1). False for an IPv6 channel or a text that is no
// IPv4 address: sending to a converted bad text would reach 255.255.255.255.
bool RemoteAddresses(const tagMMV* mmv, tagMMVMEDIASOCKET* socks) {
    if (mmv->bIPv6 != 0 || !Ipv4Address(mmv->acRemoteAddr, mmv->usRemotePort, &socks->stRemoteRtp) ||
        !Ipv4Address(mmv->acRemoteAddr, static_cast<uint16_t>(mmv->usRemotePort + 1), &socks->stRemoteRtcp)) {
        char masked[64] = "*";
        kelto_filter_ipaddr_str(mmv->acRemoteAddr, masked, sizeof masked);
        MMV_LOG_ERR("err>remote address is not IPv4: %s (IPv6:%u)", masked, mmv->bIPv6);
        return false;
    }
    return true;
}

// A socket of the video slot bound to address; -1 when it cannot be created. The results are logged with the
// kind's texts.
int OpenBound(const sockaddr_in& address, const char* kind) {
    const int fd = MediaSocket(kVideoSlot, AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) {
        MMV_LOG_ERR("err>VideoOpenMediaSocket, socket %s err ret(%d)", kind, fd);
        return -1;
    }
    MMV_LOG_INFO("VideoOpenMediaSocket, socket %s ok", kind);
    const int32_t ret = MediaBind(kVideoSlot, fd, reinterpret_cast<const sockaddr*>(&address), 16);
    if (ret < 0)
        MMV_LOG_ERR("err>VideoOpenMediaSocket, bind %s err ret(%d)", kind, ret);
    else
        MMV_LOG_INFO("VideoOpenMediaSocket, bind %s ok", kind);
    return fd;
}

void SetTimeout(int fd, int option, const char* fail, const char* done) {
    const timeval limit{kTimeoutSeconds, 0};
    if (MediaSetSockOpt(kVideoSlot, fd, SOL_SOCKET, option, &limit, sizeof limit) != 0)
        MMV_LOG_ERR(fail, ZORP_GetLastSocketErr());
    else
        MMV_LOG_INFO(done, kTimeoutSeconds);
}

void SetSocketOptions(const tagMMVMEDIASOCKET* socks) {
    const uint32_t type = MediaGetType(kVideoSlot);
    if (type == MEDIA_SOCK_KAVUN || type > MEDIA_SOCK_GRELL_MODE3) return;
    const int size = type == MEDIA_SOCK_GRELL ? 250000 : 500000;
    if (MediaSetSockOpt(kVideoSlot, socks->iRtpSock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0)
        MMV_LOG_ERR("err>SO_RCVBUF");
    if (MediaSetSockOpt(kVideoSlot, socks->iRtpSock, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0)
        MMV_LOG_ERR("err>SO_SNDBUF");
    SetTimeout(socks->iRtpSock, SO_SNDTIMEO, "err>rtp SO_SNDTIMEO :ret(%d)", "send rtp timeout:%d");
    SetTimeout(socks->iRtcpSock, SO_SNDTIMEO, "err>rtcp SO_SNDTIMEO :ret(%d)", "send rtcp timeout:%d");
    SetTimeout(socks->iRtpSock, SO_RCVTIMEO, "err>rtp SO_RCVTIMEO :ret(%d)", "recv rtp timeout:%d");
    SetTimeout(socks->iRtcpSock, SO_RCVTIMEO, "err>rtcp SO_RCVTIMEO :ret(%d)", "recv rtcp timeout:%d");
}

}  // namespace

uint32_t VideoOpenMediaSocket(tagMMV* pstMmv) {
    tagMMV* mmv = pstMmv;
    if (mmv->pstMediaSocket != nullptr) {
        MMV_LOG_ERR("err>VideoOpenMediaSocket, sockets should not open");
        return 1;
    }
    tagMMVMEDIASOCKET addresses{};
    addresses.iRtpSock = addresses.iRtcpSock = -1;
    if (!Ipv4Address(mmv->acLocalAddr, mmv->usLocalPort, &addresses.stLocalRtp) ||
        !Ipv4Address(mmv->acLocalAddr, static_cast<uint16_t>(mmv->usLocalPort + 1), &addresses.stLocalRtcp)) {
        char masked[64] = "*";
        kelto_filter_ipaddr_str(mmv->acLocalAddr, masked, sizeof masked);
        MMV_LOG_ERR("err>local address is not IPv4: %s", masked);
        return 1;
    }
    if (!RemoteAddresses(mmv, &addresses)) return 1;
    auto* socks = static_cast<tagMMVMEDIASOCKET*>(ZORP_MemMallocS(sizeof(tagMMVMEDIASOCKET), 0, __LINE__, __FILE__));
    if (socks == nullptr) {
        MMV_LOG_ERR("MediaSocket malloc fail!");
        return 1;
    }
    *socks = addresses;
    socks->iRtpSock = OpenBound(socks->stLocalRtp, "RTP");
    socks->iRtcpSock = OpenBound(socks->stLocalRtcp, "RTCP");
    mmv->pstMediaSocket = socks;
    MMV_LOG_INFO("VideoOpenMediaSocket(%p,%d,%d)", static_cast<void*>(mmv), socks->iRtpSock, socks->iRtcpSock);
    MMV_LOG_INFO("VideoOpenMediaSocket ok(%x,%x)", static_cast<unsigned>(socks->iRtpSock),
                 static_cast<unsigned>(socks->iRtcpSock));
    return 0;
}

void VideoSetQos(tagMMV* pstMmv) {
    const tagMMVMEDIASOCKET* socks = pstMmv->pstMediaSocket;
    if (socks == nullptr) {
        MMV_LOG_ERR("err>socket is null");
        return;
    }
    if (pstMmv->uiQos >= 64) {
        MMV_LOG_ERR("err>qos not right:%d", static_cast<int>(pstMmv->uiQos));
        return;
    }
    MMV_LOG_INFO("socket qos: %d", static_cast<int>(pstMmv->uiQos));
    const int tos = static_cast<int>(pstMmv->uiQos * 4);
    const int32_t rtp = MediaSetSockOpt(kVideoSlot, socks->iRtpSock, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
    const int32_t rtcp = MediaSetSockOpt(kVideoSlot, socks->iRtcpSock, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
    if (rtp != 0 || rtcp != 0) MMV_LOG_ERR("err>failed to set qos:rtp ret(%d), rtcp ret(%d)", rtp, rtcp);
}

uint32_t SetOtherSocketParam(tagMMV* pstMmv, const tagMMVOPENPARAMS* pstParams, uint32_t uiSwitch) {
    tagMMV* mmv = pstMmv;
    if (mmv->enCaptureType == MMV_CAPTURE_SARVO_AUX) {
        MMV_LOG_INFO("sarvo encoder not need socket");
        return 0;
    }
    auto* preOpened = static_cast<tagMMVMEDIASOCKET*>(pstParams->pPreOpenSocket);
    if (preOpened != nullptr) {
        MMV_LOG_INFO("socket(rtp:%08x %x %d, rtcp:%08x %x %d)", static_cast<unsigned>(preOpened->iRtpSock),
                     ntohl(preOpened->stLocalRtp.sin_addr.s_addr), ntohs(preOpened->stLocalRtp.sin_port),
                     static_cast<unsigned>(preOpened->iRtcpSock), ntohl(preOpened->stLocalRtcp.sin_addr.s_addr),
                     ntohs(preOpened->stLocalRtcp.sin_port));
        tagMMVMEDIASOCKET remote{};
        if (!RemoteAddresses(mmv, &remote)) return 1;
        mmv->bRecvThreadExit.store(0);
        // An own pair that a pre-opened one replaces goes now; a pre-opened one stays with the media service.
        if (mmv->pstMediaSocket != preOpened) VideoFreeMediaSocket(mmv);
        mmv->bSocketByCaller = 1;
        mmv->pstMediaSocket = preOpened;
        char masked[64] = "*";
        kelto_filter_ipaddr_str(mmv->acRemoteAddr, masked, sizeof masked);
        MMV_LOG_INFO("remote addr=%s:%u", masked, static_cast<unsigned>(mmv->usRemotePort));
        preOpened->stRemoteRtp = remote.stRemoteRtp;
        preOpened->stRemoteRtcp = remote.stRemoteRtcp;
    } else {
        MMV_LOG_ERR("err>no socket input");
        mmv->bRecvThreadExit.store(0);
        mmv->bSocketByCaller = 0;
        if (VideoOpenMediaSocket(mmv) != 0) {
            MMV_LOG_ERR("err>VideoOpenMediaSocket()");
            return 1;
        }
    }
    SetSocketOptions(mmv->pstMediaSocket);
    if ((uiSwitch & kEncoderBit) != 0) VideoSetQos(mmv);
    MMV_LOG_DEBUG("RETURN");
    return 0;
}

uint32_t VideoCloseMediaSocket(tagMMV* pstMmv) {
    tagMMVMEDIASOCKET* socks = pstMmv->pstMediaSocket;
    if (socks == nullptr) {
        MMV_LOG_ERR("err>VideoCloseMediaSocket, sockets should not close");
        return 0;
    }
    if (socks->iRtpSock != -1) {
        MMV_LOG_ERR("err>VideoCloseMediaSocket, closesocket RTP");
        MediaCloseSock(kVideoSlot, socks->iRtpSock);
        socks->iRtpSock = -1;
    }
    if (socks->iRtcpSock != -1) {
        MMV_LOG_ERR("err>VideoCloseMediaSocket, closesocket RTCP");
        MediaCloseSock(kVideoSlot, socks->iRtcpSock);
        socks->iRtcpSock = -1;
    }
    MMV_LOG_DEBUG("RETURN");
    return 1;
}

void VideoFreeMediaSocket(tagMMV* pstMmv) {
    tagMMVMEDIASOCKET* socks = pstMmv->pstMediaSocket;
    if (socks == nullptr || pstMmv->bSocketByCaller != 0) return;
    VideoCloseMediaSocket(pstMmv);
    ZORP_MemFreeD(socks, __LINE__, __FILE__);
    pstMmv->pstMediaSocket = nullptr;
}

namespace {

std::mutex& RemoteAddrLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

}  // namespace

void MmvRemoteAddrs(const tagMMVMEDIASOCKET* socks, sockaddr_in* rtp, sockaddr_in* rtcp) {
    std::lock_guard<std::mutex> hold(RemoteAddrLock());
    *rtp = socks->stRemoteRtp;
    *rtcp = socks->stRemoteRtcp;
}

void MmvSetRemoteAddrs(tagMMVMEDIASOCKET* socks, const sockaddr_in& rtp, const sockaddr_in& rtcp) {
    std::lock_guard<std::mutex> hold(RemoteAddrLock());
    socks->stRemoteRtp = rtp;
    socks->stRemoteRtcp = rtcp;
}
