// The service's channel and stream calls: a session found by id and the call handed on to it, or, for the video
// stream controls, to the adapter of the stream with the session's engine handle; the anti-loss capabilities and
// the stop of a recording.
#include <stddef.h>
#include <string.h>

#include <string>

#include "MediaAudio.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "MediaVideo.h"

namespace {

// Ends in a line break and is printed through "%s", unlike the texts given to Find, which serve as
// the format itself.
constexpr const char* kNoSession = "The Session is not founded\n";
// These five codes are what StartRecord and StopRecord return. The request's uiResult carries only
// 0 or -1, so the reason for a failure has to be read from the return value.
constexpr int32_t kRecordFailed = 9;
constexpr int32_t kRecordNoSession = 6;
constexpr int32_t kRecordNoHandle = 7;
constexpr int32_t kRecordUnknownType = 3;
constexpr int32_t kRecordNoFile = 8;

// The session of id, or null with the miss logged as the operation logs it.
template <class Service>
CMediaSession* Find(Service& service, uint32_t id, const char* missText) {
    // missText is the log format and id its argument: a text with %u prints the id, one without it
    // ignores the extra argument. A new text must therefore hold at most one conversion, and that
    // one for an unsigned int.
    CMediaSession* session = service.GetSessionById(id);
    if (session == nullptr) MEDIA_LOG(MEDIA_LOG_ERR, missText, id);
    return session;
}

constexpr const char* kSsdInvalid = "ssD invalid \n";

} // namespace

// The pattern of the forwarding calls below: the session's own result is passed back unchanged,
// and -1 stands for an unknown id. A caller can't tell that -1 from one the session itself
// returned.
int32_t CMediaService::GetLocalAddr(uint32_t id, uint32_t mediaType, _MEDIA_NET_ADDR_S* addr) {
    CMediaSession* session = Find(*this, id, kSsdInvalid);
    return session != nullptr ? session->GetLocalAddr(mediaType, addr) : -1;
}

int32_t CMediaService::SetRemoteAddr(uint32_t id, uint32_t mediaType, const _MEDIA_NET_ADDR_S* addr) {
    CMediaSession* session = Find(*this, id, kSsdInvalid);
    return session != nullptr ? session->SetRemoteAddr(mediaType, addr) : -1;
}

int32_t CMediaService::SetCryptoInfo(uint32_t id, uint32_t mediaType, uint32_t direction, uint8_t value,
                                     const _MEDIA_CRYPTO_PARAMS* crypto) {
    CMediaSession* session = Find(*this, id, kSsdInvalid);
    return session != nullptr ? session->SetCryptoInfo(mediaType, direction, value, crypto) : -1;
}

int32_t CMediaService::UpdateSrtp(uint32_t id, uint32_t direction) {
    CMediaSession* session = Find(*this, id, kSsdInvalid);
    return session != nullptr ? session->UpdateSrtp(direction) : -1;
}

int32_t CMediaService::OpenChannel(uint32_t id, const tagMEDIA_CHAN_PARAMS* chan) {
    CMediaSession* session = Find(*this, id, kSsdInvalid);
    // The session is looked up before chan is tested, so an unknown id with a null record logs the
    // session miss only.
    if (session == nullptr) return -1;
    if (chan == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pstChanParams is null");
        return -1;
    }
    // The preview word is the video part's encoder mode; an audio record carries none (its sample rate lies there).
    const bool video = chan->enMediaType == MEDIA_TYPE_VIDEO || chan->enMediaType == MEDIA_TYPE_SECOND_VIDEO;
    // Set ahead of the open so that the value is in place when the session opens the channel. Each
    // open writes it anew: a video record with a nonzero encoder mode gives 2, and a zero mode or
    // any other media type gives 0. The && keeps the video part from being read for other media
    // types.
    session->SetPreviewType(video && chan->unMediaParam.stVideoParam.uiEncoderMode != 0 ? 2 : 0);
    return session->OpenChannel(*chan);
}

int32_t CMediaService::CloseChannel(uint32_t id, uint32_t mediaType, uint32_t direction) {
    CMediaSession* session = Find(*this, id, kSsdInvalid);
    if (session == nullptr) return -1;
    // Closing the receive side, alone or with the send side, first stops the session's recording,
    // whatever the media type. StopRecord looks up the session's audio and video handles, so it
    // has to run before the channel is closed. Its result is dropped: a session with nothing to
    // stop is closed all the same.
    if (direction == MEDIA_DIR_RX || direction == MEDIA_DIR_TXRX) {
        CStopRecord stop;
        stop.uiSessionId = id;
        StopRecord(&stop);
    }
    return session->CloseChannel(mediaType, direction);
}

int32_t CMediaService::StartChannel(uint32_t id, uint32_t mediaType, uint32_t direction) {
    CMediaSession* session = Find(*this, id, kSsdInvalid);
    return session != nullptr ? session->StartChannel(mediaType, direction) : -1;
}

int32_t CMediaService::StopChannel(uint32_t id, uint32_t mediaType, uint32_t direction, uint32_t captureSwitch) {
    CMediaSession* session = Find(*this, id, kSsdInvalid);
    return session != nullptr ? session->StopChannel(mediaType, direction, captureSwitch) : -1;
}

// Gives an answer, not a status: an unknown session reads as 0, "not changed".
uint32_t CMediaService::IsMediaChanSrtpInfoChanged(uint32_t id, uint32_t mediaType, uint32_t direction) {
    CMediaSession* session = Find(*this, id, "ssd invalid, ssd:%u");
    return session != nullptr ? session->IsMediaChanSrtpInfoChanged(mediaType, direction) : 0;
}

uint32_t CMediaService::IsNeedRestartChannel(uint32_t id, const tagMEDIA_CHAN_PARAMS* chan) {
    CMediaSession* session = Find(*this, id, "ssd invalid, ssd:%u");
    // A null record also reads as 0, so the caller is told that no restart is needed.
    if (session == nullptr || chan == nullptr) return 0;
    return session->IsNeedRestartChannel(*chan);
}

int32_t CMediaService::UpdateChannel(uint32_t id, const tagMEDIA_CHAN_PARAMS* chan) {
    CMediaSession* session = Find(*this, id, "ssd invalid \n");
    // Both cases return -1, but only the missing session leaves a log line. SaveChanParam does the
    // same.
    if (session == nullptr || chan == nullptr) return -1;
    return session->UpdateChannel(*chan);
}

int32_t CMediaService::SaveChanParam(uint32_t id, const tagMEDIA_CHAN_PARAMS* chan) {
    CMediaSession* session = Find(*this, id, "ssd invalid \n");
    if (session == nullptr || chan == nullptr) return -1;
    return session->SaveChanParam(*chan);
}

int32_t CMediaService::UpdateSarvoAuxCodec(uint32_t id, uint32_t width, uint32_t height, uint32_t frameRate) {
    CMediaSession* session = Find(*this, id, kSsdInvalid);
    return session != nullptr ? session->UpdateSarvoAuxCodecs(width, height, frameRate) : -1;
}

int32_t CMediaService::GetChannelInfo(uint32_t id, tagMEDIA_CHAN_INFO* info) {
    // The output pointer is tested before the lookup, so a null one fails for any id.
    // GetRealTimeInfo keeps the same order.
    if (info == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Invalid param, pstChanInfo NULL !");
        return -1;
    }
    CMediaSession* session = Find(*this, id, "ssD invalid, id:%u");
    return session != nullptr ? session->GetChannelInfo(info) : -1;
}

int32_t CMediaService::GetRealTimeInfo(uint32_t id, tagMEDIA_REALTIME_INFO* info) {
    if (info == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Invalid param, pstRealTimeInfo NULL !");
        return -1;
    }
    CMediaSession* session = Find(*this, id, "ssD invalid, id:%u");
    return session != nullptr ? session->GetRealTimeInfo(info) : -1;
}

// Asks the session manager directly, where most calls in this file use GetSessionById. Null can
// mean a missing manager or an unknown id; only the log tells them apart.
CMediaSession* CMediaService::ManagedSession(uint32_t id) {
    if (m_pSessionManager == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, " m_pSessionManager is NULL! ");
        return nullptr;
    }
    CMediaSession* session = m_pSessionManager->GetSessionById(id);
    if (session == nullptr) MEDIA_LOG(MEDIA_LOG_ERR, "%s", kNoSession);
    return session;
}

int32_t CMediaService::SetMixingAudio(uint32_t id, uint32_t value) {
    MEDIA_TRACE();
    CMediaSession* session = ManagedSession(id);
    return session != nullptr ? session->SetMixingAudio(value) : -1;
}

uint32_t CMediaService::GetMixingAudio(uint32_t id) {
    MEDIA_TRACE();
    CMediaSession* session = ManagedSession(id);
    // 0 is also what a missing session gives, so a caller can't separate the two. StartRecord
    // reads the same setting from the session itself.
    return session != nullptr ? session->GetMixingAudio() : 0;
}

uint32_t CMediaService::GetEnableData(uint32_t id) {
    MEDIA_TRACE();
    CMediaSession* session = ManagedSession(id);
    return session != nullptr ? session->m_bEnableData : 0;
}

// Nothing is returned, so a caller learns of an unknown session from the log alone. A null fn is
// stored like any other value.
void CMediaService::SetCallback(uint32_t id, PFN_MEDIA_SESSION_CALLBACK fn, void* instance) {
    MEDIA_LOG(MEDIA_LOG_INFO, "SetCallback:fn(%p), instance(%p)", reinterpret_cast<void*>(fn), instance);
    CMediaSession* session = GetSessionById(id);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_INFO, "%s", kNoSession);
        return;
    }
    session->m_pfnCallback = fn;
    session->m_pCallbackUserData = instance;
}

uint32_t CMediaService::CallCallback(uint32_t id, uint32_t kind, void* data) {
    CMediaSession* session = GetSessionById(id);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_INFO, "%s", kNoSession);
        // The result is unsigned and has no error value of its own: 0 may come from the session or
        // from a failed lookup.
        return 0;
    }
    return session->CallCallBack(kind, data);
}

namespace {

// The adapter call of a video stream control with the session's handle; -1 with the line when either is missing.
template <class Call>
int32_t HandleControl(CVideo* video, void* handle, Call call) {
    // Both pointers are tested here once, so the lambdas of the callers may use them untested.
    // Callers have to pick the adapter and the handle for the same stream, which they do with one
    // shared flag or by naming the data pair outright.
    if (handle == nullptr || video == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pHandle(%p) or pVideo(%p) is null.", handle, static_cast<void*>(video));
        return -1;
    }
    return call(*video, handle);
}

} // namespace

int32_t CMediaService::SendKeyFrame(uint32_t id, int32_t stream) {
    CMediaSession* session = GetSessionById(id);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", kNoSession);
        return -1;
    }
    const bool data = stream == 2;
    // The key frame setting is read from the service's template for the stream, not from the
    // session's parameters, so one setting rules all sessions.
    const CMediaVideoParams* tmpl = data ? m_pDataTemplate : m_pVideoTemplate;
    if (tmpl == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pVideoParams is null");
        return -1;
    }
    // With type 1 key frames are asked for over RTCP, so nothing is sent here and the call still
    // succeeds. This returns before the handle is looked at, so it also holds for a session
    // without an open channel.
    if (tmpl->stTrans.uiKeyFrameType == 1) {
        MEDIA_LOG(MEDIA_LOG_INFO, "need I frame in rtcp way, not in info  Lumora for tp \n");
        return 0;
    }
    return HandleControl(data ? m_pData : m_pVideo, data ? session->GetDataHandle() : session->GetVideoHandle(),
                        [](CVideo& v, void* h) { return v.SendKeyFrame(h); });
}

int32_t CMediaService::RecvTmmbr(uint32_t id, int32_t stream, uint32_t value) {
    CMediaSession* session = GetSessionById(id);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", kNoSession);
        return -1;
    }
    // Kept as callers use it: here 1 selects the data stream (SendKeyFrame takes 2).
    const bool data = stream == 1;
    // Every stream value other than 1 goes to the video channel. Example: a stream of 2 reaches
    // the video handle here, while in SendKeyFrame it reaches the data handle.
    return HandleControl(data ? m_pData : m_pVideo, data ? session->GetDataHandle() : session->GetVideoHandle(),
                        [value](CVideo& v, void* h) { return v.RecvTmmbr(h, value); });
}

int32_t CMediaService::SetSarvoAuxMTU(uint32_t id, uint32_t mtu) {
    CMediaSession* session = GetSessionById(id);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "%s", kNoSession);
        return -1;
    }
    // Only the data stream has this setting, so there is no stream argument and the data handle is
    // used directly.
    return HandleControl(m_pData, session->GetDataHandle(), [mtu](CVideo& v, void* h) { return v.SetSarvoAuxMTU(h, mtu); });
}

int32_t CMediaService::SetMultiSliceMode(uint32_t id, uint32_t mode) {
    // Id 0 skips the session part and changes the adapter alone.
    if (id != 0) {
        CMediaSession* session = GetSessionById(id);
        if (session == nullptr) {
            MEDIA_LOG(MEDIA_LOG_ERR, "%s", kNoSession);
            return -1;
        }
        // Both blocks are tested before either is written, so video and data can't end up with
        // different modes.
        if (session->GetVideoParamsPtr() == nullptr || session->GetDataParamsPtr() == nullptr) {
            MEDIA_LOG(MEDIA_LOG_ERR, "either pTmpVideoParams or pTmpDataParams is null!");
            return -1;
        }
        session->GetVideoParamsPtr()->uiMultiSliceMode = mode;
        session->GetDataParamsPtr()->uiMultiSliceMode = mode;
    }
    if (m_pVideo == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pVideo NULL ");
        return -1;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "SetMultiSliceMode uiMultiSliceMode: %u", mode);
    // The adapter call takes no handle, so it runs the same way for a session as for id 0. When
    // the adapter is missing, the session's two blocks already hold the new mode by the time -1 is
    // returned.
    m_pVideo->SetMultiSliceMode(mode);
    return 0;
}

// Picks the handle and adapter by stream, then turns on the method the stream supports. Nothing is
// returned: a bad stream, a missing adapter, a closed channel and a failed engine call show up
// only in the log.
void CMediaService::StartAntiLossCaps(uint32_t id, uint32_t method, uint32_t stream, uint32_t direction) {
    MEDIA_TRACE();
    if (m_pSessionManager == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "The m_pSessionManager is not founded.");
        return;
    }
    CMediaSession* session = m_pSessionManager->GetSessionById(id);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "The Session is not founded.");
        return;
    }
    void* handle = nullptr;
    CVideo* video = nullptr;
    // Audio is kept apart because it has its own adapter class; video stays null for it, so the
    // null test below has to treat the two kinds separately.
    const bool audio = stream == 3;
    if (audio) {
        handle = session->GetAudioHandle();
    } else if (stream == 2) {
        handle = session->GetDataHandle();
        video = m_pData;
    } else if (stream == 1) {
        handle = session->GetVideoHandle();
        video = m_pVideo;
    } else {
        MEDIA_LOG(MEDIA_LOG_ERR, "uiStreamType[%u] is err.", stream);
        return;
    }
    if ((audio && m_pAudio == nullptr) || (!audio && video == nullptr)) {
        MEDIA_LOG(MEDIA_LOG_ERR, "The ptr is null.");
        return;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "enAntiFecMethod %d, uiStreamType %u", static_cast<int>(method), stream);
    CMediaVideoCodec codec;
    // The method number itself is the FEC type, and the one record serves both the send and the
    // receive call.
    codec.uiSendFecType = method;
    if (handle == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "handle is null uiStreamType is %u.", stream);
        return;
    }
    if (audio) {
        // Audio knows only on and off: method 1 switches FEC on, every other value switches it
        // off. The direction is not looked at.
        if (m_pAudio->SetFec(handle, method == 1 ? 1 : 0) != 0) MEDIA_LOG(MEDIA_LOG_ERR, "SetFecSend Error.");
        return;
    }
    switch (method) {
    case 2:
    case 3:
    case 4:
        // Example: method 3 with MEDIA_DIR_TXRX sets uiSendFecType to 3 and calls SetFecSend, then
        // SetFecRecv. A failed send call is logged and does not hold back the receive call.
        if (direction == MEDIA_DIR_TX || direction == MEDIA_DIR_TXRX) {
            if (video->SetFecSend(handle, &codec) != 0) MEDIA_LOG(MEDIA_LOG_ERR, "SetFecSend Error.");
        }
        if (direction == MEDIA_DIR_RX || direction == MEDIA_DIR_TXRX) {
            if (video->SetFecRecv(handle, &codec) != 0) MEDIA_LOG(MEDIA_LOG_ERR, "SetFecRecv Error.");
        }
        if (direction > MEDIA_DIR_TXRX) MEDIA_LOG(MEDIA_LOG_ERR, "enMediaDir is invalid.");
        break;
    case 5:
        // Retransmission (5) and its hybrid form (6) are switched on for the whole handle, so the
        // direction plays no part in either case.
        if (video->SetARQCaps(handle, 1) != 0) MEDIA_LOG(MEDIA_LOG_ERR, "SetARQCaps Error.");
        break;
    case 6:
        if (video->SetHARQCap(handle, 1) != 0) MEDIA_LOG(MEDIA_LOG_ERR, "SetHARQCap Error.");
        break;
    // Method 1 lands here for video and data, as do unknown methods, and changes nothing.
    default: break;
    }
}

namespace {

// The result word of the request and the operation's result.
template <class Request>
int32_t Answer(Request& req, int32_t recordResult, int32_t result) {
    // uiResult is unsigned, so a recordResult of -1 is stored as 0xFFFFFFFF. A caller must compare
    // it with that value or cast it back.
    req.uiResult = static_cast<uint32_t>(recordResult);
    return result;
}

// Types 7 and 8 are in both this set and the video set below, so StopRecord stops two engines for
// them. Types 0 and 4 are in neither.
bool RecordsAudio(uint32_t type) { return type == 1 || type == 2 || type == 3 || type == 7 || type == 8; }
bool RecordsVideo(uint32_t type) { return type >= 5 && type <= 8; }

} // namespace

// The branches are tested in a fixed order: conference recording, then the common recordings of
// session 0, then a session's own. The conference flag wins even if a session id is set.
int32_t CMediaService::StopRecord(CStopRecord* req) {
    MEDIA_TRACE();
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pStopRecord is null");
        return -1;
    }
    if (req->uiConference == 1) {
        uint8_t record[256] = {};
        const uint32_t stop = 2;
        // The record is a plain byte buffer in the layout of AudioRecordEx below, whose
        // static_assert pins the operation word to byte 44. Everything else stays zero. Copying
        // with memcpy avoids writing a word through a pointer into a byte array.
        memcpy(record + 44, &stop, sizeof(stop));
        if (m_pAudio == nullptr || m_pAudio->RecordEx(record) != 0) {
            MEDIA_LOG(MEDIA_LOG_INFO, "--Conference StopRecord, stop failed!");
            return Answer(*req, -1, kRecordFailed);
        }
        return Answer(*req, 0, 0);
    }
    if (req->uiSessionId == 0) {
        // Kind 0 is the audio recording, named by usRecordId; kind 4 is the video one. Any other
        // kind gets the unknown type code. StartRecord uses the same two numbers for session 0.
        if (req->usRecordKind == 0) {
            MEDIA_LOG(MEDIA_LOG_INFO, "--StopRecord, set common params!");
            if (m_pAudio != nullptr && m_pAudio->StopRecord(req->usRecordId) == 0) {
                MEDIA_LOG(MEDIA_LOG_INFO, "--StopRecord, audio stop succeeded!");
                return Answer(*req, 0, 0);
            }
            MEDIA_LOG(MEDIA_LOG_INFO, "--StopRecord, audio stop failed!");
            return Answer(*req, -1, kRecordFailed);
        }
        if (req->usRecordKind == 4) {
            tagMMVRECORDEXPARAMS record{};
            // A stop goes through the same engine call as a start, but with an empty record and no
            // place for a callback. hVideo stays null because this recording belongs to no
            // session.
            if (m_pVideo != nullptr && m_pVideo->RecordEx(&record, nullptr) == 0) {
                MEDIA_LOG(MEDIA_LOG_INFO, "--StopRecord, video stop succeeded!");
                return Answer(*req, 0, 0);
            }
            MEDIA_LOG(MEDIA_LOG_INFO, "--StopRecord, video stop failed!");
            return Answer(*req, -1, kRecordFailed);
        }
        MEDIA_LOG(MEDIA_LOG_INFO, "--StopRecord, stop failed!");
        return Answer(*req, -1, kRecordUnknownType);
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "--StopRecord, set ssn params!");
    CMediaSession* session = GetSessionById(req->uiSessionId);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "---StopRecord, no session!");
        return Answer(*req, -1, kRecordNoSession);
    }
    // The type is the one StartRecord noted in the session, not a field of this request, so the
    // caller need not know what kind of recording is running.
    const uint32_t type = session->m_uiRecord;
    int32_t result = -1;
    if (RecordsAudio(type)) {
        // For types 7 and 8 a missing audio handle ends the call here, before the video recording
        // is touched.
        if (session->GetAudioHandle() == nullptr) {
            MEDIA_LOG(MEDIA_LOG_ERR, "---StopRecord audio, no audio handle");
            return Answer(*req, -1, kRecordNoHandle);
        }
        if (m_pAudio != nullptr && m_pAudio->StopRecord(session->GetAudioHandle()) == 0) {
            MEDIA_LOG(MEDIA_LOG_INFO, "---StopRecord audio, Record has stoped!");
            // This answer is final for audio types only. For 7 and 8 the video part below writes
            // uiResult again and its code is returned, so a failed audio stop followed by a good
            // video stop reports 0.
            result = Answer(*req, 0, 0);
        } else {
            MEDIA_LOG(MEDIA_LOG_INFO, "---StopRecord audio, Record has not stoped!");
            result = Answer(*req, -1, kRecordFailed);
        }
    }
    // Audio types leave with the answer set above. A type in neither set returns the initial -1,
    // and uiResult is not written.
    if (!RecordsVideo(type)) return result;
    if (session->GetVideoHandle() == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "---StopRecord video, no video handle");
        return Answer(*req, -1, kRecordNoHandle);
    }
    tagMMVRECORDEXPARAMS record{};
    // The handle is what ties this stop to the session's channel; the session 0 stop above leaves
    // it null.
    record.hVideo = session->GetVideoHandle();
    if (m_pVideo == nullptr || m_pVideo->RecordEx(&record, nullptr) != 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "---StopRecord video, Record has not stoped!");
        return Answer(*req, -1, kRecordFailed);
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "---StopRecord video, Record has stoped!");
    return Answer(*req, 0, 0);
}

namespace {

// The audio engine's extended record of a conference recording (256 bytes); its operation word at byte 44 is the
// one the stop writes (2), the start writes 1.
struct AudioRecordEx {
    char acCodecName[30];
    uint8_t aucPad[2];
    uint32_t uiSampleRate;
    uint32_t auiReserved[2];
    // The offset adds up as 30 + 2 + 4 + 8 = 44, so a change to any field above moves this word
    // and breaks the stop, which writes it by byte position.
    uint32_t uiOperation;
    uintptr_t pfnCallback;
    uintptr_t uiUser;
    // The tail fills the record to its fixed size: with 8-byte pointers the fields end at byte 64,
    // and 64 + 192 = 256. With 4-byte pointers the sum is 248 and the size assertion stops the
    // build.
    uint8_t aucTail[192];
};
static_assert(offsetof(AudioRecordEx, uiOperation) == 44, "operation word");
static_assert(offsetof(AudioRecordEx, pfnCallback) == 48, "callback after the operation word");
static_assert(sizeof(AudioRecordEx) == 256, "extended record");

template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    // Longer text is cut to N - 1 characters to leave room for the terminator. Example: a
    // 40-character name in the 30-byte acCodecName keeps 29 characters, with the zero at index 29.
    // An empty text gives an empty field.
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The engine's record of a video recording of a session (kind 2 for types 5 and 7, else 1).
tagMMVRECORDEXPARAMS VideoRecord(const CStartRecord& req, void* handle, bool withAudio) {
    tagMMVRECORDEXPARAMS record;
    memset(&record, 0, sizeof(record));
    CopyText(record.acFileName, req.strFileName);
    record.uiKind = (req.usRecordType == 5 || req.usRecordType == 7) ? 2 : 1;
    // uiAudio and uiVideoOnly are always opposites: a recording with sound has 1 and 0, a silent
    // one 0 and 1. Change them together.
    record.uiAudio = withAudio ? 1 : 0;
    record.uiFileSize = req.usFileSize;
    record.uiConst = 1;
    record.uiVideoOnly = withAudio ? 0 : 1;
    record.hVideo = handle;
    return record;
}

} // namespace

// Follows the branch order of StopRecord: conference, common recordings, then a session's, where
// the type picks audio, video or both. Every path past the null test goes through Answer, so
// uiResult is set whenever there is a request.
int32_t CMediaService::StartRecord(CStartRecord* req) {
    MEDIA_TRACE();
    if (req == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pStartRecord is null");
        return -1;
    }
    if (req->uiConference == 1) {
        // A conference recording is given a callback and no file name, so without a callback it is
        // refused before the engine is asked.
        if (req->pfnRecordCallback == 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "--StartRecord, RecordFunc is NULL!");
            return Answer(*req, -1, kRecordUnknownType);
        }
        AudioRecordEx record;
        memset(&record, 0, sizeof(record));
        CopyText(record.acCodecName, req->strCodecName);
        // The rate is fixed for conference recordings; the request's uiSampleFreq is not used in
        // this branch.
        record.uiSampleRate = 8000;
        record.uiOperation = 1;
        record.pfnCallback = req->pfnRecordCallback;
        record.uiUser = req->uiCallbackUser;
        if (m_pAudio == nullptr || m_pAudio->RecordEx(&record) != 0) {
            MEDIA_LOG(MEDIA_LOG_INFO, "--Conference StartRecord, start failed!");
            return Answer(*req, -1, kRecordFailed);
        }
        MEDIA_LOG(MEDIA_LOG_INFO, "--Conference StartRecord, start succeeded!");
        return Answer(*req, 0, 0);
    }
    // Has to stay below the conference branch, which needs no file. Every recording from here on
    // does.
    if (req->strFileName.empty()) {
        MEDIA_LOG(MEDIA_LOG_ERR, "--StartRecord, filename is empty!");
        return Answer(*req, -1, kRecordNoFile);
    }
    // Filled by the video engine when a recording starts. Only types 7 and 8 use it further,
    // handing it to the audio engine.
    void* callback = nullptr;
    if (req->uiSessionId == 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "--StartRecord, set common params!");
        if (req->usRecordType == 4) {
            tagMMVRECORDEXPARAMS record;
            memset(&record, 0, sizeof(record));
            CopyText(record.acFileName, req->strFileName);
            record.uiConst = 1;
            // hVideo is left at zero, so the recording is not bound to any session's channel.
            if (m_pVideo == nullptr || m_pVideo->RecordEx(&record, &callback) != 0) {
                MEDIA_LOG(MEDIA_LOG_INFO, "---StartRecord, video start failed!");
                return Answer(*req, -1, kRecordFailed);
            }
            MEDIA_LOG(MEDIA_LOG_INFO, "---StartRecord, video start successed!");
            return Answer(*req, 0, 0);
        }
        if (req->usRecordType == 0) {
            if (m_pAudio == nullptr ||
                m_pAudio->StartRecord(req->usCaptureIndex, req->strFileName.c_str(), req->strCodecName.c_str(),
                                      req->uiSampleFreq, static_cast<int32_t>(req->uiFileRecorderWord)) != 0) {
                MEDIA_LOG(MEDIA_LOG_INFO, "--StartRecord, audio start failed!");
                return Answer(*req, -1, kRecordFailed);
            }
            MEDIA_LOG(MEDIA_LOG_INFO, "--StartRecord, audio start succeeded!");
            return Answer(*req, 0, 0);
        }
        MEDIA_LOG(MEDIA_LOG_ERR, "--StartRecord, input params are invalid");
        return Answer(*req, -1, kRecordUnknownType);
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "---StartRecord, set session params!");
    CMediaSession* session = GetSessionById(req->uiSessionId);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "---StartRecord, no session!");
        return Answer(*req, -1, kRecordNoSession);
    }
    const uint32_t type = req->usRecordType;
    // Noted for StopRecord, which has no type in its session request and chooses the engines to
    // stop by this value.
    session->m_uiRecord = type;
    void* audioHandle = session->GetAudioHandle();
    CMediaAudioParams* audioParams = session->GetAudioParamsPtr();
    void* videoHandle = session->GetVideoHandle();
    const uint32_t transfer = session->GetAudioTransOption();
    const uint32_t mixing = session->GetMixingAudio();
    if (type >= 1 && type <= 3) {
        // The parameter block is required along with the handle because the bit rate below is read
        // from it.
        if (audioHandle == nullptr || audioParams == nullptr) {
            MEDIA_LOG(MEDIA_LOG_ERR, "---StartRecord, no audio handle or params");
            return Answer(*req, -1, kRecordNoHandle);
        }
        MediaAudioRecordParams record;
        memset(&record, 0, sizeof(record));
        CopyText(record.acFileName, req->strFileName);
        // Type 3 takes both bit groups whatever the session transfers; type 2 keeps the low group
        // of the transfer option and type 1 the high one. Example: a transfer option of 0x30001
        // gives 0x30000 for type 1, 0x1 for type 2 and 0x30003 for type 3.
        record.uiSwitch = type == 3 ? 0x30003u : (type == 2 ? (transfer & 0x3u) : (transfer & 0x30000u));
        record.uiMixing = mixing;
        record.uiBandwidth = audioParams->stEncoder.ulBitRate;
        CopyText(record.acCodecName, req->strCodecName);
        record.uiSampleFreq = req->uiSampleFreq;
        tagMMARECORDPARAMS engine;
        // The fields are filled in one struct and copied byte by byte into the engine's type, so
        // both must share a layout and the source must be at least as large as the engine's
        // record. Changing a field in one means changing the other.
        memcpy(&engine, &record, sizeof(engine));
        if (m_pAudio == nullptr || m_pAudio->StartRecord(audioHandle, &engine) != 0) {
            MEDIA_LOG(MEDIA_LOG_INFO, "---StartRecord audio, Record starte failed!");
            return Answer(*req, -1, kRecordFailed);
        }
        MEDIA_LOG(MEDIA_LOG_INFO, "---StartRecord audio, Record has started!");
        return Answer(*req, 0, 0);
    }
    // Every type outside 1 to 3 needs the video channel, and this is tested before the type
    // itself. Example: type 9 returns 7 without a video handle and 3 with one.
    if (videoHandle == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "---StartRecord, no video handle");
        return Answer(*req, -1, kRecordNoHandle);
    }
    if (type == 5 || type == 6) {
        // false marks a recording without sound, so the audio engine is not involved in types 5
        // and 6.
        tagMMVRECORDEXPARAMS record = VideoRecord(*req, videoHandle, false);
        if (m_pVideo == nullptr || m_pVideo->RecordEx(&record, &callback) != 0) {
            MEDIA_LOG(MEDIA_LOG_INFO, "---StartRecord video, Record start failed!");
            return Answer(*req, -1, kRecordFailed);
        }
        MEDIA_LOG(MEDIA_LOG_INFO, "---StartRecord video, Record has started!");
        return Answer(*req, 0, 0);
    }
    if (type == 7 || type == 8) {
        // Both handles are tested before anything starts, so a missing audio channel can't leave
        // the video half running.
        if (audioHandle == nullptr || audioParams == nullptr) {
            MEDIA_LOG(MEDIA_LOG_ERR, "---StartRecord video and audio, no audio handle or params");
            return Answer(*req, -1, kRecordNoHandle);
        }
        tagMMVRECORDEXPARAMS record = VideoRecord(*req, videoHandle, true);
        // The video engine has to start first: its call yields the callback that the audio engine
        // needs before its own start. The order is video start, SetRecordFunc, audio start.
        if (m_pVideo == nullptr || m_pVideo->RecordEx(&record, &callback) != 0) {
            MEDIA_LOG(MEDIA_LOG_INFO, "---StartRecord video and audio, video has not started!");
            return Answer(*req, -1, kRecordFailed);
        }
        // The cast keeps the low 32 bits to fit %x, so on a 64-bit build the log shows only part
        // of the pointer.
        MEDIA_LOG(MEDIA_LOG_INFO, "---StartRecord video and audio, video has started, callback is %x!",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(callback)));
        if (m_pAudio == nullptr || m_pAudio->SetRecordFunc(callback) != 0) {
            MEDIA_LOG(MEDIA_LOG_INFO, "---StartRecord video and audio, set audio callback failed!");
            return Answer(*req, -1, kRecordFailed);
        }
        MediaAudioRecordParams audio;
        memset(&audio, 0, sizeof(audio));
        // Uses the same two bit groups as audio type 3. File name, codec and rate stay empty here,
        // as the file name went into the video record.
        audio.uiSwitch = 0x30003u;
        tagMMARECORDPARAMS engine;
        memcpy(&engine, &audio, sizeof(engine));
        // The adapter needs no second null test, since the SetRecordFunc step above already
        // returned if it was missing.
        if (m_pAudio->StartRecord(audioHandle, &engine) != 0) {
            MEDIA_LOG(MEDIA_LOG_INFO, "---StartRecord video and audio, audio starte failed!");
            return Answer(*req, -1, kRecordFailed);
        }
        MEDIA_LOG(MEDIA_LOG_INFO, "---StartRecord video and audio, audio has started!");
        return Answer(*req, 0, 0);
    }
    // Reached by a session request with a video handle and a type of 0, 4 or above 8.
    return Answer(*req, -1, kRecordUnknownType);
}
