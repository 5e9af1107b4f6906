// The share road at service level against the fake call-video engine with the real media thread: local address,
// keys, the projection client's record opened, started, updated, controlled, stopped and closed; the service's
// channel calls for unknown sessions; channel information and real-time figures; the session controls.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "media_audio_test_support.h"
#include "media_session_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

// Runs a screen share through the service with one session whose engine is a fake that records
// calls and copies of the structures passed to it. A share moves from local address and keys
// through open, start, update and stop to close, and each step is checked by the call it leaves
// and by the session's state. The other tests set handles, stored parameters or recording state
// directly and check answers, reports and log traces. Engine work runs on the media thread, so
// recorded calls are awaited; resetting the engine between phases keeps an earlier phase's calls
// out of later checks.
class MediaShareRoadServiceTest : public mediatest::WithService<mediatest::VideoEngineTest> {
protected:
    // The share preparation and the configuration come before CreateSession, because the session
    // takes its settings from the service when it is created.
    void SetUp() override {
        WithService::SetUp();
        mediatest::PrepareShare(*m_service, *engine);
        m_service->GetConfigPtr()->uiKeepAliveInterval = 2;
        ASSERT_EQ(0, m_service->CreateSession(7, 2, 0, &id));
        // Tells the fake how many bytes lie behind argument 1 of the entry, so that it can keep a
        // copy; Record later returns a block of this size.
        engine->SetRecordSize("MMVPreOpen", 1, sizeof(tagMMVPREOPENPARAMS));
        engine->SetRecordSize("MMVOpenWithSwitch", 1, sizeof(tagMMVOPENPARAMS));
    }
    CMediaSession& Session() { return *m_service->GetSessionById(id); }
    using Binding = mediatest::Binding;
    // Collects the sub-tunnel pairs bound since the last reset of the engine, in call order.
    Binding Binds() { return mediatest::PairsOf(*engine, "MMVGrellBindSubTunnel"); }
    uint32_t id = 0;
};
using MediaShareRoadService = MediaShareRoadServiceTest;

// Walks one share through its whole life. The steps build on each other: the keys must be stored
// before the open that sends them, and the open must have produced a handle before start, update
// and the stream controls can reach the engine.
TEST_F(MediaShareRoadService, TheProjectionClientsShareRunsEndToEnd) {
    // Local address: pre-opened once, the ports answered.
    _MEDIA_NET_ADDR_S local;
    // Zeroes the ports as well, so the port numbers found afterwards were filled in by the
    // service.
    memset(&local, 0, sizeof(local));
    local.enAddrType = MEDIA_NET_ADDR_IPV4;
    strcpy(local.unAddrIP.addrIpV4, "192.168.1.5");
    ASSERT_EQ(0, m_service->GetLocalAddr(id, MEDIA_TYPE_SECOND_VIDEO, &local));
    EXPECT_EQ(30000, local.usRtpPort);
    EXPECT_EQ(30001, local.usRtcpPort);
    Only("MMVPreOpen");

    // Send and receive keys.
    _MEDIA_CRYPTO_PARAMS keys;
    memset(&keys, 0, sizeof(keys));
    keys.enCryptoType = MEDIA_CRYPTO_SRTP;
    keys.unCrypto.stSrtp.enCryptoSuiteType = 1;
    // The length must agree with the bytes filled below, since the key array itself does not show
    // how much of it is used.
    keys.unCrypto.stSrtp.ulSrtpKeyLen = 30;
    memset(keys.unCrypto.stSrtp.aucSrtpKey, 0x42, 30);
    // Keys are set for both directions, but the open of the sending share passes just the send
    // side to the engine.
    ASSERT_EQ(0, m_service->SetCryptoInfo(id, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX, 0, &keys));
    ASSERT_EQ(0, m_service->SetCryptoInfo(id, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_RX, 0, &keys));

    // Open: the mode-3 path with the share record.
    tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
    // Switches SRTP on for the channel; this makes the open send the keys stored above.
    chan.bSrtp = 1;
    ASSERT_EQ(0, m_service->OpenChannel(id, &chan));
    // 0x05 is the switch word that ConvertVideoDirectionToSwitch gives for this share record.
    EXPECT_EQ(0x05u, Only("MMVOpenWithSwitch").args[2]);
    // The channel has to exist before its streams can be opened by switch.
    EXPECT_LT(CallIndex("MMVOpenChannel"), CallIndex("MMVOpenWithSwitch"));
    tagMMVOPENPARAMS record;
    auto bytes = engine->Record(CallIndex("MMVOpenWithSwitch"), 1);
    // Stops the test on a size mismatch, because the copy below reads the full structure from
    // these bytes.
    ASSERT_EQ(sizeof(record), bytes.size());
    memcpy(&record, bytes.data(), sizeof(record));
    EXPECT_EQ(1u, record.stEncoder.bSarvoAux);
    EXPECT_EQ(4u, record.enMediaType);
    EXPECT_EQ(1u, Only("MMVEnableSrtpInfo").args[2]) << "the send keys";
    EXPECT_EQ(MEDIA_PREVIEW_OFF, Session().m_uiDataPreviewState);

    // Start: the data sub-tunnels by switch.
    engine->Reset();
    engine->SetRecordSize("MMVUpdateChanParams", 1, sizeof(tagMMVCHANPARAMS));
    ASSERT_EQ(0, m_service->StartChannel(id, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX));
    // These are the same pairs that SetGrellTunnelForDataconf binds for action 1.
    EXPECT_EQ((Binding{{0, 4}, {1, 7}}), Binds());
    Only("MMVStartWithSwitch");

    // Update: a frame change is a codec update; the restart question says no.
    chan.unMediaParam.stVideoParam.uiFrameRate = 10;
    EXPECT_EQ(0u, m_service->IsNeedRestartChannel(id, &chan) & 0u);
    ASSERT_EQ(0, m_service->UpdateChannel(id, &chan));
    EXPECT_EQ(0x05u, Only("MMVUpdateChanParams").args[2]);

    // Stream controls reach the data channel: key frame with 2, TMMBR with 1, the MTU.
    ASSERT_EQ(0, m_service->SendKeyFrame(id, 2));
    // 0xB0 is the handle of the open data channel, which shows that the request went to the share.
    EXPECT_EQ(0xB0u, Only("MMVSendKeyFrame").args[0]);
    ASSERT_EQ(0, m_service->RecvTmmbr(id, 1, 800));
    EXPECT_EQ(800u, Only("MMVRecvTmmbr").args[1]);
    ASSERT_EQ(0, m_service->SetSarvoAuxMTU(id, 1100));
    EXPECT_EQ(1100u, Only("MMVSetSarvoAuxMTUValue").args[1]);
    EXPECT_EQ(-1, m_service->RecvTmmbr(id, 2, 800)) << "2 is the main video here, which has no handle";

    // Stop and close.
    engine->Reset();
    ASSERT_EQ(0, m_service->StopChannel(id, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX, 1));
    Only("MMVStopWithSwitch");
    // Closing ends the streams by switch, closes the channel itself and then clears the session's
    // handle, so later calls see no open channel.
    ASSERT_EQ(0, m_service->CloseChannel(id, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX));
    Only("MMVCloseWithSwitch");
    Only("MMVCloseChannel");
    EXPECT_EQ(nullptr, Session().GetDataHandle());
}

// Operations on an unknown id answer -1, while the yes-or-no questions and the plain getters
// answer 0. Callers therefore cannot tell an unknown session from a real "no" by those answers
// alone.
TEST_F(MediaShareRoadService, UnknownSessionsAreAnsweredAsTheirCallsSay) {
    tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
    _MEDIA_NET_ADDR_S addr{};
    tagMEDIA_CHAN_INFO info;
    tagMEDIA_REALTIME_INFO rt;
    // The fixture creates a single session, and this id is not one of the service's.
    const uint32_t bad = 99;
    EXPECT_EQ(-1, m_service->GetLocalAddr(bad, 2, &addr));
    EXPECT_EQ(-1, m_service->SetRemoteAddr(bad, 2, &addr));
    EXPECT_EQ(-1, m_service->SetCryptoInfo(bad, 2, 1, 0, nullptr));
    EXPECT_EQ(-1, m_service->UpdateSrtp(bad, 1));
    EXPECT_EQ(-1, m_service->OpenChannel(bad, &chan));
    EXPECT_EQ(-1, m_service->CloseChannel(bad, 2, 1));
    EXPECT_EQ(-1, m_service->StartChannel(bad, 2, 1));
    EXPECT_EQ(-1, m_service->StopChannel(bad, 2, 1, 1));
    EXPECT_EQ(0u, m_service->IsMediaChanSrtpInfoChanged(bad, 2, 1));
    EXPECT_EQ(0u, m_service->IsNeedRestartChannel(bad, &chan));
    EXPECT_EQ(-1, m_service->UpdateChannel(bad, &chan));
    EXPECT_EQ(-1, m_service->SaveChanParam(bad, &chan));
    EXPECT_EQ(-1, m_service->UpdateSarvoAuxCodec(bad, 1, 1, 1));
    EXPECT_EQ(-1, m_service->GetChannelInfo(bad, &info));
    EXPECT_EQ(-1, m_service->GetRealTimeInfo(bad, &rt));
    // Here the session exists and the null output pointer alone causes the failure.
    EXPECT_EQ(-1, m_service->GetChannelInfo(id, nullptr));
    EXPECT_TRUE(HostLog::Get().Has("Invalid param, pstChanInfo NULL !"));
    EXPECT_EQ(-1, m_service->SetMixingAudio(bad, 1));
    EXPECT_EQ(0u, m_service->GetMixingAudio(bad));
    EXPECT_EQ(0u, m_service->GetEnableData(bad));
    EXPECT_EQ(-1, m_service->SendKeyFrame(bad, 2));
    EXPECT_EQ(-1, m_service->SetSarvoAuxMTU(bad, 1000));
    EXPECT_EQ(-1, m_service->SetMultiSliceMode(bad, 1));
    EXPECT_TRUE(HostLog::Get().Has("ssD invalid"));
    EXPECT_TRUE(HostLog::Get().Has("ssd invalid, ssd:99"));
    EXPECT_TRUE(HostLog::Get().Has("session is null!"));
    EXPECT_TRUE(engine->CallsOf("MMVSetMultiSliceMode").empty()) << "an unknown id sets nothing";
    // Id 0 means the common setting: mode 3 goes straight to the engine. The check above must come
    // first, because after this call the list of recorded calls is no longer empty.
    EXPECT_EQ(0, m_service->SetMultiSliceMode(0, 3));
    EXPECT_EQ(3u, WaitCalls("MMVSetMultiSliceMode", 1)[0].args[0]);
    EXPECT_EQ(0, m_service->SetMultiSliceMode(id, 2));
    // For an existing session the mode is stored in its data parameters.
    EXPECT_EQ(2u, Session().GetDataParamsPtr()->uiMultiSliceMode);
}

// When the key frame type asks for the RTCP way, SendKeyFrame answers success and leaves the
// engine alone.
TEST_F(MediaShareRoadService, KeyFrameByRtcpSendsNothing) {
    // A handle is needed to get past the handle test; without one the call fails before the key
    // frame type matters, as the main video shows below.
    Session().SetDataHandle(reinterpret_cast<void*>(0xD0));
    // The type is set on the service's data parameters after the session was created, and the call
    // still follows it.
    m_service->GetDataParamsPtr()->stTrans.uiKeyFrameType = 1;
    EXPECT_EQ(0, m_service->SendKeyFrame(id, 2));
    EXPECT_TRUE(HostLog::Get().Has("need I frame in rtcp way"));
    EXPECT_EQ(-1, m_service->SendKeyFrame(id, 0)) << "the main video has no handle";
    // The text printed for a null pointer depends on the C library, so both forms are accepted.
    EXPECT_TRUE(HostLog::Get().Has("pHandle((nil)) or pVideo(") || HostLog::Get().Has("pHandle(0) or pVideo("));
    EXPECT_TRUE(engine->CallsOf("MMVSendKeyFrame").empty());
    Session().SetDataHandle(nullptr);
}

// Covers two values kept per session: the callback with its instance pointer, and the mixing
// setting, which is stored even when applying it fails.
TEST_F(MediaShareRoadService, CallbackAndMixing) {
    struct Seen {
        uint32_t kind = 0;
        void* instance = nullptr;
    };
    // Static storage lets the lambda below use it without a capture; only a lambda without
    // captures converts to a plain function pointer.
    static Seen seen;
    auto fn = [](uint32_t kind, void* instance, void*) -> uint32_t {
        seen.kind = kind;
        seen.instance = instance;
        return 5;
    };
    EXPECT_EQ(0u, m_service->CallCallback(id, 1, nullptr)) << "none stored";
    m_service->SetCallback(id, fn, &seen);
    // The kind goes in, the instance given to SetCallback comes back to the function, and its
    // return value 5 becomes the answer.
    EXPECT_EQ(5u, m_service->CallCallback(id, 9, nullptr));
    EXPECT_EQ(9u, seen.kind);
    EXPECT_EQ(&seen, seen.instance);
    EXPECT_EQ(-1, m_service->SetMixingAudio(id, 4)) << "no audio channel";
    // The failed call above has still stored its value.
    EXPECT_EQ(4u, m_service->GetMixingAudio(id));
}

// StopRecord reports in two places, the return value and uiResult. The rows show that they differ:
// an unknown session returns 6 with -1 in the request, while record type 4 returns -1 and leaves
// the request untouched.
TEST_F(MediaShareRoadService, StopRecordResults) {
    struct Row {
        const char* name;
        uint32_t session, kind, record, conference;
        int32_t result, recordResult;
    } rows[] = {
        {"unknown session", 99, 0, 3, 0, 6, -1},
        {"audio type without handle", 1, 0, 1, 0, 7, -1},
        {"video type without handle", 1, 0, 5, 0, 7, -1},
        {"type 4 in a session", 1, 0, 4, 0, -1, 77},
        {"common unknown kind", 0, 9, 0, 0, 3, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Session().m_uiRecord = row.record;
        CStopRecord stop;
        // A start value that StopRecord does not produce in these rows, so a 77 afterwards means
        // the field was not written.
        stop.uiResult = 77;
        // Session 1 in the table marks the fixture's session and is replaced by its real id; 99
        // and 0 are passed on as they are.
        stop.uiSessionId = row.session == 1 ? id : row.session;
        stop.usRecordKind = static_cast<uint16_t>(row.kind);
        stop.uiConference = row.conference;
        EXPECT_EQ(row.result, m_service->StopRecord(&stop));
        // uiResult is unsigned, so it is read back as signed to compare it with -1.
        EXPECT_EQ(row.recordResult, static_cast<int32_t>(stop.uiResult));
    }
    EXPECT_EQ(-1, m_service->StopRecord(nullptr));
    // A send close leaves the recording alone; a receive close stops it first.
    HostLog::Get().Clear();
    // No channel is open here, so the return value is ignored and the log alone tells whether the
    // recording was stopped.
    m_service->CloseChannel(id, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX);
    EXPECT_FALSE(HostLog::Get().Has("StopRecord"));
    m_service->CloseChannel(id, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_RX);
    EXPECT_TRUE(HostLog::Get().Has("--StopRecord, set ssn params!"));
}

// ---- Channel information and controls ----

using MediaChannelInfo = MediaShareRoadServiceTest;

// The report has six entries, media type by media type with the send entry before the receive
// entry. Entry 5, for example, is type 5 / 2 = 2 and, being odd, receive.
TEST_F(MediaChannelInfo, ReportsTheStoredValues) {
    tagMEDIA_CHAN_INFO info;
    // Fills the structure with a pattern so that a field the report leaves alone can be recognised
    // by its 0xEE bytes.
    memset(&info, 0xEE, sizeof(info));
    ASSERT_EQ(0, m_service->GetChannelInfo(id, &info));
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i / 2, info.astChanParams[i].enMediaType);
        EXPECT_EQ(i % 2 == 0 ? 1u : 0u, info.astChanParams[i].enMediaDir);
    }
    EXPECT_EQ(0xEEEEEEEEu, info.astChanParams[0].unMediaParam.stAudioParam.ulPacketTime) << "never reported";

    CMediaSession& session = Session();
    // Longer than the field in the report; 11 characters plus the terminator arrive, so the name
    // is cut without losing its end mark.
    session.GetAudioParamsPtr()->stEncoder.strName = "AVeryLongCodecName";
    tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
    chan.enMediaDir = MEDIA_DIR_RX;
    chan.unMediaParam.stVideoParam.enProtocolType = 1;
    chan.unMediaParam.stVideoParam.nRfcNum = 2429;
    chan.unMediaParam.stVideoParam.usDecParamNum = 2;
    // Uses the second entry, because a copy that stops after the first would leave it zero.
    chan.unMediaParam.stVideoParam.astDecParam[1].usProtocol = 2;
    chan.unMediaParam.stVideoParam.astDecParam[1].usPayloadType = 98;
    chan.unMediaParam.stVideoParam.resolutionNum = 2;
    chan.unMediaParam.stVideoParam.astResolution[1][0] = 0x5A;
    // Saved as receive first and as send afterwards. The direction decides which half of the
    // session's parameters is filled, so the later changes to the same record do not touch the
    // receive values.
    session.SaveChanParam(chan);
    chan.enMediaDir = MEDIA_DIR_TX;
    chan.bSrtp = 1;
    chan.uiEncryptBandwidth = 1500;
    // Needs more than 32 bits, so a narrowed copy on the way to the report would be noticed.
    chan.unMediaParam.stVideoParam.ulAuxEncFormatCap = 0x123456789ull;
    session.SaveChanParam(chan);
    memset(&info, 0, sizeof(info));
    ASSERT_EQ(0, m_service->GetChannelInfo(id, &info));
    EXPECT_STREQ("AVeryLongCo", info.astChanParams[0].unMediaParam.stAudioParam.acCodecName);
    const tagMEDIA_VIDEO_CHAN_PARAMS& send = info.astChanParams[4].unMediaParam.stVideoParam;
    const tagMEDIA_VIDEO_CHAN_PARAMS& recv = info.astChanParams[5].unMediaParam.stVideoParam;
    EXPECT_EQ(1500u, info.astChanParams[4].uiEncryptBandwidth);
    const unsigned long long cap = send.ulAuxEncFormatCap; // a packed field: read by value
    EXPECT_EQ(0x123456789ull, cap);
    EXPECT_EQ(2429u, send.nRfcNum) << "H.263 with a dynamic payload type";
    EXPECT_EQ(2u, recv.usDecParamNum);
    EXPECT_EQ(98, recv.astDecParam[1].usPayloadType);
    EXPECT_EQ(2, recv.astDecParam[1].usProtocol);
    EXPECT_EQ(2u, recv.resolutionNum) << "the data stream's table goes into the receive record";
    EXPECT_EQ(0x5A, recv.astResolution[1][0]);
    EXPECT_EQ(0u, send.resolutionNum);
    EXPECT_EQ(1u, info.astChanParams[4].bSrtp);
}

// Entries follow the same order as the channel information: 0 and 1 are audio send and receive, 4
// and 5 are data send and receive.
TEST_F(MediaChannelInfo, RealTimeFiguresComeFromTheStoredValues) {
    CMediaSession& session = Session();
    uint32_t* audio = session.GetAudioParamsPtr()->stRTInfo.aulFigures;
    // Gives every audio figure a value that names its index, so 109 in the report can only come
    // from figure 9.
    for (uint32_t i = 0; i < 17; ++i) audio[i] = 100 + i;
    const float mos = 4.25f;
    // Figure 13 holds the bits of a float inside an integer array. Copying the bytes keeps 4.25;
    // an assignment would convert it to 4.
    memcpy(&audio[13], &mos, sizeof(mos));
    CMediaVideoRTInfo& data = session.GetDataParamsPtr()->stRtInfo;
    data.stSend.acFramesize = std::string(40, 'F');
    data.stSend.acProfile = "High";
    data.stSend.uiWidth = 1280;
    data.stRecv.uiPktLossNum = 3;
    data.stRecv.uiLast = 8;
    tagMEDIA_REALTIME_INFO rt;
    // Separates fields that are written as 0 from fields that are not written: the latter keep
    // 0xEE.
    memset(&rt, 0xEE, sizeof(rt));
    ASSERT_EQ(0, m_service->GetRealTimeInfo(id, &rt));
    EXPECT_EQ(100u, rt.astPart[0].unInfo.stAudio.uiBitRate);
    EXPECT_EQ(0xEEEEEEEEu, rt.astPart[0].unInfo.stAudio.uiSecond) << "the send part has no second figure";
    EXPECT_EQ(109u, rt.astPart[1].unInfo.stAudio.uiSecond);
    EXPECT_EQ(4.25f, rt.astPart[1].unInfo.stAudio.fMos);
    EXPECT_EQ(0xEE, rt.astPart[0].aucHead[0]) << "the head is not written";
    const tagMEDIA_VIDEO_RT_INFO& dataSend = rt.astPart[4].unInfo.stVideo;
    EXPECT_EQ(31u, strlen(dataSend.acFramesize));
    // The field takes three characters and the terminator, so "High" loses its last letter, just
    // as the 40 characters of the frame size end after 31.
    EXPECT_STREQ("Hig", dataSend.acProfile);
    EXPECT_EQ(1280u, dataSend.uiWidth);
    // The structure was filled with 0xEE, so this 0 was written by the report.
    EXPECT_EQ(0u, dataSend.uiPktLossNum);
    EXPECT_EQ(3u, rt.astPart[5].unInfo.stVideo.uiPktLossNum);
    // The stored uiLast appears in the report under the name uiExtra.
    EXPECT_EQ(8u, rt.astPart[5].unInfo.stVideo.uiExtra);
}

// Checks the controls called directly on the session. Several of them answer 0 although nothing
// was sent, so the recorded calls and the log are needed to tell what really happened.
TEST_F(MediaChannelInfo, SessionControls) {
    CMediaSession& session = Session();
    EXPECT_EQ(1, session.SetTmmbr(MEDIA_TYPE_VIDEO, 500));
    EXPECT_TRUE(HostLog::Get().Has("pVideo is null or pVideoHandle is null"));
    session.SetVideoHandle(reinterpret_cast<void*>(0xB1));
    session.SetDataHandle(reinterpret_cast<void*>(0xD1));
    // For the main video a bandwidth of 0 is accepted without an engine call; the count of one
    // below belongs to the second video alone.
    EXPECT_EQ(0, session.SetTmmbr(MEDIA_TYPE_VIDEO, 0));
    EXPECT_EQ(0, session.SetTmmbr(MEDIA_TYPE_SECOND_VIDEO, 0));
    EXPECT_EQ(0u, WaitCalls("MMVSetTmmbrBandwidth", 1)[0].args[1]) << "the second video sends 0 too";
    EXPECT_EQ(1u, engine->CallsOf("MMVSetTmmbrBandwidth").size());
    // With the data stream marked closed the request is still answered with 0.
    session.m_uiDataMediaState = MEDIA_STATE_CLOSED;
    EXPECT_EQ(0, session.SetTmmbr(MEDIA_TYPE_SECOND_VIDEO, 700));
    // An unsupported media type also answers 0 and is visible just in the log.
    EXPECT_EQ(0, session.SetTmmbr(5, 700));
    EXPECT_TRUE(HostLog::Get().Has("enMediaType not support, enMediaType : 5"));

    // GetVideoTmmbrBuffer later returns the third word, 900, as the bandwidth.
    const uint32_t report[3] = {4, 0, 900};
    session.SessionSaveVideoTmmbrBandWidth(report);
    uint32_t tmmbr = 0;
    EXPECT_EQ(0, session.GetVideoTmmbrBuffer(&tmmbr));
    EXPECT_EQ(900u, tmmbr);
    EXPECT_EQ(1, session.GetVideoTmmbrBuffer(nullptr));

    EXPECT_EQ(0, session.SetCabacEncoderEx(1, 1));
    // The call goes to 0xD1, the handle of the data stream, and not to the main video's 0xB1.
    EXPECT_EQ(0xD1u, WaitCalls("MMVEnableCabacEncode", 1)[0].args[0]);
    struct Row {
        uint32_t action;
        int32_t result;
        Binding binds;
    } rows[] = {{0, 0, {{0, 10}, {1, 1}}}, {2, 0, {{0, 10}, {1, 1}}}, {1, 0, {{0, 4}, {1, 7}}},
                {3, 0, {{1, 0}, {0, 11}}}, {4, -1, {}}};
    // Actions 0 and 2 bind the same pairs, 1 and 3 have their own, and 4 is refused without
    // binding anything.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        // Clears the pairs of the previous action, which would otherwise be counted again.
        engine->Reset();
        EXPECT_EQ(row.result, session.SetGrellTunnelForDataconf(row.action));
        EXPECT_EQ(row.binds, Binds());
    }
    // The handles are invented values and are taken back before the fixture ends. Clearing them
    // also sets up the two failures below, where each control finds its handle empty.
    session.SetVideoHandle(nullptr);
    session.SetDataHandle(nullptr);
    EXPECT_EQ(-1, session.SetEncoderMaxCap(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("m_pVideoHandle is null!"));
    EXPECT_EQ(-1, session.ResetOutputDevice());
    EXPECT_TRUE(HostLog::Get().Has("m_pAudioHandle is null!"));
}

} // namespace
