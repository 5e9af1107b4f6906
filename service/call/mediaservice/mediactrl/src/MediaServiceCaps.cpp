// The service's capability operations: the engines' device and codec lists, and new audio, video and data
// settings for a session or for the common parameters, compared with the stored ones so that only what changed
// reaches an open engine channel.
#include <string.h>

#include "MediaAudio.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "MediaVideo.h"

namespace {

// Reaches the caller by two routes: SetAudioCaps returns it, while TargetOf writes it into the
// request's result word and the video and data operations still return 0.
constexpr uint32_t kNoSessionResult = 6;
// Has all 32 bits set. SetDataCaps raises a session's data component option to this value, and a
// later call that finds it already there asks for no channel restart.
constexpr uint32_t kAllComponents = 0xFFFFFFFFu;

// Render change flags of one render block: 0xF for a new render handle, else display 2, mirror 4, rotate 8.
uint32_t RenderFlags(const char* side, const CMediaVideoRender& oldRender, const CMediaVideoRender& newRender,
                     bool withRotate) {
    // A new handle is tested first and returns at once, so 0xF stands for all four bits and the
    // other fields are not compared. Each test needs its uiFlag bit in the new block, so an
    // unmarked field counts as unchanged even when its value differs. Example: uiFlag 0x6 with a
    // different display type and a different mirror gives 0x2 | 0x4 = 0x6.
    if ((newRender.uiFlag & 0x1u) != 0 && newRender.hRender != oldRender.hRender) {
        MEDIA_LOG(MEDIA_LOG_INFO, "%s render:from %p to %p", side, oldRender.hRender, newRender.hRender);
        return 0xF;
    }
    uint32_t flags = 0;
    if ((newRender.uiFlag & 0x2u) != 0 && newRender.uiDisplayType != oldRender.uiDisplayType) {
        MEDIA_LOG(MEDIA_LOG_INFO, "%s display:from %u to %u", side, oldRender.uiDisplayType, newRender.uiDisplayType);
        flags |= 0x2;
    }
    if ((newRender.uiFlag & 0x4u) != 0 && newRender.uiMirror != oldRender.uiMirror) {
        MEDIA_LOG(MEDIA_LOG_INFO, "%s mirror:from %u to %u", side, oldRender.uiMirror, newRender.uiMirror);
        flags |= 0x4;
    }
    // The data stream passes withRotate as false, so a rotate difference there adds no bit. Bit 8
    // can then only arrive as part of the 0xF of a new handle.
    if (withRotate && (newRender.uiFlag & 0x8u) != 0 && newRender.uiRotate != oldRender.uiRotate) {
        MEDIA_LOG(MEDIA_LOG_INFO, "%s rotate:from %u to %u", side, oldRender.uiRotate, newRender.uiRotate);
        flags |= 0x8;
    }
    return flags;
}

void LogTypeChange(uint32_t newType, uint32_t oldType) {
    MEDIA_LOG(MEDIA_LOG_INFO, "modify device, different type(new:%lu, old:%u)", static_cast<unsigned long>(newType),
              oldType);
}

// The screen and input-file cases both streams share; true when they decided (changed tells the outcome).
bool ScreenOrFileChange(const CMediaVideoDevice& oldDevice, const CMediaVideoDevice& newDevice,
                        const std::string& fileName, bool fileCase, bool& changed) {
    // Matches the whole flag word, where the file case below tests a single bit. A session that
    // already shares the screen is decided here too, with changed false, so the engine gets no
    // device call.
    if (newDevice.uiFlag == MEDIA_VIDEO_DEVICE_SCREEN) {
        changed = oldDevice.uiFlag != MEDIA_VIDEO_DEVICE_SCREEN;
        if (changed) LogTypeChange(MEDIA_VIDEO_DEVICE_SCREEN, oldDevice.uiFlag);
        return true;
    }
    // Returning false leaves changed untouched and hands the decision back to the caller.
    // SetVideoCaps then goes on to its camera comparison, while SetDataCaps passes fileCase as
    // true and so always gets a decision.
    if (!fileCase) return false;
    // An empty name means the request names no source, which counts as no change: the device on an
    // open channel stays as it is.
    if (fileName.empty()) {
        MEDIA_LOG(MEDIA_LOG_INFO, "no device");
        changed = false;
    } else if ((oldDevice.uiFlag & MEDIA_VIDEO_DEVICE_FILE) == 0) {
        LogTypeChange(MEDIA_VIDEO_DEVICE_FILE, oldDevice.uiFlag);
        changed = true;
    } else {
        // Both the old and the new source are files here, so only the name can differ. The stored
        // name must still be the old one, which is why callers compare before they hand the block
        // to SetParams.
        changed = fileName != oldDevice.strFileInName;
        if (changed) {
            MEDIA_LOG(MEDIA_LOG_INFO, "modify device, different infilename(new:%s, old:%s)", fileName.c_str(),
                      oldDevice.strFileInName.c_str());
        }
    }
    return true;
}

// What a video or data caps request works on: the refreshed common parameters for session 0, else the session's
// parameters and engine handle; an unknown session sets the request's result to 6 and leaves nothing.
struct CapsTarget {
    CMediaSession* session = nullptr;
    CMediaVideoParams* params = nullptr;
    // Stays null for session 0 and for an unknown session, and can be null for a known session
    // too. Callers take null as a sign to make no engine call.
    void* handle = nullptr;
};

// Three outcomes are possible. Session 0 gives params alone; an unknown id gives three null
// pointers; a known id gives the session with whatever handle and params it holds. Callers
// therefore test session to tell common settings from session settings, and handle to learn
// whether an engine call is due. The result word is written only for an unknown id.
CapsTarget TargetOf(CMediaService& service, uint32_t sessionId, uint32_t& result, bool data, const char* name) {
    CapsTarget target;
    if (sessionId == 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "%s, set common params!", name);
        target.params = data ? service.GetDataParamsPtr() : service.GetVideoParamsPtr();
        return target;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "%s, set ssn params!", name);
    target.session = service.GetSessionById(sessionId);
    if (target.session == nullptr) {
        result = kNoSessionResult;
        return target;
    }
    target.handle = data ? target.session->GetDataHandle() : target.session->GetVideoHandle();
    target.params = data ? target.session->GetDataParamsPtr() : target.session->GetVideoParamsPtr();
    return target;
}

} // namespace

// The version and the lists come from the engine, the two gains from stored parameters. An unknown
// session is no error here: the call still returns 0 and the gain fields keep what the caller put
// there.
int32_t CMediaService::GetAudioCaps(CGetAudioCaps* req) {
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pGetAudioCaps is null");
        return -1;
    }
    if (m_pAudio == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "m_pAudio is NULL ");
        return -1;
    }
    m_pAudio->GetVIMOVersion(req->strVersion);
    m_pAudio->GetDeviceCaps(&req->stDevices);
    m_pAudio->GetCodecsCaps(&req->stCodecs);
    const CMediaAudioParams* params = nullptr;
    if (req->uiSessionId == 0) {
        params = GetAudioParamsPtr();
    } else if (CMediaSession* session = GetSessionById(req->uiSessionId)) {
        params = session->GetAudioParamsPtr();
    }
    if (params != nullptr) {
        req->uiInGain = params->stVolume.usInGain;
        req->uiOutGain = params->stVolume.usOutGain;
    }
    return 0;
}

// Without the adapter the result is -1 and count is left untouched, so callers must look at the
// result before they use count. GetVideoDeviceNum behaves the same way.
int32_t CMediaService::GetAudioDeviceNum(uint32_t kind, uint32_t& count) {
    return m_pAudio != nullptr ? m_pAudio->GetDeviceNum(kind, count) : -1;
}

int32_t CMediaService::GetVideoDeviceNum(uint32_t& count) {
    return m_pVideo != nullptr ? m_pVideo->GetDeviceNum(count) : -1;
}

int32_t CMediaService::GetVideoCaps(CGetVideoCaps* req) {
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pGetVideoCaps is null");
        return -1;
    }
    // Both adapters have to exist, although only the video one is asked for its lists.
    if (m_pAudio == nullptr || m_pVideo == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "m_pAudio or m_pVideo is NULL ");
        return -1;
    }
    m_pVideo->GetDeviceCaps(&req->stDevices);
    m_pVideo->GetCodecsCaps(&req->stCodecs);
    return 0;
}

int32_t CMediaService::GetDataCaps(CGetDataCaps* req) {
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pGetDataCaps is null");
        return -1;
    }
    if (m_pData == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pData is null");
        return -1;
    }
    // The session id serves the log line only. The codec list comes from the adapter without a
    // session lookup, so an unknown id does not fail.
    if (req->uiSessionId != 0) MEDIA_LOG(MEDIA_LOG_INFO, "GetDataCaps, ssd:%u", req->uiSessionId);
    m_pData->GetCodecsCaps(&req->stCodecs);
    return 0;
}

// With no video adapter there is nothing to switch, and that counts as success (0), unlike the
// device counts, which return -1.
int32_t CMediaService::SetBackgrounded(int32_t background) {
    return m_pVideo != nullptr ? m_pVideo->SetBackgrounded(background) : 0;
}

int32_t CMediaService::SetAudioCaps(CSetAudioCaps* req) {
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSetAudioCaps is null");
        return -1;
    }
    CMediaAudioParams* params = nullptr;
    void* handle = nullptr;
    int32_t result = 0;
    if (req->iSsd == 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "SetAudioCaps, set common params!");
        params = GetAudioParamsPtr();
    } else {
        MEDIA_LOG(MEDIA_LOG_INFO, "SetAudioCaps, set ssn params!");
        CMediaSession* session = GetSessionById(req->iSsd);
        if (session == nullptr) return kNoSessionResult;
        params = session->GetAudioParamsPtr();
        handle = session->GetAudioHandle();
    }
    if (params == nullptr) return result;
    // Must come before the two tests below: they read the change masks from the stored block, and
    // those masks decide which engine calls are made.
    req->SetParams(&params);
    // A device change goes to the adapter even with a null handle, which is how a common change
    // (session 0) reaches it.
    if (m_pAudio != nullptr && params->stDevice.ulChangeMask != 0) result = m_pAudio->ModifyDevice(handle, params->stDevice);
    // For a session the volume call needs an open channel, while session 0 passes with its null
    // handle. If both masks are set, the volume call's result is the one returned.
    if (m_pAudio != nullptr && params->stVolume.ulChangeMask != 0 && (req->iSsd == 0 || handle != nullptr)) {
        result = m_pAudio->ModifyVolume(handle, params->stVolume);
    }
    return result;
}

// Works in three phases: compare the request with the stored block, store it through SetParams,
// then apply the collected flags to the open channel. The phases can't be swapped, since the
// comparisons need the old values and the engine calls read the new ones from the stored block.
int32_t CMediaService::SetVideoCaps(CSetVideoCaps* req) {
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSetVideoCaps is null");
        return -1;
    }
    const CapsTarget target = TargetOf(*this, req->uiSessionId, req->uiResult, false, "SetVideoCaps");
    CMediaSession* session = target.session;
    CMediaVideoParams* params = target.params;
    void* handle = target.handle;
    const CMediaServiceConfig* config = m_pConfig;
    // With no configuration the rotation counts as not fixed. The flag is used twice: to decide
    // whether the orientation picks an angle, and below to decide which angle the engine gets.
    const bool fixedRotation = config != nullptr && config->uiFixedRotation != 0;
    const CMediaVideoDevice& given = req->stParams.stDevice;
    bool device = false;
    bool component = false;
    uint32_t localFlags = 0;
    uint32_t remoteFlags = 0;
    bool chosenRotation = false;
    uint32_t rotation = 0;
    if (params != nullptr) {
        const CMediaVideoDevice& old = params->stDevice;
        // Session 0 skips the device comparison, as the common block has no channel to modify. The
        // body runs only for a camera request: not the screen, and with a capture index of 0 or
        // more.
        if (session != nullptr && !ScreenOrFileChange(old, given, req->strInfileName, req->iCaptureIndex < 0, device)) {
            if (!fixedRotation) {
                MEDIA_LOG(MEDIA_LOG_INFO, "UC NegoOrientType:%u", given.uiVideoOrient);
                if ((given.uiDeviceFlags & MEDIA_VIDEO_ROTATION_GIVEN) == 0) {
                    // A separate flag is needed because 0 is a valid angle and could not mean
                    // "none chosen". Orientation 3 takes the seascape angle, 1 the portrait angle
                    // and every other value the landscape one. Example: orientation 1 with a
                    // uiPortraitRotation of 90 leaves rotation at 90.
                    chosenRotation = true;
                    if (given.uiVideoOrient == 3) {
                        rotation = given.uiSeascapeRotation;
                        MEDIA_LOG(MEDIA_LOG_INFO, "update camera rotation to seascape");
                    } else if (given.uiVideoOrient == 1) {
                        rotation = given.uiPortraitRotation;
                        MEDIA_LOG(MEDIA_LOG_INFO, "update camera rotation to portrait");
                    } else {
                        rotation = given.uiLandscapeRotation;
                        MEDIA_LOG(MEDIA_LOG_INFO, "update camera rotation to landscape(orient:%u)", given.uiVideoOrient);
                    }
                }
            }
            // The tests run from the widest difference to the narrowest, and the first match
            // raises device: another source type, then another capture index or device id, then
            // another explicitly given rotation. The index is not negative here, so its cast to
            // unsigned keeps the value.
            if ((old.uiFlag & MEDIA_VIDEO_DEVICE_CAMERA) == 0) {
                LogTypeChange(MEDIA_VIDEO_DEVICE_CAMERA, old.uiFlag);
                device = true;
            } else if (static_cast<uint32_t>(req->iCaptureIndex) != old.uiCaptureId ||
                       req->m_uiUniDeviceID != old.m_uiUniDeviceID) {
                MEDIA_LOG(MEDIA_LOG_INFO,
                          "modify device, different capture-index(new:%d, old:%u) uni-deviceID(new:%u, old:%u)",
                          static_cast<int>(req->iCaptureIndex), old.uiCaptureId, req->m_uiUniDeviceID,
                          old.m_uiUniDeviceID);
                device = true;
            } else if ((given.uiDeviceFlags & MEDIA_VIDEO_ROTATION_GIVEN) != 0 &&
                       req->iCaptureRotation != old.uiRotation) {
                MEDIA_LOG(MEDIA_LOG_INFO, "modify device, different rotation(new:%u, old:%u)", req->iCaptureRotation,
                          old.uiRotation);
                device = true;
            }
        }
        // Both comparisons read the stored render blocks and so must stay ahead of SetParams. They
        // also run for session 0, where the flags reach only the log.
        localFlags = RenderFlags("local", params->stLocalRender, req->stParams.stLocalRender, true);
        remoteFlags = RenderFlags("remote", params->stRemoteRender, req->stParams.stRemoteRender, true);
        const uint32_t newSwitch = req->stParams.uiComponentSwitch;
        if (session == nullptr) {
            params->uiComponentSwitch = newSwitch;
        } else {
            if (newSwitch != params->uiComponentSwitch) {
                MEDIA_LOG(MEDIA_LOG_INFO, "change of component switch from %x to %x", params->uiComponentSwitch,
                          newSwitch);
                params->uiComponentSwitch = newSwitch;
                // The switch is stored in either case, but the start and stop below are wanted
                // only when a channel is open.
                component = handle != nullptr;
            }
            // With this configuration value set, a session's request is also written to the common
            // parameters, with 1 as the second argument where the session's own block gets 0.
            if (config != nullptr && config->uiVideoValue80000 != 0) {
                CMediaVideoParams* common = GetVideoParamsPtr();
                if (common == nullptr) {
                    MEDIA_LOG(MEDIA_LOG_WARN, "pMediaServiceVideoParams is null!");
                } else {
                    req->SetParams(&common, 1);
                    MEDIA_LOG(MEDIA_LOG_INFO, "to change global video device");
                }
            }
        }
        req->SetParams(&params, 0);
        // Comes after SetParams so that the angle picked by orientation is the one that stays in
        // the block.
        if (chosenRotation) params->stDevice.uiRotation = rotation;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "operate flags:device(%u),codec(%u,%u),component(%u),render(%u,%u)", device ? 1u : 0u,
              0u, 0u, component ? 1u : 0u, localFlags, remoteFlags);
    // Settings for session 0 or for a session without an open channel end here, stored but not
    // sent. An unknown session also returns 0; its caller learns of the miss from uiResult.
    if (handle == nullptr || m_pVideo == nullptr || params == nullptr) return 0;
    // The third argument names the side, 1 for local and 2 for remote, and the flags name the
    // fields that changed.
    if (localFlags != 0) m_pVideo->ModifyRender(handle, &params->stLocalRender, 1, localFlags);
    if (remoteFlags != 0) m_pVideo->ModifyRender(handle, &params->stRemoteRender, 2, remoteFlags);
    if (device) {
        const CMediaVideoDevice& now = params->stDevice;
        if (given.uiFlag == MEDIA_VIDEO_DEVICE_SCREEN) {
            // The screen passes its capture id in both positions and a rotation of 0; the file and
            // camera call below has 0 in the first position.
            m_pVideo->ModifyDevice(handle, now.uiCaptureId, now.uiCaptureId, 0, now.strFileInName.c_str(),
                                   now.m_uiUniDeviceID);
        } else {
            uint32_t use = now.uiRotation;
            if (!fixedRotation) {
                // Without fixed rotation only the low 16 bits go to the engine: a stored 0x1005A
                // gives 0x5A, which is 90. With fixed rotation the request's angle is used if it
                // was given, else the stored word in full.
                use = now.uiRotation & 0xFFFFu;
            } else if ((given.uiDeviceFlags & MEDIA_VIDEO_ROTATION_GIVEN) != 0) {
                use = req->iCaptureRotation;
            }
            MEDIA_LOG(MEDIA_LOG_INFO, "uiCaptureRotation:%u [0, 90, 180, 270]", use);
            m_pVideo->ModifyDevice(handle, 0, now.uiCaptureId, use, now.strFileInName.c_str(), now.m_uiUniDeviceID);
        }
    }
    if (component) {
        // component is raised only with a session and a handle, so session is not null here. The
        // wanted parts are started and the complement is stopped: a switch of 0x3 starts 0x3 and
        // stops 0xFFFFFFFC.
        const uint32_t videoSwitch = session->GetVideoStartSwitch(session->GetVideoTransOption());
        m_pVideo->Start(handle, videoSwitch);
        m_pVideo->Stop(handle, ~videoSwitch);
    }
    return 0;
}

// Runs the same compare, store and apply phases as SetVideoCaps, but hands the engine the
// request's own values instead of the stored ones, and also forwards codec changes.
int32_t CMediaService::SetDataCaps(CSetDataCaps* req) {
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pSetDataCaps is null");
        return -1;
    }
    const CapsTarget target = TargetOf(*this, req->uiSessionId, req->uiResult, true, "SetDataCaps");
    CMediaSession* session = target.session;
    CMediaVideoParams* params = target.params;
    void* handle = target.handle;
    bool device = false;
    bool component = false;
    uint32_t remoteFlags = 0;
    const uint32_t encoderFlag = req->stParams.stEncoder.uiFlag;
    const uint32_t decoderFlag = req->stParams.stDecoder.uiFlag;
    if (params != nullptr) {
        if (session != nullptr) {
            // The return value can be dropped, because fileCase true makes the helper decide every
            // request. Camera indexes are not compared for the data stream.
            ScreenOrFileChange(params->stDevice, req->stParams.stDevice, req->strInfileName, true, device);
            MEDIA_LOG(MEDIA_LOG_INFO, "encoder flag:%u, decoder flag:%u", encoderFlag, decoderFlag);
        }
        remoteFlags = RenderFlags("remote", params->stRemoteRender, req->stParams.stRemoteRender, false);
        if (session != nullptr && session->GetDataComOption() != kAllComponents) {
            MEDIA_LOG(MEDIA_LOG_INFO, "change of component switch from %x to %x", session->GetDataComOption(),
                      kAllComponents);
            session->SetDataComOption(kAllComponents);
            component = handle != nullptr;
        }
        req->SetParams(&params);
    }
    // Codecs are not compared with stored values: any nonzero uiFlag in a session's request sends
    // that codec to the open channel.
    const bool encoder = session != nullptr && encoderFlag != 0;
    const bool decoder = session != nullptr && decoderFlag != 0;
    MEDIA_LOG(MEDIA_LOG_INFO, "operate flags:device(%u),codec(%u,%u),component(%u),render(0,%u)", device ? 1u : 0u,
              encoder ? 1u : 0u, decoder ? 1u : 0u, component ? 1u : 0u, remoteFlags);
    // Tested ahead of the adapter, so a request with nothing to apply returns 0 even when no data
    // adapter exists. Session 0 and an unknown session also leave here.
    if (handle == nullptr) {
        // The data channel opens later and takes the parameters set above.
        MEDIA_LOG(MEDIA_LOG_INFO, "no data channel yet: its parameters are kept for its start");
        return 0;
    }
    if (m_pData == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pData is null");
        return -1;
    }
    const CMediaVideoParams& given = req->stParams;
    if (remoteFlags != 0 && params != nullptr) m_pData->ModifyRender(handle, &given.stRemoteRender, 2, remoteFlags);
    if (device) {
        const CMediaVideoDevice& d = given.stDevice;
        if (d.uiFlag == MEDIA_VIDEO_DEVICE_SCREEN) {
            m_pData->ModifyDevice(handle, d.uiCaptureId, d.uiCaptureId, 0, req->strInfileName.c_str(), d.m_uiUniDeviceID);
        } else {
            m_pData->ModifyDevice(handle, 0, d.uiCaptureId, d.uiRotation, req->strInfileName.c_str(), d.m_uiUniDeviceID);
        }
    }
    if (component) {
        const uint32_t dataSwitch = session->GetDataStartSwitch(session->GetDataTransOption());
        m_pData->Start(handle, dataSwitch);
        m_pData->Stop(handle, ~dataSwitch);
    }
    // Codec changes follow the restart of the components. The last argument tells the sides apart,
    // 1 for the encoder and 2 for the decoder.
    if (encoder) m_pData->ModifyCodec(handle, &given.stEncoder, 1);
    if (decoder) m_pData->ModifyCodec(handle, &given.stDecoder, 2);
    return 0;
}
