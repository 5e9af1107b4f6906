// Any bytes as one datagram of the receive thread: the first byte picks the channel kind (ordinary, multi-stream,
// multi-stream in the Zeph mode), the socket (RTP or RTCP) and the loose bits; the rest is the datagram, handed
// on as the thread hands it after reading it.
#include <arpa/inet.h>
#include <string.h>

#include <memory>

#include "mmv_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        MMVInit(nullptr);  // the module locks; the engine is not needed
        return true;
    }();
    (void)started;
    if (size < 1 || size > 1501) return 0;
    auto mmv = std::make_unique<tagMMV>();
    auto ctx = std::make_unique<MmvRecvContext>();
    tagMMVMEDIASOCKET socks{};
    socks.iRtpSock = socks.iRtcpSock = -1;
    socks.stRemoteRtp.sin_family = socks.stRemoteRtcp.sin_family = AF_INET;
    socks.stRemoteRtp.sin_addr.s_addr = socks.stRemoteRtcp.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socks.stRemoteRtp.sin_port = htons(5000);
    socks.stRemoteRtcp.sin_port = htons(5001);
    const uint8_t mode = data[0];
    mmv->pstMediaSocket = (mode & 0x40) != 0 ? nullptr : &socks;
    mmv->bSvc = (mode & 3) != 0 ? 1 : 0;
    mmv->uiSvcMode = (mode & 3) == 2 ? 2 : 1;
    mmv->uiOption = (mode & 0x10) != 0 ? 196608 : 0;
    mmv->uiAuxRateDeduct = 100;
    mmv->astSvcUpStream[0].uiSsrc = 0x11111111;
    mmv->astSvcDownStream[0].uiSsrc = 0x22222222;
    mmv->astSvcDownStream[1].uiSsrc = 0x33333333;
    const bool rtcp = (mode & 4) != 0;
    const int32_t length = static_cast<int32_t>(size - 1);
    memcpy(ctx->aucBuf, data + 1, size - 1);
    sockaddr_in from = rtcp ? socks.stRemoteRtcp : socks.stRemoteRtp;
    if (rtcp)
        MmvRecvRtcpDatagram(mmv.get(), *ctx, length, from);
    else
        MmvRecvRtpDatagram(mmv.get(), *ctx, length, from, 0);
    mmv->pstMediaSocket = nullptr;
    return 0;
}
