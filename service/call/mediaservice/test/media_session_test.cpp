// The media session record (defaults, transfer options, run states, start and stop switches, the sub-tunnel calls
// of its life) and the session manager with the service's session calls (ids and their wrap, lookups, deletion).
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "MediaAudio.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

// Base for tests that need neither a running service nor an engine: it only prepares the system
// layer and sends the log to the host, where the tests can search it. The session manager, address
// and crypto store tests build on it.
class MediaSessionRecord : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::EnsureSystem();
        mediatest::RouteLogToHost();
    }
    // Ends the log that SetUp routed, so each test starts its logging anew.
    void TearDown() override { mediatest::StopLog(); }
};

TEST_F(MediaSessionRecord, NewSessionStartsEmptyWithItsThreeRecords) {
    CMediaSession session;
    EXPECT_NE(nullptr, session.GetAudioParamsPtr());
    EXPECT_NE(nullptr, session.GetVideoParamsPtr());
    EXPECT_NE(nullptr, session.GetDataParamsPtr());
    EXPECT_EQ(nullptr, session.GetAudioHandle());
    EXPECT_EQ(nullptr, session.GetVideoHandle());
    EXPECT_EQ(nullptr, session.GetDataHandle());
    EXPECT_EQ(MEDIA_STATE_NONE, session.GetAudioMediaState());
    EXPECT_EQ(MEDIA_STATE_NONE, session.m_uiVideoMediaState);
    EXPECT_EQ(MEDIA_STATE_NONE, session.m_uiDataMediaState);
    EXPECT_EQ(0u, session.GetAudioRunState());
    EXPECT_EQ(0u, session.GetVideoRunState());
    EXPECT_EQ(0u, session.GetDataRunState());
    EXPECT_EQ(MEDIA_PREVIEW_NONE, session.m_uiAudioPreviewState);
    EXPECT_EQ(MEDIA_PREVIEW_NONE, session.m_uiVideoPreviewState);
    EXPECT_EQ(MEDIA_PREVIEW_NONE, session.m_uiDataPreviewState);
    EXPECT_EQ(0u, session.GetAudioTransOption());
    EXPECT_EQ(0u, session.GetVideoTransOption());
    EXPECT_EQ(0u, session.GetDataTransOption());
    // The com options start with all bits set, which means no component is held back. The start
    // and stop switch test clears single bits of them.
    EXPECT_EQ(0xFFFFFFFFu, session.GetVideoComOption());
    EXPECT_EQ(0xFFFFFFFFu, session.GetDataComOption());
    // This field does not start at zero like its neighbours.
    EXPECT_EQ(3u, session.m_uiRecord);
    EXPECT_EQ(0u, session.m_uiMediaType);
    EXPECT_EQ(0u, session.m_bEnableData);
    EXPECT_TRUE(session.m_strCodecName.empty());
    // An ASSERT, because the loop below reads through the pointer.
    ASSERT_NE(nullptr, session.m_pQosSeries);
    // Looks at the first and the last sample of each of the six series, which catches an array
    // that was cleared only in part.
    for (uint32_t s = 0; s < 6; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(0u, session.m_pQosSeries[s].auiSample[0]);
        EXPECT_EQ(0u, session.m_pQosSeries[s].auiSample[MEDIA_QOS_SAMPLES - 1]);
        EXPECT_EQ(0u, session.m_pQosSeries[s].uiAbnormal);
    }
    EXPECT_EQ(0u, session.IsOpenAudio());
    EXPECT_EQ(0u, session.IsOpenVideo());
    EXPECT_EQ(0u, session.IsOpenData());
}

// Direction 0 is receive, 1 is send and 2 is both. Audio uses the two halves 0x3 and 0x30000,
// video and data the bits 2 and 1, so both directions give 0x30003 and 3. Any other direction in
// the table gives 0, and with 0 a stream does not open.
TEST_F(MediaSessionRecord, TransferOptionsFollowTheDirection) {
    struct Row {
        uint32_t direction, audio, video;
    } rows[] = {{0, 0x3, 2}, {1, 0x30000, 1}, {2, 0x30003, 3}, {3, 0, 0}, {7, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.direction);
        // A new session for each row, so an option left by an earlier direction cannot pass for
        // the result of this one.
        CMediaSession session;
        session.SetAudioTransOption(row.direction);
        session.SetVideoTransOption(row.direction);
        session.SetDataTransOption(row.direction);
        EXPECT_EQ(row.audio, session.GetAudioTransOption());
        EXPECT_EQ(row.video, session.GetVideoTransOption());
        EXPECT_EQ(row.video, session.GetDataTransOption());
    }
}

// Each setter takes an event number, not a bit, and the resulting bits add up over the calls.
// Numbers that mean nothing to a stream must leave its state as it was.
TEST_F(MediaSessionRecord, RunStatesCollectOnlyTheirEvents) {
    CMediaSession session;
    session.SetVideoRunState(2);
    session.SetVideoRunState(6);
    EXPECT_EQ(0x0Au, session.GetVideoRunState());
    // Event 3 adds nothing for video, so the state stays at 0x0A.
    session.SetVideoRunState(3);
    EXPECT_EQ(0x0Au, session.GetVideoRunState());
    session.SetDataRunState(4);
    EXPECT_EQ(0x04u, session.GetDataRunState());
    session.SetDataRunState(0);
    session.SetDataRunState(2);
    // The earlier 0x04 is still there and 0x01 has joined it. Setting a state never takes an older
    // bit away in this sequence.
    EXPECT_EQ(0x05u, session.GetDataRunState());
    // Audio has no use for event 6 and stays at 0.
    session.SetAudioRunState(6);
    EXPECT_EQ(0u, session.GetAudioRunState());
}

// The input bits combine by OR: the row for 3 is the row for 1 joined with the row for 2, as in
// 0x0F | 0x1C = 0x1F for the video start and 0x03 | 0x10 = 0x13 for the video stop. With no bits
// the video does nothing, while the data stream still gets 0x08.
TEST_F(MediaSessionRecord, StartAndStopSwitches) {
    CMediaSession session;
    struct Row {
        uint32_t bits, videoStart, videoStop, dataStart, dataStop;
    } rows[] = {
        {0, 0x00, 0x00, 0x08, 0x08},
        {1, 0x0F, 0x03, 0x0D, 0x0D},
        {2, 0x1C, 0x10, 0x18, 0x18},
        {3, 0x1F, 0x13, 0x1D, 0x1D},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bits);
        EXPECT_EQ(row.videoStart, session.GetVideoStartSwitch(row.bits));
        EXPECT_EQ(row.videoStop, session.GetVideoStopSwitch(row.bits));
        EXPECT_EQ(row.dataStart, session.GetDataStartSwitch(row.bits));
        EXPECT_EQ(row.dataStop, session.GetDataStopSwitch(row.bits));
    }
    // The log writes the switches in hex, so 0x1D appears as 1d.
    EXPECT_TRUE(HostLog::Get().Has("start switch:1d"));
    EXPECT_TRUE(HostLog::Get().Has("stop switch:13"));
    // A com option without 0x04 keeps the data encoder out of the start and in the stop.
    session.SetDataComOption(0xFFFFFFFBu);
    // The full data start of 0x1D loses the 0x04 that the com option withholds, which leaves 0x19.
    EXPECT_EQ(0x19u, session.GetDataStartSwitch(3));
    // The mask limits the check to the five component bits that matter here. The stop still covers
    // the encoder although the start left it out, so an encoder that is already running gets
    // stopped.
    EXPECT_EQ(0x1Du, session.GetDataStopSwitch(3) & 0x1Du);
    // Withholds 0x08 from the video. The start for 1 shrinks from 0x0F to 0x07, and the stop grows
    // from 0x03 to 0x0B: a component that may not start is added to what is stopped.
    session.GetVideoParamsPtr()->uiComponentSwitch = 0xFFFFFFF7u;
    EXPECT_EQ(0x07u, session.GetVideoStartSwitch(1));
    EXPECT_EQ(0x0Bu, session.GetVideoStopSwitch(1) & 0x1Fu);
}

// The session copies a template into its own record and does not keep the pointer, so the caller
// may drop or reuse the template afterwards.
TEST_F(MediaSessionRecord, ParameterSettersCopyTheTemplate) {
    CMediaSession session;
    CMediaAudioParams audio;
    audio.ulOption2 = 7;
    audio.stVolume.stCodecOptions.ulDvi = 1;
    audio.stVolume.stCodecOptions.ulDvo = 1;
    audio.stVolume.stCodecOptions.ulValue = 5;
    audio.stVolume.ulCodecOption = 9;
    session.SetAudioParams(&audio);
    ASSERT_NE(&audio, session.GetAudioParamsPtr());
    EXPECT_EQ(7u, session.GetAudioParamsPtr()->ulOption2);
    // The two device fields and the codec option are reset during the copy, while the value
    // between them is kept. They belong to one session's state and must not travel with a
    // template.
    EXPECT_EQ(0u, session.GetAudioParamsPtr()->stVolume.stCodecOptions.ulDvi);
    EXPECT_EQ(0u, session.GetAudioParamsPtr()->stVolume.stCodecOptions.ulDvo);
    EXPECT_EQ(5u, session.GetAudioParamsPtr()->stVolume.stCodecOptions.ulValue);
    EXPECT_EQ(0u, session.GetAudioParamsPtr()->stVolume.ulCodecOption);
    CMediaVideoParams video;
    video.uiKeepAliveInterval = 15;
    session.SetVideoParams(&video);
    // The same template goes to both streams, which works only because each of them holds its own
    // copy.
    session.SetDataParams(&video);
    EXPECT_EQ(15u, session.GetVideoParamsPtr()->uiKeepAliveInterval);
    EXPECT_EQ(15u, session.GetDataParamsPtr()->uiKeepAliveInterval);
    EXPECT_NE(&video, session.GetDataParamsPtr());
    CMediaVideoParams* before = session.GetDataParamsPtr();
    // A null template is ignored: the session keeps the record it has.
    session.SetDataParams(nullptr);
    EXPECT_EQ(before, session.GetDataParamsPtr());
}

TEST_F(MediaSessionRecord, VectorElementLookup) {
    EXPECT_EQ(0u, CMediaSession::isVectorElemExist({}, 1));
    // The answer is a yes or no, not a count: the value 1 occurs twice and the result is still 1.
    EXPECT_EQ(1u, CMediaSession::isVectorElemExist({3, 1, 1}, 1));
    EXPECT_EQ(0u, CMediaSession::isVectorElemExist({3, 2}, 1));
}

// A running service with the fake audio engine: the session's life makes the sub-tunnel calls and releases its
// pre-opened ports.
using MediaSessionRecordTunnel = mediatest::WithService<mediatest::AudioEngineTest>;

// The constructor makes the init call before anyone can set the protocol, so it happens for
// protocol 3 as well. Only the uninit in the destructor depends on the protocol. The pre-opened
// port is closed in all three rows.
TEST_F(MediaSessionRecordTunnel, LifeMakesTheTunnelCallsExceptForProtocolThree) {
    struct Row {
        uint32_t protocol;
        size_t uninit;
    } rows[] = {{0, 1}, {1, 1}, {3, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.protocol);
        engine->Reset();
        // Allocated by hand so that the destructor runs at a known point, before the calls are
        // counted.
        auto* session = new CMediaSession();
        EXPECT_EQ(1u, engine->CallsOf("MMAGrellInitSubTunnel").size());
        session->callProtocol = row.protocol;
        // A made-up handle. The destructor must pass it unchanged to MMAPostClose.
        session->GetAudioParamsPtr()->hLocalPreOpen = reinterpret_cast<void*>(0x51);
        delete session;
        EXPECT_EQ(row.uninit, engine->CallsOf("MMAGrellUninitSubTunnel").size());
        auto close = engine->CallsOf("MMAPostClose");
        // Stops the test before the element access below if the close did not happen.
        ASSERT_EQ(1u, close.size());
        EXPECT_EQ(0x51u, close[0].args[0]);
    }
}

// Adds a fresh manager to each test, so ids start at 1 every time.
class MediaSessionManagerTest : public MediaSessionRecord {
protected:
    CMediaSessionManager manager;
};
using MediaSessionManager = MediaSessionManagerTest;

TEST_F(MediaSessionManager, IdsCountUpAndAreNotReused) {
    EXPECT_EQ(1u, manager.IsMediaSessionManagerEmpty());
    // A null pointer asks the manager to make the session and hand it back through the same
    // argument.
    CMediaSession* first = nullptr;
    EXPECT_EQ(1u, manager.CreatSession(&first));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1u, first->m_uiSessionId);
    EXPECT_EQ(2u, manager.CreatSession());
    // Deleting 1 does not free its number for the next session: the one created after it gets 3.
    manager.DeleteSession(1);
    EXPECT_EQ(nullptr, manager.GetSessionById(1));
    EXPECT_EQ(3u, manager.CreatSession());
    EXPECT_EQ(0u, manager.IsMediaSessionManagerEmpty());
    // A non-null pointer makes the manager store the given session instead of creating one. The
    // test never deletes it, because the manager owns it from then on.
    auto* given = new CMediaSession();
    CMediaSession* in = given;
    EXPECT_EQ(4u, manager.CreatSession(&in));
    EXPECT_EQ(given, in);
    EXPECT_EQ(given, manager.GetSessionById(4));
}

TEST_F(MediaSessionManager, IdsWrapAndSkipIdsStillInUse) {
    EXPECT_EQ(1u, manager.CreatSession());
    // Moves the counter close to the top, so the wrap is reached without creating billions of
    // sessions.
    manager.SetLastIdForTest(4294967293u);
    // 4294967294 is the last id before the wrap. After it the count goes back to 1 and not to 0,
    // because 0 stands for no session.
    EXPECT_EQ(4294967294u, manager.CreatSession());
    // 1 is still in use: the next free id is handed out and the session is stored under it.
    CMediaSession* session = nullptr;
    // The wrap arrives at 1, finds it taken and moves on to 2. Handing out 1 again would put a
    // second session on a key that is already in use.
    EXPECT_EQ(2u, manager.CreatSession(&session));
    EXPECT_EQ(session, manager.GetSessionById(2));
    // The id kept inside the session has to agree with the key it is stored under, as callers use
    // either of them.
    EXPECT_EQ(2u, session->m_uiSessionId);
    manager.DeleteSession(1);
    manager.SetLastIdForTest(4294967294u);
    // Once 1 has been deleted, the same wrap hands it out again, even though 2 is still in use.
    EXPECT_EQ(1u, manager.CreatSession());
}

TEST_F(MediaSessionManager, LookupsByIdAndPosition) {
    // Id 0 is refused as invalid before any search, while 9 is a legal id that is simply not
    // there. The two cases have separate log lines.
    EXPECT_EQ(nullptr, manager.GetSessionById(0));
    EXPECT_TRUE(HostLog::Get().Has("ssd is invalid!"));
    EXPECT_EQ(nullptr, manager.GetSessionById(9));
    EXPECT_TRUE(HostLog::Get().Has("session is null!"));
    manager.CreatSession();
    manager.CreatSession();
    manager.CreatSession();
    manager.DeleteSession(1);
    // Positions count from 1, so position 0 gives nothing.
    EXPECT_EQ(nullptr, manager.GetSessionByIndex(0));
    // Positions follow the order of the ids and close up after a deletion: with 1 gone, id 2 is at
    // position 1 and id 3 at position 2. A loop that deletes by position has to allow for this.
    EXPECT_EQ(manager.GetSessionById(2), manager.GetSessionByIndex(1));
    EXPECT_EQ(manager.GetSessionById(3), manager.GetSessionByIndex(2));
    EXPECT_EQ(nullptr, manager.GetSessionByIndex(3));
    // The lookup of id 0 has already logged the text that the last deletion is expected to log.
    // Without clearing, the old line would satisfy that check.
    HostLog::Get().Clear();
    manager.DeleteSession(7);
    EXPECT_TRUE(HostLog::Get().Has("ssd[7] is not in map do not need delete!"));
    manager.DeleteSession(0);
    EXPECT_TRUE(HostLog::Get().Has("ssd is invalid!"));
    EXPECT_NE(nullptr, manager.GetSessionById(2));
    EXPECT_NE(nullptr, manager.GetSessionById(3));
}

// A result of 0 means not found, since no session ever has id 0. Where several sessions match, the
// lowest id wins.
TEST_F(MediaSessionManager, LookupsByHandleTypeAndSessionTakeTheLowestId) {
    void* shared = reinterpret_cast<void*>(0x77);
    CMediaSession* a = nullptr;
    CMediaSession* b = nullptr;
    manager.CreatSession(&a);
    manager.CreatSession(&b);
    // First only the second session holds the handle, so the answer is 2. As soon as the first one
    // holds it too, the answer changes to 1.
    b->SetAudioHandle(shared);
    EXPECT_EQ(2u, manager.GetSessionIdByAudioHandle(shared));
    a->SetAudioHandle(shared);
    a->SetVideoHandle(shared);
    b->SetDataHandle(shared);
    EXPECT_EQ(1u, manager.GetSessionIdByAudioHandle(shared));
    // The same pointer value is kept as video handle by the first session and as data handle by
    // the second. Each lookup must look at its own kind only, hence 1 here and 2 for data.
    EXPECT_EQ(1u, manager.GetSessionIdByVideoHandle(shared));
    EXPECT_EQ(2u, manager.GetSessionIdByDataHandle(shared));
    // 3 is not a kind the lookup knows, so the answer is 0 although the handle is in use.
    EXPECT_EQ(0u, manager.GetSessionIdByHandle(shared, 3));
    EXPECT_EQ(0u, manager.GetSessionIdByHandle(reinterpret_cast<void*>(0x78), MEDIA_KIND_AUDIO));
    EXPECT_EQ(2u, manager.GetSessionIdBySession(b));
    EXPECT_EQ(0u, manager.GetSessionIdBySession(nullptr));
    EXPECT_EQ(0u, manager.GetSessionIdByAudioChannelId(1)); // no running service

    EXPECT_EQ(nullptr, manager.GetSessionByType(MEDIA_KIND_VIDEO_PREVIEW));
    EXPECT_TRUE(HostLog::Get().Has("GetSessionByType(16) fail:not found"));
    a->m_uiMediaType = MEDIA_KIND_VIDEO_PREVIEW;
    b->m_uiMediaType = MEDIA_KIND_VIDEO_PREVIEW;
    // A third session of another type, to show that deleting by type leaves it alone.
    manager.CreatSession();
    EXPECT_EQ(a, manager.GetSessionByType(MEDIA_KIND_VIDEO_PREVIEW));
    EXPECT_TRUE(HostLog::Get().Has("GetSessionByType(16) success"));
    // Deletes every session of the type, not just the first match. Both pointers, a and b, must
    // not be used after this line.
    EXPECT_EQ(0, manager.DeleteSessionByType(MEDIA_KIND_VIDEO_PREVIEW));
    // Of three sessions only one is left, so position 2 is empty and id 3 is still found.
    EXPECT_EQ(nullptr, manager.GetSessionByIndex(2));
    EXPECT_NE(nullptr, manager.GetSessionById(3));
}

TEST_F(MediaSessionManager, ServiceCreatesSessionsFromItsTemplates) {
    CMediaService service;
    // The two templates get different values, so the test can tell which one a session was filled
    // from.
    service.GetVideoParamsPtr()->uiKeepAliveInterval = 11;
    service.GetDataParamsPtr()->uiKeepAliveInterval = 12;
    // With the data switch off, a new session keeps the default data record. The switch is read at
    // each creation, so the later change to 1 affects the second session only.
    service.GetConfigPtr()->uiDataSwitch = 0;
    uint32_t id = 0;
    // The call id, protocol and redirection mark go into the session as given, and its new id
    // comes back through the last argument.
    ASSERT_EQ(0, service.CreateSession(5, 2, 1, &id));
    EXPECT_EQ(1u, id);
    CMediaSession* session = service.GetSessionById(id);
    ASSERT_NE(nullptr, session);
    EXPECT_EQ(5u, session->callId);
    EXPECT_EQ(2u, session->callProtocol);
    EXPECT_EQ(1u, session->bRtpRedirection);
    EXPECT_EQ(11u, session->GetVideoParamsPtr()->uiKeepAliveInterval);
    EXPECT_EQ(0u, session->GetDataParamsPtr()->uiKeepAliveInterval); // data switch 0: no data template
    service.GetConfigPtr()->uiDataSwitch = 1;
    ASSERT_EQ(0, service.CreateSession(6, 0, 0, &id));
    EXPECT_EQ(2u, id);
    EXPECT_EQ(12u, service.GetSessionById(2)->GetDataParamsPtr()->uiKeepAliveInterval);
    // The first session is still found by id and by position after a second one was added.
    EXPECT_EQ(service.GetSessionById(1), service.GetSessionByIndex(1));

    void* handle = reinterpret_cast<void*>(0x99);
    service.GetSessionById(2)->SetDataHandle(handle);
    EXPECT_EQ(2u, service.GetSessionIdByDataHandle(handle));
    // A null handle must give 0 before any comparison: the first session has no data handle, so a
    // plain search for null would find it.
    EXPECT_EQ(0u, service.GetSessionIdByDataHandle(nullptr));
    EXPECT_EQ(0u, service.GetSessionIdByAudioHandle(nullptr));
    EXPECT_EQ(0u, service.GetSessionIdByVideoHandle(nullptr));

    // An id without a session is an error, in contrast to the next call, where the session exists
    // and there is just nothing to release.
    EXPECT_EQ(-1, service.ReleaseRTPIndex(9));
    EXPECT_TRUE(HostLog::Get().Has("ssd invalid"));
    EXPECT_EQ(0, service.ReleaseRTPIndex(1)); // protocol 2 has no RTP index
    EXPECT_EQ(0u, service.IsMediaSessionEmpty());
    // Both ids have to go before the service reports itself empty.
    service.DeleteSession(1);
    service.DeleteSession(2);
    EXPECT_EQ(1u, service.IsMediaSessionEmpty());
}

// ---- Channel addresses ----

_MEDIA_NET_ADDR_S NetAddr(uint32_t type, const char* text, uint16_t rtp, uint16_t rtcp = 0) {
    _MEDIA_NET_ADDR_S addr{};
    addr.enAddrType = type;
    // The text always goes in through the IPv4 member, whatever the type says; the IPv6 row of the
    // record check passes because both texts share the same storage. The zeroed record and the
    // limit of one less than the array keep the text terminated.
    strncpy(addr.unAddrIP.addrIpV4, text, sizeof(addr.unAddrIP.addrIpV4) - 1);
    addr.usRtpPort = rtp;
    addr.usRtcpPort = rtcp;
    return addr;
}

using MediaChannelAddress = MediaSessionRecord;

// A record passes when its type is known and its text is not empty. The last row has good text but
// type 10, which shows that the type alone can refuse it.
TEST_F(MediaChannelAddress, RecordCheck) {
    struct Row {
        uint32_t type;
        const char* text;
        uint32_t ok;
        const char* log;
    } rows[] = {
        {MEDIA_NET_ADDR_IPV4, "10.0.0.1", 1, nullptr},
        {MEDIA_NET_ADDR_IPV6, "fe80::1", 1, nullptr},
        {MEDIA_NET_ADDR_IPV4, "", 0, "enAddrType: IPV4, unAddrIP.addrIpV4 NULL !"},
        {MEDIA_NET_ADDR_IPV6, "", 0, "enAddrType: IPV6, unAddrIP.addrIpV6 NULL !"},
        {10, "10.0.0.1", 0, "enAddrType not support, enAddrType : 10"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // Cleared for each row, so a message from an earlier row cannot satisfy this one.
        HostLog::Get().Clear();
        _MEDIA_NET_ADDR_S addr = NetAddr(row.type, row.text, 1);
        EXPECT_EQ(row.ok, CMediaSession::CheckIpAddrParam(&addr));
        // The two valid rows carry no expected message, so only their result is checked.
        if (row.log != nullptr) {
            EXPECT_TRUE(HostLog::Get().Has(row.log));
        }
    }
    EXPECT_EQ(0u, CMediaSession::CheckIpAddrParam(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstAddr NULL !"));
}

TEST_F(MediaChannelAddress, ChangeTestComparesTextAndRtpPortOnly) {
    CMediaTransAddr stored;
    _MEDIA_NET_ADDR_S first = NetAddr(MEDIA_NET_ADDR_IPV4, "10.0.0.1", 5000, 5001);
    EXPECT_EQ(0u, CMediaSession::IsIpAddrChange(&stored, &first)) << "the first address is no change";
    // Stores the first address only after the check above, which needed a record that was still
    // empty.
    CMediaSession::ConverNetAddrToCMediaTransAddr(&first, stored);
    struct Row {
        const char* text;
        uint16_t rtp, rtcp;
        uint32_t type, change;
    } rows[] = {
        {"10.0.0.1", 5000, 5001, MEDIA_NET_ADDR_IPV4, 0},
        {"10.0.0.1", 5000, 6001, MEDIA_NET_ADDR_IPV4, 0},
        {"10.0.0.1", 5002, 5001, MEDIA_NET_ADDR_IPV4, 1},
        {"10.0.0.2", 5000, 5001, MEDIA_NET_ADDR_IPV4, 1},
        {"10.0.0.2", 5000, 5001, 9, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + ":" + std::to_string(row.rtp) + "/" + std::to_string(row.rtcp));
        _MEDIA_NET_ADDR_S addr = NetAddr(row.type, row.text, row.rtp, row.rtcp);
        EXPECT_EQ(row.change, CMediaSession::IsIpAddrChange(&stored, &addr));
    }
    // Without a stored record there is nothing to compare, and the answer is 0.
    EXPECT_EQ(0u, CMediaSession::IsIpAddrChange(nullptr, &first));
}

TEST_F(MediaChannelAddress, ConversionsBoundTheText) {
    CMediaTransAddr stored;
    // A preset that differs from the scope id of 9, so it is visible whether a conversion writes
    // this word. IPv4 leaves the 4, IPv6 replaces it with 9.
    stored.uiIpv6Word = 4;
    _MEDIA_NET_ADDR_S v4 = NetAddr(MEDIA_NET_ADDR_IPV4, "10.0.0.1", 5000, 5001);
    v4.ulScopeId = 9;
    CMediaSession::ConverNetAddrToCMediaTransAddr(&v4, stored);
    EXPECT_EQ("10.0.0.1", stored.strAddr);
    EXPECT_EQ(4u, stored.uiIpv6Word) << "IPv4 leaves the scope word";
    EXPECT_EQ(5001, stored.usRtcpPort);
    _MEDIA_NET_ADDR_S v6{};
    v6.enAddrType = MEDIA_NET_ADDR_IPV6;
    // Fills the whole array, so a conversion that looks for a terminator would run past its end.
    // It has to stop at the array size, which gives exactly 40 characters.
    memset(v6.unAddrIP.addrIpV6, 'a', sizeof(v6.unAddrIP.addrIpV6)); // no terminator
    v6.ulScopeId = 9;
    CMediaSession::ConverNetAddrToCMediaTransAddr(&v6, stored);
    EXPECT_EQ(std::string(40, 'a'), stored.strAddr);
    EXPECT_EQ(9u, stored.uiIpv6Word);
    _MEDIA_NET_ADDR_S bad = NetAddr(5, "x", 1);
    CMediaSession::ConverNetAddrToCMediaTransAddr(&bad, stored);
    // An unsupported type changes nothing: the record still holds the IPv6 type from the
    // conversion before it.
    EXPECT_EQ(MEDIA_NET_ADDR_IPV6, stored.uiAddrType);
    EXPECT_TRUE(HostLog::Get().Has("err>ip type not support, ipType: 5"));

    _MEDIA_NET_ADDR_S out{};
    // Preset to show that the way back leaves this field alone.
    out.usRtcpPort = 77;
    CMediaSession::ConverCMediaTransAddrToNetAddr(stored, &out);
    // The stored text has 40 characters and the target has room for 40 bytes, so one character
    // gives way to the terminator and 39 remain.
    EXPECT_EQ(39u, strlen(out.unAddrIP.addrIpV6)) << "IPv6 text cut to 40 bytes with its terminator";
    EXPECT_EQ(77, out.usRtcpPort) << "the RTCP port is not written";
    stored.uiAddrType = MEDIA_NET_ADDR_IPV4;
    // 18 characters, three more than fit beside the terminator in 16 bytes. The cut falls exactly
    // behind the address, which makes the result easy to check.
    stored.strAddr = "123.123.123.123:99";
    CMediaSession::ConverCMediaTransAddrToNetAddr(stored, &out);
    EXPECT_STREQ("123.123.123.123", out.unAddrIP.addrIpV4) << "IPv4 text cut to 16 bytes";
    stored.uiAddrType = 3;
    CMediaSession::ConverCMediaTransAddrToNetAddr(stored, &out);
    EXPECT_TRUE(HostLog::Get().Has("ip type not support, ipType: 3"));
    // Type 3 is refused before anything is written, so the output keeps the type of the previous
    // conversion.
    EXPECT_EQ(MEDIA_NET_ADDR_IPV4, out.enAddrType);
}

// Storing and marking go together. The first address for a stream is stored without a mark, and
// only a later, different one sets it.
TEST_F(MediaChannelAddress, RemoteAddressIsStoredAndMarkedOnChange) {
    CMediaSession session;
    _MEDIA_NET_ADDR_S addr = NetAddr(MEDIA_NET_ADDR_IPV4, "10.0.0.1", 5000, 5001);
    // The rows point into the session's own records, so each check reads the current value after
    // the call.
    struct Row {
        uint32_t type;
        const CMediaTransAddr* stored;
        const uint32_t* mark;
    } rows[] = {
        {MEDIA_TYPE_AUDIO, &session.GetAudioParamsPtr()->stTrans.stRemote, &session.GetAudioParamsPtr()->ulChangeFlags},
        {MEDIA_TYPE_VIDEO, &session.GetVideoParamsPtr()->stTrans.stRemote, &session.GetVideoParamsPtr()->uiAddrChange},
        {MEDIA_TYPE_SECOND_VIDEO, &session.GetDataParamsPtr()->stTrans.stRemote,
         &session.GetDataParamsPtr()->uiAddrChange},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // All rows share one address record and the previous row left port 5002 in it, so it is
        // set back to make this a first address again.
        addr.usRtpPort = 5000;
        EXPECT_EQ(0, session.SetRemoteAddr(row.type, &addr));
        EXPECT_EQ("10.0.0.1", row.stored->strAddr);
        EXPECT_EQ(0u, *row.mark);
        addr.usRtpPort = 5002;
        EXPECT_EQ(0, session.SetRemoteAddr(row.type, &addr));
        // Moving from port 5000 to 5002 is enough to set the mark. The new port is stored by the
        // same call.
        EXPECT_EQ(1u, *row.mark);
        EXPECT_EQ(5002, row.stored->usRtpPort);
    }
    HostLog::Get().Clear();
    _MEDIA_NET_ADDR_S other = NetAddr(MEDIA_NET_ADDR_IPV4, "10.9.9.9", 1);
    // The result is 0 although nothing is stored, so a caller cannot take 0 as proof that the
    // address was accepted. The log line and the empty ICP address show what really happened.
    EXPECT_EQ(0, session.SetRemoteAddr(MEDIA_TYPE_ICP_AUDIO, &other));
    EXPECT_TRUE(HostLog::Get().Has("enMediaType not support, enMediaType : 4"));
    EXPECT_TRUE(session.GetAudioParamsPtr()->stTrans.stIcpClient.strAddr.empty());
    _MEDIA_NET_ADDR_S empty = NetAddr(MEDIA_NET_ADDR_IPV4, "", 1);
    // An address without text fails the check up front, and the earlier address of the stream
    // survives.
    EXPECT_EQ(-1, session.SetRemoteAddr(MEDIA_TYPE_AUDIO, &empty));
    EXPECT_TRUE(HostLog::Get().Has("CheckIpAddrParam fail !"));
    EXPECT_EQ("10.0.0.1", session.GetAudioParamsPtr()->stTrans.stRemote.strAddr);
}

using MediaChannelAddressEngine = MediaSessionRecordTunnel;

// The first query for a stream reserves ports through MMAPreOpen and fills the caller's record
// with address and ports. Later queries answer from what is stored and reserve nothing more.
TEST_F(MediaChannelAddressEngine, LocalAddressPreOpensOnceAndAnswersTheFirstAddress) {
    CMediaSession session;
    session.callId = 7;
    session.callProtocol = 1;
    // The range packs two ports into one word, the upper limit 10100 in the high half and the
    // first port 10000 in the low half. The first port is the one handed out, with RTCP on the
    // port after it.
    session.GetAudioParamsPtr()->stTrans.stLocal.uiPortRange = (10100u << 16) | 10000;
    _MEDIA_NET_ADDR_S query = NetAddr(MEDIA_NET_ADDR_IPV4, "192.168.1.5", 0);
    ASSERT_EQ(0, session.GetLocalAddr(MEDIA_TYPE_AUDIO, &query));
    EXPECT_EQ(1u, engine->CallsOf("MMAPreOpen").size());
    EXPECT_EQ(10000, query.usRtpPort);
    EXPECT_EQ(10001, query.usRtcpPort);
    EXPECT_STREQ("192.168.1.5", query.unAddrIP.addrIpV4);
    // The call id 7 and the protocol 1 are kept with the reservation.
    EXPECT_EQ(7u, session.GetAudioParamsPtr()->ulPreOpenSession1);
    EXPECT_EQ(1u, session.GetAudioParamsPtr()->ulPreOpenSession2);

    // Asks with a different address on purpose. The caller's text is overwritten with the first
    // one, because the ports were reserved for that address.
    _MEDIA_NET_ADDR_S again = NetAddr(MEDIA_NET_ADDR_IPV4, "10.1.1.1", 0);
    ASSERT_EQ(0, session.GetLocalAddr(MEDIA_TYPE_AUDIO, &again));
    EXPECT_EQ(1u, engine->CallsOf("MMAPreOpen").size()) << "pre-opened once";
    EXPECT_STREQ("192.168.1.5", again.unAddrIP.addrIpV4);
    EXPECT_EQ(10000, again.usRtpPort);

    struct Bad {
        uint32_t type;
        const char* text;
        const char* log;
    } bad[] = {
        {MEDIA_TYPE_AUDIO, "", "ipAddr empty, addrtype: 2"},
        {3, "10.1.1.1", "enMediaType not support, enMediaType : 3"},
        {MEDIA_TYPE_ICP_AUDIO, "10.1.1.1", "main audio channel had closed!"},
    };
    for (const Bad& row : bad) {
        SCOPED_TRACE(row.log);
        _MEDIA_NET_ADDR_S addr = NetAddr(MEDIA_NET_ADDR_IPV4, row.text, 0);
        EXPECT_EQ(-1, session.GetLocalAddr(row.type, &addr));
        EXPECT_TRUE(HostLog::Get().Has(row.log));
    }
    // The refused ICP query must not have turned the ICP switch on.
    EXPECT_EQ(0u, session.GetAudioParamsPtr()->stTrans.ulIcpSwitch);

    // The ICP path once the audio stream is open: its ports come from the configuration.
    m_service->GetConfigPtr()->icpAudioPorts = {12000, 12010};
    // Marked open by hand, as the ICP path only looks at this flag.
    session.GetAudioParamsPtr()->ulAudioOpened = 1;
    _MEDIA_NET_ADDR_S icp = NetAddr(MEDIA_NET_ADDR_IPV4, "192.168.1.5", 0);
    ASSERT_EQ(0, session.GetLocalAddr(MEDIA_TYPE_ICP_AUDIO, &icp));
    EXPECT_EQ(1u, session.GetAudioParamsPtr()->stTrans.ulIcpSwitch);
    EXPECT_EQ(12000, icp.usRtpPort);
    // One reservation for the audio stream and one for ICP. The refused queries in between have
    // added none.
    EXPECT_EQ(2u, engine->CallsOf("MMAPreOpen").size());

    // A failed pre-open leaves RTP port 0 so the next query tries again.
    CMediaSession failing;
    // Only the low half is set, so the range holds a first port and no upper limit.
    failing.GetAudioParamsPtr()->stTrans.stLocal.uiPortRange = 10000;
    // Any later MMAPreOpen on this engine now fails, which is why this case comes last.
    engine->SetResult("MMAPreOpen", 5);
    _MEDIA_NET_ADDR_S fail = NetAddr(MEDIA_NET_ADDR_IPV4, "192.168.1.5", 0);
    EXPECT_EQ(-1, failing.GetLocalAddr(MEDIA_TYPE_AUDIO, &fail));
    EXPECT_TRUE(HostLog::Get().Has("Preopen audio failed"));
    // A port other than 0 would make the next query believe that the reservation had worked.
    EXPECT_EQ(0, failing.GetAudioParamsPtr()->stTrans.stLocal.usRtpPort);
}

// Storing a remote address and pushing it to the engine are separate steps. Storing works without
// a handle, pushing does not.
TEST_F(MediaChannelAddressEngine, RemoteAddressPushNeedsHandleAndLogsMasked) {
    CMediaSession session;
    EXPECT_EQ(-1, session.SetAudioRemoteAddr());
    EXPECT_TRUE(HostLog::Get().Has("params is null,"));
    _MEDIA_NET_ADDR_S addr = NetAddr(MEDIA_NET_ADDR_IPV4, "10.20.30.40", 5000, 5001);
    session.SetRemoteAddr(MEDIA_TYPE_AUDIO, &addr);
    // A made-up handle; it is enough for the push, since the fake engine takes the call.
    session.SetAudioHandle(reinterpret_cast<void*>(0x10));
    EXPECT_EQ(0, session.SetAudioRemoteAddr());
    EXPECT_EQ(-1, session.SetDataRemoteAddr()) << "no data handle";
    // The search covers the whole log, so it holds for the storing call as well as for the push.
    EXPECT_FALSE(HostLog::Get().Has("10.20.30.40")) << "remote addresses are masked in the log";
}

// ---- Channel crypto information ----

_MEDIA_CRYPTO_PARAMS Srtp(uint32_t suite, uint8_t keyByte, uint32_t keyLen, uint32_t a = 0, uint32_t b = 0) {
    _MEDIA_CRYPTO_PARAMS crypto{};
    crypto.enCryptoType = MEDIA_CRYPTO_SRTP;
    crypto.unCrypto.stSrtp.enCryptoSuiteType = suite;
    // Fills all 64 key bytes whatever the key length is. Bytes beyond the length are therefore
    // nonzero in the source, and the tests can see whether a copy took them along.
    memset(crypto.unCrypto.stSrtp.aucSrtpKey, keyByte, sizeof(crypto.unCrypto.stSrtp.aucSrtpKey));
    crypto.unCrypto.stSrtp.ulSrtpKeyLen = keyLen;
    crypto.unCrypto.stSrtp.ulSrtpParamA = a;
    crypto.unCrypto.stSrtp.ulSrtpParamB = b;
    return crypto;
}

using MediaChannelCryptoStore = MediaSessionRecord;

TEST_F(MediaChannelCryptoStore, SrtpKeysAreStoredPerDirectionWithChangeMarks) {
    CMediaSession session;
    // A reference into the live record, so each check below sees the result of the latest call.
    CMediaSrtpInfo& info = session.GetDataParamsPtr()->stTrans.stSrtp;
    _MEDIA_CRYPTO_PARAMS send = Srtp(1, 0xA1, 30, 5, 6);
    EXPECT_EQ(0, session.SetCryptoInfo(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX, 3, &send));
    // Setting keys also sets the transfer option from the direction. The receive call further down
    // replaces the 1 by 2 and does not add to it.
    EXPECT_EQ(1u, session.GetDataTransOption());
    EXPECT_EQ(1u, session.GetDataParamsPtr()->stTrans.bSrtp);
    EXPECT_EQ(1u, info.ulCryptoSuite);
    EXPECT_EQ(1u, info.stLocal.ulChanged) << "a new suite is a change";
    EXPECT_EQ(30u, info.stLocal.ulKeyLen);
    // The key length is 30, yet byte 63 is filled: the send half takes the full block. The receive
    // half below behaves differently and keeps only 16 of its bytes.
    EXPECT_EQ(0xA1, info.stLocal.aucKey[63]) << "the send copy takes all 64 bytes";
    EXPECT_EQ(5u, info.stLocal.aulWords[0]);
    // Send keys leave the receive half untouched.
    EXPECT_EQ(0u, info.stRemote.ulChanged);

    _MEDIA_CRYPTO_PARAMS recv = Srtp(1, 0xB2, 16, 7, 8);
    EXPECT_EQ(0, session.SetCryptoInfo(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_RX, 3, &recv));
    EXPECT_EQ(2u, session.GetDataTransOption());
    EXPECT_EQ(1u, info.stRemote.ulChanged);
    EXPECT_EQ(0xB2, info.stRemote.aucKey[15]);
    EXPECT_EQ(0, info.stRemote.aucKey[16]) << "only the key's own bytes are kept";

    // The same keys again: unchanged while not applied, cleared once applied.
    session.SetCryptoInfo(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_RX, 3, &recv);
    // The keys are the same, but the first ones have not been applied yet, so the mark has to
    // stay. Clearing it here would mean they never reach the engine.
    EXPECT_EQ(1u, info.stRemote.ulChanged);
    // Set by hand to act as if the keys had been applied. Equal keys then clear the mark.
    session.GetDataParamsPtr()->bSrtpCryptoEnabled = 1;
    session.SetSecondVideoCryptoInfo(MEDIA_DIR_RX, 3, &recv);
    EXPECT_EQ(0u, info.stRemote.ulChanged);
    EXPECT_EQ(0u, session.GetDataParamsPtr()->bSrtpCryptoEnabled) << "new keys wait for the next SRTP setup";

    // A longer key replaced by a shorter one leaves no old bytes behind.
    _MEDIA_CRYPTO_PARAMS shorter = Srtp(1, 0xC3, 4);
    // The source holds 0xC3 in all 64 bytes and the old key was 16 bytes long. Byte 4 reads zero
    // only if the copy stops at the new length and the rest is cleared.
    session.SetSecondVideoCryptoInfo(MEDIA_DIR_RX, 3, &shorter);
    EXPECT_EQ(0xC3, info.stRemote.aucKey[3]);
    EXPECT_EQ(0, info.stRemote.aucKey[4]);
    // An over-long key length is bounded to 64.
    _MEDIA_CRYPTO_PARAMS longKey = Srtp(1, 0xD4, 500);
    session.SetSecondVideoCryptoInfo(MEDIA_DIR_RX, 3, &longKey);
    // 500 is cut to the size of the key array, so later readers of this length stay inside it.
    EXPECT_EQ(64u, info.stRemote.ulKeyLen);
    EXPECT_FALSE(HostLog::Get().Has("\xD4")) << "keys are never logged";
}

// The record is filled for the receive half only. A send check against the empty half finds a
// change, and a check for both directions compares the receive half alone and finds none.
TEST_F(MediaChannelCryptoStore, ChangeTestByDirection) {
    CMediaSrtpInfo info;
    info.ulCryptoSuite = 1;
    _MEDIA_CRYPTO_PARAMS stored = Srtp(1, 0x11, 20, 1, 2);
    memcpy(info.stRemote.aucKey, stored.unCrypto.stSrtp.aucSrtpKey, 64);
    info.stRemote.ulKeyLen = 20;
    info.stRemote.aulWords[0] = 1;
    info.stRemote.aulWords[1] = 2;
    struct Row {
        // The middle rows change one part each: suite, key, second word or length. Any one of them
        // must count as a change, even a length of 21 instead of 20 with equal key bytes.
        const char* name;
        _MEDIA_CRYPTO_PARAMS crypto;
        uint32_t direction, changed;
    } rows[] = {
        {"same receive", stored, MEDIA_DIR_RX, 0},
        {"other suite", Srtp(2, 0x11, 20, 1, 2), MEDIA_DIR_RX, 1},
        {"other key", Srtp(1, 0x12, 20, 1, 2), MEDIA_DIR_RX, 1},
        {"other word B", Srtp(1, 0x11, 20, 1, 3), MEDIA_DIR_RX, 1},
        {"other length", Srtp(1, 0x11, 21, 1, 2), MEDIA_DIR_RX, 1},
        {"send half differs", stored, MEDIA_DIR_TX, 1},
        {"both: remote half equal", stored, MEDIA_DIR_TXRX, 0},
        {"unknown direction", stored, 5, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.changed, CMediaSession::IsSrtpCryptoInfoChange(&row.crypto, row.direction, info));
    }
    // The flag has to be updated as soon as either argument is set, and only two zeros leave it
    // alone.
    EXPECT_EQ(1u, CMediaSession::IsNeedToUpdCryptoFlag(0, 1));
    EXPECT_EQ(1u, CMediaSession::IsNeedToUpdCryptoFlag(1, 0));
    EXPECT_EQ(0u, CMediaSession::IsNeedToUpdCryptoFlag(0, 0));
}

// Counts the SECS setups the session asks for.
class SecsCountingSession : public CMediaSession {
public:
    // Counts the request and does not call the base class, so these tests need no engine.
    uint32_t setAudioSecsParams() override {
        ++audio;
        return 0;
    }
    uint32_t SetVideoSecsParams(uint32_t second) override {
        // One hook serves both video streams: a nonzero argument means the data stream, zero the
        // main video.
        ++(second != 0 ? data : video);
        return 0;
    }
    int audio = 0, video = 0, data = 0;
};

// SECS parameters are stored in every case, but the setup runs at once only for a stream that is
// already open. Otherwise it is left to the open.
TEST_F(MediaChannelCryptoStore, SecsIsStoredAndAppliedOnOpenStreams) {
    SecsCountingSession session;
    _MEDIA_CRYPTO_PARAMS secs{};
    secs.enCryptoType = MEDIA_CRYPTO_SECS;
    secs.unCrypto.stSecs.ulSecsParamA = 4;
    memset(secs.unCrypto.stSecs.aucSecsKeyA, 0x5A, 64);
    // Longer than the 64-byte key block, so the stored length must come out as 64.
    secs.unCrypto.stSecs.ulSecsKeyLenA = 80;
    secs.unCrypto.stSecs.ulSecsKeyLenB = 8;
    secs.unCrypto.stSecs.ucSecsParamE = 9;
    // Both directions are given, so the same parameters are expected in the local and the remote
    // half.
    EXPECT_EQ(0, session.SetCryptoInfo(MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX, 0x21, &secs));
    const CMediaSecsInfo& audio = session.GetAudioParamsPtr()->stTrans.stSecs;
    EXPECT_EQ(1u, session.GetAudioParamsPtr()->stTrans.ulSecs);
    EXPECT_EQ(0x30003u, session.GetAudioTransOption());
    EXPECT_EQ(4u, audio.stRemote.ulSecsParamA);
    EXPECT_EQ(4u, audio.stLocal.ulSecsParamA);
    EXPECT_EQ(64u, audio.stLocal.ulSecsKeyLenA) << "key blocks bounded to 64";
    EXPECT_EQ(9, audio.stLocal.ucSecsParamE);
    EXPECT_EQ(0x21, audio.ucRemoteValue);
    EXPECT_EQ(0, session.audio) << "not open: only stored";
    // Marked open by hand; the next call for audio must then run the setup exactly once.
    session.GetAudioParamsPtr()->ulAudioOpened = 1;
    session.SetCryptoInfo(MEDIA_TYPE_AUDIO, MEDIA_DIR_RX, 0x21, &secs);
    EXPECT_EQ(1, session.audio);

    session.SetCryptoInfo(MEDIA_TYPE_VIDEO, MEDIA_DIR_TX, 0, &secs);
    // Neither side of the main video is open, so the keys are only stored.
    EXPECT_EQ(0, session.video);
    // One open side is enough to run the setup.
    session.GetDataParamsPtr()->bDecoderOpen = 1;
    session.SetCryptoInfo(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_RX, 0, &secs);
    EXPECT_EQ(1, session.data);
    EXPECT_EQ(4u, session.GetDataParamsPtr()->stTrans.stSecs.stRemote.ulSecsParamA);
    // The call was for receiving only, so the local half of the data stream stays empty.
    EXPECT_EQ(0u, session.GetDataParamsPtr()->stTrans.stSecs.stLocal.ulSecsParamA);
}

// Unsupported input is logged and skipped, yet the answer is still 0. The result therefore does
// not tell a caller whether anything was stored.
TEST_F(MediaChannelCryptoStore, UnknownTypesStoreNothing) {
    CMediaSession session;
    _MEDIA_CRYPTO_PARAMS crypto = Srtp(1, 0x11, 20);
    crypto.enCryptoType = 7;
    EXPECT_EQ(0, session.SetCryptoInfo(MEDIA_TYPE_VIDEO, MEDIA_DIR_TX, 0, &crypto));
    EXPECT_TRUE(HostLog::Get().Has("unsupported crypto type !!!"));
    // The order inside the call shows here: the option is already 1 when the crypto type is
    // refused, and it is not taken back.
    EXPECT_EQ(1u, session.GetVideoTransOption()) << "the transfer option is set first";
    EXPECT_EQ(0u, session.GetVideoParamsPtr()->stTrans.bSrtp);
    EXPECT_EQ(0u, session.GetVideoParamsPtr()->stTrans.stSrtp.ulCryptoSuite);
    // The crypto type is valid again, so the refusal that follows can only come from media type 3.
    crypto.enCryptoType = MEDIA_CRYPTO_SRTP;
    EXPECT_EQ(0, session.SetCryptoInfo(3, MEDIA_DIR_TX, 0, &crypto));
    EXPECT_TRUE(HostLog::Get().Has("enMediaType not support, enMediaType : 3"));
    // A null record is accepted without an error as well.
    EXPECT_EQ(0, session.SetCryptoInfo(MEDIA_TYPE_AUDIO, MEDIA_DIR_TX, 0, nullptr));
}

} // namespace
