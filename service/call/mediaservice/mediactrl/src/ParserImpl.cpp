#include "ParserImpl.h"

#include <string.h>

#include <utility>

#include "MediaServiceGlobal.h"

namespace {

CMediaPortPair Ports(uint32_t word) {
    CMediaPortPair pair;
    pair.usStartPort = static_cast<uint16_t>(word & 0xFFFF);
    pair.usEndPort = static_cast<uint16_t>(word >> 16);
    return pair;
}

// Copies value into field when flags has bit.
template <class T, class U>
void Take(uint32_t flags, uint32_t bit, T& field, const U& value) {
    if ((flags & bit) != 0) field = static_cast<T>(value);
}

// The fields a main-video and an aux part share, selected by the part's flags.
void TakeVideoPart(const _MediaVideoCommonConfig& r, uint32_t f, float fValue, CMediaPortPair& ports, uint32_t& qos,
                   CMediaServiceConfig::VideoPart& part) {
    if ((f & 0x1) != 0) ports = Ports(r.ulPorts);
    Take(f, 0x2, qos, r.Qos);
    Take(f, 0x4, part.uiValue, r.ulValue);
    Take(f, 0x10, part.bHdEncoder, r.bHdEncoder);
    Take(f, 0x20, part.bHdDecoder, r.bHdDecoder);
    if ((f & 0x40) != 0) part.ars = r.stArs;
    Take(f, 0x80, part.keyFrameInterval, r.keyFrameInterval);
    Take(f, 0x100, part.arqLatency, r.arqLatency);
    Take(f, 0x200, part.uiValue200, r.ulValue200);
    Take(f, 0x400, part.uiValue400, r.ulValue400);
    Take(f, 0x800, part.uiValue800, r.ulValue800);
    Take(f, 0x1000, part.uiMultiSliceMode, r.ulMultiSliceMode);
    Take(f, 0x4000, part.fValue, fValue);
}

} // namespace

int32_t CMediaServiceConfig::SetAudioConfig(const _AudioConfig* a) {
    if (a == nullptr) return 0;
    uint32_t f = a->ulFlags;
    if ((f & 0x1) != 0) audioPorts = Ports(a->ulPorts);
    if ((f & 0x2) != 0) Mostime = a->Mostime == 0 ? 1 : a->Mostime;
    Take(f, 0x4, audioQos, a->Qos);
    Take(f, 0x8, NetAteLevel, a->NetAteLevel);
    if ((f & 0x10) != 0) {
        NotifyQos = a->NotifyQos;
        QosTime = a->QosTime;
        MosVal = a->MosVal;
        NetLostVal = a->NetLostVal;
        JitterVal = a->JitterVal;
        DelayVal = a->DelayVal;
    }
    if ((f & 0x20) != 0) icpAudioPorts = Ports(a->ulIcpPorts);
    if ((f & 0x40) != 0) memcpy(aucAudioBlock, a->aucBlock, sizeof(aucAudioBlock));
    return 0;
}

int32_t CMediaServiceConfig::SetVideoConfig(const _VideoConfig* v) {
    if (v == nullptr) return 0;
    TakeVideoPart(v->stCommon, v->ulFlags, v->fValue, videoPorts, videoQos, video);
    uint32_t f = v->ulFlags;
    Take(f, 0x2000, uiFixedRotation, v->ulFixedRotation);
    if ((f & 0x8000) != 0) {
        aucVideoBytePair[0] = static_cast<uint8_t>(v->usBytePair & 0xFF);
        aucVideoBytePair[1] = static_cast<uint8_t>(v->usBytePair >> 8);
    }
    Take(f, 0x80000, uiVideoValue80000, v->ulValue80000);
    Take(f, 0x100000, uiVideoValue100000, v->ulValue100000);
    return 0;
}

int32_t CMediaServiceConfig::SetSecondVideoConfig(const _SecondVideoConfig* v) {
    if (v == nullptr) return 0;
    TakeVideoPart(v->stCommon, v->ulFlags, v->fValue, auxPorts, auxQos, aux);
    Take(v->ulFlags, 0x20000, uiAuxInsertSkipFrame, v->ulInsertSkipFrame);
    Take(v->ulFlags, 0x40000, uiAuxEmptyFrame, v->ulEmptyFrame);
    return 0;
}

int32_t CMediaServiceConfig::SetRDCConfig(const _AppConfig* app) {
    if (app == nullptr) return 0;
    rdcPorts.usStartPort = app->usStartPort;
    rdcPorts.usEndPort = app->usEndPort;
    return 0;
}

int32_t CMediaServiceConfig::SetConfig(const _MediaConfig* c) {
    if (c == nullptr) return 0;
    uint32_t f = c->ulFlags;
    if ((f & 0x1) != 0) SetAudioConfig(&c->stAudio);
    Take(f, 0x8000, ForceIdrInfo, c->ForceIdrInfo);
    if ((f & 0x2) != 0) SetVideoConfig(&c->stVideo);
    if ((f & 0x4) != 0) SetSecondVideoConfig(&c->stSecondVideo);
    if ((f & 0x20) != 0) SetRDCConfig(&c->stApp);
    Take(f, 0x8, bLoosePortNego, c->bLoosePortNego);
    Take(f, 0x1000, uiSecondSession, c->ulSecondSession);
    Take(f, 0x2000, RtpRedirectInterval, c->RtpRedirectInterval);
    Take(f, 0x10, uiKeepAliveInterval, c->ulKeepAliveInterval);
    Take(f, 0x4000, uiSessionValue, c->ulSessionValue);
    return 0;
}

void CSetAudioCaps::SetParams(CMediaAudioParams** ppTarget) const {
    MEDIA_TRACE();
    if (ppTarget == nullptr || *ppTarget == nullptr) return;
    CMediaAudioParams& target = **ppTarget;
    CMediaAudioDevice& device = target.stDevice;
    auto setKind = [&device](uint32_t kind) { device.ulOptionWord = (device.ulOptionWord & ~0x3u) | kind; };

    // Device: a capture index, else an input file, then the playback index.
    uint32_t mask = 0;
    uint32_t playbackMask = 0x1000;
    if (iCapturerIndex >= 0) {
        device.ulCaptureIndex = static_cast<uint32_t>(iCapturerIndex) & 0xFFFF;
        setKind(1);
        mask = 1;
        playbackMask = 0x1001;
    } else if (!strInfileName.empty()) {
        device.strInFileName = strInfileName;
        setKind(2);
        mask |= 2;
        playbackMask = mask | 0x1000;
    }
    if (iPlaybackIndex >= 0) {
        device.ulPlaybackIndex = static_cast<uint32_t>(iPlaybackIndex) & 0xFFFF;
        mask = playbackMask;
    }
    bool option = false;
    for (auto [given, field] : {std::pair{iOptionAnc, &device.stOptions.iOptionAnc},
                                std::pair{iOptionAec, &device.stOptions.iOptionAec},
                                std::pair{iOptionAgc, &device.stOptions.iOptionAgc},
                                std::pair{iOptionAlt, &device.stOptions.iOptionAlt}}) {
        if (given < 0) continue;
        *field = given;
        option = true;
    }
    if (option) {
        device.ulOptionWord = device.stOptions.GetOption();
        mask |= 0x80000000u;
    }
    device.ulChangeMask = mask;

    // Volume, VAD and the codec options.
    CMediaAudioVolume& volume = target.stVolume;
    uint32_t volumeMask = 0;
    if (iInGain >= 0) {
        volume.usInGain = static_cast<uint16_t>(iInGain);
        volumeMask = 2;
    }
    if (iOutGain >= 0) {
        volume.usOutGain = static_cast<uint16_t>(iOutGain);
        volumeMask |= 0x2000;
    }
    if (uiVadGiven != 0) {
        target.stEncoder.ulVad = m_bVadFlag;
        target.stDecoder.ulVad = m_bVadFlag;
        volumeMask |= 0x4000000;
    }
    if (iDvi != -1) {
        volume.stCodecOptions.ulDvi = iDvi != 0 ? 1 : 0;
        volume.stCodecOptions.ulValue = uiCodecOptionMask;
    }
    if (iDvo != -1) {
        volume.stCodecOptions.ulDvo = iDvo != 0 ? 1 : 0;
        volume.stCodecOptions.ulValue = uiCodecOptionMask;
    }
    if (iDvi != -1 || iDvo != -1) {
        volume.ulCodecOption = volume.stCodecOptions.GetOption();
        volumeMask |= 0x80000000u;
    }
    volume.ulChangeMask = volumeMask;
    target.stTrans.ulWord = 0;
}

namespace {

// Which render logs a caller writes: bit 2 display, 4 mirror, 8 rotate (the render mask's bits).
constexpr uint32_t RENDER_LOG_ALL = 0x2 | 0x4 | 0x8;

// Copies the render parts the record's change mask selects; the mask itself always replaces the target's.
void TakeRender(const char* side, const CMediaVideoRender& from, CMediaVideoRender& to, uint32_t logs) {
    uint32_t mask = from.uiFlag;
    to.uiFlag = mask;
    if ((mask & 0x1) != 0) to.hRender = from.hRender;
    const struct {
        uint32_t bit;
        const char* what;
        uint32_t CMediaVideoRender::*field;
    } modes[] = {{0x2, "display", &CMediaVideoRender::uiDisplayType},
                 {0x4, "mirror", &CMediaVideoRender::uiMirror},
                 {0x8, "rotate", &CMediaVideoRender::uiRotate}};
    for (const auto& m : modes) {
        if ((mask & m.bit) == 0) continue;
        to.*m.field = from.*m.field;
        if ((logs & m.bit) != 0) MEDIA_LOG(2, "%s %s:%u", side, m.what, to.*m.field);
    }
    if ((mask & 0x10) != 0) to.acName = from.acName;
}

void SetDeviceType(CMediaVideoDevice& device, uint32_t type) {
    device.uiFlag = (device.uiFlag & ~(MEDIA_VIDEO_DEVICE_CAMERA | MEDIA_VIDEO_DEVICE_FILE)) | type;
}

// A screen source takes the caller's capture function (held in the capture index); otherwise a non-empty file
// name makes the device an input file. False when neither applies.
bool TakeScreenOrFile(const CMediaVideoDevice& from, const std::string& file, CMediaVideoDevice& to,
                      bool fileCase) {
    if (from.uiFlag == MEDIA_VIDEO_DEVICE_SCREEN) {
        to.uiFlag = MEDIA_VIDEO_DEVICE_SCREEN;
        to.uiCaptureId = from.uiCaptureId;
        to.pCaptureFunc = from.pCaptureFunc;
        return true;
    }
    if (!fileCase) return false;
    if (!file.empty()) {
        to.strFileInName = file;
        SetDeviceType(to, MEDIA_VIDEO_DEVICE_FILE);
    }
    return true;
}

} // namespace

void CSetVideoCaps::SetParams(CMediaVideoParams** ppTarget, uint32_t bConfigDeviceOnly) const {
    MEDIA_TRACE();
    if (ppTarget == nullptr || *ppTarget == nullptr) return;
    CMediaVideoParams& target = **ppTarget;
    CMediaVideoDevice& device = target.stDevice;
    const CMediaVideoDevice& given = stParams.stDevice;
    auto takeCamera = [&]() {
        SetDeviceType(device, MEDIA_VIDEO_DEVICE_CAMERA);
        device.uiCaptureId = static_cast<uint32_t>(iCaptureIndex);
        device.m_uiUniDeviceID = m_uiUniDeviceID;
        if ((given.uiDeviceFlags & MEDIA_VIDEO_ROTATION_GIVEN) != 0) device.uiRotation = iCaptureRotation;
        device.strFileInName.clear();
    };

    if (bConfigDeviceOnly != 0) {
        if (given.uiFlag != MEDIA_VIDEO_DEVICE_SCREEN && iCaptureIndex >= 0) {
            MEDIA_LOG(2,
                      "bConfigDeviceOnly Set Use DeviceID: %u, m_uiUniDeviceID:%u, Set LargeView Capture "
                      "Rotation,new:%u, old:%u",
                      static_cast<uint32_t>(iCaptureIndex), m_uiUniDeviceID, iCaptureRotation, device.uiRotation);
            takeCamera();
        }
        return;
    }

    if (!TakeScreenOrFile(given, strInfileName, device, iCaptureIndex < 0)) {
        MEDIA_LOG(2, "Set Use DeviceID: %u, m_uiUniDeviceID:%u", static_cast<uint32_t>(iCaptureIndex),
                  m_uiUniDeviceID);
        MEDIA_LOG(2, "Set LargeView Capture Rotation,new:%u, old:%u", iCaptureRotation, device.uiRotation);
        takeCamera();
    }
    TakeRender("local", stParams.stLocalRender, target.stLocalRender, RENDER_LOG_ALL);
    TakeRender("remote", stParams.stRemoteRender, target.stRemoteRender, RENDER_LOG_ALL);
    for (uint32_t i = 0; i < MMV_SVC_STREAM_MAX; ++i) {
        const CMediaVideoSvcRender& pair = stParams.astSvcRender[i];
        if (pair.uiRender == 0) continue;
        target.astSvcRender[i] = pair;
        MEDIA_LOG(2, "(ssrc:%u, render:%u,index:%u)", pair.uiSsrc, pair.uiRender, i);
    }
    if (stParams.uiOsdSwitch != 0) {
        target.stOsd = stParams.stOsd;
        MEDIA_LOG(2, "set OSD param, acOsdString:%.*s, bEnable:%u", static_cast<int>(sizeof(target.stOsd.acOsdString)),
                  target.stOsd.acOsdString, target.stOsd.bEnable);
    }
}

void CSetDataCaps::SetParams(CMediaVideoParams** ppTarget) const {
    MEDIA_TRACE();
    if (ppTarget == nullptr || *ppTarget == nullptr) return;
    CMediaVideoParams& target = **ppTarget;
    const CMediaVideoDevice& given = stParams.stDevice;
    MEDIA_LOG(2, "device flag:%x, device id:%u", given.uiFlag, given.uiCaptureId);
    TakeScreenOrFile(given, strInfileName, target.stDevice, true);
    if (given.pResolutionFunc != nullptr) target.stDevice.pResolutionFunc = given.pResolutionFunc;
    if (given.SarvoAuxSendFunc != nullptr) target.stDevice.SarvoAuxSendFunc = given.SarvoAuxSendFunc;
    TakeRender("local", stParams.stLocalRender, target.stLocalRender, 0x4);
    TakeRender("remote", stParams.stRemoteRender, target.stRemoteRender, 0x2 | 0x4);
}

void CStartVideoPreview::SetParams(CMediaVideoParams** ppTarget) const {
    MEDIA_TRACE();
    if (ppTarget == nullptr || *ppTarget == nullptr) {
        MEDIA_LOG(2, "video param is null");
        return;
    }
    CMediaVideoParams& target = **ppTarget;
    CMediaVideoDevice& device = target.stDevice;
    if (!TakeScreenOrFile(stParams.stDevice, strInfileName, device, iCaptureIndex < 0)) {
        SetDeviceType(device, MEDIA_VIDEO_DEVICE_CAMERA);
        device.uiCaptureId = static_cast<uint32_t>(iCaptureIndex);
        device.uiVideoOrient = stParams.stDevice.uiVideoOrient;
        MEDIA_LOG(2, "Set Use DeviceID: %u, Orient:%u", device.uiCaptureId, device.uiVideoOrient);
        device.strFileInName.clear();
    }
    if (stParams.stLocalRender.hRender != nullptr) {
        target.stLocalRender = stParams.stLocalRender;
    } else {
        target.stLocalRender.acName = stParams.stLocalRender.acName;
    }
    // The preview sends to itself.
    target.stTrans.stRemote.strAddr = target.stTrans.stLocal.strAddr;
    target.stTrans.stRemote.usRtpPort = target.stTrans.stLocal.usRtpPort;
}
