// The session's channel operations: a caller's channel record turned into a stream's parameters and the stream
// opened; close, start and stop by channel type and direction, with the switch built from the direction.
#include <string.h>

#include <algorithm>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "MediaSessionInternal.h"

using namespace media_session;

namespace {

// Shared by the four dispatchers below. After this log they return 0, the same value a successful
// call gives, so a caller can't tell an unsupported media type from success by the result.
void LogUnknownType(uint32_t mediaType) {
    MEDIA_LOG(MEDIA_LOG_ERR, "enMediaType not support, enMediaType : %d", static_cast<int>(mediaType));
}

// The stream call's result, logged when it failed.
int32_t Logged(int32_t result, const char* failure) {
    // The result is handed back unchanged, so a stream call can be wrapped in place and its code
    // still reaches the caller.
    if (result != 0) MEDIA_LOG(MEDIA_LOG_ERR, "%s", failure);
    return result;
}

} // namespace

// Picks the stream from the record's own media type; direction and codec settings are read later
// by the chosen open method.
int32_t CMediaSession::OpenChannel(const tagMEDIA_CHAN_PARAMS& chan) {
    switch (chan.enMediaType) {
    case MEDIA_TYPE_AUDIO: return OpenAudioChannel(chan);
    case MEDIA_TYPE_VIDEO: return OpenVideoChannel(chan);
    case MEDIA_TYPE_SECOND_VIDEO: return OpenSeconodVideoChannel(chan);
    default: LogUnknownType(chan.enMediaType); return 0;
    }
}

int32_t CMediaSession::CloseChannel(uint32_t mediaType, uint32_t direction) {
    switch (mediaType) {
    case MEDIA_TYPE_AUDIO: return CloseAudioChannel(direction);
    case MEDIA_TYPE_VIDEO: return CloseVideoChannel(direction);
    case MEDIA_TYPE_SECOND_VIDEO: return CloseSeconodVideoChannel(direction);
    default: LogUnknownType(mediaType); return 0;
    }
}

int32_t CMediaSession::StartChannel(uint32_t mediaType, uint32_t direction) {
    switch (mediaType) {
    case MEDIA_TYPE_AUDIO: return StartAudioChannel(direction);
    case MEDIA_TYPE_VIDEO: return StartVideoChannel(direction);
    case MEDIA_TYPE_SECOND_VIDEO: return StartSecondVideoChannel(direction);
    default: LogUnknownType(mediaType); return 0;
    }
}

// captureSwitch is passed on for main video alone; audio and second video stop by direction only.
int32_t CMediaSession::StopChannel(uint32_t mediaType, uint32_t direction, uint32_t captureSwitch) {
    switch (mediaType) {
    case MEDIA_TYPE_AUDIO: return StopAudioChannel(direction);
    case MEDIA_TYPE_VIDEO: return StopVideoChannel(direction, captureSwitch);
    case MEDIA_TYPE_SECOND_VIDEO: return StopSecondVideoChannel(direction);
    default: LogUnknownType(mediaType); return 0;
    }
}

// Fills the session's audio record from the caller's record and then calls OpenAudio, which
// receives just the switch word. Everything the engine needs must therefore be in m_pAudioParams
// before that call. The record is dereferenced without a check, so it has to exist.
int32_t CMediaSession::OpenAudioChannel(const tagMEDIA_CHAN_PARAMS& chan) {
    MEDIA_TRACE();
    const tagMEDIA_AUDIO_CHAN_PARAMS& a = chan.unMediaParam.stAudioParam;
    MEDIA_LOG(MEDIA_LOG_INFO,
              "OpenAudio prarms:enProtocolType:%d,ulPayloadType:%u,ulPacketTime:%u,ulSampleRate:%u,bandwidth:%u,"
              "enMediaDir:%d",
              static_cast<int>(a.enProtocolType), a.ulPayloadType, a.ulPacketTime, a.ulSampleRate, chan.uiBandwidth,
              static_cast<int>(chan.enMediaDir));
    // Stores the same word that is passed to OpenAudio further down, for example 0x30003 for
    // MEDIA_DIR_TXRX.
    SetAudioTransOption(chan.enMediaDir);
    CMediaAudioParams& params = *m_pAudioParams;
    params.ulOption1 = a.ulAudioOptA;
    params.ulOption4 = a.ulAudioOptD;
    params.ulOption5 = a.ulAudioOptE;
    params.ulOption6 = a.usAudioOptF;
    // Option C is taken over only together with a valid option B.
    if (a.bAudioOptBValid != 0) {
        params.ulOption2 = a.ucAudioOptB;
        params.ulOption3 = a.ulAudioOptC;
    } else {
        // 255 marks option B as not supplied.
        params.ulOption2 = 255;
    }
    // Only the half that matches the direction is rewritten. Opening receive after send leaves the
    // encoder settings of the earlier open in place, while MEDIA_DIR_TXRX fills both halves from
    // the same audio parameters.
    if (chan.enMediaDir == MEDIA_DIR_RX || chan.enMediaDir == MEDIA_DIR_TXRX) {
        CopyAudioCodecParams(a, chan.uiBandwidth, chan.bIsVirtualChan, params.stDecoder);
    }
    if (chan.enMediaDir == MEDIA_DIR_TX || chan.enMediaDir == MEDIA_DIR_TXRX) {
        CopyAudioCodecParams(a, chan.uiBandwidth, chan.bIsVirtualChan, params.stEncoder);
    }
    CopyAudioTransParams(chan, params.stTrans);
    const int32_t result = OpenAudio(ConvertAudioDirectionToSwitch(chan.enMediaDir));
    if (result == 0) {
        // Set only once the engine has accepted the open. GetLocalAddr refuses an ICP audio query
        // while this is 0, and SetAudioCryptoInfo uses it to decide whether new SECS keys go to a
        // live stream.
        params.ulAudioOpened = 1;
    } else {
        MEDIA_LOG(MEDIA_LOG_ERR, "OpenAudio fail");
    }
    return result;
}

namespace media_session {

// Shared by main video and second video, which pass their own record. Receive fills the decoder,
// send fills the encoder, and MEDIA_DIR_TXRX fills both; another direction leaves the record as it
// was.
void CopyVideoCodecsOfDirection(const CMediaSession& session, const tagMEDIA_CHAN_PARAMS& chan,
                                CMediaVideoParams& params) {
    const tagMEDIA_VIDEO_CHAN_PARAMS& v = chan.unMediaParam.stVideoParam;
    switch (chan.enMediaDir) {
    case MEDIA_DIR_RX: session.CopyVideoDecoderParams(v, chan.uiBandwidth, chan.bIsVirtualChan, params.stDecoder); break;
    case MEDIA_DIR_TX:
        session.CopyVideoEncoderParams(v, chan.uiBandwidth, chan.bIsVirtualChan, params.stEncoder);
        // Runs after the encoder copy, on the encoder record that copy has just filled, and only
        // for the send-only direction.
        CMediaSession::SetVideoEncryptBandwidth(chan, params.stEncoder);
        break;
    case MEDIA_DIR_TXRX:
        session.CopyVideoDecoderParams(v, chan.uiBandwidth, chan.bIsVirtualChan, params.stDecoder);
        session.CopyVideoEncoderParams(v, chan.uiBandwidth, chan.bIsVirtualChan, params.stEncoder);
        break;
    default: break;
    }
}

// Logs one line for a one-way channel. MEDIA_DIR_TXRX matches neither branch and logs nothing.
void LogChannelFrame(const char* prefix, const tagMEDIA_CHAN_PARAMS& chan) {
    const tagMEDIA_VIDEO_CHAN_PARAMS& v = chan.unMediaParam.stVideoParam;
    if (chan.enMediaDir == MEDIA_DIR_RX) {
        MEDIA_LOG(MEDIA_LOG_INFO, "%s decode, width:%u, height:%u, rate:%u", prefix, v.uiFrameWidth, v.uiFrameHeight,
                  v.uiFrameRate);
    } else if (chan.enMediaDir == MEDIA_DIR_TX) {
        MEDIA_LOG(MEDIA_LOG_INFO, "%s encode, width:%u, height:%u, rate:%u", prefix, v.uiFrameWidth, v.uiFrameHeight,
                  v.uiFrameRate);
    }
}

} // namespace media_session

// Copies the caller's record into m_pVideoParams in steps and then opens the stream with a switch
// built from the direction. OpenVideo gets no other argument, so each setting has to be stored
// before it is called.
int32_t CMediaSession::OpenVideoChannel(const tagMEDIA_CHAN_PARAMS& chan) {
    MEDIA_TRACE();
    const tagMEDIA_VIDEO_CHAN_PARAMS& v = chan.unMediaParam.stVideoParam;
    MEDIA_LOG(MEDIA_LOG_INFO,
              "OpenVideo, bandwidth:%u, linebw:%u, protocolType:%d, pt:%u, profile:%u, level:%u, video orient:%d "
              "nRfcNum:%u, bPeerIsMCU:%u, bPeerIsQxX0:%u, bTmmbrEnabled:%u",
              chan.uiBandwidth, v.uiLineBandwidth, static_cast<int>(v.enProtocolType), v.ulPayloadType,
              static_cast<uint32_t>(v.ucProfile), static_cast<uint32_t>(v.usLevel), static_cast<int>(v.enVideoOrient),
              v.nRfcNum, v.bPeerIsMCU, v.bPeerIsQxX0, v.bTmmbrEnabled);
    // Without SVC the record describes one frame format. With SVC each layer has its own size,
    // rate and ssrc, so the layers are logged one by one.
    if (v.bSvc == 0) {
        LogChannelFrame("OpenVideo", chan);
    } else {
        // The record says how many layers it carries; there are never more than seven.
        const uint32_t layers = std::min<uint32_t>(v.uiSvcLayerNum, 7);
        for (uint32_t i = 0; i < layers; ++i) {
            const tagMEDIA_SVC_LAYER& layer = v.astSvcLayer[i];
            MEDIA_LOG(MEDIA_LOG_INFO, "OpenVideoChannel, index:%u, bEncoder:%u, ssrc:%u, width:%u, height:%u, rate:%u,",
                      i, chan.enMediaDir == MEDIA_DIR_TX ? 1u : 0u, layer.uiSsrc, layer.uiWidth, layer.uiHeight,
                      layer.uiFrameRate);
        }
    }
    SetVideoTransOption(chan.enMediaDir);
    CMediaVideoParams& params = *m_pVideoParams;
    // The transport copy and the single fields below go into the same record, so keep these steps
    // ahead of OpenVideo.
    CopyVideoCodecsOfDirection(*this, chan, params);
    CopyVideoTransParams(chan, params);
    params.auiChanParam[0] = v.uiVideoExtA;
    params.auiChanParam[1] = v.uiVideoExtB;
    params.bTmmbrEnabled = v.bTmmbrEnabled;
    params.auiChanParam[2] = v.uiVideoExtC;
    params.auiChanParam[3] = v.uiVideoExtD;
    // The capture format follows the channel's frame format in every direction, receive-only
    // included, and is written after the codec copy has filled the encoder record.
    params.stEncoder.uiCapWidth = v.uiFrameWidth;
    params.stEncoder.uiCapHeight = v.uiFrameHeight;
    params.stEncoder.uiCapFrameRate = v.uiFrameRate;
    // The conversion hands its result back through this reference argument, so the word starts at
    // 0. Source kind 0 is what main video passes throughout these operations.
    uint32_t videoSwitch = 0;
    ConvertVideoDirectionToSwitch(0, chan.enMediaDir, videoSwitch);
    const CMediaServiceConfig* config = RunningService() != nullptr ? RunningService()->GetConfigPtr() : nullptr;
    // The caller's rotation is used only when the service configuration can be read and its
    // uiFixedRotation is 0. With no service, no configuration or a non-zero value, the rotation
    // already in the record stays.
    if (config != nullptr && config->uiFixedRotation == 0) params.stDevice.uiRotation = v.uiCaptureRotation;
    const int32_t result = Logged(OpenVideo(videoSwitch), "OpenVideo fail");
    // Lowers the mark that SetRemoteAddr raises when the remote address changes. It is cleared
    // after OpenVideo, so it is still up during the open, and it is cleared after a failed open as
    // well.
    params.uiAddrChange = 0;
    return result;
}

// The counterpart of OpenVideoChannel for the second stream: it works on m_pDataParams and ends in
// OpenData. Unlike main video, the switch also depends on the stream's source type.
int32_t CMediaSession::OpenSeconodVideoChannel(const tagMEDIA_CHAN_PARAMS& chan) {
    MEDIA_TRACE();
    const tagMEDIA_VIDEO_CHAN_PARAMS& v = chan.unMediaParam.stVideoParam;
    MEDIA_LOG(MEDIA_LOG_INFO,
              "OpenSecondVideo, bandwidth:%u, linebw:%u, protocolType:%d, StreamSrcType:%d, pt:%u, profile:%u, "
              "level:%u nRfcNum:%u, bTmmbrEnabled:%u, uiMaxDataRate:%u, uiMinDataRate:%u, bSvc:%u",
              chan.uiBandwidth, v.uiLineBandwidth, static_cast<int>(v.enProtocolType),
              static_cast<int>(v.enStreamSrcType), v.ulPayloadType, static_cast<uint32_t>(v.ucProfile),
              static_cast<uint32_t>(v.usLevel), v.nRfcNum, v.bTmmbrEnabled, v.uiMaxDataRate, v.uiMinDataRate, v.bSvc);
    LogChannelFrame("OpenSecondVideo", chan);
    SetDataTransOption(chan.enMediaDir);
    CMediaVideoParams& params = *m_pDataParams;
    CopyVideoCodecsOfDirection(*this, chan, params);
    CopyVideoTransParams(chan, params);
    params.bTmmbrEnabled = v.bTmmbrEnabled;
    params.auiChanParam[0] = v.uiVideoExtA;
    params.auiChanParam[1] = v.uiVideoExtB;
    params.auiChanParam[3] = v.uiVideoExtD;
    params.uiSecondVideoExtra = v.uiSecondVideoExtra;
    uint32_t videoSwitch = 0;
    // The source type comes straight from the caller's record here. Close, start and stop have no
    // such record and go through DataSwitch instead.
    ConvertVideoDirectionToSwitch(v.enStreamSrcType, chan.enMediaDir, videoSwitch);
    const int32_t result = Logged(OpenData(videoSwitch), "OpenData fail");
    params.uiAddrChange = 0;
    return result;
}

namespace {
// Gives close, start and stop of main video the same switch that OpenVideoChannel builds, with
// source kind 0.
uint32_t MainVideoSwitch(const CMediaSession& session, uint32_t direction) {
    uint32_t videoSwitch = 0;
    session.ConvertVideoDirectionToSwitch(0, direction, videoSwitch);
    return videoSwitch;
}

// Close, start and stop know only the direction, so the source type is asked from the session. It
// must match the type the channel was opened with, or the switch would name other components than
// the open did.
uint32_t DataSwitch(const CMediaSession& session, uint32_t direction) {
    uint32_t videoSwitch = 0;
    session.ConvertVideoDirectionToSwitch(session.GetSecondVideoStreamType(direction), direction, videoSwitch);
    return videoSwitch;
}
} // namespace

// The opened mark falls for any direction, so closing just the send side also makes GetLocalAddr
// turn down an ICP audio query. The null check guards only the mark; the engine close is called
// either way.
int32_t CMediaSession::CloseAudioChannel(uint32_t direction) {
    MEDIA_TRACE();
    // Closed for the ICP query at once, whatever the engine close answers.
    if (m_pAudioParams != nullptr) m_pAudioParams->ulAudioOpened = 0;
    return Logged(CloseAudio(ConvertAudioDirectionToSwitch(direction)), "CloseAudio fail");
}

int32_t CMediaSession::CloseVideoChannel(uint32_t direction) {
    MEDIA_TRACE();
    return Logged(CloseVideo(MainVideoSwitch(*this, direction)), "CloseVideo fail");
}

int32_t CMediaSession::CloseSeconodVideoChannel(uint32_t direction) {
    MEDIA_TRACE();
    return Logged(CloseData(DataSwitch(*this, direction)), "CloseData fail");
}

// Start and stop follow one pattern for the three streams: build the switch, call the engine, and
// record the new coder state only if the engine answered 0. After a failure the stored state still
// shows what was running before.
int32_t CMediaSession::StartAudioChannel(uint32_t direction) {
    MEDIA_TRACE();
    const int32_t result = Logged(StartAudio(ConvertAudioDirectionToSwitch(direction)), "StartAudio fail");
    if (result == 0) SetAudioCoderState(direction, 1, m_pAudioParams);
    return result;
}

int32_t CMediaSession::StartVideoChannel(uint32_t direction) {
    MEDIA_TRACE();
    const int32_t result = Logged(StartVideo(MainVideoSwitch(*this, direction)), "StartVideo fail");
    if (result == 0) SetVideoCoderState(direction, 1, m_pVideoParams);
    return result;
}

// Second video shares SetVideoCoderState with main video; the record passed in decides which
// stream's state is changed.
int32_t CMediaSession::StartSecondVideoChannel(uint32_t direction) {
    MEDIA_TRACE();
    const int32_t result = Logged(StartData(DataSwitch(*this, direction)), "StartData fail");
    if (result == 0) SetVideoCoderState(direction, 1, m_pDataParams);
    return result;
}

int32_t CMediaSession::StopAudioChannel(uint32_t direction) {
    MEDIA_TRACE();
    const int32_t result = Logged(StopAudio(ConvertAudioDirectionToSwitch(direction)), "StopAudio fail");
    if (result == 0) SetAudioCoderState(direction, 0, m_pAudioParams);
    return result;
}

// Stops main video, optionally leaving the camera capture running. captureSwitch counts only for
// MEDIA_DIR_TX; with the other directions it is ignored.
int32_t CMediaSession::StopVideoChannel(uint32_t direction, uint32_t captureSwitch) {
    MEDIA_TRACE();
    uint32_t videoSwitch = MainVideoSwitch(*this, direction);
    if (direction == MEDIA_DIR_TX && captureSwitch == 0) {
        MEDIA_LOG(MEDIA_LOG_DEBUG, "dont stop the capture!!");
        // Bit 0 is the capture. Taking it out of a send switch of 0x07 leaves 0x06, so the rest of
        // the sending side is stopped and the capture goes on.
        videoSwitch &= ~0x01u;
    }
    const int32_t result = Logged(StopVideo(videoSwitch), "StopVideo fail");
    // The send state becomes 0 even when the capture was kept, because it describes the coder and
    // not the camera.
    if (result == 0) SetVideoCoderState(direction, 0, m_pVideoParams);
    return result;
}

int32_t CMediaSession::StopSecondVideoChannel(uint32_t direction) {
    MEDIA_TRACE();
    const int32_t result = Logged(StopData(DataSwitch(*this, direction)), "StopData fail");
    if (result == 0) SetVideoCoderState(direction, 0, m_pDataParams);
    return result;
}

namespace {
template <class Word>
void PutCoderState(uint32_t direction, uint32_t value, Word& encoder, Word& decoder) {
    // The two tests are independent, so MEDIA_DIR_TXRX writes both words, and an unknown direction
    // writes neither. The template lets the audio and video records share this code whatever
    // integer type their state fields have.
    if (direction == MEDIA_DIR_TX || direction == MEDIA_DIR_TXRX) encoder = value;
    if (direction == MEDIA_DIR_RX || direction == MEDIA_DIR_TXRX) decoder = value;
}
} // namespace

// The record is a parameter, and a null one is logged and skipped. The engine call has already
// succeeded by then, so the start or stop still reports success.
void CMediaSession::SetAudioCoderState(uint32_t direction, uint32_t value, CMediaAudioParams* params) {
    if (params == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pAudioParams NULL !");
        return;
    }
    PutCoderState(direction, value, params->ulSendState, params->ulRecvState);
}

void CMediaSession::SetVideoCoderState(uint32_t direction, uint32_t value, CMediaVideoParams* params) {
    if (params == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pVideoParams NULL !");
        return;
    }
    PutCoderState(direction, value, params->uiSendState, params->uiRecvState);
}
