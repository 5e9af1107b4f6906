// The exported capability records: the settings a host gives (devices by index, processing switches, gains, render
// windows, the projection client's functions), the devices and codecs the engines offer (arrays the caller owns
// until MEDIA_ReleaseMem) and their release; and the local previews, which take the same device checks.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MediaFrame.h"
#include "kelto_call_mediaservice.h"
#include "kelto_os_mem.h"

using namespace mediaframe;

namespace {

int32_t Clamped(int32_t value) { return value < -1 ? -1 : value; }

// A bounded copy that leaves the field empty when the text does not fit with its zero.
template <size_t N>
void PutText(char (&field)[N], const std::string& text, size_t bound) {
    memset(field, 0, N);
    if (text.size() <= bound && text.size() < N) memcpy(field, text.data(), text.size());
}

// A device index against the number of devices of its type; false (3) for a rejected one.
bool DeviceIndexOk(const Site& site, int32_t index, uint32_t type, const char* what) {
    if (index == 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "%s index is 0,always success", what);
        return true;
    }
    if (index < 0) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s index < 0", what);
        return false;
    }
    uint32_t count = 0;
    Service().GetAudioDeviceNum(type, count);
    if (static_cast<uint32_t>(index) >= count) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "%s index(%d) >= %s num(%u)", what, index, what, count);
        return false;
    }
    return true;
}

// Zero-filled arrays from the OS adapter's allocator; every array made by one getter call is freed again when a
// later one cannot be made.
class Arrays {
public:
    ~Arrays() {
        if (!m_kept) {
            for (void** slot : m_made) {
                ZORP_MemFree(*slot);
                *slot = nullptr;
            }
        }
    }
    template <class T>
    bool Make(T*& slot, size_t count) {
        slot = nullptr;
        if (count == 0) return true;
        void* block = ZORP_MemMalloc(count * sizeof(T));
        if (block == nullptr) return false;
        memset(block, 0, count * sizeof(T));
        slot = static_cast<T*>(block);
        m_made.push_back(reinterpret_cast<void**>(&slot));
        return true;
    }
    void Keep() { m_kept = true; }

private:
    std::vector<void**> m_made;
    bool m_kept = false;
};

template <class T>
void FreeArray(T*& slot) {
    if (slot == nullptr) return;
    ZORP_MemFree(slot);
    slot = nullptr;
}

void FillCodecs(tagMEDIA_CODEC_ITEM* items, const CMediaVideoCodecCapsList& codecs, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const CMediaVideoCodecCaps& c = *codecs.items[i];
        PutText(items[i].codecName, c.strName, 30);
        items[i].uiPt = static_cast<uint8_t>(c.uiPt);
        items[i].uiHdEncoder = c.usHdEncoder;
        items[i].uiHdDecoder = c.usHdDecoder;
    }
}

} // namespace

extern "C" int32_t MEDIA_SetAudioCaps(tagMEDIA_AUDIO_CAPS* pstAudioCaps) {
    const Site site = MEDIA_SITE;
    return StandardCall<CSetAudioCaps>(
        CallRows{site, {{pstAudioCaps, "pstAudioCaps is null!"}}, "SetAudioCaps fail", true},
        [&](CSetAudioCaps& req) {
            const tagMEDIA_AUDIO_CAPS& caps = *pstAudioCaps;
            req.iSsd = caps.iSsd;
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "iSsd:%u", caps.iSsd);
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "uiParamMask:0x%x", caps.uiParamMask);
            if ((caps.uiParamMask & 0x1) != 0) {
                const tagMEDIA_AUDIO_DEVICE& dev = caps.stAudioDevice;
                if ((dev.uiParamMask & 0x1) != 0) {
                    const int32_t index = Clamped(dev.iCapturerIndex);
                    if (!DeviceIndexOk(site, index, 1, "capture")) return false;
                    req.iCapturerIndex = index;
                } else if ((dev.uiParamMask & 0x2) != 0) {
                    req.strInfileName.assign(dev.strInfileName, strnlen(dev.strInfileName, sizeof(dev.strInfileName)));
                    if (req.strInfileName.empty()) {
                        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "infilename is null");
                        return false;
                    }
                }
                if ((dev.uiParamMask & 0x4) != 0) {
                    const int32_t index = Clamped(dev.iPlaybackIndex);
                    if (!DeviceIndexOk(site, index, 0x1000, "playback")) return false;
                    req.iPlaybackIndex = index;
                }
                if ((dev.uiParamMask & 0x8) != 0) {
                    req.iOptionAnc = Clamped(dev.iOptionAnc);
                    req.iOptionAec = Clamped(dev.iOptionAec);
                    req.iOptionAgc = Clamped(dev.iOptionAgc);
                    req.iOptionAlt = Clamped(dev.iOptionAlt);
                }
            }
            if ((caps.uiParamMask & 0x2) != 0) {
                const tagMEDIA_AUDIO_PARAMS& p = caps.stAudioParams;
                if ((p.uiParamMask & 0x1) != 0) req.iInGain = Clamped(p.iInGain);
                if ((p.uiParamMask & 0x2) != 0) req.iOutGain = Clamped(p.iOutGain);
                if ((p.uiParamMask & 0x4) != 0) {
                    if ((p.uiDvMask & 0x1) != 0) req.iDvi = Clamped(p.iDvi);
                    if ((p.uiDvMask & 0x2) != 0) req.iDvo = Clamped(p.iDvo);
                }
                req.uiCodecOptionMask = p.uiDvMask;
                if ((p.uiParamMask & 0x10) != 0) {
                    req.m_bVadFlag = p.bVadFlag != 0 ? 1 : 0;
                    req.uiVadGiven = 1;
                }
            }
            return true;
        },
        [](CMediaService& s, CSetAudioCaps& req) { return s.SetAudioCaps(&req); }, [](CSetAudioCaps&) {});
}

extern "C" int32_t MEDIA_GetAudioCaps(tagMEDIA_AUDIO_CAPS_INFO* pstAudioCapsInfo) {
    const Site site = MEDIA_SITE;
    int32_t result = MEDIA_OK;
    const int32_t framed = StandardCall<CGetAudioCaps>(
        CallRows{site, {{pstAudioCapsInfo, "pstAudioCapsInfo is null!"}}, "GetAudioCaps fail", true},
        [&](CGetAudioCaps& req) {
            req.uiSessionId = pstAudioCapsInfo->Ssd;
            return true;
        },
        [](CMediaService& s, CGetAudioCaps& req) { return s.GetAudioCaps(&req); },
        [&](CGetAudioCaps& req) {
            tagMEDIA_AUDIO_CAPS_INFO& info = *pstAudioCapsInfo;
            PutText(info.acVersion, req.strVersion, 127);
            const size_t inputs = std::min<size_t>(req.stDevices.inputs.size(), 255);
            const size_t outputs = std::min<size_t>(req.stDevices.outputs.size(), 255);
            const size_t codecs = std::min<size_t>(req.stCodecs.items.size(), 255);
            info.pstInput = info.pstOutput = nullptr;
            info.pstCodec = nullptr;
            Arrays arrays;
            if (!arrays.Make(info.pstInput, inputs) || !arrays.Make(info.pstOutput, outputs) ||
                !arrays.Make(info.pstCodec, codecs)) {
                info.InputNum = info.OutputNum = info.uiCodecNum = 0;
                result = MEDIA_NO_MEMORY;
                return;
            }
            arrays.Keep();
            info.InputNum = static_cast<uint8_t>(inputs);
            info.OutputNum = static_cast<uint8_t>(outputs);
            info.uiCodecNum = static_cast<uint8_t>(codecs);
            for (size_t i = 0; i < inputs; ++i) {
                info.pstInput[i].index = static_cast<uint8_t>(i);
                PutText(info.pstInput[i].name, req.stDevices.inputs[i]->strName, 254);
            }
            for (size_t i = 0; i < outputs; ++i) {
                info.pstOutput[i].index = static_cast<uint8_t>(i);
                PutText(info.pstOutput[i].name, req.stDevices.outputs[i]->strName, 254);
            }
            for (size_t i = 0; i < codecs; ++i) {
                const CMediaAudioCodecCaps& c = *req.stCodecs.items[i];
                PutText(info.pstCodec[i].name, c.strName, 29);
                info.pstCodec[i].uiValue = c.strFirst.empty() ? 0 : static_cast<uint8_t>(c.strFirst[0]);
            }
            info.uiInGain = req.uiInGain;
            info.uiOutGain = req.uiOutGain;
            info.uiMinVolume = 0;
            info.uiMaxVolume = 100;
            info.iMinPitch = -10;
            info.iMaxPitch = 10;
        });
    return framed != MEDIA_OK ? framed : result;
}

extern "C" int32_t MEDIA_GetVideoCaps(tagMEDIA_VIDEO_CAPS_INFO* pstVideoCapsInfo) {
    const Site site = MEDIA_SITE;
    static const char* const kResolutions[MEDIA_RESOLUTION_NUM] = {
        "sqcif", "qcif", "cif", "cif4", "cif16", "qqvga", "qvga", "vga", "720p", "4vga", "1080p", "16vga",
        "240p",  "360p", "480p"};
    int32_t result = MEDIA_OK;
    const int32_t framed = StandardCall<CGetVideoCaps>(
        CallRows{site, {{pstVideoCapsInfo, "pstVideoCapsInfo is null!"}}, "GetVideoCaps fail", true},
        [&](CGetVideoCaps& req) {
            req.uiSessionId = pstVideoCapsInfo->Ssd;
            return true;
        },
        [](CMediaService& s, CGetVideoCaps& req) { return s.GetVideoCaps(&req); },
        [&](CGetVideoCaps& req) {
            tagMEDIA_VIDEO_CAPS_INFO& info = *pstVideoCapsInfo;
            const size_t captures = std::min<size_t>(req.stDevices.items.size(), 255);
            const size_t codecs = std::min<size_t>(req.stCodecs.items.size(), 255);
            info.stDeviceInfo.pstCapture = nullptr;
            info.stCodecInfo.pstVideoCodec = nullptr;
            info.stCodecInfo.pstResolution = nullptr;
            Arrays arrays;
            if (!arrays.Make(info.stDeviceInfo.pstCapture, captures) ||
                !arrays.Make(info.stCodecInfo.pstVideoCodec, codecs) ||
                !arrays.Make(info.stCodecInfo.pstResolution, MEDIA_RESOLUTION_NUM)) {
                info.stDeviceInfo.CaptureNum = info.stCodecInfo.CodecNum = info.stCodecInfo.ResolutionNum = 0;
                result = MEDIA_NO_MEMORY;
                return;
            }
            arrays.Keep();
            info.stDeviceInfo.CaptureNum = static_cast<uint8_t>(captures);
            for (size_t i = 0; i < captures; ++i) {
                const CMediaVideoCaptureCaps& c = *req.stDevices.items[i];
                tagMEDIA_DEVICE_ITEM& item = info.stDeviceInfo.pstCapture[i];
                item.index = static_cast<uint8_t>(i);
                item.orientation = c.uiOrientation;
                PutText(item.name, c.strName, 254);
                item.deviceId = c.uiDeviceID;
            }
            info.stCodecInfo.CodecNum = static_cast<uint8_t>(codecs);
            FillCodecs(info.stCodecInfo.pstVideoCodec, req.stCodecs, codecs);
            info.stCodecInfo.ResolutionNum = MEDIA_RESOLUTION_NUM;
            for (uint8_t i = 0; i < MEDIA_RESOLUTION_NUM; ++i) {
                PutText(info.stCodecInfo.pstResolution[i].name, kResolutions[i], 15);
                info.stCodecInfo.pstResolution[i].id = static_cast<uint8_t>(i + 1);
            }
            info.uiReserved = 0;
        });
    return framed != MEDIA_OK ? framed : result;
}

extern "C" int32_t MEDIA_GetSecondVideoCaps(tagMEDIA_SECOND_VIDEO_CAPS_INFO* pstSecondVideoCapsInfo) {
    const Site site = MEDIA_SITE;
    int32_t result = MEDIA_OK;
    const int32_t framed = StandardCall<CGetDataCaps>(
        CallRows{site, {{pstSecondVideoCapsInfo, "pstSecondVideoCapsInfo is null!"}}, "GetDataCaps fail", true},
        [&](CGetDataCaps& req) {
            req.uiSessionId = pstSecondVideoCapsInfo->Ssd;
            return true;
        },
        [](CMediaService& s, CGetDataCaps& req) { return s.GetDataCaps(&req); },
        [&](CGetDataCaps& req) {
            tagMEDIA_SECOND_VIDEO_CAPS_INFO& info = *pstSecondVideoCapsInfo;
            const size_t codecs = std::min<size_t>(req.stCodecs.items.size(), 255);
            Arrays arrays;
            if (!arrays.Make(info.pstVideoCodec, codecs)) {
                info.CodecNum = 0;
                result = MEDIA_NO_MEMORY;
                return;
            }
            arrays.Keep();
            info.CodecNum = static_cast<uint8_t>(codecs);
            FillCodecs(info.pstVideoCodec, req.stCodecs, codecs);
            info.uiReserved = 0;
        });
    return framed != MEDIA_OK ? framed : result;
}

extern "C" int32_t MEDIA_ReleaseMem(void* pFreeMem, uint32_t eFreeType) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "KELTO_ReleaseMem freeMem: %p, freeType: %x", pFreeMem, eFreeType);
    if (pFreeMem == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pFreeMem is null!");
        return MEDIA_BAD_ARG;
    }
    switch (eFreeType) {
    case ENUM_FREE_AUDIO_CAPS: {
        auto* info = static_cast<tagMEDIA_AUDIO_CAPS_INFO*>(pFreeMem);
        FreeArray(info->pstCodec);
        FreeArray(info->pstInput);
        FreeArray(info->pstOutput);
        break;
    }
    case ENUM_FREE_VIDEO_CAPS: {
        auto* info = static_cast<tagMEDIA_VIDEO_CAPS_INFO*>(pFreeMem);
        FreeArray(info->stDeviceInfo.pstCapture);
        FreeArray(info->stCodecInfo.pstResolution);
        FreeArray(info->stCodecInfo.pstVideoCodec);
        break;
    }
    case ENUM_FREE_DATA_CAPS:
        FreeArray(static_cast<tagMEDIA_SECOND_VIDEO_CAPS_INFO*>(pFreeMem)->pstVideoCodec);
        break;
    case ENUM_FREE_CAPTURE_INFO: {
        auto* info = static_cast<_MEDIA_CAPTURE_INFO*>(pFreeMem);
        if (info->pstDevice != nullptr) {
            for (uint8_t i = 0; i < info->ucDeviceNum; ++i) FreeArray(info->pstDevice[i].pstCaps);
        }
        FreeArray(info->pstDevice);
        break;
    }
    default:
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "eFreeType is invalid!");
        return MEDIA_BAD_ARG;
    }
    return MEDIA_OK;
}

namespace {

// A render part into the service's render: its bits become the service's (0x1 window, 0x2 display, 0x4 mirror,
// 0x8 rotation, 0x10 picture). False when a window was asked for and is null: it is then not passed on.
bool TakeRender(const Site& site, const tagMEDIA_RENDER_PARAMS& from, CMediaVideoRender& to, bool rotation) {
    bool ok = true;
    uint32_t flags = 0;
    if ((from.uiParamMask & 0x1) != 0) {
        if (from.pRender == nullptr) {
            MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "Render is wrong:%p", from.pRender);
            ok = false;
        } else {
            to.hRender = from.pRender;
            flags |= 0x1;
        }
    }
    if ((from.uiParamMask & 0x4) != 0) {
        to.uiDisplayType = from.uiDisplayType;
        flags |= 0x2;
    }
    if ((from.uiParamMask & 0x10) != 0) {
        to.uiMirror = from.uiMirrorType;
        flags |= 0x4;
    }
    if (rotation && (from.uiParamMask & 0x20) != 0) {
        to.uiRotate = from.uiRotateType;
        flags |= 0x8;
    }
    if ((from.uiParamMask & 0x8) != 0) {
        to.acName.assign(from.StartImage, strnlen(from.StartImage, sizeof(from.StartImage)));
        flags |= 0x10;
    }
    to.uiFlag = flags;
    return ok;
}

// The end of a preview: the service's stop with the handle.
template <class Request>
int32_t EndPreview(const Site& site, uint32_t handle, const char* line, const char* failText,
                   int32_t (CMediaService::*stop)(Request*)) {
    return StandardCall<Request>(
        CallRows{site, {}, failText},
        [&](Request& req) {
            req.uiSessionId = handle;
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, line, handle);
            return true;
        },
        [&](CMediaService& s, Request& req) { return (s.*stop)(&req); }, [](Request&) {});
}

} // namespace

extern "C" int32_t MEDIA_SetVideoCaps(tagMEDIA_VIDEO_CAPS* pstVideoCaps) {
    const Site site = MEDIA_SITE;
    bool windowRefused = false;
    const int32_t framed = StandardCall<CSetVideoCaps>(
        CallRows{site, {{pstVideoCaps, "pstVideoCaps is null!"}}, "SetVideoCaps fail", true},
        [&](CSetVideoCaps& req) {
            const tagMEDIA_VIDEO_CAPS& caps = *pstVideoCaps;
            const tagMEDIA_VIDEO_DEVICE& dev = caps.stVideoDevice;
            CMediaVideoDevice& device = req.stParams.stDevice;
            req.uiSessionId = caps.iSsd;
            if ((caps.uiParamMask & 0x1) != 0) {
                if ((dev.uiParamMask & 0x1) != 0) {
                    const int32_t index = Clamped(dev.iCaptureIdx);
                    if (index < 0) {
                        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "capture index < 0");
                        return false;
                    }
                    if (index == 0) MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "capture index is 0,always success");
                    req.iCaptureIndex = index;
                    req.m_uiUniDeviceID = caps.uiUniDeviceID;
                }
                if ((dev.uiParamMask & 0x2) != 0) {
                    req.strInfileName.assign(dev.strInfileName, strnlen(dev.strInfileName, sizeof(dev.strInfileName)));
                    if (req.strInfileName.empty()) MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "SetVideoCaps InfileName is null");
                }
                if ((dev.uiParamMask & 0x40) != 0 && dev.uiCaptureFunc != 0) {
                    device.uiFlag = MEDIA_VIDEO_DEVICE_SCREEN;
                    device.uiCaptureId = dev.uiCaptureFunc;
                }
                if ((dev.uiParamMask & 0x4) != 0) {
                    req.iCaptureRotation = dev.iCaptureRotation;
                    device.uiDeviceFlags |= MEDIA_VIDEO_ROTATION_GIVEN;
                }
                if ((dev.uiParamMask & 0x10) != 0 && !TakeRender(site, dev.stLocalRender, req.stParams.stLocalRender, true)) {
                    windowRefused = true;
                }
                if ((dev.uiParamMask & 0x20) != 0 &&
                    !TakeRender(site, dev.stRemoteRender, req.stParams.stRemoteRender, true)) {
                    windowRefused = true;
                }
            }
            if ((dev.uiParamMask & 0x80) != 0) {
                device.uiVideoOrient = dev.ucOrientType;
                device.uiPortraitRotation = dev.ucPortraitRotation;
                device.uiLandscapeRotation = dev.ucLandscapeRotation;
                device.uiSeascapeRotation = dev.ucSeascapeRotation;
            }
            if ((dev.uiParamMask & 0x100) != 0) {
                for (size_t i = 0; i < 7 && i < MMV_SVC_STREAM_MAX; ++i) {
                    if (caps.astRender[i].uiSsrc == 0) continue;
                    req.stParams.astSvcRender[i].uiRender = caps.astRender[i].uiRender;
                    req.stParams.astSvcRender[i].uiSsrc = caps.astRender[i].uiSsrc;
                    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "svc render index:%u, ssrc:%u, render:%u",
                                    static_cast<uint32_t>(i), caps.astRender[i].uiSsrc, caps.astRender[i].uiRender);
                }
            }
            if ((dev.uiParamMask & 0x200) != 0) {
                req.stParams.stOsd = caps.stOsd;
                req.stParams.uiOsdSwitch = 1;
            }
            return true;
        },
        [](CMediaService& s, CSetVideoCaps& req) { return s.SetVideoCaps(&req); }, [](CSetVideoCaps&) {});
    return framed == MEDIA_OK && windowRefused ? MEDIA_BAD_ARG : framed;
}

extern "C" int32_t MEDIA_SetSecondVideoCaps(tagMEDIA_SECOND_VIDEO_CAPS* pstSecondVideoCaps) {
    const Site site = MEDIA_SITE;
    bool remoteRefused = false;
    const int32_t framed = StandardCall<CSetDataCaps>(
        CallRows{site, {{pstSecondVideoCaps, "pstSecondVideoCaps is null!"}}, "SetDataCaps fail", true},
        [&](CSetDataCaps& req) {
            const tagMEDIA_SECOND_VIDEO_CAPS& caps = *pstSecondVideoCaps;
            const tagMEDIA_SECOND_VIDEO_DEVICE& dev = caps.stSecondVideoDevice;
            CMediaVideoDevice& device = req.stParams.stDevice;
            req.uiSessionId = caps.m_uiSsd;
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "m_uiSsd:%u, uiParamMask:0x%x, device uiParamMask:0x%x", caps.m_uiSsd,
                            caps.uiParamMask, dev.uiParamMask);
            if ((caps.uiParamMask & 0x1) == 0) return true;
            // Function pointers are logged as pointers.
            if ((dev.uiParamMask & 0x40) != 0 && dev.pCaptureFunc != nullptr) {
                device.uiFlag = MEDIA_VIDEO_DEVICE_SCREEN;
                device.pCaptureFunc = dev.pCaptureFunc;
                MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "pCaptureFunc:%p", reinterpret_cast<void*>(dev.pCaptureFunc));
            }
            if ((dev.uiParamMask & 0x100) != 0 && dev.pResolutionFunc != nullptr) {
                device.pResolutionFunc = dev.pResolutionFunc;
                MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "pResolutionFunc:%p", dev.pResolutionFunc);
            }
            if ((dev.uiParamMask & 0x80) != 0 && dev.pSarvoAuxSendFunc != nullptr) {
                device.SarvoAuxSendFunc = dev.pSarvoAuxSendFunc;
                MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "pSarvoAuxSendFunc:%p", reinterpret_cast<void*>(dev.pSarvoAuxSendFunc));
            }
            if ((dev.uiParamMask & 0x10) != 0) TakeRender(site, dev.stLocalRender, req.stParams.stLocalRender, false);
            if ((dev.uiParamMask & 0x20) != 0 &&
                !TakeRender(site, dev.stRemoteRender, req.stParams.stRemoteRender, false)) {
                remoteRefused = true;
            }
            return true;
        },
        [](CMediaService& s, CSetDataCaps& req) { return s.SetDataCaps(&req); }, [](CSetDataCaps&) {});
    return framed == MEDIA_OK && remoteRefused ? MEDIA_BAD_ARG : framed;
}

extern "C" int32_t MEDIA_AudioPreview(tagMEDIA_AUDIO_PREVIEW* pstAudioPreview) {
    const Site site = MEDIA_SITE;
    return StandardCall<CStartAudioPreview>(
        CallRows{site, {{pstAudioPreview, "pstAudioPreview is null!"}}, "StartAudioPreview fail", true, true},
        [&](CStartAudioPreview& req) {
            const tagMEDIA_AUDIO_PREVIEW& p = *pstAudioPreview;
            const tagMEDIA_AUDIO_DEVICE& dev = p.stDevice;
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "pstAudioPreview->stDevice.uiParamMask : 0x%x", dev.uiParamMask);
            if ((dev.uiParamMask & 0x1) != 0) {
                const int32_t index = Clamped(dev.iCapturerIndex);
                req.sCaptureIndex = static_cast<int16_t>(index);
                MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "iCapturerIndex:%d", index);
                if (!DeviceIndexOk(site, index, 1, "capture")) return false;
            }
            if ((dev.uiParamMask & 0x4) != 0) {
                // Stored as 16 bits: a negative index becomes 65535 and is refused by the count.
                const uint16_t stored = static_cast<uint16_t>(Clamped(dev.iPlaybackIndex));
                req.sPlaybackIndex = static_cast<int16_t>(stored);
                MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "iPlaybackIndex:%d", dev.iPlaybackIndex);
                if (!DeviceIndexOk(site, stored, 0x1000, "playback")) return false;
            }
            if ((dev.uiParamMask & 0x8) != 0) {
                req.stOptions.iOptionAnc = dev.iOptionAnc;
                req.stOptions.iOptionAec = dev.iOptionAec;
                MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "iOptionAnc:%u, iOptionAec:%u", dev.iOptionAnc, dev.iOptionAec);
            }
            req.stCodec.strName.assign(p.acCodecName, strnlen(p.acCodecName, sizeof(p.acCodecName)));
            req.stCodec.ulPayloadType = p.uiCodecValue;
            if ((p.uiParamMask & 0x1) != 0) req.stVolume.usInGain = p.usInGain;
            if ((p.uiParamMask & 0x2) != 0) req.stVolume.usOutGain = p.usOutGain;
            if ((p.uiParamMask & 0x4) != 0) {
                req.stVolume.stCodecOptions.ulDvi = p.uiDvi;
                req.stVolume.stCodecOptions.ulDvo = p.uiDvo;
            }
            const CMediaAudioCodecOption& dv = req.stVolume.stCodecOptions;
            req.stVolume.ulCodecOption = (dv.ulDvi != 0 ? 0x1u : 0u) | (dv.ulDvo != 0 ? 0x10000u : 0u);
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "Codec InGain: %u, OutGain: %u, Dvi: %u, Dvo: %u",
                            req.stVolume.usInGain, req.stVolume.usOutGain, dv.ulDvi, dv.ulDvo);
            return true;
        },
        [](CMediaService& s, CStartAudioPreview& req) { return s.StartAudioPreview(&req); },
        [&](CStartAudioPreview& req) { pstAudioPreview->uiHandle = req.uiSessionId; });
}

extern "C" int32_t MEDIA_EndAudioPreview(uint32_t uiHandle) {
    return EndPreview<CStopAudioPreview>(MEDIA_SITE, uiHandle, "SsD: %u", "StopAudioPreview fail",
                                         &CMediaService::StopAudioPreview);
}

extern "C" int32_t MEDIA_VideoPreview(tagMEDIA_VIDEO_PREVIEW* pstVideoPreview) {
    const Site site = MEDIA_SITE;
    return StandardCall<CStartVideoPreview>(
        CallRows{site, {{pstVideoPreview, "pstVideoPreview is null!"}}, "StartVideoPreview fail", true, true},
        [&](CStartVideoPreview& req) {
            const tagMEDIA_VIDEO_PREVIEW& p = *pstVideoPreview;
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "pstVideoPreview->uiParamMask:0x%x", p.uiParamMask);
            if ((p.uiParamMask & 0x1) != 0) {
                const int32_t index = Clamped(p.iCaptureIdx);
                MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "iCaptureIdx:%d", index);
                if (index < 0) {
                    MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "capture index < 0");
                    return false;
                }
                if (index == 0) {
                    MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO, "capture index is 0,always success");
                } else {
                    uint32_t count = 0;
                    Service().GetVideoDeviceNum(count);
                    if (static_cast<uint32_t>(index) >= count) {
                        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "capture index(%d) >= capture num(%u)", index, count);
                        return false;
                    }
                }
                req.iCaptureIndex = index;
            }
            if ((p.uiParamMask & 0x2) != 0) {
                req.strInfileName.assign(p.strInfileName, strnlen(p.strInfileName, sizeof(p.strInfileName)));
                if (req.strInfileName.empty()) MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "InfileName is null");
            }
            if ((p.uiParamMask & 0x8) != 0 && p.uiCaptureFunc != 0) {
                req.stParams.stDevice.uiFlag = MEDIA_VIDEO_DEVICE_SCREEN;
                req.stParams.stDevice.uiCaptureId = p.uiCaptureFunc;
            }
            if ((p.uiParamMask & 0x4) != 0) req.stParams.stDevice.uiRotation = p.iCaptureRotation;
            if ((p.uiParamMask & 0x10) != 0) {
                // The window is passed on even when null: the preview then runs without one.
                TakeRender(site, p.stRender, req.stParams.stLocalRender, false);
                if ((p.stRender.uiParamMask & 0x1) != 0) {
                    req.stParams.stLocalRender.hRender = p.stRender.pRender;
                    req.stParams.stLocalRender.uiFlag |= 0x1;
                }
            }
            MEDIA_FRAME_LOG(site, MEDIA_LOG_INFO,
                            "StartVideoPreview capturerIndex: %u, pRender: %p, top: %d, left: %d, width: %d, height: %d",
                            static_cast<uint32_t>(req.iCaptureIndex), req.stParams.stLocalRender.hRender, 0, 0, 0, 0);
            return true;
        },
        [](CMediaService& s, CStartVideoPreview& req) { return s.StartVideoPreview(&req); },
        [&](CStartVideoPreview& req) { pstVideoPreview->uiHandle = req.uiSessionId; });
}

extern "C" int32_t MEDIA_EndVideoPreview(uint32_t uiHandle) {
    return EndPreview<CStopVideoPreview>(MEDIA_SITE, uiHandle, "StopVideoPreview ssD: %u", "StopVideoPreview fail",
                                         &CMediaService::StopVideoPreview);
}
