// The exported audio multicast operations: one channel and codec on the audio engine, IPv4 group addresses added,
// removed and selected, and a receive time-out. IPv6 groups are not supported (5).
#include <stddef.h>
#include <string.h>

#include <string>

#include "MediaAudio.h"
#include "MediaFrame.h"
#include "kelto_call_mediaservice.h"

using namespace mediaframe;

namespace {

constexpr int32_t kNoIpv6 = 5;

// The caller's records as hosts lay them out.
static_assert(sizeof(tagMEDIA_MUTICAST_CODEC) == 48, "multicast codec of the caller");
static_assert(offsetof(tagMEDIA_MUTICAST_CODEC, uiPayloadType) == 32, "payload type after the 32-character name");
static_assert(offsetof(tagMEDIA_MUTICAST_CODEC, auiReserved) == 36, "two words not read");
static_assert(offsetof(tagMEDIA_MUTICAST_CODEC, uiClockRate) == 44, "clock rate");
static_assert(sizeof(_MEDIA_NET_ADDR_S) == 52, "address of the caller");
static_assert(offsetof(_MEDIA_NET_ADDR_S, unAddrIP) == 4 && sizeof(_MEDIA_NET_ADDR_S::unAddrIP) == 40, "address text");
static_assert(offsetof(_MEDIA_NET_ADDR_S, ulScopeId) == 44, "scope id");
static_assert(offsetof(_MEDIA_NET_ADDR_S, usRtpPort) == 48, "RTP port");
static_assert(offsetof(_MEDIA_NET_ADDR_S, usRtcpPort) == 50, "RTCP port");

// The caller's codec record as the adapter's description; the packet time stays 0.
CMutiCastInfo CodecOf(const tagMEDIA_MUTICAST_CODEC& codec) {
    CMutiCastInfo info;
    info.strCodecName.assign(codec.acCodecName, strnlen(codec.acCodecName, sizeof(codec.acCodecName)));
    info.ulPayloadType = codec.uiPayloadType;
    info.ulClockRate = codec.uiClockRate;
    return info;
}

void LogCodec(const Site& site, const CMutiCastInfo& info) {
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "OpenMutiCastChannel codec %s, payloadtype %u, packettime %u, clockrate %u",
                    info.strCodecName.c_str(), info.ulPayloadType, info.ulPacketTime, info.ulClockRate);
}

// The caller's address as the adapter's; false (5, logged) for IPv6.
bool AddressOf(const Site& site, const _MEDIA_NET_ADDR_S& from, CIpAddr& to) {
    to.uiAddrType = from.enAddrType;
    if (to.uiAddrType == MEDIA_NET_ADDR_IPV6) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "Kelto is not support Ipv6 now");
        return false;
    }
    to.strAddr.assign(from.unAddrIP.addrIpV4, strnlen(from.unAddrIP.addrIpV4, sizeof(from.unAddrIP.addrIpV4)));
    to.usRtpPort = from.usRtpPort;
    return true;
}

// An address row: flag test, null record, adapter, IPv6, line, call.
template <class Call>
int32_t AddressRow(const Site& site, _MEDIA_NET_ADDR_S* addr, const char* lineFormat, const char* failText,
                   uint32_t flag, Call&& call) {
    Trace trace(site);
    if (const int32_t refused = RecordRefused(site, true, addr, "pstInetAddr is NULL"); refused >= 0) return refused;
    CAudio* audio = AudioOf(site);
    if (audio == nullptr) return MEDIA_FAIL;
    CIpAddr ip;
    if (!AddressOf(site, *addr, ip)) return kNoIpv6;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, lineFormat, ip.uiAddrType, ip.strAddr.c_str(), ip.usRtpPort, flag);
    if (call(*audio, ip) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s", failText);
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

} // namespace

extern "C" int32_t MEDIA_OpenMutiCastChannel(tagMEDIA_MUTICAST_CODEC* pstCodec) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    if (pstCodec == nullptr) return MEDIA_BAD_ARG;
    const CMutiCastInfo info = CodecOf(*pstCodec);
    LogCodec(site, info);
    return AudioStep(site, "OpenMutiCast fail", [&](CAudio& a) { return a.OpenMutiCast(info); });
}

extern "C" int32_t MEDIA_SetMutiCastCodec(tagMEDIA_MUTICAST_CODEC* pstCodec) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (const int32_t refused = RecordRefused(site, true, pstCodec, "pstCodec is NULL"); refused >= 0) return refused;
    CAudio* audio = AudioOf(site);
    if (audio == nullptr) return MEDIA_FAIL;
    const CMutiCastInfo info = CodecOf(*pstCodec);
    LogCodec(site, info);
    if (audio->SetMutiCastCodec(info) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetMutiCastCodec fail");
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_AddMutiCast(_MEDIA_NET_ADDR_S* pstInetAddr) {
    return AddressRow(MEDIA_SITE, pstInetAddr, "AddMutiCast iptype %u,ipaddr %s, port %u", "AddMutiCast fail", 0,
                      [](CAudio& a, const CIpAddr& ip) { return a.AddMutiCast(ip); });
}

extern "C" int32_t MEDIA_RemoveMutiCast(_MEDIA_NET_ADDR_S* pstInetAddr) {
    return AddressRow(MEDIA_SITE, pstInetAddr, "RemoveMutiCast iptype %u, ipaddr %s, port %u", "RemoveMutiCast fail",
                      0, [](CAudio& a, const CIpAddr& ip) { return a.RemoveMutiCast(ip); });
}

extern "C" int32_t MEDIA_SelectMutiCast(_MEDIA_NET_ADDR_S* pstInetAddr, uint32_t uiPlayFlag) {
    return AddressRow(MEDIA_SITE, pstInetAddr, "SelectMutiCast iptype %u, ipaddr %s, port %u, playflag %u",
                      "SelectMutiCast fail", uiPlayFlag,
                      [&](CAudio& a, const CIpAddr& ip) { return a.SelectMutiCast(ip, uiPlayFlag); });
}

extern "C" int32_t MEDIA_SetMutiCastTimeout(_MEDIA_NET_ADDR_S* pstInetAddr, uint32_t uiTimeout) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    CAudio* audio = AudioOf(site);
    if (audio == nullptr) return MEDIA_FAIL;
    CIpAddr ip;
    const CIpAddr* given = nullptr;
    if (pstInetAddr != nullptr) {
        if (!AddressOf(site, *pstInetAddr, ip)) return kNoIpv6;
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SetMutiCastTimeout iptype %u,ipaddr %s, port %u", ip.uiAddrType,
                        ip.strAddr.c_str(), ip.usRtpPort);
        given = &ip;
    }
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "SetMutiCastTimeout ipAddr %p, timeOut %u",
                    static_cast<const void*>(pstInetAddr), uiTimeout);
    if (audio->SetMutiCastTimeout(given, uiTimeout) != 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetMutiCastTimeout fail");
        return MEDIA_FAIL;
    }
    return MEDIA_OK;
}

extern "C" int32_t MEDIA_CloseMutiCastChannel(void) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!InitTest(site, false)) return MEDIA_NOT_INIT;
    return AudioStep(site, "CloseMutiCast fail", [](CAudio& a) { return a.CloseMutiCast(); });
}
