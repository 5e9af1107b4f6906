// The media adapter's audio part in the audio process: one session, one audio channel both ways. Called on the
// audio link's receive thread and, after that thread is joined, on the main thread; one lock keeps them apart.
#include "sarvo_media_audio.h"

#include <arpa/inet.h>

#include <cstring>
#include <mutex>

#include "kelto_os_adapter.h"
#include "sarvo_internal.h"

namespace {

struct SarvoAudioMedia {
    std::mutex mutex;
    bool serviceUp = false;
    uint32_t sessId = 0;
    bool sessCreated = false;
    bool channelOpen = false;
    tagMEDIA_CHAN_PARAMS chan{};
    uint8_t sendCrypto[SARVO_ICP_CRYPTO_LEN] = {};
    uint8_t recvCrypto[SARVO_ICP_CRYPTO_LEN] = {};
};

SarvoAudioMedia g_audioMedia;

uint32_t GetU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool CryptoEnabled(const uint8_t* record) { return GetU32(record + 4) != 0; }

void WipeKeys() {
    kelto_memset_s(g_audioMedia.sendCrypto, sizeof(g_audioMedia.sendCrypto), 0, sizeof(g_audioMedia.sendCrypto));
    kelto_memset_s(g_audioMedia.recvCrypto, sizeof(g_audioMedia.recvCrypto), 0, sizeof(g_audioMedia.recvCrypto));
}

// The creation values of the audio process's channel.
void SetCreationValues(tagMEDIA_CHAN_PARAMS* c) {
    std::memset(c, 0, sizeof(*c));
    c->enMediaType = MEDIA_TYPE_AUDIO;
    c->enMediaDir = MEDIA_DIR_TXRX;
    c->uiBandwidth = 64;
    tagMEDIA_AUDIO_CHAN_PARAMS& a = c->unMediaParam.stAudioParam;
    a.enProtocolType = 1;
    a.ulPayloadType = 8;
    a.ulPacketTime = 20;
    a.ulSampleRate = 8;
    std::memcpy(a.acCodecName, "G711A", 6);
}

// The record's crypto part as the media service takes it: the 80 bytes lead the SRTP view of its record.
void SetKeys(uint32_t sessId, uint32_t dir, const uint8_t* record, uint8_t protocol) {
    _MEDIA_CRYPTO_PARAMS crypto{};
    std::memcpy(&crypto, record, SARVO_ICP_CRYPTO_LEN);
    SARVO_LOG_DATA(SARVO_LOG_INF, "%s", dir == MEDIA_DIR_TX ? "MEDIA_DIR_TX" : "MEDIA_DIR_RX");
    MEDIA_SetCryptoInfo(sessId, MEDIA_TYPE_AUDIO, dir, protocol, &crypto);
    kelto_memset_s(&crypto, sizeof(crypto), 0, sizeof(crypto));
}

uint32_t CloseLocked() {
    if (!g_audioMedia.channelOpen) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "sarvo enc had closed");
        return SARVO_OK;
    }
    int32_t ret = MEDIA_StopChannel(g_audioMedia.sessId, MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX);
    if (ret != 0) SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_StopChannel failed[%d]!", ret);
    ret = MEDIA_CloseChannel(g_audioMedia.sessId, MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_CloseChannel failed[%d]!", ret);
        return static_cast<uint32_t>(ret);
    }
    g_audioMedia.channelOpen = false;
    return SARVO_OK;
}

uint32_t DeleteLocked(uint32_t sessId) {
    if (!g_audioMedia.sessCreated || sessId != g_audioMedia.sessId) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "MediaSess had been deleted![%u][%u]", sessId, g_audioMedia.sessId);
        return SARVO_OK;
    }
    CloseLocked();
    SARVO_LOG_DATA(SARVO_LOG_INF, "MEDIA_DeleteSession:%u", sessId);
    int32_t ret = MEDIA_DeleteSession(sessId);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_DeleteSession failed[%d]!", ret);
        return SARVO_ERR;
    }
    g_audioMedia.sessCreated = false;
    g_audioMedia.sessId = 0;
    WipeKeys();
    return SARVO_OK;
}

}  // namespace

uint32_t SarvoCM_AudioServiceInit() {
    std::lock_guard<std::mutex> lock(g_audioMedia.mutex);
    if (g_audioMedia.serviceUp) return SARVO_OK;
    _MediaInit init{};
    init.ulAudioSwitch = 1;
    int32_t ret = MEDIA_Init(&init);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_Init failed[%d]!", ret);
        return SARVO_ERR;
    }
    g_audioMedia.serviceUp = true;
    SetCreationValues(&g_audioMedia.chan);
    return SARVO_OK;
}

void SarvoCM_AudioServiceUninit() {
    std::lock_guard<std::mutex> lock(g_audioMedia.mutex);
    DeleteLocked(g_audioMedia.sessId);
    if (g_audioMedia.serviceUp) {
        int32_t ret = MEDIA_Uninit();
        if (ret != 0) SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_Uninit failed[%d]!", ret);
    }
    g_audioMedia.serviceUp = false;
    WipeKeys();
}

uint32_t SarvoCM_SetIcpAudioPortRange(uint32_t startPort, uint32_t endPort) {
    if (startPort == 0 || endPort > 65535 || startPort > endPort) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "audio port range refused: %u-%u", startPort, endPort);
        return SARVO_ERR;
    }
    _MediaConfig config{};
    config.ulFlags = 0x1;
    config.stAudio.ulFlags = 0x1;
    config.stAudio.ulPorts = startPort | (endPort << 16);
    int32_t ret = MEDIA_Config(&config);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_Config failed[%d]!", ret);
        return SARVO_ERR;
    }
    return SARVO_OK;
}

uint32_t SarvoCM_CreateSession(const char* sessText, uint32_t* sessId) {
    if (sessText == nullptr || sessId == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "invalid param[%p][%p]!", static_cast<const void*>(sessText),
                       static_cast<void*>(sessId));
        return SARVO_ERR;
    }
    std::lock_guard<std::mutex> lock(g_audioMedia.mutex);
    if (g_audioMedia.sessCreated) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "MediaSess had created:%u", g_audioMedia.sessId);
        *sessId = g_audioMedia.sessId;
        return SARVO_OK;
    }
    uint32_t id = 0;
    int32_t ret = MEDIA_CreateSession(0, 3, 0, &id);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_CreateSession failed[%d]!", ret);
        return SARVO_ERR;
    }
    SARVO_LOG_DATA(SARVO_LOG_INF, "media session %u created for %s", id, sessText);
    g_audioMedia.sessId = id;
    g_audioMedia.sessCreated = true;
    SetCreationValues(&g_audioMedia.chan);
    *sessId = id;
    return SARVO_OK;
}

uint32_t SarvoCM_DeleteSession(uint32_t sessId) {
    std::lock_guard<std::mutex> lock(g_audioMedia.mutex);
    return DeleteLocked(sessId);
}

uint32_t SarvoCM_GetIcpAudioPreUdpPort(uint32_t sessId, _MEDIA_NET_ADDR_S* addr) {
    if (addr == nullptr) return SARVO_ERR;
    in6_addr probe;
    addr->enAddrType = inet_pton(AF_INET6, addr->unAddrIP.addrIpV6, &probe) == 1 ? MEDIA_NET_ADDR_IPV6
                                                                                : MEDIA_NET_ADDR_IPV4;
    int32_t ret = MEDIA_GetLocalAddr(sessId, MEDIA_TYPE_AUDIO, addr);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_GetLocalAddr failed[%d]!", ret);
        return SARVO_ERR;
    }
    addr->unAddrIP.addrIpV4[sizeof(addr->unAddrIP.addrIpV4) - 1] = '\0';
    SARVO_LOG_DATA(SARVO_LOG_INF, "type:%d[2:ipv4, 23:ipv6], scope:%u, rtp:%u, rtcp:%u", addr->enAddrType,
                   addr->ulScopeId, addr->usRtpPort, addr->usRtcpPort);
    return addr->usRtpPort != 0 ? SARVO_OK : SARVO_ERR;
}

uint32_t SarvoCM_SetIcpAudioCaps(uint32_t sessId, uint32_t len, const uint8_t* record) {
    if (record == nullptr || len != 256) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "uiDataLen error:%u %u", len, 256u);
        return SARVO_ERR;
    }
    tagMEDIA_CHAN_PARAMS c{};
    c.enMediaType = MEDIA_TYPE_AUDIO;
    c.enMediaDir = MEDIA_DIR_TXRX;
    c.uiBandwidth = GetU32(record + 4);
    tagMEDIA_AUDIO_CHAN_PARAMS& a = c.unMediaParam.stAudioParam;
    a.enProtocolType = GetU32(record + 8);
    a.ulPayloadType = GetU32(record + 12);
    a.ulPacketTime = GetU32(record + 16);
    a.ulSampleRate = GetU32(record + 20);
    a.ulCodecParamA = GetU32(record + 24);
    std::memcpy(a.acCodecName, record + 28, sizeof(a.acCodecName));
    a.acCodecName[sizeof(a.acCodecName) - 1] = '\0';
    // The far end's address text (16 bytes, IPv4) and its RTP port; RTCP is the next port.
    char remote[17] = {};
    std::memcpy(remote, record + 44, 16);
    in_addr v4;
    uint32_t rtpPort = GetU32(record + 84);
    if (inet_pton(AF_INET, remote, &v4) != 1 || rtpPort == 0 || rtpPort > 65534) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "remote audio address refused, rtp port %u", rtpPort);
        return SARVO_ERR;
    }
    a.stRemoteAddr.enAddrType = MEDIA_NET_ADDR_IPV4;
    std::memcpy(a.stRemoteAddr.unAddrIP.addrIpV4, remote, sizeof(remote));
    a.stRemoteAddr.usRtpPort = static_cast<uint16_t>(rtpPort);
    a.stRemoteAddr.usRtcpPort = static_cast<uint16_t>(rtpPort + 1);
    a.ulAudioOptC = GetU32(record + 248);
    a.ulAudioOptD = GetU32(record + 252);
    const uint8_t* sendCrypto = record + 88;
    const uint8_t* recvCrypto = record + 168;
    if (CryptoEnabled(sendCrypto) || CryptoEnabled(recvCrypto)) {
        c.bSrtp = 1;
        SARVO_LOG_DATA(SARVO_LOG_INF, "srtp isEnable %u", 1u);
    }
    std::lock_guard<std::mutex> lock(g_audioMedia.mutex);
    if (!g_audioMedia.sessCreated || sessId != g_audioMedia.sessId) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "no media session %u", sessId);
        return SARVO_ERR;
    }
    g_audioMedia.chan = c;
    std::memcpy(g_audioMedia.sendCrypto, sendCrypto, SARVO_ICP_CRYPTO_LEN);
    std::memcpy(g_audioMedia.recvCrypto, recvCrypto, SARVO_ICP_CRYPTO_LEN);
    return SARVO_OK;
}

uint32_t SarvoCM_OpenAudioChannel() {
    std::lock_guard<std::mutex> lock(g_audioMedia.mutex);
    if (!g_audioMedia.sessCreated) return SARVO_ERR_NOT_READY;
    if (g_audioMedia.channelOpen) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "sarvo enc had opened");
        return SARVO_OK;
    }
    uint32_t ssd = g_audioMedia.sessId;
    auto protocol = static_cast<uint8_t>(g_audioMedia.chan.unMediaParam.stAudioParam.enProtocolType);
    if (CryptoEnabled(g_audioMedia.sendCrypto)) SetKeys(ssd, MEDIA_DIR_TX, g_audioMedia.sendCrypto, protocol);
    if (CryptoEnabled(g_audioMedia.recvCrypto)) SetKeys(ssd, MEDIA_DIR_RX, g_audioMedia.recvCrypto, protocol);
    SARVO_LOG_DATA(SARVO_LOG_INF, "enPacketMode:%d uiBandwidth:%u", 0, g_audioMedia.chan.uiBandwidth);
    tagMEDIA_CHAN_PARAMS chan = g_audioMedia.chan;
    int32_t ret = MEDIA_OpenChannel(ssd, &chan);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_OpenChannel failed[%d]!", ret);
        return SARVO_ERR;
    }
    ret = MEDIA_StartChannel(ssd, MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX);
    if (ret != 0) {
        MEDIA_CloseChannel(ssd, MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX);
        SARVO_LOG_DATA(SARVO_LOG_ERR, "MEDIA_StartChannel failed[%d]!", ret);
        return SARVO_ERR;
    }
    g_audioMedia.channelOpen = true;
    return SARVO_OK;
}

uint32_t SarvoCM_CloseAudioChannel() {
    std::lock_guard<std::mutex> lock(g_audioMedia.mutex);
    return CloseLocked();
}

bool SarvoCM_AudioChannelOpen() {
    std::lock_guard<std::mutex> lock(g_audioMedia.mutex);
    return g_audioMedia.channelOpen;
}

uint32_t SarvoCM_AudioSession() {
    std::lock_guard<std::mutex> lock(g_audioMedia.mutex);
    return g_audioMedia.sessCreated ? g_audioMedia.sessId : 0;
}
