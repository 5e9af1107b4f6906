// The inspect thread: the engine's figures of a channel reported once a second, call-record samples and reports,
// and the over-adjust rate of a data-capture encoder. No engine failure ends the thread; it is logged and the
// fields it would have refreshed stay clear (work records) or keep their last content (the reports).
#include "mmv_inspect.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <new>

namespace {

// A worker thread wakes about once a second, copies the channel's published fields under a lock
// and works from that copy. Each pass reads the engine's encoder and decoder figures and raises
// them as events; when call recording is on, it also takes a sample every fifth pass and sends a
// report at the end of each period. MmvInspectState belongs to the thread and carries previous
// counters, extremes and period marks from pass to pass. Whoever changes a copied channel field
// must publish again, or the thread goes on with the old value. The view must outlive the thread.
constexpr uint32_t kEncoderStarted = 4, kDecoderStarted = 8;
constexpr uint32_t kSvcUpStreams = 4, kSvcDownStreams = 24;
// 100 ticks of 10 ms make the pause between passes, about one second plus the work of the pass
// itself.
constexpr uint32_t kTicksPerPass = 100, kTickMs = 10;
constexpr uint32_t kPassesPerSample = 5;

// A value of width T at byte position at of an engine record.
template <class T, class R>
T At(const R& record, size_t at) {
    // Copying with memcpy avoids both alignment and aliasing trouble. A read that would run past
    // the end of the record yields 0, so a wrong offset shows up as a zero figure, not as a stray
    // read.
    static_assert(sizeof(R) >= sizeof(T));
    T value{};
    if (at + sizeof(T) <= sizeof(R)) memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + at, sizeof(T));
    return value;
}

template <class T>
void Raise(T& field, uint64_t value) {
    // The comparison is made in 64 bits before narrowing. Callers must pass a value that fits T,
    // since a larger one would win the comparison and then be cut.
    if (value > field) field = static_cast<T>(value);
}
template <class T>
void Lower(T& field, uint64_t value) {
    // No bits can be lost in this cast, because the value is already below one that T holds.
    if (value < field) field = static_cast<T>(value);
}

// The maxima start at 0 and the minima at 0xFFFF, so the first measured rate of a period replaces
// both. A minimum still at 0xFFFF in a report means that no lower rate was measured.
void ResetExtremes(ST_MMV_CHRREPORT& r) {
    r.usSendPktRateMax = r.usSendBitRateMax = r.usRecvPktRateMax = r.usRecvBitRateMax = 0;
    r.usSendLossMax = r.usRecvLossMax = r.usDec4Max = 0;
    r.uiDec0Max = 0;
    r.usSendPktRateMin = r.usSendBitRateMin = r.usRecvPktRateMin = r.usRecvBitRateMin = 0xFFFF;
}


// The engine's encoder (its started flag set) of stream index, or 0; logs the single-stream miss as the Part of
// the reader that asks.
VIMO_V_HANDLE StartedEncoder(const MmvInspectFields& f, uint32_t index, bool logMiss) {
    // In SVC mode the index is tested before the array is read, and a stream that is out of range
    // or not started gives 0 without a log line. In single-stream mode the index serves only the
    // log text.
    if (f.bSvc != 0)
        return index < kSvcUpStreams && f.astUp[index].bStarted != 0 ? f.astUp[index].hEncChannel
                                                                                   : 0;
    if ((f.uiStartedStatus & kEncoderStarted) != 0) return f.hEncChannel;
    if (logMiss)
        MMV_LOG_DEBUG("encode channel has not started, svcindex:%u enCaptureType:%d", index,
                      static_cast<int>(f.enCaptureType));
    return 0;
}

// The single-stream decoder when started, else 0 (the miss logged except on the projection stream).
VIMO_V_HANDLE StartedDecoder(const MmvInspectFields& f) {
    if ((f.uiStartedStatus & kDecoderStarted) != 0) return f.hDecChannel;
    if (f.enCaptureType != MMV_CAPTURE_SARVO_AUX) MMV_LOG_DEBUG("decode channel has not started");
    return 0;
}

// The values are assigned by position, receive side first and then send side, each as loss, delay,
// jitter; the order has to follow the member order of ST_MMV_NETINFO.
void NetInfo(const tagMMVMediaInfo& info, ST_MMV_NETINFO* net) {
    *net = {info.uiRecvLost, info.uiRecvDelay, info.uiRecvJitter, info.uiSendLost, info.uiSendDelay, info.uiSendJitter};
}

void SendNetEvents(tagMMV* mmv, const tagMMVMediaInfo& info) {
    ST_MMV_NETINFO net;
    NetInfo(info, &net);
    MmvRaiseEvent(mmv, MMV_NET_INFO, &net, sizeof net);
    // The quality level is derived from the receive loss alone; send loss and both delays do not
    // affect it.
    uint32_t level = MmvNetQualityLevel(info.uiRecvLost);
    MmvRaiseEvent(mmv, MMV_NET_QUALITY, &level, sizeof level);
}

// Acts only for a data-capture channel with shaping switched on and a started encoder that is not
// virtual. The rate is worked out afresh and sent on every call, so a refusal by the engine is
// tried again with the next pass.
void OverAdjust(const MmvInspectFields& f, const tagMMVMediaInfo& info) {
    if (f.enCaptureType != MMV_CAPTURE_DATA || f.bArsDataShaping == 0 || f.bEncIsVirtual != 0 ||
        (f.uiStartedStatus & kEncoderStarted) == 0)
        return;
    const float rate = MmvOverAdjRate(info.uiSendLost, info.uiSendDelay, f.fOverAdjRate);
    const int32_t ret = VIMO_V_Encoder_SetHighExtAttribute(f.hEncChannel, VIMO_V_ENCODER_OVERADJ_RATE, &rate);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Encoder_SetHighExtAttribute(VIMO_V_ENCODER_OVERADJ_RATE):ret(%d)", ret);
}

void StatisticsEvents(MmvInspectState& st, tagMMV* mmv, const MmvInspectFields& f) {
    const uint32_t started = f.uiStartedStatus;
    const bool projection = f.enCaptureType == MMV_CAPTURE_SARVO_AUX;
    // The flag is left alone for the projection stream, which is also let through the next test
    // when neither of its sides has started.
    if (!projection) st.bDecStarted = (started & kDecoderStarted) != 0;
    if (!projection && (started & (kEncoderStarted | kDecoderStarted)) == 0) return;
    if (f.bSvc != 0 && f.enMediaType == MMV_VIDEO) {
        tagMMVMediaInfo infos[kSvcDownStreams];
        tagMMVRTREPORT reports[kSvcDownStreams];
        memset(infos, 0, sizeof infos);
        memset(reports, 0, sizeof reports);
        for (uint32_t i = 0; i < kSvcDownStreams; ++i) {
            // Only the first 4 entries have an upstream partner, so entries 4 to 23 keep their
            // send figures at the zeros set above.
            if (i < kSvcUpStreams) {
                GetEncoderChnStatisInfo(f, &infos[i], i);
                GetDecoderChanSendStatisInfo(f, &infos[i], i);
            }
            GetDecoderChanRecvStatisInfo(f, &infos[i], i);
            VideoSaveRtpInfo(&infos[i], &reports[i]);
            // The receive stream's SSRC rides in the figures' third further word.
            reports[i].auiFurther[2] = f.astDown[i].uiSsrc;
        }
        MmvRaiseEvent(mmv, MMV_SVC_REALTIME_INFO, reports, sizeof reports);
        // One channel gets one set of network events, and in SVC mode it is taken from stream 0.
        SendNetEvents(mmv, infos[0]);
        return;
    }
    tagMMVMediaInfo info;
    // The readers leave fields untouched when they fail or find nothing started, so the record
    // must be cleared first; otherwise stack garbage would end up in the report.
    memset(&info, 0, sizeof info);
    GetEncoderChnStatisInfo(f, &info, 0);
    GetDecoderChanSendStatisInfo(f, &info, 0);
    GetDecoderChanRecvStatisInfo(f, &info, 0);
    VideoSaveRtpInfo(&info, &st.stRealTime);
    MmvRaiseEvent(mmv, MMV_REALTIME_INFO, &st.stRealTime, sizeof st.stRealTime);
    // Loss and delay come from the decoder's statistics, so network events and the over-adjust
    // rate wait until a decoder has started.
    if (st.bDecStarted && !projection) {
        SendNetEvents(mmv, info);
        OverAdjust(f, info);
    }
}

// The copied fields of the call-record report.
void FillCopied(ST_MMV_CHRREPORT& r, const MmvInspectFields& f, const VIMO_V_CAPTURE_CHR_STATISTICS& c,
                const VIMO_V_ENCODER_CHR_STATISTICS& e, const VIMO_V_DECODER_CHR_STATISTICS& d) {
    // The digits in the field names are the byte offsets read from the capture, encoder and
    // decoder records, and the two must be changed together. Everything here is overwritten at
    // each sample. Extremes, rates and percentages are not touched, because they build up in the
    // same report between samples.
    r.uiIsVideo = f.enMediaType == MMV_VIDEO ? 1 : 0;
    r.uiSvc = f.bSvc;
    r.uiReserved3 = 0;
    r.usCap4 = At<uint16_t>(c, 4);
    r.usCap8 = At<uint16_t>(c, 8);
    r.ucCap12 = At<uint8_t>(c, 12);
    r.usCap16 = At<uint16_t>(c, 16);
    r.usCap20 = At<uint16_t>(c, 20);
    r.uiCap24 = At<uint32_t>(c, 24);
    r.uiCap32 = At<uint32_t>(c, 32);
    r.usEnc0 = At<uint16_t>(e, 0);
    r.usEnc4 = At<uint16_t>(e, 4);
    r.usEnc8 = At<uint16_t>(e, 8);
    r.usEnc12 = At<uint16_t>(e, 12);
    r.ucEnc16 = At<uint8_t>(e, 16);
    r.usEnc36 = At<uint16_t>(e, 36);
    r.usEnc40 = At<uint16_t>(e, 40);
    r.usEnc44 = At<uint16_t>(e, 44);
    r.usEnc56 = At<uint16_t>(e, 56);
    r.uiEnc168 = At<uint32_t>(e, 168);
    r.uiEnc176 = At<uint32_t>(e, 176);
    r.usEnc96 = At<uint16_t>(e, 96);
    r.ullEnc120 = At<uint64_t>(e, 120);
    r.uiEnc68 = At<uint32_t>(e, 68);
    r.uiEnc84 = At<uint32_t>(e, 84);
    r.uiEnc104 = At<uint32_t>(e, 104);
    r.uiEnc112 = At<uint32_t>(e, 112);
    r.usDec4 = At<uint16_t>(d, 4);
    r.usDec8 = At<uint16_t>(d, 8);
    r.usDec12 = At<uint16_t>(d, 12);
    r.usDec32 = At<uint16_t>(d, 32);
    r.usDec48 = At<uint16_t>(d, 48);
    r.uiDec192 = At<uint32_t>(d, 192);
    r.uiDec200 = At<uint32_t>(d, 200);
    r.uiDec224 = At<uint32_t>(d, 224);
    r.ullDec240 = At<uint64_t>(d, 240);
    r.uiDec232 = At<uint32_t>(d, 232);
    r.uiDec120 = At<uint32_t>(d, 120);
    r.uiDec128 = At<uint32_t>(d, 128);
    r.ullDec136 = At<uint64_t>(d, 136);
    r.uiDec144 = At<uint32_t>(d, 144);
    r.ullDec216 = At<uint64_t>(d, 216);
    r.uiDec76 = At<uint32_t>(d, 76);
    r.ucRmtDisplayMode = static_cast<uint8_t>(f.uiRmtDisplayMode);
    r.usRmtRotate = static_cast<uint8_t>(f.uiRmtRotate);
    // The two mirror bits are split without shifting: a setting of 3 gives 2 in this field and 1
    // in the next.
    r.ucRmtMirror2 = static_cast<uint8_t>(f.uiRmtMirror & 2);
    r.ucRmtMirror1 = static_cast<uint8_t>(f.uiRmtMirror & 1);
    r.uiEnc64 = At<uint32_t>(e, 64);
    r.uiReserved52 = 0;
    r.ullBytesSent = At<uint64_t>(e, 128);
    r.ullPacketsSent = At<uint64_t>(e, 136);
    r.usEnc144 = At<uint16_t>(e, 144);
    r.ullEnc152 = At<uint64_t>(e, 152);
    r.ullEnc160 = At<uint64_t>(e, 160);
    r.uiDec60 = At<uint32_t>(d, 60);
    r.uiReserved64 = 0;
    r.ullBytesRecv = At<uint64_t>(d, 80);
    r.ullPacketsRecv = At<uint64_t>(d, 96);
    r.ullDec104 = At<uint64_t>(d, 104);
    r.ullPacketsLost = At<uint64_t>(d, 112);
    r.usDec20 = At<uint16_t>(d, 20);
    r.ullDec88 = At<uint64_t>(d, 88);
    r.usEnc184 = At<uint16_t>(e, 184);
    r.ullDec152 = At<uint64_t>(d, 152);
    r.uiDec56 = At<uint32_t>(d, 56);
    r.usDec208 = At<uint16_t>(d, 208);
    r.uiEnc192 = At<uint32_t>(e, 192);
    r.uiEnc200 = At<uint32_t>(e, 200);
    r.uiEnc100 = At<uint32_t>(e, 100);
    r.uiDec36 = At<uint32_t>(d, 36);
    r.uiDec52 = At<uint32_t>(d, 52);
    r.uiDec64 = At<uint32_t>(d, 64);
    r.uiDec68 = At<uint32_t>(d, 68);
    r.uiDec72 = At<uint32_t>(d, 72);
    r.usAllOnes = 0xFFFF;
    r.uiDec0 = At<uint32_t>(d, 0);
    r.usEnc24 = At<uint16_t>(e, 24);
    r.usEnc28 = At<uint16_t>(e, 28);
    r.usEnc32 = At<uint16_t>(e, 32);
    r.ullDec160 = At<uint64_t>(d, 160);
    r.ullDec168 = At<uint64_t>(d, 168);
    r.ullDec176 = At<uint64_t>(d, 176);
    r.ullDec184 = At<uint64_t>(d, 184);
}

// Reads the counters at full 64-bit width, while the report keeps some of the same offsets in 32
// bits. The order of kAt matters: SendChrReport picks the counters by index, so 0 is offset 120, 1
// is offset 128, 2 to 4 are 160 to 176 and 5 is 184.
void DecoderCounters(const VIMO_V_DECODER_CHR_STATISTICS& d, uint64_t (&out)[6]) {
    static constexpr size_t kAt[6] = {120, 128, 160, 168, 176, 184};
    for (size_t i = 0; i < 6; ++i) out[i] = At<uint64_t>(d, kAt[i]);
}

// A rate per second (or kbit/s with factor 8) in unsigned 32-bit arithmetic, kept in 16 bits.
uint16_t Rate16(uint64_t change, uint32_t factor, uint64_t elapsedMs) {
    // 250 packets in 5000 ms give 250 * 1000 / 5000 = 50 per second; 625000 bytes give 625000 * 8
    // / 5000 = 1000 kbit/s, as bits per millisecond equal kilobits per second. The elapsed time
    // must not be 0, which the caller checks.
    return static_cast<uint16_t>(static_cast<uint32_t>(change) * factor / static_cast<uint32_t>(elapsedMs));
}

// Takes one sample into the running report: reads the three engine records, copies their fields,
// then turns the counters' growth since the last sample into rates and extremes. The stored
// previous values are replaced only at the end, after every difference has been taken.
void ChrSample(MmvInspectState& st, const MmvInspectFields& f) {
    VIMO_V_CAPTURE_CHR_STATISTICS cap;
    VIMO_V_ENCODER_CHR_STATISTICS enc;
    VIMO_V_DECODER_CHR_STATISTICS dec;
    memset(&cap, 0, sizeof cap);
    memset(&enc, 0, sizeof enc);
    memset(&dec, 0, sizeof dec);
    uint16_t sendLoss = 0;
    if (VIMO_V_Capture_GetChrStatistics(f.hCapture, &cap) != 0)
        MEDIA_LOG(MEDIA_LOG_VIDEO, MediaLogLevel::Warning, "fail to get statistic for capture(%u)", static_cast<uint32_t>(f.hCapture));
    const VIMO_V_HANDLE hEnc = StartedEncoder(f, 0, true);
    if (hEnc != 0) {
        const int32_t ret = VIMO_V_Encoder_GetChrStatistics(hEnc, &enc);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Encoder_GetChrStatistics:ret(%d)", ret);
            // The record is cleared again after a failure so that nothing the engine may have
            // written before failing is reported.
            memset(&enc, 0, sizeof enc);
        }
    }
    VIMO_V_HANDLE hDec = 0;
    // In SVC mode the first downstream entry stands for the whole channel, just as encoder stream
    // 0 does above.
    if (f.bSvc != 0)
        hDec = f.astDown[0].bDecStarted != 0 ? f.astDown[0].hDecChannel : 0;
    else if ((f.uiStartedStatus & kDecoderStarted) != 0)
        hDec = f.hDecChannel;
    else
        MMV_LOG_DEBUG("decode channel has not started");
    if (hDec != 0) {
        int32_t ret = VIMO_V_Decoder_GetChrStatistics(hDec, &dec);
        if (ret != 0) {
            MMV_LOG_ERR("err>VIMO_V_Decoder_GetChrStatistics:ret(%d)", ret);
            memset(&dec, 0, sizeof dec);
        } else {
            VIMO_V_DECODER_SEND_STATISTICS send;
            memset(&send, 0, sizeof send);
            ret = VIMO_V_Decoder_GetSendStatistics(hDec, 0, &send);
            if (ret != 0)
                MMV_LOG_ERR("err>VIMO_V_Decoder_GetSendStatistics:ret(%d)", ret);
            else
                sendLoss = static_cast<uint16_t>(MmvCutFloat(send.fLossPercent));
        }
    }
    const uint64_t now = MmvNowMs();
    // A last sample time of 0 means that there was no sample yet; elapsed then stays 0 and the
    // rates are skipped, because a counter's total is not its growth over an interval.
    const uint64_t elapsed = st.ullLastSampleMs != 0 ? now - st.ullLastSampleMs : 0;
    ST_MMV_CHRREPORT& r = st.stChr;
    FillCopied(r, f, cap, enc, dec);

    const uint64_t bytesSent = At<uint64_t>(enc, 128), packetsSent = At<uint64_t>(enc, 136);
    const uint64_t bytesRecv = At<uint64_t>(dec, 80), packetsRecv = At<uint64_t>(dec, 96);
    const uint64_t lost = At<uint64_t>(dec, 112);
    const uint64_t sentPackets = MmvCounterChange(packetsSent, st.ullPrevPacketsSent);
    const uint64_t sentBytes = MmvCounterChange(bytesSent, st.ullPrevBytesSent);
    const uint64_t recvPackets = MmvCounterChange(packetsRecv, st.ullPrevPacketsRecv);
    const uint64_t recvBytes = MmvCounterChange(bytesRecv, st.ullPrevBytesRecv);
    const uint64_t lostPackets = MmvCounterChange(lost, st.ullPrevLost);
    if (elapsed != 0) {
        const uint16_t sendPktRate = Rate16(sentPackets, 1000, elapsed), sendBitRate = Rate16(sentBytes, 8, elapsed);
        const uint16_t recvPktRate = Rate16(recvPackets, 1000, elapsed), recvBitRate = Rate16(recvBytes, 8, elapsed);
        Raise(r.usSendPktRateMax, sendPktRate);
        Raise(r.usSendBitRateMax, sendBitRate);
        Lower(r.usSendPktRateMin, sendPktRate);
        Lower(r.usSendBitRateMin, sendBitRate);
        Raise(r.usRecvPktRateMax, recvPktRate);
        Raise(r.usRecvBitRateMax, recvBitRate);
        Lower(r.usRecvPktRateMin, recvPktRate);
        Lower(r.usRecvBitRateMin, recvBitRate);
    }
    // The loss is the share of packets that should have arrived: 90 received and 10 lost give 10 *
    // 100 / 100 = 10 percent. With no traffic there is nothing to divide by, and the maximum is
    // left as it is.
    const uint64_t expected = recvPackets + lostPackets;
    if (expected != 0) Raise(r.usRecvLossMax, lostPackets * 100 / expected);
    Raise(r.usSendLossMax, sendLoss);
    Raise(r.usDec4Max, At<uint16_t>(dec, 4));
    Raise(r.uiDec0Max, At<uint32_t>(dec, 0));
    const uint64_t enc128 = At<uint64_t>(enc, 128), enc152 = At<uint64_t>(enc, 152), enc160 = At<uint64_t>(enc, 160);
    // With 1000 at offset 128, 700 at 152 and 100 at 160, the percentages are 10 and (1000 - 700 -
    // 100) * 100 / 1000 = 20. When the total is 0, both fields keep their last content.
    if (enc128 != 0) {
        r.ucEnc160Percent = static_cast<uint8_t>(enc160 * 100 / enc128);
        r.ucEncRestPercent = static_cast<uint8_t>((enc128 - enc152 - enc160) * 100 / enc128);
    }
    st.ullPrevBytesSent = bytesSent;
    st.ullPrevPacketsSent = packetsSent;
    st.ullPrevBytesRecv = bytesRecv;
    st.ullPrevPacketsRecv = packetsRecv;
    st.ullPrevLost = lost;
    DecoderCounters(dec, st.aullLastDec);
    st.ullLastSampleMs = now;
}

// Completes the report with values that span the whole period, raises it and starts the next
// period. It relies on ChrSample having filled stChr and aullLastDec; MmvInspectPass samples first
// when both fall in the same pass.
void SendChrReport(MmvInspectState& st, tagMMV* mmv, const MmvInspectFields& f) {
    ST_MMV_CHRREPORT& r = st.stChr;
    const uint64_t now = MmvNowMs();
    // The first report has no earlier period mark, so elapsed is 0 and the two 64-bit rates are
    // sent as UINT64_MAX instead of a figure.
    const uint64_t elapsed = st.ullPeriodStartMs != 0 ? now - st.ullPeriodStartMs : 0;
    const uint64_t* cur = st.aullLastDec;
    const uint64_t* old = st.aullPeriodDec;
    if (st.ullPeriodStartMs != 0 && elapsed != 0) {
        r.ucDec128Rate = static_cast<uint8_t>(MmvCounterChange(cur[1], old[1]) * 1000 / elapsed);
        r.ucDec120Rate = static_cast<uint8_t>(MmvCounterChange(cur[0], old[0]) * 1000 / elapsed);
        r.ullDec184Rate = MmvCounterChange(cur[5], old[5]) * 1000 / elapsed;
        // The three counters are summed before the difference is taken, which gives one joint
        // rate: growth of 30 over 60000 ms is 30 * 1000 / 60000 = 0, as the division drops
        // fractions.
        r.ullDec160To176Rate = MmvCounterChange(cur[2] + cur[3] + cur[4], old[2] + old[3] + old[4]) * 1000 / elapsed;
    } else {
        r.ullDec184Rate = r.ullDec160To176Rate = UINT64_MAX;
    }
    memcpy(st.aullPeriodDec, st.aullLastDec, sizeof st.aullPeriodDec);
    st.ullPeriodStartMs = now;
    r.ucAllOnes = 0xFF;
    if (f.bSvc != 0) {
        r.ucSameWidth = 1;
        // The first entry with a non-zero SSRC is the reference, and every later entry in use is
        // compared with its width; the break ends the search after that one. Widths 640, 640 and
        // 320 give 0, while one stream or none leaves the 1.
        for (uint32_t i = 0; i + 1 < kSvcDownStreams; ++i) {
            const auto& first = f.astDown[i];
            if (first.uiSsrc == 0) continue;
            for (uint32_t j = i + 1; j < kSvcDownStreams; ++j) {
                const auto& other = f.astDown[j];
                if (other.uiSsrc != 0 && other.uiWidth != first.uiWidth) r.ucSameWidth = 0;
            }
            break;
        }
        r.usDownStreamNum = static_cast<uint16_t>(f.uiSvcDownStreamNum);
    } else {
        // Outside SVC mode these two fields have no meaning and are filled with ones, which keeps
        // them apart from a real 0 or 1.
        r.ucSameWidth = 0xFF;
        r.usDownStreamNum = 0xFFFF;
    }
    MmvRaiseEvent(mmv, MMV_VIDEO_CHR, &r, sizeof r);
    // The extremes start again only once the report carried them.
    ResetExtremes(r);
}

void PostSem(void* sem) {
    if (sem != nullptr) ZORP_SemPost(static_cast<ZORP_SEM_S*>(sem));
}

// The monotonic clock is not moved by changes of the system time, so differences between two
// readings do not run backwards.
uint64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

}  // namespace

// When set, this function replaces the clock for every time taken here. It should return
// milliseconds and not 0, since 0 marks a time that has not been set.
std::atomic<PFN_MMV_NOW_MS> g_pfnMmvNowMs{nullptr};

uint64_t MmvNowMs() {
    const PFN_MMV_NOW_MS now = g_pfnMmvNowMs.load();
    return now != nullptr ? now() : MonotonicMs();
}

MmvInspectState::MmvInspectState() { ResetExtremes(stChr); }

// Maps a loss percentage to a level from 5, the best, down to 0. The upper bounds are inclusive: 8
// gives 4, 9 gives 3 and 51 gives 0.
uint32_t MmvNetQualityLevel(uint32_t loss) {
    if (loss <= 2) return 5;
    if (loss <= 8) return 4;
    if (loss <= 15) return 3;
    if (loss <= 25) return 2;
    if (loss <= 50) return 1;
    return 0;  // above 75 % too: the worst level, not a middle one
}

// Loss picks the row and delay the column: loss 4 with delay 250 gives 1.1, and loss 0 with delay
// 250 gives 1.2. The channel's own rate is used only when loss is below 3 and delay below 201.
float MmvOverAdjRate(uint32_t sendLost, uint32_t sendDelay, float channelRate) {
    if (sendLost >= 6) return 1.0f;
    if (sendLost >= 3) return sendDelay >= 401 ? 1.0f : sendDelay >= 201 ? 1.1f : 1.2f;
    return sendDelay >= 401 ? 1.1f : sendDelay >= 201 ? 1.2f : channelRate;
}

// Unsigned subtraction stays right across a wrap of the counter: from 2^64 - 3 to 5 it gives 8.
uint64_t MmvCounterChange(uint64_t current, uint64_t previous) { return current - previous; }

uint32_t MmvCutFloat(float value) {
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // ends up as 0.
    if (!(value > 0.0f)) return 0;
    // Converting a float outside the range of uint32_t is undefined, so large values are capped
    // first. Other values lose their fraction: 7.9 becomes 7.
    if (value >= 4294967295.0f) return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

// Returns 1 when the text was written and 0 when an argument was refused. The longest result,
// 65535*65535, takes 12 bytes with its terminator; a smaller buffer gets a cut but terminated
// text.
uint32_t VideoGetFrameSize(int32_t width, int32_t height, char* text, uint32_t size) {
    if (width > 65535 || width < 0 || height > 65535 || height < 0 || text == nullptr || size == 0) {
        MMV_LOG_ERR("err>input error");
        return 0;
    }
    snprintf(text, size < 32 ? size : 32, "%d*%d", static_cast<int>(width), static_cast<int>(height));
    return 1;
}

void MmvNameFrameSize(uint32_t width, uint32_t height, char (&name)[32]) {
    // The search starts at entry 1, so entry 0 of the table never matches. Both width and height
    // must be equal, which means that a size turned on its side needs an entry of its own.
    for (uint32_t i = 1; i < 25; ++i) {
        if (g_astFrameSizes[i].uiWidth == width && g_astFrameSizes[i].uiHeight == height) {
            memcpy(name, g_astFrameSizes[i].acName, sizeof name);
            name[sizeof name - 1] = '\0';
            return;
        }
    }
    // A size outside the table is written as numbers. A width above INT32_MAX turns negative in
    // the cast and is refused, and the name is then cleared so that no old text remains.
    if (VideoGetFrameSize(static_cast<int32_t>(width), static_cast<int32_t>(height), name, sizeof name) == 0)
        memset(name, 0, sizeof name);
}

void GetEncoderChnStatisInfo(const MmvInspectFields& f, tagMMVMediaInfo* info, uint32_t index) {
    if (f.bSvc != 0 && index >= kSvcUpStreams) return;
    const VIMO_V_HANDLE hEnc = StartedEncoder(f, index, true);
    if (hEnc == 0) return;
    VIMO_V_ENCODER_STATISTICS stats;
    memset(&stats, 0, sizeof stats);
    const int32_t ret = VIMO_V_Encoder_GetStatistics(hEnc, &stats);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Encoder_GetStatistics:ret(%d)", ret);
    } else {
        MmvNameFrameSize(stats.uiWidth, stats.uiHeight, info->acSendFramesize);
        info->uiEncWidth = stats.uiWidth;
        info->uiEncHeight = stats.uiHeight;
        info->uiEncFramerate = stats.uiFrameRate;
        info->uiEncBitrate = stats.uiBitRate;
    }
    // The profile comes from the channel's fields, not from the engine, so it is filled in even
    // when the statistics call failed.
    MMVGetProfileStr(f.uiProfile, info->acSendProfile);
}

void GetDecoderChanSendStatisInfo(const MmvInspectFields& f, tagMMVMediaInfo* info, uint32_t index) {
    VIMO_V_HANDLE hDec = 0;
    if (f.bSvc != 0) {
        // In SVC mode the send figures are read from the upstream's RTCP channel, which has its
        // own started flag, not from a downstream decoder.
        if (index >= kSvcUpStreams || f.astUp[index].bRtcpStarted == 0) return;
        hDec = f.astUp[index].hRtcpChannel;
    } else {
        hDec = StartedDecoder(f);
    }
    if (hDec == 0) return;
    VIMO_V_DECODER_SEND_STATISTICS send;
    memset(&send, 0, sizeof send);
    const int32_t ret = VIMO_V_Decoder_GetSendStatistics(hDec, 0, &send);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Decoder_GetSendStatistics:%d", ret);
    } else {
        info->uiSendLost = MmvCutFloat(send.fLossPercent);
        info->uiSendDelay = send.uiDelay;
        info->uiSendJitter = send.uiJitter;
    }
    uint32_t profile = 66;
    // The profile query is independent of the statistics call above, and the text is written only
    // when the query succeeds.
    if (VIMO_V_Decoder_GetVideoProfileInfo(hDec, &profile) == 0) MMVGetProfileStr(profile, info->acRecvProfile);
}

void GetDecoderChanRecvStatisInfo(const MmvInspectFields& f, tagMMVMediaInfo* info, uint32_t index) {
    VIMO_V_HANDLE hDec = 0;
    if (f.bSvc != 0) {
        if (index >= kSvcDownStreams || f.astDown[index].bDecStarted == 0) return;
        hDec = f.astDown[index].hDecChannel;
    } else {
        hDec = StartedDecoder(f);
    }
    if (hDec == 0) return;
    VIMO_V_DECODER_RECV_STATISTICS recv;
    VIMO_V_DECODER_CHR_STATISTICS chr;
    memset(&recv, 0, sizeof recv);
    memset(&chr, 0, sizeof chr);
    const int32_t retRecv = VIMO_V_Decoder_GetRecvStatistics(hDec, 0, &recv);
    if (retRecv != 0) MMV_LOG_ERR("err>VIMO_V_Decoder_GetRecvStatistics:ret(%d)", retRecv);
    const int32_t retChr = VIMO_V_Decoder_GetChrStatistics(hDec, &chr);
    if (retChr != 0) MMV_LOG_ERR("err>VIMO_V_Decoder_GetChrStatistics:ret(%d)", retChr);
    // These two are set as soon as a decoder is found, before the results are tested, so they hold
    // even when a query failed.
    info->uiRecvPayloadType = 0;
    info->usRecvProfile = 66;
    // The fields below mix figures from both records, so one failed query leaves them all as the
    // caller set them and no half-refreshed set is reported.
    if (retRecv != 0 || retChr != 0) return;
    MmvNameFrameSize(recv.uiWidth, recv.uiHeight, info->acRecvFramesize);
    info->uiDecFramerate = MmvCutFloat(recv.fFrameRate);
    info->uiDecBitrate = recv.uiBitRate;
    info->uiDecWidth = recv.uiWidth;
    info->uiDecHeight = recv.uiHeight;
    info->uiRecvPktLossNum = 0;
    info->ullRecvBytes = At<uint64_t>(chr, 80);
    info->ullLostPackets = At<uint64_t>(chr, 112);
    info->uiRecvLost = MmvCutFloat(recv.fLossPercent);
    info->uiRecvDelay = recv.uiDelay;
    info->uiRecvJitter = recv.uiJitter;
}

// Copies one set of figures into the layout of the event. The copy lengths are taken from the
// destination, so the source texts must be at least as long.
void VideoSaveRtpInfo(const tagMMVMediaInfo* in, tagMMVRTREPORT* out) {
    memcpy(out->acSendFramesize, in->acSendFramesize, sizeof out->acSendFramesize);
    memcpy(out->acSendProfile, in->acSendProfile, sizeof out->acSendProfile);
    out->uiSendWidth = in->uiEncWidth;
    out->uiSendHeight = in->uiEncHeight;
    out->uiSendFramerate = in->uiEncFramerate;
    // Scaled by 1000 in 32 bits: 512 becomes 512000, and a source value above 4294967 would wrap.
    out->uiSendBitrate = in->uiEncBitrate * 1000;
    out->uiSendLost = in->uiSendLost;
    out->uiSendDelay = in->uiSendDelay;
    out->uiSendJitter = in->uiSendJitter;
    memcpy(out->acRecvFramesize, in->acRecvFramesize, sizeof out->acRecvFramesize);
    memcpy(out->acRecvProfile, in->acRecvProfile, sizeof out->acRecvProfile);
    out->uiRecvWidth = in->uiDecWidth;
    out->uiRecvHeight = in->uiDecHeight;
    out->uiRecvFramerate = in->uiDecFramerate;
    out->uiRecvBitrate = in->uiDecBitrate * 1000;
    out->uiRecvPktLossNum = in->uiRecvPktLossNum;
    out->uiRecvLost = in->uiRecvLost;
    out->uiRecvDelay = in->uiRecvDelay;
    out->uiRecvJitter = in->uiRecvJitter;
    // Bytes received as the eight-byte figure, packets lost in the first two further words.
    out->auiValue[0] = static_cast<uint32_t>(in->ullRecvBytes);
    // The low word goes first: a count of 0x100000002 is stored as 2 and then 1.
    out->auiValue[1] = static_cast<uint32_t>(in->ullRecvBytes >> 32);
    out->auiFurther[0] = static_cast<uint32_t>(in->ullLostPackets);
    out->auiFurther[1] = static_cast<uint32_t>(in->ullLostPackets >> 32);
    out->uiDecPayloadType = in->uiRecvPayloadType;
    out->uiDecProfile = in->usRecvProfile;
    out->uiDecProtocol = in->usRecvProtocol;
    // The names are easy to mix up: uiDecWidth of the report comes from uiDecodeWidth, while
    // uiDecWidth of the source has already gone to uiRecvWidth.
    out->uiDecWidth = in->uiDecodeWidth;
    out->uiDecHeight = in->uiDecodeHeight;
    out->uiDecFramerate = in->uiDecodeFramerate;
}

MmvInspectFields MmvInspectFieldsOf(const tagMMV* mmv) {
    MmvInspectFields f{};
    f.hCapture = mmv->hCapture;
    f.hEncChannel = mmv->hEncChannel;
    f.hDecChannel = mmv->hDecChannel;
    f.enCaptureType = mmv->enCaptureType;
    f.enMediaType = mmv->enMediaType;
    f.uiStartedStatus = mmv->uiStartedStatus;
    f.uiProfile = mmv->uiProfile;
    f.bSvc = mmv->bSvc;
    f.uiSvcDownStreamNum = mmv->uiSvcDownStreamNum;
    for (uint32_t i = 0; i < kSvcUpStreams; ++i) {
        const MmvSvcUpStream& up = mmv->astSvcUpStream[i];
        // The braces assign by position, so the order here has to match the members of the copied
        // stream entries, as it does for the downstream entries below.
        f.astUp[i] = {up.hEncChannel, up.hRtcpChannel, up.bStarted, up.bRtcpStarted};
    }
    for (uint32_t i = 0; i < kSvcDownStreams; ++i) {
        const MmvSvcDownStream& down = mmv->astSvcDownStream[i];
        f.astDown[i] = {down.hDecChannel, down.uiSsrc, down.uiWidth, down.bDecStarted};
    }
    f.uiRmtDisplayMode = mmv->uiRmtDisplayMode;
    f.uiRmtMirror = mmv->uiRmtMirror;
    f.uiRmtRotate = mmv->uiRmtRotate;
    f.bArsDataShaping = mmv->bArsDataShaping;
    f.bEncIsVirtual = mmv->bEncIsVirtual;
    f.fOverAdjRate = mmv->fOverAdjRate;
    return f;
}

// Does nothing until MmvStartInspectThread has created the view, so it may be called at any stage
// of the channel. The copy is made before the lock is taken, which keeps the time the inspect
// thread can be held up short.
void MmvPublishInspectView(tagMMV* mmv) {
    if (mmv == nullptr || mmv->pstInspectView == nullptr) return;
    const MmvInspectFields f = MmvInspectFieldsOf(mmv);
    std::lock_guard<std::mutex> hold(mmv->pstInspectView->lock);
    mmv->pstInspectView->stFields = f;
}

// Call this only after the thread has been joined, because a pass reads the view pointer without a
// lock. Clearing the pointer makes a second call harmless and lets a later start create a new
// view.
void MmvFreeInspectView(tagMMV* mmv) {
    delete mmv->pstInspectView;
    mmv->pstInspectView = nullptr;
}

void MmvInspectPass(MmvInspectState& st, tagMMV* mmv) {
    MmvInspectFields f;
    if (MmvInspectView* view = mmv->pstInspectView; view != nullptr) {
        // The lock covers only the copy and is released before any engine call, so a publisher
        // never waits for the engine or for an event handler.
        std::lock_guard<std::mutex> hold(view->lock);
        f = view->stFields;
    } else {
        f = MmvInspectFieldsOf(mmv);
    }
    const uint32_t duration = g_MMV.uiChrCollectDuration.load();
    // A duration of 0 switches off sampling and reports, but the statistics events below are still
    // raised.
    if (duration != 0) {
        if (st.uiPass % kPassesPerSample == 0) ChrSample(st, f);
        ++st.uiPass;
        if (st.uiPeriod >= duration) {
            SendChrReport(st, mmv, f);
            // Restarting at 1 counts the reporting pass as part of the next period. With a
            // duration of 3, the following passes see 1, 2 and 3, and the third sends the next
            // report.
            st.uiPeriod = 1;
        } else {
            ++st.uiPeriod;
        }
    }
    StatisticsEvents(st, mmv, f);
}

void* VideoInspectThread(void* pArg) {
    auto* mmv = static_cast<tagMMV*>(pArg);
    if (mmv == nullptr) {
        MMV_LOG_ERR("err>input error:null pointer");
        return nullptr;
    }
    if (mmv->pfnEventCallback.load() == nullptr) {
        MMV_LOG_ERR("err>input error:pfnCallback");
        // The close waits on this semaphore with a timeout, so leaving early without the post
        // would hold it up for the full wait.
        PostSem(mmv->hNetThreadSem);
        return nullptr;
    }
    MMV_LOG_INFO("enter VideoInspectThread(MMV:%x,pfncb:%08x)hNetThread(%x)isNetExit(%d)",
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mmv)),
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mmv->pfnEventCallback.load())),
                 static_cast<uint32_t>(pthread_self()), static_cast<int>(mmv->bNetThreadExit.load()));
    MmvInspectState state;
    bool first = true;
    while (mmv->bNetThreadExit.load() == 0) {
        // The first pass runs at once and later ones after the pause. The pause is cut into short
        // sleeps with a look at the exit flag after each, so a stop is noticed within about one
        // tick instead of a second.
        if (!first) {
            bool stop = false;
            for (uint32_t i = 0; i < kTicksPerPass && !stop; ++i) {
                MmvSleepMs(kTickMs);
                stop = mmv->bNetThreadExit.load() != 0;
            }
            if (stop) break;
        }
        first = false;
        MmvInspectPass(state, mmv);
    }
    MMV_LOG_INFO("VideoInspectThread exit");
    // The last touch of the record: after the post the close may free it.
    PostSem(mmv->hNetThreadSem);
    return nullptr;
}

bool MmvStartInspectThread(tagMMV* pstMmv) {
    // A view left from an earlier run is used again, because stopping the thread does not free it.
    if (pstMmv->pstInspectView == nullptr) pstMmv->pstInspectView = new (std::nothrow) MmvInspectView;
    if (pstMmv->pstInspectView == nullptr) {
        MMV_LOG_ERR("err>VideoInspectThread: no memory");
        return false;
    }
    // Must come before the thread starts, since the first pass runs without delay and would
    // otherwise find a view that had not been filled.
    MmvPublishInspectView(pstMmv);
    return MmvStartWorkerThread(&pstMmv->hNetThread, &pstMmv->hNetThreadSem, pstMmv->bNetThreadExit,
                                VideoInspectThread, pstMmv, "VideoInspectThread");
}

// Returns after the thread has been joined, if one was running; only from then on may the view be
// freed.
void MmvStopInspectThread(tagMMV* pstMmv) {
    MmvStopWorkerThread(&pstMmv->hNetThread, &pstMmv->hNetThreadSem, pstMmv->bNetThreadExit, "hNetThread");
}
