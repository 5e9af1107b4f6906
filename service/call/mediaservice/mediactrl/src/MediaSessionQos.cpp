// Quality bookkeeping of a session: the engines' reports kept in the session, the abnormal-run decisions behind the
// caller's quality notifications and the end-of-call figures.
#include <string.h>

#include <algorithm>

#include "MediaAudio.h"
#include "MediaServiceGlobal.h"
#include "MediaSessionImpl.h"
#include "MediaSessionInternal.h"
#include "MediaVideo.h"

namespace {

// Report sizes the session reads (bytes).
constexpr uint32_t kQosReport = 196;
// 140 bytes are 35 words. The last word read is number 34, and the 32-byte decoder name at byte 96
// ends at byte 128, so one length check covers every read of the report.
constexpr uint32_t kNetReport = 140;
constexpr uint32_t kCodecReport = 36;

// Series numbers (1 to 6) to their place in the session's array.
enum Series : uint32_t { kMos = 0, kLoss = 1, kNetLoss = 2, kJitter = 3, kDelay = 4, kSecondLoss = 5 };

// The index counts 32-bit words, not bytes: Word(report, 42) reads bytes 168 to 171. Going through
// memcpy lets the report sit at any alignment. There is no bounds check here, so the caller must
// have checked the length first.
uint32_t Word(const void* report, size_t i) {
    uint32_t value = 0;
    memcpy(&value, static_cast<const uint8_t*>(report) + i * 4, sizeof(value));
    return value;
}

// Reinterprets the bits and converts no number: 0x40800000 becomes 4.0. The MOS samples sit in the
// same uint32_t arrays as the other figures, so they must pass through here before they are
// compared or added up.
float AsFloat(uint32_t bits) {
    float value = 0;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// A text of the report bounded by its field: what ends inside the field, else the field cut.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

} // namespace

// Each report carries both the thresholds (words 42 to 47) and one sample. The thresholds are
// stored first, because IsQosAbnormal judges the new sample against the members and not against
// the report. A null report is dropped silently, a short one with a log line.
void CMediaSession::SessionSaveQosInfoParam(const void* report, uint32_t len) {
    if (report == nullptr || len < kQosReport) {
        if (report != nullptr) MEDIA_LOG(MEDIA_LOG_ERR, "quality report of %u bytes, nothing stored", len);
        return;
    }
    uint32_t n = 0;
    bool stored = false;
    {
        MediaLocker hold(m_qosLock);
        m_fQosMos = AsFloat(Word(report, 42));
        m_iQosLost = Word(report, 43);
        m_uiQosNetLoss = Word(report, 44);
        m_iQosJitter = Word(report, 45);
        m_iQosDelay = Word(report, 46);
        m_ulListabnormityTime = Word(report, 47);
        // Only ever raised here, so it holds the highest word 9 of the reports taken, including
        // those that come after the series is full.
        if (Word(report, 9) > m_uiQosPeak) m_uiQosPeak = Word(report, 9);
        // A zero word 30 means the report has no summary, and an earlier one then stays in place.
        // The summary is the first 31 words plus the bytes that follow from offset 124;
        // SessionGetQosParamByEndcall prefers it to the session's own means.
        if (Word(report, 30) != 0) {
            m_uiSummaryPresent = Word(report, 30);
            for (size_t i = 0; i < 31; ++i) m_auiSummary[i] = Word(report, i);
            memcpy(m_aucSummary, static_cast<const uint8_t*>(report) + 31 * 4, sizeof(m_aucSummary));
        }
        n = m_ulQosNum;
        // The sample arrays do not wrap round: once MEDIA_QOS_SAMPLES are stored, the thresholds,
        // peak and summary above are still refreshed, but samples and abnormal counters stand
        // still.
        if (n < MEDIA_QOS_SAMPLES) {
            // Indexed by series, giving the report word to take. The orders differ: series 4
            // (kDelay) comes from word 1 and series 5 (kSecondLoss) from word 11.
            static constexpr size_t kFrom[6] = {0, 2, 3, 4, 1, 11};
            for (uint32_t s = 0; s < 6; ++s) m_pQosSeries[s].auiSample[n] = Word(report, kFrom[s]);
            for (uint32_t s = 0; s < 6; ++s) {
                // A normal sample does not reset the counter here. It has to survive that sample,
                // because SessionGetQosInfoParam recognises a finished run by a normal newest
                // sample with the count still standing.
                if (IsQosAbnormal(s, n)) ++m_pQosSeries[s].uiAbnormal;
            }
            m_ulQosNum = n + 1;
            stored = true;
        }
    }
    if (!stored) {
        // The flag keeps a long call from writing this line again for each further report.
        if (!m_bQosFullLogged) {
            MEDIA_LOG(MEDIA_LOG_ERR, "quality series full at %u samples: later samples are not kept", n);
            m_bQosFullLogged = true;
        }
        return;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "m_ulQosNum:%u, fMos:%f, uiLost:%u, uiNetLost:%u, uiJitter:%u, uiDelay:%u, uiRtpLost:%u",
              n + 1, static_cast<double>(AsFloat(Word(report, 0))), Word(report, 2), Word(report, 3),
              Word(report, 4), Word(report, 1), Word(report, 5));
    MEDIA_LOG(MEDIA_LOG_INFO,
              "m_fQosMos:%f, m_iQosLost:%u, m_iQosJitter:%u, m_iQosDelay:%u, m_ulListabnormityTime:%u",
              static_cast<double>(m_fQosMos), m_iQosLost, m_iQosJitter, m_iQosDelay, m_ulListabnormityTime);
}

// Only MOS is bad when it is low; the other series are bad when high. The comparisons are strict,
// so with a loss limit of 20 a sample of 20 is normal and 21 is abnormal. Both loss series share
// one limit, and the default branch serves kDelay. The limits are those of the latest report, even
// for an older sample, and index must be below m_ulQosNum.
bool CMediaSession::IsQosAbnormal(uint32_t series, uint32_t index) const {
    const uint32_t v = m_pQosSeries[series].auiSample[index];
    switch (series) {
    case kMos:
        return AsFloat(v) < m_fQosMos;
    case kLoss:
    case kSecondLoss:
        return v > m_iQosLost;
    case kNetLoss:
        return v > m_uiQosNetLoss;
    case kJitter:
        return v > m_iQosJitter;
    default:
        return v > m_iQosDelay;
    }
}

// Means over the count samples that end just before index end: count 3 and end 10 average samples
// 7, 8 and 9, with a duration of 15. The outputs are cleared first, so a refused range leaves
// zeros and not the caller's old values.
void CMediaSession::SessionCountQosParam(uint32_t count, uint32_t end, float& mos, uint32_t& loss,
                                         uint32_t& netLoss, uint32_t& jitter, uint32_t& delay,
                                         uint32_t& secondLoss, uint32_t& duration) {
    mos = 0;
    loss = netLoss = jitter = delay = secondLoss = duration = 0;
    // A run length of zero switches off the averaging as a whole, so the means over the entire
    // call come out as zero too.
    if (m_ulListabnormityTime == 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "there is no qos info param m_ulListabnormityTime = (%u)", m_ulListabnormityTime);
        return;
    }
    // A count of 0 or past the stored samples has no mean.
    if (end < count || m_ulQosNum == 0 || count == 0 || end > m_ulQosNum) {
        MEDIA_LOG(MEDIA_LOG_INFO, "there is no qos info param   m_ulQosNum = (%u)", m_ulQosNum);
        return;
    }
    float mosSum = 0;
    // The sums are 64 bits wide so that many large samples cannot overflow them. Slot 0 stays
    // unused, since MOS is added up as a float. The integer means are cut, not rounded: 7, 8 and 8
    // give 7.
    uint64_t sums[6] = {};
    for (uint32_t i = end - count; i < end; ++i) {
        mosSum += AsFloat(m_pQosSeries[kMos].auiSample[i]);
        for (uint32_t s = kLoss; s <= kSecondLoss; ++s) sums[s] += m_pQosSeries[s].auiSample[i];
    }
    mos = mosSum / static_cast<float>(count);
    loss = static_cast<uint32_t>(sums[kLoss] / count);
    netLoss = static_cast<uint32_t>(sums[kNetLoss] / count);
    jitter = static_cast<uint32_t>(sums[kJitter] / count);
    delay = static_cast<uint32_t>(sums[kDelay] / count);
    secondLoss = static_cast<uint32_t>(sums[kSecondLoss] / count);
    duration = count * 5;
}

// With count equal to end the range starts at sample 0, so this is the mean of the entire stored
// series. With no samples it yields zeros.
void CMediaSession::SessionGetQosParam(float& mos, uint32_t& loss, uint32_t& netLoss, uint32_t& jitter,
                                       uint32_t& delay, uint32_t& secondLoss, uint32_t& duration) {
    SessionCountQosParam(m_ulQosNum, m_ulQosNum, mos, loss, netLoss, jitter, delay, secondLoss, duration);
}

// Looks for an abnormal run that has just ended: the newest sample is normal again and the counter
// has reached the run length. With run length 3, ten samples and a delay count of 4, sample 9 is
// normal, so samples 5 to 8 are averaged, the duration is 20 and notify is 1. Returns -1 when
// there are too few samples to decide and 0 otherwise, so the caller must look at notify. Only the
// newest sample is examined, so it is meant to run after each stored one.
int32_t CMediaSession::SessionGetQosInfoParam(uint32_t& notify, float& mos, uint32_t& loss, uint32_t& netLoss,
                                              uint32_t& jitter, uint32_t& delay, uint32_t& secondLoss,
                                              uint32_t& duration) {
    notify = 0;
    mos = 0;
    loss = netLoss = jitter = delay = duration = 0;
    const uint32_t n = m_ulQosNum;
    const uint32_t runLength = m_ulListabnormityTime;
    if (runLength == 0 || n < runLength) {
        MEDIA_LOG(MEDIA_LOG_INFO, "there is no qos info param   m_ulQosNum = (%u) m_ulListabnormityTime = (%u)", n,
                  runLength);
        return -1;
    }
    // Series in the order they are looked at, with the kind each decides.
    static constexpr struct {
        uint32_t series, kind;
    } kOrder[] = {{kSecondLoss, 5}, {kDelay, 4}, {kJitter, 3}, {kLoss, 2}, {kMos, 1}};
    uint32_t kind = 0;
    uint32_t count = 0;
    // The first series that qualifies wins and ends the search, so the order of the table is the
    // priority: second loss before delay, MOS last. kNetLoss has no entry and raises no
    // notification here.
    for (const auto& entry : kOrder) {
        // A series that is still abnormal keeps its counter, as its run has not ended. If the call
        // ends first, SessionCheckQosNotifyByEndcall picks it up.
        if (IsQosAbnormal(entry.series, n - 1)) continue;
        const uint32_t c = m_pQosSeries[entry.series].uiAbnormal;
        // The second condition keeps the run inside the samples before the newest one, so the
        // range given to SessionCountQosParam cannot start below 0.
        if (c >= runLength && n >= c + 1) {
            kind = entry.kind;
            count = c;
            break;
        }
        // This run ended before it was long enough. Clearing the counter keeps it from being added
        // to the next run.
        m_pQosSeries[entry.series].uiAbnormal = 0;
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "SessionGetQosInfoParam uiDoQosNotify = (%u)", kind);
    if (kind == 0) return 0;
    // The end is n - 1 so that the normal sample which closed the run stays out of the means.
    SessionCountQosParam(count, n - 1, mos, loss, netLoss, jitter, delay, secondLoss, duration);
    notify = 1;
    // Clears the counters of all the series in the table, not just the one that won, so that one
    // bad stretch showing in several figures is notified once. A series still abnormal starts
    // counting anew.
    for (uint32_t s : {kMos, kLoss, kJitter, kDelay, kSecondLoss}) m_pQosSeries[s].uiAbnormal = 0;
    return 0;
}

// Covers the case SessionGetQosInfoParam passes over: a run still going on when the call ends. The
// newest sample must be abnormal and belongs to the means: run length 3, ten samples and a count
// of 4 average samples 6 to 9. The counters are left as they are.
void CMediaSession::SessionCheckQosNotifyByEndcall(float& mos, uint32_t& loss, uint32_t& netLoss, uint32_t& jitter,
                                                   uint32_t& delay, uint32_t& secondLoss, uint32_t& duration,
                                                   uint32_t& notify) {
    notify = 0;
    mos = 0;
    loss = netLoss = jitter = delay = duration = 0;
    const uint32_t n = m_ulQosNum;
    if (n == 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "there is not need to notify  m_ulQosNum= (%u)", n);
        return;
    }
    if (m_ulListabnormityTime == 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "there is not need to notify  m_ulListabnormityTime= (%u)", m_ulListabnormityTime);
        return;
    }
    for (uint32_t s = kMos; s <= kSecondLoss; ++s) {
        const uint32_t c = m_pQosSeries[s].uiAbnormal;
        // The count must be below n, so a series that was abnormal from the first sample to the
        // last is not notified here. The search runs from MOS upwards, includes kNetLoss, and
        // stops at the first match.
        if (IsQosAbnormal(s, n - 1) && c >= m_ulListabnormityTime && c < n) {
            notify = 1;
            SessionCountQosParam(c, n, mos, loss, netLoss, jitter, delay, secondLoss, duration);
            return;
        }
    }
}

// Copies the newest sample without averaging. With no sample yet the outputs are not touched, so
// the caller has to give them starting values.
void CMediaSession::SessionGetInstantQosInfoParam(float& mos, uint32_t& loss, uint32_t& netLoss, uint32_t& jitter,
                                                  uint32_t& delay) {
    const uint32_t n = m_ulQosNum;
    if (n == 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "there is no qos info param   m_ulQosNum =(%u) ", n);
        return;
    }
    mos = AsFloat(m_pQosSeries[kMos].auiSample[n - 1]);
    loss = m_pQosSeries[kLoss].auiSample[n - 1];
    netLoss = m_pQosSeries[kNetLoss].auiSample[n - 1];
    jitter = m_pQosSeries[kJitter].auiSample[n - 1];
    delay = m_pQosSeries[kDelay].auiSample[n - 1];
}

// The session's own means are computed first and serve as the fallback. If the engine sent a
// summary, its figures replace the losses, jitter and delay, while mos and duration stay as
// computed from the samples.
void CMediaSession::SessionGetQosParamByEndcall(float& mos, uint32_t& loss, uint32_t& netLoss, uint32_t& jitter,
                                                uint32_t& delay, uint32_t& duration, uint32_t& s15, uint32_t& s20,
                                                uint32_t& s21, uint32_t& s22, float& s10, uint32_t& secondLoss,
                                                uint32_t& s25, uint32_t& s26, uint32_t& s27, uint32_t& s28,
                                                uint32_t& present, uint8_t* area, uint32_t& peak) {
    SessionGetQosParam(mos, loss, netLoss, jitter, delay, secondLoss, duration);
    MediaLocker hold(m_qosLock);
    // Without a summary the outputs that only it can fill, from s15 to peak, keep what the caller
    // put in them.
    if (m_uiSummaryPresent == 0) return;
    const uint32_t* w = m_auiSummary;
    loss = w[16];
    netLoss = w[17];
    jitter = w[18];
    delay = w[19];
    secondLoss = w[24];
    s15 = w[15];
    s20 = w[20];
    s21 = w[21];
    s22 = w[22];
    s10 = AsFloat(w[10]);
    s25 = w[25];
    s26 = w[26];
    s27 = w[27];
    s28 = w[28];
    present = m_uiSummaryPresent;
    // The caller's area must hold at least the size of m_aucSummary; null skips the copy.
    if (area != nullptr) memcpy(area, m_aucSummary, sizeof(m_aucSummary));
    peak = m_uiQosPeak;
}

void CMediaSession::SessionSaveNetParam(const void* report, uint32_t len) {
    if (report == nullptr || len < kNetReport) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pvParam is NULL");
        return;
    }
    uint32_t limit = 0;
    {
        // Slot 0 of m_auiSessionQos is left alone, as SessionSaveMosParam fills it from a report
        // of its own.
        MediaLocker hold(m_qosLock);
        m_auiSessionQos[1] = Word(report, 0);
        m_auiSessionQos[2] = Word(report, 2);
        m_auiSessionQos[3] = Word(report, 3);
        // Without an audio record there is no encoder rate to compare with, so the video limit is
        // not touched either.
        if (m_pAudioParams == nullptr) return;
        uint32_t* rt = m_pAudioParams->stRTInfo.aulFigures;
        // Send block, then receive block: bit rate, loss, second figure, lost packets, delay, jitter (MOS apart).
        static constexpr size_t kSend[6] = {8, 4, 5, 11, 6, 7};
        static constexpr size_t kRecv[6] = {9, 0, 1, 11, 2, 3};
        // Layout of the figures: 0 to 5 send, 6 send MOS, 7 to 12 receive, 13 receive MOS, 14 to
        // 16 words 32 to 34. The loop steps over 6 and 13 so as not to overwrite what
        // SessionSaveMosParam stored. Word 11 goes into both blocks.
        for (size_t i = 0; i < 6; ++i) {
            rt[i] = Word(report, kSend[i]);
            rt[7 + i] = Word(report, kRecv[i]);
        }
        for (size_t i = 0; i < 3; ++i) rt[14 + i] = Word(report, 32 + i);

        uint32_t redundancy = 0;
        CAudio* audio = media_session::ServiceAudio();
        if (audio != nullptr && m_pAudioHandle != nullptr) {
            tagMedia_S_AUDIO_PKT_RED_NUM_GRELL red{};
            if (audio->GetAudioPktRedNumInGrell(&red) == 0) redundancy = red.aulValue[0];
        }
        // Zero stands for no handle, a failed query or an engine answer of 0. Using 1 keeps the
        // product below from dropping to zero.
        if (redundancy == 0) redundancy = 1;
        // Multiplied in 64 bits, as the product may not fit in 32. A rate of 40000 with redundancy
        // 2 is 80000; against an encoder bit rate of 64000 the limit becomes 16000. The comparison
        // comes before the subtraction, so a rate at or below the encoder's gives 0 and does not
        // wrap to a huge limit.
        const uint64_t rate = uint64_t{Word(report, 10)} * redundancy;
        const uint64_t encoder = m_pAudioParams->stEncoder.ulBitRate;
        limit = rate > encoder ? static_cast<uint32_t>(std::min<uint64_t>(rate - encoder, UINT32_MAX)) : 0;

        m_pAudioParams->stEncoder.ulWordB = Word(report, 14);
        CMediaAudioCodec& dec = m_pAudioParams->stDecoder;
        dec.ulWordB = Word(report, 15);
        const uint32_t pt = Word(report, 12);
        const uint32_t bitRate = Word(report, 13);
        // A new payload type always replaces the decoder. With an unchanged type, a different bit
        // rate counts only for payload type 9; for the others it is ignored.
        if (pt != dec.ulPayloadType || (pt == 9 && dec.ulPayloadType == 9 && bitRate != dec.ulBitRate)) {
            MEDIA_LOG(MEDIA_LOG_INFO, "decpt:[%u]-->[%u] bandwidth:[%u]-->[%u]", dec.ulPayloadType, pt, dec.ulBitRate,
                      bitRate);
            dec.ulPayloadType = pt;
            // The name field starts at byte 96 and may fill its 32 bytes without a terminator. It
            // has to be stored before the protocol is looked up from it.
            dec.strName = FieldText(reinterpret_cast<const char*>(report) + 24 * 4, 32);
            dec.ulBitRate = bitRate;
            dec.ulProtocol = GetAudioProtoTypeByName(dec.strName);
        }
    }
    // Called after the lock is released, and also when the limit is 0.
    SessionModifyVideoMaxSendBr(limit);
}

void CMediaSession::SessionModifyVideoMaxSendBr(uint32_t rate) {
    CVideo* video = media_session::ServiceVideo();
    if (video == nullptr || m_pVideoHandle == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "params is null, pVideo:%p, pVideoHandle:%p", static_cast<void*>(video),
                  m_pVideoHandle);
        return;
    }
    if (video->SetModifyArsMaxBR(m_pVideoHandle, rate) != 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "SessionModifyVideoMaxSendBr fail");
    }
}

// One MOS value serves both directions, so it goes into the send and the receive slot that
// SessionSaveNetParam leaves free. It is stored as raw bits, not converted. The log text is the
// same for a null and for a short report.
void CMediaSession::SessionSaveMosParam(const void* report, uint32_t len) {
    if (report == nullptr || len < 4) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pvParam is NULL");
        return;
    }
    MediaLocker hold(m_qosLock);
    const uint32_t mos = Word(report, 0);
    m_auiSessionQos[0] = mos;
    if (m_pAudioParams != nullptr) {
        m_pAudioParams->stRTInfo.aulFigures[6] = mos;
        m_pAudioParams->stRTInfo.aulFigures[13] = mos;
    }
}

// The name starts after the first four bytes. The check for at least 4 keeps the subtraction for
// room from wrapping: a length of 4 gives an empty name, 20 gives up to 16 characters, and 36 or
// more gives 31.
void CMediaSession::SessionSaveCodecParam(const void* report, uint32_t len) {
    if (report == nullptr || len < 4) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pvParam is NULL");
        return;
    }
    // Read from the engine's buffer, never written: at most 31 characters from byte 4.
    const size_t room = std::min<size_t>(len, kCodecReport - 1) - 4;
    MediaLocker hold(m_qosLock);
    m_strCodecName = FieldText(static_cast<const char*>(report) + 4, room);
}

// The bit rate stored here is the one SessionSaveNetParam subtracts to find the video limit, so
// the two reports work together.
void CMediaSession::SessionSaveAudioParams(const void* report, uint32_t len) {
    if (report == nullptr || len < 4) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pvParam is NULL");
        return;
    }
    if (m_pAudioParams != nullptr) m_pAudioParams->stEncoder.ulBitRate = Word(report, 0);
}

namespace {

// Copies the figures field by field, because the text fields become strings and may lack a
// terminator. Without keepLayers the layer numbers already in rt stay untouched.
void TakeRtReport(const tagMMVRTREPORT& r, CMediaVideoRTInfo& rt, bool keepLayers) {
    rt.stSend.acFramesize = FieldText(r.acSendFramesize, sizeof(r.acSendFramesize));
    rt.stSend.acProfile = FieldText(r.acSendProfile, sizeof(r.acSendProfile));
    rt.stSend.uiWidth = r.uiSendWidth;
    rt.stSend.uiHeight = r.uiSendHeight;
    rt.stSend.uiFramerate = r.uiSendFramerate;
    rt.stSend.uiBitrate = r.uiSendBitrate;
    rt.stSend.uiLost = r.uiSendLost;
    rt.stSend.uiDelay = r.uiSendDelay;
    rt.stSend.uiJitter = r.uiSendJitter;
    rt.stRecv.acFramesize = FieldText(r.acRecvFramesize, sizeof(r.acRecvFramesize));
    rt.stRecv.acProfile = FieldText(r.acRecvProfile, sizeof(r.acRecvProfile));
    rt.stRecv.uiWidth = r.uiRecvWidth;
    rt.stRecv.uiHeight = r.uiRecvHeight;
    rt.stRecv.uiFramerate = r.uiRecvFramerate;
    rt.stRecv.uiBitrate = r.uiRecvBitrate;
    rt.stRecv.uiPktLossNum = r.uiRecvPktLossNum;
    rt.stRecv.uiLost = r.uiRecvLost;
    rt.stRecv.uiDelay = r.uiRecvDelay;
    rt.stRecv.uiJitter = r.uiRecvJitter;
    rt.stRecv.uiLast = r.uiRecvLast;
    // The first word is the low half: the values 1 and 2 give 8589934593. Widening before the
    // shift is needed, since shifting a 32-bit value by 32 is undefined.
    rt.ullValue = uint64_t{r.auiValue[0]} | uint64_t{r.auiValue[1]} << 32;
    memcpy(rt.auiFurther, r.auiFurther, sizeof(rt.auiFurther));
    if (keepLayers) {
        rt.stSend.uiLayer = r.uiSendLayer;
        rt.stRecv.uiLayer = r.uiRecvLayer;
    }
}

// The decoder the engine reports into the stream's decoder codec, when it is a new one.
void TakeDecoder(uint32_t session, const tagMMVRTREPORT& r, CMediaVideoCodec& dec, const char* what) {
    // Payload type 0 counts as no decoder reported. A changed size or frame rate under the same
    // payload type does not update the codec either.
    if (r.uiDecPayloadType == 0 || r.uiDecPayloadType == dec.uiPayloadType) return;
    MEDIA_LOG(MEDIA_LOG_INFO,
              "sessid[%u]: %sdecoder profile[%u]->[%u] framesize->[%u] X [%u] framerate [%u]->[%u] decpt is "
              "[%u]->[%u] decprotocol is [%d]->[%d]!",
              session, what, dec.usProfile, r.uiDecProfile & 0xFFFF, r.uiDecWidth, r.uiDecHeight, dec.usFrameRate,
              r.uiDecFramerate, dec.uiPayloadType, r.uiDecPayloadType, static_cast<int>(dec.uiCodecType),
              static_cast<int>(r.uiDecProtocol));
    // The fields are overwritten only after the log line, which prints the old values beside the
    // new. Profile and frame rate are cut to 16 bits.
    dec.uiPayloadType = r.uiDecPayloadType;
    dec.usProfile = static_cast<uint16_t>(r.uiDecProfile);
    dec.uiCodecType = r.uiDecProtocol;
    dec.uiWidth = r.uiDecWidth;
    dec.uiHeight = r.uiDecHeight;
    dec.usFrameRate = static_cast<uint16_t>(r.uiDecFramerate);
}

} // namespace

namespace {

// One channel's report into its stream parameters; a main video running SVC keeps its layer figures instead.
void SaveRtReport(uint32_t session, CMediaVideoParams* params, const void* report, uint32_t len, bool main) {
    // A longer buffer is accepted, and only its first record is read.
    if (report == nullptr || len < sizeof(tagMMVRTREPORT) || params == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pvParam is NULL");
        return;
    }
    if (main && params->stEncoder.bSvc != 0) {
        MEDIA_LOG(MEDIA_LOG_WARN, "changed to SVC, so return!");
        return;
    }
    tagMMVRTREPORT r;
    memcpy(&r, report, sizeof(r));
    TakeRtReport(r, params->stRtInfo, false);
    TakeDecoder(session, r, params->stDecoder, main ? "" : "aux ");
}

} // namespace

void CMediaSession::SessionSaveVideoRTParam(const void* report, uint32_t len) {
    SaveRtReport(m_uiSessionId, m_pVideoParams, report, len, true);
}

// The data stream is not tested for SVC, so its report is taken whatever its encoder setting.
void CMediaSession::SessionSaveSecondVideoRTParam(const void* report, uint32_t len) {
    SaveRtReport(m_uiSessionId, m_pDataParams, report, len, false);
}

// Counterpart of SaveRtReport for a main video with SVC on: the buffer must hold all
// MMV_SVC_RT_LAYERS records back to back, and each goes to the entry of the same index. The
// decoder codec is not updated from these records.
void CMediaSession::SessionSaveSvcVideoRTParam(const void* report, uint32_t len) {
    if (report == nullptr || len < sizeof(tagMMVRTREPORT) * MMV_SVC_RT_LAYERS || m_pVideoParams == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pvParam is NULL");
        return;
    }
    if (m_pVideoParams->stEncoder.bSvc == 0) return;
    for (size_t i = 0; i < MMV_SVC_RT_LAYERS; ++i) {
        tagMMVRTREPORT r;
        memcpy(&r, static_cast<const uint8_t*>(report) + i * sizeof(r), sizeof(r));
        TakeRtReport(r, m_pVideoParams->astSvcRtInfo[i], true);
    }
}

// The match is exact and case-sensitive: "opus" gives 14, "OPUS" falls through to 15, the value
// for an unknown name.
uint32_t CMediaSession::GetAudioProtoTypeByName(const std::string& name) const {
    static constexpr struct {
        const char* name;
        uint32_t protocol;
    } kTable[] = {{"PCMU", 0},    {"PCMA", 1},    {"G722", 3}, {"G7231", 6},  {"G728", 7}, {"G729", 8},
                  {"AAC_LD", 12}, {"QorA_LD", 11}, {"AMR", 10}, {"G722_1", 4}, {"G719", 2}, {"opus", 14}};
    for (const auto& row : kTable) {
        if (name == row.name) return row.protocol;
    }
    MEDIA_LOG(MEDIA_LOG_ERR, "unknown audio protocol type!");
    return 15;
}

// The caller provides at least 32 bytes of text and room in qos for the whole of m_auiSessionQos.
// Until a codec name has been reported, text is not written at all, not even a terminator,
// although the result is still 0.
int32_t CMediaSession::GetSessionQosInfo(char* text, uint32_t* qos) {
    if (text == nullptr || qos == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "param is NULL");
        return -1;
    }
    MediaLocker hold(m_qosLock);
    if (!m_strCodecName.empty()) {
        const size_t n = std::min<size_t>(m_strCodecName.size(), 31);
        memcpy(text, m_strCodecName.data(), n);
        text[n] = '\0';
    }
    memcpy(qos, m_auiSessionQos, sizeof(m_auiSessionQos));
    return 0;
}

// A missing callback and a callback that returns 0 look the same to the caller.
uint32_t CMediaSession::CallCallBack(uint32_t kind, void* data) {
    return m_pfnCallback != nullptr ? m_pfnCallback(kind, m_pCallbackUserData, data) : 0;
}
