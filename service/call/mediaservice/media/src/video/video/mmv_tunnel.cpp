// The video slot's socket type, the Grell sub-tunnels, socket pairs opened before a channel (kept until
// MMVPostClose), the 12-byte empty RTP packet and the channel's keep-alive thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <unistd.h>

#include "kelto_mask_keyword.h"
#include "media_sock.h"
#include "mmv_internal.h"

std::atomic<PFN_MMV_SLEEP_MS> g_pfnMmvSleepMs{nullptr};

namespace {

constexpr uint32_t kVideoSlot = MEDIA_SOCK_VIDEO;
constexpr uint8_t kEmptyPacket[12] = {0x80, 0x78, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint32_t kTickMs = 50;

// Starts of the Grell sub-tunnels not yet stopped; the media service calls these from one thread.
uint32_t g_uiGrellSubTunnelInitCount = 0;

bool GrellSlot() { return MediaGetType(kVideoSlot) == MEDIA_SOCK_GRELL; }


// A bound UDP socket of the slot, or -1 (a failed bind closes it).
int BoundSocket(uint32_t slot, const sockaddr_in& address, int32_t* bindResult) {
    const int fd = MediaSocket(slot, AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    *bindResult = -1;
    if (fd < 0) return -1;
    *bindResult = MediaBind(kVideoSlot, fd, reinterpret_cast<const sockaddr*>(&address), 16);
    if (*bindResult < 0) {
        MediaCloseSock(kVideoSlot, fd);
        return -1;
    }
    return fd;
}

void* KeepAliveThread(void* argument) {
    tagMMV* mmv = static_cast<tagMMV*>(argument);
    const uint32_t ticks = mmv->uiKeepAliveInterval * 1000 / kTickMs;
    MmvKeepAliveState state;
    while (mmv->bKeepAliveExit.load() == 0) {
        if (MmvKeepAliveTick(state, ticks)) MMVSendEmptyPacket(mmv->pstMediaSocket);
        MmvSleepMs(kTickMs);
    }
    return nullptr;
}

}  // namespace

bool MmvKeepAliveTick(MmvKeepAliveState& state, uint32_t ticksPerInterval) {
    bool send;
    if (!state.slow) {
        // Once a second for the first 30 s.
        send = state.tick % 20 == 0;
        if (state.tick >= 600) {
            state.tick = 0;
            state.slow = true;
        }
    } else {
        send = ticksPerInterval != 0 && state.tick % ticksPerInterval == 0;
        if (state.tick == UINT32_MAX && ticksPerInterval != 0) state.tick = UINT32_MAX % ticksPerInterval;
    }
    ++state.tick;
    return send;
}

void mmvStartRTPKeepAliveThread(tagMMV* pstMmv) {
    if (pstMmv->hKeepAliveThread != 0 || pstMmv->pstMediaSocket == nullptr || pstMmv->uiKeepAliveInterval == 0) return;
    pstMmv->bKeepAliveExit.store(0);
    MMV_LOG_INFO("bexit(%d) keepAlive timer(%u)", 0, pstMmv->uiKeepAliveInterval);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, KeepAliveThread, pstMmv) != 0) {
        MMV_LOG_ERR("err>keep-alive thread not created");
        return;
    }
    pstMmv->hKeepAliveThread = thread;
}

void mmvStopRTPKeepAliveThread(tagMMV* pstMmv) {
    pstMmv->bKeepAliveExit.store(1);
    if (pstMmv->hKeepAliveThread == 0) return;
    MMV_LOG_INFO("bexit(%d) thread handle(%p)", 1, reinterpret_cast<void*>(pstMmv->hKeepAliveThread));
    pthread_join(pstMmv->hKeepAliveThread, nullptr);
    pstMmv->hKeepAliveThread = 0;
}

extern "C" {

int32_t MMVInitTunnel(uint32_t uiType) {
    MMV_LOG_INFO("MMVInitTunnel type:%u", uiType);
    const int32_t ret = MediaIsInited(kVideoSlot) > 0 ? MediaSockSetType(kVideoSlot, uiType)
                                                      : MediaSockInit(kVideoSlot, uiType, nullptr);
    if (ret != 0) {
        MMV_LOG_ERR("err>MMVInitTunnel error");
        return MMV_RESULT_FAIL;
    }
    return MMV_RESULT_OK;
}

int32_t MMVGrellInitSubTunnel(void) {
    if (!GrellSlot()) return MMV_RESULT_OK;
    if (g_uiGrellSubTunnelInitCount == 0) {
        MMV_LOG_INFO("grell bind 0 video tunnels return:%d", MediaGrellBindTunnel(MEDIA_SOCK_VIDEO, 0));
        MMV_LOG_INFO("grell bind 0 data tunnels return:%d", MediaGrellBindTunnel(MEDIA_SOCK_DATA, 0));
    } else if (g_uiGrellSubTunnelInitCount == UINT32_MAX) {
        MMV_LOG_ERR("err->g_uiGrellSubTunnelInitCount is max");
        return MMV_RESULT_FAIL;
    } else {
        MMV_LOG_INFO("g_uiGrellSubTunnelInitCount:%u", g_uiGrellSubTunnelInitCount);
    }
    ++g_uiGrellSubTunnelInitCount;
    return MMV_RESULT_OK;
}

int32_t MMVGrellUninitSubTunnel(void) {
    if (!GrellSlot()) return MMV_RESULT_OK;
    if (g_uiGrellSubTunnelInitCount == 1) {
        MMV_LOG_INFO("grell unbind data tunnels return:%d", MediaGrellUnBindTunnel(MEDIA_SOCK_DATA));
        MMV_LOG_INFO("grell unbind video tunnels return:%d", MediaGrellUnBindTunnel(MEDIA_SOCK_VIDEO));
    } else if (g_uiGrellSubTunnelInitCount == 0) {
        MMV_LOG_ERR("err->g_uiGrellSubTunnelInitCount is 0");
        return MMV_RESULT_FAIL;
    } else {
        MMV_LOG_INFO("g_uiGrellSubTunnelInitCount:%u", g_uiGrellSubTunnelInitCount);
    }
    --g_uiGrellSubTunnelInitCount;
    return MMV_RESULT_OK;
}

int32_t MMVGrellBindSubTunnel(uint32_t uiDataFlag, uint32_t uiTunnel) {
    if (!GrellSlot()) return MMV_RESULT_OK;
    if (uiDataFlag != 0)
        MMV_LOG_INFO("grell bind %d data tunnels return:%d", static_cast<int>(uiTunnel),
                     MediaGrellBindTunnel(MEDIA_SOCK_DATA, uiTunnel));
    else
        MMV_LOG_INFO("grell bind %d video tunnels return:%d", static_cast<int>(uiTunnel),
                     MediaGrellBindTunnel(MEDIA_SOCK_VIDEO, uiTunnel));
    return MMV_RESULT_OK;
}

int32_t MMVPreOpen(void** pOut, tagMMVPREOPENPARAMS* pstParams) {
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    const int32_t range = pstParams != nullptr ? static_cast<int32_t>(pstParams->ulPortRange) : 0;
    if (pOut == nullptr || pstParams == nullptr || pstParams->acAddr[0] == '\0' || range <= 0) {
        MMV_LOG_ERR("param is invalid!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    char address[sizeof pstParams->acAddr];
    memcpy(address, pstParams->acAddr, sizeof address);
    address[sizeof address - 1] = '\0';
    char masked[64] = "*";
    kelto_filter_ipaddr_str(address, masked, sizeof masked);
    MMV_LOG_INFO("addr:%s, port:%u, range:%u bMainVdieo:%d", masked, static_cast<unsigned>(pstParams->usPort),
                 static_cast<unsigned>(range), static_cast<int>(pstParams->uiMainVideo));
    const uint32_t pairs = static_cast<uint32_t>(range) & ~1u;  // an odd range loses its last port
    auto* socks = static_cast<tagMMVMEDIASOCKET*>(ZORP_MemMallocS(sizeof(tagMMVMEDIASOCKET), 0, __LINE__, __FILE__));
    if (socks == nullptr) {
        MMV_LOG_ERR("err>MediaSocket malloc fail!");
        return MMV_RESULT_NO_MEMORY;
    }
    const uint32_t slot = pstParams->uiMainVideo != 0 ? MEDIA_SOCK_VIDEO : MEDIA_SOCK_DATA;
    const uint32_t first = pstParams->usPort;
    bool bound = false;
    // Pairs up to port 65535: a wrap to ports 0 and 1 would bind any free port and report 0.
    for (uint32_t g = 0; g < pairs && first + g + 1 <= 65535; g += 2) {
        MMV_LOG_INFO("for:%d", static_cast<int>(g));
        socks->stLocalRtp = {};
        socks->stLocalRtp.sin_family = AF_INET;
        socks->stLocalRtp.sin_addr.s_addr = ZORP_InetAddr(address);
        socks->stLocalRtp.sin_port = htons(static_cast<uint16_t>(first + g));
        socks->stLocalRtcp = socks->stLocalRtp;
        socks->stLocalRtcp.sin_port = htons(static_cast<uint16_t>(first + g + 1));
        int32_t rtpBind = -1, rtcpBind = -1;
        socks->iRtpSock = BoundSocket(slot, socks->stLocalRtp, &rtpBind);
        socks->iRtcpSock = BoundSocket(slot, socks->stLocalRtcp, &rtcpBind);
        if (socks->iRtpSock >= 0 && socks->iRtcpSock >= 0) {
            bound = true;
            break;
        }
        if (socks->iRtpSock >= 0) {
            MMV_LOG_ERR("err>rtcp bind error:ret(%d), close rtp socket", rtcpBind);
            MediaCloseSock(kVideoSlot, socks->iRtpSock);
        } else if (socks->iRtcpSock >= 0) {
            MMV_LOG_ERR("err>rtp bind error:ret(%d), close rtcp socket", rtpBind);
            MediaCloseSock(kVideoSlot, socks->iRtcpSock);
        } else {
            MMV_LOG_ERR("err>rtp & rtcp bind error rtp ret:%d, rtcp ret:%d", rtpBind, rtcpBind);
        }
        socks->iRtpSock = socks->iRtcpSock = -1;
    }
    if (!bound) {
        ZORP_MemFreeD(socks, __LINE__, __FILE__);
        MMV_LOG_ERR("MMVPreOpen err:no port can be used");
        return MMV_RESULT_FAIL;
    }
    pstParams->usPort = ntohs(socks->stLocalRtp.sin_port);
    *pOut = socks;
    if (GrellSlot()) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        MediaGetSockName(kVideoSlot, socks->iRtpSock, reinterpret_cast<sockaddr*>(&local), &length);
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        kelto_filter_ipaddr_str(text, masked, sizeof masked);
        MMV_LOG_INFO("grell fd:%d, addr(%s, %d)", socks->iRtpSock, masked, ntohs(local.sin_port));
        snprintf(pstParams->acAddr, sizeof pstParams->acAddr, "%s", text);
    }
    MMV_LOG_INFO("MMVPreOpen(%s,%d) hPmmv(%p)", masked, static_cast<int>(pstParams->usPort), static_cast<void*>(socks));
    return MMV_RESULT_OK;
}

int32_t MMVPostClose(void* pPair) {
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_ERR("mmv is uninit!");
        return MMV_RESULT_UNINIT;
    }
    if (pPair == nullptr) {
        MMV_LOG_ERR("hPMMV is null!");
        return MMV_RESULT_NULL_CHANNEL;
    }
    auto* socks = static_cast<tagMMVMEDIASOCKET*>(pPair);
    MediaCloseSock(kVideoSlot, socks->iRtpSock);
    MediaCloseSock(kVideoSlot, socks->iRtcpSock);
    socks->iRtpSock = socks->iRtcpSock = -1;
    ZORP_MemFreeD(socks, __LINE__, __FILE__);
    return MMV_RESULT_OK;
}

void MMVSendEmptyPacket(void* pPair) {
    if (pPair == nullptr) {
        MMV_LOG_ERR("hPMMV is null!");
        return;
    }
    const auto* socks = static_cast<const tagMMVMEDIASOCKET*>(pPair);
    sockaddr_in rtp{}, rtcp{};
    MmvRemoteAddrs(socks, &rtp, &rtcp);
    MediaSendTo(kVideoSlot, socks->iRtpSock, kEmptyPacket, sizeof kEmptyPacket, 0,
                reinterpret_cast<const sockaddr*>(&rtp), 16);
    MediaSendTo(kVideoSlot, socks->iRtcpSock, kEmptyPacket, sizeof kEmptyPacket, 0,
                reinterpret_cast<const sockaddr*>(&rtcp), 16);
}

}  // extern "C"

void MmvSleepMs(uint32_t ms) {
    PFN_MMV_SLEEP_MS sleep = g_pfnMmvSleepMs.load();
    if (sleep != nullptr)
        sleep(ms);
    else
        usleep(ms * 1000);
}
