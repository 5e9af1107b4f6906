// SRTP and SECS setup of a session's open streams: the stored keys handed to the engine per direction, and the
// way back to plain RTP. Key bytes never reach a log line, and engine records holding keys are wiped after use.
#include <string.h>

#include <algorithm>

#include "MediaAudio.h"
#include "MediaServiceGlobal.h"
#include "MediaSessionImpl.h"
#include "MediaSessionInternal.h"
#include "MediaVideo.h"
#include "kelto_os_mem.h"

using namespace media_session;

namespace {

struct SuiteRow {
    uint32_t suite, cipher, auth, authKeyLen, tagLen, services;
};

// AES counter mode with HMAC-SHA1, an 80-bit (suite 1) or 32-bit (suite 2) tag.
constexpr SuiteRow kSuites[] = {
    {1, 1, 3, 20, 10, 3},
    {2, 1, 3, 20, 4, 3},
};

// The five fields are cleared first, so a suite without a row, such as 0, leaves them all zero.
// Suite 2 gives cipher 1, authentication 3, a 20-byte authentication key and a 4-byte tag. Other
// fields of the record are not touched.
void FillSuite(uint32_t suite, tagMMASRTPPARAMS& record) {
    record.ulCipherType = 0;
    record.ulAuthType = 0;
    record.ulAuthKeyLen = 0;
    record.ulAuthTagLen = 0;
    record.ulSecurityServices = 0;
    for (const SuiteRow& row : kSuites) {
        if (row.suite != suite) continue;
        record.ulCipherType = row.cipher;
        record.ulAuthType = row.auth;
        record.ulAuthKeyLen = row.authKeyLen;
        record.ulAuthTagLen = row.tagLen;
        record.ulSecurityServices = row.services;
    }
}

// The engine record of one direction from the suite and a stored half.
void BuildSrtpRecord(uint32_t suite, const CMediaSrtpInfo::Side& half, tagMMASRTPPARAMS& record) {
    memset(&record, 0, sizeof(record));
    FillSuite(suite, record);
    // The length is capped to the record's key buffer, and the copy uses the capped value, so a
    // larger stored length cannot write past the record.
    record.ulCipherKeyLen = std::min<uint32_t>(half.ulKeyLen, sizeof(record.aucKey));
    memcpy(record.aucKey, half.aucKey, record.ulCipherKeyLen);
    record.ulSrtpParamA = half.aulWords[0];
    record.ulSrtpParamB = half.aulWords[1];
    record.ulChangeMark = half.ulChanged;
}

template <class Record>
void Wipe(Record& record) {
    // Overwrites the whole object with zeros, so it suits only plain records without strings or
    // other members that own memory. A plain memset on a local about to go out of scope could be
    // dropped by the optimizer.
    kelto_memset_s(&record, sizeof(record), 0, sizeof(record));
}

// Clears the length, the extra words and the change mark together with the key bytes, so no
// half-valid entry is left behind.
void WipeHalf(CMediaSrtpInfo::Side& half) { Wipe(half); }

// Hands one direction's record to send and wipes it: the adapter has its own copy by then.
template <class Send>
void SendSrtpHalf(uint32_t suite, const CMediaSrtpInfo::Side& half, Send send) {
    tagMMASRTPPARAMS record;
    BuildSrtpRecord(suite, half, record);
    // The callee must not keep the pointer: the record is a local and is zeroed on the next line.
    send(&record);
    Wipe(record);
}

// The audio adapter when the stream has its record and engine handle; null (logged) otherwise.
CAudio* ReadyAudio(CMediaSession& session) {
    CAudio* audio = ServiceAudio();
    if (audio != nullptr && session.GetAudioParamsPtr() != nullptr && session.GetAudioHandle() != nullptr) return audio;
    MEDIA_LOG(MEDIA_LOG_ERR, "pAudio(%p) or m_pAudioParams(%p) or m_pAudioHandle(%p) is NULL",
              static_cast<void*>(audio), static_cast<void*>(session.GetAudioParamsPtr()), session.GetAudioHandle());
    return nullptr;
}

// Both bits of the pair must be set: 0x30000 enables sending, 0x10000 alone does not. The receive
// pair sits in the two lowest bits, so 0x30003 enables both directions.
bool AudioSendEnabled(uint32_t option) { return (option & 0x30000u) == 0x30000u; }
bool AudioRecvEnabled(uint32_t option) { return (option & 0x3u) == 0x3u; }

} // namespace

// ---- Audio ----

void CMediaSession::getAudioSrtpParamsSuite(tagMMASRTPPARAMS& record) const {
    // A session without an audio record is treated like suite 0, which gives zeros in the suite
    // fields.
    FillSuite(m_pAudioParams != nullptr ? m_pAudioParams->stTrans.stSrtp.ulCryptoSuite : 0, record);
}

// Sending uses the local half of the stored keys and receiving the remote half. Returns 0 when the
// stream is not ready or no suite is set. A result of 1 does not mean a direction was switched,
// since each one also needs its option bits and the stream's ulSrtp flag.
uint32_t CMediaSession::setAudioSrtpParams() {
    MEDIA_TRACE();
    CAudio* audio = ReadyAudio(*this);
    if (audio == nullptr) return 0;
    CMediaAudioTrans& trans = m_pAudioParams->stTrans;
    if (trans.stSrtp.ulCryptoSuite == 0) return 0;
    MEDIA_LOG(MEDIA_LOG_DEBUG, "transfer protocol is RTP/SAVP");
    const uint32_t suite = trans.stSrtp.ulCryptoSuite;
    if (AudioSendEnabled(m_uiAudioTransOption) && trans.ulSrtp != 0) {
        SendSrtpHalf(suite, trans.stSrtp.stLocal, [&](auto* r) { audio->SetSrtpSend(m_pAudioHandle, r); });
        // DisableAudioSrtp goes by this mark: only a direction marked as on is set back to plain
        // RTP and has its keys wiped.
        m_pAudioParams->bSrtpSendOn = 1;
        MEDIA_LOG(MEDIA_LOG_INFO, "Audio strp send enable !");
    }
    if (AudioRecvEnabled(m_uiAudioTransOption) && trans.ulSrtp != 0) {
        SendSrtpHalf(suite, trans.stSrtp.stRemote, [&](auto* r) { audio->SetSrtpRecv(m_pAudioHandle, r); });
        m_pAudioParams->bSrtpRecvOn = 1;
        MEDIA_LOG(MEDIA_LOG_INFO, "Audio strp recv enable !");
    }
    return 1;
}

// Depends only on the transfer option; there is no suite to look up and no on mark to set. The
// stored record is copied to a local, which is wiped after each call, while the stored keys stay
// for a later setup.
uint32_t CMediaSession::setAudioSecsParams() {
    MEDIA_TRACE();
    CAudio* audio = ReadyAudio(*this);
    if (audio == nullptr) return 0;
    const CMediaSecsInfo& secs = m_pAudioParams->stTrans.stSecs;
    tagMMASECSPARAMS record;
    if (AudioSendEnabled(m_uiAudioTransOption)) {
        record = secs.stLocal;
        audio->SetSecsSend(m_pAudioHandle, &record);
        Wipe(record);
    }
    if (AudioRecvEnabled(m_uiAudioTransOption)) {
        record = secs.stRemote;
        audio->SetSecsRecv(m_pAudioHandle, secs.ucRemoteValue, &record);
        Wipe(record);
    }
    return 1;
}

// The directions come from the argument, not from the session's transfer option. The values are
// compared whole: 0x30000 is send, 0x3 receive and 0x30003 both, while anything else, such as
// 0x30001, changes nothing. The crypto suite is kept.
void CMediaSession::DisableAudioSrtp(uint32_t audioSwitch) {
    CAudio* audio = ServiceAudio();
    if (audio == nullptr || m_pAudioParams == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pAudio:%p", static_cast<void*>(audio));
        return;
    }
    const bool send = audioSwitch == 0x30000u || audioSwitch == 0x30003u;
    const bool recv = audioSwitch == 0x3u || audioSwitch == 0x30003u;
    CMediaSrtpInfo& srtp = m_pAudioParams->stTrans.stSrtp;
    // A direction switched back to plain RTP keeps no key material; new keys come with the next crypto setting.
    if (send && m_pAudioParams->bSrtpSendOn == 1) {
        MEDIA_LOG(MEDIA_LOG_INFO, "Audio strp send disable !");
        audio->SetRtpSend(m_pAudioHandle);
        m_pAudioParams->bSrtpSendOn = 0;
        WipeHalf(srtp.stLocal);
    }
    if (recv && m_pAudioParams->bSrtpRecvOn == 1) {
        MEDIA_LOG(MEDIA_LOG_INFO, "Audio strp recv disable !");
        audio->SetRtpRecv(m_pAudioHandle);
        m_pAudioParams->bSrtpRecvOn = 0;
        WipeHalf(srtp.stRemote);
    }
}

// ---- Main video and data stream ----

namespace {

// A snapshot of borrowed pointers for one call, which lets main video and data stream share the
// code below. Each pointer may be null, so MissingPart has to be asked before any is used.
struct VideoStream {
    CVideo* video;
    void* handle;
    CMediaVideoParams* params;
    uint32_t option;
    const char* kind; // "Data" or "Video"
};

} // namespace

namespace {

// True means the stream cannot be used and the caller must stop; the function name is passed in
// only for the log line.
bool MissingPart(const char* function, const VideoStream& s) {
    if (s.video != nullptr && s.handle != nullptr && s.params != nullptr) return false;
    MEDIA_LOG(MEDIA_LOG_ERR, "%s: pVideo(%p) or pVideoHandle(%p) or pVideoParams(%p) is NULL", function,
              static_cast<void*>(s.video), s.handle, static_cast<void*>(s.params));
    return true;
}

// The main video (second 0) or the data stream with its adapter, handle, record and transfer option.
VideoStream SelectStream(CMediaSession& session, uint32_t second) {
    if (second != 0) {
        return {ServiceData(), session.GetDataHandle(), session.GetDataParamsPtr(), session.GetDataTransOption(),
                "Data"};
    }
    return {ServiceVideo(), session.GetVideoHandle(), session.GetVideoParamsPtr(), session.GetVideoTransOption(),
            "Video"};
}

} // namespace

void CMediaSession::GetVideoSrtpParamsSuite(tagMMVSRTPPARAMS& record) const {
    FillSuite(m_pVideoParams != nullptr ? m_pVideoParams->stTrans.stSrtp.ulCryptoSuite : 0, record);
}

// Here single bits of the option select the direction, unlike the bit pairs of audio: 1 is send, 2
// is receive, 3 is both. Returns 0 when a part is missing or no suite is set, and 1 otherwise,
// even if neither direction was switched.
uint32_t CMediaSession::SetVideoSrtpParams(uint32_t second) {
    const VideoStream s = SelectStream(*this, second);
    MEDIA_LOG(MEDIA_LOG_INFO, "SetVideoSrtpParams bSilde %u uiTransOption is %u", second, s.option);
    if (MissingPart("SetVideoSrtpParams", s)) return 0;
    CMediaVideoTrans& trans = s.params->stTrans;
    if (trans.stSrtp.ulCryptoSuite == 0) return 0;
    const uint32_t suite = trans.stSrtp.ulCryptoSuite;
    if ((s.option & 0x1u) != 0 && trans.bSrtp != 0) {
        SendSrtpHalf(suite, trans.stSrtp.stLocal, [&](auto* r) { s.video->SetSrtpSend(s.handle, r); });
        s.params->bSrtpSendOn = 1;
        MEDIA_LOG(MEDIA_LOG_INFO, "%s strp send enable !", s.kind);
    }
    if ((s.option & 0x2u) != 0 && trans.bSrtp != 0) {
        SendSrtpHalf(suite, trans.stSrtp.stRemote, [&](auto* r) { s.video->SetSrtpRecv(s.handle, r); });
        s.params->bSrtpRecvOn = 1;
        MEDIA_LOG(MEDIA_LOG_INFO, "%s strp recv enable !", s.kind);
    }
    return 1;
}

// Touches only directions that are both in the current option and marked as on. With option 1 and
// both directions on, sending goes back to plain RTP and loses its keys, while receiving goes on
// with SRTP.
uint32_t CMediaSession::ClearVideoSrtpParams(uint32_t second) {
    const VideoStream s = SelectStream(*this, second);
    if (MissingPart("ClearVideoSrtpParams", s)) return 0;
    CMediaSrtpInfo& srtp = s.params->stTrans.stSrtp;
    if ((s.option & 0x1u) != 0 && s.params->bSrtpSendOn == 1) {
        WipeHalf(srtp.stLocal);
        s.video->SetRtpSend(s.handle);
        s.params->bSrtpSendOn = 0;
        MEDIA_LOG(MEDIA_LOG_INFO, "%s strp send disable !", s.kind);
    }
    if ((s.option & 0x2u) != 0 && s.params->bSrtpRecvOn == 1) {
        WipeHalf(srtp.stRemote);
        s.video->SetRtpRecv(s.handle);
        s.params->bSrtpRecvOn = 0;
        MEDIA_LOG(MEDIA_LOG_INFO, "%s strp recv disable !", s.kind);
    }
    // The suite serves both directions, so it is dropped only when neither runs SRTP any more.
    // From then on SetVideoSrtpParams returns 0 until a new suite is stored.
    if (s.params->bSrtpSendOn == 0 && s.params->bSrtpRecvOn == 0) srtp.ulCryptoSuite = 0;
    return 1;
}

// Works like setAudioSecsParams with the video option bits: the local record for sending, the
// remote one with its extra value for receiving. The same local record is used twice and wiped
// after each use.
uint32_t CMediaSession::SetVideoSecsParams(uint32_t second) {
    const VideoStream s = SelectStream(*this, second);
    MEDIA_LOG(MEDIA_LOG_INFO, "SetVideoSecsParams bSilde %u uiTransOption is %u", second, s.option);
    if (MissingPart("SetVideoSecsParams", s)) return 0;
    const CMediaSecsInfo& secs = s.params->stTrans.stSecs;
    tagMMVSECSPARAMS record;
    if ((s.option & 0x1u) != 0) {
        record = secs.stLocal;
        s.video->SetSecsSend(s.handle, &record);
        Wipe(record);
    }
    if ((s.option & 0x2u) != 0) {
        record = secs.stRemote;
        s.video->SetSecsRecv(s.handle, secs.ucRemoteValue, &record);
        Wipe(record);
    }
    return 1;
}

int32_t CMediaSession::UpdateSrtp(uint32_t direction) {
    MEDIA_TRACE();
    // Must come first: the set and clear calls below take the direction from the session's
    // transfer option and not as an argument.
    SetVideoTransOption(direction);
    if (m_pVideoParams != nullptr && m_pVideoParams->stTrans.bSrtp != 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, " Video m_bSrtp is %u", m_pVideoParams->stTrans.bSrtp);
        SetVideoSrtpParams(0);
        m_pVideoParams->bSrtpCryptoEnabled = 1;
        MEDIA_LOG(MEDIA_LOG_INFO, " Video m_bSrtp is %u m_bVideoSrtpCryptoEnabled is %u", m_pVideoParams->stTrans.bSrtp,
                  m_pVideoParams->bSrtpCryptoEnabled);
    } else {
        // Also reached without a video record; ClearVideoSrtpParams then logs the missing part and
        // changes nothing. The data stream is not handled here, and the result is 0 in either
        // case.
        ClearVideoSrtpParams(0);
    }
    return 0;
}
