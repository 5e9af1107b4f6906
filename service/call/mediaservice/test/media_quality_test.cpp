// Quality bookkeeping of a session: the samples and abnormal runs behind the periodic and the end-of-call
// notifications, the means, the series capacity, the network report (decoder and video send limit) and the other
// report stores, reached through the audio event translation as the engine's reports arrive.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "MediaCallBack.h"
#include "MediaNotify.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

// One audio quality report (196 bytes) with the thresholds MOS 3.0, loss 5, net loss 5, jitter 30, delay 200
// and the run length given.
struct QosSample {
    // The defaults are all on the normal side of the thresholds, so a test sets just the figure it
    // wants to be abnormal.
    float mos = 4.0f;
    uint32_t loss = 0;
    uint32_t netLoss = 0;
    uint32_t jitter = 0;
    uint32_t delay = 0;
    uint32_t secondLoss = 0;
};

// Lays the report out as 49 words of 4 bytes. The two float values, the MOS and its threshold, are
// copied bit for bit, because an assignment would convert 4.0 to the integer 4. Words not set here
// stay 0, among them word 30, which marks an end-of-call summary.
std::vector<uint32_t> QosReport(const QosSample& s, uint32_t runLength) {
    std::vector<uint32_t> w(49, 0);
    memcpy(&w[0], &s.mos, 4);
    w[1] = s.delay;
    w[2] = s.loss;
    w[3] = s.netLoss;
    w[4] = s.jitter;
    w[11] = s.secondLoss;
    const float threshold = 3.0f;
    memcpy(&w[42], &threshold, 4);
    w[43] = 5;
    w[44] = 5;
    w[45] = 30;
    w[46] = 200;
    w[47] = runLength;
    return w;
}

void Save(CMediaSession& session, const QosSample& s, uint32_t runLength = 3) {
    auto report = QosReport(s, runLength);
    session.SessionSaveQosInfoParam(report.data(), 196);
}

// The values 99 and -1 mark outputs that a call did not write. The session fills these fields by
// reference, so a 99 left afterwards means the output was not touched.
struct Means {
    uint32_t notify = 99;
    float mos = -1;
    uint32_t loss = 99, netLoss = 99, jitter = 99, delay = 99, second = 99, duration = 99;
};

// The return value is handed out only when asked for, since most tests look at the notify flag and
// the means alone.
Means Periodic(CMediaSession& session, int32_t* answer = nullptr) {
    Means m;
    int32_t r = session.SessionGetQosInfoParam(m.notify, m.mos, m.loss, m.netLoss, m.jitter, m.delay, m.second,
                                               m.duration);
    if (answer != nullptr) *answer = r;
    return m;
}

Means EndOfCall(CMediaSession& session) {
    Means m;
    // Here the notify flag is the last argument, while SessionGetQosInfoParam takes it first. Most
    // of the outputs are of the same integer type, so swapped ones would compile without a word.
    session.SessionCheckQosNotifyByEndcall(m.mos, m.loss, m.netLoss, m.jitter, m.delay, m.second, m.duration,
                                           m.notify);
    return m;
}

class MediaQualitySession : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::EnsureSystem();
        mediatest::RouteLogToHost();
    }
    void TearDown() override { mediatest::StopLog(); }
    // The test framework builds a new fixture for each test, so every test starts with a session
    // that has no samples.
    CMediaSession session;
};

TEST_F(MediaQualitySession, RunOfThreeAbnormalLossesIsToldAfterItEnds) {
    // The threshold is 5, so samples 1 to 3 form a run of exactly the required length 3, and the
    // normal sample 4 ends it. The mean is (10 + 12 + 14) / 3 = 12 and the duration 15, which is 5
    // for each sample of the run. Asking after each sample shows that nothing is told while the
    // run still goes on.
    const uint32_t losses[] = {0, 10, 12, 14, 0};
    std::vector<Means> seen;
    for (uint32_t loss : losses) {
        QosSample s;
        s.loss = loss;
        Save(session, s);
        seen.push_back(Periodic(session));
    }
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(0u, seen[i].notify) << "sample " << i;
    const Means& m = seen[4];
    EXPECT_EQ(1u, m.notify);
    EXPECT_EQ(12u, m.loss) << "mean over samples 1 to 3";
    EXPECT_FLOAT_EQ(4.0f, m.mos);
    EXPECT_EQ(15u, m.duration);
    // Telling a run clears its counter, so the same run is not told a second time. Series 1 holds
    // the loss.
    EXPECT_EQ(0u, session.m_pQosSeries[1].uiAbnormal) << "counters cleared";
    EXPECT_TRUE(HostLog::Get().Has("SessionGetQosInfoParam uiDoQosNotify = (2)"));
}

TEST_F(MediaQualitySession, FewerSamplesThanTheRunOrNoRunLengthAnswerMinusOne) {
    int32_t answer = 0;
    // With no samples at all the notify flag is still written as 0, so a caller may test it
    // without looking at the return value, but the second loss keeps its 99.
    Means m = Periodic(session, &answer);
    EXPECT_EQ(-1, answer);
    EXPECT_EQ(0u, m.notify);
    EXPECT_EQ(99u, m.second) << "the second loss output is left as it was";
    // A run length of 0 gives no run to measure against, so samples being present does not change
    // the answer.
    Save(session, QosSample{}, 0);
    Save(session, QosSample{}, 0);
    Periodic(session, &answer);
    EXPECT_EQ(-1, answer);
}

TEST_F(MediaQualitySession, CallEndingInsideARunIsToldAtTheEnd) {
    // No normal sample follows the run, so the periodic check would have no end of run to report.
    // The end-of-call check looks at the last 3 samples instead: their mean is 12 and their
    // duration 3 x 5 = 15. Unlike the periodic check it leaves the counter standing.
    const uint32_t losses[] = {0, 10, 12, 14};
    for (uint32_t loss : losses) {
        QosSample s;
        s.loss = loss;
        Save(session, s);
    }
    Means m = EndOfCall(session);
    EXPECT_EQ(1u, m.notify);
    EXPECT_EQ(12u, m.loss) << "mean over the last 3 samples";
    EXPECT_EQ(15u, m.duration);
    EXPECT_EQ(3u, session.m_pQosSeries[1].uiAbnormal) << "counters kept";

    // Here the counter and the sample count are both 3, whereas the session above had a counter of
    // 3 with 4 samples. A call that was abnormal throughout is therefore not told: the loss is
    // written as 0 and the second loss is left alone.
    CMediaSession always;
    for (int i = 0; i < 3; ++i) {
        QosSample s;
        s.loss = 10;
        Save(always, s);
    }
    m = EndOfCall(always);
    EXPECT_EQ(0u, m.notify) << "abnormal from the first sample: the counter equals the sample count";
    EXPECT_EQ(0u, m.loss);
    EXPECT_EQ(99u, m.second);
}

TEST_F(MediaQualitySession, ValuesAtTheirThresholdAreNormal) {
    // The comparisons are strict: a MOS must be below 3.0 and the other figures above their limits
    // to count as abnormal. Equal values must leave the counters of all six series at 0, even over
    // more samples than the run length.
    QosSample s;
    s.mos = 3.0f;
    s.loss = 5;
    s.jitter = 30;
    s.delay = 200;
    s.secondLoss = 5;
    for (int i = 0; i < 4; ++i) Save(session, s);
    for (uint32_t series = 0; series < 6; ++series) {
        SCOPED_TRACE(series);
        EXPECT_EQ(0u, session.m_pQosSeries[series].uiAbnormal);
    }
}

TEST_F(MediaQualitySession, MeansOverTheCall) {
    for (uint32_t i = 0; i < 4; ++i) {
        // The jitter runs 0, 10, 20, 30 with a mean of 15, and the MOS alternates between 3.5 and
        // 4.0 with a mean of 3.75. Four samples at 5 each give the duration of 20.
        QosSample s;
        s.jitter = 10 * i;
        s.mos = 3.5f + 0.5f * static_cast<float>(i % 2);
        Save(session, s);
    }
    Means m;
    session.SessionGetQosParam(m.mos, m.loss, m.netLoss, m.jitter, m.delay, m.second, m.duration);
    EXPECT_EQ(20u, m.duration);
    EXPECT_EQ(15u, m.jitter);
    EXPECT_FLOAT_EQ(3.75f, m.mos);

    // m still holds 20 and 15 from the call above. With this field at 0 both must be overwritten
    // with 0, not left as they were.
    session.m_ulListabnormityTime = 0;
    session.SessionGetQosParam(m.mos, m.loss, m.netLoss, m.jitter, m.delay, m.second, m.duration);
    EXPECT_EQ(0u, m.duration);
    EXPECT_EQ(0u, m.jitter);
    EXPECT_TRUE(HostLog::Get().Has("there is no qos info param m_ulListabnormityTime = (0)"));
}

TEST_F(MediaQualitySession, FullSeriesStopStoringAndCountingOnce) {
    QosSample bad;
    bad.loss = 50;
    // Moving the count to one below the capacity saves filling the series sample by sample. The
    // next report takes the last place, and the two after it find the series full.
    session.m_ulQosNum = MEDIA_QOS_SAMPLES - 1;
    Save(session, bad);
    EXPECT_EQ(MEDIA_QOS_SAMPLES, session.m_ulQosNum);
    EXPECT_EQ(1u, session.m_pQosSeries[1].uiAbnormal);
    Save(session, bad);
    Save(session, bad);
    EXPECT_EQ(MEDIA_QOS_SAMPLES, session.m_ulQosNum);
    EXPECT_EQ(1u, session.m_pQosSeries[1].uiAbnormal) << "no sample stored, none counted";
    EXPECT_EQ(1u, HostLog::Get().With("quality series full").size()) << "logged once";
    Means m;
    // The instant figures come from the last place in use, so a full series keeps answering with
    // the sample that filled it.
    session.SessionGetInstantQosInfoParam(m.mos, m.loss, m.netLoss, m.jitter, m.delay);
    EXPECT_EQ(50u, m.loss) << "the last stored sample";
}

TEST_F(MediaQualitySession, ShortOrMissingQualityReportIsNotRead) {
    auto report = QosReport(QosSample{}, 3);
    // One byte less than the 196 of a whole report is enough to refuse it, and a null report is
    // refused although its length is right. Neither adds a sample.
    session.SessionSaveQosInfoParam(report.data(), 195);
    session.SessionSaveQosInfoParam(nullptr, 196);
    EXPECT_EQ(0u, session.m_ulQosNum);
}

TEST_F(MediaQualitySession, EndOfCallFiguresTakeTheSummaryWhenItCame) {
    // The losses are 2 and 4, so the mean is 3, and two samples at 5 each give the duration of 10.
    // These figures are used as long as no summary has come.
    for (uint32_t i = 0; i < 2; ++i) {
        QosSample s;
        s.loss = 2 * (i + 1);
        Save(session, s);
    }
    struct Out {
        // As in Means, 77 and -1 mark outputs that were not written. The array has room for 44
        // bytes, which are words 31 to 41 of the report.
        float mos = -1, s10 = -1;
        uint32_t loss = 77, netLoss = 77, jitter = 77, delay = 77, duration = 77, s15 = 77, s20 = 77, s21 = 77,
                 s22 = 77, second = 77, s25 = 77, s26 = 77, s27 = 77, s28 = 77, present = 77, peak = 77;
        uint8_t area[44];
    } o;
    memset(o.area, 0x77, sizeof(o.area));
    auto call = [&] {
        session.SessionGetQosParamByEndcall(o.mos, o.loss, o.netLoss, o.jitter, o.delay, o.duration, o.s15, o.s20,
                                            o.s21, o.s22, o.s10, o.second, o.s25, o.s26, o.s27, o.s28, o.present,
                                            o.area, o.peak);
    };
    call();
    EXPECT_EQ(3u, o.loss);
    EXPECT_EQ(10u, o.duration);
    EXPECT_EQ(77u, o.s15) << "no summary: left as it was";
    EXPECT_EQ(77u, o.peak);

    auto report = QosReport(QosSample{}, 3);
    // Each word gets 1000 plus its own index, so an expected value names the word it comes from:
    // 1016 is word 16. The loop stops before word 42, where the thresholds begin.
    for (uint32_t i = 10; i <= 41; ++i) report[i] = 1000 + i;
    report[9] = 55;
    // This must follow the loop, which would otherwise overwrite it with 1030. The value comes out
    // as the present output, and from now on the summary replaces the means over the samples: the
    // loss becomes 1016 instead of 3.
    report[30] = 1;
    session.SessionSaveQosInfoParam(report.data(), 196);
    call();
    EXPECT_EQ(1016u, o.loss);
    EXPECT_EQ(1017u, o.netLoss);
    EXPECT_EQ(1018u, o.jitter);
    EXPECT_EQ(1019u, o.delay);
    EXPECT_EQ(1024u, o.second);
    EXPECT_EQ(1015u, o.s15);
    EXPECT_EQ(1022u, o.s22);
    EXPECT_EQ(1028u, o.s28);
    EXPECT_EQ(1u, o.present);
    EXPECT_EQ(55u, o.peak);
    uint32_t first = 0;
    memcpy(&first, o.area, 4);
    EXPECT_EQ(1031u, first);
}

TEST_F(MediaQualitySession, AudioProtocolByExactName) {
    // 15 is the answer for a name that is not known. Upper and lower case count, so "pcmu" gets 15
    // while "PCMU" gets 0, and the empty name ends there too.
    struct Case {
        const char* name;
        uint32_t protocol;
    } cases[] = {{"PCMU", 0}, {"PCMA", 1}, {"G722", 3}, {"G7231", 6}, {"G728", 7},     {"G729", 8}, {"AAC_LD", 12},
                 {"QorA_LD", 11}, {"AMR", 10}, {"G722_1", 4}, {"G719", 2}, {"opus", 14}, {"pcmu", 15}, {"", 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.protocol, session.GetAudioProtoTypeByName(c.name));
    }
    EXPECT_TRUE(HostLog::Get().Has("unknown audio protocol type!"));
}

TEST_F(MediaQualitySession, CodecReportIsReadNotWritten) {
    // Forty bytes without a terminating zero: the name must be cut at 31 characters, and the
    // session must not put a zero into the engine's buffer to end it. The copy below is there to
    // catch such a write.
    std::vector<uint8_t> report(40, 'k');
    const std::vector<uint8_t> before = report;
    session.SessionSaveCodecParam(report.data(), static_cast<uint32_t>(report.size()));
    EXPECT_EQ(before, report);
    EXPECT_EQ(std::string(31, 'k'), session.m_strCodecName);
    // The caller's text needs 32 bytes, for the 31 characters and the terminating zero. A null
    // text is answered with -1.
    char text[32] = "old";
    uint32_t qos[4] = {};
    ASSERT_EQ(0, session.GetSessionQosInfo(text, qos));
    EXPECT_EQ(std::string(31, 'k'), text);
    EXPECT_EQ(-1, session.GetSessionQosInfo(nullptr, qos));
}

// The reports arriving as engine events: the audio translator stores them in the session of the handle.
class MediaQualityEvents : public mediatest::WithService<mediatest::VideoEngineTest> {
protected:
    // The service has to exist before a session can be created, and the session before its handles
    // can be set. The audio handle is what leads an event raised on kAudio to this session.
    void SetUp() override {
        WithService::SetUp();
        ASSERT_EQ(0, m_service->CreateSession(1, 3, 0, &id));
        Session().SetAudioHandle(kAudio);
        Session().SetVideoHandle(kVideo);
        MEDIA_SetNotifyCallback(Collect, this);
    }
    // Notification is switched off first, because Collect writes into this fixture. The made-up
    // handles are then taken back while the session still exists.
    void TearDown() override {
        MEDIA_SetNotifyCallback(nullptr, nullptr);
        Session().SetAudioHandle(nullptr);
        Session().SetVideoHandle(nullptr);
        WithService::TearDown();
    }
    static void Collect(void* self, _CallBackParams* params) {
        static_cast<MediaQualityEvents*>(self)->got.push_back(*params);
    }
    // Clearing the list first means that the result holds just what this one event caused. Collect
    // runs before the translator returns, so no waiting is needed, and the returned copy is not
    // changed by a later Raise.
    std::vector<_CallBackParams> Raise(uint32_t event, const void* buf, uint32_t len) {
        got.clear();
        EXPECT_EQ(0, MEDIA_DoAudioCallBack(kAudio, event, const_cast<void*>(buf), len));
        return got;
    }
    CMediaSession& Session() { return *m_service->GetSessionById(id); }
    // The 35 words make up the 140 bytes of a whole network report. The codec name starts at word
    // 24, and at most 31 characters are copied into the zeroed space, so it is always terminated.
    static std::vector<uint32_t> NetReport(uint32_t rate, uint32_t pt, uint32_t bitRate, const char* name) {
        std::vector<uint32_t> w(35, 0);
        w[10] = rate;
        w[12] = pt;
        w[13] = bitRate;
        strncpy(reinterpret_cast<char*>(&w[24]), name, 31);
        return w;
    }
    // These are made-up values that serve as keys to the session; the test itself does not follow
    // them.
    void* const kAudio = reinterpret_cast<void*>(0xA1);
    void* const kVideo = reinterpret_cast<void*>(0xB1);
    uint32_t id = 0;
    std::vector<_CallBackParams> got;
};

TEST_F(MediaQualityEvents, PeriodicQualityNotificationAfterTheRun) {
    const uint32_t losses[] = {0, 10, 12, 14, 0};
    std::vector<_CallBackParams> last;
    for (uint32_t loss : losses) {
        QosSample s;
        s.loss = loss;
        auto report = QosReport(s, 3);
        // The same report is raised as two events. Event 25 is told at once, as type 104, for each
        // report, while event 24 gives the periodic notification, type 103, when a run has ended.
        auto local = Raise(25, report.data(), 196);
        ASSERT_EQ(1u, local.size());
        EXPECT_EQ(104u, local[0].notifyType);
        last = Raise(24, report.data(), 196);
        if (loss != losses[4]) {
            EXPECT_TRUE(last.empty());
        }
    }
    // last now holds the result of the fifth report, the normal one that ends the run of 10, 12
    // and 14.
    ASSERT_EQ(1u, last.size());
    EXPECT_EQ(103u, last[0].notifyType);
    EXPECT_EQ(id, last[0].auWord[0]);
    EXPECT_EQ(12u, last[0].auWord[2]) << "word 3: the mean loss of the run";
    EXPECT_EQ(15u, last[0].auWord[6]) << "word 7: its duration";
    float mos = 0;
    memcpy(&mos, MediaNtfByte(last[0], 8), 4);
    EXPECT_FLOAT_EQ(4.0f, mos);
    // Event 24 without a report has nothing to judge, so no notification goes out.
    EXPECT_TRUE(Raise(24, nullptr, 0).empty());
}

TEST_F(MediaQualityEvents, NetworkReportLowersTheVideoSendLimit) {
    // The limit is the reported rate less the audio encoder's bit rate: 1000 - 64 = 936. In the
    // second case 1200 is more than the 1000 available, and the result must stop at 0 and not wrap
    // round to a huge unsigned number.
    struct Case {
        uint32_t encoderBitRate;
        uint64_t limit;
    } cases[] = {{64, 936}, {1200, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoderBitRate);
        // The calls are looked up by position. Without the reset, position 0 would still be the
        // call made for the first case.
        engine->Reset();
        Session().GetAudioParamsPtr()->stEncoder.ulBitRate = c.encoderBitRate;
        // Without an audio engine the redundancy counts as 1: 1000 x 1.
        auto report = NetReport(1000, 0, 0, "");
        Raise(11, report.data(), 140);
        EXPECT_EQ(c.limit, WaitCalls("MMVSetModifyARSMaxBR", 1)[0].args[1]);
    }
}

TEST_F(MediaQualityEvents, NetworkReportChangesTheDecoderWhenTheEngineDid) {
    CMediaAudioCodec& dec = Session().GetAudioParamsPtr()->stDecoder;
    // The report names the same payload type but a bit rate of 128. For type 8 the equal payload
    // type settles it, so the decoder keeps its 64.
    dec.ulPayloadType = 8;
    dec.ulBitRate = 64;
    auto report = NetReport(0, 8, 128, "G729");
    auto got8 = Raise(11, report.data(), 140);
    ASSERT_EQ(1u, got8.size());
    EXPECT_EQ(8u, got8[0].notifyType) << "same payload type 8: nothing changes";
    EXPECT_EQ(64u, dec.ulBitRate);

    // The payload type is equal here too, yet the step from 512 to 1024 counts as a change. For
    // type 9 the bit rate must be compared as well, or this switch would go unnoticed.
    dec.ulPayloadType = 9;
    dec.ulBitRate = 512;
    report = NetReport(0, 9, 1024, "G722");
    // These two words turn up one place later in the notification, at indexes 3 and 4, and must
    // survive when the event is told as type 42 with the new bit rate in word 1.
    report[2] = 7;
    report[3] = 9;
    auto got = Raise(11, report.data(), 140);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(42u, got[0].notifyType);
    EXPECT_EQ(1024u, got[0].auWord[1]);
    EXPECT_EQ(7u, got[0].auWord[3]) << "words 4 and 5 of 8 stay";
    EXPECT_EQ(9u, got[0].auWord[4]);
    EXPECT_EQ(3u, dec.ulProtocol) << "G722";
    EXPECT_EQ("G722", dec.strName);
    EXPECT_TRUE(HostLog::Get().Has("The decbandwidth changed from[512]to[1024]"));

    report = NetReport(0, 0, 0, "");
    report[0] = 4;
    report[8] = 300;
    // One byte short of 140, the report is still notified, but the session's figure stays 0. At
    // full length word 0 is stored as 4 and word 8 as 300.
    EXPECT_EQ(1u, Raise(11, report.data(), 139).size()) << "a short report is told, not stored";
    EXPECT_EQ(0u, Session().m_auiSessionQos[1]);
    Raise(11, report.data(), 140);
    EXPECT_EQ(4u, Session().m_auiSessionQos[1]);
    EXPECT_EQ(300u, Session().GetAudioParamsPtr()->stRTInfo.aulFigures[0]) << "send bit rate";
}

TEST_F(MediaQualityEvents, MosCodecAndAudioParameterReportsAreStored) {
    const float mos = 4.2f;
    // The notification carries the MOS times 1000, so 4.2 is told as 4200. The session keeps the
    // unscaled value as raw float bits in two integer fields, which is why the test compares bit
    // patterns there.
    auto got = Raise(12, &mos, 4);
    ASSERT_EQ(1u, got.size());
    float told = 0;
    memcpy(&told, MediaNtfByte(got[0], 8), 4);
    EXPECT_FLOAT_EQ(4200.0f, told);
    uint32_t stored = 0;
    memcpy(&stored, &mos, 4);
    EXPECT_EQ(stored, Session().m_auiSessionQos[0]);
    EXPECT_EQ(stored, Session().GetAudioParamsPtr()->stRTInfo.aulFigures[6]);

    // The name begins after the first 4 bytes. The stored name must be "opus" alone, without
    // anything from the leading word.
    uint8_t codec[12] = {1, 0, 0, 0, 'o', 'p', 'u', 's'};
    got = Raise(16, codec, sizeof(codec));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(19u, got[0].notifyType);
    EXPECT_EQ("opus", Session().m_strCodecName);

    // The reported rate goes into the encoder's bit rate, the same field that the network report
    // subtracts when it sets the video send limit.
    const uint32_t bitRate = 48;
    got = Raise(32, &bitRate, 4);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(110u, got[0].notifyType);
    EXPECT_EQ(48u, Session().GetAudioParamsPtr()->stEncoder.ulBitRate);
}

} // namespace
