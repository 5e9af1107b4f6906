// The video adapter's controls against the fake call-video engine with the real media thread: the engine arguments
// and record bytes of the posted controls, channel changes and SVC controls, and the direct controls.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "MediaVideo.h"
#include "Media_callfunc.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"
#include "testkit/fake_media_engine.h"

using mediatest::HostLog;

namespace {

// An arbitrary non-null value that the tests only compare. It has to be non-null because several
// controls refuse a null handle before they post anything.
void* const kHandle = reinterpret_cast<void*>(0x4242);

// Drives the video controls and checks what arrives at the fake engine. A posted control returns
// once its message is queued, and the media thread makes the engine call later, so a test has to
// wait for the call before it reads arguments or record bytes.
class MediaVideoControls : public mediatest::VideoEngineTest {
protected:
    // Returns the bytes the fake kept for one pointer argument, as a T. The size must have been
    // announced with SetRecordSize and the call must have arrived. On a size mismatch the test is
    // marked as failed and a zeroed record comes back, so nothing is copied past either buffer. It
    // uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    template <class T>
    T RecordArg(const std::string& name, int arg) {
        auto bytes = engine->Record(CallIndex(name), arg);
        T record;
        memset(&record, 0, sizeof(record));
        EXPECT_EQ(sizeof(T), bytes.size()) << name;
        if (bytes.size() == sizeof(T)) memcpy(&record, bytes.data(), sizeof(T));
        return record;
    }
};

TEST_F(MediaVideoControls, HandleControlsReachTheEngineWithTheirValues) {
    // One row per control: the engine entry it must reach, the call to make, and the values
    // expected after the handle. A control without values leaves both at 0 and says so in the
    // count.
    struct Case {
        const char* entry;
        std::function<int32_t(CVideo&)> run;
        uint64_t arg1;
        uint64_t arg2;
        int values; // how many values follow the handle
    } cases[] = {
        {"MMVDisableSrtpSend", [](CVideo& v) { return v.SetRtpSend(kHandle); }, 0, 0, 0},
        {"MMVDisableSrtpRecv", [](CVideo& v) { return v.SetRtpRecv(kHandle); }, 0, 0, 0},
        {"MMVRecordPause", [](CVideo& v) { return v.PauseRecord(kHandle, 1); }, 1, 0, 1},
        {"MMVSetModifyARSMaxBR", [](CVideo& v) { return v.SetModifyArsMaxBR(kHandle, 2048); }, 2048, 0, 1},
        {"MMVSetARQCaps", [](CVideo& v) { return v.SetARQCaps(kHandle, 3); }, 3, 0, 1},
        {"MMVSetHarqCap", [](CVideo& v) { return v.SetHARQCap(kHandle, 4); }, 4, 0, 1},
        {"MMVSendKeyFrame", [](CVideo& v) { return v.SendKeyFrame(kHandle); }, 0, 0, 0},
        {"MMVRecvTmmbr", [](CVideo& v) { return v.RecvTmmbr(kHandle, 5); }, 5, 0, 1},
        {"MMVSetLocalLoopInConf", [](CVideo& v) { return v.SetLocalLoopInConf(kHandle, 1); }, 1, 0, 1},
        {"MMVSetRemoteLoop", [](CVideo& v) { return v.SetRemoteLoop(kHandle, 1); }, 1, 0, 1},
        {"MMVFreezeDecoder", [](CVideo& v) { return v.FreezeDecoder(kHandle, 1); }, 1, 0, 1},
        {"MMVEncoderSendFlowCtrlInd", [](CVideo& v) { return v.SendFlowCtrlInd(kHandle, 6); }, 6, 0, 1},
        {"MMVEncoderSendFlowCtrlReq", [](CVideo& v) { return v.SendFlowCtrlReq(kHandle, 7); }, 7, 0, 1},
        {"MMVSetExtendRtpHeadId", [](CVideo& v) { return v.SetExtendRtpHeadId(kHandle, 1, 9); }, 1, 9, 2},
        {"MMVSetSarvoAuxMTUValue", [](CVideo& v) { return v.SetSarvoAuxMTU(kHandle, 1200); }, 1200, 0, 1},
        {"MMVSetEncoderResizeMode", [](CVideo& v) { return v.SetVideoEncResizeMode(kHandle, 2); }, 2, 0, 1},
        {"MMVSetTmmbrBandwidth", [](CVideo& v) { return v.SetTmmbr(kHandle, 768); }, 768, 0, 1},
        {"MMVEnableCabacEncode", [](CVideo& v) { return v.SetCabacEnableEx(kHandle, 1); }, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // Calls from earlier rows are dropped, so the single call looked up below belongs to this
        // row.
        engine->Reset();
        EXPECT_EQ(0, c.run(video));
        auto call = Only(c.entry);
        EXPECT_EQ(reinterpret_cast<uint64_t>(kHandle), call.args[0]);
        // Arguments past the stated count are not compared, since the control passes no value
        // there.
        if (c.values > 0) {
            EXPECT_EQ(c.arg1, call.args[1]);
        }
        if (c.values > 1) {
            EXPECT_EQ(c.arg2, call.args[2]);
        }
    }
}

TEST_F(MediaVideoControls, EngineWideControls) {
    // These controls take no handle, so their first value sits in argument 0. The policy rows also
    // pin a fallback: 1 and 2 pass through, while 0 and 7 both reach the engine as 1, and the
    // second value is passed on unchanged.
    struct Case {
        const char* entry;
        std::function<int32_t(CVideo&)> run;
        uint64_t arg0;
        uint64_t arg1;
    } cases[] = {
        {"MMVSetClarityFluencyPolicy", [](CVideo& v) { return v.SetClarityFluencyPolicy(2, 1); }, 2, 1},
        {"MMVSetClarityFluencyPolicy", [](CVideo& v) { return v.SetClarityFluencyPolicy(0, 0); }, 1, 0},
        {"MMVSetClarityFluencyPolicy", [](CVideo& v) { return v.SetClarityFluencyPolicy(1, 1); }, 1, 1},
        {"MMVSetClarityFluencyPolicy", [](CVideo& v) { return v.SetClarityFluencyPolicy(7, 1); }, 1, 1},
        {"MMVSetSporadicAntiPkt", [](CVideo& v) { return v.SetSporadicAntiPkt(1); }, 1, 0},
        {"MMVSetH264CIFEncFmt", [](CVideo& v) { return v.SetH264CifEncFmt(1); }, 1, 0},
        {"MMVSetSecCloseTime", [](CVideo& v) { return v.SetSecCloseTime(30); }, 30, 0},
        {"MMVSetDelayedPktMode", [](CVideo& v) { return v.SetDelayedPktMode(1); }, 1, 0},
        {"MMVSetReDecMode", [](CVideo& v) { return v.SetReDecMode(1); }, 1, 0},
        {"MMVSetSendQos", [](CVideo& v) { return v.SetSendQos(46); }, 46, 0},
        {"MMVSetSuperDecMode", [](CVideo& v) { return v.SetSuperDecMode(1); }, 1, 0},
        {"MMVSetH263PlusAuxEncFmt", [](CVideo& v) { return v.SetH263PlusAuxEncFmt(1); }, 1, 0},
        {"MMVSetMultiSliceMode", [](CVideo& v) { return v.SetMultiSliceMode(2); }, 2, 0},
        {"MMVSetRtpFlowCtrlMode", [](CVideo& v) { return v.SetRtpFlowCtrlMode(3); }, 3, 0},
        {"MMVSetDecArtifactFreezeCtrlMode", [](CVideo& v) { return v.SetDecArtifactFreezeCtrlMode(1); }, 1, 0},
        {"MMVSetAuxRemotePort", [](CVideo& v) { return v.SetAuxRemotePort(2, 5004); }, 2, 5004},
        {"MMVSetH265FrAdaptMode", [](CVideo& v) { return v.SetH265FrAdaptMode(1); }, 1, 0},
        {"MMVEnableNetAte", [](CVideo& v) { return v.EnableNetAte(1); }, 1, 0},
        {"MMVUpdateLogParams", [](CVideo& v) { return v.UpdateLogParams(3, 1024); }, 3, 1024},
        {"MMVUpdateVIMOLogParams", [](CVideo& v) { return v.UpdateVIMOLogParams(2, 512); }, 2, 512},
        {"MMVSetLineBandWidth", [](CVideo& v) { return v.SetLineBandWidth(1, 4096); }, 1, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        engine->Reset();
        EXPECT_EQ(0, c.run(data));
        auto call = Only(c.entry);
        EXPECT_EQ(c.arg0, call.args[0]);
        // A 0 in the table usually means that the entry has no second argument. The policy entry
        // is the exception, because there 0 is a real value that has to be checked.
        if (c.arg1 != 0 || strcmp(c.entry, "MMVSetClarityFluencyPolicy") == 0) {
            EXPECT_EQ(c.arg1, call.args[1]);
        }
    }
}

TEST_F(MediaVideoControls, RecordsTravelIntact) {
    tagMMVSRTPPARAMS srtp;
    // Clearing the whole record also sets any padding, which the byte comparison further down
    // would otherwise read as indeterminate.
    memset(&srtp, 0, sizeof(srtp));
    srtp.ulCipherType = 1;
    memset(srtp.aucKey, 0x5A, sizeof(srtp.aucKey));
    srtp.ulChangeMark = 7;
    // Tells the fake how many bytes stand behind argument 1. It has to come before the call,
    // because the bytes are captured when the call arrives.
    engine->SetRecordSize("MMVEnableSrtpInfo", 1, sizeof(srtp));
    ASSERT_EQ(0, video.SetSrtpSend(kHandle, &srtp));
    auto call = Only("MMVEnableSrtpInfo");
    EXPECT_EQ(1u, call.args[2]) << "send side";
    auto sent = RecordArg<tagMMVSRTPPARAMS>("MMVEnableSrtpInfo", 1);
    EXPECT_EQ(0, memcmp(&srtp, &sent, sizeof(srtp)));
    // The size is pinned because the engine reads this record as raw memory: a changed member
    // would shift what it sees.
    EXPECT_EQ(100u, sizeof(srtp));

    tagMMVSECSPARAMS secs;
    memset(&secs, 0, sizeof(secs));
    secs.ucSecsParamE = 3;
    secs.ulSecsKeyLenB = 64;
    // The record is argument 2 here, since the value 98 takes argument 1 and the side flag moves
    // to argument 3.
    engine->SetRecordSize("MMVEnableSecsInfo", 2, sizeof(secs));
    ASSERT_EQ(0, video.SetSecsRecv(kHandle, 98, &secs));
    auto secsCall = Only("MMVEnableSecsInfo");
    EXPECT_EQ(98u, secsCall.args[1]);
    EXPECT_EQ(0u, secsCall.args[3]) << "receive side";
    auto secsSent = RecordArg<tagMMVSECSPARAMS>("MMVEnableSecsInfo", 2);
    EXPECT_EQ(0, memcmp(&secs, &secsSent, sizeof(secs)));

    CMediaVideoCodec codec;
    // The engine gets a block of three 32-bit words, not the codec object. They arrive as
    // uiFecParam2, uiFecParam1 and uiSendFecType, so 2, 1, 3, and the 9 set here must not show up.
    codec.uiArq = 9; // not part of the block
    codec.uiFecParam2 = 2;
    codec.uiFecParam1 = 1;
    codec.uiSendFecType = 3;
    engine->SetRecordSize("MMVSetFecSend", 1, 12);
    ASSERT_EQ(0, video.SetFecSend(kHandle, &codec));
    // The control has only been posted at this point, so the record may be read only after the
    // call is seen.
    WaitCalls("MMVSetFecSend", 1);
    auto fec = engine->Record(CallIndex("MMVSetFecSend"), 1);
    ASSERT_EQ(12u, fec.size());
    uint32_t words[3];
    memcpy(words, fec.data(), sizeof(words));
    EXPECT_EQ(2u, words[0]);
    EXPECT_EQ(1u, words[1]);
    EXPECT_EQ(3u, words[2]);

    // This entry takes a single record as argument 0, with the channel handle inside it.
    engine->SetRecordSize("MMVTakePicture", 0, sizeof(tagMMVTAKEPICTURE));
    // The path string is a temporary that is gone before the media thread makes the call, so the
    // control must copy it before returning. Its 300 characters are cut to 255, which leaves room
    // for the terminator.
    ASSERT_EQ(0, video.TakePicture(kHandle, 1, 1280, 720, std::string(300, 'p').c_str()));
    WaitCalls("MMVTakePicture", 1);
    auto picture = RecordArg<tagMMVTAKEPICTURE>("MMVTakePicture", 0);
    EXPECT_EQ(kHandle, picture.hChannel) << "handles are pointer-sized";
    EXPECT_EQ(1u, picture.uiDevice);
    EXPECT_EQ(720u, picture.uiHeight);
    EXPECT_EQ(255u, strnlen(picture.acPath, sizeof(picture.acPath)));

    // Start and stop share one engine entry and differ only in the record pointer: a record starts
    // the recording, null ends it.
    CMediaVideoRecordParams rec;
    rec.strFileName = "/tmp/v.mp4";
    engine->SetRecordSize("MMVRecord", 1, sizeof(tagMMVRECORDPARAMS));
    ASSERT_EQ(0, video.StartRecord(kHandle, &rec));
    ASSERT_EQ(0, video.StopRecord(kHandle));
    auto records = WaitCalls("MMVRecord", 2);
    ASSERT_EQ(2u, records.size());
    EXPECT_NE(0u, records[0].args[1]);
    EXPECT_EQ(0u, records[1].args[1]) << "a null record stops the recording";
    EXPECT_STREQ("/tmp/v.mp4", RecordArg<tagMMVRECORDPARAMS>("MMVRecord", 1).acFileName);
}

TEST_F(MediaVideoControls, RefusedArgumentsAndNothingQueued) {
    CMediaVideoCodec codec;
    // Both arguments are null, and only the handle's message may appear, which fixes the order of
    // the two checks.
    EXPECT_EQ(-1, video.SetFecSend(nullptr, nullptr));
    EXPECT_EQ(1u, HostLog::Get().With("handle PTR is Null.").size()) << "the handle is checked first";
    EXPECT_FALSE(HostLog::Get().Has("pCodec PTR is Null."));
    EXPECT_EQ(-1, video.SetFecRecv(kHandle, nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pCodec PTR is Null."));
    EXPECT_EQ(-1, video.SendKeyFrame(nullptr));
    EXPECT_EQ(-1, video.SetTmmbr(nullptr, 1));
    EXPECT_EQ(0, video.FreezeDecoder(nullptr, 1)) << "unchecked controls post with a null handle";
    EXPECT_EQ(-1, video.SetSrtpSend(kHandle, nullptr));
    // The callback is what posts the messages. Once it is cleared, calls with valid arguments fail
    // too, so this part has to come after the argument checks. The callback is set on the class
    // and not on one object.
    CVideo::SetVideoITMSGCallback(nullptr);
    EXPECT_EQ(-1, video.SendKeyFrame(kHandle));
    EXPECT_EQ(-1, video.SetClarityFluencyPolicy(2, 1));
    EXPECT_EQ(-1, video.SetFecSend(kHandle, &codec));
    EXPECT_TRUE(HostLog::Get().Has("g_pfnVideoSendMsgToSelfCallBack is NULL"));
}

TEST_F(MediaVideoControls, ChannelChanges) {
    CMediaVideoRender render;
    // The render's own flags differ from the mask passed below, so the record shows which of the
    // two was used.
    render.uiFlag = 0x1F;
    render.uiMirror = 1;
    engine->SetRecordSize("MMVModifyRender", 1, sizeof(tagMMVRENDER));
    ASSERT_EQ(0, video.ModifyRender(kHandle, &render, 2, 0x4));
    EXPECT_EQ(2u, Only("MMVModifyRender").args[2]);
    auto sentRender = RecordArg<tagMMVRENDER>("MMVModifyRender", 1);
    EXPECT_EQ(0x4u, sentRender.uiFlag) << "the mask argument, not the render's flags";
    EXPECT_EQ(1u, sentRender.uiMirror);
    EXPECT_EQ(-1, video.ModifyRender(kHandle, nullptr, 1, 1));
    EXPECT_TRUE(HostLog::Get().Has("pVideoRender PTR is Null."));

    // The arguments for ModifyDevice, then the record expected from them. A non-zero screen wins
    // even when a path is given, and the path is then not sent. Without a screen, a path selects
    // picture mode, which sends the file and leaves id, orientation and unique id at 0. With
    // neither, the capture device is used with its orientation.
    struct Device {
        const char* mode;
        uint32_t screen, device, orientation;
        const char* path;
        uint32_t flag, id, orient, unique;
        const char* file;
    } devices[] = {
        {"Screen Mode", 2, 2, 0, "/tmp/pic.jpg", 16, 2, 0, 77, ""},
        {"Picture Mode", 0, 3, 90, "/tmp/pic.jpg", 4, 0, 0, 0, "/tmp/pic.jpg"},
        {"Capture Mode", 0, 3, 90, "", 1, 3, 90, 77, ""},
    };
    for (const Device& d : devices) {
        SCOPED_TRACE(d.mode);
        engine->Reset();
        engine->SetRecordSize("MMVModifyDevice", 1, sizeof(tagMMVDEVICE));
        // The mode is recognised by its log line, so lines from the previous row must not remain.
        HostLog::Get().Clear();
        ASSERT_EQ(0, video.ModifyDevice(kHandle, d.screen, d.device, d.orientation, d.path, 77));
        // The result is not needed, but the call has to be found before its record is read.
        Only("MMVModifyDevice");
        auto record = RecordArg<tagMMVDEVICE>("MMVModifyDevice", 1);
        EXPECT_TRUE(HostLog::Get().Has(d.mode));
        EXPECT_EQ(d.flag, record.uiFlag);
        EXPECT_EQ(d.id, record.uiCaptureId);
        EXPECT_EQ(d.orient, record.uiVideoOrient);
        EXPECT_EQ(d.unique, record.uniDeviceId);
        EXPECT_STREQ(d.file, record.acFileInName);
    }

    engine->SetRecordSize("MMVModifyCodec", 1, sizeof(tagMMVCODEC));
    // A null codec is accepted here, unlike the null render above, which is refused.
    ASSERT_EQ(0, video.ModifyCodec(kHandle, nullptr, 1));
    EXPECT_EQ(1u, Only("MMVModifyCodec").args[2]);
    auto defaults = RecordArg<tagMMVCODEC>("MMVModifyCodec", 1);
    EXPECT_EQ(2u, defaults.uiCodecExt1) << "a null codec posts the default record";
    EXPECT_EQ(0u, defaults.uiBitRate);

    CMediaTransAddr addr;
    // The address has 20 characters and the record keeps 15 plus the terminator, the length of the
    // longest dotted IPv4 address.
    addr.strAddr = "12345678901234567890";
    // One word carries both ports: 5000 in the low half for RTP and 5001 in the high half for
    // RTCP.
    addr.uiPortRange = (5001u << 16) | 5000u;
    engine->SetRecordSize("MMVSetRemoteAddr", 1, sizeof(tagMMVTRANS));
    ASSERT_EQ(0, video.SetRemoteIpAddr(kHandle, addr));
    Only("MMVSetRemoteAddr");
    auto trans = RecordArg<tagMMVTRANS>("MMVSetRemoteAddr", 1);
    EXPECT_STREQ("123456789012345", trans.acRemoteAddr);
    EXPECT_EQ(5000u, trans.usRemotePort);
    EXPECT_EQ(5001u, trans.usRemoteRtcpPort);
}

TEST_F(MediaVideoControls, UpdateCodec) {
    CMediaVideoParams params;
    // Encoder and decoder get different widths, 1920 and 640, so the width in the record shows
    // which of them was used.
    params.stEncoder.uiWidth = 1920;
    params.stEncoder.usFrameRate = 30;
    params.stEncoder.uiEncryptBandwidth = 384;
    // The 64-bit value travels as two 32-bit words, low half first: 0x55667788, then 0x11223344.
    params.stEncoder.ullAuxFormatCap = 0x1122334455667788ull;
    // Nine steps are claimed but the record carries four, so index 3, filled below, is the last
    // one that can arrive.
    params.stEncoder.uiResolutionAdjNum = 9;
    params.stEncoder.astResolutionAdj[3].uiBitRate2 = 33;
    params.stDecoder.uiWidth = 640;
    params.bTmmbrEnabled = 1;
    // Direction 2 contains neither 0x4 nor 0x8, the bits used by the accepted cases below, so the
    // update is refused with -1.
    EXPECT_EQ(-1, video.UpdateCodec(kHandle, &params, 0x2));
    EXPECT_TRUE(HostLog::Get().Has("iDirection:2"));
    EXPECT_TRUE(HostLog::Get().Has("invalid iDirection:2"));

    // The direction to pass and the source expected for it. 0x4 selects the encoder and 0x8 the
    // decoder; with both, 0xC, the encoder's values are used. Its bit rate is the 384 set as
    // uiEncryptBandwidth, while the decoder case gives 256 without the test setting one.
    struct Case {
        uint32_t direction;
        uint32_t width;
        uint32_t bitRate;
    } cases[] = {{0xC, 1920, 384}, {0x4, 1920, 384}, {0x8, 640, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        engine->Reset();
        engine->SetRecordSize("MMVUpdateChanParams", 1, sizeof(tagMMVCHANPARAMS));
        ASSERT_EQ(0, video.UpdateCodec(kHandle, &params, c.direction));
        EXPECT_EQ(c.direction, Only("MMVUpdateChanParams").args[2]);
        auto record = RecordArg<tagMMVCHANPARAMS>("MMVUpdateChanParams", 1);
        EXPECT_EQ(c.width, record.uiWidth);
        EXPECT_EQ(c.bitRate, record.uiBitRate);
        EXPECT_EQ(1u, record.bTmmbrEnabled);
        // The frame rate, format words and resolution steps were set on the encoder only, so they
        // are checked just for the cases that use it.
        if (c.width == 1920) {
            EXPECT_EQ(30u, record.uiFrameRate);
            EXPECT_EQ(0x55667788u, record.auiAuxFormatCap[0]);
            EXPECT_EQ(0x11223344u, record.auiAuxFormatCap[1]);
            EXPECT_EQ(4u, record.uiResolutionNum) << "at most four steps";
            EXPECT_EQ(33u, record.astResolution[3].uiBitRate2);
        }
    }
}

TEST_F(MediaVideoControls, SvcConversions) {
    // The window lists the SSRC first and the render second. The values all differ, so a swap in
    // the conversion to the engine record would show.
    tagMEDIA_S_SVC_WIN_INFO win = {1000, 7, 640, 360, 30};
    engine->SetRecordSize("MMVAddSvcRemoteRender", 1, sizeof(tagMMVSVCRENDER));
    engine->SetRecordSize("MMVRemoveSvcRemoteRender", 1, sizeof(tagMMVSVCRENDER));
    ASSERT_EQ(0, video.AddSvcRender(kHandle, &win));
    ASSERT_EQ(0, video.RemoveSvcRender(kHandle, &win));
    // Waiting for the removal is enough for both, as it was posted second and the media thread
    // works through its messages in order.
    WaitCalls("MMVRemoveSvcRemoteRender", 1);
    auto added = RecordArg<tagMMVSVCRENDER>("MMVAddSvcRemoteRender", 1);
    EXPECT_EQ(7u, added.uiRender);
    EXPECT_EQ(1000u, added.uiSsrc);
    EXPECT_EQ(640u, added.uiWidth);
    EXPECT_EQ(360u, added.uiHeight);
    EXPECT_EQ(30u, added.uiFrameRate);
    // The window still says 30, but a removal does not pass the frame rate on.
    EXPECT_EQ(0u, RecordArg<tagMMVSVCRENDER>("MMVRemoveSvcRemoteRender", 1).uiFrameRate);
    EXPECT_EQ(-1, video.AddSvcRender(kHandle, nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstWinInfo is NULL"));

    tagMEDIA_S_SVC_WIN_INFO wins[3] = {{1, 11, 0, 0, 0}, {2, 12, 0, 0, 0}, {3, 13, 0, 0, 0}};
    // The argument points to an array, so the size covers three records. At 20 bytes each that
    // makes the 60 bytes checked below.
    engine->SetRecordSize("MMVSetAllSvcRemoteRenders", 1, 3 * sizeof(tagMMVSVCRENDER));
    ASSERT_EQ(0, video.SetAllSvcRenders(kHandle, wins, 3));
    auto all = Only("MMVSetAllSvcRemoteRenders");
    EXPECT_EQ(3u, all.args[2]);
    auto bytes = engine->Record(CallIndex("MMVSetAllSvcRemoteRenders"), 1);
    ASSERT_EQ(60u, bytes.size());
    tagMMVSVCRENDER renders[3];
    memcpy(renders, bytes.data(), sizeof(renders));
    EXPECT_EQ(13u, renders[2].uiRender);
    EXPECT_EQ(3u, renders[2].uiSsrc);
    // 509 windows are one too many and are refused outright, while 508 are accepted. The list is
    // not cut to the limit, unlike the SVC tables.
    std::vector<tagMEDIA_S_SVC_WIN_INFO> many(509);
    EXPECT_EQ(-1, video.SetAllSvcRenders(kHandle, many.data(), 509));
    EXPECT_EQ(0, video.SetAllSvcRenders(kHandle, many.data(), 508));

    // The words are reordered on the way: A, B, C arrives as B, C, A, so the first input word ends
    // up last.
    tagMEDIA_S_SVC_SSRC_INFO range = {{0xA, 0xB, 0xC}};
    engine->SetRecordSize("MMVSvcSetSsrcRange", 1, 12);
    ASSERT_EQ(0, video.SvcSetSsrcRange(kHandle, &range));
    WaitCalls("MMVSvcSetSsrcRange", 1);
    auto ssrc = RecordArg<tagMMVSVCSSRCRANGE>("MMVSvcSetSsrcRange", 1);
    EXPECT_EQ(0xBu, ssrc.auiWord[0]);
    EXPECT_EQ(0xCu, ssrc.auiWord[1]);
    EXPECT_EQ(0xAu, ssrc.auiWord[2]);
}

TEST_F(MediaVideoControls, SvcTablesAreClamped) {
    tagMEDIA_S_SVC_TMMBR_TABLE tmmbr;
    memset(&tmmbr, 0, sizeof(tmmbr));
    // All entries of the table are filled but only two are announced. The record must therefore
    // carry two and hold zeros from index 2 on.
    tmmbr.uiNum = 2;
    for (auto& e : tmmbr.astEntry) e = {5, 500};
    engine->SetRecordSize("MMVUpdateSvcBitRate", 1, sizeof(tagMMV_SVC_TMMBR_SET_TABLE));
    ASSERT_EQ(0, video.UpdateSvcBitRate(kHandle, &tmmbr, 9));
    EXPECT_EQ(9u, Only("MMVUpdateSvcBitRate").args[2]);
    auto sent = RecordArg<tagMMV_SVC_TMMBR_SET_TABLE>("MMVUpdateSvcBitRate", 1);
    EXPECT_EQ(2u, sent.uiNum);
    EXPECT_EQ(500u, sent.astEntry[1].uiBitRate);
    EXPECT_EQ(0u, sent.astEntry[2].uiSsrc) << "entries beyond the count are 0";
    // A count far beyond the table is cut to 24 and the call still succeeds.
    tmmbr.uiNum = 1000;
    engine->SetRecordSize("MMVSvcSendDownStreamTmmbr", 1, sizeof(tagMMV_SVC_TMMBR_SET_TABLE));
    ASSERT_EQ(0, video.SvcDownStreamTmmbrSendReq(kHandle, &tmmbr));
    WaitCalls("MMVSvcSendDownStreamTmmbr", 1);
    EXPECT_EQ(24u, RecordArg<tagMMV_SVC_TMMBR_SET_TABLE>("MMVSvcSendDownStreamTmmbr", 1).uiNum);
    EXPECT_EQ(-1, video.UpdateSvcBitRate(nullptr, &tmmbr, 0));
    EXPECT_TRUE(HostLog::Get().Has("pHandle or pstTmmbrTable is null"));

    auto table = std::make_unique<tagMEDIA_S_SVC_RESOLUTION_TABLE>();
    memset(table.get(), 0, sizeof(*table));
    table->uiMinSsrc = 100;
    table->uiMaxSsrc = 200;
    // Both counts exceed what the record holds: 40 streams and 99 sub-entries are each cut to 16.
    // The loop fills the whole stream array, so the last kept stream, index 15, has values to
    // check.
    table->uiStreamNum = 40;
    for (auto& s : table->astStream) {
        s.usWidth = 1280;
        s.uiSubNum = 99;
        s.ausSub[15][5] = 6;
    }
    engine->SetRecordSize("MMVUpdateSvcUpStream", 1, sizeof(tagMMV_SVC_RESOLUTION_TABLE));
    ASSERT_EQ(0, video.UpdateSvcUpStream(kHandle, table.get()));
    WaitCalls("MMVUpdateSvcUpStream", 1);
    auto up = RecordArg<tagMMV_SVC_RESOLUTION_TABLE>("MMVUpdateSvcUpStream", 1);
    EXPECT_EQ(100u, up.uiMinSsrc);
    EXPECT_EQ(16u, up.uiStreamNum);
    EXPECT_EQ(16u, up.astStream[15].uiSubNum);
    EXPECT_EQ(6u, up.astStream[15].ausSub[15][5]);
    EXPECT_EQ(1280u, up.astStream[15].usWidth);
}

TEST_F(MediaVideoControls, DirectControls) {
    int32_t brightness = 5;
    // The direct controls call the engine before they return, so no wait is needed. An engine
    // failure becomes -1, and the caller's 5 stays untouched.
    engine->SetResult("MMVGetBrightness", 1);
    EXPECT_EQ(-1, video.GetBrightness(&brightness));
    EXPECT_EQ(5, brightness);
    EXPECT_TRUE(HostLog::Get().Has("GetBrightness failed, errcode: 1"));

    CDigitalZoom zoom;
    zoom.uiLeft = 10;
    zoom.uiTop = 20;
    zoom.uiWidth = 640;
    zoom.uiHeight = 480;
    engine->SetRecordSize("MMVSetDigitalZoom", 0, sizeof(tagMMVDIGITALZOOM));
    EXPECT_EQ(0, video.SetDigitalZoom(zoom));
    auto sent = RecordArg<tagMMVDIGITALZOOM>("MMVSetDigitalZoom", 0);
    EXPECT_EQ(10u, sent.uiLeft);
    EXPECT_EQ(20u, sent.uiTop);
    EXPECT_EQ(480u, sent.uiHeight);
    // The entry pointer is a global, so it is saved and put back right after the one call that
    // needs it unbound. The check in between uses EXPECT, because an ASSERT that failed would
    // leave the test before the restore.
    MediaEngineProc saved = pfnMMVGetDigitalZoom;
    pfnMMVGetDigitalZoom = nullptr;
    EXPECT_EQ(0, video.GetDigitalZoom(zoom));
    pfnMMVGetDigitalZoom = saved;
    EXPECT_EQ(0u, zoom.uiLeft + zoom.uiTop + zoom.uiWidth + zoom.uiHeight) << "unbound: all four 0";

    // The engine must see this very address, which works because the call is finished before the
    // function returns.
    const char info[24] = {};
    EXPECT_EQ(0, video.SetLinkedInfo(kHandle, info, 24));
    auto linked = Only("MMVSetLinkedInfo");
    EXPECT_EQ(24u, linked.args[1]) << "the length before the data";
    EXPECT_EQ(reinterpret_cast<uint64_t>(info), linked.args[2]);

    // The four words are spread over separate arguments after the handle, so the last of them is
    // argument 4.
    tagMEDIA_S_ENCODER_MAX_CAP cap = {{1, 2, 3, 4}};
    EXPECT_EQ(0, video.SetEncoderMaxCap(kHandle, &cap));
    auto max = Only("MMVSetEncoderMaxCap");
    EXPECT_EQ(4u, max.args[4]);
    // Here the engine's own code, 6, is handed back, where GetBrightness turns a failure into -1.
    engine->SetResult("MMVInitTunnel", 6);
    EXPECT_EQ(6, video.SetKavunOrGrellTunnel(1));
    EXPECT_TRUE(HostLog::Get().Has("set InitTunnel failed, errcode: 6"));
    // This control reports success without calling the engine at all.
    EXPECT_EQ(0, video.SetIpcHandle(3));
    EXPECT_TRUE(engine->CallsOf("MMVSetIpcHandle").empty());
}

TEST_F(MediaVideoControls, CaptureCaps) {
    CMediaVideoCaptureInfo info;
    // Makes the fake write 2 through its first argument, so the control goes on to describe two
    // cameras.
    engine->SetOutWord("MMVGetCaptureCount", 0, 2);
    EXPECT_EQ(0, video.GetCaptureCaps(&info));
    ASSERT_EQ(2u, info.mapCapsSet.size());
    EXPECT_EQ(1u, info.mapCapsSet.count(1));
    // Now the description fails for every camera. The control still returns 0, and only the map
    // shows that nothing was gathered.
    engine->SetResult("MMVGetCaptureCapsCount", 1);
    CMediaVideoCaptureInfo none;
    EXPECT_EQ(0, video.GetCaptureCaps(&none));
    EXPECT_TRUE(none.mapCapsSet.empty()) << "cameras whose description fails are left out";
    // When even the count fails there is nothing to go through, so this failure is reported as -1.
    engine->SetResult("MMVGetCaptureCount", 1);
    EXPECT_EQ(-1, video.GetCaptureCaps(&none));
    EXPECT_TRUE(HostLog::Get().Has("getCaptureCount failed, errcode: 1"));
}

} // namespace
