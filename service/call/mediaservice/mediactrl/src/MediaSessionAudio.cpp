// The audio stream of a session: open (completed from the configuration, SRTP/SECS applied), close, start, stop,
// mute, mixing, the preview bits and the reopening of a session's media.
#include <string.h>

#include <string>

#include "MediaAudio.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "MediaSessionInternal.h"

using namespace media_session;

namespace {

// Drives the audio stream of one session through the engine adapter, from open to release.
// OpenAudio completes the parameters, creates the engine handle if there is none and opens the
// stream on it; StartAudio, StopAudio, MutePacket and SetMixingAudio answer -1 until that handle
// exists. The encoder and decoder flags in m_pAudioParams record which directions are open, and
// CloseAudio gives up the handle once both are zero. The media state and the preview state tell
// POCOpenMedia whether a medium has to be opened, closed and opened again, or left alone.
constexpr uint32_t kAudioRecv = 0x3;
constexpr uint32_t kAudioSend = 0x30000;
// The two direction masks joined: 0x3 | 0x30000 = 0x30003. OpenAudio and CloseAudio compare the
// switch for equality with these three values, so any other mask reaches the engine but changes no
// encoder or decoder flag.
constexpr uint32_t kAudioBoth = 0x30003;
constexpr uint32_t kLoosePortNegoFlag = 0x08000000;
constexpr uint32_t kSecondSessionFlag = 0x10000000;

// The QoS notification record of the audio engine.
using SetQosInfo = tagMMAQOSINFO;
// The engine receives this record by address, so a change of its size has to stop the build and
// not shift the fields the engine reads. The seven fields filled below take four bytes each, 7 * 4
// = 28.
static_assert(sizeof(SetQosInfo) == 28);

// Notification interval: at least 5 seconds, else rounded up to a multiple of 5.
uint32_t QosInterval(uint32_t seconds) { return seconds <= 4 ? 5 : (seconds + 4) / 5 * 5; }

// Completes the session's own parameters just before the stream is opened, so a configuration
// change takes effect at the next OpenAudio. The two flags are ORed into ulWord, which leaves its
// other bits as they were.
void ApplyAudioConfig(CAudio& audio, CMediaAudioParams& params, const CMediaServiceConfig& config) {
    if (config.bLoosePortNego != 0) params.stTrans.ulWord |= kLoosePortNegoFlag;
    if (config.uiSecondSession != 0) params.stTrans.ulWord |= kSecondSessionFlag;
    // The transport field is 16 bits wide, so just the low half of audioQos is carried over.
    params.stTrans.sNumber = static_cast<int16_t>(config.audioQos & 0xFFFFu);
    const bool notify = config.NotifyQos != 0;
    const bool time = config.QosTime != 0;
    // The switch and the interval must agree: both set or both zero. With both zero the engine
    // still gets a record, with notification off and interval 0; with just one of them set the
    // engine is not called and keeps what it had.
    if (notify == time) {
        SetQosInfo qos{};
        qos.uiNotify = config.NotifyQos;
        // With notification on, a QosTime of 4 gives 5, 5 stays (5 + 4) / 5 * 5 = 5, and 7 becomes
        // (7 + 4) / 5 * 5 = 10.
        qos.uiInterval = notify ? QosInterval(config.QosTime) : 0;
        qos.fMos = config.MosVal;
        qos.uiLost = config.NetLostVal;
        // One configured loss value fills both loss fields of the record.
        qos.uiNetLost = config.NetLostVal;
        qos.uiDelay = config.DelayVal;
        qos.uiJitter = config.JitterVal;
        MEDIA_LOG(MEDIA_LOG_DEBUG, "NotifyQos =%d,QosTime =%u,MosVal =%f,LostVal =%u", static_cast<int>(qos.uiNotify),
                  qos.uiInterval, static_cast<double>(qos.fMos), qos.uiLost);
        MEDIA_LOG(MEDIA_LOG_DEBUG, "NetLostVal =%u,JitterVal =%u,DelayVal =%u", qos.uiNetLost, qos.uiJitter,
                  qos.uiDelay);
        audio.SetNetQosInfo(&qos);
    } else {
        MEDIA_LOG(MEDIA_LOG_INFO, "QosInfo param error");
    }
    params.ulKeepAliveInterval = config.uiKeepAliveInterval;
}


} // namespace

// Returns the engine only if the audio parameters exist too, so a caller that checks this one
// pointer may dereference m_pAudioParams without a test of its own.
CAudio* CMediaSession::AudioWithParams() {
    CAudio* audio = ServiceAudio();
    if (audio != nullptr && m_pAudioParams != nullptr) return audio;
    MEDIA_LOG(MEDIA_LOG_ERR, "pAudio:%p, m_pAudioParams:%p", static_cast<void*>(audio),
              static_cast<void*>(m_pAudioParams));
    return nullptr;
}

// Opens the directions named by the switch and can be called again while a handle exists, which is
// then reused. The order is fixed: callback and configuration go into the parameters first, then
// the handle and the stream are opened, and encryption and the direction flags follow only after
// success.
int32_t CMediaSession::OpenAudio(uint32_t audioSwitch) {
    MEDIA_TRACE();
    CAudio* audio = AudioWithParams();
    if (audio == nullptr) return -1;
    {
        // The lock covers the reset alone; its scope ends before the engine calls, so they do not
        // run with it held.
        MediaLocker lock(m_runStateLock);
        m_uiAudioRunState = 0;
    }
    CMediaTransAddr& remote = m_pAudioParams->stTrans.stRemote;
    const CMediaTransAddr& local = m_pAudioParams->stTrans.stLocal;
    // The caller's remote address is the same after the call on every path, also a failed handle.
    RemoteAddrKeeper keeper(remote, local, m_uiAudioPreviewState);
    const CMediaAudioTrans& trans = m_pAudioParams->stTrans;
    // Both addresses are masked: the line goes to a log file the user may hand on.
    MEDIA_LOG(MEDIA_LOG_INFO,
              "transOption:%x, remotePort:%d, localPort:%d, remoteAddr:%s, localAddr:%s, m_bSrtp:%u, m_bSecs:%u",
              m_uiAudioTransOption, remote.usRtpPort, local.usRtpPort, Masked(remote.strAddr).c_str(),
              Masked(local.strAddr).c_str(), trans.ulSrtp, trans.ulSecs);
    // Stays -1 if the transport option is zero or either address is unusable, so the caller sees a
    // failure although the engine was never asked.
    int32_t result = -1;
    if (m_uiAudioTransOption != 0 && UsableAddr(remote) && UsableAddr(local)) {
        m_pAudioParams->pfnEventCallback = reinterpret_cast<void*>(&CMediaService::OnAudioCallBack);
        // The engine gets the bare session pointer as user data, so the session has to outlive the
        // stream that can call back with it.
        m_pAudioParams->pUserData = this;
        // The configuration is optional: without a running service or its configuration, the
        // stream is opened with the parameters as they stand.
        if (RunningService() != nullptr && RunningService()->GetConfigPtr() != nullptr) {
            ApplyAudioConfig(*audio, *m_pAudioParams, *RunningService()->GetConfigPtr());
        }
        if (m_pAudioHandle == nullptr) {
            // Bound before the handle is created, and only when a new one is needed. CloseAudio
            // sets the binding back to 0 after the handle has been closed.
            audio->GrellBindSubTunnel(4);
            // The handle is passed by address so that the engine can fill it in. If this fails, no
            // stream open is tried and the engine's own code is returned.
            const int32_t ret = WithHandle(m_pAudioHandle, [&](void** h) { return audio->OpenAudioHandle(h); });
            if (ret != 0) {
                MEDIA_LOG(MEDIA_LOG_ERR, "Open audio handle failed");
                return ret;
            }
            MEDIA_LOG(MEDIA_LOG_INFO, "Open audio handle:%p", m_pAudioHandle);
        }
        result = WithHandle(m_pAudioHandle, [&](void** h) { return audio->Open(h, m_pAudioParams, audioSwitch); });
        if (result == 0 && m_pAudioHandle != nullptr) {
            // SetMixingAudio may have been called before there was a handle; the value it
            // remembered is applied here, as soon as the stream can take it.
            if (m_uiMixing != 0) audio->SetMixingAudio(m_pAudioHandle, m_uiMixing);
            m_uiAudioMediaState = MEDIA_STATE_OPENED;
            if (trans.ulSrtp != 0) {
                MEDIA_LOG(MEDIA_LOG_INFO, "m_bSrtp is %u set AudioSrtpParams", trans.ulSrtp);
                setAudioSrtpParams();
                m_pAudioParams->ulSrtpCryptoEnabled = 1;
                MEDIA_LOG(MEDIA_LOG_INFO, " Audio m_bSrtp is %u m_bAudioSrtpCryptoEnabled is %u", trans.ulSrtp,
                          m_pAudioParams->ulSrtpCryptoEnabled);
            } else {
                // Without SRTP it is switched off for both directions, whichever of them this call
                // opened, so no setting of an earlier open on the same handle stays in force.
                DisableAudioSrtp(kAudioBoth);
            }
            // Tested apart from SRTP, so a stream can have either, both or neither.
            if (trans.ulSecs != 0) {
                MEDIA_LOG(MEDIA_LOG_INFO, "m_bSecs is %u set AudioSecsParams", trans.ulSecs);
                setAudioSecsParams();
            }
            // The local SRTP half belongs to the encoder, the remote half to the decoder. A change
            // mark is cleared only for the direction just opened: after a receive-only open with
            // 0x3, a pending local change stays marked until the sender is opened.
            CMediaSrtpInfo& srtp = m_pAudioParams->stTrans.stSrtp;
            if (audioSwitch == kAudioRecv) {
                MEDIA_LOG(MEDIA_LOG_INFO, "Audio Decoder open !");
                m_pAudioParams->bDecoderOpen = 1;
                srtp.stRemote.ulChanged = 0;
            } else if (audioSwitch == kAudioBoth) {
                MEDIA_LOG(MEDIA_LOG_INFO, "Audio Encoder & Decode open !");
                m_pAudioParams->bEncoderOpen = 1;
                m_pAudioParams->bDecoderOpen = 1;
                srtp.stLocal.ulChanged = 0;
                srtp.stRemote.ulChanged = 0;
            } else if (audioSwitch == kAudioSend) {
                MEDIA_LOG(MEDIA_LOG_INFO, "Audio Encoder open !");
                m_pAudioParams->bEncoderOpen = 1;
                srtp.stLocal.ulChanged = 0;
            }
            MEDIA_LOG(MEDIA_LOG_INFO, "Open Audio success");
            result = 0;
        } else {
            MEDIA_LOG(MEDIA_LOG_ERR, "Open audio failed, errcode : %d", result);
        }
    }
    return result;
}

// Closes the directions named by the switch and, when neither is left open, the handle as well.
// The run state is reset and SRTP disabled before the stream goes, while there is still a handle
// to work on.
int32_t CMediaSession::CloseAudio(uint32_t audioSwitch) {
    MEDIA_TRACE();
    CAudio* audio = AudioWithParams();
    if (audio == nullptr) return -1;
    {
        MediaLocker lock(m_runStateLock);
        m_uiAudioRunState = 0;
    }
    DisableAudioSrtp(audioSwitch);
    // Only a finished preview is reset. A preview that was requested but has not run yet keeps its
    // state through the close and so applies to the next open.
    if (m_uiAudioPreviewState == MEDIA_PREVIEW_DONE) {
        MEDIA_LOG(MEDIA_LOG_INFO, "[preview]now close preview,change from done to none");
        m_uiAudioPreviewState = MEDIA_PREVIEW_NONE;
    }
    const int32_t result = WithHandle(m_pAudioHandle, [&](void** h) { return audio->Close(h, audioSwitch); });
    if (result != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Close Audio failed");
    } else {
        // The flags change only if the engine closed the stream; after a failure they stay set,
        // which keeps the handle alive below.
        if (audioSwitch == kAudioRecv) {
            m_pAudioParams->bDecoderOpen = 0;
            MEDIA_LOG(MEDIA_LOG_INFO, "Audio Decoder close !");
        } else if (audioSwitch == kAudioBoth) {
            m_pAudioParams->bEncoderOpen = 0;
            m_pAudioParams->bDecoderOpen = 0;
            MEDIA_LOG(MEDIA_LOG_INFO, "Audio Encoder & Decode close !");
        } else if (audioSwitch == kAudioSend) {
            m_pAudioParams->bEncoderOpen = 0;
            MEDIA_LOG(MEDIA_LOG_INFO, "Audio Encoder close !");
        }
        MEDIA_LOG(MEDIA_LOG_INFO, "Close audio success");
    }
    // Set whatever the engine answered, and also when one direction is still open. The encoder and
    // decoder flags, not this state, tell which direction remains.
    m_uiAudioMediaState = MEDIA_STATE_CLOSED;
    // After an open with 0x30003, closing 0x3 leaves bEncoderOpen at 1 and the handle stays.
    // Closing 0x30000 next clears that flag too and the handle is closed, its result replacing
    // that of the stream close.
    if (m_pAudioParams->bEncoderOpen == 0 && m_pAudioParams->bDecoderOpen == 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "Try to close audio handle:%p", m_pAudioHandle);
        const int32_t ret = WithHandle(m_pAudioHandle, [&](void** h) { return audio->CloseAudioHandle(h); });
        if (ret != 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "Close audio handle failed");
            return ret;
        }
        MEDIA_LOG(MEDIA_LOG_INFO, "Close audio handle success !");
        audio->GrellBindSubTunnel(0);
        return 0;
    }
    return result;
}

// Needs the handle from OpenAudio. The state moves to STARTED only on success, so a failed start
// leaves it as it was.
int32_t CMediaSession::StartAudio(uint32_t audioSwitch) {
    MEDIA_TRACE();
    CAudio* audio = ServiceAudio();
    if (audio == nullptr || m_pAudioParams == nullptr || m_pAudioHandle == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "params is null, pAudio(%p), m_pAudioParams(%p), m_pAudioHandle(%p).",
                  static_cast<void*>(audio), static_cast<void*>(m_pAudioParams), m_pAudioHandle);
        return -1;
    }
    const int32_t ret = audio->Start(m_pAudioHandle, audioSwitch);
    if (ret != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Start audio fail");
        return ret;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "Start audio success");
    m_uiAudioMediaState = MEDIA_STATE_STARTED;
    return 0;
}

namespace {

// Stop and mute: one adapter call on the handle, its result logged.
template <class Call>
int32_t AudioHandleCall(CAudio* audio, void* handle, const char* missing, const char* ok, const char* fail,
                        Call call) {
    if (audio == nullptr || handle == nullptr) {
        // The text passed as missing is itself the format string here, so each caller's text must
        // hold exactly two %p, the engine first and the handle second.
        MEDIA_LOG(MEDIA_LOG_ERR, missing, static_cast<void*>(audio), handle);
        return -1;
    }
    const int32_t ret = call(*audio, handle);
    if (ret != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", fail);
        return ret;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "%s", ok);
    return 0;
}

} // namespace

// Leaves m_uiAudioMediaState alone: a stopped stream still counts as opened for POCOpenMedia, and
// its handle and direction flags stay valid for another StartAudio.
int32_t CMediaSession::StopAudio(uint32_t audioSwitch) {
    MEDIA_TRACE();
    return AudioHandleCall(ServiceAudio(), m_pAudioHandle, "params is null, pAudio(%p), m_pAudioHandle(%p).",
                           "Stop audio success", "Stop audio fail",
                           [audioSwitch](CAudio& a, void* h) { return a.Stop(h, audioSwitch); });
}

int32_t CMediaSession::MutePacket(uint32_t value) {
    MEDIA_TRACE();
    return AudioHandleCall(ServiceAudio(), m_pAudioHandle, "params is null,(%p, %p)", "MutePacket success",
                           "MutePacket fail", [value](CAudio& a, void* h) { return a.MutePacket(h, value); });
}

// Releases the engine's audio resources in one step, without the per-direction close. Without a
// handle there is nothing to free and the flags are left untouched.
void CMediaSession::FreeSessionMediaResource() {
    CAudio* audio = AudioWithParams();
    if (audio == nullptr) return;
    MEDIA_LOG(MEDIA_LOG_INFO, "m_pAudioHandle:%p, bEncoderOpen:%u bDecoderOpen:%u", m_pAudioHandle,
              m_pAudioParams->bEncoderOpen, m_pAudioParams->bDecoderOpen);
    if (m_pAudioHandle == nullptr) return;
    audio->FreeAudioResource(m_pAudioHandle);
    // Once the handle is freed nothing is open on it, so the flags are cleared and the pointer is
    // dropped last. The next OpenAudio then finds no handle and creates a new one.
    m_pAudioParams->bEncoderOpen = 0;
    m_pAudioParams->bDecoderOpen = 0;
    m_pAudioParams->ulAudioOpened = 0;
    SetAudioHandle(nullptr);
}

int32_t CMediaSession::SetMixingAudio(uint32_t value) {
    // Remembered before the checks, so -1 does not mean the value is lost: OpenAudio applies a
    // nonzero one after its next successful open.
    m_uiMixing = value;
    CAudio* audio = ServiceAudio();
    if (audio == nullptr || m_pAudioHandle == nullptr) return -1;
    return audio->SetMixingAudio(m_pAudioHandle, value);
}

// Each medium has its own bit: 1 audio, 2 video, 4 data. For example, 5 sets audio and data to
// SET_ON and video to OFF. A clear bit is written as OFF, so every call replaces all three states,
// and the one returned is that of video.
uint32_t CMediaSession::SetPreviewType(uint32_t bits) {
    MEDIA_LOG(MEDIA_LOG_INFO, "[preview]SetPreviewType,change from %x to %x", m_uiPreviewType, bits);
    m_uiPreviewType = bits;
    m_uiAudioPreviewState = (bits & 0x1u) != 0 ? MEDIA_PREVIEW_SET_ON : MEDIA_PREVIEW_OFF;
    m_uiVideoPreviewState = (bits & 0x2u) != 0 ? MEDIA_PREVIEW_SET_ON : MEDIA_PREVIEW_OFF;
    m_uiDataPreviewState = (bits & 0x4u) != 0 ? MEDIA_PREVIEW_SET_ON : MEDIA_PREVIEW_OFF;
    return m_uiVideoPreviewState;
}

// Brings audio and then video to a freshly opened state. A medium that was never opened or is
// closed gets a plain open; one with a finished preview or reported as open is closed first;
// otherwise it is left as it is. If neither medium needs work the result is 0.
int32_t CMediaSession::POCOpenMedia(void*) {
    MEDIA_TRACE();
    int32_t result = 0;
    if (m_uiAudioMediaState == MEDIA_STATE_NONE || m_uiAudioMediaState == MEDIA_STATE_CLOSED) {
        result = OpenAudio(kAudioBoth);
    } else if (m_uiAudioPreviewState == MEDIA_PREVIEW_DONE || IsOpenAudio() != 0) {
        // The close comes first because CloseAudio turns a preview state of DONE into NONE and
        // gives up the old handle when both directions are closed. Its result is not looked at;
        // the reopen is tried either way.
        CloseAudio(kAudioBoth);
        result = OpenAudio(kAudioBoth);
    }
    if (m_uiVideoMediaState == MEDIA_STATE_NONE || m_uiVideoMediaState == MEDIA_STATE_CLOSED) {
        result = OpenVideo(0xFFFFFFFFu);
    } else if (m_uiVideoPreviewState == MEDIA_PREVIEW_DONE || IsOpenVideo() != 0) {
        // This mask leaves out bit 0, which the mask used for opening contains.
        CloseVideo(0xFFFFFFFEu);
        result = OpenVideo(0xFFFFFFFFu);
    }
    return result;
}
