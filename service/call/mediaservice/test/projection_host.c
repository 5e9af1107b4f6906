/* A host written in C against the public header only, in the projection client's order: it binds each of the
 * client's 35 imports by name from the shipped library and drives a share and the audio process's calls. */
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

#include "kelto_call_mediaservice.h"
#include "projection_host.h"

#define BIND(name)                                                                                                     \
    __typeof__(name)* p_##name = (__typeof__(name)*)dlsym(lib, #name);                                                 \
    if (p_##name == NULL) return host->failedStep = 1000 + __LINE__;

static void HostNotify(void* user, _CallBackParams* params) {
    ProjectionHost* host = (ProjectionHost*)user;
    host->notifications++;
    if (params->notifyType == MEDIA_NTF_RAW_DATA && host->doSecondVideo != NULL) {
        host->doSecondVideo((void*)params->auWord[0], (uint32_t)params->auWord[1], (void*)params->auWord[3],
                            (uint32_t)params->auWord[4]);
    }
}

static void* CaptureFrame(void* user) {
    (void)user;
    return NULL;
}

static void* SendUnit(void* user) {
    (void)user;
    return NULL;
}

int ProjectionHostRun(void* lib, ProjectionHost* host) {
    BIND(MEDIA_Init) BIND(MEDIA_Uninit) BIND(MEDIA_Config) BIND(MEDIA_SetLog) BIND(MEDIA_SetSupportLog)
    BIND(MEDIA_SetNotifyCallback) BIND(MEDIA_DoAudioCallBack) BIND(MEDIA_DoSecondVideoCallBack)
    BIND(MEDIA_SetAudioCaps) BIND(MEDIA_GetAudioCaps) BIND(MEDIA_SetSecondVideoCaps) BIND(MEDIA_ReleaseMem)
    BIND(MEDIA_GetSpeakVolume) BIND(MEDIA_SetSpeakerVolume) BIND(MEDIA_GetMicVolume) BIND(MEDIA_SetMicVolume)
    BIND(MEDIA_SetAudioVolumeScale) BIND(MEDIA_GetAudioVolumeScale) BIND(MEDIA_PlayFile) BIND(MEDIA_EndPlayFile)
    BIND(MEDIA_ResetOutputDevice) BIND(MEDIA_SecondVideoControl) BIND(MEDIA_CreateSession) BIND(MEDIA_DeleteSession)
    BIND(MEDIA_SetCryptoInfo) BIND(MEDIA_OpenChannel) BIND(MEDIA_StartChannel) BIND(MEDIA_StopChannel)
    BIND(MEDIA_CloseChannel) BIND(MEDIA_UpdateChannel) BIND(MEDIA_GetLocalAddr) BIND(MEDIA_GetSessVideoStatistic)
    BIND(MEDIA_SendIdr) BIND(MEDIA_SetSarvoAuxMTU) BIND(MEDIA_EnableVideoNetAte)
    (void)p_MEDIA_SetLog;
    (void)p_MEDIA_SetSupportLog;
    (void)p_MEDIA_DoAudioCallBack;
    host->doSecondVideo = p_MEDIA_DoSecondVideoCallBack;

    /* 1. Start-up and notification. */
    _MediaInit init;
    memset(&init, 0, sizeof(init));
    init.ulAudioSwitch = 1;
    init.ulVideoSwitch = 1;
    init.ulDataSwitch = 1;
    if (p_MEDIA_Init(&init) != 0) return host->failedStep = 1;
    if (p_MEDIA_SetNotifyCallback(HostNotify, host) != 0) return host->failedStep = 2;
    if (host->prepare != NULL) host->prepare(host);

    /* 2. The data stream's capture function, then its send function. */
    tagMEDIA_SECOND_VIDEO_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    caps.uiParamMask = 0x1;
    caps.stSecondVideoDevice.uiParamMask = 64;
    caps.stSecondVideoDevice.pCaptureFunc = (void*)CaptureFrame;
    if (p_MEDIA_SetSecondVideoCaps(&caps) != 0) return host->failedStep = 3;
    caps.stSecondVideoDevice.uiParamMask = 128;
    caps.stSecondVideoDevice.pSarvoAuxSendFunc = SendUnit;
    if (p_MEDIA_SetSecondVideoCaps(&caps) != 0) return host->failedStep = 4;

    /* 3. The session and its keys. */
    uint32_t ssd = 0;
    if (p_MEDIA_CreateSession(0, 3, 0, &ssd) != 0 || ssd == 0) return host->failedStep = 5;
    _MEDIA_CRYPTO_PARAMS keys;
    memset(&keys, 0, sizeof(keys));
    keys.enCryptoType = MEDIA_CRYPTO_SRTP;
    keys.unCrypto.stSrtp.enCryptoSuiteType = 1;
    keys.unCrypto.stSrtp.ulSrtpKeyLen = 30;
    memset(keys.unCrypto.stSrtp.aucSrtpKey, 0x5C, 30);
    if (p_MEDIA_SetCryptoInfo(ssd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX, 0, &keys) != 0) return host->failedStep = 6;
    if (p_MEDIA_SetCryptoInfo(ssd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_RX, 0, &keys) != 0) return host->failedStep = 7;

    /* 4. The share channel. */
    tagMEDIA_CHAN_PARAMS chan;
    memset(&chan, 0, sizeof(chan));
    chan.enMediaType = MEDIA_TYPE_SECOND_VIDEO;
    chan.enMediaDir = MEDIA_DIR_TX;
    chan.uiBandwidth = 1920;
    chan.bSrtp = 1;
    chan.unMediaParam.stVideoParam.enStreamSrcType = 3;
    chan.unMediaParam.stVideoParam.ulPayloadType = 105;
    chan.unMediaParam.stVideoParam.ucProfile = 100;
    chan.unMediaParam.stVideoParam.usLevel = 40;
    chan.unMediaParam.stVideoParam.uiFrameWidth = 1280;
    chan.unMediaParam.stVideoParam.uiFrameHeight = 720;
    chan.unMediaParam.stVideoParam.uiFrameRate = 15;
    chan.unMediaParam.stVideoParam.uiMinFrameRate = 5;
    chan.unMediaParam.stVideoParam.uiMaxDataRate = 1920;
    chan.unMediaParam.stVideoParam.enPacketMode = 1;
    if (p_MEDIA_OpenChannel(ssd, &chan) != 0) return host->failedStep = 8;
    if (p_MEDIA_StartChannel(ssd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX) != 0) return host->failedStep = 9;

    /* 5. Controls during the share. */
    if (p_MEDIA_SendIdr(ssd, 2) != 0) return host->failedStep = 10;
    if (p_MEDIA_SetSarvoAuxMTU(ssd, 1200) != 0) return host->failedStep = 11;
    p_MEDIA_EnableVideoNetAte(1);
    chan.unMediaParam.stVideoParam.uiFrameRate = 10;
    if (p_MEDIA_UpdateChannel(ssd, &chan) != 0) return host->failedStep = 12;
    _SessVideoStatistic stats;
    memset(&stats, 0, sizeof(stats));
    if (p_MEDIA_GetSessVideoStatistic(ssd, &stats) != 0) return host->failedStep = 13;
    tagMEDIA_STREAM_CONTROL control = {ssd, 1, 1, 0};
    host->secondVideoControl = p_MEDIA_SecondVideoControl(ssd != 0 ? &control : NULL);

    /* The audio process's calls. */
    _MediaConfig config;
    memset(&config, 0, sizeof(config));
    if (p_MEDIA_Config(&config) != 0) return host->failedStep = 14;
    _MEDIA_NET_ADDR_S icp;
    memset(&icp, 0, sizeof(icp));
    icp.enAddrType = MEDIA_NET_ADDR_IPV4;
    strcpy(icp.unAddrIP.addrIpV4, "127.0.0.1");
    host->icpAddr = p_MEDIA_GetLocalAddr(ssd, 4, &icp);
    tagMEDIA_VOLUME_INFO volume = {0, 50};
    if (p_MEDIA_SetSpeakerVolume(&volume) != 0 || p_MEDIA_GetSpeakVolume(&volume) != 0) return host->failedStep = 15;
    if (p_MEDIA_SetMicVolume(&volume) != 0 || p_MEDIA_GetMicVolume(&volume) != 0) return host->failedStep = 16;
    float scale = 0.0f;
    if (p_MEDIA_SetAudioVolumeScale(1, 0.5f) != 0 || p_MEDIA_GetAudioVolumeScale(1, &scale) != 0) {
        return host->failedStep = 17;
    }
    tagMEDIA_AUDIO_CAPS audioCaps;
    memset(&audioCaps, 0, sizeof(audioCaps));
    audioCaps.uiParamMask = 0x1;
    audioCaps.stAudioDevice.uiParamMask = 0x1 | 0x4;
    if (p_MEDIA_SetAudioCaps(&audioCaps) != 0) return host->failedStep = 18;
    tagMEDIA_AUDIO_CAPS_INFO audioInfo;
    memset(&audioInfo, 0, sizeof(audioInfo));
    if (p_MEDIA_GetAudioCaps(&audioInfo) != 0) return host->failedStep = 19;
    if (p_MEDIA_ReleaseMem(&audioInfo, ENUM_FREE_AUDIO_CAPS) != 0) return host->failedStep = 20;
    tagMEDIA_PLAY_FILE file;
    memset(&file, 0, sizeof(file));
    strcpy(file.fileName, "ring.wav");
    if (p_MEDIA_PlayFile(&file) != 0) return host->failedStep = 21;
    if (p_MEDIA_EndPlayFile(file.handle, 0) != 0) return host->failedStep = 22;
    host->resetOutput = p_MEDIA_ResetOutputDevice(ssd);

    /* 6. The end, in reverse. */
    if (p_MEDIA_StopChannel(ssd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX) != 0) return host->failedStep = 23;
    if (p_MEDIA_CloseChannel(ssd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX) != 0) return host->failedStep = 24;
    if (p_MEDIA_DeleteSession(ssd) != 0) return host->failedStep = 25;
    p_MEDIA_SetNotifyCallback(NULL, NULL);
    if (p_MEDIA_Uninit() != 0) return host->failedStep = 26;
    return host->failedStep = 0;
}
