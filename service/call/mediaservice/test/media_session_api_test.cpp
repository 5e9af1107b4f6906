// The exported session and channel operations against the fake engines: creation and deletion with the RTP index
// rule, the forwarders' answers for unknown sessions, the recording stop of a receiving close and the RTP header
// extension.
#include <gtest/gtest.h>
#include <string.h>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "media_audio_test_support.h"
#include "media_session_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

// The audio engine bound and a service of its own, the interface marked initialised.
class MediaSessionApiAudio : public mediatest::InitialisedService<mediatest::AudioEngineTest> {
};

// Protocols 0 and 1 reserve one RTP index in the audio engine when the session is created, while 2
// and 3 reserve none. The reservation carries the call id 9, the protocol, the third argument of
// the creation and the configured interval, in that order.
TEST_F(MediaSessionApiAudio, CreationReservesAnRtpIndexForProtocolsZeroAndOne) {
    struct Case {
        uint32_t protocol;
        size_t reservations;
    } cases[] = {{0, 1}, {1, 1}, {2, 0}, {3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        // Drops the reservation of the previous case, so that the count below belongs to this
        // protocol alone.
        engine->Reset();
        uint32_t id = 0;
        ASSERT_EQ(0, MEDIA_CreateSession(9, c.protocol, 1, &id));
        // Id 0 stands for the common settings elsewhere in the service, so a created session must
        // get another one.
        EXPECT_NE(0u, id);
        auto calls = engine->CallsOf("MMAGetIndex");
        ASSERT_EQ(c.reservations, calls.size());
        if (!calls.empty()) {
            EXPECT_EQ(9u, calls[0].args[0]);
            EXPECT_EQ(c.protocol, calls[0].args[1]);
            EXPECT_EQ(1u, calls[0].args[2]);
            EXPECT_EQ(5u, calls[0].args[3]) << "the configured redirect interval";
        }
        EXPECT_EQ(0, MEDIA_DeleteSession(id));
        // The session was still reachable by its id before the deletion; afterwards the lookup
        // answers null.
        EXPECT_EQ(nullptr, m_service->GetSessionById(id));
    }
}

// A failed reservation is logged and nothing more: the creation still answers 0, and the caller
// gets a session that can be used and must be deleted.
TEST_F(MediaSessionApiAudio, FailedReservationStillMakesTheSession) {
    engine->SetResult("MMAGetIndex", 7);
    uint32_t id = 0;
    ASSERT_EQ(0, MEDIA_CreateSession(4, 0, 0, &id));
    EXPECT_NE(nullptr, m_service->GetSessionById(id));
    EXPECT_TRUE(HostLog::Get().Has("CreateRTPIndex fail! CallId[4]"));
    EXPECT_EQ(0, MEDIA_DeleteSession(id));
}

// A null output pointer answers 3 and an interface that is not initialised answers 2. Deleting an
// unknown id counts as success, so a repeated deletion does no harm.
TEST_F(MediaSessionApiAudio, BadCallsAnswerTheirCodes) {
    EXPECT_EQ(3, MEDIA_CreateSession(0, 3, 0, nullptr));
    EXPECT_TRUE(HostLog::Get().Has("puiSessionId is null!"));
    EXPECT_EQ(0, MEDIA_DeleteSession(99)) << "an unknown id is deleted quietly";
    EXPECT_TRUE(HostLog::Get().Has("deleteSession ssd 99"));
    // From here on the calls must stop at the flag, so everything that needs an initialised
    // interface comes before this line.
    g_bInitial = false;
    uint32_t id = 0;
    // The output pointer is valid this time, so the 2 comes from the flag.
    EXPECT_EQ(2, MEDIA_CreateSession(0, 3, 0, &id));
    EXPECT_EQ(2, MEDIA_DeleteSession(1));
    EXPECT_EQ(2, MEDIA_StartAntiLossCaps(1, 2, 1, 1));
    EXPECT_EQ(2, MEDIA_SetExtendRtpHeadId(1, 1, 1, 3));
}

// The exported channel calls pass the service's answer on unchanged: -1 for an operation, 0 for a
// question. Later checks use a real session, so there the null output pointer is what fails.
TEST_F(MediaSessionApiAudio, ForwardersAnswerForUnknownSessions) {
    tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
    _MEDIA_NET_ADDR_S addr{};
    tagMEDIA_REALTIME_INFO rt;
    const uint32_t bad = 77;
    EXPECT_EQ(-1, MEDIA_OpenChannel(bad, &chan));
    EXPECT_EQ(-1, MEDIA_StartChannel(bad, 2, 1));
    EXPECT_EQ(-1, MEDIA_StopChannel(bad, 2, 1));
    EXPECT_EQ(-1, MEDIA_StopChannelEx(bad, 2, 1, 0));
    EXPECT_EQ(-1, MEDIA_CloseChannel(bad, 2, 1));
    EXPECT_EQ(-1, MEDIA_GetLocalAddr(bad, 2, &addr));
    EXPECT_EQ(-1, MEDIA_SetRemoteAddr(bad, 2, &addr));
    EXPECT_EQ(-1, MEDIA_SetCryptoInfo(bad, 2, 1, 0, nullptr));
    EXPECT_EQ(-1, MEDIA_UpdateSrtp(bad, 1));
    EXPECT_EQ(-1, MEDIA_UpdateChannel(bad, &chan));
    EXPECT_EQ(-1, MEDIA_SaveChanParam(bad, &chan));
    EXPECT_EQ(-1, MEDIA_GetRealTimeInfo(bad, &rt));
    EXPECT_EQ(0u, MEDIA_IsNeedRestartChannel(bad, &chan));
    EXPECT_EQ(0u, MEDIA_IsChanSrtpInfoChanged(bad, 2, 1));
    uint32_t id = 0;
    ASSERT_EQ(0, MEDIA_CreateSession(0, 3, 0, &id));
    EXPECT_EQ(-1, MEDIA_GetChannelInfo(id, nullptr));
    EXPECT_TRUE(HostLog::Get().Has("Invalid param, pstChanInfo NULL !"));
    EXPECT_EQ(-1, MEDIA_GetRealTimeInfo(id, nullptr));
    EXPECT_TRUE(HostLog::Get().Has("Invalid param, pstRealTimeInfo NULL !"));
    g_bInitial = false;
    // A flag test would have answered 2, as MEDIA_CreateSession does; the -1 comes from the
    // session itself.
    EXPECT_EQ(-1, MEDIA_OpenChannel(id, &chan)) << "forwarders test no flag: the service answers";
}

// Closing stops the recording for every tested direction except pure sending. Even the value 2,
// which is neither of the two named directions in the table, stops it.
TEST_F(MediaSessionApiAudio, ReceivingCloseStopsTheRecordingFirst) {
    uint32_t id = 0;
    ASSERT_EQ(0, MEDIA_CreateSession(0, 3, 0, &id));
    struct Case {
        uint32_t direction;
        bool stops;
    } cases[] = {{MEDIA_DIR_TX, false}, {MEDIA_DIR_RX, true}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        // The log is searched for a trace that an earlier case may have left, so it is emptied
        // before each close.
        HostLog::Get().Clear();
        // No channel is open, so the answer is not looked at; the log trace is what the case
        // compares.
        MEDIA_CloseChannel(id, MEDIA_TYPE_SECOND_VIDEO, c.direction);
        EXPECT_EQ(c.stops, HostLog::Get().Has("StopRecord")) << "the recording stop's trace";
    }
}

// An unknown session and a stream without a handle both answer 1, so only the log tells them
// apart. Kind 0 is the main video and kind 2 the data stream, and neither has been opened here.
TEST_F(MediaSessionApiAudio, ExtendedRtpHeaderNeedsAVideoStreamWithAHandle) {
    uint32_t id = 0;
    ASSERT_EQ(0, MEDIA_CreateSession(0, 3, 0, &id));
    EXPECT_EQ(1, MEDIA_SetExtendRtpHeadId(id, 0, 1, 3));
    EXPECT_TRUE(HostLog::Get().Has("pVideo or handle is null!"));
    EXPECT_EQ(1, MEDIA_SetExtendRtpHeadId(id, 2, 1, 3)) << "no data channel yet";
    EXPECT_EQ(1, MEDIA_SetExtendRtpHeadId(55, 2, 1, 3));
    EXPECT_TRUE(HostLog::Get().Has("pSession is NULL"));
    // Unlike the header extension, this call needs no open channel to answer 0.
    EXPECT_EQ(0, MEDIA_StartAntiLossCaps(id, 2, 1, 1));
    EXPECT_TRUE(HostLog::Get().Has("StartFecCaps ssD"));
}

// The share road through the exported calls against the fake call-video engine.
class MediaSessionApiShare : public mediatest::InitialisedService<mediatest::VideoEngineTest> {
protected:
    // The base class creates the service and binds the engine, so it has to run before the share
    // is prepared on them.
    void SetUp() override {
        InitialisedService::SetUp();
        mediatest::PrepareShare(*m_service, *engine);
    }
    void TearDown() override {
        InitialisedService::TearDown();
    }
};

// Runs a share through the exported calls in the order a client uses them. The start, the header
// extension and the update need the handle made by the open, and the session is deleted after its
// channel is closed.
TEST_F(MediaSessionApiShare, TheProjectionClientsOrder) {
    uint32_t id = 0;
    ASSERT_EQ(0, MEDIA_CreateSession(0, 3, 0, &id));
    tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
    ASSERT_EQ(0, MEDIA_OpenChannel(id, &chan));
    Only("MMVOpenWithSwitch");
    ASSERT_EQ(0, MEDIA_StartChannel(id, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX));
    Only("MMVStartWithSwitch");
    // The same call answered 1 without a data channel; with the share open it reaches the engine.
    EXPECT_EQ(0, MEDIA_SetExtendRtpHeadId(id, 2, 1, 3));
    auto ext = Only("MMVSetExtendRtpHeadId");
    // The first argument is the handle of the open data channel, and the third is the last value
    // given by the caller.
    EXPECT_EQ(0xB0u, ext.args[0]);
    EXPECT_EQ(3u, ext.args[2]);
    // Changes the frame rate from the record's 15, so the update has something to apply.
    chan.unMediaParam.stVideoParam.uiFrameRate = 10;
    EXPECT_EQ(0, MEDIA_UpdateChannel(id, &chan));
    _MEDIA_NET_ADDR_S local{};
    local.enAddrType = MEDIA_NET_ADDR_IPV4;
    strcpy(local.unAddrIP.addrIpV4, "192.168.1.5");
    // The local address can also be asked for while the channel is open and running.
    EXPECT_EQ(0, MEDIA_GetLocalAddr(id, MEDIA_TYPE_SECOND_VIDEO, &local));
    EXPECT_EQ(0, MEDIA_StopChannel(id, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX));
    EXPECT_EQ(0, MEDIA_CloseChannel(id, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX));
    Only("MMVCloseChannel");
    EXPECT_EQ(0, MEDIA_DeleteSession(id));
    EXPECT_EQ(nullptr, m_service->GetSessionById(id));
}

} // namespace
