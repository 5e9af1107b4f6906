/* A host written in C against the public header only, in the projection client's order: it binds each of the
 * client's 35 imports by name from the shipped library and drives a share, then the audio process's calls. */
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdint.h>
#include <string.h>

#include "kelto_call_mediaservice.h"
#include "projection_host.h"

#define BIND(name)                                                                                                     \
    __typeof__(name)* p_##name = (__typeof__(name)*)dlsym(lib, #name);                                                 \
    if (p_##name == NULL) return host->failedStep = 1000 + __LINE__;

#define BIND_ALL                                                                                                       \
    BIND(MEDIA_Init) BIND(MEDIA_Uninit) BIND(MEDIA_Config) BIND(MEDIA_SetLog) BIND(MEDIA_SetSupportLog)                \
    BIND(MEDIA_SetNotifyCallback) BIND(MEDIA_DoAudioCallBack) BIND(MEDIA_DoSecondVideoCallBack)                        \
    BIND(MEDIA_SetAudioCaps) BIND(MEDIA_GetAudioCaps) BIND(MEDIA_SetSecondVideoCaps) BIND(MEDIA_ReleaseMem)            \
    BIND(MEDIA_GetSpeakVolume) BIND(MEDIA_SetSpeakerVolume) BIND(MEDIA_GetMicVolume) BIND(MEDIA_SetMicVolume)          \
    BIND(MEDIA_SetAudioVolumeScale) BIND(MEDIA_GetAudioVolumeScale) BIND(MEDIA_PlayFile) BIND(MEDIA_EndPlayFile)       \
    BIND(MEDIA_ResetOutputDevice) BIND(MEDIA_SecondVideoControl) BIND(MEDIA_CreateSession)                             \
    BIND(MEDIA_DeleteSession) BIND(MEDIA_SetCryptoInfo) BIND(MEDIA_OpenChannel) BIND(MEDIA_StartChannel)               \
    BIND(MEDIA_StopChannel) BIND(MEDIA_CloseChannel) BIND(MEDIA_UpdateChannel) BIND(MEDIA_GetLocalAddr)                \
    BIND(MEDIA_GetSessVideoStatistic) BIND(MEDIA_SendIdr) BIND(MEDIA_SetSarvoAuxMTU) BIND(MEDIA_EnableVideoNetAte)     \
    (void)p_MEDIA_SetLog;                                                                                              \
    (void)p_MEDIA_SetSupportLog;                                                                                       \
    (void)p_MEDIA_DoAudioCallBack;                                                                                     \
    host->doSecondVideo = p_MEDIA_DoSecondVideoCallBack;

/* A failed step ends the run through its release: a host that gives up undoes what it started (the channel, the
 * session, the service), as the projection client does, and leaves no engine thread behind. */
#define FAIL(step)                                                                                                     \
    do {                                                                                                               \
        host->failedStep = (step);                                                                                     \
        goto release;                                                                                                  \
    } while (0)

/* The host whose share runs: the capture and send functions carry no user value, as in the client. */
static _Atomic(ProjectionHost*) g_host;
static atomic_int g_captureCalls;
static atomic_int g_framesGiven;

int ProjectionHostCaptureCalls(void) { return atomic_load(&g_captureCalls); }
int ProjectionHostFramesGiven(void) { return atomic_load(&g_framesGiven); }

/* Engine threads call the notify function, some at once. */
static atomic_int g_notifications;

static void HostNotify(void* user, _CallBackParams* params) {
    ProjectionHost* host = (ProjectionHost*)user;
    atomic_fetch_add(&g_notifications, 1);
    if (params->notifyType == MEDIA_NTF_RAW_DATA && host->doSecondVideo != NULL) {
        host->doSecondVideo((void*)params->auWord[0], (uint32_t)params->auWord[1], (void*)params->auWord[3],
                            (uint32_t)params->auWord[4]);
    }
}

/* The screen: (buffer, in/out width, in/out height) -> bytes written. It writes the real size, and the next frame
 * (I420, a pattern that moves four pixels a frame) only when it fits the size asked with. */
static int32_t CaptureFrame(uint8_t* buffer, uint32_t* width, uint32_t* height) {
    ProjectionHost* host = atomic_load(&g_host);
    atomic_fetch_add(&g_captureCalls, 1);
    if (host == NULL || width == NULL || height == NULL || host->screenWidth == 0 || host->screenHeight == 0) {
        return 0;
    }
    const int32_t w = (int32_t)host->screenWidth;
    const int32_t h = (int32_t)host->screenHeight;
    const int fits = buffer != NULL && *width >= (uint32_t)w && *height >= (uint32_t)h;
    *width = (uint32_t)w;
    *height = (uint32_t)h;
    if (!fits) return 0;
    const int frame = atomic_fetch_add(&g_framesGiven, 1);
    for (int32_t y = 0; y < h; y++) {
        for (int32_t x = 0; x < w; x++) {
            buffer[y * w + x] = (uint8_t)(((x + frame * 4) / 32 % 2 == 0 ? 40 : 200) + (y * 40 / h));
        }
    }
    uint8_t* u = buffer + w * h;
    uint8_t* v = u + (w / 2) * (h / 2);
    for (int32_t y = 0; y < h / 2; y++) {
        for (int32_t x = 0; x < w / 2; x++) {
            u[y * (w / 2) + x] = (uint8_t)(64 + (x * 128 / (w / 2)));
            v[y * (w / 2) + x] = (uint8_t)(192 - (y * 128 / (h / 2)));
        }
    }
    return w * h * 3 / 2;
}

/* The media service's record of an encoded frame, as the client reads it. */
typedef struct HookParam {
    uint32_t reserved1;
    uint32_t width;
    uint32_t height;
    uint32_t reserved2;
    uint32_t timeStamp;
} HookParam;

/* The client's encoder hook: each encoded frame with the media service's record of it. */
static int32_t SendUnit(const uint8_t* data, uint32_t length, HookParam* param, void* reserved) {
    (void)reserved;
    ProjectionHost* host = atomic_load(&g_host);
    if (data == NULL || length == 0) return 0;
    if (param == NULL) return 1;
    if (host != NULL && host->unit != NULL) {
        host->unit(host, data, length, param->width, param->height, param->timeStamp);
    }
    return 0;
}

int ProjectionHostShare(void* lib, ProjectionHost* host) {
    BIND_ALL
    int started = 0, opened = 0;
    uint32_t ssd = 0;
    atomic_store(&g_captureCalls, 0);
    atomic_store(&g_framesGiven, 0);
    atomic_store(&g_host, host);
    atomic_store(&g_notifications, 0);

    /* 1. Start-up with video and data, and notification. */
    _MediaInit init;
    memset(&init, 0, sizeof(init));
    init.ulVideoSwitch = 1;
    init.ulDataSwitch = 1;
    if (p_MEDIA_Init(&init) != 0) FAIL(1);
    started = 1;
    if (p_MEDIA_SetNotifyCallback(HostNotify, host) != 0) FAIL(2);
    if (host->prepare != NULL) host->prepare(host);

    /* 2. The share's capture function, then its send function. */
    tagMEDIA_SECOND_VIDEO_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    caps.uiParamMask = 0x1;
    caps.stSecondVideoDevice.uiParamMask = 64;
    caps.stSecondVideoDevice.pCaptureFunc = CaptureFrame;
    if (p_MEDIA_SetSecondVideoCaps(&caps) != 0) FAIL(3);
    caps.stSecondVideoDevice.uiParamMask = 128;
    /* The header's type of the send function is not the form the library calls it in. */
    caps.stSecondVideoDevice.pSarvoAuxSendFunc = (PFN_MMV_SARVO_AUX_SEND)(void (*)(void))SendUnit;
    if (p_MEDIA_SetSecondVideoCaps(&caps) != 0) FAIL(4);

    /* 3. The session and its keys. */
    if (p_MEDIA_CreateSession(0, 3, 0, &ssd) != 0 || ssd == 0) FAIL(5);
    _MEDIA_CRYPTO_PARAMS keys;
    memset(&keys, 0, sizeof(keys));
    keys.enCryptoType = MEDIA_CRYPTO_SRTP;
    keys.unCrypto.stSrtp.enCryptoSuiteType = 1;
    keys.unCrypto.stSrtp.ulSrtpKeyLen = 30;
    memset(keys.unCrypto.stSrtp.aucSrtpKey, 0x5C, 30);
    if (p_MEDIA_SetCryptoInfo(ssd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX, 0, &keys) != 0) FAIL(6);
    if (p_MEDIA_SetCryptoInfo(ssd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_RX, 0, &keys) != 0) FAIL(7);

    /* 4. The share channel as the client opens it: its creation values, High profile sent in packet mode 1, and
     * bandwidth and top rate lowered to 95 %. */
    tagMEDIA_CHAN_PARAMS chan;
    memset(&chan, 0, sizeof(chan));
    chan.enMediaType = MEDIA_TYPE_SECOND_VIDEO;
    chan.enMediaDir = MEDIA_DIR_TX;
    chan.bChange = 1;
    chan.bSrtp = 1;
    chan.uiBandwidth = 1920 * 95 / 100;
    tagMEDIA_VIDEO_CHAN_PARAMS* video = &chan.unMediaParam.stVideoParam;
    video->enStreamSrcType = 3;
    video->enProtocolType = 0;
    video->ulPayloadType = 105;
    video->ucProfile = 100;
    video->usLevel = 40;
    video->uiFrameWidth = 1280;
    video->uiFrameHeight = 720;
    video->uiMinDataRate = 10;
    video->uiMaxDataRate = 2560 * 95 / 100;
    video->uiFrameRate = 10;
    video->uiMinFrameRate = 5;
    video->enPacketMode = 1;
    video->uiDataEncQuality = 0;
    if (p_MEDIA_OpenChannel(ssd, &chan) != 0) FAIL(8);
    opened = 1;
    if (p_MEDIA_StartChannel(ssd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX) != 0) FAIL(9);

    /* 5. The terminal's requests during the share. */
    if (p_MEDIA_SendIdr(ssd, 2) != 0) FAIL(10);
    if (p_MEDIA_SetSarvoAuxMTU(ssd, 1200) != 0) FAIL(11);
    p_MEDIA_EnableVideoNetAte(1);
    chan.bChange = 1;
    video->uiFrameRate = 15;
    if (p_MEDIA_UpdateChannel(ssd, &chan) != 0) FAIL(12);
    _SessVideoStatistic stats;
    memset(&stats, 0, sizeof(stats));
    if (p_MEDIA_GetSessVideoStatistic(ssd, &stats) != 0) FAIL(13);
    tagMEDIA_STREAM_CONTROL control = {ssd, 1, 1, 0};
    host->secondVideoControl = p_MEDIA_SecondVideoControl(&control);
    if (host->sharing != NULL) host->sharing(host);

    /* 6. The end, in reverse. */
    if (p_MEDIA_StopChannel(ssd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX) != 0) FAIL(14);
    opened = 0;
    if (p_MEDIA_CloseChannel(ssd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX) != 0) FAIL(15);
    const uint32_t session = ssd;
    ssd = 0;
    if (p_MEDIA_DeleteSession(session) != 0) FAIL(16);
    p_MEDIA_SetNotifyCallback(NULL, NULL);
    started = 0;
    if (p_MEDIA_Uninit() != 0) FAIL(17);
    host->failedStep = 0;
release:
    if (opened) p_MEDIA_CloseChannel(ssd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX);
    if (ssd != 0) p_MEDIA_DeleteSession(ssd);
    if (started) {
        p_MEDIA_SetNotifyCallback(NULL, NULL);
        p_MEDIA_Uninit();
    }
    atomic_store(&g_host, NULL);
    host->notifications = atomic_load(&g_notifications);
    return host->failedStep;
}

int ProjectionHostAudio(void* lib, ProjectionHost* host) {
    BIND_ALL
    int started = 0, opened = 0;
    uint32_t ssd = 0;

    /* Start-up with audio only, the port range from the data port, the session. */
    atomic_store(&g_notifications, 0);
    _MediaInit init;
    memset(&init, 0, sizeof(init));
    init.ulAudioSwitch = 1;
    if (p_MEDIA_Init(&init) != 0) FAIL(101);
    started = 1;
    if (p_MEDIA_SetNotifyCallback(HostNotify, host) != 0) FAIL(102);
    if (host->prepare != NULL) host->prepare(host);
    _MediaConfig config;
    memset(&config, 0, sizeof(config));
    config.ulFlags = 0x1;
    config.stAudio.ulFlags = 0x1;
    config.stAudio.ulPorts = host->audioPortStart | (host->audioPortEnd << 16);
    if (p_MEDIA_Config(&config) != 0) FAIL(103);
    if (p_MEDIA_CreateSession(0, 3, 0, &ssd) != 0 || ssd == 0) FAIL(104);

    /* The local RTP address reported to the main process, asked before the channel opens. */
    memset(&host->audioAddr, 0, sizeof(host->audioAddr));
    host->audioAddr.enAddrType = MEDIA_NET_ADDR_IPV4;
    strcpy(host->audioAddr.unAddrIP.addrIpV4, "127.0.0.1");
    if (p_MEDIA_GetLocalAddr(ssd, MEDIA_TYPE_AUDIO, &host->audioAddr) != 0) FAIL(105);

    /* The channel of the main process's record: G.711 A-law both ways. */
    tagMEDIA_CHAN_PARAMS chan;
    memset(&chan, 0, sizeof(chan));
    chan.enMediaType = MEDIA_TYPE_AUDIO;
    chan.enMediaDir = MEDIA_DIR_TXRX;
    chan.uiBandwidth = 64;
    tagMEDIA_AUDIO_CHAN_PARAMS* audio = &chan.unMediaParam.stAudioParam;
    audio->enProtocolType = 1;
    audio->ulPayloadType = 8;
    audio->ulPacketTime = 20;
    audio->ulSampleRate = 8;
    strcpy(audio->acCodecName, "G711A");
    audio->stRemoteAddr.enAddrType = MEDIA_NET_ADDR_IPV4;
    strcpy(audio->stRemoteAddr.unAddrIP.addrIpV4, "127.0.0.1");
    audio->stRemoteAddr.usRtpPort = (uint16_t)host->audioRemotePort;
    audio->stRemoteAddr.usRtcpPort = (uint16_t)(host->audioRemotePort + 1);
    if (p_MEDIA_OpenChannel(ssd, &chan) != 0) FAIL(106);
    opened = 1;
    if (p_MEDIA_StartChannel(ssd, MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX) != 0) FAIL(107);
    _MEDIA_NET_ADDR_S icp;
    memset(&icp, 0, sizeof(icp));
    icp.enAddrType = MEDIA_NET_ADDR_IPV4;
    strcpy(icp.unAddrIP.addrIpV4, "127.0.0.1");
    host->icpAddr = p_MEDIA_GetLocalAddr(ssd, MEDIA_TYPE_ICP_AUDIO, &icp);

    /* The main process's device operations. */
    tagMEDIA_VOLUME_INFO volume = {0, 50};
    if (p_MEDIA_SetSpeakerVolume(&volume) != 0 || p_MEDIA_GetSpeakVolume(&volume) != 0) FAIL(108);
    if (p_MEDIA_SetMicVolume(&volume) != 0 || p_MEDIA_GetMicVolume(&volume) != 0) FAIL(109);
    float scale = 0.0f;
    if (p_MEDIA_SetAudioVolumeScale(1, 0.5f) != 0 || p_MEDIA_GetAudioVolumeScale(1, &scale) != 0) {
        FAIL(110);
    }
    tagMEDIA_AUDIO_CAPS audioCaps;
    memset(&audioCaps, 0, sizeof(audioCaps));
    audioCaps.iSsd = ssd;
    audioCaps.uiParamMask = 0x1;
    audioCaps.stAudioDevice.uiParamMask = 0x1 | 0x4;
    if (p_MEDIA_SetAudioCaps(&audioCaps) != 0) FAIL(111);
    tagMEDIA_AUDIO_CAPS_INFO audioInfo;
    memset(&audioInfo, 0, sizeof(audioInfo));
    if (p_MEDIA_GetAudioCaps(&audioInfo) != 0) FAIL(112);
    if (p_MEDIA_ReleaseMem(&audioInfo, ENUM_FREE_AUDIO_CAPS) != 0) FAIL(113);
    tagMEDIA_PLAY_FILE file;
    memset(&file, 0, sizeof(file));
    strncpy(file.fileName, host->playFile != NULL ? host->playFile : "ring.wav", sizeof(file.fileName) - 1);
    file.loops = 1;
    file.fVolumeScale = 1.0f;
    if (p_MEDIA_PlayFile(&file) != 0) FAIL(114);
    if (p_MEDIA_EndPlayFile(file.handle, 0) != 0) FAIL(115);
    host->resetOutput = p_MEDIA_ResetOutputDevice(ssd);

    /* The close (36006) and the disconnect. */
    if (p_MEDIA_StopChannel(ssd, MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX) != 0) FAIL(116);
    opened = 0;
    if (p_MEDIA_CloseChannel(ssd, MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX) != 0) FAIL(117);
    const uint32_t session = ssd;
    ssd = 0;
    if (p_MEDIA_DeleteSession(session) != 0) FAIL(118);
    p_MEDIA_SetNotifyCallback(NULL, NULL);
    started = 0;
    if (p_MEDIA_Uninit() != 0) FAIL(119);
    host->failedStep = 0;
release:
    if (opened) p_MEDIA_CloseChannel(ssd, MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX);
    if (ssd != 0) p_MEDIA_DeleteSession(ssd);
    if (started) {
        p_MEDIA_SetNotifyCallback(NULL, NULL);
        p_MEDIA_Uninit();
    }
    host->notifications = atomic_load(&g_notifications);
    return host->failedStep;
}
